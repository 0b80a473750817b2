#pragma once
// A loopback port that refuses connections for as long as the object lives:
// a TCP socket bound to 127.0.0.1 on a port of the system's choosing that
// never listens. Closing a listener to get a "closed" port is racy when tests
// run in parallel, since another process may bind the freed port before the
// connect; holding the bound socket keeps the port taken and refusing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

class KVClosedPort {
public:
    KVClosedPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            throw std::runtime_error("cannot bind a loopback port");
        }
        m_port = ntohs(a.sin_port);
    }
    KVClosedPort(const KVClosedPort&) = delete;
    KVClosedPort& operator=(const KVClosedPort&) = delete;
    ~KVClosedPort() { ::close(m_fd); }

    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};
