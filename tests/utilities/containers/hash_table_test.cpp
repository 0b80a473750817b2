/*
 * Pins down the hash values, walking order and duplicate handling of dictionaries keyed by string
 * or int and of a set of values. A key goes to the bucket given by its hash modulo the bucket
 * count, and a walk visits buckets in rising order and the items of one bucket in insertion order.
 * The order tests therefore pick keys whose buckets are known. Other tests cover missing keys,
 * removal, copying and the deletion of stored pointers.
 */
#include "utilities/containers/hash_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds to a counter owned by the test, which can still be read once the object is gone.
struct Counted {
    explicit Counted(int& deletions) : deletions(deletions) {}
    virtual ~Counted() { ++deletions; }
    int& deletions;
};

std::vector<std::string> keysInOrder(KVATUStringDictionary<int>& table)
{
    std::vector<std::string> keys;
    // The iterator starts before the first item, so it() has to return true once before getKey may
    // be used.
    KVATUStringDictionary<int>::Iterator it(table);
    while (it())
        keys.push_back(it.getKey().key.std());
    return keys;
}

}  // namespace

TEST(KVATUStringHashFun, HashesAndBucketsOfKnownKeys)
{
    struct Case {
        KVATUString key;
        uint32_t hash;
        uint32_t bucket;
    };
    // Blanks do not enter the hash: "ab", "a b" and " ab " all give 193409766, and 193409766 % 64
    // is 38. Other tests rely on this to put different keys into one bucket.
    const Case cases[] = {
        {"", 177573u, 37},        {"a", 5860932u, 4},      {"ab", 193409766u, 38},    {"a b", 193409766u, 38},
        {" ab ", 193409766u, 38}, {"ABC", 2088667973u, 5}, {"\xE9", 4289106892u, 12},  // a byte above 0x7F counts as a
                                                                                       // negative char
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.std());
        EXPECT_EQ(c.hash, KVATUStringHashFun::hash(c.key));
        EXPECT_EQ(c.bucket, KVATUStringHashFun::hash(c.key) % 64);
    }
}

TEST(KVATUIntHashFun, NegativeKeysHashAsUnsigned)
{
    // As unsigned, -1 becomes 4294967295, which falls in bucket 63. A signed -1 % 64 would be -1
    // and index before the first bucket. For 1000 the remainder is 1000 - 15 * 64 = 40.
    EXPECT_EQ(4294967295u, KVATUIntHashFun::hash(-1));
    EXPECT_EQ(63u, KVATUIntHashFun::hash(-1) % 64);
    EXPECT_EQ(40u, KVATUIntHashFun::hash(1000) % 64);
}

// Inserting a key that is present returns false and leaves "first" in place. Indexing returns a
// reference to the stored value, so assigning through it overwrites, and for an absent key it
// first adds an entry, which takes the count from 1 to 2.
TEST(KVATUStringDictionary, DuplicatesKeepTheOldValueButIndexingReplacesIt)
{
    KVATUStringDictionary<KVATUString> table;
    EXPECT_TRUE(table.insertKeyAndValue("key", "first"));
    EXPECT_FALSE(table.insertKeyAndValue("key", "second"));
    EXPECT_EQ(1u, table.entryCount);
    EXPECT_EQ("first", table["key"]);
    table["key"] = "third";
    EXPECT_EQ(1u, table.entryCount);
    EXPECT_EQ("third", table["key"]);
    table["new"] = "value";
    EXPECT_EQ(2u, table.entryCount);
}

// "ab" and "a b" have the same hash and bucket, so only the comparison of the full keys keeps them
// apart.
TEST(KVATUStringDictionary, KeysDifferingInBlanksOrCaseStayApart)
{
    KVATUStringDictionary<int> table;
    table["ab"] = 1;
    table["a b"] = 2;
    table["AB"] = 3;
    EXPECT_EQ(3u, table.entryCount);
    EXPECT_EQ(1, table["ab"]);
    EXPECT_EQ(2, table["a b"]);
    EXPECT_EQ(3, table["AB"]);
}

TEST(KVATUStringDictionary, IteratesByBucketThenInsertionOrder)
{
    KVATUStringDictionary<int> table;
    // Buckets: "ABC" 5, " ab " 38, "ab" 38, "a" 4, "" 37.
    for (const char* key : {"ABC", " ab ", "ab", "a", ""})
        table.insertKeyAndValue(key, 0);
    // "a" in bucket 4 comes before "ABC" in bucket 5 although it was inserted later. " ab " and
    // "ab" share bucket 38 and keep the order of their insertion.
    EXPECT_EQ((std::vector<std::string>{"a", "ABC", "", " ab ", "ab"}), keysInOrder(table));

    std::vector<std::string> applied;
    // The callback gets its context through the void pointer, as a lambda without captures can be
    // passed as a plain function. It receives the address of the stored value, so its increment
    // changes the table: "ab" goes from 0 to 1.
    table.applyToKeyAndValue(
        [](const KVATUString* key, int* value, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(key->std());
            ++*value;
        },
        &applied);
    EXPECT_EQ(keysInOrder(table), applied);
    EXPECT_EQ(1, table["ab"]);
}

// The five keys are distinct, which meets the condition that insertAbsentKeyAndValue leaves to its
// caller. Both ways of inserting must give the same walk, and the items must be found afterwards.
TEST(KVATUStringDictionary, InsertingAKnownAbsentKeyKeepsTheOrderOfAnInsert)
{
    KVATUStringDictionary<int> checked, unchecked;
    for (const char* key : {"ABC", " ab ", "ab", "a", ""}) {
        EXPECT_TRUE(checked.insertKeyAndValue(key, 1));
        unchecked.insertAbsentKeyAndValue(key, 1);
    }
    EXPECT_EQ(keysInOrder(checked), keysInOrder(unchecked));
    EXPECT_EQ(checked.entryCount, unchecked.entryCount);
    int value = 0;
    EXPECT_TRUE(unchecked.findValue(" ab ", value));
    EXPECT_EQ(1, value);
}

TEST(KVATUStringDictionary, MissingKeys)
{
    KVATUStringDictionary<int> table;
    table["present"] = 5;
    // Indexing through a const reference cannot add an entry, so a missing key throws here instead
    // of being created.
    const KVATUStringDictionary<int>& readOnly = table;
    try {
        (void)readOnly["absent"];
        FAIL() << "no exception";
    } catch (const KVHashKeyError& e) {
        EXPECT_STREQ("Missing Key Error", e.what());
    }
    EXPECT_EQ(5, readOnly["present"]);

    // Starts at a value that is not in the table, to show that a failed findValue leaves the
    // output untouched.
    int out = 42;
    EXPECT_FALSE(table.findValue("absent", out));
    EXPECT_EQ(42, out);
    EXPECT_TRUE(table.findValue("present", out));
    EXPECT_EQ(5, out);

    EXPECT_FALSE(table.remove("absent"));
    EXPECT_EQ(1u, table.entryCount);
    EXPECT_TRUE(table.remove("present"));
    EXPECT_FALSE(table.contains("present"));
    EXPECT_EQ(0u, table.entryCount);
}

// Takes an item out of the middle of a chain of four; its neighbours must be joined without
// changing their order.
TEST(KVATUStringDictionary, RemoveKeepsTheRestOfTheBucketInOrder)
{
    KVATUStringDictionary<int> table;
    for (const char* key : {"ab", "a b", " ab", "ab "})  // all in bucket 38
        table.insertKeyAndValue(key, 0);
    EXPECT_TRUE(table.remove(" ab"));
    EXPECT_EQ((std::vector<std::string>{"ab", "a b", "ab "}), keysInOrder(table));
}

TEST(KVATUStringDictionary, CopyAndAssignmentRebuildTheSameOrder)
{
    KVATUStringDictionary<int> three;
    for (const char* key : {"x", "y", "z"})
        three.insertKeyAndValue(key, 1);
    KVATUStringDictionary<int> five;
    for (const char* key : {"a", "b", "c", "d", "e"})
        five.insertKeyAndValue(key, 2);

    // The target holds more entries than the source, so any that were left behind would show in
    // the count or in the walk.
    five = three;
    EXPECT_EQ(3u, five.entryCount);
    EXPECT_EQ(keysInOrder(three), keysInOrder(five));
    EXPECT_FALSE(five.contains("a"));

    KVATUStringDictionary<int> copy(three);
    three["x"] = 9;
    EXPECT_EQ(1, copy["x"]);

    // Source and target are the same table here. An assignment that emptied the target before
    // reading the source would lose all three entries.
    KVATUStringDictionary<int>& self = copy;
    copy = self;
    EXPECT_EQ(3u, copy.entryCount);
}

TEST(KVATUIntDictionary, EmptyTableWalksNothingAndNegativeKeysWork)
{
    KVATUIntDictionary<KVATUString> table;
    KVATUIntDictionary<KVATUString>::Iterator it(table);
    EXPECT_FALSE(it());
    table[-1] = "minus one";
    table[1000] = "thousand";
    table[63] = "sixty-three";
    // The walk above already ended on the empty table; reset sends the iterator back to the start
    // so that it meets the new entries.
    it.reset();
    std::vector<int> keys;
    while (it())
        keys.push_back(it.getKey().key);
    EXPECT_EQ((std::vector<int>{1000, -1, 63}), keys);  // bucket 40, then bucket 63 in insertion order
}

TEST(KVATUIntDictionary, ClearAndDestroyDeletesEachObjectOnceAndStaysUsable)
{
    int deletions = 0;
    KVATUIntDictionary<Counted*> table;
    // Keys 0, 64, 128, 192 and 256 form one chain of five, and key 7 sits alone in another bucket,
    // so the deletion has to follow chains as well as buckets. The bucket array itself stays at
    // 64.
    for (int key = 0; key < 5; ++key)
        table.insertKeyAndValue(key * 64, new Counted(deletions));  // all in bucket 0
    table.insertKeyAndValue(7, new Counted(deletions));
    table.clearAndDestroy();
    EXPECT_EQ(6, deletions);
    EXPECT_EQ(0u, table.entryCount);
    EXPECT_EQ(64u, table.bucketCount);
    // A null value is still an entry: contains goes by the key, not by what is stored.
    table[3] = nullptr;
    EXPECT_TRUE(table.contains(3));
}

TEST(KVTValHashSet, RejectsDuplicatesAndFindsMembers)
{
    KVTValHashSet<KVATUString> set;
    EXPECT_TRUE(set.insert(KVATUString("EUR")));
    EXPECT_FALSE(set.insert(KVATUString("EUR")));
    EXPECT_TRUE(set.insert(KVATUString("USD")));
    EXPECT_EQ(2u, set.entryCount);
    EXPECT_TRUE(set.contains(KVATUString("USD")));
    // Set by find to the item inside the set, so it is read before that item is removed below.
    KVTValHashSet<KVATUString>::Item* stored = nullptr;
    ASSERT_TRUE(set.find(KVATUString("EUR"), stored));
    EXPECT_EQ("EUR", stored->value);
    EXPECT_TRUE(set.remove(KVATUString("EUR")));
    EXPECT_FALSE(set.contains(KVATUString("EUR")));
}

TEST(KVHash, TableThatAllowsDuplicatesKeepsBoth)
{
    // Passing false switches off the refusal of duplicates, so both inserts succeed and both
    // entries count.
    KVATUStringDictionary<int> table(false, 8);
    EXPECT_TRUE(table.insertKeyAndValue("k", 1));
    EXPECT_TRUE(table.insertKeyAndValue("k", 2));
    EXPECT_EQ(2u, table.entryCount);
    EXPECT_EQ(1, table["k"]);  // the first stored item wins
}
