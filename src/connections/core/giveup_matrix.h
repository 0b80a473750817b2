#pragma once
// KVATIGiveupMatrix, the give-up matrix of one trading-system connection:
// for each counterparty (a row keyed by its entity id) and each instrument
// class (a cell chosen by the value of an instrument classification field),
// whether the user may trade with it on the bid and on the offer side, and
// whether either side is hidden for now because credit was refused. The
// trading system sends it as images (54) and updates (55) of give-up matrix
// messages; the connection creates the matrix from the first image
// (KVATIGiveupMatrix::Create), feeds it every later image and update, and
// deletes it on a delete (56) or with itself.
//
// A row keeps only the cells that hold a flag, sorted by column, so that a
// matrix costs memory in proportion to the bits and hides it was given, not
// to its classification range; a column in range without a stored cell
// answers as a clear cell.
//
// A matrix takes no lock of its own: its connection uses it under its record
// lock (the dispatch, which alone builds, updates and deletes it, also reads
// it without).

#include "connections/decoders/decoder_framework.h"
#include "platform/export.h"
#include "utilities/containers/hash_table.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVATIConnection;
class KVATPGiveupMatrixMessage;

// The matrix's cells and rows are in the library's namespace, so that an
// application's own classes of these names neither clash with them nor stand
// in for them; the using-declarations keep the plain names for C++ code.
namespace ombx {

// One column of a row: four flags, none when new.
class OMBX_EXPORT MatrixCell {
public:
    enum Flag : uint8_t { BID = 0x1, OFFER = 0x2, BID_HIDE = 0x4, OFFER_HIDE = 0x8 };

    MatrixCell() = default;
    MatrixCell(const MatrixCell&) = default;
    MatrixCell& operator=(const MatrixCell&) = default;
    virtual ~MatrixCell();

    void SetBid() { m_flags |= BID; }
    void SetOffer() { m_flags |= OFFER; }
    void SetBidOffer() { m_flags |= BID | OFFER; }
    void ResetBid() { m_flags &= static_cast<uint8_t>(~BID); }
    void ResetOffer() { m_flags &= static_cast<uint8_t>(~OFFER); }
    void ResetBidOffer() { m_flags &= static_cast<uint8_t>(~(BID | OFFER)); }
    void SetBidHide() { m_flags |= BID_HIDE; }
    void SetOfferHide() { m_flags |= OFFER_HIDE; }
    void SetBidOfferHide() { m_flags |= BID_HIDE | OFFER_HIDE; }
    void ResetBidHide() { m_flags &= static_cast<uint8_t>(~BID_HIDE); }
    void ResetOfferHide() { m_flags &= static_cast<uint8_t>(~OFFER_HIDE); }
    void ResetBidOfferHide() { m_flags &= static_cast<uint8_t>(~(BID_HIDE | OFFER_HIDE)); }
    void Reset() { m_flags = 0; }

    // Sides 1 (BID) and 4 (BUY): bid set and not hidden; 2 (ASK) and 3
    // (SELL): offer set and not hidden; any other side: false.
    bool IsTradable(unsigned char side) const;
    uint8_t GetFlags() const { return m_flags; }

private:
    uint8_t m_flags = 0;
};

// The cells of one counterparty. Copies are deep.
class OMBX_EXPORT MatrixRow {
public:
    // An empty row without cells.
    explicit MatrixRow(uint16_t rowId);
    // A row over the classification range, its cells set from the bytes
    // (PopulateCells without reset); a type-3 row hides both sides at once.
    // A range without columns (step 0, or maximum below minimum) gives no
    // cells.
    MatrixRow(uint16_t rowId, uint32_t type, const char* bytes, uint16_t size, uint16_t minimum, uint16_t maximum,
              uint16_t step);
    MatrixRow(const MatrixRow& other);
    MatrixRow& operator=(const MatrixRow& other);
    ~MatrixRow();

    uint16_t GetRowId() const { return m_rowId; }
    uint32_t GetNumCells() const { return m_cellCount; }
    uint32_t Hash() const { return m_rowId; }
    bool operator==(const MatrixRow& other) const { return m_rowId == other.m_rowId; }

    // The cell of the column the value falls in (a value between two columns
    // falls to the lower one); null below the minimum or past the last cell.
    // A column without a flag answers a shared clear cell. The pointer holds
    // until the row next changes.
    const MatrixCell* GetCell(uint16_t value) const;
    bool IsValidCell(uint16_t value) const { return GetCell(value) != nullptr; }

    // Hides the value's cell: both sides in a both-sides row, else side 4
    // (BUY) the bid and side 3 (SELL) the offer; other sides change nothing.
    void SetHide(uint16_t value, unsigned char side);
    // Type 1 clears bid hidden, type 2 offer hidden, any other type both.
    void ResetHideAll(uint32_t type);
    // Clears every flag of every cell.
    void Reset();
    // The bits of the bytes, most significant first, stand for cells 0, 1, …;
    // a set bit sets the type's flags (1 bid, 2 offer, 3 both), a clear bit
    // clears them when reset is true. Another type changes nothing and warns
    // once, when some bit would have changed a cell.
    void PopulateCells(uint32_t type, const char* bytes, uint16_t size, bool reset);
    // Mode 3 makes the row both-sided; other modes leave it.
    void SetMode(uint32_t mode);

private:
    // The value's column: false below the minimum or past the last cell.
    bool Column(uint16_t value, uint32_t& column) const;
    // The stored cell of the value's column, stored clear when there is none
    // yet; null for a value without a column.
    MatrixCell* _GetCell(uint16_t value);
    // Drops the cells left without a flag.
    void DropClearCells();

    uint16_t m_rowId;
    uint16_t m_minimum = 0;
    uint16_t m_maximum = 0;
    uint16_t m_step = 0;
    uint32_t m_cellCount = 0;
    bool m_bothSides = false;
    // The cells that hold a flag, by ascending column: m_cells[i] is the
    // cell of column m_columns[i]. Columns run below 65,536.
    std::vector<uint16_t> m_columns;
    std::vector<MatrixCell> m_cells;
};

}  // namespace ombx
using ombx::MatrixCell;
using ombx::MatrixRow;

class OMBX_EXPORT KVATIGiveupMatrix : public KVATIGiveupMatrixView {
public:
    // The matrix of an image message, with its classification range, then
    // fed with the message. Null, with a WRN! line naming the range, when the
    // range has no columns (step 0 or maximum below minimum): such an image
    // is refused rather than built into a matrix of no or wrapped cells.
    static std::unique_ptr<KVATIGiveupMatrix> Create(KVATPGiveupMatrixMessage& image, KVATIConnection* connection);
    // True when the range gives at least one column.
    static bool IsValidRange(uint16_t minimum, uint16_t maximum, uint16_t step);

    KVATIGiveupMatrix(uint16_t minimum, uint16_t maximum, uint16_t step, KVATIConnection* connection);
    KVATIGiveupMatrix(const KVATIGiveupMatrix&) = delete;
    KVATIGiveupMatrix& operator=(const KVATIGiveupMatrix&) = delete;
    ~KVATIGiveupMatrix() override;

    // Applies an image (54) or an update (55): a listed row that exists has
    // its hidden flags for the type cleared and its flags for the type set to
    // exactly the message's bits; a new row is created from them. Rows the
    // message does not list are kept. Other commands are ignored. Throws
    // KVATUException 128 when a row or its cells cannot be allocated (rows
    // applied before stay; the row that failed stays as it was).
    void Message(KVATPGiveupMatrixMessage* message);

    const MatrixRow* GetRow(uint16_t rowId) const;
    const MatrixCell* GetCell(uint16_t rowId, uint16_t value) const;
    bool IsValidCell(uint16_t rowId, uint16_t value) const { return GetCell(rowId, value) != nullptr; }
    // The decoders' view of the matrix.
    bool HasRow(unsigned short rowId) const override { return GetRow(rowId) != nullptr; }
    bool HasCell(unsigned short rowId, unsigned short classification) const override
    {
        return IsValidCell(rowId, classification);
    }
    bool IsTradable(unsigned short rowId, unsigned short classification, unsigned char side) const override
    {
        const MatrixCell* cell = GetCell(rowId, classification);
        return cell != nullptr && cell->IsTradable(side);
    }
    // MatrixRow::SetHide (value, side) for each listed row that exists.
    void SetHide(const uint16_t* rowIds, unsigned int count, uint16_t value, unsigned char side);
    // Clears both hidden flags everywhere.
    void ResetHideAll();
    uint16_t GetNumRows() const;

    KVATIConnection* GetConnection() const { return m_connection; }

private:
    MatrixRow* _GetRow(uint16_t rowId) const;

    KVATIConnection* m_connection;
    uint16_t m_minimum;
    uint16_t m_maximum;
    uint16_t m_step;
    KVATUIntDictionary<MatrixRow*> m_rows;
};
