/*
 * Checks how an instrument keeps values by field id: which updates count as a change, in which
 * order values are listed, and what reaches a notify message. The mapping from ids to slots is
 * static and shared by the instruments of the process, so the first test resets it through a probe
 * class before it asserts exact slot numbers; the later tests rely on the relative order of slots.
 * Values go in as field descriptors from small helpers and come back through populate, which is
 * paired with release, or as the fields appended to a message.
 */
#include "protocol/trading-data/instrument.h"

#include "protocol/core/field_value.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading/notify_message.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Reads and resets the process-wide slot mapping.
class KVATPInstrumentSlotsProbe {
public:
    // Asking for an id that has no slot yet assigns the next free one, so this lookup also changes
    // the shared mapping. A result of 0 means that the id can have no slot.
    static int Slot(int id) { return KVATPInstrument::MapFieldToIndex(id); }
    static int Field(int slot) { return KVATPInstrument::MapIndexToField(slot); }
    // Without a reset, ids met by tests that ran earlier would already hold the slots from 15 on,
    // and the exact numbers expected below would shift.
    static void Reset() { KVATPInstrument::ResetMapping(); }
};

namespace {

typedef KVATPInstrument I;
typedef KVATPInstrumentSlotsProbe Slots;

// These ids belong to the descriptive ones with a preassigned slot: 57 has slot 1, 48 has slot 2
// and 408 has slot 14.
constexpr uint16_t kDescription = 57;
constexpr uint16_t kCoupon = 48;
constexpr uint16_t kChainParentList = 408;

enum : uint8_t {
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    BUF = KVATUField::Buffer
};

// The whole descriptor is zeroed first, value union included, so Text, Decimal and the null buffer
// further down start from known bytes and set just the type and the value member they need.
KVATI_FIELD_DESC Number(uint16_t id, uint32_t v)
{
    KVATI_FIELD_DESC d;
    std::memset(&d, 0, sizeof d);
    d.id = id;
    d.type = U32;
    d.value.u32 = v;
    return d;
}

// Stores the pointer and not the characters, so the text must live as long as the descriptor is
// used.
KVATI_FIELD_DESC Text(uint16_t id, const char* text)
{
    KVATI_FIELD_DESC d = Number(id, 0);
    d.type = TEXT;
    d.value.str = text;
    return d;
}

KVATI_FIELD_DESC Decimal(uint16_t id, double v)
{
    KVATI_FIELD_DESC d = Number(id, 0);
    d.type = DEC;
    d.value.d = v;
    return d;
}

// The ids of an instrument's values, in the order it lists them.
std::vector<uint16_t> IdsOf(const I& instrument)
{
    KVATI_INSTRUMENT_DATA_DESC d{};
    instrument.populate(d);
    std::vector<uint16_t> ids;
    for (uint32_t i = 0; i < d.numFields; ++i)
        ids.push_back(d.fields[i].id);
    // The ids are copied out before this call, because release sets the count back to 0 and the
    // array pointer to null.
    instrument.release(d);
    return ids;
}

// A notify message to fill, and what was appended to it after its head.
struct Notify {
    // Members are initialised in the order of their declaration: status comes first because
    // message is given its address, and message comes before head, which counts the fields the new
    // message already holds. Reordering the declarations would break both.
    Notify() : status{0, nullptr}, message(23, &status, 7), head(BodyFields(message).size()) {}
    // Reads the whole stream again on each call and drops the first head fields, so what several
    // updates append to one message shows up together.
    std::vector<KVWritten> appended()
    {
        std::vector<KVWritten> all = WrittenOf(message.GetByteStream());
        return std::vector<KVWritten>(all.begin() + static_cast<long>(head), all.end());
    }
    KVATI_CMD_STATUS_DESC status;
    KVATPNotifyMessage message;
    size_t head;
};

}  // namespace

TEST(Instrument, TheFirstMappingHandsOutTheDescriptiveSlotsFirst)
{
    Slots::Reset();
    // An ordinary id asked for first still gets 15, since slots 1 to 14 are kept for the
    // descriptive ids.
    EXPECT_EQ(15, Slots::Slot(0x7123));
    EXPECT_EQ(1, Slots::Slot(kDescription));
    EXPECT_EQ(2, Slots::Slot(kCoupon));
    EXPECT_EQ(14, Slots::Slot(kChainParentList));
    // Asking again returns the slot already assigned and uses up no new one.
    EXPECT_EQ(15, Slots::Slot(0x7123));
    EXPECT_EQ(16, Slots::Slot(0xFFFF));  // the last id lies beyond the first table
    EXPECT_EQ(0x7123, Slots::Field(15));
    EXPECT_EQ(kDescription, Slots::Field(1));
    EXPECT_EQ(0xFFFF, Slots::Field(16));
    // Slot 17 has not been handed out yet, and 0 is the answer for a slot without a field.
    EXPECT_EQ(0, Slots::Field(17));
    EXPECT_EQ(0, Slots::Field(1000000));
    // Ids outside the 16-bit range have no slot and hold no value.
    EXPECT_EQ(0, Slots::Slot(-1));
    EXPECT_EQ(0, Slots::Slot(0x10000));
    I instrument("UST", false);
    EXPECT_FALSE(instrument.remove(0x10000u));

    // Values are listed in slot order, whatever order they came in.
    instrument.update(Number(0x7123, 1));
    instrument.update(Decimal(kCoupon, 2.5));
    instrument.update(Text(kDescription, "bond"));
    // The values came in at slots 15, 2 and 1 and are listed as 1, 2, 15.
    EXPECT_EQ((std::vector<uint16_t>{kDescription, kCoupon, 0x7123}), IdsOf(instrument));
}

TEST(Instrument, UpdatesSayWhetherAnythingChanged)
{
    I instrument("UST", false);
    // The rows run in order on one instrument, so each result depends on the rows before it: 5 is
    // new, 5 again is no change, 6 is one.
    const struct {
        const char* what;
        KVATI_FIELD_DESC d;
        bool changed;
    } rows[] = {
        {"a new value", Number(100, 5), true},
        {"the same value", Number(100, 5), false},
        {"another value", Number(100, 6), true},
        {"a decimal", Decimal(kCoupon, 5.25), true},
        {"the same decimal", Decimal(kCoupon, 5.25), false},
        {"a text in its place", Text(kCoupon, "5.25"), true},
        {"the same text", Text(kCoupon, "5.25"), false},
        {"a null text", Text(101, nullptr), true},
        {"the empty text", Text(101, ""), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.changed, instrument.update(r.d));
    }
    ASSERT_TRUE(instrument.contains(kCoupon));
    // The type counts as part of the value: the decimal 5.25 was replaced by the text "5.25",
    // which was reported as a change.
    EXPECT_EQ(KVATUField::String, instrument.field(kCoupon)->type());
    EXPECT_STREQ("5.25", instrument.field(kCoupon)->String());
    EXPECT_EQ(6u, instrument.field(100)->UInt32());
    // A null text is stored as the empty text, which is why the empty text after it changed
    // nothing.
    EXPECT_STREQ("", instrument.field(101)->String());
    EXPECT_EQ(nullptr, instrument.field(102));
    EXPECT_FALSE(instrument.contains(102));

    // A type without a value class counts as a change and stores nothing,
    // also in place of a value held.
    KVATI_FIELD_DESC date = Number(100, 20240101);
    date.type = KVATUField::Date;
    EXPECT_TRUE(instrument.update(date));
    EXPECT_FALSE(instrument.contains(100));

    // Updates from a value and from an instrument data description.
    std::unique_ptr<KVATPFieldValue> value(KVATPFieldValue::create(Number(103, 9)));
    EXPECT_TRUE(instrument.update(*value));
    EXPECT_FALSE(instrument.update(*value));
    // The first field repeats the value held and the second is new. One changed field is enough
    // for true, and the same data a second time gives false.
    KVATI_FIELD_DESC fields[2] = {Number(103, 9), Number(104, 1)};
    const KVATI_INSTRUMENT_DATA_DESC data = {"other", 7, 2, fields};
    EXPECT_TRUE(instrument.update(data));
    EXPECT_FALSE(instrument.update(data));
    // A count of 3 with a null array is taken as no fields instead of being read.
    const KVATI_INSTRUMENT_DATA_DESC nullFields = {"other", 7, 3, nullptr};
    EXPECT_FALSE(instrument.update(nullFields));
}

TEST(Instrument, FieldCheckingRefusesIdsThatAreNotMarketData)
{
    I instrument("UST", false);
    EXPECT_TRUE(instrument.update(Number(0x9000, 1)));  // off at first
    I::enableFieldChecking(true);
    EXPECT_FALSE(instrument.update(Number(0x9001, 1)));
    EXPECT_FALSE(instrument.contains(0x9001));
    EXPECT_TRUE(instrument.update(Number(0x7001, 1)));
    // The switch is static and acts on every instrument, so it has to be off again before the test
    // ends, or later tests would have ids refused.
    I::enableFieldChecking(false);
    EXPECT_TRUE(instrument.update(Number(0x9001, 1)));
    EXPECT_TRUE(instrument.contains(0x9001));
}

TEST(Instrument, ClearRemoveAndANewTable)
{
    I instrument("UST", false);
    instrument.update(Number(100, 1));
    instrument.update(Number(101, 2));
    EXPECT_TRUE(instrument.remove(100));
    EXPECT_FALSE(instrument.contains(100));
    EXPECT_TRUE(instrument.contains(101));
    EXPECT_FALSE(instrument.remove(100));
    EXPECT_FALSE(instrument.remove(555));
    instrument.clear();
    EXPECT_TRUE(IdsOf(instrument).empty());
    EXPECT_FALSE(instrument.contains(101));
    EXPECT_FALSE(instrument.remove(101));
    // After clear the same id and value count as new again.
    EXPECT_TRUE(instrument.update(Number(101, 2)));
    EXPECT_EQ((std::vector<uint16_t>{101}), IdsOf(instrument));
}

TEST(Instrument, PopulatesADescriptionAndANotifyMessage)
{
    I empty("EMPTY", false);
    KVATI_INSTRUMENT_DATA_DESC d{};
    // Set beforehand to show that populate leaves this member alone: it still reads 9 afterwards.
    d.tradingSystemId = 9;
    empty.populate(d);
    EXPECT_STREQ("EMPTY", d.name);
    EXPECT_EQ(0, d.numFields);
    EXPECT_EQ(nullptr, d.fields);
    EXPECT_EQ(9u, d.tradingSystemId);
    empty.release(d);

    I instrument("UST", false);
    instrument.update(Decimal(kCoupon, 2.5));
    instrument.update(Text(kDescription, "bond"));
    instrument.populate(d);
    ASSERT_EQ(2, d.numFields);
    // The description has slot 1 and the coupon slot 2, so the text comes first although it was
    // added last.
    EXPECT_STREQ("bond", d.fields[0].value.str);
    EXPECT_EQ(2.5, d.fields[1].value.d);
    instrument.release(d);
    EXPECT_EQ(0, d.numFields);
    EXPECT_EQ(nullptr, d.fields);

    Notify n;
    instrument.populate(n.message);
    // In a message the instrument's name goes first, as a field of its own, followed by the values
    // in slot order.
    EXPECT_EQ((std::vector<KVWritten>{{I::INSTNAME, TEXT, "UST"}, {kDescription, TEXT, "bond"}, {kCoupon, DEC, "2.5"}}),
              n.appended());
    std::ostringstream printed;
    printed << instrument;
    std::ostringstream expected;
    expected << KVATPField::String(kDescription, "bond") << '\n' << KVATPField::Decimal(kCoupon, 2.5) << '\n';
    EXPECT_EQ(expected.str(), printed.str());
}

TEST(Instrument, UpdatesThatFillANotifyMessageAppendWhatChanged)
{
    I instrument("UST", false);
    instrument.update(Number(100, 1));
    KVATI_FIELD_DESC nullBuffer = Number(102, 0);
    nullBuffer.type = BUF;
    // Number zeroed the rest of the descriptor, so this is a length of 4 without data. Field 102
    // is missing from the expected lists below: such a buffer is not appended.
    nullBuffer.value.buffer.len = 4;
    KVATI_FIELD_DESC fields[4] = {Number(100, 1), Number(101, 2), Text(103, nullptr), nullBuffer};
    const KVATI_INSTRUMENT_DATA_DESC data = {"ignored", 7, 4, fields};

    Notify plain;
    EXPECT_TRUE(instrument.update(data, plain.message));
    // Field 100 already held 1 and is left out, while the null text goes out as an empty one. The
    // name is the instrument's own, not the one in the data.
    EXPECT_EQ((std::vector<KVWritten>{{I::INSTNAME, TEXT, "UST"}, {101, U32, "2"}, {103, TEXT, ""}}), plain.appended());
    Notify unchanged;
    // Without a change the result is false, but the name has been written all the same.
    EXPECT_FALSE(instrument.update(data, unchanged.message));
    EXPECT_EQ((std::vector<KVWritten>{{I::INSTNAME, TEXT, "UST"}}), unchanged.appended());
    Notify one;
    EXPECT_TRUE(instrument.update(Number(100, 5), one.message));
    EXPECT_FALSE(instrument.update(Number(100, 5), one.message));
    // Updating a single field appends that field without the name, and repeating it appends
    // nothing.
    EXPECT_EQ((std::vector<KVWritten>{{100, U32, "5"}}), one.appended());

    // A full-image instrument appends every value after the changed ones.
    I full("FULL", true);
    full.update(Number(100, 1));
    KVATI_FIELD_DESC change[1] = {Number(101, 2)};
    Notify image;
    EXPECT_TRUE(full.update(KVATI_INSTRUMENT_DATA_DESC{"x", 7, 1, change}, image.message));
    // Field 101 appears twice, first as the change and then as part of the full image.
    EXPECT_EQ((std::vector<KVWritten>{{I::INSTNAME, TEXT, "FULL"}, {101, U32, "2"}, {100, U32, "1"}, {101, U32, "2"}}),
              image.appended());
    Notify again;
    // Nothing changed this time, yet an instrument with a full image still returns true.
    EXPECT_TRUE(full.update(KVATI_INSTRUMENT_DATA_DESC{"x", 7, 1, change}, again.message));

    // From another instrument: this one's name, then its changes (or, with
    // a full image, every value held).
    I source("SOURCE", false);
    source.update(Number(100, 9));
    source.update(Number(101, 2));
    Notify fromPlain;
    EXPECT_TRUE(instrument.update(source, fromPlain.message));
    // The instrument holds 100 = 5 and 101 = 2, so of the source's 9 and 2 just the 9 is a change.
    EXPECT_EQ((std::vector<KVWritten>{{I::INSTNAME, TEXT, "UST"}, {100, U32, "9"}}), fromPlain.appended());
    Notify fromFull;
    EXPECT_TRUE(full.update(source, fromFull.message));
    EXPECT_EQ((std::vector<KVWritten>{{I::INSTNAME, TEXT, "FULL"}, {100, U32, "9"}, {101, U32, "2"}}),
              fromFull.appended());
}

TEST(Instrument, CopiesHoldValuesOfTheirOwn)
{
    std::unique_ptr<I> source(new I("UST", true));
    source->update(Text(kDescription, "bond"));
    source->update(Number(100, 1));
    I copy(*source);
    I assigned("OTHER", false);
    assigned.update(Number(101, 3));
    // Replaces name and values alike: the 3 held under id 101 must be gone afterwards.
    assigned = *source;
    I updated("NEW", false);
    EXPECT_TRUE(updated.update(*source));
    // The source is changed and then destroyed, so a copy that still shared its text would show
    // "changed" or read freed memory.
    source->update(Text(kDescription, "changed"));
    source.reset();
    for (const I* i : {&copy, &assigned, &updated}) {
        // Equality goes by name, since the right side holds no values. The third instrument began
        // as "NEW", so an update from another instrument takes over its name as well.
        EXPECT_TRUE(*i == I("UST", false));
        EXPECT_EQ((std::vector<uint16_t>{kDescription, 100}), IdsOf(*i));
        EXPECT_STREQ("bond", i->field(kDescription)->String());
    }
    const I& self = assigned;
    assigned = self;
    EXPECT_EQ(2u, IdsOf(assigned).size());
    EXPECT_FALSE(I("a", false) == I("A", false));
}

TEST(Instrument, TheMappingIsSharedSafelyBetweenThreads)
{
    constexpr int kThreads = 4;
    constexpr int kIds = 200;
    std::vector<std::vector<int>> slots(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &slots] {
            I instrument("UST", false);
            for (int k = 0; k < kIds; ++k) {
                // Every thread meets the same ids, in its own order.
                const int id = 0x6000 + (k * (t + 1)) % kIds;
                instrument.update(Number(static_cast<uint16_t>(id), 1));
                // Each thread appends to its own inner vector, and the outer one was sized
                // beforehand, so no lock is needed here.
                slots[t].push_back(Slots::Slot(id));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::set<int> distinct;
    for (int k = 0; k < kIds; ++k) {
        const int slot = Slots::Slot(0x6000 + k);
        EXPECT_EQ(0x6000 + k, Slots::Field(slot));
        distinct.insert(slot);
    }
    // 200 distinct slots for 200 ids mean that no slot was given to two ids when threads met new
    // ids at the same time.
    EXPECT_EQ(static_cast<size_t>(kIds), distinct.size());
}
