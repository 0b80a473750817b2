// A full connection's share of the broker traffic: the observer payloads,
// register-broker replies and user status it routes to its hosted traders,
// the broker's legal-entity name map, the waterfall names and the updates of
// subscribed users. Everything here runs on the dispatching thread; the
// traders are found held, since a detach on another thread may remove one.

#include "connections/core/connection_full.h"
#include "connections/core/connection_light.h"

#include "engine/caches/participant_list_info.h"
#include "engine/common/api_topics.h"
#include "engine/common/preferences.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/user_types.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/user_status_message.h"
#include "protocol/trading/broker_message.h"
#include "protocol/trading/observer_message.h"
#include "protocol/trading/register_message.h"
#include "protocol/trading/waterfall_message.h"

#include <cstring>
#include <sstream>

namespace {

// OnBrokerMessage tests the flag as a bit mask against the session's trade-control flags. The two
// commands below are the only ones OnSubscribedUserMessage acts on; it returns on any other.
constexpr unsigned int BROKER_OMBRIX_ENABLED = KVATPTradeControlFlag::BROKER_OMBRIX_ENABLED;
constexpr unsigned int SUBSCRIBE_USER_ACCEPTED = KVATPSystemCommand::SUBSCRIBE_USER_ACCEPTED;
constexpr unsigned int SUBSCRIBE_USER_UPDATE = KVATPSystemCommand::SUBSCRIBE_USER_UPDATE;

// Both observer kinds count, so DeliverPayload can refuse one observer message packed in another,
// whichever kind is the inner one.
bool IsObserverType(unsigned short type)
{
    return type == KVATPObserverMessage::MESSAGE_TYPE || type == KVATPClientObserverMessage::MESSAGE_TYPE;
}

// Four texts of one side of a waterfall execution, from the name map.
void FillSide(const KVATILegalEntityMap& map, unsigned int legalEntityId, unsigned int userId, const char*& userName,
              const char*& fullName, const char*& entityName, const char*& entityShortName)
{
    // Each output is written only on a hit, so the caller must preset all four. An unknown entity
    // leaves them as they were; a known entity with an unknown user sets just the two entity
    // names. Only pointers are stored, no text is copied here.
    KVATIParticipantLegalEntityInfo* entity = nullptr;
    if (!map.findValue(static_cast<int>(legalEntityId), entity) || entity == nullptr)
        return;
    entityName = entity->getName();
    entityShortName = entity->getShortName();
    if (const KVATIParticipantUserInfo* user = entity->getUser(userId)) {
        userName = user->getName();
        fullName = user->getFullName();
    }
}

}  // namespace

// The map holds its entity infos through raw pointers that OnBrokerMessage hands over, so the
// entries are destroyed first, while the map can still reach them, and the map itself after that.
void KVATIConnectionFull::NameMapDeleter::operator()(KVATILegalEntityMap* map) const
{
    if (map == nullptr)
        return;
    map->clearAndDestroy();
    delete map;
}

// The receiver is this connection or one of its hosted traders, chosen by the caller. `carrier` is
// just the word that starts the log lines. The payload comes by reference, so both callers test it
// for null beforehand.
void KVATIConnectionFull::DeliverPayload(KVATIConnection& receiver, KVATPMessage& payload, const char* carrier)
{
    // Only the type and command are named: the payload may carry a user's
    // details, which stay out of the log.
    if (IsObserverType(payload.GetType())) {
        // Unwrapping stops after one level: a nested observer message is logged and dropped, not
        // dispatched once more for every layer it contains.
        LogTopic(API_TRADER_TOPIC, std::string(carrier) + " message carrying an observer message dropped");
        return;
    }
    if (!receiver.Message(&payload))
        LogTopic(API_TRADER_TOPIC, std::string(carrier) + " payload of message type " +
                                       std::to_string(payload.GetType()) + " not handled");
}

// Picks the receiver in steps: an accepted or rejected connect reply goes by user name; failing
// that, the message's session list is compared with the hosted traders; failing that, this
// connection takes the payload itself, unless it is a connect reply.
void KVATIConnectionFull::OnObserverMessage(KVATPObserverMessage* message)
{
    KVATPMessage* payload = message->GetPayloadMessage();
    if (payload == nullptr)
        return;
    std::shared_ptr<KVATIConnectionLight> receiver;
    const bool connectReply = payload->GetType() == KVATPConnectReplyMessage::MESSAGE_TYPE;
    if (connectReply) {
        auto* reply = dynamic_cast<KVATPConnectReplyMessage*>(payload);
        // The session search below passes over traders without a valid session ID, so the user
        // name is the way to find a trader that has none yet. A failed cast or another command
        // leaves the receiver empty and falls through to that search.
        if (reply != nullptr && (reply->GetCmd() == KVATPSystemCommand::CONNECTION_ACCEPTED ||
                                 reply->GetCmd() == KVATPSystemCommand::CONNECTION_REJECTED))
            receiver = HoldTrader(reply->GetUsername());
    }
    if (receiver == nullptr) {
        const std::vector<std::shared_ptr<KVATIConnectionLight>> traders = HoldTraders();
        // The order of the message's list decides, not that of the traders: with sessions A and B
        // listed and both hosted, the trader of A gets the payload. Only valid session IDs are
        // compared, so an unset ID cannot match an unset one.
        for (auto* node = message->GetTraderSessionList().head; node != nullptr && receiver == nullptr;
             node = node->next)
            for (const auto& trader : traders)
                if (trader->GetSessionId().IsValid() && trader->GetSessionId() == node->value) {
                    receiver = trader;
                    break;
                }
    }
    // Without this exit the fallback below would hand the reply to this connection, as though it
    // answered a connect of its own.
    if (receiver == nullptr && connectReply) {
        LogTopic(API_TRADER_TOPIC, "Observer message with a connect reply for no hosted trader dropped");
        return;
    }
    DeliverPayload(receiver != nullptr ? static_cast<KVATIConnection&>(*receiver) : *this, *payload, "Observer");
}

// No trader is looked up here: a client observer payload goes to this connection, and a message
// without payload is ignored.
void KVATIConnectionFull::OnClientObserverMessage(KVATPClientObserverMessage* message)
{
    if (KVATPMessage* payload = message->GetPayloadMessage())
        DeliverPayload(*this, *payload, "Client Observer");
}

void KVATIConnectionFull::OnUserStatusMessage(KVATPUserStatusMessage* message)
{
    const char* user = message->GetUsername();
    // A missing or empty name identifies no trader, so the message ends here.
    if (user == nullptr || *user == '\0')
        return;
    // The cast fixes the overload, so the trader receives the status as a routable message. A user
    // who is not hosted here is passed over without a log line, unlike in OnRegisterBrokerMessage.
    if (const std::shared_ptr<KVATIConnectionLight> trader = HoldTrader(user))
        trader->Message(static_cast<KVATPRoutableMessage*>(message));
}

void KVATIConnectionFull::OnRegisterBrokerMessage(KVATPRegisterBrokerMessage* message)
{
    const char* trader = message->GetTraderInfo().getUserName().c_str();
    {
        // The inner block closes this record before the trader is looked up, so it is not open
        // while the trader handles the message.
        KVATUTransRecord record(TransLog());
        TransLog() << (Prefix() + "\n\t" + CommandText(message->GetCmd()) + " " + trader + "\n").c_str();
    }
    if (const std::shared_ptr<KVATIConnectionLight> light = HoldTrader(trader)) {
        light->Message(static_cast<KVATPRoutableMessage*>(message));
        return;
    }
    KVATUTransRecord record(TransLog());
    TransLog() << (Prefix() + "\n\tFailed to deliver Register Broker message to trader\n").c_str();
}

// Does two separate jobs: with the flag set, any command that brings an entity refreshes the name
// map; then three commands also reach the application. With the flag off the callbacks still come,
// but no map is built and waterfalls carry no names.
void KVATIConnectionFull::OnBrokerMessage(KVATPBrokerMessage* message)
{
    const KVATI_LE_INFO_DESC* entity = message->GetLEInfo();
    if (entity == nullptr) {
        LogTopic(API_TRADER_TOPIC, "Broker message without a legal entity ignored");
        return;
    }
    if ((GetTradingSessionInfo().getTradeControlFlags() & BROKER_OMBRIX_ENABLED) != 0) {
        // A trader's decoding on another thread reads the names.
        KVMutexLockGuard guard(RecordLock());
        // Created by the first entity that arrives with the flag set. OnWaterfallMessage takes a
        // missing map to mean that there are no names to give.
        if (!m_nameMap)
            m_nameMap.reset(new KVATILegalEntityMap(true, 64));
        KVATIParticipantLegalEntityInfo* known = nullptr;
        const int id = static_cast<int>(entity->legalEntityId);
        // A known entity is updated in its existing object, so the pointer stored in the map stays
        // the same.
        if (m_nameMap->findValue(id, known) && known != nullptr) {
            known->setDetails(entity->name, entity->shortName, entity->code);
        } else {
            // The unique_ptr owns the new entry until the map has it; if the removal or the
            // insertion throws, the entry is still freed.
            std::unique_ptr<KVATIParticipantLegalEntityInfo> added(new KVATIParticipantLegalEntityInfo(
                entity->name, entity->shortName, entity->code, entity->legalEntityId));
            // Reaching this branch with the key present means that its value is null, so the key
            // is cleared before the insertion.
            m_nameMap->remove(id);
            m_nameMap->insertKeyAndValue(id, added.get());
            known = added.release();
        }
        // Users are set one at a time, on new and known entities alike. A user missing from the
        // message is not removed here.
        if (entity->users != nullptr)
            for (uint32_t i = 0; i < entity->numUsers; ++i)
                known->setUser(entity->users[i]);
    }
    // The lock was released with the block above, so the callback runs without it and already
    // finds the map updated.
    const unsigned int cmd = message->GetCmd();
    if (cmd == KVATPSystemCommand::BROKER_LEGAL_ENTITY_REFRESH || cmd == KVATPSystemCommand::BROKER_ENABLE_USER ||
        cmd == KVATPSystemCommand::BROKER_DISABLE_USER) {
        KVATI_CMD_STATUS_DESC status{0, nullptr};
        InvokeCallback(cmd, &status, const_cast<KVATI_LE_INFO_DESC*>(entity), nullptr);
    }
}

void KVATIConnectionFull::OnWaterfallMessage(KVATPWaterfallMessage* message)
{
    KVATI_WATERFALL_DESC& desc = message->GetWaterfallDesc();
    // The descriptor belongs to the message and is changed in place. Null is what the application
    // sees unless the login is a broker and a name map exists.
    desc.participants = nullptr;
    KVATI_WATERFALL_PARTICIPANTS_DESC names;
    // FillSide leaves unknown texts untouched, so the zeroing makes them null: with a known buyer
    // and an unknown seller entity, the buyer's entity names are set and all four seller texts are
    // null.
    std::memset(&names, 0, sizeof names);
    KVATIUserSession* login = GetLogin();
    if (m_nameMap && login != nullptr && login->GetUserType() == KVATPUserType::BROKER) {
        FillSide(*m_nameMap, message->GetBuyerLE(), message->GetBuyerId(), names.buyerUserName, names.buyerFullUserName,
                 names.buyerLegalEntityName, names.buyerLegalEntityShortName);
        FillSide(*m_nameMap, message->GetSellerLE(), message->GetSellerId(), names.sellerUserName,
                 names.sellerFullUserName, names.sellerLegalEntityName, names.sellerLegalEntityShortName);
        desc.participants = &names;
    }
    // The names live on this stack only: the message must not keep them.
    struct Detach {
        KVATI_WATERFALL_DESC& desc;
        // A destructor clears the pointer also when the callback throws. `detach` is declared
        // after `names`, so it runs while `names` still exists.
        ~Detach() { desc.participants = nullptr; }
    } detach{desc};
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    InvokeCallback(message->GetCmd(), &status, &desc, nullptr);
}

// For each user the subscription table is updated first, then its entry is read under the table's
// lock into a local descriptor, and the callback runs after the lock is released.
void KVATIConnectionFull::OnSubscribedUserMessage(KVATPSubscribeUserMessage* message)
{
    const unsigned int cmd = message->GetCommand();
    if (cmd != SUBSCRIBE_USER_ACCEPTED && cmd != SUBSCRIBE_USER_UPDATE)
        return;
    KVATIUserSession* login = GetLogin();
    if (login == nullptr)
        return;
    std::string accepted;
    KVATISubscribedConnectionManager& table = SubscribedConnections();
    for (auto* node = message->GetSubscribedUsers().head; node != nullptr; node = node->next) {
        if (node->value == nullptr)
            continue;
        const KVATPSubscribedUserDetails& details = *node->value;
        // Owned here: the update's user name points into it, and it outlives
        // the table entry that a logout removes before the callback.
        KVATPUserInfo user;
        // Users the login has no subscription record for are skipped. A match is copied into
        // `user`.
        if (!login->GetSubscribedUserInfo(details.getUserName(), user))
            continue;
        // Visibility decides only about the log line and the callback. The table and the session
        // registration are kept up for invisible users too.
        const bool visible = KVATISubscribedUserSession::isVisible(user);
        if (cmd == SUBSCRIBE_USER_ACCEPTED && visible)
            accepted += std::string(user.getUserName().c_str()) + " ";
        // Comes before the lookup, so the entry read below reflects this message.
        table.update(user, details);
        KVATI_SUBSCRIBED_USER_UPDATE_DESC update;
        std::memset(&update, 0, sizeof update);
        {
            KVMutexLockGuard guard(table.getLock());
            KVATISubscribedUserConnection* entry = nullptr;
            if (!table.find(details.getTSSessionId(), entry) || entry == nullptr)
                continue;
            // Switched on by the first user of another type than the trade feed; nothing here
            // switches it off again.
            if (user.getUserType() != KVATISubscribedUserConnection::TRADEFEED_USER_TYPE)
                KVATIPreferences::instance().enableMultiUserDecode(true);
            // A copy, because the entry may be destroyed below while the ID is still in use.
            const KVATPTSSessionId id = entry->getTSSessionID();
            // Stays 0 when the registration throws, or when a user who is not logged in has no
            // valid session ID.
            unsigned int connectionId = 0;
            try {
                if (entry->getUserState() == KVATISubscribedUserConnection::LOGGED_IN)
                    connectionId = login->RegisterTradingSessionId(user.getUserName(), GetTradingSystemId(), id);
                else if (id.IsValid())
                    login->UnregisterTradingSessionId(message->GetTradingSystem(), id, connectionId);
            } catch (const KVATUException&) {
                // The update still reaches the application.
            }
            update.connectionId = connectionId;
            update.tradingSystemId = GetTradingSystemId();
            update.userName = user.getUserName().c_str();
            update.userState = entry->getUserState();
            update.flags = entry->getFlags();
            update.relationshipType = user.getUserRelationshipType();
            update.sessionId = id.GetExtSessionId();
            update.legacySessionId = id.GetLegacyId();
            // Must stay the last use of the entry: state, flags and session ID are already in
            // `update`, which is all that the code after the lock reads.
            if (entry->getUserState() == KVATISubscribedUserConnection::LOGGED_OUT)
                table.removeAndDestroy(*entry);
        }
        if (!visible)
            continue;
        std::ostringstream line;
        line << Prefix() << ": SubscribeUser update: User [" << update.userName << "] Session ID ["
             << KVATPTSSessionId(update.sessionId, update.legacySessionId) << "] Connection ID [" << update.connectionId
             << "]: " << KVATPNameMap::UserStatusToString(static_cast<unsigned char>(update.userState));
        KVATILogTopicLine(API_EXT_DEC_TOPIC, line.str());
        // The application gets the update command also when the message was an acceptance, with no
        // status.
        InvokeCallback(SUBSCRIBE_USER_UPDATE, nullptr, &update, nullptr);
    }
    // Holds the visible users of an acceptance, each followed by a blank: U1 and U2 give "U1 U2 ".
    // Names are added before the table lookup, so a user without an entry is listed too.
    if (API_EXT_DEC_TOPIC.IsEnabled() && !accepted.empty()) {
        KVATUTransRecord record(TransLog());
        TransLog() << (Prefix() + "\n\tSubscribe Users Accepted: " + accepted + "\n").c_str();
    }
}
