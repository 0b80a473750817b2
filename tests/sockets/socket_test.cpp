/*
 * Checks the plain socket wrapper against a ScriptPeer on loopback: counted transfers, addresses,
 * options, error texts and shutdown from another thread. An OMBXSocket is a copyable handle;
 * copies share one descriptor and destruction closes nothing, so the tests close explicitly. Where
 * the peer's script reads until closed, that close has to come before finish(). Failures arrive as
 * OMBXSocketError, and the tests compare its text with the one errorOf() finds for a Winsock code.
 */
#include "sockets/socket.h"

#include "platform/sockets.h"
#include "support/script_peer.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

OMBXSocket connectTo(uint16_t port)
{
    OMBXSocket s;
    s.connect(OMBXInetAddr(port, "127.0.0.1"));
    return s;
}

std::string errorOf(int code) { return OMBXSocketError::TextOfCode(code); }

TEST(Socket, NonPositiveCountsMakeNoSystemCall)
{
    // An invalid socket would throw if the system were asked.
    OMBXSocket s;
    char buffer[4];
    EXPECT_EQ(s.recvAtLeast(buffer, 0), 0);
    EXPECT_EQ(s.recvAtLeast(buffer, -5), 0);
    EXPECT_EQ(s.sendAtLeast(buffer, 0), 0);
    EXPECT_EQ(s.sendAtLeast(buffer, -5), 0);
}

// recvAtLeast() keeps receiving until the count is reached or the peer closes. Asked for 10 bytes
// when only "abc" arrives, it returns 3; asked for 4 of ten, it takes no more than 4.
TEST(Socket, ReceivesExactCountsAcrossShortReadsAndStopsAtPeerClose)
{
    const struct {
        const char* name;
        // Sends the bytes one at a time, so that a single receive is unlikely to return them all.
        bool slowly;
        std::string sent;
        int asked;
        std::string expected;
    } rows[] = {
        {"three bytes then close", false, "abc", 10, "abc"},
        {"ten bytes one at a time", true, "0123456789", 10, "0123456789"},
        {"more than asked", false, "0123456789", 4, "0123"},
    };
    for (const auto& row : rows) {
        ScriptPeer peer;
        peer.send(row.sent, row.slowly).halfClose().readUntilClosed();
        OMBXSocket s = connectTo(peer.listen());
        char buffer[16] = {0};
        int n = s.recvAtLeast(buffer, row.asked);
        // Built from the returned count, so a wrong count fails as surely as wrong bytes.
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), row.expected) << row.name;
        s.close();
        EXPECT_TRUE(peer.finish()) << row.name << ": " << peer.failure();
    }
}

TEST(Socket, SendsEveryByte)
{
    std::string big(200000, 'x');
    // A repeating alphabet instead of one letter, so that most lost or misplaced pieces show up in
    // the peer's comparison.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    ScriptPeer peer;
    peer.expect(big);
    OMBXSocket s = connectTo(peer.listen());
    EXPECT_EQ(s.sendAtLeast(big.data(), static_cast<int>(big.size())), static_cast<int>(big.size()));
    EXPECT_TRUE(peer.finish()) << peer.failure();
    s.close();
}

TEST(Socket, NamesItsEnds)
{
    ScriptPeer peer;
    peer.readUntilClosed();
    uint16_t port = peer.listen();
    OMBXSocket s = connectTo(port);
    OMBXInetAddr far = s.getpeername();
    OMBXInetAddr near = s.getsockname();
    EXPECT_EQ(far.hostName(), "127.0.0.1");
    EXPECT_EQ(far.port(), port);
    EXPECT_EQ(near.hostName(), "127.0.0.1");
    // The format is near end, arrow, far end. The near port is picked by the system, so it has to
    // be read back from the socket.
    EXPECT_EQ(s.id(0), "127.0.0.1:" + std::to_string(near.port()) + "->127.0.0.1:" + std::to_string(port));
    s.close();
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(Socket, IdOfAnInvalidOrUnconnectedSocket)
{
    EXPECT_EQ(OMBXSocket().id(0), "invalid");
    // A real descriptor without a connection. id() turns the failed address lookup into text,
    // whereas getpeername() throws.
    OMBXSocket unconnected(OMBXSocketCreate());
    ASSERT_TRUE(unconnected.valid());
    EXPECT_EQ(unconnected.id(0), "Failed retreiving socket info: " + errorOf(10057));
    EXPECT_THROW(unconnected.getpeername(), OMBXSocketError);
    unconnected.close();
}

TEST(Socket, CloseTwiceThrowsTheNotASocketTextAndStaysInvalid)
{
    OMBXSocket s(OMBXSocketCreate());
    // The first close() marks the object invalid, so the second fails with the text for "not a
    // socket" and cannot hit a descriptor number that has been reused meanwhile.
    s.close();
    EXPECT_FALSE(s.valid());
    try {
        s.close();
        ADD_FAILURE() << "second close succeeded";
    } catch (const OMBXSocketError& e) {
        EXPECT_EQ(std::string(e.what()), errorOf(10038));
    }
    EXPECT_FALSE(s.valid());
}

TEST(Socket, CopiesShareTheHandleAndDestructionClosesNothing)
{
    size_t before = OpenDescriptorCount();
    OMBXSocket original(OMBXSocketCreate());
    {
        OMBXSocket copy(original);
        OMBXSocket assigned;
        assigned = copy;
        EXPECT_TRUE(assigned.valid());
    }
    // Both copies are gone by now, yet the descriptor is still open: only an explicit close()
    // gives it back.
    EXPECT_EQ(OpenDescriptorCount(), before + 1);
    original.close();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(Socket, ConnectFailuresLeaveTheSocketInvalidWithTheSystemText)
{
    uint16_t closedPort = 0;
    // Listening on port 0 and closing again yields a port that was free a moment ago, so the
    // connect below should be refused.
    int listener = OMBXSocketListen(OMBXParseDottedQuad("127.0.0.1"), 0, closedPort);
    ASSERT_GE(listener, 0);
    OMBXSocketClose(listener);

    // Taken after the listener is closed; both failed connects must return to this number, so each
    // has to close the descriptor it created.
    size_t before = OpenDescriptorCount();
    OMBXSocket s;
    try {
        s.connect(OMBXInetAddr(closedPort, "127.0.0.1"));
        ADD_FAILURE() << "connect succeeded";
    } catch (const OMBXSocketError& e) {
        EXPECT_EQ(std::string(e.what()), errorOf(10061));
    }
    EXPECT_FALSE(s.valid());
    // A host text that resolves to nothing connects to the all-ones address,
    // which the system refuses.
    EXPECT_THROW(s.connect(OMBXInetAddr(80, "255.255.255.255")), OMBXSocketError);
    EXPECT_FALSE(s.valid());
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(Socket, OptionsApplyToAConnectedSocketAndFailOnAClosedOne)
{
    ScriptPeer peer;
    peer.readUntilClosed();
    OMBXSocket s = connectTo(peer.listen());
    EXPECT_NO_THROW(s.setLinger(1, 0));
    EXPECT_NO_THROW(s.disableNagleAlgorithm());
    unsigned int before = 0;
    unsigned int after = 0;
    // Asks for less than the buffer already has, so nothing changes and both outputs hold the
    // current size.
    s.setMinRecvBufferSize(1, before, after);
    EXPECT_GT(before, 1u);
    EXPECT_EQ(before, after);  // never made smaller
    // The sum is worked out before the call overwrites before, so the request is 65536 above the
    // size just read.
    s.setMinRecvBufferSize(before + 65536, before, after);
    // Only growth is checked, because the system may round or cap the requested size.
    EXPECT_GT(after, before);
    s.close();
    EXPECT_TRUE(peer.finish()) << peer.failure();

    try {
        s.disableNagleAlgorithm();
        ADD_FAILURE() << "option set on a closed socket";
    } catch (const OMBXSocketError& e) {
        EXPECT_EQ(std::string(e.what()), errorOf(10038));
    }
    EXPECT_THROW(s.setLinger(1, 0), OMBXSocketError);
    EXPECT_THROW(s.setMinRecvBufferSize(1, before, after), OMBXSocketError);
}

TEST(Socket, ShutdownFromAnotherThreadWakesABlockedReceive)
{
    ScriptPeer peer;
    // The peer sends nothing, so the reader stays blocked until the shutdown.
    peer.silent();
    OMBXSocket s = connectTo(peer.listen());
    // Starts at -1 so that the 0 expected for an ended stream can only come from the receive.
    int got = -1;
    std::thread reader([&] {
        char buffer[8];
        got = s.recvAtLeast(buffer, 8);
    });
    // A sender on a third thread may still be writing; the kernel allows it.
    std::thread sender([&] {
        try {
            s.sendAtLeast("x", 1);
        } catch (const OMBXSocketError&) {
            // Shut down already: the send side may fail, which is fine here.
        }
    });
    sender.join();
    // Ends the stream but keeps the descriptor. Calling close() here could free its number for
    // reuse while the reader still waits on it.
    s.shutdown();
    // Joining first makes it safe to read got, which the other thread writes.
    reader.join();
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(s.valid());
    s.close();
    peer.stop();
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(Socket, ShutdownAlsoWakesASendBlockedOnAPeerThatReadsNothing)
{
    // Atomic because the test thread sets it while the peer's script polls it.
    std::atomic<bool> done{false};
    ScriptPeer peer;
    // The wait is capped at about 5000 ms, so the script ends even if the test never sets done.
    peer.custom([&](int, ScriptPeer&) {
        // Reads nothing, so the client's send fills the buffers and blocks.
        for (int waited = 0; !done && waited < 5000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::string();
    });
    OMBXSocket s = connectTo(peer.listen());
    // 33,554,432 bytes, chosen to exceed what the connection's buffers take in while the count
    // still fits an int.
    std::string big(32 * 1024 * 1024, 'z');
    int sent = -1;
    std::string error;
    std::thread sender([&] {
        try {
            sent = s.sendAtLeast(big.data(), static_cast<int>(big.size()));
        } catch (const OMBXSocketError& e) {
            error = e.what();
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // usually blocked by now; either way works
    s.shutdown();
    sender.join();
    // Both endings are allowed: the shutdown error, or a count short of the full size if some
    // bytes were taken first. A full count would mean that the send was never interrupted.
    EXPECT_TRUE(error == OMBXSocketError::TextOfCode(10058) || (sent >= 0 && sent < static_cast<int>(big.size())))
        << "sent " << sent << ", error '" << error << "'";
    // Lets the peer's script leave its loop; finish() would otherwise wait for the cap.
    done = true;
    s.close();
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(Socket, APeerResetIsThrownNotASignal)
{
    ScriptPeer peer;
    peer.expect("x").reset();
    OMBXSocket s = connectTo(peer.listen());
    ASSERT_EQ(s.sendAtLeast("x", 1), 1);
    // Finishing the script first makes sure the peer has already reset the connection when the
    // receive runs.
    ASSERT_TRUE(peer.finish()) << peer.failure();
    char c;
    try {
        s.recvAtLeast(&c, 1);
        ADD_FAILURE() << "receive after reset succeeded";
    } catch (const OMBXSocketError& e) {
        EXPECT_EQ(std::string(e.what()), errorOf(10054));
    }
    // Sending on the dead connection fails with an error (no SIGPIPE).
    std::string big(65536, 'a');
    bool threw = false;
    // A send on a reset connection may still succeed at first, so it is repeated up to 50 times
    // until one throws.
    for (int i = 0; i < 50 && !threw; ++i) {
        try {
            s.sendAtLeast(big.data(), static_cast<int>(big.size()));
        } catch (const OMBXSocketError& e) {
            threw = true;
            std::string text = e.what();
            // Either text is right: a reset reported directly, or EPIPE, which maps to the
            // shutdown text.
            EXPECT_TRUE(text == errorOf(10054) || text == errorOf(10058)) << text;
        }
    }
    EXPECT_TRUE(threw);
    s.close();
}

TEST(SocketError, ErrorTextsFollowTheCodeTable)
{
    // Codes missing from the table, such as 10059 and 0, share one fallback text.
    const struct {
        int code;
        const char* text;
    } rows[] = {
        {10004, "WSAEINTR: The blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall"},
        {10038, "WSAENOTSOCK: The descriptor is not a socket"},
        {10054, "WSAECONNRESET: The virtual circuit was reset by the remote side executing a hard or abortive close"},
        {10057, "WSAENOTCONN: Connection has been reset when SO_KEEPALIVE is set."},
        {10061, "WSAECONNREFUSED: The attempt to connect was forcefully rejected"},
        {10093, "WSANOTINITIALISED: A successful WSAStartup call must occur before using this function"},
        {10059, "Unknown socket error"},
        {0, "Unknown socket error"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(OMBXSocketError::TextOfCode(row.code), row.text) << row.code;
    // System errno values are translated to the Winsock texts; one without an entry, like
    // EHOSTUNREACH, gets the same fallback.
    EXPECT_STREQ(OMBXSocketError::TextOfErrno(EPIPE), "WSAESHUTDOWN: The socket has been shut down");
    EXPECT_STREQ(OMBXSocketError::TextOfErrno(EHOSTUNREACH), "Unknown socket error");
    // Called twice to show that repeating the initialization does not throw.
    OMBXSocket::initSocketAdapter();
    OMBXSocket::initSocketAdapter();
}

}  // namespace
