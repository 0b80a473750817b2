#pragma once
// Sockets over bytes in memory, for parsing the socket layer's input without
// a connection: the tests and the fuzz targets hand the negotiation and the
// enciphered socket what a peer would have sent.
//
// KVMemorySocket answers receives from the bytes it was given, in order, as a
// peer that sent them and then closed would; what is sent is kept. It has no
// system socket: closing and shutting down only mark it. KVMemorySecureSocket
// is the "OmbrixSecure" implementation whose plain transfers go through a
// memory socket. One thread at a time.

#include "sockets/secure_socket.h"
#include "sockets/socket.h"

#include <algorithm>
#include <cstring>
#include <string>

class KVMemorySocket : public OMBXSocket {
public:
    explicit KVMemorySocket(std::string fromPeer) : m_fromPeer(std::move(fromPeer)) {}

    int recvAtLeast(char* buffer, int count) const override
    {
        if (count <= 0)
            return 0;
        const size_t n = std::min(static_cast<size_t>(count), m_fromPeer.size() - m_read);
        if (n > 0)
            std::memcpy(buffer, m_fromPeer.data() + m_read, n);
        m_read += n;
        return static_cast<int>(n);
    }

    // Every byte left, as a peer whose bytes all arrived in one segment.
    int recvSome(char* buffer, int count) const override { return recvAtLeast(buffer, count); }

    int sendAtLeast(const char* buffer, int count) const override
    {
        if (count <= 0)
            return 0;
        m_sent.append(buffer, static_cast<size_t>(count));
        return count;
    }

    bool valid() const override { return !m_closed; }
    void shutdown() const override {}
    void close() override { m_closed = true; }

    // What was sent to the peer so far, and how much of its bytes are left.
    const std::string& sent() const { return m_sent; }
    size_t unread() const { return m_fromPeer.size() - m_read; }

private:
    std::string m_fromPeer;
    mutable size_t m_read = 0;
    mutable std::string m_sent;
    bool m_closed = false;
};

class KVMemorySecureSocket : public OMBXSecureSocketImpl {
public:
    // The memory socket must outlive this one.
    KVMemorySecureSocket(SocketRole role, const KVMemorySocket& plain)
        : OMBXSecureSocketImpl(role, OMBXSocket()), m_plain(plain)
    {
    }

    // The number exchange, as the factory runs it after the negotiation.
    void exchange() { ExchangeKeys(); }

protected:
    int plainReceive(char* buffer, int count) const override { return m_plain.recvAtLeast(buffer, count); }
    int plainSend(const char* buffer, int count) const override { return m_plain.sendAtLeast(buffer, count); }
    int plainReceiveSome(char* buffer, int count) const override { return m_plain.recvSome(buffer, count); }

private:
    const KVMemorySocket& m_plain;
};
