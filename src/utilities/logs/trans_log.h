#pragma once
// KVATUTransLog, the transaction log: a rolling log (KVATULog) of
// time-stamped records, one line each, framed by the manipulators
// Transaction and Commit, and of binary records (an 18-byte header and raw
// bytes, such as a whole protocol message).
//
// Transaction takes the record lock of the final log of the handle chain and
// writes "HH:MM:SS:mmm "; Commit ends the line (which may roll the file over,
// the roll-over lock being taken after the record lock) and releases it. The
// lock is recursive, so frames nest on one thread. A chain without a final
// log takes no lock and writes nothing. The library's own code frames its
// records with KVATUTransRecord, so that an exception between the two cannot
// leave the lock held. Text written outside a frame takes no lock.
//
// The first transaction log with a file becomes the application transaction
// log (theAppLog); handles built later forward to it.

#include "platform/export.h"
#include "utilities/logs/chained_log.h"
#include "utilities/logs/log_file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

class KVATUMessage;
class KVMutexLock;

class OMBX_EXPORT KVATUTransLog : public KVATUChainedLog<KVATUTransLog> {
public:
    // The application transaction log; null until the first transaction log
    // with a file exists, and again after that log is destroyed.
    static KVATUTransLog* theAppLog;
    // First byte of a binary record.
    static const char startOfText = 0x01;
    // Bytes of a binary record header: start byte, length, type, time.
    static const unsigned int recordHeaderSize = 18;

    // Open the file as KVATULog(name, count, kBytes, dir, text, observer);
    // throws as KVATULog does.
    KVATUTransLog(const char* name, const char* dir, unsigned int count, unsigned int kBytes, bool text);
    KVATUTransLog(KVATULogObserver* observer, const char* name, const char* dir, unsigned int count,
                  unsigned int kBytes, bool text);
    // A handle without file forwarding to target, or, when target is null, to
    // the application transaction log of this moment (possibly none).
    explicit KVATUTransLog(KVATUTransLog* target = nullptr);
    KVATUTransLog(const KVATUTransLog&) = delete;
    KVATUTransLog& operator=(const KVATUTransLog&) = delete;
    ~KVATUTransLog() override;

    // Texts, numbers and manipulators are written to the final log; the
    // result is the final log, or the log where the chain ended when there
    // is none.
    using KVATUChainedLog<KVATUTransLog>::operator<<;
    // Applies a transaction-log manipulator (Transaction, Commit).
    KVATUTransLog& operator<<(KVATUTransLog& (*manipulator)(KVATUTransLog&));

    // n bytes as they are, without lock or time stamp.
    void Write(const char* p, unsigned int n);
    // One whole text record under the record lock, as a frame holding the
    // text would write it: the time stamp, the text up to its first zero
    // byte and the line end, handed to the file at once, then the roll-over
    // test. The pieces are gathered in a buffer the log reuses.
    void WriteRecord(const char* text, std::size_t n);
    // One binary record under the record lock: 0x01, the length (n + 18) as
    // "%08d", type, the time as "%08x", the data, a line end. A negative n
    // writes no data.
    void WriteBinary(const char* data, int n, char type);
    // The message's whole buffer (header and body) as one binary record.
    void WriteBinary(KVATUMessage& message, char type);
    // The final log's file stream; standard output (OMBXOutputStream) when
    // there is none.
    std::ostream& Stream();
    // Runs the final log's roll-over test.
    void CheckRollover();

    // The log that writes; null when the chain ends in a null target.
    KVATUTransLog* FinalLog() const;

private:
    friend OMBX_EXPORT KVATUTransLog& Transaction(KVATUTransLog& log);
    friend OMBX_EXPORT KVATUTransLog& Commit(KVATUTransLog& log);
    friend class KVATUTransRecord;
    friend class KVATUChainedLog<KVATUTransLog>;

    void Initialise();
    KVATUTransLog& ChainEnd();
    template <class T>
    KVATUTransLog& Put(const T& value);
    // The time stamp of a text record, "HH:MM:SS:mmm ". The local seconds
    // text is formatted once per second of the clock and kept: a change of
    // zone or of daylight saving shows from the next second on.
    void WriteTimeStamp();
    // Puts the time stamp's text into out (kStampCapacity + 4 bytes at
    // least) and answers its length.
    unsigned int StampText(char* out);

    KVATUTransLog* m_target = nullptr;
    std::unique_ptr<KVMutexLock> m_recordLock;
    // The second of the kept stamp text, and the text ("HH:MM:SS:"); both
    // read and written under the record lock.
    static constexpr unsigned int kStampCapacity = 48;
    int64_t m_stampSecond = INT64_MIN;
    char m_stamp[kStampCapacity] = {};
    unsigned int m_stampLength = 0;
    // The whole record of WriteRecord, reused; under the record lock.
    std::string m_record;
};

extern template class KVATUChainedLog<KVATUTransLog>;

// Takes the final log's record lock and writes the record's time stamp.
OMBX_EXPORT KVATUTransLog& Transaction(KVATUTransLog& log);
// Ends the record's line (with the roll-over test) and releases the lock.
OMBX_EXPORT KVATUTransLog& Commit(KVATUTransLog& log);

// One text record for the length of a block: Transaction at construction,
// Commit at destruction, also when an exception leaves the block.
class OMBX_EXPORT KVATUTransRecord {
public:
    explicit KVATUTransRecord(KVATUTransLog& log);
    ~KVATUTransRecord();
    KVATUTransRecord(const KVATUTransRecord&) = delete;
    KVATUTransRecord& operator=(const KVATUTransRecord&) = delete;

    // Writes the record's text to the log.
    template <class T>
    KVATUTransRecord& operator<<(const T& value)
    {
        if (m_log != nullptr)
            *m_log << value;
        return *this;
    }
    // The stream of the record's log (standard output when there is none).
    std::ostream& Stream();

private:
    KVATUTransLog* m_log;
};
