#pragma once
// The line writer of the transaction-log printers: the descriptor printers
// and the connections' record printers write their body lines with it.
//
// A line is the indent, a label, an opening text (none, or "[" for labels
// that do not carry it), the value and its end ("]\n" unless the printer
// says otherwise). Values are written in the stream's default form (decimal,
// doubles with six significant digits) whatever the caller set; the stream's
// base, precision, fill and flags are put back after each value. The writer
// keeps no state: any thread may print into a stream of its own.
//
// A printer that has a kind of value of its own gives it a wrapper struct
// and a KVATIWriteValue overload beside that struct; the line writer finds
// it by argument-dependent lookup.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/name_map.h"
#include "utilities/text/string_value.h"
#include "utilities/wire/wire_field.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <type_traits>

// How a value is written. A plain const char* is a text whose null prints as
// "Not Specified"; these wrappers choose another form.

// A printable byte as itself; a control byte (the side codes are small
// numbers, a zeroed member is NUL) as its number, so the log stays text.
struct KVATILineChar {
    unsigned char c;
};
// A text as it is; null writes nothing.
struct KVATILineText {
    const char* text;
};
// "MM/DD/YY HH:MM:SS" of seconds since 1970, in gmt.
struct KVATILineTime {
    int32_t seconds;
};
// "MM/DD/CCYY" of a packed CCYYMMDD.
struct KVATILineDate {
    uint32_t packed;
};
// "HH:MM:SS.cc" of a packed HHMMSScc.
struct KVATILineClock {
    uint32_t packed;
};
// Lower-case hex digits without a prefix.
struct KVATILineHex {
    uint32_t value;
};
// "0x", then lower-case hex digits.
struct KVATILinePrefixedHex {
    uint32_t value;
};
// Two lower-case hex digits a byte; null data with a length prints as "Not
// Specified".
struct KVATILineBytes {
    const char* data;
    unsigned int length;
};
// Two lower-case hex digits a byte; null data writes nothing.
struct KVATILineBytesOrNothing {
    const char* data;
    unsigned int length;
};
// A code followed by its name: "5 : name".
struct KVATILineCoded {
    uint32_t code;
    const char* name;
};
// A field value read as its wire type; concealed values print as nothing.
struct KVATILineFieldValue {
    unsigned int type;
    const KVATI_FIELD_VALUE& value;
    bool concealed;
};

// One visit over the field types of a field value, for the writers of a
// value by its type (each in a format of its own): `write` is called with the
// type's tag and the member of the value that the type selects, with the tag
// alone for a type whose value the descriptor does not hold (Unknown, Empty,
// Int64, UInt64), and with KVATIOtherFieldType for a number that names no
// type. The visit answers what `write` answers.
template <KVATUField::FieldType type>
using KVATIFieldTypeTag = std::integral_constant<KVATUField::FieldType, type>;
// The bytes of a Buffer, an EncryptedString or a ByteStream; `fields` is the
// nested field count of a byte stream.
struct KVATIFieldBytes {
    const char* data;
    uint16_t length;
    uint16_t fields;
};
struct KVATIOtherFieldType {
    unsigned int type;
};

template <class Write>
decltype(auto) KVATIVisitFieldValue(unsigned int type, const KVATI_FIELD_VALUE& v, Write&& write)
{
    using F = KVATUField;
    switch (type) {
    case F::Unknown: return write(KVATIFieldTypeTag<F::Unknown>());
    case F::Int8: return write(KVATIFieldTypeTag<F::Int8>(), v.i8);
    case F::Byte: return write(KVATIFieldTypeTag<F::Byte>(), v.u8);
    case F::Int16: return write(KVATIFieldTypeTag<F::Int16>(), v.i16);
    case F::UInt16: return write(KVATIFieldTypeTag<F::UInt16>(), v.u16);
    case F::Int32: return write(KVATIFieldTypeTag<F::Int32>(), v.i32);
    case F::UInt32: return write(KVATIFieldTypeTag<F::UInt32>(), v.u32);
    case F::DateTime: return write(KVATIFieldTypeTag<F::DateTime>(), v.i32);
    case F::String: return write(KVATIFieldTypeTag<F::String>(), v.str);
    case F::Buffer:
        return write(KVATIFieldTypeTag<F::Buffer>(), KVATIFieldBytes{v.buffer.data, v.buffer.len, v.buffer.numFields});
    case F::Decimal: return write(KVATIFieldTypeTag<F::Decimal>(), v.d);
    case F::FixedDecimal: return write(KVATIFieldTypeTag<F::FixedDecimal>(), v.d);
    case F::EncryptedString:
        return write(KVATIFieldTypeTag<F::EncryptedString>(),
                     KVATIFieldBytes{v.buffer.data, v.buffer.len, v.buffer.numFields});
    case F::Date: return write(KVATIFieldTypeTag<F::Date>(), v.u32);
    case F::Time: return write(KVATIFieldTypeTag<F::Time>(), v.u32);
    case F::ByteStream:
        return write(KVATIFieldTypeTag<F::ByteStream>(),
                     KVATIFieldBytes{v.stream.data, v.stream.len, v.stream.numFields});
    case F::Enumerated: return write(KVATIFieldTypeTag<F::Enumerated>(), v.u32);
    case F::Empty: return write(KVATIFieldTypeTag<F::Empty>());
    case F::Int64: return write(KVATIFieldTypeTag<F::Int64>());
    case F::UInt64: return write(KVATIFieldTypeTag<F::UInt64>());
    default: return write(KVATIOtherFieldType{type});
    }
}

// Sets the stream's default form for one value and puts the caller's
// format back when it ends.
class OMBX_EXPORT KVATILineFormat {
public:
    explicit KVATILineFormat(std::ostream& os);
    ~KVATILineFormat();
    KVATILineFormat(const KVATILineFormat&) = delete;
    KVATILineFormat& operator=(const KVATILineFormat&) = delete;

private:
    std::ostream& m_os;
    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
    char m_fill;
};

// The value writers; each writes in the stream's current form.
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, const char* text);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, const KVATUString& text);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, uint32_t value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, int32_t value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, double value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineChar value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineText value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineTime value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineDate value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineClock value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineHex value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILinePrefixedHex value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineBytes value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineBytesOrNothing value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, KVATILineCoded value);
OMBX_EXPORT void KVATIWriteValue(std::ostream& os, const KVATILineFieldValue& field);

// "MM/DD/YY HH:MM:SS" of seconds since 1970 in gmt, the text of a
// KVATILineTime, into text (KVATIGmtTimeLength bytes, no zero); answers its
// length.
constexpr std::size_t KVATIGmtTimeLength = 17;
OMBX_EXPORT std::size_t KVATIFormatGmtTime(char* text, int32_t seconds);

// Writes one value in the default form and puts the stream's format back.
template <class V>
void KVATIWriteDefault(std::ostream& os, const V& value)
{
    KVATILineFormat format(os);
    KVATIWriteValue(os, value);
}

// A name map over a narrower argument than the member holds: a value that
// does not fit is unknown rather than the name of its truncated value.
template <typename T>
const char* KVATINarrowName(const char* (*map)(T), uint32_t value)
{
    if (value > static_cast<uint32_t>(static_cast<T>(~T(0))))
        return KVATPNameMap::sm_szUnknown;
    return map(static_cast<T>(value));
}

// Writes the lines of one printer at one indent.
class KVATIDescriptorLines {
public:
    // `open` is written after each label: "" when the labels carry their
    // own "[", "[" when they do not.
    KVATIDescriptorLines(std::ostream& os, const char* indent, const char* open = "")
        : m_os(os), m_indent(indent), m_open(open)
    {
    }

    template <class V>
    void operator()(const char* label, const V& value, const char* end = "]\n")
    {
        m_os << m_indent << label << m_open;
        KVATIWriteDefault(m_os, value);
        m_os << end;
    }
    // The line of a text that is set (not null).
    void IfSet(const char* label, const char* text)
    {
        if (text != nullptr)
            (*this)(label, text);
    }
    // A line of its own, with the indent.
    void Text(const char* text) { m_os << m_indent << text; }

    std::ostream& os() const { return m_os; }
    const char* indent() const { return m_indent; }

private:
    std::ostream& m_os;
    const char* m_indent;
    const char* m_open;
};
