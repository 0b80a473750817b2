/*
 * Gives counterparties small local numbers and turns those numbers back into session ids and
 * names. One table leads from a session id's hash word to the local id, and two more lead from the
 * local id to the session id and the user name; adding and removing entries must keep them in step
 * under the cache's lock. A failed lookup that has to throw gives the lock back first. The manager
 * finds or creates one cache per trading system and keeps ownership of it.
 */
#include "engine/caches/user_id_cache.h"

#include "utilities/errors/errors.h"

#include <new>
#include <ostream>

namespace {

int HashKey(const KVATPTSSessionId& id) { return static_cast<int>(KVATPTSSessionId::hash(id)); }

// Local ids above the int range become negative keys; writeToStream casts them back for printing.
int LocalKey(unsigned int localId) { return static_cast<int>(localId); }

// The lock is given back before the error is built, which logs it.
[[noreturn]] void RefuseUnknown(KVMutexLockGuard& guard, const KVATUErrStr& text)
{
    guard.release();
    throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, text);
}

}  // namespace

KVATIUserIdCache::KVATIUserIdCache(unsigned int tradingSystemId) : m_tradingSystemId(tradingSystemId) {}

KVATIUserIdCache::~KVATIUserIdCache() = default;

unsigned int KVATIUserIdCache::getMappedId(const KVATPTSSessionId& id, bool create)
{
    // Held from the lookup to the last insertion, so two threads asking for the same new id get
    // the same number.
    KVMutexLockGuard guard(m_lock);
    unsigned int localId = 0;
    if (m_sessionMap.findValue(HashKey(id), localId) || !create)
        return localId;
    // A cache that also holds registered ids (insertMappedId) may have the
    // next number in use already: handing it out again would point the
    // registered local id at another counterparty. 0 means "none".
    localId = m_lastId + 1;
    // With a last id of 4 and 5 already registered, 5 is skipped and 6 is given out. After
    // 4294967295 the sum wraps to 0, which is skipped as well. Names are checked because they
    // outlive clear().
    while (localId == 0 || m_idMap.contains(LocalKey(localId)) || m_names.contains(LocalKey(localId)))
        ++localId;
    m_sessionMap.insertKeyAndValue(HashKey(id), localId);
    m_idMap[LocalKey(localId)] = id;
    // The search resumes after this number, so one given out here and later removed is not reused
    // until the counter wraps.
    m_lastId = localId;
    return localId;
}

unsigned int KVATIUserIdCache::insertMappedId(const KVATUString& userName, unsigned int localId,
                                              const KVATPTSSessionId& id)
{
    KVMutexLockGuard guard(m_lock);
    // The hash word decides for all three tables. If it already leads to 3 and the caller passes
    // 9, nothing is stored and 9 is returned, though getMappedId still gives 3.
    if (m_sessionMap.insertKeyAndValue(HashKey(id), localId)) {
        m_idMap[LocalKey(localId)] = id;
        m_names[LocalKey(localId)] = userName;
    }
    return localId;
}

KVATPTSSessionId KVATIUserIdCache::getMappedTSSessionId(unsigned int localId) const
{
    KVMutexLockGuard guard(m_lock);
    KVATPTSSessionId id;
    if (!m_idMap.findValue(LocalKey(localId), id)) {
        RefuseUnknown(guard, KVATUErrStr("No user is matching local id ") + localId);
    }
    return id;
}

bool KVATIUserIdCache::getMappedUsername(unsigned int localId, KVATUString& out) const
{
    KVMutexLockGuard guard(m_lock);
    // Can succeed for a local id whose session id is gone, since clear() keeps the names.
    return m_names.findValue(LocalKey(localId), out);
}

unsigned int KVATIUserIdCache::removeMappedTSSessionId(const KVATPTSSessionId& id)
{
    KVMutexLockGuard guard(m_lock);
    unsigned int localId = 0;
    // The local id has to be read first, as it is the key for the other two tables.
    if (!m_sessionMap.findValue(HashKey(id), localId)) {
        RefuseUnknown(guard, KVATUErrStr("No user found matching KVATPTSSession id ") + id.AsString().c_str());
    }
    m_idMap.remove(LocalKey(localId));
    m_names.remove(LocalKey(localId));
    m_sessionMap.remove(HashKey(id));
    return localId;
}

void KVATIUserIdCache::removeMappedTSSessionId(unsigned int localId)
{
    KVMutexLockGuard guard(m_lock);
    // A copy of the stored id, so its hash word can still be computed after the entry in m_idMap
    // is removed.
    KVATPTSSessionId id;
    if (!m_idMap.findValue(LocalKey(localId), id)) {
        RefuseUnknown(guard, KVATUErrStr("No user found matching id ") + localId);
    }
    m_idMap.remove(LocalKey(localId));
    m_sessionMap.remove(HashKey(id));
    m_names.remove(LocalKey(localId));
}

unsigned int KVATIUserIdCache::entries() const
{
    KVMutexLockGuard guard(m_lock);
    return m_sessionMap.entryCount;
}

void KVATIUserIdCache::clear()
{
    KVMutexLockGuard guard(m_lock);
    // m_names is left alone, which keeps its numbers reserved: getMappedId skips them.
    m_idMap.clear();
    m_sessionMap.clear();
}

std::unique_ptr<KVATUIntDictionary<unsigned int>> KVATIUserIdCache::getSessionMap() const
{
    KVMutexLockGuard guard(m_lock);
    // The caller owns this snapshot and can walk it without the lock; later changes to the cache
    // do not show in it.
    return std::unique_ptr<KVATUIntDictionary<unsigned int>>(new KVATUIntDictionary<unsigned int>(m_sessionMap));
}

void KVATIUserIdCache::applyToKeyAndValue(KeyAndValueFunction function, void* userData)
{
    KVMutexLockGuard guard(m_lock);
    KVATUIntDictionary<KVATPTSSessionId>::Iterator it(m_idMap);
    while (it()) {
        KVATUIntDictionary<KVATPTSSessionId>::Item& item = it.getKey();
        // The function receives the stored id itself, not a copy. Changing it would leave
        // m_sessionMap keyed by the old hash word. The lock is held throughout, so a slow function
        // blocks other threads.
        function(item.key, item.value, userData);
    }
}

void KVATIUserIdCache::writeToStream(std::ostream& os) const
{
    KVMutexLockGuard guard(m_lock);
    os << "TS[" << m_tradingSystemId << "]\tId\tSession Id\tId" << std::endl;
    // Walking a table changes nothing in it.
    KVATUIntDictionary<KVATPTSSessionId>::Iterator it(const_cast<KVATUIntDictionary<KVATPTSSessionId>&>(m_idMap));
    while (it()) {
        const KVATUIntDictionary<KVATPTSSessionId>::Item& item = it.getKey();
        os << "    \t" << static_cast<unsigned int>(item.key) << "\t" << item.value.GetExtSessionId() << ":"
           << item.value.GetLegacyId() << "\t";
        unsigned int mapped = 0;
        // Looks the id up in the opposite direction to check the tables against each other: a row
        // that starts with 5 also ends with 5 when they agree.
        if (m_sessionMap.findValue(HashKey(item.value), mapped))
            os << mapped;
        else
            os << "*** missing ***";
        os << std::endl;
    }
}

std::ostream& operator<<(std::ostream& os, const KVATIUserIdCache& cache)
{
    cache.writeToStream(os);
    return os;
}

// ---------------------------------------------------------------- manager

KVATIUserIdCacheManager::KVATIUserIdCacheManager() = default;

KVATIUserIdCacheManager::~KVATIUserIdCacheManager() = default;

KVATIUserIdCache* KVATIUserIdCacheManager::getMappedUserIdCache(unsigned int tradingSystemId, bool create)
{
    // Search and creation share one lock, so concurrent first requests for a trading system get
    // the same cache.
    KVMutexLockGuard guard(m_lock);
    for (KVSListNode<KVATIUserIdCache*>* node = m_caches.head; node != nullptr; node = node->next) {
        if (node->value->getTradingSystemId() == tradingSystemId)
            return node->value;
    }
    if (!create)
        return nullptr;
    try {
        // The unique_ptr owns the cache until the list has its pointer. If append runs out of
        // memory, the cache is deleted and the same error is reported as for a failed allocation
        // here.
        std::unique_ptr<KVATIUserIdCache> cache(new KVATIUserIdCache(tradingSystemId));
        m_caches.append(cache.get());
        return cache.release();
    } catch (const std::bad_alloc&) {
        guard.release();
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             KVATUErrStr("Failed to allocate memory for user id cache for ts [") + tradingSystemId +
                                 "]");
    }
}
