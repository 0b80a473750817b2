#pragma once
// The field value interpreter: this unit implements
// KVATPNameMap::InterpretedFieldValueString and
// KVATPNameMap::DefaultInterpretedFieldValueString (declared in name_map.h)
// over a constant table that gives each interpreted field id its name map and
// the part of the value the map reads.
//
// It also tells which fields never have their value shown (passwords and
// enciphered values). Everything here is reentrant and may be called from any
// thread.

#include "platform/export.h"
#include "protocol/core/name_map.h"

// True for the fields whose values are secret, whose text is always empty:
// the password fields of KVATUField::IsPasswordField (PASSWORD, NEW_PASSWORD,
// CONFIRMED_PASSWORD, PASSWORD_HINT) and the enciphered application property
// fields 0xFB45 to 0xFB47.
OMBX_EXPORT bool KVATPIsConcealedField(unsigned int id);
