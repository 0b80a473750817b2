/*
 * Wraps the platform's socket calls in a small handle class and turns their failures into
 * exceptions. An errno value is mapped to a Winsock code, and the code to a fixed text from a
 * table. The exact-count transfers share one loop, which repeats partial calls until all bytes are
 * through or the stream ends. A socket object is just a descriptor that copies share, so closing
 * is an explicit step and a closed or failed handle is marked invalid in the object that closed
 * it.
 */
#include "sockets/socket.h"

#include "platform/sockets.h"

#include <cerrno>
#include <mutex>

OMBXSocketError::OMBXSocketError(const char* text) : OMBXIOError(text) {}
OMBXSocketError::OMBXSocketError(const OMBXSocketError& other) = default;
OMBXSocketError::~OMBXSocketError() = default;

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Searched from the top by code, so the order of rows does not matter, but a repeated code would
// hide its later row. The texts are literals, so a pointer to one stays valid for the whole run.
const CodeText kCodeTexts[] = {
    {10004, "WSAEINTR: The blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall"},
    {10013, "WSAEACCES: Attempt to connect datagram socket to broadcast address failed"},
    {10014, "WSAEFAULT: The name or the namelen parameter is not a valid"},
    {10022, "WSAEINVAL: The parameter is a listening socket"},
    {10035, "WSAEWOULDBLOCK: The socket is marked as nonblocking and the connection cannot be completed immediately"},
    {10036, "WSAEINPROGRESS: A blocking Windows Sockets 1.1 call is in progress"},
    {10037, "WSAEALREADY: A nonblocking connect call is in progress on the socket"},
    {10038, "WSAENOTSOCK: The descriptor is not a socket"},
    {10040, "WSAEMSGSIZE: The message was too large to fit into the specified buffer and was truncated"},
    {10042, "WSAENOPROTOOPT: The option is unknown or unsupported for the specified provider or socket"},
    {10045, "WSAEOPNOTSUPP: MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM"},
    {10047, "WSAEAFNOSUPPORT: Addresses in the specified family cannot be used with this socket"},
    {10048, "WSAEADDRINUSE: The socket's local address is already in use"},
    {10049, "WSAEADDRNOTAVAIL: The remote address is not a valid address"},
    {10050, "WSAENETDOWN: The network subsystem has failed"},
    {10051, "WSAENETUNREACH: The network cannot be reached from this host at this time"},
    {10052, "WSAENETRESET: The connection has been broken due to the keep-alive activity detecting a failure"},
    {10053, "WSAECONNABORTED: The virtual circuit was terminated due to a time-out or other failure"},
    {10054, "WSAECONNRESET: The virtual circuit was reset by the remote side executing a hard or abortive close"},
    {10055, "WSAENOBUFS: No buffer space is available"},
    {10056, "WSAEISCONN: The socket is already connected"},
    {10057, "WSAENOTCONN: Connection has been reset when SO_KEEPALIVE is set."},
    {10058, "WSAESHUTDOWN: The socket has been shut down"},
    {10060, "WSAETIMEDOUT: Attempt to connect timed out without establishing a connection"},
    {10061, "WSAECONNREFUSED: The attempt to connect was forcefully rejected"},
    {10093, "WSANOTINITIALISED: A successful WSAStartup call must occur before using this function"},
};

// Takes an errno value as the platform calls return it, with 0 for success.
void throwIfFailed(int err)
{
    if (err != 0)
        throw OMBXSocketError::FromErrno(err);
}

OMBXInetAddr endOf(int err, uint32_t address, uint16_t port)
{
    // Must come first: after a failure the address and port have not been filled in and would be
    // formatted as if they were real.
    throwIfFailed(err);
    return OMBXInetAddr(port, OMBXInetHost::addressAsString(address).c_str());
}

// Repeats one receive or send (io, given the bytes done so far) until count
// bytes are through or a call moves none; a failure throws.
template <class Io>
int transferAll(int count, Io io)
{
    if (count <= 0)
        return 0;
    int done = 0;
    // Each call gets the bytes done so far, as the offset for the next piece. With count 10, calls
    // that move 4 and 6 return 10; calls that move 4 and then 0 return 4, so callers must compare
    // the result with count.
    while (done < count) {
        long n = io(done);
        // Bytes moved by earlier rounds are not reported when a later one fails, so after this
        // throw the caller cannot know where the stream stands.
        if (n < 0)
            throw OMBXSocketError::FromErrno(errno);
        // Zero means the stream has ended; without this exit the loop would spin forever.
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

}  // namespace

const char* OMBXSocketError::TextOfCode(int code)
{
    for (const CodeText& row : kCodeTexts)
        if (row.code == code)
            return row.text;
    return "Unknown socket error";
}

const char* OMBXSocketError::TextOfErrno(int err) { return TextOfCode(OMBXSocketErrorCode(err)); }

OMBXSocketError OMBXSocketError::FromErrno(int err) { return OMBXSocketError(TextOfErrno(err)); }

OMBXSocket::OMBXSocket() : m_socket(INVALID_HANDLE) {}

// Folds every negative descriptor into one value, so valid() needs a single comparison.
OMBXSocket::OMBXSocket(int descriptor) : m_socket(descriptor < 0 ? INVALID_HANDLE : descriptor) {}

// Does not close the descriptor, because copies share it. Whoever owns the connection must call
// close().
OMBXSocket::~OMBXSocket() = default;

void OMBXSocket::connect(const OMBXInetAddr& address)
{
    // Resolved before a socket is created, so a slow name lookup blocks without holding a new
    // descriptor.
    uint32_t ip = address.address();
    if (m_socket == INVALID_HANDLE) {
        m_socket = OMBXSocketCreate();
        // Report why the socket could not be made (e.g. out of descriptors)
        // rather than what connecting an invalid handle would say.
        if (m_socket < 0) {
            // Saved at once, since a later library call may overwrite errno.
            int err = errno;
            m_socket = INVALID_HANDLE;
            throw OMBXSocketError::FromErrno(err);
        }
    }
    int err = OMBXSocketConnect(m_socket, ip, address.port());
    if (err != 0) {
        // Applies to a handle that was already set before the call as well as to one made above.
        // The object becomes invalid, so another connect() starts with a fresh socket, but copies
        // made earlier still hold the closed descriptor number.
        OMBXSocketClose(m_socket);
        m_socket = INVALID_HANDLE;
        throw OMBXSocketError::FromErrno(err);
    }
}

OMBXInetAddr OMBXSocket::getsockname()
{
    uint32_t address = 0;
    uint16_t port = 0;
    int err = OMBXSocketLocalEnd(m_socket, address, port);
    return endOf(err, address, port);
}

OMBXInetAddr OMBXSocket::getpeername()
{
    uint32_t address = 0;
    uint16_t port = 0;
    int err = OMBXSocketPeerEnd(m_socket, address, port);
    return endOf(err, address, port);
}

KVATUString OMBXSocket::id(unsigned int)
{
    if (!valid())
        return KVATUString("invalid");
    try {
        OMBXInetAddr peer = getpeername();
        OMBXInetAddr local = getsockname();
        KVATUString text;
        OMBXFormatString(text, "%s:%u->%s:%u", local.hostName().c_str(), static_cast<unsigned int>(local.port()),
                         peer.hostName().c_str(), static_cast<unsigned int>(peer.port()));
        return text;
    } catch (const OMBXSocketError& e) {
        // A socket that is not connected has no peer name, so the failure goes into the text and
        // the caller needs no handler for it.
        return KVATUString("Failed retreiving socket info: ") + e.what();
    }
}

int OMBXSocket::recvAtLeast(char* buffer, int count) const
{
    return transferAll(
        count, [&](int done) { return OMBXSocketRecv(m_socket, buffer + done, static_cast<size_t>(count - done)); });
}

int OMBXSocket::recvSome(char* buffer, int count) const
{
    // A count of zero or less returns 0 without a call, the same result as a stream that has
    // ended, so callers should ask for at least one byte to tell the two apart.
    if (count <= 0)
        return 0;
    const long n = OMBXSocketRecv(m_socket, buffer, static_cast<size_t>(count));
    if (n < 0)
        throw OMBXSocketError::FromErrno(errno);
    return static_cast<int>(n);
}

int OMBXSocket::sendAtLeast(const char* buffer, int count) const
{
    return transferAll(
        count, [&](int done) { return OMBXSocketSend(m_socket, buffer + done, static_cast<size_t>(count - done)); });
}

bool OMBXSocket::valid() const { return m_socket != INVALID_HANDLE; }

void OMBXSocket::shutdown() const { throwIfFailed(OMBXSocketShutdown(m_socket)); }

void OMBXSocket::close()
{
    int err = OMBXSocketClose(m_socket);
    // Cleared before the error is thrown: the system may give the same number to a new descriptor,
    // and a second close() through this object must not hit that one.
    m_socket = INVALID_HANDLE;
    throwIfFailed(err);
}

void OMBXSocket::setLinger(unsigned short onoff, unsigned short seconds)
{
    throwIfFailed(OMBXSocketSetLinger(m_socket, onoff != 0, seconds));
}

void OMBXSocket::disableNagleAlgorithm() { throwIfFailed(OMBXSocketSetNoDelay(m_socket)); }

void OMBXSocket::setMinRecvBufferSize(unsigned int minimum, unsigned int& before, unsigned int& after)
{
    throwIfFailed(OMBXSocketGetRecvBuffer(m_socket, before));
    // Only ever enlarges the buffer. With minimum 65536, a size of 4096 is raised, while 131072 is
    // left as it is.
    if (before < minimum)
        throwIfFailed(OMBXSocketSetRecvBuffer(m_socket, minimum));
    // Read back rather than assumed, because the system may grant a different size from the one
    // requested.
    throwIfFailed(OMBXSocketGetRecvBuffer(m_socket, after));
}

void OMBXSocket::initSocketAdapter()
{
    static std::once_flag once;
    // May be called repeatedly and from several threads; the one-time step itself does nothing.
    std::call_once(once, [] {});
}
