/*
 * Exercises the property message from both ends: a collection goes in through SetProperties, the
 * raw body fields are inspected for ids, type bytes and nested groups, and the same message is
 * then read back through Received and GetProperties. Bodies that SetProperties would not produce
 * are assembled field by field with Crafted, NameField and ValueField. A packing failure shows up
 * twice, as a false return and as a status text in the last body field, which the reading side
 * reports as an incomplete message. The tests share no mutable state, and random text comes from
 * fixed seeds, so they can run in any order.
 */
#include "protocol/session/app_property_message.h"

#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Msg = KVATPApplicationPropertyMessage;
using Collection = KVATPApplicationPropertyCollection;

// Bits OR-ed into a field's type byte on top of its base type. The size test expects exactly one
// of the two on a value field.
constexpr unsigned char kEnciphered = 0x80;
constexpr unsigned char kCompressed = 0x40;

// Yields the same text for the same seed, so a test can regenerate an expected value instead of
// storing it. Characters run from '!' (33) to '~' (126), hence no spaces and no NUL that would
// shorten the text when it is passed on as a C string.
std::string RandomText(size_t n, unsigned int seed)
{
    std::mt19937 random(seed);
    std::string s(n, ' ');
    for (char& c : s)
        c = static_cast<char>('!' + random() % 94);
    return s;
}

// The nested fields of one value field of a built body, deciphered or inflated.
std::vector<BodyField> ValueGroup(const Msg& m, size_t index)
{
    // Works on a copy, so that reading through the fields does not move the read position of the
    // message's own stream.
    KVATUByteStream copy(m.GetByteStream());
    copy.Start();
    // Fields can be reached only in sequence, so the ones before the wanted index are extracted
    // and discarded. An index past the end falls out of the loop and gives an empty vector, which
    // the size checks in the callers then catch.
    for (unsigned int i = 0; i < copy.GetNumFields(); ++i) {
        KVATPField f;
        f << copy;
        if (i != index)
            continue;
        // Both steps run whatever the type byte says, so callers need not know whether the value
        // was enciphered or compressed.
        f.Decrypt();
        f.Uncompress();
        return NestedFields(std::string(f.Data().stream.data, f.Data().stream.len), f.Data().stream.numFields);
    }
    return {};
}

// A body of the given property fields behind the constructor's USERNAME, SESSIONID and CMD.
std::unique_ptr<Msg> Crafted(const std::vector<KVATPField>& fields)
{
    std::unique_ptr<Msg> m(new Msg("anna", "S1", 33));
    for (const KVATPField& f : fields)
        *m << f;
    return m;
}

// The length counts the terminating NUL, so "plain" becomes 6 bytes. The layout test compares
// against 6 bytes for that reason.
KVATPField NameField(const char* name)
{
    return KVATPField::Buffer(Msg::PROPERTY_NAME_ENCRYPTED, name, static_cast<unsigned short>(strlen(name) + 1), true);
}

// A value field over `nested`, which must outlive the field's use.
KVATPField ValueField(KVATUByteStream& nested, unsigned short id = Msg::PROPERTY_VALUE_ENCRYPTED)
{
    return KVATPField::DataBuffer(id, nested, KVATUField::NotCompressed);
}

// One property for each setter and value type, seven single values plus one list. The counts of 7
// and 1 in the tests below depend on this, so adding a property here means changing them too.
Collection EveryType()
{
    Collection c("Blotter", "2.0", 0x01040D00u);
    c.setPropertyCategory(4);
    c.setProperty("text", "hello", PropertyInfo::String, true);
    c.setIntegerProperty("signed", -5, false);
    c.setIntegerProperty("unsigned", 4000000000u, true);
    c.setTime_tProperty("time", 1700000000L, false);
    c.setBooleanProperty("bool", true, true);
    c.setBufferProperty("doc", KVATUString("<doc>payload</doc>"), true);
    // Deliberately typed as a signed integer with the reply flag set: neither survives the trip,
    // because an empty value comes back as an unflagged string.
    c.setProperty("empty", "", PropertyInfo::SignedInteger, true);
    Collection::PropertyValueList list;
    list.append(PropertyInfo("a", PropertyInfo::String, false));
    list.append(PropertyInfo("7", PropertyInfo::SignedInteger, true));
    list.append(PropertyInfo("xyz", 3, PropertyInfo::Buffer, false));
    c.setProperty("list", list);
    return c;
}

}  // namespace

TEST(KVATPApplicationPropertyMessage, RoundTripsEveryPropertyType)
{
    // What a single value should look like on arrival. The type and flag columns hold for the run
    // that sends them; the other run expects String and false in every row, while the text must
    // match in both.
    struct Expect {
        const char* name;
        PropertyInfo::PropertyType typeWith;  // with includeType and includeFlag
        bool flagWith;
        const char* text;
    };
    const Expect values[] = {
        {"text", PropertyInfo::String, true, "hello"},
        {"signed", PropertyInfo::SignedInteger, false, "-5"},
        {"unsigned", PropertyInfo::UnsignedInteger, true, "4000000000"},
        {"time", PropertyInfo::Time, false, "1700000000"},
        {"bool", PropertyInfo::Boolean, true, "Y"},
        {"doc", PropertyInfo::Buffer, true, ""},
        {"empty", PropertyInfo::String, false, ""},  // an empty value arrives as an empty string property
    };
    const Collection sent = EveryType();
    for (bool include : {true, false}) {
        SCOPED_TRACE(include ? "with type and flag" : "without type and flag");
        Msg m("anna", "S1", 33);
        EXPECT_TRUE(m.SetProperties(sent, include, include));
        Received<Msg> r(m);
        const Collection& got = r.GetProperties();
        EXPECT_TRUE(r.IsMessageComplete());
        EXPECT_EQ("anna", r.GetUserName());
        EXPECT_EQ("S1", r.GetSessionId());
        EXPECT_EQ(33u, r.GetCmd());
        EXPECT_EQ("Blotter", got.getComponentName());
        EXPECT_EQ("2.0", got.getComponentVersion());
        EXPECT_EQ(0x01040D00u, got.getComponentVersionAsInt());
        EXPECT_EQ(4u, got.getPropertyCategory());
        // Seven single values; the list property is kept separately and does not count here.
        ASSERT_EQ(7u, got.getPropertyStringValues().count);
        for (const Expect& e : values) {
            SCOPED_TRACE(e.name);
            const PropertyInfo* info = got.getPropertyInfo(e.name);
            EXPECT_EQ(include ? e.typeWith : PropertyInfo::String, info->GetType());
            EXPECT_EQ(include && e.flagWith, info->GetIncludeInReply());
            EXPECT_EQ(e.text, info->GetValue());
        }
        // The stored bytes must match in both runs, though the value text of a buffer property is
        // empty. Reading it through getBufferProperty is checked only when the type travelled,
        // since otherwise the property arrives as a String.
        const PropertyInfo* doc = got.getPropertyInfo("doc");
        const PropertyInfo* original = sent.getPropertyInfo("doc");
        ASSERT_EQ(original->GetBufferLength(), doc->GetBufferLength());
        EXPECT_EQ(std::string(original->GetBuffer(), original->GetBufferLength()),
                  std::string(doc->GetBuffer(), doc->GetBufferLength()));
        if (include) {
            EXPECT_EQ("<doc>payload</doc>", got.getBufferProperty("doc"));
        }

        const Collection::PropertyValueList& list = got.getPropertyValueList("list");
        ASSERT_EQ(3u, list.count);
        const PropertyInfo& a = list.head->value;
        const PropertyInfo& seven = list.head->next->value;
        const PropertyInfo& bytes = list.tail->value;
        EXPECT_EQ("a", a.GetValue());
        EXPECT_EQ("7", seven.GetValue());
        EXPECT_EQ(include ? PropertyInfo::SignedInteger : PropertyInfo::String, seven.GetType());
        EXPECT_EQ(include, seven.GetIncludeInReply());
        EXPECT_EQ(include ? PropertyInfo::Buffer : PropertyInfo::String, bytes.GetType());
        // Compared by pointer and length, which works in both runs, whether the item arrives as
        // Buffer or as String.
        EXPECT_EQ("xyz", std::string(bytes.GetBuffer(), bytes.GetBufferLength()));
    }
}

// Pins the order and ids of the fields on the wire. Other tests pick fields by the positions
// established here: with one single value and one list, index 7 is the first name, 8 its value
// group, 9 the second name and 10 the list group.
TEST(KVATPApplicationPropertyMessage, BodyLayoutNamesAndValueGroups)
{
    Collection c;
    c.setProperty("plain", "v", PropertyInfo::String, false);
    Collection::PropertyValueList list;
    list.append(PropertyInfo("x", PropertyInfo::String, false));
    c.setProperty("list", list);
    Msg m("anna", "S1", 33);
    ASSERT_TRUE(m.SetProperties(c, true, true));

    const std::vector<BodyField> body = BodyFields(m);
    // Names use 0xFB45 for single values and lists alike; the id of the field that follows tells
    // them apart, 0xFB46 for a single value and 0xFB47 for a list.
    const std::vector<uint16_t> ids = {0xFF01, 0xFF04, 0xFF05, 0xFB10, 0xFB11, 0xFB20,
                                       0xFB44, 0xFB45, 0xFB46, 0xFB45, 0xFB47};
    ASSERT_EQ(ids, BodyIds(m));
    EXPECT_EQ(KVATUField::Buffer | kEnciphered, body[7].typeByte);
    EXPECT_EQ(KVATUField::ByteStream | kEnciphered, body[8].typeByte);
    EXPECT_EQ(KVATUField::ByteStream | kEnciphered, body[10].typeByte);
    KVATPField name = NameField("plain");
    name.Decrypt();
    EXPECT_EQ(std::string("plain", 6), std::string(name.Data().buffer.data, name.Data().buffer.len));
    EXPECT_NE(std::string("plain", 6), body[7].text);  // not in the clear

    // A single value of type 0 without flag carries neither TYPE nor INCLUDE;
    // a list value carries both whatever they hold.
    const std::vector<BodyField> single = ValueGroup(m, 8);
    ASSERT_EQ(1u, single.size());
    EXPECT_EQ(Msg::PROPERTY_VALUE_STRING, single[0].id);
    const std::vector<BodyField> item = ValueGroup(m, 10);
    ASSERT_EQ(3u, item.size());
    EXPECT_EQ(Msg::PROPERTY_VALUE_TYPE, item[0].id);
    EXPECT_EQ(0u, item[0].number);
    EXPECT_EQ(Msg::PROPERTY_VALUE_INCLUDE_IN_REPLY, item[1].id);
    EXPECT_EQ(0u, item[1].number);
    EXPECT_EQ(Msg::PROPERTY_VALUE_STRING, item[2].id);

    // With both switches off, even an integer with its reply flag set, and a list item, shrink to
    // the bare string field, so each group holds one field. The positions 8 and 10 stay the same.
    Msg bare("anna", "S1", 33);
    Collection typed;
    typed.setIntegerProperty("n", 1, true);
    typed.setProperty("n2", list);
    ASSERT_TRUE(bare.SetProperties(typed, false, false));
    EXPECT_EQ(1u, ValueGroup(bare, 8).size());
    EXPECT_EQ(1u, ValueGroup(bare, 10).size());
}

// The threshold applies to the packed value field, not to the text: 1013 characters give 1013 + 11
// = 1024 bytes and are still enciphered, 1014 give 1025 and are compressed.
TEST(KVATPApplicationPropertyMessage, ValuesOver1024BytesAreCompressedOthersEnciphered)
{
    struct Case {
        size_t length;
        unsigned char flag;
    };
    // A string of n characters packs into a value field of n + 11 bytes.
    const Case cases[] = {{1013, kEnciphered}, {1014, kCompressed}, {10, kEnciphered}, {20000, kCompressed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Collection col;
        col.setProperty("v", KVATUString(std::string(c.length, 'a')), PropertyInfo::String, false);
        Msg m("anna", "S1", 33);
        ASSERT_TRUE(m.SetProperties(col, false, false));
        const std::vector<BodyField> body = BodyFields(m);
        // Equality, not a bit test: a value carrying both flags, or neither, fails here.
        EXPECT_EQ(KVATUField::ByteStream | c.flag, body[8].typeByte);
        Received<Msg> r(m);
        EXPECT_EQ(std::string(c.length, 'a'), r.GetProperties().getPropertyValue("v").std());
    }
    // A large value that does not compress still does not travel in the clear.
    Collection col;
    col.setBufferProperty("b", RandomText(1500, 1).c_str(), 1500, false);
    Msg m("anna", "S1", 33);
    ASSERT_TRUE(m.SetProperties(col, false, false));
    // Either flag will do for this value, so the check does not depend on how well the random text
    // compresses.
    EXPECT_NE(0, BodyFields(m)[8].typeByte & (kEnciphered | kCompressed));
}

// The third of five properties is too long. Packing keeps what came before it, adds the status and
// stops, so "four" and the list are left out although they would fit.
TEST(KVATPApplicationPropertyMessage, OversizedValueEndsThePackingWithAStatus)
{
    Collection c;
    c.setProperty("one", "1", PropertyInfo::String, false);
    c.setProperty("two", "2", PropertyInfo::String, false);
    c.setProperty("three", KVATUString(std::string(70000, 'z')), PropertyInfo::String, false);
    c.setProperty("four", "4", PropertyInfo::String, false);
    Collection::PropertyValueList list;
    list.append(PropertyInfo("x"));
    c.setProperty("list", list);

    Msg m("anna", "S1", 33);
    EXPECT_FALSE(m.SetProperties(c, true, true));
    // Two complete name and value pairs, then the status field 0xFF08. The name of the refused
    // property is not packed either, so the receiver never sees a name whose value is missing.
    const std::vector<uint16_t> ids = {0xFF01, 0xFF04, 0xFF05, 0xFB10, 0xFB11, 0xFB20,
                                       0xFB44, 0xFB45, 0xFB46, 0xFB45, 0xFB46, 0xFF08};
    EXPECT_EQ(ids, BodyIds(m));
    const std::string status = "[three] : Value is 70000 bytes which exceeds maximum size 65535 bytes";
    EXPECT_EQ(status, BodyFields(m).back().text);

    Received<Msg> r(m);
    EXPECT_FALSE(r.IsMessageComplete());
    EXPECT_EQ(status, r.GetMessageCompleteText().std());
    EXPECT_EQ(2u, r.GetProperties().getPropertyStringValues().count);
    EXPECT_FALSE(r.GetProperties().HasPropertyValueList("list"));
}

// A 70000-byte length stored in 16 bits would wrap to 70000 - 65536 = 4464. The test demands a
// refusal with the true length in the status, and no "big" property at the receiver, rather than a
// shortened buffer.
TEST(KVATPApplicationPropertyMessage, LargeBuffersAreRefusedNeverCut)
{
    const std::string bytes = RandomText(70000, 2);
    Collection c;
    c.setBufferProperty("big", bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    Msg m("anna", "S1", 33);
    EXPECT_FALSE(m.SetProperties(c, true, true));
    EXPECT_EQ("[big] : Value is 70000 bytes which exceeds maximum size 65535 bytes", BodyFields(m).back().text);
    Received<Msg> r(m);
    EXPECT_FALSE(r.GetProperties().HasPropertyValue("big"));
}

TEST(KVATPApplicationPropertyMessage, ValuesNearTheLimitEndInAStatusNotAnError)
{
    // Short enough to pass the length rule, too long for a value group with its type field.
    Collection single;
    // 65530 is below the 65535 limit, but the packed string alone takes 65530 + 11 = 65541 bytes.
    // The failure therefore surfaces while building the group and gives the space status, not the
    // length status.
    single.setProperty("near", KVATUString(RandomText(65530, 3)), PropertyInfo::SignedInteger, false);
    Msg m("anna", "S1", 33);
    EXPECT_FALSE(m.SetProperties(single, true, false));
    EXPECT_EQ("[near] : Property size exceeded available message space", BodyFields(m).back().text);

    Collection listed;
    Collection::PropertyValueList list;
    list.append(PropertyInfo("a"));
    // The string field takes 65520 + 11 = 65531 bytes, leaving 4 for the type and include fields
    // that a list item also carries here. The status quotes the text length, so it names 65520 as
    // exceeding 65535.
    list.append(PropertyInfo(KVATUString(RandomText(65520, 4))));
    listed.setProperty("items", list);
    Msg l("anna", "S1", 33);
    EXPECT_FALSE(l.SetProperties(listed, true, true));
    EXPECT_EQ("[items] : One value item is 65520 bytes which exceeds maximum size 65535 bytes",
              BodyFields(l).back().text);
}

// Each value is small enough on its own, but 60 of 2000 characters do not fit together. The exact
// number that fits is not fixed; the test brackets it between 10 and 60 and then ties the status
// to it.
TEST(KVATPApplicationPropertyMessage, FullMessageStopsWithTheSpaceStatus)
{
    Collection c;
    for (int i = 0; i < 60; ++i)
        c.setProperty(KVATUString("p") + KVATUString::asString(i, "%d"), KVATUString(RandomText(2000, 10 + i)),
                      PropertyInfo::String, false);
    Msg m("anna", "S1", 33);
    EXPECT_FALSE(m.SetProperties(c, true, true));
    const std::string status = BodyFields(m).back().text;
    // The property name in brackets varies with how many fitted, so only the text after it is
    // compared at this point.
    EXPECT_EQ(": Property size exceeded available message space", status.substr(status.find("] ") + 2));
    Received<Msg> r(m);
    EXPECT_FALSE(r.IsMessageComplete());
    const unsigned int received = r.GetProperties().getPropertyStringValues().count;
    EXPECT_GT(received, 10u);
    EXPECT_LT(received, 60u);
    // Names count from p0, so after n received properties the first one that did not fit is p
    // followed by n. This proves that nothing was skipped between the last value packed and the
    // one reported.
    EXPECT_EQ("[p" + std::to_string(received) + "] : Property size exceeded available message space", status);
    // Seed 10 belongs to p0, because the values were generated with seed 10 + i.
    EXPECT_EQ(RandomText(2000, 10), r.GetProperties().getPropertyValue("p0").std());
}

// Setting a name twice adds a second entry instead of replacing the first, and both the order and
// the repetition survive the trip.
TEST(KVATPApplicationPropertyMessage, DuplicateNamesAreKeptInOrder)
{
    Collection c;
    c.setProperty("dup", "first", PropertyInfo::String, false);
    c.setProperty("dup", "second", PropertyInfo::String, false);
    Msg m("anna", "S1", 33);
    ASSERT_TRUE(m.SetProperties(c, true, true));
    Received<Msg> r(m);
    const auto& values = r.GetProperties().getPropertyStringValues();
    ASSERT_EQ(2u, values.count);
    EXPECT_EQ("first", values.head->value.second.GetValue());
    EXPECT_EQ("second", values.tail->value.second.GetValue());
}

TEST(KVATPApplicationPropertyMessage, DecodingAgainAfterAnAppendAddsNoDuplicates)
{
    Msg m("anna", "S1", 33);
    ASSERT_TRUE(m.SetProperties(EveryType(), true, true));
    EXPECT_EQ(7u, m.GetProperties().getPropertyStringValues().count);
    // Appending changes the body after it has been decoded once. The next GetProperties must still
    // give 7 values and 1 list, not 14 and 2, and the unfamiliar field id must not disturb them.
    m << KVATPField::String(0xFB99, "later field");
    EXPECT_EQ(7u, m.GetProperties().getPropertyStringValues().count);
    EXPECT_EQ(1u, m.GetProperties().getPropertyStringValueLists().count);
    EXPECT_EQ("hello", m.GetProperties().getPropertyValue("text"));
}

TEST(KVATPApplicationPropertyMessage, ReceivedBodiesOfEveryShape)
{
    // Holds three strings with a type field in between. The first string closes the first group,
    // so the type that follows belongs to "second" and must not turn "first" into something other
    // than a String.
    KVATUByteStream three;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "first") >> three;
    KVATPField::UInt32(Msg::PROPERTY_VALUE_TYPE, 1u) >> three;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "second") >> three;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "third") >> three;
    KVATUByteStream typed;
    KVATPField::UInt32(Msg::PROPERTY_VALUE_TYPE, 4u) >> typed;
    // A flag of 7 rather than 1, to show that this nonzero number also reads as true.
    KVATPField::UInt32(Msg::PROPERTY_VALUE_INCLUDE_IN_REPLY, 7u) >> typed;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "Y") >> typed;
    KVATUByteStream emptyText;
    KVATPField::UInt32(Msg::PROPERTY_VALUE_TYPE, 4u) >> emptyText;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "") >> emptyText;

    // A value belongs to the name read just before it, so the order of this list is the test. Five
    // names end up stored: three, typed, emptyText, bare and notAList. The leading value has no
    // name, and the empty name is dropped together with its value.
    std::unique_ptr<Msg> m = Crafted({
        ValueField(typed),  // a value before any name: dropped
        NameField("three"),
        ValueField(three),
        NameField("typed"),
        ValueField(typed),
        NameField("emptyText"),
        ValueField(emptyText),
        NameField("bare"),  // a name without a value
        NameField("notAList"),
        KVATPField::UInt32(Msg::PROPERTY_VALUE_ENCRYPTED, 5u),
        KVATPField::Buffer(Msg::PROPERTY_NAME_ENCRYPTED, "", 0, false),  // no bytes: an empty name
        ValueField(typed),
    });
    Received<Msg> r(*m);
    const Collection& got = r.GetProperties();
    EXPECT_EQ(5u, got.getPropertyStringValues().count);
    EXPECT_EQ("first", got.getPropertyValue("three"));  // only the first group of a value field counts
    EXPECT_EQ(PropertyInfo::String, got.getPropertyType("three"));
    EXPECT_TRUE(got.getBooleanProperty("typed"));
    EXPECT_TRUE(got.getIncludePropertyInReply("typed"));
    // The group says type 4, but the empty text overrides it and the property becomes a String, as
    // for "empty" in the round trip.
    EXPECT_EQ(PropertyInfo::String, got.getPropertyType("emptyText"));
    EXPECT_EQ("", got.getPropertyValue("emptyText"));
    EXPECT_EQ("", got.getPropertyValue("bare"));
    EXPECT_EQ("", got.getPropertyValue("notAList"));  // a number in a value field is not opened
    EXPECT_FALSE(got.HasPropertyValue(""));
}

TEST(KVATPApplicationPropertyMessage, UnreadableValueFieldsAreReportedAndDropped)
{
    KVATUByteStream garbage;
    KVATPField::String(0x0001, "this is not a zlib stream at all") >> garbage;
    // Plain bytes labelled as already compressed, so inflating them fails on the receiving side.
    KVATPField compressed(Msg::PROPERTY_VALUE_ENCRYPTED, garbage, KVATUField::AlreadyCompressed);
    // A nested list whose last field is cut short.
    KVATUByteStream whole;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "x") >> whole;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "cut") >> whole;
    // Claims two fields while the last two bytes are gone. The first field, "x", is still whole,
    // yet the property must come back empty: a group that cannot be read to its end contributes
    // nothing.
    KVATUByteStream shortList(whole.GetData(), whole.GetStreamSize() - 2u, 2);
    KVATUByteStream good;
    KVATPField::String(Msg::PROPERTY_VALUE_STRING, "ok") >> good;

    std::unique_ptr<Msg> m = Crafted(
        {NameField("bad"), compressed, NameField("short"), ValueField(shortList), NameField("good"), ValueField(good)});
    // Set up before the message is received and decoded, so that errors raised on the way are
    // recorded.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    Received<Msg> r(*m);
    const Collection& got = r.GetProperties();
    EXPECT_EQ("", got.getPropertyValue("bad"));
    EXPECT_EQ("", got.getPropertyValue("short"));
    EXPECT_EQ("ok", got.getPropertyValue("good"));
    bool reported = false;
    for (const auto& rec : errors.records()) {
        // The number in brackets is the id of the failing field in decimal: 0xFB46 is 64326. Other
        // records may be present; one match is enough.
        if (rec.code == 20008 && rec.text == "Application Property Message: Failed to decompress [64326]") {
            EXPECT_EQ(KVATUErr::INFORMATION, rec.level);
            reported = true;
        }
    }
    EXPECT_TRUE(reported);
}

// The category selects where the name comes from: a property for 5 and 7, the user name for 6, a
// fixed name for the rest. Text from a property or user name is cut after its last slash or
// backslash, and a result that is empty, "." or ".." gives way to the category's default.
TEST(KVATPApplicationPropertyMessage, OutputFileNameNeverLeavesTheDirectory)
{
    struct Case {
        unsigned int category;
        const char* property;  // "Portfolio Name" or "KVOutputFilename"; null for none
        const char* value;
        const char* user;
        const char* fileName;
    };
    // Only the first space becomes an underscore: "a\b/../c d e.txt" is cut to "c d e.txt" and
    // then becomes "c_d e.txt". In "dir/" nothing is left after the slash, so the default applies.
    const Case cases[] = {
        {5, "Portfolio Name", "C:\\data\\my book.sec", "anna", "my_book.sec"},
        {5, "Portfolio Name", "../../x.sec", "anna", "x.sec"},
        {5, "Portfolio Name", "/etc/passwd", "anna", "passwd"},
        {5, "Portfolio Name", "..", "anna", "Portfolio.sec"},
        {5, "Portfolio Name", "dir/", "anna", "Portfolio.sec"},
        {5, nullptr, nullptr, "anna", "Portfolio.sec"},
        {6, nullptr, nullptr, "anna smith", "anna_smith.iop"},
        {6, nullptr, nullptr, "../../etc/cron", "cron.iop"},
        {8, nullptr, nullptr, "anna", "KVKeyboard.cfg"},
        {9, nullptr, nullptr, "anna", "registry.xml"},
        {1, nullptr, nullptr, "anna", "Display"},
        {3, nullptr, nullptr, "anna", "Application_System"},
        {7, "KVOutputFilename", "out put.txt", "anna", "out_put.txt"},
        {7, "KVOutputFilename", "a\\b/../c d e.txt", "anna", "c_d e.txt"},
        {7, "KVOutputFilename", ".", "anna", "All_Categories"},
        {42, nullptr, nullptr, "anna", "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        Collection col;
        col.setPropertyCategory(c.category);
        if (c.property != nullptr)
            col.setProperty(c.property, c.value, PropertyInfo::String, false);
        Msg m(c.user, "S1", 33);
        ASSERT_TRUE(m.SetProperties(col, true, true));
        Received<Msg> r(m);
        EXPECT_EQ(c.fileName, r.GetOutputFilename().std());
    }
}

// For these categories the output is the content property's bytes and a newline, without a version
// header and without the "other" property. Each category looks for its own property name; 7 and 10
// share one.
TEST(KVATPApplicationPropertyMessage, WriteToStreamWritesTheContentProperty)
{
    struct Case {
        unsigned int category;
        const char* content;
    };
    const Case cases[] = {{5, "Portfolio"}, {6, "Instrument Options"}, {8, "KVKeyboard File"},
                          {9, "Registry"},  {7, "KVOutputFile"},       {10, "KVOutputFile"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Collection col;
        col.setPropertyCategory(c.category);
        col.setProperty("other", "x", PropertyInfo::String, false);
        col.setBufferProperty(c.content, KVATUString("<content/>"), false);
        Msg m("anna", "S1", 33);
        ASSERT_TRUE(m.SetProperties(col, true, true));
        Received<Msg> r(m);
        std::ostringstream os;
        r.WriteToStream(os);
        EXPECT_EQ("<content/>\n", os.str());
    }
}

TEST(KVATPApplicationPropertyMessage, WriteToStreamWritesTheVersionBlockOtherwise)
{
    Collection col("Blotter", "2.0", 17042688u);
    col.setPropertyCategory(1);
    // Pairs of stored text and printed text. The text changes where the whole of it is a number
    // that is negative as a signed 32-bit value: 4294967295 wraps to -1 and -007 becomes -7.
    // "007", "-0" and "42" are not negative, and "-5 apples" is not wholly a number, so they print
    // as stored.
    const char* const texts[][2] = {
        {"4294967295", "-1"},       {"-007", "-7"},        {"007", "007"}, {"12abc", "12abc"}, {"Y", "Y"},
        {"-5 apples", "-5 apples"}, {"+4294967295", "-1"}, {"-0", "-0"},   {"42", "42"},
    };
    int i = 0;
    for (const auto& t : texts)
        col.setProperty(KVATUString("v") + KVATUString::asString(i++, "%d"), t[0], PropertyInfo::String, false);
    // A buffer property is listed by name with nothing after the equals sign; its content does not
    // appear.
    col.setBufferProperty("buf", KVATUString("not read yet"), false);
    Msg m("anna", "S1", 33);
    ASSERT_TRUE(m.SetProperties(col, true, true));
    Received<Msg> r(m);
    std::ostringstream os;
    r.WriteToStream(os);
    std::string expected = "[VersionInfo]\n"
                           "\tName=Blotter\n"
                           "\tVersion=2.0\n"
                           "\tInternalVersion=1.4.13.0\n"
                           "\tVersionInt=17042688\n"
                           "\tVersionIntHex=0x1040d00\n"
                           "\n"
                           "[Display]\n";
    // Restarts the numbering so that the expected names v0, v1 and so on line up with those stored
    // above.
    i = 0;
    for (const auto& t : texts)
        expected += "\tv" + std::to_string(i++) + "=" + t[1] + "\n";
    expected += "\tbuf=\n";
    EXPECT_EQ(expected, os.str());
}

// A collection without properties still packs successfully. With no status field in the body the
// message counts as complete, and a placeholder stands in for the status text.
TEST(KVATPApplicationPropertyMessage, StatusAndDescriptions)
{
    Msg m("anna", "S1", 131);
    ASSERT_TRUE(m.SetProperties(Collection("Blotter", "2.0", 1), true, true));
    Received<Msg> r(m);
    EXPECT_TRUE(r.IsMessageComplete());
    EXPECT_EQ("<no status text>", r.GetMessageCompleteText());
    EXPECT_EQ("S1", r.Describe(KVATUMessage::Level1));
    EXPECT_EQ("User anna session S1 with component Blotter version 2.0", r.Describe(KVATUMessage::Level2));
    EXPECT_EQ("", r.Describe(KVATUMessage::Level3));
    EXPECT_EQ(r.GetName(false), r.Describe(KVATUMessage::Level0));
    EXPECT_EQ(Msg::MESSAGE_TYPE, r.GetType());
}
