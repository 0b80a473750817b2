/*
 * Checks the trade level and execution records and the linked lists that hold them. A record
 * serialises itself as one list field and is rebuilt by passing that received field to its
 * constructor, so the tests write, read back and compare. Types are enums in memory but single
 * bytes on the wire, which makes larger values lose their upper bits on the way.
 */
#include "protocol/trading-data/pi_trade_levels.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

typedef KVATPPITradeLevelInfo L;
typedef KVATPTradeExecutionInfo X;

TEST(PITradeLevelInfo, WritesAllSixValuesInOneListAndTheCreditTypeAsItsLowByte)
{
    // The credit type does not fit in a byte: 0x1FF goes out as 0xFF, which is the 255 expected
    // below and the value read back.
    const L level(3, static_cast<L::CreditType_e>(0x1FF), 5.0, 0.25, -1.5, 12.0);
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { level.Serialise(s); });
    ASSERT_EQ(1u, received->fields().size());
    EXPECT_EQ(L::PI_TRADE_INFO, (*received)[0].Id());
    EXPECT_EQ((std::vector<KVWritten>{{L::PI_TRADE_LEVEL, KVATUField::Byte, "3"},
                                      {L::PI_TRADE_CREDIT_TYPE, KVATUField::Byte, "255"},
                                      {L::PI_TRADE_SIZE, KVATUField::Decimal, "5"},
                                      {L::TRADE_PI_CREDIT, KVATUField::Decimal, "0.25"},
                                      {L::PI_CONTRIBUTION, KVATUField::Decimal, "-1.5"},
                                      {L::PI_REVENUE, KVATUField::Decimal, "12"}}),
              NestedWritten((*received)[0]));

    const L back((*received)[0]);
    EXPECT_EQ(3, back.getPILevel());
    EXPECT_EQ(0xFFu, static_cast<unsigned int>(back.getPICreditType()));
    EXPECT_EQ(-1.5, back.getPIContribution());
    EXPECT_EQ(12.0, back.getPIRevenue());
}

TEST(PITradeLevelInfo, AFieldOfAnotherIdOrTypeGivesAnAllZeroRecord)
{
    // Three ways to be the wrong field: the right member in a list of another id, the right list
    // with members of another type, and the right id on something that is not a list. The
    // constructor returns no error, so the zeros are what the caller sees.
    const ListField otherId(X::EXECUTION_INFO, {KVATPField::Byte(L::PI_TRADE_LEVEL, 4)});
    const ListField wrongTypes(L::PI_TRADE_INFO,
                               {KVATPField::UInt32(L::PI_TRADE_LEVEL, 4u), KVATPField::UInt32(L::PI_TRADE_SIZE, 4u)});
    const KVATPField notAList = KVATPField::Byte(L::PI_TRADE_INFO, 4);
    for (const KVATPField* f : {&otherId.field(), &wrongTypes.field(), &notAList}) {
        const L level(*f);
        EXPECT_EQ(0, level.getPILevel());
        EXPECT_EQ(0.0, level.getPISize());
    }
    L level(1, static_cast<L::CreditType_e>(2), 3.0, 4.0, 5.0, 6.0);
    level.setPIRevenuet(7.0);
    EXPECT_EQ(7.0, level.getPIRevenue());
    level.clear();
    EXPECT_EQ(0.0, level.getPIRevenue());
}

TEST(PITradeLevelInfoList, WritesOneListPerRecordInTheOrderAdded)
{
    KVATPPITradeLevelInfoList list;
    // With no records nothing is written at all, not even an empty list field.
    EXPECT_TRUE(Written([&](KVATUByteStream& s) { list.Serialise(s); }).empty());
    for (uint8_t i = 1; i <= 3; ++i)
        list.add(L(i, static_cast<L::CreditType_e>(0), 0.0, 0.0, 0.0, 0.0));
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { list.Serialise(s); });
    ASSERT_EQ(3u, received->fields().size());
    // Levels 1 to 3 were added in that order, so received field 0 must hold level 1.
    for (uint8_t i = 0; i < 3; ++i)
        EXPECT_EQ(i + 1, L((*received)[i]).getPILevel());
    EXPECT_EQ(3u, list.getLevelInfo().count);
    list.clear();
    EXPECT_EQ(0u, list.getLevelInfo().count);
}

TEST(TradeExecutionInfoList, ACopyKeepsItsRecordsWhenTheSourceIsGone)
{
    std::unique_ptr<KVATPTradeExecutionInfoList> source(new KVATPTradeExecutionInfoList());
    source->add(X(static_cast<X::ExecutionType_e>(1), 10.0, 99.5));
    // 0x102 keeps only its low byte when written, which is why 2 is read back at the end.
    source->add(X(static_cast<X::ExecutionType_e>(0x102), 20.0, 99.75));
    const KVATPTradeExecutionInfoList copy(*source);
    // The copy must have nodes of its own, since those of the source are gone from here on.
    source.reset();
    ASSERT_EQ(2u, copy.getExecutionInfo().count);
    // add appends at the end, so the second record follows the head. The count check above stops
    // the test before a missing node could be followed.
    const X& second = copy.getExecutionInfo().head->next->value;
    EXPECT_EQ(20.0, second.getExecutionSize());
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { second.Serialise(s); });
    const X back((*received)[0]);
    EXPECT_EQ(2u, static_cast<unsigned int>(back.getExecutionType()));
    EXPECT_EQ(99.75, back.getExecutionPrice());
}
