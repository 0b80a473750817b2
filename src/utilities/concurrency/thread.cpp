#include "utilities/concurrency/thread.h"

#include "utilities/errors/errors.h"

#include <cxxabi.h>
#include <exception>

KVThreadFunctionImpl::~KVThreadFunctionImpl() = default;

void KVThreadFunctionImpl::_run()
{
    m_state.store(1);
    // An exception leaving a thread would end the process; record it and end only the thread.
    try {
        run();
    } catch (abi::__forced_unwind&) {
        m_state.store(2);
        throw;  // a cancelled thread must unwind to its end
    } catch (const KVATUException& e) {
        KVATUException(e.GetError(), KVATUErr::ERROR,
                       KVATUErrStr("Thread terminated by an unexpected error : ") + e.GetText());
    } catch (const std::exception& e) {
        KVATUException(KVATUErr::ERROR, KVATUErrStr("Thread terminated by an unexpected error : ") + e.what());
    } catch (...) {
        KVATUException(KVATUErr::ERROR, "Thread terminated by an unexpected error");
    }
    m_state.store(2);
}

KVThread::KVThread() = default;

void* KVThread::threadStartRoutine(void* argument)
{
    KVThreadFunctionImpl* function = static_cast<KVThreadFunctionImpl*>(argument);
    function->_run();
    if (function->m_deleteWhenRun)
        delete function;
    return nullptr;
}

void KVThread::disposeFunction(KVThreadFunctionImpl* function)
{
    if (function == nullptr)
        return;
    if (function == m_selfJoined && OMBXCurrentThreadKey() == m_selfJoinedThread)
        function->m_deleteWhenRun = true;  // its body is still on this thread's stack
    else
        delete function;
}

KVThread::~KVThread()
{
    KVMutexLockGuard guard(m_lock);
    joinHeld();
    disposeFunction(m_function.exchange(nullptr));
}

void KVThread::joinHeld()
{
    if (!m_hasThread)
        return;
    m_hasThread = false;
    // A body that replaces or destroys its own holder cannot wait for itself:
    // its thread is let go and deletes the body when it has run.
    if (OMBXThreadIsCurrent(m_thread)) {
        OMBXThreadDetach(m_thread);
        m_selfJoined = m_function.load();
        m_selfJoinedThread = OMBXCurrentThreadKey();
    } else {
        OMBXThreadJoin(m_thread);
    }
}

void KVThread::setFunction(KVThreadFunctionImpl* function)
{
    KVMutexLockGuard guard(m_lock);
    joinHeld();
    disposeFunction(m_function.exchange(function));
}

void KVThread::start()
{
    KVMutexLockGuard guard(m_lock);
    KVThreadFunctionImpl* function = m_function.load();
    if (function == nullptr)
        throw KVThreadError("KVThread::start(): No thread function");
    // Overwriting an unjoined thread would lose it; refuse a second start.
    if (m_hasThread)
        throw KVThreadError("KVThread::start(): Thread already started");
    if (!OMBXThreadCreate(threadStartRoutine, function, m_thread))
        throw KVThreadError("CreateThread: Failed to allocate thread");
    m_hasThread = true;
}

void KVThread::join()
{
    KVMutexLockGuard guard(m_lock);
    // A thread never waits for itself; another thread can still join it later.
    if (m_hasThread && OMBXThreadIsCurrent(m_thread))
        return;
    joinHeld();
}

bool KVThread::isInitialized() const
{
    KVThreadFunctionImpl* function = m_function.load();
    return function != nullptr && function->isInitialized();
}

bool KVThread::isRunning() const
{
    KVThreadFunctionImpl* function = m_function.load();
    return function != nullptr && function->isRunning();
}
