/*
 * Carries the messages of one session-manager connection and watches it for silence. Incoming
 * bytes are framed, restored and logged before the caller gets the message. A server heartbeat
 * with a positive interval starts a monitor thread, which shares atomics and a queue with the
 * other threads. When the last sign of life is too old, the monitor shuts the socket down and
 * ends. Recovery stops whatever monitor remains, reconnects, and leaves the next heartbeat to
 * start a fresh one.
 */
#include "engine/line/session.h"

#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/common/log_manager.h"
#include "engine/common/preferences.h"
#include "platform/clock.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/logs/binary_message_log.h"
#include "utilities/logs/cpu_usage_monitor.h"
#include "utilities/text/time_value.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned short SENT_TAG = 11;
constexpr unsigned short RECEIVED_TAG = 13;
constexpr unsigned int MARKET_EXECUTED = KVATPSystemCommand::MARKET_EXECUTED;
constexpr unsigned int MARKET_EXECUTING = KVATPSystemCommand::MARKET_EXECUTING;

KVATPRatifyMessage* AsHeartbeat(KVATPMessage* message)
{
    if (message == nullptr || message->GetType() != KVATPRatifyMessage::MESSAGE_TYPE)
        return nullptr;
    auto* ratify = dynamic_cast<KVATPRatifyMessage*>(message);
    return ratify != nullptr && ratify->GetSubType() == KVATPRatifyMessage::HEARTBEAT ? ratify : nullptr;
}

std::string Summary(KVATPMessage& message)
{
    return std::string("[") + message.Describe(KVATUMessage::Level3).c_str() + "] Message [" +
           message.Describe(KVATUMessage::Level2).c_str() + "]";
}

}  // namespace

class KVATISession::MonitorBody : public KVThreadFunctionImpl {
public:
    explicit MonitorBody(KVATISession& session) : m_session(session) {}
    void run() override { m_session.HeartbeatThreadFunc(); }

private:
    KVATISession& m_session;
};

KVATISession::KVATISession(const char* primary, const char* secondary, int reconnectInterval, int reconnectAttempts,
                           const char* socketTypes, const ProxySettings& proxy, ReceiveMode receiveMode)
    : KVATISessionBase(primary, secondary, reconnectInterval, reconnectAttempts, socketTypes, proxy),
      m_lastHeartbeatMs(KVATIEngineTiming::NowMs()), m_lastHeartbeatTime(OMBXTimeSeconds()),
      m_receiveMode(std::move(receiveMode))
{
    parentTerminating = false;
    if (KVATIPreferences::instance().monitorCPUUsage())
        startCPUUsageMonitor();
}

KVATISession::~KVATISession()
{
    parentTerminating = true;
    // The monitor sleeps on m_heartbeatQueued, not on parentTerminating, so this wake alone does
    // not end its wait; the hand-over inside StopMonitor does.
    KVATIEngineTiming::WakeAll();
    if (m_interval.load() != 0)
        KVATILogTopicLine(API_SESSION_TOPIC, "Terminating heartbeat monitoring");
    try {
        StopMonitor();
        stopCPUUsageMonitor();
    } catch (const KVATUXmsg&) {
        // A thread that cannot be joined is left; the session goes all the same.
    }
}

bool KVATISession::ReceiveModeOn() const { return !m_receiveMode || m_receiveMode(); }

void KVATISession::MarkAlive()
{
    m_lastHeartbeatMs = KVATIEngineTiming::NowMs();
    m_lastHeartbeatTime = OMBXTimeSeconds();
}

bool KVATISession::IsLive() { return m_live.load(); }

bool KVATISession::TXMsg(KVATPMessage* message)
{
    std::unique_ptr<KVATPMessage> owned(message);
    bool delivered = false;
    return owned && TXMsg(*owned, delivered);
}

// The result and `delivered` can differ: when the send succeeds but the summary logging after it
// throws KVATUXmsg, this returns false with `delivered` true.
bool KVATISession::TXMsg(KVATPMessage& sending, bool& delivered)
{
    KVATPMessage* message = &sending;
    bool sent = false;
    delivered = false;
    try {
        // Heartbeats stay out of the binary log. The entry is written before the send, so the log
        // can also hold messages whose send then fails.
        if (BinaryLog() != nullptr && KVATIPreferences::instance().logBinaryMessages() &&
            AsHeartbeat(message) == nullptr) {
            KVATUTimeSnapshot now = KVATUTimeSnapshot::current();
            BinaryLog()->write(0, message, SENT_TAG, now);
        }
        const char* buffer = message->GetBuffer();
        delivered = Send(buffer, static_cast<int>(message->GetBufferSize())) == 0;
        sent = delivered;
        if (!sent) {
            KVATUTransRecord record(TransLog());
            record << "Message [" << message->GetSeqno() << "] send failed\n";
        } else if (KVTopicLog::TopicAllowed(API_SUMMARY_TOPIC)) {
            KVATPMessage::BuildInbound(message);
            KVATILogTopicLine(API_SUMMARY_TOPIC, "Sent " + Summary(*message));
        }
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_SESSION_TOPIC, std::string("Write Error [") + e.what() + "]");
        sent = false;
    }
    return sent;
}

bool KVATISession::WholeMessageBuffered() const { return m_framing.WholeMessageBuffered(); }

KVATPMessage* KVATISession::RXMsg()
{
    std::unique_ptr<KVATPMessage> message = m_framing.Next(m_line);
    if (!message)
        return nullptr;
    // Framing leaves the fields unrestored, so this has to run before the checks below. A body
    // that cannot be restored still goes back to the caller as a message; null is kept for a line
    // that gave none.
    KVATPMessage::BuildInbound(message.get());
    // Logged here once; the dispatch returns it to the server unread.
    if (message->IsMalformed())
        KVATILogTopicLine(API_SESSION_TOPIC, "Malformed message body [" + std::string(message->GetName(true).c_str()) +
                                                 "] : it cannot be restored");
    else if (KVTopicLog::TopicAllowed(API_SUMMARY_TOPIC))
        KVATILogTopicLine(API_SUMMARY_TOPIC, "Received " + Summary(*message));
    if (message->GetType() == KVATPNotifyMessage::MESSAGE_TYPE) {
        auto* notify = dynamic_cast<KVATPNotifyMessage*>(message.get());
        if (notify != nullptr && !notify->IsMalformed()) {
            const unsigned int cmd = notify->GetCmd();
            if (cmd == MARKET_EXECUTED || cmd == MARKET_EXECUTING) {
                // A market notify carries its instrument in the market.
                const char* instrument = notify->GetInstrument();
                if (instrument == nullptr)
                    instrument = notify->GetMarket()->instrument;
                KVATILogManager::instance().StartLogMarketUpdate(notify->GetTradingSystem(), instrument);
            }
        }
    }
    if (BinaryLog() != nullptr && KVATIPreferences::instance().logBinaryMessages() &&
        KVATILogManager::instance().CanLogMessage(message.get())) {
        KVATUTimeSnapshot now = KVATUTimeSnapshot::current();
        BinaryLog()->write(0, message.get(), RECEIVED_TAG, now);
    }
    return message.release();
}

// A message that is not a heartbeat stays with the caller. A heartbeat is owned here until it
// passes to the monitor; with no monitor running and no usable interval it is deleted on return.
void KVATISession::Heartbeat(KVATPMessage* message)
{
    KVATPRatifyMessage* heartbeat = AsHeartbeat(message);
    if (heartbeat == nullptr) {
        NoteTraffic();
        return;
    }
    std::unique_ptr<KVATPMessage> owned(message);
    const uint16_t interval = heartbeat->GetHeartbeatInterval();
    // The interval is tested as a signed value: 30 starts a monitor, while 0 does not, and neither
    // does 40000, which becomes -25536. Once m_interval is set, later heartbeats only feed the
    // running monitor.
    if (m_interval.load() == 0 && static_cast<int16_t>(interval) > 0) {
        KVATILogTopicLine(API_SESSION_TOPIC,
                          "Starting heartbeat monitoring at [" + std::to_string(interval) + "] seconds");
        // The previous monitor ends before the new interval is published, so
        // it cannot see it and declare a false loss on the new connection.
        StopMonitor();
        m_missCount = heartbeat->GetHeartbeatMissCount();
        m_interval = interval;
        // Silence counts from now; with the mark of an older connection the new monitor could
        // declare a loss on its first pass.
        MarkAlive();
        // StopMonitor left this true, and a monitor started with it set would end on its first
        // pass.
        m_monitorStop = false;
        m_monitorThread.setFunction(new MonitorBody(*this));
        m_monitorThread.start();
    }
    // The heartbeat that started the monitor goes to it as well. One with interval 0 handed to a
    // running monitor makes it store 0 and end.
    if (m_monitorThread.isRunning() || m_interval.load() != 0)
        HandToMonitor(owned.release());
}

void KVATISession::NoteTraffic()
{
    if (!ReceiveModeOn())
        return;
    if (KVTopicLog::TopicAllowed(API_BEAT_TOPIC))
        KVATILogTopicLine(API_BEAT_TOPIC, "Heartbeat received");
    MarkAlive();
}

// Raises the flag first, so the monitor finds it set once the null wakes it. Not to be called from
// the monitor thread, which would then join itself.
void KVATISession::StopMonitor()
{
    m_monitorStop = true;
    HandToMonitor(nullptr);
    m_monitorThread.join();
}

void KVATISession::HandToMonitor(KVATPMessage* message)
{
    // The message is queued before the flag is set, and the flag is set before the wake, so a
    // monitor that wakes finds both.
    m_heartbeatQueue.write(message);
    m_heartbeatQueued = true;
    KVATIEngineTiming::WakeAll();
}

void KVATISession::HeartbeatThreadFunc()
{
    // Read once per run, so a changed value takes effect with the next monitor.
    const uint32_t secondMs = KVATIEngineTiming::Get().heartbeatSecondMs;
    try {
        for (;;) {
            const uint32_t interval = m_interval.load();
            KVATPMessage* received = nullptr;
            // Sleeps only on an empty queue, for a quarter of the interval but at least one unit:
            // with secondMs at 1000, interval 30 gives 30 / 4 = 7, so 7000 ms, and interval 3
            // gives 1000 ms rather than a busy loop.
            if (!m_heartbeatQueue.tryRead(received)) {
                // The wait runs on the engine's clock; a message handed over ends it.
                KVATIEngineTiming::Wait(std::max<uint32_t>(interval / 4, 1) * secondMs, m_heartbeatQueued);
                // Cleared before the second look at the queue: a message handed over after this
                // sets the flag again, so the next wait returns at once. Clearing it after the
                // look could leave a message lying for a whole sleep.
                m_heartbeatQueued = false;
                m_heartbeatQueue.tryRead(received);
            }
            // Null means that the wait ran out or that StopMonitor queued it; either way the
            // checks below decide what happens.
            if (received != nullptr) {
                std::unique_ptr<KVATPMessage> heartbeat(received);
                auto* ratify = dynamic_cast<KVATPRatifyMessage*>(received);
                if (ratify != nullptr && !parentTerminating.load() && !m_monitorStop.load()) {
                    m_interval = ratify->GetHeartbeatInterval();
                    m_missCount = ratify->GetHeartbeatMissCount();
                    if (ReceiveModeOn()) {
                        KVATILogTopicLine(API_BEAT_TOPIC, "Heartbeat received");
                        MarkAlive();
                    }
                }
            }
            if (m_interval.load() == 0 || parentTerminating.load() || m_monitorStop.load() || !HasPortal()) {
                KVATILogTopicLine(API_SESSION_TOPIC, "Heartbeat monitoring shutdown requested");
                break;
            }
            // With miss count 2, interval 30 and 1000 ms units the allowed silence is 60000 ms,
            // and only more than that is a loss. The cast comes first so that the product is
            // formed in 64 bits.
            const int64_t span = static_cast<int64_t>(m_missCount.load()) * m_interval.load() * secondMs;
            if (KVATIEngineTiming::NowMs() - m_lastHeartbeatMs.load() > span) {
                const KVATUTime last(static_cast<int32_t>(m_lastHeartbeatTime.load()));
                KVATILogTopicLine(API_SESSION_TOPIC,
                                  std::string("Last heartbeat at [") +
                                      last.AsString(KVATUTime::dateAndTime, KVATUTime::local, false).c_str() + "]");
                KVATILogTopicLine(API_SESSION_TOPIC, "Heartbeat lost - initiating recovery");
                // Only shut down: the portal that owns the socket closes it.
                ShutdownPortal();
                // At 0, the next heartbeat with a positive interval passes the test in Heartbeat
                // and starts a new monitor.
                m_interval = 0;
                break;
            }
        }
    } catch (...) {
        // Any failure ends the monitor; the line below says so.
    }
    KVATILogTopicLine(API_SESSION_TOPIC, "Heartbeat monitoring terminated");
}

void KVATISession::Recovery()
{
    KVATILogTopicLine(API_RECOVERY_TOPIC, "Initiate recovery of session");
    {
        KVATUTransRecord record(TransLog());
        record << "Session Manager [" << GetSessionManager().c_str() << "]\n\tDisconnected\n";
    }
    try {
        {
            KVMutexLockGuard guard(m_sessionLock);
            m_live = false;
        }
        m_interval = 0;
        // The old monitor must be gone before reconnecting, or it could shut down the new socket
        // for the old silence.
        StopMonitor();
        // Ends only when Reconnect succeeds or throws; after a throw m_live stays false, and a
        // KVATUXmsg is logged and thrown on to the caller.
        while (!Reconnect()) {}
        {
            KVMutexLockGuard guard(m_sessionLock);
            m_live = true;
        }
        MarkAlive();
        KVATILogTopicLine(API_RECOVERY_TOPIC, "Session recovered");
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_RECOVERY_TOPIC, e.what());
        throw KVATUXmsg(e.what(), true);
    }
}

void KVATISession::SetPendingDestruction()
{
    parentTerminating = true;
    // A reconnection attempt in progress ends now rather than at its time limit.
    InterruptConnecting();
    KVATIEngineTiming::WakeAll();
    KVATILogTopicLine(API_SESSION_TOPIC, "Session close pending");
    try {
        // Stopped before the portal is dropped, because the monitor's loop still asks HasPortal
        // and may call ShutdownPortal.
        StopMonitor();
        stopCPUUsageMonitor();
    } catch (const KVATUXmsg&) {
        // A monitor that cannot be joined does not keep the connection open.
    }
    try {
        DropPortal();
    } catch (const KVATUXmsg&) {
        // The portal is gone or going; nothing else holds the socket.
    }
}
