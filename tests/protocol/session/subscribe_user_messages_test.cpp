/*
 * Tests two routable messages about users, type 55 and type 56, from the fields their constructors
 * write to what a receiver decodes. The first keeps its users in a dictionary keyed by user name;
 * the second sends names taken from such a dictionary and also holds a list of records, each with
 * a trading session, a status and instrument names. Sent messages go through RoundTrip or
 * Received, while BuiltFrom and NestedListField make bodies the constructors would not write. The
 * decoding tests share two rules: wrongly typed fields are skipped, and decoding again does not
 * duplicate what is held.
 */
#include "protocol/session/subscribe_user_messages.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/nested_list_field.h"
#include "support/protocol_registry_environment.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Q = KVATPQuerySubscribeUserMessage;
using S = KVATPSubscribeUserMessage;
using R = KVATPRoutableMessage;
using U = KVATPUserInfo;
using IdType = std::pair<uint16_t, uint8_t>;

constexpr uint8_t kList = KVATUField::ByteStream;
constexpr uint8_t kText = KVATUField::String;
constexpr uint8_t kByte = KVATUField::Byte;
constexpr uint8_t kU32 = KVATUField::UInt32;

std::vector<IdType> IdsAndTypes(const std::vector<BodyField>& fields)
{
    std::vector<IdType> out;
    for (const BodyField& f : fields)
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// The nested fields of the body field at `index`.
std::vector<BodyField> Nested(const KVATPMessage& m, size_t index)
{
    // The field's text holds the packed list and nestedCount says how many fields to read from it.
    // at() throws if the body is shorter than the test expects.
    const BodyField f = BodyFields(m).at(index);
    return NestedFields(f.text, f.nestedCount);
}

std::vector<std::string> Texts(const KVTValSlist<KVATUString>& l)
{
    std::vector<std::string> out;
    for (const auto* n = l.head; n != nullptr; n = n->next)
        out.push_back(n->value.std());
    return out;
}

std::vector<std::string> Texts(const KVTPtrSlist<KVATUString>& l)
{
    std::vector<std::string> out;
    for (const auto* n = l.head; n != nullptr; n = n->next)
        out.push_back(n->value->std());
    return out;
}

// u1 gives a value to each argument, u2 uses the short constructor and u3 passes empty strings and
// zeros. With the full user first, a value wrongly kept while decoding the next user would show up
// in u2 or u3.
KVTValSlist<U> ThreeUsers()
{
    KVTValSlist<U> users;
    users.append(U(1, "u1", "pw1", "User One", 2, 7, 42, "Bank", "BK", 4, 3, 9));
    users.append(U("u2", 5));
    users.append(U(0, "u3", "", "User Three", 0, 0, 0, "", "", 0, 0, 0));
    return users;
}

std::vector<std::string> Describes(KVATPMessage& m)
{
    std::vector<std::string> out;
    for (auto level : {KVATUMessage::Level1, KVATUMessage::Level2, KVATUMessage::Level3, KVATUMessage::Level0})
        out.push_back(m.Describe(level).std());
    return out;
}

}  // namespace

// ---------------------------------------------------------------- query

TEST(KVATPQuerySubscribeUserMessage, ConstructorsWriteTheUserTwiceThenTheCommand)
{
    const KVTValSlist<U> users = ThreeUsers();
    // A null user name drops both USERNAME fields and a null session drops SESSIONID, while the
    // route type and the command stay. The route type is 3 for the questions and 4 for the answer,
    // which also ends with the user list.
    const struct {
        const char* what;
        std::unique_ptr<Q> m;
        std::vector<IdType> fields;
        unsigned int routeType;
    } rows[] = {
        {"question",
         std::make_unique<Q>(57, "u1", "s1"),
         {{R::USERNAME, kText}, {R::SESSIONID, kText}, {R::ROUTE_TYPE, kByte}, {R::USERNAME, kText}, {R::CMD, kU32}},
         3},
        {"question without a user",
         std::make_unique<Q>(57, nullptr, "s1"),
         {{R::SESSIONID, kText}, {R::ROUTE_TYPE, kByte}, {R::CMD, kU32}},
         3},
        {"answer",
         std::make_unique<Q>(57, "u1", nullptr, users),
         {{R::USERNAME, kText}, {R::ROUTE_TYPE, kByte}, {R::USERNAME, kText}, {R::CMD, kU32}, {Q::TRADER_LIST, kList}},
         4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(55, r.m->GetType());
        EXPECT_EQ(KVATPMessage::ROUTABLE, r.m->GetFlags());
        const std::vector<BodyField> body = BodyFields(*r.m);
        EXPECT_EQ(r.fields, IdsAndTypes(body));
        // The command is the last field of a question but the last but one of an answer, where the
        // list follows it: index 5 - 1 = 4 for the first row and 5 - 2 = 3 for the third.
        EXPECT_EQ(57u, body[r.fields.size() - (r.routeType == 4 ? 2 : 1)].number);
        const std::vector<KVATPField> raw = FieldsOf(*r.m);
        for (const KVATPField& f : raw)
            if (f.Id() == R::ROUTE_TYPE) {
                EXPECT_EQ(r.routeType, f.Data().u8);
            }
    }
    // Row 2 is the answer and its field 4 is the list. Each user is a nested list of its own
    // within it, so the names are one level further down.
    const std::vector<BodyField> list = Nested(*rows[2].m, 4);
    EXPECT_EQ((std::vector<IdType>{{U::USER_INFO, kList}, {U::USER_INFO, kList}, {U::USER_INFO, kList}}),
              IdsAndTypes(list));

    // Either the name or the session may be missing, as the rows above show, but not both; the
    // constructor then throws.
    const KVThrown e = ErrorOf([] { Q m(57, nullptr, nullptr); });
    EXPECT_EQ(20006, e.code) << e;
    EXPECT_EQ("Bad parameters for routable message", e.text);
}

TEST(KVATPQuerySubscribeUserMessage, AnswerRoundTripsEveryUserThroughTheCatalogue)
{
    Q sent(57, "bob", "s1", ThreeUsers());
    std::unique_ptr<Q> got = RoundTrip<Q>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(57u, got->GetCommand());
    EXPECT_STREQ("bob", got->GetUsername());
    EXPECT_STREQ("s1", got->GetSessionId());
    EXPECT_EQ(R::AM_NOTIFY, got->GetRouteType());
    const KVATUStringDictionary<U>& users = got->GetTraderList();
    EXPECT_EQ(3u, users.entryCount);
    U u1, u2, u3;
    ASSERT_TRUE(users.findValue("u1", u1));
    ASSERT_TRUE(users.findValue("u2", u2));
    ASSERT_TRUE(users.findValue("u3", u3));
    EXPECT_EQ("pw1", u1.getPassword().std());
    EXPECT_EQ("User One", u1.getFullUserName().std());
    EXPECT_EQ(42u, u1.getLegalEntityId());
    EXPECT_EQ("BK", u1.getLegalEntityNickname().std());
    EXPECT_EQ(3u, u1.getRFQTier());
    EXPECT_EQ(9u, u1.getRFQPermission());
    EXPECT_EQ(5u, u2.getUserType());
    EXPECT_EQ("User Three", u3.getFullUserName().std());

    // Each user is a record of its own: what the first has and the next
    // lacks (password, RFQ tier and permissions) is not carried over.
    for (const U* later : {&u2, &u3}) {
        EXPECT_EQ("", later->getPassword().std());
        EXPECT_EQ(0u, later->getRFQTier());
        EXPECT_EQ(0u, later->getRFQPermission());
    }

    // Decoding again, and after another list, holds every user once.
    got->GetFieldData();
    EXPECT_EQ(3u, got->GetTraderList().entryCount);
    KVTValSlist<U> more;
    more.append(U("u4", 0));
    got->AddTraderList(more);
    // AddTraderList adds to the users already decoded and does not replace them: 3 + 1 = 4.
    EXPECT_EQ(4u, got->GetTraderList().entryCount);
}

TEST(KVATPQuerySubscribeUserMessage, ALaterUserOfTheSameNameReplacesTheEarlier)
{
    KVTValSlist<U> twice;
    // The second u1 has no password and tier 0, where the first has pw and 3. The whole record
    // must be replaced: if the two were merged field by field, keeping old values where the new
    // ones are empty, pw and 3 would remain.
    twice.append(U(1, "u1", "pw", "First", 0, 0, 0, "", "", 0, 3, 0));
    twice.append(U(0, "u1", "", "Second", 0, 0, 0, "", "", 0, 0, 0));
    Q sent(57, "bob", "s1", twice);
    Received<Q> m(sent);
    ASSERT_EQ(1u, m.GetTraderList().entryCount);
    U u;
    ASSERT_TRUE(m.GetTraderList().findValue("u1", u));
    EXPECT_EQ("Second", u.getFullUserName().std());
    EXPECT_EQ(0u, u.getRFQTier());
    EXPECT_EQ("", u.getPassword().std());
}

TEST(KVATPQuerySubscribeUserMessage, FieldsOfAWrongTypeAreSkipped)
{
    // The one well-formed user. It comes last in the list, so finding it shows that the wrong
    // entries before it were skipped and did not stop the decoding.
    const NestedListField user(U::USER_INFO, {KVATPField::String(U::USERNAME, "u1")});
    KVATUByteStream packedUser;
    // packedUser holds a valid USERNAME field but is wrapped as AlreadyCompressed and not
    // ByteStream, so u9 must be left out for its type alone.
    KVATPField::String(U::USERNAME, "u9") >> packedUser;
    const NestedListField list(Q::TRADER_LIST,
                               {KVATPField::String(U::USER_INFO, "u0"), KVATPField::UInt32(U::USERNAME, 1u),
                                KVATPField(U::USER_INFO, packedUser, KVATUField::AlreadyCompressed), user.field});
    // The text 57 is not converted to a number, so the command stays 0. The two TRADER_LIST fields
    // of the wrong type must not keep the real list after them from being read.
    const std::vector<KVATPField> body = {KVATPField::String(R::CMD, "57"), KVATPField::String(Q::TRADER_LIST, "x"),
                                          KVATPField::UInt32(Q::TRADER_LIST, 3u), list.field};
    BuiltFrom<Q> m(body, KVATPMessage::ROUTABLE);
    EXPECT_EQ(0u, m.GetCommand());
    ASSERT_EQ(1u, m.GetTraderList().entryCount);
    EXPECT_TRUE(m.GetTraderList().contains("u1"));
}

TEST(KVATPQuerySubscribeUserMessage, Descriptions)
{
    Q named(57, "bob", "s1");
    Q unnamed(57, nullptr, "s1");
    EXPECT_EQ(
        (std::vector<std::string>{"Username:bob", "Username:bob Subscribed Users: ", "", "Query Subscribed Users"}),
        Describes(named));
    EXPECT_EQ((std::vector<std::string>{"Username:", "Username: Subscribed Users: ", "", "Query Subscribed Users"}),
              Describes(unnamed));
    Q answer(57, "bob", "s1", ThreeUsers());
    // The password of u1 is pw1, and it must not show in the text of any of the four levels.
    for (const std::string& text : Describes(answer))
        EXPECT_EQ(std::string::npos, text.find("pw1"));
}

// ---------------------------------------------------------------- subscribe

TEST(KVATPSubscribeUserMessage, ConstructorsWriteTheirFieldsInOrder)
{
    KVATUStringDictionary<U> users;
    users["u1"] = U("u1", 0);
    // The two constructors order their arguments differently: here the command comes first and the
    // TS_ID last, while the notice below takes the TS_ID first, so S(7, 61) is TS_ID 7 with
    // command 61.
    S request(60, "bob", "s1", users, KVATPTSSessionId(5, 6), 7);
    EXPECT_EQ((std::vector<IdType>{{R::TS_SESSION_LIST, kList},
                                   {R::SESSIONID, kText},
                                   {R::TS_ID, kU32},
                                   {R::ROUTE_TYPE, kByte},
                                   {R::USERNAME, kText},
                                   {R::CMD, kU32},
                                   {S::TRADER_LIST, kList}}),
              IdsAndTypes(BodyFields(request)));
    EXPECT_EQ(56, request.GetType());
    EXPECT_EQ(KVATPMessage::ROUTABLE, request.GetFlags());
    EXPECT_EQ(60u, BodyFields(request)[5].number);

    // The notice has no user, session or list and carries a destination instead. Both its route
    // type and its destination are written as 2.
    S notice(7, 61);
    EXPECT_EQ((std::vector<IdType>{{R::TS_ID, kU32}, {R::ROUTE_TYPE, kByte}, {R::DESTINATION, kByte}, {R::CMD, kU32}}),
              IdsAndTypes(BodyFields(notice)));
    const std::vector<KVATPField> fields = FieldsOf(notice);
    EXPECT_EQ(2u, fields[1].Data().u8);
    EXPECT_EQ(2u, fields[2].Data().u8);

    // A missing session alone is an error here, even with a user name, whereas the query accepts
    // one without the other.
    const KVThrown e = ErrorOf([&] { S m(60, "bob", nullptr, users, KVATPTSSessionId(1u), 7); });
    EXPECT_EQ(20006, e.code) << e;
    EXPECT_EQ("Bad parameters for message", e.text);
}

// The names go out in the table's order (bucket by bucket, then in insertion
// order), not in the order they were added; each is the user info's own name.
TEST(KVATPSubscribeUserMessage, TraderListFollowsTheDictionaryOrder)
{
    // erin and frank share a bucket, so their place relative to each other depends on the order of
    // insertion; the other four have a bucket each.
    KVATUStringDictionary<U> users;
    for (const char* name : {"dave", "bob", "carol", "alice", "erin", "frank"})
        users[name] = U(name, 0);
    S sent(60, "bob", "s1", users, KVATPTSSessionId(1u), 7);
    const std::vector<BodyField> list = Nested(sent, 6);
    std::vector<std::string> names;
    for (const BodyField& f : list) {
        EXPECT_EQ(R::USERNAME, f.id);
        names.push_back(f.text);
    }
    // Walks the dictionary the test passed in, advancing on each call of it(), and expects the
    // same order as on the wire. This alone would still pass if the hash changed, since both sides
    // would move together; the fixed list after it pins the order itself.
    KVATUStringDictionary<U>::Iterator it(users);
    std::vector<std::string> order;
    while (it())
        order.push_back(it.getKey().value.getUserName().std());
    EXPECT_EQ(order, names);
    // Buckets 7, 22, 42, 51, 53 and 53 of the 64.
    EXPECT_EQ((std::vector<std::string>{"alice", "carol", "bob", "dave", "erin", "frank"}), names);

    Received<S> got(sent);
    EXPECT_EQ(names, Texts(got.GetTraderList()));
    EXPECT_EQ(60u, got.GetCommand());

    // An empty dictionary still writes TRADER_LIST, with no names in it.
    S none(60, "bob", "s1", KVATUStringDictionary<U>(), KVATPTSSessionId(1u), 7);
    EXPECT_EQ(0u, BodyFields(none)[6].nestedCount);

    KVATUStringDictionary<U> renamed;
    // Key and name differ here to show which of the two is sent: the name held in the user info.
    renamed["key"] = U("named", 0);
    S byInfo(60, "bob", "s1", renamed, KVATPTSSessionId(1u), 7);
    ASSERT_EQ(1u, Nested(byInfo, 6).size());
    EXPECT_EQ("named", Nested(byInfo, 6)[0].text);
}

TEST(KVATPSubscribeUserMessage, SubscribedUserRecordsRoundTrip)
{
    // X is added twice and must stay twice: the instrument names are a list and not a set, and
    // keep their order.
    KVATPSubscribedUserDetails a("a", KVATPTSSessionId(5, 6), 1);
    a.addDominantInstrumentName("X");
    a.addDominantInstrumentName("Y");
    a.addDominantInstrumentName("X");
    const KVATPSubscribedUserDetails b("b", KVATPTSSessionId(), 0);

    S sent(7, 61);
    sent.AddSubscribedUserDetails(a);
    sent.AddSubscribedUserDetails(b);
    // The notice constructor writes four fields, 0 to 3, so the first record is field 4 and the
    // second field 5.
    const std::vector<BodyField> record = Nested(sent, 4);
    EXPECT_EQ((std::vector<IdType>{{S::SUBSCRIBED_USER, kText},
                                   {S::SUBSCRIBED_USER_TS_SESSIONID, kList},
                                   {S::USER_STATUS, kU32},
                                   {S::DOMINANT_INST_LIST, kList}}),
              IdsAndTypes(record));
    // The id (5, 6) goes out as two nested numbers, the external session id 5 and the legacy id 6.
    EXPECT_EQ(2u, record[1].nestedCount);
    EXPECT_EQ(3u, record[3].nestedCount);
    // An invalid id and no instruments give empty lists.
    const std::vector<BodyField> empty = Nested(sent, 5);
    EXPECT_EQ(0u, empty[1].nestedCount);
    EXPECT_EQ(0u, empty[3].nestedCount);

    std::unique_ptr<S> got = RoundTrip<S>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(61u, got->GetCommand());
    EXPECT_EQ(7u, got->GetTsId());
    ASSERT_EQ(2, got->GetNumSubscribedUsers());
    const KVATPSubscribedUserDetails& first = *got->GetSubscribedUsers().head->value;
    EXPECT_EQ("a", first.getUserName().std());
    EXPECT_TRUE(first.getTSSessionId() == KVATPTSSessionId(5, 6));
    EXPECT_EQ(6u, first.getTSSessionId().GetLegacyId());
    EXPECT_EQ(1u, first.getUserStatus());
    EXPECT_EQ((std::vector<std::string>{"X", "Y", "X"}), Texts(first.getDominantInstrumentNames()));
    const KVATPSubscribedUserDetails& second = *got->GetSubscribedUsers().tail->value;
    EXPECT_EQ("b", second.getUserName().std());
    EXPECT_FALSE(second.getTSSessionId().IsValid());
    EXPECT_EQ(0u, second.getDominantInstrumentNames().count);

    // Decoding again, and after one more record, holds each record once.
    got->GetFieldData();
    // The records are a list and not a dictionary, so a second decode that did not start afresh
    // would give 4.
    EXPECT_EQ(2, got->GetNumSubscribedUsers());
    got->AddSubscribedUserDetails(KVATPSubscribedUserDetails("c", KVATPTSSessionId(1u), 1));
    EXPECT_EQ(3, got->GetNumSubscribedUsers());
}

TEST(KVATPSubscribeUserMessage, RecordFieldsApplyToTheLastRecord)
{
    // Only X and Y are usable: the empty name, the number and the field with another id are passed
    // over, and reading goes on to the Y at the end.
    const NestedListField instruments(S::DOMINANT_INST_LIST,
                                      {KVATPField::String(S::INSTNAME, "X"), KVATPField::String(S::INSTNAME, ""),
                                       KVATPField::UInt32(S::INSTNAME, 5u), KVATPField::String(0xFF01, "not"),
                                       KVATPField::String(S::INSTNAME, "Y")});
    // The trading session may also arrive under TS_SESSION_LIST instead of
    // SUBSCRIBED_USER_TS_SESSIONID; record a gets its id 9 this way. Only the external id is
    // given, so the legacy id reads as 0.
    const NestedListField routes(R::TS_SESSION_LIST, {KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 9u)});
    // Status before any record: skipped.
    const NestedListField early(S::SUBSCRIBED_USER_DETAILS, {KVATPField::UInt32(S::USER_STATUS, 1u), routes.field});
    // The status is sent as 0x101 and read back as 1, its low byte.
    const NestedListField a(
        S::SUBSCRIBED_USER_DETAILS,
        {KVATPField::String(S::SUBSCRIBED_USER, "a"), KVATPField::UInt32(S::USER_STATUS, 0x101u), instruments.field});
    // No SUBSCRIBED_USER: adds to record a.
    const NestedListField later(S::SUBSCRIBED_USER_DETAILS, {routes.field});
    BuiltFrom<S> m({early.field, a.field, later.field}, KVATPMessage::ROUTABLE);
    ASSERT_EQ(1, m.GetNumSubscribedUsers());
    const KVATPSubscribedUserDetails& r = *m.GetSubscribedUsers().head->value;
    EXPECT_EQ("a", r.getUserName().std());
    EXPECT_EQ(1u, r.getUserStatus());
    EXPECT_EQ((std::vector<std::string>{"X", "Y"}), Texts(r.getDominantInstrumentNames()));
    EXPECT_EQ(9u, r.getTSSessionId().GetExtSessionId());
    EXPECT_EQ(0u, r.getTSSessionId().GetLegacyId());

    // The field's answer: true when it held a user or a trading-session list.
    const NestedListField statusOnly(S::SUBSCRIBED_USER_DETAILS, {KVATPField::UInt32(S::USER_STATUS, 1u)});
    KVATPField withUser(a.field), withRoutes(later.field), neither(statusOnly.field);
    // The three calls share scratch, so the trading-session list arrives when the first call has
    // already opened a record. The status alone answers false, even though there is a record it
    // could belong to.
    BuiltFrom<S> scratch({}, KVATPMessage::ROUTABLE);
    EXPECT_TRUE(scratch.DecodeFieldData(withUser));
    EXPECT_TRUE(scratch.DecodeFieldData(withRoutes));
    EXPECT_FALSE(scratch.DecodeFieldData(neither));
}

// A record field whose lists cannot be read adds no record and changes none:
// a user was once taken without its trading session (or with the state the
// broken field gave the record before it).
TEST(KVATPSubscribeUserMessage, ARecordFieldThatCannotBeReadChangesNothing)
{
    using T = KVATPTSSessionId;
    const NestedListField routes(S::SUBSCRIBED_USER_TS_SESSIONID, {KVATPField::UInt32(T::EXT_TS_SESSIONID, 5u),
                                                                   KVATPField::UInt32(T::TS_SESSIONID, 6u)});
    // The last argument makes the list declare more fields than it holds, so reading runs out of
    // data only after a good value has been seen.
    const NestedListField routesDeclareMore(S::SUBSCRIBED_USER_TS_SESSIONID,
                                            {KVATPField::UInt32(T::EXT_TS_SESSIONID, 8u)}, 2);
    const NestedListField names(S::DOMINANT_INST_LIST, {KVATPField::String(S::INSTNAME, "X")});
    const NestedListField namesDeclareMore(S::DOMINANT_INST_LIST, {KVATPField::String(S::INSTNAME, "Z")}, 1);
    const NestedListField a(S::SUBSCRIBED_USER_DETAILS, {KVATPField::String(S::SUBSCRIBED_USER, "a"), routes.field,
                                                         KVATPField::UInt32(S::USER_STATUS, 1u), names.field});
    const NestedListField d(S::SUBSCRIBED_USER_DETAILS, {KVATPField::String(S::SUBSCRIBED_USER, "d"), routes.field});

    // Each c record starts with a good name and fails later. A decoder that added the record as
    // soon as it read the name would leave a c behind.
    const NestedListField listDeclaresMore(
        S::SUBSCRIBED_USER_DETAILS,
        {KVATPField::String(S::SUBSCRIBED_USER, "c"), routesDeclareMore.field, KVATPField::UInt32(S::USER_STATUS, 1u)});
    const NestedListField namesBroken(S::SUBSCRIBED_USER_DETAILS, {KVATPField::String(S::SUBSCRIBED_USER, "c"),
                                                                   routes.field, namesDeclareMore.field});
    const NestedListField recordDeclaresMore(S::SUBSCRIBED_USER_DETAILS,
                                             {KVATPField::String(S::SUBSCRIBED_USER, "c"), routes.field}, 1);
    // No SUBSCRIBED_USER: it would have gone on with record a.
    const NestedListField lastRecordBroken(S::SUBSCRIBED_USER_DETAILS,
                                           {KVATPField::UInt32(S::USER_STATUS, 0u), namesDeclareMore.field});
    const struct {
        const char* name;
        const KVATPField& broken;
    } rows[] = {
        {"trading-session list declares more", listDeclaresMore.field},
        {"instrument list declares more", namesBroken.field},
        {"record declares more", recordDeclaresMore.field},
        {"going on with the last record", lastRecordBroken.field},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The broken field stands between two good ones. Two records, a and d, mean that nothing
        // was added for it and that decoding went on after it.
        BuiltFrom<S> m({a.field, r.broken, d.field}, KVATPMessage::ROUTABLE);
        ASSERT_EQ(2, m.GetNumSubscribedUsers());
        const KVATPSubscribedUserDetails& first = *m.GetSubscribedUsers().head->value;
        EXPECT_EQ("a", first.getUserName().std());
        EXPECT_TRUE(first.getTSSessionId() == T(5, 6));
        // The last row would have set this status to 0, and could have added Z to the names, if
        // its fields were applied one by one as they were read.
        EXPECT_EQ(1u, first.getUserStatus());
        EXPECT_EQ((std::vector<std::string>{"X"}), Texts(first.getDominantInstrumentNames()));
        const KVATPSubscribedUserDetails& second = *m.GetSubscribedUsers().tail->value;
        EXPECT_EQ("d", second.getUserName().std());
        EXPECT_TRUE(second.getTSSessionId() == T(5, 6));
    }
}

TEST(KVATPSubscribeUserMessage, FieldsOfAWrongTypeAreSkipped)
{
    // A buffer counts as text here: its 4 bytes end in a zero, and the name is read as buf. The
    // integer and the decimal are skipped.
    const NestedListField names(
        S::TRADER_LIST, {KVATPField::UInt32(R::USERNAME, 1u), KVATPField::Decimal(R::USERNAME, 1.0),
                         KVATPField::Buffer(R::USERNAME, "buf\0", 4, false), KVATPField::String(R::USERNAME, "u1")});
    // The first SUBSCRIBED_USER is a number and opens no record; the second opens a. The session,
    // status and instruments that follow all have the wrong type, so the record keeps its
    // defaults.
    const NestedListField record(S::SUBSCRIBED_USER_DETAILS, {KVATPField::UInt32(S::SUBSCRIBED_USER, 1u),
                                                              KVATPField::String(S::SUBSCRIBED_USER, "a"),
                                                              KVATPField::UInt32(S::SUBSCRIBED_USER_TS_SESSIONID, 3u),
                                                              KVATPField::String(S::USER_STATUS, "1"),
                                                              KVATPField::String(S::DOMINANT_INST_LIST, "X")});
    const std::vector<KVATPField> body = {KVATPField::String(S::TRADER_LIST, "u0"),
                                          KVATPField::String(S::SUBSCRIBED_USER_DETAILS, "a"), names.field,
                                          record.field, KVATPField::Decimal(R::CMD, 3.0)};
    BuiltFrom<S> m(body, KVATPMessage::ROUTABLE);
    EXPECT_EQ((std::vector<std::string>{"buf", "u1"}), Texts(m.GetTraderList()));
    EXPECT_EQ(0u, m.GetCommand());
    ASSERT_EQ(1, m.GetNumSubscribedUsers());
    const KVATPSubscribedUserDetails& r = *m.GetSubscribedUsers().head->value;
    EXPECT_EQ("a", r.getUserName().std());
    EXPECT_FALSE(r.getTSSessionId().IsValid());
    EXPECT_EQ(0u, r.getUserStatus());
    EXPECT_EQ(0u, r.getDominantInstrumentNames().count);
}

TEST(KVATPSubscribeUserMessage, Descriptions)
{
    S request(60, "bob", "s1", KVATUStringDictionary<U>(), KVATPTSSessionId(1u), 7);
    S notice(7, 61);
    EXPECT_EQ((std::vector<std::string>{"Username:bob", "Username:bob", "", "Subscribe to one or more Users"}),
              Describes(request));
    EXPECT_EQ((std::vector<std::string>{"Username:", "Username:", "", "Subscribe to one or more Users"}),
              Describes(notice));
}

// Run under AddressSanitizer: every cut of real bodies decodes without
// reading past the data.
TEST(SubscribeUserMessages, CutBodiesDecodeSafely)
{
    Q answer(57, "bob", "s1", ThreeUsers());
    // The count is only bounded from above, since a cut may fall before, between or inside the
    // users and lose some of them, but cannot add one.
    ForEachCutBody<Q>(answer, [](Q& m) { EXPECT_LE(m.GetTraderList().entryCount, 3u); });

    KVATPSubscribedUserDetails a("a", KVATPTSSessionId(5, 6), 1);
    a.addDominantInstrumentName("X");
    S notice(7, 61);
    notice.AddSubscribedUserDetails(a);
    notice.AddSubscribedUserDetails(a);
    ForEachCutBody<S>(notice, [](S& m) { EXPECT_LE(m.GetNumSubscribedUsers(), 2); });
}

TEST(SubscribeUserMessages, CreatorsRefuseAnotherType)
{
    const struct {
        unsigned short type;
        KVATUMessage* (*create)(unsigned short);
    } rows[] = {{55, &Q::CreateInstance}, {56, &S::CreateInstance}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        std::unique_ptr<KVATUMessage> own(r.create(r.type));
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(r.type, own->GetType());
        // Type 1 must be refused by both creators. The unique_ptr in the lambda frees the message
        // if a creator returns one instead of throwing.
        const KVThrown e = ErrorOf([&] { std::unique_ptr<KVATUMessage> m(r.create(1)); });
        EXPECT_EQ(20002, e.code) << e;
        EXPECT_EQ("Invalid message type [1] Expecting [" + std::to_string(r.type) + "]", e.text);
    }
}
