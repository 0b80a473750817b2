#pragma once
// Chained hash tables, the dictionaries and the set built on them.
//
// KVHash keeps its items in a fixed number of list buckets (64 in every table
// of the library) and never rehashes. Iteration runs from bucket 0 upward and,
// within a bucket, in insertion order; later behaviour (the order of logins,
// of users in a list) depends on exactly that order. Tables own their items;
// object pointers stored as values are deleted only by clearAndDestroy.
//
// Tables are not synchronised: an owner that shares one between threads
// guards every access with its own lock.

#include "platform/export.h"
#include "utilities/containers/linked_list.h"
#include "utilities/errors/errors.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPTSSessionId;

// A plain pair, used as a dictionary value and a list element.
template <class A, class B>
struct KVATUPair {
    A first;
    B second;

    KVATUPair() : first(), second() {}
    KVATUPair(const A& a, const B& b) : first(a), second(b) {}
};

// String keys: h = 5381, then h = (h * 33) XOR c for every byte c of the text
// and its terminating NUL, each byte taken as a signed char; blanks are
// skipped, so keys that differ only in blanks share a bucket.
struct OMBX_EXPORT KVATUStringHashFun {
    static uint32_t hash(const KVATUString& key);
};

// Int keys (and unsigned char keys, which widen to int): the value taken as
// unsigned 32 bits, so -1 hashes to 4294967295.
struct KVATUIntHashFun {
    static uint32_t hash(int key) { return static_cast<uint32_t>(key); }
};

// Trading-session id keys: the id's own hash (its legacy word for a legacy
// id, else its id word).
struct KVATPTSSessionIdDictionaryHashFun {
    template <class Id>
    static uint32_t hash(const Id& key)
    {
        return Id::hash(key);
    }
};

template <class Item, class HashFunc>
class KVHashIterator;

template <class Item, class HashFunc>
class KVHash {
public:
    // Read by owners directly; changed only by the table.
    uint32_t bucketCount;
    uint32_t entryCount = 0;

    // 64 buckets, duplicates rejected.
    KVHash() : KVHash(true, 64) {}
    // A bucket count of 0 is taken as 1.
    KVHash(bool rejectDuplicates, uint32_t buckets)
        : bucketCount(buckets == 0 ? 1 : buckets), m_buckets(new KVSList<Item>[bucketCount]),
          m_rejectDuplicates(rejectDuplicates)
    {
    }
    KVHash(const KVHash& other)
        : bucketCount(other.bucketCount), m_buckets(new KVSList<Item>[other.bucketCount]),
          m_rejectDuplicates(other.m_rejectDuplicates)
    {
        try {
            insertAll(other);
        } catch (...) {
            delete[] m_buckets;  // the destructor does not run for a half-built copy
            throw;
        }
    }
    KVHash& operator=(const KVHash& other)
    {
        if (this == &other)
            return *this;
        KVSList<Item>* buckets = new KVSList<Item>[other.bucketCount];
        delete[] m_buckets;
        m_buckets = buckets;
        bucketCount = other.bucketCount;
        entryCount = 0;
        m_rejectDuplicates = other.m_rejectDuplicates;
        insertAll(other);
        return *this;
    }
    ~KVHash() { delete[] m_buckets; }

    // Appends a copy of item to its bucket; false (nothing added) when
    // duplicates are rejected and an equal item is stored.
    bool insert(const Item& item)
    {
        KVSList<Item>& bucket = bucketOf(item);
        if (m_rejectDuplicates && findIn(bucket, item) != nullptr)
            return false;
        bucket.append(item);
        ++entryCount;
        return true;
    }

    // Appends a copy of item to its bucket without looking for an equal one,
    // for owners that know from an index of their own that none is stored.
    // REQUIRES: no stored item equals item when duplicates are rejected.
    void insertAbsent(const Item& item)
    {
        bucketOf(item).append(item);
        ++entryCount;
    }

    // True with stored pointing to the first stored item equal to probe;
    // false with stored untouched.
    bool find(const Item& probe, Item*& stored) const
    {
        Item* found = findIn(bucketOf(probe), probe);
        if (found == nullptr)
            return false;
        stored = found;
        return true;
    }

    bool contains(const Item& probe) const { return findIn(bucketOf(probe), probe) != nullptr; }

    // Removes and destroys the first stored item equal to probe.
    bool remove(const Item& probe)
    {
        KVSListIterator<Item> it(bucketOf(probe));
        while (it()) {
            if (it.key() == probe) {
                it.remove();
                --entryCount;
                return true;
            }
        }
        return false;
    }

    // Destroys every item; the buckets stay.
    void clear()
    {
        for (uint32_t i = 0; i < bucketCount; ++i)
            m_buckets[i].clear();
        entryCount = 0;
    }

    // For tables whose values are owned object pointers: deletes every object
    // the values point to, then clears the table.
    void clearAndDestroy()
    {
        KVHashIterator<Item, HashFunc> it(*this);
        while (it())
            delete it.getKey().value;
        clear();
    }

protected:
    KVSList<Item>& bucketOf(const Item& item) const { return m_buckets[HashFunc::hash(item) % bucketCount]; }

    static Item* findIn(KVSList<Item>& bucket, const Item& probe)
    {
        for (KVSListNode<Item>* node = bucket.head; node != nullptr; node = node->next) {
            if (node->value == probe)
                return &node->value;
        }
        return nullptr;
    }

private:
    friend class KVHashIterator<Item, HashFunc>;

    // Bucket by bucket, each from head to tail, so the copy keeps the order.
    void insertAll(const KVHash& other)
    {
        for (uint32_t i = 0; i < other.bucketCount; ++i) {
            for (const KVSListNode<Item>* node = other.m_buckets[i].head; node != nullptr; node = node->next)
                insert(node->value);
        }
    }

    KVSList<Item>* m_buckets;
    bool m_rejectDuplicates;
};

// Walks a table from bucket 0 upward and within a bucket in insertion order.
// The table must not change while it is walked.
template <class Item, class HashFunc>
class KVHashIterator {
public:
    explicit KVHashIterator(KVHash<Item, HashFunc>& table) : m_table(table), m_inner(table.m_buckets[0]) {}

    void reset()
    {
        m_bucket = 0;
        m_inner = KVSListIterator<Item>(m_table.m_buckets[0]);
    }

    // Advances to the next item: true when there is one.
    bool operator()()
    {
        for (;;) {
            if (m_inner())
                return true;
            if (m_bucket + 1 >= m_table.bucketCount)
                return false;
            ++m_bucket;
            m_inner = KVSListIterator<Item>(m_table.m_buckets[m_bucket]);
        }
    }

    // The current item. REQUIRES: the last advance answered true.
    Item& getKey() { return m_inner.key(); }
    const Item& getKey() const { return m_inner.key(); }

private:
    KVHash<Item, HashFunc>& m_table;
    uint32_t m_bucket = 0;
    KVSListIterator<Item> m_inner;
};

// A dictionary entry: equal when the keys are equal, whatever the values.
template <class K, class V>
struct KVTValHashDictionaryItem {
    K key;
    V value;

    KVTValHashDictionaryItem() : key(), value() {}
    explicit KVTValHashDictionaryItem(const K& k) : key(k), value() {}
    KVTValHashDictionaryItem(const K& k, const V& v) : key(k), value(v) {}

    bool operator==(const KVTValHashDictionaryItem& other) const { return key == other.key; }
};

template <class K, class V, class H>
struct KVTValHashDictionaryItemHashFunc {
    static uint32_t hash(const KVTValHashDictionaryItem<K, V>& item) { return H::hash(item.key); }
};

// A set entry: equal when the values are equal.
template <class T>
struct KVTValHashSetItem {
    T value;

    KVTValHashSetItem() : value() {}
    KVTValHashSetItem(const T& v) : value(v) {}

    bool operator==(const KVTValHashSetItem& other) const { return value == other.value; }
};

template <class T, class H>
struct KVTValHashSetItemHashFunc {
    static uint32_t hash(const KVTValHashSetItem<T>& item) { return H::hash(item.value); }
};

// The key-based operations common to every dictionary.
template <class K, class V, class H>
class KVTValHashDictionary : public KVHash<KVTValHashDictionaryItem<K, V>, KVTValHashDictionaryItemHashFunc<K, V, H>> {
public:
    typedef KVTValHashDictionaryItem<K, V> Item;
    typedef KVTValHashDictionaryItemHashFunc<K, V, H> HashFunc;
    typedef KVHash<Item, HashFunc> Table;
    typedef KVHashIterator<Item, HashFunc> Iterator;

    KVTValHashDictionary() = default;
    KVTValHashDictionary(bool rejectDuplicates, uint32_t bucketCount) : Table(rejectDuplicates, bucketCount) {}

    using Table::contains;
    using Table::remove;

    // The value under key; an absent key is inserted first with a default
    // value, so assigning through the result stores or replaces the value.
    V& operator[](const K& key)
    {
        Item probe(key);
        Item* stored = nullptr;
        if (!Table::find(probe, stored)) {
            Table::insert(probe);
            Table::find(probe, stored);
        }
        return stored->value;
    }

    // The value under key. Throws KVHashKeyError "Missing Key Error" when it is absent.
    V operator[](const K& key) const
    {
        Item* stored = nullptr;
        if (!Table::find(Item(key), stored))
            throw KVHashKeyError("Missing Key Error");
        return stored->value;
    }

    // True with the stored value assigned to value; false with value untouched.
    bool findValue(const K& key, V& value) const
    {
        Item* stored = nullptr;
        if (!Table::find(Item(key), stored))
            return false;
        value = stored->value;
        return true;
    }

    // Inserts key with value; false without change when the key is present
    // and duplicates are rejected.
    bool insertKeyAndValue(const K& key, const V& value) { return Table::insert(Item(key, value)); }
    // REQUIRES: the key is not stored (see insertAbsent).
    void insertAbsentKeyAndValue(const K& key, const V& value) { Table::insertAbsent(Item(key, value)); }

    bool contains(const K& key) const { return Table::contains(Item(key)); }
    bool remove(const K& key) { return Table::remove(Item(key)); }

    // Calls function(const K* key, V* value, void* userData) once for every
    // item, in iteration order; its result is ignored.
    template <class Function>
    void applyToKeyAndValue(Function function, void* userData)
    {
        Iterator it(*this);
        while (it()) {
            Item& item = it.getKey();
            function(&item.key, &item.value, userData);
        }
    }
};

template <class V>
class KVATUStringDictionary : public KVTValHashDictionary<KVATUString, V, KVATUStringHashFun> {
public:
    using KVTValHashDictionary<KVATUString, V, KVATUStringHashFun>::KVTValHashDictionary;
    KVATUStringDictionary() = default;
};

template <class V>
class KVATUIntDictionary : public KVTValHashDictionary<int, V, KVATUIntHashFun> {
public:
    using KVTValHashDictionary<int, V, KVATUIntHashFun>::KVTValHashDictionary;
    KVATUIntDictionary() = default;
};

// REQUIRES: the trading-session id's header is included where it is used.
template <class V>
class KVATPTSSessionIdDictionary : public KVTValHashDictionary<KVATPTSSessionId, V, KVATPTSSessionIdDictionaryHashFun> {
public:
    using KVTValHashDictionary<KVATPTSSessionId, V, KVATPTSSessionIdDictionaryHashFun>::KVTValHashDictionary;
    KVATPTSSessionIdDictionary() = default;
};

// A set of values (strings unless another hash is given).
template <class T, class H = KVATUStringHashFun>
class KVTValHashSet : public KVHash<KVTValHashSetItem<T>, KVTValHashSetItemHashFunc<T, H>> {
public:
    typedef KVTValHashSetItem<T> Item;
    typedef KVTValHashSetItemHashFunc<T, H> HashFunc;
    typedef KVHash<Item, HashFunc> Table;
    typedef KVHashIterator<Item, HashFunc> Iterator;

    KVTValHashSet() = default;
    KVTValHashSet(bool rejectDuplicates, uint32_t bucketCount) : Table(rejectDuplicates, bucketCount) {}
};
