/*
 * Checks the two layouts of a trade message: one order written flat into the body, or a group
 * nested as lists inside a single ORDER_GROUP field. Bodies are compared with what the order
 * records pack by themselves, then received again through RoundTrip or built field by field and
 * passed to ReceiveBody. Decoded messages are reduced to a Snapshot string, so that layouts and
 * repeated decodings can be compared in one step. The tests also settle which trading system,
 * session and user name belong to the message and which to its orders.
 */
#include "protocol/trading/trade_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/notify_samples.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"
#include "support/routing_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KVATPTradeMessage T;
typedef KVATPRoutableMessage R;
typedef KVATPOrderDescInfo O;
typedef KVATPOrderGroupDescInfo G;

enum : uint8_t {
    U8 = KVATUField::Byte,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TEXT = KVATUField::String,
    LIST = KVATUField::ByteStream
};

const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);
constexpr unsigned int kPostTrade = 44;  // the API's post-trade request
constexpr unsigned int kAccepted = 152;  // "Post Trade Accepted"
constexpr unsigned int kGroupAccepted = 164;

// Gives the body as id, wire type and text in the order written, so a comparison covers order as
// well as values.
std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// What a record writes for a trade confirmation, flat.
std::vector<KVWritten> Packed(const KVATI_ORDER_DESC& order)
{
    // The fields an order writes depend on the command handed to pack, so the expectation uses the
    // same constant as the message, not the message's own command.
    return Written([&](KVATUByteStream& s) { O(order).pack(s, T::PACKED_AS_COMMAND); });
}

const std::vector<KVWritten> kRequestHead = KVSessionHead(1);
// Answers start with the trading system, route type and destination and have no session fields;
// destination 1 stands for ALL_USERS, and USER_LIST gives 2.
const std::vector<KVWritten> kAnswerHead = {{R::TS_ID, U32, "7"}, {R::ROUTE_TYPE, U8, "2"}, {R::DESTINATION, U8, "1"}};

// The orders of three legs, their texts kept alive here.
struct Legs {
    KVATI_ORDER_DESC orders[3] = {KVNotifySamples::Trade("A", "T1"), KVNotifySamples::Trade("B", "T2"),
                                  KVNotifySamples::Trade("C", "T3")};
    // The group points into the orders array of the same object, so a copied Legs would still
    // refer to the original's orders. The 3 must match the array's length.
    KVATI_ORDER_GROUP_DESC group = {3, orders};
};

// Gives for example UST5Y/T9/100.500000/5.000000/2.000000/4/ts7. The doubles have six decimals
// from std::to_string, and a null text shows as <null>, which keeps it apart from an empty one.
std::string Summary(const KVATI_ORDER_DESC& o)
{
    return TextOrNull(o.instrument) + "/" + TextOrNull(o.tradeId) + "/" + std::to_string(o.price) + "/" +
           std::to_string(o.size) + "/" + std::to_string(o.tradeSize) + "/" + std::to_string(o.indicator) + "/ts" +
           std::to_string(o.tradingSystemId);
}

// Joins command, status, the single order and then the group's orders, so one string comparison
// covers both layouts. A message without a group ends after the single order.
std::string Snapshot(T& m)
{
    std::string s = std::to_string(m.GetCmd()) + "|" + std::to_string(m.GetCmdStatus().getState()) + ":" +
                    m.GetCmdStatus().getText().c_str() + "|" + Summary(m.GetOrder().getOrder());
    for (unsigned int i = 0; i < m.GetOrderGroup().numOrders(); ++i)
        s += "|" + Summary(m.GetOrderGroup().orderAt(i)->getOrder());
    return s;
}

}  // namespace

TEST(TradeMessage, OneOrderIsPackedFlatAsATradeConfirmation)
{
    const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    const O record(order);
    const T request(kPostTrade, 7, "S1", kTs, record);
    // The message type 44 has the same number as the kPostTrade command, but they are separate:
    // the group request further down has command 48.
    EXPECT_EQ(44, request.GetType());
    EXPECT_EQ(R::ROUTABLE, request.GetFlags() & R::ROUTABLE);
    // The order's fields follow the command directly, with no ORDER field around them.
    EXPECT_EQ(KVJoined(KVJoined(kRequestHead, {{R::CMD, U32, "44"}}), Packed(order)), Body(request));

    // An answer's own command does not change the order's fields.
    const T answer(kAccepted, 7, KVATPStatusInfo(0, "ok"), record, R::ALL_USERS);
    EXPECT_EQ(KVJoined(KVJoined(kAnswerHead, {{R::CMD, U32, "152"},
                                              {KVATPStatusInfo::CMDSTATUS, I32, "0"},
                                              {KVATPStatusInfo::STATUSTEXT, TEXT, "ok"}}),
                       Packed(order)),
              Body(answer));
    // Shows that the check above means something: packed under kAccepted the same order gives
    // other fields, so an answer that passed on its own command would fail.
    EXPECT_NE(Packed(order), Written([&](KVATUByteStream& s) { O(order).pack(s, kAccepted); }));

    // A null session id is refused with 20006 when a request is built.
    const KVThrown e = ErrorOf([&] { T none(kPostTrade, 7, nullptr, kTs, record); });
    EXPECT_EQ(20006, e.code);
}

TEST(TradeMessage, AGroupIsOneOrderGroupOfOrderLists)
{
    Legs legs;
    const G group(legs.group);
    const T request(48, 7, "S1", kTs, group);
    const std::vector<KVWritten> body = Body(request);
    // After the head come just the command and one ORDER_GROUP, however many orders there are; {3}
    // is the text for a list of three nested fields.
    ASSERT_EQ(kRequestHead.size() + 2, body.size());
    EXPECT_EQ(KVJoined(kRequestHead, {{R::CMD, U32, "48"}, {G::ORDER_GROUP, LIST, "{3}"}}), body);

    // The request is const, so the fields are walked on a copy of its stream.
    KVATUByteStream copy(request.GetByteStream());
    const std::vector<KVATPField> fields = FieldsOf(copy);
    const std::vector<KVWritten> orders = NestedWritten(fields.back());
    ASSERT_EQ(3u, orders.size());
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_EQ(G::ORDER, orders[i].id);
        EXPECT_EQ(LIST, orders[i].type);
    }
    // The nested orders must be what the group record packs by itself under the same constant, not
    // under the message's command 48.
    KVATUByteStream nested;
    group.pack(nested, T::PACKED_AS_COMMAND);
    EXPECT_EQ(WrittenOf(nested), orders);

    // A default status writes its code 0 and no text field, so ORDER_GROUP follows CMDSTATUS at
    // once.
    const T answer(kGroupAccepted, 7, KVATPStatusInfo(), group, R::USER_LIST);
    EXPECT_EQ(KVJoined({{R::TS_ID, U32, "7"}, {R::ROUTE_TYPE, U8, "2"}, {R::DESTINATION, U8, "2"}},
                       {{R::CMD, U32, "164"}, {KVATPStatusInfo::CMDSTATUS, I32, "0"}, {G::ORDER_GROUP, LIST, "{3}"}}),
              Body(answer));
}

TEST(TradeMessage, AFlatOrderAndAWrappedOneDecodeAlike)
{
    const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    T flat(kAccepted, 7, KVATPStatusInfo(1, "text"), O(order), R::ALL_USERS);
    std::unique_ptr<T> fromFlat = RoundTrip<T>(flat);
    ASSERT_NE(nullptr, fromFlat);

    // Built by hand because the constructors write a single order flat. It leaves out the route
    // type and destination, which the snapshot does not read.
    KVATUByteStream body;
    KVATPField::UInt32(R::TS_ID, 7u) >> body;
    KVATPField::UInt32(R::CMD, kAccepted) >> body;
    KVATPStatusInfo(1, "text").pack(body);
    // The order goes into a stream of its own first, which then becomes the content of one ORDER
    // field.
    KVATUByteStream orderFields;
    O(order).pack(orderFields, T::PACKED_AS_COMMAND);
    KVATPField(G::ORDER, orderFields, KVATUField::NotCompressed) >> body;
    std::unique_ptr<T> fromList = ReceiveBody<T>(T::MESSAGE_TYPE, body, R::ROUTABLE);
    ASSERT_NE(nullptr, fromList);

    // The parts are command 152, status 1 with its text, then the order; the trailing ts7 is the
    // message's trading system.
    EXPECT_EQ("152|1:text|UST5Y/T9/100.500000/5.000000/2.000000/4/ts7", Snapshot(*fromFlat));
    EXPECT_EQ(Snapshot(*fromFlat), Snapshot(*fromList));
    // A flat order fills GetOrder and is not counted as a group of one.
    EXPECT_EQ(0u, fromFlat->GetOrderGroup().numOrders());
}

TEST(TradeMessage, EveryOrderOfAGroupHasTheMessagesTradingSystem)
{
    // The legs name trading systems of their own inside their lists.
    KVATUByteStream orders;
    // Each leg carries 99, so an order that kept its own trading system would differ from the
    // message's 7.
    for (const char* name : {"A", "B", "C"}) {
        KVATUByteStream leg;
        KVATPField::String(O::INSTNAME, name) >> leg;
        KVATPField::UInt32(R::TS_ID, 99u) >> leg;
        KVATPField(G::ORDER, leg, KVATUField::NotCompressed) >> orders;
    }
    KVATUByteStream body;
    KVATPField(G::ORDER_GROUP, orders, KVATUField::NotCompressed) >> body;
    // TS_ID is placed after the group on purpose: the orders come first in the body, so the value
    // has to reach them although it is read later.
    KVATPField::UInt32(R::TS_ID, 7u) >> body;
    std::unique_ptr<T> m = ReceiveBody<T>(T::MESSAGE_TYPE, body, R::ROUTABLE);
    ASSERT_EQ(3u, m->GetOrderGroup().numOrders());
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(7u, m->GetOrderGroup().orderAt(i)->getOrder().tradingSystemId) << i;
    EXPECT_EQ(7u, m->GetTsId());

    // Decode, append, decode again: still three orders.
    const std::string first = Snapshot(*m);
    *m << KVATPField::UInt32(0x7A01, 1u);
    // The append forces a new decode, and the whole snapshot has to match, not just the count.
    EXPECT_EQ(first, Snapshot(*m));
    m->GetFieldData();
    EXPECT_EQ(first, Snapshot(*m));
    // Orders added to those of an earlier decode would give six or more here.
    EXPECT_EQ(3u, m->GetOrderGroup().numOrders());
}

TEST(TradeMessage, RoutingFieldsGoToTheRoutableBaseWhateverTheOrderInformation)
{
    // A CDS order information takes any nested field offered to it.
    KVATUByteStream routes;
    kTs.Serialise(routes);
    KVATUByteStream body;
    // The order information type comes first, so the order already has its CDS information when
    // the nested session list arrives and could be taken by it.
    KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_CDS_TRADE) >> body;
    KVATPField(R::TS_SESSION_LIST, routes, KVATUField::NotCompressed) >> body;
    KVATPField::String(R::SESSIONID, "S1") >> body;
    // Uses the order's USERNAME id, not the message's, which is why GetUsername stays null below.
    KVATPField::String(O::USERNAME, "trader") >> body;
    std::unique_ptr<T> m = ReceiveBody<T>(T::MESSAGE_TYPE, body, R::ROUTABLE);
    // One destination must exist before index 0 is read.
    ASSERT_EQ(1u, m->GetNumDestinations());
    EXPECT_TRUE(m->GetTsSessionId(0u) == kTs);
    EXPECT_STREQ("S1", m->GetSessionId());
    // The user name stays the order's.
    EXPECT_STREQ("trader", m->GetOrder().getOrder().userName);
    EXPECT_EQ(nullptr, m->GetUsername());
}

TEST(TradeMessage, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // ORDER and ORDER_GROUP count just as nested lists. In another wire type the order keeps a
    // null user name and the group stays empty.
    const std::vector<KVDecodedField<T>> fields = {
        {R::CMD, {3, 4, 5, 6, 7}, [](T& m) { return std::to_string(m.GetCmd()); }, "0"},
        {G::ORDER,
         {KVATUField::ByteStream},
         [](T& m) { return TextOrNull(m.GetOrder().getOrder().userName); },
         "<null>"},
        {G::ORDER_GROUP,
         {KVATUField::ByteStream},
         [](T& m) { return std::to_string(m.GetOrderGroup().numOrders()); },
         "0"},
    };
    ExpectWrongTypesReadAsAbsent<T>(T::MESSAGE_TYPE, fields);
}

TEST(TradeMessage, DamagedBodiesAreSafe)
{
    Legs legs;
    // Set before the group record is built from it, so that the sent orders do not all hold the
    // same set of texts.
    legs.orders[1].userName = "user";
    T group(kGroupAccepted, 7, KVATPStatusInfo(2, "why"), G(legs.group), R::ALL_USERS);
    T one(kAccepted, 7, KVATPStatusInfo(), O(legs.orders[0]), R::ALL_USERS);
    // Runs both layouts, the nested group and the flat order, since they are decoded along
    // different paths.
    for (T* sent : {&group, &one}) {
        ExpectDamagedFramesAreSafe<T>(FrameOf(*sent), [](T& in) {
            (void)Snapshot(in);
            (void)in.GetOrderGroup().getOrderGroupAsStruct();
            DescribeAtEveryLevel(in);
        });
    }
}

TEST(TradeMessage, DescribesItsCommandAndStatus)
{
    const KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    T answer(kAccepted, 7, KVATPStatusInfo(0, "fine"), O(order), R::ALL_USERS);
    // The same command as the answer, sent as a request. In "TS Post Post Trade Accepted" the
    // first Post comes from the route, the second from the command's name.
    T request(kAccepted, 7, "S1", kTs, O(order));
    KVATUByteStream body;
    // The command is a known one, yet with route type 5 its name does not appear at Level1 or
    // Level2.
    KVATPField::UInt32(R::CMD, kAccepted) >> body;
    KVATPField::Byte(R::ROUTE_TYPE, 5) >> body;
    std::unique_ptr<T> odd = ReceiveBody<T>(T::MESSAGE_TYPE, body, R::ROUTABLE);
    const std::string status = KVATPStatusInfo(0, "fine").asString().c_str();
    ExpectDescriptions({
        {&answer, KVATUMessage::Level1, "TS Notify Post Trade Accepted"},
        {&answer, KVATUMessage::Level2, "TS Notify All Users Post Trade Accepted " + status},
        {&request, KVATUMessage::Level1, "TS Post Post Trade Accepted"},
        {odd.get(), KVATUMessage::Level1, "SM Post [Unexpected route type]"},
        {odd.get(), KVATUMessage::Level2, "SM Post [Unexpected route type]"},
        {&answer, KVATUMessage::Level0, "Trade"},
    });
    // The qualified call bypasses the override, so this shows that Level3 gives the base class
    // text unchanged.
    EXPECT_EQ(std::string(answer.KVATPRoutableMessage::Describe(KVATUMessage::Level3).c_str()),
              answer.Describe(KVATUMessage::Level3).c_str());
}

TEST(TradeMessage, CreatesOnlyItsOwnType)
{
    std::unique_ptr<KVATUMessage> own(T::CreateInstance(44));
    ASSERT_NE(nullptr, dynamic_cast<T*>(own.get()));
    // The unique_ptr takes the instance if none is refused, so a failing test does not leak.
    const KVThrown e = ErrorOf([] { std::unique_ptr<KVATUMessage> m(T::CreateInstance(43)); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(20002, e.code);
    EXPECT_EQ(KVATUErr::ERROR, e.level);
    EXPECT_EQ("Invalid message type [43] Expecting [44]", e.text);
}
