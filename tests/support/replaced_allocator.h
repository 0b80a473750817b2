#pragma once
// The global operator new and delete of a test program, over malloc and
// free, with the two instruments the tests of the heap use: a failing
// allocation (failing_allocator.h) and a count of the bytes in use
// (counting_allocator.h). This header replaces the operators, so only the
// one test file of an executable includes it (through those headers; every
// test file is an executable of its own).
//
// The count runs on every thread and for every allocation, by the blocks'
// usable sizes; a failure is armed per thread, a byte limit for all of them.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kv_replaced_allocator {

// The failing allocation: allocations left before it on this thread; 0 when
// disarmed.
inline thread_local unsigned long countdown = 0;
inline thread_local bool failed = false;

// The count: bytes in use, the most in use since a meter started, and the
// limit past which an allocation fails (0: none), so that a store that grows
// out of bounds fails its test without taking the machine's memory.
inline std::atomic<long long> inUse{0};
inline std::atomic<long long> peak{0};
inline std::atomic<long long> limit{0};

inline void* Allocate(std::size_t size) noexcept
{
    if (countdown != 0 && --countdown == 0) {
        failed = true;
        return nullptr;
    }
    const long long cap = limit.load(std::memory_order_relaxed);
    if (cap != 0 && inUse.load(std::memory_order_relaxed) + static_cast<long long>(size) > cap)
        return nullptr;
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        return nullptr;
    const long long usable = static_cast<long long>(malloc_usable_size(p));
    const long long now = inUse.fetch_add(usable, std::memory_order_relaxed) + usable;
    long long seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {}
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

}  // namespace kv_replaced_allocator

void* operator new(std::size_t size)
{
    void* p = kv_replaced_allocator::Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return kv_replaced_allocator::Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return kv_replaced_allocator::Allocate(size); }
void operator delete(void* p) noexcept { kv_replaced_allocator::Release(p); }
void operator delete[](void* p) noexcept { kv_replaced_allocator::Release(p); }
void operator delete(void* p, std::size_t) noexcept { kv_replaced_allocator::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { kv_replaced_allocator::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kv_replaced_allocator::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kv_replaced_allocator::Release(p); }
