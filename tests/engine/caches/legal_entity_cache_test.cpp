/*
 * Checks a cache that gives legal entities internal ids counting from 1 and translates between
 * these and their true ids. Adding entities opens an update, during which Fill and MapToTrue
 * refuse; SetUpdateCompleted or Clear ends it. Fill and the two mappings hand out arrays that the
 * caller gives back through Release. The single lookups answer 0 for an id they do not know.
 */
#include "engine/caches/legal_entity_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Names are derived from the id, so a result can be traced to its entity: id 5 gets the name "LE5"
// and the short name "SLE5".
KVATILegalEntityCache::LegalEntityMap Entities(const std::vector<unsigned int>& ids)
{
    KVATILegalEntityCache::LegalEntityMap m;
    for (unsigned int id : ids) {
        const std::string n = "LE" + std::to_string(id);
        const KVATUPair<KVATUString, KVATUString> names(KVATUString(n.c_str()), KVATUString(("S" + n).c_str()));
        m.insertKeyAndValue(static_cast<int>(id), names);
    }
    return m;
}

// A cache holding the true ids, numbered.
KVATILegalEntityCache Ready(const std::vector<unsigned int>& ids)
{
    KVATILegalEntityCache c;
    c.AddLegalEntities(Entities(ids));
    // Adding leaves the cache updating, and Fill would refuse until this call.
    c.SetUpdateCompleted();
    return c;
}

TEST(LegalEntityCache, AddsOnlyListEntriesWithANameAndAnId)
{
    // Only the first entry has both a name and a nonzero id. Its missing short name does not keep
    // it out.
    KVATI_LEGAL_ENTITY_DESC entries[] = {{5, "Five", nullptr}, {0, "Zero", "Z"}, {7, nullptr, "S"}};
    const KVATI_LEGAL_ENTITY_LIST_DESC list{3, entries};
    KVATILegalEntityCache c;
    c.AddLegalEntities(list);
    c.SetUpdateCompleted();

    KVATI_LEGAL_ENTITY_LIST_DESC out{};
    ASSERT_TRUE(c.Fill(out));
    ASSERT_EQ(1u, out.count);
    // The list carries the internal id 1, not the true id 5, which GetTrueId gives back.
    EXPECT_EQ(1u, out.entries[0].legalEntityId);
    EXPECT_STREQ("Five", out.entries[0].name);
    EXPECT_EQ(nullptr, out.entries[0].shortName);  // an empty short name is handed over as none
    EXPECT_EQ(5u, c.GetTrueId(1));
    c.Release(out);
    EXPECT_EQ(nullptr, out.entries);
    EXPECT_EQ(0u, out.count);
}

TEST(LegalEntityCache, KeepsTheFirstNamesOfAnIdAddedTwice)
{
    KVATILegalEntityCache c;
    KVATI_LEGAL_ENTITY_DESC first[] = {{9, "Old", "O"}};
    KVATI_LEGAL_ENTITY_DESC second[] = {{9, "New", "N"}};
    c.AddLegalEntities(KVATI_LEGAL_ENTITY_LIST_DESC{1, first});
    // Both lists belong to one update. The second neither adds an entry nor changes the names.
    c.AddLegalEntities(KVATI_LEGAL_ENTITY_LIST_DESC{1, second});
    c.SetUpdateCompleted();
    KVATI_LEGAL_ENTITY_LIST_DESC out{};
    ASSERT_TRUE(c.Fill(out));
    ASSERT_EQ(1u, out.count);
    EXPECT_STREQ("Old", out.entries[0].name);
    EXPECT_STREQ("O", out.entries[0].shortName);
    c.Release(out);
}

TEST(LegalEntityCache, NumbersEntitiesFromOneInTableOrderBothWays)
{
    // Buckets are id mod 64: 65 in bucket 1, then 3, 70 in bucket 6, then 10.
    KVATILegalEntityCache c = Ready({10, 70, 3, 65});
    KVATI_LEGAL_ENTITY_LIST_DESC out{};
    ASSERT_TRUE(c.Fill(out));
    ASSERT_EQ(4u, out.count);
    // Insertion order was 10, 70, 3, 65, yet 65 becomes 1, 3 becomes 2, 70 becomes 3 and 10
    // becomes 4. Callers cannot infer an internal id from the order of adding.
    const unsigned int expectedTrue[] = {65, 3, 70, 10};
    for (unsigned int i = 0; i < out.count; ++i) {
        EXPECT_EQ(i + 1, out.entries[i].legalEntityId);
        EXPECT_EQ(expectedTrue[i], c.GetTrueId(i + 1));
        EXPECT_EQ(i + 1, c.GetInternalId(expectedTrue[i]));
        EXPECT_EQ("LE" + std::to_string(expectedTrue[i]), out.entries[i].name);
    }
    // 0 means no match in both directions; numbering from 1 keeps it free for that.
    EXPECT_EQ(0u, c.GetTrueId(5));
    EXPECT_EQ(0u, c.GetInternalId(99));
    c.Release(out);
}

TEST(LegalEntityCache, RefusesFillAndMappingsWhileUpdating)
{
    KVATILegalEntityCache c = Ready({5});
    c.AddLegalEntities(Entities({6}));  // a new series of replies has begun
    ASSERT_TRUE(c.IsUpdating());

    // A refused fill leaves nothing a caller could free or read.
    KVATI_LEGAL_ENTITY_DESC stale{1, "x", "y"};
    // The output starts with a count and a pointer to a local, so the test sees whether a refused
    // Fill resets both.
    KVATI_LEGAL_ENTITY_LIST_DESC out{7, &stale};
    EXPECT_FALSE(c.Fill(out));
    EXPECT_EQ(0u, out.count);
    EXPECT_EQ(nullptr, out.entries);

    unsigned int ids[] = {1};
    unsigned int* in = ids;
    unsigned int outCount = 0;
    unsigned int* outIds = nullptr;
    // Internal id 1 was valid before the new entities came, but it is not translated while the
    // update is open.
    EXPECT_FALSE(c.MapToTrue(1, in, outCount, outIds));
    // This direction does not refuse during an update. Here 1 is taken as a true id, which the
    // cache lacks, so the call succeeds with no output.
    EXPECT_TRUE(c.MapToInternal(1, in, outCount, outIds));
    EXPECT_EQ(0u, outCount);
    EXPECT_EQ(nullptr, outIds);

    c.SetUpdateCompleted();
    EXPECT_TRUE(c.Fill(out));
    // The entity from before the update is still there: adding extends the table and does not
    // replace it.
    EXPECT_EQ(2u, out.count);
    c.Release(out);
}

TEST(LegalEntityCache, MapToInternalSkipsUnknownIds)
{
    KVATILegalEntityCache c = Ready({5});
    unsigned int ids[] = {5, 99};
    unsigned int* in = ids;
    unsigned int outCount = 0;
    unsigned int* outIds = nullptr;
    EXPECT_TRUE(c.MapToInternal(2, in, outCount, outIds));
    // Unknown ids leave no gap, so the output can be shorter than the input and positions need not
    // match.
    ASSERT_EQ(1u, outCount);
    EXPECT_EQ(1u, outIds[0]);
    c.Release(outIds);
    EXPECT_EQ(nullptr, outIds);
}

TEST(LegalEntityCache, MapToTrueFailsWithoutOutputOnAnUnknownId)
{
    KVATILegalEntityCache c = Ready({5, 6});
    // 1 is known and 42 is not. One unknown id voids the whole result, where MapToInternal would
    // just skip it.
    unsigned int bad[] = {1, 42};
    unsigned int* in = bad;
    unsigned int outCount = 0;
    unsigned int* outIds = nullptr;
    EXPECT_FALSE(c.MapToTrue(2, in, outCount, outIds));
    EXPECT_EQ(0u, outCount);
    EXPECT_EQ(nullptr, outIds);

    // The ids are given in descending order to show that the output follows the input.
    unsigned int good[] = {2, 1};
    in = good;
    ASSERT_TRUE(c.MapToTrue(2, in, outCount, outIds));
    ASSERT_EQ(2u, outCount);
    EXPECT_EQ(c.GetTrueId(2), outIds[0]);
    EXPECT_EQ(c.GetTrueId(1), outIds[1]);
    c.Release(outIds);
}

TEST(LegalEntityCache, ListConstructorStaysUpdatingUntilCompletedOrCleared)
{
    KVATI_LEGAL_ENTITY_DESC entries[] = {{5, "Five", "F"}, {6, "Six", "S"}};
    const KVATI_LEGAL_ENTITY_LIST_DESC list{2, entries};
    KVATI_LEGAL_ENTITY_LIST_DESC out{};

    KVATILegalEntityCache completed(list);
    EXPECT_FALSE(completed.Fill(out));
    // A true id taken to its internal id and back works even while Fill refuses.
    EXPECT_EQ(5u, completed.GetTrueId(completed.GetInternalId(5)));  // already numbered
    completed.SetUpdateCompleted();
    EXPECT_TRUE(completed.Fill(out));
    EXPECT_EQ(2u, out.count);
    completed.Release(out);

    KVATILegalEntityCache cleared(Entities({1, 2}));
    EXPECT_FALSE(cleared.Fill(out));
    // Clear ends the update as well as emptying the table, so Fill now succeeds with no entries.
    cleared.Clear();
    EXPECT_TRUE(cleared.Fill(out));
    EXPECT_EQ(0u, out.count);
    EXPECT_EQ(0u, cleared.GetInternalId(1));
}

TEST(LegalEntityCache, CopyIsIndependent)
{
    KVATILegalEntityCache original = Ready({5});
    KVATILegalEntityCache copy(original);
    // Clearing the copy must not reach the original's table or numbering.
    copy.Clear();
    EXPECT_EQ(5u, original.GetTrueId(1));
    EXPECT_EQ(0u, copy.GetTrueId(1));
    // Assigning over a cleared cache brings the numbering along, with no further completion call
    // needed for the lookup.
    copy = original;
    EXPECT_EQ(5u, copy.GetTrueId(1));
}

}  // namespace
