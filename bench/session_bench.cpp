// Round-trip latency of a request and its reply through the exported
// functions, against the loopback session-manager peer, beside the floor of
// the same exchange without the library: two threads passing a buffer of the
// same size back and forth over a loopback TCP connection.
//
//   session  KVATISendMessage of a round-trip message (type 31), the peer's
//            echo read by KVATIWaitMessage and dispatched: the application
//            thread, the outbound thread, the peer, the inbound thread and
//            the application thread again
//   floor    one thread sends the frame's bytes, the other reads them and
//            sends them back, the first reads them
//
//   four hand-overs  the session's road without the library: the caller
//            hands the frame to a sending thread, which sends it over a
//            loopback connection to an echoing thread; a receiving thread
//            reads the echo and hands it back to the caller (two waits on a
//            condition, two on a socket, as the session's round trip has)
//
// All run in the same process, one after the other, 20,000 round trips
// each after 1,000 unmeasured ones; the summary prints p50 and p99 of each
// and the ratios. Targets: p50 within 1.5 times, p99 within 2 times the
// floor's. The four hand-overs are printed beside them only to show what the
// session's own road costs without the library. Timings move with the
// machine's load: compare figures of one run.
//
// Usage: bench_session [round trips]

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"
#include "platform/clock.h"
#include "protocol/session/round_trip_message.h"
#include "sockets/socket.h"
#include "sockets/socket_listener.h"
#include "support/session_manager_peer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWarmUp = 1000;

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

Percentiles Of(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Percentiles p;
    p.p50 = samples[samples.size() / 2];
    p.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    return p;
}

double Microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The library's round trip; empty on failure.
std::vector<double> SessionRoundTrips(int count, unsigned int& frameSize)
{
    SessionManagerPeer peer;
    peer.setAnswer(KVATPRoundTripMessage::MESSAGE_TYPE, [](const KVPeerMessage&, KVATPMessage&) {
        SessionManagerPeer::Messages reply;
        reply.push_back(std::make_unique<KVATPRoundTripMessage>(0, static_cast<unsigned short>(0)));
        reply.back()->SetFlags(0);  // no acknowledgement asked
        return reply;
    });
    const int opened = KVATIOpenSession(peer.address().c_str(), nullptr, nullptr);
    if (opened != 0) {
        std::fprintf(stderr, "open session: %d %s\n", opened, KVATIGetLastError());
        return {};
    }
    KVATPRoundTripMessage sample(0, 0);
    frameSize = sample.GetBufferSize();
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 0; i < kWarmUp + count; ++i) {
        const auto start = Clock::now();
        auto* request = new KVATPRoundTripMessage(static_cast<int32_t>(OMBXTimeSeconds()), 0);
        request->SetFlags(0);
        if (KVATISendMessage("", 0, 0, request) != 0) {
            delete request;
            std::fprintf(stderr, "send: %s\n", KVATIGetLastError());
            return {};
        }
        const int got = KVATIWaitMessage(5000);
        if (got != 0) {
            std::fprintf(stderr, "wait: %d %s\n", got, KVATIGetLastError());
            return {};
        }
        if (i >= kWarmUp)
            samples.push_back(Microseconds(Clock::now() - start));
    }
    KVATICloseSession();
    return samples;
}

// Two threads and a loopback connection, the same bytes each way.
std::vector<double> FloorRoundTrips(int count, unsigned int frameSize)
{
    OMBXSocketListener listener;
    listener.listen("127.0.0.1", 0);
    OMBXSocket client;
    client.connect(OMBXInetAddr(listener.port(), "127.0.0.1"));
    client.disableNagleAlgorithm();
    OMBXSocket server = listener.accept(5000);
    server.disableNagleAlgorithm();
    const int total = kWarmUp + count;
    std::thread echo([&] {
        std::vector<char> buffer(frameSize);
        const int n = static_cast<int>(frameSize);
        for (int i = 0; i < total; ++i) {
            if (server.recvAtLeast(buffer.data(), n) != n || server.sendAtLeast(buffer.data(), n) != n)
                return;
        }
    });
    std::vector<char> buffer(frameSize, 'x');
    const int n = static_cast<int>(frameSize);
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 0; i < total; ++i) {
        const auto start = Clock::now();
        if (client.sendAtLeast(buffer.data(), n) != n || client.recvAtLeast(buffer.data(), n) != n)
            break;
        if (i >= kWarmUp)
            samples.push_back(Microseconds(Clock::now() - start));
    }
    echo.join();
    client.close();
    server.close();
    return samples;
}

// One thread waking another, as a queue between two threads does.
class HandOver {
public:
    void put()
    {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            ++m_pending;
        }
        m_ready.notify_one();
    }
    void take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [this] { return m_pending > 0; });
        --m_pending;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    int m_pending = 0;
};

// The caller, a sending thread, an echoing thread and a receiving thread.
std::vector<double> FourHandOverRoundTrips(int count, unsigned int frameSize)
{
    OMBXSocketListener listener;
    listener.listen("127.0.0.1", 0);
    OMBXSocket client;
    client.connect(OMBXInetAddr(listener.port(), "127.0.0.1"));
    client.disableNagleAlgorithm();
    OMBXSocket server = listener.accept(5000);
    server.disableNagleAlgorithm();
    const int total = kWarmUp + count;
    const int n = static_cast<int>(frameSize);
    HandOver toSender;
    HandOver toCaller;
    std::thread echo([&] {
        std::vector<char> buffer(frameSize);
        for (int i = 0; i < total; ++i) {
            if (server.recvAtLeast(buffer.data(), n) != n || server.sendAtLeast(buffer.data(), n) != n)
                return;
        }
    });
    std::thread sender([&] {
        std::vector<char> buffer(frameSize, 'x');
        for (int i = 0; i < total; ++i) {
            toSender.take();
            if (client.sendAtLeast(buffer.data(), n) != n)
                return;
        }
    });
    std::thread receiver([&] {
        std::vector<char> buffer(frameSize);
        for (int i = 0; i < total; ++i) {
            if (client.recvAtLeast(buffer.data(), n) != n)
                return;
            toCaller.put();
        }
    });
    std::vector<double> samples;
    samples.reserve(count);
    for (int i = 0; i < total; ++i) {
        const auto start = Clock::now();
        toSender.put();
        toCaller.take();
        if (i >= kWarmUp)
            samples.push_back(Microseconds(Clock::now() - start));
    }
    sender.join();
    receiver.join();
    echo.join();
    client.close();
    server.close();
    return samples;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    // The library's logs go to a directory of their own, removed at the end.
    // A directory of this run's own, so that runs at once keep their logs apart.
    std::string pattern = (std::filesystem::temp_directory_path() / "bench_session_logs.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a log directory under %s\n", pattern.c_str());
        return 1;
    }
    const std::filesystem::path logs = pattern;
    if (KVATISetLogDirectory(logs.c_str()) != 0) {
        std::fprintf(stderr, "log directory: %s\n", KVATIGetLastError());
        return 1;
    }
    unsigned int frameSize = 0;
    const std::vector<double> session = SessionRoundTrips(count, frameSize);
    if (session.size() != static_cast<size_t>(count))
        return 1;
    const std::vector<double> floor = FloorRoundTrips(count, frameSize);
    if (floor.size() != static_cast<size_t>(count)) {
        std::fprintf(stderr, "the floor's exchange failed\n");
        return 1;
    }
    const std::vector<double> four = FourHandOverRoundTrips(count, frameSize);
    const Percentiles s = Of(session);
    const Percentiles f = Of(floor);
    const Percentiles h = Of(four);
    std::printf("Round trips of a %u-byte frame, %d each, microseconds\n", frameSize, count);
    std::printf("%-10s %10s %10s\n", "", "p50", "p99");
    std::printf("%-10s %10.1f %10.1f\n", "session", s.p50, s.p99);
    std::printf("%-10s %10.1f %10.1f\n", "floor", f.p50, f.p99);
    std::printf("%-10s %10.2f %10.2f   (targets 1.5 and 2.0)\n", "ratio", s.p50 / f.p50, s.p99 / f.p99);
    std::printf("%-10s %10.1f %10.1f   four hand-overs without the library, %.2fx and %.2fx the floor; "
                "the session %.2fx and %.2fx of them\n",
                "road", h.p50, h.p99, h.p50 / f.p50, h.p99 / f.p99, s.p50 / h.p50, s.p99 / h.p99);
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    return 0;
}
