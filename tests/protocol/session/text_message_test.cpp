/*
 * Tests the text message: which fields its constructors put in the body, how lines are added and
 * counted, and what a decoded copy gives back. Most cases build a message, pass it through
 * RoundTrip and read the getters of the result, so that writing and decoding are checked together.
 * Others feed in hand-made fields, fields of a wrong type or damaged frames, which the
 * constructors would not produce. Text results go through TextOrNull, so an absent text shows as
 * "<null>" and stays distinct from an empty one.
 */
#include "protocol/session/text_message.h"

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

using T = KVATPTextMessage;
using IdType = KVIdType;

constexpr uint8_t kText = KVATUField::String;
constexpr uint8_t kU32 = KVATUField::UInt32;
// One trading session id travels as two separate fields, and one can arrive without the other: the
// repeated-fields test sends the second alone and reads the first as 0.
constexpr uint16_t kLegacy = KVATPTSSessionId::TS_SESSIONID;
constexpr uint16_t kIdWord = KVATPTSSessionId::EXT_TS_SESSIONID;

std::vector<std::string> Lines(const T& m)
{
    // The count bounds the loop, so an entry counted but holding no text would show up as an extra
    // "<null>" line and fail the comparison.
    std::vector<std::string> out;
    for (unsigned int i = 0; i < m.GetNumLines(); ++i)
        out.push_back(TextOrNull(m.GetText(static_cast<int>(i))));
    return out;
}

}  // namespace

TEST(KVATPTextMessage, ConstructorsWriteTheirFieldsInOrderAndRoundTrip)
{
    struct Row {
        const char* name;
        std::function<T*()> make;
        // Expected ids and wire types in body order. A null session or text writes no field, while
        // an empty tag still writes one. The trading session form writes TS_ID even for system 0,
        // but leaves out both id fields when the id is empty.
        std::vector<IdType> fields;
        std::string session, tag;
        unsigned int tradingSystem;
        // Read back as two parts. In the third row they differ, 0x10002 and 5, so swapping them on
        // either side fails the test.
        KVATPTSSessionId ts;
        std::vector<std::string> lines;
    } rows[] = {
        {"plain",
         [] { return new T("S1", "TAG", "hello"); },
         {{T::SESSIONID, kText}, {T::MESSAGE_PROTOCOL, kText}, {T::MESSAGE_TEXT, kText}},
         "S1",
         "TAG",
         0,
         KVATPTSSessionId(),
         {"hello"}},
        {"plain, protocol tag alone",
         [] { return new T(nullptr, "TAG", nullptr); },
         {{T::MESSAGE_PROTOCOL, kText}},
         "<null>",
         "TAG",
         0,
         KVATPTSSessionId(),
         {}},
        {"trading session",
         [] { return new T("S1", 7, KVATPTSSessionId(0x10002u, 5u), "TAG", "hi"); },
         {{T::SESSIONID, kText},
          {kLegacy, kU32},
          {kIdWord, kU32},
          {T::TS_ID, kU32},
          {T::MESSAGE_PROTOCOL, kText},
          {T::MESSAGE_TEXT, kText}},
         "S1",
         "TAG",
         7,
         KVATPTSSessionId(0x10002u, 5u),
         {"hi"}},
        {"trading session, empty id and system 0",
         [] { return new T("S1", 0, KVATPTSSessionId(), "", nullptr); },
         {{T::SESSIONID, kText}, {T::TS_ID, kU32}, {T::MESSAGE_PROTOCOL, kText}},
         "S1",
         "",
         0,
         KVATPTSSessionId(),
         {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The factory returns a raw pointer from new, and the row's turn of the loop owns it from
        // here.
        std::unique_ptr<T> sent(r.make());
        EXPECT_EQ(12, sent->GetType());
        EXPECT_EQ(0, sent->GetFlags());
        EXPECT_EQ(r.fields, BodyIdsAndTypes(*sent));
        std::unique_ptr<T> in = RoundTrip<T>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.session, TextOrNull(in->GetSessionId()));
        EXPECT_EQ(r.tag, TextOrNull(in->GetProtocolTag()));
        EXPECT_EQ(r.tradingSystem, in->GetTradingSystem());
        EXPECT_EQ(r.ts.GetExtSessionId(), in->GetTradingSessionId().GetExtSessionId());
        EXPECT_EQ(r.ts.GetLegacyId(), in->GetTradingSessionId().GetLegacyId());
        EXPECT_EQ(r.lines, Lines(*in));
        // A message without lines gives a null array, not an empty one, so callers must check the
        // pointer before indexing it.
        EXPECT_EQ(r.lines.empty(), in->GetText() == nullptr);
    }
}

TEST(KVATPTextMessage, ANullProtocolTagIsRefused)
{
    // The refusal comes from the constructor itself, and both forms share one code and text. Only
    // null is refused: the constructor table above accepts an empty tag.
    ExpectRefusals({
        {"plain", [] { T m("S1", nullptr, "line"); }, 20006, "Bad parameters for text message"},
        {"trading session", [] { T m("S1", 7, KVATPTSSessionId(1u), nullptr, "line"); }, 20006,
         "Bad parameters for text message"},
    });
}

TEST(KVATPTextMessage, AddTextSkipsWhatHoldsNoText)
{
    // The gap sits in the middle to show that a null entry is skipped and does not end the array:
    // with count 3, "a" and "c" both arrive. With count 1 the reading stops after "a".
    const char* withNull[] = {"a", nullptr, "c"};
    const struct {
        const char* name;
        std::function<void(T&)> add;
        std::vector<std::string> lines;
    } rows[] = {
        {"one text", [](T& m) { m.AddText("x"); }, {"first", "x"}},
        {"a null text", [](T& m) { m.AddText(static_cast<const char*>(nullptr)); }, {"first"}},
        {"an array with a null entry", [&](T& m) { m.AddText(withNull, 3); }, {"first", "a", "c"}},
        {"the first entries of an array", [&](T& m) { m.AddText(withNull, 1); }, {"first", "a"}},
        {"count 0", [&](T& m) { m.AddText(withNull, 0); }, {"first"}},
        {"a negative count", [&](T& m) { m.AddText(withNull, -3); }, {"first"}},
        {"a null array", [](T& m) { m.AddText(nullptr, 3); }, {"first"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row starts from a new message with one line, so an add that must do nothing leaves
        // exactly "first".
        T m("S1", "TAG", "first");
        r.add(m);
        std::unique_ptr<T> in = RoundTrip<T>(m);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.lines, Lines(*in));
    }
}

TEST(KVATPTextMessage, LinesKeepTheirOrderAndOutOfRangeIndexesGiveNull)
{
    // Eleven lines are one more than allocChunkSize, which is 10, so order and content have to
    // hold past the end of one chunk.
    T sent("S1", "TAG", "line 0");
    for (int i = 1; i < 11; ++i)
        sent.AddText(("line " + std::to_string(i)).c_str());
    std::unique_ptr<T> in = RoundTrip<T>(sent);
    ASSERT_NE(nullptr, in);
    // The count has to be certain before the loop below, which indexes the raw array with no
    // bounds check of its own.
    ASSERT_EQ(11u, in->GetNumLines());
    char** lines = in->GetText();
    ASSERT_NE(nullptr, lines);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ("line " + std::to_string(i), TextOrNull(lines[i]));
    // With 11 lines the valid indexes are 0 to 10, so -1 and 11 are the nearest ones outside on
    // either side.
    EXPECT_EQ(nullptr, in->GetText(-1));
    EXPECT_EQ(nullptr, in->GetText(11));
    EXPECT_EQ(10u, T::allocChunkSize);

    // A line added to a decoded message is one more line, and the old array
    // is freed (LeakSanitizer).
    in->AddText("line 11");
    EXPECT_EQ(12u, in->GetNumLines());
    EXPECT_EQ("line 11", TextOrNull(in->GetText(11)));
    // Asking for the field data after an add must not change the lines: the count stays 12.
    in->GetFieldData();
    EXPECT_EQ(12u, in->GetNumLines());

    // The sent message is a temporary that is gone after this statement, so the checks below rest
    // on the decoded copy alone.
    std::unique_ptr<T> none = RoundTrip<T>(*std::make_unique<T>("S1", "TAG", nullptr));
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->GetNumLines());
    EXPECT_EQ(nullptr, none->GetText());
    EXPECT_EQ(nullptr, none->GetText(0));
}

TEST(KVATPTextMessage, RepeatedFieldsLastWinsAndOtherFieldsAreSkipped)
{
    // 0xFF05 is an id the message does not use and must not disturb the fields after it. The tag
    // and TS_ID come twice with different values, so "second" and 5 show that the later one
    // replaced the earlier.
    BuiltFrom<T> m({KVATPField::String(T::MESSAGE_PROTOCOL, "first"), KVATPField::UInt32(0xFF05, 3u),
                    KVATPField::String(T::SESSIONID, "S1"), KVATPField::String(T::MESSAGE_TEXT, "a"),
                    KVATPField::String(T::MESSAGE_PROTOCOL, "second"), KVATPField::UInt32(T::TS_ID, 4u),
                    KVATPField::UInt32(T::TS_ID, 5u), KVATPField::UInt32(kIdWord, 9u)});
    EXPECT_EQ("second", TextOrNull(m.GetProtocolTag()));
    EXPECT_EQ("S1", TextOrNull(m.GetSessionId()));
    EXPECT_EQ(5u, m.GetTradingSystem());
    EXPECT_EQ((std::vector<std::string>{"a"}), Lines(m));
    EXPECT_EQ(9u, m.GetTradingSessionId().GetExtSessionId());
    EXPECT_EQ(0u, m.GetTradingSessionId().GetLegacyId());
}

TEST(KVATPTextMessage, Descriptions)
{
    // Tag and line both contain the word passed as the last argument below, and none of the
    // expected descriptions shows it.
    T plain("S1", "secret tag", "secret line");
    // The id appears at Level3 as "Id:3:4" but not at Level2. With an empty id, as in the next
    // message, the "Id:" part is dropped, and a null session reads "Not Specified".
    T withId("S1", 7, KVATPTSSessionId(3u, 4u), "TAG", nullptr);
    T noSession(nullptr, 7, KVATPTSSessionId(), "TAG", nullptr);
    ExpectDescriptions(
        {
            {&plain, KVATUMessage::Level1, "Text Message To Session S1"},
            {&plain, KVATUMessage::Level2, "Text Message To Session S1 For Trading System 0"},
            {&plain, KVATUMessage::Level3, "S1 TS:0"},
            {&plain, KVATUMessage::Level0, "Text"},
            {&withId, KVATUMessage::Level2, "Text Message To Session S1 For Trading System 7"},
            {&withId, KVATUMessage::Level3, "S1 TS:7 Id:3:4"},
            {&noSession, KVATUMessage::Level1, "Text Message To Session Not Specified"},
            {&noSession, KVATUMessage::Level3, "Not Specified TS:7"},
        },
        {"secret"});
}

TEST(KVATPTextMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    const std::set<unsigned char> text = {KVATUField::String};
    // Each row gives a field, the wire types it accepts, a getter and what that getter returns
    // when the field is absent. A wrongly typed line is not counted at all, hence "0" lines.
    ExpectWrongTypesReadAsAbsent<T>(
        12,
        {
            {T::SESSIONID, text, [](T& m) { return TextOrNull(m.GetSessionId()); }, "<null>"},
            {T::MESSAGE_PROTOCOL, text, [](T& m) { return TextOrNull(m.GetProtocolTag()); }, "<null>"},
            {T::MESSAGE_TEXT, text, [](T& m) { return std::to_string(m.GetNumLines()); }, "0"},
            {T::TS_ID, IntegerTypes(), [](T& m) { return std::to_string(m.GetTradingSystem()); }, "0"},
            {kLegacy, IntegerTypes(), [](T& m) { return std::to_string(m.GetTradingSessionId().GetLegacyId()); }, "0"},
            {kIdWord, IntegerTypes(), [](T& m) { return std::to_string(m.GetTradingSessionId().GetExtSessionId()); },
             "0"},
        });
}

TEST(KVATPTextMessage, DamagedFramesAreSafe)
{
    // Both id parts, a system number and two lines are set, so the frame to be damaged holds every
    // field this message writes.
    T sent("S1", 7, KVATPTSSessionId(3u, 4u), "TAG", "one");
    sent.AddText("two");
    // The results are dropped on purpose: what matters is that the getters and descriptions can
    // run on whatever was decoded.
    ExpectDamagedFramesAreSafe<T>(FrameOf(sent), [](T& m) {
        TextOrNull(m.GetSessionId());
        TextOrNull(m.GetProtocolTag());
        Lines(m);
        m.GetTradingSessionId();
        DescribeAtEveryLevel(m);
    });
}
