/*
 * Checks the building blocks of field decoding: bounded big-endian reads, and the static functions
 * that work out a connection id, a counterparty state or a trade side. Those functions run over
 * tables of values, so a failure prints the row or id concerned. The last test drives a whole
 * decode, because the component type set on the application object decides where extended infos
 * come from.
 */
#include "connections/decoders/decoder_framework.h"

#include "application/application_object.h"
#include "connections/decoders/participant_list_decoders.h"
#include "support/api_process_test_support.h"
#include "support/decoder_test_support.h"
#include "support/error_test_support.h"
#include "utilities/errors/error_codes.h"

#include <gtest/gtest.h>

#include <string>

TEST(KVATIByteReader, ReadsBigEndianAtAnyOffsetAndNeverPastTheEnd)
{
    // The pieces lie end to end: one byte at 0, two at 1, four at 3 and eight at 7, fifteen in
    // all. The substr drops the four-byte id word in front of the size and whatever follows it,
    // leaving just the double.
    const std::string bytes =
        std::string("\x7F") + BigEndian(0x0102, 2) + BigEndian(0xA1B2C3D4, 4) + Participant(0, -2.5, 0).substr(4, 8);
    ExactBytes exact(bytes);
    const KVATIByteReader r(exact.data(), exact.size());
    EXPECT_EQ(0x7F, r.U8(0));
    EXPECT_EQ(0x0102, r.U16(1));
    EXPECT_EQ(0xA1B2C3D4u, r.U32(3));
    EXPECT_EQ(-2.5, r.F64(7));
    EXPECT_EQ(8u, r.From(7).length());
    EXPECT_EQ(0u, r.From(99).length());
    // Offset 14 has one byte left where two are needed, and 15 is the end itself. The largest
    // offset catches a bounds check that adds before comparing: ~size_t(0) + 2 wraps to 1, which
    // looks in range.
    for (size_t at : {size_t(14), size_t(15), size_t(1) << 40, ~size_t(0)})
        EXPECT_EQ(KVATI_ERR_FIELD_DECODE, ErrorOf([&] { r.U16(at); }).code) << at;
    EXPECT_EQ(KVATI_ERR_FIELD_DECODE, ErrorOf([&] { r.F64(8); }).code);
    EXPECT_EQ(KVATI_ERR_FIELD_DECODE, ErrorOf([&] { KVATIByteReader(nullptr, 4).U8(0); }).code);
}

TEST(KVATIDecode, ConnectionIdsOfParticipants)
{
    KVATIUserIdCache cache(7);
    const KVATPTSSessionId own(5, 1, 0), known(6, 1, 0), ownEntity(5, 2, 0), other(8, 1, 0);
    const unsigned int mapped = cache.getMappedId(known, true);
    using D = KVATIDecode;
    // The session's own participant yields the 77 passed in, with no cache entry needed. ownEntity
    // shares only the first id part, 5, with own, and gets the marker only when the preference
    // allows it. What stays unresolved becomes 0.
    const struct {
        const char* what;
        KVATPTSSessionId participant;
        D::ConnectionIdPreference preference;
        bool withCache;
        uint32_t expected;
    } rows[] = {
        {"own, unknown to the cache", own, D::ALLOW_OWN_ENTITY_MARKER, true, 77},
        {"known", known, D::ALLOW_OWN_ENTITY_MARKER, true, mapped},
        {"known, without a cache", known, D::ALLOW_OWN_ENTITY_MARKER, false, 0},
        {"own entity, marker allowed", ownEntity, D::ALLOW_OWN_ENTITY_MARKER, true, D::OWN_ENTITY_PARTICIPANT},
        {"own entity, marker suppressed", ownEntity, D::SUPPRESS_OWN_ENTITY_MARKER, true, 0},
        {"another entity", other, D::ALLOW_OWN_ENTITY_MARKER, true, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.expected,
                  D::GetConnectionId(r.participant, own, 77, 7, r.preference, r.withCache ? &cache : nullptr, nullptr))
            << r.what;
}

TEST(KVATIDecode, CounterpartyStates)
{
    TableMatrix matrix;
    matrix.cells[{5, 12}] = {true, false};
    matrix.cells[{6, 12}] = {true, true};
    matrix.rows.push_back(7);
    const KVATPTSSessionId e5(5, 1, 0), e6(6, 1, 0), e7(7, 1, 0), e9(9, 1, 0), e0(0, 1, 0);
    // The rows fix the precedence. A known connection with a non-zero entity gives 2 without
    // regard to the matrix: with sides 2 and 2, the cell of entity 5 would refuse it. Otherwise
    // classification 0xFFFF gives 4, entity 0 gives 3, and a missing matrix or row gives 1. Sides
    // 1 and 2 together need both permissions, so they fail for {true, false} and pass for {true,
    // true}.
    const struct {
        const char* what;
        bool giveup;
        KVATPTSSessionId participant;
        const KVATIGiveupMatrixView* matrix;
        uint8_t side1, side2;
        uint32_t connectionId;
        uint16_t classification;
        uint32_t expected;
    } rows[] = {
        {"give-up off", false, e5, &matrix, 1, 1, 0, 12, 0},
        {"no classification, no connection", true, e5, &matrix, 1, 1, 0, 0xFFFF, 4},
        {"no classification, entity 0", true, e0, &matrix, 1, 1, 3, 0xFFFF, 4},
        {"no classification, known", true, e5, &matrix, 1, 1, 3, 0xFFFF, 2},
        {"entity 0", true, e0, &matrix, 1, 1, 0, 12, 3},
        {"a known connection", true, e5, &matrix, 2, 2, 3, 12, 2},
        {"no matrix", true, e5, nullptr, 1, 1, 0, 12, 1},
        {"no row", true, e9, &matrix, 1, 1, 0, 12, 1},
        {"bid side tradable", true, e5, &matrix, 1, 1, 0, 12, 2},
        {"ask side only, not tradable", true, e5, &matrix, 0, 2, 0, 12, 1},
        {"side 1 only", true, e5, &matrix, 4, 0, 0, 12, 2},
        {"both sides, one not tradable", true, e5, &matrix, 1, 2, 0, 12, 1},
        {"both sides tradable", true, e6, &matrix, 1, 2, 0, 12, 2},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.expected, KVATIDecode::GetCounterpartyState(r.giveup, r.participant, r.matrix, r.side1, r.side2,
                                                                r.connectionId, r.classification))
            << r.what;
    // Entity 7 has a row but no cell for 12. That is an error, unlike a missing row, which just
    // gives state 1.
    const KVThrown e = ErrorOf([&] { KVATIDecode::GetCounterpartyState(true, e7, &matrix, 1, 1, 0, 12); });
    EXPECT_EQ(KVATI_ERR_FIELD_DECODE, e.code);
    EXPECT_EQ("Instrument classification 12 is invalid ", e.text);
}

TEST(KVATIDecode, TradeSidesOfFieldIds)
{
    // The ranges are inclusive and join without gaps from 0 to 700, so ids without a side are
    // checked to give 0 as well.
    const struct {
        unsigned short first, last;
        uint8_t side;
    } rows[] = {{0, 10, 0},    {11, 15, 1},   {16, 25, 0},   {26, 30, 2},   {31, 63, 0},   {64, 64, 4},   {65, 65, 0},
                {66, 66, 3},   {67, 133, 0},  {134, 138, 1}, {139, 143, 2}, {144, 163, 0}, {164, 172, 4}, {173, 181, 3},
                {182, 241, 0}, {242, 251, 1}, {252, 261, 2}, {262, 271, 4}, {272, 281, 3}, {282, 700, 0}};
    for (const auto& r : rows)
        for (unsigned int id = r.first; id <= r.last; ++id)
            EXPECT_EQ(r.side, KVATIDecode::mapToTradeSide(static_cast<unsigned short>(id))) << id;
}

namespace {

// Component types are the application object's: these run in a process of
// their own.
class ComponentTypes : public KVApiProcessTest {
protected:
    // The result goes out by reference because ASSERT_EQ needs a function returning void; if it
    // fails, out keeps its old value. Each call replaces the list, so do not use a pointer from an
    // earlier call after the next one.
    void decodeAs(unsigned int componentType, const KVATILegalEntityMap* entities, const std::string& bytes,
                  const KVATI_PARTICIPANT_LIST_DESC*& out)
    {
        ASSERT_EQ(0, KVATIApp::Instance()->SetComponentType(componentType));
        list.reset(new KVATIDecodeList(11, w.us, w.ts, w.ids, w.subscribed));
        field.reset(new BufferField(11, bytes));
        list->Decode(DataOf(&field->desc), nullptr, entities, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false);
        out = static_cast<const KVATI_PARTICIPANT_LIST_DESC*>(list->GetResult());
    }

    DecoderWorld w;
    std::unique_ptr<KVATIDecodeList> list;
    std::unique_ptr<BufferField> field;
};

}  // namespace

TEST_F(ComponentTypes, ExtendedInfosByComponentType)
{
    KVATIParticipantLegalEntityInfo entity("Bank", "BK", "B1", 5);
    KVATI_USER_INFO_DESC user{};
    user.userName = "trader";
    user.userNumber = 1;
    user.managedUserType = 1;
    entity.setUser(user);
    KVATILegalEntityMap entities;
    entities.insertKeyAndValue(5, &entity);
    // Flag 0x80 goes with a word that holds the entity in the upper and the user in the lower 16
    // bits: 0x50001 is entity 5, user 1. The second record names user 2, whom the entity lacks.
    const std::string records = Participant((5u << 16) | 1, 1, 0x80) + Participant((5u << 16) | 2, 1, 0x80);

    const KVATI_PARTICIPANT_LIST_DESC* got = nullptr;
    decodeAs(20, nullptr, records, got);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(KVATPTSSessionId((5u << 16) | 2, 0u), got->entries[1].extInfo->getSessionId());
    EXPECT_EQ(nullptr, got->entries[1].extInfo->getUser());

    decodeAs(7, &entities, records, got);
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("trader", got->entries[0].extInfo->getUser()->getName());
    EXPECT_EQ(nullptr, got->entries[1].extInfo->getUser());  // no user 2

    decodeAs(7, nullptr, records, got);
    EXPECT_EQ(nullptr, got->entries[0].extInfo);
}
