/*
 * Builds and decodes a message made of a command, a request id, an optional status and the fields
 * of one release record, which stand directly in the body. A sender constructs it and then calls
 * AddReleaseInfo; a receiver uses the getters, which ask for decoding first.
 */
#include "protocol/session/app_release_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPAppReleaseMessage::CreateInstance(unsigned short type)
{
    // A wrong type leaves by exception, so the result needs no test, and null from this method
    // means that memory ran out.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPAppReleaseMessage();
}

KVATPAppReleaseMessage::KVATPAppReleaseMessage() { SetType(MESSAGE_TYPE); }

KVATPAppReleaseMessage::KVATPAppReleaseMessage(const char* userName, const char* sessionId, unsigned int command,
                                               unsigned int requestId, const KVATI_CMD_STATUS_DESC* status,
                                               RouteType routeType)
    : KVATPRoutableMessage(userName, sessionId, routeType, MESSAGE_TYPE)
{
    PackCommonFields(command, requestId, status);
}

KVATPAppReleaseMessage::~KVATPAppReleaseMessage() = default;

void KVATPAppReleaseMessage::PackCommonFields(unsigned int command, unsigned int requestId,
                                              const KVATI_CMD_STATUS_DESC* status)
{
    *this << KVATPField::UInt32(CMD, command);
    *this << KVATPField::UInt32(REQUEST_ID, requestId);
    // A null status writes neither field, and a status with null text writes the number alone.
    if (status != nullptr) {
        *this << KVATPField::Int32(CMDSTATUS, status->status);
        if (status->text != nullptr)
            *this << KVATPField::String(STATUSTEXT, status->text);
    }
}

void KVATPAppReleaseMessage::AddReleaseInfo(const KVATPAppReleaseInfo& info)
{
    // Through the message's own packing, so that a decoded message decodes afresh.
    KVATUByteStream fields;
    // Goes into a separate stream first: if serialise throws for lack of room, the message body
    // has not been touched.
    info.serialise(fields);
    KVATPAppendFields(*this, fields);
}

unsigned int KVATPAppReleaseMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

unsigned int KVATPAppReleaseMessage::GetRequestId()
{
    EnsureFieldData();
    return m_requestId;
}

// Points into the message; FreeFieldData resets both the status and its text.
const KVATI_CMD_STATUS_DESC* KVATPAppReleaseMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

const KVATPAppReleaseInfo& KVATPAppReleaseMessage::GetReleaseInfo()
{
    EnsureFieldData();
    return m_releaseInfo;
}

bool KVATPAppReleaseMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CMD: m_cmd = f.ValueUInt32Safe(); return true;
    case REQUEST_ID: m_requestId = f.ValueUInt32Safe(); return true;
    case CMDSTATUS: m_status.status = f.ValueInt32Safe(); return true;
    case STATUSTEXT:
        // The text is copied before its pointer is taken, because the descriptor only borrows it;
        // whoever changes m_statusText must set the pointer again.
        m_statusText = f.ValueStringSafe();
        m_status.text = m_statusText.c_str();
        return true;
    default:
        // The record is asked before the base class, so an id it knows never reaches the base.
        if (m_releaseInfo.decodeField(f))
            return true;
        return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPAppReleaseMessage::FreeFieldData()
{
    m_cmd = 0;
    m_requestId = 0;
    m_status.status = 0;
    // Cleared together with the text it points into, so that it cannot dangle.
    m_status.text = nullptr;
    m_statusText.clear();
    m_releaseInfo = KVATPAppReleaseInfo();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPAppReleaseMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    switch (level) {
    case Level1: {
        const unsigned int rt = static_cast<unsigned int>(GetRouteType());
        // Commands have two name tables, and the route type selects one: these four routes use the
        // user commands, all others the system commands.
        const bool userCommand = rt == TS_POST || rt == AM_POST || rt == SM_POST || rt == GW_POST;
        const char* command =
            userCommand ? KVATPNameMap::UserCommandToString(m_cmd) : KVATPNameMap::SystemCommandToString(m_cmd);
        return KVATUString(command) + " " + KVATPRoutableMessage::Describe(Level3);
    }
    case Level3: return KVATPRoutableMessage::Describe(Level3);
    default: return GetName(false);
    }
}
