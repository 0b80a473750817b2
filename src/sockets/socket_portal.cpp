/*
 * Carries out the shared ownership behind the portals and the forwarding to the implementation. A
 * portal built over an implementation allocates a count of 1 beside it; copies take both pointers
 * and raise the count, while assignment and destruction drop their share through releaseReference.
 * In an empty portal both pointers are null, which is what the forwarding methods and the
 * reference code test for.
 */
#include "sockets/socket_portal.h"

#include <memory>

OMBXSocketPortalImpl::~OMBXSocketPortalImpl() = default;

OMBXLayerSocketPortalImpl::OMBXLayerSocketPortalImpl() : m_type("Unspecified"), m_role(CLIENT) {}

OMBXLayerSocketPortalImpl::OMBXLayerSocketPortalImpl(const OMBXSocket& socket, SocketRole role, const char* type)
    : OMBXSocketPortalImpl(socket), m_type(type), m_role(role)
{
}

OMBXLayerSocketPortalImpl::~OMBXLayerSocketPortalImpl() = default;

const char* OMBXLayerSocketPortalImpl::socketType() const { return m_type; }

void OMBXLayerSocketPortalImpl::setSocketType(const char* type) { m_type = type; }

OMBXSocketPortal::OMBXSocketPortal() : m_impl(nullptr), m_owner(OWNS_SOCKET), m_count(nullptr) {}

OMBXSocketPortal::OMBXSocketPortal(const OMBXInetAddr& address, Owner owner)
    : m_impl(nullptr), m_owner(owner), m_count(nullptr)
{
    // The destructor does not run for a portal whose constructor throws, so the unique_ptr is what
    // frees the implementation if connect or the allocation of the count fails.
    std::unique_ptr<OMBXSocketPortalImpl> impl(new OMBXSocketPortalImpl);
    impl->connect(address);
    m_count = new std::atomic<unsigned int>(1);
    m_impl = impl.release();
}

OMBXSocketPortal::OMBXSocketPortal(OMBXSocketPortalImpl* impl, Owner owner)
    : m_impl(impl), m_owner(owner), m_count(nullptr)
{
    // No count without an implementation: releaseReference and release take a null count to mean
    // an empty portal.
    if (m_impl != nullptr)
        m_count = new std::atomic<unsigned int>(1);
}

OMBXSocketPortal::OMBXSocketPortal(const OMBXSocketPortal& other)
    : m_impl(other.m_impl), m_owner(other.m_owner), m_count(other.m_count)
{
    if (m_count != nullptr)
        m_count->fetch_add(1);
}

OMBXSocketPortal& OMBXSocketPortal::operator=(const OMBXSocketPortal& other)
{
    if (this == &other)
        return *this;
    // Take the new reference first, so that assigning between two copies of
    // one implementation never lets the count touch zero.
    if (other.m_count != nullptr)
        other.m_count->fetch_add(1);
    // m_owner must still hold its old value here, since it decides whether the old implementation
    // is closed and deleted.
    releaseReference();
    m_impl = other.m_impl;
    m_owner = other.m_owner;
    m_count = other.m_count;
    return *this;
}

OMBXSocketPortal::~OMBXSocketPortal() { releaseReference(); }

void OMBXSocketPortal::releaseReference()
{
    if (m_count == nullptr)
        return;
    std::atomic<unsigned int>* count = m_count;
    OMBXSocketPortalImpl* impl = m_impl;
    // Emptied before the count drops, so that this object no longer points at anything another
    // copy may delete.
    m_count = nullptr;
    m_impl = nullptr;
    // fetch_sub answers the value before the subtraction: of two copies, the first to go sees 2
    // and leaves, the second sees 1 and cleans up.
    if (count->fetch_sub(1) != 1)
        return;
    delete count;
    if (m_owner == OWNS_SOCKET && impl != nullptr) {
        // The destructor comes through here, and an exception leaving it would end the program.
        try {
            impl->close();
        } catch (const OMBXIOError&) {
            // The connection is being dropped; a failed close changes nothing.
        }
        delete impl;
    }
}

OMBXSocketPortalImpl* OMBXSocketPortal::release()
{
    // A count of 2 means another portal still uses the implementation, so it cannot be given away.
    // The owner mode is not asked: a SHARES_SOCKET portal gives its implementation up as well.
    if (m_count == nullptr || m_count->load() != 1)
        return nullptr;
    OMBXSocketPortalImpl* impl = m_impl;
    delete m_count;
    m_count = nullptr;
    m_impl = nullptr;
    return impl;
}

OMBXInetAddr OMBXSocketPortal::getpeername() { return m_impl ? m_impl->getpeername() : OMBXInetAddr(); }

KVATUString OMBXSocketPortal::id(unsigned int unused) { return m_impl ? m_impl->id(unused) : KVATUString(); }

int OMBXSocketPortal::recvAtLeast(char* buffer, int count) const
{
    return m_impl ? m_impl->recvAtLeast(buffer, count) : 0;
}

int OMBXSocketPortal::recvSome(char* buffer, int count) const { return m_impl ? m_impl->recvSome(buffer, count) : 0; }

int OMBXSocketPortal::sendAtLeast(const char* buffer, int count) const
{
    return m_impl ? m_impl->sendAtLeast(buffer, count) : 0;
}

bool OMBXSocketPortal::valid() const { return m_impl != nullptr && m_impl->valid(); }

OMBXSocket OMBXSocketPortal::socket()
{
    if (m_impl == nullptr)
        return OMBXSocket();
    return OMBXSocket(static_cast<const OMBXSocket&>(*m_impl));
}

OMBXLayerSocketPortal::OMBXLayerSocketPortal(OMBXLayerSocketPortalImpl* impl, Owner owner)
    : OMBXSocketPortal(impl, owner)
{
}

OMBXLayerSocketPortal::~OMBXLayerSocketPortal() = default;

const char* OMBXLayerSocketPortal::socketType() const
{
    // Only the factories build a layer portal, always over a layer implementation.
    const auto* layer = static_cast<const OMBXLayerSocketPortalImpl*>(impl());
    return layer ? layer->socketType() : "";
}

OMBXSocketPortalError::OMBXSocketPortalError(const char* text) : OMBXIOError(text) {}
OMBXSocketPortalError::OMBXSocketPortalError(const OMBXSocketPortalError& other) = default;
OMBXSocketPortalError::~OMBXSocketPortalError() = default;

OMBXSSLSocketError::OMBXSSLSocketError(const char* text) : OMBXIOError(text) {}
OMBXSSLSocketError::OMBXSSLSocketError(const OMBXSSLSocketError& other) = default;
OMBXSSLSocketError::~OMBXSSLSocketError() = default;
