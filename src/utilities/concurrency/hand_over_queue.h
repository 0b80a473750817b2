#pragma once
// The queue through which one thread hands heap objects to another.
//
// KVTPCPtrQueue is first in, first out and may be used by any number of
// writer and reader threads at once. It owns the objects it holds: a reader
// takes ownership of what it reads; closing or destroying the queue deletes
// what is left. Readers wait in arrival order and each object written wakes one.
// The objects are held in a ring of slots that grows by doubling, so that a
// write allocates nothing once the ring is large enough (a node allocated by
// the writer and freed by the reader would cross threads for every object).

#include "utilities/concurrency/locks.h"
#include "utilities/errors/errors.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

template <class T>
class KVTPCPtrQueue : public KVNonCopyable {
public:
    KVTPCPtrQueue() : m_condition(m_mutex) {}
    // Deletes every object still queued.
    ~KVTPCPtrQueue()
    {
        KVMutexLockGuard guard(m_mutex);
        destroyItems();
    }

    // Appends object (the queue now owns it) and wakes the longest waiting
    // reader. A closed queue still takes it and deletes it when closed again
    // or destroyed.
    void write(T* object)
    {
        KVMutexLockGuard guard(m_mutex);
        reserve(m_size + 1);
        push(object);
        m_count.store(static_cast<uint32_t>(m_size));
        m_condition.signal();
    }

    // Appends the count objects in order (the queue now owns them) under one
    // lock and wakes as many waiting readers as objects came, at most: a lone
    // reader is woken once for the lot. Answers the number queued before them.
    // The room for all is made first: a failure to make it queues none.
    uint32_t write(T* const* objects, size_t count)
    {
        KVMutexLockGuard guard(m_mutex);
        const uint32_t before = static_cast<uint32_t>(m_size);
        reserve(m_size + count);
        for (size_t i = 0; i < count; ++i) {
            push(objects[i]);
            m_condition.signal();
        }
        m_count.store(static_cast<uint32_t>(m_size));
        return before;
    }

    // Takes the oldest object, waiting without limit. Throws
    // KVTHRClosedException when the queue is closed before or during the read.
    T* read()
    {
        {
            KVMutexLockGuard guard(m_mutex);
            if (m_closed)
                throw KVTHRClosedException("KVTPCPtrQueue::read(): Read attempt on a closed queue");
        }
        T* object = nullptr;
        if (waitRead(object, 0) != 0)
            throw KVTHRClosedException("KVTPCPtrQueue::read(): Queue was closed during a blocked read");
        return object;
    }

    // 0 with the oldest object taken into object; 1 with object untouched when
    // nothing came within timeout milliseconds (0: no limit), the queue is
    // closed, or another reader took the object this one was woken for.
    // KVConditionError from the wait passes to the caller, the mutex released.
    int waitRead(T*& object, uint32_t timeout)
    {
        KVMutexLockGuard guard(m_mutex);
        for (;;) {
            if (take(object))
                return 0;
            if (!m_closed)
                waitOnce(timeout);
            if (take(object))
                return 0;
            if (timeout != 0 || m_closed)
                return 1;
        }
    }

    // Takes the oldest object without waiting: true with it in object, false
    // with object untouched when none is queued (closed or not).
    bool tryRead(T*& object)
    {
        KVMutexLockGuard guard(m_mutex);
        return take(object);
    }

    // As waitRead, but takes nothing: 0 with available true when an object is
    // queued, 1 with available false otherwise.
    int waitPeek(bool& available, uint32_t timeout)
    {
        available = false;
        KVMutexLockGuard guard(m_mutex);
        for (;;) {
            if (m_size != 0)
                break;
            if (!m_closed)
                waitOnce(timeout);
            if (m_size != 0)
                break;
            if (timeout != 0 || m_closed)
                return 1;
        }
        available = true;
        return 0;
    }

    // Deletes every queued object, oldest first, and wakes every reader; reads
    // fail from now on until reopen.
    void close()
    {
        KVMutexLockGuard guard(m_mutex);
        m_closed = true;
        destroyItems();
        m_condition.signalAll();
    }

    // Makes a closed queue usable again.
    void reopen()
    {
        KVMutexLockGuard guard(m_mutex);
        m_closed = false;
    }

    // The number of queued objects; may be read with or without the mutex.
    uint32_t count() const { return m_count.load(); }

private:
    friend class KVTPCPtrQueueTestPeer;

    bool take(T*& object)
    {
        if (m_size == 0)
            return false;
        object = m_slots[m_first];
        m_first = (m_first + 1) & (m_capacity - 1);
        --m_size;
        m_count.store(static_cast<uint32_t>(m_size));
        if (m_size == 0) {
            m_first = 0;
            // A ring grown by a backlog is given back once the backlog is gone.
            if (m_capacity > KEPT_SLOTS) {
                m_slots.reset();
                m_capacity = 0;
            }
        }
        return true;
    }
    // Room for `needed` objects; the capacity stays a power of two.
    void reserve(size_t needed)
    {
        if (needed <= m_capacity)
            return;
        size_t capacity = m_capacity != 0 ? m_capacity : FIRST_SLOTS;
        while (capacity < needed)
            capacity *= 2;
        std::unique_ptr<T*[]> slots(new T*[capacity]);
        for (size_t i = 0; i < m_size; ++i)
            slots[i] = m_slots[(m_first + i) & (m_capacity - 1)];
        m_slots = std::move(slots);
        m_capacity = capacity;
        m_first = 0;
    }
    // REQUIRES: room for one more.
    void push(T* object)
    {
        m_slots[(m_first + m_size) & (m_capacity - 1)] = object;
        ++m_size;
    }
    void waitOnce(uint32_t timeout)
    {
        if (timeout == 0)
            m_condition.wait();
        else
            m_condition.wait(timeout);  // the caller looks at the items again either way
    }
    void destroyItems()
    {
        T* object = nullptr;
        while (take(object))
            delete object;
    }

    // The mutex is declared first so that it outlives the condition bound to it.
    KVMutexLock m_mutex;
    KVCondition m_condition;
    static constexpr size_t FIRST_SLOTS = 64;
    static constexpr size_t KEPT_SLOTS = 4096;
    std::unique_ptr<T*[]> m_slots;
    size_t m_capacity = 0;  // 0 or a power of two
    size_t m_first = 0;     // the oldest object's slot
    size_t m_size = 0;
    bool m_closed = false;
    std::atomic<uint32_t> m_count{0};
};
