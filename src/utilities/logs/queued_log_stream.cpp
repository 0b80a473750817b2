/*
 * Queues pieces of log text in memory and lets one background thread write them to the file, so
 * the threads that log do not wait for the disk. A line runs from Transaction through any number
 * of texts to Commit, which adds the line end and, once the day number has changed, a roll-over
 * element behind it. Writing text does not run the base class's roll-over test, so the thread
 * switches files when it reaches such an element. m_lock guards the queue, the flags and the
 * cached times.
 */
#include "utilities/logs/queued_log_stream.h"

#include "platform/clock.h"
#include "utilities/errors/errors.h"

#include <cstdio>
#include <exception>

namespace {

constexpr uint32_t kIdleWaitMilliseconds = 10000;

}  // namespace

class KVATULogQueueStream::FlushBody : public KVThreadFunctionImpl {
public:
    explicit FlushBody(KVATULogQueueStream& stream) : m_stream(stream) {}
    void run() override { m_stream.PipelineFlushThread(); }

private:
    KVATULogQueueStream& m_stream;
};

// With a series count of 1 the size limit is never applied, so this log changes files by day
// alone.
KVATULogQueueStream::KVATULogQueueStream(const char* name, const char* dir, KVATULogObserver* observer)
    : KVATULog(name, 1, 1024, dir, true, observer)
{
    // Set before the thread starts, because the thread reads it.
    m_dayNumber = DayNumber();
    m_thread.setFunction(new FlushBody(*this));
    m_thread.start();
}

KVATULogQueueStream::~KVATULogQueueStream()
{
    try {
        {
            KVMutexLockGuard guard(m_lock);
            m_running = false;
            // Wakes the thread from its idle wait, which could otherwise delay the join by up to
            // 10 seconds.
            m_condition.signalAll();
        }
        m_thread.join();
        FlushQueueToFile();
    } catch (const KVATUErr&) {
        // Destruction goes on; the closing line is still written.
    } catch (const std::exception&) {
    }
}

int64_t KVATULogQueueStream::DayNumber() { return OMBXTimeSeconds() / sm_secondsPerDay; }

// Each piece takes the lock on its own, so threads sharing the log must keep others out from
// Transaction to Commit if their lines are not to mix.
KVATULogQueueStream& KVATULogQueueStream::operator<<(const char* text)
{
    KVMutexLockGuard guard(m_lock);
    AddToQueue(new PipelineElement(PipelineElement::text, text != nullptr ? text : ""));
    return *this;
}

// Lets log << Commit(log) compile; the work is done when the argument is evaluated.
KVATULogQueueStream& KVATULogQueueStream::operator<<(KVATULogQueueStream&) { return *this; }

KVATULogQueueStream& KVATULogQueueStream::operator<<(KVATULogQueueStream& (*manipulator)(KVATULogQueueStream&))
{
    return manipulator(*this);
}

void KVATULogQueueStream::SetPipelineFlushOnExit(bool flush)
{
    KVMutexLockGuard guard(m_lock);
    m_flushOnExit = flush;
}

// The caller must hold m_lock.
void KVATULogQueueStream::AddToQueue(PipelineElement* element)
{
    m_queue.append(element);
    m_condition.signalAll();
}

bool KVATULogQueueStream::IsDayRollOverDue() const { return DayNumber() != m_dayNumber; }

std::string KVATULogQueueStream::TimeStamp()
{
    OMBXRealTime now = OMBXNow();
    // The local time is converted once per second and reused; the milliseconds are fresh each
    // time, as in 09:05:07:042.
    if (now.seconds != m_cachedSecond) {
        m_cachedTime = OMBXLocalTime(now.seconds);
        m_cachedSecond = now.seconds;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%2.2d:%2.2d:%2.2d:%3.3d", m_cachedTime.tm_hour, m_cachedTime.tm_min,
                  m_cachedTime.tm_sec, static_cast<int>(now.milliseconds));
    return stamp;
}

KVATULogQueueStream& Transaction(KVATULogQueueStream& s)
{
    // A failure here never reaches the writer: the line is only incomplete.
    try {
        KVMutexLockGuard guard(s.m_lock);
        s.AddToQueue(
            new KVATULogQueueStream::PipelineElement(KVATULogQueueStream::PipelineElement::text, s.TimeStamp() + " "));
    } catch (const KVATUErr&) {
    } catch (const std::exception&) {
    }
    return s;
}

KVATULogQueueStream& Commit(KVATULogQueueStream& s)
{
    try {
        KVMutexLockGuard guard(s.m_lock);
        s.AddToQueue(new KVATULogQueueStream::PipelineElement(KVATULogQueueStream::PipelineElement::text, "\n"));
        // Queued after the line end, so the finished line still goes into the old file.
        if (s.IsDayRollOverDue())
            s.AddToQueue(new KVATULogQueueStream::PipelineElement(KVATULogQueueStream::PipelineElement::dayRollOver,
                                                                  std::string()));
    } catch (const KVATUErr&) {
    } catch (const std::exception&) {
    }
    return s;
}

void KVATULogQueueStream::PipelineFlushThread()
{
    KVMutexLockGuard guard(m_lock);
    while (m_running) {
        try {
            if (m_queue.count == 0) {
                // Everything queued so far is on its way to the disk before the wait.
                {
                    KVMutexUnlockGuard unlocked(m_lock);
                    Flush();
                }
                // The lock was released during the flush, so a text may have been queued and
                // signalled meanwhile. Waiting without this second look could leave it unwritten
                // for up to 10 seconds.
                if (m_running && m_queue.count == 0)
                    m_condition.wait(kIdleWaitMilliseconds);
                continue;
            }
            KVTPtrHolder<PipelineElement> element(m_queue.head->value);
            m_queue.removeFirst();
            if (element->kind == PipelineElement::text) {
                KVMutexUnlockGuard unlocked(m_lock);
                KVATULog::operator<<(element->content.c_str());
            } else if (IsDayRollOverDue()) {
                KVDate before = GetCurrentLogDate();
                {
                    KVMutexUnlockGuard unlocked(m_lock);
                    SetLog();
                }
                // The day number ignores the time zone while the file's date is local, and
                // SetLog() may also return early within its interval. The number is advanced only
                // once the file's date has really changed; until then each Commit queues another
                // try.
                if (GetCurrentLogDate() != before)
                    m_dayNumber = DayNumber();
            }
        } catch (const KVATUErr&) {
            // One failed pass; the loop goes on.
        } catch (const std::exception&) {
        }
    }
}

// Runs after the join, so nothing else takes from the queue. Roll-over elements are dropped, and
// so are texts when m_flushOnExit is false.
void KVATULogQueueStream::FlushQueueToFile()
{
    KVMutexLockGuard guard(m_lock);
    while (m_queue.count != 0) {
        KVTPtrHolder<PipelineElement> element(m_queue.head->value);
        m_queue.removeFirst();
        if (m_flushOnExit && element->kind == PipelineElement::text)
            KVATULog::operator<<(element->content.c_str());
    }
    Flush();
}
