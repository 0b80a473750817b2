#pragma once
// What the sources of the notify message's decoding (notify_decoding.cpp,
// notify_payloads.cpp, notify_getters.cpp) share: the block of what a pass
// allocates and the pass's working state. Everything a pass allocates
// belongs to one Decoded block, so that freeing the decoded data frees all of
// it, whatever the subtype, query type or order-information type the pass
// met on its way. Nothing else includes this header.

#include "protocol/trading/notify_message.h"

#include "protocol/core/protocol_registry.h"
#include "protocol/core/query_types.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/pi_benefit_desc.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Growing arrays grow by this many elements.
constexpr size_t kGrowth = 10;

// Query types whose results are orders.
inline bool IsOrderQuery(uint8_t type)
{
    return type == KVATPQueryType::TRADE || type == KVATPQueryType::TRADE_LE || type == KVATPQueryType::TRADE_BROKER;
}

// The GMT value when it is set, else the local one.
inline int32_t Prefer(int32_t gmt, int32_t local) { return gmt != 0 ? gmt : local; }

template <class T>
void PushGrowing(std::vector<T>& v, const T& value)
{
    if (v.size() == v.capacity())
        v.reserve(v.capacity() + kGrowth);
    v.push_back(value);
}

}  // namespace

// ---------------------------------------------------------------- the pass's allocations

struct KVATPNotifyMessage::Decoded {
    std::vector<KVATPTSSessionId> tsIds;  // behind the first, which the message keeps
    std::vector<const char*> lines;
    std::vector<KVATI_INSTRUMENT_DESC> instruments;
    std::vector<const char*> userNames;
    std::vector<KVATI_COMMISSION_TABLE_ENTRY_DESC> commissionEntries;
    std::vector<KVATI_CUSTOMER_TYPE_DESC> customerTypes;
    std::vector<KVATI_SWAP_INST_TYPE_DESC> swapTypes;
    std::vector<KVATI_ORDER_DESC> resultOrders;
    // The blocks of query types 6, 7, 8 and 14.
    KVATI_CUSTOMER_TYPE_LIST_DESC customerTypeList{};
    KVATI_SWAP_INST_TYPE_LIST_DESC swapTypeList{};
    KVATI_SNAPSHOT_QUERY_DESC snapshotQuery{};
    KVATI_INSTRUMENT_DATA_DESC snapshotData{};
    KVATI_TRADE_BROKER_QUERY_DESC brokerQuery{};
    KVATI_TRADE_LIST_DESC brokerOrders{};
    // What decoded orders and markets point to: typed order information,
    // instrument data, and copies of plain structs and arrays.
    std::vector<std::unique_ptr<KVATPOrderInfoType>> typedInfos;
    std::vector<std::unique_ptr<KVATPInstrumentDataDesc>> instrumentData;
    std::vector<void*> blocks;  // from the C heap
    // Bytes that nested lists and values were made plain into.
    KVATPKeptBytes kept;

    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded()
    {
        for (void* block : blocks)
            std::free(block);
    }

    // A copy of `count` elements kept here; null for none.
    template <class T>
    T* keep(const T* values, size_t count)
    {
        if (values == nullptr || count == 0)
            return nullptr;
        blocks.reserve(blocks.size() + 1);
        T* copy = static_cast<T*>(KVATPAllocateZeroed(count * sizeof(T)));
        std::memcpy(static_cast<void*>(copy), values, count * sizeof(T));
        blocks.push_back(copy);
        return copy;
    }
    template <class T>
    T* keep(const T& value)
    {
        return keep(&value, 1);
    }
    template <class T>
    T* keep(const std::vector<T>& values)
    {
        return keep(values.data(), values.size());
    }
};

// ---------------------------------------------------------------- the pass

// The working state of one decoding pass: the record of the market or order
// being collected, with its order information, and the query and
// notification values until the payload is filled at the end.
class KVATPNotifyMessage::Pass {
public:
    explicit Pass(KVATPNotifyMessage& m) : m_message(m), m_registry(KVATPProtocol::Instance()) { resetRecord(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Runs for every field: an order member without a rule of its own goes
    // straight to its store, a field with a rule of its own to that rule,
    // anything else to the plain order-information kinds and then to the
    // other fields. Inline in the decoding loop (notify_decoding.cpp), as is
    // takeCommonRule.
    KVATU_FAST_PATH void take(KVATPField& f);
    void finish();

private:
    // The block of what this pass allocates, made when first needed.
    Decoded& d()
    {
        if (!m_message.m_decodedData)
            m_message.m_decodedData.reset(new Decoded());
        return *m_message.m_decodedData;
    }

    // False for a field without a rule of its own; each id has its rule in
    // one of the two.
    KVATU_FAST_PATH bool takeCommonRule(KVATPField& f);
    bool takeOwnRule(KVATPField& f);
    bool takePlainInfoField(const KVATPField& f);
    void takeMarketData(const KVATPField& f);
    void takeOtherField(KVATPField& f);
    void takeSessionWord(uint32_t& pending, uint32_t value);
    void storeSessionId();

    void resetRecord();
    // Zeroes the plain order-information kinds on their first use since the
    // record was reset, so that what is read back is what a reset left.
    void infoKinds()
    {
        if (m_infoKindsZeroed)
            return;
        m_block = KVATI_BLOCK_TRADE_DESC();
        m_salesman = KVATI_SALESMAN_ORDER_DESC();
        m_energy = KVATI_ENERGY_TRADE_DESC();
        m_tswap = KVATI_TSWAP_DESC();
        m_rqbx = KVATI_RQBX_ORDER_DESC();
        m_infoKindsZeroed = true;
    }
    void nextResultOrder();
    KVATI_ORDER_DESC completeOrder(bool resultOrder);
    // The same written into `o`, so that the notify's own order is filled
    // in place rather than through a copy; `o` is left empty when it throws.
    void completeOrderInto(KVATI_ORDER_DESC& o, bool resultOrder);
    // The same for an `o` that holds the record's copy already.
    void completeCopy(KVATI_ORDER_DESC& o, bool resultOrder);
    // The record's copy in `o` completed with the pass's other values.
    void completeRecord(KVATI_ORDER_DESC& o, bool resultOrder);
    KVATI_INSTRUMENT_DATA_DESC* attachInstrumentData(const KVATI_ORDER_DESC& o);
    void* keepTypedInfo();
    void* orderInfo(const KVATI_ORDER_DESC& o);
    void fillMarket();
    void fillQueryResult();
    void fillInstrumentData();

    KVATPNotifyMessage& m_message;
    const KVATPProtocol& m_registry;

    // The market or order being collected.
    KVATI_ORDER_DESC m_record;
    int32_t m_tradeTime = 0, m_gmtTradeTime = 0;
    int32_t m_tradeSettlement = 0, m_gmtTradeSettlement = 0;
    int32_t m_endDate = 0, m_gmtEndDate = 0;
    // The plain order-information kinds, zeroed only once a record touches
    // them (most carry none): each use goes through infoKinds() first.
    KVATI_BLOCK_TRADE_DESC m_block;
    int32_t m_gmtBlockExecutionTime = 0;
    KVATI_SALESMAN_ORDER_DESC m_salesman;
    KVATI_ENERGY_TRADE_DESC m_energy;
    KVATI_TSWAP_DESC m_tswap;
    KVATI_RQBX_ORDER_DESC m_rqbx;
    bool m_infoKindsZeroed = false;  // the five above hold this record's values
    std::vector<uint16_t> m_counterpartyIds;
    uint16_t m_creditBand = 0;
    std::vector<KVATI_EXT_PROPERTY_DESC> m_properties;
    uint8_t m_lastValueType = 0;  // of the last property's value
    std::unique_ptr<KVATPOrderInfoType> m_typed;
    std::unique_ptr<KVATPInstrumentDataDesc> m_instrumentData;
    std::unique_ptr<KVATPPIBenefitDesc> m_piBenefit;
    std::unique_ptr<KVATPTradeSettings> m_tradeSettings;
    bool m_orderOpen = false;  // a result order is being collected

    // Trading-session words waiting for their partner.
    uint32_t m_legacyWord = 0;
    uint32_t m_idWord = 0;

    // The query.
    bool m_queryTypeSeen = false;
    uint8_t m_queryType = 0;
    uint16_t m_instrumentType = 0;
    int32_t m_startTime = 0;
    int32_t m_endTime = 0;
    const char* m_queryTradeId = nullptr;
    uint32_t m_commissionType = 0;
    double m_flatFee = 0.0;
    uint32_t m_calculationId = 0;
    bool m_hasMarker = false;
    unsigned int m_marker = 0;

    // Text and instrument notifications.
    int32_t m_messageTime = 0;
    int32_t m_gmtMessageTime = 0;
    uint32_t m_severity = 0;
    const char* m_sender = nullptr;
    uint32_t m_countdown = 0;

    bool m_availability = false;
    bool m_traceRoute = false;
};
