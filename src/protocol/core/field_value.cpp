/*
 * Keeps single field values that own their data, apart from the message or descriptor they came
 * from. The create functions pick a class by wire type and copy the value in; a KVATPField that is
 * enciphered or compressed is first turned into a clear copy. From then on update() replaces the
 * value and tells whether it changed, and field() lends it out as a descriptor. Descriptors of
 * texts and bytes point into the value object's own storage, so they must not outlive it or its
 * next update. The output operators go through field() too, wrapping the descriptor in a
 * KVATPField that does the writing.
 */
#include "protocol/core/field_value.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <exception>
#include <new>
#include <ostream>
#include <utility>

namespace {

// Clears the whole union, not just one member, because the numeric update compares values over
// their full size.
KVATI_FIELD_VALUE ZeroValue()
{
    KVATI_FIELD_VALUE v;
    std::memset(&v, 0, sizeof v);
    return v;
}

// The member of the union that holds a numeric value of type `t`, alone.
KVATI_FIELD_VALUE NumericMember(KVATUField::FieldType t, const KVATI_FIELD_VALUE& v)
{
    // Starting from zero drops whatever the caller left beside the member. A UInt16 of 7 with
    // stray upper bytes therefore equals a clean 7 and is not reported as a change.
    KVATI_FIELD_VALUE out = ZeroValue();
    switch (t) {
    // Signed types are copied through the unsigned member of the same width, which keeps the bits:
    // an Int8 of -1 is held as u8 255 and still reads as -1 through i8.
    case KVATUField::Int8:
    case KVATUField::Byte: out.u8 = v.u8; break;
    case KVATUField::Int16:
    case KVATUField::UInt16: out.u16 = v.u16; break;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime: out.u32 = v.u32; break;
    case KVATUField::Decimal: out.d = v.d; break;
    default: break;
    }
    return out;
}

// Compares `len` bytes of both sides, so the caller must have found the lengths equal first.
bool SameBytes(const char* a, const char* b, unsigned int len)
{
    // Null equals only null. Null against an empty but present block is a difference, so a change
    // between the two is reported.
    if (a == nullptr || b == nullptr)
        return a == b;
    return len == 0 || std::memcmp(a, b, len) == 0;
}

}  // namespace

// ---------------------------------------------------------------- base

KVATPFieldValue::KVATPFieldValue(unsigned int id, FieldType type)
    : m_id(static_cast<uint16_t>(id & 0xFFFFu)), m_type(type)
{
}

// Leaves both outputs as they were, so a caller must set them beforehand to tell that nothing was
// delivered.
void KVATPFieldValue::Buffer(unsigned short& /*len*/, char** /*data*/) const {}

KVATI_FIELD_DESC KVATPFieldValue::emptyDesc() const
{
    KVATI_FIELD_DESC d;
    std::memset(&d, 0, sizeof d);
    d.id = m_id;
    d.type = static_cast<uint8_t>(m_type);
    return d;
}

// The caller owns the result and must expect null, both when memory runs out and for a type
// without a case below, such as Date, Time or Enumerated.
KVATPFieldValue* KVATPFieldValue::create(const KVATI_FIELD_DESC& d)
{
    try {
        const unsigned int id = d.id;
        const KVATI_FIELD_VALUE& v = d.value;
        switch (d.type) {
        case KVATUField::Int8: return new KVATPInt8Field(id, v);
        case KVATUField::Byte: return new KVATPByteField(id, v);
        case KVATUField::Int16: return new KVATPInt16Field(id, v);
        case KVATUField::UInt16: return new KVATPUInt16Field(id, v);
        case KVATUField::Int32: return new KVATPInt32Field(id, v);
        case KVATUField::UInt32: return new KVATPUInt32Field(id, v);
        case KVATUField::DateTime: return new KVATPDateTimeField(id, v);
        case KVATUField::String: return new KVATPStringField(id, v);
        case KVATUField::Buffer: return new KVATPBufferField(id, v);
        case KVATUField::Decimal: return new KVATPDecimalField(id, v);
        case KVATUField::ByteStream: return new KVATPBytestreamField(id, v);
        default: return nullptr;
        }
    } catch (const std::bad_alloc&) {
        // Callers skip a field whose value cannot be kept.
        return nullptr;
    }
}

KVATPFieldValue* KVATPFieldValue::create(const KVATPField& f)
{
    // The flags count only where they apply: enciphering on texts, buffers and
    // byte streams, compression on byte streams. Type() leaves them out, so a
    // flagged number is read as the number it carries.
    const auto descOf = [](const KVATPField& field) {
        // Texts and bytes are only borrowed from the field here, so the field must live until
        // create() has copied them.
        KVATI_FIELD_DESC d;
        std::memset(&d, 0, sizeof d);
        d.id = field.Id();
        d.type = field.Type();
        d.value = field.Value();
        return d;
    };
    try {
        if (!f.IsEncrypted() && !f.IsCompressed())
            return create(descOf(f));
        // The value in the clear, from a copy that owns the deciphered or
        // inflated bytes while they are copied into the value.
        KVATPField plain(f);
        // Deciphering comes first so that Uncompress works on clear bytes.
        plain.Decrypt();
        plain.Uncompress();
        if (plain.Type() == KVATUField::ByteStream && plain.IsCompressed())
            return nullptr;  // not inflatable: there is no value to keep
        return create(descOf(plain));
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const KVATUException&) {
        // Only a failed allocation of the clear copy (already in the error log).
        return nullptr;
    }
}

// ---------------------------------------------------------------- numbers

KVATPNumericFieldValue::KVATPNumericFieldValue(unsigned int id, FieldType type, const KVATI_FIELD_VALUE& v)
    : KVATPFieldValue(id, type), m_value(NumericMember(type, v))
{
}

bool KVATPNumericFieldValue::update(const KVATI_FIELD_VALUE& v)
{
    const KVATI_FIELD_VALUE next = NumericMember(type(), v);
    // Decimals compare as numbers: 0.0 and -0.0 count as equal, so the stored sign stays, while a
    // NaN equals nothing and is reported as a change on each update.
    const bool equal =
        (type() == KVATUField::Decimal) ? next.d == m_value.d : std::memcmp(&next, &m_value, sizeof next) == 0;
    if (equal)
        return false;
    m_value = next;
    return true;
}

KVATI_FIELD_DESC KVATPNumericFieldValue::field() const
{
    KVATI_FIELD_DESC d = emptyDesc();
    d.value = m_value;
    return d;
}

// In this and the following constructors the type handed to the base decides which union member is
// kept and how update() compares it.
KVATPInt8Field::KVATPInt8Field(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::Int8, v)
{
}

KVATPByteField::KVATPByteField(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::Byte, v)
{
}

KVATPInt16Field::KVATPInt16Field(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::Int16, v)
{
}

KVATPUInt16Field::KVATPUInt16Field(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::UInt16, v)
{
}

KVATPInt32Field::KVATPInt32Field(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::Int32, v)
{
}

KVATPUInt32Field::KVATPUInt32Field(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::UInt32, v)
{
}

// The time is kept as its raw 32 bits, with no conversion.
KVATPDateTimeField::KVATPDateTimeField(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::DateTime, v)
{
}

KVATPDecimalField::KVATPDecimalField(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPNumericFieldValue(id, KVATUField::Decimal, v)
{
}

// ---------------------------------------------------------------- text

KVATPStringField::KVATPStringField(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPFieldValue(id, KVATUField::String), m_text(v.str != nullptr ? v.str : "")
{
}

bool KVATPStringField::update(const KVATI_FIELD_VALUE& v)
{
    // Null is treated as the empty text, as in the constructor, so going from null to "" is no
    // change and field() gives out "" for both.
    const char* text = v.str != nullptr ? v.str : "";
    if (std::strcmp(text, m_text.c_str()) == 0)
        return false;
    m_text = KVATUString(text);
    return true;
}

KVATI_FIELD_DESC KVATPStringField::field() const
{
    KVATI_FIELD_DESC d = emptyDesc();
    d.value.str = m_text.c_str();
    return d;
}

// ---------------------------------------------------------------- bytes

KVATPBytesFieldValue::KVATPBytesFieldValue(unsigned int id, FieldType type, const KVATI_FIELD_VALUE& v)
    : KVATPFieldValue(id, type)
{
    uint16_t len = 0, count = 0;
    const char* data = nullptr;
    read(v, len, count, data);
    store(len, count, data);
}

// The type decides which layout of the union is valid; reading the other one would mix up lengths
// and pointers.
void KVATPBytesFieldValue::read(const KVATI_FIELD_VALUE& v, uint16_t& len, uint16_t& count, const char*& data) const
{
    if (type() == KVATUField::ByteStream) {
        len = v.stream.len;
        count = v.stream.numFields;
        data = v.stream.data;
    } else {
        len = v.buffer.len;
        count = 0;  // a buffer has no nested fields, whatever the caller left there
        data = v.buffer.data;
    }
}

void KVATPBytesFieldValue::store(uint16_t len, uint16_t count, const char* data)
{
    // The new block is filled before the old one is released. A failed allocation thus leaves the
    // old value whole, and `data` may even point into the current bytes.
    std::unique_ptr<char[]> bytes;
    if (data != nullptr) {
        // An empty but present value still gets one byte, so that m_bytes is not null and the
        // value stays distinct from an absent one.
        bytes.reset(new char[len > 0 ? len : 1]);
        if (len > 0)
            std::memcpy(bytes.get(), data, len);
    }
    m_bytes = std::move(bytes);
    // The length is kept as given even beside null data, so repeating the same input is no change.
    m_len = len;
    m_numFields = count;
}

bool KVATPBytesFieldValue::update(const KVATI_FIELD_VALUE& v)
{
    uint16_t len = 0, count = 0;
    const char* data = nullptr;
    read(v, len, count, data);
    // The lengths are compared first, which lets one length serve both blocks. A different nested
    // field count alone is also a change.
    if (len == m_len && count == m_numFields && SameBytes(data, m_bytes.get(), len))
        return false;
    store(len, count, data);
    return true;
}

KVATI_FIELD_DESC KVATPBytesFieldValue::field() const
{
    KVATI_FIELD_DESC d = emptyDesc();
    // Without bytes the descriptor says so: a length beside a null pointer
    // would invite a read from null.
    const uint16_t len = m_bytes ? m_len : 0;
    if (type() == KVATUField::ByteStream) {
        d.value.stream.len = len;
        d.value.stream.numFields = m_bytes ? m_numFields : 0;
        d.value.stream.data = m_bytes.get();
    } else {
        d.value.buffer.len = len;
        d.value.buffer.data = m_bytes.get();
    }
    return d;
}

KVATPBufferField::KVATPBufferField(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPBytesFieldValue(id, KVATUField::Buffer, v)
{
}

KVATPBytestreamField::KVATPBytestreamField(unsigned int id, const KVATI_FIELD_VALUE& v)
    : KVATPBytesFieldValue(id, KVATUField::ByteStream, v)
{
}

// ---------------------------------------------------------------- output

KVATPMessage& operator<<(KVATPMessage& m, const KVATPFieldValue& v)
{
    // The field may refer to the bytes of `v`, which outlives it during this call.
    const KVATPField f(v.field());
    return m << f;
}

KVATUByteStream& operator<<(KVATUByteStream& s, const KVATPFieldValue& v)
{
    const KVATPField f(v.field());
    // Here the arrow runs from the constant field into the stream: the value is written, not read.
    f >> s;
    return s;
}

std::ostream& operator<<(std::ostream& os, const KVATPFieldValue& v)
{
    const KVATPField f(v.field());
    return os << f;
}
