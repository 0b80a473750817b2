/*
 * Checks how a protocol field takes a value, hands it out, compares, enciphers, packs and prints.
 * Fields come from the static makers, from a KVATI_FIELD_DESC or from a byte stream, and are then
 * read through Value(), Data() or the Safe accessors. Plain text and bytes are referred to, not
 * copied, so their sources here outlive the fields that point at them. Between a field and a
 * stream, field >> stream packs and field << stream reads. Packed sizes count two bytes of id and
 * one of type before the value.
 */
#include "protocol/core/protocol_field.h"

#include "support/log_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The first 32-bit word and the pointer of a value, read as the union lays them out.
uint32_t FirstWord(const KVATI_FIELD_VALUE& v)
{
    // Copying the bytes avoids reading the union through a member that was not set. The expected
    // words below suppose a little-endian host: for a stream the length sits in the low 16 bits
    // and the field count in the high 16.
    uint32_t w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

bool AllZero(const KVATI_FIELD_VALUE& v)
{
    // Looks at the whole union, past the end of a small member too, so leftovers of a wider value
    // would show.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

std::string Printed(const KVATPField& f)
{
    std::ostringstream os;
    os << f;
    return os.str();
}

}  // namespace

TEST(ProtocolField, ValueFillsTheMemberOfTheType)
{
    static const char text[] = "abc";
    static const char bytes[] = {1, 2, 3, 4};
    KVATUByteStream nested;
    for (int i = 0; i < 2; ++i)
        KVATPField::UInt32(0xFF09, 7u, KVATUField::UInt32) >> nested;                    // 2 x 7 bytes
    // 22 letters and the terminator after id and type make 2 + 1 + 23 = 26 bytes, and the two
    // UInt32 fields before it add 14.
    KVATPField::String(0xFF0E, "abcdefghijklmnopqrstuv", KVATUField::String) >> nested;  // 40 bytes in all
    ASSERT_EQ(40, nested.GetStreamSize());

    struct Row {
        const char* name;
        KVATPField field;
        uint32_t firstWord;  // the low 32 bits of the union
    } rows[] = {
        {"Char", KVATPField::Char(1, 'A'), 0x41},
        {"Byte", KVATPField::Byte(1, 0xFE), 0xFE},
        {"Int16 -2", KVATPField::Int16(7, -2), 0xFFFE},
        {"UInt16", KVATPField::UInt16(1, 65535), 0xFFFF},
        {"Int32", KVATPField::Int32(1, -5, KVATUField::Int32), 0xFFFFFFFB},
        {"UInt32", KVATPField::UInt32(1, 0x12345678u, KVATUField::UInt32), 0x12345678},
        {"Date", KVATPField::UInt32(1, 20240131u, KVATUField::Date), 20240131},
        {"DateTime", KVATPField::DateTime(1, 1700000000L), 1700000000},
        {"ByteStream 40 bytes 3 fields", KVATPField::DataBuffer(1, nested, KVATUField::NotCompressed),
         3u * 65536u + 40u},
        {"Buffer", KVATPField::Buffer(1, bytes, 4, false, KVATUField::Buffer), 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Int16 -2 must give 0xFFFE and not 0xFFFFFFFE: the upper half is zero, not a sign
        // extension. The stream row gives 3 x 65536 + 40 = 196,648.
        const KVATI_FIELD_VALUE v = r.field.Value();
        EXPECT_EQ(r.firstWord, FirstWord(v));
    }
    // The pointer members refer to the field's bytes.
    EXPECT_EQ(text, KVATPField::String(1, text, KVATUField::String).Value().str);
    // Comparing two char pointers with EXPECT_EQ compares addresses, so a field that had copied
    // the bytes would fail here even with equal content.
    EXPECT_EQ(bytes, KVATPField::Buffer(1, bytes, 4, false, KVATUField::Buffer).Value().buffer.data);
    const KVATI_FIELD_VALUE stream = KVATPField::DataBuffer(1, nested, KVATUField::NotCompressed).Value();
    EXPECT_EQ(nested.GetData(), stream.stream.data);
    EXPECT_EQ(40, stream.stream.len);
    EXPECT_EQ(3, stream.stream.numFields);
    EXPECT_DOUBLE_EQ(2.5, KVATPField::Decimal(1, 2.5, KVATUField::Decimal).Value().d);
    // The small members leave the rest of the union zero.
    const KVATI_FIELD_VALUE i16 = KVATPField::Int16(7, -2).Value();
    EXPECT_EQ(0xFFFEu, FirstWord(i16));
    // No interface value for 64-bit and empty fields.
    EXPECT_TRUE(AllZero(KVATPField::Int64(1, -1LL, KVATUField::Int64).Value()));
    // A value with all bits set leaves no room for doubt: had a part of it reached the union, some
    // byte would differ from zero.
    EXPECT_TRUE(AllZero(KVATPField::UInt64(1, ~0ULL, KVATUField::UInt64).Value()));
    EXPECT_TRUE(AllZero(KVATPField(1).Value()));
}

TEST(ProtocolField, FixedDecimalValueIsItsRawBytesNotADouble)
{
    // Four decimal places scale 1.5 by 10,000, so the field carries the integer 15,000 together
    // with its category and its number of places.
    const KVATPField f = KVATPField::DecimalCategory(1, 1.5, KVATUField::FourDecimals, KVATUField::FixedDecimal);
    ASSERT_EQ(KVATUField::FixedDecimal, f.Type());
    const KVATI_FIELD_VALUE v = f.Value();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
    EXPECT_EQ(1, p[0]);  // category
    EXPECT_EQ(4, p[1]);  // decimal places
    int32_t scaled;
    // The scaled number starts at offset 4, behind the category and the places. It is read in host
    // byte order, since Value() gives the field in memory and not its packed form.
    std::memcpy(&scaled, p + 4, sizeof scaled);
    EXPECT_EQ(15000, scaled);
}

TEST(ProtocolField, SafeAccessorsNeverFailOnAnotherType)
{
    // A 16-bit value widens by its own sign, so Int16 -2 becomes 0xFFFFFFFE while UInt16 65535
    // stays 65535. Narrowing keeps the low 16 bits: 65537 is 0x10001 and reads as 1. Byte, Date
    // and String are not converted and read as 0, the text "12" included.
    struct Row {
        const char* name;
        KVATPField field;
        unsigned int u32;
        int i32;
        unsigned short u16;
        short i16;
    } rows[] = {
        {"Int16 -2", KVATPField::Int16(7, -2), 0xFFFFFFFE, -2, 0xFFFE, -2},
        {"UInt16 65535", KVATPField::UInt16(7, 65535), 65535, 65535, 65535, -1},
        {"Int32 65537", KVATPField::Int32(7, 65537, KVATUField::Int32), 65537, 65537, 1, 1},
        {"UInt32", KVATPField::UInt32(7, 0xFFFFFFFFu, KVATUField::UInt32), 0xFFFFFFFF, -1, 0xFFFF, -1},
        {"DateTime", KVATPField::DateTime(7, 100L), 100, 100, 100, 100},
        {"Byte", KVATPField::Byte(7, 5), 0, 0, 0, 0},
        {"Date", KVATPField::UInt32(7, 20240101u, KVATUField::Date), 0, 0, 0, 0},
        {"String", KVATPField::String(7, "12", KVATUField::String), 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.u32, r.field.ValueUInt32Safe());
        EXPECT_EQ(r.i32, r.field.ValueInt32Safe());
        EXPECT_EQ(r.u16, r.field.ValueUInt16Safe());
        EXPECT_EQ(r.i16, r.field.ValueInt16Safe());
    }
    // Flags in the type byte count as another type.
    KVATI_FIELD_DESC flagged{};
    flagged.id = 7;
    // 0x86 is 6 with the bit 0x80 added. The union does hold 9, yet the accessor answers 0.
    flagged.type = 0x86;
    flagged.value.u32 = 9;
    EXPECT_EQ(0u, KVATPField(flagged).ValueUInt32Safe());

    // A null text and a field of another type both read as an empty string, never as a null
    // pointer, so a caller can use the result without a test.
    EXPECT_STREQ("", KVATPField::String(7, static_cast<const char*>(nullptr), KVATUField::String).ValueStringSafe());
    EXPECT_STREQ("", KVATPField::Int32(7, 1, KVATUField::Int32).ValueStringSafe());
    EXPECT_STREQ("xy", KVATPField::String(7, "xy", KVATUField::String).ValueStringSafe());
    static const char bytes[] = "bytes";
    // For a plain buffer the accessor returns the caller's own address. It gives no length, so the
    // size has to come from Data().
    EXPECT_EQ(bytes, KVATPField::Buffer(7, bytes, 5, false, KVATUField::Buffer).ValueBufferSafe());
    EXPECT_STREQ(
        "", KVATPField::Buffer(7, static_cast<const char*>(nullptr), 5, false, KVATUField::Buffer).ValueBufferSafe());
    EXPECT_STREQ("", KVATPField::UInt16(7, 1).ValueBufferSafe());
}

// A text or bytes still enciphered read as a field without them, never as
// the enciphered bytes; once deciphered they read as they are. The compressed
// flag means nothing on a text.
TEST(ProtocolField, SafeAccessorsNeverHandOutEncipheredBytes)
{
    KVATPField text = KVATPField::String(7, "secret", KVATUField::String);
    text.Encrypt();
    ASSERT_TRUE(text.IsEncrypted());
    EXPECT_STREQ("", text.ValueStringSafe());
    text.Decrypt();
    EXPECT_STREQ("secret", text.ValueStringSafe());

    // The length 7 takes in the terminator, which is what lets the deciphered bytes be compared as
    // a string below. The fourth argument asks for enciphering while the field is made.
    KVATPField bytes = KVATPField::Buffer(7, "secret", 7, true);
    EXPECT_STREQ("", bytes.ValueBufferSafe());
    bytes.Decrypt();
    EXPECT_STREQ("secret", bytes.ValueBufferSafe());

    KVATUByteStream nested;
    for (int i = 0; i < 20; ++i)
        KVATPField::String(8, "repeated text") >> nested;
    // Twenty equal texts of 17 packed bytes give 340 bytes that shrink well. With data that did
    // not shrink, the assertion on the next line could fail and the check after it would prove
    // nothing.
    KVATPField compressed(7, nested, KVATUField::CompressOnBuild);
    ASSERT_TRUE(compressed.IsCompressed());
    EXPECT_STREQ("", compressed.ValueBufferSafe());

    // Id 7, then the type byte 0x48, which is the text type 8 with the bit 0x40 added, then "ab"
    // and its terminator. The last argument of the stream below is its number of fields.
    const unsigned char wire[] = {0x00, 0x07, 0x48, 'a', 'b', 0x00};
    KVATUByteStream s(reinterpret_cast<const char*>(wire), sizeof wire, 1);
    KVATPField flagged;
    flagged << s;
    EXPECT_STREQ("ab", flagged.ValueStringSafe());
}

TEST(ProtocolField, DescriptorIsTakenWithoutCopying)
{
    static const char text[] = "ABC";
    KVATI_FIELD_DESC d{};
    d.id = 0xFF0E;
    d.type = KVATUField::String;
    d.value.str = text;
    const KVATPField s(d);
    EXPECT_EQ(0xFF0E, s.Id());
    EXPECT_EQ(KVATUField::String, s.Type());
    EXPECT_EQ(text, s.Data().str);

    static const char bytes[] = {9, 8, 7};
    // The same descriptor is filled again for each type. The type byte decides which member of the
    // union the field reads, so both have to be changed together.
    d.type = KVATUField::Buffer;
    d.value.buffer.len = 3;
    d.value.buffer.data = bytes;
    const KVATPField b(d);
    EXPECT_EQ(bytes, b.Data().buffer.data);
    EXPECT_EQ(3, b.Data().buffer.len);

    KVATUByteStream nested;
    KVATPField::UInt16(0xFF4C, 1) >> nested;
    d.type = KVATUField::ByteStream;
    // One UInt16 field packs to 2 + 1 + 2 = 5 bytes. The stream has to live as long as the field
    // made from it, because the field keeps this address.
    d.value.stream.len = nested.GetStreamSize();
    d.value.stream.numFields = 1;
    d.value.stream.data = nested.GetData();
    const KVATPField n(d);
    EXPECT_EQ(nested.GetData(), n.Data().stream.data);
    EXPECT_EQ(5, n.Data().stream.len);
    // The descriptor was given no original length, so the field takes the plain length for it.
    EXPECT_EQ(5, n.Data().stream.origLen);
    EXPECT_EQ(1, n.Data().stream.numFields);

    // Types without an interface value give an empty field of that type.
    d = KVATI_FIELD_DESC{};
    // Clearing the descriptor first removes the stream pointer and counts left in the union, so
    // the date is the one value that could come through.
    d.id = 0xFF0E;
    d.type = KVATUField::Date;
    d.value.u32 = 20240101;
    const KVATPField date(d);
    EXPECT_EQ(KVATUField::Date, date.Type());
    EXPECT_EQ(0u, date.Data().u32);
}

TEST(ProtocolField, NullDescriptorBytesPackAsEmpty)
{
    KVATI_FIELD_DESC d{};
    d.id = 0xFF0E;
    d.type = KVATUField::Buffer;
    d.value.buffer.len = 200;  // a length without bytes behind it
    KVATUByteStream s;
    KVATPField(d) >> s;
    // Id, type and a two-byte length of zero: the 200 announced without bytes is not packed, and
    // nothing is read through the null pointer.
    EXPECT_EQ(5, s.GetStreamSize());

    d.type = KVATUField::String;
    d.value.str = nullptr;
    KVATPField(d) >> s;
    // A null text packs as its terminator alone, 2 + 1 + 1 = 4 bytes. The stream is not reset
    // between the cases, so the sizes add up.
    EXPECT_EQ(5 + 4, s.GetStreamSize());

    d.type = KVATUField::ByteStream;
    d.value.stream.len = 100;
    d.value.stream.numFields = 3;
    d.value.stream.data = nullptr;
    KVATPField(d) >> s;
    // Seven bytes leave four after id and type, so none of the 100 announced bytes was packed.
    EXPECT_EQ(5 + 4 + 7, s.GetStreamSize());
}

TEST(ProtocolField, EqualityByTypeIdAndValue)
{
    // Separate arrays with the same content have different addresses, so equality has to come from
    // the bytes. Two equal string literals might share one address and hide a comparison of
    // pointers.
    static const char ab[] = {'a', 'b'};
    static const char abc1[] = {'a', 'b', 'c'};
    static const char abc2[] = {'a', 'b', 'c'};
    char s1[] = "text";
    char s2[] = "text";
    struct Row {
        const char* name;
        KVATPField a, b;
        bool equal;
    } rows[] = {
        {"buffers ab/abc", KVATPField::Buffer(1, ab, 2, false, KVATUField::Buffer),
         KVATPField::Buffer(1, abc1, 3, false, KVATUField::Buffer), false},
        {"buffers abc/abc", KVATPField::Buffer(1, abc1, 3, false, KVATUField::Buffer),
         KVATPField::Buffer(1, abc2, 3, false, KVATUField::Buffer), true},
        {"empty", KVATPField(4), KVATPField(4), true},
        {"empty other id", KVATPField(4), KVATPField(5), false},
        {"fixed decimals", KVATPField::DecimalCategory(1, 1.0, KVATUField::FourDecimals, KVATUField::FixedDecimal),
         KVATPField::DecimalCategory(1, 1.0, KVATUField::FourDecimals, KVATUField::FixedDecimal), false},
        {"strings", KVATPField::String(1, s1, KVATUField::String), KVATPField::String(1, s2, KVATUField::String), true},
        {"string and null", KVATPField::String(1, s1, KVATUField::String),
         KVATPField::String(1, static_cast<const char*>(nullptr), KVATUField::String), false},
        {"int16 and uint16", KVATPField::Int16(1, 1), KVATPField::UInt16(1, 1), false},
        {"uint32", KVATPField::UInt32(1, 5u, KVATUField::UInt32), KVATPField::UInt32(1, 5u, KVATUField::UInt32), true},
        {"decimals", KVATPField::Decimal(1, 0.5, KVATUField::Decimal),
         KVATPField::Decimal(1, 0.25, KVATUField::Decimal), false},
        {"int64", KVATPField::Int64(1, 1LL, KVATUField::Int64), KVATPField::Int64(1, 1LL, KVATUField::Int64), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Id and type have to match before the value counts, hence Int16 1 differs from UInt16 1.
        // For fixed decimals and Int64 the answer is false even with equal values, so == cannot be
        // used to find equal fields of these types.
        EXPECT_EQ(r.equal, r.a == r.b);
    }
}

TEST(ProtocolField, EncipheredBufferLeavesTheCallersBytes)
{
    const char original[] = {'s', 'e', 'c', 'r', 'e', 't'};
    char caller[6];
    std::memcpy(caller, original, 6);
    KVATPField f = KVATPField::Buffer(0xFF0E, caller, 6, true, KVATUField::Buffer);
    EXPECT_EQ(0, std::memcmp(caller, original, 6));
    EXPECT_EQ(KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG, f.TypeByte());
    // Enciphering works on a copy that belongs to the field, which is why the caller's array is
    // unchanged and the two addresses differ.
    EXPECT_NE(caller, f.Data().buffer.data);
    EXPECT_NE(0, std::memcmp(f.Data().buffer.data, original, 6));
    f.Decrypt();
    EXPECT_EQ(0, std::memcmp(f.Data().buffer.data, original, 6));
}

TEST(ProtocolField, PrintersMaskEncipheredValuesAndPasswords)
{
    const char bytes[] = {0x5A, 0x5B, 0x5C};
    const KVATPField enciphered = KVATPField::Buffer(0xFF0E, bytes, 3, true, KVATUField::Buffer);
    const std::string hidden = Printed(enciphered);
    EXPECT_NE(std::string::npos, hidden.find("[encrypted]"));
    // The length of a masked value is still printed.
    EXPECT_NE(std::string::npos, hidden.find("(3 bytes)"));
    // An ordinary value must appear in full. Without this, a printer that wrote nothing at all
    // would pass the checks for hidden text.
    EXPECT_NE(std::string::npos, Printed(KVATPField::UInt32(1, 4242u, KVATUField::UInt32)).find("4242"));

    // PASSWORD, NEW_PASSWORD, CONFIRMED_PASSWORD and PASSWORD_HINT, as a
    // String or a plain Buffer, to a stream or to the error log.
    for (const unsigned short id : {0xFF02, 0xFFA5, 0xFFA6, 0xFB94}) {
        SCOPED_TRACE(id);
        const KVATPField password = KVATPField::String(id, "hunter2", KVATUField::String);
        const KVATPField bytes = KVATPField::Buffer(id, "hunter2", 7, false);
        EXPECT_EQ(std::string::npos, Printed(password).find("hunter2"));
        // A buffer is looked for in hexadecimal: 68 75 6e 74 are the letters "hunt", the start of
        // the password.
        EXPECT_EQ(std::string::npos, Printed(bytes).find("68756e74"));

        KVCapturedErrors errors;
        ASSERT_TRUE(errors.installed());
        // The number goes to the log ahead of the two passwords. Finding it later shows that the
        // capture worked and that the absence of the passwords means something.
        errors.log() << KVATPField::UInt32(1, 987654u, KVATUField::UInt32) << password << bytes;
        std::string all;
        for (const std::string& line : errors.lines())
            all += line + "\n";
        EXPECT_NE(std::string::npos, all.find("987654"));
        EXPECT_EQ(std::string::npos, all.find("hunter2"));
        EXPECT_EQ(std::string::npos, all.find("68756e74"));
    }
}

TEST(ProtocolField, ReleasedOwnBytesStayWithTheCaller)
{
    KVATPField f = KVATPField::String(0xFF0E, "plain", KVATUField::String);
    EXPECT_EQ(nullptr, f.ReleaseOwnBytes());  // refers to the caller's text
    // Enciphering and deciphering again leaves a plain text in bytes of the field's own, so there
    // is now something to release.
    f.Encrypt();
    f.Decrypt();
    char* own = f.ReleaseOwnBytes();
    ASSERT_NE(nullptr, own);
    // After the release the field still points at the bytes but will not free them.
    EXPECT_EQ(own, f.Data().str);
    {
        KVATPField copy(f);  // nothing owned: the copy refers to the same bytes
        EXPECT_EQ(own, copy.Data().str);
    }
    // The copy is gone by now, so reading the text shows that its destructor left the bytes alone.
    EXPECT_STREQ("plain", own);
    // Released bytes are given back with std::free, not delete[]. The field keeps the old address,
    // so its data must not be read from here on.
    std::free(own);
}
