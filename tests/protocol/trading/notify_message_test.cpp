#include "protocol/trading/notify_message.h"

#include "protocol/core/protocol_registry.h"
#include "protocol/core/status_info.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/notify_samples.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef KVATPNotifyMessage N;
typedef KVATPOrderDescInfo O;
typedef std::vector<KVWritten> Rows;

namespace {

KVATI_CMD_STATUS_DESC g_ok{0, nullptr};
KVATI_CMD_STATUS_DESC g_refused{5, "refused"};

Rows Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// What every status constructor writes first.
Rows Head(unsigned int cmd, const KVATI_CMD_STATUS_DESC& status, unsigned int ts)
{
    Rows rows{{N::CMD, KVATUField::UInt32, std::to_string(cmd)},
              {N::CMDSTATUS, KVATUField::Int32, std::to_string(status.status)}};
    if (status.text != nullptr)
        rows.push_back({N::STATUSTEXT, KVATUField::String, status.text});
    rows.push_back({N::TS_ID, KVATUField::UInt32, std::to_string(ts)});
    return rows;
}

Rows Join(Rows a, const Rows& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Rows OrderFields(const KVATI_ORDER_DESC& order, unsigned int cmd)
{
    return Written([&](KVATUByteStream& s) { KVATPOrderDescInfo(order).pack(s, cmd); });
}

KVATI_MARKET_DESC Market()
{
    KVATI_MARKET_DESC m{};
    m.instrument = "UST10Y";
    m.price = 99.5;
    m.size = 10.0;
    m.side = 1;
    m.id = 42;
    m.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL;
    m.subsystem = 3;
    m.requestId = 77;
    return m;
}

const KVWritten kMarketType{N::MSGTYPE, KVATUField::Byte, "1"};

Rows MarketHead(const KVATI_MARKET_DESC& m)
{
    return {kMarketType,
            {O::PRICE, KVATUField::Decimal, "99.5"},
            {O::SIZE, KVATUField::Decimal, "10"},
            {O::SIDE, KVATUField::Byte, std::to_string(m.side)},
            {O::ID, KVATUField::UInt32, "42"},
            {O::TRADE_PREF, KVATUField::UInt32, std::to_string(m.preferences)},
            {O::SUBSYSTEM, KVATUField::UInt32, "3"},
            {O::REQUEST_ID, KVATUField::UInt32, "77"}};
}

const KVWritten kInstName{N::INSTNAME, KVATUField::String, "UST10Y"};

struct Golden {
    const char* name;
    std::function<std::unique_ptr<N>()> build;
    Rows expected;
};

void ExpectGolden(const std::vector<Golden>& rows)
{
    for (const Golden& g : rows) {
        SCOPED_TRACE(g.name);
        std::unique_ptr<N> m = g.build();
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(10, m->GetType());
        EXPECT_EQ(g.expected, Body(*m));
    }
}

}  // namespace

TEST(NotifyMessage, TheHeadAndTheSmallConstructors)
{
    ExpectGolden({
        {"command, status and trading system", [] { return std::make_unique<N>(4, &g_refused, 7); },
         Head(4, g_refused, 7)},
        {"a status without text writes no STATUSTEXT", [] { return std::make_unique<N>(4, &g_ok, 7); },
         Head(4, g_ok, 7)},
        {"a subtype", [] { return std::make_unique<N>(4, &g_ok, 7, static_cast<unsigned char>(12)); },
         Join(Head(4, g_ok, 7), {{N::MSGTYPE, KVATUField::Byte, "12"}})},
        {"an instrument name", [] { return std::make_unique<N>(20, &g_ok, 7, "UST10Y"); },
         Join(Head(20, g_ok, 7), {{N::MSGTYPE, KVATUField::Byte, "5"}, kInstName})},
        {"no instrument name", [] { return std::make_unique<N>(20, &g_ok, 7, static_cast<const char*>(nullptr)); },
         Head(20, g_ok, 7)},
        {"a text notify: a date-time and a string where the dictionary says uint32",
         [] { return std::make_unique<N>(43, 7, 1000, 2, "desk"); },
         {{N::CMD, KVATUField::UInt32, "43"},
          {N::TS_ID, KVATUField::UInt32, "7"},
          {N::MSGTYPE, KVATUField::Byte, "12"},
          {N::MESSAGE_SEVERITY, KVATUField::UInt32, "2"},
          {N::MESSAGE_TIME, KVATUField::DateTime, "1000"},
          {N::MESSAGE_SENDER, KVATUField::String, "desk"}}},
        {"a text notify without sender",
         [] { return std::make_unique<N>(43, 7, 1000, 2, static_cast<const char*>(nullptr)); },
         {{N::CMD, KVATUField::UInt32, "43"},
          {N::TS_ID, KVATUField::UInt32, "7"},
          {N::MSGTYPE, KVATUField::Byte, "12"},
          {N::MESSAGE_SEVERITY, KVATUField::UInt32, "2"},
          {N::MESSAGE_TIME, KVATUField::DateTime, "1000"}}},
        {"an instrument notify of type 4 carries no countdown",
         [] { return std::make_unique<N>(53, 4u, 7u, 1000, 30u); },
         {{N::CMD, KVATUField::UInt32, "53"},
          {N::TS_ID, KVATUField::UInt32, "7"},
          {N::MSGTYPE, KVATUField::Byte, "13"},
          {N::MESSAGE_SEVERITY, KVATUField::UInt32, "4"},
          {N::MESSAGE_TIME, KVATUField::DateTime, "1000"}}},
        {"an instrument notify of type 5 does",
         [] { return std::make_unique<N>(53, 5u, 7u, 1000, 30u); },
         {{N::CMD, KVATUField::UInt32, "53"},
          {N::TS_ID, KVATUField::UInt32, "7"},
          {N::MSGTYPE, KVATUField::Byte, "13"},
          {N::MESSAGE_SEVERITY, KVATUField::UInt32, "5"},
          {N::MESSAGE_TIME, KVATUField::DateTime, "1000"},
          {N::COUNTDOWN_TIME, KVATUField::UInt32, "30"}}},
    });
}

TEST(NotifyMessage, MarketFields)
{
    KVATI_MARKET_DESC plain = Market();
    KVATI_MARKET_DESC reserve = Market();
    reserve.preferences2 = KVATPOrderPreference2::GOOD_UNTIL_TIME | KVATPOrderPreference2::USE_RESERVE_SIZE;
    reserve.goodUntilTimeOffset = 30;
    KVATI_MARKET_DESC noOffset = reserve;
    noOffset.goodUntilTimeOffset = 0;
    KVATI_MARKET_DESC improved = Market();
    improved.priceImprovement = 5;
    KVATI_MARKET_DESC notImproved = improved;
    improved.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL | KVATPOrderPreference::PRICE_IMPROVEMENT;
    KVATI_MARKET_DESC executed = Market();
    executed.tradeId = "T1";
    executed.tradeSize = 4.0;
    executed.executionPrice = 99.25;
    executed.tradeTime = 2000;
    KVATI_MARKET_DESC full = Market();
    full.userData = "ud";
    full.userDataLength = 2;
    full.appUserData = "app";
    full.appUserDataLength = 0;  // no bytes: nothing written
    full.shortCode = "SC";
    full.altPrice1 = 1.5;
    full.basketActions = 2;
    full.basketId = 9;
    full.userName = "trader";
    full.requestorName = "req";
    full.creationTime = 500;
    full.tradeReference = "REF";
    KVATI_TRADE_SETTINGS_DESC settings{1, 0};
    full.tradeSettings = &settings;
    KVATI_TSWAP_DESC tswap{1.0, 2.0, 3.0, 4.0};
    KVATI_MARKET_DESC swap = Market();
    swap.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    swap.marketInfo = &tswap;
    KVATI_BLOCK_TRADE_DESC block{};
    KVATI_MARKET_DESC otherInfo = Market();
    otherInfo.marketInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
    otherInfo.marketInfo = &block;

    const Rows head = Join(Head(4, g_ok, 7), MarketHead(plain));
    const Rows reserveSizes{{O::RESERVE_MIN_SIZE, KVATUField::Decimal, "0"},
                            {O::RESERVE_MAX_SIZE, KVATUField::Decimal, "0"},
                            {O::RESERVE_INITIAL_SIZE, KVATUField::Decimal, "0"}};
    ExpectGolden({
        {"the fixed group and the instrument", [&] { return std::make_unique<N>(4, &g_ok, 7, &plain); },
         Join(head, {kInstName})},
        {"preferences2 0x3: its value, the offset and every reserve size",
         [&] { return std::make_unique<N>(4, &g_ok, 7, &reserve); },
         Join(Join(Head(4, g_ok, 7), MarketHead(reserve)), Join({{O::TRADE_PREF2, KVATUField::UInt32, "3"},
                                                                 {O::GOOD_UNTIL_TIME_OFFSET, KVATUField::UInt32, "30"},
                                                                 kInstName},
                                                                reserveSizes))},
        {"an offset of 0 is not written", [&] { return std::make_unique<N>(4, &g_ok, 7, &noOffset); },
         Join(Join(Head(4, g_ok, 7), MarketHead(noOffset)),
              Join({{O::TRADE_PREF2, KVATUField::UInt32, "3"}, kInstName}, reserveSizes))},
        {"price improvement only with bit 0x1000", [&] { return std::make_unique<N>(4, &g_ok, 7, &notImproved); },
         Join(head, {kInstName})},
        {"increments with bit 0x1000", [&] { return std::make_unique<N>(4, &g_ok, 7, &improved); },
         Join(Join(Head(4, g_ok, 7), MarketHead(improved)), {kInstName, {O::PI_INCREMENTS, KVATUField::UInt32, "5"}})},
        {"command 4 writes no execution", [&] { return std::make_unique<N>(4, &g_ok, 7, &executed); },
         Join(head, {kInstName})},
        {"command 6 writes it", [&] { return std::make_unique<N>(6, &g_ok, 7, &executed); },
         Join(Join(Head(6, g_ok, 7), MarketHead(executed)), {kInstName,
                                                             {O::TRADEID, KVATUField::String, "T1"},
                                                             {O::SIZE_DONE, KVATUField::Decimal, "4"},
                                                             {O::EXECUTION_PRICE, KVATUField::Decimal, "99.25"},
                                                             {O::TRADE_TIME, KVATUField::DateTime, "2000"}})},
        {"every optional member, in order", [&] { return std::make_unique<N>(4, &g_ok, 7, &full); },
         Join(head, {kInstName,
                     {O::USERDATA, KVATUField::Buffer, "ud"},
                     {O::SHORTCODE, KVATUField::String, "SC"},
                     {O::ALT_PRICE_1, KVATUField::Decimal, "1.5"},
                     {O::BASKET_ID, KVATUField::UInt32, "9"},
                     {O::BASKET_ACTIONS, KVATUField::UInt32, "2"},
                     {N::USERNAME, KVATUField::String, "trader"},
                     {O::REQUESTOR_NAME, KVATUField::String, "req"},
                     {O::CREATION_TIME, KVATUField::DateTime, "500"},
                     {O::TRADE_REF, KVATUField::String, "REF"},
                     {0xFC2C, KVATUField::ByteStream, "{1}"}})},
        {"a treasury swap", [&] { return std::make_unique<N>(4, &g_ok, 7, &swap); },
         Join(head, {kInstName,
                     {O::ORDER_INFO_TYPE, KVATUField::UInt32, "8"},
                     {0xFB1B, KVATUField::Decimal, "1"},
                     {0xFB1C, KVATUField::Decimal, "2"},
                     {0xFB1D, KVATUField::Decimal, "3"},
                     {0xFB1E, KVATUField::Decimal, "4"}})},
        {"other market information is not written", [&] { return std::make_unique<N>(4, &g_ok, 7, &otherInfo); },
         Join(head, {kInstName})},
    });
}

TEST(NotifyMessage, OrderAndTradeConfirmation)
{
    KVATI_ORDER_DESC order{};
    order.instrument = "UST10Y";
    order.tradeId = "T9";
    order.price = 100.0;
    order.indicator = 3;
    KVATPTradeConfirmInfo confirmation;
    confirmation.setOrder(&order);
    confirmation.setAccountNumber(12);
    Rows confirmationFields = Written([&](KVATUByteStream& s) { confirmation.pack(s); });
    ExpectGolden({
        {"an order is written by its record for the command", [&] { return std::make_unique<N>(12, &g_ok, 7, &order); },
         Join(Head(12, g_ok, 7), OrderFields(order, 12))},
        {"a trade confirmation: the status as a status info writes, then order and confirmation",
         [&] { return std::make_unique<N>(14, KVATPStatusInfo(5, "refused"), 7, confirmation); },
         Join(Join(Head(14, g_refused, 7), OrderFields(order, 14)), confirmationFields)},
    });
    EXPECT_EQ(14u, confirmationFields.size());
}

TEST(NotifyMessage, MissingArgumentsAreRefused)
{
    const KVATI_MARKET_DESC market = Market();
    const KVATI_ORDER_DESC order{};
    const KVATI_INSTRUMENT_DATA_DESC data{};
    const KVATI_QUERY_RESULT_DESC result{};
    const KVATI_QUERY_DESC query{};
    const KVATI_INSTRUMENT_LIST_DESC list{};
    const KVATPTradeConfirmInfo noOrder;
    ExpectRefusals({
        {"no status", [] { N(4, nullptr, 7); }, 20006, "Bad parameters for order notify message"},
        {"subtype, no status", [] { N(4, nullptr, 7, static_cast<unsigned char>(1)); }, 20006,
         "Bad parameters for notify message"},
        {"market, no status", [&] { N(4, nullptr, 7, &market); }, 20006, "Bad parameters for market notify message"},
        {"no market", [] { N(4, &g_ok, 7, static_cast<const KVATI_MARKET_DESC*>(nullptr)); }, 20006,
         "Bad parameters for market notify message"},
        {"no order", [] { N(4, &g_ok, 7, static_cast<const KVATI_ORDER_DESC*>(nullptr)); }, 20006,
         "Bad parameters for order notify message"},
        {"order, no status", [&] { N(4, nullptr, 7, &order); }, 20006, "Bad parameters for order notify message"},
        {"instrument, no status", [] { N(4, nullptr, 7, "X"); }, 20006, "Bad parameters for instrument notify message"},
        {"no instrument data", [] { N(4, &g_ok, 7, static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(nullptr)); }, 20006,
         "Bad parameters for instrument data notify message"},
        {"instrument data, no status", [&] { N(4, nullptr, 7, &data); }, 20006,
         "Bad parameters for instrument data notify message"},
        {"no query result", [] { N(17, &g_ok, 7, static_cast<const KVATI_QUERY_RESULT_DESC*>(nullptr)); }, 20006,
         "Bad parameters for query notify message"},
        {"query result, no status", [&] { N(17, nullptr, 7, &result); }, 20006,
         "Bad parameters for query notify message"},
        {"no query", [] { N(17, &g_ok, 7, static_cast<const KVATI_QUERY_DESC*>(nullptr)); }, 20006,
         "Bad parameters for query notify message"},
        {"query, no status", [&] { N(17, nullptr, 7, &query); }, 20006, "Bad parameters for query notify message"},
        {"instrument list, no status", [&] { N(106, nullptr, 7, &list); }, 20006,
         "Bad parameters for instrument list notify message"},
        {"a confirmation without an order", [&] { N(14, KVATPStatusInfo(), 7, noOrder); }, 20006,
         "Bad parameter for trade confirm info notify message: Missing order field"},
        {"a market appended as null", [] { N(4, &g_ok, 7).AddMarket(nullptr, 4); }, 20006,
         "Bad parameters for market notify message"},
    });
    // Without a list there is no payload at all.
    EXPECT_EQ(Head(106, g_ok, 7), Body(N(106, &g_ok, 7, static_cast<const KVATI_INSTRUMENT_LIST_DESC*>(nullptr))));
}

TEST(NotifyMessage, InstrumentDataAndInstrumentLists)
{
    KVNotifySamples samples;
    KVATI_INSTRUMENT_DATA_DESC nameless{nullptr, 7, 2, nullptr};
    ExpectGolden({
        {"the name, then each field by its type", [&] { return std::make_unique<N>(23, &g_ok, 7, &samples.data); },
         Join(Head(23, g_ok, 7), {{N::MSGTYPE, KVATUField::Byte, "6"},
                                  kInstName,
                                  {100, KVATUField::Decimal, "1.25"},
                                  {101, KVATUField::String, "bid"}})},
        {"no name and no field array: nothing but the subtype",
         [&] { return std::make_unique<N>(23, &g_ok, 7, &nameless); },
         Join(Head(23, g_ok, 7), {{N::MSGTYPE, KVATUField::Byte, "6"}})},
        {"a list names its named instruments", [&] { return std::make_unique<N>(106, &g_ok, 7, &samples.list); },
         Join(Head(106, g_ok, 7), {{N::MSGTYPE, KVATUField::Byte, "14"},
                                   {N::QUERYINST, KVATUField::String, "A"},
                                   {N::QUERYINST, KVATUField::String, "C"}})},
    });
}

TEST(NotifyMessage, QueriesAndTheirResults)
{
    KVNotifySamples samples;
    const Rows head = Head(17, g_ok, 7);
    auto query = [](uint8_t type) {
        return Rows{{N::MSGTYPE, KVATUField::Byte, "4"}, {N::QUERYTYPE, KVATUField::Byte, std::to_string(type)}};
    };
    KVATI_QUERY_DESC userListQuery{};
    userListQuery.queryType = 3;
    KVATI_QUERY_RESULT_DESC flat{};
    flat.query.queryType = 5;
    flat.count = 1;
    flat.flatFee = 12.5;
    flat.entryCount = 2;
    flat.entries = samples.entries;  // not written for a flat fee
    KVATI_QUERY_DESC brokerWithoutBlock{};
    brokerWithoutBlock.queryType = 14;

    const KVATI_ORDER_DESC* trades = samples.trades;
    const Rows tradeQuery{{N::QUERYSTARTTIME, KVATUField::DateTime, "100"},
                          {N::QUERYENDTIME, KVATUField::DateTime, "200"}};
    const Rows resultOrders = Join(OrderFields(trades[0], 14), OrderFields(trades[1], 14));
    const Rows users{{N::QUERYUSERNAME, KVATUField::String, "ann"}, {N::QUERYUSERNAME, KVATUField::String, "bob"}};
    ExpectGolden({
        {"1: type, criteria, then a record per instrument (a null name opens one with no value)",
         [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.instruments); },
         Join(Join(head, query(1)), {{N::QUERYINSTTYPE, KVATUField::UInt16, "5"},
                                     {200, KVATUField::String, "*"},
                                     {N::QUERYINST, KVATUField::String, "A"},
                                     {N::QUERYINSTDESC, KVATUField::String, "first"},
                                     {N::QUERY_DISPLAY_PROPERTIES, KVATUField::UInt32, "3"},
                                     {N::QUERYINST_SORT_RULE, KVATUField::UInt32, "2"},
                                     {N::QUERYINST, KVATUField::Empty, ""},
                                     {N::QUERYINST_COMPONENT_ID, KVATUField::String, "C"}})},
        {"4: times, trade id, named users, then each order as a trade confirmation",
         [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.tradesLE); },
         Join(Join(Join(Join(head, query(4)), tradeQuery), Join({{N::QUERYTRADEID, KVATUField::String, "T"}}, users)),
              resultOrders)},
        {"3 from a query: nothing after the type", [&] { return std::make_unique<N>(17, &g_ok, 7, &userListQuery); },
         Join(head, query(3))},
        {"3 with results: the named users", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.userList); },
         Join(Join(head, query(3)), users)},
        {"5, flat fee", [&] { return std::make_unique<N>(17, &g_ok, 7, &flat); },
         Join(Join(head, query(5)),
              {{N::COMMISSION_TYPE, KVATUField::UInt32, "1"}, {N::COMMISSION_FLAT_FEE, KVATUField::Decimal, "12.5"}})},
        {"5, a table", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.table); },
         Join(Join(head, query(5)), {{N::COMMISSION_TYPE, KVATUField::UInt32, "2"},
                                     {N::COMMISSION_ENTRY_TYPE, KVATUField::UInt32, "2"},
                                     {N::COMMISSION_YEARS_TO_MATURITY, KVATUField::Decimal, "1.5"},
                                     {N::COMMISSION_SIZE, KVATUField::Decimal, "10"},
                                     {N::COMMISSION_ADJUSTMENT, KVATUField::Decimal, "0.25"},
                                     {N::COMMISSION_ENTRY_TYPE, KVATUField::UInt32, "1"},
                                     {N::COMMISSION_YEARS_TO_MATURITY, KVATUField::Decimal, "2.5"},
                                     {N::COMMISSION_SIZE, KVATUField::Decimal, "20"},
                                     {N::COMMISSION_ADJUSTMENT, KVATUField::Decimal, "0.5"}})},
        {"6: numeric codes as uint32 although the dictionary says string",
         [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.customerTypes); },
         Join(Join(head, query(6)), {{N::QUERY_TYPECODE, KVATUField::UInt32, "17"},
                                     {N::QUERY_TYPEDESC, KVATUField::String, "retail"},
                                     {N::QUERY_TYPECODE, KVATUField::UInt32, "18"}})},
        {"7: text codes", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.swapTypes); },
         Join(Join(head, query(7)), {{N::QUERY_TYPECODE, KVATUField::String, "IRS"},
                                     {N::QUERY_TYPEDESC, KVATUField::String, "swap"},
                                     {N::QUERY_TYPECODE, KVATUField::String, "OIS"}})},
        {"8: the snapshot's name, then its data", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.snapshot); },
         Join(Join(head, query(8)), {kInstName, kInstName, {300, KVATUField::UInt32, "9"}})},
        {"9: the id as uint32, inputs, the marker, results",
         [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.calculation); },
         Join(Join(head, query(9)), {{N::CALCULATION_ID, KVATUField::UInt32, "11"},
                                     {N::REQUEST_ID, KVATUField::UInt32, "12"},
                                     {400, KVATUField::Decimal, "2"},
                                     {N::CALCULATION_RESULT_MARKER, KVATUField::Empty, ""},
                                     {401, KVATUField::Decimal, "4"}})},
        {"14: the broker block, then its orders", [&] { return std::make_unique<N>(17, &g_ok, 7, &samples.broker); },
         Join(Join(Join(Join(head, query(14)), tradeQuery),
                   {{N::QUERYTRADEID, KVATUField::String, "T1"}, {N::QUERYUSERNAME, KVATUField::String, "tom"}}),
              resultOrders)},
        {"14 without its block", [&] { return std::make_unique<N>(17, &g_ok, 7, &brokerWithoutBlock); },
         Join(head, query(14))},
    });

    for (uint8_t type : {10, 11, 12, 13, 15, 16, 0, 200}) {
        SCOPED_TRACE(static_cast<int>(type));
        KVATI_QUERY_RESULT_DESC r{};
        r.query.queryType = type;
        ExpectRefusals(
            {{"result", [&] { N(17, &g_ok, 7, &r); }, 20006, "Unhandled query type in KVATPNotifyMessage"},
             {"query", [&] { N(17, &g_ok, 7, &r.query); }, 20006, "Unhandled query type in KVATPNotifyMessage"}});
    }
}

TEST(NotifyMessage, NullArraysCountAsEmpty)
{
    KVATI_QUERY_RESULT_DESC trades{};
    trades.query.queryType = 4;
    trades.query.params.trade.numUserNames = 5;
    trades.count = 3;
    KVATI_QUERY_RESULT_DESC instruments{};
    instruments.query.queryType = 1;
    instruments.query.params.instrument.numFields = 4;
    instruments.count = 2;
    KVATI_QUERY_RESULT_DESC calculation{};
    calculation.query.queryType = 9;
    calculation.query.params.calculation.numInputs = 2;
    calculation.count = 2;
    KVATI_QUERY_RESULT_DESC table{};
    table.query.queryType = 5;
    table.count = 2;
    table.entryCount = 3;
    KVATI_INSTRUMENT_LIST_DESC list{7, 4, nullptr};
    const struct {
        const char* name;
        const KVATI_QUERY_RESULT_DESC* result;
        std::vector<uint16_t> after;  // the ids after MSGTYPE and QUERYTYPE
    } cases[] = {
        {"trades", &trades, {N::QUERYSTARTTIME, N::QUERYENDTIME}},
        {"instruments", &instruments, {N::QUERYINSTTYPE}},
        {"calculation", &calculation, {N::CALCULATION_ID, N::REQUEST_ID, N::CALCULATION_RESULT_MARKER}},
        {"commission table", &table, {N::COMMISSION_TYPE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint16_t> expected = IdsOf(Head(17, g_ok, 7));
        expected.push_back(N::MSGTYPE);
        expected.push_back(N::QUERYTYPE);
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(expected, IdsOf(Body(N(17, &g_ok, 7, c.result))));
    }
    EXPECT_EQ(Join(Head(106, g_ok, 7), {{N::MSGTYPE, KVATUField::Byte, "14"}}), Body(N(106, &g_ok, 7, &list)));
}

TEST(NotifyMessage, Appenders)
{
    KVATI_EXT_PROPERTY_DESC unsigned32{};
    unsigned32.propertyId = 3;
    unsigned32.propertyType = KVATUField::UInt32;
    unsigned32.value.u32 = 0xFFFFFFFFu;
    KVATI_EXT_PROPERTY_DESC nullText{};
    nullText.propertyId = 4;
    nullText.propertyType = KVATUField::String;
    KVATI_EXT_PROPERTY_DESC nullBytes{};
    nullBytes.propertyId = 5;
    nullBytes.propertyType = KVATUField::Buffer;
    nullBytes.value.buffer.len = 4;
    KVATI_EXT_PROPERTY_DESC fixedDecimal{};
    fixedDecimal.propertyId = 6;
    fixedDecimal.propertyType = KVATUField::FixedDecimal;
    KVATI_INSTRUMENT_DESC nameless{};
    nameless.componentId = "C1";
    KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC highGear{"hg"};
    KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC noUser{nullptr};
    KVATPHighGearTradeLegList noLegs;
    KVATPHighGearTradeLegList legs;
    legs.AddLeg(1, KVATUString("N1"));
    KVATI_RQBX_ORDER_DESC rqbx{1.0, 2.0, 3.0};
    KVATI_TSWAP_DESC tswap{4.0, 5.0, 6.0, 7.0};

    N m(4, &g_ok, 7);
    m.AddText("line");
    m.AddText(nullptr);
    m.AddNotifyInstrument(&nameless);
    m.AddNotifyInstrument(nullptr);
    m.AddExchangeProperty(&unsigned32);
    m.AddExchangeProperty(&nullText);
    m.AddExchangeProperty(&nullBytes);
    m.AddExchangeProperty(&fixedDecimal);
    m.AddExchangeProperty(nullptr);
    m.AddTradingSession(KVATPTSSessionId(0x10002u, 0u));
    m.AddTradingSession(KVATPTSSessionId(0u, 5u));
    m.SetDestinationFlag(N::USER_LIST);
    m.SetQueryIsComplete();
    m.SetGMTTimeField(0xFC1F, 1234);
    m.SetControlFlags(0x11);
    m.SetMarketDataSeqno(99);
    m.SetPIPrice(1.5);
    m.SetPIRevenue(2.5);
    m.SetPIBankPrice(3.5);
    m.SetATFPIPrice(4.5);
    m.SetHighGearFields(&highGear);
    m.SetHighGearFields(&noUser);
    m.SetHighGearFields(nullptr);
    m.SetHighGearNativeTradeId("NT");
    m.SetHighGearNativeTradeId(nullptr);
    m.SetHighGearTradeGroup(0);
    m.SetHighGearTradeLegList(noLegs);
    m.SetHighGearTradeLegList(legs);
    m.SetImmutableTradeId("IMM");
    m.SetImmutableTradeId(nullptr);
    m.PackOrderInfoRQBX(&rqbx);
    m.PackOrderInfoRQBX(nullptr);
    m.PackOrderInfoTSWAP(&tswap);
    EXPECT_EQ(Join(Head(4, g_ok, 7), {{N::MESSAGE_TEXT, KVATUField::String, "line"},
                                      {N::QUERYINST, KVATUField::Empty, ""},
                                      {N::QUERYINST_COMPONENT_ID, KVATUField::String, "C1"},
                                      {N::PREFERENCE_VALUE, KVATUField::UInt32, "4294967295"},
                                      {N::PREFERENCE_ID, KVATUField::UInt32, "3"},
                                      {N::PREFERENCE_TYPE, KVATUField::UInt32, "6"},
                                      {N::PREFERENCE_VALUE, KVATUField::String, ""},
                                      {N::PREFERENCE_ID, KVATUField::UInt32, "4"},
                                      {N::PREFERENCE_TYPE, KVATUField::UInt32, "8"},
                                      {KVATPTSSessionId::EXT_TS_SESSIONID, KVATUField::UInt32, "65538"},
                                      {KVATPTSSessionId::TS_SESSIONID, KVATUField::UInt32, "5"},
                                      {N::DESTINATION, KVATUField::Byte, "2"},
                                      {N::QUERY_COMPLETE, KVATUField::UInt32, "1"},
                                      {0xFC1F, KVATUField::DateTime, "1234"},
                                      {N::CONTROL_FLAGS, KVATUField::UInt32, "17"},
                                      {N::MARKET_DATA_SEQNO, KVATUField::UInt32, "99"},
                                      {N::PI_PRICE, KVATUField::Decimal, "1.5"},
                                      {N::PI_REVENUE, KVATUField::Decimal, "2.5"},
                                      {N::PI_BANK_PRICE, KVATUField::Decimal, "3.5"},
                                      {N::ATF_PI_PRICE, KVATUField::Decimal, "4.5"},
                                      {N::HIGHGEAR_USER, KVATUField::String, "hg"},
                                      {KVATPHighGearTradeLegList::HIGHGEAR_NATIVE_TRADE_ID, KVATUField::String, "NT"},
                                      {KVATPHighGearTradeLegList::HIGHGEAR_TRADE_GROUP, KVATUField::UInt32, "0"},
                                      {KVATPHighGearTradeLegList::HIGHGEAR_TRADE_LEGS, KVATUField::ByteStream, "{3}"},
                                      {N::IMMUTABLE_TRADEID, KVATUField::String, "IMM"},
                                      {0xFB68, KVATUField::Decimal, "1"},
                                      {0xFB69, KVATUField::Decimal, "2"},
                                      {0xFB6A, KVATUField::Decimal, "3"},
                                      {0xFB1B, KVATUField::Decimal, "4"},
                                      {0xFB1C, KVATUField::Decimal, "5"},
                                      {0xFB1D, KVATUField::Decimal, "6"},
                                      {0xFB1E, KVATUField::Decimal, "7"}}),
              Body(m));
}

TEST(NotifyMessage, RecordsAppendTheirOwnFields)
{
    KVATI_UST_COMMISSION_ENTRY_DESC rules[] = {{1, 100.0, 0.5}};
    KVATI_COMMISSION_DESC commission{1, {1, rules}};
    N m(14, &g_ok, 7);
    m.SetPITradeLevelInfo(
        KVATPPITradeLevelInfo(1, static_cast<KVATPPITradeLevelInfo::CreditType_e>(2), 3.0, 4.0, 5.0, 6.0));
    m.SetTradeExecutionInfo(
        KVATPTradeExecutionInfo(static_cast<KVATPTradeExecutionInfo::ExecutionType_e>(1), 2.0, 3.0));
    m.SetCommissionInfo(KVATPCommission(commission));
    m.SetCommissionInfo(KVATPCommission());
    EXPECT_EQ(Join(Head(14, g_ok, 7), {{KVATPPITradeLevelInfo::PI_TRADE_INFO, KVATUField::ByteStream, "{6}"},
                                       {KVATPTradeExecutionInfo::EXECUTION_INFO, KVATUField::ByteStream, "{3}"},
                                       {KVATPCommission::ATF_COMMISSION_INFO, KVATUField::ByteStream, "{5}"}}),
              Body(m));
}

TEST(NotifyMessage, DescribesItselfAtEachLevel)
{
    KVATPProtocol::Instance();
    KVATI_MARKET_DESC market = Market();
    market.tradeSize = 4.0;
    KVATI_ORDER_DESC order{};
    order.instrument = "UST5Y";
    order.indicator = 2;
    order.size = 5.0;
    order.price = 101.25;
    order.tradeSize = 2.0;
    order.tradeId = "T7";
    KVATI_QUERY_DESC query{};
    query.queryType = 2;
    KVATI_INSTRUMENT_DESC instruments[2] = {};
    instruments[0].instrument = "A";
    instruments[1].instrument = "B";
    KVATI_INSTRUMENT_LIST_DESC list{7, 2, instruments};
    KVATI_CMD_STATUS_DESC status{3, "bad field"};

    std::vector<std::unique_ptr<KVATPMessage>> kept;
    auto received = [&](N&& sent) -> KVATUMessage* {
        kept.push_back(RoundTrip<N>(sent));
        return kept.back().get();
    };
    N users(4, &g_ok, 7, &market);
    users.SetDestinationFlag(N::USER_LIST);
    users.AddTradingSession(KVATPTSSessionId(1u, 2u));
    users.AddTradingSession(KVATPTSSessionId(3u, 4u));
    ExpectDescriptions({
        {received(N(4, &g_ok, 7, &market)), KVATUMessage::Level1, "Market Accepted"},
        {received(N(4, &g_ok, 7, &market)), KVATUMessage::Level2, "Market Accepted BID UST10Y 10 at 99.5"},
        {received(N(6, &g_ok, 7, &market)), KVATUMessage::Level2, "Market Executed BID UST10Y 4 of 10 at 99.5"},
        {received(N(13, &g_ok, 7, &order)), KVATUMessage::Level2, "Order Cancelled ASK UST5Y 5 at 101.25"},
        {received(N(12, &g_ok, 7, &order)), KVATUMessage::Level2,
         "Order Executed ASK UST5Y 2 of 5 at 101.25 Trade Id T7"},
        {received(N(17, &g_ok, 7, &query)), KVATUMessage::Level2, "TRADE Query Accepted"},
        {received(N(20, &g_ok, 7, "UST2Y")), KVATUMessage::Level2, "Subscribe Rejected UST2Y"},
        {received(N(106, &g_ok, 7, &list)), KVATUMessage::Level2, "Subscribe List Accepted (2 instruments)"},
        {received(N(246, &status, 7)), KVATUMessage::Level2, "Set Data Fields Rejected status (3 bad field)"},
        {received(N(36, &g_ok, 7)), KVATUMessage::Level2, "Refresh Complete"},
        {received(N(4, &g_ok, 7)), KVATUMessage::Level2, "Market Accepted Unknown Not Specified 0 at 0"},
        {received(N(4, &g_ok, 7, &market)), KVATUMessage::Level3, "TS:7 (All Users)"},
        {received(std::move(users)), KVATUMessage::Level3, "TS:7 Id:1:2 Id:3:4"},
        {received(N(4, &g_ok, 7)), KVATUMessage::Level0, "Notify"},
    });
}

TEST(NotifyMessage, ASessionIdPastTheLastIsTheEmptyOne)
{
    N sent(4, &g_ok, 7);
    sent.AddTradingSession(KVATPTSSessionId(1u, 2u));
    sent.AddTradingSession(KVATPTSSessionId(3u, 4u));
    std::unique_ptr<N> m = RoundTrip<N>(sent);
    ASSERT_EQ(2u, m->GetNumDestinations());
    EXPECT_EQ("3:4", std::string(m->GetTradingSessionId(1).AsString().c_str()));
    const KVATPTSSessionId& past = m->GetTradingSessionId(5);
    EXPECT_FALSE(past.IsValid());
    EXPECT_EQ(&past, &m->GetTradingSessionId(2));
}

TEST(NotifyMessage, CreatesItselfForAnyTypeAndReportsAWrongOne)
{
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    std::unique_ptr<KVATUMessage> own(N::CreateInstance(10));
    EXPECT_TRUE(errors.records().empty());
    std::unique_ptr<KVATUMessage> other(N::CreateInstance(11));
    ASSERT_NE(nullptr, dynamic_cast<N*>(other.get()));
    EXPECT_EQ(10, other->GetType());
    const auto records = errors.records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(20002, records[0].code);
    EXPECT_EQ(KVATUErr::ERROR, records[0].level);
    EXPECT_EQ("Invalid message type [11] Expecting [10]", records[0].text);
}
