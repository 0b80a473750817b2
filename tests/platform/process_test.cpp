/*
 * Runs shell commands and checks that their output is appended to the string with line ends
 * removed.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformProcess, JoinsOutputLinesWithoutTheirEnds)
{
    std::string output = "kept:";
    EXPECT_TRUE(OMBXRunCommand("printf 'a\\r\\nb\\n\\nc\\n'", output, 100));
    EXPECT_EQ(output, "kept:abc");
}

TEST(PlatformProcess, StopsReadingAfterTheLimit)
{
    std::string output;
    // yes prints without end, so the call can return just because reading stops at the limit.
    EXPECT_TRUE(OMBXRunCommand("yes abc", output, 100));
    EXPECT_LE(output.size(), 100u);
    EXPECT_EQ(output.substr(0, 6), "abcabc");
}

}  // namespace
