/*
 * Tests a collection of named properties, held in two separate lists: one for single values and
 * one for lists of values. The setters convert each value to text and append a pair, and the typed
 * getters look the name up, check the type and convert back. Long texts take another route: they
 * are stored as a compressed buffer and inflated on the first read, which also keeps the text in
 * the record. The order of reads therefore matters in several tests, because a read changes what
 * the record holds. The rest covers refused input, damaged buffers, replies and copying.
 */
#include "protocol/session/app_property_collection.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Collection = KVATPApplicationPropertyCollection;

// Both lists are counted, so a pair that lands in the wrong one is noticed too.
unsigned int pairCount(const Collection& c)
{
    return c.getPropertyStringValues().count + c.getPropertyStringValueLists().count;
}

std::string storedBuffer(const Collection& c, const char* name)
{
    const PropertyInfo* info = c.getPropertyInfo(name);
    // The length is needed because the compressed bytes may contain zeros, at which a plain C
    // string would end.
    return std::string(info->GetBuffer(), info->GetBufferLength());
}

// The stored form of a text: its length big-endian, then zlib's compress output.
std::string expectedBuffer(const std::string& text)
{
    // The size goes in as the capacity, an upper bound for any input of this length, and compress
    // replaces it with the bytes really used. The result must be cut to that second size.
    uLongf size = compressBound(text.size());
    std::vector<unsigned char> out(size);
    EXPECT_EQ(Z_OK, compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    const uint32_t n = static_cast<uint32_t>(text.size());
    // For a text of 3000 bytes, 0x0BB8, the prefix is 00 00 0B B8. The shifts fix the byte order,
    // whatever the order of the machine.
    std::string result{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    result.append(reinterpret_cast<const char*>(out.data()), size);
    return result;
}

}  // namespace

TEST(KVATPApplicationPropertyCollection, DefaultsAndComponentIdentity)
{
    Collection empty;
    EXPECT_EQ("<name unknown>", empty.getComponentName());
    EXPECT_EQ("<component unknown>", empty.getComponentVersion());
    EXPECT_EQ(0u, empty.getComponentVersionAsInt());
    EXPECT_EQ(0u, empty.getPropertyCategory());
    EXPECT_EQ(0u, pairCount(empty));

    // The component's name and version keep their blanks, unlike the names and values of
    // properties, which are trimmed.
    Collection named("Blotter", " 1.2 ", 0x01020304u);
    EXPECT_EQ("Blotter", named.getComponentName());
    EXPECT_EQ(" 1.2 ", named.getComponentVersion());
    EXPECT_EQ(0x01020304u, named.getComponentVersionAsInt());
    named.setComponentName("  x ");
    EXPECT_EQ("  x ", named.getComponentName());  // stored as given
}

TEST(KVATPApplicationPropertyCollection, TypedSettersRoundTripEveryType)
{
    Collection c;
    // The blanks at both ends are removed on storing, while the one between the words stays.
    c.setProperty("s", "  hello world  ", PropertyInfo::String, true);
    c.setIntegerProperty("i", -123, false);
    c.setIntegerProperty("u", 4294967295u, true);
    c.setTime_tProperty("t", 1700000000L, false);
    c.setBooleanProperty("b", true, false);
    // The text is compressed into the buffer, so the value text of this record is empty until the
    // property is first read.
    c.setBufferProperty("x", KVATUString("<xml>payload</xml>"), true);

    struct Case {
        const char* name;
        PropertyInfo::PropertyType type;
        const char* text;  // stored value text
        bool include;
    };
    const Case cases[] = {
        {"s", PropertyInfo::String, "hello world", true},
        {"i", PropertyInfo::SignedInteger, "-123", false},
        {"u", PropertyInfo::UnsignedInteger, "4294967295", true},
        {"t", PropertyInfo::Time, "1700000000", false},
        {"b", PropertyInfo::Boolean, "Y", false},
        {"x", PropertyInfo::Buffer, "", true},
    };
    // This loop has to run before the getters below. Reading "x" would fill in its value text, and
    // the empty text expected here would no longer be found.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.type, c.getPropertyType(k.name));
        EXPECT_EQ(k.include, c.getIncludePropertyInReply(k.name));
        EXPECT_EQ(k.text, c.getPropertyInfo(k.name)->GetValue());
    }
    EXPECT_EQ("hello world", c.getPropertyValue("s"));
    EXPECT_EQ(-123, c.getIntegerProperty("i"));
    EXPECT_EQ(4294967295u, c.getUnsignedIntegerProperty("u"));
    EXPECT_EQ(1700000000L, c.getTimetProperty("t"));
    EXPECT_TRUE(c.getBooleanProperty("b"));
    EXPECT_EQ("<xml>payload</xml>", c.getBufferProperty("x"));
    EXPECT_EQ("<xml>payload</xml>", c.getPropertyValue("x"));
}

TEST(KVATPApplicationPropertyCollection, TypedGettersRefuseOtherTypesAndUnknownNames)
{
    Collection c;
    c.setIntegerProperty("count", 7u, false);
    c.setProperty("plain", "text", PropertyInfo::String, false);
    try {
        // The types must match exactly. The value 7 would fit a signed integer, but the property
        // was stored as unsigned and is refused.
        c.getIntegerProperty("count");  // unsigned, not signed
        FAIL();
    } catch (const Collection::PropertyTypeDoesNotMatch& e) {
        EXPECT_STREQ("Property type does not match requested type: count", e.what());
    }
    EXPECT_THROW(c.getBooleanProperty("plain"), Collection::PropertyTypeDoesNotMatch);
    EXPECT_THROW(c.getBufferProperty("plain"), Collection::PropertyTypeDoesNotMatch);
    EXPECT_THROW(c.getTimetProperty("count"), Collection::PropertyTypeDoesNotMatch);
    try {
        // The name differs only in its capital, which makes it an unknown name and not a type
        // error.
        c.getUnsignedIntegerProperty("Count");
        FAIL();
    } catch (const Collection::PropertyNameUnknown& e) {
        EXPECT_STREQ("Property name not found: Count", e.what());
    }
    EXPECT_THROW(c.getPropertyType("missing"), Collection::PropertyNameUnknown);
    EXPECT_THROW(c.getIncludePropertyInReply("missing"), Collection::PropertyNameUnknown);
    EXPECT_THROW(c.getPropertyValue("missing"), Collection::PropertyNameUnknown);
    // Single values and value lists are looked up separately, so a name known as a single value is
    // still unknown here.
    EXPECT_THROW(c.getPropertyValueList("count"), Collection::PropertyNameUnknown);
    EXPECT_FALSE(c.HasPropertyValueList("count"));
}

TEST(KVATPApplicationPropertyCollection, IntegerGettersConvertTextTheDefinedWay)
{
    // A number is read up to the first character that does not belong to it, and its low 32 bits
    // are then taken in the sign of the type. So 4294967296, which is 2^32, gives 0, and
    // 2147483648 read as signed gives -2147483648. Text without digits gives 0 and no error. The
    // setter stores such text unchecked, so the conversion rule matters only on reading.
    struct Case {
        const char* text;
        PropertyInfo::PropertyType type;
        int64_t value;
    };
    const Case cases[] = {
        {"  +12abc", PropertyInfo::SignedInteger, 12},  {"-1", PropertyInfo::UnsignedInteger, 4294967295},
        {"4294967296", PropertyInfo::SignedInteger, 0}, {"", PropertyInfo::SignedInteger, 0},
        {"x", PropertyInfo::UnsignedInteger, 0},        {"2147483648", PropertyInfo::SignedInteger, -2147483648LL},
        {"4294967295", PropertyInfo::Time, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        Collection c;
        c.setProperty("n", k.text, k.type, false);
        // A 64-bit variable holds the results of the signed, the unsigned and the time getter
        // without loss, so one comparison serves all three.
        int64_t got = 0;
        if (k.type == PropertyInfo::SignedInteger)
            got = c.getIntegerProperty("n");
        else if (k.type == PropertyInfo::UnsignedInteger)
            got = c.getUnsignedIntegerProperty("n");
        else
            got = c.getTimetProperty("n");
        EXPECT_EQ(k.value, got);
    }
}

TEST(KVATPApplicationPropertyCollection, TimesAreStoredAsTheirLow32Bits)
{
    Collection c;
    c.setTime_tProperty("neg", -1L, false);
    // 0x100000005 loses its bit 32 and keeps 5. In the same way 4294967295 has 32 set bits, which
    // read as a signed number are -1, so a time beyond the signed 32-bit range does not come back
    // as it was given.
    c.setTime_tProperty("wide", 0x100000005L, false);
    c.setTime_tProperty("max", 4294967295L, false);
    EXPECT_EQ("-1", c.getPropertyValue("neg"));
    EXPECT_EQ("5", c.getPropertyValue("wide"));
    EXPECT_EQ("-1", c.getPropertyValue("max"));
    EXPECT_EQ(-1L, c.getTimetProperty("max"));
}

TEST(KVATPApplicationPropertyCollection, BooleanWordsAreNormalisedIgnoringCase)
{
    struct Case {
        const char* given;
        const char* stored;
        bool value;
    };
    // The getter answers true only when the stored text is "Y". " Yes" matches no known word
    // because of its blank, is stored as "Yes", and so reads as false, while "Y " becomes "Y" by
    // the trimming alone. An unknown word such as "maybe" is kept and reads as false without an
    // error.
    const Case cases[] = {
        {"on", "Y", true},         {"TRUE", "Y", true},    {"1", "Y", true},  {"yes", "Y", true},    {"y", "Y", true},
        {"off", "N", false},       {"n", "N", false},      {"0", "N", false}, {"False", "N", false}, {"NO", "N", false},
        {"maybe", "maybe", false}, {" Yes", "Yes", false},  // the words are compared untrimmed, the text stored trimmed
        {"Y ", "Y", true},                                  // ... so this one is kept as its trimmed text, which is "Y"
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.given);
        Collection c;
        c.setProperty("flag", k.given, PropertyInfo::Boolean, false);
        EXPECT_EQ(k.stored, c.getPropertyValue("flag"));
        EXPECT_EQ(k.value, c.getBooleanProperty("flag"));
    }
    Collection c;
    c.setBooleanProperty("f", false, false);
    EXPECT_EQ("N", c.getPropertyValue("f"));
    EXPECT_FALSE(c.getBooleanProperty("f"));
}

TEST(KVATPApplicationPropertyCollection, AddingKeepsEveryPairAndLookupsSeeTheFirst)
{
    Collection c;
    c.setProperty("colour", "red", PropertyInfo::String, false);
    // Setting a name again does not replace the earlier pair. The getters go on answering "red"
    // with its own reply flag, and the new value can be reached only through the list itself, here
    // at its tail.
    c.setProperty("colour", "blue", PropertyInfo::String, true);
    EXPECT_EQ(2u, c.getPropertyStringValues().count);
    EXPECT_EQ("red", c.getPropertyValue("colour"));
    EXPECT_FALSE(c.getIncludePropertyInReply("colour"));
    EXPECT_EQ("blue", c.getPropertyStringValues().tail->value.second.GetValue());

    // One name may be in both lists.
    Collection::PropertyValueList list;
    // The setter that takes a list stores it apart from the single values, so the two kinds do not
    // hide each other.
    list.append(PropertyInfo("x"));
    c.setProperty("colour", list);
    EXPECT_TRUE(c.HasPropertyValue("colour"));
    EXPECT_TRUE(c.HasPropertyValueList("colour"));
    EXPECT_EQ(1u, c.getPropertyValueList("colour").count);
}

TEST(KVATPApplicationPropertyCollection, NamesAndValuesAreTrimmedButLookupsAreNot)
{
    Collection c;
    c.setProperty("  name  ", "  value  ", PropertyInfo::String, false);
    // The stored name is "name" while the lookup takes its argument literally. A caller that
    // passes the same padded text to a setter and a getter will not find the property.
    EXPECT_FALSE(c.HasPropertyValue("  name  "));
    EXPECT_TRUE(c.HasPropertyValue("name"));
    EXPECT_FALSE(c.HasPropertyValue("Name"));  // case-sensitive
    EXPECT_EQ("value", c.getPropertyValue("name"));

    // A name of blanks is not trimmed away to nothing, so it does not count as empty and is not
    // refused.
    c.setProperty("   ", "kept", PropertyInfo::String, false);  // blanks only: left as they are
    EXPECT_TRUE(c.HasPropertyValue("   "));
    EXPECT_EQ("kept", c.getPropertyValue("   "));
}

TEST(KVATPApplicationPropertyCollection, EmptyNamesAreRefusedAndNothingIsStored)
{
    Collection c;
    // One property is stored beforehand, so the count of 1 in the loop shows both that nothing was
    // added and that nothing was lost.
    c.setProperty("keep", "1", PropertyInfo::String, false);

    Collection::PropertyValueList oneValue;
    oneValue.append(PropertyInfo("abcdefghijklmnopqrstuvwxyz"));
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* text;
    };
    // The message quotes the value, cut after 20 characters and followed by "...". It shows the
    // value as the setter had it when the name was checked: " short " still with its blanks, the
    // boolean already as "Y", and the buffer text before compression. A list puts each value in
    // square brackets with a blank after it.
    const Case cases[] = {
        {"text", [&] { c.setProperty("", "abcdefghijklmnopqrstuvwxyz", PropertyInfo::String, false); },
         "Property name zero length for value: abcdefghijklmnopqrst..."},
        {"short text", [&] { c.setProperty("", " short ", PropertyInfo::String, false); },
         "Property name zero length for value:  short "},
        {"boolean", [&] { c.setBooleanProperty("", true, false); }, "Property name zero length for value: Y"},
        {"integer", [&] { c.setIntegerProperty("", 5, false); }, "Property name zero length for value: 5"},
        {"list", [&] { c.setProperty("", oneValue); },
         "Property name zero length for value: [abcdefghijklmnopqrst...] "},
        {"buffer text", [&] { c.setBufferProperty("", KVATUString("<xml/>"), false); },
         "Property name zero length for value: <xml/>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        try {
            k.call();
            FAIL() << "no exception";
        } catch (const Collection::PropertyNameNull& e) {
            EXPECT_STREQ(k.text, e.what());
        }
        // The check comes before anything is appended, so the collection is unchanged after the
        // exception.
        EXPECT_EQ(1u, pairCount(c));
    }

    // The forms that do not check names accept an empty one, and so does an empty list.
    c.setProperty("", PropertyInfo("v"));
    c.setBufferProperty("", "ab", 2, false);
    c.setProperty("", Collection::PropertyValueList());
    // The three are "keep", the ready-made PropertyInfo and the raw buffer. The empty list went to
    // the other list and is not counted here.
    EXPECT_EQ(3u, c.getPropertyStringValues().count);
    EXPECT_TRUE(c.HasPropertyValueList(""));
    EXPECT_EQ(0u, c.getPropertyValueList("").count);
}

TEST(KVATPApplicationPropertyCollection, BufferTextsRoundTripInTheStoredLayout)
{
    // The seed is fixed and the sequence of this generator is defined by the standard, so the same
    // text is produced on each run.
    std::mt19937 random(12345);
    std::string printable(100 * 1024, ' ');
    for (char& ch : printable)
        ch = static_cast<char>(' ' + random() % 95);
    // The sizes run from nothing to 100 KB. The repeated letter compresses to very little and the
    // random text hardly at all, so both small and large outputs are covered. The empty text still
    // gets a length prefix and a compressed stream, so its buffer is not empty.
    const std::string texts[] = {"", "a", "ab", std::string(5000, 'q'), printable};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        Collection c;
        c.setBufferProperty(" doc ", KVATUString(text), true);
        EXPECT_EQ(PropertyInfo::Buffer, c.getPropertyType("doc"));
        EXPECT_TRUE(c.getIncludePropertyInReply("doc"));
        // The stored bytes are compared exactly, which pins the layout itself. A round trip alone
        // would also pass if writer and reader changed together.
        EXPECT_EQ(expectedBuffer(text), storedBuffer(c, "doc"));
        EXPECT_EQ(text, c.getBufferProperty("doc").std());
        // The text was already kept by the read above, so this call covers the general getter once
        // the buffer has been inflated.
        EXPECT_EQ(text, c.getPropertyValue("doc").std());
    }
}

TEST(KVATPApplicationPropertyCollection, SecondBufferReadUsesTheCachedText)
{
    Collection c;
    c.setBufferProperty("doc", KVATUString(std::string(5000, 'z')), false);
    // The text is absent before the first read and present after it, which shows when the
    // inflating takes place.
    EXPECT_TRUE(c.getPropertyInfo("doc")->GetValue().empty());
    const KVATUString& first = c.getBufferProperty("doc");
    EXPECT_EQ(5000u, c.getPropertyInfo("doc")->GetValue().length());
    const KVATUString& second = c.getBufferProperty("doc");
    // Equal addresses prove that no copy is returned. The reference therefore depends on the
    // property staying in the collection.
    EXPECT_EQ(&first, &second);  // the very text kept in the record
}

TEST(KVATPApplicationPropertyCollection, CorruptedBuffersFailCleanly)
{
    std::string good = expectedBuffer(std::string(3000, 'k'));
    std::string shortLength = good;
    // 3000 is 0x0BB8, and clearing the 0x0B leaves 0xB8, which is 184.
    shortLength[2] = 0;  // states 3000 - 2816 bytes: the data does not fit
    std::string hugeLength = good;
    hugeLength[0] = hugeLength[1] = hugeLength[2] = hugeLength[3] = '\xFF';
    // The inputs are, in order, a prefix of fewer than four bytes, a length of 0xFFFFFFFF, data
    // that ends early, a length that is too small, and data that is no zlib stream. The literals
    // with zero bytes pass their size explicitly, since the string would otherwise end at the
    // first zero.
    const std::string cases[] = {
        std::string("\x00\x00\x01", 3),
        hugeLength,
        good.substr(0, good.size() - 5),
        shortLength,
        std::string("\x00\x00\x00\x10garbage-garbage", 19),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        Collection c;
        // The raw setter accepts the bytes without looking at them, so damage shows only when the
        // property is read.
        c.setBufferProperty("doc", bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        try {
            c.getBufferProperty("doc");
            FAIL() << "no exception";
        } catch (const KVATUXmsg& e) {
            EXPECT_STREQ("Error uncompressing buffer", e.what());
        }
        // A failed read must leave no partial text behind. Any text found here would be taken as
        // the kept result by the next read.
        EXPECT_TRUE(c.getPropertyInfo("doc")->GetValue().empty());
    }
    Collection none;
    none.setBufferProperty("doc", nullptr, 0, false);
    EXPECT_THROW(none.getBufferProperty("doc"), KVATUXmsg);
}

TEST(KVATPApplicationPropertyCollection, TextOfATypeFivePropertyIsReturnedWithoutBuffer)
{
    Collection c;
    c.setProperty("doc", "<received/>", PropertyInfo::Buffer, false);
    // The property has the type Buffer but was set from text, so there are no bytes to inflate.
    // The getter returns the text as it stands, just as it does for a text kept from an earlier
    // read.
    EXPECT_EQ("<received/>", c.getBufferProperty("doc"));
}

TEST(KVATPApplicationPropertyCollection, BufferHeldByAnotherTypeIsATypeMismatch)
{
    Collection c;
    // This builds a record that the typed setters do not produce: a String that carries a buffer.
    // The general getter checks the type before it treats such bytes as compressed text.
    c.setProperty("doc", PropertyInfo("abcd", 4, PropertyInfo::String, false));
    EXPECT_THROW(c.getPropertyValue("doc"), Collection::PropertyTypeDoesNotMatch);
}

TEST(KVATPApplicationPropertyCollection, PrepareReplyCopiesOnlyFlaggedSingleValues)
{
    Collection request("Req", "1", 1);
    request.setPropertyCategory(4);
    request.setProperty("wanted", "1", PropertyInfo::SignedInteger, true);
    request.setProperty("unwanted", "2", PropertyInfo::String, false);
    Collection::PropertyValueList flagged;
    // The element inside the list carries the reply flag, yet the list is not copied. Only the
    // flags of single values are considered.
    flagged.append(PropertyInfo("v", PropertyInfo::String, true));
    request.setProperty("list", flagged);
    // The property is not read before the reply is made, so its text exists only in compressed
    // form at the moment of copying.
    request.setBufferProperty("doc", KVATUString("<big/>"), true);

    Collection reply;
    reply.PrepareReply(request);
    // The identity and the category of the request are not taken over. The reply keeps its own,
    // which here are the defaults.
    EXPECT_EQ("<name unknown>", reply.getComponentName());
    EXPECT_EQ(0u, reply.getPropertyCategory());
    EXPECT_EQ(0u, reply.getPropertyStringValueLists().count);
    ASSERT_EQ(2u, reply.getPropertyStringValues().count);
    EXPECT_EQ(1, reply.getIntegerProperty("wanted"));
    // The flag travels with the copied property, so a reply made from this reply would include it
    // again.
    EXPECT_TRUE(reply.getIncludePropertyInReply("wanted"));
    EXPECT_FALSE(reply.HasPropertyValue("unwanted"));
    // A buffer property is copied with its buffer, not as its still-empty text.
    EXPECT_EQ("<big/>", reply.getBufferProperty("doc"));
}

TEST(KVATPApplicationPropertyCollection, CopiesAreDeepAndIndependent)
{
    Collection a("A", "1.0", 7);
    a.setPropertyCategory(5);
    a.setBufferProperty("doc", KVATUString("<doc/>"), false);
    Collection::PropertyValueList list;
    // The three bytes are not in the compressed layout, which does no harm because they are read
    // back raw and never inflated. They check that buffers inside value lists are copied as well.
    list.append(PropertyInfo("xyz", 3, PropertyInfo::Buffer, true));
    a.setProperty("list", list);

    Collection copied(a);
    Collection b;
    // The target holds a pair before the assignment, to show that assigning replaces the contents
    // and does not add to them.
    b.setProperty("old", "gone", PropertyInfo::String, false);
    b = a;
    EXPECT_FALSE(b.HasPropertyValue("old"));
    {
        // The source of this assignment dies at the end of the block. If b shared its pairs or
        // buffers, the reads below would touch freed memory.
        Collection temporary(a);
        b = temporary;
    }
    // The original is emptied before the copies are examined, so what they return must come from
    // storage of their own. That goes for the copy constructor and for the assignment.
    a = Collection();  // destroys the original pairs
    for (Collection* c : {&copied, &b}) {
        EXPECT_EQ("A", c->getComponentName());
        EXPECT_EQ(7u, c->getComponentVersionAsInt());
        EXPECT_EQ(5u, c->getPropertyCategory());
        EXPECT_EQ("<doc/>", c->getBufferProperty("doc"));
        const PropertyInfo& v = c->getPropertyValueList("list").head->value;
        EXPECT_EQ("xyz", std::string(v.GetBuffer(), v.GetBufferLength()));
    }
    EXPECT_EQ(0u, pairCount(a));
}
