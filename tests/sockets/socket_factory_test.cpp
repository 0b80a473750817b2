/*
 * Plays out the socket type negotiation over loopback TCP, with a ScriptPeer as the scripted other
 * end. Table rows hold a type list, the bytes each side sends and the portal type or error that
 * must result, and outcomeOf() folds both kinds of result into one Outcome that can be compared.
 * CreateSocket() takes over closing the socket on success and on failure, so the tests compare
 * descriptor counts from before the connection and after finish(). Tests that need another set of
 * factories build their own registry, because the shared instance() must keep its three registered
 * types.
 */
#include "sockets/socket_factory.h"

#include "sockets/socket_listener.h"
#include "support/script_peer.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Built with an explicit length because the preamble ends in zero bytes; from the pointer alone
// the string would stop at the first of them, after 11 bytes.
const std::string kPreamble(OMBXLayerSocketFactory::Preamble(), OMBXLayerSocketFactory::PREAMBLE_LENGTH);
// The negotiation codes expected in this file run from 10012 to 10015 and success is 0, so -1
// cannot be mistaken for either.
constexpr int SOCKET_ERROR = -1;

// Returning by value keeps the connection open, since destroying an OMBXSocket closes nothing. The
// caller must close it or hand it to a factory call that does.
OMBXSocket connectTo(uint16_t port)
{
    OMBXSocket s;
    s.connect(OMBXInetAddr(port, "127.0.0.1"));
    return s;
}

// The outcome of a negotiation: the portal's type, or the error's code (-1
// for a socket error) and text.
struct Outcome {
    // Stays empty when an exception was caught, just as text stays empty on success.
    std::string type;
    int code = 0;
    std::string text;
};

// Other exception types pass through and fail the test.
template <class Negotiate>
Outcome outcomeOf(Negotiate negotiate)
{
    Outcome out;
    try {
        // The portal lives only inside this block. As the last holder it closes the socket on
        // leaving, so callers can count descriptors as soon as the outcome is back.
        OMBXLayerSocketPortal portal = negotiate();
        out.type = portal.socketType();
    } catch (const KVATUException& e) {
        out.code = e.GetError();
        out.text = e.GetText();
    } catch (const OMBXSocketError& e) {
        out.code = SOCKET_ERROR;
        out.text = e.what();
    }
    return out;
}

TEST(SocketFactory, PreambleIsFifteenBytes)
{
    // The length 15 is 1 byte EC, 10 bytes of text and 4 zero bytes.
    EXPECT_EQ(kPreamble, std::string("\xEC"
                                     "secure 1.0\0\0\0\0",
                                     15));
}

// Runs the client role once per row. With "best", for example, the peer must see the preamble,
// "Unsecure OmbrixSecure" and a line feed; its reply "OK\nUnsecure\n" then yields a portal of type
// Unsecure.
TEST(SocketFactory, ClientNegotiationOutcomes)
{
    // Only the line feed ends a status line. The carriage return stays part of it, so the status
    // is not equal to "OK", and the error text shows the byte escaped as \x0D.
    const std::string unknownOk = "Unknown reply in response to security handshake: OK\\x0D: Unsecure";
    // Exactly the longest line accepted. One row sends it as it is and gets as far as the type
    // lookup; another adds a "B", making 1025 bytes, and fails with only the first 64 quoted.
    const std::string longLine(1024, 'A');
    // Lists that are blank, null or None need no handshake, and Best inside a list or an
    // unregistered name is refused before a byte is sent. In an offer, leading blanks are dropped
    // and a line feed becomes a blank, as it would otherwise end the line early; tabs and the
    // caller's letter case go out unchanged.
    const struct Row {
        const char* name;
        const char* list;
        std::string offer;  // empty: no handshake bytes at all
        // Bytes the peer sends after reading the offer; when empty it sends none and just ends the
        // stream or resets.
        std::string reply;
        bool resetAfterOffer;
        // In this table 10015 means the caller's own list was refused, 10013 a bad status or
        // over-long line, and 10014 a chosen type that is unknown, None or was not offered.
        // Unsecure is registered, yet it gives 10014 when only OmbrixSecure was offered.
        int code;
        std::string text;  // the error text, or the portal's type on success
    } rows[] = {
        {"best offers every type", "best", "Unsecure OmbrixSecure", "OK\nUnsecure\n", false, 0, "Unsecure"},
        {"none", "none", "", "", false, 0, "None"},
        {"padded None", "  None  ", "", "", false, 0, "None"},
        {"empty", "", "", "", false, 0, "None"},
        {"only blanks", "   ", "", "", false, 0, "None"},
        {"null", nullptr, "", "", false, 0, "None"},
        {"Best inside a list", "Best Unsecure", "", "", false, 10015,
         "Socket type not supported by this application: Best"},
        {"unknown own type", "Unsecure Foo", "", "", false, 10015,
         "Socket type not supported by this application: Foo"},
        {"caller's spelling offered, registered spelling answered", "  omBRIXsecure", "omBRIXsecure",
         "OK\nombrixsecure\n" + std::string("\x01\x02\x03\x04", 4), false, 0, "OmbrixSecure"},
        {"line feeds in the list become blanks", "Unsecure\nOmbrixSecure", "Unsecure OmbrixSecure", "OK\nUnsecure\n",
         false, 0, "Unsecure"},
        {"list kept as given", "Unsecure\tOmbrixSecure", "Unsecure\tOmbrixSecure", "OK\nUNSECURE\n", false, 0,
         "Unsecure"},
        {"status with CR", "Unsecure", "Unsecure", "OK\r\nUnsecure\n", false, 10013, unknownOk},
        {"refused", "Unsecure", "Unsecure", "ERROR\n- the server only supports: X\n", false, 10013,
         "ERROR in response to security handshake: - the server only supports: X"},
        {"status is case-sensitive", "Unsecure", "Unsecure", "ok\nUnsecure\n", false, 10013,
         "Unknown reply in response to security handshake: ok: Unsecure"},
        {"choice not offered (downgrade)", "OmbrixSecure", "OmbrixSecure", "OK\nUnsecure\n", false, 10014,
         "Peer's socket type was not offered by this application: Unsecure"},
        {"choice unknown, escaped", "Unsecure", "Unsecure", "OK\nFoo\x1b[2J\n", false, 10014,
         "Peer's socket type is not supported by this application: Foo\\x1B[2J"},
        {"choice None", "Unsecure", "Unsecure", "OK\nNone\n", false, 10014,
         "Peer's socket type is not supported by this application: None"},
        {"1024-byte line is read whole", "Unsecure", "Unsecure", "OK\n" + longLine + "\n", false, 10014,
         "Peer's socket type is not supported by this application: " + longLine},
        {"over-long line", "Unsecure", "Unsecure", "OK\n" + longLine + "B\n", false, 10013,
         "Security handshake line longer than 1024 bytes: " + std::string(64, 'A') + "..."},
        {"peer closes mid-line", "Unsecure", "Unsecure", "OK\nUnse", false, SOCKET_ERROR,
         "Connection closed by peer during security handshake"},
        {"peer closes without reply", "Unsecure", "Unsecure", "", false, SOCKET_ERROR,
         "Connection closed by peer during security handshake"},
        {"peer resets", "Unsecure", "Unsecure", "", true, SOCKET_ERROR, OMBXSocketError::TextOfCode(10054)},
    };
    for (const Row& row : rows) {
        ScriptPeer peer;
        // Without an offer the peer expects nothing, and the check on received() below proves that
        // not even the preamble was sent.
        if (!row.offer.empty())
            peer.expect(kPreamble + row.offer + "\n");
        if (row.resetAfterOffer) {
            peer.reset();
        } else {
            if (!row.reply.empty())
                peer.send(row.reply);
            // The half close turns a cut-off reply such as "OK\nUnse" into an end of stream
            // instead of a wait for more bytes. The peer then reads on until the client closes its
            // socket.
            peer.halfClose().readUntilClosed();
        }
        uint16_t port = peer.listen();
        // Taken before the client socket exists, so a socket left open by the negotiation raises
        // the later count.
        size_t descriptors = OpenDescriptorCount();
        OMBXSocket s = connectTo(port);
        // The test never closes s itself: that is the job of the portal or of the failing
        // CreateSocket() call.
        Outcome out = outcomeOf([&] {
            return OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::CLIENT, s, row.list);
        });
        EXPECT_EQ(out.code, row.code) << row.name << ": " << out.text;
        // Rows with code 0 compare the portal's type, the others the error text.
        EXPECT_EQ(row.code == 0 ? out.type : out.text, row.text) << row.name;
        // Success or failure, the socket is closed exactly once by now: the
        // portal went out of scope, or the negotiation closed it.
        EXPECT_TRUE(peer.finish()) << row.name << ": " << peer.failure();
        // Valid only after finish(), when the peer's end of the connection is gone too.
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << row.name;
        if (row.offer.empty() && !row.resetAfterOffer) {
            EXPECT_EQ(peer.received(), "") << row.name;
        }
    }
}

// The accepting side of a test: listens, lets the scripted client connect,
// reads the preamble and runs the server role.
Outcome serverOutcome(ScriptPeer& client, const char* serverList)
{
    OMBXSocketListener listener;
    // Port 0 lets the system pick a free port, which port() then reports to the client.
    listener.listen("127.0.0.1", 0);
    client.connect(listener.port());
    // The limit makes a client that never connects end in an exception instead of a hang.
    OMBXSocket accepted = listener.accept(5000);
    // Must come before CreateSocket(): it takes the preamble off the stream, so that the server
    // role starts reading at the offer line.
    if (!OMBXLayerSocketFactory::RecvPreamble(accepted)) {
        // A refused preamble leaves the socket open, so closing it falls to the caller.
        accepted.close();
        // Fails any row that gets here: the empty type matches no success row, and code 0 matches
        // no error row.
        return Outcome{"", 0, "bad preamble"};
    }
    return outcomeOf([&] {
        return OMBXLayerSocketFactory::instance()->CreateSocket(OMBXLayerSocketPortal::SERVER, accepted, serverList);
    });
}

// The server takes the first name in its own list that the client offered. With "Unsecure
// OmbrixSecure" against the offer "OmbrixSecure Unsecure" it answers Unsecure, although the client
// named the other type first.
TEST(SocketFactory, ServerNegotiationOutcomes)
{
    // Names the registered types other than None, not the server's list: the row that expects it
    // allows only OmbrixSecure, yet Unsecure appears as well.
    const std::string noCommon =
        "ERROR\n- the server only supports the following security types: Unsecure OmbrixSecure\n";
    const struct Row {
        const char* name;
        const char* serverList;
        std::string offer;  // the client's line, LF included; empty: the client sends nothing more
        // Exact bytes the server must send. Empty for an unusable server list too: the client then
        // sees only the connection close, without an ERROR line.
        std::string answer;
        int code;
        std::string text;
    } rows[] = {
        {"server's order decides", "Unsecure OmbrixSecure", "OmbrixSecure Unsecure\n", "OK\nUnsecure\n", 0, "Unsecure"},
        {"answered in registered spelling", "unsecure", "UNSECURE\n", "OK\nUnsecure\n", 0, "Unsecure"},
        {"no common type", "OmbrixSecure", "Unsecure\tFoo\n", noCommon, 10014,
         "Peer's socket type is not supported by this application: Unsecure\\x09Foo"},
        {"Best on server side", "Best", "Unsecure\n", "", 10015,
         "None and Best are invalid socket types on server side"},
        {"None on server side", " none ", "Unsecure\n", "", 10015,
         "None and Best are invalid socket types on server side"},
        {"empty on server side", "", "Unsecure\n", "", 10015, "None and Best are invalid socket types on server side"},
        {"unknown server type", "Unsecure Foo", "Unsecure\n", "", 10015,
         "Socket type not supported in this applicationFoo"},
        {"client closes before its offer", "Unsecure", "", "", SOCKET_ERROR,
         "Connection closed by peer during security handshake"},
    };
    for (const Row& row : rows) {
        ScriptPeer client;
        // Preamble and offer go out together, so RecvPreamble() must stop after 15 bytes; reading
        // further would swallow the start of the offer.
        client.send(kPreamble + row.offer);
        if (!row.answer.empty())
            client.expect(row.answer);
        // Ends the client's stream, which the row without an offer needs to be seen as a closed
        // connection.
        client.halfClose().readUntilClosed();
        // The listener and both ends of the connection are created later, inside serverOutcome(),
        // and must all be gone at the second count.
        size_t descriptors = OpenDescriptorCount();
        Outcome out = serverOutcome(client, row.serverList);
        EXPECT_EQ(out.code, row.code) << row.name << ": " << out.text;
        EXPECT_EQ(row.code == 0 ? out.type : out.text, row.text) << row.name;
        EXPECT_TRUE(client.finish()) << row.name << ": " << client.failure();
        if (row.answer.empty()) {
            EXPECT_EQ(client.received(), "") << row.name;
        }
        EXPECT_EQ(OpenDescriptorCount(), descriptors) << row.name;
    }
}

TEST(SocketFactory, RecvPreambleRefusesOtherBytes)
{
    OMBXSocketListener listener;
    listener.listen("127.0.0.1", 0);
    ScriptPeer client;
    // 2 + 13 bytes make a full 15, so the refusal is due to the content and not to a short read.
    client.send(std::string("\xAB\xAB") + std::string(13, '\0')).readUntilClosed();
    client.connect(listener.port());
    OMBXSocket accepted = listener.accept(5000);
    EXPECT_FALSE(OMBXLayerSocketFactory::RecvPreamble(accepted));
    // Needed for the client's script to end, since it reads until the connection closes and
    // neither RecvPreamble() nor the destructor closes it.
    accepted.close();
    EXPECT_TRUE(client.finish()) << client.failure();
}

TEST(SocketFactory, AnEmptyRegistryRefusesAndClosesTheSocket)
{
    // Nothing is registered in a new registry, so even None, which needs no handshake, is refused.
    OMBXLayerSocketFactory registry;
    ScriptPeer peer;
    peer.readUntilClosed();
    uint16_t port = peer.listen();
    size_t descriptors = OpenDescriptorCount();
    OMBXSocket s = connectTo(port);
    Outcome out = outcomeOf([&] { return registry.CreateSocket(OMBXLayerSocketPortal::CLIENT, s, "None"); });
    EXPECT_EQ(out.code, 10012);
    EXPECT_EQ(out.text, "tried to create a socket without OMBXLayerSocketFactory::Register being called");
    EXPECT_TRUE(peer.finish()) << peer.failure();
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(peer.received(), "");
}

// A factory that hands out plain portals and counts how often it was used.
class CountingFactory : public OMBXSocketFactoryBase {
public:
    CountingFactory(const char* name, const char* description) : OMBXSocketFactoryBase(name, description) {}
    ~CountingFactory() override = default;
    // Delegates to the simple factory, so the portal reports that factory's type whatever name
    // this one is registered under.
    OMBXLayerSocketPortal CreateSocket(OMBXLayerSocketPortal::SocketRole role, const OMBXSocket& socket) const override
    {
        ++created;
        return OMBXSimpleSocketFactory::instance().CreateSocket(role, socket);
    }
    // Mutable because CreateSocket() is const.
    mutable int created = 0;
};

TEST(SocketFactory, RegistrationKeepsTheFirstOfAnExactNameAndFindsTheLastIgnoringCase)
{
    // Declared before the registry, so that they outlive it.
    CountingFactory sameName("Unsecure", "a second Unsecure");
    CountingFactory otherCase("unsecure", "lower case");
    OMBXLayerSocketFactory registry;
    registry.RegisterDefault();
    // Ignored, because RegisterDefault() has already taken this exact spelling; its description
    // must not turn up in the list below.
    registry.Register(sameName);
    // Differs in case, so it becomes an entry of its own.
    registry.Register(otherCase);

    KVTValSlist<KVATUString> names;
    KVTValSlist<KVATUString> descriptions;
    registry.GetFactoryDescriptions(names, descriptions);
    std::string joined;
    // The two lists are parallel: entry n of one describes entry n of the other.
    for (auto *n = names.head, *d = descriptions.head; n && d; n = n->next, d = d->next)
        joined += n->value.std() + "=" + d->value.std() + ";";
    // Registration order, with Best added at the end although no factory is registered for it.
    EXPECT_EQ(joined, "None=Password Encryption only, no handshake;Unsecure=Password Encryption only;"
                      "OmbrixSecure=Proprietary Encrypted connection;unsecure=lower case;"
                      "Best=The best available mode supported;");

    ScriptPeer peer;
    peer.readUntilClosed();
    OMBXSocket s = connectTo(peer.listen());
    // The blanks around the name are trimmed. Ignoring case, both "Unsecure" and "unsecure" match
    // and the later one wins, even though the request is spelled like the earlier one.
    OMBXLayerSocketPortal portal = registry.FinishCreateSocket(OMBXLayerSocketPortal::CLIENT, s, " Unsecure ");
    EXPECT_EQ(otherCase.created, 1);
    EXPECT_EQ(sameName.created, 0);
    EXPECT_STREQ(portal.socketType(), "Unsecure");
    // Drops the only holder and so closes the socket; the peer, which reads until then, could not
    // finish otherwise.
    portal = OMBXLayerSocketPortal();
    EXPECT_TRUE(peer.finish()) << peer.failure();
}

TEST(SocketFactory, FinishWithAnUnregisteredTypeRefusesAndCloses)
{
    ScriptPeer peer;
    peer.readUntilClosed();
    uint16_t port = peer.listen();
    size_t descriptors = OpenDescriptorCount();
    OMBXSocket s = connectTo(port);
    Outcome out = outcomeOf([&] {
        // The type is looked up here without any handshake, and the failure still closes the
        // socket that was passed in.
        return OMBXLayerSocketFactory::instance()->FinishCreateSocket(OMBXLayerSocketPortal::SERVER, s, "Foo");
    });
    EXPECT_EQ(out.code, 10015);
    EXPECT_EQ(out.text, "Socket type not supported by this application: Foo");
    EXPECT_TRUE(peer.finish()) << peer.failure();
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_EQ(peer.received(), "");
}

TEST(SocketFactory, ListsAppendWithoutClearing)
{
    OMBXLayerSocketFactory* registry = OMBXLayerSocketFactory::instance();
    KVTValSlist<KVATUString> names;
    KVTValSlist<KVATUString> descriptions;
    registry->GetFactoryDescriptions(names, descriptions);
    registry->GetFactoryDescriptions(names, descriptions);
    // Each call appends four entries, the three registered types and Best, so two calls give 8.
    EXPECT_EQ(names.count, 8u);
    EXPECT_EQ(descriptions.count, 8u);
    KVTValSlist<KVATUString> valid;
    // Best is missing from this list, as it is a choice among types and not a type itself.
    registry->GetValidSocketTypes(valid);
    ASSERT_EQ(valid.count, 3u);
    EXPECT_EQ(valid.head->value, "None");
    EXPECT_EQ(valid.tail->value, "OmbrixSecure");
}

TEST(SocketFactory, ValidatesTypeLists)
{
    // A valid list has at least one name, and each must be a whole known name in any letter case.
    // Best passes beside other names here, although CreateSocket() refuses such a list for a
    // client.
    const struct {
        const char* list;
        bool valid;
    } rows[] = {
        {"Unsecure  best", true},     {"", false},        {"   ", false}, {"Unsecure Foo", false}, {"none", true},
        {"OMBRIXSECURE\tNone", true}, {"Bestest", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OMBXLayerSocketFactory::instance()->IsValidFactoryNameList(row.list), row.valid) << row.list;
}

TEST(SocketFactory, TypeNamesOfThePlainImplementation)
{
    // One implementation serves two type names: the legacy None, without a handshake, and
    // Unsecure.
    EXPECT_STREQ(OMBXSimpleSocketImpl::getLegacyTypeName(), "None");
    EXPECT_STREQ(OMBXSimpleSocketImpl::getLegacyTypeDescription(), "Password Encryption only, no handshake");
    EXPECT_STREQ(OMBXSimpleSocketImpl::getTypeName(), "Unsecure");
    EXPECT_STREQ(OMBXSimpleSocketImpl::getTypeDescription(), "Password Encryption only");
    OMBXSimpleSocketImpl::Init();  // registered already: changes nothing
    KVTValSlist<KVATUString> valid;
    OMBXLayerSocketFactory::instance()->GetValidSocketTypes(valid);
    EXPECT_EQ(valid.count, 3u);
}

}  // namespace
