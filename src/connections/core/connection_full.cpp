/*
 * Drives a broker's connection to a trading system and the trader connections under it. Requests
 * leave through OutboundMessage; OnConnectReplyMessage applies the replies to the session record,
 * line state and gate, and DeliverStatus turns session status codes into recovery.
 * m_connectOutstanding links these paths: it is set before a connect is queued and cleared by a
 * reply, a disconnect or a lost line. Traders are shared pointers in a list guarded by
 * m_tradersLock, and senders work on copies so that no request goes out under that lock.
 */
#include "connections/core/connection_full.h"
#include "connections/core/connection_light.h"

#include "connections/core/connection_log_printers.h"
#include "connections/core/giveup_matrix.h"
#include "engine/caches/market_data_cache.h"
#include "engine/caches/user_id_cache.h"
#include "engine/common/api_topics.h"
#include "engine/common/application_identity.h"
#include "engine/common/log_manager.h"
#include "engine/common/preferences.h"
#include "engine/logins/login_host.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/trading-data/exchange_account.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/topic_log.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---------------------------------------------------------------- full

KVATIConnectionFull::KVATIConnectionFull(KVATILoginHost* manager, KVATIUserSession* login,
                                         const KVATIUserSessionInfo& userInfo,
                                         const KVATITradingSessionInfo& tradingInfo,
                                         KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : KVATIConnection(manager, login, userInfo, tradingInfo, marketData, userIdCache)
{
}

// The order matters: destruction is marked first, so that the threads woken next can see it, and
// the join then waits for the reconnect thread before the members go.
KVATIConnectionFull::~KVATIConnectionFull()
{
    KVATIConnection::SetPendingDestruction();
    WakeAll();
    KVATILogTopicLine(API_TRADER_TOPIC, "Aborting recovery " + Prefix());
    try {
        // An exception leaving a destructor would end the process, so a failed join stops here.
        m_reconnectThread.join();
    } catch (const KVATUXmsg&) {
        // The thread has gone either way.
    }
    // Declared outside the locked block, so the traders are released when the destructor body ends
    // and their own destructors do not run under m_tradersLock. A trader still held elsewhere
    // lives on until that holder lets go.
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

// Builds the connect request from the user record, a snapshot of the trading session record and
// the login's session id, then queues it. The flag initial only adds a transaction log entry; a
// first connect and a reconnect send the same message. A failed allocation is reported as
// KVATUException.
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
        // Kept in a local string so that the pointer from c_str() stays valid throughout the
        // constructor call.
        const std::string sessionId = login != nullptr ? login->SessionIdCopy() : std::string();
        // An empty user tag is passed as null. The last argument is the inverse of the preference:
        // when compatibilityLegacyLoginFormat() is true, the message gets false.
        message.reset(new KVATPConnectMessage(sessionId.c_str(), ts.getTradingSystemId(), ts.getTradingPref(),
                                              user.getPassword().c_str(), user.getUsername().c_str(), ident,
                                              *tag != '\0' ? tag : nullptr,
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
        // release() gives up ownership at this call, so this method no longer frees the message.
        OutboundMessage(message.release());
    } catch (...) {
        // No reply is expected for a request that could not be queued, so nothing else would clear
        // the mark and the reconnect thread would go on seeing a connect in flight.
        m_connectOutstanding = false;
        throw;
    }
}

// Takes one of two paths. On line, with a login that is not logging out, it disconnects the
// traders and then queues the broker's own request. Otherwise it makes a DISCONNECT_ACCEPTED reply
// locally and asks the trading system for nothing.
void KVATIConnectionFull::SendDisconnect(unsigned int disconnectFlags, const char* reason)
{
    // Dropped before anything can throw, so the mark is gone even if the request then fails.
    m_connectOutstanding = false;
    KVATIUserSession* login = GetLogin();
    try {
        if (login != nullptr && !login->IsLogoutPending() && IsOnline()) {
            // One trader's failure does not keep the others or the broker's
            // own request from going out; the first failure is reported.
            std::unique_ptr<KVATUException> first;
            // The loop runs over a copy, so a trader attached or detached meanwhile does not
            // disturb it. With three traders of which the second and third fail, all three are
            // tried, both failures are logged, the broker's request is queued and the second
            // trader's exception is thrown.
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
                                                         disconnectFlags, reason,
                                                         GetUserSessionInfo().getUsername().c_str()));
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
            reply.reset(new KVATPConnectReplyMessage(
                KVATPSystemCommand::DISCONNECT_ACCEPTED, &status, login != nullptr ? login->GetSessionId() : "",
                GetSessionId(), GetTradingSystemId(), GetUserSessionInfo().getUsername().c_str(), TradeControlFlags()));
        } catch (const std::bad_alloc&) {
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                                 "Failed to allocate memory for trading system disconnect message");
        }
        // Queued instead of handled here, so the state change and the callback do not run inside
        // the caller's SendDisconnect.
        Manager()->InboundMessageToQueue(reply.release());
    } catch (const KVATUException&) {
        LogTopic(API_TRADER_TOPIC, "Failed to send disconnect request");
        throw;
    }
}

// Acts only in state offLine. A connection that is on line, reconnecting or terminated is left
// alone, so a terminated one is not revived from here.
void KVATIConnectionFull::ForceReconnect()
{
    if (GetState() != offLine)
        return;
    if (IsCountedConnectEvent())
        KVATILogTopicLine(API_RECONNECTION_TOPIC,
                          "Attempting to force reconnect for connection " + Prefix() + RejectedConnectText());
    SendConnect(false);
}

// Fills the record handed to the callback. The short form, used for closing replies, stops after
// the connection id, the trading system id and its description. The full form also holds pointers
// taken from the reply and the session records, so the result must not be used after those have
// gone or changed.
void KVATIConnection::FillConnectInfo(KVATI_INTERNAL_CONNECT_INFO& info, KVATPConnectReplyMessage& reply, bool full)
{
    // Callers pass an uninitialised record, and each field not set below has to read as zero or
    // null. This holds only while the record stays plain data.
    std::memset(&info, 0, sizeof info);
    info.connectionId = GetId();
    const unsigned int cmd = reply.GetCmd();
    // Accepted and modified replies are reported under this connection's own trading system id;
    // for other commands the id comes from the reply.
    const bool own = cmd == KVATPSystemCommand::CONNECTION_ACCEPTED || cmd == KVATPSystemCommand::CONNECTION_MODIFIED;
    info.tradingSystemId = own ? GetTradingSystemId() : reply.GetTradingSystem();
    info.tradingSystemDescription = GetUserSessionInfo().getTSDescription(info.tradingSystemId);
    if (!full)
        return;
    // One snapshot for the flags and preferences below, so they all belong to the same moment even
    // if another thread updates the record.
    const KVATITradingSessionInfo ts = TradingInfoSnapshot();
    info.tradeControlFlags = ts.getTradeControlFlags();
    info.externalTradeControlFlags = ts.getExternalTradeControlFlags();
    reply.GetTradeSettings().fill(info.tradeSettings);
    info.supportedPreferences = ts.getSupportedPref();
    info.supportedPreferences2 = ts.getSupportedPref2();
    info.internalTradeControlFlags = ts.getInternalTradeControlFlags();
    info.numInstrumentTypes = reply.GetNumTSInstTypes();
    info.instrumentTypes = const_cast<uint32_t*>(reply.GetTSInstTypes());
    // A trading system without a feature list leaves the count at 0 and the pointer null from the
    // clearing above.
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
    // An empty ticker group is reported as null, so a receiver needs to test only the pointer.
    info.tickerGroup = tickerGroup.empty() ? nullptr : tickerGroup.c_str();
    info.tradeModifyFlags = ts.getTradeModifyFlags();
    if (cmd == KVATPSystemCommand::CONNECTION_ACCEPTED)
        info.defaultInstrumentData = reply.GetDefaultInstrumentData();
}

// Applies one reply. Record and state are changed before the callback runs, so the callback finds
// the connection as the reply left it. The reply is not freed here.
void KVATIConnectionFull::OnConnectReplyMessage(KVATPConnectReplyMessage* reply)
{
    const unsigned int cmd = reply->GetCmd();
    const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
    // Holds no usable values until FillConnectInfo has run; the rejected and default branches do
    // not touch it.
    KVATI_INTERNAL_CONNECT_INFO info;
    switch (cmd) {
    case KVATPSystemCommand::CONNECTION_ACCEPTED: {
        {
            // The map is dropped before the reply's session data is stored, so its earlier entries
            // do not carry over into the new session.
            KVMutexLockGuard guard(RecordLock());
            m_nameMap.reset();
        }
        ResetRejectedConnects();
        // Registration for RFQ does not survive a new accept: the flag goes back to false whatever
        // it was before.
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
        // Opened after the state is on line and the mark is cleared, so that the reconnect thread
        // held at the gate goes on with the final state.
        OpenGate();
        InvokeCallback(cmd, status, &info, nullptr);
        // Every trader is registered again; one failure does not keep the
        // others back, and the first is reported once all were tried.
        std::unique_ptr<KVATUException> first;
        for (const auto& trader : HoldTraders()) {
            // Set before the trader's connect goes out, so that the trader does not register with
            // the broker session id it held before this accept.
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
        // The mark has to be read here, before it is cleared below: it tells a rejection that
        // answers a pending connect from one that arrives unasked.
        if (!m_connectOutstanding)
            Printer().Log(cmd, status, static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        if (IsCountedConnectEvent())
            LogTopic(API_TRADER_TOPIC, "Connection Rejected" + RejectedConnectText());
        m_connectOutstanding = false;
        // The callback hears of a rejection only while there is no valid session; a refused
        // reconnect of an established session goes unreported to it. The third argument is the
        // reply's session id text here, not a connect info record.
        if (!GetSessionId().IsValid()) {
            const char* sid = reply->GetSessionId();
            InvokeCallback(cmd, status, const_cast<char*>(sid), nullptr);
        }
        OpenGate();
        // Counted last, so the log test and text above still work from the number of rejections
        // before this one. The line state is left as it was.
        CountRejectedConnect();
        return;
    }
    case KVATPSystemCommand::CONNECTION_TERMINATED:
    case KVATPSystemCommand::DISCONNECT_ACCEPTED:
    case KVATPSystemCommand::DISCONNECT_REJECTED: {
        ResetRejectedConnects();
        // An update still running can get nothing more over a closed line, so it is completed here
        // instead of staying open.
        if (LegalEntities().IsUpdating())
            LegalEntities().SetUpdateCompleted();
        // The choice decides what can follow: from offLine, ForceReconnect and the recovery in
        // DeliverStatus still work, while terminated blocks both.
        SetState(EndsConnection(cmd, status) ? terminated : offLine);
        m_connectOutstanding = false;
        FillConnectInfo(info, *reply, false);
        // A gate left closed would hold the reconnect thread for good.
        OpenGate();
        LogTopic(API_TRADER_TOPIC, CommandText(cmd));
        Printer().Log(cmd, status, static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        InvokeCallback(cmd, status, &info, nullptr);
        // Only a termination is passed on to the traders, and only after the broker's own
        // callback. The disconnect replies end at the broker.
        if (cmd == KVATPSystemCommand::CONNECTION_TERMINATED)
            for (const auto& trader : HoldTraders())
                trader->Message(reply);
        return;
    }
    // Updates the record like an accept, but leaves line state, gate and traders alone, since the
    // session goes on.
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
    // Other commands change nothing in the connection; the callback gets the command and status
    // with a null info pointer.
    default:
        LogTopic(API_TRADER_TOPIC, CommandText(cmd));
        Printer().Log(cmd, static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr),
                      static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(nullptr));
        InvokeCallback(cmd, status, nullptr, nullptr);
        return;
    }
}

// Adjusts marks, gate and recovery first, then passes each status to the base class, including
// those with no case of their own.
void KVATIConnectionFull::DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number)
{
    switch (status.status) {
    // With the trading system off line no answer to a pending connect is expected, and a mark left
    // set would hold back the next attempt.
    case KVATI_ERR_TS_OFFLINE: m_connectOutstanding = false; break;
    case KVATI_ERR_TS_ONLINE: {
        ResetRejectedConnects();
        // Read once so that both tests see the same state. A connection already on line needs no
        // recovery, and a terminated one must not come back.
        const LineState state = GetState();
        if (state != terminated && state != onLine)
            StartRecovery();
        break;
    }
    case KVATI_ERR_SESSION_LOST:
        m_connectOutstanding = false;
        // The subscribed connections go with the lost session.
        SubscribedConnections().clearAndDestroy();
        break;
    case KVATI_ERR_SESSION_RESTORED: {
        // Unlike the status for a trading system coming on line, this one restarts recovery even
        // from onLine. From onLine or offLine the gate is closed and recovery starts; from
        // reconnecting recovery starts with the gate left as it is; from terminated nothing
        // happens.
        const LineState state = GetState();
        if (state != reconnecting && state != terminated)
            CloseGate();
        if (state != terminated)
            StartRecovery();
        break;
    }
    default: break;
    }
    KVATIConnection::DeliverStatus(status, number);
}

// Looks a trader up by exact user name and returns shared ownership, so the trader stays alive
// after the lock is released even if another thread detaches it. A null or unknown name gives
// null.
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
    // The copy is made while the guard is still held. It shares ownership of the traders, but
    // later changes to the list do not show in it.
    return m_traders;
}

// The temporary shared pointer ends with this call, so the result owns nothing. It is valid only
// while the trader stays attached or is held elsewhere; use HoldTrader where another thread may
// detach it.
KVATIConnectionLight* KVATIConnectionFull::FindTrader(const char* traderName) const
{
    return HoldTrader(traderName).get();
}

// The result owns nothing, just as with FindTrader.
KVATIConnectionLight* KVATIConnectionFull::FindConnection(unsigned int id) const { return HoldTrader(id).get(); }

// Takes ownership in every case. Returns null for a null trader or a user name already in the
// list, and the rejected trader is then destroyed.
std::shared_ptr<KVATIConnectionLight> KVATIConnectionFull::AddTrader(std::unique_ptr<KVATIConnectionLight> trader)
{
    if (!trader)
        return nullptr;
    std::shared_ptr<KVATIConnectionLight> added(std::move(trader));
    // The search and the insertion share one lock, so two threads cannot both add the same name.
    // Declared after the shared pointer, the guard is released first, and a rejected duplicate is
    // destroyed outside the lock.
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

// Creates a trader connection under this broker, sharing its manager and login, and adds it to the
// list. Null means the user name was taken. No connect is sent from here; traders in the list are
// registered when the broker's connection is accepted.
std::shared_ptr<KVATITradingConnection> KVATIConnectionFull::AttachTrader(const KVATIUserSessionInfo& traderInfo,
                                                                          const KVATITradingSessionInfo& tradingInfo,
                                                                          KVATITradingSystemMarketData* marketData,
                                                                          KVATIUserIdCache* userIdCache)
{
    std::unique_ptr<KVATIConnectionLight> created(
        new KVATIConnectionLight(Manager(), GetLogin(), traderInfo, this, tradingInfo, marketData, userIdCache));
    return AddTrader(std::move(created));
}

// Removes the trader from the list first and then sends its disconnect, so a send that throws
// leaves it detached. An unknown name is ignored.
void KVATIConnectionFull::DetachTrader(const char* traderName, unsigned int disconnectFlags, const char* reason)
{
    std::shared_ptr<KVATIConnectionLight> trader = HoldTrader(traderName);
    if (!trader)
        return;
    {
        KVMutexLockGuard guard(m_tradersLock);
        // Searched by pointer, not by name, so a new trader attached under the same name is not
        // removed by mistake. If two threads detach the same trader, one erases it and sends the
        // disconnect, and the other returns.
        auto it = std::find(m_traders.begin(), m_traders.end(), trader);
        // Another thread detached it meanwhile.
        if (it == m_traders.end())
            return;
        m_traders.erase(it);
    }
    // Sent without the lock; the local shared pointer keeps the trader alive now that the list has
    // let go of it.
    trader->SendDisconnect(disconnectFlags, reason);
}

// Sends the whole user table in one message. An allocation failure or KVATUException is only
// logged, so the caller does not learn that the request was not sent.
void KVATIConnectionFull::SendSubscribeUserRequest(const KVATUStringDictionary<KVATPUserInfo>& users)
{
    if (KVTopicLog::TopicAllowed(API_EXT_DEC_TOPIC)) {
        std::string names;
        // Walking a table does not change it.
        KVATUStringDictionary<KVATPUserInfo>::Iterator it(const_cast<KVATUStringDictionary<KVATPUserInfo>&>(users));
        // Only visible users are named in the log; the message itself still carries the full
        // table.
        while (it())
            if (KVATISubscribedUserSession::isVisible(it.getKey().value))
                names += std::string(it.getKey().value.getUserName().c_str()) + " ";
        if (!names.empty()) {
            KVATUTransRecord record(TransLog());
            TransLog() << (Prefix() + "\n\tSubscribe Users Request: " + names + "\n").c_str();
        }
    }
    // An empty table sends nothing.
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
