/*
 * Checks file status, directory calls, environment lookup, path helpers and the chunked input file
 * against real files in a test directory. The calls that make, remove or change directories answer
 * 0 or an errno value, while the queries answer true or false. The input file keeps its end and
 * failure flags between reads, so a reader loops until one of them is set.
 */
#include "platform/files.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(Files, StatusOfFilesAndDirectories)
{
    KVTestDirectory dir;
    {
        // The inner block closes the stream, so the five bytes are flushed before the size is
        // asked for.
        std::ofstream out(dir.file("f"));
        out << "12345";
    }
    OMBXFileStatus status;
    ASSERT_TRUE(OMBXGetFileStatus(dir.file("f"), status));
    EXPECT_EQ(status.size, 5u);
    EXPECT_TRUE(status.isRegularFile);
    EXPECT_FALSE(status.isDirectory);
    EXPECT_GT(status.modifyTime, 0);
    EXPECT_TRUE(OMBXIsDirectory(dir.path()));
    EXPECT_FALSE(OMBXIsDirectory(dir.file("f")));
    EXPECT_TRUE(OMBXPathExists(dir.file("f")));
    EXPECT_FALSE(OMBXPathExists(dir.file("missing")));
    EXPECT_FALSE(OMBXGetFileStatus(dir.file("missing"), status));
    EXPECT_TRUE(OMBXAccess(dir.file("f"), OMBX_ACCESS_READ | OMBX_ACCESS_WRITE));
    EXPECT_FALSE(OMBXAccess(dir.file("missing"), OMBX_ACCESS_EXISTS));
}

TEST(Files, MakeAndRemoveReportErrno)
{
    KVTestDirectory dir;
    std::string sub = dir.file("sub");
    EXPECT_EQ(OMBXMakeDirectory(sub), 0);
    EXPECT_EQ(OMBXMakeDirectory(sub), EEXIST);
    EXPECT_EQ(OMBXRemoveFile(dir.file("missing")), ENOENT);
    EXPECT_EQ(OMBXRemoveDirectory(sub), 0);
    EXPECT_EQ(OMBXRemoveDirectory(sub), ENOENT);

    std::string before;
    // The working directory belongs to the whole process, so it is saved here and restored below;
    // otherwise later tests would run from the test directory.
    ASSERT_TRUE(OMBXCurrentDirectory(before));
    EXPECT_EQ(OMBXChangeDirectory(dir.path()), 0);
    std::string now;
    ASSERT_TRUE(OMBXCurrentDirectory(now));
    EXPECT_TRUE(OMBXIsDirectory(now));
    EXPECT_EQ(OMBXChangeDirectory(before), 0);
    EXPECT_EQ(OMBXChangeDirectory(dir.file("missing")), ENOENT);
}

TEST(Files, EnvironmentAndPathHelpers)
{
    setenv("OMBX_FILES_TEST", "value", 1);
    std::string value;
    EXPECT_TRUE(OMBXGetEnvironment("OMBX_FILES_TEST", value));
    EXPECT_EQ(value, "value");
    unsetenv("OMBX_FILES_TEST");
    EXPECT_FALSE(OMBXGetEnvironment("OMBX_FILES_TEST", value));
    EXPECT_FALSE(OMBXGetEnvironment(nullptr, value));

    // A slash is added when the directory is neither empty nor already ends in one. An empty
    // directory leaves the name alone, so "app.05" does not turn into "/app.05".
    struct Case {
        const char* dir;
        const char* name;
        const char* joined;
    } joins[] = {{"logs", "app.05", "logs/app.05"},
                 {"logs/", "app.05", "logs/app.05"},
                 {"", "app.05", "app.05"},
                 {".", "app.05", "./app.05"}};
    for (const Case& c : joins)
        EXPECT_EQ(OMBXJoinPath(c.dir, c.name), c.joined);

    // One carriage return at most is dropped: "\r\r" keeps its first.
    struct Line {
        const char* in;
        const char* out;
    } lines[] = {{"true\r", "true"}, {"true", "true"}, {"\r\r", "\r"}, {"", ""}};
    for (const Line& l : lines) {
        std::string s = l.in;
        OMBXDropTrailingCarriageReturn(s);
        EXPECT_EQ(s, l.out);
    }
}

// Reads as the C library's streams do: the end is flagged only by the read
// that meets it, so a file read in chunks of exactly its size needs one more
// read, of nothing, to flag it.
TEST(Files, InputFileFlagsTheEndOnTheReadThatMeetsIt)
{
    KVTestDirectory dir;
    std::ofstream(dir.file("ten"), std::ios::binary) << "0123456789";
    // With chunks of 4 the third read gets 2 bytes and meets the end by coming up short. With
    // chunks of 5 the second read is still full, so a third one of 0 bytes is needed. A chunk of
    // 64 meets the end on its first read.
    struct Case {
        size_t chunk;
        std::vector<size_t> reads;  // bytes of each read until the end is flagged
    } cases[] = {{4, {4, 4, 2}}, {5, {5, 5, 0}}, {10, {10, 0}}, {64, {10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chunk);
        OMBXInputFile in;
        ASSERT_TRUE(in.open(dir.file("ten")));
        uint64_t size = 0;
        ASSERT_TRUE(in.size(size));
        EXPECT_EQ(10u, size);
        std::vector<size_t> reads;
        std::string bytes;
        std::vector<char> buffer(c.chunk);
        // The longest expected case takes three reads; the limit of 10 stops the loop if the end
        // is never flagged.
        while (!in.atEnd() && !in.failed() && reads.size() < 10) {
            const size_t n = in.read(buffer.data(), buffer.size());
            reads.push_back(n);
            bytes.append(buffer.data(), n);
        }
        EXPECT_EQ(c.reads, reads);
        EXPECT_EQ("0123456789", bytes);
        EXPECT_FALSE(in.failed());
    }
}

TEST(Files, InputFileThatCannotBeReadSaysSo)
{
    KVTestDirectory dir;
    OMBXInputFile in;
    EXPECT_FALSE(in.open(dir.file("missing")));
    EXPECT_FALSE(in.isOpen());
    uint64_t size = 7;
    EXPECT_FALSE(in.size(size));
    char c = 0;
    EXPECT_EQ(0u, in.read(&c, 1));

    // A directory opens but every read fails.
    ASSERT_TRUE(in.open(dir.path()));
    EXPECT_EQ(0u, in.read(&c, 1));
    EXPECT_TRUE(in.failed());
    // Closing clears the failure flag as well as the handle.
    in.close();
    EXPECT_FALSE(in.isOpen());
    EXPECT_FALSE(in.failed());
}

}  // namespace
