/*
 * Checks how a cache turns session ids into small local ids, whether it numbers them itself on a
 * first lookup or takes a registered number with a user name. Most tests drive one cache for
 * trading system 7 through getMappedId or insertMappedId, then read it back through
 * getMappedTSSessionId, getMappedUsername and entries. The forward lookup goes by the session id's
 * hash word, the reverse one by local id, so the tests look at both directions after a change. The
 * closing tests obtain caches from a manager, which keeps one for each trading system, and cover
 * failed allocations and concurrent use.
 */
#include "engine/caches/user_id_cache.h"

#include "support/error_test_support.h"
#include "support/failing_allocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A full id (id word, legacy word) and a legacy id whose legacy word equals
// the full id's id word: both hash to 0x00070001.
const KVATPTSSessionId kAlice(0x00070001u, 0x11u);
const KVATPTSSessionId kAliceLegacy(0x00070001u);
const KVATPTSSessionId kBob(0x00080001u, 0x12u);
const KVATPTSSessionId kCarol(0x00090001u, 0);

std::string Printed(const KVATIUserIdCache& cache)
{
    std::ostringstream os;
    os << cache;
    return os.str();
}

// The (local id, id word) pairs of the id map, in table order.
std::vector<std::pair<int, unsigned int>> Visited(KVATIUserIdCache& cache)
{
    std::vector<std::pair<int, unsigned int>> seen;
    // The lambda captures nothing; seen reaches it through data, so the cast inside must name
    // exactly the type whose address is passed as the last argument.
    cache.applyToKeyAndValue(
        [](const int& localId, KVATPTSSessionId& id, void* data) {
            static_cast<std::vector<std::pair<int, unsigned int>>*>(data)->emplace_back(localId, id.GetExtSessionId());
        },
        &seen);
    return seen;
}

}  // namespace

TEST(UserIdCache, NewIdsCountFromOneAndAKnownIdKeepsItsOwn)
{
    KVATIUserIdCache cache(7);
    EXPECT_EQ(7u, cache.getTradingSystemId());
    // With false an unknown id is answered with 0 and nothing is stored, so entries stays 0 too.
    // Generated ids start at 1, which keeps 0 free to mean "not mapped".
    EXPECT_EQ(0u, cache.getMappedId(kAlice, false));
    EXPECT_EQ(0u, cache.entries());

    EXPECT_EQ(1u, cache.getMappedId(kAlice, true));
    EXPECT_EQ(2u, cache.getMappedId(kBob, true));
    EXPECT_EQ(1u, cache.getMappedId(kAlice, true));
    EXPECT_EQ(2u, cache.getMappedId(kBob, false));
    EXPECT_EQ(2u, cache.entries());
    EXPECT_EQ(kBob, cache.getMappedTSSessionId(2));

    // No name is recorded for a generated id.
    KVATUString name("unchanged");
    // A failed name lookup returns false and must not touch the output, so the string is preset to
    // a value that would show a write.
    EXPECT_FALSE(cache.getMappedUsername(1, name));
    EXPECT_EQ(KVATUString("unchanged"), name);
}

TEST(UserIdCache, IdsWithTheSameHashWordShareALocalId)
{
    KVATIUserIdCache cache(7);
    ASSERT_EQ(1u, cache.getMappedId(kAlice, true));
    // Creation is allowed here, yet the hash word 0x00070001 is already mapped, so the answer is
    // the existing 1 and not a new 2.
    EXPECT_EQ(1u, cache.getMappedId(kAliceLegacy, true));
    EXPECT_EQ(1u, cache.entries());
    // The id first seen is the one kept.
    EXPECT_EQ(kAlice.GetLegacyId(), cache.getMappedTSSessionId(1).GetLegacyId());
    // Removal also goes by hash word: the legacy id takes out the entry stored under the full id,
    // and the call returns the local id that was removed.
    EXPECT_EQ(1u, cache.removeMappedTSSessionId(kAliceLegacy));
    EXPECT_EQ(0u, cache.entries());
}

TEST(UserIdCache, InsertedIdsKeepTheirNameAndAnExistingMappingStays)
{
    KVATIUserIdCache cache(7);
    EXPECT_EQ(40u, cache.insertMappedId("alice", 40, kAlice));
    EXPECT_EQ(kAlice, cache.getMappedTSSessionId(40));
    KVATUString name;
    ASSERT_TRUE(cache.getMappedUsername(40, name));
    EXPECT_EQ(KVATUString("alice"), name);

    // Already mapped: the given id is answered, the stored one stays.
    EXPECT_EQ(41u, cache.insertMappedId("alias", 41, kAliceLegacy));
    // The 41 answered above never entered the cache. Lookups still lead to 40, and neither the
    // number 41 nor the name "alias" is recorded.
    EXPECT_EQ(40u, cache.getMappedId(kAliceLegacy, false));
    EXPECT_FALSE(cache.getMappedUsername(41, name));
    EXPECT_EQ(1u, cache.entries());

    // Inserting does not move the sequence of generated ids.
    EXPECT_EQ(1u, cache.getMappedId(kBob, true));
}

TEST(UserIdCache, GeneratedIdsSkipNumbersThatRegisteredIdsUse)
{
    // A login's cache holds registered ids taken from the connection-id
    // counter, and its connection generates ids in the same cache: a
    // generated 2 would turn alice's registered 2 into bob.
    KVATIUserIdCache cache(7);
    cache.insertMappedId("alice", 2, kAlice);
    cache.insertMappedId("carol", 3, kCarol);
    // The sequence starts at 1, which is free. For bob the candidates 2 and 3 are both registered,
    // so he gets 4.
    EXPECT_EQ(1u, cache.getMappedId(KVATPTSSessionId(0x00100001u, 0), true));
    EXPECT_EQ(4u, cache.getMappedId(kBob, true));
    EXPECT_EQ(kAlice, cache.getMappedTSSessionId(2));
    EXPECT_EQ(kCarol, cache.getMappedTSSessionId(3));
    EXPECT_EQ(kBob, cache.getMappedTSSessionId(4));

    // A name kept through clear still owns its number.
    cache.clear();
    cache.insertMappedId("dave", 6, KVATPTSSessionId(0x00200001u, 0));
    cache.clear();
    // Neither clear rewinds the sequence, which stood at 4, so alice gets 5. The next candidate,
    // 6, is still held by dave's name although his session id is gone, and bob gets 7.
    EXPECT_EQ(5u, cache.getMappedId(kAlice, true));
    EXPECT_EQ(7u, cache.getMappedId(kBob, true));
    KVATUString name;
    ASSERT_TRUE(cache.getMappedUsername(6, name));
    EXPECT_EQ(KVATUString("dave"), name);
}

TEST(UserIdCache, ClearForgetsTheIdsButKeepsNamesAndTheSequence)
{
    KVATIUserIdCache cache(7);
    cache.getMappedId(kAlice, true);
    cache.getMappedId(kBob, true);
    cache.insertMappedId("carol", 9, kCarol);
    cache.clear();

    EXPECT_EQ(0u, cache.entries());
    EXPECT_EQ(0u, cache.getMappedId(kAlice, false));
    // The reverse lookup has no "not found" value: for a local id without an entry it throws,
    // where getMappedId would answer 0.
    EXPECT_TRUE(ErrorOf([&] { cache.getMappedTSSessionId(1); }).thrown);
    KVATUString name;
    ASSERT_TRUE(cache.getMappedUsername(9, name));
    EXPECT_EQ(KVATUString("carol"), name);
    // Carol's kept name does not lead back to her registered 9. Her session id is unknown after
    // the clear, so she takes the next generated number after alice's 1 and bob's 2.
    EXPECT_EQ(3u, cache.getMappedId(kCarol, true));
}

TEST(UserIdCache, RemovingTakesOutEveryEntryOfTheLocalId)
{
    KVATIUserIdCache cache(7);
    cache.insertMappedId("alice", 5, kAlice);
    cache.insertMappedId("bob", 6, kBob);

    EXPECT_EQ(5u, cache.removeMappedTSSessionId(kAliceLegacy));
    // An unsigned argument selects the overload that takes a local id. It has to drop the hash
    // entry as well, or the lookup of kBob below would still answer 6.
    cache.removeMappedTSSessionId(6u);
    EXPECT_EQ(0u, cache.entries());
    EXPECT_EQ(0u, cache.getMappedId(kAlice, false));
    EXPECT_EQ(0u, cache.getMappedId(kBob, false));
    KVATUString name;
    // Unlike clear, removal forgets the name together with the id.
    EXPECT_FALSE(cache.getMappedUsername(5, name));
    EXPECT_FALSE(cache.getMappedUsername(6, name));
    EXPECT_TRUE(Visited(cache).empty());
}

TEST(UserIdCache, UnknownIdsAreRefusedAndChangeNothing)
{
    KVATIUserIdCache cache(7);
    cache.insertMappedId("alice", 5, kAlice);
    // Each row gives a label, the call, the expected error code and the expected text. Session ids
    // appear in decimal as id word and legacy word: kBob's 0x00080001 and 0x12 read 524289:18. The
    // largest unsigned local id must read 4294967295, not -1.
    ExpectRefusals({
        {"local id", [&] { cache.getMappedTSSessionId(4); }, KVATI_ERR_INVALID_ARGUMENT,
         "No user is matching local id 4"},
        {"remove by id", [&] { cache.removeMappedTSSessionId(kBob); }, KVATI_ERR_INVALID_ARGUMENT,
         "No user found matching KVATPTSSession id 524289:18"},
        {"remove by local id", [&] { cache.removeMappedTSSessionId(4294967295u); }, KVATI_ERR_INVALID_ARGUMENT,
         "No user found matching id 4294967295"},
    });
    EXPECT_EQ(1u, cache.entries());
    EXPECT_EQ(kAlice, cache.getMappedTSSessionId(5));
}

TEST(UserIdCache, TheSessionMapIsACopy)
{
    KVATIUserIdCache cache(7);
    cache.getMappedId(kAlice, true);
    // The caller owns the returned dictionary, which maps hash words to local ids. Bob is added
    // and alice removed after it is taken, yet it must go on holding alice alone.
    std::unique_ptr<KVATUIntDictionary<unsigned int>> copy = cache.getSessionMap();
    cache.getMappedId(kBob, true);
    cache.removeMappedTSSessionId(kAlice);

    EXPECT_EQ(64u, copy->bucketCount);
    EXPECT_EQ(1u, copy->entryCount);
    unsigned int localId = 0;
    // The dictionary's keys are int while the hash is unsigned, hence the cast; insertion below
    // must use the same conversion to hit the same key.
    ASSERT_TRUE(copy->findValue(static_cast<int>(KVATPTSSessionId::hash(kAlice)), localId));
    EXPECT_EQ(1u, localId);
    EXPECT_FALSE(copy->insertKeyAndValue(static_cast<int>(KVATPTSSessionId::hash(kAlice)), 9));
}

TEST(UserIdCache, PrintsEveryLocalIdAndMarksAHashWordThatIsMissing)
{
    KVATIUserIdCache cache(7);
    cache.getMappedId(kAlice, true);
    cache.getMappedId(kCarol, true);
    // The first and last columns come from different maps: the local id from the id map, the last
    // number from looking up the session id's hash word. In a consistent cache they agree.
    // kAlice's 0x00070001 and 0x11 print as 458753:17.
    EXPECT_EQ("TS[7]\tId\tSession Id\tId\n"
              "    \t1\t458753:17\t1\n"
              "    \t2\t589825:0\t2\n",
              Printed(cache));

    // The visitor may change the ids it is given: carol's now has a hash
    // word that the cache never mapped.
    cache.applyToKeyAndValue(
        [](const int& localId, KVATPTSSessionId& id, void*) {
            if (localId == 2)
                id = KVATPTSSessionId(0x00300001u, 0);
        },
        nullptr);
    // The visitor altered the id map alone. The hash map still knows carol under 0x00090001 and
    // has nothing for 0x00300001, printed as 3145729, so the last column of her row shows the
    // marker.
    EXPECT_EQ("TS[7]\tId\tSession Id\tId\n"
              "    \t1\t458753:17\t1\n"
              "    \t2\t3145729:0\t*** missing ***\n",
              Printed(cache));
}

TEST(UserIdCache, TheVisitorSeesEveryLocalIdAndMayReadTheCache)
{
    KVATIUserIdCache cache(7);
    // 65 is 64 + 1, so it falls into the same bucket as 1. It is added before bob's generated 1
    // and is visited before it.
    cache.insertMappedId("alice", 65, kAlice);
    cache.getMappedId(kBob, true);
    cache.insertMappedId("carol", 2, kCarol);
    // Table order: bucket 1 holds 1 and 65, bucket 2 holds 2.
    EXPECT_EQ((std::vector<std::pair<int, unsigned int>>{{65, 0x00070001u}, {1, 0x00080001u}, {2, 0x00090001u}}),
              Visited(cache));

    // The visitor gets a single data pointer, so the cache and the result vector travel together
    // in one struct.
    struct Reads {
        KVATIUserIdCache* cache;
        std::vector<std::string> names;
    } reads{&cache, {}};
    cache.applyToKeyAndValue(
        [](const int& localId, KVATPTSSessionId&, void* data) {
            Reads* r = static_cast<Reads*>(data);
            KVATUString name("-");
            // This call re-enters the cache while the visit is still running; a cache that held a
            // non-recursive lock during the visit would hang here. Bob has no name, so his "-"
            // stays.
            r->cache->getMappedUsername(static_cast<unsigned int>(localId), name);
            r->names.push_back(name.c_str());
        },
        &reads);
    EXPECT_EQ((std::vector<std::string>{"alice", "-", "carol"}), reads.names);
}

TEST(UserIdCacheManager, KeepsOneCachePerTradingSystem)
{
    KVATIUserIdCacheManager manager;
    // Asked twice, because a first call that wrongly created a cache would show itself only in the
    // second.
    EXPECT_EQ(nullptr, manager.getMappedUserIdCache(7, false));
    EXPECT_EQ(nullptr, manager.getMappedUserIdCache(7, false));

    KVATIUserIdCache* rates = manager.getMappedUserIdCache(7, true);
    ASSERT_NE(nullptr, rates);
    EXPECT_EQ(7u, rates->getTradingSystemId());
    KVATIUserIdCache* fx = manager.getMappedUserIdCache(9, true);
    ASSERT_NE(nullptr, fx);
    EXPECT_NE(rates, fx);
    // Repeated requests give the same pointer. The manager keeps ownership, so callers do not
    // delete what they get.
    EXPECT_EQ(rates, manager.getMappedUserIdCache(7, true));
    EXPECT_EQ(fx, manager.getMappedUserIdCache(9, false));
}

TEST(UserIdCacheManager, RunningOutOfMemoryForACacheIsReported)
{
    KVATIUserIdCacheManager manager;
    manager.getMappedUserIdCache(7, true);
    const unsigned long failures =
        ForEachFailingAllocation([&] { manager.getMappedUserIdCache(9, true); },
                                 [&](const KVAllocationOutcome& o) {
                                     // An attempt in which no allocation failed has no error to
                                     // check. After a failed one the cache for 9 must be absent,
                                     // or the next attempt would find it and no longer exercise
                                     // its creation.
                                     if (!o.failed)
                                         return;
                                     EXPECT_FALSE(o.badAlloc) << "allocation " << o.n;
                                     // Inside a lambda ASSERT_TRUE leaves just the lambda: the
                                     // error fields are not compared when nothing was thrown, and
                                     // the test goes on.
                                     ASSERT_TRUE(o.error.thrown) << "allocation " << o.n;
                                     EXPECT_EQ(KVATI_ERR_NO_MEMORY, o.error.code);
                                     EXPECT_EQ(KVATUErr::ERROR, o.error.level);
                                     EXPECT_EQ("Failed to allocate memory for user id cache for ts [9]", o.error.text);
                                     // Nothing half-made is kept.
                                     EXPECT_EQ(nullptr, manager.getMappedUserIdCache(9, false));
                                 });
    // Without at least one failed allocation the checks in the callback would have passed without
    // testing anything.
    EXPECT_GT(failures, 0u);
    ASSERT_NE(nullptr, manager.getMappedUserIdCache(9, false));
    EXPECT_NE(nullptr, manager.getMappedUserIdCache(7, false));
}

TEST(UserIdCacheThreads, ConcurrentLookupsGiveEachCounterpartyOneLocalId)
{
    // Every thread asks for the same counterparties, in its own order, while
    // others print, visit, copy and register: each counterparty ends with
    // exactly one local id and the ids are 1 to n.
    constexpr unsigned int kThreads = 4;
    constexpr unsigned int kIds = 200;
    KVATIUserIdCacheManager manager;
    // Each thread writes to its own row, and the rows are read after the joins, so the answers
    // need no lock.
    std::vector<std::vector<unsigned int>> answers(kThreads, std::vector<unsigned int>(kIds));
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    for (unsigned int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads may still be
        // running.
        threads.emplace_back([&, t] {
            KVATIUserIdCache* cache = manager.getMappedUserIdCache(7, true);
            for (unsigned int k = 0; k < kIds; ++k) {
                // Even threads count up and odd ones down, from 199 to 0, so new ids are requested
                // from both ends at once.
                const unsigned int i = (t % 2 == 0) ? k : kIds - 1 - k;
                answers[t][i] = cache->getMappedId(KVATPTSSessionId(0x1000u + i, 0), true);
            }
        });
    }
    std::thread reader([&] {
        KVATIUserIdCache* cache = manager.getMappedUserIdCache(7, true);
        unsigned int registered = 0;
        while (!done.load()) {
            std::ostringstream os;
            os << *cache;
            Visited(*cache);
            cache->getSessionMap();
            cache->entries();
            // Registered numbers start at 100000 and their id words at 0x900000, clear of the 200
            // counterparties. Each is removed at once, so neither the generated sequence nor the
            // final count is affected.
            if (registered < 20) {
                const unsigned int localId = 100000 + registered;
                cache->insertMappedId("registered", localId, KVATPTSSessionId(0x900000u + registered, 0));
                cache->removeMappedTSSessionId(localId);
                ++registered;
            }
        }
    });
    for (std::thread& t : threads)
        t.join();
    // The reader loops until this flag is set, so it must be set before joining the reader.
    // Setting it after the other joins keeps the reader active during all the lookups.
    done.store(true);
    reader.join();

    KVATIUserIdCache* cache = manager.getMappedUserIdCache(7, false);
    ASSERT_NE(nullptr, cache);
    EXPECT_EQ(kIds, cache->entries());
    std::set<unsigned int> localIds;
    for (unsigned int i = 0; i < kIds; ++i) {
        for (unsigned int t = 1; t < kThreads; ++t)
            ASSERT_EQ(answers[0][i], answers[t][i]) << "counterparty " << i;
        localIds.insert(answers[0][i]);
        EXPECT_EQ(0x1000u + i, cache->getMappedTSSessionId(answers[0][i]).GetExtSessionId());
    }
    // 200 distinct numbers with smallest 1 and largest 200 can only be 1 to 200 without gaps, so
    // no number was wasted when threads raced for the same counterparty.
    EXPECT_EQ(kIds, localIds.size());
    EXPECT_EQ(1u, *localIds.begin());
    EXPECT_EQ(kIds, *localIds.rbegin());
}
