#include "utilities/logs/queued_log_stream.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

class KVATULogQueueStreamTestPeer {
public:
    // Returns once the flush thread has taken every element off the queue
    // (all but the last are then fully handled).
    static void waitUntilDrained(KVATULogQueueStream& s)
    {
        for (;;) {
            {
                KVMutexLockGuard guard(s.m_lock);
                if (s.m_queue.count == 0)
                    return;
            }
            std::this_thread::yield();
        }
    }
    // Ends the flush thread as the destructor would, after it has written
    // everything queued so far; what is written afterwards stays queued until
    // the stream is destroyed.
    static void stopFlushing(KVATULogQueueStream& s)
    {
        {
            KVMutexLockGuard guard(s.m_lock);
            s.m_running = false;
            s.m_condition.signalAll();
        }
        s.m_thread.join();
    }
};

namespace {

constexpr int64_t kMarch7At235900 = 1772927940;  // 2026-03-07 23:59:00 UTC

// The lines between the header block and the closing line.
std::vector<std::string> body(const std::string& path)
{
    std::vector<std::string> lines = readTestLines(path);
    std::vector<std::string> result;
    int dashes = 0;
    for (const std::string& line : lines) {
        if (dashes >= 2 && line.compare(0, 12, "Log closed :") != 0)
            result.push_back(line);
        if (!line.empty() && line.find_first_not_of('-') == std::string::npos)
            ++dashes;
    }
    return result;
}

TEST(QueuedLogStream, TransactionTextCommitMakesOneStampedLine)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At235900 - 53637, 42);  // 09:05:03.042
    {
        KVATULogQueueStream stream("queue", dir.path().c_str(), nullptr);
        stream << Transaction << "abc" << Commit;
        stream << Transaction << "d"
               << "e" << stream << Commit;
    }
    EXPECT_EQ(body(dir.file("queue.07")), (std::vector<std::string>{"09:05:03:042 abc", "09:05:03:042 de"}));
}

TEST(QueuedLogStream, QueuedTextAtDestructionIsWrittenOrDropped)
{
    for (bool flush : {true, false}) {
        KVTestDirectory dir;
        KVTestClock clock(kMarch7At235900);
        {
            KVATULogQueueStream stream("queue", dir.path().c_str(), nullptr);
            stream << Transaction << "written" << Commit;
            KVATULogQueueStreamTestPeer::waitUntilDrained(stream);
            KVATULogQueueStreamTestPeer::stopFlushing(stream);
            stream << Transaction << "queued" << Commit;
            stream.SetPipelineFlushOnExit(flush);
        }
        std::vector<std::string> expected{"23:59:00:000 written"};
        if (flush)
            expected.push_back("23:59:00:000 queued");
        EXPECT_EQ(body(dir.file("queue.07")), expected) << flush;
        // Either way the log ends with its closing line.
        std::vector<std::string> lines = readTestLines(dir.file("queue.07"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().compare(0, 12, "Log closed :"), 0);
    }
}

TEST(QueuedLogStream, SwitchesToTheNextDayFileAfterMidnight)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At235900);
    {
        KVATULogQueueStream stream("queue", dir.path().c_str(), nullptr);
        stream << Transaction << "before" << Commit;
        clock.advance(90);                                 // 00:00:30 on the 8th
        stream << Transaction << "at midnight" << Commit;  // queues the day switch behind its line
        stream << Transaction << "after" << Commit;
        // Day switches still queued at destruction are dropped.
        KVATULogQueueStreamTestPeer::waitUntilDrained(stream);
    }
    EXPECT_EQ(body(dir.file("queue.07")),
              (std::vector<std::string>{"23:59:00:000 before", "00:00:30:000 at midnight"}));
    EXPECT_EQ(body(dir.file("queue.08")), (std::vector<std::string>{"00:00:30:000 after"}));
}

TEST(QueuedLogStream, EastOfUtcTheSwitchWaitsForUniversalMidnight)
{
    // The day number counts whole days of universal time, so the switch
    // comes at the later of the two midnights.
    setenv("TZ", "XST-9", 1);
    tzset();
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At235900 - 9 * 3600);  // 23:59:00 local on the 7th
    {
        KVATULogQueueStream stream("queue", dir.path().c_str(), nullptr);
        clock.advance(90);
        stream << Transaction << "local midnight" << Commit;
        clock.advance(9 * 3600);
        stream << Transaction << "universal midnight" << Commit;
        stream << Transaction << "next" << Commit;
        KVATULogQueueStreamTestPeer::waitUntilDrained(stream);
    }
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(body(dir.file("queue.07")),
              (std::vector<std::string>{"00:00:30:000 local midnight", "09:00:30:000 universal midnight"}));
    EXPECT_EQ(body(dir.file("queue.08")), (std::vector<std::string>{"09:00:30:000 next"}));
}

TEST(QueuedLogStream, ManyWritersLoseNothing)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At235900);
    {
        KVATULogQueueStream stream("queue", dir.path().c_str(), nullptr);
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&stream] {
                for (int i = 0; i < 200; ++i)
                    stream << "x";
            });
        }
        for (std::thread& t : writers)
            t.join();
        stream << Commit;
    }
    EXPECT_EQ(body(dir.file("queue.07")), (std::vector<std::string>{std::string(800, 'x')}));
}

}  // namespace
