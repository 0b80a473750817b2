/*
 * Keeps legal entities by their true id and gives them small internal ids, counted from 1, under
 * which they are listed to callers. Two dictionaries derived from the entities translate between
 * the two kinds of id. Adding entities marks the cache as updating, which closes Fill and the two
 * Map methods; SetUpdateCompleted rebuilds both dictionaries and opens them again. The arrays
 * handed out belong to the caller, who returns them through the matching Release.
 */
#include "engine/caches/legal_entity_cache.h"

#include <new>

namespace {

// Dictionary keys are ints; ids are unsigned on the wire and in the interface.
int Key(unsigned int id) { return static_cast<int>(id); }

}  // namespace

KVATILegalEntityCache::KVATILegalEntityCache() = default;

KVATILegalEntityCache::KVATILegalEntityCache(const KVATI_LEGAL_ENTITY_LIST_DESC& list)
{
    AddLegalEntities(list);
    CreateIdMap();
    CreateReverseIdMap();
}

KVATILegalEntityCache::KVATILegalEntityCache(const LegalEntityMap& entities)
{
    AddLegalEntities(entities);
    CreateIdMap();
    CreateReverseIdMap();
}

KVATILegalEntityCache::~KVATILegalEntityCache() = default;

void KVATILegalEntityCache::AddLegalEntities(const LegalEntityMap& entities)
{
    m_updating = true;
    LegalEntityMap::Iterator it(const_cast<LegalEntityMap&>(entities));
    while (it()) {
        const LegalEntityMap::Item& item = it.getKey();
        m_legalEntities.insertKeyAndValue(item.key, item.value);
    }
}

void KVATILegalEntityCache::AddLegalEntities(const KVATI_LEGAL_ENTITY_LIST_DESC& list)
{
    m_updating = true;
    if (list.entries == nullptr)
        return;
    for (uint32_t i = 0; i < list.count; ++i) {
        const KVATI_LEGAL_ENTITY_DESC& e = list.entries[i];
        // An entry without a name, or with id 0, is skipped; a missing short name is kept as an
        // empty string, which Fill turns back into null.
        if (e.name == nullptr || e.legalEntityId == 0)
            continue;
        const KVATUPair<KVATUString, KVATUString> names(KVATUString(e.name),
                                                        KVATUString(e.shortName ? e.shortName : ""));
        m_legalEntities.insertKeyAndValue(Key(e.legalEntityId), names);
    }
}

void KVATILegalEntityCache::SetUpdateCompleted()
{
    m_updating = false;
    CreateIdMap();
    CreateReverseIdMap();
}

void KVATILegalEntityCache::Clear()
{
    m_legalEntities.clear();
    m_idMap.clear();
    m_reverseIdMap.clear();
    m_updating = false;
}

// Numbers the entities in the dictionary's iteration order: if 700 comes first and 42 second, 1
// maps to 700 and 2 to 42. Each rebuild counts afresh, so an internal id obtained before an update
// may name another entity after it.
void KVATILegalEntityCache::CreateIdMap()
{
    m_idMap.clear();
    unsigned int next = 1;
    LegalEntityMap::Iterator it(m_legalEntities);
    while (it())
        m_idMap.insertKeyAndValue(Key(next++), static_cast<unsigned int>(it.getKey().key));
}

// Inverts m_idMap, so it must run after CreateIdMap; with the ids 1 for 700 and 2 for 42 it holds
// 700 to 1 and 42 to 2.
void KVATILegalEntityCache::CreateReverseIdMap()
{
    m_reverseIdMap.clear();
    KVATUIntDictionary<unsigned int>::Iterator it(m_idMap);
    while (it()) {
        const KVATUIntDictionary<unsigned int>::Item& item = it.getKey();
        m_reverseIdMap.insertKeyAndValue(Key(item.value), static_cast<unsigned int>(item.key));
    }
}

// Does not look at m_updating: during an update it answers from the maps as last built. The result
// 0 means unknown, which cannot be confused with an internal id because those start at 1.
unsigned int KVATILegalEntityCache::GetInternalId(unsigned int trueId) const
{
    unsigned int internalId = 0;
    m_reverseIdMap.findValue(Key(trueId), internalId);
    return internalId;
}

unsigned int KVATILegalEntityCache::GetTrueId(unsigned int internalId) const
{
    unsigned int trueId = 0;
    m_idMap.findValue(Key(internalId), trueId);
    return trueId;
}

bool KVATILegalEntityCache::Fill(KVATI_LEGAL_ENTITY_LIST_DESC& list) const
{
    // A refused fill leaves nothing behind that a caller could free or read.
    list.count = 0;
    list.entries = nullptr;
    if (m_updating)
        return false;
    const uint32_t n = m_idMap.entryCount;
    if (n == 0)
        return true;
    KVATI_LEGAL_ENTITY_DESC* entries = new (std::nothrow) KVATI_LEGAL_ENTITY_DESC[n];
    if (entries == nullptr)
        return false;

    uint32_t i = 0;
    KVATUIntDictionary<unsigned int>::Iterator it(const_cast<KVATUIntDictionary<unsigned int>&>(m_idMap));
    while (it()) {
        const KVATUIntDictionary<unsigned int>::Item& item = it.getKey();
        KVATI_LEGAL_ENTITY_DESC& e = entries[i++];
        e.legalEntityId = static_cast<uint32_t>(item.key);
        e.name = nullptr;
        e.shortName = nullptr;
        LegalEntityMap::Item* stored = nullptr;
        if (m_legalEntities.find(LegalEntityMap::Item(Key(item.value)), stored)) {
            // The names are borrowed from the stored entity, not copied, so they must not be used
            // once the cache's entities are changed or cleared.
            e.name = stored->value.first.c_str();
            e.shortName = stored->value.second.empty() ? nullptr : stored->value.second.c_str();
        }
    }
    list.entries = entries;
    list.count = i;
    return true;
}

// Frees the array alone; the name strings in it still belong to the cache.
void KVATILegalEntityCache::Release(KVATI_LEGAL_ENTITY_LIST_DESC& list) const
{
    delete[] list.entries;
    list.entries = nullptr;
    list.count = 0;
}

// Unknown ids are dropped, so results need not line up with the input: for 700, 9, 42 with 9
// unknown and internal ids 1 and 2, the output is 1, 2 with a count of 2.
bool KVATILegalEntityCache::MapToInternal(unsigned int count, unsigned int*& trueIds, unsigned int& outCount,
                                          unsigned int*& outIds) const
{
    if (m_updating)
        return true;
    unsigned int* ids = new (std::nothrow) unsigned int[count > 0 ? count : 1];
    if (ids == nullptr)
        return true;
    unsigned int n = 0;
    for (unsigned int i = 0; i < count && trueIds != nullptr; ++i) {
        unsigned int internalId = 0;
        if (m_reverseIdMap.findValue(Key(trueIds[i]), internalId))
            ids[n++] = internalId;
    }
    outIds = ids;
    outCount = n;
    return true;
}

// Unlike MapToInternal, this is all or nothing: one unknown id frees the new array and returns
// false with the outputs untouched. On success each result stands at the position of its input.
bool KVATILegalEntityCache::MapToTrue(unsigned int count, unsigned int*& internalIds, unsigned int& outCount,
                                      unsigned int*& outIds) const
{
    if (m_updating)
        return false;
    if (count > 0 && internalIds == nullptr)
        return false;
    unsigned int* ids = new (std::nothrow) unsigned int[count > 0 ? count : 1];
    if (ids == nullptr)
        return false;
    for (unsigned int i = 0; i < count; ++i) {
        if (!m_idMap.findValue(Key(internalIds[i]), ids[i])) {
            delete[] ids;
            return false;
        }
    }
    outIds = ids;
    outCount = count;
    return true;
}

void KVATILegalEntityCache::Release(unsigned int*& ids) const
{
    delete[] ids;
    ids = nullptr;
}
