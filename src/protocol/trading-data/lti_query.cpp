/*
 * Carries LTI auction queries and their three kinds of result list between objects, wire fields
 * and plain C structs. A query is packed and decoded through one member table, while the lists
 * share one template body that asks a Form specialisation for field ids, conversions and block
 * layout. Results can outgrow one message, so a list's serialise writes a page starting at a given
 * entry and returns where the next begins, and decode appends page after page to the same list.
 * The structs made by fill borrow text from the query and own their heap blocks, so the query must
 * outlive them and the matching release must follow.
 */
#include "protocol/trading-data/lti_query.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <ostream>

namespace {

// The query's members as the wire carries them: the first two rows go with
// every query type, the others with the limit order book only.
KVATPMemberTable QueryTable(bool limitOrderBook)
{
    static const KVATPMemberField rows[] = {
        KVATP_MEMBER(KVATI_LTI_QUERY_DESC, auctionId, KVATPLTIQuery::AUCTION_ID, UInt32, U32, Always),
        KVATP_MEMBER(KVATI_LTI_QUERY_DESC, auctionSymbol, KVATPLTIQuery::AUCTION_SYMBOL, String, Text, Always),
        KVATP_MEMBER(KVATI_LTI_QUERY_DESC, optionType, KVATPLTIQuery::OPTION_TYPE, UInt32, U32, Always),
        KVATP_MEMBER(KVATI_LTI_QUERY_DESC, lowerStrikePrice, KVATPLTIQuery::LOWER_STRIKE_PRICE, Decimal, Double,
                     Always),
        KVATP_MEMBER(KVATI_LTI_QUERY_DESC, upperStrikePrice, KVATPLTIQuery::UPPER_STRIKE_PRICE, Decimal, Double,
                     Always),
    };
    // The shorter table is a plain prefix of rows, so row order matters here: a row inserted among
    // the first two would push auctionSymbol out of what the other query types send.
    return KVATPMemberTable{rows, limitOrderBook ? std::size(rows) : 2};
}

// ---------------------------------------------------------------- the three list forms
//
// A form names a list's fields and converts between its entries, the
// decimals one entry carries, and the items of the block that fill hands
// out. Entries are flat decimals when entryId is 0, else nested lists of
// the value fields.

template <class List>
struct Form;

// The flat form: with entryId 0 the list holds bare decimals, and serialise and decode look at
// valueIds[0] alone.
template <>
struct Form<KVATPLTIStrikePriceList> {
    typedef KVDouble Entry;
    typedef KVATI_LTI_STRIKE_PRICE_LIST_DESC Block;
    typedef double Item;
    static constexpr unsigned short listId = KVATPLTIStrikePriceList::STRIKE_PRICE_LIST;
    static constexpr unsigned short entryId = 0;
    static constexpr unsigned short valueIds[] = {KVATPLTIStrikePriceList::STRIKE_PRICE};
    static void values(const Entry& e, double* v) { v[0] = e.GetValue(); }
    static Entry entry(const double* v) { return KVDouble(v[0]); }
    static Item item(const double* v) { return v[0]; }
    // Returns a reference to the pointer member, so that fill can store the array through it and
    // release can find the same array again.
    static Item*& items(Block& b) { return b.strikePrices; }
};

// A nested form with three values. Position k means the same value in valueIds, values, entry and
// item, so v[2] is the probability in all four; reordering one of them alone would silently swap
// numbers. The two strike ids are shared with the query's own fields.
template <>
struct Form<KVATPLTIProbabilityList> {
    typedef KVATPLTIProbabilityList::ProbabilityListEntry Entry;
    typedef KVATI_LTI_PROBABILITY_LIST_DESC Block;
    typedef KVATI_LTI_PROBABILITY_DESC Item;
    static constexpr unsigned short listId = KVATPLTIProbabilityList::PROBABILITY_LIST;
    static constexpr unsigned short entryId = KVATPLTIProbabilityList::PROBABILITY_LIST_ENTRY;
    static constexpr unsigned short valueIds[] = {KVATPLTIQuery::LOWER_STRIKE_PRICE, KVATPLTIQuery::UPPER_STRIKE_PRICE,
                                                  KVATPLTIProbabilityList::PROBABILITY};
    static void values(const Entry& e, double* v)
    {
        v[0] = e.lowerStrikePrice.GetValue();
        v[1] = e.upperStrikePrice.GetValue();
        v[2] = e.probability.GetValue();
    }
    static Entry entry(const double* v) { return Entry{v[0], v[1], v[2]}; }
    static Item item(const double* v) { return Item{v[0], v[1], v[2]}; }
    static Item*& items(Block& b) { return b.entries; }
};

// A nested form with two values, v[0] the strike price and v[1] the volume; the third slot of the
// callers' buffers stays unused.
template <>
struct Form<KVATPLTILimitOrderBookList> {
    typedef KVATPLTILimitOrderBookList::LimitOrderBookEntry Entry;
    typedef KVATI_LTI_LIMIT_ORDER_BOOK_DESC Block;
    typedef KVATI_LTI_LIMIT_ORDER_DESC Item;
    static constexpr unsigned short listId = KVATPLTILimitOrderBookList::LIMIT_ORDER_BOOK_LIST;
    static constexpr unsigned short entryId = KVATPLTILimitOrderBookList::LIMIT_ORDER_BOOK_LIST_ENTRY;
    static constexpr unsigned short valueIds[] = {KVATPLTILimitOrderBookList::STRIKE_PRICE,
                                                  KVATPLTILimitOrderBookList::VOLUME};
    static void values(const Entry& e, double* v)
    {
        v[0] = e.strikePrice.GetValue();
        v[1] = e.volume.GetValue();
    }
    static Entry entry(const double* v) { return Entry{v[0], v[1]}; }
    static Item item(const double* v) { return Item{v[0], v[1]}; }
    static Item*& items(Block& b) { return b.entries; }
};

// Size of the stack buffers that values() fills and decode writes into, set by the widest form
// (probability, three values). A form with more value ids needs this raised, or those buffers
// would be overrun.
constexpr size_t kMaxValues = 3;

template <class List>
constexpr size_t Width()
{
    return std::size(Form<List>::valueIds);
}

}  // namespace

// ---------------------------------------------------------------- query

KVATPLTIQuery::KVATPLTIQuery(uint8_t queryType) : m_queryType(queryType) {}

KVATPLTIQuery::KVATPLTIQuery(uint8_t queryType, const KVATI_LTI_QUERY_DESC* desc) : m_queryType(queryType)
{
    // A null desc leaves the query with its type and the members' initial values.
    if (desc == nullptr)
        return;
    m_auctionId = desc->auctionId;
    m_auctionSymbol = desc->auctionSymbol != nullptr ? desc->auctionSymbol : "";
    m_optionType = desc->optionType;
    m_lowerStrikePrice = desc->lowerStrikePrice;
    m_upperStrikePrice = desc->upperStrikePrice;
}

KVATPLTIQuery::~KVATPLTIQuery() = default;

void KVATPLTIQuery::serialise(KVATUByteStream& s) const
{
    // The struct borrows the text of m_auctionSymbol, which holds because it is used up within
    // this call.
    const KVATI_LTI_QUERY_DESC d = {m_auctionId, m_auctionSymbol.c_str(), m_optionType, m_lowerStrikePrice,
                                    m_upperStrikePrice};
    KVATPPackMembers(s, &d, QueryTable(m_queryType == LIMIT_ORDER_BOOK_QUERY));
}

// Takes one field at a time. The struct starts from the current members, so those f does not carry
// are written back unchanged, and a refused field leaves the query as it was.
bool KVATPLTIQuery::decode(const KVATPField& f)
{
    KVATI_LTI_QUERY_DESC d = {m_auctionId, m_auctionSymbol.c_str(), m_optionType, m_lowerStrikePrice,
                              m_upperStrikePrice};
    // Decoding accepts all five members whatever the query type, while serialise limits the strike
    // and option members to the limit order book.
    if (!KVATPDecodeMember(f, &d, QueryTable(true), ""))
        return false;
    m_auctionId = d.auctionId;
    // When f carried another member, d.auctionSymbol still points into m_auctionSymbol itself;
    // going through a temporary avoids assigning the string from its own buffer.
    m_auctionSymbol = KVATUString(d.auctionSymbol);
    m_optionType = d.optionType;
    m_lowerStrikePrice = d.lowerStrikePrice;
    m_upperStrikePrice = d.upperStrikePrice;
    return true;
}

// Hands out a heap block that release must free. Its auctionSymbol points into this query, so the
// block must not be read after the query is changed or destroyed.
void KVATPLTIQuery::fill(KVATI_QUERY_DESC& q) const
{
    KVATI_LTI_QUERY_DESC* block = static_cast<KVATI_LTI_QUERY_DESC*>(KVATPAllocateZeroed(sizeof *block));
    *block = {m_auctionId, m_auctionSymbol.c_str(), m_optionType, m_lowerStrikePrice, m_upperStrikePrice};
    q.queryType = m_queryType;
    q.typeData = block;
}

void KVATPLTIQuery::release(KVATI_QUERY_DESC& q) const
{
    // Frees the block alone, since its text belongs to the query. Nulling the pointer makes a
    // second release harmless.
    std::free(q.typeData);
    q.typeData = nullptr;
}

std::ostream& operator<<(std::ostream& os, const KVATPLTIQuery& q)
{
    return os << "\t\tAuction Id\t\t[" << q.getAuctionId() << "]\n"
              << "\t\tAuction Symbol\t\t[" << q.getAuctionSymbol().c_str() << "]\n"
              << "\t\tOption Type\t\t[" << KVATPNameMap::LTIOptionTypeToString(q.getOptionType()) << "]\n"
              << "\t\tLower Strike Price\t[" << q.getLowerStrikePrice() << "]\n"
              << "\t\tUpper Strike Price\t[" << q.getUpperStrikePrice() << "]\n";
}

// ---------------------------------------------------------------- result

KVATPLTIQueryResult::KVATPLTIQueryResult(uint8_t queryType, uint32_t entrySize)
    : m_queryType(queryType), m_entrySize(entrySize)
{
}

KVATPLTIQueryResult::~KVATPLTIQueryResult() = default;

// Does not return: append relies on the throw to keep a null cast result from being used.
void KVATPLTIQueryResult::refuseAppendOf(const KVATPLTIQueryResult& other) const
{
    throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR,
                         KVATUErrStr("Bad parameters for LTI result append: query type ") +
                             static_cast<unsigned int>(other.getQueryType()) + " to a list of query type " +
                             static_cast<unsigned int>(m_queryType));
}

// ---------------------------------------------------------------- the lists' shared body

template <class Derived, class Entry>
KVATPLTIEntryList<Derived, Entry>::KVATPLTIEntryList() : KVATPLTIQueryResult(Derived::QUERY_TYPE, Derived::ENTRY_SIZE)
{
}

template <class Derived, class Entry>
KVATPLTIEntryList<Derived, Entry>::~KVATPLTIEntryList() = default;

template <class Derived, class Entry>
unsigned int KVATPLTIEntryList<Derived, Entry>::entries() const
{
    return m_entries.count;
}

template <class Derived, class Entry>
void KVATPLTIEntryList<Derived, Entry>::append(const KVATPLTIQueryResult& other)
{
    // The cast succeeds just for a list of the same kind, whose entries have the same type.
    const KVATPLTIEntryList* same = dynamic_cast<const KVATPLTIEntryList*>(&other);
    if (same == nullptr)
        refuseAppendOf(other);
    const KVTValSlist<Entry>& from = same->m_entries;
    // Counted first, so that a list appended to itself doubles once.
    uint32_t left = from.count;
    // Appending a list of 3 to itself adds nodes behind the one being read; left runs 3, 2, 1 and
    // stops at 6 entries, where following n->next alone would keep meeting new nodes.
    for (const KVSListNode<Entry>* n = from.head; n != nullptr && left > 0; n = n->next, --left)
        m_entries.append(n->value);
}

// Writes one page of entries from index first and returns the index after the last one written, to
// be passed as first for the next page. With 12 entries, a budget of 4 and first 10, end is
// min(14, 12) = 12: entries 10 and 11 go out and 12 is returned. A first at or past the count
// writes an empty list and returns the count.
template <class Derived, class Entry>
uint32_t KVATPLTIEntryList<Derived, Entry>::serialise(KVATUByteStream& target, uint32_t first) const
{
    typedef Form<Derived> ListForm;
    const uint64_t budget = KVATP_LTI_RESULT_LIST_LIMIT / getEntrySize();
    // The sum is made in 64 bits so that a large first cannot wrap round; the result never exceeds
    // the 32-bit count, so the cast back loses nothing.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(first) + budget, m_entries.count));
    KVATUByteStream list;
    uint32_t i = 0;
    for (const KVSListNode<Entry>* n = m_entries.head; n != nullptr && i < end; n = n->next, ++i) {
        // A linked list has no direct access by index, so each page walks from the head past the
        // entries already sent.
        if (i < first)
            continue;
        double v[kMaxValues];
        ListForm::values(n->value, v);
        if (ListForm::entryId == 0) {
            KVATPField::Decimal(ListForm::valueIds[0], v[0]) >> list;
            continue;
        }
        KVATUByteStream entry;
        for (size_t k = 0; k < Width<Derived>(); ++k)
            KVATPField::Decimal(ListForm::valueIds[k], v[k]) >> entry;
        KVATPField(ListForm::entryId, entry, KVATUField::NotCompressed) >> list;
    }
    // The list field is written even with no entries in it, so the receiver still gets a list of
    // this kind.
    KVATPField(ListForm::listId, list, KVATUField::NotCompressed) >> target;
    return end;
}

// Adds to the entries already held and does not clear them, which lets the pages of one result
// gather in one list. Answers false for another field id or for a field that is not a list.
template <class Derived, class Entry>
bool KVATPLTIEntryList<Derived, Entry>::decode(const KVATPField& f)
{
    typedef Form<Derived> ListForm;
    if (f.Id() != ListForm::listId)
        return false;
    // Entries hold numbers only: nothing read here outlives the call.
    KVATPKeptBytes keep;
    auto take = [&](const KVATPField& g) {
        // Starting from zeros means a value missing from a nested entry is stored as 0.0 and the
        // entry is still kept.
        double v[kMaxValues] = {0.0, 0.0, 0.0};
        if (ListForm::entryId == 0) {
            // The type is checked before the decimal is read straight from the field's data; an
            // element of another id or type is skipped without failing the list.
            if (g.Id() != ListForm::valueIds[0] || g.TypeByte() != KVATUField::Decimal)
                return;
            v[0] = g.Data().d;
        } else {
            if (g.Id() != ListForm::entryId)
                return;
            const bool isList = KVATPForEachListField(g, keep, [&](const KVATPField& h) {
                // Inner fields are matched by id, so their order does not matter, unknown ids are
                // ignored and a repeated id keeps its last value.
                for (size_t k = 0; k < Width<Derived>(); ++k)
                    if (h.Id() == ListForm::valueIds[k])
                        v[k] = KVATPReadDecimal(h);
            });
            if (!isList)
                return;
        }
        // Reached after the whole entry has been read, so an entry that throws halfway is not
        // stored.
        m_entries.append(ListForm::entry(v));
    };
    try {
        return KVATPForEachListField(f, keep, take);
    } catch (const KVATUException&) {
        // A list broken inside keeps the entries before the break; the error
        // is on record.
        return true;
    }
}

// Builds the C view of the result: the query part comes from q, then a block with the count and an
// array of items. Both allocations belong to r until release is called.
template <class Derived, class Entry>
void KVATPLTIEntryList<Derived, Entry>::fill(KVATI_QUERY_RESULT_DESC& r, const KVATPLTIQuery& q) const
{
    typedef Form<Derived> ListForm;
    typedef typename ListForm::Block Block;
    typedef typename ListForm::Item Item;
    q.fill(r.query);
    // The query type tells the reader the layout of typeData: it names this
    // list's kind, even where a peer answered a query with another kind.
    r.query.queryType = getQueryType();
    Block* block = static_cast<Block*>(std::calloc(1, sizeof(Block)));
    // Room for at least one item is requested because calloc may answer null for zero items, which
    // would look like a failed allocation; an empty list thus gets a valid array and a count of 0.
    Item* items = static_cast<Item*>(std::calloc(std::max<uint32_t>(m_entries.count, 1), sizeof(Item)));
    if (block == nullptr || items == nullptr) {
        // Either pointer may be the null one, and free accepts null. r.typeData stays as the
        // caller passed it, so it must be null beforehand for release to skip it; the query part
        // is already filled and still needs releasing.
        std::free(block);
        std::free(items);
        return;
    }
    uint32_t i = 0;
    for (const KVSListNode<Entry>* n = m_entries.head; n != nullptr; n = n->next) {
        double v[kMaxValues];
        ListForm::values(n->value, v);
        items[i++] = ListForm::item(v);
    }
    block->count = i;
    ListForm::items(*block) = items;
    r.typeData = block;
}

// Must be called on the same kind of list that filled r, because Block decides where the items
// pointer is found. The query part is released even when typeData is null.
template <class Derived, class Entry>
void KVATPLTIEntryList<Derived, Entry>::release(KVATI_QUERY_RESULT_DESC& r, const KVATPLTIQuery& q) const
{
    typedef typename Form<Derived>::Block Block;
    q.release(r.query);
    if (r.typeData == nullptr)
        return;
    Block* block = static_cast<Block*>(r.typeData);
    // The items go first, as their pointer is stored inside the block.
    std::free(Form<Derived>::items(*block));
    std::free(block);
    r.typeData = nullptr;
}

template <class Derived, class Entry>
KVATPLTIQueryResult* KVATPLTIEntryList<Derived, Entry>::clone() const
{
    // The downcast holds because Derived is the class that inherits from this template with itself
    // as argument. The caller owns the copy.
    return new Derived(static_cast<const Derived&>(*this));
}

// The template bodies live in this source file, so the kinds used elsewhere are instantiated here.
// A new kind of list needs a Form specialisation and a line here, with the same entry type in
// both.
template class KVATPLTIEntryList<KVATPLTIStrikePriceList, KVDouble>;
template class KVATPLTIEntryList<KVATPLTIProbabilityList, KVATPLTIProbabilityEntry>;
template class KVATPLTIEntryList<KVATPLTILimitOrderBookList, KVATPLTILimitOrderBookEntry>;

// ---------------------------------------------------------------- the three lists

KVATPLTIStrikePriceList::KVATPLTIStrikePriceList() = default;

void KVATPLTIStrikePriceList::addEntry(const KVDouble& strikePrice) { add(strikePrice); }

KVATPLTIProbabilityList::KVATPLTIProbabilityList() = default;

void KVATPLTIProbabilityList::addEntry(const ProbabilityListEntry& entry) { add(entry); }

void KVATPLTIProbabilityList::addEntry(const KVDouble& lowerStrikePrice, const KVDouble& upperStrikePrice,
                                       const KVDouble& probability)
{
    // The values are placed by position and share one type, so swapped arguments would compile
    // unnoticed.
    add(ProbabilityListEntry{lowerStrikePrice, upperStrikePrice, probability});
}

KVATPLTILimitOrderBookList::KVATPLTILimitOrderBookList() = default;

void KVATPLTILimitOrderBookList::addEntry(const LimitOrderBookEntry& entry) { add(entry); }

void KVATPLTILimitOrderBookList::addEntry(const KVDouble& strikePrice, const KVDouble& volume)
{
    add(LimitOrderBookEntry{strikePrice, volume});
}
