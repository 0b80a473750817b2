// The notify message's payloads: at the end of the decoding pass, the
// descriptor of the message's subtype, filled from what the pass collected.

#include "protocol/trading/notify_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/field_value.h"
#include "protocol/core/protocol_field.h"
#include "protocol/session/market_trace_manager.h"
#include "protocol/trading/notify_decoding_parts.h"

#include <algorithm>

namespace {

constexpr unsigned int kMarketExecuted = KVATPSystemCommand::MARKET_EXECUTED;
constexpr unsigned int kMarketDataUpdate = KVATPSystemCommand::MARKET_DATA_UPDATE;

// An empty vector gives null, so a descriptor with a count of 0 never carries a pointer to
// elements. The pointer leads into the vector's own storage: it must be taken once the vector has
// stopped growing, as a later push may move the elements and leave the descriptor stale.
template <class T>
T* DataOrNull(std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}

}  // namespace

// ---------------------------------------------------------------- payloads

void KVATPNotifyMessage::Pass::fillMarket()
{
    // The pass collects market fields in the same order-shaped record as order fields, so this
    // maps one descriptor onto the other. Strings and user data are assigned as pointers, which
    // makes the market depend on the storage behind the record.
    const KVATI_ORDER_DESC& o = m_record;
    KVATI_MARKET_DESC& mk = m_message.payload<KVATI_MARKET_DESC>();
    mk.instrument = o.instrument;
    mk.price = o.price;
    mk.size = o.size;
    mk.side = o.indicator;
    mk.preferences = o.preferences;
    mk.preferences2 = o.preferences2;
    mk.tradeId = o.tradeId;
    mk.tradeSize = o.tradeSize;
    mk.tradeTime = Prefer(m_gmtTradeTime, m_tradeTime);
    mk.id = o.id;
    mk.subsystem = o.subsystem;
    mk.userData = o.userData;
    mk.userDataLength = o.userDataLength;
    mk.appUserData = o.appUserData;
    mk.appUserDataLength = o.appUserDataLength;
    mk.shortCode = o.shortCode;
    mk.requestId = o.requestId;
    // The trading system is a field of the whole message, so it comes from the message and not
    // from the record.
    mk.tradingSystemId = m_message.m_tradingSystem;
    mk.priceImprovement = o.priceImprovement;
    mk.marketInfoType = o.orderInfoType;
    // Just these two kinds get a marketInfo block here. For another kind marketInfoType is still
    // passed on while marketInfo is left as the payload had it, so a reader has to check the
    // pointer as well as the type.
    if (o.orderInfoType == KVATI_ORDER_INFO_TREASURY_SWAP) {
        infoKinds();
        mk.marketInfo = d().keep(m_tswap);
    } else if (o.orderInfoType == KVATI_ORDER_INFO_REPO) {
        mk.marketInfo = keepTypedInfo();
    }
    mk.altPrice1 = o.altPrice1;
    mk.altPrice2 = o.altPrice2;
    mk.basketId = o.basketId;
    mk.basketActions = o.basketActions;
    mk.userName = o.userName;
    mk.requestorName = o.requestorName;
    mk.originatorName = o.originatorName;
    mk.creationTime = o.creationTime;
    mk.allocationInfo = o.allocationInfo;
    // Written for an executed market alone. With a price of 99.5 and no execution price set, the
    // market reports 99.5 as executed; an execution price of 99.25 would win over it.
    if (m_message.m_cmd == kMarketExecuted)
        mk.executionPrice = KVATPDecimalIsSet(o.executionPrice) ? o.executionPrice : o.price;
    mk.goodUntilTimeOffset = o.goodUntilTimeOffset;
    mk.tradeSettings = m_tradeSettings ? d().keep(m_tradeSettings->settings()) : nullptr;
    mk.reserveMinSize = o.reserveMinSize;
    mk.reserveMaxSize = o.reserveMaxSize;
    mk.reserveInitialSize = o.reserveInitialSize;
    mk.tradeReference = o.tradeReference;
}

// Fills both halves of the descriptor: the query as it was asked and what it returned. Depending
// on the type, results go into count and results or behind typeData, so a reader must look at
// queryType first. The arrays belong to the decoded block and have to be complete by now.
void KVATPNotifyMessage::Pass::fillQueryResult()
{
    KVATI_QUERY_RESULT_DESC& r = m_message.payload<KVATI_QUERY_RESULT_DESC>();
    KVATI_QUERY_DESC& q = r.query;
    Decoded& data = d();
    q.queryType = m_queryType;
    unsigned int exported = 0;
    switch (m_queryType) {
    case KVATPQueryType::INSTRUMENT:
        q.params.instrument.instrumentType = m_instrumentType;
        // The export sets the count that the next line reads, so the two must stay in this order.
        q.params.instrument.fields = m_message.m_fieldList.exportList(exported, false, false);
        q.params.instrument.numFields = static_cast<int32_t>(exported);
        r.count = static_cast<uint32_t>(data.instruments.size());
        r.results = DataOrNull(data.instruments);
        break;
    case KVATPQueryType::TRADE:
    case KVATPQueryType::TRADE_LE:
        q.params.trade.startTime = m_startTime;
        q.params.trade.endTime = m_endTime;
        q.params.trade.tradeId = m_queryTradeId;
        if (m_queryType == KVATPQueryType::TRADE_LE) {
            q.params.trade.numUserNames = static_cast<uint32_t>(data.userNames.size());
            q.params.trade.userNames = DataOrNull(data.userNames);
        }
        r.count = static_cast<uint32_t>(data.resultOrders.size());
        r.results = DataOrNull(data.resultOrders);
        break;
    // The same list of names is the result here, while the TRADE_LE and TRADE_BROKER queries hand
    // it out as a parameter.
    case KVATPQueryType::USERLIST:
        r.count = static_cast<uint32_t>(data.userNames.size());
        r.results = DataOrNull(data.userNames);
        break;
    case KVATPQueryType::COMMISSION_TABLE:
        // The count member holds the commission type here.
        r.count = m_commissionType;
        r.flatFee = m_flatFee;
        r.entryCount = static_cast<uint32_t>(data.commissionEntries.size());
        r.entries = DataOrNull(data.commissionEntries);
        break;
    // The list header is a member of the decoded block rather than a local, because typeData keeps
    // its address after this method returns.
    case KVATPQueryType::ZIZI_CUSTOMER_TYPE:
        data.customerTypeList.count = static_cast<uint32_t>(data.customerTypes.size());
        data.customerTypeList.types = DataOrNull(data.customerTypes);
        r.typeData = &data.customerTypeList;
        break;
    case KVATPQueryType::ZIZI_SWAP_INST_TYPE:
        data.swapTypeList.count = static_cast<uint32_t>(data.swapTypes.size());
        data.swapTypeList.types = DataOrNull(data.swapTypes);
        r.typeData = &data.swapTypeList;
        break;
    // Query and result share one instrument name. The snapshot's fields are not set here, since
    // their export depends on the flags given to GetQueryResult.
    case KVATPQueryType::SUBSCRIBE_SNAPSHOT:
        data.snapshotQuery.instrument = m_record.instrument;
        q.typeData = &data.snapshotQuery;
        data.snapshotData.name = m_record.instrument;
        data.snapshotData.tradingSystemId = m_message.m_tradingSystem;
        r.typeData = &data.snapshotData;
        break;
    case KVATPQueryType::CALCULATION: {
        KVATI_QUERY_CALCULATION_PARAMS& c = q.params.calculation;
        c.calculationId = m_calculationId;
        c.requestId = m_record.requestId;
        c.inputs = m_message.m_fieldList.exportList(exported, false, false);
        // Inputs and results arrive in one field list, and the marker says how many of the leading
        // fields are inputs. With 5 fields and a marker of 3, the inputs are fields 0 to 2 and the
        // results fields 3 and 4. A marker of 7 is cut to 5, which keeps the subtraction below
        // from wrapping; without a marker all 5 are inputs.
        const unsigned int inputs = m_hasMarker ? std::min(m_marker, exported) : exported;
        c.numInputs = static_cast<int32_t>(inputs);
        if (exported > inputs) {
            r.count = exported - inputs;
            r.results = c.inputs + inputs;
        }
        break;
    }
    case KVATPQueryType::TRADE_BROKER:
        data.brokerQuery.startTime = m_startTime;
        data.brokerQuery.endTime = m_endTime;
        data.brokerQuery.tradeId = m_queryTradeId;
        data.brokerQuery.numTraderNames = static_cast<int32_t>(data.userNames.size());
        data.brokerQuery.traderNames = DataOrNull(data.userNames);
        q.typeData = &data.brokerQuery;
        data.brokerOrders.count = static_cast<uint32_t>(data.resultOrders.size());
        data.brokerOrders.orders = DataOrNull(data.resultOrders);
        r.typeData = &data.brokerOrders;
        break;
    default: break;
    }
}

void KVATPNotifyMessage::Pass::fillInstrumentData()
{
    KVATPNotifyMessage& m = m_message;
    // The marker fields below need a string, so a missing name becomes an empty one there; the
    // descriptor itself keeps the null.
    const char* name = m_record.instrument != nullptr ? m_record.instrument : "";
    // The decoders keyed on these two read the availability of this instrument.
    if (m_availability) {
        m.m_fieldList.append(KVATPField::String(MARKET_AVAILABILITY_NOTIFICATION, name));
        m.m_fieldList.append(KVATPField::String(MARKET_AVAILABILITY_MULTI_USER, name));
    }
    if (m_traceRoute) {
        KVTPtrSlist<KVATPFieldValue>& traces = m.rare().traceRoutes.get();
        if (m.m_cmd == kMarketDataUpdate) {
            // The loop does not stop at a match, so the last expected trace wins: if the first and
            // third of three are expected, the third is chosen.
            KVSListNode<KVATPFieldValue*>* chosen = nullptr;
            KVATPUserMarketTraceManager& tracer = KVATPUserMarketTraceManager::Instance();
            for (KVSListNode<KVATPFieldValue*>* node = traces.head; node != nullptr && node->value != nullptr;
                 node = node->next)
                if (tracer.IsMarketTraceExpected(m.m_tradingSystem, *node->value))
                    chosen = node;
            if (chosen != nullptr) {
                m.rare().oobValues.append(chosen->value);
                chosen->value = nullptr;  // the out-of-band list holds it now
                m.m_fieldList.append(KVATPField::String(USER_TRACEROUTE_NOTIFICATION, name));
            }
        }
        // Runs for every command, so traces that were not chosen are freed here. The chosen one
        // escapes because its node was set to null above.
        traces.clearAndDestroy();
    }
    KVATI_INSTRUMENT_DATA_DESC& data = m.payload<KVATI_INSTRUMENT_DATA_DESC>();
    data.name = m_record.instrument;
    data.tradingSystemId = m.m_tradingSystem;
}

void KVATPNotifyMessage::Pass::finish()
{
    KVATPNotifyMessage& m = m_message;
    storeSessionId();
    // An order still open when the fields end has to be pushed before fillQueryResult takes the
    // array's address and count, or it would be missing from the result.
    if (m.m_subType == QUERY_RESULT && IsOrderQuery(m_queryType)) {
        // A last order without its instrument and trade id is not one.
        if (m_orderOpen && m_record.instrument != nullptr && m_record.tradeId != nullptr)
            PushGrowing(d().resultOrders, completeOrder(true));
        // Stamped after the pass, so the result does not depend on where the trading system stood
        // among the fields. There may be no decoded block at all.
        if (m.m_decodedData)
            for (KVATI_ORDER_DESC& o : m.m_decodedData->resultOrders)
                o.tradingSystemId = m.m_tradingSystem;
    }
    switch (m.m_subType) {
    case MARKET: fillMarket(); break;
    // The record is copied into the payload and completed there. An order payload made earlier is
    // overwritten in place, so its address stays the same.
    case ORDER: completeCopy(m.payloadCopyOf(m_record), false); break;
    case QUERY_RESULT: fillQueryResult(); break;
    case INSTRUMENT: m.m_instrument = m_record.instrument; break;
    case INSTRUMENT_DATA: fillInstrumentData(); break;
    case TEXT_NOTIFY: {
        KVATI_TEXTNOTIFY_DESC& t = m.payload<KVATI_TEXTNOTIFY_DESC>();
        t.tradingSystemId = m.m_tradingSystem;
        t.severity = m_severity;
        t.sendTime = Prefer(m_gmtMessageTime, m_messageTime);
        // A notify without lines may have no decoded block; it then gets null and a count of 0.
        t.messages = m.m_decodedData ? DataOrNull(m.m_decodedData->lines) : nullptr;
        t.messageCount = m.m_decodedData ? static_cast<uint32_t>(m.m_decodedData->lines.size()) : 0;
        t.sender = m_sender;
        break;
    }
    case INSTRUMENT_NOTIFY: {
        KVATI_INSTRUMENTNOTIFY_DESC& n = m.payload<KVATI_INSTRUMENTNOTIFY_DESC>();
        Decoded& data = d();
        n.tradingSystemId = m.m_tradingSystem;
        n.instruments = DataOrNull(data.instruments);
        n.instrumentCount = static_cast<uint32_t>(data.instruments.size());
        // For this subtype the severity field carries the notify type.
        n.messageType = m_severity;
        n.sendTime = Prefer(m_gmtMessageTime, m_messageTime);
        n.messages = DataOrNull(data.lines);
        n.messageCount = static_cast<uint32_t>(data.lines.size());
        n.countdown = static_cast<double>(m_countdown);
        break;
    }
    case INSTRUMENT_LIST: {
        KVATI_INSTRUMENT_LIST_DESC& l = m.payload<KVATI_INSTRUMENT_LIST_DESC>();
        Decoded& data = d();
        l.tradingSystemId = m.m_tradingSystem;
        l.count = static_cast<uint32_t>(data.instruments.size());
        l.instruments = DataOrNull(data.instruments);
        break;
    }
    // Other subtypes make no payload; a getter called later makes an empty one of its own kind.
    default: break;
    }
}
