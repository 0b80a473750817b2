// Throughput of the engine's message roads, each beside a floor measured in
// the same process run:
//
//   inbound-dispatch   order notifies (command 10) written in bursts straight
//                      into the library's socket and dispatched by
//                      KVATIWaitMessage to the connection callback, which
//                      counts them; the transaction log on, as by default.
//                      Floor: the decode below plus one write() of a
//                      360-byte record to a file
//   inbound-decode-only  the same frames through CreateInbound, the body,
//                      BuildInbound, the notify's decode into the order the
//                      callback receives and the delete, on one thread.
//                      Floor: generic-receive
//   generic-receive    the same bytes through CreateInbound, the body and
//                      BuildInbound with every field read as a plain field
//                      (a message class that decodes nothing), as bench_wire
//                      receives
//   record-write-floor one write() of a 360-byte record to a file
//   socket-floor       the same frames read from a loopback socket and
//                      framed (15-byte header, then body) by one thread
//                      while another writes them
//   queued-bytes       the heap's growth per notify while the application
//                      does not dispatch until the whole burst is queued
//                      (counted by replacing malloc in this program)
//   outbound-post      orders posted with KVATIPostMessage until the last is
//                      on the wire. Floor: the same frame written with one
//                      send per frame to a loopback socket that another
//                      thread drains
//   market-data-instruments  market data (command 19) cycling over 100,000
//                      cached instruments. Floor: the same over 100; the
//                      worse of bond-like and id-like names
//
// The session runs against the loopback session-manager peer of the tests,
// which answers the login and the connects. The library reaches it through
// a relay of this program that passes whole frames both ways: it writes the
// bursts of notifies straight into the library's socket, from frames built
// beforehand, and takes the posted orders off the wire itself (counted and
// dropped), so that neither the peer's per-message work nor its record of
// what it received is part of any figure.
//
// Usage: bench_inbound [order notifies] [instruments]
//   order notifies  N, 200,000 by default: the dispatch, the decode and the
//                   record writes run N times, the generic receive and the
//                   socket floor 10 N, the queued burst is N/4, the posts
//                   N/2 (their floor at least 100,000 sends), the market
//                   data N/10 updates over either instrument set
//   instruments     the larger instrument set, 100,000 by default; each of
//                   its names is cached first
//
// The floors, the decodes and the market-data runs over either set are the
// fastest of three; the library's other roads run once, after a warm-up. Timings move
// with the machine's load: compare figures of one run. The library's logs go
// to a temporary directory that the program removes.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "support/session_manager_peer.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_protocol.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- heap growth

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {
// While counting, the bytes taken less the bytes given back, by the blocks'
// usable sizes, on every thread: the heap's growth over the window. A block
// freed in the window counts whenever it was taken. Off, the cost is one
// relaxed load per call.
std::atomic<bool> g_counting{false};
std::atomic<long long> g_heapBytes{0};

inline void Taken(void* p)
{
    if (p != nullptr && g_counting.load(std::memory_order_relaxed))
        g_heapBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
inline void Given(void* p)
{
    if (p != nullptr && g_counting.load(std::memory_order_relaxed))
        g_heapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
}
}  // namespace

extern "C" void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    Taken(p);
    return p;
}
extern "C" void* calloc(size_t n, size_t m)
{
    void* p = __libc_calloc(n, m);
    Taken(p);
    return p;
}
extern "C" void* realloc(void* p, size_t n)
{
    Given(p);
    void* q = __libc_realloc(p, n);
    // A failed realloc leaves the block as it was.
    Taken(q != nullptr || n == 0 ? q : p);
    return q;
}
extern "C" void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    Taken(p);
    return p;
}
extern "C" void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
extern "C" int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = memalign(alignment, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}
extern "C" void free(void* p)
{
    Given(p);
    __libc_free(p);
}

void* operator new(size_t n)
{
    if (void* p = malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return malloc(n ? n : 1); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "bench_inbound: %s\n", what.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------- frames

constexpr size_t kHeader = KVATUProtocol::HEADER_SIZE;
constexpr unsigned int kOrderSystem = 7;
const KVATPTSSessionId kTradingSession{5, 1, 0};  // what the peer's Connection Accepted gives

uint16_t TypeOf(const char* frame)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(frame[8]) << 8) | static_cast<unsigned char>(frame[9]));
}
size_t FrameSize(const char* header)
{
    return kHeader + ((static_cast<unsigned char>(header[13]) << 8) | static_cast<unsigned char>(header[14]));
}
void SetSeqno(char* frame, uint32_t seqno)
{
    frame[4] = static_cast<char>(seqno >> 24);
    frame[5] = static_cast<char>(seqno >> 16);
    frame[6] = static_cast<char>(seqno >> 8);
    frame[7] = static_cast<char>(seqno);
}
void SetType(char* frame, uint16_t type)
{
    frame[8] = static_cast<char>(type >> 8);
    frame[9] = static_cast<char>(type);
}

std::vector<char> BytesOf(KVATPMessage& m)
{
    const char* bytes = m.GetBuffer();
    return std::vector<char>(bytes, bytes + m.GetBufferSize());
}

// Frames one after the other, with the end of each.
struct Frames {
    std::vector<char> bytes;
    std::vector<size_t> ends;

    void add(const char* frame, size_t size)
    {
        bytes.insert(bytes.end(), frame, frame + size);
        ends.push_back(bytes.size());
    }
    size_t count() const { return ends.size(); }
    size_t begin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

// The order notify of the measurement: an order queued, addressed to the
// connection's trading session, 196 bytes with its header.
KVATI_ORDER_DESC SampleOrder()
{
    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = "UST 4.25 11/15/34";
    order.price = 99.8125;
    order.size = 5000000;
    order.indicator = 4;
    order.preferences = 0x10;
    order.id = 1234567;
    order.userName = "jsmith";
    order.shortCode = "JSM";
    order.userData = "CLIENT-REF-0001234";
    order.userDataLength = 18;
    order.requestId = 42;
    order.creationTime = 1766743200;
    order.tradingSystemId = kOrderSystem;
    return order;
}

// The order the application posts: what it fills for a new order.
KVATI_ORDER_DESC PostedOrder()
{
    KVATI_ORDER_DESC order;
    std::memset(&order, 0, sizeof order);
    order.instrument = "UST 4.25 11/15/34";
    order.price = 99.8125;
    order.size = 5000000;
    order.indicator = 4;
    order.preferences = 0x10;
    order.userData = "REF-0042";
    order.userDataLength = 8;
    order.shortCode = "JSM";
    order.traderId = "JSMITH-LDN-DESK1";
    return order;
}

std::vector<char> OrderNotifyFrame()
{
    KVATI_CMD_STATUS_DESC queued{0, "Order queued"};
    const KVATI_ORDER_DESC order = SampleOrder();
    KVATPNotifyMessage notify(10, &queued, kOrderSystem, &order);
    notify.SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    notify.AddTradingSession(kTradingSession);
    notify.SetSeqno(1);
    return BytesOf(notify);
}

// `count` copies of the frame with sequence numbers from `seqno`.
Frames Copies(const std::vector<char>& frame, size_t count, uint32_t seqno)
{
    Frames out;
    out.bytes.reserve(frame.size() * count);
    out.ends.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        out.add(frame.data(), frame.size());
        SetSeqno(out.bytes.data() + out.begin(i), seqno + static_cast<uint32_t>(i));
    }
    return out;
}

// A received order as bench_wire has it: a class of its own that decodes
// nothing, so that its receive reads plain fields.
class PlainMessage : public KVATPMessage {
public:
    PlainMessage() {}
    static KVATUMessage* Create(unsigned short) { return new PlainMessage(); }
};

unsigned short PlainType()
{
    static const unsigned short type = [] {
        KVATPProtocol& p = KVATPProtocol::Instance();
        for (unsigned int id = 0xFF; id > 0; --id) {
            if (!p.GetMessageDesc(static_cast<unsigned short>(id))) {
                p.Register(KVATUMessageDesc(static_cast<unsigned short>(id), &PlainMessage::Create, "Bench Plain"),
                           KVATPProtocol::KVATP);
                return static_cast<unsigned short>(id);
            }
        }
        Fail("no free message type for the plain receive");
    }();
    return type;
}

// Every field of the message, nested ones included, read as a plain field;
// a checksum so that nothing is optimised away.
uint64_t ReadPlain(KVATPMessage& m)
{
    uint64_t sum = 0;
    m.Start();
    KVATPField f(KVATUField::Unknown);
    const unsigned int count = m.GetNumFields();
    for (unsigned int i = 0; i < count; ++i) {
        m >> f;
        sum += f.Data().u64 + f.Id();
        if (f.Type() == KVATUField::ByteStream) {
            const KVATUDataRep& v = f.Data();
            KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
            KVATPField inner(KVATUField::Unknown);
            for (unsigned int k = 0; k < v.stream.numFields; ++k) {
                inner << nested;
                sum += inner.Data().u32;
            }
        }
    }
    return sum;
}

volatile uint64_t g_sink = 0;  // what the loops computed, kept

// ---------------------------------------------------------------- sockets

void SendAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            throw std::runtime_error("send failed");
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

int ListenLoopback(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        Fail("cannot listen on the loopback interface");
    port = ntohs(address.sin_port);
    return fd;
}

int ConnectLoopback(uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        Fail("cannot connect on the loopback interface");
    return fd;
}

// A connected pair of loopback TCP sockets with the system's settings.
struct SocketPair {
    int a = -1;
    int b = -1;
    SocketPair()
    {
        uint16_t port = 0;
        const int listener = ListenLoopback(port);
        a = ConnectLoopback(port);
        b = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        if (b < 0)
            Fail("cannot accept on the loopback interface");
    }
    ~SocketPair()
    {
        ::close(a);
        ::close(b);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
};

// Reads a stream in large pieces and hands out its whole frames.
class FrameReader {
public:
    // One receive, then every whole frame it completed; false at the end of
    // the stream or on an error.
    template <class OnFrame>
    bool pump(int fd, OnFrame onFrame)
    {
        const ssize_t n = ::recv(fd, m_buffer.data() + m_have, m_buffer.size() - m_have, 0);
        if (n <= 0)
            return n < 0 && errno == EINTR;
        m_have += static_cast<size_t>(n);
        size_t at = 0;
        while (m_have - at >= kHeader) {
            const size_t size = FrameSize(m_buffer.data() + at);
            if (m_have - at < size)
                break;
            onFrame(m_buffer.data() + at, size);
            at += size;
        }
        std::memmove(m_buffer.data(), m_buffer.data() + at, m_have - at);
        m_have -= at;
        return true;
    }

private:
    std::vector<char> m_buffer = std::vector<char>(1 << 18);  // more than the largest frame
    size_t m_have = 0;
};

// Between the library and the peer: accepts the library's connection,
// connects to the peer, and passes whole frames both ways, so that frames
// written from here never cut into one of the peer's. Frames of the sink
// type coming from the library are counted and dropped.
class Relay {
public:
    explicit Relay(uint16_t peerPort) : m_peerPort(peerPort)
    {
        m_listener = ListenLoopback(m_port);
        m_up = std::thread([this] { run(); });
    }
    ~Relay()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_stop = true;
            if (m_library >= 0)
                ::shutdown(m_library, SHUT_RDWR);
            if (m_peer >= 0)
                ::shutdown(m_peer, SHUT_RDWR);
        }
        m_up.join();
        if (m_down.joinable())
            m_down.join();
        ::close(m_listener);
        if (m_library >= 0)
            ::close(m_library);
        if (m_peer >= 0)
            ::close(m_peer);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

    // Whole frames, into the library's socket.
    void toLibrary(const char* bytes, size_t count)
    {
        std::lock_guard<std::mutex> guard(m_libraryWrite);
        SendAll(m_library, bytes, count);
    }
    void setSinkType(uint16_t type) { m_sinkType.store(type); }
    unsigned long sunk() const { return m_sunk.load(std::memory_order_acquire); }
    // The first frame sunk.
    std::vector<char> firstSunk() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_firstSunk;
    }

private:
    void run()
    {
        pollfd waiting{m_listener, POLLIN, 0};
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                if (m_stop)
                    return;
            }
            if (::poll(&waiting, 1, 20) > 0)
                break;
        }
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_library = ::accept(m_listener, nullptr, nullptr);
            m_peer = ConnectLoopback(m_peerPort);
            if (m_stop || m_library < 0)
                return;
        }
        m_down = std::thread([this] {
            FrameReader reader;
            try {
                while (reader.pump(m_peer, [&](const char* frame, size_t size) { toLibrary(frame, size); })) {}
            } catch (const std::runtime_error&) {
                // the library has gone
            }
            ::shutdown(m_library, SHUT_RDWR);
        });
        FrameReader reader;
        const auto onFrame = [&](const char* frame, size_t size) {
            if (TypeOf(frame) != m_sinkType.load(std::memory_order_relaxed)) {
                SendAll(m_peer, frame, size);
                return;
            }
            if (m_sunk.load(std::memory_order_relaxed) == 0) {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_firstSunk.assign(frame, frame + size);
            }
            m_sunk.fetch_add(1, std::memory_order_release);
        };
        try {
            while (reader.pump(m_library, onFrame)) {}
        } catch (const std::runtime_error&) {
            // the peer has gone
        }
        ::shutdown(m_peer, SHUT_RDWR);
    }

    uint16_t m_peerPort;
    uint16_t m_port = 0;
    int m_listener = -1;
    int m_library = -1;
    int m_peer = -1;
    mutable std::mutex m_mutex;  // the descriptors while they are set, m_stop and m_firstSunk
    std::mutex m_libraryWrite;
    bool m_stop = false;
    std::atomic<uint16_t> m_sinkType{0};
    std::atomic<unsigned long> m_sunk{0};
    std::vector<char> m_firstSunk;
    std::thread m_up;
    std::thread m_down;
};

// ---------------------------------------------------------------- floors and decodes

// Operations per second of `body`, which runs `count` of them.
template <class Body>
double RateOf(size_t count, Body body)
{
    const auto start = Clock::now();
    body();
    return static_cast<double>(count) / Seconds(Clock::now() - start);
}

// The fastest of three runs.
template <class Body>
double BestRate(size_t count, Body body)
{
    double best = 0;
    for (int run = 0; run < 3; ++run)
        best = std::max(best, RateOf(count, body));
    return best;
}

constexpr size_t kRecordBytes = 360;

// The decodes and the record write, each the fastest of three runs, taken
// in turn so that the machine's changing load falls on all three alike.
struct DecodeRates {
    double generic = 0;      // generic-receive
    double decodeOnly = 0;   // inbound-decode-only
    double recordWrite = 0;  // record-write-floor
};

DecodeRates MeasureDecodes(const std::vector<char>& frame, size_t genericCount, size_t count,
                           const std::filesystem::path& directory)
{
    std::vector<char> plain = frame;
    SetType(plain.data(), PlainType());
    {
        std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(frame.data(), static_cast<int>(kHeader)));
        if (dynamic_cast<KVATPNotifyMessage*>(m.get()) == nullptr)
            Fail("the order notify is not received as a notify");
    }
    auto generic = [&] {
        uint64_t sum = 0;
        for (size_t i = 0; i < genericCount; ++i) {
            KVATPMessage* m = KVATPMessage::CreateInbound(plain.data(), static_cast<int>(kHeader));
            std::memcpy(m->GetData(), plain.data() + kHeader, m->GetDataSize());
            KVATPMessage::BuildInbound(m);
            sum += ReadPlain(*m);
            delete m;
        }
        g_sink = g_sink + sum;
    };
    auto decodeOnly = [&] {
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i) {
            KVATPMessage* m = KVATPMessage::CreateInbound(frame.data(), static_cast<int>(kHeader));
            std::memcpy(m->GetData(), frame.data() + kHeader, m->GetDataSize());
            KVATPMessage::BuildInbound(m);
            const KVATI_ORDER_DESC* order = static_cast<KVATPNotifyMessage*>(m)->GetOrder();
            sum += order->id + static_cast<uint64_t>(order->price);
            delete m;
        }
        g_sink = g_sink + sum;
    };
    const std::string path = (directory / "record_floor").string();
    const std::vector<char> record(kRecordBytes, 'r');
    auto recordWrite = [&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        if (fd < 0)
            Fail("cannot open the record file");
        for (size_t i = 0; i < count; ++i)
            if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()))
                Fail("a record write failed");
        ::close(fd);
    };
    DecodeRates best;
    for (int run = 0; run < 3; ++run) {
        best.generic = std::max(best.generic, RateOf(genericCount, generic));
        best.decodeOnly = std::max(best.decodeOnly, RateOf(count, decodeOnly));
        best.recordWrite = std::max(best.recordWrite, RateOf(count, recordWrite));
    }
    std::filesystem::remove(path);
    return best;
}

// Frames written in pieces of `perChunk` by one thread, read and framed by
// this one.
double SocketFloorRate(const std::vector<char>& frame, size_t count)
{
    constexpr size_t perChunk = 1000;
    const size_t chunks = std::max<size_t>(1, count / perChunk);
    const size_t total = chunks * perChunk;
    const Frames chunk = Copies(frame, perChunk, 1);
    return BestRate(total, [&] {
        SocketPair pair;
        std::thread writer([&] {
            for (size_t i = 0; i < chunks; ++i)
                SendAll(pair.a, chunk.bytes.data(), chunk.bytes.size());
        });
        FrameReader reader;
        size_t framed = 0;
        uint64_t sum = 0;
        while (framed < total && reader.pump(pair.b, [&](const char* f, size_t size) {
            ++framed;
            sum += static_cast<unsigned char>(f[7]) + size;
        })) {}
        writer.join();
        g_sink = g_sink + sum;
        if (framed != total)
            Fail("the socket floor lost frames");
    });
}

// One send per frame, with Nagle's algorithm off as the library has it on
// its connection; another thread drains the socket.
double SendFloorRate(const std::vector<char>& frame, size_t count)
{
    return BestRate(count, [&] {
        SocketPair pair;
        const int one = 1;
        ::setsockopt(pair.a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const size_t total = frame.size() * count;
        std::thread drain([&] {
            std::vector<char> buffer(1 << 18);
            size_t read = 0;
            while (read < total) {
                const ssize_t n = ::recv(pair.b, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    return;
                read += static_cast<size_t>(n);
            }
        });
        for (size_t i = 0; i < count; ++i)
            SendAll(pair.a, frame.data(), frame.size());
        drain.join();
    });
}

// ---------------------------------------------------------------- the session

// What a connection's callbacks saw; written on the application's thread,
// read by the writer too.
struct Connection {
    unsigned int tradingSystem = 0;
    unsigned int id = 0;
    std::atomic<unsigned long> connected{0};
    std::atomic<unsigned long> orders{0};      // 10
    std::atomic<unsigned long> marketData{0};  // 19
    std::atomic<unsigned long> failures{0};    // a non-zero status on those

    static void Callback(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
    {
        auto* self = static_cast<Connection*>(userData);
        if (event == 24 && data != nullptr) {
            self->id = static_cast<KVATI_INTERNAL_CONNECT_INFO*>(data)->connectionId;
            self->connected.fetch_add(1);
            return;
        }
        if (status != nullptr && status->status != 0)
            self->failures.fetch_add(1, std::memory_order_relaxed);
        if (event == 10 && data != nullptr)
            self->orders.fetch_add(1, std::memory_order_relaxed);
        else if (event == 19 && data != nullptr)
            self->marketData.fetch_add(1, std::memory_order_relaxed);
    }
};

std::atomic<unsigned long> g_loggedIn{0};
std::atomic<unsigned long> g_queued{0};

void SystemCallback(uint32_t event, KVATI_CMD_STATUS_DESC*, void*, void*)
{
    if (event == 1)
        g_loggedIn.fetch_add(1);
}

void Queued(void*) { g_queued.fetch_add(1, std::memory_order_relaxed); }

// Dispatches until `done` holds; fails once `progress` has not moved for half
// a minute.
void PumpUntil(
    const std::function<bool()>& done, const char* what,
    const std::function<unsigned long()>& progress = [] { return 0ul; })
{
    unsigned long seen = progress();
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        const unsigned long now = progress();
        if (now != seen) {
            seen = now;
            deadline = Clock::now() + std::chrono::seconds(30);
        } else if (Clock::now() > deadline) {
            Fail(std::string("timed out waiting for ") + what);
        }
        const int rc = KVATIWaitMessage(100);
        if (rc != 0 && rc != 146 && rc != 134)
            Fail(std::string("dispatch failed while waiting for ") + what + ": " + KVATIGetLastError());
    }
}

// Dispatches until the counter reaches `target`.
void PumpTo(const std::atomic<unsigned long>& counter, unsigned long target, const char* what)
{
    PumpUntil([&] { return counter.load() >= target; }, what, [&] { return counter.load(); });
}

// Writes frames [first, first + count) to the library in bursts, never more
// than `window` ahead of what `delivered` has counted since `base`, so that
// the library's queue stays bounded while the application keeps up.
void WriteBursts(Relay& relay, const Frames& frames, size_t first, size_t count,
                 const std::atomic<unsigned long>& delivered, unsigned long base, size_t window)
{
    constexpr size_t perBurst = 500;
    for (size_t i = first; i < first + count;) {
        const size_t end = std::min(first + count, i + perBurst);
        while (i - first > window + (delivered.load(std::memory_order_relaxed) - base))
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        relay.toLibrary(frames.bytes.data() + frames.begin(i), frames.begin(end) - frames.begin(i));
        i = end;
    }
}

constexpr size_t kWindow = 20000;

// The library's transaction log's size, in bytes.
uintmax_t TransactionLogBytes(const std::filesystem::path& logs)
{
    uintmax_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(logs, error))
        if (entry.path().filename().string().rfind("OMBX_transaction", 0) == 0)
            bytes += entry.file_size(error);
    return bytes;
}

struct InboundResult {
    double rate = 0;
    double recordBytes = 0;  // transaction-log bytes per notify
};

InboundResult InboundDispatch(Relay& relay, Connection& c, const Frames& frames, size_t warmUp, size_t count,
                              const std::filesystem::path& logs)
{
    unsigned long base = c.orders.load();
    WriteBursts(relay, frames, 0, warmUp, c.orders, base, kWindow);
    PumpTo(c.orders, base + warmUp, "the warm-up notifies");
    base = c.orders.load();
    const uintmax_t logBefore = TransactionLogBytes(logs);
    const auto start = Clock::now();
    std::thread writer([&] { WriteBursts(relay, frames, warmUp, count, c.orders, base, kWindow); });
    PumpTo(c.orders, base + count, "the order notifies");
    const double seconds = Seconds(Clock::now() - start);
    writer.join();
    InboundResult r;
    r.rate = static_cast<double>(count) / seconds;
    r.recordBytes = static_cast<double>(TransactionLogBytes(logs) - logBefore) / static_cast<double>(count);
    return r;
}

struct QueuedResult {
    double bytesPerNotify = 0;
    double drainRate = 0;
};

QueuedResult QueuedBurst(Relay& relay, Connection& c, const Frames& frames, size_t first, size_t count)
{
    const unsigned long queuedBase = g_queued.load();
    const unsigned long base = c.orders.load();
    g_heapBytes.store(0);
    g_counting.store(true);
    relay.toLibrary(frames.bytes.data() + frames.begin(first), frames.begin(first + count) - frames.begin(first));
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (g_queued.load() < queuedBase + count) {
        if (Clock::now() > deadline)
            Fail("timed out waiting for the burst to be queued");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_counting.store(false);
    QueuedResult r;
    r.bytesPerNotify = static_cast<double>(g_heapBytes.load()) / static_cast<double>(count);
    const auto start = Clock::now();
    PumpTo(c.orders, base + count, "the queued notifies");
    r.drainRate = static_cast<double>(count) / Seconds(Clock::now() - start);
    return r;
}

struct PostResult {
    double rate = 0;      // until the last order is on the wire
    double callRate = 0;  // of the post calls alone
    std::vector<char> frame;
};

PostResult OutboundPost(Relay& relay, const Connection& c, size_t count)
{
    const KVATI_ORDER_DESC order = PostedOrder();
    relay.setSinkType(KVATPPostMessage::MESSAGE_TYPE);
    auto post = [&] {
        KVATI_ORDER_DESC copy = order;
        const int rc = KVATIPostMessage("S1", c.id, 3, &copy, 0);
        if (rc != 0)
            Fail(std::string("post failed: ") + KVATIGetLastError());
    };
    const size_t warmUp = std::min<size_t>(1000, count);
    for (size_t i = 0; i < warmUp; ++i)
        post();
    auto waitSunk = [&](unsigned long target) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (relay.sunk() < target) {
            if (Clock::now() > deadline)
                Fail("timed out waiting for the posted orders");
            std::this_thread::yield();
        }
    };
    waitSunk(warmUp);
    PostResult r;
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i)
        post();
    const auto posted = Clock::now();
    waitSunk(warmUp + count);
    const auto sent = Clock::now();
    r.callRate = static_cast<double>(count) / Seconds(posted - start);
    r.rate = static_cast<double>(count) / Seconds(sent - start);
    r.frame = relay.firstSunk();
    relay.setSinkType(0);
    return r;
}

// ---------------------------------------------------------------- market data

// Bond-like names ("OAT 9.625 01/15/26") and id-like names ("INST-0000123"),
// each name of an index its own.
std::string BondName(size_t i)
{
    static const char* const issuers[] = {"UST", "BUND", "OAT", "BTP",  "GILT", "JGB", "SPGB", "DSL",
                                          "OBL", "ACGB", "CAN", "FRTR", "RAGB", "BGB", "NZGB", "SGB"};
    const size_t coupon = (i / 16) % 125;  // eighths
    const size_t maturity = i / 2000;
    char name[64];
    std::snprintf(name, sizeof name, "%s %zu.%03zu %02zu/15/%02zu", issuers[i % 16], coupon / 8, coupon % 8 * 125,
                  maturity % 12 + 1, 26 + maturity / 12);
    return name;
}

std::string IdName(size_t i)
{
    char name[32];
    std::snprintf(name, sizeof name, "INST-%07zu", i);
    return name;
}

std::vector<char> MarketDataFrame(unsigned int tradingSystem, const std::string& name, uint32_t seqno)
{
    KVATI_FIELD_DESC fields[2]{};
    fields[0].id = 100;
    fields[0].type = KVATUField::Decimal;
    fields[0].value.d = 99.75;
    fields[1].id = 101;
    fields[1].type = KVATUField::Decimal;
    fields[1].value.d = 99.8125;
    KVATI_INSTRUMENT_DATA_DESC data{name.c_str(), tradingSystem, 2, fields};
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATPNotifyMessage notify(19, &ok, tradingSystem, &data);
    notify.SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    notify.AddTradingSession(kTradingSession);
    notify.SetSeqno(seqno);
    return BytesOf(notify);
}

// Market data of one trading system: the frames that cache its instruments,
// one each, and the updates that cycle over them all (a stride prime to
// their number, so that every instrument comes round before any comes again).
struct MarketDataFrames {
    Frames fill;
    Frames cycle;
};

MarketDataFrames MarketDataOf(unsigned int tradingSystem, size_t instruments, size_t count,
                              const std::function<std::string(size_t)>& nameOf)
{
    MarketDataFrames out;
    for (size_t i = 0; i < instruments; ++i) {
        const std::vector<char> f = MarketDataFrame(tradingSystem, nameOf(i), static_cast<uint32_t>(i + 1));
        out.fill.add(f.data(), f.size());
    }
    size_t stride = 7919;  // a prime
    while (instruments % stride == 0)
        stride += 2;
    for (size_t i = 0; i < count; ++i) {
        const size_t k = (i * stride) % instruments;
        out.cycle.add(out.fill.bytes.data() + out.fill.begin(k), out.fill.ends[k] - out.fill.begin(k));
    }
    return out;
}

// Writes the frames while dispatching them; the rate of their dispatch.
double DispatchRate(Relay& relay, Connection& c, const Frames& frames, const char* what)
{
    const unsigned long base = c.marketData.load();
    const auto start = Clock::now();
    std::thread writer([&] { WriteBursts(relay, frames, 0, frames.count(), c.marketData, base, kWindow); });
    PumpTo(c.marketData, base + frames.count(), what);
    const double seconds = Seconds(Clock::now() - start);
    writer.join();
    return static_cast<double>(frames.count()) / seconds;
}

// Caches the instruments, then times the updates cycling over them, the
// fastest of `runs`.
double MarketDataRate(Relay& relay, Connection& c, const MarketDataFrames& frames, int runs)
{
    DispatchRate(relay, c, frames.fill, "the instruments to be cached");
    double best = 0;
    for (int run = 0; run < runs; ++run)
        best = std::max(best, DispatchRate(relay, c, frames.cycle, "the market data"));
    return best;
}

size_t Argument(int argc, char** argv, int index, size_t fallback, size_t least)
{
    if (argc <= index)
        return fallback;
    const long long value = std::atoll(argv[index]);
    return std::max<size_t>(least, value > 0 ? static_cast<size_t>(value) : least);
}

// One line of the details: what was measured, how long it took, what came out.
__attribute__((format(printf, 3, 4))) void Detail(const char* name, Clock::time_point since, const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("%-24s %6.1f s  %s\n", name, Seconds(Clock::now() - since), text);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const auto started = Clock::now();
    const size_t notifies = Argument(argc, argv, 1, 200000, 1000);
    const size_t manyInstruments = Argument(argc, argv, 2, 100000, 1000);
    constexpr size_t fewInstruments = 100;
    const size_t queued = notifies / 4;
    const size_t posts = notifies / 2;
    const size_t marketData = notifies / 40;
    const size_t warmUp = 2000;

    // A directory of this run's own, so that runs at once keep their logs apart.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_inbound_logs.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a log directory under %s\n", pattern.c_str());
        return 1;
    }
    const std::filesystem::path logs = pattern;
    if (KVATISetLogDirectory(logs.c_str()) != 0)
        Fail(std::string("log directory: ") + KVATIGetLastError());

    const std::vector<char> notify = OrderNotifyFrame();
    std::printf("Order notify (command 10): %zu bytes with its header, %zu of body; the order descriptor the "
                "callback receives: %zu bytes. Rates are the fastest of three runs where it says so.\n\n",
                notify.size(), notify.size() - kHeader, sizeof(KVATI_ORDER_DESC));

    // Floors and decodes, on this thread.
    auto since = Clock::now();
    const double socketFloor = SocketFloorRate(notify, notifies * 10);
    Detail("socket-floor", since,
           "%zu frames written in pieces of 1,000 by one thread, read and framed by another: "
           "%.0f msg/s, best of three",
           notifies * 10, socketFloor);
    since = Clock::now();
    const DecodeRates decodes = MeasureDecodes(notify, notifies * 10, notifies, logs);
    const double generic = decodes.generic;
    const double decodeOnly = decodes.decodeOnly;
    const double recordWrite = decodes.recordWrite;
    Detail("generic-receive", since,
           "%zu times CreateInbound + body + BuildInbound + every field read plain + "
           "delete: %.0f msg/s",
           notifies * 10, generic);
    Detail("inbound-decode-only", since,
           "%zu times CreateInbound + body + BuildInbound + the notify's order "
           "decoded + delete: %.0f msg/s, %.2fx generic-receive",
           notifies, decodeOnly, generic / decodeOnly);
    Detail("record-write-floor", since, "%zu times one write() of a %zu-byte record to a file: %.0f writes/s", notifies,
           kRecordBytes, recordWrite);
    std::printf("%-24s %6s    (the three above best of three, measured in turn; the time is theirs together)\n", "",
                "");
    const double dispatchFloor = 1.0 / (1.0 / decodeOnly + 1.0 / recordWrite);

    // The session: a login connected to the order system and four market-data systems.
    since = Clock::now();
    SessionManagerPeer peer;
    struct MarketDataSystem {
        unsigned int id;
        bool many;
        bool bondNames;
    };
    // The runs over few instruments first, before the large tables take the
    // heap and the caches.
    const MarketDataSystem systems[] = {{21, false, true}, {22, false, false}, {23, true, true}, {24, true, false}};
    std::vector<KVATPTradingSystemDetails> details;
    KVATPTradingSystemDetails system;
    system.tradingSystemId = kOrderSystem;
    details.push_back(system);
    for (const MarketDataSystem& s : systems) {
        system.tradingSystemId = s.id;
        details.push_back(system);
    }
    peer.setTradingSystems(details);
    KVPeerConnectReply accepted;
    accepted.tradingSessionId = kTradingSession;
    peer.setConnectScript({accepted});
    Relay relay(peer.port());
    KVATISetNewMessageCallback(&Queued, nullptr);
    if (KVATIOpenSession(relay.address().c_str(), nullptr, nullptr) != 0)
        Fail(std::string("open session: ") + KVATIGetLastError());
    if (KVATILogin("bench", "secret", 0, &SystemCallback, nullptr, nullptr) != 0)
        Fail(std::string("login: ") + KVATIGetLastError());
    PumpUntil([] { return g_loggedIn.load() == 1; }, "the login");
    std::vector<std::unique_ptr<Connection>> connections;
    for (const KVATPTradingSystemDetails& d : details) {
        connections.push_back(std::make_unique<Connection>());
        Connection& c = *connections.back();
        c.tradingSystem = d.tradingSystemId;
        if (KVATIConnect("S1", "secret", c.tradingSystem, 0, &Connection::Callback, &c, nullptr) != 0)
            Fail(std::string("connect: ") + KVATIGetLastError());
        PumpUntil([&] { return c.connected.load() == 1; }, "the connection");
    }
    Connection& orders = *connections.front();
    Detail("session", since, "a login and five trading-system connections through the relay to the peer");

    since = Clock::now();
    const Frames frames = Copies(notify, warmUp + notifies + queued, 1000000);
    const InboundResult inbound = InboundDispatch(relay, orders, frames, warmUp, notifies, logs);
    Detail("inbound-dispatch", since,
           "%zu order notifies (after %zu unmeasured) written in bursts of 500, at most "
           "%zu ahead of the callback, dispatched by KVATIWaitMessage: %.0f msg/s, %.2fx its floor (decode-only "
           "and one record write, %.0f msg/s); %.0f bytes of transaction log per notify",
           notifies, warmUp, kWindow, inbound.rate, dispatchFloor / inbound.rate, dispatchFloor, inbound.recordBytes);
    since = Clock::now();
    const QueuedResult backlog = QueuedBurst(relay, orders, frames, warmUp + notifies, queued);
    Detail("queued-bytes", since,
           "%zu notifies written at once, all queued before the first is dispatched: the "
           "heap grew by %.0f bytes per notify (the usable sizes of the blocks taken less those of the blocks "
           "given back, on every thread, counted by this program's malloc); the backlog then dispatched at "
           "%.0f msg/s",
           queued, backlog.bytesPerNotify, backlog.drainRate);
    if (orders.orders.load() != warmUp + notifies + queued || orders.failures.load() != 0)
        Fail("the order notifies did not all arrive as they were sent");

    since = Clock::now();
    const PostResult outbound = OutboundPost(relay, orders, posts);
    if (outbound.frame.empty())
        Fail("no order frame was seen");
    const size_t sends = std::max<size_t>(posts, 100000);
    const double sendFloor = SendFloorRate(outbound.frame, sends);
    Detail("outbound-post", since,
           "%zu orders posted with KVATIPostMessage, timed until the last is read off the "
           "library's socket: %.0f orders/s (the calls alone %.0f/s); the order frame is %zu bytes. Its floor, "
           "that frame written %zu times with one send each (Nagle off, as the library has it) to a loopback "
           "socket another thread drains: %.0f frames/s, best of three",
           posts, outbound.rate, outbound.callRate, outbound.frame.size(), sends, sendFloor);

    // The same updates and the fastest of three runs over either set, so
    // that the ratio compares the table sizes and not the length or the
    // count of the runs.
    double rates[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        const MarketDataSystem& s = systems[i];
        Connection& c = *connections[i + 1];
        const size_t instruments = s.many ? manyInstruments : fewInstruments;
        const size_t updates = marketData * 4;
        since = Clock::now();
        const MarketDataFrames frames =
            MarketDataOf(c.tradingSystem, instruments, updates, s.bondNames ? BondName : IdName);
        rates[i] = MarketDataRate(relay, c, frames, 3);
        if (c.failures.load() != 0)
            Fail("market data was delivered with a failure");
        Detail("market-data", since,
               "%zu instruments cached, then %zu updates (command 19) cycling over them, "
               "best of three, %s names such as \"%s\": %.0f msg/s",
               instruments, updates, s.bondNames ? "bond-like" : "id-like",
               (s.bondNames ? BondName(1234) : IdName(123)).c_str(), rates[i]);
    }
    const double bondRatio = rates[0] / rates[2];
    const double idRatio = rates[1] / rates[3];
    const bool idWorse = idRatio > bondRatio;
    std::printf("%-24s %6s    over %zu instruments %.2fx slower than over %zu with bond-like names, %.2fx with "
                "id-like names; the summary takes the worse\n",
                "market-data-instruments", "", manyInstruments, bondRatio, fewInstruments, idRatio);
    KVATISetNewMessageCallback(nullptr, nullptr);
    KVATICloseSession();
    Detail("total", started, "the whole run");

    std::printf("\nTargets: inbound-dispatch within 2x of its floor; decode-only within 2x of generic-receive; "
                "queued-bytes at most 1,100 (the frame and the order descriptor: %zu); outbound-post within 1.5x "
                "of one send per frame; market data over %zu instruments within 1.3x of over %zu.\n",
                notify.size() + sizeof(KVATI_ORDER_DESC), manyInstruments, fewInstruments);
    std::printf("\nSummary: the figure (msg/s, writes/s, bytes), then how many times slower than its floor\n");
    std::printf("%-24s %12.0f %8.2f\n", "inbound-dispatch", inbound.rate, dispatchFloor / inbound.rate);
    std::printf("%-24s %12.0f %8.2f\n", "inbound-decode-only", decodeOnly, generic / decodeOnly);
    std::printf("%-24s %12.0f\n", "generic-receive", generic);
    std::printf("%-24s %12.0f\n", "record-write-floor", recordWrite);
    std::printf("%-24s %12.0f\n", "socket-floor", socketFloor);
    std::printf("%-24s %12.0f\n", "queued-bytes", backlog.bytesPerNotify);
    std::printf("%-24s %12.0f %8.2f\n", "outbound-post", outbound.rate, sendFloor / outbound.rate);
    std::printf("%-24s %12.0f %8.2f\n", "market-data-instruments", idWorse ? rates[3] : rates[2],
                idWorse ? idRatio : bondRatio);

    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    return 0;
}
