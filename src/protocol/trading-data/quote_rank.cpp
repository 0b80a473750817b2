/*
 * Compares rank records and turns one RFQ's ranks into the plain C descriptor. fill flattens the
 * linked list into a heap array inside the descriptor, and the static clear gives that array back,
 * so the two are used as a pair.
 */
#include "protocol/trading-data/quote_rank.h"

#include "protocol/trading-data/member_fields.h"

#include <cstdlib>

bool KVATPQuoteRankInfo::operator==(const KVATPQuoteRankInfo& other) const
{
    return m_rank.quoteId == other.m_rank.quoteId && m_rank.sortRank == other.m_rank.sortRank &&
           m_rank.bidRank == other.m_rank.bidRank && m_rank.askRank == other.m_rank.askRank;
}

void KVATPRFQQuoteRankInfo::clear()
{
    m_instrumentName = KVATUString();
    m_rfqId = 0;
    m_matchedAsk = 0;
    m_matchedBid = 0;
    m_countdownTime = 0;
    m_ranks.clear();
}

void KVATPRFQQuoteRankInfo::fill(KVATI_DD_RANK_DESC& d) const
{
    // The array comes from the C heap, as clear(d) releases it.
    auto* ranks = static_cast<KVATI_DD_QUOTE_RANK_DESC*>(
        KVATPAllocateZeroed(static_cast<size_t>(m_ranks.count) * sizeof(KVATI_DD_QUOTE_RANK_DESC)));
    uint32_t i = 0;
    // The array has m_ranks.count slots, one per node: three quotes fill ranks[0] to ranks[2].
    for (const KVSListNode<KVATPQuoteRankInfo>* n = m_ranks.head; n != nullptr; n = n->next)
        n->value.fill(ranks[i++]);
    d.instrumentName = m_instrumentName.c_str();
    d.rfqId = m_rfqId;
    d.quoteIdMatchedAsk = m_matchedAsk;
    d.quoteIdMatchedBid = m_matchedBid;
    d.countdownTime = m_countdownTime;
    d.numRanks = m_ranks.count;
    d.ranks = ranks;
}

void KVATPRFQQuoteRankInfo::clear(KVATI_DD_RANK_DESC& d)
{
    // free accepts null and the reset below leaves ranks null, so a second clear(d) frees nothing
    // twice.
    std::free(d.ranks);
    d = KVATI_DD_RANK_DESC();
}
