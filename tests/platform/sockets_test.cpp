/*
 * Drives the socket calls over loopback against a scripted peer, which listens on a port it
 * returns and plays its steps in order. Each exchange creates, connects, uses and closes a
 * descriptor, then asks the peer whether its script was met. Addresses are passed in network byte
 * order, hence htonl, while ports are passed as listen returned them.
 */
#include "platform/sockets.h"

#include "support/script_peer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(PlatformSockets, ExchangesBytesWithTheScriptedPeer)
{
    ScriptPeer peer;
    peer.expect("ping").send("pong", true).halfClose().readUntilClosed();
    uint16_t port = peer.listen();
    ASSERT_NE(port, 0);

    int fd = OMBXSocketCreate();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(OMBXSocketConnect(fd, htonl(INADDR_LOOPBACK), port), 0);
    ASSERT_EQ(OMBXSocketSend(fd, "ping", 4), 4);
    std::string got;
    char buffer[8];
    long n;
    // TCP may deliver "pong" in pieces, so the loop gathers bytes until the peer's half-close
    // makes the receive return 0.
    while ((n = OMBXSocketRecv(fd, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(got, "pong");

    uint32_t address = 0;
    uint16_t peerPort = 0;
    ASSERT_EQ(OMBXSocketPeerEnd(fd, address, peerPort), 0);
    EXPECT_EQ(OMBXDottedQuad(address), "127.0.0.1");
    EXPECT_EQ(peerPort, port);
    // The script's last step reads until this side closes, so the close has to come before
    // finish().
    EXPECT_EQ(OMBXSocketClose(fd), 0);
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(PlatformSockets, SendAfterResetFailsWithoutKillingTheProcess)
{
    ScriptPeer peer;
    peer.expect("x").reset();
    uint16_t port = peer.listen();
    int fd = OMBXSocketCreate();
    ASSERT_EQ(OMBXSocketConnect(fd, htonl(INADDR_LOOPBACK), port), 0);
    ASSERT_EQ(OMBXSocketSend(fd, "x", 1), 1);
    EXPECT_TRUE(peer.finish()) << peer.failure();
    long n = 0;
    std::string big(65536, 'a');
    // A send may still succeed before the reset is noticed, so sending is repeated until one
    // fails. Writing to a broken connection raises SIGPIPE by default, which would end the process
    // before the checks below.
    for (int i = 0; i < 100 && n >= 0; ++i)
        n = OMBXSocketSend(fd, big.data(), big.size());
    EXPECT_LT(n, 0);
    EXPECT_TRUE(errno == ECONNRESET || errno == EPIPE);
    OMBXSocketClose(fd);
}

TEST(PlatformSockets, ShutdownFromAnotherThreadWakesABlockedReceive)
{
    ScriptPeer peer;
    peer.silent();
    uint16_t port = peer.listen();
    int fd = OMBXSocketCreate();
    ASSERT_EQ(OMBXSocketConnect(fd, htonl(INADDR_LOOPBACK), port), 0);
    // -2 is neither an end of stream nor the usual error result, so a receive that never stored
    // its answer would show.
    long got = -2;
    std::thread reader([&] {
        char c;
        got = OMBXSocketRecv(fd, &c, 1);
    });
    // The reader may not be blocked yet; after the shutdown a late receive returns 0 too. The
    // descriptor is closed after the join, so its number cannot be reused while the reader still
    // needs it.
    EXPECT_EQ(OMBXSocketShutdown(fd), 0);
    reader.join();
    EXPECT_EQ(got, 0);
    OMBXSocketClose(fd);
    peer.stop();
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(PlatformSockets, ConnectToAClosedPortIsRefused)
{
    uint16_t port = 0;
    // Port 0 lets the system pick a free port, stored in port; closing the listener then leaves it
    // with nobody listening.
    int listener = OMBXSocketListen(htonl(INADDR_LOOPBACK), 0, port);
    ASSERT_GE(listener, 0);
    OMBXSocketClose(listener);
    int fd = OMBXSocketCreate();
    EXPECT_EQ(OMBXSocketConnect(fd, htonl(INADDR_LOOPBACK), port), ECONNREFUSED);
    OMBXSocketClose(fd);
}

TEST(PlatformSockets, NamesAndAddressesConvert)
{
    EXPECT_EQ(OMBXParseDottedQuad("127.0.0.1"), htonl(INADDR_LOOPBACK));
    // The broadcast address has all bits set, the same value that reports a failed parse, so the
    // two cannot be told apart.
    EXPECT_EQ(OMBXParseDottedQuad("255.255.255.255"), OMBX_INADDR_NONE);
    EXPECT_EQ(OMBXParseDottedQuad("not an address"), OMBX_INADDR_NONE);
    EXPECT_EQ(OMBXParseDottedQuad(nullptr), OMBX_INADDR_NONE);
    EXPECT_EQ(OMBXResolveHostName("localhost"), htonl(INADDR_LOOPBACK));
    EXPECT_EQ(OMBXResolveHostName(""), OMBX_INADDR_NONE);
    EXPECT_EQ(OMBXDottedQuad(htonl(0x0A010203)), "10.1.2.3");
    std::string name;
    EXPECT_EQ(OMBXLocalHostName(name), 0);
    EXPECT_FALSE(name.empty());
}

TEST(PlatformSockets, ErrnoMapsOntoSocketCodes)
{
    // Errors without a counterpart in the table, such as EHOSTUNREACH, give 0, as does no error.
    const struct {
        int err;
        int code;
    } rows[] = {{ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {EPIPE, 10058},    {EBADF, 10038},
                {ENOTCONN, 10057},     {ETIMEDOUT, 10060},  {EHOSTUNREACH, 0}, {0, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(OMBXSocketErrorCode(r.err), r.code) << r.err;
}

}  // namespace
