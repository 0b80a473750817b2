#pragma once
// A real HTTP proxy for tests: tinyproxy, started in the foreground on a free
// loopback port with a configuration of its own in a temporary directory,
// and stopped (SIGTERM, then waited for) when the object goes. Tests skip
// when the binary is absent: available() says so, and why.

#include "support/log_test_support.h"

#include <string>
#include <sys/types.h>

class KVHttpProxyProcess {
public:
    // Starts the proxy when its binary is found; waits (bounded) until it
    // accepts connections.
    KVHttpProxyProcess();
    ~KVHttpProxyProcess();
    KVHttpProxyProcess(const KVHttpProxyProcess&) = delete;
    KVHttpProxyProcess& operator=(const KVHttpProxyProcess&) = delete;

    bool available() const { return m_pid > 0; }
    // Why it is not available.
    const std::string& failure() const { return m_failure; }
    // "127.0.0.1:<port>".
    std::string address() const;

private:
    KVTestDirectory m_directory;
    pid_t m_pid = -1;
    unsigned short m_port = 0;
    std::string m_failure;
};
