#pragma once
// A scripted byte-level peer for socket tests.
//
// It listens on 127.0.0.1 with an ephemeral port (or connects to one) and runs
// a script on its own thread: expect exact bytes, send bytes whole or one at a
// time (each in its own segment, with a short pause), half-close, reset, stay
// silent, record what arrives until the client closes, or run a custom step.
// Every wait has a time limit, so a broken client fails the test instead of
// hanging the suite.
// Build the script, call listen() or connect(), drive the code under test, then
// finish() to join and read the outcome.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptPeer {
public:
    // A custom step: gets the connected descriptor, answers an empty text on
    // success or the failure.
    using Custom = std::function<std::string(int fd, ScriptPeer& peer)>;

    explicit ScriptPeer(int stepTimeoutMs = 5000);
    ~ScriptPeer();
    ScriptPeer(const ScriptPeer&) = delete;
    ScriptPeer& operator=(const ScriptPeer&) = delete;

    ScriptPeer& expect(const std::string& bytes);
    ScriptPeer& send(const std::string& bytes, bool oneByteAtATime = false);
    ScriptPeer& halfClose();
    // Linger 0 and close: the client sees a connection reset.
    ScriptPeer& reset();
    // Sends nothing until the client closes or stop() is called.
    ScriptPeer& silent();
    // Records whatever arrives until the client closes.
    ScriptPeer& readUntilClosed();
    // Records bytes one at a time (nothing behind them is taken) up to and
    // including a line feed, or up to an empty line (LF LF or LF CR LF), at
    // most 8 KiB.
    ScriptPeer& readLine();
    ScriptPeer& readUntilBlankLine();
    ScriptPeer& custom(Custom step);

    // Server role: listens and answers the port; the script runs on accept.
    uint16_t listen();
    // Client role: connects to 127.0.0.1:port and runs the script.
    void connect(uint16_t port);

    // Runs the script on a descriptor accepted elsewhere, on the calling
    // thread; answers an empty text or the failure. The descriptor stays
    // open unless a reset step closed it (closedByScript()).
    std::string runOn(int fd);
    bool closedByScript() const { return m_closedByScript; }

    // Ends a silent step (or a read step's wait) early; any thread.
    void stop();
    // Joins the script thread; answers true when every step succeeded.
    bool finish();
    const std::string& failure() const { return m_failure; }
    std::string received() const;

    // Helpers for custom steps: read exactly n bytes (with the time limit),
    // and write all bytes. Both record/answer failures as text.
    std::string readExactly(int fd, size_t n, std::string& out);
    std::string writeAll(int fd, const std::string& bytes);

private:
    struct Step {
        enum Kind {
            Expect,
            Send,
            SendSlowly,
            HalfClose,
            Reset,
            Silent,
            ReadUntilClosed,
            ReadLine,
            ReadToBlankLine,
            Custom
        } kind;
        std::string bytes;
        ScriptPeer::Custom custom;
    };

    void run(int fd);
    std::string runStep(int fd, const Step& step);
    std::string readUntilEnd(int fd, bool blankLine);

    int m_timeoutMs;
    std::vector<Step> m_steps;
    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closedByScript{false};
    mutable std::mutex m_mutex;
    std::string m_received;
    std::string m_failure;
};

// The number of descriptors open in this process (entries of /proc/self/fd),
// for tests that check nothing leaks.
size_t OpenDescriptorCount();
