/*
 * Keeps logins findable by name, session id and trading-session id, and tracks which of them the
 * registry co-owns. A name must be registered with addUser before setUserSession or
 * setUserTSSession can attach ids to it. Both addUser overloads fill the same name table, but only
 * the shared one adds to m_owners, where HoldOf looks to turn a found pointer into a hold. Removal
 * of a login goes through RemoveLocked, which passes the registry's share out so that it can be
 * dropped once m_lock is free.
 */
#include "engine/logins/user_manager.h"

#include "engine/logins/user_session.h"

#include <memory>

namespace {

int KeyOf(unsigned int tradingSystemId) { return static_cast<int>(tradingSystemId); }

// The keys of every entry of the table whose value passes the test, in
// table order.
template <class Table, class Key, class Test>
KVTValSlist<Key> KeysWhere(Table& table, Test test)
{
    // Keys are gathered first and removed by RemoveKeys afterwards, so no entry goes while an
    // Iterator is walking the same table.
    KVTValSlist<Key> keys;
    typename Table::Iterator it(table);
    while (it()) {
        if (test(it.getKey().value))
            keys.append(it.getKey().key);
    }
    return keys;
}

template <class Table, class Key>
void RemoveKeys(Table& table, const KVTValSlist<Key>& keys)
{
    for (const KVSListNode<Key>* node = keys.head; node != nullptr; node = node->next)
        table.remove(node->value);
}

}  // namespace

KVATIUserManager::KVATIUserManager() = default;

// Only the inner tables are deleted; the logins they point to are not. No lock is taken, so no
// other thread may still be using the registry.
KVATIUserManager::~KVATIUserManager() { m_tradingSessions.clearAndDestroy(); }

bool KVATIUserManager::addUser(const KVATUString& name, KVATIUserSession* session)
{
    KVMutexLockGuard guard(m_lock);
    return m_usersByName.insertKeyAndValue(name, session);
}

bool KVATIUserManager::addUser(const KVATUString& name, const Login& session)
{
    KVMutexLockGuard guard(m_lock);
    // The name goes in first: a refused name then leaves m_owners untouched.
    if (!m_usersByName.insertKeyAndValue(name, session.get()))
        return false;
    m_owners[session.get()] = session;
    return true;
}

bool KVATIUserManager::setUserSession(const KVATUString& name, const KVATUString& sessionId)
{
    KVMutexLockGuard guard(m_lock);
    KVATIUserSession* session = FindByNameLocked(name);
    // An empty id is refused here; removeUserSession reads one as a request to search by name.
    if (sessionId.empty() || session == nullptr)
        return false;
    m_usersBySession[sessionId] = session;
    return true;
}

bool KVATIUserManager::removeUserSession(const KVATUString& name, const KVATUString& sessionId)
{
    KVMutexLockGuard guard(m_lock);
    if (!sessionId.empty())
        return m_usersBySession.remove(sessionId);
    // The name is compared with the one in each login's own user info, not with the keys of
    // m_usersByName.
    const KVTValSlist<KVATUString> matches =
        KeysWhere<UserTable, KVATUString>(m_usersBySession, [&name](const KVATIUserSession* s) {
            return s->GetUserSessionInfo().getUserInfo().userName() == name;
        });
    // With matches s1, s2 and s3 only s3 is removed; with none the tail is null and the answer is
    // false.
    return matches.tail != nullptr && m_usersBySession.remove(matches.tail->value);
}

bool KVATIUserManager::setUserTSSession(const KVATUString& name, unsigned int tradingSystemId,
                                        const KVATPTSSessionId& id)
{
    KVMutexLockGuard guard(m_lock);
    KVATIUserSession* session = FindByNameLocked(name);
    // Checked before the table lookup, so an unknown name does not leave an empty inner table
    // behind.
    if (session == nullptr)
        return false;
    TSSessionTable* table = nullptr;
    if (!m_tradingSessions.findValue(KeyOf(tradingSystemId), table)) {
        std::unique_ptr<TSSessionTable> created(new TSSessionTable());
        m_tradingSessions.insertKeyAndValue(KeyOf(tradingSystemId), created.get());
        table = created.release();
    }
    (*table)[id] = session;
    return true;
}

bool KVATIUserManager::removeUserTSSession(const KVATUString& name, unsigned int tradingSystemId,
                                           const KVATPTSSessionId& id)
{
    KVMutexLockGuard guard(m_lock);
    TSSessionTable* table = nullptr;
    return FindByNameLocked(name) != nullptr && m_tradingSessions.findValue(KeyOf(tradingSystemId), table) &&
           table->remove(id);
}

bool KVATIUserManager::RemoveLocked(const KVATUString& name, const KVATIUserSession* expected, Login& share)
{
    KVATIUserSession* session = FindByNameLocked(name);
    // A null expected accepts whichever login holds the name. Otherwise a mismatch, such as a name
    // since registered to another login, changes nothing.
    if (session == nullptr || (expected != nullptr && session != expected))
        return false;
    m_usersByName.remove(name);
    // Every key that leads to the login, not only its current session id:
    // a recovery login may have brought a new one.
    auto isSession = [session](const KVATIUserSession* s) { return s == session; };
    RemoveKeys(m_usersBySession, KeysWhere<UserTable, KVATUString>(m_usersBySession, isSession));
    KVATUIntDictionary<TSSessionTable*>::Iterator it(m_tradingSessions);
    while (it()) {
        // Entries leave the inner table, but the table itself stays in m_tradingSessions, so the
        // outer iterator is not disturbed.
        TSSessionTable& table = *it.getKey().value;
        RemoveKeys(table, KeysWhere<TSSessionTable, KVATPTSSessionId>(table, isSession));
    }
    auto owner = m_owners.find(session);
    // A login added by plain pointer has no entry; share then stays null although the removal
    // succeeded. Moving the share out keeps the erase from destroying the login under the lock.
    if (owner != m_owners.end()) {
        share = std::move(owner->second);
        m_owners.erase(owner);
    }
    return true;
}

bool KVATIUserManager::removeUser(const KVATUString& name)
{
    // Declared before the guard: a login whose last share this is goes
    // once the lock is free.
    Login share;
    KVMutexLockGuard guard(m_lock);
    return RemoveLocked(name, nullptr, share);
}

KVATIUserManager::Login KVATIUserManager::takeUser(const KVATUString& name, const KVATIUserSession* expected)
{
    Login share;
    KVMutexLockGuard guard(m_lock);
    // The returned flag is not needed: share is filled only on a removal, and the caller then
    // decides when to let the login go.
    RemoveLocked(name, expected, share);
    return share;
}

KVATIUserSession* KVATIUserManager::FindByNameLocked(const KVATUString& name) const
{
    KVATIUserSession* session = nullptr;
    m_usersByName.findValue(name, session);
    return session;
}

KVATIUserSession* KVATIUserManager::FindBySessionLocked(const KVATUString& sessionId) const
{
    KVATIUserSession* session = nullptr;
    m_usersBySession.findValue(sessionId, session);
    return session;
}

KVATIUserSession* KVATIUserManager::FindByTSSessionLocked(unsigned int tradingSystemId,
                                                          const KVATPTSSessionId& id) const
{
    // Two steps: trading system to inner table, then id to login. The same id under two trading
    // systems can lead to two logins.
    TSSessionTable* table = nullptr;
    KVATIUserSession* session = nullptr;
    if (m_tradingSessions.findValue(KeyOf(tradingSystemId), table))
        table->findValue(id, session);
    return session;
}

KVATIUserSession* KVATIUserManager::getUserByName(const KVATUString& name) const
{
    KVMutexLockGuard guard(m_lock);
    return FindByNameLocked(name);
}

KVATIUserSession* KVATIUserManager::getUserBySession(const KVATUString& sessionId) const
{
    KVMutexLockGuard guard(m_lock);
    return FindBySessionLocked(sessionId);
}

KVATIUserSession* KVATIUserManager::getUserByTSSession(unsigned int tradingSystemId, const KVATPTSSessionId& id) const
{
    KVMutexLockGuard guard(m_lock);
    return FindByTSSessionLocked(tradingSystemId, id);
}

void KVATIUserManager::getUserList(UserTable& out) const
{
    KVMutexLockGuard guard(m_lock);
    // A copy lets the caller walk the users without the lock, but it holds bare pointers and keeps
    // no login alive.
    out = m_usersByName;
}

void KVATIUserManager::getSessionList(UserTable& out) const
{
    KVMutexLockGuard guard(m_lock);
    out = m_usersBySession;
}

KVATIUserSession* KVATIUserManager::getPrimaryUser()
{
    KVMutexLockGuard guard(m_lock);
    UserTable::Iterator it(m_usersByName);
    while (it()) {
        if (it.getKey().value->IsPrimaryUser())
            return it.getKey().value;
    }
    return nullptr;
}

KVATIUserManager::Login KVATIUserManager::HoldOf(KVATIUserSession* session) const
{
    if (session == nullptr)
        return Login();
    // The shared pointer is copied while the lock is held, so a removal on another thread cannot
    // drop the registry's share between the find and the hold.
    auto owner = m_owners.find(session);
    return owner != m_owners.end() ? owner->second : Login();
}

std::vector<KVATIUserManager::Login> KVATIUserManager::HoldAll(const UserTable& table) const
{
    std::vector<Login> out;
    UserTable::Iterator it(const_cast<UserTable&>(table));
    while (it()) {
        Login login = HoldOf(it.getKey().value);
        // Logins added by plain pointer are skipped, so the result can be shorter than the table.
        if (login)
            out.push_back(std::move(login));
    }
    return out;
}

KVATIUserManager::Login KVATIUserManager::holdUserByName(const KVATUString& name) const
{
    KVMutexLockGuard guard(m_lock);
    return HoldOf(FindByNameLocked(name));
}

KVATIUserManager::Login KVATIUserManager::holdUserBySession(const KVATUString& sessionId) const
{
    KVMutexLockGuard guard(m_lock);
    return HoldOf(FindBySessionLocked(sessionId));
}

KVATIUserManager::Login KVATIUserManager::holdUserByTSSession(unsigned int tradingSystemId,
                                                              const KVATPTSSessionId& id) const
{
    KVMutexLockGuard guard(m_lock);
    return HoldOf(FindByTSSessionLocked(tradingSystemId, id));
}

KVATIUserManager::Login KVATIUserManager::holdPrimaryUser() const
{
    KVMutexLockGuard guard(m_lock);
    return HoldOf(const_cast<KVATIUserManager*>(this)->getPrimaryUser());
}

std::vector<KVATIUserManager::Login> KVATIUserManager::holdUsers() const
{
    KVMutexLockGuard guard(m_lock);
    return HoldAll(m_usersByName);
}

std::vector<KVATIUserManager::Login> KVATIUserManager::holdSessionUsers() const
{
    KVMutexLockGuard guard(m_lock);
    // A shared login with two session ids appears twice, once for each mapping.
    return HoldAll(m_usersBySession);
}
