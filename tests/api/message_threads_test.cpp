// Label: slow
// Message calls made from several threads at once, against the loopback
// session-manager peer: two threads wait for messages while order notifies
// for two connections arrive and the line is reset and restored. The
// dispatches run one at a time (the thread sanitizer, which runs these tests
// too, finds no race), every notify reaches its connection exactly once, and
// a callback may still make a message call of its own. Each test runs in a
// process of its own, with the engine's waits shortened.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "protocol/session/connect_message.h"
#include "protocol/session/text_message.h"
#include "protocol/trading/notify_message.h"
#include "support/api_process_test_support.h"
#include "support/order_samples.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/error_codes.h"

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
constexpr int kWaitMs = 20000;

// Counts the callbacks that began while another thread's callback ran; a
// callback's own nested message call does not count.
class Overlaps {
public:
    class Inside {
    public:
        Inside()
        {
            if (s_running.fetch_add(1) != t_depth)
                ++s_overlaps;
            ++t_depth;
            // Gives another thread the chance to begin meanwhile.
            std::this_thread::yield();
        }
        ~Inside()
        {
            --t_depth;
            s_running.fetch_sub(1);
        }
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;
    };
    static size_t count() { return s_overlaps.load(); }

private:
    static std::atomic<int> s_running;
    static std::atomic<size_t> s_overlaps;
    static thread_local int t_depth;
};

std::atomic<int> Overlaps::s_running{0};
std::atomic<size_t> Overlaps::s_overlaps{0};
thread_local int Overlaps::t_depth = 0;

// What one login's callbacks saw, from whichever thread dispatched them.
class Login {
public:
    struct State {
        std::string sessionId;
        size_t connects = 0;
        size_t notifies = 0;
        std::map<std::string, size_t> byText;  // the notifies by status text
    };

    explicit Login(unsigned int tradingSession) : tradingSession(5, tradingSession, 0) {}

    static void System(unsigned int event, KVATI_CMD_STATUS_DESC*, void* data, void* userData)
    {
        const Overlaps::Inside inside;
        auto* self = static_cast<Login*>(userData);
        if (event != 1 || data == nullptr)
            return;
        const char* sid = static_cast<KVATI_PRIVATE_LOGIN_INFO_DESC*>(data)->sessionId;
        self->change([&](State& state) { state.sessionId = sid != nullptr ? sid : ""; });
    }
    // A notify whose status text begins "nested" makes a message call from
    // inside its callback.
    static void Trading(unsigned int event, KVATI_CMD_STATUS_DESC* status, void*, void* userData)
    {
        const Overlaps::Inside inside;
        auto* self = static_cast<Login*>(userData);
        if (event == 24) {
            self->change([](State& state) { ++state.connects; });
            return;
        }
        if (event != 10 || status == nullptr || status->text == nullptr)
            return;
        const std::string text = status->text;
        if (text.compare(0, 6, "nested") == 0) {
            KVATIGetMessage();
            ++self->nestedCallsReturned;
        }
        self->change([&](State& state) {
            ++state.notifies;
            ++state.byText[text];
        });
    }

    State state() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_state;
    }
    // Waits (bounded) until the condition holds.
    bool waitUntil(const std::function<bool(const State&)>& done)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return done(m_state); });
    }

    const KVATPTSSessionId tradingSession;
    std::atomic<size_t> nestedCallsReturned{0};

private:
    void change(const std::function<void(State&)>& update)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        update(m_state);
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    State m_state;
};

class MessageThreads : public KVApiSessionTest {
protected:
    void SetUp() override
    {
        KVApiSessionTest::SetUp();
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kTs;
        peer.setTradingSystems({system});
        // Each user's connection has a trading session of its own, the same
        // again after every restoration.
        peer.setAnswer(KVATPConnectMessage::MESSAGE_TYPE, [this](const KVPeerMessage&, KVATPMessage& decoded) {
            SessionManagerPeer::Messages out;
            auto* connect = dynamic_cast<KVATPConnectMessage*>(&decoded);
            if (connect == nullptr || connect->GetUsername() == nullptr || connect->GetSessionId() == nullptr)
                return out;
            const std::string user = connect->GetUsername();
            KVPeerConnectReply accepted;
            accepted.tradingSessionId = (user == "alice" ? alice : bob).tradingSession;
            out.push_back(SessionManagerPeer::ConnectReply(accepted, connect->GetSessionId(), kTs, user));
            return out;
        });
        ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
    }
    void TearDown() override
    {
        stopWaiters();
        KVApiSessionTest::TearDown();
    }

    // Logs the user in and connects it, dispatching on this thread.
    void logInAndConnect(const char* user, Login& login)
    {
        ASSERT_EQ(0, KVATILogin(user, "secret", 0, &Login::System, &login, nullptr));
        ASSERT_TRUE(pumpUntil([&] { return !login.state().sessionId.empty(); }));
        ASSERT_EQ(0, KVATIConnect(login.state().sessionId.c_str(), "secret", kTs, 0, &Login::Trading, &login, nullptr));
        ASSERT_TRUE(pumpUntil([&] { return login.state().connects == 1; }));
    }

    // Two threads that wait for messages and dispatch them while the gate
    // is open, until stopped.
    void startWaiters()
    {
        for (int i = 0; i < 2; ++i)
            waiters.emplace_back([this] {
                while (waitForGate())
                    KVATIWaitMessage(10);
            });
    }
    void stopWaiters()
    {
        change([this] { m_stop = true; });
        for (std::thread& t : waiters)
            t.join();
        waiters.clear();
    }
    // Closing the gate waits until both threads stand at it, so that the
    // queue fills and both find messages waiting when it opens.
    bool closeGate()
    {
        change([this] { m_open = false; });
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return m_atGate == 2; });
    }
    void openGate()
    {
        change([this] { m_open = true; });
    }
    // False once stopped.
    bool waitForGate()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_atGate;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_stop; });
        --m_atGate;
        return !m_stop;
    }
    // Counts the messages queued for the application (the new-message
    // callback, on the thread that queued).
    static void Queued(void* userData)
    {
        auto* self = static_cast<MessageThreads*>(userData);
        self->change([self] { ++self->m_queued; });
    }
    size_t queued()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_queued;
    }
    bool waitQueued(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_queued >= count; });
    }
    void change(const std::function<void()>& update)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        update();
        m_changed.notify_all();
    }

    // Order notifies addressed to the login's trading session, each with a
    // status text of its own: "<tag> <n>".
    void inject(const Login& login, const std::string& tag, int count)
    {
        KVATI_ORDER_DESC order = OrderSample();
        for (int n = 0; n < count; ++n) {
            const std::string text = tag + " " + std::to_string(n);
            KVATI_CMD_STATUS_DESC status{0, text.c_str()};
            auto notify = std::make_unique<KVATPNotifyMessage>(10, &status, kTs, &order);
            notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
            notify->AddTradingSession(login.tradingSession);
            peer.inject(std::move(notify));
        }
    }

    SessionManagerPeer peer;
    Login alice{1};
    Login bob{2};
    std::vector<std::thread> waiters;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_stop = false;
    int m_atGate = 0;
    size_t m_queued = 0;
};

// Two threads in KVATIWaitMessage share the notifies of two connections in
// four rounds, with a line reset and its restoration between rounds; one
// notify of each round and connection makes a KVATIGetMessage from its
// callback, which returns (dispatching nested when a message waits).
TEST_F(MessageThreads, TwoWaitingThreadsDispatchOneAtATimeAcrossDrops)
{
    KVATISetNewMessageCallback(&Queued, this);
    logInAndConnect("alice", alice);
    logInAndConnect("bob", bob);
    startWaiters();
    const int perRound = 150;
    const int rounds = 4;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const size_t expected = static_cast<size_t>(round + 1) * (perRound + 1);
        // The round's notifies are all queued before the threads take any.
        ASSERT_TRUE(closeGate());
        const size_t queuedBefore = queued();
        for (Login* login : {&alice, &bob}) {
            inject(*login, "nested " + std::to_string(round), 1);
            inject(*login, "round " + std::to_string(round), perRound);
        }
        ASSERT_TRUE(waitQueued(queuedBefore + 2 * (perRound + 1)));
        openGate();
        for (Login* login : {&alice, &bob})
            ASSERT_TRUE(login->waitUntil([&](const Login::State& s) { return s.notifies >= expected; }))
                << login->state().notifies;
        if (round + 1 == rounds)
            break;
        const size_t aliceConnects = alice.state().connects;
        const size_t bobConnects = bob.state().connects;
        ASSERT_TRUE(peer.drop());
        // Both logins and both connections are restored before the next round.
        ASSERT_TRUE(alice.waitUntil([&](const Login::State& s) { return s.connects > aliceConnects; }));
        ASSERT_TRUE(bob.waitUntil([&](const Login::State& s) { return s.connects > bobConnects; }));
    }
    stopWaiters();

    EXPECT_EQ(0u, Overlaps::count()) << "callbacks of two threads ran at once";
    for (Login* login : {&alice, &bob}) {
        SCOPED_TRACE(login == &alice ? "alice" : "bob");
        EXPECT_EQ(static_cast<size_t>(rounds), login->nestedCallsReturned.load());
        const Login::State seen = login->state();
        std::map<std::string, size_t> notOnce;
        for (int round = 0; round < rounds; ++round) {
            std::vector<std::string> texts{"nested " + std::to_string(round) + " 0"};
            for (int n = 0; n < perRound; ++n)
                texts.push_back("round " + std::to_string(round) + " " + std::to_string(n));
            for (const std::string& text : texts) {
                const auto it = seen.byText.find(text);
                const size_t times = it == seen.byText.end() ? 0 : it->second;
                if (times != 1)
                    notOnce[text] = times;
            }
        }
        EXPECT_TRUE(notOnce.empty()) << notOnce.size() << " notifies not delivered exactly once, the first "
                                     << notOnce.begin()->first << " " << notOnce.begin()->second << " times";
        EXPECT_EQ(static_cast<size_t>(rounds) * (perRound + 1), seen.notifies);
    }
}

// A dispatch that fails is the failure of the thread whose message call made
// it: that thread reads its text, another does not, and the error log has it.
TEST_F(MessageThreads, ADispatchFailureIsTheDispatchingThreadsAndGoesToTheErrorLog)
{
    logInAndConnect("alice", alice);
    peer.inject(std::make_unique<KVATPTextMessage>("S99", "tag", "for nobody"));
    const std::string text = "Ignoring text message for session S99 (cannot identify login)";
    int result = 0;
    std::string read;
    std::thread waiter([&] {
        // Messages that dispatch well may come first.
        for (int i = 0; i < 100 && result == 0; ++i)
            result = KVATIWaitMessage(kWaitMs);
        read = KVATIGetLastError();
    });
    waiter.join();
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, result);
    EXPECT_EQ(text, read);
    EXPECT_STREQ("", KVATIGetLastError()) << "this thread's calls did not fail";
    std::ifstream in(fileStartingWith("OMBX_log"));
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(std::string::npos, log.str().find(text)) << log.str();
}

}  // namespace
