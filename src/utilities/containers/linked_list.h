#pragma once
// Singly linked lists and their small companions.
//
// KVSList holds its elements in nodes (count, head, tail); KVTValSlist is a
// list of values that it owns and copies; KVTPtrSlist is a list of object
// pointers whose objects it owns and deletes. KVSListIterator walks a list
// from head to tail and may remove the element it stands on. KVTPtrHolder
// keeps one new object until it is handed on, and KVIntArray is a growable
// array of one-word entries addressed by a small index.
//
// None of these is synchronised: an owner that shares one between threads
// guards every access with its own lock.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

template <class T>
struct KVSListNode {
    KVSListNode* next;
    T value;
};

// A list of values in nodes; freeing a node destroys its value, so a list of
// plain pointers owns nothing they point to.
template <class T>
class KVSList {
public:
    // Read by owners directly; changed only by the list and its iterators.
    uint32_t count = 0;
    KVSListNode<T>* head = nullptr;
    KVSListNode<T>* tail = nullptr;

    KVSList() = default;
    // An independent copy with the same order.
    KVSList(const KVSList& other)
    {
        try {
            appendAll(other);
        } catch (...) {
            clear();  // the destructor does not run for a half-built copy
            throw;
        }
    }
    KVSList& operator=(const KVSList& other)
    {
        if (this != &other) {
            clear();
            appendAll(other);
        }
        return *this;
    }
    KVSList(KVSList&& other) noexcept { take(other); }
    KVSList& operator=(KVSList&& other) noexcept
    {
        if (this != &other) {
            clear();
            take(other);
        }
        return *this;
    }
    ~KVSList() { clear(); }

    // Appends a copy of value at the tail.
    void append(const T& value)
    {
        KVSListNode<T>* node = new KVSListNode<T>{nullptr, value};
        if (tail != nullptr)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
    }

    // Unlinks and frees the head node; the caller takes the value first.
    // Does nothing on an empty list.
    void removeFirst()
    {
        if (head == nullptr)
            return;
        KVSListNode<T>* node = head;
        head = node->next;
        --count;
        if (count == 0) {
            head = nullptr;
            tail = nullptr;
        }
        delete node;
    }

    // Destroys every value and frees every node, head to tail.
    void clear()
    {
        KVSListNode<T>* node = head;
        head = nullptr;
        tail = nullptr;
        count = 0;
        while (node != nullptr) {
            KVSListNode<T>* next = node->next;
            delete node;
            node = next;
        }
    }

private:
    void appendAll(const KVSList& other)
    {
        for (const KVSListNode<T>* node = other.head; node != nullptr; node = node->next)
            append(node->value);
    }
    void take(KVSList& other)
    {
        count = other.count;
        head = other.head;
        tail = other.tail;
        other.count = 0;
        other.head = nullptr;
        other.tail = nullptr;
    }
};

// A list that owns copies of its values; copying it copies every value.
template <class T>
class KVTValSlist : public KVSList<T> {
};

// A list of pointers to objects that the list owns: clearing and destruction
// delete them. An element removed through an iterator or removeFirst is not
// deleted; whoever removes it keeps it. Cannot be copied (two lists would
// delete the same objects); it can be moved.
template <class T>
class KVTPtrSlist : public KVSList<T*> {
public:
    KVTPtrSlist() = default;
    KVTPtrSlist(const KVTPtrSlist&) = delete;
    KVTPtrSlist& operator=(const KVTPtrSlist&) = delete;
    KVTPtrSlist(KVTPtrSlist&& other) noexcept : KVSList<T*>(std::move(other)) {}
    KVTPtrSlist& operator=(KVTPtrSlist&& other) noexcept
    {
        if (this != &other) {
            clearAndDestroy();
            KVSList<T*>::operator=(std::move(other));
        }
        return *this;
    }
    ~KVTPtrSlist() { clearAndDestroy(); }

    // Deletes every object (null pointers are skipped) and frees its node, head first.
    void clearAndDestroy()
    {
        while (this->count != 0) {
            T* object = this->head->value;
            this->removeFirst();
            delete object;
        }
        this->tail = nullptr;
    }
    // Clearing a pointer list deletes its objects, as its destruction does.
    void clear() { clearAndDestroy(); }
};

// Walks a list from before its first element; only remove() changes the list.
template <class T>
class KVSListIterator {
public:
    explicit KVSListIterator(KVSList<T>& list) : m_list(&list) {}

    // Advances to the next element: true when there is one; at the tail it
    // answers false and stays on the tail.
    bool operator()()
    {
        if (m_current == nullptr) {
            if (m_list->head == nullptr)
                return false;
            m_current = m_list->head;
            return true;
        }
        if (m_current->next == nullptr)
            return false;
        m_current = m_current->next;
        return true;
    }

    // The current element. REQUIRES: the iterator stands on an element.
    T& key() const { return m_current->value; }

    // Back to before the first element.
    void reset() { m_current = nullptr; }

    // Removes the current element (destroying the value in its node) and
    // steps back, so that the next advance yields the element that followed
    // it. False when the list is empty or the iterator stands on no element.
    bool remove()
    {
        if (m_list->count == 0 || m_current == nullptr)
            return false;
        KVSListNode<T>* node = m_current;
        if (node == m_list->head) {
            m_list->head = node->next;
            m_current = nullptr;
        } else {
            KVSListNode<T>* previous = m_list->head;
            while (previous->next != node)
                previous = previous->next;
            previous->next = node->next;
            if (node == m_list->tail)
                m_list->tail = previous;
            m_current = previous;
        }
        --m_list->count;
        if (m_list->count == 0) {
            m_list->head = nullptr;
            m_list->tail = nullptr;
        }
        delete node;
        return true;
    }

    // Advances up to n times; true when all n advances succeeded.
    bool operator+=(unsigned int n)
    {
        for (unsigned int i = 0; i < n; ++i) {
            if (!(*this)())
                return false;
        }
        return true;
    }

private:
    KVSList<T>* m_list;  // a pointer, so that an iterator can be reassigned
    KVSListNode<T>* m_current = nullptr;
};

// Holds one new object and deletes it on scope exit unless it was released.
template <class T>
class KVTPtrHolder {
public:
    explicit KVTPtrHolder(T* object = nullptr) : m_data(object) {}
    ~KVTPtrHolder() { delete m_data; }
    KVTPtrHolder(const KVTPtrHolder&) = delete;
    KVTPtrHolder& operator=(const KVTPtrHolder&) = delete;

    T* get() const { return m_data; }
    T* operator->() const { return m_data; }
    // Hands the object on; the holder is then empty.
    T* release()
    {
        T* object = m_data;
        m_data = nullptr;
        return object;
    }

private:
    T* m_data;
};

// A growable array of one-word entries addressed by index. Slots are as wide
// as the entry type, so a pointer entry keeps all its bits. A slot never
// stored to reads as zero (null). Storing beyond the end grows the array to
// index + growBy slots, the new slots zeroed.
template <class T = void*>
class KVIntArray {
    static_assert(std::is_trivially_copyable<T>::value, "entries are copied as raw words");

public:
    explicit KVIntArray(uint32_t capacity = 64, uint32_t growBy = 16) : m_capacity(capacity), m_growBy(growBy)
    {
        m_items = static_cast<T*>(std::calloc(m_capacity == 0 ? 1 : m_capacity, sizeof(T)));
        if (m_items == nullptr)
            throw std::bad_alloc();
    }
    ~KVIntArray()
    {
        std::free(m_items);
        m_items = nullptr;
        m_capacity = 0;
        m_count = 0;
    }
    KVIntArray(const KVIntArray&) = delete;
    KVIntArray& operator=(const KVIntArray&) = delete;

    // Stores entry in slot index, growing the array first when needed.
    void store(uint32_t index, T entry)
    {
        if (index >= m_capacity)
            grow(index);
        m_items[index] = entry;
        ++m_count;  // counts stores, also of a slot stored before
    }

    // The entry in slot index; zero (null) for a slot never stored or beyond the end.
    T operator[](uint32_t index) const { return index < m_capacity ? m_items[index] : T(); }

    uint32_t capacity() const { return m_capacity; }
    uint32_t count() const { return m_count; }
    uint32_t growBy() const { return m_growBy; }
    uint32_t elementSize() const { return sizeof(T); }

private:
    void grow(uint32_t index)
    {
        uint64_t wanted = uint64_t(index) + m_growBy;
        if (wanted > UINT32_MAX || wanted > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        uint32_t capacity = static_cast<uint32_t>(wanted);
        T* items = static_cast<T*>(std::realloc(m_items, size_t(capacity) * sizeof(T)));
        if (items == nullptr)
            throw std::bad_alloc();  // the old buffer stays valid
        std::memset(static_cast<void*>(items + m_capacity), 0, size_t(capacity - m_capacity) * sizeof(T));
        m_items = items;
        m_capacity = capacity;
    }

    T* m_items;
    uint32_t m_capacity;
    uint32_t m_count = 0;
    uint32_t m_growBy;
};
