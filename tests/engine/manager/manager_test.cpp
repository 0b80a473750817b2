// The engine end to end over loopback sockets: the manager against a small
// session-manager stand-in built from the library's own message classes.

#include "engine/manager/manager.h"

#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "engine/manager/outbound_rejections.h"
#include "protocol/session/component_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "sockets/socket_listener.h"
#include "support/closed_port.h"
#include "support/concurrency_helpers.h"
#include "support/engine_test_clock.h"
#include "support/script_peer.h"
#include "support/session_manager_peer.h"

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

using Peer = SessionManagerPeer;

// A predicate for a received message of the type (and ratify kind).
Peer::Predicate Of(unsigned short type, int kind = -1)
{
    return [=](const KVPeerMessage& m) {
        return m.type == type && (kind < 0 || m.subtype == static_cast<unsigned>(kind));
    };
}

// Takes messages off the application's queue, waiting a bounded time.
std::unique_ptr<KVATPMessage> Next(KVTPCPtrQueue<KVATPMessage>& queue, uint32_t timeoutMs = 5000)
{
    KVATPMessage* m = nullptr;
    queue.waitRead(m, timeoutMs);
    return std::unique_ptr<KVATPMessage>(m);
}

// A system reply 29 with the given status, waited for and taken off the queue.
bool WaitForStatus(KVTPCPtrQueue<KVATPMessage>& queue, int status)
{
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
        if (manager) {
            manager->StopMessageFlows();
            manager.reset();
        }
        KVATIEngineTiming::Reset();
    }
    void open(KVATIManager::Options options = KVATIManager::Options(), const char* socketTypes = "")
    {
        try {
            manager.reset(new KVATIManager(inbound, peer.address().c_str(), nullptr, 1, -1, socketTypes, options));
        } catch (const KVATUException& e) {
            FAIL() << e.GetError() << " " << e.GetText();
        }
        manager->StartMessageFlows();
    }

    // Opens on a clock of the test's own and moves it until the session is
    // open: the first heartbeat (every fourth wake of the sender at the
    // default interval) is the first message, which opens it at the peer.
    void openOnTheTestClock()
    {
        testClock = std::make_unique<KVTestEngineClock>();
        open();
        ASSERT_TRUE(testClock->WaitForWaiters(1)) << "the heartbeat sender waits on the clock";
        for (int wake = 0; wake < 4; ++wake)
            ASSERT_TRUE(testClock->AdvanceAndSettle(100)) << "wake " << wake;
        ASSERT_TRUE(peer.waitForSessions(1, 5000));
    }

    // Built before the manager when a test moves the engine's clock; goes
    // after TearDown has stopped the manager.
    std::unique_ptr<KVTestEngineClock> testClock;
    Peer peer;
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
    open();
    EXPECT_EQ(peer.address(), std::string(manager->GetName().c_str()));
}

TEST_F(ManagerTest, ClosedPortThrowsTheConnectionErrorAndLeavesNoManagerCounted)
{
    KVClosedPort closed;
    const std::string address = "127.0.0.1:" + std::to_string(closed.port());
    const size_t descriptors = OpenDescriptorCount();
    try {
        KVATIManager refused(inbound, address.c_str(), nullptr, 1, -1, "");
        FAIL() << "connected to a closed port";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_CONNECT_FAILED, e.GetError());
        EXPECT_EQ(KVATUErr::WARNING, e.GetErrorLevel());
    }
    EXPECT_EQ(descriptors, OpenDescriptorCount());
    open();
}

TEST_F(ManagerTest, ClosingSendsTheUsersNoticeOnlyWhenTheApplicationCloses)
{
    KVATIManager::Options closing;
    closing.closingSession = [] { return true; };
    open(closing);
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    manager->StopMessageFlows();
    const auto notice = peer.waitFor(Of(KVATPComponentMessage::MESSAGE_TYPE), 5000);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(peer.waitForEnd(notice->connection, 5000));
    manager->StopMessageFlows();  // a second stop only logs
    manager.reset();

    open();
    manager->StopMessageFlows();
    manager.reset();
    EXPECT_FALSE(peer.waitFor(Of(KVATPComponentMessage::MESSAGE_TYPE), 200, 2));
}

TEST_F(ManagerTest, HeartbeatsAreSentWithTheAnnouncedValues)
{
    open();
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.inject(std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(3), static_cast<unsigned short>(2)));
    const auto first = peer.waitFor(Of(11, KVATPRatifyMessage::HEARTBEAT), 5000);
    const auto second = peer.waitFor(Of(11, KVATPRatifyMessage::HEARTBEAT), 5000, 2);
    ASSERT_TRUE(first && second);
    EXPECT_LT(first->seqno, second->seqno);
}

TEST_F(ManagerTest, AnnouncedIntervalZeroNeitherSendsHeartbeatsNorRejectsRequests)
{
    ASSERT_NO_FATAL_FAILURE(openOnTheTestClock());
    peer.inject(std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(0), static_cast<unsigned short>(2)));
    ASSERT_TRUE(eventually([&] { return manager->GetHeartbeatInterval() == 0; }));
    const auto heartbeats = [&] {
        size_t n = 0;
        for (const KVPeerMessage& m : peer.messages())
            n += Of(11, KVATPRatifyMessage::HEARTBEAT)(m) ? 1 : 0;
        return n;
    };
    // A ping queued behind whatever was sent so far: once the peer has the
    // n-th, it has every heartbeat queued before it.
    const auto pingThrough = [&](size_t n) {
        manager->OutboundMessage(new KVATPRatifyMessage(static_cast<int32_t>(0), static_cast<unsigned short>(0)));
        return eventually([&] {
            size_t pings = 0;
            for (const KVPeerMessage& m : peer.messages())
                pings += Of(11, KVATPRatifyMessage::PING)(m) ? 1 : 0;
            return pings >= n;
        });
    };
    // One sent with the default interval before the announcement arrived is
    // fine, even if still on its way; none may follow it over several
    // heartbeat rounds.
    ASSERT_TRUE(pingThrough(1));
    const size_t before = heartbeats();
    for (int round = 0; round < 16; ++round)
        ASSERT_TRUE(testClock->AdvanceAndSettle(50)) << "round " << round;
    ASSERT_TRUE(pingThrough(2));
    EXPECT_EQ(before, heartbeats());
    EXPECT_EQ(0u, inbound.count()) << "no false loss of the connection";
}

TEST_F(ManagerTest, SilenceAfterAnnouncedHeartbeatsIsALossAndTheSessionRecovers)
{
    open();
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.inject(std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(2), static_cast<unsigned short>(1)));
    EXPECT_TRUE(WaitForStatus(inbound, 18)) << "the loss rejects what waits";
    EXPECT_TRUE(WaitForStatus(inbound, 19)) << "and the session comes back";
    EXPECT_TRUE(peer.waitForSessions(2, 5000));
    EXPECT_TRUE(manager->GetSession()->IsLive());
}

TEST_F(ManagerTest, TheMonitorDeclaresALossOnlyOnceTheClockPassesTheMissedSpan)
{
    ASSERT_NO_FATAL_FAILURE(openOnTheTestClock());
    // Two seconds, one miss: a loss after 100 ms of silence on the clock,
    // looked for every 50 ms.
    peer.inject(std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(2), static_cast<unsigned short>(1)));
    // The clock moves only once the announcement is read: on a slow machine
    // the steps below could otherwise all pass before it arrives.
    ASSERT_TRUE(eventually([&] { return manager->GetHeartbeatInterval() == 2; }));
    ASSERT_TRUE(testClock->WaitForWaiters(2)) << "the sender and the monitor wait on the clock";
    // A monitor that is back waiting after its look has declared nothing.
    ASSERT_TRUE(testClock->AdvanceAndSettle(50));
    ASSERT_TRUE(testClock->AdvanceAndSettle(50)) << "100 ms of silence is not yet a loss";
    EXPECT_EQ(0u, inbound.count());
    // The monitor may have taken the announcement one step late: its silence
    // then began 50 ms later, which the last step covers.
    testClock->Advance(100);
    EXPECT_TRUE(WaitForStatus(inbound, 18)) << "200 ms is";
}

TEST_F(ManagerTest, DroppedConnectionRecoversWithStatusReplies)
{
    open();
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.drop();
    EXPECT_TRUE(WaitForStatus(inbound, 18));
    EXPECT_TRUE(WaitForStatus(inbound, 19));
    EXPECT_FALSE(manager->IsIdentSent());
}

TEST_F(ManagerTest, AMessageWithoutDispatchCaseIsReturnedAsUnexpected)
{
    open();
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    std::unique_ptr<KVATPMessage> m = Next(inbound);
    ASSERT_TRUE(m);
    manager->InboundMessage(m.get());
    EXPECT_TRUE(peer.waitFor(Of(11, KVATPRatifyMessage::ERROR_REPLY), 5000));
}

// The header's routable flag on a type whose class is not routable: the
// message is returned, never taken for a routable one.
TEST_F(ManagerTest, AMessageFlaggedRoutableOfAnotherClassIsReturnedAsUnexpected)
{
    open();
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.inject(std::make_unique<KVATPPostMessage>("S", KVATPTSSessionId(5, 1, 0), 7, 8, 0x11), KVATPMessage::ROUTABLE);
    std::unique_ptr<KVATPMessage> m = Next(inbound);
    ASSERT_TRUE(m);
    ASSERT_NE(nullptr, dynamic_cast<KVATPPostMessage*>(m.get()));
    ASSERT_TRUE(m->IsRoutable());
    manager->InboundMessage(m.get());
    EXPECT_TRUE(peer.waitFor(Of(11, KVATPRatifyMessage::ERROR_REPLY), 5000));
}

TEST_F(ManagerTest, CloseReturnsWhileReconnectionLoops)
{
    open();
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    slow.reconnectSecondMs = 60000;  // the interval is interrupted, never sat out
    KVATIEngineTiming::Set(slow);
    peer.drop();
    ASSERT_TRUE(WaitForStatus(inbound, 18));
    const auto start = std::chrono::steady_clock::now();
    manager->StopMessageFlows();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The reconnection meets a server that accepts and never answers the
// socket-type offer: closing interrupts the attempt instead of waiting out
// its time limit.
TEST_F(ManagerTest, CloseInterruptsAReconnectionStuckInTheHandshake)
{
    open(KVATIManager::Options(), "Unsecure");
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    slow.connectTimeoutMs = 60000;
    KVATIEngineTiming::Set(slow);
    peer.setHandshake(Peer::Handshake::Silent);
    peer.drop();
    ASSERT_TRUE(WaitForStatus(inbound, 18));
    ASSERT_TRUE(peer.waitForConnections(2, 5000));
    const auto start = std::chrono::steady_clock::now();
    manager->StopMessageFlows();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(QueueWarning, WarnsAtEachMultipleOnceAndNeverWithLimitZero)
{
    struct Row {
        uint32_t n, limit, last;
        bool due;
    } rows[] = {
        {20, 20, 19, true},  {20, 20, 20, false}, {21, 20, 20, false}, {40, 20, 21, true},
        {39, 40, 38, false}, {0, 20, 1, false},   {5, 0, 4, false},    {0, 0, 0, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.due, KVATIManager::QueueWarningDue(r.n, r.limit, r.last)) << r.n << "/" << r.limit << "/" << r.last;
}

TEST(Rejections, EachQueuedRequestGetsTheReplyOfItsRow)
{
    KVATPLoginMessage login("U", "secret", 0u, nullptr, static_cast<unsigned short>(1));
    std::string line;
    std::unique_ptr<KVATPMessage> reply(KVATIBuildRejection(login, line));
    ASSERT_TRUE(reply);
    auto* system = dynamic_cast<KVATPSystemReplyMessage*>(reply.get());
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(2u, system->GetCmd());
    EXPECT_EQ(18, system->GetCmdStatus()->status);
    EXPECT_EQ("Rejecting login request for user [U]", line);

    KVATPLogoutMessage logout("U", "S7", 0, "User request");
    reply.reset(KVATIBuildRejection(logout, line));
    system = dynamic_cast<KVATPSystemReplyMessage*>(reply.get());
    ASSERT_NE(nullptr, system);
    EXPECT_EQ(31u, system->GetCmd());
    EXPECT_STREQ("S7", system->GetSessionId());

    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(10), static_cast<unsigned short>(2));
    EXPECT_EQ(nullptr, KVATIBuildRejection(heartbeat, line));
    EXPECT_TRUE(line.empty());

    KVATPRatifyMessage ping(0, 0);
    reply.reset(KVATIBuildRejection(ping, line));
    auto* nack = dynamic_cast<KVATPRatifyMessage*>(reply.get());
    ASSERT_NE(nullptr, nack);
    EXPECT_EQ(KVATPRatifyMessage::NACK, nack->GetSubType());
}

}  // namespace
