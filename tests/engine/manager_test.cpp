// The engine end to end over loopback sockets: the manager against a small
// session-manager stand-in built from the library's own message classes.

#include "engine/manager.h"

#include "engine/engine_timing.h"
#include "engine/outbound_rejections.h"
#include "engine/preferences.h"
#include "protocol/session/component_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "sockets/socket_listener.h"
#include "support/script_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One accepted connection at a time; records every message it receives
// (type, ratify kind) and sends messages on demand. Every wait is bounded.
class LoopbackPeer {
public:
    // One record per received message. Records are appended and not cleared when a connection
    // ends, so a test's predicate sees the whole history across reconnections and across
    // successive managers.
    struct Received {
        unsigned short type;
        unsigned int seqno;
        int kind;  // ratify kind, else -1
        std::string users;  // the USERS property of a component message
    };

    LoopbackPeer()
    {
        m_listener.listen("127.0.0.1", 0);
        // The thread starts in the constructor body, after the listener is bound and after the
        // mutexes and the socket declared below m_thread have been built, because run() uses them
        // at once.
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackPeer()
    {
        // The flag must be set before the drop: the shutdown ends a blocked read in readAll, and
        // run() then has to find m_stop set rather than accept another connection. The join comes
        // last, while the members the thread uses still exist.
        m_stop = true;
        drop();
        m_thread.join();
    }
    unsigned short port() const { return m_listener.port(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

    void send(KVATPMessage& message)
    {
        // Held across both the valid() test and the write, so run() cannot replace or close the
        // socket in between.
        std::lock_guard<std::mutex> lock(m_sendMutex);
        const char* buffer = message.GetBuffer();
        try {
            if (m_socket.valid())
                m_socket.sendAtLeast(buffer, static_cast<int>(message.GetBufferSize()));
        } catch (const OMBXSocketError&) {
            // The client is gone; the test sees what it missed.
        }
    }
    // Resets the current connection.
    void drop()
    {
        std::lock_guard<std::mutex> lock(m_sendMutex);
        try {
            // Shuts the socket down but leaves closing it to run(), whose read then ends and which
            // closes it under the same mutex.
            if (m_socket.valid())
                m_socket.shutdown();
        } catch (const OMBXSocketError&) {
            // Already reset by the client.
        }
    }
    bool waitFor(const std::function<bool(const std::vector<Received>&)>& predicate, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate runs with m_mutex held, so it must not call received(), which locks the
        // same mutex and would deadlock; connections() is fine because it reads an atomic. On
        // timeout the result is the predicate's last value.
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return predicate(m_received); });
    }
    int connections() const { return m_connections.load(); }
    std::vector<Received> received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so the caller can walk it without the lock while the peer's thread keeps
        // appending.
        return m_received;
    }

private:
    void run()
    {
        while (!m_stop) {
            OMBXSocket accepted;
            try {
                accepted = m_listener.accept(100);
            } catch (const OMBXSocketError&) {
                // A failed accept leads back to the loop condition, which is where a stop is
                // noticed while no client is connected.
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(m_sendMutex);
                m_socket = accepted;
            }
            // Counted before m_mutex is taken and the waiters are notified. A waiter whose
            // predicate reads connections() therefore either sees the new count or is already
            // waiting when the notification comes.
            ++m_connections;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_changed.notify_all();
            }
            try {
                // Blocks until this connection ends, so a reconnecting client is accepted only
                // after the previous socket has been closed below.
                readAll();
            } catch (const OMBXSocketError&) {
                // A reset connection ends like a closed one.
            }
            std::lock_guard<std::mutex> lock(m_sendMutex);
            m_socket.close();
        }
    }
    void readAll()
    {
        char header[15];
        for (;;) {
            // Fifteen bytes are the whole header. Anything shorter means the stream ended, and
            // returning lets run() close the socket and accept the next client.
            if (m_socket.recvAtLeast(header, 15) != 15)
                return;
            std::unique_ptr<KVATPMessage> m;
            try {
                // The message is built in three steps that depend on each other: the header
                // creates an object of the right class and tells the body size, the body is read
                // straight into that object's data area, and BuildInbound then parses it. Only
                // after that can the fields be queried.
                m.reset(KVATPMessage::CreateInbound(header, 15));
            } catch (const KVATUException&) {
                return;
            }
            // An empty body skips the read altogether; a body cut short drops the message
            // unrecorded.
            if (m->GetDataSize() > 0 && m_socket.recvAtLeast(m->GetData(), m->GetDataSize()) != m->GetDataSize())
                return;
            KVATPMessage::BuildInbound(m.get());
            Received r{m->GetType(), m->GetSeqno(), -1, ""};
            if (auto* ratify = dynamic_cast<KVATPRatifyMessage*>(m.get()))
                r.kind = ratify->GetSubType();
            // A component message announcing a closed session is recorded with the word "notice";
            // for other messages the string stays empty.
            if (auto* component = dynamic_cast<KVATPComponentMessage*>(m.get()))
                r.users = component->GetNotifyType() == KVATPComponentMessage::NOTIFY_CLOSE_SESSION ? "notice" : "";
            // Taken only for the append, not during the blocking reads, so tests can look at the
            // history while the peer waits for data.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(r);
            m_changed.notify_all();
        }
    }

    OMBXSocketListener m_listener;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    // Guards m_socket against use by the test's thread while run() assigns or closes it. readAll
    // reads without it: holding it during a blocking receive would stall send() and drop(), and
    // the reading thread is the one that replaces the socket.
    std::mutex m_sendMutex;
    OMBXSocket m_socket;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Received> m_received;
};

bool Has(const std::vector<LoopbackPeer::Received>& all, unsigned short type, int kind = -1)
{
    // A negative kind matches on the type alone: Has(all, 11) accepts any message of type 11,
    // while Has(all, 11, HEARTBEAT) also compares the ratify kind.
    for (const auto& r : all)
        if (r.type == type && (kind < 0 || r.kind == kind))
            return true;
    return false;
}

// Takes messages off the application's queue, waiting a bounded time.
std::unique_ptr<KVATPMessage> Next(KVTPCPtrQueue<KVATPMessage>& queue, uint32_t timeoutMs = 5000)
{
    // Starts as null, so a wait that delivers nothing gives the caller an empty pointer to test. A
    // delivered message belongs to the caller.
    KVATPMessage* m = nullptr;
    queue.waitRead(m, timeoutMs);
    return std::unique_ptr<KVATPMessage>(m);
}

// A system reply 29 with the given status, waited for and taken off the queue.
bool WaitForStatus(KVTPCPtrQueue<KVATPMessage>& queue, int status)
{
    // Messages that do not match are discarded, so statuses must be awaited in the order they
    // arrive: waiting for 19 first would swallow the 18. The limits are 50 messages and 5 seconds
    // for each.
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<KVATPMessage> m = Next(queue, 5000);
        if (!m)
            return false;
        auto* reply = dynamic_cast<KVATPSystemReplyMessage*>(m.get());
        if (reply != nullptr && reply->GetCmd() == 29 && reply->GetCmdStatus()->status == status)
            return true;
    }
    return false;
}

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shrinks the engine's time units so that tests lasting seconds take milliseconds: with a
        // heartbeat second of 50 ms, an announced interval of 2 becomes 100 ms. Set before open()
        // builds a manager.
        KVATIEngineTiming::Values fast;
        fast.secondaryDelayMs = 20;
        fast.reconnectSecondMs = 50;
        fast.heartbeatSecondMs = 50;
        fast.closeDrainStepMs = 20;
        fast.connectTimeoutMs = 2000;
        KVATIEngineTiming::Set(fast);
    }
    void TearDown() override
    {
        // Empty when the test has already closed its manager. The timing is restored only after
        // the manager is gone, so a running engine does not switch to other values halfway.
        if (manager) {
            manager->StopMessageFlows();
            manager.reset();
        }
        KVATIEngineTiming::Reset();
    }
    void open(KVATIManager::Options options = KVATIManager::Options())
    {
        try {
            // The new manager is constructed before reset() would destroy an old one, and two may
            // not exist together, so a test that reopens has to empty the pointer first.
            manager.reset(new KVATIManager(inbound, peer.address().c_str(), nullptr, 1, -1, "", options));
        } catch (const KVATUException& e) {
            // FAIL returns from this helper only. It keeps StartMessageFlows from being called
            // after a failed construction, but the calling test carries on.
            FAIL() << e.GetError() << " " << e.GetText();
        }
        manager->StartMessageFlows();
    }

    // Members are destroyed in reverse order, so the manager goes before the queue it was handed
    // and before the peer it talks to.
    LoopbackPeer peer;
    KVTPCPtrQueue<KVATPMessage> inbound;
    std::unique_ptr<KVATIManager> manager;
};

TEST_F(ManagerTest, OnlyOneManagerAtATime)
{
    open();
    try {
        KVATIManager second(inbound, peer.address().c_str(), nullptr, 1, -1, "");
        FAIL() << "a second manager was built";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_SESSION_EXISTS, e.GetError());
        EXPECT_EQ(KVATUErr::WARNING, e.GetErrorLevel());
        EXPECT_STREQ("Only one Session Manager connection is permitted", e.GetText());
    }
    manager->StopMessageFlows();
    manager.reset();
    // Succeeds only if destroying the first manager released the single permitted place.
    open();
    EXPECT_EQ(peer.address(), std::string(manager->GetName().c_str()));
}

TEST_F(ManagerTest, ClosedPortThrowsTheConnectionErrorAndLeavesNoManagerCounted)
{
    OMBXSocketListener closed;
    // Port 0 lets the system pick a free port; closing the listener after reading the number
    // leaves an address where nothing listens.
    closed.listen("127.0.0.1", 0);
    const std::string address = "127.0.0.1:" + std::to_string(closed.port());
    closed.close();
    // Counted after the listener is closed, so its own descriptor does not hide one leaked by the
    // failed constructor.
    const size_t descriptors = OpenDescriptorCount();
    try {
        KVATIManager refused(inbound, address.c_str(), nullptr, 1, -1, "");
        FAIL() << "connected to a closed port";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_CONNECT_FAILED, e.GetError());
        EXPECT_EQ(KVATUErr::WARNING, e.GetErrorLevel());
    }
    EXPECT_EQ(descriptors, OpenDescriptorCount());
    // Would fail with the session-exists error if the refused manager were still counted.
    open();
}

TEST_F(ManagerTest, ClosingSendsTheUsersNoticeOnlyWhenTheApplicationCloses)
{
    KVATIManager::Options closing;
    closing.closingSession = [] { return true; };
    open(closing);
    ASSERT_TRUE(peer.waitFor([](const auto&) { return true; }));
    manager->StopMessageFlows();
    EXPECT_TRUE(peer.waitFor([](const auto& all) { return Has(all, KVATPComponentMessage::MESSAGE_TYPE); }));
    manager->StopMessageFlows();  // a second stop only logs
    manager.reset();

    open();
    manager->StopMessageFlows();
    manager.reset();
    EXPECT_FALSE(peer.waitFor(
        [](const auto& all) {
            int notices = 0;
            for (const auto& r : all)
                notices += r.type == KVATPComponentMessage::MESSAGE_TYPE;
            // The first manager's notice is still in the history, so only a second one would show
            // that closing without the closingSession option also sends it.
            return notices > 1;
        },
        200));
}

TEST_F(ManagerTest, HeartbeatsAreSentWithTheAnnouncedValues)
{
    open();
    ASSERT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() == 1; }));
    KVATPRatifyMessage announce(static_cast<unsigned short>(3), static_cast<unsigned short>(2));
    peer.send(announce);
    EXPECT_TRUE(peer.waitFor([](const auto& all) { return Has(all, 11, KVATPRatifyMessage::HEARTBEAT); }));
}

TEST_F(ManagerTest, AnnouncedIntervalZeroNeitherSendsHeartbeatsNorRejectsRequests)
{
    open();
    ASSERT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() == 1; }));
    KVATPRatifyMessage zero(static_cast<unsigned short>(0), static_cast<unsigned short>(2));
    peer.send(zero);
    // Long enough for several heartbeat rounds at the test's timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(Has(peer.received(), 11, KVATPRatifyMessage::HEARTBEAT));
    // A declared loss would put a status reply on this queue, as the silence test below relies on.
    EXPECT_EQ(0u, inbound.count()) << "no false loss of the connection";
}

TEST_F(ManagerTest, SilenceAfterAnnouncedHeartbeatsIsALossAndTheSessionRecovers)
{
    open();
    ASSERT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() == 1; }));
    // Interval 2 with one miss allowed: the peer announces this once and then stays silent, so
    // about 100 ms at the test's timing is enough for a loss.
    KVATPRatifyMessage announce(static_cast<unsigned short>(2), static_cast<unsigned short>(1));
    peer.send(announce);
    EXPECT_TRUE(WaitForStatus(inbound, 18)) << "the loss rejects what waits";
    EXPECT_TRUE(WaitForStatus(inbound, 19)) << "and the session comes back";
    EXPECT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() >= 2; }));
    EXPECT_TRUE(manager->GetSession()->IsLive());
}

TEST_F(ManagerTest, DroppedConnectionRecoversWithStatusReplies)
{
    open();
    ASSERT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() == 1; }));
    peer.drop();
    EXPECT_TRUE(WaitForStatus(inbound, 18));
    EXPECT_TRUE(WaitForStatus(inbound, 19));
    EXPECT_FALSE(manager->IsIdentSent());
}

TEST_F(ManagerTest, AMessageWithoutDispatchCaseIsReturnedAsUnexpected)
{
    open();
    ASSERT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() == 1; }));
    KVATPLogoutMessage logout("U", "S", 0, "User request");
    peer.send(logout);
    std::unique_ptr<KVATPMessage> m = Next(inbound);
    ASSERT_TRUE(m);
    // The test plays the application here, handing back what it took from the queue. It passes a
    // plain pointer and m still deletes the message.
    manager->InboundMessage(m.get());
    EXPECT_TRUE(peer.waitFor([](const auto& all) { return Has(all, 11, KVATPRatifyMessage::ERROR_REPLY); }));
}

TEST_F(ManagerTest, CloseReturnsWhileReconnectionLoops)
{
    open();
    ASSERT_TRUE(peer.waitFor([&](const auto&) { return peer.connections() == 1; }));
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    slow.reconnectSecondMs = 60000;  // the interval is interrupted, never sat out
    // Must precede the drop, so that the reconnection it triggers works with the long interval.
    // Waiting for status 18 then ensures the loss has been noticed before the close is timed.
    KVATIEngineTiming::Set(slow);
    peer.drop();
    ASSERT_TRUE(WaitForStatus(inbound, 18));
    const auto start = std::chrono::steady_clock::now();
    manager->StopMessageFlows();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(QueueWarning, WarnsAtEachMultipleOnceAndNeverWithLimitZero)
{
    struct Row {
        // A warning is due when n is a nonzero multiple of the limit and differs from the last
        // count: 40 with limit 20 and last 21 warns, 20 with last 20 does not repeat it, and an
        // empty queue stays quiet although 0 divides evenly.
        uint32_t n, limit, last;
        bool due;
    } rows[] = {
        {20, 20, 19, true}, {20, 20, 20, false}, {21, 20, 20, false}, {40, 20, 21, true},
        {39, 40, 38, false}, {0, 20, 1, false}, {5, 0, 4, false}, {0, 0, 0, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.due, KVATIManager::QueueWarningDue(r.n, r.limit, r.last)) << r.n << "/" << r.limit << "/" << r.last;
}

TEST(Rejections, EachQueuedRequestGetsTheReplyOfItsRow)
{
    KVATPLoginMessage login("U", "secret", 0u, nullptr, static_cast<unsigned short>(1));
    std::string line;
    // The caller owns the returned reply, and the log text comes back through line. Comparing the
    // whole line also shows that it names the user and not the password.
    std::unique_ptr<KVATPMessage> reply(KVATIBuildRejection(login, line));
    ASSERT_TRUE(reply);
    auto* system = dynamic_cast<KVATPSystemReplyMessage*>(reply.get());
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(2u, system->GetCmd());
    EXPECT_EQ(18, system->GetCmdStatus()->status);
    EXPECT_EQ("Rejecting login request for user [U]", line);

    KVATPLogoutMessage logout("U", "S7", 0, "User request");
    reply.reset(KVATIBuildRejection(logout, line));
    // The reset above deleted the login's reply, so system has to be fetched again before it is
    // used.
    system = dynamic_cast<KVATPSystemReplyMessage*>(reply.get());
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(31u, system->GetCmd());
    EXPECT_STREQ("S7", system->GetSessionId());

    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(10), static_cast<unsigned short>(2));
    EXPECT_EQ(nullptr, KVATIBuildRejection(heartbeat, line));
    // The logout's text was still in line, so this shows that it is cleared when there is nothing
    // to reject.
    EXPECT_TRUE(line.empty());

    // Plain int arguments select a different constructor from the unsigned short pair above, which
    // makes this a ping, and a ping is answered with a NACK instead of being passed over.
    KVATPRatifyMessage ping(0, 0);
    reply.reset(KVATIBuildRejection(ping, line));
    auto* nack = dynamic_cast<KVATPRatifyMessage*>(reply.get());
    ASSERT_NE(nullptr, nack);
    EXPECT_EQ(KVATPRatifyMessage::NACK, nack->GetSubType());
}

}  // namespace
