/*
 * Implements value objects that either read a caller's struct in place or hold copies of their
 * own, and turns each back into the plain struct on request. A non-null m_desc or m_result selects
 * the borrowed side, and the copy constructors leave that pointer null. Comparison, description
 * and copying of queries take their descriptors from criteria(), which hides the difference
 * between the two kinds. fill and release form a pair: a query keeps one built struct between
 * them, while a self-contained result allocates a new array at each fill that has entries to hand
 * out.
 */
#include "protocol/trading-data/instrument_query.h"

#include "protocol/core/field_value.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_protocol.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

const char* TextOrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The whole type byte must equal String, so a text with the encrypted flag set does not match even
// when its bytes are "*".
bool IsStar(const KVATI_FIELD_DESC& d)
{
    return d.type == KVATUField::String && d.value.str != nullptr && std::strcmp(d.value.str, "*") == 0;
}

// Two digits per byte, high half first: 0x4F gives "4F". With len 0 the pointer is never read, so
// it may be null.
void AppendHex(std::string& out, const char* bytes, size_t len)
{
    static const char digits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < len; ++i) {
        // Without the cast a negative char would shift to a negative index into digits.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
}

template <class... Args>
void AppendFormat(std::string& out, const char* format, Args... args)
{
    // snprintf cuts the result to 127 characters and a terminator. String values and nested
    // streams can be longer, which is why AppendValue appends them directly.
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    out += text;
}

// The registered name of a field id; "Unknown" for an id the registry lacks.
const char* FieldName(uint16_t id)
{
    const KVATUFieldDesc* d = KVATPMessage::Protocol().GetFieldDesc(id);
    return d != nullptr ? d->GetName().c_str() : "Unknown";
}

// One criterion's value as the query's description shows it.
void AppendValue(std::string& out, const KVATI_FIELD_DESC& d)
{
    // The wire type sits in the low five bits. Switching on the unmasked byte would send a flagged
    // String or ByteStream to the default case, which prints nothing.
    const uint8_t type = d.type & 0x1F;
    const bool enciphered = (d.type & KVATUField::ENCRYPTED_FLAG) != 0;
    const bool compressed = (d.type & KVATUField::COMPRESSED_FLAG) != 0;
    const KVATI_FIELD_VALUE& v = d.value;
    switch (type) {
    case KVATUField::Int8: AppendFormat(out, "%c", v.i8); break;
    case KVATUField::Byte: AppendFormat(out, "%u", static_cast<unsigned int>(v.u8)); break;
    case KVATUField::Int16: AppendFormat(out, "%d", static_cast<int>(v.i16)); break;
    case KVATUField::UInt16: AppendFormat(out, "%u", static_cast<unsigned int>(v.u16)); break;
    case KVATUField::Int32: AppendFormat(out, "%d", v.i32); break;
    case KVATUField::UInt32:
    case KVATUField::Date:
    case KVATUField::Time:
    case KVATUField::Enumerated: AppendFormat(out, "%u", v.u32); break;
    case KVATUField::DateTime:
        out += KVATUTime(v.i32).AsString(KVATUTime::dateAndTime, KVATUTime::gmt, false).c_str();
        break;
    // A fixed decimal is held as a double too, once the field layer scaled it.
    case KVATUField::Decimal:
    case KVATUField::FixedDecimal: AppendFormat(out, "%.22g", v.d); break;
    case KVATUField::String:
        if (enciphered) {
            // Enciphered text appears as hex without quotes, so it can be told from a plain text
            // in the output. Null counts as empty in both branches.
            AppendHex(out, TextOrEmpty(v.str), std::strlen(TextOrEmpty(v.str)));
        } else {
            out += '"';
            out += TextOrEmpty(v.str);
            out += '"';
        }
        break;
    case KVATUField::Buffer: {
        // A null pointer forces the length to 0 whatever the descriptor says, so nothing is read
        // and the output is "(0 bytes)".
        const size_t len = v.buffer.data != nullptr ? v.buffer.len : 0;
        AppendHex(out, v.buffer.data, len);
        AppendFormat(out, "(%u bytes)", static_cast<unsigned int>(len));
        break;
    }
    case KVATUField::ByteStream:
        if (compressed) {
            // A compressed value opens with its inflated length, big-endian.
            unsigned int original = 0;
            // Both length bytes must be present before they are read. The bytes 0x01 0x2C give (1
            // << 8) | 0x2C = 300; a null or shorter stream shows 0.
            if (v.stream.data != nullptr && v.stream.len >= 2)
                original =
                    (static_cast<unsigned char>(v.stream.data[0]) << 8) | static_cast<unsigned char>(v.stream.data[1]);
            AppendFormat(out, "(%u of original %u bytes)", static_cast<unsigned int>(v.stream.len), original);
        } else if (v.stream.data != nullptr) {
            std::ostringstream nested;
            nested << KVATUByteStream(v.stream.data, v.stream.len, v.stream.numFields);
            out += '\n';
            out += nested.str();
        }
        break;
    default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------- description

KVATPInstrumentDescription::KVATPInstrumentDescription(const KVATI_INSTRUMENT_DESC* desc) : m_desc(desc) {}

KVATPInstrumentDescription::KVATPInstrumentDescription(const KVATPInstrumentDescription& other) : m_desc(nullptr)
{
    *this = other;
}

// fill yields pointers to the source's texts, borrowed or owned, and the assignments below copy
// them, so both kinds of source take one path. Clearing m_desc turns a borrowing target into a
// self-contained one; left set, it would hide the copied members from fill. Assigning an object to
// itself returns early, so a borrowing object goes on borrowing.
KVATPInstrumentDescription& KVATPInstrumentDescription::operator=(const KVATPInstrumentDescription& other)
{
    if (this == &other)
        return *this;
    KVATI_INSTRUMENT_DESC d;
    other.fill(d);
    m_desc = nullptr;
    m_instrument = TextOrEmpty(d.instrument);
    m_description = TextOrEmpty(d.description);
    m_instrumentId = TextOrEmpty(d.instrumentId);
    m_instrumentClass = TextOrEmpty(d.instrumentClass);
    m_componentId = TextOrEmpty(d.componentId);
    m_extraValue = d.extraValue;
    m_sortRule = d.sortRule;
    return *this;
}

KVATPInstrumentDescription::~KVATPInstrumentDescription() = default;

void KVATPInstrumentDescription::fill(KVATI_INSTRUMENT_DESC& out) const
{
    if (m_desc != nullptr) {
        out = *m_desc;
        return;
    }
    out.instrument = m_instrument.c_str();
    out.description = m_description.c_str();
    out.instrumentId = m_instrumentId.c_str();
    out.instrumentClass = m_instrumentClass.c_str();
    out.componentId = m_componentId.c_str();
    out.extraValue = m_extraValue;
    out.sortRule = m_sortRule;
}

// ---------------------------------------------------------------- query

KVATPInstrumentQuery::KVATPInstrumentQuery(const KVATI_INSTRUMENT_QUERY_DESC* desc)
    : m_desc(desc), m_queryType(desc != nullptr ? desc->queryType : 0)
{
}

KVATPInstrumentQuery::KVATPInstrumentQuery(const KVATPInstrumentQuery& other)
    : m_desc(nullptr), m_queryType(other.m_queryType)
{
    for (const KVATI_FIELD_DESC& d : other.criteria()) {
        // create gives null for a type without a value class. The test keeps null out of m_values,
        // whose elements criteria() dereferences unchecked.
        std::unique_ptr<KVATPFieldValue> value(KVATPFieldValue::create(d));
        if (value)
            m_values.push_back(std::move(value));
    }
}

KVATPInstrumentQuery::~KVATPInstrumentQuery()
{
    // release needs a struct to clear, so an empty one is passed just to get m_built freed.
    KVATI_INSTRUMENT_QUERY_DESC none = {};
    release(none);
}

std::vector<KVATI_FIELD_DESC> KVATPInstrumentQuery::criteria() const
{
    std::vector<KVATI_FIELD_DESC> out;
    if (m_desc != nullptr) {
        // A null array is skipped whatever numCriteria says, so the count is never applied to a
        // null pointer.
        if (m_desc->criteria != nullptr)
            out.assign(m_desc->criteria, m_desc->criteria + m_desc->numCriteria);
        return out;
    }
    out.reserve(m_values.size());
    for (const std::unique_ptr<KVATPFieldValue>& v : m_values)
        out.push_back(v->field());
    return out;
}

void KVATPInstrumentQuery::fill(KVATI_INSTRUMENT_QUERY_DESC& out) const
{
    if (m_desc != nullptr) {
        out = *m_desc;
        return;
    }
    // Built at the first fill and reused by later ones. Two structs filled in between share one
    // criteria array, and a single release ends both.
    if (m_built == nullptr) {
        const std::vector<KVATI_FIELD_DESC> list = criteria();
        // The unique_ptr frees the struct if allocating the array throws. m_built is set only once
        // both are complete.
        std::unique_ptr<KVATI_INSTRUMENT_QUERY_DESC> built(new KVATI_INSTRUMENT_QUERY_DESC());
        built->queryType = m_queryType;
        built->numCriteria = static_cast<uint32_t>(list.size());
        if (!list.empty()) {
            built->criteria = new KVATI_FIELD_DESC[list.size()];
            std::copy(list.begin(), list.end(), built->criteria);
        }
        m_built = built.release();
    }
    out = *m_built;
}

void KVATPInstrumentQuery::release(KVATI_INSTRUMENT_QUERY_DESC& out) const
{
    // A struct-backed query never builds anything, so for it release leaves `out` as it is.
    if (m_built == nullptr)
        return;
    // Compared before the delete below, while the pointer is still valid. A struct that holds some
    // other array keeps its criteria and count.
    if (out.criteria == m_built->criteria) {
        out.criteria = nullptr;
        out.numCriteria = 0;
    }
    delete[] m_built->criteria;
    delete m_built;
    m_built = nullptr;
}

KVATUString KVATPInstrumentQuery::describe() const
{
    std::string text = KVATPNameMap::QueryTypeToString(m_queryType);
    text += " query ";
    const std::vector<KVATI_FIELD_DESC> list = criteria();
    for (size_t i = 0; i < list.size(); ++i) {
        const KVATI_FIELD_DESC& d = list[i];
        const uint8_t type = d.type & 0x1F;
        AppendFormat(text, "%s(%d) %s(%d) ", FieldName(d.id), static_cast<int>(d.id),
                     KVATPNameMap::FieldTypeToString(type), static_cast<int>(type));
        AppendValue(text, d);
        if (i + 1 < list.size())
            text += ", ";
    }
    return KVATUString(text);
}

bool KVATPInstrumentQuery::isGlobalQuery() const
{
    const std::vector<KVATI_FIELD_DESC> list = criteria();
    // The size is tested first, so list[0] is read only when it exists.
    return list.size() == 1 && (list[0].id == DESCRIPTION || list[0].id == CUSIP) && IsStar(list[0]);
}

// The query type is not compared. Two queries without criteria are equal, as the loop then has
// nothing to test.
bool KVATPInstrumentQuery::operator==(const KVATPInstrumentQuery& other) const
{
    const std::vector<KVATI_FIELD_DESC> mine = criteria();
    const std::vector<KVATI_FIELD_DESC> theirs = other.criteria();
    if (mine.size() != theirs.size())
        return false;
    bool equal = true;
    for (size_t i = 0; i < mine.size() && equal; ++i)
        equal = KVATPField(mine[i]) == KVATPField(theirs[i]);
    if (equal)
        return true;
    // The sizes match by now, so one test covers theirs[0] as well. This is reached, for example,
    // by DESCRIPTION "*" against CUSIP "*", whose ids differ.
    return mine.size() == 1 && IsStar(mine[0]) && IsStar(theirs[0]);
}

// ---------------------------------------------------------------- result

KVATPInstrumentQueryResult::KVATPInstrumentQueryResult(const KVATI_INSTRUMENT_QUERY_RESULT* result, bool queryComplete)
    : m_result(result), m_queryComplete(queryComplete)
{
}

KVATPInstrumentQueryResult::KVATPInstrumentQueryResult(const KVATPInstrumentQueryResult& other)
    : m_result(nullptr), m_queryComplete(other.m_queryComplete)
{
    const unsigned int count = other.entries();
    m_descriptions.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
        m_descriptions.push_back(other[i]);
}

KVATPInstrumentQueryResult::~KVATPInstrumentQueryResult() = default;

unsigned int KVATPInstrumentQueryResult::entries() const
{
    if (m_result != nullptr)
        return m_result->instruments != nullptr ? m_result->count : 0;
    return static_cast<unsigned int>(m_descriptions.size());
}

KVATPInstrumentDescription KVATPInstrumentQueryResult::operator[](unsigned int index) const
{
    if (index >= entries())
        throw std::out_of_range("KVATPInstrumentQueryResult: no entry at that index");
    if (m_result == nullptr)
        return m_descriptions[index];
    // The copy of a borrowing description is self-contained.
    const KVATPInstrumentDescription borrowed(&m_result->instruments[index]);
    // Copying the named object runs the copy constructor. Returning a description built straight
    // from the struct pointer could skip that copy and hand out one that still borrows.
    return KVATPInstrumentDescription(borrowed);
}

void KVATPInstrumentQueryResult::fill(KVATI_INSTRUMENT_QUERY_RESULT& out) const
{
    if (m_result != nullptr) {
        out = *m_result;
        return;
    }
    // Each call allocates its own array, unlike the query's shared one, so each filled struct
    // needs its own release.
    out.count = static_cast<uint32_t>(m_descriptions.size());
    out.instruments = nullptr;
    if (m_descriptions.empty())
        return;
    out.instruments = new KVATI_INSTRUMENT_DESC[m_descriptions.size()];
    for (size_t i = 0; i < m_descriptions.size(); ++i)
        m_descriptions[i].fill(out.instruments[i]);
}

void KVATPInstrumentQueryResult::release(KVATI_INSTRUMENT_QUERY_RESULT& out) const
{
    // The array belongs to the borrowed struct here, so neither it nor `out` is touched.
    if (m_result != nullptr)
        return;
    if (out.instruments != nullptr)
        for (size_t i = 0; i < out.count && i < m_descriptions.size(); ++i)
            m_descriptions[i].release(out.instruments[i]);
    // Deleting null does nothing, so release may follow a fill from an empty result or an earlier
    // release of the same struct.
    delete[] out.instruments;
    out.instruments = nullptr;
    out.count = 0;
}
