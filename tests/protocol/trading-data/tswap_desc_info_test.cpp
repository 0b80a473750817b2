/*
 * Sends four decimals through a stream and back, including a zero and a negative value, to show
 * that none is treated as absent. The values are then read through fill and the getters, and clear
 * resets them.
 */
#include "protocol/trading-data/tswap_desc_info.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

typedef KVATPTSwapDescInfo T;

TEST(TSwapDescInfo, WritesAndReadsItsFourDecimalsAlways)
{
    const KVATI_TSWAP_DESC values = {1.5, 99.25, 0.0, -1.0};
    const T sent(values);
    const std::vector<KVWritten> written = Written([&](KVATUByteStream& s) { sent.serialise(s); });
    // The third value is 0 and is still written, so a receiver gets four fields whatever the
    // values are.
    EXPECT_EQ((std::vector<KVWritten>{{T::TSWAP_RATIO, KVATUField::Decimal, "1.5"},
                                      {T::LOCK_PRICE, KVATUField::Decimal, "99.25"},
                                      {T::CURRENT_TSWAP_RATIO, KVATUField::Decimal, "0"},
                                      {T::CURRENT_LOCK_PRICE, KVATUField::Decimal, "-1"}}),
              written);

    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { sent.serialise(s); });
    T back;
    EXPECT_EQ(4u, received->decodeInto(back));
    EXPECT_FALSE(back.decode(KVATPField::Decimal(0xFB1F, 1.0)));
    KVATI_TSWAP_DESC out = {};
    back.fill(out);
    EXPECT_EQ(99.25, out.lockPrice);
    EXPECT_EQ(-1.0, back.getCurrentLockPrice());
    // This record exposes no struct pointer; its values are copied out with fill instead.
    EXPECT_EQ(nullptr, back.infoStruct());
    back.clear();
    EXPECT_EQ(0.0, back.getLockPrice());
}
