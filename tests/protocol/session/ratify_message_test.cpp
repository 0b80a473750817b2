/*
 * Exercises the ratify message, type 11, whose first kind byte decides how its body is read: 7
 * ping, 8 heartbeat, 9 acknowledgement, 10 negative acknowledgement, 11 error. Messages come from
 * a constructor or from hand-packed fields, mostly pass through a round trip, and are read back
 * through the getters. Acknowledgements and errors can carry another message's fields behind their
 * own, so many cases turn on repeated fields: in an acknowledgement a second kind byte becomes the
 * acknowledged sub-type, while a later status text or trade id replaces the earlier one.
 */
#include "protocol/session/ratify_message.h"

#include "protocol/session/disconnect_message.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/message_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes BodyOf(const KVATPMessage& m) { return Bytes(m.GetData(), m.GetData() + m.GetDataSize()); }

}  // namespace

TEST(RatifyMessage, AcknowledgementWritesItsFieldsInOrder)
{
    KVATI_CMD_STATUS_DESC withText{-7, "bad"};
    KVATI_CMD_STATUS_DESC withoutText{12, nullptr};
    // A field is a two-byte id, a type byte and the value, high byte first. Sequence number 256 is
    // therefore FF 16, 06, 00 00 01 00, and status -7 is FF 07, 05, FF FF FF F9. Text ends in a
    // zero byte that is part of the field. These rows pin the bytes themselves, since a round trip
    // would not notice an id or an order changed on both sides.
    struct Row {
        const char* name;
        KVATPRatifyMessage::AckType kind;
        unsigned int cmd;
        KVATI_CMD_STATUS_DESC* status;
        Bytes body;
    } rows[] = {
        {"plain", KVATPRatifyMessage::ACK, 0, nullptr, {0xFF, 0x0D, 0x02, 9, 0xFF, 0x16, 0x06, 0, 0, 0x01, 0x00}},
        {"command and status text",
         KVATPRatifyMessage::NACK,
         0x0102,
         &withText,
         {0xFF, 0x0D, 0x02, 10,   0xFF, 0x16, 0x06, 0,    0,    0x01, 0x00, 0xFF, 0x05, 0x06, 0,   0,
          0x01, 0x02, 0xFF, 0x07, 0x05, 0xFF, 0xFF, 0xFF, 0xF9, 0xFF, 0x08, 0x08, 'b',  'a',  'd', 0}},
        {"status without text",
         KVATPRatifyMessage::ACK,
         0,
         &withoutText,
         {0xFF, 0x0D, 0x02, 9, 0xFF, 0x16, 0x06, 0, 0, 0x01, 0x00, 0xFF, 0x07, 0x05, 0, 0, 0, 12}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Command 0, a null status and a null status text write no field, so a receiver can't tell
        // command 0 from no command. A status without text still writes its code.
        KVATPRatifyMessage m(r.kind, 256, r.cmd, r.status);
        EXPECT_EQ(11, m.GetType());
        EXPECT_EQ(0, m.GetFlags());
        EXPECT_EQ(r.body, BodyOf(m));
    }
}

namespace {

using R = KVATPRatifyMessage;

// Turns null into a visible word, so that a row can tell a missing text from an empty one.
std::string Str(const char* s) { return s ? s : "<null>"; }
std::string Text(const KVATUString& s) { return std::string(s.c_str(), s.length()); }

// What the getters of a decoded ratify message give.
struct Decoded {
    // The order counts: the rows and DecodedOf fill this aggregate by position, so a new or moved
    // member has to be changed there, and in the comparison and the printing below.
    unsigned int kind, ackSubType, cmd, ackSeqno;
    int statusCode;
    std::string statusText;
    unsigned int errorSeqno, errorId, interval, missCount;
    int32_t sendTime;
    unsigned int milliseconds;
    // A member left out here would let the tests pass whatever its getter returns.
    bool operator==(const Decoded& o) const
    {
        return kind == o.kind && ackSubType == o.ackSubType && cmd == o.cmd && ackSeqno == o.ackSeqno &&
               statusCode == o.statusCode && statusText == o.statusText && errorSeqno == o.errorSeqno &&
               errorId == o.errorId && interval == o.interval && missCount == o.missCount && sendTime == o.sendTime &&
               milliseconds == o.milliseconds;
    }
};

std::ostream& operator<<(std::ostream& os, const Decoded& d)
{
    return os << "kind " << d.kind << " ackSubType " << d.ackSubType << " cmd " << d.cmd << " ackSeqno " << d.ackSeqno
              << " status " << d.statusCode << " '" << d.statusText << "' errorSeqno " << d.errorSeqno << " errorId "
              << d.errorId << " interval " << d.interval << " missCount " << d.missCount << " sendTime " << d.sendTime
              << " ms " << d.milliseconds;
}

// GetCmdStatus is used without a null check, so it has to give a status even when the body had
// none. The ping row then reads code 0 and a null text.
Decoded DecodedOf(R& m)
{
    return {m.GetSubType(),           m.GetAckSubType(),           m.GetCmd(),        m.GetAckSeqno(),
            m.GetCmdStatus()->status, Str(m.GetCmdStatus()->text), m.GetErrorSeqno(), m.GetErrorId(),
            m.GetHeartbeatInterval(), m.GetHeartbeatMissCount(),   m.GetSendTime(),   m.GetMilliSeconds()};
}

using IdType = std::pair<uint16_t, uint8_t>;

// Reduces a body to ids and type bytes in wire order, repeats included, so a row can state which
// fields are written apart from their values.
std::vector<IdType> IdTypes(const KVATPMessage& m)
{
    std::vector<IdType> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// A message that an error is about: type 6, sequence number 77, flags 0x01.
std::unique_ptr<KVATPMessage> Offending()
{
    // The empty trading-session id and the 0 leave no field: after the reply's own fields, the
    // error row below lists just a session id, a trading system and a text.
    std::unique_ptr<KVATPMessage> m(new KVATPDisconnectMessage("S9", KVATPTSSessionId(), 12, 0, "why"));
    m->SetSeqno(77);
    m->SetFlags(0x01);
    return m;
}

std::string Describe(R& m, KVATUMessage::DescribeLevel_e level) { return Text(m.Describe(level)); }

}  // namespace

TEST(RatifyMessage, EachKindWritesItsFieldsAndRoundTrips)
{
    KVATI_CMD_STATUS_DESC status{-3, "late"};
    std::unique_ptr<KVATPMessage> offending = Offending();
    const uint8_t B = KVATUField::Byte, U16 = KVATUField::UInt16, U32 = KVATUField::UInt32, I32 = KVATUField::Int32,
                  DT = KVATUField::DateTime, S = KVATUField::String;
    // The casts in the rows choose the constructor: an int32_t first argument builds a ping, an
    // unsigned short one a heartbeat. A bare 30 is an int and would fit the ping better.
    struct Row {
        const char* name;
        // Some makers refer to status and offending above, so they may run only while this test
        // does.
        std::function<R*()> make;
        unsigned char flags;
        std::vector<IdType> fields;
        // Members for which the body has no field are expected at 0 or null, with one exception:
        // an error reads a miss count of 2 though no such field was sent.
        Decoded decoded;
        const char* sessionId = nullptr;  // read from the echoed data
    } rows[] = {
        {"ping",
         [] { return new R(int32_t{1700000000}, static_cast<unsigned short>(250)); },
         0x03,
         {{R::MSGTYPE, B}, {R::SENDTIME, DT}, {R::MILLISECS, U16}},
         {7, 0, 0, 0, 0, "<null>", 0, 0, 0, 0, 1700000000, 250}},
        {"heartbeat",
         [] { return new R(static_cast<unsigned short>(30), static_cast<unsigned short>(3)); },
         0,
         {{R::MSGTYPE, B}, {R::INTERVAL, U16}, {R::HEARTBEAT_MISS_COUNT, U16}},
         {8, 0, 0, 0, 0, "<null>", 0, 0, 30, 3, 0, 0}},
        {"heartbeat of zeros",
         [] { return new R(static_cast<unsigned short>(0), static_cast<unsigned short>(0)); },
         0,
         {{R::MSGTYPE, B}, {R::INTERVAL, U16}, {R::HEARTBEAT_MISS_COUNT, U16}},
         {8, 0, 0, 0, 0, "<null>", 0, 0, 0, 0, 0, 0}},
        {"acknowledgement",
         [&] { return new R(R::ACK, 41, 17, &status); },
         0,
         {{R::MSGTYPE, B}, {R::SEQNO, U32}, {R::CMD, U32}, {R::CMDSTATUS, I32}, {R::STATUSTEXT, S}},
         {9, 0, 17, 41, -3, "late", 0, 0, 0, 0, 0, 0}},
        {"negative acknowledgement",
         [] { return new R(R::NACK, 42, 0, nullptr); },
         0,
         {{R::MSGTYPE, B}, {R::SEQNO, U32}},
         {10, 0, 0, 42, 0, "<null>", 0, 0, 0, 0, 0, 0}},
        {"error",
         [&] { return new R(&status, *offending); },
         0,
         {{R::MSGTYPE, B},
          {R::SEQNO, U32},
          {R::MSGID, U32},
          {R::RATIFY_ERROR_MSGFLAGS, B},
          {R::CMDSTATUS, I32},
          {R::STATUSTEXT, S},
          {KVATPDisconnectMessage::SESSIONID, S},
          {KVATPDisconnectMessage::TS_ID, U32},
          {KVATPDisconnectMessage::STATUSTEXT, S}},
         // The echoed fields are read too: the last status text wins.
         {11, 0, 0, 0, -3, "why", 77, 6, 0, 2, 0, 0},
         "S9"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<R> sent(r.make());
        EXPECT_EQ(11, sent->GetType());
        EXPECT_EQ(r.flags, sent->GetFlags());
        EXPECT_EQ(r.fields, IdTypes(*sent));
        std::unique_ptr<R> in = RoundTrip<R>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.decoded, DecodedOf(*in));
        // In these rows the error is the one message that names somebody, through the offender's
        // echoed fields, so having a session id and not being empty go together.
        EXPECT_EQ(r.sessionId == nullptr, in->IsEmpty());
        EXPECT_EQ(nullptr, in->GetUsername());
        EXPECT_EQ(Str(r.sessionId), Str(in->GetSessionId()));
        // Decoding again gives the same.
        *in << KVATPField::UInt32(0xFC1F, 1u);
        EXPECT_EQ(r.decoded, DecodedOf(*in));
    }
}

TEST(RatifyMessage, AbsentAndEchoedFieldsDecodeByKind)
{
    // A heartbeat without a miss count may miss two.
    std::unique_ptr<R> bare = ReceiveBody<R>(11, [] {
        // The heartbeat constructor writes a miss count even when it is 0, so this body has to be
        // packed by hand.
        KVATUByteStream b;
        KVATPField::Byte(R::MSGTYPE, 8) >> b;
        KVATPField::UInt16(R::INTERVAL, 5) >> b;
        return b;
    }());
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(5, bare->GetHeartbeatInterval());
    EXPECT_EQ(2, bare->GetHeartbeatMissCount());

    // An acknowledgement that echoes a ping: its kind, then the ping's.
    R ping(int32_t{1234}, static_cast<unsigned short>(56));
    ping.SetSeqno(9);
    // The acknowledgement is built from the received ping, so sequence number 9 has to survive
    // this trip to come back as the acknowledged one.
    std::unique_ptr<R> receivedPing = RoundTrip<R>(ping);
    ASSERT_NE(nullptr, receivedPing);
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    std::unique_ptr<KVATPMessage> ack(KVATPMessage::CreateAcknowledgement(receivedPing.get(), 0, &ok, R::ACK));
    ASSERT_NE(nullptr, ack);
    std::unique_ptr<R> echo = RoundTrip<R>(*ack);
    ASSERT_NE(nullptr, echo);
    // The echoed body has two kind bytes: 9 from the acknowledgement gives the sub-type, 7 from
    // the ping the acknowledged one. The 9 expected as sequence number is the ping's own and
    // equals the kind by chance.
    EXPECT_EQ(9, echo->GetSubType());
    EXPECT_EQ(7, echo->GetAckSubType());
    EXPECT_EQ(9u, echo->GetAckSeqno());
    EXPECT_EQ(1234, echo->GetSendTime());
    EXPECT_EQ(56, echo->GetMilliSeconds());
    EXPECT_EQ(nullptr, echo->GetCmdStatus()->text);

    // A kind outside 7 to 11 stores nothing of its kind.
    KVATUByteStream other;
    // The kind itself is kept, so 12 comes back, while sequence number 5, interval 5 and flags 3
    // leave no trace. The miss count stays 0 too, not the 2 of a heartbeat that lacks one.
    KVATPField::Byte(R::MSGTYPE, 12) >> other;
    KVATPField::UInt32(R::SEQNO, 5u) >> other;
    KVATPField::UInt16(R::INTERVAL, 5) >> other;
    KVATPField::Byte(R::RATIFY_ERROR_MSGFLAGS, 3) >> other;
    std::unique_ptr<R> unknown = ReceiveBody<R>(11, other);
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ((Decoded{12, 0, 0, 0, 0, "<null>", 0, 0, 0, 0, 0, 0}), DecodedOf(*unknown));
}

TEST(RatifyMessage, IsEmptyUnlessItNamesSomebody)
{
    // A heartbeat names nobody by itself. The extra fields are appended to it, and one readable
    // identity field is enough to make it non-empty. A user name sent as a number isn't read, so
    // the last row stays empty.
    struct Row {
        const char* name;
        std::vector<KVATPField> extra;
        bool empty;
    } rows[] = {
        {"heartbeat alone", {}, true},
        {"with a session id", {KVATPField::String(R::SESSIONID, "S1")}, false},
        {"with a user", {KVATPField::String(R::USERNAME, "bob")}, false},
        {"with a trading system", {KVATPField::UInt32(R::TS_ID, 4u)}, false},
        {"with a legacy trading-session id", {KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 8u)}, false},
        {"with a trading-session id", {KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 8u)}, false},
        {"with a user that is no text", {KVATPField::UInt32(R::USERNAME, 8u)}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        R sent(static_cast<unsigned short>(30), static_cast<unsigned short>(2));
        for (const KVATPField& f : r.extra)
            sent << f;
        std::unique_ptr<R> in = RoundTrip<R>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.empty, in->IsEmpty());
    }
    // The two trading-session fields join into one id: EXT_TS_SESSIONID gives the first part,
    // 0x00010002, and TS_SESSIONID the second, 8.
    BuiltFrom<R> named({KVATPField::Byte(R::MSGTYPE, 8), KVATPField::String(R::USERNAME, "bob"),
                        KVATPField::String(R::SESSIONID, "S1"), KVATPField::UInt32(R::TS_ID, 4u),
                        KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 8u),
                        KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 0x00010002u)});
    EXPECT_EQ("bob", Str(named.GetUsername()));
    EXPECT_EQ("S1", Str(named.GetSessionId()));
    EXPECT_EQ(4u, named.GetTradingSystem());
    EXPECT_EQ(KVATPTSSessionId(0x00010002u, 8u), named.GetTradingSessionId());
}

TEST(RatifyMessage, ErrorSourceIsRebuiltWithoutChangingTheReply)
{
    std::unique_ptr<KVATPMessage> offending = Offending();
    KVATI_CMD_STATUS_DESC status{5, "bad"};
    R sent(&status, *offending);
    std::unique_ptr<R> error = RoundTrip<R>(sent);
    ASSERT_NE(nullptr, error);
    // With 500 here and 77 in the offender, a mix-up of the two numbers would show on either
    // message.
    error->SetSeqno(500);
    const unsigned char flags = error->GetFlags();

    // The caller owns the rebuilt message. Its type, sequence number and flags come from the
    // reply's own fields and its body from the echoed ones, so type 6, number 77 and flags 0x01
    // return although the reply itself has type 11 and number 500.
    std::unique_ptr<KVATPMessage> source(error->GetErrorSourceMessage());
    ASSERT_NE(nullptr, source);
    auto* disconnect = dynamic_cast<KVATPDisconnectMessage*>(source.get());
    ASSERT_NE(nullptr, disconnect);
    EXPECT_EQ(77u, disconnect->GetSeqno());
    EXPECT_EQ(0x01, disconnect->GetFlags());
    EXPECT_STREQ("S9", disconnect->GetSessionId());
    EXPECT_EQ(12u, disconnect->GetTradingSystemId());
    EXPECT_STREQ("why", disconnect->GetReason());
    // The reply is as it was.
    EXPECT_EQ(11, error->GetType());
    EXPECT_EQ(500u, error->GetSeqno());
    EXPECT_EQ(flags, error->GetFlags());
    EXPECT_EQ(11, error->GetSubType());

    // An error about a ratify rebuilds as a ratify.
    R heartbeat(static_cast<unsigned short>(30), static_cast<unsigned short>(2));
    // An error can be built without a status, and its source can be rebuilt from the unsent reply
    // as well as from a received one.
    R aboutRatify(nullptr, heartbeat);
    std::unique_ptr<KVATPMessage> ratify(aboutRatify.GetErrorSourceMessage());
    EXPECT_NE(nullptr, dynamic_cast<R*>(ratify.get()));

    // A heartbeat has no source to rebuild, so the call throws; the delete matters only if a
    // message is returned instead.
    const KVThrown e = ErrorOf([&] { delete heartbeat.GetErrorSourceMessage(); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20008, e.code);
    EXPECT_EQ(KVATUErr::ERROR, e.level);
    EXPECT_EQ("GetErrorSourceMessage() - only available for ratify error", e.text);
    EXPECT_EQ(11, heartbeat.GetType());
}

TEST(RatifyMessage, ErrorAboutATooLargeMessageIsRefused)
{
    KVATUByteStream big;
    // The field takes 2 bytes of id, 1 of type, 65520 of text and 1 ending zero: 65524. The kind,
    // sequence number, message id and flags listed in the error row above take 4 + 7 + 7 + 4 = 22
    // bytes. Together that would be 65546, past the 65535 that a 16-bit length can hold.
    const std::string text(65520, 'x');  // fits a body, not with the reply's own fields
    KVATPField::String(0xFF08, text.c_str()) >> big;
    std::unique_ptr<KVATPMessage> offending = ReceiveBody<KVATPMessage>(6, big);
    ASSERT_NE(nullptr, offending);
    ASSERT_EQ(65524, offending->GetDataSize());
    const KVThrown e = ErrorOf([&] { R error(nullptr, *offending); });
    EXPECT_EQ(10004, e.code) << e;
}

TEST(RatifyMessage, DescribesEachKind)
{
    KVATI_CMD_STATUS_DESC status{1, "s"};
    std::unique_ptr<KVATPMessage> offending = Offending();
    struct Row {
        const char* name;
        std::function<R*()> make;
        // Level 1 names the kind, and level 2 adds numbers for a ping, a heartbeat or an error.
        // The milliseconds follow the dot as a number padded on the right to four places, not as a
        // decimal fraction: 12 seconds and 5 milliseconds give "12.5" and three spaces.
        std::string level1, level2;
    } rows[] = {
        {"ping", [] { return new R(int32_t{12}, static_cast<unsigned short>(5)); }, "Ping", "Send Time 12.5   "},
        {"heartbeat", [] { return new R(static_cast<unsigned short>(30), static_cast<unsigned short>(3)); },
         "Heartbeat", "Interval 30 Count 3"},
        {"acknowledgement", [&] { return new R(R::ACK, 1, 0, &status); }, "Acknowledgement", "Acknowledgement"},
        {"negative acknowledgement", [&] { return new R(R::NACK, 1, 0, &status); }, "Negative Acknowledgement",
         "Negative Acknowledgement"},
        {"error", [&] { return new R(&status, *offending); }, "ERROR", "ERROR Message 6 Seqno 77"},
        {"other kind",
         [] {
             // The added kind byte 3 comes after the heartbeat's own 8, so the message is still
             // described as a heartbeat. When 3 is the first kind byte, as in the message after
             // the loop, the kind is unspecified.
             R* m = new R(static_cast<unsigned short>(1), static_cast<unsigned short>(1));
             KVATUByteStream b;
             KVATPField::Byte(R::MSGTYPE, 3) >> b;
             m->AddData(b);
             return m;
         },
         "Heartbeat", "Interval 1 Count 1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<R> sent(r.make());
        std::unique_ptr<R> in = RoundTrip<R>(*sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.level1, Describe(*in, KVATUMessage::Level1));
        EXPECT_EQ(r.level2, Describe(*in, KVATUMessage::Level2));
        EXPECT_EQ("", Describe(*in, KVATUMessage::Level3));
        EXPECT_EQ("Ratify", Describe(*in, KVATUMessage::Level0));
    }
    BuiltFrom<R> nothing({KVATPField::Byte(R::MSGTYPE, 3)});
    EXPECT_EQ("Not Specified", Describe(nothing, KVATUMessage::Level1));
    EXPECT_EQ("Not Specified", Describe(nothing, KVATUMessage::Level2));
}

TEST(RatifyMessage, AcknowledgementOfAnOrderNamesItsTrade)
{
    // Sub-type 2 marks the acknowledged message as an order. It has to follow the
    // acknowledgement's own kind byte, or 2 would be read as the kind of the message itself.
    const KVATPField subType = KVATPField::Byte(R::MSGTYPE, 2);
    struct Row {
        const char* name;
        R::AckType kind;
        // A trade is named when an echoed sub-type 2 comes with a trade id that is text; otherwise
        // the plain kind is described. With T1 and T2 in the body, the later one, T2, is named.
        std::vector<KVATPField> echoed;
        std::string level2;
    } rows[] = {
        {"order with trades, the last one named",
         R::NACK,
         {subType, KVATPField::String(R::TRADEID, "T1"), KVATPField::String(R::TRADEID, "T2")},
         "Negative Acknowledgement Of Trade T2"},
        {"order acknowledged", R::ACK, {subType, KVATPField::String(R::TRADEID, "T1")}, "Acknowledgement Of Trade T1"},
        {"order without a trade", R::NACK, {subType}, "Negative Acknowledgement"},
        {"trade id that is no text",
         R::NACK,
         {subType, KVATPField::UInt32(R::TRADEID, 5u)},
         "Negative Acknowledgement"},
        {"other sub-type",
         R::NACK,
         {KVATPField::Byte(R::MSGTYPE, 3), KVATPField::String(R::TRADEID, "T1")},
         "Negative Acknowledgement"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        R sent(r.kind, 3, 0, nullptr);
        for (const KVATPField& f : r.echoed)
            sent << f;
        std::unique_ptr<R> in = RoundTrip<R>(sent);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.level2, Describe(*in, KVATUMessage::Level2));
        // Reading the body again for the description leaves it as it was:
        // an appended field lands after the others and every one is read.
        const int before = in->GetNumFields();
        *in << KVATPField::String(R::SESSIONID, "S1");
        EXPECT_EQ(before + 1, in->GetNumFields());
        EXPECT_EQ(before + 1, static_cast<int>(BodyFields(*in).size()));
        EXPECT_EQ("S1", Str(in->GetSessionId()));
        EXPECT_EQ(3u, in->GetAckSeqno());
    }
}

TEST(RatifyMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    auto num = [](unsigned int v) { return std::to_string(v); };
    // These fields are read whatever the kind, so no kind byte is put in front. A row gives the
    // id, the accepted types, a getter and the text it yields when the field is absent or has
    // another type.
    const std::vector<KVDecodedField<R>> always = {
        {R::MSGTYPE, IntegerTypes(), [&](R& m) { return num(m.GetSubType()); }, "0"},
        {R::TS_ID, IntegerTypes(), [&](R& m) { return num(m.GetTradingSystem()); }, "0"},
        {KVATPTSSessionId::TS_SESSIONID, IntegerTypes(), [](R& m) { return m.GetTradingSessionId().AsString().std(); },
         "0:0"},
        {KVATPTSSessionId::EXT_TS_SESSIONID, IntegerTypes(),
         [](R& m) { return m.GetTradingSessionId().AsString().std(); }, "0:0"},
        {R::USERNAME, {KVATUField::String}, [](R& m) { return Str(m.GetUsername()); }, "<null>"},
        {R::SESSIONID, {KVATUField::String}, [](R& m) { return Str(m.GetSessionId()); }, "<null>"},
    };
    ExpectWrongTypesReadAsAbsent<R>(11, always);
    // The kind byte ACK goes first, which makes a following MSGTYPE the acknowledged sub-type. The
    // ping's times are in this table because an acknowledgement may echo a ping.
    const std::vector<KVDecodedField<R>> acknowledged = {
        {R::MSGTYPE, IntegerTypes(), [&](R& m) { return num(m.GetAckSubType()); }, "0"},
        {R::SEQNO, IntegerTypes(), [&](R& m) { return num(m.GetAckSeqno()); }, "0"},
        {R::CMD, IntegerTypes(), [&](R& m) { return num(m.GetCmd()); }, "0"},
        {R::CMDSTATUS, IntegerTypes(), [](R& m) { return std::to_string(m.GetCmdStatus()->status); }, "0"},
        {R::STATUSTEXT, {KVATUField::String}, [](R& m) { return Str(m.GetCmdStatus()->text); }, "<null>"},
        {R::SENDTIME, IntegerTypes(), [](R& m) { return std::to_string(m.GetSendTime()); }, "0"},
        {R::MILLISECS, IntegerTypes(), [&](R& m) { return num(m.GetMilliSeconds()); }, "0"},
    };
    ExpectWrongTypesReadAsAbsent<R>(11, acknowledged, {KVATPField::Byte(R::MSGTYPE, R::ACK)});
    // Without a readable miss count a heartbeat falls back to 2, so a wrong type gives 2 and not
    // 0; the interval has no such default.
    const std::vector<KVDecodedField<R>> heartbeat = {
        {R::INTERVAL, IntegerTypes(), [&](R& m) { return num(m.GetHeartbeatInterval()); }, "0"},
        {R::HEARTBEAT_MISS_COUNT, IntegerTypes(), [&](R& m) { return num(m.GetHeartbeatMissCount()); }, "2"},
    };
    ExpectWrongTypesReadAsAbsent<R>(11, heartbeat, {KVATPField::Byte(R::MSGTYPE, R::HEARTBEAT)});
    // A message type is read only from a 16- or 32-bit number.
    const std::vector<KVDecodedField<R>> error = {
        {R::MSGID, {3, 4, 5, 6, 7}, [&](R& m) { return num(m.GetErrorId()); }, "0"},
        {R::SEQNO, IntegerTypes(), [&](R& m) { return num(m.GetErrorSeqno()); }, "0"},
    };
    ExpectWrongTypesReadAsAbsent<R>(11, error, {KVATPField::Byte(R::MSGTYPE, R::ERROR_REPLY)});
}

TEST(RatifyMessage, DamagedFramesAreSafe)
{
    std::unique_ptr<KVATPMessage> offending = Offending();
    KVATI_CMD_STATUS_DESC status{5, "bad"};
    R error(&status, *offending);
    error << KVATPField::String(R::USERNAME, "bob");
    // The results are thrown away: the calls just have to come back for a damaged frame. Only
    // rebuilding the source is allowed to throw, since damage can turn the kind into something
    // other than an error, and then a KVATUException is the one accepted outcome.
    ExpectDamagedFramesAreSafe<R>(FrameOf(error), [](R& m) {
        DecodedOf(m);
        m.IsEmpty();
        Str(m.GetUsername());
        Str(m.GetSessionId());
        DescribeAtEveryLevel(m);
        try {
            delete m.GetErrorSourceMessage();
        } catch (const KVATUException&) {
        }
    });
}
