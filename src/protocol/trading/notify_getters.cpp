// The notify message's getters: each decodes the message on first use, then
// answers what the pass found.

#include "protocol/trading/notify_message.h"

#include "protocol/core/field_value.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_decoding_parts.h"

#include <algorithm>

// ---------------------------------------------------------------- getters

unsigned int KVATPNotifyMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPNotifyMessage::GetCmdStatus()
{
    EnsureFieldData();
    // This points into the message itself, so it is never null and must not be used after the
    // message is gone.
    return &m_status;
}

uint8_t KVATPNotifyMessage::GetSubType()
{
    EnsureFieldData();
    return m_subType;
}

unsigned int KVATPNotifyMessage::GetTradingSystem()
{
    EnsureFieldData();
    return m_tradingSystem;
}

unsigned int KVATPNotifyMessage::GetTradingSubSystem()
{
    EnsureFieldData();
    return m_subsystem;
}

KVATPNotifyMessage::Destination KVATPNotifyMessage::GetDestinationFlag()
{
    EnsureFieldData();
    return static_cast<Destination>(m_destination);
}

unsigned int KVATPNotifyMessage::GetNumDestinations()
{
    EnsureFieldData();
    return m_sessionIdCount;
}

const KVATPTSSessionId& KVATPNotifyMessage::GetTradingSessionId(unsigned int index)
{
    // The getter returns a reference, so the answer for an index out of range needs an object that
    // outlives the call.
    static const KVATPTSSessionId empty;
    // GetNumDestinations() decodes the message, so this test also makes sure the ids are in place
    // before they are read below.
    if (index >= GetNumDestinations())
        return empty;
    // The first id is kept in the message and the others in the decoded block, so index 2 reads
    // tsIds[1]. The block is used without a null test, which relies on a count above 1 meaning
    // that the pass stored the further ids there.
    return index == 0 ? m_firstSessionId : m_decodedData->tsIds[index - 1];
}

bool KVATPNotifyMessage::IsAddressedTo(const KVATPTSSessionId& id)
{
    const unsigned int n = GetNumDestinations();
    // The index stays below the count, so the empty placeholder id is never compared, and a
    // message without destinations matches no id.
    for (unsigned int i = 0; i < n; ++i)
        if (GetTradingSessionId(i) == id)
            return true;
    return false;
}

unsigned int KVATPNotifyMessage::QueryIsComplete()
{
    EnsureFieldData();
    // A null m_rare reads as zero here, and asking does not create the block. The caller cannot
    // tell a missing value from a decoded zero.
    return m_rare ? m_rare->queryComplete : 0;
}

unsigned int KVATPNotifyMessage::GetControlFlags()
{
    EnsureFieldData();
    return m_rare ? m_rare->controlFlags : 0;
}

unsigned int KVATPNotifyMessage::GetMarketDataSeqno()
{
    EnsureFieldData();
    return m_marketDataSeqno;
}

double KVATPNotifyMessage::GetPIPrice()
{
    EnsureFieldData();
    return m_rare ? m_rare->piPrice : 0.0;
}

double KVATPNotifyMessage::GetPIRevenue()
{
    EnsureFieldData();
    return m_rare ? m_rare->piRevenue : 0.0;
}

double KVATPNotifyMessage::GetPIBankPrice()
{
    EnsureFieldData();
    return m_rare ? m_rare->piBankPrice : 0.0;
}

double KVATPNotifyMessage::GetATFPIPrice()
{
    EnsureFieldData();
    return m_rare ? m_rare->atfPiPrice : 0.0;
}

const char* KVATPNotifyMessage::GetImmutableTradeId()
{
    EnsureFieldData();
    return m_rare ? m_rare->immutableTradeId : nullptr;
}

const char* KVATPNotifyMessage::GetHighGearNativeTradeId()
{
    EnsureFieldData();
    return m_rare ? m_rare->highGearNativeTradeId : nullptr;
}

unsigned int KVATPNotifyMessage::GetHighGearTradeGroup()
{
    EnsureFieldData();
    return m_rare ? m_rare->highGearTradeGroup : 0;
}

KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* KVATPNotifyMessage::GetHighGearFields()
{
    EnsureFieldData();
    // Null for other subtypes, so callers must test the result. Otherwise it is the message's own
    // struct, and changes made through it stay.
    return (m_subType == MARKET || m_subType == ORDER) ? &m_highGear : nullptr;
}

KVATI_MARKET_DESC* KVATPNotifyMessage::GetMarket(bool clear)
{
    EnsureFieldData();
    KVATI_MARKET_DESC& market = payload<KVATI_MARKET_DESC>();
    // Clearing writes to the struct that is returned, not to a copy.
    if (clear)
        market.altPrice1 = 0.0;
    return &market;
}

KVATI_ORDER_DESC* KVATPNotifyMessage::GetOrder(bool clear)
{
    EnsureFieldData();
    KVATI_ORDER_DESC& order = payload<KVATI_ORDER_DESC>();
    // Filled in on each call and for this subtype alone; otherwise the payload's tradingSystemId
    // is left as it stands.
    if (m_subType == ORDER)
        order.tradingSystemId = m_tradingSystem;
    if (clear)
        order.altPrice1 = 0.0;
    return &order;
}

const char* KVATPNotifyMessage::GetInstrument()
{
    EnsureFieldData();
    // A market-data update names its instrument in its instrument data.
    if (m_subType != INSTRUMENT_DATA)
        return m_instrument;
    // Peeking can give null, in which case there is no name to return.
    const KVATI_INSTRUMENT_DATA_DESC* data = peekPayload<KVATI_INSTRUMENT_DATA_DESC>();
    return data != nullptr ? data->name : nullptr;
}

KVATI_INSTRUMENT_DATA_DESC* KVATPNotifyMessage::GetInstrumentData(bool maskCustom, bool include537)
{
    EnsureFieldData();
    KVATI_INSTRUMENT_DATA_DESC& data = payload<KVATI_INSTRUMENT_DATA_DESC>();
    if (m_subType == INSTRUMENT_DATA) {
        unsigned int count = 0;
        // Exported anew on each call because the two flags may differ. The struct is shared, so a
        // later call replaces the list and count an earlier caller sees.
        data.fields = m_fieldList.exportList(count, maskCustom, include537);
        // The count field has 16 bits: 70000 fields are reported as 65535, where a bare cast would
        // wrap to 4464.
        data.numFields = static_cast<uint16_t>(std::min(count, 0xFFFFu));
    }
    return &data;
}

KVATI_QUERY_RESULT_DESC* KVATPNotifyMessage::GetQueryResult(bool clear, bool maskCustom, bool include537)
{
    EnsureFieldData();
    KVATI_QUERY_RESULT_DESC& result = payload<KVATI_QUERY_RESULT_DESC>();
    // The orders and the snapshot changed below live in the decoded block, so without one the
    // result is returned as it is.
    if (m_subType != QUERY_RESULT || !m_decodedData)
        return &result;
    const uint8_t type = result.query.queryType;
    // For other query types, clear has no effect.
    if (clear && (type == KVATPQueryType::TRADE || type == KVATPQueryType::TRADE_LE))
        for (KVATI_ORDER_DESC& o : m_decodedData->resultOrders)
            o.altPrice1 = 0.0;
    if (type == KVATPQueryType::SUBSCRIBE_SNAPSHOT) {
        // The fields go into the block's snapshot struct, not into the result's own members.
        KVATI_INSTRUMENT_DATA_DESC& snapshot = m_decodedData->snapshotData;
        unsigned int count = 0;
        snapshot.fields = m_fieldList.exportList(count, maskCustom, include537);
        snapshot.numFields = static_cast<uint16_t>(std::min(count, 0xFFFFu));
    }
    return &result;
}

KVATI_TEXTNOTIFY_DESC* KVATPNotifyMessage::GetTextNotify()
{
    EnsureFieldData();
    // The address of a reference is not null, so a non-null result says nothing about the subtype;
    // callers check GetSubType().
    return &payload<KVATI_TEXTNOTIFY_DESC>();
}

KVATI_INSTRUMENTNOTIFY_DESC* KVATPNotifyMessage::GetInstrumentNotify()
{
    EnsureFieldData();
    return &payload<KVATI_INSTRUMENTNOTIFY_DESC>();
}

KVATI_INSTRUMENT_LIST_DESC* KVATPNotifyMessage::GetInstrumentList()
{
    EnsureFieldData();
    return &payload<KVATI_INSTRUMENT_LIST_DESC>();
}

KVATPTradeConfirmInfo& KVATPNotifyMessage::GetTradeConfirmInfo()
{
    EnsureFieldData();
    // Held by reference so that the object created below stays with the message and later calls
    // return the same one.
    std::unique_ptr<KVATPTradeConfirmInfo>& confirm = rare().tradeConfirm;
    if (!confirm)
        confirm.reset(new KVATPTradeConfirmInfo());
    // An order already set is kept. Passing false leaves altPrice1 untouched.
    if (!confirm->hasOrderStruct())
        confirm->setOrder(GetOrder(false));
    if (!confirm->hasNotifyMessage())
        confirm->cloneNotifyMessage(*this);
    return *confirm;
}

const KVTPtrSlist<KVATPFieldValue>& KVATPNotifyMessage::GetMarketDataOOBFields()
{
    EnsureFieldData();
    static const KVTPtrSlist<KVATPFieldValue> none;
    return m_rare ? m_rare->oobValues : none;
}

const KVTPtrSlist<KVATI_FIELD_DESC>& KVATPNotifyMessage::GetMarketDataCacheFields()
{
    EnsureFieldData();
    return m_fieldList.getCacheList();
}

KVATPCommission& KVATPNotifyMessage::GetATFCommissionInfo()
{
    EnsureFieldData();
    return rare().commission.get();
}

KVATPPITradeLevelInfoList& KVATPNotifyMessage::GetPITradeLevelInfoList()
{
    EnsureFieldData();
    return rare().piTradeLevels.get();
}

KVATPTradeExecutionInfoList& KVATPNotifyMessage::GetTradeExecutionInfoList()
{
    EnsureFieldData();
    return rare().executions.get();
}

KVATPHighGearTradeLegList& KVATPNotifyMessage::GetHighGearTradeLegList()
{
    EnsureFieldData();
    return rare().tradeLegs.get();
}
