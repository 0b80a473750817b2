/*
 * Follows a KVATPFieldValue through its life: created from a descriptor or a received field, read
 * through typed accessors, updated, exported again with field(), packed and printed. The helpers
 * at the top build zeroed descriptors and union values, and Make passes them to create and holds
 * the result in a unique_ptr, since the caller owns it. Several tests overwrite or free the source
 * bytes after creation to show that the value holds its own copy. The last group starts from wire
 * bytes, where the type byte may also carry flags for enciphering and compression.
 */
#include "protocol/core/field_value.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Value = std::unique_ptr<KVATPFieldValue>;

// Zeroes the whole descriptor, padding included, because a later test compares descriptors with
// memcmp. The value stays zero until the caller fills it.
KVATI_FIELD_DESC Desc(uint16_t id, uint8_t type)
{
    KVATI_FIELD_DESC d;
    std::memset(&d, 0, sizeof d);
    d.id = id;
    d.type = type;
    return d;
}

// Assigning a narrow member afterwards leaves the other bytes zero, so a value set with u8 = 7 has
// no stray bits above the low byte.
KVATI_FIELD_VALUE Zero()
{
    KVATI_FIELD_VALUE v;
    std::memset(&v, 0, sizeof v);
    return v;
}

// Fills the stream member for buffers (type 9) as well as byte streams (type 15), which relies on
// both members keeping length and data in the same place. The pointer is borrowed, and it may be
// null together with a length above zero, a case several tests need.
KVATI_FIELD_VALUE Bytes(const char* data, uint16_t len, uint16_t numFields = 0)
{
    KVATI_FIELD_VALUE v = Zero();
    v.stream.len = len;
    v.stream.numFields = numFields;
    v.stream.data = data;
    return v;
}

KVATI_FIELD_VALUE Text(const char* s)
{
    KVATI_FIELD_VALUE v = Zero();
    v.str = s;
    return v;
}

// Sets 32 bits at once and so serves types 5, 6 and 7 alike. It can also put rubbish above the low
// byte of a narrower type.
KVATI_FIELD_VALUE Word(uint32_t w)
{
    KVATI_FIELD_VALUE v = Zero();
    v.u32 = w;
    return v;
}

// Takes ownership of the raw pointer that create returns. The result is empty when create gives
// null, so a test has to check it before use.
Value Make(uint16_t id, uint8_t type, const KVATI_FIELD_VALUE& v)
{
    KVATI_FIELD_DESC d = Desc(id, type);
    d.value = v;
    return Value(KVATPFieldValue::create(d));
}

std::string Printed(const KVATPFieldValue& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

// The counterpart for a KVATPField, so that both printers can be compared as text.
std::string Printed(const KVATPField& f)
{
    std::ostringstream os;
    os << f;
    return os.str();
}

// A descriptor's type must be a plain code that has a value class; anything else gives null
// instead of an object.
TEST(FieldValue, TypesWithoutAClassGiveNull)
{
    // The last two are flagged codes: 0x86 is 0x80 with type 6 and 0x48 is 0x40 with type 8. Types
    // 6 and 8 have classes, so null here shows that the flags are not stripped from a descriptor.
    for (unsigned int type : {0u, 11u, 12u, 13u, 14u, 16u, 17u, 18u, 19u, 0x86u, 0x48u}) {
        KVATI_FIELD_DESC d = Desc(0xFF05, static_cast<uint8_t>(type));
        d.value.u32 = 7;
        EXPECT_EQ(KVATPFieldValue::create(d), nullptr) << "type " << type;
    }
}

// Every class answers through its own accessor only; the others give the defaults.
TEST(FieldValue, EachTypeAnswersOnlyThroughItsOwnAccessor)
{
    // The own function calls the one accessor that fits the type and checks its result.
    struct Row {
        uint8_t type;
        KVATI_FIELD_VALUE value;
        std::function<bool(const KVATPFieldValue&)> own;
    };
    // Each value is set through its own member and lies where a wrong width or sign would show:
    // 200 does not fit an int8, and 65535 read as an int16 would be -1.
    KVATI_FIELD_VALUE i8 = Zero(), u8 = Zero(), i16 = Zero(), u16 = Zero(), i32 = Zero(), d = Zero();
    i8.i8 = -5;
    u8.u8 = 200;
    i16.i16 = -30000;
    u16.u16 = 65535;
    i32.i32 = -7;
    d.d = 2.25;
    const Row rows[] = {
        {1, i8, [](const KVATPFieldValue& v) { return v.Int8() == -5; }},
        {2, u8, [](const KVATPFieldValue& v) { return v.Byte() == 200; }},
        {3, i16, [](const KVATPFieldValue& v) { return v.Int16() == -30000; }},
        {4, u16, [](const KVATPFieldValue& v) { return v.UInt16() == 65535; }},
        {5, i32, [](const KVATPFieldValue& v) { return v.Int32() == -7; }},
        {6, Word(0xFFFFFFFFu), [](const KVATPFieldValue& v) { return v.UInt32() == 0xFFFFFFFFu; }},
        {7, Word(1700000000u), [](const KVATPFieldValue& v) { return v.DateTime() == 1700000000L; }},
        {8, Text("abc"), [](const KVATPFieldValue& v) { return std::strcmp(v.String(), "abc") == 0; }},
        {10, d, [](const KVATPFieldValue& v) { return v.Decimal() == 2.25; }},
    };
    for (const Row& r : rows) {
        Value v = Make(0x1234, r.type, r.value);
        ASSERT_NE(v, nullptr) << int(r.type);
        EXPECT_EQ(v->id(), 0x1234);
        EXPECT_EQ(static_cast<unsigned int>(v->type()), r.type);
        EXPECT_TRUE(r.own(*v)) << int(r.type);
        // The accessors of other types answer the base defaults.
        int others = 0;
        // Each line adds 1 when an accessor of another type answers something other than its
        // default, which is null for String and zero for the rest. The type's own accessor is
        // skipped by the first half of the condition.
        others += (r.type != 1 && v->Int8() != 0);
        others += (r.type != 2 && v->Byte() != 0);
        others += (r.type != 3 && v->Int16() != 0);
        others += (r.type != 4 && v->UInt16() != 0);
        others += (r.type != 5 && v->Int32() != 0);
        others += (r.type != 6 && v->UInt32() != 0);
        others += (r.type != 7 && v->DateTime() != 0);
        others += (r.type != 8 && v->String() != nullptr);
        others += (r.type != 10 && v->Decimal() != 0.0);
        EXPECT_EQ(others, 0) << int(r.type);
    }
    // Buffers and byte streams have no row above because no accessor checked here returns their
    // bytes; those are read through field().
    for (uint8_t type : {uint8_t(9), uint8_t(15)}) {
        const char bytes[] = "xyz";
        Value v = Make(0x1234, type, Bytes(bytes, 3));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(static_cast<unsigned int>(v->type()), type);
        EXPECT_EQ(v->String(), nullptr);
        EXPECT_EQ(v->UInt32(), 0u);
    }
}

// The id parameter is wider than the stored id: 0x1FF05 loses its bit 16 and becomes 0xFF05.
TEST(FieldValue, ConstructorKeepsTheLowSixteenBitsOfTheId)
{
    KVATPUInt32Field v(0x1FF05u, Word(3));
    EXPECT_EQ(v.id(), 0xFF05);
}

// Null is turned into an empty text at creation, so both String() and the exported descriptor give
// a pointer that can be read.
TEST(FieldValue, StringOfANullTextIsEmpty)
{
    Value v = Make(0xFF01, 8, Text(nullptr));
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->String(), "");
    const KVATI_FIELD_DESC d = v->field();
    ASSERT_NE(d.value.str, nullptr);
    EXPECT_STREQ(d.value.str, "");
}

// The answer tells a caller whether anything changed, so it must depend on contents and not on
// where the bytes lie. The arrays abc and abcCopy hold equal bytes at different addresses for this
// reason.
TEST(FieldValue, UpdateAnswersWhetherTheValueChanged)
{
    const char abc[] = "abc";
    const char abcCopy[] = "abc";
    const char abcd[] = "abcd";
    const char abd[] = "abd";
    struct Row {
        const char* label;
        uint8_t type;
        KVATI_FIELD_VALUE initial;
        KVATI_FIELD_VALUE next;
        bool changed;
    };
    KVATI_FIELD_VALUE onePointFive = Zero(), two = Zero();
    onePointFive.d = 1.5;
    two.d = 2.0;
    KVATI_FIELD_VALUE byte7 = Zero(), byte8 = Zero();
    byte7.u8 = 7;
    byte8.u8 = 8;
    // For strings null counts as empty. For buffers the given length is compared first, then
    // whether there are bytes at all: three bytes against null with length 3 is a change, null
    // against null with length 3 is not. With length 0 the pointers do not matter. A byte stream
    // also compares its nested field count, so 1 against 2 is a change even with equal bytes.
    const Row rows[] = {
        {"Int32 5 with 5", 5, Word(5), Word(5), false},
        {"Int32 5 with 6", 5, Word(5), Word(6), true},
        {"UInt32 high bit", 6, Word(1), Word(0x80000001u), true},
        {"DateTime same", 7, Word(100), Word(100), false},
        {"Byte 7 with 8", 2, byte7, byte8, true},
        {"Decimal same", 10, onePointFive, onePointFive, false},
        {"Decimal other", 10, onePointFive, two, true},
        {"String ABC with ABC", 8, Text("ABC"), Text("ABC"), false},
        {"String ABC with ABD", 8, Text("ABC"), Text("ABD"), true},
        {"String ABC with null", 8, Text("ABC"), Text(nullptr), true},
        {"String empty with null", 8, Text(""), Text(nullptr), false},
        {"Buffer same bytes elsewhere", 9, Bytes(abc, 3), Bytes(abcCopy, 3), false},
        {"Buffer 3 bytes with 4", 9, Bytes(abc, 3), Bytes(abcd, 4), true},
        {"Buffer other bytes", 9, Bytes(abc, 3), Bytes(abd, 3), true},
        {"Buffer bytes with null, same length", 9, Bytes(abc, 3), Bytes(nullptr, 3), true},
        {"Buffer no bytes with null, same length", 9, Bytes(nullptr, 3), Bytes(nullptr, 3), false},
        {"Buffer no bytes with bytes", 9, Bytes(nullptr, 3), Bytes(abc, 3), true},
        {"Buffer length 0, both pointers set", 9, Bytes(abc, 0), Bytes(abd, 0), false},
        {"ByteStream same", 15, Bytes(abc, 3, 1), Bytes(abc, 3, 1), false},
        {"ByteStream other count", 15, Bytes(abc, 3, 1), Bytes(abc, 3, 2), true},
    };
    for (const Row& r : rows) {
        Value v = Make(0x1000, r.type, r.initial);
        ASSERT_NE(v, nullptr) << r.label;
        // This must come before the second update, which tests the state that this call leaves
        // behind.
        EXPECT_EQ(v->update(r.next), r.changed) << r.label;
        // A changed value takes the new one: a second update with it changes nothing.
        EXPECT_FALSE(v->update(r.next)) << r.label;
    }
}

// Checks the stored value itself, since a true answer from update alone would not prove that the
// new value was taken.
TEST(FieldValue, UpdatedValuesHoldTheNewValue)
{
    Value i = Make(0x1000, 5, Word(5));
    EXPECT_TRUE(i->update(Word(6)));
    EXPECT_EQ(i->Int32(), 6);

    Value s = Make(0x1001, 8, Text("ABC"));
    EXPECT_TRUE(s->update(Text(nullptr)));
    EXPECT_STREQ(s->String(), "");

    const char bytes[] = "abc";
    Value b = Make(0x1002, 9, Bytes(bytes, 3));
    // Two lengths are in play after this update: field() reports 0 because there are no bytes,
    // while update goes on comparing with the given length 3.
    EXPECT_TRUE(b->update(Bytes(nullptr, 3)));
    const KVATI_FIELD_DESC d = b->field();
    EXPECT_EQ(d.value.buffer.data, nullptr);  // holds no bytes
    EXPECT_EQ(d.value.buffer.len, 0);
}

// The descriptor is compared byte for byte, so field() has to clear padding and the unused part of
// the union, not just set the active member.
TEST(FieldValue, FieldGivesTheValueWithEveryOtherByteZero)
{
    KVATI_FIELD_VALUE one = Zero();
    one.d = 1.5;
    Value dec = Make(0xFF0F, 10, one);
    KVATI_FIELD_DESC expected = Desc(0xFF0F, 10);
    expected.value.d = 1.5;
    KVATI_FIELD_DESC got = dec->field();
    EXPECT_EQ(got.type, 10);
    EXPECT_EQ(got.value.d, 1.5);
    // The decimal comparison above covers the value alone; memcmp also catches leftovers around
    // it.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);

    // A byte holds only the low byte, whatever the caller left in the rest.
    Value b = Make(0xFF0D, 2, Word(0xABCDEF09u));
    // Only 0x09 of 0xABCDEF09 may come back, with the three bytes above it as zero.
    got = b->field();
    expected = Desc(0xFF0D, 2);
    expected.value.u8 = 0x09;
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);

    // A buffer has no nested field count, whatever the caller left there.
    const char bytes[] = "abc";
    // The count of 77 is dropped, since a nested field count belongs to byte streams.
    Value buf = Make(0xFF02, 9, Bytes(bytes, 3, 77));
    EXPECT_EQ(buf->field().value.stream.numFields, 0);
}

// Length, count and bytes must all survive the loss of the memory they were created from.
TEST(FieldValue, ByteStreamValueOwnsItsCopyAndOutlivesTheSource)
{
    std::vector<char> source(40);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<char>(i);
    Value v = Make(0xFC2C, 15, Bytes(source.data(), 40, 3));
    ASSERT_NE(v, nullptr);
    // The reference copy has to be taken before the source is overwritten on the next line.
    const std::vector<char> original = source;
    // If the value had kept the pointer, it would now show x characters or point into released
    // memory.
    std::fill(source.begin(), source.end(), 'x');
    source.clear();
    source.shrink_to_fit();

    const KVATI_FIELD_DESC d = v->field();
    EXPECT_EQ(d.type, 15);
    EXPECT_EQ(d.value.stream.len, 40);
    EXPECT_EQ(d.value.stream.numFields, 3);
    ASSERT_NE(d.value.stream.data, nullptr);
    EXPECT_EQ(std::memcmp(d.value.stream.data, original.data(), 40), 0);

    // A length of 40 without bytes is exported as 0, so a reader of the descriptor is not led to
    // read 40 bytes from a null pointer.
    Value none = Make(0xFC2C, 15, Bytes(nullptr, 40, 3));
    const KVATI_FIELD_DESC e = none->field();
    EXPECT_EQ(e.value.stream.data, nullptr);
    EXPECT_EQ(e.value.stream.len, 0);
}

// Buffer() writes to neither argument, even for types 9 and 15, which do hold bytes. Code that
// needs the bytes has to take them from field().
TEST(FieldValue, BufferAccessorLeavesItsArgumentsAlone)
{
    const char bytes[] = "abc";
    char marker = 'm';
    for (uint8_t type : {uint8_t(9), uint8_t(15), uint8_t(5), uint8_t(8)}) {
        // Each type gets a value that suits it: a number for 5, a text for 8 and three bytes for 9
        // and 15.
        Value v = Make(0x1000, type, type == 5 ? Word(1) : (type == 8 ? Text("t") : Bytes(bytes, 3)));
        // The number 1234 and the address of marker are values that the call would hardly produce
        // itself, so any write to them shows.
        unsigned short len = 1234;
        char* data = &marker;
        v->Buffer(len, &data);
        EXPECT_EQ(len, 1234);
        EXPECT_EQ(data, &marker);
    }
}

// Equality means being the same object. Two values created from one descriptor are unequal, so
// compare their contents through field() or the answer of update.
TEST(FieldValue, EqualOnlyToItself)
{
    const KVATI_FIELD_DESC d = [] {
        KVATI_FIELD_DESC x = Desc(0xFF05, 6);
        x.value.u32 = 9;
        return x;
    }();
    Value a(KVATPFieldValue::create(d));
    Value b(KVATPFieldValue::create(d));
    EXPECT_TRUE(*a == *a);
    EXPECT_FALSE(*a == *b);
}

// Sends the same values through a bare stream and through a message, the two targets of the <<
// operator, and reads both back in the order of writing.
TEST(FieldValue, PackedAndAppendedValuesReadBackAsTheSameField)
{
    // The literal also has a closing zero byte, which the length of 3 leaves out.
    const char bytes[] = "\x01\x02\x03";
    std::vector<Value> values;
    values.push_back(Make(0xFF05, 6, Word(42)));
    values.push_back(Make(0xFF01, 8, Text("trader")));
    values.push_back(Make(0xFF02, 9, Bytes(bytes, 3)));
    KVATI_FIELD_VALUE d = Zero();
    d.d = -0.25;
    values.push_back(Make(0xFF0F, 10, d));

    KVATUByteStream stream;
    KVATPMessage message(200, 0, 1);
    for (const Value& v : values) {
        stream << *v;
        message << *v;
    }
    // Each value must count as exactly one field in both containers.
    EXPECT_EQ(stream.GetNumFields(), values.size());
    EXPECT_EQ(message.GetNumFields(), values.size());

    // Both read positions have to be set to the first field before anything is extracted.
    stream.Start();
    message.StartOfData();
    for (const Value& v : values) {
        // Built from the exported descriptor, so it stands for what the value claims to be,
        // independent of both packing routes.
        const KVATPField expected(v->field());
        KVATPField fromStream, fromMessage;
        fromStream << stream;
        message >> fromMessage;
        EXPECT_TRUE(fromStream == expected) << v->id();
        EXPECT_TRUE(fromMessage == expected) << v->id();
    }
}

// A buffer value without bytes keeps the length it was given (for update);
// packing it must not read from the null pointer.
TEST(FieldValue, BufferWithoutBytesPacksAsEmpty)
{
    // The value claims 500 bytes but has none.
    Value v = Make(0xFF03, 9, Bytes(nullptr, 500));
    ASSERT_NE(v, nullptr);
    KVATPMessage message(200, 0, 1);
    message << *v;
    message.StartOfData();
    KVATPField back;
    message >> back;
    EXPECT_EQ(back.Id(), 0xFF03);
    EXPECT_EQ(back.Type(), KVATUField::Buffer);
    EXPECT_EQ(back.Data().buffer.len, 0);

    KVATUByteStream stream;
    stream << *v;
    // Two bytes beyond the fixed field overhead are written, and none of the 500 claimed ones.
    EXPECT_EQ(stream.GetStreamSize(), KVATUField::FIELD_OVERHEAD + 2);
    // Still the length it was given: the same null update changes nothing.
    EXPECT_FALSE(v->update(Bytes(nullptr, 500)));
}

// Value and field printers must give the same line, made of the id in hex, the name and type in
// brackets, and the value.
TEST(FieldValue, PrintsAsTheFieldPrinterPrintsTheSameField)
{
    KVATPProtocol::Instance();  // names come from the registry
    Value cmd = Make(0xFF05, 6, Word(7));
    EXPECT_EQ(Printed(*cmd), "\t0xff05 (CMD,UInt32) 7");
    EXPECT_EQ(Printed(*cmd), Printed(KVATPField(cmd->field())));

    // The bytes or text of PASSWORD, NEW_PASSWORD, CONFIRMED_PASSWORD and
    // PASSWORD_HINT are never printed.
    const char secret[] = "hunter2";
    // The ids are tried both as buffer and as string, because hiding has to follow the id and not
    // the type.
    for (const unsigned short id : {0xFF02, 0xFFA5, 0xFFA6, 0xFB94}) {
        SCOPED_TRACE(id);
        Value password = Make(id, 9, Bytes(secret, 7));
        const std::string text = Printed(*password);
        EXPECT_NE(text.find("[encrypted]"), std::string::npos) << text;
        // Looks for the first four characters of the text as hex digits, the form in which a plain
        // dump of the bytes would reveal them.
        EXPECT_EQ(text.find("68756e74"), std::string::npos) << text;
        EXPECT_EQ(Printed(*Make(id, 8, Text(secret))).find("hunter2"), std::string::npos);
    }
}

// ------------------------------------------------------------ from a field

KVATPField ReadBack(KVATUByteStream& stream)
{
    // Goes back to the first field after writing and reads just that one. The stream must outlive
    // the returned field, which may refer to the stream's bytes.
    stream.Start();
    KVATPField f;
    f << stream;
    return f;
}

// Reading by another accessor does not convert: the UInt16 value 65535 gives 0 through Int32().
TEST(FieldValue, CreatedFromAFieldByItsTypeIdAndValue)
{
    KVATUByteStream stream;
    KVATPField::UInt16(0xFF15, 65535) >> stream;
    KVATPField f = ReadBack(stream);
    Value v(KVATPFieldValue::create(f));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type(), KVATUField::UInt16);
    EXPECT_EQ(v->UInt16(), 65535);
    EXPECT_EQ(v->Int32(), 0);

    // Types without a value class give null here too, as they do for a descriptor.
    EXPECT_EQ(KVATPFieldValue::create(KVATPField::Int64(0x1000, 5)), nullptr);
    EXPECT_EQ(KVATPFieldValue::create(KVATPField(0x1000)), nullptr);  // Empty
}

// The received field may point into the stream, but the value made from it must not.
TEST(FieldValue, ValueOfAReceivedTextOutlivesTheMessageBytes)
{
    // Held by pointer so that the stream can be destroyed in the middle of the test.
    auto stream = std::make_unique<KVATUByteStream>();
    KVATPField::String(0xFF01, "trader one") >> *stream;
    KVATPField f = ReadBack(*stream);
    Value v(KVATPFieldValue::create(f));
    // Overwriting before freeing matters: freed memory often still holds the old text, and a
    // borrowed pointer could then seem to work.
    std::memset(stream->GetData(), 'x', stream->GetStreamSize());
    stream.reset();
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->String(), "trader one");
}

// A value holds clear, inflated data whatever form the field arrived in. The three fields cover an
// enciphered buffer, an enciphered text and a compressed byte stream.
TEST(FieldValue, EncipheredAndCompressedFieldsGiveTheirClearValue)
{
    KVATUByteStream stream;
    const char secret[] = "s3cret";
    // The last argument asks for enciphering, while the text below is enciphered by an explicit
    // call to Encrypt().
    KVATPField::Buffer(0xFF03, secret, 6, true) >> stream;
    KVATPField text = KVATPField::String(0xFF01, "hidden name");
    text.Encrypt();
    text >> stream;
    // Forty equal fields give repetitive bytes that compress well.
    KVATUByteStream nested;
    for (unsigned int i = 0; i < 40; ++i)
        KVATPField::UInt32(0xFF05, 1000u) >> nested;
    KVATPField::DataBuffer(0xFC2C, nested, KVATUField::CompressOnBuild) >> stream;

    stream.Start();
    KVATPField buffer, string, packed;
    buffer << stream;
    string << stream;
    packed << stream;
    // Without these checks the test could pass on fields that had arrived in the clear and prove
    // nothing about deciphering or inflating.
    ASSERT_TRUE(buffer.IsEncrypted());
    ASSERT_TRUE(string.IsEncrypted());
    ASSERT_TRUE(packed.IsCompressed());

    Value b(KVATPFieldValue::create(buffer));
    Value s(KVATPFieldValue::create(string));
    Value p(KVATPFieldValue::create(packed));
    std::memset(stream.GetData(), 0, stream.GetStreamSize());  // the values hold copies
    ASSERT_NE(b, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(p, nullptr);
    const KVATI_FIELD_DESC bd = b->field();
    ASSERT_EQ(bd.value.buffer.len, 6);
    EXPECT_EQ(std::memcmp(bd.value.buffer.data, secret, 6), 0);
    EXPECT_STREQ(s->String(), "hidden name");
    // The type is plain 15 with no flag left, and length and count are those of the nested stream
    // before compression, not of the bytes sent.
    const KVATI_FIELD_DESC pd = p->field();
    EXPECT_EQ(pd.type, 15);
    EXPECT_EQ(pd.value.stream.numFields, 40);
    ASSERT_EQ(pd.value.stream.len, nested.GetStreamSize());
    EXPECT_EQ(std::memcmp(pd.value.stream.data, nested.GetData(), nested.GetStreamSize()), 0);
    // The received fields are left as they were.
    EXPECT_TRUE(buffer.IsEncrypted());
    // create takes its clear copy without altering the field, so the caller can still pass the
    // field on in its received form.
    EXPECT_TRUE(packed.IsCompressed());
}

// A peer may set either flag on any type. Only texts, buffers and byte streams
// can be enciphered and only byte streams compressed; elsewhere the flags do
// not count. A UInt32 with the encipher flag once made create() call itself
// until the stack ran out.
TEST(FieldValue, FlagsOnATypeWithoutThemDoNotCount)
{
    // Each type byte is type 6 with flags added: 0x80 for enciphered, 0x40 for compressed, and
    // 0xC0 for both.
    const struct {
        const char* what;
        unsigned char typeByte;
    } rows[] = {
        {"enciphered", 0x86},
        {"compressed", 0x46},
        {"both", 0xC6},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The id 0x0107 comes first, then the type byte, then the number 5 in four bytes with the
        // highest byte first. Nothing in it is enciphered or compressed, so 5 is the right answer
        // for each row.
        const unsigned char wire[] = {0x01, 0x07, r.typeByte, 0x00, 0x00, 0x00, 0x05};
        KVATUByteStream stream(reinterpret_cast<const char*>(wire), sizeof wire, 1);
        KVATPField f;
        f << stream;
        Value v(KVATPFieldValue::create(f));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type(), KVATUField::UInt32);
        EXPECT_EQ(v->UInt32(), 5u);
    }
    // A compression flag on a text is meaningless too: the text is read as sent.
    const unsigned char text[] = {0x01, 0x07, 0x48, 'a', 'b', 0x00};
    // The type byte 0x48 is 0x40 with type 8, and the two letters end in a zero byte.
    KVATUByteStream stream(reinterpret_cast<const char*>(text), sizeof text, 1);
    KVATPField f;
    f << stream;
    Value v(KVATPFieldValue::create(f));
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->String(), "ab");
}

// The result is null rather than a value without bytes, so callers have to check it.
// KVATPFieldList treats the same bytes differently and keeps an entry with length 0.
TEST(FieldValue, CompressedFieldThatCannotBeInflatedGivesNull)
{
    // A compressed byte stream whose body is not zlib data.
    const unsigned char wire[] = {0xFC, 0x2C, 0x4F, 0x00, 0x01, 0x00, 0x06, 0x00, 0x10, 'j', 'u', 'n', 'k'};
    KVATUByteStream stream(reinterpret_cast<const char*>(wire), sizeof wire, 1);
    KVATPField f;
    f << stream;
    // Makes sure that the flag was read from the type byte 0x4F, which is 0x40 with type 15;
    // otherwise create would not try to inflate anything.
    ASSERT_TRUE(f.IsCompressed());
    EXPECT_EQ(KVATPFieldValue::create(f), nullptr);
}

}  // namespace
