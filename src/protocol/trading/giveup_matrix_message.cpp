/*
 * Builds and reads messages that carry a matrix as a run of rows, each a row id field followed by
 * a buffer field. On the sending side the constructor writes the session, the command and, for an
 * image, the classification fields; AddRow then appends pairs, and SetLastComponent marks the
 * closing message. On the receiving side a getter calls EnsureFieldData, and GetFieldData passes
 * each field to TakeField, which sorts it into the members. Rows are rebuilt from the order of the
 * fields alone, so a row has to follow its own id.
 */
#include "protocol/trading/giveup_matrix_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPGiveupMatrixMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    // The object gets MESSAGE_TYPE whatever `type` was asked for, as its constructor takes no
    // type. Null when there is no memory for it.
    return new (std::nothrow) KVATPGiveupMatrixMessage();
}

KVATPGiveupMatrixMessage::KVATPGiveupMatrixMessage() { SetType(MESSAGE_TYPE); }

// Sets m_initialStep to 0, the value FreeFieldData gives back to m_step, so a message built here
// without a step field reports step 0.
KVATPGiveupMatrixMessage::KVATPGiveupMatrixMessage(unsigned int tradingSystem, const KVATPTSSessionId& tsSessionId,
                                                   unsigned int cmd, unsigned int matrixType, unsigned short fieldId,
                                                   unsigned short maximum, unsigned short minimum, unsigned short step)
    : KVATPNamedMessage(MESSAGE_TYPE), m_initialStep(0), m_step(0)
{
    tsSessionId.Serialise(*this);
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    *this << KVATPField::UInt32(CMD, cmd);
    *this << KVATPField::UInt32(GIVEUP_MATRIX_TYPE, matrixType);
    // For another command the last four arguments are ignored and leave no field.
    if (cmd != MATRIX_IMAGE)
        return;
    *this << KVATPField::UInt16(INSTRUMENT_CLASSIFICATION_FIELD_ID, fieldId);
    *this << KVATPField::UInt16(INSTRUMENT_CLASSIFICATION_FIELD_MAX, maximum);
    *this << KVATPField::UInt16(INSTRUMENT_CLASSIFICATION_FIELD_STEP, step);
    // A zero minimum is left out; the reader then keeps the 0 that FreeFieldData puts in
    // m_minimum.
    if (minimum != 0)
        *this << KVATPField::UInt16(INSTRUMENT_CLASSIFICATION_FIELD_MIN, minimum);
}

KVATPGiveupMatrixMessage::~KVATPGiveupMatrixMessage() = default;

// Appends one row. A null or empty row is passed over silently, with no id written for it. Row ids
// are not compared, so adding the same id twice gives the reader two rows.
void KVATPGiveupMatrixMessage::AddRow(unsigned short rowId, const char* bytes, unsigned int length)
{
    if (bytes == nullptr || length == 0)
        return;
    // A buffer's length is 16 bits on the wire: a longer row would wrap.
    if (length > KVATUByteStream::MAX_DATA_SIZE)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for giveup matrix row");
    // Both fields are made before anything is written, so that their sizes can be added up first.
    const KVATPField id = KVATPField::UInt16(GIVEUP_MATRIX_ROW_ID, rowId);
    const KVATPField row = KVATPField::Buffer(GIVEUP_MATRIX_ROW, bytes, static_cast<unsigned short>(length), false);
    // Both fields or neither: a row id left without its row would decode as
    // an empty row of that counterparty.
    const unsigned int needed = id.Size() + row.Size();
    KVATUByteStream& body = GetByteStream();
    // The limit is for the whole body, not for this row. With 100 bytes left, a pair of 100 still
    // fits and a pair of 120 throws, leaving the body as it was, so the caller can go on with a
    // new message.
    if (body.GetStreamSize() + needed > KVATUByteStream::MAX_DATA_SIZE)
        throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                             KVATUErrStr("Cannot pack giveup matrix row past end of bytestream - insufficient space, "
                                         "row id=") +
                                 rowId);
    body.SpaceAvailable(needed);  // grows once, so memory running out stops before the first field
    *this << id;
    *this << row;
}

// Here the value counts, not just the presence: IsLastComponent tests for non-zero, so a received
// field holding 0 does not mark the end.
void KVATPGiveupMatrixMessage::SetLastComponent() { *this << KVATPField::Int32(LAST_MATRIX_COMPONENT, 1); }

unsigned int KVATPGiveupMatrixMessage::GetTradingSystem() const
{
    EnsureFieldData();
    return m_tradingSystem;
}

// The reference is to a member that FreeFieldData overwrites; copy the id to keep it beyond that.
const KVATPTSSessionId& KVATPGiveupMatrixMessage::GetTradingSessionId() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

unsigned int KVATPGiveupMatrixMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

bool KVATPGiveupMatrixMessage::IsLastComponent() const
{
    EnsureFieldData();
    return m_lastComponent != 0;
}

unsigned int KVATPGiveupMatrixMessage::GetMatrixType() const
{
    EnsureFieldData();
    return m_matrixType;
}

unsigned short KVATPGiveupMatrixMessage::GetMatrixFieldId() const
{
    EnsureFieldData();
    return m_fieldId;
}

unsigned short KVATPGiveupMatrixMessage::GetMatrixMinimum() const
{
    EnsureFieldData();
    return m_minimum;
}

unsigned short KVATPGiveupMatrixMessage::GetMatrixMaximum() const
{
    EnsureFieldData();
    return m_maximum;
}

// Gives m_initialStep when the message carries no step field.
unsigned short KVATPGiveupMatrixMessage::GetMatrixStep() const
{
    EnsureFieldData();
    return m_step;
}

unsigned short KVATPGiveupMatrixMessage::GetRowCount() const
{
    EnsureFieldData();
    return static_cast<unsigned short>(m_rows.size());
}

// The one bounds check behind the three row getters. Indexes run from 0 to the row count less one:
// with three rows, index 3 gives null. The pointer goes into m_rows and does not outlive a
// FreeFieldData.
const KVATPGiveupMatrixMessage::Row* KVATPGiveupMatrixMessage::RowAt(unsigned short index) const
{
    EnsureFieldData();
    return index < m_rows.size() ? &m_rows[index] : nullptr;
}

// Null for an index past the end, and also for a row id that no row buffer followed. The length
// comes from GetRowSize.
const char* KVATPGiveupMatrixMessage::GetRow(unsigned short index) const
{
    const Row* row = RowAt(index);
    return row != nullptr ? row->bytes : nullptr;
}

// An index past the end gives 0, which a real row may also have as its id; compare the index with
// GetRowCount to tell them apart.
unsigned int KVATPGiveupMatrixMessage::GetRowId(unsigned short index) const
{
    const Row* row = RowAt(index);
    return row != nullptr ? row->id : 0;
}

unsigned int KVATPGiveupMatrixMessage::GetRowSize(unsigned short index) const
{
    const Row* row = RowAt(index);
    return row != nullptr ? row->size : 0;
}

void KVATPGiveupMatrixMessage::FreeFieldData()
{
    m_tradingSystem = 0;
    m_tsSessionId = KVATPTSSessionId();
    m_cmd = 0;
    m_lastComponent = 0;
    m_matrixType = 0;
    m_fieldId = 0;
    m_minimum = 0;
    m_maximum = 0;
    // Back to the constructor's value, which need not be 0, unlike the other numbers.
    m_step = m_initialStep;
    m_rows.clear();
    // If the two words stayed, a later decode of a message without session fields would build the
    // old session id again.
    m_idWord = 0;
    m_legacyWord = 0;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPGiveupMatrixMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) { TakeField(f); },
                    [this] {
                        // The two session words are separate fields and may come in either order,
                        // so the id is put together once, after the last field. A word that did
                        // not come counts as 0.
                        m_tsSessionId.Reset(m_idWord, m_legacyWord);
                        EndOfData();
                    });
}

// A repeated single field replaces the earlier value, while row ids add up.
void KVATPGiveupMatrixMessage::TakeField(KVATPField& f)
{
    switch (f.Id()) {
    case CMD: m_cmd = KVATPReadNumber(f); break;
    case TS_ID: m_tradingSystem = KVATPReadNumber(f); break;
    case GIVEUP_MATRIX_TYPE: m_matrixType = KVATPReadNumber(f); break;
    case LAST_MATRIX_COMPONENT: m_lastComponent = KVATPReadNumber(f); break;
    case KVATPTSSessionId::TS_SESSIONID: m_legacyWord = KVATPReadNumber(f); break;
    case KVATPTSSessionId::EXT_TS_SESSIONID: m_idWord = KVATPReadNumber(f); break;
    // The 16-bit members keep the low half of the number read: 65537 would become 1.
    case INSTRUMENT_CLASSIFICATION_FIELD_ID: m_fieldId = static_cast<uint16_t>(KVATPReadNumber(f)); break;
    case INSTRUMENT_CLASSIFICATION_FIELD_MIN: m_minimum = static_cast<uint16_t>(KVATPReadNumber(f)); break;
    case INSTRUMENT_CLASSIFICATION_FIELD_MAX: m_maximum = static_cast<uint16_t>(KVATPReadNumber(f)); break;
    case INSTRUMENT_CLASSIFICATION_FIELD_STEP: m_step = static_cast<uint16_t>(KVATPReadNumber(f)); break;
    // Opens a row with no bytes yet. The fields id 7, row A, id 9, row B end as two rows, A under
    // 7 and B under 9.
    case GIVEUP_MATRIX_ROW_ID: m_rows.push_back(Row{nullptr, 0, static_cast<uint16_t>(KVATPReadNumber(f))}); break;
    case GIVEUP_MATRIX_ROW:
        // The bytes go to the row opened last. A buffer before any id has no row to go to and is
        // dropped; a second buffer after the same id is read into the same row.
        if (!m_rows.empty())
            KVATPBufferOf(f, m_rows.back().bytes, m_rows.back().size);
        break;
    default: CheckField(f); break;
    }
}

KVATUString KVATPGiveupMatrixMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1: text = KVATPNameMap::SystemCommandToString(m_cmd); break;
    case Level2:
        text = KVATPNameMap::SystemCommandToString(m_cmd);
        // Only these two commands have the row count added, for example " [3 rows]"; it is there
        // even when no row came.
        if (m_cmd == MATRIX_IMAGE || m_cmd == MATRIX_UPDATE) {
            KVATUString rows;
            OMBXFormatString(rows, " [%d rows]", static_cast<int>(m_rows.size()));
            text += rows;
        }
        break;
    case Level3:
        // The text AsString gives lasts until the end of this statement, long enough for the
        // formatting.
        OMBXFormatString(text, "TS:%d Id:%s", static_cast<int>(m_tradingSystem), m_tsSessionId.AsString().c_str());
        break;
    default: text = GetName(false); break;
    }
    return text;
}
