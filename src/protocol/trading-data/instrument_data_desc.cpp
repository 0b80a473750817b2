/*
 * Builds an instrument descriptor on the heap, or works on one lent by a caller; m_ownsStruct
 * tells the two apart. Setters and decode make an empty struct on demand, and fields are added
 * through addDataField, which first swaps a lent struct for an owned copy. Values start as
 * pointers to texts and bytes held elsewhere until deepCopyFieldValues makes private copies and
 * sets m_valuesCopied. That flag is set only on an owned struct, and it decides whether clear
 * frees the values before the array.
 */
#include "protocol/trading-data/instrument_data_desc.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Byte streams are copied and freed through the buffer member too, which relies on len and data
// lying at the same place in both union members.
bool HoldsBytes(uint8_t type) { return type == KVATUField::Buffer || type == KVATUField::ByteStream; }

// Replaces the text or bytes of one descriptor by a private copy.
void CopyValue(KVATI_FIELD_DESC& d)
{
    if (d.type == KVATUField::String)
        d.value.str = KVATPCopyText(d.value.str);
    else if (HoldsBytes(d.type))
        d.value.buffer.data = KVATPCopyBytes(d.value.buffer.data, d.value.buffer.len);
}

// Only for values made by CopyValue: a shared pointer must not reach free. Numbers own nothing and
// are passed over.
void FreeValue(KVATI_FIELD_DESC& d)
{
    if (d.type == KVATUField::String)
        std::free(const_cast<char*>(d.value.str));
    else if (HoldsBytes(d.type))
        std::free(const_cast<char*>(d.value.buffer.data));
}

KVATI_FIELD_VALUE NoValue()
{
    KVATI_FIELD_VALUE v;
    std::memset(&v, 0, sizeof v);
    return v;
}

[[noreturn]] void ThrowRefused(const char* text) { throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, text); }

}  // namespace

KVATPInstrumentDataDesc::KVATPInstrumentDataDesc() = default;

KVATPInstrumentDataDesc::KVATPInstrumentDataDesc(KVATI_INSTRUMENT_DATA_DESC* desc) : m_desc(desc) {}

// m_valuesCopied stays false in the copy, so its destructor leaves the shared texts and bytes
// alone. Their owner must keep them alive while the copy uses them.
KVATPInstrumentDataDesc::KVATPInstrumentDataDesc(const KVATPInstrumentDataDesc& other)
{
    if (other.m_desc != nullptr)
        duplicateStruct(*other.m_desc);
}

KVATPInstrumentDataDesc::~KVATPInstrumentDataDesc() { clear(); }

void KVATPInstrumentDataDesc::allocateStruct()
{
    if (m_desc != nullptr)
        return;
    m_desc = new KVATI_INSTRUMENT_DATA_DESC();
    m_ownsStruct = true;
    m_capacity = 0;
}

void KVATPInstrumentDataDesc::duplicateStruct(const KVATI_INSTRUMENT_DATA_DESC& from)
{
    // `from` may be the struct held now: take what is needed before releasing it.
    const KVATI_INSTRUMENT_DATA_DESC source = from;
    const bool hasName = source.name != nullptr;
    // The old name may lie in m_name, which freeStruct clears, so the text is saved first.
    const std::string name = hasName ? source.name : "";
    const uint32_t count = (source.fields != nullptr) ? source.numFields : 0;
    KVATI_FIELD_DESC* fields = nullptr;
    if (count > 0) {
        fields = static_cast<KVATI_FIELD_DESC*>(std::malloc(count * sizeof(KVATI_FIELD_DESC)));
        if (fields == nullptr)
            ThrowRefused("Failed to copy instrument data fields");
        std::memcpy(fields, source.fields, count * sizeof(KVATI_FIELD_DESC));
    }
    freeStruct();
    allocateStruct();
    m_desc->tradingSystemId = source.tradingSystemId;
    m_desc->numFields = static_cast<uint16_t>(count);
    m_desc->fields = fields;
    // No spare room is made: after copying 3 fields the capacity is 3, and the next addDataField
    // grows it to 13.
    m_capacity = count;
    if (hasName)
        instrumentName(name.c_str());
}

void KVATPInstrumentDataDesc::freeStruct()
{
    // A borrowed struct is merely forgotten. Copied values must already have been freed by
    // freeHeapFields, because the array holds the only pointers to them.
    if (m_ownsStruct) {
        std::free(m_desc->fields);
        delete m_desc;
        m_ownsStruct = false;
        m_name.clear();
    }
    m_desc = nullptr;
    m_capacity = 0;
}

void KVATPInstrumentDataDesc::freeHeapFields()
{
    if (!m_valuesCopied)
        return;
    if (m_desc != nullptr && m_desc->fields != nullptr)
        for (uint32_t i = 0; i < m_desc->numFields; ++i)
            FreeValue(m_desc->fields[i]);
    m_valuesCopied = false;
}

void KVATPInstrumentDataDesc::clear()
{
    freeHeapFields();
    freeStruct();
    m_kept.clear();
}

void KVATPInstrumentDataDesc::copyFrom(const KVATI_INSTRUMENT_DATA_DESC& from)
{
    // The struct already held must not reach clear, which would destroy the source. If it is
    // owned, nothing is left to do.
    if (&from == m_desc) {
        if (!m_ownsStruct)
            duplicateStruct(from);
        return;
    }
    clear();
    duplicateStruct(from);
}

void KVATPInstrumentDataDesc::instrumentName(const char* name)
{
    if (name == nullptr)
        return;
    allocateStruct();
    if (!m_ownsStruct) {
        m_desc->name = name;
        return;
    }
    m_name = KVATUString(name);
    m_desc->name = m_name.c_str();
}

void KVATPInstrumentDataDesc::tradingSystemID(unsigned int id)
{
    allocateStruct();
    m_desc->tradingSystemId = id;
}

void KVATPInstrumentDataDesc::addDataField(unsigned int id, uint8_t type, const KVATI_FIELD_VALUE& v)
{
    allocateStruct();
    if (!m_ownsStruct)
        duplicateStruct(*m_desc);  // the caller's array is never grown here
    const uint32_t count = m_desc->numFields;
    // One more would wrap the 16-bit count from 65535 to 0.
    if (count >= MAX_FIELDS)
        ThrowRefused("Too many instrument data fields");
    // Starting empty, the first field makes room for 10 and the eleventh for 20. When realloc
    // fails, the old array is still held and unchanged.
    if (count >= m_capacity) {
        const uint32_t capacity = count + GROWTH;
        void* grown = std::realloc(m_desc->fields, capacity * sizeof(KVATI_FIELD_DESC));
        if (grown == nullptr)
            ThrowRefused("Failed to grow instrument data fields");
        m_desc->fields = static_cast<KVATI_FIELD_DESC*>(grown);
        m_capacity = capacity;
    }
    KVATI_FIELD_DESC d;
    std::memset(&d, 0, sizeof d);
    d.id = static_cast<uint16_t>(id);
    d.type = type;
    d.value = v;
    if (m_valuesCopied)
        CopyValue(d);  // every value of a copied struct is its own
    // The count rises last, so a copy that throws above leaves no half-made field in the list.
    m_desc->fields[count] = d;
    m_desc->numFields = static_cast<uint16_t>(count + 1);
}

template <class T, class V>
void KVATPInstrumentDataDesc::addValue(unsigned int id, uint8_t type, T KVATI_FIELD_VALUE::*member, V v)
{
    KVATI_FIELD_VALUE value = NoValue();
    // The member pointer picks the union member and T its type: a short 5 arrives as type Int16
    // with i16 set to 5 and the rest of the union zero.
    value.*member = static_cast<T>(v);
    addDataField(id, type, value);
}

void KVATPInstrumentDataDesc::addField(unsigned int id, char v)
{
    addValue(id, KVATUField::Int8, &KVATI_FIELD_VALUE::i8, v);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, unsigned char v)
{
    addValue(id, KVATUField::Byte, &KVATI_FIELD_VALUE::u8, v);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, short v)
{
    addValue(id, KVATUField::Int16, &KVATI_FIELD_VALUE::i16, v);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, unsigned short v)
{
    addValue(id, KVATUField::UInt16, &KVATI_FIELD_VALUE::u16, v);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, int v)
{
    addValue(id, KVATUField::Int32, &KVATI_FIELD_VALUE::i32, v);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, unsigned int v)
{
    addValue(id, KVATUField::UInt32, &KVATI_FIELD_VALUE::u32, v);
}
// Has a name of its own because an int32_t argument would pick the Int32 overload; the value sits
// in the same i32 member and only the type differs.
void KVATPInstrumentDataDesc::addDateTimeField(unsigned int id, int32_t seconds)
{
    addValue(id, KVATUField::DateTime, &KVATI_FIELD_VALUE::i32, seconds);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, const char* text)
{
    addValue(id, KVATUField::String, &KVATI_FIELD_VALUE::str, text);
}
void KVATPInstrumentDataDesc::addField(unsigned int id, double v)
{
    addValue(id, KVATUField::Decimal, &KVATI_FIELD_VALUE::d, v);
}

void KVATPInstrumentDataDesc::addField(unsigned int id, const char* data, unsigned short len)
{
    KVATI_FIELD_VALUE value = NoValue();
    value.buffer.len = len;
    value.buffer.data = data;
    addDataField(id, KVATUField::Buffer, value);
}

void KVATPInstrumentDataDesc::addField(unsigned int id, const char* data, unsigned short len, unsigned short numFields)
{
    KVATI_FIELD_VALUE value = NoValue();
    value.stream.len = len;
    value.stream.numFields = numFields;
    value.stream.data = data;
    addDataField(id, KVATUField::ByteStream, value);
}

void KVATPInstrumentDataDesc::addField(unsigned int id, const KVATUByteStream& s)
{
    addField(id, s.GetData(), s.GetStreamSize(), s.GetNumFields());
}

bool KVATPInstrumentDataDesc::decode(const KVATPField& f)
{
    // The id and name are tested before the registry, since they go into the struct itself and not
    // the field array. A repeat overwrites them, whereas a repeated market-data field is appended
    // again.
    if (f.Id() == TS_ID) {
        tradingSystemID(KVATPReadNumber(f));
        return true;
    }
    if (f.Id() == INSTNAME) {
        instrumentName(KVATPReadText(f));
        return true;
    }
    if (!KVATPProtocol::Instance().IsValidMarketDataField(f.Id()))
        return false;
    KVATI_FIELD_VALUE value;
    // The stored descriptor may point into m_kept, so those bytes must last until clear has
    // dropped the struct.
    const uint8_t type = KVATPReadPlainValue(f, m_kept, value);
    addDataField(f.Id(), type, value);
    return true;
}

void KVATPInstrumentDataDesc::pack(KVATUByteStream& s) const
{
    if (m_desc == nullptr)
        return;
    if (m_desc->tradingSystemId != 0)
        KVATPField::UInt32(TS_ID, m_desc->tradingSystemId) >> s;
    KVATPPackOptionalText(s, INSTNAME, m_desc->name);
    if (m_desc->fields == nullptr)
        return;
    for (uint32_t i = 0; i < m_desc->numFields; ++i) {
        const KVATI_FIELD_DESC& d = m_desc->fields[i];
        KVATPPackFieldValue(s, d.id, d.type, d.value);
    }
}

KVATI_INSTRUMENT_DATA_DESC& KVATPInstrumentDataDesc::getAsStruct()
{
    allocateStruct();
    return *m_desc;
}

void KVATPInstrumentDataDesc::fillStruct(KVATI_INSTRUMENT_DATA_DESC& out)
{
    allocateStruct();
    // Zeroed before the copies are made, so a failure in them leaves the caller an empty struct.
    std::memset(&out, 0, sizeof out);
    const uint32_t count = (m_desc->fields != nullptr) ? m_desc->numFields : 0;
    KVATI_FIELD_DESC* fields = static_cast<KVATI_FIELD_DESC*>(std::malloc(count * sizeof(KVATI_FIELD_DESC)));
    // malloc may return null for a size of 0, so null is a failure only when there are fields.
    if (fields == nullptr && count > 0)
        ThrowRefused("Failed to copy instrument data fields");
    if (count > 0)
        std::memcpy(fields, m_desc->fields, count * sizeof(KVATI_FIELD_DESC));
    char* name = nullptr;
    try {
        name = KVATPCopyText(m_desc->name);
    } catch (...) {
        std::free(fields);
        throw;
    }
    out.name = name;
    out.tradingSystemId = m_desc->tradingSystemId;
    out.numFields = static_cast<uint16_t>(count);
    out.fields = fields;
}

// Frees the name and the array but not the values, which the descriptors only share. Zeroing turns
// a second call into one that frees nulls.
void KVATPInstrumentDataDesc::releaseStruct(KVATI_INSTRUMENT_DATA_DESC& filled)
{
    std::free(const_cast<char*>(filled.name));
    std::free(filled.fields);
    std::memset(&filled, 0, sizeof filled);
}

void KVATPInstrumentDataDesc::deepCopyFieldValues()
{
    // Copying twice would lose the first copies. Without a struct the flag stays false, so fields
    // added later are still shared.
    if (m_valuesCopied || m_desc == nullptr)
        return;
    if (!m_ownsStruct)
        duplicateStruct(*m_desc);
    const uint32_t count = (m_desc->fields != nullptr) ? m_desc->numFields : 0;
    // All or nothing: the copies are made aside and put in place at the end.
    std::vector<KVATI_FIELD_DESC> copies(m_desc->fields, m_desc->fields + count);
    // Counts the finished copies. If the one at index 3 throws, entries 0 to 2 are freed, while
    // entry 3 still holds the shared pointer and is left alone.
    uint32_t done = 0;
    try {
        for (; done < count; ++done)
            CopyValue(copies[done]);
    } catch (...) {
        for (uint32_t i = 0; i < done; ++i)
            FreeValue(copies[i]);
        throw;
    }
    if (count > 0)
        std::memcpy(m_desc->fields, copies.data(), count * sizeof(KVATI_FIELD_DESC));
    m_valuesCopied = true;
}
