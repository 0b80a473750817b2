/*
 * Checks three credit figures through construction, struct, wire list and decoding. pack writes
 * all three into one nested list, while decode updates just the figures a list holds, so an object
 * can be brought up to date piece by piece. Refused fields leave the figures as they were.
 */
#include "protocol/trading-data/credit_info.h"

#include "support/error_test_support.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <limits>

typedef KVATPCreditInfo C;

TEST(CreditInfo, KeepsItsFiguresInTheirOwnOrderAndPacksInitialFirst)
{
    // The arguments are initial, current and low. Three different values are used so that a mix-up
    // between any two shows in the getters, the struct or the packed list.
    const C credit(100.0, 60.0, 40.0);
    EXPECT_EQ(60.0, credit.getCurrent());
    EXPECT_EQ(100.0, credit.getInitial());
    EXPECT_EQ(40.0, credit.getLow());
    KVATI_CREDIT_STATUS_DESC out = {};
    credit.fill(out);
    EXPECT_EQ(100.0, out.initialCredit);
    EXPECT_EQ(60.0, out.currentCredit);
    EXPECT_EQ(40.0, out.lowCredit);
    EXPECT_EQ(60.0, C(out).getCurrent());

    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { credit.pack(s); });
    ASSERT_EQ(1u, received->fields().size());
    EXPECT_EQ((std::vector<KVWritten>{{C::INITIAL_CREDIT, KVATUField::Decimal, "100"},
                                      {C::CURRENT_CREDIT, KVATUField::Decimal, "60"},
                                      {C::LOW_CREDIT, KVATUField::Decimal, "40"}}),
              NestedWritten((*received)[0]));
}

TEST(CreditInfo, APartialListChangesOnlyTheFiguresItHolds)
{
    C credit(100.0, 60.0, 40.0);
    // Only the current figure changes, from 60 to 55. The unknown id 0xFF10 is passed over and
    // decode still answers true.
    EXPECT_TRUE(credit.decode(ListField(
        C::FX_CREDIT_STATUS, {KVATPField::Decimal(C::CURRENT_CREDIT, 55.0), KVATPField::Decimal(0xFF10, 1.0)})));
    EXPECT_EQ(55.0, credit.getCurrent());
    EXPECT_EQ(100.0, credit.getInitial());
    EXPECT_EQ(40.0, credit.getLow());
    // The right id of another type, and a list of another id, are refused.
    EXPECT_FALSE(credit.decode(KVATPField::Decimal(C::FX_CREDIT_STATUS, 1.0)));
    EXPECT_FALSE(credit.decode(ListField(C::CURRENT_CREDIT, {KVATPField::Decimal(C::CURRENT_CREDIT, 1.0)})));
    // A figure sent as no decimal reads as 0.
    EXPECT_TRUE(credit.decode(ListField(C::FX_CREDIT_STATUS, {KVATPField::UInt32(C::LOW_CREDIT, 5u)})));
    // The low figure was 40, so 0 shows that the field was taken as present and not skipped.
    EXPECT_EQ(0.0, credit.getLow());
    C copy;
    copy = credit;
    // Assigning through the reference assigns the object to itself, which must keep its figures.
    const C& same = copy;
    copy = same;
    EXPECT_EQ(55.0, copy.getCurrent());
}

TEST(CreditInfo, ANaNFigureIsRefusedWhenPacking)
{
    const C credit(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    KVATUByteStream s;
    const KVThrown e = ErrorOf([&] { credit.pack(s); });
    EXPECT_EQ(KVATU_ERR_BAD_VALUE, e.code);
    // The refusal leaves the stream as it was: no half-written list goes out.
    EXPECT_EQ(0, s.GetNumFields());
}
