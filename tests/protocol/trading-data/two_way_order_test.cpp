/*
 * Tests a two-way order from its descriptor through serialising, decoding and copying. The order
 * keeps its own copy of the instrument name, and the descriptor it returns points at that copy, so
 * each copied order needs its name pointer set anew. Seven fields are written whatever their
 * values and six more only when they are non-zero. Desc supplies values for the first seven, and
 * kAlways is what they look like on the wire.
 */
#include "protocol/trading-data/two_way_order.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KVATP2WayOrder T;

enum : uint8_t {
    U16 = KVATUField::UInt16,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal
};

// The ids and attributes stay 0 and are therefore not written until a test sets them. The
// instrument is passed through as given, null included.
KVATI_2WAY_ORDER_DESC Desc(const char* instrument)
{
    KVATI_2WAY_ORDER_DESC d = {};
    d.instrument = instrument;
    d.priceSpread = 0.5;
    d.preferredSide = 1;
    d.propagation = 3;
    d.bidSize = 10.0;
    d.askSize = 20.0;
    d.maxSpread = 1.25;
    return d;
}

std::vector<KVWritten> Serialised(const T& order)
{
    return Written([&](KVATUByteStream& s) { order.serialise(s); });
}

const std::vector<KVWritten> kAlways = {{T::INSTNAME, TEXT, "ABC"},    {T::PRICE_SPREAD, DEC, "0.5"},
                                        {T::PREFERRED_SIDE, U16, "1"}, {T::PROPAGATION_PREF, U16, "3"},
                                        {T::BID_SIZE, DEC, "10"},      {T::ASK_SIZE, DEC, "20"},
                                        {T::MAX_SPREAD, DEC, "1.25"}};

}  // namespace

TEST(TwoWayOrder, WritesSevenFieldsAlwaysAndTheIdsWhenSet)
{
    EXPECT_EQ(kAlways, Serialised(T(Desc("ABC"))));

    KVATI_2WAY_ORDER_DESC d = Desc("ABC");
    d.tradingSystemId = 9;  // never written
    d.requestId = 1;
    d.orderId = 2;
    d.bidId = 3;
    d.askId = 4;
    d.priceImprovement = 5;
    d.attributes = 1;
    // The optional fields follow the fixed seven, so the expected list is a copy of kAlways with
    // them appended in wire order.
    std::vector<KVWritten> expected = kAlways;
    for (const KVWritten& w : std::vector<KVWritten>{{T::REQUEST_ID, U32, "1"},
                                                     {T::ID, U32, "2"},
                                                     {T::BID_ID, U32, "3"},
                                                     {T::ASK_ID, U32, "4"},
                                                     {T::PI_INCREMENTS, U32, "5"},
                                                     {T::TWO_WAY_ORDER_ATTRIBUTES, U32, "1"}})
        expected.push_back(w);
    EXPECT_EQ(expected, Serialised(T(d)));

    // Without a name, or with an empty one, INSTNAME goes empty.
    std::vector<KVWritten> unnamed = kAlways;
    unnamed[0].value = "";
    EXPECT_EQ(unnamed, Serialised(T(Desc(""))));
    // A default-made order has a null name and can still be serialised, whereas building one from
    // a descriptor with a null name throws.
    const T empty;
    EXPECT_EQ(nullptr, empty.getOrder().instrument);
    const std::vector<KVWritten> zeroes = Serialised(empty);
    ASSERT_EQ(7u, zeroes.size());
    EXPECT_EQ((KVWritten{T::INSTNAME, TEXT, ""}), zeroes[0]);
}

TEST(TwoWayOrder, AnOrderWithoutANameIsRefused)
{
    try {
        T order(Desc(nullptr));
        FAIL() << "accepted";
    } catch (const T::InvalidOrder& e) {
        EXPECT_STREQ("No instrument name specified", e.what());
        EXPECT_STREQ("No instrument name specified", e.getText());
        // Handlers that catch the base type must get the same text, so it is read through a base
        // reference as well.
        const KVATUXmsg& base = e;
        EXPECT_STREQ("No instrument name specified", base.GetText());
    }
    const T empty(Desc(""));
    ASSERT_NE(nullptr, empty.getOrder().instrument);
    EXPECT_STREQ("", empty.getOrder().instrument);
}

TEST(TwoWayOrder, TheNameIsTheOrdersOwnCopy)
{
    char name[] = "ABC";
    std::unique_ptr<T> order(new T(Desc(name)));
    // Overwrites the caller's buffer in place. An order that had kept the pointer would now read
    // "XYZ".
    std::snprintf(name, sizeof name, "%s", "XYZ");
    EXPECT_STREQ("ABC", order->getOrder().instrument);
    EXPECT_NE(static_cast<const char*>(name), order->getOrder().instrument);

    // Copies point at their own name and outlive their source.
    T copy(*order);
    T assigned;
    assigned = *order;
    assigned = assigned;
    // Destroyed before the copies are read, so a name pointer still leading into the source would
    // dangle.
    order.reset();
    for (const T* o : {&copy, &assigned}) {
        EXPECT_STREQ("ABC", o->getOrder().instrument);
        EXPECT_EQ(0.5, o->getOrder().priceSpread);
    }
    EXPECT_NE(copy.getOrder().instrument, assigned.getOrder().instrument);
    // The text is made of the name, the price spread and the preferred side, where 1 reads as
    // Better Buyer.
    EXPECT_STREQ("ABC [0.5:Better Buyer]", copy.describe().c_str());
}

TEST(TwoWayOrder, DecodesItsFieldsAndReadsTheTradingSystemWithoutTakingIt)
{
    T sent(Desc("ABC"));
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { sent.serialise(s); });
    std::unique_ptr<T> order(new T());
    EXPECT_EQ(7u, received->decodeInto(*order));
    // The trading system id is stored although decode returns false, so false does not mean that
    // the order is unchanged.
    EXPECT_FALSE(order->decode(KVATPField::UInt32(T::TS_ID, 12u)));
    EXPECT_EQ(12u, order->getOrder().tradingSystemId);
    EXPECT_FALSE(order->decode(KVATPField::UInt32(0xFF05, 1u)));
    T kept(*order);
    order.reset();
    // Equal even though kept has trading system id 12 and sent has 0, because that id is not
    // written.
    EXPECT_EQ(Serialised(sent), Serialised(kept));
    EXPECT_STREQ("ABC", kept.getOrder().instrument);  // its own copy, not the received bytes

    kept.clear();
    EXPECT_EQ(nullptr, kept.getOrder().instrument);
    EXPECT_EQ(0u, kept.getOrder().tradingSystemId);
}

TEST(TwoWayOrder, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // One row per field: its id, the type bytes it may be read from, and a reader for the one
    // member it sets. Readers return text so that numbers, decimals and the name share one
    // comparison; a null name becomes "<null>", as a std::string cannot be made from null.
    struct Row {
        unsigned short id;
        std::set<uint8_t> accepted;
        std::function<std::string(const KVATI_2WAY_ORDER_DESC&)> read;
    };
    // The integer members accept each of these types, whatever their own width, and DateTime too.
    const std::set<uint8_t> numbers = {KVATUField::Int16, KVATUField::UInt16, KVATUField::Int32, KVATUField::UInt32,
                                       KVATUField::DateTime};
    auto number = [](uint32_t v) { return std::to_string(v); };
    const Row rows[] = {
        {T::INSTNAME,
         {KVATUField::String},
         [](const KVATI_2WAY_ORDER_DESC& d) { return d.instrument ? d.instrument : "<null>"; }},
        {T::PRICE_SPREAD,
         {KVATUField::Decimal},
         [](const KVATI_2WAY_ORDER_DESC& d) { return std::to_string(d.priceSpread); }},
        {T::PREFERRED_SIDE, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.preferredSide); }},
        {T::PROPAGATION_PREF, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.propagation); }},
        {T::BID_SIZE, {KVATUField::Decimal}, [](const KVATI_2WAY_ORDER_DESC& d) { return std::to_string(d.bidSize); }},
        {T::ASK_SIZE, {KVATUField::Decimal}, [](const KVATI_2WAY_ORDER_DESC& d) { return std::to_string(d.askSize); }},
        {T::MAX_SPREAD,
         {KVATUField::Decimal},
         [](const KVATI_2WAY_ORDER_DESC& d) { return std::to_string(d.maxSpread); }},
        {T::REQUEST_ID, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.requestId); }},
        {T::ID, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.orderId); }},
        {T::BID_ID, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.bidId); }},
        {T::ASK_ID, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.askId); }},
        {T::PI_INCREMENTS, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.priceImprovement); }},
        {T::TWO_WAY_ORDER_ATTRIBUTES, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.attributes); }},
        {T::TS_ID, numbers, [&](const KVATI_2WAY_ORDER_DESC& d) { return number(d.tradingSystemId); }},
    };
    // The baseline: a field of the wrong type must leave its member as in an order that decoded
    // nothing.
    const T none;
    for (const Row& r : rows) {
        const std::unique_ptr<KVReceivedFields> every = EveryWireType(r.id);
        for (const KVATPField& f : every->fields()) {
            // Accepted types are skipped here, since they may well change the member.
            if (r.accepted.count(f.TypeByte()) != 0)
                continue;
            SCOPED_TRACE(std::to_string(r.id) + " as type byte " + std::to_string(f.TypeByte()));
            T order;
            // The result is ignored, because the rule concerns the value the member has
            // afterwards, not whether the field was taken.
            order.decode(f);
            EXPECT_EQ(r.read(none.getOrder()), r.read(order.getOrder()));
        }
    }
}

TEST(TwoWayOrder, ANaNInAnAlwaysWrittenDecimalIsRefused)
{
    // One member at a time is NaN while the others stay valid, so each of the four decimals has to
    // be checked for itself.
    for (double KVATI_2WAY_ORDER_DESC::*member : {&KVATI_2WAY_ORDER_DESC::priceSpread, &KVATI_2WAY_ORDER_DESC::bidSize,
                                                  &KVATI_2WAY_ORDER_DESC::askSize, &KVATI_2WAY_ORDER_DESC::maxSpread}) {
        KVATI_2WAY_ORDER_DESC d = Desc("ABC");
        d.*member = std::numeric_limits<double>::quiet_NaN();
        // Building the order with a NaN does not throw; the error comes when it is serialised.
        const T order(d);
        KVATUByteStream s;
        const KVThrown e = ErrorOf([&] { order.serialise(s); });
        ASSERT_TRUE(e.thrown);
        EXPECT_EQ(10019, e.code);
        // On failure the actual text is printed along with the expectation.
        EXPECT_NE(std::string::npos, e.text.find("is NaN [")) << e.text;
    }
}
