/*
 * Exercises a generator that hands out the lowest free key from 0 to 65535. Keys in use are kept
 * as bits, with two summary levels above them: a bit in m_fullWords stands for 32 keys all in use,
 * and a bit in m_fullGroups for a full word of those, that is 1024 keys. Taking and freeing keys
 * must keep all three levels in step, which the tests check by reading the private arrays through
 * a peer class.
 */
#include "utilities/concurrency/key_generator.h"

#include "support/error_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

class KVKeyGeneratorTestPeer {
public:
    static uint32_t fullWords(KVKeyGenerator& g, int j) { return g.m_fullWords[j]; }
    static uint32_t fullGroups(KVKeyGenerator& g, int i) { return g.m_fullGroups[i]; }
    static bool sameState(KVKeyGenerator& a, KVKeyGenerator& b)
    {
        // The summaries are compared as well as the keys, so a stale summary bit counts as a
        // difference.
        return std::memcmp(a.m_keys, b.m_keys, sizeof a.m_keys) == 0 &&
               std::memcmp(a.m_fullWords, b.m_fullWords, sizeof a.m_fullWords) == 0 &&
               std::memcmp(a.m_fullGroups, b.m_fullGroups, sizeof a.m_fullGroups) == 0;
    }
};

typedef KVKeyGeneratorTestPeer Peer;

TEST(KVKeyGenerator, HandsOutTheLowestFreeKey)
{
    KVKeyGenerator generator;
    EXPECT_TRUE(generator.IsEmpty());
    EXPECT_EQ(0, generator.GenerateId());
    EXPECT_EQ(1, generator.GenerateId());
    EXPECT_EQ(2, generator.GenerateId());
    generator.FreeId(1);
    EXPECT_FALSE(generator.IsSet(1));
    EXPECT_EQ(1, generator.GenerateId());
    EXPECT_EQ(3, generator.GenerateId());
    EXPECT_FALSE(generator.SetId(2));
    generator.FreeId(100);  // free already: nothing visible changes
    EXPECT_FALSE(generator.IsSet(100));
    EXPECT_EQ(4, generator.GenerateId());
}

TEST(KVKeyGenerator, SummaryBitsFollowFullWordsAndGroups)
{
    KVKeyGenerator generator;
    for (unsigned short key = 0; key < 32; ++key)
        EXPECT_TRUE(generator.SetId(key));
    EXPECT_EQ(1u, Peer::fullWords(generator, 0));
    EXPECT_EQ(32, generator.GenerateId());

    // Key 32 was taken by the GenerateId above, so filling the first 1024 keys goes on at 33.
    for (unsigned short key = 33; key < 1024; ++key)
        generator.SetId(key);
    EXPECT_EQ(0xFFFFFFFFu, Peer::fullWords(generator, 0));
    EXPECT_EQ(1u, Peer::fullGroups(generator, 0));
    // One free key must clear both summaries above it: key 5 lies in the first 32, so bit 0 of the
    // full words goes, leaving 0xFFFFFFFE, and the group is no longer full.
    generator.FreeId(5);
    EXPECT_EQ(0u, Peer::fullGroups(generator, 0));
    EXPECT_EQ(0xFFFFFFFEu, Peer::fullWords(generator, 0));
    EXPECT_EQ(5, generator.GenerateId());
    EXPECT_EQ(1u, Peer::fullGroups(generator, 0));
    // With the first group full again, the search has to move past it to key 1024.
    EXPECT_EQ(1024, generator.GenerateId());
}

TEST(KVKeyGenerator, OnlyTheHighestKeyInUseIsNotEmpty)
{
    KVKeyGenerator generator;
    EXPECT_TRUE(generator.SetId(65535));
    EXPECT_FALSE(generator.IsEmpty());
    EXPECT_TRUE(generator.IsSet(65535));
    generator.FreeId(65535);
    EXPECT_TRUE(generator.IsEmpty());
}

TEST(KVKeyGenerator, FullGeneratorRefusesWithoutChangingState)
{
    KVKeyGenerator generator;
    KVKeyGenerator reference;
    // The counter is an int because an unsigned short would wrap from 65535 to 0 and the loop
    // would never end.
    for (int key = 0; key < 65536; ++key) {
        generator.GenerateId();
        reference.SetId(static_cast<unsigned short>(key));
    }
    ASSERT_TRUE(Peer::sameState(generator, reference));
    const KVThrown e = ErrorOf([&] { generator.GenerateId(); });
    ASSERT_TRUE(e.thrown) << "no exception";
    EXPECT_EQ(10019, e.code);
    EXPECT_EQ(KVATUErr::FATAL, e.level);
    EXPECT_EQ("KVKeyGenerator: Unable to allocate a new key", e.text);
    // The reference was filled by SetId and is still full, so equality shows that the refused call
    // altered no level.
    EXPECT_TRUE(Peer::sameState(generator, reference));
    generator.FreeId(40000);
    EXPECT_EQ(40000, generator.GenerateId());
}

TEST(KVKeyGenerator, ConcurrentSetOfOneKeySucceedsOnce)
{
    KVKeyGenerator generator;
    // Keys are not freed between rounds, so each round races for a new one.
    for (int round = 0; round < 200; ++round) {
        unsigned short key = static_cast<unsigned short>(round);
        std::atomic<int> wins{0};
        std::atomic<bool> go{false};
        auto racer = [&] {
            // Both threads spin until go is set, so that their SetId calls come close together.
            while (!go.load())
                std::this_thread::yield();
            if (generator.SetId(key))
                ++wins;
        };
        std::thread a(racer);
        std::thread b(racer);
        go = true;
        a.join();
        b.join();
        EXPECT_EQ(1, wins.load()) << "key " << key;
    }
}
