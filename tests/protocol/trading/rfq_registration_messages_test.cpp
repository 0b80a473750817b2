/*
 * Checks the two messages of an RFQ registration, the request and its reply, together with the
 * timeout rules that the reply carries as nested lists. Sent messages are compared field by field
 * with the expected wire form, then read back through the getters, also from mistyped, repeated
 * and damaged input. In the request the full user name and the legal entity names travel
 * enciphered and zero-terminated. In the reply, fields that were not received fall back to
 * defaults, some of which are not zero. The helpers at the top build the messages and turn streams
 * and rules into comparable values.
 */
#include "protocol/trading/rfq_registration_messages.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/status_info.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KVATPDDDetailsDesc D;
typedef KVATPRegisterRFQMessage R;
typedef KVATPRegisterRFQReplyMessage Y;

// The descriptions print these two words in decimal: 0x00050002 is 5 * 65536 + 2 = 327682, and
// 0x00500002 is 80 * 65536 + 2 = 5242882.
const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    BUF = KVATUField::Buffer,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

constexpr unsigned int kRegister = 28;
constexpr unsigned short kCmd = KVATPDDFields::CMD;

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// The first list is taken by value, so a shared constant such as kRouting can be passed and stays
// as it was.
std::vector<KVWritten> Joined(std::vector<KVWritten> a, const std::vector<KVWritten>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// XORs each byte with the key, starting the key again when it runs out. The operation is its own
// inverse, so a second pass would restore the text. The result may hold zero bytes, so use its
// size and not a C string length.
std::string Enciphered(const std::string& text)
{
    const unsigned char* key = KVATUField::EncryptionKey();
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ key[i % KVATUField::sm_uiEncryptionKeyLen]);
    return out;
}

// Keeps the terminating zero as part of the string, because it is enciphered and sent with the
// name: "BKA" gives 4 bytes. The text must not be null.
std::string WithZero(const char* text) { return std::string(text, std::strlen(text) + 1); }

// The routing fields that come first in a registration. A nested list is shown as its number of
// fields in braces, so "{2}" is a list of two.
const std::vector<KVWritten> kRouting = {{KVATPRoutableMessage::TS_SESSION_LIST, LIST, "{2}"},
                                         {KVATPRoutableMessage::SESSIONID, TEXT, "S1"},
                                         {KVATPRoutableMessage::TS_ID, U32, "12"},
                                         {KVATPRoutableMessage::ROUTE_TYPE, U8, "1"}};

// Fixes everything but the four texts. Any of these may be null, and its field is then left out of
// the message.
R Registration(const char* full, const char* name, const char* shortName, const char* user)
{
    return R(kRegister, 44, 0x12345, 9, full, name, shortName, "S1", kTs, 12, user, 1040);
}

std::vector<KVWritten> RulesOf(const D& d)
{
    // Packs the rules straight into a stream, with no message around them, so only their own
    // fields are seen.
    return Written([&](KVATUByteStream& s) { d.pack(s); });
}

// Writes the fields into a body in the given order and receives it as message M. This allows
// bodies that the constructors do not write, such as a name without its terminating zero.
template <class M>
std::unique_ptr<M> ReceivedOf(const std::vector<KVATPField>& fields)
{
    KVATUByteStream body;
    for (const KVATPField& f : fields)
        f >> body;
    return ReceiveBody<M>(M::MESSAGE_TYPE, body, KVATPMessage::ROUTABLE);
}

// Gives maximum/minimum/increment, the order of the constructor arguments. On the wire the minimum
// goes first, so the two orders must not be confused.
std::string Rules(const D& d)
{
    return std::to_string(d.maxTimeout()) + "/" + std::to_string(d.minTimeout()) + "/" +
           std::to_string(d.timeoutIncrement());
}

}  // namespace

// ---------------------------------------------------------------- timeout rules

TEST(DDDetailsDesc, RulesAreWrittenMinimumFirstAndOnlyWhenSet)
{
    // Zero means that a rule is not set. Rules never given and rules given as zero therefore both
    // write nothing.
    EXPECT_TRUE(RulesOf(D()).empty());
    EXPECT_TRUE(RulesOf(D(0, 0, 0)).empty());
    EXPECT_EQ((std::vector<KVWritten>{{D::TIMEOUT_INCREMENT, U32, "5"}}), RulesOf(D(0, 0, 5)));
    EXPECT_EQ((std::vector<KVWritten>{
                  {D::MIN_TIMEOUT, U32, "10"}, {D::MAX_TIMEOUT, U32, "30"}, {D::TIMEOUT_INCREMENT, U32, "5"}}),
              RulesOf(D(30, 10, 5)));
    const KVATI_DD_DETAILS_DESC s = D(30, 10, 5).getAsStruct();
    EXPECT_EQ(30u, s.maxTimeout);
    EXPECT_EQ(10u, s.minTimeout);
    EXPECT_EQ(5u, s.timeoutIncrement);
    D d(1, 2, 3);
    d.clear();
    EXPECT_EQ("0/0/0", Rules(d));
}

TEST(DDDetailsDesc, OnlyANestedListHoldsRules)
{
    // One good rule, one field with an unrelated id, and a minimum sent as text. Over the starting
    // rules 7/8/9 only the maximum is replaced, which gives 40/8/9.
    const ListField list(0xFBBE, {KVATPField::UInt32(D::MAX_TIMEOUT, 40), KVATPField::String(0x7001, "x"),
                                  KVATPField::String(D::MIN_TIMEOUT, "1")});
    D d(7, 8, 9);
    // The result tells only that the field was a nested list. It is true here although one rule
    // inside had the wrong type.
    EXPECT_TRUE(d.decode(list));
    EXPECT_EQ("40/8/9", Rules(d)) << "a rule of another type leaves the rule";
    // A field that is not a list is turned down and must leave the rules from the earlier decode
    // in place.
    EXPECT_FALSE(d.decode(KVATPField::UInt32(0xFBBE, 3)));
    EXPECT_EQ("40/8/9", Rules(d));

    // A list that counts more fields than its bytes hold.
    KVATUByteStream s;
    KVATPField::UInt32(D::MAX_TIMEOUT, 50) >> s;
    // The stream claims nine fields while its bytes hold one.
    KVATUByteStream lying(s.GetData(), s.GetStreamSize(), 9);
    KVATUByteStream copy(lying);
    const KVATPField over(0xFBBE, copy, KVATUField::NotCompressed);
    // Decoding keeps what it could read before the bytes ran out: the maximum becomes 50, and the
    // other two rules stay at 8 and 9.
    EXPECT_TRUE(d.decode(over));
    EXPECT_EQ("50/8/9", Rules(d));
}

// ---------------------------------------------------------------- registration

TEST(RegisterRFQMessage, GoldenRegistrationWithAndWithoutNames)
{
    // The permissions 0x12345 show as 74565 in decimal. The user name goes as plain text, while
    // the other three names go as enciphered buffers that include their terminating zero.
    EXPECT_EQ(Joined(kRouting, {{kCmd, U32, "28"},
                                {R::LE_ID, U32, "44"},
                                {R::RFQ_PERMISSIONS, U32, "74565"},
                                {R::RFQ_USER_TIER_ID, U16, "9"},
                                {KVATPDDFields::USERNAME, TEXT, "ann"},
                                {R::FULL_USERNAME, BUF, Enciphered(WithZero("Ann Smith"))},
                                {R::LE_NAME, BUF, Enciphered(WithZero("Bank A"))},
                                {R::LE_SHORT_NAME, BUF, Enciphered(WithZero("BKA"))},
                                {R::IDENT_SDK_VERSION_ID, U32, "1040"}}),
              Body(Registration("Ann Smith", "Bank A", "BKA", "ann")));
    // Null names write no field at all, not an empty one. The numeric fields are written in both
    // cases.
    EXPECT_EQ(Joined(kRouting, {{kCmd, U32, "28"},
                                {R::LE_ID, U32, "44"},
                                {R::RFQ_PERMISSIONS, U32, "74565"},
                                {R::RFQ_USER_TIER_ID, U16, "9"},
                                {R::IDENT_SDK_VERSION_ID, U32, "1040"}}),
              Body(Registration(nullptr, nullptr, nullptr, nullptr)));
    // The null here is the session id, in the place where Registration passes "S1". Unlike the
    // names it is required, so the constructor throws.
    const KVThrown e = ErrorOf([] { R(kRegister, 1, 2, 3, "a", "b", "c", nullptr, kTs, 12, "u", 1); });
    EXPECT_EQ(20006, e.code) << e;
    EXPECT_EQ("Bad parameters for message", e.text);
}

TEST(RegisterRFQMessage, ARegistrationRoundTripsWithItsNamesDeciphered)
{
    R sent = Registration("Ann Smith", "Bank A", "BKA", "ann");
    std::unique_ptr<R> m = RoundTrip<R>(sent);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(kRegister, m->GetCmd());
    EXPECT_STREQ("ann", m->GetUsername());
    EXPECT_EQ(44u, m->GetLegalEntityId());
    EXPECT_EQ(0x12345u, m->GetRFQPermissions());
    EXPECT_EQ(9, m->GetRFQUserTierId());
    EXPECT_EQ(1040u, m->GetAPIVersionId());
    EXPECT_STREQ("Ann Smith", m->GetFullUsername());
    EXPECT_STREQ("Bank A", m->GetLegalEntityName());
    EXPECT_STREQ("BKA", m->GetLEShortName());
    EXPECT_EQ(12u, m->GetTsId());
    // The session id is compared as a whole, so both of its words must survive the trip.
    EXPECT_TRUE(m->GetTsSessionId() == kTs);

    R bare = Registration(nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<R> b = RoundTrip<R>(bare);
    // The absent values differ: a user name that was not sent reads as null, but the three
    // enciphered names read as empty strings. Callers must check only the former for null.
    EXPECT_EQ(nullptr, b->GetUsername());
    EXPECT_STREQ("", b->GetFullUsername());
    EXPECT_STREQ("", b->GetLegalEntityName());
    EXPECT_STREQ("", b->GetLEShortName());
}

TEST(RegisterRFQMessage, AnUnterminatedNameIsCopiedUpToTheEndOfItsValue)
{
    // The value is four enciphered bytes with no end mark. The getter must stop at the length of
    // the field and still return a terminated string.
    const std::string bytes = Enciphered("Full");  // no zero
    std::unique_ptr<R> m = ReceivedOf<R>(
        {KVATPField::Buffer(R::FULL_USERNAME, bytes.data(), 4, false), KVATPField::Buffer(R::LE_NAME, "", 0, false)});
    EXPECT_STREQ("Full", m->GetFullUsername());
    // A buffer of length zero counts as an empty name.
    EXPECT_STREQ("", m->GetLegalEntityName());
}

TEST(RegisterRFQMessage, EveryWrongWireTypeGivesItsAbsentValue)
{
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    // The enciphered names are accepted as a string as well as a buffer, whereas the user name is
    // accepted only as a string.
    const std::set<unsigned char> names = {KVATUField::String, KVATUField::Buffer};
    ExpectWrongTypesReadAsAbsent<R>(
        R::MESSAGE_TYPE,
        {{kCmd, numbers, [](R& m) { return std::to_string(m.GetCmd()); }, "0"},
         {KVATPDDFields::USERNAME, {KVATUField::String}, [](R& m) { return TextOrNull(m.GetUsername()); }, "<null>"},
         {R::LE_ID, numbers, [](R& m) { return std::to_string(m.GetLegalEntityId()); }, "0"},
         {R::RFQ_PERMISSIONS, numbers, [](R& m) { return std::to_string(m.GetRFQPermissions()); }, "0"},
         {R::RFQ_USER_TIER_ID, numbers, [](R& m) { return std::to_string(m.GetRFQUserTierId()); }, "0"},
         {R::IDENT_SDK_VERSION_ID, numbers, [](R& m) { return std::to_string(m.GetAPIVersionId()); }, "0"},
         {R::FULL_USERNAME, names, [](R& m) { return std::string(m.GetFullUsername()); }, ""},
         {R::LE_NAME, names, [](R& m) { return std::string(m.GetLegalEntityName()); }, ""},
         {R::LE_SHORT_NAME, names, [](R& m) { return std::string(m.GetLEShortName()); }, ""}});
}

TEST(RegisterRFQMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    R sent = Registration("Ann Smith", "Bank A", "BKA", "ann");
    std::unique_ptr<R> m = RoundTrip<R>(sent);
    // The first read decodes and deciphers the names. As the cipher is its own inverse, a second
    // pass over bytes already deciphered would scramble them, so the reads after the append must
    // still give plain text.
    ASSERT_STREQ("Bank A", m->GetLegalEntityName());
    *m << KVATPField::UInt32(0x7001, 1);
    EXPECT_STREQ("Bank A", m->GetLegalEntityName());
    EXPECT_STREQ("Ann Smith", m->GetFullUsername());
    // Asks for the field data again, after which the names not read so far must come out right
    // too.
    m->GetFieldData();
    EXPECT_STREQ("BKA", m->GetLEShortName());
    EXPECT_STREQ("ann", m->GetUsername());
}

// ---------------------------------------------------------------- reply

TEST(RegisterRFQReplyMessage, GoldenReplyAndItsAppenders)
{
    const KVATI_CMD_STATUS_DESC status = {3, "refused"};
    Y m(kRegister, 0x1005, 12, &status, 1000.0);
    // What the constructor alone writes. The features 0x1005 show as 4101 in decimal. The same
    // list is used again below, as the appenders must add behind it and change nothing in it.
    const std::vector<KVWritten> head = {
        {KVATPRoutableMessage::TS_ID, U32, "12"},     {KVATPRoutableMessage::ROUTE_TYPE, U8, "2"},
        {KVATPRoutableMessage::DESTINATION, U8, "2"}, {kCmd, U32, "28"},
        {KVATPStatusInfo::CMDSTATUS, I32, "3"},       {KVATPStatusInfo::STATUSTEXT, TEXT, "refused"},
        {Y::RFQ_SERVER_FEATURES, U32, "4101"},        {Y::MINIMUM_SIZE, DEC, "1000"}};
    EXPECT_EQ(head, Body(m));
    m.PackWEXAInfoFields(0.5);
    // A count of 0 writes no field, so only the second call, with 3, shows up below.
    m.PackAnonymousCalloutLE(0);
    m.PackAnonymousCalloutLE(3);
    // Rules that are all zero write no list, not an empty one. That leaves one DD_RFQ_DETAILS
    // field, from the next call.
    m.PackRFQDetails(D(0, 0, 0));
    m.PackRFQDetails(D(0, 0, 5));
    m.PackQuoteDetails(D(30, 10, 5));
    const std::vector<KVATPField> fields = FieldsOf(m);
    EXPECT_EQ(Joined(head, {{Y::VALID_WEXA_SPREAD, DEC, "0.5"},
                            {Y::MIN_ANONYMOUS_CALLOUT_LE, U32, "3"},
                            {Y::DD_RFQ_DETAILS, LIST, "{1}"},
                            {Y::DD_QUOTE_DETAILS, LIST, "{3}"}}),
              Body(m));
    // Index 10 is the RFQ details list: the head takes 0 to 7, the spread is 8 and the callout
    // count is 9. Adding a field to the head shifts this index.
    EXPECT_EQ((std::vector<KVWritten>{{D::TIMEOUT_INCREMENT, U32, "5"}}), NestedWritten(fields[10]));

    const KVATI_CMD_STATUS_DESC silent = {0, nullptr};
    // A status with a null text must leave the text field out altogether. The loop looks through
    // every field of the body for it.
    for (const KVWritten& w : Body(Y(kRegister, 0, 12, &silent, 0.0)))
        EXPECT_NE(KVATPStatusInfo::STATUSTEXT, w.id);
    // The reply needs a status, unlike the rank message, and refuses a minimum size that is not a
    // number while it is being built.
    ExpectRefusals({
        {"no status", [] { Y(kRegister, 0, 12, nullptr, 0.0); }, 20006,
         "Bad parameters for register RFQ reply message"},
        {"NaN minimum size", [&] { Y(kRegister, 0, 12, &silent, std::numeric_limits<double>::quiet_NaN()); }, 10019,
         "is NaN [64502]"},
    });
    // The spread is checked in the same way when it is appended to a finished reply.
    const KVThrown wexa = ErrorOf([&] { m.PackWEXAInfoFields(std::numeric_limits<double>::quiet_NaN()); });
    EXPECT_EQ(10019, wexa.code) << wexa;
}

TEST(RegisterRFQReplyMessage, AReplyRoundTripsAndWhatItLeavesOutKeepsItsDefault)
{
    const KVATI_CMD_STATUS_DESC status = {3, "refused"};
    Y sent(kRegister, 0x1005, 12, &status, 1000.0);
    std::unique_ptr<Y> bare = RoundTrip<Y>(sent);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(kRegister, bare->GetCmd());
    EXPECT_EQ(3, bare->GetCmdStatus()->status);
    EXPECT_STREQ("refused", bare->GetCmdStatus()->text);
    EXPECT_EQ(0x1005u, bare->GetServerFeatures());
    EXPECT_EQ(1000.0, bare->GetMinimumSize());
    EXPECT_EQ(0.0, bare->GetValidWEXASpread());
    // From here on the values are defaults of the receiving side, since the reply carried none of
    // these fields. A callout count of 2 therefore does not show that the server sent one.
    EXPECT_EQ(2u, bare->GetAnonymousCalloutLE());
    EXPECT_EQ("18/15/5", Rules(bare->GetRFQDetails()));
    EXPECT_EQ("180/5/5", Rules(bare->GetQuoteDetails()));

    // The same message is extended after it was already sent once. The second trip must carry the
    // old fields and the new ones.
    sent.PackWEXAInfoFields(0.25);
    sent.PackAnonymousCalloutLE(4);
    sent.PackRFQDetails(D(30, 10, 5));
    sent.PackQuoteDetails(D(0, 0, 7));
    std::unique_ptr<Y> full = RoundTrip<Y>(sent);
    EXPECT_EQ(0.25, full->GetValidWEXASpread());
    EXPECT_EQ(4u, full->GetAnonymousCalloutLE());
    EXPECT_EQ("30/10/5", Rules(full->GetRFQDetails()));
    // Only the increment 7 was written, because zero rules are left out. The receiver keeps its
    // default maximum 180 and minimum 5, so a sender cannot set a rule to zero this way.
    EXPECT_EQ("180/5/7", Rules(full->GetQuoteDetails()));
}

TEST(RegisterRFQReplyMessage, EveryWrongWireTypeGivesItsAbsentValue)
{
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> decimal = {KVATUField::Decimal};
    // The absent value is the default of the field, not zero throughout: 2 for the callout count,
    // 18/15/5 and 180/5/5 for the two sets of rules.
    ExpectWrongTypesReadAsAbsent<Y>(
        Y::MESSAGE_TYPE,
        {{kCmd, numbers, [](Y& m) { return std::to_string(m.GetCmd()); }, "0"},
         {KVATPStatusInfo::CMDSTATUS, numbers, [](Y& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
         {KVATPStatusInfo::STATUSTEXT,
          {KVATUField::String},
          [](Y& m) { return TextOrNull(m.GetCmdStatus()->text); },
          "<null>"},
         {Y::RFQ_SERVER_FEATURES, numbers, [](Y& m) { return std::to_string(m.GetServerFeatures()); }, "0"},
         {Y::VALID_WEXA_SPREAD, decimal, [](Y& m) { return std::to_string(m.GetValidWEXASpread()); }, "0.000000"},
         {Y::MINIMUM_SIZE, decimal, [](Y& m) { return std::to_string(m.GetMinimumSize()); }, "0.000000"},
         {Y::MIN_ANONYMOUS_CALLOUT_LE, numbers, [](Y& m) { return std::to_string(m.GetAnonymousCalloutLE()); }, "2"},
         {Y::DD_RFQ_DETAILS, {KVATUField::ByteStream}, [](Y& m) { return Rules(m.GetRFQDetails()); }, "18/15/5"},
         {Y::DD_QUOTE_DETAILS, {KVATUField::ByteStream}, [](Y& m) { return Rules(m.GetQuoteDetails()); }, "180/5/5"}});
}

TEST(RegisterRFQReplyMessage, DecodingAgainStartsFromTheDefaults)
{
    // The quote details list holds only a maximum, so 90 replaces 180 and the other two rules keep
    // their defaults.
    std::unique_ptr<Y> m = ReceivedOf<Y>({KVATPField::UInt32(Y::MIN_ANONYMOUS_CALLOUT_LE, 6),
                                          ListField(Y::DD_QUOTE_DETAILS, {KVATPField::UInt32(D::MAX_TIMEOUT, 90)})});
    EXPECT_EQ(6u, m->GetAnonymousCalloutLE());
    EXPECT_EQ("90/5/5", Rules(m->GetQuoteDetails()));
    // Appends a second quote details list, holding only the minimum 1, to a message that was
    // already decoded.
    m->PackQuoteDetails(D(0, 1, 0));
    // Both lists count, in their order: the defaults 180/5/5 become 90/5/5 and then 90/1/5.
    EXPECT_EQ("90/1/5", Rules(m->GetQuoteDetails())) << "the second list is read over the defaults again";
    EXPECT_EQ(6u, m->GetAnonymousCalloutLE());
    m->GetFieldData();
    EXPECT_EQ("18/15/5", Rules(m->GetRFQDetails()));
}

TEST(RFQRegistrationMessages, CreatorsAndDamagedFrames)
{
    for (unsigned short type : {R::MESSAGE_TYPE, Y::MESSAGE_TYPE}) {
        SCOPED_TRACE(type);
        KVATPProtocol& p = KVATPProtocol::Instance();
        // Each creator must refuse a type other than its own. The unique_ptr frees the message
        // should the creator return one instead of throwing, so a failing test does not leak.
        const KVThrown e = ErrorOf([&] { std::unique_ptr<KVATUMessage>(p.GetMessageDesc(type)->GetCreator()(3)); });
        EXPECT_EQ(20002, e.code) << e;
        EXPECT_EQ("Invalid message type [3] Expecting [" + std::to_string(type) + "]", e.text);
    }
    R registration = Registration("Ann Smith", "Bank A", "BKA", "ann");
    // The reads make the message decode and decipher its names. Their results are dropped, as
    // damaged input has no expected values.
    ExpectDamagedFramesAreSafe<R>(FrameOf(registration), [](R& m) {
        TextOrNull(m.GetUsername());
        std::string(m.GetFullUsername());
        std::string(m.GetLegalEntityName());
        DescribeAtEveryLevel(m);
    });
    const KVATI_CMD_STATUS_DESC status = {3, "refused"};
    Y reply(kRegister, 0x1005, 12, &status, 1000.0);
    // Both lists are packed so that the frame to be damaged contains nested streams as well as
    // plain fields.
    reply.PackRFQDetails(D(30, 10, 5));
    reply.PackQuoteDetails(D(60, 10, 5));
    ExpectDamagedFramesAreSafe<Y>(FrameOf(reply), [](Y& m) {
        TextOrNull(m.GetCmdStatus()->text);
        Rules(m.GetRFQDetails());
        DescribeAtEveryLevel(m);
    });
}

TEST(RFQRegistrationMessages, Descriptions)
{
    R registration = Registration(nullptr, nullptr, nullptr, "ann");
    const KVATI_CMD_STATUS_DESC status = {0, nullptr};
    Y reply(kRegister, 0x1005, 12, &status, 1000.0);
    reply.PackWEXAInfoFields(0.5);
    reply.PackAnonymousCalloutLE(3);
    // Command 28 is looked up in two tables: the request describes itself with the user command
    // text, the reply with the system command text.
    const std::string user = KVATPNameMap::UserCommandToString(kRegister);
    const std::string system = KVATPNameMap::SystemCommandToString(kRegister);
    ExpectDescriptions({
        {&registration, KVATUMessage::Level1, user},
        {&registration, KVATUMessage::Level2, user},
        {&registration, KVATUMessage::Level3, "TS Post S1 TS:12 Id:327682:5242882"},
        {&registration, KVATUMessage::Level0, "Register RFQ"},
        {&reply, KVATUMessage::Level1, system},
        {&reply, KVATUMessage::Level2,
         system + " RFQ Server Features " + KVATPNameMap::RFQServerFeaturesToString(0x1005, false).c_str() +
             " 0.5 Min Anonymous Callout LE  3 Minimum Size  1000"},
        {&reply, KVATUMessage::Level3, "TS Notify TS:12"},
        {&reply, KVATUMessage::Level0, "Register RFQ Reply"},
    });
}
