#pragma once
// IPv4 stream sockets over POSIX, for the socket layer and its test peers.
//
// Descriptors are created close-on-exec (commands run by the profile must not
// inherit the session socket); sends never raise SIGPIPE; calls interrupted by
// a signal are resumed. Functions answer 0 or a count on success and report
// failures through errno values (never a Windows Sockets code: the socket
// layer maps them with OMBXSocketErrorCode). A descriptor may be used by
// several threads at once as the kernel allows (one receiving, one sending,
// one shutting it down).

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int OMBX_INVALID_SOCKET = -1;
constexpr uint32_t OMBX_INADDR_NONE = 0xFFFFFFFFu;

// A new TCP socket, or OMBX_INVALID_SOCKET with errno set.
OMBX_EXPORT int OMBXSocketCreate();
// Connects to an address in network byte order and a port in host order.
// Answers 0, or the errno of the failure.
OMBX_EXPORT int OMBXSocketConnect(int fd, uint32_t address, uint16_t port);
// One receive/send; answers the byte count (0: peer closed) or -1 with errno.
OMBX_EXPORT long OMBXSocketRecv(int fd, char* buffer, size_t count);
OMBX_EXPORT long OMBXSocketSend(int fd, const char* buffer, size_t count);
// Answer 0 or the errno of the failure.
OMBX_EXPORT int OMBXSocketShutdown(int fd);
// Shuts only the sending direction down (a half-close: the peer reads end of
// stream and may still send).
OMBX_EXPORT int OMBXSocketShutdownSend(int fd);
OMBX_EXPORT int OMBXSocketClose(int fd);
OMBX_EXPORT int OMBXSocketSetLinger(int fd, bool on, int seconds);
OMBX_EXPORT int OMBXSocketSetNoDelay(int fd);
OMBX_EXPORT int OMBXSocketGetRecvBuffer(int fd, unsigned int& size);
OMBX_EXPORT int OMBXSocketSetRecvBuffer(int fd, unsigned int size);
// The local or peer end: address in network order, port in host order.
OMBX_EXPORT int OMBXSocketLocalEnd(int fd, uint32_t& address, uint16_t& port);
OMBX_EXPORT int OMBXSocketPeerEnd(int fd, uint32_t& address, uint16_t& port);
// Waits until the descriptor is readable; answers 1 (readable), 0 (time out) or -1.
OMBX_EXPORT int OMBXSocketWaitReadable(int fd, int timeoutMs);

// Listens on an address (network order) and port (0 picks one); answers the
// descriptor or OMBX_INVALID_SOCKET, and the bound port. A receive buffer
// size other than 0 is set before listening, so that accepted connections
// start with it (a window the peer sees from its first segment).
OMBX_EXPORT int OMBXSocketListen(uint32_t address, uint16_t port, uint16_t& boundPort, int backlog = 16,
                                 unsigned int receiveBuffer = 0);
// Accepts one connection, waiting at most timeoutMs (negative: for ever);
// answers the descriptor or OMBX_INVALID_SOCKET.
OMBX_EXPORT int OMBXSocketAccept(int listener, int timeoutMs);

// Bounded and interruptible waits, for connection attempts that another
// thread may have to end. A wake handle is a counter descriptor: signalling
// it makes it readable until it is cleared, so every wait that watches it
// ends at once, now and later. Only the descriptor's own thread closes it.
// A wake handle, or OMBX_INVALID_SOCKET with errno set.
OMBX_EXPORT int OMBXWakeCreate();
// Any thread; answers 0 or the errno of the failure.
OMBX_EXPORT int OMBXWakeSignal(int wake);
OMBX_EXPORT void OMBXWakeClear(int wake);
OMBX_EXPORT void OMBXWakeClose(int wake);
// Connects within timeoutMs (negative: no limit), ending early when `wake`
// (OMBX_INVALID_SOCKET: none) is signalled. Answers 0, ETIMEDOUT, ECANCELED
// (woken) or the errno of the failure; the descriptor blocks again afterwards.
OMBX_EXPORT int OMBXSocketConnectWithin(int fd, uint32_t address, uint16_t port, int timeoutMs, int wake);
// Waits until the descriptor can receive (or send) within timeoutMs
// (negative: no limit) or `wake` is signalled. Answers 0 (ready), ETIMEDOUT,
// ECANCELED or the errno of the failure. A closed or reset connection counts
// as ready: the next transfer reports it.
OMBX_EXPORT int OMBXSocketWaitWithin(int fd, bool forSending, int timeoutMs, int wake);
// One receive/send that never blocks: -1 with EAGAIN when nothing can move now.
OMBX_EXPORT long OMBXSocketRecvNow(int fd, char* buffer, size_t count);
OMBX_EXPORT long OMBXSocketSendNow(int fd, const char* buffer, size_t count);

// Name resolution (thread-safe). The first IPv4 address of a host name, in
// network order, or OMBX_INADDR_NONE.
OMBX_EXPORT uint32_t OMBXResolveHostName(const char* name);
// The dotted-quad reading of a text (as inet_addr): OMBX_INADDR_NONE when the
// text is not one, and for "255.255.255.255".
OMBX_EXPORT uint32_t OMBXParseDottedQuad(const char* text);
// "a.b.c.d" of an address in network order.
OMBX_EXPORT std::string OMBXDottedQuad(uint32_t address);
// The local host name; answers 0 or the errno of the failure.
OMBX_EXPORT int OMBXLocalHostName(std::string& name);

// The Windows Sockets code (10004...10061) that stands for an errno value,
// or 0 when none does.
OMBX_EXPORT int OMBXSocketErrorCode(int err);
