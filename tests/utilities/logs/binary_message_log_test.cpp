/*
 * Compares the bytes a binary message log writes to its daily files with records built by hand
 * from the same layout. A test clock fixes the time seen when the log is constructed, and each
 * write is given its own time snapshot. Files are named by day of the month only, so the log must
 * tell today's file from one left by an earlier month. Messages are stored whole except for
 * password values, which are masked without changing any length. Expected times are in UTC unless
 * a test sets another zone.
 */
#include "utilities/logs/binary_message_log.h"

#include "support/log_test_support.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_message.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>

namespace {

using Bytes = std::string;

constexpr int64_t kMarch7At010203 = 1772845323;  // 2026-03-07 01:02:03 UTC
// One second before the day changes, so adding 1 or more moves a write to the 8th.
constexpr int64_t kMarch7At235959 = 1772927999;

KVATUProtocol& protocol() { return KVATUProtocol::CreateInstance(0xABAB, 0x0105); }

// The high byte goes first whatever the host's byte order, so 0x1234 gives 12 34.
Bytes u16(uint16_t v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

Bytes u32(uint32_t v) { return u16(static_cast<uint16_t>(v >> 16)) + u16(static_cast<uint16_t>(v & 0xFFFF)); }

// Makes the 16 bytes that start a record. The first 32-bit value is the length of what follows the
// header, and the last is milliseconds since local midnight: 01:02:03.456 is 3723456.
Bytes header(uint16_t type, uint32_t a, uint32_t b, uint32_t timeOfDay)
{
    return u16(0x1ABC) + u16(type) + u32(a) + u32(b) + u32(timeOfDay);
}

Bytes openRecord(uint16_t year, uint16_t month, uint16_t day, int16_t offset, uint32_t timeOfDay)
{
    // The length covers four 16-bit values and these six characters, 8 + 6 = 14. Months count from
    // zero, so March is passed as 2.
    Bytes tags = "CL|Srv";
    return header(1, 8 + static_cast<uint32_t>(tags.size()), 0, timeOfDay) + u16(year) + u16(month) + u16(day) +
           u16(static_cast<uint16_t>(offset)) + tags;
}

KVATUTimeSnapshot at(int64_t seconds, uint16_t milliseconds = 0)
{
    // Just the instant is set; the local and UTC calendar fields are not filled in here.
    KVATUTimeSnapshot snapshot;
    snapshot.seconds = seconds;
    snapshot.milliseconds = milliseconds;
    return snapshot;
}

void setModifyTime(const std::string& path, int64_t seconds)
{
    utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// Sets the local zone for the object's life.
class LocalZone {
public:
    // The sign follows the POSIX rule, so "XST-10" is ten hours east of UTC. The C library takes
    // up the new value at tzset.
    explicit LocalZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~LocalZone()
    {
        // Goes back to UTC and not to the zone found before, which is the zone the other tests'
        // numbers rely on.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST(BinaryMessageLog, NewLogWritesTheOpeningAndTheNameRecord)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At010203, 456);
    KVATUBinaryMessageLog log("bin", dir.path(), "CL", "Srv");
    EXPECT_EQ(log.fileName(7), dir.path() + "/bin.07");
    EXPECT_EQ(readTestFile(dir.file("bin.07")), openRecord(2026, 2, 7, 0, 3723456) + header(8, 3, 0, 3723456) + "bin");
}

TEST(BinaryMessageLog, MessageRecordHoldsTheTagAndTheWholeMessage)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At010203, 456);
    KVATUBinaryMessageLog log("bin", dir.path(), "CL", "Srv");
    // Remembers where the opening records end, so the comparison covers just what the writes add.
    size_t opening = readTestFile(dir.file("bin.07")).size();

    KVATUMessage m(protocol(), 1, 0, 5);
    m << KVATUField(0x1234, "abc", KVATUField::String);
    ASSERT_EQ(m.GetBufferSize(), 22u);
    // The record's time comes from this snapshot and not from the clock, which still stands at
    // 01:02:03.456: 01:02:04.007 gives 3724007.
    KVATUTimeSnapshot now = at(kMarch7At010203 + 1, 7);
    log.write(0, &m, 11, now);
    log.write(9, &m, 13, now);

    const char* packed = m.GetBuffer();
    Bytes message(packed, packed + 22);
    // The length 24 is the two-byte tag plus the 22 bytes of the message. The first argument of
    // write lands in the header's third field, here 0 and then 9.
    EXPECT_EQ(readTestFile(dir.file("bin.07")).substr(opening),
              header(5, 24, 0, 3724007) + u16(11) + message + header(5, 24, 9, 3724007) + u16(13) + message);
}

// Each of the four password fields is masked, at the top level and nested.
TEST(BinaryMessageLog, PasswordValuesAreMaskedAndTheLayoutKept)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At010203);
    KVATUBinaryMessageLog log("bin", dir.path(), "CL", "Srv");
    size_t opening = readTestFile(dir.file("bin.07")).size();

    KVATUByteStream nested;
    KVATUField(0xFFA5, "newpass", KVATUField::String) >> nested;
    nested.IncrementNumFields();
    KVATUMessage m(protocol(), 1, 0, 5);
    m << KVATUField(0x1234, "user", KVATUField::String);
    // The length 7 takes in the terminating zero of "secret". This value is enciphered in the
    // message, so the expected bytes cannot be found by searching for the clear word.
    m << KVATUField(0xFF02, "secret", 7, true, KVATUField::Buffer);
    m << KVATUField(0xFF03, nested, KVATUField::NotCompressed);
    m << KVATUField(0xFFA6, "again", KVATUField::String);
    m << KVATUField(0xFB94, "clue", KVATUField::String);
    m << KVATUField(0x1235, "tail", KVATUField::String);
    const char* packed = m.GetBuffer();
    // Copied before the write, so the last check can show that masking worked on something other
    // than the message's own buffer.
    Bytes clear(packed, packed + m.GetBufferSize());

    KVATUTimeSnapshot now = at(kMarch7At010203);
    log.write(0, &m, 11, now);
    Bytes record = readTestFile(dir.file("bin.07")).substr(opening);
    // The header takes 16 bytes and the tag 2. Masking must not change the size, or the lengths
    // stored inside the message would no longer fit.
    ASSERT_EQ(record.size(), 16 + 2 + clear.size());
    Bytes logged = record.substr(18);

    Bytes expected = clear;
    auto mask = [&expected](const Bytes& value) {
        size_t at = expected.find(value);
        ASSERT_NE(at, Bytes::npos) << value;
        // One star replaces each byte, so "newpass" becomes seven stars and the fields after it
        // keep their places.
        expected.replace(at, value.size(), Bytes(value.size(), '*'));
    };
    mask("newpass");
    mask("again");
    mask("clue");
    // The enciphered buffer: its 7 bytes after the length.
    size_t buffer = Bytes(packed, packed + m.GetBufferSize()).find(u16(0xFF02) + Bytes(1, '\x89'));
    ASSERT_NE(buffer, Bytes::npos);
    // The value starts five bytes in, after a two-byte field number, one type byte and a two-byte
    // length.
    expected.replace(buffer + 5, 7, Bytes(7, '*'));
    EXPECT_EQ(logged, expected);
    EXPECT_NE(logged.find("user"), Bytes::npos);
    EXPECT_NE(logged.find("tail"), Bytes::npos);
    // The message itself is not touched.
    EXPECT_EQ(Bytes(m.GetBuffer(), m.GetBuffer() + m.GetBufferSize()), clear);
}

// A peer may nest lists as deep as a message holds (seven bytes a level); the
// password at the bottom is masked, on a thread whose stack is far smaller
// than a walk by recursion over every level would need.
TEST(BinaryMessageLog, DeeplyNestedPasswordsAreMaskedWithoutDeepRecursion)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At010203);
    KVATUBinaryMessageLog log("bin", dir.path(), "CL", "Srv");
    size_t opening = readTestFile(dir.file("bin.07")).size();

    Bytes nested = u16(0xFF02) + Bytes(1, '\x08') + "deepsecret" + Bytes(1, '\0');
    // Each turn puts seven bytes in front, so 8000 levels on the 14-byte password field come to
    // 56014 bytes, still within what a 16-bit length can hold.
    for (int level = 0; level < 8000; ++level)
        nested = u16(0x1234) + Bytes(1, '\x0F') + u16(1) + u16(static_cast<uint16_t>(nested.size())) + nested;
    KVATUByteStream inner(nested.data(), static_cast<unsigned int>(nested.size()), 1);
    KVATUMessage m(protocol(), 1, 0, 5);
    m << KVATUField(0xFF03, inner, KVATUField::NotCompressed);
    // The result is not used; calling it here keeps any packing it does off the small stack of the
    // thread below.
    m.GetBuffer();

    // The thread function captures nothing, so it can be passed to pthread_create, and it gets its
    // objects through this struct. The struct lives on this stack and stays valid because the
    // thread is joined before the test goes on.
    struct Job {
        KVATUBinaryMessageLog* log;
        KVATUMessage* message;
    } job{&log, &m};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 256 KiB shared by 8000 levels leaves about 32 bytes a level, too little for a call frame
    // each.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
    pthread_t writer;
    ASSERT_EQ(pthread_create(
                  &writer, &attr,
                  [](void* p) -> void* {
                      Job* j = static_cast<Job*>(p);
                      KVATUTimeSnapshot now = at(kMarch7At010203);
                      j->log->write(0, j->message, 11, now);
                      return nullptr;
                  },
                  &job),
              0);
    ASSERT_EQ(pthread_join(writer, nullptr), 0);
    pthread_attr_destroy(&attr);

    Bytes record = readTestFile(dir.file("bin.07")).substr(opening);
    EXPECT_EQ(record.find("deepsecret"), Bytes::npos);
    // Ten stars stand for the ten characters of the password, so it was masked and not merely left
    // out.
    EXPECT_NE(record.find("**********"), Bytes::npos);
}

TEST(BinaryMessageLog, RestartAppendsOnTheSameDayAndTruncatesAnOlderFile)
{
    KVTestDirectory dir;
    std::string path = dir.file("bin.07");
    KVTestClock clock(kMarch7At010203);
    {
        KVATUBinaryMessageLog first("bin", dir.path(), "CL", "Srv");
    }
    Bytes once = readTestFile(path);
    ASSERT_FALSE(once.empty());

    // An hour earlier is 00:02:03 on the same day, so the restarted log adds its opening records
    // to the file.
    setModifyTime(path, kMarch7At010203 - 3600);
    {
        KVATUBinaryMessageLog again("bin", dir.path(), "CL", "Srv");
    }
    EXPECT_EQ(readTestFile(path), once + once);

    // Left from the 7th of an earlier month.
    setModifyTime(path, kMarch7At010203 - 28 * 86400);
    {
        // Going back 28 days from 7 March 2026 gives 7 February, so the day number matches but the
        // date does not, and the file must be started afresh.
        KVATUBinaryMessageLog later("bin", dir.path(), "CL", "Srv");
    }
    EXPECT_EQ(readTestFile(path), once);
}

TEST(BinaryMessageLog, FirstWriteAfterMidnightStartsTheNextDayFile)
{
    KVTestDirectory dir;
    KVTestClock clock(kMarch7At235959);
    KVATUBinaryMessageLog log("bin", dir.path(), "CL", "Srv");
    std::filesystem::path old = dir.file("bin.08");
    {
        // This text must be gone afterwards, because the whole file is compared below.
        std::ofstream stale(old, std::ios::binary);
        stale << "from last month";
    }

    KVATUMessage m(protocol(), 1, 0, 5);
    m << KVATUField(0x1234, "abc", KVATUField::String);
    KVATUTimeSnapshot now = at(kMarch7At235959 + 2, 5);  // 00:00:01.005 on the 8th
    // The clock still says the 7th; the snapshot alone moves the log to the next file. After such
    // a change the opening record is followed directly by the message, without the name record
    // that construction adds.
    log.write(0, &m, 11, now);
    const char* packed = m.GetBuffer();
    EXPECT_EQ(readTestFile(dir.file("bin.08")),
              openRecord(2026, 2, 8, 0, 1005) + header(5, 24, 0, 1005) + u16(11) + Bytes(packed, packed + 22));
}

TEST(BinaryMessageLog, OpeningRecordCarriesTheUtcOffsetInHours)
{
    // The second case is 01:02:03 UTC less five hours, 20:02:03 on the 6th. The third is 06:32:03
    // local time, and its offset of five and a half hours is stored as 5.
    struct Case {
        const char* zone;
        int64_t seconds;
        uint16_t day;
        int16_t offset;
        uint32_t timeOfDay;
    } cases[] = {
        {"XST-10", 1772823600, 7, 10, 5 * 3600000},  // 05:00 local on the 7th, 19:00 UTC on the 6th
        {"XST+5", 1772845323, 6, -5, 20 * 3600000 + 2 * 60000 + 3000},
        {"XST-5:30", 1772845323, 7, 5, 6 * 3600000 + 32 * 60000 + 3000},
    };
    for (const Case& c : cases) {
        // Declared first so that the zone is set before the log is constructed and put back only
        // after the log is gone.
        LocalZone zone(c.zone);
        KVTestDirectory dir;
        KVTestClock clock(c.seconds);
        KVATUBinaryMessageLog log("bin", dir.path(), "CL", "Srv");
        char name[16];
        std::snprintf(name, sizeof name, "bin.%02u", static_cast<unsigned>(c.day));
        Bytes expected = openRecord(2026, 2, c.day, c.offset, c.timeOfDay);
        EXPECT_EQ(readTestFile(dir.file(name)).substr(0, expected.size()), expected) << c.zone;
    }
}

TEST(BinaryMessageLog, FailedOpeningIsReportedAndRetriedAtTheNextDay)
{
    KVCapturedErrors errors;
    // With another error log in place, the warning would not reach this fixture.
    if (!errors.installed())
        GTEST_SKIP() << "another error log is installed";
    KVTestDirectory dir;
    std::string missing = dir.file("later");
    KVTestClock clock(kMarch7At235959);
    KVATUBinaryMessageLog log("bin", missing, "CL", "Srv");
    KVATUMessage m(protocol(), 1, 0, 5);
    KVATUTimeSnapshot now = at(kMarch7At235959);
    log.write(0, &m, 11, now);  // nothing to write to, nothing reported again

    auto records = errors.records();
    // The one report comes from the constructor; the write on the same day adds none.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, KVATUErr::WARNING);
    EXPECT_EQ(records[0].text, "Cannot open binary message log \"" + missing + "/bin.07\"");

    std::filesystem::create_directory(missing);
    now = at(kMarch7At235959 + 1);
    // One second on it is the 8th, so the log tries to open a file again and now finds the
    // directory.
    log.write(0, &m, 11, now);
    EXPECT_EQ(readTestFile(missing + "/bin.08").substr(0, 4), u16(0x1ABC) + u16(1));
}

TEST(BinaryMessageLog, SnapshotConvertGivesFullYearsAndMonthsFromZero)
{
    LocalZone zone("XST-10");
    KVATUTimeSnapshot snapshot = at(1772823600);
    snapshot.convert();
    // The year is the full number, unlike the C library's count from 1900, while months still
    // start at zero.
    EXPECT_EQ(snapshot.local.tm_year, 2026);
    EXPECT_EQ(snapshot.local.tm_mon, 2);
    EXPECT_EQ(snapshot.local.tm_mday, 7);
    EXPECT_EQ(snapshot.local.tm_hour, 5);
    EXPECT_EQ(snapshot.gmt.tm_year, 2026);
    EXPECT_EQ(snapshot.gmt.tm_mday, 6);
    EXPECT_EQ(snapshot.gmt.tm_hour, 19);
    // This is in minutes and negative east of UTC, the opposite sign to the hours in the opening
    // record.
    EXPECT_EQ(snapshot.timezone, -600);
}

}  // namespace
