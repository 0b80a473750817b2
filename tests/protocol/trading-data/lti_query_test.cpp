/*
 * Checks an LTI query and the three kinds of result list that answer it, from single fields up to
 * whole messages. A query carries its type, which is not sent with its fields and decides how many
 * of them are written. Each list kind has its own entry form on the wire and its own block in the
 * C interface; fill builds that block, and release has to follow once the values are read. The
 * last test splits large results over several messages and puts the entries together again. Most
 * tests compare lists through ListOf, which makes predictable entries, and ValuesOf, which
 * flattens them to plain doubles.
 */
#include "protocol/trading-data/lti_query.h"

#include "protocol/core/protocol_registry.h"
#include "protocol/trading/lti_query_message.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef KVATPLTIQuery Q;
typedef KVATPLTIStrikePriceList S;
typedef KVATPLTIProbabilityList P;
typedef KVATPLTILimitOrderBookList B;

enum : uint8_t {
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0);

KVATI_LTI_QUERY_DESC Desc(const char* symbol = "AU7") { return KVATI_LTI_QUERY_DESC{7, symbol, 3, 1.5, 2.5}; }

// A list of one kind with `n` entries whose values count up from 0: entry i
// holds i, i + 0.25 and i + 0.5 in its values.
std::unique_ptr<KVATPLTIQueryResult> ListOf(uint8_t kind, unsigned int n)
{
    std::unique_ptr<KVATPLTIQueryResult> out;
    switch (kind) {
    case S::QUERY_TYPE: {
        // A concrete pointer is needed because addEntry takes different arguments for each kind.
        // The unique_ptr takes ownership once the list is filled.
        S* s = new S();
        for (unsigned int i = 0; i < n; ++i)
            s->addEntry(KVDouble(i));
        out.reset(s);
        break;
    }
    case P::QUERY_TYPE: {
        P* p = new P();
        for (unsigned int i = 0; i < n; ++i)
            p->addEntry(KVDouble(i), KVDouble(i + 0.25), KVDouble(i + 0.5));
        out.reset(p);
        break;
    }
    // Any kind other than the two above gives a limit order book.
    default: {
        B* b = new B();
        for (unsigned int i = 0; i < n; ++i)
            b->addEntry(KVDouble(i), KVDouble(i + 0.25));
        out.reset(b);
        break;
    }
    }
    return out;
}

// The values of every entry in order, read through fill.
std::vector<double> ValuesOf(const KVATPLTIQueryResult& r)
{
    KVATI_QUERY_RESULT_DESC d{};
    // The query is given the list's own type, and the same query is passed to fill and release.
    const Q query(r.getQueryType());
    r.fill(d, query);
    std::vector<double> out;
    EXPECT_NE(nullptr, d.typeData);
    // EXPECT does not stop the function, so a missing block has to be caught here before it is
    // read.
    if (d.typeData == nullptr)
        return out;
    // The type of the block behind typeData follows from the query type alone, so the casts must
    // match the kind. An entry gives one double for strike prices, three for probabilities and two
    // for the order book.
    switch (r.getQueryType()) {
    case S::QUERY_TYPE: {
        const auto* b = static_cast<const KVATI_LTI_STRIKE_PRICE_LIST_DESC*>(d.typeData);
        out.assign(b->strikePrices, b->strikePrices + b->count);
        break;
    }
    case P::QUERY_TYPE: {
        const auto* b = static_cast<const KVATI_LTI_PROBABILITY_LIST_DESC*>(d.typeData);
        for (uint32_t i = 0; i < b->count; ++i)
            out.insert(out.end(),
                       {b->entries[i].lowerStrikePrice, b->entries[i].upperStrikePrice, b->entries[i].probability});
        break;
    }
    default: {
        const auto* b = static_cast<const KVATI_LTI_LIMIT_ORDER_BOOK_DESC*>(d.typeData);
        for (uint32_t i = 0; i < b->count; ++i)
            out.insert(out.end(), {b->entries[i].strikePrice, b->entries[i].volume});
        break;
    }
    }
    // The values have been copied into out by now; the block must not be read after this call,
    // which also sets the pointer to null.
    r.release(d, query);
    EXPECT_EQ(nullptr, d.typeData);
    return out;
}

// A list decoded from the one field `f`.
template <class L>
std::unique_ptr<L> DecodedFrom(const KVATPField& f, bool expectTaken = true)
{
    // The list is returned whether or not the field was taken, so a caller can look at what it
    // holds in either case.
    std::unique_ptr<L> l(new L());
    EXPECT_EQ(expectTaken, l->decode(f));
    return l;
}

}  // namespace

// ---------------------------------------------------------------- the query

TEST(LTIQuery, OnlyTheLimitOrderBookSendsTheOptionAndTheStrikeRange)
{
    const KVATI_LTI_QUERY_DESC d = Desc();
    const std::vector<KVWritten> head = {{Q::AUCTION_ID, U32, "7"}, {Q::AUCTION_SYMBOL, TEXT, "AU7"}};
    const std::vector<KVWritten> range = {
        {Q::OPTION_TYPE, U32, "3"}, {Q::LOWER_STRIKE_PRICE, DEC, "1.5"}, {Q::UPPER_STRIKE_PRICE, DEC, "2.5"}};
    std::vector<KVWritten> all = head;
    all.insert(all.end(), range.begin(), range.end());
    // Types 11 and 12 stop after the symbol, although the descriptor has an option type and
    // strikes.
    EXPECT_EQ(head, Written([&](KVATUByteStream& s) { Q(11, &d).serialise(s); }));
    EXPECT_EQ(head, Written([&](KVATUByteStream& s) { Q(12, &d).serialise(s); }));
    EXPECT_EQ(all, Written([&](KVATUByteStream& s) { Q(13, &d).serialise(s); }));

    // Numbers 0 and a missing symbol are written all the same.
    const std::vector<KVWritten> empty = {{Q::AUCTION_ID, U32, "0"},
                                          {Q::AUCTION_SYMBOL, TEXT, ""},
                                          {Q::OPTION_TYPE, U32, "0"},
                                          {Q::LOWER_STRIKE_PRICE, DEC, "0"},
                                          {Q::UPPER_STRIKE_PRICE, DEC, "0"}};
    const KVATI_LTI_QUERY_DESC nullSymbol = Desc(nullptr);
    // A null symbol is kept as an empty string, so reading it back needs no check for null.
    EXPECT_EQ("", Q(13, &nullSymbol).getAuctionSymbol().std());
    EXPECT_EQ(empty, Written([](KVATUByteStream& s) { Q(13).serialise(s); }));
    // A null descriptor behaves like none at all: numbers are 0 and the symbol is empty.
    EXPECT_EQ(empty, Written([](KVATUByteStream& s) { Q(13, nullptr).serialise(s); }));

    KVATI_LTI_QUERY_DESC nan = Desc();
    nan.upperStrikePrice = std::numeric_limits<double>::quiet_NaN();
    KVATUByteStream s;
    // The constructor accepts the NaN; it is writing that throws. The message names the id of the
    // offending field, here the last of the five.
    const KVThrown e = ErrorOf([&] { Q(13, &nan).serialise(s); });
    EXPECT_EQ(10019, e.code) << e;
    EXPECT_EQ(std::string("is NaN [") + std::to_string(Q::UPPER_STRIKE_PRICE) + "]", e.text);
}

TEST(LTIQuery, DecodesItsFiveFieldsAndReadsOtherWireTypesAsAbsent)
{
    const KVATI_LTI_QUERY_DESC d = Desc();
    const std::unique_ptr<KVReceivedFields> sent =
        KVReceivedFields::Of([&](KVATUByteStream& s) { Q(13, &d).serialise(s); });
    // The type is not among the five fields sent, so decoding leaves the 0 given here. A receiver
    // has to know the type from elsewhere.
    Q q(0);
    EXPECT_EQ(5u, sent->decodeInto(q));
    EXPECT_EQ(0, q.getQueryType());
    EXPECT_EQ(7u, q.getAuctionId());
    EXPECT_EQ("AU7", q.getAuctionSymbol().std());
    EXPECT_EQ(3u, q.getOptionType());
    EXPECT_EQ(1.5, q.getLowerStrikePrice());
    EXPECT_EQ(2.5, q.getUpperStrikePrice());
    // A field that belongs to a result list is not taken by the query.
    EXPECT_FALSE(q.decode(KVATPField::UInt32(S::STRIKE_PRICE, 1u)));

    const struct {
        uint16_t id;
        // Tells which wire types give this member a value. In any other type the field is still
        // taken, because its id is known, but the member must read as 0 or empty.
        std::function<bool(const KVATPField&)> accepts;
        std::function<bool(const Q&)> absent;
    } members[] = {
        {Q::AUCTION_ID, [](const KVATPField& f) { return f.Type() >= 3 && f.Type() <= 7; },
         [](const Q& m) { return m.getAuctionId() == 0; }},
        {Q::OPTION_TYPE, [](const KVATPField& f) { return f.Type() >= 3 && f.Type() <= 7; },
         [](const Q& m) { return m.getOptionType() == 0; }},
        {Q::AUCTION_SYMBOL, [](const KVATPField& f) { return f.TypeByte() == KVATUField::String; },
         [](const Q& m) { return m.getAuctionSymbol().empty(); }},
        {Q::LOWER_STRIKE_PRICE, [](const KVATPField& f) { return f.TypeByte() == KVATUField::Decimal; },
         [](const Q& m) { return m.getLowerStrikePrice() == 0.0; }},
        {Q::UPPER_STRIKE_PRICE, [](const KVATPField& f) { return f.TypeByte() == KVATUField::Decimal; },
         [](const Q& m) { return m.getUpperStrikePrice() == 0.0; }},
    };
    for (const auto& m : members) {
        const std::unique_ptr<KVReceivedFields> every = EveryWireType(m.id);
        for (const KVATPField& f : every->fields()) {
            SCOPED_TRACE(testing::Message() << std::hex << m.id << " as " << int(f.TypeByte()));
            // A fresh query for each field, so that a value stored from one wire type can't pass
            // for the result of the next.
            Q q(13);
            EXPECT_TRUE(q.decode(f));
            // Works as long as the sample fields carry values other than 0 or empty, since an
            // accepted zero would look the same as an absent value.
            EXPECT_EQ(!m.accepts(f), m.absent(q));
        }
    }
}

TEST(LTIQuery, FillsAQueryWithABlockOfItsOwnAndPrintsItsLines)
{
    const KVATI_LTI_QUERY_DESC d = Desc();
    std::unique_ptr<Q> q(new Q(12, &d));
    KVATI_QUERY_DESC out{};
    q->fill(out);
    EXPECT_EQ(12, out.queryType);
    ASSERT_NE(nullptr, out.typeData);
    const KVATI_LTI_QUERY_DESC& block = *static_cast<const KVATI_LTI_QUERY_DESC*>(out.typeData);
    EXPECT_EQ(7u, block.auctionId);
    EXPECT_STREQ("AU7", block.auctionSymbol);
    // Compares addresses, not characters: the block must point at a text other than the caller's.
    EXPECT_NE(d.auctionSymbol, block.auctionSymbol);  // the query's own text
    EXPECT_EQ(3u, block.optionType);
    EXPECT_EQ(1.5, block.lowerStrikePrice);
    EXPECT_EQ(2.5, block.upperStrikePrice);
    // The block came from this query's fill and goes back to the same query, which also clears the
    // pointer.
    q->release(out);
    EXPECT_EQ(nullptr, out.typeData);

    // The original is destroyed before the copy is printed, so the copy needs a symbol of its own.
    const Q copy(*q);
    q.reset();
    std::ostringstream os;
    os << copy;
    // All five lines are printed even for type 12, which would send just the first two. Option
    // type 3 is shown by its name.
    EXPECT_EQ("\t\tAuction Id\t\t[7]\n"
              "\t\tAuction Symbol\t\t[AU7]\n"
              "\t\tOption Type\t\t[Digital Range]\n"
              "\t\tLower Strike Price\t[1.5]\n"
              "\t\tUpper Strike Price\t[2.5]\n",
              os.str());
}

// ---------------------------------------------------------------- the result lists

TEST(LTIQueryResult, EachListWritesItsEntriesInItsOwnForm)
{
    KVATUByteStream s;
    // The result is the number of entries written. The four lists go into one stream, one behind
    // the other, and are picked apart by position below.
    EXPECT_EQ(2u, ListOf(S::QUERY_TYPE, 2)->serialise(s, 0));
    EXPECT_EQ(2u, ListOf(P::QUERY_TYPE, 2)->serialise(s, 0));
    EXPECT_EQ(2u, ListOf(B::QUERY_TYPE, 2)->serialise(s, 0));
    EXPECT_EQ(0u, S().serialise(s, 0));
    const std::vector<KVATPField> fields = FieldsOf(s);
    ASSERT_EQ(4u, fields.size());
    // A strike price is a plain decimal directly in its list, with no entry list around it. The
    // entries of the other two kinds are lists themselves.
    EXPECT_EQ((std::vector<KVWritten>{{S::STRIKE_PRICE, DEC, "0"}, {S::STRIKE_PRICE, DEC, "1"}}),
              NestedWritten(fields[0]));
    EXPECT_EQ(S::STRIKE_PRICE_LIST, fields[0].Id());
    EXPECT_EQ(
        (std::vector<KVWritten>{{P::PROBABILITY_LIST_ENTRY, LIST, "{3}"}, {P::PROBABILITY_LIST_ENTRY, LIST, "{3}"}}),
        NestedWritten(fields[1]));
    EXPECT_EQ(P::PROBABILITY_LIST, fields[1].Id());
    // Opens the probability list once more as a stream of its own two fields, because the
    // comparison above shows each entry just as a list of three.
    KVATUByteStream probabilityEntries(fields[1].Data().stream.data, fields[1].Data().stream.len, 2);
    const std::vector<KVATPField> entries = FieldsOf(probabilityEntries);
    // This is the entry for i = 1, so its values are 1, 1.25 and 1.5.
    EXPECT_EQ((std::vector<KVWritten>{{Q::LOWER_STRIKE_PRICE, DEC, "1"},
                                      {Q::UPPER_STRIKE_PRICE, DEC, "1.25"},
                                      {P::PROBABILITY, DEC, "1.5"}}),
              NestedWritten(entries[1]));
    EXPECT_EQ(B::LIMIT_ORDER_BOOK_LIST, fields[2].Id());
    const std::vector<KVWritten> book = NestedWritten(fields[2]);
    ASSERT_EQ(2u, book.size());
    EXPECT_EQ(B::LIMIT_ORDER_BOOK_LIST_ENTRY, book[0].id);
    // An empty list is written all the same.
    EXPECT_EQ(S::STRIKE_PRICE_LIST, fields[3].Id());
    EXPECT_EQ(0, fields[3].Data().stream.numFields);

    // The sizes by which a result is split are those of the entries' wire form.
    EXPECT_EQ(11u, S().getEntrySize());
    EXPECT_EQ(40u, P().getEntrySize());
    EXPECT_EQ(29u, B().getEntrySize());
    for (uint8_t kind : {S::QUERY_TYPE, P::QUERY_TYPE, B::QUERY_TYPE}) {
        KVATUByteStream one;
        ListOf(kind, 1)->serialise(one, 0);
        KVATUByteStream none;
        ListOf(kind, 0)->serialise(none, 0);
        // Subtracting the size of an empty list removes what the list itself costs and leaves the
        // bytes of one entry. If the wire form of an entry changes, getEntrySize has to change
        // with it, or messages would be split in the wrong places.
        EXPECT_EQ(ListOf(kind, 1)->getEntrySize(), one.GetStreamSize() - none.GetStreamSize()) << int(kind);
    }
}

TEST(LTIQueryResult, RoundTripsEveryKindAndAppendsToWhatItHolds)
{
    for (uint8_t kind : {S::QUERY_TYPE, P::QUERY_TYPE, B::QUERY_TYPE}) {
        SCOPED_TRACE(int(kind));
        const std::unique_ptr<KVATPLTIQueryResult> sent = ListOf(kind, 3);
        const std::unique_ptr<KVReceivedFields> received =
            KVReceivedFields::Of([&](KVATUByteStream& s) { sent->serialise(s, 0); });
        // The receiving list already holds one entry, so decoding three more must give four, with
        // the old one in front.
        std::unique_ptr<KVATPLTIQueryResult> in = ListOf(kind, 1);
        EXPECT_TRUE(in->decode((*received)[0]));
        EXPECT_EQ(4u, in->entries());
        std::vector<double> expected = ValuesOf(*ListOf(kind, 1));
        const std::vector<double> three = ValuesOf(*sent);
        expected.insert(expected.end(), three.begin(), three.end());
        EXPECT_EQ(expected, ValuesOf(*in));
        // Another list's field, or its own id in another type, is not taken.
        EXPECT_FALSE(in->decode(KVATPField::UInt32(S::STRIKE_PRICE_LIST, 1u)));
        // Picks a list id that is foreign to the kind under test: the probability list for strike
        // prices, the strike price list for the other two.
        const ListField other(kind == S::QUERY_TYPE ? P::PROBABILITY_LIST : S::STRIKE_PRICE_LIST, {});
        EXPECT_FALSE(in->decode(other));
        EXPECT_EQ(4u, in->entries());
    }
}

TEST(LTIQueryResult, EntriesOfAnotherFormAreSkippedAndMissingValuesAreZero)
{
    // Strike prices: only decimals count.
    const ListField strikes(S::STRIKE_PRICE_LIST,
                            {KVATPField::Decimal(S::STRIKE_PRICE, 1.5), KVATPField::UInt32(S::STRIKE_PRICE, 2u),
                             KVATPField::Decimal(B::VOLUME, 3.0), KVATPField::Decimal(S::STRIKE_PRICE, 4.5)});
    // The number 2 has the right id but the wrong type, and 3.0 is a decimal under another id, so
    // neither becomes an entry.
    EXPECT_EQ((std::vector<double>{1.5, 4.5}), ValuesOf(*DecodedFrom<S>(strikes)));

    // Probabilities: an entry with only the probability has strikes 0; an
    // entry that is not a list, and other fields, are no entries.
    const ListField onlyProbability(P::PROBABILITY_LIST_ENTRY, {KVATPField::Decimal(P::PROBABILITY, 0.75)});
    // The probability stands before the strike here, so the order inside an entry doesn't matter.
    // The lower strike is sent as text and counts as missing, and the unknown id is passed over.
    const ListField full(P::PROBABILITY_LIST_ENTRY,
                         {KVATPField::Decimal(P::PROBABILITY, 0.25), KVATPField::Decimal(Q::UPPER_STRIKE_PRICE, 2.0),
                          KVATPField::String(Q::LOWER_STRIKE_PRICE, "1"), KVATPField::UInt32(0x7001, 9u)});
    const ListField probabilities(P::PROBABILITY_LIST,
                                  {onlyProbability, KVATPField::Decimal(P::PROBABILITY_LIST_ENTRY, 1.0), full,
                                   KVATPField::Decimal(P::PROBABILITY, 0.5)});
    // Two entries of three values each: 0, 0, 0.75 and then 0, 2, 0.25.
    EXPECT_EQ((std::vector<double>{0.0, 0.0, 0.75, 0.0, 2.0, 0.25}), ValuesOf(*DecodedFrom<P>(probabilities)));

    // The limit order book: a missing volume is 0.
    const ListField priceOnly(B::LIMIT_ORDER_BOOK_LIST_ENTRY, {KVATPField::Decimal(B::STRIKE_PRICE, 99.0)});
    const ListField book(B::LIMIT_ORDER_BOOK_LIST, {priceOnly});
    // The single entry has the price 99 and, for the volume that was not sent, 0.
    EXPECT_EQ((std::vector<double>{99.0, 0.0}), ValuesOf(*DecodedFrom<B>(book)));
}

TEST(LTIQueryResult, AListWhoseHeaderPromisesMoreThanItsBytesKeepsWhatIsThere)
{
    KVATUByteStream whole;
    for (double v : {1.0, 2.0, 3.0})
        KVATPField::Decimal(S::STRIKE_PRICE, v) >> whole;
    // Reading ends at the declared count or at the last complete field, whichever comes first.
    // Taking 4 bytes off the end cuts into the third decimal, so 1.0 and 2.0 remain; a count of 1
    // hides the two fields behind the first.
    const struct {
        const char* what;
        unsigned int bytes;
        int declared;
        std::vector<double> kept;
    } rows[] = {
        {"a count beyond the fields", whole.GetStreamSize(), 40000, {1.0, 2.0, 3.0}},
        {"the last field cut short", whole.GetStreamSize() - 4u, 3, {1.0, 2.0}},
        {"a count below the fields", whole.GetStreamSize(), 1, {1.0}},
        {"no bytes", 0u, 5, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Sets byte length and field count independently of each other, which normal writing would
        // not do.
        KVATUByteStream view(whole.GetData(), r.bytes, r.declared);
        const KVATPField f(S::STRIKE_PRICE_LIST, view, KVATUField::NotCompressed);
        EXPECT_EQ(r.kept, ValuesOf(*DecodedFrom<S>(f)));
    }
}

TEST(LTIQueryResult, FillGivesTheEntriesInTheBlockOfTheirKind)
{
    const std::unique_ptr<KVATPLTIQueryResult> book = ListOf(B::QUERY_TYPE, 3);
    const KVATI_LTI_QUERY_DESC d = Desc();
    const Q query(13, &d);
    KVATI_QUERY_RESULT_DESC r{};
    // Fills both halves of the result: a block for the query that was asked and a block for the
    // entries.
    book->fill(r, query);
    EXPECT_EQ(13, r.query.queryType);
    ASSERT_NE(nullptr, r.query.typeData);
    EXPECT_EQ(7u, static_cast<const KVATI_LTI_QUERY_DESC*>(r.query.typeData)->auctionId);
    ASSERT_NE(nullptr, r.typeData);
    const auto& block = *static_cast<const KVATI_LTI_LIMIT_ORDER_BOOK_DESC*>(r.typeData);
    ASSERT_EQ(3u, block.count);
    // Reads the entries as one run of six doubles. That needs an entry to be exactly strike price
    // and volume, in this order and without padding.
    const double* values = &block.entries[0].strikePrice;
    EXPECT_EQ((std::vector<double>{0.0, 0.25, 1.0, 1.25, 2.0, 2.25}), std::vector<double>(values, values + 6));
    // One call gives back both blocks and clears both pointers, so the same descriptor can be
    // filled again below.
    book->release(r, query);
    EXPECT_EQ(nullptr, r.typeData);
    EXPECT_EQ(nullptr, r.query.typeData);

    // An empty list fills an empty block; a list answering a query of
    // another kind names its own kind, so its block is never read as another.
    S none;
    none.fill(r, query);
    EXPECT_EQ(S::QUERY_TYPE, r.query.queryType);
    ASSERT_NE(nullptr, r.typeData);
    EXPECT_EQ(0u, static_cast<const KVATI_LTI_STRIKE_PRICE_LIST_DESC*>(r.typeData)->count);
    none.release(r, query);
}

TEST(LTIQueryResult, CopiesAndClonesOwnTheirEntries)
{
    // ListOf returns the base type. The cast back is valid because the kind asked for is that of
    // P, and release hands the ownership over to the new pointer.
    std::unique_ptr<P> source(static_cast<P*>(ListOf(P::QUERY_TYPE, 2).release()));
    P assigned;
    // An entry that assignment has to replace; if it were kept, the comparison below would find
    // three values too many.
    assigned.addEntry(KVDouble(9.0), KVDouble(9.0), KVDouble(9.0));
    assigned = *source;
    P copied(*source);
    std::unique_ptr<KVATPLTIQueryResult> clone(source->clone());
    const std::vector<double> expected = ValuesOf(*source);
    // The source gets another entry and is then destroyed, so a copy that shared its storage would
    // differ or read freed memory.
    source->addEntry(KVDouble(5.0), KVDouble(5.0), KVDouble(5.0));
    source.reset();
    EXPECT_EQ(expected, ValuesOf(assigned));
    EXPECT_EQ(expected, ValuesOf(copied));
    EXPECT_EQ(expected, ValuesOf(*clone));
    // The clone was made through the concrete list but is held by the base class, and it must
    // still report the same kind.
    EXPECT_EQ(P::QUERY_TYPE, clone->getQueryType());
}

TEST(LTIQueryResult, AppendTakesOnlyAListOfTheSameKind)
{
    S strikes;
    strikes.addEntry(KVDouble(1.0));
    strikes.append(*ListOf(S::QUERY_TYPE, 2));
    EXPECT_EQ((std::vector<double>{1.0, 0.0, 1.0}), ValuesOf(strikes));
    // The source grows while it is being read, so the number of entries to copy must be settled
    // beforehand: 3 entries become 6, not an endless run.
    strikes.append(strikes);  // its own entries, once
    EXPECT_EQ(6u, strikes.entries());

    for (uint8_t other : {P::QUERY_TYPE, B::QUERY_TYPE}) {
        // Entries of different kinds have different forms, so a foreign list is refused with an
        // exception that names both types.
        const KVThrown e = ErrorOf([&] { strikes.append(*ListOf(other, 1)); });
        EXPECT_EQ(20006, e.code) << e;
        EXPECT_EQ(std::string("Bad parameters for LTI result append: query type ") + std::to_string(other) +
                      " to a list of query type 11",
                  e.text);
        // The refusal comes before anything is added, so the list is as it was.
        EXPECT_EQ(6u, strikes.entries());
    }
    P probabilities;
    EXPECT_TRUE(ErrorOf([&] { probabilities.append(strikes); }).thrown);
    EXPECT_EQ(0u, probabilities.entries());
}

TEST(LTIQueryResult, ANaNEntryIsRefusedWhenWritten)
{
    S strikes;
    // Adding a NaN succeeds; as with the query, the check happens at the time of writing.
    strikes.addEntry(KVDouble(std::numeric_limits<double>::quiet_NaN()));
    KVATUByteStream s;
    EXPECT_EQ(10019, ErrorOf([&] { strikes.serialise(s, 0); }).code);
    // The failed write leaves no bytes behind, neither the start of a list nor part of an entry.
    EXPECT_EQ(0u, s.GetStreamSize());
}

// ---------------------------------------------------------------- splitting into messages

TEST(LTIQueryResult, ALargeResultIsSplitOverAnswersThatCarryEachEntryOnce)
{
    // The number per message follows from the entry size, with the entries kept below 32768 bytes:
    // 2978 * 11 = 32758, 819 * 40 = 32760 and 1129 * 29 = 32741. One entry more would give 32769,
    // 32800 or 32770. So 6000 strike prices need two full messages and one with the remaining 44,
    // and an empty result gives no message.
    const struct {
        uint8_t kind;
        unsigned int entries;
        std::vector<unsigned int> perMessage;
    } rows[] = {
        {S::QUERY_TYPE, 6000, {2978, 2978, 44}},
        {S::QUERY_TYPE, 2978, {2978}},
        {P::QUERY_TYPE, 819, {819}},
        {P::QUERY_TYPE, 820, {819, 1}},
        {B::QUERY_TYPE, 1130, {1129, 1}},
        {B::QUERY_TYPE, 1, {1}},
        {S::QUERY_TYPE, 0, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << int(r.kind) << ", " << r.entries << " entries");
        const std::unique_ptr<KVATPLTIQueryResult> result = ListOf(r.kind, r.entries);
        const KVATI_LTI_QUERY_DESC d = Desc();
        const Q query(r.kind, &d);
        KVTPtrSlist<KVATPMessage> messages = result->getMessageList(query, "S1", kTs, 12);
        ASSERT_EQ(r.perMessage.size(), messages.count);
        const std::vector<double> all = ValuesOf(*result);
        // The number of doubles per entry: 1, 3 or 2, depending on the kind. The empty result
        // divides by 1 instead of 0.
        const size_t width = all.size() / (r.entries == 0 ? 1 : r.entries);
        // Counts doubles, not entries, and marks where the part carried by the next message begins
        // in the full list.
        size_t next = 0;
        unsigned int index = 0;
        for (const KVSListNode<KVATPMessage*>* n = messages.head; n != nullptr; n = n->next, ++index) {
            SCOPED_TRACE(index);
            // Reads the message back as a receiver would, so the checks below cover writing and
            // decoding together.
            Received<KVATPLTIQueryMessage> in(*n->value);
            EXPECT_EQ(17u, in.GetCmd());
            EXPECT_EQ(0u, in.GetStatus()->getState());
            // Each part repeats the query, so a receiver can assign it without having seen the
            // others.
            EXPECT_EQ(7u, in.GetQuery()->getAuctionId());
            // Just the final message is marked as the last; the receiver needs this to know that
            // the result is complete.
            EXPECT_EQ(index + 1 == messages.count, in.IsLastMessage());
            ASSERT_NE(nullptr, in.GetResult());
            EXPECT_EQ(r.kind, in.GetResult()->getQueryType());
            // Must stop the test on a mismatch, because the comparison below reads as many values
            // from the full list as this message holds.
            ASSERT_EQ(r.perMessage[index], in.GetResult()->entries());
            const std::vector<double> values = ValuesOf(*in.GetResult());
            // Compares with the slice that starts at next, so an entry that is lost, repeated or
            // out of order shows up in the message where it happens.
            EXPECT_TRUE(std::equal(values.begin(), values.end(), all.begin() + static_cast<long>(next)));
            next += r.perMessage[index] * width;
        }
        // The parts together must reach the end of the full list, so that no entries are missing
        // after the last message.
        EXPECT_EQ(all.size(), next);
    }
}
