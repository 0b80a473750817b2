#pragma once
// KVATULogQueueStream, a log file whose writers never touch the file: each
// piece of text becomes an element of an in-memory queue, and one flush
// thread per log writes the elements to the file in order and switches to the
// next day's file. The file is a KVATULog with a single file per day.
//
//     stream << Transaction << "text" << Commit;
//
// writes one line "HH:MM:SS:mmm text". Any number of threads may write; the
// lock is held only while an element is appended, so elements of different
// writers may mix within one line. A caller that shares a stream between
// threads and needs whole lines serialises its own records.

#include "platform/export.h"
#include "utilities/concurrency/locks.h"
#include "utilities/concurrency/thread.h"
#include "utilities/containers/linked_list.h"
#include "utilities/logs/log_file.h"

#include <cstdint>
#include <ctime>
#include <string>

class OMBX_EXPORT KVATULogQueueStream : public KVATULog {
public:
    // Opens "<dir>/<name>.<DD>" (see KVATULog for the directory rule and the
    // exceptions) and starts the flush thread. The observer is not owned and
    // may be null.
    KVATULogQueueStream(const char* name, const char* dir, KVATULogObserver* observer);
    // Stops the flush thread, writes (or, without flush on exit, drops) what
    // is still queued, then closes the log with its closing line.
    ~KVATULogQueueStream() override;

    // Queues the text.
    KVATULogQueueStream& operator<<(const char* text);
    // Does nothing.
    KVATULogQueueStream& operator<<(KVATULogQueueStream& other);
    // Applies a manipulator (Transaction, Commit).
    KVATULogQueueStream& operator<<(KVATULogQueueStream& (*manipulator)(KVATULogQueueStream&));

    // Whether text still queued at destruction is written (the default) or dropped.
    void SetPipelineFlushOnExit(bool flush);

    // One queued piece of text, or the marker of a due day switch.
    struct PipelineElement {
        enum Kind { text = 0, dayRollOver = 1 };
        PipelineElement(Kind k, std::string t) : kind(k), content(std::move(t)) {}
        Kind kind;
        std::string content;
    };

private:
    friend class KVATULogQueueStreamTestPeer;
    friend OMBX_EXPORT KVATULogQueueStream& Transaction(KVATULogQueueStream& s);
    friend OMBX_EXPORT KVATULogQueueStream& Commit(KVATULogQueueStream& s);
    class FlushBody;

    // REQUIRES: m_lock held.
    void AddToQueue(PipelineElement* element);
    // Whether the day number (whole days since 1970, universal time) moved on.
    bool IsDayRollOverDue() const;
    void PipelineFlushThread();
    void FlushQueueToFile();
    // "HH:MM:SS:mmm" of the current local time. REQUIRES: m_lock held.
    std::string TimeStamp();
    static int64_t DayNumber();

    KVMutexLock m_lock;
    KVThread m_thread;
    KVCondition m_condition{m_lock};
    KVTPtrSlist<PipelineElement> m_queue;
    bool m_running = true;
    bool m_flushOnExit = true;
    int64_t m_cachedSecond = -1;
    std::tm m_cachedTime{};
    int64_t m_dayNumber = 0;
};

// Queues the time stamp "HH:MM:SS:mmm " that starts a line.
OMBX_EXPORT KVATULogQueueStream& Transaction(KVATULogQueueStream& s);
// Queues the line end, and a day switch when the day number moved on.
OMBX_EXPORT KVATULogQueueStream& Commit(KVATULogQueueStream& s);
