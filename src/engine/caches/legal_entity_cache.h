#pragma once
// KVATILegalEntityCache: the legal entities of one trading-system connection,
// by their true ids, numbered 1, 2, 3 ... for the application, and the
// translation of id lists between the true ids and those internal ids.
//
// A series of legal-entity query replies fills the cache (AddLegalEntities)
// and SetUpdateCompleted numbers it; while an update is open, Fill and both
// mappings refuse. Internal ids hold only until the next completed update.
//
// Not synchronised: the connection that owns it uses it on one thread.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "utilities/containers/hash_table.h"
#include "utilities/text/string_value.h"

class OMBX_EXPORT KVATILegalEntityCache {
public:
    // True id -> (name, short name).
    typedef KVATUIntDictionary<KVATUPair<KVATUString, KVATUString>> LegalEntityMap;

    KVATILegalEntityCache();
    // Adds the entities and numbers them; the cache stays updating until
    // SetUpdateCompleted or Clear.
    explicit KVATILegalEntityCache(const KVATI_LEGAL_ENTITY_LIST_DESC& list);
    explicit KVATILegalEntityCache(const LegalEntityMap& entities);
    KVATILegalEntityCache(const KVATILegalEntityCache& other) = default;
    KVATILegalEntityCache& operator=(const KVATILegalEntityCache& other) = default;
    virtual ~KVATILegalEntityCache();

    // Opens an update and adds every entity whose id is new; a present id
    // keeps its names.
    void AddLegalEntities(const LegalEntityMap& entities);
    // The same for the entries with a name and an id other than 0; a null
    // short name is taken as empty.
    void AddLegalEntities(const KVATI_LEGAL_ENTITY_LIST_DESC& list);
    // Ends the update and numbers the entities from 1, in table order.
    void SetUpdateCompleted();
    // Forgets every entity and ends the update.
    void Clear();

    bool IsUpdating() const { return m_updating; }
    // 0 for an id the cache does not know.
    unsigned int GetInternalId(unsigned int trueId) const;
    unsigned int GetTrueId(unsigned int internalId) const;

    // Points list.entries at a new array of every entity by internal id (the
    // texts point into the cache and hold until it changes) and sets the
    // count: true. While updating, or when memory runs out, false with the
    // list at count 0 and no array.
    bool Fill(KVATI_LEGAL_ENTITY_LIST_DESC& list) const;
    // Frees the array of a filled list; the list is left at count 0, no array.
    void Release(KVATI_LEGAL_ENTITY_LIST_DESC& list) const;

    // The internal ids of the true ids the cache knows, in order; unknown
    // ones are skipped. Always true; outIds is a new array (Release) and
    // outCount its length, both left as they are while updating or when
    // memory runs out (the caller sets them to 0 and null first).
    bool MapToInternal(unsigned int count, unsigned int*& trueIds, unsigned int& outCount, unsigned int*& outIds) const;
    // The true ids of the internal ids, in order: true with a new array of
    // `count` ids. False, writing nothing, while updating, when memory runs
    // out, or when any id is unknown.
    bool MapToTrue(unsigned int count, unsigned int*& internalIds, unsigned int& outCount, unsigned int*& outIds) const;
    // Frees an array made by MapToInternal or MapToTrue and sets it to null.
    void Release(unsigned int*& ids) const;

private:
    void CreateIdMap();
    void CreateReverseIdMap();

    bool m_updating = false;
    LegalEntityMap m_legalEntities;
    KVATUIntDictionary<unsigned int> m_idMap;         // internal id -> true id
    KVATUIntDictionary<unsigned int> m_reverseIdMap;  // true id -> internal id
};
