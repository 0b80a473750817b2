/*
 * Carries a user's details and a command in the message body. SetUserDetails turns a record into
 * fields and appends them; GetUserDetails and GetCmd decode the body on demand, with
 * DecodeFieldData filling m_details and m_command field by field from the reset state that
 * FreeFieldData leaves. The user name and session id take another way, through the getters of the
 * routable base.
 */
#include "protocol/session/user_details_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPUserDetailsMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPUserDetailsMessage();
}

KVATPUserDetailsMessage::KVATPUserDetailsMessage() { SetType(MESSAGE_TYPE); }

KVATPUserDetailsMessage::KVATPUserDetailsMessage(unsigned int command, const char* userName, const char* sessionId,
                                                 RouteType rt)
    : KVATPRoutableMessage(userName, sessionId, rt, MESSAGE_TYPE)
{
    *this << KVATPField::UInt32(CMD, command);
}

KVATPUserDetailsMessage::~KVATPUserDetailsMessage() = default;

void KVATPUserDetailsMessage::SetUserDetails(const KVATI_USER_DETAILS_DESC& d) { SetUserDetails(KVATPUserDetails(d)); }

void KVATPUserDetailsMessage::SetUserDetails(const KVATPUserDetails& details)
{
    KVATUByteStream fields;
    details.serialise(fields);
    KVATPAppendFields(*this, fields);
}

const KVATPUserDetails& KVATPUserDetailsMessage::GetUserDetails()
{
    EnsureFieldData();
    // Set again on each call, because FreeFieldData replaces the whole record and these two texts
    // do not come from the details' own fields. The caller gets a reference to m_details, so a
    // later decode changes what it sees.
    m_details.setUserName(GetUsername());
    m_details.setSessionId(GetSessionId());
    return m_details;
}

unsigned int KVATPUserDetailsMessage::GetCmd()
{
    EnsureFieldData();
    return m_command;
}

bool KVATPUserDetailsMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case TRADER_DETAILS:
    case USER_INFO_CAPTURE_FORCE_TYPE: m_details.decode(f); return true;
    case CMD:
        // Int16 sign-extended, UInt16, or 32 bits; any other type 0.
        m_command = f.ValueUInt32Safe();
        return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPUserDetailsMessage::FreeFieldData()
{
    m_command = 0;
    // The record is filled one field at a time, so without a fresh one, values from the previous
    // body would remain where the new body has no field.
    m_details = KVATPUserDetails();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPUserDetailsMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level2: {
        const char* command = GetRouteType() == AM_POST ? KVATPNameMap::UserCommandToString(m_command)
                                                        : KVATPNameMap::SystemCommandToString(m_command);
        OMBXFormatString(text, "User %s %s", KVATPNameMap::GetPrintString(GetUsername()), command);
        break;
    }
    case Level3: break;
    default: text = GetName(false); break;
    }
    return text;
}
