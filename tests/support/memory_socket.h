#pragma once
// Sockets over bytes in memory, for parsing the socket layer's input without
// a connection: the tests and the fuzz targets hand the negotiation and the
// enciphered socket what a peer would have sent.
//
// KVMemorySocket answers receives from the bytes it was given, in order, as a
// peer that sent them and then closed would; given in pieces, one receive
// brings at most the rest of the current piece, as the segments of a peer
// that sent them one by one would arrive. What is sent is kept. It has no
// system socket: closing and shutting down only mark it. KVMemorySecureSocket
// is the "OmbrixSecure" implementation whose plain transfers go through a
// memory socket. One thread at a time.

#include "sockets/secure_socket.h"
#include "sockets/socket.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class KVMemorySocket : public OMBXSocket {
public:
    explicit KVMemorySocket(std::string fromPeer) : m_fromPeer(std::move(fromPeer)) {}
    explicit KVMemorySocket(const std::vector<std::string>& pieces)
    {
        for (const std::string& piece : pieces) {
            m_fromPeer += piece;
            m_pieceEnds.push_back(m_fromPeer.size());
        }
    }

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

    // Every byte left of the current piece (of all of them when not given
    // in pieces).
    int recvSome(char* buffer, int count) const override
    {
        ++m_receives;
        size_t end = m_fromPeer.size();
        for (size_t pieceEnd : m_pieceEnds)
            if (pieceEnd > m_read) {
                end = pieceEnd;
                break;
            }
        return recvAtLeast(buffer, static_cast<int>(std::min(static_cast<size_t>(std::max(count, 0)), end - m_read)));
    }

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
    // How often recvSome was called.
    size_t receives() const { return m_receives; }

private:
    std::string m_fromPeer;
    std::vector<size_t> m_pieceEnds;
    mutable size_t m_read = 0;
    mutable size_t m_receives = 0;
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
