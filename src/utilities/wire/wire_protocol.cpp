/*
 * Packs and unpacks the fixed big-endian message header and keeps two tables, one for fields and
 * one for messages, indexed directly by 16-bit id. Registering publishes a heap copy in its slot
 * and then enters its name in an index under a mutex. A lookup by id is a single atomic load; a
 * lookup by name takes the id from the index and then reads the same slot. MessageFactory goes
 * from a type through its slot to the creator that builds the message.
 */
#include "utilities/wire/wire_protocol.h"

#include "utilities/errors/errors.h"
#include "utilities/wire/wire_message.h"

#include <cstdio>
#include <new>

namespace {

inline void PutU16(char* p, uint16_t v)
{
    p[0] = static_cast<char>(v >> 8);
    // The cast keeps the low byte only: 0x1234 is written as 0x12, then 0x34.
    p[1] = static_cast<char>(v);
}
inline uint16_t GetU16(const char* p)
{
    // Each byte passes through uint8_t first because char may be signed: a low byte of 0x80 would
    // otherwise extend its sign and overwrite the high byte.
    return static_cast<uint16_t>((static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]));
}

}  // namespace

// ---------------------------------------------------------------- descriptors

KVATUFieldDesc::KVATUFieldDesc(unsigned short id, unsigned int type, const char* name)
    : m_name(name ? name : ""), m_id(id), m_type(type)
{
}

KVATUFieldDesc::KVATUFieldDesc() : m_name("unknown") {}

KVATUMessageDesc::KVATUMessageDesc(unsigned short id, Creator creator, const char* name) : m_id(id), m_creator(creator)
{
    SetName(name);
}

KVATUMessageDesc::KVATUMessageDesc() { SetName("unknown"); }

// snprintf ends the text with a zero byte even when it cuts, and the "%s" keeps a percent sign in
// a name from being read as a format.
void KVATUMessageDesc::SetName(const char* name)
{
    // At most 31 characters; a longer name is cut.
    std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
}

// ---------------------------------------------------------------- protocol

KVATUProtocol* KVATUProtocol::sm_pInstance = nullptr;
// One slot for each value of a 16-bit id, so the tables are indexed without a range check.
const unsigned int KVATUProtocol::sm_uiMaxFields = 65536;
const unsigned int KVATUProtocol::sm_uiMaxMessages = 65536;

// The empty parentheses after the array size set every slot to null, which is how an unregistered
// id is recognised.
KVATUProtocol::KVATUProtocol(unsigned short id, unsigned short version)
    : m_fields(new std::atomic<KVATUFieldDesc*>[sm_uiMaxFields]()),
      m_messages(new std::atomic<KVATUMessageDesc*>[sm_uiMaxMessages]()), m_id(id), m_version(version)
{
}

KVATUProtocol::KVATUProtocol(const KVATUProtocol& other)
    : m_fields(new std::atomic<KVATUFieldDesc*>[sm_uiMaxFields]()),
      m_messages(new std::atomic<KVATUMessageDesc*>[sm_uiMaxMessages]()), m_id(other.m_id), m_version(other.m_version)
{
}

KVATUProtocol& KVATUProtocol::operator=(const KVATUProtocol& other)
{
    m_id = other.m_id;
    m_version = other.m_version;
    return *this;
}

KVATUProtocol::~KVATUProtocol()
{
    // The process-wide instance is never destroyed while the process runs; any
    // other instance takes its descriptors with it.
    UnRegisterAll();
    delete[] m_fields;
    delete[] m_messages;
    // A copy can be destroyed while the process-wide instance lives on, so the pointer is cleared
    // only by the object it points to.
    if (sm_pInstance == this)
        sm_pInstance = nullptr;
}

KVATUProtocol& KVATUProtocol::CreateInstance(unsigned short id, unsigned short version)
{
    if (!sm_pInstance)
        sm_pInstance = new (std::nothrow) KVATUProtocol(id, version);
    if (!sm_pInstance)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate the protocol registry");
    return *sm_pInstance;
}

void KVATUProtocol::PackHeader(char* buf, unsigned int seqno, unsigned short type, unsigned char flags,
                               unsigned short numFields, unsigned short dataSize, unsigned short protocolId,
                               unsigned short version) const
{
    PutU16(buf, protocolId ? protocolId : m_id);
    PutU16(buf + 2, version ? version : m_version);
    // The sequence number goes out as two halves, high one first: 0x00010002 becomes the bytes 00
    // 01 00 02.
    PutU16(buf + 4, static_cast<uint16_t>(seqno >> 16));
    PutU16(buf + 6, static_cast<uint16_t>(seqno));
    PutU16(buf + 8, type);
    buf[10] = static_cast<char>(flags);
    // The single flags byte puts the last two values at odd offsets, 11 and 13; writing byte by
    // byte needs no alignment.
    PutU16(buf + 11, numFields);
    PutU16(buf + 13, dataSize);
}

unsigned int KVATUProtocol::UnpackHeader(const char* buf, unsigned short& protocolId, unsigned short& version,
                                         unsigned int& seqno, unsigned short& type, unsigned char& flags,
                                         unsigned short& numFields, unsigned short& dataSize) const
{
    // All values are stored before any check, so the caller can still report them when the header
    // is refused.
    protocolId = GetU16(buf);
    version = GetU16(buf + 2);
    seqno = (static_cast<uint32_t>(GetU16(buf + 4)) << 16) | GetU16(buf + 6);
    type = GetU16(buf + 8);
    flags = static_cast<unsigned char>(buf[10]);
    numFields = GetU16(buf + 11);
    dataSize = GetU16(buf + 13);

    if (protocolId != m_id)
        return HEADER_WRONG_PROTOCOL;
    const unsigned int major = version >> 8, minor = version & 0xFF;
    // The major version decides before the minor: with an own version of 0x0102, a received 0x0201
    // answers major higher, although its minor 1 is below 2.
    if (major < GetMajorVersion())
        return HEADER_MAJOR_VERSION_LOWER;
    if (major > GetMajorVersion())
        return HEADER_MAJOR_VERSION_HIGHER;
    if (minor < GetMinorVersion())
        return HEADER_MINOR_VERSION_LOWER;
    if (minor > GetMinorVersion())
        return HEADER_MINOR_VERSION_HIGHER;
    return HEADER_OK;
}

void KVATUProtocol::Register(const KVATUFieldDesc& d)
{
    const unsigned short id = d.GetId();
    if (id == 0 || m_fields[id].load(std::memory_order_acquire))
        return;  // the first registration wins
    KVATUFieldDesc* stored = new KVATUFieldDesc(d);
    // The release store pairs with the acquire load in GetFieldDesc, so a reader that sees the
    // pointer sees a finished descriptor. The slot is filled before the name is indexed, so a name
    // found there leads to a filled slot.
    m_fields[id].store(stored, std::memory_order_release);
    std::lock_guard<std::mutex> guard(m_namesLock);
    IndexName(m_fieldNames, stored->GetName().c_str(), id);
}

void KVATUProtocol::Register(const KVATUMessageDesc& d)
{
    const unsigned short id = d.GetId();
    if (id == 0 || m_messages[id].load(std::memory_order_acquire))
        return;
    KVATUMessageDesc* stored = new KVATUMessageDesc(d);
    // The display default is settled here, once, so that readers never write.
    if (stored->m_name[0] == '\0') {
        char name[KVATUMessageDesc::NAME_SIZE];
        std::snprintf(name, sizeof name, "Message 0x%x", static_cast<unsigned int>(id));
        stored->SetName(name);
    }
    m_messages[id].store(stored, std::memory_order_release);
    std::lock_guard<std::mutex> guard(m_namesLock);
    // Indexes the stored name, not the one passed in: a cut name is found by its 31 characters and
    // an unnamed message by its generated name.
    IndexName(m_messageNames, stored->GetName(), id);
}

void KVATUProtocol::IndexName(NameIndex& index, const char* name, uint16_t id)
{
    // Registrations come in any id order; the lowest id keeps the name.
    const auto placed = index.emplace(name, id);
    // emplace leaves an existing entry alone. Ids 40, 12 and 20 under one name first give 40, then
    // 12, and 20 changes nothing.
    if (!placed.second && id < placed.first->second)
        placed.first->second = id;
}

bool KVATUProtocol::FindName(const NameIndex& index, const char* name, uint16_t& id) const
{
    std::lock_guard<std::mutex> guard(m_namesLock);
    const auto found = index.find(name);
    if (found == index.end())
        return false;
    // Only the id leaves the lock; the caller reads the slot afterwards without it. When the name
    // is missing, `id` keeps its value.
    id = found->second;
    return true;
}

void KVATUProtocol::UnRegisterAll()
{
    {
        std::lock_guard<std::mutex> guard(m_namesLock);
        m_fieldNames.clear();
        m_messageNames.clear();
    }
    for (unsigned int i = 0; i < sm_uiMaxFields; ++i) {
        // exchange leaves null behind, so a repeated call deletes nothing twice and the id can be
        // registered again.
        delete m_fields[i].exchange(nullptr);
    }
    for (unsigned int i = 0; i < sm_uiMaxMessages; ++i) {
        delete m_messages[i].exchange(nullptr);
    }
}

KVATUMessage* KVATUProtocol::MessageFactory(unsigned short type)
{
    const KVATUMessageDesc* desc = type ? GetMessageDesc(type) : nullptr;
    if (!desc || !desc->GetCreator())
        return nullptr;
    try {
        // Only KVATUException turns into null; anything else a creator throws reaches the caller.
        return desc->GetCreator()(type);
    } catch (const KVATUException&) {
        // The creator's exception has written itself to the error log; the
        // caller sees null and decides.
        return nullptr;
    }
}

const KVATUFieldDesc* KVATUProtocol::GetFieldDesc(const char* name) const
{
    uint16_t id = 0;
    // The null test must come first, since the index builds a std::string from the name. FindName
    // has set `id` by the time the slot is read.
    return (name && FindName(m_fieldNames, name, id)) ? GetFieldDesc(id) : nullptr;
}

const KVATUMessageDesc* KVATUProtocol::GetMessageDesc(const char* name) const
{
    uint16_t id = 0;
    return (name && FindName(m_messageNames, name, id)) ? GetMessageDesc(id) : nullptr;
}
