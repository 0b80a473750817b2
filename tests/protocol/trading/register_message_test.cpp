/*
 * Covers two messages: a register message, which carries a system id and an optional source, and a
 * routable register broker message, which serves as both request (command 7) and reply (command
 * 8). The tests build them, compare the written fields, and read them back through RoundTrip.
 * BrokerOf goes around the constructors and delivers chosen fields directly, which allows wire
 * types that the constructors don't write. The broker's full name needs the most care: it is sent
 * enciphered with its closing zero, and must come back as readable text from several encodings.
 */
#include "protocol/trading/register_message.h"

#include "protocol/core/enciphered_names.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPRegisterMessage G;
typedef KVATPRegisterBrokerMessage RB;
typedef KVATPRoutableMessage B;

constexpr uint8_t U8 = KVATUField::Byte;
constexpr uint8_t I32 = KVATUField::Int32;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t TEXT = KVATUField::String;
constexpr uint8_t LIST = KVATUField::ByteStream;
// The flag shares one byte with the wire type, so an enciphered buffer compares unequal to a plain
// Buffer.
constexpr uint8_t SECRET_BUF = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;

// With a zero second half, the session list is written as "{1}"; the post message tests use two
// non-zero halves and expect "{2}".
const KVATPTSSessionId kTs(0x00050002u, 0u);

KVATPUserInfo Trader() { return KVATPUserInfo(KVATUString("trader1"), 0); }

KVATPIdentInfo BrokerIdent()
{
    KVATPIdentInfo ident;
    // Just the first two texts are set, and the three null ones leave no field: the golden request
    // ends with the company and the application. The texts are literals, so they outlive the local
    // struct.
    const KVATI_IDENTIFICATION_DESC d{"Acme", "Desk", nullptr, nullptr, nullptr};
    ident.setExternalIdent(d);
    return ident;
}

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

std::unique_ptr<RB> BrokerOf(const std::vector<KVATPField>& fields)
{
    // The ROUTABLE flag is passed by hand because no constructor runs to set it.
    return ReceiveFields<RB>(RB::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

}  // namespace

// ---------------------------------------------------------------- register

TEST(RegisterMessage, WritesTheSourceOnlyWhenGiven)
{
    // The source is optional: a null one is left out of the body, not written as an empty text.
    // The flags are 0, as this message, unlike the broker one, is not routable and has no routing
    // fields in front.
    G full(12, "feed");
    G bare(12, nullptr);
    EXPECT_EQ(9, full.GetType());
    EXPECT_EQ(0, full.GetFlags());
    EXPECT_EQ((std::vector<KVWritten>{{G::TS_ID, U32, "12"}, {G::TS_SOURCE, TEXT, "feed"}}), Body(full));
    EXPECT_EQ((std::vector<KVWritten>{{G::TS_ID, U32, "12"}}), Body(bare));

    std::unique_ptr<G> in = RoundTrip<G>(full);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(12u, in->GetTradingSystem());
    EXPECT_STREQ("feed", in->GetSource());
    // A source that was not sent reads as null, so a caller can tell it from an empty one. The
    // temporary message lasts to the end of the statement, which is long enough for this
    // comparison.
    EXPECT_EQ(nullptr, RoundTrip<G>(bare)->GetSource());

    // Decoding again after an append starts afresh and leaves the position at the end.
    *in << KVATPField::UInt32(0x7001, 1);
    EXPECT_EQ(12u, in->GetTradingSystem());
    // Two fields were sent and one appended, so both sides are 3. If decoding left the position
    // earlier, a later user of the stream would start in the middle of the fields.
    EXPECT_EQ(in->GetNumFields(), in->GetByteStream().GetIndex());
}

TEST(RegisterMessage, WrongWireTypesAndDescriptions)
{
    using D = KVDecodedField<G>;
    // A row names a field, the wire types it may be read from, a reader and the text expected for
    // the remaining types. The absent values differ: a number falls back to 0, a source to null.
    ExpectWrongTypesReadAsAbsent<G>(
        G::MESSAGE_TYPE,
        {D{G::TS_ID, {3, 4, 5, 6, 7}, [](G& m) { return std::to_string(m.GetTradingSystem()); }, "0"},
         D{G::TS_SOURCE, {KVATUField::String}, [](G& m) { return TextOrNull(m.GetSource()); }, "<null>"}});

    // A missing source is spelled "Not Specified" in the descriptions, although GetSource gives
    // null for it. Level 3 is empty here, as there is no routing to describe.
    G full(12, "feed");
    G bare(12, nullptr);
    ExpectDescriptions({
        {&full, KVATUMessage::Level1, "feed"},
        {&full, KVATUMessage::Level2, "Trading System 12 Source feed"},
        {&full, KVATUMessage::Level3, ""},
        {&full, KVATUMessage::Level0, "Register"},
        {&bare, KVATUMessage::Level1, "Not Specified"},
        {&bare, KVATUMessage::Level2, "Trading System 12 Source Not Specified"},
    });
}

// ---------------------------------------------------------------- register broker

TEST(RegisterBrokerMessage, GoldenRequestAndReply)
{
    // Ten fields: five for routing and command, then the user info, the two broker names and the
    // two identification texts. The positions used below depend on that order.
    RB request(7, "S1", kTs, 12, Trader(), "broker1", "Broker One", BrokerIdent());
    EXPECT_EQ(42, request.GetType());
    EXPECT_EQ(KVATPMessage::ROUTABLE, request.GetFlags() & KVATPMessage::ROUTABLE);
    const std::vector<KVWritten> body = Body(request);
    ASSERT_EQ(10u, body.size());
    const std::vector<KVWritten> head = {{B::TS_SESSION_LIST, LIST, "{1}"},
                                         {B::SESSIONID, TEXT, "S1"},
                                         {B::TS_ID, U32, "12"},
                                         {B::ROUTE_TYPE, U8, "1"},
                                         {B::CMD, U32, "7"}};
    EXPECT_EQ(head, std::vector<KVWritten>(body.begin(), body.begin() + 5));
    // The user info is a nested list, so its id and type are checked here; its content is read
    // back in the round trip test.
    EXPECT_EQ(KVATPUserInfo::USER_INFO, body[5].id);
    EXPECT_EQ(LIST, body[5].type);
    EXPECT_EQ((KVWritten{RB::BROKERID, TEXT, "broker1"}), body[6]);
    // The full name and its zero, enciphered.
    EXPECT_EQ(RB::BROKER_FULLNAME, body[7].id);
    EXPECT_EQ(SECRET_BUF, body[7].type);
    // "Broker One" has 10 characters and its closing zero makes 11, so enciphering keeps the
    // length. The next check makes sure the name can't be read in the bytes.
    EXPECT_EQ(11u, body[7].value.size());
    EXPECT_EQ(std::string::npos, body[7].value.find("Broker One"));
    EXPECT_EQ((KVWritten{KVATPIdentInfo::IDENT_COMPANY, TEXT, "Acme"}), body[8]);
    EXPECT_EQ((KVWritten{KVATPIdentInfo::IDENT_APPLICATION, TEXT, "Desk"}), body[9]);

    // Without broker names: CMD, the trader and the identification only.
    RB anonymous(7, "S1", kTs, 12, Trader(), nullptr, nullptr, BrokerIdent());
    EXPECT_EQ((std::vector<uint16_t>{B::TS_SESSION_LIST, B::SESSIONID, B::TS_ID, B::ROUTE_TYPE, B::CMD,
                                     KVATPUserInfo::USER_INFO, KVATPIdentInfo::IDENT_COMPANY,
                                     KVATPIdentInfo::IDENT_APPLICATION}),
              IdsOf(Body(anonymous)));

    // The reply carries DESTINATION twice, both 2.
    RB reply(8, "S1", kTs, 12, KVATPStatusInfo(3, "refused"), Trader());
    const std::vector<KVWritten> answer = Body(reply);
    ASSERT_EQ(10u, answer.size());
    // The slice leaves out the session list at the front and the user info at the back, so 8 of
    // the 10 fields are compared. The repeated DESTINATION is part of the expected format:
    // dropping one of them would shift the fields behind it.
    EXPECT_EQ((std::vector<KVWritten>{{B::SESSIONID, TEXT, "S1"},
                                      {B::TS_ID, U32, "12"},
                                      {B::ROUTE_TYPE, U8, "2"},
                                      {B::DESTINATION, U8, "2"},
                                      {B::DESTINATION, U8, "2"},
                                      {B::CMD, U32, "8"},
                                      {KVATPStatusInfo::CMDSTATUS, I32, "3"},
                                      {KVATPStatusInfo::STATUSTEXT, TEXT, "refused"}}),
              std::vector<KVWritten>(answer.begin() + 1, answer.end() - 1));
    EXPECT_EQ(KVATPUserInfo::USER_INFO, answer.back().id);

    ExpectRefusals({
        {"request without session id", [] { RB m(7, nullptr, kTs, 12, Trader(), "b", "B", BrokerIdent()); }, 20006,
         "Bad parameters for message"},
        {"reply without session id", [] { RB m(8, nullptr, kTs, 12, KVATPStatusInfo(), Trader()); }, 20006,
         "Bad parameters for message"},
    });
}

TEST(RegisterBrokerMessage, RequestAndReplyRoundTrip)
{
    // The full name is enciphered when written and has to be plain again here, without its closing
    // zero showing up in the text.
    RB request(7, "S1", kTs, 12, Trader(), "broker1", "Broker One", BrokerIdent());
    std::unique_ptr<RB> in = RoundTrip<RB>(request);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(7u, in->GetCmd());
    EXPECT_EQ(KVATUString("trader1"), in->GetTraderInfo().getUserName());
    EXPECT_STREQ("broker1", in->GetBrokerUsername());
    EXPECT_STREQ("Broker One", in->GetBrokerFullName());
    EXPECT_EQ(KVATUString("Acme"), in->GetIdent().appCompany());
    EXPECT_EQ(KVATUString("Desk"), in->GetIdent().appNameId());
    EXPECT_EQ(kTs, in->GetTsSessionId());
    EXPECT_STREQ("S1", in->GetSessionId());

    // Decoding twice after an append gives the same, and the full name is
    // deciphered from the same bytes again.
    *in << KVATPField::UInt32(0x7001, 1);
    EXPECT_STREQ("Broker One", in->GetBrokerFullName());
    // A second pass over the same fields. If deciphering changed the stored bytes in place, this
    // pass would decipher them twice and the name would be garbled.
    in->GetFieldData();
    EXPECT_STREQ("Broker One", in->GetBrokerFullName());
    EXPECT_EQ(KVATUString("trader1"), in->GetTraderInfo().getUserName());

    RB reply(8, "S1", kTs, 12, KVATPStatusInfo(3, "refused"), Trader());
    std::unique_ptr<RB> answer = RoundTrip<RB>(reply);
    EXPECT_EQ(8u, answer->GetCmd());
    EXPECT_EQ(3u, answer->GetCmdStatus().getState());
    EXPECT_EQ(KVATUString("refused"), answer->GetCmdStatus().getText());
    // The two DESTINATION fields on the wire come back as a single flag.
    EXPECT_EQ(B::USER_LIST, answer->GetDestinationFlag());
    // A reply has no broker names, and the two getters report that differently: the user name is
    // null, the full name is an empty text. Code that reads them has to test each in its own way.
    EXPECT_EQ(nullptr, answer->GetBrokerUsername());
    EXPECT_STREQ("", answer->GetBrokerFullName());
}

TEST(RegisterBrokerMessage, FullNameAsStringOrBufferAndUnterminated)
{
    // An array of exactly four characters with no closing zero, unlike a string literal. The
    // length is therefore passed explicitly, and the reader must supply the end of the text
    // itself.
    static const char unterminated[] = {'a', 'b', 'c', 'd'};
    static const KVATUString open("Open");  // an unenciphered field refers to its text
    const struct {
        const char* what;
        KVATPField field;
        const char* expected;
    } rows[] = {
        {"string", KVATPField::String(RB::BROKER_FULLNAME, "Plain Name"), "Plain Name"},
        {"enciphered buffer", KVATPEncipheredNameField(RB::BROKER_FULLNAME, "Hidden", KVATPNameFlag::Flagged),
         "Hidden"},
        {"buffer taken as it is", KVATPTextBufferField(RB::BROKER_FULLNAME, open, false), "Open"},
        {"buffer without a zero", KVATPField::Buffer(RB::BROKER_FULLNAME, unterminated, 4, false), "abcd"},
        {"enciphered without a zero", KVATPField::Buffer(RB::BROKER_FULLNAME, unterminated, 4, true), "abcd"},
        {"a number", KVATPField::UInt32(RB::BROKER_FULLNAME, 65), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<RB> m = BrokerOf({r.field});
        ASSERT_NE(nullptr, m);
        EXPECT_STREQ(r.expected, m->GetBrokerFullName());
    }
}

TEST(RegisterBrokerMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<RB>;
    // The wire types accepted for the command and the status number. The rows below use narrower
    // sets for texts: the broker id and the status text take String alone, while the full name
    // takes the types from TextTypes.
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    ExpectWrongTypesReadAsAbsent<RB>(
        RB::MESSAGE_TYPE,
        {D{RB::BROKERID, {KVATUField::String}, [](RB& m) { return TextOrNull(m.GetBrokerUsername()); }, "<null>"},
         D{RB::BROKER_FULLNAME, TextTypes(), [](RB& m) { return std::string(m.GetBrokerFullName()); }, ""},
         D{B::CMD, numbers, [](RB& m) { return std::to_string(m.GetCmd()); }, "0"},
         D{KVATPStatusInfo::CMDSTATUS, numbers, [](RB& m) { return std::to_string(m.GetCmdStatus().getState()); }, "0"},
         D{KVATPStatusInfo::STATUSTEXT,
           {KVATUField::String},
           [](RB& m) { return std::string(m.GetCmdStatus().getText()); },
           ""}});
}

TEST(RegisterBrokerMessage, Descriptions)
{
    // The request and the reply take their command names from different tables, user commands for
    // 7 and system commands for 8. The reply has no broker part in its text, whereas a request
    // without a broker name still shows "[Not Specified]".
    RB request(7, "S1", kTs, 12, Trader(), "broker1", "Broker One", BrokerIdent());
    RB anonymous(7, "S1", kTs, 12, Trader(), nullptr, nullptr, BrokerIdent());
    RB reply(8, "S1", kTs, 12, KVATPStatusInfo(3, "refused"), Trader());
    const std::string user7 = KVATPNameMap::UserCommandToString(7);
    const std::string system8 = KVATPNameMap::SystemCommandToString(8);
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, user7 + " Broker [broker1] Trader [trader1]"},
        {&request, KVATUMessage::Level2, user7 + " Broker [broker1] Trader [trader1]"},
        {&anonymous, KVATUMessage::Level1, user7 + " Broker [Not Specified] Trader [trader1]"},
        {&reply, KVATUMessage::Level2, system8 + " Trader [trader1]"},
        {&request, KVATUMessage::Level3, std::string(request.KVATPRoutableMessage::Describe(KVATUMessage::Level3))},
        {&reply, KVATUMessage::Level0, "Register Broker"},
    });
}

TEST(RegisterBrokerMessage, DamagedFramesAreSafe)
{
    // The request is used since it carries the nested user info, the enciphered name and the
    // identification, the parts that need the most unpacking. The getters are called for the
    // reading they do, and their results are dropped.
    RB request(7, "S1", kTs, 12, Trader(), "broker1", "Broker One", BrokerIdent());
    ExpectDamagedFramesAreSafe<RB>(FrameOf(request), [](RB& m) {
        m.GetBrokerFullName();
        m.GetBrokerUsername();
        m.GetTraderInfo();
        m.GetIdent();
        DescribeAtEveryLevel(m);
    });
}
