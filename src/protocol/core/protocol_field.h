#pragma once
// KVATPField: the field that protocol messages build and read. It is the wire
// field KVATUField with the conversions to and from the field descriptors of
// the public interface (KVATI_FIELD_VALUE, KVATI_FIELD_DESC), factories that
// name the type in the call, and accessors that read a value without failing
// on a field of another type. KVATUDataBuf is the counted byte view that
// buffer fields take.
//
// Like KVATUField, a field refers to the caller's texts and bytes (or to a
// received stream's) instead of copying them, except when it enciphers: what
// it refers to must outlive its use. A field belongs to the thread that builds
// or reads it.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "utilities/wire/wire_field.h"

#include <cstdint>
#include <iosfwd>

class KVATUByteStream;
class KVATUErrLog;
class KVATUTransLog;

// A counted view of bytes that it does not own.
struct OMBX_EXPORT KVATUDataBuf {
    KVATUDataBuf() = default;
    KVATUDataBuf(const char* bytes, unsigned short length) : len(length), data(bytes) {}

    uint16_t len = 0;
    const char* data = nullptr;
};

class OMBX_EXPORT KVATPField : public KVATUField {
public:
    // Every constructor of KVATUField, building the same field.
    using KVATUField::KVATUField;
    KVATPField() = default;  // id 0, Empty
    // A Buffer over the view's bytes, referred to and not enciphered.
    KVATPField(int id, KVATUDataBuf& b);
    // A field from an interface descriptor; nothing is copied, so the
    // descriptor's text or bytes must outlive the field's use. A type without a
    // value in the interface gives a field of that type byte with no value.
    explicit KVATPField(const KVATI_FIELD_DESC& d);
    KVATPField(const KVATPField& other) = default;
    KVATPField& operator=(const KVATPField& other) = default;
    // Inlined also in large functions, as KVATUField's (see there).
    KVATU_FAST_PATH ~KVATPField() override = default;

    // Factories: the field that the constructor with the same arguments builds.
    static KVATPField Char(int id, char v);
    static KVATPField Byte(int id, unsigned char v);
    static KVATPField Int16(int id, short v);
    static KVATPField UInt16(int id, unsigned short v);
    static KVATPField Int32(int id, int v, FieldType t = KVATUField::Int32);
    static KVATPField String(int id, char* s, FieldType t = KVATUField::String);
    static KVATPField String(int id, const char* s, FieldType t = KVATUField::String);
    static KVATPField UInt32(int id, unsigned int v, FieldType t = KVATUField::UInt32);
    static KVATPField Int64(int id, long long v, FieldType t = KVATUField::Int64);
    static KVATPField UInt64(int id, unsigned long long v, FieldType t = KVATUField::UInt64);
    static KVATPField DateTime(int id, long seconds);
    static KVATPField Decimal(int id, double v, FieldType t = KVATUField::Decimal);
    static KVATPField DecimalCategory(int id, double v, KVATUField::DecimalCategory c,
                                      FieldType t = KVATUField::FixedDecimal);
    static KVATPField Buffer(int id, char* data, unsigned short len, bool encrypt, FieldType t = KVATUField::Buffer);
    static KVATPField Buffer(int id, const char* data, unsigned short len, bool encrypt,
                             FieldType t = KVATUField::Buffer);
    static KVATPField DataBuffer(int id, KVATUDataBuf& b);
    static KVATPField DataBuffer(int id, KVATUByteStream& s, KVATUField::FieldCompressionType c);

    // The value in the interface's layout; what the type does not fill is zero.
    virtual KVATI_FIELD_VALUE Value() const;

    // By the stored type byte (flags included): 3 sign-extended, 4
    // zero-extended, 5-7 the 32-bit word, anything else 0.
    // Inline: a decode reads most of its numbers through them.
    unsigned int ValueUInt32Safe() const { return static_cast<unsigned int>(ValueInt32Safe()); }
    int ValueInt32Safe() const
    {
        switch (TypeByte()) {
        case KVATUField::Int16: return m_value.i16;
        case KVATUField::UInt16: return m_value.u16;
        case KVATUField::Int32:
        case KVATUField::UInt32:
        case KVATUField::DateTime: return m_value.i32;
        default: return 0;
        }
    }
    // Type byte 3 to 7: the low 16 bits of the value; anything else 0.
    unsigned short ValueUInt16Safe() const;
    short ValueInt16Safe() const;
    // The text of a String field; "" for a null text, for a text still
    // enciphered (Decrypt first) and for any other type.
    const char* ValueStringSafe() const;
    // The bytes of a Buffer or ByteStream field; "" for null, for bytes still
    // enciphered or compressed (Decrypt, Uncompress first) and any other type.
    const char* ValueBufferSafe() const;

    // Hands the bytes the field owns (a deciphered or inflated copy of its
    // value) to the caller, who frees them with std::free; the value keeps
    // referring to them. Null when the field owns nothing.
    char* ReleaseOwnBytes();
};

// Same type, same id and the same value (see the .cpp for each type).
OMBX_EXPORT bool operator==(const KVATPField& a, const KVATPField& b);

// The field as KVATUField prints it: passwords and enciphered values masked.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPField& f);
OMBX_EXPORT KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPField& f);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPField& f);
