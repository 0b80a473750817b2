#pragma once
// OMBXSocket, the library's blocking IPv4 stream socket, and OMBXSocketError.
//
// A socket connects to an OMBXInetAddr, sends and receives exact byte counts,
// sets the few options the session needs and names its two ends. Copies name
// the same system socket, and the destructor never closes: closing is the
// owner's explicit act (close(), or the last release of an owning portal).
// Every system failure is thrown as OMBXSocketError with the fixed text of its
// socket error code.
//
// The socket holds no lock. One thread may receive while another sends and a
// third calls shutdown() to wake the receiver; close() must wait until the
// others are done with the socket.
//
// connect() to an unreachable host blocks until the system gives up (about
// two minutes on Linux); there is no time limit of the socket's own. An
// attempt that needs one, or that another thread may have to end, connects
// through OMBXConnectAttempt (sockets/connect_attempt.h).

#include "platform/export.h"
#include "sockets/inet_address.h"
#include "utilities/text/string_value.h"

class OMBX_EXPORT OMBXSocketError : public OMBXIOError {
public:
    explicit OMBXSocketError(const char* text);
    OMBXSocketError(const OMBXSocketError& other);
    ~OMBXSocketError() override;

    // The fixed text of a Windows Sockets error code; "Unknown socket error"
    // for a code that the table does not hold.
    static const char* TextOfCode(int code);
    // The text for a system error number (errno).
    static const char* TextOfErrno(int err);
    // The error for a system error number.
    static OMBXSocketError FromErrno(int err);
};

class OMBX_EXPORT OMBXSocket {
public:
    static constexpr int INVALID_HANDLE = -1;

    // No system socket until connect().
    OMBXSocket();
    // Adopts a connected descriptor, e.g. one that a listener accepted. The
    // new object (and whoever closes it) now owns the descriptor.
    explicit OMBXSocket(int descriptor);
    OMBXSocket(const OMBXSocket& other) = default;
    OMBXSocket& operator=(const OMBXSocket& other) = default;
    // Never closes and never throws.
    virtual ~OMBXSocket();

    // Creates the system socket when there is none and connects it to the
    // address, resolved now. A failure closes the half-made socket, leaves
    // this one invalid and throws OMBXSocketError.
    virtual void connect(const OMBXInetAddr& address);
    virtual OMBXInetAddr getsockname();
    virtual OMBXInetAddr getpeername();
    // "local:port->peer:port", "invalid" when there is no system socket, or
    // "Failed retreiving socket info: " and the error text. Never throws a
    // socket error. The argument is not used.
    virtual KVATUString id(unsigned int unused);
    // Receives exactly count bytes, or fewer when the peer closes first;
    // answers 0 at once for count <= 0.
    virtual int recvAtLeast(char* buffer, int count) const;
    // One receive of at most count bytes: what had arrived (at least one
    // byte; it waits for the first), or 0 when the peer closed; answers 0 at
    // once for count <= 0. A failure throws.
    virtual int recvSome(char* buffer, int count) const;
    // Sends exactly count bytes, or fewer when a send writes nothing; answers
    // 0 at once for count <= 0. A reset peer throws, it never raises SIGPIPE.
    virtual int sendAtLeast(const char* buffer, int count) const;
    // True while a system socket is open; says nothing about the connection.
    virtual bool valid() const;
    // Shuts both directions down; a receive blocked on another thread then
    // answers 0. The handle stays open.
    virtual void shutdown() const;
    // Closes the system socket. The handle is invalid afterwards even when the
    // system reports a failure (Linux frees the descriptor in every case, so
    // keeping the number could close a stranger's descriptor later); the
    // failure is still thrown, e.g. for a socket that was not open.
    virtual void close();

    // Linger on/off with a time in seconds; on with 0 makes close reset the
    // connection at once.
    void setLinger(unsigned short onoff, unsigned short seconds);
    void disableNagleAlgorithm();
    // Raises the receive buffer to minimum when it is smaller; never lowers
    // it. The system may round or double what is asked, so after need not be
    // minimum.
    void setMinRecvBufferSize(unsigned int minimum, unsigned int& before, unsigned int& after);

    // Process-wide start-up of the socket system: nothing to do on POSIX,
    // kept as a once-only call for the callers that make it.
    static void initSocketAdapter();

protected:
    int getSocket() const { return m_socket; }

private:
    int m_socket;
};
