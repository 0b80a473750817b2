#pragma once
// Member tables of the descriptor wrappers. A table has one row per member of
// an interface struct, in write order: the field that carries the member, the
// wire type it is written with, when it is written and how a received field
// is read into it. Packing, decoding, copying and freeing the texts of a
// struct all walk its table, so that each struct's wire form is stated once.
//
// Reads follow the typed readers of protocol/core/typed_field_reads.h: an
// 8-bit member from Int8 or Byte, other integers by ValueUInt32Safe stored
// with the member's width, doubles from a Decimal, texts from a String; any
// other wire type gives 0, 0.0 or the absent text.
//
// The functions take the struct as an untyped pointer; the caller passes the
// struct the table was made for. KVATPDescStorage holds a wrapper's struct,
// owned or borrowed. Used by one thread at a time.

#include "platform/export.h"
#include "utilities/wire/wire_field.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class KVATPField;
class KVATPKeptBytes;
class KVATUByteStream;

enum class KVATPMemberKind : uint8_t { U8, U16, U32, I32, Double, Text };

enum class KVATPWritten : uint8_t {
    Always,        // whatever the value; a null text as ""
    WhenSet,       // a text that is not null, a number not 0, a decimal not 0 (NaN counts as 0)
    WhenPositive,  // a decimal greater than 0
    Never          // read only
};

enum class KVATPReadRule : uint8_t {
    Typed,       // the typed reader of the member's kind
    UInt16Only,  // only a UInt16 field sets it; any other type gives 0
    FirstWord    // the first 32-bit word of the value, whatever the type
};

struct KVATPMemberField {
    uint16_t id;
    uint8_t wireType;  // KVATUField::FieldType written
    KVATPMemberKind kind;
    uint32_t offset;  // of the member in its struct
    KVATPWritten written;
    KVATPReadRule read;
};

struct KVATPMemberTable {
    const KVATPMemberField* rows;
    size_t count;

    const KVATPMemberField* begin() const { return rows; }
    const KVATPMemberField* end() const { return rows + count; }
};

template <size_t N>
constexpr KVATPMemberTable KVATPTableOf(const KVATPMemberField (&rows)[N])
{
    return KVATPMemberTable{rows, N};
}

// One row: struct, member, field id, wire type (a KVATUField type name), kind,
// written rule, and optionally the read rule.
#define KVATP_MEMBER(Struct, member, id, wire, kind, written)                                                          \
    KVATPMemberField                                                                                                   \
    {                                                                                                                  \
        id, KVATUField::wire, KVATPMemberKind::kind, static_cast<uint32_t>(offsetof(Struct, member)),                  \
            KVATPWritten::written, KVATPReadRule::Typed                                                                \
    }
#define KVATP_MEMBER_READ(Struct, member, id, wire, kind, written, read)                                               \
    KVATPMemberField                                                                                                   \
    {                                                                                                                  \
        id, KVATUField::wire, KVATPMemberKind::kind, static_cast<uint32_t>(offsetof(Struct, member)),                  \
            KVATPWritten::written, KVATPReadRule::read                                                                 \
    }

// Appends the members of `desc` in row order, each by its written rule. A NaN
// in a decimal that is always written throws KVATUException 10019 ("is NaN
// [id]"); a full stream throws 10004. Fields appended before stay.
OMBX_EXPORT void KVATPPackMembers(KVATUByteStream& s, const void* desc, KVATPMemberTable table);
// Packs the one row of `table` whose id is `id` (nothing when there is none).
OMBX_EXPORT void KVATPPackMember(KVATUByteStream& s, const void* desc, KVATPMemberTable table, uint16_t id);
// Packs the rows of the given ids, in the order given.
inline void KVATPPackMember(KVATUByteStream& s, const void* desc, KVATPMemberTable table,
                            std::initializer_list<uint16_t> ids)
{
    for (uint16_t id : ids)
        KVATPPackMember(s, desc, table, id);
}

// Stores a received field into the member of its id; false (nothing changed)
// when no row has the id. A text that is not readable gives `absentText`.
// With `ownTexts` the member's previous text is freed and the new one copied,
// for a struct whose texts are private copies (10003 when that fails).
OMBX_EXPORT bool KVATPDecodeMember(const KVATPField& f, void* desc, KVATPMemberTable table,
                                   const char* absentText = nullptr, bool ownTexts = false);
OMBX_EXPORT bool KVATPHasMember(uint16_t id, KVATPMemberTable table);

// The rows of a table by id, for the tables that decoders look through for
// every field: the row KVATPDecodeMember would find (the first of its id),
// without walking the table. Immutable once built, so it may be shared.
class OMBX_EXPORT KVATPMemberIndex {
public:
    explicit KVATPMemberIndex(KVATPMemberTable table);

    // The first row of the id; null when there is none.
    const KVATPMemberField* find(uint16_t id) const
    {
        if (m_slots.empty())
            return walk(id);
        // An id below the lowest wraps past the end of the slots.
        const size_t slot = static_cast<size_t>(id) - m_lowest;
        if (slot >= m_slots.size() || m_slots[slot] == 0)
            return nullptr;
        return &m_table.rows[m_slots[slot] - 1];
    }

private:
    const KVATPMemberField* walk(uint16_t id) const;

    KVATPMemberTable m_table;
    // For ids within a span of kMaxSpan: slot id - m_lowest holds the first
    // row's position plus one (0 for none). A wider table is walked.
    static constexpr size_t kMaxSpan = 8192;
    uint16_t m_lowest = 0;
    std::vector<uint16_t> m_slots;
};

// KVATPDecodeMember through an index of the table.
OMBX_EXPORT bool KVATPDecodeMember(const KVATPField& f, void* desc, const KVATPMemberIndex& index,
                                   const char* absentText = nullptr, bool ownTexts = false);

// Packs the members, in row order, into one plain nested list field `listId`.
OMBX_EXPORT void KVATPPackNestedMembers(KVATUByteStream& s, uint16_t listId, const void* desc, KVATPMemberTable table);
// Stores the fields of the nested list `f` (whatever its id) into the
// members, through KVATPDecodeMember; inflated or deciphered bytes go to
// `keep`. False when `f` is not a readable list or when an inner id has no
// member; the other inner fields are stored all the same.
OMBX_EXPORT bool KVATPDecodeNestedMembers(const KVATPField& f, void* desc, KVATPMemberTable table, KVATPKeptBytes& keep,
                                          const char* absentText = nullptr, bool ownTexts = false);

// Replaces every text member that is set by a private copy (all or none:
// 10003 when memory runs out, nothing changed), and frees such copies again,
// leaving the members null.
OMBX_EXPORT void KVATPCopyMemberTexts(void* desc, KVATPMemberTable table);
OMBX_EXPORT void KVATPFreeMemberTexts(void* desc, KVATPMemberTable table);

// A zeroed block from the C heap (released with free()); 10003 when memory
// runs out.
OMBX_EXPORT void* KVATPAllocateZeroed(size_t size);
// A private copy of a text (null for null); 10003 when memory runs out.
OMBX_EXPORT char* KVATPCopyText(const char* text);
// A private copy of `len` bytes (null for null or no bytes); 10003 when memory runs out.
OMBX_EXPORT char* KVATPCopyBytes(const char* bytes, size_t len);

// The struct of a wrapper: owned (allocated zeroed, freed with the storage)
// or borrowed from the caller (never freed). A copy owns a byte copy.
template <class Desc>
class KVATPDescStorage {
public:
    KVATPDescStorage() { allocate(); }
    explicit KVATPDescStorage(Desc& borrowed) : m_desc(&borrowed) {}
    KVATPDescStorage(const KVATPDescStorage& other)
    {
        if (other.m_desc != nullptr) {
            allocate();
            *m_desc = *other.m_desc;
        }
    }
    KVATPDescStorage& operator=(const KVATPDescStorage&) = delete;
    ~KVATPDescStorage() { release(); }

    Desc* get() const { return m_desc; }
    bool owns() const { return m_owns; }
    // The struct, allocated zeroed and owned when none is held.
    Desc& getOrAllocate()
    {
        allocate();
        return *m_desc;
    }
    void allocate()
    {
        if (m_desc == nullptr) {
            m_desc = new Desc();
            m_owns = true;
        }
    }
    // Frees an owned struct; in every case none is held afterwards.
    void release()
    {
        if (m_owns)
            delete m_desc;
        m_desc = nullptr;
        m_owns = false;
    }
    void borrow(Desc& d)
    {
        release();
        m_desc = &d;
    }
    void zero()
    {
        if (m_desc != nullptr)
            *m_desc = Desc();
    }
    // Copies the struct out; zeroes `out` when none is held.
    void fill(Desc& out) const { out = (m_desc != nullptr) ? *m_desc : Desc(); }
    // A copy from the C heap, zeroed when none is held; released with free().
    Desc* cloneStruct() const
    {
        Desc* copy = static_cast<Desc*>(KVATPAllocateZeroed(sizeof(Desc)));
        if (m_desc != nullptr)
            *copy = *m_desc;
        return copy;
    }

private:
    bool m_owns = false;
    Desc* m_desc = nullptr;
};
