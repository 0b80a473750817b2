// Label: slow
// The order road through the exported functions against the loopback
// session-manager peer: open the session, log in, connect to a trading
// system, post an order, and get its notification on the connection
// callback; and what becomes of orders posted when the line is reset. Each
// test runs in a process of its own.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "application/application_object.h"
#include "engine/common/engine_timing.h"
#include "protocol/core/command_ids.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "support/api_process_test_support.h"
#include "support/callback_recorder.h"
#include "support/order_samples.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int kTs = 7;

using OrderRoad = KVApiSessionTest;

TEST_F(OrderRoad, AnOrderComesBackAsItsNotification)
{
    SessionManagerPeer peer;
    KVATPTradingSystemDetails system;
    system.tradingSystemId = kTs;
    peer.setTradingSystems({system});
    KVPeerConnectReply accepted;
    peer.setConnectScript({accepted});
    // The trading system queues every order it is sent.
    peer.setAnswer(KVATPPostMessage::MESSAGE_TYPE, [accepted](const KVPeerMessage& received, KVATPMessage&) {
        SessionManagerPeer::Messages out;
        if (received.command != 3)
            return out;
        KVATI_ORDER_DESC order = OrderSample();
        KVATI_CMD_STATUS_DESC queued{0, "Order queued"};
        auto notify = std::make_unique<KVATPNotifyMessage>(10, &queued, kTs, &order);
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(accepted.tradingSessionId);
        out.push_back(std::move(notify));
        return out;
    });
    ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));

    KVEventRecorder system_, trading;
    ASSERT_EQ(0, KVATILogin("alice", "secret", 0, &KVEventRecorder::Callback, &system_, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return system_.has(1); }));
    ASSERT_EQ(0, KVATIConnect("S1", "secret", kTs, 0, &KVEventRecorder::ConnectionCallback, &trading, nullptr));
    KVRecordedEvent connected{};
    ASSERT_TRUE(pumpUntil([&] { return trading.has(24, &connected); }));

    KVATI_ORDER_DESC order = OrderSample();
    ASSERT_EQ(0, KVATIPostMessage("S1", connected.connectionId, KVATPUserCommand::SUBMIT_ORDER, &order, 0));
    KVRecordedEvent queued{};
    ASSERT_TRUE(pumpUntil([&] { return trading.has(10, &queued); }));
    EXPECT_EQ("GB 5Y", queued.name);
    EXPECT_EQ("Order queued", queued.text);

    // A command without a builder on the connection is refused.
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND,
              KVATIPostMessage("S1", connected.connectionId, KVATPUserCommand::CANCEL_USER_MARKETS, &order, 0));
}

// Holds the inbound thread inside the new-message callback of the first
// message queued after arm(), until release(): a library busy with a message
// has not yet read the reset behind it, so the next send is the first to
// meet the dead line. The library signals a message after queuing it, so the
// signal of a message queued before arm() may come late, when the test has
// already dispatched that message: such a signal finds the application's
// queue empty and passes. Parked on it, the gate would let the reset come
// while the order posted after arm() may still be unread in the server's
// buffers, taken by the kernel as sent, where no signal can reach it.
class InboundGate {
public:
    static void Signal(void* data) { static_cast<InboundGate*>(data)->pass(); }
    // The next message queued for the application parks its thread.
    void arm()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed = true;
        m_parked = false;
        m_released = false;
    }
    bool waitParked()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_parked; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_armed || KVATIApp::Instance()->GetInboundQueue().count() == 0)
            return;
        m_armed = false;
        m_parked = true;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_released; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_parked = false;
    bool m_released = false;
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// A login connected to a trading system that queues every order it is sent
// (Notify 10, the order echoed), while the test resets the line.
class OrdersAtAReset : public KVApiSessionTest {
protected:
    void SetUp() override
    {
        KVApiSessionTest::SetUp();
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kTs;
        peer.setTradingSystems({system});
        peer.setAcceptingTradingSystem();
        // No heartbeats: the orders are the only requests that meet a reset.
        KVATISetHeartbeatSendMode(0);
        KVATISetNewMessageCallback(&InboundGate::Signal, &gate);
        ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
        ASSERT_EQ(0, KVATILogin("alice", "secret", 0, &KVEventRecorder::Callback, &system_, nullptr));
        ASSERT_TRUE(pumpUntil([&] { return system_.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 1; }));
        ASSERT_EQ(0, KVATIConnect(sessionId().c_str(), "secret", kTs, 0, &KVEventRecorder::ConnectionCallback, &trading,
                                  nullptr));
        ASSERT_TRUE(pumpUntil([&] { return trading.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 1; }));
    }
    void TearDown() override
    {
        gate.release();
        KVApiSessionTest::TearDown();
        KVATISetNewMessageCallback(nullptr, nullptr);
    }

    // The session id of the latest login (a restored login may get a new one).
    std::string sessionId() const { return system_.last(KVATPSystemCommand::LOGIN_ACCEPTED).sessionId; }
    // The connection id of the latest Connection Accepted.
    unsigned int connectionId() const { return trading.last(KVATPSystemCommand::CONNECTION_ACCEPTED).connectionId; }
    // Posts an order for instrument; its code.
    int post(const std::string& instrument)
    {
        KVATI_ORDER_DESC order = OrderSample();
        order.instrument = instrument.c_str();
        return KVATIPostMessage(sessionId().c_str(), connectionId(), 3, &order, 0);
    }
    // How often each instrument came back queued (10) or rejected (11).
    std::map<std::string, int> outcomes() const
    {
        std::map<std::string, int> seen;
        for (const KVRecordedEvent& s : trading.events())
            if (s.event == KVATPSystemCommand::ORDER_QUEUED || s.event == KVATPSystemCommand::ORDER_REJECTED)
                ++seen[s.name];
        return seen;
    }
    // The instruments without an outcome, separated by blanks.
    std::string withoutOutcome(const std::vector<std::string>& instruments) const
    {
        const std::map<std::string, int> seen = outcomes();
        std::string missing;
        for (const std::string& instrument : instruments)
            if (seen.count(instrument) == 0)
                missing += "[" + instrument + "] ";
        return missing;
    }
    size_t statusCount(int status) const
    {
        size_t n = 0;
        for (const KVRecordedEvent& e : system_.events())
            n += e.event == KVATPSystemCommand::STATUS && e.status == status ? 1 : 0;
        return n;
    }
    // Dispatches until nothing more comes for a moment.
    static void pumpQuietly()
    {
        for (int i = 0; i < 500 && KVATIWaitMessage(100) == 0; ++i) {}
    }
    std::string transactions() const
    {
        std::ifstream in(fileStartingWith("OMBX_transaction"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    SessionManagerPeer peer;
    InboundGate gate;
    KVEventRecorder system_;
    KVEventRecorder trading;
};

// The reset reaches the library while it is busy with the answer to the
// first order, so the second order's send is the one that fails: that order
// is rejected first, as the two queued behind it are, each once and in order.
TEST_F(OrdersAtAReset, AnOrderWhoseSendFailsIsRejectedBeforeThoseBehindIt)
{
    gate.arm();
    ASSERT_EQ(0, post("GB 1"));
    ASSERT_TRUE(gate.waitParked());
    ASSERT_TRUE(peer.drop());
    for (const char* instrument : {"GB 2", "GB 3", "GB 4"})
        ASSERT_EQ(0, post(instrument)) << "the library has not seen the reset yet";
    const std::atomic<bool> never{false};
    for (int i = 0; i < 250 && transactions().find("] send failed\n") == std::string::npos; ++i)
        KVATIEngineTiming::Wait(20, never);
    gate.release();

    ASSERT_TRUE(pumpUntil([&] {
        return trading.count(KVATPSystemCommand::ORDER_REJECTED) == 3 && statusCount(19) == 1;
    })) << "rejected: "
        << trading.count(KVATPSystemCommand::ORDER_REJECTED);
    // The restoration settles: the login and its connection come back.
    ASSERT_TRUE(pumpUntil([&] {
        return system_.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2 &&
               trading.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2;
    }));
    pumpQuietly();
    std::vector<std::string> rejected;
    for (const KVRecordedEvent& s : trading.events())
        if (s.event == KVATPSystemCommand::ORDER_REJECTED) {
            rejected.push_back(s.name);
            EXPECT_EQ(18, s.status);
            EXPECT_EQ("Connection to session manager is down", s.text);
        }
    EXPECT_EQ((std::vector<std::string>{"GB 2", "GB 3", "GB 4"}), rejected);
    EXPECT_EQ(1u, trading.count(KVATPSystemCommand::ORDER_QUEUED)) << "GB 1 was answered";
    EXPECT_EQ(3u, Occurrences(topics(), "Rejecting submit order for trading system [7]"));

    // The failed send and then the three orders not sent, by their sequence
    // numbers, each once.
    const std::string record = transactions();
    const size_t failed = record.find("] send failed\n");
    ASSERT_NE(std::string::npos, failed);
    const size_t open = record.rfind("Message [", failed);
    ASSERT_NE(std::string::npos, open);
    const unsigned long seqno = std::stoul(record.substr(open + 9));
    size_t at = failed;
    for (unsigned long n = seqno; n < seqno + 3; ++n) {
        const std::string line = "Message [" + std::to_string(n) + "] not sent\n";
        EXPECT_EQ(1u, Occurrences(record, line)) << line;
        EXPECT_LT(at, record.find(line)) << line;
        at = record.find(line);
    }
    EXPECT_EQ(1u, Occurrences(record, "Message [" + std::to_string(seqno) + "] send failed\n"));
}

// Orders posted in a loop through several resets and the recoveries after
// them: every order posted with code 0 comes back once, queued by the
// trading system or rejected by the library, never both and never twice.
// Every other reset finds the library busy (the gate), so that orders are
// still taken after the line is dead and the first of them fails to send.
// Before each reset the line is quiet (every order answered), so that none is
// left unread in the server's buffers, where no signal can reach it.
TEST_F(OrdersAtAReset, EveryOrderPostedAcrossResetsIsAnsweredOrRejectedOnce)
{
    std::vector<std::string> posted;
    int next = 0;
    auto postOne = [&] {
        const std::string instrument = "GB " + std::to_string(++next);
        if (post(instrument) == 0)
            posted.push_back(instrument);
    };
    const std::atomic<bool> never{false};
    const size_t resets = 4;
    for (size_t reset = 1; reset <= resets; ++reset) {
        SCOPED_TRACE(reset);
        for (int i = 0; i < 10; ++i)
            postOne();
        ASSERT_TRUE(pumpUntil([&] { return withoutOutcome(posted).empty(); })) << withoutOutcome(posted);
        const bool busy = reset % 2 == 1;
        const size_t failures = Occurrences(transactions(), "] send failed\n");
        if (busy) {
            gate.arm();
            postOne();
            ASSERT_TRUE(gate.waitParked());
        }
        ASSERT_TRUE(peer.drop());
        if (busy) {
            for (int i = 0; i < 20; ++i)
                postOne();
            for (int i = 0; i < 250 && Occurrences(transactions(), "] send failed\n") == failures; ++i)
                KVATIEngineTiming::Wait(20, never);
            gate.release();
        }
        // Posting on, one order a dispatch step, until the session, the login
        // and the connection are back.
        const auto restored = [&] {
            return statusCount(19) == reset && system_.count(KVATPSystemCommand::LOGIN_ACCEPTED) == reset + 1 &&
                   trading.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == reset + 1;
        };
        for (int i = 0; i < 2000 && !restored(); ++i) {
            postOne();
            KVATIWaitMessage(1);
        }
        ASSERT_TRUE(pumpUntil(restored, 10000));
        ASSERT_TRUE(pumpUntil([&] { return withoutOutcome(posted).empty(); }, 10000)) << withoutOutcome(posted);
    }
    pumpQuietly();
    const std::map<std::string, int> seen = outcomes();
    for (const std::string& instrument : posted)
        EXPECT_EQ(1, seen.count(instrument) != 0 ? seen.at(instrument) : 0) << instrument;
    size_t total = 0;
    for (const auto& entry : seen)
        total += static_cast<size_t>(entry.second);
    EXPECT_EQ(posted.size(), total) << "an outcome for an order that was refused";
}

// The same login and its connection, on line, meeting the connect replies
// that end a connection.
class ConnectionEndings : public OrdersAtAReset {
protected:
    // The trading session the connection was accepted with, and another one
    // of the same trading system.
    static KVATPTSSessionId own() { return KVPeerConnectReply().tradingSessionId; }
    static KVATPTSSessionId another() { return KVATPTSSessionId(own().GetExtSessionId() + 100, own().GetLegacyId()); }

    // Sends alice's connect reply for the trading session and answers the
    // code of its dispatch.
    int deliver(unsigned int command, int status, const KVATPTSSessionId& id)
    {
        KVPeerConnectReply reply;
        reply.command = command;
        reply.status = status;
        reply.tradingSessionId = id;
        peer.inject(SessionManagerPeer::ConnectReply(reply, "S1", kTs, "alice"));
        int code = KVATI_ERR_TIMED_OUT;
        for (int i = 0; i < 250 && code == KVATI_ERR_TIMED_OUT; ++i)
            code = KVATIWaitMessage(20);
        return code;
    }
    // Posts an order; its code, and whether the trading system's answer came back.
    int postAndAnswer(const std::string& instrument, bool& answered)
    {
        const int code = post(instrument);
        answered = code == 0 && pumpUntil([&] { return outcomes().count(instrument) != 0; });
        return code;
    }
};

// A reply that would end the connection but names another trading session
// of its trading system (one a reconnection has replaced, or a server's
// slip) reaches no connection: the call answers 140 and the connection
// stays on line, its orders answered. One naming its own session takes it
// off line, as ever.
TEST_F(ConnectionEndings, AReplyAboutAnotherTradingSessionLeavesTheConnectionOnLine)
{
    struct Row {
        unsigned int command;
        int status;
    };
    const Row rows[] = {
        {KVATPSystemCommand::CONNECTION_TERMINATED, 12},
        {KVATPSystemCommand::CONNECTION_TERMINATED, 14},
        {KVATPSystemCommand::DISCONNECT_ACCEPTED, 0},
        {KVATPSystemCommand::DISCONNECT_REJECTED, 0},
    };
    const std::string named = "Cannot find trading system connection - session S1 trading system 7 trading session " +
                              std::string(another().AsString().c_str());
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.command) + " status " + std::to_string(row.status));
        EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, deliver(row.command, row.status, another()));
        EXPECT_EQ(named, KVATIGetLastError());
        EXPECT_EQ(0u, trading.count(row.command)) << "no callback";
        bool answered = false;
        EXPECT_EQ(0, postAndAnswer("GB " + std::to_string(++n), answered));
        EXPECT_TRUE(answered) << "the connection keeps its trading session";
    }

    EXPECT_EQ(0, deliver(KVATPSystemCommand::CONNECTION_TERMINATED, 12, own()));
    KVRecordedEvent ended{};
    ASSERT_TRUE(trading.has(KVATPSystemCommand::CONNECTION_TERMINATED, &ended));
    EXPECT_EQ(12, ended.status);
    bool answered = false;
    EXPECT_EQ(KVATI_ERR_NOT_ONLINE, postAndAnswer("GB off line", answered));
}

// Nor does such a reply change the manager's table: when the trading
// session it names is another login's, that login's connection still gets
// its answers.
TEST_F(ConnectionEndings, AReplyNamingAnotherLoginsTradingSessionLeavesThatLoginReached)
{
    KVPeerConnectReply bobs;
    bobs.tradingSessionId = another();
    peer.setConnectScript({bobs});
    ASSERT_EQ(0, KVATILogin("bob", "secret", 0, &KVEventRecorder::Callback, &system_, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return system_.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2; }));
    ASSERT_EQ(0, KVATIConnect(sessionId().c_str(), "secret", kTs, 0, &KVEventRecorder::ConnectionCallback, &trading,
                              nullptr));
    ASSERT_TRUE(pumpUntil([&] { return trading.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));

    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, deliver(KVATPSystemCommand::CONNECTION_TERMINATED, 14, another()));
    bool answered = false;
    EXPECT_EQ(0, postAndAnswer("GB bob", answered)) << "posted by the latest login, bob";
    EXPECT_TRUE(answered);
}

TEST_F(ConnectionEndings, ATerminationOfItsOwnTradingSessionRemovesTheConnection)
{
    bool answered = false;
    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, deliver(KVATPSystemCommand::CONNECTION_TERMINATED, 14, another()));
    EXPECT_EQ(0, postAndAnswer("GB 1", answered));
    EXPECT_TRUE(answered);

    EXPECT_EQ(0, deliver(KVATPSystemCommand::CONNECTION_TERMINATED, 14, own()));
    KVRecordedEvent ended{};
    ASSERT_TRUE(trading.has(KVATPSystemCommand::CONNECTION_TERMINATED, &ended));
    EXPECT_EQ(14, ended.status);
    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, postAndAnswer("GB removed", answered));
}

}  // namespace

// Orders posted from two threads at once, through a reset with orders still
// queued and the recovery after it, and again on the restored connection
// right up to the end of the session. A sent or rejected order goes back to
// be freed by a thread that posts, at its next request, and what is held
// back when the session closes is freed then: the address sanitizer's leak
// and double-free checks show that each is freed exactly once, whichever
// thread's request or the end of the session frees it. Every order still
// gets its outcome once, and the rejections their records.
TEST_F(OrdersAtAReset, OrdersPostedFromTwoThreadsAreFreedOnceAcrossAResetAndTheEnd)
{
    std::mutex postedMutex;
    std::vector<std::string> posted;
    std::atomic<int> refused{0};
    // Two threads, each posting n orders named by its tag.
    const auto postFromTwoThreads = [&](const std::string& round, int n) {
        const auto run = [&](const std::string& tag) {
            for (int i = 0; i < n; ++i) {
                const std::string instrument = round + tag + std::to_string(i);
                if (post(instrument) == 0) {
                    std::lock_guard<std::mutex> guard(postedMutex);
                    posted.push_back(instrument);
                } else {
                    ++refused;
                }
            }
        };
        std::thread first(run, "A");
        std::thread second(run, "B");
        first.join();
        second.join();
    };
    const auto allAnswered = [&] {
        std::lock_guard<std::mutex> guard(postedMutex);
        return withoutOutcome(posted).empty();
    };

    postFromTwoThreads("GB 1", 50);
    ASSERT_TRUE(pumpUntil(allAnswered, 10000));
    ASSERT_EQ(100u, trading.count(KVATPSystemCommand::ORDER_QUEUED));

    // With the library busy, the line drops and both threads post on: the
    // first send fails and the orders queued behind it are rejected.
    gate.arm();
    ASSERT_EQ(0, post("GB 2 gate"));
    posted.push_back("GB 2 gate");
    ASSERT_TRUE(gate.waitParked());
    ASSERT_TRUE(peer.drop());
    postFromTwoThreads("GB 2", 20);
    const std::atomic<bool> never{false};
    for (int i = 0; i < 250 && transactions().find("] send failed\n") == std::string::npos; ++i)
        KVATIEngineTiming::Wait(20, never);
    gate.release();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return statusCount(19) == 1 && system_.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2 &&
                   trading.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2;
        },
        10000));
    ASSERT_TRUE(pumpUntil(allAnswered, 10000)) << withoutOutcome(posted);
    const size_t rejected = trading.count(KVATPSystemCommand::ORDER_REJECTED);
    EXPECT_GE(rejected, 1u);
    // Each rejected order has its record (the stop signal may have one too).
    EXPECT_LE(rejected, Occurrences(transactions(), "] not sent\n"));

    // On the restored connection, answered again; then more from both
    // threads, and the session closes with some of them still on their way.
    refused = 0;
    postFromTwoThreads("GB 3", 50);
    ASSERT_TRUE(pumpUntil(allAnswered, 10000)) << withoutOutcome(posted);
    {
        const std::map<std::string, int> seen = outcomes();
        for (const std::string& instrument : posted)
            EXPECT_EQ(1, seen.count(instrument) != 0 ? seen.at(instrument) : 0) << instrument;
    }
    EXPECT_EQ(0, refused.load());
    postFromTwoThreads("GB 4", 50);
    KVATICloseSession();
}
