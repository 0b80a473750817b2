/*
 * Checks the "OmbrixSecure" socket layer from key exchange to enciphered transfer. The server
 * sends a four-byte number first and the client answers with its own; each direction is then XORed
 * with a key derived from its sender's number, at a position that moves on with every byte. Some
 * tests script the far end and repeat the transform with xorStream and HandKeys::key, while others
 * run the real client and server against each other. Key derivation is a shared setting, so
 * HandKeys sets it before any negotiation and puts the defaults back afterwards.
 */
#include "sockets/secure_socket.h"

#include "sockets/socket_listener.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/memory_socket.h"
#include "support/script_peer.h"
#include "utilities/logs/error_log.h"
#include "utilities/wire/cipher_settings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

const std::string kPreamble(OMBXLayerSocketFactory::Preamble(), OMBXLayerSocketFactory::PREAMBLE_LENGTH);

// Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
std::string bigEndian(uint32_t n)
{
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)};
}

// Needs at least four bytes. Each goes through unsigned char first, because a negative char such
// as 0xFF would widen to 0xFFFFFFFF and overwrite the higher bytes.
uint32_t fromBigEndian(const std::string& b)
{
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

// The peer's own reading of the transform: byte i of a direction XORed with
// the key's low byte at even i and its second byte at odd i.
std::string xorStream(const std::string& bytes, uint32_t key, uint32_t position)
{
    // The position is the number of bytes already sent in this direction, so a stream can be
    // checked in pieces; only its parity matters. With key 0x2FF, a piece starting at position 3
    // begins with 0x02. XOR undoes itself, so the same function enciphers and deciphers.
    std::string out = bytes;
    for (size_t i = 0; i < out.size(); ++i, ++position)
        out[i] = static_cast<char>(out[i] ^ ((position % 2) ? (key >> 8) & 0xFF : key & 0xFF));
    return out;
}

// Small hand-checkable key derivation for the scripted tests: key = n * 3 - 1.
class HandKeys : public ::testing::Test {
protected:
    // Multiplier 3 and subtrahend 1, which key() below must mirror.
    void SetUp() override { KVATUCipherSettings::SetKeyDerivation(3, 1); }
    void TearDown() override
    {
        // The setting outlives the fixture, so without this reset later tests would derive their
        // keys from 3 and 1.
        KVATUCipherSettings::SetKeyDerivation(KVATUCipherSettings::DEFAULT_MULTIPLIER,
                                              KVATUCipherSettings::DEFAULT_SUBTRAHEND);
    }
    // Unsigned arithmetic wraps modulo 2^32, so every number has a key: 0x100 gives 0x300 - 1 =
    // 0x2FF.
    static uint32_t key(uint32_t n) { return n * 3u - 1u; }
};

OMBXSocket connectTo(uint16_t port)
{
    OMBXSocket s;
    s.connect(OMBXInetAddr(port, "127.0.0.1"));
    return s;
}

// The caller keeps no handle to the plain socket, so when negotiation throws, the layer itself has
// to close it. The descriptor counts in the failure test rely on this.
OMBXLayerSocketPortal negotiateClient(uint16_t port)
{
    return OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT, connectTo(port),
                                                            "OmbrixSecure");
}

TEST_F(HandKeys, ClientStreamMatchesKeysDerivedByThePeer)
{
    ASSERT_EQ(KVATUErrLog::theAppLog, nullptr);  // and the connection works without one
    const uint32_t serverNumber = 0x00000100;    // key 0x2FF: low byte 0xFF, second byte 0x02
    ASSERT_EQ(key(serverNumber), 0x2FFu);
    // Written on the peer's thread and checked only after finish().
    uint32_t clientNumber = 0;
    ScriptPeer peer;
    peer.expect(kPreamble + "OmbrixSecure\n")
        .send("OK\nOmbrixSecure\n" + bigEndian(serverNumber))
        .custom([&](int fd, ScriptPeer& p) {
            std::string number;
            // readExactly returns a failure text, empty when all the bytes came; a custom step
            // passes on such a text as its own result.
            std::string failure = p.readExactly(fd, 4, number);
            clientNumber = failure.empty() ? fromBigEndian(number) : 0;
            if (!failure.empty())
                return failure;
            // 'A' low byte, 'B' second byte, 'C' (next call) low byte again.
            std::string got;
            failure = p.readExactly(fd, 3, got);
            if (!failure.empty())
                return failure;
            if (got != xorStream("ABC", key(clientNumber), 0))
                return std::string("client stream differs");
            // The first three bytes are zeros enciphered with 0x2FF, written out by hand: FF, 02,
            // FF. "tail" continues at position 3, so its 't' (0x74) is XORed with 0x02 and travels
            // as 0x76.
            return p.writeAll(fd, std::string("\xFF\x02\xFF", 3) + xorStream("tail", key(serverNumber), 3));
        })
        .halfClose()
        .readUntilClosed();
    {
        // The inner scope destroys the portal before finish(), since the peer reads until the
        // client closes.
        OMBXLayerSocketPortal portal = negotiateClient(peer.listen());
        EXPECT_STREQ(portal.socketType(), "OmbrixSecure");
        EXPECT_EQ(portal.sendAtLeast("AB", 2), 2);
        EXPECT_EQ(portal.sendAtLeast("", 0), 0);  // nothing on the wire, position unchanged
        // A negative count sends nothing and must not move the position either: the next 'C' is
        // expected at position 2, under the low key byte.
        EXPECT_EQ(portal.sendAtLeast("C", -3), 0);
        EXPECT_EQ(portal.sendAtLeast("C", 1), 1);
        char buffer[16] = {0};
        // Three zero bytes enciphered by the server's key: low, second, low.
        ASSERT_EQ(portal.recvAtLeast(buffer, 3), 3);
        EXPECT_EQ(std::string(buffer, 3), std::string(3, '\0'));
        // The peer closes after 4 more bytes: a receive of 10 deciphers those 4.
        ASSERT_EQ(portal.recvAtLeast(buffer, 10), 4);
        EXPECT_EQ(std::string(buffer, 4), "tail");
    }
    EXPECT_TRUE(peer.finish()) << peer.failure();
    // The client's number on the wire: 4 bytes, big-endian, random + offset.
    EXPECT_NE(clientNumber, 0u);
}

TEST_F(HandKeys, ServerSendsItsNumberFirstAndEnciphersWithIt)
{
    OMBXSocketListener listener;
    listener.listen("127.0.0.1", 0);
    const uint32_t clientNumber = 0x01020304;
    std::string failure;
    ScriptPeer client;
    // The client names Unsecure first, yet OmbrixSecure is expected: the order in the server's own
    // list decides.
    client.send(kPreamble + "Unsecure OmbrixSecure\n")
        .expect("OK\nOmbrixSecure\n")
        .custom([&](int fd, ScriptPeer& p) {
            // The server's number comes before the client sends its own.
            std::string number;
            std::string f = p.readExactly(fd, 4, number);
            if (!f.empty())
                return f;
            uint32_t serverNumber = fromBigEndian(number);
            // The number and the first enciphered bytes go out in one write, so the server must
            // take exactly four bytes as the number and leave the rest to the stream.
            f = p.writeAll(fd, bigEndian(clientNumber) + xorStream("ping", key(clientNumber), 0));
            if (!f.empty())
                return f;
            std::string got;
            f = p.readExactly(fd, 4, got);
            if (!f.empty())
                return f;
            // The number sent in plain does not count towards the position, so the server's first
            // enciphered byte is at 0.
            return got == xorStream("pong", key(serverNumber), 0) ? std::string()
                                                                  : std::string("server stream differs");
        })
        .readUntilClosed();
    client.connect(listener.port());
    OMBXSocket accepted = listener.accept(5000);
    // The preamble has to be taken off the stream before CreateSocket, which goes on to read the
    // client's offer.
    ASSERT_TRUE(OMBXLayerSocketFactory::RecvPreamble(accepted));
    {
        OMBXLayerSocketPortal portal = OMBXLayerSocketFactory::instance()->CreateSocket(
            OMBXLayerSocketPortal::SERVER, accepted, "OmbrixSecure Unsecure");
        EXPECT_STREQ(portal.socketType(), "OmbrixSecure");
        char buffer[4];
        ASSERT_EQ(portal.recvAtLeast(buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "ping");
        EXPECT_EQ(portal.sendAtLeast("pong", 4), 4);
    }
    EXPECT_TRUE(client.finish()) << client.failure();
}

TEST_F(HandKeys, ASubclassCarriesTheExchangeAndTheCipherThroughItsOwnTransfers)
{
    const uint32_t clientNumber = 0x00000100;
    // The whole input is laid out beforehand: the client's number in plain, then "tail" enciphered
    // from position 0. What the server writes collects in sent().
    KVMemorySocket plain(bigEndian(clientNumber) + xorStream("tail", key(clientNumber), 0));
    KVMemorySecureSocket server(OMBXLayerSocketPortalImpl::SERVER, plain);
    server.exchange();
    EXPECT_EQ(server.peerNumber(), clientNumber);
    // An assertion that stops the test, because the substr(4) below counts on these four bytes
    // being there.
    ASSERT_EQ(plain.sent(), bigEndian(server.exchangeNumber()));

    char buffer[16] = {0};
    // Ten bytes are asked for but the input ends after four, so the short count is returned and
    // those four are deciphered.
    ASSERT_EQ(server.recvAtLeast(buffer, 10), 4);
    EXPECT_EQ(std::string(buffer, 4), "tail");
    EXPECT_EQ(server.sendAtLeast("AB", 2), 2);
    EXPECT_EQ(plain.sent().substr(4), xorStream("AB", key(server.exchangeNumber()), 0));

    KVMemorySocket shortNumber(std::string("\x12\x34", 2));
    KVMemorySecureSocket client(OMBXLayerSocketPortalImpl::CLIENT, shortNumber);
    try {
        client.exchange();
        ADD_FAILURE() << "a number of two bytes was taken";
    } catch (const KVATUException& e) {
        EXPECT_EQ(e.GetError(), 10016);
    }
    EXPECT_EQ(shortNumber.sent(), "");  // the client waits for the server's number first
}

TEST(SecureSocket, KeyExchangeFailuresAre10016AndCloseTheSocketOnce)
{
    const std::string prefix = "Failed to exchange keys for OmbrixSecure encryption. Aborting connection: ";
    // Without a reset the peer shuts down its sending side, and the message states how many of the
    // 4 bytes came. A reset surfaces as a socket error instead, and its text follows the same
    // prefix.
    const struct {
        const char* name;
        std::string number;  // what the peer sends of its number
        bool reset;
        std::string text;
    } rows[] = {
        {"two of four bytes", "\x12\x34", false, prefix + "the peer's number did not arrive whole (2 of 4 bytes)"},
        {"no bytes", "", false, prefix + "the peer's number did not arrive whole (0 of 4 bytes)"},
        {"reset", "", true, prefix + OMBXSocketError::TextOfCode(10054)},
    };
    for (const auto& row : rows) {
        ScriptPeer peer;
        peer.expect(kPreamble + "OmbrixSecure\n").send("OK\nOmbrixSecure\n" + row.number);
        if (row.reset) {
            peer.reset();
        } else {
            // After the half close the peer goes on reading, so its script completes only once the
            // client has closed the socket.
            peer.halfClose().readUntilClosed();
        }
        uint16_t port = peer.listen();
        size_t descriptors = OpenDescriptorCount();
        const KVThrown e = ErrorOf([&] { negotiateClient(port); });
        EXPECT_TRUE(e.thrown) << row.name << ": negotiation succeeded";
        EXPECT_EQ(e.code, 10016) << row.name;
        EXPECT_EQ(e.level, KVATUErr::ERROR) << row.name;
        EXPECT_EQ(e.text, row.text) << row.name;
        EXPECT_TRUE(peer.finish()) << row.name << ": " << peer.failure();
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << row.name;
    }
}

TEST(SecureSocket, OwnClientAndServerTalkBothWaysInAnyChunks)
{
    OMBXSocketListener listener;
    listener.listen("127.0.0.1", 0);
    std::string upstream(5000, '\0');
    std::string downstream(7000, '\0');
    // Each byte depends on its index (1, 8, 15, ...), and the odd factor makes any 256 consecutive
    // bytes all different, so a lost, repeated or shifted byte shows in the comparison.
    for (size_t i = 0; i < upstream.size(); ++i)
        upstream[i] = static_cast<char>(i * 7 + 1);
    for (size_t i = 0; i < downstream.size(); ++i)
        downstream[i] = static_cast<char>(i * 13 + 5);

    std::string serverGot;
    std::string serverType;
    // The thread makes no test assertions; it fills serverGot and serverType, which are read only
    // after join(). If the preamble is not recognised both stay empty and the checks below fail.
    std::thread server([&] {
        OMBXSocket accepted = listener.accept(5000);
        if (!OMBXLayerSocketFactory::RecvPreamble(accepted))
            return;
        OMBXLayerSocketPortal portal = OMBXLayerSocketFactory::instance()->CreateSocket(
            OMBXLayerSocketPortal::SERVER, accepted, "OmbrixSecure Unsecure");
        serverType = portal.socketType();
        // Receive in chunks of 1, 2, 3, ... while the client sends in others.
        char buffer[64];
        // Chunks run from 1 to 64 and start again at 1, so they never exceed the buffer. The
        // wanted count is cut to what is left, as asking for more would wait for bytes the client
        // does not send: by then it is waiting for the downstream data.
        for (int chunk = 1; serverGot.size() < upstream.size(); chunk = chunk % 64 + 1) {
            int want =
                static_cast<int>(std::min<size_t>(static_cast<size_t>(chunk), upstream.size() - serverGot.size()));
            int n = portal.recvAtLeast(buffer, want);
            if (n <= 0)
                break;
            serverGot.append(buffer, static_cast<size_t>(n));
        }
        portal.sendAtLeast(downstream.data(), static_cast<int>(downstream.size()));
        char end;
        portal.recvAtLeast(&end, 1);  // until the client closes
    });

    OMBXLayerSocketPortal portal = OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT,
                                                                                    connectTo(listener.port()), "best");
    EXPECT_STREQ(portal.socketType(), "OmbrixSecure");
    // Chunk sizes go 1, 4, 13, 40, 24, 73 and so on, at most 97, out of step with the server's.
    // Odd and even sizes mix, so calls begin on either key byte. The last chunk is cut to the
    // remainder.
    for (size_t at = 0, chunk = 1; at < upstream.size(); at += chunk, chunk = chunk * 3 % 97 + 1) {
        chunk = std::min(chunk, upstream.size() - at);
        ASSERT_EQ(portal.sendAtLeast(upstream.data() + at, static_cast<int>(chunk)), static_cast<int>(chunk));
    }
    std::string clientGot(downstream.size(), '\0');
    size_t at = 0;
    while (at < clientGot.size()) {
        int n = portal.recvAtLeast(&clientGot[at], 1);  // a byte at a time first, then the rest
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
        // After 11 single bytes the other 6989 are taken in one receive. Eleven is odd, so the
        // large block starts on the key's second byte.
        if (at == 11) {
            n = portal.recvAtLeast(&clientGot[at], static_cast<int>(clientGot.size() - at));
            at += static_cast<size_t>(n);
        }
    }
    // Dropping the connection ends the server's last receive. This must come before join(), which
    // would otherwise wait for a thread that waits for the client.
    portal = OMBXLayerSocketPortal();
    server.join();
    EXPECT_EQ(serverType, "OmbrixSecure");
    // Compared inside EXPECT_TRUE, so a failure does not print thousands of raw bytes.
    EXPECT_TRUE(serverGot == upstream);
    EXPECT_TRUE(clientGot == downstream);
}

// Receives of whatever has arrived, mixed with exact ones, give the bytes
// sent, deciphered in step, on either socket type; 0 once the peer closed.
TEST(SecureSocket, ReceivesOfWhatArrivedKeepTheStreamWhole)
{
    for (const char* type : {"OmbrixSecure", "Unsecure"}) {
        SCOPED_TRACE(type);
        OMBXSocketListener listener;
        listener.listen("127.0.0.1", 0);
        std::string downstream(20000, '\0');
        for (size_t i = 0; i < downstream.size(); ++i)
            downstream[i] = static_cast<char>(i * 13 + 5);
        std::thread server([&] {
            OMBXSocket accepted = listener.accept(5000);
            if (!OMBXLayerSocketFactory::RecvPreamble(accepted))
                return;
            OMBXLayerSocketPortal portal =
                OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::SERVER, accepted, type);
            // Chunk sizes go 1, 8, 57, 400, 802 and so on up to at most 1999, so some are larger
            // than the client's buffer of 1500. The portal is destroyed when the thread function
            // returns, which the client sees as the end of the stream.
            for (size_t at = 0, chunk = 1; at < downstream.size(); at += chunk, chunk = chunk * 7 % 1999 + 1) {
                chunk = std::min(chunk, downstream.size() - at);
                portal.sendAtLeast(downstream.data() + at, static_cast<int>(chunk));
            }
        });
        OMBXLayerSocketPortal portal = OMBXLayerSocketFactory::instance()->CreateSocket(
            OMBXLayerSocketPortal::CLIENT, connectTo(listener.port()), type);
        EXPECT_STREQ(portal.socketType(), type);
        std::string got;
        char buffer[1500];
        // Alternates between taking what has arrived, up to 1500 bytes, and asking for 5. As the
        // first kind may return any count, the next receive can start at an odd or an even
        // position. Near the end the request for 5 may come back shorter; those bytes are still
        // appended, and the next call returns 0.
        for (bool exact = false;; exact = !exact) {
            const int n = exact ? portal.recvAtLeast(buffer, 5) : portal.recvSome(buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        server.join();
        EXPECT_TRUE(got == downstream) << got.size();
        // The end of the stream is lasting: asking again still gives 0, as does a request for no
        // bytes.
        EXPECT_EQ(0, portal.recvSome(buffer, sizeof buffer));
        EXPECT_EQ(0, portal.recvSome(buffer, 0));
    }
}

TEST(SecureSocket, KeyGenerationIsNotedInTheErrorLogWhenThereIsOne)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    ScriptPeer peer;
    // Only one of the four number bytes arrives, so the exchange fails. The note about generated
    // keys is expected all the same, which means it is logged before the peer's number is
    // complete.
    peer.expect(kPreamble + "OmbrixSecure\n").send("OK\nOmbrixSecure\n\x01").halfClose().readUntilClosed();
    EXPECT_THROW(negotiateClient(peer.listen()), KVATUException);
    EXPECT_TRUE(peer.finish()) << peer.failure();
    std::vector<std::string> lines = errors.lines();
    bool noted =
        std::find(lines.begin(), lines.end(), "Secure socket: Generated private and public keys.") != lines.end();
    EXPECT_TRUE(noted);
    bool reported = false;
    // The failure is not only thrown: the error log must also hold a record with its code.
    for (const auto& r : errors.records())
        reported = reported || r.code == 10016;
    EXPECT_TRUE(reported);
}

TEST(SecureSocket, NamesAndTexts)
{
    EXPECT_STREQ(OMBXSecureSocketImpl::getTypeName(), "OmbrixSecure");
    EXPECT_STREQ(OMBXSecureSocketImpl::getTypeDescription(), "Proprietary Encrypted connection");
    // Built without a socket: the role defaults to CLIENT, and the number and position stay 0
    // because no exchange has run.
    OMBXSecureSocketImpl impl;
    EXPECT_STREQ(impl.socketType(), "OmbrixSecure");
    EXPECT_EQ(impl.role(), OMBXLayerSocketPortal::CLIENT);
    EXPECT_EQ(impl.exchangeNumber(), 0u);
    EXPECT_EQ(impl.sendPosition(), 0u);
    // Only the presence of these texts is checked, so their wording can change without touching
    // this test.
    EXPECT_NE(std::string(OMBXLegalTexts::getUSPatentText()), "");
    EXPECT_NE(std::string(OMBXLegalTexts::getOpenSSLText()), "");
}

}  // namespace
