#pragma once
// Auction (LTI) queries and their answers.
//
// KVATPLTIQuery is one query about an auction, over KVATI_LTI_QUERY_DESC: the
// strike prices offered (query type 11), the probability distribution over
// strike ranges (12) or the limit order book (13). The query type itself
// never travels; only type 13 sends the option type and the strike range.
//
// KVATPLTIQueryResult is the answer, one kind per query type:
//   11 KVATPLTIStrikePriceList      a strike price per entry
//   12 KVATPLTIProbabilityList      lower and upper strike, probability
//   13 KVATPLTILimitOrderBookList   strike price and volume
// Each list owns copies of its entries, travels as one nested list field and
// fills the typeData block of KVATI_QUERY_RESULT_DESC. getMessageList splits
// a large answer over several LTI query messages; it is defined beside the
// message (protocol/trading/lti_query_message.cpp), so that these values
// include no message.
//
// Plain values, used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/query_types.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/double_value.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class KVATPField;
class KVATPMessage;
class KVATUByteStream;

class OMBX_EXPORT KVATPLTIQuery : public KVATPFieldIds {
public:
    // The only query type that sends the option type and the strike range.
    static constexpr uint8_t LIMIT_ORDER_BOOK_QUERY = 13;

    // An empty symbol and every number 0.
    explicit KVATPLTIQuery(uint8_t queryType);
    // The descriptor's five values; a null descriptor or symbol gives the
    // empty query.
    KVATPLTIQuery(uint8_t queryType, const KVATI_LTI_QUERY_DESC* desc);
    KVATPLTIQuery(const KVATPLTIQuery& other) = default;
    KVATPLTIQuery& operator=(const KVATPLTIQuery& other) = default;
    virtual ~KVATPLTIQuery();

    uint8_t getQueryType() const { return m_queryType; }
    uint32_t getAuctionId() const { return m_auctionId; }
    const KVATUString& getAuctionSymbol() const { return m_auctionSymbol; }
    uint32_t getOptionType() const { return m_optionType; }
    double getLowerStrikePrice() const { return m_lowerStrikePrice; }
    double getUpperStrikePrice() const { return m_upperStrikePrice; }

    // AUCTION_ID and AUCTION_SYMBOL, always; for query type 13 then
    // OPTION_TYPE and the two strike prices (a NaN price throws 10019).
    void serialise(KVATUByteStream& s) const;
    // The five fields set their member (true); any other field gives false.
    // A value of another wire type reads as 0, 0.0 or the empty symbol.
    bool decode(const KVATPField& f);
    // Sets the query type and points typeData at a new KVATI_LTI_QUERY_DESC
    // of the five values (its symbol points at this query's text); 10003
    // when memory runs out. release frees that block.
    void fill(KVATI_QUERY_DESC& q) const;
    void release(KVATI_QUERY_DESC& q) const;

private:
    uint8_t m_queryType;
    uint32_t m_auctionId = 0;
    KVATUString m_auctionSymbol;
    uint32_t m_optionType = 0;
    double m_lowerStrikePrice = 0.0;
    double m_upperStrikePrice = 0.0;
};

// The query's lines for the transaction log: auction id, symbol, option
// type's name and the two strike prices, each "\t\t<label>\t[<value>]\n".
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATPLTIQuery& q);

// The bytes of entries one answer carries at most: a result list is split
// over answers by this budget.
constexpr unsigned int KVATP_LTI_RESULT_LIST_LIMIT = 0x7FFF;

class OMBX_EXPORT KVATPLTIQueryResult : public KVATPFieldIds {
public:
    virtual ~KVATPLTIQueryResult();

    uint8_t getQueryType() const { return m_queryType; }
    // The bytes one entry takes on the wire.
    uint32_t getEntrySize() const { return m_entrySize; }

    virtual unsigned int entries() const = 0;
    // Appends copies of every entry of `other`, which must be of the same
    // kind (another kind throws KVATUException 20006, nothing changed).
    virtual void append(const KVATPLTIQueryResult& other) = 0;
    // Writes entries first .. n - 1 as the list's one nested field, where n
    // is first plus as many entries as a message's budget holds, at most
    // entries(); the field is written also when it holds none. Answers n,
    // the first entry not written. A NaN value throws 10019.
    virtual uint32_t serialise(KVATUByteStream& target, uint32_t first) const = 0;
    // The list's own field as a readable nested list: its entries are added
    // to those held (true); a list broken inside adds the entries before the
    // break. Any other field gives false; entries of another form are
    // skipped. Nothing is thrown.
    virtual bool decode(const KVATPField& f) = 0;
    // The query into r.query, its type this list's kind (the layout of the
    // block, whatever the query asked), then a new block into r.typeData: the entry
    // count and an array of the entries' values in order. When the block
    // cannot be allocated typeData keeps its value.
    virtual void fill(KVATI_QUERY_RESULT_DESC& r, const KVATPLTIQuery& q) const = 0;
    // Releases what fill allocated; typeData is null afterwards.
    virtual void release(KVATI_QUERY_RESULT_DESC& r, const KVATPLTIQuery& q) const = 0;
    // A new list of the same kind with copies of every entry; the caller owns it.
    virtual KVATPLTIQueryResult* clone() const = 0;

    // The answers to `q` that carry every entry once, in order: command 17
    // with status 0 each, every message but the last with the continuation
    // marker. No entries give an empty list. The caller owns the messages.
    KVTPtrSlist<KVATPMessage> getMessageList(const KVATPLTIQuery& q, const char* sessionId, const KVATPTSSessionId& ts,
                                             unsigned int tradingSystem) const;

protected:
    KVATPLTIQueryResult(uint8_t queryType, uint32_t entrySize);
    KVATPLTIQueryResult(const KVATPLTIQueryResult& other) = default;
    KVATPLTIQueryResult& operator=(const KVATPLTIQueryResult& other) = default;

    // Throws 20006: `other` is of another kind than this list.
    [[noreturn]] void refuseAppendOf(const KVATPLTIQueryResult& other) const;

private:
    uint8_t m_queryType;
    uint32_t m_entrySize;
};

// The body the three lists share: an owned list of entries of type Entry in
// the wire form and fill block of the list class Derived.
template <class Derived, class Entry>
class OMBX_EXPORT KVATPLTIEntryList : public KVATPLTIQueryResult {
public:
    ~KVATPLTIEntryList() override;

    unsigned int entries() const override;
    void append(const KVATPLTIQueryResult& other) override;
    uint32_t serialise(KVATUByteStream& target, uint32_t first) const override;
    bool decode(const KVATPField& f) override;
    void fill(KVATI_QUERY_RESULT_DESC& r, const KVATPLTIQuery& q) const override;
    void release(KVATI_QUERY_RESULT_DESC& r, const KVATPLTIQuery& q) const override;
    KVATPLTIQueryResult* clone() const override;

protected:
    KVATPLTIEntryList();
    KVATPLTIEntryList(const KVATPLTIEntryList& other) = default;
    KVATPLTIEntryList& operator=(const KVATPLTIEntryList& other) = default;

    void add(const Entry& e) { m_entries.append(e); }

private:
    KVTValSlist<Entry> m_entries;
};

struct KVATPLTIProbabilityEntry {
    KVDouble lowerStrikePrice;
    KVDouble upperStrikePrice;
    KVDouble probability;
};

struct KVATPLTILimitOrderBookEntry {
    KVDouble strikePrice;
    KVDouble volume;
};

class OMBX_EXPORT KVATPLTIStrikePriceList : public KVATPLTIEntryList<KVATPLTIStrikePriceList, KVDouble> {
public:
    static constexpr uint8_t QUERY_TYPE = KVATPQueryType::LTI_STRIKE_PRICE;
    // How some of its fields travel: STRIKE_PRICE_LIST: ByteStream of
    // STRIKE_PRICE.

    static constexpr uint32_t ENTRY_SIZE = 11;  // one decimal field

    KVATPLTIStrikePriceList();
    void addEntry(const KVDouble& strikePrice);
};

class OMBX_EXPORT KVATPLTIProbabilityList
    : public KVATPLTIEntryList<KVATPLTIProbabilityList, KVATPLTIProbabilityEntry> {
public:
    static constexpr uint8_t QUERY_TYPE = KVATPQueryType::LTI_PROBABILITY_DISTRIBUTION;
    // How some of its fields travel: PROBABILITY_LIST: ByteStream of entries;
    // PROBABILITY_LIST_ENTRY: ByteStream, lower, upper, probability.

    static constexpr uint32_t ENTRY_SIZE = 40;  // three decimals in a nested list

    typedef KVATPLTIProbabilityEntry ProbabilityListEntry;

    KVATPLTIProbabilityList();
    void addEntry(const ProbabilityListEntry& entry);
    void addEntry(const KVDouble& lowerStrikePrice, const KVDouble& upperStrikePrice, const KVDouble& probability);
};

class OMBX_EXPORT KVATPLTILimitOrderBookList
    : public KVATPLTIEntryList<KVATPLTILimitOrderBookList, KVATPLTILimitOrderBookEntry> {
public:
    static constexpr uint8_t QUERY_TYPE = KVATPQueryType::LTI_LIMIT_ORDER_BOOK;
    // How some of its fields travel: LIMIT_ORDER_BOOK_LIST: ByteStream of
    // entries; LIMIT_ORDER_BOOK_LIST_ENTRY: ByteStream, price, volume.

    static constexpr uint32_t ENTRY_SIZE = 29;  // two decimals in a nested list

    typedef KVATPLTILimitOrderBookEntry LimitOrderBookEntry;

    KVATPLTILimitOrderBookList();
    void addEntry(const LimitOrderBookEntry& entry);
    void addEntry(const KVDouble& strikePrice, const KVDouble& volume);
};

// The three lists' shared body is built once, in the library.
extern template class KVATPLTIEntryList<KVATPLTIStrikePriceList, KVDouble>;
extern template class KVATPLTIEntryList<KVATPLTIProbabilityList, KVATPLTIProbabilityEntry>;
extern template class KVATPLTIEntryList<KVATPLTILimitOrderBookList, KVATPLTILimitOrderBookEntry>;
