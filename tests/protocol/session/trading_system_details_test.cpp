/*
 * Checks that a trading-system details record starts empty, and that copying and assigning it
 * duplicate the feature set, so both results outlive their source.
 */
#include "protocol/session/trading_system_details.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(TradingSystemDetails, StartsEmpty)
{
    const KVATPTradingSystemDetails d;
    EXPECT_EQ(0u, d.tradingSystemId);
    EXPECT_TRUE(d.description.empty());
    EXPECT_TRUE(d.source.empty());
    EXPECT_EQ(0u, d.featureSetInfo.features().count);
}

TEST(TradingSystemDetails, CopyOwnsItsOwnFeatures)
{
    auto source = std::make_unique<KVATPTradingSystemDetails>();
    source->tradingSystemId = 7;
    source->description = "Rates";
    source->source = "EU";
    source->featureSetInfo.instanceTradingInfo().privileges(0x0C);
    source->featureSetInfo.instanceRFQInfo().featureName("DD");

    KVATPTradingSystemDetails copy(*source);
    KVATPTradingSystemDetails assigned;
    // Gives the target a feature of its own first. The later count of 2, trading and RFQ, shows
    // that assignment replaces the old features and does not merge them.
    assigned.featureSetInfo.instanceAdminInfo().privileges(1);
    assigned = *source;
    // Destroyed before the checks, so features shared with the source would be read after being
    // freed.
    source.reset();

    for (const KVATPTradingSystemDetails* d : {&copy, &assigned}) {
        EXPECT_EQ(7u, d->tradingSystemId);
        EXPECT_EQ("Rates", std::string(d->description.c_str()));
        EXPECT_EQ("EU", std::string(d->source.c_str()));
        ASSERT_EQ(2u, d->featureSetInfo.features().count);
        EXPECT_EQ(0x0Cu, d->featureSetInfo.getTradingInfo().privileges());
        EXPECT_EQ("DD", std::string(d->featureSetInfo.getRFQInfo().featureName().c_str()));
    }
}
