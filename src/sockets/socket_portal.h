#pragma once
// Socket portals: copyable handles over one socket implementation.
//
// An implementation (OMBXSocketPortalImpl and its subclasses) is an OMBXSocket
// that decides how bytes travel, plain or enciphered. A portal forwards sends,
// receives and address queries to it and shares it among its copies with a
// reference count; when the last copy of an owning portal goes, it closes the
// socket (once) and deletes the implementation. OMBXLayerSocketPortal is what
// the socket-type negotiation answers: it adds the negotiated type's name.
//
// Copying, assigning and destroying portals that share one implementation may
// happen on different threads (the count is atomic), but a portal object itself
// must not be assigned on one thread while another uses it. Sending on one
// thread while another receives through the same portal is allowed.

#include "platform/export.h"
#include "sockets/socket.h"

#include <atomic>

class OMBXLayerSocketFactory;
class OMBXSimpleSocketFactory;
class OMBXSimpleSocketImpl;
class OMBXSecureSocketFactory;

// The plain implementation: an OMBXSocket as it stands.
class OMBX_EXPORT OMBXSocketPortalImpl : public OMBXSocket {
public:
    OMBXSocketPortalImpl() = default;
    // Names the same system socket as socket.
    explicit OMBXSocketPortalImpl(const OMBXSocket& socket) : OMBXSocket(socket) {}
    OMBXSocketPortalImpl(const OMBXSocketPortalImpl& other) = default;
    ~OMBXSocketPortalImpl() override;
};

// An implementation that knows its socket type and the role of its end.
class OMBX_EXPORT OMBXLayerSocketPortalImpl : public OMBXSocketPortalImpl {
public:
    enum SocketRole : int { CLIENT = 0, SERVER = 1 };

    // Invalid handle, type "Unspecified", role CLIENT.
    OMBXLayerSocketPortalImpl();
    OMBXLayerSocketPortalImpl(const OMBXSocket& socket, SocketRole role, const char* type);
    OMBXLayerSocketPortalImpl(const OMBXLayerSocketPortalImpl& other) = default;
    ~OMBXLayerSocketPortalImpl() override;

    virtual const char* socketType() const;
    SocketRole role() const { return m_role; }

protected:
    // REQUIRES: type is a text with static lifetime.
    virtual void setSocketType(const char* type);

private:
    const char* m_type;
    SocketRole m_role;
};

class OMBX_EXPORT OMBXSocketPortal {
public:
    // OWNS_SOCKET: the last release closes the socket and deletes the
    // implementation; SHARES_SOCKET: it only forgets the implementation.
    enum Owner : int { OWNS_SOCKET = 0, SHARES_SOCKET = 1 };

    // Empty.
    OMBXSocketPortal();
    // A plain implementation connected to address; throws OMBXSocketError
    // (nothing is left behind then).
    OMBXSocketPortal(const OMBXInetAddr& address, Owner owner);
    OMBXSocketPortal(const OMBXSocketPortal& other);
    OMBXSocketPortal& operator=(const OMBXSocketPortal& other);
    virtual ~OMBXSocketPortal();

    // Gives the implementation up without closing it and answers it (the
    // caller now owns it); the portal is empty afterwards. Answers null, and
    // changes nothing, when the portal is empty or shares its implementation
    // with another portal.
    OMBXSocketPortalImpl* release();

    // Forwarded to the implementation; an empty portal answers port 0 and an
    // empty host, "", 0, 0 and false.
    virtual OMBXInetAddr getpeername();
    virtual KVATUString id(unsigned int unused);
    virtual int recvAtLeast(char* buffer, int count) const;
    virtual int recvSome(char* buffer, int count) const;
    virtual int sendAtLeast(const char* buffer, int count) const;
    virtual bool valid() const;
    // A plain socket naming the implementation's system socket (invalid when
    // empty). Use it only to shut the connection down: bytes through it would
    // bypass the implementation, and closing it would leave the portal with a
    // stale descriptor number.
    virtual OMBXSocket socket();

protected:
    // Holds impl with a new count of 1.
    OMBXSocketPortal(OMBXSocketPortalImpl* impl, Owner owner);
    virtual OMBXSocketPortalImpl* impl() const { return m_impl; }

private:
    void releaseReference();

    OMBXSocketPortalImpl* m_impl;
    Owner m_owner;
    std::atomic<unsigned int>* m_count;
};

class OMBX_EXPORT OMBXLayerSocketPortal : public OMBXSocketPortal {
public:
    using SocketRole = OMBXLayerSocketPortalImpl::SocketRole;
    static constexpr SocketRole CLIENT = OMBXLayerSocketPortalImpl::CLIENT;
    static constexpr SocketRole SERVER = OMBXLayerSocketPortalImpl::SERVER;

    OMBXLayerSocketPortal() = default;
    OMBXLayerSocketPortal(const OMBXLayerSocketPortal& other) = default;
    OMBXLayerSocketPortal& operator=(const OMBXLayerSocketPortal& other) = default;
    ~OMBXLayerSocketPortal() override;

    // The negotiated type's name ("None", "Unsecure", "OmbrixSecure"); "" for
    // an empty portal.
    virtual const char* socketType() const;

private:
    friend class OMBXSimpleSocketFactory;
    friend class OMBXSimpleSocketImpl;
    friend class OMBXSecureSocketFactory;
    // Wraps a new implementation; used only by the socket factories.
    OMBXLayerSocketPortal(OMBXLayerSocketPortalImpl* impl, Owner owner);
};

// Errors of the portal family; nothing in the library throws them.
class OMBX_EXPORT OMBXSocketPortalError : public OMBXIOError {
public:
    explicit OMBXSocketPortalError(const char* text);
    OMBXSocketPortalError(const OMBXSocketPortalError& other);
    ~OMBXSocketPortalError() override;
};

class OMBX_EXPORT OMBXSSLSocketError : public OMBXIOError {
public:
    explicit OMBXSSLSocketError(const char* text);
    OMBXSSLSocketError(const OMBXSSLSocketError& other);
    ~OMBXSSLSocketError() override;
};
