#pragma once
// The wire protocol: the 15-byte big-endian message header with its version
// checks, and the registries of message types and fields by 16-bit id.
//
// KVATUProtocol is one instance per process, created during library start-up
// on one thread (the protocol's own subclass fills the registries then). After
// that the tables are read from any thread: by id without a lock, by name
// through an index under a lock of its own, so that a late registration (the
// market-data fields) may run while other threads look names up.
// UnRegisterAll must not run while other threads use the protocol.

#include "platform/export.h"
#include "utilities/errors/error_codes.h"
#include "utilities/text/string_value.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class KVATUMessage;

// A registered field: id, wire type and name.
class OMBX_EXPORT KVATUFieldDesc {
public:
    // A null name gives an empty name; part 0.
    KVATUFieldDesc(unsigned short id, unsigned int type, const char* name);
    KVATUFieldDesc();  // id 0, type 0, name "unknown"
    KVATUFieldDesc(const KVATUFieldDesc&) = default;
    KVATUFieldDesc& operator=(const KVATUFieldDesc&) = default;
    virtual ~KVATUFieldDesc() = default;

    unsigned short GetId() const { return m_id; }
    unsigned int GetType() const { return m_type; }
    const KVATUString& GetName() const { return m_name; }
    unsigned int GetPart() const { return m_part; }
    void SetPart(unsigned int part) { m_part = part; }

    int operator==(const KVATUFieldDesc& other) const { return m_id == other.m_id; }
    static unsigned int Hash(const KVATUFieldDesc& d) { return d.m_id; }

private:
    KVATUString m_name;
    uint16_t m_id = 0;
    uint32_t m_type = 0;
    uint32_t m_part = 0;
};

// A registered message type: id, factory of an empty message, display name.
class OMBX_EXPORT KVATUMessageDesc {
public:
    typedef KVATUMessage* (*Creator)(unsigned short type);
    static constexpr unsigned int NAME_SIZE = 32;  // 31 characters and the zero byte

    // A null name gives an empty name; a longer name is cut at 31 characters.
    KVATUMessageDesc(unsigned short id, Creator creator, const char* name);
    KVATUMessageDesc();  // id 0, no creator, name "unknown"
    KVATUMessageDesc(const KVATUMessageDesc&) = default;
    KVATUMessageDesc& operator=(const KVATUMessageDesc&) = default;
    virtual ~KVATUMessageDesc() = default;

    // The name; a registered descriptor whose name was empty answers
    // "Message 0x<id>" (set when it was registered).
    const char* GetName() const { return m_name; }
    unsigned short GetId() const { return m_id; }
    Creator GetCreator() const { return m_creator; }
    unsigned int GetPart() const { return m_part; }
    void SetPart(unsigned int part) { m_part = part; }

    int operator==(const KVATUMessageDesc& other) const { return m_id == other.m_id; }
    static unsigned int Hash(const KVATUMessageDesc& d) { return d.m_id; }

private:
    friend class KVATUProtocol;
    void SetName(const char* name);

    char m_name[NAME_SIZE] = {};
    uint16_t m_id = 0;
    Creator m_creator = nullptr;
    uint32_t m_part = 0;
};

class OMBX_EXPORT KVATUProtocol {
public:
    // Answers of UnpackHeader.
    enum HeaderCheck : unsigned int {
        HEADER_OK = 0,
        HEADER_MINOR_VERSION_LOWER = KVATU_ERR_MINOR_VERSION_LOWER,
        HEADER_MINOR_VERSION_HIGHER = KVATU_ERR_MINOR_VERSION_HIGHER,
        HEADER_WRONG_PROTOCOL = KVATU_ERR_WRONG_PROTOCOL,
        HEADER_MAJOR_VERSION_LOWER = KVATU_ERR_MAJOR_VERSION_LOWER,
        HEADER_MAJOR_VERSION_HIGHER = KVATU_ERR_MAJOR_VERSION_HIGHER
    };
    static constexpr unsigned int HEADER_SIZE = 15;
    static const unsigned int sm_uiMaxFields;    // 65,536
    static const unsigned int sm_uiMaxMessages;  // 65,536
    static KVATUProtocol* sm_pInstance;

    // The instance; created with `id` and `version` when there is none yet
    // (otherwise the arguments are ignored).
    static KVATUProtocol& CreateInstance(unsigned short id, unsigned short version);
    static KVATUProtocol* Instance() { return sm_pInstance; }

    // A copy has the id and version only, with empty tables; an assignment
    // keeps its own tables.
    KVATUProtocol(const KVATUProtocol& other);
    KVATUProtocol& operator=(const KVATUProtocol& other);
    // Deletes the registered descriptors with the tables.
    virtual ~KVATUProtocol();

    // Writes the 15-byte header into `buf`; a protocolId or version of 0 writes
    // the protocol's own. REQUIRES: `buf` holds 15 bytes.
    virtual void PackHeader(char* buf, unsigned int seqno, unsigned short type, unsigned char flags,
                            unsigned short numFields, unsigned short dataSize, unsigned short protocolId = 0,
                            unsigned short version = 0) const;
    // Reads all seven values of the 15 bytes at `buf`, then answers 0 or a
    // HeaderCheck code. REQUIRES: `buf` holds 15 bytes.
    virtual unsigned int UnpackHeader(const char* buf, unsigned short& protocolId, unsigned short& version,
                                      unsigned int& seqno, unsigned short& type, unsigned char& flags,
                                      unsigned short& numFields, unsigned short& dataSize) const;
    virtual unsigned int HeaderSize() const { return HEADER_SIZE; }
    virtual unsigned int ExtendedHeaderSize() const { return 0; }
    // Stores a copy under the id; id 0, or an id already registered, is ignored.
    virtual void Register(const KVATUFieldDesc& d);
    virtual void Register(const KVATUMessageDesc& d);
    // Deletes every registered descriptor.
    void UnRegisterAll();

    // A new empty message of the type; null for type 0, an unregistered type, or
    // when the creator throws a KVATUException.
    KVATUMessage* MessageFactory(unsigned short type);
    const KVATUMessageDesc* GetMessageDesc(unsigned short type) const
    {
        return m_messages[type].load(std::memory_order_acquire);
    }
    const KVATUFieldDesc* GetFieldDesc(unsigned short id) const { return m_fields[id].load(std::memory_order_acquire); }
    // The first descriptor in id order whose name equals `name` exactly (case
    // counts); null for a null name or when there is none.
    const KVATUFieldDesc* GetFieldDesc(const char* name) const;
    const KVATUMessageDesc* GetMessageDesc(const char* name) const;

    unsigned short GetId() const { return m_id; }
    unsigned short GetVersion() const { return m_version; }
    unsigned short GetMajorVersion() const { return static_cast<unsigned short>(m_version / 256); }
    unsigned short GetMinorVersion() const { return static_cast<unsigned short>(m_version % 256); }

protected:
    KVATUProtocol(unsigned short id, unsigned short version);

private:
    // Slots are atomic so that a late registration (the market-data fields,
    // which the application may register while messages flow) is published
    // safely to the threads that read the tables without a lock.
    std::atomic<KVATUFieldDesc*>* m_fields;      // 65,536 entries by field id
    std::atomic<KVATUMessageDesc*>* m_messages;  // 65,536 entries by message type
    uint16_t m_id;
    uint16_t m_version;

    // Each registered name and the lowest id registered under it, the answer
    // of a scan in id order, so that a name is found without one.
    using NameIndex = std::unordered_map<std::string, uint16_t>;
    static void IndexName(NameIndex& index, const char* name, uint16_t id);
    // The id indexed under `name`; false when there is none.
    bool FindName(const NameIndex& index, const char* name, uint16_t& id) const;
    mutable std::mutex m_namesLock;
    NameIndex m_fieldNames;    // guarded by m_namesLock
    NameIndex m_messageNames;  // guarded by m_namesLock
};
