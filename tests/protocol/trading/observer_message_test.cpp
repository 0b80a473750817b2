/*
 * Checks observer messages, envelopes that carry another message's wire bytes in one payload
 * field. A sending observer keeps a copy of the carried message's frame. A received one rebuilds
 * the carried message on the first request for the payload or the session list, and fills the
 * trader sessions from it in the same step; before that their count reads 0. The tests pin the
 * field order, the rebuilding, the search for trader sessions and the descriptions, then feed
 * payloads that are cut short, wrongly typed or given a bad header. Most of those yield an empty
 * result, while the bad header makes the getters throw.
 */
#include "protocol/trading/observer_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/login_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "protocol/trading/register_message.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPObserverMessage O;
typedef KVATPClientObserverMessage C;
typedef KVATPRoutableMessage B;

constexpr uint8_t U8 = KVATUField::Byte;
constexpr uint8_t U32 = KVATUField::UInt32;
constexpr uint8_t TEXT = KVATUField::String;
constexpr uint8_t LIST = KVATUField::ByteStream;
constexpr uint8_t BUF = KVATUField::Buffer;

// The first word is the extended session id and the second the trading-session id. As text the
// first comes in front, so 0x00050002 and 0x00500002 print as 327682:5242882, the string the
// trader lists are compared with.
const KVATPTSSessionId kTrader(0x00050002u, 0x00500002u);
const KVATPTSSessionId kBroker(0x00060001u, 0u);

// An unregistered session id's post of command 40, no payload.
std::unique_ptr<KVATPPostMessage> Post() { return std::make_unique<KVATPPostMessage>("S9", kTrader, 12, 40, 0x10); }

// Rows of field id, wire type and value as text, so a whole body can be compared in order with
// literal rows.
std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// A received observer whose body is the given fields.
std::unique_ptr<O> ReceivedOf(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<O>(O::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}

// A received observer carrying `payload` bytes as they are.
std::unique_ptr<O> Carrying(const KVFrame& payload)
{
    // The payload goes in as a plain Buffer field and is not looked at here, so a test can pass
    // damaged bytes. The cast keeps the low 16 bits of the size, so a payload has to stay below
    // 65536 bytes.
    return ReceivedOf(
        {KVATPField::UInt32(B::CMD, 40),
         KVATPField::Buffer(O::PAYLOAD, payload.data(), static_cast<unsigned short>(payload.size()), false)});
}

std::vector<std::string> Traders(O& m)
{
    std::vector<std::string> out;
    // Follows the list's own order, which matters where more than one session is expected.
    // GetTraderSessionList decodes the payload when needed and can therefore throw, unlike
    // GetTraderListCount.
    for (const KVSListNode<KVATPTSSessionId>* n = m.GetTraderSessionList().head; n != nullptr; n = n->next)
        out.push_back(std::string(n->value.AsString()));
    return out;
}

}  // namespace

TEST(ObserverMessage, GoldenFieldOrders)
{
    std::unique_ptr<KVATPPostMessage> post = Post();
    O routed(40, "S1", kBroker, 12, post.get(), B::TS_NOTIFY, O::MESSAGE_TYPE);
    const std::vector<KVWritten> body = Body(routed);
    // One route list, six fixed rows and the payload make 8. The test has to stop here on another
    // size, since the range below runs from begin() + 1 to end() - 1.
    ASSERT_EQ(8u, body.size());
    EXPECT_EQ(B::TS_SESSION_LIST, body[0].id);
    // With route type 2 the routed form writes DESTINATION twice, while the notification form
    // further down writes it once. The duplicate is part of the wire form and the comparison keeps
    // it.
    EXPECT_EQ((std::vector<KVWritten>{{B::SESSIONID, TEXT, "S1"},
                                      {B::TS_ID, U32, "12"},
                                      {B::ROUTE_TYPE, U8, "2"},
                                      {B::DESTINATION, U8, "2"},
                                      {B::DESTINATION, U8, "2"},
                                      {B::CMD, U32, "40"}}),
              std::vector<KVWritten>(body.begin() + 1, body.end() - 1));
    // The payload is the post's wire bytes, header first.
    const KVFrame frame = FrameOf(*post);
    EXPECT_EQ((KVWritten{O::PAYLOAD, BUF, std::string(frame.begin(), frame.end())}), body.back());
    EXPECT_EQ(43, routed.GetType());

    // Route type 1: DESTINATION not at all; the notification form; no payload.
    O toBroker(40, "S1", kBroker, 12, nullptr, B::TS_POST, O::MESSAGE_TYPE);
    EXPECT_EQ((std::vector<uint16_t>{B::TS_SESSION_LIST, B::SESSIONID, B::TS_ID, B::ROUTE_TYPE, B::CMD}),
              IdsOf(Body(toBroker)));
    // This constructor takes neither session id nor route, so the route list and SESSIONID are
    // absent, yet route type 2 and one DESTINATION are still written.
    O notification(40, 12, nullptr, O::MESSAGE_TYPE);
    EXPECT_EQ((std::vector<KVWritten>{
                  {B::TS_ID, U32, "12"}, {B::ROUTE_TYPE, U8, "2"}, {B::DESTINATION, U8, "2"}, {B::CMD, U32, "40"}}),
              Body(notification));
    // The client observer has the same body as the notification, row for row; the type number, 66
    // against 43, is what tells the two apart.
    C client(40, 12, nullptr);
    EXPECT_EQ(66, client.GetType());
    EXPECT_EQ(Body(notification), Body(client));

    const std::string bad = "Bad parameters for observer message";
    // Both observer constructors refuse type 0 with the observer's own text. A null session id
    // gives the more general text under the same code, so the two checks can be told apart.
    ExpectRefusals({
        {"routed, type 0", [] { O m(40, "S1", kBroker, 12, nullptr, B::TS_POST, 0); }, 20006, bad},
        {"notification, type 0", [] { O m(40, 12, nullptr, 0); }, 20006, bad},
        {"routed without session id", [] { O m(40, nullptr, kBroker, 12, nullptr, B::TS_POST, 43); }, 20006,
         "Bad parameters for message"},
    });
}

TEST(ObserverMessage, AWrappedPostIsRebuiltWithItsTraderSession)
{
    std::unique_ptr<KVATPPostMessage> post = Post();
    const KVFrame frame = FrameOf(*post);
    O sent(40, "S1", kBroker, 12, post.get(), B::TS_POST, O::MESSAGE_TYPE);
    post.reset();  // the observer holds the bytes
    std::unique_ptr<O> in = RoundTrip<O>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(40u, in->GetCmd());
    // The count reports what has been decoded so far and starts no decoding itself, so a caller
    // has to ask for the payload or the session list first.
    EXPECT_EQ(0u, in->GetTraderListCount()) << "not before the payload is rebuilt";

    KVATPMessage* payload = in->GetPayloadMessage();
    ASSERT_NE(nullptr, payload);
    auto* rebuilt = dynamic_cast<KVATPPostMessage*>(payload);
    ASSERT_NE(nullptr, rebuilt);
    // The reference is a post received straight from the same frame, so travelling inside an
    // observer must not change a field.
    EXPECT_EQ(std::vector<KVWritten>(WrittenOf(ReceiveFrame<KVATPPostMessage>(frame)->GetByteStream())),
              Body(*rebuilt));
    EXPECT_STREQ("S9", rebuilt->GetSessionId());
    EXPECT_EQ(payload, in->GetPayloadMessage()) << "rebuilt once";
    EXPECT_EQ(1u, in->GetTraderListCount());
    EXPECT_EQ(kTrader, in->GetTrader(0));
    // An index past the end gives an invalid session id and no error; with one trader, 1 is the
    // first such index.
    EXPECT_FALSE(in->GetTrader(1).IsValid());
    EXPECT_EQ((std::vector<std::string>{"327682:5242882"}), Traders(*in));

    // Decoding again after an append rebuilds the same payload.
    *in << KVATPField::UInt32(0x7001, 1);
    // The append discards the decoded state, so the count falls from 1 back to 0. The payload is
    // then fetched anew and the earlier pointer is not used again.
    EXPECT_EQ(0u, in->GetTraderListCount());
    ASSERT_NE(nullptr, dynamic_cast<KVATPPostMessage*>(in->GetPayloadMessage()));
    EXPECT_EQ((std::vector<std::string>{"327682:5242882"}), Traders(*in));

    // The client observer carries it the same way under type 66.
    std::unique_ptr<KVATPPostMessage> again = Post();
    C client(40, "S1", kBroker, 12, again.get(), B::TS_POST);
    std::unique_ptr<C> received = RoundTrip<C>(client);
    ASSERT_NE(nullptr, received);
    EXPECT_NE(nullptr, dynamic_cast<KVATPPostMessage*>(received->GetPayloadMessage()));
}

TEST(ObserverMessage, TraderSessionsByKindOfPayload)
{
    // A routable payload gives its routes.
    KVATPRegisterBrokerMessage broker(7, "S2", kTrader, 12, KVATPUserInfo(KVATUString("t"), 0), nullptr, nullptr,
                                      KVATPIdentInfo());
    // A notify gives each of its trading-session ids.
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATPNotifyMessage notify(20, &ok, 12);
    notify.AddTradingSession(kTrader);
    notify.AddTradingSession(KVATPTSSessionId(0u, 77u));
    // Any other class: its fields are scanned, at the top level and inside
    // each route list, pairing the two words.
    KVATUByteStream routes;
    // 3 and 4 pair up as 4:3. The second EXT_TS_SESSIONID cannot join a pair that already has one,
    // so it starts another id and comes out as 5:0.
    KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 3) >> routes;
    KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 4) >> routes;
    KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 5) >> routes;
    // At the top level 7 and 9 make 9:7, but the sessions of the nested list are listed before it.
    // The last TS_SESSIONID, 8, finds no partner and gives 0:8.
    const KVFrame scanned = FrameFromFields(13, {KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 7),
                                                 KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 9),
                                                 KVATPField(B::TS_SESSION_LIST, routes, KVATUField::NotCompressed),
                                                 KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 8)});
    const struct {
        const char* what;
        KVFrame payload;
        std::vector<std::string> expected;
    } rows[] = {
        {"routable", FrameOf(broker), {"327682:5242882"}},
        {"notify", FrameOf(notify), {"327682:5242882", "0:77"}},
        {"scanned", scanned, {"4:3", "5:0", "9:7", "0:8"}},
        {"nothing to scan", FrameFromFields(13, {KVATPField::UInt32(0x7001, 1)}), {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<O> m = Carrying(r.payload);
        // The row without sessions has to rebuild its message too: its empty list then means that
        // nothing was found, not that decoding failed.
        ASSERT_NE(nullptr, m->GetPayloadMessage());
        EXPECT_EQ(r.expected, Traders(*m));
        EXPECT_EQ(r.expected.size(), m->GetTraderListCount());
    }
}

TEST(ObserverMessage, PayloadsThatCannotBeRebuilt)
{
    std::unique_ptr<KVATPPostMessage> post = Post();
    const KVFrame whole = FrameOf(*post);
    const KVFrame headerOnly = FrameFromFields(13, {});
    // A frame without fields is the header alone, 15 bytes. The second row below depends on this
    // size, because such a payload is not rebuilt into a message.
    ASSERT_EQ(15u, headerOnly.size());
    const KVFrame truncated(whole.begin(), whole.end() - 1);
    const struct {
        const char* what;
        std::unique_ptr<O> message;
    } rows[] = {
        {"no payload field", ReceivedOf({KVATPField::UInt32(B::CMD, 40)})},
        {"a payload of exactly a header", Carrying(headerOnly)},
        {"a body shorter than announced", Carrying(truncated)},
        {"a payload that is no buffer", ReceivedOf({KVATPField::UInt32(O::PAYLOAD, 0x41414141u)})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // These payloads end quietly in a null message, an empty list and an invalid trader; the
        // bad header in the next test throws instead.
        EXPECT_EQ(nullptr, r.message->GetPayloadMessage());
        EXPECT_TRUE(Traders(*r.message).empty());
        EXPECT_EQ(0u, r.message->GetTraderListCount());
        EXPECT_FALSE(r.message->GetTrader(0).IsValid());
    }
}

TEST(ObserverMessage, ABadPayloadHeaderThrowsFromTheGetterButNotFromDescribe)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    KVFrame bad = FrameOf(*Post());
    bad[0] = '\x7F';  // another protocol
    bad[1] = '\x7F';
    std::unique_ptr<O> m = Carrying(bad);
    const KVThrown first = ErrorOf([&] { m->GetPayloadMessage(); });
    EXPECT_TRUE(first.thrown);
    // The list getter rebuilds the payload in the same way as GetPayloadMessage, so it fails with
    // the same code.
    const KVThrown again = ErrorOf([&] { m->GetTraderSessionList(); });
    EXPECT_TRUE(again.thrown) << "nothing kept: a later call tries again";
    EXPECT_EQ(first.code, again.code);
    // Describe keeps the exception to itself and stops after the word Payload and its space, where
    // the carried message's text would have followed.
    const KVThrown described = ErrorOf([&] {
        EXPECT_EQ(std::string("Observer Command [") + KVATPNameMap::UserCommandToString(40) + "] Payload ",
                  std::string(m->Describe(KVATUMessage::Level2)));
    });
    EXPECT_FALSE(described.thrown) << described;
    EXPECT_EQ(0u, m->GetTraderListCount());
}

TEST(ObserverMessage, Descriptions)
{
    std::unique_ptr<KVATPPostMessage> post = Post();
    const std::string postLevel2 = std::string(post->Describe(KVATUMessage::Level2));
    O toBroker(40, "S1", kBroker, 12, post.get(), B::TS_POST, O::MESSAGE_TYPE);
    // The notification takes the name of command 20 from the system command table, while the
    // routed observer looks up command 40 in the user command table.
    O notification(20, 12, nullptr, O::MESSAGE_TYPE);
    // A carried observer is described at its first level only.
    O outer(40, "S1", kBroker, 12, &toBroker, B::TS_POST, O::MESSAGE_TYPE);
    const std::string user40 = KVATPNameMap::UserCommandToString(40);
    const std::string inner = "Observer Command [" + user40 + "]";
    // Level2 is the Level1 text, then Payload, the kind of the carried message and its own
    // description; without a payload it ends after the space. Level3 is the routable base's text,
    // fetched by a qualified call that passes by the observer's override.
    ExpectDescriptions({
        {&toBroker, KVATUMessage::Level1, inner},
        {&toBroker, KVATUMessage::Level2, "Observer Command [" + user40 + "] Payload Post " + postLevel2},
        {&notification, KVATUMessage::Level1,
         std::string("Observer Command [") + KVATPNameMap::SystemCommandToString(20) + "]"},
        {&notification, KVATUMessage::Level2,
         std::string("Observer Command [") + KVATPNameMap::SystemCommandToString(20) + "] Payload "},
        {&outer, KVATUMessage::Level2, "Observer Command [" + user40 + "] Payload Observer " + inner},
        {&toBroker, KVATUMessage::Level3, std::string(toBroker.KVATPRoutableMessage::Describe(KVATUMessage::Level3))},
    });

    // A carried login shows no password, at any level.
    KVATPLoginMessage login("ann", "s3cret", 0u, "S1", 0);
    O carrying(40, "S1", kBroker, 12, &login, B::TS_POST, O::MESSAGE_TYPE);
    std::unique_ptr<O> received = RoundTrip<O>(carrying);
    ASSERT_NE(nullptr, dynamic_cast<KVATPLoginMessage*>(received->GetPayloadMessage()));
    // Taken from the rebuilt login itself, so a password in this text would still compare equal.
    // The separate list after the rows names the text that must not occur.
    const std::string payloadText = std::string(received->GetPayloadMessage()->Describe(KVATUMessage::Level2));
    ExpectDescriptions(
        {
            {received.get(), KVATUMessage::Level1, "Observer Command [" + user40 + "]"},
            {received.get(), KVATUMessage::Level2, "Observer Command [" + user40 + "] Payload Login " + payloadText},
            {received.get(), KVATUMessage::Level3,
             std::string(received->KVATPRoutableMessage::Describe(KVATUMessage::Level3))},
        },
        {"s3cret"});
}

TEST(ObserverMessage, EveryWrongWireTypeGivesTheAbsentValue)
{
    using D = KVDecodedField<O>;
    // A field of a type outside its accepted set has to read as if it had not been sent: command 0
    // and no payload. The payload reader returns a word because a pointer value could not be
    // compared with a fixed text.
    ExpectWrongTypesReadAsAbsent<O>(
        O::MESSAGE_TYPE, {D{B::CMD, {3, 4, 5, 6, 7}, [](O& m) { return std::to_string(m.GetCmd()); }, "0"},
                          D{O::PAYLOAD,
                            {KVATUField::Buffer},
                            [](O& m) { return std::string(m.GetPayloadMessage() != nullptr ? "payload" : "none"); },
                            "none"}});
}

TEST(ObserverMessage, DamagedFramesAreSafe)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    std::unique_ptr<KVATPPostMessage> post = Post();
    O sent(40, "S1", kBroker, 12, post.get(), B::TS_NOTIFY, O::MESSAGE_TYPE);
    // The session list is read inside ErrorOf because a damaged payload header makes it throw. The
    // count, GetTrader and the descriptions stand outside, so an exception from one of them would
    // leave the callback.
    ExpectDamagedFramesAreSafe<O>(FrameOf(sent), [](O& m) {
        ErrorOf([&] { m.GetTraderSessionList(); });
        m.GetTraderListCount();
        m.GetTrader(0);
        DescribeAtEveryLevel(m);
    });
}
