#pragma once
// The trading-system connections of a login:
//   KVATIConnection      the base: identity (connection id, trading-session
//                        id, trading system), line state, the inbound
//                        handlers the login routes to, request posting;
//   KVATIConnectionFull  the login's own connection to one trading system,
//                        with the light connections of a broker's traders;
//   KVATIConnectionLight a trader's connection through the broker's full
//                        connection.
//
// This holds what a login needs of a connection: creating it, connecting and
// disconnecting, routing inbound messages and requests to it, restoring and
// reconnecting it, and deleting it. The trading layer fills in the request
// builders, the decoding and the callbacks.
//
// Threads: everything runs on the application's thread except the line
// state, which a connection's reconnect thread also reads and writes (under
// the line-state lock). Connections are deleted only on the application's
// thread, or under the manager's write lock while the session closes.

#include "api/ombx_api.h"
#include "engine/session_records.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/concurrency/locks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

class KVATIManager;
class KVATIUserSession;
class KVATIUserIdCache;
class KVATITradingSystemMarketData;
class KVATPConnectReplyMessage;
class KVATPNotifyMessage;
class KVATPTextMessage;
class KVATPUserMessage;
class KVATPUserTraceRouteMessage;
class KVATPGiveupMatrixMessage;
class KVATPRoutableMessage;
class KVATPUserInfo;
template <class T>
class KVATUStringDictionary;

class OMBX_EXPORT KVATIConnection {
public:
    enum LineState : int32_t { offLine = 0, onLine = 1, reconnecting = 2, terminated = 3 };

    // login and manager are not owned; the trading-session info is copied and
    // given a fresh connection id. marketData and userIdCache may be null.
    KVATIConnection(KVATIManager* manager, KVATIUserSession* login, const KVATIUserSessionInfo& userInfo,
                    const KVATITradingSessionInfo& tradingInfo, KVATITradingSystemMarketData* marketData,
                    KVATIUserIdCache* userIdCache);
    KVATIConnection(const KVATIConnection&) = delete;
    KVATIConnection& operator=(const KVATIConnection&) = delete;
    virtual ~KVATIConnection();

    unsigned int GetId() const { return m_tradingInfo.getConnectionId(); }
    const KVATPTSSessionId& GetSessionId() const { return m_tradingInfo.getTSSessionId(); }
    const KVATITradingSessionInfo& GetTradingSessionInfo() const { return m_tradingInfo; }
    unsigned int GetTradingSystemId() const { return m_tradingInfo.getTradingSystemId(); }
    const KVATIUserSessionInfo& GetUserSessionInfo() const { return m_userInfo; }
    KVATIUserSession* GetLogin() const { return m_login; }
    LineState GetState() const;
    bool IsOnline() const { return GetState() == onLine; }
    bool IsConnectionTerminated() const { return GetState() == terminated; }

    // The process-wide counter of connection ids: 1 at start, never 0 or
    // 0xFFFFFFFF (it restarts at 1 after 0xFFFFFFFE). Any thread.
    static unsigned int AllocateConnectionId();

    virtual void* Decode(const KVATI_DECODE_DATA_DESC& data);
    // A trading-system status: 12 off line and 18 session lost take an
    // on-line connection off line.
    virtual void DeliverStatus(int status, unsigned int number);
    void GetCounterpartyState(uint16_t classification, unsigned int mappedUserId, unsigned int& ownerType,
                              unsigned int& bidState, unsigned int& askState);

    // The inbound messages the login routes here. Each may throw KVATUException.
    virtual void Message(KVATPConnectReplyMessage* reply);
    virtual void Message(KVATPNotifyMessage* notify);
    virtual void Message(KVATPTextMessage* text);
    virtual void Message(KVATPUserMessage* message);
    virtual void Message(KVATPUserTraceRouteMessage* message);
    virtual void Message(KVATPGiveupMatrixMessage* message);
    // Whether the connection handled the message.
    virtual bool Message(KVATPRoutableMessage* message);

    // Posts one command; throws 145 while not on line.
    virtual int Post(unsigned int command, void* data, unsigned int preferences);
    // Only off line or reconnecting: sends the connect request again.
    void Restore();
    void SetTradeControlFlags(unsigned int flags, bool notify);

    virtual void SendConnect(bool initial) = 0;
    virtual void SendDisconnect(unsigned int disconnectFlags, const char* reason);
    // Marks the connection as ending (the login deletes it next).
    virtual void SetPendingDestruction() { m_pendingDestruction = true; }
    bool IsPendingDestruction() const { return m_pendingDestruction.load(); }

    // The log-line prefix: the login's, then "TS [ts] " and "TS Session [id:tsid] ".
    void WritePrefix(std::ostream& os) const;

protected:
    void SetState(LineState state);
    // Queues the message for the session manager through the login (taken
    // also on failure).
    void OutboundMessage(KVATPMessage* message);
    KVATIManager* Manager() const { return m_manager; }
    KVATITradingSessionInfo& TradingInfo() { return m_tradingInfo; }

private:
    KVATIManager* m_manager;
    KVATIUserSession* m_login;
    KVATIUserSessionInfo m_userInfo;
    KVATITradingSessionInfo m_tradingInfo;
    KVATITradingSystemMarketData* m_marketData;
    KVATIUserIdCache* m_userIdCache;
    mutable KVMutexLock m_stateLock;
    LineState m_state = offLine;
    std::atomic<bool> m_pendingDestruction{false};
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATIConnection& connection);

class KVATIConnectionLight;

class OMBX_EXPORT KVATIConnectionFull : public KVATIConnection {
public:
    KVATIConnectionFull(KVATIManager* manager, KVATIUserSession* login, const KVATIUserSessionInfo& userInfo,
                        const KVATITradingSessionInfo& tradingInfo, KVATITradingSystemMarketData* marketData,
                        KVATIUserIdCache* userIdCache);
    ~KVATIConnectionFull() override;

    // Sends the connect request; allocation failures throw 128.
    void SendConnect(bool initial) override;
    // Only off line: sends the connect request again.
    void ForceReconnect();
    using KVATIConnection::Message;
    void Message(KVATPConnectReplyMessage* reply) override;

    // The broker's traders, owned. FindTrader matches the user name exactly.
    KVATIConnectionLight* FindTrader(const char* traderName) const;
    void AddTrader(KVATIConnectionLight* trader);
    // Disconnects the trader, removes and deletes it (also when the
    // disconnect throws, which then passes on); an unknown name changes nothing.
    void DetachTrader(const char* traderName, unsigned int disconnectFlags, const char* reason);
    // The trader whose connection id is `id`; null when none.
    KVATIConnectionLight* FindConnection(unsigned int id) const;

    void SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>& users);

private:
    std::vector<std::unique_ptr<KVATIConnectionLight>> m_traders;
};

class OMBX_EXPORT KVATIConnectionLight : public KVATIConnection {
public:
    // broker: the broker's full connection (not owned; it owns this one).
    KVATIConnectionLight(KVATIManager* manager, KVATIUserSession* login, const KVATIUserSessionInfo& traderInfo,
                         KVATIConnectionFull* broker, const KVATITradingSessionInfo& tradingInfo,
                         KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache);
    ~KVATIConnectionLight() override;

    // Registers the broker for the trader on the trading system.
    void SendConnect(bool initial) override;

private:
    KVATIConnectionFull* m_broker;
};
