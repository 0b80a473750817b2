#include "connections/connection.h"

#include "engine/api_topics.h"
#include "engine/application_object.h"
#include "engine/manager.h"
#include "engine/preferences.h"
#include "engine/user_session.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/subscribe_user_messages.h"

#include <algorithm>
#include <new>
#include <sstream>

namespace {

std::atomic<uint32_t> g_nextConnectionId{1};

std::string Prefixed(const KVATIConnection& connection, const char* text)
{
    std::ostringstream line;
    line << connection << text;
    return line.str();
}

}  // namespace

KVATIConnection::KVATIConnection(KVATIManager* manager, KVATIUserSession* login,
                                 const KVATIUserSessionInfo& userInfo, const KVATITradingSessionInfo& tradingInfo,
                                 KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : m_manager(manager), m_login(login), m_userInfo(userInfo), m_tradingInfo(tradingInfo),
      m_marketData(marketData), m_userIdCache(userIdCache)
{
    m_tradingInfo.setConnectionId(AllocateConnectionId());
}

KVATIConnection::~KVATIConnection()
{
    m_pendingDestruction = true;
}

unsigned int KVATIConnection::AllocateConnectionId()
{
    uint32_t id = g_nextConnectionId.load();
    while (!g_nextConnectionId.compare_exchange_weak(id, id >= 0xFFFFFFFEu ? 1u : id + 1)) {
    }
    return id;
}

KVATIConnection::LineState KVATIConnection::GetState() const
{
    KVMutexLockGuard guard(m_stateLock);
    return m_state;
}

void KVATIConnection::SetState(LineState state)
{
    KVMutexLockGuard guard(m_stateLock);
    m_state = state;
}

void* KVATIConnection::Decode(const KVATI_DECODE_DATA_DESC&)
{
    return nullptr;
}

void KVATIConnection::DeliverStatus(int status, unsigned int)
{
    if ((status == 12 || status == KVATI_ERR_SESSION_LOST) && GetState() == onLine)
        SetState(offLine);
}

void KVATIConnection::GetCounterpartyState(uint16_t, unsigned int, unsigned int& ownerType, unsigned int& bidState,
                                           unsigned int& askState)
{
    ownerType = 0;
    bidState = 0;
    askState = 0;
}

void KVATIConnection::Message(KVATPConnectReplyMessage* reply)
{
    if (reply == nullptr)
        return;
    switch (reply->GetCmd()) {
    case 24:
        m_tradingInfo.SetSessionInfo(*reply);
        SetState(onLine);
        break;
    case 26: {
        const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
        SetState(status != nullptr && status->status == 12 ? offLine : terminated);
        break;
    }
    case 25:
    case 27:
    case 28:
        SetState(offLine);
        break;
    default:
        break;
    }
}

void KVATIConnection::Message(KVATPNotifyMessage*) {}
void KVATIConnection::Message(KVATPTextMessage*) {}
void KVATIConnection::Message(KVATPUserMessage*) {}
void KVATIConnection::Message(KVATPUserTraceRouteMessage*) {}
void KVATIConnection::Message(KVATPGiveupMatrixMessage*) {}

bool KVATIConnection::Message(KVATPRoutableMessage*)
{
    return false;
}

int KVATIConnection::Post(unsigned int command, void*, unsigned int)
{
    if (!IsOnline())
        throw KVATUException(KVATI_ERR_NOT_ONLINE, KVATUErr::ERROR,
                             ("Cannot post command " + std::to_string(command) + " - Trading system " +
                              std::to_string(GetTradingSystemId()) + " is not on-line")
                                 .c_str());
    throw KVATUException(KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::ERROR,
                         ("Command " + std::to_string(command) + " not supported").c_str());
}

void KVATIConnection::Restore()
{
    const LineState state = GetState();
    if (state != offLine && state != reconnecting)
        return;
    KVATILogTopicLine(API_RECOVERY_TOPIC, Prefixed(*this, "Attempting to restore connection to trading system"));
    SendConnect(true);
}

void KVATIConnection::SetTradeControlFlags(unsigned int flags, bool)
{
    m_tradingInfo.setTradeControlFlags(flags);
}

void KVATIConnection::SendDisconnect(unsigned int disconnectFlags, const char* reason)
{
    std::unique_ptr<KVATPMessage> message;
    try {
        message.reset(new KVATPDisconnectMessage(m_login != nullptr ? m_login->GetSessionId() : "", GetSessionId(),
                                                 GetTradingSystemId(), disconnectFlags, reason,
                                                 m_userInfo.getUsername().c_str()));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for trading system disconnect message");
    }
    OutboundMessage(message.get());
    message.release();
}

void KVATIConnection::OutboundMessage(KVATPMessage* message)
{
    std::unique_ptr<KVATPMessage> owned(message);
    if (m_manager == nullptr)
        return;
    m_manager->OutboundMessage(owned.get());
    owned.release();
}

void KVATIConnection::WritePrefix(std::ostream& os) const
{
    if (m_login == nullptr)
        return;
    os << *m_login;
    if (GetTradingSystemId() != 0)
        os << "TS [" << GetTradingSystemId() << "] ";
    if (GetSessionId().IsValid())
        os << "TS Session [" << GetId() << ":" << GetSessionId() << "] ";
}

std::ostream& operator<<(std::ostream& os, const KVATIConnection& connection)
{
    connection.WritePrefix(os);
    return os;
}

// ---------------------------------------------------------------- full

KVATIConnectionFull::KVATIConnectionFull(KVATIManager* manager, KVATIUserSession* login,
                                         const KVATIUserSessionInfo& userInfo,
                                         const KVATITradingSessionInfo& tradingInfo,
                                         KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : KVATIConnection(manager, login, userInfo, tradingInfo, marketData, userIdCache)
{
}

KVATIConnectionFull::~KVATIConnectionFull() = default;

void KVATIConnectionFull::SendConnect(bool)
{
    const KVATIUserSessionInfo& user = GetUserSessionInfo();
    KVATIUserSession* login = GetLogin();
    std::unique_ptr<KVATPMessage> message;
    try {
        const KVATPIdentInfo ident = KVATIApp::Instance() != nullptr ? KVATIApp::Instance()->GetIdentification()
                                                                     : KVATPIdentInfo();
        const char* tag = user.getUserTag().c_str();
        message.reset(new KVATPConnectMessage(login != nullptr ? login->GetSessionId() : "", GetTradingSystemId(),
                                              GetTradingSessionInfo().getTradingPref(), user.getPassword().c_str(),
                                              user.getUsername().c_str(), ident, *tag != '\0' ? tag : nullptr,
                                              !KVATIPreferences::instance().compatibilityLegacyLoginFormat()));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for trading system connection message");
    }
    OutboundMessage(message.release());
}

void KVATIConnectionFull::ForceReconnect()
{
    if (GetState() != offLine)
        return;
    KVATILogTopicLine(API_RECONNECTION_TOPIC, Prefixed(*this, "Attempting to force reconnect for connection "));
    SendConnect(false);
}

void KVATIConnectionFull::Message(KVATPConnectReplyMessage* reply)
{
    KVATIConnection::Message(reply);
}

KVATIConnectionLight* KVATIConnectionFull::FindTrader(const char* traderName) const
{
    if (traderName == nullptr)
        return nullptr;
    for (const auto& trader : m_traders)
        if (trader->GetUserSessionInfo().getUsername().compareTo(traderName, KVATUString::exact) == 0)
            return trader.get();
    return nullptr;
}

void KVATIConnectionFull::AddTrader(KVATIConnectionLight* trader)
{
    if (trader != nullptr)
        m_traders.emplace_back(trader);
}

void KVATIConnectionFull::DetachTrader(const char* traderName, unsigned int disconnectFlags, const char* reason)
{
    KVATIConnectionLight* trader = FindTrader(traderName);
    if (trader == nullptr)
        return;
    auto it = std::find_if(m_traders.begin(), m_traders.end(), [trader](const auto& t) { return t.get() == trader; });
    std::unique_ptr<KVATIConnectionLight> owned = std::move(*it);
    m_traders.erase(it);
    owned->SendDisconnect(disconnectFlags, reason);
}

KVATIConnectionLight* KVATIConnectionFull::FindConnection(unsigned int id) const
{
    for (const auto& trader : m_traders)
        if (trader->GetId() == id)
            return trader.get();
    return nullptr;
}

void KVATIConnectionFull::SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>& users)
{
    if (users.entryCount == 0)
        return;
    try {
        KVATIUserSession* login = GetLogin();
        std::unique_ptr<KVATPMessage> message(new KVATPSubscribeUserMessage(
            58, GetUserSessionInfo().getUsername().c_str(), login != nullptr ? login->GetSessionId() : "", users,
            GetSessionId(), GetTradingSystemId()));
        OutboundMessage(message.release());
    } catch (const std::bad_alloc&) {
        KVATILogTopicLine(API_EXT_DEC_TOPIC, "Failed to send subscribe user message: Failed to allocate memory for "
                                             "Subscribe Users message");
    } catch (const KVATUException& e) {
        KVATILogTopicLine(API_EXT_DEC_TOPIC, std::string("Failed to send subscribe user message: ") + e.GetText());
    }
}

// ---------------------------------------------------------------- light

KVATIConnectionLight::KVATIConnectionLight(KVATIManager* manager, KVATIUserSession* login,
                                           const KVATIUserSessionInfo& traderInfo, KVATIConnectionFull* broker,
                                           const KVATITradingSessionInfo& tradingInfo,
                                           KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : KVATIConnection(manager, login, traderInfo, tradingInfo, marketData, userIdCache), m_broker(broker)
{
}

KVATIConnectionLight::~KVATIConnectionLight() = default;

void KVATIConnectionLight::SendConnect(bool)
{
    // The broker registration for the trader belongs to the trading layer.
}
