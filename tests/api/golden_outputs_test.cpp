// Label: slow
// Golden outputs: one fixed sequence through the exported functions against
// the loopback session-manager peer, whose records, callbacks and wire bytes
// are compared with files under tests/api/golden/, so that a change that
// alters any of them shows as a diff:
//   transactions.txt  every transaction-log record
//   callbacks.txt     every callback: the event, the status and its text and
//                     what the descriptor it received held (a printer of
//                     this test's own)
//   frames.txt        every frame the peer received, field by field
// The sequence: login, connect, an order, a market, an RFQ refused by the
// connection (no direct-dealing registration), an execution that opens the
// market-data log window, market data 19 and 23 (so that the 23 is recorded
// whole), a snapshot answered (108) and one refused (109), both no-more
// requests refused (239, 241), an order whose send fails when the line is
// lost (rejected, 11), the restoration of the session, the login and the
// connection, logout.
//
// A mismatch prints a unified diff. Setting OMBX_UPDATE_GOLDEN=1 in the
// environment rewrites the three files from the run instead of comparing:
//   OMBX_UPDATE_GOLDEN=1 ctest --test-dir build/default -R GoldenOutputs
// then review their diff before committing them.
//
// Normalised, because it varies from run to run or machine to machine, and
// nothing else: the banner that opens the log file (start time, platform,
// build), the time stamp that opens every record, the loopback port numbers,
// and in the frames the identification's fields that name the machine, the
// build and the addresses with their ports (MaskedValue says which; the
// body size of a frame holding one is masked with it).
//
// Between the library and the peer runs a relay of this test that passes
// whole frames both ways and keeps every frame from the library; it also
// resets the line and refuses the reconnection while the test says so. The
// threads that act at once when the line is lost are put in one order
// through the new-message callback, which can park the thread that queues a
// message for the application until the test lets it go: the inbound thread
// is held with an order's answer while the line is reset and the next order
// is posted, so that this order's send is the one that fails; the outbound
// thread is then held with that order's rejection until the inbound thread
// has recorded the loss; the reconnection is refused until the outbound
// thread has queued the line-down status; and when the restoration starts
// the connection's reconnection and then the login's (on the application's
// thread, around the connection's status callback), the first writes its
// record before the second starts.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "engine/common/preferences.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "support/api_process_test_support.h"
#include "support/session_manager_peer.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int kTs = 7;

// ---------------------------------------------------------------- the relay

constexpr size_t kHeader = 15;

size_t FrameSize(const char* header)
{
    return kHeader + ((static_cast<unsigned char>(header[13]) << 8) | static_cast<unsigned char>(header[14]));
}

bool SendAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Reads whole frames off a socket; false at its end.
class FrameReader {
public:
    explicit FrameReader(int fd) : m_fd(fd) {}
    template <class OnFrame>
    bool pump(OnFrame onFrame)
    {
        const ssize_t n = ::recv(m_fd, m_buffer.data() + m_have, m_buffer.size() - m_have, 0);
        if (n < 0 && errno == EINTR)
            return true;
        if (n <= 0)
            return false;
        m_have += static_cast<size_t>(n);
        size_t at = 0;
        while (m_have - at >= kHeader && m_have - at >= FrameSize(m_buffer.data() + at)) {
            const size_t size = FrameSize(m_buffer.data() + at);
            if (!onFrame(m_buffer.data() + at, size))
                return false;
            at += size;
        }
        std::memmove(m_buffer.data(), m_buffer.data() + at, m_have - at);
        m_have -= at;
        return true;
    }

private:
    int m_fd;
    std::vector<char> m_buffer = std::vector<char>(1 << 17);
    size_t m_have = 0;
};

// One frame the library sent, and the relay connection it came on (from 0).
struct SentFrame {
    size_t connection;
    std::string bytes;
};

// Listens on a loopback port for the library; every connection it accepts
// is joined to a new connection to the peer, and whole frames pass both
// ways. The frames from the library are recorded.
class Relay {
public:
    explicit Relay(uint16_t peerPort) : m_peerPort(peerPort)
    {
        m_listener = listenOn(0);
        m_accepting = std::thread([this] { acceptLoop(); });
    }
    ~Relay()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
            for (Link& link : m_links) {
                if (link.closed)
                    continue;
                ::shutdown(link.library, SHUT_RDWR);
                ::shutdown(link.peer, SHUT_RDWR);
            }
        }
        m_accepting.join();
        for (Link& link : m_links) {
            if (link.closed)
                continue;
            link.up.join();
            link.down.join();
            ::close(link.library);
            ::close(link.peer);
        }
        if (m_listener >= 0)
            ::close(m_listener);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    std::vector<SentFrame> frames() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }
    // Resets the library's side of the latest connection and closes the
    // peer's side; returns once both are closed.
    void reset()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_links.empty() || m_links.back().closed)
            return;
        Link& link = m_links.back();
        // Linger 0: the close sends a reset, so that the library's next send fails.
        linger off{1, 0};
        ::setsockopt(link.library, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        ::shutdown(link.library, SHUT_RD);
        ::shutdown(link.peer, SHUT_RDWR);
        lock.unlock();
        link.up.join();
        link.down.join();
        lock.lock();
        ::close(link.library);
        ::close(link.peer);
        link.closed = true;
    }
    // Connections are refused (the listener closed) / accepted again on the
    // same port; each returns once the accepting thread has done it.
    bool refuse() { return setListening(false); }
    bool resume() { return setListening(true); }

private:
    struct Link {
        int library = -1;
        int peer = -1;
        bool closed = false;  // by reset
        std::thread up;
        std::thread down;
    };

    int listenOn(uint16_t port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        socklen_t length = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            throw std::runtime_error("the relay cannot listen");
        m_port = ntohs(a.sin_port);
        return fd;
    }

    int connectToPeer() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(m_peerPort);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("the relay cannot reach the peer");
        return fd;
    }

    bool setListening(bool on)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wantListening = on;
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return (m_listener >= 0) == on; });
    }

    // Only this thread opens, polls and closes the listener, so that a closed
    // listener is closed at once and its port can be bound again.
    void acceptLoop()
    {
        for (;;) {
            int listener;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (m_stop)
                    return;
                if (!m_wantListening && m_listener >= 0) {
                    ::close(m_listener);
                    m_listener = -1;
                    m_changed.notify_all();
                } else if (m_wantListening && m_listener < 0) {
                    m_listener = listenOn(m_port);
                    m_changed.notify_all();
                }
                listener = m_listener;
            }
            if (listener < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 5) <= 0)
                continue;
            std::lock_guard<std::mutex> guard(m_mutex);
            const int library = ::accept(listener, nullptr, nullptr);
            if (library < 0)
                continue;
            m_links.emplace_back();
            Link& link = m_links.back();
            link.library = library;
            link.peer = connectToPeer();
            const size_t index = m_links.size() - 1;
            link.up = std::thread([this, library, peer = link.peer, index] {
                FrameReader reader(library);
                while (reader.pump([&](const char* frame, size_t size) {
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_frames.push_back({index, std::string(frame, size)});
                    }
                    return SendAll(peer, frame, size);
                })) {}
                ::shutdown(peer, SHUT_RDWR);
            });
            // The library's side is ended by the library, by reset or by the
            // destructor, never from here: a reset must stay a reset.
            link.down = std::thread([library, peer = link.peer] {
                FrameReader reader(peer);
                while (reader.pump([&](const char* frame, size_t size) { return SendAll(library, frame, size); })) {}
            });
        }
    }

    uint16_t m_peerPort;
    uint16_t m_port = 0;
    int m_listener = -1;
    mutable std::mutex m_mutex;  // everything below, and the listener
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_wantListening = true;
    std::list<Link> m_links;  // a list: a link stays where it is while reset waits for its threads
    std::vector<SentFrame> m_frames;
    std::thread m_accepting;
};

// ---------------------------------------------------------------- the gate

// The new-message callback. Counts the messages queued for the application
// and, when asked, parks the thread that queues the next one until release.
class Gate {
public:
    static void Signal(void* data) { static_cast<Gate*>(data)->pass(); }

    void parkNext()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_armed = true;
    }
    // Until a thread is parked.
    bool waitParked()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_parked; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_parked = false;
        ++m_releases;
        m_changed.notify_all();
    }
    // Until `count` messages have been queued in all.
    bool waitQueued(unsigned int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_queued >= count; });
    }
    unsigned int queued()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_queued;
    }

private:
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_queued;
        m_changed.notify_all();
        if (!m_armed)
            return;
        m_armed = false;
        m_parked = true;
        const unsigned int releases = m_releases;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_releases != releases; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_armed = false;
    bool m_parked = false;
    unsigned int m_releases = 0;
    unsigned int m_queued = 0;
};

// ---------------------------------------------------------------- callbacks

std::string Text(const char* s) { return s != nullptr ? "\"" + std::string(s) + "\"" : "null"; }

std::string Number(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", d);
    return text;
}

std::string FieldValue(const KVATI_FIELD_DESC& f)
{
    switch (f.type) {
    case KVATUField::String: return Text(f.value.str);
    case KVATUField::Decimal:
    case KVATUField::FixedDecimal: return Number(f.value.d);
    case KVATUField::Buffer:
    case KVATUField::ByteStream: return std::to_string(f.value.buffer.len) + " bytes";
    default: return std::to_string(f.value.u32);
    }
}

void PrintOrder(std::ostream& out, const KVATI_ORDER_DESC& o)
{
    out << "  order instrument " << Text(o.instrument) << " price " << Number(o.price) << " size " << Number(o.size)
        << " indicator " << unsigned(o.indicator) << " id " << o.id << " ts " << o.tradingSystemId << " prefs "
        << o.preferences << " tradeId " << Text(o.tradeId) << " user " << Text(o.userName) << "\n";
}

void PrintMarket(std::ostream& out, const KVATI_MARKET_DESC& m)
{
    out << "  market instrument " << Text(m.instrument) << " price " << Number(m.price) << " size " << Number(m.size)
        << " side " << unsigned(m.side) << " id " << m.id << " ts " << m.tradingSystemId << " user " << Text(m.userName)
        << "\n";
}

void PrintInstrumentData(std::ostream& out, const KVATI_INSTRUMENT_DATA_DESC& d)
{
    out << "  instrument data " << Text(d.name) << " ts " << d.tradingSystemId << " fields " << d.numFields << "\n";
    for (uint16_t i = 0; i < d.numFields && d.fields != nullptr; ++i)
        out << "    field " << d.fields[i].id << " type " << unsigned(d.fields[i].type) << " "
            << FieldValue(d.fields[i]) << "\n";
}

void PrintLogin(std::ostream& out, const KVATI_PRIVATE_LOGIN_INFO_DESC& l)
{
    out << "  login session " << Text(l.sessionId) << " user " << Text(l.userName) << " mode " << Text(l.connectionMode)
        << " type " << l.userType << " systems";
    for (KVATI_TRADING_SYS_DESC** ts = l.tradingSystems; ts != nullptr && *ts != nullptr; ++ts)
        out << " " << (*ts)->tradingSystemId << "=" << Text((*ts)->description);
    out << "\n";
}

void PrintConnect(std::ostream& out, const KVATI_INTERNAL_CONNECT_INFO& c)
{
    out << "  connection " << c.connectionId << " ts " << c.tradingSystemId << " description "
        << Text(c.tradingSystemDescription) << " flags " << c.tradeControlFlags << " external "
        << c.externalTradeControlFlags << " internal " << c.internalTradeControlFlags << "\n";
}

void PrintRequest(std::ostream& out, const KVATI_DD_REQUEST_DESC& r)
{
    out << "  request id " << r.id << " requestId " << r.requestId << " instrument " << Text(r.instrument) << " size "
        << Number(r.size) << " action " << unsigned(r.actionType) << " timeLimit " << r.timeLimit << " user "
        << Text(r.userName) << "\n";
}

// Every callback, as one text; the descriptors printed while they are valid.
class Callbacks {
public:
    struct Who {
        Callbacks* all;
        const char* name;
    };
    static void Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
    {
        const Who& who = *static_cast<Who*>(userData);
        std::ostringstream out;
        out << who.name << " " << event << " status " << (status != nullptr ? status->status : -1) << " "
            << (status != nullptr ? Text(status->text) : "no status") << "\n";
        if (data != nullptr)
            PrintData(out, who.name[0] == 's', event, status != nullptr ? status->status : 0, data);
        {
            std::lock_guard<std::mutex> guard(who.all->m_mutex);
            if (event == 24 && data != nullptr && who.name[0] == 't')
                who.all->m_connectionId = static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data)->connectionId;
            who.all->m_text += out.str();
            ++who.all->m_counts[who.name[0] == 's' ? 0 : 1][event];
        }
        if (who.all->after)
            who.all->after(who.name[0] == 's', event, status != nullptr ? status->status : 0);
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_text;
    }
    unsigned int system(unsigned int event) const { return count(0, event); }
    // Of the latest Connection Accepted.
    unsigned int connectionId() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_connectionId;
    }
    unsigned int trading(unsigned int event) const { return count(1, event); }

    Who login{this, "system"};
    Who connection{this, "trading"};
    // Called on the application's thread after each callback is recorded.
    std::function<void(bool system, unsigned int event, int status)> after;

private:
    unsigned int count(int who, unsigned int event) const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_counts[who].find(event);
        return it != m_counts[who].end() ? it->second : 0;
    }
    static void PrintData(std::ostream& out, bool system, unsigned int event, int status, void* data)
    {
        if (system) {
            switch (event) {
            case 29:
                if (status != 12 && status != 13) {
                    out << "  text " << Text(static_cast<const char*>(data)) << "\n";
                    return;
                }
                [[fallthrough]];
            case 1: PrintLogin(out, *static_cast<KVATI_PRIVATE_LOGIN_INFO_DESC*>(data)); return;
            case 2:
            case 30: out << "  text " << Text(static_cast<const char*>(data)) << "\n"; return;
            default: out << "  data not printed\n"; return;
            }
        }
        switch (event) {
        case 24: PrintConnect(out, *static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data)); return;
        case 26:
        case 27:
        case 28: {
            // A termination sets only the first three members.
            const auto& c = *static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data);
            out << "  connection " << c.connectionId << " ts " << c.tradingSystemId << " description "
                << Text(c.tradingSystemDescription) << "\n";
            return;
        }
        case 29: out << "  value " << reinterpret_cast<uintptr_t>(data) << "\n"; return;
        case 10:
        case 11:
        case 12:
        case 240:
        case 241: PrintOrder(out, *static_cast<KVATI_ORDER_DESC*>(data)); return;
        case 4:
        case 5:
        case 238:
        case 239: PrintMarket(out, *static_cast<KVATI_MARKET_DESC*>(data)); return;
        case 19:
        case 23:
        case 108: PrintInstrumentData(out, *static_cast<KVATI_INSTRUMENT_DATA_DESC*>(data)); return;
        case 109: out << "  instrument " << Text(static_cast<const char*>(data)) << "\n"; return;
        case 80: PrintRequest(out, *static_cast<KVATI_DD_REQUEST_DESC*>(data)); return;
        default: out << "  data not printed\n"; return;
        }
    }

    mutable std::mutex m_mutex;
    std::string m_text;
    std::map<unsigned int, unsigned int> m_counts[2];
    unsigned int m_connectionId = 0;
};

// ---------------------------------------------------------------- frames

std::string Hex(const char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The fields of a frame whose values vary from run to run or from machine
// to machine, and why; the frames print them masked. The identification
// carries the machine's system and the build, the machine's own address, and
// the session manager's addresses with the relay's port (enciphered).
const char* MaskedValue(uint16_t id)
{
    switch (id) {
    case 0xFF63: return "<masked: the machine's system>";
    case 0xFF64: return "<masked: the build>";
    case 0xFFD0: return "<masked: the machine's address>";
    case 0xFB7D:
    case 0xFB7E:
    case 0xFB7F:
    case 0xFB80: return "<masked: an address with its port>";
    default: return nullptr;
    }
}

// The frames as text: each header's values, then each field: its id, its
// type byte and its value's bytes in hex (strings also as text), or the
// mask of a field that varies; the body's size is masked with it.
std::string PrintFrames(const std::vector<SentFrame>& frames)
{
    std::ostringstream out;
    for (const SentFrame& frame : frames) {
        const char* b = frame.bytes.data();
        unsigned short protocol, version, type, numFields, dataSize;
        unsigned int seqno;
        unsigned char flags;
        KVATPMessage::Protocol().UnpackHeader(b, protocol, version, seqno, type, flags, numFields, dataSize);
        std::ostringstream fields;
        bool masked = false;
        KVATUByteStream body(b + kHeader, dataSize, numFields);
        KVATPField f(KVATUField::Unknown);
        for (unsigned int i = 0; i < numFields; ++i) {
            const int at = body.Loc();
            try {
                f << body;
            } catch (const KVATUException& e) {
                fields << "  malformed: " << e.GetText() << "\n";
                break;
            }
            const char* field = b + kHeader + at;
            fields << "  " << Hex(field, 2) << " " << Hex(field + 2, 1) << " ";
            if (const char* mask = MaskedValue(f.Id())) {
                fields << mask << "\n";
                masked = true;
                continue;
            }
            fields << Hex(field + 3, static_cast<size_t>(body.Loc() - at - 3));
            if (f.Type() == KVATUField::String)
                fields << " " << Text(f.ValueStringSafe());
            fields << "\n";
        }
        out << "connection " << frame.connection << " type " << type << " seqno " << seqno << " flags "
            << unsigned(flags) << " fields " << numFields << " bytes "
            << (masked ? std::string("<masked>") : std::to_string(dataSize)) << "\n"
            << fields.str();
    }
    return out.str();
}

// ---------------------------------------------------------------- goldens

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A unified diff of two texts, three lines of context, from the longest
// common subsequence of their lines.
std::string UnifiedDiff(const std::string& expected, const std::string& actual, const std::string& name)
{
    const std::vector<std::string> a = Lines(expected);
    const std::vector<std::string> b = Lines(actual);
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<unsigned int>> common(n + 1, std::vector<unsigned int>(m + 1, 0));
    for (size_t i = n; i-- > 0;)
        for (size_t j = m; j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    struct Op {
        char kind;  // ' ', '-' or '+'
        const std::string* line;
        size_t inA, inB;  // lines of each text before this one
    };
    std::vector<Op> ops;
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            ops.push_back({' ', &a[i], i, j});
            ++i;
            ++j;
        } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
            ops.push_back({'-', &a[i], i, j});
            ++i;
        } else {
            ops.push_back({'+', &b[j], i, j});
            ++j;
        }
    }
    std::vector<bool> shown(ops.size(), false);
    for (size_t k = 0; k < ops.size(); ++k)
        if (ops[k].kind != ' ')
            for (size_t c = k >= 3 ? k - 3 : 0; c < ops.size() && c <= k + 3; ++c)
                shown[c] = true;
    std::ostringstream out;
    out << "--- tests/api/golden/" << name << "\n+++ this run\n";
    for (size_t k = 0; k < ops.size();) {
        if (!shown[k]) {
            ++k;
            continue;
        }
        size_t end = k;
        size_t fromA = 0, fromB = 0;
        while (end < ops.size() && shown[end]) {
            fromA += ops[end].kind != '+' ? 1 : 0;
            fromB += ops[end].kind != '-' ? 1 : 0;
            ++end;
        }
        out << "@@ -" << ops[k].inA + (fromA != 0 ? 1 : 0) << "," << fromA << " +" << ops[k].inB + (fromB != 0 ? 1 : 0)
            << "," << fromB << " @@\n";
        for (; k < end; ++k)
            out << ops[k].kind << *ops[k].line << "\n";
    }
    return out.str();
}

// Compares with the golden file of the name, beside this source; with
// OMBX_UPDATE_GOLDEN=1 in the environment it writes the file instead.
void CompareWithGolden(const std::string& name, const std::string& actual)
{
    const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "golden" / name;
    const char* update = std::getenv("OMBX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        std::printf("rewrote %s\n", path.c_str());
        return;
    }
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << path << " is missing (OMBX_UPDATE_GOLDEN=1 writes it)";
        return;
    }
    const std::string expected = ReadFile(path.string());
    if (expected != actual)
        ADD_FAILURE() << name << " differs from its golden file (OMBX_UPDATE_GOLDEN=1 rewrites it):\n"
                      << UnifiedDiff(expected, actual, name);
}

// What varies from run to run in a text of the logs or the callbacks: the
// loopback ports.
std::string WithoutPorts(const std::string& text)
{
    static const std::regex port("127\\.0\\.0\\.1:[0-9]+");
    return std::regex_replace(text, port, "127.0.0.1:<port>");
}

// The records of the transaction log, without the banner that opens each of
// its files (the start time, the platform and the build: between two rules
// of dashes), each record's time stamp masked and the ports too.
std::string TransactionRecords(const std::string& log)
{
    const std::string rule = std::string(78, '-') + "\n";
    std::string records;
    for (size_t at = 0; at < log.size();) {
        const size_t open = log.find(rule, at);
        const size_t close = open == std::string::npos ? open : log.find(rule, open + rule.size());
        if (close == std::string::npos) {
            records += log.substr(at);
            break;
        }
        records += log.substr(at, open - at);
        at = close + rule.size();
    }
    static const std::regex stamp("(^|\n)[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3} ");
    return WithoutPorts(std::regex_replace(records, stamp, "$1hh:mm:ss:mmm "));
}

// ---------------------------------------------------------------- the sequence

KVATI_ORDER_DESC Order(const char* instrument)
{
    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = instrument;
    order.price = 99.25;
    order.size = 10;
    order.indicator = 4;
    return order;
}

KVATI_MARKET_DESC Market(const char* instrument)
{
    KVATI_MARKET_DESC market;
    std::memset(&market, 0, sizeof market);
    market.instrument = instrument;
    market.price = 99.5;
    market.size = 5;
    market.side = 1;
    return market;
}

class GoldenOutputs : public KVApiSessionTest {
protected:
    void SetUp() override
    {
        KVApiSessionTest::SetUp();
        KVATPTradingSystemDetails system;
        system.tradingSystemId = kTs;
        peer.setTradingSystems({system});
        // The no-more requests granted (external flag 0x40).
        accepted.extra = [](KVATPConnectReplyMessage& reply) { reply.SetExternalTradingProperties(0x40); };
        peer.setConnectScript({accepted});
        peer.setAnswer(KVATPPostMessage::MESSAGE_TYPE,
                       [this](const KVPeerMessage&, KVATPMessage& decoded) { return AnswerPost(decoded); });
        KVATISetHeartbeatSendMode(0);
        KVATISetNewMessageCallback(&Gate::Signal, &gate);
    }
    void TearDown() override
    {
        gate.release();
        KVApiSessionTest::TearDown();
        KVATISetNewMessageCallback(nullptr, nullptr);
    }

    // The trading system: orders queued (10), markets accepted (4), the
    // snapshot of "GB 5Y" answered (17) and any other refused (18), the
    // no-more requests refused (239, 241).
    SessionManagerPeer::Messages AnswerPost(KVATPMessage& decoded)
    {
        SessionManagerPeer::Messages out;
        auto* post = dynamic_cast<KVATPPostMessage*>(&decoded);
        if (post == nullptr)
            return out;
        const unsigned int command = post->GetCmd();
        KVATI_CMD_STATUS_DESC ok{0, nullptr};
        KVATI_CMD_STATUS_DESC refused{47, "Refused"};
        std::unique_ptr<KVATPNotifyMessage> notify;
        if ((command == 3 || command == 73) && post->GetOrder() != nullptr) {
            KVATI_ORDER_DESC order = *post->GetOrder();
            order.id = ++ids;
            KVATI_CMD_STATUS_DESC queued{0, "Order queued"};
            notify = command == 3 ? std::make_unique<KVATPNotifyMessage>(10, &queued, kTs, &order)
                                  : std::make_unique<KVATPNotifyMessage>(241, &refused, kTs, &order);
        } else if ((command == 1 || command == 72) && post->GetMarket() != nullptr) {
            KVATI_MARKET_DESC market = *post->GetMarket();
            market.id = ++ids;
            KVATI_CMD_STATUS_DESC acceptedMarket{0, "Market accepted"};
            notify = command == 1 ? std::make_unique<KVATPNotifyMessage>(4, &acceptedMarket, kTs, &market)
                                  : std::make_unique<KVATPNotifyMessage>(239, &refused, kTs, &market);
        } else if (command == 5 && post->GetQuery() != nullptr && post->GetQuery()->queryType == 8) {
            const auto* snapshot = static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(post->GetQuery()->typeData);
            const std::string instrument =
                snapshot != nullptr && snapshot->instrument != nullptr ? snapshot->instrument : "";
            if (instrument == "GB 5Y") {
                KVATI_FIELD_DESC price{};
                price.id = 100;
                price.type = KVATUField::Decimal;
                price.value.d = 99.75;
                KVATI_INSTRUMENT_DATA_DESC data{"GB 5Y", kTs, 1, &price};
                KVATI_QUERY_RESULT_DESC result;
                std::memset(&result, 0, sizeof result);
                result.query = *post->GetQuery();
                result.typeData = &data;
                notify = std::make_unique<KVATPNotifyMessage>(17, &ok, kTs, &result);
            } else {
                notify = std::make_unique<KVATPNotifyMessage>(18, &refused, kTs, post->GetQuery());
            }
        } else {
            return out;
        }
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(post->GetTradingSessionId());
        out.push_back(std::move(notify));
        return out;
    }

    void Inject(std::unique_ptr<KVATPNotifyMessage> notify)
    {
        notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
        notify->AddTradingSession(accepted.tradingSessionId);
        peer.inject(std::move(notify));
    }

    // The transaction log's text: its files (one a day) in the order of their names.
    std::string Transactions() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(directory().path()))
            if (entry.path().filename().string().rfind("OMBX_transaction", 0) == 0)
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        std::string text;
        for (const std::string& file : files)
            text += ReadFile(file);
        return text;
    }

    // Dispatches until `done` holds; false after timeoutMs. Counts the
    // messages taken off the queue.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            const int rc = KVATIWaitMessage(20);
            if (rc != 134 && rc != 146)
                ++dispatched;
        }
        return true;
    }

    // Until the transaction log holds the text; no dispatch meanwhile.
    bool WaitForRecord(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Transactions().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    SessionManagerPeer peer;
    Relay relay{peer.port()};
    KVPeerConnectReply accepted;
    Gate gate;
    Callbacks callbacks;
    unsigned int dispatched = 0;       // messages taken by Pump
    std::atomic<unsigned int> ids{0};  // the ids of the answered orders and markets
};

TEST_F(GoldenOutputs, AFixedSequenceRecordsCallsBackAndSendsAsBefore)
{
    ASSERT_EQ(0, KVATIOpenSession(relay.address().c_str(), nullptr, nullptr));
    ASSERT_EQ(0, KVATILogin("alice", "secret", 0, &Callbacks::Callback, &callbacks.login, nullptr));
    ASSERT_TRUE(Pump([&] { return callbacks.system(1) == 1; }));
    ASSERT_EQ(0, KVATIConnect("S1", "secret", kTs, 0, &Callbacks::Callback, &callbacks.connection, nullptr));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(24) == 1; }));
    const unsigned int connection = callbacks.connectionId();

    KVATI_ORDER_DESC order = Order("GB 2Y");
    ASSERT_EQ(0, KVATIPostMessage("S1", connection, KVATPUserCommand::SUBMIT_ORDER, &order, 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(10) == 1; }));
    KVATI_MARKET_DESC market = Market("GB 3Y");
    ASSERT_EQ(0, KVATIPostMessage("S1", connection, KVATPUserCommand::POST_MARKET, &market, 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(4) == 1; }));
    KVATI_DD_REQUEST_DESC request;
    std::memset(&request, 0, sizeof request);
    request.requestId = 52;
    request.instrument = "GB 10Y";
    request.size = 10;
    request.actionType = KVATI_ACTION_DD_2WAY;
    request.timeLimit = 60;
    // Without a direct-dealing registration the request is refused and its
    // rejection queued.
    ASSERT_EQ(42, KVATIPostMessage("S1", connection, KVATPUserCommand::SUBMIT_DD_REQUEST, &request, 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(80) == 1; }));

    // Market data: an execution opens the instrument's log window, so that
    // the update after it is recorded whole.
    KVATIPreferences::instance().mktDataLoggingTimeSpan(60000);
    KVATIPreferences::instance().enableLogMktDataDuringTrade(true);
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_ORDER_DESC executed = Order("GB 5Y");
    executed.tradeId = "T1";
    Inject(std::make_unique<KVATPNotifyMessage>(12, &ok, kTs, &executed));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(12) == 1; }));
    KVATI_FIELD_DESC fields[2]{};
    fields[0].id = 100;
    fields[0].type = KVATUField::Decimal;
    fields[0].value.d = 99.75;
    fields[1].id = 101;
    fields[1].type = KVATUField::Decimal;
    fields[1].value.d = 99.875;
    KVATI_INSTRUMENT_DATA_DESC data{"GB 5Y", kTs, 2, fields};
    Inject(std::make_unique<KVATPNotifyMessage>(19, &ok, kTs, &data));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(19) == 1; }));
    fields[0].value.d = 99.8125;
    Inject(std::make_unique<KVATPNotifyMessage>(23, &ok, kTs, &data));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(23) == 1; }));

    // Snapshots: one answered (108), one refused (109); the no-more requests refused.
    ASSERT_EQ(
        0, KVATIPostMessage("S1", connection, KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT, const_cast<char*>("GB 5Y"), 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(108) == 1; }));
    ASSERT_EQ(
        0, KVATIPostMessage("S1", connection, KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT, const_cast<char*>("GB 6Y"), 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(109) == 1; }));
    KVATI_MARKET_DESC noMoreMarket = Market("GB 3Y");
    ASSERT_EQ(0, KVATIPostMessage("S1", connection, KVATPUserCommand::MARKET_NO_MORE, &noMoreMarket, 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(239) == 1; }));
    KVATI_ORDER_DESC noMoreOrder = Order("GB 2Y");
    ASSERT_EQ(0, KVATIPostMessage("S1", connection, KVATPUserCommand::ORDER_NO_MORE, &noMoreOrder, 0));
    ASSERT_TRUE(Pump([&] { return callbacks.trading(241) == 1; }));

    // The loss. The inbound thread is held with the answer to an order while
    // the line is reset, so that the next order's send fails. It calls the
    // new-message callback just after queueing, so the test waits until the
    // callback has seen every message dispatched, before arming the gate for
    // the next.
    ASSERT_TRUE(gate.waitQueued(dispatched));
    const unsigned int before = gate.queued();
    ASSERT_EQ(dispatched, before) << "a message queued and not dispatched";
    gate.parkNext();
    KVATI_ORDER_DESC answered = Order("GB 7Y");
    ASSERT_EQ(0, KVATIPostMessage("S1", connection, KVATPUserCommand::SUBMIT_ORDER, &answered, 0));
    ASSERT_TRUE(gate.waitParked());
    ASSERT_TRUE(relay.refuse());
    relay.reset();
    KVATI_ORDER_DESC unsent = Order("GB 8Y");
    ASSERT_EQ(0, KVATIPostMessage("S1", connection, KVATPUserCommand::SUBMIT_ORDER, &unsent, 0))
        << "the library has not seen the loss yet";
    ASSERT_TRUE(WaitForRecord("] not sent\n"));
    // The outbound thread is held with the order's rejection until the
    // inbound thread has seen the loss; then it tells the application.
    gate.parkNext();
    gate.release();
    ASSERT_TRUE(gate.waitParked());
    ASSERT_TRUE(WaitForRecord("\tDisconnected\n"));
    gate.release();
    ASSERT_TRUE(gate.waitQueued(before + 3));
    // The reconnection is let through once the line-down status is queued.
    ASSERT_TRUE(relay.resume());
    ASSERT_TRUE(gate.waitQueued(before + 4));
    // The restoration starts two threads as the application is told: the
    // connection's reconnection as the connection gets its status, then the
    // login's. The first is let write its record before the second starts.
    bool reconnectRecorded = true;
    callbacks.after = [&](bool system, unsigned int event, int status) {
        if (!system && event == 29 && status == 19)
            reconnectRecorded = WaitForRecord("\tReconnect to trading system\n");
    };
    ASSERT_TRUE(Pump([&] { return callbacks.system(1) == 2 && callbacks.trading(24) == 2; }, 10000));
    callbacks.after = nullptr;
    ASSERT_TRUE(reconnectRecorded);

    ASSERT_EQ(0, KVATILogout("S2", 0));
    ASSERT_TRUE(Pump([&] { return callbacks.system(30) == 1; }));

    CompareWithGolden("transactions.txt", TransactionRecords(Transactions()));
    CompareWithGolden("callbacks.txt", WithoutPorts(callbacks.text()));
    CompareWithGolden("frames.txt", PrintFrames(relay.frames()));
}

}  // namespace
