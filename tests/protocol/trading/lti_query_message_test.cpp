/*
 * Checks KVATPLTIQueryMessage from both ends: the fields its constructors write, and what its
 * getters return once the bytes have been received again. A message is built from a query and, for
 * an answer, a status; Strikes appends the result list. The support helpers then either send the
 * message through a round trip or build a received one straight from loose fields. Later tests
 * decode again after an append, feed fields of other wire types and cut bodies, and confirm that
 * ordinary reception gives the routable base class and not this type.
 */
#include "protocol/trading/lti_query_message.h"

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

typedef KVATPLTIQueryMessage M;
typedef KVATPRoutableMessage R;
typedef KVATPLTIQuery Q;

// Short names for the wire types, so that the expected field tables below fit on a line; the
// uint8_t base lets them stand directly as the type half of a KVIdType pair.
enum : uint8_t {
    U8 = KVATUField::Byte,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream,
    EMPTY = KVATUField::Empty
};

const KVATPTSSessionId kTs(0x00050002u, 0);

// Only the query type varies between the tests; id 7, symbol AU7 and the strikes 1.5 and 2.5 are
// fixed, and the reading tests expect exactly these values back. The description is a local, so it
// is gone once the query is returned.
Q Query(uint8_t type)
{
    const KVATI_LTI_QUERY_DESC d = {7, "AU7", 3, 1.5, 2.5};
    return Q(type, &d);
}

// The first list is taken by value and extended as a copy, so the shared constants below are never
// changed by a test that joins them.
std::vector<KVIdType> Join(std::vector<KVIdType> a, const std::vector<KVIdType>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Query types 11 and 12 are expected to write just these two fields; type 13 adds the three of
// kQueryRange after them.
const std::vector<KVIdType> kQueryHead = {{Q::AUCTION_ID, U32}, {Q::AUCTION_SYMBOL, TEXT}};
const std::vector<KVIdType> kQueryRange = {
    {Q::OPTION_TYPE, U32}, {Q::LOWER_STRIKE_PRICE, DEC}, {Q::UPPER_STRIKE_PRICE, DEC}};

// A strike list of the given prices as one field.
struct Strikes : ListField {
    explicit Strikes(std::vector<double> prices) : ListField(KVATPLTIStrikePriceList::STRIKE_PRICE_LIST, Of(prices)) {}
    static std::vector<KVATPField> Of(const std::vector<double>& prices)
    {
        std::vector<KVATPField> out;
        for (double p : prices)
            out.push_back(KVATPField::Decimal(KVATPLTIStrikePriceList::STRIKE_PRICE, p));
        return out;
    }
};

}  // namespace

// Compares the ids and wire types of each body in order, so a field that moves, or one that is
// missing, fails the row. An empty status text is not written at all: the fourth row has CMDSTATUS
// but no STATUSTEXT.
TEST(LTIQueryMessage, ConstructorsWriteTheirFieldsInOrder)
{
    const KVATPStatusInfo status(3, "why");
    const struct {
        const char* what;
        std::unique_ptr<M> m;
        std::vector<KVIdType> fields;
    } rows[] = {
        {"request of a strike query", std::unique_ptr<M>(new M(Query(11), "S1", kTs, 12)),
         Join({{R::TS_SESSION_LIST, LIST}, {R::SESSIONID, TEXT}, {R::TS_ID, U32}, {R::ROUTE_TYPE, U8}, {R::CMD, U32}},
              kQueryHead)},
        {"request of a limit order book", std::unique_ptr<M>(new M(Query(13), "S1", kTs, 12)),
         Join(Join({{R::TS_SESSION_LIST, LIST},
                    {R::SESSIONID, TEXT},
                    {R::TS_ID, U32},
                    {R::ROUTE_TYPE, U8},
                    {R::CMD, U32}},
                   kQueryHead),
              kQueryRange)},
        {"answer", std::unique_ptr<M>(new M(17, Query(12), status, "S1", kTs, 12)),
         Join({{R::TS_ID, U32},
               {R::ROUTE_TYPE, U8},
               {R::DESTINATION, U8},
               {R::TS_SESSION_LIST, LIST},
               {R::CMD, U32},
               {KVATPStatusInfo::CMDSTATUS, I32},
               {KVATPStatusInfo::STATUSTEXT, TEXT}},
              kQueryHead)},
        {"answer with an empty status text",
         std::unique_ptr<M>(new M(18, Query(11), KVATPStatusInfo(0, ""), nullptr, kTs, 12)),
         Join({{R::TS_ID, U32},
               {R::ROUTE_TYPE, U8},
               {R::DESTINATION, U8},
               {R::TS_SESSION_LIST, LIST},
               {R::CMD, U32},
               {KVATPStatusInfo::CMDSTATUS, I32}},
              kQueryHead)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(M::MESSAGE_TYPE, r.m->GetType());
        EXPECT_EQ(KVATPMessage::ROUTABLE, r.m->GetFlags());
        EXPECT_EQ(r.fields, BodyIdsAndTypes(*r.m));
    }
    // Every request carries the query command, the answers their own, and no
    // answer the session id.
    M request(Query(12), "S1", kTs, 12);
    // Index 4 is the command in both layouts, although the four fields before it differ between a
    // request and an answer.
    EXPECT_EQ("5", WrittenOf(request.GetByteStream())[4].value);
    M answer(17, Query(12), status, "S1", kTs, 12);
    EXPECT_EQ("17", WrittenOf(answer.GetByteStream())[4].value);
    EXPECT_EQ(nullptr, Received<M>(answer).GetSessionId());
    // A request needs its session id, so null throws; an answer takes null, as the last row above
    // does, because it never writes one.
    EXPECT_THROW(M(Query(11), nullptr, kTs, 12), KVATUException);
}

TEST(LTIQueryMessage, AnAnswerReadsBackItsCommandStatusQueryAndResult)
{
    M sent(17, Query(13), KVATPStatusInfo(3, "why"), "S1", kTs, 12);
    // The result list is no constructor argument: it is appended to the finished answer, and the
    // receiver finds it behind the query fields.
    sent << Strikes({1.5, 2.5});
    Received<M> in(sent);
    EXPECT_EQ(17u, in.GetCmd());
    EXPECT_EQ(3u, in.GetStatus()->getState());
    EXPECT_EQ("why", in.GetStatus()->getText().std());
    EXPECT_EQ(0, in.GetQueryType());  // the type does not travel
    EXPECT_EQ(7u, in.GetQuery()->getAuctionId());
    EXPECT_EQ("AU7", in.GetQuery()->getAuctionSymbol().std());
    EXPECT_EQ(2.5, in.GetQuery()->getUpperStrikePrice());
    ASSERT_NE(nullptr, in.GetResult());
    EXPECT_EQ(2u, in.GetResult()->entries());
    EXPECT_TRUE(in.IsLastMessage());
    EXPECT_EQ(12u, in.GetTsId());
    EXPECT_TRUE(kTs == in.GetTsSessionId());

    M bare(17, Query(11), KVATPStatusInfo(0, ""), "S1", kTs, 12);
    // The flag marks an answer with more to follow. It is set here without a list, which shows
    // that the flag and the result are read independently of each other.
    bare.SetContinuedFlag();
    Received<M> continued(bare);
    EXPECT_FALSE(continued.IsLastMessage());
    EXPECT_EQ(nullptr, continued.GetResult());
}

TEST(LTIQueryMessage, TheFirstReadableListFixesTheKindOfTheResult)
{
    // An empty list still counts as a result: the first row expects a result of this kind with 0
    // entries, not null, and the strikes after it are not added.
    const ListField probabilities(KVATPLTIProbabilityList::PROBABILITY_LIST, {});
    const Strikes strikes({1.0, 2.0});
    const struct {
        const char* what;
        std::vector<KVATPField> body;
        int kind;  // 0: no result
        unsigned int entries;
    } rows[] = {
        {"probabilities, then strikes", {probabilities, strikes}, KVATPLTIProbabilityList::QUERY_TYPE, 0},
        {"strikes, then probabilities", {strikes, probabilities}, KVATPLTIStrikePriceList::QUERY_TYPE, 2},
        {"strikes twice", {strikes, strikes}, KVATPLTIStrikePriceList::QUERY_TYPE, 2},
        {"a list field that is not a list, then strikes",
         {KVATPField::UInt32(KVATPLTILimitOrderBookList::LIMIT_ORDER_BOOK_LIST, 4u), strikes},
         KVATPLTIStrikePriceList::QUERY_TYPE,
         2},
        {"no list", {KVATPField::UInt32(R::CMD, 17u)}, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        BuiltFrom<M> m(r.body);
        const KVATPLTIQueryResult* result = m.GetResult();
        // Asserts that presence matches before the pointer is used. For two lists of the same kind
        // the count stays at 2, not 4, since the second list is not merged into the first.
        ASSERT_EQ(r.kind != 0, result != nullptr);
        if (result != nullptr) {
            EXPECT_EQ(r.kind, result->getQueryType());
            EXPECT_EQ(r.entries, result->entries());
        }
    }
}

TEST(LTIQueryMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    const std::unique_ptr<KVReceivedFields> every = EveryWireType(R::CMD);
    for (const KVATPField& f : every->fields()) {
        SCOPED_TRACE(int(f.TypeByte()));
        BuiltFrom<M> m({f});
        // The range test relies on the numeric order of the wire type constants, with the number
        // types lying between Int16 and DateTime. The byte types fall outside it, so a command
        // sent as a byte reads as 0.
        const bool number = f.Type() >= KVATUField::Int16 && f.Type() <= KVATUField::DateTime;
        EXPECT_EQ(number, m.GetCmd() != 0);
        EXPECT_EQ(nullptr, m.GetResult());
        EXPECT_TRUE(m.IsLastMessage());
    }
    for (uint16_t id : {KVATPLTIStrikePriceList::STRIKE_PRICE_LIST, KVATPLTIProbabilityList::PROBABILITY_LIST,
                        KVATPLTILimitOrderBookList::LIMIT_ORDER_BOOK_LIST}) {
        const std::unique_ptr<KVReceivedFields> lists = EveryWireType(id);
        for (const KVATPField& f : lists->fields()) {
            SCOPED_TRACE(testing::Message() << std::hex << id << " as " << int(f.TypeByte()));
            BuiltFrom<M> m({f});
            // Just the ByteStream form opens as a list; the same id with another type leaves the
            // result null.
            EXPECT_EQ(f.TypeByte() == KVATUField::ByteStream, m.GetResult() != nullptr);
        }
    }
}

TEST(LTIQueryMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    M sent(17, Query(11), KVATPStatusInfo(0, ""), "S1", kTs, 12);
    sent << Strikes({1.0, 2.0, 3.0});
    Received<M> m(sent);
    ASSERT_EQ(3u, m.GetResult()->entries());
    EXPECT_TRUE(m.IsLastMessage());
    // Setting the flag changes a message that has already been decoded, so the getters after it
    // have to show the new flag beside the old values.
    m.SetContinuedFlag();
    ASSERT_NE(nullptr, m.GetResult());
    EXPECT_EQ(3u, m.GetResult()->entries());
    EXPECT_FALSE(m.IsLastMessage());
    EXPECT_EQ(17u, m.GetCmd());
    // A further pass must replace the earlier result: appending to it would give 6 entries in
    // place of 3.
    m.GetFieldData();
    EXPECT_EQ(3u, m.GetResult()->entries());
    EXPECT_EQ(7u, m.GetQuery()->getAuctionId());
}

TEST(LTIQueryMessage, AReceivedMessageOfTheTypeIsAPlainRoutableMessage)
{
    M sent(17, Query(11), KVATPStatusInfo(0, ""), "S1", kTs, 12);
    sent << Strikes({1.0});
    std::unique_ptr<R> in = RoundTrip<R>(sent);
    ASSERT_NE(nullptr, in);
    // The type has no factory in the registry, so reception falls back to the routable class. Code
    // that wants the query getters has to create the object through CreateInstance itself.
    EXPECT_EQ(nullptr, dynamic_cast<M*>(in.get()));
    EXPECT_EQ(47, in->GetType());
    EXPECT_EQ(12u, in->GetTsId());
    EXPECT_EQ(nullptr, KVATPProtocol::Instance().MessageFactory(M::MESSAGE_TYPE));

    std::unique_ptr<KVATUMessage> own(M::CreateInstance(47));
    EXPECT_NE(nullptr, dynamic_cast<M*>(own.get()));
    // CreateInstance takes just its own type number, 47; for 46 it throws before there is anything
    // to delete.
    const KVThrown e = ErrorOf([] { delete M::CreateInstance(46); });
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [46] Expecting [47]", e.text);
}

TEST(LTIQueryMessage, Descriptions)
{
    M request(Query(11), "S1", kTs, 12);
    M answer(17, Query(11), KVATPStatusInfo(0, ""), nullptr, kTs, 12);
    // A route type of 5 is neither a request nor an answer here, so the command 17 is not turned
    // into a name and Level2 has a gap where it would stand.
    BuiltFrom<M> other({KVATPField::Byte(R::ROUTE_TYPE, 5), KVATPField::UInt32(R::CMD, 17u)});
    const std::string query = KVATPNameMap::UserCommandToString(M::QUERY_COMMAND);
    const std::string accepted = KVATPNameMap::SystemCommandToString(17);
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, query},
        {&request, KVATUMessage::Level2, "Unknown " + query + " Session S1"},
        {&answer, KVATUMessage::Level1, accepted},
        {&answer, KVATUMessage::Level2, "Unknown " + accepted + " Session unknown"},
        {&other, KVATUMessage::Level1, "Unexpected route type"},
        {&other, KVATUMessage::Level2, "Unknown  Session unknown"},
        {&answer, KVATUMessage::Level0, "Id 47"},  // no registered name
    });
}

TEST(LTIQueryMessage, CutBodiesAreSafe)
{
    M sent(17, Query(13), KVATPStatusInfo(3, "why"), "S1", kTs, 12);
    sent << Strikes({1.0, 2.0});
    sent.SetContinuedFlag();
    // Nothing is expected of the values, as they depend on where the body was cut; the point is
    // that each getter returns. The result is the one pointer followed, so it is tested for null
    // first.
    ForEachCutBody<M>(sent, [](M& m) {
        m.GetCmd();
        m.GetStatus();
        m.GetQuery();
        if (const KVATPLTIQueryResult* r = m.GetResult())
            r->entries();
        m.IsLastMessage();
        DescribeAtEveryLevel(m);
    });
}
