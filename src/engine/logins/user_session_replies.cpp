/*
 * Handles what the server sends to one login: system replies, file transfer messages and
 * application properties. A system reply is sorted by its command code; its branch updates the
 * login state and the user record under m_stateLock, writes the log lines and calls the
 * application back once that lock's scope has closed. An accepted login goes further: it restores
 * the connections and, for a broker, asks for the listed traders to be authenticated, and those
 * answers return through the same dispatch. The file transfer processor has a lock of its own, is
 * started at first need and is stopped on a logout reply, a termination or a lost session.
 */
#include "engine/logins/user_session.h"

#include "engine/common/api_topics.h"
#include "engine/common/application_property_facade.h"
#include "engine/common/descriptor_printers.h"
#include "engine/common/preferences.h"
#include "engine/logins/trading_connection.h"
#include "engine/logins/user_session_parts.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/user_types.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/app_release_info.h"
#include "protocol/session/authenticate_trader_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "utilities/errors/error_codes.h"

#include <cstring>
#include <new>
#include <sstream>

// ---------------------------------------------------------------- system replies

void KVATIUserSession::WriteIdentityLines(KVATUTransRecord& record, const KVATPUserIdInfo& identity)
{
    // A status of 0 writes no line, so a reply without user id or password news leaves the record
    // as it was. The cast selects the stream's unsigned int form for the number of days.
    if (identity.userIdStatus() != 0)
        record << "\t\tUser id:  Status [" << KVATPNameMap::UserIdStatusToString(identity.userIdStatus())
               << "] expires in [" << static_cast<unsigned int>(identity.userIdDaysToExpiry()) << "] days\n";
    if (identity.passwordStatus() != 0)
        record << "\t\tPassword: Status [" << KVATPNameMap::PasswordStatusToString(identity.passwordStatus())
               << "] expires in [" << static_cast<unsigned int>(identity.passwordDaysToExpiry()) << "] days\n";
}

// Returns false for a null reply and true for any other, including a command without a branch of
// its own. Exceptions from the branches, such as those LoginAccepted throws, pass through to the
// caller.
bool KVATIUserSession::Message(KVATPSystemReplyMessage* reply)
{
    if (reply == nullptr)
        return false;
    const unsigned int command = reply->GetCmd();
    KVATI_CMD_STATUS_DESC* status = const_cast<KVATI_CMD_STATUS_DESC*>(reply->GetCmdStatus());
    const std::string name = KVATPNameMap::SystemCommandToString(command);
    // The callback takes its data as a non-const pointer, hence the cast. The text is the reply's
    // own and is not copied, so it is good for no longer than the reply.
    auto replySessionId = [reply] { return const_cast<char*>(reply->GetSessionId()); };
    auto record = [this, status](const char* what) {
        KVATUTransRecord r(m_transLog);
        r << *this << what << StatusText(status).c_str() << "\n";
    };
    switch (command) {
    case KVATPSystemReplyMessage::LOGIN_ACCEPTED: LoginAccepted(*reply); break;
    case KVATPSystemReplyMessage::LOGIN_REJECTED: LoginRejected(*reply); break;
    case KVATPSystemReplyMessage::LOGIN_TERMINATED:
        // The state changes before the application is called, so a callback that asks for it
        // already sees terminated. From then on LoginAccepted throws for an acceptance that
        // arrives late.
        ResetRejectedLogins();
        SetState(terminated);
        UserLine(name);
        record("\n\tLogin terminated");
        InvokeCallback(command, status, replySessionId());
        ReleaseFileTransfer();
        break;
    case KVATPSystemReplyMessage::STATUS: StatusReply(*reply); break;
    // m_state is left alone here, since SendLogout has already set it to logoutPending. The
    // acceptance may also be one that SendLogout made itself for a login that was logged off; it
    // takes the same path.
    case KVATPSystemCommand::LOGOUT_ACCEPTED:
    case KVATPSystemCommand::LOGOUT_REJECTED:
        UserLine(name);
        record(command == KVATPSystemCommand::LOGOUT_ACCEPTED ? "\n\tLogout accepted" : "\n\tLogout rejected");
        InvokeCallback(command, status, replySessionId());
        ReleaseFileTransfer();
        break;
    // These answer a request about other users, so this login keeps its file transfer processor.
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
            // On acceptance the pending password becomes the stored one, which SendLogin uses for
            // later logins; on rejection the old one stays. Both answers clear the pending
            // password, because SendSetPassword turns down a new request as long as it is set.
            KVMutexLockGuard guard(m_stateLock);
            if (command == KVATPSystemCommand::SET_PASSWORD_ACCEPTED && !m_pendingNewPassword.empty())
                m_info.setPassword(m_pendingNewPassword);
            // The identity is copied, given the new hint and stored again, so that its other
            // fields survive. LoginRejected, by contrast, replaces it whole.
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
        // FillCB does not set the legalEntity field, so the record is zeroed first to leave that
        // pointer null.
        KVATI_PRIVATE_LOGIN_INFO_DESC info;
        std::memset(&info, 0, sizeof info);
        FillCB(info);
        // A local copy gives the callback a writable buffer. With no session id it receives an
        // empty string, not null.
        std::string sid = GetSessionId();
        InvokeCallback(command, status, &sid[0], &info);
        break;
    }
    case KVATIUserSessionInfo::TRADER_AUTHENTICATED: TraderAuthenticated(*reply); break;
    // A command without a branch is still logged and passed on, with null as its data.
    default:
        UserLine(name);
        InvokeCallback(command, status, nullptr);
        break;
    }
    return true;
}

// Takes the login from accepted to usable in a fixed order: state, session data, connections, the
// login callback, then the traders of a broker and the query for subscribed users. The later
// messages need the session id stored in the earlier steps.
void KVATIUserSession::LoginAccepted(KVATPSystemReplyMessage& reply)
{
    ResetRejectedLogins();
    {
        // The check and the change share one lock. Otherwise a logout on another thread could set
        // logoutPending between them and have it overwritten with loggedIn.
        KVMutexLockGuard guard(m_stateLock);
        if (m_state == terminated || m_state == logoutPending)
            Throw(KVATI_ERR_LOGIN_TERMINATED, std::string("Login has been terminated for ") + GetName());
        m_state = loggedIn;
    }
    // The trader and query messages below are built with the session id, so a missing one ends the
    // handling here.
    if (reply.GetSessionId() == nullptr || *reply.GetSessionId() == '\0')
        Throw(KVATI_ERR_INVALID_ARGUMENT, "Session Id was expected in System Reply Message");
    {
        // After a recovery login m_traders still holds the entries of the login before. They take
        // over the new session id here, while traders added further down get it when they are
        // created.
        KVMutexLockGuard guard(m_stateLock);
        m_info.SetSessionInfo(reply);
        PublishRecord();
        for (auto& trader : m_traders)
            trader->setSessionId(m_info.getSessionId());
    }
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
    RestoreAllConnections();
    KVATI_PRIVATE_LOGIN_INFO_DESC info;
    std::memset(&info, 0, sizeof info);
    FillCB(info);
    // The record points at a local descriptor, so the legal entity is valid during the callback
    // and no longer. Without one in the reply the pointer stays null.
    if (le != nullptr) {
        legalEntity.legalEntityId = le->legalEntityId;
        legalEntity.legalEntityName = le->name;
        info.legalEntity = &legalEntity;
    }
    // Both data arguments are the same record, so the choice by component type makes no difference
    // for this event.
    InvokeCallback(reply.GetCmd(), const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &info, &info);
    // A first login naming traders A and B adds two entries and sends two authentication requests.
    // A recovery login with the same list adds none but sends both requests again, now with the
    // new session id.
    if (GetUserType() == KVATPUserType::BROKER) {
        std::vector<const char*> names;
        for (auto* node = reply.GetTraderList().head; node != nullptr; node = node->next) {
            const char* trader = node->value.c_str();
            // A recovery login names the same traders again: each is kept once.
            KVATIUserSessionInfo* entry = FindTraderUser(trader);
            if (entry == nullptr) {
                // The entry is completed before it goes into m_traders, so other threads never
                // find one without its session id. It is held by unique_ptr, so the raw pointer in
                // entry stays valid when the vector moves its elements.
                std::unique_ptr<KVATIUserSessionInfo> added(
                    new KVATIUserSessionInfo(trader, nullptr, GetUserTag(), GetPreferences(),
                                             m_info.getSystemCallback(), m_info.getUserData(), GetUserType()));
                added->setSessionId(m_info.getSessionId());
                entry = added.get();
                KVMutexLockGuard guard(m_stateLock);
                m_traders.push_back(std::move(added));
            }
            names.push_back(entry->getUsername().c_str());
            try {
                SendMessageToSM(new KVATPAuthenticateTraderMessage(trader, GetSessionId()));
            } catch (const std::bad_alloc&) {
                Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for trader authentication message");
            }
        }
        // An empty trader list causes no callback. The descriptor points into the local vector of
        // names, so the application has to copy what it wants to keep.
        if (!names.empty()) {
            KVATI_USER_NAME_LIST_DESC list{static_cast<uint32_t>(names.size()), names.data()};
            InvokeCallback(KVATPSystemCommand::SET_TRADER_LIST,
                           const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &list);
        }
    }
    // Bit 0 alone decides: a value of 3 sends the query, a value of 2 does not.
    if ((reply.GetInternalPermissioning() & 0x1) != 0) {
        try {
            SendMessageToSM(new KVATPQuerySubscribeUserMessage(57, GetName(), GetSessionId()));
        } catch (const std::bad_alloc&) {
            Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for subscribed users query");
        }
    }
}

// Turns a refusal into the loggedOff state, stores the user id info that came with it and counts
// it. A refusal that arrives in another state than loginPending is dropped, unless a restoration
// has given up.
void KVATIUserSession::LoginRejected(KVATPSystemReplyMessage& reply)
{
    // A restoration that gave up queued its own refusal, for a login that is
    // logged off by then.
    if (GetState() != loginPending && !m_restoreGivenUp.load())
        return;
    const bool restoring = IsRestoringLogin();
    // During a restoration the first refusal is told, because the exchange returns false and sets
    // the flag. The second finds the flag set and stays silent unless it is a counted one. Outside
    // a restoration the flag is not touched and the application hears of each refusal handled
    // here.
    bool counted = false;
    unsigned int rejections = 0;
    {
        KVMutexLockGuard guard(m_stateLock);
        m_info.setUserIdInfo(reply.GetUserIdInfo());
        PublishRecord();
        m_state = loggedOff;
        // The count and its flag are read under the lock that covers the increment, so both belong
        // to this refusal even if another thread resets the counter right after.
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
        // The copy gives the callback a writable name. Component types that take the second
        // argument get the full record instead.
        std::string name = GetName();
        InvokeCallback(reply.GetCmd(), const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &name[0], &info);
    }
    if (counted)
        UserLine(std::string(KVATPNameMap::SystemCommandToString(reply.GetCmd())) +
                 KVATIRejectedLoginCountToString(rejections).c_str());
}

// Sorts a status by its code. Trading system codes go to the connections of the systems named and
// to the application, and sub-system codes to a single connection. A code without a case of its
// own goes to all the login's held connections and then to the application.
void KVATIUserSession::StatusReply(KVATPSystemReplyMessage& reply)
{
    KVATI_CMD_STATUS_DESC* status = const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus());
    // A missing status counts as code 0 and takes the general path at the end.
    const int code = status != nullptr ? status->status : 0;
    // The connections' callback 29 gets the status with its text.
    const KVATI_CMD_STATUS_DESC delivered = status != nullptr ? *status : KVATI_CMD_STATUS_DESC{0, nullptr};
    std::vector<unsigned int> systems;
    for (auto* node = reply.GetTradingSystems().head; node != nullptr; node = node->next)
        systems.push_back(node->value->tradingSystemId);
    switch (code) {
    case KVATI_ERR_TS_OFFLINE:
    case KVATI_ERR_TS_ONLINE: {
        // A reply naming systems 3 and 7 is first delivered to both connections, and then the
        // application is called twice, once for each system. A system without a connection is
        // skipped in the first loop but still reported in the second.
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
            // The list ends with a null pointer and replaces the one FillCB put in, so the
            // application sees just the system this call is about. It lives on the stack and is
            // gone after the callback.
            KVATI_TRADING_SYS_DESC* list[2] = {&system, nullptr};
            info.tradingSystems = list;
            InvokeCallback(KVATPSystemCommand::STATUS, status, &info, &info);
        }
        return;
    }
    case KVATI_ERR_MARKET_FEED_DOWN:
    case KVATI_ERR_MARKET_FEED_RESTORED: {
        std::ostringstream line;
        line << *this << " Market feed status [" << code << ":" << (status->text != nullptr ? status->text : "")
             << "] delivered to client";
        KVATILogTopicLine(API_USER_TOPIC, line.str());
        return;
    }
    case KVATI_ERR_TRADE_SUBSYSTEM_OFFLINE:
    case KVATI_ERR_TRADE_SUBSYSTEM_ONLINE:
        // The sub-system numbers do not say which system they belong to, so they can be delivered
        // only if the reply names exactly one. Two numbers then mean two deliveries to the same
        // connection.
        if (systems.size() == 1) {
            KVATILogTopicLine(WARNING_TOPIC, "Anomaly - Received trading sub-system status message");
            if (const HeldLoginConnection connection = HoldLoginConnection(systems[0]))
                for (unsigned int i = 0; i < reply.GetNumTradingSubSystems(); ++i)
                    connection->DeliverStatus(delivered, reply.GetTradingSubSystem(static_cast<int>(i)));
        } else {
            KVATILogTopicLine(ERROR_TOPIC, "Too many trading systems specified in sub-system status message");
        }
        return;
    default: break;
    }
    if (code == KVATI_ERR_SESSION_LOST) {
        ResetRejectedLogins();
        ClearSubscribedUsers();
        // A login whose request went out on the lost line is sent again on
        // the new one, as a logged-in login is: no answer can come for it.
        KVMutexLockGuard guard(m_stateLock);
        // SendLogin refuses to run in either of these states, so without the change the login
        // could not be sent again. A login in logoutPending or terminated keeps its state and is
        // not revived.
        if (m_state == loggedIn || m_state == loginPending)
            m_state = loggedOff;
    }
    for (const HeldLoginConnection& connection : HoldLoginConnections())
        connection->DeliverStatus(delivered, 0);
    std::string sid = GetSessionId();
    InvokeCallback(KVATPSystemCommand::STATUS, status, &sid[0]);
    // The processor is stopped after the application has heard of the loss. A later request makes
    // a new one through FileTransfer.
    if (code == KVATI_ERR_SESSION_LOST)
        ReleaseFileTransfer();
}

// Receives the answer to a request LoginAccepted sent for one of the broker's traders. The entry
// must exist by then; a name that is not found throws.
void KVATIUserSession::TraderAuthenticated(KVATPSystemReplyMessage& reply)
{
    const std::string trader = reply.GetUserIdInfo().userName().c_str();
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
    // This form of FillCB describes the trader, not the broker, and leaves m_lastSessionId as it
    // is.
    FillCB(info, *entry);
    KVATI_LOGIN_LEGAL_ENTITY_DESC legalEntity{0, nullptr};
    if (const KVATI_LEGAL_ENTITY_DESC* le = reply.GetLegalEntity()) {
        legalEntity.legalEntityId = le->legalEntityId;
        legalEntity.legalEntityName = le->name;
        info.legalEntity = &legalEntity;
    }
    InvokeCallback(reply.GetCmd(), const_cast<KVATI_CMD_STATUS_DESC*>(reply.GetCmdStatus()), &info, &info);
}

// May be called repeatedly: the first call moves the processor out of the member, and a second one
// finds nothing to stop.
void KVATIUserSession::ReleaseFileTransfer()
{
    std::shared_ptr<KVATIFTXProcessor> processor;
    {
        KVMutexLockGuard guard(m_releaseLock);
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
            std::ostringstream line;
            line << *this << "Failed to stop file transfer processor: " << e.what();
            KVATILogTopicLine(API_FTX_TOPIC, line.str());
        }
    }
}

std::shared_ptr<KVATIFTXProcessor> KVATIUserSession::FileTransfer()
{
    // The lock is held through creation and start, so two threads cannot start two processors.
    KVMutexLockGuard guard(m_releaseLock);
    if (!m_fileTransfer) {
        std::shared_ptr<KVATIFTXProcessor> processor(new KVATIFTXProcessor(*this));
        // Started before it is stored: if the start throws, the member stays empty and the next
        // call tries again.
        processor->Start();
        m_fileTransfer = std::move(processor);
    }
    return m_fileTransfer;
}

// Called for the application, so a wrong user or a lack of memory is reported by an exception. The
// local hold keeps the processor alive during the request even if the login lets go of it
// meanwhile.
void KVATIUserSession::DownloadFile(unsigned int command, const KVATI_FTX_REQUEST_DESC* request)
{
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

// Here a failure is logged and the message dropped, where DownloadFile would throw.
void KVATIUserSession::Message(KVATPFileTransferMessage* message)
{
    std::ostringstream prefix;
    prefix << *this;
    if (!m_primaryUser) {
        KVATILogTopicLine(API_FTX_TOPIC, prefix.str() + "File transfer messages delivered to non-primary user");
        return;
    }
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
    if (!KVATIPreferences::instance().hivecoreSupportEnabled())
        return;
    // The status is made here, with code 0 and no text. Both it and the collection are locals,
    // valid for the length of the callback.
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    InvokeCallback(message->GetCmd(), &status, &properties);
}
