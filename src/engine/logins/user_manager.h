#pragma once
// KVATIUserManager: the registry of the logins of the process. The manager
// holds one and finds through it the login (KVATIUserSession) that an
// application call or an inbound message concerns: by user name, by the
// session id the session manager assigned at login, and by trading system
// and trading-session id.
//
// Ownership: a login registered with a shared pointer is owned jointly by
// the registry and by whoever holds it (the hold... lookups hand out such
// holds, for the length of a call); it is destroyed when the registry has
// let it go and the last hold ends, on the thread that drops that hold. A
// login registered with a plain pointer is the caller's and is never
// deleted here. Removing a login (removeUser, takeUser) takes out every key
// that leads to it, so no table can hand out a login that has gone. The
// registry owns one inner table per trading system, which stays until the
// registry is destroyed, even when it becomes empty.
//
// Absence is answered by false or null; running out of memory passes on
// std::bad_alloc.
//
// Threads: any thread. Every table, and the shares of ownership, are read
// and changed under the registry's own lock, which is held only inside
// these operations (never while a login runs). A plain pointer (the get...
// lookups, the copied tables) stays valid only while nothing removes the
// login meanwhile; a caller that another thread may race with takes a hold.

#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/concurrency/locks.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

#include <memory>
#include <unordered_map>
#include <vector>

class KVATIUserSession;

class OMBX_EXPORT KVATIUserManager {
public:
    typedef KVATUStringDictionary<KVATIUserSession*> UserTable;
    typedef KVATPTSSessionIdDictionary<KVATIUserSession*> TSSessionTable;
    // A login held for the length of a call; null when absent.
    typedef std::shared_ptr<KVATIUserSession> Login;

    KVATIUserManager();
    KVATIUserManager(const KVATIUserManager&) = delete;
    KVATIUserManager& operator=(const KVATIUserManager&) = delete;
    // Deletes the inner tables and drops its shares of the logins still
    // registered; plain logins are left alone.
    ~KVATIUserManager();

    // False, with nothing changed, when the name is registered already.
    // The plain form leaves the login the caller's; the shared form makes
    // the registry an owner until the login is removed.
    bool addUser(const KVATUString& name, KVATIUserSession* session);
    bool addUser(const KVATUString& name, const Login& session);
    // Maps the session id to the named login, replacing an earlier mapping
    // of that id. False when the id is empty or the name unknown.
    bool setUserSession(const KVATUString& name, const KVATUString& sessionId);
    // With a session id, removes that id's mapping (the name is not used);
    // with an empty one, the last mapping in table order whose login's user
    // id info carries the name. False when there is nothing to remove.
    bool removeUserSession(const KVATUString& name, const KVATUString& sessionId);
    // Maps the trading-session id to the named login in the trading system's
    // inner table (created on first use), replacing an earlier value. False
    // when the name is unknown.
    bool setUserTSSession(const KVATUString& name, unsigned int tradingSystemId, const KVATPTSSessionId& id);
    // False when the name is unknown or the trading system has no such id.
    bool removeUserTSSession(const KVATUString& name, unsigned int tradingSystemId, const KVATPTSSessionId& id);
    // Takes out the name and every session id and trading-session id that
    // map to its login. False when the name is unknown. The registry's share
    // of the login is dropped after its lock is released.
    bool removeUser(const KVATUString& name);
    // Removes as removeUser does, only when the name is registered to
    // `expected`, and hands the registry's share of it to the caller (null
    // when it was not removed or not shared).
    Login takeUser(const KVATUString& name, const KVATIUserSession* expected);

    // Null when absent.
    KVATIUserSession* getUserByName(const KVATUString& name) const;
    KVATIUserSession* getUserBySession(const KVATUString& sessionId) const;
    KVATIUserSession* getUserByTSSession(unsigned int tradingSystemId, const KVATPTSSessionId& id) const;
    // The caller's table becomes a copy of the users by name, or by session id.
    void getUserList(UserTable& out) const;
    void getSessionList(UserTable& out) const;
    // The first login in table order that is the primary user; null when none.
    KVATIUserSession* getPrimaryUser();

    // The lookups above, each handing out a hold on the login it finds;
    // null when absent or not shared with the registry.
    Login holdUserByName(const KVATUString& name) const;
    Login holdUserBySession(const KVATUString& sessionId) const;
    Login holdUserByTSSession(unsigned int tradingSystemId, const KVATPTSSessionId& id) const;
    Login holdPrimaryUser() const;
    // Holds on the logins by name, or by session id, in table order.
    std::vector<Login> holdUsers() const;
    std::vector<Login> holdSessionUsers() const;

private:
    // The lookups themselves, so that a hold... lookup takes the lock once
    // for the find and the hold. REQUIRES: the lock is held.
    KVATIUserSession* FindByNameLocked(const KVATUString& name) const;
    KVATIUserSession* FindBySessionLocked(const KVATUString& sessionId) const;
    KVATIUserSession* FindByTSSessionLocked(unsigned int tradingSystemId, const KVATPTSSessionId& id) const;
    // REQUIRES: the lock is held.
    Login HoldOf(KVATIUserSession* session) const;
    std::vector<Login> HoldAll(const UserTable& table) const;
    // REQUIRES: the lock is held.
    bool RemoveLocked(const KVATUString& name, const KVATIUserSession* expected, Login& share);

    mutable KVMutexLock m_lock;
    UserTable m_usersByName;
    UserTable m_usersBySession;
    KVATUIntDictionary<TSSessionTable*> m_tradingSessions;
    // The registry's share of each login registered with a shared pointer.
    std::unordered_map<const KVATIUserSession*, Login> m_owners;
};
