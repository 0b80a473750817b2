// Label: slow
// Opening and closing the session and the message calls, through the
// exported functions against the loopback session-manager peer. Each test
// runs in a process of its own, with its logs in a temporary directory and
// the engine's waits shortened.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "application/application_object.h"
#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "protocol/session/component_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/trace_route_message.h"
#include "support/api_process_test_support.h"
#include "support/session_manager_peer.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Peer = SessionManagerPeer;
using Clock = std::chrono::steady_clock;

const char* const kSessionLost = "Status [Session Lost]";
const char* const kSessionRestored = "Status [Session Restored]";

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

Peer::Predicate Ratify(unsigned int kind)
{
    return [=](const KVPeerMessage& m) { return m.type == KVATPRatifyMessage::MESSAGE_TYPE && m.subtype == kind; };
}

std::unique_ptr<KVATPMessage> Heartbeat(unsigned short interval, unsigned short missCount)
{
    return std::make_unique<KVATPRatifyMessage>(interval, missCount);
}

// A message whose dispatch fails with an error that is not the library's.
class FailingMessage : public KVATPMessage {
public:
    explicit FailingMessage(bool libraryKind) : KVATPMessage(99, 0, 1), m_libraryKind(libraryKind) {}
    TimestampDetails GetTimestampDetails() const override
    {
        if (m_libraryKind)
            throw KVATUXmsg("lock failed", false);
        throw std::runtime_error("not the library's");
    }

private:
    bool m_libraryKind;
};

class SessionApi : public KVApiSessionTest {
protected:
    int open(Peer& peer, const char* secondary = nullptr)
    {
        return KVATIOpenSession(peer.address().c_str(), secondary, nullptr);
    }
    // Dispatches on this thread until the topic output holds `line` `count`
    // times; false after timeoutMs.
    bool dispatchUntil(const std::string& line, size_t count = 1, int timeoutMs = 5000)
    {
        return pumpUntil([&] { return Occurrences(topics(), line) >= count; }, timeoutMs);
    }
    // The transaction log's text.
    std::string transactions() const
    {
        const std::string path = fileStartingWith("OMBX_transaction");
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool returnsWithin(const std::function<void()>& call, std::chrono::milliseconds limit)
    {
        const auto start = Clock::now();
        call();
        return Clock::now() - start < limit;
    }
};

}  // namespace

TEST_F(SessionApi, OpensAndClosesWithTheUsersNotice)
{
    Peer peer;
    ASSERT_EQ(0, open(peer));
    EXPECT_EQ(KVATIApp::sessionOpen, KVATIApp::applicationState());
    EXPECT_EQ(peer.address(), KVATIApp::Instance()->GetIdentification().sdkConnectedSM().c_str());
    ASSERT_NE(nullptr, KVATIGetSessionManagerName());
    EXPECT_EQ(peer.address(), KVATIGetSessionManagerName());
    EXPECT_NE(std::string::npos, topics().find("Session established : " + peer.address()));

    EXPECT_EQ(KVATI_ERR_SESSION_EXISTS, open(peer));
    EXPECT_STREQ("Session already exists", KVATIGetLastError());

    KVATICloseSession();
    EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
    const auto notice = peer.waitFor(Peer::OfType(KVATPComponentMessage::MESSAGE_TYPE), 5000);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(peer.waitForEnd(notice->connection, 5000));
    EXPECT_EQ(nullptr, KVATIGetSessionManagerName());

    ASSERT_EQ(0, open(peer)) << "a closed session opens again";
    EXPECT_TRUE(peer.waitForSessions(2, 5000));
    const std::string record = transactions();
    EXPECT_NE(std::string::npos, record.find("Session Manager: Open Session")) << record;
    EXPECT_NE(std::string::npos, record.find("\tPrimary\t\t[" + peer.address() + "]")) << record;
    EXPECT_NE(std::string::npos, record.find("\tCurrent SM\t[" + peer.address() + "]")) << record;
}

TEST_F(SessionApi, OpenWithoutAddressesRecordsThemAsNullAndFails)
{
    EXPECT_EQ(KVATI_ERR_BAD_ADDRESS, KVATIOpenSession(nullptr, nullptr, nullptr));
    EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
    const std::string record = transactions();
    EXPECT_NE(std::string::npos, record.find("\tPrimary\t\t[<null>]\n")) << record;
    EXPECT_NE(std::string::npos, record.find("\tSecondary\t[<null>]\n")) << record;
    EXPECT_NE(std::string::npos, record.find("\tCompany\t\t[<unspecified>]\n")) << record;
}

// The server's answer to the offer decides the socket type; a refusal or an
// unknown answer leaves no session, and the next open works.
TEST_F(SessionApi, EachHandshakeVariantOpensOrFailsWithItsCode)
{
    struct Row {
        const char* mode;
        Peer::Handshake handshake;
        const char* serverTypes;
        int result;
        const char* socketType;
    } rows[] = {
        {"None", Peer::Handshake::Auto, "Unsecure OmbrixSecure", 0, "None"},
        {"Unsecure", Peer::Handshake::Auto, "Unsecure OmbrixSecure", 0, "Unsecure"},
        {"OmbrixSecure", Peer::Handshake::Auto, "Unsecure OmbrixSecure", 0, "OmbrixSecure"},
        {"Best", Peer::Handshake::Auto, "OmbrixSecure Unsecure", 0, "OmbrixSecure"},
        {"Unsecure", Peer::Handshake::Error, "Unsecure", KVATI_ERR_INVALID_SOCKET_TYPE, ""},
        {"Unsecure", Peer::Handshake::UnknownReply, "Unsecure", KVATI_ERR_INVALID_SOCKET_TYPE, ""},
        {"Unsecure", Peer::Handshake::UnknownType, "Unsecure", KVATI_ERR_SOCKET_TYPE_UNSUPPORTED, ""},
        {"Unsecure", Peer::Handshake::Silent, "Unsecure", KVATI_ERR_CONNECT_FAILED, ""},
    };
    KVATIEngineTiming::Values timing = KVATIEngineTiming::Get();
    timing.connectTimeoutMs = 300;
    KVATIEngineTiming::Set(timing);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.mode) + " / " + std::to_string(static_cast<int>(r.handshake)));
        Peer::Options options;
        options.handshake = r.handshake;
        options.serverTypes = r.serverTypes;
        Peer peer(options);
        ASSERT_EQ(0, KVATISelectConnectionMode(r.mode));
        EXPECT_EQ(r.result, open(peer));
        if (r.result == 0) {
            ASSERT_TRUE(peer.waitForSessions(1, 5000));
            EXPECT_EQ(r.socketType, peer.connections()[0].socketType);
            EXPECT_EQ(KVATIApp::sessionOpen, KVATIApp::applicationState());
        } else {
            EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
        }
        KVATICloseSession();
    }
}

TEST_F(SessionApi, ThroughTheProxyFrontTheSessionWorks)
{
    Peer::Options options;
    options.proxyFront = true;
    Peer peer(options);
    KVATISetProxy(peer.address().c_str(), "User-Agent: x");
    ASSERT_EQ(0, KVATIOpenSession("sm.example:4000", nullptr, nullptr));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    EXPECT_EQ("CONNECT sm.example:4000 HTTP/1.0\nUser-Agent: x\n\n", peer.connections()[0].proxyRequest);
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    EXPECT_TRUE(dispatchUntil("Unexpected Message type 3"));
    EXPECT_TRUE(peer.waitFor(Ratify(KVATPRatifyMessage::ERROR_REPLY), 5000));
    KVATICloseSession();

    Peer::Options refusing = options;
    refusing.proxyReply = "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n";
    Peer refuser(refusing);
    KVATISetProxy(refuser.address().c_str(), nullptr);
    EXPECT_EQ(KVATI_ERR_CONNECT_FAILED, KVATIOpenSession("sm.example:4000", nullptr, nullptr));
    EXPECT_NE(std::string::npos, std::string(KVATIGetLastError()).find("incorrect status code (200 expected) : "));
}

// The server announces interval 2 (of 50 ms here) and miss count 2: the
// client sends its own heartbeats with those values; when the server's stop,
// the monitor declares the loss, and the session comes back.
TEST_F(SessionApi, HeartbeatsGoBothWaysAndSilenceIsALoss)
{
    Peer peer;
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    // The server's heartbeats, every half interval, until the server goes silent.
    std::atomic<bool> beating{true};
    std::thread server([&] {
        const std::atomic<bool> never{false};
        while (beating) {
            peer.inject(Heartbeat(2, 2));
            KVATIEngineTiming::Wait(25, never);
        }
    });
    const auto sent = peer.waitFor(
        [](const KVPeerMessage& m) {
            return Ratify(KVATPRatifyMessage::HEARTBEAT)(m) && m.number(KVATPRatifyMessage::INTERVAL) == 2 &&
                   m.number(KVATPRatifyMessage::HEARTBEAT_MISS_COUNT) == 2;
        },
        5000);
    EXPECT_TRUE(sent) << "the client's heartbeats carry the announced values";
    EXPECT_TRUE(peer.waitFor(Ratify(KVATPRatifyMessage::HEARTBEAT), 5000, 3));
    beating = false;
    server.join();
    EXPECT_NE(std::string::npos, topics().find("Starting heartbeat monitoring at [2]"));
    EXPECT_EQ(0u, Occurrences(topics(), "Heartbeat lost")) << "heartbeats keep the connection while they come";
    ASSERT_TRUE(peer.waitForEnd(0, 5000)) << "silence ends the connection";
    EXPECT_NE(std::string::npos, topics().find("Heartbeat lost - initiating recovery"));
    EXPECT_TRUE(dispatchUntil(kSessionLost));
    EXPECT_TRUE(dispatchUntil(kSessionRestored));
    EXPECT_TRUE(peer.waitForSessions(2, 5000));
}

// Each loss reconnects to the address not in use, and the application sees
// one Session Lost, then one Session Restored.
TEST_F(SessionApi, RecoveryAlternatesBetweenTheAddresses)
{
    Peer::Options options;
    options.listeners = 2;
    Peer peer(options);
    ASSERT_EQ(0, open(peer, peer.address(1).c_str()));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    for (size_t loss = 1; loss <= 2; ++loss) {
        ASSERT_TRUE(peer.drop());
        ASSERT_TRUE(peer.waitForSessions(loss + 1, 5000));
        EXPECT_EQ(loss % 2, peer.connections()[loss].listener);
        EXPECT_TRUE(dispatchUntil(kSessionRestored, loss));
        const std::string text = topics();
        EXPECT_GE(Occurrences(text, kSessionLost), loss);
        EXPECT_LT(text.find(kSessionLost), text.rfind(kSessionRestored));
    }
    EXPECT_EQ(peer.address(0), KVATIGetSessionManagerName());
}

// The outbound thread is stuck in a send to a server that stopped reading;
// the requests behind it are rejected in their order when the connection
// goes, one "not sent" record each, then Session Lost.
TEST_F(SessionApi, AStalledQueueIsRejectedInOrderWhenTheConnectionGoes)
{
    Peer::Options options;
    options.receiveBuffer = 4096;
    Peer peer(options);
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.setStalled(true);
    const std::string line(30000, 'x');
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(0, KVATISendMessage("S", 0, 0, new KVATPTextMessage("S", "tag", line.c_str())));
    ASSERT_EQ(0, KVATISendMessage("S", 0, 0, new KVATPLoginMessage("B", "pw", 0u, nullptr, 1)));
    ASSERT_EQ(0, KVATISendMessage("S", 0, 0, new KVATPLogoutMessage("A", "S1", 0, "User request")));
    ASSERT_EQ(0, KVATISendMessage("S", 0, 0, new KVATPSetPasswordMessage("S1", "A", "a", "b", "b", nullptr)));
    ASSERT_TRUE(peer.drop());
    ASSERT_TRUE(dispatchUntil(kSessionLost, 1, 10000));
    const std::string text = topics();
    const size_t login = text.find("Rejecting login request for user [B]");
    const size_t logout = text.find("Rejecting logout request for session [S1]");
    const size_t password = text.find("Rejecting set password request for session [S1]");
    ASSERT_NE(std::string::npos, login) << text.substr(0, 2000);
    ASSERT_NE(std::string::npos, logout);
    ASSERT_NE(std::string::npos, password);
    EXPECT_LT(login, logout);
    EXPECT_LT(logout, password);
    EXPECT_LT(password, text.find(kSessionLost));
    const std::string record = transactions();
    EXPECT_GE(Occurrences(record, "] not sent\n"), 3u);
    EXPECT_TRUE(dispatchUntil(kSessionRestored));
}

TEST_F(SessionApi, MessageCallsAnswerTheirCodes)
{
    // Before any session a wait without limit blocks rather than fails.
    std::atomic<int> waited{-1};
    std::thread waiter([&] { waited = KVATIWaitMessage(0); });
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIGetMessage());
    EXPECT_STREQ("No message to process", KVATIGetLastError());
    EXPECT_EQ(-1, waited.load());

    Peer peer;
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    waiter.join();
    EXPECT_EQ(0, waited.load());

    const auto start = Clock::now();
    EXPECT_EQ(KVATI_ERR_TIMED_OUT, KVATIWaitMessage(100));
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIWaitPeekMessage(0));
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIPeekMessage());

    // A text for a session nobody has: the library's own error and its code.
    peer.inject(std::make_unique<KVATPTextMessage>("S9", "tag", "hello"));
    ASSERT_EQ(0, KVATIWaitPeekMessage(5000));
    EXPECT_EQ(0, KVATIPeekMessage());
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATIGetMessage());
    EXPECT_STREQ("Ignoring text message for session S9 (cannot identify login)", KVATIGetLastError());

    // Errors that are not the library's: 188 while waiting, 134 from a get;
    // the next call works.
    KVATIApp::InboundQueue& queue = KVATIApp::Instance()->GetInboundQueue();
    for (bool libraryKind : {false, true}) {
        queue.write(new FailingMessage(libraryKind));
        EXPECT_EQ(KVATI_ERR_INVALID_STATE, KVATIWaitMessage(1000));
        EXPECT_STREQ("Message processing failed", KVATIGetLastError());
        queue.write(new FailingMessage(libraryKind));
        EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIGetMessage());
    }
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
}

// A trace route is echoed with the network hop of each direction; a message
// with no dispatch case goes back as unexpected; a guaranteed message is
// acknowledged after its dispatch, or refused when the dispatch fails.
TEST_F(SessionApi, EchoesTraceRoutesReturnsTheUnexpectedAndAcknowledges)
{
    Peer peer;
    // The echo's hop count and route type.
    std::promise<std::pair<unsigned int, unsigned int>> echo;
    peer.setAnswer(KVATPTraceRouteMessage::MESSAGE_TYPE, [&](const KVPeerMessage&, KVATPMessage& decoded) {
        auto* route = dynamic_cast<KVATPTraceRouteMessage*>(&decoded);
        if (route != nullptr)
            echo.set_value({route->GetHopCount(), static_cast<unsigned int>(route->GetRouteType())});
        return Peer::Messages();
    });
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));

    peer.inject(std::make_unique<KVATPTraceRouteMessage>(KVATPTraceRouteMessage::ADMIN, KVATPTSSessionId(), 3u, "S", 7,
                                                         KVATPRoutableMessage::TS_NOTIFY));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    std::future<std::pair<unsigned int, unsigned int>> echoed = echo.get_future();
    ASSERT_EQ(std::future_status::ready, echoed.wait_for(std::chrono::seconds(5)));
    const auto hopsAndRoute = echoed.get();
    EXPECT_EQ(2u, hopsAndRoute.first) << "a network hop each way";
    EXPECT_EQ(static_cast<unsigned int>(KVATPRoutableMessage::TS_POST), hopsAndRoute.second);

    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    const auto returned = peer.waitFor(Ratify(KVATPRatifyMessage::ERROR_REPLY), 5000);
    ASSERT_TRUE(returned);
    EXPECT_NE(std::string::npos, topics().find("Unexpected Message type 3"));

    KVATI_CMD_STATUS_DESC status{0, nullptr};
    const unsigned int acked =
        peer.inject(std::make_unique<KVATPSystemReplyMessage>(29, &status, nullptr, nullptr, nullptr, 0), 0x01);
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    const auto ack = peer.waitFor(Ratify(KVATPRatifyMessage::ACK), 5000);
    ASSERT_TRUE(ack);
    EXPECT_EQ(acked, ack->number(KVATPRatifyMessage::SEQNO)) << "names the acknowledged message";

    peer.inject(std::make_unique<KVATPTextMessage>("S9", "tag", "hello"), 0x01);
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATIWaitMessage(5000));
    EXPECT_TRUE(peer.waitFor(Ratify(KVATPRatifyMessage::NACK), 5000));
}

// A compressed body that cannot be inflated is logged once and returned to
// the server as unexpected, without its fields; the session goes on.
TEST_F(SessionApi, AMessageWhoseBodyCannotBeRestoredGoesBackUnread)
{
    Peer peer;
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    KVATPTextMessage text("S", "tag", std::string(500, 'a').c_str());
    text.SetFlags(KVATPMessage::COMPRESSED);
    const char* buffer = text.GetBuffer();
    std::string wire(buffer, text.GetBufferSize());
    const size_t deflated = KVATPMessage::GetHeaderSize() + 15;
    ASSERT_GT(wire.size(), deflated + 4) << "the body was compressed";
    for (size_t i = deflated; i < wire.size(); ++i)
        wire[i] = static_cast<char>(i * 31);
    peer.sendRaw(wire);
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    const auto returned = peer.waitFor(Ratify(KVATPRatifyMessage::ERROR_REPLY), 5000);
    ASSERT_TRUE(returned);
    EXPECT_EQ(12u, returned->number(KVATPRatifyMessage::MSGID));
    EXPECT_FALSE(returned->malformed);
    EXPECT_EQ(nullptr, returned->field(0xFF04)) << "no field of the broken body (its SESSIONID) is echoed";
    EXPECT_EQ(1u, Occurrences(topics(), "Malformed message body"));
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    EXPECT_TRUE(peer.waitFor(Ratify(KVATPRatifyMessage::ERROR_REPLY), 5000, 2));
}

// Several messages and the start of the next in one segment: each whole one
// is dispatched at once, the one cut short once its rest comes; when the line
// drops instead, the whole ones are still dispatched, before the loss, and the
// cut one is forgotten rather than joined to the next connection's bytes.
TEST_F(SessionApi, MessagesSharingASegmentAreEachDeliveredAndAHalfFrameWaitsOrGoes)
{
    Peer peer;
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    // Each logout is returned to the server as unexpected, with its sequence number.
    unsigned int seqno = 1000;
    auto frames = [&seqno](int count) {
        std::string wire;
        for (int i = 0; i < count; ++i) {
            KVATPLogoutMessage logout("U", "S", 0, "User request");
            logout.SetSeqno(++seqno);
            wire.append(logout.GetBuffer(), logout.GetBufferSize());
        }
        return wire;
    };
    const char* const unexpected = "Unexpected Message type 3";
    const size_t half = KVATPMessage::GetHeaderSize() + 3;
    const std::string wire = frames(4);
    const size_t cut = wire.size() / 4 * 3 + half;
    peer.sendRaw(wire.substr(0, cut));
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(0, KVATIWaitMessage(5000)) << i;
    EXPECT_EQ(KVATI_ERR_TIMED_OUT, KVATIWaitMessage(50)) << "half a message is not one";
    peer.sendRaw(wire.substr(cut));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    for (unsigned int i = 1; i <= 4; ++i) {
        const auto reply = peer.waitFor(Ratify(KVATPRatifyMessage::ERROR_REPLY), 5000, i);
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(1000 + i, reply->number(KVATPRatifyMessage::SEQNO)) << "in order, none lost";
    }
    EXPECT_EQ(4u, Occurrences(topics(), unexpected));

    const std::string next = frames(3);
    peer.sendRaw(next.substr(0, next.size() / 3 * 2 + half));
    ASSERT_TRUE(peer.close());
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    EXPECT_EQ(6u, Occurrences(topics(), unexpected));
    EXPECT_EQ(0u, Occurrences(topics(), kSessionLost)) << "the whole messages come before the loss";
    EXPECT_TRUE(dispatchUntil(kSessionRestored));
    EXPECT_NE(0u, Occurrences(topics(), kSessionLost));
    ASSERT_TRUE(peer.waitForSessions(2, 5000));
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    EXPECT_EQ(7u, Occurrences(topics(), unexpected)) << "the cut message never becomes one";
    EXPECT_EQ(0u, Occurrences(topics(), "Malformed message"));
}

// Messages that arrive together are queued together, yet each is signalled
// and counted for the queue's warning as if it came alone.
TEST_F(SessionApi, MessagesQueuedTogetherAreEachSignalledAndCountedForTheWarning)
{
    static std::atomic<int> signals{0};
    KVATISetNewMessageCallback([](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &signals);
    KVATIPreferences::instance().warnLimitInboundQ(2);
    Peer peer;
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    std::string wire;
    for (unsigned int i = 0; i < 5; ++i) {
        KVATPLogoutMessage logout("U", "S", 0, "User request");
        logout.SetSeqno(100 + i);
        wire.append(logout.GetBuffer(), logout.GetBufferSize());
    }
    peer.sendRaw(wire);
    const std::atomic<bool> never{false};
    for (int i = 0; i < 250 && signals.load() < 5; ++i)
        KVATIEngineTiming::Wait(20, never);
    EXPECT_EQ(5, signals.load());
    const std::string text = topics();
    EXPECT_EQ(1u, Occurrences(text, "Warning: Inbound message queue size [2]"));
    EXPECT_EQ(1u, Occurrences(text, "Warning: Inbound message queue size [4]"));
    EXPECT_EQ(0u, Occurrences(text, "Warning: Inbound message queue size [5]"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(0, KVATIWaitMessage(5000)) << i;
    KVATISetNewMessageCallback(nullptr, nullptr);
}

// Closing never waits on the server: not when it has gone silent, not when
// it has stopped reading while the outbound thread is inside a send.
TEST_F(SessionApi, CloseReturnsWhileTheServerIsSilentOrStalled)
{
    {
        Peer peer;
        ASSERT_EQ(0, open(peer));
        ASSERT_TRUE(peer.waitForSessions(1, 5000));
        peer.setSilent(true);
        EXPECT_TRUE(returnsWithin([] { KVATICloseSession(); }, std::chrono::seconds(3)));
    }
    Peer::Options options;
    options.receiveBuffer = 4096;
    Peer peer(options);
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.setStalled(true);
    const std::string line(30000, 'x');
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(0, KVATISendMessage("S", 0, 0, new KVATPTextMessage("S", "tag", line.c_str())));
    EXPECT_TRUE(returnsWithin([] { KVATICloseSession(); }, std::chrono::seconds(3)));
    EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
}

// The new-message callback may run on the library's threads; the status
// callbacks run inside the message calls, on the caller's thread.
TEST_F(SessionApi, TheNewMessageCallbackSignalsEachQueuedMessage)
{
    static std::atomic<int> signals{0};
    KVATISetNewMessageCallback([](void* data) { static_cast<std::atomic<int>*>(data)->fetch_add(1); }, &signals);
    Peer peer;
    ASSERT_EQ(0, open(peer));
    ASSERT_TRUE(peer.waitForSessions(1, 5000));
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    ASSERT_EQ(0, KVATIWaitMessage(5000));
    // The signal follows the queueing, so it may come after the dispatch.
    const std::atomic<bool> never{false};
    for (int i = 0; i < 250 && signals.load() == 0; ++i)
        KVATIEngineTiming::Wait(20, never);
    EXPECT_EQ(1, signals.load());
    KVATISetNewMessageCallback(nullptr, nullptr);
    peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
    ASSERT_EQ(0, KVATIWaitMessage(5000));
    EXPECT_EQ(1, signals.load());
}

// A loop thread outlives a close, goes on delivering after the next open,
// and ends when the library is unloaded.
TEST_F(SessionApi, ALoopThreadSurvivesCloseAndEndsAtUnload)
{
    EXPECT_EXIT(
        {
            const auto run = [] {
                Peer peer;
                std::thread([] { KVATIMessageLoop(); }).detach();
                if (KVATIOpenSession(peer.address().c_str(), nullptr, nullptr) != 0 || !peer.waitForSessions(1, 5000))
                    return 2;
                KVATICloseSession();
                if (KVATIOpenSession(peer.address().c_str(), nullptr, nullptr) != 0 || !peer.waitForSessions(2, 5000))
                    return 3;
                peer.inject(std::make_unique<KVATPLogoutMessage>("U", "S", 0, "User request"));
                if (!peer.waitFor(Ratify(KVATPRatifyMessage::ERROR_REPLY), 5000))
                    return 4;
                KVATICloseSession();
                return 0;
            };
            // The peer is gone before the exit; the loop thread ends while the library unloads.
            std::exit(run());
        },
        ::testing::ExitedWithCode(0), "");
}
