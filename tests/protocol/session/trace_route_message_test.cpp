#include "protocol/session/trace_route_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TRM = KVATPTraceRouteMessage;
using Hop = KVATPTraceHopInfo;

// One TRACEROUTE_HOP_LIST field over the given nested fields; the field
// refers into the stream, which the holder keeps.
struct HopField {
    explicit HopField(const std::vector<KVATPField>& fields)
    {
        KVATUByteStream nested;
        for (const KVATPField& f : fields)
            f >> nested;
        KVATPField::DataBuffer(Hop::TRACEROUTE_HOP_LIST, nested, KVATUField::NotCompressed) >> stream;
        stream.Start();
        field << stream;
    }
    KVATUByteStream stream;
    KVATPField field;
};

std::vector<KVATPField> HopOf(const char* host, const char* component, long seconds, unsigned short ms)
{
    return {KVATPField::String(Hop::COMPONENT_HOST, host), KVATPField::String(Hop::COMPONENT_NAME, component),
            KVATPField::DateTime(Hop::UTC_SECONDS, seconds), KVATPField::UInt16(Hop::UTC_MILLISECONDS, ms)};
}

std::vector<std::string> Hosts(const KVTPtrSlist<Hop>& hops)
{
    std::vector<std::string> out;
    for (const auto* n = hops.head; n != nullptr; n = n->next)
        out.push_back(n->value->Hostname().std());
    return out;
}

} // namespace

TEST(KVATPTraceRouteMessage, CreatorGivesAnEmptyRoutableTraceRoute)
{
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
    BuiltFrom<TRM> m(body, KVATPMessage::ROUTABLE);
    ASSERT_EQ(2u, m.GetHopCount());
    EXPECT_EQ(9u, m.GetTraceSequenceNumber());
    EXPECT_EQ((std::vector<std::string>{"h1", "h2"}), Hosts(m.GetHopList()));
    const Hop& hop = *m.GetHopList().head->value;
    EXPECT_EQ("C", hop.Component().std());
    EXPECT_EQ(1136073600, hop.GetUtcSeconds());
    EXPECT_EQ(7u, hop.GetUtcMilliSeconds());

    // A field appended after decoding: the next decode rebuilds the list.
    const HopField third(HopOf("h3", "E", 3, 4));
    m << third.field;
    EXPECT_EQ((std::vector<std::string>{"h1", "h2", "h3"}), Hosts(m.GetHopList()));
}
