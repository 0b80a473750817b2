/*
 * Appends log output to a file named by day of month and series index, and moves to another file
 * when the day changes or a series file outgrows its limit. The constructor settles the directory,
 * lets SetLogSeries() pick an index, then builds the path, opens the file and writes the header
 * block. Plain text and numbers are just appended; stream manipulators such as endl and
 * WriteLine() also call SetLog(), which may repeat those steps on another file, emptied first. The
 * date, index and path describe the current file together, and a roll-over changes them under
 * RolloverLock(). A log without a stream skips its writes.
 */
#include "utilities/logs/log_file.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "utilities/concurrency/locks.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/app_info_registry.h"
#include "utilities/logs/platform_description.h"

#include <cstdio>
#include <new>
#include <streambuf>
#include <string>

namespace {

const char* const kDashes = "------------------------------------------------------------------------------";

const uint32_t kUnreadablePosition = 0xFFFFFFFFu;
// File names repeat every month, so a file that carries today's day number but was last modified
// more than two days ago is left from an earlier month.
const int64_t kSeriesAgeLimit = 2 * 86400;

KVDate localDate(int64_t seconds)
{
    std::tm tm = OMBXLocalTime(seconds);
    return KVDate(tm.tm_mday, tm.tm_mon, tm.tm_year);
}

KVATUString timeText(int64_t seconds, bool withZone)
{
    return KVATUTime(static_cast<int32_t>(seconds)).AsString(KVATUTime::dateAndTime, KVATUTime::local, withZone);
}

// Sizes are counted in 32 bits: a position that cannot be read, or one past
// 4 GB, counts as 4294967295 (the file is full).
uint32_t sizeOf(std::streamoff position)
{
    if (position < 0 || position > static_cast<std::streamoff>(kUnreadablePosition))
        return kUnreadablePosition;
    return static_cast<uint32_t>(position);
}

// False as well when the status cannot be read, so a missing file does not make a series stale.
bool modifiedBefore(const std::string& path, int64_t limit)
{
    OMBXFileStatus status;
    return OMBXGetFileStatus(path, status) && status.modifyTime < limit;
}

void emptyFile(const std::string& path)
{
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
}

// Size of an existing file that can be opened for reading and writing;
// false when it cannot be opened (it is then taken as new).
bool existingFileSize(const std::string& path, uint32_t& size)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file.is_open())
        return false;
    file.seekg(0, std::ios::end);
    size = sizeOf(file.tellg());
    return true;
}

// Default directory of the logs, shared by all threads.
struct DefaultDirectory {
    KVMutexLock lock;
    KVATUString dir;
};

DefaultDirectory& defaultDirectory()
{
    static DefaultDirectory value;
    return value;
}

void notADirectory(const KVATUString& dir)
{
    throw KVATUException(KVATU_ERR_LOG_DIRECTORY, KVATUErr::ERROR,
                         KVATUErrStr("Cannot open log file : \"") + dir.c_str() + "\" is not a directory");
}

// Takes every character and keeps none; the stream of a log without file
// stays good, so writers on several threads never touch shared state.
class DiscardBuffer : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The buffer is declared before the stream that points to it, so it is built first and destroyed
// last.
std::ostream& nullStream()
{
    static DiscardBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace

KVATULogObserver::~KVATULogObserver() = default;

void KVATULogObserver::OnHasStarted(KVATULog&) {}

KVMutexLock& KVATULog::RolloverLock()
{
    static KVMutexLock lock;
    return lock;
}

void KVATULog::SetDefaultDir(const KVATUString& dir)
{
    DefaultDirectory& d = defaultDirectory();
    KVMutexLockGuard guard(d.lock);
    d.dir = dir;
}

KVATUString KVATULog::GetDefaultDir()
{
    DefaultDirectory& d = defaultDirectory();
    KVMutexLockGuard guard(d.lock);
    return d.dir;
}

KVATULog::KVATULog() = default;

// A limit of 4194303 kBytes still fits in 32 bits as 4294966272 bytes; 4194304 would wrap to 0, so
// larger values are set to 4294967295 instead.
KVATULog::KVATULog(const char* name, unsigned int count, unsigned int kBytes, const char* dir, bool text,
                   KVATULogObserver* observer)
    : m_name(name ? name : ""), m_dir(dir ? dir : ""),
      m_count(count == 0 ? 1 : (count > sm_maxSeriesCount ? sm_maxSeriesCount : count)),
      m_limit(kBytes > kUnreadablePosition / 1024u ? kUnreadablePosition : kBytes * 1024u), m_text(text),
      m_observer(observer)
{
    int64_t now = OMBXTimeSeconds();
    // The date must be set before SetLogSeries() runs, because the day in every file name is taken
    // from m_date. Setting m_lastCheck here also holds back the first roll-over test for a full
    // interval.
    m_date = localDate(now);
    m_lastCheck = m_lastLineEnd = now;

    // An empty environment value counts as not set.
    KVATUString candidate = GetDefaultDir();
    if (candidate.empty()) {
        std::string value;
        if ((OMBXGetEnvironment("OMBX_LOG_PATH", value) && !value.empty()) ||
            (OMBXGetEnvironment("KVATI_LOG_PATH", value) && !value.empty()))
            candidate = KVATUString(value);
    }
    // A directory from the default or the environment replaces dir outright. If it does not exist
    // the constructor throws; it does not fall back to dir.
    if (!candidate.empty()) {
        if (!OMBXIsDirectory(candidate.std()))
            notADirectory(candidate);
        m_dir = candidate;
    }
    if (m_dir != "." && !OMBXIsDirectory(m_dir.std()))
        notADirectory(m_dir);

    m_stream.reset(new (std::nothrow) std::ofstream);
    if (!m_stream)
        throw KVATUException(KVATU_ERR_LOG_FILE, KVATUErr::ERROR,
                             KVATUErrStr("Cannot create output stream for \"") + m_path.c_str() + "\"");
    try {
        SetLogSeries();
        SetPath();
        OpenForAppend();
        if (!m_stream->good()) {
            m_stream.reset();
            throw KVATUException(KVATU_ERR_LOG_FILE, KVATUErr::ERROR,
                                 KVATUErrStr("Cannot open log file \"") + m_path.c_str() + "\"");
        }
        // The observer is called from inside this constructor, when the members of a derived log
        // do not exist yet, so it may rely on the KVATULog part alone.
        Started();
    } catch (const KVATUXmsg& e) {
        m_stream.reset();
        throw KVATUException(KVATU_ERR_LOG_FILE, KVATUErr::ERROR,
                             KVATUErrStr("Cannot open log file \"") + e.what() + "\"");
    }
}

KVATULog::~KVATULog()
{
    if (!m_stream)
        return;
    *m_stream << "Log closed : " << timeText(OMBXTimeSeconds(), false) << std::endl;
    m_stream->close();
}

// On day 7, index 2 gives "07C" in a series, and a log with a single file gives just "07". The cap
// of 25 files keeps the letter at Y or below.
KVATUString KVATULog::SuffixOf(unsigned int index) const
{
    KVATUString suffix = m_day;
    if (m_count > 1)
        suffix += KVATUString(static_cast<char>('A' + index));
    return suffix;
}

KVATUString KVATULog::PathOf(unsigned int index) const
{
    return KVATUString(OMBXJoinPath(m_dir.std(), m_name.std() + "." + SuffixOf(index).std()));
}

void KVATULog::SetDay()
{
    char day[16];
    std::snprintf(day, sizeof day, "%2.2d", m_date.day);
    m_day = day;
}

// Takes the day from m_date, so a caller that changes the day must set m_date first, and must call
// SetPath() afterwards for the new name to reach m_path.
void KVATULog::SetLogSuffix(unsigned int index)
{
    SetDay();
    m_index = index;
    m_suffix = SuffixOf(index);
}

void KVATULog::SetPath() { m_path = PathOf(m_index); }

// Picks the file to continue after a start: index 0 of a stale series, otherwise the first file
// with room, otherwise the one modified longest ago. Files with room keep their content and are
// appended to; stale or reused ones are emptied here, because OpenForAppend() does not truncate.
void KVATULog::SetLogSeries()
{
    SetDay();
    const int64_t limit = OMBXTimeSeconds() - kSeriesAgeLimit;
    // A first file older than two days: the whole series is stale.
    if (modifiedBefore(PathOf(0).std(), limit)) {
        for (unsigned int i = 0; i < m_count; ++i) {
            std::string path = PathOf(i).std();
            if (modifiedBefore(path, limit))
                emptyFile(path);
        }
        SetLogSuffix(0);
        return;
    }

    for (unsigned int i = 0; i < m_count; ++i) {
        uint32_t size = 0;
        // A file that cannot be opened counts as free. With a limit of 2048 and sizes 2048, 2048
        // and 100, index 2 is taken. A log with a single file is continued whatever its size, so
        // its limit has no effect.
        if (!existingFileSize(PathOf(i).std(), size) || size < m_limit || m_count == 1) {
            SetLogSuffix(i);
            return;
        }
    }

    // Every file is full: reuse the oldest (the lowest index among equals).
    unsigned int oldest = 0;
    int64_t oldestTime = 0;
    for (unsigned int i = 0; i < m_count; ++i) {
        OMBXFileStatus status;
        // A file whose status cannot be read gets time 0 and so ranks as the oldest.
        int64_t t = OMBXGetFileStatus(PathOf(i).std(), status) ? status.modifyTime : 0;
        if (i == 0 || t < oldestTime) {
            oldest = i;
            oldestTime = t;
        }
    }
    emptyFile(PathOf(oldest).std());
    SetLogSuffix(oldest);
}

void KVATULog::OpenForAppend()
{
    // ate: the position then counts what the file already held.
    std::ios::openmode mode = std::ios::out | std::ios::app | std::ios::ate;
    if (!m_text)
        mode |= std::ios::binary;
    m_stream->open(m_path.std(), mode);
    // Floating-point values get up to 12 significant digits instead of the stream's default of 6.
    // The setting belongs to the stream object.
    m_stream->precision(12);
}

void KVATULog::Started()
{
    int64_t now = OMBXTimeSeconds();
    m_date = localDate(now);
    std::ostream& s = *m_stream;
    s << kDashes << "\n";
    s << "Log started  : [" << timeText(now, true) << "]\n";
    s << "Platform info: [" << KVATUPlatformInfo::getPlatformDescription() << "]\n";
    if (KVATUPlatformInfo::hasBuildInfo())
        s << "Build info   : [" << KVATUPlatformInfo::getBuildOS() << " " << KVATUPlatformInfo::getBuildCompiler()
          << " " << KVATUPlatformInfo::getBuildType() << "]\n";
    KVAppInfoReg::Instance().DisplayAppDetails(s, true);
    // Measured before the observer adds its lines; SetLog() measures again before it compares the
    // size with the limit.
    m_size = sizeOf(s.tellp());
    if (m_observer != nullptr)
        m_observer->OnHasStarted(*this);
    s << "\n" << kDashes << "\n";
    s.flush();
}

// Decides at a line end whether to switch files. The interval test comes before the lock, so most
// calls cost one clock reading; the times it uses are guarded by whatever lock the caller writes
// under. Exactly 60 seconds after the last test is still too early, 61 is enough.
void KVATULog::SetLog()
{
    if (!m_stream)
        return;
    int64_t now = OMBXTimeSeconds();
    m_lastLineEnd = now;
    if (now - m_lastCheck <= sm_secondsRolloverCheckInterval)
        return;

    KVMutexLockGuard guard(RolloverLock());
    // Set before anything is reopened: an endl written by the observer during Started() calls
    // SetLog() again, and that inner call then returns at the interval test before it reaches the
    // lock or a second roll-over.
    m_lastCheck = now;
    KVDate today = localDate(now);
    unsigned int index = m_index;
    if (today != m_date) {
        m_date = today;
        index = 0;
    } else {
        // A failed stream answers -1, which sizeOf() turns into 4294967295, so a series with a
        // smaller limit treats the file as full and moves on.
        m_size = sizeOf(m_stream->tellp());
        if (m_count < 2 || m_size <= m_limit)
            return;
        // The series is used as a ring: with 3 files, index 2 is followed by 0.
        index = (m_index + 1) % m_count;
    }

    // Failures leave the stream failed; the next test tries again.
    SetLogSuffix(index);
    m_stream->close();
    SetPath();
    // The next file may hold records from the same day of an earlier month or from the previous
    // round of the series. Opening for append would keep them, so it is emptied first.
    emptyFile(m_path.std());
    OpenForAppend();
    if (m_stream->good())
        Started();
}

KVATULog& KVATULog::operator<<(const char* text)
{
    // Inserting a null pointer into a standard stream is not allowed, so null text is dropped
    // here.
    if (m_stream && text != nullptr)
        *m_stream << text;
    return *this;
}

KVATULog& KVATULog::operator<<(char c)
{
    if (m_stream)
        *m_stream << c;
    return *this;
}

// Written as a character, not as a number: the value 65 appears as A.
KVATULog& KVATULog::operator<<(unsigned char c)
{
    if (m_stream)
        *m_stream << c;
    return *this;
}

KVATULog& KVATULog::operator<<(unsigned int value)
{
    if (m_stream)
        *m_stream << value;
    return *this;
}

KVATULog& KVATULog::operator<<(int value)
{
    if (m_stream)
        *m_stream << value;
    return *this;
}

KVATULog& KVATULog::operator<<(long long value)
{
    if (m_stream)
        *m_stream << value;
    return *this;
}

KVATULog& KVATULog::operator<<(unsigned long long value)
{
    if (m_stream)
        *m_stream << value;
    return *this;
}

KVATULog& KVATULog::operator<<(float value)
{
    if (m_stream)
        *m_stream << value;
    return *this;
}

KVATULog& KVATULog::operator<<(double value)
{
    if (m_stream)
        *m_stream << value;
    return *this;
}

// Any manipulator of this type runs the roll-over test, so std::flush counts as a line end just as
// std::endl does.
KVATULog& KVATULog::operator<<(std::ostream& (*manipulator)(std::ostream&))
{
    if (m_stream) {
        *m_stream << manipulator;
        SetLog();
    }
    return *this;
}

// Formatting manipulators such as std::hex arrive here and do not run the roll-over test, so they
// can be used in the middle of a line without switching files.
KVATULog& KVATULog::operator<<(std::ios_base& (*manipulator)(std::ios_base&))
{
    if (m_stream)
        *m_stream << manipulator;
    return *this;
}

KVATULog& KVATULog::operator<<(std::basic_ios<char>& (*manipulator)(std::basic_ios<char>&))
{
    if (m_stream)
        *m_stream << manipulator;
    return *this;
}

// A line end inside the bytes does not run the roll-over test; WriteLine() is the call that does.
void KVATULog::Write(const char* p, unsigned int n)
{
    if (m_stream && p != nullptr && n > 0)
        m_stream->write(p, static_cast<std::streamsize>(n));
}

void KVATULog::WriteLine(const char* p, std::size_t n)
{
    if (!m_stream)
        return;
    // An unformatted write ignores a width set on the stream and leaves it for the next formatted
    // write; PadsNextWrite() reports such a width.
    if (p != nullptr && n > 0)
        m_stream->write(p, static_cast<std::streamsize>(n));
    m_stream->flush();
    SetLog();
}

// The lock covers fetching the reference, not what is later written through it, so callers need
// their own lock while they use the stream.
std::ostream& KVATULog::Stream()
{
    KVMutexLockGuard guard(RolloverLock());
    return m_stream ? static_cast<std::ostream&>(*m_stream) : nullStream();
}

void KVATULog::Flush() const
{
    if (m_stream && m_stream->is_open())
        m_stream->flush();
}

// The name and the directory stay fixed after construction, so references can be handed out
// without a lock. The path changes at a roll-over, which is why GetPath() copies it under the
// lock.
const KVATUString& KVATULog::GetFilename() const { return m_name; }

const KVATUString& KVATULog::GetDirname() const { return m_dir; }

KVATUString KVATULog::GetPath() const
{
    KVMutexLockGuard guard(RolloverLock());
    return m_path;
}

bool KVATULog::IsDayRollOverDue() const
{
    KVMutexLockGuard guard(RolloverLock());
    return localDate(OMBXTimeSeconds()) != m_date;
}

// Takes no lock, unlike IsDayRollOverDue(); the queued log calls it on the thread that also runs
// SetLog().
KVDate KVATULog::GetCurrentLogDate() const { return m_date; }
