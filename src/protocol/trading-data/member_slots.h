#pragma once
// The store of a received field into a member, and the rows of a member
// table by id worked out at compile time.
//
// KVATPStoreMember is the one store of a received field: KVATPDecodeMember
// reaches it through a row, a decoder that looks up a constant table for
// every field through a KVATPMemberSlots made from the same rows. A slot holds
// what the store needs of the first row of its id (offset, kind, how a number
// is read), so that a lookup is one index into an array and the store is
// inlined into the decoder's loop.

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/wire/wire_field.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// How a number member is read from a received field.
enum class KVATPNumberRead : uint8_t {
    Number,      // ValueUInt32Safe
    Byte,        // an 8-bit wire type: Int8 sign-extended, Byte
    UInt16Only,  // a UInt16 field; any other type gives 0
    FirstWord    // the first 32-bit word of the value, whatever the type
};

// What the typed read rule of a row gives: what the wire gives as a byte is
// read from the 8-bit types only.
constexpr KVATPNumberRead KVATPNumberReadOf(const KVATPMemberField& row)
{
    switch (row.read) {
    case KVATPReadRule::UInt16Only: return KVATPNumberRead::UInt16Only;
    case KVATPReadRule::FirstWord: return KVATPNumberRead::FirstWord;
    default:
        return (row.wireType == KVATUField::Byte || row.wireType == KVATUField::Int8) ? KVATPNumberRead::Byte
                                                                                      : KVATPNumberRead::Number;
    }
}

KVATU_FAST_PATH uint32_t KVATPReadMemberNumber(const KVATPField& f, KVATPNumberRead read)
{
    switch (read) {
    case KVATPNumberRead::Byte: return KVATPReadByte(f);
    case KVATPNumberRead::UInt16Only: return KVATPReadUInt16Only(f);
    case KVATPNumberRead::FirstWord: return KVATPReadFirstWord(f);
    default: return KVATPReadNumber(f);
    }
}

// Stores `f` into the member at `offset` of `desc`, of kind `kind`. A text
// that is not readable gives `absentText`; with `ownTexts` the member's
// previous text is freed and the new one copied (10003 when that fails).
KVATU_FAST_PATH void KVATPStoreMember(const KVATPField& f, void* desc, uint32_t offset, KVATPMemberKind kind,
                                      KVATPNumberRead read, const char* absentText, bool ownTexts)
{
    char* member = static_cast<char*>(desc) + offset;
    switch (kind) {
    case KVATPMemberKind::U8:
        *reinterpret_cast<uint8_t*>(member) = static_cast<uint8_t>(KVATPReadMemberNumber(f, read));
        break;
    case KVATPMemberKind::U16:
        *reinterpret_cast<uint16_t*>(member) = static_cast<uint16_t>(KVATPReadMemberNumber(f, read));
        break;
    case KVATPMemberKind::U32: *reinterpret_cast<uint32_t*>(member) = KVATPReadMemberNumber(f, read); break;
    case KVATPMemberKind::I32:
        *reinterpret_cast<int32_t*>(member) = static_cast<int32_t>(KVATPReadMemberNumber(f, read));
        break;
    case KVATPMemberKind::Double: *reinterpret_cast<double*>(member) = KVATPReadDecimal(f); break;
    case KVATPMemberKind::Text: {
        const char* text = KVATPReadText(f);
        if (text == nullptr)
            text = absentText;
        const char*& slot = *reinterpret_cast<const char**>(member);
        if (ownTexts) {
            char* copy = KVATPCopyText(text);
            std::free(const_cast<char*>(slot));
            slot = copy;
        } else {
            slot = text;
        }
        break;
    }
    }
}

// What the store needs of the first row of an id.
struct KVATPMemberSlot {
    static constexpr uint8_t kNoMember = 0xFF;

    uint16_t offset = 0;
    uint8_t kind = kNoMember;  // a KVATPMemberKind; kNoMember where no row has the id
    KVATPNumberRead read = KVATPNumberRead::Number;
};

// The slots of the ids from `lowest` on, Span of them.
template <size_t Span>
struct KVATPMemberSlots {
    uint16_t lowest = 0;
    KVATPMemberSlot slots[Span] = {};

    // The slot of the first row of `id`; null when no row has it.
    const KVATPMemberSlot* find(uint16_t id) const
    {
        // An id below the lowest wraps past the end of the slots.
        const size_t at = static_cast<size_t>(static_cast<uint16_t>(id - lowest));
        if (at >= Span || slots[at].kind == KVATPMemberSlot::kNoMember)
            return nullptr;
        return &slots[at];
    }
};

// The number of ids from the lowest to the highest of `rows`.
template <size_t N>
constexpr size_t KVATPIdSpan(const KVATPMemberField (&rows)[N])
{
    uint16_t lowest = rows[0].id, highest = rows[0].id;
    for (const KVATPMemberField& row : rows) {
        lowest = row.id < lowest ? row.id : lowest;
        highest = row.id > highest ? row.id : highest;
    }
    return static_cast<size_t>(highest - lowest) + 1;
}

// The slots of `rows`, for a constant table: Span is KVATPIdSpan(rows). The
// `exceptCount` ids at `except`, each of which some row must have, get no
// slot (a decoder takes them by rules of its own). A table that breaks these
// rules is not a constant and does not compile.
template <size_t Span, size_t N>
constexpr KVATPMemberSlots<Span> KVATPSlotsOf(const KVATPMemberField (&rows)[N], const uint16_t* except = nullptr,
                                              size_t exceptCount = 0)
{
    static_assert(Span <= 8192, "the ids of a table made into slots lie within 8192 of each other");
    KVATPMemberSlots<Span> out{};
    uint16_t lowest = rows[0].id;
    for (const KVATPMemberField& row : rows)
        lowest = row.id < lowest ? row.id : lowest;
    out.lowest = lowest;
    // Backwards, so that the first row of an id is the one left in its slot.
    for (size_t i = N; i-- > 0;) {
        const KVATPMemberField& row = rows[i];
        if (row.offset > 0xFFFF)
            throw "a member offset beyond 16 bits";
        KVATPMemberSlot& slot = out.slots[row.id - lowest];
        slot.offset = static_cast<uint16_t>(row.offset);
        slot.kind = static_cast<uint8_t>(row.kind);
        slot.read = KVATPNumberReadOf(row);
    }
    for (size_t i = 0; i < exceptCount; ++i) {
        const size_t at = static_cast<size_t>(static_cast<uint16_t>(except[i] - lowest));
        if (at >= Span || out.slots[at].kind == KVATPMemberSlot::kNoMember)
            throw "an id left out that no row has";
        out.slots[at] = KVATPMemberSlot{};
    }
    return out;
}

// Stores `f` through a slot, as KVATPDecodeMember does through the slot's row.
KVATU_FAST_PATH void KVATPStoreMember(const KVATPField& f, void* desc, const KVATPMemberSlot& slot,
                                      const char* absentText = nullptr, bool ownTexts = false)
{
    KVATPStoreMember(f, desc, slot.offset, static_cast<KVATPMemberKind>(slot.kind), slot.read, absentText, ownTexts);
}
