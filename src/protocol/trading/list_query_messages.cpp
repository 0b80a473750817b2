/*
 * Builds and reads the two list queries through one base class, which a constant record per query
 * adapts to its field ids and labels. Packing appends fields to the message. On reading, each
 * field goes first to the concrete class, which takes its own result field and hands the rest down
 * to the list query and then to the routing. After the last field, PublishResults points the
 * shared result descriptor at the concrete class's vector. The descriptor therefore borrows its
 * array, and freeing has to drop both together.
 */
#include "protocol/trading/list_query_messages.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

// ---------------------------------------------------------------- list query

KVATPListQueryMessage::KVATPListQueryMessage(const Kind& kind) : m_kind(kind) {}

// The kind is kept by reference and not copied, so whatever is passed must outlive the message.
// The concrete classes pass function-local statics, which do.
KVATPListQueryMessage::KVATPListQueryMessage(const Kind& kind, unsigned short type, unsigned int cmd,
                                             const char* sessionId, const KVATPTSSessionId& ts, const char* user,
                                             unsigned int tradingSystem)
    : KVATPTSRoutableMessage(type, cmd, sessionId, ts, user, tradingSystem), m_kind(kind)
{
}

KVATPListQueryMessage::KVATPListQueryMessage(const Kind& kind, unsigned short type, unsigned int cmd,
                                             const KVATPStatusInfo& status, const char* sessionId,
                                             const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem)
    : KVATPTSRoutableMessage(type, cmd, status, sessionId, ts, user, tradingSystem), m_kind(kind)
{
}

KVATPListQueryMessage::~KVATPListQueryMessage() = default;

// The list type goes out under the id held in m_kind, the same id DecodeFieldData compares with,
// so one routine serves DATE_LIST_TYPE and UNDERLYING_INST_TYPE alike.
void KVATPListQueryMessage::PackQuery(unsigned int listType)
{
    *this << KVATPField::Byte(QUERYTYPE, m_kind.queryType);
    *this << KVATPField::UInt32(m_kind.listTypeId, listType);
}

void KVATPListQueryMessage::PackQueryComplete() { *this << KVATPField::UInt32(QUERY_COMPLETE, 1u); }

// The address handed out is that of a member and stays the same across decodes, but FreeFieldData
// resets what it points to.
KVATI_QUERY_RESULT_DESC* KVATPListQueryMessage::GetQueryResult()
{
    EnsureFieldData();
    return &m_result;
}

KVATI_QUERY_DESC* KVATPListQueryMessage::GetQuery()
{
    EnsureFieldData();
    return &m_result.query;
}

// A message without QUERY_COMPLETE leaves the member at 0 and reads as not complete; a non-zero
// value of 1 or more reads as complete.
bool KVATPListQueryMessage::GetQueryComplete()
{
    EnsureFieldData();
    return m_queryComplete != 0;
}

void KVATPListQueryMessage::GetFieldData()
{
    // DecodeFieldData is virtual, so the concrete class sees a field before this one does.
    // Publishing waits for the second callback because a vector that grows moves its storage, and
    // a pointer taken while results still arrive could dangle.
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); }, [this] { PublishResults(m_result); });
}

bool KVATPListQueryMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() == QUERYTYPE) {
        m_result.query.queryType = static_cast<uint8_t>(KVATPReadByte(f));
        return true;
    }
    if (f.Id() == QUERY_COMPLETE) {
        m_queryComplete = KVATPReadNumber(f);
        return true;
    }
    // This id is known at run time through m_kind, so it cannot be a case label of a switch. A
    // repeated list type overwrites the earlier one.
    if (f.Id() == m_kind.listTypeId) {
        m_result.query.params.list.listType = KVATPReadNumber(f);
        return true;
    }
    return KVATPTSRoutableMessage::DecodeFieldData(f);
}

void KVATPListQueryMessage::FreeFieldData()
{
    // The overriding method has already released its vector when it calls this, so resetting the
    // descriptor here drops a pointer to storage that is gone.
    m_queryComplete = 0;
    m_result = KVATI_QUERY_RESULT_DESC{};
    KVATPTSRoutableMessage::FreeFieldData();
}

KVATUString KVATPListQueryMessage::Describe(DescribeLevel_e level)
{
    KVATUString text = KVATPTSRoutableMessage::Describe(level);
    if (level != Level2)
        return text;
    // The kind supplies both the name lookup and the labels. A date answer with three results gets
    // " Date Query [<name>] Num Dates [3]" appended, while its request stops after the list type.
    const char* listType = m_kind.listTypeName(m_result.query.params.list.listType);
    KVATUString detail;
    if (GetRouteType() == TS_POST)
        OMBXFormatString(detail, " %s [%s]", m_kind.label, listType);
    else
        OMBXFormatString(detail, " %s [%s] %s [%d]", m_kind.label, listType, m_kind.countLabel,
                         static_cast<int>(m_result.count));
    text += detail;
    return text;
}

// ---------------------------------------------------------------- date query

KVATUMessage* KVATPDateQueryMessage::CreateInstance(unsigned short type)
{
    // Checked before the allocation, so a wrong type throws with nothing to release.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPDateQueryMessage();
}

// The base constructor used here takes no message type, so the type is set in the body.
KVATPDateQueryMessage::KVATPDateQueryMessage() : KVATPListQueryMessage(DateKind()) { SetType(MESSAGE_TYPE); }

KVATPDateQueryMessage::KVATPDateQueryMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& ts,
                                             const char* user, unsigned int tradingSystem)
    : KVATPListQueryMessage(DateKind(), MESSAGE_TYPE, cmd, sessionId, ts, user, tradingSystem)
{
}

KVATPDateQueryMessage::KVATPDateQueryMessage(unsigned int cmd, const KVATPStatusInfo& status, const char* sessionId,
                                             const KVATPTSSessionId& ts, const char* user, unsigned int tradingSystem)
    : KVATPListQueryMessage(DateKind(), MESSAGE_TYPE, cmd, status, sessionId, ts, user, tradingSystem)
{
}

KVATPDateQueryMessage::~KVATPDateQueryMessage() = default;

void KVATPDateQueryMessage::PackDate(uint32_t date) { *this << KVATPField::UInt32(QUERY_DATE, date); }

bool KVATPDateQueryMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() != QUERY_DATE)
        return KVATPListQueryMessage::DecodeFieldData(f);
    // The first date reserves 10 places and the eleventh finds size equal to capacity and reserves
    // 20, so the array grows in small steps and not by the vector's own factor.
    MakeRoom(m_dates);
    m_dates.push_back(KVATPReadNumber(f));
    return true;
}

void KVATPDateQueryMessage::FreeFieldData()
{
    // clear alone keeps the capacity; shrink_to_fit then asks the vector to give the memory back.
    m_dates.clear();
    m_dates.shrink_to_fit();
    KVATPListQueryMessage::FreeFieldData();
}

void KVATPDateQueryMessage::PublishResults(KVATI_QUERY_RESULT_DESC& result)
{
    // An empty list is published as null, because data() of an empty vector may return either null
    // or some other pointer.
    result.count = static_cast<uint32_t>(m_dates.size());
    result.results = m_dates.empty() ? nullptr : m_dates.data();
}

// ---------------------------------------------------------------- underlying-instrument query

KVATUMessage* KVATPUnderlyingInstQueryMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPUnderlyingInstQueryMessage();
}

KVATPUnderlyingInstQueryMessage::KVATPUnderlyingInstQueryMessage() : KVATPListQueryMessage(UnderlyingKind())
{
    SetType(MESSAGE_TYPE);
}

KVATPUnderlyingInstQueryMessage::KVATPUnderlyingInstQueryMessage(unsigned int cmd, const char* sessionId,
                                                                 const KVATPTSSessionId& ts, const char* user,
                                                                 unsigned int tradingSystem)
    : KVATPListQueryMessage(UnderlyingKind(), MESSAGE_TYPE, cmd, sessionId, ts, user, tradingSystem)
{
}

KVATPUnderlyingInstQueryMessage::KVATPUnderlyingInstQueryMessage(unsigned int cmd, const KVATPStatusInfo& status,
                                                                 const char* sessionId, const KVATPTSSessionId& ts,
                                                                 const char* user, unsigned int tradingSystem)
    : KVATPListQueryMessage(UnderlyingKind(), MESSAGE_TYPE, cmd, status, sessionId, ts, user, tradingSystem)
{
}

KVATPUnderlyingInstQueryMessage::~KVATPUnderlyingInstQueryMessage() = default;

void KVATPUnderlyingInstQueryMessage::PackInstrument(const KVATI_INSTRUMENT_DATA_DESC* instrument)
{
    if (instrument == nullptr)
        return;
    // A borrowed struct is only read by pack.
    const KVATPInstrumentDataDesc data(const_cast<KVATI_INSTRUMENT_DATA_DESC*>(instrument));
    // The instrument packs into a stream of its own, which then travels as one field. Its inner
    // field ids thus stay apart from those of the message.
    KVATUByteStream nested;
    data.pack(nested);
    *this << KVATPField(QUERY_INST_DEF, nested, KVATUField::NotCompressed);
}

bool KVATPUnderlyingInstQueryMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() == QUERY_INST_DEF) {
        TakeInstrument(f);
        return true;
    }
    // Does not return, since the routing needs the same field. With the fields QUERY_INST_DEF,
    // TS_ID 7, QUERY_INST_DEF, the first instrument is stamped 0 and the second 7.
    if (f.Id() == TS_ID)
        m_tradingSystem = KVATPNumberOfField(f);  // read as the routing reads it
    return KVATPListQueryMessage::DecodeFieldData(f);
}

void KVATPUnderlyingInstQueryMessage::TakeInstrument(const KVATPField& f)
{
    // Owned locally until the last line, so an instrument dropped on the way is freed on return.
    std::unique_ptr<KVATPInstrumentDataDesc> data(new KVATPInstrumentDataDesc());
    try {
        if (!KVATPForEachListField(f, m_kept, [&](const KVATPField& g) { data->decode(g); }))
            return;
    } catch (const KVATUException&) {
        // Broken inside: what came before the break stands (the error is on record).
    }
    // This test also decides about a list that broke off: it is kept if its name was decoded
    // before the break.
    if (!data->hasInstrumentName())
        return;
    data->tradingSystemID(m_tradingSystem);
    MakeRoom(m_instruments);
    // Reserved first so that the final push_back cannot throw. Otherwise a failure there would
    // destroy the decoded object while its struct already stood in m_instruments.
    m_decoded.reserve(m_decoded.size() + 1);
    m_instruments.push_back(data->getAsStruct());
    m_decoded.push_back(std::move(data));
}

void KVATPUnderlyingInstQueryMessage::FreeFieldData()
{
    m_tradingSystem = 0;
    // The structs go before the decoded objects they were taken from.
    m_instruments.clear();
    m_instruments.shrink_to_fit();
    m_decoded.clear();
    m_kept.clear();
    KVATPListQueryMessage::FreeFieldData();
}

void KVATPUnderlyingInstQueryMessage::PublishResults(KVATI_QUERY_RESULT_DESC& result)
{
    result.count = static_cast<uint32_t>(m_instruments.size());
    result.results = m_instruments.empty() ? nullptr : m_instruments.data();
}

const KVATPListQueryMessage::Kind& KVATPDateQueryMessage::DateKind()
{
    // Built on the first call and alive until the program ends, which is what lets each message
    // hold a plain reference to it. The initialisers follow the order of Kind's members.
    static const Kind kind = {QUERY_TYPE, DATE_LIST_TYPE, &KVATPNameMap::DateListTypeToString, "Date Query",
                              "Num Dates"};
    return kind;
}

const KVATPListQueryMessage::Kind& KVATPUnderlyingInstQueryMessage::UnderlyingKind()
{
    static const Kind kind = {QUERY_TYPE, UNDERLYING_INST_TYPE, &KVATPNameMap::UnderlyingInstTypeToString,
                              "Underlying Inst Query", "Num Insts"};
    return kind;
}
