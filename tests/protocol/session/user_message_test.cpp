/*
 * Checks the two messages that carry an application's hint text and raw bytes: the plain one (type
 * 14) and the routable one (type 26). Tables of constructor calls are compared with the expected
 * body layout, sent through a round trip and read back with the getters. Further tests cover
 * refused arguments, descriptions, wrong field types, enciphered fields and damaged frames. The
 * getters return pointers that may be null; TextOrNull and BytesOrNull show null as "<null>",
 * which keeps an absent value distinct from an empty one.
 */
#include "protocol/session/user_message.h"

#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using U = KVATPUserMessage;
using RU = KVATPRoutableUserMessage;
using R = KVATPRoutableMessage;
using IdType = KVIdType;

constexpr uint8_t kText = KVATUField::String;
constexpr uint8_t kU32 = KVATUField::UInt32;
constexpr uint8_t kByte = KVATUField::Byte;
constexpr uint8_t kBuffer = KVATUField::Buffer;
// The plain message writes a trading-session id as these two UInt32 fields. The routable message
// carries it inside TS_SESSION_LIST instead.
constexpr uint16_t kLegacy = KVATPTSSessionId::TS_SESSIONID;
constexpr uint16_t kIdWord = KVATPTSSessionId::EXT_TS_SESSIONID;

// Bytes with zeros and high bytes among them.
const char kBytes[] = {'a', 0, '\xFF', 'b', '\x80'};
// Built with an explicit length so that all five bytes are kept; from the pointer alone the string
// would end at the zero and hold just "a".
const std::string kBlock(kBytes, sizeof kBytes);

}  // namespace

TEST(KVATPUserMessage, ConstructorsWriteTheirFieldsInOrderAndRoundTrip)
{
    // The second row shows what is left out and what is written empty: an unset trading-session id
    // writes neither of its fields, while an empty hint and null bytes of length 0 still write
    // theirs. The short form writes an empty session id and no trading system, which then reads as
    // 0.
    struct Row {
        const char* name;
        // A factory rather than an object, so each message is built inside its own trace scope and
        // a failure names the row.
        std::function<U*()> make;
        std::vector<IdType> fields;
        unsigned int tradingSystem;
        std::string session;
        KVATPTSSessionId ts;
        std::string hint, bytes;
    } rows[] = {
        {"full",
         [] { return new U(7, KVATPTSSessionId(0x10002u, 5u), "S1", "hint", kBytes, sizeof kBytes); },
         {{kLegacy, kU32},
          {kIdWord, kU32},
          {U::TS_ID, kU32},
          {U::SESSIONID, kText},
          {U::USER_HINT_STRING, kText},
          {U::USER_BUFFER, kBuffer}},
         7,
         "S1",
         KVATPTSSessionId(0x10002u, 5u),
         "hint",
         kBlock},
        {"full, no trading-session id, no bytes",
         [] { return new U(7, KVATPTSSessionId(), "S1", "", nullptr, 0); },
         {{U::TS_ID, kU32}, {U::SESSIONID, kText}, {U::USER_HINT_STRING, kText}, {U::USER_BUFFER, kBuffer}},
         7,
         "S1",
         KVATPTSSessionId(),
         "",
         ""},
        {"short",
         [] { return new U("hint", kBytes, sizeof kBytes); },
         {{U::SESSIONID, kText}, {U::USER_HINT_STRING, kText}, {U::USER_BUFFER, kBuffer}},
         0,
         "",
         KVATPTSSessionId(),
         "hint",
         kBlock},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<U> sent(r.make());
        EXPECT_EQ(14, sent->GetType());
        EXPECT_EQ(0, sent->GetFlags());
        // Checked on the sent message, before the round trip, so a wrong layout is told apart from
        // a decoding error.
        EXPECT_EQ(r.fields, BodyIdsAndTypes(*sent));
        std::unique_ptr<U> in = RoundTrip<U>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.tradingSystem, in->GetTSID());
        EXPECT_EQ(r.session, TextOrNull(in->GetSessionID()));
        EXPECT_TRUE(r.ts == in->GetTradeSessID());
        // Confirms that an id left out of the body keeps its validity state and does not turn into
        // a set one.
        EXPECT_EQ(r.ts.IsValid(), in->GetTradeSessID().IsValid());
        EXPECT_EQ(r.hint, TextOrNull(in->GetHintString()));
        ASSERT_EQ(r.bytes.size(), in->GetLength());
        EXPECT_EQ(r.bytes, BytesOrNull(in->GetBuf(), in->GetLength()));
    }
}

TEST(KVATPRoutableUserMessage, ConstructorsWriteTheirFieldsInOrderAndRoundTrip)
{
    // The second row passes null bytes with length 10: the buffer field is left out and the call
    // succeeds, whereas the plain message refuses a length without bytes. The notice goes to a
    // destination and names no session, so its session id reads as null and its destination count
    // as 0.
    struct Row {
        const char* name;
        std::function<RU*()> make;
        std::vector<IdType> fields;
        R::RouteType routeType;
        std::string session, hint, bytes;
        unsigned int routes;
    } rows[] = {
        {"request",
         [] { return new RU("hint", kBytes, sizeof kBytes, "S1", KVATPTSSessionId(3u, 4u), 7); },
         {{R::TS_SESSION_LIST, KVATUField::ByteStream},
          {R::SESSIONID, kText},
          {R::TS_ID, kU32},
          {R::ROUTE_TYPE, kByte},
          {RU::USER_HINT_STRING, kText},
          {RU::USER_BUFFER, kBuffer}},
         R::TS_POST,
         "S1",
         "hint",
         kBlock,
         1},
        {"request without bytes",
         [] { return new RU("hint", nullptr, 10, "S1", KVATPTSSessionId(3u, 4u), 7); },
         {{R::TS_SESSION_LIST, KVATUField::ByteStream},
          {R::SESSIONID, kText},
          {R::TS_ID, kU32},
          {R::ROUTE_TYPE, kByte},
          {RU::USER_HINT_STRING, kText}},
         R::TS_POST,
         "S1",
         "hint",
         "<null>",
         1},
        {"notice",
         [] { return new RU("hint", kBytes, sizeof kBytes, 7, R::USER_LIST); },
         {{R::TS_ID, kU32},
          {R::ROUTE_TYPE, kByte},
          {R::DESTINATION, kByte},
          {RU::USER_HINT_STRING, kText},
          {RU::USER_BUFFER, kBuffer}},
         R::TS_NOTIFY,
         "<null>",
         "hint",
         kBlock,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<RU> sent(r.make());
        EXPECT_EQ(26, sent->GetType());
        EXPECT_EQ(KVATPMessage::ROUTABLE, sent->GetFlags());
        EXPECT_EQ(r.fields, BodyIdsAndTypes(*sent));
        std::unique_ptr<RU> in = RoundTrip<RU>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.routeType, in->GetRouteType());
        EXPECT_EQ(7u, in->GetTsId());
        EXPECT_EQ(r.session, TextOrNull(in->GetSessionId()));
        // The single trading-session id of a request gives one destination.
        EXPECT_EQ(r.routes, in->GetNumDestinations());
        EXPECT_EQ(r.hint, TextOrNull(in->GetHintString()));
        EXPECT_EQ(r.bytes, BytesOrNull(in->GetBuf(), in->GetLength()));
        // A caller that loops up to GetLength must not run over a null pointer, so the 10 passed
        // without bytes may not survive as a length.
        if (in->GetBuf() == nullptr) {
            EXPECT_EQ(0u, in->GetLength());
        }
    }
}

// A block longer than one Buffer field holds is refused, never cut to its
// low 16 bits; so are the missing texts and bytes.
TEST(UserMessages, LengthsBeyondOneBufferAndMissingPartsAreRefused)
{
    // 65,636 bytes cut to 16 bits would pass as a block of 100, and 65,536 as an empty one. Both
    // sizes are tried for that reason.
    const std::vector<char> big(65536 + 100, 'x');
    const char* b = big.data();
    const KVATPTSSessionId ts(1u);
    const std::string user = "Bad parameters for USER message";
    const std::string post = "Bad parameters for routable user post message";
    const std::string notify = "Bad parameters for routable user notify message";
    // The rows share code 20006, and the text tells which constructor refused. A request without a
    // session id is the exception: it fails with the more general "Bad parameters for message".
    ExpectRefusals({
        {"full, 65,636 bytes", [&] { U m(7, ts, "S1", "h", b, 65536 + 100); }, 20006, user},
        {"full, 65,536 bytes", [&] { U m(7, ts, "S1", "h", b, 65536); }, 20006, user},
        {"full, no session id", [&] { U m(7, ts, nullptr, "h", b, 1); }, 20006, user},
        {"full, trading system 0", [&] { U m(0, ts, "S1", "h", b, 1); }, 20006, user},
        {"full, no hint", [&] { U m(7, ts, "S1", nullptr, b, 1); }, 20006, user},
        {"full, a length without bytes", [&] { U m(7, ts, "S1", "h", nullptr, 1); }, 20006, user},
        {"short, 65,536 bytes", [&] { U m("h", b, 65536); }, 20006, user},
        {"short, no hint", [&] { U m(nullptr, b, 1); }, 20006, user},
        {"short, a length without bytes", [&] { U m("h", nullptr, 1); }, 20006, user},
        {"request, 65,536 bytes", [&] { RU m("h", b, 65536, "S1", ts, 7); }, 20006, post},
        {"request, no hint", [&] { RU m(nullptr, b, 1, "S1", ts, 7); }, 20006, post},
        {"request, no session id", [&] { RU m("h", b, 1, nullptr, ts, 7); }, 20006, "Bad parameters for message"},
        {"notice, 65,536 bytes", [&] { RU m("h", b, 65536, 7, R::ALL_USERS); }, 20006, notify},
        {"notice, no hint", [&] { RU m(nullptr, b, 1, 7, R::ALL_USERS); }, 20006, notify},
    });
    // 65,535 bytes fit the field, not the message: the stream refuses them.
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { U m(7, ts, "S1", "h", b, 65535); }, [&] { U m("h", b, 65535); },
             [&] { RU m("h", b, 65535, "S1", ts, 7); }, [&] { RU m("h", b, 65535, 7, R::ALL_USERS); }}) {
        // 65,535 is the largest 16-bit length, so the argument checks let it through. The failure
        // comes later, while the field is written, and has a different code.
        const KVThrown e = ErrorOf(make);
        EXPECT_EQ(10004, e.code) << e;
    }
}

TEST(UserMessages, Descriptions)
{
    U full(7, KVATPTSSessionId(), "S1", "hint", kBytes, sizeof kBytes);
    // Differs from full in having a trading-session id, which adds " Id:3:4" to the Level3 text;
    // without one that part is left out.
    U withId(7, KVATPTSSessionId(3u, 4u), "S1", "hint", nullptr, 0);
    // Its only field is one the message does not read, so hint and session id are absent and
    // appear as "Not Specified", and the trading system as 0.
    BuiltFrom<U> bare({KVATPField::UInt32(0xFC1F, 1u)});
    RU request("hint", kBytes, sizeof kBytes, "S1", KVATPTSSessionId(3u, 4u), 7);
    RU notice("hint", nullptr, 0, 7, R::ALL_USERS);
    // The routable message words the hint itself and leaves levels 3 and 0 to its base. Their
    // expected texts come from calls qualified with the base class, which bypass virtual dispatch.
    ExpectDescriptions({
        {&full, KVATUMessage::Level1, "Hint [hint]"},
        {&full, KVATUMessage::Level2, "Hint [hint]"},
        {&full, KVATUMessage::Level3, "S1 TS:7"},
        {&full, KVATUMessage::Level0, "User"},
        {&withId, KVATUMessage::Level3, "S1 TS:7 Id:3:4"},
        {&bare, KVATUMessage::Level1, "Hint [Not Specified]"},
        {&bare, KVATUMessage::Level3, "Not Specified TS:0"},
        {&request, KVATUMessage::Level1, "Hint [hint]"},
        {&request, KVATUMessage::Level2, "Hint [hint]"},
        {&request, KVATUMessage::Level3, request.KVATPRoutableMessage::Describe(KVATUMessage::Level3).std()},
        {&request, KVATUMessage::Level0, request.KVATPRoutableMessage::Describe(KVATUMessage::Level0).std()},
        {&notice, KVATUMessage::Level3, notice.KVATPRoutableMessage::Describe(KVATUMessage::Level3).std()},
    });
}

TEST(UserMessages, FieldsOfAWrongTypeReadAsAbsent)
{
    const std::set<unsigned char> text = {KVATUField::String};
    const std::set<unsigned char> buffer = {KVATUField::Buffer};
    // Joins bytes and length into one text, so "<null>/0" checks that the pointer is null and the
    // length is 0 together. The auto parameter lets both message types share it.
    auto bytes = [](auto& m) { return BytesOrNull(m.GetBuf(), m.GetLength()) + "/" + std::to_string(m.GetLength()); };
    ExpectWrongTypesReadAsAbsent<U>(
        14, {
                {U::SESSIONID, text, [](U& m) { return TextOrNull(m.GetSessionID()); }, "<null>"},
                {U::USER_HINT_STRING, text, [](U& m) { return TextOrNull(m.GetHintString()); }, "<null>"},
                {U::USER_BUFFER, buffer, bytes, "<null>/0"},
                {U::TS_ID, IntegerTypes(), [](U& m) { return std::to_string(m.GetTSID()); }, "0"},
                {kLegacy, IntegerTypes(), [](U& m) { return std::to_string(m.GetTradeSessID().GetLegacyId()); }, "0"},
            });
    ExpectWrongTypesReadAsAbsent<RU>(
        26, {
                {RU::USER_HINT_STRING, text, [](RU& m) { return TextOrNull(m.GetHintString()); }, "<null>"},
                {RU::USER_BUFFER, buffer, bytes, "<null>/0"},
            });
    // The user message never deciphers: an enciphered buffer holds no bytes.
    BuiltFrom<U> enciphered({KVATPField::Buffer(U::USER_BUFFER, kBytes, sizeof kBytes, true)});
    EXPECT_EQ(nullptr, enciphered.GetBuf());
    EXPECT_EQ(0u, enciphered.GetLength());
}

// Run under AddressSanitizer: the routable base deciphers enciphered fields;
// the hint and bytes decoded from them stay valid while the message lives.
TEST(KVATPRoutableUserMessage, EncipheredHintAndBytesStayValid)
{
    KVATPField hint = KVATPField::String(RU::USER_HINT_STRING, "secret hint");
    hint.Encrypt();
    // Without this check the test could pass on a plain hint and prove nothing about deciphering.
    ASSERT_TRUE(hint.IsEncrypted());
    std::unique_ptr<RU> m = ReceiveBody<RU>(
        26,
        [&] {
            KVATUByteStream body;
            KVATPField::UInt32(R::TS_ID, 7u) >> body;
            hint >> body;
            // The last argument makes the buffer enciphered, as Encrypt did for the hint. TS_ID
            // stays plain, so one body mixes both kinds.
            KVATPField::Buffer(RU::USER_BUFFER, kBytes, sizeof kBytes, true) >> body;
            return body;
        }(),
        KVATPMessage::ROUTABLE);
    ASSERT_NE(nullptr, m);
    // Both pointers are taken first and read only after GetTsId and Describe. If either call moved
    // or freed the deciphered text, the comparisons below would read released memory.
    const char* text = m->GetHintString();
    const char* bytes = m->GetBuf();
    EXPECT_EQ(7u, m->GetTsId());
    m->Describe(KVATUMessage::Level3);
    EXPECT_EQ("secret hint", TextOrNull(text));
    EXPECT_EQ(kBlock, BytesOrNull(bytes, m->GetLength()));
    // A second decoding gives the same.
    m->GetFieldData();
    // Fetched again after the forced decode; the earlier pointers are not used past that call.
    EXPECT_EQ("secret hint", TextOrNull(m->GetHintString()));
    EXPECT_EQ(kBlock, BytesOrNull(m->GetBuf(), m->GetLength()));
}

TEST(UserMessages, DamagedFramesAreSafe)
{
    U user(7, KVATPTSSessionId(3u, 4u), "S1", "hint", kBytes, sizeof kBytes);
    // The values do not matter here, only that reading them stays in bounds. BytesOrNull is given
    // the pointer together with the reported length, so a length larger than the data held would
    // show as an overrun.
    ExpectDamagedFramesAreSafe<U>(FrameOf(user), [](U& m) {
        TextOrNull(m.GetSessionID());
        TextOrNull(m.GetHintString());
        BytesOrNull(m.GetBuf(), m.GetLength());
        m.GetTradeSessID();
        DescribeAtEveryLevel(m);
    });
    // The routable frame has its own layout, with a nested session list in front of the hint, so
    // it is damaged separately.
    RU request("hint", kBytes, sizeof kBytes, "S1", KVATPTSSessionId(3u, 4u), 7);
    ExpectDamagedFramesAreSafe<RU>(FrameOf(request), [](RU& m) {
        TextOrNull(m.GetHintString());
        BytesOrNull(m.GetBuf(), m.GetLength());
        DescribeAtEveryLevel(m);
    });
}
