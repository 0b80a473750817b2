#include "utilities/concurrency/return_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The deletions made on this thread.
thread_local int t_deletedHere = 0;

// Counts its deletions in a counter that outlives it.
struct Counted {
    explicit Counted(std::atomic<int>* deletions) : deletions(deletions) {}
    ~Counted()
    {
        ++*deletions;
        ++t_deletedHere;
    }
    void*& ReturnLink() { return link; }

    std::atomic<int>* deletions;
    void* link = nullptr;
    size_t bytes = 0;  // its weight in a list bounded by bytes
};

struct CountedBytes {
    size_t operator()(const Counted& object) const { return object.bytes; }
};

// The deletions of each object, kept beside it so that they can be read
// after it is gone.
struct Tracked {
    std::atomic<int> deletions{0};
};

using List = KVReturnList<Counted>;
using WeighedList = KVReturnList<Counted, CountedBytes>;

// Gives n new marked objects of `bytes` each to the list, their deletions
// counted in `deletions`.
template <class L>
void GiveMarked(L& list, int n, std::atomic<int>& deletions, size_t bytes = 0)
{
    for (int i = 0; i < n; ++i) {
        auto* object = new Counted(&deletions);
        object->bytes = bytes;
        list.mark(object);
        list.give(object);
    }
}

TEST(ReturnList, MarkedObjectsWaitForTheOwnerOthersAreDeletedAtOnce)
{
    Tracked marked, plain;
    List list;
    auto* a = new Counted(&marked.deletions);
    auto* b = new Counted(&plain.deletions);
    list.mark(a);
    EXPECT_TRUE(List::isMarked(a));
    EXPECT_FALSE(List::isMarked(b));
    list.give(a);
    list.give(b);
    list.give(nullptr);
    EXPECT_EQ(0, marked.deletions.load());
    EXPECT_EQ(1, plain.deletions.load());
    EXPECT_EQ(1u, list.held());
    EXPECT_EQ(1u, list.drain());
    EXPECT_EQ(1, marked.deletions.load());
    EXPECT_EQ(0u, list.held());
    EXPECT_EQ(0u, list.drain());
}

TEST(ReturnList, PastTheLimitAndOnceClosedTheGiverDeletes)
{
    std::atomic<int> deletions{0};
    List list(3);
    GiveMarked(list, 5, deletions);
    // Three held, two deleted by the giver.
    EXPECT_EQ(2, deletions.load());
    EXPECT_EQ(3u, list.held());
    list.close();
    EXPECT_TRUE(list.isClosed());
    EXPECT_EQ(5, deletions.load());
    GiveMarked(list, 1, deletions);
    EXPECT_EQ(6, deletions.load());
    EXPECT_EQ(0u, list.drain());
    list.close();
    EXPECT_EQ(6, deletions.load());
}

// Objects given one after another to a list of at most 3 objects and 100
// bytes: each row says whether the list keeps the object or its giver
// deletes it, and what the list then holds.
TEST(ReturnList, PastTheByteLimitTooTheGiverDeletes)
{
    struct Row {
        size_t bytes;
        bool held;
        size_t heldBytes;  // afterwards
    };
    const Row rows[] = {
        {60, true, 60},  {50, false, 60},  // would pass 100 bytes
        {40, true, 100},                   // exactly the limit
        {0, true, 100},                    // weighs nothing: the third object
        {0, false, 100},                   // a fourth object
    };
    std::atomic<int> deletions{0};
    WeighedList list(3, 100);
    int deleted = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        GiveMarked(list, 1, deletions, row.bytes);
        deleted += row.held ? 0 : 1;
        EXPECT_EQ(deleted, deletions.load());
        EXPECT_EQ(row.heldBytes, list.heldBytes());
    }
    EXPECT_EQ(3u, list.drain());
    EXPECT_EQ(0u, list.heldBytes());
    EXPECT_EQ(5, deletions.load());
    // Drained, the list has room again, though never for more than the
    // limit in one object.
    GiveMarked(list, 1, deletions, 101);
    EXPECT_EQ(6, deletions.load());
    GiveMarked(list, 1, deletions, 100);
    EXPECT_EQ(6, deletions.load());
    EXPECT_EQ(100u, list.heldBytes());
    list.close();
    EXPECT_EQ(7, deletions.load());
    EXPECT_EQ(0u, list.heldBytes());
    GiveMarked(list, 1, deletions, 10);
    EXPECT_EQ(8, deletions.load());
    EXPECT_EQ(0u, list.heldBytes());
}

TEST(ReturnList, DestroyingTheListDeletesWhatItHolds)
{
    std::atomic<int> deletions{0};
    {
        List list;
        GiveMarked(list, 4, deletions);
        EXPECT_EQ(0, deletions.load());
    }
    EXPECT_EQ(4, deletions.load());
}

constexpr int kGivers = 4;

// The most the owner saw held while the givers raced.
struct RaceFigures {
    size_t mostHeld = 0;
    size_t mostHeldBytes = 0;
};

// Several threads give back objects of `bytes` each while the owner drains
// them and, part way, closes the list: every object is deleted exactly once,
// those taken by the owner on the owner's thread, and nothing stays behind.
template <class L>
RaceFigures GiveOnSeveralThreadsWhileTheOwnerDrainsAndCloses(L& list, size_t bytes)
{
    constexpr int kPerThread = 20000;
    std::vector<std::unique_ptr<Tracked>> tracked;
    std::vector<std::vector<Counted*>> objects(kGivers);
    for (int t = 0; t < kGivers; ++t)
        for (int i = 0; i < kPerThread; ++i) {
            tracked.push_back(std::unique_ptr<Tracked>(new Tracked));
            objects[t].push_back(new Counted(&tracked.back()->deletions));
            objects[t].back()->bytes = bytes;
            list.mark(objects[t].back());
        }
    std::atomic<int> given{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> givers;
    for (int t = 0; t < kGivers; ++t)
        givers.emplace_back([&, t] {
            while (!go.load()) {}
            for (Counted* object : objects[t]) {
                list.give(object);
                ++given;
            }
        });
    t_deletedHere = 0;
    go = true;
    size_t drained = 0;
    RaceFigures seen;
    // Drain until half is given, then close while the givers go on.
    while (given.load() < kGivers * kPerThread / 2) {
        seen.mostHeld = std::max(seen.mostHeld, list.held());
        seen.mostHeldBytes = std::max(seen.mostHeldBytes, list.heldBytes());
        drained += list.drain();
    }
    list.close();
    const int deletedByOwner = t_deletedHere;
    for (std::thread& giver : givers)
        giver.join();
    EXPECT_EQ(0u, list.drain());
    EXPECT_EQ(0u, list.held());
    EXPECT_EQ(0u, list.heldBytes());
    size_t notOnce = 0;
    for (const auto& t : tracked)
        notOnce += t->deletions.load() == 1 ? 0 : 1;
    EXPECT_EQ(0u, notOnce) << "objects not deleted exactly once";
    // What the owner took it deleted itself (close deletes the rest it held).
    EXPECT_GE(static_cast<size_t>(deletedByOwner), drained);
    return seen;
}

TEST(ReturnList, GiversOnSeveralThreadsWhileTheOwnerDrainsAndCloses)
{
    List list(64);
    const RaceFigures seen = GiveOnSeveralThreadsWhileTheOwnerDrainsAndCloses(list, 0);
    // A give counts before it links: at most one object over the limit per giver.
    EXPECT_LE(seen.mostHeld, 64u + kGivers);
}

// With a byte limit that binds before the count does (26 objects of 24
// bytes fit in 640), givers racing each other never take the list past it:
// an object is counted only once its bytes are taken.
TEST(ReturnList, GiversOnSeveralThreadsNeverPassTheByteLimit)
{
    WeighedList list(64, 640);
    const RaceFigures seen = GiveOnSeveralThreadsWhileTheOwnerDrainsAndCloses(list, 24);
    EXPECT_LE(seen.mostHeldBytes, 640u);
    EXPECT_LE(seen.mostHeld, 26u);
}

}  // namespace
