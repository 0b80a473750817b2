/*
 * Turns single descriptor values into the text of transaction-log lines. KVATILineFormat saves the
 * caller's stream format and resets it, a KVATIWriteValue overload picked by the value's type
 * writes the text, and the destructor restores the format. A typed field takes one step more:
 * KVATIVisitFieldValue selects the member its type number names and hands it to LineForm, which
 * mostly calls back into the same overloads. Nothing is kept between calls except the format held
 * by a KVATILineFormat while it lives.
 */
#include "engine/common/descriptor_lines.h"

#include "engine/common/descriptor_printers.h"
#include "protocol/core/name_map.h"
#include "utilities/text/dump_buffer.h"
#include "utilities/text/time_value.h"

#include <cstdio>

using NameMap = KVATPNameMap;

const char* const KVATIUtil::indent = "\t\t";

KVATUString KVATIUtil::PrintTimeAsString(int32_t seconds, KVATUTime::Zone_e zone)
{
    return KVATUTime(seconds).AsString(KVATUTime::dateAndTime, zone, false);
}

KVATUString KVATIUtil::PrintCFTime(unsigned int packed)
{
    KVATUString text;
    // Splits the decimal digits by division: 14305925 gives 14, 30, 59 and 25, so "14:30:59.25".
    // The ranges are not checked, and 2.2 is a minimum, so an hour part above 99 widens the text.
    OMBXFormatString(text, "%2.2u:%2.2u:%2.2u.%2.2u", packed / 1000000u, (packed % 1000000u) / 10000u,
                     (packed % 10000u) / 100u, packed % 100u);
    return text;
}

KVATUString KVATIUtil::PrintCFDate(unsigned int packed)
{
    KVATUString text;
    // 20240315 gives month 3, day 15 and year 2024, so "03/15/2024"; zero prints as "00/00/0000".
    OMBXFormatString(text, "%2.2u/%2.2u/%4.4u", (packed % 10000u) / 100u, packed % 100u, packed / 10000u);
    return text;
}

bool KVATIUtil::IsValidActionType(unsigned char action) { return action >= 1 && action <= 18; }

bool KVATIUtil::IsEnergyHolidayIncluded(unsigned char flag) { return flag != 0; }

bool KVATIUtil::IsValidServiceType(unsigned char type) { return type == 1 || type == 2; }

bool KVATIUtil::IsValidServiceTypeStatus(unsigned char status) { return IsValidServiceType(status); }

// The caller's format is saved in the initializer list, before the body overwrites it.
KVATILineFormat::KVATILineFormat(std::ostream& os)
    : m_os(os), m_flags(os.flags()), m_precision(os.precision()), m_fill(os.fill())
{
    os.flags(std::ios_base::dec | std::ios_base::skipws);
    os.precision(6);
    os.fill(' ');
    // Drops a pending setw, which would otherwise pad the first piece of the value. The destructor
    // does not bring the width back.
    os.width(0);
}

KVATILineFormat::~KVATILineFormat()
{
    m_os.flags(m_flags);
    m_os.precision(m_precision);
    m_os.fill(m_fill);
}

namespace {

// The value must be below 100, or the first character is no longer a digit. No terminator is
// written.
void TwoDigits(char* at, unsigned int value)
{
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

void WriteGmtTime(std::ostream& os, int32_t seconds)
{
    char text[KVATIGmtTimeLength];
    // An unformatted write takes an explicit length, so the text needs no terminator and the
    // stream's width and fill do not touch it.
    os.write(text, static_cast<std::streamsize>(KVATIFormatGmtTime(text, seconds)));
}

}  // namespace

// Worked out from the days since 1970 without a calendar call: every record
// of an order carries several of them.
std::size_t KVATIFormatGmtTime(char* text, int32_t seconds)
{
    const int64_t total = seconds;
    int64_t days = total / 86400;
    int64_t rest = total % 86400;
    // Division truncates toward zero, so times before 1970 leave a negative rest. For -1 second,
    // days goes from 0 to -1 and rest becomes 86399, giving 12/31/69 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // The civil date of a day count, in 400-year eras from 0000-03-01.
    const int64_t shifted = days + 719468;
    const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
    const unsigned int dayOfEra = static_cast<unsigned int>(shifted - era * 146097);
    // Takes out the leap days before dividing by 365: one per 1460 days, given back per century,
    // and the era's last day held in its final year. For 0 seconds shifted is 719468, era 4,
    // dayOfEra 135080 and yearOfEra 369.
    const unsigned int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Counting from March puts the leap day last, so month starts never move, and five months in a
    // row span 153 days. Day 306 gives index 10 and day 1, which is January 1.
    const unsigned int monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned int day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned int month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    // January and February close the March-based year, so they belong to the next civil year: 369
    // + 1600 + 1 is 1970.
    int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    year %= 100;
    if (year < 0)
        year += 100;
    const unsigned int inDay = static_cast<unsigned int>(rest);
    TwoDigits(text, month);
    text[2] = '/';
    TwoDigits(text + 3, day);
    text[5] = '/';
    TwoDigits(text + 6, static_cast<unsigned int>(year));
    text[8] = ' ';
    TwoDigits(text + 9, inDay / 3600);
    text[11] = ':';
    TwoDigits(text + 12, inDay % 3600 / 60);
    text[14] = ':';
    TwoDigits(text + 15, inDay % 60);
    return KVATIGmtTimeLength;
}

void KVATIWriteValue(std::ostream& os, const char* text) { os << NameMap::GetPrintString(text); }
void KVATIWriteValue(std::ostream& os, const KVATUString& text) { os << text; }
void KVATIWriteValue(std::ostream& os, uint32_t value) { os << value; }
void KVATIWriteValue(std::ostream& os, int32_t value) { os << value; }
void KVATIWriteValue(std::ostream& os, double value) { os << value; }
void KVATIWriteValue(std::ostream& os, KVATILineChar value)
{
    if (value.c >= 0x20 && value.c < 0x7F)
        os << static_cast<char>(value.c);
    else
        os << static_cast<unsigned int>(value.c);
}
void KVATIWriteValue(std::ostream& os, KVATILineText value) { os << (value.text != nullptr ? value.text : ""); }
void KVATIWriteValue(std::ostream& os, KVATILineTime value) { WriteGmtTime(os, value.seconds); }
void KVATIWriteValue(std::ostream& os, KVATILineDate value) { os << KVATIUtil::PrintCFDate(value.packed); }
void KVATIWriteValue(std::ostream& os, KVATILineClock value) { os << KVATIUtil::PrintCFTime(value.packed); }
void KVATIWriteValue(std::ostream& os, KVATILineHex value)
{
    char text[16];
    // Formatting apart from the stream leaves its base alone; eight digits and the terminator are
    // the most a 32-bit value needs.
    std::snprintf(text, sizeof text, "%x", value.value);
    os << text;
}
// The stream stays in hex afterwards. KVATIWriteDefault restores the base; after a direct call,
// later integers would print in hex too.
void KVATIWriteValue(std::ostream& os, KVATILinePrefixedHex value) { os << "0x" << std::hex << value.value; }
void KVATIWriteValue(std::ostream& os, KVATILineBytes value)
{
    // Null data with a zero length passes on to the dump and is not reported as unspecified.
    if (value.data == nullptr && value.length != 0) {
        os << NameMap::sm_szNotSpecified;
        return;
    }
    KVATUDumpBuffer::writeHexPairs(os, value.data, value.length);
}
void KVATIWriteValue(std::ostream& os, KVATILineBytesOrNothing value)
{
    if (value.data == nullptr)
        return;
    KVATUDumpBuffer::writeHexPairs(os, value.data, value.length);
}
// The name is streamed as it is, so it must not be null.
void KVATIWriteValue(std::ostream& os, KVATILineCoded value) { os << value.code << " : " << value.name; }
namespace {

// The line writer's form of a value by its type.
struct LineForm {
    template <KVATUField::FieldType type>
    using Tag = KVATIFieldTypeTag<type>;
    using F = KVATUField;

    std::ostream& os;

    // The cast keeps the bit pattern, so -1 prints as 255 and not as a negative number.
    void operator()(Tag<F::Int8>, int8_t v) { KVATIWriteValue(os, KVATILineChar{static_cast<unsigned char>(v)}); }
    void operator()(Tag<F::Byte>, uint8_t v) { KVATIWriteValue(os, KVATILineChar{v}); }
    void operator()(Tag<F::Int16>, int16_t v) { KVATIWriteValue(os, static_cast<int32_t>(v)); }
    void operator()(Tag<F::UInt16>, uint16_t v) { KVATIWriteValue(os, static_cast<uint32_t>(v)); }
    void operator()(Tag<F::Int32>, int32_t v) { KVATIWriteValue(os, v); }
    void operator()(Tag<F::UInt32>, uint32_t v) { KVATIWriteValue(os, v); }
    void operator()(Tag<F::DateTime>, int32_t seconds)
    {
        // Local time here, unlike KVATILineTime, which prints gmt.
        os << KVATUTime(seconds).AsString(KVATUTime::dateAndTime, KVATUTime::local, false);
    }
    void operator()(Tag<F::String>, const char* text) { KVATIWriteValue(os, text); }
    void operator()(Tag<F::Buffer>, KVATIFieldBytes b) { Bytes(b); }
    // The stored bytes appear in hex like a plain buffer; only the concealed flag, tested before
    // the visit, holds them back.
    void operator()(Tag<F::EncryptedString>, KVATIFieldBytes b) { Bytes(b); }
    void operator()(Tag<F::Decimal>, double d) { KVATIWriteValue(os, d); }
    void operator()(Tag<F::FixedDecimal>, double d) { KVATIWriteValue(os, d); }
    void operator()(Tag<F::Date>, uint32_t packed) { KVATIWriteValue(os, KVATILineDate{packed}); }
    void operator()(Tag<F::Time>, uint32_t packed) { KVATIWriteValue(os, KVATILineClock{packed}); }
    void operator()(Tag<F::ByteStream>, KVATIFieldBytes s)
    {
        // Closes the bracket the line's label opened and opens a second one, which the line's end
        // then closes: "[fields 2] [0a0b(2 bytes)]".
        os << "fields " << s.fields << "] [";
        Bytes(s);
    }
    // Enumerated, the types without a value here and the numbers of no type.
    template <class... Unwritten>
    void operator()(const Unwritten&...)
    {
        // The overloads above win only when their parameter types match exactly. If one needed a
        // conversion, this template would be chosen instead and the value would silently print as
        // unsupported.
        os << "type not supported";
    }

    void Bytes(KVATIFieldBytes b)
    {
        KVATIWriteValue(os, KVATILineBytes{b.data, b.length});
        // The count follows even when the data is null, as in "Not Specified(5 bytes)".
        os << '(' << b.length << " bytes)";
    }
};

}  // namespace

void KVATIWriteValue(std::ostream& os, const KVATILineFieldValue& field)
{
    // Returns before the value is read. The line writer still writes the label and end, so a
    // concealed field shows as an empty pair of brackets.
    if (field.concealed)
        return;
    KVATIVisitFieldValue(field.type, field.value, LineForm{os});
}
