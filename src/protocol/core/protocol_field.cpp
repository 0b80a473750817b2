/*
 * Moves field values between the wire field's storage and the layouts of the public interface, and
 * reads, compares and prints them. Constructors and factories fill the id, type and value storage
 * inherited from KVATUField; the conversions, accessors and comparison then switch on that type to
 * pick the storage member, so the two must be set together. Texts and byte ranges travel as
 * pointers, and ownership is touched only where ReleaseOwnBytes gives it up. Both log operators go
 * through the stream operator and so share its masking.
 */
#include "protocol/core/protocol_field.h"

#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

namespace {

std::string PrintedText(const KVATPField& f)
{
    std::ostringstream text;
    text << f;
    return text.str();
}

// Zero length counts as equal before the pointers are looked at, so a null and a non-null empty
// range match. With a length, two nulls match and a single null does not; memcmp then gets two
// non-null pointers.
bool SameBytes(const char* a, const char* b, unsigned int len)
{
    if (len == 0)
        return true;
    if (!a || !b)
        return a == b;
    return std::memcmp(a, b, len) == 0;
}

}  // namespace

KVATPField::KVATPField(int id, KVATUDataBuf& b) : KVATUField(id, b.data, b.len, false, KVATUField::Buffer) {}

// The base constructor receives just the id; type and value are stored here. Signed and unsigned
// types of one width share a member because the bits are kept, not the number: an Int16 of -2 goes
// in as u16 65534, and ValueInt32Safe reads it back through i16 as -2.
KVATPField::KVATPField(const KVATI_FIELD_DESC& d) : KVATUField(static_cast<int>(d.id))
{
    m_type = d.type;
    const KVATI_FIELD_VALUE& v = d.value;
    switch (d.type) {
    case KVATUField::Int8:
    case KVATUField::Byte: m_value.u8 = v.u8; break;
    case KVATUField::Int16:
    case KVATUField::UInt16: m_value.u16 = v.u16; break;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime: m_value.u32 = v.u32; break;
    case KVATUField::String: m_value.str = v.str; break;  // a null text packs as ""
    case KVATUField::Buffer:
        // No bytes behind a null pointer, whatever length the caller left.
        m_value.buffer.data = v.buffer.data;
        m_value.buffer.len = v.buffer.data ? v.buffer.len : 0;
        break;
    case KVATUField::Decimal: m_value.d = v.d; break;
    case KVATUField::ByteStream:
        m_value.stream.data = v.stream.data;
        m_value.stream.len = m_value.stream.origLen = v.stream.data ? v.stream.len : 0;
        m_value.stream.numFields = v.stream.data ? v.stream.numFields : 0;
        break;
    default: break;  // no value in the interface: an empty field of that type byte
    }
}

KVATPField KVATPField::Char(int id, char v) { return KVATPField(id, v); }
KVATPField KVATPField::Byte(int id, unsigned char v) { return KVATPField(id, v); }
KVATPField KVATPField::Int16(int id, short v) { return KVATPField(id, v); }
KVATPField KVATPField::UInt16(int id, unsigned short v) { return KVATPField(id, v); }
KVATPField KVATPField::Int32(int id, int v, FieldType t) { return KVATPField(id, v, t); }
KVATPField KVATPField::String(int id, char* s, FieldType t) { return KVATPField(id, static_cast<const char*>(s), t); }
KVATPField KVATPField::String(int id, const char* s, FieldType t) { return KVATPField(id, s, t); }
KVATPField KVATPField::UInt32(int id, unsigned int v, FieldType t) { return KVATPField(id, v, t); }
KVATPField KVATPField::Int64(int id, long long v, FieldType t) { return KVATPField(id, v, t); }
KVATPField KVATPField::UInt64(int id, unsigned long long v, FieldType t) { return KVATPField(id, v, t); }
KVATPField KVATPField::DateTime(int id, long seconds) { return KVATPField(id, seconds); }
KVATPField KVATPField::Decimal(int id, double v, FieldType t) { return KVATPField(id, v, t); }
KVATPField KVATPField::DecimalCategory(int id, double v, KVATUField::DecimalCategory c, FieldType t)
{
    return KVATPField(id, v, c, t);
}
KVATPField KVATPField::Buffer(int id, char* data, unsigned short len, bool encrypt, FieldType t)
{
    return KVATPField(id, static_cast<const char*>(data), len, encrypt, t);
}
KVATPField KVATPField::Buffer(int id, const char* data, unsigned short len, bool encrypt, FieldType t)
{
    return KVATPField(id, data, len, encrypt, t);
}
KVATPField KVATPField::DataBuffer(int id, KVATUDataBuf& b) { return KVATPField(id, b); }
KVATPField KVATPField::DataBuffer(int id, KVATUByteStream& s, KVATUField::FieldCompressionType c)
{
    return KVATPField(id, s, c);
}

KVATI_FIELD_VALUE KVATPField::Value() const
{
    KVATI_FIELD_VALUE v;
    // Clearing all bytes first gives whatever the type does not fill a defined value. The default
    // branch depends on it: an Int64 field answers with zeros.
    std::memset(&v, 0, sizeof v);
    switch (Type()) {
    case KVATUField::Int8:
    case KVATUField::Byte: v.u8 = m_value.u8; break;
    case KVATUField::Int16:
    case KVATUField::UInt16: v.u16 = m_value.u16; break;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime:
    case KVATUField::Date:
    case KVATUField::Time:
    case KVATUField::Enumerated: v.u32 = m_value.u32; break;
    case KVATUField::String: v.str = m_value.str; break;
    case KVATUField::Buffer:
        v.buffer.len = m_value.buffer.len;
        v.buffer.data = m_value.buffer.data;
        break;
    case KVATUField::Decimal: v.d = m_value.d; break;
    case KVATUField::FixedDecimal: {
        // The eight bytes as the fixed decimal holds them: category, decimal
        // places, two zero bytes, the 32-bit scaled value.
        unsigned char bytes[8] = {m_value.fixed.category, m_value.fixed.decimals, 0, 0, 0, 0, 0, 0};
        // The scaled value goes to offset 4 in the machine's own byte order. Category 2, 3 decimal
        // places and value 1500 give the bytes 2, 3, 0, 0 and then the four bytes of 1500.
        std::memcpy(bytes + 4, &m_value.fixed.value, sizeof m_value.fixed.value);
        std::memcpy(&v, bytes, sizeof bytes);
        break;
    }
    case KVATUField::ByteStream:
        v.stream.len = m_value.stream.len;
        v.stream.numFields = m_value.stream.numFields;
        v.stream.data = m_value.stream.data;
        break;
    default: break;  // no interface value (Int64 and UInt64 included)
    }
    return v;
}

// Takes the low half of a 32-bit value instead of refusing it: 70000 is 0x11170, so the answer is
// 0x1170, or 4464. The switch sees flag bits too, so a type byte that carries one ends in the
// default branch.
unsigned short KVATPField::ValueUInt16Safe() const
{
    switch (TypeByte()) {
    case KVATUField::Int16:
    case KVATUField::UInt16: return m_value.u16;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime: return static_cast<unsigned short>(m_value.u32 & 0xFFFFu);
    default: return 0;
    }
}

// The same 16 bits read as signed: 40000 comes back as -25536.
short KVATPField::ValueInt16Safe() const { return static_cast<short>(ValueUInt16Safe()); }

// Still enciphered bytes are no text: they answer as a field without one.
const char* KVATPField::ValueStringSafe() const
{
    if (Type() == KVATUField::String && !IsEncrypted() && m_value.str)
        return m_value.str;
    return "";
}

// No length comes with the pointer, and the bytes need not end in a zero. The fallback is a single
// zero byte, so the field's own length must not be applied to it.
const char* KVATPField::ValueBufferSafe() const
{
    if (IsEncrypted())
        return "";
    if (Type() == KVATUField::Buffer && m_value.buffer.data)
        return m_value.buffer.data;
    if (Type() == KVATUField::ByteStream && !IsCompressed() && m_value.stream.data)
        return m_value.stream.data;
    return "";
}

// Clearing both members ends the field's ownership, so a second call returns null. The value still
// points into the released block, which must stay allocated for as long as the field is read.
char* KVATPField::ReleaseOwnBytes()
{
    char* own = m_own;
    m_own = nullptr;
    m_ownSize = 0;
    return own;
}

bool operator==(const KVATPField& a, const KVATPField& b)
{
    if (a.Type() != b.Type() || a.Id() != b.Id())
        return false;
    const KVATUDataRep& x = a.Data();
    const KVATUDataRep& y = b.Data();
    switch (a.Type()) {
    case KVATUField::Int8:
    case KVATUField::Byte: return x.u8 == y.u8;
    case KVATUField::Int16:
    case KVATUField::UInt16: return x.u16 == y.u16;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime:
    case KVATUField::Date:
    case KVATUField::Time:
    case KVATUField::Enumerated: return x.u32 == y.u32;
    case KVATUField::Decimal: return x.d == y.d;
    // A null text equals nothing, not even another null text; the test also keeps strcmp away from
    // null pointers.
    case KVATUField::String: return x.str && y.str && std::strcmp(x.str, y.str) == 0;
    case KVATUField::Buffer:
        return x.buffer.len == y.buffer.len && SameBytes(x.buffer.data, y.buffer.data, x.buffer.len);
    case KVATUField::ByteStream:
        // Field counts and compression are not compared.
        return x.stream.len == y.stream.len && SameBytes(x.stream.data, y.stream.data, x.stream.len);
    case KVATUField::Empty: return true;
    default: return false;  // no comparable value (FixedDecimal, Int64, UInt64, ...)
    }
}

// The cast picks the base class's operator; without it this overload would choose itself and
// recurse without end.
std::ostream& operator<<(std::ostream& os, const KVATPField& f) { return os << static_cast<const KVATUField&>(f); }

KVATUErrLog& operator<<(KVATUErrLog& log, const KVATPField& f)
{
    // Formatted first, then written in one piece under the log's own lock.
    return log << PrintedText(f).c_str();
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATPField& f) { return log << PrintedText(f).c_str(); }
