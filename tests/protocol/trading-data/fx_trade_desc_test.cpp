/*
 * Tests the FX trade record and the FX option record that embeds it, by comparing written fields
 * with expected lists and by passing single fields to decode(). The option wrapper hands leg
 * fields to an inner FX wrapper that points at the member inside its own struct, so write order,
 * routing and copying are all checked across that link. NumbersOnly() is the shared baseline: with
 * no texts, a leg comes to exactly eleven fields.
 */
#include "protocol/trading-data/fx_trade_desc.h"

#include "support/record_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

typedef KVATPFXTradeDesc Fx;
typedef KVATPFXOptionTradeDesc Opt;

KVATI_FX_TRADE_DESC NumbersOnly()
{
    // Whatever is not set below stays 0 or null. The forward rate, the fixing date and the texts
    // are then left off the wire, while a zero reference price and a zero sell amount are still
    // written.
    KVATI_FX_TRADE_DESC d = {};
    d.productType = 1;
    d.dealType = 2;
    d.contractDate = 20240102;
    d.deliveryDate = 20240104;
    d.legType = 3;
    d.cutoffTime = 10000000;
    d.expiryDate = 20240201;
    d.buyAmount = 1e6;
    d.hedgeType = 4;
    return d;
}

}  // namespace

TEST(FXTradeDesc, WithoutTextsWritesTheElevenAlwaysWrittenFieldsHedgeTypeLast)
{
    KVATI_FX_TRADE_DESC d = NumbersOnly();
    // The wrapper refers to d and takes no copy, which is why the texts set on d further down
    // appear when the same fx is written again.
    const Fx fx(d);
    EXPECT_EQ((std::vector<KVWritten>{{Fx::FX_PRODUCT_TYPE, KVATUField::UInt32, "1"},
                                      {Fx::FX_DEAL_TYPE, KVATUField::UInt32, "2"},
                                      {Fx::CONTRACT_DATE, KVATUField::UInt32, "20240102"},
                                      {Fx::DELIVERY_DATE, KVATUField::UInt32, "20240104"},
                                      {Fx::FX_LEG_TYPE, KVATUField::UInt16, "3"},
                                      {Fx::CUTOFF_TIME, KVATUField::UInt32, "10000000"},
                                      {Fx::EXPIRY_DATE, KVATUField::UInt32, "20240201"},
                                      {Fx::FX_REFERENCE_PRICE, KVATUField::Decimal, "0"},
                                      {Fx::FX_BUY_CURRENCY_AMOUNT, KVATUField::Decimal, "1000000"},
                                      {Fx::FX_SELL_CURRENCY_AMOUNT, KVATUField::Decimal, "0"},
                                      {Fx::HEDGE_TYPE, KVATUField::Byte, "4"}}),
              Written([&](KVATUByteStream& s) { fx.serialise(s); }));

    d.hedgeId = "H1";
    d.brokerageCurrency = "EUR";
    const std::vector<uint16_t> tail = {Fx::HEDGE_TYPE, Fx::HEDGE_ID, Fx::BROKERAGE_CURRENCY};
    const std::vector<uint16_t> ids = IdsOf(Written([&](KVATUByteStream& s) { fx.serialise(s); }));
    // Without texts the hedge type closed the list. The two texts come after it, so it is now
    // third from the end.
    EXPECT_EQ(tail, std::vector<uint16_t>(ids.end() - 3, ids.end()));
}

TEST(FXTradeDesc, ForwardRateOnlyAboveZeroAndFixingDateOnlyWhenSet)
{
    // NaN compares false with every number, so a rate that must be above zero is left out for NaN
    // just as for 0.0 and -1.5.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double forwardRate;
        uint32_t fixingDate;
        bool rateWritten;
        bool dateWritten;
    } rows[] = {{0.0, 0, false, false}, {-1.5, 0, false, false}, {nan, 0, false, false}, {1.25, 20240105, true, true}};
    for (const Row& r : rows) {
        KVATI_FX_TRADE_DESC d = NumbersOnly();
        d.forwardRate = r.forwardRate;
        d.fixingDate = r.fixingDate;
        const std::vector<uint16_t> ids = IdsOf(Written([&](KVATUByteStream& s) { Fx(d).serialise(s); }));
        const auto has = [&](uint16_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        EXPECT_EQ(r.rateWritten, has(Fx::FORWARD_RATE)) << r.forwardRate;
        EXPECT_EQ(r.dateWritten, has(Fx::FIXING_DATE)) << r.fixingDate;
    }
}

TEST(FXOptionTradeDesc, WritesTheFXLegFirstThenItsOwnRows)
{
    KVATI_FX_OPTION_TRADE_DESC d = {};
    d.fxTrade = NumbersOnly();
    const std::vector<uint16_t> ids = IdsOf(Written([&](KVATUByteStream& s) { Opt(d).serialise(s); }));
    // The leg fills indexes 0 to 10, and the option's own 23 fields take 11 to 33, from exercise
    // style to delta. Those 23 are written although each of them is zero here.
    ASSERT_EQ(11u + 23u, ids.size());
    EXPECT_EQ(Fx::FX_PRODUCT_TYPE, ids.front());
    EXPECT_EQ(Fx::HEDGE_TYPE, ids[10]);
    EXPECT_EQ(Opt::FX_EXERCISE_STYLE, ids[11]);
    EXPECT_EQ(Opt::DELTA, ids.back());

    d.triggerAgent = "AGENT";
    d.premiumCurrency = "USD";
    // Each of the two texts adds one field once it is set, which takes the option's own part from
    // 23 to 25.
    EXPECT_EQ(11u + 25u, Written([&](KVATUByteStream& s) { Opt(d).serialise(s); }).size());
}

TEST(FXOptionTradeDesc, BasisMembersTakeOnlyAUInt16AndClassesTheLow16Bits)
{
    // A basis member or the delivery terms sent in another type than UInt16 becomes 0, even when
    // the number would fit, as with UInt32 3. Class and strategy accept wider integers and keep
    // the low 16 bits: 0x10002 gives 2 and -1 gives 0xFFFF. A text such as "7" is not parsed and
    // gives 0.
    struct Row {
        KVATPField field;
        uint16_t KVATI_FX_OPTION_TRADE_DESC::*member;
        uint16_t expected;
    } rows[] = {
        {KVATPField::UInt32(Opt::STRIKE_BASIS, 3u), &KVATI_FX_OPTION_TRADE_DESC::strikeBasis, 0},
        {KVATPField::UInt16(Opt::STRIKE_BASIS, 3), &KVATI_FX_OPTION_TRADE_DESC::strikeBasis, 3},
        {KVATPField::Int16(Opt::LOW_TRIGGER_BASIS, 2), &KVATI_FX_OPTION_TRADE_DESC::lowTriggerBasis, 0},
        {KVATPField::UInt32(Opt::DELIVERY_TERMS, 1u), &KVATI_FX_OPTION_TRADE_DESC::deliveryTerms, 0},
        {KVATPField::UInt32(Opt::OPTION_CLASS, 0x10002u), &KVATI_FX_OPTION_TRADE_DESC::optionClass, 2},
        {KVATPField::Int32(Opt::OPTION_STRATEGY, -1), &KVATI_FX_OPTION_TRADE_DESC::optionStrategy, 0xFFFF},
        {KVATPField::String(Opt::FX_OPTION_STYLE, "7"), &KVATI_FX_OPTION_TRADE_DESC::optionStyle, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field.Id());
        Opt opt;
        // The preset 99 tells a member that was reset to 0 from one that decode() left alone.
        opt.getStruct().*(r.member) = 99;
        // The result stays true for an unsuitable type, because it reports that the id was
        // recognised and not that the value was usable.
        EXPECT_TRUE(opt.decode(r.field));
        EXPECT_EQ(r.expected, opt.getStruct().*(r.member));
    }
}

TEST(FXOptionTradeDesc, FXFieldsGoToTheLegInsideTheOptionStruct)
{
    Opt opt;
    EXPECT_TRUE(opt.decode(KVATPField::String(Fx::FX_BUY_CURRENCY_MNEMONIC, "GBP")));
    // The struct member and the inner wrapper must show the same text, since both look at the same
    // memory.
    EXPECT_STREQ("GBP", opt.getStruct().fxTrade.buyCurrency);
    EXPECT_STREQ("GBP", opt.fxTrade().buyCurrency());
    EXPECT_FALSE(opt.decode(KVATPField::UInt32(0xFF10, 1u)));
    // The pointer handed out is the enclosing option struct. A caller casting it to the option
    // type would go wrong if it were some other object.
    EXPECT_EQ(static_cast<void*>(&opt.getStruct()), opt.infoStruct());
}

TEST(FXOptionTradeDesc, ACopyHasItsOwnStructWithTheLegPointingIntoIt)
{
    Opt source;
    source.highTriggerdouble(1.5);
    source.fxTrade().buyAmount(10.0);
    // The inner leg wrapper has to be pointed at the new struct. If it kept the source's address,
    // setting 20.0 through the copy would overwrite the source's 10.0.
    Opt copy(source);
    copy.fxTrade().buyAmount(20.0);
    EXPECT_EQ(10.0, source.getStruct().fxTrade.buyAmount);
    EXPECT_EQ(20.0, copy.getStruct().fxTrade.buyAmount);
    EXPECT_EQ(1.5, copy.highTrigger());
    EXPECT_TRUE(copy.ownsStruct());
}

TEST(FXOptionTradeDesc, TextCopiesAreMadeAndReleasedOnceEach)
{
    // Modifiable strings stand in for the caller's memory. They are later overwritten with text no
    // longer than before, so a pointer that was merely borrowed would show the X characters.
    std::string agent = "AGENT";
    std::string currency = "CHF";
    KVATI_FX_OPTION_TRADE_DESC d = {};
    d.triggerAgent = agent.c_str();
    d.fxTrade.sellCurrency = currency.c_str();
    // The temporary Opt is gone after this statement, so the duplicate can't depend on it. The
    // source struct d stays alive, but its texts are about to change.
    std::unique_ptr<KVATPOrderInfoType> copy(Opt(d).duplicate());
    copy->deepCopyStrings();
    copy->deepCopyStrings();
    agent = "XXXXX";
    currency = "XXX";
    const KVATI_FX_OPTION_TRADE_DESC& own = *static_cast<KVATI_FX_OPTION_TRADE_DESC*>(copy->infoStruct());
    EXPECT_STREQ("AGENT", own.triggerAgent);
    EXPECT_STREQ("CHF", own.fxTrade.sellCurrency);
    // Releasing twice must free each text once, both the option's own and the one inside the leg.
    copy->freeStrings();
    copy->freeStrings();
    EXPECT_FALSE(copy->stringsCopied());
}

TEST(FXOptionTradeDesc, RoundTripWritesWhatItRead)
{
    KVATI_FX_OPTION_TRADE_DESC d = {};
    d.fxTrade = NumbersOnly();
    d.fxTrade.buyCurrency = "EUR";
    d.fxTrade.forwardRate = 1.1;
    d.fxTrade.fixingDate = 20240110;
    d.triggerAgent = "T";
    d.strikeBasis = 2;
    d.lowTrigger = -0.25;
    d.delta = 0.5;
    const Opt sent(d);
    const std::unique_ptr<KVReceivedFields> received =
        KVReceivedFields::Of([&](KVATUByteStream& s) { sent.serialise(s); });
    Opt back;
    // decodeInto() returns how many fields were accepted, so equality with the number received
    // means that none was refused.
    EXPECT_EQ(received->fields().size(), received->decodeInto(back));
    // The two sides are compared by what they write, because their structs hold different text
    // pointers. No deepCopyStrings() was called on back, so received has to stay alive until this
    // write is done.
    EXPECT_EQ(Written([&](KVATUByteStream& s) { sent.serialise(s); }),
              Written([&](KVATUByteStream& s) { back.serialise(s); }));
}
