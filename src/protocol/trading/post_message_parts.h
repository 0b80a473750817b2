#pragma once
// What the sources of the post message (post_message.cpp,
// post_message_decoding.cpp) share: the working record of a decoding pass.
// Nothing else includes this header.

#include "protocol/trading/post_message.h"

#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/order_info_type.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// ---------------------------------------------------------------- decoding state

// The payload area is zeroed through its first member.
static_assert(sizeof(KVATI_ORDER_DESC) >= sizeof(KVATI_MARKET_DESC) &&
                  sizeof(KVATI_ORDER_DESC) >= sizeof(KVATI_QUERY_DESC) &&
                  sizeof(KVATI_ORDER_DESC) >= sizeof(KVATI_INSTRUMENT_LIST_DESC),
              "the order is the largest payload");

struct KVATPPostMessage::Decoded {
    // A list that decoding fills one entry at a time. When memory runs out
    // it is handed out as none, and decoding goes on.
    template <class T>
    class List {
    public:
        void add(const T& entry)
        {
            if (m_lost)
                return;
            try {
                m_entries.push_back(entry);
            } catch (const std::bad_alloc&) {
                m_lost = true;
                m_entries.clear();
            }
        }
        void clear() { m_entries.clear(); }
        // The last entry; null when there is none.
        T* last() { return m_entries.empty() ? nullptr : &m_entries.back(); }
        T* data() { return m_entries.empty() ? nullptr : m_entries.data(); }
        uint32_t size() const { return static_cast<uint32_t>(m_entries.size()); }

    private:
        std::vector<T> m_entries;
        bool m_lost = false;
    };

    // The working record: fields land in both payload forms, and the kind
    // that MSGTYPE names is copied out at the end.
    KVATI_MARKET_DESC market = {};
    KVATI_ORDER_DESC order = {};
    uint32_t idWord = 0;
    uint32_t legacyWord = 0;
    uint8_t queryType = 0;
    uint16_t queryInstrumentType = 0;
    int32_t queryStart = 0;
    int32_t queryEnd = 0;
    uint32_t calculationId = 0;
    bool hasTradeSettings = false;
    KVATI_TRADE_SETTINGS_DESC tradeSettings = {};
    // The order information: the first ORDER_INFO_TYPE and its typed object,
    // and the plain kinds' working structs.
    uint32_t infoType = 0;
    std::unique_ptr<KVATPOrderInfoType> info;
    KVATI_BLOCK_TRADE_DESC block = {};
    KVATI_SALESMAN_ORDER_DESC salesman = {};
    KVATI_TSWAP_DESC tswap = {};
    List<KVATI_EXT_PROPERTY_DESC> properties;
    KVATI_EXT_PROPERTY_ORDERINFO_DESC extended = {};
    // Repeated fields and the fields no member takes.
    List<KVATI_INSTRUMENT_DESC> instruments;
    List<const char*> userNames;
    List<KVATI_FIELD_DESC> fields;
    KVATI_SNAPSHOT_QUERY_DESC snapshot = {};
    KVATI_TRADE_BROKER_QUERY_DESC tradeBroker = {};
    KVATPKeptBytes kept;  // plain copies of values kept in `fields` and `properties`

    void* orderInfo()
    {
        switch (infoType) {
        case KVATI_ORDER_INFO_BLOCK_TRADE: return &block;
        case KVATI_ORDER_INFO_SALESMAN_ORDER: return &salesman;
        case KVATI_ORDER_INFO_EXTENDED_PROPERTIES:
            extended.numProperties = static_cast<int32_t>(properties.size());
            extended.properties = properties.data();
            return &extended;
        case KVATI_ORDER_INFO_TREASURY_SWAP: return &tswap;
        case KVATI_ORDER_INFO_REPO_TRADE:
        case KVATI_ORDER_INFO_REPO:
        case KVATI_ORDER_INFO_CDS_TRADE:
        case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE:
        case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE: return info ? info->infoStruct() : nullptr;
        default: return nullptr;
        }
    }
    void* marketInfo()
    {
        if (infoType == KVATI_ORDER_INFO_TREASURY_SWAP)
            return &tswap;
        if (infoType == KVATI_ORDER_INFO_REPO && info)
            return info->infoStruct();
        return nullptr;
    }
};
