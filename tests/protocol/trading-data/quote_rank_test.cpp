/*
 * Exercises the four-number rank value and the RFQ info that holds a linked list of them, down to
 * the plain structs both can fill. Rank builds a value in one call, and QuoteIds flattens the list
 * so that order and content compare in one expectation. Each fill of a KVATI_DD_RANK_DESC is
 * paired with the static clear on the same struct, which takes the struct rather than the info.
 */
#include "protocol/trading-data/quote_rank.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

KVATPQuoteRankInfo Rank(unsigned int id, unsigned int sort, unsigned int bid, unsigned int ask)
{
    KVATPQuoteRankInfo r;
    r.setQuoteId(id);
    r.setSortRank(sort);
    r.setBidRank(bid);
    r.setAskRank(ask);
    return r;
}

std::vector<unsigned int> QuoteIds(const KVATPRFQQuoteRankInfo& info)
{
    std::vector<unsigned int> ids;
    for (const KVSListNode<KVATPQuoteRankInfo>* n = info.getQuoteRanks().head; n != nullptr; n = n->next)
        ids.push_back(n->value.getQuoteId());
    return ids;
}

}  // namespace

TEST(QuoteRankInfo, EqualOnlyWhenAllFourWordsAre)
{
    const KVATPQuoteRankInfo base = Rank(1, 2, 3, 4);
    EXPECT_TRUE(base == Rank(1, 2, 3, 4));
    // Each variant changes one word to 9, so a comparison that skipped a member would find one of
    // them equal to base.
    for (const KVATPQuoteRankInfo& other : {Rank(9, 2, 3, 4), Rank(1, 9, 3, 4), Rank(1, 2, 9, 4), Rank(1, 2, 3, 9)})
        EXPECT_TRUE(base != other);

    KVATPQuoteRankInfo r = base;
    KVATI_DD_QUOTE_RANK_DESC d{};
    r.fill(d);
    EXPECT_EQ(1u, d.quoteId);
    EXPECT_EQ(2u, d.sortRank);
    EXPECT_EQ(3u, d.bidRank);
    EXPECT_EQ(4u, d.askRank);
    r.clear();
    EXPECT_TRUE(r == KVATPQuoteRankInfo());
}

TEST(RFQQuoteRankInfo, FillsTheStructWithAnArrayInListOrder)
{
    KVATPRFQQuoteRankInfo info;
    info.setInstrumentName("UST10Y");
    info.setRFQId(7);
    info.setWEXAMatchedAsk(12);
    info.setWEXAMatchedBid(11);
    info.setCountdownTime(30);
    // The ask ranks run 2, 1 while the quotes are added as 11, 12. Finding quote 11 with ask rank
    // 2 at index 0 shows that the array is not sorted by ask rank.
    info.add(Rank(11, 1, 1, 2));
    info.add(Rank(12, 2, 2, 1));

    KVATI_DD_RANK_DESC d{};
    info.fill(d);
    EXPECT_STREQ("UST10Y", d.instrumentName);
    EXPECT_EQ(7u, d.rfqId);
    EXPECT_EQ(12u, d.quoteIdMatchedAsk);
    EXPECT_EQ(11u, d.quoteIdMatchedBid);
    EXPECT_EQ(30u, d.countdownTime);
    ASSERT_EQ(2u, d.numRanks);
    ASSERT_NE(nullptr, d.ranks);
    EXPECT_EQ(11u, d.ranks[0].quoteId);
    EXPECT_EQ(2u, d.ranks[0].askRank);
    EXPECT_EQ(12u, d.ranks[1].quoteId);
    EXPECT_EQ(2u, d.ranks[1].sortRank);
    KVATPRFQQuoteRankInfo::clear(d);
    EXPECT_EQ(nullptr, d.ranks);
    EXPECT_EQ(nullptr, d.instrumentName);
    EXPECT_EQ(0u, d.numRanks);
    EXPECT_EQ(0u, d.rfqId);

    // No ranks and no name: count 0 and an empty text, never a null name.
    KVATPRFQQuoteRankInfo empty;
    empty.fill(d);
    EXPECT_EQ(0u, d.numRanks);
    EXPECT_STREQ("", d.instrumentName);
    KVATPRFQQuoteRankInfo::clear(d);

    // A struct without an array is only zeroed.
    KVATI_DD_RANK_DESC bare{"x", 1, 2, 3, 4, 5, nullptr};
    // The numbers all start non-zero and the name is a literal, which must not be freed: clear may
    // only drop that pointer.
    KVATPRFQQuoteRankInfo::clear(bare);
    EXPECT_EQ(nullptr, bare.instrumentName);
    EXPECT_EQ(0u, bare.numRanks);
    EXPECT_EQ(0u, bare.countdownTime);
}

TEST(RFQQuoteRankInfo, CopiesAreIndependent)
{
    auto original = std::make_unique<KVATPRFQQuoteRankInfo>();
    original->setInstrumentName("A");
    original->setRFQId(3);
    for (unsigned int id : {1u, 2u, 3u})
        original->add(Rank(id, id, 0, 0));

    KVATPRFQQuoteRankInfo copy(*original);
    // Had the copy shared its nodes with the original, quote 4 would show up in both lists.
    copy.add(Rank(4, 4, 0, 0));
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3}), QuoteIds(*original));

    KVATPRFQQuoteRankInfo assigned;
    // Assignment has to replace this entry; appending would give 9, 1, 2, 3.
    assigned.add(Rank(9, 9, 9, 9));
    assigned = *original;
    const KVATPRFQQuoteRankInfo& self = assigned;
    // Self-assignment must not empty the list before reading it; the ids are checked once the
    // original is gone.
    assigned = self;
    original.reset();
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3}), QuoteIds(assigned));
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3, 4}), QuoteIds(copy));
    EXPECT_EQ(KVATUString("A"), assigned.getInstrumentName());
    EXPECT_EQ(3u, assigned.getRFQId());

    assigned.clear();
    EXPECT_EQ(0u, assigned.getQuoteRanks().count);
    EXPECT_TRUE(assigned.getInstrumentName().empty());
    EXPECT_EQ(0u, assigned.getRFQId());
}
