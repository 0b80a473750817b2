/*
 * Checks how three CDS trade descriptions turn their structs into one nested list field and back.
 * A struct is wrapped and serialised, KVReceivedFields holds the result as received, and decode
 * reads it into a fresh object. Decoded texts can point into the received field, so the field must
 * outlive the object unless deepCopyStrings has run.
 */
#include "protocol/trading-data/cds_trade_desc.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef KVATPCDSFields F;
typedef KVATPCDSTradeDesc C;

}  // namespace

TEST(CDSTradeDesc, WithoutTextsWritesOneListOfTwelveFields)
{
    // Zeroing leaves every text pointer null. Null texts leave no field behind, while numbers are
    // written even when they are 0, which gives the twelve fields below.
    KVATI_CDS_TRADE_DESC d = {};
    d.tradeDate = 20240102;
    d.endDate = 20290620;
    d.paymentFrequencyUnit = 'M';
    // 70000 does not fit 16 bits, where it would become 4464, so the value proves that the payer
    // travels as UInt32. The unit 'M' comes out as its character code, 77.
    d.firstPayer = 70000;
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { C(d).serialise(s); });
    ASSERT_EQ(1u, received->fields().size());
    EXPECT_EQ(F::CDS_TRADE_DETAILS, (*received)[0].Id());
    EXPECT_EQ((std::vector<KVWritten>{{C::TRADE_DATE, KVATUField::UInt32, "20240102"},
                                      {C::CDS_PRODUCT_TYPE, KVATUField::UInt16, "0"},
                                      {C::ISDA_CONFIRMATION_TYPE, KVATUField::UInt16, "0"},
                                      {C::START_DATE, KVATUField::UInt32, "0"},
                                      {C::END_DATE, KVATUField::UInt32, "20290620"},
                                      {C::FIRST_PAYMENT_DATE, KVATUField::UInt32, "0"},
                                      {C::RESTRUCTURING_CREDIT_EVENT, KVATUField::UInt16, "0"},
                                      {C::PAYMENT_FREQUENCY_PERIOD, KVATUField::UInt16, "0"},
                                      {C::PAYMENT_FREQUENCY_UNIT, KVATUField::Byte, "77"},
                                      {F::BROKERAGE_AMOUNT, KVATUField::Decimal, "0"},
                                      {C::FIRST_PAYMENT, KVATUField::Decimal, "0"},
                                      {C::FIRST_PAYER, KVATUField::UInt32, "70000"}}),
              NestedWritten((*received)[0]));
}

TEST(CDSTradeDesc, ReadsAListOfAnyIdAndAnswersFalseForAnUnknownInnerId)
{
    C cds;
    const ListField unrelated(0x1234, {KVATPField::String(C::CURRENCY, "USD")});  // the text points into it
    EXPECT_TRUE(cds.decode(unrelated));
    EXPECT_STREQ("USD", cds.currency());

    // The unknown id comes first, yet the start date behind it is still read: false reports the
    // unknown field but does not stop the decoding. A temporary list is enough here, since the
    // date is a number and not a pointer into the list.
    EXPECT_FALSE(cds.decode(ListField(F::CDS_TRADE_DETAILS,
                                      {KVATPField::UInt32(0xFF10, 1u), KVATPField::UInt32(C::START_DATE, 20240105u)})));
    EXPECT_EQ(20240105u, cds.startDate());

    // An empty list counts as read and clears nothing, and a field that is no list is refused
    // without a change. The currency from the first list is therefore still there.
    EXPECT_TRUE(cds.decode(ListField(F::CDS_TRADE_DETAILS, {})));
    EXPECT_FALSE(cds.decode(KVATPField::String(C::CURRENCY, "EUR")));
    EXPECT_STREQ("USD", cds.currency());
}

TEST(CDSTradeDesc, AListCountingMoreFieldsThanItHoldsIsReadWithoutThrowing)
{
    KVATUByteStream inner;
    KVATPField::UInt32(C::START_DATE, 20240105u) >> inner;
    KVATPField::UInt16(C::CDS_PRODUCT_TYPE, 3) >> inner;
    // Two fields are stored but 40 are claimed. Checking the second one, the product type, shows
    // that decoding goes on to the end of the data before it stops.
    KVATUByteStream claimed(inner.GetData(), inner.GetStreamSize(), 40);
    C cds;
    EXPECT_TRUE(cds.decode(KVATPField(F::CDS_TRADE_DETAILS, claimed, KVATUField::NotCompressed)));
    EXPECT_EQ(3, cds.cdsProductType());
}

TEST(CDSIndexOptionTradeDesc, ACloneOutlivesItsMessageBrokerageCurrencyIncluded)
{
    std::unique_ptr<KVATPOrderInfoType> clone;
    {
        KVATI_CDS_INDEX_OPTION_TRADE_DESC d = {};
        d.underlying = "ITRAXX";
        d.refEntityRedId = "RED";
        d.brokerageCurrency = "EUR";
        d.strikePrice = 100.0;
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { KVATPCDSIndexOptionTradeDesc(d).serialise(s); });
        std::unique_ptr<KVATPOrderInfoType> decoded(
            KVATPOrderInfoType::create(KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE));
        ASSERT_TRUE(decoded->decode((*received)[0]));
        // Both calls belong inside the block: deepCopyStrings must copy the texts while the
        // received message they may point into still exists. After the block only the clone is
        // left.
        clone.reset(decoded->duplicate());
        clone->deepCopyStrings();
    }
    // The cast holds because create was asked for the index option type and duplicate keeps it.
    const auto& own = *static_cast<KVATI_CDS_INDEX_OPTION_TRADE_DESC*>(clone->infoStruct());
    EXPECT_STREQ("ITRAXX", own.underlying);
    EXPECT_STREQ("RED", own.refEntityRedId);
    EXPECT_STREQ("EUR", own.brokerageCurrency);
    EXPECT_EQ(100.0, own.strikePrice);
}

TEST(CDSIndexTrancheTradeDesc, RoundTripWritesWhatItRead)
{
    KVATI_CDS_INDEX_TRANCHE_TRADE_DESC d = {98.5, "CDX", "RED2", 7, "USD", 12.5};
    const KVATPCDSIndexTrancheTradeDesc sent(d);
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { sent.serialise(s); });
    KVATPCDSIndexTrancheTradeDesc back;
    EXPECT_TRUE(back.decode((*received)[0]));
    EXPECT_EQ(Written([&](KVATUByteStream& s) { sent.serialise(s); }),
              Written([&](KVATUByteStream& s) { back.serialise(s); }));
    // Equal output on both sides would also come from a field that neither side writes, so one
    // value is read directly.
    EXPECT_EQ(7u, back.getStruct().trancheId);
}
