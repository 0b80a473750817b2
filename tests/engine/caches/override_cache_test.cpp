/*
 * Checks the overrides that one instrument keeps for each session. A message is read in order:
 * session ids gather until a command applies to them, and the command ends that group, except for
 * CANCEL_ALL. Additions and cancellations of single fields are kept packed until a read needs
 * them. processOverrideFields merges a session's overrides into market data and uses them up, and
 * its output is handed back through releaseOverrideFields.
 */
#include "engine/caches/override_cache.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The application object switches the out-of-band fields on at start-up.
class OOBFieldsOn : public ::testing::Environment {
public:
    void SetUp() override { KVATPProtocol::EnableOOBMarketDataFields(); }
};
// The unnamed namespace keeps this apart from a class of the same name in another test source, so
// both can be linked into one program.
const ::testing::Environment* const g_oob = ::testing::AddGlobalTestEnvironment(new OOBFieldsOn);

typedef KVATIOverrideCache C;

constexpr unsigned short kPrice = 100;
constexpr unsigned short kOther = 101;
constexpr unsigned short kBidAvailability = 421;  // an out-of-band field

const KVATPTSSessionId A(0x00010001u, 0u);
const KVATPTSSessionId B(0x00020002u, 0u);

KVATPField Session(const KVATPTSSessionId& s)
{
    return KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, s.GetExtSessionId());
}
KVATPField Price(unsigned int v) { return KVATPField::UInt32(kPrice, v); }

// One element of an override message: a session id, or a command with the
// fields of its nested list.
struct Part {
    // The constructors are not explicit, so a braced message can mix session ids, plain fields and
    // commands with their nested fields.
    Part(const KVATPTSSessionId& s) : field(Session(s)) {}
    Part(const KVATPField& f) : field(f) {}
    Part(unsigned short command, const std::vector<KVATPField>& fields)
        : list(new ListField(command, fields)), field(*list)
    {
    }

    // Must stay declared before field, because the third constructor initialises field from *list.
    // It is shared because copying a Part, as a braced vector does, has to keep the nested list
    // alive.
    std::shared_ptr<ListField> list;
    KVATPField field;
};

// The id defaults to an accepted override field; tests pass another one to see whether update
// takes it.
std::unique_ptr<KVATPFieldValue> Message(const std::vector<Part>& parts, unsigned short id = C::OVERRIDE_1)
{
    std::vector<KVATPField> fields;
    for (const Part& p : parts)
        fields.push_back(p.field);
    ListField list(id, fields);
    return std::unique_ptr<KVATPFieldValue>(KVATPFieldValue::create(list.field()));
}

// Gives 0 when the session has overrides but not this field. For a session without any overrides
// the call to field throws, so callers need one that has some.
unsigned int Overridden(const C& c, unsigned short id, const KVATPTSSessionId& s)
{
    const KVATPFieldValue* v = c.field(id, s);
    return v ? v->UInt32() : 0;
}

TEST(OverrideCache, GivesEachSessionTheOverridesNamedAfterIt)
{
    C c("INST");
    // The first command ends the group holding A, so the second applies to B alone. If A stayed in
    // the group it would read 2 instead of 1.
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE, {Price(1)}}, B, {C::DATA_OVERRIDE, {Price(2)}}})));
    EXPECT_EQ(1u, Overridden(c, kPrice, A));
    EXPECT_EQ(2u, Overridden(c, kPrice, B));
    EXPECT_FALSE(c.contains(kOther, A));

    // Sessions named together share the override; the last message's value wins.
    ASSERT_TRUE(c.update(*Message({A, B, {C::DATA_OVERRIDE, {Price(3)}}}, C::OVERRIDE_10)));
    EXPECT_EQ(3u, Overridden(c, kPrice, A));
    EXPECT_EQ(3u, Overridden(c, kPrice, B));
}

// hasOverrideFields and contains answer false for an unknown session, while field throws. Callers
// have to ask one of them first.
TEST(OverrideCache, FieldOfASessionWithoutOverridesThrows)
{
    C c("INST");
    const KVATPTSSessionId unknown(0x00090009u, 0u);
    EXPECT_FALSE(c.hasOverrideFields(unknown));
    EXPECT_FALSE(c.contains(kPrice, unknown));
    try {
        c.field(kPrice, unknown);
        ADD_FAILURE() << "nothing thrown";
    } catch (const KVATUXmsg& e) {
        EXPECT_STREQ("KVATIOverrideCache::field: TS Session id not in cache. Test with contains before calling field",
                     e.what());
    }
}

TEST(OverrideCache, CancelCommandsDropOverrides)
{
    C c("INST");
    ASSERT_TRUE(c.update(*Message({A, B, {C::DATA_OVERRIDE, {Price(1)}}})));

    // CANCEL_ID drops only the sessions named before it.
    ASSERT_TRUE(c.update(*Message({B, {C::DATA_OVERRIDE_CANCEL_ID, {}}})));
    EXPECT_TRUE(c.hasOverrideFields(A));
    EXPECT_FALSE(c.hasOverrideFields(B));

    // CANCEL_ALL empties the table; A named before it still applies to the next command.
    ASSERT_TRUE(c.update(*Message({B, {C::DATA_OVERRIDE, {Price(2)}}})));
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE_CANCEL_ALL, {}}, {C::DATA_OVERRIDE_CANCEL_ID, {}}})));
    EXPECT_FALSE(c.hasOverrideFields(A));
    EXPECT_FALSE(c.hasOverrideFields(B));
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE_CANCEL_ALL, {}}, {C::DATA_OVERRIDE, {Price(4)}}})));
    EXPECT_EQ(4u, Overridden(c, kPrice, A));
}

TEST(OverrideCache, UnpacksAdditionsBeforeCancellations)
{
    C c("INST");
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE, {KVATPField::UInt32(kOther, 7u)}}})));
    // Cancelled, then added again before anything reads: the cancellation wins.
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE_CANCEL, {Price(0)}}})));
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE, {Price(5)}}})));
    EXPECT_FALSE(c.contains(kPrice, A));
    // Field 101 was added before and not cancelled, so it must survive.
    EXPECT_EQ(7u, Overridden(c, kOther, A));

    // A cancellation for a session without overrides creates none.
    ASSERT_TRUE(c.update(*Message({B, {C::DATA_OVERRIDE_CANCEL, {Price(0)}}})));
    EXPECT_FALSE(c.hasOverrideFields(B));
}

TEST(OverrideCache, AppliesMarketOverridesOnceWithTextsKeptUntilRelease)
{
    C c("INST");
    ASSERT_TRUE(c.update(
        *Message({A,
                  {C::DATA_OVERRIDE,
                   {Price(9), KVATPField::String(kOther, "override text"), KVATPField::Byte(kBidAvailability, 1)}}})));
    EXPECT_EQ(1, c.field(kBidAvailability, A)->Byte());  // kept apart as out-of-band

    std::unique_ptr<KVATPFieldValue> p1(KVATPFieldValue::create(Price(1)));
    std::unique_ptr<KVATPFieldValue> p2(KVATPFieldValue::create(KVATPField::UInt32(200, 2u)));
    // The price 1 is to be replaced by the override 9, field 101 is missing here and must be
    // added, and field 200 has no override and must pass through unchanged.
    KVATI_FIELD_DESC in[] = {p1->field(), p2->field()};
    const KVATI_INSTRUMENT_DATA_DESC input{"INST", 77, 2, in};
    KVATI_INSTRUMENT_DATA_DESC out{};
    ASSERT_TRUE(c.processOverrideFields(out, input, A));
    // Processing uses the overrides up, so a second call would have nothing to apply.
    EXPECT_FALSE(c.hasOverrideFields(A));
    // Compares pointers, not texts: the output refers to the caller's name, which must outlive it.
    EXPECT_EQ(input.name, out.name);
    EXPECT_EQ(77u, out.tradingSystemId);

    // The override data is gone; what out points to is still alive.
    std::vector<std::string> seen;
    for (unsigned int i = 0; i < out.numFields; ++i) {
        const KVATI_FIELD_DESC& f = out.fields[i];
        if (f.type == KVATUField::String)
            seen.push_back(std::to_string(f.id) + "=" + f.value.str);
        else
            seen.push_back(std::to_string(f.id) + "=" + std::to_string(f.value.u32));
    }
    // Sorted because the order of the merged fields is not part of what is checked.
    std::sort(seen.begin(), seen.end());
    const std::vector<std::string> expected = {"100=9", "101=override text", "200=2"};
    EXPECT_EQ(expected, seen);  // the out-of-band override is not applied

    // Gives back what processOverrideFields produced; afterwards the descriptor is empty and its
    // earlier texts must not be read.
    c.releaseOverrideFields(out);
    EXPECT_EQ(nullptr, out.fields);
    EXPECT_EQ(0u, out.numFields);
}

TEST(OverrideCache, OverridesThatChangeNothingAreDroppedAndLeaveOutUntouched)
{
    C c("INST");
    ASSERT_TRUE(c.update(*Message({A, {C::DATA_OVERRIDE, {Price(9)}}})));
    // The market already has the price 9, the same as the override, so there is no difference to
    // deliver.
    std::unique_ptr<KVATPFieldValue> p(KVATPFieldValue::create(Price(9)));
    KVATI_FIELD_DESC in[] = {p->field()};
    const KVATI_INSTRUMENT_DATA_DESC input{"INST", 77, 1, in};
    // Filled with recognisable values, so that a write to the output on the false path would show.
    KVATI_INSTRUMENT_DATA_DESC out{"untouched", 5, 0, nullptr};
    EXPECT_FALSE(c.processOverrideFields(out, input, A));
    EXPECT_STREQ("untouched", out.name);
    EXPECT_EQ(5u, out.tradingSystemId);
    EXPECT_FALSE(c.hasOverrideFields(A));
    EXPECT_FALSE(c.processOverrideFields(out, input, A));  // nothing left to apply
}

TEST(OverrideCache, IgnoresFieldsThatAreNotOverrideLists)
{
    C c("INST");
    // The message is otherwise well formed, so the field id alone makes update refuse it.
    EXPECT_FALSE(c.update(*Message({A, {C::DATA_OVERRIDE, {Price(1)}}}, 487)));
    EXPECT_FALSE(c.update(*Message({A, {C::DATA_OVERRIDE, {Price(1)}}}, 498)));

    const std::unique_ptr<KVReceivedFields> every = EveryWireType(C::OVERRIDE_1);
    for (const KVATPField& f : every->fields()) {
        const std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(f));
        // Byte streams are left out because that is the type an override list has; the other types
        // must be refused even under an accepted id.
        if (!v || v->type() == KVATUField::ByteStream)
            continue;
        SCOPED_TRACE(static_cast<int>(f.TypeByte()));
        EXPECT_FALSE(c.update(*v));
    }
    EXPECT_FALSE(c.hasOverrideFields(A));

    // A command that carries no list adds nothing and ends the sessions before it.
    ASSERT_TRUE(
        c.update(*Message({A, KVATPField::String(C::DATA_OVERRIDE, "not a list"), {C::DATA_OVERRIDE, {Price(1)}}})));
    EXPECT_FALSE(c.hasOverrideFields(A));
}

TEST(OverrideCache, AMalformedOverrideListIsReportedOnceAndDropped)
{
    const char bytes[] = {0x00, 0x64, KVATUField::Buffer, static_cast<char>(0xFF), static_cast<char>(0xFF)};
    KVATI_FIELD_DESC d{};
    d.id = C::DATA_OVERRIDE;
    d.type = KVATUField::ByteStream;
    d.value.stream.len = sizeof bytes;
    d.value.stream.numFields = 1;
    d.value.stream.data = bytes;
    C c("INST");
    // The update succeeds because the broken list is not unpacked yet. A is named twice since the
    // first command ends its group.
    ASSERT_TRUE(c.update(*Message({A, KVATPField(d), A, {C::DATA_OVERRIDE, {KVATPField::UInt32(kOther, 3u)}}})));
    // This first read unpacks the list and throws. The broken list is gone after that, so the next
    // read answers false and the valid list behind it still gives 3.
    const KVThrown e = ErrorOf([&] { c.contains(kPrice, A); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(KVATU_ERR_STREAM_SPACE, e.code) << e;
    EXPECT_FALSE(c.contains(kPrice, A));
    EXPECT_EQ(3u, Overridden(c, kOther, A));
}

TEST(OverrideCache, CopiesAreIndependent)
{
    C original("INST");
    ASSERT_TRUE(original.update(*Message({A, {C::DATA_OVERRIDE, {Price(1)}}})));
    ASSERT_TRUE(original.update(*Message({B, {C::DATA_OVERRIDE, {Price(2)}}})));
    // Reading A unpacks its list, so the copy below has to carry an unpacked session and a pending
    // one.
    EXPECT_EQ(1u, Overridden(original, kPrice, A));  // A unpacked, B still pending

    C copy(original);
    ASSERT_TRUE(copy.update(*Message({A, {C::DATA_OVERRIDE_CANCEL_ID, {}}})));
    EXPECT_FALSE(copy.hasOverrideFields(A));
    EXPECT_EQ(2u, Overridden(copy, kPrice, B));
    EXPECT_EQ(1u, Overridden(original, kPrice, A));
    // The copy has unpacked its B by now; the original must still have its own pending list to
    // read from.
    EXPECT_EQ(2u, Overridden(original, kPrice, B));

    C assigned("OTHER");
    assigned = original;
    EXPECT_EQ(1u, Overridden(assigned, kPrice, A));
}

}  // namespace
