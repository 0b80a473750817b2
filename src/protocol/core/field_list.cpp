#include "protocol/core/field_list.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint16_t kFirstStateExt = 360;  // STATE_EXT_1
constexpr uint16_t kLastStateExt = 369;   // STATE_EXT_10
constexpr uint16_t kMultiUser = 537;      // MARKET_AVAILABILITY_MULTI_USER

// Clears the price-improvement states of a STATE_EXT entry in the member its
// type holds. A value of another type (a text, bytes, a decimal) is no state
// word and is left as it is: masking its pointer or its bits would corrupt it.
void ClearPriceImprovementStates(KVATI_FIELD_DESC& entry)
{
    constexpr uint32_t mask = KVATPFieldList::PRICE_IMPROVEMENT_MASK;
    switch (entry.type) {
    case KVATUField::Int8:
    case KVATUField::Byte: entry.value.u8 = static_cast<uint8_t>(entry.value.u8 & mask); break;
    case KVATUField::Int16:
    case KVATUField::UInt16: entry.value.u16 = static_cast<uint16_t>(entry.value.u16 & mask); break;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime:
    case KVATUField::Date:
    case KVATUField::Time:
    case KVATUField::Enumerated: entry.value.u32 &= mask; break;
    default: break;
    }
}

}  // namespace

KVATPFieldList::KVATPFieldList(unsigned int capacity) : m_capacity(capacity) {}

KVATPFieldList::~KVATPFieldList() { reset(); }

void KVATPFieldList::reset()
{
    clearCacheList();
    std::free(m_standard);
    m_standard = nullptr;
    std::free(m_custom);
    m_custom = nullptr;
    m_standardCount = 0;
    m_customCount = 0;
    m_exported = 0;
    for (char* p : m_kept)
        std::free(p);
    m_kept.clear();
}

void KVATPFieldList::clearCacheList()
{
    // The cache list points into the standard array: free its nodes only.
    while (m_cacheList.count != 0)
        m_cacheList.removeFirst();
    m_cacheIndexes.clear();
}

void KVATPFieldList::reaimCacheList()
{
    size_t i = 0;
    for (KVSListNode<KVATI_FIELD_DESC*>* node = m_cacheList.head; node != nullptr; node = node->next)
        node->value = m_standard + m_cacheIndexes[i++];
}

KVATI_FIELD_DESC* KVATPFieldList::reallocate(KVATI_FIELD_DESC* array, unsigned int oldEntries, unsigned int entries)
{
    const size_t bytes = static_cast<size_t>(entries > 0 ? entries : 1) * sizeof(KVATI_FIELD_DESC);
    void* block = std::realloc(array, bytes);
    if (block == nullptr)
        throw std::bad_alloc();  // the old block is still the list's
    KVATI_FIELD_DESC* grown = static_cast<KVATI_FIELD_DESC*>(block);
    if (entries > oldEntries)
        std::memset(grown + oldEntries, 0, static_cast<size_t>(entries - oldEntries) * sizeof(KVATI_FIELD_DESC));
    return grown;
}

bool KVATPFieldList::resize(KVATI_FIELD_DESC*& array, uint32_t& capacity, unsigned int used)
{
    bool moved = false;
    if (array == nullptr) {
        array = reallocate(nullptr, 0, capacity);
        moved = true;
    }
    if (used + 1 > capacity) {
        const uint32_t grown = capacity + GROWTH_STEP;
        array = reallocate(array, capacity, grown);
        capacity = grown;
        moved = true;
    }
    return moved;
}

void KVATPFieldList::setCapacity(unsigned int n)
{
    if (m_standard == nullptr) {
        m_capacity = n;
        return;
    }
    // Entries are held: never shrink below them.
    if (n > m_capacity) {
        m_standard = reallocate(m_standard, m_capacity, n);
        m_capacity = n;
        reaimCacheList();
    }
}

void KVATPFieldList::append(const KVATPField& f)
{
    // The value in the clear. A copy of a field that refers to a message's
    // bytes refers to them too; one that owns its value owns a copy, which
    // the list then keeps.
    KVATPField plain(f);
    plain.Decrypt();
    plain.Uncompress();

    const unsigned short id = plain.Id();
    const bool custom = KVATPProtocol::IsCustomField(id);
    const bool cache = !custom && KVATPProtocol::IsValidMarketDataCacheField(id);

    // Every entry, custom ones included, has a place in the standard array,
    // so that custom entries can be exported behind the standard ones.
    if (resize(m_standard, m_capacity, m_standardCount + m_customCount))
        reaimCacheList();
    if (custom)
        resize(m_custom, m_customCapacity, m_customCount);
    // Room for a kept copy before anything changes, so that keeping it cannot
    // fail; doubling keeps a long list of own copies linear.
    if (m_kept.size() == m_kept.capacity())
        m_kept.reserve(m_kept.empty() ? 8 : 2 * m_kept.capacity());

    KVATI_FIELD_DESC& entry = custom ? m_custom[m_customCount] : m_standard[m_standardCount];
    std::memset(&entry, 0, sizeof entry);
    entry.id = id;
    entry.type = plain.Type();
    // A byte stream that could not be inflated has no value to show; the
    // compressed flag means nothing on any other type.
    if (plain.Type() != KVATUField::ByteStream || !plain.IsCompressed())
        entry.value = plain.Value();

    if (cache) {
        m_cacheIndexes.push_back(m_standardCount);
        try {
            m_cacheList.append(&entry);
        } catch (...) {
            m_cacheIndexes.pop_back();
            throw;
        }
    }
    if (char* own = plain.ReleaseOwnBytes())
        m_kept.push_back(own);  // room reserved above: cannot throw
    if (custom)
        ++m_customCount;
    else
        ++m_standardCount;
}

KVATI_FIELD_DESC* KVATPFieldList::exportList(unsigned int& count, bool clearPriceImprovementStates,
                                             bool includeMultiUser)
{
    if (m_standard == nullptr) {
        count = 0;
        return nullptr;
    }
    unsigned int n = 0;
    for (unsigned int i = 0; i < m_customCount; ++i) {
        const KVATI_FIELD_DESC& entry = m_custom[i];
        if (entry.id >= kFirstStateExt && entry.id <= kLastStateExt) {
            KVATI_FIELD_DESC& copy = m_standard[m_standardCount + n++];
            copy = entry;
            if (clearPriceImprovementStates)
                ClearPriceImprovementStates(copy);
        } else if (entry.id == kMultiUser && includeMultiUser) {
            m_standard[m_standardCount + n++] = entry;
        }
    }
    m_exported = n;
    count = m_standardCount + n;
    return m_standard;
}

KVATI_FIELD_DESC& KVATPFieldList::operator[](unsigned int i)
{
    assert(m_standard != nullptr && i < m_standardCount + m_exported);
    return m_standard[i];
}

const KVTPtrSlist<KVATI_FIELD_DESC>& KVATPLazyFieldList::getCacheList() const
{
    static const KVTPtrSlist<KVATI_FIELD_DESC> empty;
    return m_list ? m_list->getCacheList() : empty;
}
