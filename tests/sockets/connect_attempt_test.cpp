/*
 * Checks connection attempts in which the connect and the negotiation share one time limit and one
 * interrupt that another thread may raise. Most tests pass connectAndNegotiate to outcomeOf, which
 * turns a negotiated type or an exception into an Outcome that can be compared. The far end is a
 * ScriptPeer, which must be listening before the client starts and is checked with finish(), or a
 * FullListener that leaves the connect waiting. Descriptor counts are taken after that setup and
 * compared at the end, so a socket left open by a failed attempt shows up.
 */
#include "sockets/connect_attempt.h"

#include "platform/sockets.h"
#include "sockets/socket_factory.h"
#include "support/script_peer.h"
#include "utilities/errors/errors.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Built with an explicit length, so the text does not depend on a terminator or stop at a zero
// byte.
const std::string kPreamble(OMBXLayerSocketFactory::Preamble(), OMBXLayerSocketFactory::PREAMBLE_LENGTH);
// Expected texts are looked up by code, so the tests check which error ended an attempt and not
// its wording.
const std::string kTimedOut = OMBXSocketError::TextOfCode(10060);
const std::string kInterrupted = OMBXSocketError::TextOfCode(10004);

// What an attempt came to: the negotiated type, or the error's code (-1 for a
// socket error) and text.
struct Outcome {
    std::string type;
    int code = 0;
    std::string text;
};

// Runs the step and flattens its result. If it throws, the assignment to type never happens, so
// type stays empty; on success code stays 0 and text empty. An exception of another kind passes
// through and fails the test.
template <class Step>
Outcome outcomeOf(Step step)
{
    Outcome out;
    try {
        out.type = step();
    } catch (const KVATUException& e) {
        out.code = e.GetError();
        out.text = e.GetText();
    } catch (const OMBXSocketError& e) {
        out.code = -1;
        out.text = e.what();
    }
    return out;
}

// Connects and negotiates the offer within one attempt.
std::string connectAndNegotiate(OMBXConnectAttempt& attempt, uint16_t port, const char* offer)
{
    // The factory gets the bounded view and not the plain socket, so the negotiation runs on
    // whatever time the connect has left and obeys the same interrupt.
    OMBXSocket socket = attempt.connect(OMBXInetAddr(port, "127.0.0.1"));
    OMBXLayerSocketPortal portal =
        OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT, attempt.bounded(socket), offer);
    return portal.socketType();
}

// A listener whose accept queue is full: a further connect gets no answer, as
// with a host that drops the request.
class FullListener {
public:
    // Nothing accepts on this listener, so each connect that succeeds stays in its queue. Up to 16
    // attempts of 200 ms are made and the first socket error marks the queue as full: if two
    // succeed and the third fails, m_queued holds two sockets and m_full is true. If all 16
    // succeed, m_full stays false.
    FullListener()
    {
        m_listener = OMBXSocketListen(htonl(INADDR_LOOPBACK), 0, m_port, 0);
        for (int i = 0; i < 16 && !m_full; ++i) {
            OMBXConnectAttempt attempt(200, nullptr);
            try {
                m_queued.push_back(attempt.connect(OMBXInetAddr(m_port, "127.0.0.1")));
            } catch (const OMBXSocketError&) {
                m_full = true;
            }
        }
    }
    ~FullListener()
    {
        for (OMBXSocket& s : m_queued)
            s.close();
        OMBXSocketClose(m_listener);
    }
    // Must be checked before port() is used: with room in the queue a connect would succeed, and a
    // test of timeout or interrupt would have nothing to wait for.
    bool full() const { return m_full; }
    uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    bool m_full = false;
    std::vector<OMBXSocket> m_queued;
};

TEST(ConnectAttempt, ConnectsAndNegotiatesEachTypeWithinTheLimit)
{
    const struct {
        const char* offer;
        std::string reply;
        const char* type;
    } rows[] = {
        {"None", "", "None"},
        {"Unsecure", "OK\nUnsecure\n", "Unsecure"},
        {"OmbrixSecure", "OK\nOmbrixSecure\n" + std::string("\x01\x02\x03\x04", 4), "OmbrixSecure"},
    };
    for (const auto& row : rows) {
        ScriptPeer peer;
        // "None" has no reply to script: the type is settled without any answer from the peer.
        if (!row.reply.empty())
            peer.expect(kPreamble + row.offer + "\n").send(row.reply);
        peer.readUntilClosed();
        uint16_t port = peer.listen();
        OMBXConnectAttempt attempt(5000, nullptr);
        Outcome out = outcomeOf([&] { return connectAndNegotiate(attempt, port, row.offer); });
        EXPECT_EQ(out.type, row.type) << row.offer << ": " << out.text;
        EXPECT_TRUE(peer.finish()) << row.offer << ": " << peer.failure();
    }
}

TEST(ConnectAttempt, FailuresLeaveNoDescriptorOpen)
{
    // A port nobody listens on: take one and give it back.
    uint16_t closedPort = 0;
    OMBXSocketClose(OMBXSocketListen(htonl(INADDR_LOOPBACK), 0, closedPort));

    // A timeout shows up in two ways. During the handshake it arrives as a plain socket error,
    // hence -1; during the key exchange it is wrapped in a KVATUException whose text ends with the
    // same timeout text.
    const struct {
        const char* name;
        std::string reply;  // sent after the offer; the peer then stays silent
        const char* offer;
        int code;
        std::string text;
    } rows[] = {
        {"silent during the handshake", "", "Unsecure", -1, kTimedOut},
        {"silent during the key exchange", "OK\nOmbrixSecure\n", "OmbrixSecure", KVATU_ERR_KEY_EXCHANGE,
         "Failed to exchange keys for OmbrixSecure encryption. Aborting connection: " + kTimedOut},
        {"handshake refused", "ERROR\nno\n", "Unsecure", KVATU_ERR_HANDSHAKE,
         "ERROR in response to security handshake: no"},
    };
    for (const auto& row : rows) {
        ScriptPeer peer;
        peer.expect(kPreamble + row.offer + "\n").send(row.reply).readUntilClosed();
        uint16_t port = peer.listen();
        size_t before = OpenDescriptorCount();
        OMBXConnectAttempt attempt(300, nullptr);
        Outcome out = outcomeOf([&] { return connectAndNegotiate(attempt, port, row.offer); });
        EXPECT_EQ(out.code, row.code) << row.name;
        EXPECT_EQ(out.text, row.text) << row.name;
        EXPECT_TRUE(peer.finish()) << row.name << ": " << peer.failure();
        EXPECT_EQ(OpenDescriptorCount(), before) << row.name;
    }

    size_t before = OpenDescriptorCount();
    OMBXConnectAttempt refused(300, nullptr);
    Outcome out = outcomeOf([&] { return connectAndNegotiate(refused, closedPort, "None"); });
    EXPECT_EQ(out.text, OMBXSocketError::TextOfCode(10061));
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ConnectAttempt, ConnectToAHostThatDoesNotAnswerTimesOut)
{
    FullListener host;
    ASSERT_TRUE(host.full());
    // The listener and its queued sockets are already open here, so they count equally on both
    // sides of the comparison.
    size_t before = OpenDescriptorCount();
    OMBXConnectAttempt attempt(100, nullptr);
    Outcome out = outcomeOf([&] { return connectAndNegotiate(attempt, host.port(), "None"); });
    EXPECT_EQ(out.text, kTimedOut);
    // An exhausted limit reads as exactly 0, not as a negative remainder.
    EXPECT_EQ(attempt.remainingMs(), 0);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ConnectAttempt, InterruptFromAnotherThreadEndsAConnectInProgress)
{
    FullListener host;
    ASSERT_TRUE(host.full());
    OMBXSocketInterrupt interrupt;
    size_t before = OpenDescriptorCount();
    // A limit far beyond the interrupt: the error tells which one ended it.
    OMBXConnectAttempt attempt(60000, &interrupt);
    // The 50 ms let the connect start waiting first. Should the raise come earlier, the outcome is
    // the same, because a raised interrupt stays raised until it is cleared.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        interrupt.raise();
    });
    Outcome out = outcomeOf([&] { return connectAndNegotiate(attempt, host.port(), "None"); });
    // Joined before the checks, since the thread refers to the local interrupt and destroying a
    // joinable std::thread ends the program.
    stopper.join();
    EXPECT_EQ(out.text, kInterrupted);
    EXPECT_TRUE(attempt.interrupted());
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ConnectAttempt, InterruptFromAnotherThreadEndsANegotiationInProgress)
{
    OMBXSocketInterrupt interrupt;
    ScriptPeer peer;
    // The peer's own thread raises the interrupt once the offer is in, while
    // the client waits for the reply that never comes.
    peer.expect(kPreamble + "Unsecure\n")
        .custom([&](int, ScriptPeer&) {
            // The empty string returned below tells the script that this step succeeded.
            interrupt.raise();
            return std::string();
        })
        .readUntilClosed();
    uint16_t port = peer.listen();
    size_t before = OpenDescriptorCount();
    // With -1 as the limit, only the interrupt is expected to end the wait.
    OMBXConnectAttempt attempt(-1, &interrupt);
    Outcome out = outcomeOf([&] { return connectAndNegotiate(attempt, port, "Unsecure"); });
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.text, kInterrupted);
    EXPECT_TRUE(peer.finish()) << peer.failure();
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(ConnectAttempt, ARaisedInterruptFailsLaterAttemptsUntilCleared)
{
    ScriptPeer peer;
    peer.readUntilClosed();
    uint16_t port = peer.listen();
    OMBXSocketInterrupt interrupt;
    interrupt.raise();
    // Raised twice but cleared once below: the interrupt is a state, not a count.
    interrupt.raise();
    {
        OMBXConnectAttempt attempt(-1, &interrupt);
        EXPECT_EQ(outcomeOf([&] { return connectAndNegotiate(attempt, port, "None"); }).text, kInterrupted);
    }
    interrupt.clear();
    EXPECT_FALSE(interrupt.raised());
    OMBXConnectAttempt attempt(5000, &interrupt);
    EXPECT_EQ(outcomeOf([&] { return connectAndNegotiate(attempt, port, "None"); }).type, "None");
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(ConnectAttempt, BoundedViewTransfersExactCountsAndStopsAtPeerClose)
{
    ScriptPeer peer;
    peer.expect("ping").send("pong!", true).halfClose().readUntilClosed();
    uint16_t port = peer.listen();
    OMBXConnectAttempt attempt(5000, nullptr);
    OMBXSocket socket = attempt.connect(OMBXInetAddr(port, "127.0.0.1"));
    OMBXBoundedSocket bounded = attempt.bounded(socket);
    EXPECT_EQ(bounded.sendAtLeast("ping", 4), 4);
    char buffer[16] = {0};
    EXPECT_EQ(bounded.recvAtLeast(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "pong!");
    // The peer has shut down its sending side, so a receive of 3 reports 0 and does not throw or
    // wait out the limit.
    EXPECT_EQ(bounded.recvAtLeast(buffer, 3), 0);
    EXPECT_EQ(bounded.recvAtLeast(buffer, 0), 0);
    // The peer reads until the client closes, so finish() below depends on this close.
    socket.close();
    // A socket that was never connected is an error, unlike the 0 that means a closed peer.
    EXPECT_THROW(OMBXBoundedSocket(OMBXSocket(), attempt).recvAtLeast(buffer, 1), OMBXSocketError);
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

}  // namespace
