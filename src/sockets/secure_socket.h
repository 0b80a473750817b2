#pragma once
// The enciphered socket type "OmbrixSecure": its factory, its implementation
// and the product's notice texts.
//
// Right after the negotiation the two ends exchange one 4-byte big-endian
// number each on the plain socket (the server first). Each end enciphers what
// it sends with the key derived from its own number and deciphers with the key
// derived from the peer's (KVATUCipherSettings): byte i of a direction is
// XORed with the key's low byte when i is even and with its second byte when
// i is odd, i counting every byte of that direction since the exchange.
//
// This is obfuscation, not confidentiality: the keystream is 16 bits, the
// numbers travel in the clear and nothing checks integrity. Real protection
// must come from the network (a VPN or a tunnel).
//
// One thread may receive while another sends through one implementation (each
// direction has its own position); two threads must not send, or receive, at
// the same time.

#include "platform/export.h"
#include "sockets/socket_factory.h"
#include "sockets/socket_portal.h"

#include <cstdint>

class OMBX_EXPORT OMBXSecureSocketImpl : public OMBXLayerSocketPortalImpl {
public:
    static const char* const sm_szSecureFactoryName;
    static const char* const sm_szSecureFactoryDesc;

    static const char* getTypeName() { return sm_szSecureFactoryName; }
    static const char* getTypeDescription() { return sm_szSecureFactoryDesc; }

    // Registers the "OmbrixSecure" factory with the registry.
    static void Init();
    static OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket);

    // Invalid handle, CLIENT, all numbers and positions zero.
    OMBXSecureSocketImpl();
    // Neither shuts down nor closes: the owning portal closes the socket.
    ~OMBXSecureSocketImpl() override;

    // Receives like OMBXSocket and deciphers the bytes that arrived.
    int recvAtLeast(char* buffer, int count) const override;
    // Receives like OMBXSocket::recvSome and deciphers what arrived.
    int recvSome(char* buffer, int count) const override;
    // Enciphers a private copy and sends it; the caller's bytes are unchanged.
    // A count <= 0 sends nothing and leaves the position unchanged.
    int sendAtLeast(const char* buffer, int count) const override;

    uint32_t exchangeNumber() const { return m_exchangeNumber; }
    uint32_t peerNumber() const { return m_peerNumber; }
    uint32_t sendPosition() const { return m_sendPosition; }
    uint32_t receivePosition() const { return m_receivePosition; }

protected:
    // Takes the connected socket's handle and generates this end's number.
    OMBXSecureSocketImpl(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket);

    // Sends and receives the two numbers; throws KVATUException 10016 on any
    // failure, including a peer number that does not arrive whole. Does not
    // close the socket (the factory does). The first form uses the plain
    // transfers below, the second the transfers of `over`, a socket on the
    // same connection (the factory hands on the one it was given, so that a
    // bounded negotiation stays bounded through the exchange).
    void ExchangeKeys();
    void ExchangeKeys(const OMBXSocket& over);

    // The transfers below the cipher: the numbers of the exchange and the
    // enciphered bytes. The socket's own receive and send; a subclass may
    // carry the bytes elsewhere (the fuzz targets read them from memory).
    virtual int plainReceive(char* buffer, int count) const;
    virtual int plainSend(const char* buffer, int count) const;
    // One receive below the cipher, as OMBXSocket::recvSome.
    virtual int plainReceiveSome(char* buffer, int count) const;

private:
    friend class OMBXSecureSocketFactory;

    void GenerateKeys();
    void EncryptBuffer(char* buffer, int length) const;
    void DecryptBuffer(char* buffer, int length) const;

    uint32_t m_exchangeNumber;
    uint32_t m_streamKey;
    uint32_t m_peerNumber;
    mutable uint32_t m_receivePosition;
    mutable uint32_t m_sendPosition;
};

class OMBX_EXPORT OMBXSecureSocketFactory : public OMBXSocketFactoryBase {
public:
    static const OMBXSecureSocketFactory& instance();

    // Creates the implementation and runs the key exchange; on failure the
    // socket is closed and KVATUException 10016 thrown.
    OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket) const override;

private:
    OMBXSecureSocketFactory();
    ~OMBXSecureSocketFactory() override;
};

// Notice texts of the product; nothing in the library calls them.
class OMBX_EXPORT OMBXLegalTexts {
public:
    static const char* getUSPatentText();
    static const char* getOpenSSLText();
};
