#pragma once
// KVATUErrLog, the error log: a rolling text log (KVATULog) that writes one
// line per error record at or above its threshold and also takes free text.
//
// The first error log with a file becomes the application error log
// (theAppLog): every KVATUException constructed afterwards writes itself to
// it. Handles own no file and forward every write along their target chain to
// the final log (the one whose target is itself); a chain that ends in a null
// target drops what is written.
//
// Every write to a final log holds that log's file lock, so records from
// different threads never mix within a line. The application error log's
// lock is FileLock(), which the topic log also holds for each of its lines,
// since both write into the same file; the roll-over lock is taken after it.

#include "platform/export.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/chained_log.h"
#include "utilities/logs/log_file.h"

#include <atomic>
#include <memory>
#include <ostream>

class KVMutexLock;

class OMBX_EXPORT KVATUErrLog : public KVATUChainedLog<KVATUErrLog> {
public:
    // The application error log; null until the first error log with a file
    // exists, and again after that log is destroyed.
    static KVATUErrLog* theAppLog;

    // Open the file as a text KVATULog (throws as KVATULog does); the first
    // such log becomes the application error log.
    KVATUErrLog(const char* name, KVATUErr::ErrorLevel threshold, unsigned int count, unsigned int kBytes,
                const char* dir);
    KVATUErrLog(KVATULogObserver* observer, const char* name, KVATUErr::ErrorLevel threshold, unsigned int count,
                unsigned int kBytes, const char* dir);
    // A handle without file forwarding to target, or, when target is null, to
    // the application error log of this moment (possibly none).
    explicit KVATUErrLog(KVATUErrLog* target = nullptr);
    KVATUErrLog(const KVATUErrLog&) = delete;
    // Copies threshold and target only: assigning a log with a file makes this
    // a handle that forwards to it.
    KVATUErrLog& operator=(const KVATUErrLog& other);
    // Closes the file of a log that has one; the application error log also
    // clears theAppLog, so that exceptions stop writing to it.
    ~KVATUErrLog() override;

    // The application error log; throws KVATUXmsg "Application error log is
    // not created" when there is none.
    static KVATUErrLog& appLog();
    // The lock of the application error log's file (shared with the topic log).
    static KVMutexLock& FileLock();

    bool IsValid() const;

    // Texts, numbers and manipulators are written to the final log under its
    // lock; the result is the final log, or the log where the chain ended
    // when there is none.
    using KVATUChainedLog<KVATUErrLog>::operator<<;
    // "HH:MM:SS [TAG] (Error N) text" when the record's level reaches the
    // final log's threshold; "(Error N) " is left out for code 0.
    KVATUErrLog& operator<<(const KVATUErr& err);

    void Write(const char* p, unsigned int n);
    // The final log's file stream; standard error (OMBXOutputStream) when
    // there is none. Writers hold FileLock() (through the topic log) while
    // they use it.
    std::ostream& Stream();
    // Sets the final log's threshold and answers the previous one (level
    // itself when there is no final log).
    KVATUErr::ErrorLevel SetErrorLevel(KVATUErr::ErrorLevel level);
    // The final log's threshold; WARNING when there is no final log.
    KVATUErr::ErrorLevel GetErrorLevel() const;
    // Runs the final log's roll-over test.
    void CheckRollover();

private:
    friend class KVATUChainedLog<KVATUErrLog>;

    void Initialise();
    // The log that writes; null when the chain ends in a null target.
    KVATUErrLog* Final() const;
    // The last log reached when the chain ends in a null target.
    KVATUErrLog& ChainEnd();
    template <class T>
    KVATUErrLog& Put(const T& value);
    KVMutexLock& Lock();

    KVATUErr::ErrorLevel m_threshold = KVATUErr::WARNING;
    KVATUErrLog* m_target = nullptr;
    // The lock of a log with a file that is not the application error log.
    std::unique_ptr<KVMutexLock> m_ownLock;
};

extern template class KVATUChainedLog<KVATUErrLog>;
