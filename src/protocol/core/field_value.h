#pragma once
// KVATPFieldValue: a field value that outlives the message it came in. It
// holds one field id, one wire type and a value that it owns (its own copy of
// a text or of bytes). The engine's caches, the instrument and exchange-account
// records and the notification message keep received or requested values this
// way, as heap objects behind KVATPFieldValue*.
//
// A value is made by create() from an interface descriptor or from a received
// KVATPField (the subclass is chosen by type), updated in place by update(),
// and given back as a descriptor (field()), appended to a message, packed into
// a byte stream or printed. Values are never copied: every holder keeps the
// object create() made and deletes it through the virtual destructor.
//
// A value is not synchronised: it belongs to the thread that holds it, and the
// caches that share values lock around them.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "utilities/text/string_value.h"
#include "utilities/wire/wire_field.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

class KVATPField;
class KVATPMessage;
class KVATUByteStream;

class OMBX_EXPORT KVATPFieldValue {
public:
    // The wire type codes; only 1 to 10 and 15 have a value class.
    typedef KVATUField::FieldType FieldType;

    KVATPFieldValue(const KVATPFieldValue&) = delete;
    KVATPFieldValue& operator=(const KVATPFieldValue&) = delete;
    virtual ~KVATPFieldValue() = default;

    // The accessor of the value's own type answers the value; every other
    // accessor answers 0 (null for String). Int8 is signed on every host
    // (plain char is unsigned on some).
    virtual signed char Int8() const { return 0; }
    virtual unsigned char Byte() const { return 0; }
    virtual short Int16() const { return 0; }
    virtual unsigned short UInt16() const { return 0; }
    virtual int Int32() const { return 0; }
    virtual unsigned int UInt32() const { return 0; }
    virtual const char* String() const { return nullptr; }
    virtual double Decimal() const { return 0.0; }
    virtual long DateTime() const { return 0; }
    // Leaves both arguments as they are, in every class: buffers and byte
    // streams are read through field().
    virtual void Buffer(unsigned short& len, char** data) const;

    // Replaces the value with `v` (read as the member of this value's type)
    // when they differ; true when it changed, false when it was equal.
    virtual bool update(const KVATI_FIELD_VALUE& v) = 0;
    // The value as an interface descriptor: id, type code and the value; every
    // other byte is zero. Texts and bytes point into this value and stay valid
    // until it is updated or destroyed. A buffer or byte stream without bytes
    // gives length 0 and a null pointer.
    virtual KVATI_FIELD_DESC field() const = 0;

    // A new value of the subclass for the descriptor's type byte (taken as it
    // stands) with its id and value, owned by the caller. Null for a type
    // without a class (0, 11-14, 16 and above) and when building fails.
    static KVATPFieldValue* create(const KVATI_FIELD_DESC& d);
    // The same from a field, by its type without the flag bits. An enciphered
    // or compressed field is deciphered and inflated first (on a copy; `f` is
    // not changed); a value that cannot be inflated gives null.
    static KVATPFieldValue* create(const KVATPField& f);

    unsigned short id() const { return m_id; }
    FieldType type() const { return m_type; }

    // Identity: true only for the same object.
    bool operator==(const KVATPFieldValue& other) const { return this == &other; }

protected:
    // Keeps the low 16 bits of `id`.
    KVATPFieldValue(unsigned int id, FieldType type);

    // A descriptor with this value's id and type and a zero value.
    KVATI_FIELD_DESC emptyDesc() const;

private:
    uint16_t m_id;
    FieldType m_type;
};

// The integer, date-time and decimal values: the member of the interface
// union that the type selects, every other byte zero.
class OMBX_EXPORT KVATPNumericFieldValue : public KVATPFieldValue {
public:
    bool update(const KVATI_FIELD_VALUE& v) override;
    KVATI_FIELD_DESC field() const override;

protected:
    KVATPNumericFieldValue(unsigned int id, FieldType type, const KVATI_FIELD_VALUE& v);

    KVATI_FIELD_VALUE m_value;
};

class OMBX_EXPORT KVATPInt8Field : public KVATPNumericFieldValue {
public:
    KVATPInt8Field(unsigned int id, const KVATI_FIELD_VALUE& v);
    signed char Int8() const override { return m_value.i8; }
};

class OMBX_EXPORT KVATPByteField : public KVATPNumericFieldValue {
public:
    KVATPByteField(unsigned int id, const KVATI_FIELD_VALUE& v);
    unsigned char Byte() const override { return m_value.u8; }
};

class OMBX_EXPORT KVATPInt16Field : public KVATPNumericFieldValue {
public:
    KVATPInt16Field(unsigned int id, const KVATI_FIELD_VALUE& v);
    short Int16() const override { return m_value.i16; }
};

class OMBX_EXPORT KVATPUInt16Field : public KVATPNumericFieldValue {
public:
    KVATPUInt16Field(unsigned int id, const KVATI_FIELD_VALUE& v);
    unsigned short UInt16() const override { return m_value.u16; }
};

class OMBX_EXPORT KVATPInt32Field : public KVATPNumericFieldValue {
public:
    KVATPInt32Field(unsigned int id, const KVATI_FIELD_VALUE& v);
    int Int32() const override { return m_value.i32; }
};

class OMBX_EXPORT KVATPUInt32Field : public KVATPNumericFieldValue {
public:
    KVATPUInt32Field(unsigned int id, const KVATI_FIELD_VALUE& v);
    unsigned int UInt32() const override { return m_value.u32; }
};

// Seconds since 1 January 1970, a signed 32-bit value.
class OMBX_EXPORT KVATPDateTimeField : public KVATPNumericFieldValue {
public:
    KVATPDateTimeField(unsigned int id, const KVATI_FIELD_VALUE& v);
    long DateTime() const override { return m_value.i32; }
};

class OMBX_EXPORT KVATPDecimalField : public KVATPNumericFieldValue {
public:
    KVATPDecimalField(unsigned int id, const KVATI_FIELD_VALUE& v);
    double Decimal() const override { return m_value.d; }
};

// A copy of the text; a null text is held as the empty text.
class OMBX_EXPORT KVATPStringField : public KVATPFieldValue {
public:
    KVATPStringField(unsigned int id, const KVATI_FIELD_VALUE& v);
    const char* String() const override { return m_text.c_str(); }
    bool update(const KVATI_FIELD_VALUE& v) override;
    KVATI_FIELD_DESC field() const override;

private:
    KVATUString m_text;
};

// The length, a nested field count (byte streams only) and an owned copy of
// the bytes, or no bytes when the value was given a null pointer. The length
// is kept even without bytes, so that update() compares as it was given.
class OMBX_EXPORT KVATPBytesFieldValue : public KVATPFieldValue {
public:
    bool update(const KVATI_FIELD_VALUE& v) override;
    KVATI_FIELD_DESC field() const override;

protected:
    KVATPBytesFieldValue(unsigned int id, FieldType type, const KVATI_FIELD_VALUE& v);

private:
    // The length, count and bytes of `v` as this type reads them.
    void read(const KVATI_FIELD_VALUE& v, uint16_t& len, uint16_t& count, const char*& data) const;
    void store(uint16_t len, uint16_t count, const char* data);

    uint16_t m_len = 0;
    uint16_t m_numFields = 0;
    std::unique_ptr<char[]> m_bytes;  // null when the value holds no bytes
};

class OMBX_EXPORT KVATPBufferField : public KVATPBytesFieldValue {
public:
    KVATPBufferField(unsigned int id, const KVATI_FIELD_VALUE& v);
};

class OMBX_EXPORT KVATPBytestreamField : public KVATPBytesFieldValue {
public:
    KVATPBytestreamField(unsigned int id, const KVATI_FIELD_VALUE& v);
};

// Appends the value to the message as one field (the field refers to the
// value's own text and bytes while it is packed). Throws as the message's
// own field append does.
OMBX_EXPORT KVATPMessage& operator<<(KVATPMessage& m, const KVATPFieldValue& v);
// Packs the value as one field at the stream's position (10004 when it does
// not fit; the stream is then unchanged).
OMBX_EXPORT KVATUByteStream& operator<<(KVATUByteStream& s, const KVATPFieldValue& v);
// Prints the value as the field printer prints the same field.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPFieldValue& v);
