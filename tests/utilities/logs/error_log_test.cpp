/*
 * Follows records, free text and exceptions into a dated text log and reads the file back. Records
 * and exceptions are filtered by the log's level, while text streamed into it is not. The first
 * log with a file becomes the application log, to which exceptions and handles without a file of
 * their own lead. That pointer is shared by the process and cleared when its log is destroyed, so
 * tests that start from no log need the earlier ones to have gone.
 */
#include "utilities/logs/error_log.h"

#include "platform/console_output.h"
#include "support/log_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// 2026-03-05 14:03:07 UTC
const int64_t kAt140307 = 1772719387;

// The lines that follow the header block of a log file.
std::vector<std::string> bodyLines(KVATUErrLog& log)
{
    // The log is still open and the file is read separately by path, so buffered lines must be
    // written out first.
    log.Flush();
    std::vector<std::string> body;
    int dashes = 0;
    for (const std::string& line : readTestLines(log.GetPath().std())) {
        // The header block ends at the second line of 78 dashes. Testing the count first means
        // that a later line of dashes is kept as body text.
        if (dashes >= 2)
            body.push_back(line);
        else if (line == std::string(78, '-'))
            ++dashes;
    }
    return body;
}

TEST(ErrorLog, RecordLinesFollowTheThresholdAndTheirExactForm)
{
    KVTestClock clock(kAt140307);
    KVTestDirectory dir;
    KVATUErrLog log("err", KVATUErr::WARNING, 1, 64, dir.path().c_str());
    struct Case {
        int code;
        KVATUErr::ErrorLevel level;
        const char* text;
        const char* line;  // null: nothing written
    } cases[] = {
        {10002, KVATUErr::ERROR, "x", "14:03:07 [ERR] (Error 10002) x"},
        {0, KVATUErr::ERROR, "x", "14:03:07 [ERR] x"},
        {0, KVATUErr::FATAL, "x", "14:03:07 [FAT] x"},
        {7, KVATUErr::WARNING, "at threshold", "14:03:07 [WRN] (Error 7) at threshold"},
        {7, KVATUErr::INFORMATION, "below", nullptr},
        {-5, static_cast<KVATUErr::ErrorLevel>(9), "odd level", "14:03:07 [???] (Error -5) odd level"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        KVATUErr record(c.code, c.level, c.text);
        log << record;
        if (c.line != nullptr)
            expected.push_back(c.line);
    }
    // The whole list is compared, so a line for the INFORMATION record would fail the test.
    EXPECT_EQ(bodyLines(log), expected);

    // The call returns the level that was in force before.
    EXPECT_EQ(log.SetErrorLevel(KVATUErr::DEBUG), KVATUErr::WARNING);
    EXPECT_EQ(log.GetErrorLevel(), KVATUErr::DEBUG);
    KVATUErr debug(KVATUErr::DEBUG, "now through");
    log << debug;
    EXPECT_EQ(bodyLines(log).back(), "14:03:07 [DBG] now through");
}

TEST(ErrorLog, FreeTextIsWrittenWhateverTheThreshold)
{
    KVTestClock clock(kAt140307);
    KVTestDirectory dir;
    // The highest named level is the threshold, so a streamed line that still appears cannot have
    // been filtered by level.
    KVATUErrLog log("err", KVATUErr::FATAL, 1, 64, dir.path().c_str());
    log << "value " << 12 << ' ' << 2.5 << " " << 123456789012LL << std::endl;
    std::vector<std::string> body = bodyLines(log);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0], "value 12 2.5 123456789012");
}

TEST(ErrorLog, HandleWithoutTargetDropsEverything)
{
    ASSERT_EQ(KVATUErrLog::theAppLog, nullptr);
    KVATUErrLog handle;
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.GetErrorLevel(), KVATUErr::WARNING);
    // The result is the level passed in, not the WARNING that GetErrorLevel gave just before; a
    // log with a file returns its old level.
    EXPECT_EQ(handle.SetErrorLevel(KVATUErr::DEBUG), KVATUErr::DEBUG);
    EXPECT_EQ(&handle.Stream(), &OMBXOutputStream(OMBX_STANDARD_ERROR));
    KVATUErr record(1, KVATUErr::FATAL, "nowhere");
    // Returns the handle itself, so chained output still works with nowhere to write.
    EXPECT_EQ(&(handle << record), &handle);
    EXPECT_EQ(&(handle << "text" << std::endl), &handle);
    handle.Write("abc", 3);
    handle.CheckRollover();
}

TEST(ErrorLog, AppLogBeforeAnyLogRaisesXmsg)
{
    ASSERT_EQ(KVATUErrLog::theAppLog, nullptr);
    try {
        KVATUErrLog::appLog();
        // Needed because a call that returned normally would otherwise pass the test.
        FAIL() << "no exception";
    } catch (const KVATUXmsg& e) {
        EXPECT_STREQ(e.what(), "Application error log is not created");
    }
}

TEST(ErrorLog, FirstLogWithAFileStaysTheApplicationLogAndHandlesForwardToIt)
{
    KVTestClock clock(kAt140307);
    KVTestDirectory dir;
    {
        KVATUErrLog first("first", KVATUErr::WARNING, 1, 64, dir.path().c_str());
        // Having a file is not enough to take over, as the first log already holds the place.
        KVATUErrLog second("second", KVATUErr::WARNING, 1, 64, dir.path().c_str());
        EXPECT_EQ(KVATUErrLog::theAppLog, &first);
        EXPECT_EQ(&KVATUErrLog::appLog(), &first);

        KVATUErrLog handle;  // forwards to the application log
        // Output passes from chained to handle and on to the application log, so the operator
        // returns first, and a level set at this end changes the level of first.
        KVATUErrLog chained(&handle);
        EXPECT_TRUE(chained.IsValid());
        KVATUErr record(3, KVATUErr::ERROR, "through the chain");
        EXPECT_EQ(&(chained << record), &first);
        EXPECT_EQ(&chained.Stream(), &first.Stream());
        EXPECT_EQ(chained.SetErrorLevel(KVATUErr::FATAL), KVATUErr::WARNING);
        EXPECT_EQ(first.GetErrorLevel(), KVATUErr::FATAL);

        KVATUErrLog assigned;
        assigned = second;
        // After the assignment, text goes to the file of second and not to the application log.
        assigned << "to the second" << std::endl;

        EXPECT_EQ(bodyLines(first), std::vector<std::string>{"14:03:07 [ERR] (Error 3) through the chain"});
        EXPECT_EQ(bodyLines(second), std::vector<std::string>{"to the second"});
    }
    // Destroying the application log clears the pointer; the next log takes over.
    EXPECT_EQ(KVATUErrLog::theAppLog, nullptr);
    KVATUErrLog next("next", KVATUErr::WARNING, 1, 64, dir.path().c_str());
    EXPECT_EQ(KVATUErrLog::theAppLog, &next);
}

TEST(ErrorLog, ExceptionsWriteThemselvesAtOrAboveTheThreshold)
{
    KVTestClock clock(kAt140307);
    KVTestDirectory dir;
    {
        KVATUErrLog log("err", KVATUErr::WARNING, 1, 64, dir.path().c_str());
        // Constructing the exception is enough to write the line; nothing has to be thrown.
        KVATUException recorded(10002, KVATUErr::ERROR, "recorded");
        KVATUException quiet;
        KVATUException copy(recorded);
        log.SetErrorLevel(KVATUErr::FATAL);
        // ERROR is below the raised threshold, so this one leaves no line. With the default and
        // the copied exception silent too, a single line remains.
        KVATUException dropped(10002, KVATUErr::ERROR, "dropped");
        EXPECT_EQ(bodyLines(log), std::vector<std::string>{"14:03:07 [ERR] (Error 10002) recorded"});
    }
    // The log is gone: exceptions are recorded nowhere and nothing breaks.
    KVATUException afterwards(1, KVATUErr::FATAL, "after the log");
    // The exception still holds its own code when there is no log to write to.
    EXPECT_EQ(afterwards.GetError(), 1);
}

TEST(ErrorLog, CapturedErrorsFixtureReadsBackCodeLevelAndText)
{
    KVCapturedErrors captured;
    ASSERT_TRUE(captured.installed());
    // The temporary is recorded as it is constructed and then discarded.
    KVATUException(20008, KVATUErr::INFORMATION, "decoding went on");
    KVATUException(KVATUErr::WARNING, "no code");
    std::vector<KVCapturedErrors::Record> records = captured.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, 20008);
    EXPECT_EQ(records[0].level, KVATUErr::INFORMATION);
    EXPECT_EQ(records[0].text, "decoding went on");
    // A record without a code reads back as 0.
    EXPECT_EQ(records[1].code, 0);
    EXPECT_EQ(records[1].level, KVATUErr::WARNING);
    EXPECT_EQ(records[1].text, "no code");
}

TEST(ErrorLog, RecordIsWrittenWhereTheDayRollsOver)
{
    KVTestClock clock(kAt140307);
    KVTestDirectory dir;
    KVATUErrLog log("err", KVATUErr::DEBUG, 1, 64, dir.path().c_str());
    // One full day moves the date to the 6th and keeps the time of day, so the record below is
    // still stamped 14:03:07.
    clock.advance(86400);
    log.CheckRollover();
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("err.06")));
    KVATUErr record(KVATUErr::ERROR, "on the 6th");
    log << record;
    // The helper asks the log for its current path, so it reads the new day's file.
    EXPECT_EQ(bodyLines(log), std::vector<std::string>{"14:03:07 [ERR] on the 6th"});
}

TEST(ErrorLog, ConcurrentWritersProduceOnlyWholeLines)
{
    KVTestDirectory dir;
    // With the threshold at DEBUG nothing is filtered, so the count below must be exactly 2 * 2000
    // = 4000 lines.
    KVATUErrLog log("err", KVATUErr::DEBUG, 1, 1024, dir.path().c_str());
    const int perThread = 2000;
    auto writer = [&](int id) {
        for (int i = 0; i < perThread; ++i) {
            // Every fourth record, 500 per thread, goes through an exception and the others
            // straight into the log, so both ways in have to keep lines whole against each other.
            if (i % 4 == 0) {
                KVATUException e(id, KVATUErr::ERROR, KVATUErrStr("writer ") + id + " record " + i);
            } else {
                KVATUErr record(id, KVATUErr::WARNING, KVATUErrStr("writer ") + id + " record " + i);
                log << record;
            }
        }
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    // The \2 demands that the writer's number equal the error code, so a line mixed from both
    // threads does not match even if it has the right shape.
    std::regex whole(R"(\d\d:\d\d:\d\d \[(ERR|WRN)\] \(Error ([12])\) writer \2 record \d+)");
    std::vector<std::string> body = bodyLines(log);
    EXPECT_EQ(body.size(), 2u * perThread);
    for (const std::string& line : body)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

}  // namespace
