/*
 * Runs a scripted session manager on loopback and checks what it answers, records, injects and how
 * it ends connections. The client end goes through the library's own socket layer and message
 * classes, so framing and negotiation are exercised from both sides. The peer works concurrently
 * with the test, so a test first waits for a reply, a recorded message or a connection's end, and
 * then inspects the peer's lists. Tests build their own peers, which is why expected session ids,
 * sequence numbers and connection indexes start afresh.
 */
#include "support/session_manager_peer.h"

#include "platform/sockets.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "sockets/connect_attempt.h"
#include "sockets/socket_factory.h"
#include "support/script_peer.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr uint16_t kSessionId = 0xFF04;
constexpr uint16_t kCmd = 0xFF05;
// Upper limit in milliseconds for things that are expected to happen. Checks that nothing arrives
// pass a short time of their own, since they use it up in full.
constexpr int kWait = 5000;

// Derives from OMBXSocket to reach getSocket() and hand out the descriptor, which Client needs for
// its timed waits. Client keeps the number after this temporary copy is gone, so it relies on the
// copy's destruction leaving the connection open.
class FdOf : public OMBXSocket {
public:
    explicit FdOf(const OMBXSocket& s) : OMBXSocket(s) {}
    int fd() const { return getSocket(); }
};

// The client end, through the library's socket layer and message classes.
class Client {
public:
    // Connects and negotiates under one attempt, so a peer that stays silent cannot hang the test.
    // A refused port makes the constructor throw OMBXSocketError, which the refusal test relies
    // on.
    explicit Client(uint16_t port, const char* types = "None") : m_attempt(kWait, nullptr)
    {
        OMBXSocket socket = m_attempt.connect(OMBXInetAddr(port, "127.0.0.1"));
        m_portal = OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT,
                                                                    m_attempt.bounded(socket), types);
        m_fd = FdOf(m_portal.socket()).fd();
    }

    // Returns void because ASSERT_EQ needs it; a failed send therefore leaves this method but not
    // the calling test. The number is set before the bytes are fetched so that the frame carries
    // it, and one message can be sent again under a new number.
    void send(KVATPMessage& m, unsigned int seqno)
    {
        m.SetSeqno(seqno);
        char* bytes = m.GetBuffer();
        ASSERT_EQ(m_portal.sendAtLeast(bytes, static_cast<int>(m.GetBufferSize())),
                  static_cast<int>(m.GetBufferSize()));
    }

    // The next message, or null when none comes within the time or the
    // connection ends.
    std::unique_ptr<KVATPMessage> receive(int timeoutMs = kWait)
    {
        // The timeout covers the wait for the first bytes; the reads that follow are not limited
        // by timeoutMs.
        if (OMBXSocketWaitReadable(m_fd, timeoutMs) <= 0)
            return nullptr;
        char header[15];
        if (m_portal.recvAtLeast(header, 15) != 15)
            return nullptr;
        // The message is built in two steps: the 15 header bytes give the object and its data
        // size, then the data is read straight into the object and parsed by BuildInbound. A
        // message without data skips the second read.
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(header, 15));
        int size = m->GetDataSize();
        if (size > 0 && m_portal.recvAtLeast(m->GetData(), size) != size)
            return nullptr;
        KVATPMessage::BuildInbound(m.get());
        return m;
    }

    // What the next receive comes to: "data", "eof" or "reset".
    std::string end()
    {
        // A connection that stays open and quiet gives a fourth result, "timeout", so a wrong
        // ending fails the comparison instead of hanging.
        if (OMBXSocketWaitReadable(m_fd, kWait) <= 0)
            return "timeout";
        char c;
        // An ended connection also counts as readable, so the wait alone cannot tell the cases
        // apart. A one-byte read can: it yields the byte, comes back short at an orderly end, or
        // throws after a reset.
        try {
            return m_portal.recvAtLeast(&c, 1) == 1 ? "data" : "eof";
        } catch (const OMBXSocketError&) {
            return "reset";
        }
    }

    OMBXLayerSocketPortal& portal() { return m_portal; }

private:
    // Declared before the portal, so it is constructed first and destroyed last; the portal's
    // socket is bounded by this attempt.
    OMBXConnectAttempt m_attempt;
    OMBXLayerSocketPortal m_portal;
    int m_fd = -1;
};

std::string textField(KVATPMessage& m, uint16_t id)
{
    for (const BodyField& f : BodyFields(m))
        if (f.id == id)
            return f.text;
    // A marker rather than an empty string, so that a missing field differs from one that is
    // present but empty.
    return "<none>";
}

unsigned int commandOf(KVATPMessage& m)
{
    for (const BodyField& f : BodyFields(m))
        if (f.id == kCmd)
            return f.number;
    // Zero stands for a message without a command field; the commands expected below are all
    // nonzero.
    return 0;
}

std::unique_ptr<KVATPMessage> loginOf(const char* user, const char* password)
{
    return std::make_unique<KVATPLoginMessage>(user, password, KVATPLoginMessage::INITIAL, KVATPIdentInfo(""), 0u,
                                               nullptr, nullptr, true);
}

KVATPTradingSystemDetails tradingSystem(uint32_t id, const char* description)
{
    KVATPTradingSystemDetails d;
    d.tradingSystemId = id;
    d.description = description;
    d.source = "peer";
    return d;
}

TEST(SessionManagerPeer, FramesBothWaysAndAnswersEachRequestOverEverySocketType)
{
    for (const char* types : {"None", "Unsecure", "OmbrixSecure"}) {
        SCOPED_TRACE(types);
        // A new peer for each socket type restarts the counters, so each pass again expects
        // session S1, sequence 1 and connection 0.
        SessionManagerPeer peer;
        peer.setTradingSystems({tradingSystem(3, "Rates"), tradingSystem(7, "Credit")});
        peer.setSubscribableUsers({"bob", "carol"});
        Client client(peer.port(), types);

        auto login = loginOf("alice", "secret");
        client.send(*login, 500);
        std::unique_ptr<KVATPMessage> reply = client.receive();
        ASSERT_NE(reply, nullptr);
        auto* accepted = dynamic_cast<KVATPSystemReplyMessage*>(reply.get());
        ASSERT_NE(accepted, nullptr);
        EXPECT_EQ(accepted->GetCmd(), 1u);
        EXPECT_EQ(TextOrNull(accepted->GetSessionId()), "S1");
        EXPECT_EQ(TextOrNull(accepted->GetUsername()), "alice");
        ASSERT_EQ(accepted->GetNumTradingSystems(), 2u);
        EXPECT_EQ(accepted->GetTradingSystems().head->value->tradingSystemId, 3u);
        EXPECT_EQ(accepted->GetSeqno(), 1u);  // the peer's own counter

        std::optional<KVPeerMessage> recorded =
            peer.waitFor(SessionManagerPeer::OfType(KVATPLoginMessage::MESSAGE_TYPE), kWait);
        ASSERT_TRUE(recorded.has_value());
        // The record keeps the client's number, 500, while the reply carried 1: the two directions
        // count separately.
        EXPECT_EQ(recorded->seqno, 500u);
        EXPECT_EQ(recorded->connection, 0u);
        EXPECT_EQ(recorded->text(0xFF01), "alice");
        EXPECT_EQ(recorded->password(), "secret");
        EXPECT_EQ(peer.connections().at(0).socketType, types);

        const char* peers[] = {"bob"};
        // Each row pairs a request with the type and command of its reply. The rows are const, but
        // a const unique_ptr still gives a mutable message, which send() needs to set the sequence
        // number.
        const struct {
            const char* name;
            std::unique_ptr<KVATPMessage> request;
            unsigned short replyType;
            unsigned int replyCommand;
        } rows[] = {
            {"logout", std::make_unique<KVATPLogoutMessage>("alice", "S1", 0u, "User request"), 2, 30},
            {"logout peers", std::make_unique<KVATPLogoutPeersMessage>("alice", peers, 1u), 2, 44},
            {"set password", std::make_unique<KVATPSetPasswordMessage>("S1", "alice", "secret", "new", "new", nullptr),
             2, 67},
            {"subscribed users", std::make_unique<KVATPQuerySubscribeUserMessage>(57u, "alice", "S1"), 55, 192},
            {"release query",
             std::make_unique<KVATPAppReleaseMessage>("alice", "S1", 37u, 9u, nullptr, KVATPRoutableMessage::AM_POST),
             41, 144},
        };
        unsigned int seqno = 501;
        // One reply is read before the next request goes out, so an answer can be matched to its
        // row. The requests take numbers 501 to 505.
        for (const auto& row : rows) {
            client.send(*row.request, seqno++);
            std::unique_ptr<KVATPMessage> answer = client.receive();
            ASSERT_NE(answer, nullptr) << row.name;
            EXPECT_EQ(answer->GetType(), row.replyType) << row.name;
            EXPECT_EQ(commandOf(*answer), row.replyCommand) << row.name;
            // The peer supplies the session id itself: the "logout peers" request is built without
            // one, and the rows after the first are still answered for S1 although that row logged
            // out.
            EXPECT_EQ(textField(*answer, kSessionId), "S1") << row.name;
        }
        auto set = peer.waitFor(SessionManagerPeer::OfType(KVATPSetPasswordMessage::MESSAGE_TYPE), kWait);
        ASSERT_TRUE(set.has_value());
        EXPECT_EQ(set->text(0xFFA5), "new");
        // One login and the five rows make six; the peer's own replies are not in this list.
        EXPECT_EQ(peer.messages().size(), 6u);
    }
}

TEST(SessionManagerPeer, AnswersCanBeReplacedOrTurnedOffAndSilenced)
{
    SessionManagerPeer peer;
    Client client(peer.port());
    // The handler gets the recorded message and returns the messages to send, here one system
    // reply with command 2 instead of the usual 1.
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, [](const KVPeerMessage& received, KVATPMessage&) {
        KVATI_CMD_STATUS_DESC status{57, "no"};
        SessionManagerPeer::Messages out;
        out.push_back(
            std::make_unique<KVATPSystemReplyMessage>(2u, &status, received.text(0xFF01).c_str(), nullptr, "", 0));
        return out;
    });
    auto login = loginOf("alice", "pw");
    client.send(*login, 1);
    std::unique_ptr<KVATPMessage> rejected = client.receive();
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(commandOf(*rejected), 2u);

    // A null handler turns the answer off, but the message is still recorded.
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, nullptr);
    client.send(*login, 2);
    // The count of 2 matters: the first login is already recorded, so waiting for one would
    // succeed before the second arrived. Only after that does the silence checked next mean
    // anything.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPLoginMessage::MESSAGE_TYPE), kWait, 2).has_value());
    EXPECT_EQ(client.receive(100), nullptr);

    // Silence also covers types that still have their normal answer, such as the logout that was
    // answered in the test above.
    peer.setSilent(true);
    KVATPLogoutMessage logout("alice", "S1", 0u, "User request");
    client.send(logout, 3);
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPLogoutMessage::MESSAGE_TYPE), kWait).has_value());
    EXPECT_EQ(client.receive(100), nullptr);
    // No message of type 99 is sent, so this shows that waitFor gives an empty result when its
    // time runs out.
    EXPECT_FALSE(peer.waitFor(SessionManagerPeer::OfType(99), 10).has_value());
}

TEST(SessionManagerPeer, InjectsWithItsOwnSequenceAndTheFlagsAsked)
{
    SessionManagerPeer peer;
    Client client(peer.port());
    ASSERT_TRUE(peer.waitForConnections(1, kWait));
    // Injecting needs the connection in session; with no handshake the peer
    // gets there on the client's first byte.
    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(2), static_cast<unsigned short>(1));
    client.send(heartbeat, 40);
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPRatifyMessage::MESSAGE_TYPE), kWait).has_value());
    EXPECT_EQ(peer.messages().at(0).subtype, 8u);

    // Flags default to zero. inject returns the sequence number it used, which the received frames
    // are compared with below.
    unsigned int first = peer.inject(
        std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(2), static_cast<unsigned short>(1)));
    unsigned int second = peer.inject(std::make_unique<KVATPSystemReplyMessage>(29u, nullptr, "alice", "S1", "", 0),
                                      KVATPMessage::ACK_REQUESTED | KVATPMessage::ACK_ECHOES_DATA);
    EXPECT_EQ(second, first + 1);
    std::unique_ptr<KVATPMessage> a = client.receive();
    std::unique_ptr<KVATPMessage> b = client.receive();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // This also shows that the heartbeat drew no reply, since one would have been received here
    // first.
    EXPECT_EQ(a->GetSeqno(), first);
    EXPECT_EQ(a->GetFlags(), 0);
    EXPECT_EQ(b->GetSeqno(), second);
    // The two acknowledgement flags together give 0x03.
    EXPECT_EQ(b->GetFlags(), 0x03);
    // Only one client is connected, so the last argument, 5, matches no connection and inject must
    // throw.
    EXPECT_THROW(
        peer.inject(
            std::make_unique<KVATPRatifyMessage>(static_cast<unsigned short>(2), static_cast<unsigned short>(1)), 0, 5),
        std::runtime_error);
}

TEST(SessionManagerPeer, EndsConnectionsAsAskedAndRecordsMalformedInput)
{
    // The two ways to end a connection differ on the wire: drop aborts it, which the client meets
    // as an error, while close ends it in order, which reads as end of stream.
    const struct {
        const char* name;
        std::function<void(SessionManagerPeer&)> act;
        std::string clientSees;
    } rows[] = {
        {"drop", [](SessionManagerPeer& p) { EXPECT_TRUE(p.drop()); }, "reset"},
        {"close", [](SessionManagerPeer& p) { EXPECT_TRUE(p.close()); }, "eof"},
    };
    for (const auto& row : rows) {
        SessionManagerPeer peer;
        Client client(peer.port());
        KVATPRatifyMessage heartbeat(static_cast<unsigned short>(2), static_cast<unsigned short>(1));
        client.send(heartbeat, 1);
        ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPRatifyMessage::MESSAGE_TYPE), kWait).has_value())
            << row.name;
        row.act(peer);
        EXPECT_EQ(client.end(), row.clientSees) << row.name;
        EXPECT_TRUE(peer.waitForEnd(0, kWait)) << row.name;
    }

    SessionManagerPeer peer;
    Client client(peer.port());
    // Sends the first 15 of the text's 19 characters, exactly one header's worth. The peer can
    // reject it with no bytes left unread, which could otherwise turn its close into a reset and
    // break the "eof" check below.
    client.portal().sendAtLeast("not a header at all", 15);
    ASSERT_TRUE(peer.waitForEnd(0, kWait));
    EXPECT_NE(peer.connections().at(0).failure.find("a malformed message"), std::string::npos);
    EXPECT_EQ(client.end(), "eof");
}

TEST(SessionManagerPeer, PartialFrameSendsExactlyTheHeaderBytesAsked)
{
    SessionManagerPeer peer;
    Client client(peer.port());
    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(2), static_cast<unsigned short>(1));
    client.send(heartbeat, 1);
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPRatifyMessage::MESSAGE_TYPE), kWait).has_value());
    peer.sendPartialFrame(7);
    char buffer[15];
    // Asking for a whole header and getting 7 bytes shows that the peer also ended the connection
    // after the part; otherwise the read would go on waiting for the other 8.
    EXPECT_EQ(client.portal().recvAtLeast(buffer, 15), 7);
}

TEST(SessionManagerPeer, RefusesAndResumesOnTheSamePortAndAlternatesBetweenListeners)
{
    SessionManagerPeer::Options options;
    options.listeners = 2;
    SessionManagerPeer peer(options);
    ASSERT_NE(peer.port(0), peer.port(1));
    EXPECT_EQ(peer.address(1), "127.0.0.1:" + std::to_string(peer.port(1)));

    ASSERT_TRUE(peer.refuse(0));
    // Counted after refuse(), so that a descriptor closed by refusing does not hide one leaked by
    // the failed connect.
    size_t before = OpenDescriptorCount();
    EXPECT_THROW(Client refused(peer.port(0)), OMBXSocketError);
    EXPECT_EQ(OpenDescriptorCount(), before);

    Client second(peer.port(1));
    // Waiting here fixes the order of arrival before the other listener is opened again.
    ASSERT_TRUE(peer.waitForConnections(1, kWait));
    ASSERT_TRUE(peer.resume(0));
    Client first(peer.port(0));
    ASSERT_TRUE(peer.waitForConnections(2, kWait));
    auto connections = peer.connections();
    // Connections are indexed by arrival, not by listener: the client on listener 1 came first and
    // is connection 0.
    EXPECT_EQ(connections.at(0).listener, 1u);
    EXPECT_EQ(connections.at(1).listener, 0u);
}

TEST(SessionManagerPeer, StalledPeerStopsReadingWithASmallWindow)
{
    SessionManagerPeer::Options options;
    // A small receive buffer fills soon, so fewer sends are needed before the client blocks.
    options.receiveBuffer = 4096;
    SessionManagerPeer peer(options);
    Client client(peer.port());
    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(2), static_cast<unsigned short>(1));
    client.send(heartbeat, 1);
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPRatifyMessage::MESSAGE_TYPE), kWait).has_value());
    peer.setStalled(true);

    // Bounded sends until one cannot go on: the peer has stopped reading.
    OMBXConnectAttempt attempt(2000, nullptr);
    // Wraps the client's socket in a new two-second limit and writes beneath the portal, so a
    // blocked send ends in an error.
    OMBXBoundedSocket bounded = attempt.bounded(client.portal().socket());
    std::string chunk(65536, 'x');
    bool blocked = false;
    // At most 512 chunks of 65536 bytes, 32 MiB in all, must overfill the buffers at both ends. If
    // every send succeeds, blocked stays false and the test fails.
    for (int i = 0; i < 512 && !blocked; ++i) {
        try {
            bounded.sendAtLeast(chunk.data(), static_cast<int>(chunk.size()));
        } catch (const OMBXSocketError& e) {
            // Only the time limit's error counts as blocking, the same text the Silent handshake
            // expects below; another socket error leaves the flag false.
            blocked = std::string(e.what()) == OMBXSocketError::TextOfCode(10060);
        }
    }
    EXPECT_TRUE(blocked);
    // Just the heartbeat is on record: none of the chunks became a message.
    EXPECT_EQ(peer.messages().size(), 1u);
    EXPECT_TRUE(peer.drop());
}

TEST(SessionManagerPeer, HandshakeVariantsGiveTheNegotiationsErrors)
{
    // The backslash in the second row's text is doubled, so the expected error contains \x0D as
    // four visible characters, not a carriage return.
    const struct {
        SessionManagerPeer::Handshake handshake;
        int code;  // -1: a socket error
        std::string text;
    } rows[] = {
        {SessionManagerPeer::Handshake::Error, KVATU_ERR_HANDSHAKE,
         "ERROR in response to security handshake: - refused by the test peer"},
        {SessionManagerPeer::Handshake::UnknownReply, KVATU_ERR_HANDSHAKE,
         "Unknown reply in response to security handshake: OK\\x0D: Unsecure"},
        {SessionManagerPeer::Handshake::UnknownType, KVATU_ERR_PEER_SOCKET_TYPE,
         "Peer's socket type is not supported by this application: Bogus"},
        {SessionManagerPeer::Handshake::Silent, -1, OMBXSocketError::TextOfCode(10060)},
    };
    for (const auto& row : rows) {
        SessionManagerPeer::Options options;
        options.handshake = row.handshake;
        SessionManagerPeer peer(options);
        // A short limit, because the Silent row has to use it up before it fails.
        OMBXConnectAttempt attempt(300, nullptr);
        // Stays 0 with an empty text if nothing is thrown, and the empty text matches no row.
        int code = 0;
        std::string text;
        try {
            OMBXSocket socket = attempt.connect(OMBXInetAddr(peer.port(), "127.0.0.1"));
            OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT, attempt.bounded(socket),
                                                             "Unsecure");
        } catch (const KVATUException& e) {
            code = e.GetError();
            text = e.GetText();
        } catch (const OMBXSocketError& e) {
            code = -1;
            text = e.what();
        }
        EXPECT_EQ(code, row.code) << row.text;
        EXPECT_EQ(text, row.text);
        EXPECT_TRUE(peer.waitForEnd(0, kWait)) << row.text;
        EXPECT_FALSE(peer.connections().at(0).inSession);
    }
}

TEST(SessionManagerPeer, ProxyFrontReadsTheRequestThenServesTheSession)
{
    SessionManagerPeer::Options options;
    options.proxyFront = true;
    SessionManagerPeer peer(options);
    const std::string request = "CONNECT sm.example:4000 HTTP/1.0\r\nUser-Agent: x\r\n\r\n";

    OMBXConnectAttempt attempt(kWait, nullptr);
    OMBXSocket socket = attempt.connect(OMBXInetAddr(peer.port(), "127.0.0.1"));
    OMBXBoundedSocket bounded = attempt.bounded(socket);
    ASSERT_EQ(bounded.sendAtLeast(request.data(), static_cast<int>(request.size())), static_cast<int>(request.size()));
    std::string reply;
    char c;
    // Reads one byte at a time up to the blank line, so that no bytes of the negotiation that
    // follows are taken. The size test comes first because size() - 4 would wrap around on a
    // shorter reply and make compare throw.
    while (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0) {
        ASSERT_EQ(bounded.recvAtLeast(&c, 1), 1);
        reply += c;
    }
    EXPECT_EQ(reply, options.proxyReply);
    // Negotiates on the socket that carried the proxy exchange. Client cannot be used here, since
    // it negotiates as soon as it has connected.
    OMBXLayerSocketPortal portal =
        OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT, bounded, "OmbrixSecure");
    auto login = loginOf("alice", "pw");
    login->SetSeqno(1);
    char* bytes = login->GetBuffer();
    ASSERT_EQ(portal.sendAtLeast(bytes, static_cast<int>(login->GetBufferSize())),
              static_cast<int>(login->GetBufferSize()));
    auto recorded = peer.waitFor(SessionManagerPeer::OfType(KVATPLoginMessage::MESSAGE_TYPE), kWait);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->password(), "pw");
    // The request is kept whole, including its closing blank line.
    EXPECT_EQ(peer.connections().at(0).proxyRequest, request);
    EXPECT_EQ(peer.connections().at(0).socketType, "OmbrixSecure");
}

TEST(SessionManagerPeer, RecordsFromSeveralClientsAtOnceWithTheirConnectionIndex)
{
    SessionManagerPeer peer;
    const int clients = 4;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        // The thread is not given an index, because the peer numbers connections as they arrive
        // and that order can differ from the loop's.
        threads.emplace_back([&peer] {
            Client client(peer.port());
            for (unsigned int n = 1; n <= 5; ++n) {
                KVATPRatifyMessage heartbeat(static_cast<unsigned short>(2), static_cast<unsigned short>(1));
                client.send(heartbeat, n);
            }
            // Waits for all 20 heartbeats, 5 from each of 4 clients, so each client keeps its
            // connection open until the others' messages are recorded too.
            EXPECT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPRatifyMessage::MESSAGE_TYPE), kWait, 5 * clients)
                            .has_value());
        });
    }
    // Joining first ends the threads' use of the peer and completes the record before it is read.
    for (std::thread& t : threads)
        t.join();
    std::vector<size_t> perConnection(clients, 0);
    for (const KVPeerMessage& m : peer.messages()) {
        // Guards the index used on the next line.
        ASSERT_LT(m.connection, perConnection.size());
        // Messages of different connections may interleave, but within one the numbers must run 1,
        // 2, 3 and on. For connections 0, 1, 0 the counters give 1, 1, 2.
        EXPECT_EQ(m.seqno, ++perConnection[m.connection]);
    }
}

}  // namespace
