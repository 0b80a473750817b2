// Label: slow
// Notifications of a trading system through the exported functions against
// the loopback session-manager peer: open the session, log in, connect to a
// trading system, then let the peer send notifies addressed to the
// connection and see what the connection callback and the transaction log
// get. Each test runs in a process of its own.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "engine/common/preferences.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/trading/notify_message.h"
#include "support/api_process_test_support.h"
#include "support/callback_recorder.h"
#include "support/order_samples.h"
#include "support/session_manager_peer.h"
#include "utilities/wire/wire_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kTs = 7;

class NotifyRoad : public KVApiSessionTest {
protected:
    // Opens the session, logs alice in and connects her to trading system
    // 7, whose reply grants the no-more requests (external flag 0x40)
    // unless `noMore` is false and sets the trade control flags; false when
    // a step fails.
    bool Connected(bool noMore = true, unsigned int tradeControlFlags = 0)
    {
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kTs;
        peer.setTradingSystems({system});
        accepted.tradeControlFlags = tradeControlFlags;
        accepted.extra = [noMore](KVATPConnectReplyMessage& reply) {
            reply.SetExternalTradingProperties(noMore ? 0x40 : 0);
        };
        peer.setConnectScript({accepted});
        if (KVATIOpenSession(peer.address().c_str(), nullptr, nullptr) != 0)
            return false;
        if (KVATILogin("alice", "secret", 0, &KVEventRecorder::Callback, &login, nullptr) != 0 ||
            !pumpUntil([&] { return login.has(1); }))
            return false;
        if (KVATIConnect("S1", "secret", kTs, 0, &KVEventRecorder::ConnectionCallback, &trading, nullptr) != 0)
            return false;
        KVRecordedEvent connected;
        if (!pumpUntil([&] { return trading.has(24, &connected); }))
            return false;
        connectionId = connected.connectionId;
        return true;
    }
    // Sends a notify addressed to the connection's trading session.
    void Inject(std::unique_ptr<KVATPNotifyMessage> notify)
    {
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(accepted.tradingSessionId);
        peer.inject(std::move(notify));
    }
    // The transaction log's text.
    std::string Transactions() const
    {
        std::ifstream in(fileStartingWith("OMBX_transaction"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The records of the log's text, which an empty line ends.
    static std::vector<std::string> Records(const std::string& log)
    {
        std::vector<std::string> records;
        for (size_t at = 0; at < log.size();) {
            const size_t end = log.find("\n\n", at);
            records.push_back(log.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? log.size() : end + 2;
        }
        return records;
    }

    // A small receive window, so that the peer soon blocks a sender when it
    // stops reading.
    static SessionManagerPeer::Options SmallWindow()
    {
        SessionManagerPeer::Options options;
        options.receiveBuffer = 4096;
        return options;
    }

    SessionManagerPeer peer{SmallWindow()};
    KVPeerConnectReply accepted;
    KVEventRecorder login, trading;
    unsigned int connectionId = 0;
};

KVATI_MARKET_DESC Market(const char* instrument)
{
    KVATI_MARKET_DESC market;
    std::memset(&market, 0, sizeof market);
    market.instrument = instrument;
    market.price = 99.5;
    market.size = 5;
    market.side = 1;
    return market;
}

KVATI_ORDER_DESC Order(const char* instrument)
{
    KVATI_ORDER_DESC order = OrderSample();
    order.instrument = instrument;
    return order;
}

// Answers and rejections of the no-more requests and of snapshot
// subscriptions reach the callback of their family, with their record.
TEST_F(NotifyRoad, NoMoreAndSnapshotAnswersReachTheirCallbacks)
{
    ASSERT_TRUE(Connected());
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_CMD_STATUS_DESC refused{47, "Refused"};
    struct Row {
        const char* what;
        std::function<std::unique_ptr<KVATPNotifyMessage>()> notify;
        unsigned int event;  // the callback expected
        std::string name;    // what its data names
        std::string record;  // the heading of its record
        int fields = -1;     // of instrument data
        int queryType = -1;  // of a query result
    };
    KVATI_MARKET_DESC market = Market("GB 2Y");
    KVATI_ORDER_DESC order = Order("GB 3Y");
    KVATI_FIELD_DESC price{};
    price.id = 100;
    price.type = KVATUField::Decimal;
    price.value.d = 99.75;
    KVATI_INSTRUMENT_DATA_DESC snapshot{"GB 5Y", kTs, 1, &price};
    KVATI_QUERY_RESULT_DESC snapshotResult;
    std::memset(&snapshotResult, 0, sizeof snapshotResult);
    snapshotResult.query.queryType = 8;
    snapshotResult.typeData = &snapshot;
    KVATI_SNAPSHOT_QUERY_DESC snapshotBlock{"GB 6Y"};
    KVATI_QUERY_DESC snapshotQuery;
    std::memset(&snapshotQuery, 0, sizeof snapshotQuery);
    snapshotQuery.queryType = 8;
    snapshotQuery.typeData = &snapshotBlock;
    KVATI_QUERY_DESC users;
    std::memset(&users, 0, sizeof users);
    users.queryType = 3;
    const Row rows[] = {
        {"market no-more accepted", [&] { return std::make_unique<KVATPNotifyMessage>(238, &ok, kTs, &market); }, 238,
         "GB 2Y", "\n\tMarket No-More Accepted\n"},
        {"market no-more rejected", [&] { return std::make_unique<KVATPNotifyMessage>(239, &refused, kTs, &market); },
         239, "GB 2Y", "\n\tMarket No-More Rejected [0x2f - Refused]\n"},
        {"order no-more accepted", [&] { return std::make_unique<KVATPNotifyMessage>(240, &ok, kTs, &order); }, 240,
         "GB 3Y", "\n\tOrder No-More Accepted\n"},
        {"order no-more rejected", [&] { return std::make_unique<KVATPNotifyMessage>(241, &refused, kTs, &order); },
         241, "GB 3Y", "\n\tOrder No-More Rejected [0x2f - Refused]\n"},
        {"snapshot subscription rejected",
         [&] { return std::make_unique<KVATPNotifyMessage>(109, &refused, kTs, "GB 4Y"); }, 109, "GB 4Y",
         "\n\tSubscribe To Snapshot Rejected [0x2f - Refused]\n\t\tInstrument\t\t[GB 4Y]\n"},
        {"snapshot answered", [&] { return std::make_unique<KVATPNotifyMessage>(17, &ok, kTs, &snapshotResult); }, 108,
         "GB 5Y", "\n\tSubscribe To Snapshot Accepted\n\t\tInstrument\t\t[GB 5Y]\n", 1},
        {"snapshot query rejected",
         [&] { return std::make_unique<KVATPNotifyMessage>(18, &refused, kTs, &snapshotQuery); }, 109, "GB 6Y",
         "\n\tSubscribe To Snapshot Rejected [0x2f - Refused]\n\t\tInstrument\t\t[GB 6Y]\n"},
        {"snapshot query invalidated",
         [&] { return std::make_unique<KVATPNotifyMessage>(103, &ok, kTs, &snapshotQuery); }, 109, "GB 6Y",
         "\n\tSubscribe To Snapshot Rejected\n\t\tInstrument\t\t[GB 6Y]\n"},
        {"another query rejected", [&] { return std::make_unique<KVATPNotifyMessage>(18, &refused, kTs, &users); }, 18,
         "", "\n\tQuery Rejected [0x2f - Refused]\n", -1, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t before = trading.size();
        Inject(row.notify());
        ASSERT_TRUE(pumpUntil([&] { return trading.size() > before; }, 2000));
        const std::vector<KVRecordedEvent> seen = trading.events();
        ASSERT_EQ(before + 1, seen.size()) << "one callback";
        const KVRecordedEvent& got = seen.back();
        EXPECT_EQ(row.event, got.event);
        EXPECT_EQ(row.name, got.name);
        EXPECT_EQ(row.fields, got.fields);
        EXPECT_EQ(row.queryType, got.queryType);
        EXPECT_EQ(row.record.find("0x2f") != std::string::npos ? 47 : 0, got.status);
        EXPECT_NE(std::string::npos, Transactions().find(row.record));
    }
}

// Requests that the connection refuses come back as the rejections it
// queues for them.
TEST_F(NotifyRoad, RefusedNoMoreAndSnapshotRequestsComeBackRejected)
{
    ASSERT_TRUE(Connected(false, 0x80));  // no no-more requests, subscriptions disabled
    KVATI_MARKET_DESC market = Market("GB 2Y");
    KVATI_ORDER_DESC order = Order("GB 3Y");
    char instrument[] = "GB 5Y";
    struct Row {
        unsigned int command;
        void* data;
        unsigned int event;
        std::string name;
        std::string text;
    };
    const Row rows[] = {
        {72, &market, 239, "GB 2Y", "Cannot request no-more for market - action disabled"},
        {73, &order, 241, "GB 3Y", "Cannot specify no more - action disabled"},
        {27, instrument, 109, "GB 5Y", "Subscribe snapshot rejected - action disabled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        const size_t before = trading.size();
        EXPECT_EQ(47, KVATIPostMessage("S1", connectionId, row.command, row.data, 0));
        ASSERT_TRUE(pumpUntil([&] { return trading.size() > before; }, 2000));
        const KVRecordedEvent got = trading.events().back();
        EXPECT_EQ(row.event, got.event);
        EXPECT_EQ(row.name, got.name);
        EXPECT_EQ(47, got.status);
        EXPECT_EQ(row.text, got.text);
    }
}

// Requests still queued when the line goes come back as the rejections of
// their rows: the no-more requests and the snapshot subscription (a query
// of type 8) among them; another query gets no answer.
TEST_F(NotifyRoad, UnsentNoMoreAndSnapshotRequestsComeBackRejected)
{
    ASSERT_TRUE(Connected());
    // The outbound thread is stuck in a send to a peer that stopped reading.
    peer.setStalled(true);
    const std::string line(30000, 'x');
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(0, KVATISendMessage("S1", 0, 0, new KVATPTextMessage("S1", "tag", line.c_str())));
    KVATI_MARKET_DESC market = Market("GB 2Y");
    KVATI_ORDER_DESC order = Order("GB 3Y");
    KVATI_QUERY_DESC instruments;
    std::memset(&instruments, 0, sizeof instruments);
    instruments.queryType = 1;
    ASSERT_EQ(0, KVATIPostMessage("S1", connectionId, KVATPUserCommand::MARKET_NO_MORE, &market, 0));
    ASSERT_EQ(0, KVATIPostMessage("S1", connectionId, KVATPUserCommand::ORDER_NO_MORE, &order, 0));
    ASSERT_EQ(0, KVATIPostMessage("S1", connectionId, KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT,
                                  const_cast<char*>("GB 5Y"), 0));
    ASSERT_EQ(0, KVATIPostMessage("S1", connectionId, KVATPUserCommand::QUERY, &instruments, 0));
    ASSERT_TRUE(peer.drop());

    const std::string down = "Connection to session manager is down";
    auto sessionLostAfterRejections = [&] {
        bool rejected = false;
        for (const KVRecordedEvent& s : trading.events()) {
            rejected = rejected || s.event == KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_REJECTED;
            if (rejected && s.event == KVATPSystemCommand::STATUS && s.text == down)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(pumpUntil(sessionLostAfterRejections, 10000));
    struct Row {
        unsigned int event;
        std::string name;
    };
    const Row rows[] = {{239, "GB 2Y"}, {241, "GB 3Y"}, {109, "GB 5Y"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        KVRecordedEvent got;
        ASSERT_TRUE(trading.has(row.event, &got));
        EXPECT_EQ(row.name, got.name);
        EXPECT_EQ(18, got.status);
        EXPECT_EQ(down, got.text);
    }
    EXPECT_FALSE(trading.has(18)) << "a query other than a snapshot gets no answer";
    EXPECT_NE(std::string::npos, topics().find("Rejecting snapshot subscription to [GB 5Y] for trading system [7]"));
}

// A market-data update goes to the connection's log, whole, while the log
// manager's window for its instrument is open: from an execution on it (the
// feature on) until a while after its confirmation. The rows run in order
// on one connection, each with an instrument of its own.
TEST_F(NotifyRoad, MarketDataUpdatesAreRecordedWhileTheirWindowIsOpen)
{
    ASSERT_TRUE(Connected());
    KVATIPreferences::instance().mktDataLoggingTimeSpan(60000);
    struct Row {
        const char* what;
        bool feature;            // LogMarketDataMessagesOnExecuted
        unsigned int execution;  // 12 Order Executed or 6 Market Executed first, or 0
        const char* executed;    // the instrument of the execution
        const char* updated;     // the instrument of the update
        bool recorded;
    };
    const Row rows[] = {
        {"executed: the window is open", true, 12, "GB 5Y", "GB 5Y", true},
        {"another instrument has no window", true, 0, nullptr, "GB 7Y", false},
        {"with the feature off no window opens", false, 12, "GB 9Y", "GB 9Y", false},
        {"a market executed opens the window too", true, 6, "GB 3Y", "GB 3Y", true},
    };
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_FIELD_DESC price{};
    price.id = 100;
    price.type = KVATUField::Decimal;
    price.value.d = 99.75;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KVATIPreferences::instance().enableLogMktDataDuringTrade(row.feature);
        if (row.execution != 0) {
            KVATI_ORDER_DESC order = Order(row.executed);
            order.tradeId = "T1";
            KVATI_MARKET_DESC market = Market(row.executed);
            const size_t before = trading.size();
            if (row.execution == 6)
                Inject(std::make_unique<KVATPNotifyMessage>(6, &ok, kTs, &market));
            else
                Inject(std::make_unique<KVATPNotifyMessage>(12, &ok, kTs, &order));
            ASSERT_TRUE(pumpUntil([&] { return trading.size() > before; }, 2000));
        }
        KVATI_INSTRUMENT_DATA_DESC data{row.updated, kTs, 1, &price};
        const size_t before = trading.size();
        Inject(std::make_unique<KVATPNotifyMessage>(23, &ok, kTs, &data));
        ASSERT_TRUE(pumpUntil([&] { return trading.size() > before; }, 2000));
        EXPECT_EQ(23u, trading.events().back().event);
        EXPECT_EQ(row.updated, trading.events().back().name);

        // The update's own record: the message's text, with its fields.
        const std::string log = Transactions();
        size_t records = 0;
        for (const std::string& record : Records(log))
            if (record.find("\n\tNotify Message\n") != std::string::npos &&
                record.find("(INSTNAME,String) \"" + std::string(row.updated) + "\"") != std::string::npos)
                ++records;
        EXPECT_EQ(row.recorded ? 1u : 0u, records) << log;
    }
    KVATIPreferences::instance().enableLogMktDataDuringTrade(false);
}

}  // namespace

// Received messages go back to the inbound thread to be freed once
// dispatched. Across a loss, the reconnection, the logout and the end of the
// session each is still freed exactly once: notifies dispatched while
// connected (more than the inbound thread holds back at once), notifies
// queued across the loss and dispatched after the reconnection, the
// restored login's and connection's replies, and notifies left queued when
// the session closes. Leaks and double frees are the address sanitizer's to
// find; the callbacks show that each notify was delivered with its data.
TEST_F(NotifyRoad, ReceivedMessagesAreFreedOnceAcrossALossAReconnectionAndTheEnd)
{
    ASSERT_TRUE(Connected());
    KVATI_CMD_STATUS_DESC queued{0, "Order queued"};
    KVATI_ORDER_DESC order = Order("GB 3Y");
    const auto injectOrders = [&](int n) {
        for (int i = 0; i < n; ++i)
            Inject(std::make_unique<KVATPNotifyMessage>(10, &queued, kTs, &order));
    };
    const auto count = [](const KVEventRecorder& recorder, unsigned int event, int status = -1) {
        size_t n = 0;
        for (const KVRecordedEvent& s : recorder.events())
            n += s.event == event && (status < 0 || s.status == status) ? 1 : 0;
        return n;
    };
    const auto ordersSeen = [&] { return count(trading, 10); };

    injectOrders(600);
    ASSERT_TRUE(pumpUntil([&] { return ordersSeen() == 600; }, 10000)) << ordersSeen();
    for (const KVRecordedEvent& s : trading.events()) {
        if (s.event == 10) {
            ASSERT_EQ("Order queued", s.text);
        }
    }

    // Some are read before the loss and dispatched after it. The restored
    // connection gets the same trading session.
    peer.setConnectScript({accepted});
    injectOrders(200);
    ASSERT_TRUE(peer.drop());
    ASSERT_TRUE(pumpUntil(
        [&] {
            return count(login, KVATPSystemCommand::STATUS, 19) == 1 &&
                   count(login, KVATPSystemCommand::LOGIN_ACCEPTED) == 2 &&
                   count(trading, KVATPSystemCommand::CONNECTION_ACCEPTED) == 2;
        },
        10000));
    EXPECT_GE(ordersSeen(), 600u);
    EXPECT_LE(ordersSeen(), 800u);

    // Delivered on the restored connection; then the logout, and some left
    // in the queue, freed when the session closes.
    const size_t before = ordersSeen();
    injectOrders(100);
    ASSERT_TRUE(pumpUntil([&] { return ordersSeen() == before + 100; }, 10000)) << ordersSeen() - before;
    // The restored login has the session id of its new answer.
    ASSERT_EQ(0, KVATILogout("S2", 0));
    ASSERT_TRUE(pumpUntil([&] { return count(login, KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }, 10000));
    injectOrders(50);
    KVATICloseSession();
}
