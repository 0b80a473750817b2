// The replies of a trading system to a connection's other requests, against
// the loopback session manager: instrument and list queries, exchange
// accounts (with the refusal of a second list while one collects), trace
// routes, credit status, custom instruments, trades, compressed data, system
// commands, two-way orders, instrument data and the records of an accepted
// connection. Replies are built with the library's own classes and
// sent to the connection's trading session; the transaction log is read
// back from its file.

#include "connections/core/connection_full.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/nested_fields.h"
#include "protocol/session/compressed_data_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/system_command_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading-data/exchange_account.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/two_way_order.h"
#include "protocol/trading/credit_status_message.h"
#include "protocol/trading/custom_instrument_messages.h"
#include "protocol/trading/exchange_account_message.h"
#include "protocol/trading/instrument_query_result_message.h"
#include "protocol/trading/list_query_messages.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/trade_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "support/connection_test_support.h"
#include "support/log_test_support.h"
#include "support/notify_samples.h"
#include "utilities/logs/trans_log.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Replies built by InjectRouted get this id as a route; the other messages take it in their
// constructor. The id has to match the session of the opened connection, otherwise a reply would
// not belong to it.
const KVATPTSSessionId kSession(5, 1, 0);  // the trading-session id the peer's 24 gives
// OnLine puts these flags into the scripted connect reply. The exchange-account and exchange-info
// tests connect with kExchange, the trace-route tests with kGiveup, and the rest with 0.
constexpr unsigned int kExchange = 0x40000000;
constexpr unsigned int kGiveup = 0x100;

// Copies what the tests read of each callback's data.
void CopyData(KVConnectionEvent& e, void* data)
{
    // An event without data keeps its values, texts and data as they were; its code, status and
    // text are not filled in here.
    if (data == nullptr)
        return;
    // Building a std::string from a null pointer is undefined, so an absent text becomes an empty
    // one. A test that compares with "" therefore cannot tell null from empty.
    auto text = [](const char* t) { return std::string(t != nullptr ? t : ""); };
    switch (e.event) {
    // For the three completion events the data argument is itself a number, the timestamp given to
    // the reply, and not an address. It is kept as an integer and must not be dereferenced; the
    // tests compare it with kTs.
    case 42:
    case 264:
    case 265: e.data = reinterpret_cast<uintptr_t>(data); break;
    case 17: {
        const auto* result = static_cast<const KVATI_QUERY_RESULT_DESC*>(data);
        e.values = {result->count, result->query.queryType};
        break;
    }
    case 18: e.values = {static_cast<const KVATI_QUERY_DESC*>(data)->queryType}; break;
    // The names are copied into strings instead of keeping the list pointer, so the tests can read
    // them after the callback has returned without depending on how long the list lives.
    case 187: {
        const auto* list = static_cast<const KVATI_EXCHANGE_ACCOUNT_LIST_DESC*>(data);
        for (uint32_t i = 0; i < list->count; ++i)
            e.texts.push_back(text(list->accounts[i].name));
        break;
    }
    case 189: e.texts = {text(static_cast<const KVATI_EXCHANGE_ACCOUNT_DESC*>(data)->name)}; break;
    case 190: e.texts = {text(static_cast<const char*>(data))}; break;
    // The order matters to the trace-route tests: values are hop count, latency and sequence
    // number; texts are the user tag, the instrument, then one component name per hop. A reply
    // with three hops thus gives five texts.
    case 250: {
        const auto* route = static_cast<const KVATI_MARKET_TRACE_ROUTE_DESC*>(data);
        e.values = {route->numHops, route->latencyMs, route->traceSequenceNumber};
        e.texts = {text(route->userTag), text(route->instrumentName)};
        for (uint32_t i = 0; i < route->numHops; ++i)
            e.texts.push_back(text(route->hops[i].component));
        break;
    }
    // The amounts are cast to fit the unsigned values vector. The tests use whole, non-negative
    // amounts such as 100 and 60, which the cast keeps; a fraction would be dropped.
    case 252: {
        const auto* credit = static_cast<const KVATI_CREDIT_STATUS_DESC*>(data);
        e.values = {static_cast<uint64_t>(credit->initialCredit), static_cast<uint64_t>(credit->currentCredit)};
        break;
    }
    case 261: {
        const auto* definition = static_cast<const KVATI_CUSTOM_INST_DEFINITION_DESC*>(data);
        e.texts = {text(definition->name)};
        e.values = {definition->type, definition->numAttributes};
        break;
    }
    case 262: e.texts = {text(static_cast<const KVATI_CUSTOM_INSTRUMENT_DESC*>(data)->instrument)}; break;
    case 152: e.texts = {text(static_cast<const KVATI_ORDER_DESC*>(data)->instrument)}; break;
    // One text per leg, in leg order, so a group of A, B and C is compared as a whole list.
    case 164: {
        const auto* group = static_cast<const KVATI_ORDER_GROUP_DESC*>(data);
        for (uint32_t i = 0; i < group->numOrders; ++i)
            e.texts.push_back(text(group->orders[i].instrument));
        break;
    }
    case 117: e.texts = {text(static_cast<const char*>(data))}; break;
    case 222: e.texts = {text(static_cast<const KVATI_2WAY_ORDER_DESC*>(data)->instrument)}; break;
    case 245: {
        const auto* instrument = static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(data);
        e.texts = {text(instrument->name)};
        e.values = {instrument->numFields};
        break;
    }
    case 166: {
        const auto* info = static_cast<const KVATI_EXCHANGE_INFO_DESC*>(data);
        e.values = {info->exchangeId, info->exchangePermissions};
        break;
    }
    // Events without a case, such as the connect event 24 and the rejection 188, are still
    // recorded by the fixture, just without copied data.
    default: break;
    }
}

// Each test follows one pattern: OnLine connects with scripted flags, replies are injected, the
// test pumps until the last expected callback has come, and then the whole event list and the
// transaction log are compared. Waiting for the last event lets one comparison prove both the
// order and the absence of extra callbacks.
class ConnectionRepliesTest : public ConnectionTest {
protected:
    // The copy hook is set before a connection is opened, so data is captured from the first
    // callback on.
    ConnectionRepliesTest() : transLog("trans", dir.path().c_str(), 1, 256, true) { calls.copyData = &CopyData; }

    // Connects with a scripted reply of command 24, status 0 and the given flags; `extra`, when
    // given, edits the connect reply message. The script has to be set before Open so that the
    // peer has its answer ready. Callers assert that the result is not null before going on, and
    // event 24 is then the first in every event list.
    KVATIConnectionFull* OnLine(unsigned int flags, std::function<void(KVATPConnectReplyMessage&)> extra = nullptr)
    {
        KVPeerConnectReply reply = Reply(24, 0, flags);
        reply.extra = std::move(extra);
        peer.setConnectScript({reply});
        Open();
        return Connected();
    }
    // Sends a reply built for the trading system alone to the connection's
    // trading session.
    template <class M>
    void InjectRouted(std::unique_ptr<M> message)
    {
        // The route has to be added before the move, since the message belongs to Inject
        // afterwards. Messages that already take the session in their constructor go through
        // Inject directly.
        message->AddRoute(kSession);
        Inject(std::move(message));
    }
    // The codes of all callbacks so far in order of arrival, beginning with the 24 of the
    // connection.
    std::vector<unsigned int> Events() const
    {
        std::vector<unsigned int> out;
        for (const KVConnectionEvent& e : calls.events())
            out.push_back(e.event);
        return out;
    }
    std::string Records()
    {
        // Records may still be buffered in the log object; without the flush the file could lack
        // the newest ones and a search for them would fail.
        transLog.Flush();
        return readTestFile(transLog.GetPath().std());
    }
    // The commands of the peer's messages of a type, in order.
    std::vector<unsigned int> PeerCommands(unsigned short type) const
    {
        std::vector<unsigned int> out;
        // Filters by message type but returns commands, so requests of one type can be compared as
        // a sequence, for example 54, 55, 54.
        for (const KVPeerMessage& m : peer.messages())
            if (m.type == type)
                out.push_back(m.command);
        return out;
    }

    // Has to stay declared before transLog: members are constructed in declaration order and the
    // log's constructor reads this directory's path. Destruction runs the other way, so the log
    // goes before its directory.
    KVTestDirectory dir;
    // The application transaction log that the connection's records go to.
    KVATUTransLog transLog;
};

// ---------------------------------------------------------------- queries

TEST_F(ConnectionRepliesTest, InstrumentQueryResultsAndTheirCompletion)
{
    ASSERT_NE(nullptr, OnLine(0));
    KVATI_QUERY_DESC query{};
    query.queryType = KVATPInstQueryResultMessage::INSTRUMENT_QUERY;
    // Two QUERYINST fields make two results, which is the count of 2 expected in callback 17.
    KVATUByteStream results;
    KVATPField::String(KVATPInstQueryResultMessage::QUERYINST, "GB 5Y") >> results;
    KVATPField::String(KVATPInstQueryResultMessage::QUERYINST, "GB 10Y") >> results;
    const KVATI_CMD_STATUS_DESC accepted{0, "ok"};
    // The `true` after the query marks the answer as complete and is what brings event 42 after
    // 17. The second message below differs from this one only in passing `false` there.
    InjectRouted(std::make_unique<KVATPInstQueryResultMessage>(17, results, kTs, &accepted, &query, true,
                                                               KVATPRoutableMessage::USER_LIST, false));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::INSTRUMENT_QUERY_COMPLETE) == 1; }));
    EXPECT_EQ((std::vector<unsigned int>{24, 17, 42}), Events());
    // Result count 2, then the query type, which is 1 for INSTRUMENT_QUERY.
    EXPECT_EQ((std::vector<uint64_t>{2, 1}), calls.last(17).values);
    EXPECT_EQ(kTs, calls.last(42).data);
    EXPECT_EQ("Instrument query complete", calls.last(42).text);
    EXPECT_NE(std::string::npos, Records().find("\n\tQuery Accepted\n\t\tQuery type"));

    // An incomplete answer has no completion; a rejection carries its status.
    InjectRouted(std::make_unique<KVATPInstQueryResultMessage>(17, results, kTs, &accepted, &query, false,
                                                               KVATPRoutableMessage::USER_LIST, false));
    // Status 26 is written to the log in hexadecimal: 26 = 16 + 10, hence the 0x1a searched for
    // below.
    const KVATI_CMD_STATUS_DESC rejected{26, "no"};
    // This message is flagged complete as well, yet the event list ends with 18: a rejection is
    // not followed by a completion event.
    InjectRouted(std::make_unique<KVATPInstQueryResultMessage>(18, KVATUByteStream(), kTs, &rejected, &query, true,
                                                               KVATPRoutableMessage::USER_LIST, false));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::QUERY_REJECTED) == 1; }));
    // Only one 42 appears although 17 came twice, which shows that the incomplete answer raised no
    // completion before the rejection arrived.
    EXPECT_EQ((std::vector<unsigned int>{24, 17, 42, 17, 18}), Events());
    EXPECT_EQ(26, calls.last(18).status);
    EXPECT_NE(std::string::npos, Records().find("\n\tQuery Rejected [0x1a - no]\n"));

    // An unknown command fails the dispatch and reaches nobody.
    InjectRouted(std::make_unique<KVATPInstQueryResultMessage>(99, KVATUByteStream(), kTs, &accepted, &query, true,
                                                               KVATPRoutableMessage::USER_LIST, false));
    // A failed dispatch makes no callback to wait for, so the wait is on the collected dispatch
    // errors. The event count then has to be still 5.
    ASSERT_TRUE(PumpUntil([&] { return !dispatchErrors.empty(); }));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, dispatchErrors.back().GetError());
    EXPECT_EQ(5u, calls.events().size());
}

TEST_F(ConnectionRepliesTest, ListQueryResultsAndTheirCompletion)
{
    ASSERT_NE(nullptr, OnLine(0));
    const KVATPStatusInfo ok(0, "ok");
    // Unlike the instrument query results, this message is filled step by step: the query, its
    // dates, then the completion mark. The mark makes event 264 follow 17.
    auto dates = std::make_unique<KVATPDateQueryMessage>(17, ok, "S1", kSession, nullptr, kTs);
    dates->PackQuery(1);
    dates->PackDate(20240101u);
    dates->PackDate(20240102u);
    dates->PackQueryComplete();
    Inject(std::move(dates));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DATE_QUERY_COMPLETE) == 1; }));
    EXPECT_EQ((std::vector<unsigned int>{24, 17, 264}), Events());
    // The count of 2 comes from the two PackDate calls.
    EXPECT_EQ((std::vector<uint64_t>{2, KVATPDateQueryMessage::QUERY_TYPE}), calls.last(17).values);
    EXPECT_EQ(kTs, calls.last(264).data);
    EXPECT_EQ("Date Query Complete", calls.last(264).text);
    EXPECT_NE(std::string::npos, Records().find("\n\tQuery Accepted\n\t\tNumber of Dates [2]\n"));

    // No results are packed here, only the query and the completion mark; callback 17 is still
    // made and 265 follows it.
    auto underlying = std::make_unique<KVATPUnderlyingInstQueryMessage>(17, ok, "S1", kSession, nullptr, kTs);
    underlying->PackQuery(2);
    underlying->PackQueryComplete();
    Inject(std::move(underlying));
    // Another command hands over the query it answers.
    auto refused = std::make_unique<KVATPDateQueryMessage>(18, KVATPStatusInfo(26, "no"), "S1", kSession, nullptr, kTs);
    refused->PackQuery(1);
    Inject(std::move(refused));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::QUERY_REJECTED) == 1; }));
    // Both messages were injected before pumping, so this also shows that they are handled in the
    // order sent, with 265 raised before the refusal is dealt with.
    EXPECT_EQ((std::vector<unsigned int>{24, 17, 264, 17, 265, 18}), Events());
    EXPECT_EQ("Underlying Instrument Query Complete", calls.last(265).text);
    EXPECT_EQ((std::vector<uint64_t>{KVATPDateQueryMessage::QUERY_TYPE}), calls.last(18).values);
    EXPECT_EQ(26, calls.last(18).status);
}

// ---------------------------------------------------------------- exchange accounts

// One answer to a list request: the accounts, marked continued unless last.
std::unique_ptr<KVATPExchangeAccountMessage> AccountsPart(unsigned int command, std::vector<const char*> names,
                                                          bool last)
{
    auto part = std::make_unique<KVATPExchangeAccountMessage>(command, nullptr, KVATPStatusInfo(), "S1", kSession, kTs);
    KVATUByteStream accounts;
    // Ids start at 1 again in each part, so A3 in a second part has the same id as A1 in the
    // first. The tests tell accounts apart by name only.
    unsigned int id = 1;
    for (const char* name : names)
        KVATPExchangeAccount(id++, name, 1).serialise(accounts);
    KVATUByteStream list;
    // The serialised accounts are wrapped as one list field. With no names the field is still
    // added but empty, which gives a reply that carries a list without accounts.
    KVATPField(KVATPExchangeAccountList::EXCH_ACCOUNT_LIST, accounts, KVATUField::NotCompressed) >> list;
    KVATPAppendFields(*part, list);
    if (!last)
        part->SetContinuedFlag();
    return part;
}

TEST_F(ConnectionRepliesTest, AccountListInPartsIsDeliveredOnceAndHoldsBackASecondList)
{
    ASSERT_NE(nullptr, OnLine(kExchange));
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    // Waits until the request has reached the peer, so that the answer injected next meets a list
    // that is really being collected.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPExchangeAccountMessage::MESSAGE_TYPE, 54), 2000));
    Inject(AccountsPart(187, {"A1", "A2"}, false));
    // That something does not happen cannot be waited for with a condition; pumping for a while
    // gives a premature callback time to show up before the count is checked.
    PumpQuiet(100);
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::LIST_ACCOUNTS_ACCEPTED));

    // While the list collects, a second list request is refused and sends
    // nothing: the request posted next is the peer's next account message.
    std::string text;
    // The refusal comes back from the post itself, with its reason in `text`; no callback is
    // involved.
    EXPECT_EQ(KVATI_ERR_REQUEST_IN_PROGRESS, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr, &text));
    EXPECT_EQ("Failed to create outbound message for command [54]: Previous request to list exchange accounts not "
              "yet complete",
              text);
    char account[] = "A9";
    EXPECT_EQ(0, PostCode(KVATPUserCommand::GET_EXCHANGE_ACCOUNT, account));
    // The 2 asks for the second account message the peer received. Had the refused list request
    // been sent, that message would carry command 54 instead of 55.
    auto single = peer.waitFor(SessionManagerPeer::OfType(KVATPExchangeAccountMessage::MESSAGE_TYPE), 2000, 2);
    ASSERT_TRUE(single);
    EXPECT_EQ(55u, single->command);
    EXPECT_EQ("A9", single->text(KVATPExchangeAccount::EXCH_ACCOUNT_NAME));

    // The part without the continued flag closes the list: the single callback carries the
    // accounts of both parts in order, A1 and A2 from the first and A3 from this one.
    Inject(AccountsPart(187, {"A3"}, true));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::LIST_ACCOUNTS_ACCEPTED) == 1; }));
    EXPECT_EQ((std::vector<std::string>{"A1", "A2", "A3"}), calls.last(187).texts);
    // The record shows the last part's accounts only.
    const std::string records = Records();
    EXPECT_NE(std::string::npos, records.find("Account Name\t\t[A3]"));
    EXPECT_EQ(std::string::npos, records.find("Account Name\t\t[A1]"));

    // The list is gone: a new list request goes out.
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPExchangeAccountMessage::MESSAGE_TYPE), 2000, 3));
    // The argument 54 is the message type to filter by; the 54s in the expected list are commands.
    // Two list requests and one single-account request went out, and the refused one is missing.
    EXPECT_EQ((std::vector<unsigned int>{54, 55, 54}), PeerCommands(54));
}

TEST_F(ConnectionRepliesTest, AccountRepliesOtherThanTheList)
{
    ASSERT_NE(nullptr, OnLine(kExchange));
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    // Leaves a list collecting, so that the refusal injected next has something to end. A1 must
    // never be delivered, and no 187 appears in the event list below.
    Inject(AccountsPart(187, {"A1"}, false));
    // A refusal ends the collecting list.
    Inject(std::make_unique<KVATPExchangeAccountMessage>(188, nullptr, KVATPStatusInfo(26, "no"), "S1", kSession, kTs));
    // Two accounts are sent, but the single-account callback is expected to carry only the first,
    // B1.
    Inject(AccountsPart(189, {"B1", "B2"}, true));
    Inject(AccountsPart(189, {}, true));  // no account: nothing
    Inject(
        std::make_unique<KVATPExchangeAccountMessage>(190, "C1", KVATPStatusInfo(3, "unknown"), "S1", kSession, kTs));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::GET_ACCOUNT_REJECTED) == 1; }));
    // There is one 189 for two such replies, because the one without accounts makes no callback.
    EXPECT_EQ((std::vector<unsigned int>{24, 188, 189, 190}), Events());
    EXPECT_EQ(26, calls.last(188).status);
    EXPECT_EQ((std::vector<std::string>{"B1"}), calls.last(189).texts);
    EXPECT_EQ((std::vector<std::string>{"C1"}), calls.last(190).texts);
    EXPECT_NE(std::string::npos, Records().find("\n\tGet Account Rejected  [0x3 - unknown]\n\t\tAccount\t\t[C1]\n"));

    // A callback that throws still frees the finished list: the next list goes out.
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    // The callback throws an int to show that even something not derived from std::exception is
    // caught and reported, here as "int: 7". The call is still counted, which is what the wait
    // below relies on.
    calls.thrower = [] { throw 7; };
    Inject(AccountsPart(187, {"D1"}, true));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::LIST_ACCOUNTS_ACCEPTED) == 1; }));
    // Reset at once, so that later callbacks in this test do not throw as well.
    calls.thrower = nullptr;
    EXPECT_NE(std::string::npos, Topics().find("Command [List Accounts Accepted]: int: 7"));
    // Would be refused with KVATI_ERR_REQUEST_IN_PROGRESS if the finished list had been left in
    // place when the callback threw.
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPExchangeAccountMessage::MESSAGE_TYPE), 2000, 3));
    EXPECT_EQ((std::vector<unsigned int>{54, 54, 54}), PeerCommands(54));
}

// ---------------------------------------------------------------- trace routes

// A reply to a trace route of `sequence`, with hops at the given times.
std::unique_ptr<KVATPUserTraceRouteMessage> TraceReply(int sequence, const std::vector<int64_t>& hopMs)
{
    auto reply = std::make_unique<KVATPUserTraceRouteMessage>(kSession, kTs, "S1", sequence);
    for (size_t i = 0; i < hopMs.size(); ++i) {
        // A fresh stream for every hop; a shared one would carry the earlier hops' fields into the
        // later ones.
        KVATUByteStream hop;
        KVATPField::String(KVATPTraceHopInfo::COMPONENT_NAME, ("HOP" + std::to_string(i)).c_str()) >> hop;
        // The time is sent as whole seconds plus a rest in milliseconds. For 1700000119750 that is
        // 1700000119 seconds and 750 milliseconds. The split expects times that are not negative.
        KVATPField::DateTime(KVATPTraceHopInfo::UTC_SECONDS, static_cast<long>(hopMs[i] / 1000)) >> hop;
        KVATPField::UInt16(KVATPTraceHopInfo::UTC_MILLISECONDS, static_cast<unsigned short>(hopMs[i] % 1000)) >> hop;
        *reply << KVATPField::DataBuffer(KVATPTraceHopInfo::TRACEROUTE_HOP_LIST, hop, KVATUField::NotCompressed);
    }
    return reply;
}

TEST_F(ConnectionRepliesTest, TraceRouteReplyOfTheLastRequestReportsItsHopsAndLatency)
{
    const int64_t now = 1700000000;
    // The test sets the time itself, so both the limit between requests and the reported latency
    // are exact numbers.
    KVTestClock clock(now);
    ASSERT_NE(nullptr, OnLine(kGiveup));

    // An absent instrument sends neither text; null data counts as both absent.
    struct Case {
        KVATI_USER_TRACE_ROUTE_DESC* data;
        const char* tag;         // null: no USER_TAG field
        const char* instrument;  // null: no INSTNAME field
    };
    // Has a tag but no instrument, so its case expects no tag field either, although T1 is set.
    KVATI_USER_TRACE_ROUTE_DESC tagOnly{"T1", nullptr};
    KVATI_USER_TRACE_ROUTE_DESC both{"T2", "GB 5Y"};
    const Case cases[] = {{&tagOnly, nullptr, nullptr}, {&both, "T2", "GB 5Y"}, {nullptr, nullptr, nullptr}};
    // Starts at 0 because the first request of the connection is expected to carry sequence number
    // 1.
    unsigned int sequence = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        if (i != 0) {
            // Within the time limit the next request is refused.
            EXPECT_EQ(KVATI_ERR_TRACE_ROUTE_TOO_SOON, PostCode(KVATPUserCommand::USER_TRACE_ROUTE, c.data));
            // The clock moves on by 61 seconds, enough for the next request to be accepted without
            // real waiting.
            clock.advance(61);
        }
        ASSERT_EQ(0, PostCode(KVATPUserCommand::USER_TRACE_ROUTE, c.data));
        auto sent = peer.waitFor(SessionManagerPeer::OfType(KVATPUserTraceRouteMessage::MESSAGE_TYPE), 2000, i + 1);
        ASSERT_TRUE(sent);
        // The numbers stay consecutive although a request was refused in between, so a refused
        // request uses up no sequence number.
        EXPECT_EQ(sequence + 1, sent->number(0xFC94));
        sequence = sent->number(0xFC94);
        EXPECT_EQ(c.tag != nullptr, sent->field(KVATPUserTraceRouteMessage::USER_TAG) != nullptr);
        EXPECT_EQ(c.instrument != nullptr, sent->field(KVATPUserTraceRouteMessage::INSTNAME) != nullptr);
        if (c.instrument != nullptr) {
            EXPECT_EQ(c.tag, sent->text(KVATPUserTraceRouteMessage::USER_TAG));
            EXPECT_EQ(c.instrument, sent->text(KVATPUserTraceRouteMessage::INSTNAME));
        }
    }

    // Only the reply to the last request counts.
    const int64_t nowMs = (now + 122) * 1000;
    // Three requests were sent, so this answers number 2 while number 3 is the last. It has to be
    // dropped without a callback.
    Inject(TraceReply(static_cast<int>(sequence - 1), {nowMs - 3000}));
    PumpQuiet(100);
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::USER_TRACE_ROUTE_REPLY));

    auto reply = TraceReply(static_cast<int>(sequence), {nowMs - 5000, nowMs - 2250});
    // The instrument comes first in this call, whereas CopyData lists the tag first; hence the
    // order T2, GB 5Y in the expected texts.
    reply->SetMarketTraceId(KVATUString("GB 5Y"), KVATUString("T2"));
    Inject(std::move(reply));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::USER_TRACE_ROUTE_REPLY) == 1; }));
    const KVConnectionEvent e = calls.last(250);
    EXPECT_EQ("User Trace Route Reply received", e.text);
    // The engine's own hop, stamped on arrival, is the last.
    EXPECT_EQ((std::vector<uint64_t>{3, 5000, sequence}), e.values);
    EXPECT_EQ((std::vector<std::string>{"T2", "GB 5Y", "HOP0", "HOP1", "OMBX_API"}), e.texts);
}

TEST_F(ConnectionRepliesTest, TraceRouteLatencyBeyondThirtyTwoBitsIsCutToThem)
{
    KVTestClock clock(1700000000);
    ASSERT_NE(nullptr, OnLine(kGiveup));
    ASSERT_EQ(0, PostCode(KVATPUserCommand::USER_TRACE_ROUTE, nullptr));
    auto sent = peer.waitFor(SessionManagerPeer::OfType(KVATPUserTraceRouteMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(sent);
    // A first hop far behind the engine's: the difference does not fit 32 bits.
    Inject(TraceReply(static_cast<int>(sent->number(0xFC94)), {0}));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::USER_TRACE_ROUTE_REPLY) == 1; }));
    const uint64_t nowMs = 1700000000ull * 1000;
    // One sent hop and the engine's make 2. The latency is 1700000000000 - 0 milliseconds; the
    // cast keeps it modulo 2^32, and 1700000000000 - 395 * 4294967296 leaves 3487918080.
    EXPECT_EQ((std::vector<uint64_t>{2, static_cast<uint32_t>(nowMs), sent->number(0xFC94)}), calls.last(250).values);
}

// ---------------------------------------------------------------- credit, custom instruments, trades

std::unique_ptr<KVATPCreditStatusMessage> Credit(double initial, double current)
{
    // Only the initial and the current amount vary between the tests' messages; the third figure
    // stays 0.
    return std::make_unique<KVATPCreditStatusMessage>(252, KVATPCreditStatusMessage::FX_CREDIT,
                                                      KVATPCreditInfo(initial, current, 0), "S1", kSession, kTs);
}

TEST_F(ConnectionRepliesTest, CreditStatusSetsTheLiquidityCreditFlagUntilTheConnectionChanges)
{
    KVATIConnectionFull* connection = OnLine(0);
    ASSERT_NE(nullptr, connection);
    // Before any status has arrived the connection counts as having credit, so the flag only turns
    // false through a message.
    EXPECT_TRUE(connection->GetTradingSessionInfo().hasLiquidityCredit());
    // A current credit of 0 clears the flag even though the initial credit is 100; the 60 sent
    // later sets it again.
    Inject(Credit(100, 0));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CREDIT_STATUS_UPDATE) == 1; }));
    EXPECT_FALSE(connection->GetTradingSessionInfo().hasLiquidityCredit());
    EXPECT_EQ((std::vector<uint64_t>{100, 0}), calls.last(252).values);
    EXPECT_NE(std::string::npos,
              Records().find("\n\tCredit Status Update\n\t\tInitial Credit\t\t[100]\n\t\tCurrent Credit\t\t[0]\n"));

    Inject(Credit(100, 60));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CREDIT_STATUS_UPDATE) == 2; }));
    EXPECT_TRUE(connection->GetTradingSessionInfo().hasLiquidityCredit());

    // A modified connection forgets the figures and has credit again.
    Inject(Credit(100, 0));
    Inject(SessionManagerPeer::ConnectReply(Reply(41), "S1", kTs, "alice"));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_MODIFIED) == 1; }));
    EXPECT_EQ(3u, calls.count(KVATPSystemCommand::CREDIT_STATUS_UPDATE));
    EXPECT_TRUE(connection->GetTradingSessionInfo().hasLiquidityCredit());
}

TEST_F(ConnectionRepliesTest, CustomInstrumentDefinitionsArriveOneCallbackEach)
{
    ASSERT_NE(nullptr, OnLine(0));
    // Both definitions point at the same array but use a different number of its entries, 2 and 3.
    uint32_t ids[] = {4, 5, 6};
    KVATI_CUSTOM_INST_DEFINITION_DESC definitions[] = {{"SPREAD", 1, 2, ids}, {"FLY", 2, 3, ids}};
    auto list = std::make_unique<KVATPCustomInstDescMessage>(261, KVATPStatusInfo(), "S1", kSession, nullptr, kTs);
    list->PackCustomInstrumentList(definitions, 2);
    Inject(std::move(list));
    KVATI_CUSTOM_INSTRUMENT_DESC custom{};
    custom.id = 9;
    custom.type = 1;
    custom.instrument = "MY SPREAD";
    auto accepted =
        std::make_unique<KVATPCustomInstMessage>(262, KVATPStatusInfo(0, "made"), "S1", kSession, nullptr, kTs);
    accepted->PackCustomInstrumentDesc(&custom);
    Inject(std::move(accepted));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CUSTOM_INSTRUMENT_REQUEST_ACCEPTED) == 1; }));
    const std::vector<KVConnectionEvent> events = calls.events();
    // The connect event, one 261 for each of the two definitions in the single list message, and
    // the 262.
    ASSERT_EQ(4u, events.size());
    EXPECT_EQ(261u, events[1].event);
    EXPECT_EQ((std::vector<std::string>{"SPREAD"}), events[1].texts);
    EXPECT_EQ((std::vector<uint64_t>{1, 2}), events[1].values);
    EXPECT_EQ(261u, events[2].event);
    EXPECT_EQ((std::vector<std::string>{"FLY"}), events[2].texts);
    EXPECT_EQ(262u, events[3].event);
    EXPECT_EQ("made", events[3].text);
    EXPECT_EQ((std::vector<std::string>{"MY SPREAD"}), events[3].texts);
}

TEST_F(ConnectionRepliesTest, TradeAndTradeGroupRepliesCarryTheirOrders)
{
    ASSERT_NE(nullptr, OnLine(0));
    const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    InjectRouted(std::make_unique<KVATPTradeMessage>(152, kTs, KVATPStatusInfo(0, "ok"), KVATPOrderDescInfo(order),
                                                     KVATPRoutableMessage::USER_LIST));
    // The group only points at these legs, so the array has to outlive the building of the
    // message.
    KVATI_ORDER_DESC legs[3] = {KVNotifySamples::Trade("A", "T1"), KVNotifySamples::Trade("B", "T2"),
                                KVNotifySamples::Trade("C", "T3")};
    const KVATI_ORDER_GROUP_DESC group{3, legs};
    InjectRouted(std::make_unique<KVATPTradeMessage>(164, kTs, KVATPStatusInfo(), KVATPOrderGroupDescInfo(group),
                                                     KVATPRoutableMessage::USER_LIST));
    // Other commands are not trade replies.
    InjectRouted(std::make_unique<KVATPTradeMessage>(44, kTs, KVATPStatusInfo(), KVATPOrderDescInfo(order),
                                                     KVATPRoutableMessage::USER_LIST));
    // Event 164 is not the last message injected: the one with command 44 comes after it. The
    // quiet pump that follows gives that one time to be handled, so its absence from the event
    // list means something.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::POST_TRADE_GROUP_ACCEPTED) == 1; }));
    PumpQuiet(50);
    EXPECT_EQ((std::vector<unsigned int>{24, 152, 164}), Events());
    EXPECT_EQ("ok", calls.last(152).text);
    EXPECT_EQ((std::vector<std::string>{"UST5Y"}), calls.last(152).texts);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), calls.last(164).texts);
    const std::string records = Records();
    // The single order shows its trade lines.
    EXPECT_NE(std::string::npos, records.find("\n\tPost Trade Accepted\n\t\tInstrument\t\t[UST5Y]\n"));
    EXPECT_NE(std::string::npos, records.find("\t\tTrade Id\t\t[T9]\n"));
    // Legs are numbered from 1 in the log, so the third leg, C, is found under [3].
    EXPECT_NE(std::string::npos, records.find("\n\tPost Trade Group Accepted\t[3] legs\n\tOrder Leg [1]\n"));
    EXPECT_NE(std::string::npos, records.find("\tOrder Leg [3]\n\t\tInstrument\t\t[C]\n"));
}

TEST_F(ConnectionRepliesTest, OtherRepliesReachTheCallbackWithTheirData)
{
    ASSERT_NE(nullptr, OnLine(0));
    const char xml[] = "<checkout id=\"1\"/>";
    // The length leaves out the terminating null of the array. The callback's data is nevertheless
    // read as a C string and has to equal the text exactly.
    InjectRouted(std::make_unique<KVATPCompressedDataMessage>(117, xml, static_cast<unsigned int>(sizeof xml - 1), kTs,
                                                              KVATPRoutableMessage::USER_LIST));
    // A compressed-data command that is not a reply is ignored.
    InjectRouted(std::make_unique<KVATPCompressedDataMessage>(31, xml, static_cast<unsigned int>(sizeof xml - 1), kTs,
                                                              KVATPRoutableMessage::USER_LIST));
    Inject(
        std::make_unique<KVATPSystemCommandMessage>(50, KVATPStatusInfo(26, "subject"), "S1", kSession, kTs, "alice"));
    KVATI_2WAY_ORDER_DESC twoWay{};
    twoWay.instrument = "GB 2Y";
    Inject(
        std::make_unique<KVATP2WayOrderMessage>(222, KVATPStatusInfo(), "S1", kSession, kTs, KVATP2WayOrder(twoWay)));
    KVATPInstrumentDataDesc data;
    data.instrumentName("GB 3Y");
    // One field added, which is the field count of 1 expected from callback 245; the value itself
    // is not copied by CopyData.
    data.addField(5, 42);
    // The 77 passed here turns up again at the end of the log record, after the instrument name.
    Inject(std::make_unique<KVATPSubmitInstrumentDataMessage>(245, KVATPStatusInfo(), kTs, kSession, "S1", "alice", 77,
                                                              data));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::SET_DATA_FIELDS_ACCEPTED) == 1; }));
    PumpQuiet(50);
    EXPECT_EQ((std::vector<unsigned int>{24, 117, 50, 222, 245}), Events());
    EXPECT_EQ((std::vector<std::string>{xml}), calls.last(117).texts);
    EXPECT_EQ(26, calls.last(50).status);
    EXPECT_EQ("subject", calls.last(50).text);
    EXPECT_EQ((std::vector<std::string>{"GB 2Y"}), calls.last(222).texts);
    EXPECT_EQ((std::vector<std::string>{"GB 3Y"}), calls.last(245).texts);
    EXPECT_EQ((std::vector<uint64_t>{1}), calls.last(245).values);
    EXPECT_NE(std::string::npos, Records().find("\n\tSet Data Fields Accepted GB 3Y 77\n"));
}

// ---------------------------------------------------------------- connect replies

TEST_F(ConnectionRepliesTest, AcceptedConnectionRecordsCurrenciesAndExchangeInfoBeforeCallback166)
{
    // Kept in a variable because it fills both connect replies of this test, the first one and the
    // modification later on.
    auto details = [](KVATPConnectReplyMessage& m) {
        KVTValSlist<KVATUString> currencies;
        currencies.append(KVATUString("EUR"));
        currencies.append(KVATUString("USD"));
        m.SetDominantCCYList(currencies);
        m.SetExchangeInfo(KVATI_EXCHANGE_INFO_DESC{11, 0});
    };
    ASSERT_NE(nullptr, OnLine(kExchange, details));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::SET_EXCHANGE_INFO) == 1; }));
    // The currency list makes no callback of its own; it is seen only in the log.
    EXPECT_EQ((std::vector<unsigned int>{24, 166}), Events());
    EXPECT_EQ(0, calls.last(166).status);
    EXPECT_EQ("", calls.last(166).text);
    EXPECT_EQ((std::vector<uint64_t>{11, 0}), calls.last(166).values);
    const std::string records = Records();
    const size_t currencies = records.find("\n\tSet Dominant Currency List\n\t\tCurrencies\t\t\t[EUR, USD]\n");
    // The search text stops at the bracket, so the way the exchange id is written is left open.
    const size_t exchange = records.find("\n\tSet Exchange Info \n\t\tExchange Id\t\t[");
    EXPECT_NE(std::string::npos, currencies);
    // Needed before the comparison: npos is the largest size_t, so a missing exchange record would
    // otherwise pass as coming after the currencies.
    EXPECT_NE(std::string::npos, exchange);
    EXPECT_LT(currencies, exchange);

    // A modified connection with exchange info drops a list still collecting.
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    Inject(AccountsPart(187, {"A1"}, false));
    PumpQuiet(100);
    // Confirms that the list is still collecting, so that the accepted request after the
    // modification can be put down to the modification.
    EXPECT_EQ(KVATI_ERR_REQUEST_IN_PROGRESS, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    // The modification repeats the exchange flag and the exchange info; the second 166 shows that
    // the info was processed again.
    KVPeerConnectReply modified = Reply(41, 0, kExchange);
    modified.extra = details;
    Inject(SessionManagerPeer::ConnectReply(modified, "S1", kTs, "alice"));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::SET_EXCHANGE_INFO) == 2; }));
    EXPECT_EQ(0, PostCode(KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, nullptr));
    // A1 was collected but never delivered: the unfinished list is dropped without a callback.
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::LIST_ACCOUNTS_ACCEPTED));
}

}  // namespace
