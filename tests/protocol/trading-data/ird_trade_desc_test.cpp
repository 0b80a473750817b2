/*
 * Checks how an IRD trade description is written as one details list, with the common fields first
 * and the trade leg as its last inner field, and how it is read back. The product type, 1 to 5,
 * decides which layout of the shared product part the leg is written from and decoded into, so it
 * has to arrive before the leg and must not change after it. The tests either serialise a filled
 * struct or build lists by hand, with odd types or an odd order, and then look at the decoded
 * struct.
 */
#include "protocol/trading-data/ird_trade_desc.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

typedef KVATPIRDFields F;
typedef KVATPIRDTradeDesc Ird;

// The inner fields of the details list and, last, of its trade leg.
struct Details {
    std::vector<KVWritten> common;
    std::vector<KVWritten> leg;
};

Details DetailsOf(const Ird& ird)
{
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { ird.serialise(s); });
    EXPECT_EQ(1u, received->fields().size());
    // EXPECT lets the function run on, and ASSERT can't be used in a function that returns a
    // value, so the size is tested again before the first field is touched.
    if (received->fields().size() != 1)
        return Details();
    EXPECT_EQ(F::IRD_TRADE_DETAILS, (*received)[0].Id());
    Details d;
    d.common = NestedWritten((*received)[0]);
    const KVATUDataRep& v = (*received)[0].Data();
    // NestedWritten gives just the written form of the inner fields. Opening the leg needs the
    // field itself, so the bytes of the details are read once more as a stream with their own
    // field count.
    KVReceivedFields inner(KVATUByteStream(v.stream.data, v.stream.len, v.stream.numFields));
    EXPECT_EQ(F::IRD_TRADE_LEG, inner.fields().back().Id());
    d.leg = NestedWritten(inner.fields().back());
    // The leg was listed among the inner fields too; it is the last one, as checked above, so
    // dropping the last entry leaves the common fields.
    d.common.pop_back();
    return d;
}

}  // namespace

TEST(IRDTradeDesc, AnFRAWithoutTextsWritesTenCommonFieldsThenALegOfTwelve)
{
    KVATI_IRD_TRADE_DESC d = {};
    d.productType = 3;
    d.fixingDatesOffset = -2;
    d.product.fra.fixedRate = 0.035;
    d.product.fra.indexTenor1Unit = 3;
    // The texts of the zeroed struct are null and are left out, whereas its numbers are written
    // even when they are 0. That leaves ten common fields.
    const Details out = DetailsOf(Ird(d));
    EXPECT_EQ((std::vector<uint16_t>{F::IRD_PRODUCT_TYPE, F::IRD_TRADE_ATTRIBUTES, F::IRD_BROKERAGE_AMOUNT,
                                     F::IRD_CONTRACT_STATE, F::IRD_FIXED_NOTIONAL, F::IRD_FIXING_DATES_OFFSET,
                                     F::IRD_FLOATING_BASIS, F::IRD_FLOATING_RATE_INDEX, F::IRD_MASTER_AGREEMENT,
                                     F::IRD_PAYMENT_DATES_OFFSET}),
              IdsOf(out.common));
    // The offset is written as a signed number, so -2 stays -2. Index 5 is its place in the list
    // of ids above.
    EXPECT_EQ((KVWritten{F::IRD_FIXING_DATES_OFFSET, KVATUField::Int32, "-2"}), out.common[5]);
    EXPECT_EQ((std::vector<KVWritten>{{F::FRA_CALC_PERIOD_DAYS, KVATUField::UInt32, "0"},
                                      {F::IRD_FIXED_RATE, KVATUField::Decimal, "0.035"},
                                      {F::FRA_FIXING_DATE, KVATUField::UInt32, "0"},
                                      {F::FRA_INDEX_TENOR1_UNIT, KVATUField::Byte, "3"},
                                      {F::FRA_INDEX_TENOR1_QUANTITY, KVATUField::UInt16, "0"},
                                      {F::FRA_INDEX_TENOR2_UNIT, KVATUField::Byte, "0"},
                                      {F::FRA_INDEX_TENOR2_QUANTITY, KVATUField::UInt16, "0"},
                                      {F::FRA_MAT_DATE, KVATUField::UInt32, "0"},
                                      {F::FRA_MAT_DATE_TENOR, KVATUField::UInt32, "0"},
                                      {F::FRA_PAYMENT_DATE_CONVENTION, KVATUField::Byte, "0"},
                                      {F::FRA_VALUE_DATE, KVATUField::UInt32, "0"},
                                      {F::FRA_VALUE_DATE_TENOR, KVATUField::UInt32, "0"}}),
              out.leg);
}

TEST(IRDTradeDesc, AProductTypeOutsideOneToFiveWritesNothing)
{
    // 0 and 6 are the values next to the valid range, and 0xFFFF is the largest the type can hold.
    for (uint16_t type : {0, 6, 0xFFFF}) {
        KVATI_IRD_TRADE_DESC d = {};
        d.productType = type;
        // A text that is set must not be written either: without a valid product type there is no
        // details field at all.
        d.counterparty = "CP";
        EXPECT_TRUE(Written([&](KVATUByteStream& s) { Ird(d).serialise(s); }).empty()) << type;
    }
}

TEST(IRDTradeDesc, SwaptionWritesFloatingCurrencyBeforeConventionAndSkipsNullTexts)
{
    KVATI_IRD_TRADE_DESC d = {};
    d.productType = 4;
    d.product.swaption.floatingCurrency = "EUR";
    const std::vector<uint16_t> ids = IdsOf(DetailsOf(Ird(d)).leg);
    // A complete leg has 47 fields. Eight of its nine texts are null and skipped, which leaves 39.
    ASSERT_EQ(47u - 8u, ids.size());  // nine texts, one of them set
    // Gives the position of an id, or the size of the list when the id is missing. The check for
    // the holiday centers uses that to show they were not written.
    const auto at = [&](uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ(at(F::IRD_FLOATING_CURRENCY) + 1, at(F::IRD_FLOATING_CONVENTION));
    EXPECT_EQ(static_cast<long>(ids.size()), at(F::SWAPTION_EXERCISE_HOLIDAY_CENTERS));
    EXPECT_EQ(F::IRD_STRIKE_PRICE, ids.back());
}

TEST(IRDTradeDesc, ReceivedValuesAreConvertedByTheTypeTheyCameIn)
{
    Ird ird;
    // The first bond arrives as a number where a text belongs. Storing it as it came would turn
    // 0x41414141 into a text pointer.
    const ListField leg(F::IRD_TRADE_LEG,
                        {KVATPField::UInt32(F::IRS_BOND1, 0x41414141u), KVATPField::String(F::IRS_BOND2, "BOND2"),
                         KVATPField::UInt16(F::IRS_BOND1_PRICE_TYPE, 3)});
    // The product type stands before the leg, as decoding the leg requires; the other common
    // fields may come in this mixed order.
    const ListField details(
        F::IRD_TRADE_DETAILS,
        {KVATPField::String(F::IRD_CONTRACT_STATE, "7"), KVATPField::Int16(F::IRD_PAYMENT_DATES_OFFSET, -1),
         KVATPField::UInt16(F::IRD_FIXING_DATES_OFFSET, 9), KVATPField::Byte(F::IRD_COUNTERPARTY, 1),
         KVATPField::String(F::IRD_MYENTITY, static_cast<const char*>(nullptr)),
         KVATPField::UInt16(F::IRD_PRODUCT_TYPE, 1), leg.field()});
    EXPECT_TRUE(ird.decode(details));
    const KVATI_IRD_TRADE_DESC& d = ird.getStruct();
    // The state was sent as the text "7". Texts are not parsed into numbers, so the member reads
    // 0.
    EXPECT_EQ(0, d.contractState);
    // A 16-bit -1 is widened with its sign and then stored in an unsigned 32-bit member, which
    // gives 0xFFFFFFFF.
    EXPECT_EQ(0xFFFFFFFFu, d.paymentDatesOffset);
    EXPECT_EQ(9, d.fixingDatesOffset);
    // A field that was sent in the wrong type, or as a null string, leaves an empty text.
    EXPECT_STREQ("", d.counterparty);
    EXPECT_STREQ("", d.myEntity);
    EXPECT_STREQ("", d.product.irs.bond1);  // never a null pointer, never a number
    EXPECT_STREQ("BOND2", ird.irsTradeDesc().bond2());
    EXPECT_EQ(3u, d.product.irs.bond1PriceType);
}

TEST(IRDTradeDesc, ALegBeforeTheProductTypeIsNotDecoded)
{
    Ird ird;
    const ListField leg(F::IRD_TRADE_LEG, {KVATPField::UInt32(F::FRA_CALC_PERIOD_DAYS, 90u)});
    const ListField details(F::IRD_TRADE_DETAILS, {leg.field(), KVATPField::UInt16(F::IRD_PRODUCT_TYPE, 3)});
    // False reports the leg that could not be placed. The product type behind it is still taken,
    // and the 90 days are dropped.
    EXPECT_FALSE(ird.decode(details));
    EXPECT_EQ(3, ird.productType());
    EXPECT_EQ(0u, ird.fraTradeDesc().calcPeriodDays());
    // The right id without a list is refused, and so is a list under another id.
    EXPECT_FALSE(ird.decode(KVATPField::UInt32(F::IRD_TRADE_DETAILS, 1u)));
    EXPECT_FALSE(ird.decode(ListField(F::IRD_TRADE_LEG, {})));
}

TEST(IRDTradeDesc, AProductTypeChangedAfterItsLegZeroesTheProductPart)
{
    Ird ird;
    const ListField fra(F::IRD_TRADE_LEG, {KVATPField::UInt32(F::FRA_CALC_PERIOD_DAYS, 0x41414141u),
                                           KVATPField::Decimal(F::IRD_FIXED_RATE, 2.0)});
    // The first type lets the leg be decoded as an FRA, and the second then names another layout
    // for the same storage.
    const ListField attack(F::IRD_TRADE_DETAILS, {KVATPField::UInt16(F::IRD_PRODUCT_TYPE, 3), fra.field(),
                                                  KVATPField::UInt16(F::IRD_PRODUCT_TYPE, 1)});
    // The result is false although the new type is kept: the leg that was read no longer belongs
    // to it.
    EXPECT_FALSE(ird.decode(attack));
    const KVATI_IRD_TRADE_DESC& d = ird.getStruct();
    EXPECT_EQ(1, d.productType);
    // Read by the IRS layout, the FRA numbers would be text pointers.
    EXPECT_EQ(nullptr, d.product.irs.bond1);
    EXPECT_EQ(0u, d.product.fra.calcPeriodDays);
    // And a description written now carries no FRA number as an IRS text.
    EXPECT_FALSE(Written([&](KVATUByteStream& s) { ird.serialise(s); }).empty());
}

TEST(IRDTradeDesc, ACloneOutlivesItsMessageWithTheTextsOfItsProduct)
{
    std::unique_ptr<KVATPOrderInfoType> clone;
    {
        KVATI_IRD_TRADE_DESC d = {};
        d.productType = 1;
        d.brokerageCurrency = "USD";
        d.myEntity = "ME";
        d.product.irs.bond1 = "T 4 2034";
        d.product.irs.rollDatesHolidayCenters = "NY";
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { Ird(d).serialise(s); });
        std::unique_ptr<KVATPOrderInfoType> decoded(KVATPOrderInfoType::create(KVATI_ORDER_INFO_IRD_TRADE));
        ASSERT_TRUE(decoded->decode((*received)[0]));
        // The clone is made through the base class and is used after the decoded object and the
        // received message are gone.
        clone.reset(decoded->duplicate());
        // Has to run inside this block, while the message that the texts were decoded from still
        // exists.
        clone->deepCopyStrings();
    }
    // The cast holds because the object was created for KVATI_ORDER_INFO_IRD_TRADE, whose struct
    // is this one.
    const KVATI_IRD_TRADE_DESC& own = *static_cast<KVATI_IRD_TRADE_DESC*>(clone->infoStruct());
    EXPECT_STREQ("USD", own.brokerageCurrency);
    EXPECT_STREQ("ME", own.myEntity);
    // A text that was not sent stays null, unlike one sent in the wrong type, which reads as
    // empty.
    EXPECT_EQ(nullptr, own.counterparty);  // not sent
    EXPECT_STREQ("T 4 2034", own.product.irs.bond1);
    EXPECT_STREQ("NY", own.product.irs.rollDatesHolidayCenters);
}

TEST(IRDTradeDesc, EveryProductRoundTrips)
{
    for (uint16_t type = 1; type <= 5; ++type) {
        SCOPED_TRACE(type);
        KVATI_IRD_TRADE_DESC d = {};
        d.productType = type;
        d.fixedCurrency = "GBP";
        d.fixedNotional = 1e7;
        // The same bytes read by each product's layout: a number in the
        // first member of each, and texts where the layout has them.
        std::memset(&d.product, 0, sizeof d.product);
        switch (type) {
        case 1:
            d.product.irs.bond1 = "B1";
            d.product.irs.swapSpread = 0.5;
            break;
        case 2:
            d.product.ois.floatingCurrency = "EUR";
            d.product.ois.rolls = 3;
            break;
        case 3: d.product.fra.matDate = 20250101; break;
        case 4:
            d.product.swaption.banks = "BANKS";
            d.product.swaption.strikePrice = 1.75;
            break;
        // Within this loop the default case is type 5.
        default:
            d.product.capsFloors.premiumPayer = "P";
            d.product.capsFloors.subType = 2;
            break;
        }
        const Ird sent(d);
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { sent.serialise(s); });
        Ird back;
        EXPECT_TRUE(back.decode((*received)[0]));
        // Compares what both sides write instead of the structs, since their texts lie at
        // different addresses.
        EXPECT_EQ(Written([&](KVATUByteStream& s) { sent.serialise(s); }),
                  Written([&](KVATUByteStream& s) { back.serialise(s); }));
    }
}

TEST(IRDTradeDesc, ProductDescriptionsShareTheProductPartOfTheirDescription)
{
    Ird ird;
    // The product description works directly on the product part of ird and owns nothing, so a
    // value set through it is visible in the struct.
    ird.fraTradeDesc().matDate(20250101);
    EXPECT_EQ(20250101u, ird.getStruct().product.fra.matDate);
    EXPECT_FALSE(ird.fraTradeDesc().ownsStruct());
    // The copy's product description must point into the copy's own struct. If it still pointed
    // into ird, the 2026 date below would overwrite the 2025 one.
    Ird copy(ird);
    copy.fraTradeDesc().matDate(20260101);
    EXPECT_EQ(20250101u, ird.getStruct().product.fra.matDate);
    EXPECT_EQ(20260101u, copy.getStruct().product.fra.matDate);

    // A description of its own owns a zeroed struct and reads a leg list.
    KVATPIRDOISTradeDesc ois;
    EXPECT_TRUE(ois.ownsStruct());
    EXPECT_TRUE(ois.decode(ListField(F::IRD_TRADE_LEG, {KVATPField::UInt32(F::IRD_ROLLS, 4u)})));
    EXPECT_EQ(4u, ois.rolls());
    // A field that belongs inside a leg is not accepted on its own; decode wants the list around
    // it.
    EXPECT_FALSE(ois.decode(KVATPField::UInt32(F::IRD_ROLLS, 5u)));
    ird.clear();
    EXPECT_EQ(0u, ird.getStruct().product.fra.matDate);
}
