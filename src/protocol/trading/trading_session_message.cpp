/*
 * Sends and reads the state of a trading session together with a command and a status. The
 * constructor appends the command, the info and the status after the routing fields. On receipt
 * DecodeFieldData shares the fields out among the same three and the routable base, and the
 * getters read the result.
 */
#include "protocol/trading/trading_session_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPTradingSessionMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPTradingSessionMessage();
}

KVATPTradingSessionMessage::KVATPTradingSessionMessage() { SetType(MESSAGE_TYPE); }

KVATPTradingSessionMessage::KVATPTradingSessionMessage(unsigned int command, const KVATPTradingSessionInfo& info,
                                                       unsigned int tsId, const KVATPStatusInfo& status,
                                                       Destination destination)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(CMD, command) >> s;
    info.pack(s);
    status.pack(s);
}

KVATPTradingSessionMessage::~KVATPTradingSessionMessage() = default;

unsigned int KVATPTradingSessionMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATPStatusInfo& KVATPTradingSessionMessage::GetCmdStatus()
{
    EnsureFieldData();
    return m_status;
}

// The trading system id comes from the message and not from the info's own fields, so each call
// copies it in before handing out the reference. Describe goes through this getter and so gets the
// id as well.
const KVATPTradingSessionInfo& KVATPTradingSessionMessage::GetCmdData()
{
    m_info.setTradingSystemId(GetTsId());
    return m_info;
}

bool KVATPTradingSessionMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() == CMD) {
        m_cmd = KVATPReadNumber(f);
        return true;
    }
    // The first decoder that takes a field ends the chain, so the base gets only what the info and
    // the status both refuse.
    return m_info.decode(f) || m_status.decode(f) || KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPTradingSessionMessage::FreeFieldData()
{
    m_cmd = 0;
    m_status.clear();
    m_info.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPTradingSessionMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // The base's text is left out at these two levels. Level 2 runs over several lines, as the
    // info starts on a new one.
    KVATUString text(KVATPNameMap::SystemCommandToString(m_cmd));
    if (level == Level2) {
        text += " ";
        text += m_status.asString();
        text += "\n";
        text += GetCmdData().asString();
    }
    return text;
}
