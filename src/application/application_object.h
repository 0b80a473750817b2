#pragma once
// KVATIApp, the application object: the one object behind every exported
// function. It is a static object of the library, built when the library is
// loaded (application state 1) and destroyed when it is unloaded; it holds
// the application's inbound queue, the session manager (the engine) while a
// session is open, the identification, the connection settings and the
// application's last error.
//
// Its operations catch the library's errors: a failing one stores the error
// as the last error and returns its code, so no exception leaves them.
// Requests that need the session manager fail with 132 "No session manager"
// while there is none; their argument checks come first (the first failing
// check decides) and the engine's own errors are stored the same way.
//
// Threads: any thread may call the operations. The manager pointer is
// guarded by a readers-writer lock (opening and closing write, the calls that
// reach the manager read); texts and pairs are kept under a mutex, switches
// and counters are atomic, and the last error is the calling thread's own
// (KVATIThreadErrors).
// Behind the read lock the engine guards its own tables and records (see
// KVATIManager), so requests may run on other threads beside a dispatch.
// Callbacks run on the thread that calls a message operation, inside it,
// with the manager lock held for reading; the new-message callback runs on
// the thread that queued the message (see KVATIManager). The dispatches run
// one at a time, under a lock of their own that a message call made from a
// callback takes again; the queue is read outside it. Messages are
// dispatched in the order they were queued when one thread makes the message
// calls; those of two threads are not ordered.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "application/library_startup.h"
#include "engine/common/application_identity.h"
#include "platform/export.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/ident_info.h"
#include "utilities/concurrency/hand_over_queue.h"
#include "utilities/concurrency/locks.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class KVATIManager;
class KVATUTransLog;

// The two error records behind KVATIGetLastError, the application's last
// error and the interface error (api_initialisation.h), kept for each thread
// apart, as errno is: a thread reads and writes its own only. Once the
// thread's own objects are destroyed (at its end; for the main thread before
// the static objects), a read answers the empty record and a write is lost.
class OMBX_EXPORT KVATIThreadErrors {
public:
    enum Record { applicationError = 0, interfaceError = 1 };

    static KVATUErr Get(Record record);
    static void Set(Record record, const KVATUErr& error);
    // The interface error's text while its code is not 0, else the
    // application error's: the thread's own copy, valid until its next call.
    static const char* Text();
};

class OMBX_EXPORT KVATIApp : public KVATIApplicationIdentity {
public:
    enum ApplicationState : int32_t {
        gone = 0,
        initialised = 1,  // no session
        openingSession = 2,
        sessionOpen = 3,
        closingSession = 4,
        beingDestroyed = 5,
    };

    using InboundQueue = KVTPCPtrQueue<KVATPMessage>;
    using NewMessageCallback = void (*)(void* userData);

    // "Ombrix API 1.4.13.0"
    static const char* const productId;
    // Longest user name, session id and password; longest user tag and
    // traded instrument.
    static constexpr uint32_t sm_MaxLenUser = 1024;
    static constexpr uint32_t sm_MaxLenMessage = 32767;

    // Builds the object in state 1. Throws KVATUException 130 "Only one
    // instance of the KVATI application is permitted" when one exists.
    KVATIApp();
    // State 5, the session shut down, state 0; queued messages are deleted.
    // Never fails.
    virtual ~KVATIApp();
    KVATIApp(const KVATIApp&) = delete;
    KVATIApp& operator=(const KVATIApp&) = delete;

    virtual const char* GetClassName() const;

    // The application object; null before it is built.
    static KVATIApp* Instance();
    static ApplicationState applicationState();
    // The text of the calling thread's last error; empty when there is none.
    static KVATUString GetLastError();
    static KVATUErr GetLastErrorRecord();
    // Records a failure of an application operation as the calling thread's
    // last error.
    static void SetLastError(const KVATUErr& error);
    // productId " [Apr 28 2006]", made once.
    static const char* Version();
    // Registers the market-data fields in the protocol registry.
    static void RegisterFields();

    // The queue the engine delivers to; the message operations read it.
    InboundQueue& GetInboundQueue() { return m_inboundQueue; }

    // Session and its settings.
    // Copies the identification (null texts become "<unspecified>"; a null
    // record gives every text so and every number 0). Returns 0.
    int Ident(const KVATI_INTERNAL_IDENTIFICATION_DESC* identification);
    int Session(const char* primary, const char* secondary, int reconnectInterval, int reconnectAttempts);
    void CloseSession();
    // 0 when the mode names socket types the socket layer knows (stored for
    // the next session), 65 when not, 66 while a session is open.
    int SelectConnectionMode(const char* mode);
    KVATUString GetSelectedConnectionMode() const;
    // The socket types the library offers; built on the first call and
    // owned by the object.
    KVATI_API_CONNECTION_INFO_DESC* GetAPIConnectionInfo();
    // Null texts count as empty; the proxy is also copied into the
    // identification.
    void SetProxy(const char* proxy, const char* userAgent);
    KVATUString GetProxy() const;
    KVATUString GetProxyUserAgent() const;
    // A copy of the identification as it stands.
    KVATPIdentInfo GetIdentification() const override;

    // Message delivery. Results: 0 a message was dispatched (or, for the
    // peek operations, one is waiting), 134 none, 146 a timed wait ran out,
    // 188 a dispatch failed with an error not of the library, or the code of
    // the library error the dispatch threw.
    // Waits for and dispatches messages until the object is being destroyed.
    void MessageLoop();
    // Timeout in milliseconds; 0 waits without limit.
    int MessageWait(uint32_t timeout);
    int MessageGet();
    int MessagePeek();
    // Timeout in milliseconds; 0 does not wait.
    int MessageWaitPeek(unsigned long timeout);
    // Called (on the thread that queued) each time a message is queued for
    // the application; it must only signal.
    void SetNewMessageCallback(NewMessageCallback callback, void* userData);

    // Requests of a login.
    int Login(const char* userName, const char* password, unsigned int systemPreference, const char* userTag,
              KVATI_STATUS_CALLBACK callback, void* userData);
    int Logout(const char* sessionId, unsigned int disconnectFlags);
    // hint may be null.
    int SetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                    const char* confirmedPassword, const char* hint);
    int Connect(const char* sessionId, const char* password, unsigned int tradingSystemId,
                unsigned int tradingPreferences, KVATI_STATUS_CALLBACK callback, void* userData,
                const KVATI_TRADE_SETTINGS_DESC* tradeSettings);
    int Disconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags);
    int AttachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                     unsigned int tradingPreferences, KVATI_STATUS_CALLBACK callback, void* userData,
                     const KVATI_TRADE_SETTINGS_DESC* tradeSettings);
    int DetachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                     unsigned int disconnectFlags);
    // Stores its outcome as the last error, an empty text on success.
    int Post(const char* sessionId, unsigned int connectionId, unsigned int command, void* commandData,
             unsigned int preferences);
    int LogoutPeers(const char* userName, const char** peerNames, unsigned int count);
    int ReconnectTradingSystems(const char* sessionId);
    // The checks Post makes of a command's data, then the preferences step
    // of markets and orders (a descriptor's own preferences win, else it
    // takes `preferences`). Throws the KVATUException of the first check
    // that fails.
    static void ValidatePost(unsigned int command, void* data, unsigned int& preferences);

    // Other services.
    // Sets *result to null first. REQUIRES: result is not null.
    int DecodeField(const char* sessionId, unsigned int connectionId, KVATI_DECODE_DATA_DESC& data, void** result);
    // The list itself, with connection ids filled in while a session is open.
    KVATI_PARTICIPANT_LIST_DESC* DecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list);
    // The invalid id (both words 0) on failure; tradingSystemId is the
    // connection's trading system, 0 when there is none.
    KVATPTSSessionId GetTradingSessionId(const char* sessionId, unsigned int connectionId,
                                         unsigned int& tradingSystemId);
    // The new connection id, or an error code.
    int RegisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId, const KVATPTSSessionId& id);
    int UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId, unsigned int connectionId);
    int SendText(const char* sessionId, unsigned int tradingSystemId, unsigned int legacyTradingSession,
                 const char* protocolTag, int count, const char** texts);
    // The engine owns a message it has queued; one that is refused stays the
    // caller's.
    int SendOutboundMessage(const char* sessionId, unsigned int, unsigned int, KVATPMessage* message);
    int SendClientEvent(const char* sessionId, const char* userName, unsigned int eventType, const char* eventData);
    int DownloadFile(unsigned int command, KVATI_FTX_REQUEST_DESC* request);
    int SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status);
    int SetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags);
    int GetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                             unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                             unsigned int& askState);
    // Null without a session manager (132 then stored as the last error).
    const char* GetSessionManagerName();
    // 0 for 6, 7, 8, 10, 11, 16 to 21 and 23; 144 for any other type; 129
    // while a session is open.
    int SetComponentType(unsigned int type);
    // Store the switch and return the previous one.
    bool SetHeartbeatSendMode(bool on);
    bool SetHeartbeatReceiveMode(bool on);
    bool GetHeartbeatSendMode() const { return m_heartbeatSendMode; }
    bool GetHeartbeatReceiveMode() const { return m_heartbeatReceiveMode; }
    // The identification the engine sends, its library part filled on the
    // first call that succeeds (retried until one does); any thread.
    KVATPIdentInfo GetIdent() override;

private:
    // True for a text that is not null and not empty.
    static bool IsStringSpecified(const char* text);
    // True for a text that is given, no longer than limit and printable ASCII.
    static bool IsStringSane(const char* text, uint32_t limit);
    // The forwarding handle to the application transaction log, made on
    // the first call.
    KVATUTransLog& transLog();
    // Takes the session down: the manager, if any, is stopped and deleted.
    void ShutdownSession();
    // After a failed open, with the manager lock held for writing: stops and
    // deletes an engine that was built, and goes back to state 1.
    void AbandonOpening();
    bool HasManager() const;
    // Reopens the queue when no session is open and the object is not
    // being destroyed, so that a closed session does not fail later waits.
    void ReopenQueue();
    // Hands one message taken off the queue to the session manager and
    // deletes it. A failure that is not the library's is 188 while waiting
    // (KVATIWaitMessage, the loop) and 134 otherwise (KVATIGetMessage).
    int Dispatch(KVATPMessage* message, bool waiting);
    // Counts a message call in progress, so that the queue outlives it.
    class ReaderGuard {
    public:
        explicit ReaderGuard(KVATIApp& app);
        ~ReaderGuard();
        ReaderGuard(const ReaderGuard&) = delete;
        ReaderGuard& operator=(const ReaderGuard&) = delete;

    private:
        KVATIApp& m_app;
    };
    void FreeConnectionInfo();

    InboundQueue m_inboundQueue;
    KVATIManager* m_manager = nullptr;
    mutable KVReadersWriterLock m_managerLock;
    // Held around each dispatch, inside the manager lock, so that the
    // dispatches of several threads run one at a time.
    KVMutexLock m_dispatchLock;
    std::unique_ptr<KVATUTransLog> m_transLog;
    // Guards the texts and the lazy records below.
    mutable std::mutex m_settingsMutex;
    KVATUString m_proxy;
    KVATUString m_proxyUserAgent;
    std::atomic<bool> m_identificationFilled{false};
    KVATPIdentInfo m_identification;
    mutable KVMutexLock m_identificationMutex;
    std::atomic<bool> m_heartbeatSendMode{true};
    std::atomic<bool> m_heartbeatReceiveMode{true};
    KVATI_API_CONNECTION_INFO_DESC* m_connectionInfo = nullptr;
    KVATUString m_selectedConnectionMode;
    std::atomic<uint32_t> m_lastInboundQueueTime{0};
    NewMessageCallback m_newMessageCallback = nullptr;
    void* m_newMessageUserData = nullptr;
    std::mutex m_readersMutex;
    std::condition_variable m_readersGone;
    uint32_t m_readers = 0;

    static std::atomic<KVATIApp*> sm_pInstance;
    static std::atomic<uint32_t> instanceCount;
    static std::atomic<ApplicationState> sm_applicationState;

private:
    // The trade checks of posted trades; throws on the first that fails.
    static void ValidateOrderSanity(const KVATI_ORDER_DESC& order);
    // Runs body(manager) under the manager lock held for reading: 132 when
    // there is no manager, and a failure stored as the last error and
    // answered by its code (128 for memory, 188 for one not of the library).
    // `checks` run first, under the same lock.
    template <class Checks, class Body>
    int Guarded(Checks checks, Body body);
};
