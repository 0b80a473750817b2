/*
 * Checks which field ids the manager can decode, and with which decoder class, by walking the
 * whole 16-bit id range against a table of expected types. For each id the static query, the
 * creation and the later lookup have to agree, and the manager's count has to match the number of
 * decoders made. A second test shows that two managers built from the same objects do not share
 * decoders.
 */
#include "connections/decoders/decoder_manager.h"

#include "connections/decoders/participant_list_decoders.h"
#include "connections/decoders/record_decoders.h"
#include "protocol/core/protocol_registry.h"
#include "support/decoder_test_support.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

class DecoderManager : public ::testing::Test {
protected:
    DecoderWorld w;
    // Declared after w, whose members it is built from, so it is also destroyed before them.
    KVATIDecoderManager manager{w.marketData, w.ids, w.subscribed, w.ts, w.us};
};

}  // namespace

// One table answers both questions: an id is decodable exactly when a
// decoder of its row's class can be made for it.
TEST_F(DecoderManager, EveryDecodableIdGetsItsRowsDecoder)
{
    const struct {
        unsigned short first, last;
        const std::type_info& type;
    } rows[] = {
        {11, 15, typeid(KVATIDecodeList)},
        {26, 30, typeid(KVATIDecodeList)},
        {64, 64, typeid(KVATIDecodeList)},
        {66, 66, typeid(KVATIDecodeList)},
        {134, 143, typeid(KVATIDecodeList)},
        {164, 181, typeid(KVATIDecodeList)},
        {394, 403, typeid(KVATIDecodeTradeList)},
        {681, 690, typeid(KVATIDecodeTradeList)},
        {242, 281, typeid(KVATIDecodeExtList)},
        {668, 677, typeid(KVATIDecodeExtList)},
        {287, 287, typeid(KVATIDecodeZIZIMaturityList)},
        {373, 373, typeid(KVATIDecodeCompoundInstList)},
        {407, 408, typeid(KVATIDecodeCompoundInstList)},
        {412, 412, typeid(KVATIDecodeCompoundInstList)},
        {650, 650, typeid(KVATIDecodeCompoundInstList)},
        {498, 498, typeid(KVATIDecodeAvailabilityDesc)},
        {505, 509, typeid(KVATIDecodePriceBoundaryDesc)},
        {537, 537, typeid(KVATIDecodeAvailabilityMultiUser)},
        {584, 588, typeid(KVATIDecodePriceNetChangeDesc)},
        {654, 654, typeid(KVATIDecodeMarketTraceRoute)},
        {657, 661, typeid(KVATIDecodeVWABoundaryDesc)},
    };
    unsigned int expected = 0;
    // The counter is wider than the id on purpose: an unsigned short could never exceed 0xFFFF and
    // the loop would not end.
    for (unsigned int id = 0; id <= 0xFFFF; ++id) {
        const std::type_info* type = nullptr;
        for (const auto& r : rows)
            if (id >= r.first && id <= r.last)
                type = &r.type;
        const unsigned short fieldId = static_cast<unsigned short>(id);
        ASSERT_EQ(type != nullptr, KVATIDecoderManager::IsDecodable(fieldId)) << id;
        KVATIDecode* d = manager.createDecoder(fieldId);
        ASSERT_EQ(type != nullptr, d != nullptr) << id;
        if (d == nullptr)
            continue;
        ++expected;
        // typeid of the dereferenced pointer gives the dynamic type, so a class derived from the
        // expected one would fail too.
        EXPECT_EQ(*type, typeid(*d)) << id;
        EXPECT_EQ(fieldId, d->GetFieldId());
        EXPECT_EQ(d, manager.getDecoder(fieldId));
    }
    // The ranges add up to 134 ids. An equal count shows that the refused ids left no entry
    // behind.
    EXPECT_EQ(expected, manager.count());
    // The participant-list rows are the registry's own sets.
    for (unsigned short id = 0; id < 1000; ++id) {
        if (KVATPProtocol::IsStandardParticipantList(id) || KVATPProtocol::IsTradeParticipantList(id)) {
            EXPECT_TRUE(KVATIDecoderManager::IsDecodable(id)) << id;
        }
    }
    manager.clear();
    EXPECT_EQ(0u, manager.count());
    EXPECT_EQ(nullptr, manager.getDecoder(11));
}

TEST_F(DecoderManager, DecodersAreKeptPerManager)
{
    KVATIDecoderManager other{w.marketData, w.ids, w.subscribed, w.ts, w.us};
    KVATIDecode* mine = manager.createDecoder(11);
    EXPECT_EQ(mine, manager.getDecoder(11));
    EXPECT_EQ(nullptr, other.getDecoder(11));
    // Both decoders are alive here, so different addresses prove separate objects.
    EXPECT_NE(mine, other.createDecoder(11));
    // A refused id yields null and is not counted, so only the decoder for 11 remains.
    EXPECT_EQ(nullptr, manager.createDecoder(999));
    EXPECT_EQ(1u, manager.count());
}
