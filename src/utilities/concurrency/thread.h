#pragma once
// Threads of the library: a thread body object and the holder that runs it.
//
// KVThreadFunctionImpl is the base of every thread body; its state (0 not
// started, 1 running, 2 finished) may be read from any thread as a hint.
// KVThread owns one body and the thread that runs it. setFunction, join and
// the destructor may be called from any thread; called from the held thread
// itself, join returns at once, and setFunction and the destructor let the
// thread go (it deletes its body when done). start is called by the owner.

#include "platform/export.h"
#include "platform/threads.h"
#include "utilities/concurrency/locks.h"

#include <atomic>

class OMBX_EXPORT KVThreadFunctionImpl {
public:
    virtual ~KVThreadFunctionImpl();

    // The thread body, run once on the holder's thread.
    virtual void run() = 0;

    bool isInitialized() const { return m_state.load() == 0; }
    bool isRunning() const { return m_state.load() == 1; }
    bool isFinished() const { return m_state.load() == 2; }

    // Runs the body on the calling thread: state 1, the body, state 2.
    // An exception that leaves the body is recorded in the error log and ends the run.
    void _run();

protected:
    KVThreadFunctionImpl() = default;
    KVThreadFunctionImpl(const KVThreadFunctionImpl& other) : m_state(other.m_state.load()) {}
    KVThreadFunctionImpl& operator=(const KVThreadFunctionImpl& other)
    {
        m_state.store(other.m_state.load());
        return *this;
    }

private:
    friend class KVThread;

    // 0 initialised, 1 running, 2 finished.
    std::atomic<int32_t> m_state{0};
    // Set by a holder that was told to drop this body from the body's own
    // thread; the thread then deletes the body once it has run.
    bool m_deleteWhenRun = false;
};

class OMBX_EXPORT KVThread : public KVNonCopyable {
public:
    KVThread();
    // Waits for a started thread to end, then deletes the body.
    ~KVThread();

    // Waits for a thread still held to end, deletes the previous body and
    // takes ownership of the new one (which may be null).
    void setFunction(KVThreadFunctionImpl* function);
    // Starts a thread running the body. Throws KVThreadError "CreateThread:
    // Failed to allocate thread" when the system refuses, and KVThreadError
    // when there is no body or a started thread has not been joined.
    void start();
    // Waits without limit for a started thread to end; returns at once when
    // no thread is held or when called from the held thread.
    void join();

    // A body is held and has not started.
    bool isInitialized() const;
    // A body is held and is running.
    bool isRunning() const;

private:
    static void* threadStartRoutine(void* function);
    // Deletes the held body, or leaves that to its thread when called from it.
    void disposeFunction(KVThreadFunctionImpl* function);
    // REQUIRES: m_lock held.
    void joinHeld();

    std::atomic<KVThreadFunctionImpl*> m_function{nullptr};
    OMBXThreadHandle m_thread{};
    bool m_hasThread = false;
    // The body whose own thread let itself go (detached instead of joined).
    KVThreadFunctionImpl* m_selfJoined = nullptr;
    uint64_t m_selfJoinedThread = 0;
    KVMutexLock m_lock;
};
