/*
 * Represents one login at the session manager, from the first request through recovery to logout.
 * Requests go out through SendMessageToSM; answers come back through the Message overloads, which
 * update the record and the state and then call the application's system callback. Posts and
 * notifications for a trading system are passed to the connection that the login holds for it.
 * m_stateLock guards the state and the record, m_connectionsLock the connection table, and
 * m_releaseLock the file transfer processor and the pending release; callbacks are made after
 * these locks are let go. When the line is lost, a restoration thread repeats SendLogin until the
 * login is accepted, ended or given up.
 */
#include "engine/user_session.h"

#include "engine/api_topics.h"
#include "engine/application_identity.h"
#include "engine/application_property_facade.h"
#include "engine/descriptor_printers.h"
#include "engine/engine_timing.h"
#include "engine/manager.h"
#include "engine/preferences.h"
#include "engine/subscribed_users.h"
#include "engine/trading_connection.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/app_release_info.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/authenticate_trader_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/randomiser.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

namespace {

// The code is printed as unsigned, so a negative one shows as its bit pattern, at most eight
// digits, which the buffer holds with room to spare. Code 139 gives 8b.
std::string Hex(int code)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned int>(code));
    return text;
}

// " [0x<code> - <name> - <text>]"; nothing for code 0.
std::string StatusText(const KVATI_CMD_STATUS_DESC* status)
{
    // Code 0 means success, so callers can append the result to a line without testing the status
    // themselves.
    if (status == nullptr || status->status == 0)
        return std::string();
    // Code 18 without a text gives the prefix 0x12 and the name only; the third part appears when
    // the status has a text.
    std::string out = " [0x" + Hex(status->status) + " - " + KVATPNameMap::StatusToString(status->status);
    if (status->text != nullptr)
        out += std::string(" - ") + status->text;
    return out + "]";
}

// Declared as not returning, so callers can use it in the middle of a check without a return after
// it. The level is ERROR unless the caller lowers it, as the routing of text messages does for a
// missing connection.
[[noreturn]] void Throw(int code, const std::string& text, KVATUErr::ErrorLevel level = KVATUErr::ERROR)
{
    throw KVATUException(code, level, text.c_str());
}

}  // namespace

KVATUString KVATIRejectedLoginCountToString(unsigned int count)
{
    // Nothing counted yields empty text, so a line that the result is appended to stays as it was.
    if (count == 0)
        return KVATUString("");
    char text[48];
    std::snprintf(text, sizeof text, "%d  failed attempts)", static_cast<int>(count));
    return KVATUString(text);
}

// Runs RestoreLogin on the restoration thread. It keeps a plain reference, which is sound only
// because the login's destructor joins that thread before the login's members go.
class KVATIUserSession::RestoreBody : public KVThreadFunctionImpl {
public:
    explicit RestoreBody(KVATIUserSession& login) : m_login(login) {}
    void run() override { m_login.RestoreLogin(); }

private:
    KVATIUserSession& m_login;
};

// ---------------------------------------------------------------- life

KVATIUserSession::KVATIUserSession(KVATIManager* manager, const KVATIUserSessionInfo& info, bool primaryUser)
    : m_manager(manager), m_primaryUser(primaryUser), m_info(info), m_subscribedUsers(true, 64)
{
    // Callback, name and password are demanded here because later steps count on them: the
    // restoration sends the password again without asking the application, and the answers are
    // reported through the callback.
    if (manager == nullptr || info.getUsername().empty() || info.getSystemCallback() == nullptr ||
        info.getPassword().empty())
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             "Cannot create login - invalid arguments supplied");
    KVMutexLockGuard guard(m_stateLock);
    PublishRecord();
}

KVATIUserSession::~KVATIUserSession()
{
    // The order matters. The processor is stopped first, as its thread may call into the login;
    // then the destruction flag wakes the restoration thread out of its wait; the join comes last.
    // Without the wake-up the join could last as long as the current delay, and without the join
    // the thread would go on using a destroyed object.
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

const char* KVATIUserSession::GetClassName() const
{
    return "KVATIUserSession";
}

KVATIUserSession::LoginState KVATIUserSession::GetState() const
{
    KVMutexLockGuard guard(m_stateLock);
    return m_state;
}

void KVATIUserSession::SetState(LoginState state)
{
    // Sets the state whatever it was. Where the old state decides, as in SendLogin and
    // LoginAccepted, the test and the change are made together under one hold of the lock instead
    // of through GetState and SetState.
    KVMutexLockGuard guard(m_stateLock);
    m_state = state;
}

bool KVATIUserSession::IsRestoringLogin() const
{
    // The given-up flag is raised by the restoration thread itself, shortly before it ends. From
    // then on the login no longer counts as restoring although its thread may still run, so the
    // refusal queued by GiveUpRestoration is treated as an ordinary one.
    return (m_restoreThread.isInitialized() || m_restoreThread.isRunning()) && !m_restoreGivenUp.load();
}

void KVATIUserSession::SetPendingDestruction()
{
    // Set before the wake-up, so that a wait that is woken finds the flag and ends instead of
    // going on with its delay.
    m_pendingDestruction = true;
    KVATIEngineTiming::WakeAll();
    std::map<unsigned int, HeldLoginConnection> ending;
    {
        KVMutexLockGuard guard(m_connectionsLock);
        // The swap empties the table in one step: other threads no longer find any connection in
        // it, while the connections themselves are ended after the lock is free.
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
    // Called with m_stateLock held, after each change of the record. A new session id is appended
    // rather than written over the old one: after S1 and then S2 both stay in m_sessionIds and
    // m_sessionIdText points to S2. An unchanged id adds nothing.
    const std::string id = m_info.getSessionId().c_str();
    if (m_sessionIds.empty() || m_sessionIds.back() != id) {
        m_sessionIds.push_back(id);
        m_sessionIdText = m_sessionIds.back().c_str();
    }
    m_userType = m_info.getUserInfo().userType();
}

KVATIUserSessionInfo KVATIUserSession::InfoCopy() const
{
    // Copied under the lock because the dispatch rewrites the record when a login is answered; a
    // caller on another thread then works with one consistent state.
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
    // For threads other than the dispatch, such as the restoration thread when it reports that it
    // gave up: the lock keeps the name and the session id from changing while they are written.
    KVMutexLockGuard guard(m_stateLock);
    std::ostringstream prefix;
    prefix << *this;
    return prefix.str();
}

std::ostream& operator<<(std::ostream& os, const KVATIUserSession& login)
{
    // Empty parts are left out, and each part ends with a blank so that callers can append their
    // text at once. A login without a session id gives just the user part.
    if (*login.GetName() != '\0')
        os << "User [" << login.GetName() << "] ";
    if (*login.GetSessionId() != '\0')
        os << "Session [" << login.GetSessionId() << "] ";
    return os;
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATIUserSession& login)
{
    // Written to a string first, so that both kinds of log show the same prefix.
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

// ---------------------------------------------------------------- requests

void KVATIUserSession::SendLogin()
{
    // The application's own login uses request type 1 and a log record. RestoreLogin passes 2 and
    // no record, because it may repeat the request many times.
    SendLogin(1, true);
}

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
        // This refusal and the next use the same code, and RestoreLogin relies on that: it takes
        // the code to mean that another request got there first and keeps looping, where most
        // other codes make it give up. In any other state the request goes ahead.
        if (m_state == loggedIn)
            Throw(KVATI_ERR_LOGIN_EXISTS, "User session already exists");
        if (m_state == loginPending)
            Throw(KVATI_ERR_LOGIN_EXISTS, "User session login is already in progress");
        // Claimed before anything is sent, so that a second thread is refused by the check above.
        // From here on the method uses its copies and no longer needs the lock.
        m_state = loginPending;
        name = m_info.getUsername();
        password = m_info.getPassword();
        tag = m_info.getUserTag();
        preferences = m_info.getSystemPref();
        // Says whether the present number of refusals is one that gets a line in the log;
        // LoginRejected asks the same counter after adding to it.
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
            message.reset(new KVATPLoginMessage(name.c_str(), password.c_str(), requestType, KVATIApplicationIdentity::CurrentIdentification(),
                                                preferences, nullptr, tag.empty() ? nullptr : tag.c_str(),
                                                !KVATIPreferences::instance().compatibilityLegacyLoginFormat()));
        } catch (const std::bad_alloc&) {
            // Turned into a KVATUException so that the handler below sees it and puts the state
            // back.
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for user login message");
        }
        SendMessageToSM(message.release());
    } catch (const KVATUException&) {
        // Nothing is under way any more. Left at loginPending, the login would refuse each new
        // attempt, and the restoration would wait for an answer that cannot come.
        SetState(loggedOff);
        throw;
    }
}

void KVATIUserSession::ResetRejectedLogins()
{
    KVMutexLockGuard guard(m_stateLock);
    m_rejectedLogins.reset();
}

// Takes over the message in every case. The caller must not touch the pointer afterwards, not even
// when the call throws.
void KVATIUserSession::SendMessageToSM(KVATPMessage* message)
{
    // A message the manager refuses is freed here: the caller has handed it over.
    std::unique_ptr<KVATPMessage> owned(message);
    m_manager->OutboundMessage(owned.get());
    // Given up only after the manager has returned normally. An earlier release would leak the
    // message on a refusal, and none at all would delete a message that the manager now holds.
    owned.release();
}

void KVATIUserSession::SendLogout(unsigned int logoutPreferences)
{
    LoginState before;
    {
        KVMutexLockGuard guard(m_stateLock);
        // The earlier state is kept for two uses: it tells whether a restoration had already been
        // accepted, and it is put back if the logout request cannot be sent. Setting logoutPending
        // at once makes the restoration loop stop and LoginAccepted refuse a late acceptance.
        before = m_state;
        m_state = logoutPending;
    }
    // Each trading system is told before the login itself goes, while the session that the
    // connections depend on still exists.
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
        // Queued rather than reported directly, so that the application hears of the local logout
        // through the dispatch in the same way as of one answered by the server.
        m_manager->InboundMessageToQueue(
            new KVATPSystemReplyMessage(KVATPSystemCommand::LOGOUT_ACCEPTED, status, identity,
                                        *sid != '\0' ? sid : nullptr));
        return;
    }
    // Without a session id there is no session that the server could end, so no request goes out.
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

void KVATIUserSession::SendSetPassword(const char* oldPassword, const char* newPassword,
                                       const char* confirmedPassword, const char* hint)
{
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tSet Password\n";
    }
    bool pending;
    {
        KVMutexLockGuard guard(m_stateLock);
        // A non-empty pending password is the mark of a change under way. It is cleared by either
        // answer in Message or when sending fails, so there is one change at a time.
        pending = !m_pendingNewPassword.empty();
    }
    if (pending) {
        KVATI_CMD_STATUS_DESC status{KVATI_ERR_PASSWORD_PENDING,
                                     const_cast<char*>("Password change request is still pending")};
        // The callback's data pointer is not const, so it gets a copy. With the sanity check
        // switched on, the copy is compared with the login's own session id afterwards, which
        // shows a callback that wrote into its data.
        std::string copy = GetSessionId();
        InvokeCallback(KVATPSystemCommand::SET_PASSWORD_REJECTED, &status, &copy[0]);
        if (KVATIPreferences::instance().featuresSanityCheck()) {
            const std::string original = GetSessionId();
            if (original.size() != copy.size())
                KVATILogTopicLine(API_TOPIC, "Sanity warning: Original session id and copy differ in size"
                                             "original " + std::to_string(original.size()) + " vs. copy " +
                                                 std::to_string(copy.size()));
            else if (original != copy)
                KVATILogTopicLine(API_TOPIC, "Sanity warning: Original session id and copy differ in content"
                                             "original <" + original + "> vs. copy <" + copy + ">");
        }
        // The refusal has been told through the callback, with the same event as a refusal by the
        // server, so nothing is thrown.
        return;
    }
    std::unique_ptr<KVATPMessage> message;
    try {
        message.reset(new KVATPSetPasswordMessage(GetSessionId(), GetName(), oldPassword, newPassword,
                                                  confirmedPassword, hint));
    } catch (const std::bad_alloc&) {
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for set password message");
    }
    {
        KVMutexLockGuard guard(m_stateLock);
        // Stored before the request goes out, so that an answer dispatched right away finds it.
        // The record keeps the old password until the change is accepted.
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

void KVATIUserSession::LogoutPeers(const char* const* names, unsigned int count)
{
    // Only user type 1 may log out other users; the check comes before the arguments are looked
    // at.
    if (GetUserType() != 1)
        Throw(KVATI_ERR_ACTION_PROHIBITED, "Cannot logout peers - permission denied");
    // A count of 0 asks for all users, and the array may then be null. With any other count an
    // array is needed.
    if (count != 0 && names == nullptr)
        Throw(KVATI_ERR_INVALID_ARGUMENT, "Cannot logout peers - no user names supplied");
    // Every name is checked before anything is logged or sent, so a bad third name does not leave
    // the first two logged out. The index in the message counts from 0.
    for (unsigned int i = 0; i < count; ++i)
        if (names[i] == nullptr || *names[i] == '\0')
            Throw(KVATI_ERR_INVALID_ARGUMENT, "Cannot logout peers - user name " + std::to_string(i) +
                                                  " not specified");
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
    // The one place where the application's callback is entered. A login whose record holds no
    // callback drops the event silently.
    KVATIStatusCallback callback = m_info.getSystemCallback();
    if (callback == nullptr)
        return;
    // Prepared before the call, so that each handler below can name the login and the command and
    // add only the kind of exception and its text.
    std::ostringstream prefix;
    prefix << *this << "Unhandled user exception in system callback: Command ["
           << KVATPNameMap::SystemCommandToString(event) << "]: ";
    // The callback is application code and runs inside the dispatch. Whatever it throws is logged
    // and ends here; otherwise the steps that follow a callback, such as stopping the file
    // transfer after a logout, would be skipped.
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

void KVATIUserSession::InvokeCallback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* first, void* second)
{
    // Applications differ in the data they expect for one event. The component types listed get
    // the second pointer, the others the first. For a password reply, type 7 receives the login
    // record and type 1 the session id text. LoginAccepted passes one record as both, so the type
    // makes no difference there.
    switch (KVATIApplicationIdentity::LoginComponentType()) {
    case 7: case 8: case 10: case 11: case 16: case 17: case 18: case 21:
        InvokeCallback(event, status, second);
        break;
    default:
        InvokeCallback(event, status, first);
        break;
    }
}

void KVATIUserSession::FillCB(KVATI_PRIVATE_LOGIN_INFO_DESC& record)
{
    // Keeps the session id that the application is about to be told. The overload for a given
    // record, used for traders, leaves this note alone.
    m_lastSessionId = m_info.getSessionId();
    FillCB(record, m_info);
}

void KVATIUserSession::FillCB(KVATI_PRIVATE_LOGIN_INFO_DESC& record, const KVATIUserSessionInfo& info)
{
    // The text and list pointers are borrowed from info, so the record is good only while info
    // stays alive and unchanged, which the callers ensure by keeping it for the length of the
    // callback. Fields not set here, such as legalEntity, keep what the caller put there; hence
    // the memset before each use.
    const KVATPUserIdInfo& identity = info.getUserInfo();
    record.sessionId = info.getSessionId().c_str();
    record.tradingSystems = info.getSysList();
    record.connectionMode = m_manager != nullptr ? m_manager->GetCurrentConnectionMode() : nullptr;
    record.userName = identity.userName().c_str();
    record.userType = identity.userType();
    record.lastLoginTime = identity.lastLoginTime();
    // Null tells the application that there is no hint, which an empty text would leave open.
    record.passwordHint = identity.hasPasswordHint() ? identity.passwordHint().c_str() : nullptr;
    record.passwordDaysToExpiry = identity.passwordDaysToExpiry();
    record.passwordStatus = identity.passwordStatus();
    record.userIdDaysToExpiry = identity.userIdDaysToExpiry();
    record.userIdStatus = identity.userIdStatus();
    record.legalEntityName = info.getLegalEntityName().c_str();
    record.legalEntityShortName = info.getLegalEntityNickname().c_str();
    record.fullUserName = identity.fullUserName().c_str();
}

KVATIUserSessionInfo* KVATIUserSession::FindTraderUser(const char* userName)
{
    if (userName == nullptr)
        return nullptr;
    // The name has to match exactly. The entry found still belongs to m_traders and the lock is
    // free again on return, so a thread other than the dispatch should use TraderUserCopy.
    KVMutexLockGuard guard(m_stateLock);
    for (auto& trader : m_traders)
        if (trader->getUserInfo().userName().compareTo(userName, KVATUString::exact) == 0)
            return trader.get();
    return nullptr;
}

std::unique_ptr<KVATIUserSessionInfo> KVATIUserSession::TraderUserCopy(const char* userName) const
{
    // Covers both the search and the copying. FindTraderUser takes m_stateLock again on the same
    // thread, so the lock has to allow nested locking. The cast only serves to call the non-const
    // search; nothing is changed.
    KVMutexLockGuard guard(m_stateLock);
    KVATIUserSessionInfo* entry = const_cast<KVATIUserSession*>(this)->FindTraderUser(userName);
    return std::unique_ptr<KVATIUserSessionInfo>(entry != nullptr ? new KVATIUserSessionInfo(*entry) : nullptr);
}

// ---------------------------------------------------------------- system replies

void KVATIUserSession::WriteIdentityLines(KVATUTransRecord& record, const KVATPUserIdInfo& identity)
{
    // A status of 0 has nothing to report and gets no line, so a login in good order adds none
    // here. The caller opens the record and keeps it, so these lines stay with its own.
    if (identity.userIdStatus() != 0)
        record << "\t\tUser id:  Status [" << KVATPNameMap::UserIdStatusToString(identity.userIdStatus())
               << "] expires in [" << static_cast<unsigned int>(identity.userIdDaysToExpiry()) << "] days\n";
    if (identity.passwordStatus() != 0)
        record << "\t\tPassword: Status [" << KVATPNameMap::PasswordStatusToString(identity.passwordStatus())
               << "] expires in [" << static_cast<unsigned int>(identity.passwordDaysToExpiry()) << "] days\n";
}

bool KVATIUserSession::Message(KVATPSystemReplyMessage* reply)
{
    // False is returned for a missing reply alone. A reply with a command unknown to the switch
    // still counts as handled, since it is passed on to the application.
    if (reply == nullptr)
        return false;
    const unsigned int command = reply->GetCmd();
    KVATI_CMD_STATUS_DESC* status = const_cast<KVATI_CMD_STATUS_DESC*>(reply->GetCmdStatus());
    const std::string name = KVATPNameMap::SystemCommandToString(command);
    auto replySessionId = [reply] { return const_cast<char*>(reply->GetSessionId()); };
    // Writes one entry of the transaction log for this reply, with the status text appended when
    // its code is not 0.
    auto record = [this, status](const char* what) {
        KVATUTransRecord r(m_transLog);
        r << *this << what << StatusText(status).c_str() << "\n";
    };
    switch (command) {
    case KVATPSystemReplyMessage::LOGIN_ACCEPTED:
        LoginAccepted(*reply);
        break;
    case KVATPSystemReplyMessage::LOGIN_REJECTED:
        LoginRejected(*reply);
        break;
    case KVATPSystemReplyMessage::LOGIN_TERMINATED:
        ResetRejectedLogins();
        // A terminated login stays so: LoginAccepted refuses a late acceptance, Restore starts
        // nothing, and a running restoration ends at its next look at the state.
        SetState(terminated);
        UserLine(name);
        record("\n\tLogin terminated");
        InvokeCallback(command, status, replySessionId());
        ReleaseFileTransfer();
        break;
    case KVATPSystemReplyMessage::STATUS:
        StatusReply(*reply);
        break;
    case KVATPSystemCommand::LOGOUT_ACCEPTED:
    case KVATPSystemCommand::LOGOUT_REJECTED:
        UserLine(name);
        record(command == KVATPSystemCommand::LOGOUT_ACCEPTED ? "\n\tLogout accepted" : "\n\tLogout rejected");
        // The application is told before the processor is stopped, for accepted and rejected
        // logouts alike.
        InvokeCallback(command, status, replySessionId());
        ReleaseFileTransfer();
        break;
    case KVATPSystemCommand::PEER_LOGOUT_ACCEPTED:
    case KVATPSystemCommand::PEER_LOGOUT_REJECTED:
        UserLine(name);
        record(command == KVATPSystemCommand::PEER_LOGOUT_ACCEPTED ? "\n\tPeer Logout accepted"
                                                                   : "\n\tPeer Logout rejected");
        InvokeCallback(command, status, replySessionId());
        break;
    case KVATPSystemCommand::SET_PASSWORD_ACCEPTED:
    case KVATPSystemCommand::SET_PASSWORD_REJECTED: {
        {
            // The new password enters the record on acceptance only, and from then on a
            // restoration logs in with it. The pending mark is cleared with either answer, so
            // another change can be asked for. All of this is one step under the lock, since
            // SendLogin copies the password under it.
            KVMutexLockGuard guard(m_stateLock);
            if (command == KVATPSystemCommand::SET_PASSWORD_ACCEPTED && !m_pendingNewPassword.empty())
                m_info.setPassword(m_pendingNewPassword);
            KVATPUserIdInfo identity = m_info.getUserInfo();
            identity.passwordHint(reply->GetUserIdInfo().passwordHint().c_str());
            m_info.setUserIdInfo(identity);
            PublishRecord();
            m_pendingNewPassword = "";
        }
        {
            // No log line carries the hint; the application still receives it.
            KVATUTransRecord r(m_transLog);
            r << *this
              << (command == KVATPSystemCommand::SET_PASSWORD_ACCEPTED ? "\n\tSet Password accepted for: "
                                                                       : "\n\tSet Password rejected for: ")
              << GetName() << StatusText(status).c_str() << "\n";
        }
        KVATI_PRIVATE_LOGIN_INFO_DESC info;
        std::memset(&info, 0, sizeof info);
        FillCB(info);
        // Both forms of the answer are offered: the session id as a writable copy and the full
        // record. The component type decides which one the callback gets.
        std::string sid = GetSessionId();
        InvokeCallback(command, status, &sid[0], &info);
        break;
    }
    case KVATIUserSessionInfo::TRADER_AUTHENTICATED:
        TraderAuthenticated(*reply);
        break;
    default:
        UserLine(name);
        // Commands without special handling reach the application with their status and no data.
        InvokeCallback(command, status, nullptr);
        break;
    }
    return true;
}

void KVATIUserSession::LoginAccepted(KVATPSystemReplyMessage& reply)
{
    ResetRejectedLogins();
    {
        KVMutexLockGuard guard(m_stateLock);
        // The acceptance may cross a logout or a termination. It is then refused by an exception
        // and the state stays as it is, so that a login already on its way out does not come back
        // to life.
        if (m_state == terminated || m_state == logoutPending)
            Throw(KVATI_ERR_LOGIN_TERMINATED, std::string("Login has been terminated for ") + GetName());
        m_state = loggedIn;
    }
    if (reply.GetSessionId() == nullptr || *reply.GetSessionId() == '\0')
        Throw(KVATI_ERR_INVALID_ARGUMENT, "Session Id was expected in System Reply Message");
    {
        KVMutexLockGuard guard(m_stateLock);
        // A recovery login brings a new session id. The record, its published copy and the entries
        // of the known traders are moved to it in one step, so no thread sees some with the old id
        // and some with the new.
        m_info.SetSessionInfo(reply);
        PublishRecord();
        for (auto& trader : m_traders)
            trader->setSessionId(m_info.getSessionId());
    }
    // Declared at this level because the record passed to the callback points to it; it has to
    // live until that call has returned.
    KVATI_LOGIN_LEGAL_ENTITY_DESC legalEntity{0, nullptr};
    const KVATI_LEGAL_ENTITY_DESC* le = reply.GetLegalEntity();
    UserLine(KVATPNameMap::SystemCommandToString(reply.GetCmd()));
    {
        const KVATPUserIdInfo& identity = m_info.getUserInfo();
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tLogin accepted\n";
        WriteIdentityLines(record, identity);
        const KVATPFeatureSetInfo& features = identity.featureSetInfo();
        if (features.getAdminInfo().haveInfo())
            record << "\t\tAdmin Features:  ["
                   << KVATPNameMap::AdminPrivilegesToString(features.getAdminInfo().privileges(), false).c_str()
                   << "]\n";
        if (features.getSystemInfo().haveInfo())
            record << "\t\tSystem Info:     ["
                   << KVATPNameMap::SystemPrivilegesToString(features.getSystemInfo().privileges(), false).c_str()
                   << "]\n";
        std::ostringstream systems;
        m_info.writeTSDetailsToStream(systems);
        record << systems.str().c_str();
    }
    // Existing connections are set going again before the application is told, so its callback
    // does not find them still idle. On a first login there are none and this does nothing.
    RestoreAllConnections();
    KVATI_PRIVATE_LOGIN_INFO_DESC info;
    std::memset(&info, 0, sizeof info);
    FillCB(info);
    if (le != nullptr) {
        legalEntity.legalEntityId = le->legalEntityId;
        legalEntity.legalEntityName = le->name;
        info.legalEntity = &legalEntity;
    }
    // The same record serves as both choices of data, so the component type does not matter for
    // this event.
    InvokeCallback(reply.GetCmd(), const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &info, &info);
    // A login of user type 4 is given a list of traders. Each gets an entry of its own and an
    // authentication request; the answers arrive later, one by one, in TraderAuthenticated.
    if (GetUserType() == 4) {
        std::vector<const char*> names;
        for (auto* node = reply.GetTraderList().head; node != nullptr; node = node->next) {
            const char* trader = node->value.c_str();
            // A recovery login names the same traders again: each is kept once.
            KVATIUserSessionInfo* entry = FindTraderUser(trader);
            if (entry == nullptr) {
                // The trader's entry has no password but shares the login's callback, tag and
                // preferences. It is complete with its session id before it joins the list, so
                // other threads never see it half made.
                std::unique_ptr<KVATIUserSessionInfo> added(new KVATIUserSessionInfo(
                    trader, nullptr, GetUserTag(), GetPreferences(), m_info.getSystemCallback(),
                    m_info.getUserData(), GetUserType()));
                added->setSessionId(m_info.getSessionId());
                entry = added.get();
                KVMutexLockGuard guard(m_stateLock);
                m_traders.push_back(std::move(added));
            }
            // Points into the entry, which is a heap object of its own. It therefore stays valid
            // when m_traders grows in a later round, up to the callback below.
            names.push_back(entry->getUsername().c_str());
            try {
                SendMessageToSM(new KVATPAuthenticateTraderMessage(trader, GetSessionId()));
            } catch (const std::bad_alloc&) {
                Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for trader authentication message");
            }
        }
        if (!names.empty()) {
            KVATI_USER_NAME_LIST_DESC list{static_cast<uint32_t>(names.size()), names.data()};
            // Sent once, after the requests for all traders have gone out. An empty trader list
            // causes no callback.
            InvokeCallback(KVATPSystemCommand::SET_TRADER_LIST, const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()),
                           &list);
        }
    }
    // Only the lowest bit counts: a value of 3 leads to the query, a value of 2 does not. The
    // answer comes back to SubscribedUsers.
    if ((reply.GetInternalPermissioning() & 0x1) != 0) {
        try {
            SendMessageToSM(new KVATPQuerySubscribeUserMessage(57, GetName(), GetSessionId()));
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for subscribed users query");
        }
    }
}

void KVATIUserSession::LoginRejected(KVATPSystemReplyMessage& reply)
{
    // A restoration that gave up queued its own refusal, for a login that is
    // logged off by then.
    if (GetState() != loginPending && !m_restoreGivenUp.load())
        return;
    // Outside a restoration each refusal is reported. During one, the exchange below yields false
    // for the first refusal and true from then on, so the second and later ones reach the
    // application only when the counter marks them. Restore clears the flag for the next round.
    const bool restoring = IsRestoringLogin();
    bool counted = false;
    unsigned int rejections = 0;
    {
        KVMutexLockGuard guard(m_stateLock);
        m_info.setUserIdInfo(reply.GetUserIdInfo());
        PublishRecord();
        // Back to loggedOff, the one state in which the restoration loop sends again. The refusal
        // is counted in the same step, and the figures are copied for use after the lock is gone.
        m_state = loggedOff;
        m_rejectedLogins.increment();
        counted = m_rejectedLogins.isCountedEvent();
        rejections = m_rejectedLogins.value();
    }
    // A restoration keeps its login and sends it again: the application hears
    // of its first refusal, then of those the log line is written for.
    if (!restoring || !m_restoreRefusalTold.exchange(true) || counted) {
        {
            // The hint reaches the application but no log line.
            KVATUTransRecord record(m_transLog);
            record << *this << "\n\tLogin rejected" << StatusText(reply.GetCmdStatus()).c_str() << "\n";
            WriteIdentityLines(record, m_info.getUserInfo());
        }
        KVATI_PRIVATE_LOGIN_INFO_DESC info;
        std::memset(&info, 0, sizeof info);
        FillCB(info);
        // A writable copy, as the callback's pointer is not const. A refused login may have no
        // session id, so the name identifies it here.
        std::string name = GetName();
        InvokeCallback(reply.GetCmd(), const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &name[0], &info);
    }
    if (counted)
        UserLine(std::string(KVATPNameMap::SystemCommandToString(reply.GetCmd())) +
                 KVATIRejectedLoginCountToString(rejections).c_str());
}

void KVATIUserSession::StatusReply(KVATPSystemReplyMessage& reply)
{
    KVATI_CMD_STATUS_DESC* status = const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus());
    // A reply without a status is handled as code 0 and takes the general path at the end.
    const int code = status != nullptr ? status->status : 0;
    // The connections' callback 29 gets the status with its text.
    const KVATI_CMD_STATUS_DESC delivered = status != nullptr ? *status : KVATI_CMD_STATUS_DESC{0, nullptr};
    // Collected once, because the paths below use the list in different ways: some go through it
    // twice, and one needs exactly one entry.
    std::vector<unsigned int> systems;
    for (auto* node = reply.GetTradingSystems().head; node != nullptr; node = node->next)
        systems.push_back(node->value->tradingSystemId);
    switch (code) {
    case 12:
    case 13: {
        // The connections hear of the change before the application does. Trading systems to which
        // the login has no connection are passed over here but still reported below.
        for (unsigned int ts : systems)
            if (const HeldLoginConnection connection = HoldLoginConnection(ts))
                connection->DeliverStatus(delivered, 0);
        for (unsigned int ts : systems) {
            KVATI_PRIVATE_LOGIN_INFO_DESC info;
            std::memset(&info, 0, sizeof info);
            FillCB(info);
            // A trading system the login was not given has no description:
            // null, as for an empty one.
            const char* description = m_info.getTSDescription(ts);
            KVATI_TRADING_SYS_DESC system{ts, description != nullptr && *description != '\0' ? description : nullptr};
            // The list ends with a null pointer, as the application expects of the full one. Each
            // trading system gets its own callback with a list of one: systems 5 and 9 lead to two
            // calls. The descriptor and the list are locals, good only during the call.
            KVATI_TRADING_SYS_DESC* list[2] = {&system, nullptr};
            info.tradingSystems = list;
            InvokeCallback(KVATPSystemCommand::STATUS, status, &info, &info);
        }
        return;
    }
    case 22:
    case 23: {
        std::ostringstream line;
        // The status can be used without a null test, because a code of 22 or 23 can only have
        // come from an existing one. These codes are logged and go no further from here.
        line << *this << " Market feed status [" << code << ":" << (status->text != nullptr ? status->text : "")
             << "] delivered to client";
        KVATILogTopicLine(API_USER_TOPIC, line.str());
        return;
    }
    case 35:
    case 36:
        // Sub-systems are given as plain numbers and mean something only within one trading
        // system, so the reply has to name exactly one. Each sub-system is then delivered
        // separately: three of them make three deliveries to the connection.
        if (systems.size() == 1) {
            KVATILogTopicLine(WARNING_TOPIC, "Anomaly - Received trading sub-system status message");
            if (const HeldLoginConnection connection = HoldLoginConnection(systems[0]))
                for (unsigned int i = 0; i < reply.GetNumTradingSubSystems(); ++i)
                    connection->DeliverStatus(delivered, reply.GetTradingSubSystem(static_cast<int>(i)));
        } else {
            KVATILogTopicLine(ERROR_TOPIC, "Too many trading systems specified in sub-system status message");
        }
        return;
    default:
        break;
    }
    // A lost line undoes what depended on the old session: the count of refusals starts again, and
    // the subscribed users are dropped because a new acceptance asks for them afresh. A login that
    // is logging out or terminated keeps its state and is not brought back. Processing then goes
    // on, so connections and application are told as well.
    if (code == KVATI_ERR_SESSION_LOST) {
        ResetRejectedLogins();
        ClearSubscribedUsers();
        // A login whose request went out on the lost line is sent again on
        // the new one, as a logged-in login is: no answer can come for it.
        KVMutexLockGuard guard(m_stateLock);
        if (m_state == loggedIn || m_state == loginPending)
            m_state = loggedOff;
    }
    // Any other status concerns the whole login: every connection gets it, with 0 in place of a
    // sub-system, and then the application.
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        connection->DeliverStatus(delivered, 0);
    std::string sid = GetSessionId();
    InvokeCallback(KVATPSystemCommand::STATUS, status, &sid[0]);
    if (code == KVATI_ERR_SESSION_LOST)
        ReleaseFileTransfer();
}

void KVATIUserSession::TraderAuthenticated(KVATPSystemReplyMessage& reply)
{
    // Copied, as the name is needed for the search, the log and the error text.
    const std::string trader = reply.GetUserIdInfo().userName().c_str();
    // The entry was made by LoginAccepted when it sent the request, so an answer for an unlisted
    // trader is an error.
    KVATIUserSessionInfo* entry = FindTraderUser(trader.c_str());
    if (entry == nullptr)
        Throw(KVATI_ERR_NO_SUCH_LOGIN, "Cannot find trader user " + trader + " for broker " + GetName());
    {
        // An attach on another thread copies the entry under the same lock.
        KVMutexLockGuard guard(m_stateLock);
        entry->SetSessionInfo(reply);
    }
    const std::string name = KVATPNameMap::SystemCommandToString(reply.GetCmd());
    std::ostringstream identity;
    identity << reply.GetUserIdInfo();
    UserLine(name + " : " + identity.str());
    {
        KVATUTransRecord record(m_transLog);
        std::ostringstream systems;
        entry->writeTSDetailsToStream(systems);
        record << *this << "\n\t" << name.c_str() << " [" << trader.c_str() << "]\n" << systems.str().c_str();
    }
    KVATI_PRIVATE_LOGIN_INFO_DESC info;
    std::memset(&info, 0, sizeof info);
    // Filled from the trader's entry, not from the login's own record, so the application sees the
    // trading systems and the identity of the trader. The login's note of the last reported
    // session id stays unchanged.
    FillCB(info, *entry);
    KVATI_LOGIN_LEGAL_ENTITY_DESC legalEntity{0, nullptr};
    if (const KVATI_LEGAL_ENTITY_DESC* le = reply.GetLegalEntity()) {
        legalEntity.legalEntityId = le->legalEntityId;
        legalEntity.legalEntityName = le->name;
        info.legalEntity = &legalEntity;
    }
    InvokeCallback(reply.GetCmd(), const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &info, &info);
}

void KVATIUserSession::ReleaseFileTransfer()
{
    std::shared_ptr<KVATIFTXProcessor> processor;
    {
        KVMutexLockGuard guard(m_releaseLock);
        // Taken out under the lock, so that of two callers one gets the processor and the other
        // finds none; calling this twice does no harm. The pending release is forgotten too: a
        // later upgrade reply is refused, and a new offer can be accepted.
        processor = std::move(m_fileTransfer);
        m_fileTransfer.reset();
        m_pendingRelease.reset();
    }
    // Stopped outside the lock: its thread may call back into the login. A
    // download request that holds it on another thread meets a stopped
    // processor, which is then deleted with that request's hold.
    if (processor) {
        try {
            processor->Stop();
        } catch (const KVATUXmsg& e) {
            // Logged and not passed on, because the destructor and the handling of replies both
            // come through here and have more to do afterwards.
            std::ostringstream line;
            line << *this << "Failed to stop file transfer processor: " << e.what();
            KVATILogTopicLine(API_FTX_TOPIC, line.str());
        }
    }
}

std::shared_ptr<KVATIFTXProcessor> KVATIUserSession::FileTransfer()
{
    // Held during creation and start, so that two threads asking at once share one processor. The
    // caller's hold keeps that processor alive even if ReleaseFileTransfer takes it out meanwhile.
    KVMutexLockGuard guard(m_releaseLock);
    if (!m_fileTransfer) {
        std::shared_ptr<KVATIFTXProcessor> processor(new KVATIFTXProcessor(*this));
        // Started before it is stored: if the start fails, the login keeps no processor that does
        // not run, and the next call tries again.
        processor->Start();
        m_fileTransfer = std::move(processor);
    }
    return m_fileTransfer;
}

void KVATIUserSession::DownloadFile(unsigned int command, const KVATI_FTX_REQUEST_DESC* request)
{
    // Files are transferred for the primary user alone. Here the caller is told by an exception,
    // while an inbound message for another login is just logged.
    if (!m_primaryUser)
        Throw(KVATI_ERR_NO_PRIMARY_USER, "File download request received from a user other than the primary user");
    std::shared_ptr<KVATIFTXProcessor> processor;
    try {
        processor = FileTransfer();
    } catch (const std::bad_alloc&) {
        Throw(KVATI_ERR_NO_MEMORY, "Failed to create file transfer processor");
    }
    processor->OnUserRequest(command, request);
}

void KVATIUserSession::Message(KVATPFileTransferMessage* message)
{
    std::ostringstream prefix;
    prefix << *this;
    if (!m_primaryUser) {
        KVATILogTopicLine(API_FTX_TOPIC, prefix.str() + "File transfer messages delivered to non-primary user");
        return;
    }
    // Creation can fail in the same ways as for a download request, but no application call is
    // waiting for the outcome here. Each failure is logged and the message dropped, so the
    // dispatch goes on.
    std::shared_ptr<KVATIFTXProcessor> processor;
    try {
        processor = FileTransfer();
    } catch (const std::bad_alloc&) {
        KVATILogTopicLine(API_FTX_TOPIC, prefix.str() + "Failed to create file transfer processor");
        return;
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_FTX_TOPIC, prefix.str() + "Failed to create file transfer processor: " + e.what());
        return;
    }
    processor->OnMessage(message);
}

void KVATIUserSession::Message(KVATPApplicationPropertyMessage* message)
{
    KVATIApplicationPropertyCollection properties(message->GetProperties());
    // With the preference off, the application is not told of property messages at all. Otherwise
    // it gets a pointer to the local collection, which ends with this call.
    if (!KVATIPreferences::instance().hivecoreSupportEnabled())
        return;
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    InvokeCallback(message->GetCmd(), &status, &properties);
}

// ---------------------------------------------------------------- restoration

void KVATIUserSession::Restore()
{
    // One restoration at a time: a second request while the thread runs is ignored. After a
    // restoration that gave up, this test lets a new one start.
    if (IsRestoringLogin())
        return;
    // A login still pending qualifies as well. The loop sends nothing while the state is
    // loginPending and starts once it has fallen back to loggedOff. In every other state there is
    // nothing to restore.
    const LoginState state = GetState();
    if (state != loggedOff && state != loginPending)
        return;
    try {
        m_restoreThread.setFunction(new RestoreBody(*this));
        // Both flags are reset before the start, so that the new thread does not meet the outcome
        // of an earlier round and its first refusal is reported again.
        m_restoreRefusalTold = false;
        m_restoreGivenUp = false;
        m_restoreThread.start();
    } catch (const KVATUXmsg& e) {
        Throw(KVATI_ERR_NO_MEMORY, std::string("Failed to start restore login: ") + e.what());
    }
}

void KVATIUserSession::RestoreLogin()
{
    m_restoreAttempts = 0;
    m_restoreSuspended = false;
    const KVATUTime start;
    auto line = [this](const std::string& text) {
        std::ostringstream out;
        out << *this << text;
        KVATILogTopicLine(API_RECOVERY_TOPIC, out.str());
    };
    line("Login restoration launched");
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tRestoring Login\n";
    }
    // The length of one step in milliseconds. The waits below are multiples of it, so changing
    // this one setting stretches or shortens the whole rhythm.
    const uint32_t second = KVATIEngineTiming::Get().restoreSecondMs;
    KVATURandomiser& random = KVATURandomiser::CreateInstance();
    // The first wait is between 2 and 11 steps: a random number of 37 gives 7 + 2 = 9. Logins that
    // lost the same line thus do not all return at the same moment. The cast to unsigned comes
    // first, as a negative number would give a negative remainder.
    uint32_t delay = static_cast<uint32_t>(random.GetRandomNumber()) % 10 + 2;
    for (;;) {
        // Ends early when the login is being destroyed. The state is read only after the wait, so
        // that it reflects any answer that came meanwhile.
        KVATIEngineTiming::Wait(delay * second, m_pendingDestruction);
        const LoginState state = GetState();
        // A login that is in, logging out or ended needs no more attempts.
        if (state == loggedIn || state == logoutPending || state == terminated || m_pendingDestruction.load())
            break;
        // While a request is pending the loop only looks again after each step. LoginRejected or a
        // lost line brings the state back to loggedOff, and then the next request is sent.
        if (state == loggedOff) {
            try {
                SendLogin(2, false);
                // Counted only after the request has gone out; a failed SendLogin jumps to the
                // handler and adds nothing to the number reported at the end.
                ++m_restoreAttempts;
                m_restoreSuspended = false;
                // Four steps for the answer, then one more at the top of the loop: after a request
                // that is refused at once, the next follows about five steps later.
                KVATIEngineTiming::Wait(4 * second, m_pendingDestruction);
            } catch (const KVATUException& e) {
                // SendLogin is back at logged off when its request failed.
                if (e.GetError() == KVATI_ERR_SESSION_LOST) {
                    // The exchange lets the line through once per interruption, however many
                    // attempts fail in a row. The flag falls again when a request goes out.
                    if (!m_restoreSuspended.exchange(true))
                        line("Session lost : login recovery suspended");
                } else if (e.GetError() != KVATI_ERR_LOGIN_EXISTS) {
                    const std::string text = std::string("Recovery terminated without success [") + e.GetText() + "]";
                    line(text);
                    // Other errors would not go away by repeating the request. The application is
                    // told through a queued refusal, and the loop ends.
                    GiveUpRestoration(e.GetError(), text);
                    break;
                }
                // 139: the login was accepted or sent since the state was
                // read; the next check sees which.
            }
        }
        // The long random wait is used once; from now on the state is checked at every step.
        delay = 1;
    }
    const KVATUTime end;
    // Written before the counter is set back, as it shows the number of requests sent.
    line("Closing restore login after [" + std::to_string(m_restoreAttempts.load()) + "] attempts between " +
         start.AsString(KVATUTime::dateAndTime, KVATUTime::local, false).c_str() + " and " +
         end.AsString(KVATUTime::dateAndTime, KVATUTime::local, false).c_str());
    m_restoreAttempts = 0;
    m_restoreSuspended = false;
}

void KVATIUserSession::GiveUpRestoration(int code, const std::string& text)
{
    // Set before the refusal is queued. LoginRejected drops refusals for a login that is not
    // pending unless this flag is up, and the login is logged off by now, so in the other order
    // the application might never hear of the end.
    m_restoreGivenUp = true;
    // A login on its way out has nobody left to inform.
    if (m_pendingDestruction.load())
        return;
    // Copied under the lock because this runs on the restoration thread while the dispatch may
    // change the record. The reply has no session id, so the user id info is what identifies the
    // login.
    KVATPUserIdInfo identity;
    {
        KVMutexLockGuard guard(m_stateLock);
        identity = m_info.getUserInfo();
    }
    // Put together before the try block, so that the handlers only have to add the cause.
    const std::string failed = LogPrefixCopy() + "Failed to report the end of the login restoration: ";
    try {
        m_manager->InboundMessageToQueue(new KVATPSystemReplyMessage(
            KVATPSystemReplyMessage::LOGIN_REJECTED, KVATPStatusInfo(code, text.c_str()), identity, nullptr));
    } catch (const KVATUException& e) {
        // Caught here because the caller is the body of a thread, with nobody above it to handle
        // the error.
        KVATILogTopicLine(API_RECOVERY_TOPIC, failed + e.GetText());
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_RECOVERY_TOPIC, failed + e.what());
    } catch (const std::bad_alloc&) {
        KVATILogTopicLine(API_RECOVERY_TOPIC, failed + "out of memory");
    }
}

void KVATIUserSession::RestoreAllConnections()
{
    // Connections that fail are noted and dropped after the walk, so one failure does not keep the
    // others from being restored. The list holds them until the log lines have been written.
    std::vector<HeldLoginConnection> failed;
    for (const HeldLoginConnection& connection : HoldLoginConnections()) {
        try {
            connection->Restore();
        } catch (const KVATUException&) {
            failed.push_back(connection);
        }
    }
    for (const HeldLoginConnection& connection : failed) {
        std::ostringstream out;
        out << *this << "Closing connection " << static_cast<const void*>(connection->AsFullConnection());
        KVATILogTopicLine(API_RECOVERY_TOPIC, out.str());
        // Removes the connection from the table, so the application can connect to that trading
        // system again.
        DropConnection(connection.get());
    }
}

void KVATIUserSession::ReconnectTradingSystems()
{
    for (const HeldLoginConnection& connection : HoldLoginConnections()) {
        try {
            connection->ForceReconnect();
        } catch (const KVATUException&) {
            // In contrast to RestoreAllConnections, a failure is just logged and the connection
            // stays in the table.
            std::ostringstream out;
            out << *connection << "Force reconnect on connection failed";
            KVATILogTopicLine(API_RECONNECTION_TOPIC, out.str());
        }
    }
}

// ---------------------------------------------------------------- connections

std::vector<KVATIUserSession::HeldLoginConnection> KVATIUserSession::HoldLoginConnections() const
{
    // Held just long enough to copy the pointers. Callers walk the copy without the lock, so a
    // delivery may drop a connection from the table while the walk goes on, and each connection
    // lives at least as long as the copy.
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
    // An empty hold means that the login has no connection to this trading system, so callers have
    // to test the result.
    return it != m_connections.end() ? it->second : HeldLoginConnection();
}

KVATIUserSession::HeldTradingConnection KVATIUserSession::HoldTradingConnection(unsigned int connectionId,
                                                                                bool includeTraders) const
{
    HeldTradingConnection found;
    // The table is keyed by trading system, not by connection id, so each connection is asked in
    // turn and, on request, the traders attached to it. Nothing found leaves the result empty.
    for (const HeldLoginConnection& full : HoldLoginConnections()) {
        if (full->GetId() == connectionId) {
            found = full;
        } else if (includeTraders) {
            // A trader's connection keeps its broker's with it: it sends
            // through it.
            if (HeldTradingConnection trader = full->HoldTraderConnection(connectionId)) {
                auto both = std::make_shared<std::pair<HeldLoginConnection, HeldTradingConnection>>(full, trader);
                // The result points to the trader's connection but counts its owners on the pair.
                // As long as the caller keeps it, both connections stay alive, even if the
                // broker's is taken out of the table meanwhile.
                found = HeldTradingConnection(both, trader.get());
            }
        }
    }
    return found;
}

// The typed views hold what the engine's views hold.
std::vector<KVATIUserSession::HeldFullConnection> KVATIUserSession::HoldConnections() const
{
    std::vector<HeldFullConnection> out;
    // Each pointer refers to the wider interface and shares ownership with the connection it came
    // from, so keeping one of them keeps the connection.
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        out.emplace_back(connection, connection->AsFullConnection());
    return out;
}

KVATIUserSession::HeldFullConnection KVATIUserSession::HoldConnection(unsigned int tradingSystemId) const
{
    const HeldLoginConnection connection = HoldLoginConnection(tradingSystemId);
    return connection ? HeldFullConnection(connection, connection->AsFullConnection()) : HeldFullConnection();
}

KVATIUserSession::HeldConnection KVATIUserSession::HoldConnection(unsigned int connectionId, bool includeTraders) const
{
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, includeTraders);
    return connection ? HeldConnection(connection, connection->AsConnection()) : HeldConnection();
}

std::vector<KVATIConnectionFull*> KVATIUserSession::Connections() const
{
    // Plain pointers: the holds taken for the walk end with it. They stay usable only while the
    // table or someone else's hold keeps the connections; a caller that may overlap with a drop
    // needs HoldConnections.
    std::vector<KVATIConnectionFull*> out;
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        out.push_back(connection->AsFullConnection());
    return out;
}

KVATIConnectionFull* KVATIUserSession::FindConnection(unsigned int tradingSystemId) const
{
    const HeldLoginConnection connection = HoldLoginConnection(tradingSystemId);
    return connection ? connection->AsFullConnection() : nullptr;
}

KVATIConnection* KVATIUserSession::FindConnection(unsigned int connectionId, bool includeTraders) const
{
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, includeTraders);
    return connection ? connection->AsConnection() : nullptr;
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
    // The entry has to be this very connection. If another has been made for the same trading
    // system since, the table holds a different pointer and the new connection is left in place.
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
    // A password is optional here. When one is given it has to equal that of the login, character
    // for character.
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
            // A connection ended by the trading system may remain in the table, as the handling of
            // connect replies shows. It still blocks a new one but gets an error of its own, so
            // the application can tell it from a connection in use.
            if (existing->second->IsConnectionTerminated())
                Throw(KVATI_ERR_CONNECTION_TERMINATED,
                      "Session " + sid + " connection terminated by trading system  " + std::to_string(ts));
            Throw(KVATI_ERR_ALREADY_CONNECTED, "Session " + sid + " is already connected to trading system " +
                                                   std::to_string(ts));
        }
        // Checked against the copy of the record, whose list of trading systems was filled from
        // the accepted login.
        if (!record.haveTradingSystem(ts))
            Throw(KVATI_ERR_NO_TS_PERMISSION, "Session " + sid + " has no permission for trading system " +
                                                  std::to_string(ts));
        try {
            connection = KVATIConnectionFactory::Standard().NewConnection(
                m_manager, this, record, info, &m_manager->GetMarketDataCache().getCacheByTSID(ts),
                m_userIdCaches.getMappedUserIdCache(ts, true));
            // Entered before the request is sent, because the answer is routed by looking up the
            // trading system in this table and would be refused if nothing were there.
            m_connections[ts] = connection;
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for trading system connection");
        }
    }
    // Sent after the table's lock is free, as the dispatch and other threads need the table
    // meanwhile.
    connection->SendConnect(true);
}

void KVATIUserSession::AttachBroker(const char* traderName, const KVATITradingSessionInfo& info)
{
    const unsigned int ts = info.getTradingSystemId();
    const std::string sid = GetSessionId();
    const std::string trader = traderName != nullptr ? traderName : "";
    // A trader works through the broker's own connection, so that one has to exist first. The hold
    // keeps it alive through all the steps below, even if it is dropped from the table.
    const HeldLoginConnection full = HoldLoginConnection(ts);
    if (full == nullptr)
        Throw(KVATI_ERR_NOT_CONNECTED, "Session " + sid + " is not connected to trading system " +
                                           std::to_string(ts));
    if (full->IsConnectionTerminated())
        Throw(KVATI_ERR_CONNECTION_TERMINATED,
              "Session " + sid + " connection terminated by trading system  " + std::to_string(ts));
    // Written once because two checks use it: the early one, and the one after AttachTrader has
    // found that another thread was faster.
    const std::string attached = "User " + trader + " is already attached to trading system " + std::to_string(ts);
    if (full->HasTrader(traderName))
        Throw(KVATI_ERR_ALREADY_CONNECTED, attached);
    // Only traders named at login are known here. The copy is taken because the dispatch may
    // rewrite the entry when the trader's authentication is answered.
    const std::unique_ptr<KVATIUserSessionInfo> traderInfo = TraderUserCopy(traderName);
    if (traderInfo == nullptr)
        Throw(KVATI_ERR_INVALID_USER, "User " + trader + " is not a valid user ");
    HeldTradingConnection light;
    try {
        // Decides for good whether the trader can be attached: the earlier check saves work but
        // does not reserve the place, so an empty result has to be handled as well.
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

void KVATIUserSession::DetachBroker(const char* traderName, unsigned int tradingSystemId,
                                    unsigned int disconnectFlags)
{
    const HeldLoginConnection full = HoldLoginConnection(tradingSystemId);
    if (full == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot detach trading system connection - no connection for ts found");
    // The trader is named together with the trading system, not by a connection id as in
    // Disconnect.
    full->DetachTrader(traderName, disconnectFlags, "User request");
}

void KVATIUserSession::Disconnect(unsigned int connectionId, unsigned int disconnectFlags)
{
    // Traders' connections are left out of the search, so their ids are reported as not found
    // here; they are ended through DetachBroker.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, false);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot close trading system connection - session " +
                                              std::to_string(connectionId) + " not found");
    // The connection remains in the table for now. It is dropped when the answer arrives, whether
    // that accepts or rejects the request.
    connection->SendDisconnect(disconnectFlags, "User request");
}

int KVATIUserSession::Post(unsigned int connectionId, unsigned int command, void* data, unsigned int preferences)
{
    // Commands that concern the login itself are handled in the switch and need no connection, so
    // connectionId is ignored for them. Everything else falls through to the connection with that
    // id.
    switch (command) {
    case KVATPUserCommand::APPLICATION_PROPERTY_NOTIFICATION:
    case KVATPUserCommand::APPLICATION_PROPERTY_REPLY: {
        // Without data, or with the preference off, nothing is sent and the call still counts as
        // successful.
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
        SendMessageToSM(message.release());
        return result;
    }
    case KVATPUserCommand::APPLICATION_RELEASE_QUERY: {
        if (data == nullptr)
            Throw(KVATI_ERR_INVALID_ARGUMENT, "Application release data not supplied");
        unsigned int requestId = 0;
        // Copied byte by byte, since nothing is known of the alignment of the caller's pointer.
        // The data must hold at least one unsigned int.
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
            // This group of commands reports a failure by its code as the return value, where most
            // others let the exception through. SendUpgradeReply checks for the primary user and
            // for a pending release.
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
            // Only the command that sets the details carries them; without data the message goes
            // out without details.
            if (command == KVATPUserCommand::SET_USER_DETAILS && data != nullptr)
                message->SetUserDetails(*static_cast<const KVATI_USER_DETAILS_DESC*>(data));
            SendMessageToSM(message.release());
        } catch (const std::bad_alloc&) {
            KVATUException::Report(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to create user details message");
        } catch (const KVATUException&) {
            // Written to the error log where it was raised.
        }
        return 0;
    default:
        break;
    }
    // The id may be that of a trader's connection too, which then also keeps the broker's alive
    // for the length of the call.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot post command " + std::to_string(command) +
                                              " trading system session " + std::to_string(connectionId) +
                                              " not found");
    connection->Post(command, data, preferences);
    return 0;
}

void KVATIUserSession::SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    if (!m_primaryUser)
        Throw(KVATI_ERR_NO_PRIMARY_USER, "Upgrade response received from a user other than the primary user");
    // Held to the end: the dispatch sets and forgets the release.
    KVMutexLockGuard guard(m_releaseLock);
    if (!m_pendingRelease)
        Throw(KVATI_ERR_INVALID_ARGUMENT, "Application release not in progress");
    KVATI_APP_RELEASE_INFO_DESC desc;
    std::memset(&desc, 0, sizeof desc);
    // Paired with release further down, which has to be reached once this has run. The descriptor
    // is used for the log only; the message takes its content from the pending release itself.
    m_pendingRelease->fill(desc);
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\t" << KVATPNameMap::UserCommandToString(command) << StatusText(status).c_str() << "\n";
        std::ostringstream lines;
        lines << desc;
        record << lines.str().c_str() << "\n";
    }
    std::unique_ptr<KVATPAppReleaseMessage> message;
    try {
        message.reset(new KVATPAppReleaseMessage(GetName(), GetSessionId(), command, 0, status,
                                                 KVATPRoutableMessage::AM_POST));
        message->AddReleaseInfo(*m_pendingRelease);
    } catch (const std::bad_alloc&) {
        // Remembered as an empty pointer instead of thrown at once, so that the descriptor is
        // given back and the pending release settled first. The error follows below.
        message.reset();
    }
    m_pendingRelease->release(desc);
    // Acceptance is an interim answer: the release stays pending so that success or failure can
    // still be reported. After accepted and then successful, the second call clears it. A
    // rejection clears it straight away.
    if (command != KVATPUserCommand::APPLICATION_RELEASE_ACCEPTED)
        m_pendingRelease.reset();
    if (!message)
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for a application property message");
    SendMessageToSM(message.release());
}

void* KVATIUserSession::Decode(unsigned int connectionId, const KVATI_DECODE_DATA_DESC& data)
{
    // Traders' ids are valid here as well. The hold lasts until the connection has returned its
    // result.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Connection does not exist for trading system session id [" +
                                              std::to_string(connectionId) + "]");
    return connection->Decode(data);
}

KVATPTSSessionId KVATIUserSession::GetTradingSessionId(unsigned int connectionId, unsigned int& tradingSystemId)
{
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    // An unknown id yields an empty session id and leaves tradingSystemId as the caller set it, so
    // the result has to be tested before the number is used.
    if (connection == nullptr)
        return KVATPTSSessionId();
    // One copy of the record: the pair is read as it stood at one moment.
    const KVATITradingSessionInfo record = connection->GetTradingSessionInfo();
    tradingSystemId = record.getTradingSystemId();
    return record.getTSSessionId();
}

void KVATIUserSession::SetTradeControlFlags(unsigned int connectionId, unsigned int flags)
{
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot modify trade control flags - session " +
                                              std::to_string(connectionId) + " not found");
    // Traders' connections can be changed as well, since the search above includes them.
    connection->SetTradeControlFlags(flags, true);
}

void KVATIUserSession::GetCounterpartyState(unsigned int connectionId, uint16_t classification,
                                            unsigned int mappedUserId, unsigned int& ownerType,
                                            unsigned int& bidState, unsigned int& askState)
{
    // The three output values are left untouched when no connection is found, as the exception
    // comes before they are filled.
    const HeldTradingConnection connection = HoldTradingConnection(connectionId, true);
    if (connection == nullptr)
        Throw(KVATI_ERR_NO_TS_CONNECTION, "Cannot get counterparty state - trading session " +
                                              std::to_string(connectionId) + " not found");
    connection->GetCounterpartyState(classification, mappedUserId, ownerType, bidState, askState);
}

unsigned int KVATIUserSession::GetConnectionId(const KVATPTSSessionId& id, unsigned int tradingSystemId)
{
    const HeldLoginConnection connection = HoldLoginConnection(tradingSystemId);
    if (connection == nullptr)
        return 0;
    // A different trading-session id is worth a warning but does not change the result: the login
    // has one connection per trading system, and its id is returned. 0 says that there is none.
    if (connection->GetSessionId() != id) {
        std::ostringstream line;
        line << *this << "TS Session Mismatch [" << id << "] TS [" << tradingSystemId << "]";
        KVATILogTopicLine(WARNING_TOPIC, line.str());
    }
    return connection->GetId();
}

bool KVATIUserSession::IsValidRequest(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status) const
{
    status.status = 0;
    // Users of type 2 and 3 may not use the commands in the first group. The ranges depend on the
    // numeric order of the command ids, so a new id placed inside a range falls under the same
    // rule.
    const unsigned int type = GetUserType();
    const bool feed = type == 2 || type == 3;
    if ((command >= KVATPUserCommand::POST_MARKET && command <= KVATPUserCommand::CANCEL_ORDER) ||
        command == KVATPUserCommand::REFRESH_REQUEST || command == KVATPUserCommand::SALESMAN_ORDER_RESPONSE ||
        (command >= KVATPUserCommand::TRADE_CHECKOUT_REQUEST && command <= KVATPUserCommand::REJECT_QUOTE) ||
        command == KVATPUserCommand::MAKE_MARKET_MINE || command == KVATPUserCommand::MARKET_NO_MORE ||
        command == KVATPUserCommand::ORDER_NO_MORE || command == KVATPUserCommand::TRADE_MODIFY_REQUEST) {
        if (feed)
            status.status = KVATI_ERR_ACTION_PROHIBITED;
    } else if (command == KVATPUserCommand::CUSTOM_INSTRUMENT_REQUEST) {
        // The first two words of the request are read, so the data needs room for both. Type 4 is
        // allowed without looking at them. Type 0 is allowed unless the second word is 5: words 7
        // and 5 are refused, 7 and 6 pass, and missing data leaves zeros and passes. All other
        // types are refused.
        unsigned int words[2] = {0, 0};
        if (type == 0 && data != nullptr)
            std::memcpy(words, data, sizeof words);
        if (type != 4 && (type != 0 || words[1] == 5))
            status.status = KVATI_ERR_ACTION_PROHIBITED;
    }
    // A command that none of the rules mentions is allowed. The text of the status is not set
    // here, so callers should read the code alone.
    return status.status == 0;
}

unsigned int KVATIUserSession::RegisterTradingSessionId(const KVATUString& userName, unsigned int tradingSystemId,
                                                        const KVATPTSSessionId& id)
{
    KVATIUserIdCache* cache = m_userIdCaches.getMappedUserIdCache(tradingSystemId, true);
    if (cache == nullptr)
        Throw(KVATI_ERR_NO_MEMORY, "Unable to create entry in trading system session registry");
    // Registering is repeatable: an id already known gives the connection id it got the first
    // time. 0 means not known, and only then is a new number allocated and stored.
    unsigned int connectionId = cache->getMappedId(id, false);
    if (connectionId == 0) {
        connectionId = KVATITradingConnection::AllocateConnectionId();
        cache->insertMappedId(userName, connectionId, id);
    }
    return connectionId;
}

int KVATIUserSession::UnregisterTradingSessionId(unsigned int tradingSystemId, unsigned int connectionId)
{
    // Asks for an existing cache only, so removing something never creates one. A trading system
    // without a cache is answered with an error code rather than an exception.
    KVATIUserIdCache* cache = m_userIdCaches.getMappedUserIdCache(tradingSystemId, false);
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
    // The caller gets back which connection the id belonged to. When there is no cache, the output
    // keeps its old value.
    connectionId = cache->removeMappedTSSessionId(id);
    return 0;
}

bool KVATIUserSession::GetSubscribedUserInfo(const KVATUString& userName, KVATPUserInfo& info) const
{
    KVMutexLockGuard guard(m_stateLock);
    if (m_subscribedUsers.findValue(userName, info))
        return true;
    // Emptied on a miss, so that the caller cannot take details left from an earlier lookup for
    // those of this user.
    info.clear();
    return false;
}

// ---------------------------------------------------------------- inbound routing

namespace {

// Delivers to each connection, keeping the first error for after the walk.
class FirstError {
public:
    // Runs one delivery. A KVATUException is held back so that the caller can finish its own work;
    // an exception of another type passes through at once.
    template <class Deliver>
    void Run(Deliver deliver)
    {
        try {
            deliver();
        } catch (const KVATUException& e) {
            // Later errors do not replace the first. Were there two failed deliveries, the caller
            // would see the error of the earlier one.
            if (!m_error)
                m_error.reset(new KVATUException(e));
        }
    }
    // Has to be called at the end, or a stored error would be lost. Without one it does nothing.
    void Rethrow()
    {
        if (m_error)
            throw KVATUException(*m_error);
    }

private:
    std::unique_ptr<KVATUException> m_error;
};

}  // namespace

void KVATIUserSession::Message(KVATPConnectReplyMessage* reply)
{
    const unsigned int ts = reply->GetTradingSystem();
    // Held for the whole method: the connection may be dropped from the table below and is still
    // needed after that.
    const HeldLoginConnection connection = HoldLoginConnection(ts);
    if (connection == nullptr) {
        const char* sid = reply->GetSessionId();
        Throw(KVATI_ERR_NO_TS_CONNECTION, std::string("Cannot find trading system connection - session ") +
                                              (sid != nullptr ? sid : "") + " trading system " + std::to_string(ts) +
                                              " trading session " + reply->GetTradingSessionId().AsString().c_str());
    }
    FirstError error;
    // The connection sees the reply first. If that fails, the table is still brought up to date
    // below, and only then is the error passed on.
    error.Run([&] { connection->Message(reply); });
    const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
    switch (reply->GetCmd()) {
    case KVATPSystemCommand::CONNECTION_ACCEPTED:
        // The trading system learns the subscribed users as soon as it is connected. An answer to
        // the query that arrives later reaches the connections already online through
        // SubscribedUsers.
        connection->SendSubscribeUserRequest(m_subscribedUsers);
        break;
    case KVATPSystemCommand::CONNECTION_REJECTED:
        // A connection with no valid trading-session id is of no further use and makes room for a
        // new attempt. One that has such an id stays in the table in spite of the rejection.
        if (!connection->GetSessionId().IsValid())
            DropConnection(connection.get());
        break;
    case KVATPSystemCommand::CONNECTION_TERMINATED:
        // Termination removes the connection unless the status is 12. With that code it stays, and
        // Connect goes on refusing the trading system; a reply without a status removes it.
        if (status == nullptr || status->status != 12)
            DropConnection(connection.get());
        break;
    case KVATPSystemCommand::DISCONNECT_ACCEPTED:
    case KVATPSystemCommand::DISCONNECT_REJECTED:
        // Removed on a rejected disconnection as well, since the application has finished with the
        // connection either way.
        DropConnection(connection.get());
        break;
    default:
        break;
    }
    error.Rethrow();
}

int KVATIUserSession::Message(KVATPNotifyMessage* notify)
{
    const unsigned int ts = notify->GetTradingSystem();
    // The number of connections that got the notification, at most 1, as a login has one per
    // trading system. A failed delivery throws instead of returning a count.
    int count = 0;
    FirstError error;
    if (notify->GetDestinationFlag() == KVATPNotifyMessage::ALL_USERS) {
        // A notification for all users is no concern of a login without a connection to that
        // trading system, so it is passed over silently. One with listed destinations was meant
        // for somebody, and a missing connection is logged below.
        if (const HeldLoginConnection connection = HoldLoginConnection(ts)) {
            error.Run([&] { connection->Message(notify); });
            ++count;
        }
    } else {
        const HeldLoginConnection connection = HoldLoginConnection(ts);
        if (connection == nullptr) {
            std::ostringstream line;
            line << *this << "Could not identify TS connection for TS [" << ts << "] "
                 << notify->DescribeFull().c_str();
            KVATILogTopicLine(WARNING_TOPIC, line.str());
            return 0;
        }
        const unsigned int n = notify->GetNumDestinations();
        for (unsigned int i = 0; i < n; ++i) {
            // The connection takes the notification if any listed session is its own. The walk
            // stops at the first match, so a session listed twice still gets it once.
            if (notify->GetTradingSessionId(static_cast<int>(i)) == connection->GetSessionId()) {
                error.Run([&] { connection->Message(notify); });
                count = 1;
                break;
            }
        }
    }
    error.Rethrow();
    return count;
}

bool KVATIUserSession::Message(KVATPRoutableMessage* message, unsigned int& count)
{
    bool result = true;
    unsigned int delivered = 0;
    FirstError error;
    switch (message->GetRouteType()) {
    case KVATPRoutableMessage::TS_NOTIFY:
    case KVATPRoutableMessage::GW_NOTIFY: {
        const HeldLoginConnection connection = HoldLoginConnection(message->GetTsId());
        if (connection == nullptr)
            break;
        // Either the message is for all users, or one of its destinations has to be this
        // connection's session. The loop ends as soon as that is settled.
        bool take = message->GetDestinationFlag() == KVATPRoutableMessage::ALL_USERS;
        for (unsigned int i = 0, n = message->GetNumDestinations(); !take && i < n; ++i)
            take = message->GetTsSessionId(i) == connection->GetSessionId();
        if (take) {
            // The connection's answer becomes the result, so the caller learns whether it knew
            // this kind of message.
            error.Run([&] { result = connection->Message(message); });
            ++delivered;
        }
        break;
    }
    case KVATPRoutableMessage::AM_NOTIFY:
    case KVATPRoutableMessage::SM_NOTIFY: {
        const char* user = message->GetUsername();
        const char* sid = message->GetOmbxSessionId();
        // Either identification is enough: the user name, or the session id for a message that
        // carries no name. If neither fits, the message belongs to another login and the count
        // stays 0 with a result of true.
        const bool mine = (user != nullptr && std::strcmp(user, GetName()) == 0) ||
                          (sid != nullptr && std::strcmp(sid, GetSessionId()) == 0);
        if (!mine)
            break;
        delivered = 1;
        switch (message->GetType()) {
        case KVATPAppReleaseMessage::MESSAGE_TYPE:
            // The cast makes sure that the object really is of the class its type code promises;
            // if not, it is passed over.
            if (auto* offer = dynamic_cast<KVATPAppReleaseMessage*>(message))
                ReleaseOffer(*offer);
            break;
        case KVATPQuerySubscribeUserMessage::MESSAGE_TYPE:
            if (auto* answer = dynamic_cast<KVATPQuerySubscribeUserMessage*>(message))
                SubscribedUsers(*answer);
            break;
        case KVATPUserDetailsMessage::MESSAGE_TYPE:
            if (auto* details = dynamic_cast<KVATPUserDetailsMessage*>(message))
                UserDetails(*details);
            break;
        default:
            // Addressed to this login but of a kind it cannot handle: the count says 1 and the
            // result says false.
            result = false;
            break;
        }
        break;
    }
    default:
        // Left without setting count, so for an unknown route type the caller's value remains.
        return false;
    }
    // Assigned before the stored error is thrown, so the caller has the count even when the
    // connection failed.
    count = delivered;
    error.Rethrow();
    return result;
}

void KVATIUserSession::Message(KVATPTextMessage* text)
{
    // The address decides in three steps: trading system 0 means the application itself, a valid
    // trading-session id means that one connection, and a trading system without a session means
    // every connection of the login.
    if (text->GetTradingSystem() == 0) {
        InvokeCallback(KVATPSystemCommand::TEXT_MESSAGE, nullptr, text);
        return;
    }
    if (text->GetTradingSessionId().IsValid()) {
        const HeldLoginConnection connection = HoldLoginConnection(text->GetTradingSystem());
        if (connection == nullptr) {
            const char* sid = text->GetSessionId();
            // A warning only, as a text may arrive just after its connection has been closed.
            Throw(KVATI_ERR_NO_TS_CONNECTION,
                  std::string("Ignoring text message for session ") + (sid != nullptr ? sid : "") +
                      " - trading system connection " + text->GetTradingSessionId().AsString().c_str() + " not found",
                  KVATUErr::WARNING);
        }
        connection->Message(text);
        return;
    }
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        connection->Message(text);
}

void KVATIUserSession::Message(KVATPUserMessage* message)
{
    // Routed by the same three steps as a text message.
    if (message->GetTSID() == 0) {
        InvokeCallback(KVATPSystemCommand::USER_MESSAGE, nullptr, message);
        return;
    }
    if (message->GetTradeSessID().IsValid()) {
        const HeldLoginConnection connection = HoldLoginConnection(message->GetTSID());
        if (connection == nullptr) {
            const char* sid = message->GetSessionID();
            Throw(KVATI_ERR_NO_TS_CONNECTION,
                  std::string("Ignoring user message for session ") + (sid != nullptr ? sid : "") +
                      " - trading system connection " + message->GetTradeSessID().AsString().c_str() + " not found",
                  KVATUErr::WARNING);
        }
        connection->Message(message);
        return;
    }
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        connection->Message(message);
}

void KVATIUserSession::Message(KVATPUserTraceRouteMessage* message)
{
    // A reply to a trace always belongs to one trading system, so there is neither a way to the
    // application's callback nor to all connections.
    const HeldLoginConnection connection = HoldLoginConnection(message->GetTsId());
    if (connection == nullptr) {
        const char* sid = message->GetSessionId();
        Throw(KVATI_ERR_NO_TS_CONNECTION,
              std::string("Ignoring User Trace Route reply for session") + (sid != nullptr ? sid : "") +
                  " - trading system connection " + message->GetTsSessionId().AsString().c_str() + " not found",
              KVATUErr::WARNING);
    }
    connection->Message(message);
}

void KVATIUserSession::Message(KVATPGiveupMatrixMessage* message)
{
    // Without a connection to the trading system the matrix is dropped and nothing is logged.
    if (const HeldLoginConnection connection = HoldLoginConnection(message->GetTradingSystem()))
        connection->Message(message);
}

void KVATIUserSession::Message(KVEventServiceMessage* message)
{
    // A local copy, so the callback gets a pointer it may write through without touching the
    // message. It is good only during the call.
    KVEventServiceMessage::Event event = message->GetEvent();
    InvokeCallback(KVATPSystemCommand::SERVICE_EVENT, nullptr, &event);
}

void KVATIUserSession::ReleaseOffer(KVATPAppReleaseMessage& offer)
{
    try {
        KVATI_APP_RELEASE_INFO_DESC desc;
        std::memset(&desc, 0, sizeof desc);
        const KVATPAppReleaseInfo& info = offer.GetReleaseInfo();
        // The matching release stands at the end of the block; between them the descriptor serves
        // the log records and the callback. The request id is not part of the release and is added
        // by hand.
        info.fill(desc);
        desc.requestId = offer.GetRequestId();
        KVATI_CMD_STATUS_DESC* status = const_cast<KVATI_CMD_STATUS_DESC*>(offer.GetCmdStatus());
        auto record = [&](const char* what, const KVATI_CMD_STATUS_DESC* s) {
            KVATUTransRecord r(m_transLog);
            std::ostringstream lines;
            lines << desc;
            r << *this << "\n\t" << what << StatusText(s).c_str() << "\n" << lines.str().c_str() << "\n";
        };
        record(KVATPNameMap::SystemCommandToString(offer.GetCmd()), status);
        bool offered = false;
        {
            KVMutexLockGuard guard(m_releaseLock);
            // Test and storing are one step, so that of two offers one becomes pending and the
            // other is refused. A copy is stored, because the offer ends with its message while
            // the reply may come much later.
            if (!m_pendingRelease) {
                m_pendingRelease.reset(new KVATPAppReleaseInfo(info));
                offered = true;
            }
        }
        if (offered) {
            // Called with the lock free, as the application may answer from inside its callback,
            // and that path leads to SendUpgradeReply, which takes the same lock.
            InvokeCallback(offer.GetCmd(), status, &desc);
        } else {
            KVATI_CMD_STATUS_DESC busy{KVATI_ERR_UPGRADE_IN_PROGRESS, const_cast<char*>("Upgrade already in progress")};
            record(KVATPNameMap::UserCommandToString(39), &busy);
            // The second offer is refused without asking the application. The answer carries that
            // offer's own request id and release data, and the release already pending is not
            // touched.
            std::unique_ptr<KVATPAppReleaseMessage> answer(new KVATPAppReleaseMessage(
                GetName(), GetSessionId(), 39, offer.GetRequestId(), &busy, KVATPRoutableMessage::AM_POST));
            answer->AddReleaseInfo(info);
            SendMessageToSM(answer.release());
        }
        info.release(desc);
    } catch (const KVATUException&) {
        // Written to the error log where it was raised.
    } catch (const std::bad_alloc&) {
        KVATUException::Report(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                               "Failed to allocate memory for a application property message");
    }
}

void KVATIUserSession::ClearSubscribedUsers()
{
    // Used when the line is lost, when the server withdraws its list, and when handling a list
    // fails.
    KVMutexLockGuard guard(m_stateLock);
    m_subscribedUsers.clear();
}

void KVATIUserSession::SubscribedUsers(KVATPQuerySubscribeUserMessage& answer)
{
    try {
        switch (answer.GetCommand()) {
        case KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED: {
            {
                // The answer's list is copied before the lock is taken, so other threads wait only
                // for the final assignment.
                const KVATUStringDictionary<KVATPUserInfo> users = answer.GetTraderList();
                KVMutexLockGuard guard(m_stateLock);
                m_subscribedUsers = users;
            }
            std::vector<std::string> visible;
            // All users of the answer stay in the table, but the application is given the names of
            // the visible ones alone. The names are gathered as strings first, so that the
            // pointers taken below stay valid: the list no longer grows by then.
            m_subscribedUsers.applyToKeyAndValue(
                [](const KVATUString* name, KVATPUserInfo* info, void* out) {
                    if (KVATISubscribedUserSession::isVisible(*info))
                        static_cast<std::vector<std::string>*>(out)->push_back(name->c_str());
                },
                &visible);
            if (!visible.empty()) {
                std::vector<const char*> names;
                for (const std::string& n : visible)
                    names.push_back(n.c_str());
                KVATI_USER_NAME_LIST_DESC list{static_cast<uint32_t>(names.size()), names.data()};
                InvokeCallback(KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED, nullptr, &list);
            }
            // Connections not yet online are left out; they get the list when their connection is
            // accepted.
            for (const HeldLoginConnection& connection : HoldLoginConnections())
                if (connection->IsOnline())
                    connection->SendSubscribeUserRequest(m_subscribedUsers);
            break;
        }
        case KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_BUST_CACHE: {
            // The order counts: each connection's message still needs the old list, so it is sent
            // before the table is cleared. The query that follows brings the new list, which
            // arrives as the other case of this switch.
            for (const HeldLoginConnection& connection : HoldLoginConnections())
                SendMessageToSM(new KVATPSubscribeUserMessage(60, GetName(), GetSessionId(), m_subscribedUsers,
                                                              connection->GetSessionId(),
                                                              connection->GetTradingSystemId()));
            ClearSubscribedUsers();
            SendMessageToSM(new KVATPQuerySubscribeUserMessage(57, GetName(), answer.GetSessionId()));
            break;
        }
        default:
            break;
        }
    } catch (const KVATUException&) {
        // A list that could not be passed on completely is dropped, so that later requests do not
        // work with it. The error then goes on to the caller.
        ClearSubscribedUsers();
        throw;
    } catch (const std::bad_alloc&) {
        ClearSubscribedUsers();
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for Subscribe Users message");
    }
}

void KVATIUserSession::UserDetails(KVATPUserDetailsMessage& details)
{
    // Declared outside the try block so that the call at the end frees the copy on success and
    // after a handled error alike. It is still null if the copying itself failed.
    KVATI_USER_DETAILS_DESC* desc = nullptr;
    try {
        // The application gets a copy of its own, so what it writes there does not reach the
        // message. The copy is destroyed after the callback, so the application must not keep the
        // pointer.
        desc = details.GetUserDetails().cloneStruct();
        {
            KVATUTransRecord record(m_transLog);
            record << *this << "\n\t" << KVATPNameMap::SystemCommandToString(details.GetCmd()) << "\n";
        }
        KVATI_CMD_STATUS_DESC status{0, nullptr};
        InvokeCallback(details.GetCmd(), &status, desc);
    } catch (const KVATUException&) {
        // Written to the error log where it was raised.
    } catch (const std::bad_alloc&) {
        KVATUException::Report(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to create user details message");
    }
    KVATPUserDetails::destroyStruct(desc);
}
