/*
 * Writes and reads one notification of credit figures. The sending constructor lets the routable
 * base write the routing fields, then appends command, credit type and figures. On receipt each
 * getter calls EnsureFieldData before it reads a member, and DecodeFieldData sorts the fields into
 * those members.
 */
#include "protocol/trading/credit_status_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPCreditStatusMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPCreditStatusMessage();
}

KVATPCreditStatusMessage::KVATPCreditStatusMessage() { SetType(MESSAGE_TYPE); }

KVATPCreditStatusMessage::KVATPCreditStatusMessage(unsigned int command, uint16_t creditType,
                                                   const KVATPCreditInfo& credit, const char* sessionId,
                                                   const KVATPTSSessionId& ts, unsigned int tsId)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_NOTIFY, MESSAGE_TYPE, nullptr)
{
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(CMD, command) >> s;
    KVATPField::UInt16(CREDIT_TYPE, creditType) >> s;
    credit.pack(s);
}

KVATPCreditStatusMessage::~KVATPCreditStatusMessage() = default;

unsigned int KVATPCreditStatusMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

uint16_t KVATPCreditStatusMessage::GetCreditType()
{
    EnsureFieldData();
    return m_creditType;
}

const KVATPCreditInfo& KVATPCreditStatusMessage::GetCreditInfo()
{
    EnsureFieldData();
    return m_credit;
}

bool KVATPCreditStatusMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CREDIT_TYPE: m_creditType = f.ValueUInt16Safe(); return true;
    // The test sees m_creditType as it stands when this field arrives: after CREDIT_TYPE 1 the
    // figures go to m_credit; after 2, or while it is still 0, the field goes on to the base.
    case KVATPCreditInfo::FX_CREDIT_STATUS:
        if (m_creditType == FX_CREDIT && m_credit.decode(f))
            return true;
        break;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    default: break;
    }
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPCreditStatusMessage::FreeFieldData()
{
    // Back to the initial values, so a field absent from the next decode does not show an earlier
    // value.
    m_cmd = 0;
    m_creditType = 0;
    m_credit = KVATPCreditInfo();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPCreditStatusMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    // The system table is used without asking the route type, which matches the TS_NOTIFY that the
    // constructor writes.
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    return KVATUString(KVATPNameMap::SystemCommandToString(m_cmd));
}
