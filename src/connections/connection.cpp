#include "connections/connection.h"

#include "connections/connection_log_printers.h"
#include "connections/giveup_matrix.h"
#include "engine/api_topics.h"
#include "engine/application_identity.h"
#include "engine/descriptor_printers.h"
#include "engine/engine_timing.h"
#include "engine/log_manager.h"
#include "engine/manager.h"
#include "engine/market_data_cache.h"
#include "engine/preferences.h"
#include "engine/user_id_cache.h"
#include "engine/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/trading-data/credit_info.h"
#include "protocol/trading-data/exchange_account.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/topic_log.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/randomiser.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <sstream>

namespace {

std::atomic<uint32_t (*)()> g_tickSource{nullptr};

uint32_t Tick()
{
    uint32_t (*tick)() = g_tickSource.load();
    return tick != nullptr ? tick() : KVATITickCount();
}

KVMutexLock& TimingLock()
{
    static KVMutexLock* lock = new KVMutexLock();
    return *lock;
}

KVATIReconnectTiming& CurrentTiming()
{
    static KVATIReconnectTiming* timing = new KVATIReconnectTiming();
    return *timing;
}

constexpr unsigned int RFQ_FEATURE = 1;
constexpr unsigned int INDICATIVE_PRICING_FEATURE = 2;
constexpr unsigned int TRADING_FEATURE = 3;

}  // namespace

const char* KVATIConnection::CommandText(unsigned int command)
{
    return KVATPNameMap::GetPrintString(KVATPNameMap::SystemCommandToString(command));
}

// ---------------------------------------------------------------- base

KVATIConnection::KVATIConnection(KVATIManager* manager, KVATIUserSession* login,
                                 const KVATIUserSessionInfo& userInfo, const KVATITradingSessionInfo& tradingInfo,
                                 KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : m_manager(manager), m_login(login), m_userInfo(userInfo), m_tradingInfo(tradingInfo),
      m_transLog(nullptr), m_marketData(marketData), m_userIdCache(userIdCache)
{
    // Checked before anything uses the manager or the login.
    if (manager == nullptr || login == nullptr || tradingInfo.getTradingCallback() == nullptr)
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             "Cannot create connection - invalid arguments supplied");
    KVATIUserIdCache* tsUsers = &manager->getUserIdCache(tradingInfo.getTradingSystemId());
    if (m_userIdCache == nullptr)
        m_userIdCache = tsUsers;
    if (m_marketData != nullptr)
        m_decoders.reset(
            new KVATIDecoderManager(*m_marketData, *m_userIdCache, m_subscribed, m_tradingInfo, m_userInfo));
    m_traceRoute.reset(new TraceRouteState());
    m_tradingInfo.setConnectionId(AllocateConnectionId());
    if (m_tradingInfo.getTradingPref() == 0)
        m_tradingInfo.setPreferences(m_userInfo.getSystemPref());
    KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "New connection");
}

KVATIConnection::~KVATIConnection()
{
    KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Destroy connection");
    m_pendingDestruction = true;
    for (KVATICreditRejectEntry& entry : m_creditRejects)
        delete[] entry.details.counterpartyIds;
    if (m_marketData != nullptr) {
        try {
            m_marketData->deregisterUserOnline(m_userInfo.getUsername());
        } catch (const KVATUException&) {
            // The cache goes with the session; nothing is left to deregister.
        }
    }
    m_subscribed.clearAndDestroy();
}

const char* KVATIConnection::GetUsername() const
{
    return m_userInfo.getUserInfo().userName().c_str();
}

const char* KVATIConnection::GetFullName() const
{
    return m_userInfo.getUserInfo().fullUserName().c_str();
}

unsigned int KVATIConnection::AllocateConnectionId()
{
    return KVATITradingConnection::AllocateConnectionId();
}

void KVATIConnection::SetNextConnectionId(unsigned int id)
{
    KVATITradingConnection::SetNextConnectionId(id);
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

KVATPTSSessionId KVATIConnection::GetSessionId() const
{
    return SessionIdSnapshot();
}

KVATITradingSessionInfo KVATIConnection::GetTradingSessionInfo() const
{
    return TradingInfoSnapshot();
}

unsigned int KVATIConnection::GetTradingSystemId() const
{
    KVMutexLockGuard guard(m_infoLock);
    return m_tradingInfo.getTradingSystemId();
}

unsigned int KVATIConnection::TradeControlFlags() const
{
    KVMutexLockGuard guard(m_infoLock);
    return m_tradingInfo.getTradeControlFlags();
}

bool KVATIConnection::IsServiceAvailable(uint8_t serviceId) const
{
    KVMutexLockGuard guard(m_infoLock);
    auto it = m_services.find(serviceId);
    return it == m_services.end() || it->second == 1;
}

const KVATI_FEATURE_SET_DESC* KVATIConnection::getFeatureSet(uint16_t featureId) const
{
    const KVATI_FEATURE_LIST_DESC* list = m_userInfo.getTSFeatures(GetTradingSystemId());
    if (list == nullptr || list->features == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->features[i].featureId == featureId)
            return &list->features[i];
    return nullptr;
}

bool KVATIConnection::IsRFQFeatureAvailable() const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(RFQ_FEATURE);
    return feature != nullptr && (feature->properties1 & 0xFFFF) != 0;
}

bool KVATIConnection::IsRFQPermissionEnabled(unsigned int mask) const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(RFQ_FEATURE);
    return feature != nullptr && ((feature->properties1 & 0xFFFF) & mask) == mask;
}

bool KVATIConnection::IsIndicativePricingPermissionEnabled(unsigned int mask) const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(INDICATIVE_PRICING_FEATURE);
    return feature != nullptr && ((feature->properties1 & 0xFFFF) & mask) == mask;
}

bool KVATIConnection::RFQServerHasFeature(unsigned int mask) const
{
    return (TradingInfoSnapshot().getRFQSystemFeatures() & mask) == mask;
}

unsigned int KVATIConnection::GetContributionMask() const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(TRADING_FEATURE);
    return feature != nullptr ? feature->properties2 : 0;
}

bool KVATIConnection::ResetOrderAltPrice1() const
{
    return TradingInfoSnapshot().IsInstTypeSwap() && m_login->GetUserType() != 4;
}

const KVATICreditRejectEntry* KVATIConnection::GetCreditRejectionDetails(unsigned int index) const
{
    return index < m_creditRejects.size() ? &m_creditRejects[index] : nullptr;
}

unsigned int KVATIConnection::GetOwnerType(const KVATPTSSessionId& id) const
{
    if (!id.IsValid())
        return 0;
    if (id == GetSessionId())
        return 1;
    return id.GetEntityId() == GetSessionId().GetEntityId() ? 2 : 3;
}

void KVATIConnection::GetCounterpartyState(uint16_t classification, const KVATPTSSessionId& id,
                                           unsigned int& ownerType, unsigned int& bidState,
                                           unsigned int& askState) const
{
    bidState = 0;
    askState = 0;
    if (id.IsValid()) {
        const uint32_t connectionId =
            KVATIDecode::GetConnectionId(id, GetSessionId(), GetId(), GetTradingSystemId(),
                                         KVATIDecode::ALLOW_OWN_ENTITY_MARKER, m_userIdCache, nullptr);
        // The matrix and the record as one: the dispatch changes both.
        KVMutexLockGuard guard(m_infoLock);
        const bool giveup = m_tradingInfo.IsGiveupEnabled();
        bidState = KVATIDecode::GetCounterpartyState(giveup, id, m_giveupMatrix.get(), 1, 0, connectionId,
                                                     classification);
        askState = KVATIDecode::GetCounterpartyState(giveup, id, m_giveupMatrix.get(), 0, 2, connectionId,
                                                     classification);
    }
    ownerType = GetOwnerType(id);
}

void KVATIConnection::GetCounterpartyState(uint16_t classification, unsigned int mappedUserId,
                                           unsigned int& ownerType, unsigned int& bidState, unsigned int& askState)
{
    KVATIUserIdCache& cache = m_manager->getUserIdCache(GetTradingSystemId());
    KVATPTSSessionId id;
    try {
        id = cache.getMappedTSSessionId(mappedUserId);
    } catch (const KVATUException& e) {
        std::ostringstream line;
        line << *this << "KVATIConnection::GetCounterpartyState: Counterparty=" << mappedUserId
             << " failed map to ts session: " << e.GetText() << "\nUser Id Cache:\n\t" << cache;
        KVATILogTopicLine(API_GUM_TOPIC, line.str());
        throw;
    }
    std::ostringstream line;
    line << *this << "KVATIConnection::GetCounterpartyState: Counterparty=" << mappedUserId << "=> session=" << id
         << "\nUser Id Cache:\n\t" << cache;
    KVATILogTopicLine(API_GUM_TOPIC, line.str());
    GetCounterpartyState(classification, id, ownerType, bidState, askState);
}

void KVATIConnection::StoreCheckoutBusinessNames(KVATPConnectReplyMessage& reply)
{
    const KVATI_CHECKOUT_BUSINESS_INFO_DESC* info = reply.GetCheckoutBusinessInfo();
    if (info == nullptr || info->businessName == nullptr || info->businessShortName == nullptr)
        return;
    m_businessName1 = info->businessName;
    m_businessName2 = info->businessShortName;
}

std::string KVATIConnection::RejectedConnectCountToString(const KVATULogEventCounter& counter)
{
    if (counter.value() == 0)
        return std::string();
    char text[40];
    snprintf(text, sizeof text, "%lu failed attempts", static_cast<unsigned long>(counter.value()));
    return text;
}

bool KVATIConnection::IsCountedConnectEvent() const
{
    KVMutexLockGuard guard(m_stateLock);
    return m_rejectedConnects.isCountedEvent();
}

std::string KVATIConnection::RejectedConnectText() const
{
    KVMutexLockGuard guard(m_stateLock);
    return RejectedConnectCountToString(m_rejectedConnects);
}

void KVATIConnection::CountRejectedConnect()
{
    KVMutexLockGuard guard(m_stateLock);
    m_rejectedConnects.increment();
}

void KVATIConnection::ResetRejectedConnects()
{
    KVMutexLockGuard guard(m_stateLock);
    m_rejectedConnects.reset();
}

void KVATIConnection::Restore()
{
    const LineState state = GetState();
    if (state != offLine && state != reconnecting)
        return;
    if (IsCountedConnectEvent())
        KVATILogTopicLine(API_RECOVERY_TOPIC,
                          Prefix() + "Attempting to restore connection to trading system" + RejectedConnectText());
    SendConnect(true);
}

void KVATIConnection::SetTradeControlFlags(unsigned int flags, bool log)
{
    UpdateTradingInfo([flags](KVATITradingSessionInfo& info) { info.setTradeControlFlags(flags); });
    if (!log)
        return;
    KVATUTransRecord record(m_transLog);
    std::ostringstream body;
    body << Prefix() << "\n\tTrade Control Flags modified\n";
    LogTradeControlFlags(body);
    m_transLog << body.str().c_str();
}

void KVATIConnection::LogTradeControlFlags(std::ostream& os) const
{
    const KVATITradingSessionInfo record = TradingInfoSnapshot();
    const unsigned int flags = record.getTradeControlFlags();
    struct SideLine {
        const char* label;
        unsigned int bit;
    };
    using Flag = KVATPTradeControlFlag;
    static const SideLine sides[] = {{"\t\tBid\t\t\t[", Flag::BID_DISABLED},
                                     {"\t\tAsk\t\t\t[", Flag::ASK_DISABLED},
                                     {"\t\tBuy\t\t\t[", Flag::BUY_DISABLED},
                                     {"\t\tSell\t\t\t[", Flag::SELL_DISABLED}};
    for (const SideLine& side : sides)
        os << side.label << ((flags & side.bit) != 0 ? "Disabled" : "Enabled") << "]\n";
    if ((flags & Flag::BLOCK_TRADE_PRINCIPAL) != 0)
        os << "\t\tBlock Trade\t\t[Principal]\n";
    else if ((flags & Flag::BLOCK_TRADE_AGENT) != 0)
        os << "\t\tBlock Trade\t\t[Agent]\n";
    os << "\t\tGiveup\t\t\t[" << ((flags & Flag::GIVEUP_ENABLED) != 0 ? "Enabled" : "Disabled") << "]\n";
    os << "\t\tDirect Dealing\t\t[" << ((flags & Flag::DIRECT_DEALING_ENABLED) != 0 ? "Enabled" : "Disabled") << "]\n";
    static const SideLine optional[] = {{"\t\tPrice Improvement\t[Enabled]\n", Flag::PRICE_IMPROVEMENT_ENABLED},
                                        {"\t\tBroker Checkout\t\t[Enabled]\n", Flag::CHECKOUT_BROKER_USER},
                                        {"\t\tClient Checkout\t\t[Enabled]\n", Flag::CHECKOUT_CLIENT_USER},
                                        {"\t\tLinked Markets\t\t[Enabled]\n", Flag::LINKED_MARKETS_ENABLED}};
    for (const SideLine& line : optional)
        if ((flags & line.bit) != 0)
            os << line.label;
    if (m_login == nullptr || m_login->GetUserType() != 4)
        return;
    if ((flags & Flag::ERROR_KEY_SUPPORTED) != 0)
        os << "\t\tError Key Support\t\t[Enabled]\n";
    if ((flags & Flag::MARKET_SUBJECT_SUPPORTED) != 0)
        os << "\t\tMarket Subject Support\t\t[Enabled]\n";
    if (record.IsInternalTradeControlFlagSet(0x40))
        os << "\t\tDone Support\t\t[Enabled]\n";
}

KVATIConnectionLogPrinter KVATIConnection::Printer()
{
    KVATIConnectionLogView view;
    view.log = &m_transLog;
    view.prefix = Prefix();
    view.tradeControlFlags = TradeControlFlags();
    view.indicativePricingEnabled = getFeatureSet(INDICATIVE_PRICING_FEATURE) != nullptr;
    view.logTradeControlFlags = [this](std::ostream& os) { LogTradeControlFlags(os); };
    view.userIdCache = &m_manager->getUserIdCache(GetTradingSystemId());
    view.clearDecoders = [this] { ClearDecoders(); };
    return KVATIConnectionLogPrinter(view);
}

void KVATIConnection::ClearDecoders()
{
    KVMutexLockGuard guard(m_infoLock);
    if (m_decoders)
        m_decoders->clear();
}

void KVATIConnection::SetTickSource(uint32_t (*tick)())
{
    g_tickSource = tick;
}

void KVATIConnection::InvokeCallback(unsigned int number, const KVATI_CMD_STATUS_DESC* status, void* data,
                                     KVATPMessage* message)
{
    const uint32_t start = Tick();
    if (message != nullptr)
        message->SetStartCallbackTime(start);
    KVATIStatusCallback callback = m_tradingInfo.getTradingCallback();
    auto unhandled = [&](const std::string& what) {
        KVATILogTopicLine(API_TOPIC, Prefix() + "Unhandled user exception in connection callback: Command [" +
                                         CommandText(number) + "]: " + what);
    };
    try {
        callback(number, const_cast<KVATI_CMD_STATUS_DESC*>(status), data, m_tradingInfo.getUserData());
    } catch (const KVATUException& e) {
        unhandled(std::string("KVATUException: ") + e.GetText());
    } catch (const KVATUXmsg& e) {
        unhandled(std::string("KVATUXmsg: ") + e.GetText());
    } catch (const char* text) {
        unhandled(std::string("const char*: ") + (text != nullptr ? text : "null"));
    } catch (int value) {
        unhandled("int: " + std::to_string(value));
    } catch (const std::exception& e) {
        unhandled(std::string("STL exception: ") + e.what());
    } catch (abi::__forced_unwind&) {
        // A cancelled thread must unwind.
        throw;
    } catch (...) {
        unhandled(": unknown exception type");
    }
    const uint32_t end = Tick();
    if (message != nullptr) {
        message->SetEndCallbackTime(end);
        if (message->GetType() == KVATPNotifyMessage::MESSAGE_TYPE)
            KVATILogManager::instance().LogMessageTimes(static_cast<KVATPNotifyMessage&>(*message));
    }
    const uint32_t elapsed = end - start;
    if (elapsed <= 1000)
        return;
    std::ostringstream line;
    line << *this << "Connection callback [" << CommandText(number) << "]: " << elapsed;
    if (message == nullptr) {
        line << " milliseconds";
    } else {
        // The time stamp of the message being dispatched, when the engine
        // recorded one.
        const KVATPMessage::TimestampDetails dispatched = KVATIManager::GetCurrentTimestamps();
        line << (dispatched.timestampGMT != 0 ? " milliseconds\n\t" : " millisecondsan\n\t")
             << message->Describe(KVATUMessage::Level2).c_str() << " Sequence No [" << message->GetSeqno() << "] ";
        if (dispatched.timestampGMT != 0)
            line << KVATUTime(static_cast<int32_t>(dispatched.timestampGMT))
                        .AsString(KVATUTime::timeOnly, KVATUTime::local, false)
                        .c_str()
                 << ":" << dispatched.timestampMS;
    }
    KVATILogTopicLine(API_TOPIC, line.str());
}

void KVATIConnection::DeliverStatus(int status, unsigned int number)
{
    KVATI_CMD_STATUS_DESC desc{status, nullptr};
    DeliverStatus(desc, number);
}

void KVATIConnection::DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number)
{
    const char* line = nullptr;
    uintptr_t data = 0;
    bool offLineNow = false;
    std::string subSystem;
    switch (status.status) {
    case 12:
        line = "Trading system offline";
        data = GetTradingSystemId();
        offLineNow = true;
        break;
    case 13:
        line = "Trading system online";
        data = GetTradingSystemId();
        break;
    case KVATI_ERR_SESSION_LOST:
        line = "Session Lost";
        offLineNow = true;
        break;
    case KVATI_ERR_SESSION_RESTORED:
        line = "Session Restored";
        break;
    case 35:
    case 36:
        subSystem = "Trading sub-system [" + std::to_string(number) + "] " + (status.status == 35 ? "offline" : "online");
        line = subSystem.c_str();
        data = number;
        break;
    default:
        break;
    }
    if (offLineNow) {
        // One compare-and-set: the reconnect thread and other dispatching
        // threads write the state too.
        KVMutexLockGuard guard(m_stateLock);
        if (m_state == onLine)
            m_state = offLine;
    }
    if (line != nullptr)
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + line);
    InvokeCallback(KVATPSystemCommand::STATUS, &status, reinterpret_cast<void*>(data), nullptr);
}

void* KVATIConnection::Decode(const KVATI_DECODE_DATA_DESC& data)
{
    if (data.field == nullptr)
        throw KVATUErr(KVATI_ERR_FIELD_DECODE, KVATUErr::WARNING,
                       "Ombrix API field decode interface called with field not specified");
    const unsigned short id = data.field->id;
    // Held to the end: the decoders and what they read (the record, the
    // matrix, the currencies, the market data) are the dispatch's to change
    // meanwhile.
    KVMutexLockGuard guard(m_infoLock);
    std::unique_ptr<KVMutexLockGuard> marketData;
    if (m_marketData != nullptr)
        marketData.reset(new KVMutexLockGuard(m_marketData->lock()));
    KVATIDecode* decoder = nullptr;
    if (m_decoders && KVATIDecoderManager::IsDecodable(id)) {
        decoder = m_decoders->getDecoder(id);
        if (decoder == nullptr)
            decoder = m_decoders->createDecoder(id);
    }
    if (decoder == nullptr) {
        char text[120];
        snprintf(text, sizeof text, "Ombrix API field decode interface called for field that is not encoded [id:%d]",
                 id);
        throw KVATUErr(KVATI_ERR_FIELD_NOT_ENCODED, KVATUErr::WARNING, text);
    }
    bool compound = false;
    if (data.instrumentName != nullptr && m_tradingInfo.IsExternalTradeControlFlagSet(0x20)) {
        KVATIInstrumentMarketData& instrument =
            m_manager->GetMarketDataCache().getCacheByTSID(GetTradingSystemId()).getInstrumentByName(
                data.instrumentName);
        for (auto* node = m_dominantCurrencies.head; node != nullptr && !compound; node = node->next)
            compound = instrument.hasCompoundInstrument(node->value);
    }
    decoder->Decode(data, m_giveupMatrix.get(), GetLENameMap(), GetDecodeConnectionIdPreference(), compound);
    decoder->ResetFilter();
    return decoder->GetResult();
}

void KVATIConnection::Message(KVATPConnectReplyMessage* reply)
{
    if (reply == nullptr)
        return;
    OnConnectReplyMessage(reply);
    const unsigned int cmd = reply->GetCmd();
    if (cmd == KVATPSystemCommand::CONNECTION_TERMINATED || cmd == KVATPSystemCommand::DISCONNECT_ACCEPTED) {
        if (m_marketData != nullptr)
            m_marketData->deregisterUserOnline(m_userInfo.getUsername());
        return;
    }
    if (cmd != KVATPSystemCommand::CONNECTION_ACCEPTED && cmd != KVATPSystemCommand::CONNECTION_MODIFIED)
        return;
    if (cmd == KVATPSystemCommand::CONNECTION_ACCEPTED && m_marketData != nullptr)
        m_marketData->registerUserOnline(m_userInfo.getUsername());
    {
        KVMutexLockGuard guard(m_infoLock);
        m_decodePreference = m_tradingInfo.IsInternalTradeControlFlagSet(0x200)
                                 ? KVATIDecode::SUPPRESS_OWN_ENTITY_MARKER
                                 : KVATIDecode::ALLOW_OWN_ENTITY_MARKER;
        // A new or changed connection starts without credit figures and with
        // liquidity credit until the trading system says otherwise.
        m_creditInfo.reset();
        m_tradingInfo.setLiquidityCreditState(true);
        m_dominantCurrencies.clear();
        for (auto* node = reply->GetDominantCCYList().head; node != nullptr; node = node->next)
            m_dominantCurrencies.append(node->value);
    }
    if (m_dominantCurrencies.count != 0 && m_transLog.FinalLog() != nullptr) {
        std::ostringstream text;
        text << Prefix() << "\n\tSet Dominant Currency List\n\t\tCurrencies\t\t\t[";
        for (auto* node = m_dominantCurrencies.head; node != nullptr; node = node->next)
            text << node->value << (node->next != nullptr ? ", " : "");
        text << "]\n";
        KVATUTransRecord record(m_transLog);
        record << text.str().c_str();
    }

    if (const KVATI_EXCHANGE_INFO_DESC* exchange = reply->GetExchangeInfo()) {
        // The reply's code alone: the exchange info carries no text.
        const KVATI_CMD_STATUS_DESC* replyStatus = reply->GetCmdStatus();
        KVATI_CMD_STATUS_DESC status{replyStatus != nullptr ? replyStatus->status : 0, nullptr};
        if (m_transLog.FinalLog() != nullptr) {
            std::ostringstream text;
            text << Prefix() << "\n\tSet Exchange Info ";
            KVATIConnectionLogPrinter::LogStatus(text, &status);
            text << "\n" << *exchange << "\n";
            KVATUTransRecord record(m_transLog);
            record << text.str().c_str();
        }
        InvokeCallback(KVATPSystemCommand::SET_EXCHANGE_INFO, &status, const_cast<KVATI_EXCHANGE_INFO_DESC*>(exchange),
                       nullptr);
        KVMutexLockGuard guard(m_infoLock);
        m_exchangeAccounts.reset();
    }
    ClearDecoders();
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
    OutboundMessage(message.release());
}

void KVATIConnection::OutboundMessage(KVATPMessage* message)
{
    std::unique_ptr<KVATPMessage> owned(message);
    if (m_manager == nullptr)
        return;
    m_manager->OutboundMessage(owned.get());
    owned.release();
}

void KVATIConnection::UpdateTradingInfo(const std::function<void(KVATITradingSessionInfo&)>& change)
{
    KVMutexLockGuard guard(m_infoLock);
    change(m_tradingInfo);
}

KVATITradingSessionInfo KVATIConnection::TradingInfoSnapshot() const
{
    KVMutexLockGuard guard(m_infoLock);
    return m_tradingInfo;
}

KVATPTSSessionId KVATIConnection::SessionIdSnapshot() const
{
    KVMutexLockGuard guard(m_infoLock);
    return m_tradingInfo.getTSSessionId();
}

void KVATIConnection::WritePrefix(std::ostream& os) const
{
    if (m_login == nullptr)
        return;
    os << m_login->LogPrefixCopy();
    // Both under the info's lock: the reconnect thread writes prefixes while
    // an accepted connection changes the info.
    unsigned int tradingSystem = 0;
    KVATPTSSessionId id;
    {
        KVMutexLockGuard guard(m_infoLock);
        tradingSystem = m_tradingInfo.getTradingSystemId();
        id = m_tradingInfo.getTSSessionId();
    }
    if (tradingSystem != 0)
        os << "TS [" << tradingSystem << "] ";
    if (id.IsValid())
        os << "TS Session [" << GetId() << ":" << id << "] ";
}

std::string KVATIConnection::Prefix() const
{
    std::ostringstream os;
    WritePrefix(os);
    return os.str();
}

std::ostream& operator<<(std::ostream& os, const KVATIConnection& connection)
{
    connection.WritePrefix(os);
    return os;
}

// ---------------------------------------------------------------- recovery timing

KVATIReconnectTiming KVATIReconnectTiming::Get()
{
    KVMutexLockGuard guard(TimingLock());
    return CurrentTiming();
}

void KVATIReconnectTiming::Set(const KVATIReconnectTiming& timing)
{
    KVMutexLockGuard guard(TimingLock());
    CurrentTiming() = timing;
}

void KVATIReconnectTiming::Reset()
{
    Set(KVATIReconnectTiming());
}

// ---------------------------------------------------------------- full

std::atomic<void (*)(KVATIConnectionFull&)> KVATIConnectionFull::sm_beforeEnding{nullptr};

class KVATIConnectionFull::ReconnectBody : public KVThreadFunctionImpl {
public:
    explicit ReconnectBody(KVATIConnectionFull& connection) : m_connection(connection) {}
    void run() override { m_connection.ReConnect(); }

private:
    KVATIConnectionFull& m_connection;
};

KVATIConnectionFull::KVATIConnectionFull(KVATIManager* manager, KVATIUserSession* login,
                                         const KVATIUserSessionInfo& userInfo,
                                         const KVATITradingSessionInfo& tradingInfo,
                                         KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : KVATIConnection(manager, login, userInfo, tradingInfo, marketData, userIdCache)
{
}

KVATIConnectionFull::~KVATIConnectionFull()
{
    KVATIConnection::SetPendingDestruction();
    WakeAll();
    KVATILogTopicLine(API_TRADER_TOPIC, "Aborting recovery " + Prefix());
    try {
        m_reconnectThread.join();
    } catch (const KVATUXmsg&) {
        // The thread has gone either way.
    }
    std::vector<std::shared_ptr<KVATIConnectionLight>> traders;
    {
        KVMutexLockGuard guard(m_tradersLock);
        traders.swap(m_traders);
    }
}

void KVATIConnectionFull::LogTopic(const KVTopicLog::Topic& topic, const std::string& text) const
{
    KVATILogTopicLine(topic, Prefix() + text);
}

void KVATIConnectionFull::SendConnect(bool initial)
{
    if (initial) {
        KVATUTransRecord record(TransLog());
        TransLog() << (Prefix() + "\n\tConnect to trading system\n").c_str();
    }
    if (IsCountedConnectEvent())
        LogTopic(API_TRADER_TOPIC, "Connect to trading system" + RejectedConnectText());
    const KVATIUserSessionInfo& user = GetUserSessionInfo();
    KVATIUserSession* login = GetLogin();
    // Taken under one lock: the dispatch or a request may change the record.
    const KVATITradingSessionInfo ts = TradingInfoSnapshot();
    std::unique_ptr<KVATPConnectMessage> message;
    try {
        const KVATPIdentInfo ident = KVATIApplicationIdentity::CurrentIdentification();
        const char* tag = user.getUserTag().c_str();
        const std::string sessionId = login != nullptr ? login->SessionIdCopy() : std::string();
        message.reset(new KVATPConnectMessage(sessionId.c_str(), ts.getTradingSystemId(),
                                              ts.getTradingPref(), user.getPassword().c_str(), user.getUsername().c_str(),
                                              ident, *tag != '\0' ? tag : nullptr,
                                              !KVATIPreferences::instance().compatibilityLegacyLoginFormat()));
        message->SetAPIVersionId(ident.sdkVersionNumber());
        message->SetLocalConnectionId(GetId());
        message->SetManagedUserType(user.getUserInfo().managedUserType());
        message->SetFullName(GetFullName());
        message->SetTradeSettings(ts.getTradeSettings());
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for trading system connection message");
    }
    // Marked before it is queued: its reply may be dispatched before this
    // thread runs on, and a mark set after that reply would stay for ever.
    m_connectOutstanding = true;
    try {
        OutboundMessage(message.release());
    } catch (...) {
        m_connectOutstanding = false;
        throw;
    }
}

void KVATIConnectionFull::SendDisconnect(unsigned int disconnectFlags, const char* reason)
{
    m_connectOutstanding = false;
    KVATIUserSession* login = GetLogin();
    try {
        if (login != nullptr && !login->IsLogoutPending() && IsOnline()) {
            // One trader's failure does not keep the others or the broker's
            // own request from going out; the first failure is reported.
            std::unique_ptr<KVATUException> first;
            for (const auto& trader : HoldTraders()) {
                try {
                    trader->SendDisconnect(disconnectFlags, reason);
                } catch (const KVATUException& e) {
                    LogTopic(API_TRADER_TOPIC, std::string("Failed to send disconnect request: ") + e.GetText());
                    if (!first)
                        first.reset(new KVATUException(e));
                }
            }
            {
                KVATUTransRecord record(TransLog());
                TransLog() << (Prefix() + "\n\tDisconnect from trading system\n").c_str();
            }
            LogTopic(API_TRADER_TOPIC, "Disconnect");
            std::unique_ptr<KVATPDisconnectMessage> message;
            try {
                message.reset(new KVATPDisconnectMessage(login->GetSessionId(), GetSessionId(), GetTradingSystemId(),
                                                         disconnectFlags, reason, GetUserSessionInfo().getUsername().c_str()));
                message->SetDisconnectFlags(1);
            } catch (const std::bad_alloc&) {
                throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                                     "Failed to allocate memory for trading system disconnect message");
            }
            OutboundMessage(message.release());
            if (first)
                throw *first;
            return;
        }
        {
            KVATUTransRecord record(TransLog());
            TransLog() << (Prefix() + "\n\tDisconnect from trading system (User logging out)\n").c_str();
        }
        LogTopic(API_TRADER_TOPIC, "Disconnect (User logging out)");
        KVATI_CMD_STATUS_DESC status{0, "Successful"};
        std::unique_ptr<KVATPConnectReplyMessage> reply;
        try {
            reply.reset(new KVATPConnectReplyMessage(27, &status, login != nullptr ? login->GetSessionId() : "",
                                                     GetSessionId(), GetTradingSystemId(),
                                                     GetUserSessionInfo().getUsername().c_str(),
                                                     TradeControlFlags()));
        } catch (const std::bad_alloc&) {
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                                 "Failed to allocate memory for trading system disconnect message");
        }
        Manager()->InboundMessageToQueue(reply.release());
    } catch (const KVATUException&) {
        LogTopic(API_TRADER_TOPIC, "Failed to send disconnect request");
        throw;
    }
}

void KVATIConnectionFull::ForceReconnect()
{
    if (GetState() != offLine)
        return;
    if (IsCountedConnectEvent())
        KVATILogTopicLine(API_RECONNECTION_TOPIC,
                          "Attempting to force reconnect for connection " + Prefix() + RejectedConnectText());
    SendConnect(false);
}

void KVATIConnection::FillConnectInfo(KVATI_INTERNAL_CONNECT_INFO& info, KVATPConnectReplyMessage& reply,
                                      bool full)
{
    std::memset(&info, 0, sizeof info);
    info.connectionId = GetId();
    const unsigned int cmd = reply.GetCmd();
    const bool own = cmd == KVATPSystemCommand::CONNECTION_ACCEPTED || cmd == KVATPSystemCommand::CONNECTION_MODIFIED;
    info.tradingSystemId = own ? GetTradingSystemId() : reply.GetTradingSystem();
    info.tradingSystemDescription = GetUserSessionInfo().getTSDescription(info.tradingSystemId);
    if (!full)
        return;
    const KVATITradingSessionInfo ts = TradingInfoSnapshot();
    info.tradeControlFlags = ts.getTradeControlFlags();
    info.externalTradeControlFlags = ts.getExternalTradeControlFlags();
    reply.GetTradeSettings().fill(info.tradeSettings);
    info.supportedPreferences = ts.getSupportedPref();
    info.supportedPreferences2 = ts.getSupportedPref2();
    info.internalTradeControlFlags = ts.getInternalTradeControlFlags();
    info.numInstrumentTypes = reply.GetNumTSInstTypes();
    info.instrumentTypes = const_cast<uint32_t*>(reply.GetTSInstTypes());
    if (const KVATI_FEATURE_LIST_DESC* features = GetUserSessionInfo().getTSFeatures(GetTradingSystemId())) {
        info.numFeatures = features->count;
        info.features = features->features;
    }
    if (const KVATI_CHECKOUT_BUSINESS_INFO_DESC* business = reply.GetCheckoutBusinessInfo())
        info.checkoutBusiness = *business;
    info.contributionMask = GetContributionMask();
    info.minOutrightTime = ts.getMinOutrightTime();
    // Into the record itself, to stay valid through the callback: only the
    // dispatch, which runs it, changes the ticker group.
    const KVATUString& tickerGroup = m_tradingInfo.getTickerGroup();
    info.tickerGroup = tickerGroup.empty() ? nullptr : tickerGroup.c_str();
    info.tradeModifyFlags = ts.getTradeModifyFlags();
    if (cmd == KVATPSystemCommand::CONNECTION_ACCEPTED)
        info.defaultInstrumentData = reply.GetDefaultInstrumentData();
}

void KVATIConnectionFull::OnConnectReplyMessage(KVATPConnectReplyMessage* reply)
{
    const unsigned int cmd = reply->GetCmd();
    const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
    KVATI_INTERNAL_CONNECT_INFO info;
    switch (cmd) {
    case KVATPSystemCommand::CONNECTION_ACCEPTED: {
        {
            KVMutexLockGuard guard(RecordLock());
            m_nameMap.reset();
        }
        ResetRejectedConnects();
        UpdateTradingInfo([reply](KVATITradingSessionInfo& ts) {
            ts.SetSessionInfo(*reply);
            ts.setRFQRegistered(false);
        });
        StoreCheckoutBusinessNames(*reply);
        SetState(onLine);
        // Cleared only once on line: the reconnect thread, seeing neither,
        // would send a second connect.
        m_connectOutstanding = false;
        FillConnectInfo(info, *reply, true);
        LogTopic(API_TRADER_TOPIC, "Connection Accepted");
        Printer().Log(cmd, status, &info);
        OpenGate();
        InvokeCallback(cmd, status, &info, nullptr);
        // Every trader is registered again; one failure does not keep the
        // others back, and the first is reported once all were tried.
        std::unique_ptr<KVATUException> first;
        for (const auto& trader : HoldTraders()) {
            trader->SetBrokerSessionId(GetSessionId());
            try {
                trader->SendConnect(true);
            } catch (const KVATUException& e) {
                if (!first)
                    first.reset(new KVATUException(e));
            }
        }
        if (first)
            throw *first;
        return;
    }
    case KVATPSystemCommand::CONNECTION_REJECTED: {
        if (!m_connectOutstanding)
            Printer().Log(cmd, status, static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        if (IsCountedConnectEvent())
            LogTopic(API_TRADER_TOPIC, "Connection Rejected" + RejectedConnectText());
        m_connectOutstanding = false;
        if (!GetSessionId().IsValid()) {
            const char* sid = reply->GetSessionId();
            InvokeCallback(cmd, status, const_cast<char*>(sid), nullptr);
        }
        OpenGate();
        CountRejectedConnect();
        return;
    }
    case KVATPSystemCommand::CONNECTION_TERMINATED:
    case KVATPSystemCommand::DISCONNECT_ACCEPTED:
    case KVATPSystemCommand::DISCONNECT_REJECTED: {
        ResetRejectedConnects();
        if (LegalEntities().IsUpdating())
            LegalEntities().SetUpdateCompleted();
        const bool ended = cmd == KVATPSystemCommand::CONNECTION_TERMINATED && (status == nullptr || status->status != 12);
        SetState(ended ? terminated : offLine);
        m_connectOutstanding = false;
        FillConnectInfo(info, *reply, false);
        // A gate left closed would hold the reconnect thread for good.
        OpenGate();
        LogTopic(API_TRADER_TOPIC, CommandText(cmd));
        Printer().Log(cmd, status, static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        InvokeCallback(cmd, status, &info, nullptr);
        if (cmd == KVATPSystemCommand::CONNECTION_TERMINATED)
            for (const auto& trader : HoldTraders())
                trader->Message(reply);
        return;
    }
    case KVATPSystemCommand::CONNECTION_MODIFIED:
        ResetRejectedConnects();
        SetTradeControlFlags(reply->GetTradeFlags(), false);
        UpdateTradingInfo([reply](KVATITradingSessionInfo& ts) { ts.SetSessionInfo(*reply); });
        StoreCheckoutBusinessNames(*reply);
        LogTopic(API_TRADER_TOPIC, "Connection Modified");
        FillConnectInfo(info, *reply, true);
        info.defaultInstrumentData = nullptr;
        Printer().Log(cmd, status, &info);
        InvokeCallback(cmd, status, &info, nullptr);
        return;
    default:
        LogTopic(API_TRADER_TOPIC, CommandText(cmd));
        Printer().Log(cmd, static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr),
                      static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        InvokeCallback(cmd, status, nullptr, nullptr);
        return;
    }
}

void KVATIConnectionFull::DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number)
{
    switch (status.status) {
    case 12:
        m_connectOutstanding = false;
        break;
    case 13: {
        ResetRejectedConnects();
        const LineState state = GetState();
        if (state != terminated && state != onLine)
            StartRecovery();
        break;
    }
    case KVATI_ERR_SESSION_LOST:
        m_connectOutstanding = false;
        SubscribedConnections().clearAndDestroy();
        break;
    case KVATI_ERR_SESSION_RESTORED: {
        const LineState state = GetState();
        if (state != reconnecting && state != terminated)
            CloseGate();
        if (state != terminated)
            StartRecovery();
        break;
    }
    default:
        break;
    }
    KVATIConnection::DeliverStatus(status, number);
}

void KVATIConnectionFull::StartRecovery()
{
    // Decided under the reconnect-state lock, as the thread decides to end
    // under it: a status either finds the thread active or starts a new one.
    KVMutexLockGuard guard(m_reconnectLock);
    {
        const LineState state = GetState();
        if (state == reconnecting || state == terminated || IsPendingDestruction())
            return;
        SetState(reconnecting);
    }
    if (MarketData() != nullptr)
        MarketData()->deregisterUserOnline(GetUserSessionInfo().getUsername());
    if (m_reconnectActive) {
        m_connectOutstanding = false;
        return;
    }
    try {
        m_reconnectThread.setFunction(new ReconnectBody(*this));
        m_reconnectActive = true;
        m_reconnectThread.start();
    } catch (const KVThreadError& e) {
        m_reconnectActive = false;
        LogTopic(API_RECOVERY_TOPIC, std::string("Failed to start recovery: ") + e.GetText());
    } catch (const std::bad_alloc&) {
        m_reconnectActive = false;
        LogTopic(API_RECOVERY_TOPIC, "Failed to start recovery: out of memory");
    }
}

bool KVATIConnectionFull::IsReconnectActive() const
{
    KVMutexLockGuard guard(m_reconnectLock);
    return m_reconnectActive;
}

bool KVATIConnectionFull::IsGateClosed() const
{
    KVMutexLockGuard guard(m_waitLock);
    return m_gateClosed;
}

void KVATIConnectionFull::CloseGate()
{
    KVMutexLockGuard guard(m_waitLock);
    m_gateClosed = true;
}

void KVATIConnectionFull::OpenGate()
{
    KVMutexLockGuard guard(m_waitLock);
    m_gateClosed = false;
    m_waitCondition.signalAll();
}

void KVATIConnectionFull::WakeAll()
{
    {
        KVMutexLockGuard guard(m_waitLock);
        m_gateClosed = false;
        m_waitCondition.signalAll();
    }
    // The recovery's timed waits run on the engine's timing object.
    KVATIEngineTiming::WakeAll();
}

void KVATIConnectionFull::SetPendingDestruction()
{
    KVATIConnection::SetPendingDestruction();
    WakeAll();
}

bool KVATIConnectionFull::WaitOrStop(uint32_t ms)
{
    if (m_timing.actualWaitMs)
        ms = m_timing.actualWaitMs(ms);
    return KVATIEngineTiming::Wait(ms, PendingDestructionFlag());
}

bool KVATIConnectionFull::PassGate()
{
    KVMutexLockGuard guard(m_waitLock);
    while (m_gateClosed && !IsPendingDestruction())
        m_waitCondition.wait();
    return IsPendingDestruction();
}

uint32_t KVATIConnectionFull::ReconnectBackOffMs(unsigned int attempts) const
{
    return (std::min(attempts / 5, 12u) + 1) * m_timing.retryIntervalMs;
}

uint32_t KVATIConnectionFull::ReconnectAttempt(uint32_t interval)
{
    if (GetState() != reconnecting || IsPendingDestruction() || m_connectOutstanding)
        return interval;
    try {
        SendConnect(false);
        if (IsCountedConnectEvent())
            LogTopic(API_RECOVERY_TOPIC, "Sending connect request to trading system" + RejectedConnectText());
        interval = ReconnectBackOffMs(m_attempts.load());
        ++m_attempts;
        m_sessionLostReported = false;
    } catch (const KVATUException& e) {
        if (e.GetError() != KVATI_ERR_SESSION_LOST)
            throw;
        if (!m_sessionLostReported.exchange(true))
            LogTopic(API_RECOVERY_TOPIC, "Session lost. Trading system connection recovery suspended");
    }
    return interval;
}

void KVATIConnectionFull::ReConnect()
{
    m_timing = KVATIReconnectTiming::Get();
    try {
        LogTopic(API_RECOVERY_TOPIC, "Recovery started");
        {
            KVATUTransRecord record(TransLog());
            TransLog() << (Prefix() + "\n\tReconnect to trading system\n").c_str();
        }
        uint32_t first = 0;
        if (m_timing.firstWaitMs) {
            first = m_timing.firstWaitMs();
        } else {
            const unsigned int r = static_cast<unsigned int>(KVATURandomiser::CreateInstance().GetRandomNumber());
            first = (r % 10) * 1000 + 2000;
        }
        WaitOrStop(first);
        for (;;) {
            uint32_t interval = m_timing.retryIntervalMs;
            try {
                for (;;) {
                    const LineState state = GetState();
                    if (state == onLine || state == terminated || IsPendingDestruction())
                        break;
                    KVATILogTopicLine(DEBUG_TOPIC, Prefix() + "Reconnect thread blocked");
                    bool ending = false;
                    try {
                        ending = PassGate();
                    } catch (const KVATUXmsg& e) {
                        LogTopic(API_RECOVERY_TOPIC,
                                 std::string("Error blocking until login is accepted [") + e.GetText() + "]");
                    }
                    if (ending)
                        break;
                    KVATILogTopicLine(DEBUG_TOPIC, Prefix() + "Reconnect thread resumed");
                    interval = ReconnectAttempt(interval);
                    if (WaitOrStop(interval))
                        break;
                }
            } catch (...) {
                LogTopic(API_RECOVERY_TOPIC, "Re-connection to trading system failed");
                SetState(offLine);
            }
            WaitOrStop(m_timing.settleMs);
            if (void (*hook)(KVATIConnectionFull&) = sm_beforeEnding.load())
                hook(*this);
            // The end is decided under the reconnect-state lock, taken without
            // waiting: a status being handled holds it and either finds this
            // thread active or starts a new one once it has ended. A busy lock
            // or a state set back to reconnecting sends the thread round again.
            if (!m_reconnectLock.tryAcquire())
                continue;
            // A second hold of the recursive lock, so that the guard gives it
            // back on every path.
            KVMutexLockGuard guard(m_reconnectLock);
            m_reconnectLock.release();
            if (GetState() == reconnecting && !IsPendingDestruction())
                continue;
            LogTopic(API_RECOVERY_TOPIC,
                     "Closing recovery handler after [" + std::to_string(m_attempts.load()) + "] attempts");
            m_sessionLostReported = false;
            m_attempts = 0;
            m_reconnectActive = false;
            return;
        }
    } catch (...) {
        // Recovery ends here: a line left reconnecting would keep every later
        // status from starting it again.
        KVMutexLockGuard guard(m_reconnectLock);
        if (GetState() == reconnecting)
            SetState(offLine);
        m_sessionLostReported = false;
        m_attempts = 0;
        m_reconnectActive = false;
    }
}

std::shared_ptr<KVATIConnectionLight> KVATIConnectionFull::HoldTrader(const char* traderName) const
{
    if (traderName == nullptr)
        return nullptr;
    KVMutexLockGuard guard(m_tradersLock);
    for (const auto& trader : m_traders)
        if (trader->GetUserSessionInfo().getUsername().compareTo(traderName, KVATUString::exact) == 0)
            return trader;
    return nullptr;
}

std::shared_ptr<KVATIConnectionLight> KVATIConnectionFull::HoldTrader(unsigned int id) const
{
    KVMutexLockGuard guard(m_tradersLock);
    for (const auto& trader : m_traders)
        if (trader->GetId() == id)
            return trader;
    return nullptr;
}

std::vector<std::shared_ptr<KVATIConnectionLight>> KVATIConnectionFull::HoldTraders() const
{
    KVMutexLockGuard guard(m_tradersLock);
    return m_traders;
}

KVATIConnectionLight* KVATIConnectionFull::FindTrader(const char* traderName) const
{
    return HoldTrader(traderName).get();
}

KVATIConnectionLight* KVATIConnectionFull::FindConnection(unsigned int id) const
{
    return HoldTrader(id).get();
}

std::shared_ptr<KVATIConnectionLight> KVATIConnectionFull::AddTrader(std::unique_ptr<KVATIConnectionLight> trader)
{
    if (!trader)
        return nullptr;
    std::shared_ptr<KVATIConnectionLight> added(std::move(trader));
    KVMutexLockGuard guard(m_tradersLock);
    const KVATUString& name = added->GetUserSessionInfo().getUsername();
    for (const auto& existing : m_traders)
        if (existing->GetUserSessionInfo().getUsername().compareTo(name.c_str(), KVATUString::exact) == 0)
            return nullptr;
    m_traders.push_back(added);
    return added;
}

std::shared_ptr<KVATITradingConnection> KVATIConnectionFull::HoldTraderConnection(unsigned int connectionId) const
{
    return HoldTrader(connectionId);
}

std::shared_ptr<KVATITradingConnection> KVATIConnectionFull::AttachTrader(const KVATIUserSessionInfo& traderInfo,
                                                                          const KVATITradingSessionInfo& tradingInfo,
                                                                          KVATITradingSystemMarketData* marketData,
                                                                          KVATIUserIdCache* userIdCache)
{
    std::unique_ptr<KVATIConnectionLight> created(
        new KVATIConnectionLight(Manager(), GetLogin(), traderInfo, this, tradingInfo, marketData, userIdCache));
    return AddTrader(std::move(created));
}

void KVATIConnectionFull::DetachTrader(const char* traderName, unsigned int disconnectFlags, const char* reason)
{
    std::shared_ptr<KVATIConnectionLight> trader = HoldTrader(traderName);
    if (!trader)
        return;
    {
        KVMutexLockGuard guard(m_tradersLock);
        auto it = std::find(m_traders.begin(), m_traders.end(), trader);
        // Another thread detached it meanwhile.
        if (it == m_traders.end())
            return;
        m_traders.erase(it);
    }
    trader->SendDisconnect(disconnectFlags, reason);
}

void KVATIConnectionFull::SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>& users)
{
    if (KVTopicLog::TopicAllowed(API_EXT_DEC_TOPIC)) {
        std::string names;
        // Walking a table does not change it.
        KVATUStringDictionary<KVATPUserInfo>::Iterator it(const_cast<KVATUStringDictionary<KVATPUserInfo>&>(users));
        while (it())
            if (KVATISubscribedUserSession::isVisible(it.getKey().value))
                names += std::string(it.getKey().value.getUserName().c_str()) + " ";
        if (!names.empty()) {
            KVATUTransRecord record(TransLog());
            TransLog() << (Prefix() + "\n\tSubscribe Users Request: " + names + "\n").c_str();
        }
    }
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
