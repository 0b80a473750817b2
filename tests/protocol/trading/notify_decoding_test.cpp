/*
 * Checks how KVATPNotifyMessage turns a received body back into descriptors, records and single
 * values. Bodies come from two sources: messages sent through RoundTrip, which show that writing
 * and decoding agree, and field lists given to Receive, which set the order and repetition of
 * fields by hand. Field order matters throughout, because an earlier subtype, query type or
 * order-information type decides how later fields are stored. The last tests repeat passes, free
 * the decoded data and cut a body, comparing values and kept pointers before and after.
 */
#include "protocol/trading/notify_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/field_value.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/session/market_trace_manager.h"
#include "protocol/session/trace_records.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/pi_benefit_desc.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "support/log_test_support.h"
#include "support/notify_samples.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

typedef KVATPNotifyMessage N;
typedef KVATPOrderDescInfo O;
typedef std::vector<KVATPField> Fields;

namespace {

// Status 0 with no text, shared by the tests that have no interest in the status. It lives at
// namespace scope, so lambdas can pass its address without capturing it.
KVATI_CMD_STATUS_DESC g_ok{0, nullptr};

// Writes the fields in exactly the order given and delivers them as the body of a notify message.
// Nothing is added, so a case that depends on the command, the trading system or the subtype has
// to list that field itself.
std::unique_ptr<N> Receive(const Fields& fields)
{
    KVATUByteStream body;
    for (const KVATPField& f : fields)
        f >> body;
    return ReceiveBody<N>(N::MESSAGE_TYPE, body);
}

// The field that announces a payload. The first one in a body sets the subtype of the message; in
// a query result, further ones with value 2 each start a new result order.
KVATPField Kind(uint8_t subType) { return KVATPField::Byte(N::MSGTYPE, subType); }

// Formats with the stream's default of six significant digits, so both sides of a comparison have
// to come through here. Zero gives "0" and not "0.000000" as std::to_string would, which is what
// AbsentOf expects for a number.
std::string Number(double v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

// Every value a decoded message shows through its getters, as text: two
// decodings of the same body give the same text.
std::string Snapshot(N& m)
{
    // The text is an own copy of what the getters returned, so it stays usable after the decoded
    // data behind those pointers has been freed.
    std::ostringstream os;
    os << m.GetCmd() << '/' << m.GetCmdStatus()->status << '/' << TextOrNull(m.GetCmdStatus()->text) << '/'
       << m.GetTradingSystem() << '/' << static_cast<int>(m.GetSubType()) << '/' << m.GetDestinationFlag() << '/';
    for (unsigned int i = 0; i < m.GetNumDestinations(); ++i)
        os << m.GetTradingSessionId(i).AsString().c_str() << ',';
    // The getters of all payload kinds are called whatever the subtype is. The references can be
    // taken without a test because a kind that was not received gives an empty descriptor and not
    // null.
    const KVATI_MARKET_DESC& mk = *m.GetMarket();
    os << TextOrNull(mk.instrument) << mk.price << '/' << mk.size << '/';
    const KVATI_ORDER_DESC& o = *m.GetOrder();
    os << TextOrNull(o.instrument) << o.price << '/' << TextOrNull(o.tradeId) << '/' << o.orderInfoType << '/';
    os << TextOrNull(m.GetInstrument()) << '/' << m.GetInstrumentData()->numFields << '/';
    const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
    os << static_cast<int>(r.query.queryType) << '/' << r.count << '/';
    // From here on only counts are recorded. They are enough to show a pass that adds to the lists
    // of the pass before, but a changed element with the same count would not show.
    os << m.GetTextNotify()->messageCount << '/' << m.GetInstrumentNotify()->instrumentCount << '/'
       << m.GetInstrumentList()->count << '/' << m.GetPITradeLevelInfoList().getLevelInfo().count << '/'
       << m.GetTradeExecutionInfoList().getExecutionInfo().count << '/'
       << m.GetHighGearTradeLegList().GetLegList().count << '/' << m.GetMarketDataOOBFields().count << '/'
       << m.GetATFCommissionInfo().commissionStructure();
    return os.str();
}

// Restores the registry's out-of-band switch.
struct OutOfBandFields {
    // The old value is read in the initialiser list, before the body overwrites the switch. The
    // switch is static and shared by every test in the process, so it is put back in the
    // destructor, which also runs when an ASSERT leaves the test early.
    explicit OutOfBandFields(bool on) : m_before(KVATPProtocol::sm_bOOBMarketDataFieldsEnabled)
    {
        KVATPProtocol::sm_bOOBMarketDataFieldsEnabled = on;
    }
    ~OutOfBandFields() { KVATPProtocol::sm_bOOBMarketDataFieldsEnabled = m_before; }
    bool m_before;
};

}  // namespace

// ---------------------------------------------------------------- round trips

TEST(NotifyDecoding, EveryPayloadSurvivesTheRoundTrip)
{
    // One payload kind: build makes the message to send and check looks at the received one.
    // Building inside a function keeps each message separate and lets it be completed with setters
    // before it goes out.
    struct Trip {
        const char* name;
        std::function<std::unique_ptr<N>()> build;
        std::function<void(N&)> check;
    };
    KVATI_TSWAP_DESC tswap{1.0, 2.0, 3.0, 4.0};
    KVATI_TRADE_SETTINGS_DESC settings{2, 3};
    // Starts from all zeros, so a member not set below is sent as unset. The execution price is
    // left out on purpose of the check further down, which expects the price 99.5 in its place.
    KVATI_MARKET_DESC market{};
    market.instrument = "UST10Y";
    market.price = 99.5;
    market.size = 10.0;
    market.side = 2;
    market.id = 42;
    market.preferences = KVATPOrderPreference::PRICE_IMPROVEMENT;
    market.preferences2 = KVATPOrderPreference2::GOOD_UNTIL_TIME | KVATPOrderPreference2::USE_RESERVE_SIZE;
    market.goodUntilTimeOffset = 30;
    market.priceImprovement = 4;
    market.reserveMinSize = 1.0;
    market.reserveMaxSize = 2.0;
    market.reserveInitialSize = 1.5;
    market.userData = "ud";
    market.userDataLength = 2;
    market.altPrice1 = 99.25;
    market.userName = "trader";
    market.tradeId = "T1";
    market.tradeSize = 4.0;
    market.tradeTime = 2000;
    market.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    market.marketInfo = &tswap;
    market.tradeSettings = &settings;
    market.tradeReference = "REF";

    // A sample trade with a few members added. Its altPrice1 of 100.25 is checked through toPrice
    // on the receiving side, as the one field ALT_PRICE_1 fills both members of an order.
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    order.altPrice1 = 100.25;
    order.tradeComments = "comment";
    KVATI_PI_BENEFIT_DESC benefit{1.5, 0.0, 2.5};
    order.piBenefit = &benefit;
    order.tradeSettings = &settings;

    // Holds the descriptors that the query rows point to. The lambdas capture it by reference, so
    // it has to outlive the loop that runs them.
    KVNotifySamples samples;

    const Trip trips[] = {
        {"no payload",
         [] {
             // The descriptor is gone when the lambda returns, and the message is sent after that.
             // Status 5 can arrive only because the constructor has already written it into the
             // message.
             KVATI_CMD_STATUS_DESC refused{5, "refused"};
             return std::make_unique<N>(36, &refused, 7);
         },
         [](N& m) {
             EXPECT_EQ(36u, m.GetCmd());
             EXPECT_EQ(5, m.GetCmdStatus()->status);
             EXPECT_STREQ("refused", m.GetCmdStatus()->text);
             EXPECT_EQ(7u, m.GetTradingSystem());
             EXPECT_EQ(0, m.GetSubType());
             EXPECT_EQ(N::ALL_USERS, m.GetDestinationFlag());
             EXPECT_EQ(nullptr, m.GetHighGearFields());
         }},
        {"a market",
         [&] {
             auto m = std::make_unique<N>(6, &g_ok, 7, &market);
             KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC highGear{"hg"};
             m->SetHighGearFields(&highGear);
             return m;
         },
         [](N& m) {
             ASSERT_EQ(N::MARKET, m.GetSubType());
             const KVATI_MARKET_DESC& k = *m.GetMarket();
             EXPECT_STREQ("UST10Y", k.instrument);
             EXPECT_EQ(99.5, k.price);
             EXPECT_EQ(2, k.side);
             EXPECT_EQ(42u, k.id);
             // The descriptor sent had a trading system of 0; the 7 comes from the constructor
             // argument and is put into the payload when it is decoded.
             EXPECT_EQ(7u, k.tradingSystemId);
             EXPECT_EQ(30u, k.goodUntilTimeOffset);
             EXPECT_EQ(4u, k.priceImprovement);
             EXPECT_EQ(1.5, k.reserveInitialSize);
             EXPECT_EQ("ud", BytesOrNull(k.userData, k.userDataLength));
             EXPECT_STREQ("trader", k.userName);
             EXPECT_STREQ("T1", k.tradeId);
             EXPECT_EQ(4.0, k.tradeSize);
             EXPECT_EQ(2000, k.tradeTime);
             EXPECT_EQ(99.5, k.executionPrice);  // none sent: the price
             EXPECT_STREQ("REF", k.tradeReference);
             ASSERT_EQ(KVATI_ORDER_INFO_TREASURY_SWAP, k.marketInfoType);
             ASSERT_NE(nullptr, k.marketInfo);
             EXPECT_EQ(3.0, static_cast<const KVATI_TSWAP_DESC*>(k.marketInfo)->currentTswapRatio);
             ASSERT_NE(nullptr, k.tradeSettings);
             EXPECT_EQ(3u, k.tradeSettings->priorityFollowRule);
             EXPECT_EQ(99.25, k.altPrice1);
             // With true as argument the getter gives the market with altPrice1 at 0, so the real
             // 99.25 has to be checked before this call.
             EXPECT_EQ(0.0, m.GetMarket(true)->altPrice1);
             ASSERT_NE(nullptr, m.GetHighGearFields());
             EXPECT_STREQ("hg", m.GetHighGearFields()->userName);
         }},
        {"an order", [&] { return std::make_unique<N>(14, &g_ok, 7, &order); },
         [](N& m) {
             ASSERT_EQ(N::ORDER, m.GetSubType());
             KVATI_ORDER_DESC& o = *m.GetOrder();
             EXPECT_STREQ("UST5Y", o.instrument);
             EXPECT_STREQ("T9", o.tradeId);
             EXPECT_STREQ("comment", o.tradeComments);
             EXPECT_EQ(3u, o.tradeVersion);
             EXPECT_EQ(1u, o.tradeConfirmOperation);
             EXPECT_EQ(100.25, o.toPrice);
             EXPECT_EQ(100.5, o.executionPrice);
             ASSERT_NE(nullptr, o.piBenefit);
             EXPECT_EQ(2.5, o.piBenefit->betterFilled);
             ASSERT_NE(nullptr, o.tradeSettings);
             EXPECT_EQ(2u, o.tradeSettings->retainRule);
             // Overwrites a member of the descriptor that was handed out. The next call of the
             // getter fills in the trading system again, so the reference o shows 7 afterwards,
             // while toPrice keeps its value although altPrice1 is cleared.
             o.tradingSystemId = 0;
             EXPECT_EQ(0.0, m.GetOrder(true)->altPrice1);
             EXPECT_EQ(100.25, o.toPrice);
             EXPECT_EQ(7u, o.tradingSystemId);
         }},
        {"1 instrument query", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.instruments); },
         [](N& m) {
             ASSERT_EQ(N::QUERY_RESULT, m.GetSubType());
             // The query type tells what the untyped results pointer leads to: instrument records
             // for type 1, orders for types 2 and 4, plain names for type 3 and fields for type 9.
             // Types 6, 7, 8 and 14 are read through typeData. A cast to the wrong one would
             // misread memory without any warning.
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             EXPECT_EQ(1, r.query.queryType);
             EXPECT_EQ(5, r.query.params.instrument.instrumentType);
             ASSERT_EQ(1, r.query.params.instrument.numFields);
             EXPECT_STREQ("*", r.query.params.instrument.fields[0].value.str);
             ASSERT_EQ(2u, r.count);
             const KVATI_INSTRUMENT_DESC* records = static_cast<const KVATI_INSTRUMENT_DESC*>(r.results);
             EXPECT_STREQ("A", records[0].instrument);
             EXPECT_STREQ("first", records[0].description);
             EXPECT_EQ(2u, records[0].sortRule);
             // The second record has no instrument name but does have a component id, so a record
             // counts even where its name is null.
             EXPECT_EQ(nullptr, records[1].instrument);
             EXPECT_STREQ("C", records[1].componentId);
         }},
        {"4 trade query by legal entity", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.tradesLE); },
         [](N& m) {
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             EXPECT_EQ(100, r.query.params.trade.startTime);
             EXPECT_EQ(200, r.query.params.trade.endTime);
             EXPECT_STREQ("T", r.query.params.trade.tradeId);
             ASSERT_EQ(2u, r.query.params.trade.numUserNames);
             EXPECT_STREQ("bob", r.query.params.trade.userNames[1]);
             ASSERT_EQ(2u, r.count);
             const KVATI_ORDER_DESC* o = static_cast<const KVATI_ORDER_DESC*>(r.results);
             EXPECT_STREQ("B", o[1].instrument);
             EXPECT_STREQ("T2", o[1].tradeId);
             EXPECT_EQ(7u, o[1].tradingSystemId);
             EXPECT_EQ(3u, o[0].tradeVersion);
         }},
        {"3 user list", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.userList); },
         [](N& m) {
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             ASSERT_EQ(2u, r.count);
             EXPECT_STREQ("ann", static_cast<const char* const*>(r.results)[0]);
         }},
        {"5 commission table", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.table); },
         [](N& m) {
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             // For a commission table, count does not give the number of rows: it holds the value
             // of COMMISSION_TYPE. The rows are counted by entryCount, which happens to be 2 as
             // well in this sample.
             EXPECT_EQ(2u, r.count);
             ASSERT_EQ(2u, r.entryCount);
             EXPECT_EQ(1u, r.entries[1].type);
             EXPECT_EQ(20.0, r.entries[1].size);
             EXPECT_EQ(0.5, r.entries[1].adjustment);
         }},
        {"6 customer types", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.customerTypes); },
         [](N& m) {
             const auto* l = static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(m.GetQueryResult()->typeData);
             ASSERT_NE(nullptr, l);
             ASSERT_EQ(2u, l->count);
             EXPECT_EQ(18u, l->types[1].code);
             // A type without a description is kept with null there, so callers have to test the
             // description before they use it.
             EXPECT_EQ(nullptr, l->types[1].description);
         }},
        {"7 swap instrument types", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.swapTypes); },
         [](N& m) {
             const auto* l = static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(m.GetQueryResult()->typeData);
             ASSERT_NE(nullptr, l);
             ASSERT_EQ(2u, l->count);
             EXPECT_STREQ("IRS", l->types[0].code);
             EXPECT_STREQ("swap", l->types[0].description);
             EXPECT_STREQ("OIS", l->types[1].code);
         }},
        {"8 snapshot", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.snapshot); },
         [](N& m) {
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             // There are two typeData pointers: the one inside query describes what was asked, the
             // one on the result holds the answer. They lead to different structs, so mixing them
             // up compiles but reads the wrong layout.
             ASSERT_NE(nullptr, r.query.typeData);
             EXPECT_STREQ("UST10Y", static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(r.query.typeData)->instrument);
             const auto* d = static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(r.typeData);
             ASSERT_NE(nullptr, d);
             EXPECT_STREQ("UST10Y", d->name);
             EXPECT_EQ(7u, d->tradingSystemId);
             ASSERT_EQ(1u, d->numFields);
             EXPECT_EQ(300, d->fields[0].id);
             EXPECT_EQ(9u, d->fields[0].value.u32);
         }},
        {"9 calculation", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.calculation); },
         [](N& m) {
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             const KVATI_QUERY_CALCULATION_PARAMS& c = r.query.params.calculation;
             EXPECT_EQ(11u, c.calculationId);
             EXPECT_EQ(12u, c.requestId);
             ASSERT_EQ(1, c.numInputs);
             EXPECT_EQ(400, c.inputs[0].id);
             ASSERT_EQ(1u, r.count);
             EXPECT_EQ(401, static_cast<const KVATI_FIELD_DESC*>(r.results)->id);
         }},
        {"14 trade broker", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.broker); },
         [](N& m) {
             const KVATI_QUERY_RESULT_DESC& r = *m.GetQueryResult();
             const auto* q = static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(r.query.typeData);
             ASSERT_NE(nullptr, q);
             EXPECT_STREQ("T1", q->tradeId);
             ASSERT_EQ(1, q->numTraderNames);
             EXPECT_STREQ("tom", q->traderNames[0]);
             const auto* l = static_cast<const KVATI_TRADE_LIST_DESC*>(r.typeData);
             ASSERT_NE(nullptr, l);
             ASSERT_EQ(2u, l->count);
             EXPECT_STREQ("T2", l->orders[1].tradeId);
             EXPECT_EQ(7u, l->orders[1].tradingSystemId);
             // The orders of this query type hang from typeData with a count of their own, and the
             // count of the result itself stays 0. Code that loops over count alone would find
             // nothing.
             EXPECT_EQ(0u, r.count);
         }},
        {"an instrument name", [] { return std::make_unique<N>(20, &g_ok, 7, "UST2Y"); },
         [](N& m) {
             EXPECT_EQ(N::INSTRUMENT, m.GetSubType());
             EXPECT_STREQ("UST2Y", m.GetInstrument());
         }},
        {"instrument data", [&] { return std::make_unique<N>(23, &g_ok, 7, &samples.data); },
         [](N& m) {
             const KVATI_INSTRUMENT_DATA_DESC& d = *m.GetInstrumentData();
             EXPECT_STREQ("UST10Y", d.name);
             EXPECT_EQ(7u, d.tradingSystemId);
             ASSERT_EQ(2u, d.numFields);
             EXPECT_EQ(1.25, d.fields[0].value.d);
             EXPECT_STREQ("bid", d.fields[1].value.str);
             // Exporting again neither moves nor adds anything.
             const KVATI_FIELD_DESC* first = d.fields;
             EXPECT_EQ(first, m.GetInstrumentData(true, true)->fields);
             EXPECT_EQ(2u, m.GetInstrumentData()->numFields);
         }},
        {"a text notify",
         [] {
             // This constructor takes no status. The lines of text are added one at a time
             // afterwards and have to arrive in the same order, so "two" is at index 1.
             auto m = std::make_unique<N>(43, 7, 1000, 3, "desk");
             m->AddText("one");
             m->AddText("two");
             return m;
         },
         [](N& m) {
             const KVATI_TEXTNOTIFY_DESC& t = *m.GetTextNotify();
             EXPECT_EQ(7u, t.tradingSystemId);
             EXPECT_EQ(3u, t.severity);
             EXPECT_EQ(1000, t.sendTime);
             EXPECT_STREQ("desk", t.sender);
             ASSERT_EQ(2u, t.messageCount);
             EXPECT_STREQ("two", t.messages[1]);
         }},
        {"an instrument notify",
         [] {
             auto m = std::make_unique<N>(53, 5u, 7u, 1000, 30u);
             KVATI_INSTRUMENT_DESC instrument{};
             instrument.instrument = "UST10Y";
             m->AddNotifyInstrument(&instrument);
             m->AddText("halted");
             // The constructor was given 1000 as the time; the GMT time added here is the one the
             // receiver reports, so the check expects 2000.
             m->SetGMTTimeField(N::GMT_MESSAGE_TIME, 2000);
             return m;
         },
         [](N& m) {
             const KVATI_INSTRUMENTNOTIFY_DESC& n = *m.GetInstrumentNotify();
             EXPECT_EQ(5u, n.messageType);
             EXPECT_EQ(2000, n.sendTime);
             // Sent as the unsigned number 30 and read as a double, so fractions are possible in
             // the type but do not occur on this path.
             EXPECT_EQ(30.0, n.countdown);
             ASSERT_EQ(1u, n.instrumentCount);
             EXPECT_STREQ("UST10Y", n.instruments[0].instrument);
             ASSERT_EQ(1u, n.messageCount);
             EXPECT_STREQ("halted", n.messages[0]);
         }},
        {"an instrument list", [&] { return std::make_unique<N>(106, &g_ok, 7, &samples.list); },
         [](N& m) {
             const KVATI_INSTRUMENT_LIST_DESC& l = *m.GetInstrumentList();
             EXPECT_EQ(7u, l.tradingSystemId);
             ASSERT_EQ(2u, l.count);
             EXPECT_STREQ("C", l.instruments[1].instrument);
         }},
    };
    // The trace names the row in any failure. An ASSERT inside a check leaves just that function,
    // so the description below is still exercised and the remaining rows still run.
    for (const Trip& t : trips) {
        SCOPED_TRACE(t.name);
        std::unique_ptr<N> sent = t.build();
        std::unique_ptr<N> received = RoundTrip<N>(*sent);
        ASSERT_NE(nullptr, received);
        t.check(*received);
        DescribeAtEveryLevel(*received);
    }
}

// Puts the values and records that go beside an order onto one message and reads them back
// together. Because they all share one body, a field stored under the wrong id or in the wrong
// record would disturb another expectation.
TEST(NotifyDecoding, TheRecordsOfATradeNotification)
{
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    N sent(14, &g_ok, 7, &order);
    sent.SetPIPrice(1.5);
    sent.SetATFPIPrice(2.5);
    // Distinct numbers are used for the amounts so that a swapped pair is noticed: the last
    // argument, 6.0, has to come back as the revenue.
    sent.SetPITradeLevelInfo(
        KVATPPITradeLevelInfo(2, static_cast<KVATPPITradeLevelInfo::CreditType_e>(1), 3.0, 4.0, 5.0, 6.0));
    sent.SetTradeExecutionInfo(
        KVATPTradeExecutionInfo(static_cast<KVATPTradeExecutionInfo::ExecutionType_e>(1), 2.0, 99.0));
    // The commission description points to this local array, which therefore has to stay alive
    // until SetCommissionInfo has run. The rate 0.5 is the last member of the single entry and is
    // checked on the far side.
    KVATI_UST_COMMISSION_ENTRY_DESC rules[] = {{2, 100.0, 0.5}};
    sent.SetCommissionInfo(KVATPCommission(KVATI_COMMISSION_DESC{1, {1, rules}}));
    KVATPHighGearTradeLegList legs;
    // The list carries its own trading system beside the legs. Each leg is a number and a name;
    // the name is read back as the second half of the pair.
    legs.SetTradingSystemId(7);
    legs.AddLeg(4, KVATUString("N4"));
    sent.SetHighGearTradeLegList(legs);
    sent.SetHighGearNativeTradeId("NT");
    sent.SetHighGearTradeGroup(4);
    sent.SetImmutableTradeId("IMM");
    sent.SetControlFlags(0x11);
    sent.SetMarketDataSeqno(99);
    sent.SetQueryIsComplete();
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    EXPECT_EQ(1.5, m->GetPIPrice());
    EXPECT_EQ(2.5, m->GetATFPIPrice());
    // The count is asserted before head is followed, as an empty list has no first node to read.
    ASSERT_EQ(1u, m->GetPITradeLevelInfoList().getLevelInfo().count);
    EXPECT_EQ(6.0, m->GetPITradeLevelInfoList().getLevelInfo().head->value.getPIRevenue());
    ASSERT_EQ(1u, m->GetTradeExecutionInfoList().getExecutionInfo().count);
    EXPECT_EQ(99.0, m->GetTradeExecutionInfoList().getExecutionInfo().head->value.getExecutionPrice());
    ASSERT_NE(nullptr, m->GetATFCommissionInfo().ustCommission());
    EXPECT_EQ(0.5, m->GetATFCommissionInfo().ustCommission()->desc().entries[0].rate);
    ASSERT_EQ(1u, m->GetHighGearTradeLegList().GetLegList().count);
    EXPECT_STREQ("N4", m->GetHighGearTradeLegList().GetLegList().head->value.second.c_str());
    EXPECT_STREQ("NT", m->GetHighGearNativeTradeId());
    EXPECT_EQ(4u, m->GetHighGearTradeGroup());
    EXPECT_STREQ("IMM", m->GetImmutableTradeId());
    EXPECT_EQ(0x11u, m->GetControlFlags());
    EXPECT_EQ(99u, m->GetMarketDataSeqno());
    EXPECT_EQ(1u, m->QueryIsComplete());
}

// Sends each kind of order information in an otherwise equal order and reads it back through the
// untyped orderInfo pointer. The descriptors are shared by the whole table and start from zeros,
// so just the members set here carry anything.
TEST(NotifyDecoding, OrderInformationOfEachKindIsAttached)
{
    KVATI_BLOCK_TRADE_DESC block{};
    block.executionTime = 100;
    block.buyShortCode = "BUY";
    KVATI_SALESMAN_ORDER_DESC salesman{};
    salesman.referenceId = 8;
    uint16_t ids[] = {31, 32};
    // The struct points to the array of ids and does not contain it, so both have to live as long
    // as the cases. The count is 2 and the band is 6.
    KVATI_CREDIT_REJECT_DETAILS_DESC credit{ids, 2, 6};
    KVATI_EXT_PROPERTY_DESC properties[2] = {};
    properties[0].propertyId = 1;
    properties[0].propertyType = KVATUField::UInt32;
    // The top bit is set on purpose. As a signed 32-bit number this would be -2147483647, so the
    // check that it returns as 0x80000001 shows that the value is still treated as unsigned.
    properties[0].value.u32 = 0x80000001u;
    properties[1].propertyId = 2;
    properties[1].propertyType = KVATUField::String;
    properties[1].value.str = "text";
    KVATI_EXT_PROPERTY_ORDERINFO_DESC extended{2, properties};
    KVATI_ENERGY_TRADE_DESC energy{};
    energy.location = "hub";
    energy.energyCounterpartyName = "cp";
    KVATI_RQBX_ORDER_DESC rqbx{1.0, 2.0, 3.0};
    KVATI_FX_OPTION_TRADE_DESC fxOption{};
    fxOption.fxTrade.buyCurrency = "EUR";
    fxOption.strikePrice = 1.125;
    KVATI_OMBX_REPO_TRADE_DESC repoTrade{};
    repoTrade.allInPrice = 99.75;
    repoTrade.collateral = "UST";
    // The type number and the struct behind info have to belong together, since the pointer is
    // untyped and the compiler cannot compare them. The command is part of the row because not all
    // kinds are sent with the same one.
    struct Case {
        const char* name;
        unsigned int cmd;
        unsigned int type;
        void* info;
        std::function<void(const KVATI_ORDER_DESC&)> check;
    };
    const Case cases[] = {
        {"block trade", 14, KVATI_ORDER_INFO_BLOCK_TRADE, &block,
         [](const KVATI_ORDER_DESC& o) {
             const auto* b = static_cast<const KVATI_BLOCK_TRADE_DESC*>(o.orderInfo);
             EXPECT_EQ(100, b->executionTime);
             EXPECT_STREQ("BUY", b->buyShortCode);
         }},
        {"salesman order", 48, KVATI_ORDER_INFO_SALESMAN_ORDER, &salesman,
         [](const KVATI_ORDER_DESC& o) {
             EXPECT_EQ(8u, static_cast<const KVATI_SALESMAN_ORDER_DESC*>(o.orderInfo)->referenceId);
         }},
        {"credit reject", 11, KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS, &credit,
         [](const KVATI_ORDER_DESC& o) {
             const auto* c = static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(o.orderInfo);
             ASSERT_EQ(2u, c->counterpartyCount);
             EXPECT_EQ(32, c->counterpartyIds[1]);
             EXPECT_EQ(6, c->creditBand);
             // COUNTERPARTY_ID otherwise also sets the rejection id, so without the explicit 0
             // behind the ids this member would hold one of them.
             EXPECT_EQ(0u, o.rejectionId);  // REJECTION_ID 0 comes after the ids
         }},
        {"extended properties", 14, KVATI_ORDER_INFO_EXTENDED_PROPERTIES, &extended,
         [](const KVATI_ORDER_DESC& o) {
             const auto* e = static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(o.orderInfo);
             ASSERT_EQ(2, e->numProperties);
             EXPECT_EQ(KVATUField::UInt32, e->properties[0].propertyType);  // 6 travels as an Int32
             EXPECT_EQ(0x80000001u, e->properties[0].value.u32);
             EXPECT_EQ(KVATUField::String, e->properties[1].propertyType);
             EXPECT_STREQ("text", e->properties[1].value.str);
         }},
        {"energy trade", 14, KVATI_ORDER_INFO_ENERGY_TRADE, &energy,
         [](const KVATI_ORDER_DESC& o) {
             const auto* e = static_cast<const KVATI_ENERGY_TRADE_DESC*>(o.orderInfo);
             EXPECT_STREQ("hub", e->location);
             EXPECT_STREQ("cp", e->energyCounterpartyName);
         }},
        {"RQBX order", 14, KVATI_ORDER_INFO_RQBX_ORDER, &rqbx,
         [](const KVATI_ORDER_DESC& o) {
             EXPECT_EQ(3.0, static_cast<const KVATI_RQBX_ORDER_DESC*>(o.orderInfo)->repoPriceAdjustment);
         }},
        {"repo trade, in its nested list", 14, KVATI_ORDER_INFO_REPO_TRADE, &repoTrade,
         [](const KVATI_ORDER_DESC& o) {
             const auto* r = static_cast<const KVATI_OMBX_REPO_TRADE_DESC*>(o.orderInfo);
             EXPECT_EQ(99.75, r->allInPrice);
             EXPECT_STREQ("UST", r->collateral);
         }},
        {"FX option trade", 14, KVATI_ORDER_INFO_FX_OPTION_TRADE, &fxOption,
         [](const KVATI_ORDER_DESC& o) {
             const auto* x = static_cast<const KVATI_FX_OPTION_TRADE_DESC*>(o.orderInfo);
             EXPECT_STREQ("EUR", x->fxTrade.buyCurrency);
             EXPECT_EQ(1.125, x->strikePrice);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
        order.indicator = 7;  // a block trade sends both sides' details
        order.orderInfoType = c.type;
        order.orderInfo = c.info;
        N sent(c.cmd, &g_ok, 7, &order);
        std::unique_ptr<N> m = RoundTrip<N>(sent);
        const KVATI_ORDER_DESC& o = *m->GetOrder();
        // The type is asserted before the check runs, because every check casts orderInfo to the
        // struct of that type.
        ASSERT_EQ(c.type, o.orderInfoType);
        ASSERT_NE(nullptr, o.orderInfo);
        c.check(o);
    }
}

// How many members of the table are set (not 0, not null) in `info`.
size_t MembersSet(const void* info, KVATPMemberTable table)
{
    // Counts by walking the table, so it works for any struct that has one. Tests use it to
    // compare a fresh record with a filled one without naming the members.
    size_t set = 0;
    for (const KVATPMemberField& row : table) {
        const char* member = static_cast<const char*>(info) + row.offset;
        uint64_t bits = 0;
        switch (row.kind) {
        case KVATPMemberKind::U8: bits = *reinterpret_cast<const uint8_t*>(member); break;
        case KVATPMemberKind::U16: bits = *reinterpret_cast<const uint16_t*>(member); break;
        // Signed and unsigned members share a case: the question is just whether any bit is set,
        // and that does not depend on the sign.
        case KVATPMemberKind::U32:
        case KVATPMemberKind::I32: bits = *reinterpret_cast<const uint32_t*>(member); break;
        // Compares the number and not its bits, so a negative zero counts as unset. A text counts
        // as set when its pointer is not null, even if the string is empty.
        case KVATPMemberKind::Double: bits = *reinterpret_cast<const double*>(member) != 0.0; break;
        case KVATPMemberKind::Text: bits = *reinterpret_cast<const char* const*>(member) != nullptr; break;
        }
        set += bits != 0;
    }
    return set;
}

// The plain order-information kinds read back what a fresh record holds when
// the record carried none of their members: in the first record of a pass,
// and in a result order after one that carried every member of the kind.
TEST(NotifyDecoding, AnOrderInformationKindNotCarriedReadsAsZero)
{
    // The kinds whose members are described by a plain table. Others, such as extended properties
    // or the credit reject details, hold arrays or nested lists and cannot be checked by this
    // walk.
    const struct {
        const char* name;
        unsigned int type;
    } kinds[] = {{"block trade", KVATI_ORDER_INFO_BLOCK_TRADE},
                 {"salesman order", KVATI_ORDER_INFO_SALESMAN_ORDER},
                 {"energy trade", KVATI_ORDER_INFO_ENERGY_TRADE},
                 {"treasury swap", KVATI_ORDER_INFO_TREASURY_SWAP},
                 {"RQBX order", KVATI_ORDER_INFO_RQBX_ORDER}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const KVATPMemberTable table = O::PlainKindTable(kind.type);
        const KVATPField type = KVATPField::UInt32(O::ORDER_INFO_TYPE, kind.type);

        // The record names its information type but carries none of its members. It still has to
        // get a struct, with every member at zero, and not a null pointer.
        std::unique_ptr<N> single = Receive({Kind(2), KVATPField::String(O::INSTNAME, "A"), type});
        const KVATI_ORDER_DESC& o = *single->GetOrder();
        ASSERT_NE(nullptr, o.orderInfo);
        EXPECT_EQ(0u, MembersSet(o.orderInfo, table));

        // The leading Kind(4) fixes the subtype as a query result, and query type 2 makes the
        // results orders. The later Kind(2) fields therefore do not change the subtype; each
        // begins a result order.
        Fields fields{Kind(4),
                      KVATPField::Byte(N::QUERYTYPE, 2),
                      Kind(2),
                      KVATPField::String(O::INSTNAME, "A"),
                      KVATPField::String(O::TRADEID, "T1"),
                      type};
        for (const KVATPMemberField& row : table) {
            // Gives each member a value that is not zero and has the wire type of its row: "x" for
            // a text, 2.5 for a decimal and 5 for a number. A field of the wrong type would be
            // ignored and leave nothing to carry over.
            if (row.kind == KVATPMemberKind::Text)
                fields.push_back(KVATPField::String(row.id, "x"));
            else if (row.kind == KVATPMemberKind::Double)
                fields.push_back(KVATPField::Decimal(row.id, 2.5));
            else
                fields.push_back(KVATPNumberField(row.id, row.wireType, 5u));
        }
        fields.insert(fields.end(),
                      {Kind(2), KVATPField::String(O::INSTNAME, "B"), KVATPField::String(O::TRADEID, "T2"), type});
        std::unique_ptr<N> m = Receive(fields);
        const KVATI_QUERY_RESULT_DESC& r = *m->GetQueryResult();
        ASSERT_EQ(2u, r.count);
        const KVATI_ORDER_DESC* got = static_cast<const KVATI_ORDER_DESC*>(r.results);
        ASSERT_NE(nullptr, got[0].orderInfo);
        ASSERT_NE(nullptr, got[1].orderInfo);
        // Proves that the first order was really filled; without that, the zero count for the
        // second would be true for any decoder. The second order announces the same type, so
        // anything set there could only have come from the first.
        EXPECT_NE(0u, MembersSet(got[0].orderInfo, table));
        EXPECT_EQ(0u, MembersSet(got[1].orderInfo, table));
    }
}

// ---------------------------------------------------------------- rules of the pass

TEST(NotifyDecoding, FieldRules)
{
    // One rule per case, with the smallest body that shows it. The fields are listed by hand
    // because the rules concern repeats, gaps and orders of fields, and most of them are about
    // which of two fields holds.
    struct Case {
        const char* name;
        Fields fields;
        std::function<void(N&)> check;
    };
    const Case cases[] = {
        {"the first MSGTYPE decides the subtype",
         {Kind(2), KVATPField::String(O::INSTNAME, "A"), Kind(5)},
         [](N& m) {
             // The later Kind(5) is ignored: the message stays an order, its instrument is read
             // from the order, and GetInstrument gives null because no instrument name payload was
             // received.
             EXPECT_EQ(N::ORDER, m.GetSubType());
             EXPECT_STREQ("A", m.GetOrder()->instrument);
             EXPECT_EQ(nullptr, m.GetInstrument());
         }},
        {"INDICATOR without SIDE",
         {Kind(2), KVATPField::Byte(O::INDICATOR, 5)},
         [](N& m) { EXPECT_EQ(5, m.GetOrder()->indicator); }},
        {"the later of SIDE and INDICATOR",
         {Kind(1), KVATPField::Byte(O::INDICATOR, 5), KVATPField::Byte(O::SIDE, 2)},
         [](N& m) { EXPECT_EQ(2, m.GetMarket()->side); }},
        {"no record version and no confirm operation",
         {Kind(2)},
         [](N& m) {
             // Both members start at 1 and not at 0, so a sender that leaves the fields out is
             // read as version 1 with operation 1. GeneralDecode below has to start from the same
             // values.
             EXPECT_EQ(1u, m.GetOrder()->tradeVersion);
             EXPECT_EQ(1u, m.GetOrder()->tradeConfirmOperation);
         }},
        {"command 12 without EXECUTION_PRICE takes the price",
         {KVATPField::UInt32(N::CMD, 12u), Kind(2), KVATPField::Decimal(O::PRICE, 99.5)},
         [](N& m) { EXPECT_EQ(99.5, m.GetOrder()->executionPrice); }},
        {"command 4 has no execution price",
         {KVATPField::UInt32(N::CMD, 4u), Kind(2), KVATPField::Decimal(O::PRICE, 99.5),
          KVATPField::Decimal(O::EXECUTION_PRICE, 98.0)},
         [](N& m) { EXPECT_EQ(0.0, m.GetOrder()->executionPrice); }},
        {"GMT_TRADE_TIME 0 leaves TRADE_TIME",
         {Kind(2), KVATPField::DateTime(O::GMT_TRADE_TIME, 0), KVATPField::DateTime(O::TRADE_TIME, 1000)},
         [](N& m) { EXPECT_EQ(1000, m.GetOrder()->tradeTime); }},
        {"GMT_TRADE_TIME wins whatever the order",
         {Kind(2), KVATPField::DateTime(O::GMT_TRADE_TIME, 2000), KVATPField::DateTime(O::TRADE_TIME, 1000)},
         [](N& m) { EXPECT_EQ(2000, m.GetOrder()->tradeTime); }},
        {"GMT end date sets both end dates",
         {Kind(2), KVATPField::DateTime(O::END_DATE, 10), KVATPField::DateTime(O::GMT_END_DATE, 20)},
         [](N& m) {
             // The local end date 10 comes first and is then replaced in both members by the GMT
             // one.
             EXPECT_EQ(20, m.GetOrder()->endDate);
             EXPECT_EQ(20, m.GetOrder()->repoEndDate);
         }},
        {"COUNTERPARTY_ID is also the rejection id",
         {Kind(2), KVATPField::UInt32(O::COUNTERPARTY_ID, 77u)},
         [](N& m) {
             // One field fills two members. The next case shows that a rejection id of 0 which is
             // really sent replaces the copied value, so 0 is not treated as missing there.
             EXPECT_EQ(77u, m.GetOrder()->counterpartyId);
             EXPECT_EQ(77u, m.GetOrder()->rejectionId);
         }},
        {"until a REJECTION_ID replaces it",
         {Kind(2), KVATPField::UInt32(O::COUNTERPARTY_ID, 77u), KVATPField::UInt32(O::REJECTION_ID, 0u)},
         [](N& m) { EXPECT_EQ(0u, m.GetOrder()->rejectionId); }},
        {"ALT_PRICE_1 is both prices of an order",
         {Kind(2), KVATPField::Decimal(O::ALT_PRICE_1, 1.5)},
         [](N& m) {
             EXPECT_EQ(1.5, m.GetOrder()->toPrice);
             EXPECT_EQ(1.5, m.GetOrder()->altPrice1);
         }},
        {"SUBSYSTEM goes to the message and the order",
         {Kind(2), KVATPField::UInt32(N::SUBSYSTEM, 3u)},
         [](N& m) {
             EXPECT_EQ(3u, m.GetTradingSubSystem());
             EXPECT_EQ(3u, m.GetOrder()->subsystem);
         }},
        {"two legacy words are two ids",
         {KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 5u),
          KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 6u)},
         [](N& m) {
             // A session id has two words. A second legacy word cannot belong to the same id, so
             // it begins a new one and the count becomes 2.
             ASSERT_EQ(2u, m.GetNumDestinations());
             EXPECT_EQ(6u, m.GetTradingSessionId(1).GetLegacyId());
         }},
        {"three ids keep their order, and one past them is the invalid id",
         {KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 5u),
          KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 6u),
          KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 7u)},
         [](N& m) {
             ASSERT_EQ(3u, m.GetNumDestinations());
             EXPECT_EQ(5u, m.GetTradingSessionId(0).GetLegacyId());
             EXPECT_EQ(6u, m.GetTradingSessionId(1).GetLegacyId());
             EXPECT_EQ(7u, m.GetTradingSessionId(2).GetLegacyId());
             // An index equal to the count gives an id that reports itself as invalid; callers can
             // test IsValid and need not compare with the count first.
             EXPECT_FALSE(m.GetTradingSessionId(3).IsValid());
         }},
        {"a legacy word and an id word are one id",
         {KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 5u),
          KVATPField::UInt32(KVATPTSSessionId::EXT_TS_SESSIONID, 9u)},
         [](N& m) {
             ASSERT_EQ(1u, m.GetNumDestinations());
             // The text puts the extended word before the legacy word: 9 and 5 give "9:5",
             // although the legacy word came first in the body.
             EXPECT_EQ("9:5", std::string(m.GetTradingSessionId(0).AsString().c_str()));
         }},
        {"DESTINATION 2 lists users, anything else is all",
         {KVATPField::Byte(N::DESTINATION, 3)},
         [](N& m) { EXPECT_EQ(N::ALL_USERS, m.GetDestinationFlag()); }},
        {"a PREFERENCE_ID before any value is ignored",
         {Kind(2), KVATPField::UInt32(O::ORDER_INFO_TYPE, 4u), KVATPField::UInt32(N::PREFERENCE_ID, 3u),
          KVATPField::UInt32(N::PREFERENCE_VALUE, 9u)},
         [](N& m) {
             // The value is what opens a property. The id 3 arrives before there is one, so it has
             // nowhere to go, and the property opened by the value 9 keeps id 0.
             const auto* e = static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(m.GetOrder()->orderInfo);
             ASSERT_EQ(1, e->numProperties);
             EXPECT_EQ(0u, e->properties[0].propertyId);
         }},
        {"an announced type does not turn a number into a text",
         {Kind(2), KVATPField::UInt32(O::ORDER_INFO_TYPE, 4u), KVATPField::UInt32(N::PREFERENCE_VALUE, 9u),
          KVATPField::UInt32(N::PREFERENCE_TYPE, 8u)},
         [](N& m) {
             const auto* e = static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(m.GetOrder()->orderInfo);
             ASSERT_EQ(1, e->numProperties);
             // The stored type follows the field that brought the value. Had the announced type
             // been believed, the number 9 would sit in the union where readers expect a pointer
             // to text.
             EXPECT_EQ(KVATUField::UInt32, e->properties[0].propertyType);
         }},
        {"a QUERYINSTDESC before any record is ignored",
         {Kind(13), KVATPField::String(N::QUERYINSTDESC, "lost"), KVATPField::String(N::QUERYINST, "A")},
         [](N& m) {
             ASSERT_EQ(1u, m.GetInstrumentNotify()->instrumentCount);
             // The description belongs to the record opened by the last QUERYINST. As it comes
             // before the first one it is dropped and is not saved up for instrument A.
             EXPECT_EQ(nullptr, m.GetInstrumentNotify()->instruments[0].description);
         }},
        {"the first QUERYTYPE holds",
         {Kind(4), KVATPField::Byte(N::QUERYTYPE, 6), KVATPField::UInt32(N::QUERY_TYPECODE, 1u),
          KVATPField::Byte(N::QUERYTYPE, 7), KVATPField::String(N::QUERY_TYPECODE, "x")},
         [](N& m) {
             // The type stays 6, so the second code is read by the rules of type 6 as well. Its
             // text is no number, which gives a second entry with code 0 and not a swap instrument
             // type.
             ASSERT_EQ(6, m.GetQueryResult()->query.queryType);
             const auto* l = static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(m.GetQueryResult()->typeData);
             ASSERT_EQ(2u, l->count);
             EXPECT_EQ(1u, l->types[0].code);
             EXPECT_EQ(0u, l->types[1].code);  // a text read as a customer type's number
         }},
        {"a QUERY_TYPECODE without its query type is dropped",
         {Kind(4), KVATPField::UInt32(N::QUERY_TYPECODE, 1u), KVATPField::Byte(N::QUERYTYPE, 6)},
         [](N& m) {
             // The list exists but is empty: the code came before the query type that tells how it
             // has to be stored.
             EXPECT_EQ(0u, static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(m.GetQueryResult()->typeData)->count);
         }},
        {"a GMT message time wins, its absence leaves the local one",
         {Kind(12), KVATPField::DateTime(N::MESSAGE_TIME, 5), KVATPField::DateTime(N::GMT_MESSAGE_TIME, 0)},
         [](N& m) { EXPECT_EQ(5, m.GetTextNotify()->sendTime); }},
        {"a payload of another kind reads as an empty descriptor",
         {Kind(12), KVATPField::UInt32(O::ID, 5u), KVATPField::String(O::INSTNAME, "A"),
          KVATPField::String(N::MESSAGE_TEXT, "t")},
         [](N& m) {
             EXPECT_EQ(nullptr, m.GetMarket()->instrument);
             EXPECT_EQ(0u, m.GetOrder()->id);
             EXPECT_EQ(0u, m.GetOrder()->tradingSystemId);
             EXPECT_EQ(0u, m.GetQueryResult()->count);
             EXPECT_EQ(0u, m.GetInstrumentNotify()->messageCount);
             EXPECT_EQ(nullptr, m.GetInstrumentData()->fields);
             // The single line of text shows that the received payload was filled, while the
             // expectations above show that the id and instrument name sent with it did not leak
             // into the other descriptors.
             EXPECT_EQ(1u, m.GetTextNotify()->messageCount);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<N> m = Receive(c.fields);
        ASSERT_NE(nullptr, m);
        c.check(*m);
    }
}

// Sends eleven orders in one result and checks that each keeps its own values and that what
// belongs to one order does not appear in the next.
TEST(NotifyDecoding, ResultOrdersAreCollectedOneByOne)
{
    KVATI_TRADE_SETTINGS_DESC settings{2, 0};
    KVATI_PI_BENEFIT_DESC benefit{1.5, 0.0, 0.0};
    std::vector<KVATI_ORDER_DESC> orders;
    // All texts are created before the first c_str() is taken in the second loop. Growing the
    // vector can move the strings, which would invalidate pointers taken earlier.
    std::vector<std::string> texts;
    for (int i = 0; i < 11; ++i)
        texts.push_back("T" + std::to_string(i));
    for (int i = 0; i < 11; ++i) {
        KVATI_ORDER_DESC o = KVNotifySamples::Trade("UST", texts[static_cast<size_t>(i)].c_str());
        // Just the first order gets settings and benefit, so that the checks on the second can
        // show whether they were carried over.
        if (i == 0) {
            o.tradeSettings = &settings;
            o.piBenefit = &benefit;
        }
        orders.push_back(o);
    }
    KVATI_QUERY_RESULT_DESC result{};
    result.query.queryType = 2;
    result.count = 11;
    // Taken after the last push_back, since a growing vector would leave this pointer behind.
    result.results = orders.data();
    N sent(17, &g_ok, 9, &result);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    // With true as argument, altPrice1 is 0 in every order of the result, as it is for
    // GetOrder(true) and a single order.
    const KVATI_QUERY_RESULT_DESC& r = *m->GetQueryResult(true);
    ASSERT_EQ(11u, r.count);
    const KVATI_ORDER_DESC* got = static_cast<const KVATI_ORDER_DESC*>(r.results);
    for (unsigned int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i], TextOrNull(got[i].tradeId));
        // The trading system is that of the message, 9, given to its constructor and repeated in
        // each order.
        EXPECT_EQ(9u, got[i].tradingSystemId);
        EXPECT_EQ(0.0, got[i].altPrice1);
    }
    ASSERT_NE(nullptr, got[0].tradeSettings);
    ASSERT_NE(nullptr, got[0].piBenefit);
    // What the first order carried is not handed on to the next.
    EXPECT_EQ(nullptr, got[1].tradeSettings);
    EXPECT_EQ(nullptr, got[1].piBenefit);

    // A last order without its trade id is not one.
    std::unique_ptr<N> cut =
        Receive({Kind(4), KVATPField::Byte(N::QUERYTYPE, 2), Kind(2), KVATPField::String(O::INSTNAME, "A"),
                 KVATPField::String(O::TRADEID, "T1"), Kind(2), KVATPField::String(O::INSTNAME, "B")});
    // Order B has an instrument but no trade id when the body ends, so it is not counted and the
    // result keeps just T1.
    EXPECT_EQ(1u, cut->GetQueryResult()->count);
}

TEST(NotifyDecoding, CalculationResultsFollowTheMarker)
{
    // The marker field carries no value; its position is what matters. The two fields before it,
    // 400 and 401, are inputs, and the three after it, 500 to 502, are results.
    std::unique_ptr<N> m =
        Receive({Kind(4), KVATPField::Byte(N::QUERYTYPE, 9), KVATPField::UInt32(400, 1u), KVATPField::UInt32(401, 2u),
                 KVATPField(N::CALCULATION_RESULT_MARKER), KVATPField::UInt32(500, 3u), KVATPField::UInt32(501, 4u),
                 KVATPField::UInt32(502, 5u)});
    const KVATI_QUERY_RESULT_DESC& r = *m->GetQueryResult();
    EXPECT_EQ(2, r.query.params.calculation.numInputs);
    ASSERT_EQ(3u, r.count);
    // Inputs and results lie in one array, with the results starting right behind the inputs. Here
    // that is two places on, so the counts are the only border between them.
    EXPECT_EQ(r.query.params.calculation.inputs + 2, r.results);
    EXPECT_EQ(502, static_cast<const KVATI_FIELD_DESC*>(r.results)[2].id);
}

// Runs the same kind of body with the out-of-band switch off and on, then looks at trace fields
// under two commands. Each part needs the switch in a known state, so it is set through
// OutOfBandFields.
TEST(NotifyDecoding, OutOfBandFieldsAndTraceRoutes)
{
    {
        // Lives in its own block so that the old value is back before the second guard stores it.
        // Without the block the guards would still restore in the right order, but the switch
        // would be off for longer than this part needs.
        OutOfBandFields off(false);
        // With the switch off, field 421 is ordinary instrument data and the separate list stays
        // empty.
        std::unique_ptr<N> m = Receive({Kind(6), KVATPField::String(O::INSTNAME, "A"), KVATPField::UInt32(421, 1u)});
        EXPECT_EQ(1u, m->GetInstrumentData()->numFields);
        EXPECT_EQ(421, m->GetInstrumentData()->fields[0].id);
        EXPECT_EQ(0u, m->GetMarketDataOOBFields().count);
    }
    OutOfBandFields on(true);
    std::unique_ptr<N> availability =
        Receive({Kind(6), KVATPField::String(O::INSTNAME, "A"), KVATPField::UInt32(421, 1u)});
    // With the switch on, the same field moves to the separate list. This call then exports two
    // fields in its place: 498 with the instrument name A, and 537.
    const KVATI_INSTRUMENT_DATA_DESC& d = *availability->GetInstrumentData(false, true);
    ASSERT_EQ(1u, availability->GetMarketDataOOBFields().count);
    EXPECT_EQ(421, availability->GetMarketDataOOBFields().head->value->id());
    ASSERT_EQ(2u, d.numFields);
    EXPECT_EQ(498, d.fields[0].id);
    EXPECT_STREQ("A", d.fields[0].value.str);
    EXPECT_EQ(537, d.fields[1].id);

    const KVATPTSSessionId ts(5u, 6u);
    // Registers trace number 41 for trading system 7 and this session. The bodies below name the
    // same trading system in TS_ID, so the manager can be asked about their trace fields.
    KVATPUserMarketTraceManager::Instance().RegisterMarketTrace(7, ts, 41);
    // Builds the nested content of a trace field: the sequence number first, then the two words of
    // the session id. Both traces name the same session and differ just in the number.
    auto trace = [&](unsigned int seqno) {
        KVATUByteStream nested;
        KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, seqno) >> nested;
        ts.Serialise(nested);
        return nested;
    };
    KVATUByteStream expected = trace(41);
    KVATUByteStream other = trace(40);
    // The body is the same for both commands and holds two trace fields, 40 and then 41. Under
    // command 23 one of them is kept in the separate list and the data gains a single notification
    // field; under command 19 both disappear and the data is empty.
    for (unsigned int cmd : {23u, 19u}) {
        SCOPED_TRACE(cmd);
        std::unique_ptr<N> m = Receive({KVATPField::UInt32(N::CMD, cmd), KVATPField::UInt32(N::TS_ID, 7u), Kind(6),
                                        KVATPField::String(O::INSTNAME, "A"),
                                        KVATPField(N::TRACEROUTE_INFO, other, KVATUField::NotCompressed),
                                        KVATPField(N::TRACEROUTE_INFO, expected, KVATUField::NotCompressed)});
        const KVATI_INSTRUMENT_DATA_DESC& data = *m->GetInstrumentData();
        if (cmd == 23) {
            ASSERT_EQ(1u, m->GetMarketDataOOBFields().count);
            EXPECT_EQ(N::TRACEROUTE_INFO, m->GetMarketDataOOBFields().head->value->id());
            ASSERT_EQ(1u, data.numFields);
            EXPECT_EQ(N::USER_TRACEROUTE_NOTIFICATION, data.fields[0].id);
        } else {
            EXPECT_EQ(0u, m->GetMarketDataOOBFields().count);
            EXPECT_EQ(0u, data.numFields);
        }
    }
}

// Shows which parts of nested instrument data come from the order around it. The descriptor is
// sent without a name and with trading system 0, and is read back with the order's instrument and
// the message's system.
TEST(NotifyDecoding, InstrumentDataOfAnOrderIsItsOwn)
{
    KVATI_FIELD_DESC fields[1] = {};
    fields[0].id = 100;
    fields[0].type = KVATUField::Decimal;
    fields[0].value.d = 1.25;
    KVATI_INSTRUMENT_DATA_DESC data{nullptr, 0, 1, fields};
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    order.instrumentData = &data;
    N sent(14, &g_ok, 7, &order);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    const KVATI_INSTRUMENT_DATA_DESC* got = m->GetOrder()->instrumentData;
    ASSERT_NE(nullptr, got);
    // The name UST5Y was never part of the data that was sent; it is taken from the order.
    EXPECT_STREQ("UST5Y", got->name);
    EXPECT_EQ(7u, got->tradingSystemId);
    ASSERT_EQ(1u, got->numFields);
    EXPECT_EQ(1.25, got->fields[0].value.d);
}

// The log manager and the market-data cache ask a market-data update for
// its instrument by name.
TEST(NotifyDecoding, TheInstrumentIsThatOfAnInstrumentNameOrOfInstrumentData)
{
    // The samples and the market are captured by reference in the rows and have to live until the
    // loop has run.
    KVNotifySamples samples;
    KVATI_MARKET_DESC market{};
    market.instrument = "UST5Y";
    // The expected instrument may be null. The market row is the telling one: it carries UST5Y,
    // yet GetInstrument has to give null, since that name belongs to the market descriptor.
    struct Row {
        const char* what;
        std::function<std::unique_ptr<N>()> build;
        const char* instrument;
    };
    const Row rows[] = {
        {"an instrument name", [] { return std::make_unique<N>(20, &g_ok, 7, "UST2Y"); }, "UST2Y"},
        {"instrument data", [&] { return std::make_unique<N>(23, &g_ok, 7, &samples.data); }, "UST10Y"},
        {"a market", [&] { return std::make_unique<N>(4, &g_ok, 7, &market); }, nullptr},
        {"no payload", [] { return std::make_unique<N>(36, &g_ok, 7); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<N> sent = row.build();
        std::unique_ptr<N> m = RoundTrip<N>(*sent);
        // Both sides go through TextOrNull, so names are compared by content and null equals null
        // without a pointer being read.
        EXPECT_EQ(TextOrNull(row.instrument), TextOrNull(m->GetInstrument()));
    }
}

// ---------------------------------------------------------------- hostile input

namespace {

// Reads a member through its offset in the struct, so desc has to be the struct the table was made
// for. The numbers go through std::to_string, which prints an 8-bit member as a number and not as
// a character.
std::string MemberText(const void* desc, const KVATPMemberField& row)
{
    const char* at = static_cast<const char*>(desc) + row.offset;
    switch (row.kind) {
    case KVATPMemberKind::U8: return std::to_string(*reinterpret_cast<const uint8_t*>(at));
    case KVATPMemberKind::U16: return std::to_string(*reinterpret_cast<const uint16_t*>(at));
    case KVATPMemberKind::U32: return std::to_string(*reinterpret_cast<const uint32_t*>(at));
    case KVATPMemberKind::I32: return std::to_string(*reinterpret_cast<const int32_t*>(at));
    case KVATPMemberKind::Double: return Number(*reinterpret_cast<const double*>(at));
    case KVATPMemberKind::Text: return TextOrNull(*reinterpret_cast<const char* const*>(at));
    }
    // Reached just when the kind is none of those listed; no case falls through to it.
    return "";
}

// The wire types a member may be read from. A text takes just String and a double just Decimal;
// whole numbers fall into two groups that do not mix.
std::set<unsigned char> AcceptedBy(const KVATPMemberField& row)
{
    switch (row.kind) {
    case KVATPMemberKind::Text: return {KVATUField::String};
    case KVATPMemberKind::Double: return {KVATUField::Decimal};
    default:
        // The group follows the wire type of the row, not the width of the member in the struct. A
        // byte on the wire is accepted signed or unsigned but not as a wider number, and a wider
        // number is not accepted as a byte.
        if (row.wireType == KVATUField::Byte || row.wireType == KVATUField::Int8)
            return {KVATUField::Int8, KVATUField::Byte};
        return {KVATUField::Int16, KVATUField::UInt16, KVATUField::Int32, KVATUField::UInt32, KVATUField::DateTime};
    }
}

// The text MemberText gives for a member that was never set: "<null>" for a null text and "0" for
// every number, decimals included.
std::string AbsentOf(const KVATPMemberField& row)
{
    if (row.kind == KVATPMemberKind::Text)
        return "<null>";
    return "0";
}

// A row per member of `table`, read from the struct `desc(m)` gives.
std::vector<KVDecodedField<N>> MemberRows(KVATPMemberTable table, std::function<const void*(N&)> desc,
                                          std::set<uint16_t> skip = {})
{
    // Builds the rows from the member table, so a member added to the table is tested without a
    // change here. The ids in skip are left out because they follow rules other than the general
    // one.
    std::vector<KVDecodedField<N>> rows;
    for (const KVATPMemberField& row : table) {
        if (skip.count(row.id) != 0)
            continue;
        rows.push_back({row.id, AcceptedBy(row),
                        [desc, row](N& m) {
                            const void* d = desc(m);
                            return d != nullptr ? MemberText(d, row) : std::string("<none>");
                        },
                        AbsentOf(row)});
    }
    return rows;
}

// The accepted sets for rows written by hand. They repeat the groups of AcceptedBy and have to
// agree with them; DateTime is a number here, so a time may fill a number and the other way round.
const std::set<unsigned char> kNumbers{KVATUField::Int16, KVATUField::UInt16, KVATUField::Int32, KVATUField::UInt32,
                                       KVATUField::DateTime};
const std::set<unsigned char> kBytes{KVATUField::Int8, KVATUField::Byte};
const std::set<unsigned char> kText{KVATUField::String};
const std::set<unsigned char> kDecimal{KVATUField::Decimal};
const std::set<unsigned char> kList{KVATUField::ByteStream};

// Makes a row from any getter whose result can be written to a stream. A byte-wide result would be
// printed as a character, which is why callers cast such values to int, and a bool appears as 0 or
// 1.
template <class Get>
KVDecodedField<N> Row(uint16_t id, std::set<unsigned char> accepted, Get get, std::string absent)
{
    return {id, std::move(accepted),
            [get](N& m) {
                std::ostringstream os;
                os << get(m);
                return os.str();
            },
            std::move(absent)};
}

// A null char pointer must not be written to a stream, so getters that return text pass through
// here first.
std::string Text(const char* s) { return TextOrNull(s); }

}  // namespace

// Each row names a field, the wire types it is read from, a getter and the text expected when the
// field counts as absent. The fields given last prepare the message: they set the subtype, query
// type or record without which the getter would have nothing to look at.
TEST(NotifyDecoding, FieldsOfAnotherWireTypeReadAsAbsent)
{
    // Called for its effect: the protocol registry exists before the first message is decoded.
    KVATPProtocol::Instance();
    // The message's own members.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::CMD, kNumbers, [](N& m) { return m.GetCmd(); }, "0"),
         Row(
             N::CMDSTATUS, kNumbers, [](N& m) { return m.GetCmdStatus()->status; }, "0"),
         Row(
             N::STATUSTEXT, kText, [](N& m) { return Text(m.GetCmdStatus()->text); }, "<null>"),
         Row(
             N::TS_ID, kNumbers, [](N& m) { return m.GetTradingSystem(); }, "0"),
         Row(
             N::SUBSYSTEM, kNumbers, [](N& m) { return m.GetTradingSubSystem(); }, "0"),
         Row(
             N::MSGTYPE, kBytes, [](N& m) { return static_cast<int>(m.GetSubType()); }, "0"),
         Row(
             N::DESTINATION, kBytes, [](N& m) { return m.GetDestinationFlag(); }, "1"),
         Row(
             KVATPTSSessionId::TS_SESSIONID, kNumbers, [](N& m) { return m.GetNumDestinations(); }, "0"),
         Row(
             KVATPTSSessionId::EXT_TS_SESSIONID, kNumbers, [](N& m) { return m.GetNumDestinations(); }, "0"),
         Row(
             N::QUERY_COMPLETE, kNumbers, [](N& m) { return m.QueryIsComplete(); }, "0"),
         Row(
             N::CONTROL_FLAGS, kNumbers, [](N& m) { return m.GetControlFlags(); }, "0"),
         Row(
             N::MARKET_DATA_SEQNO, kNumbers, [](N& m) { return m.GetMarketDataSeqno(); }, "0"),
         Row(
             N::PI_PRICE, kDecimal, [](N& m) { return m.GetPIPrice(); }, "0"),
         Row(
             N::PI_REVENUE, kDecimal, [](N& m) { return m.GetPIRevenue(); }, "0"),
         Row(
             N::PI_BANK_PRICE, kDecimal, [](N& m) { return m.GetPIBankPrice(); }, "0"),
         Row(
             N::ATF_PI_PRICE, kDecimal, [](N& m) { return m.GetATFPIPrice(); }, "0"),
         Row(
             N::IMMUTABLE_TRADEID, kText, [](N& m) { return Text(m.GetImmutableTradeId()); }, "<null>"),
         Row(
             KVATPHighGearTradeLegList::HIGHGEAR_NATIVE_TRADE_ID, kText,
             [](N& m) { return Text(m.GetHighGearNativeTradeId()); }, "<null>"),
         Row(
             KVATPHighGearTradeLegList::HIGHGEAR_TRADE_GROUP, kNumbers, [](N& m) { return m.GetHighGearTradeGroup(); },
             "0"),
         Row(
             KVATPHighGearTradeLegList::HIGHGEAR_TRADE_LEGS, kList,
             [](N& m) { return m.GetHighGearTradeLegList().GetLegList().count; }, "0"),
         Row(
             KVATPPITradeLevelInfo::PI_TRADE_INFO, kList,
             [](N& m) { return m.GetPITradeLevelInfoList().getLevelInfo().count; }, "0"),
         Row(
             KVATPTradeExecutionInfo::EXECUTION_INFO, kList,
             [](N& m) { return m.GetTradeExecutionInfoList().getExecutionInfo().count; }, "0"),
         Row(
             KVATPCommission::ATF_COMMISSION_INFO, kList,
             [](N& m) { return m.GetATFCommissionInfo().commissionStructure(); }, "0")});

    // A market's HighGear user.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::HIGHGEAR_USER, kText, [](N& m) { return Text(m.GetHighGearFields()->userName); }, "<null>")},
        {Kind(1)});

    // Every member of an order, then the fields with rules of their own.
    const Fields order{Kind(2)};
    // Covers the members that follow the table without exceptions. The call after it takes the
    // fields that share a member or build a struct.
    ExpectWrongTypesReadAsAbsent<N>(N::MESSAGE_TYPE,
                                    MemberRows(O::Table(), [](N& m) -> const void* { return m.GetOrder(); }), order);
    // Several of these fields write to the same member: TRADE_SETTLEMENT and GMT_TRADE_SETTLEMENT,
    // for instance, both end in tradeSettlement. For lists it is enough to see whether the struct
    // was made, so the getters compare the pointer with null and give 0 or 1.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             O::GMT_TRADE_TIME, kNumbers, [](N& m) { return m.GetOrder()->tradeTime; }, "0"),
         Row(
             O::TRADE_SETTLEMENT, kNumbers, [](N& m) { return m.GetOrder()->tradeSettlement; }, "0"),
         Row(
             O::GMT_TRADE_SETTLEMENT, kNumbers, [](N& m) { return m.GetOrder()->tradeSettlement; }, "0"),
         Row(
             O::END_DATE, kNumbers, [](N& m) { return m.GetOrder()->endDate; }, "0"),
         Row(
             O::GMT_END_DATE, kNumbers, [](N& m) { return m.GetOrder()->repoEndDate; }, "0"),
         Row(
             O::ALT_PRICE_1, kDecimal, [](N& m) { return m.GetOrder()->toPrice; }, "0"),
         Row(
             O::ORDER_INFO_TYPE, kNumbers, [](N& m) { return m.GetOrder()->orderInfoType; }, "0"),
         Row(
             KVATPTradeSettings::TRADE_SETTINGS, kList, [](N& m) { return m.GetOrder()->tradeSettings != nullptr; },
             "0"),
         Row(
             O::INSTRUMENT_DATA, kList, [](N& m) { return m.GetOrder()->instrumentData != nullptr; }, "0"),
         Row(
             O::USERDATA, {KVATUField::Buffer},
             [](N& m) { return BytesOrNull(m.GetOrder()->userData, m.GetOrder()->userDataLength); }, "<null>"),
         Row(
             O::APPUSERDATA, {KVATUField::Buffer}, [](N& m) { return m.GetOrder()->appUserDataLength; }, "0"),
         Row(
             KVATPPIBenefitDesc::PI_BENEFIT_STRAIGHT, kDecimal,
             [](N& m) { return m.GetOrder()->piBenefit ? m.GetOrder()->piBenefit->straight : 0.0; }, "0")},
        order);

    // The order information of each plain kind, and of the typed kinds.
    for (unsigned int kind :
         {KVATI_ORDER_INFO_BLOCK_TRADE, KVATI_ORDER_INFO_SALESMAN_ORDER, KVATI_ORDER_INFO_ENERGY_TRADE,
          KVATI_ORDER_INFO_TREASURY_SWAP, KVATI_ORDER_INFO_RQBX_ORDER}) {
        SCOPED_TRACE(kind);
        // The fields an energy trade shares with the order are the order's;
        // the salesman's action is only sent.
        const std::set<uint16_t> notItsOwn{O::CONTACT_NAME, O::CONTACT_TEL_NO, O::COUNTERPARTY_NAME, O::COUNTERPARTY_ID,
                                           O::SALES_ORDER_ACTION};
        ExpectWrongTypesReadAsAbsent<N>(N::MESSAGE_TYPE,
                                        MemberRows(
                                            O::PlainKindTable(kind),
                                            [](N& m) { return static_cast<const void*>(m.GetOrder()->orderInfo); },
                                            notItsOwn),
                                        {Kind(2), KVATPField::UInt32(O::ORDER_INFO_TYPE, kind)});
    }
    // The first id is read even when no id was accepted, so the array has to exist with a zero in
    // it. COUNTERPARTY_ID was left out of the plain kinds above and is tested here, where it has a
    // meaning of its own.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             O::COUNTERPARTY_ID, kNumbers,
             [](N& m) {
                 return static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(m.GetOrder()->orderInfo)
                     ->counterpartyIds[0];
             },
             "0"),
         Row(
             O::CREDIT_BAND, kNumbers,
             [](N& m) {
                 return static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(m.GetOrder()->orderInfo)->creditBand;
             },
             "0")},
        {Kind(2), KVATPField::UInt32(O::ORDER_INFO_TYPE, 3u)});
    // A property has to be open before an id can be stored, so the preparing fields end with a
    // PREFERENCE_VALUE. Without it the id would be ignored whatever its type.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::PREFERENCE_ID, kNumbers,
            [](N& m) {
                return static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(m.GetOrder()->orderInfo)
                    ->properties[0]
                    .propertyId;
            },
            "0")},
        {Kind(2), KVATPField::UInt32(O::ORDER_INFO_TYPE, 4u), KVATPField::UInt32(N::PREFERENCE_VALUE, 1u)});
    // The struct of this kind is filled from a nested list, so the field is accepted just as a
    // ByteStream; any other type leaves the text inside the struct null.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            0xFCEA, kList,
            [](N& m) {
                return Text(static_cast<const KVATI_CDS_TRADE_DESC*>(m.GetOrder()->orderInfo)->refObligationIsin);
            },
            "<null>")},
        {Kind(2), KVATPField::UInt32(O::ORDER_INFO_TYPE, 15u)});

    // The trade confirmation.
    ExpectWrongTypesReadAsAbsent<N>(N::MESSAGE_TYPE,
                                    {Row(
                                         KVATPTradeConfirmInfo::ATF_ACCOUNT_NUMBER, kNumbers,
                                         [](N& m) { return m.GetTradeConfirmInfo().getAccountNumber(); }, "0"),
                                     Row(
                                         KVATPTradeConfirmInfo::ATF_LEGAL_ENTITY_ID, kNumbers,
                                         [](N& m) { return m.GetTradeConfirmInfo().getLegalEntityId(); }, "0"),
                                     Row(
                                         KVATPTradeConfirmInfo::ATF_LEGAL_ENTITY_NAME, kText,
                                         [](N& m) { return m.GetTradeConfirmInfo().getLegalEntityName().c_str(); }, ""),
                                     Row(
                                         KVATPTradeConfirmInfo::ATF_SIZE_MULTIPLIER, kDecimal,
                                         [](N& m) { return m.GetTradeConfirmInfo().getSizeMultiplier(); }, "0"),
                                     Row(
                                         KVATPTradeConfirmInfo::ATF_HVY_CHILD_REF, kText,
                                         [](N& m) { return m.GetTradeConfirmInfo().getHVYChildRef().c_str(); }, "")},
                                    order);

    // Queries.
    auto result = [](N& m) { return m.GetQueryResult(); };
    // Tested alone behind Kind(4), because the first QUERYTYPE holds: with another one in front,
    // the field under test would have no effect. The groups that follow put the type in front for
    // exactly that reason.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::QUERYTYPE, kBytes, [=](N& m) { return static_cast<int>(result(m)->query.queryType); }, "0")},
        {Kind(4)});
    // The name is read from the first result even when there is none, so results must not be null
    // for an empty instrument query.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::QUERYINSTTYPE, kNumbers, [=](N& m) { return result(m)->query.params.instrument.instrumentType; }, "0"),
         Row(
             N::QUERYINST, kText,
             [=](N& m) { return Text(static_cast<const KVATI_INSTRUMENT_DESC*>(result(m)->results)->instrument); },
             "<null>")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 1)});
    // These three fields describe the instrument record that is open, so a QUERYINST comes first.
    // Left out, they would read as absent for every wire type and the accepted ones would prove
    // nothing.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::QUERYINSTDESC, kText,
             [=](N& m) { return Text(static_cast<const KVATI_INSTRUMENT_DESC*>(result(m)->results)->description); },
             "<null>"),
         Row(
             N::QUERY_DISPLAY_PROPERTIES, kNumbers,
             [=](N& m) { return static_cast<const KVATI_INSTRUMENT_DESC*>(result(m)->results)->extraValue; }, "0"),
         Row(
             N::QUERYINST_SORT_RULE, kNumbers,
             [=](N& m) { return static_cast<const KVATI_INSTRUMENT_DESC*>(result(m)->results)->sortRule; }, "0")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 1), KVATPField::String(N::QUERYINST, "A")});
    // User names are collected in an array, so the row looks at their number: an accepted field
    // makes one entry, any other type none.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::QUERYSTARTTIME, kNumbers, [=](N& m) { return result(m)->query.params.trade.startTime; }, "0"),
         Row(
             N::QUERYENDTIME, kNumbers, [=](N& m) { return result(m)->query.params.trade.endTime; }, "0"),
         Row(
             N::QUERYTRADEID, kText, [=](N& m) { return Text(result(m)->query.params.trade.tradeId); }, "<null>"),
         Row(
             N::QUERYUSERNAME, kText, [=](N& m) { return result(m)->query.params.trade.numUserNames; }, "0")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 4)});
    // COMMISSION_TYPE is seen through count, as in the commission table above. The entry type is
    // what opens a row of the table, and reading entries[0] without one has to give zero.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::COMMISSION_TYPE, kNumbers, [=](N& m) { return result(m)->count; }, "0"),
         Row(
             N::COMMISSION_FLAT_FEE, kDecimal, [=](N& m) { return result(m)->flatFee; }, "0"),
         Row(
             N::COMMISSION_ENTRY_TYPE, kNumbers, [=](N& m) { return result(m)->entries[0].type; }, "0")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 5)});
    // These values belong to the row opened last, so a COMMISSION_ENTRY_TYPE is sent before them.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::COMMISSION_YEARS_TO_MATURITY, kDecimal, [=](N& m) { return result(m)->entries[0].yearsToMaturity; },
             "0"),
         Row(
             N::COMMISSION_SIZE, kDecimal, [=](N& m) { return result(m)->entries[0].size; }, "0"),
         Row(
             N::COMMISSION_ADJUSTMENT, kDecimal, [=](N& m) { return result(m)->entries[0].adjustment; }, "0")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 5), KVATPField::UInt32(N::COMMISSION_ENTRY_TYPE, 1u)});
    // The same field is a number for query type 6 and a text for query type 7, which is tested
    // further down. The query type in front decides which set of wire types is accepted.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::QUERY_TYPECODE, kNumbers,
            [=](N& m) { return static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(result(m)->typeData)->types[0].code; },
            "0")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 6)});
    // The description needs an open entry, which the code "c" provides.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::QUERY_TYPEDESC, kText,
            [=](N& m) {
                return Text(
                    static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(result(m)->typeData)->types[0].description);
            },
            "<null>")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 7), KVATPField::String(N::QUERY_TYPECODE, "c")});
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::QUERY_TYPECODE, kText,
            [=](N& m) {
                return Text(static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(result(m)->typeData)->types[0].code);
            },
            "<null>")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 7)});
    // The request id of a calculation uses the field id of an order's REQUEST_ID, but under query
    // type 9 it is stored with the query parameters.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::CALCULATION_ID, kNumbers, [=](N& m) { return result(m)->query.params.calculation.calculationId; }, "0"),
         Row(
             O::REQUEST_ID, kNumbers, [=](N& m) { return result(m)->query.params.calculation.requestId; }, "0")},
        {Kind(4), KVATPField::Byte(N::QUERYTYPE, 9)});

    // Text and instrument notifications.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
             N::MESSAGE_TIME, kNumbers, [](N& m) { return m.GetTextNotify()->sendTime; }, "0"),
         Row(
             N::GMT_MESSAGE_TIME, kNumbers, [](N& m) { return m.GetTextNotify()->sendTime; }, "0"),
         Row(
             N::MESSAGE_SEVERITY, kNumbers, [](N& m) { return m.GetTextNotify()->severity; }, "0"),
         Row(
             N::MESSAGE_SENDER, kText, [](N& m) { return Text(m.GetTextNotify()->sender); }, "<null>"),
         Row(
             N::MESSAGE_TEXT, kText, [](N& m) { return m.GetTextNotify()->messageCount; }, "0")},
        {Kind(12)});
    // The countdown is sent as a number and held as a double; an unset one prints as "0" like the
    // whole numbers do.
    ExpectWrongTypesReadAsAbsent<N>(
        N::MESSAGE_TYPE,
        {Row(
            N::COUNTDOWN_TIME, kNumbers, [](N& m) { return m.GetInstrumentNotify()->countdown; }, "0")},
        {Kind(13)});
}

namespace {

// Values of every wire type for a member's id: each kind's extremes, values
// out of range of an 8- and a 16-bit member, signs to extend, decimals that
// at the ends of their range, and texts and bytes.
std::vector<KVATPField> ValuesOfEveryType(uint16_t id)
{
    // Static, so the bytes outlive this call whether or not the returned field copies them. Its
    // size includes the terminating zero, which makes the buffer three bytes long.
    static const char bytes[] = "b7";
    const double inf = std::numeric_limits<double>::infinity();
    // The values are picked so that a wrong conversion shows. 0x1FF cut to 8 bits leaves 255 and
    // 0x1FFFF cut to 16 bits leaves 65535, while -7, -2 and -1 differ once widened with or without
    // their sign. The empty string tells an empty text from a missing one.
    return {KVATPField::Char(id, static_cast<char>(-7)),
            KVATPField::Char(id, 127),
            KVATPField::Byte(id, 0xFF),
            KVATPField::Int16(id, -2),
            KVATPField::Int16(id, 0x1FF),
            KVATPField::UInt16(id, 0xFFFF),
            KVATPField::Int32(id, std::numeric_limits<int>::min()),
            KVATPField::Int32(id, -1),
            KVATPField::UInt32(id, 0x1FFu),
            KVATPField::UInt32(id, 0x1FFFFu),
            KVATPField::UInt32(id, 0xFFFFFFFFu),
            KVATPField::DateTime(id, 1766743200L),
            KVATPField::Decimal(id, -99.8125),
            KVATPField::Decimal(id, std::numeric_limits<double>::max()),
            KVATPField::Decimal(id, -inf),
            KVATPField::Decimal(id, std::numeric_limits<double>::denorm_min()),
            KVATPField::String(id, ""),
            KVATPField::String(id, "x7"),
            KVATPField::Buffer(id, bytes, sizeof bytes, false)};
}

// The order the general decode gives for `fields`: each stored through the
// row walk of the order's table into a record that starts as a notify's
// does, completed as a notify completes an executed order's price.
KVATI_ORDER_DESC GeneralDecode(const Fields& fields)
{
    // The fields are applied one after another to the same record, so a later field replaces an
    // earlier one if its type is accepted, and leaves it alone if not. That is the rule the
    // received message is measured against.
    KVATI_ORDER_DESC o{};
    o.tradeVersion = 1;
    o.tradeConfirmOperation = 1;
    for (const KVATPField& f : fields)
        KVATPDecodeMember(f, &o, O::Table());
    // Completes the price after all fields are stored, because PRICE and EXECUTION_PRICE may come
    // in either order. With a price of 5 and no execution price, both end as 5.
    if (!KVATPDecimalIsSet(o.executionPrice))
        o.executionPrice = o.price;
    return o;
}

// Compares one member of a received order with the same member of the plain walk. The body
// announces an executed order, so the fallback of the execution price applies on both sides.
void ExpectTheGeneralDecode(const KVATPMemberField& row, const Fields& fields)
{
    Fields body{KVATPField::UInt32(N::CMD, KVATPSystemCommand::ORDER_EXECUTED), Kind(2)};
    body.insert(body.end(), fields.begin(), fields.end());
    std::unique_ptr<N> m = Receive(body);
    ASSERT_NE(nullptr, m);
    const KVATI_ORDER_DESC expected = GeneralDecode(fields);
    // Just the member of this row is compared, as text, so a failure shows both values. The
    // message is still alive here, which the pointers inside the received order need.
    EXPECT_EQ(MemberText(&expected, row), MemberText(m->GetOrder(), row));
}

}  // namespace

// Takes every member of an order through every sample value, alone and after another value. It
// guards against a faster or special path in the message that treats a member differently from the
// general table walk.
TEST(NotifyDecoding, EveryOrderMemberDecodesAsTheGeneralDecodeGivesIt)
{
    KVATPProtocol::Instance();
    for (const KVATPMemberField& row : O::Table()) {
        SCOPED_TRACE(testing::Message() << "id 0x" << std::hex << row.id);
        const std::vector<KVATPField> values = ValuesOfEveryType(row.id);
        // The pairs form a ring: index 0 is preceded by value 1, and the last index by value 0.
        // Each value is thus once the earlier and once the later of a pair, which covers accepted
        // after refused and the reverse.
        for (size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "value " << i << ": " << values[i]);
            ExpectTheGeneralDecode(row, {values[i]});
            // Given twice, the later one holds, whatever the earlier was.
            ExpectTheGeneralDecode(row, {values[(i + 1) % values.size()], values[i]});
        }
        // A text as long as a body can hold.
        KVATUByteStream head;
        Kind(2) >> head;
        // The space left is the limit less what is already written and less the size of an empty
        // text field, which stands for the overhead. A text of exactly that length fills the body
        // to its last byte, and the assertion below confirms it.
        const size_t room =
            KVATUByteStream::MAX_DATA_SIZE - head.GetStreamSize() - KVATPField::String(row.id, "").Size();
        const std::string longest(room, 'L');
        const KVATPField text = KVATPField::String(row.id, longest.c_str());
        text >> head;
        ASSERT_EQ(KVATUByteStream::MAX_DATA_SIZE, head.GetStreamSize());
        std::unique_ptr<N> m = ReceiveBody<N>(N::MESSAGE_TYPE, head);
        ASSERT_NE(nullptr, m);
        // This body has no command, so the message does not apply the fallback that GeneralDecode
        // always applies; the next line takes it back out.
        KVATI_ORDER_DESC expected = GeneralDecode({text});
        expected.executionPrice = 0.0;  // not an executed order
        EXPECT_EQ(MemberText(&expected, row), MemberText(m->GetOrder(), row));
    }
}

// ---------------------------------------------------------------- passes

TEST(NotifyDecoding, DecodingTwiceGivesTheSameValues)
{
    // Collects messages of different payload kinds, since each has arrays or descriptors of its
    // own that a second pass could fill twice.
    KVNotifySamples samples;
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    std::vector<std::unique_ptr<N>> sent;
    sent.push_back(std::make_unique<N>(14, &g_ok, 7, &order));
    sent.push_back(std::make_unique<N>(17, &g_ok, 7, &samples.tradesLE));
    sent.push_back(std::make_unique<N>(17, &g_ok, 7, &samples.calculation));
    sent.push_back(std::make_unique<N>(23, &g_ok, 7, &samples.data));
    sent.push_back(std::make_unique<N>(106, &g_ok, 7, &samples.list));
    sent.push_back(std::make_unique<N>(43, 7, 100, 1, "desk"));
    sent.back()->AddText("line");
    // Adds a session id and two kinds of list to every message, so the parts kept beside the
    // payload are repeated along with it.
    for (auto& s : sent) {
        s->AddTradingSession(KVATPTSSessionId(1u, 2u));
        s->SetPITradeLevelInfo(KVATPPITradeLevelInfo());
        KVATPHighGearTradeLegList legs;
        legs.AddLeg(1, KVATUString("L"));
        s->SetHighGearTradeLegList(legs);
    }
    for (auto& s : sent) {
        std::unique_ptr<N> m = RoundTrip<N>(*s);
        // Taken before anything is freed. The second round frees the data through a setter and the
        // third decodes again directly, and both have to give this same text.
        const std::string first = Snapshot(*m);
        m->SetDestinationFlag(N::ALL_USERS);  // frees the decoded data
        m->GetFieldData();
        EXPECT_EQ(first, Snapshot(*m));
        m->GetFieldData();
        EXPECT_EQ(first, Snapshot(*m));
    }
}

// The descriptors handed out, of the received kind or of another one a caller
// wrote into, stay where they are until the message goes: freeing the decoded
// data empties them and the next pass fills the same ones.
TEST(NotifyDecoding, HandedOutPayloadsKeepTheirPlaceAndAreEmptiedOnFree)
{
    // Two pointers are kept across a free and a further pass: one to the received kind, one to a
    // kind that was not received but that the caller has written into.
    KVATI_ORDER_DESC sample = KVNotifySamples::Trade("UST5Y", "T9");
    N sent(14, &g_ok, 7, &sample);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    KVATI_ORDER_DESC* order = m->GetOrder();
    KVATI_MARKET_DESC* market = m->GetMarket();
    ASSERT_STREQ("UST5Y", order->instrument);
    EXPECT_EQ(nullptr, market->instrument);
    // The message did not fill this descriptor, so the price stands for a change made by a caller.
    // It has to be gone after the free and must not come back with the next pass.
    market->price = 101.5;

    // The old pointers are read after the free on purpose: the descriptors themselves stay valid,
    // and just their contents are reset. Texts that were reached through them must no longer be
    // used.
    m->FreeFieldData();
    EXPECT_EQ(nullptr, order->instrument);
    EXPECT_EQ(0.0, market->price);

    m->GetFieldData();
    // Callers may keep the pointers from before, as the new pass fills the same descriptors and
    // hands out the same addresses.
    EXPECT_EQ(order, m->GetOrder());
    EXPECT_EQ(market, m->GetMarket());
    EXPECT_STREQ("UST5Y", order->instrument);
    EXPECT_EQ(0.0, market->price);
}

// The ids a pass finds, the first kept in the message and the rest beside
// the decoded data: a second pass finds the same ones without adding to the
// first's.
TEST(NotifyDecoding, SessionIdsStartAfreshOnEachPass)
{
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    N sent(14, &g_ok, 7, &order);
    // Three ids are used because the first is held apart from the others; one id alone would not
    // show whether the rest are reset too.
    for (unsigned int legacy : {5u, 6u, 7u})
        sent.AddTradingSession(KVATPTSSessionId(legacy));
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    auto ids = [](N& n) {
        std::string text;
        for (unsigned int i = 0; i < n.GetNumDestinations(); ++i)
            text += std::string(n.GetTradingSessionId(i).AsString().c_str()) + ",";
        return text;
    };
    EXPECT_EQ("0:5,0:6,0:7,", ids(*m));
    EXPECT_FALSE(m->GetTradingSessionId(3).IsValid());
    // Decodes again without a free by the caller. If the pass added to the ids found before, the
    // text would list more than three.
    m->GetFieldData();
    EXPECT_EQ("0:5,0:6,0:7,", ids(*m));

    N plain(14, &g_ok, 7, &order);
    // A message sent without ids has no destinations, so the count starts at 0 and does not
    // include an empty first id.
    EXPECT_EQ(0u, RoundTrip<N>(plain)->GetNumDestinations());
}

// The rarely carried values and records live in a block of their own, made
// on first use: a second pass finds the same values, the records keep their
// place and are emptied on free, and a message that never carried them
// answers with the initial values.
TEST(NotifyDecoding, RareValuesAndRecordsKeepTheirPlaceAcrossPasses)
{
    // Sets one value of each sort that few messages carry: decimals, flags, a text, a group number
    // and a list record.
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    N sent(14, &g_ok, 7, &order);
    sent.SetPIPrice(99.5);
    sent.SetControlFlags(3);
    sent.SetQueryIsComplete();
    sent.SetImmutableTradeId("IMM-1");
    sent.SetHighGearTradeGroup(4);
    sent.SetPITradeLevelInfo(KVATPPITradeLevelInfo());
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    // Puts the values into one line, so that a single comparison covers them all before and after
    // a pass. The last number is a count, which would grow to 2 if a pass added to the old list.
    auto values = [](N& n) {
        std::ostringstream os;
        os << n.GetPIPrice() << '/' << n.GetControlFlags() << '/' << n.QueryIsComplete() << '/'
           << TextOrNull(n.GetImmutableTradeId()) << '/' << n.GetHighGearTradeGroup() << '/'
           << n.GetPITradeLevelInfoList().getLevelInfo().count;
        return os.str();
    };
    EXPECT_EQ("99.5/3/1/IMM-1/4/1", values(*m));
    // The address of the record is kept to show that a second pass fills the same object. After
    // the free it can still be asked, and answers with a count of 0.
    KVATPPITradeLevelInfoList* levels = &m->GetPITradeLevelInfoList();
    m->GetFieldData();
    EXPECT_EQ("99.5/3/1/IMM-1/4/1", values(*m));
    EXPECT_EQ(levels, &m->GetPITradeLevelInfoList());
    m->FreeFieldData();
    EXPECT_EQ(0u, levels->getLevelInfo().count);

    // The same order without the extra values. Its getters have to answer with zeros, a null text
    // and empty lists although nothing was ever stored for them.
    N plain(14, &g_ok, 7, &order);
    std::unique_ptr<N> other = RoundTrip<N>(plain);
    EXPECT_EQ(std::string("0/0/0/") + TextOrNull(nullptr) + "/0/0", values(*other));
    EXPECT_EQ(0u, other->GetMarketDataOOBFields().count);
    EXPECT_EQ(0u, other->GetMarketDataCacheFields().count);
}

// Every array and block a pass allocates is freed, whatever the subtype or
// query type it ends with: run under LeakSanitizer.
TEST(NotifyDecoding, NothingIsLeftBehindWhenTheKindsChangeOnTheWay)
{
    // The switch is on so that the lists of out-of-band fields can be filled as well and have to
    // be freed with the rest.
    OutOfBandFields on(true);
    KVATUByteStream trace;
    KVATPField::UInt32(0xFC93, 1u) >> trace;
    const ListField data(O::INSTRUMENT_DATA, {KVATPField::Decimal(100, 1.0)});
    const ListField settings(KVATPTradeSettings::TRADE_SETTINGS, {KVATPField::UInt32(0xFC2D, 1u)});
    const ListField cds(0xFCEA, {KVATPField::String(0xFCE0, "isin")});
    // A body that contradicts itself: the query type is given twice, and the order-information
    // type goes from 3 to 10, 15 and 4 with content after each. Every change leaves behind what
    // the earlier type had allocated. The first field is a place for the payload kind and is
    // replaced in the loop.
    const Fields mixed{
        Kind(1),
        KVATPField::String(N::MESSAGE_TEXT, "a line of a market"),
        KVATPField::String(N::QUERYINST, "an instrument of a market"),
        KVATPField::Byte(N::QUERYTYPE, 6),
        KVATPField::UInt32(N::QUERY_TYPECODE, 3u),
        KVATPField::Byte(N::QUERYTYPE, 14),
        KVATPField::String(N::QUERYUSERNAME, "user"),
        KVATPField::UInt32(N::COMMISSION_ENTRY_TYPE, 1u),
        KVATPField::UInt32(O::ORDER_INFO_TYPE, 3u),
        KVATPField::UInt32(O::COUNTERPARTY_ID, 31u),
        KVATPField::UInt32(O::ORDER_INFO_TYPE, 10u),
        KVATPField::String(0xFF02, "x"),
        KVATPField::UInt32(O::ORDER_INFO_TYPE, 15u),
        cds.field(),
        KVATPField::UInt32(O::ORDER_INFO_TYPE, 4u),
        KVATPField::String(N::PREFERENCE_VALUE, "p"),
        data.field(),
        settings.field(),
        KVATPField::Decimal(KVATPPIBenefitDesc::PI_BENEFIT_HELD, 1.0),
        KVATPField(N::TRACEROUTE_INFO, trace, KVATUField::NotCompressed),
        KVATPField::UInt32(422, 1u),
        KVATPField::UInt32(KVATPTradeConfirmInfo::ATF_ROOM_ID, 1u),
        KVATPField::UInt32(KVATPTSSessionId::TS_SESSIONID, 5u),
    };
    // The same fields under each payload kind, and as orders of a query.
    for (uint8_t kind : {1, 2, 4, 5, 6, 12, 13, 14, 0, 99}) {
        SCOPED_TRACE(static_cast<int>(kind));
        Fields fields = mixed;
        // Just the kind differs between the rounds, so the same fields meet each payload's rules,
        // including kinds 0 and 99 that name none of the payloads tested here.
        fields[0] = Kind(kind);
        std::unique_ptr<N> m = Receive(fields);
        ASSERT_NE(nullptr, m);
        (void)Snapshot(*m);
        (void)m->GetTradeConfirmInfo();
        // Changes the message after it has been decoded and read, then reads it all again, so
        // memory from before the change and from after it are both involved.
        m->SetControlFlags(1);
        (void)Snapshot(*m);
    }
    // Query type 2 comes before the ones inside the mixed fields, and the first holds. The kind at
    // the front of the list is skipped, so three runs of the fields follow one another without a
    // new order, and a last run comes after a Kind(2).
    Fields orders{Kind(4), KVATPField::Byte(N::QUERYTYPE, 2)};
    for (int i = 0; i < 3; ++i)
        orders.insert(orders.end(), mixed.begin() + 1, mixed.end());
    orders.push_back(Kind(2));
    orders.insert(orders.end(), mixed.begin() + 1, mixed.end());
    std::unique_ptr<N> m = Receive(orders);
    EXPECT_EQ(2, m->GetQueryResult()->query.queryType);
}

TEST(NotifyDecoding, AFieldThatCannotBeReadEndsThePassWithOneReport)
{
    KVATUByteStream body;
    KVATPField::UInt32(N::CMD, 4u) >> body;
    KVATPField::Byte(N::MSGTYPE, 2) >> body;
    KVATPField::String(O::INSTNAME, "A") >> body;
    // The size up to the end of the third field. Six bytes more reach into the trade id but not to
    // its end, so the first three fields are whole and the fourth cannot be read.
    const unsigned int whole = body.GetStreamSize();
    KVATPField::String(O::TRADEID, "a trade id that is cut") >> body;
    // The header announces every field; the last one loses its tail.
    const KVATUByteStream cut(body.GetData(), whole + 6, body.GetNumFields());
    KVFrame frame = FrameFromBody(N::MESSAGE_TYPE, cut);
    // Starts to collect before the message is received, so a report made during reception is
    // counted too.
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    std::unique_ptr<N> m = ReceiveFrame<N>(frame);
    ASSERT_NE(nullptr, m);
    // What came before the cut is kept and the cut field reads as missing, not as a shortened
    // trade id.
    EXPECT_STREQ("A", m->GetOrder()->instrument);
    EXPECT_EQ(nullptr, m->GetOrder()->tradeId);
    EXPECT_LE(errors.records().size(), 1u);
    (void)Snapshot(*m);
    // Asking all the getters again must not repeat the report, so the limit of one holds after the
    // snapshot as well.
    EXPECT_LE(errors.records().size(), 1u);
}

TEST(NotifyDecoding, DecodingAMessageBuiltHereIsReportedOnce)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    // The flag is static and may have been set by an earlier test in the same process. It is
    // cleared here, otherwise the single report expected below might not appear.
    N::gs_NotifiedPerformanceWarning = false;
    N built(4, &g_ok, 7);
    EXPECT_EQ(4u, built.GetCmd());
    // A second message built here is decoded too but must stay silent, as the report is made once
    // for the class and not once for each object. The received message after it is the normal case
    // and reports nothing.
    N another(5, &g_ok, 7);
    EXPECT_EQ(5u, another.GetCmd());
    std::unique_ptr<N> received = RoundTrip<N>(another);
    EXPECT_EQ(5u, received->GetCmd());
    const auto records = errors.records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(20010, records[0].code);
    EXPECT_EQ(KVATUErr::INFORMATION, records[0].level);
    EXPECT_EQ("GetFieldData called on a outbound message: This is not recommended for performance reasons!",
              records[0].text);
    EXPECT_TRUE(N::gs_NotifiedPerformanceWarning);
}

// Follows a trade confirmation through the round trip and then beyond the life of the message it
// came from.
TEST(NotifyDecoding, ATradeConfirmationKeepsItsOwnCopyOfTheMessage)
{
    KVATI_ORDER_DESC order = KVNotifySamples::Trade("UST5Y", "T9");
    order.tradeReference = "REF";
    KVATPTradeConfirmInfo sentConfirmation;
    // The confirmation refers to the local order, which has to stay alive until the message has
    // been built from it.
    sentConfirmation.setOrder(&order);
    sentConfirmation.setLegalEntityName("bank");
    N sent(14, KVATPStatusInfo(), 7, sentConfirmation);
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    KVATPTradeConfirmInfo& confirmation = m->GetTradeConfirmInfo();
    // As long as the message lives, the confirmation shares the order of the message. The notify
    // message it holds is a different object, though, and asking again gives the same
    // confirmation.
    EXPECT_EQ(m->GetOrder(), confirmation.getOrder());
    EXPECT_STREQ("bank", confirmation.getLegalEntityName().c_str());
    EXPECT_STREQ("REF", confirmation.getTradeReference().c_str());
    ASSERT_TRUE(confirmation.hasNotifyMessage());
    EXPECT_NE(m.get(), confirmation.getNotifyMessage());
    EXPECT_EQ(&confirmation, &m->GetTradeConfirmInfo());
    confirmation.setCheckoutPermissions(0x7);

    // Copied before the message goes. The reference named confirmation points into that message
    // and must not be used after the reset, so just the copy is read from there on.
    const KVATPTradeConfirmInfo copy(confirmation);
    m.reset();
    ASSERT_TRUE(copy.hasOrderStruct());
    EXPECT_STREQ("T9", copy.getOrder()->tradeId);
    // The permissions set on the original appear in the order of the copy, so the copy took over
    // the changed state and not the order as it was received.
    EXPECT_EQ(0x7u, copy.getOrder()->clientCheckoutFlags);
    EXPECT_STREQ("bank", copy.getLegalEntityName().c_str());
    EXPECT_EQ(14u, copy.getNotifyMessage()->GetCmd());
}
