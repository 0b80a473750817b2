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
};

// The deletions of each object, kept beside it so that they can be read
// after it is gone.
struct Tracked {
    std::atomic<int> deletions{0};
};

using List = KVReturnList<Counted>;

// Gives n new marked objects to the list, their deletions counted in `deletions`.
void GiveMarked(List& list, int n, std::atomic<int>& deletions)
{
    for (int i = 0; i < n; ++i) {
        auto* object = new Counted(&deletions);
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

// Several threads give back objects while the owner drains them and, part
// way, closes the list: every object is deleted exactly once, those taken
// by the owner on the owner's thread, and nothing stays behind.
TEST(ReturnList, GiversOnSeveralThreadsWhileTheOwnerDrainsAndCloses)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    std::vector<std::unique_ptr<Tracked>> tracked;
    std::vector<std::vector<Counted*>> objects(kThreads);
    List list(64);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i) {
            tracked.push_back(std::unique_ptr<Tracked>(new Tracked));
            objects[t].push_back(new Counted(&tracked.back()->deletions));
            list.mark(objects[t].back());
        }
    std::atomic<int> given{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> givers;
    for (int t = 0; t < kThreads; ++t)
        givers.emplace_back([&, t] {
            while (!go.load()) {
            }
            for (Counted* object : objects[t]) {
                list.give(object);
                ++given;
            }
        });
    t_deletedHere = 0;
    go = true;
    size_t drained = 0;
    size_t mostHeld = 0;
    // Drain until half is given, then close while the givers go on.
    while (given.load() < kThreads * kPerThread / 2) {
        mostHeld = std::max(mostHeld, list.held());
        drained += list.drain();
    }
    list.close();
    const int deletedByOwner = t_deletedHere;
    for (std::thread& giver : givers)
        giver.join();
    EXPECT_EQ(0u, list.drain());
    EXPECT_EQ(0u, list.held());
    for (const auto& t : tracked)
        ASSERT_EQ(1, t->deletions.load());
    // What the owner took it deleted itself (close deletes the rest it held).
    EXPECT_GE(static_cast<size_t>(deletedByOwner), drained);
    // A give counts before it links: at most one object over the limit per giver.
    EXPECT_LE(mostHeld, 64u + kThreads);
}

}  // namespace
