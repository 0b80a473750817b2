#pragma once
// Checks of the trading structs through their member tables: whether a
// member holds its absent value, and which received wire types give a
// member a value under the typed reads.

#include "protocol/trading-data/member_fields.h"

#include <cstdint>
#include <cstring>

// Whether the member of `row` in `desc` holds the absent value: 0, 0.0, or
// the text `absentText` (null or "").
inline bool MemberIsAbsent(const void* desc, const KVATPMemberField& row, const char* absentText = nullptr)
{
    const char* at = static_cast<const char*>(desc) + row.offset;
    switch (row.kind) {
    case KVATPMemberKind::U8: return *reinterpret_cast<const uint8_t*>(at) == 0;
    case KVATPMemberKind::U16: return *reinterpret_cast<const uint16_t*>(at) == 0;
    case KVATPMemberKind::U32: return *reinterpret_cast<const uint32_t*>(at) == 0;
    case KVATPMemberKind::I32: return *reinterpret_cast<const int32_t*>(at) == 0;
    case KVATPMemberKind::Double: return *reinterpret_cast<const double*>(at) == 0.0;
    case KVATPMemberKind::Text: {
        const char* text = *reinterpret_cast<const char* const*>(at);
        if (absentText == nullptr)
            return text == nullptr;
        return text != nullptr && std::strcmp(text, absentText) == 0;
    }
    }
    return false;
}

// Whether a received field of type byte `typeByte` gives `row` a value under
// the typed reads (the member's kind and read rule decide). Inside a nested
// list enciphered fields are deciphered first (`deciphered`).
inline bool RowAcceptsType(const KVATPMemberField& row, uint8_t typeByte, bool deciphered = false)
{
    if (deciphered)
        typeByte = static_cast<uint8_t>(typeByte & ~KVATUField::ENCRYPTED_FLAG);
    if (row.read == KVATPReadRule::FirstWord)
        return true;
    if (row.read == KVATPReadRule::UInt16Only)
        return typeByte == KVATUField::UInt16;
    switch (row.kind) {
    case KVATPMemberKind::Double: return typeByte == KVATUField::Decimal;
    case KVATPMemberKind::Text: return typeByte == KVATUField::String;
    default:
        if (row.wireType == KVATUField::Byte || row.wireType == KVATUField::Int8)
            return typeByte == KVATUField::Int8 || typeByte == KVATUField::Byte;
        return typeByte >= KVATUField::Int16 && typeByte <= KVATUField::DateTime;
    }
}
