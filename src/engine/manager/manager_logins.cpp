/*
 * Carries the application's requests to the login they name and keeps the registry of logins. Most
 * methods turn a session id or user name into a hold, throw if there is none, and call the login's
 * own method while the hold keeps it alive. Login enters a user in m_userManager before sending
 * the request, and RemoveLogin takes it out again; m_loginLock keeps two logins from registering
 * at once. Answers arrive later through the dispatch code, which uses the same lookups.
 * Participant decoding and the one-time identity message also live here.
 */
#include "engine/manager/manager.h"

#include "engine/common/api_topics.h"
#include "engine/common/application_identity.h"
#include "engine/logins/user_session.h"
#include "engine/manager/manager_parts.h"
#include "engine/manager/outbound_rejections.h"
#include "protocol/session/ident_message.h"

#include <vector>

// ---------------------------------------------------------------- logins

KVATIManager::HeldLogin KVATIManager::FindLoginBySession(const char* sessionId) const
{
    // A null id gives an empty hold, not an error, so callers must test the result before using
    // it.
    return sessionId != nullptr ? m_userManager.holdUserBySession(KVATUString(sessionId)) : HeldLogin();
}

KVATIManager::HeldLogin KVATIManager::FindLoginByName(const char* userName) const
{
    // A name finds a login even before it has a session id, because Login registers it by name
    // first.
    return userName != nullptr ? m_userManager.holdUserByName(KVATUString(userName)) : HeldLogin();
}

// Like FindLoginBySession, but never returns an empty hold. Callers chain their request onto the
// result: the temporary hold lasts to the end of that statement, so the login cannot vanish during
// the call.
KVATIManager::HeldLogin KVATIManager::LoginOf(const char* sessionId, const std::string& unknownText) const
{
    HeldLogin login = FindLoginBySession(sessionId);
    if (!login)
        throw KVATUException(KVATI_ERR_NO_SUCH_LOGIN, KVATUErr::ERROR, unknownText.c_str());
    return login;
}

// The vector is a snapshot: logins added or removed later do not change it, and its holds keep its
// members alive.
std::vector<KVATIManager::HeldLogin> KVATIManager::Logins() const { return m_userManager.holdUsers(); }

void KVATIManager::RemoveLogin(HeldLogin login)
{
    // takeUser takes out the name, every session id and every trading
    // session that lead to the login, so no table can hand it out again.
    // The login goes with the last hold: here, unless another thread's call
    // still uses it.
    m_userManager.takeUser(KVATUString(login->GetName()), login.get());
    // The parameter is by value, so this drops only the hold of this call. A caller that keeps its
    // own may go on using the login.
    login.reset();
}

void KVATIManager::Login(const KVATIUserSessionInfo& info)
{
    const KVATUString& name = info.getUsername();
    // Held from the name check to the end of the send. Otherwise two threads could both find the
    // name free, or both see an empty table and each create a primary login.
    KVMutexLockGuard guard(m_loginLock);
    if (HeldLogin existing = m_userManager.holdUserByName(name)) {
        // A terminated login keeps its name until its callback has run, so a new attempt in that
        // time gets an error of its own.
        if (existing->IsLoginTerminated())
            throw KVATUException(KVATI_ERR_LOGIN_TERMINATED, KVATUErr::ERROR,
                                 (std::string("Cannot re-use terminated login for ") + name.c_str()).c_str());
        throw KVATUException(KVATI_ERR_LOGIN_EXISTS, KVATUErr::ERROR,
                             (std::string("Login already exists for ") + name.c_str()).c_str());
    }
    KVATIUserManager::UserTable logins;
    m_userManager.getUserList(logins);
    // The first login finds 0 entries and becomes primary; one made while another is registered
    // finds at least 1 and does not.
    const bool primary = logins.entryCount == 0;
    HeldLogin login;
    try {
        login.reset(new KVATIUserSession(this, info, primary));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory user login");
    }
    // Registration must come before the send: the reply is matched by user name and may arrive on
    // another thread before SendLogin returns.
    m_userManager.addUser(name, login);
    try {
        login->SendLogin();
    } catch (const KVATUException&) {
        // Undoes the registration, so that the user can try again without being told that the
        // login already exists.
        m_userManager.takeUser(name, login.get());
        throw;
    }
}

void KVATIManager::SetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                               const char* confirmedPassword, const char* hint)
{
    // The error text is built before LoginOf runs, even for a valid session. The id goes through
    // SafeText because it may be null, and a null pointer must not be appended to a std::string.
    LoginOf(sessionId, std::string("Cannot set password ") + SafeText(sessionId) + " - session not found")
        ->SendSetPassword(oldPassword, newPassword, confirmedPassword, hint);
}

// Only sends the request. The login stays registered until DeliverSystemReply handles the answer.
void KVATIManager::Logout(const char* sessionId, unsigned int disconnectFlags)
{
    LoginOf(sessionId, std::string("Cannot logout session ") + SafeText(sessionId) + " - session not found")
        ->SendLogout(disconnectFlags);
}

void KVATIManager::LogoutPeers(const char* userName, const char* const* names, unsigned int count)
{
    HeldLogin login = FindLoginByName(userName);
    if (!login)
        ThrowNoLogin(std::string("Cannot find session for user ") + SafeText(userName), KVATUErr::ERROR);
    login->LogoutPeers(names, count);
}

void KVATIManager::ReconnectTradingSystems(const char* sessionId)
{
    // Here a null id is not an error but means all logins. Past this block it cannot be null, so
    // the text below uses it directly.
    if (sessionId == nullptr) {
        for (const HeldLogin& login : Logins())
            login->ReconnectTradingSystems();
        return;
    }
    LoginOf(sessionId, std::string("Cannot reconnect connections for session ") + sessionId + " - session not found")
        ->ReconnectTradingSystems();
}

// The trading session enters the user manager's table only when CONNECTION_ACCEPTED arrives, not
// in this call.
void KVATIManager::Connect(const char* sessionId, const char* password, const KVATITradingSessionInfo& info)
{
    LoginOf(sessionId, "Cannot connect to trading system " + std::to_string(info.getTradingSystemId()) + " - session " +
                           SafeText(sessionId) + " not found")
        ->Connect(password, info);
}

void KVATIManager::Disconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags)
{
    LoginOf(sessionId,
            std::string("Cannot disconnect from trading system - session ") + SafeText(sessionId) + " not found")
        ->Disconnect(connectionId, disconnectFlags);
}

int KVATIManager::Post(const char* sessionId, unsigned int connectionId, unsigned int command, void* data,
                       unsigned int preferences)
{
    // The text of an unknown session is made only for one: a post is the
    // busiest request.
    HeldLogin login = FindLoginBySession(sessionId);
    // LoginOf repeats the lookup and throws if it fails again. A login registered between the two
    // lookups is simply used.
    if (!login)
        login = LoginOf(sessionId,
                        std::string("Cannot post to trading system - session ") + SafeText(sessionId) + " not found");
    return login->Post(connectionId, command, data, preferences);
}

void* KVATIManager::Decode(const char* sessionId, unsigned int connectionId, const KVATI_DECODE_DATA_DESC& data)
{
    return LoginOf(sessionId, std::string("User session does not exist for session id [") + SafeText(sessionId) + "]")
        ->Decode(connectionId, data);
}

void KVATIManager::SetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags)
{
    LoginOf(sessionId, std::string("Cannot modify trade control flags - session ") + SafeText(sessionId) + " not found")
        ->SetTradeControlFlags(connectionId, flags);
}

// For an unknown session the exception leaves before the three output parameters are touched.
void KVATIManager::GetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                                        unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                                        unsigned int& askState)
{
    LoginOf(sessionId, std::string("Cannot get counterparty state - session ") + SafeText(sessionId) + " not found")
        ->GetCounterpartyState(connectionId, classification, mappedUserId, ownerType, bidState, askState);
}

KVATPTSSessionId KVATIManager::GetTradingSessionId(const char* sessionId, unsigned int connectionId,
                                                   unsigned int& tradingSystemId)
{
    return LoginOf(sessionId, std::string("Cannot retrieve trading system session Id - ") + SafeText(sessionId) +
                                  " session not found")
        ->GetTradingSessionId(connectionId, tradingSystemId);
}

unsigned int KVATIManager::RegisterTradingSessionId(const char* sessionId, const KVATUString& userName,
                                                    unsigned int tradingSystemId, const KVATPTSSessionId& id)
{
    return LoginOf(sessionId,
                   std::string("Cannot register trading session id - session ") + SafeText(sessionId) + " not found")
        ->RegisterTradingSessionId(userName, tradingSystemId, id);
}

int KVATIManager::UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId,
                                             unsigned int connectionId)
{
    return LoginOf(sessionId,
                   std::string("Cannot unregister trading session id - session ") + SafeText(sessionId) + " not found")
        ->UnregisterTradingSessionId(tradingSystemId, connectionId);
}

// Names the trading session by its id and gives the connection back in connectionId; the overload
// above takes the connection as input.
int KVATIManager::UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId,
                                             const KVATPTSSessionId& id, unsigned int& connectionId)
{
    return LoginOf(sessionId,
                   std::string("Cannot unregister trading session id - session ") + SafeText(sessionId) + " not found")
        ->UnregisterTradingSessionId(tradingSystemId, id, connectionId);
}

void KVATIManager::AttachBroker(const char* brokerName, const char* traderName, const KVATITradingSessionInfo& info)
{
    // The broker's login carries the request. The trader is only named to it and needs no login
    // here.
    HeldLogin login = FindLoginByName(brokerName);
    if (!login)
        ThrowNoLogin(std::string("Cannot attach to trader ") + SafeText(traderName) + " - broker user " +
                         SafeText(brokerName) + " not found",
                     KVATUErr::ERROR);
    login->AttachBroker(traderName, info);
}

void KVATIManager::DetachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                                unsigned int disconnectFlags)
{
    HeldLogin login = FindLoginByName(brokerName);
    if (!login)
        ThrowNoLogin(std::string("Cannot detach from trader ") + SafeText(traderName) + " - broker user " +
                         SafeText(brokerName) + " not found",
                     KVATUErr::ERROR);
    login->DetachBroker(traderName, tradingSystemId, disconnectFlags);
}

KVATIManager::HeldLogin KVATIManager::PrimaryUser()
{
    // The requests below cannot go on without a primary user, so its absence throws, whereas an
    // inbound file transfer is then only logged.
    HeldLogin primary = m_userManager.holdPrimaryUser();
    if (!primary)
        throw KVATUException(KVATI_ERR_NO_PRIMARY_USER, KVATUErr::ERROR, "Cannot identify primary user");
    return primary;
}

void KVATIManager::SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    PrimaryUser()->SendUpgradeReply(command, status);
}

void KVATIManager::DownloadFile(unsigned int command, const KVATI_FTX_REQUEST_DESC* request)
{
    PrimaryUser()->DownloadFile(command, request);
}

// Rewrites the list in place: each connectionId comes in as a packed trading session id and leaves
// as the id of a local connection, or 0 if no login knows it. The returned pointer is the one
// passed in.
KVATI_PARTICIPANT_LIST_DESC* KVATIManager::DecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list)
{
    // A list that claims entries but has no array is returned unchanged. An empty list with a null
    // array passes, and the loop does not run.
    if (list == nullptr || (list->count != 0 && list->entries == nullptr))
        return list;
    const std::vector<HeldLogin> logins = Logins();
    for (uint32_t i = 0; i < list->count; ++i) {
        KVATI_PARTICIPANT_DESC& entry = list->entries[i];
        const KVATPTSSessionId id(entry.connectionId);
        // Bits 12 to 19 hold the trading system: 0x12345678 shifted by 12 is 0x12345, and the mask
        // leaves 0x45, which is 69.
        const unsigned int ts = (entry.connectionId >> 12) & 0xFF;
        entry.connectionId = 0;
        // The login whose connection is that very trading session wins;
        // otherwise the first login that knows the trading system.
        unsigned int first = 0;
        for (const HeldLogin& login : logins) {
            const KVATIUserSession::HeldLoginConnection connection = login->HoldLoginConnection(ts);
            if (!connection)
                continue;
            // Suppose login A knows the system and yields 7, while login B's connection 4 is this
            // very session. A sets first to 7, then B replaces it with 4 and ends the search.
            // Without B's match, 7 stays.
            if (connection->GetSessionId() == id) {
                first = connection->GetId();
                break;
            }
            // A login that yields 0 leaves the place open for the next one.
            if (first == 0)
                first = login->GetConnectionId(id, ts);
        }
        entry.connectionId = first;
    }
    return list;
}

// Does its work until one send has succeeded. It returns 0 in every case, so the result does not
// tell whether the message went out.
int KVATIManager::SendIdent()
{
    if (m_identSent.load())
        return 0;
    const KVATPIdentInfo ident = KVATIApplicationIdentity::CurrentIdent();
    KVATILogTopicLine(API_TOPIC, std::string("Company [") + ident.appCompany().c_str() + "] Application [" +
                                     ident.appNameId().c_str() + "] Version [" + ident.appVersionName().c_str() +
                                     "] Platform [" + ident.appPlatform().c_str() + "] OS [" + ident.appOS().c_str() +
                                     "]");
    KVATILogTopicLine(API_TOPIC, std::string("API Version [") + ident.sdkVersionName().c_str() + "] Build date [" +
                                     ident.sdkBuildDate().c_str() + "] Platform [" + ident.sdkPlatform().c_str() + "]");
    if (!ident.sdkAdditionalInfo().empty())
        KVATILogTopicLine(API_TOPIC, ident.sdkAdditionalInfo().c_str());
    try {
        std::unique_ptr<KVATPMessage> message(new KVATPIdentMessage(ident));
        OutboundMessage(message.get());
        // Ownership passes only once OutboundMessage has returned. If it throws, the unique_ptr
        // still owns the message and frees it.
        message.release();
        // Set last, so that a failed send leaves it false and a later restored session sends the
        // identity again.
        m_identSent = true;
    } catch (const KVATUException&) {
        // Not sent: the next call tries again.
    }
    return 0;
}
