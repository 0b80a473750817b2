#pragma once
// The trading-system connections of a login:
//   KVATIConnection      the base: identity (connection id, trading-session
//                        id, trading system), line state, the caches of the
//                        trading layer and the permission tests on them, the
//                        inbound handlers the login routes to, the callbacks
//                        and request posting;
//   KVATIConnectionFull  the login's own connection to one trading system,
//                        with its recovery thread and the light connections
//                        of a broker's traders (connections/core/connection_full.h);
//   KVATIConnectionLight a trader's connection through the broker's full
//                        connection (connections/core/connection_light.h).
//
// Threads: the inbound dispatch runs on the thread that dispatches (one at a
// time); requests (posting, disconnect, decoding, trade control flags,
// counterparty state, a broker's attach and detach) may come from any
// thread beside it, and the recovery of a full connection runs on the
// connection's own reconnect thread. Three locks, each held only for the
// data it guards and never while a callback runs:
//   - the line-state lock: the line state and the rejected-connect counter;
//   - the record lock: the trading-session record (rewritten when a
//     connection is accepted or modified, read by every request), and what
//     requests and decoding share with the dispatch: the give-up matrix,
//     the credit-reject entries, the trace-route state, the exchange-account
//     list, the services, the dominant currencies, the decode preference,
//     the decoders, a broker's legal-entity names and a trader's broker
//     session id. Every change takes it, and so does every read of the
//     record (GetSessionId and the others copy) and every read on a thread
//     other than the dispatching one; the dispatch reads what only it
//     changes without it. A decode holds it to the end, with its trading
//     system's market data lock (and a trader's broker's record lock);
//   - a full connection's trader lock: its table of traders, whose entries
//     are found held (HoldTrader), so that a detached trader goes only when
//     the last call that uses it returns.
// Beside them the prefix lock guards the kept log prefix only and is never
// held with another lock.
// A connection is held by its login's table and by the calls that found it
// (KVATILoginConnections::HoldConnection) and is deleted with the last of them;
// the destructor wakes and joins the reconnect thread, so it never outlives
// the connection. The connection's user record is a copy that never
// changes.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "connections/decoders/decoder_manager.h"
#include "engine/caches/legal_entity_cache.h"
#include "engine/logins/session_records.h"
#include "engine/logins/subscribed_users.h"
#include "engine/logins/trading_connection.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/concurrency/locks.h"
#include "utilities/concurrency/thread.h"
#include "utilities/logs/log_event_counter.h"
#include "utilities/logs/topic_log.h"
#include "utilities/logs/trans_log.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class KVATILoginHost;
class KVATIUserSession;
class KVATIUserIdCache;
class KVATIGiveupMatrix;
class KVATIConnectionLogPrinter;
class KVATITradingSystemMarketData;
class KVATPConnectReplyMessage;
class KVATPMessage;
class KVATPNotifyMessage;
class KVATPPostMessage;
class KVATPTextMessage;
class KVATPUserMessage;
class KVATPUserTraceRouteMessage;
class KVATPGiveupMatrixMessage;
class KVATPRoutableMessage;
class KVATPNotifyRFQMessage;
class KVATPNotifyQuoteMessage;
class KVATPNotifyServiceMessage;
class KVATPInstQueryResultMessage;
class KVATPHTTPMessage;
class KVATURecordText;
class KVATPCompressedDataMessage;
class KVATPBrokerMessage;
class KVATPRegisterRFQReplyMessage;
class KVATPLEQueryMessage;
class KVATPRFQQuoteRankMessage;
class KVATPTradingSessionMessage;
class KVATPRegisterBrokerMessage;
class KVATPObserverMessage;
class KVATPClientObserverMessage;
class KVATPTradeMessage;
class KVATPUserStatusMessage;
class KVATPSystemCommandMessage;
class KVATPExchangeAccountMessage;
class KVATPSubscribeUserMessage;
class KVATP2WayOrderMessage;
class KVATPSubmitInstrumentDataMessage;
class KVATPCreditStatusMessage;
class KVATPCustomInstDescMessage;
class KVATPDateQueryMessage;
class KVATPUnderlyingInstQueryMessage;
class KVATPListQueryMessage;
class KVATPCustomInstMessage;
class KVATPWaterfallMessage;
class KVATPUserInfo;
class KVATPCreditInfo;
class KVATPExchangeAccountList;
template <class T>
class KVATUStringDictionary;

// A credit-reject entry as the connection keeps it: its own copy of the
// ids, and the side of the rejected order.
struct KVATICreditRejectEntry {
    KVATI_CREDIT_REJECT_DETAILS_DESC details;
    uint8_t side;
};

// Implements what a login needs of a connection (engine/logins/trading_connection.h).
class OMBX_EXPORT KVATIConnection : public virtual KVATITradingConnection {
public:
    enum LineState : int32_t { offLine = 0, onLine = 1, reconnecting = 2, terminated = 3 };

    // login and manager are not owned; the trading-session info is copied and
    // given a fresh connection id. Throws KVATUException 144 when the manager,
    // the login or the trading callback is missing. marketData and
    // userIdCache may be null (no field decoding then).
    KVATIConnection(KVATILoginHost* manager, KVATIUserSession* login, const KVATIUserSessionInfo& userInfo,
                    const KVATITradingSessionInfo& tradingInfo, KVATITradingSystemMarketData* marketData,
                    KVATIUserIdCache* userIdCache);
    KVATIConnection(const KVATIConnection&) = delete;
    KVATIConnection& operator=(const KVATIConnection&) = delete;
    virtual ~KVATIConnection();

    virtual const char* GetClassName() const { return "KVATIConnection"; }
    // The record lock; see the header comment for what it guards. A
    // trader's connection decodes under its broker's as well.
    KVMutexLock& RecordLock() const { return m_infoLock; }
    // The id and the preferences never change once the connection is built;
    // the others are copies of the record taken under its lock.
    unsigned int GetId() const override { return m_tradingInfo.getConnectionId(); }
    KVATPTSSessionId GetSessionId() const override;
    KVATITradingSessionInfo GetTradingSessionInfo() const override;
    unsigned int GetTradingSystemId() const override;
    unsigned int GetPref() const { return m_tradingInfo.getTradingPref(); }
    const KVATIUserSessionInfo& GetUserSessionInfo() const { return m_userInfo; }
    KVATIUserSession* GetLogin() const { return m_login; }
    const char* GetUsername() const;
    const char* GetFullName() const;
    unsigned int GetLegalEntityId() const { return m_userInfo.getLegalEntityId(); }
    unsigned short GetRFQUserTierId(unsigned int tradingSystemId) const
    {
        return m_userInfo.getRFQUserTierId(tradingSystemId);
    }
    LineState GetState() const;
    bool IsOnline() const override { return GetState() == onLine; }
    bool IsConnectionTerminated() const override { return GetState() == terminated; }

    // The process-wide counter of connection ids: 1 at start, never 0 or
    // 0xFFFFFFFF (it restarts at 1 after 0xFFFFFFFE). Any thread.
    static unsigned int AllocateConnectionId();
    // Test seam: the next id handed out.
    static void SetNextConnectionId(unsigned int id);
    KVATIConnection* AsConnection() override { return this; }

    // Permission and feature tests.
    bool IsServiceAvailable(uint8_t serviceId) const;
    const KVATI_FEATURE_SET_DESC* getFeatureSet(uint16_t featureId) const;
    bool IsRFQFeatureAvailable() const;
    bool IsRFQPermissionEnabled(unsigned int mask) const;
    bool IsIndicativePricingPermissionEnabled(unsigned int mask) const;
    // Whether the trading system grants indicative pricing at all.
    bool IsIndicativePricingEnabled() const;
    // The user-id cache of the connection's trading system, which every
    // login on that trading system shares.
    KVATIUserIdCache* SharedUserIdCache() const;
    // Empties the connection's decoder manager.
    void ClearDecoders();
    bool RFQServerHasFeature(unsigned int mask) const;
    unsigned int GetContributionMask() const;
    bool IsDataContributor() const { return GetContributionMask() != 0; }
    bool ResetOrderAltPrice1() const;

    // Null when the index is not below the number of entries. The entry
    // stays valid until the next credit rejection is stored: a caller that
    // other threads race with holds the record lock while it reads it.
    const KVATICreditRejectEntry* GetCreditRejectionDetails(unsigned int index) const;
    // 0 invalid id, 1 the connection's own, 2 same entity, 3 another entity.
    unsigned int GetOwnerType(const KVATPTSSessionId& id) const;

    // The field decode of the application; the result belongs to the decoder.
    // Throws KVATUErr 148 without a field and 147 for an id without decoder.
    void* Decode(const KVATI_DECODE_DATA_DESC& data) override;
    // A trading-system or session status: 12 off line and 18 session lost
    // take an on-line connection off line; then callback 29.
    void DeliverStatus(const KVATI_CMD_STATUS_DESC& status, unsigned int number) override;
    void DeliverStatus(int status, unsigned int number);
    // By mapped user id (the public form): throws what the user-id cache
    // throws for an unmapped id, after a GUM line.
    void GetCounterpartyState(uint16_t classification, unsigned int mappedUserId, unsigned int& ownerType,
                              unsigned int& bidState, unsigned int& askState) override;

    // The inbound messages the login routes here. Each may throw KVATUException.
    void Message(KVATPConnectReplyMessage* reply) override;
    void Message(KVATPNotifyMessage* notify) override;
    // Takes the record once for the check of the destinations and the
    // notify's handling.
    bool MessageIfAddressed(KVATPNotifyMessage* notify) override;
    void Message(KVATPTextMessage* text) override;
    void Message(KVATPUserMessage* message) override;
    void Message(KVATPUserTraceRouteMessage* message) override;
    void Message(KVATPGiveupMatrixMessage* message) override;
    // Whether the connection handled the message: a routable one as below;
    // otherwise a connect reply, notify, text, user or give-up matrix
    // message to its overload above, any other type ignored.
    bool Message(KVATPMessage* message);
    // Whether the connection handled the message: by its type, to one of
    // the overloads below or to the On... handlers.
    bool Message(KVATPRoutableMessage* message) override;
    // Direct dealing and the trading system's state.
    void Message(KVATPNotifyRFQMessage* message);
    void Message(KVATPNotifyQuoteMessage* message);
    void Message(KVATPNotifyServiceMessage* message);
    void Message(KVATPRegisterRFQReplyMessage* message);
    void Message(KVATPLEQueryMessage* message);
    void Message(KVATPRFQQuoteRankMessage* message);
    void Message(KVATPTradingSessionMessage* message);
    // Replies to the other requests.
    void Message(KVATPInstQueryResultMessage* message);
    void Message(KVATPHTTPMessage* message);
    void Message(KVATPCompressedDataMessage* message);
    void Message(KVATPTradeMessage* message);
    void Message(KVATPSystemCommandMessage* message);
    void Message(KVATPExchangeAccountMessage* message);
    void Message(KVATP2WayOrderMessage* message);
    void Message(KVATPSubmitInstrumentDataMessage* message);
    void Message(KVATPCreditStatusMessage* message);
    void Message(KVATPCustomInstDescMessage* message);
    void Message(KVATPCustomInstMessage* message);
    // The date (68) and underlying-instrument (69) queries.
    void Message(KVATPListQueryMessage* message);

    // Posts one command: 145 while not on line, 138 for a command without a
    // builder here, otherwise the builder's refusal or 128; a NaN as 110.
    int Post(unsigned int command, void* data, unsigned int preferences) override;
    // The rule book of the builders: false with the status code (and for
    // some rules a text) when the request may not be built.
    bool IsValidRequest(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status,
                        unsigned int preferences) const;
    // Only off line or reconnecting: sends the connect request again.
    void Restore() override;
    void SetTradeControlFlags(unsigned int flags, bool log) override;
    void LogTradeControlFlags(std::ostream& os) const;

    void SendConnect(bool initial) override = 0;
    void SendDisconnect(unsigned int disconnectFlags, const char* reason) override;
    // Marks the connection as ending (its owner deletes it next).
    void SetPendingDestruction() override { m_pendingDestruction = true; }
    bool IsPendingDestruction() const { return m_pendingDestruction.load(); }

    // The log-line prefix: the login's, then "TS [ts] " and "TS Session [id:tsid] ".
    // The text is kept and rebuilt only when the login's prefix, the trading
    // system or the trading-session id changed; any thread.
    void WritePrefix(std::ostream& os) const override;
    void WritePrefix(KVATURecordText& text) const;
    std::string Prefix() const;
    // The kept prefix text itself, shared: it is never changed, a changed
    // key builds a new one. Null without a login.
    std::shared_ptr<const std::string> KeptPrefix() const;

    // A post message of this login and connection for the command; the rest
    // of the arguments are the post message's own.
    template <class... Args>
    KVATPPostMessage* NewPost(unsigned int command, Args&&... args) const;
    // NewPost for a market or an order: a value it refuses (NaN, 10019) is
    // logged with the request on TRDR ("<what> contains an illegal value"),
    // then the error goes on to the caller.
    template <class Desc>
    KVATPPostMessage* NewCheckedPost(const char* what, unsigned int command, Desc* desc,
                                     unsigned int preferences) const;

    // Calls the connection callback; an exception of the application is
    // logged on OMBX and goes no further, a slow callback (over 1000 ms on
    // the engine's clock) is logged too.
    void InvokeCallback(unsigned int number, const KVATI_CMD_STATUS_DESC* status, void* data, KVATPMessage* message);

    // The display text of a system command (callback) number.
    static const char* CommandText(unsigned int command);

    // "" for a count of 0, else "<n> failed attempts".
    static std::string RejectedConnectCountToString(const KVATULogEventCounter& counter);

protected:
    // The flag behind IsPendingDestruction, for waits that end once it is set.
    const std::atomic<bool>& PendingDestructionFlag() const { return m_pendingDestruction; }

    struct TraceRouteState {
        KVATPTSSessionId tradingSessionId;
        uint32_t sequenceCount = 0;
        int64_t lastRequestTime = 0;
        std::string userTag;
        std::string instrument;
    };

    void SetState(LineState state);
    // Sends a built request; takes the message also on failure.
    virtual void OutboundMessage(KVATPMessage* message);
    virtual void OnConnectReplyMessage(KVATPConnectReplyMessage* reply) = 0;
    // Broker and observer traffic: ignored here, handled by the full and the
    // light connection.
    virtual void OnRegisterBrokerMessage(KVATPRegisterBrokerMessage*) {}
    virtual void OnObserverMessage(KVATPObserverMessage*) {}
    virtual void OnClientObserverMessage(KVATPClientObserverMessage*) {}
    virtual void OnUserStatusMessage(KVATPUserStatusMessage*) {}
    virtual void OnBrokerMessage(KVATPBrokerMessage*) {}
    virtual void OnSubscribedUserMessage(KVATPSubscribeUserMessage*) {}
    virtual void OnWaterfallMessage(KVATPWaterfallMessage*) {}
    virtual const KVATILegalEntityMap* GetLENameMap() const { return nullptr; }
    virtual KVATIDecode::ConnectionIdPreference GetDecodeConnectionIdPreference() const { return m_decodePreference; }
    // The connect information of a reply (zeroed first): members 1-3 only
    // unless `full`; pointers valid while the reply lives.
    void FillConnectInfo(KVATI_INTERNAL_CONNECT_INFO& info, KVATPConnectReplyMessage& reply, bool full);
    KVATILoginHost* Manager() const { return m_manager; }
    // Changes the trading-session record under the record lock: requests on
    // other threads and the reconnect thread read it through the copies.
    void UpdateTradingInfo(const std::function<void(KVATITradingSessionInfo&)>& change);
    KVATITradingSessionInfo TradingInfoSnapshot() const;
    KVATPTSSessionId SessionIdSnapshot() const;
    // The trade control flags words, read under the record lock.
    unsigned int TradeControlFlags() const;
    // What one inbound notify reads of the trading-session record, taken in
    // one hold of the record lock instead of one hold per value: the trading
    // system, the trade control flags, the trading-session id (the kept
    // prefix's key), the swap and PI-neutral flags; and the login's prefix
    // generation, read before the lock as CurrentPrefixKey reads it.
    struct RecordView {
        uint64_t loginGeneration = 0;
        unsigned int tradingSystem = 0;
        unsigned int tradeControlFlags = 0;
        KVATPTSSessionId sessionId;
        bool instTypeSwap = false;
        bool piNeutral = false;
    };
    RecordView ViewRecord() const;
    // ResetOrderAltPrice1 from the record's swap flag as already read.
    bool ResetOrderAltPrice1(bool instTypeSwap) const;
    bool IsTradeControlFlagSet(unsigned int mask) const { return (TradeControlFlags() & mask) != 0; }

    void StoreCheckoutBusinessNames(KVATPConnectReplyMessage& reply);
    // The counterparty's owner type and side states by trading-session id.
    void GetCounterpartyState(uint16_t classification, const KVATPTSSessionId& id, unsigned int& ownerType,
                              unsigned int& bidState, unsigned int& askState) const;
    KVATIConnectionLogPrinter Printer();
    // The same printer from values already read under the record lock; on
    // the dispatching thread only.
    KVATIConnectionLogPrinter Printer(const RecordView& record);
    // The printer of both: the connection's log with this prefix and these
    // trade control flags.
    KVATIConnectionLogPrinter PrinterOf(std::shared_ptr<const std::string> keptPrefix, unsigned int tradeControlFlags);
    // A printer of request records: the connection's log, its trade control
    // flags of now, and its prefix as it is when each record is written.
    KVATIConnectionLogPrinter RequestPrinter();
    KVATUTransLog& TransLog() { return m_transLog; }

    // The rejected-connect counter, guarded by the line-state lock: it is
    // counted by the dispatch and read by the reconnect thread.
    bool IsCountedConnectEvent() const;
    std::string RejectedConnectText() const;
    void CountRejectedConnect();
    void ResetRejectedConnects();

    KVATILegalEntityCache& LegalEntities() { return m_legalEntities; }
    // REQUIRES: the record lock, on a thread other than the dispatching one.
    KVATIGiveupMatrix* GiveupMatrix() const { return m_giveupMatrix.get(); }
    KVATISubscribedConnectionManager& SubscribedConnections() { return m_subscribed; }
    KVATITradingSystemMarketData* MarketData() const { return m_marketData; }

private:
    // What a builder leaves for Post: a message, or the refusal's status.
    struct BuildResult {
        bool valid = false;
        std::unique_ptr<KVATPMessage> message;
        int status = 0;
        std::string text;
    };
    using Builder = void (KVATIConnection::*)(unsigned int command, void* data, unsigned int preferences,
                                              BuildResult& result);
    static Builder FindBuilder(unsigned int command);

    void ProcessPostMarket(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessOrderCommands(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    // Validates, marks a managed post, builds it and writes its request record
    // (also when it is refused); `what` names it in a build failure's text.
    template <class Desc>
    void ProcessPost(const char* what, unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostQuery(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostSubscription(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostRefresh(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostSalesmanOrderResponse(unsigned int command, void* data, unsigned int preferences,
                                          BuildResult& result);
    void ProcessPostModifyCreditView(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostTradeCheckoutRequest(unsigned int command, void* data, unsigned int preferences,
                                         BuildResult& result);
    void ProcessPostSubscribeList(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostSubscribeSnapshot(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessRequestDataRefresh(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    // 54 lists the accounts (refused with 191 while a list still collects
    // its replies), 55 asks for the account the data names.
    void ProcessExchangeAccountRequest(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    // 77; data a KVATI_USER_TRACE_ROUTE_DESC or null (two absent texts).
    void ProcessUserTraceRoute(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostRFQ(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostQuote(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostRFQRegister(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostBOCheckout(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostTrade(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostTradeGroup(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessPostMarketSubject(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessBrokerInstrumentCommand(unsigned int command, void* data, unsigned int preferences,
                                        BuildResult& result);
    void Process2WayOrderRequest(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessSetDataFields(unsigned int command, void* data, unsigned int preferences, BuildResult& result);
    void ProcessCustomInstrumentRequest(unsigned int command, void* data, unsigned int preferences,
                                        BuildResult& result);
    // The date (15) and underlying-instrument (16) queries, in messages of
    // their own; query is not null.
    void ProcessListQuery(unsigned int command, KVATI_QUERY_DESC* query, bool valid, BuildResult& result);

    // Validates with preferences 0; on refusal result holds the status.
    bool Validate(unsigned int command, void* data, BuildResult& result) const;
    bool IsValidDirectDealing(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status) const;
    // The rules of IsValidRequest by command family (connection_requests.cpp).
    struct RequestRules;
    // One request record: prefix, "\n\t", the command's text, "\n", the body.
    void LogRequest(unsigned int command, const std::function<void(std::ostream&)>& body);
    // Queues a local rejection addressed to this connection.
    void QueueRejection(std::unique_ptr<KVATPNotifyMessage> rejection);
    // Queues a rejection of another class as it is: a direct-dealing notify
    // already routed here, or a reply whose constructor addressed it.
    void QueueRejection(std::unique_ptr<KVATPMessage> rejection);
    // A refusal of the builders' rejection table: the command's status text,
    // and its rejection notify carrying the descriptor queued (nothing for a
    // command without one).
    template <class Desc>
    void RejectFromTable(unsigned int command, Desc* desc, BuildResult& result);
    // Refuses a request without its descriptor (16, nothing queued): true
    // when data is null.
    bool RefuseWithoutData(const void* data, BuildResult& result) const;
    void MarkManaged(KVATI_MARKET_DESC& market, unsigned int& preferences) const;
    void MarkManaged(KVATI_ORDER_DESC& order, unsigned int& preferences) const;
    void MarkManaged(KVATI_DD_REQUEST_DESC& request) const;
    void MarkManaged(KVATI_DD_QUOTE_DESC& quote) const;
    bool IsBroker() const;
    // The credit-reject entry of a rejected order, its index in rejectionId;
    // only when the trade control flags enable give-up.
    void StoreCreditReject(KVATI_ORDER_DESC& order, unsigned int tradeControlFlags);
    // One notification on its way to the callback: the message, its command
    // and status, whether the order's alternative price 1 is reset, the
    // printer of its transaction-log record, and the record's values as the
    // notify found them (a handler that runs a callback before it reads
    // one reads it afresh).
    struct NotifyCall {
        KVATPNotifyMessage& notify;
        unsigned int cmd;
        const KVATI_CMD_STATUS_DESC* status;
        bool reset;
        KVATIConnectionLogPrinter& printer;
        const RecordView& record;
    };
    // The handler of a notify command's family; null for an unknown command.
    using NotifyHandler = void (KVATIConnection::*)(const NotifyCall& call);
    static NotifyHandler FindNotifyHandler(unsigned int command);
    void DispatchNotify(KVATPNotifyMessage& notify, const RecordView& record);
    void OnNotifyMarket(const NotifyCall& call);
    void OnNotifyOrder(const NotifyCall& call);
    void OnNotifyConfirmation(const NotifyCall& call);
    void OnNotifyQuery(const NotifyCall& call);
    void OnNotifyInstrumentData(const NotifyCall& call);
    void OnNotifyInstrumentName(const NotifyCall& call);
    void OnNotifyText(const NotifyCall& call);
    void OnNotifyInstrumentNotify(const NotifyCall& call);
    void OnNotifyInstrumentList(const NotifyCall& call);
    void OnNotifySubscribeStatus(const NotifyCall& call);
    void OnNotifyRefreshComplete(const NotifyCall& call);
    void OnNotifyDataRefreshComplete(const NotifyCall& call);
    // A direct-dealing notification's owner as the application sees it: its
    // mapped user id in the trading system's user-id cache (0 for an invalid
    // owner, with the GUM lines), its owner type and the side states.
    void MapDealingOwner(const char* handler, const KVATPTSSessionId& owner, uint16_t classification,
                         uint32_t& ownerUserId, uint32_t& ownerType, uint32_t& bidState, uint32_t& askState);
    bool IsManagedUser() const;

    KVATILoginHost* m_manager;
    KVATIUserSession* m_login;
    KVATIUserSessionInfo m_userInfo;
    // Declared before the decoder manager, which keeps references to both.
    KVATITradingSessionInfo m_tradingInfo;
    KVATISubscribedConnectionManager m_subscribed;
    // The record lock (see the header comment).
    mutable KVMutexLock m_infoLock;
    // What the kept log prefix was built from.
    struct PrefixKey {
        bool built = false;
        uint64_t loginGeneration = 0;
        unsigned int tradingSystem = 0;
        uint32_t sessionWord = 0;
        uint32_t legacyWord = 0;
        bool operator==(const PrefixKey& o) const
        {
            return built == o.built && loginGeneration == o.loginGeneration && tradingSystem == o.tradingSystem &&
                   sessionWord == o.sessionWord && legacyWord == o.legacyWord;
        }
    };
    // The current key: the login's generation first, then the record's
    // values under the record lock.
    PrefixKey CurrentPrefixKey() const;
    static PrefixKey KeyOf(const RecordView& record);
    // The kept prefix for a key; rebuilt, outside the prefix lock, when it
    // differs from the kept one's.
    std::shared_ptr<const std::string> KeptPrefix(const PrefixKey& key) const;
    // Guards the kept prefix and its key; taken alone, never with another
    // lock, so that any thread may write a prefix under any lock it holds.
    mutable KVMutexLock m_prefixLock;
    mutable PrefixKey m_prefixKey;
    // The kept text, rebuilt (a new one) only when its key changed.
    mutable std::shared_ptr<const std::string> m_prefixText;
    // The dispatching thread's own copy of a kept text and its key, read and
    // written only by the notify dispatch (one at a time), so that a notify
    // whose key has not changed takes no prefix lock.
    PrefixKey m_dispatchPrefixKey;
    std::shared_ptr<const std::string> m_dispatchPrefixText;
    std::string m_businessName1;
    std::string m_businessName2;
    bool m_businessNamesDelivered = false;
    mutable KVMutexLock m_stateLock;
    LineState m_state = offLine;
    std::map<uint8_t, uint8_t> m_services;
    std::unique_ptr<KVATIGiveupMatrix> m_giveupMatrix;
    std::vector<KVATICreditRejectEntry> m_creditRejects;
    uint16_t m_giveupRows = 0;
    std::atomic<bool> m_pendingDestruction{false};
    KVTValSlist<KVATUString> m_dominantCurrencies;
    KVATUTransLog m_transLog;
    KVATULogEventCounter m_rejectedConnects;  // under m_stateLock
    KVATILegalEntityCache m_legalEntities;
    KVATITradingSystemMarketData* m_marketData;
    KVATIUserIdCache* m_userIdCache;
    std::unique_ptr<KVATIDecoderManager> m_decoders;
    KVATIDecode::ConnectionIdPreference m_decodePreference = KVATIDecode::ALLOW_OWN_ENTITY_MARKER;
    std::unique_ptr<TraceRouteState> m_traceRoute;
    // The credit status of the trading system, once one was received;
    // deleted on every accepted or modified connection.
    std::unique_ptr<KVATPCreditInfo> m_creditInfo;
    // The accounts of a list request still collecting its replies.
    std::unique_ptr<KVATPExchangeAccountList> m_exchangeAccounts;
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATIConnection& connection);
