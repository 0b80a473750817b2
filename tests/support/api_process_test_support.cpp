/*
 * Sets up and undoes the process-wide state around a test: environment, current directory, engine
 * waits and topic output. The session fixture runs the process fixture's SetUp first and its
 * TearDown last, so the session is closed while the temporary directory is still current. In
 * between, pumpUntil dispatches on the test's own thread and topics() reads what the log has
 * written to the fixture's stream.
 */
#include "support/api_process_test_support.h"

#include "api/ombx_api.h"
#include "engine/common/engine_timing.h"
#include "platform/files.h"
#include "utilities/concurrency/locks.h"
#include "utilities/logs/topic_log.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void KVApiProcessTest::SetUp()
{
    static int testsInThisProcess = 0;
    // The static is shared by all fixtures built on this class; a second test counts 2 and stops
    // here, with the directory unchanged.
    ASSERT_EQ(1, ++testsInThisProcess)
        << "tests of the application object need a process each: run them through ctest, or one at a "
           "time with --gtest_filter";
    for (const char* name : {"OMBRIX_API_INI", "OMBX_LOG_PATH", "KVATI_LOG_PATH"})
        unsetenv(name);
    ASSERT_TRUE(OMBXCurrentDirectory(m_previousDirectory));
    ASSERT_EQ(0, OMBXChangeDirectory(m_directory.path()));
}

void KVApiProcessTest::TearDown()
{
    // GoogleTest calls TearDown even after a failed SetUp; the path is then still empty and there
    // is nothing to go back to.
    if (!m_previousDirectory.empty())
        OMBXChangeDirectory(m_previousDirectory);
}

void KVApiSessionTest::SetUp()
{
    KVApiProcessTest::SetUp();
    KVATIEngineTiming::Values fast;
    fast.secondaryDelayMs = 20;
    fast.reconnectSecondMs = 5;  // the interface's 10 s interval becomes 50 ms
    fast.heartbeatSecondMs = 50;
    fast.closeDrainStepMs = 20;
    fast.restoreSecondMs = 5;
    fast.connectTimeoutMs = 2000;
    KVATIEngineTiming::Set(fast);
    // The once-only initialisation, so that the topic output chosen next stays.
    ASSERT_NE(nullptr, KVATIGetAPIConnectionInfo());
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &m_topics, false);
}

void KVApiSessionTest::TearDown()
{
    KVATICloseSession();
    // The stream is a member of this fixture, so the log has to stop using it before the object is
    // destroyed.
    KVTopicLog::SetOutput(KVTopicLog::CONSOLE, nullptr, false);
    KVApiProcessTest::TearDown();
}

std::string KVApiSessionTest::topics()
{
    KVMutexLockGuard guard(KVTopicLog::GetLock());
    return m_topics.str();
}

bool KVApiSessionTest::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        KVATIWaitMessage(20);
    }
    return true;
}

std::string KVApiProcessTest::writeFile(const std::string& name, const std::string& text) const
{
    const std::string path = m_directory.file(name);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string KVApiProcessTest::fileStartingWith(const std::string& prefix) const
{
    return fileStartingWith(m_directory.path(), prefix);
}

std::string KVApiProcessTest::fileStartingWith(const std::string& directory, const std::string& prefix)
{
    std::string found;
    std::error_code error;
    // With the error code, a directory that cannot be opened gives an empty range and the answer
    // "", not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!found.empty())
            return "";
        found = entry.path().string();
    }
    return found;
}

std::vector<std::string> splitTestLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\n\nb\n" gives "a", "" and "b": an empty line counts, but the final line end adds none.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
