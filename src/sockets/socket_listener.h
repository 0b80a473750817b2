#pragma once
// OMBXSocketListener, a small TCP listener for the accepting side of a
// connection (the server role of the socket-type negotiation, and test peers).
//
// It listens on one IPv4 address and port and hands out each accepted
// connection as an OMBXSocket, which the caller then owns. The listener owns
// only its listening descriptor and closes it on destruction. One thread
// accepts at a time; close() may not run while another thread accepts.

#include "platform/export.h"
#include "sockets/socket.h"

class OMBX_EXPORT OMBXSocketListener {
public:
    OMBXSocketListener();
    OMBXSocketListener(const OMBXSocketListener&) = delete;
    OMBXSocketListener& operator=(const OMBXSocketListener&) = delete;
    ~OMBXSocketListener();

    // Listens on a dotted-quad address ("127.0.0.1", "0.0.0.0") and a port;
    // port 0 lets the system choose one (see port()). A receive buffer size
    // other than 0 is set before listening, so accepted connections start
    // with it. Throws OMBXSocketError, or OMBXInetAddrError for an address
    // that is not a dotted quad.
    // REQUIRES: not listening yet.
    void listen(const char* address, unsigned short port, unsigned int receiveBuffer = 0);
    // The port listened on; 0 while not listening.
    unsigned short port() const { return m_port; }
    bool listening() const;

    // Waits at most timeoutMs (negative: without limit) for a connection and
    // answers it; throws OMBXSocketError on failure and on time-out.
    OMBXSocket accept(int timeoutMs);

    // Stops listening; connections already accepted are not affected.
    void close();

private:
    int m_listener;
    unsigned short m_port;
};
