/*
 * Covers a trade confirmation from its own fields on the wire to the order and notify message it
 * can refer to. Some getters answer from the order set with setOrder and fall back to defaults
 * without one, and two of the setters write through to that order. A confirmation either borrows
 * its order or, after cloneNotifyMessage, holds a message clone that keeps the order usable once
 * the source is gone. The remaining tests pin the one-line printout and the view handed to
 * applications.
 */
#include "protocol/trading-data/trade_confirm_info.h"

#include "protocol/trading/notify_message.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

typedef KVATPTradeConfirmInfo C;

namespace {

std::string Printed(const C& c)
{
    std::ostringstream os;
    os << c;
    return os.str();
}

}  // namespace

TEST(TradeConfirmInfo, AClearedConfirmationPacksItsDefaults)
{
    C c;
    c.setAccountNumber(5);
    c.setKVID("kv");
    // The two values set before must be gone afterwards. Trade status, clearance state and size
    // multiplier go back to 1, while the other numbers go to 0 and the texts to empty; all
    // fourteen fields are still packed.
    c.clear();
    EXPECT_EQ((std::vector<KVWritten>{{C::ATF_ACCOUNT_NUMBER, KVATUField::UInt32, "0"},
                                      {C::ATF_ROOM_ID, KVATUField::UInt32, "0"},
                                      {C::ATF_LEGAL_ENTITY_ID, KVATUField::UInt32, "0"},
                                      {C::ATF_LEGAL_ENTITY_NAME, KVATUField::String, ""},
                                      {C::ATF_TRADE_STATUS, KVATUField::UInt16, "1"},
                                      {C::CLEARANCE_STATE, KVATUField::UInt16, "1"},
                                      {C::ATF_SIZE_MULTIPLIER, KVATUField::Decimal, "1"},
                                      {C::TRADE_REF, KVATUField::String, ""},
                                      {C::ATF_TRADE_GROUP_REFERENCE, KVATUField::String, ""},
                                      {C::ATF_KV_ID, KVATUField::String, ""},
                                      {C::ATF_PRICE_TYPE, KVATUField::UInt32, "0"},
                                      {C::ATF_SETTLE_PRICE_TYPE, KVATUField::UInt32, "0"},
                                      {C::ATF_HVY_PARENT_REF, KVATUField::String, ""},
                                      {C::ATF_HVY_CHILD_REF, KVATUField::String, ""}}),
              Written([&](KVATUByteStream& s) { c.pack(s); }));
}

TEST(TradeConfirmInfo, DecodesItsThirteenFields)
{
    C sent;
    sent.setAccountNumber(11);
    sent.setRoomId(12);
    sent.setLegalEntityName("bank");
    sent.setTradeStatus(3);
    sent.setClearanceState(2);
    sent.setSizeMultiplier(2.5);
    sent.setTradeReference("not decoded");
    sent.setTradeGroupReference("group");
    sent.setKVID("kv");
    sent.setPriceType(4);
    sent.setSettlePriceType(5);
    sent.setHVYParentRef("parent");
    sent.setHVYChildRef("child");
    const std::unique_ptr<KVReceivedFields> received = KVReceivedFields::Of([&](KVATUByteStream& s) {
        sent.pack(s);
        // Follows the zero that pack already wrote for this id, so the later field wins. The value
        // needs 17 bits and the getter returns the low 16: 0x12345 becomes 0x2345.
        KVATPField::UInt32(C::ATF_LEGAL_ENTITY_ID, 0x12345u) >> s;
    });
    C back;
    // pack writes 14 fields and the extra one makes 15; refusing TRADE_REF leaves 14 decoded.
    EXPECT_EQ(14u, received->decodeInto(back));  // all but TRADE_REF, and the extra id
    EXPECT_EQ(11u, back.getAccountNumber());
    EXPECT_EQ(12u, back.getRoomId());
    EXPECT_EQ(0x2345u, back.getLegalEntityId());
    EXPECT_STREQ("bank", back.getLegalEntityName().c_str());
    EXPECT_EQ(3u, back.getTradeStatus());
    EXPECT_EQ(2u, back.getClearanceState());
    EXPECT_EQ(2.5, back.getSizeMultiplier());
    EXPECT_STREQ("", back.getTradeReference().c_str());
    EXPECT_STREQ("group", back.getTradeGroupReference().c_str());
    EXPECT_STREQ("kv", back.getKVID().c_str());
    EXPECT_EQ(5u, back.getSettlePriceType());
    EXPECT_STREQ("child", back.getHVYChildRef().c_str());

    // A text that is not a String is the empty text; other ids are refused.
    EXPECT_TRUE(back.decode(KVATPField::UInt32(C::ATF_KV_ID, 7u)));
    EXPECT_STREQ("", back.getKVID().c_str());
    EXPECT_FALSE(back.decode(KVATPField::String(C::TRADE_REF, "ref")));
    EXPECT_FALSE(back.decode(KVATPField::UInt32(0xFF05, 1u)));
    // IsConfirmField agrees with decode: TRADE_REF is packed by a confirmation but is not one of
    // the fields it reads.
    EXPECT_TRUE(C::IsConfirmField(C::ATF_ROOM_ID));
    EXPECT_FALSE(C::IsConfirmField(C::TRADE_REF));
    EXPECT_FALSE(C::IsConfirmField(0));
}

TEST(TradeConfirmInfo, TheOrderLendsItsValues)
{
    C c;
    // Without an order the record version is 1 and the deal structure 0.
    EXPECT_EQ(1u, c.getRecordVersion());
    EXPECT_EQ(0u, c.getDealStructure());
    c.setCheckoutPermissions(7);  // no order: nothing to change
    c.ResetOrderAltPrice1(true);

    KVATI_ORDER_DESC order{};
    order.tradeVersion = 3;
    order.dealStructure = 4;
    order.tradeType = 5;
    order.pricingMethod = 6;
    order.altPrice1 = 1.5;
    order.clientCheckoutFlags = 0x8;
    c.setTradeReference("old");
    // The confirmation keeps the pointer, so the order must live as long as it is used through c.
    // The call also takes the trade reference from the order, replacing "old" even when the order
    // has none.
    c.setOrder(&order);
    EXPECT_TRUE(c.hasOrderStruct());
    EXPECT_STREQ("", c.getTradeReference().c_str());  // the order has none
    EXPECT_EQ(3u, c.getRecordVersion());
    EXPECT_EQ(6u, c.getPricingMethod());
    // With false the call leaves the price alone; with true it sets the price in the caller's own
    // struct to 0.
    c.ResetOrderAltPrice1(false);
    EXPECT_EQ(1.5, order.altPrice1);
    c.ResetOrderAltPrice1(true);
    EXPECT_EQ(0.0, order.altPrice1);
    c.setCheckoutPermissions(0x3);
    // The permissions are added to the flags already there: 0x8 | 0x3 = 0xB.
    EXPECT_EQ(0xBu, order.clientCheckoutFlags);
    order.tradeReference = "R1";
    // Setting the same order again picks up the reference it has gained since.
    c.setOrder(&order);
    EXPECT_STREQ("R1", c.getTradeReference().c_str());
}

TEST(TradeConfirmInfo, PrintsItsValuesOnOneLine)
{
    KVATI_ORDER_DESC order{};
    order.tradeVersion = 3;
    C c;
    c.setOrder(&order);
    c.setAccountNumber(7);
    c.setLegalEntityName("bank");
    c.setTradeStatus(2);
    c.setSizeMultiplier(1.5);
    const std::string printed = Printed(c);
    // Position 0 means that the printout begins with this text. It stops at the opening bracket of
    // the trade status, so how the status itself is shown is left open.
    EXPECT_EQ(0u, printed.find("Account Number\t[7]Room Id\t\t[0]Legal Entity Id\t[0]Legal Entity Name\t[bank]"
                               "Trade Status\t["));
    // The record version printed is the confirmation's own, not the order's.
    EXPECT_NE(std::string::npos, printed.find("]Record Version\t[1]Size Multiplier\t[1.5]Trade Reference\t[]"));
    EXPECT_NE(std::string::npos, printed.find("KVID\t\t[]Price Type\t[0]"));
    const std::string last = "HVY Parent Ref\t[]HVY Child Ref\t[]";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(printed.size(), last.size());
    EXPECT_EQ(last, printed.substr(printed.size() - last.size()));
    EXPECT_EQ(printed, std::string(c.asString().c_str()));
    EXPECT_EQ(std::string::npos, printed.find('\n'));
}

TEST(TradeConfirmInfo, ACopyOwnsItsCloneAndOutlivesItsSource)
{
    KVATI_CMD_STATUS_DESC ok{0, nullptr};
    KVATI_ORDER_DESC order{};
    order.instrument = "UST5Y";
    order.tradeId = "T9";
    order.altPrice1 = 2.5;
    // The order goes through a message and back, so the source below works with an order owned by
    // the received message and not with the local struct.
    std::unique_ptr<KVATPNotifyMessage> notify(new KVATPNotifyMessage(14, &ok, 7, &order));
    std::unique_ptr<KVATPNotifyMessage> received = RoundTrip<KVATPNotifyMessage>(*notify);
    notify.reset();

    std::unique_ptr<C> source(new C());
    source->setOrder(received->GetOrder());
    // The clone is a message separate from the received one, so the confirmation no longer depends
    // on the latter's lifetime.
    source->cloneNotifyMessage(*received);
    source->setKVID("kv");
    // Done after cloning, so the copies have to carry over the order as it stands now, with
    // altPrice1 at 0, and not as it was received.
    source->ResetOrderAltPrice1(true);
    ASSERT_TRUE(source->hasNotifyMessage());
    EXPECT_NE(received.get(), source->getNotifyMessage());

    const C copy(*source);
    C assigned;
    assigned = *source;
    assigned = assigned;
    // Both the source and the received message go before any copy is read, so a pointer left into
    // either would dangle.
    source.reset();
    received.reset();
    // The cast gives both list elements the type const C*; with mixed pointer types the braced
    // list would not compile.
    for (const C* c : {&copy, static_cast<const C*>(&assigned)}) {
        ASSERT_TRUE(c->hasNotifyMessage());
        ASSERT_TRUE(c->hasOrderStruct());
        EXPECT_STREQ("T9", c->getOrder()->tradeId);
        EXPECT_STREQ("UST5Y", c->getOrder()->instrument);
        EXPECT_EQ(0.0, c->getOrder()->altPrice1);  // as the source's order had it
        // Only altPrice1 was set on the order sent, yet toPrice arrives as 2.5 too. Resetting
        // altPrice1 does not touch it.
        EXPECT_EQ(2.5, c->getOrder()->toPrice);
        EXPECT_STREQ("kv", c->getKVID().c_str());
        EXPECT_EQ(14u, c->getNotifyMessage()->GetCmd());
    }
    // Each copy has a clone of its own, so destroying one leaves the other's message intact.
    EXPECT_NE(copy.getNotifyMessage(), assigned.getNotifyMessage());

    // Without a clone a copy borrows the same order.
    C plain;
    KVATI_ORDER_DESC own{};
    plain.setOrder(&own);
    EXPECT_EQ(&own, C(plain).getOrder());
    EXPECT_FALSE(C(plain).hasNotifyMessage());
}

TEST(TradeConfirmInfo, TheApplicationsViewAcknowledges)
{
    KVATI_ORDER_DESC order{};
    order.tradeVersion = 2;
    C c;
    c.setOrder(&order);
    // A null text is accepted and reads back as the empty text through the view.
    c.setHVYParentRef(nullptr);
    c.setLegalEntityName("bank");
    c.setPriceType(9);
    KVATITradeConfirmInfo view(c);
    EXPECT_EQ(&order, view.getOrder());
    EXPECT_STREQ("bank", view.getLegalEntityName());
    EXPECT_STREQ("", view.getHVYParentRef());
    EXPECT_EQ(9u, view.getPriceType());
    // The view reports the order's version 2, not the default of 1.
    EXPECT_EQ(2u, view.getRecordVersion());
    EXPECT_FALSE(view.hasNotifyMessage());
    // A new view counts as acknowledged until acknowledge(0) withdraws it.
    EXPECT_EQ(1u, view.isAcknowledged());
    view.acknowledge(0);
    EXPECT_EQ(0u, view.isAcknowledged());
}
