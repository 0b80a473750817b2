/*
 * Exercises the user-details message (type 63) from construction to the receiving side. The
 * constructor writes the routing fields and the command, SetUserDetails adds the attributes and
 * the force type behind them, and the receiver rebuilds one details object from all of these. User
 * name and session id come from the routing fields, whatever the supplied details say. The last
 * tests feed the decoder wrongly typed fields and damaged frames.
 */
#include "protocol/session/user_details_message.h"

#include "protocol/core/name_map.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/nested_list_field.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using M = KVATPUserDetailsMessage;
using R = KVATPRoutableMessage;
using A = KVATPUserAttribute;
using IdType = KVIdType;

// Copies the names in list order, so a comparison checks order and repetition as well as content.
std::vector<std::string> AttributeNames(const KVATPUserDetails& d)
{
    std::vector<std::string> out;
    for (const auto* n = d.getAttributes().head; n != nullptr; n = n->next)
        out.push_back(n->value->getName().std());
    return out;
}

// Builds details with one attribute per name. Both "ignored" texts stand where user name and
// session id go; a test that finds "bob" instead shows that the message does not take them from
// here.
KVATPUserDetails Details(const std::vector<const char*>& names, unsigned int forceType)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    for (const char* name : names)
        list.append(new KVATPUserAttribute(name, "key", "group"));
    KVATPUserDetails d("ignored", "ignored", forceType, list);
    // Deletes the attributes allocated above before d is returned, so d has to hold copies of its
    // own.
    list.clearAndDestroy();
    return d;
}

}  // namespace

TEST(KVATPUserDetailsMessage, ConstructorWritesTheRoutingThenTheCommand)
{
    M both(79, "bob", "S1", R::AM_POST);
    EXPECT_EQ(63, both.GetType());
    EXPECT_EQ(KVATPMessage::ROUTABLE, both.GetFlags());
    EXPECT_EQ((std::vector<IdType>{{R::USERNAME, KVATUField::String},
                                   {R::SESSIONID, KVATUField::String},
                                   {R::ROUTE_TYPE, KVATUField::Byte},
                                   {R::CMD, KVATUField::UInt32}}),
              BodyIdsAndTypes(both));
    // Index 3 is CMD, behind user name, session id and route type.
    EXPECT_EQ(79u, BodyFields(both)[3].number);

    // A null user name leaves its field out; no empty text is written in its place. One of the two
    // names is enough.
    M sessionOnly(80, nullptr, "S1", R::AM_NOTIFY);
    EXPECT_EQ((std::vector<IdType>{
                  {R::SESSIONID, KVATUField::String}, {R::ROUTE_TYPE, KVATUField::Byte}, {R::CMD, KVATUField::UInt32}}),
              BodyIdsAndTypes(sessionOnly));

    // With neither name there is nobody to route for, and the constructor throws.
    ExpectRefusals({{"neither user nor session", [] { M m(79, nullptr, nullptr, R::AM_POST); }, 20006,
                     "Bad parameters for routable message"}});
}

// The descriptor an application hands over reaches the receiver whole, and
// what the receiver gives back is freed without a leak (LeakSanitizer).
TEST(KVATPUserDetailsMessage, DescriptorRoundTripThroughTheCatalogue)
{
    const char* values[] = {"red", "green", "blue"};
    KVATI_STRING_LIST_DESC list{3, values};
    // The two attributes differ in the optional parts: the first has three allowed values, is
    // marked modified and has a width; the second has a null list and zeros.
    KVATI_USER_ATTRIBUTE_DESC attributes[] = {{"colour", "c", "red", &list, 1, "look", 10},
                                              {"size", "s", "L", nullptr, 0, "fit", 0}};
    const KVATI_USER_DETAILS_DESC in{"ignored", "ignored", 4, 2, attributes};

    M sent(79, "bob", "S1", R::AM_POST);
    sent.SetUserDetails(in);
    // Both attributes share one TRADER_DETAILS field, and the force type follows in a field of its
    // own.
    EXPECT_EQ((std::vector<IdType>{{R::USERNAME, KVATUField::String},
                                   {R::SESSIONID, KVATUField::String},
                                   {R::ROUTE_TYPE, KVATUField::Byte},
                                   {R::CMD, KVATUField::UInt32},
                                   {M::TRADER_DETAILS, KVATUField::ByteStream},
                                   {M::USER_INFO_CAPTURE_FORCE_TYPE, KVATUField::UInt32}}),
              BodyIdsAndTypes(sent));

    std::unique_ptr<M> got = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(79u, got->GetCmd());
    // The names come from the routing fields, not from the descriptor.
    KVATI_USER_DETAILS_DESC* out = got->GetUserDetails().cloneStruct();
    EXPECT_STREQ("bob", out->userName);
    EXPECT_STREQ("S1", out->sessionId);
    EXPECT_EQ(4u, out->forceType);
    ASSERT_EQ(2u, out->numAttributes);
    for (unsigned int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(attributes[i].name, out->attributes[i].name);
        EXPECT_STREQ(attributes[i].key, out->attributes[i].key);
        EXPECT_STREQ(attributes[i].value, out->attributes[i].value);
        EXPECT_STREQ(attributes[i].group, out->attributes[i].group);
        EXPECT_EQ(attributes[i].modified, out->attributes[i].modified);
        EXPECT_EQ(attributes[i].width, out->attributes[i].width);
    }
    ASSERT_NE(nullptr, out->attributes[0].allowedValues);
    ASSERT_EQ(3u, out->attributes[0].allowedValues->count);
    EXPECT_STREQ("blue", out->attributes[0].allowedValues->strings[2]);
    // An attribute sent without allowed values comes back with a null list, not with an empty one,
    // so users of the struct must test the pointer.
    EXPECT_EQ(nullptr, out->attributes[1].allowedValues);
    // Frees the struct with everything nested in it; a plain delete of out would leave the
    // attributes and texts behind.
    KVATPUserDetails::destroyStruct(out);
}

TEST(KVATPUserDetailsMessage, ReceivedWithoutSessionIdGivesTheEmptyText)
{
    // A null session id writes no field, and the receiver's details then give an empty text for
    // it.
    M sent(79, "bob", nullptr, R::AM_NOTIFY);
    sent.SetUserDetails(Details({"a"}, 0));
    std::unique_ptr<M> got = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ("bob", got->GetUserDetails().getUserName().std());
    EXPECT_EQ("", got->GetUserDetails().getSessionId().std());
    EXPECT_EQ(0u, got->GetUserDetails().getForceType());
    EXPECT_EQ((std::vector<std::string>{"a"}), AttributeNames(got->GetUserDetails()));
}

// Decoding again starts afresh: details set on a decoded message add to
// what it held, never repeat it.
TEST(KVATPUserDetailsMessage, SetUserDetailsOnADecodedMessageAddsOnlyTheNewAttributes)
{
    M sent(79, "bob", "S1", R::AM_POST);
    sent.SetUserDetails(Details({"a", "b"}, 0));
    std::unique_ptr<M> got = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(2u, got->GetUserDetails().getAttributes().count);
    // Forces a second decode; attributes kept from the first would raise the count to 4.
    got->GetFieldData();
    EXPECT_EQ(2u, got->GetUserDetails().getAttributes().count);
    // Attributes accumulate while the force type is replaced: c joins behind a and b, and 0
    // becomes 7. The command is left as it was.
    got->SetUserDetails(Details({"c"}, 7));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), AttributeNames(got->GetUserDetails()));
    EXPECT_EQ(7u, got->GetUserDetails().getForceType());
    EXPECT_EQ(79u, got->GetCmd());
}

TEST(KVATPUserDetailsMessage, Descriptions)
{
    // These three share command 79. The route type decides which name table describes it: AM_POST
    // uses the user commands and AM_NOTIFY the system commands.
    M user(79, "bob", "S1", R::AM_POST);
    M system(79, "bob", "S1", R::AM_NOTIFY);
    M nameless(79, nullptr, "S1", R::AM_POST);
    ExpectDescriptions({
        {&user, KVATUMessage::Level2, std::string("User bob ") + KVATPNameMap::UserCommandToString(79)},
        {&system, KVATUMessage::Level2, std::string("User bob ") + KVATPNameMap::SystemCommandToString(79)},
        {&nameless, KVATUMessage::Level2, std::string("User Not Specified ") + KVATPNameMap::UserCommandToString(79)},
        {&user, KVATUMessage::Level3, ""},
        {&user, KVATUMessage::Level1, "User Details"},
        {&user, KVATUMessage::Level0, "User Details"},
    });
    // The rows above take their expected text from the name map and would follow a change in it;
    // this literal pins the wording itself.
    EXPECT_EQ("User bob Set User Details", user.Describe(KVATUMessage::Level2).std());
}

TEST(KVATPUserDetailsMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    // The types from which the command and the force type can be read. In the rows below, a field
    // of a type outside its set must give the text in the last column.
    const std::set<unsigned char> numbers = {KVATUField::Int16, KVATUField::UInt16, KVATUField::Int32,
                                             KVATUField::UInt32, KVATUField::DateTime};
    const NestedListField attribute(A::TRADER_ATTRIBUTE, {KVATPField::String(A::USER_ATTR_NAME, "a")});
    ExpectWrongTypesReadAsAbsent<M>(63,
                                    {
                                        {R::CMD, numbers, [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
                                        {M::USER_INFO_CAPTURE_FORCE_TYPE, numbers,
                                         [](M& m) { return std::to_string(m.GetUserDetails().getForceType()); }, "0"},
                                        {M::TRADER_DETAILS,
                                         {KVATUField::ByteStream},
                                         [](M& m) { return std::to_string(m.GetUserDetails().getAttributes().count); },
                                         "0"},
                                    });
    // CMD as Int16 is sign-extended.
    BuiltFrom<M> signedCmd({KVATPField::Int16(R::CMD, -1)}, KVATPMessage::ROUTABLE);
    // Zero extension would give 0xFFFF here; sign extension fills the upper half as well.
    EXPECT_EQ(0xFFFFFFFFu, signedCmd.GetCmd());
}

// Run under AddressSanitizer: damaged and cut frames, and a compressed value
// list whose bytes are corrupt, decode without reading out of bounds.
TEST(KVATPUserDetailsMessage, DamagedFramesAreSafe)
{
    KVTPtrSlist<KVATPUserAttribute> list;
    KVATPUserAttribute* a = new KVATPUserAttribute("colour", "c", "look");
    KVATPStringList values;
    // Forty equal texts make a long, repetitive value list, which is what gives the frame
    // compressed bytes to damage.
    for (int i = 0; i < 40; ++i)
        values.append(KVATUString("value"));
    a->setValueList(values);
    list.append(a);
    list.append(new KVATPUserAttribute("size", "s", "fit"));
    M sent(79, "bob", "S1", R::AM_POST);
    sent.SetUserDetails(KVATPUserDetails("u", "s", 3, list));
    // The message already holds its own encoding of the details, so the attributes can go before
    // the frame is made.
    list.clearAndDestroy();
    // The results are discarded: the calls are there to touch the decoded memory. cloneStruct
    // walks the attributes and their allowed values, and its result must be destroyed on each run
    // or the test itself would leak.
    ExpectDamagedFramesAreSafe<M>(FrameOf(sent), [](M& m) {
        m.GetCmd();
        KVATI_USER_DETAILS_DESC* d = m.GetUserDetails().cloneStruct();
        KVATPUserDetails::destroyStruct(d);
        TextOrNull(m.GetUsername());
        DescribeAtEveryLevel(m);
    });
}
