/*
 * Owns one listening descriptor and turns accepted connections into OMBXSocket objects. Accepted
 * sockets belong to the caller and are not closed with the listener.
 */
#include "sockets/socket_listener.h"

#include "platform/sockets.h"

#include <cerrno>

OMBXSocketListener::OMBXSocketListener() : m_listener(OMBX_INVALID_SOCKET), m_port(0) {}

OMBXSocketListener::~OMBXSocketListener() { close(); }

void OMBXSocketListener::listen(const char* address, unsigned short port, unsigned int receiveBuffer)
{
    uint32_t ip = OMBXParseDottedQuad(address);
    if (ip == OMBX_INADDR_NONE)
        throw OMBXInetAddrError("Listening address must be a dotted quad");
    uint16_t bound = 0;
    int fd = OMBXSocketListen(ip, port, bound, 16, receiveBuffer);
    if (fd < 0)
        throw OMBXSocketError::FromErrno(errno);
    // The earlier listener is closed only once the new one is open, so a failed call leaves it
    // working. This must precede the assignments, since close() resets both fields.
    close();
    m_listener = fd;
    m_port = bound;
}

bool OMBXSocketListener::listening() const { return m_listener != OMBX_INVALID_SOCKET; }

OMBXSocket OMBXSocketListener::accept(int timeoutMs)
{
    if (m_listener == OMBX_INVALID_SOCKET)
        throw OMBXSocketError::FromErrno(EBADF);
    int fd = OMBXSocketAccept(m_listener, timeoutMs);
    if (fd < 0)
        throw OMBXSocketError::FromErrno(errno);
    return OMBXSocket(fd);
}

void OMBXSocketListener::close()
{
    // The test makes repeated closing harmless, including by the destructor.
    if (m_listener != OMBX_INVALID_SOCKET)
        OMBXSocketClose(m_listener);
    m_listener = OMBX_INVALID_SOCKET;
    m_port = 0;
}
