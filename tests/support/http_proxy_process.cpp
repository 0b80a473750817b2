/*
 * Runs tinyproxy as a child process on a configuration written just before, and polls its port
 * until a connection succeeds. A positive m_pid is the mark of a running child: each failed start
 * leaves it at -1 with the reason in m_failure, so the destructor then has nothing to stop.
 */
#include "support/http_proxy_process.h"

#include "sockets/socket.h"
#include "sockets/socket_listener.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string FindBinary()
{
    for (const char* path : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy", "/usr/local/bin/tinyproxy"})
        if (access(path, X_OK) == 0)
            return path;
    return "";
}

bool Accepts(unsigned short port)
{
    try {
        OMBXSocket probe;
        probe.connect(OMBXInetAddr(port, "127.0.0.1"));
        probe.close();
        return true;
    } catch (const OMBXSocketError&) {
        return false;
    }
}

}  // namespace

KVHttpProxyProcess::KVHttpProxyProcess()
{
    const std::string binary = FindBinary();
    if (binary.empty()) {
        m_failure = "tinyproxy is not installed (the Debian package tinyproxy-bin provides it)";
        return;
    }
    {
        // A port the system has just handed out and taken back.
        OMBXSocketListener free;
        // Port 0 lets the system choose; the listener's scope ends before the fork, so the child
        // can bind the number.
        free.listen("127.0.0.1", 0);
        m_port = free.port();
    }
    const std::string config = m_directory.file("tinyproxy.conf");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(config) << "Port " << m_port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                          << "Allow 127.0.0.1\nLogLevel Critical\n";
    const std::string log = m_directory.file("tinyproxy.out");
    m_pid = fork();
    if (m_pid == 0) {
        if (freopen(log.c_str(), "w", stdout) == nullptr || freopen(log.c_str(), "w", stderr) == nullptr)
            _exit(126);
        execl(binary.c_str(), binary.c_str(), "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio buffers copied from the test process, which exit
        // would run and flush a second time.
        _exit(127);
    }
    if (m_pid < 0) {
        m_failure = "cannot start tinyproxy";
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!Accepts(m_port)) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid || std::chrono::steady_clock::now() > deadline) {
            m_failure = "tinyproxy did not start listening";
            // If the first waitpid already reaped the child, this one returns -1 and no signal
            // goes to a stale pid; 0 means it still runs after the deadline.
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

KVHttpProxyProcess::~KVHttpProxyProcess()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Reaps the child, and holds back the removal of m_directory, which follows this body, until
    // the proxy has ended.
    waitpid(m_pid, &status, 0);
}

std::string KVHttpProxyProcess::address() const { return "127.0.0.1:" + std::to_string(m_port); }
