#pragma once
// KVATIUserSession: one login of one user on the session manager. The
// manager creates one for each login it accepts, registers it with the user
// manager (user_manager.h), finds it there by user name, session id or
// trading-session id, hands it the replies and messages that concern it,
// and deletes it once the login has ended.
//
// The login holds its state (0 logged off, 1 login pending, 2 logged in,
// 3 logout pending, 4 terminated), its own copy of the login record, its
// connections to trading systems (one full connection per trading system,
// in ascending trading-system order), a broker's traders, the subscribed
// users and the pending application release.
//
// Threads: requests may come from any thread, beside the dispatch (the
// message calls, one thread at a time, which hand the login its replies
// and messages), the restore-login thread (Restore), the reconnect threads
// of the connections and the file-transfer processor's thread.
//   - The state lock guards the state, the login record (which the dispatch
//     changes when a login is accepted or refused and when a password
//     change is answered), the broker's trader records and the subscribed
//     users. The dispatch reads them without it; any other thread reads
//     them under it (InfoCopy, SessionIdCopy, LogPrefixCopy). Two values
//     need no lock: the session id text (GetSessionId), which is published
//     whole once per accepted login and never changed afterwards, and the
//     user type.
//   - The connection table has a lock of its own, held only to look up,
//     insert and remove: a connection is found held (HoldConnection), so
//     that one removed meanwhile (a disconnect reply, the login's end) is
//     deleted only once the last call that holds it returns.
//   - The pending release and the file-transfer processor are used by the
//     dispatch and by the primary user's upgrade and download requests
//     under the release lock.
// No lock is held while a callback runs; callbacks run on the thread that
// dispatches.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "engine/caches/user_id_cache.h"
#include "engine/logins/ftx_processor.h"
#include "engine/logins/session_records.h"
#include "engine/logins/trading_connection.h"
#include "platform/export.h"
#include "protocol/session/user_records.h"
#include "utilities/concurrency/locks.h"
#include "utilities/concurrency/thread.h"
#include "utilities/containers/hash_table.h"
#include "utilities/logs/log_event_counter.h"
#include "utilities/logs/trans_log.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class KVATILoginHost;
class KVATPAppReleaseInfo;
class KVATPAppReleaseMessage;
class KVATPApplicationPropertyMessage;
class KVATPConnectReplyMessage;
class KVATPFileTransferMessage;
class KVATPMessage;
class KVATPNotifyMessage;
class KVATPQuerySubscribeUserMessage;
class KVATPRoutableMessage;
class KVATPSystemReplyMessage;
class KVATPTextMessage;
class KVATPUserDetailsMessage;
class KVATPUserMessage;
class KVATPUserTraceRouteMessage;
class KVATPGiveupMatrixMessage;
class KVEventServiceMessage;

class OMBX_EXPORT KVATIUserSession : public KVATIFTXSession {
public:
    enum LoginState : int32_t { loggedOff = 0, loginPending = 1, loggedIn = 2, logoutPending = 3, terminated = 4 };

    // manager: the engine that owns the login, as the login reaches it (not
    // owned); info is copied.
    // Throws 144 "Cannot create login - invalid arguments supplied" for a
    // null manager, or an info without user name, callback or password.
    KVATIUserSession(KVATILoginHost* manager, const KVATIUserSessionInfo& info, bool primaryUser);
    KVATIUserSession(const KVATIUserSession&) = delete;
    KVATIUserSession& operator=(const KVATIUserSession&) = delete;
    // Stops the file-transfer processor, ends a restoration and joins its
    // thread, then deletes the connections.
    ~KVATIUserSession() override;

    // "KVATIUserSession".
    virtual const char* GetClassName() const;

    // Getters of the login record; texts never null ("" when empty). The
    // name, tag, preferences and private-label flag never change; the
    // session id text and the user type may be read on any thread; the
    // others, and the record itself, on the dispatching thread only.
    const char* GetName() const { return m_info.getUsername().c_str(); }
    const char* GetSessionId() const { return m_sessionIdText.load(); }
    // Copies under the state lock, for any thread: the session id, the log
    // prefix and the whole record.
    std::string SessionIdCopy() const;
    std::string LogPrefixCopy() const;
    // Raised under the state lock each time the log prefix changes (a new
    // session id published), so that a connection keeping a copy of the
    // prefix rebuilds it only then. Read it before LogPrefixCopy: a change
    // between the two is seen again at the next read.
    uint64_t LogPrefixGeneration() const { return m_prefixGeneration.load(std::memory_order_acquire); }
    KVATIUserSessionInfo InfoCopy() const;
    const char* GetUserTag() const { return m_info.getUserTag().c_str(); }
    unsigned int GetUserType() const { return m_userType.load(); }
    unsigned int GetPreferences() const { return m_info.getSystemPref(); }
    unsigned int GetLegalEntityId() const { return m_info.getLegalEntityId(); }
    const char* GetLegalEntityName() const { return m_info.getLegalEntityName().c_str(); }
    const char* GetLEShortName() const { return m_info.getLegalEntityNickname().c_str(); }
    const char* GetFullName() const { return m_info.getUserInfo().fullUserName().c_str(); }
    unsigned int GetPrivateLabelFlag() const { return m_info.getPrivateLabelFlag(); }
    bool IsPrivateLabelEnabled() const { return m_info.getPrivateLabelFlag() == 1; }
    bool IsPrimaryUser() const { return m_primaryUser; }
    const KVATIUserSessionInfo& GetUserSessionInfo() const { return m_info; }
    KVATIUserIdCacheManager& getTradingSessionCacheManager() { return m_userIdCaches; }

    LoginState GetState() const;
    bool IsLoggedOff() const { return GetState() == loggedOff; }
    bool IsLogoutPending() const { return GetState() == logoutPending; }
    bool IsLoginTerminated() const { return GetState() == terminated; }
    // The restore-login thread has a body that has not finished and has not
    // given up.
    bool IsRestoringLogin() const;

    // Marks the login as ending: a restoration stops, and every connection is
    // marked and deleted.
    void SetPendingDestruction();
    bool IsPendingDestruction() const { return m_pendingDestruction.load(); }

    // Login requests, from any thread. Errors are KVATUExceptions: 139 for a
    // login in progress or done, 18 while the connection is down, 128 for
    // memory.
    void SendLogin();
    void SendLogout(unsigned int logoutPreferences);
    // REQUIRES: the four texts are not null (the hint may be).
    void SendSetPassword(const char* oldPassword, const char* newPassword, const char* confirmedPassword,
                         const char* hint);
    // Only for user type 1 (47 otherwise).
    void LogoutPeers(const char* const* names, unsigned int count);

    // A system reply for this login; true when the login has ended (logged
    // out, terminated or rejected).
    bool Message(KVATPSystemReplyMessage* reply);
    // A connect reply reaches the connection of its trading system; 140
    // when there is none, or when the reply would end that connection while
    // it is on line but names another trading session of it.
    void Message(KVATPConnectReplyMessage* reply);
    // Whether the reply names another trading session than the on-line
    // connection's, as above: it then ends nothing.
    bool IsAboutAnotherSession(KVATPConnectReplyMessage& reply) const;
    // The number of connections that took the notify.
    int Message(KVATPNotifyMessage* notify);
    // Whether it was handled; count is written unless the route type is not
    // one the login routes.
    bool Message(KVATPRoutableMessage* message, unsigned int& count);
    void Message(KVATPTextMessage* text);
    void Message(KVATPUserMessage* message);
    void Message(KVATPUserTraceRouteMessage* message);
    void Message(KVATPGiveupMatrixMessage* message);
    void Message(KVEventServiceMessage* message);
    // Delivered to the system callback only with hivecore support on.
    void Message(KVATPApplicationPropertyMessage* message);
    // For the primary user's file-transfer processor, created on first need.
    void Message(KVATPFileTransferMessage* message);

    // Calls the application's system callback; catches everything it throws.
    void InvokeCallback(unsigned int event, const KVATI_CMD_STATUS_DESC* status, void* data) override;

    // Restoration.
    void Restore();
    void ReconnectTradingSystems();

    // Trading-system connections and requests.
    // REQUIRES: password may be null (no check).
    void Connect(const char* password, const KVATITradingSessionInfo& info);
    void AttachBroker(const char* traderName, const KVATITradingSessionInfo& info);
    void DetachBroker(const char* traderName, unsigned int tradingSystemId, unsigned int disconnectFlags);
    void Disconnect(unsigned int connectionId, unsigned int disconnectFlags);
    int Post(unsigned int connectionId, unsigned int command, void* data, unsigned int preferences);
    void SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status);
    // Only the primary user downloads (156 otherwise); the processor's own
    // errors pass on.
    void DownloadFile(unsigned int command, const KVATI_FTX_REQUEST_DESC* request);
    void* Decode(unsigned int connectionId, const KVATI_DECODE_DATA_DESC& data);
    KVATPTSSessionId GetTradingSessionId(unsigned int connectionId, unsigned int& tradingSystemId);
    void SetTradeControlFlags(unsigned int connectionId, unsigned int flags);
    void GetCounterpartyState(unsigned int connectionId, uint16_t classification, unsigned int mappedUserId,
                              unsigned int& ownerType, unsigned int& bidState, unsigned int& askState);
    // The full connection's id for the trading system, 0 when none; a
    // connection of another trading session is named with a warning.
    unsigned int GetConnectionId(const KVATPTSSessionId& id, unsigned int tradingSystemId);
    // A connection held for as long as the caller keeps the pointer, null
    // when there is none: by trading system, or by connection id (a
    // trader's comes with its broker's connection held too). Any thread.
    using HeldLoginConnection = std::shared_ptr<KVATILoginConnection>;
    using HeldTradingConnection = std::shared_ptr<KVATITradingConnection>;
    HeldLoginConnection HoldLoginConnection(unsigned int tradingSystemId) const;
    HeldTradingConnection HoldTradingConnection(unsigned int connectionId, bool includeTraders) const;
    // The full connections in ascending trading-system order, held.
    std::vector<HeldLoginConnection> HoldLoginConnections() const;
    // The same in the connections' own classes: KVATILoginConnections
    // (connections/core/login_connections.h).
    // Sets status.status to 0 or 47; true for 0.
    bool IsValidRequest(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status) const;
    unsigned int RegisterTradingSessionId(const KVATUString& userName, unsigned int tradingSystemId,
                                          const KVATPTSSessionId& id);
    int UnregisterTradingSessionId(unsigned int tradingSystemId, unsigned int connectionId);
    int UnregisterTradingSessionId(unsigned int tradingSystemId, const KVATPTSSessionId& id,
                                   unsigned int& connectionId);
    bool GetSubscribedUserInfo(const KVATUString& userName, KVATPUserInfo& info) const;
    // Takes the message, also when it cannot be sent (18 then thrown). Any
    // thread.
    void SendMessageToSM(KVATPMessage* message) override;

    // The first trader entry with the name; null when none. Entries stay
    // for the login's life; the dispatch changes them.
    KVATIUserSessionInfo* FindTraderUser(const char* userName);
    const KVATPAppReleaseInfo* GetPendingRelease() const { return m_pendingRelease.get(); }
    const KVATUStringDictionary<KVATPUserInfo>& GetSubscribedUsers() const { return m_subscribedUsers; }

private:
    class RestoreBody;

    void SetState(LoginState state);
    // Makes the record's session id the one GetSessionId hands out, and its
    // user type the one GetUserType answers. REQUIRES: the state lock.
    void PublishRecord();
    // A copy of the trader entry, taken under the state lock; null when none.
    std::unique_ptr<KVATIUserSessionInfo> TraderUserCopy(const char* userName) const;
    // The rejected-login counter is shared with the restore thread.
    void ResetRejectedLogins();
    void SendLogin(unsigned short requestType, bool log);
    void RestoreLogin();
    // Ends a restoration that cannot go on: the application is told with a
    // Login Rejected of this status, queued as if from the server, whose
    // dispatch removes the login. Restore-login thread.
    void GiveUpRestoration(int code, const std::string& text);
    void RestoreAllConnections();
    void DropConnection(KVATILoginConnection* connection);
    // Stops and deletes the file-transfer processor, and forgets the pending
    // release.
    void ReleaseFileTransfer();
    // The processor, created and started when there is none, held for the
    // caller; throws std::bad_alloc, and the start's error.
    std::shared_ptr<KVATIFTXProcessor> FileTransfer();
    void InvokeCallback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* first, void* second);
    void FillCB(KVATI_PRIVATE_LOGIN_INFO_DESC& record);
    void FillCB(KVATI_PRIVATE_LOGIN_INFO_DESC& record, const KVATIUserSessionInfo& info);
    void LoginAccepted(KVATPSystemReplyMessage& reply);
    void LoginRejected(KVATPSystemReplyMessage& reply);
    void StatusReply(KVATPSystemReplyMessage& reply);
    void TraderAuthenticated(KVATPSystemReplyMessage& reply);
    void ReleaseOffer(KVATPAppReleaseMessage& offer);
    void SubscribedUsers(KVATPQuerySubscribeUserMessage& answer);
    void ClearSubscribedUsers();
    void UserDetails(KVATPUserDetailsMessage& details);
    // The status lines of a login record: user id, password, hint.
    void WriteIdentityLines(KVATUTransRecord& record, const KVATPUserIdInfo& identity);
    void UserLine(const std::string& text);

    mutable KVMutexLock m_stateLock;
    LoginState m_state = loggedOff;
    KVThread m_restoreThread;
    std::atomic<uint32_t> m_restoreAttempts{0};
    std::atomic<bool> m_restoreSuspended{false};
    // The current restoration has told the application of a refused login.
    std::atomic<bool> m_restoreRefusalTold{false};
    // The current restoration has given up (GiveUpRestoration).
    std::atomic<bool> m_restoreGivenUp{false};
    std::atomic<bool> m_pendingDestruction{false};
    std::vector<std::unique_ptr<KVATIUserSessionInfo>> m_traders;
    KVATILoginHost* m_manager;
    mutable KVMutexLock m_connectionsLock;
    std::map<unsigned int, HeldLoginConnection> m_connections;  // under m_connectionsLock
    bool m_primaryUser;
    KVATUString m_lastSessionId;
    KVATUString m_pendingNewPassword;
    KVATIUserSessionInfo m_info;
    // Every session id the login has had, under the state lock: a text
    // GetSessionId handed out stays valid and unchanged while the login
    // lives.
    std::deque<std::string> m_sessionIds;
    std::atomic<const char*> m_sessionIdText{""};
    std::atomic<uint64_t> m_prefixGeneration{0};
    std::atomic<unsigned int> m_userType{0};
    KVATUTransLog m_transLog;
    KVATULogEventCounter m_rejectedLogins;  // under the state lock
    // Guards the pending release and the file-transfer processor pointer.
    mutable KVMutexLock m_releaseLock;
    std::unique_ptr<KVATPAppReleaseInfo> m_pendingRelease;
    KVATUStringDictionary<KVATPUserInfo> m_subscribedUsers;
    KVATIUserIdCacheManager m_userIdCaches;
    std::shared_ptr<KVATIFTXProcessor> m_fileTransfer;
};

// "User [name] " and "Session [id] ", each only when not empty.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATIUserSession& login);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATIUserSession& login);
// "%d  failed attempts)" with the count; "" for 0.
OMBX_EXPORT KVATUString KVATIRejectedLoginCountToString(unsigned int count);
