#pragma once
// KVATPFieldList: the fields of a received record (the market-data fields of
// an instrument, the default market-data fields of a connect reply) as the
// array of interface field descriptors that the application reads in place.
//
// Fields are appended one by one while their message is decoded. The custom
// fields (STATE_EXT_1 to STATE_EXT_10, 360-369, and the multi-user
// availability 537, once the registry enables custom fields) go to an array of
// their own, so that an export can put some of them behind the standard
// entries; the market-data cache field (COMPOUND_INST_LIST, 373, once enabled)
// is noted in the cache list for the engine's market-data cache.
//
// An entry's text and bytes are those of the appended field: they refer to the
// received message's bytes, which must outlive the list's use. Where the value
// is still enciphered or compressed, or lies in bytes the field owns (a copy
// it deciphered or inflated), the list keeps a clear copy of its own until
// reset() or destruction, so that no entry points into a field that is gone.
// Cache references are re-aimed whenever the standard array grows.
//
// A list belongs to its message: one thread fills and reads it at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVATPField;

class OMBX_EXPORT KVATPFieldList {
public:
    static constexpr unsigned int GROWTH_STEP = 10;
    static constexpr unsigned int CUSTOM_CAPACITY = 12;
    // Cleared from an exported STATE_EXT value on request: PI_BID, PI_BUY,
    // PI_ASK, PI_SELL (bits 0-3), REACHABLE_BUY and REACHABLE_SELL (17, 18).
    static constexpr uint32_t PRICE_IMPROVEMENT_MASK = 0xFFF9FFF0u;

    // An empty list whose first allocation makes room for `capacity` entries.
    explicit KVATPFieldList(unsigned int capacity = 0);
    ~KVATPFieldList();
    KVATPFieldList(const KVATPFieldList&) = delete;
    KVATPFieldList& operator=(const KVATPFieldList&) = delete;

    // Frees both arrays and the kept copies, empties the cache list and sets
    // both counts to 0; the capacities stay.
    void reset();
    // Adds one entry for `f`: its id, type (without flags) and value. Throws
    // std::bad_alloc when an array cannot grow (the list is then unchanged).
    void append(const KVATPField& f);
    // Standard entries plus custom entries.
    unsigned int numFields() const { return m_standardCount + m_customCount; }
    // The size of the next allocation of the standard array. Meant for an empty
    // list; on a list already holding entries it only ever enlarges the array.
    void setCapacity(unsigned int n);
    // The standard entries followed by copies of the chosen custom entries:
    // every STATE_EXT entry (with the price-improvement states cleared when
    // `clearPriceImprovementStates`, in an integer value only) and, when
    // `includeMultiUser`, entry 537.
    // `count` receives their number. Null (count 0) when nothing was appended
    // since construction or the last reset. The array stays the list's and is
    // valid until the next append, reset or destruction.
    KVATI_FIELD_DESC* exportList(unsigned int& count, bool clearPriceImprovementStates, bool includeMultiUser);
    // REQUIRES: i below the count of the last export (or the standard count).
    KVATI_FIELD_DESC& operator[](unsigned int i);
    // The standard entries of market-data cache fields, in the order appended.
    // The list refers into the standard array and owns none of its elements.
    const KVTPtrSlist<KVATI_FIELD_DESC>& getCacheList() const { return m_cacheList; }

    // Entries allocated for the standard array (its current block, or the size
    // of the next allocation while there is none).
    unsigned int capacity() const { return m_capacity; }

private:
    // Allocates the array at `capacity` entries when there is none, then grows
    // it by GROWTH_STEP when `used` + 1 entries would not fit; true when the
    // array was allocated or moved.
    bool resize(KVATI_FIELD_DESC*& array, uint32_t& capacity, unsigned int used);
    // Reallocates an array to `entries`, zeroing the new tail.
    static KVATI_FIELD_DESC* reallocate(KVATI_FIELD_DESC* array, unsigned int used, unsigned int entries);
    void reaimCacheList();
    void clearCacheList();

    uint32_t m_capacity;
    uint32_t m_customCapacity = CUSTOM_CAPACITY;
    uint32_t m_standardCount = 0;
    KVATI_FIELD_DESC* m_standard = nullptr;
    uint32_t m_customCount = 0;
    KVATI_FIELD_DESC* m_custom = nullptr;
    uint32_t m_exported = 0;  // custom copies behind the standard entries
    KVTPtrSlist<KVATI_FIELD_DESC> m_cacheList;
    std::vector<uint32_t> m_cacheIndexes;  // standard positions of the cache list's entries
    std::vector<char*> m_kept;             // clear copies that entries point into
};

// A field list made on its first append, for messages that seldom carry one:
// until then it takes a pointer and the capacity to make it with. It answers
// as an empty list before that; once made, the list stays (reset() empties
// it) until this holder goes, so references into it stay valid.
class OMBX_EXPORT KVATPLazyFieldList {
public:
    KVATPLazyFieldList() = default;
    KVATPLazyFieldList(const KVATPLazyFieldList&) = delete;
    KVATPLazyFieldList& operator=(const KVATPLazyFieldList&) = delete;

    void reset()
    {
        if (m_list)
            m_list->reset();
    }
    // Makes the list when there is none (std::bad_alloc when it cannot).
    void append(const KVATPField& f) { list().append(f); }
    unsigned int numFields() const { return m_list ? m_list->numFields() : 0; }
    void setCapacity(unsigned int n)
    {
        if (m_list)
            m_list->setCapacity(n);
        else
            m_capacity = n;
    }
    KVATI_FIELD_DESC* exportList(unsigned int& count, bool clearPriceImprovementStates, bool includeMultiUser)
    {
        if (!m_list) {
            count = 0;
            return nullptr;
        }
        return m_list->exportList(count, clearPriceImprovementStates, includeMultiUser);
    }
    // An empty list shared by every holder without one.
    const KVTPtrSlist<KVATI_FIELD_DESC>& getCacheList() const;
    unsigned int capacity() const { return m_list ? m_list->capacity() : m_capacity; }
    // The list, or null when nothing was ever appended.
    KVATPFieldList* peek() const { return m_list.get(); }

private:
    KVATPFieldList& list()
    {
        if (!m_list)
            m_list.reset(new KVATPFieldList(m_capacity));
        return *m_list;
    }

    std::unique_ptr<KVATPFieldList> m_list;
    uint32_t m_capacity = 0;
};
