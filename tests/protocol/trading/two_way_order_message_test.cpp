/*
 * Checks two-way order messages in their request and answer forms: the body each writes, what a
 * receiver decodes from it, and the descriptions. The order's fields lie flat in the body after
 * the command, or after the status in an answer. On receipt the order takes the message's trading
 * system, which it does not carry itself. Order() supplies the sample records and Snapshot() the
 * one-line view used to compare decodings.
 */
#include "protocol/trading/two_way_order_message.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"
#include "support/routing_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATP2WayOrderMessage M;
typedef KVATP2WayOrder O;
typedef KVATPRoutableMessage R;

enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

// Fields not set here stay zero. The trading system is one of them, so a 7 found after decoding
// can come just from the message. In the descriptions below, side 1 reads Better Buyer and side 2
// Better Seller.
O Order(const char* name, uint16_t preferredSide)
{
    KVATI_2WAY_ORDER_DESC d = {};
    d.instrument = name;
    d.priceSpread = 0.5;
    d.preferredSide = preferredSide;
    d.propagation = 1;
    d.bidSize = 10.0;
    d.askSize = 20.0;
    d.maxSpread = 2.0;
    d.orderId = 42;
    return O(d);
}

// What Order("ABC", 2) writes. The bid id, left at zero, has no entry here, and neither has a
// trading system of the order's own.
const std::vector<KVWritten> kOrderFields = {{O::INSTNAME, TEXT, "ABC"},    {O::PRICE_SPREAD, DEC, "0.5"},
                                             {O::PREFERRED_SIDE, U16, "2"}, {O::PROPAGATION_PREF, U16, "1"},
                                             {O::BID_SIZE, DEC, "10"},      {O::ASK_SIZE, DEC, "20"},
                                             {O::MAX_SPREAD, DEC, "2"},     {O::ID, U32, "42"}};

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// Prints the order's trading system beside the message's, as in ts 7/7, so a difference between
// them shows at once. The order's own description closes the line.
std::string Snapshot(M& m)
{
    const KVATI_2WAY_ORDER_DESC& o = m.GetOrder()->getOrder();
    return std::to_string(m.GetCmd()) + "|" + std::to_string(m.GetStatus()->getState()) + ":" +
           m.GetStatus()->getText().c_str() + "|" + TextOrNull(o.instrument) + "|ts " +
           std::to_string(o.tradingSystemId) + "/" + std::to_string(m.GetTsId()) + "|id " + std::to_string(o.orderId) +
           "|" + m.GetOrder()->describe().c_str();
}

}  // namespace

TEST(TwoWayOrderMessage, GoldenRequestAndAnswer)
{
    const M request(66, "S1", kTs, 7, Order("ABC", 2));
    EXPECT_EQ(59, request.GetType());
    EXPECT_EQ(R::ROUTABLE, request.GetFlags() & R::ROUTABLE);
    // The session head takes 1 for requests and 2 for answers; the rest of a request is the
    // command and the flat order.
    EXPECT_EQ(KVJoined(KVJoined(KVSessionHead(1), {{R::CMD, U32, "66"}}), kOrderFields), Body(request));

    const M answer(223, KVATPStatusInfo(5, "refused"), "S1", kTs, 7, Order("ABC", 2));
    // The status stands between the command and the order, and an answer keeps the session fields
    // too.
    EXPECT_EQ(KVJoined(KVJoined(KVSessionHead(2), {{R::CMD, U32, "223"},
                                                   {KVATPStatusInfo::CMDSTATUS, I32, "5"},
                                                   {KVATPStatusInfo::STATUSTEXT, TEXT, "refused"}}),
                       kOrderFields),
              Body(answer));

    // A default status still writes code 0 but no STATUSTEXT, so the order follows one field
    // earlier than above.
    const M accepted(222, KVATPStatusInfo(), "S1", kTs, 7, Order("ABC", 2));
    EXPECT_EQ(KVJoined(KVJoined(KVSessionHead(2), {{R::CMD, U32, "222"}, {KVATPStatusInfo::CMDSTATUS, I32, "0"}}),
                       kOrderFields),
              Body(accepted));

    // The session id is mandatory: null is refused with 20006.
    const KVThrown e = ErrorOf([] { M none(66, nullptr, kTs, 7, Order("ABC", 2)); });
    EXPECT_TRUE(e.thrown);
    EXPECT_EQ(20006, e.code);
}

TEST(TwoWayOrderMessage, ReceivedMessagesGiveTheOrderWithTheMessagesTradingSystem)
{
    M answer(222, KVATPStatusInfo(0, "done"), "S1", kTs, 7, Order("ABC", 2));
    std::unique_ptr<M> in = RoundTrip<M>(answer);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("222|0:done|ABC|ts 7/7|id 42|ABC [0.5:Better Seller]", Snapshot(*in));
    EXPECT_STREQ("S1", in->GetOmbxSessionId());

    // The order outlives the message as a copy of its own.
    const O kept(*in->GetOrder());
    // Destroying the message ends the life of its decoded order, so the text read below must
    // belong to the copy.
    in.reset();
    EXPECT_STREQ("ABC", kept.getOrder().instrument);
    EXPECT_EQ(7u, kept.getOrder().tradingSystemId);

    // An empty instrument name comes back as an empty text; a null would show as <null>. A request
    // has no status, so it reads as 0 with no text.
    M request(67, "S1", kTs, 7, Order("", 1));
    std::unique_ptr<M> req = RoundTrip<M>(request);
    EXPECT_EQ("67|0:||ts 7/7|id 42| [0.5:Better Buyer]", Snapshot(*req));
}

TEST(TwoWayOrderMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // Each row pairs a field with its accepted wire types and the value that shows it as absent.
    // The status text may arrive as a String or as a Buffer, while the instrument name accepts
    // just a String.
    const std::vector<KVDecodedField<M>> fields = {
        {R::CMD, IntegerTypes(), [](M& m) { return std::to_string(m.GetCmd()); }, "0"},
        {O::INSTNAME,
         {KVATUField::String},
         [](M& m) { return TextOrNull(m.GetOrder()->getOrder().instrument); },
         "<null>"},
        {O::PRICE_SPREAD,
         {KVATUField::Decimal},
         [](M& m) { return std::to_string(m.GetOrder()->getOrder().priceSpread); },
         std::to_string(0.0)},
        {O::BID_ID, IntegerTypes(), [](M& m) { return std::to_string(m.GetOrder()->getOrder().bidId); }, "0"},
        {KVATPStatusInfo::STATUSTEXT,
         {KVATUField::String, KVATUField::Buffer},
         [](M& m) { return std::string(m.GetStatus()->getText().c_str()); },
         ""},
    };
    ExpectWrongTypesReadAsAbsent<M>(M::MESSAGE_TYPE, fields);
}

TEST(TwoWayOrderMessage, DecodingTwiceGivesTheSameValues)
{
    M answer(230, KVATPStatusInfo(0, "changed"), "S1", kTs, 7, Order("ABC", 1));
    std::unique_ptr<M> m = RoundTrip<M>(answer);
    const std::string first = Snapshot(*m);
    // Repeats the decode on an unchanged body; the append below then covers a changed one.
    m->GetFieldData();
    EXPECT_EQ(first, Snapshot(*m));
    *m << KVATPField::UInt32(0x7A01, 1u);  // frees what was decoded
    EXPECT_EQ(first, Snapshot(*m));
}

TEST(TwoWayOrderMessage, DamagedBodiesAreSafe)
{
    M answer(222, KVATPStatusInfo(3, "text"), "S1", kTs, 7, Order("ABC", 2));
    // Snapshot reads the order, its texts and the status, and the descriptions cover the
    // formatting of whatever was decoded.
    ExpectDamagedFramesAreSafe<M>(FrameOf(answer), [](M& m) {
        (void)Snapshot(m);
        DescribeAtEveryLevel(m);
    });
}

TEST(TwoWayOrderMessage, DescribesItsCommandAndOrder)
{
    M request(66, "S1", kTs, 7, Order("ABC", 1));
    M sent(222, KVATPStatusInfo(), "S1", kTs, 7, Order("ABC", 2));
    // The answer is described after a round trip and the request as built, so both sent and
    // received messages are covered.
    std::unique_ptr<M> answer = RoundTrip<M>(sent);
    KVATUByteStream body;
    // Command 222 is known, but route type 5 makes the description leave its name out.
    KVATPField::UInt32(R::CMD, 222u) >> body;
    KVATPField::Byte(R::ROUTE_TYPE, 5) >> body;
    std::unique_ptr<M> odd = ReceiveBody<M>(M::MESSAGE_TYPE, body);
    // A body with no fields at all still has to yield a description.
    std::unique_ptr<M> empty = ReceiveBody<M>(M::MESSAGE_TYPE, KVATUByteStream());
    // Level1 adds the order to the command name, Level2 the session instead. The odd message has
    // no instrument, so two blanks precede [0:Undefined], and no session, so it reads unknown. For
    // the empty body the text ends after the route phrase.
    ExpectDescriptions({
        {&request, KVATUMessage::Level1, "Create 2-way order ABC [0.5:Better Buyer]"},
        {&request, KVATUMessage::Level2, "Create 2-way order Session S1"},
        {answer.get(), KVATUMessage::Level1, "Create 2-way order accepted ABC [0.5:Better Seller]"},
        {answer.get(), KVATUMessage::Level2, "Create 2-way order accepted Session S1"},
        {odd.get(), KVATUMessage::Level1, "Unexpected route type  [0:Undefined]"},
        {odd.get(), KVATUMessage::Level2, " Session unknown"},
        {empty.get(), KVATUMessage::Level1, "Unexpected route type"},
        {odd.get(), KVATUMessage::Level0, "2-Way Order"},
    });
}

TEST(TwoWayOrderMessage, CreatesOnlyItsOwnType)
{
    std::unique_ptr<KVATUMessage> own(M::CreateInstance(59));
    ASSERT_NE(nullptr, dynamic_cast<M*>(own.get()));
    EXPECT_EQ(59, own->GetType());
    // The result is held in a unique_ptr, so an instance created against expectation is released.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(M::CreateInstance(58)); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ("Invalid message type [58] Expecting [59]", e.text);
}
