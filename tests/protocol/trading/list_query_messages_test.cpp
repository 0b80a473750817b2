/*
 * Packs date and underlying instrument queries and their answers, then checks the field order on
 * the wire and the lists decoded from it. A message is built by its constructor, then `PackQuery`,
 * then one call per result and, for the last answer, `PackQueryComplete`. On the reading side
 * `GetQueryResult` gives a count and an untyped array, which holds numbers for dates and
 * instrument structs for underlyings. Several tests append to a message already read, to show that
 * decoding again replaces the list and does not extend it.
 */
#include "protocol/trading/list_query_messages.h"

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

typedef KVATPDateQueryMessage DQ;
typedef KVATPUnderlyingInstQueryMessage UQ;
typedef KVATPRoutableMessage R;

enum : uint8_t {
    U8 = KVATUField::Byte,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0);
const KVATPStatusInfo kAccepted(0, "");

// The fields of a request without a user name, in wire order. With a name, `USERNAME` goes between
// `ROUTE_TYPE` and `CMD`, so such tests spell out their own list.
const std::vector<KVIdType> kRequest = {
    {R::TS_SESSION_LIST, LIST}, {R::SESSIONID, TEXT}, {R::TS_ID, U32}, {R::ROUTE_TYPE, U8}, {R::CMD, U32}};

std::vector<KVIdType> Join(std::vector<KVIdType> a, const std::vector<KVIdType>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An instrument data struct with one market-data field; `name` may be null.
struct Instrument {
    KVATI_FIELD_DESC field{};
    KVATI_INSTRUMENT_DATA_DESC desc{};
    Instrument(const char* name, uint32_t tradingSystem)
    {
        field.id = 5;
        field.type = KVATUField::UInt32;
        field.value.u32 = 42;
        desc.name = name;
        desc.tradingSystemId = tradingSystem;
        desc.numFields = 1;
        desc.fields = &field;
    }
};

// The cast fits this message type alone; a date query keeps plain `uint32_t` values behind the
// same untyped pointer.
const KVATI_INSTRUMENT_DATA_DESC* Results(UQ& m)
{
    return static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(m.GetQueryResult()->results);
}

}  // namespace

TEST(ListQueryMessages, RequestsCarryTheQueryAfterTheCommand)
{
    DQ dates(5, "S1", kTs, nullptr, 12);
    dates.PackQuery(2);
    EXPECT_EQ(Join(kRequest, {{DQ::QUERYTYPE, U8}, {DQ::DATE_LIST_TYPE, U32}}), BodyIdsAndTypes(dates));
    const std::vector<KVWritten> written = WrittenOf(dates.GetByteStream());
    // The five fields of `kRequest` take indexes 0 to 4, so 5 is the query type, which `PackQuery`
    // writes itself, and 6 is the list type passed to it.
    EXPECT_EQ("15", written[5].value);
    EXPECT_EQ("2", written[6].value);

    UQ underlyings(5, "S1", kTs, "bob", 12);
    underlyings.PackQuery(3);
    EXPECT_EQ(Join({{R::TS_SESSION_LIST, LIST},
                    {R::SESSIONID, TEXT},
                    {R::TS_ID, U32},
                    {R::ROUTE_TYPE, U8},
                    {R::USERNAME, TEXT},
                    {R::CMD, U32}},
                   {{UQ::QUERYTYPE, U8}, {UQ::UNDERLYING_INST_TYPE, U32}}),
              BodyIdsAndTypes(underlyings));
    // The user name moves everything after it by one place, which puts the query type at index 6
    // here and not at 5.
    EXPECT_EQ("16", WrittenOf(underlyings.GetByteStream())[6].value);

    // An answer: the status after the command, then the query, the results and the completion.
    DQ answer(17, KVATPStatusInfo(0, "ok"), "S1", kTs, nullptr, 12);
    // The pack calls append in the order they are made. The constructor has already written the
    // status, so these fields come after it.
    answer.PackQuery(1);
    answer.PackDate(20240101u);
    answer.PackQueryComplete();
    EXPECT_EQ(Join({{R::TS_SESSION_LIST, LIST},
                    {R::SESSIONID, TEXT},
                    {R::TS_ID, U32},
                    {R::ROUTE_TYPE, U8},
                    {R::DESTINATION, U8},
                    {R::CMD, U32},
                    {KVATPStatusInfo::CMDSTATUS, I32},
                    {KVATPStatusInfo::STATUSTEXT, TEXT}},
                   {{DQ::QUERYTYPE, U8}, {DQ::DATE_LIST_TYPE, U32}, {DQ::QUERY_DATE, U32}, {DQ::QUERY_COMPLETE, U32}}),
              BodyIdsAndTypes(answer));

    Instrument i("EUR 5Y", 0);
    UQ withInstrument(17, kAccepted, "S1", kTs, nullptr, 12);
    withInstrument.PackInstrument(&i.desc);
    // A null instrument must write nothing. The checks below find `CMDSTATUS` directly before the
    // last field, which leaves room for just one instrument.
    withInstrument.PackInstrument(nullptr);
    const std::vector<KVATPField> fields = FieldsOf(withInstrument);
    ASSERT_EQ(UQ::QUERY_INST_DEF, fields.back().Id());
    // The name is sent as a nested field of its own, ahead of the market data. The trading system
    // is not among the nested fields; the reader takes it from the message.
    const std::vector<KVWritten> nested = {{0xFF0E, TEXT, "EUR 5Y"}, {5, U32, "42"}};
    EXPECT_EQ(nested, NestedWritten(fields.back()));
    EXPECT_EQ(UQ::QUERY_INST_DEF, fields[fields.size() - 1].Id());
    EXPECT_EQ(KVATPStatusInfo::CMDSTATUS, fields[fields.size() - 2].Id());
}

TEST(DateQueryMessage, AnAnswerGivesItsDatesInOrder)
{
    DQ sent(17, kAccepted, "S1", kTs, nullptr, 12);
    // List type 1 is written here and read back below as `listType`, next to the fixed query type
    // of the class.
    sent.PackQuery(1);
    for (uint32_t d = 0; d < 25; ++d)
        sent.PackDate(20240101u + d);
    std::unique_ptr<DQ> in = RoundTrip<DQ>(sent);
    ASSERT_NE(nullptr, in);
    const KVATI_QUERY_RESULT_DESC* r = in->GetQueryResult();
    EXPECT_EQ(DQ::QUERY_TYPE, r->query.queryType);
    EXPECT_EQ(1u, r->query.params.list.listType);
    // Both getters must lead to the same object: the query is part of the result, not a second
    // copy that could drift from it.
    EXPECT_EQ(in->GetQuery(), &r->query);
    ASSERT_EQ(25u, r->count);
    const uint32_t* dates = static_cast<const uint32_t*>(r->results);
    for (uint32_t d = 0; d < 25; ++d)
        EXPECT_EQ(20240101u + d, dates[d]);
    // No completion field has been sent yet, so this answer counts as one of several.
    EXPECT_FALSE(in->GetQueryComplete());

    // The last answer completes the query; decoding again does not add the dates twice.
    in->PackQueryComplete();
    // The getter has to notice the field just appended, although the message was already decoded
    // by the reads above.
    EXPECT_TRUE(in->GetQueryComplete());
    EXPECT_EQ(25u, in->GetQueryResult()->count);
    // Runs the decoder directly once more. If it did not empty the list first, the count would be
    // 50.
    in->GetFieldData();
    EXPECT_EQ(25u, in->GetQueryResult()->count);
}

TEST(DateQueryMessage, NumbersAreReadByTheirWireType)
{
    // Signed values are widened with their sign, so an `Int16` of -1 becomes 0xFFFFFFFF and not
    // 65535. A type that cannot be read as an integer still adds an entry with value 0, so the
    // count stays 1.
    const struct {
        const char* what;
        KVATPField field;
        uint32_t value;
    } rows[] = {
        {"uint32", KVATPField::UInt32(DQ::QUERY_DATE, 20240101u), 20240101u},
        {"uint16", KVATPField::UInt16(DQ::QUERY_DATE, 65535), 65535u},
        {"int16", KVATPField::Int16(DQ::QUERY_DATE, -1), 0xFFFFFFFFu},
        {"a string still counts, as 0", KVATPField::String(DQ::QUERY_DATE, "20240101"), 0u},
        {"a decimal", KVATPField::Decimal(DQ::QUERY_DATE, 1.0), 0u},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        BuiltFrom<DQ> m({r.field});
        ASSERT_EQ(1u, m.GetQueryResult()->count);
        EXPECT_EQ(r.value, static_cast<const uint32_t*>(m.GetQueryResult()->results)[0]);
    }
    // `QUERY_DATE` has no row here, because the table above shows a string date being counted
    // rather than treated as absent. The query type is stricter than the other two and is read
    // from one-byte types alone.
    ExpectWrongTypesReadAsAbsent<DQ>(
        DQ::MESSAGE_TYPE,
        {
            {DQ::DATE_LIST_TYPE, IntegerTypes(),
             [](DQ& m) { return std::to_string(m.GetQuery()->params.list.listType); }, "0"},
            {DQ::QUERY_COMPLETE, IntegerTypes(), [](DQ& m) { return std::to_string(m.GetQueryComplete()); }, "0"},
            {DQ::QUERYTYPE,
             {KVATUField::Int8, KVATUField::Byte},
             [](DQ& m) { return std::to_string(m.GetQuery()->queryType); },
             "0"},
        });
}

TEST(UnderlyingInstQueryMessage, AnAnswerGivesItsNamedInstrumentsWithTheTradingSystem)
{
    // Instrument `a` carries trading system 99 to show that the sender's value is not what
    // arrives: both results must read 12, the id given to the message. The unnamed one must not
    // show up among the results.
    Instrument a("A", 99), unnamed(nullptr, 0), b("B", 0);
    UQ sent(17, kAccepted, "S1", kTs, nullptr, 12);
    sent.PackQuery(2);
    sent.PackInstrument(&a.desc);
    sent.PackInstrument(&unnamed.desc);
    sent.PackInstrument(&b.desc);
    sent.PackQueryComplete();
    std::unique_ptr<UQ> in = RoundTrip<UQ>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(UQ::QUERY_TYPE, in->GetQuery()->queryType);
    EXPECT_EQ(2u, in->GetQuery()->params.list.listType);
    EXPECT_TRUE(in->GetQueryComplete());
    ASSERT_EQ(2u, in->GetQueryResult()->count);
    const KVATI_INSTRUMENT_DATA_DESC* r = Results(*in);
    EXPECT_EQ("A", TextOrNull(r[0].name));
    // "B" was packed third but is read at index 1, so the unnamed instrument leaves no gap in the
    // array.
    EXPECT_EQ("B", TextOrNull(r[1].name));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(12u, r[i].tradingSystemId);
        ASSERT_EQ(1, r[i].numFields);
        EXPECT_EQ(42u, r[i].fields[0].value.u32);
    }

    // Each instrument takes the TS_ID met before it.
    const ListField first(UQ::QUERY_INST_DEF, {KVATPField::String(0xFF0E, "A")});
    const ListField second(UQ::QUERY_INST_DEF, {KVATPField::String(0xFF0E, "B")});
    BuiltFrom<UQ> stamped(
        {KVATPField::UInt32(R::TS_ID, 3u), first.field(), KVATPField::UInt32(R::TS_ID, 4u), second.field()});
    ASSERT_EQ(2u, stamped.GetQueryResult()->count);
    EXPECT_EQ(3u, Results(stamped)[0].tradingSystemId);
    EXPECT_EQ(4u, Results(stamped)[1].tradingSystemId);
    // After decoding, the message holds the last id, 4. The first instrument can have 3 only if it
    // is stamped while the fields are being walked, not in a pass afterwards.
    EXPECT_EQ(4u, stamped.GetTsId());

    // Decoding again after an append gives the same instruments.
    in->PackQueryComplete();
    // The completion field is now there twice, and the extra one must neither add an instrument
    // nor disturb the names.
    EXPECT_EQ(2u, in->GetQueryResult()->count);
    EXPECT_EQ("B", TextOrNull(Results(*in)[1].name));

    // An instrument field of another type is skipped and leaves the count at 0, unlike a date,
    // where a string still counts as an entry.
    ExpectWrongTypesReadAsAbsent<UQ>(
        UQ::MESSAGE_TYPE, {
                              {UQ::QUERY_INST_DEF,
                               {KVATUField::ByteStream},
                               [](UQ& m) { return std::to_string(m.GetQueryResult()->count); },
                               "0"},
                              {UQ::UNDERLYING_INST_TYPE, IntegerTypes(),
                               [](UQ& m) { return std::to_string(m.GetQuery()->params.list.listType); }, "0"},
                          });
}

TEST(ListQueryMessages, CreatorsAndDescriptions)
{
    for (unsigned short own : {DQ::MESSAGE_TYPE, UQ::MESSAGE_TYPE}) {
        SCOPED_TRACE(own);
        // Both creators have the same signature, so one pointer can stand for either and the loop
        // body serves both classes.
        auto create = own == DQ::MESSAGE_TYPE ? &DQ::CreateInstance : &UQ::CreateInstance;
        std::unique_ptr<KVATUMessage> m(create(own));
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(own, m->GetType());
        // The creator is expected to throw for type 70, with its own type in the text. The
        // `delete` matters when it does not: the message is then freed and the test fails on the
        // code alone.
        const KVThrown e = ErrorOf([&] { delete create(70); });
        EXPECT_EQ(20002, e.code);
        EXPECT_EQ("Invalid message type [70] Expecting [" + std::to_string(own) + "]", e.text);
    }

    DQ request(5, "S1", kTs, nullptr, 12);
    request.PackQuery(2);
    DQ answer(17, kAccepted, "S1", kTs, nullptr, 12);
    answer.PackQuery(1);
    // The values 0, 1 and 2 are no calendar dates, which does not matter here: the description
    // counts entries, so even 0 is included in the 3.
    for (uint32_t d = 0; d < 3; ++d)
        answer.PackDate(d);
    UQ underlyingRequest(5, "S1", kTs, nullptr, 12);
    underlyingRequest.PackQuery(4);
    Instrument a("A", 0);
    UQ underlyingAnswer(17, kAccepted, "S1", kTs, nullptr, 12);
    // List type 9 has no name and must be described as "Unknown", while 4 in the request above has
    // one.
    underlyingAnswer.PackQuery(9);
    underlyingAnswer.PackInstrument(&a.desc);
    // Requests take the command name from the user commands, answers from the system commands
    // followed by the status text.
    const std::string query = KVATPNameMap::UserCommandToString(5);
    const std::string accepted =
        std::string(KVATPNameMap::SystemCommandToString(17)) + " " + kAccepted.asString().std();
    // Level 1 stops after the command, level 2 adds the list name in brackets, and an answer also
    // gives its number of results. Level 0 is a fixed title that ignores the contents.
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, query},
        {&request, KVATUMessage::Level2, query + " Date Query [IMM Dates]"},
        {&answer, KVATUMessage::Level2, accepted + " Date Query [CDS End Dates] Num Dates [3]"},
        {&answer, KVATUMessage::Level0, "Date Query"},
        {&underlyingRequest, KVATUMessage::Level2, query + " Underlying Inst Query [EUROPEAN REPO]"},
        {&underlyingAnswer, KVATUMessage::Level2, accepted + " Underlying Inst Query [Unknown] Num Insts [1]"},
        {&underlyingAnswer, KVATUMessage::Level0, "Underlying Instrument Query"},
    });
}

TEST(ListQueryMessages, DamagedFramesAreSafe)
{
    DQ dates(17, KVATPStatusInfo(0, "ok"), "S1", kTs, "bob", 12);
    dates.PackQuery(1);
    dates.PackDate(1u);
    dates.PackQueryComplete();
    ExpectDamagedFramesAreSafe<DQ>(FrameOf(dates), [](DQ& m) {
        // The loop trusts `count`, so a count larger than the array behind `results` would show up
        // as a read past its end.
        const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult();
        for (uint32_t i = 0; i < r->count; ++i)
            (void)static_cast<const uint32_t*>(r->results)[i];
        m.GetQueryComplete();
        DescribeAtEveryLevel(m);
    });

    Instrument a("A", 0);
    // The instrument makes the frame hold a field list inside a field, so damage can also hit the
    // nested part, which the date frame does not have.
    UQ underlyings(17, KVATPStatusInfo(0, "ok"), "S1", kTs, "bob", 12);
    underlyings.PackQuery(1);
    underlyings.PackInstrument(&a.desc);
    ExpectDamagedFramesAreSafe<UQ>(FrameOf(underlyings), [](UQ& m) {
        const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult();
        const KVATI_INSTRUMENT_DATA_DESC* instruments = static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(r->results);
        for (uint32_t i = 0; i < r->count; ++i) {
            TextOrNull(instruments[i].name);
            // Walks the nested fields by their own count. `value.str` is read just for strings,
            // since for a number such as the 42 packed here it would not be a valid pointer.
            for (uint16_t k = 0; k < instruments[i].numFields; ++k)
                if (instruments[i].fields[k].type == KVATUField::String)
                    TextOrNull(instruments[i].fields[k].value.str);
        }
        DescribeAtEveryLevel(m);
    });
}
