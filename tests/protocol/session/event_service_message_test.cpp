/*
 * Checks the event service message from its parts outward: type names, route and event
 * constructors, copying, then the body layout and decoding. An event travels as six plain fields,
 * followed by an optional group for user and session and one group per route; each route group
 * holds a field of the route's type with handle and address inside. IdsAndTypes and Inside take
 * such a body apart level by level, while WithRoutes and ExpectSameEvent build and compare whole
 * events. The later tests feed in hand-made bodies with wrong types, deep nesting or cut ends.
 */
#include "protocol/session/event_service_message.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/nested_list_field.h"
#include "support/protocol_registry_environment.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

using IdType = std::pair<uint16_t, uint8_t>;

// Drops the values, so that a layout can be compared without knowing the time or the enciphered
// bytes.
std::vector<IdType> IdsAndTypes(const std::vector<BodyField>& fields)
{
    std::vector<IdType> out;
    for (const BodyField& f : fields)
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// The nested fields of a ByteStream field's value, as plain values.
std::vector<BodyField> Inside(const BodyField& f) { return NestedFields(f.text, f.nestedCount); }

void ExpectSameEvent(const ES::Event& a, const ES::Event& b)
{
    EXPECT_EQ(a.eventType, b.eventType);
    EXPECT_EQ(a.eventTime, b.eventTime);
    EXPECT_EQ(a.serviceName.std(), b.serviceName.std());
    EXPECT_EQ(a.hostName.std(), b.hostName.std());
    EXPECT_EQ(a.applicationName.std(), b.applicationName.std());
    EXPECT_EQ(a.serviceData.std(), b.serviceData.std());
    EXPECT_EQ(a.userName.std(), b.userName.std());
    EXPECT_EQ(a.sessionId.std(), b.sessionId.std());
    // The loop below tests only x for the end, so equal counts are what keeps y from being
    // followed past its last route. A failure here leaves this helper but not the test that called
    // it.
    ASSERT_EQ(a.routeInfos.count, b.routeInfos.count);
    for (const auto *x = a.routeInfos.head, *y = b.routeInfos.head; x != nullptr; x = x->next, y = y->next) {
        EXPECT_EQ(x->value.routeType, y->value.routeType);
        EXPECT_EQ(x->value.handle, y->value.handle);
        EXPECT_EQ(x->value.ipAddress.std(), y->value.ipAddress.std());
    }
}

constexpr uint8_t kList = KVATUField::ByteStream;
constexpr uint8_t kText = KVATUField::String;

}  // namespace

TEST(KVEventServiceMessage, TypeNames)
{
    // The index is the event type's number. Entry 13 lies just past the last named type, 12, and
    // must give the fallback name.
    const char* names[] = {"INFORMATION",      "WARNING", "ERROR",          "STARTUP", "ONLINE",     "OFFLINE",
                           "TERMINATED",       "ABORTED", "HEARTBEAT_LOST", "STOPPED", "USER_ORDER", "USER_SERVICE",
                           "USER_SERVICE_ACK", "UNKNOWN"};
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
    // The two differ in address and handle, so equality looks at the route type alone.
    EXPECT_TRUE(full == ES::RouteInfo(static_cast<unsigned short>(0xFCAF)));
}

TEST(KVEventServiceMessage, EventConstructors)
{
    const ES::Event d;
    EXPECT_EQ(ES::INFORMATION, d.eventType);
    EXPECT_EQ(0, d.eventTime);
    EXPECT_EQ(0u, d.routeInfos.count);

    // Fixes the current time, which the constructor with arguments stores in the event. The
    // default constructor above leaves the time at 0.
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
    // Starts with three routes, so a count of 2 after the assignment also shows that the old ones
    // were dropped.
    ES::Event target = WithRoutes(3);
    target = *source;
    ES::Event copy(*source);
    // Destroying the source first exposes shared list nodes: the checks below would then read
    // freed memory.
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
    // An assignment that cleared its own list before copying would be left with no routes.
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
    // Marker values: a lookup that fails must return false and leave the caller's route as it was.
    ES::RouteInfo r(ES::CMSERVER_INFO, "keep", 99);
    e.routeInfos.clear();
    EXPECT_FALSE(e.GetRouteInfo(ES::SM_INFO, r));
    EXPECT_EQ("keep", r.ipAddress.std());
    // Replaces the whole event, so the user and session set earlier are gone and the text below
    // shows USER and SESS empty.
    e = WithRoutes(2);
    // The constructor stored the current time; 0 gives the fixed text 01/01/70 00:00:00.
    e.eventTime = 0;
    ASSERT_TRUE(e.GetRouteInfo(ES::SM_INFO, r));
    EXPECT_EQ(1u, r.handle);
    EXPECT_EQ("EVENT: ONLINE\nTIME: 01/01/70 00:00:00\nHOST: host\nSERVER: svc (app)\nDATA: data\nUSER: \nSESS: "
              "\nCMSERVER_INFO HANDLE: 0 IP: 10.0.0.0\nSM_INFO HANDLE: 1 IP: 10.0.0.1\n",
              e.Describe().std());
}

TEST(KVEventServiceMessage, ConstructorWritesThePlainFieldsThenTheGroups)
{
    ES::Event full = WithRoutes(2);
    full.userName = "u";
    full.sessionId = "s";
    ES::Event sessionOnly(ES::ERROR, "", "", "", "");
    sessionOnly.sessionId = "s";
    sessionOnly.routeInfos.append(ES::RouteInfo(ES::SM_INFO, "", 3));
    const ES::Event bare;
    // These six are written even for a default event, where every text is empty. Groups, by
    // contrast, appear only when they have something to carry.
    const std::vector<IdType> plain = {{ES::EVENT_TIME, KVATUField::DateTime},
                                       {ES::EVENT_TYPE, KVATUField::UInt32},
                                       {ES::SERVICE_NAME, kText},
                                       {ES::HOST_NAME, kText},
                                       {ES::APPLICATION_NAME, kText},
                                       {ES::SERVICE_DATA, kText}};
    // Adds the given number of group fields to the six plain ones. The full event needs 3, one for
    // user and session and two for routes; sessionOnly needs 2.
    auto with = [&](size_t groups) {
        std::vector<IdType> ids = plain;
        ids.insert(ids.end(), groups, IdType{ES::EVENT_SERVICE_ROUTEINFO, kList});
        return ids;
    };
    const struct {
        const char* what;
        const ES::Event* event;
        std::vector<IdType> fields;
        std::vector<IdType> userGroup;  // empty: none
    } rows[] = {
        {"user, session and two routes", &full, with(3), {{ES::USERNAME, kText}, {ES::SESSIONID, kText}}},
        {"a session and a route without address", &sessionOnly, with(2), {{ES::SESSIONID, kText}}},
        {"nothing set", &bare, with(0), {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ES m(*r.event);
        EXPECT_EQ(52, m.GetType());
        EXPECT_EQ(0, m.GetFlags());
        const std::vector<BodyField> body = BodyFields(m);
        EXPECT_EQ(r.fields, IdsAndTypes(body));
        if (!r.userGroup.empty()) {
            // Index 6 is the first field after the plain ones, 0 to 5, and the user group comes
            // before the routes.
            EXPECT_EQ(r.userGroup, IdsAndTypes(Inside(body[6])));
        }
    }

    // A route group: one field of the route's type holding the handle and
    // the address enciphered with its zero.
    const std::vector<BodyField> body = BodyFields(ES(full));
    const std::vector<BodyField> group = Inside(body[7]);
    ASSERT_EQ((std::vector<IdType>{{ES::CMSERVER_INFO, kList}}), IdsAndTypes(group));
    const std::vector<BodyField> route = Inside(group[0]);
    ASSERT_EQ((std::vector<IdType>{{ES::EVENT_SERVICE_HANDLE, KVATUField::UInt32},
                                   {ES::IP_ADDRESS, KVATUField::Buffer | KVATUField::ENCRYPTED_FLAG}}),
              IdsAndTypes(route));
    // Enciphering keeps the length: eight characters and the closing zero make nine bytes.
    EXPECT_EQ(std::string("10.0.0.0").size() + 1, route[1].text.size());
    // The length 9 takes the closing zero into the comparison text. Without it the sizes would
    // differ and the check would pass even for a plain address.
    EXPECT_NE(std::string("10.0.0.0", 9), route[1].text);
    // Without an address only the handle goes.
    const std::vector<BodyField> noAddress = Inside(Inside(BodyFields(ES(sessionOnly))[7])[0]);
    EXPECT_EQ((std::vector<IdType>{{ES::EVENT_SERVICE_HANDLE, KVATUField::UInt32}}), IdsAndTypes(noAddress));
}

TEST(KVEventServiceMessage, EventRoundTripsThroughTheCatalogue)
{
    KVTestClock clock(1700000000);
    ES::Event sent = WithRoutes(2);
    sent.userName = "u";
    sent.sessionId = "s";
    ES m(sent);
    std::unique_ptr<ES> got = RoundTrip<ES>(m);
    ASSERT_NE(nullptr, got);
    ExpectSameEvent(sent, got->GetEvent());
    ES::RouteInfo route;
    ASSERT_TRUE(got->GetRouteInfo(ES::SM_INFO, route));
    EXPECT_EQ("10.0.0.1", route.ipAddress.std());
    EXPECT_EQ(1u, route.handle);

    // An event with only a session, and one with a route without address.
    ES::Event partial(ES::ERROR, "svc", "", "app", "");
    // Half-filled groups: the user group carries only the session, and the route only its handle,
    // 8. The missing parts must come back as empty texts.
    partial.sessionId = "s";
    partial.routeInfos.append(ES::RouteInfo(ES::CMSERVER_INFO, "", 8));
    ES p(partial);
    std::unique_ptr<ES> back = RoundTrip<ES>(p);
    ASSERT_NE(nullptr, back);
    ExpectSameEvent(partial, back->GetEvent());

    // Decoding again keeps one route of each type.
    got->GetFieldData();
    EXPECT_EQ(2u, got->GetEvent().routeInfos.count);
}

TEST(KVEventServiceMessage, OneRoutePerTypeFirstWins)
{
    ES::Event e = WithRoutes(2);
    e.routeInfos.append(ES::RouteInfo(ES::CMSERVER_INFO, "10.9.9.9", 99));
    ES sent(e);
    // Six plain fields and three route groups; there is no user group because neither user nor
    // session is set.
    EXPECT_EQ(9u, sent.GetNumFields());  // the third route travels
    Received<ES> got(sent);
    ASSERT_EQ(2u, got.GetEvent().routeInfos.count);
    ES::RouteInfo r;
    ASSERT_TRUE(got.GetRouteInfo(ES::CMSERVER_INFO, r));
    EXPECT_EQ("10.0.0.0", r.ipAddress.std());

    // Adding a route of a held type, or of type 0, appends nothing; a new
    // type appends one group, and the event holds it once.
    ES::Event one(ES::ONLINE, "svc", "host", "app", "data");
    one.routeInfos.append(ES::RouteInfo(ES::CMSERVER_INFO, "10.0.0.1", 1));
    // The braces matter: with parentheses this line would declare a function instead of a message.
    Received<ES> m{ES(one)};
    const unsigned short fields = m.GetNumFields();
    m.AddRouteInfo(ES::RouteInfo(ES::CMSERVER_INFO, "10.0.0.2", 2));
    m.AddRouteInfo(ES::RouteInfo());
    EXPECT_EQ(fields, m.GetNumFields());
    m.AddRouteInfo(ES::RouteInfo(ES::SM_INFO, "10.0.0.3", 3));
    EXPECT_EQ(fields + 1, m.GetNumFields());
    ASSERT_EQ(2u, m.GetEvent().routeInfos.count);
    EXPECT_EQ(3u, m.GetEvent().routeInfos.tail->value.handle);
    m.AddRouteInfo(ES::RouteInfo(ES::SM_INFO, "10.0.0.4", 4));
    EXPECT_EQ(2u, m.GetEvent().routeInfos.count);

    ES::RouteInfo kept(ES::NO_ROUTE, "keep", 5);
    Received<ES> none{ES(ES::Event())};
    EXPECT_FALSE(none.GetRouteInfo(ES::SM_INFO, kept));
    EXPECT_EQ("keep", kept.ipAddress.std());
    EXPECT_EQ(5u, kept.handle);
}

TEST(KVEventServiceMessage, Descriptions)
{
    const struct {
        ES::Event event;
        std::vector<std::string> texts;  // levels 1, 2, 3, 0
    } rows[] = {
        {ES::Event(ES::ONLINE, "svc", "host", "app", "data"),
         {"svc from app", "svc from app", "Event Service", "Event Service"}},
        {ES::Event(), {" from ", " from ", "Event Service", "Event Service"}},
    };
    for (const auto& r : rows) {
        Received<ES> m{ES(r.event)};
        std::vector<std::string> texts;
        for (auto level : {KVATUMessage::Level1, KVATUMessage::Level2, KVATUMessage::Level3, KVATUMessage::Level0})
            texts.push_back(m.Describe(level).std());
        EXPECT_EQ(r.texts, texts);
    }
}

// The address decodes from an enciphered Buffer, a plain Buffer (bounded by
// its length when it holds no zero) or a String.
TEST(KVEventServiceMessage, AddressTakesEveryTextForm)
{
    const KVATUString plain("10.1.1.2");  // a plain buffer refers to its text
    // The last row is not a text form: the address comes out empty, yet the route and its handle
    // are still read. The buffer of length 8 ends before XYZ.
    const struct {
        const char* what;
        KVATPField address;
        const char* expected;
    } rows[] = {
        {"enciphered buffer", KVATPTextBufferField(ES::IP_ADDRESS, KVATUString("10.1.1.1"), true), "10.1.1.1"},
        {"plain buffer", KVATPTextBufferField(ES::IP_ADDRESS, plain, false), "10.1.1.2"},
        {"buffer without a zero", KVATPField::Buffer(ES::IP_ADDRESS, "10.1.1.3XYZ", 8, false), "10.1.1.3"},
        {"string", KVATPField::String(ES::IP_ADDRESS, "10.1.1.4"), "10.1.1.4"},
        {"number", KVATPField::UInt32(ES::IP_ADDRESS, 0x0A010105u), ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const NestedListField route(ES::SM_INFO, {KVATPField::UInt32(ES::EVENT_SERVICE_HANDLE, 4u), r.address});
        const NestedListField group(ES::EVENT_SERVICE_ROUTEINFO, {route.field});
        BuiltFrom<ES> m({group.field});
        ES::RouteInfo got;
        ASSERT_TRUE(m.GetRouteInfo(ES::SM_INFO, got));
        EXPECT_EQ(r.expected, got.ipAddress.std());
        EXPECT_EQ(4u, got.handle);
    }
}

// Each field the event reads, in a form it does not read: no crash, and the
// member keeps its default.
TEST(KVEventServiceMessage, FieldsOfAWrongTypeGiveTheDefaults)
{
    // The ids are right and only the value types are wrong. No conversion is expected: the text
    // "4" in the route below does not become handle 4.
    const NestedListField user(ES::EVENT_SERVICE_ROUTEINFO,
                               {KVATPField::Int32(ES::USERNAME, 1), KVATPField::UInt32(ES::SESSIONID, 1u)});
    const NestedListField route(ES::CMSERVER_INFO, {KVATPField::String(ES::EVENT_SERVICE_HANDLE, "4"),
                                                    KVATPField::Decimal(ES::IP_ADDRESS, 1.0)});
    const NestedListField group(ES::EVENT_SERVICE_ROUTEINFO, {route.field});
    KVATUByteStream packed;
    route.field >> packed;
    BuiltFrom<ES> m(
        {KVATPField::String(ES::EVENT_TIME, "1"), KVATPField::String(ES::EVENT_TYPE, "2"),
         KVATPField::UInt32(ES::SERVICE_NAME, 1u), KVATPField::UInt32(ES::HOST_NAME, 1u),
         KVATPField::Decimal(ES::APPLICATION_NAME, 1.0), KVATPField::UInt32(ES::SERVICE_DATA, 1u),
         KVATPField::String(ES::EVENT_SERVICE_ROUTEINFO, "x"), KVATPField::UInt32(ES::EVENT_SERVICE_ROUTEINFO, 1u),
         KVATPField(ES::EVENT_SERVICE_ROUTEINFO, packed, KVATUField::AlreadyCompressed), user.field, group.field});
    const ES::Event& e = m.GetEvent();
    // A default event is the reference: type INFORMATION, time 0 and empty texts, although "1" and
    // "2" were sent as text for time and type.
    ES::Event expected;
    // The route itself survives, because its type comes from the id of its field and not from the
    // contents that could not be read.
    expected.routeInfos.append(ES::RouteInfo(ES::CMSERVER_INFO, "", 0));
    ExpectSameEvent(expected, e);
}

// Run under AddressSanitizer: nesting far deeper than any route is read to a
// bounded depth, and every cut of a real body decodes without reading past it.
TEST(KVEventServiceMessage, DeepAndCutBodiesDecodeSafely)
{
    // The handle 7 sits in the innermost list. At 32 levels it is still found; at 33 the reading
    // stops before it and the handle keeps its default 0.
    const struct {
        int levels;
        unsigned int handle;
    } depths[] = {{32, 7}, {33, 0}, {2000, 0}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.levels);
        // Pointers keep each list at a fixed address while the vector grows, and alive until the
        // body has been built.
        std::vector<std::unique_ptr<NestedListField>> levels;
        levels.push_back(std::make_unique<NestedListField>(
            ES::CMSERVER_INFO, std::vector<KVATPField>{KVATPField::UInt32(ES::EVENT_SERVICE_HANDLE, 7u)}));
        for (int i = 1; i < d.levels; ++i)
            levels.push_back(
                std::make_unique<NestedListField>(ES::CMSERVER_INFO, std::vector<KVATPField>{levels.back()->field}));
        const NestedListField group(ES::EVENT_SERVICE_ROUTEINFO, {levels.back()->field});
        BuiltFrom<ES> m({group.field});
        // Depth does not cost the route itself: its type is known from the outermost list.
        ASSERT_EQ(1u, m.GetEvent().routeInfos.count);
        EXPECT_EQ(d.handle, m.GetEvent().routeInfos.head->value.handle);
    }

    ES::Event e = WithRoutes(2);
    e.userName = "u";
    // A cut may lose routes but must not add any, so the two of the whole body are the upper
    // limit.
    ForEachCutBody<ES>(ES(e), [](ES& m) { EXPECT_LE(m.GetEvent().routeInfos.count, 2u); });
}

TEST(KVEventServiceMessage, CreatorIgnoresTheType)
{
    // 0 and 7 are not this message's type, yet both must give an empty message of type 52.
    for (unsigned short type : {52, 0, 7}) {
        std::unique_ptr<KVATUMessage> m(ES::CreateInstance(type));
        auto* es = dynamic_cast<ES*>(m.get());
        ASSERT_NE(nullptr, es) << type;
        EXPECT_EQ(52, es->GetType());
        EXPECT_EQ(0u, es->GetEvent().routeInfos.count);
    }
}
