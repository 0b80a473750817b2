// A broker's trader: a connection without a link of its own, carried over
// the broker's full connection. Connecting registers the broker for the
// trader; every request of the trader leaves wrapped in an observer message
// addressed with the broker's trading-session id.

#include "connections/core/connection_light.h"
#include "connections/core/connection_full.h"

#include "connections/core/connection_log_printers.h"
#include "connections/core/login_connections.h"
#include "engine/common/api_topics.h"
#include "engine/common/application_identity.h"
#include "engine/logins/login_host.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/user_types.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/user_records.h"
#include "protocol/session/user_status_message.h"
#include "protocol/trading/observer_message.h"
#include "protocol/trading/register_message.h"
#include "utilities/errors/error_codes.h"

#include <cstring>
#include <new>
#include <sstream>

namespace {

// The first pair are the commands BrokerRequest puts into outgoing messages; the second pair are
// never sent from here but are the events OnUserStatusMessage reports through the callback.
constexpr unsigned int REGISTER_OBSERVER = KVATPUserCommand::REGISTER_OBSERVER;
constexpr unsigned int UNREGISTER_OBSERVER = KVATPUserCommand::UNREGISTER_OBSERVER;
constexpr unsigned int ADD_OBSERVER = KVATPSystemCommand::ADD_OBSERVER;
constexpr unsigned int REMOVE_OBSERVER = KVATPSystemCommand::REMOVE_OBSERVER;

}  // namespace

KVATIConnectionLight::KVATIConnectionLight(KVATILoginHost* manager, KVATIUserSession* login,
                                           const KVATIUserSessionInfo& traderInfo, KVATIConnectionFull* broker,
                                           const KVATITradingSessionInfo& tradingInfo,
                                           KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : KVATIConnection(manager, login, traderInfo, tradingInfo, marketData, userIdCache), m_broker(broker)
{
    // Takes a copy of the id as it stands at construction; a later change reaches that copy only
    // through SetBrokerSessionId. Without a broker connection the field keeps its default until
    // then.
    if (broker != nullptr)
        m_brokerSessionId = broker->GetSessionId();
}

// OutboundMessage addresses the trader's requests with the id stored here, so it has to be renewed
// when the broker gets a new trading session, or they go out under the old one.
void KVATIConnectionLight::SetBrokerSessionId(const KVATPTSSessionId& id)
{
    KVMutexLockGuard guard(RecordLock());
    m_brokerSessionId = id;
}

KVATPTSSessionId KVATIConnectionLight::GetBrokerSessionId() const
{
    // Returned by value, so the copy is complete before the lock is let go.
    KVMutexLockGuard guard(RecordLock());
    return m_brokerSessionId;
}

// The entity name map a trader decodes with belongs to the broker's connection (see GetLENameMap),
// so the whole decode runs under the broker's record lock. That lock is therefore taken before any
// the base decode takes; taking them the other way round elsewhere could deadlock.
void* KVATIConnectionLight::Decode(const KVATI_DECODE_DATA_DESC& data)
{
    if (m_broker == nullptr)
        return KVATIConnection::Decode(data);
    KVMutexLockGuard guard(m_broker->RecordLock());
    return KVATIConnection::Decode(data);
}

KVATIConnectionLight::~KVATIConnectionLight() = default;

// Builds the start of each trader log line, leaving out what is not known yet: trader T1 of broker
// B1 on system 5 gives "Trader [T1] Broker [B1] TS [5] " before a session exists, and the session
// part follows once the id is valid. Empty without a login, which supplies the broker's name.
std::string KVATIConnectionLight::TraderPrefix() const
{
    KVATIUserSession* login = GetLogin();
    if (login == nullptr)
        return std::string();
    std::ostringstream os;
    os << "Trader [" << GetUsername() << "] Broker [" << login->GetName() << "] ";
    if (GetTradingSystemId() != 0)
        os << "TS [" << GetTradingSystemId() << "] ";
    // One snapshot serves both the validity test and the output, so a session change in between
    // cannot print an id that was not tested.
    const KVATPTSSessionId id = SessionIdSnapshot();
    if (id.IsValid())
        os << "TS Session [" << GetId() << ":" << id << "] ";
    return os.str();
}

void KVATIConnectionLight::LogTrader(const std::string& text) const
{
    KVATILogTopicLine(API_TRADER_TOPIC, TraderPrefix() + text);
}

// Builds the message for both registering (status 1) and unregistering (status 0); the caller
// sends it. The login is used unchecked, so callers must have ruled out a null one first. Running
// out of memory becomes KVATI_ERR_NO_MEMORY with the caller's failure text; other exceptions pass
// through.
std::unique_ptr<KVATPMessage> KVATIConnectionLight::BrokerRequest(unsigned int command, unsigned char userStatus,
                                                                  const char* failure) const
{
    const KVATIUserSessionInfo& trader = GetUserSessionInfo();
    const KVATPUserIdInfo& identity = trader.getUserInfo();
    const unsigned int ts = GetTradingSystemId();
    KVATIUserSession* login = GetLogin();
    try {
        // The trader's password stays out of the registration.
        const KVATPUserInfo user(userStatus, identity.userName(), KVATUString(), KVATUString(),
                                 static_cast<unsigned char>(identity.userType()), GetPref(), trader.getLegalEntityId(),
                                 trader.getLegalEntityName(), trader.getLegalEntityNickname(),
                                 identity.managedUserType(), trader.getRFQUserTierId(ts), trader.getRFQPermission(ts));
        const KVATPIdentInfo ident = KVATIApplicationIdentity::CurrentIdentification();
        // Session id and names come from the broker's connection as they are now; the stored id
        // and the login's names stand in only when there is no such connection.
        const KVATPTSSessionId brokerSession = m_broker != nullptr ? m_broker->GetSessionId() : m_brokerSessionId;
        const char* brokerName = m_broker != nullptr ? m_broker->GetUsername() : login->GetName();
        const char* brokerFullName = m_broker != nullptr ? m_broker->GetFullName() : login->GetFullName();
        return std::unique_ptr<KVATPMessage>(new KVATPRegisterBrokerMessage(
            command, login->GetSessionId(), brokerSession, ts, user, brokerName, brokerFullName, ident));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, failure);
    }
}

// Asks for registration and returns without waiting; the state moves to onLine only when
// OnConnectReplyMessage gets the acceptance. The initial flag decides only whether the transaction
// log gets an entry.
void KVATIConnectionLight::SendConnect(bool initial)
{
    if (initial) {
        KVATUTransRecord record(TransLog());
        TransLog() << (Prefix() + "\n\tRegistering broker for trader " + GetUsername() + "\n").c_str();
    }
    if (IsCountedConnectEvent())
        LogTrader("Registering broker " + RejectedConnectText());
    KVATIUserSession* login = GetLogin();
    // The hold lasts to the end of the method, so the broker's connection stays alive while the
    // request is built and sent.
    const KVATILoginConnections::HeldFullConnection full =
        login != nullptr ? KVATILoginConnections::HoldConnection(*login, GetTradingSystemId()) : nullptr;
    // A null login also ends here, because it leaves full null; BrokerRequest below relies on
    // that. Returning is no error to the caller.
    if (full == nullptr || !full->IsOnline()) {
        // Registered when the broker's connection is next accepted.
        LogTrader("Registering broker for trading system failed as primary login is not connected to this "
                  "trading system");
        return;
    }
    std::unique_ptr<KVATPMessage> request =
        BrokerRequest(REGISTER_OBSERVER, 1, "Failed to allocate memory for trading system register broker message");
    // Ownership is given up only after the call has returned: if it throws, request still deletes
    // the message.
    Manager()->OutboundMessage(request.get());
    request.release();
}

// Ignores the flags and the reason. The broker's connection must exist but, unlike in SendConnect,
// need not be on line. The state is left alone here; it changes when the reply arrives.
void KVATIConnectionLight::SendDisconnect(unsigned int, const char*)
{
    {
        KVATUTransRecord record(TransLog());
        TransLog() << (Prefix() + "\n\tUnregister broker for trading system\n").c_str();
    }
    LogTrader("Unregister broker");
    KVATIUserSession* login = GetLogin();
    if (login == nullptr || KVATILoginConnections::HoldConnection(*login, GetTradingSystemId()) == nullptr) {
        LogTrader("Unregistering broker for trading system failed as primary login is not connected to this "
                  "trading system");
        return;
    }
    try {
        std::unique_ptr<KVATPMessage> request = BrokerRequest(
            UNREGISTER_OBSERVER, 0, "Failed to allocate memory for trading system unregister broker message");
        login->SendMessageToSM(request.release());
    } catch (const KVATUException&) {
        // Logged and passed on, so the caller learns that the unregistration did not go out;
        // KVATIConnectionFull::DetachTrader removes the trader even then.
        LogTrader("Failed to send unregister broker request");
        throw;
    }
}

void KVATIConnectionLight::OutboundMessage(KVATPMessage* message)
{
    // Takes ownership before anything can throw, so the message is deleted on every path out,
    // including the missing login below.
    std::unique_ptr<KVATPMessage> request(message);
    KVATIUserSession* login = GetLogin();
    // A request that cannot leave is a failure, not a success.
    if (login == nullptr)
        throw KVATUException(KVATI_ERR_SESSION_LOST, KVATUErr::ERROR, "Connection is down");
    std::unique_ptr<KVATPMessage> observer;
    try {
        // The wrapper repeats the inner request's command. The request itself stays owned here and
        // is deleted when the method ends, whether or not the wrapper was sent.
        observer.reset(new KVATPObserverMessage(request->GetCmd(), login->GetSessionId(), GetBrokerSessionId(),
                                                GetTradingSystemId(), request.get(), KVATPRoutableMessage::TS_POST,
                                                KVATPObserverMessage::MESSAGE_TYPE));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for trading system observer message");
    }
    login->SendMessageToSM(observer.release());
}

const KVATILegalEntityMap* KVATIConnectionLight::GetLENameMap() const
{
    // A borrowed pointer: the broker's connection owns the map and deletes it whenever it is
    // accepted anew, so callers must not keep it.
    return m_broker != nullptr ? m_broker->GetLENameMap() : nullptr;
}

// Suppresses the own-entity marker only when every test passes: the login is a broker, the
// highlight flag is off, the trader is actively or passively managed, and the entities differ.
// With those first three met, broker entity 10 and trader entity 20 suppress it, while 10 and 10
// keep the inherited preference.
KVATIDecode::ConnectionIdPreference KVATIConnectionLight::GetDecodeConnectionIdPreference() const
{
    const KVATIDecode::ConnectionIdPreference inherited = KVATIConnection::GetDecodeConnectionIdPreference();
    KVATIUserSession* login = GetLogin();
    if (login == nullptr || m_broker == nullptr || login->GetUserType() != KVATPUserType::BROKER)
        return inherited;
    // The flag is read from the broker's trading session, not from the trader's own.
    if (m_broker->GetTradingSessionInfo().IsInternalTradeControlFlagSet(
            KVATPInternalTradeControlFlag::ENABLE_BROKER_LE_HIGHLIGHT))
        return inherited;
    const unsigned int managed = GetUserSessionInfo().getUserInfo().managedUserType();
    if (managed != KVATPManagedUserType::ACTIVE_MANAGED && managed != KVATPManagedUserType::PASSIVE_MANAGED)
        return inherited;
    if (m_broker->GetLegalEntityId() == GetLegalEntityId())
        return inherited;
    return KVATIDecode::SUPPRESS_OWN_ENTITY_MARKER;
}

// Session data and state are updated before the callback in each case, so a client that queries
// the connection from its callback sees the new values. The info passed is a local and ends with
// this call.
void KVATIConnectionLight::OnConnectReplyMessage(KVATPConnectReplyMessage* reply)
{
    const unsigned int cmd = reply->GetCmd();
    const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
    KVATI_INTERNAL_CONNECT_INFO info;
    switch (cmd) {
    case KVATPSystemCommand::CONNECTION_ACCEPTED:
        // Both changes are made in one update, so the new session is not seen with the RFQ
        // registration of the previous one.
        UpdateTradingInfo([reply](KVATITradingSessionInfo& ts) {
            ts.SetSessionInfo(*reply);
            ts.setRFQRegistered(false);
        });
        StoreCheckoutBusinessNames(*reply);
        SetState(onLine);
        FillConnectInfo(info, *reply, true);
        LogTrader("Connection Accepted");
        Printer().Log(cmd, status, &info);
        InvokeCallback(cmd, status, &info, nullptr);
        return;
    case KVATPSystemCommand::CONNECTION_REJECTED:
        // Rejections while re-registering an accepted trader stay quiet.
        if (!GetSessionId().IsValid())
            InvokeCallback(cmd, status, const_cast<char*>(reply->GetSessionId()), nullptr);
        return;
    case KVATPSystemCommand::CONNECTION_TERMINATED:
    case KVATPSystemCommand::DISCONNECT_ACCEPTED:
    case KVATPSystemCommand::DISCONNECT_REJECTED:
        // An entity update still running is closed first, since the connection it belongs to is
        // going down.
        if (LegalEntities().IsUpdating())
            LegalEntities().SetUpdateCompleted();
        // Command and status together decide whether this is final (terminated) or the trader is
        // merely offLine.
        SetState(EndsConnection(cmd, status) ? terminated : offLine);
        FillConnectInfo(info, *reply, false);
        LogTrader(CommandText(cmd));
        Printer().Log(cmd, status, static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        InvokeCallback(cmd, status, &info, nullptr);
        return;
    case KVATPSystemCommand::CONNECTION_MODIFIED:
        // Unlike an acceptance, a modification leaves both the state and the RFQ registration as
        // they are.
        UpdateTradingInfo([reply](KVATITradingSessionInfo& ts) { ts.SetSessionInfo(*reply); });
        SetTradeControlFlags(reply->GetTradeFlags(), false);
        StoreCheckoutBusinessNames(*reply);
        LogTrader("Connection Modified");
        FillConnectInfo(info, *reply, true);
        // Cleared after FillConnectInfo, which would otherwise decide what the callback sees here.
        info.defaultInstrumentData = nullptr;
        Printer().Log(cmd, status, &info);
        InvokeCallback(cmd, status, &info, nullptr);
        return;
    default:
        LogTrader(CommandText(cmd));
        Printer().Log(cmd, static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr),
                      static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        // Other commands reach the client with their status but no data, and change no state.
        InvokeCallback(cmd, status, nullptr, nullptr);
        return;
    }
}

// Only reports the reply to the client; the trader's state follows the connect replies.
void KVATIConnectionLight::OnRegisterBrokerMessage(KVATPRegisterBrokerMessage* message)
{
    LogTrader("Register broker message received by lightweight connection");
    KVATI_INTERNAL_CONNECT_INFO info;
    // Fields not set below reach the client as zero or null, for example numFeatures 0 when the
    // system has no feature list.
    std::memset(&info, 0, sizeof info);
    info.connectionId = GetId();
    info.tradingSystemId = GetTradingSystemId();
    info.tradingSystemDescription = GetUserSessionInfo().getTSDescription(info.tradingSystemId);
    info.tradeControlFlags = GetTradingSessionInfo().getTradeControlFlags();
    if (const KVATI_FEATURE_LIST_DESC* features = GetUserSessionInfo().getTSFeatures(GetTradingSystemId())) {
        info.numFeatures = features->count;
        info.features = features->features;
    }
    // The reply's own status: a refused registration is not a success.
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    message->GetCmdStatus().fill(status);
    // Lets the client tell "no text" from an empty one by testing for null.
    if (!message->GetCmdStatus().hasText())
        status.text = nullptr;
    InvokeCallback(message->GetCmd(), &status, &info, nullptr);
}

// Nothing is unpacked here: the broker's full connection opens observer messages and hands the
// trader the payload, so a carrier arriving at this level is only logged.
void KVATIConnectionLight::OnObserverMessage(KVATPObserverMessage*)
{
    LogTrader("Observer message received by lightweight connection");
}

void KVATIConnectionLight::OnClientObserverMessage(KVATPClientObserverMessage*)
{
    LogTrader("Client Observer message received by lightweight connection");
}

// Makes one callback for each user, in list order; an empty list makes none. Status 1 reports
// ADD_OBSERVER and any other value REMOVE_OBSERVER, so users with statuses 1 and 0 give an add,
// then a remove.
void KVATIConnectionLight::OnUserStatusMessage(KVATPUserStatusMessage* message)
{
    for (auto* node = message->GetUserList().head; node != nullptr; node = node->next) {
        const KVATPUserInfo& user = node->value;
        const unsigned int event = user.getUserStatus() == 1 ? ADD_OBSERVER : REMOVE_OBSERVER;
        {
            // The text is put together before the record is opened, and the block closes the
            // record before the client's callback runs.
            std::ostringstream body;
            body << Prefix() << "\n\t" << CommandText(event) << "\n";
            user.writeToStream(body);
            KVATUTransRecord record(TransLog());
            TransLog() << body.str().c_str();
        }
        KVATI_OBSERVER_USER_INFO_DESC observed;
        std::memset(&observed, 0, sizeof observed);
        user.fill(observed);
        KVATI_CMD_STATUS_DESC status{0, nullptr};
        InvokeCallback(event, &status, &observed, nullptr);
    }
}
