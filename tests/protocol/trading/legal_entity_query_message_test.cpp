/*
 * Builds legal entity queries and answers with the message constructors and `AddLE`, or from
 * hand-made field lists, and checks both the fields written and the values read back. The tests
 * depend on field order: the first `LE_ID` is the user's own entity, and each later one opens a
 * map entry that takes the names after it. `Body` shows the written side, while `RoundTrip` and
 * `ReceivedOf` produce messages for the getters. Further tests cover the size limit with its
 * continuation marker, wrong wire types, descriptions and damaged frames.
 */
#include "protocol/trading/legal_entity_query_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef KVATPLEQueryMessage L;
typedef KVATPRoutableMessage B;

constexpr uint8_t U8 = KVATUField::Byte;
constexpr uint8_t I32 = KVATUField::Int32;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t TEXT = KVATUField::String;
constexpr uint8_t LIST = KVATUField::ByteStream;
// The flag is part of the expected type, so a name written as a plain buffer fails the comparison
// even if its bytes are right.
constexpr uint8_t SECRET_BUF = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;

constexpr unsigned int kQueryAccepted = 17;
const KVATPTSSessionId kTs(0x00050002u, 0u);

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// Makes a received message from any field list, including orders and types that the constructors
// and `AddLE` would not write.
std::unique_ptr<L> ReceivedOf(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<L>(L::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

typedef std::map<int, std::pair<std::string, std::string>> Entities;

// Copies the message's map into a `std::map`, so that comparisons do not depend on iteration
// order. The cast is there because the getter's result is const while the iterator is built from a
// non-const map.
Entities EntitiesOf(L& m)
{
    Entities out;
    L::LegalEntityMap& map = const_cast<L::LegalEntityMap&>(m.GetLegalEntityMap());
    L::LegalEntityMap::Iterator it(map);
    // Calling the iterator moves it to the next entry and tells whether there is one, so it has to
    // run before the first `getKey`.
    while (it()) {
        const auto& item = it.getKey();
        out[item.key] = {std::string(item.value.first), std::string(item.value.second)};
    }
    return out;
}

}  // namespace

TEST(LEQueryMessage, GoldenRequestAndAnswer)
{
    L request(9, "bob", "S1", kTs, 12);
    EXPECT_EQ(35, request.GetType());
    const std::vector<KVWritten> body = Body(request);
    ASSERT_EQ(6u, body.size());
    // The session list is checked by id alone. The five fields after it are compared whole, so
    // their order, type and text all count.
    EXPECT_EQ(B::TS_SESSION_LIST, body[0].id);
    EXPECT_EQ((std::vector<KVWritten>{{B::SESSIONID, TEXT, "S1"},
                                      {B::TS_ID, U32, "12"},
                                      {B::ROUTE_TYPE, U8, "1"},
                                      {L::LE_ID, U32, "9"},
                                      {B::USERNAME, TEXT, "bob"}}),
              std::vector<KVWritten>(body.begin() + 1, body.end()));
    // A null user name leaves `USERNAME` out altogether; it is not sent as an empty string.
    EXPECT_EQ((std::vector<uint16_t>{B::TS_SESSION_LIST, B::SESSIONID, B::TS_ID, B::ROUTE_TYPE, L::LE_ID}),
              IdsOf(Body(L(9, nullptr, "S1", kTs, 12))));

    KVATI_CMD_STATUS_DESC status{0, "ok"};
    L answer(kQueryAccepted, 9, "bob", kTs, 12, &status);
    // The null short name writes no field, which gives the 11 fields expected below: three routing
    // fields, the session list, six from `CMD` to the second `LE_ID`, and one name.
    ASSERT_TRUE(answer.AddLE(4, "abc", nullptr));
    const std::vector<KVWritten> fields = Body(answer);
    ASSERT_EQ(11u, fields.size());
    EXPECT_EQ((std::vector<KVWritten>{{B::TS_ID, U32, "12"}, {B::ROUTE_TYPE, U8, "2"}, {B::DESTINATION, U8, "2"}}),
              std::vector<KVWritten>(fields.begin(), fields.begin() + 3));
    EXPECT_EQ((KVWritten{B::TS_SESSION_LIST, LIST, "{1}"}), fields[3]);
    // `LE_ID` appears twice with different meanings: 9 is the user's entity and 4 the one added by
    // `AddLE`. Only their order tells them apart.
    EXPECT_EQ((std::vector<KVWritten>{{B::CMD, U32, "17"},
                                      {L::CMDSTATUS, I32, "0"},
                                      {L::STATUSTEXT, TEXT, "ok"},
                                      {L::LE_ID, U32, "9"},
                                      {B::USERNAME, TEXT, "bob"},
                                      {L::LE_ID, U32, "4"}}),
              std::vector<KVWritten>(fields.begin() + 4, fields.end() - 1));
    // "abc" and its zero, enciphered.
    EXPECT_EQ(L::LE_NAME, fields.back().id);
    EXPECT_EQ(SECRET_BUF, fields.back().type);
    // Three letters and the terminator make 4 bytes, so enciphering must keep the length.
    EXPECT_EQ(4u, fields.back().value.size());
    // The explicit length 4 takes the terminator into the plain text. Without it the two strings
    // would differ in length and the check would pass even for a name that was not enciphered.
    EXPECT_NE(std::string("abc", 4), fields.back().value);

    // Without a status; a status without text.
    EXPECT_EQ((std::vector<uint16_t>{B::TS_ID, B::ROUTE_TYPE, B::DESTINATION, B::TS_SESSION_LIST, B::CMD, L::LE_ID}),
              IdsOf(Body(L(kQueryAccepted, 9, nullptr, kTs, 12, nullptr))));
    // A null status drops both status fields, whereas a status with null text still sends
    // `CMDSTATUS` and drops just `STATUSTEXT`.
    KVATI_CMD_STATUS_DESC plain{5, nullptr};
    EXPECT_EQ((std::vector<uint16_t>{B::TS_ID, B::ROUTE_TYPE, B::DESTINATION, B::TS_SESSION_LIST, B::CMD, L::CMDSTATUS,
                                     L::LE_ID}),
              IdsOf(Body(L(kQueryAccepted, 9, nullptr, kTs, 12, &plain))));

    ExpectRefusals(
        {{"request without session id", [] { L m(9, "bob", nullptr, kTs, 12); }, 20006, "Bad parameters for message"}});
}

TEST(LEQueryMessage, AnAnswerGivesTheUsersEntityAndTheMap)
{
    L answer(kQueryAccepted, 9, "bob", kTs, 12, nullptr);
    ASSERT_TRUE(answer.AddLE(4, "A", "a"));
    // No short name field is written for entity 5, so the decoder still holds "a" from entity 4
    // and stores it again. A reader that cleared the names at each `LE_ID` would give an empty
    // string here.
    ASSERT_TRUE(answer.AddLE(5, "B", nullptr));  // keeps the short name read before it
    std::unique_ptr<L> in = RoundTrip<L>(answer);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(kQueryAccepted, in->GetCmd());
    EXPECT_EQ(9u, in->GetUserLegalEntity());
    EXPECT_STREQ("bob", in->GetUsername());
    EXPECT_TRUE(in->IsLastMessage());
    // The answer was built with a null status, yet the getter must return a usable pointer whose
    // status reads 0.
    EXPECT_EQ(0, in->GetCmdStatus()->status);
    EXPECT_EQ((Entities{{4, {"A", "a"}}, {5, {"B", "a"}}}), EntitiesOf(*in));
    EXPECT_EQ(kTs, in->GetTsSessionId());

    // Asking again, and decoding again after an append, give the same map.
    EXPECT_EQ((Entities{{4, {"A", "a"}}, {5, {"B", "a"}}}), EntitiesOf(*in));
    *in << KVATPField::UInt32(0x7001, 1);
    EXPECT_EQ((Entities{{4, {"A", "a"}}, {5, {"B", "a"}}}), EntitiesOf(*in));
    // A second decode has to start over with the user's entity. If it kept counting from the first
    // pass, the leading 9 would be taken for a list entry.
    EXPECT_EQ(9u, in->GetUserLegalEntity());

    // An id sent twice keeps the second entry.
    L twice(kQueryAccepted, 9, nullptr, kTs, 12, nullptr);
    // Three calls give two entries: the second 4 replaces both names of the first, and 6, added
    // between them, is untouched.
    twice.AddLE(4, "old", "o");
    twice.AddLE(6, "F", "f");
    twice.AddLE(4, "new", "n");
    EXPECT_EQ((Entities{{4, {"new", "n"}}, {6, {"F", "f"}}}), EntitiesOf(*RoundTrip<L>(twice)));
}

TEST(LEQueryMessage, NamesWithAndWithoutTheFlagAndWithoutTerminator)
{
    // An array rather than a literal, because a literal would bring its own terminator. The rows
    // pass length 4 for it, while "Flagged" is passed as 8, seven letters and the zero.
    static const char unterminated[] = {'W', 'i', 'd', 'e'};
    const struct {
        const char* what;
        KVATPField name;
        std::string expected;
    } rows[] = {
        {"enciphered, flagged", KVATPField::Buffer(L::LE_NAME, "Flagged", 8, true), "Flagged"},
        {"unflagged bytes as they are", KVATPField::Buffer(L::LE_NAME, "Plain", 6, false), "Plain"},
        {"a string", KVATPField::String(L::LE_NAME, "Texted"), "Texted"},
        {"no terminator", KVATPField::Buffer(L::LE_NAME, unterminated, 4, false), "Wide"},
        {"no terminator, flagged", KVATPField::Buffer(L::LE_NAME, unterminated, 4, true), "Wide"},
        {"a zero inside", KVATPField::Buffer(L::LE_NAME, "ab\0cd", 5, false), "ab"},
        {"a number", KVATPField::UInt32(L::LE_NAME, 0x41414141u), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The 9 is used up as the user's entity and 3 opens the entry, so the name under test
        // lands on entity 3. The short name is left out and must read as empty.
        std::unique_ptr<L> m = ReceivedOf({KVATPField::UInt32(L::LE_ID, 9), KVATPField::UInt32(L::LE_ID, 3), r.name});
        EXPECT_EQ((Entities{{3, {r.expected, ""}}}), EntitiesOf(*m));
    }
    // Names before any legal entity are not kept; an entity with id 0 is not stored.
    std::unique_ptr<L> early = ReceivedOf({KVATPField::UInt32(L::LE_ID, 9), KVATPField::String(L::LE_NAME, "lost"),
                                           KVATPField::UInt32(L::LE_ID, 0), KVATPField::String(L::LE_NAME, "zero"),
                                           KVATPField::UInt32(L::LE_ID, 3)});
    // Neither "lost", which follows the user's own id, nor "zero", which belongs to the entity
    // that is not stored, may be carried over to entity 3.
    EXPECT_EQ((Entities{{3, {"", ""}}}), EntitiesOf(*early));

    // The first LE_ID is the user's even when it is 0, so the first entity
    // of the list is not taken for the user's own.
    L unplaced(kQueryAccepted, 0, "bob", kTs, 12, nullptr);
    ASSERT_TRUE(unplaced.AddLE(4, "A", "a"));
    std::unique_ptr<L> in = RoundTrip<L>(unplaced);
    EXPECT_EQ(0u, in->GetUserLegalEntity());
    EXPECT_EQ((Entities{{4, {"A", "a"}}}), EntitiesOf(*in));
}

TEST(LEQueryMessage, AFullMessageIsClosedWithTheContinuationMarker)
{
    // Set up before the loop so that anything logged by the refused `AddLE` is recorded and can be
    // checked at the end.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    L answer(kQueryAccepted, 9, nullptr, kTs, 12, nullptr);
    const std::string name(250, 'n');
    // LE_ID, the name and its zero, the short name and its zero, the marker.
    const unsigned int needed = 7 + (5 + 251) + (5 + 2) + 3;
    unsigned int added = 0;
    unsigned int before = 0;
    // `before` is taken ahead of each attempt, so after the break it holds the size at which the
    // entity was refused. Should `AddLE` never refuse, the assertion in the loop ends the test
    // once the limit is passed.
    for (;;) {
        before = answer.GetByteStream().GetStreamSize();
        if (!answer.AddLE(100 + added, name.c_str(), "s"))
            break;
        ++added;
        ASSERT_LE(before + needed, KVATUByteStream::MAX_DATA_SIZE);
    }
    // Guards against a refusal that comes far too early. Without the marker an entity takes 270
    // bytes, so 201 of them already fill more than 54,000.
    ASSERT_GT(added, 200u);
    EXPECT_GT(before + needed, KVATUByteStream::MAX_DATA_SIZE) << "refused only when the entity and marker do not fit";
    // The refusing call writes the marker itself; the caller does not have to close the message.
    EXPECT_EQ(before + 3u, answer.GetByteStream().GetStreamSize()) << "the marker alone was added";
    EXPECT_EQ((KVWritten{L::CONTINUED_FLAG, KVATUField::Empty, ""}), Body(answer).back());
    EXPECT_TRUE(errors.records().empty()) << "a full message is no error";

    std::unique_ptr<L> in = RoundTrip<L>(answer);
    ASSERT_NE(nullptr, in);
    EXPECT_FALSE(in->IsLastMessage());
    // The ids run up from 100 without repeats, so no entry can replace another and the map size
    // must equal the number of accepted calls.
    EXPECT_EQ(added, in->GetLegalEntityMap().entryCount);

    // The refused entity goes first into the next message.
    L next(kQueryAccepted, 9, nullptr, kTs, 12, nullptr);
    // Uses the same id that was refused, since `added` was not raised for it. A sender can
    // therefore go on from the refused entity without a gap or a repeat.
    EXPECT_TRUE(next.AddLE(100 + added, name.c_str(), "s"));
    EXPECT_TRUE(RoundTrip<L>(next)->IsLastMessage());
}

TEST(LEQueryMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<L>;
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> text = {KVATUField::String};
    // A row gives the field, the wire types it is read from, how to read it, and the text expected
    // when the type is any other.
    const std::vector<D> fields = {
        {B::CMD, numbers, [](L& m) { return std::to_string(m.GetCmd()); }, "0"},
        {L::CMDSTATUS, numbers, [](L& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
        {L::STATUSTEXT, text, [](L& m) { return TextOrNull(m.GetCmdStatus()->text); }, "<null>"},
        {B::USERNAME, text, [](L& m) { return TextOrNull(m.GetUsername()); }, "<null>"},
        {L::LE_NAME, TextTypes(), [](L& m) { return EntitiesOf(m).at(3).first; }, ""},
        {L::LE_SHORT_NAME, TextTypes(), [](L& m) { return EntitiesOf(m).at(3).second; }, ""},
    };
    // The two leading ids create entity 3. Without them the `at(3)` in the name rows would throw
    // instead of showing an empty name.
    ExpectWrongTypesReadAsAbsent<L>(L::MESSAGE_TYPE, fields,
                                    {KVATPField::UInt32(L::LE_ID, 9), KVATPField::UInt32(L::LE_ID, 3)});
    // Tested apart and without leading fields, because an `LE_ID` before it would be taken as the
    // user's and the getter would give 9 whatever the type.
    ExpectWrongTypesReadAsAbsent<L>(
        L::MESSAGE_TYPE, {D{L::LE_ID, numbers, [](L& m) { return std::to_string(m.GetUserLegalEntity()); }, "0"}});
}

TEST(LEQueryMessage, Descriptions)
{
    L request(9, "bob", "S1", kTs, 12);
    L anonymous(9, nullptr, "S1", kTs, 12);
    L answer(kQueryAccepted, 9, "bob", kTs, 12, nullptr);
    // Route type 5 is neither the 1 of a request nor the 2 of an answer, so the description
    // reports it instead of naming the command.
    std::unique_ptr<L> odd = ReceivedOf({KVATPField::Byte(B::ROUTE_TYPE, 5), KVATPField::UInt32(B::CMD, 3)});
    // The request texts begin with a space because no command was set and its name comes out
    // empty. Level 3 is left to the base class, and level 0 is one fixed title, used for answers
    // too.
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, " User bob"},
        {&anonymous, KVATUMessage::Level2, " User Not Specified"},
        {&answer, KVATUMessage::Level1, std::string(KVATPNameMap::SystemCommandToString(kQueryAccepted)) + " User bob"},
        {odd.get(), KVATUMessage::Level2, "Unexpected route type"},
        {&answer, KVATUMessage::Level3, std::string(answer.KVATPRoutableMessage::Describe(KVATUMessage::Level3))},
        {&answer, KVATUMessage::Level0, "Legal Entity Query Request"},
    });
    // With route type 1 the number is looked up among the user commands; the answer above, with
    // route type 2, has its number looked up among the system commands.
    std::unique_ptr<L> commanded = ReceivedOf({KVATPField::Byte(B::ROUTE_TYPE, 1), KVATPField::UInt32(B::CMD, 3)});
    EXPECT_EQ(std::string(KVATPNameMap::UserCommandToString(3)) + " User Not Specified",
              std::string(commanded->Describe(KVATUMessage::Level1)));
}

TEST(LEQueryMessage, DamagedFramesAreSafe)
{
    KVATI_CMD_STATUS_DESC status{0, "ok"};
    L answer(kQueryAccepted, 9, "bob", kTs, 12, &status);
    answer.AddLE(4, "A", "a");
    // The missing short name makes the decoder reuse the one before it, so that path is run on
    // damaged frames as well.
    answer.AddLE(5, "B", nullptr);
    // Results are dropped on purpose: damaged input has no fixed expected value, and the reads are
    // there to run the decoding and description code.
    ExpectDamagedFramesAreSafe<L>(FrameOf(answer), [](L& m) {
        EntitiesOf(m);
        m.IsLastMessage();
        m.GetCmdStatus();
        DescribeAtEveryLevel(m);
    });
}
