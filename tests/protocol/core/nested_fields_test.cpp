#include "protocol/core/nested_fields.h"

#include "protocol/session/disconnect_message.h"
#include "support/error_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A nested list of twenty identical text fields (compressible).
KVATUByteStream Texts()
{
    KVATUByteStream s;
    for (int i = 0; i < 20; ++i)
        KVATPField::String(0xFFCF, "EUR EUR EUR EUR") >> s;
    return s;
}

std::vector<std::string> Walk(const KVATPField& f, bool& opened)
{
    std::vector<std::string> texts;
    opened = KVATPForEachNestedField(f, [&](KVATPField& g) { texts.push_back(g.ValueStringSafe()); });
    return texts;
}

}  // namespace

TEST(NestedFields, OnlyPlainNestedListsAreOpened)
{
    KVATUByteStream texts = Texts();
    KVATPField plain(0xFC92, texts, KVATUField::NotCompressed);
    KVATPField compressed(0xFC92, texts, KVATUField::CompressOnBuild);
    ASSERT_TRUE(compressed.IsCompressed());
    KVATPField enciphered(0xFC92, texts, KVATUField::NotCompressed);
    enciphered.Encrypt();
    ASSERT_TRUE(enciphered.IsEncrypted());
    struct Row {
        const char* name;
        const KVATPField* field;
        bool opened;
        size_t count;
    } rows[] = {
        {"plain", &plain, true, 20},
        {"compressed", &compressed, false, 0},
        {"enciphered", &enciphered, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool opened = !r.opened;
        EXPECT_EQ(r.count, Walk(*r.field, opened).size());
        EXPECT_EQ(r.opened, opened);
    }
    // A number or a text in the value union is never read as a list.
    bool opened = true;
    EXPECT_TRUE(Walk(KVATPField::UInt32(0xFC92, 0x00100020u), opened).empty());
    EXPECT_FALSE(opened);
    EXPECT_TRUE(Walk(KVATPField::String(0xFC92, "list"), opened).empty());
    EXPECT_FALSE(opened);
    // Once inflated, the list is plain again.
    compressed.Uncompress();
    EXPECT_EQ(20u, Walk(compressed, opened).size());
    EXPECT_TRUE(opened);
}

TEST(NestedFields, ACutListThrowsAtTheCut)
{
    KVATUByteStream texts = Texts();
    KVATUByteStream cut(texts.GetData(), texts.GetStreamSize() - 3, texts.GetNumFields());
    KVATPField f(0xFC92, cut, KVATUField::NotCompressed);
    size_t seen = 0;
    EXPECT_THROW(KVATPForEachNestedField(f, [&](KVATPField&) { ++seen; }), KVATUException);
    EXPECT_EQ(19u, seen);
}

// A list is read by the count it declares: bytes behind the declared fields
// are left alone, and a count the bytes cannot hold is malformed.
TEST(NestedFields, AListIsReadByTheFieldsItDeclares)
{
    KVATUByteStream three;
    for (const char* text : {"a", "b", "c"})
        KVATPField::String(0xFFCF, text) >> three;
    struct Row {
        const char* name;
        unsigned int length;  // bytes of the three fields given to the list
        int declared;
        std::vector<std::string> texts;
        bool thrown;
    } rows[] = {
        {"as many as it holds", three.GetStreamSize(), 3, {"a", "b", "c"}, false},
        {"fewer than it holds", three.GetStreamSize(), 2, {"a", "b"}, false},
        {"none of what it holds", three.GetStreamSize(), 0, {}, false},
        {"one more than it holds", three.GetStreamSize(), 4, {"a", "b", "c"}, true},
        {"40 where one is held", 5, 40, {"a"}, true},
        {"fields but no bytes", 0, 2, {}, true},
        {"nothing at all", 0, 0, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream list(three.GetData(), r.length, r.declared);
        const KVATPField f(0xFC92, list, KVATUField::NotCompressed);
        std::vector<std::string> texts;
        bool opened = false;
        const KVThrown e = ErrorOf([&] {
            opened = KVATPForEachNestedField(f, [&](KVATPField& g) { texts.push_back(g.ValueStringSafe()); });
        });
        EXPECT_EQ(r.texts, texts);
        EXPECT_EQ(r.thrown, e.thrown) << e;
        if (r.thrown)
            EXPECT_EQ(KVATU_ERR_STREAM_SPACE, e.code) << e;
        else
            EXPECT_TRUE(opened);
    }
}

TEST(NestedFields, AppendFieldsMovesEveryFieldAndRefreshesDecodedData)
{
    KVATPDisconnectMessage m("S1", KVATPTSSessionId(), 7, 0, nullptr);
    ASSERT_EQ(0u, m.GetDisconnectFlags());  // decoded once
    KVATUByteStream extra;
    KVATPField::String(KVATPDisconnectMessage::USERNAME, "bob") >> extra;
    KVATPField::UInt32(KVATPDisconnectMessage::DISCONNECT_FLAGS, 5u) >> extra;
    KVATPAppendFields(m, extra);
    EXPECT_EQ(4, m.GetNumFields());
    EXPECT_STREQ("bob", m.GetUsername());
    EXPECT_EQ(5u, m.GetDisconnectFlags());
    KVATPAppendFields(m, KVATUByteStream());
    EXPECT_EQ(4, m.GetNumFields());
}

// A 16-bit length cannot hold a text of 65,535 bytes and its zero: such a text
// once went out as a one-byte buffer.
TEST(NestedFields, TextBufferHoldsTheTextAndItsZeroOrIsRefused)
{
    const KVATUString name("trader");
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt);
        KVATPField f = KVATPTextBufferField(0xFF02, name, encrypt);
        EXPECT_EQ(encrypt, f.IsEncrypted());
        f.Decrypt();
        ASSERT_EQ(KVATUField::Buffer, f.Type());
        ASSERT_EQ(7, f.Data().buffer.len);
        EXPECT_EQ(0, std::memcmp(f.Data().buffer.data, "trader", 7));
    }

    const KVATUString longest(std::string(65534, 'p').c_str());
    EXPECT_EQ(65535, KVATPTextBufferField(0xFF03, longest, true).Data().buffer.len);

    const KVATUString tooLong(std::string(65535, 'p').c_str());
    const KVThrown plain = ErrorOf([&] { KVATPTextBufferField(0xFF03, tooLong, true); });
    EXPECT_EQ(10004, plain.code) << plain;
    EXPECT_EQ("Text too long for field 65283", plain.text);
    const KVThrown own = ErrorOf([&] { KVATPTextBufferField(0xFF03, tooLong, true, "Bad parameters for login message"); });
    EXPECT_EQ(20006, own.code) << own;
    EXPECT_EQ(KVATUErr::ERROR, own.level);
    EXPECT_EQ("Bad parameters for login message", own.text);
}

// Nested fields reach the caller in the clear, as the fields of a message body
// do, whatever reads them.
TEST(NestedFields, EncipheredNestedFieldsAreDecipheredFirst)
{
    KVATUByteStream list;
    KVATPField text = KVATPField::String(0xFFCF, "GBP");
    text.Encrypt();
    text >> list;
    KVATPField::Buffer(0xFFD0, "10.0.0.1", 9, true) >> list;
    KVATPField::String(0xFFCF, "EUR") >> list;
    KVATPField f(0xFC92, list, KVATUField::NotCompressed);

    std::vector<std::string> texts;
    std::vector<bool> enciphered;
    EXPECT_TRUE(KVATPForEachNestedField(f, [&](KVATPField& g) {
        texts.push_back(KVATPTextOfField(g).c_str());
        enciphered.push_back(g.IsEncrypted());
    }));
    EXPECT_EQ((std::vector<std::string>{"GBP", "10.0.0.1", "EUR"}), texts);
    EXPECT_EQ((std::vector<bool>{false, false, false}), enciphered);
}

// Bytes that nobody deciphered are no text.
TEST(NestedFields, TextOfAFieldStillEncipheredIsEmpty)
{
    KVATPField buffer = KVATPField::Buffer(0xFFD0, "10.0.0.1", 9, true);
    EXPECT_STREQ("", KVATPTextOfField(buffer).c_str());
    KVATPField text = KVATPField::String(0xFFCF, "GBP");
    text.Encrypt();
    EXPECT_STREQ("", KVATPTextOfField(text).c_str());
    buffer.Decrypt();
    text.Decrypt();
    EXPECT_STREQ("10.0.0.1", KVATPTextOfField(buffer).c_str());
    EXPECT_STREQ("GBP", KVATPTextOfField(text).c_str());
}

// Byte and Int8 fields read 0 through the 32-bit accessor; the shared reader
// widens every integer type up to 32 bits by its own width and sign.
TEST(NestedFields, NumberOfFieldWidensEveryIntegerTypeAndGivesZeroOtherwise)
{
    KVATPField enciphered = KVATPField::String(0xFF0D, "7");
    enciphered.Encrypt();
    struct Row {
        const char* name;
        KVATPField field;
        unsigned int expected;
        bool integer;  // KVATPIsIntegerField
    } rows[] = {
        {"Int8", KVATPField::Char(0xFF0D, static_cast<char>(-2)), 0xFFFFFFFEu, true},
        {"Byte", KVATPField::Byte(0xFF0D, 0xF0), 0xF0u, true},
        {"Int16", KVATPField::Int16(0xFF0D, -3), 0xFFFFFFFDu, true},
        {"UInt16", KVATPField::UInt16(0xFF0D, 0xFFFE), 0xFFFEu, true},
        {"Int32", KVATPField::Int32(0xFF0D, -4), 0xFFFFFFFCu, true},
        {"UInt32", KVATPField::UInt32(0xFF0D, 0x80000001u), 0x80000001u, true},
        {"DateTime", KVATPField::DateTime(0xFF0D, 1700000000L), 1700000000u, true},
        {"String", KVATPField::String(0xFF0D, "12"), 0, false},
        {"enciphered String", enciphered, 0, false},
        {"Buffer", KVATPField::Buffer(0xFF0D, "\x01\x02\x03\x04", 4, false), 0, false},
        {"Decimal", KVATPField::Decimal(0xFF0D, 5.0), 0, false},
        {"Int64", KVATPField::Int64(0xFF0D, 6LL), 0, false},
        {"Empty", KVATPField(0xFF0D), 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.expected, KVATPNumberOfField(r.field));
        EXPECT_EQ(r.integer, KVATPIsIntegerField(r.field));
    }
}

TEST(NestedFields, TextReadersStopAtTheBufferAndPointOnlyAtStrings)
{
    const char noZero[] = {'a', 'b', 'c'};
    struct Row {
        const char* name;
        KVATPField field;
        std::string text;
        const char* pointed;  // what KVATPStringOrNull gives; null for none
    } rows[] = {
        {"String", KVATPField::String(0xFF01, "bob"), "bob", "bob"},
        {"empty String", KVATPField::String(0xFF01, ""), "", ""},
        {"Buffer with its zero", KVATPField::Buffer(0xFF01, "bob\0tail", 9, false), "bob", nullptr},
        {"Buffer without a zero", KVATPField::Buffer(0xFF01, noZero, sizeof noZero, false), "abc", nullptr},
        {"empty Buffer", KVATPField::Buffer(0xFF01, "", 0, false), "", nullptr},
        {"UInt32", KVATPField::UInt32(0xFF01, 0x41424300u), "", nullptr},
        {"Byte", KVATPField::Byte(0xFF01, 'A'), "", nullptr},
        {"Empty", KVATPField(0xFF01), "", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const KVATUString text = KVATPTextOfField(r.field);
        EXPECT_EQ(r.text, std::string(text.c_str(), text.length()));
        const char* p = KVATPStringOrNull(r.field);
        if (r.pointed == nullptr)
            EXPECT_EQ(nullptr, p);
        else
            EXPECT_STREQ(r.pointed, p);
    }
}
