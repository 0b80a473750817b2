// The exported functions: thin shells over the application object and the
// preferences. Those that reset the interface error do it first (or where
// noted); the application object's operations catch their own errors, so no
// exception leaves a function here.
#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"
#include "application/api_initialisation.h"
#include "application/application_object.h"
#include "engine/common/api_topics.h"
#include "engine/common/preferences.h"

#include <cstring>
#include <string>

namespace {

// Turns the flat calls of the public interface into operations on the single application object,
// or on the shared preferences for feeds, paths and profile strings. A program normally begins
// with KVATIOpenSession, which runs initialisation, hands over the identification and opens the
// session; logging in and connecting to trading systems follow, and later calls name their target
// by session id and connection id. KVATIAuthenticate folds opening and logging in into one call.
// Results mostly come back as integer codes passed on unchanged from the application object. The
// one piece of state kept at this level is the per-thread proxy text, so lasting effects of a call
// live in the objects behind it.
KVATIApp& app() { return *KVATIApp::Instance(); }

// Functions that do not call this, such as KVATISendText and KVATIDecodeDataField, do not
// themselves clear an interface error left by an earlier call.
void resetInterfaceError() { KVATIInitialisation::ResetInterfaceError(); }

// A null pointer the application handed in where the call needs one: the
// error goes to the error log, and neither error record changes.
int notGiven(const char* text)
{
    // The exception object is a plain local and is not thrown; its code becomes the return value,
    // so the caller learns of the failure from that alone.
    KVATUException error(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, text);
    return error.GetError();
}

}  // namespace

// ---------------------------------------------------------------- session

int KVATIOpenSession(const char* primary, const char* secondary, const KVATI_IDENTIFICATION_DESC* identification)
{
    // Null stays null: the four-argument overload below gets no record at all, rather than one
    // filled with zeros, and passes that on to Ident.
    if (identification == nullptr)
        return KVATIOpenSession(primary, secondary, static_cast<const KVATI_INTERNAL_IDENTIFICATION_DESC*>(nullptr),
                                nullptr);
    // Widens the public record to the internal one. Zeroing leaves the build time null and the
    // version and build numbers 0, since the public caller has no way to give them.
    KVATI_INTERNAL_IDENTIFICATION_DESC internal;
    std::memset(&internal, 0, sizeof internal);
    // Copies the pointers, not the characters, so the caller's strings must stay valid throughout
    // the call.
    internal.identification = *identification;
    return KVATIOpenSession(primary, secondary, &internal, nullptr);
}

int KVATIOpenSession(const char* primary, const char* secondary,
                     const KVATI_INTERNAL_IDENTIFICATION_DESC* identification, const char* profileName)
{
    // The order matters: the error is cleared before initialisation can report one, a nonzero
    // result from Run ends the call before the application object is used, and the identification
    // is in place before the session is opened.
    resetInterfaceError();
    const int initialised = KVATIInitialisation::Run(profileName);
    if (initialised != 0)
        return initialised;
    app().Ident(identification);
    return app().Session(primary, secondary, 10, -1);
}

void KVATICloseSession(void) { app().CloseSession(); }

// Opens the session if need be and logs in, without giving an identification. If the login then
// fails, the session opened here stays open, as nothing on this path closes it; KVATICloseSession
// remains the caller's task.
int KVATIAuthenticate(const char* userName, const char* password, const char* primary, const char* secondary,
                      unsigned int systemPreference, KVATI_STATUS_CALLBACK systemCallback, void* userData,
                      const char* userTag)
{
    KVATILogTopicLine(API_TOPIC, "Deprecated interface called : [KVATIAuthenticate]");
    resetInterfaceError();
    const int initialised = KVATIInitialisation::Run(nullptr);
    if (initialised != 0)
        return initialised;
    const int opened = app().Session(primary, secondary, 10, -1);
    // A session that is already open counts as success, so a second user can be logged in by
    // calling this again; other nonzero codes end the call before the login.
    if (opened != 0 && opened != KVATI_ERR_SESSION_EXISTS)
        return opened;
    return app().Login(userName, password, systemPreference, userTag, systemCallback, userData);
}

KVATI_API_CONNECTION_INFO_DESC* KVATIGetAPIConnectionInfo(void)
{
    // Initialisation runs here too, without a profile name, so the socket types can be requested
    // before KVATIOpenSession has been called.
    KVATIInitialisation::Run(nullptr);
    return app().GetAPIConnectionInfo();
}

int KVATISelectConnectionMode(const char* mode)
{
    // Run comes before the reset, the reverse of KVATIOpenSession, so an interface error left by
    // initialisation is cleared and does not get mistaken for one from the selection.
    KVATIInitialisation::Run(nullptr);
    resetInterfaceError();
    return app().SelectConnectionMode(mode);
}

void KVATISetProxy(const char* proxy, const char* userAgent) { app().SetProxy(proxy, userAgent); }

const char* KVATIGetProxy()
{
    // The text is kept per thread, as KVATIGetLastError's is.
    thread_local std::string proxy;
    // Assigning anew may move or overwrite the buffer, so a pointer returned earlier on this
    // thread is good until the next call here or the end of the thread. Copy the text to keep it
    // longer.
    proxy = app().GetProxy().std();
    // An empty proxy text is reported as null, so test the result before using it as a string.
    return proxy.empty() ? nullptr : proxy.c_str();
}

int KVATISetLogDirectory(const char* directory) { return KVATIInitialisation::SetLogDirectory(directory); }

const char* KVATIGetSessionManagerName() { return app().GetSessionManagerName(); }

// Any nonzero mode means on, so 1 and 2 act alike, and the boolean answer is returned as exactly 1
// or 0. KVATISetHeartbeatReceiveMode follows the same rule.
unsigned int KVATISetHeartbeatSendMode(unsigned int mode) { return app().SetHeartbeatSendMode(mode != 0) ? 1u : 0u; }

unsigned int KVATISetHeartbeatReceiveMode(unsigned int mode)
{
    return app().SetHeartbeatReceiveMode(mode != 0) ? 1u : 0u;
}

int KVATISetComponentType(unsigned int componentType) { return app().SetComponentType(componentType); }

// ---------------------------------------------------------------- logins and connections

int KVATILogin(const char* userName, const char* password, unsigned int systemPreference,
               KVATI_STATUS_CALLBACK systemCallback, void* userData, const char* userTag)
{
    // Unlike KVATIAuthenticate, this neither runs initialisation nor opens the session, so both
    // must come first. Note that the user tag is the last parameter here but stands before the
    // callback in the application object's Login.
    resetInterfaceError();
    return app().Login(userName, password, systemPreference, userTag, systemCallback, userData);
}

int KVATILogout(const char* sessionId, unsigned int disconnectFlags)
{
    resetInterfaceError();
    return app().Logout(sessionId, disconnectFlags);
}

// The form without a password hint; it passes a null hint, which the application object can tell
// apart from an empty one.
int KVATISetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                     const char* confirmedPassword)
{
    resetInterfaceError();
    return app().SetPassword(sessionId, oldPassword, newPassword, confirmedPassword, nullptr);
}

int KVATISetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                     const char* confirmedPassword, const char* passwordHint)
{
    resetInterfaceError();
    return app().SetPassword(sessionId, oldPassword, newPassword, confirmedPassword, passwordHint);
}

int KVATIConnect(const char* sessionId, const char* password, unsigned int tradingSystemId,
                 unsigned int tradingPreferences, KVATI_STATUS_CALLBACK tradingCallback, void* userData,
                 const KVATI_TRADE_SETTINGS_DESC* tradeSettings)
{
    resetInterfaceError();
    return app().Connect(sessionId, password, tradingSystemId, tradingPreferences, tradingCallback, userData,
                         tradeSettings);
}

int KVATIDisconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags)
{
    resetInterfaceError();
    return app().Disconnect(sessionId, connectionId, disconnectFlags);
}

// Works by broker and trader name instead of a session id, and KVATIDetach takes the same two
// names with the trading system to undo it.
int KVATIAttach(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                unsigned int tradingPreferences, KVATI_STATUS_CALLBACK tradingCallback, void* userData,
                const KVATI_TRADE_SETTINGS_DESC* tradeSettings)
{
    resetInterfaceError();
    return app().AttachBroker(brokerName, traderName, tradingSystemId, tradingPreferences, tradingCallback, userData,
                              tradeSettings);
}

int KVATIDetach(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                unsigned int disconnectFlags)
{
    resetInterfaceError();
    return app().DetachBroker(brokerName, traderName, tradingSystemId, disconnectFlags);
}

// The type behind commandData depends on the command. The untyped pointer is passed on as it is,
// so a record that does not match the command cannot be noticed at this level.
int KVATIPostMessage(const char* sessionId, unsigned int connectionId, unsigned int command, void* commandData,
                     unsigned int preferences)
{
    resetInterfaceError();
    return app().Post(sessionId, connectionId, command, commandData, preferences);
}

int KVATILogoutPeers(const char* userName, const char** peerNames, unsigned int count)
{
    resetInterfaceError();
    return app().LogoutPeers(userName, peerNames, count);
}

int KVATIReconnectTradingSystems(const char* sessionId) { return app().ReconnectTradingSystems(sessionId); }

int KVATISetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags)
{
    return app().SetTradeControlFlags(sessionId, connectionId, flags);
}

int KVATIGetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                              unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                              unsigned int& askState)
{
    // The owner type and the bid and ask states are results returned through references. They get
    // no starting value here, so look at the return code before relying on them.
    resetInterfaceError();
    return app().GetCounterpartyState(sessionId, connectionId, classification, mappedUserId, ownerType, bidState,
                                      askState);
}

// ---------------------------------------------------------------- messages

void KVATIMessageLoop(void) { app().MessageLoop(); }

int KVATIWaitMessage(unsigned int timeout)
{
    resetInterfaceError();
    return app().MessageWait(timeout);
}

int KVATIGetMessage(void)
{
    resetInterfaceError();
    return app().MessageGet();
}

int KVATIPeekMessage(void)
{
    resetInterfaceError();
    return app().MessagePeek();
}

int KVATIWaitPeekMessage(unsigned long timeout)
{
    resetInterfaceError();
    return app().MessageWaitPeek(timeout);
}

void KVATISetNewMessageCallback(KVATI_NEW_MESSAGE_CALLBACK callback, void* userData)
{
    app().SetNewMessageCallback(callback, userData);
}

int KVATISendText(const char* sessionId, unsigned int tradingSystemId, unsigned int legacyTradingSession,
                  const char* protocolTag, int count, const char** texts)
{
    return app().SendText(sessionId, tradingSystemId, legacyTradingSession, protocolTag, count, texts);
}

int KVATISendMessage(const char* sessionId, unsigned int first, unsigned int second, void* message)
{
    // The cast from void* checks nothing. The pointer must have been a KVATPMessage* when it was
    // handed in; convert a derived message to that base first, because its address may differ from
    // that of the base part.
    return app().SendOutboundMessage(sessionId, first, second, static_cast<KVATPMessage*>(message));
}

int KVATISendClientEvent(const char* sessionId, const char* userName, unsigned int eventType, const char* eventData)
{
    resetInterfaceError();
    return app().SendClientEvent(sessionId, userName, eventType, eventData);
}

int KVATIDownloadFile(unsigned int command, KVATI_FTX_REQUEST_DESC* request)
{
    return app().DownloadFile(command, request);
}

int KVATISendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    return app().SendUpgradeReply(command, status);
}

// ---------------------------------------------------------------- errors and version

const char* KVATIGetLastError(void)
{
    // The calling thread's records only.
    return KVATIThreadErrors::Text();
}

const char* KVATIVersion(void) { return KVATIApp::Version(); }

// ---------------------------------------------------------------- decoding

int KVATIDecodeField(const char* sessionId, unsigned int connectionId, KVATI_FIELD_DESC* field, void** result)
{
    // First step of a chain: a bare field becomes a field with null classification, then a full
    // decode record, and KVATIDecodeDataField does the checks and the call.
    return KVATIDecodeFieldExt(sessionId, connectionId, field, nullptr, result);
}

int KVATIDecodeFieldExt(const char* sessionId, unsigned int connectionId, KVATI_FIELD_DESC* field, void* classification,
                        void** result)
{
    KVATI_DECODE_DATA_DESC data;
    // Clearing the whole record gives members not set below a defined zero or null value,
    // including members added to the type later.
    std::memset(&data, 0, sizeof data);
    data.field = field;
    data.classification = static_cast<KVATI_CLASSIFICATION_DESC*>(classification);
    return KVATIDecodeDataField(sessionId, connectionId, &data, result);
}

int KVATIDecodeDataField(const char* sessionId, unsigned int connectionId, KVATI_DECODE_DATA_DESC* data, void** result)
{
    // The result pointer is tested first, so when both pointers are null the missing result is the
    // one reported. The data test must precede the call, which dereferences the pointer.
    if (result == nullptr)
        return notGiven("Decode result not specified");
    if (data == nullptr)
        return notGiven("Decode data not specified");
    return app().DecodeField(sessionId, connectionId, *data, result);
}

KVATI_PARTICIPANT_LIST_DESC* KVATIDecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list)
{
    return app().DecodeKnownParticipants(list);
}

// ---------------------------------------------------------------- trading sessions

KVATPTSSessionId KVATIGetTSSessionID(const char* sessionId, unsigned int connectionId)
{
    resetInterfaceError();
    // Needed because the lookup also returns the trading system through a reference; the number is
    // dropped here, while KVATIGetTSSessionInfo keeps it.
    unsigned int tradingSystemId = 0;
    return app().GetTradingSessionId(sessionId, connectionId, tradingSystemId);
}

KVATI_TS_SESSION_INFO_DESC KVATIGetTSSessionInfo(const char* sessionId, unsigned int connectionId)
{
    resetInterfaceError();
    KVATI_TS_SESSION_INFO_DESC info;
    // One lookup serves both parts: the trading system arrives through the reference, and the
    // returned id is then split into its two words.
    const KVATPTSSessionId id = app().GetTradingSessionId(sessionId, connectionId, info.tradingSystemId);
    info.sessionId = id.GetExtSessionId();
    info.legacySessionId = id.GetLegacyId();
    return info;
}

int KVATIRegisterTSSession(const char* sessionId, unsigned int tradingSystemId, const KVATI_TS_SESSION_INFO_DESC* info)
{
    // Nothing is registered when the record is absent or belongs to another system: a record for
    // system 5 passed with tradingSystemId 7 returns 0 here.
    if (info == nullptr || info->tradingSystemId != tradingSystemId)
        return 0;
    const unsigned int legacy = info->legacySessionId;
    // A nonzero legacy word takes precedence and the id word is then given as 0. With sessionId
    // 40, a legacy word of 0 yields the pair (40, 0), while a legacy word of 9 yields (0, 9).
    return app().RegisterTradingSessionId(sessionId, tradingSystemId,
                                          KVATPTSSessionId(legacy == 0 ? info->sessionId : 0u, legacy));
}

int KVATIUnregisterTSSession(const char* sessionId, unsigned int tradingSystemId, unsigned int connectionId)
{
    return app().UnregisterTradingSessionId(sessionId, tradingSystemId, connectionId);
}

// ---------------------------------------------------------------- preferences

void KVATIEnableAllTradesFeed() { KVATIPreferences::instance().enableAllTradesFeed(); }

void KVATIEnableHivecoreSupport() { KVATIPreferences::instance().enableHivecoreSupport(); }

void KVATIAddApplicationPath(const char* path)
{
    // A null path is ignored without an error.
    if (path != nullptr)
        KVATIPreferences::instance().addApplicationPath(path);
}

unsigned int KVATIGetProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                   unsigned int size)
{
    if (buffer == nullptr)
        return 0;
    try {
        // The preferences can throw, unlike the application object's operations, so the exception
        // has to be caught here to keep it from crossing the C interface.
        return KVATIPreferences::instance().getProfileString(section, key, defaultValue, buffer, size);
    } catch (const KVATUException& e) {
        // A missing key without a default: nothing is placed.
        KVATIApp::SetLastError(e);
        // Leaves the caller a valid empty string, but a buffer of size 0 has no room even for the
        // terminator and is not touched.
        if (size != 0)
            buffer[0] = '\0';
        return 0;
    }
}

void KVATISetProfileString(const char* section, const char* key, const char* value)
{
    KVATIPreferences::instance().setProfileString(section, key, value);
}
