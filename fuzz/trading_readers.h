/*
 * Reads received trading messages part by part, so that a bad pointer, length or uninitialised
 * value shows under a sanitizer. A message reader takes one message, tests its optional parts for
 * null and passes them to the small helpers that walk texts, fields, instruments and orders.
 * Results that come as untyped pointers are cast by query type in ReadQueryResult, or by the
 * message's class in the date, underlying-instrument and instrument-query readers. Where a filled
 * descriptor has to be released, it is read first. Nothing is kept between calls: what is printed
 * goes to a stream that dies with the reader.
 */
#pragma once
// Shared by the registry and notify targets: reads every getter of the
// trading messages down to the texts and arrays their descriptors point to,
// through the transaction-log printers where there is one, and copies the
// records that promise to depend on nothing of their source. What the
// printers write is thrown away; the sanitizers see every byte read.

#include "fuzz_support.h"
#include "record_readers.h"

#include "engine/common/descriptor_printers.h"
#include "protocol/core/status_info.h"
#include "protocol/trading-data/credit_info.h"
#include "protocol/trading-data/exchange_account.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/lti_query.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_group_desc_info.h"
#include "protocol/trading-data/quote_rank.h"
#include "protocol/trading-data/repo_desc.h"
#include "protocol/trading-data/trading_session_info.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "protocol/trading-data/two_way_order.h"
#include "protocol/trading/broker_message.h"
#include "protocol/trading/credit_status_message.h"
#include "protocol/trading/custom_instrument_messages.h"
#include "protocol/trading/exchange_account_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/instrument_query_result_message.h"
#include "protocol/trading/legal_entity_query_message.h"
#include "protocol/trading/list_query_messages.h"
#include "protocol/trading/lti_query_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/notify_service_message.h"
#include "protocol/trading/observer_message.h"
#include "protocol/trading/post_message.h"
#include "protocol/trading/post_quote_message.h"
#include "protocol/trading/post_rfq_message.h"
#include "protocol/trading/register_message.h"
#include "protocol/trading/rfq_quote_rank_message.h"
#include "protocol/trading/rfq_registration_messages.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/trade_message.h"
#include "protocol/trading/trading_session_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "protocol/trading/waterfall_message.h"
#include "utilities/containers/hash_table.h"

#include <cstdint>
#include <memory>
#include <sstream>

// The 64-bit count takes any 32-bit count unchanged, signed or not: 4294967295 stays that number
// instead of becoming -1, and a negative count gives no rounds.
inline void TouchFields(const KVATI_FIELD_DESC* fields, int64_t count)
{
    for (int64_t i = 0; fields != nullptr && i < count; ++i)
        Touch(fields[i]);
}

inline void TouchInstruments(const KVATI_INSTRUMENT_DESC* records, unsigned int count)
{
    // A null array ends the loop before its first round whatever the count says, so callers can
    // pass a result pointer and its count on without testing them.
    for (unsigned int i = 0; records != nullptr && i < count; ++i) {
        const KVATI_INSTRUMENT_DESC& r = records[i];
        for (const char* text : {r.instrument, r.description, r.instrumentId, r.instrumentClass, r.componentId})
            Touch(text);
    }
}

inline void TouchTexts(const char* const* texts, int64_t count)
{
    // Two levels are read: the slot in the array, then the text behind it. A count larger than the
    // array therefore shows at the slot, before the pointer found there is followed.
    for (int64_t i = 0; texts != nullptr && i < count; ++i)
        Touch(texts[i]);
}

inline void PrintOrders(std::ostream& os, const KVATI_ORDER_DESC* orders, unsigned int count)
{
    // The printer does the reading here: the parts of an order that it formats are the parts that
    // get checked.
    for (unsigned int i = 0; orders != nullptr && i < count; ++i)
        os << orders[i];
}

// For messages that return their status as a pointer, which may be null. Those that return a
// status object have its getText() read directly instead.
inline void TouchStatus(const KVATI_CMD_STATUS_DESC* status)
{
    if (status != nullptr)
        Touch(status->text);
}

// The parameters and block of a query, as its query type selects them.
inline void ReadQuery(const KVATI_QUERY_DESC& q)
{
    // The type decides where the details lie: in a member of params for 1, 2, 4 and 9, behind the
    // untyped typeData for 8 and 11 to 14. The casts check nothing at run time, so a case must
    // name the very record stored for that type; a wrong one would read one record's bytes as
    // another's. For the remaining types nothing is read.
    switch (q.queryType) {
    case 1: TouchFields(q.params.instrument.fields, q.params.instrument.numFields); break;
    case 2:
    case 4:
        Touch(q.params.trade.tradeId);
        TouchTexts(q.params.trade.userNames, q.params.trade.numUserNames);
        break;
    case 8:
        if (const auto* s = static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(q.typeData))
            Touch(s->instrument);
        break;
    case 9: TouchFields(q.params.calculation.inputs, q.params.calculation.numInputs); break;
    case 11:
    case 12:
    case 13:
        if (const auto* l = static_cast<const KVATI_LTI_QUERY_DESC*>(q.typeData))
            Touch(l->auctionSymbol);
        break;
    case 14:
        if (const auto* b = static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(q.typeData)) {
            Touch(b->tradeId);
            TouchTexts(b->traderNames, b->numTraderNames);
        }
        break;
    default: break;
    }
}

// A query result whose results and blocks follow its query type (the
// notify's and the auction query's).
inline void ReadQueryResult(const KVATI_QUERY_RESULT_DESC& r, std::ostream& os)
{
    // The query and its result each have a typeData, and the two hold different records: for type
    // 8 the query's is a snapshot query and the result's is instrument data, for type 14 a broker
    // query and a list of trades. ReadQuery handles the first, the switch below the second.
    ReadQuery(r.query);
    switch (r.query.queryType) {
    case 1: TouchInstruments(static_cast<const KVATI_INSTRUMENT_DESC*>(r.results), r.count); break;
    case 2:
    case 4: PrintOrders(os, static_cast<const KVATI_ORDER_DESC*>(r.results), r.count); break;
    case 3: TouchTexts(static_cast<const char* const*>(r.results), r.count); break;
    case 5:
        // These entries have a count of their own; r.count goes with r.results and must not bound
        // this loop. The size is printed rather than dropped so that the read has a use and stays
        // in an optimised build.
        for (unsigned int i = 0; r.entries != nullptr && i < r.entryCount; ++i)
            os << r.entries[i].size;
        break;
    case 6:
        if (const auto* l = static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(r.typeData))
            for (unsigned int i = 0; l->types != nullptr && i < l->count; ++i)
                Touch(l->types[i].description);
        break;
    case 7:
        if (const auto* l = static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(r.typeData))
            for (unsigned int i = 0; l->types != nullptr && i < l->count; ++i) {
                Touch(l->types[i].code);
                Touch(l->types[i].description);
            }
        break;
    case 8:
        if (const auto* d = static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(r.typeData))
            os << *d;
        break;
    case 9: TouchFields(static_cast<const KVATI_FIELD_DESC*>(r.results), r.count); break;
    case 11:
        // The list record may be missing, and a list that is present may still have a null array,
        // so both are tested before the count is used. The same holds for types 12 and 13, whose
        // records differ only in what their entries carry.
        if (const auto* l = static_cast<const KVATI_LTI_STRIKE_PRICE_LIST_DESC*>(r.typeData))
            for (unsigned int i = 0; l->strikePrices != nullptr && i < l->count; ++i)
                os << l->strikePrices[i];
        break;
    case 12:
        if (const auto* l = static_cast<const KVATI_LTI_PROBABILITY_LIST_DESC*>(r.typeData))
            for (unsigned int i = 0; l->entries != nullptr && i < l->count; ++i)
                os << l->entries[i].probability;
        break;
    case 13:
        if (const auto* l = static_cast<const KVATI_LTI_LIMIT_ORDER_BOOK_DESC*>(r.typeData))
            for (unsigned int i = 0; l->entries != nullptr && i < l->count; ++i)
                os << l->entries[i].volume;
        break;
    case 14:
        if (const auto* l = static_cast<const KVATI_TRADE_LIST_DESC*>(r.typeData))
            PrintOrders(os, l->orders, l->count);
        break;
    default: break;
    }
}

// The two order-information wrappers of the dealing messages, and a copy of
// each that must stand alone.
inline void ReadDealingOrderInfo(KVATPTSwapDescInfo* tswap, KVATPRepoDesc* repo, std::ostream& os)
{
    if (tswap != nullptr) {
        KVATI_TSWAP_DESC d;
        // The copy is a temporary that is destroyed at the end of this statement, before d is
        // printed. What fill() leaves in d must therefore not point into the copy, or the print
        // would follow a dangling pointer.
        KVATPTSwapDescInfo(*tswap).fill(d);
        os << d;
    }
    if (repo != nullptr) {
        // This copy is destroyed while its source lives on, so a copy that freed memory of its
        // source would show when the message is next read or destroyed.
        const KVATPRepoDesc copy(*repo);
        Touch(copy.annotation());
    }
}

inline void ReadPost(KVATPPostMessage& m)
{
    std::ostringstream os;
    (void)m.GetTradingSessionId().AsString();
    Touch(m.GetSessionId());
    (void)m.GetTradingSystem();
    (void)m.GetCmdPref();
    (void)m.GetPayloadKind();
    // The payload kind is not used to choose what to read. Each payload getter is asked in turn
    // and has to return null for a part that the message does not hold, since anything else is
    // read as that part.
    if (const KVATI_MARKET_DESC* market = m.GetMarket())
        os << *market;
    if (const KVATI_ORDER_DESC* order = m.GetOrder())
        os << *order;
    Touch(m.GetInstrument());
    if (const KVATI_INSTRUMENT_LIST_DESC* list = m.GetInstrumentList())
        TouchInstruments(list->instruments, list->count);
    if (const KVATI_QUERY_DESC* query = m.GetQuery())
        ReadQuery(*query);
    if (const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* highGear = m.GetHighGearFields())
        Touch(highGear->userName);
}

inline void ReadRegister(KVATPRegisterMessage& m)
{
    (void)m.GetTradingSystem();
    Touch(m.GetSource());
}

inline void ReadRegisterBroker(KVATPRegisterBrokerMessage& m)
{
    Touch(m.GetCmdStatus().getText());
    ReadUserInfo(m.GetTraderInfo());
    ReadIdentInfo(m.GetIdent());
    Touch(m.GetBrokerUsername());
    Touch(m.GetBrokerFullName());
}

inline void ReadGiveupMatrix(KVATPGiveupMatrixMessage& m)
{
    (void)m.GetTradingSystem();
    (void)m.GetTradingSessionId().AsString();
    (void)m.IsLastComponent();
    (void)m.GetMatrixType();
    (void)m.GetMatrixFieldId();
    (void)m.GetMatrixMinimum();
    (void)m.GetMatrixMaximum();
    (void)m.GetMatrixStep();
    const unsigned short rows = m.GetRowCount();
    // Runs one index past the count, so the getters must cope with an index equal to it: with 3
    // rows, 0 to 3 are asked for. The counter is wider than the count because a 16-bit one could
    // never exceed 65535 and the loop would not end.
    for (unsigned int i = 0; i <= rows; ++i) {
        // With 65535 rows the last round has i at 65536, which the cast turns into 0, so row 0 is
        // read a second time instead of an index past the end.
        const unsigned short index = static_cast<unsigned short>(i);
        (void)m.GetRowId(index);
        // The length comes from a separate getter, so the two must agree for the same index: a
        // size larger than the row is read past its end.
        Touch(m.GetRow(index), m.GetRowSize(index));
    }
}

inline void ReadPostRFQ(KVATPPostRFQMessage& m)
{
    std::ostringstream os;
    if (const KVATI_DD_REQUEST_DESC* request = m.GetRFQ())
        os << *request;
    ReadDealingOrderInfo(m.getTSwapDescInfo(), m.getRepoDescInfo(), os);
}

inline void ReadNotifyRFQ(KVATPNotifyRFQMessage& m)
{
    std::ostringstream os;
    TouchStatus(m.GetCmdStatus());
    (void)m.GetOwner().AsString();
    if (const KVATI_DD_REQUEST_DESC* request = m.GetRFQ())
        os << *request;
    ReadDealingOrderInfo(m.getTSwapDescInfo(), m.getRepoDescInfo(), os);
}

inline void ReadPostQuote(KVATPPostQuoteMessage& m)
{
    std::ostringstream os;
    if (const KVATI_DD_QUOTE_DESC* quote = m.GetQuote())
        os << *quote;
    ReadDealingOrderInfo(m.getTSwapDescInfo(), m.getRepoDescInfo(), os);
}

inline void ReadNotifyQuote(KVATPNotifyQuoteMessage& m)
{
    std::ostringstream os;
    TouchStatus(m.GetCmdStatus());
    (void)m.GetOwner().AsString();
    if (const KVATI_DD_QUOTE_DESC* quote = m.GetQuote())
        os << *quote;
    ReadDealingOrderInfo(m.getTSwapDescInfo(), m.getRepoDescInfo(), os);
}

inline void ReadNotifyService(KVATPNotifyServiceMessage& m)
{
    std::ostringstream os;
    TouchStatus(m.GetCmdStatus());
    if (const KVATI_SERVICE_LIST_DESC* list = m.GetServiceList())
        os << *list;
}

inline void ReadRegisterRFQ(KVATPRegisterRFQMessage& m)
{
    Touch(m.GetUsername());
    (void)m.GetLegalEntityId();
    (void)m.GetRFQPermissions();
    (void)m.GetRFQUserTierId();
    (void)m.GetAPIVersionId();
    for (const char* text : {m.GetLegalEntityName(), m.GetLEShortName(), m.GetFullUsername()})
        Touch(text);
}

inline void ReadRegisterRFQReply(KVATPRegisterRFQReplyMessage& m)
{
    TouchStatus(m.GetCmdStatus());
    (void)m.GetServerFeatures();
    (void)m.GetValidWEXASpread();
    (void)m.GetMinimumSize();
    (void)m.GetAnonymousCalloutLE();
    (void)m.GetRFQDetails().getAsStruct();
    (void)m.GetQuoteDetails().maxTimeout();
}

// The results are instruments whatever the query type says; the criteria
// are those of an instrument query. The compressed bytes come in a stream of
// the caller's; a list that came uncompressed (10017) or not at all (10018)
// has none, and its instruments are read all the same.
inline void ReadInstQueryResult(KVATPInstQueryResultMessage& m)
{
    TouchStatus(m.GetCmdStatus());
    (void)m.QueryIsComplete();
    try {
        // The getter hands over ownership, and the pointer may be null. The stream is freed at the
        // end of the try block, before the instruments are read, so an instrument that pointed
        // into it would show below.
        const std::unique_ptr<KVATUByteStream> compressed(m.GetCompressedByteStream());
        if (compressed)
            Touch(compressed->GetData(), compressed->GetStreamSize());
    } catch (const KVATUException&) {
    }
    // Reached even when the compressed stream was refused with an exception, because the catch
    // above closes around that stream alone.
    if (const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult()) {
        TouchFields(r->query.params.instrument.fields, r->query.params.instrument.numFields);
        TouchInstruments(static_cast<const KVATI_INSTRUMENT_DESC*>(r->results), r->count);
    }
}

inline void ReadBroker(KVATPBrokerMessage& m)
{
    (void)m.GetIsLastMessage();
    if (const KVATI_LE_INFO_DESC* entity = m.GetLEInfo()) {
        for (const char* text : {entity->name, entity->shortName, entity->code})
            Touch(text);
        // The users are an array inside the entity record with its own count; a null array is
        // skipped even if that count is above zero.
        for (uint32_t i = 0; entity->users != nullptr && i < entity->numUsers; ++i)
            for (const char* text :
                 {entity->users[i].userName, entity->users[i].fullUserName, entity->users[i].userCode})
                Touch(text);
    }
}

inline void ReadLEQuery(KVATPLEQueryMessage& m)
{
    TouchStatus(m.GetCmdStatus());
    (void)m.IsLastMessage();
    (void)m.GetUserLegalEntity();
    Touch(m.GetUsername());
    typedef KVATPLEQueryMessage::LegalEntityMap Map;
    // The iterator takes a map that is not const, hence the cast; the loop only reads, and must
    // stay so, because the message hands its map out as const.
    Map::Iterator it(const_cast<Map&>(m.GetLegalEntityMap()));
    // The iterator is advanced before each getKey(), the first included. The two texts read are
    // both halves of the key; the value stored under it is not looked at.
    while (it()) {
        Touch(it.getKey().value.first);
        Touch(it.getKey().value.second);
    }
}

inline void ReadRFQQuoteRank(KVATPRFQQuoteRankMessage& m)
{
    std::ostringstream os;
    TouchStatus(m.GetCmdStatus());
    const KVATPRFQQuoteRankInfo& info = m.GetRFQQuoteRankInfo();
    Touch(info.getInstrumentName());
    // Starts zeroed, is filled, printed, and only then given to clear(): the print has to come
    // between the two, while the contents of the record still stand.
    KVATI_DD_RANK_DESC d{};
    info.fill(d);
    os << d;
    KVATPRFQQuoteRankInfo::clear(d);
}

inline void ReadTradingSession(KVATPTradingSessionMessage& m)
{
    std::ostringstream os;
    Touch(m.GetCmdStatus().getText());
    KVATI_TRADING_SESSION_INFO_DESC d;
    m.GetCmdData().fill(d);
    // The session is printed twice, through the filled descriptor and through the object's own
    // printer, so both paths over the same data are run.
    os << d << m.GetCmdData();
}

// The order and the group, and copies of them that must outlive the message.
inline void ReadTrade(KVATPTradeMessage& m)
{
    std::ostringstream os;
    Touch(m.GetCmdStatus().getText());
    const KVATPOrderDescInfo& order = m.GetOrder();
    os << order.getOrder();
    const KVATPOrderGroupDescInfo& group = m.GetOrderGroup();
    os << group.getOrderGroupAsStruct();
    // The originals are printed before the copies are made, so a fault in the message's own data
    // shows there and not in a copy. Both copies are destroyed on return while the message lives
    // on, which would bring out memory freed by both.
    const KVATPOrderDescInfo orderCopy(order);
    os << orderCopy.getOrder();
    const KVATPOrderGroupDescInfo groupCopy(group);
    os << groupCopy.getOrderGroupAsStruct();
}

inline void ReadObserver(KVATPObserverMessage& m)
{
    (void)m.GetTraderListCount();
    for (const auto* n = m.GetTraderSessionList().head; n != nullptr; n = n->next)
        (void)n->value.AsString();
    const unsigned int traders = m.GetTraderListCount();
    // Asks for one trader past the count, as the getter must cope with that: with 2 traders, 0, 1
    // and 2. The cap of 4096 rounds bounds the time for a huge count, and is what ends the loop at
    // 4294967295, where i <= traders would hold for any i.
    for (unsigned int i = 0; i <= traders && i < 4096; ++i)
        (void)m.GetTrader(i).AsString();
}

inline void ReadExchangeAccount(KVATPExchangeAccountMessage& m)
{
    std::ostringstream os;
    (void)m.IsLastMessage();
    Touch(m.GetAccountName());
    if (const KVATPStatusInfo* status = m.GetStatus())
        Touch(status->getText());
    if (const KVATPExchangeAccountList* accounts = m.GetAccountList()) {
        KVATI_EXCHANGE_ACCOUNT_LIST_DESC d{};
        accounts->fill(d);
        os << d;
        // Pairs with the fill() above and goes through the same list, after the print, because d
        // may not be used once released.
        accounts->release(d);
        // Made after the release on purpose of order: the list itself must still be whole once a
        // descriptor filled from it has been given back.
        const KVATPExchangeAccountList copy(*accounts);
        os << copy;
    }
}

inline void ReadTwoWayOrder(KVATP2WayOrderMessage& m)
{
    std::ostringstream os;
    if (const KVATPStatusInfo* status = m.GetStatus())
        Touch(status->getText());
    if (const KVATP2WayOrder* order = m.GetOrder()) {
        os << order->getOrder();
        Touch(order->describe());
        // The order is read through its descriptor and its description first, then the copy
        // through its descriptor alone.
        const KVATP2WayOrder copy(*order);
        os << copy.getOrder();
    }
}

inline void ReadSubmitInstrumentData(KVATPSubmitInstrumentDataMessage& m)
{
    std::ostringstream os;
    Touch(m.GetCmdStatus().getText());
    (void)m.GetId();
    KVATPInstrumentDataDesc& data = m.GetInstrumentData();
    os << data.getAsStruct();
    KVATPInstrumentDataDesc copy(data);
    // Called on the copy before it is printed, so the print reads the field values as this call
    // leaves them and not as the plain copy did.
    copy.deepCopyFieldValues();
    os << copy.getAsStruct();
}

inline void ReadCreditStatus(KVATPCreditStatusMessage& m)
{
    std::ostringstream os;
    (void)m.GetCreditType();
    KVATI_CREDIT_STATUS_DESC d{};
    m.GetCreditInfo().fill(d);
    os << d;
}

inline void ReadCustomInst(KVATPCustomInstMessage& m)
{
    std::ostringstream os;
    if (const KVATI_CUSTOM_INSTRUMENT_DESC* d = m.GetCustomInstrumentDesc())
        os << *d;
}

inline void ReadCustomInstDesc(KVATPCustomInstDescMessage& m)
{
    std::ostringstream os;
    const unsigned int count = m.GetNumCustomInstruments();
    // Goes one index past the count under the same cap of 4096 rounds as the trader loop; here the
    // getter may answer null for an index it has no definition for, and nothing is printed.
    for (unsigned int i = 0; i <= count && i < 4096; ++i)
        if (const KVATI_CUSTOM_INST_DEFINITION_DESC* d = m.GetCustomInstrument(i))
            os << *d;
}

inline void ReadListQuery(KVATPListQueryMessage& m, std::ostream& os)
{
    (void)m.GetQueryComplete();
    if (const KVATI_QUERY_DESC* q = m.GetQuery())
        (void)q->params.list.listType;
    // Only the count is read here. What results points to depends on the message's class, so the
    // callers cast and walk it themselves.
    if (const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult())
        os << r->count;
}

// The results follow the message's class, not the query type it carries.
inline void ReadDateQuery(KVATPDateQueryMessage& m)
{
    std::ostringstream os;
    ReadListQuery(m, os);
    const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult();
    // A message without a result gives no rounds: r is tested first, and the rest of the condition
    // is not evaluated when it is null.
    for (uint32_t i = 0; r != nullptr && r->results != nullptr && i < r->count; ++i)
        os << static_cast<const uint32_t*>(r->results)[i];
}

inline void ReadUnderlyingInstQuery(KVATPUnderlyingInstQueryMessage& m)
{
    std::ostringstream os;
    ReadListQuery(m, os);
    const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult();
    // The same walk as for dates, but over whole instrument data records, so each step moves by
    // the size of a record and the printer follows what the record points to.
    for (uint32_t i = 0; r != nullptr && r->results != nullptr && i < r->count; ++i)
        os << static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(r->results)[i];
}

inline void ReadWaterfall(KVATPWaterfallMessage& m)
{
    std::ostringstream os;
    const KVATI_WATERFALL_DESC& d = m.GetWaterfallDesc();
    Touch(d.instrument);
    Touch(d.tradeComments);
    if (d.instrumentData != nullptr)
        os << *d.instrumentData;
    // The participants are optional, while the waterfall record itself comes by reference and
    // needs no test.
    if (const KVATI_WATERFALL_PARTICIPANTS_DESC* p = d.participants)
        for (const char* text :
             {p->buyerUserName, p->buyerFullUserName, p->buyerLegalEntityName, p->buyerLegalEntityShortName,
              p->sellerUserName, p->sellerFullUserName, p->sellerLegalEntityName, p->sellerLegalEntityShortName})
            Touch(text);
    (void)m.GetBuyerId();
    (void)m.GetBuyerLE();
    (void)m.GetSellerId();
    (void)m.GetSellerLE();
}

// The query and its result as the interface hands them out, and a copy of
// the result list.
inline void ReadLTIQuery(KVATPLTIQueryMessage& m)
{
    std::ostringstream os;
    (void)m.IsLastMessage();
    (void)m.GetQueryType();
    if (const KVATPStatusInfo* status = m.GetStatus())
        Touch(status->getText());
    const KVATPLTIQuery* query = m.GetQuery();
    if (query != nullptr) {
        os << *query;
        KVATI_QUERY_DESC q{};
        query->fill(q);
        ReadQuery(q);
        // Comes after ReadQuery(), which follows the pointers in q; released earlier, they would
        // no longer be valid to read.
        query->release(q);
    }
    // A received query has no type (it never travels): the result is filled
    // for a query of its own kind, as the answer to the request sent.
    if (const KVATPLTIQueryResult* result = m.GetResult()) {
        (void)result->entries();
        const KVATPLTIQuery asked(result->getQueryType());
        KVATI_QUERY_RESULT_DESC r{};
        result->fill(r, asked);
        // ReadQueryResult picks its cast from the query type inside r, so r has to be filled for
        // the kind of list that it really holds.
        ReadQueryResult(r, os);
        // Takes the same query that fill() was given, so asked has to live until here.
        result->release(r, asked);
        // The clone belongs to the caller, and is taken after r has been released, from a result
        // that must still be whole.
        const std::unique_ptr<KVATPLTIQueryResult> copy(result->clone());
        (void)copy->entries();
    }
}
