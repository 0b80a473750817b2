#pragma once
// What a login needs of its trading-system connections, and the factory that
// builds them. The engine owns both and calls nothing else of a connection;
// the connections (connections/core/connection.h) implement them.
//   KVATITradingConnection  any connection of a login: its own connection to
//                           a trading system, or one of a broker's traders
//                           through it;
//   KVATILoginConnection    the login's own connection to one trading
//                           system, with its recovery and a broker's traders;
//   KVATIConnectionFactory  builds a login's own connections; the
//                           application object hands the manager the
//                           connections' factory, and a login asks its
//                           manager for it.
//
// Threads: as the connections' header says. The inbound messages are handed
// over on the thread that dispatches (one at a time); requests (connect,
// disconnect, posting, decoding, trade control flags, counterparty state, a
// broker's attach and detach) may come from any thread beside it. A
// connection is held by shared pointer and deleted with the last hold.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "engine/logins/session_records.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>
#include <memory>
#include <ostream>

class KVATILoginHost;
class KVATIUserSession;
class KVATIUserIdCache;
class KVATITradingSystemMarketData;
class KVATIConnection;
class KVATIConnectionFull;
class KVATPConnectReplyMessage;
class KVATPGiveupMatrixMessage;
class KVATPNotifyMessage;
class KVATPRoutableMessage;
class KVATPTextMessage;
class KVATPUserInfo;
class KVATPUserMessage;
class KVATPUserTraceRouteMessage;
template <class T>
class KVATUStringDictionary;

class OMBX_EXPORT KVATITradingConnection {
public:
    virtual ~KVATITradingConnection();

    // The process-wide counter of connection ids (also of the trading
    // sessions a login registers): 1 at start, never 0 or 0xFFFFFFFF (it
    // restarts at 1 after 0xFFFFFFFE). Any thread.
    static unsigned int AllocateConnectionId();
    // Test seam: the next id handed out.
    static void SetNextConnectionId(unsigned int id);
    // Whether a connect reply (its command and status) ends the connection
    // for good: a termination, unless it says only that the trading system
    // went off line.
    static bool EndsConnection(unsigned int command, const KVATI_CMD_STATUS_DESC* status);

    virtual unsigned int GetId() const = 0;
    virtual KVATPTSSessionId GetSessionId() const = 0;
    virtual KVATITradingSessionInfo GetTradingSessionInfo() const = 0;
    virtual unsigned int GetTradingSystemId() const = 0;
    virtual bool IsOnline() const = 0;
    virtual bool IsConnectionTerminated() const = 0;
    // The log-line prefix of the connection.
    virtual void WritePrefix(std::ostream& os) const = 0;

    virtual void SendConnect(bool initial) = 0;
    virtual void SendDisconnect(unsigned int disconnectFlags, const char* reason) = 0;
    // Marks the connection as ending (its owner lets it go next).
    virtual void SetPendingDestruction() = 0;
    virtual int Post(unsigned int command, void* data, unsigned int preferences) = 0;
    virtual void* Decode(const KVATI_DECODE_DATA_DESC& data) = 0;
    virtual void SetTradeControlFlags(unsigned int flags, bool log) = 0;
    virtual void GetCounterpartyState(uint16_t classification, unsigned int mappedUserId, unsigned int& ownerType,
                                      unsigned int& bidState, unsigned int& askState) = 0;

    // A trading-system or session status for the connection.
    virtual void DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number) = 0;
    // Sends the connect request again, only off line or reconnecting (the
    // login's restoration).
    virtual void Restore() = 0;

    // The inbound messages the login routes here; each may throw
    // KVATUException.
    virtual void Message(KVATPConnectReplyMessage* reply) = 0;
    virtual void Message(KVATPNotifyMessage* notify) = 0;
    // The notify handed to Message when one of its destinations is the
    // connection's trading-session id; whether it was.
    virtual bool MessageIfAddressed(KVATPNotifyMessage* notify);
    virtual void Message(KVATPTextMessage* text) = 0;
    virtual void Message(KVATPUserMessage* message) = 0;
    virtual void Message(KVATPUserTraceRouteMessage* message) = 0;
    virtual void Message(KVATPGiveupMatrixMessage* message) = 0;
    // Whether the connection handled the message.
    virtual bool Message(KVATPRoutableMessage* message) = 0;

    // The same object as the connections' class, for the callers above the
    // engine that reach the login's connections (the engine only hands the
    // pointer on).
    virtual KVATIConnection* AsConnection() = 0;
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATITradingConnection& connection);

class OMBX_EXPORT KVATILoginConnection : public virtual KVATITradingConnection {
public:
    ~KVATILoginConnection() override;

    // Sends the connect request again, only off line (a forced reconnect).
    virtual void ForceReconnect() = 0;
    virtual void SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>& users) = 0;

    // A broker's traders. Whether one of that name (matched exactly) is
    // attached.
    virtual bool HasTrader(const char* traderName) const = 0;
    // The trader's connection held, null when none has the id.
    virtual std::shared_ptr<KVATITradingConnection> HoldTraderConnection(unsigned int connectionId) const = 0;
    // Builds the trader's connection through this one and adds it, held;
    // null, and nothing added, when one of that name is attached already.
    // Allocation failures throw std::bad_alloc.
    virtual std::shared_ptr<KVATITradingConnection> AttachTrader(const KVATIUserSessionInfo& traderInfo,
                                                                 const KVATITradingSessionInfo& tradingInfo,
                                                                 KVATITradingSystemMarketData* marketData,
                                                                 KVATIUserIdCache* userIdCache) = 0;
    // Disconnects the trader and removes it; an unknown name changes
    // nothing.
    virtual void DetachTrader(const char* traderName, unsigned int disconnectFlags, const char* reason) = 0;

    // As AsConnection, in the connections' class of a login's own connection.
    virtual KVATIConnectionFull* AsFullConnection() = 0;
};

class OMBX_EXPORT KVATIConnectionFactory {
public:
    virtual ~KVATIConnectionFactory();

    // A login's own connection to the trading system of tradingInfo, not yet
    // connected. manager and login are not owned; marketData and userIdCache
    // may be null. Allocation failures throw std::bad_alloc.
    virtual std::shared_ptr<KVATILoginConnection> NewConnection(KVATILoginHost* manager, KVATIUserSession* login,
                                                                const KVATIUserSessionInfo& userInfo,
                                                                const KVATITradingSessionInfo& tradingInfo,
                                                                KVATITradingSystemMarketData* marketData,
                                                                KVATIUserIdCache* userIdCache) const = 0;
};
