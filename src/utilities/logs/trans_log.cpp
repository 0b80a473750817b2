/*
 * Writes time-stamped text records and binary records to the log at the end of a chain of
 * forwarding handles. The writing calls resolve that end with FinalLog and then use the base class
 * on it, so the lock, the kept stamp and the record buffer in play are the final log's, not the
 * handle's. Text goes out in pieces between Transaction and Commit, or whole through WriteRecord;
 * both hold the record lock. A log with its own file targets itself, and the first one is
 * published in theAppLog under a separate lock.
 */
#include "utilities/logs/trans_log.h"

#include "platform/clock.h"
#include "platform/console_output.h"
#include "utilities/concurrency/locks.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/wire_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

// Guards theAppLog while logs are created and destroyed.
KVMutexLock& registryLock()
{
    // Built on first use, so that a log which is itself a static object of another unit can
    // already lock it while the process starts.
    static KVMutexLock lock;
    return lock;
}

}  // namespace

KVATUTransLog* KVATUTransLog::theAppLog = nullptr;

KVATUTransLog::KVATUTransLog(const char* name, const char* dir, unsigned int count, unsigned int kBytes, bool text)
    : KVATUChainedLog(name, count, kBytes, dir, text, nullptr), m_recordLock(new KVMutexLock)
{
    Initialise();
}

KVATUTransLog::KVATUTransLog(KVATULogObserver* observer, const char* name, const char* dir, unsigned int count,
                             unsigned int kBytes, bool text)
    : KVATUChainedLog(name, count, kBytes, dir, text, observer), m_recordLock(new KVMutexLock)
{
    Initialise();
}

KVATUTransLog::KVATUTransLog(KVATUTransLog* target) : m_recordLock(new KVMutexLock)
{
    if (target == nullptr) {
        KVMutexLockGuard guard(registryLock());
        target = theAppLog;
    }
    m_target = target;
}

void KVATUTransLog::Initialise()
{
    // A log that is its own target ends the chain; a handle keeps another log's address, or null,
    // here.
    m_target = this;
    KVMutexLockGuard guard(registryLock());
    if (theAppLog == nullptr)
        theAppLog = this;
}

KVATUTransLog::~KVATUTransLog()
{
    if (!HasFile())
        return;
    // Other logs already open are not promoted: theAppLog stays null until the next log with a
    // file is constructed.
    KVMutexLockGuard guard(registryLock());
    if (theAppLog == this)
        theAppLog = nullptr;
}

KVATUTransLog* KVATUTransLog::FinalLog() const
{
    KVATUTransLog* end = nullptr;
    return WalkChain(const_cast<KVATUTransLog*>(this), &KVATUTransLog::m_target, end);
}

KVATUTransLog& KVATUTransLog::ChainEnd()
{
    KVATUTransLog* end = nullptr;
    WalkChain(this, &KVATUTransLog::m_target, end);
    return *end;
}

template <class T>
KVATUTransLog& KVATUTransLog::Put(const T& value)
{
    KVATUTransLog* log = FinalLog();
    if (log == nullptr)
        return ChainEnd();
    // The qualified call goes straight to the base log's formatting, past the forwarding operators
    // of this class.
    log->KVATULog::operator<<(value);
    return *log;
}

KVATUTransLog& KVATUTransLog::operator<<(KVATUTransLog& (*manipulator)(KVATUTransLog&))
{
    KVATUTransLog* log = FinalLog();
    if (log == nullptr)
        return ChainEnd();
    return manipulator(*log);
}

unsigned int KVATUTransLog::StampText(char* out)
{
    OMBXRealTime now = OMBXNow();
    // An empty kept text forces formatting on the first call, and again after a failed snprintf.
    if (now.seconds != m_stampSecond || m_stampLength == 0) {
        const KVATUString seconds =
            KVATUTime(static_cast<int32_t>(now.seconds)).AsString(KVATUTime::timeOnly, KVATUTime::local, false);
        // The text is at most "Bad Time [-2147483648]": it always fits.
        const int n = std::snprintf(m_stamp, sizeof m_stamp, "%s:", seconds.c_str());
        // snprintf answers the length it wanted, not what it stored, so the length is capped at
        // the 47 characters the buffer can hold before its terminator.
        m_stampLength = n < 0 ? 0u : std::min(static_cast<unsigned int>(n), kStampCapacity - 1);
        m_stampSecond = now.seconds;
    }
    // "HH:MM:SS:" then "mmm ".
    std::memcpy(out, m_stamp, m_stampLength);
    // 37 milliseconds give the digits 0, 3, 7, so 14:05:09 becomes "14:05:09:037 ", 13 bytes
    // without a terminator.
    const unsigned int millis = now.milliseconds % 1000u;
    char* p = out + m_stampLength;
    *p++ = static_cast<char>('0' + millis / 100);
    *p++ = static_cast<char>('0' + millis / 10 % 10);
    *p++ = static_cast<char>('0' + millis % 10);
    *p++ = ' ';
    return static_cast<unsigned int>(p - out);
}

void KVATUTransLog::WriteTimeStamp()
{
    char stamp[kStampCapacity + 8];
    stamp[StampText(stamp)] = '\0';
    KVATULog::operator<<(static_cast<const char*>(stamp));
}

void KVATUTransLog::WriteRecord(const char* text, std::size_t n)
{
    KVATUTransLog* log = FinalLog();
    if (log == nullptr)
        return;
    if (text == nullptr) {
        // A null text still makes a record: the stamp and an empty rest of line.
        n = 0;
    } else if (const void* end = std::memchr(text, '\0', n)) {
        n = static_cast<std::size_t>(static_cast<const char*>(end) - text);
    }
    KVMutexLockGuard guard(*log->m_recordLock);
    if (!log->HasFile())
        return;
    // A width set on the file's stream pads what the stream formats: only
    // the frame's own writes do that.
    if (log->PadsNextWrite()) {
        // Transaction takes the lock a second time, which works because it is recursive; the guard
        // gives up the outer hold on return.
        Transaction(*log);
        log->KVATULog::Write(text, static_cast<unsigned int>(n));
        Commit(*log);
        return;
    }
    std::string& record = log->m_record;
    record.resize(kStampCapacity + 8 + n + 1);
    char* out = &record[0];
    const unsigned int stamp = log->StampText(out);
    if (n != 0)
        std::memcpy(out + stamp, text, n);
    out[stamp + n] = '\n';
    // Only the used part goes out: a 13-byte stamp and 100 bytes of text make 114 bytes, although
    // the buffer was sized to 157.
    log->KVATULog::WriteLine(out, stamp + n + 1);
    // A very long record gives its memory back rather than keep it.
    if (record.capacity() > (1u << 16))
        std::string().swap(record);
}

KVATUTransLog& Transaction(KVATUTransLog& log)
{
    KVATUTransLog* final = log.FinalLog();
    if (final == nullptr)
        return log;
    // Taken before the clock is read, so that stamps follow one another in the order the records
    // are written, and the kept stamp text is not shared unguarded. The lock stays held on return;
    // the same thread must call Commit.
    final->m_recordLock->acquire();
    final->WriteTimeStamp();
    return log;
}

KVATUTransLog& Commit(KVATUTransLog& log)
{
    KVATUTransLog* final = log.FinalLog();
    if (final == nullptr)
        return log;
    final->KVATULog::operator<<(std::endl<char, std::char_traits<char>>);
    final->m_recordLock->release();
    return log;
}

void KVATUTransLog::Write(const char* p, unsigned int n)
{
    KVATUTransLog* log = FinalLog();
    if (log != nullptr)
        log->KVATULog::Write(p, n);
}

void KVATUTransLog::WriteBinary(const char* data, int n, char type)
{
    KVATUTransLog* log = FinalLog();
    if (log == nullptr)
        return;
    if (n < 0 || data == nullptr)
        n = 0;
    // The length is counted in 32 bits: a record may exceed 65,535 bytes.
    uint32_t length = static_cast<uint32_t>(n) + recordHeaderSize;
    uint32_t seconds = static_cast<uint32_t>(OMBXTimeSeconds());
    char header[32];
    // Five data bytes give the length 00000023, which counts the 18 header bytes but not the
    // closing line end.
    int headerLength = std::snprintf(header, sizeof header, "%c%08u%c%08x", startOfText, length, type, seconds);
    KVMutexLockGuard guard(*log->m_recordLock);
    log->KVATULog::Write(header, static_cast<unsigned int>(headerLength));
    log->KVATULog::Write(data, static_cast<unsigned int>(n));
    log->KVATULog::operator<<(std::endl<char, std::char_traits<char>>);
}

void KVATUTransLog::WriteBinary(KVATUMessage& message, char type)
{
    // Must come before the size and the bytes are fetched, so that the record holds the filled
    // header.
    message.FillHeader();
    unsigned int size = message.GetBufferSize();
    WriteBinary(message.GetBuffer(), static_cast<int>(size), type);
}

std::ostream& KVATUTransLog::Stream()
{
    KVATUTransLog* log = FinalLog();
    return log ? log->KVATULog::Stream() : OMBXOutputStream(OMBX_STANDARD_OUTPUT);
}

void KVATUTransLog::CheckRollover()
{
    KVATUTransLog* log = FinalLog();
    if (log == nullptr)
        return;
    // Keeps the roll-over from falling between the pieces of another thread's record.
    KVMutexLockGuard guard(*log->m_recordLock);
    log->SetLog();
}

// The final log is resolved once and kept, so the destructor releases the lock of the very log
// that was locked here.
KVATUTransRecord::KVATUTransRecord(KVATUTransLog& log) : m_log(log.FinalLog())
{
    if (m_log != nullptr)
        Transaction(*m_log);
}

KVATUTransRecord::~KVATUTransRecord()
{
    if (m_log != nullptr)
        Commit(*m_log);
}

std::ostream& KVATUTransRecord::Stream() { return m_log ? m_log->Stream() : OMBXOutputStream(OMBX_STANDARD_OUTPUT); }

// The shared operators, instantiated once for every user of the library.
template class KVATUChainedLog<KVATUTransLog>;
