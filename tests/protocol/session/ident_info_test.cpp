#include "protocol/session/ident_info.h"

#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// A record whose twenty wire members are all set, through decode.
KVATPIdentInfo FilledRecord(const char* defaultText)
{
    KVATPIdentInfo r(defaultText);
    const struct {
        unsigned short id;
        const char* text;
        unsigned int number;
    } fields[] = {
        {KVATPIdentInfo::IDENT_COMPANY, "Co", 0},       {KVATPIdentInfo::IDENT_APPLICATION, "App", 0},
        {KVATPIdentInfo::IDENT_VERSION, "1.2", 0},      {KVATPIdentInfo::USER_PLATFORM, "x86", 0},
        {KVATPIdentInfo::USER_OS, "Linux", 0},          {KVATPIdentInfo::IDENT_APPLICATION_VERSION_ID, nullptr, 12},
        {KVATPIdentInfo::COMPONENT_TYPE, nullptr, 3},   {KVATPIdentInfo::IDENT_APPLICATION_BUILD_TIME, "noon", 0},
        {KVATPIdentInfo::IDENT_APPLICATION_BUILD_STATUS, nullptr, 2},
        {KVATPIdentInfo::APPLICATION_BUILD_NUMBER, nullptr, 77},
        {KVATPIdentInfo::IDENT_SDK_VERSION, "1.4", 0},  {KVATPIdentInfo::IDENT_BUILD_DATE, "today", 0},
        {KVATPIdentInfo::IDENT_PLATFORM, "lp64", 0},    {KVATPIdentInfo::IDENT_ADDITIONAL_INFO, "more", 0},
        {KVATPIdentInfo::IP_ADDRESS, "10.0.0.1", 0},    {KVATPIdentInfo::CONNECTED_SM, "sm:1", 0},
        {KVATPIdentInfo::PRIMARY_SM, "p:1", 0},         {KVATPIdentInfo::SECONDARY_SM, "s:1", 0},
        {KVATPIdentInfo::PROXY_ADDRESS, "proxy:8080", 0}, {KVATPIdentInfo::IDENT_SDK_VERSION_ID, nullptr, 0x01040D00},
    };
    for (const auto& f : fields) {
        KVATPField field = f.text ? KVATPField::String(f.id, f.text) : KVATPField::UInt32(f.id, f.number);
        EXPECT_TRUE(r.decode(field)) << f.id;
    }
    return r;
}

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
        row.set(withDefault, "given");
        EXPECT_EQ("given", Text(row.get(withDefault)));
        row.set(withDefault, nullptr);
        EXPECT_EQ("n/a", Text(row.get(withDefault)));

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
    assigned.sdkPrimarySM(static_cast<const char*>(nullptr));
    EXPECT_EQ("dflt", Text(copy.sdkPrimarySM()));
    EXPECT_EQ("dflt", Text(assigned.sdkPrimarySM()));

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
    some.appComponentType(9);
    KVATPField company = KVATPField::String(KVATPIdentInfo::IDENT_COMPANY, "Co");
    some.decode(company);
    KVATPField zero = KVATPField::UInt32(KVATPIdentInfo::APPLICATION_BUILD_NUMBER, 0u);
    some.decode(zero);
    EXPECT_EQ((std::vector<std::pair<unsigned short, unsigned char>>{
                  {KVATPIdentInfo::IDENT_COMPANY, KVATUField::String}, {KVATPIdentInfo::COMPONENT_TYPE, KVATUField::UInt32}}),
              written(some));
    EXPECT_TRUE(written(KVATPIdentInfo("x")).empty());
}

TEST(IdentInfo, DecodeTakesAddressesFromBuffersAndStrings)
{
    const unsigned short addressIds[] = {KVATPIdentInfo::IP_ADDRESS, KVATPIdentInfo::CONNECTED_SM,
                                         KVATPIdentInfo::PRIMARY_SM, KVATPIdentInfo::SECONDARY_SM,
                                         KVATPIdentInfo::PROXY_ADDRESS};
    auto address = [](const KVATPIdentInfo& r, unsigned short id) -> std::string {
        switch (id) {
        case KVATPIdentInfo::IP_ADDRESS: return Text(r.sdkHostIPAddress());
        case KVATPIdentInfo::CONNECTED_SM: return Text(r.sdkConnectedSM());
        case KVATPIdentInfo::PRIMARY_SM: return Text(r.sdkPrimarySM());
        case KVATPIdentInfo::SECONDARY_SM: return Text(r.sdkSecondarySM());
        default: return Text(r.sdkProxyAddress());
        }
    };
    const char withZero[] = "host:1\0tail";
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
    const unsigned short others[] = {0xFF65, 0xFF01, 0xFB2F, 0xFC15, 0xFB81, 0};
    for (unsigned short id : others) {
        KVATPField f = KVATPField::String(id, "intruder");
        EXPECT_FALSE(r.decode(f)) << id;
    }
    ExpectSameMembers(FilledRecord(""), r);

    // A number field of another type reads as 0 rather than as a pointer.
    KVATPField text = KVATPField::String(KVATPIdentInfo::IDENT_SDK_VERSION_ID, "12");
    EXPECT_TRUE(r.decode(text));
    EXPECT_EQ(0u, r.sdkVersionNumber());
}
