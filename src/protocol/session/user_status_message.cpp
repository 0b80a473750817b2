/*
 * Turns a list of user records into USER_INFO fields of a routable message and back. On the
 * sending side the constructor lets the routable base pack the routing fields, and each added user
 * is then appended behind them. On the receiving side every USER_INFO field passes through
 * DecodeFieldData into the user list, which GetUserList and Describe read after making sure that
 * the body has been decoded.
 */
#include "protocol/session/user_status_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPUserStatusMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPUserStatusMessage();
}

KVATPUserStatusMessage::KVATPUserStatusMessage() { SetType(MESSAGE_TYPE); }

KVATPUserStatusMessage::KVATPUserStatusMessage(const char* userName, const char* sessionId, const KVATPTSSessionId& ts,
                                               unsigned int tradingSystem)
    : KVATPRoutableMessage(sessionId, ts, tradingSystem, TS_NOTIFY, MESSAGE_TYPE, userName)
{
    // Peers read the last DESTINATION; both say 2.
    *this << KVATPField::Byte(DESTINATION, static_cast<unsigned char>(USER_LIST));
}

KVATPUserStatusMessage::~KVATPUserStatusMessage() = default;

void KVATPUserStatusMessage::AddUserStatus(const KVATPUserInfo& user)
{
    KVATUByteStream fields;
    user.serialise(fields);
    KVATPAppendFields(*this, fields);
}

const KVTValSlist<KVATPUserInfo>& KVATPUserStatusMessage::GetUserList()
{
    EnsureFieldData();
    return m_users;
}

bool KVATPUserStatusMessage::DecodeFieldData(KVATPField& f)
{
    if (f.Id() != USER_INFO)
        return KVATPRoutableMessage::DecodeFieldData(f);
    // A USER_INFO that is no nested list is consumed without adding a user; constructing a record
    // from it would put one with default values in the list.
    if (KVATPIsNestedList(f))
        m_users.append(KVATPUserInfo(f));
    return true;
}

void KVATPUserStatusMessage::FreeFieldData()
{
    // Decoding appends, so users left here would appear twice after the next decode.
    m_users.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPUserStatusMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    const KVATUString routing = KVATPRoutableMessage::Describe(level);
    if (level != Level1 && level != Level2)
        return routing;
    KVATUString text;
    OMBXFormatString(text, "%s (%d users)", routing.c_str(), static_cast<int>(m_users.count));
    return text;
}
