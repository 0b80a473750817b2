#pragma once
// KVATISessionBase: the one TCP connection between the library and the
// session manager. It parses the primary and the optional secondary address,
// connects directly or through an HTTP CONNECT tunnel, configures the socket,
// negotiates the socket type, and then sends and receives raw bytes. After a
// loss it reconnects, alternating between the two addresses. KVATISession
// (session.h) adds the message framing, the heartbeat monitor and recovery.
//
// Threads: the outbound thread sends, the inbound thread receives and
// reconnects, the heartbeat monitor and the closing thread shut the socket
// down to wake a blocked receive. The portal pointer changes only under the
// portal lock held for writing, and the portal is used only under it held
// for reading; the socket is closed only by the portal that owns it.
//
// Every wait (the secondary delay, the reconnect interval) goes through the
// engine's timing object and ends early once the session is closing. Each
// connection attempt (connect, proxy exchange, socket-type negotiation) is
// bounded by the timing object's connect timeout, and InterruptConnecting
// ends one in progress from any thread: a silent or unreachable server is a
// failed attempt (143), and closing never waits for one.

#include "platform/export.h"
#include "sockets/connect_attempt.h"
#include "sockets/socket.h"
#include "sockets/socket_portal.h"
#include "utilities/concurrency/locks.h"
#include "utilities/logs/trans_log.h"
#include "utilities/text/string_value.h"

#include <atomic>
#include <memory>
#include <string>

class KVATUBinaryMessageLog;

class OMBX_EXPORT KVATISessionBase {
public:
    // The proxy as the application set it, copied when the session opens so
    // that a later change cannot race with a reconnection.
    struct ProxySettings {
        std::string address;    // host:port of the proxy; empty for a direct connection
        std::string userAgent;  // put into the request as given; empty for none
    };

    // The longest proxy reply accepted before the end of its headers.
    static constexpr size_t MAX_PROXY_REPLY = 8192;

    // Parses both addresses (null secondary: none), creates the binary
    // message log when configured and connects: the primary, then after a
    // delay the secondary. Throws KVATUException 142 for a bad address and
    // the last attempt's error (143, 10012-10016) when no connection is made.
    KVATISessionBase(const char* primary, const char* secondary, int reconnectInterval, int reconnectAttempts,
                     const char* socketTypes, const ProxySettings& proxy = ProxySettings());
    KVATISessionBase(const KVATISessionBase&) = delete;
    KVATISessionBase& operator=(const KVATISessionBase&) = delete;
    virtual ~KVATISessionBase();

    virtual const char* GetClassName() const { return "KVATISessionBase"; }

    // The primary address text when on primary, else the secondary one.
    const KVATUString& GetSessionManager() const;
    // The current portal's socket-type name; "" without one.
    const char* GetCurrentConnectionMode();
    // The secondary host without port; null when there is none.
    const char* GetSecondary() const;
    void GetReconnect(int& interval, int& attempts) const;
    void SetReconnect(int interval, int attempts);

    // 0 when every byte was sent, else -1.
    int Send(const char* buffer, int length);
    // Exactly length bytes: the count received (less when the peer closed),
    // 0 after a socket error, -1 without a valid connection.
    int Receive(char* buffer, int length);
    // What one receive brings, at most length bytes: the count received,
    // 0 when the peer closed or after a socket error, -1 without a valid
    // connection.
    int ReceiveSome(char* buffer, int length);

    // Splits host:port; false without a host (host left empty) or without a
    // port in 1-65535 (host set).
    static bool Resolve(const KVATUString& address, KVATUString* host, unsigned short* port);
    // The CONNECT request for a host and port with the proxy preferences.
    static std::string ProxyRequest(const std::string& host, unsigned short port, const std::string& userAgent,
                                    bool lineFeed, bool strict);

    // Set while the session is being closed: reconnection gives up and every
    // wait of the session ends.
    static std::atomic<bool> parentTerminating;

protected:
    // Drops the connection and connects again; true when connected at the end.
    bool Reconnect();
    void ConfigureSocket(OMBXSocket& socket);
    // One attempt to one address; throws KVATUException (143 for socket
    // errors). A late success while closing is dropped and thrown as 143.
    void DoConnect(unsigned short port, const KVATUString& host);
    // Wakes a receive blocked on the portal (the read lock held), then
    // deletes the portal (the write lock held).
    void DropPortal();
    // Shuts the portal's socket down without closing it.
    void ShutdownPortal();
    // Ends the connection attempt in progress and fails every later one; for
    // closing, from any thread.
    void InterruptConnecting();
    bool HasPortal();

    KVATUBinaryMessageLog* BinaryLog() const { return m_binaryLog.get(); }
    KVATUTransLog& TransLog() { return m_transLog; }

private:
    // Connects the socket through the proxy's tunnel within the attempt;
    // throws 143 (the socket is then closed by the caller).
    void ConnectThroughProxy(OMBXConnectAttempt& attempt, OMBXSocket& socket, unsigned short port,
                             const KVATUString& host);

    KVATUString m_primary;
    KVATUString m_primaryHost;
    unsigned short m_primaryPort = 0;
    KVATUString m_secondary;
    KVATUString m_secondaryHost;
    unsigned short m_secondaryPort = 0;
    std::unique_ptr<OMBXLayerSocketPortal> m_portal;
    KVReadersWriterLock m_portalLock;
    std::atomic<bool> m_onPrimary{true};
    KVATUTransLog m_transLog;
    std::unique_ptr<KVATUBinaryMessageLog> m_binaryLog;
    KVATUString m_socketTypes;
    std::atomic<int> m_reconnectInterval;
    std::atomic<int> m_reconnectAttempts;
    ProxySettings m_proxy;
    // The current socket type's name (a static text), kept so that callers
    // never read it through a portal that another thread may delete.
    std::atomic<const char*> m_connectionMode{""};
    OMBXSocketInterrupt m_interrupt;
};
