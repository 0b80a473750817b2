#include "support/api_process_test_support.h"

#include "platform/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

void KVApiProcessTest::SetUp()
{
    static int testsInThisProcess = 0;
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
    if (!m_previousDirectory.empty())
        OMBXChangeDirectory(m_previousDirectory);
}

std::string KVApiProcessTest::writeFile(const std::string& name, const std::string& text) const
{
    const std::string path = m_directory.file(name);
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
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
