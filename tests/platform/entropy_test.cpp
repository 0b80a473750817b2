/*
 * Draws eight seeds into a set, where a repeated seed would shrink the count.
 */
#include "platform/entropy.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Entropy, SeedsDifferFromCallToCall)
{
    std::set<uint64_t> seeds;
    for (int i = 0; i < 8; ++i) {
        seeds.insert(OMBXEntropySeed());
    }
    EXPECT_EQ(seeds.size(), 8u);
}

}  // namespace
