/*
 * Opens a connection and moves data over it under one shared deadline, with an optional interrupt
 * that ends a wait early. An attempt turns its timeout into a fixed end time, and its connect and
 * wait both measure what is left of it. A bounded socket sends and receives through that same
 * attempt, so time spent connecting shortens the time for transfers.
 */
#include "sockets/connect_attempt.h"

#include "platform/clock.h"
#include "platform/sockets.h"

#include <cerrno>

namespace {

// The waits answer ECANCELED when woken: an interrupted blocking call.
[[noreturn]] void fail(int err) { throw OMBXSocketError::FromErrno(err == ECANCELED ? EINTR : err); }

}  // namespace

OMBXSocketInterrupt::OMBXSocketInterrupt() : m_wake(OMBXWakeCreate())
{
    if (m_wake < 0)
        throw OMBXSocketError::FromErrno(errno);
}

OMBXSocketInterrupt::~OMBXSocketInterrupt() { OMBXWakeClose(m_wake); }

void OMBXSocketInterrupt::raise()
{
    // The flag is set before the signal; the other way round, a woken waiter could still find it
    // unset.
    m_raised = true;
    OMBXWakeSignal(m_wake);
}

void OMBXSocketInterrupt::clear()
{
    m_raised = false;
    OMBXWakeClear(m_wake);
}

// With a timeout of 5000 at clock 100000 the deadline is 105000; at 103000 there are 2000 left. A
// negative timeout means no deadline, kept as -1.
OMBXConnectAttempt::OMBXConnectAttempt(int timeoutMs, const OMBXSocketInterrupt* interrupt)
    : m_deadline(timeoutMs < 0 ? -1 : OMBXMonotonicMilliseconds() + timeoutMs), m_interrupt(interrupt)
{
}

int OMBXConnectAttempt::remainingMs() const
{
    if (m_deadline < 0)
        return -1;
    int64_t left = m_deadline - OMBXMonotonicMilliseconds();
    // A passed deadline gives 0, since a negative result would read as no limit.
    return left <= 0 ? 0 : static_cast<int>(left);
}

OMBXSocket OMBXConnectAttempt::connect(const OMBXInetAddr& address)
{
    uint32_t ip = address.address();
    if (interrupted())
        fail(ECANCELED);
    int fd = OMBXSocketCreate();
    if (fd < 0)
        fail(errno);
    int err = OMBXSocketConnectWithin(fd, ip, address.port(), remainingMs(),
                                      m_interrupt ? m_interrupt->handle() : OMBX_INVALID_SOCKET);
    if (err != 0) {
        // fail throws, so the descriptor must be closed first; until it is wrapped below, nothing
        // else owns it.
        OMBXSocketClose(fd);
        fail(err);
    }
    return OMBXSocket(fd);
}

OMBXBoundedSocket OMBXConnectAttempt::bounded(const OMBXSocket& socket) const
{
    return OMBXBoundedSocket(socket, *this);
}

void OMBXConnectAttempt::wait(int fd, bool forSending) const
{
    int err =
        OMBXSocketWaitWithin(fd, forSending, remainingMs(), m_interrupt ? m_interrupt->handle() : OMBX_INVALID_SOCKET);
    if (err != 0)
        fail(err);
}

// Only a pointer to the attempt is kept, so the attempt must outlive this socket.
OMBXBoundedSocket::OMBXBoundedSocket(const OMBXSocket& socket, const OMBXConnectAttempt& attempt)
    : OMBXSocket(socket), m_attempt(&attempt)
{
}

OMBXBoundedSocket::~OMBXBoundedSocket() = default;

namespace {

// Waits, then moves what can move at once, until count bytes are through or
// the peer closes; as OMBXSocket's exact-count transfers.
template <class Io>
int transferWithin(const OMBXConnectAttempt& attempt, int fd, bool sending, int count, Io io)
{
    if (count <= 0)
        return 0;
    if (fd < 0)
        fail(EBADF);
    int done = 0;
    while (done < count) {
        attempt.wait(fd, sending);
        long n = io(done);
        if (n < 0) {
            // Readiness can be gone by the time of the call; the loop then waits again under the
            // same deadline.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            fail(errno);
        }
        // The peer closed, so the result can fall short: of 10 bytes wanted, pieces of 4 and 3
        // before the close return 7.
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

}  // namespace

int OMBXBoundedSocket::recvAtLeast(char* buffer, int count) const
{
    const int fd = getSocket();
    // The offset done makes each call continue behind the bytes already received.
    return transferWithin(*m_attempt, fd, false, count, [&](int done) {
        return OMBXSocketRecvNow(fd, buffer + done, static_cast<size_t>(count - done));
    });
}

int OMBXBoundedSocket::sendAtLeast(const char* buffer, int count) const
{
    const int fd = getSocket();
    return transferWithin(*m_attempt, fd, true, count, [&](int done) {
        return OMBXSocketSendNow(fd, buffer + done, static_cast<size_t>(count - done));
    });
}
