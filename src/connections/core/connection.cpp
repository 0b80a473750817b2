/*
 * Joins one login to one trading system: replies and status changes update the state kept here and
 * then reach the application through InvokeCallback, while disconnect requests go out through the
 * manager. Three locks split the shared state: m_infoLock covers the trading-session record with
 * the matrix, decoders and currencies, m_stateLock the line state and the count of rejected
 * connects, and m_prefixLock the kept log prefix. A connect reply runs the virtual
 * OnConnectReplyMessage first, because the steps after it read the record which that hook may have
 * changed. Decode reads the same data from other threads, so changes to it are made under
 * m_infoLock.
 */
#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "connections/core/giveup_matrix.h"
#include "engine/caches/market_data_cache.h"
#include "engine/caches/user_id_cache.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/common/engine_timing.h"
#include "engine/common/log_manager.h"
#include "engine/logins/login_host.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/user_types.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/feature_info.h"
#include "protocol/trading-data/credit_info.h"
#include "protocol/trading-data/exchange_account.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/record_text.h"
#include "utilities/text/time_value.h"

#include <cxxabi.h>
#include <exception>
#include <new>
#include <sstream>

const char* KVATIConnection::CommandText(unsigned int command)
{
    return KVATPNameMap::GetPrintString(KVATPNameMap::SystemCommandToString(command));
}

// ---------------------------------------------------------------- base

KVATIConnection::KVATIConnection(KVATILoginHost* manager, KVATIUserSession* login, const KVATIUserSessionInfo& userInfo,
                                 const KVATITradingSessionInfo& tradingInfo, KVATITradingSystemMarketData* marketData,
                                 KVATIUserIdCache* userIdCache)
    : m_manager(manager), m_login(login), m_userInfo(userInfo), m_tradingInfo(tradingInfo), m_transLog(nullptr),
      m_marketData(marketData), m_userIdCache(userIdCache)
{
    // Checked before anything uses the manager or the login.
    if (manager == nullptr || login == nullptr || tradingInfo.getTradingCallback() == nullptr)
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             "Cannot create connection - invalid arguments supplied");
    // Dereferences the manager, so it has to follow the argument check. A cache passed by the
    // caller takes precedence over the trading system's own.
    KVATIUserIdCache* tsUsers = &manager->getUserIdCache(tradingInfo.getTradingSystemId());
    if (m_userIdCache == nullptr)
        m_userIdCache = tsUsers;
    // Without market data there are no decoders, and Decode then reports every field it is asked
    // for as not encoded.
    if (m_marketData != nullptr)
        m_decoders.reset(
            new KVATIDecoderManager(*m_marketData, *m_userIdCache, m_subscribed, m_tradingInfo, m_userInfo));
    m_traceRoute.reset(new TraceRouteState());
    // Replaces the id that came with the copied record. It must be set before the first Prefix()
    // call: the kept prefix text contains the connection id, but its key does not, so a later
    // change would not cause a rebuild.
    m_tradingInfo.setConnectionId(AllocateConnectionId());
    // A preference of 0 means none was given, and the user's system preference is used instead.
    if (m_tradingInfo.getTradingPref() == 0)
        m_tradingInfo.setPreferences(m_userInfo.getSystemPref());
    KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "New connection");
}

// The prefix is read from the login, so the login must still exist when a connection is destroyed.
KVATIConnection::~KVATIConnection()
{
    KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Destroy connection");
    m_pendingDestruction = true;
    // The entries are plain structures whose id arrays were allocated by StoreCreditReject; this
    // is where they are freed.
    for (KVATICreditRejectEntry& entry : m_creditRejects)
        delete[] entry.details.counterpartyIds;
    if (m_marketData != nullptr) {
        // A destructor must not let an exception out, so a failed deregistration is dropped.
        try {
            m_marketData->deregisterUserOnline(m_userInfo.getUsername());
        } catch (const KVATUException&) {
            // The cache goes with the session; nothing is left to deregister.
        }
    }
    m_subscribed.clearAndDestroy();
}

const char* KVATIConnection::GetUsername() const { return m_userInfo.getUserInfo().userName().c_str(); }

const char* KVATIConnection::GetFullName() const { return m_userInfo.getUserInfo().fullUserName().c_str(); }

// Connections share the counter of KVATITradingConnection, so ids drawn through either class come
// from one sequence.
unsigned int KVATIConnection::AllocateConnectionId() { return KVATITradingConnection::AllocateConnectionId(); }

void KVATIConnection::SetNextConnectionId(unsigned int id) { KVATITradingConnection::SetNextConnectionId(id); }

// The value may be outdated as soon as the lock is released. Code that tests and then changes the
// state has to hold m_stateLock across both steps, as DeliverStatus does.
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

// Returned by value: a reference would be read after the lock is gone, while a reply may be
// changing the record.
KVATPTSSessionId KVATIConnection::GetSessionId() const { return SessionIdSnapshot(); }

KVATITradingSessionInfo KVATIConnection::GetTradingSessionInfo() const { return TradingInfoSnapshot(); }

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

// A service nobody reported on counts as available; only a stored value other than 1 makes it
// unavailable.
bool KVATIConnection::IsServiceAvailable(uint8_t serviceId) const
{
    KVMutexLockGuard guard(m_infoLock);
    auto it = m_services.find(serviceId);
    return it == m_services.end() || it->second == 1;
}

// Returns null when the user has no feature list for this trading system or the feature is not in
// it. A result points into that list and is not the caller's to free.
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

// Only the low 16 bits of the properties count, so a value of 0x10000 means not available.
bool KVATIConnection::IsRFQFeatureAvailable() const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(KVATPFeatureInfo::RFQ);
    return feature != nullptr && (feature->properties1 & 0xFFFF) != 0;
}

// All bits of the mask must be set: with properties 0x5 and mask 0x6 the result of the AND is 0x4,
// so the answer is false. A mask of 0 is granted whenever the feature exists, and a mask with bits
// above the low 16 is refused.
bool KVATIConnection::IsRFQPermissionEnabled(unsigned int mask) const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(KVATPFeatureInfo::RFQ);
    return feature != nullptr && ((feature->properties1 & 0xFFFF) & mask) == mask;
}

bool KVATIConnection::IsIndicativePricingPermissionEnabled(unsigned int mask) const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(KVATPFeatureInfo::INDICATIVE_PRICING);
    return feature != nullptr && ((feature->properties1 & 0xFFFF) & mask) == mask;
}

// Asks the trading-session record rather than the user's feature list, so it can differ from the
// permission checks above. A mask of 0 gives true.
bool KVATIConnection::RFQServerHasFeature(unsigned int mask) const
{
    return (TradingInfoSnapshot().getRFQSystemFeatures() & mask) == mask;
}

unsigned int KVATIConnection::GetContributionMask() const
{
    const KVATI_FEATURE_SET_DESC* feature = getFeatureSet(KVATPFeatureInfo::TRADING);
    return feature != nullptr ? feature->properties2 : 0;
}

// Reads the swap flag itself and passes it on; a caller that already holds the flag uses the other
// overload and saves the lock.
bool KVATIConnection::ResetOrderAltPrice1() const
{
    // The one flag under the record lock, not a copy of the whole record.
    bool swap = false;
    {
        KVMutexLockGuard guard(m_infoLock);
        swap = m_tradingInfo.IsInstTypeSwap();
    }
    return ResetOrderAltPrice1(swap);
}

// The alternative price is reset only for swap instruments, and for a broker login not even then.
bool KVATIConnection::ResetOrderAltPrice1(bool instTypeSwap) const
{
    return instTypeSwap && m_login->GetUserType() != KVATPUserType::BROKER;
}

// The index is the rejectionId that StoreCreditReject wrote into the order. Null when no entry has
// that index.
const KVATICreditRejectEntry* KVATIConnection::GetCreditRejectionDetails(unsigned int index) const
{
    return index < m_creditRejects.size() ? &m_creditRejects[index] : nullptr;
}

// Gives 0 for an invalid id, 1 for this session, 2 for another session of the same entity and 3
// for a different entity. The own session must be tested before the entity, since it matches both.
unsigned int KVATIConnection::GetOwnerType(const KVATPTSSessionId& id) const
{
    if (!id.IsValid())
        return 0;
    if (id == GetSessionId())
        return 1;
    return id.GetEntityId() == GetSessionId().GetEntityId() ? 2 : 3;
}

// For an invalid id both states and the owner type come out as 0, and neither the matrix nor the
// user-id cache is asked.
void KVATIConnection::GetCounterpartyState(uint16_t classification, const KVATPTSSessionId& id, unsigned int& ownerType,
                                           unsigned int& bidState, unsigned int& askState) const
{
    bidState = 0;
    askState = 0;
    if (id.IsValid()) {
        // Resolved before the guard below is taken, since GetSessionId and GetTradingSystemId each
        // take m_infoLock themselves.
        const uint32_t connectionId =
            KVATIDecode::GetConnectionId(id, GetSessionId(), GetId(), GetTradingSystemId(),
                                         KVATIDecode::ALLOW_OWN_ENTITY_MARKER, m_userIdCache, nullptr);
        // The matrix and the record as one: the dispatch changes both.
        KVMutexLockGuard guard(m_infoLock);
        const bool giveup = m_tradingInfo.IsGiveupEnabled();
        bidState =
            KVATIDecode::GetCounterpartyState(giveup, id, m_giveupMatrix.get(), 1, 0, connectionId, classification);
        askState =
            KVATIDecode::GetCounterpartyState(giveup, id, m_giveupMatrix.get(), 0, 2, connectionId, classification);
    }
    ownerType = GetOwnerType(id);
}

// Turns the mapped user id into a session id and leaves the rest to the overload above. If the id
// has no mapping, the failure is logged with the cache contents, the exception passes on and the
// three results stay untouched.
void KVATIConnection::GetCounterpartyState(uint16_t classification, unsigned int mappedUserId, unsigned int& ownerType,
                                           unsigned int& bidState, unsigned int& askState)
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

// Takes the names only as a pair, so a reply with one of them missing leaves the earlier pair in
// place. They are copied into strings because they are delivered later, ahead of a trade
// confirmation.
void KVATIConnection::StoreCheckoutBusinessNames(KVATPConnectReplyMessage& reply)
{
    const KVATI_CHECKOUT_BUSINESS_INFO_DESC* info = reply.GetCheckoutBusinessInfo();
    if (info == nullptr || info->businessName == nullptr || info->businessShortName == nullptr)
        return;
    m_businessName1 = info->businessName;
    m_businessName2 = info->businessShortName;
}

// Returns an empty text for 0, so callers can append it without a test; a count of 3 gives "3
// failed attempts". The buffer is large enough: 20 digits for the largest 64-bit count, 16
// characters of text and the terminator make 37 of 40.
std::string KVATIConnection::RejectedConnectCountToString(const KVATULogEventCounter& counter)
{
    if (counter.value() == 0)
        return std::string();
    char text[40];
    snprintf(text, sizeof text, "%lu failed attempts", static_cast<unsigned long>(counter.value()));
    return text;
}

// Tells whether the current attempt is one to log, so a long outage need not write a line for each
// retry. The counter shares m_stateLock with the line state.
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

// Does nothing for a connection that is on line or terminated. The state is read once, so both
// comparisons judge the same value even if another thread changes it meanwhile.
void KVATIConnection::Restore()
{
    const LineState state = GetState();
    if (state != offLine && state != reconnecting)
        return;
    // The counter limits only the log line; the connect request below goes out on every call.
    if (IsCountedConnectEvent())
        KVATILogTopicLine(API_RECOVERY_TOPIC,
                          Prefix() + "Attempting to restore connection to trading system" + RejectedConnectText());
    // Virtual, so the kind of connection decides what is sent; for a light connection this call
    // sends nothing.
    SendConnect(true);
}

// The new flags apply whether or not they are logged. The record lock is released before the log
// part, which takes its own snapshot of the record.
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
    // One snapshot for the whole listing, so its lines describe the same moment even if the flags
    // change while it is written.
    const KVATITradingSessionInfo record = TradingInfoSnapshot();
    const unsigned int flags = record.getTradeControlFlags();
    struct SideLine {
        const char* label;
        unsigned int bit;
    };
    using Flag = KVATPTradeControlFlag;
    // These four bits disable a side, so a set bit prints "Disabled". The giveup and
    // direct-dealing bits further down work the other way round.
    static const SideLine sides[] = {{"\t\tBid\t\t\t[", Flag::BID_DISABLED},
                                     {"\t\tAsk\t\t\t[", Flag::ASK_DISABLED},
                                     {"\t\tBuy\t\t\t[", Flag::BUY_DISABLED},
                                     {"\t\tSell\t\t\t[", Flag::SELL_DISABLED}};
    for (const SideLine& side : sides)
        os << side.label << ((flags & side.bit) != 0 ? "Disabled" : "Enabled") << "]\n";
    // Principal wins when both block-trade bits are set, and no line is written when neither is.
    if ((flags & Flag::BLOCK_TRADE_PRINCIPAL) != 0)
        os << "\t\tBlock Trade\t\t[Principal]\n";
    else if ((flags & Flag::BLOCK_TRADE_AGENT) != 0)
        os << "\t\tBlock Trade\t\t[Agent]\n";
    os << "\t\tGiveup\t\t\t[" << ((flags & Flag::GIVEUP_ENABLED) != 0 ? "Enabled" : "Disabled") << "]\n";
    os << "\t\tDirect Dealing\t\t[" << ((flags & Flag::DIRECT_DEALING_ENABLED) != 0 ? "Enabled" : "Disabled") << "]\n";
    // These lines appear only when the bit is set; a missing line means the feature is off.
    static const SideLine optional[] = {{"\t\tPrice Improvement\t[Enabled]\n", Flag::PRICE_IMPROVEMENT_ENABLED},
                                        {"\t\tBroker Checkout\t\t[Enabled]\n", Flag::CHECKOUT_BROKER_USER},
                                        {"\t\tClient Checkout\t\t[Enabled]\n", Flag::CHECKOUT_CLIENT_USER},
                                        {"\t\tLinked Markets\t\t[Enabled]\n", Flag::LINKED_MARKETS_ENABLED}};
    for (const SideLine& line : optional)
        if ((flags & line.bit) != 0)
            os << line.label;
    // The remaining lines are written only for a broker login.
    if (m_login == nullptr || m_login->GetUserType() != KVATPUserType::BROKER)
        return;
    if ((flags & Flag::ERROR_KEY_SUPPORTED) != 0)
        os << "\t\tError Key Support\t\t[Enabled]\n";
    if ((flags & Flag::MARKET_SUBJECT_SUPPORTED) != 0)
        os << "\t\tMarket Subject Support\t\t[Enabled]\n";
    if (record.IsInternalTradeControlFlagSet(KVATPInternalTradeControlFlag::DONE_SUPPORTED))
        os << "\t\tDone Support\t\t[Enabled]\n";
}

// For a caller that has already read the record. While the key stays the same the text of the last
// call is reused without taking m_prefixLock. The dispatch key and text are themselves used
// without a lock, so this overload must not run on two threads at once.
KVATIConnectionLogPrinter KVATIConnection::Printer(const RecordView& record)
{
    if (m_login == nullptr)
        return PrinterOf(nullptr, record.tradeControlFlags);
    const PrefixKey key = KeyOf(record);
    if (!(m_dispatchPrefixKey == key)) {
        m_dispatchPrefixText = KeptPrefix(key);
        m_dispatchPrefixKey = key;
    }
    return PrinterOf(m_dispatchPrefixText, record.tradeControlFlags);
}

// For callers without a record view: reads the current key and goes through the locked prefix
// cache.
KVATIConnectionLogPrinter KVATIConnection::Printer() { return PrinterOf(KeptPrefix(), TradeControlFlags()); }

// The printer gets pointers to this connection and its log, so it must not outlive the connection.
KVATIConnectionLogPrinter KVATIConnection::PrinterOf(std::shared_ptr<const std::string> keptPrefix,
                                                     unsigned int tradeControlFlags)
{
    KVATIConnectionLogView view;
    view.log = &m_transLog;
    view.keptPrefix = std::move(keptPrefix);
    view.tradeControlFlags = tradeControlFlags;
    // The feature set, the user-id cache and the decoders are looked up
    // only by a connect record, when it is written.
    view.connectSource = this;
    return KVATIConnectionLogPrinter(std::move(view));
}

bool KVATIConnection::IsIndicativePricingEnabled() const
{
    return getFeatureSet(KVATPFeatureInfo::INDICATIVE_PRICING) != nullptr;
}

KVATIUserIdCache* KVATIConnection::SharedUserIdCache() const
{
    return &m_manager->getUserIdCache(GetTradingSystemId());
}

// Unlike Printer(), it hands over the connection itself instead of a ready prefix text.
KVATIConnectionLogPrinter KVATIConnection::RequestPrinter()
{
    KVATIConnectionLogView view;
    view.log = &m_transLog;
    view.connection = this;
    view.tradeControlFlags = TradeControlFlags();
    return KVATIConnectionLogPrinter(view);
}

// Takes the lock that Decode holds while it uses a decoder, so none is removed in the middle of a
// decode. Decode creates a decoder again when it finds none for a field.
void KVATIConnection::ClearDecoders()
{
    KVMutexLockGuard guard(m_infoLock);
    if (m_decoders)
        m_decoders->clear();
}

// Runs the application's callback, stamps the message with start and end times and logs slow
// calls. Exceptions of the application are logged and end here, so a faulty callback does not stop
// the dispatch; callers therefore cannot tell that it failed. A null message is allowed and only
// skips the time stamps.
void KVATIConnection::InvokeCallback(unsigned int number, const KVATI_CMD_STATUS_DESC* status, void* data,
                                     KVATPMessage* message)
{
    const uint32_t start = KVATITickCount();
    if (message != nullptr)
        message->SetStartCallbackTime(start);
    // The constructor refuses a record without a callback, so there is no null test before the
    // call.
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
    const uint32_t end = KVATITickCount();
    if (message != nullptr) {
        message->SetEndCallbackTime(end);
        // The type tag is what makes the downcast valid; for other messages no times are logged.
        if (message->GetType() == KVATPNotifyMessage::MESSAGE_TYPE)
            KVATILogManager::instance().LogMessageTimes(static_cast<KVATPNotifyMessage&>(*message));
    }
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x200 it
    // gives 0x300, which is 768 milliseconds. A call of exactly 1000 is not yet logged as slow.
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
        const KVATPMessage::TimestampDetails dispatched = KVATILogManager::DispatchedTimestamps();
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

// Wraps a bare code in a descriptor without text, which lives until the callback has returned.
void KVATIConnection::DeliverStatus(int status, unsigned int number)
{
    KVATI_CMD_STATUS_DESC desc{status, nullptr};
    DeliverStatus(desc, number);
}

// The switch settles three things: the log line, the value handed over as data, and whether the
// line is lost. A status it does not list is not logged, but still reaches the application, with
// data 0.
void KVATIConnection::DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number)
{
    const char* line = nullptr;
    uintptr_t data = 0;
    bool offLineNow = false;
    // Declared outside the switch because `line` may point into it and is used after the switch
    // ends.
    std::string subSystem;
    switch (status.status) {
    case KVATI_ERR_TS_OFFLINE:
        line = "Trading system offline";
        data = GetTradingSystemId();
        offLineNow = true;
        break;
    case KVATI_ERR_TS_ONLINE:
        line = "Trading system online";
        data = GetTradingSystemId();
        break;
    case KVATI_ERR_SESSION_LOST:
        line = "Session Lost";
        offLineNow = true;
        break;
    case KVATI_ERR_SESSION_RESTORED: line = "Session Restored"; break;
    case KVATI_ERR_TRADE_SUBSYSTEM_OFFLINE:
    case KVATI_ERR_TRADE_SUBSYSTEM_ONLINE:
        subSystem = "Trading sub-system [" + std::to_string(number) + "] " +
                    (status.status == KVATI_ERR_TRADE_SUBSYSTEM_OFFLINE ? "offline" : "online");
        line = subSystem.c_str();
        data = number;
        break;
    default: break;
    }
    if (offLineNow) {
        // One compare-and-set: the reconnect thread and other dispatching
        // threads write the state too.
        KVMutexLockGuard guard(m_stateLock);
        // Only an on-line connection is taken off line. One that is reconnecting or terminated
        // keeps its state, so a late status cannot undo what another thread has set.
        if (m_state == onLine)
            m_state = offLine;
    }
    if (line != nullptr)
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + line);
    // Comes after the state change, so a callback that asks for the line state already sees the
    // connection off line. The data pointer carries a number, not an address.
    InvokeCallback(KVATPSystemCommand::STATUS, &status, reinterpret_cast<void*>(data), nullptr);
}

// Finds or creates the decoder for the field, runs it with the current matrix and preferences and
// returns its result. Throws when no field is given and when the field has no decoder.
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
    // The market-data lock is taken after m_infoLock and, being declared later, released before
    // it. Other code that needs both must keep this order, or two threads can block each other.
    // The pointer makes the lock optional, since there may be no market data.
    std::unique_ptr<KVMutexLockGuard> marketData;
    if (m_marketData != nullptr)
        marketData.reset(new KVMutexLockGuard(m_marketData->lock()));
    KVATIDecode* decoder = nullptr;
    // A decoder is created at the first request for its field and then reused.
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
    // Set only for a market-maker session with a named instrument, when that instrument has a
    // compound instrument with one of the dominant currencies. The loop stops at the first match.
    bool compound = false;
    if (data.instrumentName != nullptr &&
        m_tradingInfo.IsExternalTradeControlFlagSet(KVATPExternalTradeControlFlag::MARKET_MAKER_SESSION)) {
        KVATIInstrumentMarketData& instrument = m_manager->GetMarketDataCache()
                                                    .getCacheByTSID(GetTradingSystemId())
                                                    .getInstrumentByName(data.instrumentName);
        for (auto* node = m_dominantCurrencies.head; node != nullptr && !compound; node = node->next)
            compound = instrument.hasCompoundInstrument(node->value);
    }
    // The matrix pointer is null until a giveup image has arrived.
    decoder->Decode(data, m_giveupMatrix.get(), GetLENameMap(), GetDecodeConnectionIdPreference(), compound);
    // The decoder is kept for later calls, so its filter is reset before the next request reuses
    // it.
    decoder->ResetFilter();
    return decoder->GetResult();
}

// Accepted and modified replies renew the state that depends on the trading session; terminated
// and accepted-disconnect replies only take the user off the market data. All other replies end
// after the hook.
void KVATIConnection::Message(KVATPConnectReplyMessage* reply)
{
    if (reply == nullptr)
        return;
    // Must come first: the flags read below are those of the record after the hook has had its
    // chance to update it.
    OnConnectReplyMessage(reply);
    const unsigned int cmd = reply->GetCmd();
    if (cmd == KVATPSystemCommand::CONNECTION_TERMINATED || cmd == KVATPSystemCommand::DISCONNECT_ACCEPTED) {
        if (m_marketData != nullptr)
            m_marketData->deregisterUserOnline(m_userInfo.getUsername());
        return;
    }
    if (cmd != KVATPSystemCommand::CONNECTION_ACCEPTED && cmd != KVATPSystemCommand::CONNECTION_MODIFIED)
        return;
    // A modified connection is not registered again, because it was registered when it was
    // accepted.
    if (cmd == KVATPSystemCommand::CONNECTION_ACCEPTED && m_marketData != nullptr)
        m_marketData->registerUserOnline(m_userInfo.getUsername());
    {
        // All these changes are made under one guard, so a Decode on another thread sees either
        // the old set or the new one, not a mixture.
        KVMutexLockGuard guard(m_infoLock);
        const bool suppressed =
            m_tradingInfo.IsInternalTradeControlFlagSet(KVATPInternalTradeControlFlag::OWN_ENTITY_MARKER_SUPPRESSED);
        m_decodePreference =
            suppressed ? KVATIDecode::SUPPRESS_OWN_ENTITY_MARKER : KVATIDecode::ALLOW_OWN_ENTITY_MARKER;
        // A new or changed connection starts without credit figures and with
        // liquidity credit until the trading system says otherwise.
        m_creditInfo.reset();
        m_tradingInfo.setLiquidityCreditState(true);
        // The list is replaced, not extended; without the clear, currencies of an earlier reply
        // would stay and still count in Decode.
        m_dominantCurrencies.clear();
        for (auto* node = reply->GetDominantCCYList().head; node != nullptr; node = node->next)
            m_dominantCurrencies.append(node->value);
    }
    // The text is put together only when there is a log to take it and a currency to show.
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
        // The exchange info belongs to the reply, so the application may use it only during the
        // call. With no message passed, the reply gets no callback times.
        InvokeCallback(KVATPSystemCommand::SET_EXCHANGE_INFO, &status, const_cast<KVATI_EXCHANGE_INFO_DESC*>(exchange),
                       nullptr);
        // Taken only after the callback, so application code does not run under the lock.
        KVMutexLockGuard guard(m_infoLock);
        m_exchangeAccounts.reset();
    }
    // Last, after the record, the decode preference and the currencies have changed, so the
    // decoders are cleared against the final state.
    ClearDecoders();
}

// Queues the request and leaves the line state as it is. Running out of memory is reported as the
// library's own error; no message is queued then.
void KVATIConnection::SendDisconnect(unsigned int disconnectFlags, const char* reason)
{
    std::unique_ptr<KVATPMessage> message;
    try {
        // A missing login gives an empty session id instead of a failure.
        message.reset(new KVATPDisconnectMessage(m_login != nullptr ? m_login->GetSessionId() : "", GetSessionId(),
                                                 GetTradingSystemId(), disconnectFlags, reason,
                                                 m_userInfo.getUsername().c_str()));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for trading system disconnect message");
    }
    OutboundMessage(message.release());
}

// Takes ownership at once, so the message is freed if the manager throws or if there is no
// manager. It is released only after the manager has accepted it.
void KVATIConnection::OutboundMessage(KVATPMessage* message)
{
    std::unique_ptr<KVATPMessage> owned(message);
    if (m_manager == nullptr)
        return;
    m_manager->OutboundMessage(owned.get());
    owned.release();
}

// `change` runs while m_infoLock is held, so it should be short and touch only the record it is
// given. The light connection uses it to take over the session details of an accepted reply.
void KVATIConnection::UpdateTradingInfo(const std::function<void(KVATITradingSessionInfo&)>& change)
{
    KVMutexLockGuard guard(m_infoLock);
    change(m_tradingInfo);
}

// Copies the whole record, so several fields can be read that belong together. For a single field
// the narrower getters avoid the copy.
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

// Collects the few fields the log records need under one lock, so they agree with each other
// without a copy of the whole record.
KVATIConnection::RecordView KVATIConnection::ViewRecord() const
{
    RecordView view;
    // The generation before the copy of the login's prefix that a rebuild
    // makes: a session id published in between raises it again, and the
    // next record rebuilds.
    if (m_login != nullptr)
        view.loginGeneration = m_login->LogPrefixGeneration();
    // The rest under the info's lock: the reconnect thread writes prefixes
    // while an accepted connection changes the info.
    KVMutexLockGuard guard(m_infoLock);
    view.tradingSystem = m_tradingInfo.getTradingSystemId();
    view.tradeControlFlags = m_tradingInfo.getTradeControlFlags();
    view.sessionId = m_tradingInfo.getTSSessionId();
    view.instTypeSwap = m_tradingInfo.IsInstTypeSwap();
    view.piNeutral = m_tradingInfo.isPINeutral();
    return view;
}

// Holds the values besides the connection id that the prefix text is built from; when one of them
// changes, the kept text no longer matches. A new part of the prefix that can change needs a field
// here too.
KVATIConnection::PrefixKey KVATIConnection::KeyOf(const RecordView& record)
{
    PrefixKey key;
    key.built = true;
    key.loginGeneration = record.loginGeneration;
    key.tradingSystem = record.tradingSystem;
    key.sessionWord = record.sessionId.GetExtSessionId();
    key.legacyWord = record.sessionId.GetLegacyId();
    return key;
}

KVATIConnection::PrefixKey KVATIConnection::CurrentPrefixKey() const { return KeyOf(ViewRecord()); }

// Null without a login, as there is no login prefix to start from; the callers treat that as an
// empty prefix.
std::shared_ptr<const std::string> KVATIConnection::KeptPrefix() const
{
    if (m_login == nullptr)
        return nullptr;
    return KeptPrefix(CurrentPrefixKey());
}

// Returns the kept text while the key matches and rebuilds it otherwise. The shared pointer keeps
// a text alive for a thread still writing it while another replaces it. Two threads may build at
// the same time; the later one stays, and if its key is the older one, the next call rebuilds.
std::shared_ptr<const std::string> KVATIConnection::KeptPrefix(const PrefixKey& key) const
{
    {
        KVMutexLockGuard guard(m_prefixLock);
        if (m_prefixKey == key)
            return m_prefixText;
    }
    // Built outside the prefix lock, from the values of the key.
    std::ostringstream os;
    os << m_login->LogPrefixCopy();
    // Trading system 0 and an invalid session id are left out. For trading system 7 and connection
    // 12 the text is the login's prefix, then "TS [7] ", then "TS Session [12:" with the session
    // id and "] ".
    if (key.tradingSystem != 0)
        os << "TS [" << key.tradingSystem << "] ";
    // Rebuilt from the key and not read from the record, which may have changed since; otherwise a
    // text could be stored under a key it does not match.
    const KVATPTSSessionId id(key.sessionWord, key.legacyWord);
    if (id.IsValid())
        os << "TS Session [" << GetId() << ":" << id << "] ";
    auto text = std::make_shared<const std::string>(os.str());
    // Key and text are replaced under one lock, so a reader cannot get the new key with the old
    // text.
    KVMutexLockGuard guard(m_prefixLock);
    m_prefixKey = key;
    m_prefixText = text;
    return text;
}

// Writes nothing when there is no login.
void KVATIConnection::WritePrefix(std::ostream& os) const
{
    const std::shared_ptr<const std::string> text = KeptPrefix();
    if (text != nullptr)
        os << *text;
}

// The same prefix for a record text, appended by pointer and length without a stream.
void KVATIConnection::WritePrefix(KVATURecordText& text) const
{
    const std::shared_ptr<const std::string> prefix = KeptPrefix();
    if (prefix != nullptr)
        text.append(prefix->data(), prefix->size());
}

// Returns a copy, so the caller can add to it without touching the kept text.
std::string KVATIConnection::Prefix() const
{
    const std::shared_ptr<const std::string> text = KeptPrefix();
    return text != nullptr ? *text : std::string();
}

std::ostream& operator<<(std::ostream& os, const KVATIConnection& connection)
{
    connection.WritePrefix(os);
    return os;
}
