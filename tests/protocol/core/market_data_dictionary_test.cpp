// The market-data fields as the registry holds them: absent until the
// application asks for them, then every id with its first registration.
#include "protocol/core/protocol_registry.h"

#include <gtest/gtest.h>

#include "support/dictionary_test_support.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol/core/field_dictionary.h"

namespace {

bool InMarketDataRange(unsigned int id) { return (id >= 0x0001 && id <= 0x7FFF) || (id >= 0xA201 && id <= 0xA600); }

unsigned int CountRegistered(const KVATPProtocol& registry, unsigned int low, unsigned int high, unsigned int part)
{
    unsigned int count = 0;
    for (unsigned int id = low; id <= high; ++id) {
        const KVATUFieldDesc* d = registry.GetFieldDesc(static_cast<unsigned short>(id));
        if (d != nullptr && d->GetPart() == part)
            ++count;
    }
    return count;
}

unsigned int CountAllRegistered(const KVATPProtocol& registry)
{
    unsigned int count = 0;
    for (unsigned int id = 0; id <= 0xFFFF; ++id)
        if (registry.GetFieldDesc(static_cast<unsigned short>(id)) != nullptr)
            ++count;
    return count;
}

// What the registry looked like before any test asked for the market-data
// fields: taken once per process, before the first test runs, so that the
// tests hold in any order and one at a time.
struct BeforeRegistration {
    unsigned int marketDataIds = 0;
    unsigned int allIds = 0;
    bool bid1Registered = true;
    unsigned int deltaId = 0;
};
BeforeRegistration g_before;

class TakeStateBeforeRegistration : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (m_taken)
            return;  // a repeated run must not take the registered state as "before"
        m_taken = true;
        const KVATPProtocol& registry = KVATPProtocol::Instance();
        for (unsigned int id = 0; id <= 0xFFFF; ++id)
            if (InMarketDataRange(id) && registry.GetFieldDesc(static_cast<unsigned short>(id)) != nullptr)
                ++g_before.marketDataIds;
        g_before.allIds = CountAllRegistered(registry);
        g_before.bid1Registered = registry.GetFieldDesc(static_cast<unsigned short>(0x0001)) != nullptr;
        const KVATUFieldDesc* delta = registry.GetFieldDesc("DELTA");
        g_before.deltaId = delta != nullptr ? delta->GetId() : 0;
    }

private:
    bool m_taken = false;
};
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new TakeStateBeforeRegistration);

KVATPProtocol& Registered()
{
    KVATPProtocol& registry = KVATPProtocol::Instance();
    registry.RegisterMarketDataFields();
    return registry;
}

TEST(MarketDataDictionary, IsRegisteredOnlyWhenAsked)
{
    EXPECT_EQ(g_before.marketDataIds, 0u);
    EXPECT_FALSE(g_before.bid1Registered);
    EXPECT_EQ(g_before.deltaId, 0xFFFBu);  // the protocol field, until the market-data one exists

    KVATPProtocol& registry = Registered();
    const KVATUFieldDesc* bid1 = registry.GetFieldDesc(static_cast<unsigned short>(0x0001));
    ASSERT_NE(bid1, nullptr);
    EXPECT_STREQ(bid1->GetName().c_str(), "BID_1");
    EXPECT_EQ(bid1->GetType(), 10u);
    EXPECT_EQ(bid1->GetPart(), static_cast<unsigned int>(KVATPProtocol::KVATF));
}

TEST(MarketDataDictionary, RegistersEveryIdOnceInItsPart)
{
    const KVATPProtocol& registry = Registered();
    EXPECT_EQ(CountRegistered(registry, 0x0001, 0x7FFF, KVATPProtocol::KVATF), 578u);
    EXPECT_EQ(CountRegistered(registry, 0xA201, 0xA600, KVATPProtocol::PART_7), 43u);
    EXPECT_EQ(CountAllRegistered(registry) - g_before.allIds, 621u);
}

// Every entry of the tables is found by id with its name, type and part, the
// first registration of a doubled id counting.
TEST(MarketDataDictionary, HoldsTheFirstRegistrationOfEachId)
{
    const DictionaryCounts counts = ExpectFirstRegistrationsRegistered(
        Registered(), {{KVATPFieldDictionary::MarketDataPart1Fields(), KVATPProtocol::KVATF},
                       {KVATPFieldDictionary::MarketDataPart7Fields(), KVATPProtocol::PART_7}});
    EXPECT_EQ(counts.registrations, 625u);
    EXPECT_EQ(counts.repeats, 4u);
}

TEST(MarketDataDictionary, SampledIdsHaveTheirNamesAndTypes)
{
    const KVATPProtocol& registry = Registered();
    struct Sample {
        unsigned int id;
        const char* name;  // null: not registered
        unsigned int type;
        unsigned int part;
    };
    const Sample samples[] = {
        {0x003F, "BUY_SIZE", 10, KVATPProtocol::KVATF},           // not BUY_SIZE_1
        {0x0084, "CONVERSION_FACTOR", 10, KVATPProtocol::KVATF},  // not TSWAP_RATIO
        {0x0188, "RFQ_MIN_QUANTITY", 10, KVATPProtocol::KVATF},   // not DD_MINIMUM_SIZE
        {0x02C9, "VOLATILITY_MIN_DEC_PLACES", 6, KVATPProtocol::KVATF},
        {0x020D, "", 6, KVATPProtocol::KVATF},  // the empty name
        {0x02B7, "DELTA", 10, KVATPProtocol::KVATF},
        {0x02D0, "UNDERLYING", 8, KVATPProtocol::KVATF},
        {0xA201, "HIGHGEAR_BID_LIST_1", 9, KVATPProtocol::PART_7},
        {0xA215, "HIGHGEAR_EXT_STATE", 6, KVATPProtocol::PART_7},
        {0xA22B, "HIGHGEAR_UNROUNDED_ASK_1", 10, KVATPProtocol::PART_7},
        {0x02D1, nullptr, 0, 0},
        {0xA22C, nullptr, 0, 0},
        {0xA200, nullptr, 0, 0},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.id);
        const KVATUFieldDesc* d = registry.GetFieldDesc(static_cast<unsigned short>(s.id));
        if (s.name == nullptr) {
            EXPECT_EQ(d, nullptr);
            continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->GetName().c_str(), s.name);
        if (s.type != 0) {
            EXPECT_EQ(d->GetType(), s.type);
        }
        EXPECT_EQ(d->GetPart(), s.part);
    }
}

// A name registered at several ids is found at the lowest, so the market-data
// id wins over the protocol field of the same name.
TEST(MarketDataDictionary, LookupByNameFindsTheLowestId)
{
    const KVATPProtocol& registry = Registered();
    const KVATUFieldDesc* delta = registry.GetFieldDesc("DELTA");
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(delta->GetId(), 0x02B7u);
    const KVATUFieldDesc* tradePrice = registry.GetFieldDesc("TRADE_PRICE");
    ASSERT_NE(tradePrice, nullptr);
    EXPECT_EQ(tradePrice->GetId(), 0x003Du);

    // The lowest id of every name, from the tables.
    std::map<std::string, unsigned int> lowest;
    std::map<unsigned int, bool> seen;
    for (const KVATPFieldDictionary& part :
         {KVATPFieldDictionary::ProtocolPart2Fields(), KVATPFieldDictionary::ProtocolPart6Fields(),
          KVATPFieldDictionary::MarketDataPart1Fields(), KVATPFieldDictionary::MarketDataPart7Fields()}) {
        for (const KVATPFieldDictionaryEntry& e : part) {
            if (seen[e.id])
                continue;  // a later registration of an id changes nothing
            seen[e.id] = true;
            auto it = lowest.find(e.name);
            if (it == lowest.end() || e.id < it->second)
                lowest[e.name] = e.id;
        }
    }
    for (const auto& [name, id] : lowest) {
        const KVATUFieldDesc* d = registry.GetFieldDesc(name.c_str());
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->GetId(), id) << name;
    }
    // The names of the ignored second registrations are not found at their ids.
    EXPECT_EQ(registry.GetFieldDesc("BUY_SIZE_1"), nullptr);
    EXPECT_EQ(registry.GetFieldDesc("DD_MINIMUM_SIZE"), nullptr);
    const KVATUFieldDesc* ratio = registry.GetFieldDesc("TSWAP_RATIO");
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(ratio->GetId(), 0xFB1Bu);  // the protocol field, not 0x0084
}

TEST(MarketDataDictionary, SecondRegistrationChangesNothing)
{
    KVATPProtocol& registry = Registered();
    struct Held {
        const KVATUFieldDesc* desc;
        std::string name;
        unsigned int type;
        unsigned int part;
    };
    std::vector<Held> before;
    for (unsigned int id = 0; id <= 0xFFFF; ++id) {
        const KVATUFieldDesc* d = registry.GetFieldDesc(static_cast<unsigned short>(id));
        before.push_back(d != nullptr ? Held{d, d->GetName().c_str(), d->GetType(), d->GetPart()}
                                      : Held{nullptr, "", 0, 0});
    }
    registry.RegisterMarketDataFields();
    for (unsigned int id = 0; id <= 0xFFFF; ++id) {
        const KVATUFieldDesc* d = registry.GetFieldDesc(static_cast<unsigned short>(id));
        ASSERT_EQ(d, before[id].desc) << std::hex << id;
        if (d != nullptr) {
            EXPECT_EQ(d->GetName().c_str(), before[id].name) << std::hex << id;
            EXPECT_EQ(d->GetType(), before[id].type) << std::hex << id;
            EXPECT_EQ(d->GetPart(), before[id].part) << std::hex << id;
        }
    }
}

}  // namespace
