/*
 * Routes error records and plain values from log handles to the log that owns the file. A log with
 * a file targets itself, while a handle stores another log as its target; each operation first
 * finds the final log, then works under that log's lock. The first file log created while none is
 * registered becomes the application log, shares the process-wide FileLock and receives
 * constructed exceptions. Later file logs get locks of their own.
 */
#include "utilities/logs/error_log.h"

#include "platform/clock.h"
#include "platform/console_output.h"
#include "utilities/concurrency/locks.h"
#include "utilities/text/time_value.h"

#include <ostream>

namespace {

// How a constructed exception reaches the log it was given: only while that
// log is still the application error log.
void writeRecord(KVATUErrLog& log, KVATUErr& record)
{
    // The destructor clears theAppLog under this same lock, so the log cannot be deregistered
    // between the check and the write. The stream operator locks the final log again, which for
    // the application log is FileLock once more, so the lock has to be re-entrant.
    KVMutexLockGuard guard(KVATUErrLog::FileLock());
    if (&log == KVATUErrLog::theAppLog)
        log << record;
}

}  // namespace

KVATUErrLog* KVATUErrLog::theAppLog = nullptr;

KVMutexLock& KVATUErrLog::FileLock()
{
    static KVMutexLock lock;
    return lock;
}

KVATUErrLog::KVATUErrLog(const char* name, KVATUErr::ErrorLevel threshold, unsigned int count, unsigned int kBytes,
                         const char* dir)
    : KVATUChainedLog(name, count, kBytes, dir, true, nullptr), m_threshold(threshold)
{
    Initialise();
}

KVATUErrLog::KVATUErrLog(KVATULogObserver* observer, const char* name, KVATUErr::ErrorLevel threshold,
                         unsigned int count, unsigned int kBytes, const char* dir)
    : KVATUChainedLog(name, count, kBytes, dir, true, observer), m_threshold(threshold)
{
    Initialise();
}

// Makes a handle without a file. A null target is resolved once, here: if no application log
// exists yet, the handle stays invalid even when one is created later.
KVATUErrLog::KVATUErrLog(KVATUErrLog* target)
{
    if (target == nullptr) {
        KVMutexLockGuard guard(FileLock());
        target = theAppLog;
    }
    // Not owned: the target must outlive every use of the handle.
    m_target = target;
}

void KVATUErrLog::Initialise()
{
    // Pointing to itself ends the chain at this log.
    m_target = this;
    KVMutexLockGuard guard(FileLock());
    if (theAppLog == nullptr) {
        theAppLog = this;
        KVATUException::SetErrLogWriter(&writeRecord);
        KVATUException::SetErrLog(*this);
    } else {
        // Lock() picks FileLock when there is no own lock, so only logs other than the application
        // log get one.
        m_ownLock.reset(new KVMutexLock);
    }
}

KVATUErrLog::~KVATUErrLog()
{
    // Handles never become theAppLog, so they have nothing to withdraw.
    if (!HasFile())
        return;
    KVMutexLockGuard guard(Lock());
    // No other log is promoted; the next file log constructed takes the role.
    if (theAppLog == this)
        theAppLog = nullptr;
}

// Copies where records go and the threshold, but neither the file nor the lock. Assigning a file
// log to a handle makes the handle forward to that log, since a file log's target is itself.
KVATUErrLog& KVATUErrLog::operator=(const KVATUErrLog& other)
{
    if (this != &other) {
        m_threshold = other.m_threshold;
        m_target = other.m_target;
    }
    return *this;
}

KVATUErrLog& KVATUErrLog::appLog()
{
    KVATUErrLog* log = theAppLog;
    if (log == nullptr)
        throw KVATUXmsg("Application error log is not created", true);
    return *log;
}

KVMutexLock& KVATUErrLog::Lock() { return m_ownLock ? *m_ownLock : FileLock(); }

KVATUErrLog* KVATUErrLog::Final() const
{
    // WalkChain also reports where the chain ended, which matters only to ChainEnd.
    KVATUErrLog* end = nullptr;
    return WalkChain(const_cast<KVATUErrLog*>(this), &KVATUErrLog::m_target, end);
}

KVATUErrLog& KVATUErrLog::ChainEnd()
{
    KVATUErrLog* end = nullptr;
    WalkChain(this, &KVATUErrLog::m_target, end);
    return *end;
}

bool KVATUErrLog::IsValid() const { return m_target != nullptr; }

template <class T>
KVATUErrLog& KVATUErrLog::Put(const T& value)
{
    KVATUErrLog* log = Final();
    if (log == nullptr)
        return ChainEnd();
    KVMutexLockGuard guard(log->Lock());
    // The qualified call picks the base class's operator; the inherited chained one would come
    // back to Put without end. The lock covers this one value.
    log->KVATULog::operator<<(value);
    return *log;
}

KVATUErrLog& KVATUErrLog::operator<<(const KVATUErr& err)
{
    KVATUErrLog* log = Final();
    if (log == nullptr)
        return *this;
    KVMutexLockGuard guard(log->Lock());
    // The final log's threshold decides, not the handle's. A record exactly at the threshold is
    // written.
    if (static_cast<int32_t>(err.GetErrorLevel()) < static_cast<int32_t>(log->m_threshold))
        return *log;
    // Through the base reference each piece goes straight to the file, and one lock spans the
    // whole record, so it stays in one piece.
    KVATULog& file = *log;
    file << KVATUTime(static_cast<int32_t>(OMBXTimeSeconds()))
                .AsString(KVATUTime::timeOnly, KVATUTime::local, false)
                .c_str()
         << " " << err.GetErrorLevelText() << " ";
    // Error number 0 counts as no number and is left out.
    if (err.GetError() != 0)
        file << "(Error " << err.GetError() << ") ";
    file << err.GetText() << std::endl;
    return *log;
}

void KVATUErrLog::Write(const char* p, unsigned int n)
{
    KVATUErrLog* log = Final();
    if (log == nullptr)
        return;
    KVMutexLockGuard guard(log->Lock());
    log->KVATULog::Write(p, n);
}

std::ostream& KVATUErrLog::Stream()
{
    KVATUErrLog* log = Final();
    // Takes no lock, unlike the other operations. Without a final log the output goes to standard
    // error.
    return log ? log->KVATULog::Stream() : OMBXOutputStream(OMBX_STANDARD_ERROR);
}

KVATUErr::ErrorLevel KVATUErrLog::SetErrorLevel(KVATUErr::ErrorLevel level)
{
    KVATUErrLog* log = Final();
    if (log == nullptr)
        return level;
    KVMutexLockGuard guard(log->Lock());
    KVATUErr::ErrorLevel previous = log->m_threshold;
    // Changes the final log, so the new level applies to every handle that leads there. Without a
    // final log nothing is stored and the caller gets its own level back.
    log->m_threshold = level;
    return previous;
}

KVATUErr::ErrorLevel KVATUErrLog::GetErrorLevel() const
{
    KVATUErrLog* log = Final();
    if (log == nullptr)
        return KVATUErr::WARNING;
    KVMutexLockGuard guard(log->Lock());
    return log->m_threshold;
}

void KVATUErrLog::CheckRollover()
{
    KVATUErrLog* log = Final();
    if (log == nullptr)
        return;
    KVMutexLockGuard guard(log->Lock());
    // Runs under the final log's lock, so no record is written meanwhile.
    log->SetLog();
}

// The shared operators, instantiated once for every user of the library.
template class KVATUChainedLog<KVATUErrLog>;
