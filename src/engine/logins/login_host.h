#pragma once
// KVATILoginHost: what a login and its trading-system connections use of the
// engine that holds them: posting to the session manager, queuing for the
// application, the caches and the factory of the login's connections. The
// manager implements it; the logins and the connections reach the manager
// only through it.
//
// Threads: every member may be called from any thread.

#include "platform/export.h"

class KVATIConnectionFactory;
class KVATIMarketDataCache;
class KVATIUserIdCache;
class KVATPMessage;

class OMBX_EXPORT KVATILoginHost {
public:
    // Queues a request for the session manager; throws KVATUException 18
    // "Connection is down" when not live (the message is then not taken).
    virtual void OutboundMessage(KVATPMessage* message) = 0;
    // Queues a message built in the library for the application.
    virtual void InboundMessageToQueue(KVATPMessage* message) = 0;
    // The connection mode of the line to the session manager ("" without
    // one).
    virtual const char* GetCurrentConnectionMode() = 0;
    // The caches of the trading systems' users and market data.
    virtual KVATIUserIdCache& getUserIdCache(unsigned int tradingSystemId) = 0;
    virtual KVATIMarketDataCache& GetMarketDataCache() = 0;
    // What builds a login's connections, null when there is none.
    virtual const KVATIConnectionFactory* GetConnectionFactory() const = 0;

protected:
    KVATILoginHost() = default;
    ~KVATILoginHost() = default;
};
