#pragma once
// The login's own connection to one trading system, with its recovery and
// the light connections of a broker's traders; threads and locks as
// connections/core/connection.h says.

#include "connections/core/connection.h"
#include "engine/logins/trading_connection.h"
#include "platform/export.h"
#include "utilities/concurrency/locks.h"
#include "utilities/concurrency/thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KVATIConnectionLight;

// The waits of a full connection's recovery, with the values it uses by
// default. Process-wide; a connection takes them when its recovery starts.
// The waits run on the engine's clock (engine/common/engine_timing.h).
struct OMBX_EXPORT KVATIReconnectTiming {
    // The unit of the recovery's intervals.
    uint32_t retryIntervalMs = 5000;
    // The wait before the first attempt; null: 2 to 11 whole seconds drawn
    // from the randomiser.
    std::function<uint32_t()> firstWaitMs;
    // The wait after the inner loop before the thread decides to end.
    uint32_t settleMs = 10;

    static KVATIReconnectTiming Get();
    static void Set(const KVATIReconnectTiming& timing);
    static void Reset();
};

class OMBX_EXPORT KVATIConnectionFull : public KVATIConnection, public KVATILoginConnection {
public:
    KVATIConnectionFull(KVATILoginHost* manager, KVATIUserSession* login, const KVATIUserSessionInfo& userInfo,
                        const KVATITradingSessionInfo& tradingInfo, KVATITradingSystemMarketData* marketData,
                        KVATIUserIdCache* userIdCache);
    // Wakes the reconnect thread out of any wait and joins it at once.
    ~KVATIConnectionFull() override;

    const char* GetClassName() const override { return "KVATIConnectionFull"; }
    // Sends the connect request; allocation failures throw 128, the
    // manager's 18 while the link is down passes on.
    void SendConnect(bool initial) override;
    void SendDisconnect(unsigned int disconnectFlags, const char* reason) override;
    // Only off line: sends the connect request again.
    void ForceReconnect() override;
    using KVATIConnection::DeliverStatus;
    void DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number) override;
    // Sets the flag and wakes the reconnect thread, so that the owner's
    // delete returns promptly.
    void SetPendingDestruction() override;

    // The broker's traders, owned with the calls that hold them; any thread.
    // A trader held by name (matched exactly) or by connection id; null when
    // none.
    std::shared_ptr<KVATIConnectionLight> HoldTrader(const char* traderName) const;
    std::shared_ptr<KVATIConnectionLight> HoldTrader(unsigned int id) const;
    std::vector<std::shared_ptr<KVATIConnectionLight>> HoldTraders() const;
    // Adds the trader and answers it held; null, and the trader deleted,
    // when one of that name is attached already.
    std::shared_ptr<KVATIConnectionLight> AddTrader(std::unique_ptr<KVATIConnectionLight> trader);
    // Disconnects the trader and removes it (also when the disconnect
    // throws, which then passes on); it is deleted with the last hold. An
    // unknown name changes nothing.
    void DetachTrader(const char* traderName, unsigned int disconnectFlags, const char* reason) override;
    // The same lookups without a hold, for a caller no other thread races with.
    KVATIConnectionLight* FindTrader(const char* traderName) const;
    KVATIConnectionLight* FindConnection(unsigned int id) const;

    void SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>& users) override;

    // The login's view of the traders (engine/logins/trading_connection.h).
    bool HasTrader(const char* traderName) const override { return FindTrader(traderName) != nullptr; }
    std::shared_ptr<KVATITradingConnection> HoldTraderConnection(unsigned int connectionId) const override;
    std::shared_ptr<KVATITradingConnection> AttachTrader(const KVATIUserSessionInfo& traderInfo,
                                                         const KVATITradingSessionInfo& tradingInfo,
                                                         KVATITradingSystemMarketData* marketData,
                                                         KVATIUserIdCache* userIdCache) override;
    KVATIConnectionFull* AsFullConnection() override { return this; }

    // Recovery state, for the login and for tests.
    bool IsReconnectActive() const;
    bool IsGateClosed() const;
    unsigned int GetAttemptCount() const { return m_attempts.load(); }

    // The broker's legal entities by id, built from broker messages while
    // BROKER_OMBRIX_ENABLED is set; null until the first one, deleted on
    // every accepted connection.
    const KVATILegalEntityMap* GetLENameMap() const override { return m_nameMap.get(); }

protected:
    void OnConnectReplyMessage(KVATPConnectReplyMessage* reply) override;
    // The traders' traffic: observer payloads go to the trader they concern
    // (by the connect reply's user name, else by trading-session id), or to
    // this connection; register-broker replies and user status to the
    // trader they name.
    void OnObserverMessage(KVATPObserverMessage* message) override;
    void OnClientObserverMessage(KVATPClientObserverMessage* message) override;
    void OnUserStatusMessage(KVATPUserStatusMessage* message) override;
    void OnRegisterBrokerMessage(KVATPRegisterBrokerMessage* message) override;
    void OnBrokerMessage(KVATPBrokerMessage* message) override;
    void OnWaterfallMessage(KVATPWaterfallMessage* message) override;
    void OnSubscribedUserMessage(KVATPSubscribeUserMessage* message) override;

private:
    struct NameMapDeleter {
        void operator()(KVATILegalEntityMap* map) const;
    };

    // The payload of an observer message to its receiver; a payload that is
    // itself an observer message is dropped, so nesting cannot recurse.
    void DeliverPayload(KVATIConnection& receiver, KVATPMessage& payload, const char* carrier);

    class ReconnectBody;
    // Tests reach the seam below and the reconnect-state lock through it.
    friend struct KVATIReconnectRaceSeam;

    // Test seam: called on the reconnect thread just before it tries the
    // reconnect-state lock to end; null outside tests.
    static std::atomic<void (*)(KVATIConnectionFull&)> sm_beforeEnding;

    void StartRecovery();
    void ReConnect();
    // One connect attempt of the recovery, made only while the line is
    // reconnecting with no connect request outstanding: the wait before the
    // next, interval when nothing was sent. A lost session suspends the
    // recovery (said once); any other error passes on.
    uint32_t ReconnectAttempt(uint32_t interval);
    // The wait after the attempt that made attempts: one retry interval
    // more for every five attempts, up to 13 intervals.
    uint32_t ReconnectBackOffMs(unsigned int attempts) const;
    // Waits up to ms on the engine's clock; true when the connection is
    // ending.
    bool WaitOrStop(uint32_t ms);
    // Waits while the gate is closed; true when the connection is ending.
    bool PassGate();
    void CloseGate();
    void OpenGate();
    void WakeAll();
    void LogTopic(const KVTopicLog::Topic& topic, const std::string& text) const;

    mutable KVMutexLock m_tradersLock;
    std::vector<std::shared_ptr<KVATIConnectionLight>> m_traders;  // under m_tradersLock
    std::atomic<bool> m_connectOutstanding{false};
    std::atomic<bool> m_sessionLostReported{false};
    std::atomic<unsigned int> m_attempts{0};
    // The gate of the recovery: a flag and a condition under one mutex, owned
    // by no thread. The recovery's timed waits go through the engine's timing.
    mutable KVMutexLock m_waitLock;
    KVCondition m_waitCondition{m_waitLock};
    bool m_gateClosed = false;
    // Guards the active flag and the decision to start or end a thread.
    mutable KVMutexLock m_reconnectLock;
    bool m_reconnectActive = false;
    KVATIReconnectTiming m_timing;
    KVThread m_reconnectThread;
    std::unique_ptr<KVATILegalEntityMap, NameMapDeleter> m_nameMap;
};
