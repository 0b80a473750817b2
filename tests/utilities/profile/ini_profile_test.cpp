/*
 * Checks reading, expanding, listing and rewriting of profiles through SDKIniFile. The fixture
 * writes kProfile to a file and binds one profile object to it; many tests then overwrite the file
 * and use the same object, which works because lookups read the file again. Results come back as a
 * value or default, while failures show as false, an exception or a status. The status survives
 * later successes, so tests that check it after several failures use new objects. Writes return
 * nothing and are judged by the file's text and the status.
 */
#include "utilities/profile/ini_profile.h"

#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/unprivileged_helpers.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Replaces the whole content, so a test can call it repeatedly on one path. The stream is closed
// on return, and the next lookup sees the complete new text.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The blanks after "/var/log" and "on" and the tabs around "Level" are test data: tidying them
// would break the trimming and boolean tests. Section and key order matters less than the spelling
// of these lines.
const char* const kProfile = "# a profile\n"
                             "[Logging]\n"
                             "Dir = /var/log  \n"
                             "Empty=\n"
                             "Level\t=\t  3\n"
                             "Letters=abc\n"
                             "Number=42xyz\n"
                             "Negative=-7\n"
                             "\n"
                             "[Network]\n"
                             "; ports\n"
                             "Good=host:80\n"
                             "Zero=host:0\n"
                             "High=host:70000\n"
                             "NoColon=host\n"
                             "Port=8080\n"
                             "BadPort=0\n"
                             // Values are expanded: the separator is written as an escaped backslash.
                             "Login=alice\\\\secret\n"
                             "NoPassword=bob\\\\\n"
                             "Plain=carol\n"
                             "[Flags]\n"
                             "a=YES\n"
                             "b=1\n"
                             "c=on \n"
                             "d=off\n"
                             "e=n\n"
                             "Mode=Fast\n";

class IniProfileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests may rely on an open
    // profile.
    void SetUp() override
    {
        path = dir.file("test.ini");
        writeFile(path, kProfile);
        ASSERT_TRUE(profile.SetFile(path.c_str()));
    }

    // Drops the lookup's result and returns "<default>" when the key is missing, unreadable or
    // empty. Tests that need the result call GetProfString themselves.
    KVATUString value(const char* section, const char* key)
    {
        KVATUString out;
        profile.GetProfString(out, section, key, "<default>");
        return out;
    }

    // Declared first and so destroyed last: the directory outlives the profile object that refers
    // to a file in it.
    KVTestDirectory dir;
    std::string path;
    SDKIniFile profile;
};

TEST_F(IniProfileTest, TextFormTrimsTrailingBlanksAndStringFormKeepsThem)
{
    char buffer[64];
    // Section and key are matched without regard to case. The null default means that this form
    // has nothing to fall back on and throws if the lookup fails.
    profile.GetProfString("logging", "DIR", nullptr, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "/var/log");
    EXPECT_EQ(value("Logging", "Dir"), "/var/log  ");
    // Tabs around the key are part of it, blanks and tabs before the value are not.
    EXPECT_EQ(value("Logging", "Level\t"), "3");
}

TEST_F(IniProfileTest, EmptyValueCountsAsMissing)
{
    KVATUString out;
    // The key is present, yet the result is false and the default is used, just as for an absent
    // key. The text form below behaves alike, and throws when it has no default.
    EXPECT_FALSE(profile.GetProfString(out, "Logging", "Empty", "fallback"));
    EXPECT_EQ(out, "fallback");
    char buffer[16];
    profile.GetProfString("Logging", "Empty", "dflt", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_THROW(profile.GetProfString("Logging", "Empty", nullptr, buffer, sizeof buffer), KVATUException);
}

TEST_F(IniProfileTest, TextFormWithoutDefaultThrowsWithTheStatus)
{
    char buffer[16];
    // The code in the exception is the lookup status; 3 means that the section was found but the
    // key was not.
    const KVThrown e = ErrorOf([&] { profile.GetProfString("Logging", "Missing", nullptr, buffer, sizeof buffer); });
    ASSERT_TRUE(e.thrown) << "no exception";
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.level, KVATUErr::INFORMATION);
    EXPECT_EQ(e.text, "Failed to get \"Missing\" from section \"Logging\" of file \"" + path + "\"");
}

TEST_F(IniProfileTest, TextFormCutsToTheBuffer)
{
    writeFile(path, "[S]\nk=abcdef\n");
    char buffer[8] = "xxxxxxx";
    // The size counts the terminator: 4 leaves room for "abc" and a null. The "x" at index 4
    // proves that nothing was written past the given size, although the real array is longer.
    profile.GetProfString("S", "k", nullptr, buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'x');
}

TEST_F(IniProfileTest, StatusTellsWhyALookupFailed)
{
    // Status 2 is a missing section, 3 a missing key and 4 a malformed line met before the key. In
    // the second case the key exists only under [T], so the search must stop at the end of [S].
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        int status;
    } cases[] = {
        {"[S]\nk=1\n", "Other", "k", 2},
        {"[S]\nk=1\n[T]\nmissing=2\n", "S", "missing", 3},
        {"[S]\ngarbage\nk=1\n", "S", "k", 4},
    };
    for (const Case& c : cases) {
        writeFile(path, c.text);
        // A new object for each case, because the status of an earlier failure would otherwise
        // remain and could hide a missing update.
        SDKIniFile fresh(path.c_str());
        KVATUString out;
        EXPECT_FALSE(fresh.GetProfString(out, c.section, c.key, "")) << c.text;
        EXPECT_EQ(fresh.GetStatus(), c.status) << c.text;
    }
    // Lines after the key do not matter, and a later success keeps the status.
    writeFile(path, "[S]\nk=1\ngarbage\n");
    KVATUString out;
    EXPECT_TRUE(profile.GetProfString(out, "S", "k", ""));
    EXPECT_EQ(out, "1");
    // The object was set up while the file existed; the failure with status 1 shows that each of
    // these lookups opens the file anew.
    std::filesystem::remove(path);
    EXPECT_FALSE(profile.GetProfString(out, "S", "k", ""));
    EXPECT_EQ(profile.GetStatus(), 1);
}

TEST_F(IniProfileTest, LinesOfAnyLengthAndValuesUpTo1023Characters)
{
    // The comment of 3000 characters and the key of 200 must not upset the lines after them.
    std::string longComment = "#" + std::string(3000, 'c');
    std::string longKey = std::string(200, 'k');
    writeFile(path, "[S]\n" + longComment + "\n" + longKey + "=v\nok=" + std::string(1023, 'x') +
                        "\ntoo=" + std::string(1024, 'y') + "\n");
    EXPECT_EQ(value("S", longKey.c_str()), "v");
    EXPECT_EQ(value("S", "ok").length(), 1023u);
    // One character over the limit makes the lookup fail with status 4; the value is not cut to
    // 1023.
    EXPECT_EQ(value("S", "too"), "<default>");
    EXPECT_EQ(profile.GetStatus(), 4);
}

TEST_F(IniProfileTest, CarriageReturnsOfWindowsLineEndsAreDropped)
{
    // With the carriage return left in, the value would be "true\r", which is no boolean, because
    // the boolean form does not trim.
    writeFile(path, "[Features]\r\nMonitorCPUUsage=true\r\nPort=99\r\n");
    EXPECT_EQ(value("Features", "MonitorCPUUsage"), "true");
    bool flag = false;
    EXPECT_TRUE(profile.GetProfBoolean(flag, "Features", "MonitorCPUUsage", false));
    EXPECT_TRUE(flag);
    int port = 0;
    EXPECT_TRUE(profile.GetProfPort(port, "Features", "Port"));
    EXPECT_EQ(port, 99);
}

TEST_F(IniProfileTest, Expansion)
{
    setenv("OMBX_TEST_NAME", "abc", 1);
    setenv("OMBX_TEST_PATH", "C:\\dir", 1);
    std::string marker = dir.file("ran");
    setenv("OMBX_TEST_EVIL", ("`touch " + marker + "`").c_str(), 1);
    // A backslash makes the next character literal, so "100\%" gives "100%" and a doubled
    // backslash gives one. Text between backticks is run as a command and its line breaks are
    // dropped. In the printf case the doubled backslashes are halved before the command runs;
    // printf then sees \n, prints line breaks, and the joined output is "onetwothree". A lone
    // percent sign or backtick stays as it is.
    struct Case {
        const char* raw;
        const char* expanded;
    } cases[] = {
        {"x%OMBX_TEST_NAME%y", "xabcy"},
        {"100\\%", "100%"},
        {"a`echo hi`b", "ahib"},
        {"50%", "50%"},
        {"`printf 'one\\\\ntwo\\\\n\\\\nthree'`", "onetwothree"},
        {"\\`echo hi\\`", "`echo hi`"},
        {"a\\\\b\\x", "a\\bx"},
        {"unclosed `echo", "unclosed `echo"},
        {"%OMBX_TEST_PATH%", "C:\\dir"},
        {"%OMBX_TEST_EVIL%", nullptr},  // the environment's text stands as it is
    };
    for (const Case& c : cases) {
        writeFile(path, std::string("[S]\nk=") + c.raw + "\n");
        // The expected text of the last case contains the marker's path, known only at run time,
        // so the table holds a null for it.
        std::string expected = c.expanded ? c.expanded : "`touch " + marker + "`";
        EXPECT_EQ(value("S", "k"), expected) << c.raw;
    }
    // The marker would exist if the backticks inside the variable's text had been run.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(IniProfileTest, UndefinedVariableExpandsToNothingWithOneWarning)
{
    // The caller's environment might define the name, so it is removed first.
    unsetenv("OMBX_TEST_UNDEFINED");
    writeFile(path, "[S]\nk=<%OMBX_TEST_UNDEFINED%>\n");
    testing::internal::CaptureStderr();
    KVATUString out = value("S", "k");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "<>");
    // Comparing the whole captured text also proves that the warning is not printed twice for one
    // lookup.
    EXPECT_EQ(err, "Warning: inifile environment var not defined `OMBX_TEST_UNDEFINED`\n");
}

TEST_F(IniProfileTest, Integers)
{
    int out = 0;
    // This form takes the output last and throws on failure. Leading digits are enough: "42xyz"
    // gives 42.
    profile.GetProfInt("Logging", "Number", 5, out);
    EXPECT_EQ(out, 42);
    profile.GetProfInt("Logging", "Missing", 5, out);
    EXPECT_EQ(out, 5);
    EXPECT_THROW(profile.GetProfInt("Logging", "Letters", 5, out), KVATUException);
    // A default of 0 counts as no default in this form, so a missing key throws instead of giving
    // 0.
    EXPECT_THROW(profile.GetProfInt("Logging", "Missing", 0, out), KVATUException);

    // With the output first, the result tells whether the key was read, not whether it held a
    // number: "abc" gives true together with the default 9.
    EXPECT_TRUE(profile.GetProfInt(out, "Logging", "Negative", 1));
    EXPECT_EQ(out, -7);
    EXPECT_TRUE(profile.GetProfInt(out, "Logging", "Letters", 9));  // read, but no number
    EXPECT_EQ(out, 9);
    EXPECT_FALSE(profile.getProfInt(out, std::string("Logging"), std::string("Missing"), 11));
    EXPECT_EQ(out, 11);
    unsigned int u = 0;
    EXPECT_TRUE(profile.GetProfInt(u, "Logging", "Number", 1u));
    EXPECT_EQ(u, 42u);

    // Both bounds are inclusive: 42 passes with an upper bound of 42. With 41 it is refused and
    // the default 1 is stored.
    EXPECT_TRUE(profile.GetProfIntRange(out, "Logging", "Number", 1, 0, 42));
    EXPECT_EQ(out, 42);
    EXPECT_FALSE(profile.GetProfIntRange(out, "Logging", "Number", 1, 0, 41));
    EXPECT_EQ(out, 1);
}

TEST_F(IniProfileTest, Booleans)
{
    // The answer tells whether the profile held a recognised boolean; the value is what the caller
    // receives. For key "b" the answer is false, and the value follows the default.
    struct Case {
        const char* key;
        bool defaultValue;
        bool answer;
        bool value;
    } cases[] = {
        {"a", false, true, true},                                // YES
        {"b", false, false, false},                              // "1" is no boolean
        {"b", true, false, true},   {"c", false, false, false},  // "on " is not trimmed
        {"d", true, true, false},   {"e", true, true, false},   {"missing", true, false, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // output untouched.
        bool out = !c.value;
        EXPECT_EQ(profile.GetProfBoolean(out, "Flags", c.key, c.defaultValue), c.answer) << c.key;
        EXPECT_EQ(out, c.value) << c.key;
    }
}

TEST_F(IniProfileTest, HostAndPort)
{
    // A refused entry clears both outputs, to an empty host and port -1, instead of keeping "old"
    // and 5. Port 0 and 70000, which is above the highest port 65535, are refused like a missing
    // colon.
    struct Case {
        const char* key;
        bool answer;
        const char* host;
        int port;
    } cases[] = {
        {"Good", true, "host", 80}, {"Zero", false, "", -1},    {"High", false, "", -1},
        {"NoColon", false, "", -1}, {"Missing", false, "", -1},
    };
    for (const Case& c : cases) {
        KVATUString host = "old";
        int port = 5;
        EXPECT_EQ(profile.GetProfHostAndPort(host, port, "Network", c.key), c.answer) << c.key;
        EXPECT_EQ(host, c.host) << c.key;
        EXPECT_EQ(port, c.port) << c.key;
    }
}

TEST_F(IniProfileTest, PortsDirectoriesUsersAndAllowedValues)
{
    KVATUString text = "unchanged";
    EXPECT_TRUE(profile.GetProfPort(text, "Network", "Port"));
    EXPECT_EQ(text, "8080");
    text = "unchanged";
    // On refusal the text form leaves its output alone, whereas the integer form below stores 0.
    EXPECT_FALSE(profile.GetProfPort(text, "Network", "BadPort"));
    EXPECT_EQ(text, "unchanged");
    int port = 7;
    EXPECT_FALSE(profile.GetProfPort(port, "Network", "BadPort"));
    EXPECT_EQ(port, 0);

    KVATUString user, password;
    EXPECT_TRUE(profile.GetProfUserAndPassword(user, password, "Network", "Login", "u", "p"));
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(password, "secret");
    // A separator with nothing after it still succeeds: the user comes from the profile and the
    // password from the default. Without a separator, as in "carol", the call fails and both
    // defaults are used.
    EXPECT_TRUE(profile.GetProfUserAndPassword(user, password, "Network", "NoPassword", "u", "p"));
    EXPECT_EQ(user, "bob");
    EXPECT_EQ(password, "p");
    EXPECT_FALSE(profile.GetProfUserAndPassword(user, password, "Network", "Plain", "u", "p"));
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "p");

    writeFile(path, "[S]\nhere=" + dir.path() + "\nnowhere=" + dir.file("none") + "\n");
    KVATUString where;
    EXPECT_TRUE(profile.GetProfDir(where, "S", "here", "."));
    EXPECT_EQ(where, dir.path());
    // The key is present, but the directory it names does not exist, and that alone makes the
    // result false.
    EXPECT_FALSE(profile.GetProfDir(where, "S", "nowhere", "."));

    // The directory checks overwrote the profile, and the checks below need [Flags] again.
    writeFile(path, kProfile);
    const char* const modes[] = {"Slow", "fast"};
    KVATUString mode;
    // "Fast" matches the allowed "fast" without regard to case, and the caller gets the profile's
    // spelling.
    EXPECT_TRUE(profile.GetProfStringValid(mode, "Flags", "Mode", "slow", modes, 2));
    EXPECT_EQ(mode, "Fast");
    EXPECT_FALSE(profile.GetProfStringValid(mode, "Flags", "a", "SLOW", modes, 2));
    EXPECT_EQ(mode, "SLOW");
    KVTValSlist<KVATUString> allowed;
    allowed.append("x");
    allowed.append("y");
    // "YES" is not allowed, and neither is the default "z", so the result is "x", the first
    // allowed value.
    EXPECT_FALSE(profile.GetProfStringValid(mode, "Flags", "a", "z", allowed));
    EXPECT_EQ(mode, "x");
}

TEST_F(IniProfileTest, Listings)
{
    writeFile(path, "[One]\n"
                    "a=1\n"
                    "; note\n"
                    "b.c = 2 \n"
                    "d=\n"
                    "[Two]\n"
                    "e=3\n"
                    "\n"
                    "f=4\n"
                    "# [x]\n"
                    "[y]\n");
    std::vector<std::string> sections;
    KVTValSlist<KVATUString> list = profile.GetSectionList();
    for (auto* n = list.head; n; n = n->next)
        sections.push_back(n->value.std());
    EXPECT_EQ(sections, (std::vector<std::string>{"One", "Two"}));

    KVTValSlist<KVATUString> keys = profile.GetEntryList("One");
    std::vector<std::string> names;
    for (auto* n = keys.head; n; n = n->next)
        names.push_back(n->value.std());
    // A following header does not end the list; the blank line does.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b.c", "d", "e"}));

    KVATUStringDictionary<KVATUString> pairs;
    // Unlike the entry list, this stops at the next header, so "e" from [Two] is absent. Values
    // lose their outer blanks, and an empty value is stored as an empty string instead of counting
    // as missing.
    EXPECT_TRUE(profile.GetSectionPairs("One", pairs));
    EXPECT_EQ(pairs["a"], "1");
    EXPECT_EQ(pairs["b.c"], "2");
    EXPECT_EQ(pairs["d"], "");
    EXPECT_FALSE(pairs.contains("e"));

    KVATUStringDictionary<KVATUString> two;
    EXPECT_TRUE(profile.GetSectionPairs("Two", two));
    EXPECT_TRUE(two.contains("e"));
    EXPECT_FALSE(two.contains("f"));  // after the blank line
    EXPECT_FALSE(profile.GetSectionPairs("Three", two));

    // The result has three states: 1 for found, 0 for absent and -1 when the file cannot be read.
    // Using it as a plain condition would take -1 for found.
    EXPECT_EQ(profile.CheckIfSectionExists("two"), 1);
    EXPECT_EQ(profile.CheckIfSectionExists("Three"), 0);
    EXPECT_EQ(profile.GetStatus(), 2);
    EXPECT_EQ(profile.CheckIfEntryExists("One", "B.C"), 1);
    EXPECT_EQ(profile.CheckIfEntryExists("One", "e"), 0);
    std::filesystem::remove(path);
    EXPECT_EQ(profile.CheckIfSectionExists("One"), -1);
    EXPECT_EQ(profile.CheckIfEntryExists("One", "a"), -1);
    EXPECT_EQ(profile.GetStatus(), 1);
}

TEST_F(IniProfileTest, PrintingExpandsVariablesButNeverRunsCommands)
{
    setenv("OMBX_TEST_NAME", "abc", 1);
    std::string marker = dir.file("ran");
    std::string command = "`touch " + marker + "`";
    // The same variable and command stand in a comment and in a value. With expansion on, only the
    // variable in the value changes; the comment and both commands are printed as written. The
    // carriage return of the first line is dropped in either mode.
    writeFile(path, "[S]\r\n# %OMBX_TEST_NAME% " + command + "\nk=%OMBX_TEST_NAME%" + command + "\n");
    std::ostringstream plain, expanded;
    profile.WriteToStream(plain, false);
    profile.WriteToStream(expanded, true);
    EXPECT_EQ(plain.str(), "[S]\n# %OMBX_TEST_NAME% " + command + "\nk=%OMBX_TEST_NAME%" + command + "\n");
    EXPECT_EQ(expanded.str(), "[S]\n# %OMBX_TEST_NAME% " + command + "\nk=abc" + command + "\n");
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(IniProfileTest, FindsTheFileUnderTheCurrentDirectoryFirst)
{
    std::string before = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    SDKIniFile relative;
    EXPECT_TRUE(relative.SetFile("test.ini"));
    // Taken from the system after the change, since this spelling can differ from dir.path() if
    // that contains a symbolic link.
    std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(std::string(relative.GetName()), cwd + "/test.ini");
    // The constructor throws for a file it cannot open, whereas SetFile returns false and records
    // status 1.
    const KVThrown e = ErrorOf([] { SDKIniFile missing("missing.ini"); });
    EXPECT_TRUE(e.thrown) << "no exception";
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.text, "Cannot open ini file \"" + cwd + "/missing.ini\"");
    std::filesystem::current_path(before);
    SDKIniFile none;
    EXPECT_FALSE(none.SetFile(""));
    EXPECT_EQ(none.GetStatus(), 1);
    EXPECT_STREQ(none.GetName(), "");
    EXPECT_THROW(SDKIniFile(nullptr), KVATUException);
}

TEST_F(IniProfileTest, SettingReplacesOnlyTheKeyOfThatName)
{
    writeFile(path, "[Log]\nLogLevel=2\nLog=1\nAfter=x\n[Next]\nLog=7\n");
    // The whole key must match: "LOG" finds "Log" but not "LogLevel", and the search stays in the
    // named section, so [Next] keeps its 7. The line takes on the caller's spelling of the key.
    profile.SetProfString("log", "LOG", "9");
    EXPECT_EQ(readTestFile(path), "[Log]\nLogLevel=2\nLOG=9\nAfter=x\n[Next]\nLog=7\n");
    // A new key goes directly below the section header, ahead of the existing keys.
    profile.SetProfInt("Log", "New", -3);
    EXPECT_EQ(readTestFile(path), "[Log]\nNew=-3\nLogLevel=2\nLOG=9\nAfter=x\n[Next]\nLog=7\n");
}

TEST_F(IniProfileTest, SettingInAMissingSectionAppendsIt)
{
    writeFile(path, "[A]\nx=1\n");
    // The new section is set off from the old text by a blank line.
    profile.SetProfString("Section", "key", "value");
    EXPECT_EQ(readTestFile(path), "[A]\nx=1\n\n[Section]\nkey=value\n");
    // A last line without its line feed is kept as it was.
    writeFile(path, "[A]");
    profile.SetProfString("A", "k", "v");
    EXPECT_EQ(readTestFile(path), "[A]\nk=v\n");
}

TEST_F(IniProfileTest, RewritingKeepsEveryOtherLineByteForByte)
{
    std::string comment = "; " + std::string(300, '=');
    // The percent signs would be altered if lines were passed through a printf format, and the
    // mixed line ends would be lost if they were normalised. The old entry has blanks around it,
    // which its replacement does not keep.
    std::string text = "[A]\r\n" + comment + "\nfmt=%d %s %n\r\n  old = 1\n[B]\n" + comment + "\r\n%s\n";
    writeFile(path, text);
    // The profile is replaced by a new file, so its permissions have to be carried over; 0640
    // makes a fallback to common defaults visible.
    chmod(path.c_str(), 0640);
    std::string sample = "really a value with = and %s of " + std::string(400, 'v');
    profile.SetProfString("A", "old", sample.c_str());
    std::string expected = "[A]\r\n" + comment + "\nfmt=%d %s %n\r\nold=" + sample + "\n[B]\n" + comment + "\r\n%s\n";
    EXPECT_EQ(readTestFile(path), expected);
    // Only the first equals sign separates key and value, so the one inside the sample comes back
    // intact.
    EXPECT_EQ(value("A", "old"), sample.c_str());

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing is left beside the profile.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(IniProfileTest, RewriteReplacesTheFileInOneStep)
{
    // The new profile is renamed over the old one: a reader that opened the
    // profile before keeps seeing the old text in full.
    writeFile(path, "[A]\nk=1\n");
    // Opening reads no text yet, so what is seen below reflects the opened file after the rewrite.
    // Writing in place would show k=2.
    std::ifstream reader(path, std::ios::binary);
    profile.SetProfString("A", "k", "2");
    std::ostringstream seen;
    seen << reader.rdbuf();
    EXPECT_EQ(seen.str(), "[A]\nk=1\n");
    EXPECT_EQ(readTestFile(path), "[A]\nk=2\n");
}

TEST_F(IniProfileTest, LineBreaksInEntriesAreRefused)
{
    writeFile(path, "[A]\nk=1\n");
    // Written as it stands, the first value would add a section [Evil] to the profile. A break in
    // the key or a lone carriage return is refused too, with status 4 and the file unchanged.
    const char* values[][2] = {{"k", "2\n[Evil]\nx=1"}, {"k\nx", "2"}, {"k", "2\r"}};
    for (const auto& v : values) {
        SDKIniFile fresh(path.c_str());
        fresh.SetProfString("A", v[0], v[1]);
        EXPECT_EQ(fresh.GetStatus(), 4);
        EXPECT_EQ(readTestFile(path), "[A]\nk=1\n");
    }
    // The section name is held to the same rule as key and value.
    profile.SetProfString("A\n[B]", "k", "2");
    EXPECT_EQ(readTestFile(path), "[A]\nk=1\n");
}

TEST_F(IniProfileTest, WriteFailuresAreRecordedInTheStatus)
{
    SDKIniFile gone(path.c_str());
    std::filesystem::remove(path);
    // Setting a value never recreates a profile that has vanished since the object was made; here
    // it gives status 1 and no file.
    gone.SetProfString("A", "k", "v");
    EXPECT_EQ(gone.GetStatus(), 1);
    EXPECT_FALSE(std::filesystem::exists(path));

    // A profile in a directory where no temporary file can be made.
    KVUnprivilegedResult result = runUnprivileged([] {
        KVTestDirectory locked;
        std::string file = locked.file("p.ini");
        writeFile(file, "[A]\nk=1\n");
        // The profile itself stays writable, but no new file can be created beside it. The write
        // must then give status 5 and leave the old text, not fall back to writing in place.
        chmod(locked.path().c_str(), 0555);
        SDKIniFile p(file.c_str());
        p.SetProfString("A", "k", "2");
        bool ok = p.GetStatus() == 5 && readTestFile(file) == "[A]\nk=1\n";
        // Until write permission is back, the owner cannot delete the profile from this directory.
        chmod(locked.path().c_str(), 0755);
        return ok;
    });
    if (result == KVUnprivilegedResult::cannotDropPrivileges)
        GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(result, KVUnprivilegedResult::passed);
}

}  // namespace
