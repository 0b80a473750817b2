#pragma once
// Names that travel enciphered under the field key: a Buffer holding the text
// and its terminating zero, XORed with the key. Some messages mark such a
// buffer with the enciphered flag (0x80 of the type byte), which the message
// layer undoes before a decoder sees the field; others send the enciphered
// bytes as a plain Buffer, which only the decoder knows to decipher.
//
// The key is known to every peer: this hides names from a casual look at the
// bytes and protects nothing.
//
// Stateless; safe from any thread.

#include "platform/export.h"
#include "protocol/core/protocol_field.h"
#include "utilities/text/string_value.h"

// Whether a name's Buffer carries the enciphered flag.
enum class KVATPNameFlag { Flagged, Unflagged };

// A Buffer field `id` holding `text` and its zero, enciphered; the field owns
// its bytes. A null text is taken as "". A text whose length + 1 does not fit
// a 16-bit length is refused: KVATUException 20006 with `tooLongText` when one
// is given, else 10004.
OMBX_EXPORT KVATPField KVATPEncipheredNameField(unsigned short id, const char* text, KVATPNameFlag flag,
                                                const char* tooLongText = nullptr);

// How a decoder takes the bytes of a name field that arrives without the flag.
enum class KVATPUnflaggedName { Enciphered, Plain };

// The name a String or Buffer field holds: its bytes, deciphered into a copy
// when the field is flagged or `unflagged` says they are enciphered, up to the
// first zero byte or the end of the value, whichever comes first. Any other
// field holds no name: "". The field itself is never changed, so reading it
// twice gives the same name.
OMBX_EXPORT KVATUString KVATPReadEncipheredName(const KVATPField& f, KVATPUnflaggedName unflagged);
