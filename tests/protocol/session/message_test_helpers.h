#pragma once
// Helpers of the session-message tests: the fields of a body as plain values,
// and the received form of a built message (a decoding-form message of the
// same class holding a copy of the body, as the inbound path leaves it).

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <string>
#include <vector>

struct BodyField {
    uint16_t id;
    uint8_t typeByte;  // flags included
    std::string text;  // String value, or the bytes of a Buffer / ByteStream
    uint32_t number;   // ValueUInt32Safe
    uint16_t nestedCount = 0;  // fields of a ByteStream value
};

// Every field of the message's body, in order; the message is not changed.
inline std::vector<BodyField> BodyFields(const KVATPMessage& m)
{
    KVATUByteStream copy(m.GetByteStream());
    copy.Start();
    std::vector<BodyField> out;
    for (unsigned int i = 0; i < copy.GetNumFields(); ++i) {
        KVATPField f;
        f << copy;
        BodyField b{f.Id(), f.TypeByte(), std::string(), f.ValueUInt32Safe()};
        if (f.Type() == KVATUField::String)
            b.text = f.ValueStringSafe();
        else if (f.Type() == KVATUField::Buffer)
            b.text.assign(f.Data().buffer.data, f.Data().buffer.len);
        else if (f.Type() == KVATUField::ByteStream) {
            b.text.assign(f.Data().stream.data, f.Data().stream.len);
            b.nestedCount = f.Data().stream.numFields;
        }
        out.push_back(b);
    }
    return out;
}

inline std::vector<uint16_t> BodyIds(const KVATPMessage& m)
{
    std::vector<uint16_t> ids;
    for (const BodyField& f : BodyFields(m))
        ids.push_back(f.id);
    return ids;
}

// The nested fields of a plain ByteStream field's bytes.
inline std::vector<BodyField> NestedFields(const std::string& bytes, unsigned int numFields)
{
    KVATUByteStream s(bytes.data(), static_cast<unsigned int>(bytes.size()), static_cast<int>(numFields));
    s.Start();
    std::vector<BodyField> out;
    for (unsigned int i = 0; i < numFields; ++i) {
        KVATPField f;
        f << s;
        BodyField b{f.Id(), f.TypeByte(), std::string(), f.ValueUInt32Safe()};
        if (f.Type() == KVATUField::String)
            b.text = f.ValueStringSafe();
        else if (f.Type() == KVATUField::Buffer)
            b.text.assign(f.Data().buffer.data, f.Data().buffer.len);
        out.push_back(b);
    }
    return out;
}

// A decoding-form message of class M holding a copy of `sent`'s body.
template <class M>
class Received : public M {
public:
    explicit Received(const KVATPMessage& sent)
    {
        KVATUByteStream* body = new KVATUByteStream(sent.GetByteStream());
        body->Start();
        this->SetByteStream(body);
        this->SetFlags(sent.GetFlags());
    }
};
