/*
 * Turns pairs of field id and wire type, each with a raw union value, into display text and
 * compares it with the expected text. Small builders set one member of a KVATI_FIELD_VALUE over a
 * filler pattern, the rows of kCases combine such values with an id, a type and a flag, and the
 * first test walks the table. Rows with an unmapped id also go through the function that knows no
 * id, so the two entry points must agree there. The remaining tests check a run of bit-mask ids
 * and compare KVATPIsConcealedField with the field names in four dictionary parts.
 */
#include "protocol/core/field_interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "api/ombx_api.h"
#include "protocol/core/field_dictionary.h"

namespace {

// Values start filled with a pattern, so a read of a wider member than the one
// the type names shows up as a wrong text.
KVATI_FIELD_VALUE Filled()
{
    // With 0xA5 in each byte, U16(1) leaves the upper half of u32 as 0xA5A5. A 32-bit read on a
    // little-endian machine would then see 0xA5A50001 and miss the map entry for 1.
    KVATI_FIELD_VALUE value;
    std::memset(&value, 0xA5, sizeof value);
    return value;
}
// Sets one byte only. I8(-1) stores 0xFF, which a low-byte map must take as 255, an unlisted
// value, hence the text Unknown in the table.
KVATI_FIELD_VALUE I8(int8_t v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.i8 = v;
    return value;
}
KVATI_FIELD_VALUE U8(uint8_t v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.u8 = v;
    return value;
}
KVATI_FIELD_VALUE I16(int16_t v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.i16 = v;
    return value;
}
KVATI_FIELD_VALUE U16(uint16_t v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.u16 = v;
    return value;
}
KVATI_FIELD_VALUE I32(int32_t v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.i32 = v;
    return value;
}
KVATI_FIELD_VALUE U32(uint32_t v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.u32 = v;
    return value;
}
KVATI_FIELD_VALUE D(double v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.d = v;
    return value;
}
// Stores the pointer, not a copy, so the text must live as long as the table does. A null pointer
// is passed on as it is, which one row relies on.
KVATI_FIELD_VALUE Str(const char* v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.str = v;
    return value;
}
// The length comes from strlen, so v must be non-null and end in a zero byte. Buf("abc") gives
// length 3 and keeps pointing at the caller's text.
KVATI_FIELD_VALUE Buf(const char* v)
{
    KVATI_FIELD_VALUE value = Filled();
    value.buffer.len = static_cast<uint16_t>(std::strlen(v));
    value.buffer.numFields = 0;
    value.buffer.data = v;
    return value;
}

// Must stay above kCases: a row stores the c_str() pointer of this string, and objects at
// namespace scope in one source file are initialised in the order of their definitions. The string
// is never changed, so that pointer stays valid.
const std::string kLongText(600, 'x');

// An id that no map interprets: its value is shown by its wire type.
constexpr unsigned int kPlain = 12345;

// One call and its expected text. The type is given apart from the id because it may disagree with
// what the id's map expects, and an empty expected text means that nothing is shown.
struct Case {
    const char* what;
    unsigned int id;
    unsigned int type;
    KVATI_FIELD_VALUE value;
    // True asks for symbolic names joined by a bar, such as PI_BID|PI_BUY, instead of readable
    // ones joined by a comma. Some rows set it on maps that ignore it.
    bool symbolic;
    std::string expected;
};

// The type column holds raw wire codes. Masking examples: 0x0102 under a low-byte map is read as 2
// and gives ASK, 0x10003 under a 16-bit map is read as 3 and gives Approved, but 0x10002 under a
// 32-bit map keeps all its bits and is Unknown. Decimals below a million show six digits, so
// 999999.5 rounds to 1e+06. From a million on up to 22 digits are shown: 1e21 has exactly 22 and
// is written out, while 1e22 needs 23 and keeps its exponent.
const Case kCases[] = {
    // Value maps, by the part of the value they read.
    {"low byte map", 65299, 2, U8(2), false, "ASK"},
    {"low byte of a wider integer", 65299, 6, U32(0x0102), false, "ASK"},
    {"low byte of a sign-extended int8", 65299, 1, I8(-1), false, "Unknown"},
    {"low 16 bits map", 64344, 4, U16(4), false, "Checked Out"},
    {"low 16 bits of a uint32", 64344, 6, U32(0x10003), false, "Approved"},
    {"low 16 bits of a negative int16", 64344, 3, I16(-1), false, "Unknown"},
    {"32-bit map", 73, 6, U32(2), false, "DECIMAL D4"},
    {"32-bit map, unlisted value", 73, 6, U32(0x10002), false, "Unknown"},
    {"32-bit map given a uint16 reads only the uint16", 64725, 4, U16(1), false, "Single Name CDS"},
    {"32-bit map given an enumerated", 64725, 16, U32(2), false, "Index basket CDS"},
    {"value map listing 0", 678, 6, U32(0), false, "Not Specified"},
    {"formatter", 64324, 6, U32(3), false, "Application System"},
    // Bit-mask maps that follow the caller.
    {"mask, readable", 360, 6, U32(0x3), false, "PI Bid, PI Buy"},
    {"mask, symbolic", 360, 6, U32(0x3), true, "PI_BID|PI_BUY"},
    {"mask zero text", 369, 6, U32(0), false, "None"},
    {"16-bit mask drops the high half", 31, 6, U32(0x10001), false, "Bid"},
    {"16-bit mask zero text, symbolic", 226, 4, U16(0), true, "STATE_NO_MARKET"},
    // Bit-mask maps that always show readable texts.
    {"readable always ignores symbolic", 65322, 6, U32(0x9), true, "Limit, All-Or-None"},
    {"readable always, 16 bits", 64296, 4, U16(0x3), true, "Submit, Quote"},
    {"readable always, zero text", 64296, 6, U32(0x10000), true, "Access Denied"},
    {"same map, caller's flag on another id", 65286, 6, U32(0x9), true, "MARKET_LIMIT_PRICE|MARKET_ALL_OR_NONE"},
    // A mapped id whose value has another wire type is shown by that type.
    {"decimal for a mapped id", 678, 10, D(2.5), false, "2.5"},
    {"string for a mapped id", 65299, 8, Str("2"), false, "2"},
    {"datetime for a mapped id", 65299, 7, I32(0), false, "01/01/70 00:00:00"},
    {"date for a mapped id", 73, 13, I32(20240131), false, "20240131"},
    {"buffer for a mapped id", 360, 9, Buf("abc"), true, ""},
    {"unknown type for a mapped id", 65299, 19, U8(2), false, ""},
    // Secrets are never shown, whatever the type says.
    {"password as a string", 0xFF02, 8, Str("secret"), false, ""},
    {"new password as a string", 0xFFA5, 8, Str("secret"), false, ""},
    {"confirmed password as a string", 0xFFA6, 8, Str("secret"), false, ""},
    {"password hint as a string", 0xFB94, 8, Str("secret"), false, ""},
    {"enciphered property name as a string", 0xFB45, 8, Str("secret"), false, ""},
    {"enciphered property value as a string", 0xFB46, 8, Str("secret"), false, ""},
    {"enciphered property value list as a string", 0xFB47, 8, Str("secret"), false, ""},
    {"enciphered type flag on a string", kPlain, 0x88, Str("secret"), false, ""},
    {"encrypted string type", kPlain, 12, Str("secret"), false, ""},
    // Plain ids, by wire type.
    {"unknown id, uint32", kPlain, 6, U32(7), false, "7"},
    {"unknown id, type 19", kPlain, 19, U32(7), false, ""},
    {"int8", kPlain, 1, U8(0xFF), false, "-1"},
    {"byte", kPlain, 2, U8(0xFF), false, "255"},
    {"int16", kPlain, 3, U16(0xFFFF), false, "-1"},
    {"int16 negative", kPlain, 3, I16(-300), false, "-300"},
    {"uint16", kPlain, 4, U16(0xFFFF), false, "65535"},
    {"int32", kPlain, 5, I32(-5), false, "-5"},
    {"uint32", kPlain, 6, U32(0xFFFFFFFFu), false, "4294967295"},
    {"datetime epoch", kPlain, 7, I32(0), false, "01/01/70 00:00:00"},
    {"datetime", kPlain, 7, I32(1700000000), false, "11/14/23 22:13:20"},
    {"datetime before 1970", kPlain, 7, I32(-1), false, "12/31/69 23:59:59"},
    {"string", kPlain, 8, Str("EUR 5Y"), false, "EUR 5Y"},
    {"null string", kPlain, 8, Str(nullptr), false, ""},
    {"long string is not cut", kPlain, 8, Str(kLongText.c_str()), false, kLongText},
    {"buffer", kPlain, 9, Buf("abc"), false, ""},
    {"decimal half", kPlain, 10, D(0.5), false, "0.5"},
    {"decimal just inside the %g range", kPlain, 10, D(999999.5), false, "1e+06"},
    {"decimal million", kPlain, 10, D(1000000.0), false, "1000000"},
    {"decimal minus million", kPlain, 10, D(-1000000.0), false, "-1000000"},
    {"decimal large", kPlain, 10, D(2500000.0), false, "2500000"},
    {"decimal large with fraction", kPlain, 10, D(1234567.25), false, "1234567.25"},
    {"decimal large, 22 digits", kPlain, 10, D(1234567.1), false, "1234567.100000000093132"},
    {"decimal keeps integer zeros", kPlain, 10, D(1e21), false, "1000000000000000000000"},
    {"decimal keeps the exponent", kPlain, 10, D(1e22), false, "1e+22"},
    {"decimal not a number", kPlain, 10, D(std::numeric_limits<double>::quiet_NaN()), false, "nan"},
    {"fixed decimal", kPlain, 11, D(1234567.25), false, "1234567.25"},
    {"date", kPlain, 13, I32(20240131), false, "20240131"},
    {"time", kPlain, 14, I32(235959), false, "235959"},
    {"byte stream", kPlain, 15, Buf("abc"), false, ""},
    {"enumerated", kPlain, 16, I32(-1), false, "-1"},
    {"none", kPlain, 17, U32(1), false, ""},
    {"int64 code", kPlain, 0, U32(1), false, ""},
    {"uint64 code", kPlain, 18, U32(1), false, ""},
};

// Uses EXPECT rather than ASSERT, so a failing row does not stop the rows after it.
TEST(FieldInterpreter, ShowsEachValueThroughItsMapOrItsWireType)
{
    for (const Case& c : kCases) {
        // Adds the row's label to a failure message, which would otherwise show just the two
        // texts.
        SCOPED_TRACE(c.what);
        // Copying into std::string makes the comparison one of contents, and the copy is taken
        // while the object returned by the call still exists.
        EXPECT_EQ(std::string(KVATPNameMap::InterpretedFieldValueString(c.id, c.type, c.value, c.symbolic).c_str()),
                  c.expected);
        // The default function receives no id, so it can know neither a map nor a concealed field
        // and is comparable only where the id adds nothing. The kPlain rows with type 0x88 or 12
        // do reach it, so it has to hide those values from the type alone.
        if (c.id == kPlain && !KVATPIsConcealedField(c.id)) {
            EXPECT_EQ(std::string(KVATPNameMap::DefaultInterpretedFieldValueString(c.type, c.value).c_str()),
                      c.expected);
        }
    }
}

// Covers the ten ids 360 to 369, both ends included, whereas the table samples only 360 and 369.
// Each must have a text for zero and share the names of the two lowest bits: 0x3 is 0x1 and 0x2,
// giving two names.
TEST(FieldInterpreter, MarketStateExtensionsShowNoneForZero)
{
    for (unsigned int id = 360; id <= 369; ++id) {
        SCOPED_TRACE(id);
        EXPECT_STREQ(KVATPNameMap::InterpretedFieldValueString(id, 6, U32(0), false).c_str(), "None");
        EXPECT_STREQ(KVATPNameMap::InterpretedFieldValueString(id, 6, U32(0x3), false).c_str(), "PI Bid, PI Buy");
    }
}

// The concealed ids are the password fields and the enciphered property fields
// of the protocol dictionary, and every password field of the dictionary that
// holds the password itself is concealed.
TEST(FieldInterpreter, ConcealsExactlyThePasswordAndEncipheredFields)
{
    // Counts the names judged secret, not the ids found concealed. Together with the final check
    // it stops the test from passing when the dictionary parts are empty or a secret field has
    // been dropped from them.
    int concealed = 0;
    for (const KVATPFieldDictionary& part :
         {KVATPFieldDictionary::ProtocolPart2Fields(), KVATPFieldDictionary::ProtocolPart6Fields(),
          KVATPFieldDictionary::MarketDataPart1Fields(), KVATPFieldDictionary::MarketDataPart7Fields()}) {
        for (const KVATPFieldDictionaryEntry& entry : part) {
            // A std::string makes the comparisons below compare text rather than pointers.
            const std::string name = entry.name;
            // The four password names must match in full, so another name that merely contains
            // PASSWORD is expected to stay visible. The _ENCRYPTED part may stand anywhere in a
            // name.
            const bool secret = name == "PASSWORD" || name == "NEW_PASSWORD" || name == "CONFIRMED_PASSWORD" ||
                                name == "PASSWORD_HINT" || name.find("_ENCRYPTED") != std::string::npos;
            // Works in both directions: a secret field that is not concealed fails, and so does an
            // ordinary field that is.
            EXPECT_EQ(KVATPIsConcealedField(entry.id), secret) << name;
            concealed += secret ? 1 : 0;
        }
    }
    // Four password names and three names with _ENCRYPTED. A new secret field in one of these
    // parts needs this number raised as well as its id concealed.
    EXPECT_EQ(concealed, 7);
}

}  // namespace
