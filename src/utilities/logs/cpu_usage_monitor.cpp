/*
 * Measures processor load from differences between successive counter readings and reports it when
 * it is high. The thread started here runs the monitor's loop, which waits, takes one process and
 * one machine sample, and passes both to report. Start, stop and the loop share one MonitorState:
 * its control lock orders starts and stops, while its inner lock protects the wait and the stop
 * flag. Samplers are local to the loop and need no lock.
 */
#include "utilities/logs/cpu_usage_monitor.h"

#include "platform/cpu_usage.h"
#include "platform/system_info.h"
#include "utilities/concurrency/locks.h"
#include "utilities/logs/topic_log.h"
#include "utilities/text/string_value.h"

#include <atomic>

namespace {

// The process-wide monitor: its thread, its stop flag and the condition
// that cuts its wait short. Built on first use; destroying it at process end
// stops a monitor still running before its thread is joined.
struct MonitorState {
    // Declared before wake, which is constructed with a reference to it.
    KVMutexLock lock;
    KVCondition wake{lock};
    std::atomic<bool> stop{false};
    KVMutexLock control;  // serialises start and stop
    KVThread thread;

    ~MonitorState()
    {
        {
            KVMutexLockGuard guard(lock);
            stop = true;
            wake.signalAll();
        }
        // Joined after the inner lock is released, because the loop must retake that lock to leave
        // its wait.
        thread.join();
    }
};

MonitorState& monitor()
{
    static MonitorState state;
    return state;
}

class SystemCounters : public KVATUCPUCounters {};

}  // namespace

KVATUCPUCounters::~KVATUCPUCounters() = default;

bool KVATUCPUCounters::machineTimes(uint64_t& idle, uint64_t& total)
{
    OMBXMachineCpuTimes times;
    if (!OMBXReadMachineCpuTimes(times))
        return false;
    idle = times.idle;
    total = times.total;
    return true;
}

bool KVATUCPUCounters::processTimes(int processId, int64_t& cpu, int64_t& wall)
{
    // On failure neither caller nor sampler uses the outputs; wall is not set at all.
    if (!OMBXReadProcessCpuTime(processId, cpu))
        return false;
    wall = OMBXMonotonicNanoseconds();
    return true;
}

int KVATUCPUCounters::processors() { return OMBXProcessorCount(); }

KVATUCPUCounters& KVATUCPUCounters::system()
{
    static SystemCounters counters;
    return counters;
}

KVATUCPUSampler::KVATUCPUSampler(KVATUCPUCounters* counters)
    : m_counters(counters != nullptr ? *counters : KVATUCPUCounters::system())
{
    m_processors = m_counters.processors();
    // processUsage divides by this count, so it must be at least 1.
    if (m_processors < 1)
        m_processors = 1;
}

// The last sample is replaced even when the answer is false, so the next call measures from here.
// Value and time are a single pair per sampler: one sampler must serve either systemUsage or
// processUsage for one process, never a mix.
bool KVATUCPUSampler::step(int64_t value, int64_t time, double& valueStep, double& timeStep)
{
    bool first = m_firstSample;
    m_firstSample = false;
    valueStep = double(value - m_lastValue);
    timeStep = double(time - m_lastTime);
    m_lastValue = value;
    m_lastTime = time;
    return !first && timeStep > 0;
}

int KVATUCPUSampler::systemUsage()
{
    uint64_t idle = 0, total = 0;
    // A failed reading leaves the last sample alone, so the next good one covers the longer
    // interval.
    if (!m_counters.machineTimes(idle, total))
        return -1;
    double idleStep = 0, timeStep = 0;
    if (!step(static_cast<int64_t>(idle), static_cast<int64_t>(total), idleStep, timeStep))
        return 0;
    // An idle step of 30 in a total of 200 gives 85 + 0.5, cut to 85.
    double usage = (1.0 - idleStep / timeStep) * 100.0 + 0.5;
    return usage > 0 ? static_cast<int>(usage) : 0;
}

int KVATUCPUSampler::processUsage(int processId)
{
    int64_t cpu = 0, wall = 0;
    if (!m_counters.processTimes(processId, cpu, wall))
        return -1;
    double cpuStep = 0, timeStep = 0;
    if (!step(cpu, wall, cpuStep, timeStep))
        return 0;
    // Half a second of processor time in one second on 4 processors gives 12.5, cut to 12.
    double usage = cpuStep / timeStep * 100.0 / m_processors;
    return usage > 0 ? static_cast<int>(usage) : 0;
}

std::string KVATUCPUMonitor::report(int systemUsage, int processUsage, int processId)
{
    // An unmeasurable value arrives as -1 and so never triggers a line by itself.
    if (systemUsage < 80 && processUsage < 40)
        return std::string();
    KVATUString line;
    OMBXFormatString(line, "System %3d%%, Ombrix %3d%% (%d)", systemUsage, processUsage, processId);
    if (KVTopicLog::TopicAllowed(WARNING_TOPIC)) {
        // Held until the line is fully streamed, so other writers using this lock cannot split it.
        KVMutexLockGuard guard(KVTopicLog::GetLock());
        KVTopicLog::Log(WARNING_TOPIC) << line << std::endl;
    }
    return line.std();
}

void KVATUCPUMonitor::run()
{
    MonitorState& state = monitor();
    KVATUCPUSampler process;
    KVATUCPUSampler machine;
    int processId = OMBXProcessId();
    for (;;) {
        {
            KVMutexLockGuard guard(state.lock);
            // Testing stop under the lock keeps a stop signalled just before the wait from being
            // missed. Waking early merely brings the next sample forward.
            if (!state.stop)
                state.wake.wait(1000);
        }
        if (state.stop)
            return;
        // The first round only primes both samplers: each gives 0, or -1 on failure, so nothing is
        // reported.
        int processUsage = process.processUsage(processId);
        int systemUsage = machine.systemUsage();
        report(systemUsage, processUsage, processId);
    }
}

bool ombx::startCPUUsageMonitor()
{
    MonitorState& state = monitor();
    KVMutexLockGuard control(state.control);
    if (state.thread.isRunning() || state.thread.isInitialized())
        return false;
    state.thread.join();  // a monitor that was stopped, or ended by itself
    // Cleared only after the old thread is joined, and before the new one starts, which would
    // otherwise return at once.
    state.stop = false;
    state.thread.setFunction(new KVATUCPUMonitor);
    state.thread.start();
    return true;
}

void ombx::stopCPUUsageMonitor()
{
    MonitorState& state = monitor();
    KVMutexLockGuard control(state.control);
    {
        KVMutexLockGuard guard(state.lock);
        state.stop = true;
        state.wake.signalAll();
    }
    // The control lock stays held here, so no start can slip in before the old thread has ended.
    // The loop never takes that lock, so the join cannot block on it.
    state.thread.join();
}
