/*
 * Checks the system command (type 49) and the set session message (type 50) from construction to
 * reading. The constructors are held to the exact field ids, type bytes and order they write; then
 * sent messages go through RoundTrip and are read back with the getters. Later tests use bodies
 * built by hand, with enciphered or wrongly typed fields, and damaged frames. A set session reply
 * crosses between the two classes: it is built as SS but carries type 49, so it is received as SC.
 */
#include "protocol/session/system_command_message.h"

#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using SC = KVATPSystemCommandMessage;
using SS = KVATPSetSessionMessage;
using R = KVATPRoutableMessage;
using IdType = std::pair<uint16_t, uint8_t>;

constexpr uint8_t kList = KVATUField::ByteStream;
constexpr uint8_t kText = KVATUField::String;
constexpr uint8_t kByte = KVATUField::Byte;
constexpr uint8_t kU32 = KVATUField::UInt32;
constexpr uint8_t kI32 = KVATUField::Int32;
constexpr uint16_t kStatus = KVATPStatusInfo::CMDSTATUS;
constexpr uint16_t kStatusText = KVATPStatusInfo::STATUSTEXT;

// A null pointer cannot be made into a std::string, so it becomes a visible marker. An absent text
// thus reads "<null>" and stays distinct from one that is present but empty.
std::string Str(const char* s) { return s ? s : "<null>"; }

std::vector<IdType> IdsAndTypes(const KVATPMessage& m)
{
    std::vector<IdType> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

std::vector<IdType> Join(std::vector<IdType> a, const std::vector<IdType>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The routing of a request (route type 1) with a user, and of a reply.
const std::vector<IdType> kRequestRouting = {
    {R::TS_SESSION_LIST, kList}, {R::SESSIONID, kText}, {R::TS_ID, kU32}, {R::ROUTE_TYPE, kByte}, {R::USERNAME, kText}};
// Built from kRequestRouting, which must stay above it: objects of one file that need run-time
// initialisation are set up in the order they are defined. A reply adds one byte, the destination
// flag, after the user name.
const std::vector<IdType> kReplyRouting = Join(kRequestRouting, {{R::DESTINATION, kByte}});

// 0x00070009 is 7 * 65536 + 9 = 458761, which is how the Level3 descriptions print it:
// "Id:458761:0", the last number being the 0 given here.
const KVATPTSSessionId kTs(0x00070009u, 0);

}  // namespace

TEST(SystemCommandMessage, ConstructorsWriteTheirFieldsInOrder)
{
    // The rows' lambdas capture these two by reference, so they must outlive the loop below. The
    // empty text of silent is what makes the status text field disappear from the body.
    const KVATPStatusInfo status(3, "forced");
    const KVATPStatusInfo silent(0, "");
    // Ownership of what make returns passes to the loop. Optional arguments show in the fields: a
    // null user drops USERNAME, null addresses drop NEW_SESSIONID and GATEWAY_IP_ADDRESS, and the
    // reply by trading system has neither a session list nor a session id.
    const struct {
        const char* name;
        std::function<KVATPMessage*()> make;
        unsigned short type;
        std::vector<IdType> fields;
    } rows[] = {
        {"command request", [] { return new SC(0, "S1", kTs, 7, "bob"); }, 49, Join(kRequestRouting, {{R::CMD, kU32}})},
        {"command request without a user",
         [] { return new SC(5, "S1", kTs, 7, nullptr); },
         49,
         {{R::TS_SESSION_LIST, kList},
          {R::SESSIONID, kText},
          {R::TS_ID, kU32},
          {R::ROUTE_TYPE, kByte},
          {R::CMD, kU32}}},
        {"command reply", [&] { return new SC(29, status, "S1", kTs, 7, "bob"); }, 49,
         Join(kReplyRouting, {{R::CMD, kU32}, {kStatus, kI32}, {kStatusText, kText}})},
        {"command reply with an empty text", [&] { return new SC(29, silent, "S1", kTs, 7, "bob"); }, 49,
         Join(kReplyRouting, {{R::CMD, kU32}, {kStatus, kI32}})},
        {"command reply by trading system",
         [&] { return new SC(29, status, 7); },
         49,
         {{R::TS_ID, kU32},
          {R::ROUTE_TYPE, kByte},
          {R::DESTINATION, kByte},
          {R::CMD, kU32},
          {kStatus, kI32},
          {kStatusText, kText}}},
        {"set session request", [] { return new SS(1, "S2", "S1", kTs, 7, "bob", "10.0.0.1:80"); }, 50,
         Join(kRequestRouting, {{R::CMD, kU32}, {SS::NEW_SESSIONID, kText}, {SS::GATEWAY_IP_ADDRESS, kText}})},
        {"set session request without addresses", [] { return new SS(1, nullptr, "S1", kTs, 7, "bob", nullptr); }, 50,
         Join(kRequestRouting, {{R::CMD, kU32}})},
        {"set session reply, sent as a system command",
         [&] { return new SS(1, status, "S2", "S1", kTs, 7, "bob", "gw"); }, 49,
         Join(kRequestRouting, {{R::CMD, kU32},
                                {SS::NEW_SESSIONID, kText},
                                {SS::GATEWAY_IP_ADDRESS, kText},
                                {kStatus, kI32},
                                {kStatusText, kText}})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Held through the base class, so GetType answers for the message as it would be sent: the
        // last SS row must say 49 although its class stands for 50.
        std::unique_ptr<KVATPMessage> m(r.make());
        EXPECT_EQ(r.type, m->GetType());
        EXPECT_EQ(KVATPMessage::ROUTABLE, m->GetFlags());
        EXPECT_EQ(r.fields, IdsAndTypes(*m));
    }
}

TEST(SystemCommandMessage, EveryConstructorRoundTrips)
{
    const KVATPStatusInfo status(3, "forced");
    {
        SC sent(0, "S1", kTs, 7, "bob");
        std::unique_ptr<SC> in = RoundTrip<SC>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(0u, in->GetCmd());  // carried all the same
        EXPECT_EQ(R::TS_POST, in->GetRouteType());
        EXPECT_EQ("S1", Str(in->GetSessionId()));
        EXPECT_EQ("bob", Str(in->GetUsername()));
        EXPECT_EQ(7u, in->GetTsId());
        EXPECT_TRUE(kTs == in->GetTsSessionId());
        EXPECT_EQ(0u, in->GetCmdStatus().getState());
    }
    {
        SC sent(29, KVATPStatusInfo(0, ""), "S1", kTs, 7, "bob");
        std::unique_ptr<SC> in = RoundTrip<SC>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(29u, in->GetCmd());
        EXPECT_EQ(R::TS_NOTIFY, in->GetRouteType());
        EXPECT_EQ(R::USER_LIST, in->GetDestinationFlag());
        EXPECT_EQ("", in->GetCmdStatus().getText().std());
    }
    {
        SC sent(30, status, 7);
        std::unique_ptr<SC> in = RoundTrip<SC>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(30u, in->GetCmd());
        EXPECT_EQ(3u, in->GetCmdStatus().getState());
        EXPECT_EQ("forced", in->GetCmdStatus().getText().std());
        EXPECT_EQ(R::ALL_USERS, in->GetDestinationFlag());
        // This form is addressed by trading system alone: with no session id in the body the
        // getter returns null, and the destination flag covers all users in place of a list.
        EXPECT_EQ(nullptr, in->GetSessionId());
        EXPECT_EQ(0u, in->GetNumDestinations());
    }
    {
        SS sent(1, "S2", "S1", kTs, 7, "bob", "10.0.0.1:80");
        std::unique_ptr<SS> in = RoundTrip<SS>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(1u, in->GetCmd());
        EXPECT_EQ("S2", Str(in->GetNewSessionId()));
        // The constructor takes the new session id before the current one; two different values
        // show that neither lands in the other's field.
        EXPECT_EQ("S1", Str(in->GetSessionId()));
        EXPECT_EQ("Post Market S2 10.0.0.1:80", in->Describe(KVATUMessage::Level1).std());
    }
    {
        SS sent(1, nullptr, "S1", kTs, 7, "bob", nullptr);
        std::unique_ptr<SS> in = RoundTrip<SS>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(nullptr, in->GetNewSessionId());
    }
    {
        // The reply travels as type 49: the receiver reads it as a system
        // command, which takes the command and the status.
        SS sent(1, status, "S2", "S1", kTs, 7, "bob", "gw");
        std::unique_ptr<SC> in = RoundTrip<SC>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(1u, in->GetCmd());
        EXPECT_EQ(R::TS_POST, in->GetRouteType());
        EXPECT_EQ(3u, in->GetCmdStatus().getState());
        EXPECT_EQ("forced", in->GetCmdStatus().getText().std());
        EXPECT_EQ("S1", Str(in->GetSessionId()));
    }
}

TEST(SystemCommandMessage, EncipheredAddressesStayReadable)
{
    KVATPField newSession = KVATPField::String(SS::NEW_SESSIONID, "S2");
    newSession.Encrypt();
    KVATPField gateway = KVATPField::String(SS::GATEWAY_IP_ADDRESS, "10.1.1.1");
    gateway.Encrypt();
    KVATUByteStream body;
    KVATPField::Byte(R::ROUTE_TYPE, 1) >> body;
    KVATPField::UInt32(R::CMD, 1u) >> body;
    newSession >> body;
    gateway >> body;
    std::unique_ptr<SS> in = ReceiveBody<SS>(50, body, KVATPMessage::ROUTABLE);
    ASSERT_NE(nullptr, in);
    const char* kept = in->GetNewSessionId();
    EXPECT_EQ("Post Market S2 10.1.1.1", in->Describe(KVATUMessage::Level2).std());
    EXPECT_EQ("S2", Str(kept));  // the deciphered copy lives with the message

    // Appending decodes again from the start, with the same result.
    in->AddRoute(kTs);
    EXPECT_EQ("S2", Str(in->GetNewSessionId()));
    // The body made by hand held no session list, so the one destination comes from the route just
    // added.
    EXPECT_EQ(1u, in->GetNumDestinations());
}

TEST(SystemCommandMessage, Descriptions)
{
    // Level1 and Level2 give the command with its details, Level3 the routing and Level0 the name
    // of the type. The command's wording depends on the route type: command 1 in a posted set
    // session reads "Post Market" in the round-trip test, but "Login Accepted" in the notified one
    // here. State 3 adds its name, "Forced Logoff", and then the text.
    const KVATPStatusInfo status(3, "forced");
    SC request(5, "S1", kTs, 7, "bob");
    SC reply(1, status, "S1", kTs, 7, "bob");
    SC byTs(1, status, 7);
    SS setRequest(5, "S2", "S1", kTs, 7, "bob", nullptr);
    SS bare(5, nullptr, "S1", kTs, 7, "bob", nullptr);
    // The set session constructors write the posting route type even for a reply, so a notified
    // one is put together by hand. It carries a new session id, yet its description shows the
    // status instead of the addresses.
    BuiltFrom<SS> notified({KVATPField::Byte(R::ROUTE_TYPE, 2), KVATPField::UInt32(R::CMD, 1u),
                            KVATPField::Int32(kStatus, 0), KVATPField::String(SS::NEW_SESSIONID, "S2")},
                           KVATPMessage::ROUTABLE);
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, "Query"},
        {&request, KVATUMessage::Level2, "Query"},
        {&request, KVATUMessage::Level3, "TS Post S1 TS:7 Id:458761:0"},
        {&request, KVATUMessage::Level0, "System Command"},
        {&reply, KVATUMessage::Level1, "Login Accepted Forced Logoff: forced"},
        {&reply, KVATUMessage::Level2, "Login Accepted Forced Logoff: forced"},
        {&byTs, KVATUMessage::Level2, "Login Accepted Forced Logoff: forced"},
        {&byTs, KVATUMessage::Level3, "TS Notify TS:7 (All Users)"},
        {&setRequest, KVATUMessage::Level1, "Query S2 Not Specified"},
        {&setRequest, KVATUMessage::Level2, "Query S2 Not Specified"},
        {&bare, KVATUMessage::Level1, "Query Not Specified Not Specified"},
        {&setRequest, KVATUMessage::Level3, "TS Post S1 TS:7 Id:458761:0"},
        {&setRequest, KVATUMessage::Level0, "Set Session"},
        {&notified, KVATUMessage::Level1, "Login Accepted Success: "},
    });
}

TEST(SystemCommandMessage, RefusalsOfTypesAndParameters)
{
    // Each CreateInstance refuses the other class's type number with error 20002, and the
    // constructors that take a session id refuse null with 20006. Each action is a lambda, so that
    // ExpectRefusals can run it and catch what it throws.
    ExpectRefusals({
        {"system command given 50", [] { std::unique_ptr<KVATUMessage> m(SC::CreateInstance(50)); }, 20002,
         "Invalid message type [50] Expecting [49]"},
        {"set session given 49", [] { std::unique_ptr<KVATUMessage> m(SS::CreateInstance(49)); }, 20002,
         "Invalid message type [49] Expecting [50]"},
        {"command without a session id", [] { SC m(1, nullptr, kTs, 7, "bob"); }, 20006, "Bad parameters for message"},
        {"reply without a session id", [] { SC m(1, KVATPStatusInfo(), nullptr, kTs, 7, "bob"); }, 20006,
         "Bad parameters for message"},
        {"set session without a session id", [] { SS m(1, "S2", nullptr, kTs, 7, "bob", "gw"); }, 20006,
         "Bad parameters for message"},
        {"set session reply without a session id",
         [] { SS m(1, KVATPStatusInfo(), "S2", nullptr, kTs, 7, "bob", "gw"); }, 20006, "Bad parameters for message"},
    });
    std::unique_ptr<KVATUMessage> sc(SC::CreateInstance(49));
    std::unique_ptr<KVATUMessage> ss(SS::CreateInstance(50));
    EXPECT_NE(nullptr, dynamic_cast<SC*>(sc.get()));
    EXPECT_NE(nullptr, dynamic_cast<SS*>(ss.get()));
    EXPECT_EQ(49, sc->GetType());
    EXPECT_EQ(50, ss->GetType());
}

TEST(SystemCommandMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    auto num = [](unsigned int v) { return std::to_string(v); };
    ExpectWrongTypesReadAsAbsent<SC>(49, {{R::CMD, IntegerTypes(), [&](SC& m) { return num(m.GetCmd()); }, "0"}});
    // The gateway address is read through the description. Its expected text begins with "Unknown"
    // because the body holds no command, only the route type passed last, so the command reads as
    // 0.
    ExpectWrongTypesReadAsAbsent<SS>(
        50,
        {
            {SS::NEW_SESSIONID, {kText}, [](SS& m) { return Str(m.GetNewSessionId()); }, "<null>"},
            {SS::GATEWAY_IP_ADDRESS,
             {kText},
             [](SS& m) { return m.Describe(KVATUMessage::Level1).std(); },
             "Unknown Not Specified Not Specified"},
        },
        {KVATPField::Byte(R::ROUTE_TYPE, 1)});
}

TEST(SystemCommandMessage, DamagedFramesAreSafe)
{
    SS sent(1, "S2", "S1", kTs, 7, "bob", "gw");
    // The values read are thrown away: what counts is that each field can still be asked for when
    // the frame is damaged. Str copies the session id, which makes the whole text be read and not
    // just its address.
    ExpectDamagedFramesAreSafe<SS>(FrameOf(sent), [](SS& m) {
        Str(m.GetNewSessionId());
        m.GetCmd();
        m.GetCmdStatus();
        DescribeAtEveryLevel(m);
    });
    SC reply(29, KVATPStatusInfo(3, "forced"), "S1", kTs, 7, "bob");
    ExpectDamagedFramesAreSafe<SC>(FrameOf(reply), [](SC& m) {
        m.GetCmd();
        m.GetCmdStatus();
        DescribeAtEveryLevel(m);
    });
}
