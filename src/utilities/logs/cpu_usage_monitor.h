#pragma once
// The optional CPU usage monitor: one process-wide background thread that
// measures, once a second, how busy the machine is and how much of it this
// process uses, and writes a warning line on WARNING_TOPIC whenever the
// machine is at 80 % or more or the process at 40 % or more.
//
// The session starts it (startCPUUsageMonitor) when the profile asks for it
// and stops it (stopCPUUsageMonitor) when it ends; both may be called from
// any thread. Samplers belong to the thread that uses them.

#include "platform/export.h"
#include "utilities/concurrency/thread.h"

#include <cstdint>
#include <string>

// Where a sampler reads its counters; tests give their own.
class OMBX_EXPORT KVATUCPUCounters {
public:
    virtual ~KVATUCPUCounters();
    // Machine processor time in any one unit: idle and total. False when it
    // cannot be read.
    virtual bool machineTimes(uint64_t& idle, uint64_t& total);
    // Processor time used by the process and the monotonic clock, both in
    // nanoseconds. False when they cannot be read.
    virtual bool processTimes(int processId, int64_t& cpu, int64_t& wall);
    virtual int processors();

    // The system's counters (from /proc and the process clocks).
    static KVATUCPUCounters& system();
};

class OMBX_EXPORT KVATUCPUSampler {
public:
    // REQUIRES: counters (null for the system's) outlives the sampler.
    explicit KVATUCPUSampler(KVATUCPUCounters* counters = nullptr);

    // Percent of the machine's processor time in use since the previous
    // call: (1 - idle / total) * 100, rounded; 0 on the first call and for a
    // negative result, -1 when the machine cannot be measured.
    int systemUsage();
    // Percent of all processors that the process used since the previous
    // call, truncated; 0 on the first call and for a negative result, -1
    // when the process cannot be measured.
    int processUsage(int processId);

private:
    // Keeps value and time as the new last sample and gives the steps from
    // the previous one. False on the first sample and when no time passed.
    bool step(int64_t value, int64_t time, double& valueStep, double& timeStep);

    KVATUCPUCounters& m_counters;
    bool m_firstSample = true;
    int m_processors;
    int64_t m_lastValue = 0;
    int64_t m_lastTime = 0;
};

// The monitor thread's body.
class OMBX_EXPORT KVATUCPUMonitor : public KVThreadFunctionImpl {
public:
    // Until stopCPUUsageMonitor: wait a second, sample the process and then
    // the machine, report.
    void run() override;

    // Writes "System %3d%%, Ombrix %3d%% (%d)" on WARNING_TOPIC (when it is
    // allowed) if the machine is at 80 % or more or the process at 40 % or
    // more. Answers the line when one was due, "" otherwise.
    static std::string report(int systemUsage, int processUsage, int processId);
};

// In the library's namespace, so that an application's own functions of
// these names neither clash with them nor stand in for them.
namespace ombx {
// Starts the monitor thread. False, starting nothing, while a monitor runs.
OMBX_EXPORT bool startCPUUsageMonitor();
// Ends the monitor (at once, without waiting out its second) and joins its
// thread; nothing when none runs. A later start runs a new monitor.
OMBX_EXPORT void stopCPUUsageMonitor();
}  // namespace ombx
using ombx::startCPUUsageMonitor;
using ombx::stopCPUUsageMonitor;
