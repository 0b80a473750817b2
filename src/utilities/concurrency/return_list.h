#pragma once
// KVReturnList: heap objects handed back to the thread that made them, to be
// deleted there. glibc gives a block freed on another thread back to the
// maker's arena under that arena's lock, while the maker allocates from it;
// freed on the maker's thread, the block goes to its per-thread cache.
//
// Any thread gives an object back with give() (a compare-and-swap onto the
// head, nothing allocated: the objects link through a pointer slot of their
// own, `void*& T::ReturnLink()`, null unless the object was marked). The
// owning thread takes the whole list with one exchange and deletes it
// (drain), and closes the list when it stops draining: close() swaps a
// sentinel into the head, so that an object given back afterwards is deleted
// by the giver, without a lock. At most `limit` objects are held, and, with
// a `Bytes` measure, at most `byteLimit` bytes between them: past either the
// giver deletes the object itself, so that an owner waiting long holds back
// little memory. Destroying the list closes it; it must outlive every give.
//
// Only objects marked by mark() are given back; give() deletes any other at
// once. The mark is never read as an address, so an object marked by one
// list may be given to another (each deletes whatever it takes).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The measure of a list bounded by count alone.
struct KVReturnUnweighed {};

// `Bytes` is a measure, `size_t operator()(const T&) const`, whose answer
// for an object must not change while the list holds it.
template <class T, class Bytes = KVReturnUnweighed>
class KVReturnList {
public:
    static constexpr size_t DEFAULT_LIMIT = 256;

    explicit KVReturnList(size_t limit = DEFAULT_LIMIT, size_t byteLimit = SIZE_MAX)
        : m_limit(limit), m_byteLimit(byteLimit)
    {
    }
    KVReturnList(const KVReturnList&) = delete;
    KVReturnList& operator=(const KVReturnList&) = delete;
    ~KVReturnList() { close(); }

    // Marks `object` as one to be given back to its maker.
    void mark(T* object) { object->ReturnLink() = this; }
    static bool isMarked(T* object) { return object->ReturnLink() != nullptr; }

    // Takes `object` (null does nothing) from any thread: held for the
    // owner when it is marked, the list is open and it fits in both limits,
    // deleted here otherwise. Throws nothing.
    void give(T* object) noexcept
    {
        if (object == nullptr)
            return;
        if (!isMarked(object) || m_held.load(std::memory_order_relaxed) >= m_limit) {
            delete object;
            return;
        }
        const size_t bytes = measure(*object);
        if (!reserveBytes(bytes)) {
            delete object;
            return;
        }
        // Counted before it is linked, so that the count is never below what
        // the list holds; the owner takes off what it drains.
        m_held.fetch_add(1, std::memory_order_relaxed);
        T* head = m_head.load(std::memory_order_relaxed);
        do {
            if (head == closed()) {
                m_held.fetch_sub(1, std::memory_order_relaxed);
                releaseBytes(bytes);
                delete object;
                return;
            }
            object->ReturnLink() = head;
        } while (!m_head.compare_exchange_weak(head, object, std::memory_order_release, std::memory_order_relaxed));
    }

    // Owner only: deletes every object given back so far; the number deleted.
    size_t drain() noexcept
    {
        // Cheap when empty: a load, no write to the line the givers use.
        // Only the owner closes, so a list it has not closed stays open
        // across the exchange.
        const T* head = m_head.load(std::memory_order_relaxed);
        if (head == nullptr || head == closed())
            return 0;
        return destroy(m_head.exchange(nullptr, std::memory_order_acquire));
    }

    // Owner only: deletes what is held; from now on every object given is
    // deleted by its giver. A second call does nothing.
    void close() noexcept
    {
        T* taken = m_head.exchange(closed(), std::memory_order_acq_rel);
        if (taken != closed())
            destroy(taken);
    }

    bool isClosed() const { return m_head.load(std::memory_order_acquire) == closed(); }
    // The objects held now, and their bytes (upper bounds while a give is
    // under way; no bytes without a measure).
    size_t held() const { return m_held.load(std::memory_order_relaxed); }
    size_t heldBytes() const { return m_heldBytes.load(std::memory_order_relaxed); }

private:
    static constexpr bool MEASURED = !std::is_same<Bytes, KVReturnUnweighed>::value;

    static size_t measure(const T& object)
    {
        if constexpr (MEASURED)
            return Bytes()(object);
        else
            return 0;
    }

    // Takes `bytes` of the byte limit, unless they would pass it: never more
    // than the limit is held, whatever the givers do at once.
    bool reserveBytes(size_t bytes) noexcept
    {
        if constexpr (MEASURED) {
            size_t held = m_heldBytes.load(std::memory_order_relaxed);
            do {
                if (bytes > m_byteLimit - held)
                    return false;
            } while (!m_heldBytes.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
        }
        return true;
    }

    void releaseBytes(size_t bytes) noexcept
    {
        if constexpr (MEASURED)
            m_heldBytes.fetch_sub(bytes, std::memory_order_relaxed);
    }

    // The closed list's head: an address no object can have.
    T* closed() const { return reinterpret_cast<T*>(const_cast<char*>(&m_closedMark)); }

    size_t destroy(T* object) noexcept
    {
        size_t n = 0;
        size_t bytes = 0;
        while (object != nullptr) {
            T* next = static_cast<T*>(object->ReturnLink());
            object->ReturnLink() = nullptr;
            bytes += measure(*object);
            delete object;
            object = next;
            ++n;
        }
        m_held.fetch_sub(n, std::memory_order_relaxed);
        releaseBytes(bytes);
        return n;
    }

    std::atomic<T*> m_head{nullptr};
    std::atomic<size_t> m_held{0};
    std::atomic<size_t> m_heldBytes{0};
    const size_t m_limit;
    const size_t m_byteLimit;
    char m_closedMark = 0;
};
