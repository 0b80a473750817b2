/*
 * Finds the login or logins an inbound message concerns, hands it to them and acknowledges it.
 * InboundMessage is the entry: it settles a few session-level types itself and passes the rest to
 * DeliverToLogins, which picks the target by message type and leaves system replies, notifies and
 * routable messages to methods of their own. They share the user manager's tables from names,
 * session ids and trading sessions to logins, which system and connect replies also change. Logins
 * are used through holds, so one removed during delivery lives until its callback returns. A
 * KVATUException from delivery reaches InboundMessage, which answers NACK and rethrows.
 */
#include "engine/manager/manager.h"

#include "engine/common/api_topics.h"
#include "engine/common/log_manager.h"
#include "engine/common/preferences.h"
#include "engine/logins/user_session.h"
#include "engine/manager/manager_parts.h"
#include "engine/manager/outbound_rejections.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/component_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/ident_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/round_trip_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"

#include <vector>

// ---------------------------------------------------------------- dispatch

// The log manager keeps them: its timing lines show them.
KVATPMessage::TimestampDetails KVATIManager::GetCurrentTimestamps() { return KVATILogManager::DispatchedTimestamps(); }

// A STATUS reply goes to all logins. Another command concerns one login, found by name or session
// id depending on the command, and may add that login's session key or remove the login from the
// registry.
void KVATIManager::DeliverSystemReply(KVATPSystemReplyMessage& reply)
{
    const unsigned int command = reply.GetCmd();
    if (command == KVATPSystemReplyMessage::STATUS) {
        const KVATI_CMD_STATUS_DESC* status = reply.GetCmdStatus();
        const int code = status != nullptr ? status->status : 0;
        std::string line = std::string("Status [") + KVATPNameMap::StatusToString(code) + "]";
        if (reply.GetNumTradingSystems() != 0) {
            line += " TS ID: ";
            for (auto* node = reply.GetTradingSystems().head; node != nullptr; node = node->next)
                line += "[" + std::to_string(node->value->tradingSystemId) + "] ";
        }
        LogSessionTopicLine(line);
        // The application's identity goes out before the logins restore themselves. SendIdent
        // returns at once while m_identSent is set.
        if (code == KVATI_ERR_SESSION_RESTORED)
            SendIdent();
        // Logins() returns its own vector of holds, so RemoveLogin inside the loop disturbs
        // neither the iteration nor the login being handled.
        for (const HeldLogin& login : Logins()) {
            login->Message(&reply);
            if (code != KVATI_ERR_SESSION_RESTORED || login->IsLoginTerminated() || login->IsLogoutPending())
                continue;
            try {
                // A failed restoration costs only this login: the exception stops here and the
                // loop goes on to the next one.
                login->Restore();
            } catch (const KVATUException&) {
                RemoveLogin(login);
            }
        }
        return;
    }
    HeldLogin login;
    const char* sid = reply.GetSessionId();
    // The answer to a login is matched by user name because an accepted session id enters the
    // table only further down. An authenticated trader is matched by the broker's name, since the
    // broker holds the login.
    if (command == KVATPSystemReplyMessage::LOGIN_ACCEPTED || command == KVATPSystemReplyMessage::LOGIN_REJECTED)
        login = m_userManager.holdUserByName(KVATUString(reply.GetUserIdInfo().userName()));
    else if (command == KVATIUserSessionInfo::TRADER_AUTHENTICATED)
        login = m_userManager.holdUserByName(reply.GetBrokerName());
    else if (sid != nullptr)
        login = FindLoginBySession(sid);
    // A locally answered logout of a login without session id names its user.
    if (!login && sid == nullptr &&
        (command == KVATPSystemCommand::LOGOUT_ACCEPTED || command == KVATPSystemCommand::LOGOUT_REJECTED))
        login = m_userManager.holdUserByName(KVATUString(reply.GetUserIdInfo().userName()));
    // ThrowNoLogin must not return: login is dereferenced from here on.
    if (!login)
        ThrowNoLogin("Ignoring system reply for session " + SessionIdText(sid) + " (cannot identify login)");
    switch (command) {
    case KVATPSystemReplyMessage::LOGIN_REJECTED:
    case KVATPSystemReplyMessage::LOGIN_TERMINATED:
    case KVATPSystemCommand::LOGOUT_ACCEPTED:
    case KVATPSystemCommand::LOGOUT_REJECTED: {
        // The answer to a logout, and a refusal outside a restoration, end
        // the login: it leaves the registry before its callback, so that the
        // user may log in again from there or from any thread that has seen
        // it. This hold keeps the object until the reply is handled. A
        // terminated login keeps its user's name while its callback runs.
        const auto ends = [&] {
            return command != KVATPSystemReplyMessage::LOGIN_REJECTED || !login->IsRestoringLogin();
        };
        // A logout answer gives true and the login goes before its callback. LOGIN_TERMINATED
        // gives false, so removal waits for the callback. LOGIN_REJECTED gives true for a first
        // login but false during a restoration, where the login stays registered.
        const bool endsFirst = command != KVATPSystemReplyMessage::LOGIN_TERMINATED && ends();
        if (endsFirst)
            RemoveLogin(login);
        // After the callback ends() is evaluated afresh, because handling the reply may have
        // finished the restoration. A login kept until now is removed only if Message also
        // returned true.
        const bool ended = login->Message(&reply);
        // The callback has run: a login that has ended goes, with its thread.
        if (!endsFirst && ended && ends())
            RemoveLogin(login);
        return;
    }
    default: break;
    }
    // Only the login still registered under its own name may write a session key. Without the
    // pointer comparison, a late reply to a removed login could overwrite the key of a newer login
    // with the same name.
    if (sid != nullptr && *sid != '\0' && m_userManager.getUserByName(KVATUString(login->GetName())) == login.get()) {
        // A recovery login with a new session id leaves no stale key behind.
        const KVATUString old(login->GetSessionId());
        // With old id "A1" and new id "B2", the A1 key is removed before B2 is set. A repeated
        // "A1" skips the removal, and so does a first login, whose id is still empty.
        if (!old.empty() && old.compareTo(sid, KVATUString::exact) != 0)
            m_userManager.removeUserSession(KVATUString(login->GetName()), old);
        // The key is set before the login sees the reply, so a request made from its callback with
        // the new id already finds it.
        m_userManager.setUserSession(KVATUString(login->GetName()), KVATUString(sid));
    }
    login->Message(&reply);
}

// Updates the market data cache, then delivers to all logins or to each listed destination. A
// login's failure does not stop the other listed destinations; it is thrown once they have been
// tried. With no failure, the delivered count decides between success, a report and an exception.
void KVATIManager::DeliverNotify(KVATPNotifyMessage& notify)
{
    const unsigned int command = notify.GetCmd();
    if (command == KVATPSystemCommand::SUBSCRIBE_ACCEPTED || command == KVATPSystemCommand::MARKET_DATA_UPDATE) {
        const KVATI_INSTRUMENT_DATA_DESC* data = notify.GetInstrumentData();
        if (data != nullptr) {
            // One lookup of the trading system's cache for its switches and
            // the update (the data carries the notify's trading system).
            KVATITradingSystemMarketData& cache = m_marketDataCache.getCacheByTSID(notify.GetTradingSystem());
            if (cache.oobCacheEnabled() || cache.allCacheEnabled())
                cache.update(*data, notify.GetMarketDataOOBFields());
        }
        // These fields are applied whatever the command is, independently of the instrument data
        // above. Both updates precede delivery, so the cache already holds the new values when a
        // login handles the notify.
        if (notify.GetMarketDataCacheFields().count != 0)
            m_marketDataCache.update(notify.GetInstrument(), notify.GetTradingSystem(),
                                     notify.GetMarketDataCacheFields());
    }
    // No count is kept for a broadcast, so having no logins at all is not an error.
    if (notify.GetDestinationFlag() == KVATPNotifyMessage::ALL_USERS) {
        for (const HeldLogin& login : Logins())
            login->Message(&notify);
        return;
    }
    const unsigned int n = notify.GetNumDestinations();
    const bool failedDetails = KVATIPreferences::instance().featuresLogFailedMessages();
    const std::string details = failedDetails ? notify.Describe(KVATUMessage::Level3).c_str() : "";
    // An empty list must be refused here: further down, 0 delivered of 0 would pass as complete
    // success.
    if (n == 0)
        throw KVATUException(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::ERROR,
                             ("No trading system connections in the message " + details).c_str());
    unsigned int delivered = 0;
    std::unique_ptr<KVATUException> first;
    for (unsigned int i = 0; i < n; ++i) {
        // Destinations are resolved one at a time, and each hold lasts for one delivery. A trading
        // session without a login is skipped and shows only as a delivered count below n.
        const HeldLogin login = m_userManager.holdUserByTSSession(notify.GetTradingSystem(),
                                                                  notify.GetTradingSessionId(static_cast<int>(i)));
        if (!login)
            continue;
        try {
            delivered += static_cast<unsigned int>(login->Message(&notify));
        } catch (const KVATUException& e) {
            // Only the first failure is kept, as a copy that outlives this handler. Later ones are
            // dropped so that the remaining destinations still get the notify.
            if (!first)
                first.reset(new KVATUException(e));
        }
    }
    if (first)
        throw KVATUException(*first);
    // With n = 3, a count of 3 returns here, 0 throws below, and 2 is reported as "2 of 3" while
    // the notify still counts as handled.
    if (delivered >= n)
        return;
    // Described only for the failure's text: a delivered notify needs none.
    const std::string described = notify.Describe(KVATUMessage::Level2).c_str();
    if (delivered == 0)
        throw KVATUException(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::ERROR,
                             ("Cannot find trading system connection  [" + described + "]" + details).c_str());
    if (n >= 2)
        KVATUException::Report(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::INFORMATION,
                               ("All trading system connections could not be found [Successfully delivered " +
                                std::to_string(delivered) + " of " + std::to_string(n) + "] [" + described + "]" +
                                details)
                                   .c_str());
}

// Collects the targets by route type, then delivers to them in order. The result is what the last
// login that did not throw returned, or false when there was no target; InboundMessage then
// returns the message to its sender.
bool KVATIManager::DeliverRoutable(KVATPRoutableMessage& message)
{
    std::vector<HeldLogin> targets;
    const KVATPRoutableMessage::RouteType route = message.GetRouteType();
    const char* sid = message.GetSessionId();
    const bool addressed = route == KVATPRoutableMessage::TS_NOTIFY || route == KVATPRoutableMessage::GW_NOTIFY;
    unsigned int n = 0;
    if (addressed) {
        // A session id takes precedence over the destination flag. If it matches no login, n stays
        // 0 and no missing connection is reported: the method returns false.
        if (sid != nullptr) {
            if (HeldLogin login = FindLoginBySession(sid))
                targets.push_back(std::move(login));
        } else if (message.GetDestinationFlag() == KVATPRoutableMessage::ALL_USERS) {
            targets = m_userManager.holdSessionUsers();
        } else {
            n = message.GetNumDestinations();
            // n counts the listed destinations and targets only those found, so the difference
            // later shows up as delivered < n.
            for (unsigned int i = 0; i < n; ++i)
                if (HeldLogin login = m_userManager.holdUserByTSSession(message.GetTsId(), message.GetTsSessionId(i)))
                    targets.push_back(std::move(login));
        }
    } else if (route == KVATPRoutableMessage::AM_NOTIFY) {
        // A null or unknown session id leaves targets empty, which ends in the "Cannot find user"
        // exception.
        if (HeldLogin login = FindLoginBySession(sid))
            targets.push_back(std::move(login));
    }
    unsigned int delivered = 0;
    bool handled = false;
    std::unique_ptr<KVATUException> first;
    for (const HeldLogin& login : targets) {
        unsigned int count = 0;
        try {
            handled = login->Message(&message, count);
            delivered += count;
        } catch (const KVATUException& e) {
            if (!first)
                first.reset(new KVATUException(e));
            // Skips the handled test below, because after an exception handled still carries the
            // answer of an earlier login.
            continue;
        }
        // A login that does not handle the message ends the delivery; targets after it do not get
        // it.
        if (!handled)
            break;
    }
    if (first)
        throw KVATUException(*first);
    // SM_NOTIFY collects no targets above, so it always counts as a missing user. For AM_NOTIFY it
    // depends on what the login added to the count.
    const bool userMissing =
        (route == KVATPRoutableMessage::AM_NOTIFY || route == KVATPRoutableMessage::SM_NOTIFY) && delivered == 0;
    const bool listed = addressed && message.GetDestinationFlag() == KVATPRoutableMessage::USER_LIST;
    const bool connectionMissing = listed && n >= 1 && delivered == 0;
    const bool failedDetails = KVATIPreferences::instance().featuresLogFailedMessages();
    // With n = 3 and 1 delivered, this is true only if failed messages are logged; otherwise the
    // method returns handled without a report. DeliverNotify, in contrast, reports partial
    // delivery under either setting.
    const bool partlyDelivered = listed && failedDetails && n >= 2 && delivered < n;
    // Described only for a failure's text: a delivered message needs none.
    if (!userMissing && !connectionMissing && !partlyDelivered)
        return handled;
    const std::string details = failedDetails ? message.Describe(KVATUMessage::Level3).c_str() : "";
    const std::string described = message.Describe(KVATUMessage::Level2).c_str();
    if (userMissing)
        throw KVATUException(KVATI_ERR_NO_SUCH_LOGIN, KVATUErr::ERROR,
                             ("Cannot find user for  [" + described + "]" + details).c_str());
    if (connectionMissing)
        throw KVATUException(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::ERROR,
                             ("Cannot find trading system connection  [" + described + "]" + details).c_str());
    KVATUException::Report(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::INFORMATION,
                           ("All trading system connections could not be found [Successfully delivered " +
                            std::to_string(delivered) + " of " + std::to_string(n) + "] " + described + " [" + details +
                            "]")
                               .c_str());
    return handled;
}

// True means the message is settled, even where it was only logged or dropped; false makes
// InboundMessage return it to the sender. The type number alone is not relied on: the dynamic_cast
// confirms the class, and for most types a mismatch gives false. An unknown session usually throws
// instead, which leads to a NACK.
bool KVATIManager::DeliverToLogins(KVATPMessage& message)
{
    switch (message.GetType()) {
    case KVATPSystemReplyMessage::MESSAGE_TYPE: {
        auto* reply = dynamic_cast<KVATPSystemReplyMessage*>(&message);
        if (reply == nullptr)
            return false;
        DeliverSystemReply(*reply);
        return true;
    }
    case KVATPConnectReplyMessage::MESSAGE_TYPE: {
        auto* reply = dynamic_cast<KVATPConnectReplyMessage*>(&message);
        if (reply == nullptr)
            return false;
        const char* sid = reply->GetSessionId();
        const HeldLogin login = FindLoginBySession(sid);
        if (!login)
            ThrowNoLogin(std::string("Ignoring connect reply for unknown session ") + SafeText(sid));
        const KVATUString name(login->GetName());
        // A login that has left the registry still gets the reply but may not touch the table,
        // where its name may by now belong to a newer login.
        const bool registered = m_userManager.getUserByName(name) == login.get();
        const unsigned int command = reply->GetCmd();
        // A rejected disconnect counts as an ending too, so it also drops the trading session's
        // entry.
        const bool ending = command == KVATPSystemCommand::CONNECTION_TERMINATED ||
                            command == KVATPSystemCommand::DISCONNECT_ACCEPTED ||
                            command == KVATPSystemCommand::DISCONNECT_REJECTED;
        // An ending that the login refuses, naming another trading session
        // than its on-line connection's, leaves the table as it is.
        if (registered && command == KVATPSystemCommand::CONNECTION_ACCEPTED)
            m_userManager.setUserTSSession(name, reply->GetTradingSystem(), reply->GetTradingSessionId());
        else if (registered && ending && !login->IsAboutAnotherSession(*reply))
            m_userManager.removeUserTSSession(name, reply->GetTradingSystem(), reply->GetTradingSessionId());
        // The table is changed first: during the callback a new trading session already leads to
        // this login, and an ended one no longer does.
        login->Message(reply);
        return true;
    }
    case KVATPNotifyMessage::MESSAGE_TYPE: {
        auto* notify = dynamic_cast<KVATPNotifyMessage*>(&message);
        if (notify == nullptr)
            return false;
        DeliverNotify(*notify);
        return true;
    }
    case KVATPTextMessage::MESSAGE_TYPE: {
        auto* text = dynamic_cast<KVATPTextMessage*>(&message);
        if (text == nullptr)
            return false;
        const char* sid = text->GetSessionId();
        // A missing or empty id means the text is for everybody. An id that is present but unknown
        // is an error, not a broadcast.
        if (sid != nullptr && *sid != '\0') {
            const HeldLogin login = FindLoginBySession(sid);
            if (!login)
                ThrowNoLogin("Ignoring text message for session " + SessionIdText(sid) + " (cannot identify login)");
            login->Message(text);
        } else {
            for (const HeldLogin& login : Logins())
                login->Message(text);
        }
        return true;
    }
    case KVATPUserMessage::MESSAGE_TYPE: {
        auto* user = dynamic_cast<KVATPUserMessage*>(&message);
        if (user == nullptr)
            return DeliverRoutable(static_cast<KVATPRoutableMessage&>(message));
        const char* sid = user->GetSessionID();
        if (sid != nullptr && *sid != '\0') {
            const HeldLogin login = FindLoginBySession(sid);
            if (!login)
                ThrowNoLogin("Ignoring user message for session " + SessionIdText(sid) + " (cannot identify login)");
            login->Message(user);
        } else {
            for (const HeldLogin& login : Logins())
                login->Message(user);
        }
        return true;
    }
    case KVATPGiveupMatrixMessage::MESSAGE_TYPE: {
        auto* matrix = dynamic_cast<KVATPGiveupMatrixMessage*>(&message);
        if (matrix == nullptr)
            return false;
        // A matrix for an unknown trading session is dropped without a log line, and true keeps it
        // from going back to the sender.
        if (const HeldLogin login =
                m_userManager.holdUserByTSSession(matrix->GetTradingSystem(), matrix->GetTradingSessionId()))
            login->Message(matrix);
        return true;
    }
    case KVATPFileTransferMessage::MESSAGE_TYPE: {
        auto* transfer = dynamic_cast<KVATPFileTransferMessage*>(&message);
        if (transfer == nullptr)
            return false;
        // File transfers belong to the primary user. Without one, the message is logged and still
        // counts as handled.
        if (const HeldLogin primary = m_userManager.holdPrimaryUser())
            primary->Message(transfer);
        else
            KVATILogTopicLine(API_FTX_TOPIC, std::string("Primary user not found : ") +
                                                 message.Describe(KVATUMessage::Level1).c_str());
        return true;
    }
    case KVEventServiceMessage::MESSAGE_TYPE: {
        auto* service = dynamic_cast<KVEventServiceMessage*>(&message);
        if (service == nullptr)
            return false;
        const KVEventServiceMessage::Event& event = service->GetEvent();
        KVATILogTopicLine(API_TOPIC, std::string("Received Event : ") + event.Describe().c_str());
        // An event carries no session id here: its service name is looked up as a user name. It
        // was logged before the lookup, so an event without a login also leaves a line.
        const HeldLogin login = m_userManager.holdUserByName(event.serviceName);
        if (!login)
            ThrowNoLogin(std::string("Ignoring event for user ") + event.serviceName.c_str() +
                         " (cannot identify login)");
        login->Message(service);
        return true;
    }
    case KVATPUserTraceRouteMessage::MESSAGE_TYPE: {
        auto* route = dynamic_cast<KVATPUserTraceRouteMessage*>(&message);
        if (route == nullptr)
            return false;
        const HeldLogin login = FindLoginBySession(route->GetSessionId());
        if (!login) {
            try {
                KVATILogTopicLine(API_TOPIC, std::string("Login not found for : ") +
                                                 route->Describe(KVATUMessage::Level1).c_str());
            } catch (...) {
                // Only the log line is lost.
            }
            return true;
        }
        login->Message(route);
        return true;
    }
    case KVATPApplicationPropertyMessage::MESSAGE_TYPE: {
        auto* properties = dynamic_cast<KVATPApplicationPropertyMessage*>(&message);
        if (properties == nullptr)
            return false;
        const char* sid = properties->GetSessionId().c_str();
        const HeldLogin login = FindLoginBySession(sid);
        if (!login)
            ThrowNoLogin("Ignoring application property message for session " + SessionIdText(sid) +
                         " (cannot identify login)");
        login->Message(properties);
        return true;
    }
    default: {
        // A peer may set the header's routable flag on any type: only a
        // message of a routable class is routed as one.
        auto* routable = message.IsRoutable() ? dynamic_cast<KVATPRoutableMessage*>(&message) : nullptr;
        // False for a type that is neither known above nor routable, so it goes back to the
        // sender.
        return routable != nullptr && DeliverRoutable(*routable);
    }
    }
}

// Runs one message through dispatch, return to sender if unhandled, and acknowledgement, in that
// order. The message stays the caller's throughout. A KVATUException is answered with NACK and
// passed on, so the caller also learns of the failure.
void KVATIManager::InboundMessage(KVATPMessage* message)
{
    if (message == nullptr)
        return;
    std::unique_ptr<KVATPMessage> copy;
    // The copy must be taken before dispatch, while the message is as it arrived. CheckMessage
    // gets both only after successful processing.
    if (KVATIPreferences::instance().featuresSanityCheck())
        copy.reset(message->Clone());
    // Noted before dispatch so that GetCurrentTimestamps, called from a login's callback, gives
    // the times of this message.
    KVATILogManager::NoteDispatchedTimestamps(message->GetTimestampDetails());
    // Look only: a heartbeat that reached the queue stays the caller's.
    if (m_session)
        m_session->NoteTraffic();
    try {
        bool handled = true;
        // A body that cannot be restored is never read field by field: it
        // goes back to the server as unexpected.
        if (message->IsMalformed() || message->IsCompressed() || message->IsEncrypted()) {
            handled = false;
        } else {
            switch (message->GetType()) {
            case KVATPRatifyMessage::MESSAGE_TYPE: {
                auto* ratify = dynamic_cast<KVATPRatifyMessage*>(message);
                // A rejection is only logged. handled stays true, so it is not sent back in turn.
                if (ratify != nullptr && ratify->GetSubType() == KVATPRatifyMessage::ERROR_REPLY)
                    LogSessionTopicLine("Session manager rejected message [" + std::to_string(ratify->GetErrorSeqno()) +
                                        "] Type [" + std::to_string(ratify->GetErrorId()) + "]");
                break;
            }
            case KVATPIdentMessage::MESSAGE_TYPE:
            case KVATPRoundTripMessage::MESSAGE_TYPE: break;
            case KVATPComponentMessage::MESSAGE_TYPE: {
                auto* component = dynamic_cast<KVATPComponentMessage*>(message);
                if (component != nullptr) {
                    const char* name = component->GetComponentName().c_str();
                    const char* version = component->GetComponentVersion().c_str();
                    KVATILogTopicLine(API_TOPIC, std::string("Connected to [") +
                                                     KVATPNameMap::GetPrintString(*name ? name : nullptr) +
                                                     "] Version [" +
                                                     KVATPNameMap::GetPrintString(*version ? version : nullptr) + "]");
                }
                break;
            }
            case KVATPTraceRouteMessage::MESSAGE_TYPE: {
                auto* route = dynamic_cast<KVATPTraceRouteMessage*>(message);
                // The trace continues as a copy with the TS_POST route, leaving the caller's
                // message unchanged.
                if (route != nullptr)
                    WriteOutboundMonitored(route->MakeCopy(KVATPRoutableMessage::TS_POST));
                else
                    handled = false;
                break;
            }
            default: handled = DeliverToLogins(*message); break;
            }
        }
        // Returning a message is a normal outcome: it is still acknowledged with ACK below. Only
        // if the return itself throws does the sender get a NACK.
        if (!handled)
            ReturnToSender(*message);
        // The line is built only when it is written: this runs for every message.
        if (KVTopicLog::TopicAllowed(API_FLOW_TOPIC))
            LogFlowTopicLine("[" + Name(*message) + "] processed");
        Acknowledge(*message, KVATPRatifyMessage::ACK);
        if (copy)
            CheckMessage(copy.get(), message);
    } catch (const KVATUException&) {
        LogFlowTopicLine("[" + Name(*message) + "] processing failed");
        // A NACK that cannot be sent is only logged, since its exception would otherwise replace
        // the one that made the processing fail.
        try {
            Acknowledge(*message, KVATPRatifyMessage::NACK);
        } catch (const KVATUException&) {
            const unsigned int command = message->GetCmd();
            KVATILogTopicLine(API_TOPIC, "Failed to acknowledged guaranteed message [" + std::to_string(command) + ":" +
                                             KVATPNameMap::SystemCommandToString(command) + "]");
        }
        // The inner handler has finished by now, so this rethrows the original processing failure.
        throw;
    }
}
