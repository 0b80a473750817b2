#pragma once
// Typed reads of received fields for the records that trading messages carry,
// and the conditional writes those records share.
//
// A received field may carry any wire type whatever its id says. A reader here
// gives a value only from the wire types that can hold it and the absent value
// (null, no bytes, 0, 0.0) from any other, so that a number never turns into a
// text or buffer pointer:
//   texts     from a String (8) in the clear;
//   bytes     from a Buffer (9) in the clear;
//   8-bit     from Int8 (1, sign-extended) and Byte (2);
//   numbers   by ValueUInt32Safe: Int16 sign-extended, UInt16, the 32-bit
//             types 5-7;
//   decimals  from a Decimal (10); a fixed decimal (11) arrives as a decimal
//             once the field layer has scaled it;
//   lists     from a ByteStream (15), inflated and deciphered first.
// Inflated and deciphered bytes are handed to a KVATPKeptBytes that the
// decoding record holds, so texts read from them live as long as the record.
//
// Used by one thread at a time, like the fields and records themselves.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>
#include <vector>

// Bytes that decoding made plain (an inflated list, a deciphered value), kept
// for what was read from them; freed by clear() and by the destructor.
class OMBX_EXPORT KVATPKeptBytes {
public:
    KVATPKeptBytes() = default;
    KVATPKeptBytes(const KVATPKeptBytes&) = delete;
    KVATPKeptBytes& operator=(const KVATPKeptBytes&) = delete;
    ~KVATPKeptBytes();

    // Takes bytes allocated with std::malloc (null is ignored).
    void keep(char* bytes);
    // Takes what the field owns (KVATPField::ReleaseOwnBytes); its value keeps
    // referring to the bytes.
    void keepOwnBytesOf(KVATPField& f);
    void clear();
    bool empty() const { return m_bytes.empty(); }

private:
    std::vector<char*> m_bytes;
};

// ---------------------------------------------------------------- reads

// Inline, since a decode reads most of its fields through them and a call
// costs more than the read itself.

// The field type of a field in the clear, with the enciphered flag kept so
// that an enciphered field matches no type.
inline unsigned int KVATPClearType(const KVATPField& f)
{
    return f.TypeByte() & (KVATUField::TYPE_MASK | KVATUField::ENCRYPTED_FLAG);
}

// The text of a String field in the clear; null for any other field.
inline const char* KVATPReadText(const KVATPField& f)
{
    return KVATPClearType(f) == KVATUField::String ? f.Data().str : nullptr;
}
// The bytes of a Buffer field in the clear; no bytes (null, 0) otherwise.
inline KVATUDataBuf KVATPReadBuffer(const KVATPField& f)
{
    if (KVATPClearType(f) != KVATUField::Buffer || f.Data().buffer.data == nullptr)
        return KVATUDataBuf();
    return KVATUDataBuf(f.Data().buffer.data, f.Data().buffer.len);
}
// An 8-bit member's value: Int8 sign-extended, Byte; 0 for any other type.
inline unsigned int KVATPReadByte(const KVATPField& f)
{
    switch (f.TypeByte()) {
    case KVATUField::Int8: return static_cast<unsigned int>(static_cast<int>(f.Data().i8));
    case KVATUField::Byte: return f.Data().u8;
    default: return 0;
    }
}
// A number's value by ValueUInt32Safe; stored with the member's width.
inline unsigned int KVATPReadNumber(const KVATPField& f) { return f.ValueUInt32Safe(); }
// A 16-bit member that only a UInt16 field sets; 0 for any other type.
inline uint16_t KVATPReadUInt16Only(const KVATPField& f)
{
    return f.TypeByte() == KVATUField::UInt16 ? f.Data().u16 : 0;
}
// The first 32-bit word of the field's interface value whatever its type,
// for the few members read that way; never a pointer to follow.
OMBX_EXPORT uint32_t KVATPReadFirstWord(const KVATPField& f);
// A decimal's value; 0.0 for any other type. A received fixed decimal of a
// known category is already a Decimal; one still in its fixed form has no
// value that means anything as a double.
inline double KVATPReadDecimal(const KVATPField& f) { return f.TypeByte() == KVATUField::Decimal ? f.Data().d : 0.0; }

// The field's value in the interface's layout, made safe to keep: the type it
// answers is the field's own wire type; a text or bytes still enciphered and a
// list still compressed are made plain into `keep` (a list that does not
// inflate, and a type without an interface value, give a zeroed value).
OMBX_EXPORT uint8_t KVATPReadPlainValue(const KVATPField& f, KVATPKeptBytes& keep, KVATI_FIELD_VALUE& out);

// The nested list of a ByteStream field in plain form: `f` itself, or `scratch`
// holding an inflated or deciphered copy whose bytes `keep` now holds. Null
// for any other field and for a list that does not inflate.
OMBX_EXPORT const KVATPField* KVATPPlainList(const KVATPField& f, KVATPKeptBytes& keep, KVATPField& scratch);
// Deciphers an enciphered field in place, its clear bytes going to `keep`.
OMBX_EXPORT void KVATPDecipherInto(KVATPField& f, KVATPKeptBytes& keep);

// Calls fn(const KVATPField&) for the fields of a nested list, in order: at
// most as many as the list counts and never past its bytes. Answers true for
// a ByteStream field (also an empty one), false for any other field and for a
// list that does not inflate (fn is then never called). Inner fields are
// deciphered into `keep`. A malformed inner field throws KVATUException
// (10004, 10005) after the fields before it were handed on.
template <class Fn>
bool KVATPForEachListField(const KVATPField& f, KVATPKeptBytes& keep, Fn fn)
{
    KVATPField scratch;
    const KVATPField* list = KVATPPlainList(f, keep, scratch);
    if (list == nullptr)
        return false;
    const KVATUDataRep& v = list->Data();
    if (v.stream.len == 0 || v.stream.data == nullptr)
        return true;
    KVATUByteStream s(v.stream.data, v.stream.len, v.stream.numFields);
    s.Start();
    for (unsigned int i = 0; i < v.stream.numFields && s.Loc() < static_cast<int>(s.GetStreamSize()); ++i) {
        KVATPField g;
        g << s;
        KVATPDecipherInto(g, keep);
        fn(static_cast<const KVATPField&>(g));
    }
    return true;
}

// ---------------------------------------------------------------- writes

// True for a decimal that a "written when not 0" rule writes; a NaN counts as
// 0, since it compares unordered with 0.0.
inline bool KVATPDecimalIsSet(double v) { return v < 0.0 || v > 0.0; }

// A number as a field of the given wire type (Int8, Byte, Int16, UInt16,
// Int32, UInt32, DateTime); another type gives a UInt32 field.
OMBX_EXPORT KVATPField KVATPNumberField(unsigned short id, uint8_t wireType, uint32_t value);

// A text that is always written: a null text goes as "".
OMBX_EXPORT void KVATPPackText(KVATUByteStream& s, unsigned short id, const char* text);
// A text written only when its pointer is set ("" is written).
OMBX_EXPORT void KVATPPackOptionalText(KVATUByteStream& s, unsigned short id, const char* text);
// A decimal written only when KVATPDecimalIsSet.
OMBX_EXPORT void KVATPPackDecimalIfSet(KVATUByteStream& s, unsigned short id, double v);

// Whether KVATPPackFieldValue writes a field for the value.
OMBX_EXPORT bool KVATPIsPackableValue(uint8_t type, const KVATI_FIELD_VALUE& v);
// Writes a value given in the interface's layout as a field of `type`: types
// 1 to 8 and 10 as their scalar (a null text as "", a NaN decimal throwing
// 10019), 9 as a Buffer and 15 as a plain nested list. Nothing is written for
// bytes behind a null pointer nor for any other type; answers whether a field
// was written.
OMBX_EXPORT bool KVATPPackFieldValue(KVATUByteStream& s, unsigned short id, uint8_t type, const KVATI_FIELD_VALUE& v);
