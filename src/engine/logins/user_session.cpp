/*
 * Starts, ends and names a login. The constructor checks its arguments and publishes the session
 * id; the destructor stops the file transfers, marks the login as ending and joins the restore
 * thread while the members are still alive. In between, the state and the login record are copied
 * out under the state lock, while the session id text and the user type are published for reading
 * without it.
 */
#include "engine/logins/user_session.h"

#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/logins/trading_connection.h"
#include "engine/logins/user_session_parts.h"
#include "protocol/session/app_release_info.h"

#include <cstdio>
#include <sstream>

KVATUString KVATIRejectedLoginCountToString(unsigned int count)
{
    if (count == 0)
        return KVATUString("");
    // An int takes at most 11 characters with its sign and the fixed text 18, so 48 is enough. A
    // count of 3 gives "3  failed attempts)".
    char text[48];
    std::snprintf(text, sizeof text, "%d  failed attempts)", static_cast<int>(count));
    return KVATUString(text);
}

// ---------------------------------------------------------------- life

KVATIUserSession::KVATIUserSession(KVATILoginHost* manager, const KVATIUserSessionInfo& info, bool primaryUser)
    : m_manager(manager), m_primaryUser(primaryUser), m_info(info), m_subscribedUsers(true, 64)
{
    if (manager == nullptr || info.getUsername().empty() || info.getSystemCallback() == nullptr ||
        info.getPassword().empty())
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             "Cannot create login - invalid arguments supplied");
    KVMutexLockGuard guard(m_stateLock);
    // No id is stored yet, so this first call publishes the record's id even if it is empty, and
    // the generation goes from 0 to 1.
    PublishRecord();
}

KVATIUserSession::~KVATIUserSession()
{
    ReleaseFileTransfer();
    SetPendingDestruction();
    std::ostringstream line;
    line << *this << "Aborting restore login";
    KVATILogTopicLine(API_RECOVERY_TOPIC, line.str());
    try {
        m_restoreThread.join();
    } catch (const KVATUXmsg&) {
        // The thread has gone either way.
    }
}

const char* KVATIUserSession::GetClassName() const { return "KVATIUserSession"; }

KVATIUserSession::LoginState KVATIUserSession::GetState() const
{
    KVMutexLockGuard guard(m_stateLock);
    return m_state;
}

void KVATIUserSession::SetState(LoginState state)
{
    KVMutexLockGuard guard(m_stateLock);
    m_state = state;
}

bool KVATIUserSession::IsRestoringLogin() const
{
    return (m_restoreThread.isInitialized() || m_restoreThread.isRunning()) && !m_restoreGivenUp.load();
}

void KVATIUserSession::SetPendingDestruction()
{
    // Set before the wake, so that a thread woken by it already finds the login ending.
    m_pendingDestruction = true;
    KVATIEngineTiming::WakeAll();
    std::map<unsigned int, HeldLoginConnection> ending;
    {
        KVMutexLockGuard guard(m_connectionsLock);
        // The swap leaves the table empty, so the destructor's call after an earlier one finds
        // none of the same connections again.
        ending.swap(m_connections);
    }
    // Deleted outside the lock (each joins its reconnect thread), unless a
    // call still holds one: then with that call's hold.
    for (auto& entry : ending)
        entry.second->SetPendingDestruction();
    ending.clear();
}

void KVATIUserSession::PublishRecord()
{
    const std::string id = m_info.getSessionId().c_str();
    // Compared with the newest id alone: the ids A, B, A store three texts, while A, A stores one
    // and leaves the generation as it was. Growing a deque at its end does not move its elements,
    // so pointers handed out earlier stay valid.
    if (m_sessionIds.empty() || m_sessionIds.back() != id) {
        m_sessionIds.push_back(id);
        m_sessionIdText = m_sessionIds.back().c_str();
        m_prefixGeneration.fetch_add(1, std::memory_order_release);
    }
    m_userType = m_info.getUserInfo().userType();
}

KVATIUserSessionInfo KVATIUserSession::InfoCopy() const
{
    KVMutexLockGuard guard(m_stateLock);
    return m_info;
}

std::string KVATIUserSession::SessionIdCopy() const
{
    KVMutexLockGuard guard(m_stateLock);
    return m_info.getSessionId().c_str();
}

std::string KVATIUserSession::LogPrefixCopy() const
{
    KVMutexLockGuard guard(m_stateLock);
    std::ostringstream prefix;
    prefix << *this;
    return prefix.str();
}

std::ostream& operator<<(std::ostream& os, const KVATIUserSession& login)
{
    if (*login.GetName() != '\0')
        os << "User [" << login.GetName() << "] ";
    if (*login.GetSessionId() != '\0')
        os << "Session [" << login.GetSessionId() << "] ";
    return os;
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATIUserSession& login)
{
    std::ostringstream prefix;
    prefix << login;
    log << prefix.str().c_str();
    return log;
}

void KVATIUserSession::UserLine(const std::string& text)
{
    std::ostringstream line;
    line << *this << text;
    KVATILogTopicLine(API_USER_TOPIC, line.str());
}
