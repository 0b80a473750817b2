/*
 * Exercises singly linked lists of values and of owned pointers, the iterator that walks them and
 * removes from them, a holder for one owned pointer, and an array that grows when stored to. An
 * iterator starts before the first element, each it() moves it one step, and at the end it()
 * returns false and leaves it on the tail. Removal goes through the iterator and must keep head,
 * tail and count in agreement, which the list tests check. Deletions are counted in a local int of
 * each test.
 */
#include "utilities/containers/linked_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class T>
std::vector<T> contents(KVSList<T>& list)
{
    std::vector<T> values;
    // A new iterator for each call, so the result does not depend on where another iterator on the
    // list stands.
    KVSListIterator<T> it(list);
    while (it())
        values.push_back(it.key());
    return values;
}

KVTValSlist<int> listOf(std::initializer_list<int> values)
{
    KVTValSlist<int> list;
    for (int v : values)
        list.append(v);
    return list;
}

// Counts its deletions, to show that owners delete each object exactly once.
struct Counted {
    explicit Counted(int& deletions) : deletions(deletions) {}
    virtual ~Counted() { ++deletions; }
    int& deletions;
};

}  // namespace

// With no elements, each removing call changes nothing: head and tail stay null, the count stays 0
// instead of wrapping below it, and a copy is empty too.
TEST(KVSList, EmptyListHasNothingToWalkOrRemove)
{
    KVTValSlist<int> list;
    KVSListIterator<int> it(list);
    EXPECT_FALSE(it());
    EXPECT_FALSE(it.remove());
    list.clear();
    list.removeFirst();
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    KVTValSlist<int> copy(list);
    EXPECT_EQ(0u, copy.count);
}

TEST(KVSList, OneElementWalkStaysOnTailAndRemoveEmptiesTheList)
{
    KVTValSlist<std::string> list;
    list.append("only");
    KVSListIterator<std::string> it(list);
    ASSERT_TRUE(it());
    EXPECT_EQ("only", it.key());
    // The failed step does not leave the tail, so key and remove still act on the last element.
    EXPECT_FALSE(it());
    EXPECT_EQ("only", it.key());
    EXPECT_TRUE(it.remove());
    EXPECT_EQ(0u, list.count);
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    EXPECT_FALSE(it());
}

TEST(KVSList, RemoveBeforeTheFirstElementChangesNothing)
{
    KVTValSlist<int> list = listOf({1, 2});
    KVSListIterator<int> it(list);
    // Before the first it() there is no current element, so remove has nothing to unlink and
    // returns false.
    EXPECT_FALSE(it.remove());
    EXPECT_EQ((std::vector<int>{1, 2}), contents(list));
}

// Removing the current element must leave the iterator where the next it() reaches the follower.
// With 2 and 3 removed, the walk still visits 4; a step too far would skip it, and one too few
// would repeat 1.
TEST(KVSList, RemovalDuringOneWalkVisitsEveryElementOnce)
{
    struct Case {
        const char* name;
        std::vector<int> removed;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"every element", {1, 2, 3, 4, 5}, {}},    {"the first", {1}, {2, 3, 4, 5}},
        {"the last", {5}, {1, 2, 3, 4}},           {"two in a row", {2, 3}, {1, 4, 5}},
        {"first two and last", {1, 2, 5}, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVTValSlist<int> list = listOf({1, 2, 3, 4, 5});
        std::vector<int> visited;
        KVSListIterator<int> it(list);
        while (it()) {
            // Copied out because the loop below goes on comparing it after remove has taken the
            // element off the list.
            int value = it.key();
            visited.push_back(value);
            for (int r : c.removed) {
                if (r == value) {
                    EXPECT_TRUE(it.remove());
                }
            }
        }
        EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), visited);
        EXPECT_EQ(c.left, contents(list));
        EXPECT_EQ(c.left.size(), list.count);
        // With everything removed, front and back of the empty vector would be undefined, and the
        // list has no head or tail to read.
        if (!c.left.empty()) {
            EXPECT_EQ(c.left.front(), list.head->value);
            EXPECT_EQ(c.left.back(), list.tail->value);
            EXPECT_EQ(nullptr, list.tail->next);
        }
    }
}

TEST(KVSList, AppendAfterRemovingTheTailLinksToTheNewTail)
{
    KVTValSlist<int> list = listOf({1, 2, 3});
    KVSListIterator<int> it(list);
    // Three steps from before the first element land on 3, the tail. Removing it has to move the
    // tail back to 2, or the append below would link to an element that is no longer in the list.
    EXPECT_TRUE(it += 3);
    EXPECT_TRUE(it.remove());
    EXPECT_EQ(2, list.tail->value);
    list.append(4);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), contents(list));
    EXPECT_EQ(4, list.tail->value);
}

TEST(KVSList, AdvancingByMoreThanTheLengthStopsOnTheTail)
{
    KVTValSlist<int> list = listOf({7, 8});
    KVSListIterator<int> it(list);
    // Two steps succeed and the third fails, which makes the result false and leaves the iterator
    // on 8. After reset, two steps land on the same element and return true, as no step failed.
    EXPECT_FALSE(it += 3);
    EXPECT_EQ(8, it.key());
    it.reset();
    EXPECT_TRUE(it += 2);
    EXPECT_EQ(8, it.key());
    EXPECT_FALSE(it());
}

TEST(KVSList, RemoveFirstUnlinksTheHeadAndEmptiesTheTail)
{
    KVTValSlist<int> list = listOf({1, 2});
    list.removeFirst();
    EXPECT_EQ(1u, list.count);
    EXPECT_EQ(list.head, list.tail);
    // Removing the last element must clear the tail along with the head, otherwise the next append
    // would hang the new element on a removed one.
    list.removeFirst();
    EXPECT_EQ(nullptr, list.head);
    EXPECT_EQ(nullptr, list.tail);
    list.append(3);
    EXPECT_EQ((std::vector<int>{3}), contents(list));
}

TEST(KVTValSlist, CopiesAreIndependentAndSelfAssignmentChangesNothing)
{
    KVTValSlist<std::string> source;
    source.append("a");
    source.append("b");
    KVTValSlist<std::string> copy(source);
    KVTValSlist<std::string> assigned;
    assigned.append("old");
    assigned = source;
    // Clearing the source shows that the copy and the assigned list hold elements of their own.
    // The assigned list must also have dropped "old".
    source.clear();
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), contents(copy));
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), contents(assigned));

    KVTValSlist<std::string>& self = copy;
    copy = self;
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), contents(copy));
}

TEST(KVTValSlist, ListsOfListsCopyDeeply)
{
    KVTValSlist<KVTValSlist<int>> outer;
    outer.append(listOf({1, 2}));
    KVTValSlist<KVTValSlist<int>> copy(outer);
    // Grows the first inner list of the original to three; the copied one keeps its two because
    // copying an element copies the inner list whole.
    outer.head->value.append(3);
    EXPECT_EQ(2u, copy.head->value.count);
}

TEST(KVTPtrSlist, DeletesEachObjectOnceButNotOneRemovedThroughTheIterator)
{
    int deletions = 0;
    Counted* kept = new Counted(deletions);
    {
        KVTPtrSlist<Counted> list;
        list.append(new Counted(deletions));
        list.append(kept);
        list.append(nullptr);
        list.append(new Counted(deletions));
        KVSListIterator<Counted*> it(list);
        while (it()) {
            // Removing through the iterator unlinks the object without deleting it, and from then
            // on the caller owns it. The list's destructor deletes the two other objects and
            // passes over the null entry, giving 2; deleting kept by hand makes 3.
            if (it.key() == kept)
                it.remove();
        }
        EXPECT_EQ(3u, list.count);
    }
    EXPECT_EQ(2, deletions);
    delete kept;
    EXPECT_EQ(3, deletions);
}

TEST(KVTPtrSlist, ClearAndMoveDeleteWhatTheListOwns)
{
    int deletions = 0;
    KVTPtrSlist<Counted> list;
    list.append(new Counted(deletions));
    list.append(new Counted(deletions));
    list.clearAndDestroy();
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(nullptr, list.tail);

    list.append(new Counted(deletions));
    // The move hands over the objects and leaves the source empty, so each object keeps exactly
    // one owner and nothing is deleted here.
    KVTPtrSlist<Counted> moved(std::move(list));
    EXPECT_EQ(0u, list.count);
    KVTPtrSlist<Counted> target;
    target.append(new Counted(deletions));
    target = std::move(moved);
    EXPECT_EQ(3, deletions);  // the target's own object
    EXPECT_EQ(1u, target.count);
    // In a list that owns pointers, clear deletes the objects as well: the one moved in brings the
    // count from 3 to 4.
    target.clear();
    EXPECT_EQ(4, deletions);
}

TEST(KVTPtrHolder, DeletesUnlessReleased)
{
    int deletions = 0;
    {
        KVTPtrHolder<Counted> holder(new Counted(deletions));
    }
    EXPECT_EQ(1, deletions);
    Counted* object = nullptr;
    {
        KVTPtrHolder<Counted> holder(new Counted(deletions));
        // After release the holder has nothing to delete, so the count stays at 1 when it goes out
        // of scope and the test must delete the object itself.
        object = holder.release();
        EXPECT_EQ(nullptr, holder.get());
    }
    EXPECT_EQ(1, deletions);
    delete object;
}

TEST(KVIntArray, GrowsToIndexPlusStepAndKeepsWholePointers)
{
    KVIntArray<void*> array;
    EXPECT_EQ(64u, array.capacity());
    EXPECT_EQ(sizeof(void*), array.elementSize());
    // Has bits set above the low 32, so storing entries as 32-bit integers would lose part of it.
    // It is only compared, never dereferenced.
    void* high = reinterpret_cast<void*>(uintptr_t(0x123456789ABCDEF0ull));
    array.store(3, high);
    // Index 100 lies past the 64 entries, so the array grows to 100 + 16 = 116. The new entries 64
    // to 115 read as null, and so does an index past the capacity.
    array.store(100, &array);
    EXPECT_EQ(116u, array.capacity());
    EXPECT_EQ(high, array[3]);
    EXPECT_EQ(static_cast<void*>(&array), array[100]);
    EXPECT_EQ(nullptr, array[64]);
    EXPECT_EQ(nullptr, array[115]);
    EXPECT_EQ(nullptr, array[5000]);
    EXPECT_EQ(2u, array.count());
}

TEST(KVIntArray, CustomSizeAndStepForIntEntries)
{
    KVIntArray<int> array(256, 32);
    // Growth follows the step given to the constructor: 300 + 32 = 332. Entry 299 was never stored
    // and reads as 0.
    array.store(300, 7);
    EXPECT_EQ(332u, array.capacity());
    EXPECT_EQ(7, array[300]);
    EXPECT_EQ(0, array[299]);
}
