#pragma once
// Fixtures for tests of the logs and of everything that reports through
// them: a settable realtime clock, a temporary directory, and a capturing
// application error log whose records can be read back as code, level and
// text.

#include "platform/clock.h"
#include "utilities/logs/error_log.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Replaces the realtime clock for the object's life; tests set and move it.
class KVTestClock : public OMBXRealTimeSource {
public:
    explicit KVTestClock(int64_t seconds, uint16_t milliseconds = 0);
    ~KVTestClock() override;
    KVTestClock(const KVTestClock&) = delete;
    KVTestClock& operator=(const KVTestClock&) = delete;

    void set(int64_t seconds, uint16_t milliseconds = 0);
    void advance(int64_t seconds);
    OMBXRealTime now() const override;

private:
    std::atomic<int64_t> m_seconds;
    std::atomic<uint16_t> m_milliseconds;
    OMBXRealTimeSource* m_before;
};

// A new empty directory under the system's temporary directory, removed with
// everything in it at the end.
class KVTestDirectory {
public:
    KVTestDirectory();
    ~KVTestDirectory();
    KVTestDirectory(const KVTestDirectory&) = delete;
    KVTestDirectory& operator=(const KVTestDirectory&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // The names in the directory (not "." and ".."), sorted.
    std::vector<std::string> entries() const;

private:
    std::string m_path;
};

// The whole content of a file ("" when it cannot be read).
std::string readTestFile(const std::string& path);
// The lines of a file, without their line ends.
std::vector<std::string> readTestLines(const std::string& path);

// Installs an application error log in a temporary directory for the
// object's life, so that a test can assert what the code under test reported
// (every KVATUException constructed writes itself to it). Destroying it
// clears the application error log again.
class KVCapturedErrors {
public:
    struct Record {
        int code;
        int level;
        std::string text;
    };

    explicit KVCapturedErrors(KVATUErr::ErrorLevel threshold = KVATUErr::DEBUG);
    ~KVCapturedErrors();
    KVCapturedErrors(const KVCapturedErrors&) = delete;
    KVCapturedErrors& operator=(const KVCapturedErrors&) = delete;

    // False when another application error log already existed (then nothing
    // is captured here).
    bool installed() const;
    KVATUErrLog& log() { return *m_log; }

    // The error records written so far (lines of another form are skipped).
    std::vector<Record> records() const;
    // The lines after the header block, as written.
    std::vector<std::string> lines() const;
    // Forgets what was written so far: records() and lines() answer only
    // what is written afterwards.
    void forget();

private:
    // Every line after the header block.
    std::vector<std::string> allLines() const;

    KVTestDirectory m_directory;
    std::unique_ptr<KVATUErrLog> m_log;
    std::size_t m_forgotten = 0;
};
