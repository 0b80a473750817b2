#pragma once
// KVATIUserManager: the registry of the logins of the process. The manager
// holds one and finds through it the login (KVATIUserSession) that an
// application call or an inbound message concerns: by user name, by the
// session id the session manager assigned at login, and by trading system
// and trading-session id.
//
// The registry holds plain pointers to the logins and never deletes them:
// the manager creates and deletes logins. Removing a login (removeUser)
// takes out every key that leads to it, so no table can hand out a login
// that has gone. The registry owns one inner table per trading system,
// which stays until the registry is destroyed, even when it becomes empty.
//
// Absence is answered by false or null; running out of memory passes on
// std::bad_alloc. No lock: every use runs on the application's thread.

#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

class KVATIUserSession;

class OMBX_EXPORT KVATIUserManager {
public:
    typedef KVATUStringDictionary<KVATIUserSession*> UserTable;
    typedef KVATPTSSessionIdDictionary<KVATIUserSession*> TSSessionTable;

    KVATIUserManager();
    KVATIUserManager(const KVATIUserManager&) = delete;
    KVATIUserManager& operator=(const KVATIUserManager&) = delete;
    // Deletes the inner tables; the logins are left alone.
    ~KVATIUserManager();

    // False, with nothing changed, when the name is registered already.
    bool addUser(const KVATUString& name, KVATIUserSession* session);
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
    // map to its login. False when the name is unknown.
    bool removeUser(const KVATUString& name);

    // Null when absent.
    KVATIUserSession* getUserByName(const KVATUString& name) const;
    KVATIUserSession* getUserBySession(const KVATUString& sessionId) const;
    KVATIUserSession* getUserByTSSession(unsigned int tradingSystemId, const KVATPTSSessionId& id) const;
    // The caller's table becomes a copy of the users by name, or by session id.
    void getUserList(UserTable& out) const;
    void getSessionList(UserTable& out) const;
    // The first login in table order that is the primary user; null when none.
    KVATIUserSession* getPrimaryUser();

private:
    UserTable m_usersByName;
    UserTable m_usersBySession;
    KVATUIntDictionary<TSSessionTable*> m_tradingSessions;
};
