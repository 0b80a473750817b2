/*
 * Runs bodies through a thread holder and checks how it starts, joins, replaces and destroys them,
 * including bodies that throw or that destroy their own holder. The holder deletes its body, so a
 * gated body reports its runs and deletion to a Probe that belongs to the test. A test that has to
 * see the thread running shuts the gate before start, waits for isRunning, and opens the gate
 * again before it joins.
 */
#include "utilities/concurrency/thread.h"

#include "support/concurrency_helpers.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// A body that runs until its gate opens and reports, when deleted, whether it
// had finished by then.
struct Probe {
    // Open by default, so a body ends at once unless the test shuts the gate before start.
    std::atomic<bool> gate{true};
    std::atomic<int> runs{0};
    std::atomic<int> deletions{0};
    // Stays 0 as long as the holder waits for a started body before it deletes it.
    std::atomic<int> deletedBeforeFinishing{0};
};

class GatedBody : public KVThreadFunctionImpl {
public:
    explicit GatedBody(Probe& probe) : m_probe(probe) {}
    ~GatedBody() override
    {
        // A body that was given to a holder but never started is still initialized; deleting it is
        // not an early deletion.
        if (!isFinished() && !isInitialized())
            ++m_probe.deletedBeforeFinishing;
        ++m_probe.deletions;
    }
    void run() override
    {
        ++m_probe.runs;
        while (!m_probe.gate.load())
            sleepMilliseconds(1);
    }

private:
    Probe& m_probe;
};

class ThrowingBody : public KVThreadFunctionImpl {
public:
    explicit ThrowingBody(int kind) : m_kind(kind) {}
    void run() override
    {
        if (m_kind == 0)
            throw std::runtime_error("escaped");
        if (m_kind == 1)
            throw KVATUException(10001, KVATUErr::ERROR, "escaped");
        // An int derives from no exception class, so handlers for std::exception or KVATUException
        // would miss it; only a catch-all stops it.
        throw 42;
    }

private:
    int m_kind;
};

}  // namespace

// Join has nothing to wait for in either state, without a body or with one not yet started.
// Repeating it is harmless, and it must not start the body: runs stays 0.
TEST(KVThread, JoinWithoutAThreadReturnsAtOnce)
{
    KVThread holder;
    holder.join();
    Probe probe;
    holder.setFunction(new GatedBody(probe));
    EXPECT_TRUE(holder.isInitialized());
    holder.join();
    holder.join();
    EXPECT_EQ(0, probe.runs.load());
}

TEST(KVThread, RunsTheBodyOnceAndReportsItsState)
{
    Probe probe;
    // The raw pointer stays usable after setFunction because the holder keeps the body beyond
    // join, until the holder itself goes.
    GatedBody* body = new GatedBody(probe);
    KVThread holder;
    EXPECT_FALSE(holder.isInitialized());
    EXPECT_FALSE(holder.isRunning());
    holder.setFunction(body);
    // Shut before start; otherwise the body could finish before isRunning is ever seen true.
    probe.gate = false;
    holder.start();
    ASSERT_TRUE(eventually([&] { return holder.isRunning(); }));
    EXPECT_FALSE(holder.isInitialized());
    probe.gate = true;
    holder.join();
    EXPECT_FALSE(holder.isRunning());
    EXPECT_TRUE(body->isFinished());
    EXPECT_EQ(1, probe.runs.load());
}

TEST(KVThread, DestructorWaitsForARunningBody)
{
    Probe probe;
    std::thread opener;
    {
        KVThread holder;
        holder.setFunction(new GatedBody(probe));
        probe.gate = false;
        holder.start();
        ASSERT_TRUE(eventually([&] { return holder.isRunning(); }));
        // Opened from another thread, because this one is about to block in the holder's
        // destructor at the end of the scope. The probe and the opener are declared outside that
        // scope so that both outlast it.
        opener = std::thread([&] {
            sleepMilliseconds(2);
            probe.gate = true;
        });
    }
    opener.join();
    EXPECT_EQ(1, probe.deletions.load());
    EXPECT_EQ(0, probe.deletedBeforeFinishing.load());
}

TEST(KVThread, SetFunctionWaitsForTheRunningThreadThenReplacesTheBody)
{
    Probe first;
    Probe second;
    KVThread holder;
    holder.setFunction(new GatedBody(first));
    first.gate = false;
    holder.start();
    ASSERT_TRUE(eventually([&] { return holder.isRunning(); }));
    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        // Called on a second thread because it blocks until the first body ends, and that body
        // waits for a gate which the test thread opens.
        holder.setFunction(new GatedBody(second));
        replaced = true;
    });
    // The gate is still shut, so setFunction cannot have returned yet.
    EXPECT_FALSE(replaced.load());
    first.gate = true;
    replacer.join();
    EXPECT_EQ(1, first.deletions.load());
    EXPECT_EQ(0, first.deletedBeforeFinishing.load());
    EXPECT_TRUE(holder.isInitialized());
    holder.start();  // the replacement starts normally
    holder.join();
    EXPECT_EQ(1, second.runs.load());
}

TEST(KVThread, SecondStartOfAnUnjoinedThreadIsRefused)
{
    Probe probe;
    KVThread holder;
    EXPECT_THROW(holder.start(), KVThreadError);  // no body
    holder.setFunction(new GatedBody(probe));
    probe.gate = false;
    holder.start();
    EXPECT_THROW(holder.start(), KVThreadError);
    probe.gate = true;
    holder.join();
    EXPECT_EQ(1, probe.runs.load());
}

TEST(KVThread, BodyThatThrowsEndsOnlyItsThread)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        ThrowingBody* body = new ThrowingBody(kind);
        KVThread holder;
        holder.setFunction(body);
        holder.start();
        holder.join();
        // The body counts as finished although run was left by an exception. Had the exception
        // left the thread function, std::terminate would have ended the whole program.
        EXPECT_TRUE(body->isFinished());
    }
}

namespace {

// A body that joins its own holder and then destroys it.
class SelfJoiningBody : public KVThreadFunctionImpl {
public:
    // Takes the test's own pointer by reference, so that run can clear it after deleting the
    // holder.
    SelfJoiningBody(KVThread*& holder, std::atomic<bool>& done, std::atomic<bool>& deleted)
        : m_holder(holder), m_done(done), m_deleted(deleted)
    {
    }
    ~SelfJoiningBody() override { m_deleted = true; }
    void run() override
    {
        m_holder->join();  // must not wait for itself
        delete m_holder;   // lets its own thread go; the body is deleted after it has run
        m_holder = nullptr;
        m_done = true;
    }

private:
    KVThread*& m_holder;
    std::atomic<bool>& m_done;
    std::atomic<bool>& m_deleted;
};

}  // namespace

TEST(KVThread, ThreadNeverWaitsForItself)
{
    std::atomic<bool> done{false};
    std::atomic<bool> deleted{false};
    // On the heap because the body deletes it; the test must neither join nor delete it.
    KVThread* holder = new KVThread;
    holder->setFunction(new SelfJoiningBody(holder, done, deleted));
    holder->start();
    // Both flags are needed: done is set inside run, deleted only later by the body's destructor.
    // The thread refers to locals of this test, which must not return before the last of those
    // writes.
    ASSERT_TRUE(eventually([&] { return done.load() && deleted.load(); }));
}
