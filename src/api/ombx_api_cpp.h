#pragma once
// The exported functions that only C++ can call: they take references or
// C++ types, or overload a function of the C interface (api/ombx_api.h,
// included here). Also the log topics an application may switch, and the
// application-property collection that callbacks 33 and 34 carry.
//
// Threads and results as in api/ombx_api.h.

#include "api/ombx_api.h"
#include "engine/common/api_topics.h"
#include "engine/common/application_property_facade.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>

// Session. The profile is read from profileName when given, else from the
// file that OMBRIX_API_INI names, else from "ombrixapi.ini"; only the first
// call that reads it counts.
OMBX_EXPORT int KVATIOpenSession(const char* primary, const char* secondary,
                                 const KVATI_INTERNAL_IDENTIFICATION_DESC* identification, const char* profileName);
// Null when no proxy is set. The text belongs to the calling thread and
// stays valid until its next call of this function.
OMBX_EXPORT const char* KVATIGetProxy();
// Before the first session only: 0, 144, 225 once the logs exist, 113 for a
// directory that does not exist, 112.
OMBX_EXPORT int KVATISetLogDirectory(const char* directory);
// Null without a session.
OMBX_EXPORT const char* KVATIGetSessionManagerName();
// Any non-zero mode is on; the result is the previous mode, 1 or 0.
OMBX_EXPORT unsigned int KVATISetHeartbeatSendMode(unsigned int mode);
OMBX_EXPORT unsigned int KVATISetHeartbeatReceiveMode(unsigned int mode);
// Before a session only: 0 for 6, 7, 8, 10, 11, 16 to 21 and 23, else 144.
OMBX_EXPORT int KVATISetComponentType(unsigned int componentType);

// Logins and trading-system connections.
OMBX_EXPORT int KVATISetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                                 const char* confirmedPassword, const char* passwordHint);
// tradingPreferences: sent as the trader's preferences in the broker's
// registration for the trader.
OMBX_EXPORT int KVATIAttach(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                            unsigned int tradingPreferences, KVATI_STATUS_CALLBACK tradingCallback, void* userData,
                            const KVATI_TRADE_SETTINGS_DESC* tradeSettings);
// disconnectFlags are not sent: the request that ends the trader's
// registration carries none.
OMBX_EXPORT int KVATIDetach(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                            unsigned int disconnectFlags);
OMBX_EXPORT int KVATILogoutPeers(const char* userName, const char** peerNames, unsigned int count);
OMBX_EXPORT int KVATIReconnectTradingSystems(const char* sessionId);
OMBX_EXPORT int KVATISetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags);
OMBX_EXPORT int KVATIGetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                                          unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                                          unsigned int& askState);
// The invalid id (both words 0) when the connection is unknown.
OMBX_EXPORT KVATPTSSessionId KVATIGetTSSessionID(const char* sessionId, unsigned int connectionId);
// The list, with the connection ids of known participants filled in.
OMBX_EXPORT KVATI_PARTICIPANT_LIST_DESC* KVATIDecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list);

// Messages.
// Waits up to timeout milliseconds (0: not at all) for a message, without
// taking it: 0 when one is waiting, else 134.
OMBX_EXPORT int KVATIWaitPeekMessage(unsigned long timeout);
// The callback runs on the thread that queues a message (see
// KVATI_NEW_MESSAGE_CALLBACK); null stops the calls.
OMBX_EXPORT void KVATISetNewMessageCallback(KVATI_NEW_MESSAGE_CALLBACK callback, void* userData);
OMBX_EXPORT int KVATISendText(const char* sessionId, unsigned int tradingSystemId, unsigned int legacyTradingSession,
                              const char* protocolTag, int count, const char** texts);
// For the library's own use: message is a KVATPMessage, whose headers are
// not installed, so an application cannot build one. The library owns it
// once the call returns 0.
OMBX_EXPORT int KVATISendMessage(const char* sessionId, unsigned int, unsigned int, void* message);
OMBX_EXPORT int KVATISendClientEvent(const char* sessionId, const char* userName, unsigned int eventType,
                                     const char* eventData);
// Commands 35 (request) and 36 (cancel).
OMBX_EXPORT int KVATIDownloadFile(unsigned int command, KVATI_FTX_REQUEST_DESC* request);
// Commands 38 to 41.
OMBX_EXPORT int KVATISendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status);

// Preferences.
OMBX_EXPORT void KVATIEnableAllTradesFeed();
OMBX_EXPORT void KVATIEnableHivecoreSupport();
// A directory under which the session manager may ask for files; null is
// ignored.
OMBX_EXPORT void KVATIAddApplicationPath(const char* path);
// The profile's value (or the default) in buffer, cut to size - 1
// characters and terminated; the result is the number of characters placed,
// 0 for a null buffer.
OMBX_EXPORT unsigned int KVATIGetProfileString(const char* section, const char* key, const char* defaultValue,
                                               char* buffer, unsigned int size);
// Writes the key into the loaded profile's file.
OMBX_EXPORT void KVATISetProfileString(const char* section, const char* key, const char* value);
