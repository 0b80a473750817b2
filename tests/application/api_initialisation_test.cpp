/*
 * Checks how the first qualifying API call sets up the logs, the topic settings and the profile,
 * and what happens when that set-up fails or is tried again. A test writes its profile or chooses
 * a directory first, then makes an exported call that triggers the initialisation, and then looks
 * at the files, the last error and the pending state. Many tests open a session on "sm:0", an
 * address without a port: KVATI_ERR_BAD_ADDRESS then means that the initialisation went through
 * and only the address was refused, so no server is needed. The order matters, since settings
 * written after a successful run have no effect.
 */
#include "application/api_initialisation.h"

#include "api/ombx_api_cpp.h"
#include "engine/common/api_topics.h"
#include "engine/common/preferences.h"
#include "support/api_process_test_support.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The initialisation is once per process: every test has a process of its own.
class ApiInitialisation : public KVApiProcessTest {
protected:
    // Makes a subdirectory of the test's directory and answers its path.
    std::string makeDirectory(const std::string& name) const
    {
        // A directory that already exists is not an error for create_directory; other failures
        // throw and so fail the test.
        const std::string path = directory().file(name);
        std::filesystem::create_directory(path);
        return path;
    }
    // Finds the log by the start of its name. The result is an empty string when there is no such
    // file, which the tests use to show that a log was not made.
    std::string errorLog(const std::string& in) const { return fileStartingWith(in, "OMBX_log"); }
    std::string transactionLog(const std::string& in) const { return fileStartingWith(in, "OMBX_transaction"); }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The banner's lines, as every log file starts them.
void expectBanner(const std::string& path)
{
    SCOPED_TRACE(path);
    const std::vector<std::string> lines = readTestLines(path);
    const std::vector<std::string> banner = {"  Ombrix API 1.4.13.0 [Apr 28 2006]", "", "  Ombrix Trading Interface"};
    // The three lines must follow one another without a gap, but may stand anywhere in the file.
    auto at = std::search(lines.begin(), lines.end(), banner.begin(), banner.end());
    ASSERT_NE(lines.end(), at) << readTestFile(path);
    // The line after the banner is read next, so it has to exist: with the banner at index 0 the
    // file needs at least four lines.
    ASSERT_LT(static_cast<size_t>(at - lines.begin()) + banner.size(), lines.size());
    EXPECT_TRUE(contains(*(at + banner.size()), "Copyright")) << readTestFile(path);
}

// One line for the profile's topic section and the check to run after the initialisation. The
// check is given the error log's text, because bad settings are reported there.
struct TopicRow {
    const char* name;
    const char* settings;
    std::function<void(const std::string& errorLogText)> check;
};

const TopicRow kTopicRows[] = {
    {"KnownTopicOn", "BEAT=on",
     [](const std::string&) {
         // The row sets no output, so its second expectation shows that the log file is the output
         // by default.
         EXPECT_TRUE(KVTopicLog::TopicAllowed(API_BEAT_TOPIC));
         EXPECT_EQ(KVTopicLog::LOGFILE, KVTopicLog::GetOutput());
     }},
    {"KnownTopicOffInAnyCase", "FTX=OFF",
     [](const std::string&) { EXPECT_FALSE(KVTopicLog::TopicAllowed(API_FTX_TOPIC)); }},
    {"OutputToTheConsole", "output=console",
     [](const std::string&) { EXPECT_EQ(KVTopicLog::CONSOLE, KVTopicLog::GetOutput()); }},
    {"OutputToTheFileInAnyCase", "OUTPUT=File",
     [](const std::string&) { EXPECT_EQ(KVTopicLog::LOGFILE, KVTopicLog::GetOutput()); }},
    {"TopicNamesMatchCaseSensitively", "Beat=on",
     [](const std::string& log) {
         // Values are accepted in any case but topic names are not, so "Beat" does not switch the
         // topic on. The missing word "Received", which starts the quoted setting in the usage
         // warning, shows that an unknown name is passed over without a report.
         EXPECT_FALSE(KVTopicLog::TopicAllowed(API_BEAT_TOPIC));
         EXPECT_FALSE(contains(log, "Received"));
     }},
    {"BadSwitchValueIsReported", "FLOW=yes",
     [](const std::string& log) {
         // A value other than on or off leaves the topic off, and the warning quotes the setting
         // as it was written.
         EXPECT_FALSE(KVTopicLog::TopicAllowed(API_FLOW_TOPIC));
         EXPECT_TRUE(contains(log, "ini file usage for topics = name=(on|off). Received FLOW=yes\n")) << log;
     }},
    {"BadOutputIsReported", "output=xml",
     [](const std::string& log) {
         // An unknown output type is reported and the output stays the log file.
         EXPECT_EQ(KVTopicLog::LOGFILE, KVTopicLog::GetOutput());
         EXPECT_TRUE(contains(log, "Warning: Invalid output type xml (file|console)\n")) << log;
     }},
};

// The parameter is an index into the table, from which both the test body and the test's name look
// up the row.
class TopicSettings : public ApiInitialisation, public ::testing::WithParamInterface<size_t> {};

}  // namespace

TEST_P(TopicSettings, ApplyTheProfilesTopicSection)
{
    const TopicRow& row = kTopicRows[GetParam()];
    // The profile has to be written before the call below, which triggers the initialisation and
    // reads it. The file is found by its default name, as no other name is given.
    writeFile("ombrixapi.ini", std::string("[TopicLog]\n") + row.settings + "\n");
    ASSERT_NE(nullptr, KVATIGetAPIConnectionInfo());
    row.check(readTestFile(errorLog(directory().path())));
}

// The end of the range is excluded and follows from the table's size: seven rows give the indexes
// 0 to 6, and a new row is picked up by itself. Row names become test names, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, TopicSettings, ::testing::Range<size_t>(0, sizeof kTopicRows / sizeof kTopicRows[0]),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kTopicRows[info.param].name; });

TEST_F(ApiInitialisation, RunsOnceAndStartsEveryLogWithTheBanner)
{
    const std::string first = makeDirectory("first");
    const std::string second = makeDirectory("second");
    EXPECT_TRUE(KVATIInitialisation::LogsPending());
    // The call fails on its address, yet the logs are no longer pending afterwards: a refused
    // session does not undo the initialisation.
    EXPECT_EQ(
        KVATI_ERR_BAD_ADDRESS,
        KVATIOpenSession("sm:0", nullptr, nullptr, writeFile("first.ini", "[Logging]\ndir=" + first + "\n").c_str()));
    EXPECT_FALSE(KVATIInitialisation::LogsPending());
    ASSERT_NE("", errorLog(first));
    ASSERT_NE("", transactionLog(first));
    expectBanner(errorLog(first));
    expectBanner(transactionLog(first));

    // Later profiles are ignored, and the directory is fixed.
    EXPECT_EQ(
        KVATI_ERR_BAD_ADDRESS,
        KVATIOpenSession("sm:0", nullptr, nullptr, writeFile("second.ini", "[Logging]\ndir=" + second + "\n").c_str()));
    // The second profile names another directory, so an unchanged preference and an empty second
    // directory together show that it had no effect.
    EXPECT_EQ(first, KVATIPreferences::instance().errorLogDir().std());
    EXPECT_TRUE(std::filesystem::is_empty(second));
    EXPECT_EQ(KVATI_ERR_ALREADY_INITIALISED, KVATISetLogDirectory(second.c_str()));
    EXPECT_STREQ("KVATISetLogDirectory: cannot change directory - API is already initialized", KVATIGetLastError());
    // A further run after a successful one does nothing more and reports success.
    EXPECT_EQ(0, KVATIInitialisation::Run(nullptr));
}

TEST_F(ApiInitialisation, BadLogDirectoryFailsUntilItIsMended)
{
    const std::string notADirectory = writeFile("plain-file", "x");
    const std::string profile = writeFile("ombrixapi.ini", "[Logging]\ndir=" + notADirectory + "\n");
    // The caller gets the API's own code, while InterfaceError keeps the underlying error of the
    // log library. Both are checked because they come from different sets of codes.
    EXPECT_EQ(KVATI_ERR_DIRECTORY_READ, KVATIOpenSession("sm:0", nullptr, nullptr));
    EXPECT_EQ(KVATU_ERR_LOG_DIRECTORY, KVATIInitialisation::InterfaceError().GetError());
    EXPECT_STREQ(("Cannot open log file : \"" + notADirectory + "\" is not a directory").c_str(), KVATIGetLastError());
    // A failed run leaves the logs pending, and this is what lets the next call try again.
    EXPECT_TRUE(KVATIInitialisation::LogsPending());

    // The next qualifying call reads the profile again.
    const std::string good = makeDirectory("logs");
    // The same profile is overwritten with a usable directory. The bad address error that follows
    // is the sign that the retry got past the logs.
    writeFile("ombrixapi.ini", "[Logging]\ndir=" + good + "\n");
    EXPECT_EQ(KVATI_ERR_BAD_ADDRESS, KVATIOpenSession("sm:0", nullptr, nullptr));
    EXPECT_STREQ("Port not specified in primary session manager address \"sm:0\"", KVATIGetLastError());
    EXPECT_NE("", errorLog(good));
    EXPECT_NE("", transactionLog(good));
    EXPECT_FALSE(KVATIInitialisation::LogsPending());
}

TEST_F(ApiInitialisation, LogDirectoryOfTheApplicationHoldsBothLogs)
{
    const std::string chosen = makeDirectory("chosen");
    // This call only stores the directory. The logs appear with the next call, which triggers the
    // initialisation.
    EXPECT_EQ(0, KVATISetLogDirectory(chosen.c_str()));
    EXPECT_STREQ("", KVATIGetLastError());
    ASSERT_NE(nullptr, KVATIGetAPIConnectionInfo());
    EXPECT_NE("", errorLog(chosen));
    EXPECT_NE("", transactionLog(chosen));
    // The working directory must stay without an error log, otherwise the chosen directory would
    // have been used in addition to it and not instead.
    EXPECT_EQ("", errorLog(directory().path()));
}

TEST_F(ApiInitialisation, ProfilesLogDirectoryWinsOverTheApplications)
{
    const std::string chosen = makeDirectory("chosen");
    const std::string profiled = makeDirectory("profiled");
    writeFile("ombrixapi.ini", "[Logging]\ndir=" + profiled + "\n");
    EXPECT_EQ(0, KVATISetLogDirectory(chosen.c_str()));
    // Choosing a connection mode also triggers the initialisation. The mode is refused, but the
    // logs have been made by then.
    EXPECT_EQ(KVATI_ERR_BAD_CONNECTION_MODE, KVATISelectConnectionMode("carrier-pigeon"));
    EXPECT_NE("", errorLog(profiled));
    EXPECT_NE("", transactionLog(profiled));
    EXPECT_TRUE(std::filesystem::is_empty(chosen));
}

TEST_F(ApiInitialisation, UnusableLogDirectoriesAreRefused)
{
    // The three refusals differ: a missing path and a plain file both give the directory error,
    // while a null name is an invalid argument with a text of its own.
    EXPECT_EQ(KVATI_ERR_DIRECTORY_READ, KVATISetLogDirectory(directory().file("missing").c_str()));
    EXPECT_STREQ("KVATISetLogDirectory: directory not found", KVATIGetLastError());
    EXPECT_EQ(KVATI_ERR_DIRECTORY_READ, KVATISetLogDirectory(writeFile("plain-file", "x").c_str()));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISetLogDirectory(nullptr));
    EXPECT_STREQ("KVATISetLogDirectory: directory name not specified", KVATIGetLastError());
    // Nothing was set: the logs go to the current directory.
    EXPECT_EQ(0, KVATIInitialisation::Run(nullptr));
    EXPECT_NE("", errorLog(directory().path()));
}

// A run that failed after the error log was made keeps that log: the retry
// makes only the transaction log, so one writer owns the error-log file.
TEST_F(ApiInitialisation, RetryAfterAFailedTransactionLogKeepsTheErrorLog)
{
    // The transaction log's name leads into a directory that does not exist, so that log cannot be
    // opened. The error log comes first and has already been made when the run fails.
    writeFile("ombrixapi.ini", "[TransactionLog]\nname=missing/trans\n");
    EXPECT_EQ(KVATI_ERR_FILE_WRITE, KVATIOpenSession("sm:0", nullptr, nullptr));
    EXPECT_EQ(KVATU_ERR_LOG_FILE, KVATIInitialisation::InterfaceError().GetError());
    const std::string log = errorLog(directory().path());
    ASSERT_NE("", log);

    writeFile("ombrixapi.ini", "[TransactionLog]\nname=trans\n");
    EXPECT_EQ(KVATI_ERR_BAD_ADDRESS, KVATIOpenSession("sm:0", nullptr, nullptr));
    EXPECT_NE("", fileStartingWith("trans"));
    // The retry must still use the same file. A second error log under another name would make the
    // two paths differ.
    EXPECT_EQ(log, errorLog(directory().path()));
    const std::string text = readTestFile(log);
    size_t banners = 0;
    // Each opening of a log writes the banner, so the number of banners tells how often the file
    // was opened. The search resumes one character past the last hit, which keeps it from finding
    // the same one again.
    for (size_t at = text.find("Ombrix Trading Interface"); at != std::string::npos;
         at = text.find("Ombrix Trading Interface", at + 1))
        ++banners;
    EXPECT_EQ(1u, banners) << text;
}

namespace {

// How a row names its profile: through the environment, through the
// caller's argument, or not at all.
enum class NamedBy { Environment, Argument, Nobody };

// The content has three cases: null makes a directory, an empty text creates nothing so that the
// path is missing, and other text is written to a file.
struct ProfileRow {
    const char* name;
    NamedBy namedBy;
    const char* file;     // the profile's name in the test's directory
    const char* content;  // its text; null makes a directory there, "" nothing
    const char* warning;  // what the one warning says after the path; null for no warning
};

// The last two rows are the counterparts: a named profile with a section and a run with no profile
// named at all must both stay without a warning.
const ProfileRow kProfileRows[] = {
    {"MissingFileInTheEnvironment", NamedBy::Environment, "missing.ini", "", "cannot be opened"},
    {"DirectoryInTheEnvironment", NamedBy::Environment, "profiles", nullptr, "is a directory"},
    {"FileWithoutSectionInTheEnvironment", NamedBy::Environment, "plain.ini", "level=DEBUG\n", "holds no section"},
    {"MissingFileAsTheArgument", NamedBy::Argument, "missing.ini", "", "cannot be opened"},
    {"ExistingProfileInTheEnvironment", NamedBy::Environment, "own.ini", "[Features]\nSanityCheck=true\n", nullptr},
    {"NoVariableAndNoDefaultFile", NamedBy::Nobody, "", "", nullptr},
};

class NamedProfiles : public ApiInitialisation, public ::testing::WithParamInterface<size_t> {};

}  // namespace

// A profile the application names and that gives no settings is reported
// once the error log opens; the session opens as it would on the defaults.
TEST_P(NamedProfiles, AProfileThatGivesNothingIsReportedOnce)
{
    const ProfileRow& row = kProfileRows[GetParam()];
    const std::string path = directory().file(row.file);
    // The null test has to come first, because the second condition reads the first character of
    // the content.
    if (row.content == nullptr)
        makeDirectory(row.file);
    else if (*row.content != '\0')
        writeFile(row.file, row.content);
    if (row.namedBy == NamedBy::Environment)
        setenv("OMBRIX_API_INI", path.c_str(), 1);
    // A null argument means that the caller names no profile, which leaves the environment or the
    // default file to decide.
    const char* argument = row.namedBy == NamedBy::Argument ? path.c_str() : nullptr;

    EXPECT_EQ(KVATI_ERR_BAD_ADDRESS, KVATIOpenSession("sm:0", nullptr, nullptr, argument));
    const std::string log = errorLog(directory().path());
    ASSERT_NE("", log);
    std::vector<std::string> warnings;
    // All the expected warnings end in this phrase, so collecting by it counts them whatever their
    // reason.
    for (const std::string& line : readTestLines(log))
        if (contains(line, "the defaults apply"))
            warnings.push_back(line);
    if (row.warning == nullptr) {
        EXPECT_TRUE(warnings.empty()) << readTestFile(log);
        return;
    }
    // Exactly one is required: none would hide the problem from the user, and two would mean that
    // it was reported twice. The assertion also guards the access to the first entry below.
    ASSERT_EQ(1u, warnings.size()) << readTestFile(log);
    const std::string expected = "[WRN] Profile \"" + path + "\" " + row.warning + ": the defaults apply";
    // The text up to the first space differs from run to run and is cut off, so that the
    // comparison starts at "[WRN]". If there were no space, npos plus 1 would wrap to 0 and the
    // whole line would be compared.
    EXPECT_EQ(expected, warnings[0].substr(warnings[0].find(" ") + 1)) << warnings[0];
}

// As with the topic rows, the range follows the table's size, here the indexes 0 to 5, and each
// test takes its row's name.
INSTANTIATE_TEST_SUITE_P(Rows, NamedProfiles, ::testing::Range<size_t>(0, sizeof kProfileRows / sizeof kProfileRows[0]),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kProfileRows[info.param].name; });
