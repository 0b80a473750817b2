/*
 * Pins the exact fields a post quote message writes for commands 21 to 25, then what a receiver
 * reads back from them. The building tests compare a message body, field by field and in order,
 * with lists joined from Head, kCommon and a tail that depends on the command. The decoding tests
 * pass a message through RoundTrip, or feed one hand-made fields, and read it through GetQuote and
 * the two order information getters. Tests that need a filled quote take it from their own local
 * KVDealingSamples, so a change made in one test does not reach another.
 */
#include "protocol/trading/post_quote_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading-data/repo_desc.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "support/dealing_samples.h"
#include "support/dealing_test_support.h"
#include "support/error_test_support.h"
#include "support/member_table_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KVATPPostQuoteMessage P;
typedef KVATPDDFields F;

// Both halves are non-zero, which goes with the "{2}" session list in Head; the register tests use
// a zero second half and expect "{1}". The level 3 description shows the halves in decimal:
// 0x00050002 is 5 * 65536 + 2 = 327682, and 0x00500002 is 80 * 65536 + 2 = 5242882.
const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

// Wire types as the expected lists spell them. An expected field states its type beside its id and
// its value as text, so a price is given as DEC with "100.25" and an id as U32 with "31".
enum : uint8_t {
    U8 = KVATUField::Byte,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

// The routing fields of a post, then CMD.
std::vector<KVWritten> Head(unsigned int command)
{
    // The expected lists are compared as vectors, so the order here is part of the check. "S1" and
    // "12" repeat the session id and system id that the tests pass to the constructor; a test that
    // passes others needs its own head.
    return {{KVATPRoutableMessage::TS_SESSION_LIST, LIST, "{2}"},
            {KVATPRoutableMessage::SESSIONID, TEXT, "S1"},
            {KVATPRoutableMessage::TS_ID, U32, "12"},
            {KVATPRoutableMessage::ROUTE_TYPE, U8, "1"},
            {F::CMD, U32, std::to_string(command)}};
}

// The sample quote's fields that every command writes.
const std::vector<KVWritten> kCommon = {
    {F::ID, U32, "31"},
    {F::INSTNAME, TEXT, "UST10Y"},
    {F::SIZE, DEC, "5"},
    {F::TRADE_PREF, U32, "520"},
    {F::USERNAME, TEXT, "ann"},
    {F::REQUESTOR_NAME, TEXT, "req"},
    {F::ORIGINATOR_NAME, TEXT, "orig"},
    {F::ALLOCATION_INFO, TEXT, "alloc"},
    {F::ORDER_INFO_TYPE, U32, "8"},
    {KVATPTSwapDescInfo::TSWAP_RATIO, DEC, "1.5"},
    {KVATPTSwapDescInfo::LOCK_PRICE, DEC, "2.5"},
    {KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, DEC, "3.5"},
    {KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, DEC, "4.5"},
};

}  // namespace

// ---------------------------------------------------------------- building

TEST(PostQuoteMessage, GoldenQuoteAndResponseCommands)
{
    // The commands fall into two groups that share the first 18 fields, 5 from Head and 13 from
    // kCommon. Commands 21 to 23 add 8 fields and end at 26; commands 24 and 25 add 5 and end at
    // 23.
    KVDealingSamples samples;
    const std::vector<KVWritten> quoteFields = {{F::REQUEST_ID, U32, "32"},    {F::ACTION_TYPE, U8, "15"},
                                                {F::ASK_PRICE, DEC, "100.25"}, {F::BID_PRICE, DEC, "99.5"},
                                                {F::SPREAD, DEC, "0.75"},      {F::TIMELIMIT, U32, "30"},
                                                {F::TIMEREMAINING, U32, "20"}, {F::RFQ_ID, U32, "33"}};
    // A response is not a shortened quote tail: RFQ_ID moves from last to first, ACTION_TYPE moves
    // to the end, and the request id and both times are left out.
    const std::vector<KVWritten> responseFields = {{F::RFQ_ID, U32, "33"},
                                                   {F::ASK_PRICE, DEC, "100.25"},
                                                   {F::BID_PRICE, DEC, "99.5"},
                                                   {F::SPREAD, DEC, "0.75"},
                                                   {F::ACTION_TYPE, U8, "15"}};
    for (unsigned int command : {21u, 22u, 23u}) {
        // Names the command in a failure report, since the same assertions run once for each
        // command.
        SCOPED_TRACE(command);
        P m(command, &samples.quote, "S1", kTs, 12);
        EXPECT_EQ(KVJoined(KVJoined(Head(command), kCommon), quoteFields), KVBodyOf(m));
        EXPECT_NE(0, m.GetFlags() & KVATPMessage::ROUTABLE);
    }
    for (unsigned int command : {24u, 25u}) {
        SCOPED_TRACE(command);
        P m(command, &samples.quote, "S1", kTs, 12);
        EXPECT_EQ(KVJoined(KVJoined(Head(command), kCommon), responseFields), KVBodyOf(m));
    }
}

TEST(PostQuoteMessage, NumbersAreWrittenAtZeroAndTextsOnlyWhenSet)
{
    // Everything but the instrument is zero or null. Numbers still go out as "0", while the null
    // texts and the order information leave no field at all, so the body has 5 + 12 = 17 fields.
    // The instrument has to be set because a null one is refused.
    KVATI_DD_QUOTE_DESC q = {};
    q.instrument = "I";
    P m(21, &q, "S1", kTs, 12);
    EXPECT_EQ(KVJoined(Head(21), {{F::ID, U32, "0"},
                                  {F::INSTNAME, TEXT, "I"},
                                  {F::SIZE, DEC, "0"},
                                  {F::TRADE_PREF, U32, "0"},
                                  {F::REQUEST_ID, U32, "0"},
                                  {F::ACTION_TYPE, U8, "0"},
                                  {F::ASK_PRICE, DEC, "0"},
                                  {F::BID_PRICE, DEC, "0"},
                                  {F::SPREAD, DEC, "0"},
                                  {F::TIMELIMIT, U32, "0"},
                                  {F::TIMEREMAINING, U32, "0"},
                                  {F::RFQ_ID, U32, "0"}}),
              KVBodyOf(m));
}

TEST(PostQuoteMessage, RequestorOrderInformationAndTheirConditions)
{
    // The copy keeps the sample's other texts, so what disappears below comes from the three
    // changes. With DD_VOICE as the preference, the requestor and originator names are dropped
    // although both are still set. With a null orderInfo, the order information type is dropped
    // too, even though it names a treasury swap.
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC q = samples.quote;
    q.preferences = DD_VOICE;
    q.orderInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    q.orderInfo = nullptr;
    const std::set<uint16_t> absent = {F::REQUESTOR_NAME, F::ORIGINATOR_NAME, F::ORDER_INFO_TYPE};
    for (uint16_t id : BodyIds(P(24, &q, "S1", kTs, 12)))
        EXPECT_EQ(0u, absent.count(id)) << std::hex << id;

    // orderInfo carries no type of its own, so orderInfoType has to change together with the
    // pointer.
    q.orderInfoType = KVATI_ORDER_INFO_BELLAM_REPO;
    q.orderInfo = &samples.repo;
    // Positions 11 to 16 hold the repo part because DD_VOICE is still set: 5 routing fields, then
    // ID, INSTNAME, SIZE, TRADE_PREF, USERNAME and ALLOCATION_INFO make 11. With the requestor and
    // originator names present, it would start at 13.
    const std::vector<KVWritten> body = KVBodyOf(P(25, &q, "S1", kTs, 12));
    const std::vector<KVWritten> repo = {{F::ORDER_INFO_TYPE, U32, "11"},
                                         {KVATPRepoFields::START_DATE, U32, "20240102"},
                                         {KVATPRepoFields::END_DATE_2, U32, "20240202"},
                                         {KVATPRepoDesc::RIGHTS_OF_SUBSTITUTION, U32, "1"},
                                         {KVATPRepoDesc::ANNOTATION, TEXT, "note"},
                                         {KVATPRepoDesc::DD_REPO_ATTRIBUTES, U32, "6"}};
    // Behind the allocation, before the response fields.
    EXPECT_EQ(repo, std::vector<KVWritten>(body.begin() + 11, body.begin() + 17));
}

TEST(PostQuoteMessage, MissingArgumentsAndUnknownCommandsAreRefused)
{
    // The constructor is expected to throw, so each case builds a message and drops it. Commands
    // 20 and 26 lie just outside the accepted range of 21 to 25. A missing session id gives the
    // shorter text "Bad parameters for message", and a NaN has its own code, 10019, instead of
    // 20006.
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC nameless = samples.quote;
    nameless.instrument = nullptr;
    KVATI_DD_QUOTE_DESC nan = samples.quote;
    nan.spread = std::numeric_limits<double>::quiet_NaN();
    ExpectRefusals({
        {"no quote", [] { P(21, nullptr, "S1", kTs, 12); }, 20006, "Bad parameters for post quote message"},
        {"no instrument", [&] { P(21, &nameless, "S1", kTs, 12); }, 20006, "Bad parameters for post quote message"},
        {"no session", [&] { P(21, &samples.quote, nullptr, kTs, 12); }, 20006, "Bad parameters for message"},
        {"command 26", [&] { P(26, &samples.quote, "S1", kTs, 12); }, 20006,
         "Unknown cmd for post quote message: [26]"},
        {"command 20", [&] { P(20, &samples.quote, "S1", kTs, 12); }, 20006,
         "Unknown cmd for post quote message: [20]"},
        {"NaN spread", [&] { P(21, &nan, "S1", kTs, 12); }, 10019, "is NaN [65456]"},
    });
}

// ---------------------------------------------------------------- decoding

TEST(PostQuoteMessage, AQuoteRoundTripsThroughTheCatalogue)
{
    // Command 21 is used because its tail carries the request id and both times, which a response
    // leaves out; with 24 or 25 those comparisons would fail.
    KVDealingSamples samples;
    P sent(21, &samples.quote, "S1", kTs, 12);
    std::unique_ptr<P> m = RoundTrip<P>(sent);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(21u, m->GetCmd());
    EXPECT_EQ(12u, m->GetTsId());
    EXPECT_TRUE(m->GetTsSessionId() == kTs);
    KVATI_DD_QUOTE_DESC* q = m->GetQuote();
    ASSERT_NE(nullptr, q);
    // The prices and the size are compared without a tolerance. Sample values such as 100.25, 99.5
    // and 0.75 are exact in binary, so a round trip has no rounding to excuse.
    const KVATI_DD_QUOTE_DESC& e = samples.quote;
    EXPECT_EQ(e.quoteId, q->quoteId);
    EXPECT_EQ(e.requestId, q->requestId);
    EXPECT_STREQ("UST10Y", q->instrument);
    EXPECT_EQ(e.preferences, q->preferences);
    EXPECT_EQ(e.size, q->size);
    EXPECT_EQ(e.askPrice, q->askPrice);
    EXPECT_EQ(e.bidPrice, q->bidPrice);
    EXPECT_EQ(e.timeLimit, q->timeLimit);
    EXPECT_EQ(e.timeRemaining, q->timeRemaining);
    EXPECT_EQ(e.actionType, q->actionType);
    EXPECT_EQ(e.rfqId, q->rfqId);
    EXPECT_EQ(e.spread, q->spread);
    EXPECT_STREQ("ann", q->userName);
    EXPECT_STREQ("req", q->requestorName);
    EXPECT_STREQ("orig", q->originatorName);
    EXPECT_STREQ("alloc", q->allocationInfo);
    // What a post does not carry.
    EXPECT_EQ(nullptr, q->owner);
    EXPECT_EQ(0, q->creationTime);
    EXPECT_EQ(0, q->instrumentClassification);
    // The type is asserted before the cast because orderInfo is an untyped pointer: reading it as
    // a treasury swap is valid only when the type says so.
    ASSERT_EQ(unsigned{KVATI_ORDER_INFO_TREASURY_SWAP}, q->orderInfoType);
    const KVATI_TSWAP_DESC* tswap = static_cast<const KVATI_TSWAP_DESC*>(q->orderInfo);
    ASSERT_NE(nullptr, tswap);
    EXPECT_EQ(2.5, tswap->lockPrice);
    EXPECT_EQ(4.5, tswap->currentLockPrice);
    // The same information can also be reached from the message itself. The getter that matches
    // the order information type answers, and the other one gives null.
    ASSERT_NE(nullptr, m->getTSwapDescInfo());
    EXPECT_EQ(3.5, m->getTSwapDescInfo()->getCurrentTSwapRatio());
    EXPECT_EQ(nullptr, m->getRepoDescInfo());
}

TEST(PostQuoteMessage, ARepoQuoteFillsTheSameRepoStructOnEveryCall)
{
    // A caller may keep the orderInfo pointer between calls. The second GetQuote has to return the
    // same address, not a newly made struct.
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC q = samples.quote;
    q.orderInfoType = KVATI_ORDER_INFO_BELLAM_REPO;
    q.orderInfo = &samples.repo;
    P sent(24, &q, "S1", kTs, 12);
    std::unique_ptr<P> m = RoundTrip<P>(sent);
    KVATI_DD_QUOTE_DESC* first = m->GetQuote();
    ASSERT_NE(nullptr, first);
    void* repo = first->orderInfo;
    ASSERT_NE(nullptr, repo);
    EXPECT_EQ(20240202u, static_cast<KVATI_BELLAM_REPO_DESC*>(repo)->endDate);
    EXPECT_STREQ("note", static_cast<KVATI_BELLAM_REPO_DESC*>(repo)->annotation);
    EXPECT_EQ(repo, m->GetQuote()->orderInfo);
    ASSERT_NE(nullptr, m->getRepoDescInfo());
    EXPECT_EQ(nullptr, m->getTSwapDescInfo());
}

TEST(PostQuoteMessage, AMessageWithoutFieldsHasNoQuote)
{
    // A message made by CreateInstance has no fields yet, and a missing quote is reported as null,
    // not as a quote full of zeros. The numbers given to CreateInstance are message types, not
    // commands: this class accepts 22 and refuses 23, although both are also valid commands.
    std::unique_ptr<KVATUMessage> made(P::CreateInstance(P::MESSAGE_TYPE));
    // The cast only borrows the object; made still owns it and deletes it.
    P* m = dynamic_cast<P*>(made.get());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, m->GetQuote());
    EXPECT_EQ(0u, m->GetCmd());
    EXPECT_EQ(nullptr, m->getTSwapDescInfo());
    // The unique_ptr is there for the case where nothing is thrown: the new message is then freed,
    // and the comparison below reports the failure.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage>(P::CreateInstance(23)); });
    EXPECT_EQ(20002, e.code) << e;
    EXPECT_EQ("Invalid message type [23] Expecting [22]", e.text);
}

TEST(PostQuoteMessage, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    // The table covers the plain members of the quote. CMD is read from the message, and the order
    // information type decides which struct is filled, so these two are checked separately below.
    KVExpectMembersAbsentUnlessTheirWireType<P>(F::QuoteTable(), F::CMD, 21, [](P& m) { return m.GetQuote(); });
    // The wire types that may be read as a number. A field that arrives with another type has to
    // read as "0".
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    ExpectWrongTypesReadAsAbsent<P>(
        P::MESSAGE_TYPE,
        {{F::CMD, numbers, [](P& m) { return std::to_string(m.GetCmd()); }, "0"},
         {F::ORDER_INFO_TYPE, numbers, [](P& m) { return std::to_string(m.GetQuote()->orderInfoType); }, "0"}});
    // A type-8 information then any field of a treasury-swap id.
    for (const KVTypedField& t : FieldsOfEachType(KVATPTSwapDescInfo::LOCK_PRICE)) {
        SCOPED_TRACE(t.name);
        // The type field comes first, so the information is known to be a treasury swap when the
        // lock price arrives. A lock price of the wrong type still leaves a struct behind, holding
        // 0.0; only the Decimal field brings its 7.5 through.
        std::unique_ptr<P> m = KVReceivedRoutable<P>({KVATPField::UInt32(F::ORDER_INFO_TYPE, 8), t.field});
        const KVATI_TSWAP_DESC* tswap = static_cast<const KVATI_TSWAP_DESC*>(m->GetQuote()->orderInfo);
        ASSERT_NE(nullptr, tswap);
        EXPECT_EQ(t.field.Type() == KVATUField::Decimal ? 7.5 : 0.0, tswap->lockPrice);
    }
}

TEST(PostQuoteMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    // The first GetQuote makes sure that a decoded quote exists before the append. Field 0x7001 is
    // not one the quote uses, so the second decode has to give the same values from a body that is
    // one field longer.
    KVDealingSamples samples;
    P sent(21, &samples.quote, "S1", kTs, 12);
    std::unique_ptr<P> m = RoundTrip<P>(sent);
    ASSERT_NE(nullptr, m->GetQuote());
    *m << KVATPField::UInt32(0x7001, 5);
    m->GetFieldData();
    // The quote is fetched again here; a pointer from before the append is not relied on.
    const KVATI_DD_QUOTE_DESC* q = m->GetQuote();
    ASSERT_NE(nullptr, q);
    EXPECT_STREQ("UST10Y", q->instrument);
    EXPECT_EQ(33u, q->rfqId);
    EXPECT_EQ(1.5, static_cast<const KVATI_TSWAP_DESC*>(q->orderInfo)->tswapRatio);
    // Decoding must leave the stored fields alone: the body is the one that was sent, plus the
    // appended field at the end.
    EXPECT_EQ(KVJoined(KVBodyOf(sent), {{0x7001, U32, "5"}}), KVBodyOf(*m));
}

TEST(PostQuoteMessage, DamagedFramesAreSafe)
{
    // Values read from a damaged frame are not compared, since they depend on the damage. The
    // callback follows the text pointers and formats the message, so a pointer to memory that is
    // gone would be touched here. GetQuote may return null, hence the test before use.
    KVDealingSamples samples;
    P sent(21, &samples.quote, "S1", kTs, 12);
    ExpectDamagedFramesAreSafe<P>(FrameOf(sent), [](P& m) {
        if (const KVATI_DD_QUOTE_DESC* q = m.GetQuote()) {
            TextOrNull(q->instrument);
            TextOrNull(q->userName);
        }
        m.getTSwapDescInfo();
        m.getRepoDescInfo();
        DescribeAtEveryLevel(m);
    });
}

TEST(PostQuoteMessage, Descriptions)
{
    // The action type selects the level 2 wording. Flag 15 is two-way and prints both prices, bid
    // first: "bid at 99.5, ask at 100.25". The one-way ask, flag 12, prints just the ask price,
    // 100.25. Command 24 with a plain bid prints nothing but the command name.
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC oneWay = samples.quote;
    oneWay.actionType = KVATI_ACTION_DD_ASK;
    KVATI_DD_QUOTE_DESC plain = samples.quote;
    plain.actionType = KVATI_ACTION_BID;
    P twoWay(21, &samples.quote, "S1", kTs, 12);
    P ask(22, &oneWay, "S1", kTs, 12);
    P other(24, &plain, "S1", kTs, 12);
    const std::string submit = KVATPNameMap::UserCommandToString(21);
    // Copied into a std::string at once, because the pointer from c_str() is good only as long as
    // the object it came from.
    const std::string prefs = KVATPNameMap::RFQPreferenceToString(samples.quote.preferences, false).c_str();
    ExpectDescriptions({
        {&twoWay, KVATUMessage::Level1, submit},
        {&twoWay, KVATUMessage::Level2,
         submit + " " + KVATPNameMap::OrderFlagToString(15) + " UST10Y 5 bid at 99.5, ask at 100.25 " + prefs},
        {&ask, KVATUMessage::Level2,
         std::string(KVATPNameMap::UserCommandToString(22)) + " " + KVATPNameMap::OrderFlagToString(12) +
             " UST10Y 5 at 100.25 " + prefs},
        {&other, KVATUMessage::Level2, KVATPNameMap::UserCommandToString(24)},
        {&twoWay, KVATUMessage::Level3, "TS Post S1 TS:12 Id:327682:5242882"},
        {&twoWay, KVATUMessage::Level0, "Post Quote"},
    });
}
