#include "platform/directory.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

TEST(PlatformDirectory, ListsNamesIncludingDotEntries)
{
    KVTestDirectory dir;
    std::ofstream(dir.file("x")) << "1";
    std::vector<std::string> names;
    EXPECT_EQ(OMBXListDirectory(dir.path(), names), 0);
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
    chmod(target.c_str(), 0604);
    std::filesystem::create_symlink(target, dir.file("link.ini"));

    EXPECT_EQ(OMBXReplaceFile(dir.file("link.ini"), "new contents"), OMBX_REPLACE_DONE);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(readTestFile(target), "new contents");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, 2u); // no temporary file left behind

    EXPECT_EQ(OMBXReplaceFile(dir.file("no/such/dir/file"), "x"), OMBX_REPLACE_NO_TEMPORARY);
}

} // namespace
