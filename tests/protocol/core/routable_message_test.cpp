/*
 * Checks how routable messages pack their routing fields, carry them over the wire and put them
 * into words. The tests build a message, or a hand-made stream of fields, and then either list the
 * packed field ids or turn the message into bytes with Send and decode those bytes with Receive,
 * so that a single test can cover both directions. Getters also work on a message that was never
 * sent, because they decode its own body on demand. Where a second TS_ID or ROUTE_TYPE is
 * appended, the later one decides, which some tests use to override what a constructor packed;
 * route lists are joined instead.
 */
#include "protocol/core/routable_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A registered routable type whose class hands every routing field, the user
// name included, to the routable base (the trade message keeps USERNAME for
// its order).
constexpr unsigned int kRoutableType = 71;

// Opens the protected parts of the bases for the tests.
class TestRoutable : public KVATPRoutableMessage {
public:
    using KVATPRoutableMessage::KVATPRoutableMessage;
    TestRoutable() = default;
    using KVATPNamedMessage::PackField;
};

// Spells out forwarding constructors instead of inheriting them: an inherited constructor keeps
// the access it has in the base, so a using-declaration would not open a protected one to the
// tests. The overload with a status builds a notification, the one without builds a request.
class TestTSRoutable : public KVATPTSRoutableMessage {
public:
    TestTSRoutable(unsigned short type, unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts,
                   const char* user, unsigned int tsId)
        : KVATPTSRoutableMessage(type, cmd, sessionId, ts, user, tsId)
    {
    }
    TestTSRoutable(unsigned short type, unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                   const KVATPTSSessionId& ts, const char* user, unsigned int tsId)
        : KVATPTSRoutableMessage(type, cmd, status, sessionId, ts, user, tsId)
    {
    }
    ~TestTSRoutable() override = default;
};

// Copies the finished wire image out of the message, so the result stays valid after the message
// changes or is destroyed. This is not a read-only step: building the buffer can encipher the body
// in place.
Bytes Send(KVATPMessage& m)
{
    // GetBuffer is called in its own statement before GetBufferSize, because the size is only
    // final once the buffer has been built.
    const char* buffer = m.GetBuffer();
    return Bytes(buffer, buffer + m.GetBufferSize());
}

// Plays the receiving side: the header creates the message object, the body is copied in behind
// it, and BuildInbound completes it. The caller owns the result, which has whatever class was
// created for the type in the header.
std::unique_ptr<KVATPMessage> Receive(const Bytes& wire)
{
    // The header takes the first 15 bytes, so wire must hold at least that many; nothing here
    // checks it.
    std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(reinterpret_cast<const char*>(wire.data()), 15));
    if (wire.size() > 15)
        std::memcpy(m->GetData(), wire.data() + 15, wire.size() - 15);
    // The body has to be in place before this call, since it works on the data just copied.
    KVATPMessage::BuildInbound(m.get());
    return m;
}

// Sends and receives in one step and narrows the result to the routable base. Callers have to
// check for null before they use it, because the failed expectation here does not stop their test.
std::unique_ptr<KVATPRoutableMessage> ReceiveRoutable(KVATPMessage& sent)
{
    std::unique_ptr<KVATPMessage> m = Receive(Send(sent));
    KVATPRoutableMessage* r = dynamic_cast<KVATPRoutableMessage*>(m.get());
    EXPECT_NE(nullptr, r);
    if (r == nullptr)
        return nullptr;
    // Ownership moves to the pointer returned below. Without the release both smart pointers would
    // delete the same object; it comes after the null check so that a message of another class is
    // still freed by m.
    m.release();
    return std::unique_ptr<KVATPRoutableMessage>(r);
}

// Gives the field ids in packing order with repeats kept, so a comparison against a literal list
// checks order, number and absence of fields at once.
std::vector<unsigned short> IdsOf(KVATPMessage& m)
{
    std::vector<unsigned short> ids;
    for (const KVATPField& f : FieldsOf(m))
        ids.push_back(f.Id());
    return ids;
}

// The nested field count of every TS_SESSION_LIST field.
std::vector<unsigned int> RouteListSizes(KVATPMessage& m)
{
    // One entry is kept per list field, and a field without nested entries gives 0. The number
    // counts nested fields, which equals the number of routes only where each id is written as one
    // field, as for ids whose legacy id is 0.
    std::vector<unsigned int> sizes;
    for (const KVATPField& f : FieldsOf(m)) {
        if (f.Id() == KVATPRoutableMessage::TS_SESSION_LIST)
            sizes.push_back(f.Data().stream.numFields);
    }
    return sizes;
}

std::string Text(const KVATUString& s) { return s.c_str(); }

// A TS notify message to all users with session id S1 and trading system 12.
std::unique_ptr<TestRoutable> NotifyAll()
{
    // This constructor takes no session id, so the field is appended by hand. It therefore comes
    // after the routing fields the constructor packed.
    std::unique_ptr<TestRoutable> m(
        new TestRoutable(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::ALL_USERS));
    *m << KVATPField(KVATPRoutableMessage::SESSIONID, "S1", KVATUField::String);
    return m;
}

}  // namespace

// ---------------------------------------------------------------- building

TEST(RoutableMessage, SessionConstructorPacksRoutingInOrder)
{
    // One route type with its optional user, the field ids expected on the sending side and the
    // destination flag expected on the receiving side.
    struct Case {
        KVATPRoutableMessage::RouteType rt;
        const char* user;
        std::vector<unsigned short> ids;
        KVATPRoutableMessage::Destination decoded;
    };
    // The ids show two choices of the constructor: 0xFF01, the user name, is left out for a null
    // user, and 0xFF19, the destination, is packed for the two notify types but not for the post.
    // A post therefore decodes to ALL_USERS, the value read when no destination field arrives.
    const Case cases[] = {
        {KVATPRoutableMessage::TS_NOTIFY,
         "u1",
         {0xFB0E, 0xFF04, 0xFF09, 0xFFAC, 0xFF01, 0xFF19},
         KVATPRoutableMessage::USER_LIST},
        {KVATPRoutableMessage::GW_NOTIFY,
         nullptr,
         {0xFB0E, 0xFF04, 0xFF09, 0xFFAC, 0xFF19},
         KVATPRoutableMessage::USER_LIST},
        {KVATPRoutableMessage::TS_POST,
         "u1",
         {0xFB0E, 0xFF04, 0xFF09, 0xFFAC, 0xFF01},
         KVATPRoutableMessage::ALL_USERS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rt);
        TestRoutable sent("S1", KVATPTSSessionId(0x10002u, 7u), 12u, c.rt, kRoutableType, c.user);
        EXPECT_EQ(KVATPMessage::ROUTABLE, sent.GetFlags());
        EXPECT_EQ(c.ids, IdsOf(sent));

        std::unique_ptr<KVATPRoutableMessage> got = ReceiveRoutable(sent);
        ASSERT_NE(nullptr, got);
        EXPECT_EQ(c.decoded, got->GetDestinationFlag());
        EXPECT_EQ(c.rt, got->GetRouteType());
        EXPECT_EQ(12u, got->GetTsId());
        EXPECT_STREQ("S1", got->GetSessionId());
        // A user that was not sent reads back as null and not as an empty text, so the two
        // outcomes need different assertions.
        if (c.user)
            EXPECT_STREQ(c.user, got->GetUsername());
        else
            EXPECT_EQ(nullptr, got->GetUsername());
        ASSERT_EQ(1u, got->GetNumDestinations());
        // Without an index the getter gives the first route. Both halves of the id must survive,
        // the session 0x10002 and the legacy id 7.
        EXPECT_EQ(KVATPTSSessionId(0x10002u, 7u), got->GetTsSessionId());
        EXPECT_EQ(7u, got->GetTsSessionId(0u).GetLegacyId());
    }
}

TEST(RoutableMessage, OtherConstructorsPackTheirFields)
{
    // No session, user or route list is given here, so just the trading system, the route type and
    // the destination are packed.
    TestRoutable notify(9u, KVATPRoutableMessage::SM_NOTIFY, kRoutableType, KVATPRoutableMessage::USER_LIST);
    EXPECT_EQ((std::vector<unsigned short>{0xFF09, 0xFFAC, 0xFF19}), IdsOf(notify));
    EXPECT_EQ(KVATPMessage::ROUTABLE, notify.GetFlags());

    // Either the user or the session may be null in this constructor, and the null one leaves no
    // field behind.
    TestRoutable userOnly("u", nullptr, KVATPRoutableMessage::AM_POST, kRoutableType);
    EXPECT_EQ((std::vector<unsigned short>{0xFF01, 0xFFAC}), IdsOf(userOnly));
    TestRoutable sessionOnly(nullptr, "S", KVATPRoutableMessage::AM_POST, kRoutableType);
    EXPECT_EQ((std::vector<unsigned short>{0xFF04, 0xFFAC}), IdsOf(sessionOnly));
}

TEST(RoutableMessage, ConstructorsWithoutSenderThrow20006)
{
    KVCapturedErrors errors;
    struct Case {
        const char* text;
        std::function<void()> build;
    };
    // The first constructor insists on a session id, and the user "u" does not make up for the
    // missing one. The second needs at least one of its two texts, so it fails only when both are
    // null. Each build sits in a lambda so that the exception is raised inside ErrorOf, which
    // hands back code, level and text.
    const Case cases[] = {
        {"Bad parameters for message",
         [] { TestRoutable m(nullptr, KVATPTSSessionId(), 1u, KVATPRoutableMessage::TS_POST, kRoutableType, "u"); }},
        {"Bad parameters for routable message",
         [] { TestRoutable m(nullptr, nullptr, KVATPRoutableMessage::AM_POST, kRoutableType); }},
    };
    for (const Case& c : cases) {
        const KVThrown e = ErrorOf(c.build);
        EXPECT_TRUE(e.thrown) << "no exception for " << c.text;
        EXPECT_EQ(20006, e.code);
        EXPECT_EQ(KVATUErr::ERROR, e.level);
        EXPECT_EQ(c.text, e.text);
    }
}

TEST(RoutableMessage, RouteListStopsAtTheLimitButAlwaysPacksAField)
{
    TestRoutable m(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::USER_LIST);
    KVTValSlist<KVATPTSSessionId> ids;
    // Shifting by 16 puts i into the entity part of the id: 1024 << 16 reads back as entity 1024.
    // Each route can thus be told apart by its position.
    for (unsigned int i = 1; i <= 1030; ++i)
        ids.append(KVATPTSSessionId(i << 16, 0u));
    // Of the 1030 ids the first 1024 are taken, and the return value tells the caller how many.
    EXPECT_EQ(1024u, m.AddRouteList(ids, 0));
    EXPECT_FALSE(m.AddRoute(KVATPTSSessionId(0x10001u, 0u)));
    // The refused route still left a list field, with no entries in it. A caller that gets false
    // from AddRoute must not assume that the body is unchanged.
    EXPECT_EQ((std::vector<unsigned int>{1024, 0}), RouteListSizes(m));
    EXPECT_EQ(1024u, m.GetNumDestinations());
    EXPECT_EQ(1024u, m.GetTsSessionId(1023u).GetEntityId());
}

// The number returned by AddRouteList is how many entries were gone through, not how many were
// packed, so it can't stand in for GetNumDestinations.
TEST(RoutableMessage, InvalidEntriesAreCountedButNotPacked)
{
    TestRoutable m(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::USER_LIST);
    KVTValSlist<KVATPTSSessionId> invalid;
    invalid.append(KVATPTSSessionId());
    invalid.append(KVATPTSSessionId());
    // Both default ids are invalid: they are counted, yet the list field that is packed stays
    // empty.
    EXPECT_EQ(2u, m.AddRouteList(invalid, 0));
    EXPECT_EQ((std::vector<unsigned int>{0}), RouteListSizes(m));

    KVTPtrSlist<KVATPTSSessionId> pointers;
    pointers.append(new KVATPTSSessionId(3u));
    pointers.append(nullptr);
    pointers.append(new KVATPTSSessionId(4u));
    EXPECT_EQ(1u, m.AddRouteList(pointers, 0));  // stops at the null entry
    // The id 4 behind the null entry is never reached, so the second field holds the id 3 alone.
    EXPECT_EQ((std::vector<unsigned int>{0, 1}), RouteListSizes(m));
    EXPECT_EQ(1u, m.GetNumDestinations());
}

// ---------------------------------------------------------------- decoding

TEST(RoutableMessage, RouteListPairsWordsUntilAKindRepeats)
{
    // The nested list is written by hand to fix the order of its words: legacy 5, session 7,
    // session 9. The first two differ in kind and form one id, {7, 5}. The second session word
    // repeats a kind and so opens a new id, {9, 0}, whose legacy half stays 0.
    KVATUByteStream nested;
    KVATPField(0xFF0C, 5u, KVATUField::UInt32) >> nested;
    KVATPField(0xFF9E, 7u, KVATUField::UInt32) >> nested;
    KVATPField(0xFF9E, 9u, KVATUField::UInt32) >> nested;
    KVATPField(0xFF01, "not a route", KVATUField::String) >> nested;
    TestRoutable m(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::USER_LIST);
    m << KVATPField(KVATPRoutableMessage::TS_SESSION_LIST, nested, KVATUField::NotCompressed);
    // Outside a list the words are accepted and ignored.
    m << KVATPField(0xFF0C, 11u, KVATUField::UInt32);

    std::unique_ptr<KVATPRoutableMessage> got = ReceiveRoutable(m);
    ASSERT_NE(nullptr, got);
    ASSERT_EQ(2u, got->GetNumDestinations());
    EXPECT_EQ(7u, got->GetTsSessionId(0u).GetExtSessionId());
    EXPECT_EQ(5u, got->GetTsSessionId(0u).GetLegacyId());
    EXPECT_EQ(9u, got->GetTsSessionId(1u).GetExtSessionId());
    EXPECT_EQ(0u, got->GetTsSessionId(1u).GetLegacyId());
    // An index past the end or below zero gives an invalid id instead of an error.
    EXPECT_FALSE(got->GetTsSessionId(2u).IsValid());
    EXPECT_FALSE(got->GetTradingSessionId(-1).IsValid());
    // The user name field was inside the route list, where it is passed over; it must not leak
    // into the message's own user name.
    EXPECT_EQ(nullptr, got->GetUsername());
}

TEST(RoutableMessage, ListsOfSeveralFieldsAreJoined)
{
    // The constructor packs one list field and AddRoute appends another, so the body carries two.
    // Their entries are numbered through in packing order, which makes the added route index 1.
    TestRoutable m("S", KVATPTSSessionId(0x10001u, 0u), 1u, KVATPRoutableMessage::TS_POST, kRoutableType, nullptr);
    m.AddRoute(KVATPTSSessionId(0x20002u, 0u));
    std::unique_ptr<KVATPRoutableMessage> got = ReceiveRoutable(m);
    ASSERT_NE(nullptr, got);
    ASSERT_EQ(2u, got->GetNumDestinations());
    EXPECT_EQ(2u, got->GetTsSessionId(1u).GetEntityId());
}

TEST(RoutableMessage, NoRoutesGivesTheInvalidId)
{
    TestRoutable m(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::ALL_USERS);
    // With no route list in the body, both forms of the getter fall back to an invalid id, so
    // callers can ask without first checking the number of destinations.
    EXPECT_FALSE(m.GetTsSessionId().IsValid());
    EXPECT_FALSE(m.GetTsSessionId(0u).IsValid());
    EXPECT_EQ(0u, m.GetNumDestinations());
}

TEST(RoutableMessage, AddingAFieldAfterDecodingDecodesAgainWithoutDuplicates)
{
    TestRoutable m("S", KVATPTSSessionId(0x10001u, 0u), 1u, KVATPRoutableMessage::TS_POST, kRoutableType, "u");
    // This first getter forces a decode, so the field added next meets a message that already
    // holds decoded routes.
    EXPECT_EQ(1u, m.GetNumDestinations());
    m << KVATPField(KVATPRoutableMessage::TS_ID, 77u, KVATUField::UInt32);  // a second TS_ID: the last wins
    // Appending drops the decoded state, and the next getter decodes the whole body again. Routes
    // collected earlier have to be discarded at that point, or the count below would be 2.
    EXPECT_FALSE(m.IsFieldDataDecoded());
    EXPECT_EQ(1u, m.GetNumDestinations());
    EXPECT_EQ(77u, m.GetTsId());
    EXPECT_STREQ("u", m.GetUsername());

    // Repeated explicit decoding must not collect the single route again either.
    m.GetFieldData();
    m.GetFieldData();
    EXPECT_EQ(1u, m.GetNumDestinations());
}

TEST(RoutableMessage, EncipheredTextsStayValidAfterTheBodyIsEncipheredAgain)
{
    // The user is left null here so that the only user name in the body is the enciphered field
    // appended below.
    TestRoutable sent(nullptr, "S1", KVATPRoutableMessage::AM_POST, kRoutableType);
    KVATPField user(KVATPRoutableMessage::USERNAME, "alice", KVATUField::String);
    user.Encrypt();
    ASSERT_TRUE(user.IsEncrypted());
    sent << user;
    // This asks for the whole body to be enciphered as well, on top of the field that already is.
    // The other flags are kept, since ROUTABLE is among them.
    sent.SetFlags(static_cast<unsigned char>(sent.GetFlags() | KVATPMessage::ENCRYPTED));

    std::unique_ptr<KVATPRoutableMessage> got = ReceiveRoutable(sent);
    ASSERT_NE(nullptr, got);
    // The raw pointers are taken before the message is sent on and compared afterwards, which is
    // the point of the test.
    const char* name = got->GetUsername();
    const char* session = got->GetSessionId();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("alice", name);
    // Sending it on enciphers the body in place; the decoded texts are the
    // message's own copies.
    Send(*got);
    EXPECT_STREQ("alice", name);
    EXPECT_STREQ("S1", session);
}

TEST(RoutableMessage, CompressedBodyAndCompressedRouteListDecode)
{
    TestRoutable sent(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::USER_LIST);
    KVATUByteStream nested;
    // Each id has only its session half set, and its entity is i, so the last of the 200 routes
    // can be recognised by entity 200 at index 199.
    for (unsigned int i = 1; i <= 200; ++i)
        KVATPTSSessionId(i << 16, 0u).Serialise(nested);
    sent << KVATPField(KVATPRoutableMessage::TS_SESSION_LIST, nested, KVATUField::CompressOnBuild);
    // Makes sure the list really was compressed; otherwise the rest would pass without touching
    // the inflating path.
    ASSERT_TRUE(FieldsOf(sent).back().IsCompressed());
    // Repeated text gives the body plenty to shrink, so that compressing it as a whole takes
    // effect too.
    for (unsigned int i = 0; i < 100; ++i)
        sent << KVATPField(0xFF0E, "instrument instrument instrument", KVATUField::String);
    sent.SetFlags(static_cast<unsigned char>(sent.GetFlags() | KVATPMessage::COMPRESSED));

    const Bytes wire = Send(sent);
    // The flag is checked after the build, so that a body sent uncompressed would fail here and
    // not pass unnoticed.
    ASSERT_TRUE(sent.GetFlags() & KVATPMessage::COMPRESSED);
    std::unique_ptr<KVATPMessage> m = Receive(wire);
    KVATPRoutableMessage* got = dynamic_cast<KVATPRoutableMessage*>(m.get());
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(200u, got->GetNumDestinations());
    EXPECT_EQ(200u, got->GetTsSessionId(199u).GetEntityId());
    EXPECT_EQ(12u, got->GetTsId());
}

TEST(RoutableMessage, MalformedRoutingFieldsAreSkippedOrEndDecoding)
{
    KVCapturedErrors errors;
    // A route-list id carrying a number instead of a nested list, and a
    // destination of another type.
    TestRoutable sent(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::ALL_USERS);
    sent << KVATPField(KVATPRoutableMessage::TS_SESSION_LIST, 0x41414141u, KVATUField::UInt32);
    sent << KVATPField(KVATPRoutableMessage::ROUTE_TYPE, static_cast<unsigned char>(4));
    std::unique_ptr<KVATPRoutableMessage> got = ReceiveRoutable(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(0u, got->GetNumDestinations());
    // The constructor packed TS_NOTIFY, so this result shows that the later route type is honoured
    // although it was packed from a single byte.
    EXPECT_EQ(KVATPRoutableMessage::AM_NOTIFY, got->GetRouteType());

    // A nested list announcing more fields than it holds: decoding stops
    // there, the getters answer what was decoded and do not throw.
    KVATUByteStream nested;
    KVATPField(0xFF9E, 7u, KVATUField::UInt32) >> nested;
    TestRoutable bad(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::USER_LIST);
    bad << KVATPField(KVATPRoutableMessage::TS_SESSION_LIST, nested, KVATUField::NotCompressed);
    // The message is built correctly first and the bytes are altered afterwards, because the
    // packing code writes a count that matches the content.
    Bytes wire = Send(bad);
    // The nested field count is the first 16 bits of the list's value.
    for (size_t i = 15; i + 4 < wire.size(); ++i) {
        // Scanning starts behind the 15 header bytes and looks for the id 0xFB0E, high byte first,
        // followed by the type byte. The loop bound keeps i + 4, the last byte changed, inside the
        // buffer.
        if (wire[i] == 0xFB && wire[i + 1] == 0x0E && wire[i + 2] == KVATUField::ByteStream) {
            wire[i + 3] = 0x00;
            wire[i + 4] = 0x09;  // nine nested fields announced
            break;
        }
    }
    std::unique_ptr<KVATPMessage> m = Receive(wire);
    KVATPRoutableMessage* r = dynamic_cast<KVATPRoutableMessage*>(m.get());
    ASSERT_NE(nullptr, r);
    // The session word 7 was readable, but the list broke off before it was completed as a route,
    // so no destination is reported. TS_ID stands ahead of the list in the body and was decoded
    // before the failure.
    EXPECT_EQ(0u, r->GetNumDestinations());
    EXPECT_EQ(12u, r->GetTsId());
}

// Run under UndefinedBehaviorSanitizer: a route type that has no name, up to
// the largest 32-bit value, reads back as received.
TEST(RoutableMessage, UnnamedRouteTypesReadAsReceived)
{
    for (const uint32_t routeType : {9u, 120u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(routeType);
        TestRoutable sent(12u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, KVATPRoutableMessage::ALL_USERS);
        // The constructor already packed TS_NOTIFY; this later field replaces it on decoding.
        sent << KVATPField(KVATPRoutableMessage::ROUTE_TYPE, routeType, KVATUField::UInt32);
        std::unique_ptr<KVATPRoutableMessage> got = ReceiveRoutable(sent);
        ASSERT_NE(nullptr, got);
        const KVATPRoutableMessage::RouteType received = got->GetRouteType();
        EXPECT_EQ(routeType, static_cast<uint32_t>(received));
    }
}

// ---------------------------------------------------------------- copies and texts

TEST(RoutableMessage, CreateMsgWithoutRoutingKeepsTheOtherFieldsInOrder)
{
    TestRoutable m("S", KVATPTSSessionId(0x10001u, 0u), 3u, KVATPRoutableMessage::TS_NOTIFY, kRoutableType, "u");
    // A second list field is added so that the copy has to drop list fields at both ends of the
    // routing block, not only the leading one.
    m.AddRoute(KVATPTSSessionId(0x20001u, 0u));
    m << KVATPField(0xFF0E, "inst", KVATUField::String);
    // The caller owns the copy, hence the smart pointer.
    std::unique_ptr<KVATPRoutableMessage> copy(m.CreateMsgWithoutRouting());
    ASSERT_NE(nullptr, copy);
    // Both 0xFB0E fields are gone while session, trading system, route type, user and destination
    // remain. Removing the routing thus means removing the route lists only.
    EXPECT_EQ((std::vector<unsigned short>{0xFF04, 0xFF09, 0xFFAC, 0xFF01, 0xFF19, 0xFF0E}), IdsOf(*copy));
    EXPECT_EQ(0u, copy->GetNumDestinations());
    EXPECT_STREQ("u", copy->GetUsername());
}

TEST(RoutableMessage, DescribeByLevelAndRouteType)
{
    struct Case {
        // A builder is stored instead of a message, so each case gets a fresh one when its turn
        // comes.
        std::function<std::unique_ptr<TestRoutable>()> build;
        KVATUMessage::DescribeLevel_e level;
        const char* text;
    };
    // The four NotifyAll cases show how the text shrinks: Level3 names session, trading system and
    // destination, Level2 drops the first two, Level1 leaves the route type, and Level0 has no
    // routing at all.
    const Case cases[] = {
        {NotifyAll, KVATUMessage::Level3, "TS Notify S1 TS:12 (All Users)"},
        {NotifyAll, KVATUMessage::Level2, "TS Notify All Users"},
        {NotifyAll, KVATUMessage::Level1, "TS Notify"},
        {NotifyAll, KVATUMessage::Level0, "Waterfall"},
        {[] {
             // Each route is printed as session and legacy id in decimal: 0x10002 with no legacy
             // id becomes 65538:0, and a legacy-only id becomes 0:5.
             std::unique_ptr<TestRoutable> m(new TestRoutable("S1", KVATPTSSessionId(0x10002u, 0u), 12u,
                                                              KVATPRoutableMessage::TS_NOTIFY, kRoutableType, nullptr));
             m->AddRoute(KVATPTSSessionId(0u, 5u));
             return m;
         },
         KVATUMessage::Level3, "TS Notify S1 TS:12 Id:65538:0 Id:0:5"},
        {[] {
             // The session id contains printf conversions and must come out unchanged, which holds
             // only if it is printed as data and not used as a format.
             return std::unique_ptr<TestRoutable>(new TestRoutable(
                 "%s%n", KVATPTSSessionId(0x10002u, 0u), 4u, KVATPRoutableMessage::GW_POST, kRoutableType, nullptr));
         },
         KVATUMessage::Level3, "GW Post %s%n TS:4 Id:65538:0"},
        {[] {
             // A post without routes still prints one id, the invalid 0:0, and does not mention
             // the ALL_USERS destination.
             return std::unique_ptr<TestRoutable>(
                 new TestRoutable(4u, KVATPRoutableMessage::TS_POST, kRoutableType, KVATPRoutableMessage::ALL_USERS));
         },
         KVATUMessage::Level3, "TS Post TS:4 Id:0:0"},
        {[] {
             return std::unique_ptr<TestRoutable>(
                 new TestRoutable("u", nullptr, KVATPRoutableMessage::SM_POST, kRoutableType));
         },
         KVATUMessage::Level3, "SM Post User u Session Not Specified"},
        {[] {
             // Without a route type the text reports the error and leaves out the user and
             // session, though both are present.
             return std::unique_ptr<TestRoutable>(
                 new TestRoutable("u", "s", KVATPRoutableMessage::NOT_SPECIFIED, kRoutableType));
         },
         KVATUMessage::Level3, "Not Specified ERROR: no route type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<TestRoutable> m = c.build();
        EXPECT_EQ(c.text, Text(m->Describe(c.level)));
    }
}

TEST(NamedMessage, PackFieldConvertsEachInterfaceType)
{
    TestRoutable m(1u, KVATPRoutableMessage::TS_POST, kRoutableType, KVATPRoutableMessage::ALL_USERS);
    // The constructor has already packed fields of its own, so the checks below are made relative
    // to this number.
    const unsigned short before = m.GetNumFields();
    const char bytes[] = {1, 2, 3};
    KVATUByteStream nested;
    KVATPField(0xFF09, 5u, KVATUField::UInt32) >> nested;

    std::vector<KVATI_FIELD_DESC> descs(14);
    // The values lie outside what a wrong width or sign could hold: 200 does not fit a signed
    // byte, 60000 a signed 16-bit number, -70000 any 16-bit number, and 4000000000 a signed 32-bit
    // one.
    descs[0].type = KVATUField::Int8;
    descs[0].value.i8 = -3;
    descs[1].type = KVATUField::Byte;
    descs[1].value.u8 = 200;
    descs[2].type = KVATUField::Int16;
    descs[2].value.i16 = -300;
    descs[3].type = KVATUField::UInt16;
    descs[3].value.u16 = 60000;
    descs[4].type = KVATUField::Int32;
    descs[4].value.i32 = -70000;
    descs[5].type = KVATUField::UInt32;
    descs[5].value.u32 = 4000000000u;
    descs[6].type = KVATUField::DateTime;
    descs[6].value.u32 = 1700000000u;
    descs[7].type = KVATUField::String;
    descs[7].value.str = "txt";
    descs[8].type = KVATUField::String;
    descs[8].value.str = nullptr;  // packs as the empty text
    descs[9].type = KVATUField::Buffer;
    descs[9].value.buffer.len = 3;
    descs[9].value.buffer.data = bytes;
    descs[10].type = KVATUField::Buffer;
    descs[10].value.buffer.len = 40;  // no bytes behind it: packs empty
    descs[10].value.buffer.data = nullptr;
    descs[11].type = KVATUField::Decimal;
    descs[11].value.d = 1.25;
    descs[12].type = KVATUField::ByteStream;
    descs[12].value.stream.len = nested.GetStreamSize();
    descs[12].value.stream.numFields = nested.GetNumFields();
    descs[12].value.stream.data = nested.GetData();
    descs[13].type = KVATUField::FixedDecimal;  // not an interface type: nothing packed
    for (size_t i = 0; i < descs.size(); ++i) {
        descs[i].id = static_cast<uint16_t>(0x1000 + i);
        m.PackField(&descs[i]);
    }
    m.PackField(nullptr);
    // Of the 14 descriptors 13 are packed: FixedDecimal adds nothing, and neither does the null
    // pointer passed last.
    ASSERT_EQ(before + 13u, m.GetNumFields());

    std::unique_ptr<KVATPMessage> got = Receive(Send(m));
    const std::vector<KVATPField> f = FieldsOf(*got);
    // Descriptor i is found at index b + i. This works because the one that packs nothing is the
    // last; placed earlier, it would shift those behind it.
    const size_t b = before;
    EXPECT_EQ(-3, static_cast<int>(f[b + 0].Data().i8));
    EXPECT_EQ(200, f[b + 1].Data().u8);
    EXPECT_EQ(-300, f[b + 2].ValueInt16Safe());
    EXPECT_EQ(60000, f[b + 3].ValueUInt16Safe());
    EXPECT_EQ(-70000, f[b + 4].ValueInt32Safe());
    EXPECT_EQ(4000000000u, f[b + 5].ValueUInt32Safe());
    EXPECT_EQ(1700000000u, f[b + 6].ValueUInt32Safe());
    EXPECT_STREQ("txt", f[b + 7].ValueStringSafe());
    EXPECT_STREQ("", f[b + 8].ValueStringSafe());
    EXPECT_EQ(3, f[b + 9].Data().buffer.len);
    EXPECT_EQ(0, std::memcmp(bytes, f[b + 9].Data().buffer.data, 3));
    EXPECT_EQ(0, f[b + 10].Data().buffer.len);
    EXPECT_DOUBLE_EQ(1.25, f[b + 11].Data().d);
    EXPECT_EQ(1, f[b + 12].Data().stream.numFields);
    EXPECT_EQ(KVATUField::ByteStream, f[b + 12].Type());
}

// ---------------------------------------------------------------- trading-session routable

TEST(TSRoutableMessage, RequestAndNotificationRoundTrip)
{
    TestTSRoutable request(kRoutableType, 42u, "S1", KVATPTSSessionId(0x10002u, 0u), "u", 12u);
    // The command 0xFF05 follows the routing fields. A request goes out as TS_POST, so there is no
    // destination field.
    EXPECT_EQ((std::vector<unsigned short>{0xFB0E, 0xFF04, 0xFF09, 0xFFAC, 0xFF01, 0xFF05}), IdsOf(request));
    EXPECT_EQ(42u, request.GetCmd());
    EXPECT_EQ(KVATPRoutableMessage::TS_POST, request.GetRouteType());

    TestTSRoutable notice(kRoutableType, 43u, KVATPStatusInfo(18, "down"), "S1", KVATPTSSessionId(0x10002u, 0u),
                          nullptr, 12u);
    // Compared with the request, the null user removes 0xFF01, the notification adds the
    // destination 0xFF19, and the status follows the command as code 0xFF07 and text 0xFF08.
    EXPECT_EQ((std::vector<unsigned short>{0xFB0E, 0xFF04, 0xFF09, 0xFFAC, 0xFF19, 0xFF05, 0xFF07, 0xFF08}),
              IdsOf(notice));
    EXPECT_EQ(43u, notice.GetCmd());
    EXPECT_EQ(18u, notice.GetCmdStatus().getState());
    EXPECT_STREQ("down", notice.GetCmdStatus().getText().c_str());
    EXPECT_EQ(KVATPRoutableMessage::USER_LIST, notice.GetDestinationFlag());
    EXPECT_EQ(1u, notice.GetNumDestinations());
}

TEST(TSRoutableMessage, DescribeNamesTheCommand)
{
    TestTSRoutable request(kRoutableType, 1u, "S1", KVATPTSSessionId(0x10002u, 0u), "u", 12u);
    // The expected text is taken from the name map itself, so the test pins the link between them
    // and not the wording.
    EXPECT_EQ(Text(KVATUString(KVATPNameMap::UserCommandToString(1))), Text(request.Describe(KVATUMessage::Level1)));

    TestTSRoutable notice(kRoutableType, 29u, KVATPStatusInfo(18, "down"), "S1", KVATPTSSessionId(0x10002u, 0u),
                          nullptr, 12u);
    // Level2 of a notification speaks of the status, while Level3 gives the same routing text that
    // a plain routable message would.
    EXPECT_EQ("Status " + Text(KVATPStatusInfo(18, "down").asString()), Text(notice.Describe(KVATUMessage::Level2)));
    EXPECT_EQ("TS Notify S1 TS:12 Id:65538:0", Text(notice.Describe(KVATUMessage::Level3)));
}
