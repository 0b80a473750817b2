#pragma once
// A loopback session manager for engine and API tests.
//
// It listens on 127.0.0.1 (one or more listeners, ephemeral ports), accepts
// any number of connections, one handler thread each, and speaks the wire
// protocol with the library's own message classes: it reads 15 header bytes,
// creates the inbound message, reads the body and builds it; it sends a
// message's buffer. Everything it sends carries its own sequence number
// (from 1), never the client's counter.
//
// Per connection, in order: an optional proxy front (reads the CONNECT
// request up to its empty line, answers Options::proxyReply), the socket-type
// handshake (Options::handshake), then the session: every message received is
// recorded decoded (KVPeerMessage) and answered from the answer table.
//
// Default answers (setAnswer replaces or, with null, removes one):
//   Login 1            System Reply 1 "Login Accepted", SESSIONID "S<n>" (n
//                      counts logins from 1), the request's USERNAME and the
//                      trading systems of setTradingSystems
//   Logout 3           System Reply 30 with the request's user and SESSIONID
//   Logout Peers 8     System Reply 44 with the SESSIONID given to the user
//   Set Password 18    System Reply 67 with the request's user and SESSIONID
//   Query 55, cmd 57   Query 55, cmd 192, with the users of setSubscribableUsers
//   Release 41, cmd 37 Release 41, cmd 144 (an offer) with the request id and
//                      the release of setReleaseOffer
// setConnectScript answers Connects; setAcceptingTradingSystem also answers
// posted orders and markets.
//
// Faults: drop (reset), close (FIN), refuse / resume (a listener closed and
// reopened on its port), silent (no answers), stall (no reads; with
// Options::receiveBuffer the window stays small), a partial frame then FIN,
// raw bytes, and the handshake variants.
//
// Thread safety: every public call may be made from any thread while the
// handlers run; waits are bounded by the time given. The peer must not be
// destroyed from one of its own answers. It shares the process's protocol
// registry, field key and logs with the client; "OmbrixSecure" needs no
// error log here.

#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/app_release_info.h"
#include "protocol/session/trading_system_details.h"
#include "sockets/socket.h"
#include "sockets/socket_listener.h"
#include "support/message_test_support.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ScriptPeer;
class KVATPConnectReplyMessage;

// One answer of the trading-system script to a Connect (4): a Connect Reply
// (5) with this command, status, trading-session id and trade control
// flags; `extra` may add fields (setters of the reply, in order).
struct KVPeerConnectReply {
    unsigned int command = KVATPSystemCommand::CONNECTION_ACCEPTED;
    int status = 0;
    std::string text;
    KVATPTSSessionId tradingSessionId{5, 1, 0};
    unsigned int tradeControlFlags = 0;
    std::function<void(KVATPConnectReplyMessage&)> extra;
};

// One message the peer received, decoded from its restored body.
struct KVPeerMessage {
    size_t connection = 0;  // index of the accepted connection, from 0
    unsigned short type = 0;
    unsigned int command = 0;  // the first CMD field; 0 when none
    unsigned int subtype = 0;  // the first MSGTYPE field (a ratify's kind); 0 when none
    unsigned int seqno = 0;
    unsigned char flags = 0;
    bool malformed = false;  // the body could not be restored or read
    std::vector<BodyField> fields;

    // The nth field with the id, null when there is none.
    const BodyField* field(uint16_t id, size_t nth = 0) const;
    // A String field's text, or a Buffer field's bytes deciphered with the
    // shared field key when enciphered, without a terminating zero; "" when
    // absent.
    std::string text(uint16_t id, size_t nth = 0) const;
    // A numeric field's value; 0 when absent.
    unsigned int number(uint16_t id, size_t nth = 0) const;
    std::string password() const { return text(0xFF02); }
};

class SessionManagerPeer {
public:
    enum class Handshake {
        Auto,          // none, or the server side of the negotiation when the preamble comes
        Error,         // reads the offer, answers "ERROR" and a reason
        UnknownReply,  // answers the status line "OK\r" (not a known reply)
        UnknownType,   // answers "OK" with a type no client registers
        Silent         // reads the offer and answers nothing (until stepTimeoutMs, then ends)
    };
    struct Options {
        size_t listeners = 1;
        // SO_RCVBUF set on the listeners before listening (0: the system's).
        unsigned int receiveBuffer = 0;
        Handshake handshake = Handshake::Auto;
        // The server's types for the negotiation, in order of preference.
        std::string serverTypes = "Unsecure OmbrixSecure";
        bool proxyFront = false;
        std::string proxyReply = "HTTP/1.0 200 Connection established\r\n\r\n";
        // Limit of the peer's own waits on a client (handshake lines, proxy request).
        int stepTimeoutMs = 5000;
    };
    struct Connection {
        size_t listener = 0;
        bool open = true;          // false once ended, by either side
        bool inSession = false;    // the handshake is done
        std::string socketType;    // the negotiated type's name
        std::string proxyRequest;  // what the proxy front read
        std::string failure;       // why the peer ended it, when it did
    };
    using Messages = std::vector<std::unique_ptr<KVATPMessage>>;
    // The answers to one received message: `decoded` is the library's message
    // of its class, `received` its record.
    using Answer = std::function<Messages(const KVPeerMessage& received, KVATPMessage& decoded)>;
    using Predicate = std::function<bool(const KVPeerMessage&)>;

    explicit SessionManagerPeer(Options options);
    SessionManagerPeer();
    ~SessionManagerPeer();
    SessionManagerPeer(const SessionManagerPeer&) = delete;
    SessionManagerPeer& operator=(const SessionManagerPeer&) = delete;

    uint16_t port(size_t listener = 0) const;
    // "127.0.0.1:<port>".
    std::string address(size_t listener = 0) const;

    void setAnswer(unsigned short type, Answer answer);
    void setTradingSystems(const std::vector<KVATPTradingSystemDetails>& systems);
    void setSubscribableUsers(const std::vector<std::string>& users);
    void setReleaseOffer(const KVATPAppReleaseInfo& offer);
    // Applies to connections accepted from now on.
    void setHandshake(Handshake handshake);
    // Answers every Connect (4) from the script, in order, the last entry
    // again once the others are used; an empty script answers nothing.
    // Connects are counted whatever is answered (duplicates are fine).
    void setConnectScript(const std::vector<KVPeerConnectReply>& script);
    size_t connectCount() const;
    // A trading system that accepts what is posted to it: every Connect is
    // answered with `reply` (Connection Accepted by default), every posted
    // order (Post 3) with Order Queued (Notify 10) and every posted market
    // (Post 1) with Market Accepted (Notify 4), each echoing the order or
    // market with an id of the peer's (from 1) and addressed to the posting
    // trading session. Replaces the connect script and the Post answer.
    void setAcceptingTradingSystem(const KVPeerConnectReply& reply = KVPeerConnectReply());
    // The Connect Reply of `reply` for a session, trading system and user.
    static std::unique_ptr<KVATPMessage> ConnectReply(const KVPeerConnectReply& reply, const std::string& sessionId,
                                                      unsigned int tradingSystem, const std::string& user);

    // Sends `message` on a connection in session (-1: the latest), stamped
    // with the peer's next sequence number and `flags` added to its own;
    // answers the sequence number. Throws std::runtime_error when there is no
    // such connection or the send fails.
    unsigned int inject(std::unique_ptr<KVATPMessage> message, unsigned char flags = 0, int connection = -1);
    // Bytes as they are, through the connection's socket type.
    void sendRaw(const std::string& bytes, int connection = -1);
    // The first `headerBytes` bytes of a heartbeat's frame, then FIN.
    void sendPartialFrame(size_t headerBytes, int connection = -1);

    // End a connection in session and wait (bounded) until it has ended:
    // drop resets it (linger 0), close sends FIN.
    bool drop(int connection = -1);
    bool close(int connection = -1);
    // Closes a listener (connects are then refused) / listens again on its port.
    bool refuse(size_t listener = 0);
    bool resume(size_t listener = 0);
    // No answers while silent; injections still go out.
    void setSilent(bool silent);
    // No reads while stalled.
    void setStalled(bool stalled);

    std::vector<KVPeerMessage> messages() const;
    std::vector<Connection> connections() const;
    // The nth message (from 1) that matches, waiting at most timeoutMs.
    std::optional<KVPeerMessage> waitFor(const Predicate& match, int timeoutMs, size_t nth = 1);
    bool waitForConnections(size_t count, int timeoutMs);
    // Until `count` connections have reached the session (ended ones count).
    bool waitForSessions(size_t count, int timeoutMs);
    bool waitForEnd(size_t connection, int timeoutMs);

    static Predicate OfType(unsigned short type, int command = -1);

private:
    struct Link;
    using Listeners = std::vector<std::unique_ptr<OMBXSocketListener>>;

    void acceptLoop(Listeners& listeners);
    void serve(const std::shared_ptr<Link>& link, OMBXSocket socket);
    // The proxy front and the handshake; true when the session may start.
    // socketOpen says whether the socket still needs closing after a failure.
    bool frontPhases(Link& link, OMBXSocket& socket, std::string& pending, bool& socketOpen);
    std::string runScript(Link& link, ScriptPeer& script, int fd);
    void session(Link& link, std::string pending);
    void answer(Link& link, const KVPeerMessage& record, KVATPMessage& decoded);
    void send(Link& link, KVATPMessage& message);
    void sendBytes(Link& link, const char* bytes, size_t count);
    // A connection in session (-1: the latest); throws std::runtime_error.
    std::shared_ptr<Link> linkOf(int connection) const;
    bool endLink(Link& link, bool reset, int timeoutMs);
    bool setListening(size_t listener, bool on);
    void installDefaultAnswers();

    Options m_options;
    std::vector<uint16_t> m_ports;
    std::vector<bool> m_wantListening;  // under m_mutex
    std::vector<bool> m_listening;      // as the accept thread last found them, under m_mutex
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_silent = false;
    bool m_stalled = false;
    Handshake m_handshake;
    std::vector<std::shared_ptr<Link>> m_links;
    std::vector<KVPeerMessage> m_messages;
    std::vector<std::pair<unsigned short, Answer>> m_answers;
    std::vector<KVATPTradingSystemDetails> m_tradingSystems;
    std::vector<std::string> m_subscribable;
    KVATPAppReleaseInfo m_releaseOffer;
    std::vector<KVPeerConnectReply> m_connectScript;
    size_t m_connectsAnswered = 0;
    size_t m_connects = 0;
    std::vector<std::pair<std::string, std::string>> m_sessionIds;  // user, session id
    unsigned int m_logins = 0;
    unsigned int m_postIds = 0;  // the ids given to accepted orders and markets
    unsigned int m_seqno = 0;
    std::thread m_acceptThread;
};
