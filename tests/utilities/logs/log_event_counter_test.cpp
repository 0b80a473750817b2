/*
 * Checks which occurrences an event counter picks out, with the time held by a test clock. The
 * helper asks isCountedEvent() before it calls increment(), so its list holds zero-based positions
 * counted from where the counter stood on entry. The tests cover the doubling intervals, the
 * deadline and the state that reset and copying must carry.
 */
#include "utilities/logs/log_event_counter.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int64_t kStart = 1772704800;

// The counts at which isCountedEvent() is true over the first n occurrences.
std::vector<unsigned int> countedOccurrences(KVATULogEventCounter& counter, unsigned int n)
{
    std::vector<unsigned int> counted;
    for (unsigned int count = 0; count < n; ++count) {
        if (counter.isCountedEvent())
            counted.push_back(count);
        counter.increment();
    }
    return counted;
}

TEST(LogEventCounter, DefaultsCountAtDoublingIntervalsUpTo1024)
{
    KVTestClock clock(kStart);
    KVATULogEventCounter counter;
    EXPECT_TRUE(counter.isFirstEvent());
    // The 3073 calls see counts 0 to 3072, so the last expected value is just reached; from 1024
    // on the step stays 1024.
    EXPECT_EQ(countedOccurrences(counter, 3073),
              (std::vector<unsigned int>{0, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 3072}));
    EXPECT_FALSE(counter.isFirstEvent());
}

TEST(LogEventCounter, IntervalOfOneCountsEveryOccurrence)
{
    KVTestClock clock(kStart);
    KVATULogEventCounter counter(1, 1, 3600);
    EXPECT_EQ(countedOccurrences(counter, 5), (std::vector<unsigned int>{0, 1, 2, 3, 4}));
}

TEST(LogEventCounter, IntervalOfZeroCountsEveryOccurrence)
{
    KVTestClock clock(kStart);
    KVATULogEventCounter counter(0, 0, 3600);
    EXPECT_EQ(countedOccurrences(counter, 3), (std::vector<unsigned int>{0, 1, 2}));
}

TEST(LogEventCounter, DeadlineCountsOneOccurrenceAndKeepsTheInterval)
{
    KVTestClock clock(kStart);
    KVATULogEventCounter counter;
    counter.increment();  // count 1, interval 8
    EXPECT_FALSE(counter.isCountedEvent());
    clock.advance(3600);
    EXPECT_FALSE(counter.isCountedEvent());  // not yet later than the deadline
    clock.advance(1);
    EXPECT_TRUE(counter.isCountedEvent());
    counter.increment();  // count 2: a new deadline, the interval stays 8
    EXPECT_FALSE(counter.isCountedEvent());
    // Two occurrences have gone before, so positions 6 and 14 are counts 8 and 16.
    EXPECT_EQ(countedOccurrences(counter, 15), (std::vector<unsigned int>{6, 14}));
}

TEST(LogEventCounter, ResetRestoresCountAndInterval)
{
    KVTestClock clock(kStart);
    KVATULogEventCounter counter;
    // Takes the counter past 64, where the next counted one would be 128; without a restored
    // interval, 8 and 16 would be missed below.
    countedOccurrences(counter, 100);
    counter.reset();
    EXPECT_TRUE(counter.isFirstEvent());
    EXPECT_EQ(countedOccurrences(counter, 17), (std::vector<unsigned int>{0, 8, 16}));

    KVATULogEventCounter copy(counter);
    // Both stand at count 17, so position 15 is count 32, the one counted occurrence in this
    // range.
    EXPECT_EQ(countedOccurrences(copy, 16), countedOccurrences(counter, 16));
}

}  // namespace
