/*
 * Checks how a trace-route message (type 60) is built, encoded, decoded, copied and described.
 * Some tests construct a message and send it through a round trip; others assemble a body field by
 * field, so that malformed, cut or wrongly typed hops reach the decoder. Each hop travels as a
 * byte stream nested in its own TRACEROUTE_HOP_LIST field, and the hop getters work on a list
 * rebuilt from those fields. Send and hop times come from KVTestClock, so a test sets the clock
 * before it constructs the message or adds the hop.
 */
#include "protocol/session/trace_route_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using TRM = KVATPTraceRouteMessage;
using Hop = KVATPTraceHopInfo;
using R = KVATPRoutableMessage;
using IdType = std::pair<uint16_t, uint8_t>;

// Keeps the caller's pointers and copies no text, so the strings must outlive the object. The
// tests pass string literals, which live for the whole run.
class Ident : public TRComponentIdentInterface {
public:
    Ident(const char* host, const char* component, const char* version, const char* ip)
        : m_host(host), m_component(component), m_version(version), m_ip(ip)
    {
    }
    const char* Hostname() const override { return m_host; }
    const char* Component() const override { return m_component; }
    const char* Version() const override { return m_version; }
    const char* Ip() const override { return m_ip; }

private:
    const char* m_host;
    const char* m_component;
    const char* m_version;
    const char* m_ip;
};

// Reduces a body to its (id, type byte) pairs in wire order, so that one comparison checks which
// fields are present, their order and their encoding. Values are left to separate checks.
std::vector<IdType> IdsAndTypes(const KVATPMessage& m)
{
    std::vector<IdType> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// One TRACEROUTE_HOP_LIST field over the given nested fields; the field
// refers into the stream, which the holder keeps.
struct HopField {
    // Encodes twice: the fields go into nested, then nested becomes the value of a single field
    // written to stream. Reading that field back from stream makes it refer to stream's bytes and
    // not to nested, which is gone when the constructor returns.
    explicit HopField(const std::vector<KVATPField>& fields)
    {
        KVATUByteStream nested;
        for (const KVATPField& f : fields)
            f >> nested;
        KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, nested, KVATUField::NotCompressed) >> stream;
        stream.Start();
        field << stream;
    }
    // Declared before field and so destroyed after it, because field points into these bytes. For
    // the same reason a HopField has to stay alive while its field is in use.
    KVATUByteStream stream;
    KVATPField field;
};

// Gives four of a hop's seven fields; version, hop name and IP are left out. The tests that decode
// such a hop therefore also show that it is accepted without them.
std::vector<KVATPField> HopOf(const char* host, const char* component, long seconds, unsigned short ms)
{
    return {KVATPField::String(Hop::COMPONENT_HOST, host), KVATPField::String(Hop::COMPONENT_NAME, component),
            KVATPField::DateTime(Hop::UTC_SECONDS, seconds), KVATPField::UInt16(Hop::UTC_MILLISECONDS, ms)};
}

// Copies the host names in list order into strings of their own, so the result stays valid when a
// later decode replaces the hops.
std::vector<std::string> Hosts(const KVTPtrSlist<Hop>& hops)
{
    std::vector<std::string> out;
    for (const auto* n = hops.head; n != nullptr; n = n->next)
        out.push_back(n->value->Hostname().std());
    return out;
}

}  // namespace

TEST(KVATPTraceRouteMessage, CreatorGivesAnEmptyRoutableTraceRoute)
{
    // The caller owns what the creator returns; the unique_ptr deletes it through the base class.
    std::unique_ptr<KVATPMessage> m(TRM::CreateInstance());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(60, m->GetType());
    auto* trm = dynamic_cast<TRM*>(m.get());
    ASSERT_NE(nullptr, trm);
    EXPECT_EQ(0u, trm->GetHopCount());
    EXPECT_EQ(0u, trm->GetTraceSequenceNumber());
    EXPECT_EQ(50u, TRM::maximumHopCount);

    // The registry's row for type 60 calls it with the type, which it ignores.
    const KVATUMessageDesc* desc = KVATPProtocol::Instance().GetMessageDesc(60);
    ASSERT_NE(nullptr, desc);
    std::unique_ptr<KVATUMessage> r(desc->GetCreator()(60));
    EXPECT_NE(nullptr, dynamic_cast<TRM*>(r.get()));
}

// Run under AddressSanitizer: the message deletes every hop it decoded, and
// decoding again does not keep the old ones.
TEST(KVATPTraceRouteMessage, DecodesHopsOnceAndDropsTheMalformed)
{
    const HopField first(HopOf("h1", "C", 1136073600, 7));
    // Unknown nested fields are passed over.
    std::vector<KVATPField> withExtra = HopOf("h2", "D", 1, 2);
    withExtra.push_back(KVATPField::UInt32(0xFF09, 5u));
    const HopField second(withExtra);
    const std::vector<KVATPField> body = {
        KVATPField::UInt32(TRM::TRACEROUTE_TYPE, 1u),
        KVATPField::UInt32(TRM::TRACE_SEQNUM, 9u),
        first.field,
        KVATPField::String(Hop::TRACEROUTE_HOP_LIST, "not a hop"),
        second.field,
    };
    // Three of the five fields carry the hop-list id. The one holding text is skipped without
    // ending the decode, so the count is 2 and h2 still follows h1.
    BuiltFrom<TRM> m(body, KVATPMessage::ROUTABLE);
    ASSERT_EQ(2u, m.GetHopCount());
    EXPECT_EQ(9u, m.GetTraceSequenceNumber());
    EXPECT_EQ((std::vector<std::string>{"h1", "h2"}), Hosts(m.GetHopList()));
    // Refers to a hop inside the decoded list, so it is used only before the append below: the
    // next decode replaces the hops.
    const Hop& hop = *m.GetHopList().head->value;
    EXPECT_EQ("C", hop.Component().std());
    EXPECT_EQ(1136073600, hop.GetUtcSeconds());
    EXPECT_EQ(7u, hop.GetUtcMilliSeconds());

    // A field appended after decoding: the next decode rebuilds the list.
    const HopField third(HopOf("h3", "E", 3, 4));
    m << third.field;
    EXPECT_EQ((std::vector<std::string>{"h1", "h2", "h3"}), Hosts(m.GetHopList()));
}

// A hop is read by the fields it declares. One that declares more than its
// bytes hold is malformed and dropped: it was once kept with time 0, an extra
// hop with a latency measured from 1970.
TEST(KVATPTraceRouteMessage, AHopIsReadByTheFieldsItDeclares)
{
    KVATUByteStream nameOnly;
    KVATPField::String(Hop::COMPONENT_NAME, "TS") >> nameOnly;
    // The last argument is the number of fields the stream declares: 40, while its bytes hold one.
    KVATUByteStream declares40(nameOnly.GetData(), nameOnly.GetStreamSize(), 40);
    // Host and component declared; the time behind them is not read.
    KVATUByteStream whole;
    for (const KVATPField& f : HopOf("h2", "D", 1136073600, 7))
        f >> whole;
    // The opposite case: four fields are present and two are declared. Reading stops after the
    // component, so the time stays 0 although 1136073600 is in the bytes.
    KVATUByteStream declares2(whole.GetData(), whole.GetStreamSize(), 2);
    const HopField first(HopOf("h1", "C", 1700000000, 5));
    const std::vector<KVATPField> body = {
        first.field,
        KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, declares40, KVATUField::NotCompressed),
        KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, declares2, KVATUField::NotCompressed),
    };
    BuiltFrom<TRM> m(body, KVATPMessage::ROUTABLE);
    // Three hop fields go in and two hops come out. The one declaring 40 fields is dropped from
    // the middle, and the hop behind it is still read.
    ASSERT_EQ(2u, m.GetHopCount());
    EXPECT_EQ((std::vector<std::string>{"h1", "h2"}), Hosts(m.GetHopList()));
    EXPECT_EQ(1700000000, m.GetHopList().head->value->GetUtcSeconds());
    const Hop& second = *m.GetHopList().tail->value;
    EXPECT_EQ("D", second.Component().std());
    EXPECT_EQ(0, second.GetUtcSeconds());
    EXPECT_EQ(0u, second.GetUtcMilliSeconds());
}

TEST(KVATPTraceRouteMessage, ConstructorWritesTheRoutingThenTheTrace)
{
    // Must exist before the message, since the constructor reads it: second 1700000000 and
    // millisecond 123 become SENDTIME and MILLISECS.
    KVTestClock clock(1700000000, 123);
    TRM m(TRM::MARKET_DATA, KVATPTSSessionId(5, 6), 7, "S1", 9, R::TS_NOTIFY);
    EXPECT_EQ(60, m.GetType());
    EXPECT_EQ(KVATPMessage::ROUTABLE, m.GetFlags());
    // Five routing fields, then five trace fields. The value checks below index the body by this
    // order, so a field added or moved here shifts them too.
    EXPECT_EQ((std::vector<IdType>{{R::TS_ID, KVATUField::UInt32},
                                   {R::ROUTE_TYPE, KVATUField::Byte},
                                   {R::DESTINATION, KVATUField::Byte},
                                   {R::TS_SESSION_LIST, KVATUField::ByteStream},
                                   {R::SESSIONID, KVATUField::String},
                                   {TRM::TRACEROUTE_TYPE, KVATUField::UInt32},
                                   {TRM::TRACE_SEQNUM, KVATUField::UInt32},
                                   {TRM::SENDTIME, KVATUField::DateTime},
                                   {TRM::MILLISECS, KVATUField::UInt16},
                                   {TRM::RATIFY_ERROR_MSGFLAGS, KVATUField::Byte}}),
              IdsAndTypes(m));
    const std::vector<KVATPField> f = FieldsOf(m);
    EXPECT_EQ(7u, f[0].ValueUInt32Safe());
    EXPECT_EQ(2u, f[1].Data().u8);
    // DESTINATION is not among the constructor's arguments, yet it is written, here with the value
    // 2.
    EXPECT_EQ(2u, f[2].Data().u8);
    EXPECT_STREQ("S1", f[4].ValueStringSafe());
    EXPECT_EQ(2u, f[5].ValueUInt32Safe());
    EXPECT_EQ(9u, f[6].ValueUInt32Safe());
    EXPECT_EQ(1700000000, f[7].ValueInt32Safe());
    EXPECT_EQ(123u, f[8].ValueUInt16Safe());
    EXPECT_EQ(0x10u, f[9].Data().u8);
}

// The echo the test peer checks: every getter of a trace with three hops
// after the catalogue's inbound path.
TEST(KVATPTraceRouteMessage, HopsRoundTripThroughTheCatalogue)
{
    // The rows cover ordinary texts, the largest millisecond value (999), and a hop whose texts
    // are all empty and whose millisecond is 0.
    const struct {
        Ident ident;
        const char* hopName;
        int64_t seconds;
        uint16_t ms;
    } hops[] = {
        {{"host1", "OMBX_API", "1.4.13", "10.0.0.1"}, "NETWORK", 1700000001, 1},
        {{"host2", "GATEWAY", "2.0", "10.0.0.2"}, "RELAY", 1700000002, 999},
        {{"", "", "", ""}, "", 1700000003, 0},
    };
    KVTestClock clock(1700000000);
    TRM sent(TRM::ADMIN, KVATPTSSessionId(5, 6), 7, "S1", 9, R::TS_POST);
    for (const auto& h : hops) {
        // Set before each add, because a hop takes its time at the moment it is added. A different
        // second per row would reveal hops that share one time or arrive out of order.
        clock.set(h.seconds, h.ms);
        sent.AddComponentHop(h.ident, h.hopName);
    }
    std::unique_ptr<TRM> got = RoundTrip<TRM>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(9u, got->GetTraceSequenceNumber());
    EXPECT_STREQ("Admin", got->GetTraceTypeName());
    EXPECT_EQ(R::TS_POST, got->GetRouteType());
    EXPECT_EQ(7u, got->GetTsId());
    EXPECT_STREQ("S1", got->GetSessionId());
    EXPECT_TRUE(got->GetTsSessionId() == KVATPTSSessionId(5, 6));
    ASSERT_EQ(3u, got->GetHopCount());
    // Walked in step with the rows, so the hops must come back in the order they were added. The
    // null check in the loop stops the test before a short list is dereferenced.
    const KVSListNode<Hop*>* node = got->GetHopList().head;
    for (const auto& h : hops) {
        SCOPED_TRACE(h.hopName);
        ASSERT_NE(nullptr, node);
        const Hop& hop = *node->value;
        EXPECT_EQ(h.ident.Hostname(), hop.Hostname().std());
        EXPECT_EQ(h.ident.Component(), hop.Component().std());
        EXPECT_EQ(h.ident.Version(), hop.Version().std());
        EXPECT_EQ(h.ident.Ip(), hop.Ip().std());
        EXPECT_EQ(h.hopName, hop.HopName().std());
        EXPECT_EQ(h.seconds, hop.GetUtcSeconds());
        EXPECT_EQ(h.ms, hop.GetUtcMilliSeconds());
        node = node->next;
    }
    // Even the empty texts travel: every hop holds its seven fields.
    for (const BodyField& f : BodyFields(sent))
        if (f.id == TRM::TRACEROUTE_HOP_LIST) {
            EXPECT_EQ(7u, f.nestedCount);
        }

    // A hop added to the received trace is added once; decoding again does
    // not double the list.
    got->AddComponentHop(TRComponentIdent("OMBX_API", "1.4.13"), "NETWORK");
    EXPECT_EQ(4u, got->GetHopCount());
    // Forces another decode. The three received hops and the added one must still make 4; a list
    // that was not cleared first would hold 8.
    got->GetFieldData();
    EXPECT_EQ(4u, got->GetHopCount());
    EXPECT_EQ("NETWORK", got->GetHopList().tail->value->HopName().std());
}

TEST(KVATPTraceRouteMessage, AFiftyFirstHopIsNotAdded)
{
    const Ident ident("h", "c", "v", "ip");
    TRM m(TRM::ADMIN, KVATPTSSessionId(1u), 7, "S1", 1, R::TS_POST);
    // Fills the message exactly to its limit; each of these 50 hops must be accepted.
    for (unsigned int i = 0; i < TRM::maximumHopCount; ++i)
        m.AddComponentHop(ident, "hop");
    // Taken before the extra call. The hop count alone could not tell a hop that was never written
    // from one written to the body and ignored on decoding; an unchanged field count can.
    const unsigned short fields = m.GetNumFields();
    m.AddComponentHop(ident, "hop");
    EXPECT_EQ(fields, m.GetNumFields());
    EXPECT_EQ(50u, m.GetHopCount());
}

TEST(KVATPTraceRouteMessage, MakeCopyMovesTheRouteTypeToTheEndOnlyWhenItChanges)
{
    TRM m(TRM::ADMIN, KVATPTSSessionId(1u), 7, "S1", 3, R::TS_POST);
    m.AddComponentHop(Ident("h", "c", "v", "ip"), "NETWORK");
    const std::vector<IdType> original = IdsAndTypes(m);

    // Asking for the route type the message already has leaves the field order untouched. The
    // caller owns the copy.
    std::unique_ptr<TRM> same(m.MakeCopy(R::TS_POST));
    ASSERT_NE(nullptr, same);
    EXPECT_EQ(original, IdsAndTypes(*same));

    std::unique_ptr<TRM> echo(m.MakeCopy(R::TS_NOTIFY));
    ASSERT_NE(nullptr, echo);
    // The expected layout is derived from the original: the second entry is taken out and added at
    // the end, so ROUTE_TYPE now comes after the hop that was added before copying.
    std::vector<IdType> moved = original;
    moved.erase(moved.begin() + 1);  // ROUTE_TYPE follows TS_ID
    moved.push_back({R::ROUTE_TYPE, KVATUField::Byte});
    EXPECT_EQ(moved, IdsAndTypes(*echo));
    EXPECT_EQ(R::TS_NOTIFY, echo->GetRouteType());
    EXPECT_EQ(1u, echo->GetHopCount());
    EXPECT_EQ(3u, echo->GetTraceSequenceNumber());
}

TEST(KVATPTraceRouteMessage, TraceTypeNamesAndDescriptions)
{
    // A readable number outside 1 to 3 gives "Unknown Type", as 0 and 4 show. A field that is
    // missing or of a type not read gives "Undefined", the same name as the value 3; a Byte
    // holding 2 is such a field, while a UInt16 holding 2 is read.
    const struct {
        KVATPField type;
        const char* name;
    } types[] = {
        {KVATPField::UInt32(TRM::TRACEROUTE_TYPE, 1u), "Admin"},
        {KVATPField::UInt32(TRM::TRACEROUTE_TYPE, 2u), "Market Data"},
        {KVATPField::UInt32(TRM::TRACEROUTE_TYPE, 3u), "Undefined"},
        {KVATPField::UInt32(TRM::TRACEROUTE_TYPE, 4u), "Unknown Type"},
        {KVATPField::UInt32(TRM::TRACEROUTE_TYPE, 0u), "Unknown Type"},
        {KVATPField::UInt16(TRM::TRACEROUTE_TYPE, 2), "Market Data"},
        // Of no integer type, or missing: undefined.
        {KVATPField::String(TRM::TRACEROUTE_TYPE, "2"), "Undefined"},
        {KVATPField::Byte(TRM::TRACEROUTE_TYPE, 2), "Undefined"},
        {KVATPField::UInt32(0xFF09, 2u), "Undefined"},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        BuiltFrom<TRM> m({t.type}, KVATPMessage::ROUTABLE);
        EXPECT_STREQ(t.name, m.GetTraceTypeName());
    }

    const HopField hop(HopOf("h", "c", 1, 2));
    // The same hop field appears twice and counts as two hops: equal hops are not merged.
    BuiltFrom<TRM> m({KVATPField::UInt32(TRM::TRACE_SEQNUM, 9u), hop.field, hop.field}, KVATPMessage::ROUTABLE);
    EXPECT_EQ("TraceRouteMessage", m.Describe(KVATUMessage::Level1).std());
    EXPECT_EQ("Hop Count: 2 Seqno: 9", m.Describe(KVATUMessage::Level2).std());
    EXPECT_EQ("", m.Describe(KVATUMessage::Level3).std());
    EXPECT_EQ("Trace Route", m.Describe(KVATUMessage::Level0).std());
}

// Each field the trace reads, in a form it does not read: the absent value.
TEST(KVATPTraceRouteMessage, FieldsOfAWrongTypeGiveTheAbsentValue)
{
    // All seven hop fields are present, each in a type the hop does not read.
    const HopField hop({KVATPField::Int16(Hop::COMPONENT_HOST, 1), KVATPField::UInt32(Hop::COMPONENT_NAME, 1u),
                        KVATPField::Decimal(Hop::COMPONENT_VERSION, 1.0), KVATPField::Byte(Hop::COMPONENT_HOPNAME, 'x'),
                        KVATPField::Int32(Hop::COMPONENT_IP, 7), KVATPField::String(Hop::UTC_SECONDS, "5"),
                        KVATPField::Buffer(Hop::UTC_MILLISECONDS, "5", 1, false)});
    // Holds a plain stream that the body below labels AlreadyCompressed, so its content cannot be
    // taken as a hop.
    KVATUByteStream plain;
    KVATPField::String(Hop::COMPONENT_HOST, "h") >> plain;
    const std::vector<KVATPField> body = {
        KVATPField::String(TRM::TRACE_SEQNUM, "9"),
        KVATPField::Buffer(TRM::SENDTIME, "1234", 4, false),
        KVATPField::String(TRM::MILLISECS, "5"),
        KVATPField::UInt32(TRM::TRACEROUTE_HOP_LIST, 3u),
        KVATPField(TRM::TRACEROUTE_HOP_LIST, plain, KVATUField::AlreadyCompressed),
        hop.field,
    };
    BuiltFrom<TRM> m(body, KVATPMessage::ROUTABLE);
    EXPECT_EQ(0u, m.GetTraceSequenceNumber());
    // Of the three hop-list fields, the number and the wrongly labelled stream give no hop. The
    // last is a sound nested stream, so it counts as a hop even though none of its fields can be
    // read.
    ASSERT_EQ(1u, m.GetHopCount());
    const Hop& h = *m.GetHopList().head->value;
    for (const KVATUString* text : {&h.Hostname(), &h.Component(), &h.Version(), &h.HopName(), &h.Ip()})
        EXPECT_EQ("", text->std());
    EXPECT_EQ(0, h.GetUtcSeconds());
    EXPECT_EQ(0u, h.GetUtcMilliSeconds());
}

// Run under AddressSanitizer: every cut of a real body decodes without
// reading past the data, and a cut hop is dropped.
TEST(KVATPTraceRouteMessage, CutBodiesDecodeSafely)
{
    TRM sent(TRM::ADMIN, KVATPTSSessionId(1u), 7, "S1", 3, R::TS_POST);
    for (int i = 0; i < 3; ++i)
        sent.AddComponentHop(Ident("host", "comp", "1.0", "10.0.0.1"), "NETWORK");
    // Only an upper bound can be checked: a cut may lose hops, but it must not produce more than
    // the three that were sent.
    ForEachCutBody<TRM>(sent, [](TRM& m) { EXPECT_LE(m.GetHopCount(), 3u); });
}
