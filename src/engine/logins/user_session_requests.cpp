/*
 * Sends the requests of one login (login, logout, password change, logout of peers) and calls the
 * application back. A request is logged, built with a lack of memory turned into a KVATUException,
 * and handed to SendMessageToSM; its answer arrives later as a system reply. Login, logout and
 * password change mark the session before sending, so that a quick answer finds it ready, and undo
 * the mark if sending throws. The callback part fills the login record from the session info and
 * keeps the application's exceptions from reaching the code that called it.
 */
#include "engine/logins/user_session.h"

#include "engine/common/api_topics.h"
#include "engine/common/application_identity.h"
#include "engine/common/descriptor_printers.h"
#include "engine/common/preferences.h"
#include "engine/logins/login_host.h"
#include "engine/logins/trading_connection.h"
#include "engine/logins/user_session_parts.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/component_types.h"
#include "protocol/core/name_map.h"
#include "protocol/core/user_types.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/notify_message.h"

#include <new>
#include <sstream>

// ---------------------------------------------------------------- requests

void KVATIUserSession::SendLogin() { SendLogin(1, true); }

// Throws if the login is already logged in or pending. With log false the transaction record is
// left out, but the line about counted rejections is still written.
void KVATIUserSession::SendLogin(unsigned short requestType, bool log)
{
    KVATUString name, password, tag;
    unsigned int preferences = 0;
    bool countedRejections = false;
    unsigned int rejections = 0;
    {
        // The check, the state change and the snapshot are one step, so that
        // a logout or a password change never falls between them.
        KVMutexLockGuard guard(m_stateLock);
        if (m_state == loggedIn)
            Throw(KVATI_ERR_LOGIN_EXISTS, "User session already exists");
        if (m_state == loginPending)
            Throw(KVATI_ERR_LOGIN_EXISTS, "User session login is already in progress");
        // Set before anything is sent, because LoginRejected ignores an ordinary refusal that does
        // not find the login pending.
        m_state = loginPending;
        name = m_info.getUsername();
        password = m_info.getPassword();
        tag = m_info.getUserTag();
        preferences = m_info.getSystemPref();
        countedRejections = m_rejectedLogins.isCountedEvent();
        rejections = m_rejectedLogins.value();
    }
    try {
        if (log) {
            KVATUTransRecord record(m_transLog);
            record << *this << "\n\tLogin\n\t\tType\t\t[" << KVATPNameMap::LoginRequestTypeToString(requestType)
                   << "]\n";
            if (preferences != 0)
                record << "\t\tPreferences\t[" << KVATPNameMap::LoginPreferenceToString(preferences, false).c_str()
                       << "]\n";
        }
        if (countedRejections)
            UserLine(std::string("Authentication request") + KVATIRejectedLoginCountToString(rejections).c_str());
        std::unique_ptr<KVATPMessage> message;
        try {
            // The message is built from the copies taken under the lock, so name, password and tag
            // belong together even if the record changes meanwhile. An empty tag is passed as
            // null.
            message.reset(new KVATPLoginMessage(name.c_str(), password.c_str(), requestType,
                                                KVATIApplicationIdentity::CurrentIdentification(), preferences, nullptr,
                                                tag.empty() ? nullptr : tag.c_str(),
                                                !KVATIPreferences::instance().compatibilityLegacyLoginFormat()));
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for user login message");
        }
        SendMessageToSM(message.release());
    } catch (const KVATUException&) {
        // Without this a failed attempt would leave the login pending, and the next one would be
        // refused as already in progress.
        SetState(loggedOff);
        throw;
    }
}

// Runs when a login is accepted or terminated and when the session is lost, so the counter holds
// the refusals since the last of these.
void KVATIUserSession::ResetRejectedLogins()
{
    KVMutexLockGuard guard(m_stateLock);
    m_rejectedLogins.reset();
}

void KVATIUserSession::SendMessageToSM(KVATPMessage* message)
{
    // A message the manager refuses is freed here: the caller has handed it over.
    std::unique_ptr<KVATPMessage> owned(message);
    // Ownership is given up after the call has returned. Releasing before it would leak the
    // message if the manager throws.
    m_manager->OutboundMessage(owned.get());
    owned.release();
}

// Ends in one of three ways: an answer made here for a login that is being restored, a plain
// return if there is no session id, or a logout message to the server. The connections are told to
// disconnect first in each case.
void KVATIUserSession::SendLogout(unsigned int logoutPreferences)
{
    // The earlier state serves twice: it tells whether the server has already accepted a restored
    // login, and it is put back if the logout cannot be sent.
    LoginState before;
    {
        KVMutexLockGuard guard(m_stateLock);
        before = m_state;
        m_state = logoutPending;
    }
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        connection->SendDisconnect(logoutPreferences, "User logout request");
    // A restoration whose login the server has accepted is logged out there,
    // with the new session id; before that the logout is answered here.
    if (IsRestoringLogin() && before != loggedIn) {
        {
            KVATUTransRecord record(m_transLog);
            record << *this << "\n\tLogout while logged off\n";
        }
        // The local answer carries the session id (or, without one, the
        // user id info's name) so that the dispatch can deliver it.
        KVATPStatusInfo status(0, "Successful");
        const char* sid = GetSessionId();
        KVATPUserIdInfo identity;
        {
            // The dispatch rewrites the record when a login is answered.
            KVMutexLockGuard guard(m_stateLock);
            identity = m_info.getUserInfo();
        }
        // Entered as an inbound message, the answer reaches the same LOGOUT_ACCEPTED branch as one
        // from the server, so the callback and the release of the file transfer happen there. An
        // empty session id is passed as null.
        m_manager->InboundMessageToQueue(new KVATPSystemReplyMessage(KVATPSystemCommand::LOGOUT_ACCEPTED, status,
                                                                     identity, *sid != '\0' ? sid : nullptr));
        return;
    }
    // Without a session id there is nothing to name in a logout message. The state stays
    // logoutPending, which makes LoginAccepted throw if an acceptance still arrives.
    if (*GetSessionId() == '\0')
        return;
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tLogout\n";
    }
    std::unique_ptr<KVATPMessage> message;
    try {
        message.reset(new KVATPLogoutMessage(GetName(), GetSessionId(), logoutPreferences, "User request"));
    } catch (const std::bad_alloc&) {
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for user logout message");
    }
    try {
        SendMessageToSM(message.release());
    } catch (const KVATUException&) {
        // Nothing went out: the login stays as it was, to be restored with
        // the line and logged out then.
        SetState(before);
        throw;
    }
    SetState(logoutPending);
}

// Asks for a password change; the stored password stays the old one until the server accepts.
// While an earlier change is unanswered, the new request is turned down through the callback and
// not by an exception.
void KVATIUserSession::SendSetPassword(const char* oldPassword, const char* newPassword, const char* confirmedPassword,
                                       const char* hint)
{
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tSet Password\n";
    }
    bool pending;
    {
        KVMutexLockGuard guard(m_stateLock);
        pending = !m_pendingNewPassword.empty();
    }
    if (pending) {
        KVATI_CMD_STATUS_DESC status{KVATI_ERR_PASSWORD_PENDING,
                                     const_cast<char*>("Password change request is still pending")};
        std::string copy = GetSessionId();
        InvokeCallback(KVATPSystemCommand::SET_PASSWORD_REJECTED, &status, &copy[0]);
        // The callback was given a writable buffer. Comparing it with a fresh session id shows
        // whether the two still agree; the content is looked at only if the sizes match.
        if (KVATIPreferences::instance().featuresSanityCheck()) {
            const std::string original = GetSessionId();
            if (original.size() != copy.size())
                KVATILogTopicLine(API_TOPIC, "Sanity warning: Original session id and copy differ in size"
                                             "original " +
                                                 std::to_string(original.size()) + " vs. copy " +
                                                 std::to_string(copy.size()));
            else if (original != copy)
                KVATILogTopicLine(API_TOPIC, "Sanity warning: Original session id and copy differ in content"
                                             "original <" +
                                                 original + "> vs. copy <" + copy + ">");
        }
        return;
    }
    std::unique_ptr<KVATPMessage> message;
    try {
        // Built before the password is marked as pending, so a lack of memory leaves no mark that
        // would block later requests.
        message.reset(
            new KVATPSetPasswordMessage(GetSessionId(), GetName(), oldPassword, newPassword, confirmedPassword, hint));
    } catch (const std::bad_alloc&) {
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for set password message");
    }
    {
        KVMutexLockGuard guard(m_stateLock);
        // Stored before sending, because the handling of the answer takes the new password from
        // here and the answer may come on another thread.
        m_pendingNewPassword = newPassword;
    }
    try {
        SendMessageToSM(message.release());
    } catch (const KVATUException&) {
        // No answer can come for a request that was never queued.
        KVMutexLockGuard guard(m_stateLock);
        m_pendingNewPassword = "";
        throw;
    }
}

// Open to operators only. A count of 0 stands for all users, and names may then be null. The
// arguments are checked in full before anything is logged or sent.
void KVATIUserSession::LogoutPeers(const char* const* names, unsigned int count)
{
    if (GetUserType() != KVATPUserType::OPERATOR)
        Throw(KVATI_ERR_ACTION_PROHIBITED, "Cannot logout peers - permission denied");
    if (count != 0 && names == nullptr)
        Throw(KVATI_ERR_INVALID_ARGUMENT, "Cannot logout peers - no user names supplied");
    // The index in the text counts from 0: if the second of three names is empty, the message
    // speaks of user name 1.
    for (unsigned int i = 0; i < count; ++i)
        if (names[i] == nullptr || *names[i] == '\0')
            Throw(KVATI_ERR_INVALID_ARGUMENT,
                  "Cannot logout peers - user name " + std::to_string(i) + " not specified");
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tLogout Peers";
        if (count == 0)
            record << " - All Users\n";
        for (unsigned int i = 0; i < count; ++i)
            record << "\n\t\tUser\t\t\t[" << names[i] << "\n";
    }
    std::unique_ptr<KVATPMessage> message;
    try {
        message.reset(new KVATPLogoutPeersMessage(GetName(), names, count));
    } catch (const std::bad_alloc&) {
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for peer logout message");
    }
    SendMessageToSM(message.release());
}

// ---------------------------------------------------------------- callbacks

void KVATIUserSession::InvokeCallback(unsigned int event, const KVATI_CMD_STATUS_DESC* status, void* data)
{
    // An application that registered no callback is skipped without a log line.
    KVATIStatusCallback callback = m_info.getSystemCallback();
    if (callback == nullptr)
        return;
    std::ostringstream prefix;
    prefix << *this << "Unhandled user exception in system callback: Command ["
           << KVATPNameMap::SystemCommandToString(event) << "]: ";
    // Whatever the application throws is logged and ends here. Callers still have work to do after
    // the callback, such as releasing the file transfer or authenticating traders, and an
    // exception would cut that short.
    try {
        // The callback's type takes a status it must not change all the same.
        callback(event, const_cast<KVATI_CMD_STATUS_DESC*>(status), data, m_info.getUserData());
    } catch (const KVATUException& e) {
        KVATILogTopicLine(API_TOPIC, prefix.str() + "KVATUException: " + e.GetText());
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_TOPIC, prefix.str() + "KVATUXmsg: " + e.what());
    } catch (const char* text) {
        KVATILogTopicLine(API_TOPIC, prefix.str() + "const char*: " + (text != nullptr ? text : "null"));
    } catch (int value) {
        KVATILogTopicLine(API_TOPIC, prefix.str() + "int: " + std::to_string(value));
    } catch (const std::exception& e) {
        KVATILogTopicLine(API_TOPIC, prefix.str() + "STL exception: " + e.what());
    } catch (...) {
        std::ostringstream line;
        line << *this << "Unhandled exception in system callback for event ["
             << KVATPNameMap::SystemCommandToString(event) << "]";
        KVATILogTopicLine(API_TOPIC, line.str());
    }
}

// Picks which of two data pointers the application receives: the listed component types get the
// second, others the first. For a password reply CLIENT_WITH_JNI_API thus gets the login record,
// while a type not listed gets the session id.
void KVATIUserSession::InvokeCallback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* first, void* second)
{
    switch (KVATIApplicationIdentity::LoginComponentType()) {
    case KVATPComponentType::CLIENT_OMBRIXGUI:
    case KVATPComponentType::CLIENT_OMBRIXAPP:
    case KVATPComponentType::CLIENT_ALL_TRADES_FEED_WITH_JNI_API:
    case KVATPComponentType::CLIENT_PELLMORE_OMBRIX_FX_WITH_JNI_API:
    case KVATPComponentType::CLIENT_WITH_JNI_API:
    case KVATPComponentType::CLIENT_WITH_INTERNAL_JNI_API:
    case KVATPComponentType::CLIENT_AUTOVANE:
    case KVATPComponentType::CLIENT_R_TOOL: InvokeCallback(event, status, second); break;
    default: InvokeCallback(event, status, first); break;
    }
}

// Fills the record for the login itself and, as a side effect, remembers its session id in
// m_lastSessionId.
void KVATIUserSession::FillCB(KVATI_PRIVATE_LOGIN_INFO_DESC& record)
{
    m_lastSessionId = m_info.getSessionId();
    FillCB(record, m_info);
}

// The texts are not copied: the record points into info, so it must not be used after info changes
// or goes away. Fields not named here keep what the caller put in, which is why callers zero the
// record first.
void KVATIUserSession::FillCB(KVATI_PRIVATE_LOGIN_INFO_DESC& record, const KVATIUserSessionInfo& info)
{
    const KVATPUserIdInfo& identity = info.getUserInfo();
    record.sessionId = info.getSessionId().c_str();
    record.tradingSystems = info.getSysList();
    // Without a manager the mode is null.
    record.connectionMode = m_manager != nullptr ? m_manager->GetCurrentConnectionMode() : nullptr;
    record.userName = identity.userName().c_str();
    record.userType = identity.userType();
    record.lastLoginTime = identity.lastLoginTime();
    // A missing hint is passed as null, so the application can tell it from an empty one.
    record.passwordHint = identity.hasPasswordHint() ? identity.passwordHint().c_str() : nullptr;
    record.passwordDaysToExpiry = identity.passwordDaysToExpiry();
    record.passwordStatus = identity.passwordStatus();
    record.userIdDaysToExpiry = identity.userIdDaysToExpiry();
    record.userIdStatus = identity.userIdStatus();
    record.legalEntityName = info.getLegalEntityName().c_str();
    record.legalEntityShortName = info.getLegalEntityNickname().c_str();
    record.fullUserName = identity.fullUserName().c_str();
}

// Returns null for a null or unknown name. The pointer outlives the lock taken here but belongs to
// m_traders, so a caller that reads or changes the entry has to take m_stateLock itself if other
// threads may use it.
KVATIUserSessionInfo* KVATIUserSession::FindTraderUser(const char* userName)
{
    if (userName == nullptr)
        return nullptr;
    KVMutexLockGuard guard(m_stateLock);
    for (auto& trader : m_traders)
        if (trader->getUserInfo().userName().compareTo(userName, KVATUString::exact) == 0)
            return trader.get();
    return nullptr;
}

// Hands out a copy that the caller owns and can read without the lock, or null if the name is
// unknown.
std::unique_ptr<KVATIUserSessionInfo> KVATIUserSession::TraderUserCopy(const char* userName) const
{
    KVMutexLockGuard guard(m_stateLock);
    // FindTraderUser takes m_stateLock a second time on this thread, so the lock has to be
    // re-entrant. Holding it here as well keeps the entry unchanged until the copy is made.
    KVATIUserSessionInfo* entry = const_cast<KVATIUserSession*>(this)->FindTraderUser(userName);
    return std::unique_ptr<KVATIUserSessionInfo>(entry != nullptr ? new KVATIUserSessionInfo(*entry) : nullptr);
}
