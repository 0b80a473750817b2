#pragma once
// A login's connections in the connections' own classes, for the callers
// above the engine (the connections themselves, and their tests): the login
// holds them by the engine's interfaces (engine/logins/trading_connection.h),
// and the engine names no connection class.
//
// Threads: as the login's own lookups (KVATIUserSession::HoldLoginConnection
// and HoldTradingConnection), which these read: any thread.

#include "platform/export.h"

#include <memory>
#include <vector>

class KVATIConnection;
class KVATIConnectionFull;
class KVATIUserSession;

class OMBX_EXPORT KVATILoginConnections {
public:
    // A connection held for as long as the caller keeps the pointer, null
    // when there is none: by trading system, or by connection id (a
    // trader's comes with its broker's connection held too).
    using HeldConnection = std::shared_ptr<KVATIConnection>;
    using HeldFullConnection = std::shared_ptr<KVATIConnectionFull>;
    static HeldFullConnection HoldConnection(const KVATIUserSession& login, unsigned int tradingSystemId);
    static HeldConnection HoldConnection(const KVATIUserSession& login, unsigned int connectionId, bool includeTraders);
    // The full connections in ascending trading-system order, held.
    static std::vector<HeldFullConnection> HoldConnections(const KVATIUserSession& login);
    // The same without a hold: the pointers stay valid only while nothing
    // removes the connection, so only for a caller no other thread races
    // with.
    static KVATIConnectionFull* FindConnection(const KVATIUserSession& login, unsigned int tradingSystemId);
    static KVATIConnection* FindConnection(const KVATIUserSession& login, unsigned int connectionId,
                                           bool includeTraders);
    static std::vector<KVATIConnectionFull*> Connections(const KVATIUserSession& login);
};
