/*
 * Keeps a table of which sides, bid or offer, are open for each row id and class value. Create
 * checks the value range and feeds the first message to Message, which also takes later updates:
 * it rewrites rows it already has and adds the others. Each row unpacks its bytes into an array of
 * cells, one per step of the range that the whole matrix shares. Hide flags lie over the bid and
 * offer flags without replacing them, and a cell counts as tradable on a side only when that side
 * is set and not hidden.
 */
#include "connections/giveup_matrix.h"

#include "engine/api_topics.h"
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

// Both ends count: minimum 0, maximum 10, step 3 gives 10 / 3 + 1 = 4 cells, for 0, 3, 6 and 9.
// The result is 32 bits wide because 0 to 65535 by 1 needs 65536 cells.
uint32_t CellCount(uint16_t minimum, uint16_t maximum, uint16_t step)
{
    if (!KVATIGiveupMatrix::IsValidRange(minimum, maximum, step))
        return 0;
    return static_cast<uint32_t>(maximum - minimum) / step + 1;
}

}  // namespace

MatrixCell::~MatrixCell() = default;

// Masks the side's flag together with its hide flag, so BID alone passes but BID with BID_HIDE
// does not. Sides 1 and 4 read the bid, 2 and 3 the offer.
bool MatrixCell::IsTradable(unsigned char side) const
{
    switch (side) {
    case 1:
    case 4: return (m_flags & (BID | BID_HIDE)) == BID;
    case 2:
    case 3: return (m_flags & (OFFER | OFFER_HIDE)) == OFFER;
    default: return false;
    }
}

MatrixRow::MatrixRow(uint16_t rowId) : m_rowId(rowId) {}

// The array is sized from the member m_cellCount, which must therefore stay declared before
// m_cells. An invalid range leaves a row with no cells.
MatrixRow::MatrixRow(uint16_t rowId, uint32_t type, const char* bytes, uint16_t size,
                     uint16_t minimum, uint16_t maximum, uint16_t step)
    : m_rowId(rowId), m_minimum(minimum), m_maximum(maximum), m_step(step),
      m_cellCount(CellCount(minimum, maximum, step)), m_cells(new MatrixCell[m_cellCount])
{
    SetMode(type);
    PopulateCells(type, bytes, size, false);
}

MatrixRow::MatrixRow(const MatrixRow& other)
    : m_rowId(other.m_rowId), m_minimum(other.m_minimum), m_maximum(other.m_maximum),
      m_step(other.m_step), m_cellCount(other.m_cellCount), m_bothSides(other.m_bothSides),
      m_cells(new MatrixCell[other.m_cellCount])
{
    std::copy(other.m_cells.get(), other.m_cells.get() + m_cellCount, m_cells.get());
}

MatrixRow& MatrixRow::operator=(const MatrixRow& other)
{
    if (this != &other) {
        // The copy is made first, so a failed allocation leaves this row as it was.
        MatrixRow copy(other);
        m_rowId = copy.m_rowId;
        m_minimum = copy.m_minimum;
        m_maximum = copy.m_maximum;
        m_step = copy.m_step;
        m_cellCount = copy.m_cellCount;
        m_bothSides = copy.m_bothSides;
        m_cells = std::move(copy.m_cells);
    }
    return *this;
}

MatrixRow::~MatrixRow() = default;

MatrixCell* MatrixRow::_GetCell(uint16_t value)
{
    // Below the minimum belongs to no column: the first cell would claim a
    // class the trading system never stated.
    if (m_cellCount == 0 || value < m_minimum)
        return nullptr;
    // The division is safe from a zero step because such a row has no cells and has already
    // returned. Values between steps round down: with minimum 10 and step 5, 17 gives index 1.
    uint32_t index = static_cast<uint32_t>(value - m_minimum) / m_step;
    return index < m_cellCount ? &m_cells[index] : nullptr;
}

const MatrixCell* MatrixRow::GetCell(uint16_t value) const
{
    return const_cast<MatrixRow*>(this)->_GetCell(value);
}

// A row built with type 3 hides both sides whatever side is passed. Otherwise only side 4 (bid)
// and side 3 (offer) have an effect.
void MatrixRow::SetHide(uint16_t value, unsigned char side)
{
    MatrixCell* cell = _GetCell(value);
    if (cell == nullptr)
        return;
    if (m_bothSides)
        cell->SetBidOfferHide();
    else if (side == 4)
        cell->SetBidHide();
    else if (side == 3)
        cell->SetOfferHide();
}

// Any type other than 1 or 2 clears the hide flags of both sides.
void MatrixRow::ResetHideAll(uint32_t type)
{
    for (uint32_t i = 0; i < m_cellCount; ++i) {
        if (type == 1)
            m_cells[i].ResetBidHide();
        else if (type == 2)
            m_cells[i].ResetOfferHide();
        else
            m_cells[i].ResetBidOfferHide();
    }
}

void MatrixRow::Reset()
{
    for (uint32_t i = 0; i < m_cellCount; ++i)
        m_cells[i].Reset();
}

// Reads the bytes as a bitmap, highest bit first: 0xA0 in the second byte marks cells 8 and 10.
// With reset, a clear bit withdraws the type's flags; without it, clear bits are skipped. Cells
// past the end of the bytes keep their state.
void MatrixRow::PopulateCells(uint32_t type, const char* bytes, uint16_t size, bool reset)
{
    if (size == 0 || bytes == nullptr)
        return;
    const uint8_t flags = TypeFlags(type);
    bool warned = false;
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t byte = static_cast<uint8_t>(bytes[i]);
        for (uint32_t bit = 0; bit < 8; ++bit) {
            const uint32_t index = i * 8 + bit;
            // Spare bits after the last cell are ignored.
            if (index >= m_cellCount)
                return;
            const bool set = (byte & (0x80u >> bit)) != 0;
            if (!set && !reset)
                continue;
            // An unknown type changes no cell, and the warning is logged once per call rather than
            // once per bit.
            if (flags == 0) {
                if (!warned)
                    KVATILogTopicLine(WARNING_TOPIC, "Giveup Matrix : Unknown type [" + std::to_string(type) +
                                                         "] Matrix row will not be populated");
                warned = true;
                continue;
            }
            MatrixCell& cell = m_cells[index];
            switch (type) {
            case 1: set ? cell.SetBid() : cell.ResetBid(); break;
            case 2: set ? cell.SetOffer() : cell.ResetOffer(); break;
            // Only type 3 gets here, since unknown types were skipped above.
            default: set ? cell.SetBidOffer() : cell.ResetBidOffer(); break;
            }
        }
    }
}

void MatrixRow::SetMode(uint32_t mode)
{
    if (mode == 3)
        m_bothSides = true;
}

bool KVATIGiveupMatrix::IsValidRange(uint16_t minimum, uint16_t maximum, uint16_t step)
{
    return step != 0 && maximum >= minimum;
}

// Returns null for an unusable range. The range read here is fixed for the life of the matrix;
// Message does not read it again.
std::unique_ptr<KVATIGiveupMatrix> KVATIGiveupMatrix::Create(KVATPGiveupMatrixMessage& image,
                                                             KVATIConnection* connection)
{
    const uint16_t minimum = image.GetMatrixMinimum();
    const uint16_t maximum = image.GetMatrixMaximum();
    const uint16_t step = image.GetMatrixStep();
    if (!IsValidRange(minimum, maximum, step)) {
        KVATILogTopicLine(WARNING_TOPIC, "Giveup Matrix : Invalid classification range minimum [" +
                                             std::to_string(minimum) + "] maximum [" +
                                             std::to_string(maximum) + "] step [" +
                                             std::to_string(step) + "] Matrix will not be built");
        return nullptr;
    }
    std::unique_ptr<KVATIGiveupMatrix> matrix(new KVATIGiveupMatrix(minimum, maximum, step, connection));
    matrix->Message(&image);
    return matrix;
}

KVATIGiveupMatrix::KVATIGiveupMatrix(uint16_t minimum, uint16_t maximum, uint16_t step,
                                     KVATIConnection* connection)
    : m_connection(connection), m_minimum(minimum), m_maximum(maximum), m_step(step),
      m_rows(true, kBucketCount)
{
}

KVATIGiveupMatrix::~KVATIGiveupMatrix()
{
    m_rows.clearAndDestroy();
}

void KVATIGiveupMatrix::Message(KVATPGiveupMatrixMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    if (cmd != KVATPGiveupMatrixMessage::MATRIX_IMAGE && cmd != KVATPGiveupMatrixMessage::MATRIX_UPDATE)
        return;
    const uint32_t type = message->GetMatrixType();
    for (unsigned short i = 0; i < message->GetRowCount(); ++i) {
        const uint16_t rowId = static_cast<uint16_t>(message->GetRowId(i));
        const char* bytes = message->GetRow(i);
        // Capped before the cast, since a size of 65536 would otherwise wrap to 0 and the row
        // would be taken as empty.
        const uint16_t size = static_cast<uint16_t>(std::min<unsigned int>(message->GetRowSize(i), 0xFFFFu));
        if (MatrixRow* row = _GetRow(rowId)) {
            // A new message for a known row drops the hides of the sides it covers, even when it
            // carries no bytes for the cells.
            row->ResetHideAll(type);
            row->PopulateCells(type, bytes, size, true);
            continue;
        }
        // Declared outside the try so that the handler can free a row whose insertion failed. If
        // the construction itself failed, it is still null and the delete does nothing. Rows
        // handled earlier in the message stay applied.
        MatrixRow* row = nullptr;
        try {
            row = new MatrixRow(rowId, type, bytes, size, m_minimum, m_maximum, m_step);
            m_rows.insertKeyAndValue(rowId, row);
        } catch (const std::bad_alloc&) {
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

const MatrixRow* KVATIGiveupMatrix::GetRow(uint16_t rowId) const
{
    return _GetRow(rowId);
}

// Null means either an unknown row or a value outside the row's cells. The cell still belongs to
// the matrix.
const MatrixCell* KVATIGiveupMatrix::GetCell(uint16_t rowId, uint16_t value) const
{
    const MatrixRow* row = _GetRow(rowId);
    return row != nullptr ? row->GetCell(value) : nullptr;
}

// Row ids that the matrix does not hold are skipped, and no row is created for them.
void KVATIGiveupMatrix::SetHide(const uint16_t* rowIds, unsigned int count, uint16_t value, unsigned char side)
{
    if (rowIds == nullptr)
        return;
    for (unsigned int i = 0; i < count; ++i)
        if (MatrixRow* row = _GetRow(rowIds[i]))
            row->SetHide(value, side);
}

void KVATIGiveupMatrix::ResetHideAll()
{
    // Type 3 takes the branch that clears both sides, whatever type each row was built with.
    m_rows.applyToKeyAndValue([](const int*, MatrixRow** row, void*) { (*row)->ResetHideAll(3); }, nullptr);
}

uint16_t KVATIGiveupMatrix::GetNumRows() const
{
    return static_cast<uint16_t>(m_rows.entryCount);
}
