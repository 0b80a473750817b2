/*
 * Carries a login's requests to its trading-system connections and to the session manager. A
 * request finds its connection in the table by trading system or connection id, takes a shared
 * hold on it under the table's lock, and calls it after that lock is free, so a slow call does not
 * block the table. Connect must have put a full connection in the table before a trader can be
 * attached to it or a command posted through it. Upgrade replies go by the pending release under
 * its own lock, and the trading-session registry works on the user id caches instead of the table.
 */
#include "engine/logins/user_session.h"

#include "engine/caches/market_data_cache.h"
#include "engine/common/api_topics.h"
#include "engine/common/application_property_facade.h"
#include "engine/common/descriptor_printers.h"
#include "engine/common/preferences.h"
#include "engine/logins/login_host.h"
#include "engine/logins/trading_connection.h"
#include "engine/logins/user_session_parts.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/user_types.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/user_details_message.h"

#include <cstring>
#include <new>
#include <sstream>

// ---------------------------------------------------------------- connections

std::vector<KVATIUserSession::HeldLoginConnection> KVATIUserSession::HoldLoginConnections() const
{
    // The copied pointers let the caller walk the list without the lock. A connection removed from
    // the table meanwhile stays alive until the list goes, so the list may name connections that
    // the table no longer has.
    KVMutexLockGuard guard(m_connectionsLock);
    std::vector<HeldLoginConnection> out;
    out.reserve(m_connections.size());
    for (const auto& entry : m_connections)
        out.push_back(entry.second);
    return out;
}

KVATIUserSession::HeldLoginConnection KVATIUserSession::HoldLoginConnection(unsigned int tradingSystemId) const
{
    KVMutexLockGuard guard(m_connectionsLock);
    auto it = m_connections.find(tradingSystemId);
    return it != m_connections.end() ? it->second : HeldLoginConnection();
}

KVATIUserSession::HeldTradingConnection KVATIUserSession::HoldTradingConnection(unsigned int connectionId,
                                                                                bool includeTraders) const
{
    // The last connection in trading-system order that answers to the id
    // wins, its own id before its traders'. The full connections are looked
    // at from the last one back, so the first that answers is the one.
    if (!includeTraders) {
        KVMutexLockGuard guard(m_connectionsLock);
        // With systems 3 and 7 both answering to the id, the walk from the back meets 7 first and
        // returns it.
        for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it)
            if (it->second->GetId() == connectionId)
                return it->second;
        return HeldTradingConnection();
    }
    // A trader's connection is asked for outside the table's lock, from the
    // full connections held meanwhile: a few in place, more on the heap.
    constexpr size_t inPlace = 8;
    // The array spares the common lookup a heap allocation: 8 connections are copied here, 9 go to
    // the vector. The count is taken under the same lock as the copies, so it matches them and
    // later tells which of the two holds them.
    HeldLoginConnection few[inPlace];
    std::vector<HeldLoginConnection> many;
    size_t count = 0;
    {
        KVMutexLockGuard guard(m_connectionsLock);
        count = m_connections.size();
        if (count <= inPlace) {
            size_t at = 0;
            for (const auto& entry : m_connections)
                few[at++] = entry.second;
        } else {
            many.reserve(count);
            for (const auto& entry : m_connections)
                many.push_back(entry.second);
        }
    }
    const HeldLoginConnection* held = count <= inPlace ? few : many.data();
    // Counts down from count - 1 to 0 and does not run at all for an empty table. Testing a
    // connection's traders before moving on means that a trader of system 7 is preferred even to
    // system 3's own id.
    for (size_t at = count; at-- > 0;) {
        const HeldLoginConnection& full = held[at];
        if (full->GetId() == connectionId)
            return full;
        // A trader's connection keeps its broker's with it: it sends
        // through it.
        if (HeldTradingConnection trader = full->HoldTraderConnection(connectionId)) {
            // The returned pointer shares ownership of the pair but points at the trader's
            // connection. As long as the caller keeps it, both connections live; when the last
            // copy goes, the pair lets go of the trader's hold first and the broker's second.
            auto both = std::make_shared<std::pair<HeldLoginConnection, HeldTradingConnection>>(full, trader);
            return HeldTradingConnection(both, trader.get());
        }
    }
    return HeldTradingConnection();
}

void KVATIUserSession::DropConnection(KVATILoginConnection* connection)
{
    if (connection == nullptr)
        return;
    // Read before the table's lock is taken: a connection's record lock is
    // never asked for under it for a connection other threads can reach.
    const unsigned int tradingSystemId = connection->GetTradingSystemId();
    // Declared before the guard: deleted once the lock is free, or with the
    // last call that holds it.
    HeldLoginConnection dropped;
    KVMutexLockGuard guard(m_connectionsLock);
    auto it = m_connections.find(tradingSystemId);
    // The pointer is compared as well as the trading system: if the entry has gone and a new
    // connection has taken its place, the new one stays in the table.
    if (it != m_connections.end() && it->second.get() == connection) {
        dropped = std::move(it->second);
        m_connections.erase(it);
    }
}

void KVATIUserSession::Connect(const char* password, const KVATITradingSessionInfo& info)
{
    const unsigned int ts = info.getTradingSystemId();
    const std::string sid = GetSessionId();
    // The dispatch may change the record meanwhile: the checks and the new
    // connection read one copy of it.
    const KVATIUserSessionInfo record = InfoCopy();
    // A null password skips the check; any other text, the empty one included, must equal the
    // record's password exactly. This comes before the table is looked at, so a wrong password is
    // reported even when the login is already connected.
    if (password != nullptr && record.getPassword().compareTo(password, KVATUString::exact) != 0)
        Throw(KVATI_ERR_INVALID_ARGUMENT,
              "Session " + sid + "'s password did not match the one given in the connection" + std::to_string(ts));
    HeldLoginConnection connection;
    {
        // The check and the insertion are one step: two threads connecting
        // the login to one trading system cannot both succeed.
        KVMutexLockGuard guard(m_connectionsLock);
        auto existing = m_connections.find(ts);
        if (existing != m_connections.end()) {
            // A terminated connection still occupies its place in the table and blocks a new one
            // until it is removed. It is told apart here so that the caller learns why.
            if (existing->second->IsConnectionTerminated())
                Throw(KVATI_ERR_CONNECTION_TERMINATED,
                      "Session " + sid + " connection terminated by trading system  " + std::to_string(ts));
            Throw(KVATI_ERR_ALREADY_CONNECTED,
                  "Session " + sid + " is already connected to trading system " + std::to_string(ts));
        }
        if (!record.haveTradingSystem(ts))
            Throw(KVATI_ERR_NO_TS_PERMISSION,
                  "Session " + sid + " has no permission for trading system " + std::to_string(ts));
        const KVATIConnectionFactory* factory = m_manager->GetConnectionFactory();
        if (factory == nullptr)
            Throw(KVATI_ERR_NOT_SUPPORTED,
                  "Session " + sid + " has no connection factory to connect to trading system " + std::to_string(ts));
        // Covers the insertion as well as the construction, since the map may need memory for its
        // new node. A failure of either is reported as the same error.
        try {
            connection = factory->NewConnection(m_manager, this, record, info,
                                                &m_manager->GetMarketDataCache().getCacheByTSID(ts),
                                                m_userIdCaches.getMappedUserIdCache(ts, true));
            m_connections[ts] = connection;
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for trading system connection");
        }
    }
    // Sent after the insertion, so that a reply, which is matched by trading system, finds the
    // connection in the table however soon it comes. The lock is free by now and the local hold
    // keeps the connection alive.
    connection->SendConnect(true);
}

void KVATIUserSession::AttachBroker(const char* traderName, const KVATITradingSessionInfo& info)
{
    const unsigned int ts = info.getTradingSystemId();
    const std::string sid = GetSessionId();
    const std::string trader = traderName != nullptr ? traderName : "";
    // Held until the method returns, because the trader's connection sends through this one and
    // must not outlive it during the connect below.
    const HeldLoginConnection full = HoldLoginConnection(ts);
    if (full == nullptr)
        Throw(KVATI_ERR_NOT_CONNECTED, "Session " + sid + " is not connected to trading system " + std::to_string(ts));
    if (full->IsConnectionTerminated())
        Throw(KVATI_ERR_CONNECTION_TERMINATED,
              "Session " + sid + " connection terminated by trading system  " + std::to_string(ts));
    const std::string attached = "User " + trader + " is already attached to trading system " + std::to_string(ts);
    // An early answer for the usual case, before the trader's record is copied. It does not
    // reserve the name: AttachTrader decides, and its null result is reported with the same text.
    if (full->HasTrader(traderName))
        Throw(KVATI_ERR_ALREADY_CONNECTED, attached);
    // A copy, because the dispatch may change the trader's entry while the connection is being
    // built from it.
    const std::unique_ptr<KVATIUserSessionInfo> traderInfo = TraderUserCopy(traderName);
    if (traderInfo == nullptr)
        Throw(KVATI_ERR_INVALID_USER, "User " + trader + " is not a valid user ");
    HeldTradingConnection light;
    try {
        light = full->AttachTrader(*traderInfo, info, &m_manager->GetMarketDataCache().getCacheByTSID(ts),
                                   m_userIdCaches.getMappedUserIdCache(ts, true));
    } catch (const std::bad_alloc&) {
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for trading system attach");
    }
    // Another thread attached the trader since the check above.
    if (!light)
        Throw(KVATI_ERR_ALREADY_CONNECTED, attached);
    light->SendConnect(true);
}

void KVATIUserSession::DetachBroker(const char* traderName, unsigned int tradingSystemId, unsigned int disconnectFlags)
{
    // Looked up by trading system, as a trader is named within its broker's connection there.
    // Whether the trader is attached at all is left to DetachTrader.
    const HeldLoginConnection full = HoldLoginConnection(tradingSystemId);
    if (full == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot detach trading system connection - no connection for ts found");
    full->DetachTrader(traderName, disconnectFlags, "User request");
}

void KVATIUserSession::Disconnect(unsigned int connectionId, unsigned int disconnectFlags)
{
    // Traders are left out: the id of a trader's connection counts as not found here, and such a
    // connection is ended through DetachBroker. Nothing in this method takes the entry out of the
    // table.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, false);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION,
              "Cannot close trading system connection - session " + std::to_string(connectionId) + " not found");
    connection->SendDisconnect(disconnectFlags, "User request");
}

int KVATIUserSession::Post(unsigned int connectionId, unsigned int command, void* data, unsigned int preferences)
{
    // The commands listed here concern the login itself and go to the session manager, so
    // connectionId and preferences play no part in them. Every other command falls through to the
    // connection with that id.
    switch (command) {
    case KVATPUserCommand::APPLICATION_PROPERTY_NOTIFICATION:
    case KVATPUserCommand::APPLICATION_PROPERTY_REPLY: {
        // With no data or with hivecore support off, nothing is sent and the caller gets 0, the
        // same answer as for a full send.
        if (data == nullptr || !KVATIPreferences::instance().hivecoreSupportEnabled())
            return 0;
        std::unique_ptr<KVATPApplicationPropertyMessage> message;
        try {
            message.reset(new KVATPApplicationPropertyMessage(GetName(), GetSessionId(), command));
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for a application property message");
        }
        const auto& properties = *static_cast<const KVATIApplicationPropertyCollection*>(data);
        // A collection that does not fit is sent as far as it goes, and said so.
        const int result = message->SetProperties(properties.getPropertyStringValueCollection(), true, true)
                               ? 0
                               : KVATI_ERR_INVALID_ARGUMENT;
        // The release hands the message over for good: SendMessageToSM takes it even when it
        // throws, so keeping it in the unique_ptr would delete it twice. The result of
        // SetProperties was saved before, as the message may not be touched afterwards.
        SendMessageToSM(message.release());
        return result;
    }
    case KVATPUserCommand::APPLICATION_RELEASE_QUERY: {
        if (data == nullptr)
            Throw(KVATI_ERR_INVALID_ARGUMENT, "Application release data not supplied");
        unsigned int requestId = 0;
        // The caller's data starts with the request id, and nothing beyond that unsigned int is
        // read. Copying the bytes makes no demand on the alignment of the pointer.
        std::memcpy(&requestId, data, sizeof requestId);
        std::unique_ptr<KVATPMessage> message;
        try {
            message.reset(new KVATPAppReleaseMessage(GetName(), GetSessionId(),
                                                     KVATPUserCommand::APPLICATION_RELEASE_QUERY, requestId, nullptr,
                                                     KVATPRoutableMessage::AM_POST));
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for a application property message");
        }
        SendMessageToSM(message.release());
        return 0;
    }
    case KVATPUserCommand::APPLICATION_RELEASE_ACCEPTED:
    case KVATPUserCommand::APPLICATION_RELEASE_REJECTED:
    case KVATPUserCommand::APPLICATION_RELEASE_SUCCESSFUL:
    case KVATPUserCommand::APPLICATION_RELEASE_FAILED:
        // The refusal reaches the caller: a reply that was not sent is not a success.
        try {
            // Data is the status to report, or null. A reply with no release in progress, for
            // example, comes back as KVATI_ERR_INVALID_ARGUMENT from Post instead of as an
            // exception.
            SendUpgradeReply(command, static_cast<const KVATI_CMD_STATUS_DESC*>(data));
        } catch (const KVATUException& e) {
            return e.GetError();
        }
        return 0;
    case KVATPUserCommand::CONFIRM_USER_DETAILS:
    case KVATPUserCommand::SET_USER_DETAILS:
    case KVATPUserCommand::REQUEST_USER_DETAILS:
        try {
            std::unique_ptr<KVATPUserDetailsMessage> message(
                new KVATPUserDetailsMessage(command, GetName(), GetSessionId(), KVATPRoutableMessage::AM_POST));
            // Details are copied in for SET_USER_DETAILS alone; data given with the other two
            // commands is not looked at.
            if (command == KVATPUserCommand::SET_USER_DETAILS && data != nullptr)
                message->SetUserDetails(*static_cast<const KVATI_USER_DETAILS_DESC*>(data));
            SendMessageToSM(message.release());
        } catch (const std::bad_alloc&) {
            KVATUException::Report(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to create user details message");
        } catch (const KVATUException&) {
            // Written to the error log where it was raised.
        }
        return 0;
    default: break;
    }
    // Traders are included, so a broker can post on behalf of a trader by giving the id of the
    // trader's connection.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot post command " + std::to_string(command) +
                                              " trading system session " + std::to_string(connectionId) + " not found");
    connection->Post(command, data, preferences);
    return 0;
}

void KVATIUserSession::SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    // Checked before the lock is taken, as the flag is set in the constructor and needs none.
    if (!m_primaryUser)
        Throw(KVATI_ERR_NO_PRIMARY_USER, "Upgrade response received from a user other than the primary user");
    // Held to the end: the dispatch sets and forgets the release.
    KVMutexLockGuard guard(m_releaseLock);
    if (!m_pendingRelease)
        Throw(KVATI_ERR_INVALID_ARGUMENT, "Application release not in progress");
    KVATI_APP_RELEASE_INFO_DESC desc;
    // Zeroed first, so that a field which fill does not set is printed as zero and not as whatever
    // the stack held.
    std::memset(&desc, 0, sizeof desc);
    m_pendingRelease->fill(desc);
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\t" << KVATPNameMap::UserCommandToString(command) << StatusText(status).c_str() << "\n";
        std::ostringstream lines;
        lines << desc;
        record << lines.str().c_str() << "\n";
    }
    std::unique_ptr<KVATPAppReleaseMessage> message;
    // Running out of memory is remembered as a null message instead of being thrown at once, so
    // that the steps below still release desc and update the pending release. The error is raised
    // after them.
    try {
        message.reset(
            new KVATPAppReleaseMessage(GetName(), GetSessionId(), command, 0, status, KVATPRoutableMessage::AM_POST));
        message->AddReleaseInfo(*m_pendingRelease);
    } catch (const std::bad_alloc&) {
        message.reset();
    }
    // Gives back what fill put into desc. It has to come before the reset, which deletes the
    // object it is called on.
    m_pendingRelease->release(desc);
    // An accepted release stays pending, because its outcome is reported by a later reply that
    // needs the same release data. The other three commands end it: ACCEPTED and then SUCCESSFUL
    // both go out, while a reply after REJECTED finds no release in progress.
    if (command != KVATPUserCommand::APPLICATION_RELEASE_ACCEPTED)
        m_pendingRelease.reset();
    if (!message)
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for a application property message");
    SendMessageToSM(message.release());
}

void* KVATIUserSession::Decode(unsigned int connectionId, const KVATI_DECODE_DATA_DESC& data)
{
    // The hold lasts through the decoding, so a disconnect handled on another thread cannot delete
    // the connection in the middle of it.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION,
              "Connection does not exist for trading system session id [" + std::to_string(connectionId) + "]");
    return connection->Decode(data);
}

KVATPTSSessionId KVATIUserSession::GetTradingSessionId(unsigned int connectionId, unsigned int& tradingSystemId)
{
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    // Unlike its neighbours this does not throw for an unknown id. It returns a default session id
    // and leaves tradingSystemId unwritten, so the caller should set that beforehand.
    if (connection == nullptr)
        return KVATPTSSessionId();
    // One copy of the record: the pair is read as it stood at one moment.
    const KVATITradingSessionInfo record = connection->GetTradingSessionInfo();
    tradingSystemId = record.getTradingSystemId();
    return record.getTSSessionId();
}

void KVATIUserSession::SetTradeControlFlags(unsigned int connectionId, unsigned int flags)
{
    // Finds a trader's connection too, so the flags change on the connection named by the id and
    // not on its broker's in its place.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION,
              "Cannot modify trade control flags - session " + std::to_string(connectionId) + " not found");
    connection->SetTradeControlFlags(flags, true);
}

void KVATIUserSession::GetCounterpartyState(unsigned int connectionId, uint16_t classification,
                                            unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                                            unsigned int& askState)
{
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    // On this error the three results are left as the caller passed them; otherwise the connection
    // is the one to fill them in.
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION,
              "Cannot get counterparty state - trading session " + std::to_string(connectionId) + " not found");
    connection->GetCounterpartyState(classification, mappedUserId, ownerType, bidState, askState);
}

unsigned int KVATIUserSession::GetConnectionId(const KVATPTSSessionId& id, unsigned int tradingSystemId)
{
    const HeldLoginConnection connection = HoldLoginConnection(tradingSystemId);
    if (connection == nullptr)
        return 0;
    // A mismatch is logged but does not change the answer: the id of the connection now in the
    // table is returned, even if it belongs to another trading session. Callers that need the
    // exact session must compare it themselves.
    if (connection->GetSessionId() != id) {
        std::ostringstream line;
        line << *this << "TS Session Mismatch [" << id << "] TS [" << tradingSystemId << "]";
        KVATILogTopicLine(WARNING_TOPIC, line.str());
    }
    return connection->GetId();
}

bool KVATIUserSession::IsValidRequest(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status) const
{
    // Permission is the default and the branches below only take it away, so a command that none
    // of them names is valid for every user type. Other fields of status are not touched.
    status.status = 0;
    const unsigned int type = GetUserType();
    const bool feed = type == KVATPUserType::TRADEFEED || type == KVATPUserType::DATAFEED;
    // The ranges rely on the numeric order of the command ids: a new command numbered between the
    // two ends of a range falls under the feed ban without any change here.
    if ((command >= KVATPUserCommand::POST_MARKET && command <= KVATPUserCommand::CANCEL_ORDER) ||
        command == KVATPUserCommand::REFRESH_REQUEST || command == KVATPUserCommand::SALESMAN_ORDER_RESPONSE ||
        (command >= KVATPUserCommand::TRADE_CHECKOUT_REQUEST && command <= KVATPUserCommand::REJECT_QUOTE) ||
        command == KVATPUserCommand::MAKE_MARKET_MINE || command == KVATPUserCommand::MARKET_NO_MORE ||
        command == KVATPUserCommand::ORDER_NO_MORE || command == KVATPUserCommand::TRADE_MODIFY_REQUEST) {
        if (feed)
            status.status = KVATI_ERR_ACTION_PROHIBITED;
    } else if (command == KVATPUserCommand::CUSTOM_INSTRUMENT_REQUEST) {
        // A broker may always send this request and user types other than broker and trader never.
        // A trader is refused when the second word of the data is 5; with null data the words stay
        // zero, so the request passes. Data given by a trader must therefore hold at least two
        // unsigned ints.
        unsigned int words[2] = {0, 0};
        if (type == KVATPUserType::TRADER && data != nullptr)
            std::memcpy(words, data, sizeof words);
        if (type != KVATPUserType::BROKER && (type != KVATPUserType::TRADER || words[1] == 5))
            status.status = KVATI_ERR_ACTION_PROHIBITED;
    }
    return status.status == 0;
}

unsigned int KVATIUserSession::RegisterTradingSessionId(const KVATUString& userName, unsigned int tradingSystemId,
                                                        const KVATPTSSessionId& id)
{
    KVATIUserIdCache* cache = m_userIdCaches.getMappedUserIdCache(tradingSystemId, true);
    if (cache == nullptr)
        Throw(KVATI_ERR_NO_MEMORY, "Unable to create entry in trading system session registry");
    // A mapped id of 0 means that the session is not registered yet. Registering the same session
    // again returns the connection id it already has, and userName is then not used.
    unsigned int connectionId = cache->getMappedId(id, false);
    if (connectionId == 0) {
        connectionId = KVATITradingConnection::AllocateConnectionId();
        cache->insertMappedId(userName, connectionId, id);
    }
    return connectionId;
}

int KVATIUserSession::UnregisterTradingSessionId(unsigned int tradingSystemId, unsigned int connectionId)
{
    KVATIUserIdCache* cache = m_userIdCaches.getMappedUserIdCache(tradingSystemId, false);
    // No cache for the trading system means that nothing was registered there, which is an error.
    // With a cache the answer is 0, whether or not it knew the connection id.
    if (cache == nullptr)
        return KVATI_ERR_NOT_AUTHENTICATED;
    cache->removeMappedTSSessionId(connectionId);
    return 0;
}

int KVATIUserSession::UnregisterTradingSessionId(unsigned int tradingSystemId, const KVATPTSSessionId& id,
                                                 unsigned int& connectionId)
{
    KVATIUserIdCache* cache = m_userIdCaches.getMappedUserIdCache(tradingSystemId, false);
    if (cache == nullptr)
        return KVATI_ERR_NOT_AUTHENTICATED;
    // Written on this path alone: when the cache is missing, connectionId keeps the caller's
    // value, so the return code must be checked first.
    connectionId = cache->removeMappedTSSessionId(id);
    return 0;
}

bool KVATIUserSession::GetSubscribedUserInfo(const KVATUString& userName, KVATPUserInfo& info) const
{
    KVMutexLockGuard guard(m_stateLock);
    if (m_subscribedUsers.findValue(userName, info))
        return true;
    // Cleared on a miss, so that a caller who reuses one object for several names does not take
    // the previous user's data for this one's.
    info.clear();
    return false;
}
