#pragma once
// Helpers of the session messages for nested field lists: walking the fields
// of a received ByteStream field, and moving fields that a record packed into
// a scratch stream onto the end of a message.
//
// Only a plain nested list (type byte exactly 15: neither compressed nor
// enciphered) is opened; any other value holds no list of fields. Reads are
// bounded by the list's used bytes. Used by one thread at a time.

#include "protocol/core/protocol_field.h"
#include "utilities/byte_stream.h"

class KVATPNamedMessage;

inline bool KVATPIsNestedList(const KVATPField& f) { return f.TypeByte() == KVATUField::ByteStream; }

// Calls fn(KVATPField&) for every nested field of a plain nested list, in
// order, and answers true; answers false (fn never called) for any other
// field. A malformed list throws KVATUException (10004, 10005) from the field
// where it goes wrong; the nested fields refer into f's bytes.
template <class Fn>
bool KVATPForEachNestedField(const KVATPField& f, Fn fn)
{
    if (!KVATPIsNestedList(f))
        return false;
    const KVATUDataRep& v = f.Data();
    if (v.stream.len == 0 || v.stream.data == nullptr)
        return true;
    KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
    nested.Start();
    while (nested.Loc() < static_cast<int>(nested.GetStreamSize())) {
        KVATPField g;
        g << nested;
        fn(g);
    }
    return true;
}

// Appends every field packed in `s` to `m`, in order, through the message's
// own packing (which frees decoded data first).
void KVATPAppendFields(KVATPNamedMessage& m, const KVATUByteStream& s);
