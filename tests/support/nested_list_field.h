#pragma once
// A nested-list (ByteStream) field over given fields, for bodies built by
// hand in the message tests; the holder keeps the bytes the field refers to,
// so it must outlive every use of `field`. `extraDeclared` makes the list
// declare that many fields more than it holds.

#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <vector>

struct NestedListField {
    NestedListField(unsigned short id, const std::vector<KVATPField>& fields, int extraDeclared = 0)
    {
        for (const KVATPField& f : fields)
            f >> nested;
        KVATUByteStream declared(nested.GetData(), nested.GetStreamSize(), nested.GetNumFields() + extraDeclared);
        field = KVATPField::DataBuffer(id, declared, KVATUField::NotCompressed);
    }
    NestedListField(const NestedListField&) = delete;
    NestedListField& operator=(const NestedListField&) = delete;

    KVATUByteStream nested;
    KVATPField field;
};
