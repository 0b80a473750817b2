#pragma once
// KVATULog, the library's rolling log file, and KVATULogObserver, through
// which the log's owner adds its own lines to every header block.
//
// A log is a text or binary file "<dir>/<name>.<DD>[A-Y]": named after the day
// of the month, optionally one of a series of up to 25 files of limited size.
// It starts every file with a header block and switches files only when a
// line is ended (any stream manipulator such as endl): at the first such test
// of a new local day, and for a series when the current file has passed its
// limit; the test runs at most once per 60 seconds.
//
// Writes take no lock here: a log shared by threads is written under the lock
// of the derived log (error log, transaction log) or of its user. Roll-over
// tests and reopenings of every log in the process are serialised by one
// process-wide roll-over lock, always taken after any record or line lock.
// A roll-over closes and reopens the same stream object, so a reference from
// Stream() stays valid for the life of the log.

#include "platform/export.h"
#include "utilities/text/string_value.h"
#include "utilities/text/time_value.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <memory>
#include <ostream>

class KVATULog;
class KVMutexLock;

// Adds the owner's lines to a log's header block. Runs on the thread that
// opens the log or rolls it over (then inside the roll-over lock).
class OMBX_EXPORT KVATULogObserver {
public:
    KVATULogObserver() = default;
    KVATULogObserver(const KVATULogObserver&) = default;
    KVATULogObserver& operator=(const KVATULogObserver&) = default;
    virtual ~KVATULogObserver();
    // Writes extra header lines through the log's own operators; does nothing
    // unless overridden.
    virtual void OnHasStarted(KVATULog& log);
};

class OMBX_EXPORT KVATULog {
public:
    static const int sm_secondsPerDay = 86400;
    static const int sm_secondsRolloverCheckInterval = 60;
    // Files in a series at most (letters A to Y).
    static const unsigned int sm_maxSeriesCount = 25;

    // Opens the log in the directory chosen by the directory rule (the default
    // directory, then OMBX_LOG_PATH, then KVATI_LOG_PATH, then dir). A count
    // of 0 means 1 and more than 25 means 25; the limit is kBytes * 1024.
    // Throws KVATUException 10002 (directory missing) or 10001 (file cannot be
    // opened) at level ERROR. The observer is not owned and may be null.
    KVATULog(const char* name, unsigned int count, unsigned int kBytes, const char* dir, bool text,
             KVATULogObserver* observer);
    // A log without a file, for handles that forward to another log; what is
    // written to it is dropped.
    KVATULog();
    // Writes the closing line and closes the file.
    virtual ~KVATULog();
    KVATULog(const KVATULog&) = delete;
    KVATULog& operator=(const KVATULog&) = delete;

    KVATULog& operator<<(const char* text);
    KVATULog& operator<<(char c);
    KVATULog& operator<<(unsigned char c);
    KVATULog& operator<<(unsigned int value);
    KVATULog& operator<<(int value);
    KVATULog& operator<<(long long value);
    KVATULog& operator<<(unsigned long long value);
    KVATULog& operator<<(float value);
    KVATULog& operator<<(double value);
    // Applies the manipulator, then runs the roll-over test: the only place
    // where a log switches files.
    KVATULog& operator<<(std::ostream& (*manipulator)(std::ostream&));
    KVATULog& operator<<(std::ios_base& (*manipulator)(std::ios_base&));
    KVATULog& operator<<(std::basic_ios<char>& (*manipulator)(std::basic_ios<char>&));

    // Writes n bytes as they are.
    void Write(const char* p, unsigned int n);
    // Writes n bytes that end with a line end, pushes them to the file and
    // runs the roll-over test: what writing them without their line end and
    // then std::endl does, with the bytes handed to the stream at once.
    void WriteLine(const char* p, std::size_t n);
    // The file stream (a stream that drops everything for a log without file).
    std::ostream& Stream();
    // Pushes buffered output to the file; a failed push marks the stream bad.
    void Flush() const;

    const KVATUString& GetFilename() const;
    const KVATUString& GetDirname() const;
    // The current file (it changes at a roll-over).
    KVATUString GetPath() const;
    // Today's local date differs from the date of the current file.
    bool IsDayRollOverDue() const;
    KVDate GetCurrentLogDate() const;

    // Directory for every log opened afterwards; empty for none.
    static void SetDefaultDir(const KVATUString& dir);
    static KVATUString GetDefaultDir();

protected:
    // The roll-over test, run at every line end.
    void SetLog();
    void SetLogSuffix(unsigned int index);
    void SetLogSeries();
    void Started();
    void SetDay();
    void SetPath();

    bool HasFile() const { return m_stream != nullptr; }
    // A width is set on the file's stream: the next formatted write pads.
    bool PadsNextWrite() const { return m_stream != nullptr && m_stream->width() != 0; }

    // Chains of handles (error and transaction logs): walks the targets from
    // start. Answers the final log (the one whose target is itself), or null
    // when the chain ends in a null target; end is the last log reached. A
    // chain longer than 64 is taken as a loop and has no final log.
    template <class Log>
    static Log* WalkChain(Log* start, Log* Log::*target, Log*& end)
    {
        Log* log = start;
        for (int step = 0; step < 64; ++step) {
            Log* next = log->*target;
            if (next == nullptr || next == log) {
                end = log;
                return next;
            }
            log = next;
        }
        end = log;
        return nullptr;
    }

    // Serialises roll-over tests and reopenings of every log in the process.
    static KVMutexLock& RolloverLock();

private:
    // The suffix and the path of the file of that index, today.
    KVATUString SuffixOf(unsigned int index) const;
    KVATUString PathOf(unsigned int index) const;
    void OpenForAppend();

    KVATUString m_name;
    KVATUString m_dir;
    KVATUString m_path;
    KVATUString m_suffix;
    KVATUString m_day;
    uint32_t m_count = 1;
    uint32_t m_limit = 0;
    uint32_t m_size = 0;
    uint32_t m_index = 0;
    KVDate m_date{0, 0, 0};
    int64_t m_lastCheck = 0;
    int64_t m_lastLineEnd = 0;
    bool m_text = true;
    std::unique_ptr<std::ofstream> m_stream;
    KVATULogObserver* m_observer = nullptr;
};
