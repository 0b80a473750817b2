/*
 * Opens, uses and replaces one connection to a server that may have two addresses. DoConnect
 * carries out one attempt: it reaches the address directly or through ConnectThroughProxy, tunes
 * the socket, negotiates a portal on it and publishes that portal under the write lock. The
 * constructor calls it for the first connection and Reconnect for later ones, both recording in
 * m_onPrimary which address is in use. Send, Receive and ReceiveSome work on the published portal
 * under the read lock. DropPortal shuts the socket down before it asks for the write lock, since a
 * blocked receive holds the read lock.
 */
#include "engine/line/session_base.h"

#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "sockets/inet_address.h"
#include "sockets/socket_factory.h"
#include "utilities/logs/binary_message_log.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Being static, this is one flag for the whole process and not one per session object. The
// constructor clears it, and DoConnect, Reconnect and the timed waits read it.
std::atomic<bool> KVATISessionBase::parentTerminating{false};

namespace {

// A null pointer is shown as an empty pair of quotes, because building a std::string from null is
// undefined.
std::string Quoted(const char* address) { return std::string("\"") + (address != nullptr ? address : "") + "\""; }

// The message tells a missing host from a bad port by what Resolve left in host: ":55555" leaves
// it empty and reads "Host not specified", while "gw1:" has already set it to gw1 and reads "Port
// not specified".
void ParseOrThrow(const char* address, const char* which, KVATUString& host, unsigned short& port)
{
    if (KVATISessionBase::Resolve(KVATUString(address), &host, &port))
        return;
    const std::string text = std::string(host.empty() ? "Host" : "Port") + " not specified in " + which +
                             " session manager address " + Quoted(address);
    throw KVATUException(KVATI_ERR_BAD_ADDRESS, KVATUErr::ERROR, text.c_str());
}

// DoConnect uses this inside its catch blocks, where a second exception from close would replace
// the connection error on its way to the caller. The socket may never have been opened by then,
// hence the valid() test.
void CloseQuietly(OMBXSocket& socket)
{
    if (!socket.valid())
        return;
    try {
        socket.close();
    } catch (const KVATUXmsg&) {
        // The descriptor is freed by the system even when close reports a failure.
    }
}

}  // namespace

// Splits at the first colon, so "gw1:55555" gives gw1 and 55555, "::1" is refused for its empty
// host, and "gw1:80:90" is refused because the number parse stops at the second colon. The host is
// stored before the port is checked, and ParseOrThrow depends on that order to word its error.
bool KVATISessionBase::Resolve(const KVATUString& address, KVATUString* host, unsigned short* port)
{
    host->clear();
    *port = 0;
    const std::string text = address.c_str();
    const size_t colon = text.find(':');
    if (text.empty() || colon == std::string::npos || colon == 0)
        return false;
    *host = KVATUString(text.substr(0, colon));
    const std::string digits = text.substr(colon + 1);
    if (digits.empty())
        return false;
    // strtol reports overflow through errno and does not clear it on success, so a value left by
    // an earlier call would make a good port look bad.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, 10);
    // A port outside 1-65535 is refused rather than cut to 16 bits.
    if (errno != 0 || end == digits.c_str() || *end != '\0' || value < 1 || value > 65535)
        return false;
    *port = static_cast<unsigned short>(value);
    return true;
}

// lineFeed selects the break before the user agent and strict selects the ending, independently of
// each other. For gw1 and 55555 with no user agent, the strict form is "CONNECT gw1:55555
// HTTP/1.0" followed by two CR LF pairs, whatever lineFeed says.
std::string KVATISessionBase::ProxyRequest(const std::string& host, unsigned short port, const std::string& userAgent,
                                           bool lineFeed, bool strict)
{
    const char* eol = lineFeed ? "\r\n" : "\n";
    // The strict form ends the header block with an empty line, as HTTP requires.
    const char* end = strict ? "\r\n\r\n" : "\n\n";
    std::string request = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.0";
    if (!userAgent.empty())
        request += eol + userAgent;
    return request + end;
}

// Both addresses are parsed before a connection is tried, so a malformed secondary is reported
// even when the primary would have answered. Reconnect later uses the hosts and ports stored here
// and does not parse again.
KVATISessionBase::KVATISessionBase(const char* primary, const char* secondary, int reconnectInterval,
                                   int reconnectAttempts, const char* socketTypes, const ProxySettings& proxy)
    : m_socketTypes(socketTypes != nullptr ? socketTypes : ""), m_reconnectInterval(reconnectInterval),
      m_reconnectAttempts(reconnectAttempts), m_proxy(proxy)
{
    // A new session is not closing; cleared before connecting, so that its
    // own first connection is not taken for a late one.
    parentTerminating = false;
    if (primary == nullptr)
        throw KVATUException(KVATI_ERR_BAD_ADDRESS, KVATUErr::ERROR, "Primary session manager was not specified");
    m_primary = KVATUString(primary);
    KVATILogTopicLine(API_TOPIC, std::string("Primary Session Manager [") + primary + "]");
    ParseOrThrow(primary, "primary", m_primaryHost, m_primaryPort);
    if (secondary != nullptr) {
        m_secondary = KVATUString(secondary);
        KVATILogTopicLine(API_TOPIC, std::string("Secondary Session Manager [") + secondary + "]");
        ParseOrThrow(secondary, "secondary", m_secondaryHost, m_secondaryPort);
    } else {
        KVATILogTopicLine(API_TOPIC, std::string("Secondary Session Manager [") + primary + "]");
    }
    const KVATIPreferences& preferences = KVATIPreferences::instance();
    // With the preference off m_binaryLog stays null, and BinaryLog() then returns null.
    if (preferences.logBinaryMessages())
        m_binaryLog.reset(new KVATUBinaryMessageLog(preferences.transLogBinName(), preferences.transLogDir(),
                                                    KVATUString("CL"), KVATUString("Srv")));
    try {
        DoConnect(m_primaryPort, m_primaryHost);
        m_onPrimary = true;
    } catch (const KVATUException&) {
        // The primary's error reaches the caller only when there is no second address. Otherwise
        // it is dropped, and the outcome of the secondary attempt decides whether the constructor
        // throws.
        if (secondary == nullptr)
            throw;
        KVATIEngineTiming::Wait(KVATIEngineTiming::Get().secondaryDelayMs, parentTerminating);
        DoConnect(m_secondaryPort, m_secondaryHost);
        m_onPrimary = false;
    }
}

KVATISessionBase::~KVATISessionBase()
{
    // Destructors are noexcept by default, so an exception leaving DropPortal here would terminate
    // the process.
    try {
        DropPortal();
    } catch (...) {
        // Nothing can be done about a portal that fails to go while the session ends.
    }
}

// The returned reference needs no lock, because both texts are set in the constructor and not
// changed afterwards; only the choice between them varies.
const KVATUString& KVATISessionBase::GetSessionManager() const { return m_onPrimary.load() ? m_primary : m_secondary; }

const char* KVATISessionBase::GetCurrentConnectionMode() { return m_connectionMode.load(); }

const char* KVATISessionBase::GetSecondary() const
{
    return m_secondaryHost.empty() ? nullptr : m_secondaryHost.c_str();
}

void KVATISessionBase::GetReconnect(int& interval, int& attempts) const
{
    interval = m_reconnectInterval.load();
    attempts = m_reconnectAttempts.load();
}

// A Reconnect already in its loop keeps the values it loaded before the loop, so new ones take
// effect at the next Reconnect.
void KVATISessionBase::SetReconnect(int interval, int attempts)
{
    m_reconnectInterval = interval;
    m_reconnectAttempts = attempts;
}

// Every option has its own try block, so one that the system refuses is logged and the others are
// still attempted. An OMBXSocketError in here therefore does not end the connection attempt.
void KVATISessionBase::ConfigureSocket(OMBXSocket& socket)
{
    const std::string id = socket.id(0).c_str();
    try {
        socket.setLinger(1, 0);
    } catch (const OMBXSocketError& e) {
        KVATILogTopicLine(API_SESSION_TOPIC, "Failed to set linger on connection [" + id + "] :" + e.what());
    }
    try {
        unsigned int before = 0;
        unsigned int after = 0;
        const unsigned int requested = KVATIPreferences::instance().performanceReceiveBufferSize();
        socket.setMinRecvBufferSize(requested, before, after);
        // Linux reports twice what was set, so only the values read back are compared.
        if (before == after)
            KVATILogTopicLine(API_SESSION_TOPIC, "Receive buffer remains size [" + std::to_string(before) +
                                                     "] on connection [" + id + "]");
        else
            KVATILogTopicLine(API_SESSION_TOPIC, "Receive buffer is [" + std::to_string(after) +
                                                     "] after attempt to resize it from [" + std::to_string(before) +
                                                     "] to [" + std::to_string(requested) + "] on connection [" + id +
                                                     "]");
    } catch (const OMBXSocketError& e) {
        KVATILogTopicLine(API_SESSION_TOPIC,
                          "Failed to get or set the receive buffer size on connection [" + id + "] :" + e.what());
    }
    try {
        // Nagle's algorithm holds small segments back while earlier data is unacknowledged, which
        // would delay short messages.
        socket.disableNagleAlgorithm();
        KVATILogTopicLine(API_SESSION_TOPIC, "Turned off Nagle's algorithm on connection [" + id + "]");
    } catch (const OMBXSocketError& e) {
        KVATILogTopicLine(API_SESSION_TOPIC,
                          "Failed to turn of Nagle's algorithm on connection [" + id + "] : " + e.what());
    }
}

// The socket is connected to the proxy's own address, and the session manager's host and port
// travel only in the text of the CONNECT request. On return the socket carries the tunnel, and
// DoConnect negotiates on it as on a direct connection.
void KVATISessionBase::ConnectThroughProxy(OMBXConnectAttempt& attempt, OMBXSocket& socket, unsigned short port,
                                           const KVATUString& host)
{
    const KVATIPreferences& preferences = KVATIPreferences::instance();
    const std::string request =
        ProxyRequest(host.c_str(), port, m_proxy.userAgent, preferences.proxyCommandLineFeedHTTP(),
                     preferences.proxyCommandStrictlyHTTP());
    socket = attempt.connect(OMBXInetAddr(m_proxy.address.c_str()));
    const OMBXBoundedSocket proxy = attempt.bounded(socket);
    KVATILogTopicLine(API_PROXY_TOPIC,
                      "Connecting to proxy [" + m_proxy.address + "] using connect string [" + request + "]");
    if (proxy.sendAtLeast(request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
        throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::FATAL, "Error sending request to proxy");
    std::string reply;
    // Reading one byte at a time stops exactly at the end of the headers. A larger read could
    // swallow bytes that already belong to the tunnel and that the socket-type negotiation must
    // see.
    for (;;) {
        char byte = 0;
        // The size is tested before the next byte is received, so the reply cannot grow beyond
        // MAX_PROXY_REPLY. A proxy that closes early ends the loop through the second test.
        if (reply.size() >= MAX_PROXY_REPLY || proxy.recvAtLeast(&byte, 1) != 1)
            throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::FATAL, "Error receiving response from proxy");
        reply += byte;
        const size_t i = reply.size() - 1;
        // The end is a line feed preceded by CR LF CR. In "HTTP/1.0 200 OK" plus two CR LF pairs
        // the last byte has index 18, and indexes 15 to 17 hold those three characters.
        if (byte == '\n' && i > 4 && reply.compare(i - 3, 3, "\r\n\r") == 0)
            break;
    }
    KVATILogTopicLine(API_PROXY_TOPIC, "Received from Proxy Server [" + reply + "]");
    std::istringstream tokens(reply);
    std::string first;
    std::string second;
    // Extraction splits at white space, so "HTTP/1.0 200 OK" gives "HTTP/1.0" and "200". A reply
    // with fewer words leaves second empty, which fails the status test below.
    tokens >> first >> second;
    if (first.find("HTTP") == std::string::npos) {
        KVATILogTopicLine(API_PROXY_TOPIC, "Error in reply from proxy [" + reply + "]");
        throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::FATAL,
                             ("Error in reply from proxy: " + reply).c_str());
    }
    if (second != "200") {
        KVATILogTopicLine(API_PROXY_TOPIC, "Incorrect status code [" + reply + "] (200 expected)");
        throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::FATAL,
                             ("incorrect status code (200 expected) : " + reply).c_str());
    }
    KVATILogTopicLine(API_PROXY_TOPIC, "Proxy connection established");
    ConfigureSocket(socket);
}

// Returns normally only after a portal has been published; failures leave as exceptions. The
// portal lock is not held while connecting or negotiating, so a slow server does not hold up
// threads that need the lock.
void KVATISessionBase::DoConnect(unsigned short port, const KVATUString& host)
{
    const std::string where = std::string(host.c_str()) + ":" + std::to_string(port);
    // The timeout is unsigned, so it is cut to INT_MAX before the cast; a larger value could come
    // out negative.
    const int timeoutMs = static_cast<int>(std::min<uint32_t>(KVATIEngineTiming::Get().connectTimeoutMs, INT_MAX));
    OMBXConnectAttempt attempt(timeoutMs, &m_interrupt);
    OMBXSocket socket;
    try {
        if (m_proxy.address.empty()) {
            socket = attempt.connect(OMBXInetAddr(port, host.c_str()));
            ConfigureSocket(socket);
            // Unlike the same call in ConfigureSocket, which logs a failure and goes on, a failure
            // here leaves the try block and ends the attempt.
            socket.setLinger(1, 0);
        } else {
            ConnectThroughProxy(attempt, socket, port, host);
        }
    } catch (const KVATUException&) {
        // An error that is already a KVATUException keeps its own code, while the handler below
        // turns a KVATUXmsg into KVATI_ERR_CONNECT_FAILED. Both close the socket first, since no
        // portal owns it yet.
        CloseQuietly(socket);
        throw;
    } catch (const KVATUXmsg& e) {
        CloseQuietly(socket);
        throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::WARNING, e.what());
    }

    // The negotiation closes the socket itself when it fails.
    OMBXLayerSocketPortal portal;
    try {
        // Bounded: a server that never answers the offer fails the attempt.
        portal = OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT,
                                                                  attempt.bounded(socket), m_socketTypes.c_str());
    } catch (const KVATUXmsg& e) {
        throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::WARNING, e.what());
    }
    if (!portal.valid())
        throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::WARNING,
                             ("No valid connection to [" + where + "]").c_str());
    {
        KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::write);
        // A connection that succeeds once the session is closing is dropped
        // (the portal's last copy closes it), so closing never waits on it.
        if (parentTerminating.load())
            throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::WARNING, "Session is closing");
        m_portal.reset(new OMBXLayerSocketPortal(portal));
        // The mode is stored while the write lock is held, together with the portal it describes,
        // and DropPortal clears the two in the same way.
        m_connectionMode = m_portal->socketType();
        KVATILogTopicLine(API_SESSION_TOPIC, "Connected to [" + where + "]");
        KVATUTransRecord record(m_transLog);
        record << "Session Manager [" << where.c_str() << "] connection mode [" << m_connectionMode.load()
               << "]\n\tConnected\n";
    }
    // This reads the local copy and not m_portal, because the lock has been released and another
    // thread may already have dropped the published one.
    KVATILogTopicLine(DEBUG_TOPIC, std::string("Using socket type [") + portal.socketType() + "]");
}

// The read lock keeps the portal from being deleted during the send and still lets a receive run
// at the same time. It does not order two sends, so callers must not let two threads send at once
// if their bytes may not mix.
int KVATISessionBase::Send(const char* buffer, int length)
{
    KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::read);
    if (!m_portal) {
        KVATILogTopicLine(WARNING_TOPIC, "Send aborted: connection no longer valid");
        return -1;
    }
    try {
        return m_portal->sendAtLeast(buffer, length) == length ? 0 : -1;
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(WARNING_TOPIC, e.what());
    } catch (...) {
        KVATILogTopicLine(WARNING_TOPIC, "Send failed : reason unknown");
    }
    return -1;
}

// The read lock is held for as long as the receive blocks. Whoever wants the write lock must first
// wake it through ShutdownPortal.
int KVATISessionBase::Receive(char* buffer, int length)
{
    KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::read);
    if (!m_portal || !m_portal->valid()) {
        KVATILogTopicLine(WARNING_TOPIC, "Read aborted - connection no longer valid");
        return -1;
    }
    try {
        return m_portal->recvAtLeast(buffer, length);
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(WARNING_TOPIC, e.what());
        return 0;
    }
}

int KVATISessionBase::ReceiveSome(char* buffer, int length)
{
    KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::read);
    if (!m_portal || !m_portal->valid()) {
        KVATILogTopicLine(WARNING_TOPIC, "Read aborted - connection no longer valid");
        return -1;
    }
    try {
        return m_portal->recvSome(buffer, length);
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(WARNING_TOPIC, e.what());
        return 0;
    }
}

// The answer holds only for the moment of the call. Reconnect uses it to learn whether DoConnect
// has published a portal, as DoConnect returns nothing.
bool KVATISessionBase::HasPortal()
{
    KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::read);
    return m_portal != nullptr;
}

// The read lock is enough, since the portal is used and not replaced, and it can be taken while a
// receive is blocked under the same lock.
void KVATISessionBase::ShutdownPortal()
{
    KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::read);
    if (!m_portal)
        return;
    try {
        m_portal->socket().shutdown();
    } catch (const KVATUXmsg&) {
        // Already shut down or reset: the receiver wakes either way.
    }
}

// Takes no lock, because the attempts made by DoConnect watch m_interrupt directly.
void KVATISessionBase::InterruptConnecting() { m_interrupt.raise(); }

void KVATISessionBase::DropPortal()
{
    // This must come first and must have released its read lock: a receive blocked on a silent
    // socket would otherwise keep the write lock below waiting.
    ShutdownPortal();
    KVReadersWriterLockGuard guard(m_portalLock, KVReadersWriterLockGuard::write);
    if (!m_portal)
        return;
    KVATILogTopicLine(DEBUG_TOPIC, "{KVATISessionBase::Reconnect} Shutting down socket");
    m_portal.reset();
    m_connectionMode = "";
    KVATILogTopicLine(DEBUG_TOPIC, "{KVATISessionBase::Reconnect} Shocket shutdown completed");
}

// A negative attempt count means no limit and 0 means no attempt. Ordinary failures are absorbed
// and lead to the next attempt, so running out of attempts returns false, while closing or a
// socket-type mismatch with the peer is thrown.
bool KVATISessionBase::Reconnect()
{
    KVATILogTopicLine(API_SESSION_TOPIC, "Re-connect to server");
    DropPortal();
    const int attempts = m_reconnectAttempts.load();
    // A negative interval counts as 0. An interval of 5 with reconnectSecondMs at 1000 waits 5000
    // ms before each attempt, the first one included.
    const uint32_t intervalMs = static_cast<uint32_t>(m_reconnectInterval.load() > 0 ? m_reconnectInterval.load() : 0) *
                                KVATIEngineTiming::Get().reconnectSecondMs;
    for (int n = 0; (attempts < 0 || n < attempts) && !HasPortal();) {
        ++n;
        KVATIEngineTiming::Wait(intervalMs, parentTerminating);
        const bool toSecondary = m_onPrimary.load() && !m_secondaryHost.empty();
        try {
            // The wait may have ended early because of closing. Throwing inside the try block
            // sends this through the handler below, which rethrows it while the flag is set.
            if (parentTerminating.load())
                throw KVATUException(KVATI_ERR_CONNECT_FAILED, KVATUErr::WARNING, "Session is closing");
            if (toSecondary) {
                DoConnect(m_secondaryPort, m_secondaryHost);
                m_onPrimary = false;
            } else {
                DoConnect(m_primaryPort, m_primaryHost);
                m_onPrimary = true;
            }
        } catch (const KVATUException& e) {
            if (e.GetError() == KVATU_ERR_PEER_SOCKET_TYPE || parentTerminating.load())
                throw;
            // The address just tried is recorded as the current one although it failed, so that
            // the next round picks the other. Starting on the primary, three failures try the
            // secondary, the primary and the secondary again.
            if (!m_secondaryHost.empty())
                m_onPrimary = !toSecondary;
        }
    }
    return HasPortal();
}
