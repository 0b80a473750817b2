#pragma once
// KVATISession: the session-manager connection the manager uses. On top of
// the byte connection of KVATISessionBase it frames messages (TXMsg sends
// one, RXMsg reads one through KVATIReceiveFraming), takes the server's heartbeats and runs the monitor
// that declares the connection lost when they stop, keeps the live flag that
// gates outbound traffic, and recovers after a loss.
//
// Threads: the inbound thread calls RXMsg, Heartbeat and Recovery; the
// outbound thread TXMsg; any thread IsLive; the application's thread
// Heartbeat for each dispatched message; the closing thread
// SetPendingDestruction. The monitor only shuts the socket down (it never
// closes it), and measures silence on the monotonic clock.

#include "engine/line/receive_framing.h"
#include "engine/line/session_base.h"
#include "platform/export.h"
#include "utilities/concurrency/hand_over_queue.h"
#include "utilities/concurrency/thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class KVATPMessage;

class OMBX_EXPORT KVATISession : public KVATISessionBase {
public:
    // Whether dispatched traffic and heartbeats count as signs of life; the
    // application object's heartbeat receive mode (on when none is given).
    using ReceiveMode = std::function<bool()>;

    // Connects (see KVATISessionBase) and clears parentTerminating.
    KVATISession(const char* primary, const char* secondary, int reconnectInterval, int reconnectAttempts,
                 const char* socketTypes, const ProxySettings& proxy = ProxySettings(),
                 ReceiveMode receiveMode = ReceiveMode());
    ~KVATISession() override;

    const char* GetClassName() const override { return "KVATISession"; }

    // Sends one message and deletes it; true when every byte left.
    bool TXMsg(KVATPMessage* message);
    // Sends one message, which stays with the caller, with the result of
    // TXMsg above; `delivered` tells whether every byte left (a message
    // that did not is rejected by the caller).
    bool TXMsg(KVATPMessage& message, bool& delivered);
    // The next complete message (the caller owns it); null when the
    // connection failed, closed mid-message or carried a malformed header.
    KVATPMessage* RXMsg();
    // Whether a whole message (or a header that cannot be one) is buffered,
    // so that RXMsg answers without waiting on the socket. Inbound thread.
    bool WholeMessageBuffered() const;
    // Takes a server heartbeat configuration (and owns it from now on); for
    // any other message only records a sign of life.
    void Heartbeat(KVATPMessage* message);
    // Records a sign of life for a dispatched message; takes nothing.
    void NoteTraffic();
    bool IsLive();
    // Marks the session not live and reconnects until it succeeds; throws
    // what Reconnect throws (10014, or any error while closing).
    void Recovery();
    // First step of closing: stops the monitor and drops the connection,
    // waking a blocked receive.
    void SetPendingDestruction();

    uint16_t GetHeartbeatInterval() const { return m_interval.load(); }
    uint16_t GetHeartbeatMissCount() const { return m_missCount.load(); }

private:
    void HeartbeatThreadFunc();
    void StopMonitor();
    // Queues the message (null: look at the stop flags) and wakes the monitor.
    void HandToMonitor(KVATPMessage* message);
    void MarkAlive();
    bool ReceiveModeOn() const;

    class MonitorBody;
    // The framing's source: this session's connection.
    class LineSource : public KVATIReceiveFraming::Source {
    public:
        explicit LineSource(KVATISessionBase& line) : m_line(line) {}
        int ReceiveSome(char* buffer, int length) override { return m_line.ReceiveSome(buffer, length); }
        int Receive(char* buffer, int length) override { return m_line.Receive(buffer, length); }

    private:
        KVATISessionBase& m_line;
    };

    std::atomic<bool> m_live{true};
    KVMutexLock m_sessionLock;
    std::atomic<uint16_t> m_interval{0};
    std::atomic<uint16_t> m_missCount{2};
    // The framing of what the connection brings. Inbound thread only.
    LineSource m_line{*this};
    KVATIReceiveFraming m_framing;
    // When the last sign of life came, on the engine's clock; and its wall time.
    std::atomic<int64_t> m_lastHeartbeatMs;
    std::atomic<int64_t> m_lastHeartbeatTime;
    KVThread m_monitorThread;
    // Set to end the running monitor; each monitor run clears it first.
    std::atomic<bool> m_monitorStop{false};
    KVTPCPtrQueue<KVATPMessage> m_heartbeatQueue;
    // Set after each hand-over to the monitor; the monitor clears it before it looks.
    std::atomic<bool> m_heartbeatQueued{false};
    ReceiveMode m_receiveMode;
};
