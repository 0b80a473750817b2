/*
 * Brings a lost login back on a thread of its own and renews the connections of a login. Restore
 * starts the thread, RestoreLogin polls the login state and sends login requests until the state
 * or a pending destruction ends the loop, and a final failure goes through GiveUpRestoration into
 * the manager's inbound queue as a rejected login. The restore flags and the attempt counter
 * belong to the session, not to the thread. The two connection walks at the end work on held
 * connections, so none can vanish during its call.
 */
#include "engine/logins/user_session.h"

#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/logins/login_host.h"
#include "engine/logins/trading_connection.h"
#include "engine/logins/user_session_parts.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/randomiser.h"

#include <new>
#include <sstream>

class KVATIUserSession::RestoreBody : public KVThreadFunctionImpl {
public:
    explicit RestoreBody(KVATIUserSession& login) : m_login(login) {}
    void run() override { m_login.RestoreLogin(); }

private:
    KVATIUserSession& m_login;
};

// ---------------------------------------------------------------- restoration

void KVATIUserSession::Restore()
{
    // Ends a second call while a restoration runs, so that one login does not get two loops
    // sending requests.
    if (IsRestoringLogin())
        return;
    const LoginState state = GetState();
    if (state != loggedOff && state != loginPending)
        return;
    try {
        m_restoreThread.setFunction(new RestoreBody(*this));
        // The flags of the last run are cleared before the thread starts; cleared afterwards, they
        // could wipe out what the new run has just set.
        m_restoreRefusalTold = false;
        m_restoreGivenUp = false;
        m_restoreThread.start();
    } catch (const KVATUXmsg& e) {
        Throw(KVATI_ERR_NO_MEMORY, std::string("Failed to start restore login: ") + e.what());
    }
}

void KVATIUserSession::RestoreLogin()
{
    m_restoreAttempts = 0;
    m_restoreSuspended = false;
    const KVATUTime start;
    auto line = [this](const std::string& text) {
        std::ostringstream out;
        out << *this << text;
        KVATILogTopicLine(API_RECOVERY_TOPIC, out.str());
    };
    line("Login restoration launched");
    {
        KVATUTransRecord record(m_transLog);
        record << *this << "\n\tRestoring Login\n";
    }
    const uint32_t second = KVATIEngineTiming::Get().restoreSecondMs;
    KVATURandomiser& random = KVATURandomiser::CreateInstance();
    // The first wait is spread at random: the cast makes the number unsigned, % 10 gives 0 to 9
    // and + 2 makes that 2 to 11. A random 27 gives 7 + 2 = 9 units of restoreSecondMs; later
    // rounds wait 1 unit.
    uint32_t delay = static_cast<uint32_t>(random.GetRandomNumber()) % 10 + 2;
    for (;;) {
        KVATIEngineTiming::Wait(delay * second, m_pendingDestruction);
        const LoginState state = GetState();
        // A login that is in, logging out or ended needs no more attempts.
        if (state == loggedIn || state == logoutPending || state == terminated || m_pendingDestruction.load())
            break;
        // Only a logged-off login is sent again; one that is still pending just waits another unit
        // for its answer.
        if (state == loggedOff) {
            try {
                SendLogin(2, false);
                ++m_restoreAttempts;
                m_restoreSuspended = false;
                KVATIEngineTiming::Wait(4 * second, m_pendingDestruction);
            } catch (const KVATUException& e) {
                // SendLogin is back at logged off when its request failed.
                if (e.GetError() == KVATI_ERR_SESSION_LOST) {
                    // exchange returns the old value, so a loss that lasts over many rounds is
                    // logged once, until a request gets through and clears the flag.
                    if (!m_restoreSuspended.exchange(true))
                        line("Session lost : login recovery suspended");
                } else if (e.GetError() != KVATI_ERR_LOGIN_EXISTS) {
                    const std::string text = std::string("Recovery terminated without success [") + e.GetText() + "]";
                    line(text);
                    GiveUpRestoration(e.GetError(), text);
                    break;
                }
                // 139: the login was accepted or sent since the state was
                // read; the next check sees which.
            }
        }
        delay = 1;
    }
    const KVATUTime end;
    line("Closing restore login after [" + std::to_string(m_restoreAttempts.load()) + "] attempts between " +
         start.AsString(KVATUTime::dateAndTime, KVATUTime::local, false).c_str() + " and " +
         end.AsString(KVATUTime::dateAndTime, KVATUTime::local, false).c_str());
    m_restoreAttempts = 0;
    m_restoreSuspended = false;
}

void KVATIUserSession::GiveUpRestoration(int code, const std::string& text)
{
    // Set before the reply is queued, so that whoever handles the reply finds it set.
    m_restoreGivenUp = true;
    if (m_pendingDestruction.load())
        return;
    KVATPUserIdInfo identity;
    {
        // The lock covers the copy of the identity only; the reply is built and queued after its
        // release.
        KVMutexLockGuard guard(m_stateLock);
        identity = m_info.getUserInfo();
    }
    const std::string failed = LogPrefixCopy() + "Failed to report the end of the login restoration: ";
    try {
        m_manager->InboundMessageToQueue(new KVATPSystemReplyMessage(
            KVATPSystemReplyMessage::LOGIN_REJECTED, KVATPStatusInfo(code, text.c_str()), identity, nullptr));
    } catch (const KVATUException& e) {
        KVATILogTopicLine(API_RECOVERY_TOPIC, failed + e.GetText());
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_RECOVERY_TOPIC, failed + e.what());
    } catch (const std::bad_alloc&) {
        KVATILogTopicLine(API_RECOVERY_TOPIC, failed + "out of memory");
    }
}

void KVATIUserSession::RestoreAllConnections()
{
    // Failures are collected and dropped after the walk, so one broken connection does not keep
    // the others from being restored.
    std::vector<HeldLoginConnection> failed;
    for (const HeldLoginConnection& connection : HoldLoginConnections()) {
        try {
            connection->Restore();
        } catch (const KVATUException&) {
            failed.push_back(connection);
        }
    }
    for (const HeldLoginConnection& connection : failed) {
        std::ostringstream out;
        out << *this << "Closing connection " << static_cast<const void*>(connection->AsFullConnection());
        KVATILogTopicLine(API_RECOVERY_TOPIC, out.str());
        DropConnection(connection.get());
    }
}

// A connection that cannot be forced to reconnect is logged and kept, whereas
// RestoreAllConnections drops the ones that fail.
void KVATIUserSession::ReconnectTradingSystems()
{
    for (const HeldLoginConnection& connection : HoldLoginConnections()) {
        try {
            connection->ForceReconnect();
        } catch (const KVATUException&) {
            std::ostringstream out;
            out << *connection << "Force reconnect on connection failed";
            KVATILogTopicLine(API_RECONNECTION_TOPIC, out.str());
        }
    }
}
