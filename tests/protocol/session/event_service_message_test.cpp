#include "protocol/session/event_service_message.h"

#include "support/log_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ES = KVEventServiceMessage;

ES::Event WithRoutes(int n)
{
    ES::Event e(ES::ONLINE, "svc", "host", "app", "data");
    for (int i = 0; i < n; ++i)
        e.routeInfos.append(ES::RouteInfo(i % 2 ? ES::SM_INFO : ES::CMSERVER_INFO,
                                          KVATUString(("10.0.0." + std::to_string(i)).c_str()),
                                          static_cast<unsigned int>(i)));
    return e;
}

} // namespace

TEST(KVEventServiceMessage, TypeNames)
{
    const char* names[] = {"INFORMATION", "WARNING",    "ERROR",        "STARTUP",         "ONLINE",
                           "OFFLINE",     "TERMINATED", "ABORTED",      "HEARTBEAT_LOST",  "STOPPED",
                           "USER_ORDER",  "USER_SERVICE", "USER_SERVICE_ACK", "UNKNOWN"};
    for (uint32_t t = 0; t <= 13; ++t)
        EXPECT_STREQ(names[t], ES::Event::DescribeType(t)) << t;
    EXPECT_STREQ("UNKNOWN", ES::Event::DescribeType(0xFFFFFFFFu));

    const struct {
        uint32_t kind;
        const char* name;
    } routes[] = {{0xFCAF, "CMSERVER_INFO"}, {0xFCB0, "SM_INFO"}, {0, "UNKNOWN"}, {0xFCB1, "UNKNOWN"}};
    for (const auto& r : routes)
        EXPECT_STREQ(r.name, ES::RouteInfo::DescribeType(r.kind));
    EXPECT_EQ(0xFCB0u, static_cast<uint32_t>(ES::SM_INFO));
}

TEST(KVEventServiceMessage, RouteInfoConstructors)
{
    const ES::RouteInfo bare(static_cast<unsigned short>(0xFCB0));
    EXPECT_EQ(ES::SM_INFO, bare.routeType);
    EXPECT_EQ("", bare.ipAddress.std());
    EXPECT_EQ(0u, bare.handle);
    const ES::RouteInfo none;
    EXPECT_EQ(ES::NO_ROUTE, none.routeType);
    const ES::RouteInfo full(ES::CMSERVER_INFO, "10.1.1.1", 4);
    EXPECT_EQ("\nCMSERVER_INFO HANDLE: 4 IP: 10.1.1.1", full.Describe().std());
    EXPECT_TRUE(full == ES::RouteInfo(static_cast<unsigned short>(0xFCAF)));
}

TEST(KVEventServiceMessage, EventConstructors)
{
    const ES::Event d;
    EXPECT_EQ(ES::INFORMATION, d.eventType);
    EXPECT_EQ(0, d.eventTime);
    EXPECT_EQ(0u, d.routeInfos.count);

    KVTestClock clock(1700000000);
    const ES::Event e(ES::WARNING, "svc", nullptr, "app", "data");
    EXPECT_EQ(ES::WARNING, e.eventType);
    EXPECT_EQ(1700000000, e.eventTime);
    EXPECT_EQ("", e.hostName.std());
    EXPECT_EQ("", e.userName.std());
    EXPECT_STREQ("WARNING", e.DescribeType());
}

TEST(KVEventServiceMessage, EventCopiesOwnTheirRoutes)
{
    auto source = std::make_unique<ES::Event>(WithRoutes(2));
    ES::Event target = WithRoutes(3);
    target = *source;
    ES::Event copy(*source);
    source.reset();
    for (const ES::Event* e : {&target, &copy}) {
        ASSERT_EQ(2u, e->routeInfos.count);
        EXPECT_EQ("10.0.0.0", e->routeInfos.head->value.ipAddress.std());
        EXPECT_EQ("10.0.0.1", e->routeInfos.tail->value.ipAddress.std());
        EXPECT_EQ("svc", e->serviceName.std());
    }
}

TEST(KVEventServiceMessage, SelfAssignmentKeepsTheRoutes)
{
    ES::Event e = WithRoutes(2);
    ES::Event& same = e;
    e = same;
    ASSERT_EQ(2u, e.routeInfos.count);
    EXPECT_EQ(ES::SM_INFO, e.routeInfos.tail->value.routeType);
}

TEST(KVEventServiceMessage, GetRouteInfoAndDescribe)
{
    ES::Event e = WithRoutes(2);
    e.userName = "u";
    e.sessionId = "s";
    e.eventTime = 0;
    ES::RouteInfo r(ES::CMSERVER_INFO, "keep", 99);
    e.routeInfos.clear();
    EXPECT_FALSE(e.GetRouteInfo(ES::SM_INFO, r));
    EXPECT_EQ("keep", r.ipAddress.std());
    e = WithRoutes(2);
    e.eventTime = 0;
    ASSERT_TRUE(e.GetRouteInfo(ES::SM_INFO, r));
    EXPECT_EQ(1u, r.handle);
    EXPECT_EQ("EVENT: ONLINE\nTIME: 01/01/70 00:00:00\nHOST: host\nSERVER: svc (app)\nDATA: data\nUSER: \nSESS: "
              "\nCMSERVER_INFO HANDLE: 0 IP: 10.0.0.0\nSM_INFO HANDLE: 1 IP: 10.0.0.1\n",
              e.Describe().std());
}

