/*
 * Checks an index that finds objects by a name read from the object itself. One template fills the
 * index, looks up present and absent names, clears it and repeats, with hash functors that force
 * collisions or with the regular one. The index gets raw pointers, while the test's vector owns
 * the objects.
 */
#include "utilities/containers/name_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Named {
    std::string name;
};

// Returns a view into the object, so an indexed object must stay alive with its name unchanged.
struct NameOf {
    std::string_view operator()(const Named& n) const { return n.name; }
};

// Every name one hash: each lookup walks the whole run of slots.
struct OneHash {
    uint64_t operator()(std::string_view) const { return 0x9e3779b97f4a7c15ull; }
};

// Hashes that differ only above the bits that choose a slot.
struct HighBitsOnly {
    // The shift zeroes the low 40 bits, so slots chosen from low bits coincide while the full
    // hashes can still differ.
    uint64_t operator()(std::string_view name) const { return KVATUNameHash()(name) << 40; }
};

std::vector<std::unique_ptr<Named>> Names(size_t count)
{
    std::vector<std::unique_ptr<Named>> names;
    for (size_t i = 0; i < count; ++i)
        names.emplace_back(new Named{"INST-" + std::to_string(1000000 + i)});
    return names;
}

template <class Hash>
void FindsEachByItsOwnNameAcrossGrowthAndClear(size_t count)
{
    const std::vector<std::unique_ptr<Named>> names = Names(count);
    KVATUNameIndex<Named, NameOf, Hash> index;
    // The second round shows that a cleared index can be filled again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first filling" : "after a clear");
        for (size_t i = 0; i < names.size(); ++i) {
            // Only the objects indexed so far are found; the next is not yet.
            ASSERT_EQ(nullptr, index.find(names[i]->name)) << names[i]->name;
            // Room is made in a separate call before the insert. If that makes the index grow,
            // earlier objects must still be found, as the loop below checks.
            index.reserveOne();
            index.insert(names[i].get());
            ASSERT_EQ(i + 1, index.size());
        }
        for (const auto& n : names)
            EXPECT_EQ(n.get(), index.find(n->name)) << n->name;
        // Same hash, other names: found by none of them.
        for (const char* absent : {"", "INST-", "INST-0999999", "INST-1000000 ", "inst-1000000"})
            EXPECT_EQ(nullptr, index.find(absent)) << absent;
        index.clear();
        EXPECT_EQ(0u, index.size());
        for (const auto& n : names)
            EXPECT_EQ(nullptr, index.find(n->name)) << n->name;
    }
}

}  // namespace

TEST(KVATUNameIndex, FindsEachByItsOwnNameWhenAllShareOneHash)
{
    // Kept small because, with one hash, the work grows with the square of the count.
    FindsEachByItsOwnNameAcrossGrowthAndClear<OneHash>(100);
}

TEST(KVATUNameIndex, FindsEachByItsOwnNameWhenHashesMeetInTheSlotBits)
{
    FindsEachByItsOwnNameAcrossGrowthAndClear<HighBitsOnly>(300);
}

TEST(KVATUNameIndex, FindsEachOfManyAcrossGrowth) { FindsEachByItsOwnNameAcrossGrowthAndClear<KVATUNameHash>(20000); }

TEST(KVATUNameIndex, AnEmptyIndexFindsNothing)
{
    KVATUNameIndex<Named, NameOf> index;
    EXPECT_EQ(nullptr, index.find(""));
    EXPECT_EQ(nullptr, index.find("INST"));
    // Clearing is allowed before anything was inserted.
    index.clear();
    EXPECT_EQ(nullptr, index.find("INST"));
}
