/*
 * Builds an instrument query answer from its parts, and reads one back in two stages. The getters
 * first ensure the message's own fields are decoded, which fills the plain members and the query
 * criteria but only sets the results field aside. GetQueryResult then walks that nested list once
 * and turns its flat fields into instrument entries. Both stages keep bytes in m_kept, and both
 * publish pointers into vectors through m_result, so those pointers are set only after a vector
 * has stopped growing. FreeFieldData resets the two stages together.
 */
#include "protocol/trading/instrument_query_result_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// The highest field id taken as a criterion. The results field, 0xFB16, lies above it and so can
// never be mistaken for one.
constexpr unsigned short kLastCriterionId = 0x7FFF;

// An empty vector may answer data() with a non-null pointer, so emptiness is turned into null
// here. The pointer holds only until the vector next grows or is cleared.
template <class T>
T* DataOrNull(std::vector<T>& v)
{
    return v.empty() ? nullptr : v.data();
}

}  // namespace

KVATUMessage* KVATPInstQueryResultMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPInstQueryResultMessage();
}

KVATPInstQueryResultMessage::KVATPInstQueryResultMessage() { SetType(MESSAGE_TYPE); }

KVATPInstQueryResultMessage::KVATPInstQueryResultMessage(unsigned int cmd, const KVATUByteStream& results,
                                                         unsigned int tradingSystem,
                                                         const KVATI_CMD_STATUS_DESC* status,
                                                         const KVATI_QUERY_DESC* query, bool queryComplete,
                                                         Destination destination, bool alreadyCompressed)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    // Checked before the first field of this class is appended, since both pointers are
    // dereferenced below.
    if (status == nullptr || query == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR,
                             "Bad parameters for instrument query result message");
    KVATUByteStream copy(results);
    *this << KVATPField(QUERY_RESULTS, copy,
                        alreadyCompressed ? KVATUField::AlreadyCompressed : KVATUField::CompressOnBuild);
    *this << KVATPField::UInt32(CMD, cmd);
    *this << KVATPField::Int32(QUERY_COMPLETE, queryComplete ? 1 : 0);
    *this << KVATPField::Int32(CMDSTATUS, status->status);
    // A null text writes no field, and the reader's m_status.text then keeps its null default.
    if (status->text != nullptr)
        *this << KVATPField::String(STATUSTEXT, status->text);
    // The instrument type is written whatever the query type is; only the criteria depend on it. A
    // null array or a numFields of 0 or less writes none.
    const KVATI_QUERY_INSTRUMENT_PARAMS& params = query->params.instrument;
    *this << KVATPField::UInt16(QUERYINSTTYPE, params.instrumentType);
    *this << KVATPField::Byte(QUERYTYPE, query->queryType);
    // Only an instrument query holds criteria in its parameters.
    if (query->queryType == INSTRUMENT_QUERY && params.fields != nullptr)
        for (int32_t i = 0; i < params.numFields; ++i)
            PackField(&params.fields[i]);
}

KVATPInstQueryResultMessage::~KVATPInstQueryResultMessage() = default;

unsigned int KVATPInstQueryResultMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPInstQueryResultMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

bool KVATPInstQueryResultMessage::QueryIsComplete()
{
    EnsureFieldData();
    return m_queryComplete;
}

void KVATPInstQueryResultMessage::SetQueryComplete(bool complete)
{
    // Decoded first, so that a later getter does not read the field over it.
    EnsureFieldData();
    m_queryComplete = complete;
}

KVATI_QUERY_RESULT_DESC* KVATPInstQueryResultMessage::GetQueryResult()
{
    EnsureFieldData();
    if (m_resultsBuilt)
        return &m_result;
    // Set before the walk, so a list that fails halfway is not walked again by the next call,
    // which would append its first instruments a second time.
    m_resultsBuilt = true;
    try {
        KVATPForEachListField(m_resultsField, m_kept, [this](const KVATPField& f) { TakeResultField(f); });
    } catch (const KVATUException&) {
        // Damaged results: the instruments read before stand (the error is on record).
    }
    // Count and pointer are taken after the walk because growth moves the entries. They are also
    // set after a failure, so they describe exactly what was read.
    m_result.count = static_cast<uint32_t>(m_instruments.size());
    m_result.results = DataOrNull(m_instruments);
    return &m_result;
}

// Works as a small state machine: QUERYINST opens a new entry and every other field fills the last
// one opened. QUERYINST, two fields, QUERYINST, one field gives two instruments, the first with
// two members decoded and the second with one.
void KVATPInstQueryResultMessage::TakeResultField(const KVATPField& f)
{
    if (f.Id() == QUERYINST) {
        // Grows by a fixed step: with 10 entries held and no room left, the eleventh asks for room
        // for 20.
        if (m_instruments.size() == m_instruments.capacity())
            m_instruments.reserve(m_instruments.size() + sm_uiAllocChunkSize);
        // Zeroed first, so members for which no field arrives read as 0 or null.
        KVATI_INSTRUMENT_DESC instrument{};
        instrument.instrument = KVATPReadText(f);
        m_instruments.push_back(instrument);
        return;
    }
    // Fields before the first instrument belong to none.
    if (!m_instruments.empty())
        KVATPDecodeMember(f, &m_instruments.back(), KVATPNotifyMessage::InstrumentRecordTable());
}

KVATUByteStream* KVATPInstQueryResultMessage::GetCompressedByteStream()
{
    EnsureFieldData();
    // Works on the field as set aside by the decoding, without building the instrument entries.
    return m_resultsField.GetCompressedByteStream();
}

void KVATPInstQueryResultMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); },
                    [this] {
                        // Runs once the fields are through: each criterion pushed may move the
                        // vector, so a pointer taken earlier could dangle.
                        m_result.query.params.instrument.numFields = static_cast<int32_t>(m_criteria.size());
                        m_result.query.params.instrument.fields = DataOrNull(m_criteria);
                    },
                    FieldRestore::AsReceived);
}

bool KVATPInstQueryResultMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    // Only the field is kept here. Its contents are not looked at until GetQueryResult, so a
    // damaged list does not disturb the other getters.
    case QUERY_RESULTS: m_resultsField = f; return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    case CMDSTATUS: m_status.status = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case STATUSTEXT: m_status.text = KVATPReadText(f); return true;
    case QUERYTYPE: m_result.query.queryType = static_cast<uint8_t>(KVATPReadByte(f)); return true;
    case QUERYINSTTYPE:
        m_result.query.params.instrument.instrumentType = static_cast<uint16_t>(KVATPReadNumber(f));
        return true;
    case QUERY_COMPLETE: m_queryComplete = KVATPReadNumber(f) != 0; return true;
    default: break;
    }
    // The routing fields must be offered to the base before the criterion test, or those with an
    // id in the criterion range would end up as criteria of the query.
    if (KVATPRoutableMessage::DecodeFieldData(f))
        return true;
    // Id 0 and ids above 0x7FFF are reported as not handled.
    if (f.Id() < 1 || f.Id() > kLastCriterionId)
        return false;
    KVATI_FIELD_DESC criterion{};
    criterion.id = f.Id();
    // The read answers the value's type and fills the value. Bytes it has to keep go to m_kept, so
    // the criterion must not outlive that store.
    criterion.type = KVATPReadPlainValue(f, m_kept, criterion.value);
    m_criteria.push_back(criterion);
    return true;
}

void KVATPInstQueryResultMessage::FreeFieldData()
{
    m_queryComplete = false;
    m_cmd = 0;
    m_status = KVATI_CMD_STATUS_DESC{};
    // Drops the pointers into m_instruments and m_criteria before those vectors are emptied.
    m_result = KVATI_QUERY_RESULT_DESC{};
    m_instruments.clear();
    m_instruments.shrink_to_fit();
    m_criteria.clear();
    m_resultsField = KVATPField();
    // Lets the next GetQueryResult walk the list of a newly decoded body.
    m_resultsBuilt = false;
    // Cleared after the structs whose texts may point into it.
    m_kept.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPInstQueryResultMessage::Describe(DescribeLevel_e level)
{
    // Decodes the message's own fields only; describing a message never inflates its results.
    EnsureFieldData();
    switch (level) {
    case Level1: return KVATUString(KVATPNameMap::SystemCommandToString(m_cmd));
    case Level2: {
        KVATUString text;
        OMBXFormatString(text, "%s %s", KVATPNameMap::QueryTypeToString(m_result.query.queryType),
                         KVATPNameMap::SystemCommandToString(m_cmd));
        return text;
    }
    default: return KVATPRoutableMessage::Describe(level);
    }
}
