/*
 * Moves the members of plain descriptor structs to and from wire fields, driven by tables whose
 * rows give each member's byte offset, kind and write rule. Packing walks the rows in table order
 * and lets each row's rule decide whether a field is appended. Decoding goes the other way: a
 * field's id picks the first matching row, by a walk or through an index, and the value is stored
 * at that row's offset. The text functions put private heap copies in place of borrowed pointers
 * and later free them, so a struct must be copied before its texts are freed here.
 */
#include "protocol/trading-data/member_fields.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_slots.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Nothing checks the type: T must match the row's kind and desc must be the struct whose offsets
// the table holds. The offset counts bytes, hence the step through char.
template <class T>
T& MemberAt(void* desc, const KVATPMemberField& row)
{
    return *reinterpret_cast<T*>(static_cast<char*>(desc) + row.offset);
}

template <class T>
const T& MemberAt(const void* desc, const KVATPMemberField& row)
{
    return *reinterpret_cast<const T*>(static_cast<const char*>(desc) + row.offset);
}

// Widens an integer member to 32 bits. A signed member keeps its bit pattern, so -1 becomes
// 0xFFFFFFFF and counts as set under WhenSet.
uint32_t NumberAt(const void* desc, const KVATPMemberField& row)
{
    switch (row.kind) {
    case KVATPMemberKind::U8: return MemberAt<uint8_t>(desc, row);
    case KVATPMemberKind::U16: return MemberAt<uint16_t>(desc, row);
    case KVATPMemberKind::U32: return MemberAt<uint32_t>(desc, row);
    case KVATPMemberKind::I32: return static_cast<uint32_t>(MemberAt<int32_t>(desc, row));
    default: return 0;
    }
}

void PackRow(KVATUByteStream& s, const void* desc, const KVATPMemberField& row)
{
    switch (row.kind) {
    case KVATPMemberKind::Text: {
        // Every rule but Always and Never is treated as optional for a text, so WhenPositive acts
        // like WhenSet here.
        const char* text = MemberAt<const char*>(desc, row);
        if (row.written == KVATPWritten::Always)
            KVATPPackText(s, row.id, text);
        else if (row.written != KVATPWritten::Never)
            KVATPPackOptionalText(s, row.id, text);
        return;
    }
    case KVATPMemberKind::Double: {
        const double v = MemberAt<double>(desc, row);
        if (row.written == KVATPWritten::Always)
            KVATPField::Decimal(row.id, v) >> s;
        else if (row.written == KVATPWritten::WhenSet)
            KVATPPackDecimalIfSet(s, row.id, v);
        else if (row.written == KVATPWritten::WhenPositive && v > 0.0)
            KVATPField::Decimal(row.id, v) >> s;
        return;
    }
    default: {
        const uint32_t v = NumberAt(desc, row);
        if (row.written == KVATPWritten::Always || (row.written == KVATPWritten::WhenSet && v != 0))
            KVATPNumberField(row.id, row.wireType, v) >> s;
        return;
    }
    }
}

// The first match wins. When rows share an id, packing a whole table visits them all, but a lookup
// by id reaches only the first.
const KVATPMemberField* RowOf(uint16_t id, KVATPMemberTable table)
{
    for (const KVATPMemberField& row : table)
        if (row.id == id)
            return &row;
    return nullptr;
}

// A text member is listed once even when two rows carry it.
bool FirstRowOfMember(const KVATPMemberField& row, KVATPMemberTable table)
{
    // The row must be a reference into the table itself, as it is recognised by its address. With
    // two text rows at offset 8, the first meets itself and gives true; the second meets the first
    // and gives false. Without this, copying would make two copies for one member and lose one.
    for (const KVATPMemberField& other : table) {
        if (&other == &row)
            return true;
        if (other.kind == KVATPMemberKind::Text && other.offset == row.offset)
            return false;
    }
    return true;
}

[[noreturn]] void ThrowNoMemory(size_t size)
{
    throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                         KVATUErrStr("Failed to copy descriptor data, size ") + static_cast<unsigned int>(size));
}

}  // namespace

void* KVATPAllocateZeroed(size_t size)
{
    // A size of 0 asks for one byte, because calloc may answer null for zero bytes and that would
    // look like exhausted memory.
    void* block = std::calloc(1, size > 0 ? size : 1);
    if (block == nullptr)
        ThrowNoMemory(size);
    return block;
}

char* KVATPCopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy == nullptr)
        ThrowNoMemory(size);
    std::memcpy(copy, text, size);
    return copy;
}

// Adds no terminator, so the caller must keep the length with the copy.
char* KVATPCopyBytes(const char* bytes, size_t len)
{
    if (bytes == nullptr || len == 0)
        return nullptr;
    char* copy = static_cast<char*>(std::malloc(len));
    if (copy == nullptr)
        ThrowNoMemory(len);
    std::memcpy(copy, bytes, len);
    return copy;
}

void KVATPPackMembers(KVATUByteStream& s, const void* desc, KVATPMemberTable table)
{
    for (const KVATPMemberField& row : table)
        PackRow(s, desc, row);
}

// The row's written rule still applies, so a Never row, or an unset WhenSet member, appends
// nothing.
void KVATPPackMember(KVATUByteStream& s, const void* desc, KVATPMemberTable table, uint16_t id)
{
    if (const KVATPMemberField* row = RowOf(id, table))
        PackRow(s, desc, *row);
}

namespace {

// Stores `f` into the member of `row`; inlined into both lookups, as it runs
// for most received fields.
KVATU_FAST_PATH void DecodeRow(const KVATPField& f, void* desc, const KVATPMemberField* row, const char* absentText,
                               bool ownTexts)
{
    KVATPStoreMember(f, desc, row->offset, row->kind, KVATPNumberReadOf(*row), absentText, ownTexts);
}

}  // namespace

bool KVATPDecodeMember(const KVATPField& f, void* desc, KVATPMemberTable table, const char* absentText, bool ownTexts)
{
    const KVATPMemberField* row = RowOf(f.Id(), table);
    if (row == nullptr)
        return false;
    DecodeRow(f, desc, row, absentText, ownTexts);
    return true;
}

bool KVATPDecodeMember(const KVATPField& f, void* desc, const KVATPMemberIndex& index, const char* absentText,
                       bool ownTexts)
{
    const KVATPMemberField* row = index.find(f.Id());
    if (row == nullptr)
        return false;
    DecodeRow(f, desc, row, absentText, ownTexts);
    return true;
}

KVATPMemberIndex::KVATPMemberIndex(KVATPMemberTable table) : m_table(table)
{
    // Returning early leaves the slots empty, which makes find walk the table. The row limit keeps
    // position plus one within a 16-bit slot.
    if (table.count == 0 || table.count >= 0xFFFF)
        return;
    uint16_t lowest = table.rows[0].id, highest = lowest;
    for (const KVATPMemberField& row : table) {
        lowest = std::min(lowest, row.id);
        highest = std::max(highest, row.id);
    }
    // Ids 1 and 8192 still fit, with 8192 slots; ids 1 and 8193 differ by 8192 and leave the table
    // to be walked.
    if (static_cast<size_t>(highest - lowest) >= kMaxSpan)
        return;
    // For rows with ids 100, 105, 100 the lowest is 100 and there are six slots. The backward loop
    // puts 3 in slot 0, 2 in slot 5, then 1 over the 3, so id 100 finds the first row.
    m_lowest = lowest;
    m_slots.assign(static_cast<size_t>(highest - lowest) + 1, 0);
    // Backwards, so that the first row of an id is the one left in its slot.
    for (size_t i = table.count; i-- > 0;)
        m_slots[table.rows[i].id - lowest] = static_cast<uint16_t>(i + 1);
}

const KVATPMemberField* KVATPMemberIndex::walk(uint16_t id) const { return RowOf(id, m_table); }

bool KVATPHasMember(uint16_t id, KVATPMemberTable table) { return RowOf(id, table) != nullptr; }

void KVATPPackNestedMembers(KVATUByteStream& s, uint16_t listId, const void* desc, KVATPMemberTable table)
{
    // Packing into a separate stream first means that a member that throws leaves the target
    // untouched. The list field is written even if no row appended anything.
    KVATUByteStream nested;
    KVATPPackMembers(nested, desc, table);
    KVATPField(listId, nested, KVATUField::NotCompressed) >> s;
}

bool KVATPDecodeNestedMembers(const KVATPField& f, void* desc, KVATPMemberTable table, KVATPKeptBytes& keep,
                              const char* absentText, bool ownTexts)
{
    // An unknown inner id only clears this flag, so the fields after it are still stored.
    bool all = true;
    const bool list = KVATPForEachListField(f, keep, [&](const KVATPField& g) {
        if (!KVATPDecodeMember(g, desc, table, absentText, ownTexts))
            all = false;
    });
    return list && all;
}

void KVATPCopyMemberTexts(void* desc, KVATPMemberTable table)
{
    // Copies are gathered before any member changes, so a failure can free them and leave the
    // struct as it was. Reserving first keeps push_back from reallocating, which could otherwise
    // throw and lose a fresh copy.
    std::vector<char*> copies;
    copies.reserve(table.count);
    try {
        for (const KVATPMemberField& row : table)
            if (row.kind == KVATPMemberKind::Text && FirstRowOfMember(row, table))
                copies.push_back(KVATPCopyText(MemberAt<const char*>(desc, row)));
    } catch (...) {
        for (char* copy : copies)
            std::free(copy);
        throw;
    }
    // This pass must select the same rows in the same order as the first. A null text also has its
    // entry, which keeps the two in step. The old pointers are overwritten, not freed.
    size_t next = 0;
    for (const KVATPMemberField& row : table)
        if (row.kind == KVATPMemberKind::Text && FirstRowOfMember(row, table))
            MemberAt<const char*>(desc, row) = copies[next++];
}

void KVATPFreeMemberTexts(void* desc, KVATPMemberTable table)
{
    for (const KVATPMemberField& row : table) {
        if (row.kind != KVATPMemberKind::Text || !FirstRowOfMember(row, table))
            continue;
        const char*& member = MemberAt<const char*>(desc, row);
        std::free(const_cast<char*>(member));
        // Clearing the member makes a repeated call harmless, since free accepts null.
        member = nullptr;
    }
}
