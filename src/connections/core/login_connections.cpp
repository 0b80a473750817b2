/*
 * Gives callers a login's connections as connection classes, by asking the login for a held engine
 * interface and converting it with AsFullConnection or AsConnection. The Hold functions pass that
 * hold on to the caller, while the Find functions and Connections let it go before they return and
 * hand out bare pointers. Nothing is stored here, so each call reads the login afresh.
 */
#include "connections/core/login_connections.h"

#include "connections/core/connection_full.h"
#include "engine/logins/user_session.h"

// The typed views hold what the login's own views hold.
std::vector<KVATILoginConnections::HeldFullConnection>
KVATILoginConnections::HoldConnections(const KVATIUserSession& login)
{
    std::vector<HeldFullConnection> out;
    // The two-argument shared_ptr constructor shares the login's own ownership count and merely
    // points at the typed view. A shared_ptr made from the bare view pointer would start a second
    // count and delete the object twice.
    for (const KVATIUserSession::HeldLoginConnection& connection : login.HoldLoginConnections())
        out.emplace_back(connection, connection->AsFullConnection());
    return out;
}

KVATILoginConnections::HeldFullConnection KVATILoginConnections::HoldConnection(const KVATIUserSession& login,
                                                                                unsigned int tradingSystemId)
{
    const KVATIUserSession::HeldLoginConnection connection = login.HoldLoginConnection(tradingSystemId);
    // The test must come before the conversion, which is called through the pointer.
    return connection ? HeldFullConnection(connection, connection->AsFullConnection()) : HeldFullConnection();
}

KVATILoginConnections::HeldConnection
KVATILoginConnections::HoldConnection(const KVATIUserSession& login, unsigned int connectionId, bool includeTraders)
{
    const KVATIUserSession::HeldTradingConnection connection =
        login.HoldTradingConnection(connectionId, includeTraders);
    return connection ? HeldConnection(connection, connection->AsConnection()) : HeldConnection();
}

std::vector<KVATIConnectionFull*> KVATILoginConnections::Connections(const KVATIUserSession& login)
{
    std::vector<KVATIConnectionFull*> out;
    for (const KVATIUserSession::HeldLoginConnection& connection : login.HoldLoginConnections())
        out.push_back(connection->AsFullConnection());
    return out;
}

KVATIConnectionFull* KVATILoginConnections::FindConnection(const KVATIUserSession& login, unsigned int tradingSystemId)
{
    // This hold is a local and ends on return, so it covers just the conversion.
    const KVATIUserSession::HeldLoginConnection connection = login.HoldLoginConnection(tradingSystemId);
    return connection ? connection->AsFullConnection() : nullptr;
}

KVATIConnection* KVATILoginConnections::FindConnection(const KVATIUserSession& login, unsigned int connectionId,
                                                       bool includeTraders)
{
    const KVATIUserSession::HeldTradingConnection connection =
        login.HoldTradingConnection(connectionId, includeTraders);
    return connection ? connection->AsConnection() : nullptr;
}
