#pragma once
// Subscribed users: the users whose trading sessions a user receives once it
// has subscribed to them (a broker to its clients, for example), as one full
// trading-system connection keeps them.
//
// KVATISubscribedUserSession::isVisible decides which subscribed users are
// shown and counted. KVATISubscribedUserConnection is one subscribed
// trading session: the user, its trading-session id on the trading system,
// whether it is logged in, and the instruments it dominates.
// KVATISubscribedConnectionManager holds the connection's subscribed
// trading sessions by the hash word of their trading-session id
// (KVATPTSSessionId::hash), so a legacy id and a full id with the same word
// share one entry, and counts the visible ones.
//
// update, clearAndDestroy and hasVisibleUsers take the manager's lock
// themselves. find and removeAndDestroy do not: their callers hold getLock()
// around the lookup, their use of the connection found and its removal, so
// that no other thread destroys it in between. The lock is recursive.

#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/core/user_types.h"
#include "protocol/session/user_records.h"
#include "utilities/concurrency/locks.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATISubscribedUserSession {
public:
    // True for the relationship types 0, 1, 2 and 5; false for 3 and 4
    // (exclusions) and any other type.
    static bool isVisible(const KVATPUserInfo& user);

    KVATISubscribedUserSession() = delete;
};

class OMBX_EXPORT KVATISubscribedUserConnection {
public:
    enum UserState { LOGGED_OUT = 0, LOGGED_IN = 1 };
    // Bit of the flags: the user is a tradefeed user.
    static constexpr unsigned int TRADEFEED_USER = 0x1;
    static constexpr unsigned char TRADEFEED_USER_TYPE = KVATPUserType::TRADEFEED;

    // A copy of the user, then setDetails.
    KVATISubscribedUserConnection(const KVATPUserInfo& user, const KVATPSubscribedUserDetails& details);
    KVATISubscribedUserConnection(const KVATISubscribedUserConnection& other) = default;
    KVATISubscribedUserConnection& operator=(const KVATISubscribedUserConnection& other) = default;
    ~KVATISubscribedUserConnection();

    // The trading-session id becomes the details'; a details state of 0 or 1
    // becomes the user state (any other leaves it); a tradefeed user gets the
    // TRADEFEED_USER flag; the details' dominant instruments are added.
    void setDetails(const KVATPSubscribedUserDetails& details);
    bool isVisible() const;
    // True when the user dominates no instrument in particular, or this one.
    bool isDominantInInstrument(const KVATUString& instrumentName) const;
    const KVATPTSSessionId& getTSSessionID() const { return m_tsSessionId; }
    UserState getUserState() const { return m_userState; }
    unsigned int getFlags() const { return m_flags; }
    const KVATPUserInfo& getUserInfo() const { return m_user; }

private:
    uint32_t m_flags = 0;
    KVATPUserInfo m_user;
    KVATPTSSessionId m_tsSessionId;
    UserState m_userState = LOGGED_OUT;
    KVATUStringDictionary<bool> m_dominantInstruments;
};

class OMBX_EXPORT KVATISubscribedConnectionManager {
public:
    KVATISubscribedConnectionManager();
    KVATISubscribedConnectionManager(const KVATISubscribedConnectionManager&) = delete;
    KVATISubscribedConnectionManager& operator=(const KVATISubscribedConnectionManager&) = delete;
    // Deletes every connection.
    ~KVATISubscribedConnectionManager();

    // Applies the details to the trading session's connection, or stores a
    // new connection of the user (counted when its user is visible).
    void update(const KVATPUserInfo& user, const KVATPSubscribedUserDetails& details);
    // Removes and deletes the stored connection of the given one's trading
    // session (which may be the stored one itself); false when there is none.
    // REQUIRES: the caller holds getLock().
    bool removeAndDestroy(KVATISubscribedUserConnection& connection);
    // Deletes every connection; no visible users.
    void clearAndDestroy();
    bool hasVisibleUsers() const;
    // True with the stored connection of the id's trading session in out;
    // false with out unchanged. REQUIRES: the caller holds getLock().
    bool find(const KVATPTSSessionId& id, KVATISubscribedUserConnection*& out) const;
    KVMutexLock& getLock() const { return m_lock; }

private:
    KVATUIntDictionary<KVATISubscribedUserConnection*> m_connections;
    mutable KVMutexLock m_lock;
    uint32_t m_visibleUsers = 0;
};
