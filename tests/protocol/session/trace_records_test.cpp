/*
 * Tests trace hops, the component identity they are filled from, and the market-data trace that
 * gathers hops in a linked list. A hop serializes itself as nested fields in a byte stream, and
 * that stream is wrapped in one TRACEROUTE_HOP_LIST data buffer field. A trace reads such fields
 * among its own and appends one hop for each that decodes. Populate, Serialize and AddHop take the
 * time from the clock, so tests that check those times set a KVTestClock first.
 */
#include "protocol/session/trace_records.h"

#include "protocol/core/protocol_field.h"
#include "support/log_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Hop = KVATPTraceHopInfo;

// Fixed texts keep the hop tests independent of the name and address of the machine they run on.
class FixedIdent : public TRComponentIdentInterface {
public:
    const char* Hostname() const override { return "H"; }
    const char* Component() const override { return "C"; }
    const char* Version() const override { return "1.2"; }
    const char* Ip() const override { return "10.0.0.1"; }
};

// A TRACEROUTE_HOP_LIST field over the given nested fields.
KVATPField HopField(const std::vector<KVATPField>& nested, KVATUByteStream& storage)
{
    // The fields are appended to the caller's stream, so it has to start empty, and the callers
    // here keep it alive while they use the returned field.
    for (const KVATPField& f : nested)
        f >> storage;
    return KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, storage, KVATUField::NotCompressed);
}

}  // namespace

TEST(TRComponentIdent, TextsAndLookups)
{
    const TRComponentIdent empty;
    EXPECT_STREQ("", empty.Component());
    EXPECT_STREQ("", empty.Version());
    // Without a network the lookups fall back; either way there is a text.
    EXPECT_STRNE("", empty.Ip());
    EXPECT_STRNE("", empty.Hostname());

    TRComponentIdent ident("OMBX_API", nullptr);
    ident.SetVersion("1.4.13.0");
    // Copied after SetVersion, so the copy must carry the version set later. Address and host name
    // depend on the machine and can only be compared with the source.
    const TRComponentIdent copy(ident);
    EXPECT_STREQ("OMBX_API", copy.Component());
    EXPECT_STREQ("1.4.13.0", copy.Version());
    EXPECT_STREQ(ident.Ip(), copy.Ip());
    EXPECT_STREQ(ident.Hostname(), copy.Hostname());
}

TEST(KVATPTraceHopInfo, ConstructorsFillTheMembers)
{
    // The identity supplies four of the texts. The hop name and the time come from the other
    // arguments.
    const Hop h(FixedIdent(), "NETWORK", 100, 7);
    EXPECT_EQ("H", h.Hostname().std());
    EXPECT_EQ("C", h.Component().std());
    EXPECT_EQ("1.2", h.Version().std());
    EXPECT_EQ("NETWORK", h.HopName().std());
    EXPECT_EQ("10.0.0.1", h.Ip().std());
    EXPECT_EQ(100, h.GetUtcSeconds());
    EXPECT_EQ(7u, h.GetUtcMilliSeconds());

    // In this constructor the address comes last among the texts, after the hop name, and not
    // beside the host name. All of them are strings, so a mix-up would still compile.
    const Hop texts("H2", "C2", "V2", "HOP", "IP2", 5, 6);
    Hop assigned;
    assigned = texts;
    EXPECT_EQ("H2", assigned.Hostname().std());
    EXPECT_EQ("IP2", assigned.Ip().std());
    EXPECT_EQ(6u, assigned.GetUtcMilliSeconds());

    const Hop none;
    EXPECT_EQ("", none.HopName().std());
    EXPECT_EQ(0, none.GetUtcSeconds());
}

TEST(KVATPTraceHopInfo, TimesIn64Bits)
{
    // 1136073600 * 1000 + 7 is far beyond 32 bits, so the seconds must be widened before they are
    // multiplied. The next line does the same with the largest 32-bit second: 2147483647 * 1000 +
    // 999.
    EXPECT_EQ(1136073600007LL, Hop("", "", "", "", "", 1136073600, 7).GetEpochMilliseconds());
    EXPECT_EQ(2147483647999LL, Hop("", "", "", "", "", 2147483647, 999).GetEpochMilliseconds());
    // The milliseconds are padded to three digits, so 5 becomes "005" after a colon.
    EXPECT_EQ("01/01/70 00:00:00:005", Hop("", "", "", "", "", 0, 5).GetTimeStamp().std());
}

TEST(KVATPTraceHopInfo, PopulateStampsNow)
{
    // Has to be set before Populate, which reads the clock at the moment it is called.
    KVTestClock clock(1700000000, 250);
    Hop h;
    h.Populate("Comp", "GATEWAY");
    EXPECT_EQ(1700000000, h.GetUtcSeconds());
    EXPECT_EQ(250u, h.GetUtcMilliSeconds());
    EXPECT_EQ("Comp", h.Component().std());
    EXPECT_EQ("GATEWAY", h.HopName().std());
}

TEST(KVATPTraceHopInfo, SerializeThenDecode)
{
    KVTestClock clock(1700000000, 42);
    // The hop's own times, 5 and 6, differ from the clock's, so the last checks tell which pair
    // was sent.
    const Hop sent(FixedIdent(), "NETWORK", 5, 6);
    KVATUByteStream nested;
    sent.Serialize(nested);
    // This is the order on the wire, which differs from the constructor's: the version stands
    // between the seconds and the milliseconds.
    const std::vector<uint16_t> order = {Hop::COMPONENT_HOST,    Hop::COMPONENT_IP, Hop::COMPONENT_NAME,
                                         Hop::COMPONENT_HOPNAME, Hop::UTC_SECONDS,  Hop::COMPONENT_VERSION,
                                         Hop::UTC_MILLISECONDS};
    std::vector<uint16_t> ids;
    // Moves reading back to the first field. Each extraction then advances by one, so the field
    // count gives the number of reads.
    nested.Start();
    for (unsigned int i = 0; i < nested.GetNumFields(); ++i) {
        KVATPField f;
        f << nested;
        ids.push_back(f.Id());
    }
    EXPECT_EQ(order, ids);

    Hop back;
    // The stream has just been read to its end, yet the hop decodes in full: wrapping it takes the
    // whole content, not what is left to read.
    ASSERT_TRUE(back.Decode(KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, nested, KVATUField::NotCompressed)));
    EXPECT_EQ("H", back.Hostname().std());
    EXPECT_EQ("NETWORK", back.HopName().std());
    EXPECT_EQ("1.2", back.Version().std());
    // Serialize writes the moment the hop passes on.
    EXPECT_EQ(1700000000, back.GetUtcSeconds());
    EXPECT_EQ(42u, back.GetUtcMilliSeconds());
}

TEST(KVATPTraceHopInfo, DecodeReadsSecondsByWireType)
{
    // The wire type decides how the bits widen: 0xFFFF as UInt16 gives 65535, while -1 as Int16
    // stays -1. A String is not parsed, so "12" leaves the seconds at 0.
    const struct {
        KVATPField seconds;
        int32_t expected;
    } cases[] = {
        {KVATPField::UInt16(Hop::UTC_SECONDS, static_cast<unsigned short>(0xFFFF)), 65535},
        {KVATPField::Int16(Hop::UTC_SECONDS, static_cast<short>(-1)), -1},
        {KVATPField::DateTime(Hop::UTC_SECONDS, 1700000000L), 1700000000},
        {KVATPField::String(Hop::UTC_SECONDS, "12"), 0},
    };
    for (const auto& c : cases) {
        KVATUByteStream storage;
        Hop h;
        // Decode still returns true when the seconds have an unusable type or an unknown id such
        // as 0xFF99 is present. Neither makes the hop invalid.
        ASSERT_TRUE(h.Decode(HopField({c.seconds, KVATPField::UInt32(0xFF99, 1u)}, storage)));
        EXPECT_EQ(c.expected, h.GetUtcSeconds());
    }
    Hop h;
    // The right id with a wrong type, and then a wrong id, are both answered with false and not
    // with an exception.
    EXPECT_FALSE(h.Decode(KVATPField::String(Hop::TRACEROUTE_HOP_LIST, "x")));
    EXPECT_FALSE(h.Decode(KVATPField::UInt32(Hop::UTC_SECONDS, 3u)));
}

TEST(KVATPMarketDataTrace, DecodeAndHops)
{
    KVATUByteStream hopStorage;
    const KVATPField hop =
        HopField({KVATPField::String(Hop::COMPONENT_NAME, "TS"), KVATPField::String(Hop::COMPONENT_HOPNAME, "PRICE")},
                 hopStorage);
    KVATUByteStream s;
    KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 9u) >> s;
    KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 77u) >> s;
    KVATPField::String(KVATPMarketDataTrace::TRACEROUTE_TAG, "tag") >> s;
    hop >> s;
    // Carries the hop list id but is a String, so it adds no hop. The good hop written after it
    // must still be read, which makes two in all.
    KVATPField::String(Hop::TRACEROUTE_HOP_LIST, "not a hop") >> s;
    hop >> s;

    KVATPMarketDataTrace t(s);
    EXPECT_EQ(9u, t.GetTraceSequenceNumber());
    EXPECT_EQ("tag", t.GetUserTag().std());
    EXPECT_EQ("", t.GetInstrumentName().std());
    EXPECT_TRUE(t.GetTSSessionId() == KVATPTSSessionId(77u));
    ASSERT_EQ(2u, t.GetHopList().count);
    EXPECT_EQ("PRICE", t.GetHopList().head->value->HopName().std());

    // Decoding again starts the hops afresh.
    t.Decode(s);
    // Decode was given a stream that had already been decoded once and needed no Start from the
    // caller. If the old hops were kept, the count would be 4.
    EXPECT_EQ(2u, t.GetHopList().count);

    // AddHop stamps the new hop with this time and puts it at the tail, behind the two decoded
    // ones.
    KVTestClock clock(1000, 1);
    t.AddHop("API", "NETWORK");
    ASSERT_EQ(3u, t.GetHopList().count);
    EXPECT_EQ("NETWORK", t.GetHopList().tail->value->HopName().std());
    EXPECT_EQ(1000, t.GetHopList().tail->value->GetUtcSeconds());

    // A stream with no fields is valid input and leaves the number at 0 and the list empty.
    KVATUByteStream empty;
    KVATPMarketDataTrace none(empty);
    EXPECT_EQ(0u, none.GetTraceSequenceNumber());
    EXPECT_EQ(0u, none.GetHopList().count);
}

// A hop that declares more fields than it holds fails to decode and is
// dropped from the market-data trace, never kept with time 0; the trace's
// fields after it are still read.
TEST(KVATPMarketDataTrace, AHopDeclaringMoreFieldsThanItHoldsIsDropped)
{
    KVATUByteStream goodStorage;
    const KVATPField good =
        HopField({KVATPField::String(Hop::COMPONENT_NAME, "TS"), KVATPField::DateTime(Hop::UTC_SECONDS, 1700000000L)},
                 goodStorage);
    KVATUByteStream nameOnly;
    KVATPField::String(Hop::COMPONENT_NAME, "TS") >> nameOnly;
    // Same bytes as nameOnly, which hold one field, but with a declared count of 40, so the second
    // read finds nothing.
    KVATUByteStream declares40(nameOnly.GetData(), nameOnly.GetStreamSize(), 40);
    const KVATPField short40 = KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, declares40, KVATUField::NotCompressed);

    Hop alone;
    // A lone hop passes the exception on to its caller. The trace below has to deal with it, as
    // its constructor must not throw here.
    EXPECT_THROW(alone.Decode(short40), KVATUException);

    KVATUByteStream s;
    KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 9u) >> s;
    good >> s;
    short40 >> s;
    KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 77u) >> s;
    good >> s;
    const KVATPMarketDataTrace t(s);
    EXPECT_EQ(9u, t.GetTraceSequenceNumber());
    EXPECT_TRUE(t.GetTSSessionId() == KVATPTSSessionId(77u));
    // Two good hops surround the short one, so 2 means that only the short one was dropped and
    // that reading went on after it.
    ASSERT_EQ(2u, t.GetHopList().count);
    for (const auto* n = t.GetHopList().head; n != nullptr; n = n->next)
        EXPECT_EQ(1700000000, n->value->GetUtcSeconds());
}

TEST(KVATPTraceHopInfo, SerializeLeavesOutTheEmptyTexts)
{
    // Empty texts write no field, but both times are written even for a default hop. No test clock
    // is set here, so the time values vary between runs and only the ids are compared.
    const struct {
        Hop hop;
        std::vector<uint16_t> ids;
    } rows[] = {
        {Hop(), {Hop::UTC_SECONDS, Hop::UTC_MILLISECONDS}},
        {Hop("", "C", "", "NETWORK", "", 1, 2),
         {Hop::COMPONENT_NAME, Hop::COMPONENT_HOPNAME, Hop::UTC_SECONDS, Hop::UTC_MILLISECONDS}},
        {Hop("H", "", "1.0", "", "10.0.0.1", 1, 2),
         {Hop::COMPONENT_HOST, Hop::COMPONENT_IP, Hop::UTC_SECONDS, Hop::COMPONENT_VERSION, Hop::UTC_MILLISECONDS}},
    };
    for (const auto& r : rows) {
        KVATUByteStream s;
        r.hop.Serialize(s);
        std::vector<uint16_t> ids;
        s.Start();
        for (unsigned int i = 0; i < s.GetNumFields(); ++i) {
            KVATPField f;
            f << s;
            ids.push_back(f.Id());
        }
        EXPECT_EQ(r.ids, ids);
    }
}

TEST(KVATPMarketDataTrace, WrongTypesAndCutStreamsKeepWhatWasRead)
{
    // Int16 and UInt16 are accepted for the sequence number, and -1 becomes 0xFFFFFFFF through
    // sign extension. Byte is refused although it is a number, and a refused type leaves the
    // member at its default.
    const struct {
        const char* what;
        KVATPField field;
        unsigned int seqno;
    } rows[] = {
        {"sequence as Int16 widens its sign", KVATPField::Int16(KVATPMarketDataTrace::TRACE_SEQNUM, -1), 0xFFFFFFFFu},
        {"sequence as UInt16", KVATPField::UInt16(KVATPMarketDataTrace::TRACE_SEQNUM, 0xFFFF), 0xFFFFu},
        {"sequence as Byte", KVATPField::Byte(KVATPMarketDataTrace::TRACE_SEQNUM, 7), 0},
        {"sequence as String", KVATPField::String(KVATPMarketDataTrace::TRACE_SEQNUM, "7"), 0},
        {"tag as a number", KVATPField::UInt32(KVATPMarketDataTrace::TRACEROUTE_TAG, 7u), 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        KVATUByteStream s;
        r.field >> s;
        const KVATPMarketDataTrace t(s);
        EXPECT_EQ(r.seqno, t.GetTraceSequenceNumber());
        EXPECT_EQ("", t.GetUserTag().std());
    }

    // A stream cut inside its third field: the first two stay read.
    KVATUByteStream whole;
    KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, 9u) >> whole;
    KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 4u) >> whole;
    KVATPField::String(KVATPMarketDataTrace::TRACEROUTE_TAG, "tag") >> whole;
    // Two bytes are missing while the declared count stays 3, so the trace does try to read the
    // tag and runs out inside it. The constructor must still finish, with the tag left empty.
    KVATUByteStream cut(whole.GetData(), whole.GetStreamSize() - 2u, whole.GetNumFields());
    const KVATPMarketDataTrace t(cut);
    EXPECT_EQ(9u, t.GetTraceSequenceNumber());
    EXPECT_EQ(4u, t.GetTSSessionId().GetExtSessionId());
    EXPECT_EQ("", t.GetUserTag().std());
}
