/*
 * Pins down, mostly on plain strings, which file names count as staying inside a root and how
 * paths are joined, compared and resolved.
 */
#include "engine/logins/ftx_paths.h"

#include <gtest/gtest.h>

// Only a whole ".." component is refused, after either kind of slash, so "..a" and "a/..." pass. A
// drive is one letter and a colon: "C:x" fails, "1:x" and "ab:c" pass.
TEST(FtxPaths, ConfinesOnlyRelativeNamesWithoutParentComponents)
{
    const struct {
        const char* name;
        bool confined;
    } cases[] = {
        {nullptr, false}, {"", false},      {"..", false},       {"../x", false}, {"a/../b", false},
        {"a/..", false},  {"..\\x", false}, {"a\\..\\b", false}, {"/etc", false}, {"\\x", false},
        {"C:x", false},   {"z:", false},    {"a.txt", true},     {".", true},     {"sub/a.txt", true},
        {"..a", true},    {"a..", true},    {"a/...", true},     {"1:x", true},   {"ab:c", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVATIFTXIsConfinedName(c.name), c.confined) << (c.name ? c.name : "(null)");
}

TEST(FtxPaths, JoinsWithOneSeparator)
{
    EXPECT_EQ(KVATIFTXJoinPath(".", "a"), "./a");
    EXPECT_EQ(KVATIFTXJoinPath("dir/", "a"), "dir/a");
    EXPECT_EQ(KVATIFTXJoinPath("dir\\", "a"), "dir\\a");
    EXPECT_EQ(KVATIFTXJoinPath("", "a"), "/a");
}

// "/rest" begins with the text "/r" but is another directory, so comparing prefixes alone would be
// wrong.
TEST(FtxPaths, ContainmentIsByWholeComponents)
{
    EXPECT_TRUE(KVATIFTXIsWithin("/r", "/r"));
    EXPECT_TRUE(KVATIFTXIsWithin("/r", "/r/a"));
    EXPECT_FALSE(KVATIFTXIsWithin("/r", "/rest"));
    EXPECT_FALSE(KVATIFTXIsWithin("/r", "/"));
    EXPECT_TRUE(KVATIFTXIsWithin("/", "/etc"));
}

TEST(FtxPaths, EntryWithoutLastComponentIsRefused)
{
    std::string resolved;
    for (const char* path : {"", "x/", "x/.", "x/.."})
        EXPECT_FALSE(KVATIFTXResolveEntryWithin("/", path, resolved)) << path;
}
