#pragma once
// The trading records' test kit:
//   Written(pack)          the fields a record wrote, as (id, type byte,
//                          value text) rows for golden tables;
//   KVReceivedFields       a received copy of packed fields on the heap, read
//                          back into fields that refer into it, so a test can
//                          free it and show that a decoded copy outlives it;
//   EveryWireType(id)      one received field of each wire type that can
//                          arrive, for the "wrong wire type" tables;
//   ListField(id, fields)  a nested list of the given fields.
// Records are decoded from such fields one at a time, as a message decoder
// hands them on.

#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct KVWritten {
    uint16_t id;
    uint8_t type;  // type byte, flags included
    std::string value;
};

inline bool operator==(const KVWritten& a, const KVWritten& b)
{
    return a.id == b.id && a.type == b.type && a.value == b.value;
}

inline std::ostream& operator<<(std::ostream& os, const KVWritten& w)
{
    char id[8];
    std::snprintf(id, sizeof id, "0x%04X", w.id);
    return os << "{" << id << ", " << static_cast<unsigned int>(w.type) << ", \"" << w.value << "\"}";
}

// A value as text: integers in decimal, decimals by "%.15g", texts and buffer
// bytes as they are, a nested list as "{n}" with its field count, no value "".
inline std::string ValueText(const KVATPField& f)
{
    const KVATUDataRep& v = f.Data();
    char text[64] = "";
    switch (f.Type()) {
    case KVATUField::Int8: std::snprintf(text, sizeof text, "%d", static_cast<int>(v.i8)); break;
    case KVATUField::Byte: std::snprintf(text, sizeof text, "%u", static_cast<unsigned int>(v.u8)); break;
    case KVATUField::Int16: std::snprintf(text, sizeof text, "%d", static_cast<int>(v.i16)); break;
    case KVATUField::UInt16: std::snprintf(text, sizeof text, "%u", static_cast<unsigned int>(v.u16)); break;
    case KVATUField::Int32:
    case KVATUField::DateTime: std::snprintf(text, sizeof text, "%d", static_cast<int>(v.i32)); break;
    case KVATUField::UInt32:
    case KVATUField::Date:
    case KVATUField::Time:
    case KVATUField::Enumerated: std::snprintf(text, sizeof text, "%u", static_cast<unsigned int>(v.u32)); break;
    case KVATUField::Decimal: std::snprintf(text, sizeof text, "%.15g", v.d); break;
    case KVATUField::String: return v.str != nullptr ? v.str : "";
    case KVATUField::Buffer: return std::string(v.buffer.data, v.buffer.len);
    case KVATUField::ByteStream:
        std::snprintf(text, sizeof text, "{%u}", static_cast<unsigned int>(v.stream.numFields));
        break;
    default: break;
    }
    return text;
}

// Every field packed in `s`, from its start.
inline std::vector<KVWritten> WrittenOf(const KVATUByteStream& s)
{
    KVATUByteStream view(s.GetData(), s.GetStreamSize(), s.GetNumFields());
    view.Start();
    std::vector<KVWritten> out;
    while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
        KVATPField f;
        f << view;
        out.push_back(KVWritten{f.Id(), f.TypeByte(), ValueText(f)});
    }
    return out;
}

template <class Pack>
std::vector<KVWritten> Written(Pack&& pack)
{
    KVATUByteStream s;
    pack(s);
    return WrittenOf(s);
}

// The fields of a plain nested list.
inline std::vector<KVWritten> NestedWritten(const KVATPField& f)
{
    const KVATUDataRep& v = f.Data();
    if (f.TypeByte() != KVATUField::ByteStream || v.stream.len == 0)
        return {};
    return WrittenOf(KVATUByteStream(v.stream.data, v.stream.len, v.stream.numFields));
}

inline std::vector<uint16_t> IdsOf(const std::vector<KVWritten>& fields)
{
    std::vector<uint16_t> ids;
    for (const KVWritten& w : fields)
        ids.push_back(w.id);
    return ids;
}

// Packed fields as a received message holds them: a heap copy of the bytes,
// read into fields that refer into it. Destroying it frees the bytes.
class KVReceivedFields {
public:
    explicit KVReceivedFields(const KVATUByteStream& packed)
        : m_bytes(new char[packed.GetStreamSize() + 1]), m_size(packed.GetStreamSize())
    {
        std::memcpy(m_bytes.get(), packed.GetData(), m_size);
        KVATUByteStream view(m_bytes.get(), m_size, packed.GetNumFields());
        view.Start();
        while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
            KVATPField f;
            f << view;
            m_fields.push_back(f);
        }
    }
    template <class Pack>
    static std::unique_ptr<KVReceivedFields> Of(Pack&& pack)
    {
        KVATUByteStream s;
        pack(s);
        return std::unique_ptr<KVReceivedFields>(new KVReceivedFields(s));
    }
    KVReceivedFields(const KVReceivedFields&) = delete;
    KVReceivedFields& operator=(const KVReceivedFields&) = delete;

    const std::vector<KVATPField>& fields() const { return m_fields; }
    const KVATPField& operator[](size_t i) const { return m_fields.at(i); }
    // Hands every field to decoder.decode, in order; answers how many it took.
    template <class Decoder>
    size_t decodeInto(Decoder& decoder) const
    {
        size_t taken = 0;
        for (const KVATPField& f : m_fields)
            taken += decoder.decode(f) ? 1 : 0;
        return taken;
    }

private:
    std::unique_ptr<char[]> m_bytes;
    unsigned int m_size;
    std::vector<KVATPField> m_fields;
};

// A plain nested list field `id` holding `fields`.
class ListField {
public:
    ListField(uint16_t id, const std::vector<KVATPField>& fields)
    {
        for (const KVATPField& f : fields)
            f >> m_stream;
        m_field = KVATPField(id, m_stream, KVATUField::NotCompressed);
    }
    ListField(const ListField&) = delete;
    ListField& operator=(const ListField&) = delete;
    const KVATPField& field() const { return m_field; }
    operator const KVATPField&() const { return m_field; }

private:
    KVATUByteStream m_stream;
    KVATPField m_field;
};

// One received field of id `id` for each wire type that can arrive (12 never
// can), plus a String and a Buffer still enciphered, and a fixed decimal of a
// category the field layer does not know. Numbers are chosen so that a
// number read as a pointer would crash.
inline std::unique_ptr<KVReceivedFields> EveryWireType(uint16_t id)
{
    KVATUByteStream nested;
    KVATPField::UInt32(0xFC2D, 7u) >> nested;
    return KVReceivedFields::Of([&](KVATUByteStream& s) {
        KVATPField::Char(id, -5) >> s;
        KVATPField::Byte(id, 200) >> s;
        KVATPField::Int16(id, -2) >> s;
        KVATPField::UInt16(id, 40000) >> s;
        KVATPField::Int32(id, -7) >> s;
        KVATPField::UInt32(id, 0x12345678u) >> s;
        KVATPField::DateTime(id, 123) >> s;
        KVATPField::String(id, "text") >> s;
        KVATPField::Buffer(id, "buf", 3, false) >> s;
        KVATPField::Decimal(id, 1.5) >> s;
        KVATPField::UInt32(id, 20240101u, KVATUField::Date) >> s;
        KVATPField::UInt32(id, 12304500u, KVATUField::Time) >> s;
        KVATPField(id, nested, KVATUField::NotCompressed) >> s;
        KVATPField::UInt32(id, 3u, KVATUField::Enumerated) >> s;
        KVATPField(id) >> s;
        KVATPField::Int64(id, 0x1234567812345678LL) >> s;
        KVATPField::UInt64(id, 0x8765432187654321ULL) >> s;
        KVATPField enciphered = KVATPField::String(id, "secret");
        enciphered.Encrypt();
        enciphered >> s;
        KVATPField::Buffer(id, "secret", 6, true) >> s;
        // A fixed decimal of category 9, made from a decimal's bytes: type
        // byte 11, then category, places and a 32-bit value (6 bytes).
        KVATPField::Decimal(id, 0.0) >> s;
        char* last = s.GetData() + s.GetStreamSize() - 11;
        last[2] = KVATUField::FixedDecimal;
        last[3] = 9;
        last[4] = 2;
        s.UpdatePosition(last + 3 + 6);
        s.UpdateSize();
    });
}
