/*
 * Runs directory listing and file replacement against a fresh test directory and inspects the
 * result on disk. A replacement goes through open, write and commit: the bytes gather in a
 * temporary file beside the target, and commit renames it into place. Until then the target keeps
 * its old contents, and discarding or destroying the object removes the temporary file.
 */
#include "platform/directory.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(PlatformDirectory, ListsNamesIncludingDotEntries)
{
    KVTestDirectory dir;
    std::ofstream(dir.file("x")) << "1";
    std::vector<std::string> names;
    EXPECT_EQ(OMBXListDirectory(dir.path(), names), 0);
    // The system lists entries in no fixed order, so they are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "x"}));
    names.clear();
    EXPECT_EQ(OMBXListDirectory(dir.file("none"), names), ENOENT);
    EXPECT_EQ(OMBXListDirectory(dir.file("x"), names), ENOTDIR);
}

TEST(PlatformDirectory, ReplaceFileKeepsModeAndReplacesTheTargetOfALink)
{
    KVTestDirectory dir;
    std::string target = dir.file("real.ini");
    std::ofstream(target) << "old";
    // 0604 is a mode that a newly created file would hardly get by default, so finding it
    // afterwards shows that it was carried over from the old file.
    chmod(target.c_str(), 0604);
    std::filesystem::create_symlink(target, dir.file("link.ini"));

    EXPECT_EQ(OMBXReplaceFile(dir.file("link.ini"), "new contents"), OMBX_REPLACE_DONE);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(readTestFile(target), "new contents");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    size_t count = 0;
    // directory_iterator skips the dot entries, which leaves real.ini and link.ini to count.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 2u);  // no temporary file left behind

    EXPECT_EQ(OMBXReplaceFile(dir.file("no/such/dir/file"), "x"), OMBX_REPLACE_NO_TEMPORARY);
}

TEST(PlatformDirectory, ReplacementTouchesTheTargetOnlyWhenCommitted)
{
    KVTestDirectory dir;
    const std::string target = dir.file("data.bin");
    std::ofstream(target) << "old contents";
    chmod(target.c_str(), 0640);

    // Written, then discarded or dropped uncommitted: the target stays as it
    // was and no temporary file is left.
    for (bool explicitDiscard : {true, false}) {
        SCOPED_TRACE(explicitDiscard);
        // Declared inside the loop so that on the second pass the destructor meets a written but
        // uncommitted file.
        OMBXReplacementFile file;
        ASSERT_TRUE(file.open(target));
        EXPECT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("new", 3));
        EXPECT_EQ(2u, dir.entries().size());  // the target and its temporary file
        EXPECT_EQ("old contents", readTestFile(target));
        if (explicitDiscard) {
            file.discard();
            EXPECT_FALSE(file.isOpen());
        }
    }
    EXPECT_EQ((std::vector<std::string>{"data.bin"}), dir.entries());
    EXPECT_EQ("old contents", readTestFile(target));

    // Committed: the new bytes, with the target's permission bits.
    OMBXReplacementFile file;
    ASSERT_TRUE(file.open(target));
    // Zero bytes and 0xff show that the length decides what is written, not a terminator. The
    // array has no terminator of its own, so sizeof is 4 and the target ends up with 5 bytes after
    // the "b".
    const char binary[] = {'\0', '\xff', 'a', '\0'};
    ASSERT_TRUE(file.write(binary, sizeof binary));
    ASSERT_TRUE(file.write("b", 1));
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(std::string(binary, sizeof binary) + "b", readTestFile(target));
    struct stat st {};
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ((std::vector<std::string>{"data.bin"}), dir.entries());
    EXPECT_FALSE(file.commit());  // nothing open any more
}

TEST(PlatformDirectory, ReplacementOfANewFileGetsTheModeOfAFileCreatedThere)
{
    KVTestDirectory dir;
    // The mode of a new file depends on the umask, so a file made the ordinary way serves as the
    // yardstick instead of a fixed number.
    std::ofstream(dir.file("plain")) << "x";
    OMBXReplacementFile file;
    ASSERT_TRUE(file.open(dir.file("made")));
    ASSERT_TRUE(file.write("y", 1));
    ASSERT_TRUE(file.commit());
    struct stat plain {
    }, made{};
    ASSERT_EQ(0, stat(dir.file("plain").c_str(), &plain));
    ASSERT_EQ(0, stat(dir.file("made").c_str(), &made));
    EXPECT_EQ(plain.st_mode & 07777, made.st_mode & 07777);
    EXPECT_EQ("y", readTestFile(dir.file("made")));

    // Nowhere to create it, or no file named.
    EXPECT_FALSE(file.open(dir.file("no/such/dir/file")));
    EXPECT_FALSE(file.open(""));
    EXPECT_FALSE(file.isOpen());
    // A directory in the target's place: the rename fails, nothing is left.
    ASSERT_EQ(0, mkdir(dir.file("sub").c_str(), 0755));
    // Opening succeeds because the temporary file is made beside the target; the directory gets in
    // the way at the rename, so the failure shows in commit.
    ASSERT_TRUE(file.open(dir.file("sub")));
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("sub")));
    EXPECT_EQ((std::vector<std::string>{"made", "plain", "sub"}), dir.entries());
}

}  // namespace
