/*
 * Checks a matrix of permission flags, addressed by row id and a numeric value, that is built from
 * protocol messages carrying one bit per column. Messages are assembled in memory, encoded and
 * decoded again, then handed to Create for the first image and to Message for later images,
 * updates and deletes; the resulting flags are read back per cell. Further cases exercise single
 * rows and cells directly, the lines logged for unusable input, and the memory a matrix holds.
 * Expected flags are often written as plain sums: 1 bid, 2 offer, 4 bid hidden, 8 offer hidden.
 */
#include "connections/core/giveup_matrix.h"

#include "engine/common/api_topics.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "support/counting_allocator.h"
#include "support/protocol_registry_environment.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef KVATPGiveupMatrixMessage M;

const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

struct Row {
    uint16_t id;
    // Bits run from the high end of each byte, so "\xA0" (1010 0000) sets the first and third
    // columns. A row with a single zero byte has to be written std::string(1, '\0'), because the
    // literal "\0" converts to an empty string and would carry no bits at all.
    std::string bytes;
};

// A message as the trading system sends it, decoded again: the getters only
// read decoded messages.
std::unique_ptr<M> MatrixMessage(unsigned int cmd, unsigned int type, const std::vector<Row>& rows,
                                 uint16_t minimum = 10, uint16_t maximum = 30, uint16_t step = 10)
{
    // The constructor takes the maximum before the minimum, the reverse of this helper's own
    // parameters. Swapping them would give a range without columns, and Create would return null.
    M sent(7, kTs, cmd, type, 12, maximum, minimum, step);
    for (const Row& row : rows)
        sent.AddRow(row.id, row.bytes.data(), static_cast<unsigned int>(row.bytes.size()));
    return RoundTrip<M>(sent);
}

// The flags of every cell of a row, "-" for a missing row.
std::string FlagsOf(const KVATIGiveupMatrix& matrix, uint16_t rowId)
{
    const MatrixRow* row = matrix.GetRow(rowId);
    if (row == nullptr)
        return "-";
    std::string flags;
    // Assumes the default range 10, 20, 30: GetCell's result is dereferenced unchecked, so a row
    // without these columns would crash here. Each cell gives one character only while its flags
    // stay below 10; a fully hidden cell (15) would print two digits.
    for (uint16_t value = 10; value <= 30; value += 10)
        flags += std::to_string(row->GetCell(value)->GetFlags());
    return flags;
}

// Captures the warning topic's output in a string stream for the length of one test, so that a
// test can count the lines a matrix logs. The topic and the stream output are process-wide, hence
// the restore in TearDown.
class WarningLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before Enable(true), otherwise TearDown would restore the forced state and leave
        // the topic on for later tests.
        wasEnabled = WARNING_TOPIC.IsEnabled();
        WARNING_TOPIC.Enable(true);
        KVTopicLog::SetOutput(KVTopicLog::STREAM, &out, false);
    }
    void TearDown() override
    {
        // The log holds a bare pointer to the member stream, which dies with the fixture, so it is
        // detached before the fixture object goes away.
        KVTopicLog::SetOutput(KVTopicLog::STREAM, nullptr, false);
        WARNING_TOPIC.Enable(wasEnabled);
    }
    // Counts occurrences of the text in everything logged since SetUp; the stream is not emptied
    // between calls, so counts within one test add up.
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        const std::string all = out.str();
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }
    std::ostringstream out;
    bool wasEnabled = false;
};

}  // namespace

// A value picks its column by whole steps above the minimum: 25 gives (25 - 10) / 10 = 1, the
// column of 20. The last column therefore reaches past the maximum, up to 39, while 40 would be a
// fourth column and has no cell.
TEST(GiveupMatrix, ValuesSelectTheirColumnAndNothingOutsideTheRange)
{
    MatrixRow row(3, 1, "\xE0", 1, 10, 30, 10);
    ASSERT_EQ(3u, row.GetNumCells());
    struct Case {
        uint16_t value;
        int cell;  // -1: no cell
    } cases[] = {{10, 0}, {20, 1}, {25, 1}, {30, 2}, {31, 2}, {39, 2}, {40, -1}, {5, -1}, {9, -1}, {0, -1}};
    for (const Case& c : cases) {
        const MatrixCell* cell = row.GetCell(c.value);
        if (c.cell < 0) {
            EXPECT_EQ(nullptr, cell) << c.value;
            EXPECT_FALSE(row.IsValidCell(c.value)) << c.value;
        } else {
            // Compares addresses, not flags: a value between two columns has to yield the very
            // cell that the column's own value yields.
            EXPECT_EQ(row.GetCell(static_cast<uint16_t>(10 + 10 * c.cell)), cell) << c.value;
        }
    }
}

// A zero step or a minimum above the maximum gives an empty row instead of a division by zero or a
// wrapped count. Equal bounds still make one column, and 0 to 65535 by 1 makes 65536, one more
// than a uint16_t can hold.
TEST(GiveupMatrix, RangesWithoutColumnsGiveRowsWithoutCells)
{
    EXPECT_EQ(0u, MatrixRow(1, 1, "\xFF", 1, 10, 30, 0).GetNumCells());
    EXPECT_EQ(0u, MatrixRow(1, 1, "\xFF", 1, 30, 10, 10).GetNumCells());
    EXPECT_EQ(nullptr, MatrixRow(1, 1, "\xFF", 1, 30, 10, 10).GetCell(30));
    EXPECT_EQ(1u, MatrixRow(1, 1, "\xFF", 1, 30, 30, 10).GetNumCells());
    EXPECT_EQ(65536u, MatrixRow(1, 1, nullptr, 0, 0, 65535, 1).GetNumCells());
}

// Sides 1 and 4 (buy) need the bid flag, sides 2 and 3 (sell) the offer flag; other side numbers
// are not tradable whatever the flags are.
TEST(GiveupMatrix, IsTradableBySideAndHiddenFlag)
{
    struct Case {
        void (MatrixCell::*set)();
        bool bid, ask, sell, buy, other;
    } cases[] = {
        {&MatrixCell::SetBid, true, false, false, true, false},
        {&MatrixCell::SetOffer, false, true, true, false, false},
        {&MatrixCell::SetBidOffer, true, true, true, true, false},
        {&MatrixCell::Reset, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        MatrixCell cell;
        (cell.*c.set)();
        EXPECT_EQ(c.bid, cell.IsTradable(1));
        EXPECT_EQ(c.ask, cell.IsTradable(2));
        EXPECT_EQ(c.sell, cell.IsTradable(3));
        EXPECT_EQ(c.buy, cell.IsTradable(4));
        EXPECT_EQ(c.other, cell.IsTradable(5));
        EXPECT_FALSE(cell.IsTradable(0));
        // Works on a copy so that the original keeps its flags for the last comparison: hiding
        // must block both sides without erasing bid and offer, and clearing the hide must bring
        // back exactly what was there.
        MatrixCell hidden(cell);
        hidden.SetBidOfferHide();
        for (unsigned char side = 0; side < 6; ++side)
            EXPECT_FALSE(hidden.IsTradable(side));
        hidden.ResetBidOfferHide();
        EXPECT_EQ(cell.GetFlags(), hidden.GetFlags());
    }
}

// The message type chooses the side a bitmap speaks for: 1 bid, 2 offer, 3 both. Within the bytes
// sent, a set bit sets that side's flag and a clear bit removes it; the other side's flag is left
// alone.
TEST(GiveupMatrix, ImageThenUpdateSetsExactlyTheMessagesBitsOnItsSide)
{
    std::unique_ptr<M> image = MatrixMessage(M::MATRIX_IMAGE, 1, {{5, "\xA0"}, {6, "\xFF\xFF"}});
    std::unique_ptr<KVATIGiveupMatrix> matrix = KVATIGiveupMatrix::Create(*image, nullptr);
    ASSERT_NE(nullptr, matrix);
    EXPECT_EQ(2u, matrix->GetNumRows());
    EXPECT_EQ("101", FlagsOf(*matrix, 5));
    EXPECT_EQ("111", FlagsOf(*matrix, 6));

    // The decoded message is destroyed at the end of this statement, so the matrix has to take
    // what it needs during the call. "\xE0" adds 2 to all three cells: 1, 0, 1 become 3, 2, 3.
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 2, {{5, "\xE0"}}).get());
    EXPECT_EQ("323", FlagsOf(*matrix, 5));
    // "\x40" has only the second bit set, so the bid flag goes from the first and third cells (3
    // to 2) and arrives in the second (2 to 3).
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 1, {{5, "\x40"}}).get());
    EXPECT_EQ("232", FlagsOf(*matrix, 5));  // offer untouched
    // A row the image does not list is kept.
    matrix->Message(MatrixMessage(M::MATRIX_IMAGE, 1, {{5, std::string(1, '\0')}}).get());
    EXPECT_EQ("222", FlagsOf(*matrix, 5));
    EXPECT_EQ("111", FlagsOf(*matrix, 6));
    // A type-2 update for an unknown row creates it with offer flags only.
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 2, {{9, "\x80"}}).get());
    EXPECT_EQ("200", FlagsOf(*matrix, 9));
    // A delete is the connection's business, not the matrix's.
    matrix->Message(MatrixMessage(M::MATRIX_DELETE, 1, {{9, "\xFF"}}).get());
    EXPECT_EQ("200", FlagsOf(*matrix, 9));
    EXPECT_EQ(3u, matrix->GetNumRows());
}

// Row 1 comes from a type 3 image and is a both-sides row, where hiding either side hides both.
// Row 2 is created by a one-sided update and keeps its sides apart, even after the second update
// has filled in the offers.
TEST(GiveupMatrix, HidingFollowsTheRowsModeAndAnUpdateUnhidesItsSide)
{
    std::unique_ptr<M> image = MatrixMessage(M::MATRIX_IMAGE, 3, {{1, "\xE0"}});
    std::unique_ptr<KVATIGiveupMatrix> matrix = KVATIGiveupMatrix::Create(*image, nullptr);
    ASSERT_NE(nullptr, matrix);
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 1, {{2, "\xE0"}}).get());
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 2, {{2, "\xE0"}}).get());

    // Row 77 does not exist; SetHide passes over it and does not create it, as the null cell
    // further down confirms.
    const uint16_t rows[] = {1, 2, 77};
    matrix->SetHide(rows, 3, 20, 3);
    EXPECT_EQ(MatrixCell::BID | MatrixCell::OFFER | MatrixCell::BID_HIDE | MatrixCell::OFFER_HIDE,
              matrix->GetCell(1, 20)->GetFlags());
    EXPECT_EQ(MatrixCell::BID | MatrixCell::OFFER | MatrixCell::OFFER_HIDE, matrix->GetCell(2, 20)->GetFlags());
    // Hiding the buy side adds 4 to the 11 already there (bid 1, offer 2, offer hidden 8), which
    // makes the 15 expected below.
    matrix->SetHide(rows + 1, 1, 20, 4);
    matrix->SetHide(rows + 1, 1, 30, 1);  // neither BUY nor SELL
    EXPECT_EQ(15, matrix->GetCell(2, 20)->GetFlags());
    EXPECT_EQ(3, matrix->GetCell(2, 30)->GetFlags());
    EXPECT_EQ(nullptr, matrix->GetCell(77, 20));
    EXPECT_FALSE(matrix->IsValidCell(2, 40));

    // A set offer bit also drops the offer's hide flag, taking 15 to 7. The bid's hide flag stays
    // until ResetHideAll or a bid message.
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 2, {{2, "\xE0"}}).get());
    EXPECT_EQ(MatrixCell::BID | MatrixCell::OFFER | MatrixCell::BID_HIDE, matrix->GetCell(2, 20)->GetFlags());
    matrix->ResetHideAll();
    EXPECT_EQ(3, matrix->GetCell(2, 20)->GetFlags());
    EXPECT_EQ(3, matrix->GetCell(1, 20)->GetFlags());
}

// What the decoders read of a matrix: rows, cells and tradability by side.
TEST(GiveupMatrix, DecodersSeeItsRowsCellsAndTradableSides)
{
    std::unique_ptr<M> image = MatrixMessage(M::MATRIX_IMAGE, 1, {{5, "\xA0"}});
    std::unique_ptr<KVATIGiveupMatrix> owned = KVATIGiveupMatrix::Create(*image, nullptr);
    ASSERT_NE(nullptr, owned);
    // Reads go through the base class reference, the narrower interface that answers with booleans
    // and hands out no cell pointers.
    const KVATIGiveupMatrixView& view = *owned;
    EXPECT_TRUE(view.HasRow(5));
    EXPECT_FALSE(view.HasRow(6));
    EXPECT_TRUE(view.HasCell(5, 10));
    EXPECT_FALSE(view.HasCell(5, 9));   // below the range
    EXPECT_FALSE(view.HasCell(6, 10));  // no such row
    EXPECT_TRUE(view.IsTradable(5, 10, 1));
    EXPECT_TRUE(view.IsTradable(5, 10, 4));
    EXPECT_FALSE(view.IsTradable(5, 10, 2));  // offer side not set
    EXPECT_FALSE(view.IsTradable(5, 20, 1));  // second cell clear
    EXPECT_FALSE(view.IsTradable(6, 10, 1));
}

// Both the copy constructor and the assignment must duplicate the cells, since resetting the
// source afterwards may not reach the copies. The row's both-sides mode is copied too.
TEST(GiveupMatrix, RowCopiesAreDeep)
{
    MatrixRow a(4, 3, "\x80", 1, 10, 30, 10);
    MatrixRow b(a);
    MatrixRow c(9);
    c = a;
    a.Reset();
    EXPECT_EQ(0, a.GetCell(10)->GetFlags());
    EXPECT_EQ(3, b.GetCell(10)->GetFlags());
    EXPECT_EQ(3, c.GetCell(10)->GetFlags());
    EXPECT_EQ(4, c.GetRowId());
    // Holds although a was reset and c still has its flags, so equality of rows says nothing about
    // their cells.
    EXPECT_TRUE(c == a);
    c.SetHide(10, 4);  // copied as a both-sides row
    EXPECT_EQ(15, c.GetCell(10)->GetFlags());
}

TEST(GiveupMatrix, ShortRowBytesLeaveTheOtherCellsAsTheyWere)
{
    // 20 cells; one byte covers only the first eight. The bytes live in an
    // exact-size heap block so that a read past them is caught.
    std::unique_ptr<char[]> byte(new char[1]{'\xFF'});
    // The type 2 row puts offer flags into values 0 to 7, and PopulateCells with type 1 adds the
    // bids, giving 2 + 1 = 3 there and 0 in the twelve cells the byte does not reach.
    MatrixRow row(1, 2, byte.get(), 1, 0, 19, 1);
    row.PopulateCells(1, byte.get(), 1, true);
    for (uint16_t v = 0; v < 20; ++v)
        EXPECT_EQ(v < 8 ? 3 : 0, row.GetCell(v)->GetFlags()) << v;
    // Bytes beyond the cell count are skipped.
    std::unique_ptr<char[]> many(new char[4]{'\xFF', '\xFF', '\xFF', '\xFF'});
    // Four bytes hold 32 bits for three columns; the 29 spare bits must neither add cells nor be
    // written past the row's end.
    MatrixRow small(2, 1, many.get(), 4, 0, 2, 1);
    EXPECT_EQ(3u, small.GetNumCells());
    EXPECT_EQ(1, small.GetCell(2)->GetFlags());
}

TEST_F(WarningLines, ImageWithoutColumnsBuildsNoMatrix)
{
    struct Case {
        uint16_t minimum, maximum, step;
        const char* line;
    } cases[] = {
        {10, 30, 0, "Giveup Matrix : Invalid classification range minimum [10] maximum [30] step [0]"},
        {30, 10, 10, "Giveup Matrix : Invalid classification range minimum [30] maximum [10] step [10]"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<M> image = MatrixMessage(M::MATRIX_IMAGE, 1, {{5, "\xFF"}}, c.minimum, c.maximum, c.step);
        EXPECT_EQ(nullptr, KVATIGiveupMatrix::Create(*image, nullptr));
        // Each case has its own wording of the range, so the count stays 1 even though the stream
        // still holds the line of the case before.
        EXPECT_EQ(1u, Count(c.line)) << out.str();
    }
}

// A type outside 1 to 3 names no side. Rows are still created, but the first bit that would need a
// side logs one warning and ends the row, so the 16 set bits of row 1 give a single line.
TEST_F(WarningLines, UnknownTypeWarnsOncePerRowAndKeepsRowsWithoutFlags)
{
    std::unique_ptr<M> image =
        MatrixMessage(M::MATRIX_IMAGE, 7, {{1, "\xFF\xFF"}, {2, "\x80"}, {3, std::string(1, '\0')}});
    std::unique_ptr<KVATIGiveupMatrix> matrix = KVATIGiveupMatrix::Create(*image, nullptr);
    ASSERT_NE(nullptr, matrix);
    EXPECT_EQ(3u, matrix->GetNumRows());
    EXPECT_EQ("000", FlagsOf(*matrix, 1));
    EXPECT_EQ("000", FlagsOf(*matrix, 2));
    // Row 3 has no bit that would have set a cell.
    EXPECT_EQ(2u, Count("Giveup Matrix : Unknown type [7] Matrix row will not be populated")) << out.str();
    // With reset a clear bit counts too.
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 7, {{3, std::string(1, '\0')}}).get());
    // Two lines came from the image and one from the update, whose clear bit now asks for a flag
    // to be removed on an unknown side.
    EXPECT_EQ(3u, Count("Unknown type [7]"));
}

// Every kind of lookup a decoder or a credit view makes, over a matrix built
// by an image, updates on both sides and hides: what it answers, and what it
// answers once every hide is cleared.
TEST(GiveupMatrix, LookupsAnswerByCellAfterImagesUpdatesAndHides)
{
    // Range 10..200 step 10: 20 columns, so one row byte covers 8 of them.
    const uint16_t minimum = 10, maximum = 200, step = 10;
    std::unique_ptr<M> image =
        MatrixMessage(M::MATRIX_IMAGE, 1, {{1, "\xA0"}, {2, "\xFF\xFF\xFF"}}, minimum, maximum, step);
    std::unique_ptr<KVATIGiveupMatrix> matrix = KVATIGiveupMatrix::Create(*image, nullptr);
    ASSERT_NE(nullptr, matrix);
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 2, {{1, "\x60"}}, minimum, maximum, step).get());
    matrix->Message(MatrixMessage(M::MATRIX_UPDATE, 1, {{2, "\x0F"}}, minimum, maximum, step).get());
    const uint16_t one[] = {1};
    // Row 1 is a bid row, so side 4 hides only the bid. Value 30 holds 3 by then, one flag from
    // the image and one from the update, and becomes 7.
    matrix->SetHide(one, 1, 30, 4);
    // Value 150 is the fifteenth column, beyond the eight the row's byte covers. Hiding has to
    // work there as well, leaving a cell whose only flag is 8.
    matrix->SetHide(one, 1, 150, 3);

    enum : int { NONE = -1 };
    struct Case {
        const char* what;
        uint16_t row, value;
        int flags;          // NONE: no cell
        int flagsUnhidden;  // after ResetHideAll
    } cases[] = {
        {"set bit", 1, 10, 1, 1},
        {"clear bit", 1, 40, 0, 0},
        {"set on the other side by an update", 1, 20, 2, 2},
        {"bid hidden", 1, 30, 1 | 2 | 4, 3},
        {"offer hidden on a clear cell past the bitmap", 1, 150, 8, 0},
        {"past the bitmap", 1, 160, 0, 0},
        {"last column", 1, 200, 0, 0},
        {"between the last column and the next", 1, 209, 0, 0},
        {"past the maximum", 1, 210, NONE, NONE},
        {"past the maximum, far", 1, 65535, NONE, NONE},
        {"below the minimum", 1, 9, NONE, NONE},
        {"zero", 1, 0, NONE, NONE},
        {"cleared by an update", 2, 10, 0, 0},
        {"set by an update", 2, 50, 1, 1},
        {"past the update's bytes, kept from the image", 2, 200, 1, 1},
        {"unknown row", 3, 10, NONE, NONE},
    };
    const KVATIGiveupMatrixView& view = *matrix;
    // The hidden pass has to run first, because ResetHideAll drops the hide flags for good.
    for (bool unhidden : {false, true}) {
        if (unhidden)
            matrix->ResetHideAll();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unhidden ? ", unhidden" : ""));
            const int flags = unhidden ? c.flagsUnhidden : c.flags;
            const MatrixCell* cell = matrix->GetCell(c.row, c.value);
            EXPECT_EQ(flags != NONE, matrix->IsValidCell(c.row, c.value));
            EXPECT_EQ(flags != NONE, view.HasCell(c.row, c.value));
            if (flags == NONE) {
                EXPECT_EQ(nullptr, cell);
                EXPECT_FALSE(view.IsTradable(c.row, c.value, 1));
                continue;
            }
            ASSERT_NE(nullptr, cell);
            EXPECT_EQ(flags, cell->GetFlags());
            // 5 is bid plus bid hidden, so the result is 1 only for a bid that is set and not
            // hidden; 10 does the same for the offer. Flags 7 therefore fail for side 1 and pass
            // for side 2.
            EXPECT_EQ((flags & 5) == 1, view.IsTradable(c.row, c.value, 1));
            EXPECT_EQ((flags & 10) == 2, view.IsTradable(c.row, c.value, 2));
            const MatrixRow* row = matrix->GetRow(c.row);
            ASSERT_NE(nullptr, row);
            EXPECT_EQ(20u, row->GetNumCells());
            EXPECT_EQ(flags, row->GetCell(c.value)->GetFlags());
        }
    }
}

namespace {

// An image frame as full as it can be (65,535 bytes with its header) of rows
// of `rowBytes` bytes with every bit set, the rest filled with one shorter
// row, over the widest range.
std::unique_ptr<M> FullImage(unsigned int rowBytes)
{
    // Maximum 65535, minimum 0, step 1: every row has 65536 columns, however few bytes it carries.
    M sent(7, kTs, M::MATRIX_IMAGE, 3, 12, 65535, 0, 1);
    const std::string ones(rowBytes, '\xFF');
    uint16_t rowId = 1;
    // Size on the wire of one more row, its id field plus its bytes field. It reads rowId by
    // reference and so follows the loop's counter.
    auto needed = [&](unsigned int length) {
        return KVATPField::UInt16(M::GIVEUP_MATRIX_ROW_ID, rowId).Size() +
               KVATPField::Buffer(M::GIVEUP_MATRIX_ROW, ones.data(), static_cast<unsigned short>(length), false).Size();
    };
    // Sets aside space for the last-component field, which is added after the rows and would
    // otherwise no longer fit.
    auto room = [&] {
        return KVATPMessage::GetMaxDataSize() - sent.GetBufferSize() -
               KVATPField::Int32(M::LAST_MATRIX_COMPONENT, 1).Size();
    };
    for (; needed(rowBytes) <= room(); ++rowId)
        sent.AddRow(rowId, ones.data(), rowBytes);
    // The longest shorter row that still fits.
    unsigned int fits = 0;
    // Halves the gap between a length known to fit and one known not to. It starts from 0 and
    // rowBytes, which the loop above has just refused, and stops when they are neighbours. With
    // rowBytes 1 there is nothing in between, fits stays 0 and no filler row is added.
    for (unsigned int refused = rowBytes; refused - fits > 1;) {
        const unsigned int length = (fits + refused) / 2;
        (needed(length) <= room() ? fits : refused) = length;
    }
    if (fits > 0)
        sent.AddRow(rowId, ones.data(), fits);
    sent.SetLastComponent();
    return RoundTrip<M>(sent);
}

}  // namespace

// One message of at most 65,535 bytes sets at most eight cells a byte, so
// whatever shape it takes, its matrix costs a bounded amount of memory.
TEST(GiveupMatrix, AFullImageCostsMemoryInProportionToItsBits)
{
    // 64 MiB. Storing even one byte for each column would use this up with 1024 rows of 65536
    // columns, so the case with thousands of one-byte rows passes only if storage follows the set
    // bits.
    const long long kLimit = 64ll << 20;
    struct Case {
        unsigned int rowBytes;
        // Eight columns a byte, counted from value 0: 16 bytes reach 16 * 8 - 1 = 127, and 8192
        // bytes reach 65535, the whole range.
        uint16_t lastSetValue;  // of the first row
    } cases[] = {
        {1, 7},         // thousands of rows of eight cells
        {16, 127},      // hundreds of rows of 128 cells
        {8192, 65535},  // a handful of rows of every cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowBytes);
        std::unique_ptr<M> image = FullImage(c.rowBytes);
        ASSERT_NE(nullptr, image);
        EXPECT_GE(image->GetBufferSize(), KVATPMessage::GetMaxDataSize() - 16u);
        EXPECT_LE(image->GetBufferSize(), KVATPMessage::GetMaxDataSize());
        // Called ahead of the metered block, so that whatever counting the rows allocates stays
        // out of the matrix's figures.
        const unsigned short rows = image->GetRowCount();
        // Declared outside the metered block so that the matrix is still alive when InUse is read
        // and can be queried after the meter is gone.
        std::unique_ptr<KVATIGiveupMatrix> matrix;
        long long peak = 0, held = 0;
        {
            KVMemoryMeter meter(kLimit);
            ASSERT_NO_THROW(matrix = KVATIGiveupMatrix::Create(*image, nullptr));
            peak = meter.Peak();
            held = meter.InUse();
        }
        ASSERT_NE(nullptr, matrix);
        EXPECT_EQ(rows, matrix->GetNumRows());
        EXPECT_LT(peak, kLimit);
        EXPECT_LE(held, peak);
        EXPECT_TRUE(matrix->IsTradable(1, c.lastSetValue, 1));
        EXPECT_TRUE(matrix->IsTradable(1, c.lastSetValue, 2));
        // For 65535 the cast would wrap to 0, a value whose bit is set, and the check for an
        // untradable neighbour would fail.
        if (c.lastSetValue < 65535) {
            EXPECT_TRUE(matrix->HasCell(1, static_cast<uint16_t>(c.lastSetValue + 1)));
            EXPECT_FALSE(matrix->IsTradable(1, static_cast<uint16_t>(c.lastSetValue + 1), 1));
        }
        // The count is that of the columns in the range, not of the cells that hold a flag.
        EXPECT_EQ(65536u, matrix->GetRow(1)->GetNumCells());
    }
}

// Cells that lose their last flag give their memory back: an update that
// clears a full row, and clearing the hides set on clear cells.
TEST(GiveupMatrix, CellsLeftWithoutAFlagAreNotKept)
{
    const std::string ones(8192, '\xFF'), zeros(8192, '\0');
    std::unique_ptr<M> image = MatrixMessage(M::MATRIX_IMAGE, 1, {{1, ones}}, 0, 65535, 1);
    std::unique_ptr<KVATIGiveupMatrix> matrix = KVATIGiveupMatrix::Create(*image, nullptr);
    ASSERT_NE(nullptr, matrix);
    std::unique_ptr<M> clear = MatrixMessage(M::MATRIX_UPDATE, 1, {{1, zeros}}, 0, 65535, 1);
    std::vector<uint16_t> values;
    // The counter is 32 bits wide because a uint16_t could never reach 65536 and the loop would
    // not end. The 9363 values are collected before the meter starts, so the vector's own memory
    // is not measured.
    for (uint32_t v = 0; v < 65536; v += 7)
        values.push_back(static_cast<uint16_t>(v));
    const uint16_t one[] = {1};
    {
        KVMemoryMeter meter(64ll << 20);
        clear->GetRowCount();  // decoded outside the measure
        const long long before = meter.InUse();
        matrix->Message(clear.get());
        // 512 KiB over 65536 cells is 8 bytes a cell: the update has to release the storage of the
        // cleared cells, not just zero their flags.
        EXPECT_LT(meter.InUse(), before - (512ll << 10));
        EXPECT_FALSE(matrix->IsTradable(1, 65535, 1));
        // A column without a flag still counts as a cell, so callers cannot tell whether anything
        // is stored for it.
        EXPECT_TRUE(matrix->HasCell(1, 65535));

        const long long cleared = meter.InUse();
        for (uint16_t v : values)
            matrix->SetHide(one, 1, v, 3);
        EXPECT_EQ(MatrixCell::OFFER_HIDE, matrix->GetCell(1, 7)->GetFlags());
        // Guards the check that follows: the hides must really take memory, here about 7 bytes for
        // each of the 9363 cells, or giving it back would prove nothing.
        EXPECT_GT(meter.InUse(), cleared + 64ll * 1024);
        matrix->ResetHideAll();
        EXPECT_EQ(0, matrix->GetCell(1, 7)->GetFlags());
        // Leaves 4 KiB of slack for bookkeeping, far less than the 64 KiB and more that the hidden
        // cells took.
        EXPECT_LT(meter.InUse(), cleared + 4096);
    }
}
