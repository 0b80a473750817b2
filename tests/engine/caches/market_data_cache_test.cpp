/*
 * Feeds field lists into the market data cache and reads the results back through the instrument
 * references it returns. Ordinary fields arrive as descriptors, built with Descs, and out-of-band
 * fields as heap values, built with Values. Some tests go through a trading system object or the
 * outer cache, which find the instrument by name; others drive a single instrument directly for
 * compound names, availability and session overrides. A boolean from an update means that
 * something was stored or changed, and many checks lean on that. The global environment must have
 * switched the out-of-band fields on before the tests run.
 */
#include "engine/caches/market_data_cache.h"

#include "protocol/core/protocol_registry.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// gtest calls SetUp before the first test starts, so the out-of-band fields are already enabled
// when a test sends availability fields.
class OOBFieldsOn : public ::testing::Environment {
public:
    void SetUp() override { KVATPProtocol::EnableOOBMarketDataFields(); }
};
// Initialising this variable registers the environment before main runs. gtest takes ownership of
// the object, so nothing here deletes it.
const ::testing::Environment* const g_oob = ::testing::AddGlobalTestEnvironment(new OOBFieldsOn);

typedef KVATIInstrumentMarketData I;
typedef KVATITradingSystemMarketData TS;
typedef KVATIInstrumentAvailability Av;

// Field id of the ordinary market data value that the tests store and that PriceOf reads back.
constexpr unsigned short kPrice = 100;
const KVATPTSSessionId S(0x00010002u, 0u);

// Values kept on the heap, as a decoded message holds them.
struct Values {
    KVTPtrSlist<KVATPFieldValue> list;

    // Returns the holder itself so that calls can be chained in the order the list should have.
    Values& add(const KVATPField& f)
    {
        list.append(KVATPFieldValue::create(f));
        return *this;
    }
};

// Field descriptors over values that this holder keeps alive.
struct Descs {
    // Declared before the list, so it is destroyed after it: the descriptors go before the values
    // they were made from.
    std::vector<std::unique_ptr<KVATPFieldValue>> values;
    KVTPtrSlist<KVATI_FIELD_DESC> list;

    Descs& add(const KVATPField& f)
    {
        values.emplace_back(KVATPFieldValue::create(f));
        // The descriptor is taken from the value already held in the vector. When the vector grows
        // it moves the pointers, not the values, so descriptors made earlier keep referring to
        // live objects.
        list.append(new KVATI_FIELD_DESC(values.back()->field()));
        return *this;
    }
    // Puts a null entry at this position of the list, for checking where a walk over the list
    // ends.
    Descs& addNull()
    {
        list.append(nullptr);
        return *this;
    }
};

KVATPField Price(unsigned int v) { return KVATPField::UInt32(kPrice, v); }

// COMPOUND_INST_LIST naming the instruments, one INST_SPEC each.
Descs CompoundList(const std::vector<const char*>& names)
{
    // Keeps the nested lists alive until the outer list has been built from them and added to the
    // result. An empty name vector gives a COMPOUND_INST_LIST without entries.
    std::vector<std::unique_ptr<ListField>> specs;
    std::vector<KVATPField> fields;
    for (const char* n : names) {
        specs.emplace_back(new ListField(I::INST_SPEC, {KVATPField::String(KVATPInstrument::INSTNAME, n)}));
        fields.push_back(*specs.back());
    }
    ListField list(I::COMPOUND_INST_LIST, fields);
    Descs d;
    d.add(list);
    return d;
}

// Gives 0 when the price is absent, so the tests that use it store prices other than 0 to tell the
// two apart.
unsigned int PriceOf(const I& i)
{
    const KVATPFieldValue* v = i.field(kPrice);
    return v ? v->UInt32() : 0;
}

// Runs the four combinations of the two switches over one update that carries both an ordinary
// price and an out-of-band availability. With oob on and all off, the price is dropped, the
// availability is stored and the update returns true; with both off it returns false.
TEST(MarketDataCache, MarketDataUpdatesFollowTheCacheSwitches)
{
    struct {
        bool oob, all;
        bool priceStored, availabilityStored;
    } cases[] = {
        {false, false, false, false}, {true, false, false, true}, {false, true, true, false}, {true, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.oob) + "/" + std::to_string(c.all));
        TS ts(c.oob, c.all);
        Descs fields;
        fields.add(Price(5));
        // Copies the descriptor, not the value behind it; fields stays in scope and keeps that
        // value alive.
        KVATI_FIELD_DESC array[] = {*fields.list.head->value};
        const KVATI_INSTRUMENT_DATA_DESC data{"INST", 3, 1, array};
        Values oob;
        oob.add(KVATPField::Byte(Av::BID_AVAILABILITY, 1));
        EXPECT_EQ(c.priceStored || c.availabilityStored, ts.update(data, oob.list));
        // The lookup returns an instrument even in the row where nothing was stored, so the
        // contains checks below work for all four rows.
        I& i = ts.getInstrumentByName("INST");
        EXPECT_EQ(c.priceStored, i.contains(kPrice));
        EXPECT_EQ(c.availabilityStored, i.contains(Av::BID_AVAILABILITY));

        // Cache fields are stored whatever the switches.
        EXPECT_TRUE(ts.update("CACHED", fields.list));
        EXPECT_EQ(5u, PriceOf(ts.getInstrumentByName("CACHED")));
    }
}

// Tries the three entry points that take a name: the two updates report false and the lookup
// throws.
TEST(MarketDataCache, UpdatesWithoutANameStoreNothing)
{
    TS ts(true, true);
    Values none;
    const KVATI_INSTRUMENT_DATA_DESC data{nullptr, 3, 0, nullptr};
    EXPECT_FALSE(ts.update(data, none.list));
    Descs fields;
    fields.add(Price(1));
    // A price is supplied here and would be stored under a real name, so the false result comes
    // from the null name.
    EXPECT_FALSE(ts.update(nullptr, fields.list));
    // Caught by hand because the text of the exception is checked too. Reaching ADD_FAILURE means
    // that the lookup returned normally.
    try {
        ts.getInstrumentByName(nullptr);
        ADD_FAILURE() << "nothing thrown";
    } catch (const TS::InstrumentNameUnknown& e) {
        EXPECT_STREQ("", e.what());
    }
}

// Looking up an unknown name creates an empty instrument, and later updates fill that same object.
// A reference taken before the first update therefore sees the price 8 without a new lookup.
TEST(MarketDataCache, AnInstrumentLookedUpFirstIsFilledByLaterUpdates)
{
    TS ts(true, true);
    I& looked = ts.getInstrumentByName("NEW");
    EXPECT_FALSE(looked.contains(kPrice));
    std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(Price(8)));
    EXPECT_TRUE(ts.update(KVATUString("NEW"), *v));
    EXPECT_EQ(&looked, &ts.getInstrumentByName("NEW"));
    EXPECT_EQ(8u, PriceOf(looked));
    EXPECT_FALSE(ts.update(KVATUString("NEW"), *v));  // unchanged
}

TEST(MarketDataCache, FindsEachInstrumentByItsOwnNameAmongNamesOfTheSameHash)
{
    // The table's hash skips blanks: these names share one hash value and
    // so one bucket, yet each is an instrument of its own.
    const std::vector<const char*> names = {"INST-0000123", "INST -0000123", " INST-0000123", "INST-0000123 ",
                                            "INST-0000124"};
    // The rest of the test says something about shared buckets only if these names really collide,
    // so a mismatch stops it here. The fifth name is left out because it differs in a digit, not
    // in blanks.
    for (size_t i = 1; i < 4; ++i)
        ASSERT_EQ(KVATUStringHashFun::hash(KVATUString(names[0])), KVATUStringHashFun::hash(KVATUString(names[i])));
    TS ts(true, true);
    // With u1 as the one registered user, its deregistration at the end of the round is what
    // clears the table.
    ts.registerUserOnline(KVATUString("u1"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first filling" : "after the table was cleared");
        std::vector<I*> found;
        for (size_t i = 0; i < names.size(); ++i) {
            std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(Price(static_cast<unsigned int>(i + 1))));
            EXPECT_TRUE(ts.update(KVATUString(names[i]), *v));
            // The addresses are compared after the whole set has been inserted, which shows that
            // later names in the same bucket do not move or replace earlier ones. They must not be
            // used once the table is cleared.
            found.push_back(&ts.getInstrumentByName(names[i]));
        }
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            I& again = ts.getInstrumentByName(names[i]);
            EXPECT_EQ(found[i], &again);
            EXPECT_STREQ(names[i], again.name().c_str());
            // Every name got its own price, index plus one: " INST-0000123" has index 2 and must
            // read 3. A lookup that stopped at the first entry of the bucket would give 1.
            EXPECT_EQ(i + 1, PriceOf(again));
        }
        // The last user off line empties the table and its index alike: the
        // names come back as new, empty instruments.
        ts.deregisterUserOnline(KVATUString("u1"));
        for (const char* n : names)
            EXPECT_FALSE(ts.getInstrumentByName(n).contains(kPrice)) << n;
        // The lookups above have put empty instruments back, and u1 is already off line, so this
        // is a repeated deregistration. Registering u1 again gives the next round a user whose
        // leaving clears the table.
        ts.deregisterUserOnline(KVATUString("u1"));
        ts.registerUserOnline(KVATUString("u1"));
    }
}

// Users are told apart by name and registrations are not counted: u1 registered twice is gone
// after one deregistration. A name that was not registered takes nobody off line, so u1 still
// holds the data.
TEST(MarketDataCache, TheLastUserOffLineClearsTheInstruments)
{
    struct {
        const char* name;
        std::vector<const char*> registered;
        std::vector<const char*> deregistered;
        bool kept;
    } cases[] = {
        {"one of two left", {"u1", "u2"}, {"u1"}, true},
        {"both gone", {"u1", "u2"}, {"u1", "u2"}, false},
        {"registered twice, gone once", {"u1", "u1"}, {"u1"}, false},
        {"an unknown user leaves", {"u1"}, {"u9"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TS ts(true, true);
        for (const char* u : c.registered)
            ts.registerUserOnline(KVATUString(u));
        std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(Price(8)));
        ts.update(KVATUString("INST"), *v);
        for (const char* u : c.deregistered)
            ts.deregisterUserOnline(KVATUString(u));
        // After a clear this lookup creates a new, empty instrument, so a lost price shows as a
        // missing field and not as an exception.
        EXPECT_EQ(c.kept, ts.getInstrumentByName("INST").contains(kPrice));
    }
}

// First lets six threads register and deregister their own users 500 times each, then lets those
// users leave concurrently. The price may disappear only when the list of users becomes empty.
TEST(MarketDataCache, RegistersUsersFromSeveralThreads)
{
    TS ts(true, true);
    std::unique_ptr<KVATPFieldValue> v(KVATPFieldValue::create(Price(8)));
    ts.update(KVATUString("INST"), *v);
    // Stays registered through both phases, so no interleaving of the threads can bring the number
    // of users down to zero.
    ts.registerUserOnline(KVATUString("keeper"));

    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // The loop counter is captured by value because it changes while the thread runs. The
        // cache is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&ts, t] {
            const KVATUString user(("user" + std::to_string(t)).c_str());
            for (int i = 0; i < 500; ++i) {
                ts.registerUserOnline(user);
                ts.deregisterUserOnline(user);
            }
            // Leaves the user on line, so that the second phase has six users to take off.
            ts.registerUserOnline(user);
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_TRUE(ts.getInstrumentByName("INST").contains(kPrice));

    // Everyone leaves at once: the last one out clears.
    threads.clear();
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&ts, t] { ts.deregisterUserOnline(KVATUString(("user" + std::to_string(t)).c_str())); });
    for (std::thread& th : threads)
        th.join();
    // The keeper is still on line after the six have left, so the price must still be there. The
    // keeper's own deregistration is the one that clears it.
    EXPECT_TRUE(ts.getInstrumentByName("INST").contains(kPrice));
    ts.deregisterUserOnline(KVATUString("keeper"));
    EXPECT_FALSE(ts.getInstrumentByName("INST").contains(kPrice));
}

// Names are matched as a whole and with their case, so LEG and leg1 are not found when LEG1 is.
// The list itself is stored as a field as well.
TEST(MarketDataCache, TakesCompoundNamesFromTheLastCompoundList)
{
    I i("INST");
    Descs two = CompoundList({"LEG1", "LEG2"});
    i.update(two.list);
    EXPECT_TRUE(i.hasCompoundInstrument(KVATUString("LEG1")));
    EXPECT_TRUE(i.hasCompoundInstrument(KVATUString("LEG2")));
    EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("LEG")));
    EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("leg1")));
    EXPECT_TRUE(i.contains(I::COMPOUND_INST_LIST));

    // A list without entries still replaces the previous one, which leaves no compound names.
    Descs none = CompoundList({});
    i.update(none.list);
    EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("LEG1")));
}

TEST(MarketDataCache, TakesNoCompoundNamesFromFieldsThatAreNotLists)
{
    I i("INST");
    Descs two = CompoundList({"LEG1", "LEG2"});
    i.update(two.list);

    // A COMPOUND_INST_LIST of another type is stored as a value; no names come from it.
    Descs text;
    text.add(KVATPField::String(I::COMPOUND_INST_LIST, "LEG1"));
    i.update(text.list);
    EXPECT_STREQ("LEG1", i.field(I::COMPOUND_INST_LIST)->String());
    // LEG1 was a name from the earlier list and is also the new text, so false shows both that the
    // old names are gone and that the text is not taken for a name.
    EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("LEG1")));

    // Inside the list, an INST_SPEC that is no list and an INSTNAME that is no text name nothing.
    ListField good(I::INST_SPEC, {KVATPField::String(KVATPInstrument::INSTNAME, "GOOD")});
    ListField badName(I::INST_SPEC, {KVATPField::UInt32(KVATPInstrument::INSTNAME, 5u)});
    const KVATPField flat = KVATPField::String(I::INST_SPEC, "FLAT");
    const KVATPField top = KVATPField::String(KVATPInstrument::INSTNAME, "TOP");
    // The usable entry comes last, so finding GOOD shows that the three entries before it are
    // skipped and do not end the walk.
    ListField list(I::COMPOUND_INST_LIST, {flat, badName, top, good});
    Descs mixed;
    mixed.add(list);
    i.update(mixed.list);
    EXPECT_TRUE(i.hasCompoundInstrument(KVATUString("GOOD")));
    EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("FLAT")));
    EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("TOP")));
}

// A compound list that cannot be read names no instrument and ends nothing:
// it once threw out of the update, and the notification carrying it was not
// delivered.
TEST(MarketDataCache, ACompoundListThatCannotBeReadNamesNoInstrument)
{
    ListField spec(I::INST_SPEC, {KVATPField::String(KVATPInstrument::INSTNAME, "LEG1")});
    KVATUByteStream one;
    spec.field() >> one;
    // Reuses the bytes of one INST_SPEC with a field count of 2, so reading the second field runs
    // past the end of the data.
    KVATUByteStream listDeclaresTwo(one.GetData(), one.GetStreamSize(), 2);
    KVATUByteStream name;
    KVATPField::String(KVATPInstrument::INSTNAME, "LEG2") >> name;
    // The same mismatch one level deeper: the outer list is well formed, while its INST_SPEC
    // declares two fields and holds a single INSTNAME.
    KVATUByteStream specDeclaresTwo(name.GetData(), name.GetStreamSize(), 2);
    KVATUByteStream brokenSpec;
    KVATPField(I::INST_SPEC, specDeclaresTwo, KVATUField::NotCompressed) >> brokenSpec;
    const struct {
        const char* name;
        KVATPField list;
    } rows[] = {
        {"list declares more", KVATPField(I::COMPOUND_INST_LIST, listDeclaresTwo, KVATUField::NotCompressed)},
        {"entry declares more", KVATPField(I::COMPOUND_INST_LIST, brokenSpec, KVATUField::NotCompressed)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        I i("INST");
        // Gives the instrument a name to lose, which shows that an unreadable list still replaces
        // the earlier one.
        Descs before = CompoundList({"OLD"});
        i.update(before.list);
        Descs fields;
        // The price follows the unreadable list in the same update, so reading 7 afterwards shows
        // that the walk went on past it.
        fields.add(r.list).add(Price(7));
        EXPECT_NO_THROW(i.update(fields.list));
        EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("OLD")));
        // LEG1 in the first row and LEG2 in the second can be read before the data runs out, yet
        // names from a partly read list must not be kept.
        EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("LEG1")));
        EXPECT_FALSE(i.hasCompoundInstrument(KVATUString("LEG2")));
        EXPECT_TRUE(i.contains(I::COMPOUND_INST_LIST));
        EXPECT_EQ(7u, PriceOf(i));
    }
}

TEST(MarketDataCache, FieldListWalksStopAtANullEntry)
{
    I i("INST");
    Descs fields;
    // Field 200 stands behind the null entry and must be missing afterwards, while the price in
    // front of it is stored.
    fields.add(Price(1)).addNull().add(KVATPField::UInt32(200, 2u));
    i.update(fields.list);
    EXPECT_EQ(1u, PriceOf(i));
    EXPECT_FALSE(i.contains(200));

    Values oob;
    oob.add(KVATPField::Byte(Av::ASK_AVAILABILITY, 1));
    oob.list.append(nullptr);
    oob.add(KVATPField::Byte(Av::BUY_AVAILABILITY, 1));
    i.updateOOB(oob.list);
    EXPECT_TRUE(i.contains(Av::ASK_AVAILABILITY));
    EXPECT_FALSE(i.contains(Av::BUY_AVAILABILITY));
}

TEST(MarketDataCache, NotesChangedAvailabilityUntilItIsCalculated)
{
    I i("INST");
    const KVATPField session = KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, S.GetExtSessionId());
    // Addressed to session S by its id; the list below has no session and a different
    // AVAILABILITY. The first leads to VIEW_YOURS for S, the second to VIEW_ALL.
    ListField yours(Av::BID_AVAILABILITY,
                    {KVATPField::Byte(Av::AVAILABILITY, 2), KVATPField::Byte(Av::TIER_ID, 1), session});
    ListField all(Av::BID_AVAILABILITY, {KVATPField::Byte(Av::AVAILABILITY, 1), KVATPField::Byte(Av::TIER_ID, 1)});
    KVATI_MARKET_AVAILABILITY_DESC d{};

    i.calculateAvailability(S, d);  // nothing reported yet
    EXPECT_STREQ("INST", d.instrumentName);
    EXPECT_EQ(0u, d.bidTiers[0].state);

    Values first;
    first.add(yours).add(KVATPField::Byte(488, 1));  // an override field is not stored
    EXPECT_TRUE(i.updateOOB(first.list));
    EXPECT_FALSE(i.contains(488));
    i.calculateAvailability(S, d);
    // Index 0 is the bid side, the one side that was updated. What was reported with TIER_ID 1 is
    // found in bidTiers[0].
    EXPECT_EQ(1, d.changed[0]);
    EXPECT_EQ(0, d.changed[1]);
    EXPECT_EQ(static_cast<uint32_t>(KVATITierAvailability::VIEW_YOURS), d.bidTiers[0].state);

    // Nothing new: no side changed, the same states.
    i.calculateAvailability(S, d);
    // The calculation above used up the note of the change, while the states are still filled in
    // on each call.
    for (int side = 0; side < Av::SIDES; ++side)
        EXPECT_EQ(0, d.changed[side]) << side;
    EXPECT_EQ(static_cast<uint32_t>(KVATITierAvailability::VIEW_YOURS), d.bidTiers[0].state);

    Values same;
    same.add(yours);
    // Sending an equal value again returns false and marks no side as changed.
    EXPECT_FALSE(i.updateOOB(same.list));
    i.calculateAvailability(S, d);
    EXPECT_EQ(0, d.changed[0]);

    Values changed;
    changed.add(all);
    EXPECT_TRUE(i.updateOOB(changed.list));
    i.calculateAvailability(S, d);
    EXPECT_EQ(1, d.changed[0]);
    EXPECT_EQ(static_cast<uint32_t>(KVATITierAvailability::VIEW_ALL), d.bidTiers[0].state);
}

TEST(MarketDataCache, SessionQueriesPreferTheSessionsOverrides)
{
    I i("INST");
    std::unique_ptr<KVATPFieldValue> stored(KVATPFieldValue::create(Price(1)));
    i.update(*stored);
    // With no overrides for the session, the query falls back to the stored value.
    EXPECT_EQ(1u, i.field(kPrice, S)->UInt32());  // no overrides yet

    ListField data(KVATIOverrideCache::DATA_OVERRIDE, {Price(9)});
    ListField message(KVATIOverrideCache::OVERRIDE_1,
                      {KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, S.GetExtSessionId()), data});
    std::unique_ptr<KVATPFieldValue> override(KVATPFieldValue::create(message));
    ASSERT_TRUE(i.overrides().update(*override));
    EXPECT_TRUE(i.hasOverrideFields(S));
    EXPECT_EQ(9u, i.field(kPrice, S)->UInt32());
    const KVATPTSSessionId other(0x00070007u, 0u);
    // A session without overrides gets the stored 1, whereas asking the override cache directly
    // for its field would throw.
    EXPECT_EQ(1u, i.field(kPrice, other)->UInt32());
    EXPECT_TRUE(i.contains(kPrice, other));
    EXPECT_FALSE(i.contains(200, S));
    // Field 200 is neither overridden nor stored, and the answer is null, not an exception.
    EXPECT_EQ(nullptr, i.field(200, S));
}

// The two constructor switches, oob and then all, are passed on to the trading systems. These are
// created when first asked for, and the same object is returned from then on.
TEST(MarketDataCache, KeepsOneDataPerTradingSystem)
{
    KVATIMarketDataCache cache(true, false);
    TS& one = cache.getCacheByTSID(1);
    EXPECT_EQ(&one, &cache.getCacheByTSID(1));
    EXPECT_NE(&one, &cache.getCacheByTSID(2));
    EXPECT_TRUE(one.oobCacheEnabled());
    EXPECT_FALSE(one.allCacheEnabled());

    Values oob;
    oob.add(KVATPField::Byte(Av::BID_AVAILABILITY, 1));
    // The descriptor carries trading system id 2, which decides where the update goes; INST in
    // system 1 is a separate instrument and stays empty.
    const KVATI_INSTRUMENT_DATA_DESC data{"INST", 2, 0, nullptr};
    EXPECT_TRUE(cache.update(data, oob.list));
    EXPECT_TRUE(cache.getCacheByTSID(2).getInstrumentByName("INST").contains(Av::BID_AVAILABILITY));
    EXPECT_FALSE(one.getInstrumentByName("INST").contains(Av::BID_AVAILABILITY));

    Descs fields;
    fields.add(Price(4));
    // This form takes the trading system id as an argument and stores the price although the all
    // switch is off.
    EXPECT_TRUE(cache.update("CACHED", 3, fields.list));
    EXPECT_EQ(4u, PriceOf(cache.getCacheByTSID(3).getInstrumentByName("CACHED")));
}

}  // namespace
