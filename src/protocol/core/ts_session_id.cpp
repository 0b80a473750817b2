/*
 * Holds the two-word id of a session, converts it to and from text and message fields, and hands
 * out new ids. An allocator takes a key from its key generator, adds one to get the entity and
 * builds the id word, the legacy word or both; ReleaseSession goes back from the id's entity to
 * the key and frees it. The two allocators differ in the keys their constructors reserve and in
 * the words they fill. Each has its own generator and both can issue the same entity, so an id
 * must go back to the allocator it came from.
 */
#include "protocol/core/ts_session_id.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/concurrency/key_generator.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"
#include "utilities/wire/byte_stream.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <ostream>

namespace {

constexpr unsigned int LEGACY_ENTITY_SHIFT = 20;
constexpr unsigned int LEGACY_TAG_SHIFT = 12;
constexpr unsigned int LEGACY_USER_MASK = 0xFFF;

// Reads one unsigned decimal number as "%u" does: leading white space and a
// sign are allowed, the value is taken modulo 2^32. False when no digit follows.
bool ReadNumber(const char*& p, uint32_t& value)
{
    // Works on a copy of the pointer, so that p stays where it was when no number is found.
    const char* q = p;
    while (std::isspace(static_cast<unsigned char>(*q)))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = (*q++ == '-');
    if (!std::isdigit(static_cast<unsigned char>(*q)))
        return false;
    uint32_t v = 0;
    // Unsigned arithmetic wraps instead of overflowing: "4294967297" gives 1, and "-1" gives
    // 4294967295.
    while (std::isdigit(static_cast<unsigned char>(*q)))
        v = v * 10u + static_cast<uint32_t>(*q++ - '0');
    value = negative ? 0u - v : v;
    p = q;
    return true;
}

// The legacy word of an entity and a tag; the tag has eight bits, so that it
// can never reach the entity's bits.
uint32_t LegacyWord(unsigned int entity, unsigned int tag)
{
    // Entity 5 with tag 3 gives 5 x 1,048,576 + 3 x 4,096 = 5,255,168. An entity above 4,095 would
    // lose its high bits in the shift, so callers check the limit first.
    return (static_cast<uint32_t>(entity) << LEGACY_ENTITY_SHIFT) | ((tag & 0xFFu) << LEGACY_TAG_SHIFT);
}

// The key of a valid id, or -1 for entity 0 (no key stands for it).
int KeyOf(const KVATPTSSessionId& id)
{
    if (!id.IsValid())
        return -1;
    const unsigned int entity = id.GetEntityId();
    return entity == 0 ? -1 : static_cast<int>(entity - 1);
}

void Release(KVKeyGenerator& keys, const KVATPTSSessionId& id)
{
    // The IsSet test makes a second release in a row do nothing.
    const int key = KeyOf(id);
    if (key >= 0 && keys.IsSet(static_cast<unsigned short>(key)))
        keys.FreeId(static_cast<unsigned short>(key));
}

}  // namespace

// ---------------------------------------------------------------- the id

KVATPTSSessionId::KVATPTSSessionId(const char* text)
{
    if (text == nullptr)
        return;
    const char* p = text;
    uint32_t id = 0;
    if (!ReadNumber(p, id))
        return;
    m_id = id;
    uint32_t legacy = 0;
    // Without a colon, or with no number after it, the id word read so far is kept and the legacy
    // word stays 0.
    if (*p == ':') {
        ++p;
        if (ReadNumber(p, legacy))
            m_legacy = legacy;
    }
}

unsigned short KVATPTSSessionId::GetEntityId() const
{
    // The id word wins whenever it is set; the legacy word is consulted only when it stands alone.
    // Legacy word 5,255,168 >> 20 gives entity 5.
    return static_cast<unsigned short>(IsLegacy() ? m_legacy >> LEGACY_ENTITY_SHIFT : m_id >> 16);
}

unsigned short KVATPTSSessionId::GetUserId() const
{
    return static_cast<unsigned short>(IsLegacy() ? m_legacy & LEGACY_USER_MASK : m_id & 0xFFFFu);
}

void KVATPTSSessionId::Serialise(KVATPMessage& m) const
{
    if (m_legacy != 0)
        m << KVATPField(TS_SESSIONID, static_cast<unsigned int>(m_legacy), KVATUField::UInt32);
    if (m_id != 0)
        m << KVATPField(EXT_TS_SESSIONID, static_cast<unsigned int>(m_id), KVATUField::UInt32);
}

void KVATPTSSessionId::Serialise(KVATUByteStream& s) const
{
    if (m_legacy != 0)
        KVATPField(TS_SESSIONID, static_cast<unsigned int>(m_legacy), KVATUField::UInt32) >> s;
    if (m_id != 0)
        KVATPField(EXT_TS_SESSIONID, static_cast<unsigned int>(m_id), KVATUField::UInt32) >> s;
}

// Sets one word and leaves the other alone. As Serialise leaves out a word that is 0, an object
// used again must be Reset before decoding, or it keeps the old word.
bool KVATPTSSessionId::Decode(const KVATPField& f)
{
    switch (f.Id()) {
    case TS_SESSIONID: m_legacy = f.ValueUInt32Safe(); return true;
    case EXT_TS_SESSIONID: m_id = f.ValueUInt32Safe(); return true;
    default: return false;
    }
}

KVATUString KVATPTSSessionId::AsString() const
{
    // Two numbers of up to 10 digits, the colon and the final zero need 22 bytes.
    char text[24];
    std::snprintf(text, sizeof text, "%u:%u", static_cast<unsigned int>(m_id), static_cast<unsigned int>(m_legacy));
    return KVATUString(text);
}

bool operator==(const KVATPTSSessionId& a, const KVATPTSSessionId& b)
{
    // Ids (0, 7) and (65536, 7) are equal through the legacy word; (65536, 7) and (65536, 0) are
    // equal through the id word, since neither is legacy.
    if (a.IsLegacy() || b.IsLegacy())
        return a.GetLegacyId() == b.GetLegacyId();
    return a.GetExtSessionId() == b.GetExtSessionId();
}

bool operator!=(const KVATPTSSessionId& a, const KVATPTSSessionId& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const KVATPTSSessionId& id) { return os << id.AsString().c_str(); }

KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPTSSessionId& id) { return log << id.AsString().c_str(); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPTSSessionId& id) { return log << id.AsString().c_str(); }

// ---------------------------------------------------------------- session-id allocator

const unsigned short KVATPTSSessionIdAllocator::sm_usLegacyLimit = 4095;
const unsigned short KVATPTSSessionIdAllocator::sm_usBitRequired = 8;
// This matches the keys that the constructor leaves free: 4,096 low ones plus 30,720 with bit 3
// set, less key 65,535.
const unsigned short KVATPTSSessionIdAllocator::sm_usMaxUsers = 34815;
KVATPTSSessionIdAllocator* KVATPTSSessionIdAllocator::sm_pInstance = nullptr;

KVATPTSSessionIdAllocator* KVATPTSSessionIdAllocator::Instance()
{
    if (sm_pInstance == nullptr) {
        try {
            sm_pInstance = new KVATPTSSessionIdAllocator();
        } catch (const std::bad_alloc&) {
            // The pointer is still null here, so a later call tries again.
            return nullptr;
        }
    }
    return sm_pInstance;
}

KVATPTSSessionIdAllocator::KVATPTSSessionIdAllocator() : m_keys(new KVKeyGenerator())
{
    for (unsigned int key = 4096; key <= 65534; ++key) {
        if ((key & sm_usBitRequired) == 0)
            m_keys->SetId(static_cast<unsigned short>(key));
    }
    // Entity 65,536 would give an id word of 0: an invalid id handed out as
    // allocated, whose key could never be released.
    m_keys->SetId(65535);
}

KVATPTSSessionIdAllocator::~KVATPTSSessionIdAllocator()
{
    // Only the singleton may clear the pointer; another instance, made through a derived class,
    // must leave it. The next Instance() call then starts with a fresh set of keys.
    if (sm_pInstance == this)
        sm_pInstance = nullptr;
    delete m_keys;
}

KVATPTSSessionId KVATPTSSessionIdAllocator::AllocateSession(unsigned int tag)
{
    const unsigned int entity = static_cast<unsigned int>(m_keys->GenerateId()) + 1;
    // Key 4,094 is entity 4,095 and still gets a legacy word; key 4,095 is entity 4,096, whose
    // shift by 20 would leave 32 bits altogether.
    const uint32_t legacy = entity <= sm_usLegacyLimit ? LegacyWord(entity, tag) : 0;
    return KVATPTSSessionId(static_cast<unsigned int>(entity << 16), legacy);
}

void KVATPTSSessionIdAllocator::ReleaseSession(const KVATPTSSessionId& id) { Release(*m_keys, id); }

// ---------------------------------------------------------------- legacy-id allocator

const unsigned short KVATPTSLegacyIdAllocator::sm_usLegacyLimit = 4095;
KVATPTSLegacyIdAllocator* KVATPTSLegacyIdAllocator::sm_pInstance = nullptr;

KVATPTSLegacyIdAllocator* KVATPTSLegacyIdAllocator::Instance()
{
    if (sm_pInstance == nullptr) {
        try {
            sm_pInstance = new KVATPTSLegacyIdAllocator();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return sm_pInstance;
}

KVATPTSLegacyIdAllocator::KVATPTSLegacyIdAllocator() : m_keys(new KVKeyGenerator())
{
    // The counter is wider than a key because an unsigned short could never exceed 65,535 and the
    // loop would not end.
    for (unsigned int key = 4096; key <= 65535; ++key)
        m_keys->SetId(static_cast<unsigned short>(key));
}

KVATPTSLegacyIdAllocator::~KVATPTSLegacyIdAllocator()
{
    if (sm_pInstance == this)
        sm_pInstance = nullptr;
    delete m_keys;
}

KVATPTSSessionId KVATPTSLegacyIdAllocator::AllocateSession(unsigned int tag)
{
    const unsigned short key = m_keys->GenerateId();
    const unsigned int entity = static_cast<unsigned int>(key) + 1;
    // Key 4,095 is not reserved by the constructor but stands for entity 4,096, so it can arrive
    // here. Callers must check IsValid() on the result.
    if (entity > sm_usLegacyLimit) {
        m_keys->FreeId(key);
        return KVATPTSSessionId();
    }
    return KVATPTSSessionId(LegacyWord(entity, tag));
}

void KVATPTSLegacyIdAllocator::ReleaseSession(const KVATPTSSessionId& id) { Release(*m_keys, id); }
