/*
 * Carries one service event, with its user, session and routes, as plain fields followed by
 * EVENT_SERVICE_ROUTEINFO groups. The user and session share one group and each route has its own;
 * DecodeGroup tells them apart by the ids nested inside. The packed fields are the lasting form:
 * AddRouteInfo appends to them and leaves m_event to be decoded again. Anything that reads m_event
 * therefore calls EnsureFieldData first.
 */
#include "protocol/session/event_service_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/byte_stream.h"

#include <iterator>
#include <new>

namespace {

// Lets the event constructor take a null text as an empty one.
KVATUString Text(const char* s) { return KVATUString(s != nullptr ? s : ""); }

// Indexed by the numeric event type, so the order is part of the meaning: 0 is INFORMATION, 8 is
// HEARTBEAT_LOST and 12 is USER_SERVICE_ACK. A new name belongs at the position of its number.
const char* const kEventTypeNames[] = {
    "INFORMATION", "WARNING",        "ERROR",   "STARTUP",    "ONLINE",       "OFFLINE",          "TERMINATED",
    "ABORTED",     "HEARTBEAT_LOST", "STOPPED", "USER_ORDER", "USER_SERVICE", "USER_SERVICE_ACK",
};

// Route groups may nest; deeper than this they are not read.
constexpr unsigned int kMaxRouteNesting = 32;

}  // namespace

// ---------------------------------------------------------------- RouteInfo

KVEventServiceMessage::RouteInfo::RouteInfo() = default;

// The number is cast unchecked; one that is not a known route type describes itself as "UNKNOWN".
KVEventServiceMessage::RouteInfo::RouteInfo(unsigned short routeType) : routeType(static_cast<routeInfoType>(routeType))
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

// The route type is not packed as a value: it is the id of the enclosing group, which is where
// Decode finds it. An empty address is left out.
void KVEventServiceMessage::RouteInfo::Serialise(KVATUByteStream& s) const
{
    KVATUByteStream group;
    KVATPField::UInt32(EVENT_SERVICE_HANDLE, handle) >> group;
    if (!ipAddress.empty())
        KVATPTextBufferField(IP_ADDRESS, ipAddress, true) >> group;
    KVATPField::DataBuffer(static_cast<int>(routeType), group, KVATUField::NotCompressed) >> s;
}

// Called with the route group itself, it takes the type from the group's id and then calls itself
// for the fields inside. SM_INFO holding a handle of 7 gives routeType SM_INFO and handle 7. A
// group nested inside replaces the type in turn. The type is set before the depth test, so a group
// at depth 32 still sets it while its contents stay unread. Fields with other ids are skipped, and
// the answer is true for them too.
bool KVEventServiceMessage::RouteInfo::Decode(KVATPField& f, unsigned int depth)
{
    switch (f.Id()) {
    case EVENT_SERVICE_HANDLE: handle = f.ValueUInt32Safe(); break;
    case CMSERVER_INFO:
    case SM_INFO:
        routeType = static_cast<routeInfoType>(f.Id());
        // Groups nested deeper than this are no route but a hostile stream.
        if (depth < kMaxRouteNesting)
            KVATPForEachNestedField(f, [&](KVATPField& g) { Decode(g, depth + 1); });
        break;
    case IP_ADDRESS:
        // Decryption works on the field itself, so it has to come before the text is taken from
        // it.
        if (f.IsEncrypted())
            f.Decrypt();
        ipAddress = KVATPTextOfField(f);
        break;
    default: break;
    }
    return true;
}

KVATUString KVEventServiceMessage::RouteInfo::Describe() const
{
    KVATUString text;
    OMBXFormatString(text, "\n%s HANDLE: %d IP: %s", DescribeType(), static_cast<int>(handle), ipAddress.c_str());
    return text;
}

// ---------------------------------------------------------------- Event

KVEventServiceMessage::Event::Event() = default;

// The user name, session id and routes are not parameters. They must be filled in before a message
// is built from the event, because the message constructor packs them there and then.
KVEventServiceMessage::Event::Event(type eventType, const char* serviceName, const char* hostName,
                                    const char* applicationName, const char* serviceData)
    : eventType(eventType), eventTime(KVATUTime().GetSeconds()), serviceName(Text(serviceName)),
      hostName(Text(hostName)), applicationName(Text(applicationName)), serviceData(Text(serviceData))
{
}

KVEventServiceMessage::Event::~Event() = default;

const char* KVEventServiceMessage::Event::DescribeType(uint32_t eventType)
{
    // Decoding casts the received number unchecked, so the bound matters here: 12 is the last
    // index with a name and 13 gives "UNKNOWN".
    return eventType < std::size(kEventTypeNames) ? kEventTypeNames[eventType] : "UNKNOWN";
}

bool KVEventServiceMessage::Event::GetRouteInfo(routeInfoType routeType, RouteInfo& route) const
{
    // `route` is written on a match alone; when the answer is false the caller's object keeps what
    // it held.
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
    // Each route's text starts with its own line break, so no separator is added here.
    for (const KVSListNode<RouteInfo>* node = routeInfos.head; node != nullptr; node = node->next)
        text += node->value.Describe();
    text += "\n";
    return text;
}

// ---------------------------------------------------------------- KVEventServiceMessage

KVATUMessage* KVEventServiceMessage::CreateInstance(unsigned short type)
{
    // The result is not used: whatever type is asked for, the message built carries MESSAGE_TYPE,
    // set by its default constructor.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Ignored);
    return new (std::nothrow) KVEventServiceMessage();
}

KVEventServiceMessage::KVEventServiceMessage() { SetType(MESSAGE_TYPE); }

// The body reads the parameter and not m_event, because appending a field frees the decoded event.
KVEventServiceMessage::KVEventServiceMessage(const Event& event) : KVATPNamedMessage(MESSAGE_TYPE), m_event(event)
{
    *this << KVATPField::DateTime(EVENT_TIME, static_cast<long>(event.eventTime));
    *this << KVATPField::UInt32(EVENT_TYPE, static_cast<unsigned int>(event.eventType));
    *this << KVATPField::String(SERVICE_NAME, event.serviceName.c_str());
    *this << KVATPField::String(HOST_NAME, event.hostName.c_str());
    *this << KVATPField::String(APPLICATION_NAME, event.applicationName.c_str());
    *this << KVATPField::String(SERVICE_DATA, event.serviceData.c_str());
    // The group is packed when at least one of the two texts is set, and holds just the ones that
    // are: a user without a session gives a group with USERNAME alone.
    if (!event.userName.empty() || !event.sessionId.empty()) {
        KVATUByteStream user;
        KVATPPackTextIfSet(user, USERNAME, event.userName);
        KVATPPackTextIfSet(user, SESSIONID, event.sessionId);
        *this << KVATPField::DataBuffer(EVENT_SERVICE_ROUTEINFO, user, KVATUField::NotCompressed);
    }
    for (const KVSListNode<RouteInfo>* node = event.routeInfos.head; node != nullptr; node = node->next)
        AppendRouteGroup(node->value);
}

KVEventServiceMessage::~KVEventServiceMessage() = default;

// The route ends up two levels deep, as in EVENT_SERVICE_ROUTEINFO { SM_INFO { handle, address }
// }. DecodeGroup opens the outer level and RouteInfo::Decode the inner one.
void KVEventServiceMessage::AppendRouteGroup(const RouteInfo& route)
{
    KVATUByteStream group;
    route.Serialise(group);
    *this << KVATPField::DataBuffer(EVENT_SERVICE_ROUTEINFO, group, KVATUField::NotCompressed);
}

const KVEventServiceMessage::Event& KVEventServiceMessage::GetEvent()
{
    EnsureFieldData();
    return m_event;
}

void KVEventServiceMessage::AddRouteInfo(const RouteInfo& route)
{
    // The duplicate test below looks at m_event, so it must be decoded first. A route with no
    // type, or of a type already present, is dropped without notice: a second SM_INFO with another
    // handle changes nothing.
    EnsureFieldData();
    RouteInfo held;
    if (route.routeType == NO_ROUTE || m_event.GetRouteInfo(route.routeType, held))
        return;
    // Packing frees the decoded event; the next getter reads it back from
    // the fields, the new route included.
    AppendRouteGroup(route);
}

bool KVEventServiceMessage::GetRouteInfo(routeInfoType routeType, RouteInfo& route)
{
    EnsureFieldData();
    return m_event.GetRouteInfo(routeType, route);
}

KVATUString KVEventServiceMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level != Level1 && level != Level2)
        return GetName(false);
    return m_event.serviceName + " from " + m_event.applicationName;
}

void KVEventServiceMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) {
        switch (f.Id()) {
        case EVENT_TIME: m_event.eventTime = f.ValueInt32Safe(); break;
        case EVENT_TYPE: m_event.eventType = static_cast<type>(f.ValueUInt32Safe()); break;
        case SERVICE_NAME: m_event.serviceName = KVATPTextOfField(f); break;
        case HOST_NAME: m_event.hostName = KVATPTextOfField(f); break;
        case APPLICATION_NAME: m_event.applicationName = KVATPTextOfField(f); break;
        case SERVICE_DATA: m_event.serviceData = KVATPTextOfField(f); break;
        case EVENT_SERVICE_ROUTEINFO: DecodeGroup(f); break;
        // The result of CheckField is dropped, so a field it does not take is passed over and
        // decoding goes on.
        default: CheckField(f); break;
        }
    });
}

// A message may hold several of these groups, and each adds to the same event. A later user name
// or session id replaces an earlier one, unlike a route.
void KVEventServiceMessage::DecodeGroup(const KVATPField& f)
{
    KVATPForEachNestedField(f, [this](KVATPField& g) {
        switch (g.Id()) {
        case CMSERVER_INFO:
        case SM_INFO: {
            // A new object for each group keeps a handle or address from one route out of the
            // next. The lookup uses route.routeType and not the group's id, since decoding a
            // nested group may have changed the type.
            RouteInfo route;
            route.Decode(g);
            RouteInfo held;
            // The first route of a type stays.
            if (!m_event.GetRouteInfo(route.routeType, held))
                m_event.routeInfos.append(route);
            break;
        }
        case USERNAME: m_event.userName = KVATPTextOfField(g); break;
        case SESSIONID: m_event.sessionId = KVATPTextOfField(g); break;
        default: break;
        }
    });
}

void KVEventServiceMessage::FreeFieldData()
{
    // A fresh event empties the route list too. Routes left from an earlier decode would count as
    // the first of their type and keep the newly read ones out.
    m_event = Event();
    KVATPNamedMessage::FreeFieldData();
}
