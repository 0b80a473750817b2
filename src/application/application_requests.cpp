// The application object's requests of logins and the services around them:
// each checks its arguments, then hands the request to the session manager
// under the manager lock held for reading (application_object.h).
#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "application/application_failures.h"
#include "application/application_object.h"
#include "engine/common/api_topics.h"
#include "engine/common/preferences.h"
#include "engine/manager/manager.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/text_message.h"
#include "sockets/inet_address.h"
#include "utilities/logs/platform_description.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

namespace {

// Turns an application's calls into calls on the session manager, and failures into int statuses.
// Requests that go through Guarded pass it two lambdas: the first tests arguments, the second
// receives the manager and does the work, so an argument error is reported ahead of a missing
// manager. DecodeField and DecodeKnownParticipants take the manager lock themselves and treat
// failure in their own way. The identification is separate shared state with its own mutex.
// SendClientEvent reaches it through GetIdent while the manager lock is held, so code holding the
// identification mutex must not wait for the manager lock.
const char* const sessionIdNotSpecified = "Session id not specified";
const char* const sessionIdNotSane = "Session id contains illegal characters or is too long";
const char* const userNameNotSpecified = "User name not specified";
const char* const userNameNotSane = "User name contains illegal characters or is too long";

// Returns the settings by value, so Connect and AttachBroker build their session info the same way
// with or without them: null yields a descriptor of zero bytes.
KVATI_TRADE_SETTINGS_DESC TradeSettingsOrNone(const KVATI_TRADE_SETTINGS_DESC* settings)
{
    KVATI_TRADE_SETTINGS_DESC copy;
    // With null settings nothing else writes to copy, and its fields would be indeterminate
    // without this.
    std::memset(&copy, 0, sizeof copy);
    if (settings != nullptr)
        copy = *settings;
    return copy;
}

// Case-sensitive and one-way: it finds part anywhere in text, not the reverse, so swapping the
// arguments changes what SetPassword refuses.
bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

}  // namespace

// Returns body's int, or the int KVATIRefuse gives for an exception. The order is fixed: lock,
// arguments, manager test, drain, body. With a null callback and no manager, for example, Login
// reports the callback. Body gets the manager by reference and must not keep it, since the lock is
// released on return. The template is defined in this source file, so callers have to be here too.
template <class Checks, class Body>
int KVATIApp::Guarded(Checks checks, Body body)
{
    try {
        // Declared inside the try block, so unwinding releases the lock before a handler runs.
        // Holding it for reading lets several requests run side by side, while a thread that wants
        // it for writing waits for them.
        KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
        // Runs before the manager is looked at, so checks must not depend on there being one.
        checks();
        if (m_manager == nullptr)
            throw KVATINoSessionManager();
        // What was posted before and has been sent is deleted here, by a
        // posting thread, before this request allocates its own.
        m_manager->DrainPosted();
        return body(*m_manager);
    } catch (const KVATUException& e) {
        // Errors thrown by the checks, the manager test or the body keep their own code and text;
        // the handlers below have to choose a code.
        return KVATIRefuse(e);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc derives from std::exception, so this handler must stay ahead of the next
        // one, or lack of memory would be reported as KVATI_ERR_INVALID_STATE.
        return KVATIRefuse(KVATUErr(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory"));
    } catch (const std::exception& e) {
        return KVATIRefuse(KVATUErr(KVATI_ERR_INVALID_STATE, KVATUErr::ERROR, e.what()));
    }
}

namespace {

// The session-id checks of Logout, Disconnect, SetPassword, Connect and the
// reconnection.
void RequireSaneSessionId(const char* sessionId, bool (*specified)(const char*), bool (*sane)(const char*, uint32_t))
{
    // The two string tests arrive as pointers from the calling members. An id that fails the first
    // is reported as missing and does not reach the second, so the order decides which text the
    // caller sees.
    KVATIRequire(specified(sessionId), KVATI_ERR_INVALID_ARGUMENT, sessionIdNotSpecified);
    // Session ids share the length limit of user names.
    KVATIRequire(sane(sessionId, KVATIApp::sm_MaxLenUser), KVATI_ERR_INVALID_ARGUMENT, sessionIdNotSane);
}

}  // namespace

// ---------------------------------------------------------------- requests

int KVATIApp::Login(const char* userName, const char* password, unsigned int systemPreference, const char* userTag,
                    KVATI_STATUS_CALLBACK callback, void* userData)
{
    return Guarded(
        [&] {
            KVATIRequire(IsStringSpecified(userName), KVATI_ERR_INVALID_ARGUMENT, userNameNotSpecified);
            KVATIRequire(IsStringSane(userName, sm_MaxLenUser), KVATI_ERR_INVALID_ARGUMENT, userNameNotSane);
            // Only null is refused; an empty password goes on to the manager.
            KVATIRequire(password != nullptr, KVATI_ERR_INVALID_ARGUMENT, "User password not specified");
            KVATIRequire(callback != nullptr, KVATI_ERR_NO_CALLBACK, "System callback not specified");
        },
        [&](KVATIManager& manager) {
            // Tested in the body, so a missing manager is reported before a bad tag. The tag is
            // optional, and null skips the test.
            KVATIRequire(userTag == nullptr || IsStringSane(userTag, sm_MaxLenMessage), KVATI_ERR_INVALID_ARGUMENT,
                         "User tag contains illegal characters or is too long");
            // Comes first, so the login is not handed over if sending the identification throws.
            manager.SendIdent();
            manager.Login(KVATIUserSessionInfo(userName, password, userTag, systemPreference, callback, userData, 0));
            return 0;
        });
}

int KVATIApp::Logout(const char* sessionId, unsigned int disconnectFlags)
{
    return Guarded([&] { RequireSaneSessionId(sessionId, IsStringSpecified, IsStringSane); },
                   [&](KVATIManager& manager) {
                       manager.Logout(sessionId, disconnectFlags);
                       return 0;
                   });
}

int KVATIApp::SetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                          const char* confirmedPassword, const char* hint)
{
    return Guarded(
        [&] {
            RequireSaneSessionId(sessionId, IsStringSpecified, IsStringSane);
            // The old password only has to be non-null. The length and character rules below apply
            // to the new one, so an old password that breaks them can still be replaced.
            KVATIRequire(oldPassword != nullptr, KVATI_ERR_INVALID_ARGUMENT, "Password not specified");
            KVATIRequire(IsStringSpecified(newPassword), KVATI_ERR_INVALID_ARGUMENT, "New password not specified");
            KVATIRequire(IsStringSpecified(confirmedPassword), KVATI_ERR_INVALID_ARGUMENT,
                         "Confirmed password not specified");
            KVATIRequire(IsStringSane(newPassword, sm_MaxLenUser), KVATI_ERR_INVALID_ARGUMENT,
                         "New password contains illegal characters or is too long");
            KVATIRequire(IsStringSane(confirmedPassword, sm_MaxLenUser), KVATI_ERR_INVALID_ARGUMENT,
                         "Confirmed password contains illegal characters or is too long");
            // strcmp needs two non-null texts, which is why the presence tests come first. The
            // comparison is exact, so a difference in case is a mismatch.
            KVATIRequire(std::strcmp(newPassword, confirmedPassword) == 0, KVATI_ERR_PASSWORD_MISMATCH,
                         "New password did not match the confirmed password");
            // Refuses a new password that holds the old one: with old "blue7", new "xblue7y" is
            // refused, while new "blue" passes because the old text does not occur in it.
            KVATIRequire(!Contains(newPassword, oldPassword), KVATI_ERR_PASSWORD_RESEMBLES_OLD,
                         "New password resembles the old password to much");
            // The hint is optional, so null must be let through before strstr reads it. A hint
            // holding the whole new password is refused; one holding part of it passes.
            KVATIRequire(hint == nullptr || !Contains(hint, newPassword), KVATI_ERR_HINT_RESEMBLES_PASSWORD,
                         "New password hint resembles the new password to much");
        },
        [&](KVATIManager& manager) {
            manager.SetPassword(sessionId, oldPassword, newPassword, confirmedPassword, hint);
            return 0;
        });
}

int KVATIApp::Connect(const char* sessionId, const char* password, unsigned int tradingSystemId,
                      unsigned int tradingPreferences, KVATI_STATUS_CALLBACK callback, void* userData,
                      const KVATI_TRADE_SETTINGS_DESC* tradeSettings)
{
    return Guarded(
        [&] {
            RequireSaneSessionId(sessionId, IsStringSpecified, IsStringSane);
            KVATIRequire(callback != nullptr, KVATI_ERR_NO_CALLBACK, "Trading system callback not specified");
        },
        [&](KVATIManager& manager) {
            // The settings travel by value, so the manager sees null settings and a zeroed
            // descriptor as the same thing.
            manager.Connect(sessionId, password,
                            KVATITradingSessionInfo(tradingSystemId, tradingPreferences,
                                                    TradeSettingsOrNone(tradeSettings), callback, userData));
            return 0;
        });
}

int KVATIApp::Disconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags)
{
    return Guarded([&] { RequireSaneSessionId(sessionId, IsStringSpecified, IsStringSane); },
                   [&](KVATIManager& manager) {
                       manager.Disconnect(sessionId, connectionId, disconnectFlags);
                       return 0;
                   });
}

namespace {

void RequireBrokerAndTrader(const char* brokerName, const char* traderName, bool (*specified)(const char*))
{
    // The broker is tested first, so when both names are missing the error speaks of the broker.
    KVATIRequire(specified(brokerName), KVATI_ERR_INVALID_ARGUMENT, "Broker username not specified");
    KVATIRequire(specified(traderName), KVATI_ERR_INVALID_ARGUMENT, "Trader username not specified");
}

}  // namespace

int KVATIApp::AttachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                           unsigned int tradingPreferences, KVATI_STATUS_CALLBACK callback, void* userData,
                           const KVATI_TRADE_SETTINGS_DESC* tradeSettings)
{
    return Guarded(
        [&] {
            RequireBrokerAndTrader(brokerName, traderName, IsStringSpecified);
            KVATIRequire(callback != nullptr, KVATI_ERR_NO_CALLBACK, "Trading system callback not specified");
        },
        [&](KVATIManager& manager) {
            manager.AttachBroker(brokerName, traderName,
                                 KVATITradingSessionInfo(tradingSystemId, tradingPreferences,
                                                         TradeSettingsOrNone(tradeSettings), callback, userData));
            return 0;
        });
}

// Names the session by broker, trader and trading system, the same values AttachBroker was given;
// no connection id is involved.
int KVATIApp::DetachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                           unsigned int disconnectFlags)
{
    return Guarded([&] { RequireBrokerAndTrader(brokerName, traderName, IsStringSpecified); },
                   [&](KVATIManager& manager) {
                       manager.DetachBroker(brokerName, traderName, tradingSystemId, disconnectFlags);
                       return 0;
                   });
}

int KVATIApp::LogoutPeers(const char* userName, const char** peerNames, unsigned int count)
{
    return Guarded(
        [&] {
            KVATIRequire(IsStringSpecified(userName), KVATI_ERR_INVALID_ARGUMENT, userNameNotSpecified);
            KVATIRequire(IsStringSane(userName, sm_MaxLenUser), KVATI_ERR_INVALID_ARGUMENT, userNameNotSane);
            // The names are read and logged: every one must be there and sane.
            KVATIRequire(count == 0 || peerNames != nullptr, KVATI_ERR_INVALID_ARGUMENT,
                         "Peer user names not specified");
            // With a null array count is 0 here, so no element is read. One bad name refuses the
            // whole request before the manager sees any of them.
            for (unsigned int i = 0; i < count; ++i)
                KVATIRequire(IsStringSane(peerNames[i], sm_MaxLenUser), KVATI_ERR_INVALID_ARGUMENT,
                             "Peer user name not specified, contains illegal characters or is too long");
        },
        [&](KVATIManager& manager) {
            manager.LogoutPeers(userName, peerNames, count);
            return 0;
        });
}

int KVATIApp::ReconnectTradingSystems(const char* sessionId)
{
    return Guarded([&] { RequireSaneSessionId(sessionId, IsStringSpecified, IsStringSane); },
                   [&](KVATIManager& manager) {
                       manager.ReconnectTradingSystems(sessionId);
                       return 0;
                   });
}

// Keeps two results apart. A refusal by Guarded is returned at once and the last error is left
// alone; a status from the manager is recorded as the last error here and then returned.
int KVATIApp::Post(const char* sessionId, unsigned int connectionId, unsigned int command, void* commandData,
                   unsigned int preferences)
{
    int status = 0;
    const int result =
        Guarded([&] { KVATIRequire(IsStringSpecified(sessionId), KVATI_ERR_INVALID_ARGUMENT, sessionIdNotSpecified); },
                [&](KVATIManager& manager) {
                    // In the body, so a missing manager is reported before bad command data. It
                    // can also change preferences, so it must run before Post: if the caller
                    // passes 4 and a market descriptor carries 2, the command is posted with 2.
                    ValidatePost(command, commandData, preferences);
                    status = manager.Post(sessionId, connectionId, command, commandData, preferences);
                    return 0;
                });
    if (result != 0)
        return result;
    // Guarded has returned, so its lock is no longer held. Status 0 is recorded as well, which
    // replaces an earlier error. Codes other than a prohibited action are recorded as INFORMATION,
    // so the severity alone does not tell success from failure.
    if (status == KVATI_ERR_ACTION_PROHIBITED)
        SetLastError(KVATUErr(status, KVATUErr::WARNING, "Action Prohibited"));
    else
        SetLastError(KVATUErr(status, KVATUErr::INFORMATION, ""));
    return status;
}

// ---------------------------------------------------------------- services

int KVATIApp::DecodeField(const char* sessionId, unsigned int connectionId, KVATI_DECODE_DATA_DESC& data, void** result)
{
    *result = nullptr;
    try {
        KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
        if (m_manager == nullptr)
            throw KVATINoSessionManager();
        *result = m_manager->Decode(sessionId, connectionId, data);
        return 0;
    } catch (const KVATUErr& e) {
        // A field that is not encoded is refused with its code like other errors, but leaves no
        // log line.
        if (e.GetError() != KVATI_ERR_FIELD_NOT_ENCODED) {
            // The log text uses the field's id, so a descriptor with a null field needs a text of
            // its own.
            if (data.field != nullptr)
                KVATILogTopicLine(API_TOPIC,
                                  "Failed to decode field [" + std::to_string(data.field->id) + "] " + e.GetText());
            else
                KVATILogTopicLine(API_TOPIC, std::string("Failed to decode field: ") + e.GetText());
        }
        return KVATIRefuse(e);
    } catch (const std::bad_alloc&) {
        // Writes no log line, since building one would itself need memory.
        return KVATIRefuse(KVATUErr(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory"));
    } catch (const std::exception& e) {
        KVATILogTopicLine(API_TOPIC, std::string("Failed to decode field: ") + e.what());
        return KVATIRefuse(KVATUErr(KVATI_ERR_INVALID_STATE, KVATUErr::ERROR, e.what()));
    }
}

KVATI_PARTICIPANT_LIST_DESC* KVATIApp::DecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list)
{
    // The lock covers both the null test and the call, so the pointer tested is the pointer used.
    // A missing manager is no error here: the caller gets its own list back.
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
    return m_manager != nullptr ? m_manager->DecodeKnownParticipants(list) : list;
}

KVATPTSSessionId KVATIApp::GetTradingSessionId(const char* sessionId, unsigned int connectionId,
                                               unsigned int& tradingSystemId)
{
    // Guarded's int is dropped below, so failure shows only in the values. With no manager the
    // caller gets 0 here and a default-constructed id.
    tradingSystemId = 0;
    KVATPTSSessionId id;
    Guarded([] {},
            [&](KVATIManager& manager) {
                id = manager.GetTradingSessionId(sessionId, connectionId, tradingSystemId);
                return 0;
            });
    return id;
}

int KVATIApp::RegisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId, const KVATPTSSessionId& id)
{
    return Guarded([] {},
                   [&](KVATIManager& manager) {
                       // Multi-user decoding is switched on before the registration, and nothing
                       // here switches it off again if the registration fails.
                       KVATIPreferences::instance().enableMultiUserDecode(true);
                       // The manager's return value becomes the result, so a nonzero int can come
                       // from the manager as well as from a refusal.
                       return static_cast<int>(
                           manager.RegisterTradingSessionId(sessionId, KVATUString(""), tradingSystemId, id));
                   });
}

int KVATIApp::UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId, unsigned int connectionId)
{
    return Guarded([] {},
                   [&](KVATIManager& manager) {
                       // Passes the manager's value through, as the registration does, in place of
                       // a fixed 0.
                       return manager.UnregisterTradingSessionId(sessionId, tradingSystemId, connectionId);
                   });
}

int KVATIApp::SendText(const char* sessionId, unsigned int tradingSystemId, unsigned int legacyTradingSession,
                       const char* protocolTag, int count, const char** texts)
{
    return Guarded(
        [&] {
            RequireSaneSessionId(sessionId, IsStringSpecified, IsStringSane);
            // A count of 0 may come with a null array and gives a message with no lines added. The
            // count is signed, so -1 is refused even when texts is set.
            KVATIRequire(count >= 0 && (count == 0 || texts != nullptr), KVATI_ERR_INVALID_ARGUMENT,
                         "Text lines not specified");
        },
        [&](KVATIManager& manager) {
            std::unique_ptr<KVATPTextMessage> message;
            try {
                // The legacy session chooses the constructor. With 5, the message is built from
                // the trading system and a session id made from 5; with 0, tradingSystemId is
                // ignored.
                if (legacyTradingSession != 0)
                    message.reset(new KVATPTextMessage(sessionId, tradingSystemId,
                                                       KVATPTSSessionId(legacyTradingSession), protocolTag, nullptr));
                else
                    message.reset(new KVATPTextMessage(sessionId, protocolTag, nullptr));
            } catch (const std::bad_alloc&) {
                // Reaches Guarded's first handler with a text that names the message. A failed
                // allocation in AddText lies outside this try and gets Guarded's general text.
                throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                                     "Failed to allocate memory for text message");
            }
            message->AddText(texts, count);
            manager.OutboundMessage(message.get());
            // The message belongs to this function until OutboundMessage returns. If that call
            // throws, the unique_ptr deletes the message, so release must not move ahead of it,
            // and OutboundMessage must not keep the pointer when it throws.
            message.release();
            return 0;
        });
}

int KVATIApp::SendClientEvent(const char* sessionId, const char* userName, unsigned int eventType,
                              const char* eventData)
{
    return Guarded(
        [&] {
            // The session id is not tested, because null is accepted further down.
            KVATIRequire(IsStringSpecified(userName) && IsStringSpecified(eventData), KVATI_ERR_INVALID_ARGUMENT,
                         "User event usage error");
        },
        [&](KVATIManager& manager) {
            // A local copy. The event's constructor gets pointers to its texts, so it has to stay
            // in scope until the event is built.
            const KVATPIdentInfo identification = GetIdent();
            const char* application =
                identification.appNameId().empty() ? "unknown" : identification.appNameId().c_str();
            KVEventServiceMessage::Event event(static_cast<KVEventServiceMessage::type>(eventType),
                                               identification.appVersionName().c_str(),
                                               identification.sdkHostIPAddress().c_str(), application, eventData);
            // The user name and session id are not constructor arguments; they must be set before
            // Describe and the message read the event.
            event.userName = userName;
            // A null session id travels as an empty one.
            event.sessionId = sessionId != nullptr ? sessionId : "";
            KVATILogTopicLine(API_TOPIC, std::string("Send Event : ") + event.Describe().c_str());
            std::unique_ptr<KVEventServiceMessage> message(new KVEventServiceMessage(event));
            manager.OutboundMessage(message.get());
            // The same hand-over as in SendText: given up only after OutboundMessage has returned
            // without throwing.
            message.release();
            return 0;
        });
}

int KVATIApp::DownloadFile(unsigned int command, KVATI_FTX_REQUEST_DESC* request)
{
    return Guarded(
        [&] {
            // Among the checks, so an unsupported command is reported as such even when there is
            // no manager.
            if (command != KVATPUserCommand::REQUEST_FILE && command != KVATPUserCommand::CANCEL_REQUEST_FILE)
                throw KVATIUnsupportedCommand(command);
        },
        [&](KVATIManager& manager) {
            manager.DownloadFile(command, request);
            return 0;
        });
}

int KVATIApp::SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    return Guarded(
        [&] {
            // A range test, which relies on the reply ids being numbered as one run. A new id
            // numbered between these two would be let through without a change here.
            if (command < KVATPUserCommand::APPLICATION_RELEASE_ACCEPTED ||
                command > KVATPUserCommand::APPLICATION_RELEASE_FAILED)
                throw KVATIUnsupportedCommand(command);
        },
        [&](KVATIManager& manager) {
            manager.SendUpgradeReply(command, status);
            return 0;
        });
}

int KVATIApp::SetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags)
{
    return Guarded(
        [&] { KVATIRequire(IsStringSpecified(sessionId), KVATI_ERR_INVALID_ARGUMENT, sessionIdNotSpecified); },
        [&](KVATIManager& manager) {
            manager.SetTradeControlFlags(sessionId, connectionId, flags);
            return 0;
        });
}

// The three outputs are not preset: after a refusal that comes before the manager is called they
// hold what the caller had in them, so read them only when the result is 0.
int KVATIApp::GetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                                   unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                                   unsigned int& askState)
{
    return Guarded(
        [&] { KVATIRequire(IsStringSpecified(sessionId), KVATI_ERR_INVALID_ARGUMENT, sessionIdNotSpecified); },
        [&](KVATIManager& manager) {
            manager.GetCounterpartyState(sessionId, connectionId, classification, mappedUserId, ownerType, bidState,
                                         askState);
            return 0;
        });
}

// Returns a copy, filling in the library's own details on the first call that succeeds. If filling
// fails the flag stays false, the caller gets what has been set so far, and a later call starts
// over.
KVATPIdentInfo KVATIApp::GetIdent()
{
    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // fields written before it.
    if (!m_identificationFilled.load(std::memory_order_acquire)) {
        KVMutexLockGuard guard(m_identificationMutex);
        // Another thread may have done the filling while this one waited for the mutex. The mutex
        // already orders the accesses, so a relaxed load is enough.
        if (!m_identificationFilled.load(std::memory_order_relaxed)) {
            try {
                m_identification.sdkVersionName(Version());
                m_identification.sdkVersionNumber(0x01040D00);
                m_identification.sdkBuildDate("Apr 28 2006");
                m_identification.sdkPlatform(KVATUPlatformInfo::getPlatformDescription());
                // A host lookup that throws OMBXInetHostError does not stop the filling: the
                // address is left empty and the flag is still set, so the lookup is not repeated.
                try {
                    const OMBXInetHost me = OMBXInetHost::me();
                    m_identification.sdkHostIPAddress(OMBXInetHost::addressAsString(me.address()));
                } catch (const OMBXInetHostError& e) {
                    m_identification.sdkHostIPAddress(KVATUString(""));
                    KVATILogTopicLine(API_TOPIC, std::string("Failed to get own hostname ") + e.what());
                }
                if (KVATUPlatformInfo::hasBuildInfo())
                    m_identification.sdkAdditionalInfo(
                        KVATUString((std::string(KVATUPlatformInfo::getBuildOS().c_str()) + " " +
                                     KVATUPlatformInfo::getBuildCompiler().c_str() + " " +
                                     KVATUPlatformInfo::getBuildType().c_str())
                                        .c_str()));
                // Must stay last: an exception from a setter above skips it, so a half-filled
                // identification is not marked as done.
                m_identificationFilled.store(true, std::memory_order_release);
            } catch (const KVATUException&) {
                // Left unfilled: the next call tries again.
            } catch (const std::exception& e) {
                KVATILogTopicLine(API_TOPIC, std::string("Failed to get own hostname ") + e.what());
            }
        }
        // The copy is made before the guard's destructor unlocks the mutex.
        return m_identification;
    }
    // The flag only tells that the fields are filled. Copying them while another holder of the
    // mutex writes would be a data race, so the mutex is needed here too.
    KVMutexLockGuard guard(m_identificationMutex);
    return m_identification;
}
