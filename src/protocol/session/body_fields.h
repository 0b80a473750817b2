#pragma once
// KVATPForEachBodyField: the decoding walk of a named message's body, shared
// by the decoders of the session messages. Each field is read from the start
// of the body and handed on deciphered and inflated where it is flagged; the
// message keeps those copies alive (RetainFieldData), so decoded texts may
// point into them. Used on the thread that owns the message.

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/byte_stream.h"

// Calls fn(KVATPField&) for every field of the body, in order. A malformed
// body throws KVATUException from the field where it goes wrong.
// REQUIRES: the message has a body.
template <class Fn>
void KVATPForEachBodyField(KVATPMessage& m, Fn fn)
{
    m.StartOfData();
    // Reading restores a compressed or enciphered body first, which may
    // change the field count: it is asked again before every field.
    while (m.GetByteStream().GetIndex() < m.GetNumFields()) {
        KVATPField f;
        m >> f;
        if (f.IsEncrypted() || f.IsCompressed())
            m.RetainFieldData(f);
        fn(f);
    }
}
