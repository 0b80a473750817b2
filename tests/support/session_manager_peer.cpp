/*
 * Plays the server side of the protocol on loopback for a client under test. The constructor opens
 * the listeners and starts one accept thread; each accepted connection gets a Link and a thread
 * that runs the optional proxy exchange, the handshake and then a loop that decodes frames,
 * records them and sends the answer registered for their type. The test's thread steers this
 * through switches, injected messages and waits. State shared between the threads is guarded by
 * m_mutex, and m_changed wakes those who wait on it. Where a link's sendMutex and m_mutex are both
 * held, sendMutex is taken first.
 */
#include "support/session_manager_peer.h"

#include "platform/sockets.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/field_ids.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "sockets/connect_attempt.h"
#include "sockets/socket_factory.h"
#include "sockets/socket_listener.h"
#include "support/script_peer.h"
#include "utilities/errors/errors.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

constexpr uint16_t kCmd = KVATPFieldIds::CMD;
constexpr uint16_t kMsgType = KVATPFieldIds::MSGTYPE;
constexpr unsigned int kLoginAccepted = KVATPSystemCommand::LOGIN_ACCEPTED;
constexpr unsigned int kLogoutAccepted = KVATPSystemCommand::LOGOUT_ACCEPTED;
constexpr unsigned int kPeerLogoutAccepted = KVATPSystemCommand::PEER_LOGOUT_ACCEPTED;
constexpr unsigned int kSetPasswordAccepted = KVATPSystemCommand::SET_PASSWORD_ACCEPTED;
// The session manager's own command of a subscribed-users query: no row names it.
constexpr unsigned int kQuerySubscribedUsers = 57;
constexpr unsigned int kQuerySubscribedUsersAccepted = KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED;
constexpr unsigned int kReleaseQuery = KVATPUserCommand::APPLICATION_RELEASE_QUERY;
constexpr unsigned int kReleaseNotification = KVATPSystemCommand::APPLICATION_RELEASE_NOTIFICATION;

// Reaches the descriptor of an accepted socket, for waits and shutdowns.
class KVPeerSocket : public OMBXSocket {
public:
    explicit KVPeerSocket(const OMBXSocket& s) : OMBXSocket(s) {}
    int fd() const { return getSocket(); }
};

// Turns a null text into an empty one, since a std::string must not be made from a null pointer.
std::string textOr(const char* s) { return s != nullptr ? s : ""; }

// An absolute deadline on the steady clock: a wait that is woken many times does not grow longer,
// and a change of the system time does not matter.
std::chrono::steady_clock::time_point deadlineIn(int timeoutMs)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Copies what a test may ask about into a plain record that outlives the message. A message still
// flagged as compressed or encrypted is marked malformed and gets no fields, because its body
// cannot be read.
KVPeerMessage recordOf(KVATPMessage& m, size_t connection)
{
    KVPeerMessage r;
    r.connection = connection;
    r.type = m.GetType();
    r.seqno = m.GetSeqno();
    r.flags = m.GetFlags();
    r.malformed = m.IsCompressed() || m.IsEncrypted();
    if (!r.malformed) {
        try {
            for (const KVATPField& f : FieldsOf(m)) {
                BodyField b = BodyFieldOf(f);
                // Byte-wide values (a ratify's MSGTYPE) have no 32-bit reading.
                if (f.Type() == KVATUField::Byte || f.Type() == KVATUField::Int8)
                    b.number = f.Data().u8;
                r.fields.push_back(b);
            }
        } catch (const KVATUException&) {
            // Fields read before the error stay in the record, so a malformed record may still
            // hold the start of the body.
            r.malformed = true;
        }
    }
    // The first field of each id decides; when there is none, the member keeps the value the
    // record was made with.
    if (const BodyField* f = r.field(kCmd))
        r.command = f->number;
    if (const BodyField* f = r.field(kMsgType))
        r.subtype = f->number;
    return r;
}

}  // namespace

const BodyField* KVPeerMessage::field(uint16_t id, size_t nth) const
{
    // nth counts from 0 and is lowered only when the id matches, because && skips its right side
    // otherwise. With ids 5, 9, 5 and a search for id 5 with nth 1, the first 5 lowers nth to 0,
    // the 9 leaves it alone and the last 5 is answered.
    for (const BodyField& f : fields)
        if (f.id == id && nth-- == 0)
            return &f;
    return nullptr;
}

// The record keeps the bytes as they were received, and an enciphered Buffer is decrypted here at
// each call. An absent field and an empty one both give an empty text; field() tells them apart.
std::string KVPeerMessage::text(uint16_t id, size_t nth) const
{
    const BodyField* f = field(id, nth);
    if (f == nullptr)
        return std::string();
    std::string value = f->text;
    // The type byte also carries flag bits, so the type is compared under its mask and the
    // encryption flag is tested separately.
    if ((f->typeByte & KVATUField::TYPE_MASK) == KVATUField::Buffer && (f->typeByte & KVATUField::ENCRYPTED_FLAG)) {
        KVATPField cipher(id, value.data(), static_cast<unsigned short>(value.size()), false, KVATUField::Buffer);
        cipher.SetEncryptedFlag();
        cipher.Decrypt();
        value.assign(cipher.Data().buffer.data, cipher.Data().buffer.len);
    }
    // Drops one closing zero at most, so a Buffer sent with its terminator reads like a String:
    // "b7" and a zero give "b7".
    if (!value.empty() && value.back() == '\0')
        value.pop_back();
    return value;
}

// Answers 0 for an absent field as well as for a field that holds 0.
unsigned int KVPeerMessage::number(uint16_t id, size_t nth) const
{
    const BodyField* f = field(id, nth);
    return f != nullptr ? f->number : 0;
}

// The state of one connection, held by shared pointers in m_links and in its own thread, so it
// stays in place when the list grows. Links are not removed after they end, which keeps a
// connection's index equal to its position in the list.
struct SessionManagerPeer::Link {
    size_t index = 0;
    Connection info;  // under the peer's mutex
    std::thread thread;
    std::mutex sendMutex;           // one sender at a time; guards the portal's life
    OMBXLayerSocketPortal portal;   // the handler's, set once in session
    int fd = OMBX_INVALID_SOCKET;   // published while in session, under the peer's mutex
    OMBXSocketInterrupt interrupt;  // ends the negotiation's waits
    ScriptPeer* front = nullptr;    // the byte script running, under the peer's mutex
    bool endRequested = false;      // under the peer's mutex
    // Set together with endRequested under the peer's mutex; it decides whether the final close is
    // a reset.
    bool resetRequested = false;
};

SessionManagerPeer::SessionManagerPeer() : SessionManagerPeer(Options()) {}

SessionManagerPeer::SessionManagerPeer(Options options)
    : m_options(std::move(options)), m_handshake(m_options.handshake)
{
    // The answers and ports are filled in before the accept thread exists, so no lock is needed
    // here.
    installDefaultAnswers();
    Listeners listeners;
    // At least one listener is opened, even when the options ask for none.
    for (size_t i = 0; i < std::max<size_t>(m_options.listeners, 1); ++i) {
        auto listener = std::make_unique<OMBXSocketListener>();
        // Port 0 lets the system choose. The chosen port is remembered so that resume() can listen
        // on the same one again.
        listener->listen("127.0.0.1", 0, m_options.receiveBuffer);
        m_ports.push_back(listener->port());
        m_wantListening.push_back(true);
        m_listening.push_back(true);
        listeners.push_back(std::move(listener));
    }
    // The accept thread owns the listeners and is alone in touching them. Other threads only write
    // their wish into m_wantListening and read the outcome from m_listening.
    m_acceptThread = std::thread([this, l = std::move(listeners)]() mutable { acceptLoop(l); });
}

SessionManagerPeer::~SessionManagerPeer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the same lock under which handlers publish their script or
        // descriptor. A handler therefore either is found and woken here, or sees the flag when it
        // publishes.
        m_stop = true;
        for (auto& link : m_links) {
            link->interrupt.raise();
            if (link->front != nullptr)
                link->front->stop();
            // Wakes a handler blocked in a receive; only the handler closes.
            if (link->fd >= 0)
                OMBXSocketShutdown(link->fd);
        }
    }
    m_changed.notify_all();
    // Joined before the handlers because it appends to m_links; after that the list no longer
    // changes and can be walked without the lock.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    for (auto& link : m_links)
        if (link->thread.joinable())
            link->thread.join();
}

// An unknown listener gives port 0 instead of an error, and address() then ends in ":0".
uint16_t SessionManagerPeer::port(size_t listener) const { return listener < m_ports.size() ? m_ports[listener] : 0; }

std::string SessionManagerPeer::address(size_t listener) const { return "127.0.0.1:" + std::to_string(port(listener)); }

// Each turn first brings the listeners in line with m_wantListening under the mutex, then accepts
// without holding it, so that tests and handlers are not held up by the wait for a client.
void SessionManagerPeer::acceptLoop(Listeners& listeners)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                break;
            for (size_t i = 0; i < listeners.size(); ++i) {
                if (m_wantListening[i] && !listeners[i]->listening()) {
                    try {
                        // Listens on the remembered port, so a client that knows the address finds
                        // the peer again after a refusal.
                        listeners[i]->listen("127.0.0.1", m_ports[i], m_options.receiveBuffer);
                    } catch (const OMBXIOError&) {
                        m_wantListening[i] = false;  // the port is taken: resume() answers false
                    }
                } else if (!m_wantListening[i] && listeners[i]->listening()) {
                    listeners[i]->close();
                }
                m_listening[i] = listeners[i]->listening();
            }
        }
        // Wakes setListening(), which waits for m_listening to show the result.
        m_changed.notify_all();
        bool any = false;
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (!listeners[i]->listening())
                continue;
            any = true;
            OMBXSocket accepted;
            try {
                // The short limit bounds how late a stop or a refusal is noticed: two idle
                // listeners make a turn of roughly 20 ms.
                accepted = listeners[i]->accept(10);
            } catch (const OMBXSocketError&) {
                continue;  // nothing arrived in time
            }
            auto link = std::make_shared<Link>();
            link->info.listener = i;
            // The lock is held until the link is listed and its thread stored. The new handler may
            // start at once, but it waits for this mutex before it reads or changes the peer's
            // shared state. Indexes follow the order of acceptance, from 0.
            std::lock_guard<std::mutex> lock(m_mutex);
            link->index = m_links.size();
            m_links.push_back(link);
            link->thread = std::thread([this, link, accepted] { serve(link, accepted); });
            m_changed.notify_all();
        }
        // With no open listener there is no accept to pace the loop, so this wait keeps it from
        // spinning.
        if (!any) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
}

// Runs one connection from accept to end. `pending` carries a byte that was read while looking for
// a handshake, and `socketOpen` says whether closing is still this method's task.
void SessionManagerPeer::serve(const std::shared_ptr<Link>& link, OMBXSocket socket)
{
    std::string pending;
    bool socketOpen = true;
    if (frontPhases(*link, socket, pending, socketOpen)) {
        session(*link, pending);
    } else if (socketOpen) {
        OMBXCloseSocketQuietly(socket);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set only when the connection has been dealt with, so a test that waits for the end does
        // not go on while the handler is still closing it.
        link->info.open = false;
    }
    m_changed.notify_all();
}

// Makes the script reachable for the destructor while it runs. The stop flag is checked in the
// same locked block as the registration, so a stop cannot slip in between. The pointer is cleared
// under the lock before the caller's script goes out of scope; otherwise the destructor could call
// a dead object.
std::string SessionManagerPeer::runScript(Link& link, ScriptPeer& script, int fd)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        link.front = &script;
        if (m_stop)
            script.stop();
    }
    std::string failure = script.runOn(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    link.front = nullptr;
    return failure;
}

// Brings the connection to the point where link.portal can carry messages and then answers true.
// False means there will be no session, either because of a failure, which is recorded, or because
// the phase was meant to end here.
bool SessionManagerPeer::frontPhases(Link& link, OMBXSocket& socket, std::string& pending, bool& socketOpen)
{
    const int fd = KVPeerSocket(socket).fd();
    Handshake handshake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied once for the connection, so setHandshake() affects connections that reach this
        // point later and not one already past it.
        handshake = m_handshake;
    }
    // Locks m_mutex itself, so it must not be called while that mutex is held.
    auto fail = [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(m_mutex);
        link.info.failure = why;
        return false;
    };

    if (m_options.proxyFront) {
        ScriptPeer front(m_options.stepTimeoutMs);
        // The request is read byte by byte up to its empty line, so anything the client sends
        // behind it is left for the handshake.
        front.readUntilBlankLine().send(m_options.proxyReply);
        std::string failure = runScript(link, front, fd);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Stored before the failure is looked at, so a test can inspect even an incomplete
            // request.
            link.info.proxyRequest = front.received();
        }
        if (!failure.empty())
            return fail("proxy front: " + failure);
    }

    // A scripted handshake never leads to a session: the reply is sent, the rest of the client's
    // bytes are recorded by the script, and the result is false with or without a failure.
    if (handshake != Handshake::Auto) {
        // Indexed by the number of the handshake value, so the order must follow the enumerators.
        // Auto does not get here and Silent does not read the table.
        static const char* const replies[] = {"", "ERROR\n- refused by the test peer\n", "OK\r\nUnsecure\n",
                                              "OK\nBogus\n", ""};
        ScriptPeer script(m_options.stepTimeoutMs);
        script.readLine();
        if (handshake == Handshake::Silent)
            script.silent();
        else
            script.send(replies[static_cast<int>(handshake)]).readUntilClosed();
        std::string failure = runScript(link, script, fd);
        return failure.empty() ? false : fail("handshake: " + failure);
    }

    // The first byte tells: the preamble starts a negotiation, anything else
    // is the first byte of a message header (no handshake, "None").
    OMBXConnectAttempt attempt(-1, &link.interrupt);
    OMBXBoundedSocket bounded = attempt.bounded(socket);
    try {
        char first = 0;
        // A client that leaves before its first byte is not a failure; the socket is still open
        // here and serve() closes it.
        if (bounded.recvAtLeast(&first, 1) != 1)
            return false;
        const char* preamble = OMBXLayerSocketFactory::Preamble();
        if (first == preamble[0]) {
            // One shorter than the preamble, because the first byte has been taken already; the
            // comparison therefore starts at preamble + 1. Too few bytes and wrong bytes fail
            // alike.
            char rest[OMBXLayerSocketFactory::PREAMBLE_LENGTH - 1];
            int n = bounded.recvAtLeast(rest, static_cast<int>(sizeof rest));
            if (n != static_cast<int>(sizeof rest) || !std::equal(rest, rest + n, preamble + 1))
                return fail("handshake: a broken preamble");
            socketOpen = false;  // from here a failing negotiation closes it
            OMBXLayerSocketFactory* factory = OMBXLayerSocketFactory::instance();
            // The negotiation has two stages, and the type answered by the first is what the
            // second builds the portal for.
            KVATUString type =
                factory->StartCreateSocket(OMBXLayerSocketPortal::SERVER, bounded, m_options.serverTypes.c_str());
            link.portal = factory->FinishCreateSocket(OMBXLayerSocketPortal::SERVER, bounded, type);
        } else {
            // This byte belongs to the first message header and cannot be put back into the
            // socket, so it travels to session() in `pending`.
            pending.assign(1, first);
            socketOpen = false;
            link.portal = OMBXSimpleSocketImpl::CreateLegacySocket(OMBXLayerSocketPortal::SERVER, socket);
        }
    } catch (const KVATUException& e) {
        return fail(std::string("handshake: ") + e.GetText());
    } catch (const OMBXIOError& e) {
        return fail(std::string("handshake: ") + e.what());
    }
    return true;
}

// Receives frames until the client closes, an error occurs or an end is requested, and is the one
// place where the portal is released. It runs on the connection's own thread.
void SessionManagerPeer::session(Link& link, std::string pending)
{
    const int fd = KVPeerSocket(link.portal.socket()).fd();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The descriptor is published and m_stop checked under one lock. A destructor that came
        // earlier is seen here, and one that comes later finds the descriptor and shuts it down.
        link.fd = fd;
        link.info.inSession = true;
        link.info.socketType = link.portal.socketType();
        if (m_stop)
            OMBXSocketShutdown(fd);
    }
    m_changed.notify_all();

    const int header = KVATPMessage::GetHeaderSize();
    for (;;) {
        // A byte handed over from the handshake counts as readable, since polling the socket would
        // not report it.
        bool readable = !pending.empty();
        if (!readable) {
            // Waits at most 20 ms, so that a requested end or a stop is noticed on an idle
            // connection too.
            int rc = OMBXSocketWaitReadable(fd, 20);
            if (rc < 0)
                break;
            readable = rc > 0;
        }
        // Looked at once the bytes are there, so that a stall asked for
        // before the client sent them is kept.
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Checked before the stall, so a stalled connection can still be closed or dropped.
            if (m_stop || link.endRequested)
                break;
            // Nothing is taken from the socket while stalled, so the client's bytes pile up there
            // and its sends can in time run into full buffers. The wait is short and is repeated
            // as long as the flag holds.
            if (m_stalled) {
                m_changed.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
        }
        if (!readable)
            continue;
        char head[32] = {0};
        std::unique_ptr<KVATPMessage> m;
        try {
            size_t have = pending.size();
            std::copy(pending.begin(), pending.end(), head);
            pending.clear();
            // Completes the header behind the byte already held: with a 15-byte header, 14 bytes
            // are read when one is pending and 15 otherwise.
            int got = link.portal.recvAtLeast(head + have, header - static_cast<int>(have));
            if (got + static_cast<int>(have) != header)
                break;  // closed, perhaps inside a header
            // The order matters: the header yields the message and its body size, the body is
            // received into the message's own memory, and only then can BuildInbound() decode it.
            m.reset(KVATPMessage::CreateInbound(head, header));
            int size = m->GetDataSize();
            if (size > 0 && link.portal.recvAtLeast(m->GetData(), size) != size)
                break;
            KVATPMessage::BuildInbound(m.get());
        } catch (const KVATUException& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // After a refused header the start of the next frame cannot be found, so the session
            // ends and the reason is kept for the test.
            link.info.failure = std::string("a malformed message: ") + e.GetText();
            break;
        } catch (const OMBXIOError&) {
            break;  // reset by the client
        }
        KVPeerMessage record = recordOf(*m, link.index);
        bool silent;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Recorded before it is answered, so once the client acts on a reply the request is
            // already in messages(). A silent peer still records.
            m_messages.push_back(record);
            silent = m_silent;
        }
        m_changed.notify_all();
        if (!silent)
            answer(link, record, *m);
    }

    // Waits for a sender in progress to finish before the portal goes away. A sender that comes
    // later finds the portal invalid and throws.
    std::lock_guard<std::mutex> sending(link.sendMutex);
    bool reset;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Withdrawn before the close, so the destructor cannot shut down a number that has since
        // been given to another socket.
        link.fd = OMBX_INVALID_SOCKET;
        reset = link.resetRequested;
    }
    // Linger 0 must be set while the socket is still open; it makes the release below a reset
    // instead of an orderly close.
    if (reset)
        OMBXSocketSetLinger(fd, true, 0);
    link.portal = OMBXLayerSocketPortal();  // the last release closes the socket, once
}

// Looks up the answer for the message's type and sends what it produces; a type without an answer
// is only recorded.
void SessionManagerPeer::answer(Link& link, const KVPeerMessage& record, KVATPMessage& decoded)
{
    Answer answerOf;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& row : m_answers)
            if (row.first == record.type)
                answerOf = row.second;
    }
    if (!answerOf)
        return;
    try {
        // An answer may give no message, one or several. They are sent in order, each with the
        // next number of a counter that all connections share.
        for (auto& reply : answerOf(record, decoded)) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Numbered before send(), which packs the header with the number in it.
                reply->SetSeqno(++m_seqno);
            }
            send(link, *reply);
        }
    } catch (const KVATUException& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A failed answer is noted on the connection but does not end the session; the loop goes
        // on to the next message.
        link.info.failure = "answer to type " + std::to_string(record.type) + ": " + e.GetText();
    } catch (const std::runtime_error& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        link.info.failure = "answer to type " + std::to_string(record.type) + ": " + e.what();
    }
}

void SessionManagerPeer::send(Link& link, KVATPMessage& message)
{
    // GetBuffer() packs the frame, and it has a statement of its own because the order in which
    // the arguments of one call are evaluated is not fixed.
    char* bytes = message.GetBuffer();
    sendBytes(link, bytes, message.GetBufferSize());
}

// Keeps each block of bytes whole on the stream: the handler's answers and the messages a test
// injects come from different threads, and the link's sendMutex lets one finish before the next
// begins.
void SessionManagerPeer::sendBytes(Link& link, const char* bytes, size_t count)
{
    std::lock_guard<std::mutex> lock(link.sendMutex);
    // Valid for as long as the mutex is held, since session() releases the portal under the same
    // one.
    if (!link.portal.valid())
        throw std::runtime_error("the connection has ended");
    try {
        if (link.portal.sendAtLeast(bytes, static_cast<int>(count)) != static_cast<int>(count))
            throw std::runtime_error("the connection ended while sending");
    } catch (const OMBXIOError& e) {
        // Socket errors become runtime_error, so callers have one type for a connection that is
        // gone.
        throw std::runtime_error(std::string("send failed: ") + e.what());
    }
}

// A negative number means the newest connection that is in session and still open; another number
// means exactly that index. With connection 0 in session, 1 ended and 2 still in its handshake, -1
// gives 0. The shared pointer keeps the link alive once the lock is released.
std::shared_ptr<SessionManagerPeer::Link> SessionManagerPeer::linkOf(int connection) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<Link> found;
    if (connection >= 0) {
        if (static_cast<size_t>(connection) < m_links.size())
            found = m_links[static_cast<size_t>(connection)];
    } else {
        for (auto it = m_links.rbegin(); it != m_links.rend() && !found; ++it)
            if ((*it)->info.inSession && (*it)->info.open)
                found = *it;
    }
    // Throws instead of answering null, so callers may use the result directly. The connection can
    // still end right afterwards, which sendBytes() reports.
    if (!found || !found->info.inSession || !found->info.open)
        throw std::runtime_error("no connection in session: " + std::to_string(connection));
    return found;
}

// Sends a message the client did not ask for and answers the number it was given. The flags are
// added to those the message already has.
unsigned int SessionManagerPeer::inject(std::unique_ptr<KVATPMessage> message, unsigned char flags, int connection)
{
    std::shared_ptr<Link> link = linkOf(connection);
    unsigned int seqno;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        seqno = ++m_seqno;
    }
    message->SetSeqno(seqno);
    message->SetFlags(static_cast<unsigned char>(message->GetFlags() | flags));
    send(*link, *message);
    return seqno;
}

// The bytes go out as given, without packing and without using up a sequence number.
void SessionManagerPeer::sendRaw(const std::string& bytes, int connection)
{
    sendBytes(*linkOf(connection), bytes.data(), bytes.size());
}

// Packs a complete message, sends only its first headerBytes bytes and then closes in the orderly
// way. With 7 the client is left inside the 15-byte header; a count beyond the frame's length
// sends the whole frame.
void SessionManagerPeer::sendPartialFrame(size_t headerBytes, int connection)
{
    std::shared_ptr<Link> link = linkOf(connection);
    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(30), static_cast<unsigned short>(2));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        heartbeat.SetSeqno(++m_seqno);
    }
    const char* bytes = heartbeat.GetBuffer();
    sendBytes(*link, bytes, std::min<size_t>(headerBytes, heartbeat.GetBufferSize()));
    endLink(*link, false, m_options.stepTimeoutMs);
}

// Only asks for the end; the handler does the closing, so the descriptor is closed by one thread.
// Answers false if the handler has not finished in time.
bool SessionManagerPeer::endLink(Link& link, bool reset, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    link.endRequested = true;
    // Set in the same locked block as endRequested, or the handler could end the connection before
    // it knows that a reset was wanted.
    link.resetRequested = reset;
    m_changed.notify_all();
    return m_changed.wait_until(lock, deadlineIn(timeoutMs), [&] { return !link.info.open; });
}

// The client sees a connection reset.
bool SessionManagerPeer::drop(int connection) { return endLink(*linkOf(connection), true, m_options.stepTimeoutMs); }

// The client sees an orderly end of the stream.
bool SessionManagerPeer::close(int connection) { return endLink(*linkOf(connection), false, m_options.stepTimeoutMs); }

// States the wish and waits until the accept thread has carried it out, so that after a true
// answer the port really is open or closed.
bool SessionManagerPeer::setListening(size_t listener, bool on)
{
    if (listener >= m_ports.size())
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wantListening[listener] = on;
    m_changed.notify_all();
    return m_changed.wait_until(lock, deadlineIn(m_options.stepTimeoutMs), [&] {
        // The second half ends the wait when the accept thread gives up. If resume() finds the
        // port taken, the wish goes from true back to false, m_listening stays false and the final
        // comparison answers false without waiting for the deadline.
        return m_listening[listener] == on || m_wantListening[listener] != on;
    }) && m_listening[listener] == on;
}

// Only the listener closes; connections already accepted go on.
bool SessionManagerPeer::refuse(size_t listener) { return setListening(listener, false); }

bool SessionManagerPeer::resume(size_t listener) { return setListening(listener, true); }

void SessionManagerPeer::setSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // No wake-up is needed, since handlers read the flag with each message they record.
    m_silent = silent;
}

void SessionManagerPeer::setStalled(bool stalled)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stalled = stalled;
    }
    // Handlers held by a stall wait on m_changed, so this lets them resume at once.
    m_changed.notify_all();
}

void SessionManagerPeer::setHandshake(Handshake handshake)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handshake = handshake;
}

// Replaces the answer for this type. An empty function only removes it, and messages of the type
// are then recorded but not answered.
void SessionManagerPeer::setAnswer(unsigned short type, Answer answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.erase(
        std::remove_if(m_answers.begin(), m_answers.end(), [&](const auto& row) { return row.first == type; }),
        m_answers.end());
    if (answer)
        m_answers.emplace_back(type, std::move(answer));
}

void SessionManagerPeer::setTradingSystems(const std::vector<KVATPTradingSystemDetails>& systems)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tradingSystems = systems;
}

void SessionManagerPeer::setSubscribableUsers(const std::vector<std::string>& users)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_subscribable = users;
}

void SessionManagerPeer::setReleaseOffer(const KVATPAppReleaseInfo& offer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releaseOffer = offer;
}

// Answers a copy, so a test can walk through it while more messages arrive.
std::vector<KVPeerMessage> SessionManagerPeer::messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

// A snapshot in the order of acceptance, so a position here is the connection number that the
// other methods take.
std::vector<SessionManagerPeer::Connection> SessionManagerPeer::connections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Connection> out;
    for (const auto& link : m_links)
        out.push_back(link->info);
    return out;
}

// nth counts from 1, unlike in KVPeerMessage::field(), and 0 never matches. Messages recorded
// before the call count as well. The predicate runs with m_mutex held, so it must not call methods
// of the peer that lock it.
std::optional<KVPeerMessage> SessionManagerPeer::waitFor(const Predicate& match, int timeoutMs, size_t nth)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<KVPeerMessage> found;
    m_changed.wait_until(lock, deadlineIn(timeoutMs), [&] {
        // The count starts afresh because each wake-up scans the whole list again.
        size_t seen = 0;
        for (const KVPeerMessage& m : m_messages) {
            if (match(m) && ++seen == nth) {
                found = m;
                return true;
            }
        }
        return false;
    });
    return found;
}

// Counts accepted connections, whatever became of them, including those that have ended.
bool SessionManagerPeer::waitForConnections(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, deadlineIn(timeoutMs), [&] { return m_links.size() >= count; });
}

bool SessionManagerPeer::waitForSessions(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, deadlineIn(timeoutMs), [&] {
        size_t inSession = 0;
        // inSession is not cleared when a session ends, so this counts the sessions reached so far
        // and not those open now.
        for (const auto& link : m_links)
            inSession += link->info.inSession ? 1 : 0;
        return inSession >= count;
    });
}

bool SessionManagerPeer::waitForEnd(size_t connection, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, deadlineIn(timeoutMs),
                                [&] { return connection < m_links.size() && !m_links[connection]->info.open; });
}

SessionManagerPeer::Predicate SessionManagerPeer::OfType(unsigned short type, int command)
{
    return [type, command](const KVPeerMessage& m) {
        // A negative command matches any command; the sign is tested first, so the conversion to
        // unsigned sees no negative number.
        return m.type == type && (command < 0 || m.command == static_cast<unsigned int>(command));
    };
}

void SessionManagerPeer::setConnectScript(const std::vector<KVPeerConnectReply>& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectScript = script;
    // A new script starts at its first reply, even when connects have been answered before.
    m_connectsAnswered = 0;
}

// Includes connects that got no reply, and setConnectScript() does not reset it.
size_t SessionManagerPeer::connectCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connects;
}

// Accepts each connect with the same reply and answers posted orders and markets. It replaces any
// earlier connect script and any earlier answer for posts.
void SessionManagerPeer::setAcceptingTradingSystem(const KVPeerConnectReply& reply)
{
    setConnectScript({reply});
    setAnswer(KVATPPostMessage::MESSAGE_TYPE, [this](const KVPeerMessage&, KVATPMessage& decoded) {
        Messages out;
        auto* post = dynamic_cast<KVATPPostMessage*>(&decoded);
        if (post == nullptr)
            return out;
        const unsigned int command = post->GetCmd();
        KVATI_CMD_STATUS_DESC status{0, nullptr};
        std::unique_ptr<KVATPNotifyMessage> notify;
        if (command == KVATPUserCommand::SUBMIT_ORDER && post->GetOrder() != nullptr) {
            // Works on a copy, so the new id goes into the notification and leaves the received
            // post as it was.
            KVATI_ORDER_DESC order = *post->GetOrder();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Orders and markets draw their ids from one counter: an order followed by a
                // market gives 1 and 2 on a new peer.
                order.id = ++m_postIds;
            }
            status.text = "Order queued";
            notify = std::make_unique<KVATPNotifyMessage>(KVATPSystemCommand::ORDER_QUEUED, &status,
                                                          post->GetTradingSystem(), &order);
        } else if (command == KVATPUserCommand::POST_MARKET && post->GetMarket() != nullptr) {
            // The market is copied and numbered in the same way as an order.
            KVATI_MARKET_DESC market = *post->GetMarket();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                market.id = ++m_postIds;
            }
            status.text = "Market accepted";
            notify = std::make_unique<KVATPNotifyMessage>(KVATPSystemCommand::MARKET_ACCEPTED, &status,
                                                          post->GetTradingSystem(), &market);
        } else {
            // Other commands, and posts that lack their order or market, are left without an
            // answer.
            return out;
        }
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        // Takes the trading session from the post, so the notification is addressed to the session
        // that posted.
        notify->AddTradingSession(post->GetTradingSessionId());
        out.push_back(std::move(notify));
        return out;
    });
}

std::unique_ptr<KVATPMessage> SessionManagerPeer::ConnectReply(const KVPeerConnectReply& reply,
                                                               const std::string& sessionId, unsigned int tradingSystem,
                                                               const std::string& user)
{
    // An empty text becomes a null pointer. The status only points into `reply`, which must
    // therefore stay alive while the message is built.
    KVATI_CMD_STATUS_DESC status{reply.status, reply.text.empty() ? nullptr : reply.text.c_str()};
    auto message =
        std::make_unique<KVATPConnectReplyMessage>(reply.command, &status, sessionId.c_str(), reply.tradingSessionId,
                                                   tradingSystem, user.c_str(), reply.tradeControlFlags);
    if (reply.extra)
        reply.extra(*message);
    return message;
}

// Registers one answer per request type; setAnswer() can replace each of them. The answers first
// check the decoded class and give nothing when it is another. They hold m_mutex only while they
// use the peer's state. This runs in the constructor before any thread exists, hence without a
// lock.
void SessionManagerPeer::installDefaultAnswers()
{
    m_answers.emplace_back(KVATPConnectMessage::MESSAGE_TYPE, [this](const KVPeerMessage&, KVATPMessage& decoded) {
        Messages out;
        auto* connect = dynamic_cast<KVATPConnectMessage*>(&decoded);
        if (connect == nullptr)
            return out;
        KVPeerConnectReply reply;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counted before the script is looked at, so a connect is seen by connectCount() even
            // when no script is set and no reply goes out.
            ++m_connects;
            if (m_connectScript.empty())
                return out;
            // The last reply repeats once the script is used up: with two replies, four connects
            // get numbers 0, 1, 1 and 1.
            reply = m_connectScript[std::min(m_connectsAnswered, m_connectScript.size() - 1)];
            ++m_connectsAnswered;
        }
        out.push_back(ConnectReply(reply, textOr(connect->GetSessionId()), connect->GetTradingSystemId(),
                                   textOr(connect->GetUsername())));
        return out;
    });
    // The later answers capture this helper by copy, as the local one is gone when this method
    // returns. An empty session id is passed as a null pointer.
    auto systemReply = [](unsigned int command, const std::string& user, const std::string& sessionId) {
        Messages out;
        out.push_back(std::make_unique<KVATPSystemReplyMessage>(
            command, nullptr, user.c_str(), sessionId.empty() ? nullptr : sessionId.c_str(), "", 0));
        return out;
    };
    m_answers.emplace_back(KVATPLoginMessage::MESSAGE_TYPE, [this](const KVPeerMessage&, KVATPMessage& decoded) {
        auto* login = dynamic_cast<KVATPLoginMessage*>(&decoded);
        if (login == nullptr)
            return Messages();
        std::string user = textOr(login->GetUsername());
        std::string sessionId;
        std::vector<KVATPTradingSystemDetails> systems;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Session ids run S1, S2 and so on across all users and connections.
            sessionId = "S" + std::to_string(++m_logins);
            m_sessionIds.emplace_back(user, sessionId);
            // Copied under the lock, so the reply can be built without it; a later
            // setTradingSystems() affects only later logins.
            systems = m_tradingSystems;
        }
        auto reply =
            std::make_unique<KVATPSystemReplyMessage>(kLoginAccepted, nullptr, user.c_str(), sessionId.c_str(), "", 0);
        for (const KVATPTradingSystemDetails& system : systems)
            reply->AddTradingSystem(system);
        Messages out;
        out.push_back(std::move(reply));
        return out;
    });
    m_answers.emplace_back(
        KVATPLogoutMessage::MESSAGE_TYPE, [systemReply](const KVPeerMessage&, KVATPMessage& decoded) {
            auto* logout = dynamic_cast<KVATPLogoutMessage*>(&decoded);
            if (logout == nullptr)
                return Messages();
            // Echoes the user and session of the request. The connection stays open until one side
            // ends it.
            return systemReply(kLogoutAccepted, textOr(logout->GetUsername()), textOr(logout->GetSessionId()));
        });
    m_answers.emplace_back(KVATPLogoutPeersMessage::MESSAGE_TYPE,
                           [this, systemReply](const KVPeerMessage&, KVATPMessage& decoded) {
                               auto* peers = dynamic_cast<KVATPLogoutPeersMessage*>(&decoded);
                               if (peers == nullptr)
                                   return Messages();
                               std::string user = textOr(peers->GetUser());
                               std::string sessionId;
                               {
                                   std::lock_guard<std::mutex> lock(m_mutex);
                                   // Goes through the whole list without stopping, so the latest
                                   // login wins: a user with S1 and then S3 gets S3. An unknown
                                   // user gets an empty id, which the helper passes as null.
                                   for (const auto& entry : m_sessionIds)
                                       if (entry.first == user)
                                           sessionId = entry.second;
                               }
                               return systemReply(kPeerLogoutAccepted, user, sessionId);
                           });
    m_answers.emplace_back(
        KVATPSetPasswordMessage::MESSAGE_TYPE, [systemReply](const KVPeerMessage&, KVATPMessage& decoded) {
            auto* request = dynamic_cast<KVATPSetPasswordMessage*>(&decoded);
            if (request == nullptr)
                return Messages();
            // Accepts the request without looking at the passwords in it.
            return systemReply(kSetPasswordAccepted, request->GetUsername().std(), request->GetSessionId().std());
        });
    m_answers.emplace_back(KVATPQuerySubscribeUserMessage::MESSAGE_TYPE,
                           [this](const KVPeerMessage&, KVATPMessage& decoded) {
                               Messages out;
                               auto* query = dynamic_cast<KVATPQuerySubscribeUserMessage*>(&decoded);
                               // The query and its answer share one message class, so the command
                               // decides whether this is a query to be answered.
                               if (query == nullptr || query->GetCommand() != kQuerySubscribedUsers)
                                   return out;
                               KVTValSlist<KVATPUserInfo> users;
                               {
                                   std::lock_guard<std::mutex> lock(m_mutex);
                                   // The names are read at the time of the query, so
                                   // setSubscribableUsers() takes effect for the next one.
                                   for (const std::string& name : m_subscribable)
                                       users.append(KVATPUserInfo(KVATUString(name), 0));
                               }
                               out.push_back(std::make_unique<KVATPQuerySubscribeUserMessage>(
                                   kQuerySubscribedUsersAccepted, query->GetUsername(), query->GetSessionId(), users));
                               return out;
                           });
    m_answers.emplace_back(KVATPAppReleaseMessage::MESSAGE_TYPE, [this](const KVPeerMessage&, KVATPMessage& decoded) {
        Messages out;
        auto* query = dynamic_cast<KVATPAppReleaseMessage*>(&decoded);
        // The class also carries the notification sent below, so only the query command gets an
        // offer.
        if (query == nullptr || query->GetCmd() != kReleaseQuery)
            return out;
        auto offer =
            std::make_unique<KVATPAppReleaseMessage>(query->GetUsername(), query->GetSessionId(), kReleaseNotification,
                                                     query->GetRequestId(), nullptr, KVATPRoutableMessage::AM_NOTIFY);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The offer current at this moment is used, so setReleaseOffer() may be called between
            // two queries.
            offer->AddReleaseInfo(m_releaseOffer);
        }
        out.push_back(std::move(offer));
        return out;
    });
}
