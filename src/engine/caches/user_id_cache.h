#pragma once
// Local ids of counterparties. A trading system names counterparties by
// their trading-session ids; the application is given small unsigned
// numbers instead (local ids), and can turn one back into the counterparty's
// trading-session id.
//
// KVATIUserIdCache keeps that mapping for one trading system: local id to
// trading-session id, local id to user name, and the trading-session id's
// hash word (KVATPTSSessionId::hash) to the local id. Keying on the hash word
// means two trading-session ids with the same word share one local id.
// KVATIUserIdCacheManager keeps one cache per trading system.
//
// Both may be used from any thread: every operation of a cache holds its
// lock, the printer and the visitor included, and the manager's lookup holds
// the manager's. The locks are recursive, so the visitor's function may call
// the cache's getters (but must not change the cache).

#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/concurrency/locks.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class OMBX_EXPORT KVATIUserIdCache {
public:
    typedef void (*KeyAndValueFunction)(const int& localId, KVATPTSSessionId& id, void* userData);

    explicit KVATIUserIdCache(unsigned int tradingSystemId);
    KVATIUserIdCache(const KVATIUserIdCache&) = delete;
    KVATIUserIdCache& operator=(const KVATIUserIdCache&) = delete;
    ~KVATIUserIdCache();

    // The local id of the id's hash word. When there is none: with create a
    // new one (the first number after the last id that no local id and no
    // recorded name uses), else 0.
    unsigned int getMappedId(const KVATPTSSessionId& id, bool create);
    // Records hash word -> local id, local id -> id and local id -> user name
    // unless the hash word is mapped already (then nothing changes); answers
    // localId either way. The last id stays.
    unsigned int insertMappedId(const KVATUString& userName, unsigned int localId, const KVATPTSSessionId& id);
    // Throws KVATUException KVATI_ERR_INVALID_ARGUMENT for an unknown local id.
    KVATPTSSessionId getMappedTSSessionId(unsigned int localId) const;
    // False, with out unchanged, when no name was recorded for the local id.
    bool getMappedUsername(unsigned int localId, KVATUString& out) const;
    // Removes every entry of the id's local id; answers that local id. An
    // unknown id throws KVATUException KVATI_ERR_INVALID_ARGUMENT.
    unsigned int removeMappedTSSessionId(const KVATPTSSessionId& id);
    // Removes every entry of the local id; an unknown local id throws
    // KVATUException KVATI_ERR_INVALID_ARGUMENT.
    void removeMappedTSSessionId(unsigned int localId);
    // The number of hash words mapped.
    unsigned int entries() const;
    // Forgets the ids; the recorded names and the last id stay, so new local
    // ids continue the sequence.
    void clear();
    // A copy of the hash word -> local id table.
    std::unique_ptr<KVATUIntDictionary<unsigned int>> getSessionMap() const;
    // Calls function once for every local id and its trading-session id, in
    // table order.
    void applyToKeyAndValue(KeyAndValueFunction function, void* userData);
    unsigned int getTradingSystemId() const { return m_tradingSystemId; }

    // "TS[<ts>]\tId\tSession Id\tId", then one "    \t<local id>\t<id word>:
    // <legacy word>\t<local id of its hash word>" line per local id, with
    // "*** missing ***" for a hash word that is not mapped.
    void writeToStream(std::ostream& os) const;

private:
    KVATUIntDictionary<KVATPTSSessionId> m_idMap;
    KVATUIntDictionary<unsigned int> m_sessionMap;
    KVATUIntDictionary<KVATUString> m_names;
    uint32_t m_lastId = 0;
    const uint32_t m_tradingSystemId;
    mutable KVMutexLock m_lock;
};

// KVATIUserIdCache::writeToStream.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATIUserIdCache& cache);

class OMBX_EXPORT KVATIUserIdCacheManager {
public:
    KVATIUserIdCacheManager();
    KVATIUserIdCacheManager(const KVATIUserIdCacheManager&) = delete;
    KVATIUserIdCacheManager& operator=(const KVATIUserIdCacheManager&) = delete;
    // Deletes every cache.
    ~KVATIUserIdCacheManager();

    // The trading system's cache. When there is none: with create a new one
    // (KVATUException KVATI_ERR_NO_MEMORY when it cannot be allocated), else
    // null. The manager keeps the cache until it is destroyed.
    KVATIUserIdCache* getMappedUserIdCache(unsigned int tradingSystemId, bool create);

private:
    KVTPtrSlist<KVATIUserIdCache> m_caches;
    KVMutexLock m_lock;
};
