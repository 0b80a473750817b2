// The core of a trading-system connection against the loopback session
// manager: the transaction-log records of a posted order and its
// notification, managed posting of a broker's requests, the all-trades feed,
// the status texts and tick counts of the callbacks, a disconnect while the
// login logs out, and the end of the reconnect thread racing a status.

#include "connections/core/connection_full.h"

#include "engine/common/preferences.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_records.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "support/connection_test_support.h"
#include "support/log_test_support.h"
#include "support/order_samples.h"
#include "utilities/logs/trans_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <regex>
#include <string>
#include <vector>

// The test's way to the reconnect thread's end: the hook it calls there and
// the reconnect-state lock it tries.
struct KVATIReconnectRaceSeam {
    // The hook pointer is static, so it holds for all connections and outlives a test. A test that
    // sets it has to put nullptr back once the reconnect thread it watched has ended.
    static void SetBeforeEnding(void (*hook)(KVATIConnectionFull&)) { KVATIConnectionFull::sm_beforeEnding = hook; }
    // Hands out the connection's own lock, not a copy: while a test holds it, the reconnect
    // thread's try fails. The reference is good only as long as the connection lives.
    static KVMutexLock& ReconnectLock(KVATIConnectionFull& connection) { return connection.m_reconnectLock; }
};

namespace {

// Overlapping matches count too, because the search resumes one character after the start of a
// match: "aa" is found twice in "aaa". An empty `what` matches at each position and gives the
// text's length plus one.
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---------------------------------------------------------------- transaction log

class ConnectionRecordsTest : public ConnectionTest {
protected:
    // The base class is set up first, then `dir`, then the log that writes into it. The tests
    // assert that this log has become theAppLog before they rely on its records.
    ConnectionRecordsTest() : log("trans", dir.path().c_str(), 1, 64, true) {}
    // The records of the connection, each time stamp replaced by "<t> ".
    std::vector<std::string> Records(const std::string& prefix)
    {
        // Records still held in the buffer would be missing from the file read next.
        log.Flush();
        const std::string content = std::regex_replace(readTestFile(log.GetPath().std()),
                                                       std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} "), "<t> ");
        // With the stamps reduced to one fixed marker, the marker followed by the prefix finds the
        // start of a record, and expected texts can be compared literally.
        const std::string head = "<t> " + prefix;
        std::vector<std::string> records;
        for (size_t at = content.find(head); at != std::string::npos;) {
            // A record ends at the next stamp, whatever prefix follows it, so a record of another
            // connection never gets glued to this one. Starting at `at + 1` steps over the
            // record's own stamp; without a next stamp the record runs to the end of the file.
            const size_t next = content.find("<t> ", at + 1);
            records.push_back(content.substr(at, next == std::string::npos ? std::string::npos : next - at));
            // Searching for the full head from the next stamp skips records with other prefixes.
            // npos ends the loop.
            at = next == std::string::npos ? next : content.find(head, next);
        }
        return records;
    }
    // The trading system drops the connection and takes it back: the second
    // connect of the script answers; true once the reconnection is over.
    bool Reconnect(KVATIConnectionFull& connection)
    {
        // The loss has to be handled before the return is injected, hence the wait for offLine
        // between status 12 and status 13.
        InjectStatus(12);
        if (!PumpUntil([&] { return connection.GetState() == KVATIConnection::offLine; }))
            return false;
        InjectStatus(13);
        // The count of 2 assumes one earlier acceptance, so this helper works once per test. The
        // acceptance callback can come while the reconnect thread is still finishing, so the
        // second wait lets the thread end before the test goes on.
        return PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }) &&
               PumpUntil([&] { return !connection.IsReconnectActive(); });
    }
    // Declared before the log on purpose: members are destroyed in reverse order, so the log is
    // gone before its directory.
    KVTestDirectory dir;
    KVATUTransLog log;
};

// Compares complete records, tabs and blank lines included, so a change in the layout of the log
// shows up here. The accept reply carries 0x301, and Bid is the one permission expected as
// disabled.
TEST_F(ConnectionRecordsTest, PostedOrderAndItsNotificationAreWholeRecords)
{
    ASSERT_EQ(KVATUTransLog::theAppLog, &log);
    peer.setAcceptingTradingSystem(Reply(24, 0, 0x301));
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    KVATI_ORDER_DESC order = OrderSample();
    ASSERT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_ORDER, &order));
    // The third expected record belongs to the queued notification, so the log may be read only
    // after its callback has come.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::ORDER_QUEUED) > 0; }));

    const std::string p = connection->Prefix();
    // The submit record and the queued record share these lines; the queued one adds the id that
    // the trading system gave the order.
    const std::string body = "\t\tInstrument\t\t[GB 5Y]\n\t\tIndicator\t\t[BUY]\n\t\tPrice\t\t\t[99.25]\n"
                             "\t\tSize\t\t\t[10]\n\t\tPreferences\t\t[]\n";
    const std::vector<std::string> expected = {
        "<t> " + p +
            "\n\tConnection Accepted\n"
            "\t\tBid\t\t\t[Disabled]\n\t\tAsk\t\t\t[Enabled]\n\t\tBuy\t\t\t[Enabled]\n"
            "\t\tSell\t\t\t[Enabled]\n\t\tGiveup\t\t\t[Enabled]\n\t\tDirect Dealing\t\t[Enabled]\n"
            "\t\tRetain Rule\t\t[Default]\n\t\tPriority Follow Rule\t[Default]\n\n",
        "<t> " + p + "\n\tSubmit Order\n" + body + "\n",
        "<t> " + p + "\n\tOrder Queued\n" + body + "\t\tId\t\t\t\t[1]\n\n",
    };
    // Comparing the whole list also catches a record too many and a changed order of records.
    EXPECT_EQ(expected, Records(p));
}

// The prefix is kept per connection: a reconnection accepted with another
// trading-session id must show the new id in every record after it.
TEST_F(ConnectionRecordsTest, RecordsAfterAReconnectionCarryTheNewTradingSessionId)
{
    ASSERT_EQ(KVATUTransLog::theAppLog, &log);
    // Both replies accept the connect and differ only in the trading-session id. The first is used
    // by Open, the second by the reconnection.
    KVPeerConnectReply second = Reply(24);
    second.tradingSessionId = KVATPTSSessionId(5, 2, 0);
    peer.setConnectScript({Reply(24), second});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    // The head stops right after the connection's id, so using it for both prefixes also checks
    // that the reconnection keeps this id. The session id prints its first two parts as one
    // number: 5 * 65536 + 1 = 327681 before, and 5 * 65536 + 2 = 327682 after.
    const std::string head = "User [alice] Session [S1] TS [7] TS Session [" + std::to_string(connection->GetId());
    const std::string before = connection->Prefix();
    EXPECT_EQ(head + ":327681:0] ", before);

    ASSERT_TRUE(Reconnect(*connection));
    const std::string after = connection->Prefix();
    EXPECT_EQ(head + ":327682:0] ", after);

    // No answer to orders is set up in this test, so the submit record is the last one expected
    // under the new prefix.
    KVATI_ORDER_DESC order = OrderSample();
    ASSERT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_ORDER, &order));

    // Reduces a record to its stamp, prefix and heading. The inner find locates the line break and
    // tab before the heading, the + 2 steps past them, and the outer find stops at the line break
    // that ends the heading.
    auto headings = [this](const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& record : Records(prefix))
            found.push_back(record.substr(0, record.find('\n', record.find("\n\t") + 2)));
        return found;
    };
    // The reconnect record still belongs to the old id, because the new one becomes known only
    // with the second acceptance.
    const std::vector<std::string> old = {"<t> " + before + "\n\tConnection Accepted",
                                          "<t> " + before + "\n\tReconnect to trading system"};
    EXPECT_EQ(old, headings(before));
    const std::vector<std::string> now = {"<t> " + after + "\n\tConnection Accepted",
                                          "<t> " + after + "\n\tSubmit Order"};
    EXPECT_EQ(now, headings(after));
}

// A received notify's record carries the prefix of the record as the
// notify found it: the first notify after a reconnection accepted with
// another trading-session id shows the new id, the one before it the old.
TEST_F(ConnectionRecordsTest, NotifiesAfterAReconnectionCarryTheNewTradingSessionId)
{
    ASSERT_EQ(KVATUTransLog::theAppLog, &log);
    KVPeerConnectReply second = Reply(24);
    second.tradingSessionId = KVATPTSSessionId(5, 2, 0);
    // Orders answered, and the two connects scripted.
    peer.setAcceptingTradingSystem(Reply(24));
    peer.setConnectScript({Reply(24), second});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    const std::string before = connection->Prefix();
    KVATI_ORDER_DESC order = OrderSample();
    ASSERT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_ORDER, &order));
    // The first notification has to be processed before the line drops, or its record would not be
    // sure to carry the old prefix.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::ORDER_QUEUED) == 1; }));

    ASSERT_TRUE(Reconnect(*connection));
    const std::string after = connection->Prefix();
    // With equal prefixes both counts below would look at the same records and the test would say
    // nothing about the change.
    ASSERT_NE(before, after);
    // Filled afresh, so that nothing the first post may have left in the struct goes into the
    // second order.
    order = OrderSample();
    ASSERT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_ORDER, &order));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::ORDER_QUEUED) == 2; }));

    // Matches from the start of the record through the line break after the heading, so a longer
    // heading that merely begins with these words is not counted.
    auto queued = [this](const std::string& prefix) {
        const std::string heading = "<t> " + prefix + "\n\tOrder Queued\n";
        size_t count = 0;
        for (const std::string& record : Records(prefix))
            count += record.compare(0, heading.size(), heading) == 0 ? 1 : 0;
        return count;
    };
    EXPECT_EQ(1u, queued(before));
    EXPECT_EQ(1u, queued(after));
}

TEST_F(ConnectionRecordsTest, SubscribeUsersRequestIsRecordedWithItsUsers)
{
    ASSERT_EQ(KVATUTransLog::theAppLog, &log);
    peer.setSubscribableUsers({"carol", "dave"});
    // The login has subscribed users.
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE,
                   LoginAnswer(nullptr, [](KVATPSystemReplyMessage& reply) { reply.SetInternalPermissioning(0x1); }));
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    // Waiting until the peer has the request makes sure that it was sent before the log is read.
    auto request = peer.waitFor(SessionManagerPeer::OfType(KVATPSubscribeUserMessage::MESSAGE_TYPE, 58), 2000);
    ASSERT_TRUE(request);
    // Other records of the connection, such as its acceptance, are left out; the test is about
    // this request alone and expects it to be recorded once.
    std::vector<std::string> subscribe;
    for (const std::string& record : Records(connection->Prefix()))
        if (record.find("Subscribe Users") != std::string::npos)
            subscribe.push_back(record);
    ASSERT_EQ(1u, subscribe.size());
    const std::string head = "<t> " + connection->Prefix() + "\n\tSubscribe Users Request: ";
    // The order of the users is not fixed, so both are accepted. A space follows each name, the
    // last one included, which is why one stands before the line breaks.
    EXPECT_TRUE(subscribe[0] == head + "carol dave \n\n" || subscribe[0] == head + "dave carol \n\n") << subscribe[0];
}

// ---------------------------------------------------------------- managed posting

// A login answered with the user type and managed user type of a row.
TEST_F(ConnectionTest, BrokersMarkTheRequestsOfManagedUsersOnly)
{
    constexpr unsigned int kBroker = 0x80000;    // BROKER_OMBRIX_ENABLED
    constexpr unsigned int kManaged = 0x100000;  // MANAGED_ORDERS_ENABLED
    constexpr unsigned int kMark = 0x800000;     // MANAGED_ORDER
    // A row gives the login's types and permission flags, the request with its two sets of
    // preferences, and what must reach the peer and remain in the caller's struct.
    struct Row {
        unsigned int userType;
        unsigned int flags;
        unsigned int managedUserType;
        unsigned int command;  // 1 market, 3 order
        unsigned int preferences;
        unsigned int commandPreferences;
        unsigned int sentPreferences;  // CMDPREF: the command's, else the struct's
        bool named;                    // user and requestor names written
        bool marked;                   // the mark left in the struct's own preferences
    };
    // A user of type 4 with the broker flag gets the mark added when the managed type is 2:
    // command preferences 0x1 go out as 0x800001. With managed type 3 a mark given by the caller
    // is taken out: 0x800001 goes out as 0x1, whichever set it came in. A user of type 1 keeps a
    // given mark only with the managed flag and only for a market; the same flag with an order, or
    // the broker flag instead, loses it.
    const Row rows[] = {
        {4, kBroker, 2, 3, 0, 0, kMark, true, true},           {4, kBroker, 2, 3, 0, 0x1, kMark | 0x1, true, true},
        {4, kBroker, 2, 1, 0, 0, kMark, true, true},           {4, kBroker, 3, 3, kMark | 0x1, 0, 0x1, false, false},
        {4, kBroker, 3, 3, 0, kMark | 0x1, 0x1, false, false}, {4, kBroker, 3, 1, kMark, 0, 0, false, false},
        {1, kManaged, 0, 1, kMark, 0, kMark, false, true},     {1, 0, 0, 1, kMark, 0, 0, false, false},
        {1, kManaged, 0, 3, kMark, 0, 0, false, false},        {1, kBroker, 2, 3, kMark, 0, 0, false, false},
    };
    Open();
    int n = 0;
    for (const Row& row : rows) {
        // A name of its own gives the row a fresh login and connection, and lets the name fields
        // sent be told apart from those of earlier rows.
        const std::string name = "user" + std::to_string(++n);
        SCOPED_TRACE(name);
        auto identity = [row](KVATPUserIdInfo& user) {
            user.userType(row.userType);
            user.managedUserType(row.managedUserType);
        };
        // The login answer and the connect reply must be in place before LoggedIn and Connect,
        // which trigger them.
        peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, LoginAnswer(identity, nullptr, true));
        peer.setConnectScript({Reply(24, 0, row.flags)});
        // The callback counts run on through the rows, so the wait below looks for an increase
        // over this value and not for a fixed number.
        const size_t accepted = calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED);
        KVATIUserSession* user = LoggedIn(name.c_str(), row.userType);
        ASSERT_NE(nullptr, user);
        ASSERT_EQ(row.userType, user->GetUserType());
        user->Connect(nullptr, Ts());
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > accepted; }));
        KVATIConnectionFull* connection = KVATILoginConnections::FindConnection(*user, kTs);
        ASSERT_NE(nullptr, connection);

        KVATI_MARKET_DESC market;
        std::memset(&market, 0, sizeof market);
        market.instrument = "GB 5Y";
        market.side = 1;
        market.preferences = row.preferences;
        KVATI_ORDER_DESC order = OrderSample();
        order.price = 0;
        order.size = 0;
        order.preferences = row.preferences;
        // Post takes an untyped pointer, so the struct has to fit the command: the market for 1,
        // the order for 3.
        void* data = row.command == 1 ? static_cast<void*>(&market) : static_cast<void*>(&order);
        // Waiting for the post numbered `posts + 1` skips those of the earlier rows, which the
        // peer still has on record.
        const size_t posts = PeerCount(7);
        user->Post(connection->GetId(), row.command, data, row.commandPreferences);
        auto sent = peer.waitFor(SessionManagerPeer::OfType(KVATPPostMessage::MESSAGE_TYPE), 2000, posts + 1);
        ASSERT_TRUE(sent);
        EXPECT_EQ(row.command, sent->command);
        EXPECT_EQ(row.sentPreferences, sent->number(0xFF06));
        // An unnamed request must leave both name fields empty, not filled with the user who
        // posted it.
        EXPECT_EQ(row.named ? name : "", sent->text(0xFBB7));  // REQUESTOR_NAME
        EXPECT_EQ(row.named ? name : "", sent->text(0xFF01));  // USERNAME
        // Post works on the caller's struct itself, so the mark it adds or removes there is
        // visible after the call.
        const unsigned int own = row.command == 1 ? market.preferences : order.preferences;
        EXPECT_EQ(row.marked, (own & kMark) != 0);
        // Apart from the mark, the caller's bits must be left alone: a struct that came with
        // 0x800001 still has its 0x1.
        EXPECT_EQ(row.preferences & ~kMark, own & ~kMark);
    }
}

// ---------------------------------------------------------------- inbound

class ConnectionNotifyTest : public ConnectionTest {
protected:
    // The preferences are one object for the whole process. Switching the feed off here also
    // covers a test that stopped at a failed assertion, so the next test does not start with it
    // on.
    void TearDown() override
    {
        KVATIPreferences::instance().enableAllTradesFeed(false);
        ConnectionTest::TearDown();
    }
    // Gives nullptr if no connection came up, so the callers assert on the result before they use
    // it.
    KVATIConnectionFull* OnLine(unsigned int tradeControlFlags = 0)
    {
        peer.setConnectScript({Reply(24, 0, tradeControlFlags)});
        Open();
        return Connected();
    }
    // The notify names the trading session of Reply(24), the one OnLine connects with, so it is
    // meant for the connection under test. The status is a by-value parameter and stays valid
    // while the message is built from its address.
    void InjectNotify(unsigned int command, KVATI_CMD_STATUS_DESC status, KVATI_ORDER_DESC* order)
    {
        auto notify = std::make_unique<KVATPNotifyMessage>(command, &status, kTs, order);
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(Reply(24).tradingSessionId);
        Inject(std::move(notify));
    }
};

TEST_F(ConnectionNotifyTest, AllTradesFeedHandsOverTheConfirmationAndWantsItAcknowledged)
{
    ASSERT_NE(nullptr, OnLine());
    struct Row {
        bool feed;
        unsigned int acknowledgement;  // set by the callback; 1 leaves it as it is
        std::string expectedTradeId;   // read from what the callback got
        bool refused;
    };
    // The first two rows show that neither the plain order nor an untouched confirmation counts as
    // refused. Only the explicit 0 of the third row must raise an error.
    const Row rows[] = {{false, 1, "T1", false}, {true, 1, "T1", false}, {true, 0, "T1", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.feed) + "/" + std::to_string(row.acknowledgement));
        KVATIPreferences::instance().enableAllTradesFeed(row.feed);
        std::string tradeId;
        // The callback's data has a different type in the two modes: the order itself with the
        // feed off, a confirmation that wraps the order with it on. The cast has to follow
        // `row.feed`, since the pointer carries no type.
        calls.copyData = [&](KVConnectionEvent& e, void* data) {
            if (e.event != 14 || data == nullptr)
                return;
            if (!row.feed) {
                tradeId = static_cast<KVATI_ORDER_DESC*>(data)->tradeId;
                return;
            }
            auto* confirm = static_cast<KVATITradeConfirmInfo*>(data);
            tradeId = confirm->getOrder()->tradeId;
            // With 1 the callback does not call acknowledge at all, which tests the confirmation's
            // default.
            if (row.acknowledgement != 1)
                confirm->acknowledge(row.acknowledgement);
        };
        KVATI_ORDER_DESC order = OrderSample();
        order.price = 0;
        order.size = 0;
        order.tradeId = "T1";
        order.tradeSize = 5;
        const size_t before = calls.count(KVATPSystemCommand::TRADE_CONFIRMATION);
        // Errors add up over the rows, so the check below compares with this count: a refused row
        // adds exactly one, the others none.
        const size_t errors = dispatchErrors.size();
        InjectNotify(14, KVATI_CMD_STATUS_DESC{0, "Done"}, &order);
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::TRADE_CONFIRMATION) > before; }));
        // The error can only come after the callback has returned without an acknowledgement, so
        // the messages are pumped a little longer. This also gives a wrongly raised error time to
        // show in the rows that expect none.
        PumpQuiet(50);
        // The callback refers to this pass's `tradeId` and `order`, so it must not be called after
        // the pass ends.
        calls.copyData = nullptr;
        EXPECT_EQ(row.expectedTradeId, tradeId);
        // Has to stop the test on failure, because back() below needs an error to be there.
        ASSERT_EQ(errors + (row.refused ? 1 : 0), dispatchErrors.size());
        if (row.refused) {
            EXPECT_EQ(KVATI_ERR_TRADE_NOT_ACKNOWLEDGED, dispatchErrors.back().GetError());
            EXPECT_EQ(KVATUErr::INFORMATION, dispatchErrors.back().GetErrorLevel());
            EXPECT_STREQ("Trade [T1] not acknowledged", dispatchErrors.back().GetText());
        }
    }
}

// Trade control flag 0x1000: a delivered order gets accept, refuse and amend
// (0x7) as its checkout flags, a trade confirmation gets them added.
TEST_F(ConnectionNotifyTest, TradeControlFlag0x1000GivesOrdersAndTradesTheirCheckoutPermissions)
{
    ASSERT_NE(nullptr, OnLine(0x1000));
    std::vector<std::pair<unsigned int, uint32_t>> seen;  // event, the order's checkout flags
    calls.copyData = [&](KVConnectionEvent& e, void* data) {
        if (data != nullptr && (e.event == 10 || e.event == 14))
            seen.emplace_back(e.event, static_cast<KVATI_ORDER_DESC*>(data)->clientCheckoutFlags);
    };
    KVATI_ORDER_DESC order = OrderSample();
    // A bit outside 0x7 tells replacing from adding: the order's 0x8 becomes 0x7, while the
    // trade's becomes 0x8 | 0x7 = 0xF.
    order.clientCheckoutFlags = 0x8;
    InjectNotify(10, KVATI_CMD_STATUS_DESC{0, "Queued"}, &order);
    order.price = 0;
    order.size = 0;
    order.tradeId = "T1";
    order.tradeSize = 5;
    InjectNotify(14, KVATI_CMD_STATUS_DESC{0, "Done"}, &order);
    // The trade was injected after the order, so its callback is the one to wait for; the
    // comparison below then checks both events and their sequence.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::TRADE_CONFIRMATION) > 0; }));
    calls.copyData = nullptr;
    const std::vector<std::pair<unsigned int, uint32_t>> expected = {{10, 0x7}, {14, 0xF}};
    EXPECT_EQ(expected, seen);
}

TEST_F(ConnectionNotifyTest, TradingSystemStatusReachesTheConnectionWithItsText)
{
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    for (int code : {12, 13}) {
        KVATI_CMD_STATUS_DESC desc{code, code == 12 ? "Trading system 7 down" : "Trading system 7 up"};
        auto reply = std::make_unique<KVATPSystemReplyMessage>(29, &desc, "alice", "S1", "", 0);
        KVATPTradingSystemDetails d;
        d.tradingSystemId = kTs;
        reply->AddTradingSystem(d);
        // Taken for each code, so that the callback for 13 is not mistaken for the earlier one for
        // 12.
        const size_t before = calls.count(KVATPSystemCommand::STATUS);
        Inject(std::move(reply));
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::STATUS) > before; }));
        EXPECT_EQ(code, calls.last(29).status);
        EXPECT_EQ(desc.text, calls.last(29).text);
        EXPECT_EQ(kTs, calls.last(29).data);
    }
}

TEST_F(ConnectionNotifyTest, CallbacksStampTheirMessageAndNameItsTimeWhenSlow)
{
    // Set before the connection is made. Durations are then measured on this clock, and the checks
    // can expect exactly 1500 instead of a range.
    testClock = std::make_unique<KVTestEngineClock>(5000);
    KVATIConnectionFull* connection = OnLine();
    ASSERT_NE(nullptr, connection);
    KVATI_CMD_STATUS_DESC none{0, nullptr};
    // Each callback takes 1500 ms on the engine's clock.
    calls.copyData = [this](KVConnectionEvent&, void*) { testClock->Advance(1500); };

    // The message given to the callback carries its start and end ticks.
    KVATPTextMessage own("S1", kTs, Reply(24).tradingSessionId, "tag", "hello");
    // Called directly and not through the message queue, so the message stays in the test's hands
    // and its ticks can be read afterwards.
    connection->InvokeCallback(40, &none, nullptr, &own);
    EXPECT_EQ(1500u, own.GetEndCallbackTime() - own.GetStartCallbackTime());
    // A difference alone would not show that the start was stamped; it must hold a real tick of
    // the clock.
    EXPECT_NE(0u, own.GetStartCallbackTime());

    // A slow callback names the time stamp of the message being dispatched,
    // when it has one.
    struct Row {
        bool stamped;
        std::string tail;
    };
    // The stamp is in seconds plus milliseconds: 1000000 s is 11 days and 49600 s, which is
    // 13:46:40, and the second field adds the 250.
    const Row rows[] = {{true, "] 13:46:40:250"}, {false, " millisecondsan\n\t"}};
    for (const Row& row : rows) {
        auto text = std::make_unique<KVATPTextMessage>("S1", kTs, Reply(24).tradingSessionId, "tag",
                                                       row.stamped ? "stamped" : "plain");
        if (row.stamped)
            *text << KVATPField::DateTime(0xFC1F, 1000000) << KVATPField::UInt32(0xFC20, 250);
        const size_t before = calls.count(KVATPSystemCommand::TEXT_MESSAGE);
        // Only what is logged from here on is searched, or a line of an earlier callback could
        // satisfy the row.
        const size_t mark = Topics().size();
        Inject(std::move(text));
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::TEXT_MESSAGE) > before; }));
        const std::string topics = Topics().substr(mark);
        EXPECT_NE(std::string::npos, topics.find("Connection callback [Text Message]: 1500 milliseconds"));
        EXPECT_NE(std::string::npos, topics.find(row.tail)) << topics;
    }
    // The callback would otherwise go on advancing the clock for whatever is still dispatched.
    calls.copyData = nullptr;
}

// ---------------------------------------------------------------- disconnect and recovery

TEST_F(ConnectionTest, DisconnectWhileLoggingOutIsAnsweredLocallyAndSendsNothing)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    // Taken before the logout, so the wait below finds the message that this logout sends and no
    // earlier one.
    const size_t logouts = PeerCount(3);
    manager->Logout(login->GetSessionId(), 0);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DISCONNECT_ACCEPTED) > 0; }));
    // The status, text and trading system must read like a normal successful disconnect, although
    // the peer never got a request for it.
    EXPECT_EQ(0, calls.last(27).status);
    EXPECT_EQ("Successful", calls.last(27).text);
    EXPECT_EQ(kTs, calls.last(27).info.tradingSystemId);
    // Barrier: the logout, sent after the disconnect was decided, is the
    // peer's next message, and no Disconnect came before it.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPLogoutMessage::MESSAGE_TYPE), 2000, logouts + 1));
    EXPECT_EQ(0u, PeerCount(KVATPDisconnectMessage::MESSAGE_TYPE));
    EXPECT_NE(std::string::npos, Topics().find("Disconnect (User logging out)"));
}

TEST_F(ConnectionTest, LoggingOutOrClosingDuringRecoveryReturnsAtOnce)
{
    // `end` is the action being timed. It gets the user of its own row, since each row logs in
    // another one.
    struct Row {
        const char* user;
        std::function<void(KVATIUserSession&)> end;
    };
    const Row rows[] = {
        {"ann",
         [this](KVATIUserSession& user) {
             const size_t before = calls.count(KVATPSystemCommand::DISCONNECT_ACCEPTED);
             manager->Logout(user.GetSessionId(), 0);
             ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::DISCONNECT_ACCEPTED) > before; }));
             // The connection must be gone from the login once its disconnect has been reported,
             // even though its reconnect thread had a minute left to wait.
             EXPECT_EQ(nullptr, KVATILoginConnections::FindConnection(user, kTs));
         }},
        {"ben",
         [this](KVATIUserSession&) {
             // This row has to be the last: it destroys the manager that logins and connections
             // need. The message flows are stopped before that.
             manager->StopMessageFlows();
             manager.reset();
         }},
    };
    // Real waits: the thread sits in a first wait of a minute.
    KVATIReconnectTiming timing;
    // A minute against the limit of one second below leaves no doubt: an end that sat out the wait
    // would fail by far.
    timing.firstWaitMs = [] { return 60000u; };
    KVATIReconnectTiming::Set(timing);
    peer.setConnectScript({Reply(24)});
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.user);
        KVATIUserSession* user = LoggedIn(row.user);
        ASSERT_NE(nullptr, user);
        const size_t accepted = calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED);
        user->Connect(nullptr, Ts());
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > accepted; }));
        KVATIConnectionFull* connection = KVATILoginConnections::FindConnection(*user, kTs);
        ASSERT_NE(nullptr, connection);
        // Delivered directly, without the queue, so both statuses have been handled when the calls
        // return and the thread can be checked at once without pumping.
        connection->DeliverStatus(12, 0);
        connection->DeliverStatus(13, 0);
        ASSERT_TRUE(connection->IsReconnectActive());
        const auto start = std::chrono::steady_clock::now();
        row.end(*user);
        // The measured time includes the pumping in the first row and the destruction of the
        // manager in the second.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// The reconnect thread's end, held by the test: the hook tells that the
// thread is about to try the lock and waits until the test holds it.
struct KVRaceGate {
    // Guards `atEnd` and `go`, the two conditions waited for through `changed`. The two atomics
    // are also used outside it.
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool atEnd;
    static bool go;
    // Lets one call of the hook through to the gate; that call takes it back to false.
    static std::atomic<bool> armed;
    // Set: the hook fails once released, as an allocation there could.
    static std::atomic<bool> fail;
    static void BeforeEnding(KVATIConnectionFull&)
    {
        // The reconnect thread may reach its end more than once, and a later recovery comes here
        // too. The exchange makes only the first call after arming wait; the others return at once
        // and do not hold up the thread.
        if (!armed.exchange(false))
            return;
        std::unique_lock<std::mutex> lock(mutex);
        // Set under the mutex and before the wait, so the test can release the hook only after it
        // has seen it arrive. The wait gives up the mutex meanwhile.
        atEnd = true;
        changed.notify_all();
        // Checking `go` means a wake-up without a release does not count. After five seconds the
        // thread goes on regardless, so a test that failed before releasing it does not block it
        // for good.
        changed.wait_for(lock, std::chrono::seconds(5), [] { return go; });
        // Thrown on the reconnect thread, out of the hook and into the code that called it; the
        // lock is released as the exception leaves.
        if (fail)
            throw std::bad_alloc();
    }
};
std::mutex KVRaceGate::mutex;
std::condition_variable KVRaceGate::changed;
bool KVRaceGate::atEnd = false;
bool KVRaceGate::go = false;
std::atomic<bool> KVRaceGate::armed{false};
std::atomic<bool> KVRaceGate::fail{false};

// Brings a connection to the moment when its reconnect thread has done its work but has not ended,
// so that the tests choose what happens in between.
class RecoveryEndTest : public ConnectionTest {
protected:
    // A connection whose recovery brought the line back and whose reconnect
    // thread now waits in the hook, about to decide whether to end; with
    // `fail` it fails once released.
    void HoldRecoveryAtItsEnd(KVATIConnectionFull*& connection, bool fail)
    {
        peer.setConnectScript({Reply(24)});
        Open();
        // The connection goes back through the reference parameter, because the fatal assertions
        // used here need a function that returns void. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE, since a failure here only leaves this function.
        connection = Connected();
        ASSERT_NE(nullptr, connection);
        // The gate is static and keeps the values of the test before, so it is reset while the
        // hook is not yet armed.
        KVRaceGate::atEnd = false;
        KVRaceGate::go = false;
        KVRaceGate::fail = fail;
        KVATIReconnectRaceSeam::SetBeforeEnding(&KVRaceGate::BeforeEnding);
        // Armed last, when flags and hook are ready, and before the status that leads to the
        // reconnect thread.
        KVRaceGate::armed = true;

        InjectStatus(12);
        ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == KVATIConnection::offLine; }));
        InjectStatus(13);
        // The first acceptance came from Open, the second is the recovery's; after it the thread
        // heads for its end.
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));
        std::unique_lock<std::mutex> lock(KVRaceGate::mutex);
        // The condition is checked before sleeping, so it does not matter if the thread arrived
        // first. On return the thread is known to be in the hook.
        ASSERT_TRUE(KVRaceGate::changed.wait_for(lock, std::chrono::seconds(5), [] { return KVRaceGate::atEnd; }));
    }
};

TEST_F(RecoveryEndTest, StatusInTheReconnectThreadsLastMomentKeepsExactlyOneThread)
{
    KVATIConnectionFull* connection = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldRecoveryAtItsEnd(connection, false));
    // The statuses arrive while the thread is deciding to end: it finds the
    // lock taken and goes round again, and the status finds it active.
    KVMutexLock& reconnectLock = KVATIReconnectRaceSeam::ReconnectLock(*connection);
    // Taken before the thread is released, so that its try for the lock is sure to fail.
    reconnectLock.acquire();
    {
        // Changed under the mutex: otherwise the hook could check `go`, miss the change and its
        // notification, and sleep until the time limit.
        std::lock_guard<std::mutex> lock(KVRaceGate::mutex);
        KVRaceGate::go = true;
    }
    KVRaceGate::changed.notify_all();
    connection->DeliverStatus(12, 0);
    connection->DeliverStatus(13, 0);
    // The second loss and return have been taken in while the first thread is still there; no new
    // thread is needed for this state.
    EXPECT_EQ(KVATIConnection::reconnecting, connection->GetState());
    // Released only after both statuses have been handled, so the thread cannot take the lock and
    // end before them.
    reconnectLock.release();
    EXPECT_TRUE(connection->IsReconnectActive());

    // The acceptances count from the start of the test: one from Open, one from the first recovery
    // and one from the recovery asked for during the thread's end.
    ASSERT_TRUE(PumpUntil(
        [&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 3 && !connection->IsReconnectActive(); }));
    EXPECT_EQ(KVATIConnection::onLine, connection->GetState());
    EXPECT_EQ(3u, peer.connectCount());
    std::string topics = Topics();
    // Two recoveries with one start and one closing line show that the same thread did both.
    EXPECT_EQ(1u, Occurrences(topics, "Recovery started"));
    EXPECT_EQ(1u, Occurrences(topics, "Closing recovery handler after ["));

    // Once the thread has ended, a status starts a new one.
    InjectStatus(12);
    ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == KVATIConnection::offLine; }));
    InjectStatus(13);
    ASSERT_TRUE(PumpUntil(
        [&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 4 && !connection->IsReconnectActive(); }));
    // Safe to clear at this point because the wait above has seen the second thread end.
    KVATIReconnectRaceSeam::SetBeforeEnding(nullptr);
    topics = Topics();
    // The topics cover the whole test, so the counts include the first thread: one start and one
    // closing line more than before.
    EXPECT_EQ(2u, Occurrences(topics, "Recovery started"));
    EXPECT_EQ(2u, Occurrences(topics, "Closing recovery handler after ["));
    EXPECT_EQ(4u, peer.connectCount());
}

// Unlike the test before, this one leaves the reconnect lock alone; the thread ends through the
// exception thrown in the hook.
TEST_F(RecoveryEndTest, FailureAtTheReconnectThreadsEndLeavesTheLineForTheNextStatus)
{
    KVATIConnectionFull* connection = nullptr;
    ASSERT_NO_FATAL_FAILURE(HoldRecoveryAtItsEnd(connection, true));
    // The line is lost again while the thread is ending, and the thread
    // then fails: the next status must still start a recovery.
    connection->DeliverStatus(12, 0);
    connection->DeliverStatus(13, 0);
    // The statuses found the thread still active and left the work to it, so its failure would
    // leave this recovery undone.
    EXPECT_EQ(KVATIConnection::reconnecting, connection->GetState());
    {
        std::lock_guard<std::mutex> lock(KVRaceGate::mutex);
        KVRaceGate::go = true;
    }
    KVRaceGate::changed.notify_all();
    // The active mark must be cleared on the way out through the exception as well, or later
    // statuses would keep relying on a thread that is gone.
    ASSERT_TRUE(PumpUntil([&] { return !connection->IsReconnectActive(); }));
    KVATIReconnectRaceSeam::SetBeforeEnding(nullptr);
    // The flag is static like the rest of the gate, and the recovery below is meant to succeed.
    KVRaceGate::fail = false;
    // The state must fall back from reconnecting, which would claim a recovery that nobody is
    // carrying out.
    EXPECT_EQ(KVATIConnection::offLine, connection->GetState());

    // Only the return is sent: the line is already offLine, so no new loss is needed to start a
    // recovery.
    InjectStatus(13);
    // The third acceptance is this recovery's. The failed one added none after those of Open and
    // the first recovery.
    ASSERT_TRUE(PumpUntil([&] {
        return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 3 && !connection->IsReconnectActive();
    })) << "callbacks 24: "
        << calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED)
        << ", thread active: " << connection->IsReconnectActive() << ", state: " << connection->GetState()
        << ", connects: " << peer.connectCount() << "\n"
        << Topics();
    EXPECT_EQ(KVATIConnection::onLine, connection->GetState());
}

}  // namespace
