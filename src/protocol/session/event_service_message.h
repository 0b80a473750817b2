#pragma once
// KVEventServiceMessage (type 52, "Event Service"): carries one event of the
// network's event service, with the routes by which it travelled. Here: the
// registry's decoding form with its creator, and the two public records that
// the message carries and that applications read directly, Event and
// RouteInfo.
//
// The records are plain values that own their texts and route lists; they
// are not synchronised (one thread at a time).

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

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
    enum routeInfoType : uint32_t { NO_ROUTE = 0, CMSERVER_INFO = 0xFCAF, SM_INFO = 0xFCB0 };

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
    ~KVEventServiceMessage() override;

    // The decoding form reads no event fields of its own: the event keeps its
    // defaults and every field goes to the common field check.
    void GetFieldData() override;

protected:
    // The decoding form (type 52, a default event, no body yet).
    KVEventServiceMessage();

    Event m_event;

private:
    KVEventServiceMessage(const KVEventServiceMessage&) = delete;
    KVEventServiceMessage& operator=(const KVEventServiceMessage&) = delete;
};
