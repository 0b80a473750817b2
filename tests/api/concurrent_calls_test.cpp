// Label: slow
// Exported functions called from several threads at once while another
// thread runs the message loop, against the loopback session-manager peer:
// logins that come and go, connections that are accepted, dropped and
// restored, and posts and status reads that meet them. What is checked is
// that nothing crashes or races (these tests also run under the thread
// sanitizer), and that every thread's calls go on answering. Each test runs
// in a process of its own, with the engine's waits shortened.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "engine/common/engine_timing.h"
#include "protocol/session/connect_message.h"
#include "protocol/trading/notify_message.h"
#include "support/api_process_test_support.h"
#include "support/engine_login_support.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/error_codes.h"
#include "utilities/wire/wire_field.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int kTs = 7;
using Clock = std::chrono::steady_clock;

// Where the calls of the other threads go: the session id and connection id
// a login has now, as its callbacks told them. Read and written from any
// thread.
class Target {
public:
    void setSession(const std::string& sessionId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sessionId = sessionId;
        m_changed.notify_all();
    }
    void setConnection(unsigned int connectionId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_connectionId = connectionId;
        ++m_connects;
        m_changed.notify_all();
    }
    void loggedOut()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_logoutsSeen;
    }
    // Called by the message loop after each dispatch: a logout counts once
    // the dispatch that delivered it has returned, when the login is gone.
    void dispatched()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_logouts == m_logoutsSeen)
            return;
        m_logouts = m_logoutsSeen;
        m_changed.notify_all();
    }
    std::string sessionId() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sessionId;
    }
    unsigned int connectionId() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_connectionId;
    }
    // Waits (bounded) until the condition on the counts holds.
    bool waitUntil(const std::function<bool(size_t connects, size_t logouts, const std::string& sessionId)>& done,
                   int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return done(m_connects, m_logouts, m_sessionId); });
    }
    size_t connects() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_connects;
    }

    // The login's system callback and the connection's trading callback.
    static void System(unsigned int event, KVATI_CMD_STATUS_DESC*, void* data, void* userData)
    {
        auto* self = static_cast<Target*>(userData);
        if (event == 1 && data != nullptr) {
            const char* sid = static_cast<KVATI_PRIVATE_LOGIN_INFO_DESC*>(data)->sessionId;
            self->setSession(sid != nullptr ? sid : "");
        } else if (event == 30) {
            self->loggedOut();
        }
    }
    static void Trading(unsigned int event, KVATI_CMD_STATUS_DESC*, void* data, void* userData)
    {
        auto* self = static_cast<Target*>(userData);
        if (event == 24 && data != nullptr)
            self->setConnection(static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data)->connectionId);
        else if (event == 10 || event == 4)
            self->m_answered.fetch_add(1);
    }
    // How many posts came back queued or accepted.
    size_t answered() const { return m_answered.load(); }

private:
    std::atomic<size_t> m_answered{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_sessionId;
    unsigned int m_connectionId = 0;
    size_t m_connects = 0;
    size_t m_logoutsSeen = 0;
    size_t m_logouts = 0;
};

// Threads that run a body until stopped, each as often as it can.
class Workers {
public:
    ~Workers() { stop(); }
    void add(const std::function<void()>& body)
    {
        m_threads.emplace_back([this, body] {
            while (!m_stop.load())
                body();
        });
    }
    void stop()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
        m_threads.clear();
    }
    // A pause between two calls, cut short by stop.
    void pause(uint32_t ms) const { KVATIEngineTiming::Wait(ms, m_stop); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

int PostOrder(const Target& target, const char* instrument)
{
    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = instrument;
    order.price = 99.25;
    order.size = 10;
    order.indicator = 4;
    return KVATIPostMessage(target.sessionId().c_str(), target.connectionId(), 3, &order, 0);
}

int PostMarket(const Target& target, const char* instrument)
{
    KVATI_MARKET_DESC market;
    std::memset(&market, 0, sizeof market);
    market.instrument = instrument;
    market.price = 99.5;
    market.size = 5;
    market.side = 1;
    return KVATIPostMessage(target.sessionId().c_str(), target.connectionId(), 1, &market, 0);
}

// The status reads of another thread: the connection's trading session,
// whether a message waits and, with `decode`, an instrument's availability
// as the connection's decoders answer it from the market data.
void ReadStatus(const Target& target, bool decode = false)
{
    const KVATI_TS_SESSION_INFO_DESC info = KVATIGetTSSessionInfo(target.sessionId().c_str(), target.connectionId());
    (void)info;
    KVATIPeekMessage();
    if (!decode)
        return;
    KVATI_FIELD_DESC field;
    std::memset(&field, 0, sizeof field);
    field.id = KVATPNotifyMessage::MARKET_AVAILABILITY_NOTIFICATION;
    field.type = KVATUField::String;
    field.value.str = "GB 2Y";
    void* result = nullptr;
    KVATIDecodeField(target.sessionId().c_str(), target.connectionId(), &field, &result);
}

class ConcurrentCalls : public KVApiSessionTest {
protected:
    void SetUp() override
    {
        KVApiSessionTest::SetUp();
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kTs;
        peer.setTradingSystems({system});
        peer.setAcceptingTradingSystem();
        // Each user's connection its own trading session, so that the
        // answers to its posts come back to it.
        peer.setAnswer(KVATPConnectMessage::MESSAGE_TYPE, [](const KVPeerMessage&, KVATPMessage& decoded) {
            SessionManagerPeer::Messages out;
            auto* connect = dynamic_cast<KVATPConnectMessage*>(&decoded);
            if (connect == nullptr || connect->GetUsername() == nullptr || connect->GetSessionId() == nullptr)
                return out;
            const std::string user = connect->GetUsername();
            KVPeerConnectReply accepted;
            accepted.tradingSessionId = KVATPTSSessionId(5, user == "bob" ? 2 : 1, 0);
            out.push_back(SessionManagerPeer::ConnectReply(accepted, connect->GetSessionId(), kTs, user));
            return out;
        });
        ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
    }
    void TearDown() override
    {
        workers.stop();
        loop.stop();
        KVApiSessionTest::TearDown();
    }
    // The message loop on a thread of its own.
    void startLoop()
    {
        loop.add([this] {
            KVATIWaitMessage(10);
            alice.dispatched();
            bob.dispatched();
        });
    }
    // Logs the user in and connects it to the trading system; false when a
    // step is refused or its answer does not come.
    bool logInAndConnect(const char* user, Target& target)
    {
        const size_t connects = target.connects();
        const std::string before = target.sessionId();
        if (KVATILogin(user, "secret", 0, &Target::System, &target, nullptr) != 0)
            return false;
        if (!target.waitUntil([&](size_t, size_t, const std::string& sid) { return !sid.empty() && sid != before; }))
            return false;
        if (KVATIConnect(target.sessionId().c_str(), "secret", kTs, 0, &Target::Trading, &target, nullptr) != 0)
            return false;
        return target.waitUntil([&](size_t n, size_t, const std::string&) { return n > connects; });
    }

    SessionManagerPeer peer;
    // Before the threads that use them, so that they outlive them.
    Target alice;
    Target bob;
    Workers loop;
    Workers workers;
};

// A login that logs in, connects and logs out again and again on one thread,
// while the message loop runs on a second and two more read the connection's
// trading session and post orders to it: the login and its connection go
// away under the readers at every logout.
TEST_F(ConcurrentCalls, LoginsThatComeAndGoUnderReadersAndPosters)
{
    startLoop();
    workers.add([&] { ReadStatus(alice); });
    workers.add([&] { PostOrder(alice, "GB 5Y"); });
    const int rounds = 25;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(logInAndConnect("alice", alice));
        ASSERT_EQ(0, KVATILogout(alice.sessionId().c_str(), 0));
        ASSERT_TRUE(alice.waitUntil(
            [&](size_t, size_t logouts, const std::string&) { return logouts == static_cast<size_t>(round) + 1; }));
    }
    workers.stop();
    // Every call still answers: a new login goes through.
    ASSERT_TRUE(logInAndConnect("alice", alice));
    EXPECT_EQ(0, PostOrder(alice, "GB 10Y"));
}

// Eight threads post orders and markets on two logins, a ninth runs the
// message loop and a tenth reads status, while the line is reset twice (each
// time the logins and connections are restored), one login logs out from
// another thread, and the session is closed from yet another.
TEST_F(ConcurrentCalls, PostersAcrossDropsLogoutAndClose)
{
    startLoop();
    ASSERT_TRUE(logInAndConnect("alice", alice));
    ASSERT_TRUE(logInAndConnect("bob", bob));
    for (Target* target : {&alice, &bob}) {
        for (int i = 0; i < 2; ++i) {
            workers.add([&, target] {
                PostOrder(*target, "GB 2Y");
                workers.pause(1);
            });
            workers.add([&, target] {
                PostMarket(*target, "GB 30Y");
                workers.pause(1);
            });
        }
    }
    workers.add([&] {
        ReadStatus(alice, true);
        ReadStatus(bob, true);
    });
    // Waits (bounded) until both logins have had answers past the counts.
    const auto answeredPast = [&](size_t aliceCount, size_t bobCount) {
        const std::atomic<bool> never{false};
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (alice.answered() <= aliceCount || bob.answered() <= bobCount) {
            if (Clock::now() > deadline)
                return false;
            KVATIEngineTiming::Wait(5, never);
        }
        return true;
    };
    ASSERT_TRUE(answeredPast(0, 0));
    for (int drop = 1; drop <= 2; ++drop) {
        SCOPED_TRACE(drop);
        const size_t aliceConnects = alice.connects();
        const size_t bobConnects = bob.connects();
        ASSERT_TRUE(drop == 1 ? peer.drop() : peer.close());
        // Both logins and both connections come back, and posts are answered again.
        ASSERT_TRUE(alice.waitUntil([&](size_t n, size_t, const std::string&) { return n > aliceConnects; }, 10000));
        ASSERT_TRUE(bob.waitUntil([&](size_t n, size_t, const std::string&) { return n > bobConnects; }, 10000));
        ASSERT_TRUE(answeredPast(alice.answered(), bob.answered()));
    }
    std::thread logout([&] { EXPECT_EQ(0, KVATILogout(alice.sessionId().c_str(), 0)); });
    logout.join();
    ASSERT_TRUE(alice.waitUntil([](size_t, size_t logouts, const std::string&) { return logouts == 1; }));
    std::thread close([] { KVATICloseSession(); });
    close.join();
    workers.stop();
    // After the close every call is refused for want of a session.
    EXPECT_EQ(KVATI_ERR_NO_SESSION, PostOrder(bob, "GB 2Y"));
}

}  // namespace
