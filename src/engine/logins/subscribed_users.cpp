/*
 * Keeps the subscribed trading sessions of one connection and a running count of those whose user
 * is visible. An update looks the session up by the hash of its id and either refreshes the stored
 * entry or creates one. The count moves only when entries are added or removed, so it relies on an
 * entry's visibility staying the same while it is stored.
 */
#include "engine/logins/subscribed_users.h"

#include <memory>

namespace {

// Storing, finding and removing all go through this conversion, so they must keep sharing it or
// entries would be missed.
int KeyOf(const KVATPTSSessionId& id) { return static_cast<int>(KVATPTSSessionId::hash(id)); }

}  // namespace

bool KVATISubscribedUserSession::isVisible(const KVATPUserInfo& user)
{
    switch (user.getUserRelationshipType()) {
    case KVATPUserRelationshipType::NOT_SPECIFIED:
    case KVATPUserRelationshipType::MARKET_DATA:
    case KVATPUserRelationshipType::STP:
    case 5:  // a type without a name
        return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- connection

KVATISubscribedUserConnection::KVATISubscribedUserConnection(const KVATPUserInfo& user,
                                                             const KVATPSubscribedUserDetails& details)
    : m_user(user)
{
    setDetails(details);
}

KVATISubscribedUserConnection::~KVATISubscribedUserConnection() = default;

// Runs at construction and again on each update. The flag and the instruments only accumulate:
// names from earlier details stay when new details omit them. The user is not touched, which keeps
// isVisible constant for the manager's count.
void KVATISubscribedUserConnection::setDetails(const KVATPSubscribedUserDetails& details)
{
    m_tsSessionId = details.getTSSessionId();
    if (details.getUserStatus() == LOGGED_OUT)
        m_userState = LOGGED_OUT;
    else if (details.getUserStatus() == LOGGED_IN)
        m_userState = LOGGED_IN;
    if (m_user.getUserType() == TRADEFEED_USER_TYPE)
        m_flags |= TRADEFEED_USER;
    // A node with a null value ends the walk just as the end of the list does.
    for (const KVSListNode<KVATUString*>* node = details.getDominantInstrumentNames().head;
         node != nullptr && node->value != nullptr; node = node->next)
        m_dominantInstruments.insertKeyAndValue(*node->value, true);
}

bool KVATISubscribedUserConnection::isVisible() const { return KVATISubscribedUserSession::isVisible(m_user); }

// With only "A" stored, "A" gives true and "B" false; with nothing stored both give true.
bool KVATISubscribedUserConnection::isDominantInInstrument(const KVATUString& instrumentName) const
{
    return m_dominantInstruments.entryCount == 0 || m_dominantInstruments.contains(instrumentName);
}

// ---------------------------------------------------------------- manager

KVATISubscribedConnectionManager::KVATISubscribedConnectionManager() = default;

KVATISubscribedConnectionManager::~KVATISubscribedConnectionManager() { m_connections.clearAndDestroy(); }

void KVATISubscribedConnectionManager::update(const KVATPUserInfo& user, const KVATPSubscribedUserDetails& details)
{
    KVMutexLockGuard guard(m_lock);
    KVATISubscribedUserConnection* stored = nullptr;
    if (find(details.getTSSessionId(), stored)) {
        stored->setDetails(details);
        return;
    }
    // The unique pointer deletes the new connection if inserting it throws; ownership is released
    // to the table only after the insertion.
    std::unique_ptr<KVATISubscribedUserConnection> created(new KVATISubscribedUserConnection(user, details));
    m_connections.insertKeyAndValue(KeyOf(details.getTSSessionId()), created.get());
    if (created.release()->isVisible())
        ++m_visibleUsers;
}

bool KVATISubscribedConnectionManager::removeAndDestroy(KVATISubscribedUserConnection& connection)
{
    // The key is taken first because the argument may be the very object deleted below. Visibility
    // is likewise read before the delete.
    const int key = KeyOf(connection.getTSSessionID());
    KVATISubscribedUserConnection* stored = nullptr;
    if (!m_connections.findValue(key, stored))
        return false;
    m_connections.remove(key);
    if (stored->isVisible())
        --m_visibleUsers;
    delete stored;
    return true;
}

void KVATISubscribedConnectionManager::clearAndDestroy()
{
    KVMutexLockGuard guard(m_lock);
    m_connections.clearAndDestroy();
    // Reset under the same lock as the clearing, so hasVisibleUsers cannot see a count for deleted
    // entries.
    m_visibleUsers = 0;
}

bool KVATISubscribedConnectionManager::hasVisibleUsers() const
{
    KVMutexLockGuard guard(m_lock);
    return m_visibleUsers != 0;
}

bool KVATISubscribedConnectionManager::find(const KVATPTSSessionId& id, KVATISubscribedUserConnection*& out) const
{
    return m_connections.findValue(KeyOf(id), out);
}
