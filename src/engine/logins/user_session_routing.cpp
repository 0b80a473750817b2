/*
 * Takes messages the manager has matched to a login and passes them to the right trading
 * connection, to the application's callback or to the login's own handlers. The Message overloads
 * look up a held connection by trading system, deliver, and then adjust the login, for example by
 * dropping a connection that has ended. An error in a delivery is often kept until that follow-up
 * work is done and is thrown afterwards, so the manager can still answer with a negative
 * acknowledgement. The subscribed-user list and the pending release are shared state, with a lock
 * for each.
 */
#include "engine/logins/user_session.h"

#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/logins/subscribed_users.h"
#include "engine/logins/trading_connection.h"
#include "engine/logins/user_session_parts.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/session/app_release_info.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/error_codes.h"

#include <cstring>
#include <new>
#include <sstream>

// ---------------------------------------------------------------- inbound routing

namespace {

// Delivers to each connection, keeping the first error for after the walk.
class FirstError {
public:
    // Runs one delivery and swallows its KVATUException for now; other exception types pass
    // straight through. A later error does not replace the first one, which is what Rethrow
    // throws.
    template <class Deliver>
    void Run(Deliver deliver)
    {
        try {
            deliver();
        } catch (const KVATUException& e) {
            if (!m_error)
                m_error.reset(new KVATUException(e));
        }
    }
    void Rethrow()
    {
        if (m_error)
            throw KVATUException(*m_error);
    }

private:
    std::unique_ptr<KVATUException> m_error;
};

// A reply that would end the connection (terminated, disconnect answered)
// but names another valid trading session of its trading system: one a
// reconnection has replaced, or a server's slip. While the connection is on
// line it is not the connection's; one that is reconnecting takes it as
// ever.
bool NamesAnotherSession(KVATPConnectReplyMessage& reply, const KVATILoginConnection& connection)
{
    switch (reply.GetCmd()) {
    case KVATPSystemCommand::CONNECTION_TERMINATED:
    case KVATPSystemCommand::DISCONNECT_ACCEPTED:
    case KVATPSystemCommand::DISCONNECT_REJECTED: break;
    default: return false;
    }
    // A reply without a valid trading session id names nobody else, so it is taken as the
    // connection's own. The same goes for a connection that is not on line.
    const KVATPTSSessionId& named = reply.GetTradingSessionId();
    if (!named.IsValid() || !connection.IsOnline())
        return false;
    // With own session A and a reply naming B this gives true, and the reply cannot end A. If the
    // connection has no valid id yet there is nothing to compare, and the result is false.
    const KVATPTSSessionId own = connection.GetSessionId();
    return own.IsValid() && named != own;
}

}  // namespace

// Asks the question Message asks, without delivering. With no connection for the trading system
// the answer is false, while Message throws in that case.
bool KVATIUserSession::IsAboutAnotherSession(KVATPConnectReplyMessage& reply) const
{
    const HeldLoginConnection connection = HoldLoginConnection(reply.GetTradingSystem());
    return connection != nullptr && NamesAnotherSession(reply, *connection);
}

// A reply for another session is treated like one without a connection: it throws before anything
// is delivered or dropped.
void KVATIUserSession::Message(KVATPConnectReplyMessage* reply)
{
    const unsigned int ts = reply->GetTradingSystem();
    const HeldLoginConnection connection = HoldLoginConnection(ts);
    if (connection == nullptr || NamesAnotherSession(*reply, *connection)) {
        const char* sid = reply->GetSessionId();
        Throw(KVATI_ERR_NO_TS_CONNECTION, std::string("Cannot find trading system connection - session ") +
                                              (sid != nullptr ? sid : "") + " trading system " + std::to_string(ts) +
                                              " trading session " + reply->GetTradingSessionId().AsString().c_str());
    }
    // The error of the delivery waits here because the switch below must still run: a connection
    // whose handler threw on its final reply has to be dropped all the same.
    FirstError error;
    error.Run([&] { connection->Message(reply); });
    const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
    switch (reply->GetCmd()) {
    case KVATPSystemCommand::CONNECTION_ACCEPTED: connection->SendSubscribeUserRequest(m_subscribedUsers); break;
    // A rejection drops only a connection that has no valid trading session id. One that holds an
    // id had been accepted before and stays in the login.
    case KVATPSystemCommand::CONNECTION_REJECTED:
        if (!connection->GetSessionId().IsValid())
            DropConnection(connection.get());
        break;
    // A termination need not be final: EndsConnection decides from the command and its status
    // whether the connection goes.
    case KVATPSystemCommand::CONNECTION_TERMINATED:
        if (KVATITradingConnection::EndsConnection(reply->GetCmd(), status))
            DropConnection(connection.get());
        break;
    case KVATPSystemCommand::DISCONNECT_ACCEPTED:
    case KVATPSystemCommand::DISCONNECT_REJECTED: DropConnection(connection.get()); break;
    default: break;
    }
    error.Rethrow();
}

// Returns how many connections of this login took the notify, 0 or 1. The manager adds these up
// and compares the sum with the number of destinations, so a wrong count here turns into a false
// delivery error there.
int KVATIUserSession::Message(KVATPNotifyMessage* notify)
{
    const unsigned int ts = notify->GetTradingSystem();
    int count = 0;
    FirstError error;
    if (notify->GetDestinationFlag() == KVATPNotifyMessage::ALL_USERS) {
        if (const HeldLoginConnection connection = HoldLoginConnection(ts)) {
            error.Run([&] { connection->Message(notify); });
            ++count;
        }
    } else {
        // A missing connection is logged and counted as 0 instead of thrown, so the manager can go
        // on with the other destinations.
        const HeldLoginConnection connection = HoldLoginConnection(ts);
        if (connection == nullptr) {
            std::ostringstream line;
            line << *this << "Could not identify TS connection for TS [" << ts << "] "
                 << notify->DescribeFull().c_str();
            KVATILogTopicLine(WARNING_TOPIC, line.str());
            return 0;
        }
        // The connection compares the destinations with its trading-session
        // id as it reads its record for the notify. A notify whose handling
        // throws is not counted; the error goes on to the caller instead.
        error.Run([&] { count = connection->MessageIfAddressed(notify) ? 1 : 0; });
    }
    error.Rethrow();
    return count;
}

// The two results mean different things. The return value is false when the kind of message is not
// known here, which makes the manager send it back; count says whether this login took it. A
// message meant for somebody else gives true with a count of 0.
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
        // A broadcast is taken at once. Otherwise the loop stops at the first destination equal to
        // the connection's session id, so a message that lists the id twice is still delivered
        // once.
        bool take = message->GetDestinationFlag() == KVATPRoutableMessage::ALL_USERS;
        for (unsigned int i = 0, n = message->GetNumDestinations(); !take && i < n; ++i)
            take = message->GetTsSessionId(i) == connection->GetSessionId();
        if (take) {
            error.Run([&] { result = connection->Message(message); });
            ++delivered;
        }
        break;
    }
    case KVATPRoutableMessage::AM_NOTIFY:
    case KVATPRoutableMessage::SM_NOTIFY: {
        // Either the user name or the session id is enough to claim the message; both may be null,
        // and each is tested before strcmp reads it.
        const char* user = message->GetUsername();
        const char* sid = message->GetOmbxSessionId();
        const bool mine = (user != nullptr && std::strcmp(user, GetName()) == 0) ||
                          (sid != nullptr && std::strcmp(sid, GetSessionId()) == 0);
        if (!mine)
            break;
        delivered = 1;
        switch (message->GetType()) {
        case KVATPAppReleaseMessage::MESSAGE_TYPE:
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
        default: result = false; break;
        }
        break;
    }
    default: return false;
    }
    // Written before the kept error is thrown, so count holds the delivery even on that path.
    count = delivered;
    error.Rethrow();
    return result;
}

// There are three routes. Trading system 0 means the text is for the login and goes to the
// callback; a valid trading session id picks the one connection; without an id the text goes to
// all connections of the login.
void KVATIUserSession::Message(KVATPTextMessage* text)
{
    if (text->GetTradingSystem() == 0) {
        InvokeCallback(KVATPSystemCommand::TEXT_MESSAGE, nullptr, text);
        return;
    }
    if (text->GetTradingSessionId().IsValid()) {
        const HeldLoginConnection connection = HoldLoginConnection(text->GetTradingSystem());
        if (connection == nullptr) {
            const char* sid = text->GetSessionId();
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

// Follows the same three routes as a text message: login callback, one connection, or all of them.
void KVATIUserSession::Message(KVATPUserMessage* message)
{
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

// A matrix without a matching connection is ignored without an error, unlike a text or trace
// reply.
void KVATIUserSession::Message(KVATPGiveupMatrixMessage* message)
{
    if (const HeldLoginConnection connection = HoldLoginConnection(message->GetTradingSystem()))
        connection->Message(message);
}

void KVATIUserSession::Message(KVEventServiceMessage* message)
{
    // The callback gets a pointer to this local copy, so changes made there do not reach the
    // message. The copy ends with this call.
    KVEventServiceMessage::Event event = message->GetEvent();
    InvokeCallback(KVATPSystemCommand::SERVICE_EVENT, nullptr, &event);
}

// Lets one release offer be open at a time. The first is stored and shown to the application;
// another that arrives while it is stored is answered with a rejection from here, and the
// application does not hear of it.
void KVATIUserSession::ReleaseOffer(KVATPAppReleaseMessage& offer)
{
    try {
        KVATI_APP_RELEASE_INFO_DESC desc;
        std::memset(&desc, 0, sizeof desc);
        const KVATPAppReleaseInfo& info = offer.GetReleaseInfo();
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
            // Test and store happen under one lock, so two offers cannot both find the place free.
            // The callback comes after the release of the lock, so application code does not run
            // under it.
            KVMutexLockGuard guard(m_releaseLock);
            if (!m_pendingRelease) {
                m_pendingRelease.reset(new KVATPAppReleaseInfo(info));
                offered = true;
            }
        }
        if (offered) {
            InvokeCallback(offer.GetCmd(), status, &desc);
        } else {
            KVATI_CMD_STATUS_DESC busy{KVATI_ERR_UPGRADE_IN_PROGRESS, const_cast<char*>("Upgrade already in progress")};
            record(KVATPNameMap::UserCommandToString(KVATPUserCommand::APPLICATION_RELEASE_REJECTED), &busy);
            // The unique_ptr keeps the answer until it is complete; if AddReleaseInfo throws, the
            // answer is deleted rather than lost.
            std::unique_ptr<KVATPAppReleaseMessage> answer(
                new KVATPAppReleaseMessage(GetName(), GetSessionId(), KVATPUserCommand::APPLICATION_RELEASE_REJECTED,
                                           offer.GetRequestId(), &busy, KVATPRoutableMessage::AM_POST));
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
    KVMutexLockGuard guard(m_stateLock);
    m_subscribedUsers.clear();
}

// An accepted query replaces the stored list, tells the application and then the connections. A
// bust cache goes the other way: it sends out the old list, empties it and asks for a new one. Any
// handled failure leaves the list empty.
void KVATIUserSession::SubscribedUsers(KVATPQuerySubscribeUserMessage& answer)
{
    try {
        switch (answer.GetCommand()) {
        case KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED: {
            {
                // The new list is read before the lock is taken, so the lock covers only the
                // assignment.
                const KVATUStringDictionary<KVATPUserInfo> users = answer.GetTraderList();
                KVMutexLockGuard guard(m_stateLock);
                m_subscribedUsers = users;
            }
            // Only names that isVisible accepts are shown to the application, while the
            // connections get the whole list. The strings in visible own the text that the
            // pointers in names refer to, so visible must outlive the callback. Without a visible
            // name there is no callback.
            std::vector<std::string> visible;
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
            // A connection that is not on line is skipped here; it gets the stored list when its
            // CONNECTION_ACCEPTED reply arrives.
            for (const HeldLoginConnection& connection : HoldLoginConnections())
                if (connection->IsOnline())
                    connection->SendSubscribeUserRequest(m_subscribedUsers);
            break;
        }
        case KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_BUST_CACHE: {
            // These messages carry the old list, so they must be built before ClearSubscribedUsers
            // empties it.
            for (const HeldLoginConnection& connection : HoldLoginConnections())
                SendMessageToSM(new KVATPSubscribeUserMessage(60, GetName(), GetSessionId(), m_subscribedUsers,
                                                              connection->GetSessionId(),
                                                              connection->GetTradingSystemId()));
            ClearSubscribedUsers();
            SendMessageToSM(new KVATPQuerySubscribeUserMessage(57, GetName(), answer.GetSessionId()));
            break;
        }
        default: break;
        }
    } catch (const KVATUException&) {
        // The list is emptied so that later requests do not use one that was only partly passed
        // on. The error then goes on to the manager, whereas ReleaseOffer and UserDetails end
        // theirs locally.
        ClearSubscribedUsers();
        throw;
    } catch (const std::bad_alloc&) {
        ClearSubscribedUsers();
        Throw(KVATI_ERR_NO_MEMORY, "Failed to allocate memory for Subscribe Users message");
    }
}

void KVATIUserSession::UserDetails(KVATPUserDetailsMessage& details)
{
    // Starts as null because cloneStruct may throw before it is set; destroyStruct at the end then
    // receives null.
    KVATI_USER_DETAILS_DESC* desc = nullptr;
    try {
        desc = details.GetUserDetails().cloneStruct();
        {
            // The inner block ends the record before the callback runs, so nothing the application
            // writes can fall inside it.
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
