/*
 * Pins the fields of a post RFQ message and the request that a receiver rebuilds from them. The
 * building tests compare whole bodies in order, starting from Head, and show which parts vanish
 * when their source is null or the preference rules them out. The decoding tests go through
 * RoundTrip and GetRFQ, with Counterparties turning the decoded id array into a vector that can be
 * compared. Much of the attention goes to the repeated LE_ID field, which has to be collected
 * afresh on each decode.
 */
#include "protocol/trading/post_rfq_message.h"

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

#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// P and F also exist in the post quote tests with P naming another class. The unnamed namespace
// keeps these names local, so both sources can be linked into one program.
typedef KVATPPostRFQMessage P;
typedef KVATPDDFields F;

// The level 3 description at the end prints these halves in decimal, as 327682 and 5242882.
const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

// A type stands beside the id and the text of each expected field: the size is DEC with "10",
// while the time limit is U32 with "60".
enum : uint8_t {
    U8 = KVATUField::Byte,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

// The five fields in front of the request, in the order they are written. The command is the last
// of them, so the fields of the request start at position 5.
std::vector<KVWritten> Head(unsigned int command)
{
    return {{KVATPRoutableMessage::TS_SESSION_LIST, LIST, "{2}"},
            {KVATPRoutableMessage::SESSIONID, TEXT, "S1"},
            {KVATPRoutableMessage::TS_ID, U32, "12"},
            {KVATPRoutableMessage::ROUTE_TYPE, U8, "1"},
            {F::CMD, U32, std::to_string(command)}};
}

std::vector<uint32_t> Counterparties(const KVATI_DD_REQUEST_DESC& r)
{
    // A null array counts as empty whatever numCounterparties says, so the count is not used
    // without an array behind it. The result is a copy, which stays usable when the message
    // decodes again.
    return r.counterparties ? std::vector<uint32_t>(r.counterparties, r.counterparties + r.numCounterparties)
                            : std::vector<uint32_t>();
}

}  // namespace

// ---------------------------------------------------------------- building

TEST(PostRFQMessage, GoldenRequest)
{
    // Every optional part is present here: 5 fields from Head and 28 from the request, 33 in all.
    // The three counterparties are written as three LE_ID fields in array order, with no field for
    // their count. Beyond that, the order information type comes directly before the repo fields
    // it announces.
    KVDealingSamples samples;
    P m(18, &samples.request, "S1", kTs, 12);
    EXPECT_EQ(KVJoined(Head(18), {{F::ID, U32, "51"},
                                  {F::REQUEST_ID, U32, "52"},
                                  {F::INSTNAME, TEXT, "UST10Y"},
                                  {F::SIZE, DEC, "10"},
                                  {F::MIN_SIZE, DEC, "2"},
                                  {F::ACTION_TYPE, U8, "16"},
                                  {F::ASK_PRICE, DEC, "101"},
                                  {F::BID_PRICE, DEC, "99"},
                                  {F::ASK_RESERVE_PRICE, DEC, "102"},
                                  {F::BID_RESERVE_PRICE, DEC, "98"},
                                  {F::MIN_PRICES, U32, "3"},
                                  {F::TIMELIMIT, U32, "60"},
                                  {F::TRADE_PREF, U32, "520"},
                                  {F::WEXA_SPREAD, DEC, "0.5"},
                                  {F::QUERYINSTCLASS, TEXT, "GOVT"},
                                  {F::LE_ID, U32, "41"},
                                  {F::LE_ID, U32, "42"},
                                  {F::LE_ID, U32, "43"},
                                  {F::USERNAME, TEXT, "bob"},
                                  {F::REQUESTOR_NAME, TEXT, "req"},
                                  {F::ORIGINATOR_NAME, TEXT, "orig"},
                                  {F::ALLOCATION_INFO, TEXT, "alloc"},
                                  {F::ORDER_INFO_TYPE, U32, "11"},
                                  {KVATPRepoFields::START_DATE, U32, "20240102"},
                                  {KVATPRepoFields::END_DATE_2, U32, "20240202"},
                                  {KVATPRepoDesc::RIGHTS_OF_SUBSTITUTION, U32, "1"},
                                  {KVATPRepoDesc::ANNOTATION, TEXT, "note"},
                                  {KVATPRepoDesc::DD_REPO_ATTRIBUTES, U32, "6"}}),
              KVBodyOf(m));
}

TEST(PostRFQMessage, TheFifteenLeadingFieldsAreWrittenAtZero)
{
    // The opposite extreme: an empty request with just the instrument, which may not be null. The
    // fourteen fields added below, together with CMD from Head, are the fifteen of the test's
    // name. The classification, the user names and the allocation are null and leave no field.
    KVATI_DD_REQUEST_DESC r = {};
    r.instrument = "I";
    P m(19, &r, "S1", kTs, 12);
    std::vector<KVWritten> expected = Head(19);
    // The loops group neighbours that share a type. They can't be merged further, since the list
    // has to follow the order of writing and the U32 and DEC fields alternate.
    for (uint16_t id : {F::ID, F::REQUEST_ID})
        expected.push_back({id, U32, "0"});
    expected.push_back({F::INSTNAME, TEXT, "I"});
    expected.push_back({F::SIZE, DEC, "0"});
    expected.push_back({F::MIN_SIZE, DEC, "0"});
    expected.push_back({F::ACTION_TYPE, U8, "0"});
    for (uint16_t id : {F::ASK_PRICE, F::BID_PRICE, F::ASK_RESERVE_PRICE, F::BID_RESERVE_PRICE})
        expected.push_back({id, DEC, "0"});
    for (uint16_t id : {F::MIN_PRICES, F::TIMELIMIT, F::TRADE_PREF})
        expected.push_back({id, U32, "0"});
    expected.push_back({F::WEXA_SPREAD, DEC, "0"});
    EXPECT_EQ(expected, KVBodyOf(m));
}

TEST(PostRFQMessage, OptionalPartsAndTheirConditions)
{
    // numCounterparties keeps the sample's 3 while the array becomes null, so a writer that
    // trusted the count would read through a null pointer. DD_VOICE removes the two names although
    // they are set, and a treasury swap type without its struct is left out altogether.
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC r = samples.request;
    r.preferences = DD_VOICE;
    r.counterparties = nullptr;  // a count without ids counts as none
    r.orderInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    r.orderInfo = nullptr;
    const std::set<uint16_t> absent = {F::LE_ID, F::REQUESTOR_NAME, F::ORIGINATOR_NAME, F::ORDER_INFO_TYPE};
    for (uint16_t id : BodyIds(P(18, &r, "S1", kTs, 12)))
        EXPECT_EQ(0u, absent.count(id)) << std::hex << id;

    // With the struct supplied, the same request gains its order information: the type and the
    // four swap values.
    r.orderInfo = &samples.tswap;
    // Six fields are taken from the end, as the order information closes the body: the allocation,
    // the type and four decimals. Starting at the allocation also proves that nothing stands
    // between it and the type.
    const std::vector<KVWritten> body = KVBodyOf(P(18, &r, "S1", kTs, 12));
    // The outer parentheses are needed because the preprocessor does not treat braces as grouping;
    // without them, the commas in the list would split the macro's arguments.
    EXPECT_EQ((std::vector<KVWritten>{{F::ALLOCATION_INFO, TEXT, "alloc"},
                                      {F::ORDER_INFO_TYPE, U32, "8"},
                                      {KVATPTSwapDescInfo::TSWAP_RATIO, DEC, "1.5"},
                                      {KVATPTSwapDescInfo::LOCK_PRICE, DEC, "2.5"},
                                      {KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, DEC, "3.5"},
                                      {KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, DEC, "4.5"}}),
              std::vector<KVWritten>(body.end() - 6, body.end()));
}

TEST(PostRFQMessage, MissingArgumentsAreRefused)
{
    // The two bad copies differ from the sample in one member each, so a refusal can be traced to
    // that member. A null request and a null instrument share one text, a null session id gives a
    // more general one, and the NaN is reported with 10019 instead of 20006.
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC nameless = samples.request;
    nameless.instrument = nullptr;
    KVATI_DD_REQUEST_DESC nan = samples.request;
    nan.minSize = std::numeric_limits<double>::quiet_NaN();
    ExpectRefusals({
        {"no request", [] { P(18, nullptr, "S1", kTs, 12); }, 20006, "Bad parameters for post RFQ post message"},
        {"no instrument", [&] { P(18, &nameless, "S1", kTs, 12); }, 20006, "Bad parameters for post RFQ post message"},
        {"no session", [&] { P(18, &samples.request, nullptr, kTs, 12); }, 20006, "Bad parameters for message"},
        {"NaN minimum size", [&] { P(18, &nan, "S1", kTs, 12); }, 10019, "is NaN [65453]"},
    });
}

// ---------------------------------------------------------------- decoding

TEST(PostRFQMessage, ARequestRoundTripsThroughTheCatalogue)
{
    // Command 20 is sent here, where the golden test uses 18, so a further command value is seen
    // to survive the trip.
    KVDealingSamples samples;
    P sent(20, &samples.request, "S1", kTs, 12);
    std::unique_ptr<P> m = RoundTrip<P>(sent);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(20u, m->GetCmd());
    KVATI_DD_REQUEST_DESC* r = m->GetRFQ();
    ASSERT_NE(nullptr, r);
    const KVATI_DD_REQUEST_DESC& e = samples.request;
    EXPECT_EQ(e.id, r->id);
    EXPECT_EQ(e.requestId, r->requestId);
    EXPECT_STREQ("UST10Y", r->instrument);
    EXPECT_EQ(e.preferences, r->preferences);
    EXPECT_EQ(e.size, r->size);
    EXPECT_EQ(e.minSize, r->minSize);
    EXPECT_EQ(e.askPrice, r->askPrice);
    EXPECT_EQ(e.bidPrice, r->bidPrice);
    EXPECT_EQ(e.askReservePrice, r->askReservePrice);
    EXPECT_EQ(e.bidReservePrice, r->bidReservePrice);
    EXPECT_EQ(e.minPrices, r->minPrices);
    EXPECT_EQ(e.timeLimit, r->timeLimit);
    EXPECT_EQ(e.actionType, r->actionType);
    EXPECT_EQ(e.wexaSpread, r->wexaSpread);
    EXPECT_STREQ("GOVT", r->classification);
    // The order counts as well as the content: three separate LE_ID fields have to come back as
    // one array 41, 42, 43.
    EXPECT_EQ((std::vector<uint32_t>{41, 42, 43}), Counterparties(*r));
    EXPECT_STREQ("bob", r->userName);
    EXPECT_STREQ("req", r->requestorName);
    EXPECT_STREQ("orig", r->originatorName);
    EXPECT_STREQ("alloc", r->allocationInfo);
    // The message has no field for these two members, as the golden list shows, so they come back
    // as zero and null.
    EXPECT_EQ(0u, r->timeRemaining);
    EXPECT_EQ(nullptr, r->textNotify);
    // Checked before the cast, since orderInfo could equally point to a treasury swap and the
    // pointer itself does not tell.
    ASSERT_EQ(unsigned{KVATI_ORDER_INFO_BELLAM_REPO}, r->orderInfoType);
    const KVATI_BELLAM_REPO_DESC* repo = static_cast<const KVATI_BELLAM_REPO_DESC*>(r->orderInfo);
    ASSERT_NE(nullptr, repo);
    EXPECT_EQ(20240102u, repo->startDate);
    EXPECT_STREQ("note", repo->annotation);
    EXPECT_EQ(6u, repo->attributes);
    // A second GetRFQ hands out the same struct, so a pointer taken from the first call still
    // refers to the current information.
    EXPECT_EQ(r->orderInfo, m->GetRFQ()->orderInfo);
    EXPECT_NE(nullptr, m->getRepoDescInfo());
    EXPECT_EQ(nullptr, m->getTSwapDescInfo());
}

TEST(PostRFQMessage, AMessageWithoutFieldsHasNoRequest)
{
    // Without fields, GetRFQ gives null, which callers have to test for before use. CreateInstance
    // takes the message type, 20 for this class; that 20 is also one of the commands is a
    // coincidence to keep in mind when reading the error text.
    std::unique_ptr<KVATUMessage> made(P::CreateInstance(P::MESSAGE_TYPE));
    P* m = dynamic_cast<P*>(made.get());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, m->GetRFQ());
    EXPECT_EQ(nullptr, m->getRepoDescInfo());
    // If CreateInstance returned a message instead of throwing, the unique_ptr would free it.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage>(P::CreateInstance(21)); });
    EXPECT_EQ(20002, e.code) << e;
    EXPECT_EQ("Invalid message type [21] Expecting [20]", e.text);
}

TEST(PostRFQMessage, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    // The table check handles the members that map to one field each. The three rows below cover
    // what it leaves: the command, the selector of the order information and the repeated
    // counterparty id.
    KVExpectMembersAbsentUnlessTheirWireType<P>(F::RequestTable(), F::CMD, 18, [](P& m) { return m.GetRFQ(); });
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    // An LE_ID of an unsuitable type is skipped, not stored as zero, so the count stays at 0
    // instead of becoming 1.
    ExpectWrongTypesReadAsAbsent<P>(
        P::MESSAGE_TYPE,
        {{F::CMD, numbers, [](P& m) { return std::to_string(m.GetCmd()); }, "0"},
         {F::ORDER_INFO_TYPE, numbers, [](P& m) { return std::to_string(m.GetRFQ()->orderInfoType); }, "0"},
         {F::LE_ID, numbers, [](P& m) { return std::to_string(m.GetRFQ()->numCounterparties); }, "0"}});
}

TEST(PostRFQMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    // The appended id lands behind the repo fields, far from the other three, and still joins the
    // list. If the second decode added to the first result, the list would be 41, 42, 43, 41, 42,
    // 43, 44: seven ids instead of four.
    KVDealingSamples samples;
    P sent(18, &samples.request, "S1", kTs, 12);
    std::unique_ptr<P> m = RoundTrip<P>(sent);
    ASSERT_EQ(3u, m->GetRFQ()->numCounterparties);
    *m << KVATPField::UInt32(F::LE_ID, 44);
    m->GetFieldData();
    const KVATI_DD_REQUEST_DESC* r = m->GetRFQ();
    EXPECT_EQ((std::vector<uint32_t>{41, 42, 43, 44}), Counterparties(*r)) << "one pass, not appended to the last";
    // The repo information is checked as well, because it too is rebuilt by the second pass.
    EXPECT_STREQ("note", static_cast<const KVATI_BELLAM_REPO_DESC*>(r->orderInfo)->annotation);
}

TEST(PostRFQMessage, ManyCounterpartiesAndDamagedFramesAreSafe)
{
    // The ids run from 1 to 9000, so all are different and none is zero; a lost, repeated or
    // swapped id changes the comparison. The values alone take 9000 * 4 = 36000 bytes, far more
    // than in the other tests.
    KVDealingSamples samples;
    std::vector<uint32_t> ids(9000);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<uint32_t>(i + 1);
    KVATI_DD_REQUEST_DESC r = samples.request;
    r.numCounterparties = static_cast<uint32_t>(ids.size());
    // The request borrows the vector's storage. The vector is not resized after this line, so the
    // pointer stays valid.
    r.counterparties = ids.data();
    P many(18, &r, "S1", kTs, 12);
    std::unique_ptr<P> in = RoundTrip<P>(many);
    EXPECT_EQ(ids, Counterparties(*in->GetRFQ()));

    P sent(18, &samples.request, "S1", kTs, 12);
    // Counterparties copies each id, so a count that does not match its array would make it read
    // beyond the end. The results are dropped, since the damage decides what they are.
    ExpectDamagedFramesAreSafe<P>(FrameOf(sent), [](P& m) {
        if (const KVATI_DD_REQUEST_DESC* q = m.GetRFQ()) {
            Counterparties(*q);
            TextOrNull(q->classification);
        }
        DescribeAtEveryLevel(m);
    });
}

TEST(PostRFQMessage, Descriptions)
{
    // Level 2 follows the action type. Flag 16 is two-way and prints "buy at 99, sell at 101",
    // where the buy price is bidPrice and the sell price is askPrice. Flag 13, the one-way buy,
    // prints bidPrice alone as "at 99".
    KVDealingSamples samples;
    KVATI_DD_REQUEST_DESC buy = samples.request;
    buy.actionType = KVATI_ACTION_DD_BUY;
    P twoWay(18, &samples.request, "S1", kTs, 12);
    P oneWay(20, &buy, "S1", kTs, 12);
    const std::string submit = KVATPNameMap::UserCommandToString(18);
    const std::string prefs = KVATPNameMap::RFQPreferenceToString(samples.request.preferences, false).c_str();
    ExpectDescriptions({
        {&twoWay, KVATUMessage::Level1, submit},
        {&twoWay, KVATUMessage::Level2,
         submit + " " + KVATPNameMap::OrderFlagToString(16) + " UST10Y 10 buy at 99, sell at 101 " + prefs},
        {&oneWay, KVATUMessage::Level2,
         std::string(KVATPNameMap::UserCommandToString(20)) + " " + KVATPNameMap::OrderFlagToString(13) +
             " UST10Y 10 at 99 " + prefs},
        {&twoWay, KVATUMessage::Level3, "TS Post S1 TS:12 Id:327682:5242882"},
        {&twoWay, KVATUMessage::Level0, "Post RFQ"},
    });
}
