#pragma once
// Connection attempts with a time limit that another thread can cut short.
//
// OMBXSocketInterrupt is a signal that any thread may raise; it stays raised
// until cleared, so an attempt that starts after it was raised fails at once.
// OMBXConnectAttempt is one attempt on the connecting thread: it creates and
// connects a socket, and hands out OMBXBoundedSocket views of it for the
// exchanges that follow (a proxy's CONNECT, the socket-type negotiation with
// its key exchange). Every wait of the attempt ends when its time limit is
// spent (OMBXSocketError with the WSAETIMEDOUT text) or when its interrupt is
// raised (the WSAEINTR text).
//
// No other thread ever touches the attempt's descriptor: the interrupt wakes
// the connecting thread, which fails the step, and whoever owns the socket at
// that point closes it (the attempt after a failed connect, the negotiation
// after a failed exchange). So interrupting is safe at any moment, and a
// close from another thread never waits for a connect to an unreachable host.
//
// A bounded view is for the attempt only: the portal that the negotiation
// answers holds a plain socket, whose traffic has no time limit.

#include "platform/export.h"
#include "sockets/inet_address.h"
#include "sockets/socket.h"

#include <atomic>
#include <cstdint>

class OMBX_EXPORT OMBXSocketInterrupt {
public:
    // Throws OMBXSocketError when the system has no handle left.
    OMBXSocketInterrupt();
    OMBXSocketInterrupt(const OMBXSocketInterrupt&) = delete;
    OMBXSocketInterrupt& operator=(const OMBXSocketInterrupt&) = delete;
    // REQUIRES: no attempt watches it any more.
    ~OMBXSocketInterrupt();

    // Any thread, any number of times.
    void raise();
    // Re-arms it for later attempts; not while an attempt watches it.
    void clear();
    bool raised() const { return m_raised.load(); }

    int handle() const { return m_wake; }

private:
    int m_wake;
    std::atomic<bool> m_raised{false};
};

class OMBXBoundedSocket;

class OMBX_EXPORT OMBXConnectAttempt {
public:
    // The limit covers the whole attempt, counted from construction; a
    // negative one means none. The interrupt may be null; it must outlive
    // the attempt.
    OMBXConnectAttempt(int timeoutMs, const OMBXSocketInterrupt* interrupt);
    OMBXConnectAttempt(const OMBXConnectAttempt&) = delete;
    OMBXConnectAttempt& operator=(const OMBXConnectAttempt&) = delete;

    // A new socket connected to the address (resolved now) within the time
    // left; the caller owns it. A failure leaves nothing open and throws
    // OMBXSocketError: the connect's own error, or the time-out or interrupt
    // texts.
    OMBXSocket connect(const OMBXInetAddr& address);
    // A view of `socket` whose transfers keep to this attempt's limit and
    // interrupt. REQUIRES: the attempt outlives the view.
    OMBXBoundedSocket bounded(const OMBXSocket& socket) const;

    // Milliseconds left (0 when spent), -1 without a limit.
    int remainingMs() const;
    bool interrupted() const { return m_interrupt != nullptr && m_interrupt->raised(); }

    // Waits until `fd` can receive (or send); throws the time-out or
    // interrupt error. For OMBXBoundedSocket.
    void wait(int fd, bool forSending) const;

private:
    int64_t m_deadline;  // monotonic milliseconds; -1: none
    const OMBXSocketInterrupt* m_interrupt;
};

// A socket whose exact-count receives and sends wait at most the attempt's
// time left and end when the attempt is interrupted (OMBXSocketError). It
// shares the handle like any copy; closing it closes the socket.
class OMBX_EXPORT OMBXBoundedSocket : public OMBXSocket {
public:
    OMBXBoundedSocket(const OMBXSocket& socket, const OMBXConnectAttempt& attempt);
    OMBXBoundedSocket(const OMBXBoundedSocket& other) = default;
    ~OMBXBoundedSocket() override;

    int recvAtLeast(char* buffer, int count) const override;
    int sendAtLeast(const char* buffer, int count) const override;

private:
    const OMBXConnectAttempt* m_attempt;
};
