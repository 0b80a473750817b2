/*
 * Keeps a counted array of typed properties and moves it to and from wire fields. Decoding starts
 * at NUM_PREFERENCES, which drops the old state and allocates a zeroed array; id, type and value
 * fields then fill the entry at m_index until finishEntry settles its type and moves on. Two flags
 * say who frees the array: releaseArray acts on m_ownsArray, freeStrings on m_stringsCopied, and
 * with neither set the array is borrowed. deepCopyStrings turns a borrowed or decoded array into a
 * private copy.
 */
#include "protocol/trading-data/extended_properties_desc_info.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>
#include <cstring>

namespace {

// A null array or a count below 1 gives 0, so loops bounded by the result can index the array
// directly. A count of -1 cast without this test would become 4294967295.
uint32_t EntryCount(const KVATI_EXT_PROPERTY_ORDERINFO_DESC& info)
{
    return (info.properties != nullptr && info.numProperties > 0) ? static_cast<uint32_t>(info.numProperties) : 0;
}

bool HoldsBytes(uint32_t type) { return type == KVATUField::Buffer || type == KVATUField::ByteStream; }

// Meant for entries whose data deepCopyStrings allocated; a borrowed text or buffer must not come
// here. Other types have nothing to free.
void FreeEntryData(KVATI_EXT_PROPERTY_DESC& e)
{
    if (e.propertyType == KVATUField::String)
        std::free(const_cast<char*>(e.value.str));
    else if (HoldsBytes(e.propertyType))
        std::free(const_cast<char*>(e.value.buffer.data));
}

}  // namespace

// An announced String whose value came as Int32 gives Int32, so deepCopyStrings and FreeEntryData
// do not take the number for a pointer.
uint32_t KVATPExtendedPropertiesDescInfo::ReceivedEntryType(uint32_t announced, uint8_t valueType)
{
    if (announced == KVATUField::UInt32 && valueType == KVATUField::Int32)
        return KVATUField::UInt32;
    return valueType;
}

KVATPExtendedPropertiesDescInfo::KVATPExtendedPropertiesDescInfo()
    : KVATPOrderInfoType(KVATI_ORDER_INFO_EXTENDED_PROPERTIES), m_info()
{
}

KVATPExtendedPropertiesDescInfo::KVATPExtendedPropertiesDescInfo(const KVATI_EXT_PROPERTY_ORDERINFO_DESC& desc)
    : KVATPOrderInfoType(KVATI_ORDER_INFO_EXTENDED_PROPERTIES), m_info(desc)
{
}

// m_ownsArray is left at its default of false, so releaseArray on the copy does not free the
// other's array.
KVATPExtendedPropertiesDescInfo::KVATPExtendedPropertiesDescInfo(const KVATPExtendedPropertiesDescInfo& other)
    : KVATPOrderInfoType(other), m_info(other.m_info), m_index(other.m_index), m_idSeen(other.m_idSeen),
      m_typeSeen(other.m_typeSeen), m_valueSeen(other.m_valueSeen), m_announcedType(other.m_announcedType),
      m_valueType(other.m_valueType)
{
}

KVATPExtendedPropertiesDescInfo::~KVATPExtendedPropertiesDescInfo() { clear(); }

void KVATPExtendedPropertiesDescInfo::serialise(KVATUByteStream& s) const
{
    if (m_info.properties == nullptr)
        return;
    const uint32_t count = EntryCount(m_info);
    KVATPField::UInt32(NUM_PREFERENCES, count) >> s;
    for (uint32_t i = 0; i < count; ++i) {
        const KVATI_EXT_PROPERTY_DESC& e = m_info.properties[i];
        // The range test comes before the cast: type 0x106 would otherwise be cut to 6 and pass as
        // a UInt32.
        if (e.propertyType > 0xFF || !KVATPIsPackableValue(static_cast<uint8_t>(e.propertyType), e.value))
            continue;
        KVATPField::UInt32(PREFERENCE_ID, e.propertyId) >> s;
        KVATPField::UInt32(PREFERENCE_TYPE, e.propertyType) >> s;
        KVATPPackFieldValue(s, PREFERENCE_VALUE, static_cast<uint8_t>(e.propertyType), e.value);
    }
}

bool KVATPExtendedPropertiesDescInfo::decode(const KVATPField& f)
{
    switch (f.Id()) {
    case NUM_PREFERENCES: {
        // A repeated count starts over: earlier entries are freed and m_index returns to 0.
        clear();
        // The cap bounds the allocation whatever count arrives: 1000000 becomes 65535 / 9 = 7281
        // entries.
        uint32_t count = KVATPReadNumber(f);
        if (count > MAX_DECODED_ENTRIES)
            count = MAX_DECODED_ENTRIES;
        if (count > 0) {
            m_info.properties =
                static_cast<KVATI_EXT_PROPERTY_DESC*>(KVATPAllocateZeroed(count * sizeof(KVATI_EXT_PROPERTY_DESC)));
            m_ownsArray = true;
        }
        m_info.numProperties = static_cast<int32_t>(count);
        return true;
    }
    case PREFERENCE_ID:
    case PREFERENCE_TYPE:
    case PREFERENCE_VALUE: break;
    default: return false;
    }
    // Only an array that decoding allocated is filled, and only up to its count.
    if (!m_ownsArray || m_stringsCopied || m_index >= EntryCount(m_info))
        return true;
    KVATI_EXT_PROPERTY_DESC& e = m_info.properties[m_index];
    if (f.Id() == PREFERENCE_ID) {
        e.propertyId = KVATPReadNumber(f);
        m_idSeen = true;
    } else if (f.Id() == PREFERENCE_TYPE) {
        m_announcedType = KVATPReadNumber(f);
        m_typeSeen = true;
    } else {
        // The value is stored while propertyType is still 0; the type follows in finishEntry, once
        // all three fields are in.
        m_valueType = KVATPReadPlainValue(f, m_kept, e.value);
        m_valueSeen = true;
    }
    finishEntry();
    return true;
}

void KVATPExtendedPropertiesDescInfo::finishEntry()
{
    // A field repeated before the entry is complete overwrites the earlier one. With id, id, type,
    // value the second id is kept, and the value completes the entry.
    if (!(m_idSeen && m_typeSeen && m_valueSeen))
        return;
    m_info.properties[m_index].propertyType = ReceivedEntryType(m_announcedType, m_valueType);
    ++m_index;
    m_idSeen = m_typeSeen = m_valueSeen = false;
    m_announcedType = 0;
    m_valueType = 0;
}

void KVATPExtendedPropertiesDescInfo::releaseArray()
{
    // Leaves m_info.properties pointing at freed memory, so a caller must replace the pointer
    // straight after, as clear and deepCopyStrings do.
    if (m_ownsArray)
        std::free(m_info.properties);
    m_ownsArray = false;
}

void KVATPExtendedPropertiesDescInfo::clear()
{
    // freeStrings needs the count and types still in m_info to find the copied data, so it runs
    // before the reset.
    freeStrings();
    releaseArray();
    m_info = KVATI_EXT_PROPERTY_ORDERINFO_DESC();
    m_kept.clear();
    m_index = 0;
    m_idSeen = m_typeSeen = m_valueSeen = false;
    m_announcedType = 0;
    m_valueType = 0;
}

void* KVATPExtendedPropertiesDescInfo::infoStruct() { return &m_info; }

void KVATPExtendedPropertiesDescInfo::deepCopyStrings()
{
    if (m_stringsCopied)
        return;
    const uint32_t count = EntryCount(m_info);
    KVATI_EXT_PROPERTY_DESC* copy = nullptr;
    if (count > 0) {
        copy = static_cast<KVATI_EXT_PROPERTY_DESC*>(KVATPAllocateZeroed(count * sizeof(KVATI_EXT_PROPERTY_DESC)));
        uint32_t done = 0;
        try {
            for (; done < count; ++done) {
                KVATI_EXT_PROPERTY_DESC& e = copy[done];
                e = m_info.properties[done];
                // An entry still incomplete has no type to read its value by.
                if (e.propertyType == 0)
                    e.value = KVATI_FIELD_VALUE();
                else if (e.propertyType == KVATUField::String)
                    e.value.str = KVATPCopyText(e.value.str);
                else if (HoldsBytes(e.propertyType))
                    e.value.buffer.data = KVATPCopyBytes(e.value.buffer.data, e.value.buffer.len);
            }
        } catch (...) {
            // Entry `done` is left out because its pointer still belongs to the source. If the
            // copy of entry 2 throws, entries 0 and 1 are freed and m_info is unchanged.
            for (uint32_t i = 0; i < done; ++i)
                FreeEntryData(copy[i]);
            std::free(copy);
            throw;
        }
    }
    // The old array is given up only now, when every entry has been copied from it.
    releaseArray();
    m_info.properties = copy;
    m_info.numProperties = static_cast<int32_t>(count);
    m_stringsCopied = true;
}

void KVATPExtendedPropertiesDescInfo::freeStrings()
{
    if (!m_stringsCopied)
        return;
    const uint32_t count = EntryCount(m_info);
    for (uint32_t i = 0; i < count; ++i)
        FreeEntryData(m_info.properties[i]);
    std::free(m_info.properties);
    m_info = KVATI_EXT_PROPERTY_ORDERINFO_DESC();
    m_stringsCopied = false;
}

KVATPOrderInfoType* KVATPExtendedPropertiesDescInfo::duplicate() const
{
    // The duplicate shares this object's array until deepCopyStrings is called on it.
    return new KVATPExtendedPropertiesDescInfo(*this);
}
