#pragma once
// KVATIManager: the client engine, between the application object and the
// session manager. It owns the connection (KVATISession), the outbound
// queue, the three message-flow threads (inbound, outbound, heartbeat), the
// login registry and the user-id caches, and writes every message for the
// application to the application's inbound queue. One manager exists at a
// time.
//
// Threads: the application's thread constructs, starts, stops and destroys
// the manager (under the application object's write lock, so that no other
// call runs meanwhile). The dispatch (InboundMessage) runs on the thread of
// a message call, one at a time; the requests of logins may be called from
// any thread beside it, as may OutboundMessage and InboundMessageToQueue.
// The login registry locks itself, and every lookup holds the login it finds
// for the rest of the call (HeldLogin), so that a login the dispatch removes
// meanwhile is deleted only once the last call that uses it returns; it is
// out of the registry, its name free again, as soon as the dispatch that
// ended it returns. The new-message callback runs on whichever thread wrote
// to the inbound queue (inbound, outbound or application thread), under the
// callback lock, and must only signal; every other callback runs on the
// dispatching thread inside the dispatch (or, for a few local refusals, on
// the requesting thread), with none of the engine's locks held.

#include "engine/caches/market_data_cache.h"
#include "engine/caches/user_id_cache.h"
#include "engine/line/session.h"
#include "engine/logins/login_host.h"
#include "engine/logins/session_records.h"
#include "engine/logins/user_manager.h"
#include "platform/export.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/trace_records.h"
#include "utilities/concurrency/hand_over_queue.h"
#include "utilities/concurrency/locks.h"
#include "utilities/concurrency/return_list.h"
#include "utilities/concurrency/thread.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KVATIConnectionFactory;
class KVATPNotifyMessage;
class KVATPRoutableMessage;
class KVATPSystemReplyMessage;
class KVATIUserSession;

// The logins and their connections reach it as their KVATILoginHost.
class OMBX_EXPORT KVATIManager : public KVATILoginHost {
public:
    using MessageQueue = KVTPCPtrQueue<KVATPMessage>;
    using NewMessageCallback = void (*)(void*);

    // What the application object lends the engine; each is optional.
    struct Options {
        KVATISessionBase::ProxySettings proxy;
        // The heartbeat send and receive modes (on when not given).
        std::function<bool()> heartbeatSendMode;
        std::function<bool()> heartbeatReceiveMode;
        // True while the application closes the session (the closing notice
        // is sent only then).
        std::function<bool()> closingSession;
        // What builds the logins' connections to trading systems (not
        // owned; it outlives the manager). Without one a login cannot
        // connect.
        const KVATIConnectionFactory* connectionFactory = nullptr;
    };

    // Builds the members and connects; no thread starts. Throws 129 while
    // another manager exists, 128 when the session cannot be allocated, and
    // the session's own errors (142, 143, 10012-10016).
    KVATIManager(MessageQueue& inboundQueue, const char* primary, const char* secondary, int reconnectInterval,
                 int reconnectAttempts, const char* socketTypes, const Options& options);
    // The same with every option left out.
    KVATIManager(MessageQueue& inboundQueue, const char* primary, const char* secondary, int reconnectInterval,
                 int reconnectAttempts, const char* socketTypes);
    KVATIManager(const KVATIManager&) = delete;
    KVATIManager& operator=(const KVATIManager&) = delete;
    // REQUIRES: StopMessageFlows has run.
    virtual ~KVATIManager();

    virtual const char* GetClassName() const { return "KVATIManager"; }

    // Starts the inbound, outbound and heartbeat threads.
    void StartMessageFlows();
    // Deletes every login and stops the flows in order; throws nothing. A
    // second call only logs.
    void StopMessageFlows();

    const KVATUString& GetName() const;
    const char* GetCurrentConnectionMode() final;
    KVATIUserIdCache& getUserIdCache(unsigned int tradingSystemId) final;
    KVATIUserManager& GetUserManager() { return m_userManager; }
    KVATIMarketDataCache& GetMarketDataCache() final { return m_marketDataCache; }
    // The factory of Options, null when none was given.
    const KVATIConnectionFactory* GetConnectionFactory() const final { return m_options.connectionFactory; }

    // Requests of logins, on any thread. A login that cannot be found throws
    // KVATUException 136; the login's own errors pass on.
    // Creates the login and sends its request; 139 when the user has one
    // (153 when it has ended). A failed login leaves no trace.
    void Login(const KVATIUserSessionInfo& info);
    void SetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                     const char* confirmedPassword, const char* hint);
    void Logout(const char* sessionId, unsigned int disconnectFlags);
    void LogoutPeers(const char* userName, const char* const* names, unsigned int count);
    // Null: every login.
    void ReconnectTradingSystems(const char* sessionId);
    void Connect(const char* sessionId, const char* password, const KVATITradingSessionInfo& info);
    void Disconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags);
    int Post(const char* sessionId, unsigned int connectionId, unsigned int command, void* data,
             unsigned int preferences);
    void* Decode(const char* sessionId, unsigned int connectionId, const KVATI_DECODE_DATA_DESC& data);
    void SetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags);
    void GetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                              unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                              unsigned int& askState);
    KVATPTSSessionId GetTradingSessionId(const char* sessionId, unsigned int connectionId,
                                         unsigned int& tradingSystemId);
    unsigned int RegisterTradingSessionId(const char* sessionId, const KVATUString& userName,
                                          unsigned int tradingSystemId, const KVATPTSSessionId& id);
    int UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId, unsigned int connectionId);
    int UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId, const KVATPTSSessionId& id,
                                   unsigned int& connectionId);
    void AttachBroker(const char* brokerName, const char* traderName, const KVATITradingSessionInfo& info);
    void DetachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                      unsigned int disconnectFlags);
    // To the primary user; 156 without one.
    void SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status);
    // To the primary user's file-transfer processor; 156 without one.
    void DownloadFile(unsigned int command, const KVATI_FTX_REQUEST_DESC* request);
    // Fills in the connection ids of the list's entries; a null list, or a
    // null array with a count, is returned unchanged.
    KVATI_PARTICIPANT_LIST_DESC* DecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list);
    // Sends the identification once per connection; always 0.
    int SendIdent();
    // Null turns the notification off. The pair is stored and read under
    // the callback lock, so the callback never sees a torn pair.
    void SetNewMessageCallback(NewMessageCallback callback, void* data);

    // Queues a request for the session manager; throws KVATUException 18
    // "Connection is down" when not live (the message is then not taken).
    void OutboundMessage(KVATPMessage* message) final;
    // Stamps the next process-wide sequence number; 0 for null.
    static unsigned int SetSeqno(KVATPMessage* message);
    // Queues a message built in the library for the application.
    void InboundMessageToQueue(KVATPMessage* message) final;
    // Dispatches one message taken off the application's queue (the caller
    // keeps it). Throws KVATUException for messages that cannot be delivered.
    void InboundMessage(KVATPMessage* message);
    // Takes a message once it is dispatched, on any thread: a received one
    // goes back to the inbound thread, which made it, to be deleted there
    // (deleted here once that flow has ended, or while it holds many or
    // their bodies come to 1 MB); any other is deleted here. Null does
    // nothing.
    void ReleaseDispatched(KVATPMessage* message) noexcept;
    // Deletes the posted messages the outbound flow has sent or rejected
    // since, so that their blocks go back to a posting thread's cache; called
    // by a request before it builds its message, from any thread but never
    // while the manager is being destroyed.
    void DrainPosted() noexcept;

    // Whether a queue of length n with limit `limit` warns, given the length
    // after the previous write; a limit of 0 turns the warnings off.
    static bool QueueWarningDue(uint32_t n, uint32_t limit, uint32_t last);
    // The time stamps of the message being dispatched.
    static KVATPMessage::TimestampDetails GetCurrentTimestamps();

    // The heartbeat values the sender uses (the server's last announcement).
    uint32_t GetHeartbeatInterval() const { return m_heartbeatInterval.load(); }
    uint32_t GetHeartbeatMissCount() const { return m_heartbeatMissCount.load(); }
    KVATISession* GetSession() { return m_session.get(); }
    bool IsIdentSent() const { return m_identSent.load(); }
    void SetIdentSent(bool sent) { m_identSent = sent; }

    static std::atomic<bool> parentTerminating;

private:
    template <void (KVATIManager::*Flow)()>
    class FlowBody;

    void InboundDataFlow();
    void OutboundDataFlow();
    void Heartbeats();
    void ConsumeOutbound();
    // One request that was not sent: its "not sent" record and its rejection.
    void RejectUnsent(KVATPMessage& message);
    void WriteInboundMonitored(KVATPMessage* message);
    // One message queued, the queue now `n` long: the new-message callback,
    // and the queue's warning when `n` reaches the next step of `limit`.
    void SignalInboundQueued(uint32_t n, uint32_t limit);
    // Queues the received messages in order with one wake of the
    // application, each signalled and counted for the queue's warning as
    // WriteInboundMonitored does; the batch is empty afterwards.
    void WriteInboundBatch(std::vector<KVATPMessage*>& batch);
    void WriteOutboundMonitored(KVATPMessage* message);
    bool IsStopSignal(const KVATPMessage* message) const;
    KVATPMessage* NewStopSignal();
    void AddNetworkHop(KVATPMessage* message);
    void ReturnToSender(KVATPMessage& message);
    void Acknowledge(KVATPMessage& message, unsigned char kind);
    void CheckMessage(KVATPMessage* copy, KVATPMessage* original);
    // Types whose handling belongs to the logins: the registry lookups, and
    // the errors for messages that reach none.
    bool DeliverToLogins(KVATPMessage& message);
    void DeliverSystemReply(KVATPSystemReplyMessage& reply);
    void DeliverNotify(KVATPNotifyMessage& notify);
    bool DeliverRoutable(KVATPRoutableMessage& message);
    // Every lookup holds the login it finds for as long as the caller keeps
    // the result: another thread's dispatch may remove it meanwhile.
    using HeldLogin = KVATIUserManager::Login;
    HeldLogin FindLoginBySession(const char* sessionId) const;
    HeldLogin FindLoginByName(const char* userName) const;
    // Throws 156 "Cannot identify primary user" without one.
    HeldLogin PrimaryUser();
    // Never null; throws 136 with the text when there is no such login.
    HeldLogin LoginOf(const char* sessionId, const std::string& unknownText) const;
    // The logins by name, in table order (a copy: handling may change the table).
    std::vector<HeldLogin> Logins() const;
    // Takes every key of the login out of the registry; the login is
    // deleted once no call holds it any more.
    void RemoveLogin(HeldLogin login);

    std::atomic<uint32_t> m_lastInboundWarning{0};
    std::atomic<uint32_t> m_lastOutboundWarning{0};
    MessageQueue& m_inboundQueue;
    MessageQueue m_outboundQueue;
    // A dispatched message's weight while it waits for the inbound flow.
    struct BodyBytes {
        size_t operator()(const KVATPMessage& message) const { return message.GetBufferSize(); }
    };
    using DispatchedReturns = KVReturnList<KVATPMessage, BodyBytes>;
    // Received messages the application has dispatched, for the inbound
    // flow to delete (it closes the list when it ends); bounded by count and
    // by the bytes of their bodies.
    DispatchedReturns m_returns;
    // Messages posted through OutboundMessage that the outbound flow has
    // sent or rejected, for the next request to delete (several threads may
    // drain it: each takes what it exchanges out); closed, and what it
    // holds deleted, when the manager ends, after every flow has.
    KVReturnList<KVATPMessage> m_posted;
    uint32_t m_instanceNumber = 0;
    std::unique_ptr<KVATISession> m_session;
    KVATIUserManager m_userManager;
    // Makes a login's check, creation and registration one step, so that
    // two threads logging the same user in cannot both succeed.
    KVMutexLock m_loginLock;
    KVThread m_outboundThread;
    KVThread m_inboundThread;
    std::atomic<uint32_t> m_heartbeatInterval{10};
    std::atomic<uint32_t> m_heartbeatMissCount{2};
    KVThread m_heartbeatThread;
    KVATIUserIdCacheManager m_userIdCaches;
    KVATIMarketDataCache m_marketDataCache;
    KVATUErrLog m_errorLog;
    KVATUTransLog m_transLog;
    std::atomic<bool> m_identSent{false};
    TRComponentIdent m_componentIdent;
    Options m_options;
    KVMutexLock m_callbackLock;
    NewMessageCallback m_newMessageCallback = nullptr;
    void* m_callbackData = nullptr;
    // The stop signal the inbound flow queues; recognised by identity.
    std::atomic<const KVATPMessage*> m_stopSignal{nullptr};

    static KVMutexLock& SeqnoLock();
    static uint32_t sm_uiSeqno;
    static std::atomic<uint32_t> instanceCount;
};
