/*
 * Feeds hand-packed fields to decoders that turn one field into a plain result struct, and checks
 * the values, the refusals and the empty results. A test builds the field, gives it to a decoder
 * made with the caches of w, and reads the struct through GetResult. The list decoders take their
 * data from the field's nested bytes, while the availability and trace-route decoders find just an
 * instrument name there and look up the rest in w, which the test fills beforehand. One decoder
 * often serves several fields in a row, so each result is checked before the next decoding.
 */
#include "connections/decoders/record_decoders.h"

#include "protocol/core/field_value.h"
#include "support/decoder_test_support.h"
#include "support/error_test_support.h"
#include "utilities/errors/error_codes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// These ids go both to a decoder's constructor and to the field it is given. Refusal texts quote
// them, as in "Field 505 encoding is not valid".
constexpr unsigned short SESSION_BOUNDARY_24H = 505;
constexpr unsigned short SESSION_BOUNDARY_NET_24H = 584;
constexpr unsigned short VWA_SESSION_BOUNDARY_24H = 657;
constexpr unsigned short MATURITY_LIST = 287;
constexpr unsigned short COMPOUND_INST_LIST = 373;
constexpr unsigned short MARKET_AVAILABILITY_NOTIFICATION = 498;
constexpr unsigned short MARKET_AVAILABILITY_MULTI_USER = 537;
constexpr unsigned short USER_TRACEROUTE_NOTIFICATION = 654;
// Unlike the ids above, this one names a field inside a price boundary list and not a whole
// record.
constexpr unsigned short TRADING_SESSION_STATE = 0xFB53;

using Compound = KVATIDecodeCompoundInstList;

class RecordDecoders : public ::testing::Test {
protected:
    // A member of the fixture, which gtest builds anew for each test, so users and market data
    // that one test puts in are not in the w of the next.
    DecoderWorld w;

    // The cast from the untyped result is unchecked, so Result must be the struct that this
    // decoder builds. The reference leads to the decoder's own result and is not a copy here, so
    // finish with it before decoding again with the same decoder.
    template <class Result>
    const Result& Decode(KVATIDecode& d, KVATI_FIELD_DESC* field)
    {
        d.Decode(DataOf(field), nullptr, nullptr, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false);
        const void* result = d.GetResult();
        EXPECT_NE(nullptr, result);
        return *static_cast<const Result*>(result);
    }
};

KVATPField Decimal(unsigned short id, double v) { return KVATPField::Decimal(id, v); }
// Packs a 32-bit unsigned value whatever the id expects, which lets a test give a member a field
// of the wrong type, as Number(42, 7) does for a decimal one.
KVATPField Number(unsigned short id, unsigned int v) { return KVATPField::UInt32(id, v); }

// An INST_SPEC field; its nested bytes live to the end of the test program.
std::vector<KVATPField> InstSpec(unsigned int ts, const char* name)
{
    // Held by pointer, so that growth of the vector moves the pointers and leaves the streams
    // where they are.
    static std::vector<std::unique_ptr<KVATUByteStream>> kept;
    kept.emplace_back(new KVATUByteStream());
    Number(Compound::TS_ID, ts) >> *kept.back();
    KVATPField::String(Compound::INSTNAME, name) >> *kept.back();
    // A list of one field, so that Concat can join it with other lists.
    return {KVATPField::DataBuffer(Compound::INST_SPEC, *kept.back(), KVATUField::NotCompressed)};
}

std::vector<KVATPField> Concat(std::vector<std::vector<KVATPField>> parts)
{
    // Keeps the order of the parts and of the fields in them; the tests count on it when they
    // expect "A" before "B".
    std::vector<KVATPField> out;
    for (auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A maturity list of one group of two items.
std::vector<KVATPField> Maturities()
{
    // The positions matter, as the malformed lists below replace fields by index: 0 is the group
    // count, 1 the group's id, 2 its item count, then come three fields for each item, its id,
    // text and value. One group of two items thus takes 1 + 2 + 2 * 3 = 9 fields. The two values
    // differ in type on purpose, one decimal and one 64-bit integer.
    return {Number(1, 1),
            Number(2, 40),
            Number(3, 2),
            Number(4, 401),
            KVATPField::String(5, "1Y"),
            Decimal(6, 1.5),
            Number(4, 402),
            KVATPField::String(5, "2Y"),
            KVATPField::UInt64(6, 77)};
}

}  // namespace

TEST_F(RecordDecoders, PriceBlocksSetTheMembersTheirFieldsName)
{
    KVATIDecodePriceBoundaryDesc boundary(SESSION_BOUNDARY_24H, w.us, w.ts);
    // Only 42 sets a member that is checked here. The three others bring the list to four fields,
    // since this decoder refuses a list of three.
    StreamField four(SESSION_BOUNDARY_24H, {Decimal(42, 101.5), Number(1, 1), Number(2, 2), Number(3, 3)});
    const auto& b = Decode<KVATI_PRICE_BOUNDARY_DESC>(boundary, &four.desc);
    EXPECT_EQ(101.5, b.high);
    EXPECT_EQ(0.0, b.low);
    // No field gave the state, so 1 is its default and not 0.
    EXPECT_EQ(1u, b.tradingSessionState);

    // Goes through the decoder that has just set high to 101.5. High must read 0.0 afterwards,
    // which shows both that the struct is reset for each field and that a member of the wrong type
    // is passed over without a refusal or harm to its neighbours.
    StreamField full(SESSION_BOUNDARY_24H,
                     {Decimal(43, 99.0), KVATPField::Byte(510, 3), Number(TRADING_SESSION_STATE, 4),
                      Number(42, 7) /* a decimal member from a number: skipped */, Decimal(581, 2.5)});
    const auto& f = Decode<KVATI_PRICE_BOUNDARY_DESC>(boundary, &full.desc);
    EXPECT_EQ(99.0, f.low);
    EXPECT_EQ(3u, f.highIndicator);
    EXPECT_EQ(4u, f.tradingSessionState);
    EXPECT_EQ(0.0, f.high);
    EXPECT_EQ(2.5, f.closeYield);

    KVATIDecodePriceNetChangeDesc net(SESSION_BOUNDARY_NET_24H, w.us, w.ts);
    // Two fields are enough for this decoder, unlike the boundary one.
    StreamField two(SESSION_BOUNDARY_NET_24H, {Decimal(228, -0.25), Decimal(589, 0.125)});
    const auto& n = Decode<KVATI_PRICE_NET_CHANGE_DESC>(net, &two.desc);
    EXPECT_EQ(-0.25, n.netChange);
    EXPECT_EQ(0.125, n.netChangeYield);

    KVATIDecodeVWABoundaryDesc vwa(VWA_SESSION_BOUNDARY_24H, w.us, w.ts);
    StreamField v(VWA_SESSION_BOUNDARY_24H, {Decimal(520, 1.0), Decimal(664, 4.0),
                                             KVATPField::DateTime(0xFC1F, 1700000000), Number(0xFC20, 250)});
    const auto& got = Decode<KVATI_VWA_BOUNDARY_DESC>(vwa, &v.desc);
    EXPECT_EQ(1.0, got.vwap);
    EXPECT_EQ(4.0, got.netChangeVway);
    EXPECT_EQ(1700000000u, got.timestampGmt);
    EXPECT_EQ(250u, got.timestampMs);
    // The default state is 1 here too, as none of the four fields gives it.
    EXPECT_EQ(1u, got.tradingSessionState);
}

TEST_F(RecordDecoders, NestedDecodersRefuseWhatHoldsNoList)
{
    KVATIDecodePriceBoundaryDesc boundary(SESSION_BOUNDARY_24H, w.us, w.ts);
    KVATIDecodeZIZIMaturityList maturity(MATURITY_LIST, w.us, w.ts);
    Compound compound(COMPOUND_INST_LIST, w.us, w.ts);
    // Each of these fields would be accepted on its own; the list is refused because it has three.
    StreamField three(SESSION_BOUNDARY_24H, {Decimal(42, 1), Decimal(43, 1), Decimal(44, 1)});
    // Declares four fields over no bytes, so the count is not what fails and the text differs from
    // that of the three-field list.
    StreamField noData(SESSION_BOUNDARY_24H, "", 4);
    // A count of zero without bytes is refused too; it is not read as a list that happens to be
    // empty.
    StreamField noMaturities(MATURITY_LIST, "", 0);
    StreamField noCompounds(COMPOUND_INST_LIST, "", 0);
    KVATI_FIELD_DESC text = StringField(SESSION_BOUNDARY_24H, "x");
    // Returns a call to be run later by ExpectRefusals. It holds the decoder by reference and the
    // field by pointer, so both have to be locals that live until the table has been worked
    // through.
    auto decode = [](KVATIDecode& d, KVATI_FIELD_DESC* f) {
        return [&d, f] { d.Decode(DataOf(f), nullptr, nullptr, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false); };
    };
    ExpectRefusals({
        {"three fields", decode(boundary, &three.desc), KVATI_ERR_INVALID_ARGUMENT, "Field 505 encoding is not valid"},
        {"no data", decode(boundary, &noData.desc), KVATI_ERR_INVALID_ARGUMENT, "Field 505 is not a valid bytestream"},
        {"a string", decode(boundary, &text), KVATI_ERR_INVALID_ARGUMENT, "Field 505 is not of type ByteStream"},
        {"maturities without data", decode(maturity, &noMaturities.desc), KVATI_ERR_INVALID_ARGUMENT,
         "Field 287 is not a valid bytestream"},
        {"compounds without data", decode(compound, &noCompounds.desc), KVATI_ERR_INVALID_ARGUMENT,
         "Field 373is not a valid bytestream"},
    });
}

TEST_F(RecordDecoders, MaturityListsAreReadByPosition)
{
    KVATIDecodeZIZIMaturityList maturity(MATURITY_LIST, w.us, w.ts);
    // The nine fields are consumed in sequence: 1 opens one group, 40 and 2 are its id and item
    // count, then 401, "1Y", 1.5 and 402, "2Y", 77 fill the items.
    StreamField f(MATURITY_LIST, Maturities());
    const auto& got = Decode<KVATI_MATURITY_LIST_DESC>(maturity, &f.desc);
    ASSERT_EQ(1u, got.count);
    EXPECT_EQ(40u, got.groups[0].id);
    ASSERT_EQ(2u, got.groups[0].count);
    EXPECT_EQ(401u, got.groups[0].items[0].id);
    EXPECT_STREQ("1Y", got.groups[0].items[0].text);
    // The type of the packed field decides which member of value to read: d for the decimal, u64
    // for the 64-bit integer below.
    EXPECT_EQ(1.5, got.groups[0].items[0].value.d);
    EXPECT_STREQ("2Y", got.groups[0].items[1].text);
    EXPECT_EQ(77u, got.groups[0].items[1].value.u64);
}

// A list with data but the wrong shape does not throw, unlike a field without data. It gives a
// count of 0 and null groups, never the part that could still be read.
TEST_F(RecordDecoders, MalformedMaturityListsGiveTheEmptyList)
{
    std::vector<KVATPField> numberForText = Maturities();
    // Index 4 is the text of the first item.
    numberForText[4] = Number(5, 0x1234);
    std::vector<KVATPField> textForValue = Maturities();
    // Index 5 is the value of the first item, which may be a decimal or an integer but not a text.
    textForValue[5] = KVATPField::String(6, "x");
    std::vector<KVATPField> tenFields = Maturities();
    // The extra field pushed below makes ten, so the group count is far beyond what the fields
    // could fill.
    tenFields[0] = Number(1, 1000000);
    tenFields.push_back(Number(9, 9));
    std::vector<KVATPField> manyItems = Maturities();
    // The largest 32-bit count, where seven fields follow the group's id and hold two items.
    manyItems[2] = Number(3, 0xFFFFFFFF);
    std::vector<KVATPField> twoGroups = Maturities();
    // The first group uses up all nine fields, so nothing is left for the id and item count of the
    // second.
    twoGroups[0] = Number(1, 2);
    const struct {
        const char* what;
        std::vector<KVATPField> fields;
    } rows[] = {
        {"a number where the text is", numberForText},
        {"a text where the value is", textForValue},
        {"a million groups in ten fields", tenFields},
        {"more items than fields", manyItems},
        {"a second group whose fields the first one's items used", twoGroups},
        {"a group count and nothing else", {Number(1, 1)}},
    };
    KVATIDecodeZIZIMaturityList maturity(MATURITY_LIST, w.us, w.ts);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        StreamField f(MATURITY_LIST, r.fields);
        const auto& got = Decode<KVATI_MATURITY_LIST_DESC>(maturity, &f.desc);
        EXPECT_EQ(0u, got.count);
        EXPECT_EQ(nullptr, got.groups);
    }
}

TEST_F(RecordDecoders, CompoundListsListTheirInstruments)
{
    Compound compound(COMPOUND_INST_LIST, w.us, w.ts);
    // The last INST_SPEC holds a string and no nested bytes, so it is passed over and the count is
    // 2. The display rules may stand between two instruments, as they are found by id and not by
    // place.
    StreamField two(COMPOUND_INST_LIST, Concat({InstSpec(3, "A"),
                                                {Number(Compound::CHAIN_DISPLAY_RULES, 9)},
                                                InstSpec(4, "B"),
                                                {KVATPField::String(Compound::INST_SPEC, "C")}}));
    const auto& got = Decode<KVATI_COMPOUND_INST_LIST_DESC>(compound, &two.desc);
    ASSERT_EQ(2u, got.count);
    EXPECT_EQ(9u, got.chainDisplayRules);
    EXPECT_EQ(3u, got.items[0].tradingSystemId);
    EXPECT_STREQ("A", got.items[0].instrumentName);
    EXPECT_STREQ("B", got.items[1].instrumentName);

    // An empty spec is treated more strictly than one of the wrong type: it empties the whole
    // list, although "A" before it is well formed.
    KVATUByteStream empty;
    StreamField emptySpec(
        COMPOUND_INST_LIST,
        Concat({InstSpec(3, "A"), {KVATPField::DataBuffer(Compound::INST_SPEC, empty, KVATUField::NotCompressed)}}));
    EXPECT_EQ(0u, Decode<KVATI_COMPOUND_INST_LIST_DESC>(compound, &emptySpec.desc).count);
}

// Every truncation of each well-formed list, its field count kept as
// declared and its bytes in a block of exactly their size, decodes to the
// empty or reset result or is refused; never a read past the block.
TEST_F(RecordDecoders, EveryTruncationEndsInTheEmptyResult)
{
    KVATIDecodePriceBoundaryDesc boundary(SESSION_BOUNDARY_24H, w.us, w.ts);
    KVATIDecodeVWABoundaryDesc vwa(VWA_SESSION_BOUNDARY_24H, w.us, w.ts);
    KVATIDecodeZIZIMaturityList maturity(MATURITY_LIST, w.us, w.ts);
    Compound compound(COMPOUND_INST_LIST, w.us, w.ts);
    const struct {
        const char* what;
        KVATIDecode* decoder;
        unsigned short id;
        std::vector<KVATPField> fields;
        // Empty means something else for each struct, so each case brings its own check; the
        // boundary and vwa structs go back to a state of 1, not 0.
        std::function<bool(const void*)> isEmpty;
    } cases[] = {
        {"price boundary",
         &boundary,
         SESSION_BOUNDARY_24H,
         {Decimal(42, 1), Decimal(43, 2), Decimal(41, 3), Number(TRADING_SESSION_STATE, 5)},
         [](const void* r) {
             auto* b = static_cast<const KVATI_PRICE_BOUNDARY_DESC*>(r);
             // High comes from the first field, which is whole in most of the cuts. Finding 0
             // shows that fields read before the cut are dropped as well.
             return b->high == 0 && b->open == 0 && b->tradingSessionState == 1;
         }},
        {"vwa",
         &vwa,
         VWA_SESSION_BOUNDARY_24H,
         {Decimal(520, 1), Decimal(662, 2), Decimal(663, 3), Number(0xFC20, 4)},
         [](const void* r) {
             auto* v = static_cast<const KVATI_VWA_BOUNDARY_DESC*>(r);
             return v->vwap == 0 && v->timestampMs == 0 && v->tradingSessionState == 1;
         }},
        {"maturities", &maturity, MATURITY_LIST, Maturities(),
         [](const void* r) { return static_cast<const KVATI_MATURITY_LIST_DESC*>(r)->count == 0; }},
        {"compounds", &compound, COMPOUND_INST_LIST, Concat({InstSpec(3, "AB"), InstSpec(4, "CD")}),
         [](const void* r) { return static_cast<const KVATI_COMPOUND_INST_LIST_DESC*>(r)->count == 0; }},
    };
    for (const auto& c : cases) {
        const std::string packed = PackFields(c.fields);
        // Starts at one byte, because a field without bytes is refused and not emptied, and stops
        // one short of the full list.
        for (size_t length = 1; length < packed.size(); ++length) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(length));
            // The declared count stays that of the whole list, so the decoder can learn of the cut
            // only from the bytes.
            StreamField f(c.id, packed.substr(0, length), static_cast<uint16_t>(c.fields.size()));
            const KVThrown e = ErrorOf([&] {
                c.decoder->Decode(DataOf(&f.desc), nullptr, nullptr, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false);
            });
            // From one byte up, a cut has to end in a normal return; a refusal would fail here.
            ASSERT_FALSE(e.thrown) << e;
            ASSERT_NE(nullptr, c.decoder->GetResult());
            EXPECT_TRUE(c.isEmpty(c.decoder->GetResult()));
        }
        // Declaring one field more than the bytes hold is as bad as missing bytes.
        StreamField oversized(c.id, packed, static_cast<uint16_t>(c.fields.size() + 1));
        c.decoder->Decode(DataOf(&oversized.desc), nullptr, nullptr, KVATIDecode::ALLOW_OWN_ENTITY_MARKER, false);
        EXPECT_TRUE(c.isEmpty(c.decoder->GetResult())) << c.what;
    }
}

TEST_F(RecordDecoders, AvailabilityOfAnInstrumentNotCachedIsThatOfAnEmptyEntry)
{
    KVATIDecodeAvailabilityDesc availability(MARKET_AVAILABILITY_NOTIFICATION, w.us, w.ts, w.marketData, w.subscribed);
    KVATI_FIELD_DESC f = StringField(MARKET_AVAILABILITY_NOTIFICATION, "INST");
    // Nothing was put into w.marketData for "INST", yet the decoder returns a filled struct with
    // the name taken from the field.
    const auto& got = Decode<KVATI_MARKET_AVAILABILITY_DESC>(availability, &f);
    EXPECT_STREQ("INST", got.instrumentName);
    EXPECT_EQ(0u, got.bidTiers[0].state);

    // A null string is no instrument name at all, so here the decoder throws and there is no empty
    // entry.
    KVATI_FIELD_DESC null = StringField(MARKET_AVAILABILITY_NOTIFICATION, nullptr);
    EXPECT_EQ("Field 498 is not a valid string",
              ErrorOf([&] { Decode<KVATI_MARKET_AVAILABILITY_DESC>(availability, &null); }).text);
}

TEST_F(RecordDecoders, MultiUserAvailabilityListsOnlyVisibleSubscribedUsers)
{
    KVATIDecodeAvailabilityMultiUser multi(MARKET_AVAILABILITY_MULTI_USER, w.us, w.ts, w.marketData, w.ids,
                                           w.subscribed);
    KVATI_FIELD_DESC f = StringField(MARKET_AVAILABILITY_MULTI_USER, "INST");
    // With no subscribed users there is nothing to list, whatever the instrument.
    EXPECT_EQ(0u, Decode<KVATI_MULTI_USER_AVAILABILITY_DESC>(multi, &f).count);

    // Users of relationship types 1 (shown), 3 and 4 (exclusions), and one
    // user with a local id who is not subscribed.
    const unsigned short types[] = {1, 3, 4};
    unsigned int shownLocalId = 0;
    // All three sessions, 10 to 12, are subscribed and have a local id, so the relationship type
    // is all that can drop the second and third.
    for (unsigned short i = 0; i < 3; ++i) {
        const KVATPTSSessionId id(static_cast<unsigned short>(10 + i), 1, 0);
        KVATPUserInfo user;
        user.setUserRelationshipType(types[i]);
        w.subscribed.update(user, KVATPSubscribedUserDetails("u", id, 1));
        const unsigned int local = w.ids.getMappedId(id, true);
        if (types[i] == 1)
            shownLocalId = local;
    }
    w.ids.getMappedId(KVATPTSSessionId(20, 1, 0), true);
    const auto& got = Decode<KVATI_MULTI_USER_AVAILABILITY_DESC>(multi, &f);
    ASSERT_EQ(1u, got.count);
    // The entry is known by the local id from w.ids, not by the session id, so the test keeps the
    // id it got for the type 1 user.
    EXPECT_EQ(shownLocalId, got.items[0].localUserId);
    EXPECT_STREQ("INST", got.items[0].availability.instrumentName);
}

TEST_F(RecordDecoders, TraceRoutesAddTheLibrarysOwnHop)
{
    KVATIDecodeMarketTraceRoute trace(USER_TRACEROUTE_NOTIFICATION, w.us, w.ts, w.marketData);
    KVATI_FIELD_DESC f = StringField(USER_TRACEROUTE_NOTIFICATION, "INST");
    // With nothing cached the name stays null as well, unlike in the availability struct.
    const auto& none = Decode<KVATI_MARKET_TRACE_ROUTE_DESC>(trace, &f);
    EXPECT_EQ(0u, none.numHops);
    EXPECT_EQ(nullptr, none.userTag);
    EXPECT_EQ(nullptr, none.instrumentName);

    KVATUByteStream info;
    KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 42) >> info;
    KVATPField::String(KVATPMarketDataTrace::TRACEROUTE_TAG, "tag") >> info;
    // Each hop is a nested stream of its own, added under the same id, and their order in the
    // stream is the order of the hops. They are one second apart: 1000000000 and 1000000001.
    for (int i = 0; i < 2; ++i) {
        KVATUByteStream hop;
        KVATPField::String(KVATPTraceHopInfo::COMPONENT_NAME, i == 0 ? "SERVER" : "GATEWAY") >> hop;
        KVATPField::String(KVATPTraceHopInfo::COMPONENT_HOPNAME, "IN") >> hop;
        KVATPField::UInt32(KVATPTraceHopInfo::UTC_SECONDS, 1000000000u + i) >> hop;
        KVATPField::UInt16(KVATPTraceHopInfo::UTC_MILLISECONDS, 5) >> hop;
        KVATPField::DataBuffer(KVATPTraceHopInfo::TRACEROUTE_HOP_LIST, hop, KVATUField::NotCompressed) >> info;
    }
    std::unique_ptr<KVATPFieldValue> value(KVATPFieldValue::create(
        KVATPField::DataBuffer(KVATIDecodeMarketTraceRoute::TRACEROUTE_INFO, info, KVATUField::NotCompressed)));
    ASSERT_NE(nullptr, value);
    // The trace reaches the decoder through this cache entry; the field f still holds only the
    // name "INST".
    w.marketData.update(KVATUString("INST"), *value);

    const auto& got = Decode<KVATI_MARKET_TRACE_ROUTE_DESC>(trace, &f);
    // Two hops from the cached trace and the library's own, which comes last.
    ASSERT_EQ(3u, got.numHops);
    EXPECT_STREQ("SERVER", got.hops[0].component);
    EXPECT_EQ(1000000000u, got.hops[0].utcSeconds);
    EXPECT_EQ(5u, got.hops[0].milliseconds);
    EXPECT_STREQ("OMBX_API", got.hops[2].component);
    EXPECT_STREQ("MARKET_DATA", got.hops[2].hopName);
    // The first hop in milliseconds, 1000000000005. The ull suffix matters, as the product does
    // not fit into 32 bits.
    const uint64_t first = 1000000000ull * 1000 + 5;
    const uint64_t last = static_cast<uint64_t>(got.hops[2].utcSeconds) * 1000 + got.hops[2].milliseconds;
    // The latency runs from the first hop to the library's own. It is compared after a cut to 32
    // bits, since a gap of 2^32 ms, about 49.7 days, or more wraps.
    EXPECT_EQ(static_cast<uint32_t>(last - first), got.latencyMs);
    EXPECT_STREQ("tag", got.userTag);
    EXPECT_EQ(42u, got.traceSequenceNumber);
    EXPECT_STREQ("INST", got.instrumentName);
}
