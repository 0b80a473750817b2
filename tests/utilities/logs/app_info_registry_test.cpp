/*
 * Exercises a registry of twenty slots that holds application and library entries, prints them to
 * a stream and complains on standard error. Registering fills a slot, UnRegister frees slots by
 * name, and the destructor reports whatever is left. For that reason the tests remove their
 * entries before the registry goes out of scope, and several judge success by captured standard
 * error being empty.
 */
#include "utilities/logs/app_info_registry.h"

#include "utilities/logs/platform_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(AppInfoReg, VersionNumbersAndTexts)
{
    struct Case {
        unsigned int a, b, c, d;
        unsigned int value;
        const char* text;
    } cases[] = {
        {1, 4, 13, 0, 17042688u, "1.4.13.0"},
        {255, 255, 255, 255, 4294967295u, "255.255.255.255"},
        {0, 0, 0, 1, 1u, "0.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVAppInfoReg::GenerateVersionInt(c.a, c.b, c.c, c.d), c.value);
        EXPECT_EQ(KVAppInfoReg::GenerateVersionString(c.value), c.text);
    }
}

TEST(AppInfoReg, ApplicationGettersAndDefaultsForNullTexts)
{
    KVAppInfoReg reg;
    reg.RegisterLib("libOMBX", "1.4.13.0", "Mar  5 2026", "Client library");
    // A library alone does not count as the application: the getters stay null, the number is 0
    // and the short form prints nothing.
    EXPECT_EQ(reg.GetAppName(), nullptr);
    EXPECT_EQ(reg.GetAppDescription(), nullptr);
    EXPECT_EQ(reg.GetAppVersion(), nullptr);
    EXPECT_EQ(reg.GetAppVersionAsInt(), 0u);
    std::ostringstream shortForm;
    reg.DisplayAppDetails(shortForm, false);
    EXPECT_EQ(shortForm.str(), "");

    // The first application registered answers the getters, even with null texts; the later one
    // takes a slot but does not replace it.
    reg.RegisterApp(nullptr, nullptr, 7, nullptr, nullptr);
    reg.RegisterApp("second", "2.0", 2, "today", "later app");
    EXPECT_STREQ(reg.GetAppName(), "Name Unknown");
    EXPECT_STREQ(reg.GetAppVersion(), "Version Unknown");
    EXPECT_STREQ(reg.GetAppDescription(), "No Description");
    EXPECT_EQ(reg.GetAppVersionAsInt(), 7u);

    reg.SetNickName(KVATUString("nick"));
    EXPECT_EQ(reg.GetNickName(), "nick");
    CaptureStderr();
    // The entry registered with a null name is removed by its substitute text. Silence from all
    // three calls shows that each name was found, "second" included.
    reg.UnRegister("Name Unknown");
    reg.UnRegister("second");
    reg.UnRegister("libOMBX");
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(AppInfoReg, DisplayInFullAndShortLayouts)
{
    KVAppInfoReg reg;
    reg.RegisterLib("libOMBX", "1.4.13.0", "Mar  5 2026", "Client library");
    reg.RegisterApp("trader", "3.1", 0x03010000, "Mar  1 2026", "Trading desk");
    std::string platform = "(" + KVATUPlatformInfo::getBuildOS().std() + ", " +
                           KVATUPlatformInfo::getBuildCompiler().std() + ", " +
                           KVATUPlatformInfo::getBuildType().std() + ")";
    std::ostringstream full, brief;
    reg.DisplayAppDetails(full, true);
    reg.DisplayAppDetails(brief, false);
    // The application comes first although the library was registered before it, and it alone
    // carries the platform details.
    EXPECT_EQ(full.str(), "  Program Information\n\n"
                          "  Application trader (Trading desk) Version 3.1 built on Mar  1 2026 " +
                              platform + "\n" +
                              "  Library     libOMBX (Client library) Version 1.4.13.0 built on "
                              "Mar  5 2026 \n");
    EXPECT_EQ(brief.str(), "[trader (Trading desk) Version 3.1 built on Mar  1 2026 " + platform + "]\n\n");
    // The output is captured and dropped, as this test is not about removal.
    CaptureStderr();
    reg.UnRegister("trader");
    reg.UnRegister("libOMBX");
    GetCapturedStderr();
}

TEST(AppInfoReg, FullRegistryAndUnknownNamesReportOnStandardError)
{
    KVAppInfoReg reg;
    // Equal names are accepted and each takes its own slot, so twenty of them fill the registry.
    for (int i = 0; i < 20; ++i)
        reg.RegisterLib("same", "1", "d", "x");
    CaptureStderr();
    reg.RegisterLib("extra", "1", "d", "x");
    // A refused null name is reported as an empty one, not as "Name Unknown".
    reg.RegisterApp(nullptr, "1", 1, "d", "x");
    EXPECT_EQ(GetCapturedStderr(), "AppInfoReg: Insufficent space to register [extra]\n"
                                   "AppInfoReg: Insufficent space to register []\n");
    EXPECT_EQ(reg.GetAppName(), nullptr);

    CaptureStderr();
    reg.UnRegister("same");  // all twenty go at once
    reg.UnRegister("same");
    reg.UnRegister(nullptr);
    EXPECT_EQ(GetCapturedStderr(), "AppInfoReg: Cannot remove entry [same] as name invalid\n"
                                   "AppInfoReg: Cannot remove entry [] as name invalid\n");
    reg.RegisterLib("again", "1", "d", "x");  // a slot is free again
    CaptureStderr();
    // Silent removal is the proof that "again" got a slot.
    reg.UnRegister("again");
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(AppInfoReg, EntriesStillRegisteredAreReportedAtDestruction)
{
    // Capture has to start before the inner block, because the destructor writes at its closing
    // brace.
    CaptureStderr();
    {
        KVAppInfoReg reg;
        reg.RegisterApp("app", "1", 1, "d", "x");
        reg.RegisterLib("lib", "1", "d", "x");
    }
    EXPECT_EQ(GetCapturedStderr(), "AppInfoReg: appis still registered\nAppInfoReg: libis still registered\n");
}

TEST(AppInfoReg, InstanceIsOneRegistry) { EXPECT_EQ(&KVAppInfoReg::Instance(), &KVAppInfoReg::Instance()); }

}  // namespace
