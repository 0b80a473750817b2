/*
 * Indexes the same login pointers in three ways: by user name, by session id, and in one inner
 * table per trading system by trading-session id. The name table comes first: setUserSession and
 * setUserTSSession resolve the login through it, so addUser has to run before either. Removal by
 * value works in two passes, KeysWhere gathering the keys and RemoveKeys taking them out.
 */
#include "engine/user_manager.h"

#include "engine/user_session.h"

#include <memory>

namespace {

// The dictionary is keyed by int. Distinct ids stay distinct after the conversion, even above the
// int range: 4294967295 becomes -1, and lookups convert in the same way.
int KeyOf(unsigned int tradingSystemId)
{
    return static_cast<int>(tradingSystemId);
}

// The keys of every entry of the table whose value passes the test, in
// table order.
template <class Table, class Key, class Test>
KVTValSlist<Key> KeysWhere(Table& table, Test test)
{
    // Keys are gathered first and removed later by RemoveKeys, so the table does not change while
    // its iterator walks it.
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

} // namespace

KVATIUserManager::KVATIUserManager() = default;

KVATIUserManager::~KVATIUserManager()
{
    m_tradingSessions.clearAndDestroy();
}

bool KVATIUserManager::addUser(const KVATUString& name, KVATIUserSession* session)
{
    return m_usersByName.insertKeyAndValue(name, session);
}

bool KVATIUserManager::setUserSession(const KVATUString& name, const KVATUString& sessionId)
{
    KVATIUserSession* session = getUserByName(name);
    if (sessionId.empty() || session == nullptr)
        return false;
    m_usersBySession[sessionId] = session;
    return true;
}

bool KVATIUserManager::removeUserSession(const KVATUString& name, const KVATUString& sessionId)
{
    if (!sessionId.empty())
        return m_usersBySession.remove(sessionId);
    // The name compared is the one in the login's user id info, not the key it was registered
    // under. If S1 and S2 both match in table order, only S2, the tail of the list, is removed.
    const KVTValSlist<KVATUString> matches = KeysWhere<UserTable, KVATUString>(
        m_usersBySession,
        [&name](const KVATIUserSession* s) { return s->GetUserSessionInfo().getUserInfo().userName() == name; });
    return matches.tail != nullptr && m_usersBySession.remove(matches.tail->value);
}

bool KVATIUserManager::setUserTSSession(const KVATUString& name, unsigned int tradingSystemId,
                                        const KVATPTSSessionId& id)
{
    KVATIUserSession* session = getUserByName(name);
    if (session == nullptr)
        return false;
    TSSessionTable* table = nullptr;
    if (!m_tradingSessions.findValue(KeyOf(tradingSystemId), table)) {
        // The new table is owned here until the dictionary holds it, so a failed insertion frees
        // it. Ownership is released only after that.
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
    TSSessionTable* table = nullptr;
    // The name merely has to be registered; the id is removed from the trading system's table
    // whichever login it leads to.
    return getUserByName(name) != nullptr && m_tradingSessions.findValue(KeyOf(tradingSystemId), table) &&
           table->remove(id);
}

bool KVATIUserManager::removeUser(const KVATUString& name)
{
    // Fetched before the name goes, because the sweeps below compare by pointer and could no
    // longer find the login through its name.
    KVATIUserSession* session = getUserByName(name);
    if (session == nullptr)
        return false;
    m_usersByName.remove(name);
    // Every key that leads to the login, not only its current session id:
    // a recovery login may have brought a new one.
    auto isSession = [session](const KVATIUserSession* s) { return s == session; };
    RemoveKeys(m_usersBySession, KeysWhere<UserTable, KVATUString>(m_usersBySession, isSession));
    KVATUIntDictionary<TSSessionTable*>::Iterator it(m_tradingSessions);
    while (it()) {
        TSSessionTable& table = *it.getKey().value;
        RemoveKeys(table, KeysWhere<TSSessionTable, KVATPTSSessionId>(table, isSession));
    }
    return true;
}

KVATIUserSession* KVATIUserManager::getUserByName(const KVATUString& name) const
{
    // The null set here is the answer when the name is not found.
    KVATIUserSession* session = nullptr;
    m_usersByName.findValue(name, session);
    return session;
}

KVATIUserSession* KVATIUserManager::getUserBySession(const KVATUString& sessionId) const
{
    KVATIUserSession* session = nullptr;
    m_usersBySession.findValue(sessionId, session);
    return session;
}

KVATIUserSession* KVATIUserManager::getUserByTSSession(unsigned int tradingSystemId, const KVATPTSSessionId& id) const
{
    // An id is looked up only within its own trading system, so equal ids in two systems may lead
    // to different logins.
    TSSessionTable* table = nullptr;
    KVATIUserSession* session = nullptr;
    if (m_tradingSessions.findValue(KeyOf(tradingSystemId), table))
        table->findValue(id, session);
    return session;
}

void KVATIUserManager::getUserList(UserTable& out) const
{
    out = m_usersByName;
}

void KVATIUserManager::getSessionList(UserTable& out) const
{
    out = m_usersBySession;
}

KVATIUserSession* KVATIUserManager::getPrimaryUser()
{
    UserTable::Iterator it(m_usersByName);
    while (it()) {
        if (it.getKey().value->IsPrimaryUser())
            return it.getKey().value;
    }
    return nullptr;
}
