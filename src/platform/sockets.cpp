/*
 * Wraps the POSIX calls for IPv4 TCP sockets and host names, reporting socket failures as errno
 * values. Two helpers do the waiting: one polls a single descriptor, the other also watches a wake
 * handle, an eventfd that another thread signals to cut the wait short. A bounded connect makes
 * the socket non-blocking, waits through the second helper, reads the outcome and makes the socket
 * block again. Addresses stay in network order, while ports are converted between host and network
 * order on the way in and out.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Stored unconverted, because callers pass the address in network order already; only the port
    // needs htons.
    sa.sin_addr.s_addr = address;
    return sa;
}

int waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        int rc = poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

// One end of a connection through getsockname or getpeername.
int endOf(int (*query)(int, sockaddr*, socklen_t*), int fd, uint32_t& address, uint16_t& port)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (query(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return errno;
    // Written only after the query succeeded, so a failure leaves the caller's values as they
    // were.
    address = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return 0;
}

}  // namespace

// The close-on-exec flag is set as the socket is created. Setting it with a later fcntl would
// leave a gap in which another thread could start a command that inherits the descriptor.
int OMBXSocketCreate() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int OMBXSocketConnect(int fd, uint32_t address, uint16_t port)
{
    sockaddr_in sa = makeAddress(address, port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    if (errno != EINTR)
        return errno;
    // An interrupted connect goes on in the background: wait for its outcome.
    if (waitFor(fd, POLLOUT, -1) < 0)
        return errno;
    // POLLOUT is reported for a refused connection as well as for an established one; SO_ERROR
    // tells them apart, with 0 for success.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

long OMBXSocketRecv(int fd, char* buffer, size_t count)
{
    for (;;) {
        ssize_t n = recv(fd, buffer, count, 0);
        // EINTR means that no byte was taken, so calling again loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

long OMBXSocketSend(int fd, const char* buffer, size_t count)
{
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that
        // would end the process. The count may be smaller than asked, and sending the rest is up
        // to the caller.
        ssize_t n = send(fd, buffer, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

int OMBXSocketShutdown(int fd) { return shutdown(fd, SHUT_RDWR) == 0 ? 0 : errno; }

int OMBXSocketShutdownSend(int fd) { return shutdown(fd, SHUT_WR) == 0 ? 0 : errno; }

int OMBXSocketClose(int fd)
{
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    return close(fd) == 0 ? 0 : errno;
}

int OMBXSocketSetLinger(int fd, bool on, int seconds)
{
    linger l{};
    l.l_onoff = on ? 1 : 0;
    // With on set and 0 seconds, close discards unsent data and resets the connection; with on
    // false the seconds have no effect.
    l.l_linger = seconds;
    return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : errno;
}

int OMBXSocketSetNoDelay(int fd)
{
    // Turns off Nagle's algorithm, so small writes go out without waiting for earlier data to be
    // acknowledged.
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 0 : errno;
}

int OMBXSocketGetRecvBuffer(int fd, unsigned int& size)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &len) != 0)
        return errno;
    // Linux doubles a requested size for its own bookkeeping and reports the doubled value: 65536
    // set through OMBXSocketSetRecvBuffer reads back as 131072 if the system limit allows it.
    size = static_cast<unsigned int>(value);
    return 0;
}

int OMBXSocketSetRecvBuffer(int fd, unsigned int size)
{
    // The option takes an int, so a size such as 3000000000 is cut to INT_MAX rather than turning
    // negative.
    int value = size > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(size);
    return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value) == 0 ? 0 : errno;
}

int OMBXSocketLocalEnd(int fd, uint32_t& address, uint16_t& port) { return endOf(::getsockname, fd, address, port); }

int OMBXSocketPeerEnd(int fd, uint32_t& address, uint16_t& port) { return endOf(::getpeername, fd, address, port); }

int OMBXSocketWaitReadable(int fd, int timeoutMs) { return waitFor(fd, POLLIN, timeoutMs); }

int OMBXSocketListen(uint32_t address, uint16_t port, uint16_t& boundPort, int backlog, unsigned int receiveBuffer)
{
    int fd = OMBXSocketCreate();
    if (fd < 0)
        return OMBX_INVALID_SOCKET;
    int one = 1;
    // Lets bind succeed while old connections on the same port are still in TIME_WAIT. The result
    // is not checked, as listening can work without it.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = makeAddress(address, port);
    // The steps run left to right and stop at the first failure, so errno belongs to the step that
    // failed. The buffer size comes first because accepted sockets take it over from the listener.
    if ((receiveBuffer != 0 && OMBXSocketSetRecvBuffer(fd, receiveBuffer) != 0) ||
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
        // close may overwrite errno, so the cause is kept across it.
        int err = errno;
        close(fd);
        errno = err;
        return OMBX_INVALID_SOCKET;
    }
    uint32_t ignored = 0;
    // With port 0 the kernel chose the port during bind, and only this query reveals which one.
    OMBXSocketLocalEnd(fd, ignored, boundPort);
    return fd;
}

int OMBXSocketAccept(int listener, int timeoutMs)
{
    // A negative limit skips the poll and lets accept4 itself block.
    if (timeoutMs >= 0) {
        int rc = waitFor(listener, POLLIN, timeoutMs);
        if (rc <= 0) {
            // A poll that times out does not set errno, so the caller's reason is set here.
            if (rc == 0)
                errno = ETIMEDOUT;
            return OMBX_INVALID_SOCKET;
        }
    }
    for (;;) {
        // An accepted socket does not inherit close-on-exec from the listener, so it is asked for
        // again.
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR)
            continue;
        return fd;
    }
}

// Non-blocking, so that clearing an unsignalled handle or signalling a full one returns at once.
int OMBXWakeCreate() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

int OMBXWakeSignal(int wake)
{
    uint64_t one = 1;
    for (;;) {
        if (write(wake, &one, sizeof one) == static_cast<ssize_t>(sizeof one))
            return 0;
        // A counter at its limit is signalled already.
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

void OMBXWakeClear(int wake)
{
    uint64_t value = 0;
    // One read resets the counter to 0 however many signals were added. With nothing to clear it
    // fails with EAGAIN, which ends the loop too.
    while (read(wake, &value, sizeof value) < 0 && errno == EINTR) {}
}

void OMBXWakeClose(int wake) { close(wake); }

namespace {

// Waits for `events` on fd or for the wake handle; the time limit counts
// across interrupted polls.
int waitOrWake(int fd, short events, int timeoutMs, int wake)
{
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    nfds_t count = wake >= 0 ? 2 : 1;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int left = timeoutMs;
        if (timeoutMs >= 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and still gives the right sum: from 10.900 s to
            // 11.150 s is 1000 - 750 = 250 ms, so a limit of 1000 ms leaves 750 for the next poll.
            long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            left = spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
        }
        int rc = poll(p, count, left);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return errno;
        // Tested before readiness, so a signalled wake handle wins even when the socket is ready
        // as well.
        if (count == 2 && (p[1].revents & POLLIN))
            return ECANCELED;
        if (rc == 0)
            return ETIMEDOUT;
        // Any other event counts as ready, including POLLERR and POLLHUP; the caller's next socket
        // call reports the error.
        return 0;
    }
}

int setBlocking(int fd, bool blocking)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return errno;
    // Changes this one flag and keeps the descriptor's other status flags.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0 ? 0 : errno;
}

}  // namespace

int OMBXSocketConnectWithin(int fd, uint32_t address, uint16_t port, int timeoutMs, int wake)
{
    if (int err = setBlocking(fd, false); err != 0)
        return err;
    sockaddr_in sa = makeAddress(address, port);
    int err = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = errno;
        // EINPROGRESS is the normal answer of a non-blocking connect; after either code the
        // attempt goes on and its end is waited for.
        if (err == EINPROGRESS || err == EINTR) {
            err = waitOrWake(fd, POLLOUT, timeoutMs, wake);
            if (err == 0) {
                socklen_t len = sizeof err;
                // Overwrites err with the attempt's outcome, so 0 here means connected.
                if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
    }
    int restored = setBlocking(fd, true);
    // The connect error takes precedence; a failure to restore blocking mode shows only when the
    // connect itself succeeded.
    return err != 0 ? err : restored;
}

int OMBXSocketWaitWithin(int fd, bool forSending, int timeoutMs, int wake)
{
    return waitOrWake(fd, forSending ? POLLOUT : POLLIN, timeoutMs, wake);
}

long OMBXSocketRecvNow(int fd, char* buffer, size_t count)
{
    for (;;) {
        // MSG_DONTWAIT applies to this call alone, so the descriptor's blocking mode stays
        // untouched for other threads.
        ssize_t n = recv(fd, buffer, count, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

long OMBXSocketSendNow(int fd, const char* buffer, size_t count)
{
    for (;;) {
        ssize_t n = send(fd, buffer, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

uint32_t OMBXResolveHostName(const char* name)
{
    if (name == nullptr || *name == '\0')
        return OMBX_INADDR_NONE;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr)
        return OMBX_INADDR_NONE;
    uint32_t address = OMBX_INADDR_NONE;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            // Copied out before freeaddrinfo releases the list that holds it.
            address = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            break;
        }
    }
    freeaddrinfo(result);
    return address;
}

uint32_t OMBXParseDottedQuad(const char* text)
{
    if (text == nullptr)
        return OMBX_INADDR_NONE;
    return static_cast<uint32_t>(inet_addr(text));
}

std::string OMBXDottedQuad(uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {0};
    if (inet_ntop(AF_INET, &a, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

int OMBXLocalHostName(std::string& name)
{
    char buffer[512];
    if (gethostname(buffer, sizeof buffer) != 0)
        return errno;
    // A name too long for the buffer may come back without a terminator.
    buffer[sizeof buffer - 1] = '\0';
    name = buffer;
    return 0;
}

int OMBXSocketErrorCode(int err)
{
    struct Row {
        int err;
        int code;
    };
    // Searched as a table because EAGAIN and EWOULDBLOCK are the same number on Linux and could
    // not both be case labels of a switch. The first match wins, and several errno values may
    // share a code, as EPIPE and ESHUTDOWN do.
    static const Row rows[] = {
        {EINTR, 10004},        {EACCES, 10013},       {EFAULT, 10014},      {EINVAL, 10022},
        {EAGAIN, 10035},       {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036}, {EALREADY, 10037},
        {EBADF, 10038},        {ENOTSOCK, 10038},     {EMSGSIZE, 10040},    {ENOPROTOOPT, 10042},
        {EOPNOTSUPP, 10045},   {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},     {ENETUNREACH, 10051},  {ENETRESET, 10052},   {ECONNABORTED, 10053},
        {ECONNRESET, 10054},   {ENOBUFS, 10055},      {ENOMEM, 10055},      {EISCONN, 10056},
        {ENOTCONN, 10057},     {EPIPE, 10058},        {ESHUTDOWN, 10058},   {ETIMEDOUT, 10060},
        {ECONNREFUSED, 10061},
    };
    for (const Row& r : rows)
        if (r.err == err)
            return r.code;
    return 0;
}
