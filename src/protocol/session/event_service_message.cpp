#include "protocol/session/event_service_message.h"

#include "protocol/core/creator_type.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"
#include "utilities/text/time_value.h"

#include <iterator>
#include <new>

namespace {

KVATUString Text(const char* s)
{
    return KVATUString(s != nullptr ? s : "");
}

const char* const kEventTypeNames[] = {
    "INFORMATION", "WARNING",        "ERROR",   "STARTUP",    "ONLINE",       "OFFLINE",          "TERMINATED",
    "ABORTED",     "HEARTBEAT_LOST", "STOPPED", "USER_ORDER", "USER_SERVICE", "USER_SERVICE_ACK",
};

} // namespace

// ---------------------------------------------------------------- RouteInfo

KVEventServiceMessage::RouteInfo::RouteInfo() = default;

KVEventServiceMessage::RouteInfo::RouteInfo(unsigned short routeType)
    : routeType(static_cast<routeInfoType>(routeType))
{
}

KVEventServiceMessage::RouteInfo::RouteInfo(routeInfoType routeType, const KVATUString& address, unsigned int handle)
    : ipAddress(address), handle(handle), routeType(routeType)
{
}

KVEventServiceMessage::RouteInfo::~RouteInfo() = default;

const char* KVEventServiceMessage::RouteInfo::DescribeType(uint32_t routeType)
{
    switch (routeType) {
    case CMSERVER_INFO: return "CMSERVER_INFO";
    case SM_INFO: return "SM_INFO";
    default: return "UNKNOWN";
    }
}

KVATUString KVEventServiceMessage::RouteInfo::Describe() const
{
    KVATUString text;
    OMBXFormatString(text, "\n%s HANDLE: %d IP: %s", DescribeType(), static_cast<int>(handle), ipAddress.c_str());
    return text;
}

// ---------------------------------------------------------------- Event

KVEventServiceMessage::Event::Event() = default;

KVEventServiceMessage::Event::Event(type eventType, const char* serviceName, const char* hostName,
                                    const char* applicationName, const char* serviceData)
    : eventType(eventType), eventTime(KVATUTime().GetSeconds()), serviceName(Text(serviceName)),
      hostName(Text(hostName)), applicationName(Text(applicationName)), serviceData(Text(serviceData))
{
}

KVEventServiceMessage::Event::~Event() = default;

const char* KVEventServiceMessage::Event::DescribeType(uint32_t eventType)
{
    return eventType < std::size(kEventTypeNames) ? kEventTypeNames[eventType] : "UNKNOWN";
}

bool KVEventServiceMessage::Event::GetRouteInfo(routeInfoType routeType, RouteInfo& route) const
{
    for (const KVSListNode<RouteInfo>* node = routeInfos.head; node != nullptr; node = node->next) {
        if (node->value.routeType == routeType) {
            route = node->value;
            return true;
        }
    }
    return false;
}

KVATUString KVEventServiceMessage::Event::Describe() const
{
    KVATUString text("EVENT: ");
    text += DescribeType();
    text += "\nTIME: ";
    text += KVATUTime(eventTime).AsString(KVATUTime::dateAndTime, KVATUTime::local, false);
    text += "\nHOST: ";
    text += hostName;
    text += "\nSERVER: ";
    text += serviceName;
    text += " (";
    text += applicationName;
    text += ")\nDATA: ";
    text += serviceData;
    text += "\nUSER: ";
    text += userName;
    text += "\nSESS: ";
    text += sessionId;
    for (const KVSListNode<RouteInfo>* node = routeInfos.head; node != nullptr; node = node->next)
        text += node->value.Describe();
    text += "\n";
    return text;
}

// ---------------------------------------------------------------- KVEventServiceMessage

KVATUMessage* KVEventServiceMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Ignored);
    return new (std::nothrow) KVEventServiceMessage();
}

KVEventServiceMessage::KVEventServiceMessage()
{
    SetType(MESSAGE_TYPE);
}

KVEventServiceMessage::~KVEventServiceMessage() = default;

void KVEventServiceMessage::GetFieldData()
{
    FreeFieldData();
    m_event = Event();
    m_decoded = 0;
    if (HasByteStream()) {
        StartOfData();
        while (GetByteStream().GetIndex() < GetNumFields()) {
            KVATPField f;
            *this >> f;
            CheckField(f);
        }
        StartOfData();
    }
    m_decoded = 1;
}
