/*
 * Builds the refusals that stand in for answers when a request cannot leave the process.
 * KVATIBuildRejection picks a branch by the request's message type, casts to the matching class
 * and builds the reply around the one shared session-lost status. Trading posts go on to
 * RejectPost or RejectDealing, where the row that KVATPRequestRejectionOf returns for the command
 * decides the reply's command, its wording and which part of the post it repeats. Replies are
 * allocated with new and handed to the caller; a null result means that the request gets no
 * answer.
 */
#include "engine/manager/outbound_rejections.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/query_types.h"
#include "protocol/core/request_rejections.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/post_message.h"
#include "protocol/trading/post_quote_message.h"
#include "protocol/trading/post_rfq_message.h"
#include "utilities/errors/error_codes.h"

#include <cstdint>
#include <memory>

namespace {

// Adding a null pointer to a std::string is undefined, so absent names and ids become empty text
// before they enter a log line.
const char* Text(const char* text) { return text != nullptr ? text : ""; }

std::string ForSystem(unsigned int tradingSystem)
{
    return "for trading system [" + std::to_string(tradingSystem) + "]";
}

constexpr unsigned int QUERY = KVATPUserCommand::QUERY;
constexpr unsigned int SUBSCRIBE_TO_SNAPSHOT = KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT;

// On a null return the line is left as the caller passed it, which is empty because
// KVATIBuildRejection clears it first. A returned notification belongs to the caller.
KVATPMessage* RejectPost(KVATPPostMessage& post, std::string& line)
{
    // A copy, because a snapshot query replaces it below and the row is then looked up for the
    // subscription instead of for the query.
    unsigned int command = post.GetCmd();
    const unsigned int ts = post.GetTradingSystem();
    const char* instrument = post.GetInstrument();
    // A snapshot subscription travels as a query of type 8 and is rejected
    // as the subscription; other queries get no reply.
    const KVATI_QUERY_DESC* query = command == QUERY ? post.GetQuery() : nullptr;
    if (query != nullptr && query->queryType == KVATPQueryType::SUBSCRIBE_SNAPSHOT) {
        command = SUBSCRIBE_TO_SNAPSHOT;
        // The cast relies on the query type tested above. A snapshot query without type data is
        // still rejected: the instrument is then null, which the log line shows as empty text.
        const auto* snapshot = static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(query->typeData);
        instrument = snapshot != nullptr ? snapshot->instrument : nullptr;
    }
    const KVATPRequestRejection& row = KVATPRequestRejectionOf(command);
    // A row without wording marks a command that gets no rejection.
    if (row.unsent == nullptr)
        return nullptr;
    // Held here until the end, so that the notification is freed if setting its destination or
    // adding the session throws.
    std::unique_ptr<KVATPNotifyMessage> notify;
    KVATI_CMD_STATUS_DESC* status = KVATISessionLostStatus();
    std::string what = row.unsent;
    // The payload kind selects the getter on the post and with it the constructor of the
    // notification, so the application gets back the same kind of object that it posted.
    switch (row.payload) {
    case KVATPRequestPayload::MARKET:
        notify.reset(new KVATPNotifyMessage(row.rejection, status, ts, post.GetMarket()));
        break;
    case KVATPRequestPayload::ORDER:
        notify.reset(new KVATPNotifyMessage(row.rejection, status, ts, post.GetOrder()));
        break;
    case KVATPRequestPayload::INSTRUMENT:
        // The line names the instrument inside the row's bracket.
        what += Text(instrument);
        what += ']';
        notify.reset(new KVATPNotifyMessage(row.rejection, status, ts, instrument));
        break;
    case KVATPRequestPayload::INSTRUMENT_LIST:
        notify.reset(new KVATPNotifyMessage(row.rejection, status, ts, post.GetInstrumentList()));
        break;
    default:
        // A direct-dealing request travels in a message of its own.
        return nullptr;
    }
    line = "Rejecting " + what + " " + ForSystem(ts);
    // Addressed to the one trading session that posted. The login delivers such a notification
    // only when a listed session id equals that of its connection for the trading system, so
    // without the added id nobody would receive it.
    notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    notify->AddTradingSession(post.GetTradingSessionId());
    return notify.release();
}

// A direct-dealing post of the kind its message carries (`payload`).
template <class Post, class Notify, class Descriptor>
KVATPMessage* RejectDealing(Post& post, Descriptor* (Post::*descriptor)(), KVATPRequestPayload payload,
                            std::string& line)
{
    // The row has to name the same payload kind as the message class. A command that belongs to
    // another kind of post would otherwise be answered with the wrong descriptor.
    const KVATPRequestRejection& row = KVATPRequestRejectionOf(post.GetCmd());
    if (row.payload != payload || row.unsent == nullptr)
        return nullptr;
    line = std::string("Rejecting post ") + row.unsent + " " + ForSystem(post.GetTradingSystem());
    // The member pointer lets one template serve both requests for quotes and quotes: it fetches
    // the descriptor that the new notification repeats. Unlike RejectPost, the reply goes to all
    // users instead of listing a trading session.
    return new Notify(row.rejection, (post.*descriptor)(), post.GetTradingSystem(), KVATISessionLostStatus(),
                      KVATPRoutableMessage::ALL_USERS);
}

// Null when the object's class does not match its type code; the switch in KVATIBuildRejection
// then falls out to its null result instead of using a wrong cast.
template <class T>
T* As(KVATPMessage& message)
{
    return dynamic_cast<T*>(&message);
}

}  // namespace

KVATI_CMD_STATUS_DESC* KVATISessionLostStatus()
{
    // One object for the whole process, built on first use and shared by the rejections made here.
    // Callers get a pointer they can write through, but a change would show in every later use, so
    // treat it as read-only. The cast is needed because the descriptor's text field is not const.
    static KVATI_CMD_STATUS_DESC status{KVATI_ERR_SESSION_LOST,
                                        const_cast<char*>("Connection to session manager is down")};
    return &status;
}

KVATPMessage* KVATIBuildSessionLostStatus()
{
    // Carries neither a user name nor a session id: it reports the state of the line and answers
    // no particular request.
    return new KVATPSystemReplyMessage(KVATPSystemCommand::STATUS, KVATISessionLostStatus(), nullptr, nullptr, nullptr,
                                       0);
}

KVATPMessage* KVATIBuildRejection(KVATPMessage& request, std::string& line)
{
    // Cleared before any branch, so a request without a reply cannot leave the text of an earlier
    // one in the caller's string.
    line.clear();
    KVATI_CMD_STATUS_DESC* status = KVATISessionLostStatus();
    switch (request.GetType()) {
    case KVATPLoginMessage::MESSAGE_TYPE:
        if (auto* login = As<KVATPLoginMessage>(request)) {
            line = std::string("Rejecting login request for user [") + Text(login->GetUsername()) + "]";
            // A login is answered by its user name, as it has no session id to go by yet; logout
            // and password change below are answered by session id with no name.
            return new KVATPSystemReplyMessage(KVATPSystemCommand::LOGIN_REJECTED, status, login->GetUsername(),
                                               nullptr, nullptr, 0);
        }
        break;
    case KVATPLogoutMessage::MESSAGE_TYPE:
        if (auto* logout = As<KVATPLogoutMessage>(request)) {
            line = std::string("Rejecting logout request for session [") + Text(logout->GetSessionId()) + "]";
            return new KVATPSystemReplyMessage(KVATPSystemCommand::LOGOUT_REJECTED, status, nullptr,
                                               logout->GetSessionId(), nullptr, 0);
        }
        break;
    case KVATPSetPasswordMessage::MESSAGE_TYPE:
        if (auto* change = As<KVATPSetPasswordMessage>(request)) {
            line = std::string("Rejecting set password request for session [") + change->GetSessionId().c_str() + "]";
            return new KVATPSystemReplyMessage(KVATPSystemCommand::SET_PASSWORD_REJECTED, status, nullptr,
                                               change->GetSessionId().c_str(), nullptr, 0);
        }
        break;
    case KVATPConnectMessage::MESSAGE_TYPE:
        if (auto* connect = As<KVATPConnectMessage>(request)) {
            line = "Rejecting connection request " + ForSystem(connect->GetTradingSystemId());
            // The trading-session id is an empty one because the connection was not made. The
            // login drops a rejected connection that has no valid trading-session id of its own,
            // which frees the trading system for another attempt.
            return new KVATPConnectReplyMessage(KVATPSystemCommand::CONNECTION_REJECTED, status,
                                                Text(connect->GetSessionId()), KVATPTSSessionId(),
                                                connect->GetTradingSystemId(), connect->GetUsername(), 0);
        }
        break;
    case KVATPDisconnectMessage::MESSAGE_TYPE:
        if (auto* disconnect = As<KVATPDisconnectMessage>(request)) {
            line = std::string("Rejecting disconnection request for trading system session [") +
                   disconnect->GetTradingSessionId().AsString().c_str() + "]";
            return new KVATPConnectReplyMessage(KVATPSystemCommand::DISCONNECT_REJECTED, status,
                                                Text(disconnect->GetSessionId()), disconnect->GetTradingSessionId(),
                                                disconnect->GetTradingSystemId(), disconnect->GetUsername(), 0);
        }
        break;
    case KVATPRatifyMessage::MESSAGE_TYPE:
        if (auto* ratify = As<KVATPRatifyMessage>(request)) {
            // Of the ratify messages only a ping is answered, with a negative acknowledgement. The
            // line stays empty although a reply is returned, so callers have to test the pointer,
            // not the text, to know whether there is something to deliver.
            if (ratify->GetSubType() == KVATPRatifyMessage::PING)
                return KVATPMessage::CreateAcknowledgement(&request, KVATPRatifyMessage::PING, status,
                                                           KVATPRatifyMessage::NACK);
        }
        break;
    case KVATPPostMessage::MESSAGE_TYPE:
        if (auto* post = As<KVATPPostMessage>(request))
            return RejectPost(*post, line);
        break;
    case KVATPPostRFQMessage::MESSAGE_TYPE:
        if (auto* post = As<KVATPPostRFQMessage>(request))
            return RejectDealing<KVATPPostRFQMessage, KVATPNotifyRFQMessage>(*post, &KVATPPostRFQMessage::GetRFQ,
                                                                             KVATPRequestPayload::DD_REQUEST, line);
        break;
    case KVATPPostQuoteMessage::MESSAGE_TYPE:
        if (auto* post = As<KVATPPostQuoteMessage>(request))
            return RejectDealing<KVATPPostQuoteMessage, KVATPNotifyQuoteMessage>(
                *post, &KVATPPostQuoteMessage::GetQuote, KVATPRequestPayload::DD_QUOTE, line);
        break;
    default: break;
    }
    return nullptr;
}
