// Label: slow
// The order road through the exported functions against the loopback
// session-manager peer: open the session, log in, connect to a trading
// system, post an order, and get its notification on the connection
// callback. Each test runs in a process of its own.

#include "api/ombx_api.h"

#include "engine/engine_timing.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "support/api_process_test_support.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kTs = 7;

struct Seen {
    unsigned int event;
    int status;
    std::string text;
    std::string instrument;  // of an order
    unsigned int connectionId;  // of a connect info
};

class Recorder {
public:
    static void Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
    {
        auto* self = static_cast<Recorder*>(userData);
        Seen seen{event, status != nullptr ? status->status : 0,
                  status != nullptr && status->text != nullptr ? status->text : "", "", 0};
        if (event == 24 && data != nullptr)
            seen.connectionId = static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data)->connectionId;
        if (event == 10 && data != nullptr) {
            const char* instrument = static_cast<KVATI_ORDER_DESC*>(data)->instrument;
            seen.instrument = instrument != nullptr ? instrument : "";
        }
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_seen.push_back(seen);
    }
    bool has(unsigned int event, Seen* out = nullptr) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        for (const Seen& s : m_seen)
            if (s.event == event) {
                if (out != nullptr)
                    *out = s;
                return true;
            }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Seen> m_seen;
};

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
        KVATI_ORDER_DESC order;
        std::memset(&order, 0, sizeof order);
        order.instrument = "GB 5Y";
        order.price = 99.25;
        order.size = 10;
        order.indicator = 4;
        KVATI_CMD_STATUS_DESC queued{0, "Order queued"};
        auto notify = std::make_unique<KVATPNotifyMessage>(10, &queued, kTs, &order);
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(accepted.tradingSessionId);
        out.push_back(std::move(notify));
        return out;
    });
    ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));

    Recorder system_, trading;
    ASSERT_EQ(0, KVATILogin("alice", "secret", 0, &Recorder::Callback, &system_, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return system_.has(1); }));
    ASSERT_EQ(0, KVATIConnect("S1", "secret", kTs, 0, &Recorder::Callback, &trading, nullptr));
    Seen connected{};
    ASSERT_TRUE(pumpUntil([&] { return trading.has(24, &connected); }));

    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = "GB 5Y";
    order.price = 99.25;
    order.size = 10;
    order.indicator = 4;
    ASSERT_EQ(0, KVATIPostMessage("S1", connected.connectionId, 3, &order, 0));
    Seen queued{};
    ASSERT_TRUE(pumpUntil([&] { return trading.has(10, &queued); }));
    EXPECT_EQ("GB 5Y", queued.instrument);
    EXPECT_EQ("Order queued", queued.text);

    // A command without a builder on the connection is refused.
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, KVATIPostMessage("S1", connected.connectionId, 12, &order, 0));
}

}  // namespace
