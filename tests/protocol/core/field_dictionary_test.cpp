/*
 * Checks the four tables of field registrations: their sizes, their id ranges, some exact names
 * and the set of wire types in use. An id may be registered more than once, so registrations and
 * distinct ids are counted separately, and lookups by id take the first match.
 */
#include "protocol/core/field_dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

struct PartCase {
    const char* label;
    KVATPFieldDictionary dictionary;
    size_t registrations;
    size_t distinctIds;
    uint16_t lowest;
    uint16_t highest;
};

TEST(FieldDictionary, EachPartHasItsRegistrationsAndIdsInsideItsRange)
{
    const PartCase cases[] = {
        {"part 2", KVATPFieldDictionary::ProtocolPart2Fields(), 229, 229, 0xFF01, 0xFFFF},
        {"part 6", KVATPFieldDictionary::ProtocolPart6Fields(), 473, 472, 0xFB00, 0xFF00},
        {"part 1", KVATPFieldDictionary::MarketDataPart1Fields(), 582, 578, 0x0001, 0x7FFF},
        {"part 7", KVATPFieldDictionary::MarketDataPart7Fields(), 43, 43, 0xA201, 0xA600},
    };
    size_t registrations = 0;
    std::set<uint16_t> all;
    // The ranges do not overlap, so repeats occur only within a part: one in part 6 (473 - 472)
    // and four in part 1 (582 - 578). That makes 1327 registrations in all and 1327 - 5 = 1322
    // distinct ids.
    for (const PartCase& c : cases) {
        std::set<uint16_t> ids;
        for (const KVATPFieldDictionaryEntry& e : c.dictionary) {
            EXPECT_GE(e.id, c.lowest) << c.label;
            EXPECT_LE(e.id, c.highest) << c.label;
            ASSERT_NE(e.name, nullptr);
            ids.insert(e.id);
            all.insert(e.id);
        }
        EXPECT_EQ(c.dictionary.count, c.registrations) << c.label;
        EXPECT_EQ(ids.size(), c.distinctIds) << c.label;
        registrations += c.dictionary.count;
    }
    EXPECT_EQ(registrations, 1327u);
    EXPECT_EQ(all.size(), 1322u);
}

// Parts are searched in the order listed and the first match wins. The returned pointer is used
// after d is gone, so the entries must outlive the dictionary object.
const KVATPFieldDictionaryEntry* firstRegistration(uint16_t id)
{
    for (KVATPFieldDictionary d :
         {KVATPFieldDictionary::ProtocolPart2Fields(), KVATPFieldDictionary::ProtocolPart6Fields(),
          KVATPFieldDictionary::MarketDataPart1Fields(), KVATPFieldDictionary::MarketDataPart7Fields()}) {
        for (const KVATPFieldDictionaryEntry& e : d)
            if (e.id == id)
                return &e;
    }
    return nullptr;
}

TEST(FieldDictionary, SampledRowsOfEveryWireTypeKeepTheirExactNames)
{
    struct Row {
        uint16_t id;
        uint8_t type;
        const char* name;
    };
    // A type of 0 means that the row checks only the name; it is not among the wire types accepted
    // by the last test. Names are compared exactly, down to a stray bracket or an empty text.
    const Row rows[] = {
        {0xFF01, 8, "USERNAME"},
        {0xFF02, 9, "PASSWORD"},
        {0xFF05, 6, "CMD"},
        {0xFF07, 5, "CMDSTATUS"},
        {0xFF0D, 2, "MSGTYPE"},
        {0xFF0F, 10, "PRICE"},
        {0xFF14, 7, "SENDTIME"},
        {0xFF15, 4, "MILLISECS"},
        {0xFFFB, 10, "DELTA"},
        {0xFB00, 10, "VOLATILITY"},
        {0xFCEA, 15, "CDS_TRADE_DETAILS"},
        {0xFBC5, 0, "EVENT TYPE"},
        {0xFC1F, 0, "TIMESTAMP GMT"},
        {0xFC6B, 0, "IRD_STRIKE_PRICE)"},
        {0xFC13, 0, "DENT_APPLICATION_BUILD_STATUS"},
        {0x0001, 10, "BID_1"},
        {0x003F, 10, "BUY_SIZE"},
        {0x0084, 10, "CONVERSION_FACTOR"},
        {0x0188, 10, "RFQ_MIN_QUANTITY"},
        {0x02C9, 6, "VOLATILITY_MIN_DEC_PLACES"},
        {0x020D, 6, ""},
        {0xA215, 6, "HIGHGEAR_EXT_STATE"},
    };
    for (const Row& r : rows) {
        const KVATPFieldDictionaryEntry* e = firstRegistration(r.id);
        ASSERT_NE(e, nullptr) << std::hex << r.id;
        EXPECT_STREQ(e->name, r.name) << std::hex << r.id;
        if (r.type != 0) {
            EXPECT_EQ(e->type, r.type) << std::hex << r.id;
        }
    }
    // Both ids lie inside a part's range, so being in range does not mean being registered.
    EXPECT_EQ(firstRegistration(0xFFFC), nullptr);
    EXPECT_EQ(firstRegistration(0xA22C), nullptr);
}

TEST(FieldDictionary, WireTypesAreOnlyTheRegisteredKinds)
{
    // A field registered with a new wire type fails here until that type is added to the set.
    const std::set<uint8_t> known = {1, 2, 4, 5, 6, 7, 8, 9, 10, 15, 17};
    for (KVATPFieldDictionary d :
         {KVATPFieldDictionary::ProtocolPart2Fields(), KVATPFieldDictionary::ProtocolPart6Fields(),
          KVATPFieldDictionary::MarketDataPart1Fields(), KVATPFieldDictionary::MarketDataPart7Fields()}) {
        for (const KVATPFieldDictionaryEntry& e : d)
            EXPECT_TRUE(known.count(e.type)) << std::hex << e.id;
    }
}

}  // namespace
