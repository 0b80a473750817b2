/*
 * Plays a prepared list of steps against one TCP connection on loopback. The builder methods
 * append to m_steps, then listen() or connect() starts a thread that obtains a descriptor and
 * hands it to run(), while runOn() plays the same list on the caller's thread. Steps run in order
 * and report an error as text, an empty text meaning success, and the first failure ends the
 * script. The script must be complete before the thread starts, because m_steps is read without a
 * lock. The bytes read are gathered under m_mutex, so received() may be called while the script is
 * still running.
 */
#include "support/script_peer.h"

#include "platform/clock.h"
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Makes bytes readable in failure texts: printable ASCII passes as it is and other bytes become a
// backslash, x and two hex digits, so "OK" with a line feed gives OK\x0A. A backslash in the input
// is not doubled.
std::string escaped(const std::string& bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

ScriptPeer::ScriptPeer(int stepTimeoutMs) : m_timeoutMs(stepTimeoutMs) {}

ScriptPeer::~ScriptPeer()
{
    // The stop flag comes before the join so that a step waiting in short slices ends early.
    // readExactly() does not look at the flag, so the join can still last until that step's time
    // limit. The listener is closed last because the thread may be accepting on it.
    stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        OMBXSocketClose(m_listener);
}

ScriptPeer& ScriptPeer::expect(const std::string& bytes)
{
    m_steps.push_back({Step::Expect, bytes, nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::send(const std::string& bytes, bool oneByteAtATime)
{
    m_steps.push_back({oneByteAtATime ? Step::SendSlowly : Step::Send, bytes, nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::halfClose()
{
    m_steps.push_back({Step::HalfClose, std::string(), nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::reset()
{
    m_steps.push_back({Step::Reset, std::string(), nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::silent()
{
    m_steps.push_back({Step::Silent, std::string(), nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::readUntilClosed()
{
    m_steps.push_back({Step::ReadUntilClosed, std::string(), nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::readLine()
{
    m_steps.push_back({Step::ReadLine, std::string(), nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::readUntilBlankLine()
{
    m_steps.push_back({Step::ReadToBlankLine, std::string(), nullptr});
    return *this;
}

ScriptPeer& ScriptPeer::custom(Custom step)
{
    m_steps.push_back({Step::Custom, std::string(), std::move(step)});
    return *this;
}

uint16_t ScriptPeer::listen()
{
    uint16_t port = 0;
    // The socket listens before the thread starts, so a client may connect as soon as the port is
    // returned. If listening fails no thread exists, the port is 0 and finish() answers false.
    m_listener = OMBXSocketListen(htonl(INADDR_LOOPBACK), 0, port);
    if (m_listener < 0) {
        m_failure = "cannot listen";
        return 0;
    }
    m_thread = std::thread([this] {
        int fd = OMBXSocketAccept(m_listener, m_timeoutMs);
        if (fd < 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = "no connection arrived";
            return;
        }
        run(fd);
    });
    return port;
}

void ScriptPeer::connect(uint16_t port)
{
    m_thread = std::thread([this, port] {
        int fd = OMBXSocketCreate();
        if (fd < 0 || OMBXSocketConnect(fd, htonl(INADDR_LOOPBACK), port) != 0) {
            // Either call may have failed; only a descriptor that was really created is closed.
            if (fd >= 0)
                OMBXSocketClose(fd);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = "cannot connect";
            return;
        }
        run(fd);
    });
}

void ScriptPeer::stop() { m_stop = true; }

bool ScriptPeer::finish()
{
    // Joined before the lock is taken, since the script thread needs the same mutex to store its
    // failure. A second call finds nothing to join and gives the same answer.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure.empty();
}

std::string ScriptPeer::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

void ScriptPeer::run(int fd)
{
    std::string failure = runOn(fd);
    if (!failure.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = failure;
    }
    // After a reset step the descriptor is already closed, and its number may by then belong to
    // another socket of the process.
    if (!m_closedByScript)
        OMBXSocketClose(fd);
}

std::string ScriptPeer::runOn(int fd)
{
    for (const Step& step : m_steps) {
        std::string failure = runStep(fd, step);
        if (!failure.empty())
            return failure;
        // Steps behind a reset are not run, as there is no descriptor left for them.
        if (m_closedByScript)
            break;
    }
    return std::string();
}

std::string ScriptPeer::readUntilEnd(int fd, bool blankLine)
{
    // The size is tested only while the end is missing, so a text that ends exactly at its 8192nd
    // byte is still accepted.
    constexpr size_t kLimit = 8192;
    std::string got;
    int64_t deadline = OMBXMonotonicMilliseconds() + m_timeoutMs;
    auto ended = [&] {
        size_t n = got.size();
        if (!blankLine)
            return n > 0 && got[n - 1] == '\n';
        // "a\r\n\r\n" ends by its last three bytes and "a\n\n" by its last two. The size checks
        // come first so that n - 2 and n - 3 cannot wrap below zero.
        return (n >= 2 && got.compare(n - 2, 2, "\n\n") == 0) || (n >= 3 && got.compare(n - 3, 3, "\n\r\n") == 0);
    };
    while (!ended()) {
        if (got.size() >= kLimit)
            return "no end within " + std::to_string(kLimit) + " bytes";
        int64_t left = deadline - OMBXMonotonicMilliseconds();
        if (m_stop || left <= 0)
            return "timed out after '" + escaped(got) + "'";
        // Waits in slices of at most 20 ms, so that stop() is noticed long before the deadline.
        int rc = OMBXSocketWaitReadable(fd, static_cast<int>(left < 20 ? left : 20));
        if (rc < 0)
            return "poll failed";
        if (rc == 0)
            continue;
        char c = 0;
        if (OMBXSocketRecv(fd, &c, 1) != 1)
            return "connection ended after '" + escaped(got) + "'";
        got += c;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received += c;
    }
    return std::string();
}

// The time limit covers the whole read, not each receive, so a client that trickles bytes cannot
// extend it. On failure `out` holds what did arrive, which the Expect step quotes.
std::string ScriptPeer::readExactly(int fd, size_t n, std::string& out)
{
    out.clear();
    int64_t deadline = OMBXMonotonicMilliseconds() + m_timeoutMs;
    char buffer[4096];
    while (out.size() < n) {
        int64_t left = deadline - OMBXMonotonicMilliseconds();
        if (left <= 0 || OMBXSocketWaitReadable(fd, static_cast<int>(left)) <= 0)
            return "timed out after " + std::to_string(out.size()) + " of " + std::to_string(n) + " bytes";
        // Asks for no more than is still missing, so bytes meant for the next step stay in the
        // socket. For 5000 bytes the first receive takes at most 4096 and a full one leaves 904.
        size_t want = n - out.size();
        long got = OMBXSocketRecv(fd, buffer, want < sizeof buffer ? want : sizeof buffer);
        if (got <= 0)
            return "connection ended after " + std::to_string(out.size()) + " of " + std::to_string(n) + " bytes";
        out.append(buffer, static_cast<size_t>(got));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.append(buffer, static_cast<size_t>(got));
    }
    return std::string();
}

// One send may take only part of the bytes, so the loop goes on from where it stopped. An empty
// text succeeds without a send.
std::string ScriptPeer::writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        long n = OMBXSocketSend(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return std::string("send failed: ") + strerror(errno);
        done += static_cast<size_t>(n);
    }
    return std::string();
}

std::string ScriptPeer::runStep(int fd, const Step& step)
{
    switch (step.kind) {
    case Step::Expect: {
        std::string got;
        // Compares only once the full length has arrived, so a wrong answer that is also too short
        // is reported as a timeout or an end, with the bytes that came.
        std::string failure = readExactly(fd, step.bytes.size(), got);
        if (!failure.empty())
            return "expecting '" + escaped(step.bytes) + "': " + failure + " ('" + escaped(got) + "')";
        if (got != step.bytes)
            return "expected '" + escaped(step.bytes) + "' but got '" + escaped(got) + "'";
        return std::string();
    }
    case Step::Send: return writeAll(fd, step.bytes);
    case Step::SendSlowly:
        // Each byte in a segment of its own, with a pause, so that the reader
        // meets short reads.
        OMBXSocketSetNoDelay(fd);
        for (char c : step.bytes) {
            std::string failure = writeAll(fd, std::string(1, c));
            if (!failure.empty())
                return failure;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string();
    case Step::HalfClose:
        // A client that has dropped the connection already has seen the end.
        if (int err = OMBXSocketShutdownSend(fd); err != 0 && err != ENOTCONN && err != ECONNRESET)
            return std::string("half-close failed: ") + strerror(err);
        return std::string();
    case Step::Reset:
        // Linger 0 has to be set before the close, because it is what turns the close into a
        // reset.
        OMBXSocketSetLinger(fd, true, 0);
        OMBXSocketClose(fd);
        m_closedByScript = true;
        return std::string();
    case Step::Silent:
    case Step::ReadUntilClosed: {
        // Both kinds read and record in the same way; they differ only at the deadline, where
        // Silent has succeeded and ReadUntilClosed has failed. A stop() counts as success for
        // both.
        int64_t deadline = OMBXMonotonicMilliseconds() + m_timeoutMs;
        char buffer[4096];
        while (!m_stop) {
            int64_t left = deadline - OMBXMonotonicMilliseconds();
            if (left <= 0)
                return step.kind == Step::Silent ? std::string() : "client did not close";
            int rc = OMBXSocketWaitReadable(fd, static_cast<int>(left < 20 ? left : 20));
            if (rc < 0)
                return "poll failed";
            if (rc == 0)
                continue;
            long got = OMBXSocketRecv(fd, buffer, sizeof buffer);
            // An orderly end and a reset by the client both count as closed.
            if (got <= 0)
                return std::string();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append(buffer, static_cast<size_t>(got));
        }
        return std::string();
    }
    case Step::ReadLine:
    case Step::ReadToBlankLine: return readUntilEnd(fd, step.kind == Step::ReadToBlankLine);
    case Step::Custom: return step.custom(fd, *this);
    }
    return "unknown step";
}

// The directory being read has a descriptor of its own, which is counted too, so compare two
// results of this function instead of relying on one absolute number.
size_t OpenDescriptorCount()
{
    size_t count = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}
