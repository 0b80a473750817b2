// The protocol fields (parts 2 and 6) as the registry holds them once it is
// built: found by id and by name, with their wire types, parts and the names
// the field printer shows.
#include "protocol/core/protocol_registry.h"

#include "protocol/core/field_dictionary.h"
#include "protocol/core/protocol_field.h"

#include <gtest/gtest.h>

#include "support/dictionary_test_support.h"

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Returns the shared instance by reference, so the tests here look at one registry and not at
// copies. Fields added to it by other code in the same process would be seen by the tests that
// count ids.
KVATPProtocol& Registry() { return KVATPProtocol::Instance(); }

// The registered ids of one part inside [low, high].
std::set<unsigned int> RegisteredIds(unsigned int low, unsigned int high, unsigned int part)
{
    // An ordered set, which lets callers read the lowest id from begin() and the highest from
    // rbegin().
    std::set<unsigned int> ids;
    // The counter is wider than an id on purpose: with high at 0xFFFF, a 16-bit counter would wrap
    // to 0 and the loop would never end.
    for (unsigned int id = low; id <= high; ++id) {
        const KVATUFieldDesc* d = Registry().GetFieldDesc(static_cast<unsigned short>(id));
        // Ids without a descriptor are skipped, and so are ids that belong to another part, so a
        // field filed under the wrong part lowers the count.
        if (d != nullptr && d->GetPart() == part)
            ids.insert(id);
    }
    return ids;
}

std::string Printed(const KVATPField& f)
{
    // Goes through the stream operator of the field, so the result is exactly what a log or dump
    // using it would contain.
    std::ostringstream os;
    os << f;
    return os.str();
}

TEST(ProtocolDictionary, EachPartHoldsItsIds)
{
    // The two ranges meet at 0xFF00 without overlapping, so no id can be counted for both parts.
    const std::set<unsigned int> part2 = RegisteredIds(0xFF01, 0xFFFF, KVATPProtocol::KVATP);
    const std::set<unsigned int> part6 = RegisteredIds(0xFB00, 0xFF00, KVATPProtocol::KVATP2);
    EXPECT_EQ(part2.size(), 229u);
    EXPECT_EQ(part6.size(), 472u);
    EXPECT_EQ(*part2.begin(), 0xFF01u);
    EXPECT_EQ(*part2.rbegin(), 0xFFFBu);
    EXPECT_EQ(*part6.begin(), 0xFB00u);
    EXPECT_EQ(*part6.rbegin(), 0xFD01u);

    // Nothing else is registered until the application asks for the market-data fields.
    unsigned int all = 0;
    // Each comparison adds 0 or 1 over the full 16-bit range. The expected 701 is 229 plus 472,
    // which leaves no room for an id outside the two ranges or under a third part.
    for (unsigned int id = 0; id <= 0xFFFF; ++id)
        all += Registry().GetFieldDesc(static_cast<unsigned short>(id)) != nullptr;
    EXPECT_EQ(all, 701u);
}

// Every registration of the tables is found by id, the first one of a
// repeated id counting (0xFCEA is registered twice).
TEST(ProtocolDictionary, HoldsTheFirstRegistrationOfEachId)
{
    const DictionaryCounts counts = ExpectFirstRegistrationsRegistered(
        Registry(), {{KVATPFieldDictionary::ProtocolPart2Fields(), KVATPProtocol::KVATP},
                     {KVATPFieldDictionary::ProtocolPart6Fields(), KVATPProtocol::KVATP2}});
    // 702 registrations less 1 repeat gives the 701 distinct ids counted above, so a new field
    // changes several totals in these tests.
    EXPECT_EQ(counts.registrations, 702u);
    EXPECT_EQ(counts.repeats, 1u);
}

// The mix of wire types over the 701 ids: a type mistyped anywhere shows here.
TEST(ProtocolDictionary, WireTypeMixOfTheRegisteredIds)
{
    // Keyed by wire type; a missing key starts at 0 when first incremented.
    std::map<unsigned int, unsigned int> mix;
    for (unsigned int id = 0xFB00; id <= 0xFFFF; ++id) {
        if (const KVATUFieldDesc* d = Registry().GetFieldDesc(static_cast<unsigned short>(id)))
            ++mix[d->GetType()];
    }
    // The counts add up to 701. Changing one field from UInt16 to UInt32 would move two of them,
    // to 80 and 188.
    const std::map<unsigned int, unsigned int> expected = {
        {KVATUField::UInt32, 187},    {KVATUField::String, 177}, {KVATUField::Decimal, 103}, {KVATUField::UInt16, 81},
        {KVATUField::ByteStream, 64}, {KVATUField::Byte, 41},    {KVATUField::DateTime, 21}, {KVATUField::Buffer, 20},
        {KVATUField::Int32, 3},       {KVATUField::Empty, 3},    {KVATUField::Int8, 1},
    };
    // Whole maps are compared, so a wire type that is not in the expected list fails as well as a
    // wrong count.
    EXPECT_EQ(mix, expected);
}

TEST(ProtocolDictionary, SampledIdsOfEveryWireType)
{
    struct Row {
        unsigned int id;
        unsigned int type;
        const char* name;
        unsigned int part;
    };
    const unsigned int p2 = KVATPProtocol::KVATP, p6 = KVATPProtocol::KVATP2;
    const Row rows[] = {
        {0xFF01, KVATUField::String, "USERNAME", p2},
        {0xFB00, KVATUField::Decimal, "VOLATILITY", p6},
        {0xFFFB, KVATUField::Decimal, "DELTA", p2},
        {0xFF05, KVATUField::UInt32, "CMD", p2},
        {0xFF07, KVATUField::Int32, "CMDSTATUS", p2},
        {0xFC20, KVATUField::Int32, "TIMESTAMP MS", p6},
        {0xFF02, KVATUField::Buffer, "PASSWORD", p2},
        {0xFF28, KVATUField::Buffer, "APPUSERDATA", p2},
        {0xFF0D, KVATUField::Byte, "MSGTYPE", p2},
        {0xFF15, KVATUField::UInt16, "MILLISECS", p2},
        {0xFF14, KVATUField::DateTime, "SENDTIME", p2},
        {0xFB0A, KVATUField::DateTime, "CALCULATION_ID", p6},
        {0xFB0E, KVATUField::ByteStream, "TS_SESSION_LIST", p6},
        {0xFCEA, KVATUField::ByteStream, "CDS_TRADE_DETAILS", p6},
        {0xFF78, KVATUField::Int8, "SNOOP_DIRECTION", p2},
        {0xFF8B, KVATUField::Empty, "PREFERENCE_VALUE", p2},
        {0xFCF8, KVATUField::Empty, "ATTRIBUTE_VALUE", p6},
        {0xFD01, KVATUField::UInt16, "STRIKE_COUNT", p6},
        // Names kept exactly as registered.
        {0xFBC5, KVATUField::UInt32, "EVENT TYPE", p6},
        {0xFC1F, KVATUField::DateTime, "TIMESTAMP GMT", p6},
        {0xFC6B, KVATUField::Decimal, "IRD_STRIKE_PRICE)", p6},
        {0xFC71, KVATUField::String, "IRS_BOND2)", p6},
        {0xFC13, KVATUField::UInt32, "DENT_APPLICATION_BUILD_STATUS", p6},
        {0xFC38, KVATUField::UInt32, "2WAY_ORDER_ATTRIBUTES", p6},
        // Names registered at two ids.
        {0xFC98, KVATUField::String, "COMPONENT_NAME", p6},
        {0xFBF0, KVATUField::Decimal, "PI_REVENUE", p6},
    };
    for (const Row& r : rows) {
        const KVATUFieldDesc* d = Registry().GetFieldDesc(static_cast<unsigned short>(r.id));
        // ASSERT and not EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(d, nullptr) << std::hex << r.id;
        EXPECT_EQ(d->GetId(), r.id);
        EXPECT_STREQ(d->GetName().c_str(), r.name) << std::hex << r.id;
        EXPECT_EQ(d->GetType(), r.type) << std::hex << r.id;
        EXPECT_EQ(d->GetPart(), r.part) << std::hex << r.id;
    }
    // Probes the edges: 0xFFFC follows the last id of part 2, 0xFF00 precedes its first, 0xFAFF
    // and 0xFD02 enclose part 6, and 0xFB02 is a gap inside it.
    for (unsigned int id : {0xFFFCu, 0xFFFFu, 0xFF00u, 0xFB02u, 0xFD02u, 0xFAFFu})
        EXPECT_EQ(Registry().GetFieldDesc(static_cast<unsigned short>(id)), nullptr) << std::hex << id;
}

// COMPONENT_NAME is registered at 0xFB10 and 0xFC98, and PI_REVENUE at 0xFB32 and 0xFBF0; a lookup
// by name must give the first of each pair. Case, blanks, underscores and a stray closing
// parenthesis all count as part of the name.
TEST(ProtocolDictionary, LookupByNameIsExactAndFindsTheLowerId)
{
    struct Row {
        const char* name;
        unsigned int id;  // 0: not found
    };
    const Row rows[] = {
        {"TIMESTAMP GMT", 0xFC1F},
        {"TIMESTAMP_GMT", 0},
        {"timestamp gmt", 0},
        {"COMPONENT_NAME", 0xFB10},
        {"COMPONENT_VERSION", 0xFB11},
        {"PI_REVENUE", 0xFB32},
        {"IRS_BOND2)", 0xFC71},
        {"IRS_BOND2", 0},
        {"USERNAME", 0xFF01},
        {"USERNAME ", 0},
        {"", 0},
    };
    for (const Row& r : rows) {
        const KVATUFieldDesc* d = Registry().GetFieldDesc(r.name);
        // Zero can serve as the "not found" mark because no field is registered below 0xFB00.
        if (r.id == 0) {
            EXPECT_EQ(d, nullptr) << '"' << r.name << '"';
        } else {
            ASSERT_NE(d, nullptr) << r.name;
            EXPECT_EQ(d->GetId(), r.id) << r.name;
        }
    }
}

TEST(ProtocolDictionary, FieldPrinterShowsTheRegisteredNameAndType)
{
    // Called only for its effect: the registry must exist before a field is printed, also when
    // this test runs alone.
    Registry();
    struct Row {
        KVATPField field;
        const char* printed;
    };
    // An id without a registration, such as 0xFFFC, is printed with its type alone, without a name
    // or comma. String values appear in quotes and numbers do not.
    const Row rows[] = {
        {KVATPField::UInt32(0xFF05, 12u), "\t0xff05 (CMD,UInt32) 12"},
        {KVATPField::String(0xFF01, "jo"), "\t0xff01 (USERNAME,String) \"jo\""},
        {KVATPField::UInt32(0xFBC5, 3u), "\t0xfbc5 (EVENT TYPE,UInt32) 3"},
        // Printed under the field's own type, whatever the registered one.
        {KVATPField::UInt16(0xFF05, 4), "\t0xff05 (CMD,UInt16) 4"},
        {KVATPField::UInt32(0xFFFC, 5u), "\t0xfffc (UInt32) 5"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Printed(r.field), r.printed);
}

}  // namespace
