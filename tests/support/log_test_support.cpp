/*
 * Replaces the realtime clock, creates throwaway directories, and reads back an error log kept in
 * one of them. Reading the log is layered: records() parses what lines() returns, and lines()
 * drops the first m_forgotten entries of allLines(), which flushes the log and reads the whole
 * file anew on each call. Nothing is cached, so a later call sees later output.
 */
#include "support/log_test_support.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

KVTestClock::KVTestClock(int64_t seconds, uint16_t milliseconds) : m_seconds(seconds), m_milliseconds(milliseconds)
{
    // Installed last, so that a reader of the clock finds both values already set.
    m_before = OMBXSetRealTimeSource(this);
}

KVTestClock::~KVTestClock() { OMBXSetRealTimeSource(m_before); }

void KVTestClock::set(int64_t seconds, uint16_t milliseconds)
{
    m_seconds = seconds;
    m_milliseconds = milliseconds;
}

void KVTestClock::advance(int64_t seconds) { m_seconds += seconds; }

OMBXRealTime KVTestClock::now() const
{
    OMBXRealTime t;
    t.seconds = m_seconds.load();
    t.milliseconds = m_milliseconds.load();
    return t;
}

KVTestDirectory::KVTestDirectory()
{
    static std::atomic<int> counter{0};
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::filesystem::path candidate =
            base / ("ombx-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // False means the name already exists, so the next number is tried; other failures throw
        // and end the loop. The process id keeps parallel test programs apart, the counter the
        // objects within one.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate.string();
            return;
        }
    }
}

KVTestDirectory::~KVTestDirectory()
{
    std::error_code ignored;
    // The error_code form reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(m_path, ignored);
}

std::string KVTestDirectory::file(const std::string& name) const { return m_path + "/" + name; }

std::vector<std::string> KVTestDirectory::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> readTestLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    // A last line without a line end is still returned, while a final line end adds no empty
    // entry.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

KVCapturedErrors::KVCapturedErrors(KVATUErr::ErrorLevel threshold)
{
    if (KVATUErrLog::theAppLog == nullptr)
        m_log.reset(new KVATUErrLog("errors", threshold, 1, 4096, m_directory.path().c_str()));
}

// m_log is declared after m_directory and so is destroyed first: the log is gone before its
// directory is removed.
KVCapturedErrors::~KVCapturedErrors() = default;

bool KVCapturedErrors::installed() const { return m_log != nullptr && KVATUErrLog::theAppLog == m_log.get(); }

std::vector<std::string> KVCapturedErrors::lines() const
{
    std::vector<std::string> all = allLines();
    // With 5 lines and m_forgotten at 3, the last 2 remain. The min keeps the erase within the
    // vector should the file now hold fewer lines than were forgotten.
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(m_forgotten, all.size())));
    return all;
}

void KVCapturedErrors::forget() { m_forgotten = allLines().size(); }

std::vector<std::string> KVCapturedErrors::allLines() const
{
    std::vector<std::string> result;
    if (!m_log)
        return result;
    m_log->Flush();
    // The header block ends with its second line of dashes.
    int dashLines = 0;
    for (const std::string& line : readTestLines(m_log->GetPath().std())) {
        // Tested before the dashes are counted, so the second dashed line is not returned itself,
        // but a dashed line after the header is.
        if (dashLines >= 2)
            result.push_back(line);
        else if (line.size() == 78 && line.find_first_not_of('-') == std::string::npos)
            ++dashLines;
    }
    return result;
}

std::vector<KVCapturedErrors::Record> KVCapturedErrors::records() const
{
    static const std::regex pattern(R"(^\d\d:\d\d:\d\d \[(DBG|INF|WRN|ERR|FAT|\?\?\?)\] (\(Error (-?\d+)\) )?(.*)$)");
    static const char* const tags[] = {"DBG", "INF", "WRN", "ERR", "FAT"};
    std::vector<Record> result;
    for (const std::string& line : lines()) {
        std::smatch m;
        if (!std::regex_match(line, m, pattern))
            continue;
        Record record{0, -1, m[4].str()};
        for (int level = 0; level < 5; ++level)
            if (m[1].str() == tags[level])
                record.level = level;
        if (m[3].matched)
            record.code = std::atoi(m[3].str().c_str());
        result.push_back(record);
    }
    return result;
}
