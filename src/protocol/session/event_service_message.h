#pragma once
// KVEventServiceMessage (type 52, "Event Service"): carries one event of the
// network's event service (a typed notice with its time, the service, host
// and application it concerns, free text, the user and session it belongs
// to) and the routes by which it travelled, at most one per route type. Not
// routable. The event and its routes are public records that applications
// read directly.
//
// Received events are owned copies, rebuilt from the body whenever it is
// decoded. The records and the message are not synchronised (one thread at a
// time).

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVEventServiceMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 52;

    // Event types.
    enum type : uint32_t {
        INFORMATION = 0,
        WARNING = 1,
        ERROR = 2,
        STARTUP = 3,
        ONLINE = 4,
        OFFLINE = 5,
        TERMINATED = 6,
        ABORTED = 7,
        HEARTBEAT_LOST = 8,
        STOPPED = 9,
        USER_ORDER = 10,
        USER_SERVICE = 11,
        USER_SERVICE_ACK = 12
    };
    // Which server a route goes through (the field id of its group on the
    // wire); 0 for none.
    enum routeInfoType : uint32_t {
        NO_ROUTE = 0,
        CMSERVER_INFO = KVATPFieldIds::CMSERVER_INFO,
        SM_INFO = KVATPFieldIds::SM_INFO
    };

    struct OMBX_EXPORT RouteInfo {
        // Empty address, handle 0, route type 0.
        RouteInfo();
        // That route type, empty address, handle 0.
        explicit RouteInfo(unsigned short routeType);
        RouteInfo(routeInfoType routeType, const KVATUString& address, unsigned int handle);
        RouteInfo(const RouteInfo& other) = default;
        RouteInfo& operator=(const RouteInfo& other) = default;
        ~RouteInfo();

        // Routes are equal when their route types are: an event holds at
        // most one route of each type.
        bool operator==(const RouteInfo& other) const { return routeType == other.routeType; }

        // "\n<type> HANDLE: <handle> IP: <address>"
        KVATUString Describe() const;
        // "CMSERVER_INFO", "SM_INFO", or "UNKNOWN" for any other value.
        static const char* DescribeType(uint32_t routeType);
        const char* DescribeType() const { return DescribeType(routeType); }

        KVATUString ipAddress;
        uint32_t handle = 0;
        routeInfoType routeType = NO_ROUTE;

    private:
        friend class KVEventServiceMessage;

        // Packs the route's group into `s`: one ByteStream field whose id is
        // the route type, holding EVENT_SERVICE_HANDLE and, when the address
        // is set, IP_ADDRESS (the text and its zero, enciphered).
        void Serialise(KVATUByteStream& s) const;
        // One field of a route's group into the route; a CMSERVER_INFO or
        // SM_INFO group is read field by field, down to 32 levels of
        // nesting. Always true.
        bool Decode(KVATPField& f, unsigned int depth = 0);
    };

    struct OMBX_EXPORT Event {
        // Type 0 (INFORMATION), time 0, empty texts, no routes.
        Event();
        // The type and the four texts (null as empty), stamped with the
        // current time; no user, session or routes.
        Event(type eventType, const char* serviceName, const char* hostName, const char* applicationName,
              const char* serviceData);
        Event(const Event& other) = default;
        // Copies every member and route; assigning an event to itself
        // leaves it unchanged.
        Event& operator=(const Event& other) = default;
        ~Event();

        // Copies the first route of the type into `route`: true; false with
        // `route` unchanged when there is none.
        bool GetRouteInfo(routeInfoType routeType, RouteInfo& route) const;

        // The multi-line text form: type, local time, host, server, data,
        // user, session and every route.
        KVATUString Describe() const;
        // The type names; "UNKNOWN" for any other value.
        static const char* DescribeType(uint32_t eventType);
        const char* DescribeType() const { return DescribeType(eventType); }

        type eventType = INFORMATION;
        int32_t eventTime = 0;  // seconds since 1970, 32 bits as on the wire
        KVATUString serviceName;
        KVATUString hostName;
        KVATUString applicationName;
        KVATUString serviceData;
        KVATUString userName;
        KVATUString sessionId;
        KVTValSlist<RouteInfo> routeInfos;
    };

    // A new empty message for decoding; the type is not looked at. Null only
    // when memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The event's fields: EVENT_TIME, EVENT TYPE and the four texts (empty
    // ones included), the user group when the user name or the session id is
    // set, then one route group per route in list order. A route address too
    // long for a field throws KVATUException 10004.
    explicit KVEventServiceMessage(const Event& event);
    ~KVEventServiceMessage() override;

    // Decodes first when needed.
    const Event& GetEvent();
    // Appends the route and its group, unless its type is 0 or the event
    // already holds a route of that type. Decodes first.
    void AddRouteInfo(const RouteInfo& route);
    // Event::GetRouteInfo of the decoded event.
    bool GetRouteInfo(routeInfoType routeType, RouteInfo& route);

    // Levels 1 and 2: "<service> from <application>"; other levels the
    // registered name.
    KVATUString Describe(DescribeLevel_e level) override;

    // The event's fields into the event; every other field goes to the
    // common field check. Groups that are no plain nested list are skipped.
    void GetFieldData() override;
    // Back to the default event.
    void FreeFieldData() override;

protected:
    // The decoding form (type 52, a default event, no body yet).
    KVEventServiceMessage();

    Event m_event;

private:
    KVEventServiceMessage(const KVEventServiceMessage&) = delete;
    KVEventServiceMessage& operator=(const KVEventServiceMessage&) = delete;

    void AppendRouteGroup(const RouteInfo& route);
    // The nested fields of one EVENT_SERVICE_ROUTEINFO group into the event.
    void DecodeGroup(const KVATPField& f);
};
