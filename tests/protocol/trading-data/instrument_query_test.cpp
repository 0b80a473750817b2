/*
 * Tests a query made of typed criteria, the description of a single instrument, and a result
 * holding several descriptions. Each of them can look at a caller's struct or, once copied, hold
 * its own values, and the tests compare the two forms. fill() lends out a plain C struct and
 * release() takes it back; describe() and comparison must leave the loan intact in between. The
 * Query helper keeps the structs alive that the borrowing objects look at.
 */
#include "protocol/trading-data/instrument_query.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef KVATPInstrumentQuery Q;

KVATI_FIELD_DESC Text(uint16_t id, const char* text)
{
    KVATI_FIELD_DESC d = {};
    d.id = id;
    d.type = KVATUField::String;
    d.value.str = text;
    return d;
}

KVATI_FIELD_DESC Number(uint16_t id, uint8_t type, uint32_t value)
{
    KVATI_FIELD_DESC d = {};
    d.id = id;
    d.type = type;
    // The number is stored through u32 whatever the type says, so the one helper also serves
    // DateTime and Byte criteria with small values.
    d.value.u32 = value;
    return d;
}

// A query over its own struct of the given criteria.
class Query {
public:
    // The vector is moved into the object before its data pointer is taken, so the struct points
    // at memory that lives as long as this Query.
    Query(uint32_t type, std::vector<KVATI_FIELD_DESC> criteria) : m_criteria(std::move(criteria))
    {
        m_desc.queryType = type;
        m_desc.numCriteria = static_cast<uint32_t>(m_criteria.size());
        // An empty list becomes a null array with count 0, so nothing depends on what data()
        // returns for an empty vector.
        m_desc.criteria = m_criteria.empty() ? nullptr : m_criteria.data();
    }
    const KVATI_INSTRUMENT_QUERY_DESC* desc() const { return &m_desc; }
    // The result borrows m_desc and must not outlive this Query. It is built directly in the
    // caller's object; going through the copy constructor would instead give a query with its own
    // values.
    Q query() const { return Q(&m_desc); }

private:
    std::vector<KVATI_FIELD_DESC> m_criteria;
    KVATI_INSTRUMENT_QUERY_DESC m_desc = {};
};

std::string Str(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

}  // namespace

TEST(InstrumentQuery, GlobalQueries)
{
    // A query is global when it has exactly one criterion, on CUSIP or DESCRIPTION, of type String
    // and with the text "*" and nothing more. Each false row breaks one of these conditions. The
    // numeric row holds the character code of '*', which must not be followed as a text pointer.
    const struct {
        const char* what;
        std::vector<KVATI_FIELD_DESC> criteria;
        bool global;
    } rows[] = {
        {"CUSIP *", {Text(Q::CUSIP, "*")}, true},
        {"DESCRIPTION *", {Text(Q::DESCRIPTION, "*")}, true},
        {"CUSIP **", {Text(Q::CUSIP, "**")}, false},
        {"two criteria", {Text(Q::CUSIP, "*"), Text(Q::DESCRIPTION, "*")}, false},
        {"COUPON *", {Text(48, "*")}, false},
        {"CUSIP without a text", {Text(Q::CUSIP, nullptr)}, false},
        {"CUSIP as a number", {Number(Q::CUSIP, KVATUField::UInt32, '*')}, false},
        {"no criteria", {}, false},
    };
    for (const auto& r : rows) {
        const Query q(1, r.criteria);
        EXPECT_EQ(r.global, q.query().isGlobalQuery()) << r.what;
        // The named variable is needed to get a real copy: Q(q.query()) could be built in place
        // and would then test the borrowing form a second time.
        const Q borrowing = q.query();
        EXPECT_EQ(r.global, Q(borrowing).isGlobalQuery()) << r.what << " (copy)";
    }
    // A null struct, and a count over a null array, hold no criteria.
    EXPECT_FALSE(Q(nullptr).isGlobalQuery());
    KVATI_INSTRUMENT_QUERY_DESC dangling = {1, 5, nullptr};
    EXPECT_FALSE(Q(&dangling).isGlobalQuery());
    // A copy leaves out criteria of a type without a value class.
    const Query withEmpty(1, {Number(Q::CUSIP, KVATUField::Empty, 0), Text(Q::CUSIP, "*")});
    const Q borrowingEmpty = withEmpty.query();
    // The borrowing query sees two criteria and is not global. Its copy drops the Empty one, which
    // leaves CUSIP "*" alone, so copying can change the answer.
    EXPECT_FALSE(borrowingEmpty.isGlobalQuery());
    EXPECT_TRUE(Q(borrowingEmpty).isGlobalQuery());

    const Q borrowing(&dangling);
    const Q copy(borrowing);
    KVATI_INSTRUMENT_QUERY_DESC out = {};
    copy.fill(out);
    // The struct claimed 5 criteria over a null array. The copy reports what it really holds, 0,
    // so a caller looping over the count reads nothing.
    EXPECT_EQ(0u, out.numCriteria);
    EXPECT_EQ(nullptr, out.criteria);
}

TEST(InstrumentQuery, Equality)
{
    const Query descriptionStar(1, {Text(Q::DESCRIPTION, "*")});
    const Query cusipStar(1, {Text(Q::CUSIP, "*")});
    const Query descriptionA(1, {Text(Q::DESCRIPTION, "A")});
    const Query cusipA(1, {Text(Q::CUSIP, "A")});
    const Query otherA(2, {Text(Q::CUSIP, "A")});
    const Query two(1, {Text(Q::CUSIP, "A"), Number(48, KVATUField::UInt32, 5)});
    const Query twoCopy(1, {Text(Q::CUSIP, "A"), Number(48, KVATUField::UInt32, 5)});
    const Query none(1, {});
    const Query alsoNone(3, {});
    // Both queries are global, and global queries are equal whichever of the two ids carries the
    // "*". With the text "A" in the next line, the id matters again.
    EXPECT_TRUE(descriptionStar.query() == cusipStar.query());
    EXPECT_FALSE(descriptionA.query() == cusipA.query());
    EXPECT_TRUE(cusipA.query() == otherA.query()) << "the query type is not compared";
    // The two sides have separate arrays, so equality here has to come from ids, types and values,
    // not from addresses.
    EXPECT_TRUE(two.query() == twoCopy.query());
    const Q borrowing = twoCopy.query();
    EXPECT_TRUE(two.query() == Q(borrowing)) << "a copy compares by its values";
    EXPECT_FALSE(two.query() == cusipA.query());
    EXPECT_TRUE(none.query() == alsoNone.query());
}

TEST(InstrumentQuery, DescribeAndEqualityLeaveAFilledStructValid)
{
    const Query source(1, {Text(Q::CUSIP, "912828"), Number(48, KVATUField::UInt32, 5)});
    const Q borrowing = source.query();
    const Q copy(borrowing);
    KVATI_INSTRUMENT_QUERY_DESC out = {};
    copy.fill(out);
    ASSERT_EQ(2u, out.numCriteria);
    // These calls also need the criteria as a plain array. If they rebuilt or freed the one
    // already lent out, out.criteria would dangle.
    copy.describe();
    EXPECT_TRUE(copy == source.query());
    // Read under AddressSanitizer: the array fill handed out is still there.
    EXPECT_STREQ("912828", out.criteria[0].value.str);
    EXPECT_EQ(5u, out.criteria[1].value.u32);
    EXPECT_EQ(1u, out.queryType);
    KVATI_INSTRUMENT_QUERY_DESC again = {};
    copy.fill(again);
    // A repeated fill() returns the same array, so out and again share one loan, and releasing
    // either ends it for both.
    EXPECT_EQ(out.criteria, again.criteria);
    copy.release(out);
    EXPECT_EQ(nullptr, out.criteria);
    // After the release, again still holds the old address, so it has to be filled anew before it
    // is read. The query keeps its values and can supply them again.
    copy.fill(again);
    EXPECT_STREQ("912828", again.criteria[0].value.str);
}

TEST(InstrumentQuery, DescribeShowsEachCriterionByType)
{
    // Criteria are mostly market-data fields, named once those are registered.
    KVATPProtocol::Instance().RegisterMarketDataFields();
    // The second byte is negative where char is signed. It must still print as the two digits AB,
    // without extended sign bits.
    static const char bytes[] = {'\x01', '\xAB'};
    KVATI_FIELD_DESC buffer = {};
    buffer.id = 0xFF24;
    buffer.type = KVATUField::Buffer;
    buffer.value.buffer.len = 2;
    buffer.value.buffer.data = bytes;
    KVATI_FIELD_DESC decimal = {};
    decimal.id = 48;
    decimal.type = KVATUField::Decimal;
    decimal.value.d = 1.5;
    KVATI_FIELD_DESC int16 = {};
    int16.id = 0xFF1B;
    int16.type = KVATUField::Int16;
    int16.value.i16 = -3;
    // The list criterion only points at this stream's bytes, so the stream has to outlive every
    // query built on it.
    KVATUByteStream nested;
    KVATPField::String(0xFF01, "bob") >> nested;
    KVATI_FIELD_DESC list = {};
    list.id = 0xFC2C;
    list.type = KVATUField::ByteStream;
    list.value.stream.len = static_cast<uint16_t>(nested.GetStreamSize());
    list.value.stream.numFields = nested.GetNumFields();
    list.value.stream.data = nested.GetData();
    // The expected text shows each criterion as name(id) type(number) value. The 86400 seconds are
    // one day after the epoch and print as 01/02/70 00:00:00, and query type 1 prints as
    // INSTRUMENT.
    const Query q(1, {Text(Q::CUSIP, "*"), Number(0xFF21, KVATUField::DateTime, 86400), buffer, decimal, int16,
                      Number(0xFF0D, KVATUField::Byte, 2)});
    const std::string text = Str(q.query().describe());
    EXPECT_EQ("INSTRUMENT query CUSIP(55) string(8) \"*\", QUERYSTARTTIME(65313) datetime(7) 01/02/70 00:00:00, "
              "USERDATA(65316) buffer(9) 01AB(2 bytes), COUPON(48) decimal(10) 1.5, QUERYINSTTYPE(65307) int16(3) -3, "
              "MSGTYPE(65293) byte(2) 2",
              text);
    const std::string withList = Str(Query(1, {list}).query().describe());
    // Position 0 means that the text starts this way. For the nested fields only the presence of
    // "bob" is required, which leaves their layout open.
    EXPECT_EQ(0u, withList.find("INSTRUMENT query TRADE_SETTINGS(64556) bytestream(15) \n")) << withList;
    EXPECT_NE(std::string::npos, withList.find("bob"));
    EXPECT_EQ("INSTRUMENT query ", Str(Query(1, {}).query().describe()));
    // An id without a registered name is shown as Unknown, with the number kept: 0xFB16 is 64278.
    EXPECT_EQ("USERLIST query Unknown(64278) uint32(6) 9",
              Str(Query(3, {Number(0xFB16, KVATUField::UInt32, 9)}).query().describe()));
}

TEST(InstrumentQuery, ADescriptionCopyIsSelfContained)
{
    KVATI_INSTRUMENT_DESC d = {"UST", "Treasury", "ID1", nullptr, nullptr, 7, 2};
    const KVATPInstrumentDescription borrowed(&d);
    KVATI_INSTRUMENT_DESC out = {};
    borrowed.fill(out);
    EXPECT_EQ(d.instrument, out.instrument) << "a struct-backed fill shares the texts";
    EXPECT_EQ(nullptr, out.componentId);

    // Struct and source live on the heap so that both can be destroyed before the copies are read;
    // a pointer left behind would then lead to freed memory.
    std::unique_ptr<KVATI_INSTRUMENT_DESC> heap(new KVATI_INSTRUMENT_DESC(d));
    std::unique_ptr<KVATPInstrumentDescription> source(new KVATPInstrumentDescription(heap.get()));
    const KVATPInstrumentDescription copy(*source);
    // The target starts without a struct, so whatever it shows later came from the assignment.
    KVATPInstrumentDescription assigned(nullptr);
    assigned = *source;
    source.reset();
    heap.reset();
    // One address is to a const object and the other is not, so without the cast the list would
    // have no single element type.
    for (const KVATPInstrumentDescription* c : {&copy, static_cast<const KVATPInstrumentDescription*>(&assigned)}) {
        KVATI_INSTRUMENT_DESC o = {};
        c->fill(o);
        EXPECT_STREQ("UST", o.instrument);
        EXPECT_STREQ("Treasury", o.description);
        // A null text turns into "" when it is copied, whereas the borrowing fill() above passed
        // the null through. Callers have to cope with both.
        ASSERT_NE(nullptr, o.componentId);
        EXPECT_STREQ("", o.componentId);
        EXPECT_EQ(7u, o.extraValue);
        EXPECT_EQ(2u, o.sortRule);
        c->release(o);
    }
}

TEST(InstrumentQuery, AResultOverAStructAndItsCopy)
{
    KVATI_INSTRUMENT_DESC entries[] = {
        {"A", nullptr, nullptr, nullptr, nullptr, 1, 0},
        {"B", "b", nullptr, nullptr, nullptr, 2, 0},
        {"C", nullptr, nullptr, "class", nullptr, 3, 0},
    };
    const KVATI_INSTRUMENT_QUERY_RESULT desc = {3, entries};
    const KVATPInstrumentQueryResult result(&desc, true);
    EXPECT_EQ(3u, result.entries());
    EXPECT_TRUE(result.queryComplete());
    KVATI_INSTRUMENT_QUERY_RESULT shared = {};
    result.fill(shared);
    EXPECT_EQ(entries, shared.instruments);
    result.release(shared);
    EXPECT_EQ(entries, shared.instruments) << "nothing to release for a struct-backed result";

    const KVATPInstrumentQueryResult copy(result);
    // The copy holds its own entries, so fill() has to give out a different array than the
    // caller's, and release() really clears it.
    EXPECT_EQ(3u, copy.entries());
    EXPECT_TRUE(copy.queryComplete());
    KVATI_INSTRUMENT_QUERY_RESULT own = {};
    copy.fill(own);
    ASSERT_EQ(3u, own.count);
    ASSERT_NE(entries, own.instruments);
    EXPECT_STREQ("B", own.instruments[1].instrument);
    EXPECT_STREQ("b", own.instruments[1].description);
    EXPECT_STREQ("class", own.instruments[2].instrumentClass);
    // Entry 0 had a null description; copying made it an empty text, as with a single description.
    EXPECT_STREQ("", own.instruments[0].description);
    EXPECT_EQ(3u, own.instruments[2].extraValue);
    copy.release(own);
    EXPECT_EQ(nullptr, own.instruments);
    EXPECT_EQ(0u, own.count);

    // An entry is a description of its own, whose texts live as long as it does.
    const KVATPInstrumentDescription third = copy[2];
    KVATI_INSTRUMENT_DESC one = {};
    third.fill(one);
    EXPECT_STREQ("C", one.instrument);
    // Valid indexes run from 0 to 2. The copied and the struct-backed result both check the bound
    // and throw for 3.
    EXPECT_THROW(copy[3], std::out_of_range);
    EXPECT_THROW(result[3], std::out_of_range);
    // A count of 4 without an array counts as no entries, so the bound used for indexing is never
    // taken from the struct's number alone.
    const KVATI_INSTRUMENT_QUERY_RESULT missing = {4, nullptr};
    EXPECT_EQ(0u, KVATPInstrumentQueryResult(&missing, false).entries());
    EXPECT_EQ(0u, KVATPInstrumentQueryResult(nullptr, false).entries());
}
