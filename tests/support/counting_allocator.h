#pragma once
// A count of the heap a piece of code uses, for the tests that bound what a
// structure costs. This header replaces the global operator new and delete
// of the test program (over malloc and free), so exactly one file of a test
// executable includes it; every test file is an executable of its own.
//
//     {
//         KVMemoryMeter meter(64ll << 20);  // allocations past 64 MB fail
//         ...
//         meter.Peak();                     // the most in use at once
//         meter.InUse();                    // in use now
//     }                                     // no limit again
//
// The bytes are those of every thread, by the blocks' usable sizes.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Bytes in use, the most in use since a meter started, and the limit past
// which an allocation fails, so that a store that grows out of bounds fails
// the test without taking the machine's memory.
namespace kv_counting_allocator {

inline std::atomic<long long> inUse{0};
inline std::atomic<long long> peak{0};
inline std::atomic<long long> limit{0};  // 0: none

inline void* Allocate(std::size_t size) noexcept
{
    const long long cap = limit.load(std::memory_order_relaxed);
    if (cap != 0 && inUse.load(std::memory_order_relaxed) + static_cast<long long>(size) > cap)
        return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        return nullptr;
    const long long now =
        inUse.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
        static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return p;
}

// Out of line, so that the compiler does not see a new-expression's memory
// reach free() and take it for a mismatch.
[[gnu::noinline]] inline void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace kv_counting_allocator

void* operator new(std::size_t size)
{
    void* p = kv_counting_allocator::Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return kv_counting_allocator::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return kv_counting_allocator::Allocate(size);
}
void operator delete(void* p) noexcept
{
    kv_counting_allocator::Release(p);
}
void operator delete[](void* p) noexcept
{
    kv_counting_allocator::Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    kv_counting_allocator::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    kv_counting_allocator::Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    kv_counting_allocator::Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    kv_counting_allocator::Release(p);
}

// Bytes allocated from here on: the most in use at once and in use now, and
// a limit past which allocations fail.
class KVMemoryMeter {
public:
    explicit KVMemoryMeter(long long limitBytes) : m_start(kv_counting_allocator::inUse.load())
    {
        kv_counting_allocator::peak = m_start;
        kv_counting_allocator::limit = m_start + limitBytes;
    }
    ~KVMemoryMeter() { kv_counting_allocator::limit = 0; }
    KVMemoryMeter(const KVMemoryMeter&) = delete;
    KVMemoryMeter& operator=(const KVMemoryMeter&) = delete;

    long long Peak() const { return kv_counting_allocator::peak.load() - m_start; }
    long long InUse() const { return kv_counting_allocator::inUse.load() - m_start; }

private:
    const long long m_start;
};
