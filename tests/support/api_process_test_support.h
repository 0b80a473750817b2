#pragma once
// The fixture of tests that go through the application object or the
// exported functions. Those hold process-wide state (the application object,
// the preferences, the once-only initialisation and its logs), so each such
// test runs in a process of its own: CTest starts one per test case. The
// fixture refuses a second test in the same process, clears the environment
// variables that choose the profile and the log directory, and runs the test
// in a new temporary directory, where the profile is looked for first and
// where the logs go unless the test says otherwise.

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

class KVApiProcessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The temporary directory, which is the current directory during the test.
    const KVTestDirectory& directory() const { return m_directory; }
    // Writes text to the file name of the directory and answers its path.
    std::string writeFile(const std::string& name, const std::string& text) const;
    // The path of the one file of the directory whose name begins with
    // prefix; "" when there is none or more than one.
    std::string fileStartingWith(const std::string& prefix) const;
    static std::string fileStartingWith(const std::string& directory, const std::string& prefix);

private:
    KVTestDirectory m_directory;
    std::string m_previousDirectory;
};

// A process test that opens sessions through the exported functions: the
// engine's waits made short (a few milliseconds instead of seconds), the
// once-only initialisation done and the topic lines captured; the session
// is closed at the end.
class KVApiSessionTest : public KVApiProcessTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The topic lines written so far.
    std::string topics();
    // Dispatches on this thread until `done` holds; false after timeoutMs.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

private:
    std::ostringstream m_topics;
};

// The lines of text, without their line ends.
std::vector<std::string> splitTestLines(const std::string& text);
