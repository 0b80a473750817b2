/*
 * Checks how processor counters become percentages, when a warning line is written, and how the
 * background monitor starts and stops. A sampler keeps its previous reading and measures the next
 * against it, so a first sample gives 0. Most of the arithmetic is driven by counters the test
 * moves by hand, while one test reads the real machine. The report tests share the global warning
 * topic and its output, which their fixture puts back.
 */
#include "utilities/logs/cpu_usage_monitor.h"

#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

// Counters the test moves by hand.
class FakeCounters : public KVATUCPUCounters {
public:
    bool machineTimes(uint64_t& i, uint64_t& t) override
    {
        // The values are filled in even when the result is false, so the sampler has to go by the
        // result.
        i = idle;
        t = total;
        return machineReadable;
    }
    bool processTimes(int, int64_t& c, int64_t& w) override
    {
        c = cpu;
        w = wall;
        return true;
    }
    int processors() override { return count; }

    // Measured from zero, 1000 idle of 5000 would read as 80%, so these values show that the first
    // sample is not taken that way.
    uint64_t idle = 1000, total = 5000;
    bool machineReadable = true;
    int64_t cpu = 0, wall = 0;
    int count = 4;
};

TEST(CPUSampler, MachineUsageSincePreviousSample)
{
    // Usage is the part not idle, rounded to the nearest: 205 of 1000 idle leaves 79.5, which
    // gives 80, and 206 leaves 79.4, which gives 79.
    struct Case {
        uint64_t idleStep;
        uint64_t totalStep;
        int usage;
    } cases[] = {
        {20, 100, 80},   {205, 1000, 80},                                // 79.5 rounds up
        {206, 1000, 79}, {0, 100, 100},   {100, 100, 0}, {150, 100, 0},  // idle ran ahead of the clock: never negative
        {10, 0, 0},                                                      // no time passed
    };
    FakeCounters counters;
    KVATUCPUSampler sampler(&counters);
    EXPECT_EQ(sampler.systemUsage(), 0);  // first sample
    for (const Case& c : cases) {
        counters.idle += c.idleStep;
        counters.total += c.totalStep;
        EXPECT_EQ(sampler.systemUsage(), c.usage) << c.idleStep << "/" << c.totalStep;
    }
    counters.machineReadable = false;
    // Unreadable counters give -1, which can be told from an idle machine's 0.
    EXPECT_EQ(sampler.systemUsage(), -1);
}

TEST(CPUSampler, ProcessUsageIsAShareOfAllProcessors)
{
    FakeCounters counters;
    KVATUCPUSampler sampler(&counters);
    EXPECT_EQ(sampler.processUsage(1), 0);
    counters.cpu += 1000000000;
    counters.wall += 1000000000;
    EXPECT_EQ(sampler.processUsage(1), 25);  // one of four processors fully busy
    counters.cpu += 2999999999;
    counters.wall += 1000000000;
    // 2999999999 of 4 * 1000000000 is just under 75%, and the fraction is dropped here, not
    // rounded as for the whole machine.
    EXPECT_EQ(sampler.processUsage(1), 74);  // truncated
    counters.cpu -= 10;
    counters.wall += 1000000000;
    // Processor time that runs backwards counts as no use.
    EXPECT_EQ(sampler.processUsage(1), 0);
}

TEST(CPUSampler, SystemCountersMeasureThisMachine)
{
    KVATUCPUSampler machine;
    KVATUCPUSampler process;
    EXPECT_EQ(machine.systemUsage(), 0);
    EXPECT_EQ(process.processUsage(getpid()), 0);
    // volatile keeps the compiler from removing the loop, which is there to use some processor
    // time. The real load is unknown, so only bounds are checked.
    volatile uint64_t spin = 0;
    for (int i = 0; i < 2000000; ++i)
        spin = spin + i;
    int used = machine.systemUsage();
    EXPECT_GE(used, 0);
    EXPECT_LE(used, 100);
    EXPECT_GE(process.processUsage(getpid()), 0);
}

class CPUMonitorReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        wasEnabled = WARNING_TOPIC.IsEnabled();
        WARNING_TOPIC.Enable(true);
        KVTopicLog::SetOutput(KVTopicLog::STREAM, &out, false);
    }
    void TearDown() override
    {
        // The topic log must let go of the stream before this fixture, which owns it, is
        // destroyed.
        KVTopicLog::SetOutput(KVTopicLog::STREAM, nullptr, false);
        WARNING_TOPIC.Enable(wasEnabled);
    }
    std::ostringstream out;
    bool wasEnabled = false;
};

TEST_F(CPUMonitorReport, WarnsAtTheThresholds)
{
    // Either 80 for the system or 40 for the process is enough for a line, while 79 with 39 gives
    // none. An unreadable -1 counts as low but is still printed.
    struct Case {
        int system;
        int process;
        const char* line;
    } cases[] = {
        {80, 0, "System  80%, Ombrix   0% (123)"},
        {0, 40, "System   0%, Ombrix  40% (123)"},
        {-1, 100, "System  -1%, Ombrix 100% (123)"},
        {79, 39, ""},
        {-1, 39, ""},
    };
    for (const Case& c : cases) {
        out.str("");
        EXPECT_EQ(KVATUCPUMonitor::report(c.system, c.process, 123), c.line);
        std::string written = out.str();
        if (*c.line == '\0') {
            EXPECT_EQ(written, "");
        } else {
            EXPECT_NE(written.find(std::string(c.line) + "\n"), std::string::npos) << written;
        }
    }
}

TEST_F(CPUMonitorReport, NothingIsWrittenWhileTheWarningTopicIsOff)
{
    WARNING_TOPIC.Enable(false);
    // The line is returned even though nothing reaches the output.
    EXPECT_EQ(KVATUCPUMonitor::report(95, 50, 7), "System  95%, Ombrix  50% (7)");
    EXPECT_EQ(out.str(), "");
}

TEST(CPUMonitor, StartsOnceStopsAtOnceAndStartsAgain)
{
    ASSERT_TRUE(startCPUUsageMonitor());
    // The refused start leaves the first monitor running, so a single stop is enough before the
    // next start.
    EXPECT_FALSE(startCPUUsageMonitor());  // one monitor at a time
    stopCPUUsageMonitor();                 // does not wait out the second
    // A second session gets a monitor again.
    ASSERT_TRUE(startCPUUsageMonitor());
    stopCPUUsageMonitor();
    stopCPUUsageMonitor();  // nothing running: nothing to do
}

}  // namespace
