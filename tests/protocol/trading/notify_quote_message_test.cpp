#include "protocol/trading/notify_quote_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/status_info.h"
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

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KVATPNotifyQuoteMessage N;
typedef KVATPDDFields F;
typedef KVATPDDOwner W;

enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TIME = KVATUField::DateTime,
    TEXT = KVATUField::String,
    BUF = KVATUField::Buffer,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

// TS_ID, ROUTE_TYPE 2 and DESTINATION, then the sample quote's common fields.
std::vector<KVWritten> Common(unsigned int command)
{
    return {{KVATPRoutableMessage::TS_ID, U32, "12"},
            {KVATPRoutableMessage::ROUTE_TYPE, U8, "2"},
            {KVATPRoutableMessage::DESTINATION, U8, "2"},
            {F::CMD, U32, std::to_string(command)},
            {F::ID, U32, "31"},
            {F::INSTNAME, TEXT, "UST10Y"},
            {F::SIZE, DEC, "5"},
            {F::TRADE_PREF, U32, "520"},
            {KVATPStatusInfo::CMDSTATUS, I32, "7"},
            {KVATPStatusInfo::STATUSTEXT, TEXT, "done"},
            {F::USERNAME, TEXT, "ann"},
            {F::REQUESTOR_NAME, TEXT, "req"},
            {F::ORIGINATOR_NAME, TEXT, "orig"},
            {F::CREATION_TIME, TIME, "1700000000"},
            {F::ALLOCATION_INFO, TEXT, "alloc"},
            {F::ORDER_INFO_TYPE, U32, "8"},
            {KVATPTSwapDescInfo::TSWAP_RATIO, DEC, "1.5"},
            {KVATPTSwapDescInfo::LOCK_PRICE, DEC, "2.5"},
            {KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, DEC, "3.5"},
            {KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, DEC, "4.5"}};
}

constexpr N::Destination kUsers = KVATPRoutableMessage::USER_LIST;

}  // namespace

// ---------------------------------------------------------------- building

TEST(NotifyQuoteMessage, GoldenQuoteAndResponseCommands)
{
    KVDealingSamples samples;
    N quote(87, &samples.quote, 12, &samples.status, kUsers);
    EXPECT_EQ(KVJoined(Common(87), {{F::REQUEST_ID, U32, "32"},
                                    {F::ACTION_TYPE, U8, "15"},
                                    {F::ASK_PRICE, DEC, "100.25"},
                                    {F::BID_PRICE, DEC, "99.5"},
                                    {F::SPREAD, DEC, "0.75"},
                                    {F::TIMELIMIT, U32, "30"},
                                    {F::TIMEREMAINING, U32, "20"},
                                    {F::RFQ_ID, U32, "33"},
                                    {W::LE_NAME, BUF, KVEnciphered("Bank A")},
                                    {W::LE_SHORT_NAME, BUF, KVEnciphered("BKA")},
                                    {W::FULL_USERNAME, BUF, KVEnciphered("Ann Smith")}}),
              KVBodyOf(quote));
    N response(97, &samples.quote, 12, &samples.status, kUsers);
    EXPECT_EQ(KVJoined(Common(97), {{F::RFQ_ID, U32, "33"},
                                    {F::ASK_PRICE, DEC, "100.25"},
                                    {F::BID_PRICE, DEC, "99.5"},
                                    {F::SPREAD, DEC, "0.75"},
                                    {F::ACTION_TYPE, U8, "15"},
                                    {F::INSTRUMENT_CLASSIFICATION, U16, "4"}}),
              KVBodyOf(response));
}

TEST(NotifyQuoteMessage, EachCommandWritesItsGroup)
{
    KVDealingSamples samples;
    for (unsigned int c : {87u, 88u, 89u, 90u, 91u, 92u, 93u, 95u, 96u, 122u, 123u, 124u}) {
        SCOPED_TRACE(c);
        const std::vector<uint16_t> ids = BodyIds(N(c, &samples.quote, 12, &samples.status, kUsers));
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), F::TIMELIMIT));
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), F::TIMEREMAINING));
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), F::INSTRUMENT_CLASSIFICATION));
    }
    for (unsigned int c : {97u, 98u, 99u, 100u, 101u, 102u, 159u}) {
        SCOPED_TRACE(c);
        const std::vector<uint16_t> ids = BodyIds(N(c, &samples.quote, 12, &samples.status, kUsers));
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), F::TIMELIMIT));
        EXPECT_EQ(ids.end(), std::find(ids.begin(), ids.end(), W::LE_NAME));
        EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), F::INSTRUMENT_CLASSIFICATION));
    }
}

TEST(NotifyQuoteMessage, TextsAndTheCreationTimeOnlyWhenSet)
{
    KVATI_DD_QUOTE_DESC q = {};
    q.instrument = "I";
    const KVATI_CMD_STATUS_DESC status = {0, nullptr};
    N m(89, &q, 12, &status, KVATPRoutableMessage::ALL_USERS);
    const std::vector<KVWritten> body = KVBodyOf(m);
    EXPECT_EQ((KVWritten{KVATPRoutableMessage::DESTINATION, U8, "1"}), body[2]);
    for (const KVWritten& w : body) {
        EXPECT_NE(KVATPStatusInfo::STATUSTEXT, w.id);
        EXPECT_NE(F::CREATION_TIME, w.id);
        EXPECT_NE(W::FULL_USERNAME, w.id);
        EXPECT_NE(F::ORDER_INFO_TYPE, w.id);
    }
    EXPECT_EQ(3u + 1 + 4 + 1 + 8, body.size());
}

TEST(NotifyQuoteMessage, MissingArgumentsAndUnknownCommandsAreRefused)
{
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC nameless = samples.quote;
    nameless.instrument = nullptr;
    ExpectRefusals({
        {"no quote", [&] { N(87, nullptr, 12, &samples.status, kUsers); }, 20006,
         "Bad parameters for notify Qoute message"},
        {"no status", [&] { N(87, &samples.quote, 12, nullptr, kUsers); }, 20006,
         "Bad parameters for notify Qoute message"},
        {"no instrument", [&] { N(87, &nameless, 12, &samples.status, kUsers); }, 20006,
         "Bad parameter for quote notify message"},
        {"command 94", [&] { N(94, &samples.quote, 12, &samples.status, kUsers); }, 20006,
         "Unknown command for notify quote message"},
    });
}

TEST(NotifyQuoteMessage, SetOwnerAppendsTheOwnersWordsInOneList)
{
    KVDealingSamples samples;
    N m(97, &samples.quote, 12, &samples.status, kUsers);
    const size_t before = KVBodyOf(m).size();
    m.SetOwner(KVATPTSSessionId(9, 0));
    const std::vector<KVATPField> fields = FieldsOf(m);
    ASSERT_EQ(before + 1, fields.size());
    EXPECT_EQ(W::OWNER, fields.back().Id());
    EXPECT_EQ((std::vector<KVWritten>{{KVATPTSSessionId::EXT_TS_SESSIONID, U32, "9"}}), NestedWritten(fields.back()));
    EXPECT_EQ(9u, m.GetOwner().GetExtSessionId());
    EXPECT_EQ(0u, m.GetOwner().GetLegacyId());
}

// ---------------------------------------------------------------- decoding

TEST(NotifyQuoteMessage, AQuoteRoundTripsWithItsOwnerAndNames)
{
    KVDealingSamples samples;
    N sent(87, &samples.quote, 12, &samples.status, kUsers);
    sent.SetOwner(KVATPTSSessionId(0x00070003u, 0x00700003u));
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(87u, m->GetCmd());
    EXPECT_EQ(7, m->GetCmdStatus()->status);
    EXPECT_STREQ("done", m->GetCmdStatus()->text);
    EXPECT_TRUE(m->GetOwner() == KVATPTSSessionId(0x00070003u, 0x00700003u));
    const KVATI_DD_QUOTE_DESC* q = m->GetQuote();
    ASSERT_NE(nullptr, q);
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
    EXPECT_EQ(e.creationTime, q->creationTime);
    EXPECT_STREQ("Ann Smith", q->owner);
    EXPECT_STREQ("Bank A", q->legalEntity);
    EXPECT_STREQ("BKA", q->legalEntityShortName);
    EXPECT_STREQ("ann", q->userName);
    EXPECT_STREQ("req", q->requestorName);
    EXPECT_STREQ("orig", q->originatorName);
    EXPECT_STREQ("alloc", q->allocationInfo);
    EXPECT_EQ(F::NO_CLASSIFICATION, q->instrumentClassification);
    ASSERT_EQ(unsigned{KVATI_ORDER_INFO_TREASURY_SWAP}, q->orderInfoType);
    EXPECT_EQ(2.5, static_cast<const KVATI_TSWAP_DESC*>(q->orderInfo)->lockPrice);
    EXPECT_NE(nullptr, m->getTSwapDescInfo());
    EXPECT_EQ(nullptr, m->getRepoDescInfo());
}

TEST(NotifyQuoteMessage, AResponseCarriesItsClassificationAndARepo)
{
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC q = samples.quote;
    q.orderInfoType = KVATI_ORDER_INFO_BELLAM_REPO;
    q.orderInfo = &samples.repo;
    N sent(159, &q, 12, &samples.status, kUsers);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    const KVATI_DD_QUOTE_DESC* in = m->GetQuote();
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(4, in->instrumentClassification);
    // No names sent: empty texts, not null.
    EXPECT_STREQ("", in->owner);
    EXPECT_STREQ("", in->legalEntity);
    EXPECT_STREQ("", in->legalEntityShortName);
    ASSERT_EQ(unsigned{KVATI_ORDER_INFO_BELLAM_REPO}, in->orderInfoType);
    EXPECT_STREQ("note", static_cast<const KVATI_BELLAM_REPO_DESC*>(in->orderInfo)->annotation);
    EXPECT_EQ(in->orderInfo, m->GetQuote()->orderInfo);
    EXPECT_FALSE(m->GetOwner().IsValid());
}

TEST(NotifyQuoteMessage, NamesAreReadUpToTheirZeroOrTheirEnd)
{
    const std::string abc = KVEnciphered("abc");
    ASSERT_EQ(4u, abc.size());
    const std::string unterminated = abc.substr(0, 3);
    std::unique_ptr<N> m =
        KVReceivedRoutable<N>({KVATPField::UInt32(F::CMD, 87), KVATPField::Buffer(W::LE_NAME, abc.data(), 4, false),
                               KVATPField::Buffer(W::FULL_USERNAME, unterminated.data(), 3, false),
                               KVATPField::Buffer(W::LE_SHORT_NAME, "", 0, false)});
    const KVATI_DD_QUOTE_DESC* q = m->GetQuote();
    EXPECT_STREQ("abc", q->legalEntity);
    EXPECT_STREQ("abc", q->owner);
    EXPECT_STREQ("", q->legalEntityShortName);
    // The message's own bytes stay enciphered: decoding again gives the same.
    m->GetFieldData();
    EXPECT_STREQ("abc", m->GetQuote()->legalEntity);
}

TEST(NotifyQuoteMessage, AMessageWithoutFieldsHasNoQuoteAndAnEmptyStatus)
{
    std::unique_ptr<KVATUMessage> made(N::CreateInstance(N::MESSAGE_TYPE));
    N* m = dynamic_cast<N*>(made.get());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(nullptr, m->GetQuote());
    ASSERT_NE(nullptr, m->GetCmdStatus());
    EXPECT_EQ(0, m->GetCmdStatus()->status);
    EXPECT_EQ(nullptr, m->GetCmdStatus()->text);
    EXPECT_FALSE(m->GetOwner().IsValid());
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage>(N::CreateInstance(22)); });
    EXPECT_EQ(20002, e.code) << e;
    EXPECT_EQ("Invalid message type [22] Expecting [23]", e.text);
}

TEST(NotifyQuoteMessage, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    // The classification's absent value is its own "no classification".
    KVExpectMembersAbsentUnlessTheirWireType<N>(
        F::QuoteTable(), F::CMD, 97, [](N& m) { return m.GetQuote(); },
        [](const KVATI_DD_QUOTE_DESC* q, const KVATPMemberField& row) {
            return row.id == F::INSTRUMENT_CLASSIFICATION ? q->instrumentClassification == F::NO_CLASSIFICATION
                                                          : MemberIsAbsent(q, row);
        });
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> names = {KVATUField::String, KVATUField::Buffer};
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {{F::CMD, numbers, [](N& m) { return std::to_string(m.GetCmd()); }, "0"},
         {KVATPStatusInfo::CMDSTATUS, numbers, [](N& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
         {KVATPStatusInfo::STATUSTEXT,
          {KVATUField::String},
          [](N& m) { return TextOrNull(m.GetCmdStatus()->text); },
          "<null>"},
         {F::ORDER_INFO_TYPE, numbers, [](N& m) { return std::to_string(m.GetQuote()->orderInfoType); }, "0"},
         {W::LE_NAME, names, [](N& m) { return TextOrNull(m.GetQuote()->legalEntity); }, ""},
         {W::LE_SHORT_NAME, names, [](N& m) { return TextOrNull(m.GetQuote()->legalEntityShortName); }, ""},
         {W::FULL_USERNAME, names, [](N& m) { return TextOrNull(m.GetQuote()->owner); }, ""},
         {W::OWNER,
          {KVATUField::ByteStream},
          [](N& m) { return std::string(m.GetOwner().AsString().c_str()); },
          "0:0"}});
}

TEST(NotifyQuoteMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    KVDealingSamples samples;
    N sent(87, &samples.quote, 12, &samples.status, kUsers);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    ASSERT_STREQ("Bank A", m->GetQuote()->legalEntity);
    m->SetOwner(KVATPTSSessionId(5, 6));
    const KVATI_DD_QUOTE_DESC* q = m->GetQuote();
    EXPECT_STREQ("Bank A", q->legalEntity);
    EXPECT_STREQ("Ann Smith", q->owner);
    EXPECT_EQ(33u, q->rfqId);
    EXPECT_TRUE(m->GetOwner() == KVATPTSSessionId(5, 6));
    m->GetFieldData();
    EXPECT_STREQ("BKA", m->GetQuote()->legalEntityShortName);
    EXPECT_EQ(1.5, static_cast<const KVATI_TSWAP_DESC*>(m->GetQuote()->orderInfo)->tswapRatio);
}

TEST(NotifyQuoteMessage, DamagedFramesAreSafe)
{
    KVDealingSamples samples;
    N sent(87, &samples.quote, 12, &samples.status, kUsers);
    sent.SetOwner(KVATPTSSessionId(1, 2));
    ExpectDamagedFramesAreSafe<N>(FrameOf(sent), [](N& m) {
        if (const KVATI_DD_QUOTE_DESC* q = m.GetQuote()) {
            TextOrNull(q->owner);
            TextOrNull(q->legalEntity);
            TextOrNull(q->instrument);
        }
        TextOrNull(m.GetCmdStatus()->text);
        m.GetOwner().AsString();
        DescribeAtEveryLevel(m);
    });
}

TEST(NotifyQuoteMessage, Descriptions)
{
    KVDealingSamples samples;
    KVATI_DD_QUOTE_DESC bid = samples.quote;
    bid.actionType = KVATI_ACTION_DD_BID;
    KVATI_DD_QUOTE_DESC plain = samples.quote;
    plain.actionType = KVATI_ACTION_ASK;
    N twoWay(87, &samples.quote, 12, &samples.status, kUsers);
    N oneWay(97, &bid, 12, &samples.status, kUsers);
    N other(89, &plain, 12, &samples.status, KVATPRoutableMessage::ALL_USERS);
    const std::string accepted = KVATPNameMap::SystemCommandToString(87);
    const std::string prefs = KVATPNameMap::RFQPreferenceToString(samples.quote.preferences, false).c_str();
    ExpectDescriptions({
        {&twoWay, KVATUMessage::Level1, accepted},
        {&twoWay, KVATUMessage::Level2,
         accepted + " " + KVATPNameMap::OrderFlagToString(15) + " UST10Y 5 bid at 99.5, ask at 100.25 " + prefs +
             " (spread 0.75)"},
        {&oneWay, KVATUMessage::Level2,
         std::string(KVATPNameMap::SystemCommandToString(97)) + " " + KVATPNameMap::OrderFlagToString(11) +
             " UST10Y 5 at 99.5 " + prefs},
        {&other, KVATUMessage::Level2, KVATPNameMap::SystemCommandToString(89)},
        {&other, KVATUMessage::Level3, "TS Notify TS:12 (All Users)"},
        {&twoWay, KVATUMessage::Level0, "Notify Quote"},
    });
}
