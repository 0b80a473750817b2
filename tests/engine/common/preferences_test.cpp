/*
 * Checks how the process-wide preferences take their settings from a profile, from defaults and
 * from direct calls. Most tests write a small profile into the test's directory, load it and read
 * the settings back through the getters; a table of keys drives the checks of defaults and
 * accepted forms. Loads build on one another within a test, since some settings return to their
 * default when a key is absent while others keep their last value. The later tests cover the
 * choice of profile file and the reading and writing of single strings in it.
 */
#include "engine/common/preferences.h"

#include "engine/common/api_topics.h"
#include "protocol/trading/notify_message.h"
#include "support/api_process_test_support.h"
#include "support/error_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The preferences are process-wide: every test has a process of its own.
class Preferences : public KVApiProcessTest {
protected:
    KVATIPreferences& preferences = KVATIPreferences::instance();

    // Writes the profile and loads it.
    void load(const std::string& text, const std::string& name = "test.ini")
    {
        // The path returned by writeFile is a temporary that lives until loadProfile returns, so
        // the pointer is good for the call only.
        preferences.loadProfile(writeFile(name, text).c_str());
    }
};

using Reader = std::function<std::string(const KVATIPreferences&)>;

std::string text(const KVATUString& s) { return s.c_str(); }

// One profile key: where it is read from, what it is read into, its default,
// and values with the setting each gives.
struct Key {
    const char* section;
    const char* key;
    // Turns a setting of whatever type into text, so that numbers and flags fit in one table.
    Reader read;
    std::string fallback;
    // The values are loaded in this order without a reset between them, so an entry may depend on
    // the one before it.
    std::vector<std::pair<const char*, std::string>> values;
};

std::vector<Key> profileKeys()
{
    using P = const KVATIPreferences&;
    const auto flag = [](bool on) { return std::string(on ? "on" : "off"); };
    const auto number = [](unsigned int n) { return std::to_string(n); };
    // Boolean texts count only when they say "true", in any case.
    const std::vector<std::pair<const char*, std::string>> trueText = {
        {"true", "on"}, {"TRUE", "on"}, {"yes", "off"}, {"1", "off"}, {"on", "off"}};
    // Numbers are read from their leading digits: "12abc" gives 12, while "x5" has none and gives
    // the default 20. An unusable value goes back to the default and not to the previous setting:
    // "abc" after "12abc" gives 1, and "bogus" after "error" gives level 1. The exception is
    // logBinaryMessages, where "maybe" appears twice, once after "yes" and once after "off", to
    // show that it keeps either state.
    return {
        {"Logging",
         "level",
         [](P p) { return std::to_string(p.errorLogLevel()); },
         "1",
         {{"warning", "2"}, {"DEBUG", "0"}, {"Fatal", "4"}, {"error", "3"}, {"bogus", "1"}}},
        {"Logging",
         "count",
         [&](P p) { return number(p.errorLogCount()); },
         "1",
         {{"3", "3"}, {"12abc", "12"}, {"abc", "1"}}},
        {"Logging", "kBytes", [&](P p) { return number(p.errorLogkBytes()); }, "128", {{"64", "64"}, {"x", "128"}}},
        {"TransactionLog", "count", [&](P p) { return number(p.transLogCount()); }, "1", {{"7", "7"}, {"", "1"}}},
        {"TransactionLog",
         "kBytes",
         [&](P p) { return number(p.transLogkBytes()); },
         "1024",
         {{"2048", "2048"}, {"many", "1024"}}},
        // Any of the usual words; another text keeps the setting.
        {"TransactionLog",
         "logBinaryMessages",
         [&](P p) { return flag(p.logBinaryMessages()); },
         "off",
         {{"yes", "on"}, {"maybe", "on"}, {"off", "off"}, {"maybe", "off"}}},
        {"Compatibility", "useLegacyLoginFormat", [&](P p) { return flag(p.compatibilityLegacyLoginFormat()); }, "off",
         trueText},
        {"Features", "MonitorCPUUsage", [&](P p) { return flag(p.monitorCPUUsage()); }, "off", trueText},
        {"Features", "LogMarketDataMessagesOnExecuted", [&](P p) { return flag(p.logMktDataDuringTrade()); }, "off",
         trueText},
        {"Features", "LogMessageTimes", [&](P p) { return flag(p.logMessageTimes()); }, "off", trueText},
        {"Features", "SanityCheck", [&](P p) { return flag(p.featuresSanityCheck()); }, "off", trueText},
        {"Features", "LogFailedMessages", [&](P p) { return flag(p.featuresLogFailedMessages()); }, "off", trueText},
        {"Features",
         "OOBMarketDataCache",
         [&](P p) { return flag(p.OOBMarketDataCacheEnabled()); },
         "on",
         {{"false", "off"}, {"True", "on"}, {"no", "off"}}},
        {"Features", "AllMarketDataCache", [&](P p) { return flag(p.AllMarketDataCacheEnabled()); }, "off", trueText},
        {"Features", "ProxyStrictlyHTTP", [&](P p) { return flag(p.proxyCommandStrictlyHTTP()); }, "off", trueText},
        {"Features", "ProxyLineFeedHTTP", [&](P p) { return flag(p.proxyCommandLineFeedHTTP()); }, "off", trueText},
        {"Features",
         "LogMarketDataTimeSpan",
         [&](P p) { return number(p.logMktDataDuringTradeTimespan()); },
         "2000",
         {{"150", "150"}, {"soon", "2000"}}},
        {"Performance",
         "receiveBufferSize",
         [&](P p) { return number(p.performanceReceiveBufferSize()); },
         "0",
         {{"65536", "65536"}, {"big", "0"}}},
        {"Performance",
         "warnLimitInboundQ",
         [&](P p) { return number(p.warnLimitInboundQ()); },
         "40",
         {{"100", "100"}, {"-", "40"}}},
        {"Performance",
         "warnLimitOutboundQ",
         [&](P p) { return number(p.warnLimitOutboundQ()); },
         "20",
         {{"5", "5"}, {"x5", "20"}}},
        {"Performance",
         "warnTimeInboundQ",
         [&](P p) { return number(p.warnTimeInInboundQ()); },
         "500",
         {{"250", "250"}, {"later", "500"}}},
    };
}

}  // namespace

TEST_F(Preferences, WithoutAProfileEverySettingHasItsDefault)
{
    // The file does not exist, and loading it must still leave a complete set of defaults rather
    // than fail.
    preferences.loadProfile(directory().file("missing.ini").c_str());
    for (const Key& k : profileKeys())
        EXPECT_EQ(k.fallback, k.read(preferences)) << k.section << " " << k.key;
    EXPECT_EQ("OMBX_log", text(preferences.errorLogName()));
    EXPECT_EQ(".", text(preferences.errorLogDir()));
    EXPECT_EQ("OMBX_transaction", text(preferences.transLogName()));
    EXPECT_EQ("OMBX_bin", text(preferences.transLogBinName()));
    EXPECT_EQ(".", text(preferences.transLogDir()));
    EXPECT_EQ(0u, preferences.topicValues().entryCount);
    // From here on come settings that are absent from the key table; 0x8000 is 32768.
    EXPECT_EQ(0x8000u, preferences.fileTransferBufferSize());
    EXPECT_EQ(1u, preferences.allowFileUpload());
    EXPECT_FALSE(preferences.allTradesFeedEnabled());
    EXPECT_FALSE(preferences.hivecoreSupportEnabled());
    EXPECT_FALSE(preferences.multiUserDecodeEnabled());
    EXPECT_TRUE(preferences.getApplicationPaths().empty());
    // A process that uses the preferences never warns about decoding a
    // message built for sending.
    EXPECT_TRUE(KVATPNotifyMessage::gs_NotifiedPerformanceWarning);
}

TEST_F(Preferences, EveryProfileKeyIsReadWithItsDefaultAndItsForms)
{
    for (const Key& k : profileKeys()) {
        SCOPED_TRACE(std::string(k.section) + " " + k.key);
        // The section without the key.
        load("[" + std::string(k.section) + "]\nunrelated=1\n");
        // A section that is present without the key is a case of its own, apart from a missing
        // profile. It must give the default as well.
        EXPECT_EQ(k.fallback, k.read(preferences));
        for (const auto& value : k.values) {
            // For the first key and value this writes "[Logging]", then "level=warning", and
            // expects "2".
            load("[" + std::string(k.section) + "]\n" + k.key + "=" + value.first + "\n");
            EXPECT_EQ(value.second, k.read(preferences)) << "value \"" << value.first << "\"";
        }
    }
}

TEST_F(Preferences, NamesAndDirectoriesAreReadAndKeptWhereTheProfileGivesNone)
{
    // The blanks after "errors" are there to be trimmed from the name.
    load("[Logging]\nname=errors  \ndir=/var/log/ombx\n[TransactionLog]\nname=trades\ntransBinName=wire\n");
    EXPECT_EQ("errors", text(preferences.errorLogName()));
    EXPECT_EQ("/var/log/ombx", text(preferences.errorLogDir()));
    // The transaction log has no directory key of its own.
    EXPECT_EQ("/var/log/ombx", text(preferences.transLogDir()));
    EXPECT_EQ("trades", text(preferences.transLogName()));
    EXPECT_EQ("wire", text(preferences.transLogBinName()));

    // This profile has a Logging section without name or dir, and no TransactionLog section.
    // Unlike the levels and counts in the table, names and directories then keep what the earlier
    // load gave them.
    load("[Logging]\nlevel=ERROR\n");
    EXPECT_EQ("errors", text(preferences.errorLogName()));
    EXPECT_EQ("/var/log/ombx", text(preferences.transLogDir()));
    EXPECT_EQ("trades", text(preferences.transLogName()));
}

TEST_F(Preferences, TopicSectionIsTakenWholeAndEmptiedByTheNextLoad)
{
    load("[TopicLog]\nBEAT=on\noutput=console\nFLOW=yes\n");
    const KVATIPreferences::TopicValues& topics = preferences.topicValues();
    // All three lines count, "output" included: the section is stored as plain name and value
    // pairs.
    EXPECT_EQ(3u, topics.entryCount);
    KVATUString value;
    ASSERT_TRUE(topics.findValue("FLOW", value));
    EXPECT_EQ("yes", text(value));

    // A profile without a TopicLog section clears the entries, so topics of an earlier profile do
    // not stay in force.
    load("[Logging]\nlevel=INFO\n");
    EXPECT_EQ(0u, preferences.topicValues().entryCount);
}

TEST_F(Preferences, MarketDataCachesStayProgrammaticUntilAProfileHasFeatures)
{
    // Both values are the opposite of the defaults, on for the first and off for the second, so a
    // load that wrongly reset them would show.
    preferences.enableOOBMarketDataCache(false);
    preferences.enableAllMarketDataCache(true);
    load("[Performance]\nwarnLimitInboundQ=10\n");
    EXPECT_FALSE(preferences.OOBMarketDataCacheEnabled());
    EXPECT_TRUE(preferences.AllMarketDataCacheEnabled());

    // A Features section without the keys turns the first on and the other off.
    load("[Features]\nSanityCheck=true\n");
    EXPECT_TRUE(preferences.OOBMarketDataCacheEnabled());
    EXPECT_FALSE(preferences.AllMarketDataCacheEnabled());
}

TEST_F(Preferences, ProgrammaticSettingsSurviveAReload)
{
    preferences.enableAllTradesFeed();
    preferences.enableHivecoreSupport();
    preferences.enableMultiUserDecode(true);
    preferences.enableFileUpload(false);
    preferences.setFileTransferBufferSize(4096);
    // The profile has a Features section on purpose, as that is the one that resets the market
    // data caches; the settings made by the calls above must come through it unchanged.
    load("[Features]\nSanityCheck=true\n");
    EXPECT_TRUE(preferences.allTradesFeedEnabled());
    EXPECT_TRUE(preferences.hivecoreSupportEnabled());
    EXPECT_TRUE(preferences.multiUserDecodeEnabled());
    EXPECT_EQ(0u, preferences.allowFileUpload());
    EXPECT_EQ(4096u, preferences.fileTransferBufferSize());
}

TEST_F(Preferences, LegacyLoginFormatIsAnnouncedOnTheInterfaceTopic)
{
    std::ostringstream lines;
    // The output is redirected before the load because the line is written while the profile is
    // being read.
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &lines, false);
    load("[Compatibility]\nuseLegacyLoginFormat=true\n");
    // The topic log was given a pointer to the local stream, so it is sent back to the console
    // before the stream goes out of scope.
    KVTopicLog::SetOutput(KVTopicLog::CONSOLE, nullptr, false);
    EXPECT_NE(std::string::npos, lines.str().find("[OMBX] Using Legacy Login Format"));
}

TEST_F(Preferences, ProfileNameWinsOverTheEnvironmentWhichWinsOverTheDefaultName)
{
    // Each file carries its own limit, 1, 2 or 3, so the number read back tells which of them was
    // loaded. All three exist from the start, so every result is a matter of precedence and not of
    // a missing file.
    const std::string named = writeFile("named.ini", "[Performance]\nwarnLimitInboundQ=1\n");
    const std::string fromEnvironment = writeFile("environment.ini", "[Performance]\nwarnLimitInboundQ=2\n");
    writeFile("ombrixapi.ini", "[Performance]\nwarnLimitInboundQ=3\n");
    setenv("OMBRIX_API_INI", fromEnvironment.c_str(), 1);

    const struct {
        const char* name;
        unsigned int limit;
    } rows[] = {{named.c_str(), 1}, {"", 2}, {nullptr, 2}};
    // The first row wins although the variable is set. An empty name and a null one both count as
    // no name and fall through to the variable.
    for (const auto& row : rows) {
        preferences.loadProfile(row.name);
        EXPECT_EQ(row.limit, preferences.warnLimitInboundQ()) << (row.name ? row.name : "null");
    }
    // An empty variable counts as none: the profile of the current directory.
    setenv("OMBRIX_API_INI", "", 1);
    preferences.loadProfile(nullptr);
    EXPECT_EQ(3u, preferences.warnLimitInboundQ());
}

TEST_F(Preferences, ProfileStringsWithoutAProfileComeFromTheDefault)
{
    preferences.loadProfile(directory().file("missing.ini").c_str());
    const struct {
        const char* fallback;
        unsigned int length;
        const char* placed;
        unsigned int result;
    } rows[] = {
        {"abc", 10, "abc", 3},
        {nullptr, 10, "", 0},
        // At most length - 1 characters and the terminator.
        {"abcdefghij", 4, "abc", 3},
        {"abc", 1, "", 0},
    };
    for (const auto& row : rows) {
        char buffer[16];
        // The fill makes leftovers visible: without a terminator after the copied text, the
        // comparison would run on into the x characters.
        std::memset(buffer, 'x', sizeof buffer);
        // The result is the number of characters placed, without the terminator. For "abcdefghij"
        // and a length of 4 that is 3, and for a length of 1 only the terminator fits, giving 0.
        EXPECT_EQ(row.result, preferences.getProfileString("S", "k", row.fallback, buffer, row.length));
        EXPECT_STREQ(row.placed, buffer) << (row.fallback ? row.fallback : "null") << " " << row.length;
    }
    char untouched[2] = {'x', 'y'};
    // With a length of 0 there is no room even for a terminator, so the buffer must not be
    // touched.
    EXPECT_EQ(0u, preferences.getProfileString("S", "k", "abc", untouched, 0));
    EXPECT_EQ('x', untouched[0]);
    // Writing without a profile does nothing.
    preferences.setProfileString("S", "k", "v");
    // The empty directory also shows that loading the missing profile did not create it.
    EXPECT_EQ(std::vector<std::string>{}, directory().entries());
}

TEST_F(Preferences, ProfileStringsAreReadAndWrittenInTheLoadedProfile)
{
    const std::string path = writeFile("app.ini", "[Desk]\nname=  rates  \n");
    preferences.loadProfile(path.c_str());
    char buffer[32];
    // Blanks on both sides of the value are dropped, leaving the 5 characters of "rates".
    EXPECT_EQ(5u, preferences.getProfileString("Desk", "name", "none", buffer, sizeof buffer));
    EXPECT_STREQ("rates", buffer);
    EXPECT_EQ(4u, preferences.getProfileString("Desk", "colour", "none", buffer, sizeof buffer));
    EXPECT_STREQ("none", buffer);
    // With a profile loaded, a missing key and a null default raise an error, whereas without a
    // profile the same null default gives an empty string.
    const KVThrown missing = ErrorOf([&] { preferences.getProfileString("Desk", "colour", nullptr, buffer, 32); });
    ASSERT_TRUE(missing.thrown);
    EXPECT_EQ(0u, missing.text.find("Failed to get")) << missing.text;

    // The new value goes to the file at once and is found by the next read without another load.
    preferences.setProfileString("Desk", "colour", "blue");
    EXPECT_NE(std::string::npos, readTestFile(path).find("colour=blue"));
    // The default is null again, so this call would throw if the key just written were not found.
    EXPECT_EQ(4u, preferences.getProfileString("Desk", "colour", nullptr, buffer, sizeof buffer));
    EXPECT_STREQ("blue", buffer);
}

TEST_F(Preferences, ApplicationPathsTakeSlashesAndKeepDuplicates)
{
    preferences.addApplicationPath("C:\\data\\inbound");
    preferences.addApplicationPath("/srv/files");
    preferences.addApplicationPath("/srv/files");
    // Backslashes become forward slashes, and the paths stay in the order they were added. The
    // repeated path is listed twice, so a caller must not take the entries as unique.
    const std::vector<std::string> expected = {"C:/data/inbound", "/srv/files", "/srv/files"};
    EXPECT_EQ(expected, preferences.getApplicationPaths());
}
