#pragma once
// KVATUMaskFields hides the values of secret fields in a copy of packed
// fields before the bytes are written to a log or a dump. Which fields are
// secret is the caller's choice (a test of the field's id and type byte), so
// that each layer can name its own secrets. Reentrant; the caller owns the
// bytes.

#include "platform/export.h"

#include <cstddef>
#include <cstdint>

// True for a field whose value must not be shown; typeByte carries the
// compression (0x40) and encipher (0x80) flags.
using KVATUSecretField = bool (*)(uint16_t id, unsigned char typeByte);

// Overwrites with '*' the value of every field of [data, data + length) that
// `secret` names, keeping every length, so the bytes around stay where they
// were. Plain nested lists (neither compressed nor enciphered) that are no
// secret are walked too; a list stops at the first field it cannot read,
// and its enclosing list goes on behind it. The walk keeps no stack of its
// own beyond one entry per open nested list, however deep they are nested.
OMBX_EXPORT void KVATUMaskFields(char* data, size_t length, KVATUSecretField secret);
