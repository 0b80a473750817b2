// Reads its input as the give-up matrix messages one trading-system
// connection receives (chunks, engine_seeds.h): each is built as a received
// message and handed on as the connection does: the first image makes the
// matrix, later images and updates change it, a delete drops it until the
// next image. Then every lookup runs on the matrix left: the first 64 rows
// the messages named and two they did not, at values below, on and between
// the columns of its range and past it, for every side; hides are set and
// cleared. Nothing may answer below the range, a copy of a row must answer
// as the row does, and no hide may outlast the clearing. Any crash, leak or
// sanitizer report is a finding.

#include "engine_seeds.h"
#include "fuzz_support.h"

#include "connections/core/giveup_matrix.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "utilities/errors/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace {

typedef KVATPGiveupMatrixMessage G;

// Values that meet every part of the range: around its ends and the first
// columns, and spread over the rest.
std::vector<uint16_t> ProbeValues(uint16_t minimum, uint16_t maximum, uint16_t step)
{
    std::set<uint16_t> values = {0, 1, 0xFFFF};
    for (int d = -1; d <= 1; ++d) {
        values.insert(static_cast<uint16_t>(minimum + d));
        values.insert(static_cast<uint16_t>(maximum + d));
        values.insert(static_cast<uint16_t>(maximum + step + d));
    }
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t at = minimum + k * step;
        values.insert(static_cast<uint16_t>(at));
        values.insert(static_cast<uint16_t>(at + step / 2));
    }
    for (uint32_t v = minimum; v <= maximum; v += (maximum - minimum) / 16 + 1)
        values.insert(static_cast<uint16_t>(v));
    return std::vector<uint16_t>(values.begin(), values.end());
}

void Lookups(KVATIGiveupMatrix& matrix, std::vector<uint16_t> rows, uint16_t minimum, uint16_t maximum, uint16_t step)
{
    const std::vector<uint16_t> values = ProbeValues(minimum, maximum, step);
    rows.push_back(0);
    rows.push_back(0xFFFF);
    (void)matrix.GetNumRows();
    for (uint16_t id : rows) {
        const MatrixRow* row = matrix.GetRow(id);
        (void)matrix.HasRow(id);
        if (row == nullptr)
            continue;
        (void)row->GetNumCells();
        (void)row->Hash();
        const MatrixRow copy(*row);
        for (uint16_t v : values) {
            const MatrixCell* cell = matrix.GetCell(id, v);
            (void)matrix.IsValidCell(id, v);
            (void)matrix.HasCell(id, v);
            if (v < minimum && cell != nullptr)
                __builtin_trap();  // nothing lies below the range
            const MatrixCell* copied = copy.GetCell(v);
            if ((copied == nullptr) != (cell == nullptr) || (cell != nullptr && copied->GetFlags() != cell->GetFlags()))
                __builtin_trap();  // a copy is deep and the same
            for (unsigned char side = 0; side <= 5; ++side)
                (void)matrix.IsTradable(id, v, side);
        }
    }
    // Hides on every named row at a few values and sides, then cleared.
    for (unsigned char side : {1, 3, 4}) {
        for (size_t i = 0; i < values.size(); i += 5)
            matrix.SetHide(rows.data(), static_cast<unsigned int>(rows.size()), values[i], side);
    }
    matrix.ResetHideAll();
    for (uint16_t id : rows)
        for (uint16_t v : values)
            if (const MatrixCell* cell = matrix.GetCell(id, v))
                if ((cell->GetFlags() & (MatrixCell::BID_HIDE | MatrixCell::OFFER_HIDE)) != 0)
                    __builtin_trap();  // every hide was cleared
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    KVATPProtocol::Instance();
    std::unique_ptr<KVATIGiveupMatrix> matrix;
    uint16_t minimum = 0, maximum = 0, step = 0;
    // The rows looked up: the first ones the messages name.
    constexpr size_t kLookedUp = 64;
    std::vector<uint16_t> named;
    KVFuzzChunk chunk;
    // A connection meets as many messages as the line brings; a bound keeps
    // an input's run short.
    for (unsigned int n = 0; n < 256 && NextChunk(data, size, chunk); ++n) {
        std::unique_ptr<KVATPMessage> received = ReceivedMessage(G::MESSAGE_TYPE, chunk.flags, chunk.body, chunk.size);
        if (!received)
            continue;
        KVATPMessage::BuildInbound(received.get());
        G* m = dynamic_cast<G*>(received.get());
        if (m == nullptr)
            continue;
        try {
            switch (m->GetCmd()) {
            case G::MATRIX_IMAGE:
                if (!matrix) {
                    matrix = KVATIGiveupMatrix::Create(*m, nullptr);
                    minimum = m->GetMatrixMinimum();
                    maximum = m->GetMatrixMaximum();
                    step = m->GetMatrixStep();
                } else {
                    matrix->Message(m);
                }
                break;
            case G::MATRIX_UPDATE:
                if (matrix)
                    matrix->Message(m);
                break;
            case G::MATRIX_DELETE: matrix.reset(); break;
            default: break;
            }
        } catch (const KVATUException&) {
            // A row that could not be allocated; the matrix stands.
        }
        for (unsigned short i = 0; i < m->GetRowCount() && named.size() < kLookedUp; ++i) {
            const uint16_t id = static_cast<uint16_t>(m->GetRowId(i));
            if (std::find(named.begin(), named.end(), id) == named.end())
                named.push_back(id);
        }
    }
    if (matrix)
        Lookups(*matrix, named, minimum, maximum, step);
    return 0;
}
