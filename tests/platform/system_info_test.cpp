/*
 * Asks the real system for its name, host and processor count, then repeats the name and host
 * queries with a failing source installed, to show that answers come from whichever source is set.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemInfo, SystemAnswersItsNameAndHost)
{
    OMBXSystemName name;
    ASSERT_TRUE(OMBXGetSystemName(name));
    EXPECT_EQ(name.sysname, "Linux");
    EXPECT_FALSE(name.release.empty());
    EXPECT_FALSE(name.machine.empty());
    std::string host;
    int error = -1;
    // error starts at -1, so finding 0 shows that success overwrites it.
    ASSERT_TRUE(OMBXGetHostName(host, error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(host.empty());
    EXPECT_GT(OMBXProcessId(), 0);
    EXPECT_GE(OMBXProcessorCount(), 1);
}

// Fails both queries and sets an error number that the caller has to receive unchanged.
class NoHost : public OMBXSystemInfoSource {
public:
    bool systemName(OMBXSystemName&) const override { return false; }
    bool hostName(std::string&, int& error) const override
    {
        error = 22;
        return false;
    }
};

TEST(SystemInfo, InstalledSourceAnswersUntilRemoved)
{
    NoHost fake;
    OMBXSystemInfoSource* before = OMBXSetSystemInfoSource(&fake);
    OMBXSystemName name;
    EXPECT_FALSE(OMBXGetSystemName(name));
    std::string host;
    int error = 0;
    EXPECT_FALSE(OMBXGetHostName(host, error));
    EXPECT_EQ(error, 22);
    // Put back before fake goes out of scope.
    EXPECT_EQ(OMBXSetSystemInfoSource(before), &fake);
    EXPECT_TRUE(OMBXGetSystemName(name));
}

}  // namespace
