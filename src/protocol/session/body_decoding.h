#pragma once
// KVATPDecodeBody: the frame of a named message's decoder. It walks the body
// (KVATPForEachBodyField: flagged fields deciphered and inflated into copies
// the message keeps), runs the decoder's finishing step, and marks the
// message decoded, also when a malformed field ends the walk early (the
// error is rethrown, with what was decoded before it kept). Used on the
// thread that owns the message.

#include "protocol/session/body_fields.h"
#include "utilities/errors.h"

#include <cstdint>

// REQUIRES: the members were reset to their initial values (FreeFieldData).
// `hasBody` false (the decoding form before a body arrived) decodes nothing.
template <class Fn, class Done>
void KVATPDecodeBody(KVATPMessage& m, bool hasBody, uint32_t& decoded, Fn fn, Done done)
{
    decoded = 0;
    try {
        if (hasBody)
            KVATPForEachBodyField(m, fn);
    } catch (const KVATUException&) {
        done();
        decoded = 1;
        throw;
    }
    done();
    decoded = 1;
    if (hasBody)
        m.EndOfData();
}

template <class Fn>
void KVATPDecodeBody(KVATPMessage& m, bool hasBody, uint32_t& decoded, Fn fn)
{
    KVATPDecodeBody(m, hasBody, decoded, fn, [] {});
}
