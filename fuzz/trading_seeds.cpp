/*
 * Builds sample protocol messages, requests as well as replies and notifications, and hands each
 * one with a name to a callback supplied by the caller. The single entry point at the end creates
 * one shared set of samples, then runs one builder per message family. Within a builder, each
 * message is constructed from fixed values, given its optional parts through setter, add or pack
 * calls, and only then passed to the callback. Payload structures go in by address, so they are
 * declared ahead of the message and stay in scope until it has been written.
 */
#include "trading_seeds.h"
#include "notify_seeds.h"

#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/ident_info.h"
#include "protocol/session/user_records.h"
#include "protocol/trading-data/credit_info.h"
#include "protocol/trading-data/exchange_account.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/lti_query.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_group_desc_info.h"
#include "protocol/trading-data/quote_rank.h"
#include "protocol/trading-data/trading_session_info.h"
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
#include "support/dealing_samples.h"
#include "support/notify_samples.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <string>

namespace {

// The callback gets a borrowed name and a modifiable message. Several names are the c_str() of a
// temporary string and the messages are mostly locals of a block, so a callback that wants to keep
// either beyond the call has to copy it.
typedef std::function<void(const char*, KVATPMessage&)> Write;
typedef KVATPRoutableMessage R;

// The two ids differ on purpose of comparison: 0x00030007 and 0x00300007 hold the same digits in
// other places, so exchanging them changes the message. ObserverSeeds repeats both values as
// separate fields.
const KVATPTSSessionId kTs(0x00030007u, 0x00300007u);
const char* const kSession = "session-1";
const unsigned int kTsId = 42;

// Each message of a list under the name with its position appended.
void WriteAll(const Write& write, const std::string& name, const KVTPtrSlist<KVATPMessage>& messages)
{
    // The counter is raised before use, so numbering starts at 1: the first message of
    // "exchange_account_answer" is written as "exchange_account_answer_1". An empty list writes
    // nothing.
    int i = 0;
    // Callers pass the result of getMessageList directly; that temporary list lives until this
    // function returns, which covers the whole walk. The list is const, but the messages it points
    // to are still handed out as modifiable.
    for (const auto* n = messages.head; n != nullptr; n = n->next)
        write((name + "_" + std::to_string(++i)).c_str(), *n->value);
}

// Covers the payload kinds of a post. The number after kTsId changes with the payload passed
// behind it, for example 1 with a market, 13 with an order and 5 with a query, so the two have to
// be changed together.
void PostSeeds(const Write& write, KVNotifySamples& samples)
{
    {
        // This form has no payload pointer; the last argument is a plain number.
        KVATPPostMessage m(kSession, kTs, kTsId, 8, 0x11);
        write("post", m);
    }
    {
        // The market is built from the addresses of these two structures, so they come first and
        // share its block.
        KVATI_TRADE_SETTINGS_DESC settings{1, 2};
        KVATI_TSWAP_DESC tswap{1.0, 2.0, 3.0, 4.0};
        const KVATI_MARKET_DESC market = SeedMarket(&tswap, &settings);
        KVATPPostMessage m(kSession, kTs, kTsId, 1, &market, 0);
        KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC highGear{"hg"};
        m.SetHighGearFields(&highGear);
        // Empty braces zero every member that is not assigned below. The type number and the value
        // member belong together: 8 goes with value.str here, as it does for the account property
        // and the custom instrument attribute further down.
        KVATI_EXT_PROPERTY_DESC property{};
        property.propertyId = 2;
        property.propertyType = 8;
        property.value.str = "text";
        m.AddExchangeProperty(&property);
        write("post_market", m);
    }
    {
        const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
        KVATPPostMessage m(kSession, kTs, kTsId, 13, &order, 0);
        write("post_order", m);
    }
    {
        KVATPPostMessage instrument(kSession, kTs, kTsId, 6, "UST2Y", 0);
        write("post_instrument", instrument);
        KVATPPostMessage list(kSession, kTs, kTsId, 26, &samples.list, 0);
        write("post_instrument_list", list);
    }
    // The table holds pointers into the shared samples, not copies. All its entries are posted
    // with the same number 5, so the resulting messages differ only through the query they point
    // to.
    const struct {
        const char* name;
        const KVATI_QUERY_DESC* query;
    } queries[] = {{"post_query_instruments", &samples.instruments.query},
                   {"post_query_trades", &samples.tradesLE.query},
                   {"post_query_snapshot", &samples.snapshot.query},
                   {"post_query_calculation", &samples.calculation.query},
                   {"post_query_trade_broker", &samples.broker.query}};
    for (const auto& q : queries) {
        KVATPPostMessage m(kSession, kTs, kTsId, 5, q.query, 0);
        write(q.name, m);
    }
}

// Where a registration has both directions, the request starts with 1 and the reply with 2. The
// reply is also the one that carries a status.
void RegistrationSeeds(const Write& write)
{
    {
        KVATPRegisterMessage m(kTsId, "SM1");
        write("register", m);
    }
    {
        KVATPUserInfo trader(KVATUString("trader"), 1);
        KVATPIdentInfo ident("unknown");
        ident.appComponentType(3);
        ident.sdkVersionName("1.4.13");
        // The request names the broker and passes the ident information; the reply below uses
        // another constructor that takes a status and the user but neither of those.
        KVATPRegisterBrokerMessage request(1, kSession, kTs, kTsId, trader, "broker", "Broker Full Name", ident);
        write("register_broker", request);
        KVATPRegisterBrokerMessage reply(2, kSession, kTs, kTsId, KVATPStatusInfo(0, "registered"), trader);
        write("register_broker_reply", reply);
    }
    {
        KVATPRegisterRFQMessage m(1, 5, 0x103, 2, "Ann Smith", "Bank A", "BKA", kSession, kTs, kTsId, "ann", 0x010413);
        write("register_rfq", m);
    }
    {
        KVATI_CMD_STATUS_DESC ok{0, "accepted"};
        KVATPRegisterRFQReplyMessage m(2, 0x7, kTsId, &ok, 1.0);
        // The optional parts are packed after construction and before the write, since anything
        // packed later would miss the seed. The request details have three nonzero values, while
        // the quote details have two zeros and a 7.
        m.PackWEXAInfoFields(0.25);
        m.PackAnonymousCalloutLE(4);
        m.PackRFQDetails(KVATPDDDetailsDesc(30, 10, 5));
        m.PackQuoteDetails(KVATPDDDetailsDesc(0, 0, 7));
        write("register_rfq_reply", m);
    }
}

// Covers the three matrix kinds with a falling number of rows: two in the image, one in the update
// and none in the delete.
void GiveupMatrixSeeds(const Write& write)
{
    {
        KVATPGiveupMatrixMessage image(kTsId, kTs, KVATPGiveupMatrixMessage::MATRIX_IMAGE, 1, 0xFF10, 40, 10, 5);
        // The last argument is the byte count of the row data and must match the literal. It can't
        // be taken from the string length: the row for 9 begins with a zero byte, so strlen would
        // give 0 instead of 3.
        image.AddRow(7, "\xC0\x01", 2);
        image.AddRow(9, "\x00\x80\xFF", 3);
        // Marks the image as complete, once both rows are in. The update and the delete are
        // written without this mark.
        image.SetLastComponent();
        write("giveup_matrix_image", image);
    }
    {
        KVATPGiveupMatrixMessage update(kTsId, kTs, KVATPGiveupMatrixMessage::MATRIX_UPDATE, 1, 0, 0, 0, 0);
        update.AddRow(7, "\x80", 1);
        write("giveup_matrix_update", update);
    }
    {
        KVATPGiveupMatrixMessage withdrawal(kTsId, kTs, KVATPGiveupMatrixMessage::MATRIX_DELETE, 1, 0, 0, 0, 0);
        write("giveup_matrix_delete", withdrawal);
    }
}

// The requests and quotes with their order information, owners and enciphered
// names, and a request's text notification.
void DealingSeeds(const Write& write)
{
    // One set of samples serves the whole function and is changed halfway: the request gains a
    // text pointer after the first two messages are written. Moving a block across that point can
    // change what its message contains.
    KVDealingSamples samples;
    {
        KVATPPostRFQMessage m(18, &samples.request, kSession, kTs, kTsId);
        write("post_rfq", m);
    }
    {
        KVATPNotifyRFQMessage m(103, &samples.request, kTsId, &samples.status, R::USER_LIST);
        // The owner's ids differ from those of kTs, so an owner can be told apart from the session
        // used in the posts.
        m.SetOwner(KVATPTSSessionId(0x00070003u, 0x00700003u));
        write("notify_rfq", m);
        // The text is attached to the request before the second notification is built from it, and
        // is then set on the message itself as well. Both use the same text object, which lives as
        // long as the samples.
        samples.request.textNotify = &samples.text;
        KVATPNotifyRFQMessage text(KVATPNotifyRFQMessage::DIRECT_DEALING_SYSTEM_MESSAGE, &samples.request, kTsId,
                                   &samples.status, R::ALL_USERS);
        text.SetTextNotify(&samples.text);
        write("notify_rfq_text", text);
    }
    {
        // The same quote is posted under 21 and 24, so the pair differs only in the message
        // number.
        KVATPPostQuoteMessage quote(21, &samples.quote, kSession, kTs, kTsId);
        write("post_quote", quote);
        KVATPPostQuoteMessage response(24, &samples.quote, kSession, kTs, kTsId);
        write("post_quote_response", response);
    }
    {
        KVATPNotifyQuoteMessage quote(87, &samples.quote, kTsId, &samples.status, R::USER_LIST);
        quote.SetOwner(KVATPTSSessionId(0x00070003u, 0x00700003u));
        write("notify_quote", quote);
        // Unlike the quote notification before it, the response is written with no owner set,
        // which gives a seed for each case.
        KVATPNotifyQuoteMessage response(97, &samples.quote, kTsId, &samples.status, R::USER_LIST);
        write("notify_quote_response", response);
    }
    {
        KVATPRFQQuoteRankMessage m(126, kTsId, &samples.status);
        KVATPRFQQuoteRankInfo info;
        info.setInstrumentName(KVATUString("UST10Y"));
        info.setRFQId(51);
        info.setWEXAMatchedAsk(31);
        info.setWEXAMatchedBid(32);
        info.setCountdownTime(15);
        // The ids 31 and 32 are the ones set above as matched ask and matched bid, so the ranks
        // refer to the same quotes. Subtracting 30 turns them into sort ranks 1 and 2; an id of 30
        // or less would give zero or wrap around, as the type is unsigned.
        for (unsigned int id : {31u, 32u}) {
            KVATPQuoteRankInfo rank;
            rank.setQuoteId(id);
            rank.setSortRank(id - 30);
            rank.setBidRank(1);
            rank.setAskRank(2);
            info.add(rank);
        }
        // The information is added only after both ranks are in it, so the message receives the
        // full list.
        m.AddRFQQuoteRankInfo(info);
        write("rfq_quote_rank", m);
    }
}

// These samples mix filled and null text pointers, so optional strings appear both present and
// absent.
void ServiceAndEntitySeeds(const Write& write)
{
    KVATI_CMD_STATUS_DESC ok{0, "accepted"};
    {
        // The second service has a null text. The 2 in the list below is the length of this array
        // and has to follow it if entries are added.
        KVATI_SERVICE_DESC services[2] = {{1, 1, "trading open"}, {2, 2, nullptr}};
        KVATI_SERVICE_LIST_DESC list{kTsId, services, 2};
        KVATPNotifyServiceMessage m(&list, kTsId, &ok, R::ALL_USERS);
        write("notify_service", m);
    }
    {
        // The first user has all strings set, the second has two null ones. The array is used
        // twice: user by user through Add, and as a count and pointer inside the entity structure.
        KVATI_USER_INFO_DESC users[2] = {{"ann", "Ann Smith", 1, 2, 7, "A1"}, {"bob", nullptr, 2, 0, 8, nullptr}};
        KVATPBrokerMessage m(1, 5, "Bank A", "BKA", "BA01", kTsId, 3);
        m.Add(&users[0]);
        m.Add(&users[1]);
        // Set after both users are added, so the mark goes on a message that already holds its
        // full content.
        m.SetIsLastMessage(1);
        write("broker", m);
        KVATI_LE_INFO_DESC entity{6, "Bank B", "BKB", "BB01", 1, 2, users};
        KVATPBrokerMessage fromStruct(2, entity, kTsId);
        write("broker_entity", fromStruct);
    }
    {
        KVATPLEQueryMessage request(5, "trader", kSession, kTs, kTsId);
        write("legal_entity_query", request);
        // The answer uses a different constructor: it leads with 17, repeats the 5 of the request
        // and takes a status, while the session name is left out. The entities are then added one
        // at a time.
        KVATPLEQueryMessage answer(17, 5, "trader", kTs, kTsId, &ok);
        answer.AddLE(41, "Bank A", "BKA");
        answer.AddLE(42, "Bank B", "BKB");
        write("legal_entity_query_answer", answer);
    }
}

void TradeSeeds(const Write& write)
{
    const KVATPStatusInfo done(0, "done");
    {
        KVATPTradingSessionInfo info;
        info.setTradingSystemId(kTsId);
        // Dates are decimal integers of the form year, month, day with eight digits. The second
        // following business date is three days after the first because a weekend lies between
        // them.
        info.setBusinessDate(20260305);
        info.setNextBusinessDate(20260306);
        info.setNextBusinessDate2(20260309);
        info.setSessionStartDate(20260305);
        info.setSessionStartTime(7000000);
        info.setSessionEndDate(20260305);
        info.setSessionEndTime(17000000);
        info.setSessionState(2);
        KVATPTradingSessionMessage m(1, info, kTsId, done, R::ALL_USERS);
        write("trading_session", m);
    }
    {
        const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
        // The group refers to this array by pointer and count, so the array must outlive the group
        // and the 2 must equal its length.
        KVATI_ORDER_DESC legs[2] = {KVNotifySamples::Trade("A", "T1"), KVNotifySamples::Trade("B", "T2")};
        const KVATI_ORDER_GROUP_DESC group{2, legs};
        // The single order and the group are each wrapped once and reused for an answer and a
        // request, so both directions carry the same content.
        const KVATPOrderDescInfo one(order);
        const KVATPOrderGroupDescInfo several(group);
        // Answers use 14 with a status and a route; the requests below use 13 with the session
        // instead. In the request form the system id comes before the session name, unlike in many
        // of the other constructors here.
        KVATPTradeMessage answer(14, kTsId, done, one, R::USER_LIST);
        write("trade", answer);
        KVATPTradeMessage groupAnswer(14, kTsId, done, several, R::USER_LIST);
        write("trade_group", groupAnswer);
        KVATPTradeMessage request(13, kTsId, kSession, kTs, one);
        write("trade_request", request);
        KVATPTradeMessage groupRequest(13, kTsId, kSession, kTs, several);
        write("trade_group_request", groupRequest);
    }
    {
        // Starts from zero so that members without an assignment have a defined value. The three
        // ids are the distinct numbers 12, 13 and 14, which makes a mix-up between them visible.
        KVATI_2WAY_ORDER_DESC d{};
        d.instrument = "UST10Y";
        d.priceSpread = 0.25;
        d.preferredSide = 1;
        d.propagation = 3;
        d.attributes = 1;
        d.bidSize = 5.0;
        d.askSize = 6.0;
        d.maxSpread = 0.5;
        d.requestId = 12;
        d.orderId = 13;
        d.bidId = 14;
        const KVATP2WayOrder order(d);
        KVATP2WayOrderMessage request(60, kSession, kTs, kTsId, order);
        write("two_way_order", request);
        // The answer carries the same order and session as the request; it differs in the number
        // 61 and in the status placed right after it.
        KVATP2WayOrderMessage answer(61, done, kSession, kTs, kTsId, order);
        write("two_way_order_answer", answer);
    }
    {
        KVATPCreditStatusMessage m(1, KVATPCreditStatusMessage::FX_CREDIT, KVATPCreditInfo(100.0, 80.0, 20.0), kSession,
                                   kTs, kTsId);
        write("credit_status", m);
    }
}

// The observers carry a trade notification as their payload.
void ObserverSeeds(const Write& write)
{
    // The order and the trade message built from it are shared by the first four observers, which
    // take the payload by address. Both therefore sit at function level rather than in a block.
    const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    KVATPTradeMessage payload(14, kTsId, KVATPStatusInfo(0, "done"), KVATPOrderDescInfo(order), R::USER_LIST);
    // The routed form takes a session and a route for the payload. The notification form that
    // follows has neither, and the client variants repeat the same two cases.
    KVATPObserverMessage routed(1, kSession, kTs, kTsId, &payload, R::TS_NOTIFY, KVATPObserverMessage::MESSAGE_TYPE);
    write("observer", routed);
    KVATPObserverMessage notification(2, kTsId, &payload, KVATPObserverMessage::MESSAGE_TYPE);
    write("observer_notification", notification);
    KVATPClientObserverMessage client(1, kSession, kTs, kTsId, &payload, R::TS_POST);
    write("client_observer", client);
    KVATPClientObserverMessage clientNotification(2, kTsId, &payload);
    write("client_observer_notification", clientNotification);

    // A trader's connect names no session of its own class: the observer
    // pairs the ids from its fields and from its session lists.
    KVATPConnectMessage connect(kSession, kTsId, 3, "secret", "trader", KVATPIdentInfo("unknown"), "tag", true);
    // These are the two values of kTs, given as top-level fields with TS_SESSIONID first. The
    // lists below put EXT_TS_SESSIONID first, so the pairs occur in both orders.
    connect << KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 0x00300007u)
            << KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 0x00030007u);
    // Each round adds one session list to the connect message. From 0x00040001 the inner loop
    // makes the pairs 0x00040001 with 0x00400010 and 0x00040002 with 0x00400020, the second id
    // being the first shifted left by four bits.
    for (uint32_t first : {0x00040001u, 0x00050001u}) {
        // Declared inside the loop so that the second list starts empty instead of repeating the
        // first one's ids.
        KVATUByteStream list;
        for (uint32_t id = first; id < first + 2; ++id) {
            KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, id) >> list;
            KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, id << 4) >> list;
        }
        // Ends the list with an id that has no partner, 0x0004000A in the first round, so a reader
        // pairing the ids meets an incomplete pair.
        KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, first + 9) >> list;
        connect << KVATPField(R::TS_SESSION_LIST, list, KVATUField::NotCompressed);
    }
    // The scanned observers wrap the connect message, so they are built only after its top-level
    // ids and both lists have been appended.
    KVATPObserverMessage scanned(4, kSession, kTs, kTsId, &connect, R::TS_POST, KVATPObserverMessage::MESSAGE_TYPE);
    write("observer_session_lists", scanned);
    KVATPClientObserverMessage clientScanned(4, kTsId, &connect);
    write("client_observer_session_lists", clientScanned);
}

// The order-information kinds with tables of their own, in posted orders and
// markets (the kinds a post carries) and in trade answers.
void OrderInfoSeeds(const Write& write)
{
    const KVATPStatusInfo done(0, "done");
    // Each kind brings its own name, type and data, and the seed names are formed from the kind's
    // name.
    for (const KVFuzzOrderInfo& kind : TypedOrderInfos()) {
        // A fresh order for each kind keeps the type and pointer of one round out of the next.
        KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
        // The type and the pointer are set as a pair from the same entry, because the type tells
        // what the pointer refers to.
        order.orderInfoType = kind.type;
        order.orderInfo = kind.info;
        // This one kind is left out of the posts but still gets its trade answer below.
        if (kind.type != KVATI_ORDER_INFO_IRD_TRADE) {
            KVATPPostMessage post(kSession, kTs, kTsId, 3, &order, 0);
            write((std::string("post_order_") + kind.name).c_str(), post);
        }
        KVATPTradeMessage trade(14, kTsId, done, KVATPOrderDescInfo(order), R::USER_LIST);
        write((std::string("trade_") + kind.name).c_str(), trade);
        // The repo kind is additionally placed in a market, built here without the first structure
        // that PostSeeds supplies. The seed name is fixed, so it stays unique only while the table
        // has a single entry of this type.
        if (kind.type == KVATI_ORDER_INFO_REPO) {
            KVATI_TRADE_SETTINGS_DESC settings{1, 2};
            KVATI_MARKET_DESC market = SeedMarket(nullptr, &settings);
            market.marketInfoType = kind.type;
            market.marketInfo = kind.info;
            KVATPPostMessage posted(kSession, kTs, kTsId, 1, &market, 0);
            write("post_market_repo", posted);
        }
    }
}

void AccountAndInstrumentSeeds(const Write& write, KVNotifySamples& samples)
{
    const KVATPStatusInfo done(0, "done");
    {
        KVATPExchangeAccountMessage request(1, "ACC1", kSession, kTs, kTsId);
        write("exchange_account", request);
        KVATPExchangeAccountList accounts;
        // One account gets a property and the other none. The property is added before the account
        // is appended, so the list receives it complete.
        KVATPExchangeAccount first(1, KVATUString("ACC1"), 3);
        KVATI_EXT_PROPERTY_DESC property{};
        property.propertyId = 4;
        property.propertyType = 8;
        property.value.str = "desk";
        first.addProperty(property);
        accounts.append(first);
        accounts.append(KVATPExchangeAccount(2, KVATUString("ACC2"), 1));
        // The list produces its own messages, so their number is not fixed here; WriteAll numbers
        // whatever comes back.
        WriteAll(write, "exchange_account_answer", accounts.getMessageList(17, "ACC1", kSession, kTs, kTsId));
    }
    {
        KVATPInstrumentDataDesc data;
        data.instrumentName("UST10Y");
        data.tradingSystemID(kTsId);
        // The three values have different C++ types: a double, a text and an unsigned integer. The
        // suffix in 7u matters, since a plain 7 would be a signed int and could select another
        // overload or none.
        data.addField(100, 1.25);
        data.addField(101, "text");
        data.addField(102, 7u);
        // This constructor takes kTs before the session name, the reverse of the order used by the
        // account request above.
        KVATPSubmitInstrumentDataMessage request(1, kTsId, kTs, kSession, "trader", 9, data);
        write("submit_instrument_data", request);
        KVATPSubmitInstrumentDataMessage answer(2, done, kTsId, kTs, kSession, "trader", 9, data);
        write("submit_instrument_data_answer", answer);
    }
    {
        // The array is zeroed first, then each type number is matched with the member that holds
        // its value: 6 with u32 and 8 with str.
        KVATI_CUSTOM_INST_ATTRIBUTE_DESC attributes[2] = {};
        attributes[0].attributeId = 1;
        attributes[0].valueType = 6;
        attributes[0].value.u32 = 5;
        attributes[1].attributeId = 2;
        attributes[1].valueType = 8;
        attributes[1].value.str = "GOVT";
        KVATI_CUSTOM_INSTRUMENT_DESC instrument{11, 3, "CUSTOM1", 2, attributes};
        KVATPCustomInstMessage request(1, kSession, kTs, "trader", kTsId);
        request.PackCustomInstrumentDesc(&instrument);
        write("custom_instrument", request);
        KVATPCustomInstMessage answer(2, done, kSession, kTs, "trader", kTsId);
        answer.PackCustomInstrumentDesc(&instrument);
        write("custom_instrument_answer", answer);
    }
    {
        uint32_t ids[3] = {1, 2, 3};
        // The first definition lists three ids, with the count next to the pointer; the second
        // pairs a count of 0 with a null pointer. That gives one filled and one empty list in the
        // same message.
        KVATI_CUSTOM_INST_DEFINITION_DESC definitions[2] = {{"Spread", 3, 3, ids}, {"Fly", 4, 0, nullptr}};
        KVATPCustomInstDescMessage request(1, kSession, kTs, "trader", kTsId);
        write("custom_instrument_description", request);
        KVATPCustomInstDescMessage answer(2, done, kSession, kTs, "trader", kTsId);
        answer.PackCustomInstrumentList(definitions, 2);
        write("custom_instrument_description_answer", answer);
    }
    {
        KVATPDateQueryMessage request(1, kSession, kTs, "trader", kTsId);
        request.PackQuery(2);
        write("date_query", request);
        KVATPDateQueryMessage answer(2, done, kSession, kTs, "trader", kTsId);
        // The answer repeats the query number of the request, then adds its dates and closes with
        // PackQueryComplete. The instrument query below follows the same order: query, results,
        // completion.
        answer.PackQuery(2);
        answer.PackDate(20260305);
        answer.PackDate(20260306);
        answer.PackQueryComplete();
        write("date_query_answer", answer);
    }
    {
        KVATPUnderlyingInstQueryMessage request(1, kSession, kTs, "trader", kTsId);
        request.PackQuery(1);
        write("underlying_query", request);
        KVATPUnderlyingInstQueryMessage answer(2, done, kSession, kTs, "trader", kTsId);
        answer.PackQuery(1);
        answer.PackInstrument(&samples.data);
        answer.PackInstrument(&samples.snapshotData);
        answer.PackQueryComplete();
        write("underlying_query_answer", answer);
    }
    {
        // The description is packed first and the four party ids afterwards, with the distinct
        // values 1 to 4 so that buyer and seller, person and entity, can be told apart.
        KVATI_WATERFALL_DESC d{};
        d.instrument = "UST10Y";
        d.sendTime = 1772705702;
        d.tradePrice = 99.75;
        d.sizeDone = 5.0;
        d.tradeComments = "comment";
        d.instrumentData = &samples.data;
        KVATPWaterfallMessage m(KVATPWaterfallMessage::MESSAGE_TYPE, kTsId);
        m.PackWaterfallDesc(d);
        m.PackBuyerId(1);
        m.PackBuyerLE(2);
        m.PackSellerId(3);
        m.PackSellerLE(4);
        write("waterfall", m);
    }
}

// Writes the message's fields with the one of the replacement's id replaced.
// REQUIRES: the message is not yet packed for sending (that may change its body).
void WriteReplacing(const Write& write, const std::string& name, KVATPMessage& m, const KVATUField& replacement)
{
    // The copy takes over the type and flags but starts with no fields; the loop below fills it.
    KVATPMessage changed(m.GetType(), m.GetFlags(), 0);
    const KVATUByteStream& body = m.GetByteStream();
    // The fields are read through a second stream set up from the body's data, size and field
    // count. Reading therefore advances that stream and not the message's own, which lets callers
    // pass the same message again for the next variant.
    KVATUByteStream view(body.GetData(), body.GetStreamSize(), body.GetNumFields());
    view.Start();
    KVATUByteStream& s = changed.GetByteStream();
    for (unsigned int i = 0; i < view.GetNumFields(); ++i) {
        KVATPField f;
        f << view;
        // The replacement goes in at the position of the field it replaces, so the field order is
        // kept. Every field with that id is replaced, and if there is none the result is a plain
        // copy.
        if (f.Id() == replacement.Id())
            replacement >> s;
        else
            f >> s;
    }
    // Closes the new body after its last field, before the message is handed over.
    s.End();
    write(name.c_str(), changed);
}

// Strike lists as a trading system may send them and the list's own writer
// never does: compressed, enciphered, empty, and with entries of other types.
void StrikeListSeeds(const Write& write, const KVATPLTIQuery& query)
{
    typedef KVATPLTIStrikePriceList L;
    // A list with one entry yields an ordinary message to serve as template; only its strike list
    // field is exchanged in the variants below.
    L strikes;
    strikes.addEntry(KVDouble(1.5));
    KVTPtrSlist<KVATPMessage> messages = strikes.getMessageList(query, kSession, kTs, kTsId);
    // Without a template message there is nothing to alter, and the dereference below would use a
    // null pointer.
    if (messages.head == nullptr)
        return;
    // Refers to a message held by the list above, so that list has to stay alive for all the
    // variants.
    KVATPMessage& m = *messages.head->value;
    // The 200 entries cycle through eight prices, from 1.5 to 3.25 in steps of 0.25. Such
    // repetition gives the compression something to work on.
    KVATUByteStream many;
    for (int i = 0; i < 200; ++i)
        KVATPField::Decimal(L::STRIKE_PRICE, 1.5 + (i % 8) * 0.25) >> many;
    WriteReplacing(write, "lti_query_strikes_compressed", m,
                   KVATUField(L::STRIKE_PRICE_LIST, many, KVATUField::CompressOnBuild));
    KVATUByteStream few;
    KVATPField::Decimal(L::STRIKE_PRICE, 2.5) >> few;
    KVATPField::Decimal(L::STRIKE_PRICE, 3.5) >> few;
    // Kept as a named field, unlike the other replacements, because Encrypt has to be called on it
    // before it is placed in the message.
    KVATUField enciphered(L::STRIKE_PRICE_LIST, few, KVATUField::NotCompressed);
    enciphered.Encrypt();
    WriteReplacing(write, "lti_query_strikes_enciphered", m, enciphered);
    // A stream with no entries still produces a strike list field, so the field is present but
    // empty rather than missing.
    KVATUByteStream none;
    WriteReplacing(write, "lti_query_strikes_empty", m,
                   KVATUField(L::STRIKE_PRICE_LIST, none, KVATUField::NotCompressed));
    // Starts with a regular decimal entry, then adds an integer and a text under the same id, a
    // decimal under a different id, and finally a nested stream under the strike id. A reader has
    // to check both the id and the type of each entry.
    KVATUByteStream mixed;
    KVATPField::Decimal(L::STRIKE_PRICE, 4.5) >> mixed;
    KVATPField::UInt32(L::STRIKE_PRICE, 7u) >> mixed;
    KVATPField::String(L::STRIKE_PRICE, "8.5") >> mixed;
    KVATPField::Decimal(L::LOWER_STRIKE_PRICE, 9.5) >> mixed;
    KVATPField(L::STRIKE_PRICE, few, KVATUField::NotCompressed) >> mixed;
    WriteReplacing(write, "lti_query_strikes_mixed", m,
                   KVATUField(L::STRIKE_PRICE_LIST, mixed, KVATUField::NotCompressed));
}

void QuerySeeds(const Write& write, KVNotifySamples& samples)
{
    {
        KVATI_CMD_STATUS_DESC ok{0, "accepted"};
        KVATUByteStream results;
        KVATPField::String(KVATPInstQueryResultMessage::QUERYINST, "UST10Y") >> results;
        KVATPField::String(KVATPInstQueryResultMessage::QUERYINST, "UST5Y") >> results;
        KVATPInstQueryResultMessage m(17, results, kTsId, &ok, &samples.instruments.query, true, R::USER_LIST, false);
        write("instrument_query_result", m);
        // Enough instruments for the list to travel compressed.
        KVATUByteStream many;
        // Sixty rounds write 120 fields, a name and a description each. The names run from UST0Y
        // to UST29Y twice because of the remainder by 30, and the description is the same
        // throughout.
        for (int i = 0; i < 60; ++i) {
            const std::string name = "UST" + std::to_string(i % 30) + "Y";
            KVATPField::String(KVATPInstQueryResultMessage::QUERYINST, name.c_str()) >> many;
            KVATPField::String(KVATPInstQueryResultMessage::QUERYINSTDESC, "United States Treasury") >> many;
        }
        KVATPInstQueryResultMessage compressed(17, many, kTsId, &ok, &samples.instruments.query, false, R::USER_LIST,
                                               false);
        write("instrument_query_result_compressed", compressed);
    }
    // One description is shared by address among all the queries below, so it is declared ahead of
    // them and lives to the end of the function.
    KVATI_LTI_QUERY_DESC d{7, "AUC7", 1, 1.5, 2.5};
    const uint8_t types[] = {KVATPLTIStrikePriceList::QUERY_TYPE, KVATPLTIProbabilityList::QUERY_TYPE,
                             KVATPLTILimitOrderBookList::QUERY_TYPE};
    // The seed name ends in the type's number. The eight-bit value is promoted to int for
    // std::to_string, so the name gets decimal digits and not a raw character.
    for (uint8_t type : types) {
        const KVATPLTIQuery query(type, &d);
        KVATPLTIQueryMessage request(query, kSession, kTs, kTsId);
        write(("lti_query_" + std::to_string(type)).c_str(), request);
    }
    KVATPLTIStrikePriceList strikes;
    strikes.addEntry(KVDouble(1.5));
    strikes.addEntry(KVDouble(2.5));
    // These names end in a position number, as in "lti_query_strikes_1", so they don't collide
    // with the word endings used by StrikeListSeeds.
    WriteAll(write, "lti_query_strikes", strikes.getMessageList(KVATPLTIQuery(11, &d), kSession, kTs, kTsId));
    StrikeListSeeds(write, KVATPLTIQuery(11, &d));
    KVATPLTIProbabilityList probabilities;
    probabilities.addEntry(KVDouble(1.5), KVDouble(2.0), KVDouble(0.25));
    WriteAll(write, "lti_query_probabilities",
             probabilities.getMessageList(KVATPLTIQuery(12, &d), kSession, kTs, kTsId));
    KVATPLTILimitOrderBookList book;
    book.addEntry(KVDouble(1.5), KVDouble(100.0));
    WriteAll(write, "lti_query_book", book.getMessageList(KVATPLTIQuery(13, &d), kSession, kTs, kTsId));
}

}  // namespace

// The samples are created once and lent to the three builders that point into them; they live
// until the last builder has returned. The other builders make their own data, and the callback
// sees the messages in the order of these calls.
void TradingSeeds(const Write& write)
{
    KVNotifySamples samples;
    PostSeeds(write, samples);
    RegistrationSeeds(write);
    GiveupMatrixSeeds(write);
    DealingSeeds(write);
    ServiceAndEntitySeeds(write);
    TradeSeeds(write);
    ObserverSeeds(write);
    OrderInfoSeeds(write);
    AccountAndInstrumentSeeds(write, samples);
    QuerySeeds(write, samples);
}
