/*
 * Runs KVATULog against real files in a test directory and reads back what it wrote. The test
 * clock gives the day in the file name and the times in the header, so it is set before a log is
 * built. Tests that read a finished file put the log in an inner block, because its closing line
 * is written at the end of its life; those that read while it is open call Flush() first. The
 * fixture's environment and default directory are process-wide, which is why each test starts and
 * ends with them cleared.
 */
#include "utilities/logs/log_file.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/app_info_registry.h"
#include "utilities/logs/platform_description.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// 2026-03-05 10:00:00 UTC; file times are real, so no file looks two days old.
const int64_t kMarch5 = 1772704800;
// The header's first and last line. Comparing a file's first 78 bytes with it tells a file that
// was emptied from one that was appended to.
const std::string kDashes(78, '-');

// The environment and default directory of the directory rule, cleared for
// each test and restored after.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("OMBX_LOG_PATH");
        unsetenv("KVATI_LOG_PATH");
        KVATULog::SetDefaultDir(KVATUString());
    }
    void TearDown() override
    {
        unsetenv("OMBX_LOG_PATH");
        unsetenv("KVATI_LOG_PATH");
        KVATULog::SetDefaultDir(KVATUString());
    }

    // Replaces a file of the same name. The 'x' filler can't be mistaken for a header, so
    // leftovers are easy to find.
    void writeFile(const std::string& name, size_t bytes)
    {
        std::ofstream out(dir.file(name), std::ios::binary);
        out << std::string(bytes, 'x');
    }
    size_t fileSize(const std::string& name) { return std::filesystem::file_size(dir.file(name)); }
    // Moves the file's own time back rather than setting a fixed one, so a second call would add
    // to the first.
    void makeOlder(const std::string& name, std::chrono::hours by)
    {
        auto path = dir.file(name);
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - by);
    }

    KVTestDirectory dir;
};

TEST_F(LogFileTest, NamesFilesByDayAndSeriesLetterWithCountClamped)
{
    KVTestClock clock(kMarch5);
    struct Case {
        unsigned int count;
        const char* firstFile;
    } cases[] = {{0, "app.05"}, {1, "app.05"}, {3, "app.05A"}, {30, "app.05A"}};
    // Counts 0 and 1 give a single file without a letter; 3 and 30 start a series at A. The A file
    // left by the third case holds little more than a header, so the fourth still finds room in
    // it.
    for (const Case& c : cases) {
        KVATULog log("app", c.count, 1, dir.path().c_str(), true, nullptr);
        EXPECT_EQ(log.GetPath(), KVATUString(dir.file(c.firstFile))) << c.count;
    }
}

TEST_F(LogFileTest, CountAboveTwentyFiveRunsASeriesFromAToY)
{
    KVTestClock clock(kMarch5);
    // Fill A..X so that the series reaches its last letter.
    for (char letter = 'A'; letter < 'Y'; ++letter)
        writeFile(std::string("app.05") + letter, 2048);
    // The limit is 1 KB, so the 24 files of 2048 bytes are full. A count of 30 is cut to 25, which
    // makes Y, the 25th letter, the last name that can be tried.
    KVATULog log("app", 30, 1, dir.path().c_str(), true, nullptr);
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05Y")));
}

TEST_F(LogFileTest, HeaderBlockAndClosingLineHaveTheirExactForm)
{
    KVTestClock clock(kMarch5 + 3723);  // 11:02:03
    {
        KVATULog log("app", 1, 1, dir.path().c_str(), true, nullptr);
        log << "hello " << 42 << " " << 1.5 << std::endl;
        clock.advance(5);
    }
    std::vector<std::string> lines = readTestLines(dir.file("app.05"));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], kDashes);
    EXPECT_EQ(lines[1], "Log started  : [03/05/26 11:02:03 UTC]");
    EXPECT_EQ(lines[2], "Platform info: [" + KVATUPlatformInfo::getPlatformDescription().std() + "]");
    EXPECT_EQ(lines[3], "Build info   : [" + KVATUPlatformInfo::getBuildOS().std() + " " +
                            KVATUPlatformInfo::getBuildCompiler().std() + " " +
                            KVATUPlatformInfo::getBuildType().std() + "]");
    EXPECT_EQ(lines[4], "  Program Information");
    EXPECT_EQ(lines[5], "");
    // The rest is checked from the end, because the test sets no length for the program
    // information in between.
    size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], "");
    EXPECT_EQ(lines[n - 3], kDashes);
    EXPECT_EQ(lines[n - 2], "hello 42 1.5");
    EXPECT_EQ(lines[n - 1], "Log closed : 03/05/26 11:02:08");
}

// Writes to the log it is handed while the header is still being put together, and counts its
// calls so that a second call would show.
class BannerObserver : public KVATULogObserver {
public:
    void OnHasStarted(KVATULog& log) override
    {
        ++calls;
        log << "  banner line" << std::endl;
    }
    int calls = 0;
};

TEST_F(LogFileTest, ObserverAddsItsLinesBeforeTheClosingDashes)
{
    KVTestClock clock(kMarch5);
    BannerObserver observer;
    {
        KVATULog log("app", 1, 1, dir.path().c_str(), true, &observer);
    }
    EXPECT_EQ(observer.calls, 1);
    std::vector<std::string> lines = readTestLines(dir.file("app.05"));
    ASSERT_GE(lines.size(), 4u);
    // The closing line is at n - 1, so the header's last dashes are at n - 2, with a blank line
    // between them and the observer's text.
    size_t n = lines.size();
    EXPECT_EQ(lines[n - 4], "  banner line");
    EXPECT_EQ(lines[n - 3], "");
    EXPECT_EQ(lines[n - 2], kDashes);
}

TEST_F(LogFileTest, LongLongValuesAreWrittenAsNumbers)
{
    KVTestClock clock(kMarch5);
    KVATULog log("app", 1, 1, dir.path().c_str(), true, nullptr);
    // Both integers are too large for 32 bits, so a narrowing overload would change them. The
    // double comes out with 12 significant digits, 3.14159265359.
    log << -9000000000LL << " " << 18000000000ULL << " " << 3.14159265358979 << std::endl;
    // The log is still open when the file is read, so its buffer has to reach the disk first.
    log.Flush();
    std::string content = readTestFile(dir.file("app.05"));
    EXPECT_NE(content.find("\n-9000000000 18000000000 3.14159265359\n"), std::string::npos);
}

TEST_F(LogFileTest, DirectoryRuleOrderAndFailures)
{
    KVTestClock clock(kMarch5);
    KVTestDirectory other;
    writeFile("plain", 1);

    // OMBX_LOG_PATH naming a plain file fails, whatever the argument.
    setenv("OMBX_LOG_PATH", dir.file("plain").c_str(), 1);
    EXPECT_EQ(ErrorOf([&] { KVATULog("app", 1, 1, dir.path().c_str(), true, nullptr); }).code, 10002);
    // "." would pass as an argument, so this failure can only come from the variable.
    EXPECT_EQ(ErrorOf([&] { KVATULog("app", 1, 1, ".", true, nullptr); }).code, 10002);

    // KVATI_LOG_PATH is read only when OMBX_LOG_PATH is not set.
    unsetenv("OMBX_LOG_PATH");
    setenv("KVATI_LOG_PATH", other.path().c_str(), 1);
    {
        // The argument names no directory; that the log opens at all shows that the variable
        // replaced it.
        KVATULog log("app", 1, 1, "/nonexistent", true, nullptr);
        EXPECT_EQ(log.GetDirname(), KVATUString(other.path()));
    }

    // The default directory wins and the environment is not read.
    setenv("OMBX_LOG_PATH", dir.file("plain").c_str(), 1);
    KVATULog::SetDefaultDir(KVATUString(dir.path()));
    {
        // Both the variable and the argument would fail here, so success proves that the default
        // directory alone was used.
        KVATULog log("app", 1, 1, "/nonexistent", true, nullptr);
        EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05")));
    }
    // A default directory that is missing is an error even though the argument is good: there is
    // no falling back to the next source.
    KVATULog::SetDefaultDir(KVATUString(dir.file("missing")));
    EXPECT_EQ(ErrorOf([&] { KVATULog("app", 1, 1, dir.path().c_str(), true, nullptr); }).code, 10002);
    // With the default and both variables cleared, the argument decides again.
    KVATULog::SetDefaultDir(KVATUString());
    unsetenv("OMBX_LOG_PATH");
    unsetenv("KVATI_LOG_PATH");

    // A missing argument directory fails; "." is never tested.
    EXPECT_EQ(ErrorOf([&] { KVATULog("app", 1, 1, dir.file("missing").c_str(), true, nullptr); }).code, 10002);
    // A null directory ends in the same error code as a missing one.
    EXPECT_EQ(ErrorOf([&] { KVATULog("app", 1, 1, nullptr, true, nullptr); }).code, 10002);
}

TEST_F(LogFileTest, DirectoryFailureTextNamesTheDirectory)
{
    const KVThrown e = ErrorOf([&] { KVATULog log("app", 1, 1, dir.file("missing").c_str(), true, nullptr); });
    ASSERT_TRUE(e.thrown) << "no exception";
    EXPECT_EQ(e.level, KVATUErr::ERROR);
    EXPECT_EQ(e.text, "Cannot open log file : \"" + dir.file("missing") + "\" is not a directory");
}

TEST_F(LogFileTest, UnwritableFileFailsWith10001)
{
    // Root may write whatever the permission bits say, so under root the check runs in a child
    // that has given up its rights. The child reports through its exit status: 0 for the expected
    // code, 1 for another result, 2 if it could not change its ids.
    if (geteuid() == 0) {
        // Refused permissions need an unprivileged child.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once the user id is given up, the process may no longer change
            // its group. _exit() ends the child without running the test framework's own exit
            // steps.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            std::error_code ignored;
            // Made after the change of ids, so that the child owns the directory and may change
            // its permissions.
            KVTestDirectory locked;
            // Reading and searching stay allowed, so the directory itself is accepted; only
            // creating the file in it fails. That gives 10001 and not the 10002 of a bad
            // directory.
            std::filesystem::permissions(locked.path(),
                                         std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
            int code = ErrorOf([&] { KVATULog("app", 1, 1, locked.path().c_str(), true, nullptr); }).code;
            std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all);
            _exit(code == 10001 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The status holds an exit code only if the child ended normally, so this comes before
        // WEXITSTATUS is used.
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "cannot drop privileges";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // The parent still runs as root and could not see the refusal itself.
        return;
    }
    KVTestDirectory locked;
    std::filesystem::permissions(locked.path(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const KVThrown e = ErrorOf([&] { KVATULog log("app", 1, 1, locked.path().c_str(), true, nullptr); });
    EXPECT_TRUE(e.thrown) << "no exception";
    EXPECT_EQ(e.code, 10001);
    EXPECT_EQ(e.text, "Cannot open log file \"" + locked.path() + "/app.05\"");
    // Entries can't be created or removed in a directory without write permission, so it is given
    // back before the directory object goes.
    std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all);
}

TEST_F(LogFileTest, SeriesChoiceAtConstruction)
{
    KVTestClock clock(kMarch5);
    // Sizes of files A, B, C (-1: missing) with a limit of 1 KB; the file used
    // and whether it was emptied.
    struct Case {
        int sizes[3];
        char expected;
        bool emptied;
    } cases[] = {
        {{100, 100, -1}, 'A', false},
        {{2000, 100, -1}, 'B', false},
        {{2000, 2000, -1}, 'C', false},
        {{2000, 2000, 2000}, 'A', true},
    };
    // Each case gets a directory of its own, so no files carry over. In the last case all three
    // are full, and A, written first, is the one to be reused.
    for (const Case& c : cases) {
        KVTestDirectory series;
        for (int i = 0; i < 3; ++i) {
            if (c.sizes[i] < 0)
                continue;
            std::ofstream out(series.file(std::string("app.05") + char('A' + i)));
            out << std::string(static_cast<size_t>(c.sizes[i]), 'x');
        }
        std::string expected = series.file(std::string("app.05") + c.expected);
        // Must be taken before the log opens the file. It is 0 for the missing file C of the third
        // case.
        uintmax_t before = std::filesystem::exists(expected) ? std::filesystem::file_size(expected) : 0;
        {
            KVATULog log("app", 3, 1, series.path().c_str(), true, nullptr);
            EXPECT_EQ(log.GetPath(), KVATUString(expected)) << c.expected;
        }
        std::string content = readTestFile(expected);
        // An emptied file starts with the header; an appended one keeps its bytes.
        EXPECT_EQ(content.compare(0, 78, kDashes) == 0, c.emptied || before == 0) << c.expected;
        // An emptied file may well end up shorter than its former 2000 bytes, so the size is
        // compared only for the others.
        if (!c.emptied) {
            EXPECT_GE(content.size(), before);
        }
    }
}

TEST_F(LogFileTest, AllFullReusesTheOldestFile)
{
    KVTestClock clock(kMarch5);
    for (const char* name : {"app.05A", "app.05B", "app.05C"})
        writeFile(name, 2000);
    // The oldest file is B, neither first nor last in the series, so a choice by letter would
    // fail. All ages are far below two days, which keeps the rule for stale files out of this
    // test.
    makeOlder("app.05A", std::chrono::hours(2));
    makeOlder("app.05B", std::chrono::hours(3));
    makeOlder("app.05C", std::chrono::hours(1));
    {
        KVATULog log("app", 3, 1, dir.path().c_str(), true, nullptr);
        EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05B")));
    }
    EXPECT_EQ(fileSize("app.05A"), 2000u);
    EXPECT_EQ(fileSize("app.05C"), 2000u);
    // A header at the very start means that the old 2000 bytes were removed and not appended to.
    EXPECT_EQ(readTestFile(dir.file("app.05B")).compare(0, 78, kDashes), 0);
}

TEST_F(LogFileTest, StaleFirstFileEmptiesEveryFileOlderThanTwoDays)
{
    // Real time here: the rule compares file times with the clock.
    KVTestClock clock(OMBXTimeSeconds());
    // The files must carry the day number the log will work out from the same clock, or it would
    // not look at them.
    std::tm today = OMBXLocalTime(OMBXTimeSeconds());
    char day[8];
    std::snprintf(day, sizeof day, "%02d", today.tm_mday);
    std::string a = std::string("app.") + day + "A", b = std::string("app.") + day + "B",
                c = std::string("app.") + day + "C";
    // At 100 bytes each the files are well under the 1 KB limit, so only their age matters.
    writeFile(a, 100);
    writeFile(b, 100);
    writeFile(c, 100);
    // Two days are 48 hours: 72 and 49 lie beyond that, 47 does not.
    makeOlder(a, std::chrono::hours(72));
    makeOlder(b, std::chrono::hours(49));
    makeOlder(c, std::chrono::hours(47));
    {
        KVATULog log("app", 3, 1, dir.path().c_str(), true, nullptr);
        EXPECT_EQ(log.GetPath(), KVATUString(dir.file(a)));
    }
    EXPECT_EQ(readTestFile(dir.file(a)).compare(0, 78, kDashes), 0);
    // The log writes only to A, so B is left empty after being cut, while C keeps its 100 bytes.
    EXPECT_EQ(fileSize(b), 0u);
    EXPECT_EQ(fileSize(c), 100u);
}

TEST_F(LogFileTest, NoRollOverWithinSixtySecondsEvenAcrossMidnight)
{
    KVTestClock clock(kMarch5 + 13 * 3600 + 59 * 60 + 30);  // 23:59:30 on the 5th
    KVATULog log("app", 1, 1, dir.path().c_str(), true, nullptr);
    writeFile("app.06", 500);  // yesterday's leftovers of the 6th: emptied at the switch

    clock.advance(60);  // 00:00:30 on the 6th, exactly 60 s later
    // The end of a line is where the log may change files, but only once more than 60 seconds have
    // passed. At exactly 60 it stays, even though the day has changed and the roll over is
    // reported as due.
    log << "still the 5th" << std::endl;
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05")));
    EXPECT_TRUE(log.IsDayRollOverDue());

    clock.advance(1);
    // Callers may hold on to the stream, so its address has to survive the change of file.
    std::ostream* before = &log.Stream();
    log << "first of the 6th" << std::endl;
    EXPECT_EQ(&log.Stream(), before);  // the same stream object, reopened
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.06")));
    EXPECT_FALSE(log.IsDayRollOverDue());
    log << "second of the 6th" << std::endl;
    log.Flush();

    std::string old = readTestFile(dir.file("app.05"));
    // The line that sets off the switch is still written to the old file; the new one begins with
    // the line after it.
    EXPECT_NE(old.find("\nstill the 5th\nfirst of the 6th\n"), std::string::npos);
    std::vector<std::string> lines = readTestLines(dir.file("app.06"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kDashes);
    EXPECT_EQ(lines[1], "Log started  : [03/06/26 00:00:31 UTC]");
    EXPECT_EQ(lines.back(), "second of the 6th");
    // The 500 bytes left in the file of the 6th must be gone, since the switch empties it first.
    EXPECT_EQ(readTestFile(dir.file("app.06")).find("xxx"), std::string::npos);
}

TEST_F(LogFileTest, NewDayGoesBackToTheFirstFileOfTheSeries)
{
    KVTestClock clock(kMarch5);
    writeFile("app.05A", 2000);
    KVATULog log("app", 3, 1, dir.path().c_str(), true, nullptr);
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05B")));
    // A whole day on, the next line ends in a switch. The series starts over at A instead of going
    // on from B.
    clock.advance(86400);
    log << "x" << std::endl;
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.06A")));
}

TEST_F(LogFileTest, FullFileMovesToTheNextLetterAndWrapsAround)
{
    KVTestClock clock(kMarch5);
    // With a limit of 0 KB a file counts as full as soon as anything is in it, so each check moves
    // on to the next letter.
    KVATULog log("app", 2, 0, dir.path().c_str(), true, nullptr);
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05A")));
    const char* expected[] = {"app.05B", "app.05A", "app.05B"};
    for (const char* name : expected) {
        // One second more than the 60 within which no change is made; a shorter step would leave
        // the log where it is.
        clock.advance(61);
        log << "line" << std::endl;
        EXPECT_EQ(log.GetPath(), KVATUString(dir.file(name)));
    }
}

TEST_F(LogFileTest, SingleFileGrowsPastItsLimitWithinTheDay)
{
    KVTestClock clock(kMarch5);
    // The file is over its limit at once, but a series of one has no other file to move to.
    KVATULog log("app", 1, 0, dir.path().c_str(), true, nullptr);
    clock.advance(61);
    log << std::string(3000, 'y').c_str() << std::endl;
    clock.advance(61);
    log << "more" << std::endl;
    EXPECT_EQ(log.GetPath(), KVATUString(dir.file("app.05")));
    log.Flush();
    // More than 3000 bytes shows that the full file was kept and added to, not emptied, at the
    // later check.
    EXPECT_GT(fileSize("app.05"), 3000u);
}

TEST_F(LogFileTest, BinaryModeWritesBytesUnchanged)
{
    KVTestClock clock(kMarch5);
    {
        KVATULog log("bin", 1, 1, dir.path().c_str(), false, nullptr);
        const char bytes[] = {'a', '\0', '\r', '\n', 'b'};
        // The length is passed along, so the zero byte in the middle does not end the output, and
        // the "\r\n" must arrive as two bytes.
        log.Write(bytes, sizeof bytes);
        log << std::flush;
    }
    std::string content = readTestFile(dir.file("bin.05"));
    // The length 5 is needed here too; without it the string would stop after "a".
    EXPECT_NE(content.find(std::string("a\0\r\nb", 5)), std::string::npos);
}

TEST_F(LogFileTest, DefaultLogWritesNothingAnywhere)
{
    // Without a name or directory the log has no file, yet the operators, Write() and the plain
    // stream must all accept output and drop it.
    KVATULog log;
    log << "dropped" << 1 << std::endl;
    log.Write("abc", 3);
    log.Stream() << "also dropped";
    EXPECT_TRUE(log.GetPath().empty());
}

}  // namespace
