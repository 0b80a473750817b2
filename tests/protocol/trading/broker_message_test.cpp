/*
 * Builds broker messages in two ways, from descriptors through the writing constructors and from
 * raw wire fields through a receive helper, and checks either the written body or the legal entity
 * decoded from it. The written form is compared field by field, so order, wire type and omitted
 * values all count. The decoded form is read through GetLEInfo, which the tests also call again
 * after an append, because a repeated decode must not pile up users. The last tests feed wrong
 * wire types, damaged frames and a false field count. The descriptors at the top are shared and
 * are not changed by any test.
 */
#include "protocol/trading/broker_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPBrokerMessage K;
typedef KVATPRoutableMessage B;

constexpr uint8_t U8 = KVATUField::Byte;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t TEXT = KVATUField::String;

constexpr unsigned int kUpdate = 17;

// One user of each kind the writer tells apart: complete, without a login name, and with a name
// but nothing else set. The second is left off the wire, and the third is written as its USERNAME
// alone.
KVATI_USER_INFO_DESC g_users[3] = {
    {"ann", "Ann Smith", 1, 0x4, 11, "A1"},
    {nullptr, "Nobody", 1, 0, 12, nullptr},
    {"bob", nullptr, 0, 0, 0, nullptr},
};
// The entity declares 3 users, yet only 2 come out on the wire and after decoding, so expected
// counts are 2.
const KVATI_LE_INFO_DESC g_entity{42, "Big Bank", "BB", "BB01", 2, 3, g_users};

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// Routing fields that lead each written body here. 12 and 17 come from the constructor arguments,
// while the route type and destination are set by the message itself.
const std::vector<KVWritten> kHead = {
    {B::TS_ID, U32, "12"}, {B::ROUTE_TYPE, U8, "2"}, {B::DESTINATION, U8, "2"}, {B::CMD, U32, "17"}};

// The first list is taken by value, so kHead stays unchanged when fields are added behind it.
std::vector<KVWritten> Joined(std::vector<KVWritten> a, const std::vector<KVWritten>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Goes around the message's own writer, so a test can send orders and wire types that the
// constructors would not produce.
std::unique_ptr<K> ReceivedOf(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<K>(K::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

// "name|full|status|managed|number|code" of every decoded user.
std::vector<std::string> UsersOf(K& m)
{
    std::vector<std::string> out;
    // A message without an entity and an entity without users both give an empty list, so tests
    // that need the difference check GetLEInfo themselves.
    const KVATI_LE_INFO_DESC* le = m.GetLEInfo();
    for (uint32_t i = 0; le != nullptr && i < le->numUsers; ++i) {
        const KVATI_USER_INFO_DESC& u = le->users[i];
        out.push_back(TextOrNull(u.userName) + "|" + TextOrNull(u.fullUserName) + "|" + std::to_string(u.userStatus) +
                      "|" + std::to_string(u.managedUserType) + "|" + std::to_string(u.userNumber) + "|" +
                      TextOrNull(u.userCode));
    }
    return out;
}

}  // namespace

TEST(BrokerMessage, GoldenFieldOrders)
{
    K m(kUpdate, g_entity, 12);
    m.SetIsLastMessage(1);
    EXPECT_EQ(33, m.GetType());
    // 17 fields in all: 4 of routing, 5 for the entity, 6 for ann, 1 for bob and the closing
    // QUERY_COMPLETE. The user details carry no user id and belong to the USERNAME before them, so
    // their order is part of the format.
    EXPECT_EQ(Joined(kHead, {{K::LE_ID, U32, "42"},
                             {K::LE_NAME, TEXT, "Big Bank"},
                             {K::LE_SHORT_NAME, TEXT, "BB"},
                             {K::LE_CODE, TEXT, "BB01"},
                             {K::LE_LIST_PROPERTIES, U32, "2"},
                             {B::USERNAME, TEXT, "ann"},
                             {K::FULL_USERNAME, TEXT, "Ann Smith"},
                             {K::USER_STATUS, U8, "1"},
                             {K::MANAGED_USER_TYPE, U32, "4"},
                             {K::USER_NUMBER, U32, "11"},
                             {K::USER_CODE, TEXT, "A1"},
                             {B::USERNAME, TEXT, "bob"},
                             {K::QUERY_COMPLETE, U8, "1"}}),
              Body(m));

    // The values form: no users; unset texts and properties are left out.
    K bare(kUpdate, 42, nullptr, "BB", nullptr, 12, 0);
    // No QUERY_COMPLETE appears, because SetIsLastMessage was not called on this message.
    EXPECT_EQ(Joined(kHead, {{K::LE_ID, U32, "42"}, {K::LE_SHORT_NAME, TEXT, "BB"}}), Body(bare));

    // A null user array counts as empty; Add skips what cannot be decoded.
    KVATI_LE_INFO_DESC hollow = g_entity;
    // numUsers stays 3 while the array is null, so the writer must not go by the count alone.
    hollow.users = nullptr;
    K noUsers(kUpdate, hollow, 12);
    noUsers.Add(nullptr);
    noUsers.Add(&g_users[1]);
    // 9 is the 4 routing fields plus the 5 entity fields; neither call to Add contributed one.
    EXPECT_EQ(9u, Body(noUsers).size());
}

TEST(BrokerMessage, RoundTripsThroughTheCatalogue)
{
    K sent(kUpdate, g_entity, 12);
    sent.SetIsLastMessage(1);
    std::unique_ptr<K> in = RoundTrip<K>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(kUpdate, in->GetCmd());
    EXPECT_EQ(1, in->GetIsLastMessage());
    const KVATI_LE_INFO_DESC* le = in->GetLEInfo();
    ASSERT_NE(nullptr, le);
    EXPECT_EQ(42u, le->legalEntityId);
    EXPECT_STREQ("Big Bank", le->name);
    EXPECT_STREQ("BB", le->shortName);
    EXPECT_STREQ("BB01", le->code);
    EXPECT_EQ(2u, le->listProperties);
    // Values left out for bob come back as null texts and zeros, the same as they were in the
    // source descriptor.
    EXPECT_EQ((std::vector<std::string>{"ann|Ann Smith|1|4|11|A1", "bob|<null>|0|0|0|<null>"}), UsersOf(*in));

    // Decoding again after an append gives the same users, not more.
    *in << KVATPField::UInt32(0x7001, 1);
    // A decoder that added to its old list without clearing it would report 4 here.
    EXPECT_EQ(2u, in->GetLEInfo()->numUsers);
    // Runs the decode directly, with no further field appended. The texts are compared as well as
    // the count, so names that no longer match their users would show up.
    in->GetFieldData();
    EXPECT_EQ((std::vector<std::string>{"ann|Ann Smith|1|4|11|A1", "bob|<null>|0|0|0|<null>"}), UsersOf(*in));
}

TEST(BrokerMessage, UsersAsTheyArrive)
{
    std::vector<KVATPField> fields = {
        KVATPField::String(K::FULL_USERNAME, "orphan"),  // before any user: dropped
        KVATPField::UInt32(K::USER_NUMBER, 99),
    };
    // Each USERNAME opens a new user. Five in a row also show that users already stored keep their
    // names while the list grows.
    for (const char* name : {"u1", "u2", "u3", "u4", "u5"})
        fields.push_back(KVATPField::String(B::USERNAME, name));
    // A detail goes to the user opened last, so only u5 gets the status: 0x102 & 0xFF = 2.
    fields.push_back(KVATPField::UInt32(K::USER_STATUS, 0x102));  // the low 8 bits
    std::unique_ptr<K> m = ReceivedOf(fields);
    ASSERT_NE(nullptr, m->GetLEInfo());
    EXPECT_EQ((std::vector<std::string>{"u1|<null>|0|0|0|<null>", "u2|<null>|0|0|0|<null>", "u3|<null>|0|0|0|<null>",
                                        "u4|<null>|0|0|0|<null>", "u5|<null>|2|0|0|<null>"}),
              UsersOf(*m));
    // The id belongs to the routable base message, but here it repeats once per user, so the base
    // getter must not pick up one of those names.
    EXPECT_EQ(nullptr, m->GetUsername()) << "USERNAME stays with the users";

    // USER_STATUS only from a Byte or a UInt32.
    const struct {
        KVATPField status;
        unsigned int expected;
    } rows[] = {
        {KVATPField::Byte(K::USER_STATUS, 3), 3},  {KVATPField::UInt32(K::USER_STATUS, 0x1FFu), 0xFF},
        {KVATPField::Char(K::USER_STATUS, 4), 0},  {KVATPField::UInt16(K::USER_STATUS, 4), 0},
        {KVATPField::Int32(K::USER_STATUS, 4), 0}, {KVATPField::String(K::USER_STATUS, "4"), 0},
    };
    // 0x1FF shows the cut to 8 bits again, giving 0xFF. The four types that are not accepted leave
    // the status at 0.
    for (const auto& r : rows) {
        std::unique_ptr<K> one = ReceivedOf({KVATPField::String(B::USERNAME, "u"), r.status});
        // A status of the wrong type must not cost the user itself.
        ASSERT_EQ(1u, one->GetLEInfo()->numUsers);
        // The cast makes the failure message show the wire type as a number.
        EXPECT_EQ(r.expected, one->GetLEInfo()->users[0].userStatus) << int(r.status.TypeByte());
    }

    // QUERY_COMPLETE from the low 8 bits of any integer.
    EXPECT_EQ(1, ReceivedOf({KVATPField::UInt32(K::QUERY_COMPLETE, 0x101)})->GetIsLastMessage());
    // A body without fields holds no legal entity.
    std::unique_ptr<K> empty = ReceivedOf({});
    // The result is a null pointer and not a zeroed descriptor, so callers have to test it before
    // reading, as UsersOf does.
    EXPECT_EQ(nullptr, empty->GetLEInfo());
}

TEST(BrokerMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<K>;
    // Type bytes accepted for the number fields below; a value sent with another type must read as
    // 0.
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> text = {KVATUField::String};
    // Turns a reader of the descriptor into a reader of the message. It dereferences GetLEInfo
    // unchecked, so the body under test must hold at least one field that creates the entity.
    auto le = [](std::string (*part)(const KVATI_LE_INFO_DESC&)) {
        return [part](K& m) { return part(*m.GetLEInfo()); };
    };
    // Reads users[0] unchecked and therefore needs a body that opens a user first.
    auto user = [](std::string (*part)(const KVATI_USER_INFO_DESC&)) {
        return [part](K& m) { return part(m.GetLEInfo()->users[0]); };
    };
    // Each row gives a field id, the wire types it accepts, how to read it back and the text
    // expected when the type is wrong.
    const std::vector<D> fields = {
        {B::CMD, numbers, [](K& m) { return std::to_string(m.GetCmd()); }, "0"},
        {K::LE_ID, numbers, le([](const KVATI_LE_INFO_DESC& e) { return std::to_string(e.legalEntityId); }), "0"},
        {K::LE_NAME, text, le([](const KVATI_LE_INFO_DESC& e) { return TextOrNull(e.name); }), "<null>"},
        {K::LE_SHORT_NAME, text, le([](const KVATI_LE_INFO_DESC& e) { return TextOrNull(e.shortName); }), "<null>"},
        {K::LE_CODE, text, le([](const KVATI_LE_INFO_DESC& e) { return TextOrNull(e.code); }), "<null>"},
        {K::LE_LIST_PROPERTIES, numbers,
         le([](const KVATI_LE_INFO_DESC& e) { return std::to_string(e.listProperties); }), "0"},
        {K::FULL_USERNAME, text, user([](const KVATI_USER_INFO_DESC& u) { return TextOrNull(u.fullUserName); }),
         "<null>"},
        {K::MANAGED_USER_TYPE, numbers,
         user([](const KVATI_USER_INFO_DESC& u) { return std::to_string(u.managedUserType); }), "0"},
        {K::USER_NUMBER, numbers, user([](const KVATI_USER_INFO_DESC& u) { return std::to_string(u.userNumber); }),
         "0"},
        {K::USER_CODE, text, user([](const KVATI_USER_INFO_DESC& u) { return TextOrNull(u.userCode); }), "<null>"},
    };
    // The extra USERNAME field gives the user readers a users[0] to look at even when the tested
    // field is ignored.
    ExpectWrongTypesReadAsAbsent<K>(K::MESSAGE_TYPE, fields, {KVATPField::String(B::USERNAME, "u")});
    // A user name of another type still opens a user, without a name.
    ExpectWrongTypesReadAsAbsent<K>(
        K::MESSAGE_TYPE,
        {D{B::USERNAME, text, user([](const KVATI_USER_INFO_DESC& u) { return TextOrNull(u.userName); }), "<null>"}});
}

TEST(BrokerMessage, Descriptions)
{
    K m(kUpdate, g_entity, 12);
    K unnamed(kUpdate, 7, nullptr, nullptr, nullptr, 12, 0);
    std::unique_ptr<K> empty = ReceivedOf({});
    const std::string command = KVATPNameMap::SystemCommandToString(kUpdate);
    const std::string properties = std::string(KVATPNameMap::BrokerListPropertiesToString(2, false));
    // numUsers=2 counts the users actually carried, not the 3 in g_entity. A missing name leaves
    // two spaces after the id, and a body without fields reads as command 0. The Level3 row calls
    // the base class by its qualified name, so it checks that this level is left to the base.
    ExpectDescriptions({
        {&m, KVATUMessage::Level1, command},
        {&m, KVATUMessage::Level2, command + " 42 Big Bank numUsers=2 " + properties},
        {&unnamed, KVATUMessage::Level2,
         command + " 7  numUsers=0 " + std::string(KVATPNameMap::BrokerListPropertiesToString(0, false))},
        {empty.get(), KVATUMessage::Level2,
         std::string(KVATPNameMap::SystemCommandToString(0)) + " (missing LE Info) "},
        {&m, KVATUMessage::Level3, std::string(m.KVATPRoutableMessage::Describe(KVATUMessage::Level3))},
    });
    // The rows above take this text from the name map, so a changed map would go unnoticed there;
    // this line fixes the wording for properties 2.
    EXPECT_EQ("Checkout Disabled", properties);
}

TEST(BrokerMessage, HostileBodiesAreSafe)
{
    K sent(kUpdate, g_entity, 12);
    sent.SetIsLastMessage(1);
    // Visits each decoded user, the last-message flag and the descriptions at every level, so a
    // bad pointer or count from a damaged body would be used and not just stored.
    const auto readAll = [](K& m) {
        UsersOf(m);
        m.GetIsLastMessage();
        DescribeAtEveryLevel(m);
    };
    ExpectDamagedFramesAreSafe<K>(FrameOf(sent), readAll);

    // A header that counts far more fields than the body holds.
    const KVATUByteStream& body = sent.GetByteStream();
    // The same bytes with a declared count of 60000 in place of the real 17.
    const KVATUByteStream inflated(body.GetData(), body.GetStreamSize(), 60000);
    std::unique_ptr<K> m = ReceiveFrame<K>(FrameFromBody(K::MESSAGE_TYPE, inflated, KVATPMessage::ROUTABLE));
    ASSERT_NE(nullptr, m);
    readAll(*m);
    // Decoding has to stop where the bytes end and still keep the users read up to there.
    EXPECT_EQ(2u, m->GetLEInfo()->numUsers);
}
