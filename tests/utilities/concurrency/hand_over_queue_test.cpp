/*
 * Exercises a queue that passes heap objects between threads: a written pointer belongs to the
 * queue until a read hands it to the caller, who deletes it, or until close or destruction deletes
 * it. Where a test needs a blocked thread, it polls the number of waiters on the queue's condition
 * and writes or closes only once the thread is counted there, so that the wake-up path is what
 * runs. Closing makes a blocking read throw, yet later writes are still accepted and can be taken
 * by the calls that report their outcome instead.
 */
#include "utilities/concurrency/hand_over_queue.h"

#include "support/concurrency_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class KVTPCPtrQueueTestPeer {
public:
    // Readers now waiting on the queue.
    template <class T>
    static uint32_t waitingReaders(KVTPCPtrQueue<T>& queue)
    {
        // A blocked waitPeek sleeps on the same condition as a blocked read, so it is counted here
        // too.
        return KVConditionTestPeer::waiters(queue.m_condition);
    }
};

namespace {

struct Item {
    Item(int value, std::atomic<int>* deletions = nullptr) : value(value), deletions(deletions) {}
    virtual ~Item()
    {
        if (deletions != nullptr)
            ++*deletions;
    }
    int value;
    // Not owned, and null when deletions are not watched. The counter must outlive the item, so
    // the tests declare it before the queue, whose destructor may still delete items.
    std::atomic<int>* deletions;
};

typedef KVTPCPtrQueue<Item> Queue;

uint32_t waitingReaders(Queue& queue) { return KVTPCPtrQueueTestPeer::waitingReaders(queue); }

// Answers the text of the exception, which tells a read refused at once from one ended by a close
// while it waited. Should the read hand out an item, it is deleted and the fixed text makes the
// caller's comparison fail.
std::string closedText(Queue& queue)
{
    try {
        delete queue.read();
    } catch (const KVTHRClosedException& e) {
        return e.what();
    }
    return "no exception";
}

// Starts a blocking read, waits until it is blocked, writes one item and
// answers the value the reader got.
int valueHandedToABlockedReader(Queue& queue, int written)
{
    int value = 0;
    std::thread reader([&] {
        Item* item = queue.read();
        value = item->value;
        delete item;
    });
    // EXPECT and not ASSERT: the function returns a value, and the write below must run in any
    // case so that the reader ends and can be joined.
    EXPECT_TRUE(eventually([&] { return waitingReaders(queue) == 1; }));
    queue.write(new Item(written));
    reader.join();
    return value;
}

}  // namespace

TEST(KVTPCPtrQueue, ItemsComeOutInTheOrderWritten)
{
    Queue queue;
    queue.write(new Item(1));
    queue.write(new Item(2));
    queue.write(new Item(3));
    EXPECT_EQ(3u, queue.count());
    for (int expected = 1; expected <= 3; ++expected) {
        Item* item = queue.read();
        EXPECT_EQ(expected, item->value);
        delete item;
    }
    EXPECT_EQ(0u, queue.count());
}

// Reads and writes interleaved so that the held objects wrap round the
// queue's storage while it grows, single and batched writes mixed, then a
// backlog far larger than the first storage drained, refilled and deleted by
// close: every object comes out once, in order, and the count follows.
TEST(KVTPCPtrQueue, OrderAndCountHoldAcrossWrapAroundGrowthAndABacklog)
{
    std::atomic<int> deletions{0};
    Queue queue;
    // next is the value for the next item made and expected the value due out next, so next -
    // expected is the number held once everything made has been queued.
    int next = 0;
    int expected = 0;
    auto readOne = [&] {
        Item* item = nullptr;
        ASSERT_TRUE(queue.tryRead(item));
        EXPECT_EQ(expected++, item->value);
        delete item;
    };
    // A round writes round + 3 single items and round % 7 batched ones and reads round + 1, so the
    // backlog grows by 2 + round % 7. Round 0 leaves 2 items, round 1 leaves 5, and all 40 rounds
    // leave 195.
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < round + 3; ++i)
            queue.write(new Item(next++, &deletions));
        std::vector<Item*> batch;
        for (int i = 0; i < round % 7; ++i)
            batch.push_back(new Item(next++, &deletions));
        // The batched write answers the count before the batch, whose items next already includes,
        // hence the subtraction. In round 1, next is 8, expected is 1 and the batch holds 1, which
        // gives 6: the 2 left over plus 4 single writes.
        EXPECT_EQ(static_cast<uint32_t>(next - expected - static_cast<int>(batch.size())),
                  queue.write(batch.data(), batch.size()));
        for (int i = 0; i < round + 1; ++i)
            readOne();
        EXPECT_EQ(static_cast<uint32_t>(next - expected), queue.count());
    }
    while (expected < next)
        readOne();
    EXPECT_EQ(0u, queue.count());
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 10000; ++i)
            queue.write(new Item(next++, &deletions));
        EXPECT_EQ(10000u, queue.count());
        // Only the first pass drains its items; the second leaves 10000 in place for close to
        // delete.
        if (pass == 0) {
            while (expected < next)
                readOne();
        }
    }
    queue.close();
    // Items deleted after a read and items deleted by close together must equal the items made.
    EXPECT_EQ(next, deletions.load());
    EXPECT_EQ(0u, queue.count());
    Item* none = nullptr;
    EXPECT_FALSE(queue.tryRead(none));
}

TEST(KVTPCPtrQueue, BlockedReadIsWokenByAWriter)
{
    Queue queue;
    EXPECT_EQ(7, valueHandedToABlockedReader(queue, 7));
}

TEST(KVTPCPtrQueue, ReadOfAClosedQueueThrowsAtOnce)
{
    Queue queue;
    queue.close();
    EXPECT_EQ("KVTPCPtrQueue::read(): Read attempt on a closed queue", closedText(queue));
}

TEST(KVTPCPtrQueue, CloseEndsEveryBlockedRead)
{
    Queue queue;
    std::vector<std::string> texts(3);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&, i] { texts[i] = closedText(queue); });
    // All three must be asleep before the close; a reader arriving later would get the message for
    // a queue already closed.
    ASSERT_TRUE(eventually([&] { return waitingReaders(queue) == 3; }));
    queue.close();
    for (std::thread& r : readers)
        r.join();
    for (const std::string& text : texts)
        EXPECT_EQ("KVTPCPtrQueue::read(): Queue was closed during a blocked read", text);
}

TEST(KVTPCPtrQueue, TimedReadOfAnEmptyQueueAnswersOneAndLeavesTheArgument)
{
    Queue queue;
    // A non-null start value shows that a read without a result leaves the argument alone rather
    // than setting it to null.
    Item sentinel(0);
    Item* out = &sentinel;
    EXPECT_EQ(1, queue.waitRead(out, 10));
    EXPECT_EQ(&sentinel, out);

    queue.close();
    EXPECT_EQ(1, queue.waitRead(out, 0));  // a closed queue does not wait, even without limit
    EXPECT_EQ(&sentinel, out);
    queue.write(new Item(5));  // written after the close: still taken
    ASSERT_EQ(0, queue.waitRead(out, 10));
    EXPECT_EQ(5, out->value);
    delete out;
}

TEST(KVTPCPtrQueue, CloseAndDestructionDeleteWhatIsHeld)
{
    std::atomic<int> deletions{0};
    {
        Queue queue;
        for (int i = 0; i < 3; ++i)
            queue.write(new Item(i, &deletions));
        queue.close();
        EXPECT_EQ(3, deletions.load());
        EXPECT_EQ(0u, queue.count());
        // Close deleted the first 3 items. These 2 come after it and stay held until the queue's
        // destructor runs at the end of the block, which makes 5.
        queue.write(new Item(9, &deletions));
        queue.write(new Item(10, &deletions));
    }
    EXPECT_EQ(5, deletions.load());
}

TEST(KVTPCPtrQueue, ReopenedQueueBlocksAgain)
{
    Queue queue;
    queue.close();
    queue.reopen();
    EXPECT_EQ(4, valueHandedToABlockedReader(queue, 4));
}

TEST(KVTPCPtrQueue, PeekReportsWithoutTaking)
{
    Queue queue;
    // Starts as true so that the false below proves the peek sets it on a timeout as well.
    bool available = true;
    EXPECT_EQ(1, queue.waitPeek(available, 1));
    EXPECT_FALSE(available);
    queue.write(new Item(1));
    EXPECT_EQ(0, queue.waitPeek(available, 1));
    EXPECT_TRUE(available);
    // A limit of 0 means no limit, but with an item held the peek returns at once.
    EXPECT_EQ(0, queue.waitPeek(available, 0));
    EXPECT_EQ(1u, queue.count());
}

TEST(KVTPCPtrQueue, TryReadTakesWithoutWaitingOpenOrClosed)
{
    Queue queue;
    Item* item = nullptr;
    EXPECT_FALSE(queue.tryRead(item));
    EXPECT_EQ(nullptr, item);
    queue.write(new Item(1));
    queue.write(new Item(2));
    ASSERT_TRUE(queue.tryRead(item));
    EXPECT_EQ(1, item->value);
    delete item;
    // A closed queue still hands out what was written after the close.
    queue.close();
    queue.write(new Item(3));
    ASSERT_TRUE(queue.tryRead(item));
    EXPECT_EQ(3, item->value);
    delete item;
    EXPECT_EQ(0u, queue.count());
}

TEST(KVTPCPtrQueue, UntimedPeekWaitsForAWriteOrAClose)
{
    Queue queue;
    bool available = false;
    int result = -1;
    std::thread peeker([&] { result = queue.waitPeek(available, 0); });
    ASSERT_TRUE(eventually([&] { return waitingReaders(queue) == 1; }));
    queue.write(new Item(1));
    peeker.join();
    EXPECT_EQ(0, result);
    EXPECT_TRUE(available);
    EXPECT_EQ(1u, queue.count());

    // Empties the queue so that the second peek has to wait. available is still true from the
    // first one, so the false at the end comes from the peek ended by close.
    delete queue.read();
    std::thread closedPeeker([&] { result = queue.waitPeek(available, 0); });
    ASSERT_TRUE(eventually([&] { return waitingReaders(queue) == 1; }));
    queue.close();
    closedPeeker.join();
    EXPECT_EQ(1, result);
    EXPECT_FALSE(available);
}

TEST(KVTPCPtrQueue, ManyWritersAndReadersHandOverEachItemOnce)
{
    const int writers = 4;
    const int readers = 4;
    const int perWriter = 2000;
    Queue queue;
    // One counter per item value. Values are w * perWriter + i, so they never collide: writer 2
    // with i = 5 gives 4005.
    std::vector<std::atomic<int>> seen(writers * perWriter);
    std::atomic<int> total{0};
    std::vector<std::thread> threads;
    for (int r = 0; r < readers; ++r) {
        threads.emplace_back([&] {
            // A reader has no count to stop at; it loops until the close makes its read throw.
            try {
                for (;;) {
                    Item* item = queue.read();
                    ++seen[item->value];
                    ++total;
                    delete item;
                }
            } catch (const KVTHRClosedException&) {
            }
        });
    }
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWriter; ++i)
                queue.write(new Item(w * perWriter + i));
        });
    }
    // Closing earlier would delete items still held, and their counters would stay at 0.
    ASSERT_TRUE(eventually([&] { return total.load() == writers * perWriter; }));
    queue.close();
    for (std::thread& t : threads)
        t.join();
    for (std::atomic<int>& count : seen)
        EXPECT_EQ(1, count.load());
}

// Several objects written at once keep their order behind what was queued,
// and wake as many blocked readers as there are objects, one each; a timed
// read returns with one as soon as the lot is in.
TEST(KVTPCPtrQueue, ABatchIsQueuedInOrderAndWakesOneReaderPerObject)
{
    Queue queue;
    queue.write(new Item(0));
    Item* batch[] = {new Item(1), new Item(2), new Item(3)};
    EXPECT_EQ(1u, queue.write(batch, 3)) << "the count before the batch";
    EXPECT_EQ(4u, queue.count());
    for (int expected = 0; expected <= 3; ++expected) {
        Item* item = queue.read();
        EXPECT_EQ(expected, item->value);
        delete item;
    }

    std::atomic<int> sum{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            Item* item = nullptr;
            // The minute is only an upper bound that lets the thread end if no item arrives.
            if (queue.waitRead(item, 60000) == 0) {
                sum += item->value;
                delete item;
            }
        });
    ASSERT_TRUE(eventually([&] { return waitingReaders(queue) == 3; }));
    Item* two[] = {new Item(10), new Item(20)};
    EXPECT_EQ(0u, queue.write(two, 2));
    ASSERT_TRUE(eventually([&] { return sum.load() == 30; }));
    // Two objects wake two of the three sleepers, giving 10 + 20 = 30; the remaining one needs the
    // single write below before it can be joined.
    EXPECT_EQ(1u, waitingReaders(queue)) << "the third reader sleeps on";
    queue.write(new Item(5));
    for (std::thread& r : readers)
        r.join();
    EXPECT_EQ(35, sum.load());
    // A count of 0 must queue none of these pointers, whose objects the readers have already
    // deleted.
    EXPECT_EQ(0u, queue.write(two, 0));
}
