/*
 * Exercises the user trace route message, type 62: the fields its constructor writes, the optional
 * market trace id made of an instrument and a tag, and the hops added along the way. Messages are
 * encoded and decoded again, then extended or copied, to show that neither hops nor trace id are
 * lost or doubled. Market-data hops take a separate path, packed straight into a byte stream and
 * read back as a trace. Where times are compared, a test clock supplies fixed values.
 */
#include "protocol/session/user_trace_route_message.h"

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

using UTR = KVATPUserTraceRouteMessage;
using TRM = KVATPTraceRouteMessage;
using R = KVATPRoutableMessage;
using Hop = KVATPTraceHopInfo;

std::vector<uint16_t> Ids(const KVATPMessage& m) { return BodyIds(m); }

}  // namespace

TEST(KVATPUserTraceRouteMessage, ConstructorWritesAnAdminTraceOfRouteTypeOne)
{
    // The constructor writes SENDTIME and MILLISECS, so the clock is in place before it runs.
    KVTestClock clock(1700000000, 5);
    UTR m(KVATPTSSessionId(5, 6), 7, "S1", 11);
    EXPECT_EQ(62, m.GetType());
    EXPECT_EQ(KVATPMessage::ROUTABLE, m.GetFlags());
    EXPECT_EQ((std::vector<uint16_t>{R::TS_ID, R::ROUTE_TYPE, R::DESTINATION, R::TS_SESSION_LIST, R::SESSIONID,
                                     TRM::TRACEROUTE_TYPE, TRM::TRACE_SEQNUM, TRM::SENDTIME, TRM::MILLISECS,
                                     TRM::RATIFY_ERROR_MSGFLAGS}),
              Ids(m));
    const std::vector<KVATPField> f = FieldsOf(m);
    EXPECT_EQ(1u, f[1].Data().u8);  // route type 1
    EXPECT_EQ(2u, f[2].Data().u8);  // destination 2
    // Indexes follow the id list above: 5 is TRACEROUTE_TYPE and 6 is TRACE_SEQNUM, which carries
    // the constructor's last argument, 11.
    EXPECT_EQ(1u, f[5].ValueUInt32Safe());
    EXPECT_EQ(11u, f[6].ValueUInt32Safe());
    // The strings start out filled, so the check below proves that a failed lookup clears the
    // instrument and does not leave the old text in place.
    KVATUString instrument("x"), tag("y");
    EXPECT_FALSE(m.GetMarketTraceId(instrument, tag));
    EXPECT_EQ("", instrument.std());
    EXPECT_STREQ("Admin", m.GetTraceTypeName());
}

TEST(KVATPUserTraceRouteMessage, MarketTraceIdTravelsOnlyWhenComplete)
{
    // One half alone counts as no trace id: nothing is written to the body, and the receiver gets
    // false and two empty strings.
    const struct {
        const char* instrument;
        const char* tag;
        bool sent;
    } rows[] = {{"EUR 5Y", "tag1", true}, {"EUR 5Y", "", false}, {"", "tag1", false}, {"", "", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.instrument) + "/" + r.tag);
        UTR m(KVATPTSSessionId(1u), 7, "S1", 1);
        // The field count before the call serves as an offset into the ids, so what lies beyond it
        // was added by SetMarketTraceId. The tag is written ahead of the instrument, the reverse
        // of the argument order.
        const unsigned short before = m.GetNumFields();
        m.SetMarketTraceId(r.instrument, r.tag);
        const std::vector<uint16_t> ids = Ids(m);
        const std::vector<uint16_t> added(ids.begin() + before, ids.end());
        const std::vector<uint16_t> expected =
            r.sent ? std::vector<uint16_t>{UTR::USER_TAG, UTR::INSTNAME} : std::vector<uint16_t>{};
        EXPECT_EQ(expected, added);

        std::unique_ptr<UTR> got = RoundTrip<UTR>(m);
        ASSERT_NE(nullptr, got);
        KVATUString instrument, tag;
        EXPECT_EQ(r.sent, got->GetMarketTraceId(instrument, tag));
        EXPECT_EQ(r.sent ? r.instrument : "", instrument.std());
        EXPECT_EQ(r.sent ? r.tag : "", tag.std());
    }
}

TEST(KVATPUserTraceRouteMessage, RoundTripsItsHopsAndDecodesAfresh)
{
    KVTestClock clock(1700000000, 5);
    UTR sent(KVATPTSSessionId(5, 6), 7, "S1", 11);
    sent.SetMarketTraceId("EUR 5Y", "tag1");
    sent.AddComponentHop(TRComponentIdent("OMBX_API", "1.4.13"), "NETWORK");
    std::unique_ptr<UTR> got = RoundTrip<UTR>(sent);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(11u, got->GetTraceSequenceNumber());
    ASSERT_EQ(1u, got->GetHopCount());
    EXPECT_EQ("OMBX_API", got->GetHopList().head->value->Component().std());
    // The hop was stamped from the test clock when it was added, and that time survives the round
    // trip.
    EXPECT_EQ(1700000000, got->GetHopList().head->value->GetUtcSeconds());
    EXPECT_STREQ("S1", got->GetSessionId());

    // Adding a hop to a decoded message must keep the received trace id and give two hops. The
    // GetFieldData call that follows must still leave two, not append the decoded hops to those
    // already listed.
    got->AddComponentHop(TRComponentIdent("OMBX_API", "1.4.13"), "NETWORK");
    KVATUString instrument, tag;
    EXPECT_TRUE(got->GetMarketTraceId(instrument, tag));
    EXPECT_EQ("EUR 5Y", instrument.std());
    EXPECT_EQ(2u, got->GetHopCount());
    got->GetFieldData();
    EXPECT_EQ(2u, got->GetHopCount());

    // The echo with another route type is still a user trace route.
    std::unique_ptr<TRM> echo(got->MakeCopy(R::TS_NOTIFY));
    // The copy arrives through a base pointer, so its concrete type is confirmed here before the
    // static_cast below relies on it.
    ASSERT_NE(nullptr, dynamic_cast<UTR*>(echo.get()));
    EXPECT_TRUE(static_cast<UTR&>(*echo).GetMarketTraceId(instrument, tag));
}

TEST(KVATPUserTraceRouteMessage, TextsOfAWrongTypeAreEmpty)
{
    // Both ids are present but neither holds a string: the tag is a number and the instrument an
    // empty byte stream. They are treated as absent, and the old "x" and "y" are cleared.
    KVATUByteStream empty;
    BuiltFrom<UTR> m(
        {KVATPField::UInt32(UTR::USER_TAG, 1u), KVATPField(UTR::INSTNAME, empty, KVATUField::NotCompressed)},
        KVATPMessage::ROUTABLE);
    KVATUString instrument("x"), tag("y");
    EXPECT_FALSE(m.GetMarketTraceId(instrument, tag));
    EXPECT_EQ("", instrument.std());
    EXPECT_EQ("", tag.std());
    KVATPField unknown = KVATPField::UInt32(0x1234, 1u);
    EXPECT_TRUE(m.DecodeFieldData(unknown));  // every field is taken
}

TEST(KVATPUserTraceRouteMessage, Descriptions)
{
    // With only a sequence number in the body, the hop count in the Level2 text is 0.
    BuiltFrom<UTR> m({KVATPField::UInt32(TRM::TRACE_SEQNUM, 4u)}, KVATPMessage::ROUTABLE);
    EXPECT_EQ("UserTraceRouteMessage", m.Describe(KVATUMessage::Level1).std());
    EXPECT_EQ("Hop Count: 0 Seqno: 4", m.Describe(KVATUMessage::Level2).std());
    EXPECT_EQ("", m.Describe(KVATUMessage::Level3).std());
    EXPECT_EQ("User Trace Route", m.Describe(KVATUMessage::Level0).std());
}

TEST(KVATPUserTraceRouteMessage, MarketDataHopsDecodeIntoATrace)
{
    KVTestClock clock(1700000000, 250);
    const Hop stored(KVATUString("H"), "TS", "1.0", "PRICE", "10.0.0.1", 1136073600, 7);
    KVATUByteStream s;
    // This overload keeps the time stored in the hop, 1136073600 and 7 ms. The next one, given
    // only two names, takes the clock's 1700000000 and 250 ms. Both append to the same stream.
    UTR::PackMarketDataHop(stored, s);
    UTR::PackMarketDataHop("OMBX_API", "NETWORK", s);

    // Rewinds the stream after writing, so that the read below begins at the first hop.
    s.Start();
    KVATPField first;
    first << s;
    ASSERT_EQ(Hop::TRACEROUTE_HOP_LIST, first.Id());
    ASSERT_EQ(KVATUField::ByteStream, first.TypeByte());
    // Four fields are packed per hop; the remaining texts passed to the stored hop's constructor
    // are not written.
    EXPECT_EQ(
        (std::vector<uint16_t>{Hop::COMPONENT_NAME, Hop::COMPONENT_HOPNAME, Hop::UTC_SECONDS, Hop::UTC_MILLISECONDS}),
        [&] {
            std::vector<uint16_t> ids;
            for (const BodyField& f : NestedFields(std::string(first.Data().stream.data, first.Data().stream.len),
                                                   first.Data().stream.numFields))
                ids.push_back(f.id);
            return ids;
        }());

    // One field has already been read from the stream, yet the trace holds both hops, so decoding
    // does not depend on the current read position.
    const KVATPMarketDataTrace trace(s);
    ASSERT_EQ(2u, trace.GetHopList().count);
    const Hop& a = *trace.GetHopList().head->value;
    EXPECT_EQ("TS", a.Component().std());
    EXPECT_EQ("PRICE", a.HopName().std());
    EXPECT_EQ(1136073600, a.GetUtcSeconds());
    EXPECT_EQ(7u, a.GetUtcMilliSeconds());
    EXPECT_EQ("", a.Hostname().std());  // not part of a market-data hop
    const Hop& b = *trace.GetHopList().tail->value;
    EXPECT_EQ("NETWORK", b.HopName().std());
    EXPECT_EQ(1700000000, b.GetUtcSeconds());
    EXPECT_EQ(250u, b.GetUtcMilliSeconds());
}

TEST(KVATPUserTraceRouteMessage, CutBodiesDecodeSafely)
{
    UTR sent(KVATPTSSessionId(5, 6), 7, "S1", 11);
    sent.SetMarketTraceId("EUR 5Y", "tag1");
    sent.AddComponentHop(TRComponentIdent("OMBX_API", "1.4.13"), "NETWORK");
    ForEachCutBody<UTR>(sent, [](UTR& m) {
        KVATUString instrument, tag;
        // The result is ignored because the place of the cut decides whether both texts survive.
        // What must hold for every cut is that at most the one sent hop appears.
        m.GetMarketTraceId(instrument, tag);
        EXPECT_LE(m.GetHopCount(), 1u);
    });
}
