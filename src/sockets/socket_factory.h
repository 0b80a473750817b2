#pragma once
// Socket factories and the socket-type negotiation.
//
// A socket type says how the bytes of a session travel after the TCP
// connection is made; a factory provides one type. OMBXLayerSocketFactory is
// the process-wide registry of factories ("Unsecure" and "OmbrixSecure" are
// built in, "None" means no handshake at all and "Best" every registered
// type). It runs the line-based negotiation on a connected plain socket and
// answers an owning layer portal over the agreed type's implementation.
//
// Wire form, client side: a 15-byte preamble (0xEC, "secure 1.0", four zero
// bytes), then the offer as one LF-terminated line of blank-separated type
// names; the server answers two LF-terminated lines, "OK" and its choice, or
// "ERROR" and a reason. The server role reads no preamble: the accepting side
// consumes it first (RecvPreamble). The handshake is always in the clear.
//
// Ownership of the socket: every failing CreateSocket, StartCreateSocket and
// FinishCreateSocket closes the connected socket exactly once before it
// throws, so callers never close it after a failure. On success the answered
// portal owns it.
//
// The registry is filled while the library starts, before threads use it, and
// is only read afterwards; registering is not synchronised. A negotiation runs
// on the calling thread and blocks it, without a time limit of its own: on an
// OMBXBoundedSocket (sockets/connect_attempt.h) every wait of it, the key
// exchange included, keeps to that socket's attempt.

#include "platform/export.h"
#include "sockets/socket.h"
#include "sockets/socket_portal.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

class OMBX_EXPORT OMBXSocketFactoryBase {
public:
    // Creates the implementation of this type on a socket whose negotiation
    // chose it. A failure closes the socket before it throws.
    virtual OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                               const OMBXSocket& socket) const = 0;

    const KVATUString& GetFactoryName() const { return m_name; }
    const KVATUString& GetFactoryDescription() const { return m_description; }

protected:
    OMBXSocketFactoryBase(const char* name, const char* description);
    // Factories are singletons that live as long as the process.
    virtual ~OMBXSocketFactoryBase();

private:
    KVATUString m_name;
    KVATUString m_description;
};

class OMBX_EXPORT OMBXLayerSocketFactory {
public:
    // The longest handshake line accepted from a peer, line feed excluded.
    static constexpr unsigned int MAX_HANDSHAKE_LINE = 1024;
    static constexpr unsigned int PREAMBLE_LENGTH = 15;
    // The client's preamble bytes (PREAMBLE_LENGTH of them).
    static const char* Preamble();

    // The registry, with the built-in types registered before the first
    // caller sees it.
    static OMBXLayerSocketFactory* instance();

    // An empty registry. The library uses instance(); a separate registry is
    // for accepting components and tests that need their own set of types.
    OMBXLayerSocketFactory();
    OMBXLayerSocketFactory(const OMBXLayerSocketFactory&) = delete;
    OMBXLayerSocketFactory& operator=(const OMBXLayerSocketFactory&) = delete;
    ~OMBXLayerSocketFactory();

    // Appends the factory unless one of exactly the same name is registered.
    // The registry keeps a pointer: the factory must outlive it.
    void Register(const OMBXSocketFactoryBase& factory);
    // Registers "Unsecure", then "OmbrixSecure".
    void RegisterDefault();

    // These append to the lists without clearing them. Valid types: "None" and
    // every registered name; factory names add "Best"; descriptions go row for
    // row with the names.
    void GetValidSocketTypes(KVTValSlist<KVATUString>& names);
    void GetFactoryNames(KVTValSlist<KVATUString>& names);
    void GetFactoryDescriptions(KVTValSlist<KVATUString>& names, KVTValSlist<KVATUString>& descriptions);
    // True when the list holds at least one token and each is, ignoring case,
    // "None", "Best" or a registered name.
    bool IsValidFactoryNameList(const KVATUString& list);

    // The whole negotiation on a connected socket: StartCreateSocket, then
    // FinishCreateSocket with its answer. Throws KVATUException 10012-10016 or
    // OMBXSocketError; the socket is closed then.
    OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket,
                                       const char* typeList);
    // The negotiation up to the choice; answers the chosen type's name. In the
    // client role typeList is the offer, in the server role the server's own
    // list in its order of preference.
    KVATUString StartCreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket,
                                  const char* typeList);
    // Completes the negotiation for a chosen type and creates the portal.
    OMBXLayerSocketPortal FinishCreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket,
                                             const KVATUString& type);

    // For an accepting side: receives the client's 15 preamble bytes and
    // answers whether they are the preamble. Throws OMBXSocketError.
    static bool RecvPreamble(const OMBXSocket& socket);

private:
    KVATUString Start(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket, const char* typeList);
    KVATUString StartClient(const OMBXSocket& socket, const KVATUString& list);
    KVATUString StartServer(const OMBXSocket& socket, const KVATUString& list);
    // The registered factory equal to name ignoring case: the first or the
    // last registered one; null when there is none.
    const OMBXSocketFactoryBase* Find(const KVATUString& name, bool last) const;
    // Registered names in registration order, separated by single blanks.
    KVATUString AllNames() const;

    void SendHandShakeString(const OMBXSocket& socket, const KVATUString& line);
    // Reads one line (LF not kept); end of stream throws OMBXSocketError, a
    // line longer than MAX_HANDSHAKE_LINE throws KVATUException 10013.
    void RecvHandShakeString(KVATUString& line, const OMBXSocket& socket);

    KVSList<const OMBXSocketFactoryBase*> m_factories;
};

// The plain implementation of the types "Unsecure" and "None".
class OMBX_EXPORT OMBXSimpleSocketImpl : public OMBXLayerSocketPortalImpl {
public:
    static const char* const LEGACY_SOCKET_NAME;
    static const char* const LEGACY_SOCKET_DESC;
    static const char* const sm_szUnsecureFactoryName;
    static const char* const sm_szUnsecureFactoryDesc;

    static const char* getLegacyTypeName() { return LEGACY_SOCKET_NAME; }
    static const char* getLegacyTypeDescription() { return LEGACY_SOCKET_DESC; }
    static const char* getTypeName() { return sm_szUnsecureFactoryName; }
    static const char* getTypeDescription() { return sm_szUnsecureFactoryDesc; }

    // Registers the "Unsecure" factory with the registry.
    static void Init();
    static OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket);
    // An owning portal of type "None" over the socket; nothing is exchanged.
    static OMBXLayerSocketPortal CreateLegacySocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket);

    // Invalid handle, "Unspecified", CLIENT.
    OMBXSimpleSocketImpl() = default;
    OMBXSimpleSocketImpl(const OMBXSimpleSocketImpl& other) = default;
    // Shuts down and closes the socket when it is still open (after an owning
    // portal's last release it is not), ignoring failures.
    ~OMBXSimpleSocketImpl() override;

private:
    friend class OMBXSimpleSocketFactory;
    OMBXSimpleSocketImpl(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket);
};

class OMBX_EXPORT OMBXSimpleSocketFactory : public OMBXSocketFactoryBase {
public:
    static const OMBXSimpleSocketFactory& instance();

    // Sends and receives nothing.
    OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket) const override;

private:
    OMBXSimpleSocketFactory();
    ~OMBXSimpleSocketFactory() override;
};

// Closes a socket by a copy of its handle, ignoring a failure: the negotiation
// uses it once on every failure path. For the socket-type implementations.
OMBX_EXPORT void OMBXCloseSocketQuietly(const OMBXSocket& socket);
