/*
 * Checks the build texts and the one-line platform description, with a fake source standing in for
 * the system. The source is shared by the whole process, so tests that install the fake put the
 * former one back before the local object goes.
 */
#include "utilities/logs/platform_description.h"

#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Answers fixed texts and counts how often it is asked.
class FakeSystem : public OMBXSystemInfoSource {
public:
    bool systemName(OMBXSystemName& name) const override
    {
        ++asked;
        name.sysname = "Linux";
        name.release = "6.1.0";
        // The tab and the newline must each become a space. With the separator that follows, this
        // gives the two spaces before "x86_64" in the expected text.
        name.version = "#1 SMP\tPREEMPT\n";
        name.machine = "x86_64";
        return true;
    }
    bool hostName(std::string& host, int& error) const override
    {
        if (!hostKnown) {
            error = 14;
            return false;
        }
        host = "tradehost";
        return true;
    }
    // Mutable because the methods that answer are const; only systemName() adds to it.
    mutable int asked = 0;
    bool hostKnown = true;
};

TEST(PlatformInfo, BuildTextsAreSet)
{
    EXPECT_TRUE(KVATUPlatformInfo::hasBuildInfo());
    EXPECT_EQ(KVATUPlatformInfo::getBuildOS(), "Linux");
    EXPECT_FALSE(KVATUPlatformInfo::getBuildCompiler().empty());
    EXPECT_FALSE(KVATUPlatformInfo::getBuildType().empty());
}

TEST(PlatformInfo, DescriptionIsOneLineEndingInTheHost)
{
    FakeSystem fake;
    OMBXSystemInfoSource* before = OMBXSetSystemInfoSource(&fake);
    EXPECT_EQ(KVATUPlatformInfo::buildPlatformDescription(), "Linux 6.1.0 #1 SMP PREEMPT  x86_64 [tradehost]");
    fake.hostKnown = false;
    EXPECT_EQ(KVATUPlatformInfo::buildPlatformDescription(), "Linux 6.1.0 #1 SMP PREEMPT  x86_64 [unknown]");
    OMBXSetSystemInfoSource(before);
}

TEST(PlatformInfo, DescriptionIsBuiltOnce)
{
    FakeSystem fake;
    OMBXSystemInfoSource* before = OMBXSetSystemInfoSource(&fake);
    const KVATUString& first = KVATUPlatformInfo::getPlatformDescription();
    const KVATUString& second = KVATUPlatformInfo::getPlatformDescription();
    OMBXSetSystemInfoSource(before);
    EXPECT_EQ(&first, &second);
    // Not exactly one: the text may already have been built earlier in the process, and then the
    // fake is not asked at all.
    EXPECT_LE(fake.asked, 1);
    EXPECT_EQ(first.std().back(), ']');
    EXPECT_NE(first.std().find(" ["), std::string::npos);
    EXPECT_EQ(first.std().find_first_of("\r\n\t"), std::string::npos);
}

}  // namespace
