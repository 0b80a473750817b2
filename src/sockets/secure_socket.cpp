/*
 * Runs a socket whose bytes are XORed with a two-byte key that alternates by stream position. The
 * factory builds the implementation, which draws its number and derives its sending key, then runs
 * the number exchange on the socket it was given, and only then wraps the result in a portal that
 * owns the socket. From there each send enciphers a copy and each receive deciphers in place, both
 * above the virtual plain transfers. The two position counters are the state that must stay in
 * step with the peer's.
 */
#include "sockets/secure_socket.h"

#include "platform/entropy.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/error_log.h"
#include "utilities/wire/cipher_settings.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Enciphers and deciphers alike, since XOR with the same byte undoes itself. The caller's position
// moves on by length, so the next call continues the pattern. With key 0x1234 and position 5, the
// first byte is XORed with 0x12 and the second with 0x34. When the position wraps at 2^32 the
// pattern holds, because that count is even. A length of zero or less changes nothing.
void transform(char* buffer, int length, uint32_t key, uint32_t& position)
{
    const unsigned char low = static_cast<unsigned char>(key & 0xFF);
    const unsigned char high = static_cast<unsigned char>((key >> 8) & 0xFF);
    for (int i = 0; i < length; ++i, ++position)
        buffer[i] = static_cast<char>(static_cast<unsigned char>(buffer[i]) ^ ((position & 1u) ? high : low));
}

[[noreturn]] void failExchange(const std::string& reason)
{
    throw KVATUException(
        KVATU_ERR_KEY_EXCHANGE, KVATUErr::ERROR,
        ("Failed to exchange keys for OmbrixSecure encryption. Aborting connection: " + reason).c_str());
}

// Sends this end's number and receives the peer's, the server first; the
// numbers are neither enciphered nor counted in the positions.
uint32_t exchangeNumbers(bool server, uint32_t number, const std::function<int(char*, int)>& receive,
                         const std::function<int(const char*, int)>& send)
{
    // Most significant byte first whatever the machine's byte order: 0x01020304 goes out as 01 02
    // 03 04.
    unsigned char own[4] = {static_cast<unsigned char>(number >> 24), static_cast<unsigned char>(number >> 16),
                            static_cast<unsigned char>(number >> 8), static_cast<unsigned char>(number)};
    unsigned char peer[4] = {0, 0, 0, 0};
    auto sendOwn = [&] {
        if (send(reinterpret_cast<const char*>(own), 4) != 4)
            failExchange("the connection closed while sending this end's number");
    };
    auto receivePeer = [&] {
        int got = receive(reinterpret_cast<char*>(peer), 4);
        if (got != 4)
            failExchange("the peer's number did not arrive whole (" + std::to_string(got) + " of 4 bytes)");
    };
    try {
        // The two ends run opposite orders. If both started by receiving, each would wait for a
        // number the other had not sent yet.
        if (server) {
            sendOwn();
            receivePeer();
        } else {
            receivePeer();
            sendOwn();
        }
    } catch (const KVATUXmsg& e) {
        // A KVATUXmsg from a transfer becomes the key-exchange error, with its text kept as the
        // reason.
        failExchange(e.what());
    }
    // The bytes are widened before shifting; as plain int, a first byte of 0x80 or more would be
    // shifted into the sign bit.
    return (uint32_t{peer[0]} << 24) | (uint32_t{peer[1]} << 16) | (uint32_t{peer[2]} << 8) | peer[3];
}

}  // namespace

const char* const OMBXSecureSocketImpl::sm_szSecureFactoryName = "OmbrixSecure";
const char* const OMBXSecureSocketImpl::sm_szSecureFactoryDesc = "Proprietary Encrypted connection";

void OMBXSecureSocketImpl::Init()
{
    OMBXSocket::initSocketAdapter();
    OMBXLayerSocketFactory::instance()->Register(OMBXSecureSocketFactory::instance());
}

OMBXLayerSocketPortal OMBXSecureSocketImpl::CreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                                         const OMBXSocket& socket)
{
    return OMBXSecureSocketFactory::instance().CreateSocket(role, socket);
}

OMBXSecureSocketImpl::OMBXSecureSocketImpl()
    : OMBXLayerSocketPortalImpl(OMBXSocket(), CLIENT, sm_szSecureFactoryName), m_exchangeNumber(0), m_streamKey(0),
      m_peerNumber(0), m_receivePosition(0), m_sendPosition(0)
{
}

// Draws this end's number but leaves the peer's at 0. ExchangeKeys must run before the first
// receive, or the bytes would be deciphered with the key of number 0.
OMBXSecureSocketImpl::OMBXSecureSocketImpl(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket)
    : OMBXLayerSocketPortalImpl(socket, role, sm_szSecureFactoryName), m_exchangeNumber(0), m_streamKey(0),
      m_peerNumber(0), m_receivePosition(0), m_sendPosition(0)
{
    GenerateKeys();
}

OMBXSecureSocketImpl::~OMBXSecureSocketImpl() = default;

void OMBXSecureSocketImpl::GenerateKeys()
{
    // The operating system's random source: never the runtime's shared rand()
    // state, which the application may use (and predict) itself.
    uint32_t r = static_cast<uint32_t>(OMBXEntropySeed());
    // The sum wraps modulo 2^32. The offset is already part of the number that is sent, so the
    // peer must derive its key from the received number as it stands, without adding the offset
    // again.
    m_exchangeNumber = r + KVATUCipherSettings::Offset();
    m_streamKey = KVATUCipherSettings::DeriveKey(m_exchangeNumber);
    // Only when an application error log exists: a connection must not fail
    // because logging has not been set up yet.
    if (KVATUErrLog* log = KVATUErrLog::theAppLog)
        *log << "Secure socket: Generated private and public keys." << std::endl;
}

void OMBXSecureSocketImpl::ExchangeKeys()
{
    // Uses the virtual plain transfers, so a subclass that carries the bytes elsewhere carries the
    // exchange as well, and the positions stay at 0.
    m_peerNumber = exchangeNumbers(
        role() == SERVER, m_exchangeNumber, [this](char* b, int n) { return plainReceive(b, n); },
        [this](const char* b, int n) { return plainSend(b, n); });
}

void OMBXSecureSocketImpl::ExchangeKeys(const OMBXSocket& over)
{
    m_peerNumber = exchangeNumbers(
        role() == SERVER, m_exchangeNumber, [&over](char* b, int n) { return over.recvAtLeast(b, n); },
        [&over](const char* b, int n) { return over.sendAtLeast(b, n); });
}

// Const although it advances the send position, which is mutable because the transfer methods that
// call it are const.
void OMBXSecureSocketImpl::EncryptBuffer(char* buffer, int length) const
{
    transform(buffer, length, m_streamKey, m_sendPosition);
}

void OMBXSecureSocketImpl::DecryptBuffer(char* buffer, int length) const
{
    // The key is derived from the peer's number on each call, so nothing has to be refreshed after
    // the exchange sets it.
    transform(buffer, length, KVATUCipherSettings::DeriveKey(m_peerNumber), m_receivePosition);
}

// The qualified call bypasses this class's override. Unqualified, recvAtLeast would call
// plainReceive and plainReceive recvAtLeast, without end.
int OMBXSecureSocketImpl::plainReceive(char* buffer, int count) const { return OMBXSocket::recvAtLeast(buffer, count); }

int OMBXSecureSocketImpl::plainSend(const char* buffer, int count) const
{
    return OMBXSocket::sendAtLeast(buffer, count);
}

int OMBXSecureSocketImpl::plainReceiveSome(char* buffer, int count) const
{
    return OMBXSocket::recvSome(buffer, count);
}

int OMBXSecureSocketImpl::recvAtLeast(char* buffer, int count) const
{
    int got = plainReceive(buffer, count);
    // Deciphers the bytes that arrived, not the count asked for: if 3 of 8 came before the
    // connection closed, the position moves by 3 and the rest of the buffer is left alone.
    DecryptBuffer(buffer, got);
    return got;
}

int OMBXSecureSocketImpl::recvSome(char* buffer, int count) const
{
    int got = plainReceiveSome(buffer, count);
    DecryptBuffer(buffer, got);
    return got;
}

int OMBXSecureSocketImpl::sendAtLeast(const char* buffer, int count) const
{
    if (count <= 0)
        return 0;
    std::vector<char> copy(buffer, buffer + count);
    uint32_t start = m_sendPosition;
    EncryptBuffer(copy.data(), count);
    int sent = plainSend(copy.data(), count);
    // Enciphering moved the position by count, but the peer counts what was really sent. With
    // start 10, count 8 and 5 bytes sent, the position goes back from 18 to 15, so the next byte
    // sent gets the key byte the peer will use for it.
    m_sendPosition = start + static_cast<uint32_t>(sent);
    return sent;
}

const OMBXSecureSocketFactory& OMBXSecureSocketFactory::instance()
{
    // Built on first use, by one thread even if several arrive together, and never deleted, so
    // references to it stay valid during static destruction.
    static const OMBXSecureSocketFactory* const factory = new OMBXSecureSocketFactory;
    return *factory;
}

OMBXSecureSocketFactory::OMBXSecureSocketFactory()
    : OMBXSocketFactoryBase(OMBXSecureSocketImpl::sm_szSecureFactoryName, OMBXSecureSocketImpl::sm_szSecureFactoryDesc)
{
}

OMBXSecureSocketFactory::~OMBXSecureSocketFactory() = default;

OMBXLayerSocketPortal OMBXSecureSocketFactory::CreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                                            const OMBXSocket& socket) const
{
    try {
        // Holds the implementation until the exchange has succeeded, so a throw frees it;
        // release() then passes it to the portal.
        std::unique_ptr<OMBXSecureSocketImpl> impl(new OMBXSecureSocketImpl(role, socket));
        impl->ExchangeKeys(socket);
        return OMBXLayerSocketPortal(impl.release(), OMBXSocketPortal::OWNS_SOCKET);
    } catch (...) {
        // The implementation never closes; the socket is closed here, once.
        OMBXCloseSocketQuietly(socket);
        throw;
    }
}

const char* OMBXLegalTexts::getUSPatentText()
{
    return "Parts of this software may be protected by patents. All rights reserved.";
}

const char* OMBXLegalTexts::getOpenSSLText()
{
    return "This library contains no secure-sockets-layer implementation; its enciphered socket type is "
           "obfuscation, not encryption.";
}
