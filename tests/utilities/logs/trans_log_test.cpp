/*
 * Checks the transaction log: stamped text records, binary records, handles that forward to
 * another log, and the change of files by day and by size. A text record is a frame: Transaction
 * takes the final log's lock and writes the stamp, Commit ends the line, tests for a roll-over and
 * releases the lock. KVATUTransRecord brackets a record in the same way by its lifetime. Handles
 * find their target through a pointer or through the static `theAppLog`. Tests that write files
 * use a directory of their own and read the result back from disk.
 */
#include "utilities/logs/trans_log.h"

#include "platform/console_output.h"
#include "support/log_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/wire_message.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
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
    // The header block ends with the second of two lines of 78 dashes. This search starts behind
    // the first one, and the 79 below skips the dashes and their line end. With fewer than two
    // such lines the result is empty.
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
    // A record is a byte 1, the length in eight decimal digits, the type letter, the time in eight
    // hex digits (255 is ff), the data and a line end. The length counts the 18 bytes before the
    // data but not the line end, so "xyz" gives 21; null data with a negative length counts as
    // empty and gives 18. The literal is split after "\x01" because the digits behind it would
    // join the escape.
    EXPECT_EQ(body(log), std::string("\x01"
                                     "00000021I000000ffxyz\n"
                                     "\x01"
                                     "00000018E000000ff\n"));
}

TEST(TransLog, BinaryRecordOfMoreThan65535BytesKeepsItsFullLength)
{
    KVTestClock clock(255);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 1024, false);
    // With the 18 bytes in front the length is 70018, which would wrap to 4482 if it were kept in
    // 16 bits.
    std::string data(70000, 'd');
    log.WriteBinary(data.data(), static_cast<int>(data.size()), 'M');
    std::string written = body(log);
    ASSERT_EQ(written.size(), 18u + 70000u + 1u);
    EXPECT_EQ(written.substr(0, 18), std::string("\x01"
                                                 "00070018M000000ff"));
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
    // The pointer is shared by the process, and a log left alive by another test would catch these
    // handles. With none there is no final log to lock or write to, so a frame, a binary record
    // and a guard must each get by without one.
    ASSERT_EQ(KVATUTransLog::theAppLog, nullptr);
    KVATUTransLog handle;
    EXPECT_EQ(&handle.Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
    EXPECT_EQ(handle.FinalLog(), nullptr);
    handle << Transaction << "dropped" << Commit;
    handle.WriteBinary("x", 1, 'I');
    {
        KVATUTransRecord record(handle);
        record << "dropped too";
    }
    EXPECT_EQ(&KVATUTransRecord(handle).Stream(), &OMBXOutputStream(OMBX_STANDARD_OUTPUT));
}

TEST(TransLog, HandlesForwardToTheApplicationLogAndLockTheFinalLog)
{
    KVTestClock clock(kAt090503, 7);
    KVTestDirectory dir;
    {
        KVATUTransLog first("first", dir.path().c_str(), 1, 64, true);
        KVATUTransLog second("second", dir.path().c_str(), 1, 64, true);
        // The first log constructed becomes the application log, and a second one does not replace
        // it.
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
    // Destroying the log clears the pointer; a later handle would otherwise forward to a dead
    // object.
    EXPECT_EQ(KVATUTransLog::theAppLog, nullptr);
}

TEST(TransLog, FramesNestOnOneThread)
{
    KVTestClock clock(kAt090503, 1);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    log << Transaction << "outer ";
    // The same thread can open a frame inside its own frame. The inner one puts its stamp in the
    // middle of the open line and its Commit ends that line, so "tail" starts a new one without a
    // stamp.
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
        // The guard's destructor runs as the exception leaves the block. It ends the line, so the
        // half record stays in the file, and it releases the lock. Without that release the other
        // thread would block and the join below would hang.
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
    // The limit of 4096 KB is far above 1000 lines of under 50 bytes each, so no roll-over by size
    // divides the output and body() sees all of it.
    KVATUTransLog log("trans", dir.path().c_str(), 1, 4096, true);
    const int perThread = 500;
    auto writer = [&](int id) {
        for (int i = 0; i < perThread; ++i) {
            if (i % 2 == 0) {
                log << Transaction << "writer " << id << " part one,"
                    << " part two " << i << Commit;
            } else {
                KVATUTransRecord record(log);
                record << "writer " << id << " part one,"
                       << " part two " << i;
            }
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    std::regex whole(R"(\d\d:\d\d:\d\d:\d\d\d writer [12] part one, part two \d+)");
    std::string text = body(log);
    size_t lines = 0;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines)
        EXPECT_TRUE(std::regex_match(text.substr(start, end - start), whole));
    EXPECT_EQ(lines, 2u * perThread);
}

TEST(TransLog, CommitRunsTheRollOverTestInsideTheFrame)
{
    KVTestClock clock(kAt090503, 0);
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    clock.advance(86400);
    // The record goes to the file of the 5th although the clock already shows the 6th. The test in
    // Commit then opens trans.06, which is why the body read at the end holds only the next
    // record.
    log << Transaction << "last of the 5th" << Commit;
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("trans.06")));
    log << Transaction << "first of the 6th" << Commit;
    EXPECT_EQ(body(log), "09:05:03:000 first of the 6th\n");
}

// A whole record handed to the log at once ends in the files as the same
// record written through a frame, byte for byte: while the files roll over
// by day and by size (records past the stream's buffer, a zero byte inside,
// a width left on the stream included), and after writes that fail (a file
// that takes no byte) until the roll-over opens a good file.
TEST(TransLog, AWholeRecordEndsInTheFilesAsAFrameWritesIt)
{
    struct Step {
        int64_t advance;
        uint16_t milliseconds;
        std::string text;
        int width;
    };
    struct Case {
        const char* name;
        unsigned int count;
        unsigned int kBytes;
        bool failingFile;
        std::vector<Step> steps;
        // Texts that the files hold, and how many files there are.
        std::vector<std::pair<const char*, std::string>> pieces;
        size_t files;
    };
    const std::string line(300, 'x');
    const std::string longLine = std::string(3000, 'y') + "\n\tend";
    // In the size case the records stamped 004 and 007 come 61 seconds after the ones before them.
    // Each still goes to the old file, and the next record is found in the other one. Record 009
    // has a width of 20: the stamp with its space takes 13, so 7 blanks precede it. Each expected
    // piece starts with a line end to show that its record begins a line.
    const Case cases[] = {
        {"day",
         1,
         64,
         false,
         {{0, 1, "first", 0},
          {0, 2, "User [u] Session [1] \n\tOrder\n\t\tPrice\t[101.25]\n", 0},
          {86400, 3, "rolls after its line", 0},
          {0, 4, "first of the 6th", 0},
          {1, 5, longLine, 0}},
         {{"trans.05",
           "\n09:05:03:002 User [u] Session [1] \n\tOrder\n\t\tPrice\t[101.25]\n\n09:05:03:003 rolls after its line\n"},
          {"trans.06", "\n09:05:03:004 first of the 6th\n09:05:04:005 yyy"}},
         2},
        {"size",
         2,
         1,
         false,
         {{0, 1, line, 0},
          {0, 2, line, 0},
          {0, 3, line, 0},
          {61, 4, line, 0},
          {0, 5, "in B", 0},
          {0, 6, std::string("zero\0byte", 9), 0},
          {61, 7, longLine, 0},
          {0, 8, "in A again", 0},
          {0, 9, "padded", 20},
          {61, 10, line, 0},
          {0, 11, "last", 0}},
         {{"trans.05B", "\n09:06:04:005 in B\n09:06:04:006 zero\n09:07:05:007 yyy"},
          {"trans.05A", "\n09:07:05:008 in A again\n       09:07:05:009 padded\n"}},
         2},
        {"failing file",
         1,
         64,
         true,
         {{0, 1, "lost", 0},
          {0, 2, longLine, 0},
          {86400, 3, "rolls", 0},
          {0, 4, "after the roll", 0},
          {0, 5, longLine, 0}},
         {{"trans.06", "\n09:05:03:004 after the roll\n09:05:03:005 yyy"}},
         1},
    };
    // The files of the directory (not those that point elsewhere), their
    // directory's name replaced.
    auto files = [](const KVTestDirectory& dir) {
        std::map<std::string, std::string> contents;
        for (const std::string& name : dir.entries()) {
            if (std::filesystem::is_symlink(dir.file(name)))
                continue;
            std::string text = readTestFile(dir.file(name));
            // The directory's name differs between the two runs and would make equal logs compare
            // unequal. The loop ends because "<dir>" does not contain the path it replaces.
            for (size_t at; (at = text.find(dir.path())) != std::string::npos;)
                text.replace(at, dir.path().size(), "<dir>");
            contents[name] = text;
        }
        return contents;
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> written[2];
        // The first pass writes frames, the second hands over whole records. Each has a fresh
        // clock and directory, so both start from the same state.
        for (int whole = 0; whole < 2; ++whole) {
            KVTestClock clock(kAt090503, 0);
            KVTestDirectory dir;
            if (c.failingFile) {
                // The link has the name the log opens on the 5th, so it must exist before the log
                // is built. Writes to /dev/full fail for lack of space; the roll-over a day later
                // opens trans.06, an ordinary file.
                ASSERT_EQ(symlink("/dev/full", dir.file("trans.05").c_str()), 0);
            }
            {
                KVATUTransLog log("trans", dir.path().c_str(), c.count, c.kBytes, true);
                KVATUTransLog handle(&log);
                for (const Step& step : c.steps) {
                    clock.advance(step.advance);
                    const OMBXRealTime now = clock.now();
                    clock.set(now.seconds, step.milliseconds);
                    if (step.width != 0)
                        log.Stream() << std::setw(step.width);
                    if (!whole) {
                        handle << Transaction << step.text.c_str() << Commit;
                        continue;
                    }
                    // Taken before the write, because the write may roll over and GetPath would
                    // then name the new file.
                    const std::string path = log.GetPath().std();
                    handle.WriteRecord(step.text.data(), step.text.size());
                    // The record is in the file before the next one is written
                    // (the failing file reads as endless zeros).
                    if (std::filesystem::is_symlink(path))
                        continue;
                    // The record ends at its first zero byte, as it does in a frame that streams
                    // c_str(): "zero\0byte" leaves "zero".
                    const std::string ending = std::string(step.text.c_str()) + "\n";
                    const std::string content = readTestFile(path);
                    EXPECT_TRUE(content.size() >= ending.size() &&
                                content.compare(content.size() - ending.size(), ending.size(), ending) == 0)
                        << c.name << ": " << ending;
                }
            }
            written[whole] = files(dir);
        }
        EXPECT_EQ(written[1], written[0]) << c.name;
        // Where the records went, whichever way they were written.
        for (const std::pair<const char*, std::string>& piece : c.pieces) {
            ASSERT_EQ(written[1].count(piece.first), 1u) << c.name << " " << piece.first;
            EXPECT_NE(written[1].at(piece.first).find(piece.second), std::string::npos)
                << c.name << " " << piece.first << ": " << piece.second;
        }
        EXPECT_EQ(written[1].size(), c.files) << c.name;
    }
}

// The seconds text of the stamp is kept for its second: each record still
// shows its own milliseconds, and a record of another second (the clock moved
// on or back, the zone changed, daylight saving began) shows the local time of
// that second.
TEST(TransLog, TimeStampsFollowTheClockTheZoneAndDaylightSaving)
{
    // 2026-03-29 01:00:00 UTC: central Europe goes from 02:00 CET to 03:00 CEST.
    const int64_t kSummerTime = 1774746000;
    // The rule is spelled out, so no zone database is needed: one hour ahead of UTC, with summer
    // time from the last Sunday of March (at 2:00, the default) to the last Sunday of October at
    // 3:00. The minus sign means east of Greenwich, so "XST-9" below turns 09:05:05 into 18:05:05.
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
                << line << "is not the last line of\n"
                << written;
        }
    }
    // TZ belongs to the whole process, and other tests here expect stamps in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
}

}  // namespace
