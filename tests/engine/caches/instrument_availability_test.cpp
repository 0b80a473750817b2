/*
 * Checks how availability records reported per tier turn into what one viewer is shown. The
 * helpers write a record as a short list of fields, wrap it as the value of one side's field and
 * hand it to decode, which replaces that side of the cache. Results are then read either through
 * calculateAvailability, which depends on the viewer, or raw through tier(). Within a list a state
 * field opens a record, and the tiers, sessions, size and numbers after it belong to that record
 * until the next state. The last tests cover values that decode refuses, a compressed list, and
 * lists that break off while being read.
 */
#include "engine/caches/instrument_availability.h"

#include "protocol/core/field_value.h"
#include "support/error_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

typedef KVATIInstrumentAvailability A;
typedef KVATITierAvailability T;

// S and U appear in records as parties. Other is never reported, so it stands for a viewer with no
// part in the record.
const KVATPTSSessionId S(0x00010002u, 0u);
const KVATPTSSessionId U(0x00030004u, 0u);
const KVATPTSSessionId Other(0x00050006u, 0u);

// Each helper makes one field, so the order inside a braced record is the order in which decode
// meets the fields.
KVATPField State(unsigned char s) { return KVATPField::Byte(A::AVAILABILITY, s); }
KVATPField Tier(unsigned char t) { return KVATPField::Byte(A::TIER_ID, t); }
KVATPField Size(double d) { return KVATPField::Decimal(A::AVAILABLE_SIZE, d); }
KVATPField Priority(unsigned short n) { return KVATPField::UInt16(A::PRIORITY_TIME, n); }
KVATPField Strikes(unsigned short n) { return KVATPField::UInt16(A::STRIKE_COUNT, n); }
KVATPField Rules(unsigned short n) { return KVATPField::UInt16(A::AVAILABILITY_RULES, n); }
KVATPField Session(const KVATPTSSessionId& s)
{
    // The session travels as a single 32-bit external id. Comparing firstSession() with S later
    // also checks the way back from that id.
    return KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, s.GetExtSessionId());
}

// A kept value of availability field `id` holding the records' fields.
std::unique_ptr<KVATPFieldValue> Report(unsigned short id, const std::vector<KVATPField>& fields)
{
    // The list is destroyed on return, so the tests rely on the created value standing on its own.
    ListField list(id, fields);
    return std::unique_ptr<KVATPFieldValue>(KVATPFieldValue::create(list.field()));
}

KVATI_MARKET_AVAILABILITY_DESC Seen(const A& a, const KVATPTSSessionId& viewer)
{
    // calculateAvailability can leave a tier as it found it, so the descriptor starts zeroed and
    // every member has a defined value to compare.
    KVATI_MARKET_AVAILABILITY_DESC out{};
    a.calculateAvailability(viewer, out);
    return out;
}

// One report on the bid side and what one viewer should see at one tier. The tier counts from 1. A
// size of 0.0 is expected both for no size and for a reported 0; only the state tells them apart.
struct ViewCase {
    const char* name;
    std::vector<KVATPField> record;
    int tier;
    KVATPTSSessionId viewer;
    uint32_t state;
    double size;
    uint16_t priority;
    uint16_t strikes;
};

TEST(InstrumentAvailability, GivesEachViewerItsOwnState)
{
    // State 1 is open to all, 2 has one party and 3 has two, so a second session counts only under
    // 3. Every tier named in a record gets that record: Tier(1), Tier(3) fill tiers 1 and 3 and
    // leave 2 at none. Rules(1) sets bit 0, which zeroes priority and strikes for viewers who are
    // not a party. Given before the first state, it still holds for the second record, so
    // Priority(4) is seen as 0. For 0x10005 the low 16 bits are 5.
    const ViewCase cases[] = {
        {"one, no size, owner", {State(2), Tier(1), Tier(3), Session(S)}, 1, S, T::VIEW_YOURS, 0.0, 0, 0},
        {"one, no size, tier 3", {State(2), Tier(1), Tier(3), Session(S)}, 3, S, T::VIEW_YOURS, 0.0, 0, 0},
        {"one, no size, another", {State(2), Tier(1), Tier(3), Session(S)}, 1, Other, T::VIEW_ANOTHER, 0.0, 0, 0},
        {"one, unnamed tier", {State(2), Tier(1), Tier(3), Session(S)}, 2, S, T::VIEW_NONE, 0.0, 0, 0},
        {"one, sized, owner", {State(2), Tier(1), Session(S), Size(5)}, 1, S, T::VIEW_YOURS_PARTIAL, 5.0, 0, 0},
        {"one, sized, another", {State(2), Tier(1), Session(S), Size(5)}, 1, Other, T::VIEW_ANOTHER_PARTIAL, 5.0, 0, 0},
        {"one, size 0 is partial", {State(2), Tier(1), Session(S), Size(0)}, 1, S, T::VIEW_YOURS_PARTIAL, 0.0, 0, 0},
        {"joint, first", {State(3), Tier(2), Session(S), Session(U)}, 2, S, T::VIEW_JOINT, 0.0, 0, 0},
        {"joint, second", {State(3), Tier(2), Session(S), Session(U)}, 2, U, T::VIEW_JOINT, 0.0, 0, 0},
        {"joint, sized", {State(3), Tier(2), Session(S), Session(U), Size(1)}, 2, U, T::VIEW_JOINT_PARTIAL, 1.0, 0, 0},
        {"joint, another", {State(3), Tier(2), Session(S), Session(U)}, 2, Other, T::VIEW_ANOTHER, 0.0, 0, 0},
        {"one, second session is no party",
         {State(2), Tier(1), Session(S), Session(U)},
         1,
         U,
         T::VIEW_ANOTHER,
         0.0,
         0,
         0},
        {"all hides numbers", {State(1), Tier(1), Priority(7), Strikes(9)}, 1, S, T::VIEW_ALL, 0.0, 0, 0},
        {"numbers shown to another",
         {State(2), Tier(1), Session(S), Priority(7), Strikes(9)},
         1,
         Other,
         T::VIEW_ANOTHER,
         0.0,
         7,
         9},
        {"rule 0 hides from another",
         {State(2), Tier(1), Session(S), Priority(7), Strikes(9), Rules(1)},
         1,
         Other,
         T::VIEW_ANOTHER,
         0.0,
         0,
         0},
        {"rule 0 shows the owner",
         {State(2), Tier(1), Session(S), Priority(7), Strikes(9), Rules(1)},
         1,
         S,
         T::VIEW_YOURS,
         0.0,
         7,
         9},
        {"rule 0 shows a joint party",
         {State(3), Tier(1), Session(S), Session(U), Priority(7), Rules(1)},
         1,
         U,
         T::VIEW_JOINT,
         0.0,
         7,
         0},
        {"rules carry to the next record",
         {Rules(1), State(2), Tier(1), Session(S), State(2), Tier(2), Session(S), Priority(4)},
         2,
         Other,
         T::VIEW_ANOTHER,
         0.0,
         0,
         0},
        {"tier 0 ignored", {State(2), Tier(0), Session(S)}, 1, S, T::VIEW_NONE, 0.0, 0, 0},
        {"tier 6 ignored", {State(2), Tier(6), Tier(5), Session(S)}, 5, S, T::VIEW_YOURS, 0.0, 0, 0},
        {"a record before the first state has state 0",
         {Tier(4), Session(S), State(2), Tier(1)},
         4,
         S,
         T::VIEW_NONE,
         0.0,
         0,
         0},
        {"numbers from the low 16 bits",
         {State(2), Tier(1), Session(S), KVATPField::UInt32(A::PRIORITY_TIME, 0x10005u)},
         1,
         Other,
         T::VIEW_ANOTHER,
         0.0,
         5,
         0},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cache for each case keeps tiers of an earlier record from showing up in a later
        // one.
        A a;
        ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, c.record)));
        // Tier n sits at index n - 1. The element is copied because the descriptor returned by
        // Seen is gone after this statement.
        const KVATI_TIER_AVAILABILITY_DESC d = Seen(a, c.viewer).bidTiers[c.tier - 1];
        EXPECT_EQ(c.state, d.state);
        EXPECT_EQ(c.size, d.size);
        EXPECT_EQ(c.priority, d.priorityTime);
        EXPECT_EQ(c.strikes, d.strikeCount);
    }
}

TEST(InstrumentAvailability, KeepsTheReportedRecord)
{
    A a;
    ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, {State(2), Tier(1), Tier(3), Session(S)})));
    for (int tier : {1, 3}) {
        EXPECT_EQ(static_cast<unsigned int>(T::STATE_ONE), a.tier(A::BID, tier).state());
        // -1 marks a record without a size, although a viewer is given 0.0 for it. That keeps it
        // apart from a reported size of 0, which the view table expects as partial.
        EXPECT_EQ(-1.0, a.tier(A::BID, tier).size());
        EXPECT_TRUE(a.tier(A::BID, tier).firstSession() == S);
    }
    EXPECT_EQ(static_cast<unsigned int>(T::STATE_NONE), a.tier(A::BID, 2).state());
}

TEST(InstrumentAvailability, ADecodeReplacesOnlyItsOwnSide)
{
    A a;
    ASSERT_TRUE(a.decode(*Report(A::ASK_AVAILABILITY, {State(2), Tier(1), Session(S)})));
    ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, {State(1), Tier(2)})));
    // This report names only tier 3, so tier 2 from the report before must not survive it.
    ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, {State(1), Tier(3)})));
    const KVATI_MARKET_AVAILABILITY_DESC d = Seen(a, S);
    // The ask report came first, so this also shows that two later bid reports left it alone.
    EXPECT_EQ(static_cast<uint32_t>(T::VIEW_YOURS), d.askTiers[0].state);
    EXPECT_EQ(static_cast<uint32_t>(T::VIEW_NONE), d.bidTiers[1].state);  // reset by the second bid report
    EXPECT_EQ(static_cast<uint32_t>(T::VIEW_ALL), d.bidTiers[2].state);

    // The sell and buy fields fill their own sides of the descriptor.
    for (unsigned short id : {A::SELL_AVAILABILITY, A::BUY_AVAILABILITY}) {
        A b;
        ASSERT_TRUE(b.decode(*Report(id, {State(1), Tier(5)})));
        // Tier 5 is index 4. Both sides are checked after each report, so filling the wrong side,
        // or both, fails here.
        const KVATI_MARKET_AVAILABILITY_DESC e = Seen(b, S);
        EXPECT_EQ(id == A::SELL_AVAILABILITY ? 1u : 0u, e.sellTiers[4].state) << id;
        EXPECT_EQ(id == A::BUY_AVAILABILITY ? 1u : 0u, e.buyTiers[4].state) << id;
    }
}

TEST(InstrumentAvailability, AnUnknownReportedStateLeavesTheDescriptor)
{
    A a;
    // decode accepts state 9. It has no view to map to, and that only matters once a viewer asks.
    ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, {State(9), Tier(1), Priority(3)})));
    KVATI_MARKET_AVAILABILITY_DESC out{};
    // 77 and 12 are markers that no report contains. Had the tier been written, priorityTime would
    // have become 3 or 0.
    out.bidTiers[0].state = 77;
    out.bidTiers[0].priorityTime = 12;
    a.calculateAvailability(S, out);
    EXPECT_EQ(77u, out.bidTiers[0].state);
    EXPECT_EQ(12u, out.bidTiers[0].priorityTime);
    EXPECT_EQ(0.0, out.bidTiers[0].size);
}

TEST(InstrumentAvailability, RefusesOtherFieldsAndValuesThatHoldNoList)
{
    A a;
    // A good record goes in first, so that the refusals below can be shown to leave it in place.
    ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, {State(2), Tier(1), Session(S)})));
    // The list itself is well formed; the field id alone makes decode return false.
    EXPECT_FALSE(a.decode(*Report(425, {State(1), Tier(1)})));

    // The same accepted id is used with each wire type, so only the type of the value can decide
    // the result.
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(A::BID_AVAILABILITY);
    for (const KVATPField& f : every->fields()) {
        const std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(f));
        // A byte stream is the type that holds a list and would be accepted. Fields for which no
        // value is created have nothing to decode.
        if (!v || v->type() == KVATUField::ByteStream)
            continue;
        SCOPED_TRACE(static_cast<int>(f.TypeByte()));
        EXPECT_FALSE(a.decode(*v));
        // A refusal happens before the side is cleared, unlike a fault met while reading the list,
        // which empties it.
        EXPECT_EQ(static_cast<unsigned int>(T::STATE_ONE), a.tier(A::BID, 1).state());
    }
}

TEST(InstrumentAvailability, OpensACompressedListOnceInflated)
{
    // Long enough and repetitive enough to be worth compressing.
    KVATUByteStream nested;
    for (const KVATPField& f : {State(2), Session(S)})
        f >> nested;
    // Naming tier 2 a hundred times has the same effect as naming it once; the repeats only add
    // bulk. The session comes before the tiers here and still applies to them.
    for (int i = 0; i < 100; ++i)
        Tier(2) >> nested;
    KVATUByteStream wire;
    KVATPField(A::ASK_AVAILABILITY, nested, KVATUField::CompressOnBuild) >> wire;
    KVReceivedFields received(wire);
    // Without this check the list could go out uncompressed, and the test would pass without
    // inflating anything.
    ASSERT_TRUE(received[0].IsCompressed());
    const std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(received[0]));
    ASSERT_TRUE(v);
    A a;
    ASSERT_TRUE(a.decode(*v));
    EXPECT_EQ(static_cast<uint32_t>(T::VIEW_YOURS), Seen(a, S).askTiers[1].state);
}

TEST(InstrumentAvailability, AMalformedListIsAnError)
{
    // A Buffer field that announces 0xFFFF bytes where 0 follow.
    const char bytes[] = {0x01, 0x02, KVATUField::Buffer, static_cast<char>(0xFF), static_cast<char>(0xFF)};
    // The outer value is sound: 5 bytes declared as one field. So creating it succeeds, and the
    // fault appears only when decode walks the list.
    KVATI_FIELD_DESC d{};
    d.id = A::BID_AVAILABILITY;
    d.type = KVATUField::ByteStream;
    d.value.stream.len = sizeof bytes;
    d.value.stream.numFields = 1;
    d.value.stream.data = bytes;
    const std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(d));
    ASSERT_TRUE(v);
    A a;
    // A broken list throws, whereas a wrong field or type makes decode return false.
    const KVThrown e = ErrorOf([&] { a.decode(*v); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(KVATU_ERR_STREAM_SPACE, e.code) << e;
}

// A report that declares more fields than it holds is an error, and the side
// then holds no record: the records read before the fault were once kept and
// shown to every later viewer.
TEST(InstrumentAvailability, AReportThatCannotBeReadLeavesItsSideEmpty)
{
    KVATUByteStream fields;
    for (const KVATPField& f : {State(2), Tier(1), Session(S), State(2), Tier(2), Session(S)})
        f >> fields;
    // Six fields are written and seven declared. Both records are read whole before the seventh
    // field is found missing.
    KVATUByteStream declaresMore(fields.GetData(), fields.GetStreamSize(), fields.GetNumFields() + 1);
    const KVATPField list(A::BID_AVAILABILITY, declaresMore, KVATUField::NotCompressed);
    const std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(list));
    ASSERT_TRUE(v);
    A a;
    // This earlier bid record must go too: after the fault the side is empty, not put back to its
    // former state.
    ASSERT_TRUE(a.decode(*Report(A::BID_AVAILABILITY, {State(2), Tier(3), Session(S)})));
    ASSERT_TRUE(a.decode(*Report(A::ASK_AVAILABILITY, {State(2), Tier(1), Session(S)})));
    const KVThrown e = ErrorOf([&] { a.decode(*v); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(KVATU_ERR_STREAM_SPACE, e.code) << e;
    const KVATI_MARKET_AVAILABILITY_DESC seen = Seen(a, S);
    // Tiers 1 and 2 would show records from the broken report, tier 3 the one from before it.
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(static_cast<uint32_t>(T::VIEW_NONE), seen.bidTiers[t].state) << "bid tier " << t + 1;
    EXPECT_EQ(static_cast<uint32_t>(T::VIEW_YOURS), seen.askTiers[0].state);
}

}  // namespace
