#pragma once
// The message tests' kit: the fields of a body read back (as fields or as
// plain values), and the decoding form of a message of class M as the inbound
// path leaves it, built three ways:
//   Received<M>(sent)       a copy of a built message's body and flags;
//   BuiltFrom<M>(fields)    a body of exactly these fields, for bodies that no
//                           constructor of M would build (missing, extra,
//                           reordered or malformed fields);
//   ReceivedBody<M>(stream) a copy of a body given as packed fields.

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------- fields

// Every field packed in `s`, read from its start to its end; the fields refer
// into `s`'s bytes.
inline std::vector<KVATPField> FieldsOf(KVATUByteStream& s)
{
    s.Start();
    std::vector<KVATPField> out;
    while (s.Loc() < static_cast<int>(s.GetStreamSize())) {
        KVATPField f;
        f << s;
        out.push_back(f);
    }
    return out;
}

// The fields of a message body in order (as many as the body counts); they
// refer into the body's bytes.
inline std::vector<KVATPField> FieldsOf(KVATPMessage& m)
{
    KVATUByteStream& body = m.GetByteStream();
    KVATUByteStream view(body.GetData(), body.GetStreamSize(), body.GetNumFields());
    std::vector<KVATPField> fields;
    for (unsigned int i = 0; i < view.GetNumFields(); ++i) {
        KVATPField f;
        f << view;
        fields.push_back(f);
    }
    return fields;
}

// One field as plain values, owning copies of its bytes.
struct BodyField {
    uint16_t id;
    uint8_t typeByte;          // flags included
    std::string text;          // String value, or the bytes of a Buffer / ByteStream
    uint32_t number;           // ValueUInt32Safe
    uint16_t nestedCount = 0;  // fields of a ByteStream value
};

inline BodyField BodyFieldOf(const KVATPField& f)
{
    BodyField b{f.Id(), f.TypeByte(), std::string(), f.ValueUInt32Safe()};
    if (f.Type() == KVATUField::String)
        b.text = f.ValueStringSafe();
    else if (f.Type() == KVATUField::Buffer)
        b.text.assign(f.Data().buffer.data, f.Data().buffer.len);
    else if (f.Type() == KVATUField::ByteStream) {
        b.text.assign(f.Data().stream.data, f.Data().stream.len);
        b.nestedCount = f.Data().stream.numFields;
    }
    return b;
}

// The first numFields fields of `s`, from its start, as plain values.
inline std::vector<BodyField> BodyFieldsOf(KVATUByteStream& s, unsigned int numFields)
{
    s.Start();
    std::vector<BodyField> out;
    for (unsigned int i = 0; i < numFields; ++i) {
        KVATPField f;
        f << s;
        out.push_back(BodyFieldOf(f));
    }
    return out;
}

// Every field of the message's body, in order; the message is not changed.
inline std::vector<BodyField> BodyFields(const KVATPMessage& m)
{
    KVATUByteStream copy(m.GetByteStream());
    return BodyFieldsOf(copy, copy.GetNumFields());
}

inline std::vector<uint16_t> BodyIds(const KVATPMessage& m)
{
    std::vector<uint16_t> ids;
    for (const BodyField& f : BodyFields(m))
        ids.push_back(f.id);
    return ids;
}

// (id, type byte with its flags) of every field of the body, in order.
using KVIdType = std::pair<uint16_t, uint8_t>;
inline std::vector<KVIdType> BodyIdsAndTypes(const KVATPMessage& m)
{
    std::vector<KVIdType> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// A decoded text, or n decoded bytes, for assertions: "<null>" for null.
inline std::string TextOrNull(const char* s) { return s != nullptr ? s : "<null>"; }
inline std::string BytesOrNull(const char* b, unsigned int n) { return b != nullptr ? std::string(b, n) : "<null>"; }

// The nested fields of a plain ByteStream field's bytes.
inline std::vector<BodyField> NestedFields(const std::string& bytes, unsigned int numFields)
{
    KVATUByteStream s(bytes.data(), static_cast<unsigned int>(bytes.size()), static_cast<int>(numFields));
    return BodyFieldsOf(s, numFields);
}

// ---------------------------------------------------------------- received messages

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

// A decoding-form message of class M whose body is exactly the given fields.
template <class M>
class BuiltFrom : public M {
public:
    explicit BuiltFrom(const std::vector<KVATPField>& fields, unsigned char flags = 0)
    {
        KVATUByteStream* body = new KVATUByteStream(static_cast<unsigned int>(KVATPMessage::GetHeaderSize()), 0, 0, 0);
        for (const KVATPField& f : fields)
            f >> *body;
        body->Start();
        this->SetByteStream(body);
        this->SetFlags(flags);
    }
};

// A decoding-form message of class M over a copy of a body given as packed
// fields.
template <class M>
class ReceivedBody : public M {
public:
    explicit ReceivedBody(const KVATUByteStream& body)
    {
        KVATUByteStream* copy = new KVATUByteStream(body);
        copy->Start();
        this->SetByteStream(copy);
    }
};
