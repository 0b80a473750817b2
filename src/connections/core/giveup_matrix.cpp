/*
 * Keeps, for each row of a giveup matrix, which classification columns may be traded on the bid
 * and the offer, and which are hidden. Create checks the range of an image message and hands it to
 * Message, which adds new rows and updates known ones. A row is sparse: m_columns holds sorted
 * column numbers and m_cells the cell at the same index, so the two must change together. SetHide
 * and ResetHideAll lay hides over the side flags, and IsTradable combines both.
 */
#include "connections/core/giveup_matrix.h"

#include "api/descriptors/dealing_descriptors.h"
#include "engine/common/api_topics.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "utilities/errors/error_codes.h"
#include "utilities/errors/errors.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

constexpr uint32_t kBucketCount = 64;

// Flags that a matrix type sets from a row bit; 0 for an unknown type.
uint8_t TypeFlags(uint32_t type)
{
    switch (type) {
    case 1: return MatrixCell::BID;
    case 2: return MatrixCell::OFFER;
    case 3: return MatrixCell::BID | MatrixCell::OFFER;
    default: return 0;
    }
}

MatrixCell CellWithFlags(uint8_t flags)
{
    MatrixCell cell;
    if ((flags & MatrixCell::BID) != 0)
        cell.SetBid();
    if ((flags & MatrixCell::OFFER) != 0)
        cell.SetOffer();
    if ((flags & MatrixCell::BID_HIDE) != 0)
        cell.SetBidHide();
    if ((flags & MatrixCell::OFFER_HIDE) != 0)
        cell.SetOfferHide();
    return cell;
}

uint32_t CellCount(uint16_t minimum, uint16_t maximum, uint16_t step)
{
    // A range of 10 to 50 in steps of 10 gives 40 / 10 + 1 = 5 cells; an invalid one gives 0, and
    // Column then refuses every value. The count is 32-bit because 0 to 65535 in steps of 1 needs
    // 65536.
    if (!KVATIGiveupMatrix::IsValidRange(minimum, maximum, step))
        return 0;
    return static_cast<uint32_t>(maximum - minimum) / step + 1;
}

}  // namespace

MatrixCell::~MatrixCell() = default;

bool MatrixCell::IsTradable(unsigned char side) const
{
    switch (side) {
    case KVATI_ACTION_BID:
    // The side's flag must be set and its hide clear, so BID with BID_HIDE fails the comparison.
    // The other side's flags are masked out.
    case KVATI_ACTION_BUY: return (m_flags & (BID | BID_HIDE)) == BID;
    case KVATI_ACTION_ASK:
    case KVATI_ACTION_SELL: return (m_flags & (OFFER | OFFER_HIDE)) == OFFER;
    default: return false;
    }
}

MatrixRow::MatrixRow(uint16_t rowId) : m_rowId(rowId) {}

MatrixRow::MatrixRow(uint16_t rowId, uint32_t type, const char* bytes, uint16_t size, uint16_t minimum,
                     uint16_t maximum, uint16_t step)
    : m_rowId(rowId), m_minimum(minimum), m_maximum(maximum), m_step(step),
      m_cellCount(CellCount(minimum, maximum, step))
{
    SetMode(type);
    PopulateCells(type, bytes, size, false);
}

MatrixRow::MatrixRow(const MatrixRow& other) = default;

MatrixRow& MatrixRow::operator=(const MatrixRow& other)
{
    if (this != &other) {
        // Copied first, so that a copy that runs out of memory leaves the
        // row as it was.
        MatrixRow copy(other);
        m_rowId = copy.m_rowId;
        m_minimum = copy.m_minimum;
        m_maximum = copy.m_maximum;
        m_step = copy.m_step;
        m_cellCount = copy.m_cellCount;
        m_bothSides = copy.m_bothSides;
        m_columns.swap(copy.m_columns);
        m_cells.swap(copy.m_cells);
    }
    return *this;
}

MatrixRow::~MatrixRow() = default;

bool MatrixRow::Column(uint16_t value, uint32_t& column) const
{
    // Below the minimum belongs to no column: the first cell would claim a
    // class the trading system never stated.
    if (m_cellCount == 0 || value < m_minimum)
        return false;
    // With minimum 10, step 10 and five cells, 35 gives 25 / 10 = column 2, while 60 gives column
    // 5 and is refused. The step cannot be zero here, since an invalid range has no cells.
    column = static_cast<uint32_t>(value - m_minimum) / m_step;
    return column < m_cellCount;
}

// Finds the cell for a value and inserts a clear one when none is stored, so it serves writers;
// GetCell stores nothing. The pointer holds only until the row next inserts or drops cells.
MatrixCell* MatrixRow::_GetCell(uint16_t value)
{
    uint32_t column = 0;
    if (!Column(value, column))
        return nullptr;
    const auto at = std::lower_bound(m_columns.begin(), m_columns.end(), column);
    const auto index = at - m_columns.begin();
    if (at == m_columns.end() || *at != column) {
        // Both or neither: the cell first, so that a failure leaves the
        // columns matching the cells.
        m_cells.insert(m_cells.begin() + index, MatrixCell());
        try {
            m_columns.insert(at, static_cast<uint16_t>(column));
        } catch (...) {
            m_cells.erase(m_cells.begin() + index);
            throw;
        }
    }
    return &m_cells[static_cast<size_t>(index)];
}

// Null means the value lies outside the range; a column inside it without a stored cell yields one
// shared clear cell, which is not tradable.
const MatrixCell* MatrixRow::GetCell(uint16_t value) const
{
    static const MatrixCell clear;
    uint32_t column = 0;
    if (!Column(value, column))
        return nullptr;
    const auto at = std::lower_bound(m_columns.begin(), m_columns.end(), column);
    if (at == m_columns.end() || *at != column)
        return &clear;
    return &m_cells[static_cast<size_t>(at - m_columns.begin())];
}

void MatrixRow::SetHide(uint16_t value, unsigned char side)
{
    void (MatrixCell::*hide)() = nullptr;
    // A row in both-sides mode hides bid and offer together, whatever side is passed.
    if (m_bothSides)
        hide = &MatrixCell::SetBidOfferHide;
    else if (side == 4)
        hide = &MatrixCell::SetBidHide;
    else if (side == 3)
        hide = &MatrixCell::SetOfferHide;
    // A side that hides nothing stores no cell.
    if (hide == nullptr)
        return;
    if (MatrixCell* cell = _GetCell(value))
        (cell->*hide)();
}

void MatrixRow::ResetHideAll(uint32_t type)
{
    for (MatrixCell& cell : m_cells) {
        if (type == 1)
            cell.ResetBidHide();
        else if (type == 2)
            cell.ResetOfferHide();
        else
            cell.ResetBidOfferHide();
    }
    DropClearCells();
}

void MatrixRow::DropClearCells()
{
    // Moves the kept cells forward in order, so the columns stay sorted for the binary search.
    // Columns 2, 5 and 9 with the cell at 5 clear become 2 and 9, and the tail is erased.
    size_t kept = 0;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].GetFlags() == 0)
            continue;
        if (kept != i) {
            m_cells[kept] = m_cells[i];
            m_columns[kept] = m_columns[i];
        }
        ++kept;
    }
    m_cells.erase(m_cells.begin() + static_cast<std::ptrdiff_t>(kept), m_cells.end());
    m_columns.erase(m_columns.begin() + static_cast<std::ptrdiff_t>(kept), m_columns.end());
    // A row that lost most of its cells gives the room back (a request the
    // library may decline, never a failure).
    if (m_cells.size() <= m_cells.capacity() / 4) {
        m_cells.shrink_to_fit();
        m_columns.shrink_to_fit();
    }
}

void MatrixRow::Reset()
{
    // Swapping with empty vectors frees the memory, which clear() would keep. The range and the
    // mode stay, so the row can be populated again.
    std::vector<uint16_t>().swap(m_columns);
    std::vector<MatrixCell>().swap(m_cells);
}

// Applies a bitmap for one type. With reset, a clear bit removes the type's flags from its column;
// without it, bits only add. Hides and the other side's flags are kept, as are columns past the
// end of a short bitmap.
void MatrixRow::PopulateCells(uint32_t type, const char* bytes, uint16_t size, bool reset)
{
    if (size == 0 || bytes == nullptr)
        return;
    // The bits that stand for a column; bits past the last column are skipped.
    const uint32_t bits = std::min<uint32_t>(static_cast<uint32_t>(size) * 8, m_cellCount);
    auto isSet = [bytes](uint32_t column) {
        // Column 0 is the highest bit of the first byte: a byte of 0xA0 sets columns 0 and 2.
        return (static_cast<uint8_t>(bytes[column / 8]) & (0x80u >> (column % 8))) != 0;
    };
    const uint8_t flags = TypeFlags(type);
    if (flags == 0) {
        // Warns only if a known type could have altered the row: any column at all under reset,
        // otherwise at least one set bit.
        bool changes = false;
        for (uint32_t column = 0; column < bits && !changes; ++column)
            changes = reset || isSet(column);
        if (changes)
            KVATILogTopicLine(WARNING_TOPIC, "Giveup Matrix : Unknown type [" + std::to_string(type) +
                                                 "] Matrix row will not be populated");
        return;
    }
    // The stored cells and the bits merged in column order, into new arrays
    // of exactly the cells that keep a flag: counted in a first pass, stored
    // in a second. The row changes only once both arrays are built.
    auto merge = [&](auto emit) {
        size_t next = 0;
        for (uint32_t column = 0; column < bits; ++column) {
            uint8_t cell = 0;
            if (next < m_columns.size() && m_columns[next] == column)
                cell = m_cells[next++].GetFlags();
            if (isSet(column))
                cell |= flags;
            else if (reset)
                cell &= static_cast<uint8_t>(~flags);
            // Under type 1 with reset and a clear bit, a cell of BID and OFFER comes out as OFFER
            // and stays, while one of BID alone comes out as 0 and is left out.
            if (cell != 0)
                emit(column, cell);
        }
        for (; next < m_columns.size(); ++next)
            emit(m_columns[next], m_cells[next].GetFlags());
    };
    size_t count = 0;
    merge([&count](uint32_t, uint8_t) { ++count; });
    std::vector<uint16_t> columns;
    std::vector<MatrixCell> cells;
    // With the room reserved, push_back does not reallocate, so running out of memory shows here
    // while the row is untouched.
    columns.reserve(count);
    cells.reserve(count);
    merge([&](uint32_t column, uint8_t cellFlags) {
        columns.push_back(static_cast<uint16_t>(column));
        cells.push_back(CellWithFlags(cellFlags));
    });
    m_columns.swap(columns);
    m_cells.swap(cells);
}

void MatrixRow::SetMode(uint32_t mode)
{
    // Only turns the mode on; another value leaves it as it was.
    if (mode == 3)
        m_bothSides = true;
}

bool KVATIGiveupMatrix::IsValidRange(uint16_t minimum, uint16_t maximum, uint16_t step)
{
    // Equal ends are valid and make one column. A zero step is refused because CellCount and
    // Column divide by it.
    return step != 0 && maximum >= minimum;
}

std::unique_ptr<KVATIGiveupMatrix> KVATIGiveupMatrix::Create(KVATPGiveupMatrixMessage& image,
                                                             KVATIConnection* connection)
{
    const uint16_t minimum = image.GetMatrixMinimum();
    const uint16_t maximum = image.GetMatrixMaximum();
    const uint16_t step = image.GetMatrixStep();
    if (!IsValidRange(minimum, maximum, step)) {
        KVATILogTopicLine(WARNING_TOPIC, "Giveup Matrix : Invalid classification range minimum [" +
                                             std::to_string(minimum) + "] maximum [" + std::to_string(maximum) +
                                             "] step [" + std::to_string(step) + "] Matrix will not be built");
        return nullptr;
    }
    std::unique_ptr<KVATIGiveupMatrix> matrix(new KVATIGiveupMatrix(minimum, maximum, step, connection));
    // Message throws if a row cannot be allocated; the unique_ptr then frees the matrix with the
    // rows added so far.
    matrix->Message(&image);
    return matrix;
}

KVATIGiveupMatrix::KVATIGiveupMatrix(uint16_t minimum, uint16_t maximum, uint16_t step, KVATIConnection* connection)
    : m_connection(connection), m_minimum(minimum), m_maximum(maximum), m_step(step), m_rows(true, kBucketCount)
{
}

// The map holds plain pointers, so the rows are deleted here, and pointers from GetRow end with
// the matrix.
KVATIGiveupMatrix::~KVATIGiveupMatrix() { m_rows.clearAndDestroy(); }

void KVATIGiveupMatrix::Message(KVATPGiveupMatrixMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    if (cmd != KVATPGiveupMatrixMessage::MATRIX_IMAGE && cmd != KVATPGiveupMatrixMessage::MATRIX_UPDATE)
        return;
    const uint32_t type = message->GetMatrixType();
    // Rows are applied one at a time, so a failure leaves earlier ones changed. A row id that
    // comes twice finds the row made by its first entry and updates it.
    for (unsigned short i = 0; i < message->GetRowCount(); ++i) {
        const uint16_t rowId = static_cast<uint16_t>(message->GetRowId(i));
        const char* bytes = message->GetRow(i);
        // The cut at 65535 loses nothing: that many bytes hold 524280 bits, and a row has at most
        // 65536 columns.
        const uint16_t size = static_cast<uint16_t>(std::min<unsigned int>(message->GetRowSize(i), 0xFFFFu));
        MatrixRow* row = nullptr;
        try {
            if (MatrixRow* existing = _GetRow(rowId)) {
                // Populating touches no hide, so the order does not change the
                // outcome; populating first leaves the row as it was when its
                // cells cannot be allocated, and clearing allocates nothing.
                existing->PopulateCells(type, bytes, size, true);
                existing->ResetHideAll(type);
                continue;
            }
            row = new MatrixRow(rowId, type, bytes, size, m_minimum, m_maximum, m_step);
            m_rows.insertKeyAndValue(rowId, row);
        } catch (const std::bad_alloc&) {
            // Still null when populating or the constructor failed; it points to a row only when
            // the insert did, and then nothing else would free it.
            delete row;
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory for matrix row");
        }
    }
}

MatrixRow* KVATIGiveupMatrix::_GetRow(uint16_t rowId) const
{
    MatrixRow* row = nullptr;
    return m_rows.findValue(rowId, row) ? row : nullptr;
}

const MatrixRow* KVATIGiveupMatrix::GetRow(uint16_t rowId) const { return _GetRow(rowId); }

const MatrixCell* KVATIGiveupMatrix::GetCell(uint16_t rowId, uint16_t value) const
{
    const MatrixRow* row = _GetRow(rowId);
    return row != nullptr ? row->GetCell(value) : nullptr;
}

void KVATIGiveupMatrix::SetHide(const uint16_t* rowIds, unsigned int count, uint16_t value, unsigned char side)
{
    if (rowIds == nullptr)
        return;
    // Ids without a row are skipped; hiding does not create rows.
    for (unsigned int i = 0; i < count; ++i)
        if (MatrixRow* row = _GetRow(rowIds[i]))
            row->SetHide(value, side);
}

void KVATIGiveupMatrix::ResetHideAll()
{
    // Type 3 takes the branch that clears both hides.
    m_rows.applyToKeyAndValue([](const int*, MatrixRow** row, void*) { (*row)->ResetHideAll(3); }, nullptr);
}

uint16_t KVATIGiveupMatrix::GetNumRows() const { return static_cast<uint16_t>(m_rows.entryCount); }
