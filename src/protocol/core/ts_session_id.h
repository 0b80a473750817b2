#pragma once
// KVATPTSSessionId identifies one user's session on one trading system. It
// carries up to two words: the id word (entity in the high 16 bits, user in
// the low 16) and the older legacy word (entity in bits 20-31, user in bits
// 0-11). It travels in the route lists of routable messages and keys the
// engine's tables of logins and connections. It is a plain value.
//
// KVATPTSSessionIdAllocator and KVATPTSLegacyIdAllocator hand out new ids on
// the server side from a key generator (key k stands for entity k + 1). The
// first Instance() call is to be made before several threads use an
// allocator; afterwards AllocateSession and ReleaseSession may be called from
// any thread (the key generator locks every operation).

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class KVATPField;
class KVATPMessage;
class KVATUByteStream;
class KVATUErrLog;
class KVATUTransLog;
class KVKeyGenerator;

class OMBX_EXPORT KVATPTSSessionId {
public:
    static constexpr unsigned short TS_SESSIONID = KVATPFieldIds::TS_SESSIONID;          // UInt32, the legacy word
    static constexpr unsigned short EXT_TS_SESSIONID = KVATPFieldIds::EXT_TS_SESSIONID;  // UInt32, the id word

    KVATPTSSessionId() = default;  // both words 0: not valid
    explicit KVATPTSSessionId(unsigned int legacy) : m_legacy(legacy) {}
    KVATPTSSessionId(unsigned int id, unsigned int legacy) : m_id(id), m_legacy(legacy) {}
    KVATPTSSessionId(unsigned short entity, unsigned short user, unsigned int legacy)
        : m_id((static_cast<uint32_t>(entity) << 16) | user), m_legacy(legacy)
    {
    }
    // "<id word>:<legacy word>" in decimal; what cannot be read stays 0, and a
    // null text gives the invalid id.
    explicit KVATPTSSessionId(const char* text);
    KVATPTSSessionId(const KVATPTSSessionId&) = default;
    KVATPTSSessionId& operator=(const KVATPTSSessionId&) = default;
    virtual ~KVATPTSSessionId() = default;

    bool IsValid() const { return m_id != 0 || m_legacy != 0; }
    // Only the legacy word is set.
    bool IsLegacy() const { return m_legacy != 0 && m_id == 0; }
    unsigned short GetEntityId() const;
    unsigned short GetUserId() const;
    unsigned int GetExtSessionId() const { return m_id; }
    unsigned int GetLegacyId() const { return m_legacy; }
    void Reset(unsigned int id, unsigned int legacy)
    {
        m_id = id;
        m_legacy = legacy;
    }

    // Packs TS_SESSIONID (legacy word, when not 0), then EXT_TS_SESSIONID (id
    // word, when not 0).
    void Serialise(KVATPMessage& m) const;
    void Serialise(KVATUByteStream& s) const;
    // TS_SESSIONID sets the legacy word, EXT_TS_SESSIONID the id word (true);
    // any other field changes nothing (false).
    bool Decode(const KVATPField& f);

    // "%u:%u" of the id word and the legacy word.
    KVATUString AsString() const;

    // The legacy word of a legacy id, else the id word. Dictionaries key on it.
    static unsigned int hash(const KVATPTSSessionId& id) { return id.IsLegacy() ? id.m_legacy : id.m_id; }

private:
    uint32_t m_id = 0;
    uint32_t m_legacy = 0;
};

// When either id is legacy the legacy words decide, otherwise the id words.
// Note that a legacy id and a full id with the same legacy word compare equal
// but may hash apart: keep one form per table.
OMBX_EXPORT bool operator==(const KVATPTSSessionId& a, const KVATPTSSessionId& b);
OMBX_EXPORT bool operator!=(const KVATPTSSessionId& a, const KVATPTSSessionId& b);

// "<id word>:<legacy word>" in decimal.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPTSSessionId& id);
OMBX_EXPORT KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPTSSessionId& id);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPTSSessionId& id);

// Allocates session ids with both words: entities 1-4,095 also get a legacy
// word, larger entities only the id word. Keys 4,096-65,534 with bit 3 clear
// are reserved at construction, as is key 65,535 (its entity, 65,536, does not
// fit the 16 bits of the id word).
class OMBX_EXPORT KVATPTSSessionIdAllocator {
public:
    static const unsigned short sm_usLegacyLimit;  // 4,095: the largest entity of a legacy word
    static const unsigned short sm_usBitRequired;  // 8
    static const unsigned short sm_usMaxUsers;     // 34,815
    static KVATPTSSessionIdAllocator* sm_pInstance;

    // The singleton, created on the first call; null when it cannot be allocated.
    static KVATPTSSessionIdAllocator* Instance();
    // Clears sm_pInstance when this is the singleton.
    virtual ~KVATPTSSessionIdAllocator();
    KVATPTSSessionIdAllocator(const KVATPTSSessionIdAllocator&) = delete;
    KVATPTSSessionIdAllocator& operator=(const KVATPTSSessionIdAllocator&) = delete;

    // Id word entity x 65,536; legacy word entity x 2^20 + (tag & 0xFF) x 2^12
    // for entities up to 4,095. Throws KVATUException 10019 when no key is free.
    KVATPTSSessionId AllocateSession(unsigned int tag);
    // Frees the id's key; an invalid id, or one of entity 0, does nothing.
    void ReleaseSession(const KVATPTSSessionId& id);

protected:
    KVATPTSSessionIdAllocator();

private:
    KVKeyGenerator* m_keys;
};

// Allocates legacy ids only (entities 1-4,095); every key from 4,096 up is
// reserved at construction.
class OMBX_EXPORT KVATPTSLegacyIdAllocator {
public:
    static const unsigned short sm_usLegacyLimit;  // 4,095
    static KVATPTSLegacyIdAllocator* sm_pInstance;

    static KVATPTSLegacyIdAllocator* Instance();
    virtual ~KVATPTSLegacyIdAllocator();
    KVATPTSLegacyIdAllocator(const KVATPTSLegacyIdAllocator&) = delete;
    KVATPTSLegacyIdAllocator& operator=(const KVATPTSLegacyIdAllocator&) = delete;

    // Legacy word entity x 2^20 + (tag & 0xFF) x 2^12. Past entity 4,095 the
    // key is given back at once and the answer is the invalid id. Throws
    // KVATUException 10019 when no key is free.
    KVATPTSSessionId AllocateSession(unsigned int tag);
    void ReleaseSession(const KVATPTSSessionId& id);

protected:
    KVATPTSLegacyIdAllocator();

private:
    KVKeyGenerator* m_keys;
};
