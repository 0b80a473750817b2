#pragma once
// Field helpers of the protocol's messages and records: walking the fields of a received
// nested list (ByteStream field), moving fields that a record packed into a
// scratch stream onto the end of a message, reading a number of any integer
// width and a text that may come as a Buffer or a String, and packing texts
// and numbers only when set.
//
// Only a plain nested list (type byte exactly 15: neither compressed nor
// enciphered) is opened; any other value holds no list of fields. A list is
// read by the field count it declares, never past its used bytes. Used by one
// thread at a time.

#include "platform/export.h"
#include "protocol/core/protocol_field.h"
#include "utilities/text/string_value.h"
#include "utilities/wire/byte_stream.h"

#include <cstdint>

class KVATPNamedMessage;

inline bool KVATPIsNestedList(const KVATPField& f) { return f.TypeByte() == KVATUField::ByteStream; }

// The number a field of any integer type up to 32 bits holds, by its type
// byte: the 8-bit types from their own member (Int8 sign-extended), which
// ValueUInt32Safe does not read, any other type as ValueUInt32Safe reads it.
inline unsigned int KVATPNumberOfField(const KVATPField& f)
{
    switch (f.TypeByte()) {
    case KVATUField::Int8: return static_cast<unsigned int>(static_cast<int>(f.Data().i8));
    case KVATUField::Byte: return f.Data().u8;
    default: return f.ValueUInt32Safe();
    }
}

// True for a field of an integer type up to 32 bits (Int8 to DateTime), the
// types KVATPNumberOfField reads.
inline bool KVATPIsIntegerField(const KVATPField& f)
{
    return f.TypeByte() >= KVATUField::Int8 && f.TypeByte() <= KVATUField::DateTime;
}

// Calls fn(KVATPField&) for each of the fields a plain nested list declares,
// in order, and answers true; answers false (fn never called) for any other
// field. Bytes behind the declared fields are not read. A malformed list
// throws KVATUException (10004, 10005) from the field where it goes wrong,
// after the fields before it were handed on; a list that declares more fields
// than its bytes hold is malformed (10004 at the first missing one). Each
// nested field is deciphered first, as the fields of a message body are: a
// plain one refers into f's bytes, a deciphered one into a copy of its own
// that lives while fn runs.
template <class Fn>
bool KVATPForEachNestedField(const KVATPField& f, Fn fn)
{
    if (!KVATPIsNestedList(f))
        return false;
    const KVATUDataRep& v = f.Data();
    const unsigned int declared = v.stream.numFields;
    KVATUByteStream nested(v.stream.data, v.stream.data != nullptr ? v.stream.len : 0u, static_cast<int>(declared));
    nested.Start();
    for (unsigned int i = 0; i < declared; ++i) {
        KVATPField g;
        g << nested;
        g.Decrypt();
        fn(g);
    }
    return true;
}

// Appends every field packed in `s` to `m`, in order, through the message's
// own packing (which frees decoded data first).
OMBX_EXPORT void KVATPAppendFields(KVATPNamedMessage& m, const KVATUByteStream& s);

// A Buffer's bytes up to its first zero byte (all of them when it has none),
// or the text of any other field ("" for a field without text, and for a
// value still enciphered).
OMBX_EXPORT KVATUString KVATPTextOfField(const KVATPField& f);

// The text of a String field, pointing into the bytes the field refers to
// (never null for a String); null for a field of any other type, which holds
// no text that a decoder may point at.
inline const char* KVATPStringOrNull(const KVATPField& f)
{
    return f.Type() == KVATUField::String ? f.ValueStringSafe() : nullptr;
}

// Packs a String field when the text is not empty / a UInt32 field when the
// value is not 0, at the stream's position.
OMBX_EXPORT void KVATPPackTextIfSet(KVATUByteStream& s, unsigned short id, const KVATUString& text);
OMBX_EXPORT void KVATPPackNumberIfSet(KVATUByteStream& s, unsigned short id, uint32_t value);

// Packs KVATPTextBufferField(id, text, true) when the text is not empty.
OMBX_EXPORT void KVATPPackEncipheredTextIfSet(KVATUByteStream& s, unsigned short id, const KVATUString& text);

// A Buffer field holding `text` and its terminating zero (length = text
// length + 1), enciphered when `encrypt` is set (then it owns its bytes;
// otherwise it refers to `text`, which must outlive its packing). A text whose
// length + 1 does not fit the 16-bit length is refused, never cut short:
// KVATUException 20006 with `tooLongText` when one is given, else 10004
// "Text too long for field " and the id.
OMBX_EXPORT KVATPField KVATPTextBufferField(unsigned short id, const KVATUString& text, bool encrypt,
                                            const char* tooLongText = nullptr);

// The text pointer a descriptor gets: null for an empty text.
inline const char* KVATPTextOrNull(const KVATUString& s) { return s.empty() ? nullptr : s.c_str(); }

// The bytes of a plain Buffer field (neither enciphered nor compressed) and
// their number: true. Any other field holds no bytes a decoder may point at:
// false, nothing set.
inline bool KVATPBufferOf(const KVATPField& f, const char*& data, uint32_t& length)
{
    if (f.TypeByte() != KVATUField::Buffer)
        return false;
    data = f.Data().buffer.data;
    length = f.Data().buffer.len;
    return true;
}
