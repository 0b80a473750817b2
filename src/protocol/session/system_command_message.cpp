/*
 * Builds system commands and session moves as thin layers over KVATPTSRoutableMessage, whose
 * constructors pack the routing, the command and, for most replies, the status. The system command
 * adds only its type number. The set-session message adds two texts behind what the base has
 * packed, takes those two fields back when decoding, and passes other ids to the base. The texts
 * are held as bare pointers, so they are good only until FreeFieldData.
 */
#include "protocol/session/system_command_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

// ---------------------------------------------------------------- system command

KVATUMessage* KVATPSystemCommandMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPSystemCommandMessage();
}

// The base's default constructor is given no type, so it is set here.
KVATPSystemCommandMessage::KVATPSystemCommandMessage() { SetType(MESSAGE_TYPE); }

// The base takes the user name before the trading system, the reverse of this signature. Keep the
// swap when changing either list.
KVATPSystemCommandMessage::KVATPSystemCommandMessage(unsigned int command, const char* sessionId,
                                                     const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                                     const char* userName)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, command, sessionId, ts, userName, tradingSystem)
{
}

// Passing the status selects another base overload, and that choice is what makes this a reply and
// not a request.
KVATPSystemCommandMessage::KVATPSystemCommandMessage(unsigned int command, const KVATPStatusInfo& status,
                                                     const char* sessionId, const KVATPTSSessionId& ts,
                                                     unsigned int tradingSystem, const char* userName)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, command, status, sessionId, ts, userName, tradingSystem)
{
}

KVATPSystemCommandMessage::KVATPSystemCommandMessage(unsigned int command, const KVATPStatusInfo& status,
                                                     unsigned int tradingSystem)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, command, status, tradingSystem)
{
}

KVATPSystemCommandMessage::~KVATPSystemCommandMessage() = default;

// ---------------------------------------------------------------- set session

KVATUMessage* KVATPSetSessionMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPSetSessionMessage();
}

KVATPSetSessionMessage::KVATPSetSessionMessage() { SetType(MESSAGE_TYPE); }

KVATPSetSessionMessage::KVATPSetSessionMessage(unsigned int command, const char* newSessionId, const char* sessionId,
                                               const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                               const char* userName, const char* gatewayIpAddress)
    : KVATPTSRoutableMessage(MESSAGE_TYPE, command, sessionId, ts, userName, tradingSystem)
{
    PackAddresses(newSessionId, gatewayIpAddress);
}

// Uses the base overload without a status, because the one that takes it would pack the status
// ahead of the addresses. The type handed on is the system command's, so 50 does not go out.
KVATPSetSessionMessage::KVATPSetSessionMessage(unsigned int command, const KVATPStatusInfo& status,
                                               const char* newSessionId, const char* sessionId,
                                               const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                               const char* userName, const char* gatewayIpAddress)
    : KVATPTSRoutableMessage(KVATPSystemCommandMessage::MESSAGE_TYPE, command, sessionId, ts, userName, tradingSystem)
{
    PackAddresses(newSessionId, gatewayIpAddress);
    // The status is written to the byte stream itself and not through operator<<, so the order
    // matters: addresses, EndOfData, then the status.
    EndOfData();
    status.pack(GetByteStream());
}

KVATPSetSessionMessage::~KVATPSetSessionMessage() = default;

void KVATPSetSessionMessage::PackAddresses(const char* newSessionId, const char* gatewayIpAddress)
{
    // Only null leaves a field out. An empty text is still sent as an empty String.
    if (newSessionId != nullptr)
        *this << KVATPField::String(NEW_SESSIONID, newSessionId);
    if (gatewayIpAddress != nullptr)
        *this << KVATPField::String(GATEWAY_IP_ADDRESS, gatewayIpAddress);
}

const char* KVATPSetSessionMessage::GetNewSessionId()
{
    EnsureFieldData();
    return m_newSessionId;
}

bool KVATPSetSessionMessage::DecodeFieldData(KVATPField& f)
{
    // The decoding loop keeps a deciphered text alive, so pointing at it is safe.
    switch (f.Id()) {
    case NEW_SESSIONID: m_newSessionId = KVATPStringOrNull(f); return true;
    case GATEWAY_IP_ADDRESS: m_gatewayIpAddress = KVATPStringOrNull(f); return true;
    default: return KVATPTSRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPSetSessionMessage::FreeFieldData()
{
    // The pointers are dropped before the base frees its part, since the texts they point at
    // belong to the decoded message. Kept any longer, they could dangle.
    m_newSessionId = nullptr;
    m_gatewayIpAddress = nullptr;
    KVATPTSRoutableMessage::FreeFieldData();
}

KVATUString KVATPSetSessionMessage::Describe(DescribeLevel_e level)
{
    // Both conditions must hold for the text below: level 1 or 2, and route type TS_POST. Level 2
    // of a message with another route type goes to the base.
    if ((level != Level1 && level != Level2) || GetRouteType() != TS_POST)
        return KVATPTSRoutableMessage::Describe(level);
    // The three parts are parted by single spaces. With neither address present the text is the
    // command's name and then "Not Specified Not Specified".
    KVATUString text(KVATPNameMap::UserCommandToString(GetCmd()));
    text += " ";
    text += KVATPNameMap::GetPrintString(m_newSessionId);
    text += " ";
    text += KVATPNameMap::GetPrintString(m_gatewayIpAddress);
    return text;
}
