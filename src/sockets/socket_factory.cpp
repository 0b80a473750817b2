/*
 * Negotiates a session's socket type over a connected plain socket and wraps that socket in an
 * owning portal. A negotiation has two halves: the start half validates the local list, exchanges
 * the offer and yields a type name, and the finish half sends the server's acceptance and has the
 * matching factory build the portal. Client and server share the line reader and writer, so their
 * order of sends and receives must mirror each other. The factory list and its singletons are
 * process-wide state. On failure exactly one layer closes the socket: the half that was running,
 * or the factory once it has been handed over.
 */
#include "sockets/socket_factory.h"

#include "platform/text.h"
#include "sockets/secure_socket.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_tokenizer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exactly 15 bytes: one lead byte, ten characters of text and four zeros. There is no terminator
// and zeros are part of the data, so it must be handled by PREAMBLE_LENGTH and never as a C
// string.
const char kPreamble[OMBXLayerSocketFactory::PREAMBLE_LENGTH] = {'\xEC', 's', 'e', 'c', 'u', 'r', 'e', ' ',
                                                                 '1',    '.', '0', 0,   0,   0,   0};

const char* const kBestName = "Best";
const char* const kBestDesc = "The best available mode supported";

// Same text ignoring case; NUL bytes in a peer's line do not end the compare.
bool sameIgnoringCase(const KVATUString& a, const KVATUString& b)
{
    return a.length() == b.length() && OMBXCompareIgnoreCase(a.c_str(), b.c_str()) == 0;
}

// Blanks removed from both ends (a text made only of blanks becomes empty).
KVATUString trimBlanks(const char* text)
{
    // A null list counts as empty, because constructing std::string from a null pointer is
    // undefined.
    std::string s(text ? text : "");
    size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return KVATUString();
    size_t last = s.find_last_not_of(' ');
    return KVATUString(s.substr(first, last - first + 1));
}

// The first empty token ends the loop, so a list of separators alone gives an empty vector.
// Callers test for that separately from an empty text.
std::vector<KVATUString> tokensOf(const KVATUString& list)
{
    std::vector<KVATUString> tokens;
    KVATUStringTokenizer next(list);
    for (KVATUString token = next(); !token.empty(); token = next())
        tokens.push_back(token);
    return tokens;
}

// A peer's text made safe for error texts and logs: control and non-ASCII
// bytes become \xHH.
std::string escaped(const KVATUString& text)
{
    std::string out;
    const std::string& s = text.std();
    // Iterating as unsigned char keeps bytes from 0x80 up positive, so the range test works and
    // %02X prints exactly two digits.
    for (unsigned char c : s) {
        // The backslash is escaped as well, to \x5C, so a peer that sends the four characters \x0A
        // cannot be mistaken for one that sent a line feed, which becomes \x0A.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] void fail(int code, const std::string& text) { throw KVATUException(code, KVATUErr::ERROR, text.c_str()); }

}  // namespace

// Closing works on a copy because the parameter is const and close() is not. Only the copy's
// handle becomes invalid: the caller's object still holds the old descriptor number and must not
// be used or closed again.
void OMBXCloseSocketQuietly(const OMBXSocket& socket)
{
    OMBXSocket copy(socket);
    if (!copy.valid())
        return;
    try {
        copy.close();
    } catch (const OMBXIOError&) {
        // The connection is abandoned either way.
    }
}

OMBXSocketFactoryBase::OMBXSocketFactoryBase(const char* name, const char* description)
    : m_name(name), m_description(description)
{
}

OMBXSocketFactoryBase::~OMBXSocketFactoryBase() = default;

const char* OMBXLayerSocketFactory::Preamble() { return kPreamble; }

// The registry is created on first use and never deleted, so it stays usable while other statics
// are being destroyed at exit.
OMBXLayerSocketFactory* OMBXLayerSocketFactory::instance()
{
    // RegisterDefault registers on the new object directly, so nothing here
    // re-enters instance() while the static is being initialised.
    static OMBXLayerSocketFactory* const registry = [] {
        auto* r = new OMBXLayerSocketFactory;
        r->RegisterDefault();
        return r;
    }();
    return registry;
}

OMBXLayerSocketFactory::OMBXLayerSocketFactory() = default;

OMBXLayerSocketFactory::~OMBXLayerSocketFactory() = default;

void OMBXLayerSocketFactory::Register(const OMBXSocketFactoryBase& factory)
{
    // This compares exact names while Find ignores case, so two factories whose names differ only
    // in case can both be registered. Find's last argument then decides which one is used.
    for (auto* node = m_factories.head; node != nullptr; node = node->next)
        if (node->value->GetFactoryName() == factory.GetFactoryName())
            return;
    m_factories.append(&factory);
}

// The order matters: it is the order in which AllNames lists the types, and so the order of a
// client's "Best" offer.
void OMBXLayerSocketFactory::RegisterDefault()
{
    OMBXSocket::initSocketAdapter();
    Register(OMBXSimpleSocketFactory::instance());
    Register(OMBXSecureSocketFactory::instance());
}

void OMBXLayerSocketFactory::GetValidSocketTypes(KVTValSlist<KVATUString>& names)
{
    // "None" has no factory in the list, so it is added by hand here, as "Best" is in
    // GetFactoryNames.
    names.append(KVATUString(OMBXSimpleSocketImpl::LEGACY_SOCKET_NAME));
    for (auto* node = m_factories.head; node != nullptr; node = node->next)
        names.append(node->value->GetFactoryName());
}

void OMBXLayerSocketFactory::GetFactoryNames(KVTValSlist<KVATUString>& names)
{
    GetValidSocketTypes(names);
    names.append(KVATUString(kBestName));
}

void OMBXLayerSocketFactory::GetFactoryDescriptions(KVTValSlist<KVATUString>& names,
                                                    KVTValSlist<KVATUString>& descriptions)
{
    // Descriptions must follow the same order as the names (None, the registered types, Best),
    // since rows are paired by position alone. A type added to one sequence has to be added to the
    // other.
    GetFactoryNames(names);
    descriptions.append(KVATUString(OMBXSimpleSocketImpl::LEGACY_SOCKET_DESC));
    for (auto* node = m_factories.head; node != nullptr; node = node->next)
        descriptions.append(node->value->GetFactoryDescription());
    descriptions.append(KVATUString(kBestDesc));
}

bool OMBXLayerSocketFactory::IsValidFactoryNameList(const KVATUString& list)
{
    KVTValSlist<KVATUString> names;
    GetFactoryNames(names);
    std::vector<KVATUString> tokens = tokensOf(list);
    // Without this test an empty list would pass, as the loop below would find nothing to reject.
    if (tokens.empty())
        return false;
    for (const KVATUString& token : tokens) {
        bool known = false;
        for (auto* node = names.head; node != nullptr && !known; node = node->next)
            known = sameIgnoringCase(token, node->value);
        if (!known)
            return false;
    }
    return true;
}

// StartClient and StartServer ask for the first match, FinishCreateSocket for the last. The
// answers differ only when registered names are equal apart from case.
const OMBXSocketFactoryBase* OMBXLayerSocketFactory::Find(const KVATUString& name, bool last) const
{
    const OMBXSocketFactoryBase* found = nullptr;
    for (auto* node = m_factories.head; node != nullptr; node = node->next) {
        if (sameIgnoringCase(node->value->GetFactoryName(), name)) {
            found = node->value;
            if (!last)
                break;
        }
    }
    return found;
}

KVATUString OMBXLayerSocketFactory::AllNames() const
{
    KVATUString names;
    for (auto* node = m_factories.head; node != nullptr; node = node->next) {
        if (!names.empty())
            names += " ";
        names += node->value->GetFactoryName();
    }
    return names;
}

OMBXLayerSocketPortal OMBXLayerSocketFactory::CreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                                           const OMBXSocket& socket, const char* typeList)
{
    // Both halves close the socket on their own failures.
    KVATUString type = StartCreateSocket(role, socket, typeList);
    return FinishCreateSocket(role, socket, type);
}

KVATUString OMBXLayerSocketFactory::StartCreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket,
                                                      const char* typeList)
{
    // Every failure of the start half passes through here, local validation and failed allocation
    // included, so the functions below simply throw and must not close the socket themselves.
    try {
        return Start(role, socket, typeList);
    } catch (...) {
        OMBXCloseSocketQuietly(socket);
        throw;
    }
}

KVATUString OMBXLayerSocketFactory::Start(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket,
                                          const char* typeList)
{
    // An empty registry fails even for "None", which would need no factory, and before anything is
    // sent.
    if (m_factories.count == 0)
        fail(KVATU_ERR_NO_SOCKET_FACTORY,
             "tried to create a socket without OMBXLayerSocketFactory::Register being called");
    KVATUString list = trimBlanks(typeList);
    return role == OMBXLayerSocketPortal::SERVER ? StartServer(socket, list) : StartClient(socket, list);
}

// Offers the client's types and checks the server's choice. The whole offer is validated before
// the first byte goes out, so a bad local list never leaves the peer with half a handshake.
KVATUString OMBXLayerSocketFactory::StartClient(const OMBXSocket& socket, const KVATUString& list)
{
    // A legacy peer expects no handshake at all.
    if (list.empty() || sameIgnoringCase(list, OMBXSimpleSocketImpl::LEGACY_SOCKET_NAME) || tokensOf(list).empty())
        return KVATUString(OMBXSimpleSocketImpl::LEGACY_SOCKET_NAME);

    // "Best" is replaced only when it is the entire list. With the built-in types the offer
    // becomes "Unsecure OmbrixSecure"; the server's own order, not this one, decides the choice.
    KVATUString offer = sameIgnoringCase(list, kBestName) ? AllNames() : list;
    // The offer travels as one line: a line feed used as a separator would
    // end it early and leave the rest in the stream as the next line.
    for (char& c : offer.std())
        if (c == '\n')
            c = ' ';
    std::vector<KVATUString> offered = tokensOf(offer);
    for (const KVATUString& token : offered)
        if (Find(token, false) == nullptr)
            fail(KVATU_ERR_SOCKET_TYPE, "Socket type not supported by this application: " + token.std());

    if (socket.sendAtLeast(kPreamble, PREAMBLE_LENGTH) != static_cast<int>(PREAMBLE_LENGTH))
        throw OMBXSocketError("Connection closed by peer during security handshake");
    SendHandShakeString(socket, offer);

    KVATUString status;
    KVATUString text;
    // Both reply lines are read before the status is judged, because the second one carries the
    // reason when the first says "ERROR". The status is compared with exact case, unlike type
    // names.
    RecvHandShakeString(status, socket);
    RecvHandShakeString(text, socket);
    if (status.std() == "ERROR")
        fail(KVATU_ERR_HANDSHAKE, "ERROR in response to security handshake: " + escaped(text));
    if (status.std() != "OK")
        fail(KVATU_ERR_HANDSHAKE,
             "Unknown reply in response to security handshake: " + escaped(status) + ": " + escaped(text));

    const OMBXSocketFactoryBase* chosen = Find(text, false);
    if (chosen == nullptr)
        fail(KVATU_ERR_PEER_SOCKET_TYPE, "Peer's socket type is not supported by this application: " + escaped(text));
    // A server (or anything in between) must not pick a type that was not
    // offered: that would let it downgrade the connection.
    bool wasOffered = false;
    for (const KVATUString& token : offered)
        wasOffered = wasOffered || sameIgnoringCase(token, text);
    if (!wasOffered)
        fail(KVATU_ERR_PEER_SOCKET_TYPE, "Peer's socket type was not offered by this application: " + escaped(text));
    // Answers the registered spelling rather than the peer's, which may differ in case.
    return chosen->GetFactoryName();
}

// Chooses from the client's offer. On success nothing is sent yet: FinishCreateSocket sends "OK"
// and the name, so a server that uses the two halves separately must call it or the client keeps
// waiting. The caller must have consumed the preamble, or those bytes would be read as part of the
// offer.
KVATUString OMBXLayerSocketFactory::StartServer(const OMBXSocket& socket, const KVATUString& list)
{
    // The server has to name its types, so a list that asks for no handshake or leaves the choice
    // open is refused before the offer is read.
    if (list.empty() || sameIgnoringCase(list, OMBXSimpleSocketImpl::LEGACY_SOCKET_NAME) ||
        sameIgnoringCase(list, kBestName) || tokensOf(list).empty())
        fail(KVATU_ERR_SOCKET_TYPE, "None and Best are invalid socket types on server side");
    std::vector<KVATUString> own = tokensOf(list);
    for (const KVATUString& token : own)
        if (Find(token, false) == nullptr)
            fail(KVATU_ERR_SOCKET_TYPE, "Socket type not supported in this application" + token.std());

    KVATUString offerLine;
    RecvHandShakeString(offerLine, socket);
    std::vector<KVATUString> offer = tokensOf(offerLine);
    // The server's list is the outer loop, so its preference wins. With own types "OmbrixSecure
    // Unsecure" and the offer "Unsecure OmbrixSecure" the answer is OmbrixSecure, although the
    // client named it second.
    for (const KVATUString& mine : own)
        for (const KVATUString& theirs : offer)
            if (sameIgnoringCase(mine, theirs))
                return Find(mine, false)->GetFactoryName();

    // The refusal takes two lines because the client always reads two. It goes out before the
    // throw, as StartCreateSocket closes the socket on the way up.
    SendHandShakeString(socket, "ERROR");
    SendHandShakeString(socket, "- the server only supports the following security types: " + AllNames());
    fail(KVATU_ERR_PEER_SOCKET_TYPE, "Peer's socket type is not supported by this application: " + escaped(offerLine));
}

OMBXLayerSocketPortal OMBXLayerSocketFactory::FinishCreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                                                 const OMBXSocket& socket, const KVATUString& type)
{
    const OMBXSocketFactoryBase* factory = nullptr;
    bool legacy = false;
    // The try block ends before the portal is created. Extending it over the calls below would
    // close the descriptor a second time, when its number might already belong to another
    // connection.
    try {
        KVATUString name = trimBlanks(type.c_str());
        legacy = sameIgnoringCase(name, OMBXSimpleSocketImpl::LEGACY_SOCKET_NAME);
        if (!legacy) {
            factory = Find(name, true);
            if (factory == nullptr)
                fail(KVATU_ERR_SOCKET_TYPE, "Socket type not supported by this application: " + escaped(type));
            // Only a server still owes its peer a reply here; the client has already read it.
            // "None" skips this branch in both roles, as that peer expects no handshake bytes.
            if (role == OMBXLayerSocketPortal::SERVER) {
                SendHandShakeString(socket, "OK");
                SendHandShakeString(socket, factory->GetFactoryName());
            }
        }
    } catch (...) {
        OMBXCloseSocketQuietly(socket);
        throw;
    }
    // Both close the socket themselves when they fail, so that it is closed
    // once only.
    if (legacy)
        return OMBXSimpleSocketImpl::CreateLegacySocket(role, socket);
    return factory->CreateSocket(role, socket);
}

bool OMBXLayerSocketFactory::RecvPreamble(const OMBXSocket& socket)
{
    char got[PREAMBLE_LENGTH];
    int n = socket.recvAtLeast(got, static_cast<int>(PREAMBLE_LENGTH));
    // A peer that closes early gives a short count and so false, not an exception. The count is
    // tested first, because the rest of the buffer is then uninitialised. The socket stays open
    // for the caller to deal with.
    return n == static_cast<int>(PREAMBLE_LENGTH) && std::equal(got, got + PREAMBLE_LENGTH, kPreamble);
}

void OMBXLayerSocketFactory::SendHandShakeString(const OMBXSocket& socket, const KVATUString& line)
{
    // The line feed is the only framing, so the line itself must not contain one. It is added
    // before the size is taken, so a send cut short by even that byte counts as a failure.
    std::string bytes = line.std() + '\n';
    int count = static_cast<int>(bytes.size());
    if (socket.sendAtLeast(bytes.data(), count) != count)
        throw OMBXSocketError("Connection closed by peer during security handshake");
}

void OMBXLayerSocketFactory::RecvHandShakeString(KVATUString& line, const OMBXSocket& socket)
{
    // One byte at a time: what follows the line (a key exchange, the first
    // message) must stay in the socket for the next reader.
    std::string text;
    for (;;) {
        char c = 0;
        if (socket.recvAtLeast(&c, 1) != 1)
            throw OMBXSocketError("Connection closed by peer during security handshake");
        if (c == '\n')
            break;
        // Tested before the byte is appended, so 1024 bytes followed by a line feed are accepted
        // and a 1025th other byte fails. This bounds the memory a peer can claim; the error quotes
        // just the first 64 bytes.
        if (text.size() >= MAX_HANDSHAKE_LINE)
            fail(KVATU_ERR_HANDSHAKE, "Security handshake line longer than " + std::to_string(MAX_HANDSHAKE_LINE) +
                                          " bytes: " + escaped(KVATUString(text.substr(0, 64))) + "...");
        text += c;
    }
    // Assigned only once the line is complete, so a failed read leaves the caller's text as it
    // was.
    line = KVATUString(text);
}

const char* const OMBXSimpleSocketImpl::LEGACY_SOCKET_NAME = "None";
const char* const OMBXSimpleSocketImpl::LEGACY_SOCKET_DESC = "Password Encryption only, no handshake";
const char* const OMBXSimpleSocketImpl::sm_szUnsecureFactoryName = "Unsecure";
const char* const OMBXSimpleSocketImpl::sm_szUnsecureFactoryDesc = "Password Encryption only";

// May be called repeatedly: instance() has already registered this factory, and Register ignores
// an equal name.
void OMBXSimpleSocketImpl::Init()
{
    OMBXSocket::initSocketAdapter();
    OMBXLayerSocketFactory::instance()->Register(OMBXSimpleSocketFactory::instance());
}

OMBXLayerSocketPortal OMBXSimpleSocketImpl::CreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                                         const OMBXSocket& socket)
{
    return OMBXSimpleSocketFactory::instance().CreateSocket(role, socket);
}

OMBXLayerSocketPortal OMBXSimpleSocketImpl::CreateLegacySocket(OMBXLayerSocketPortal::SocketRole role,
                                                               const OMBXSocket& socket)
{
    // Until the constructor has succeeded no object is responsible for the socket, so this catch
    // closes it.
    OMBXSimpleSocketImpl* created = nullptr;
    try {
        created = new OMBXSimpleSocketImpl(role, socket);
    } catch (...) {
        OMBXCloseSocketQuietly(socket);
        throw;
    }
    // From here the implementation's destructor is the one close of the
    // socket should the portal not come about.
    std::unique_ptr<OMBXSimpleSocketImpl> impl(created);
    // The constructor labels each object "Unsecure"; the legacy type differs only in this name,
    // set before the portal is made.
    impl->setSocketType(LEGACY_SOCKET_NAME);
    OMBXLayerSocketPortal portal(impl.get(), OMBXSocketPortal::OWNS_SOCKET);
    // Released only after the portal exists. Releasing earlier would lose the object and leave the
    // socket open if the portal's constructor threw.
    impl.release();
    return portal;
}

OMBXSimpleSocketImpl::OMBXSimpleSocketImpl(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket)
    : OMBXLayerSocketPortalImpl(socket, role, sm_szUnsecureFactoryName)
{
}

OMBXSimpleSocketImpl::~OMBXSimpleSocketImpl()
{
    // After an owning portal has closed the socket the handle is invalid, and this return prevents
    // a second close.
    if (!valid())
        return;
    try {
        // Shutdown and close have separate try blocks, so that a failed shutdown, usual when the
        // peer has gone, cannot skip the close and leak the descriptor. Neither may let an
        // exception leave the destructor.
        shutdown();
    } catch (const OMBXIOError&) {
        // Already shut down by the peer or another thread.
    }
    try {
        close();
    } catch (const OMBXIOError&) {
        // The descriptor is gone either way.
    }
}

const OMBXSimpleSocketFactory& OMBXSimpleSocketFactory::instance()
{
    // Never deleted, because the registry keeps a pointer to it for the life of the process.
    static const OMBXSimpleSocketFactory* const factory = new OMBXSimpleSocketFactory;
    return *factory;
}

OMBXSimpleSocketFactory::OMBXSimpleSocketFactory()
    : OMBXSocketFactoryBase(OMBXSimpleSocketImpl::sm_szUnsecureFactoryName,
                            OMBXSimpleSocketImpl::sm_szUnsecureFactoryDesc)
{
}

OMBXSimpleSocketFactory::~OMBXSimpleSocketFactory() = default;

OMBXLayerSocketPortal OMBXSimpleSocketFactory::CreateSocket(OMBXLayerSocketPortal::SocketRole role,
                                                            const OMBXSocket& socket) const
{
    // Covers both the allocation and the portal's construction, keeping the factories' rule that a
    // failing CreateSocket closes the socket itself.
    try {
        return OMBXLayerSocketPortal(new OMBXSimpleSocketImpl(role, socket), OMBXSocketPortal::OWNS_SOCKET);
    } catch (...) {
        OMBXCloseSocketQuietly(socket);
        throw;
    }
}
