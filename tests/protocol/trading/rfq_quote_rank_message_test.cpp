/*
 * Checks the RFQ quote rank message from both ends: the exact fields a sender writes, and what the
 * getters return after a round trip or from hand-made fields. Rank and Sample build the records,
 * RanksOf flattens a received rank list for comparison, and ReceivedOf feeds in field sequences
 * that a sender does not write. Ranks travel as a flat run of fields in which an ID starts the
 * next rank, so several tests turn on field order. Each test builds its own messages.
 */
#include "protocol/trading/rfq_quote_rank_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPRFQQuoteRankMessage R;
typedef KVATPRoutableMessage B;

constexpr uint8_t U8 = KVATUField::Byte;
constexpr uint8_t I32 = KVATUField::Int32;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t TEXT = KVATUField::String;

// Bid and ask rank may be left out and are then 0, so Rank(21, 1) is expected back as {21, 1, 0,
// 0}.
KVATPQuoteRankInfo Rank(unsigned int id, unsigned int sort, unsigned int bid = 0, unsigned int ask = 0)
{
    KVATPQuoteRankInfo r;
    r.setQuoteId(id);
    r.setSortRank(sort);
    r.setBidRank(bid);
    r.setAskRank(ask);
    return r;
}

// The two quotes hold opposite bid and ask ranks, and the matched ask (12) differs from the
// matched bid (11), so a mix-up of the two sides changes the result.
KVATPRFQQuoteRankInfo Sample()
{
    KVATPRFQQuoteRankInfo info;
    info.setInstrumentName("X");
    info.setRFQId(7);
    info.setWEXAMatchedAsk(12);
    info.setWEXAMatchedBid(11);
    info.setCountdownTime(25);
    info.add(Rank(11, 1, 1, 2));
    info.add(Rank(12, 2, 2, 1));
    return info;
}

// (quote id, sort, bid, ask) of every rank.
std::vector<std::vector<unsigned int>> RanksOf(const KVATPRFQQuoteRankInfo& info)
{
    // Copying the linked list into vectors lets one EXPECT_EQ check the number of ranks, their
    // order and their four values together.
    std::vector<std::vector<unsigned int>> out;
    for (const KVSListNode<KVATPQuoteRankInfo>* n = info.getQuoteRanks().head; n != nullptr; n = n->next)
        out.push_back({n->value.getQuoteId(), n->value.getSortRank(), n->value.getBidRank(), n->value.getAskRank()});
    return out;
}

// Takes the fields in the given order and with the given wire types, which lets a test leave out,
// reorder or mistype a field.
std::unique_ptr<R> ReceivedOf(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<R>(R::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

}  // namespace

TEST(RFQQuoteRankMessage, GoldenFieldOrder)
{
    KVATI_CMD_STATUS_DESC status{3, "late"};
    R m(120, 9, &status);
    m.AddRFQQuoteRankInfo(Sample());
    EXPECT_EQ(38, m.GetType());
    // Masked, because only the routable bit is being checked and other flags may be set as well.
    EXPECT_EQ(KVATPMessage::ROUTABLE, m.GetFlags() & KVATPMessage::ROUTABLE);
    // The order is the contract: routing fields, command, status, the record's own fields, then
    // four fields for each rank. The matched ask goes before the matched bid. Nothing counts or
    // encloses the ranks; the second ID, 12, is what ends the first rank.
    const std::vector<KVWritten> expected = {
        {B::TS_ID, U32, "9"},
        {B::ROUTE_TYPE, U8, "2"},
        {B::DESTINATION, U8, "2"},
        {B::CMD, U32, "120"},
        {R::CMDSTATUS, I32, "3"},
        {R::STATUSTEXT, TEXT, "late"},
        {R::INSTNAME, TEXT, "X"},
        {R::RFQ_ID, U32, "7"},
        {R::QUOTE_ID_MATCHED_ASK, U32, "12"},
        {R::QUOTE_ID_MATCHED_BID, U32, "11"},
        {R::COUNTDOWN_TIME, U32, "25"},
        {R::ID, U32, "11"},
        {R::QUOTE_SORT_RANK, U32, "1"},
        {R::QUOTE_BID_RANK, U32, "1"},
        {R::QUOTE_ASK_RANK, U32, "2"},
        {R::ID, U32, "12"},
        {R::QUOTE_SORT_RANK, U32, "2"},
        {R::QUOTE_BID_RANK, U32, "2"},
        {R::QUOTE_ASK_RANK, U32, "1"},
    };
    EXPECT_EQ(expected, WrittenOf(m.GetByteStream()));

    // No status: no status fields; a status without text: no STATUSTEXT; a
    // record without name or ranks: every word written, the name as "".
    R bare(120, 9, nullptr);
    // Code 0 with a null text is still a status, so CMDSTATUS is written and only STATUSTEXT is
    // left out. A null status pointer, as in bare, leaves out both.
    KVATI_CMD_STATUS_DESC plain{0, nullptr};
    R untexted(120, 9, &plain);
    // The empty record writes its five own fields with zeros and an empty name, but no ID, since
    // there is no rank to open.
    bare.AddRFQQuoteRankInfo(KVATPRFQQuoteRankInfo());
    EXPECT_EQ((std::vector<KVWritten>{{B::TS_ID, U32, "9"},
                                      {B::ROUTE_TYPE, U8, "2"},
                                      {B::DESTINATION, U8, "2"},
                                      {B::CMD, U32, "120"},
                                      {R::INSTNAME, TEXT, ""},
                                      {R::RFQ_ID, U32, "0"},
                                      {R::QUOTE_ID_MATCHED_ASK, U32, "0"},
                                      {R::QUOTE_ID_MATCHED_BID, U32, "0"},
                                      {R::COUNTDOWN_TIME, U32, "0"}}),
              WrittenOf(bare.GetByteStream()));
    EXPECT_EQ((std::vector<uint16_t>{B::TS_ID, B::ROUTE_TYPE, B::DESTINATION, B::CMD, R::CMDSTATUS}),
              IdsOf(WrittenOf(untexted.GetByteStream())));
}

TEST(RFQQuoteRankMessage, RoundTripsThroughTheCatalogue)
{
    KVATI_CMD_STATUS_DESC status{3, "late"};
    R sent(120, 9, &status);
    sent.AddRFQQuoteRankInfo(Sample());
    std::unique_ptr<R> in = RoundTrip<R>(sent);
    // An ASSERT, since every check below dereferences the pointer.
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(120u, in->GetCmd());
    EXPECT_EQ(9u, in->GetTsId());
    EXPECT_EQ(3, in->GetCmdStatus()->status);
    EXPECT_STREQ("late", in->GetCmdStatus()->text);
    const KVATPRFQQuoteRankInfo& ranks = in->GetRFQQuoteRankInfo();
    EXPECT_EQ(KVATUString("X"), ranks.getInstrumentName());
    EXPECT_EQ(7u, ranks.getRFQId());
    EXPECT_EQ(12u, ranks.getWEXAMatchedAsk());
    EXPECT_EQ(11u, ranks.getWEXAMatchedBid());
    EXPECT_EQ(25u, ranks.getCountdownTime());
    // Both ranks must come back in the order they were added, each with its own bid and ask rank.
    EXPECT_EQ((std::vector<std::vector<unsigned int>>{{11, 1, 1, 2}, {12, 2, 2, 1}}), RanksOf(ranks));

    // Without a status the received one is code 0 and no text.
    R quiet(120, 9, nullptr);
    std::unique_ptr<R> none = RoundTrip<R>(quiet);
    // The getter gives a usable status object even when no status was sent, so callers see code 0
    // and a null text instead of a null pointer.
    EXPECT_EQ(0, none->GetCmdStatus()->status);
    EXPECT_EQ(nullptr, none->GetCmdStatus()->text);
    EXPECT_EQ(0u, none->GetRFQQuoteRankInfo().getQuoteRanks().count);
}

TEST(RFQQuoteRankMessage, RanksWithQuoteIdZeroAreDropped)
{
    KVATPRFQQuoteRankInfo info;
    // The zero ids stand first and third, so the test covers a drop at the head of the list and
    // one between two kept ranks. Quotes 21 and 22 must keep their order, and must not pick up the
    // 5s or the 6 of the dropped ranks.
    info.add(Rank(0, 5, 5, 5));
    info.add(Rank(21, 1));
    info.add(Rank(0, 6));
    info.add(Rank(22, 2));
    R sent(120, 9, nullptr);
    sent.AddRFQQuoteRankInfo(info);
    std::unique_ptr<R> in = RoundTrip<R>(sent);
    EXPECT_EQ((std::vector<std::vector<unsigned int>>{{21, 1, 0, 0}, {22, 2, 0, 0}}),
              RanksOf(in->GetRFQQuoteRankInfo()));

    // Rank fields before any ID go to the first rank; a received name field
    // without a text gives the empty name.
    std::unique_ptr<R> early = ReceivedOf(
        {KVATPField::UInt32(R::QUOTE_BID_RANK, 4), KVATPField::UInt32(R::ID, 8), KVATPField::UInt32(R::INSTNAME, 3)});
    // The bid rank 4 arrives before ID 8 and still ends up in that rank. Sort and ask rank were
    // not received and stay 0, which gives {8, 0, 4, 0}.
    EXPECT_EQ((std::vector<std::vector<unsigned int>>{{8, 0, 4, 0}}), RanksOf(early->GetRFQQuoteRankInfo()));
    EXPECT_TRUE(early->GetRFQQuoteRankInfo().getInstrumentName().empty());
}

TEST(RFQQuoteRankMessage, DecodingAgainAfterAnAppendGivesTheSameRanks)
{
    R sent(120, 9, nullptr);
    sent.AddRFQQuoteRankInfo(Sample());
    std::unique_ptr<R> in = RoundTrip<R>(sent);
    // This first read decodes the two ranks. If a later decode added to that list instead of
    // starting afresh, the count would become 4.
    EXPECT_EQ(2u, in->GetRFQQuoteRankInfo().getQuoteRanks().count);
    *in << KVATPField::UInt32(0x7001, 1);
    EXPECT_EQ((std::vector<std::vector<unsigned int>>{{11, 1, 1, 2}, {12, 2, 2, 1}}),
              RanksOf(in->GetRFQQuoteRankInfo()));
    // Asks for the field data once more between two reads, which must not change the count or the
    // name either.
    in->GetFieldData();
    EXPECT_EQ(2u, in->GetRFQQuoteRankInfo().getQuoteRanks().count);
    EXPECT_EQ(KVATUString("X"), in->GetRFQQuoteRankInfo().getInstrumentName());
}

TEST(RFQQuoteRankMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<R>;
    // Wire type codes under which a numeric field keeps its value. Under the other types the
    // getter must give the text in the last column of the table.
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> text = {KVATUField::String};
    // Turns a getter of the record into a reader that returns text. The member pointer is captured
    // by value because the returned lambda outlives this call.
    auto word = [](unsigned int (KVATPRFQQuoteRankInfo::*get)() const) {
        return [get](R& m) { return std::to_string((m.GetRFQQuoteRankInfo().*get)()); };
    };
    // A rank field goes to the rank that ID 5 opened.
    auto rank = [](unsigned int (KVATPQuoteRankInfo::*get)() const) {
        return [get](R& m) {
            const KVSListNode<KVATPQuoteRankInfo>* n = m.GetRFQQuoteRankInfo().getQuoteRanks().head;
            // A missing rank gives its own text, which differs from the expected "0", so a lost
            // rank cannot pass for an absent value.
            return n != nullptr ? std::to_string((n->value.*get)()) : std::string("no rank");
        };
    };
    // Each row holds the field id, the wire types that are accepted, a reader that turns the value
    // into text, and the text expected for an absent value.
    const std::vector<D> fields = {
        {B::CMD, numbers, [](R& m) { return std::to_string(m.GetCmd()); }, "0"},
        {R::CMDSTATUS, numbers, [](R& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
        {R::STATUSTEXT, text, [](R& m) { return TextOrNull(m.GetCmdStatus()->text); }, "<null>"},
        {R::INSTNAME, text, [](R& m) { return std::string(m.GetRFQQuoteRankInfo().getInstrumentName()); }, ""},
        {R::RFQ_ID, numbers, word(&KVATPRFQQuoteRankInfo::getRFQId), "0"},
        {R::QUOTE_ID_MATCHED_ASK, numbers, word(&KVATPRFQQuoteRankInfo::getWEXAMatchedAsk), "0"},
        {R::QUOTE_ID_MATCHED_BID, numbers, word(&KVATPRFQQuoteRankInfo::getWEXAMatchedBid), "0"},
        {R::COUNTDOWN_TIME, numbers, word(&KVATPRFQQuoteRankInfo::getCountdownTime), "0"},
        {R::QUOTE_SORT_RANK, numbers, rank(&KVATPQuoteRankInfo::getSortRank), "0"},
        {R::QUOTE_BID_RANK, numbers, rank(&KVATPQuoteRankInfo::getBidRank), "0"},
        {R::QUOTE_ASK_RANK, numbers, rank(&KVATPQuoteRankInfo::getAskRank), "0"},
    };
    // The extra ID gives the rank a quote id other than zero. Without it the rank would be dropped
    // and the three rank rows would have nothing to read.
    ExpectWrongTypesReadAsAbsent<R>(R::MESSAGE_TYPE, fields, {KVATPField::UInt32(R::ID, 5)});
    // An ID of another type opens a rank of quote id 0, which is dropped.
    ExpectWrongTypesReadAsAbsent<R>(
        R::MESSAGE_TYPE,
        {D{R::ID, numbers, [](R& m) { return std::to_string(m.GetRFQQuoteRankInfo().getQuoteRanks().count); }, "0"}});
}

TEST(RFQQuoteRankMessage, Descriptions)
{
    KVATI_CMD_STATUS_DESC status{3, "late"};
    R notify(120, 9, &status);
    R quiet(120, 9, nullptr);
    // Built from raw fields because the constructor writes route type 2, while this case needs
    // route type 1.
    std::unique_ptr<R> post = ReceivedOf(
        {KVATPField::UInt32(B::TS_ID, 9), KVATPField::Byte(B::ROUTE_TYPE, 1), KVATPField::UInt32(B::CMD, 120)});
    // The expected texts are put together from the name map, so the test fixes which parts appear
    // and in what order, not the wording of the names.
    const std::string base1 = KVATPNameMap::RouteTypeToString(2);
    const std::string command = KVATPNameMap::SystemCommandToString(120);
    const std::string base2 = base1 + " " + KVATPNameMap::DestinationToString(2);
    // With route type 1 the message must describe itself just as this plain base message with the
    // same session number and type does.
    KVATPRoutableMessage plain(9, B::TS_POST, 38, B::ALL_USERS);
    ExpectDescriptions({
        {&notify, KVATUMessage::Level1, base1 + command},
        {&notify, KVATUMessage::Level2, base2 + command + KVATPNameMap::StatusToString(3) + "late"},
        {&quiet, KVATUMessage::Level2, base2 + command + KVATPNameMap::StatusToString(0)},
        {&notify, KVATUMessage::Level3, std::string(notify.KVATPRoutableMessage::Describe(KVATUMessage::Level3))},
        {&notify, KVATUMessage::Level0, "RFQ Quote Rank"},
        {post.get(), KVATUMessage::Level1, std::string(plain.Describe(KVATUMessage::Level1))},
        {post.get(), KVATUMessage::Level2, std::string(plain.Describe(KVATUMessage::Level2))},
    });
}

TEST(RFQQuoteRankMessage, DamagedFramesAreSafe)
{
    KVATI_CMD_STATUS_DESC status{3, "late"};
    R sent(120, 9, &status);
    sent.AddRFQQuoteRankInfo(Sample());
    // The results are discarded, since a damaged frame has no defined values. The calls are there
    // to make the message decode its status and ranks and build its descriptions.
    ExpectDamagedFramesAreSafe<R>(FrameOf(sent), [](R& m) {
        m.GetCmdStatus();
        m.GetRFQQuoteRankInfo();
        DescribeAtEveryLevel(m);
    });
}
