/*
 * Gives connection tests a logged-in user, one trading-system connection and a record of what the
 * application callback received. SetUp installs short reconnect waits and announces the trading
 * system to the peer; Connected then logs in, connects and pumps until the expected callback has
 * come, and Inject delivers later messages from the peer's side. The static callback finds its
 * recorder through the user data that Ts passes, copies the event under a lock, and tests read it
 * back by event number.
 */
#pragma once
// A login connected to one trading system (7) of the loopback session
// manager, with a recorder of the connection callbacks, for the tests of
// trading-system connections. The recovery waits go through the timing
// seam: no test sleeps for them.

#include "connections/connection.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/system_reply_message.h"
#include "support/engine_login_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kTs = 7;

// One connection callback as the application saw it; descriptors are
// copied, they live only during the callback.
struct KVConnectionEvent {
    // 0 marks an event that was not recorded: last returns such a default when nothing matched.
    unsigned int event = 0;
    int status = 0;
    std::string text;
    uintptr_t data = 0;  // the data word of callback 29
    KVATI_INTERNAL_CONNECT_INFO info{};
    std::string description;
    std::string sessionId;  // callback 25
};

class KVConnectionRecorder {
public:
    // userData must be the recorder itself, as Ts passes it; the recorder therefore has to outlive
    // every connection that was given it.
    static void Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
    {
        auto* self = static_cast<KVConnectionRecorder*>(userData);
        KVConnectionEvent e;
        e.event = event;
        if (status != nullptr) {
            e.status = status->status;
            e.text = status->text != nullptr ? status->text : "";
        }
        switch (event) {
        case 24: case 26: case 27: case 28: case 41:
            if (data != nullptr) {
                e.info = *static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data);
                e.description = e.info.tradingSystemDescription != nullptr ? e.info.tradingSystemDescription : "";
                // The struct copy still points at memory that lives only during the callback. The
                // description is already in a string, so the pointers are cleared and no test can
                // follow them later.
                e.info.tradingSystemDescription = nullptr;
                e.info.instrumentTypes = nullptr;
                e.info.features = nullptr;
            }
            break;
        case 25:
            e.sessionId = data != nullptr ? static_cast<const char*>(data) : "";
            break;
        case 29: case 57:
            // Here the pointer is the value itself, so it is kept as a number and not
            // dereferenced.
            e.data = reinterpret_cast<uintptr_t>(data);
            break;
        default:
            break;
        }
        {
            // The lock covers only the append. The hooks below run after its release, so they may
            // call count or last without deadlock, and the event is already stored when thrower
            // throws.
            std::lock_guard<std::mutex> guard(self->m_mutex);
            self->m_events.push_back(e);
        }
        if (self->inspect)
            self->inspect(event, data);
        if (self->thrower)
            self->thrower();
    }
    std::vector<KVConnectionEvent> events() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    size_t count(unsigned int event) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const auto& e : m_events)
            n += e.event == event ? 1 : 0;
        return n;
    }
    // Searches from the newest event backwards. With no match the result has status 0, like a
    // success, so only its event number or count tells the two apart.
    KVConnectionEvent last(unsigned int event) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
            if (it->event == event)
                return *it;
        return KVConnectionEvent();
    }
    std::function<void()> thrower;
    // Called with every callback's data while it is valid, before thrower.
    std::function<void(unsigned int event, void* data)> inspect;

private:
    mutable std::mutex m_mutex;
    std::vector<KVConnectionEvent> m_events;
};

class ConnectionTest : public EngineLoginTest {
protected:
    void SetUp() override
    {
        EngineLoginTest::SetUp();
        KVATIReconnectTiming timing;
        timing.firstWaitMs = [] { return 0u; };
        timing.retryIntervalMs = 5000;
        timing.settleMs = 7;
        // Whatever wait is asked for, the answer is 1 ms, so the retry interval can stay at 5000
        // without a test spending five seconds on it.
        timing.actualWaitMs = [](uint32_t) { return 1u; };
        KVATIReconnectTiming::Set(timing);
        KVATPTradingSystemDetails d;
        d.tradingSystemId = kTs;
        peer.setTradingSystems({d});
    }
    void TearDown() override
    {
        EngineLoginTest::TearDown();
        // Timing and tick source are set through static calls and would carry over into the next
        // test. They are put back after the base has shut down, so that shutdown still runs with
        // the short waits.
        KVATIReconnectTiming::Reset();
        KVATIConnection::SetTickSource(nullptr);
    }
    KVATITradingSessionInfo Ts(unsigned int preferences = 0)
    {
        KVATI_TRADE_SETTINGS_DESC settings{3, 4};
        return KVATITradingSessionInfo(kTs, preferences, settings, &KVConnectionRecorder::Callback, &calls);
    }
    // Logs in, connects and waits for the connection's first callback.
    KVATIConnectionFull* Connected(unsigned int expectEvent = 24)
    {
        login = LoggedIn("alice");
        if (login == nullptr)
            return nullptr;
        login->Connect(nullptr, Ts());
        // A time-out marks the test as failed but does not stop it; the connection is still looked
        // up and returned.
        EXPECT_TRUE(PumpUntil([&] { return calls.count(expectEvent) > 0; }));
        return login->FindConnection(kTs);
    }
    void Inject(std::unique_ptr<KVATPMessage> message) { peer.inject(std::move(message)); }
    void InjectStatus(int status)
    {
        KVATI_CMD_STATUS_DESC desc{status, nullptr};
        // Addressed to alice, the user Connected logs in, and carrying kTs as its one trading
        // system.
        auto reply = std::make_unique<KVATPSystemReplyMessage>(29, &desc, "alice", "S1", "", 0);
        KVATPTradingSystemDetails d;
        d.tradingSystemId = kTs;
        reply->AddTradingSystem(d);
        Inject(std::move(reply));
    }
    // Turns the outcome of Post into a number: 0 when it returns, otherwise the error of the
    // exception. The connection to kTs must exist, because the lookup result is dereferenced.
    int PostCode(unsigned int command, void* data, std::string* text = nullptr)
    {
        try {
            login->Post(login->FindConnection(kTs)->GetId(), command, data, 0);
        } catch (const KVATUException& e) {
            if (text != nullptr)
                *text = e.GetText();
            return e.GetError();
        }
        return 0;
    }

    KVConnectionRecorder calls;
    KVATIUserSession* login = nullptr;
};

// Builds a scripted answer from the three fields the tests vary; the rest keep their defaults.
KVPeerConnectReply Reply(unsigned int command, int status = 0, unsigned int flags = 0)
{
    KVPeerConnectReply r;
    r.command = command;
    r.status = status;
    r.tradeControlFlags = flags;
    return r;
}

}  // namespace
