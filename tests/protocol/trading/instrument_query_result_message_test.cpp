/*
 * Builds the answer to an instrument query and checks its fields, its compression and what a
 * receiver reads from it. The results are a nested list of fields in which each QUERYINST opens an
 * instrument and the fields after it describe that instrument. The message compresses the list
 * when that pays, or takes bytes that are compressed already and passes them on. GetQueryResult
 * turns the list into an array held by the message and returns the same struct on later calls. The
 * helpers make result lists, a query and a complete answer, which most tests send through
 * RoundTrip first.
 */
#include "protocol/trading/instrument_query_result_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading/notify_message.h"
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

typedef KVATPInstQueryResultMessage M;
typedef KVATPRoutableMessage R;
typedef KVATPNotifyMessage N;

// ZLIST is a list with the extra bit that marks its bytes as compressed. The tests use LIST or
// ZLIST to tell which way the results travelled.
enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream,
    ZLIST = KVATUField::ByteStream | 0x40
};

// The fields of a results list, packed.
KVATUByteStream ResultsOf(const std::vector<KVATPField>& fields)
{
    KVATUByteStream s;
    for (const KVATPField& f : fields)
        f >> s;
    return s;
}

// n instruments "I0".."In-1", each with a description, a display value and a
// sort rule; long enough together to shrink when compressed.
KVATUByteStream Instruments(unsigned int n, std::vector<std::string>& names)
{
    names.clear();
    // All names are made before any c_str() is taken, because a later push_back may move the
    // strings and leave earlier pointers dangling.
    for (unsigned int i = 0; i < n; ++i)
        names.push_back("I" + std::to_string(i));
    KVATUByteStream s;
    for (unsigned int i = 0; i < n; ++i) {
        KVATPField::String(N::QUERYINST, names[i].c_str()) >> s;
        KVATPField::String(N::QUERYINSTDESC, "an instrument of the query") >> s;
        KVATPField::UInt32(N::QUERY_DISPLAY_PROPERTIES, i) >> s;
        KVATPField::UInt32(N::QUERYINST_SORT_RULE, 2u) >> s;
    }
    return s;
}

// A query with three criteria: ids 100, 200 and 300 with the values 7, 8 and 9. The description
// points at the array inside the same object, so a copy would still point at the original's
// fields; use it in place.
struct Query {
    KVATI_FIELD_DESC fields[3];
    KVATI_QUERY_DESC desc{};
    Query()
    {
        for (int i = 0; i < 3; ++i) {
            // Clears the other members, so that nothing indeterminate reaches the message.
            fields[i] = KVATI_FIELD_DESC{};
            fields[i].id = static_cast<uint16_t>(100 * (i + 1));
            fields[i].type = KVATUField::UInt32;
            fields[i].value.u32 = static_cast<uint32_t>(i + 7);
        }
        desc.queryType = M::INSTRUMENT_QUERY;
        desc.params.instrument.instrumentType = 9;
        desc.params.instrument.numFields = 3;
        desc.params.instrument.fields = fields;
    }
};

const KVATI_CMD_STATUS_DESC kAccepted = {0, "fine"};

std::unique_ptr<M> Answer(const KVATUByteStream& results, bool complete = true, bool alreadyCompressed = false,
                          const KVATI_CMD_STATUS_DESC& status = kAccepted)
{
    // Gone when the function returns, while the message lives on. The message must therefore have
    // packed the query by the end of its constructor.
    Query q;
    return std::unique_ptr<M>(new M(17, results, 12, &status, &q.desc, complete, R::USER_LIST, alreadyCompressed));
}

}  // namespace

TEST(InstQueryResultMessage, TheAnswerWritesItsFieldsInOrder)
{
    std::vector<std::string> names;
    // Many similar instruments make the list long enough to shrink, which is why ZLIST is expected
    // below.
    std::unique_ptr<M> m = Answer(Instruments(25, names));
    EXPECT_EQ(M::MESSAGE_TYPE, m->GetType());
    EXPECT_EQ(KVATPMessage::ROUTABLE, m->GetFlags());
    // The results stand before the command and the status. The criteria come last, each under its
    // own field id and not inside a list.
    const std::vector<KVIdType> expected = {{R::TS_ID, U32},
                                            {R::ROUTE_TYPE, U8},
                                            {R::DESTINATION, U8},
                                            {M::QUERY_RESULTS, ZLIST},
                                            {R::CMD, U32},
                                            {M::QUERY_COMPLETE, I32},
                                            {M::CMDSTATUS, I32},
                                            {M::STATUSTEXT, TEXT},
                                            {M::QUERYINSTTYPE, U16},
                                            {M::QUERYTYPE, U8},
                                            {100, U32},
                                            {200, U32},
                                            {300, U32}};
    EXPECT_EQ(expected, BodyIdsAndTypes(*m));
    const std::vector<KVWritten> written = WrittenOf(m->GetByteStream());
    EXPECT_EQ("2", written[1].value);  // TS Notify
    EXPECT_EQ("1", written[5].value);  // complete
    // Indexes follow the table above: 8 is the instrument type 9 and 9 is the query type 1.
    EXPECT_EQ("9", written[8].value);
    EXPECT_EQ("1", written[9].value);

    // Without a status text, incomplete, and a query of another type: no
    // STATUSTEXT, QUERY_COMPLETE 0 and no criteria.
    const KVATI_CMD_STATUS_DESC bare = {3, nullptr};
    // Still has its three criteria, so their absence from the answer is due to the query type
    // alone. Instrument type and query type are written all the same.
    Query other;
    other.desc.queryType = 2;
    // The empty results are still written, as a plain LIST, so a receiver can tell an empty answer
    // by its list.
    M rejected(18, ResultsOf({}), 12, &bare, &other.desc, false, R::USER_LIST, false);
    const std::vector<KVIdType> short_ = {{R::TS_ID, U32},          {R::ROUTE_TYPE, U8},     {R::DESTINATION, U8},
                                          {M::QUERY_RESULTS, LIST}, {R::CMD, U32},           {M::QUERY_COMPLETE, I32},
                                          {M::CMDSTATUS, I32},      {M::QUERYINSTTYPE, U16}, {M::QUERYTYPE, U8}};
    EXPECT_EQ(short_, BodyIdsAndTypes(rejected));
    // Still index 5, because the fields before QUERY_COMPLETE are the same in both answers.
    EXPECT_EQ("0", WrittenOf(rejected.GetByteStream())[5].value);

    Query q;
    const KVATUByteStream none = ResultsOf({});
    // Status and query are both required, and a null for either is refused with the same error. A
    // null text inside the status is allowed, as shown above.
    ExpectRefusals({
        {"no status", [&] { M(17, none, 12, nullptr, &q.desc, true, R::USER_LIST, false); }, 20006,
         "Bad parameters for instrument query result message"},
        {"no query", [&] { M(17, none, 12, &kAccepted, nullptr, true, R::USER_LIST, false); }, 20006,
         "Bad parameters for instrument query result message"},
    });
}

TEST(InstQueryResultMessage, AReceivedAnswerGivesItsInstrumentsOnce)
{
    std::vector<std::string> names;
    std::unique_ptr<M> sent = Answer(Instruments(25, names));
    std::unique_ptr<M> in = RoundTrip<M>(*sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(17u, in->GetCmd());
    EXPECT_EQ(0, in->GetCmdStatus()->status);
    EXPECT_EQ("fine", TextOrNull(in->GetCmdStatus()->text));
    EXPECT_TRUE(in->QueryIsComplete());
    EXPECT_EQ(12u, in->GetTsId());

    // The struct and its array belong to the message, so the test does not free them and reads
    // them only while the message lives.
    KVATI_QUERY_RESULT_DESC* r = in->GetQueryResult();
    ASSERT_EQ(25u, r->count);
    // results is an untyped pointer; this cast is right for an instrument query only.
    const KVATI_INSTRUMENT_DESC* instruments = static_cast<const KVATI_INSTRUMENT_DESC*>(r->results);
    for (unsigned int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(names[i], TextOrNull(instruments[i].instrument));
        EXPECT_EQ("an instrument of the query", TextOrNull(instruments[i].description));
        // The display value is the index, so a value attached to the wrong instrument would show
        // at once.
        EXPECT_EQ(i, instruments[i].extraValue);
        EXPECT_EQ(2u, instruments[i].sortRule);
        // No field for it was sent, so it stays null.
        EXPECT_EQ(nullptr, instruments[i].instrumentId);
    }
    EXPECT_EQ(M::INSTRUMENT_QUERY, r->query.queryType);
    EXPECT_EQ(9, r->query.params.instrument.instrumentType);
    // A fatal check, because the loop below indexes the criteria.
    ASSERT_EQ(3, r->query.params.instrument.numFields);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(100 * (i + 1), r->query.params.instrument.fields[i].id);
        EXPECT_EQ(KVATUField::UInt32, r->query.params.instrument.fields[i].type);
        EXPECT_EQ(static_cast<uint32_t>(i + 7), r->query.params.instrument.fields[i].value.u32);
    }
    // The second call answers the same struct without reading the results again.
    EXPECT_EQ(r, in->GetQueryResult());
    EXPECT_EQ(instruments, in->GetQueryResult()->results);

    // The compressed bytes can be passed on as they came.
    std::unique_ptr<KVATUByteStream> compressed(in->GetCompressedByteStream());
    ASSERT_NE(nullptr, compressed);
    // Instruments builds the same list again to have the plain size for comparison; it refills
    // names with the same texts.
    EXPECT_LT(compressed->GetStreamSize(), Instruments(25, names).GetStreamSize());
}

TEST(InstQueryResultMessage, ResultFieldsAreReadByTheirInstrumentAndWireType)
{
    // Each row lists the fields sent, the names expected and the description of the first
    // instrument. In the third row the numeric QUERYINST still opens an instrument, only without a
    // name, so the count is 2. Its numeric description is not turned into text but reads as null.
    const struct {
        const char* what;
        std::vector<KVATPField> results;
        std::vector<std::string> names;  // "<null>" for a null name
        std::string firstDescription;
    } rows[] = {
        {"fields before the first instrument are ignored",
         {KVATPField::String(N::QUERYINSTDESC, "orphan"), KVATPField::UInt32(N::QUERYINST_SORT_RULE, 5u),
          KVATPField::String(N::QUERYINST, "A")},
         {"A"},
         "<null>"},
        {"an instrument without a value has no name",
         {KVATPField(N::QUERYINST), KVATPField::String(N::QUERYINSTDESC, "d")},
         {"<null>"},
         "d"},
        {"a number where a text belongs reads as absent",
         {KVATPField::String(N::QUERYINST, "A"), KVATPField::UInt32(N::QUERYINSTDESC, 0x12345678u),
          KVATPField::UInt32(N::QUERYINST, 0x12345678u)},
         {"A", "<null>"},
         "<null>"},
        {"unknown fields are skipped",
         {KVATPField::String(N::QUERYINST, "A"), KVATPField::String(0xFF01, "x"),
          KVATPField::String(N::QUERYINST, "B")},
         {"A", "B"},
         "<null>"},
        {"no results", {}, {}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<M> in = RoundTrip<M>(*Answer(ResultsOf(r.results)));
        ASSERT_NE(nullptr, in);
        const KVATI_QUERY_RESULT_DESC* result = in->GetQueryResult();
        ASSERT_EQ(r.names.size(), result->count);
        const KVATI_INSTRUMENT_DESC* instruments = static_cast<const KVATI_INSTRUMENT_DESC*>(result->results);
        for (size_t i = 0; i < r.names.size(); ++i)
            EXPECT_EQ(r.names[i], TextOrNull(instruments[i].instrument));
        if (!r.names.empty()) {
            EXPECT_EQ(r.firstDescription, TextOrNull(instruments[0].description));
            // The sort rule 5 sent before the first instrument in the first row must not end up on
            // "A".
            EXPECT_EQ(0u, instruments[0].sortRule);
        } else {
            // With nothing to hold there is no array at all, so callers have to look at count
            // before they use the pointer.
            EXPECT_EQ(nullptr, result->results);
        }
    }
}

TEST(InstQueryResultMessage, AlreadyCompressedResultsTravelUnchanged)
{
    std::vector<std::string> names;
    KVATUByteStream plain = Instruments(25, names);
    // Compresses the list through a field of its own, to get bytes like those a forwarding sender
    // would hold.
    KVATPField compressed(M::QUERY_RESULTS, plain, KVATUField::CompressOnBuild);
    std::unique_ptr<KVATUByteStream> bytes(compressed.GetCompressedByteStream());
    ASSERT_NE(nullptr, bytes);

    // The last argument says the bytes are compressed already. They are then marked as such and
    // not compressed a second time.
    std::unique_ptr<M> sent = Answer(*bytes, true, true);
    const BodyField results = BodyFields(*sent)[3];
    EXPECT_EQ(ZLIST, results.typeByte);
    // Equal byte for byte, which shows that the list was neither inflated nor packed anew on the
    // way.
    EXPECT_EQ(std::string(bytes->GetData(), bytes->GetStreamSize()), results.text);

    std::unique_ptr<M> in = RoundTrip<M>(*sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(25u, in->GetQueryResult()->count);

    // Bytes that do not inflate give no instruments, and no crash.
    KVATUByteStream junk;
    // These are well-formed fields but not compressed data, so the marker set on them below is
    // wrong and inflating has to fail.
    for (int i = 0; i < 8; ++i)
        KVATPField::UInt32(0x1234, 0xDEADBEEFu) >> junk;
    std::unique_ptr<M> broken = RoundTrip<M>(*Answer(junk, true, true));
    ASSERT_NE(nullptr, broken);
    // Looks just like an empty answer: count 0 and a null array. The message itself still arrives.
    EXPECT_EQ(0u, broken->GetQueryResult()->count);
    EXPECT_EQ(nullptr, broken->GetQueryResult()->results);
}

TEST(InstQueryResultMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // Integer fields of another type read as 0 and texts as null. The query type is stricter than
    // the others and is taken only from the two one-byte types.
    ExpectWrongTypesReadAsAbsent<M>(
        M::MESSAGE_TYPE,
        {
            {R::CMD, IntegerTypes(), [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
            {M::STATUSTEXT, {KVATUField::String}, [](M& m) { return TextOrNull(m.GetCmdStatus()->text); }, "<null>"},
            {M::QUERY_COMPLETE, IntegerTypes(), [](M& m) { return std::to_string(m.QueryIsComplete()); }, "0"},
            {M::QUERYTYPE,
             {KVATUField::Int8, KVATUField::Byte},
             [](M& m) { return std::to_string(m.GetQueryResult()->query.queryType); },
             "0"},
            {M::QUERY_RESULTS,
             {KVATUField::ByteStream},
             [](M& m) { return std::to_string(m.GetQueryResult()->count); },
             "0"},
        });
}

TEST(InstQueryResultMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    std::vector<std::string> names;
    std::unique_ptr<M> in = RoundTrip<M>(*Answer(Instruments(3, names)));
    ASSERT_NE(nullptr, in);
    // Reads the results before the append, so that there is something decoded which a second pass
    // could add to. A decode that did not start afresh would give 6 instruments or 6 criteria.
    ASSERT_EQ(3u, in->GetQueryResult()->count);
    ASSERT_EQ(3, in->GetQueryResult()->query.params.instrument.numFields);
    *in << KVATPField::UInt32(0xFF25, 1u);
    EXPECT_EQ(17u, in->GetCmd());
    EXPECT_EQ(3u, in->GetQueryResult()->count);
    EXPECT_EQ(3, in->GetQueryResult()->query.params.instrument.numFields);
    in->GetFieldData();
    EXPECT_EQ(3u, in->GetQueryResult()->count);
    // The array is fetched anew instead of using a pointer from before the append. The last entry
    // shows that the order is kept as well.
    EXPECT_EQ("I2", TextOrNull(static_cast<const KVATI_INSTRUMENT_DESC*>(in->GetQueryResult()->results)[2].instrument));
}

TEST(InstQueryResultMessage, SetQueryCompleteChangesTheAnswerOnly)
{
    std::unique_ptr<M> in = RoundTrip<M>(*Answer(ResultsOf({}), false));
    ASSERT_NE(nullptr, in);
    EXPECT_FALSE(in->QueryIsComplete());
    const size_t fields = BodyFields(*in).size();
    // Changes what the getter answers but adds no field to the body, as the equal counts show.
    in->SetQueryComplete(true);
    EXPECT_TRUE(in->QueryIsComplete());
    EXPECT_EQ(fields, BodyFields(*in).size());
}

TEST(InstQueryResultMessage, CreatorAndDescriptions)
{
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(28));
    EXPECT_NE(nullptr, dynamic_cast<M*>(own.get()));
    // The delete runs only if no error is thrown, so that a wrongly created message would not
    // leak.
    const KVThrown e = ErrorOf([] { delete M::CreateInstance(27); });
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [27] Expecting [28]", e.text);

    std::unique_ptr<M> answer = Answer(ResultsOf({}));
    // Taken from the name map, so the texts below check how the parts are joined: Level2 puts the
    // name of the query type in front of the command.
    const std::string accepted = KVATPNameMap::SystemCommandToString(17);
    ExpectDescriptions({
        {answer.get(), KVATUMessage::Level1, accepted},
        {answer.get(), KVATUMessage::Level2, std::string(KVATPNameMap::QueryTypeToString(1)) + " " + accepted},
        {answer.get(), KVATUMessage::Level0, "Instrument Query Result"},
    });
}

TEST(InstQueryResultMessage, DamagedFramesAreSafe)
{
    std::vector<std::string> names;
    // Two instruments are enough to have fields both inside and between entries.
    std::unique_ptr<M> sent = Answer(Instruments(2, names));
    ExpectDamagedFramesAreSafe<M>(FrameOf(*sent), [](M& m) {
        m.GetCmd();
        m.GetCmdStatus();
        const KVATI_QUERY_RESULT_DESC* r = m.GetQueryResult();
        const KVATI_INSTRUMENT_DESC* instruments = static_cast<const KVATI_INSTRUMENT_DESC*>(r->results);
        // Bounded by count, so a result with a null array is not touched. The texts are read to
        // their ends and then dropped, since damage may have changed them.
        for (uint32_t i = 0; i < r->count; ++i) {
            TextOrNull(instruments[i].instrument);
            TextOrNull(instruments[i].description);
        }
        DescribeAtEveryLevel(m);
    });
}
