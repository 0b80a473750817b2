/*
 * Checks which fields a submit-instrument-data message writes, what a receiver reads back from
 * them, and how the message describes itself. The tests mostly build a
 * KVATPSubmitInstrumentDataMessage from the Data fixture, in a request form without a status or an
 * answer form with a KVATPStatusInfo. They then list the body's ids and wire types, or send the
 * message through RoundTrip and question the decoded copy. The getters must give the same values
 * after a further field is appended and the body is decoded again.
 */
#include "protocol/trading/submit_instrument_data_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPSubmitInstrumentDataMessage M;
typedef KVATPRoutableMessage R;

// Short names keep the expected tables readable; the values come from KVATUField, so the tables
// follow the library's own type codes.
enum : uint8_t {
    U8 = KVATUField::Byte,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0);

// An instrument with two market-data fields.
struct Data {
    KVATPInstrumentDataDesc desc;
    Data()
    {
        // The name is set before the trading system, yet the packed form below starts with TS_ID:
        // the record fixes the order, not the sequence of these calls.
        desc.instrumentName("EUR 5Y");
        desc.tradingSystemID(12);
        // The argument's C++ type picks the wire type: 7u is packed as a UInt32, the literal below
        // as a String.
        desc.addField(5, 7u);
        desc.addField(6, "bid side");
    }
};

// These four open the bodies checked below, before a user name, a destination or the command.
const std::vector<KVIdType> kRouting = {
    {R::TS_SESSION_LIST, LIST}, {R::SESSIONID, TEXT}, {R::TS_ID, U32}, {R::ROUTE_TYPE, U8}};

// The first list is taken by value, so appending leaves the shared kRouting as it was for the next
// row.
std::vector<KVIdType> Join(std::vector<KVIdType> a, const std::vector<KVIdType>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(SubmitInstrumentDataMessage, ConstructorsWriteTheirFieldsInOrder)
{
    Data d;
    // A null user name drops the USERNAME field rather than writing an empty one. The rows with a
    // status gain DESTINATION and place the status between the id and the instrument data. An
    // empty status text is dropped too, while its code 0 is still written as CMDSTATUS.
    const struct {
        const char* what;
        std::unique_ptr<M> m;
        std::vector<KVIdType> fields;
    } rows[] = {
        {"request", std::unique_ptr<M>(new M(240, 12, kTs, "S1", "bob", 77, d.desc)),
         Join(kRouting, {{R::USERNAME, TEXT}, {R::CMD, U32}, {M::ID, U32}, {M::INSTRUMENT_DATA, LIST}})},
        {"request without a user", std::unique_ptr<M>(new M(240, 12, kTs, "S1", nullptr, 77, d.desc)),
         Join(kRouting, {{R::CMD, U32}, {M::ID, U32}, {M::INSTRUMENT_DATA, LIST}})},
        {"answer", std::unique_ptr<M>(new M(246, KVATPStatusInfo(4, "no"), 12, kTs, "S1", nullptr, 77, d.desc)),
         Join(kRouting, {{R::DESTINATION, U8},
                         {R::CMD, U32},
                         {M::ID, U32},
                         {KVATPStatusInfo::CMDSTATUS, I32},
                         {KVATPStatusInfo::STATUSTEXT, TEXT},
                         {M::INSTRUMENT_DATA, LIST}})},
        {"answer with an empty status text",
         std::unique_ptr<M>(new M(245, KVATPStatusInfo(0, ""), 12, kTs, "S1", nullptr, 77, d.desc)),
         Join(kRouting, {{R::DESTINATION, U8},
                         {R::CMD, U32},
                         {M::ID, U32},
                         {KVATPStatusInfo::CMDSTATUS, I32},
                         {M::INSTRUMENT_DATA, LIST}})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(M::MESSAGE_TYPE, r.m->GetType());
        EXPECT_EQ(r.fields, BodyIdsAndTypes(*r.m));
    }
    // The instrument data as it packs itself.
    M request(240, 12, kTs, "S1", nullptr, 77, d.desc);
    // INSTRUMENT_DATA is the last field of the body, so back() is the nested list; a field written
    // after it would break this lookup.
    const std::vector<KVATPField> fields = FieldsOf(request);
    const std::vector<KVWritten> nested = NestedWritten(fields.back());
    const std::vector<KVWritten> expected = {{KVATPInstrumentDataDesc::TS_ID, U32, "12"},
                                             {KVATPInstrumentDataDesc::INSTNAME, TEXT, "EUR 5Y"},
                                             {5, U32, "7"},
                                             {6, TEXT, "bid side"}};
    EXPECT_EQ(expected, nested);
    // The first null is the session id, which is mandatory, unlike the user name that follows it.
    EXPECT_THROW(M(240, 12, kTs, nullptr, nullptr, 77, d.desc), KVATUException);
}

TEST(SubmitInstrumentDataMessage, AnAnswerReadsBackItsIdStatusAndInstrumentData)
{
    Data d;
    // With a user name given, the answer is addressed to USER_LIST, as checked below.
    M sent(246, KVATPStatusInfo(4, "no"), 12, kTs, "S1", "bob", 77, d.desc);
    std::unique_ptr<M> in = RoundTrip<M>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(246u, in->GetCmd());
    EXPECT_EQ(77u, in->GetId());
    EXPECT_EQ(4u, in->GetCmdStatus().getState());
    EXPECT_EQ("no", in->GetCmdStatus().getText().std());
    EXPECT_EQ(R::TS_NOTIFY, in->GetRouteType());
    EXPECT_EQ(R::USER_LIST, in->GetDestinationFlag());
    EXPECT_EQ("bob", TextOrNull(in->GetUsername()));
    const KVATI_INSTRUMENT_DATA_DESC& data = in->GetInstrumentData().getAsStruct();
    EXPECT_EQ("EUR 5Y", TextOrNull(data.name));
    EXPECT_EQ(12u, data.tradingSystemId);
    // The count has to hold before the two entries are indexed, hence ASSERT.
    ASSERT_EQ(2, data.numFields);
    EXPECT_EQ(5, data.fields[0].id);
    EXPECT_EQ(7u, data.fields[0].value.u32);
    EXPECT_EQ(6, data.fields[1].id);
    EXPECT_EQ(KVATUField::String, data.fields[1].type);
    EXPECT_EQ("bid side", TextOrNull(data.fields[1].value.str));

    // Decoding again, after an append, does not add the fields twice.
    *in << KVATPField::UInt32(0xFF4E, 1u);
    // The appended field makes this getter work on a changed body; the id must come out as before.
    EXPECT_EQ(77u, in->GetId());
    in->GetFieldData();
    // A decode that added to the old record instead of starting afresh would show four or more
    // fields here, not two.
    EXPECT_EQ(2, in->GetInstrumentData().getAsStruct().numFields);
    EXPECT_EQ("no", in->GetCmdStatus().getText().std());
}

TEST(SubmitInstrumentDataMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // Each row names a field, the wire types it may arrive in, a reader and the text expected when
    // it counts as absent. For the instrument data the bool prints as 0 when no name was decoded.
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE,
                                    {
                                        {R::CMD, IntegerTypes(), [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
                                        {M::ID, IntegerTypes(), [](M& m) { return std::to_string(m.GetId()); }, "0"},
                                        {M::INSTRUMENT_DATA,
                                         {KVATUField::ByteStream},
                                         [](M& m) { return std::to_string(m.GetInstrumentData().hasInstrumentName()); },
                                         "0"},
                                    });
}

TEST(SubmitInstrumentDataMessage, CreatorAndDescriptions)
{
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(61));
    EXPECT_NE(nullptr, dynamic_cast<M*>(own.get()));
    // The delete releases the instance should the call return one instead of throwing.
    const KVThrown e = ErrorOf([] { delete M::CreateInstance(60); });
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [60] Expecting [61]", e.text);

    Data d;
    M request(245, 12, kTs, "S1", nullptr, 77, d.desc);
    M answer(246, KVATPStatusInfo(4, "no"), 12, kTs, "S1", nullptr, 77, d.desc);
    // Route type 5 comes with the known command 246, but the route decides: the expected text has
    // no command name and starts with a blank.
    BuiltFrom<M> other({KVATPField::Byte(R::ROUTE_TYPE, 5), KVATPField::UInt32(R::CMD, 246u)});
    // Taking the names from the map keeps this test independent of their wording.
    const std::string accepted = KVATPNameMap::SystemCommandToString(245);
    const std::string rejected = KVATPNameMap::SystemCommandToString(246);
    // Level2 adds the status and the id to the command name, so 77 appears with a blank on both
    // sides; Level0 gives just the name of the message type.
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, accepted},
        {&answer, KVATUMessage::Level1, rejected},
        {&answer, KVATUMessage::Level2, rejected + KVATPStatusInfo(4, "no").asString().std() + " 77 "},
        {&other, KVATUMessage::Level1, " [Unexpected route type]"},
        {&other, KVATUMessage::Level2, " [Unexpected route type]"},
        {&answer, KVATUMessage::Level0, "Set Instrument Data"},
    });
}

TEST(SubmitInstrumentDataMessage, DamagedFramesAreSafe)
{
    Data d;
    M sent(246, KVATPStatusInfo(4, "no"), 12, kTs, "S1", "bob", 77, d.desc);
    // The reader goes through the decoded pointers and counts, since those are what a cut or
    // altered frame could upset. It takes value.str as text just where the field's type says
    // String.
    ExpectDamagedFramesAreSafe<M>(FrameOf(sent), [](M& m) {
        m.GetCmd();
        m.GetId();
        const KVATI_INSTRUMENT_DATA_DESC& data = m.GetInstrumentData().getAsStruct();
        TextOrNull(data.name);
        for (uint16_t i = 0; i < data.numFields; ++i)
            if (data.fields[i].type == KVATUField::String)
                TextOrNull(data.fields[i].value.str);
        DescribeAtEveryLevel(m);
    });
}
