/*
 * Checks how a group of order descriptions is packed into tagged fields, decoded from them and
 * exposed as a plain struct. The helpers turn an instrument and a price into packed bytes, then
 * into a list field, so the decoding tests take input made by the single-record packer. Packing
 * tests go from a caller's struct to a stream and compare each nested list with what a lone record
 * writes. Decoding tests wrap such lists in an outer group field, then look at the record count,
 * the contents and the struct built from them.
 */
#include "protocol/trading-data/order_group_desc_info.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPOrderGroupDescInfo G;
typedef KVATPOrderDescInfo O;

// Passed to every pack() call here, so a lone record and a group are compared under the same
// message type.
constexpr unsigned int kTradeConfirmation = 14;

KVATI_ORDER_DESC Order(const char* instrument, double price)
{
    KVATI_ORDER_DESC o = {};
    o.instrument = instrument;
    o.price = price;
    o.size = 1.0;
    return o;
}

// Reads through a second stream over the same bytes, which leaves the const argument's read
// position alone. The loop ends on position, not on the field count, so an empty stream gives an
// empty vector.
std::vector<KVATPField> FieldsOf(const KVATUByteStream& s)
{
    KVATUByteStream view(s.GetData(), s.GetStreamSize(), s.GetNumFields());
    view.Start();
    std::vector<KVATPField> out;
    while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
        KVATPField f;
        f << view;
        out.push_back(f);
    }
    return out;
}

// What one record packs for a trade confirmation.
KVATUByteStream PackedOrder(const char* instrument, double price)
{
    KVATUByteStream packed;
    // The temporary description lives until the end of this statement, so pack() can still read
    // it.
    O(Order(instrument, price)).pack(packed, kTradeConfirmation);
    return packed;
}

// An ORDER list holding one record's packed fields.
std::unique_ptr<ListField> OrderList(const char* instrument, double price)
{
    return std::unique_ptr<ListField>(new ListField(G::ORDER, FieldsOf(PackedOrder(instrument, price))));
}

std::vector<std::string> Instruments(const G& group)
{
    std::vector<std::string> names;
    for (unsigned int i = 0; i < group.numOrders(); ++i) {
        const char* name = group.orderAt(i)->getOrder().instrument;
        // Building a std::string from a null pointer is undefined, so a missing name gets a
        // visible marker.
        names.push_back(name != nullptr ? name : "<null>");
    }
    return names;
}

}  // namespace

TEST(OrderGroupDescInfo, AnEmptyStructPacksNothingAndIsItsOwnStruct)
{
    KVATI_ORDER_GROUP_DESC none = {};
    G group(none);
    EXPECT_EQ(0u, group.numOrders());
    EXPECT_TRUE(Written([&](KVATUByteStream& s) { group.pack(s, kTradeConfirmation); }).empty());
    EXPECT_EQ(&none, &group.getOrderGroupAsStruct());

    // A count without an array holds no orders.
    KVATI_ORDER_GROUP_DESC missing = {3, nullptr};
    G empty(missing);
    EXPECT_EQ(0u, empty.numOrders());
    EXPECT_EQ(nullptr, empty.orderAt(0));
}

TEST(OrderGroupDescInfo, EachOrderPacksAsOneOrderListWithItsTradeGroup)
{
    KVATI_ORDER_DESC orders[] = {Order("A", 1.0), Order("B", 2.0)};
    KVATI_ORDER_GROUP_DESC desc = {2, orders};
    G group(desc);
    ASSERT_EQ(2u, group.numOrders());
    // Comparing addresses shows that the record refers to the caller's array element, not to a
    // copy, so the array has to outlive these reads.
    EXPECT_EQ(&orders[1], &group.orderAt(1)->getOrder());
    // Valid indexes for two orders are 0 and 1; an index equal to the count gives null.
    EXPECT_EQ(nullptr, group.orderAt(2));

    KVATUByteStream s;
    group.pack(s, kTradeConfirmation);
    const std::vector<KVATPField> fields = FieldsOf(s);
    ASSERT_EQ(2u, fields.size());
    const char* names[] = {"A", "B"};
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(G::ORDER, fields[i].Id());
        EXPECT_EQ(KVATUField::ByteStream, fields[i].TypeByte());
        const std::vector<KVWritten> nested = NestedWritten(fields[i]);
        const std::vector<KVWritten> expected =
            Written([&](KVATUByteStream& t) { O(orders[i]).pack(t, kTradeConfirmation); });
        EXPECT_EQ(expected, nested);
        const std::vector<uint16_t> ids = IdsOf(nested);
        // Equality alone would also hold if both sides lacked these fields, so their presence is
        // checked separately.
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), O::SIZE_DONE)) << "trade group of " << names[i];
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), O::TRADE_SETTLEMENT));
    }

    // A record that packs nothing (an empty ORDER list) still gives an ORDER field.
    G blank;
    KVATUByteStream nothing;
    const ListField groupList(G::ORDER_GROUP, {KVATPField(G::ORDER, nothing, KVATUField::NotCompressed)});
    ASSERT_TRUE(blank.decode(groupList));
    ASSERT_EQ(1u, blank.numOrders());
    KVATUByteStream t;
    blank.pack(t, kTradeConfirmation);
    const std::vector<KVATPField> packed = FieldsOf(t);
    ASSERT_EQ(1u, packed.size());
    EXPECT_EQ(G::ORDER, packed[0].Id());
    EXPECT_EQ(0u, packed[0].Data().stream.numFields);
}

TEST(OrderGroupDescInfo, DecodingTakesEveryOrderListAndSkipsTheRest)
{
    const std::unique_ptr<ListField> a = OrderList("A", 1.0);
    const std::unique_ptr<ListField> c = OrderList("C", 3.0);
    KVATUByteStream compressedOrder = PackedOrder("B", 2.0);
    // The first received field is a list of five entries: three ORDER lists, an ORDER string and
    // an integer with another id. Only the three lists become records, giving A, B, C in arrival
    // order. The second field has the group's id but holds an integer.
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([&](KVATUByteStream& s) {
        KVATUByteStream list;
        a->field() >> list;
        KVATPField::String(G::ORDER, "not a list") >> list;
        KVATPField::UInt32(0xFF05, 5u) >> list;
        // This entry is compressed when built, unlike the group around it; the later price check
        // of 2.0 shows that its contents are still read.
        KVATPField(G::ORDER, compressedOrder, KVATUField::CompressOnBuild) >> list;
        c->field() >> list;
        KVATPField(G::ORDER_GROUP, list, KVATUField::NotCompressed) >> s;
        KVATPField::UInt32(G::ORDER_GROUP, 6u) >> s;
    });
    G group;
    EXPECT_TRUE(group.decode((*received)[0]));
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C"}), Instruments(group));
    EXPECT_EQ(2.0, group.orderAt(1)->getOrder().price);

    // A field of another type changes nothing.
    EXPECT_FALSE(group.decode((*received)[1]));
    EXPECT_EQ(3u, group.numOrders());

    // A second group appends behind the first.
    EXPECT_TRUE(group.decode((*received)[0]));
    // Decoding the same field twice gives 3 + 3 = 6, so equal orders are not merged.
    EXPECT_EQ(6u, group.numOrders());

    group.clear();
    EXPECT_EQ(0u, group.numOrders());
}

TEST(OrderGroupDescInfo, TheBuiltStructHoldsTheCompletedOrdersAndStaysTheSame)
{
    const std::unique_ptr<ListField> a = OrderList("A", 1.0);
    const std::unique_ptr<ListField> b = OrderList("B", 2.0);
    KVATUByteStream list;
    a->field() >> list;
    b->field() >> list;
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of(
        [&](KVATUByteStream& s) { KVATPField(G::ORDER_GROUP, list, KVATUField::NotCompressed) >> s; });
    G group;
    ASSERT_TRUE(group.decode((*received)[0]));
    const KVATI_ORDER_GROUP_DESC& desc = group.getOrderGroupAsStruct();
    ASSERT_EQ(2u, desc.numOrders);
    EXPECT_STREQ("A", desc.orders[0].instrument);
    EXPECT_STREQ("B", desc.orders[1].instrument);
    EXPECT_EQ(2.0, desc.orders[1].price);
    // Asking again without a change in between returns the same object, so the earlier reference
    // still matches.
    EXPECT_EQ(&desc, &group.getOrderGroupAsStruct());

    // A copy holds records of its own and builds a struct of its own.
    G copy(group);
    ASSERT_EQ(2u, copy.numOrders());
    EXPECT_NE(&desc, &copy.getOrderGroupAsStruct());
    EXPECT_STREQ("B", copy.getOrderGroupAsStruct().orders[1].instrument);

    group.clear();
    // The struct is fetched again after clear() instead of being read through the earlier
    // reference; it now has a zero count and a null array.
    EXPECT_EQ(0u, group.getOrderGroupAsStruct().numOrders);
    EXPECT_EQ(nullptr, group.getOrderGroupAsStruct().orders);
}

TEST(OrderGroupDescInfo, AMalformedOrderListIsAnErrorWithTheOrdersBeforeItKept)
{
    const std::unique_ptr<ListField> a = OrderList("A", 1.0);
    KVATUByteStream list;
    a->field() >> list;
    a->field() >> list;
    // The list counts two orders, but the second is cut short.
    KVATUByteStream cut(list.GetData(), list.GetStreamSize() - 4, list.GetNumFields());
    const KVATPField whole(G::ORDER_GROUP, cut, KVATUField::NotCompressed);
    G group;
    const KVThrown e = ErrorOf([&] { group.decode(whole); });
    EXPECT_TRUE(e.thrown);
    // At least one is required, not exactly one, so the test leaves open whether the broken second
    // order leaves a record. The assertion also stops the test before orderAt(0) could be
    // dereferenced on an empty group.
    ASSERT_GE(group.numOrders(), 1u);
    EXPECT_STREQ("A", group.orderAt(0)->getOrder().instrument);
}
