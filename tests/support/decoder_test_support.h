#pragma once
// What the decoder tests share: the records of one connection (trading and
// user session, user-id cache, subscribed users, market data), field
// descriptors whose bytes sit in heap blocks of exactly their size (so that
// AddressSanitizer sees any read past them), participant records and nested
// lists packed by the library's own fields, and a give-up matrix that
// answers from a table.

#include "connections/decoders/decoder_framework.h"
#include "engine/caches/market_data_cache.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct DecoderWorld {
    static constexpr unsigned int TS = 7;

    KVATI_TRADE_SETTINGS_DESC settings{};
    KVATITradingSessionInfo ts{TS, 0, settings, nullptr, nullptr};
    KVATIUserSessionInfo us{"user", "password", "", 0, nullptr, nullptr, 0};
    KVATIUserIdCache ids{TS};
    KVATISubscribedConnectionManager subscribed;
    KVATITradingSystemMarketData marketData{false, false};
};

// Bytes copied into a heap block of exactly their size (none for no bytes).
class ExactBytes {
public:
    explicit ExactBytes(const std::string& bytes) : m_size(bytes.size())
    {
        if (m_size > 0) {
            m_data.reset(new char[m_size]);
            std::memcpy(m_data.get(), bytes.data(), m_size);
        }
    }
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_size;
};

// A Buffer field descriptor over exactly the given bytes.
struct BufferField {
    BufferField(unsigned short id, const std::string& bytes) : bytes(bytes)
    {
        desc.id = id;
        desc.type = KVATUField::Buffer;
        desc.value.buffer.len = static_cast<uint16_t>(this->bytes.size());
        desc.value.buffer.data = this->bytes.data();
    }
    ExactBytes bytes;
    KVATI_FIELD_DESC desc{};
};

// The packed bytes of fields, as a nested list holds them.
inline std::string PackFields(const std::vector<KVATPField>& fields)
{
    KVATUByteStream s;
    for (const KVATPField& f : fields)
        f >> s;
    return std::string(s.GetData(), s.GetStreamSize());
}

// A ByteStream field descriptor over exactly the packed bytes, declaring
// `declared` fields (the number packed unless given).
struct StreamField {
    StreamField(unsigned short id, const std::string& packed, uint16_t declared) : bytes(packed)
    {
        desc.id = id;
        desc.type = KVATUField::ByteStream;
        desc.value.stream.len = static_cast<uint16_t>(bytes.size());
        desc.value.stream.numFields = declared;
        desc.value.stream.data = bytes.data();
    }
    StreamField(unsigned short id, const std::vector<KVATPField>& fields)
        : StreamField(id, PackFields(fields), static_cast<uint16_t>(fields.size()))
    {
    }
    ExactBytes bytes;
    KVATI_FIELD_DESC desc{};
};

// A String field descriptor.
inline KVATI_FIELD_DESC StringField(unsigned short id, const char* text)
{
    KVATI_FIELD_DESC d{};
    d.id = id;
    d.type = KVATUField::String;
    d.value.str = text;
    return d;
}

inline std::string BigEndian(uint64_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// One participant record of `size` bytes (at least 13): identifier, size,
// flag byte, the extra value when the record has room, zeros after.
inline std::string Participant(uint32_t id, double amount, uint8_t flags, uint32_t extra = 0, size_t size = 13)
{
    uint64_t bits;
    std::memcpy(&bits, &amount, sizeof bits);
    std::string r = BigEndian(id, 4) + BigEndian(bits, 8) + static_cast<char>(flags);
    if (size >= 17)
        r += BigEndian(extra, 4);
    r.resize(size, '\0');
    return r;
}

inline std::string Prefix(uint16_t recordSize) { return BigEndian(recordSize, 2); }

// A give-up matrix of the cells listed: (row, classification) -> tradable
// for sides 1/4 (bid) and 2/3 (offer). Rows without cells are listed in rows.
class TableMatrix : public KVATIGiveupMatrixView {
public:
    std::map<std::pair<unsigned short, unsigned short>, std::pair<bool, bool>> cells;
    std::vector<unsigned short> rows;

    bool HasRow(unsigned short row) const override
    {
        for (unsigned short r : rows)
            if (r == row)
                return true;
        for (const auto& c : cells)
            if (c.first.first == row)
                return true;
        return false;
    }
    bool HasCell(unsigned short row, unsigned short classification) const override
    {
        return cells.count({row, classification}) != 0;
    }
    bool IsTradable(unsigned short row, unsigned short classification, unsigned char side) const override
    {
        auto it = cells.find({row, classification});
        if (it == cells.end())
            return false;
        if (side == 1 || side == 4)
            return it->second.first;
        if (side == 2 || side == 3)
            return it->second.second;
        return false;
    }
};

// A decode descriptor for one field.
inline KVATI_DECODE_DATA_DESC DataOf(KVATI_FIELD_DESC* field, KVATI_CLASSIFICATION_DESC* classification = nullptr,
                                     const char* instrument = nullptr)
{
    KVATI_DECODE_DATA_DESC d{};
    d.field = field;
    d.classification = classification;
    d.instrumentName = instrument;
    return d;
}
