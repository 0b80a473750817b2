/*
 * Tests a list of trade legs, each a number with a text, written as a trading system id followed
 * by number and text fields in turn. Since a leg is spread over two fields, decoding has to
 * remember the last number until its text arrives, and the table of cases fixes what happens when
 * the two are out of step. Legs copies the linked list into pairs so that results compare in
 * order.
 */
#include "protocol/trading-data/trade_leg_list.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

typedef KVATPHighGearTradeLegList L;

namespace {

std::vector<std::pair<uint32_t, std::string>> Legs(const L& list)
{
    std::vector<std::pair<uint32_t, std::string>> legs;
    for (const KVSListNode<L::Leg>* n = list.GetLegList().head; n != nullptr; n = n->next)
        legs.emplace_back(n->value.first, n->value.second.c_str());
    return legs;
}

}  // namespace

TEST(HighGearTradeLegList, AnEmptyListWritesNothing)
{
    const L list;
    KVATUByteStream s;
    // The false result tells the caller that there is nothing to send. Not even the trading system
    // id is written for a list without legs.
    EXPECT_FALSE(list.serialise(s));
    EXPECT_EQ(0u, s.GetStreamSize());
}

TEST(HighGearTradeLegList, WritesTheTradingSystemThenEachLegAndReadsItBack)
{
    L list;
    list.SetTradingSystemId(7);
    list.AddLeg(1, KVATUString("first"));
    // An empty text still makes a leg; it is written and comes back as such.
    list.AddLeg(2, KVATUString(""));
    KVATUByteStream nested;
    ASSERT_TRUE(list.serialise(nested));
    EXPECT_EQ((std::vector<KVWritten>{{L::TS_ID, KVATUField::UInt32, "7"},
                                      {L::HIGHGEAR_TRADE_GROUP, KVATUField::UInt32, "1"},
                                      {L::HIGHGEAR_NATIVE_TRADE_ID, KVATUField::String, "first"},
                                      {L::HIGHGEAR_TRADE_GROUP, KVATUField::UInt32, "2"},
                                      {L::HIGHGEAR_NATIVE_TRADE_ID, KVATUField::String, ""}}),
              WrittenOf(nested));

    // Wraps the stream as the list field that decode expects; serialise itself writes only the
    // content.
    const KVATPField field(L::HIGHGEAR_TRADE_LEGS, nested, KVATUField::NotCompressed);
    L back;
    ASSERT_TRUE(back.decode(field));
    EXPECT_EQ(7u, back.GetTradingSystemId());
    EXPECT_EQ((std::vector<std::pair<uint32_t, std::string>>{{1, "first"}, {2, ""}}), Legs(back));
    // A second list adds its legs behind the first's.
    ASSERT_TRUE(back.decode(field));
    // decode does not clear the list first, so two legs decoded twice make four.
    EXPECT_EQ(4u, back.GetLegList().count);
}

TEST(HighGearTradeLegList, ALegIsANumberFollowedByItsText)
{
    struct Case {
        const char* name;
        std::vector<KVATPField> fields;
        std::vector<std::pair<uint32_t, std::string>> legs;
    };
    // Take text "one", number 3, text "two": no number is pending when "one" arrives, so it is
    // dropped, then 3 waits and "two" completes the leg {3, "two"}. A pending number of 0 counts
    // as none.
    const Case cases[] = {
        {"a text before its number is dropped",
         {KVATPField::String(L::HIGHGEAR_NATIVE_TRADE_ID, "early"), KVATPField::UInt32(L::HIGHGEAR_TRADE_GROUP, 5u)},
         {}},
        {"number 0 makes no leg",
         {KVATPField::UInt32(L::HIGHGEAR_TRADE_GROUP, 0u), KVATPField::String(L::HIGHGEAR_NATIVE_TRADE_ID, "x")},
         {}},
        {"text, number, text: one leg with the second text",
         {KVATPField::String(L::HIGHGEAR_NATIVE_TRADE_ID, "one"), KVATPField::UInt32(L::HIGHGEAR_TRADE_GROUP, 3u),
          KVATPField::String(L::HIGHGEAR_NATIVE_TRADE_ID, "two")},
         {{3, "two"}}},
        {"a new number drops the text of the one before",
         {KVATPField::UInt32(L::HIGHGEAR_TRADE_GROUP, 0u), KVATPField::String(L::HIGHGEAR_NATIVE_TRADE_ID, "a"),
          KVATPField::UInt32(L::HIGHGEAR_TRADE_GROUP, 4u), KVATPField::String(L::HIGHGEAR_NATIVE_TRADE_ID, "b")},
         {{4, "b"}}},
        {"a trade id that is not a text is none",
         {KVATPField::UInt32(L::HIGHGEAR_TRADE_GROUP, 6u), KVATPField::UInt32(L::HIGHGEAR_NATIVE_TRADE_ID, 9u),
          KVATPField::Buffer(L::HIGHGEAR_NATIVE_TRADE_ID, "id", 2, false)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ListField list(L::HIGHGEAR_TRADE_LEGS, c.fields);
        L legs;
        // decode succeeds even when no leg results, so the return value says only that the field
        // was a list.
        ASSERT_TRUE(legs.decode(list));
        EXPECT_EQ(c.legs, Legs(legs));
    }
}

TEST(HighGearTradeLegList, AFieldThatIsNotAListChangesNothing)
{
    L legs;
    legs.AddLeg(1, KVATUString("kept"));
    // The id is right but the type is a text. The field is refused and the leg added before stays.
    EXPECT_FALSE(legs.decode(KVATPField::String(L::HIGHGEAR_TRADE_LEGS, "x")));
    EXPECT_EQ(1u, legs.GetLegList().count);
    legs.clear();
    EXPECT_EQ(0u, legs.GetLegList().count);
}
