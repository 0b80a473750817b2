#include "utilities/logs/trans_log.h"

#include "platform/console_output.h"
#include "support/log_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/wire_message.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <iostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2026-03-05 09:05:03 UTC
const int64_t kAt090503 = 1772701503;

// What follows the header block of a log file, as one text.
std::string body(KVATUTransLog& log)
{
    log.Flush();
    std::string content = readTestFile(log.GetPath().std());
    std::string dashes(78, '-');
    size_t first = content.find(dashes);
    size_t second = content.find(dashes, first + 78);
    return second == std::string::npos ? std::string() : content.substr(second + 79);
}

TEST(TransLog, TextRecordCarriesTimeAndMilliseconds)
{
    KVTestClock clock(kAt090503, 42);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    log << Transaction << "Login OK" << Commit;
    log << "no stamp" << std::endl;
    EXPECT_EQ(body(log), "09:05:03:042 Login OK\nno stamp\n");
}

TEST(TransLog, BinaryRecordLayout)
{
    KVTestClock clock(255);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, false);
    log.WriteBinary("xyz", 3, 'I');
    log.WriteBinary(nullptr, -4, 'E');
    EXPECT_EQ(body(log), std::string("\x01" "00000021I000000ffxyz\n"
                                     "\x01" "00000018E000000ff\n"));
}

TEST(TransLog, BinaryRecordOfMoreThan65535BytesKeepsItsFullLength)
{
    KVTestClock clock(255);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 1024, false);
    std::string data(70000, 'd');
    log.WriteBinary(data.data(), static_cast<int>(data.size()), 'M');
    std::string written = body(log);
    ASSERT_EQ(written.size(), 18u + 70000u + 1u);
    EXPECT_EQ(written.substr(0, 18), std::string("\x01" "00070018M000000ff"));
}

TEST(TransLog, MessageRecordHoldsTheWholeWireBuffer)
{
    KVTestClock clock(255);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, false);
    KVATUMessage message(KVATUProtocol::CreateInstance(1, 0x0100), 7, 0, 99);
    unsigned int size = message.GetBufferSize();
    std::string wire(message.GetBuffer(), size);
    log.WriteBinary(message, 'O');
    char header[32];
    std::snprintf(header, sizeof header, "\x01%08uO000000ff", size + 18);
    EXPECT_EQ(body(log), std::string(header) + wire + "\n");
}

TEST(TransLog, HandlesBeforeAnyLogUseStandardOutputAndWriteNothing)
{
    ASSERT_EQ(KVATUTransLog::theAppLog, nullptr);
    KVATUTransLog handle;
    EXPECT_EQ(&handle.Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
    EXPECT_EQ(handle.FinalLog(), nullptr);
    handle << Transaction << "dropped" << Commit;
    handle.WriteBinary("x", 1, 'I');
    { KVATUTransRecord record(handle); record << "dropped too"; }
    EXPECT_EQ(&KVATUTransRecord(handle).Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
}

TEST(TransLog, HandlesForwardToTheApplicationLogAndLockTheFinalLog)
{
    KVTestClock clock(kAt090503, 7);
    KVTestDirectory dir;
    {
        KVATUTransLog first("first", dir.path().c_str(), 1, 64, true);
        KVATUTransLog second("second", dir.path().c_str(), 1, 64, true);
        EXPECT_EQ(KVATUTransLog::theAppLog, &first);
        KVATUTransLog handle;
        KVATUTransLog chained(&handle);
        EXPECT_EQ(chained.FinalLog(), &first);
        EXPECT_EQ(&chained.Stream(), &first.Stream());

        // A frame through a handle of a handle holds the final log's lock:
        // another thread's frame on the log itself waits for the Commit.
        chained << Transaction << "outer";
        std::atomic<bool> otherDone{false};
        std::thread other([&] {
            first << Transaction << "other" << Commit;
            otherDone = true;
        });
        // Give the other thread the chance to run into the lock.
        for (int i = 0; i < 50 && !otherDone; ++i)
            std::this_thread::yield();
        EXPECT_FALSE(otherDone);
        chained << " record" << Commit;
        other.join();
        EXPECT_EQ(body(first), "09:05:03:007 outer record\n09:05:03:007 other\n");
    }
    EXPECT_EQ(KVATUTransLog::theAppLog, nullptr);
}

TEST(TransLog, FramesNestOnOneThread)
{
    KVTestClock clock(kAt090503, 1);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    log << Transaction << "outer ";
    log << Transaction << "inner" << Commit;
    log << "tail" << Commit;
    EXPECT_EQ(body(log), "09:05:03:001 outer 09:05:03:001 inner\ntail\n");
}

TEST(TransLog, RecordGuardReleasesTheLockWhenAnExceptionLeavesTheFrame)
{
    KVTestClock clock(kAt090503, 5);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    try {
        KVATUTransRecord record(log);
        record << "half a record " << 12;
        throw std::runtime_error("printer failed");
    } catch (const std::runtime_error&) {
    }
    // Another thread can still write a record.
    std::thread other([&] {
        KVATUTransRecord record(log);
        record << "next";
    });
    other.join();
    EXPECT_EQ(body(log), "09:05:03:005 half a record 12\n09:05:03:005 next\n");
}

TEST(TransLog, ConcurrentFramesComeOutAsWholeLines)
{
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 4096, true);
    const int perThread = 500;
    auto writer = [&](int id) {
        for (int i = 0; i < perThread; ++i) {
            if (i % 2 == 0) {
                log << Transaction << "writer " << id << " part one," << " part two " << i << Commit;
            } else {
                KVATUTransRecord record(log);
                record << "writer " << id << " part one," << " part two " << i;
            }
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    std::regex whole(R"(\d\d:\d\d:\d\d:\d\d\d writer [12] part one, part two \d+)");
    std::string text = body(log);
    size_t lines = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1, ++lines)
        EXPECT_TRUE(std::regex_match(text.substr(start, end - start), whole));
    EXPECT_EQ(lines, 2u * perThread);
}

TEST(TransLog, CommitRunsTheRollOverTestInsideTheFrame)
{
    KVTestClock clock(kAt090503, 0);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    clock.advance(86400);
    log << Transaction << "last of the 5th" << Commit;
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("trans.06")));
    log << Transaction << "first of the 6th" << Commit;
    EXPECT_EQ(body(log), "09:05:03:000 first of the 6th\n");
}

// The seconds text of the stamp is kept for its second: each record still
// shows its own milliseconds, and a record of another second (the clock moved
// on or back, the zone changed, daylight saving began) shows the local time of
// that second.
TEST(TransLog, TimeStampsFollowTheClockTheZoneAndDaylightSaving)
{
    // 2026-03-29 01:00:00 UTC: central Europe goes from 02:00 CET to 03:00 CEST.
    const int64_t kSummerTime = 1774746000;
    const char* const kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
    struct Step {
        const char* zone;
        int64_t seconds;
        uint16_t milliseconds;
        const char* stamp;
    };
    // Each run writes into a log of its own day.
    const std::vector<std::vector<Step>> runs = {
        {
            {"UTC", kAt090503, 42, "09:05:03:042"},
            {"UTC", kAt090503, 999, "09:05:03:999"},
            {"UTC", kAt090503 + 1, 0, "09:05:04:000"},
            {"UTC", kAt090503, 500, "09:05:03:500"},
            {"XST-9", kAt090503 + 2, 7, "18:05:05:007"},
            {"UTC", kAt090503 + 3, 70, "09:05:06:070"},
        },
        {
            {kCentralEurope, kSummerTime - 1, 999, "01:59:59:999"},
            {kCentralEurope, kSummerTime, 0, "03:00:00:000"},
            {kCentralEurope, kSummerTime, 1, "03:00:00:001"},
        },
    };
    for (const std::vector<Step>& run : runs) {
        setenv("TZ", run.front().zone, 1);
        tzset();
        KVTestClock clock(run.front().seconds, run.front().milliseconds);
        KVTestDirectory dir;
        KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
        for (const Step& step : run) {
            setenv("TZ", step.zone, 1);
            tzset();
            clock.set(step.seconds, step.milliseconds);
            log << Transaction << "record" << Commit;
            const std::string written = body(log);
            const std::string line = std::string(step.stamp) + " record\n";
            EXPECT_TRUE(written.size() >= line.size() &&
                        written.compare(written.size() - line.size(), line.size(), line) == 0)
                << line << "is not the last line of\n" << written;
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace
