/*
 * Pins down how a KVATUField is built, packed with >>, read with <<, enciphered, compressed,
 * copied and printed. Most tests build a field, pack it into a KVATUByteStream, compare the bytes
 * with a literal layout and read them back through an ExactStream. Failures are caught with
 * ErrorOf and compared by code and text, together with the stream position and field count, which
 * a refused call must leave alone. The last tests run the ordinary operators beside the general
 * helpers of wire_test and expect identical results. The field key and the protocol instance are
 * shared by the whole process, so a test that changes the key puts it back.
 */
#include "utilities/wire/cipher_settings.h"
#include "utilities/wire/wire_field.h"

#include "support/error_test_support.h"
#include "support/random_wire_fields.h"
#include "support/wire_test_helpers.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using wire_test::Bytes;
using wire_test::ExactStream;

// Packs into a fresh stream, so the result holds this one field from offset 0: two id bytes with
// the high byte first, the type byte, then the value.
Bytes Packed(const KVATUField& f)
{
    KVATUByteStream s;
    f >> s;
    return Bytes(s.GetData(), s.GetData() + s.GetStreamSize());
}

std::string Printed(const KVATUField& f)
{
    std::ostringstream out;
    out << f;
    return out.str();
}

// Each UInt32 field takes 7 bytes (id 2, type 1, value 4), so Nested(100) is 700 bytes. The values
// cycle through 1000, 1001 and 1002, which makes longer streams repetitive enough to compress.
KVATUByteStream Nested(int count)
{
    KVATUByteStream s;
    for (int i = 0; i < count; ++i)
        KVATUField(0x200, static_cast<unsigned int>(1000 + i % 3), KVATUField::UInt32) >> s;
    return s;
}

// The zero in the middle shows that a Buffer goes by its length and not by a terminator, and 0xFF
// shows that printing does not sign-extend a byte.
const char kBuf3[3] = {'\x01', '\x00', '\xFF'};

}  // namespace

TEST(WireField, PacksEveryTypeToItsByteLayoutAndReadsItBack)
{
    // Static, so that the lambdas below can use it without a capture. The field count check keeps
    // a repeated run of the test in the same process from adding a second field, which would
    // change the expected ByteStream bytes.
    static KVATUByteStream one;  // a nested stream of one Byte field
    if (one.GetNumFields() == 0)
        KVATUField(0x0A, static_cast<unsigned char>(0x7F)) >> one;
    struct Row {
        const char* name;
        std::function<KVATUField()> make;
        Bytes wire;
    } rows[] = {
        {"String",
         [] { return KVATUField(0x1234, "abc", KVATUField::String); },
         {0x12, 0x34, 0x08, 'a', 'b', 'c', 0x00}},
        {"empty String", [] { return KVATUField(1, "", KVATUField::String); }, {0x00, 0x01, 0x08, 0x00}},
        {"null String",
         [] { return KVATUField(1, static_cast<const char*>(nullptr), KVATUField::String); },
         {0x00, 0x01, 0x08, 0x00}},
        {"empty Buffer",
         [] { return KVATUField(2, static_cast<const char*>(nullptr), 0, false, KVATUField::Buffer); },
         {0x00, 0x02, 0x09, 0x00, 0x00}},
        {"Buffer",
         [] { return KVATUField(2, kBuf3, 3, false, KVATUField::Buffer); },
         {0x00, 0x02, 0x09, 0x00, 0x03, 0x01, 0x00, 0xFF}},
        {"Int8", [] { return KVATUField(3, static_cast<char>(-1)); }, {0x00, 0x03, 0x01, 0xFF}},
        {"Byte", [] { return KVATUField(3, static_cast<unsigned char>(200)); }, {0x00, 0x03, 0x02, 0xC8}},
        {"Int16", [] { return KVATUField(4, static_cast<short>(-2)); }, {0x00, 0x04, 0x03, 0xFF, 0xFE}},
        {"UInt16", [] { return KVATUField(4, static_cast<unsigned short>(0xABCD)); }, {0x00, 0x04, 0x04, 0xAB, 0xCD}},
        {"Int32", [] { return KVATUField(5, -2, KVATUField::Int32); }, {0x00, 0x05, 0x05, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"UInt32",
         [] { return KVATUField(5, 0x01020304u, KVATUField::UInt32); },
         {0x00, 0x05, 0x06, 0x01, 0x02, 0x03, 0x04}},
        {"DateTime", [] { return KVATUField(6, 1146215107L); }, {0x00, 0x06, 0x07, 0x44, 0x51, 0xDA, 0xC3}},
        {"Date", [] { return KVATUField(6, 20060428u, KVATUField::Date); }, {0x00, 0x06, 0x0D, 0x01, 0x32, 0x19, 0x0C}},
        {"Time", [] { return KVATUField(6, 90507u, KVATUField::Time); }, {0x00, 0x06, 0x0E, 0x00, 0x01, 0x61, 0x8B}},
        {"Enumerated",
         [] { return KVATUField(6, 3u, KVATUField::Enumerated); },
         {0x00, 0x06, 0x10, 0x00, 0x00, 0x00, 0x03}},
        {"Decimal 1.0",
         [] { return KVATUField(7, 1.0, KVATUField::Decimal); },
         {0x00, 0x07, 0x0A, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"Decimal -2.5",
         [] { return KVATUField(7, -2.5, KVATUField::Decimal); },
         {0x00, 0x07, 0x0A, 0xC0, 0x04, 0, 0, 0, 0, 0, 0}},
        {"Int64",
         [] { return KVATUField(8, -2LL, KVATUField::Int64); },
         {0x00, 0x08, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"UInt64",
         [] { return KVATUField(8, 0x0102030405060708ULL, KVATUField::UInt64); },
         {0x00, 0x08, 0x13, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"Empty", [] { return KVATUField(9); }, {0x00, 0x09, 0x11}},
        {"ByteStream",
         [] { return KVATUField(0x0B, one, KVATUField::NotCompressed); },
         {0x00, 0x0B, 0x0F, 0x00, 0x01, 0x00, 0x04, 0x00, 0x0A, 0x02, 0x7F}},
        {"ByteStream given compressed",
         [] { return KVATUField(0x0B, one, KVATUField::AlreadyCompressed); },
         {0x00, 0x0B, 0x4F, 0x00, 0x01, 0x00, 0x04, 0x00, 0x0A, 0x02, 0x7F}},
    };
    // Each row goes both ways: the built field must give the literal bytes, and those bytes must
    // give a field that packs to the same bytes again. A mistake made alike in packing and reading
    // is still caught by the literal.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const KVATUField f = r.make();
        EXPECT_EQ(r.wire, Packed(f));
        EXPECT_EQ(r.wire.size(), f.Size());

        // The target starts as Unknown, so its id, type and value can come from the stream alone.
        // Afterwards the position stands behind the last byte and the index has counted one field.
        ExactStream in(r.wire);
        KVATUField back(KVATUField::Unknown);
        back << in.stream;
        EXPECT_EQ(f.Id(), back.Id());
        EXPECT_EQ(f.TypeByte(), back.TypeByte());
        EXPECT_EQ(r.wire.size(), back.WireSize());
        EXPECT_EQ(static_cast<int>(r.wire.size()), in.stream.Loc());
        EXPECT_EQ(1u, in.stream.GetIndex());
        EXPECT_EQ(r.wire, Packed(back));
    }
}

// The value is multiplied by its category's power of ten and cut toward zero: 1.23456789 with four
// decimals becomes 12345, or 0x3039, and -1.99999 becomes -19999, or 0xFFFFB1E1. The digits beyond
// the scale are lost, so the value read back is 1.2345.
TEST(WireField, FixedDecimalsPackScaledAndReadBackAsDecimals)
{
    struct Row {
        double value;
        KVATUField::DecimalCategory category;
        Bytes wire;  // category, decimals, value
        double readBack;
    } rows[] = {
        {1.23456789, KVATUField::FourDecimals, {0x01, 0x04, 0x00, 0x00, 0x30, 0x39}, 1.2345},
        {0.0003, KVATUField::FourDecimals, {0x01, 0x04, 0x00, 0x00, 0x00, 0x03}, 0.0003},
        {0.0029, KVATUField::FourDecimals, {0x01, 0x04, 0x00, 0x00, 0x00, 0x1D}, 0.0029},
        {-0.0003, KVATUField::FourDecimals, {0x01, 0x04, 0xFF, 0xFF, 0xFF, 0xFD}, -0.0003},
        {-1.99999, KVATUField::FourDecimals, {0x01, 0x04, 0xFF, 0xFF, 0xB1, 0xE1}, -1.9999},
        {1.000001, KVATUField::SixDecimals, {0x02, 0x06, 0x00, 0x0F, 0x42, 0x41}, 1.000001},
        {0.00000007, KVATUField::EightDecimals, {0x03, 0x08, 0x00, 0x00, 0x00, 0x07}, 0.00000007},
        {42.9, KVATUField::NoDecimals, {0x04, 0x00, 0x00, 0x00, 0x00, 0x2A}, 42.0},
        {214748.3647, KVATUField::FourDecimals, {0x01, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}, 214748.3647},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        KVATUField f(0x21, r.value, r.category, KVATUField::FixedDecimal);
        // These three bytes are the id and type 0x0B; the row adds category, number of decimals
        // and a four-byte value, 9 bytes in all.
        Bytes expected{0x00, 0x21, 0x0B};
        expected.insert(expected.end(), r.wire.begin(), r.wire.end());
        EXPECT_EQ(expected, Packed(f));

        ExactStream in(expected);
        KVATUField back(KVATUField::Unknown);
        back << in.stream;
        EXPECT_EQ(KVATUField::Decimal, back.Type());
        // Reading turns the field into a Decimal, so the two sizes differ: Size is what it would
        // take now, 3 bytes of header and an 8-byte double, while WireSize is the 9 bytes it took
        // in the stream. Code that steps through received bytes needs WireSize.
        EXPECT_EQ(11u, back.Size());
        EXPECT_EQ(9u, back.WireSize());
        EXPECT_NEAR(r.readBack, back.Data().d, 1e-12);
    }

    // An unknown category stays a FixedDecimal with its three parts.
    ExactStream other({0x00, 0x21, 0x8B, 0x09, 0x02, 0x00, 0x00, 0x01, 0x00});
    // The type byte 0x8B is FixedDecimal with the 0x80 flag, and the flag is kept. Category 9 is
    // followed by 2 decimals and the value 0x00000100, which stays the unscaled 256.
    KVATUField back(KVATUField::Unknown);
    back << other.stream;
    EXPECT_EQ(0x8B, back.TypeByte());
    EXPECT_EQ(9, back.Data().fixed.category);
    EXPECT_EQ(256, back.Data().fixed.value);
}

// Most decimal fractions have no exact double, so k / scale can lie slightly below the true value,
// and simply multiplying and cutting could then give k - 1. The sweep demands exactly k for each
// step, and -k for the mirrored value.
TEST(WireField, FixedDecimalsKeepEveryValueExactToTheirDecimals)
{
    struct Sweep {
        KVATUField::DecimalCategory category;
        double scale;
        int count;
    } sweeps[] = {
        {KVATUField::FourDecimals, 1e4, 100000},    // 0 to 10
        {KVATUField::SixDecimals, 1e6, 1000000},    // 0 to 1
        {KVATUField::EightDecimals, 1e8, 1000000},  // 0 to 0.01
    };
    for (const Sweep& s : sweeps) {
        // Mismatches are counted and reported once per category, because a check inside the loop
        // could print a message for each of up to two million values.
        int wrong = 0;
        for (int k = 0; k <= s.count; ++k) {
            const double v = k / s.scale;
            if (KVATUField(1, v, s.category, KVATUField::FixedDecimal).Data().fixed.value != k)
                ++wrong;
            if (KVATUField(1, -v, s.category, KVATUField::FixedDecimal).Data().fixed.value != -k)
                ++wrong;
        }
        EXPECT_EQ(0, wrong) << "category " << s.category;
    }
}

// The constructor itself throws, before any stream is involved. The scaled value must fit a signed
// 32-bit integer: 214748.3648 with four decimals is 2147483648, one more than the largest. The
// number in brackets is the field id in decimal, 0x31 being 49.
TEST(WireField, RefusesNaNAndValuesOutsideTheScaledRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::function<void()> make;
        const char* text;
    } rows[] = {
        {[&] { KVATUField(0x31, nan, KVATUField::Decimal); }, "is NaN [49]"},
        {[&] { KVATUField(0x31, nan, KVATUField::FourDecimals, KVATUField::FixedDecimal); }, "is NaN [49]"},
        {[] { KVATUField(0x31, 214748.3648, KVATUField::FourDecimals, KVATUField::FixedDecimal); },
         "is out of range [49]"},
        {[] { KVATUField(0x31, -214748.3649, KVATUField::FourDecimals, KVATUField::FixedDecimal); },
         "is out of range [49]"},
        {[] { KVATUField(0x31, 3e9, KVATUField::NoDecimals, KVATUField::FixedDecimal); }, "is out of range [49]"},
        {[&] { KVATUField(0x31, inf, KVATUField::EightDecimals, KVATUField::FixedDecimal); }, "is out of range [49]"},
    };
    for (const Row& r : rows) {
        const KVThrown e = ErrorOf(r.make);
        EXPECT_EQ(10019, e.code);
        EXPECT_EQ(r.text, e.text);
    }
    // The negative end reaches one step further: -214748.3648 scales to -2147483648, which still
    // fits. ErrorOf gives code 0 when nothing was thrown.
    EXPECT_EQ(0, ErrorOf([] { KVATUField(1, -214748.3648, KVATUField::FourDecimals, KVATUField::FixedDecimal); }).code);
}

// Code 10005 stands for a type that cannot be read and 10004 for too few bytes. The type is judged
// without its flag bits: 0xD9 is 0x19 with 0x80 and 0x40 set, so it is refused as type 25 just
// like 0x19.
TEST(WireField, MalformedInputIsAnErrorAndMovesNothing)
{
    struct Row {
        const char* name;
        Bytes wire;
        int code;
    } rows[] = {
        {"type 0", {0x00, 0x01, 0x00, 0x00}, 10005},
        {"type 12", {0x00, 0x01, 0x0C, 'a', 0x00}, 10005},
        {"type 25", {0x00, 0x01, 0x19}, 10005},
        {"type 25 with flags", {0x00, 0x01, 0xD9}, 10005},
        {"nothing to read", {}, 10004},
        {"half an id", {0x00}, 10004},
        {"no type byte", {0x00, 0x01}, 10004},
        {"Int8 without value", {0x00, 0x01, 0x01}, 10004},
        {"Int32 cut short", {0x00, 0x01, 0x05, 0x00, 0x00, 0x00}, 10004},
        {"Decimal cut short", {0x00, 0x01, 0x0A, 0x3F, 0xF0, 0, 0, 0, 0, 0}, 10004},
        {"FixedDecimal cut short", {0x00, 0x01, 0x0B, 0x01, 0x04, 0, 0, 0}, 10004},
        {"String without terminator", {0x00, 0x01, 0x08, 'a', 'b', 'c'}, 10004},
        {"String without characters", {0x00, 0x01, 0x08}, 10004},
        {"Buffer length cut", {0x00, 0x01, 0x09, 0x00}, 10004},
        {"Buffer past the end", {0x00, 0x01, 0x09, 0x00, 0x03, 0x01, 0x02}, 10004},
        {"Buffer of 65535", {0x00, 0x01, 0x09, 0xFF, 0xFF, 0x01}, 10004},
        {"ByteStream header cut", {0x00, 0x01, 0x0F, 0x00, 0x01, 0x00}, 10004},
        {"ByteStream past the end", {0x00, 0x01, 0x0F, 0x00, 0x01, 0x00, 0x05, 0x00, 0x02, 0x11}, 10004},
        // With 8 bytes or more behind the type byte, where reading tries its fast path first.
        {"type 0 with bytes to spare", {0x00, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 10005},
        {"type 12 with bytes to spare", {0x00, 0x01, 0x8C, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}, 10005},
        {"type 25 with bytes to spare", {0x00, 0x01, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 10005},
        {"long String without terminator", {0x00, 0x01, 0x08, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}, 10004},
        {"String of 40 without terminator",
         {0x00, 0x01, 0x08, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l',
          'm',  'n',  'o',  'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', 'A',
          'B',  'C',  'D',  'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N'},
         10004},
        {"Buffer one byte short", {0x00, 0x01, 0x09, 0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 8}, 10004},
        {"ByteStream one byte short", {0x00, 0x01, 0x0F, 0x00, 0x01, 0x00, 0x05, 1, 2, 3, 4}, 10004},
        {"ByteStream of 65535", {0x00, 0x01, 0x4F, 0x00, 0x01, 0xFF, 0xFF, 1, 2, 3, 4}, 10004},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExactStream in(r.wire);
        // The field starts with a known id and value, so that a read which stores the id or part
        // of the value before it fails would show up in the checks below.
        KVATUField f(0x77, static_cast<short>(9));
        EXPECT_EQ(r.code, ErrorOf([&] { f << in.stream; }).code);
        // Position and index must both stay at the start. If only one of them moved, the stream
        // would no longer agree with itself on how many fields have been read.
        EXPECT_EQ(0, in.stream.Loc());
        EXPECT_EQ(0u, in.stream.GetIndex());
        EXPECT_EQ(0x77, f.Id());
        EXPECT_EQ(9, f.Data().i16);
    }

    // An Empty field is complete after its three bytes, so the first read uses up the stream and
    // the second one starts exactly at its end.
    ExactStream end({0x00, 0x01, 0x11});
    KVATUField f(KVATUField::Unknown);
    f << end.stream;
    const KVThrown pastEnd = ErrorOf([&] { f << end.stream; });
    EXPECT_EQ(10004, pastEnd.code);
    EXPECT_EQ("Cannot unpack past end of bytestream", pastEnd.text);
    ExactStream unknown({0x00, 0x01, 0x19});
    EXPECT_EQ("Cannot unpack unknown field type from byte stream : 25", ErrorOf([&] { f << unknown.stream; }).text);
}

// A refused field must not leave its id or type byte behind, since a receiver would take such a
// fragment for the start of a field. Size and field count are therefore checked after each
// refusal.
TEST(WireField, PackingRefusalsLeaveTheStreamAsItWas)
{
    for (unsigned int type : {0u, 12u, 25u}) {
        KVATUByteStream s;
        const KVThrown e = ErrorOf([&] { KVATUField(static_cast<KVATUField::FieldType>(type)) >> s; });
        EXPECT_EQ(10005, e.code);
        EXPECT_EQ("Cannot pack unknown field type in byte stream : " + std::to_string(type), e.text);
        EXPECT_EQ(0u, s.GetStreamSize());
        EXPECT_EQ(0u, s.GetNumFields());
    }

    // The stream already has the largest size a 16-bit length can express. End puts the position
    // behind the data; without it the field would be packed over the first bytes, where there is
    // room.
    KVATUByteStream full(0, 0, 65535, 1, nullptr);
    full.End();
    const KVThrown byte = ErrorOf([&] { KVATUField(0x1234, 'x') >> full; });
    EXPECT_EQ(10004, byte.code);
    // The message gives id and type in decimal: 0x1234 is 4660, and a char makes an Int8 field,
    // type 1.
    EXPECT_EQ("Cannot pack past end of bytestream - insufficient space id=4660 type=1", byte.text);
    EXPECT_EQ(65535u, full.GetStreamSize());
    EXPECT_EQ(1u, full.GetNumFields());
    // Room is asked for first: a full stream refuses even a type it could never pack.
    const KVThrown unknown = ErrorOf([&] { KVATUField(KVATUField::Unknown) >> full; });
    EXPECT_EQ(10004, unknown.code);
    EXPECT_EQ("Cannot pack past end of bytestream - insufficient space id=0 type=0", unknown.text);
    EXPECT_EQ(65535u, full.GetStreamSize());

    // A text too long for any stream.
    std::string huge(70000, 'a');
    KVATUByteStream s;
    // The 70000 characters exceed the 65535 bytes a stream can hold, so even an empty stream must
    // refuse them and stay empty.
    EXPECT_EQ(10004, ErrorOf([&] { KVATUField(1, huge.c_str(), KVATUField::String) >> s; }).code);
    EXPECT_EQ(0u, s.GetStreamSize());
}

// The constructors take the type separately from the value, so the two can disagree. The value
// must then be dropped and the field be an empty text, buffer or stream, because using 77 as an
// address would make packing read foreign memory.
TEST(WireField, ConstructorsGiveNoPointerToTypesThatNeedOne)
{
    // A number given with a text type must not turn into a pointer.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x08, 0x00}), Packed(KVATUField(1, 77u, KVATUField::String)));
    EXPECT_EQ((Bytes{0x00, 0x01, 0x09, 0x00, 0x00}), Packed(KVATUField(1, 77, KVATUField::Buffer)));
    // Behind the type byte come a field count of 0 and a length of 0, two bytes each.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x0F, 0x00, 0x00, 0x00, 0x00}), Packed(KVATUField(1, 5LL, KVATUField::ByteStream)));
    // A plain double asked for as a fixed decimal travels as a Decimal, and
    // scaled parts always travel as a FixedDecimal.
    EXPECT_EQ(KVATUField::Decimal, KVATUField(1, 2.5, KVATUField::NoCategory, KVATUField::FixedDecimal).Type());
    // The category decides here and not the type asked for: 2.5 with four decimals is 25000, or
    // 0x61A8, behind category 1 and 4 decimals.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x0B, 0x01, 0x04, 0x00, 0x00, 0x61, 0xA8}),
              Packed(KVATUField(1, 2.5, KVATUField::FourDecimals, KVATUField::Decimal)));
}

// Each byte is XORed with key[i % 6]. The sixth key byte is zero, so the bytes at index 5 and 11
// pass unchanged, and applying the key a second time restores the text.
TEST(WireField, CipherIsItsOwnInverseAndKeepsEverySixthByte)
{
    const char plain[13] = "secretsecret";
    // The true argument enciphers the field as it is built. That must happen in a copy, as the
    // caller's array is const and is still compared with the result further down.
    KVATUField f(0x40, plain, 12, true, KVATUField::Buffer);
    EXPECT_STREQ("secretsecret", plain);  // the caller's bytes stay as they were
    ASSERT_TRUE(f.IsEncrypted());
    ASSERT_EQ(12, f.Data().buffer.len);
    const Bytes once(f.Data().buffer.data, f.Data().buffer.data + 12);
    const unsigned char* key = KVATUField::EncryptionKey();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(static_cast<unsigned char>(plain[i] ^ key[i % 6]), once[i]) << i;
    EXPECT_EQ(static_cast<unsigned char>(plain[5]), once[5]);
    EXPECT_EQ(static_cast<unsigned char>(plain[11]), once[11]);

    // A second XOR would turn the bytes back into plain text while the field was still marked as
    // enciphered, so the mark has to stop it.
    f.Encrypt();  // already enciphered: no effect
    EXPECT_EQ(once, Bytes(f.Data().buffer.data, f.Data().buffer.data + 12));

    // Over the wire and back.
    ExactStream in(Packed(f));
    KVATUField back(KVATUField::Unknown);
    back << in.stream;
    // 0x89 is Buffer, 0x09, with the enciphered flag 0x80. The flag travels in the type byte,
    // which is how the receiver knows that it has to decipher.
    EXPECT_EQ(0x89, back.TypeByte());
    back.Decrypt();
    EXPECT_FALSE(back.IsEncrypted());
    EXPECT_EQ(0, std::memcmp(plain, back.Data().buffer.data, 12));
    // The value begins at offset 5, behind id, type byte and the two length bytes. Deciphering
    // must work on a copy here, or reading the same stream again would give plain bytes under a
    // type byte that still says enciphered.
    EXPECT_EQ(0, std::memcmp(in.bytes.get() + 5, once.data(), 12));  // the stream is not changed
    back.Decrypt();                                                  // not marked: nothing happens
    EXPECT_EQ(0, std::memcmp(plain, back.Data().buffer.data, 12));

    // For a text the terminator has to survive the round trip as well, since EXPECT_STREQ reads up
    // to it.
    KVATUField text(0x41, "hello", KVATUField::String);
    text.Encrypt();
    text.Decrypt();
    EXPECT_STREQ("hello", text.Data().str);
    KVATUField number(0x42, static_cast<short>(5));
    // Encrypt has no effect on a number. The field stays unmarked, so a receiver will not try to
    // decipher it.
    number.Encrypt();
    EXPECT_FALSE(number.IsEncrypted());
}

// A key must have exactly five characters; with its terminator it fills the six bytes that the
// cipher steps through. Four characters, six characters and null are refused, and the default key
// stays in force.
TEST(WireField, FieldKeyIsASettingWithTheDefaultKey)
{
    const unsigned char* key = KVATUField::EncryptionKey();
    EXPECT_EQ(0, std::memcmp("Q7X9W", key, 6));  // five characters and the zero byte
    EXPECT_FALSE(KVATUCipherSettings::SetFieldKey("ABCD"));
    EXPECT_FALSE(KVATUCipherSettings::SetFieldKey("ABCDEF"));
    EXPECT_FALSE(KVATUCipherSettings::SetFieldKey(nullptr));
    ASSERT_TRUE(KVATUCipherSettings::SetFieldKey("ABCDE"));
    KVATUField f(1, "A", 1, true, KVATUField::Buffer);
    // The first character of the new key equals the text, and a byte XORed with itself is 0, so
    // this proves that the new key was used.
    EXPECT_EQ(0, f.Data().buffer.data[0]);
    // The key belongs to the whole process. Without this line the fields of later tests would be
    // enciphered with the test key, and the check of the default key would fail when the test is
    // repeated.
    ASSERT_TRUE(KVATUCipherSettings::SetFieldKey("Q7X9W"));
    EXPECT_EQ(0, std::memcmp("Q7X9W", KVATUField::EncryptionKey(), 6));
}

TEST(WireField, CompressesRepetitiveStreamsBehindALengthPrefix)
{
    // 200 fields of 7 bytes make 1400 bytes, so the compressed value starts with the length prefix
    // 0x05 0x78, followed by the deflated data.
    KVATUByteStream nested = Nested(200);
    const unsigned int original = nested.GetStreamSize();
    KVATUField f(0x50, nested, KVATUField::CompressOnBuild);
    ASSERT_TRUE(f.IsCompressed());
    // 0x4F is ByteStream, 0x0F, with the compressed flag 0x40.
    EXPECT_EQ(0x4F, f.TypeByte());
    const KVATUDataRep& v = f.Data();
    EXPECT_EQ(original,
              (static_cast<unsigned char>(v.stream.data[0]) << 8u) | static_cast<unsigned char>(v.stream.data[1]));
    // GetCompressionLen leaves out the two prefix bytes, while the length in the field includes
    // them. The saving below is worked out from the former, so it is two bytes more than what the
    // wire really gains.
    EXPECT_EQ(f.GetCompressionLen() + 2, v.stream.len);
    EXPECT_LT(v.stream.len, original);
    // The field count still describes the original content, so a receiver knows how many fields to
    // expect after inflating.
    EXPECT_EQ(200, v.stream.numFields);
    EXPECT_EQ(original, f.GetCompressionOriginalLen());
    EXPECT_EQ(original - f.GetCompressionLen(), f.GetCompressionSavingBytes());
    EXPECT_DOUBLE_EQ(static_cast<double>(f.GetCompressionSavingBytes()) / original, f.GetCompressionSavingRatio());

    // Received: inflate, then the nested fields read as packed.
    ExactStream in(Packed(f));
    KVATUField back(KVATUField::Unknown);
    back << in.stream;
    ASSERT_TRUE(back.IsCompressed());
    // Inflating replaces the value with the original bytes and clears the flag. The length must
    // come out as the one announced in the prefix.
    back.Uncompress();
    ASSERT_FALSE(back.IsCompressed());
    ASSERT_EQ(original, back.Data().stream.len);
    EXPECT_EQ(0, std::memcmp(nested.GetData(), back.Data().stream.data, original));
    // The compressed form it came from is still on offer.
    std::unique_ptr<KVATUByteStream> compressed(back.GetCompressedByteStream());
    // The caller owns the returned stream, hence the unique_ptr. It holds the prefix and the
    // deflated bytes as received, with the field count kept.
    EXPECT_EQ(f.Data().stream.len, compressed->GetStreamSize());
    EXPECT_EQ(200u, compressed->GetNumFields());
    EXPECT_EQ(0, std::memcmp(f.Data().stream.data, compressed->GetData(), compressed->GetStreamSize()));
}

// Random bytes do not deflate to fewer bytes, and the prefix would add two more, so the field must
// stay uncompressed. The lengths 65534 and 65535 matter because any growth there could overflow
// the 16-bit length.
TEST(WireField, CompressionNeverGrowsAStream)
{
    // The fixed seed gives the same noise in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (unsigned int length : {0u, 1u, 2u, 3u, 40u, 65534u, 65535u}) {
        SCOPED_TRACE(length);
        KVATUByteStream noise(0, 0, static_cast<unsigned short>(length), 1, nullptr);
        for (unsigned int i = 0; i < length; ++i)
            noise.GetData()[i] = static_cast<char>(random());
        KVATUField f(0x51, noise, KVATUField::CompressOnBuild);
        EXPECT_FALSE(f.IsCompressed());
        EXPECT_EQ(length, f.Data().stream.len);
        // This compares addresses: the uncompressed field points at the stream's own bytes instead
        // of copying them, so the stream has to outlive the field.
        EXPECT_EQ(noise.GetData(), f.Data().stream.data);
    }
    // Large repetitive streams compress and stay within the 16-bit length.
    KVATUByteStream zeros(0, 0, 65535, 1, nullptr);
    KVATUField f(0x51, zeros, KVATUField::CompressOnBuild);
    EXPECT_TRUE(f.IsCompressed());
    // 65535 is the largest original length that the two-byte prefix can hold.
    EXPECT_EQ(65535u, f.GetCompressionOriginalLen());
}

// Uncompress reports a failure only through the flag that stays set; it does not throw. Callers
// therefore have to ask IsCompressed again before they read the value as nested fields.
TEST(WireField, FailedInflateLeavesTheFieldAsItWas)
{
    struct Row {
        const char* name;
        Bytes wire;
    } rows[] = {
        {"length 0", {0x00, 0x01, 0x4F, 0x00, 0x01, 0x00, 0x00}},
        {"length 1", {0x00, 0x01, 0x4F, 0x00, 0x01, 0x00, 0x01, 0x05}},
        {"not zlib data", {0x00, 0x01, 0x4F, 0x00, 0x01, 0x00, 0x06, 0x00, 0x10, 1, 2, 3, 4}},
        // 16 zero bytes deflated, announced as 1 byte.
        {"prefix too small", {0x00, 0x01, 0x4F, 0x00, 0x01, 0x00, 0x0D, 0x00, 0x01, 0x78,
                              0x9C, 0x63, 0x60, 0x40, 0x05, 0x00, 0x00, 0x10, 0x00, 0x01}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ExactStream in(r.wire);
        KVATUField f(KVATUField::Unknown);
        f << in.stream;
        // The copy of the value keeps its pointer, so the checks below also notice if the field
        // was moved to another buffer with the same length.
        const KVATUDataRep before = f.Data();
        f.Uncompress();
        EXPECT_TRUE(f.IsCompressed());
        EXPECT_EQ(before.stream.len, f.Data().stream.len);
        EXPECT_EQ(before.stream.data, f.Data().stream.data);
    }
}

// The sender compresses first and enciphers second, so the receiver has to undo the steps in the
// reverse order. 0xCF is ByteStream with both flags, 0x80 and 0x40. Inflating first would meet
// enciphered bytes, prefix included.
TEST(WireField, ReceiverDeciphersThenInflates)
{
    KVATUByteStream nested = Nested(50);
    KVATUField f(0x52, nested, KVATUField::CompressOnBuild);
    f.Encrypt();
    ASSERT_EQ(0xCF, f.TypeByte());
    ExactStream in(Packed(f));
    KVATUField back(KVATUField::Unknown);
    back << in.stream;
    // The prefix is still enciphered at this point, so the getter has to undo the cipher for these
    // two bytes. The answer is 350, from 50 fields of 7 bytes.
    EXPECT_EQ(nested.GetStreamSize(), back.GetCompressionOriginalLen());  // read through the cipher
    back.Decrypt();
    back.Uncompress();
    EXPECT_EQ(KVATUField::ByteStream, back.TypeByte());
    ASSERT_EQ(nested.GetStreamSize(), back.Data().stream.len);
    EXPECT_EQ(0, std::memcmp(nested.GetData(), back.Data().stream.data, nested.GetStreamSize()));
    // The deciphered compressed copy is gone with the inflate.
    EXPECT_EQ(10017, ErrorOf([&] { delete back.GetCompressedByteStream(); }).code);
    // A field that is not a stream gives 10018, which differs from the 10017 of a stream whose
    // compressed form no longer exists.
    KVATUField number(1, 'x');
    EXPECT_EQ(10018, ErrorOf([&] { delete number.GetCompressedByteStream(); }).code);
}

// An enciphered field holds its own buffer, so copying must duplicate it. If two fields shared
// one, the second Decrypt would XOR the plain text back into cipher, and both destructors would
// free the same memory.
TEST(WireField, CopiesOwnTheirBytes)
{
    KVATUField original(0x60, "abcdef", 6, true, KVATUField::Buffer);
    KVATUField copy(original);
    KVATUField assigned;
    assigned = original;
    // Assigning a field to itself must not free its bytes before they have been copied.
    assigned = assigned;
    EXPECT_NE(original.Data().buffer.data, copy.Data().buffer.data);
    original.Decrypt();
    copy.Decrypt();
    assigned.Decrypt();
    EXPECT_EQ(0, std::memcmp("abcdef", copy.Data().buffer.data, 6));
    EXPECT_EQ(0, std::memcmp("abcdef", assigned.Data().buffer.data, 6));
    {
        KVATUField temp(0x61, "xyz", KVATUField::String);
        temp.Encrypt();
        // The target already owns a Buffer and now becomes a String, and the source is destroyed
        // at the end of the block. Deciphering afterwards works only if the text was really
        // copied.
        assigned = temp;
    }
    assigned.Decrypt();
    EXPECT_STREQ("xyz", assigned.Data().str);
}

// A line consists of a tab, the id in hex, the type in brackets and the value. A nested stream
// ends its own line and gives each inner field a line with one tab more, while a simple field at
// the top has no newline at its end.
TEST(WireField, PrintsOneLinePerFieldAndIndentsNestedStreams)
{
    KVATUByteStream inner;
    KVATUField(0x2, static_cast<short>(-2)) >> inner;
    KVATUField(0x3, "in", KVATUField::String) >> inner;
    KVATUField nested(0x1, inner, KVATUField::NotCompressed);
    EXPECT_EQ("\t0x1 (ByteStream) \n\t\t0x2 (Int16) -2\n\t\t0x3 (String) \"in\"\n", Printed(nested));
    // The indentation is back at one tab.
    EXPECT_EQ("\t0xab (Int8) -1", Printed(KVATUField(0xAB, static_cast<char>(-1))));

    // The DateTime row counts seconds since 1970: 1146215107 is 09:05:07 UTC on 28 April 2006. The
    // Buffer row shows two hex digits per byte and then the length.
    struct Row {
        KVATUField field;
        const char* line;
    } rows[] = {
        {KVATUField(0x10, static_cast<unsigned char>(200)), "\t0x10 (Byte) 200"},
        {KVATUField(0x10, 1146215107L), "\t0x10 (DateTime) 04/28/06 09:05:07"},
        {KVATUField(0x10, 2.5, KVATUField::Decimal), "\t0x10 (Decimal) 2.5"},
        {KVATUField(0x10, kBuf3, 3, false, KVATUField::Buffer), "\t0x10 (Buffer) 0100ff(3 bytes)"},
        {KVATUField(0x10, 5LL, KVATUField::Int64), "\t0x10 (Int64) "},
        {KVATUField(0x10), "\t0x10 (Empty) "},
        {KVATUField(static_cast<KVATUField::FieldType>(25)), "\t0x0 (Unknown) "},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.line, Printed(r.field));

    KVATUByteStream big = Nested(100);
    KVATUField compressed(0x5, big, KVATUField::CompressOnBuild);
    // The expected text is put together from the field's own getters, because the exact compressed
    // size depends on the zlib in use. Only the original size is fixed: 100 fields of 7 bytes.
    std::ostringstream expected;
    expected << "\t0x5 (ByteStream)  [compressed] Saving " << compressed.GetCompressionSavingBytes() << " bytes, "
             << compressed.GetCompressionSavingRatio() * 100 << "% (" << compressed.GetCompressionLen()
             << " of original 700 bytes)\n";
    EXPECT_EQ(expected.str(), Printed(compressed));
}

// A peer can nest streams thousands deep; the printer descends 32 levels and
// shows the deeper stream's byte count, so its recursion stays shallow.
TEST(WireField, PrinterStopsDescendingAtThirtyTwoLevels)
{
    KVATUByteStream level;
    KVATUField(0x9, static_cast<char>(-1)) >> level;
    // Each round wraps the stream in one more field, which adds 7 bytes: id 2, type 1, count 2 and
    // length 2. The innermost Int8 field takes 4 bytes, so the stream ends up at 7 * 100 + 4 = 704
    // bytes.
    for (int i = 0; i < 100; ++i) {
        KVATUByteStream outer;
        KVATUField(0x7, level, KVATUField::NotCompressed) >> outer;
        level = outer;
    }
    const std::string text = Printed(KVATUField(0x1, level, KVATUField::NotCompressed));
    std::istringstream lines(text);
    std::string line, last;
    size_t deepest = 0;
    while (std::getline(lines, line)) {
        // The index of the first character that is not a tab equals the number of tabs, and so the
        // depth of the line.
        deepest = std::max(deepest, line.find_first_not_of('\t'));
        last = line;
    }
    EXPECT_EQ(32u, deepest);
    // The field at one tab holds 100 wrappers and each further tab one fewer, so at 32 tabs 69 are
    // left: 7 * 69 + 4 = 487 bytes.
    EXPECT_EQ(std::string(32, '\t') + "0x7 (ByteStream) (" + std::to_string(7 * 69 + 4) + " bytes)", last);
    EXPECT_EQ(std::string::npos, text.find("(Int8)"));
    // Stopping early must still bring the depth back, or the next field printed by this thread
    // would be indented too far.
    EXPECT_EQ("\t0xab (Int8) -1", Printed(KVATUField(0xAB, static_cast<char>(-1))));
}

// The first four rows are not enciphered; their ids alone make the printer hide the value. The
// length is still shown, 7 without the terminator for a String, and the last row gives 8 because
// the terminator was passed as part of the buffer.
TEST(WireField, PrinterNeverShowsPasswordsOrEncipheredValues)
{
    struct Row {
        KVATUField field;
        const char* line;
    } rows[] = {
        {KVATUField(0xFF02, "hunter2", KVATUField::String), "\t0xff02 (String) [encrypted] (7 bytes)"},
        {KVATUField(0xFFA5, "hunter2", KVATUField::String), "\t0xffa5 (String) [encrypted] (7 bytes)"},
        {KVATUField(0xFFA6, "hunter2", 7, false, KVATUField::Buffer), "\t0xffa6 (Buffer) [encrypted] (7 bytes)"},
        {KVATUField(0xFB94, "hunter2", KVATUField::String), "\t0xfb94 (String) [encrypted] (7 bytes)"},
        {KVATUField(0x0100, "hunter2", 8, true, KVATUField::Buffer), "\t0x100 (Buffer) [encrypted] (8 bytes)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.line, Printed(r.field));

    KVATUField text(0x0100, "hunter2", KVATUField::String);
    text.Encrypt();
    EXPECT_EQ("\t0x100 (String) [encrypted] (7 bytes)", Printed(text));
    KVATUByteStream inner;
    KVATUField(0x3, "hunter2", KVATUField::String) >> inner;
    KVATUField stream(0x0101, inner, KVATUField::NotCompressed);
    stream.Encrypt();
    // The inner field takes 11 bytes: id 2, type 1 and eight for the text with its terminator. A
    // hidden stream still ends with a newline, like one that is shown.
    EXPECT_EQ("\t0x101 (ByteStream) [encrypted] (11 bytes)\n", Printed(stream));
}

TEST(WireField, PrintsRegisteredNames)
{
    // The fields below are not given this object; they find their names through the shared
    // instance. The id 0x4321 is not used by the other tests here, so their expected lines stay
    // without a name.
    KVATUProtocol& p = KVATUProtocol::CreateInstance(0xABAB, 0x0105);
    p.Register(KVATUFieldDesc(0x4321, KVATUField::Int16, "QUANTITY"));
    EXPECT_STREQ("QUANTITY", KVATUField(0x4321, static_cast<short>(1)).Name());
    // An id without a registration gives an empty text and not null, so the result can be printed
    // as it is.
    EXPECT_STREQ("", KVATUField(0x4322, static_cast<short>(1)).Name());
    EXPECT_EQ("\t0x4321 (QUANTITY,Int16) 1", Printed(KVATUField(0x4321, static_cast<short>(1))));
}

TEST(WireField, NestingDepthIsPerThread)
{
    // A thread printing a deeply nested stream does not shift another
    // thread's indentation.
    KVATUByteStream level3;
    KVATUField(0x3, 'c') >> level3;
    KVATUByteStream level2;
    KVATUField(0x2, level3, KVATUField::NotCompressed) >> level2;
    KVATUField top(0x1, level2, KVATUField::NotCompressed);
    std::string other;
    // Both threads print at the same time. With a shared depth, the two nested levels in this
    // thread would now and then add tabs to the line that the main thread expects at one tab.
    std::thread t([&] {
        for (int i = 0; i < 200; ++i)
            Printed(top);
        other = Printed(KVATUField(0x9, 'z'));
    });
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ("\t0x9 (Int8) 122", Printed(KVATUField(0x9, 'z')));
    // The join has to come before the check of the other thread's text, which that thread writes
    // last.
    t.join();
    EXPECT_EQ("\t0x9 (Int8) 122", other);
}

// The fast paths of packing and reading must give exactly what the general
// ones give: the same bytes, values, sizes, positions and errors.

TEST(WireField, FastAndGeneralReadingGiveTheSameFields)
{
    std::mt19937 rng(20261226);
    const Bytes wire = wire_test::RandomWireFields(rng, 3000);
    // Both read the same bytes, so that values pointing into them compare equal.
    ExactStream fast(wire, 3000);
    // This stream has its own position and index over the same bytes, so the two readings advance
    // independently and can be compared after each field.
    KVATUByteStream general(fast.stream.GetData(), fast.stream.GetStreamSize(), 3000);
    KVATUField f(KVATUField::Unknown), g(KVATUField::Unknown);
    for (unsigned int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        f << fast.stream;
        wire_test::ReadGeneral(g, general);
        // ASSERT ends the test at the first difference, because after a wrong step the following
        // fields would be read from the wrong offset and fail as well.
        ASSERT_TRUE(wire_test::SameField(f, g));
        ASSERT_EQ(general.Loc(), fast.stream.Loc());
        ASSERT_EQ(general.GetIndex(), fast.stream.GetIndex());
    }
    EXPECT_EQ(static_cast<int>(wire.size()), fast.stream.Loc());
}

// Every type at the end of a stream that holds exactly its bytes, one byte
// short of them, and behind another field: the inline reading gives what the
// general one gives, the same error on the short bytes, and a refused read
// moves nothing and leaves the field as it was.
TEST(WireField, FastAndGeneralReadingAgreeOnEveryTypeAtTheEndOfAStream)
{
    static KVATUByteStream list = Nested(2);
    static KVATUByteStream empty;
    const char bytes[5] = {'\x7F', '\x00', '\x01', '\x02', '\x03'};
    const KVATUField fields[] = {
        KVATUField(1, static_cast<char>(-7)),
        KVATUField(2, static_cast<unsigned char>(0xF0)),
        KVATUField(3, static_cast<short>(-2)),
        KVATUField(4, static_cast<unsigned short>(0xFEDC)),
        KVATUField(5, -5, KVATUField::Int32),
        KVATUField(6, 0xF1F2F3F4u, KVATUField::UInt32),
        KVATUField(7, 1766743200L),
        KVATUField(8, 20261226u, KVATUField::Date),
        KVATUField(9, 83000u, KVATUField::Time),
        KVATUField(10, 3u, KVATUField::Enumerated),
        KVATUField(11, -9000000000LL, KVATUField::Int64),
        KVATUField(12, 0x8000000000000001ULL, KVATUField::UInt64),
        KVATUField(13, -1.5, KVATUField::Decimal),
        KVATUField(14, 0.0425, KVATUField::FourDecimals, KVATUField::FixedDecimal),
        KVATUField(15, 12.5, KVATUField::SixDecimals, KVATUField::FixedDecimal),
        KVATUField(16, 1.25, KVATUField::EightDecimals, KVATUField::FixedDecimal),
        KVATUField(17, 42.0, KVATUField::NoDecimals, KVATUField::FixedDecimal),
        // An unknown category packs as category 0 and reads back unscaled.
        KVATUField(18, 1.0, static_cast<KVATUField::DecimalCategory>(9), KVATUField::FixedDecimal),
        KVATUField(19),
        KVATUField(20, "", KVATUField::String),
        KVATUField(21, "abc", KVATUField::String),
        KVATUField(22, "a text longer than a word", KVATUField::String),
        KVATUField(23, bytes, 0, false, KVATUField::Buffer),
        KVATUField(24, bytes, 5, false, KVATUField::Buffer),
        KVATUField(25, empty, KVATUField::NotCompressed),
        KVATUField(26, list, KVATUField::NotCompressed),
        // A type byte with a flag above the type's bits.
        KVATUField(27, 0x01020304u, static_cast<KVATUField::FieldType>(KVATUField::Date | 0x20)),
    };
    // The field in front takes 7 bytes, so the field under test starts at offset 7 instead of 0
    // and its reading cannot rely on the start of the stream.
    const Bytes first = wire_test::PackedGeneral(KVATUField(0x99, 0x11223344u, KVATUField::UInt32));
    for (const KVATUField& field : fields) {
        const Bytes packed = wire_test::PackedGeneral(field);
        for (bool behind : {false, true}) {
            for (bool whole : {true, false}) {
                SCOPED_TRACE(std::to_string(field.Id()) + (behind ? " behind another" : " alone") +
                             (whole ? ", whole" : ", one byte short"));
                Bytes wire = behind ? first : Bytes();
                // Dropping the last byte cuts each type at its own weak spot: a number loses its
                // lowest byte, a String its terminator, and an Empty field or an empty Buffer part
                // of its header.
                wire.insert(wire.end(), packed.begin(), whole ? packed.end() : packed.end() - 1);
                const int count = behind ? 2 : 1;
                ExactStream fast(wire, count);
                KVATUByteStream general(fast.stream.GetData(), fast.stream.GetStreamSize(), count);
                KVATUField f(KVATUField::Unknown), g(KVATUField::Unknown);
                if (behind) {
                    f << fast.stream;
                    wire_test::ReadGeneral(g, general);
                }
                // After the first read the target holds that field's value, otherwise it is
                // Unknown; this copy is what it must still equal after a refused read.
                const KVATUField before(f);
                const KVThrown fastError = ErrorOf([&] { f << fast.stream; });
                const KVThrown generalError = ErrorOf([&] { wire_test::ReadGeneral(g, general); });
                // Without this line the comparison would also pass if both ways of reading wrongly
                // accepted the short bytes.
                EXPECT_EQ(!whole, fastError.thrown);
                EXPECT_EQ(generalError.thrown, fastError.thrown);
                EXPECT_EQ(generalError.code, fastError.code);
                EXPECT_EQ(generalError.text, fastError.text);
                EXPECT_EQ(general.Loc(), fast.stream.Loc());
                EXPECT_EQ(general.GetIndex(), fast.stream.GetIndex());
                if (whole) {
                    EXPECT_TRUE(wire_test::SameField(f, g));
                    EXPECT_EQ(field.Id(), f.Id());
                    EXPECT_EQ(static_cast<int>(wire.size()), fast.stream.Loc());
                    EXPECT_EQ(packed.size(), f.WireSize());
                } else {
                    EXPECT_TRUE(wire_test::SameField(f, before));
                    EXPECT_EQ(static_cast<int>(behind ? first.size() : 0), fast.stream.Loc());
                }
            }
        }
    }
}

TEST(WireField, FastAndGeneralPackingGiveTheSameBytes)
{
    std::mt19937 rng(7);
    const Bytes wire = wire_test::RandomWireFields(rng, 3000);
    ExactStream in(wire, 3000);
    // One stream takes every field the way callers pack; the other is made of
    // each field packed the general way.
    KVATUByteStream packed, general;
    KVATUField f(KVATUField::Unknown);
    // Stopping at 60000 bytes leaves more than 5500 free below the 65535 limit for the field that
    // crosses the mark.
    for (unsigned int i = 0; i < 3000 && packed.GetStreamSize() < 60000; ++i) {
        // The field is read the general way, so a difference found here comes from packing and not
        // from the fast reading.
        wire_test::ReadGeneral(f, in.stream);
        f >> packed;
        const Bytes one = wire_test::PackedGeneral(f);
        general += KVATUByteStream(reinterpret_cast<const char*>(one.data()), static_cast<unsigned int>(one.size()), 1);
        // The sizes are compared after each field to name the first one that differs; the bytes
        // themselves are compared once at the end.
        ASSERT_EQ(general.GetStreamSize(), packed.GetStreamSize()) << i;
    }
    EXPECT_EQ(general.GetNumFields(), packed.GetNumFields());
    EXPECT_EQ(packed.GetStreamSize(), packed.Loc());
    EXPECT_EQ(Bytes(general.GetData(), general.GetData() + general.GetStreamSize()),
              Bytes(packed.GetData(), packed.GetData() + packed.GetStreamSize()));
}

TEST(WireField, PacksTheSameBytesAtEveryDistanceFromTheEndOfTheBuffer)
{
    // Static like the two below it, so that the lambdas need no capture and the fields can point
    // at data that stays alive.
    static const char text[] = "a text of some length";
    static const std::string bytes(300, '\x5A');
    static KVATUByteStream list = Nested(3);
    const std::function<KVATUField()> fields[] = {
        [] { return KVATUField(1, static_cast<char>(-7)); },
        [] { return KVATUField(2, static_cast<unsigned short>(0xFEDC)); },
        [] { return KVATUField(3, 0x01020304u, static_cast<KVATUField::FieldType>(KVATUField::Date | 0x20)); },
        [] { return KVATUField(4, -1.5, KVATUField::Decimal); },
        [] { return KVATUField(5, 0x8000000000000001ULL, KVATUField::UInt64); },
        [] { return KVATUField(6, 12.5, KVATUField::SixDecimals, KVATUField::FixedDecimal); },
        [] { return KVATUField(7); },
        [] { return KVATUField(8, text, KVATUField::String); },
        [] { return KVATUField(9, "", KVATUField::String); },
        [] { return KVATUField(10, bytes.data(), 300, false, KVATUField::Buffer); },
        [] { return KVATUField(11, list, KVATUField::NotCompressed); },
    };
    for (const auto& make : fields) {
        const KVATUField f = make();
        const Bytes expected = wire_test::PackedGeneral(f);
        const unsigned int size = static_cast<unsigned int>(expected.size());
        // From well inside the 512-byte buffer to past its end, where it grows.
        for (unsigned int fill = 512 - size - 20; fill <= 512 - size + 4; ++fill) {
            SCOPED_TRACE(std::to_string(f.Id()) + " after " + std::to_string(fill));
            KVATUByteStream s;
            const std::string filler(fill, '\x01');
            // The filler counts as 0 fields, so the field count after packing must be exactly 1.
            // End then puts the position behind the filler, where the field is to go.
            s += KVATUByteStream(filler.data(), fill, 0);
            s.End();
            f >> s;
            // The end of the field moves from 492 to 516 over the 25 fills, so it stops before,
            // exactly at and behind byte 512.
            EXPECT_EQ(fill + size, s.GetStreamSize());
            EXPECT_EQ(static_cast<int>(fill + size), s.Loc());
            EXPECT_EQ(1u, s.GetNumFields());
            EXPECT_EQ(expected, Bytes(s.GetData() + fill, s.GetData() + fill + size));
            // Growing moves the data to a larger buffer, and the bytes packed earlier have to come
            // along unchanged.
            EXPECT_EQ(std::string(filler), std::string(s.GetData(), fill));
        }
    }

    // Packing where the position is not at the end packs there, and the data
    // ends behind the field.
    KVATUByteStream s = Nested(4);
    // Back at offset 0, the 4-byte field replaces the start of the 28 bytes and the data now ends
    // at 4. The count is simply raised from 4 to 5, so after such a step it no longer tells how
    // many fields the bytes hold.
    s.Start();
    KVATUField(0x42, static_cast<unsigned char>(1)) >> s;
    EXPECT_EQ((Bytes{0x00, 0x42, 0x02, 0x01}), Bytes(s.GetData(), s.GetData() + s.GetStreamSize()));
    EXPECT_EQ(5u, s.GetNumFields());
}
