/*
 * Builds HTTP messages, sends them through the wire form and back, and compares what the getters
 * return with what went in. The constructors and AddURL make the sending side; BodyIdsAndTypes and
 * BodyFields show the fields as written, while RoundTrip, ReceiveBody and BuiltFrom give a message
 * to read. Urls flattens a URL list into text, so that whole lists compare in one step. Other
 * tests feed oversized data, wrongly typed fields, unnamed events and damaged frames.
 */
#include "protocol/session/http_message.h"

#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using H = KVATPHTTPMessage;
using R = KVATPRoutableMessage;
using IdType = KVIdType;

constexpr uint8_t kText = KVATUField::String;
constexpr uint8_t kU32 = KVATUField::UInt32;
constexpr uint8_t kByte = KVATUField::Byte;
constexpr uint8_t kList = KVATUField::ByteStream;

// An empty second text is a valid input: the URL itself is then sent in its place. An empty url
// gives an entry that is not sent at all.
H::URL Url(const char* url, const char* second, bool allowExternal)
{
    H::URL u;
    u.url = url;
    u.secondText = second;
    u.allowExternal = allowExternal;
    return u;
}

// "url|second|allowed" for every URL of the list.
std::vector<std::string> Urls(H& m)
{
    std::vector<std::string> out;
    // The list is kept in a local, so its nodes have a living owner for the whole walk. A null
    // head gives an empty vector.
    const KVTValSlist<H::URL> list = m.GetURLList();
    for (const auto* n = list.head; n != nullptr; n = n->next)
        out.push_back(n->value.url.std() + "|" + n->value.secondText.std() + "|" +
                      (n->value.allowExternal ? "external" : "internal"));
    return out;
}

// The zero in the middle and the 0xFF at the end show that data travel by length. A copy that
// stopped at the zero would bring back only "GET", which is also why kBlock is built with an
// explicit size of 5.
const char kData[] = {'G', 'E', 'T', 0, '\xFF'};
const std::string kBlock(kData, sizeof kData);

}  // namespace

TEST(KVATPHTTPMessage, ConstructorsWriteTheirFieldsInOrderAndRoundTrip)
{
    // The tail shared by the three constructors that take data. USER_BUFFER must stay first,
    // because the helper below drops it by skipping one element.
    const std::vector<IdType> common = {
        {H::USER_BUFFER, KVATUField::Buffer}, {H::CLIENT_ID, kU32}, {H::SERVER_ID, kU32}, {H::HTTP_EVENT_TYPE, kU32}};
    // Appends the tail to a constructor's own leading fields. With data, four leading fields
    // become eight; without data the copy starts at common.begin() + 1 and the result has seven.
    auto with = [&](std::vector<IdType> head, bool data) {
        head.insert(head.end(), common.begin() + (data ? 0 : 1), common.end());
        return head;
    };
    // One constructor call and what both ends must show. The text "<null>" stands for a null
    // pointer, so a missing session or data block is told apart from an empty one; routes is the
    // expected number of destinations.
    struct Row {
        const char* name;
        std::function<H*()> make;
        std::vector<IdType> fields;
        R::RouteType routeType;
        R::Destination destination;
        std::string session, data;
        unsigned int client, server, routes;
        H::HTTPEventType event;
    } rows[] = {
        {"from a session",
         [] { return new H(kData, sizeof kData, 3, 4, "S1", KVATPTSSessionId(5u, 6u), 7, H::USER_DATA); },
         with({{R::TS_SESSION_LIST, kList}, {R::SESSIONID, kText}, {R::TS_ID, kU32}, {R::ROUTE_TYPE, kByte}}, true),
         R::TS_POST, R::ALL_USERS, "S1", kBlock, 3, 4, 1, H::USER_DATA},
        {"from a session, no data",
         [] { return new H(nullptr, 10, 3, 4, "S1", KVATPTSSessionId(5u, 6u), 7, H::CONNECT); },
         with({{R::TS_SESSION_LIST, kList}, {R::SESSIONID, kText}, {R::TS_ID, kU32}, {R::ROUTE_TYPE, kByte}}, false),
         R::TS_POST, R::ALL_USERS, "S1", "<null>", 3, 4, 1, H::CONNECT},
        {"to a trading session",
         [] { return new H(kData, sizeof kData, 3, 4, KVATPTSSessionId(5u, 6u), 7, H::SERVER_DATA); },
         with({{R::TS_ID, kU32}, {R::ROUTE_TYPE, kByte}, {R::DESTINATION, kByte}, {R::TS_SESSION_LIST, kList}}, true),
         R::TS_NOTIFY, R::USER_LIST, "<null>", kBlock, 3, 4, 1, H::SERVER_DATA},
        {"a notice",
         [] { return new H(7, H::INVALIDATE_URL_LIST, R::ALL_USERS); },
         {{R::TS_ID, kU32}, {R::ROUTE_TYPE, kByte}, {R::DESTINATION, kByte}, {H::HTTP_EVENT_TYPE, kU32}},
         R::TS_NOTIFY,
         R::ALL_USERS,
         "<null>",
         "<null>",
         0,
         0,
         0,
         H::INVALIDATE_URL_LIST},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // make returns a bare pointer from new, so ownership is taken here, before any check can
        // leave the loop.
        std::unique_ptr<H> sent(r.make());
        EXPECT_EQ(29, sent->GetType());
        EXPECT_EQ(KVATPMessage::ROUTABLE, sent->GetFlags());
        // The field order is compared on the sending side, because the getters used after the
        // round trip would not notice two fields that changed places.
        EXPECT_EQ(r.fields, BodyIdsAndTypes(*sent));
        std::unique_ptr<H> in = RoundTrip<H>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.routeType, in->GetRouteType());
        EXPECT_EQ(r.destination, in->GetDestinationFlag());
        // Each row passes 7 as its trading session id, so the value needs no column of its own.
        EXPECT_EQ(7u, in->GetTsId());
        EXPECT_EQ(r.session, TextOrNull(in->GetSessionId()));
        EXPECT_EQ(r.routes, in->GetNumDestinations());
        EXPECT_EQ(r.data, BytesOrNull(in->GetDataBuf(), in->GetDataBufLength()));
        // The row without data passes a null pointer with a length of 10, yet must read back as
        // length 0: the length counts only when there is a block. The other data rows expect 5.
        EXPECT_EQ(r.data == "<null>" ? 0u : sizeof kData, in->GetDataBufLength());
        EXPECT_EQ(r.client, in->GetClientID());
        EXPECT_EQ(r.server, in->GetServerID());
        EXPECT_EQ(r.event, in->GetEvent());
    }
}

TEST(KVATPHTTPMessage, UrlsTravelAsUrlMarkAndSecondText)
{
    // A notice writes four fields of its own, so the URL fields start at index 4.
    H sent(7, H::ADD_URL_LIST, R::ALL_USERS);
    sent.AddURL(Url("http://a", "", true));
    sent.AddURL(Url("", "ignored", true));  // no URL: nothing sent
    sent.AddURL(Url("http://b", "b second", false));
    const std::vector<BodyField> body = BodyFields(sent);
    // Four notice fields, three for the first URL (text, mark, second text) and two for the third,
    // which has no mark, make 9. The check is fatal because body[6] and ids.begin() + 4 below need
    // these entries to exist.
    ASSERT_EQ(9u, body.size());
    const std::vector<IdType> ids = BodyIdsAndTypes(sent);
    EXPECT_EQ((std::vector<IdType>{{H::URL_TEXT, kText},
                                   {H::URL_ALLOW_EXTERNAL, KVATUField::Empty},
                                   {H::URL_SECOND_TEXT, kText},
                                   {H::URL_TEXT, kText},
                                   {H::URL_SECOND_TEXT, kText}}),
              std::vector<IdType>(ids.begin() + 4, ids.end()));
    EXPECT_EQ("http://a", body[6].text);  // an empty second text sends the URL again

    std::unique_ptr<H> in = RoundTrip<H>(sent);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ((std::vector<std::string>{"http://a|http://a|external", "http://b|b second|internal"}), Urls(*in));

    // One URL added to a decoded message is one more; decoding again repeats none.
    in->AddURL(Url("http://c", "", false));
    EXPECT_EQ(3u, Urls(*in).size());
    // Decodes the same fields a second time. A decoder that appended to its earlier result would
    // now hold more than three URLs.
    in->GetFieldData();
    EXPECT_EQ(3u, Urls(*in).size());
}

TEST(KVATPHTTPMessage, ASecondTextWithoutAUrlAddsNothing)
{
    // The second text before any URL, then a URL that nothing closes: no URL,
    // also when decoded again (the URL being assembled starts afresh).
    BuiltFrom<H> m({KVATPField::String(H::URL_SECOND_TEXT, "orphan"), KVATPField(H::URL_ALLOW_EXTERNAL),
                    KVATPField::String(H::URL_TEXT, "http://open")},
                   KVATPMessage::ROUTABLE);
    EXPECT_TRUE(Urls(m).empty());
    m.GetFieldData();
    EXPECT_TRUE(Urls(m).empty());

    // The allow mark of a closed URL does not pass to the next.
    BuiltFrom<H> two({KVATPField::String(H::URL_TEXT, "http://a"), KVATPField(H::URL_ALLOW_EXTERNAL),
                      KVATPField::String(H::URL_SECOND_TEXT, "a"), KVATPField::String(H::URL_TEXT, "http://b"),
                      KVATPField::String(H::URL_SECOND_TEXT, "b")},
                     KVATPMessage::ROUTABLE);
    // A second text is what closes a URL. "a" closes the first with its mark set; "b" closes the
    // second, which had no mark of its own and so must read as internal.
    EXPECT_EQ((std::vector<std::string>{"http://a|a|external", "http://b|b|internal"}), Urls(two));
}

TEST(KVATPHTTPMessage, DataBeyondOneBufferAreRefused)
{
    // 65536 is one more than a 16-bit length can hold.
    const std::vector<char> big(65536, 'x');
    const KVATPTSSessionId ts(1u);
    // The third row sends a single byte, so its null session id is the only reason left to refuse
    // it. Its text lacks the word HTTP, which tells this check apart from the size check that
    // shares code 20006.
    ExpectRefusals({
        {"from a session", [&] { H m(big.data(), 65536, 1, 2, "S1", ts, 7, H::USER_DATA); }, 20006,
         "Bad parameters for HTTP message"},
        {"to a trading session", [&] { H m(big.data(), 65536, 1, 2, ts, 7, H::SERVER_DATA); }, 20006,
         "Bad parameters for HTTP message"},
        {"no session id", [&] { H m(big.data(), 1, 1, 2, nullptr, ts, 7, H::USER_DATA); }, 20006,
         "Bad parameters for message"},
    });
    // One byte less gets past the size check: the constructor still throws, but with 10004 instead
    // of 20006. This pins the limit between 65535 and 65536.
    const KVThrown e = ErrorOf([&] { H m(big.data(), 65535, 1, 2, ts, 7, H::SERVER_DATA); });
    EXPECT_EQ(10004, e.code) << e;
}

TEST(KVATPHTTPMessage, Descriptions)
{
    const char ten[10] = {};
    H m(ten, 10, 3, 4, KVATPTSSessionId(5u, 6u), 7, H::SERVER_DATA);
    // 11 is one past the last named event, so the description must fall back to "unknown" and
    // still print the number.
    H unknown(7, static_cast<H::HTTPEventType>(11), R::ALL_USERS);
    H first(7, H::CONNECT, R::ALL_USERS);
    // Levels 1 and 2 give the message's own line, while levels 0 and 3 must equal the text of the
    // routable base, called here by its qualified name.
    ExpectDescriptions({
        {&m, KVATUMessage::Level2, "Client ID [3] Server ID [4] Length [10] Event [5:server data]"},
        {&m, KVATUMessage::Level1, "Client ID [3] Server ID [4] Length [10] Event [5:server data]"},
        {&m, KVATUMessage::Level3, m.KVATPRoutableMessage::Describe(KVATUMessage::Level3).std()},
        {&m, KVATUMessage::Level0, m.KVATPRoutableMessage::Describe(KVATUMessage::Level0).std()},
        {&unknown, KVATUMessage::Level1, "Client ID [0] Server ID [0] Length [0] Event [11:unknown]"},
        {&first, KVATUMessage::Level1, "Client ID [0] Server ID [0] Length [0] Event [1:connect]"},
    });
    // Event numbers start at 1 and the array at 0, so event e has the text at e - 1: event 5 is
    // "server data". A new event must be added in number order and the loop bound raised with it.
    const char* texts[] = {"connect",         "connection opened",  "connect failed", "user data",
                           "server data",     "user close",         "server close",   "add url list",
                           "remove url list", "invalidate url list"};
    for (unsigned int e = 1; e <= 10; ++e) {
        H n(7, static_cast<H::HTTPEventType>(e), R::ALL_USERS);
        EXPECT_EQ("Client ID [0] Server ID [0] Length [0] Event [" + std::to_string(e) + ":" + texts[e - 1] + "]",
                  n.Describe(KVATUMessage::Level2).std());
    }
}

TEST(KVATPHTTPMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    // Absent has a fixed reading for each getter: 0 for the numbers and the event, a null pointer
    // for the data.
    ExpectWrongTypesReadAsAbsent<H>(
        29, {
                {H::CLIENT_ID, IntegerTypes(), [](H& m) { return std::to_string(m.GetClientID()); }, "0"},
                {H::SERVER_ID, IntegerTypes(), [](H& m) { return std::to_string(m.GetServerID()); }, "0"},
                {H::HTTP_EVENT_TYPE, IntegerTypes(), [](H& m) { return std::to_string(m.GetEvent()); }, "0"},
                {H::USER_BUFFER,
                 {KVATUField::Buffer},
                 [](H& m) { return BytesOrNull(m.GetDataBuf(), m.GetDataBufLength()); },
                 "<null>"},
            });
    // A URL whose texts are of another type is no URL.
    ExpectWrongTypesReadAsAbsent<H>(
        29, {{H::URL_SECOND_TEXT, TextTypes(), [](H& m) { return std::to_string(Urls(m).size()); }, "0"}},
        {KVATPField::UInt32(H::URL_TEXT, 1u)});
}

// Run under AddressSanitizer: the routable base deciphers an enciphered
// USER_BUFFER; the data pointer stays valid while the message lives.
TEST(KVATPHTTPMessage, EncipheredDataStayValid)
{
    KVATUByteStream body;
    KVATPField::UInt32(H::CLIENT_ID, 3u) >> body;
    KVATPField::Buffer(H::USER_BUFFER, kData, sizeof kData, true) >> body;
    std::unique_ptr<H> m = ReceiveBody<H>(29, body, KVATPMessage::ROUTABLE);
    ASSERT_NE(nullptr, m);
    // The pointer is taken before the other calls on purpose. Reading it again after GetClientID
    // and Describe would hide a call that moved or freed the deciphered block.
    const char* data = m->GetDataBuf();
    EXPECT_EQ(3u, m->GetClientID());
    m->Describe(KVATUMessage::Level3);
    EXPECT_EQ(kBlock, BytesOrNull(data, m->GetDataBufLength()));
}

// Run under UndefinedBehaviorSanitizer: an event that has no name, up to the
// largest 32-bit value, reads back as received.
TEST(KVATPHTTPMessage, UnnamedEventsReadAsReceived)
{
    // The values lie just past the named events, at 0x80 and at the top of the range, where a
    // narrower or signed reading would change the number.
    for (const uint32_t event : {11u, 0x80u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(event);
        KVATUByteStream body;
        KVATPField::UInt32(H::HTTP_EVENT_TYPE, event) >> body;
        std::unique_ptr<H> m = ReceiveBody<H>(29, body, KVATPMessage::ROUTABLE);
        ASSERT_NE(nullptr, m);
        const H::HTTPEventType received = m->GetEvent();
        EXPECT_EQ(event, static_cast<uint32_t>(received));
    }
}

TEST(KVATPHTTPMessage, DamagedFramesAreSafe)
{
    H sent(kData, sizeof kData, 3, 4, "S1", KVATPTSSessionId(5u, 6u), 7, H::USER_DATA);
    sent.AddURL(Url("http://a", "", true));
    // The frame carries both a data block and a URL, so damage can fall on either. The callback
    // drops its results: what matters is that each read of a message that still decodes touches
    // only valid memory.
    ExpectDamagedFramesAreSafe<H>(FrameOf(sent), [](H& m) {
        BytesOrNull(m.GetDataBuf(), m.GetDataBufLength());
        Urls(m);
        m.GetEvent();
        DescribeAtEveryLevel(m);
    });
}
