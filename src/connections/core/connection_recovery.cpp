/*
 * Brings a lost trading system line back by sending connect requests from a background thread
 * until the line is online or terminated, or the connection is being destroyed. StartRecovery
 * marks the line reconnecting and starts that thread unless one is active; ReConnect then waits a
 * first delay and loops through PassGate, ReconnectAttempt and a growing pause. Closing the gate
 * holds requests back, and SetPendingDestruction wakes the waits. m_reconnectLock covers starting
 * and ending, m_waitLock the gate, and the process-wide timing values have a lock of their own.
 */
#include "connections/core/connection_full.h"

#include "connections/core/giveup_matrix.h"
#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/logins/user_session.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/topic_log.h"
#include "utilities/wire/randomiser.h"

#include <algorithm>
#include <new>

namespace {

// Created on first use and never deleted, so a thread still running at process exit can take the
// lock.
KVMutexLock& TimingLock()
{
    static KVMutexLock* lock = new KVMutexLock();
    return *lock;
}

KVATIReconnectTiming& CurrentTiming()
{
    static KVATIReconnectTiming* timing = new KVATIReconnectTiming();
    return *timing;
}

}  // namespace

// ---------------------------------------------------------------- recovery timing

KVATIReconnectTiming KVATIReconnectTiming::Get()
{
    KVMutexLockGuard guard(TimingLock());
    return CurrentTiming();
}

void KVATIReconnectTiming::Set(const KVATIReconnectTiming& timing)
{
    KVMutexLockGuard guard(TimingLock());
    CurrentTiming() = timing;
}

void KVATIReconnectTiming::Reset() { Set(KVATIReconnectTiming()); }

// ---------------------------------------------------------------- recovery

std::atomic<void (*)(KVATIConnectionFull&)> KVATIConnectionFull::sm_beforeEnding{nullptr};

// Holds a reference only, so the connection must outlive the thread that runs this body.
class KVATIConnectionFull::ReconnectBody : public KVThreadFunctionImpl {
public:
    explicit ReconnectBody(KVATIConnectionFull& connection) : m_connection(connection) {}
    void run() override { m_connection.ReConnect(); }

private:
    KVATIConnectionFull& m_connection;
};

void KVATIConnectionFull::StartRecovery()
{
    // Decided under the reconnect-state lock, as the thread decides to end
    // under it: a status either finds the thread active or starts a new one.
    KVMutexLockGuard guard(m_reconnectLock);
    {
        const LineState state = GetState();
        if (state == reconnecting || state == terminated || IsPendingDestruction())
            return;
        SetState(reconnecting);
    }
    if (MarketData() != nullptr)
        MarketData()->deregisterUserOnline(GetUserSessionInfo().getUsername());
    // A thread from an earlier loss is still running and will pick up the new state. Clearing the
    // outstanding flag lets its next attempt send, which ReconnectAttempt otherwise refuses.
    if (m_reconnectActive) {
        m_connectOutstanding = false;
        return;
    }
    try {
        m_reconnectThread.setFunction(new ReconnectBody(*this));
        m_reconnectActive = true;
        m_reconnectThread.start();
    } catch (const KVThreadError& e) {
        m_reconnectActive = false;
        LogTopic(API_RECOVERY_TOPIC, std::string("Failed to start recovery: ") + e.GetText());
    } catch (const std::bad_alloc&) {
        m_reconnectActive = false;
        LogTopic(API_RECOVERY_TOPIC, "Failed to start recovery: out of memory");
    }
}

bool KVATIConnectionFull::IsReconnectActive() const
{
    KVMutexLockGuard guard(m_reconnectLock);
    return m_reconnectActive;
}

bool KVATIConnectionFull::IsGateClosed() const
{
    KVMutexLockGuard guard(m_waitLock);
    return m_gateClosed;
}

void KVATIConnectionFull::CloseGate()
{
    KVMutexLockGuard guard(m_waitLock);
    m_gateClosed = true;
}

void KVATIConnectionFull::OpenGate()
{
    KVMutexLockGuard guard(m_waitLock);
    m_gateClosed = false;
    m_waitCondition.signalAll();
}

void KVATIConnectionFull::WakeAll()
{
    {
        KVMutexLockGuard guard(m_waitLock);
        m_gateClosed = false;
        m_waitCondition.signalAll();
    }
    // The recovery's timed waits run on the engine's timing object.
    KVATIEngineTiming::WakeAll();
}

void KVATIConnectionFull::SetPendingDestruction()
{
    // The flag goes first: a waiter woken before it was set would find nothing pending and could
    // carry on with another attempt.
    KVATIConnection::SetPendingDestruction();
    WakeAll();
}

// ReConnect ends its retry loop on a true result; the first and settle waits ignore it because the
// checks that follow test for destruction themselves.
bool KVATIConnectionFull::WaitOrStop(uint32_t ms) { return KVATIEngineTiming::Wait(ms, PendingDestructionFlag()); }

bool KVATIConnectionFull::PassGate()
{
    KVMutexLockGuard guard(m_waitLock);
    // Tested again after each wake-up, because a condition wait can return without a signal and
    // the gate can be closed again before the lock is regained.
    while (m_gateClosed && !IsPendingDestruction())
        m_waitCondition.wait();
    return IsPendingDestruction();
}

uint32_t KVATIConnectionFull::ReconnectBackOffMs(unsigned int attempts) const
{
    // The pause grows by one retry interval for every five attempts, up to thirteen intervals.
    // With an interval of 1000 ms, attempts 0 to 4 give 1000 ms, attempt 7 gives 7 / 5 + 1 = 2
    // intervals, and 60 or more give 13000 ms.
    return (std::min(attempts / 5, 12u) + 1) * m_timing.retryIntervalMs;
}

uint32_t KVATIConnectionFull::ReconnectAttempt(uint32_t interval)
{
    // The wait at the gate may have been long, so the state is read again here. A request still
    // outstanding is not doubled; the caller keeps its current interval.
    if (GetState() != reconnecting || IsPendingDestruction() || m_connectOutstanding)
        return interval;
    try {
        SendConnect(false);
        if (IsCountedConnectEvent())
            LogTopic(API_RECOVERY_TOPIC, "Sending connect request to trading system" + RejectedConnectText());
        interval = ReconnectBackOffMs(m_attempts.load());
        ++m_attempts;
        m_sessionLostReported = false;
    } catch (const KVATUException& e) {
        // A lost session is waited out at the current interval without counting an attempt; any
        // other error goes to ReConnect, which sets the line offline.
        if (e.GetError() != KVATI_ERR_SESSION_LOST)
            throw;
        // Logs only the first of a run of such failures; a request that gets through resets the
        // flag.
        if (!m_sessionLostReported.exchange(true))
            LogTopic(API_RECOVERY_TOPIC, "Session lost. Trading system connection recovery suspended");
    }
    return interval;
}

void KVATIConnectionFull::ReConnect()
{
    // Copied once, so a later Set affects the next recovery and not this one.
    m_timing = KVATIReconnectTiming::Get();
    try {
        LogTopic(API_RECOVERY_TOPIC, "Recovery started");
        {
            KVATUTransRecord record(TransLog());
            TransLog() << (Prefix() + "\n\tReconnect to trading system\n").c_str();
        }
        uint32_t first = 0;
        if (m_timing.firstWaitMs) {
            first = m_timing.firstWaitMs();
        } else {
            const unsigned int r = static_cast<unsigned int>(KVATURandomiser::CreateInstance().GetRandomNumber());
            // Gives 2000 to 11000 ms in whole seconds: r = 37 leaves 7, so 9000 ms. Connections
            // that lose the line together then need not all ask again at once.
            first = (r % 10) * 1000 + 2000;
        }
        WaitOrStop(first);
        for (;;) {
            uint32_t interval = m_timing.retryIntervalMs;
            try {
                for (;;) {
                    const LineState state = GetState();
                    if (state == onLine || state == terminated || IsPendingDestruction())
                        break;
                    KVATILogTopicLine(DEBUG_TOPIC, Prefix() + "Reconnect thread blocked");
                    bool ending = false;
                    try {
                        ending = PassGate();
                    } catch (const KVATUXmsg& e) {
                        LogTopic(API_RECOVERY_TOPIC,
                                 std::string("Error blocking until login is accepted [") + e.GetText() + "]");
                    }
                    if (ending)
                        break;
                    KVATILogTopicLine(DEBUG_TOPIC, Prefix() + "Reconnect thread resumed");
                    interval = ReconnectAttempt(interval);
                    if (WaitOrStop(interval))
                        break;
                }
            } catch (...) {
                LogTopic(API_RECOVERY_TOPIC, "Re-connection to trading system failed");
                SetState(offLine);
            }
            WaitOrStop(m_timing.settleMs);
            // Runs before the lock is tried, so a state change made by the hook is seen by the
            // check below.
            if (void (*hook)(KVATIConnectionFull&) = sm_beforeEnding.load())
                hook(*this);
            // The end is decided under the reconnect-state lock, taken without
            // waiting: a status being handled holds it and either finds this
            // thread active or starts a new one once it has ended. A busy lock
            // or a state set back to reconnecting sends the thread round again.
            if (!m_reconnectLock.tryAcquire())
                continue;
            // A second hold of the recursive lock, so that the guard gives it
            // back on every path.
            KVMutexLockGuard guard(m_reconnectLock);
            m_reconnectLock.release();
            // The attempt count is kept when going round again, so the back-off continues where it
            // stood; it returns to zero when the thread ends.
            if (GetState() == reconnecting && !IsPendingDestruction())
                continue;
            LogTopic(API_RECOVERY_TOPIC,
                     "Closing recovery handler after [" + std::to_string(m_attempts.load()) + "] attempts");
            m_sessionLostReported = false;
            m_attempts = 0;
            m_reconnectActive = false;
            return;
        }
    } catch (...) {
        // Recovery ends here: a line left reconnecting would keep every later
        // status from starting it again.
        KVMutexLockGuard guard(m_reconnectLock);
        if (GetState() == reconnecting)
            SetState(offLine);
        m_sessionLostReported = false;
        m_attempts = 0;
        m_reconnectActive = false;
    }
}
