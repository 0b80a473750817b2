/*
 * Checks how a session reads its addresses, asks a proxy for a tunnel, and settles on a server or
 * gives up. The connecting cases build a session against a peer on loopback: the constructor does
 * the whole attempt, so success is an object to query and failure is a KVATUException whose code
 * and text are compared. Engine timing and preferences are shared by the whole process, so a test
 * that changes them sets them back at its end. Descriptors are counted before and after the
 * failing attempts, once session and peer are both gone.
 */
#include "engine/line/session_base.h"

#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "sockets/socket_listener.h"
#include "support/closed_port.h"
#include "support/http_proxy_process.h"
#include "support/log_test_support.h"
#include "support/script_peer.h"
#include "support/session_manager_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

// The host comes back even when the port is bad, but stays empty when there is no colon or nothing
// before it. The same split shows in the constructor's errors: "host" gives "Host not specified"
// and "host:69999" gives "Port not specified".
TEST(SessionBaseResolve, RefusesAddressesWithoutHostOrValidPort)
{
    struct Row {
        const char* address;
        bool ok;
        const char* host;
        unsigned short port;
    } rows[] = {
        {"host:4000", true, "host", 4000},
        {"host:65535", true, "host", 65535},
        {"host", false, "", 0},
        {":4000", false, "", 0},
        {"", false, "", 0},
        {"host:", false, "host", 0},
        {"host:abc", false, "host", 0},
        {"host:0", false, "host", 0},
        {"host:-1", false, "host", 0},
        {"host:69999", false, "host", 0},  // never cut to 16 bits (4464)
        {"host:12x", false, "host", 0},
    };
    for (const Row& r : rows) {
        KVATUString host;
        // Starts at 1, a value no row expects, so a refused address passes only if Resolve itself
        // writes the 0.
        unsigned short port = 1;
        EXPECT_EQ(r.ok, KVATISessionBase::Resolve(KVATUString(r.address), &host, &port)) << r.address;
        EXPECT_STREQ(r.host, host.c_str()) << r.address;
        EXPECT_EQ(r.port, port) << r.address;
    }
}

// A null secondary means there is none, while an empty one counts as given and is refused. In the
// last two rows the primary is well formed, so the secondary's text must come out and not a
// failure to connect.
TEST(SessionBaseAddresses, BadAddressesThrow142WithTheirText)
{
    struct Row {
        const char* primary;
        const char* secondary;
        const char* text;
    } rows[] = {
        {nullptr, nullptr, "Primary session manager was not specified"},
        {"host", nullptr, "Host not specified in primary session manager address \"host\""},
        {"host:69999", nullptr, "Port not specified in primary session manager address \"host:69999\""},
        {"host:1", "", "Host not specified in secondary session manager address \"\""},
        {"host:1", "other:x", "Port not specified in secondary session manager address \"other:x\""},
    };
    for (const Row& r : rows) {
        try {
            KVATISessionBase session(r.primary, r.secondary, 1, 1, "");
            ADD_FAILURE() << "accepted " << (r.primary ? r.primary : "<null>");
        } catch (const KVATUException& e) {
            EXPECT_EQ(KVATI_ERR_BAD_ADDRESS, e.GetError());
            EXPECT_STREQ(r.text, e.GetText());
        }
    }
}

// An empty agent leaves its header line out. Without strict, lineFeed chooses between CR LF and a
// bare LF after the request line, and the request still ends in two bare LFs when there is no
// agent; strict uses CR LF throughout, even where lineFeed is false.
TEST(SessionBaseProxy, BuildsTheConnectRequestOfEachForm)
{
    struct Row {
        const char* agent;
        bool lineFeed, strict;
        const char* request;
    } rows[] = {
        {"", false, false, "CONNECT h:4000 HTTP/1.0\n\n"},
        {"User-Agent: x", true, false, "CONNECT h:4000 HTTP/1.0\r\nUser-Agent: x\n\n"},
        {"User-Agent: x", false, false, "CONNECT h:4000 HTTP/1.0\nUser-Agent: x\n\n"},
        // The strict form ends the header block with an empty line.
        {"", false, true, "CONNECT h:4000 HTTP/1.0\r\n\r\n"},
        {"User-Agent: x", true, true, "CONNECT h:4000 HTTP/1.0\r\nUser-Agent: x\r\n\r\n"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.request, KVATISessionBase::ProxyRequest("h", 4000, r.agent, r.lineFeed, r.strict)) << r.request;
}

class SessionBaseProxyReply : public ::testing::Test {
protected:
    // Connects through a proxy that answers reply; the error text, "" on success.
    std::string connectThrough(const std::string& reply)
    {
        ScriptPeer proxy(3000);
        // Default settings carry no agent and ask for the plain form, so these are the exact bytes
        // expected. After its reply the peer reads on until the session's side closes.
        proxy.expect("CONNECT 127.0.0.1:4000 HTTP/1.0\n\n").send(reply).readUntilClosed();
        KVATISessionBase::ProxySettings settings;
        settings.address = "127.0.0.1:" + std::to_string(proxy.listen());
        std::string error;
        try {
            // The session lives only to the end of the try block, so its connection is closed
            // before finish. When the constructor throws there is no object to destroy, and the
            // constructor has to close the socket itself.
            KVATISessionBase session("127.0.0.1:4000", nullptr, 1, 1, "", settings);
        } catch (const KVATUException& e) {
            EXPECT_EQ(KVATI_ERR_CONNECT_FAILED, e.GetError());
            error = e.GetText();
        }
        proxy.finish();
        return error;
    }
};

TEST_F(SessionBaseProxyReply, AcceptsOnly200FromAnHttpReplyAndLeaksNoDescriptor)
{
    const size_t before = OpenDescriptorCount();
    // A refused status or an unknown reply is quoted whole in the error, line ends included. The
    // protocol name is matched by case, so "http/1.0 200 OK" fails despite its 200. The last reply
    // is 9,216 bytes without a line end, and it counts as a failed receive, with nothing quoted.
    struct Row {
        std::string reply;
        std::string error;
    } rows[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", ""},
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n",
         "incorrect status code (200 expected) : HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"},
        {"http/1.0 200 OK\r\n\r\n", "Error in reply from proxy: http/1.0 200 OK\r\n\r\n"},
        {std::string(9 * 1024, 'x'), "Error receiving response from proxy"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.error, connectThrough(r.reply)) << r.reply.substr(0, 40);
    // One count over all four rows, so a socket left open by the success or by a failure would
    // show here.
    EXPECT_EQ(before, OpenDescriptorCount());
}

TEST(SessionBaseConnect, FallsBackToTheSecondaryAfterTheDelay)
{
    KVATIEngineTiming::Values fast;
    // Shortens the wait between the failed primary and the secondary to 10 ms, to keep the test
    // quick.
    fast.secondaryDelayMs = 10;
    KVATIEngineTiming::Set(fast);
    KVClosedPort closed;
    const std::string primary = "127.0.0.1:" + std::to_string(closed.port());
    OMBXSocketListener secondary;
    // Port 0 lets the system pick a free port, read back below. Nothing here accepts: the system
    // completes the connection from the listen queue, which is enough for a session that
    // negotiates nothing.
    secondary.listen("127.0.0.1", 0);
    const std::string secondaryAddress = "127.0.0.1:" + std::to_string(secondary.port());
    {
        KVATISessionBase session(primary.c_str(), secondaryAddress.c_str(), 1, 1, "");
        EXPECT_EQ(secondaryAddress, session.GetSessionManager().c_str());
        EXPECT_STREQ("127.0.0.1", session.GetSecondary());
        EXPECT_STREQ("None", session.GetCurrentConnectionMode());
    }
    // With no secondary to turn to, the primary's failure reaches the caller, as a warning and not
    // as an error.
    try {
        KVATISessionBase session(primary.c_str(), nullptr, 1, 1, "");
        ADD_FAILURE() << "connected to a closed port";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_CONNECT_FAILED, e.GetError());
        EXPECT_EQ(KVATUErr::WARNING, e.GetErrorLevel());
    }
    // The values are shared by the process, and the 10 ms delay would otherwise stay in force for
    // later tests.
    KVATIEngineTiming::Reset();
}

}  // namespace

namespace {

// A server that accepts and then says nothing, in front of the session or of
// the socket-type negotiation, fails the attempt at the time limit with 143
// and leaves no descriptor open.
TEST(SessionBaseConnect, ASilentServerIsAFailedAttemptAtTheTimeLimit)
{
    KVATIEngineTiming::Values fast;
    fast.connectTimeoutMs = 200;
    KVATIEngineTiming::Set(fast);
    struct Row {
        const char* name;
        bool proxy;
        SessionManagerPeer::Handshake handshake;
    } rows[] = {
        {"silent negotiation", false, SessionManagerPeer::Handshake::Silent},
        {"silent proxy", true, SessionManagerPeer::Handshake::Auto},
    };
    for (const Row& r : rows) {
        // Counted before the peer exists. The inner block ends the peer's life as well as the
        // session's before the second count, so the peer's own sockets don't blur the result.
        const size_t before = OpenDescriptorCount();
        {
            SessionManagerPeer::Options options;
            options.handshake = r.handshake;
            options.proxyFront = r.proxy;
            // The empty reply keeps the proxy front silent after the request; the row without a
            // proxy doesn't depend on it.
            options.proxyReply = "";
            SessionManagerPeer peer(options);
            KVATISessionBase::ProxySettings proxy;
            if (r.proxy)
                proxy.address = peer.address();
            const auto start = std::chrono::steady_clock::now();
            try {
                KVATISessionBase session(r.proxy ? "127.0.0.1:1" : peer.address().c_str(), nullptr, 1, 1, "Unsecure",
                                         proxy);
                ADD_FAILURE() << r.name << ": connected";
            } catch (const KVATUException& e) {
                EXPECT_EQ(KVATI_ERR_CONNECT_FAILED, e.GetError()) << r.name << ": " << e.GetText();
            }
            // The limit is 200 ms; 3 seconds leaves room for a slow machine and still catches an
            // attempt that ignores the limit.
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << r.name;
        }
        EXPECT_EQ(before, OpenDescriptorCount()) << r.name;
    }
    KVATIEngineTiming::Reset();
}

}  // namespace

namespace {

// Through tinyproxy on loopback, both forms of the request open the tunnel
// and the socket-type negotiation runs through it; the strict form ends its
// header block with the empty line HTTP asks for.
TEST(SessionBaseProxy, ARealProxyTunnelsTheSessionWithEitherRequestForm)
{
    KVHttpProxyProcess proxy;
    if (!proxy.available())
        GTEST_SKIP() << "no real proxy: " << proxy.failure();
    SessionManagerPeer peer;
    KVTestDirectory directory;
    // The peer is shared by both rounds and its count runs on, so the first round waits for 1
    // session and the second for 2.
    size_t sessions = 0;
    for (const char* strict : {"0", "1"}) {
        SCOPED_TRACE(std::string("ProxyStrictlyHTTP=") + strict);
        const std::string profile = directory.file(std::string("strict") + strict + ".ini");
        std::ofstream(profile) << "[Features]\nProxyStrictlyHTTP=" << strict << "\n";
        // The request form comes from the preferences and not from the proxy settings, so the
        // profile has to be loaded before the session is built.
        KVATIPreferences::instance().loadProfile(profile.c_str());
        KVATISessionBase::ProxySettings settings;
        settings.address = proxy.address();
        settings.userAgent = "User-Agent: libOMBX-test";
        try {
            KVATISessionBase session(peer.address().c_str(), nullptr, 1, 1, "Unsecure", settings);
            EXPECT_STREQ("Unsecure", session.GetCurrentConnectionMode());
            EXPECT_TRUE(peer.waitForSessions(++sessions, 5000));
        } catch (const KVATUException& e) {
            // Records the failure without leaving the loop, so the strict form is still tried when
            // the plain one fails.
            ADD_FAILURE() << e.GetError() << " " << e.GetText();
        }
    }
    // The preferences are one instance for the process; this load follows the loop so that its
    // last profile, with the strict form on, is not the one later tests start from.
    KVATIPreferences::instance().loadProfile(directory.file("none.ini").c_str());
}

}  // namespace
