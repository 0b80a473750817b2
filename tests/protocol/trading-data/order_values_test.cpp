/*
 * Checks the order and market value classes against the plain structs they are built from and
 * filled into. A test sets up a struct, often a changed copy of the full sample, builds a
 * KVATPOrder or KVATPMarket from it and reads the result through getters, Match, FillOrder or
 * FillMarket. The two classes do not share their bit meanings: all-or-none is 0x20 on an order and
 * 0x8 on a market, and cancel-all is 0x100 and 0x10.
 */
#include "protocol/trading-data/order_values.h"

#include "support/order_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

TEST(OrderValues, PreferencesByConstruction)
{
    const KVFullOrderSample full;
    // Zeroed, and preferences of 0 count as none given.
    KVATI_ORDER_DESC noPreferences = {};
    KVATI_MARKET_DESC noMarketPreferences = {};
    const struct {
        const char* what;
        unsigned int preferences;
    } rows[] = {
        {"default order", KVATPOrder().GetPreferences()},
        {"default market", KVATPMarket().GetPreferences()},
        {"order from a struct without, default 0x201", KVATPOrder(noPreferences, 0x201).GetPreferences()},
        {"order from a struct without, default 0", KVATPOrder(noPreferences, 0).GetPreferences()},
        {"market from a struct without, default 0", KVATPMarket(noMarketPreferences).GetPreferences()},
        {"market from values with 0", KVATPMarket("I", 1.0, 2.0, 1, 0, 0).GetPreferences()},
        {"order from a struct with its own", KVATPOrder(full.order, 0x201).GetPreferences()},
    };
    // Kept in the order of rows, as the two are compared by index. A struct's own preferences win,
    // then the default passed in, and a default of 0 becomes 0x404: with 0x201 passed the empty
    // struct gives 0x201, with 0 it gives 0x404. A default-constructed market differs, with 0x4
    // alone.
    const unsigned int expected[] = {0x404, 0x4, 0x201, 0x404, 0x404, 0x404, full.order.preferences};
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(expected[i], rows[i].preferences) << rows[i].what;
    // The default 0x404 contains neither 0x2 nor 0x200, the two bits that make a size incremental.
    EXPECT_TRUE(KVATPOrder().IsSizeTotal());
}

TEST(OrderValues, OnlyMarketsFromAStructOrValuesAreValid)
{
    const KVFullOrderSample full;
    KVATI_MARKET_DESC m = {};
    // Validity depends on the class and the constructor, not on the content: a fully filled order
    // is not valid, while a market built from a zeroed struct is.
    EXPECT_FALSE(KVATPOrder().IsValid());
    EXPECT_FALSE(KVATPOrder(full.order).IsValid());
    EXPECT_FALSE(KVATPMarket().IsValid());
    EXPECT_TRUE(KVATPMarket(m).IsValid());
    EXPECT_TRUE(KVATPMarket("I", 1.0, 2.0, 1, 4, 0).IsValid());
}

TEST(OrderValues, MatchByIdOrBySidePriceAndInstrument)
{
    const KVFullOrderSample full;
    KVATI_ORDER_DESC a = full.order;
    KVATI_ORDER_DESC b = full.order;
    // Given a price of its own, so that the match below has to come from the id.
    b.price = 50.0;
    EXPECT_TRUE(KVATPOrder(a).Match(KVATPOrder(b))) << "the same id";
    b.id = 8;
    EXPECT_FALSE(KVATPOrder(a).Match(KVATPOrder(b))) << "another id";

    KVATI_ORDER_DESC c = full.order;
    // With id 0 on both sides the comparison falls back to indicator, price and instrument name.
    c.id = 0;
    KVATI_ORDER_DESC d = c;
    // A difference this small must still count as the same price.
    d.price = c.price + 1e-15;
    EXPECT_TRUE(KVATPOrder(c).Match(KVATPOrder(d)));
    d.indicator = 3;
    EXPECT_FALSE(KVATPOrder(c).Match(KVATPOrder(d))) << "another indicator";
    // Starts again from c so that the name is the only difference. Match is then given the struct
    // itself, which it takes as well as an order.
    d = c;
    d.instrument = "UST 10y";
    EXPECT_FALSE(KVATPOrder(c).Match(d)) << "names compare exactly";

    // A struct with id 0 matches an order with id 5 on indicator, price and name.
    KVATI_ORDER_DESC withId = c;
    withId.id = 5;
    EXPECT_TRUE(KVATPOrder(withId).Match(c));
    KVATI_ORDER_DESC nameless = c;
    nameless.instrument = nullptr;
    EXPECT_FALSE(KVATPOrder(withId).Match(nameless));
    withId.instrument = nullptr;
    EXPECT_TRUE(KVATPOrder(withId).Match(nameless)) << "absent names count as empty";

    // The bid has size 1.0 and the struct size 0, yet they match once the sides agree, so size
    // takes no part.
    KVATPMarket bid("I", 99.0, 1.0, 1, 4, 0);
    KVATI_MARKET_DESC ask = {};
    ask.instrument = "I";
    ask.price = 99.0;
    ask.side = 2;
    EXPECT_FALSE(bid.Match(ask));
    ask.side = 1;
    EXPECT_TRUE(bid.Match(ask));
    EXPECT_TRUE(bid.Match(KVATPMarket(ask)));
}

TEST(OrderValues, AnOrderFillsBackWhatItWasBuiltFrom)
{
    const KVFullOrderSample full;
    KVATI_ORDER_DESC source = full.order;
    static const char userData[] = {'u', '\0', 'd'};  // a NUL among the bytes
    source.userData = userData;
    // The array has no terminator, so the length must travel with it. Code that looked for a NUL
    // would keep only the 'u'.
    source.userDataLength = sizeof userData;
    // The sample gives 1 to instrumentIdType and to these three: values of
    // their own, so that a member filled from another shows.
    source.tradeInfoType = 3;
    source.instProperties = 0x10;
    source.tradeProperties = 0x20;
    KVATPOrder order(source);
    KVATI_ORDER_DESC o;
    // A pattern other than zero makes a member that FillOrder skips show up as garbage. The checks
    // for zeroed members further down depend on it.
    std::memset(&o, 0xAB, sizeof o);
    order.FillOrder(o, true);
    EXPECT_STREQ(source.instrument, o.instrument);
    EXPECT_EQ(source.price, o.price);
    EXPECT_EQ(source.size, o.size);
    EXPECT_EQ(source.indicator, o.indicator);
    EXPECT_EQ(source.preferences, o.preferences);
    EXPECT_EQ(source.preferences2, o.preferences2);
    EXPECT_STREQ(source.tradeId, o.tradeId);
    EXPECT_EQ(source.tradeSize, o.tradeSize);
    EXPECT_EQ(source.tradeTime, o.tradeTime);
    EXPECT_EQ(source.tradeSide, o.tradeSide);
    EXPECT_EQ(source.tradePrice, o.tradePrice);
    EXPECT_EQ(source.tradeSettlement, o.tradeSettlement);
    EXPECT_EQ(source.id, o.id);
    // Both strings are built with an explicit length, which keeps the bytes after the NUL in the
    // comparison.
    EXPECT_EQ(std::string("u\0d", 3), std::string(o.userData, o.userDataLength));
    EXPECT_EQ(std::string(source.appUserData, source.appUserDataLength),
              std::string(o.appUserData, o.appUserDataLength));
    EXPECT_STREQ(source.userName, o.userName);
    EXPECT_STREQ(source.shortCode, o.shortCode);
    EXPECT_EQ(source.altPrice1, o.altPrice1);
    EXPECT_EQ(source.altPrice2, o.altPrice2);
    EXPECT_EQ(source.requestId, o.requestId);
    EXPECT_EQ(source.endDate, o.endDate);
    EXPECT_EQ(source.instrumentIdType, o.instrumentIdType);
    EXPECT_STREQ(source.instrumentId, o.instrumentId);
    EXPECT_STREQ(source.tradeComments, o.tradeComments);
    EXPECT_EQ(source.tradeInfoType, o.tradeInfoType);
    EXPECT_STREQ(source.tradeInfo, o.tradeInfo);
    EXPECT_EQ(source.settlementType, o.settlementType);
    EXPECT_STREQ(source.counterpartyName, o.counterpartyName);
    EXPECT_EQ(source.counterpartyId, o.counterpartyId);
    EXPECT_STREQ(source.contactName, o.contactName);
    EXPECT_STREQ(source.contactTelNo, o.contactTelNo);
    EXPECT_EQ(source.rejectionId, o.rejectionId);
    EXPECT_EQ(source.brokerage, o.brokerage);
    EXPECT_EQ(source.paymentDate, o.paymentDate);
    EXPECT_EQ(source.instProperties, o.instProperties);
    EXPECT_EQ(source.tradeProperties, o.tradeProperties);
    EXPECT_EQ(source.goodUntilTimeOffset, o.goodUntilTimeOffset);
    EXPECT_EQ(source.assetSwapLevel, o.assetSwapLevel);
    // What the fill leaves zeroed.
    EXPECT_EQ(0u, o.subsystem);
    EXPECT_EQ(nullptr, o.settlementMethod);
    EXPECT_EQ(0u, o.tradingSystemId);
    EXPECT_EQ(nullptr, o.orderInfo);
    // The order does keep these two values; they are missing from the filled struct and reached
    // through the getters.
    EXPECT_EQ(source.tradingSystemId, order.GetTradingSystemId());
    EXPECT_STREQ(source.settlementMethod, order.GetSettlementMethod().c_str());

    // Fills the same struct again, so tradeComments has to be reset to null and not keep the
    // pointer from the first fill.
    order.FillOrder(o, false);
    EXPECT_EQ(nullptr, o.tradeComments) << "comments only when asked for";
    order.ReleaseOrder(o);
}

TEST(OrderValues, EmptyValuesFillAsAbsentExceptTheInstrument)
{
    KVATI_ORDER_DESC o = {};
    KVATPOrder empty;
    empty.FillOrder(o, true);
    ASSERT_NE(nullptr, o.instrument);
    EXPECT_STREQ("", o.instrument);
    EXPECT_EQ(nullptr, o.tradeId);
    EXPECT_EQ(nullptr, o.userName);
    EXPECT_EQ(nullptr, o.shortCode);
    // Comments were asked for, so this null comes from the empty value and not from the flag.
    EXPECT_EQ(nullptr, o.tradeComments);
    EXPECT_EQ(nullptr, o.userData);
    EXPECT_EQ(nullptr, o.appUserData);

    KVATI_MARKET_DESC m = {};
    // The last three arguments are side, preferences and preferences2, as the checks for 1, 0x8
    // and 0x1 show.
    KVATPMarket market("I", 1.0, 2.0, 1, 0x8, 0x1);
    market.SetRequestId(3);
    market.SetTimeOffset(30);
    market.SetTradeId("T");
    market.FillMarket(m);
    EXPECT_STREQ("I", m.instrument);
    EXPECT_EQ(1, m.side);
    EXPECT_EQ(0x8u, m.preferences);
    EXPECT_EQ(0x1u, m.preferences2);
    EXPECT_EQ(3u, m.requestId);
    EXPECT_EQ(30u, m.goodUntilTimeOffset);
    EXPECT_STREQ("T", m.tradeId);
    EXPECT_EQ(nullptr, m.shortCode);
    market.ReleaseMarket(m);
}

TEST(OrderValues, AMarketTakesItsMembersFromAStruct)
{
    static const char app[] = "app";
    KVATI_MARKET_DESC m = {};
    m.instrument = "I";
    m.price = 1.25;
    m.size = 3.0;
    m.side = 2;
    m.preferences = 0x10;
    m.tradeId = "T";
    m.id = 4;
    m.shortCode = "S";
    m.requestId = 5;
    m.goodUntilTimeOffset = 6;
    m.tradingSystemId = 7;
    m.appUserData = app;
    // Counts the three letters without the terminator, which is not part of the data.
    m.appUserDataLength = 3;
    m.userData = nullptr;
    m.userDataLength = 9;  // no bytes behind a null pointer
    KVATPMarket market(m);
    EXPECT_EQ("I", market.GetInstrument());
    EXPECT_TRUE(market.GetPrice() == 1.25);
    EXPECT_EQ(2, market.GetSide());
    EXPECT_TRUE(market.IsAsk());
    EXPECT_TRUE(market.IsCancelAll());
    EXPECT_EQ(4u, market.GetId());
    EXPECT_EQ(5u, market.GetRequestId());
    EXPECT_EQ(6u, market.GetTimeOffset());
    EXPECT_EQ("app", market.GetAppUserData());
    EXPECT_TRUE(market.GetUserData().empty());
}

TEST(OrderValues, UserDataIsCopiedAndHeldToSixteenBits)
{
    KVATPOrder order;
    // Setting empty data is the same as having none: the fill gives a null pointer and length 0,
    // not a pointer to an empty text.
    order.SetUserData("");
    EXPECT_TRUE(order.GetUserData().empty());
    KVATI_ORDER_DESC o = {};
    order.FillOrder(o, true);
    EXPECT_EQ(nullptr, o.userData);
    EXPECT_EQ(0, o.userDataLength);

    // Longer than a 16-bit length can express. The setter cuts the data to 65535 bytes; merely
    // narrowing the length would have given 70000 - 65536 = 4464.
    const std::string big(70000, 'x');
    order.SetAppUserData(KVATUString(big));
    EXPECT_EQ(65535u, order.GetAppUserData().length());
    order.FillOrder(o, true);
    EXPECT_EQ(65535, o.appUserDataLength);

    // Copies own their bytes.
    std::unique_ptr<KVATPOrder> source(new KVATPOrder(order));
    // Copy construction, Clone and assignment are each made from this object and read after it is
    // destroyed, so a buffer shared with it would be caught.
    source->SetUserData("abc");
    KVATPOrder copy(*source);
    std::unique_ptr<KVATPOrder> clone(source->Clone());
    KVATPOrder assigned;
    assigned = *source;
    KVATPOrder& self = assigned;
    // An assignment that released its own bytes before copying would lose "abc" here.
    assigned = self;  // assigning an object to itself leaves it unchanged
    source.reset();
    for (KVATPOrder* o2 : {&copy, clone.get(), &assigned}) {
        EXPECT_EQ("abc", o2->GetUserData());
        EXPECT_EQ(65535u, o2->GetAppUserData().length());
    }
}

TEST(OrderValues, Predicates)
{
    KVATPOrder order;
    KVATPMarket market;
    order.SetPreferences(0x8);
    market.SetPreferences(0x8);
    EXPECT_FALSE(order.IsOmbrixAllOrNone()) << "an order's all-or-none bit is 0x20";
    EXPECT_TRUE(market.IsOmbrixAllOrNone());
    order.SetPreferences(0x20);
    EXPECT_TRUE(order.IsOmbrixAllOrNone());

    // Lambdas without captures convert to plain function pointers, so the table can hold them
    // directly.
    typedef bool (*Predicate)(const KVATPOrder&);
    const struct {
        unsigned int preferences;
        Predicate predicate;
    } orderBits[] = {
        {0x1, [](const KVATPOrder& o) { return o.IsOmbrixLimit(); }},
        {0x8000, [](const KVATPOrder& o) { return o.IsOmbrixGoodTillCancel(); }},
        {0x40, [](const KVATPOrder& o) { return o.IsOmbrixTradeAtPrice(); }},
        {0x80, [](const KVATPOrder& o) { return o.IsOmbrixTradeAtSize(); }},
        {0x100, [](const KVATPOrder& o) { return o.IsCancelAll(); }},
        {0x800, [](const KVATPOrder& o) { return o.IsOmbrixTriggered(); }},
        {0x10000, [](const KVATPOrder& o) { return o.IsOmbrixStop(); }},
        {0x20000, [](const KVATPOrder& o) { return o.IsOmbrixMIT(); }},
        {0x2, [](const KVATPOrder& o) { return o.IsSizeIncremental(); }},
        {0x200, [](const KVATPOrder& o) { return o.IsSizeIncremental(); }},
    };
    for (const auto& b : orderBits) {
        // Each predicate is tried with its bit alone and then with the others set but not its own.
        // For 0x8000 the second value is 0xFFFF7DFD, which also leaves out 0x2 and 0x200. A
        // predicate that looked at a wrong bit would fail one of the two.
        order.SetPreferences(b.preferences);
        EXPECT_TRUE(b.predicate(order)) << std::hex << b.preferences;
        // Every other bit set (both size bits clear, either one makes a size incremental).
        order.SetPreferences(~(b.preferences | 0x2u | 0x200u));
        EXPECT_FALSE(b.predicate(order)) << std::hex << b.preferences;
    }
    order.SetPreferences(0);
    order.AddPreference(0x3);
    // Clears only the bit given: 0x3 without 0x1 leaves 0x2, which is a size bit, so the size is
    // no longer total.
    order.RemovePreference(0x1);
    EXPECT_EQ(0x2u, order.GetPreferences());
    EXPECT_FALSE(order.IsSizeTotal());
    // Good-until-time is bit 0x1 of the second preference word; the same bit in the first word
    // means a limit order.
    order.AddPreference2(0x1);
    EXPECT_TRUE(order.IsGoodUntilTime());
    order.RemovePreference2(0x1);
    EXPECT_FALSE(order.IsGoodUntilTime());

    // An order's indicator is 4 for buy and 3 for sell, whereas a market's side is 1 for bid and 2
    // for ask.
    order.SetIndicator(4);
    EXPECT_TRUE(order.IsBuy());
    order.SetIndicator(3);
    EXPECT_TRUE(order.IsSell());
    market.SetSide(1);
    EXPECT_TRUE(market.IsBid());
    market.SetPreferences(0x10);
    EXPECT_TRUE(market.IsCancelAll());
}
