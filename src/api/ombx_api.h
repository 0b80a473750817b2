#pragma once
/*
 * The public C interface of the library: the descriptor structs that the
 * application fills for its requests and receives in its callbacks, the
 * callback types and the exported functions that C can call. Every
 * declaration here is plain C and may be included from C or C++.
 *
 * Memory that the library fills in a descriptor handed to a callback belongs
 * to the library and is valid only while the callback runs; memory that the
 * application fills belongs to the application, and the library copies what
 * it keeps. A string member is a zero-terminated text or null; null and the
 * empty text both mean "absent".
 *
 * The structs are not synchronised: a descriptor belongs to the thread that
 * fills or reads it.
 *
 * Layout: members in the order given, each with its natural alignment (the
 * library is built for LP64 Linux). A time is a signed 32-bit count of
 * seconds since 1970, a date an unsigned CCYYMMDD, a clock time an unsigned
 * HHMMSScc (the last two digits hundredths) and a mask an unsigned 32-bit set
 * of bits. Where one word holds alternatives that depend on a type member,
 * the header declares a union of named structs; copy a whole union, never a
 * number of bytes.
 *
 * The descriptors are in families of their own under api/descriptors/, each
 * including the families it builds on; this header includes them all:
 *   base_descriptors.h        fields, command status, callback types,
 *                             features, versions
 *   core_descriptors.h        orders, markets, two-way orders, decoding
 *   order_info_descriptors.h  the product-specific order information
 *   dealing_descriptors.h     direct dealing, notifications, queries
 *   session_descriptors.h     identification, logins, users, services,
 *                             trading sessions
 * and beside them command_codes.h names the numbers: the user commands, the
 * system commands that are also the callbacks' events (with what each
 * event's data points to) and the status and result codes.
 * An application includes this header; the library's own layers include the
 * family they need.
 */

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/command_codes.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The exported functions ----
 *
 * Integer results are 0 for success or a status code; the text of the last
 * failure is KVATIGetLastError's. The C++ header api/ombx_api_cpp.h adds the
 * functions that only C++ can call (among them the new-message callback).
 *
 * Threads: the functions may be called from any thread, also while another
 * thread runs the message loop; a login or connection that a reply ends
 * meanwhile is then refused like any unknown one. A status callback runs
 * only on the thread that calls KVATIMessageLoop, KVATIWaitMessage or
 * KVATIGetMessage, inside that call, while the library holds its session
 * lock: it may make requests, but must not call KVATICloseSession. The
 * message calls may be made from several threads; their dispatches, and so
 * their callbacks, run one at a time, and a call may wait while another
 * thread's callbacks run. The callbacks come in the order of the messages
 * only when one thread makes the message calls. A callback may make a
 * message call itself (it dispatches on the same thread), but must not wait
 * for another thread's message call. */

/* Session. The first KVATIOpenSession, KVATIAuthenticate,
 * KVATIGetAPIConnectionInfo or KVATISelectConnectionMode reads the profile
 * and opens the logs. */
/* Connects to the session manager at primary ("host:port"), or after a
 * second's wait at secondary (may be null), and starts the library's threads.
 * 0; 129 while a session is open; 142 for a bad address; 143 when no
 * connection is made (a server that does not answer within the connect time
 * limit included); 50, 51, 52 when the socket-type negotiation fails. A lost
 * connection is restored by the library, every 10 seconds, alternating
 * between the two addresses. */
OMBX_EXPORT int KVATIOpenSession(const char* primary, const char* secondary,
                                 const KVATI_IDENTIFICATION_DESC* identification);
/* Stops the library's threads and closes the connection; returns without
 * waiting for the server. Must not be called from a callback. */
OMBX_EXPORT void KVATICloseSession(void);
/* Opens a session if none is open, then logs the user in as KVATILogin
 * does, systemPreference included. */
OMBX_EXPORT int KVATIAuthenticate(const char* userName, const char* password, const char* primary,
                                  const char* secondary, unsigned int systemPreference,
                                  KVATI_STATUS_CALLBACK systemCallback, void* userData, const char* userTag);
/* The socket types the library offers; owned by the library. */
OMBX_EXPORT KVATI_API_CONNECTION_INFO_DESC* KVATIGetAPIConnectionInfo(void);
/* The socket types the next session may negotiate, separated by blanks:
 * 0, 65 for an unknown type, 66 while a session is open. */
OMBX_EXPORT int KVATISelectConnectionMode(const char* mode);
/* Null texts count as empty: an empty proxy means a direct connection. */
OMBX_EXPORT void KVATISetProxy(const char* proxy, const char* userAgent);

/* Logins and trading-system connections. */
/* Sends the user's login; the system callback then gets 1 "Login Accepted",
 * or 2 "Login Rejected" with the server's status, after which the login is
 * gone. After a lost connection the library logs the user in again by
 * itself, with the same callbacks. During such a restoration a 2 does not end
 * the login: the library goes on trying (it reports the first refusal, then
 * refusals as often as its log does), and KVATILogout ends it, answered by the
 * library with 30. A restoration that cannot go on ends with a 2 whose text
 * begins "Recovery terminated without success", and the login is gone.
 * systemPreference: the login's preferences, sent in the login (0 for
 * none): 0x1 retain markets on close, 0x2 retain orders on close, 0x4 whole
 * instruments in market-data updates (the login-preference rows of the
 * library's protocol/core/trading_flag_bits.h). A KVATIConnect with
 * tradingPreferences 0 sends them instead. */
OMBX_EXPORT int KVATILogin(const char* userName, const char* password, unsigned int systemPreference,
                           KVATI_STATUS_CALLBACK systemCallback, void* userData, const char* userTag);
/* disconnectFlags: sent in the logout, in the field that carries a login's
 * systemPreference (whose bits KVATILogin names). The library itself
 * answers each of the login's trading-system connections with 27. */
OMBX_EXPORT int KVATILogout(const char* sessionId, unsigned int disconnectFlags);
OMBX_EXPORT int KVATISetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                                 const char* confirmedPassword);
/* tradingPreferences: the connection's preferences, sent in the connect
 * request; 0 sends the login's systemPreference. tradeSettings may be
 * null. */
OMBX_EXPORT int KVATIConnect(const char* sessionId, const char* password, unsigned int tradingSystemId,
                             unsigned int tradingPreferences, KVATI_STATUS_CALLBACK tradingCallback, void* userData,
                             const KVATI_TRADE_SETTINGS_DESC* tradeSettings);
/* disconnectFlags: sent as the disconnect request's trading preferences,
 * the field that KVATIConnect's tradingPreferences travel in. */
OMBX_EXPORT int KVATIDisconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags);
/* preferences: the request's command preferences, order-preference bits
 * (the order-preference rows of the library's
 * protocol/core/trading_flag_bits.h). For an order or a market, a
 * descriptor whose preferences member is not 0 wins; else these are sent
 * and written into that member. */
OMBX_EXPORT int KVATIPostMessage(const char* sessionId, unsigned int connectionId, unsigned int command,
                                 void* commandData, unsigned int preferences);

/* Message delivery: each call takes at most one message and runs its
 * callbacks on the calling thread, inside the call. 0 a message was handled
 * (or, for KVATIPeekMessage, one is waiting), 134 none, 146 a timed wait ran
 * out, 188 (KVATIWaitMessage) a failure that is not the library's, or the
 * code of the library's error for a message that could not be delivered. */
/* Handles message after message, their callbacks on the calling thread, and
 * returns only at the end of the process, when the library is unloaded:
 * closing the session does not end it, and it goes on with the next
 * session. Run it on a thread of its own. */
OMBX_EXPORT void KVATIMessageLoop(void);
/* Waits up to timeout milliseconds for a message (0: without limit). */
OMBX_EXPORT int KVATIWaitMessage(unsigned int timeout);
/* Never waits for a message. */
OMBX_EXPORT int KVATIGetMessage(void);
OMBX_EXPORT int KVATIPeekMessage(void);

/* The text of the calling thread's last failure; "" when there is none.
 * Each thread has its own record, as it has its own errno: a failure on one
 * thread never shows on another. A successful call other than a post leaves
 * the text as it was; a failure of the initialisation or of
 * KVATISetLogDirectory is answered first until the thread's next call that
 * resets it. The failures of the dispatches a message call makes are the
 * calling thread's (those of KVATIMessageLoop the loop's thread's); they
 * are also written to the error log, when at or above its level. The text
 * belongs to the calling thread and stays valid until its next call of this
 * function. */
OMBX_EXPORT const char* KVATIGetLastError(void);
OMBX_EXPORT const char* KVATIVersion(void);

/* Field decoding: *result becomes the decoded descriptor, owned by the
 * library, or null. A null result address or decode data gives 144. */
OMBX_EXPORT int KVATIDecodeField(const char* sessionId, unsigned int connectionId, KVATI_FIELD_DESC* field,
                                 void** result);
/* classification: a KVATI_CLASSIFICATION_DESC, or null. */
OMBX_EXPORT int KVATIDecodeFieldExt(const char* sessionId, unsigned int connectionId, KVATI_FIELD_DESC* field,
                                    void* classification, void** result);
OMBX_EXPORT int KVATIDecodeDataField(const char* sessionId, unsigned int connectionId, KVATI_DECODE_DATA_DESC* data,
                                     void** result);

/* Trading sessions: every member 0 when the connection is unknown. */
OMBX_EXPORT KVATI_TS_SESSION_INFO_DESC KVATIGetTSSessionInfo(const char* sessionId, unsigned int connectionId);
/* The new connection id; 0 when the record belongs to another trading
 * system (or is null). */
OMBX_EXPORT int KVATIRegisterTSSession(const char* sessionId, unsigned int tradingSystemId,
                                       const KVATI_TS_SESSION_INFO_DESC* info);
OMBX_EXPORT int KVATIUnregisterTSSession(const char* sessionId, unsigned int tradingSystemId,
                                         unsigned int connectionId);

#ifdef __cplusplus
}
#endif
