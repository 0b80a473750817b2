#pragma once
// The ranks a trading system gives the quotes received for one RFQ:
// KVATPQuoteRankInfo is the rank of one quote (KVATI_DD_QUOTE_RANK_DESC),
// KVATPRFQQuoteRankInfo the ranks of all quotes of one RFQ on one instrument
// (KVATI_DD_RANK_DESC), in the order the quotes arrived. The RFQ quote rank
// message carries them.
//
// Plain values, used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPQuoteRankInfo {
public:
    KVATPQuoteRankInfo() = default;  // all four words 0
    KVATPQuoteRankInfo(const KVATPQuoteRankInfo&) = default;
    KVATPQuoteRankInfo& operator=(const KVATPQuoteRankInfo&) = default;

    unsigned int getQuoteId() const { return m_rank.quoteId; }
    void setQuoteId(unsigned int v) { m_rank.quoteId = v; }
    unsigned int getSortRank() const { return m_rank.sortRank; }
    void setSortRank(unsigned int v) { m_rank.sortRank = v; }
    unsigned int getBidRank() const { return m_rank.bidRank; }
    void setBidRank(unsigned int v) { m_rank.bidRank = v; }
    unsigned int getAskRank() const { return m_rank.askRank; }
    void setAskRank(unsigned int v) { m_rank.askRank = v; }

    // True when all four words are equal.
    bool operator==(const KVATPQuoteRankInfo& other) const;
    bool operator!=(const KVATPQuoteRankInfo& other) const { return !(*this == other); }

    void clear() { m_rank = KVATI_DD_QUOTE_RANK_DESC(); }
    void fill(KVATI_DD_QUOTE_RANK_DESC& d) const { d = m_rank; }

private:
    KVATI_DD_QUOTE_RANK_DESC m_rank{};
};

class OMBX_EXPORT KVATPRFQQuoteRankInfo {
public:
    KVATPRFQQuoteRankInfo() = default;  // empty name, four zero words, no ranks
    // Copies own their list: changing one leaves the other as it was.
    KVATPRFQQuoteRankInfo(const KVATPRFQQuoteRankInfo&) = default;
    KVATPRFQQuoteRankInfo& operator=(const KVATPRFQQuoteRankInfo&) = default;
    ~KVATPRFQQuoteRankInfo() = default;

    const KVATUString& getInstrumentName() const { return m_instrumentName; }
    void setInstrumentName(const KVATUString& name) { m_instrumentName = name; }
    unsigned int getRFQId() const { return m_rfqId; }
    void setRFQId(unsigned int v) { m_rfqId = v; }
    unsigned int getWEXAMatchedAsk() const { return m_matchedAsk; }
    void setWEXAMatchedAsk(unsigned int v) { m_matchedAsk = v; }
    unsigned int getWEXAMatchedBid() const { return m_matchedBid; }
    void setWEXAMatchedBid(unsigned int v) { m_matchedBid = v; }
    unsigned int getCountdownTime() const { return m_countdownTime; }
    void setCountdownTime(unsigned int v) { m_countdownTime = v; }
    const KVTValSlist<KVATPQuoteRankInfo>& getQuoteRanks() const { return m_ranks; }

    // Appends a copy at the end.
    void add(const KVATPQuoteRankInfo& rank) { m_ranks.append(rank); }
    void clear();

    // Points the name at this record's own text ("" when there is none; valid
    // while the record lives unchanged), copies the four words, and gives `d`
    // a new array of every rank in list order, which the caller releases with
    // clear(d). 10003 when the array cannot be allocated (`d` unchanged).
    // REQUIRES: `d` holds no array still to be released.
    void fill(KVATI_DD_RANK_DESC& d) const;
    // Frees the rank array that fill gave `d` (none: nothing to free) and
    // zeroes every member.
    static void clear(KVATI_DD_RANK_DESC& d);

private:
    KVATUString m_instrumentName;
    uint32_t m_rfqId = 0;
    uint32_t m_matchedAsk = 0;
    uint32_t m_matchedBid = 0;
    uint32_t m_countdownTime = 0;
    KVTValSlist<KVATPQuoteRankInfo> m_ranks;
};
