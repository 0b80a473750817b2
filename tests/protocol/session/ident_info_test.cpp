/*
 * Checks the identification record from three sides: setters and descriptors that fill it, decode
 * and the serialise methods that move it over the wire, and fill, which hands it back as a
 * descriptor. FilledRecord sets every member through decode and ExpectSameMembers compares two
 * records, so copying, refusal and clearing are tested against a full record. The default text
 * given to the constructor runs through many tests, since it replaces null texts but not empty
 * ones that were received. Later tests walk fieldIDs and use MemberOf to reach the member behind
 * each id.
 */
#include "protocol/session/ident_info.h"

#include "protocol/core/protocol_field.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes the length from the string object, so a zero byte inside a text would show up as a
// difference instead of ending the comparison early.
std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// A record whose twenty wire members are all set, through decode.
KVATPIdentInfo FilledRecord(const char* defaultText)
{
    KVATPIdentInfo r(defaultText);
    // A null text marks a number row. The values differ from each other, so a member filled from
    // the wrong field, or two members swapped in a copy, cannot pass unnoticed.
    const struct {
        unsigned short id;
        const char* text;
        unsigned int number;
    } fields[] = {
        {KVATPIdentInfo::IDENT_COMPANY, "Co", 0},
        {KVATPIdentInfo::IDENT_APPLICATION, "App", 0},
        {KVATPIdentInfo::IDENT_VERSION, "1.2", 0},
        {KVATPIdentInfo::USER_PLATFORM, "x86", 0},
        {KVATPIdentInfo::USER_OS, "Linux", 0},
        {KVATPIdentInfo::IDENT_APPLICATION_VERSION_ID, nullptr, 12},
        {KVATPIdentInfo::COMPONENT_TYPE, nullptr, 3},
        {KVATPIdentInfo::IDENT_APPLICATION_BUILD_TIME, "noon", 0},
        {KVATPIdentInfo::IDENT_APPLICATION_BUILD_STATUS, nullptr, 2},
        {KVATPIdentInfo::APPLICATION_BUILD_NUMBER, nullptr, 77},
        {KVATPIdentInfo::IDENT_SDK_VERSION, "1.4", 0},
        {KVATPIdentInfo::IDENT_BUILD_DATE, "today", 0},
        {KVATPIdentInfo::IDENT_PLATFORM, "lp64", 0},
        {KVATPIdentInfo::IDENT_ADDITIONAL_INFO, "more", 0},
        {KVATPIdentInfo::IP_ADDRESS, "10.0.0.1", 0},
        {KVATPIdentInfo::CONNECTED_SM, "sm:1", 0},
        {KVATPIdentInfo::PRIMARY_SM, "p:1", 0},
        {KVATPIdentInfo::SECONDARY_SM, "s:1", 0},
        {KVATPIdentInfo::PROXY_ADDRESS, "proxy:8080", 0},
        {KVATPIdentInfo::IDENT_SDK_VERSION_ID, nullptr, 0x01040D00},
    };
    for (const auto& f : fields) {
        // Builds the type that suits the row: IDENT_COMPANY becomes a String "Co", and
        // COMPONENT_TYPE, whose text is null, becomes a UInt32 of 3.
        KVATPField field = f.text ? KVATPField::String(f.id, f.text) : KVATPField::UInt32(f.id, f.number);
        EXPECT_TRUE(r.decode(field)) << f.id;
    }
    return r;
}

// Compares the twenty members the wire can fill. The default text is not among them and needs a
// check of its own. A new member must be added here and in FilledRecord, or the copy tests will
// not cover it.
void ExpectSameMembers(const KVATPIdentInfo& a, const KVATPIdentInfo& b)
{
    EXPECT_EQ(Text(a.appCompany()), Text(b.appCompany()));
    EXPECT_EQ(Text(a.appNameId()), Text(b.appNameId()));
    EXPECT_EQ(Text(a.appVersionName()), Text(b.appVersionName()));
    EXPECT_EQ(Text(a.appPlatform()), Text(b.appPlatform()));
    EXPECT_EQ(Text(a.appOS()), Text(b.appOS()));
    EXPECT_EQ(a.appVersionNumber(), b.appVersionNumber());
    EXPECT_EQ(a.appComponentType(), b.appComponentType());
    EXPECT_EQ(Text(a.appBuildTime()), Text(b.appBuildTime()));
    EXPECT_EQ(a.appBuildStatus(), b.appBuildStatus());
    EXPECT_EQ(a.appBuildNumber(), b.appBuildNumber());
    EXPECT_EQ(Text(a.sdkVersionName()), Text(b.sdkVersionName()));
    EXPECT_EQ(Text(a.sdkBuildDate()), Text(b.sdkBuildDate()));
    EXPECT_EQ(Text(a.sdkPlatform()), Text(b.sdkPlatform()));
    EXPECT_EQ(Text(a.sdkAdditionalInfo()), Text(b.sdkAdditionalInfo()));
    EXPECT_EQ(Text(a.sdkHostIPAddress()), Text(b.sdkHostIPAddress()));
    EXPECT_EQ(Text(a.sdkConnectedSM()), Text(b.sdkConnectedSM()));
    EXPECT_EQ(Text(a.sdkPrimarySM()), Text(b.sdkPrimarySM()));
    EXPECT_EQ(Text(a.sdkSecondarySM()), Text(b.sdkSecondarySM()));
    EXPECT_EQ(Text(a.sdkProxyAddress()), Text(b.sdkProxyAddress()));
    EXPECT_EQ(a.sdkVersionNumber(), b.sdkVersionNumber());
}

}  // namespace

TEST(IdentInfo, NullTextSettersStoreTheDefaultText)
{
    struct Row {
        const char* name;
        std::function<void(KVATPIdentInfo&, const char*)> set;
        // The getter lambdas spell out their reference return type. Without it they would return a
        // copy, and the reference handed on by std::function would point to an object already
        // destroyed.
        std::function<const KVATUString&(const KVATPIdentInfo&)> get;
    } rows[] = {
        {"sdkVersionName", [](KVATPIdentInfo& r, const char* v) { r.sdkVersionName(v); },
         [](const KVATPIdentInfo& r) -> const KVATUString& { return r.sdkVersionName(); }},
        {"sdkBuildDate", [](KVATPIdentInfo& r, const char* v) { r.sdkBuildDate(v); },
         [](const KVATPIdentInfo& r) -> const KVATUString& { return r.sdkBuildDate(); }},
        {"sdkPrimarySM", [](KVATPIdentInfo& r, const char* v) { r.sdkPrimarySM(v); },
         [](const KVATPIdentInfo& r) -> const KVATUString& { return r.sdkPrimarySM(); }},
        {"sdkSecondarySM", [](KVATPIdentInfo& r, const char* v) { r.sdkSecondarySM(v); },
         [](const KVATPIdentInfo& r) -> const KVATUString& { return r.sdkSecondarySM(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KVATPIdentInfo withDefault("n/a");
        // A value is stored first, so the null that follows must replace it; a setter that ignored
        // null would leave "given" in place.
        row.set(withDefault, "given");
        EXPECT_EQ("given", Text(row.get(withDefault)));
        row.set(withDefault, nullptr);
        EXPECT_EQ("n/a", Text(row.get(withDefault)));

        // Without a default text, or with a null one as below, the stored text becomes empty.
        KVATPIdentInfo plain;
        row.set(plain, "given");
        row.set(plain, nullptr);
        EXPECT_EQ("", Text(row.get(plain)));
        KVATPIdentInfo nullDefault(nullptr);
        row.set(nullDefault, nullptr);
        EXPECT_EQ("", Text(row.get(nullDefault)));
    }
}

TEST(IdentInfo, CopyAndAssignmentCopyEveryMemberAndTheDefaultText)
{
    const KVATPIdentInfo source = FilledRecord("dflt");
    KVATPIdentInfo copy(source);
    KVATPIdentInfo assigned;
    assigned = source;
    ExpectSameMembers(source, copy);
    ExpectSameMembers(source, assigned);
    // The default text came along.
    copy.sdkPrimarySM(static_cast<const char*>(nullptr));
    // ExpectSameMembers cannot see the default text, so it is brought out by storing a null: the
    // "p:1" copied from the source must give way to "dflt". The cast makes the argument a null of
    // type const char*, the type this setter form takes.
    assigned.sdkPrimarySM(static_cast<const char*>(nullptr));
    EXPECT_EQ("dflt", Text(copy.sdkPrimarySM()));
    EXPECT_EQ("dflt", Text(assigned.sdkPrimarySM()));

    // The alias makes the assignment receive its own object. An operator that released its texts
    // before reading the source would lose them, and the comparison with a fresh record would
    // fail.
    KVATPIdentInfo self = FilledRecord("");
    KVATPIdentInfo& alias = self;
    self = alias;
    ExpectSameMembers(FilledRecord(""), self);
}

TEST(IdentInfo, SerialiseApplicationIdentWritesTheSetMembersInOrder)
{
    struct Expected {
        unsigned short id;
        unsigned char type;
    };
    const Expected all[] = {
        {KVATPIdentInfo::IDENT_COMPANY, KVATUField::String},
        {KVATPIdentInfo::IDENT_APPLICATION, KVATUField::String},
        {KVATPIdentInfo::IDENT_VERSION, KVATUField::String},
        {KVATPIdentInfo::USER_PLATFORM, KVATUField::String},
        {KVATPIdentInfo::USER_OS, KVATUField::String},
        {KVATPIdentInfo::IDENT_APPLICATION_VERSION_ID, KVATUField::UInt32},
        {KVATPIdentInfo::COMPONENT_TYPE, KVATUField::UInt32},
        {KVATPIdentInfo::IDENT_APPLICATION_BUILD_TIME, KVATUField::String},
        {KVATPIdentInfo::IDENT_APPLICATION_BUILD_STATUS, KVATUField::UInt32},
        {KVATPIdentInfo::APPLICATION_BUILD_NUMBER, KVATUField::UInt32},
    };
    // Writes the application part to a stream and reads it back as id and type pairs. Start
    // returns to the front before reading, and the loop ends when the position reaches the stream
    // size, so an empty stream gives an empty list.
    auto written = [](const KVATPIdentInfo& r) {
        KVATUByteStream s;
        r.serialiseApplicationIdent(s);
        s.Start();
        std::vector<std::pair<unsigned short, unsigned char>> out;
        while (s.Loc() < static_cast<int>(s.GetStreamSize())) {
            KVATPField f;
            f << s;
            out.emplace_back(f.Id(), f.TypeByte());
        }
        return out;
    };

    std::vector<std::pair<unsigned short, unsigned char>> expected;
    for (const Expected& e : all)
        expected.emplace_back(e.id, e.type);
    EXPECT_EQ(expected, written(FilledRecord("")));  // the library part is never written here

    KVATPIdentInfo some;
    // The component type is set before the company, yet the company is expected first: the written
    // order is fixed and does not follow the order of setting.
    some.appComponentType(9);
    KVATPField company = KVATPField::String(KVATPIdentInfo::IDENT_COMPANY, "Co");
    some.decode(company);
    // A number that was received as 0 counts as not set. Decoding this field must leave no trace
    // in the output, so two fields are expected and not three.
    KVATPField zero = KVATPField::UInt32(KVATPIdentInfo::APPLICATION_BUILD_NUMBER, 0u);
    some.decode(zero);
    EXPECT_EQ(
        (std::vector<std::pair<unsigned short, unsigned char>>{{KVATPIdentInfo::IDENT_COMPANY, KVATUField::String},
                                                               {KVATPIdentInfo::COMPONENT_TYPE, KVATUField::UInt32}}),
        written(some));
    // A default text alone is not content: a record that has nothing else writes no field.
    EXPECT_TRUE(written(KVATPIdentInfo("x")).empty());
}

TEST(IdentInfo, DecodeTakesAddressesFromBuffersAndStrings)
{
    const unsigned short addressIds[] = {KVATPIdentInfo::IP_ADDRESS, KVATPIdentInfo::CONNECTED_SM,
                                         KVATPIdentInfo::PRIMARY_SM, KVATPIdentInfo::SECONDARY_SM,
                                         KVATPIdentInfo::PROXY_ADDRESS};
    // Finds the member behind an address id. The proxy address is the default case, so an id added
    // to addressIds needs its own case here or it would be compared with the proxy.
    auto address = [](const KVATPIdentInfo& r, unsigned short id) -> std::string {
        switch (id) {
        case KVATPIdentInfo::IP_ADDRESS: return Text(r.sdkHostIPAddress());
        case KVATPIdentInfo::CONNECTED_SM: return Text(r.sdkConnectedSM());
        case KVATPIdentInfo::PRIMARY_SM: return Text(r.sdkPrimarySM());
        case KVATPIdentInfo::SECONDARY_SM: return Text(r.sdkSecondarySM());
        default: return Text(r.sdkProxyAddress());
        }
    };
    // The array holds 12 bytes: "host:1", a zero, "tail" and the closing zero. All 12 are sent,
    // and decode must stop at the first zero and keep "host:1".
    const char withZero[] = "host:1\0tail";
    // With no zero at the end, the text must be bounded by the buffer length of 3; reading on to a
    // zero would run past the data.
    const char noZero[] = {'a', 'b', 'c'};
    struct Row {
        const char* name;
        std::function<KVATPField(unsigned short)> make;
        std::string expected;
    } rows[] = {
        {"enciphered buffer with its zero byte",
         [&](unsigned short id) { return KVATPField::Buffer(id, withZero, sizeof withZero, true); }, "host:1"},
        {"plain buffer without a zero byte",
         [&](unsigned short id) { return KVATPField::Buffer(id, noZero, sizeof noZero, false); }, "abc"},
        {"string", [](unsigned short id) { return KVATPField::String(id, "host:1"); }, "host:1"},
        {"empty buffer", [](unsigned short id) { return KVATPField::Buffer(id, "", 0, false); }, ""},
    };
    for (const Row& row : rows) {
        for (unsigned short id : addressIds) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(id));
            // The default text shows that a received empty buffer is kept as an empty text: the
            // last row expects "" and not "dflt".
            KVATPIdentInfo r("dflt");
            KVATPField f = row.make(id);
            EXPECT_TRUE(r.decode(f));
            EXPECT_EQ(row.expected, address(r, id));
        }
    }
}

TEST(IdentInfo, DecodeRefusesOtherIdsAndLeavesTheRecordUnchanged)
{
    KVATPIdentInfo r = FilledRecord("");
    // None of these ids belongs to the record. Starting from a full record makes the test
    // sensitive to a refused field that still overwrote or cleared something.
    const unsigned short others[] = {0xFF65, 0xFF01, 0xFB2F, 0xFC15, 0xFB81, 0};
    for (unsigned short id : others) {
        KVATPField f = KVATPField::String(id, "intruder");
        EXPECT_FALSE(r.decode(f)) << id;
    }
    ExpectSameMembers(FilledRecord(""), r);

    // A number field of another type reads as 0 rather than as a pointer.
    KVATPField text = KVATPField::String(KVATPIdentInfo::IDENT_SDK_VERSION_ID, "12");
    // The id is known, so decode accepts the field although its type is wrong. The number the full
    // record held, 0x01040D00, is replaced by 0 and not kept.
    EXPECT_TRUE(r.decode(text));
    EXPECT_EQ(0u, r.sdkVersionNumber());
}

namespace {

using IdType = std::pair<unsigned short, unsigned char>;

// The identification field ids, in the record's list order.
std::vector<int> FieldIds()
{
    std::vector<int> ids;
    // Walks the list that fieldIDs returns by reference, following next until null. The ids are
    // int in the list, so callers narrow them to unsigned short before building fields.
    for (const KVSListNode<int>* n = KVATPIdentInfo::fieldIDs().head; n != nullptr; n = n->next)
        ids.push_back(n->value);
    return ids;
}

// Separates the five number ids from the fifteen text ids. The tests below use it to choose
// between "0" and a text as the expected value, so a new number id must be added here as well.
bool IsNumberId(unsigned short id)
{
    using I = KVATPIdentInfo;
    return id == I::IDENT_APPLICATION_VERSION_ID || id == I::COMPONENT_TYPE ||
           id == I::IDENT_APPLICATION_BUILD_STATUS || id == I::APPLICATION_BUILD_NUMBER ||
           id == I::IDENT_SDK_VERSION_ID;
}

// The member a field id fills, as text.
std::string MemberOf(const KVATPIdentInfo& r, unsigned short id)
{
    using I = KVATPIdentInfo;
    // Numbers are turned into decimal text so that one comparison serves both kinds. An id without
    // a case gives "<no member>", which matches no expected value and makes the test fail instead
    // of skipping the id.
    switch (id) {
    case I::IDENT_COMPANY: return Text(r.appCompany());
    case I::IDENT_APPLICATION: return Text(r.appNameId());
    case I::IDENT_VERSION: return Text(r.appVersionName());
    case I::USER_PLATFORM: return Text(r.appPlatform());
    case I::USER_OS: return Text(r.appOS());
    case I::IDENT_APPLICATION_VERSION_ID: return std::to_string(r.appVersionNumber());
    case I::COMPONENT_TYPE: return std::to_string(r.appComponentType());
    case I::IDENT_APPLICATION_BUILD_TIME: return Text(r.appBuildTime());
    case I::IDENT_APPLICATION_BUILD_STATUS: return std::to_string(r.appBuildStatus());
    case I::APPLICATION_BUILD_NUMBER: return std::to_string(r.appBuildNumber());
    case I::IDENT_SDK_VERSION: return Text(r.sdkVersionName());
    case I::IDENT_BUILD_DATE: return Text(r.sdkBuildDate());
    case I::IDENT_PLATFORM: return Text(r.sdkPlatform());
    case I::IDENT_ADDITIONAL_INFO: return Text(r.sdkAdditionalInfo());
    case I::IP_ADDRESS: return Text(r.sdkHostIPAddress());
    case I::CONNECTED_SM: return Text(r.sdkConnectedSM());
    case I::PRIMARY_SM: return Text(r.sdkPrimarySM());
    case I::SECONDARY_SM: return Text(r.sdkSecondarySM());
    case I::PROXY_ADDRESS: return Text(r.sdkProxyAddress());
    case I::IDENT_SDK_VERSION_ID: return std::to_string(r.sdkVersionNumber());
    default: return "<no member>";
    }
}

// Lists what serialise writes, which covers both parts, whereas serialiseApplicationIdent stops
// after the first ten fields of a full record.
std::vector<IdType> Serialised(const KVATPIdentInfo& r)
{
    KVATUByteStream s;
    r.serialise(s);
    std::vector<IdType> out;
    for (const KVATPField& f : FieldsOf(s))
        out.emplace_back(f.Id(), f.TypeByte());
    return out;
}

}  // namespace

TEST(IdentInfo, SerialiseWritesTheApplicationPartThenTheLibraryPart)
{
    using I = KVATPIdentInfo;
    // The flag is joined to the type in one byte, so an address sent as a plain Buffer would not
    // match this value.
    const unsigned char enciphered = KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG;
    // The first ten entries are the application part and the last ten the library part. Within the
    // latter the version number comes before the version name, and the five addresses close the
    // list.
    const std::vector<IdType> expected = {
        {I::IDENT_COMPANY, KVATUField::String},
        {I::IDENT_APPLICATION, KVATUField::String},
        {I::IDENT_VERSION, KVATUField::String},
        {I::USER_PLATFORM, KVATUField::String},
        {I::USER_OS, KVATUField::String},
        {I::IDENT_APPLICATION_VERSION_ID, KVATUField::UInt32},
        {I::COMPONENT_TYPE, KVATUField::UInt32},
        {I::IDENT_APPLICATION_BUILD_TIME, KVATUField::String},
        {I::IDENT_APPLICATION_BUILD_STATUS, KVATUField::UInt32},
        {I::APPLICATION_BUILD_NUMBER, KVATUField::UInt32},
        {I::IDENT_SDK_VERSION_ID, KVATUField::UInt32},
        {I::IDENT_SDK_VERSION, KVATUField::String},
        {I::IDENT_BUILD_DATE, KVATUField::String},
        {I::IDENT_PLATFORM, KVATUField::String},
        {I::IDENT_ADDITIONAL_INFO, KVATUField::String},
        {I::IP_ADDRESS, enciphered},
        {I::CONNECTED_SM, enciphered},
        {I::PRIMARY_SM, enciphered},
        {I::SECONDARY_SM, enciphered},
        {I::PROXY_ADDRESS, enciphered},
    };
    EXPECT_EQ(expected, Serialised(FilledRecord("")));

    // The addresses carry their text and its zero, enciphered.
    KVATUByteStream s;
    FilledRecord("").serialise(s);
    // The proxy address is the last field written, so back() finds it; a field added after it
    // would break this step.
    KVATPField proxy = FieldsOf(s).back();
    // The buffer is still enciphered as read from the stream, so it has to be deciphered before
    // its bytes are compared.
    proxy.Decrypt();
    // "proxy:8080" has 10 characters. The length of 11 takes in the literal's closing zero, so the
    // check fails if the zero is missing from the field.
    EXPECT_EQ(std::string("proxy:8080", 11), std::string(proxy.Data().buffer.data, proxy.Data().buffer.len));

    // Only what is set: a company and a component type make two fields.
    KVATPIdentInfo some;
    some.appComponentType(4);
    KVATPField company = KVATPField::String(I::IDENT_COMPANY, "Co");
    some.decode(company);
    EXPECT_EQ((std::vector<IdType>{{I::IDENT_COMPANY, KVATUField::String}, {I::COMPONENT_TYPE, KVATUField::UInt32}}),
              Serialised(some));
    EXPECT_TRUE(Serialised(KVATPIdentInfo("dflt")).empty());
}

TEST(IdentInfo, DecodeReadsEveryTextFromAStringOrABufferAndNumbersOfAnyWidth)
{
    for (int id : FieldIds()) {
        const unsigned short i = static_cast<unsigned short>(id);
        const bool number = IsNumberId(i);
        // Each id is tried with seven field types. A number member takes Byte, UInt16 and UInt32
        // alike, so 0x1234 reads as 4660, and gives 0 for texts, buffers and Decimal. A text
        // member takes String and Buffer and is empty for the number types. "t2\0x" is cut at its
        // zero, and "t3" is sent with length 2, without its zero.
        struct Row {
            const char* name;
            KVATPField field;
            std::string expected;
        } rows[] = {
            {"String", KVATPField::String(i, "t1"), number ? "0" : "t1"},
            {"enciphered Buffer", KVATPField::Buffer(i, "t2\0x", 4, true), number ? "0" : "t2"},
            {"Buffer without a zero", KVATPField::Buffer(i, "t3", 2, false), number ? "0" : "t3"},
            {"Byte", KVATPField::Byte(i, 9), number ? "9" : ""},
            {"UInt16", KVATPField::UInt16(i, 0x1234), number ? "4660" : ""},
            {"UInt32", KVATPField::UInt32(i, 0x01040D00u), number ? "17042688" : ""},
            {"Decimal", KVATPField::Decimal(i, 2.5), number ? "0" : ""},
        };
        for (Row& r : rows) {
            SCOPED_TRACE(std::to_string(id) + " as " + r.name);
            KVATPIdentInfo record("dflt");
            // decode reports whether the id is known, not whether the type fits, so true is
            // expected for all seven rows. The default text in the record shows that a text given
            // a number ends up empty and not as "dflt".
            EXPECT_TRUE(record.decode(r.field));
            EXPECT_EQ(r.expected, MemberOf(record, i));
        }
    }
}

TEST(IdentInfo, FieldIdsAreTheTwentyIdsInOrderMadeOnce)
{
    using I = KVATPIdentInfo;
    // This order is not the order of writing: the library ids come first here, and the platform
    // and operating system are last.
    const std::vector<int> expected = {I::IDENT_SDK_VERSION_ID,
                                       I::IDENT_SDK_VERSION,
                                       I::IDENT_BUILD_DATE,
                                       I::IDENT_PLATFORM,
                                       I::IDENT_ADDITIONAL_INFO,
                                       I::IP_ADDRESS,
                                       I::CONNECTED_SM,
                                       I::PRIMARY_SM,
                                       I::SECONDARY_SM,
                                       I::PROXY_ADDRESS,
                                       I::IDENT_COMPANY,
                                       I::IDENT_APPLICATION,
                                       I::IDENT_VERSION,
                                       I::IDENT_APPLICATION_VERSION_ID,
                                       I::COMPONENT_TYPE,
                                       I::IDENT_APPLICATION_BUILD_TIME,
                                       I::IDENT_APPLICATION_BUILD_STATUS,
                                       I::APPLICATION_BUILD_NUMBER,
                                       I::USER_PLATFORM,
                                       I::USER_OS};
    // The first and last ids are also checked as plain numbers, since the list comparison uses the
    // same constants on both sides and would not notice a changed value.
    EXPECT_EQ(0xFB0F, expected.front());
    EXPECT_EQ(0xFCB3, expected.back());
    // Two threads asking first see the same complete list.
    const KVTValSlist<int>* seen[2] = {nullptr, nullptr};
    // Each thread writes only its own slot, and the slots are read after both joins, so the test
    // itself has no data race.
    std::thread a([&] { seen[0] = &I::fieldIDs(); });
    std::thread b([&] { seen[1] = &I::fieldIDs(); });
    a.join();
    b.join();
    // The addresses are compared, not the contents: both threads and a later call must get the
    // same list object.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(&I::fieldIDs(), seen[0]);
    EXPECT_EQ(expected, FieldIds());
}

TEST(IdentInfo, SetIdentCopiesTheDescriptorsWithTheDefaultTextForNulls)
{
    // Three texts are null: the version name, the operating system and the build time. The other
    // values differ from each other, so a number copied to the wrong member would show.
    KVATI_INTERNAL_IDENTIFICATION_DESC d{{"Co", "App", nullptr, "x86", nullptr}, 0x0102, nullptr, 3, 44};
    struct Row {
        const char* defaultText;
        std::string missing;
    } rows[] = {{"n/a", "n/a"}, {"", ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.defaultText);
        KVATPIdentInfo external(r.defaultText);
        external.setExternalIdent(d.identification);
        EXPECT_EQ("Co", Text(external.appCompany()));
        EXPECT_EQ("App", Text(external.appNameId()));
        EXPECT_EQ(r.missing, Text(external.appVersionName()));
        EXPECT_EQ("x86", Text(external.appPlatform()));
        EXPECT_EQ(r.missing, Text(external.appOS()));
        // The external descriptor has five texts and no numbers, so the version number must still
        // be 0.
        EXPECT_EQ(0u, external.appVersionNumber());

        KVATPIdentInfo internal(r.defaultText);
        // Set before the descriptor is applied, so the check at the end shows that
        // setInternalIdent leaves this member alone.
        internal.appComponentType(6);
        internal.setInternalIdent(d);
        EXPECT_EQ("Co", Text(internal.appCompany()));
        EXPECT_EQ(r.missing, Text(internal.appVersionName()));
        EXPECT_EQ(0x0102u, internal.appVersionNumber());
        EXPECT_EQ(r.missing, Text(internal.appBuildTime()));
        EXPECT_EQ(3u, internal.appBuildStatus());
        EXPECT_EQ(44u, internal.appBuildNumber());
        EXPECT_EQ(6u, internal.appComponentType());  // not part of the descriptor
    }
}

TEST(IdentInfo, FillPointsAtTheTextsAndLeavesEmptyOnesNull)
{
    KVATPIdentInfo r;
    // The platform is an empty text and the build time is null. As the record has no default text,
    // both are stored empty, yet fill treats them differently below.
    r.setInternalIdent(KVATI_INTERNAL_IDENTIFICATION_DESC{{"Co", "App", "1.0", "", "Linux"}, 5, nullptr, 1, 2});
    KVATI_IDENTIFICATION_DESC e;
    // Fills the descriptor with a pattern that is not null. The null platform below can therefore
    // only come from fill writing it, not from memory that happened to be zero.
    std::memset(&e, 0xAB, sizeof e);
    r.fill(e);
    EXPECT_STREQ("Co", e.company);
    EXPECT_STREQ("App", e.applicationName);
    EXPECT_STREQ("1.0", e.applicationVersion);
    EXPECT_EQ(nullptr, e.platform);
    EXPECT_STREQ("Linux", e.operatingSystem);

    KVATI_INTERNAL_IDENTIFICATION_DESC i;
    std::memset(&i, 0xAB, sizeof i);
    r.fill(i);
    EXPECT_STREQ("Co", i.identification.company);
    EXPECT_EQ(nullptr, i.identification.platform);
    EXPECT_EQ(5u, i.applicationVersionNumber);
    ASSERT_NE(nullptr, i.buildTime);  // always a text, empty here
    EXPECT_STREQ("", i.buildTime);
    EXPECT_EQ(1u, i.buildStatus);
    EXPECT_EQ(2u, i.buildNumber);

    KVATI_IDENTIFICATION_DESC none;
    // The record is a temporary that is gone after this statement. The checks that follow compare
    // the pointers with null and read no text through them.
    KVATPIdentInfo().fill(none);
    EXPECT_EQ(nullptr, none.company);
    EXPECT_EQ(nullptr, none.operatingSystem);
}

TEST(IdentInfo, ClearAndSetEmptyStrings)
{
    KVATPIdentInfo full = FilledRecord("dflt");
    full.setEmptyStrings("?");
    // setEmptyStrings may change only empty texts, so a full record must come through without any
    // difference, its numbers included.
    ExpectSameMembers(FilledRecord("dflt"), full);  // nothing was empty

    full.clear();
    // After clear, numbers are 0 and texts hold the default text "dflt", not an empty string.
    for (int id : FieldIds())
        EXPECT_EQ(IsNumberId(static_cast<unsigned short>(id)) ? "0" : "dflt",
                  MemberOf(full, static_cast<unsigned short>(id)))
            << id;

    KVATPIdentInfo some;
    KVATPField company = KVATPField::String(KVATPIdentInfo::IDENT_COMPANY, "Co");
    some.decode(company);
    some.setEmptyStrings("?");
    // The first call has already put "?" in every empty text, so this null finds nothing to fill
    // and must not wipe out what is there.
    some.setEmptyStrings(nullptr);
    for (int id : FieldIds()) {
        const unsigned short i = static_cast<unsigned short>(id);
        // Three outcomes are possible: numbers stay 0, because a zero number is not an empty text;
        // the company keeps "Co"; and the remaining texts become "?".
        const std::string expected = IsNumberId(i) ? "0" : (i == KVATPIdentInfo::IDENT_COMPANY ? "Co" : "?");
        EXPECT_EQ(expected, MemberOf(some, i)) << id;
    }
}
