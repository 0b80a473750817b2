/*
 * Fixes the wire form of post messages and their decoding into descriptors. The building tests
 * construct a post from a market, order, query, instrument or instrument list and compare its body
 * with a common head followed by the payload's rows. The decoding tests send such a post through a
 * round trip, or assemble a body by hand, and read it through the payload getters, which answer
 * when command and payload kind agree. Decoded descriptors belong to the received message, so it
 * has to outlive the pointers taken from it, and an appended field makes the next getter decode
 * again.
 */
#include "protocol/trading/post_message.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/trading-data/cds_trade_desc.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/repo_desc.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "support/error_test_support.h"
#include "support/member_table_test_support.h"
#include "support/message_test_support.h"
#include "support/protocol_registry_environment.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

typedef KVATPPostMessage P;
// The field ids declared with the order descriptor serve markets as well, so market rows such as
// PRICE and SIDE are also written with this prefix.
typedef KVATPOrderDescInfo O;

// API post commands.
constexpr unsigned int kPostMarket = 1;
// The command decides which payload getter answers and whether an order sends its trade fields, so
// it shapes the expected rows as much as the descriptor does.
constexpr unsigned int kSubmitOrder = 3;
constexpr unsigned int kQuery = 5;
constexpr unsigned int kSubscribe = 6;
constexpr unsigned int kTradeAmend = 14;
constexpr unsigned int kSubscribeToList = 26;
constexpr unsigned int kClearMarket = 59;

// The wire order is the reverse of the constructor's: the second word, 0x00500002 or 5242882, goes
// first as TS_SESSIONID, then the first word, 0x00050002 or 327682, as EXT_TS_SESSIONID.
const KVATPTSSessionId kTs(0x00050002u, 0x00500002u);

// Short names for the wire types in expected rows, which hold field id, wire type and value as
// text. A nested list shows as its number of fields in braces, so {2} is a list of two fields.
enum : uint8_t {
    U8 = KVATUField::Byte,
    U16 = KVATUField::UInt16,
    I32 = KVATUField::Int32,
    U32 = KVATUField::UInt32,
    TIME = KVATUField::DateTime,
    TEXT = KVATUField::String,
    BUF = KVATUField::Buffer,
    DEC = KVATUField::Decimal,
    LIST = KVATUField::ByteStream
};

std::vector<KVWritten> Body(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// The head every payload constructor writes.
std::vector<KVWritten> Head(unsigned int command, unsigned int preferences, int kind)
{
    // Bodies are compared as vectors, so this order is part of the expectation. A session id of
    // 0:0 writes neither session word, and this head does not fit such a message.
    std::vector<KVWritten> head = {{KVATPTSSessionId::TS_SESSIONID, U32, "5242882"},
                                   {KVATPTSSessionId::EXT_TS_SESSIONID, U32, "327682"},
                                   {P::SESSIONID, TEXT, "S1"},
                                   {P::TS_ID, U32, "12"},
                                   {P::CMD, U32, std::to_string(command)},
                                   {P::CMDPREF, U32, std::to_string(preferences)}};
    // A negative kind leaves MSGTYPE out, as in a post that is a command alone. The kinds used
    // here are 1 for a market, 2 for an order, 3 for a query, 5 for an instrument and 14 for an
    // instrument list.
    if (kind >= 0)
        head.push_back({P::MSGTYPE, U8, std::to_string(kind)});
    return head;
}

std::vector<KVWritten> Joined(std::vector<KVWritten> a, const std::vector<KVWritten>& b)
{
    // The first list is the function's own copy, so shared rows such as kMarketLead stay as they
    // are.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rows after the head of a payload message.
std::vector<KVWritten> Payload(const KVATPMessage& m)
{
    std::vector<KVWritten> all = Body(m);
    // Seven rows are the six fixed ones of Head and MSGTYPE. The message has to come from a
    // payload constructor: a command alone has six rows, and the start would lie past the end.
    return std::vector<KVWritten>(all.begin() + 7, all.end());
}

// The rows with one of the ids, or (keep false) the others.
std::vector<KVWritten> WithIds(const std::vector<KVWritten>& rows, std::vector<uint16_t> ids, bool keep = true)
{
    std::vector<KVWritten> out;
    // Order and duplicates survive the filter, so its result can still be compared with literal
    // rows.
    for (const KVWritten& w : rows)
        if ((std::find(ids.begin(), ids.end(), w.id) != ids.end()) == keep)
            out.push_back(w);
    return out;
}

KVATI_MARKET_DESC Market()
{
    // Zeroing leaves the optional members unset, and unset members are not sent. A test that fills
    // in one more member therefore sees just the rows that member causes.
    KVATI_MARKET_DESC m = {};
    m.price = 99.5;
    m.size = 2.0;
    m.side = 1;
    m.id = 3;
    m.requestId = 4;
    // Goes out as 0x4 in CMDPREF when the constructor is given command preferences of 0.
    m.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL;
    return m;
}

KVATI_ORDER_DESC Order()
{
    KVATI_ORDER_DESC o = {};
    o.price = 99.5;
    o.size = 2.0;
    o.indicator = 4;
    o.id = 3;
    o.requestId = 4;
    // Together 0x404, so the second flag accounts for the 0x400.
    o.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL | KVATPOrderPreference::ORDER_SIZE_IS_TOTAL;
    return o;
}

// The rows a market writes even with nothing optional set; optional rows follow them. An order has
// INDICATOR in the place of SIDE, hence the second list.
const std::vector<KVWritten> kMarketLead = {
    {O::PRICE, DEC, "99.5"}, {O::SIZE, DEC, "2"}, {O::SIDE, U8, "1"}, {O::ID, U32, "3"}, {O::REQUEST_ID, U32, "4"}};
const std::vector<KVWritten> kOrderLead = {{O::PRICE, DEC, "99.5"},
                                           {O::SIZE, DEC, "2"},
                                           {O::INDICATOR, U8, "4"},
                                           {O::ID, U32, "3"},
                                           {O::REQUEST_ID, U32, "4"}};

// The received form of a built message, through the catalogue.
std::unique_ptr<P> Receive(KVATPMessage& sent) { return RoundTrip<P>(sent); }

// A received post whose body is the given fields.
std::unique_ptr<P> ReceivedOf(const std::vector<KVATPField>& fields)
{
    // The fields are appended as given, so a test can make bodies that the constructors do not
    // write, such as a property id ahead of its value or a field of the wrong wire type.
    KVATUByteStream body;
    for (const KVATPField& f : fields)
        f >> body;
    return ReceiveBody<P>(P::MESSAGE_TYPE, body);
}

}  // namespace

// ---------------------------------------------------------------- building

TEST(PostMessage, ACommandAloneWritesTheHeadWithoutAPayloadKind)
{
    P m("S1", kTs, 12, 40, 0x10);
    EXPECT_EQ(7, m.GetType());
    EXPECT_EQ(0, m.GetFlags());
    EXPECT_EQ(Head(40, 0x10, -1), Body(m));

    // With both session words 0 the two session fields are left out and the body starts at
    // SESSIONID.
    P legacy("S1", KVATPTSSessionId(0u, 0u), 12, 40, 0u);
    EXPECT_EQ((std::vector<uint16_t>{P::SESSIONID, P::TS_ID, P::CMD, P::CMDPREF}), BodyIds(legacy));
}

TEST(PostMessage, GoldenMarketPayloads)
{
    static const char userData[] = "u";
    KVATI_TSWAP_DESC tswap = {1.0, 2.0, 3.0, 4.0};
    KVATI_TRADE_SETTINGS_DESC settings = {1, 2};
    KVATI_MARKET_DESC full = Market();
    // The last two flags are gates: PRICE_IMPROVEMENT lets priceImprovement out, MANAGED_ORDER the
    // requestor and originator names. With the size flag they add up to 0x801004.
    full.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL | KVATPOrderPreference::PRICE_IMPROVEMENT |
                       KVATPOrderPreference::MANAGED_ORDER;
    // The two bits make TRADE_PREF2 3. The first admits the time offset, the second the three
    // reserve sizes.
    full.preferences2 = KVATPOrderPreference2::GOOD_UNTIL_TIME | KVATPOrderPreference2::USE_RESERVE_SIZE;
    full.goodUntilTimeOffset = 30;
    full.reserveMinSize = 1.0;
    full.reserveMaxSize = 2.0;
    full.reserveInitialSize = 3.0;
    full.instrument = "I";
    full.userData = userData;
    // The length decides what is sent: with a length of 0, as in notManaged below, the USERDATA
    // row is left out although the pointer is set.
    full.userDataLength = 1;
    full.appUserData = "a";
    full.appUserDataLength = 1;
    full.shortCode = "SC";
    full.priceImprovement = 2;
    full.altPrice1 = 1.5;
    full.altPrice2 = 2.5;
    full.basketId = 7;
    full.basketActions = 1;
    full.userName = "bob";
    full.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    full.marketInfo = &tswap;
    full.requestorName = "R";
    full.originatorName = "OR";
    full.allocationInfo = "AL";
    full.tradeSettings = &settings;
    // Markets that leave fields out.
    KVATI_FX_TRADE_DESC fx = {};
    // A market post does not carry FX trade information: neither the struct nor its type is
    // written, and the body equals that of the minimal market.
    KVATI_MARKET_DESC fxInfo = Market();
    fxInfo.marketInfoType = KVATI_ORDER_INFO_FX_TRADE;
    fxInfo.marketInfo = &fx;
    KVATI_MARKET_DESC notManaged = Market();
    // Stays behind, because this market does not set MANAGED_ORDER.
    notManaged.requestorName = "R";
    notManaged.preferences2 = KVATPOrderPreference2::GOOD_UNTIL_TIME;  // good until time without an offset
    notManaged.basketId = 9;                                           // without actions
    notManaged.userData = userData;                                    // without a length
    // The four values become four fields of the nested REPO list, shown as {4}.
    KVATI_OMBX_REPO_DESC repo = {"UST", 1, 2, 3};
    KVATI_MARKET_DESC repoInfo = Market();
    repoInfo.marketInfoType = KVATI_ORDER_INFO_REPO;
    repoInfo.marketInfo = &repo;
    const KVATI_MARKET_DESC minimal = Market();
    KVATI_MARKET_DESC noInfo = repoInfo;
    // The type still says repo, but without a struct the type row is dropped as well, so a
    // receiver does not meet a type with no information behind it.
    noInfo.marketInfo = nullptr;

    // ORDER_INFO_TYPE goes ahead of the swap's own fields, and the trade settings close the
    // payload. Both settings are nonzero, hence {2}.
    const std::vector<KVWritten> fullSent = Joined(kMarketLead, {{O::TRADE_PREF2, U32, "3"},
                                                                 {O::GOOD_UNTIL_TIME_OFFSET, U32, "30"},
                                                                 {O::RESERVE_MIN_SIZE, DEC, "1"},
                                                                 {O::RESERVE_MAX_SIZE, DEC, "2"},
                                                                 {O::RESERVE_INITIAL_SIZE, DEC, "3"},
                                                                 {O::INSTNAME, TEXT, "I"},
                                                                 {O::USERDATA, BUF, "u"},
                                                                 {O::APPUSERDATA, BUF, "a"},
                                                                 {O::SHORTCODE, TEXT, "SC"},
                                                                 {O::PI_INCREMENTS, U32, "2"},
                                                                 {O::ALT_PRICE_1, DEC, "1.5"},
                                                                 {O::ALT_PRICE_2, DEC, "2.5"},
                                                                 {O::BASKET_ID, U32, "7"},
                                                                 {O::BASKET_ACTIONS, U32, "1"},
                                                                 {O::USERNAME, TEXT, "bob"},
                                                                 {O::ORDER_INFO_TYPE, U32, "8"},
                                                                 {KVATPTSwapDescInfo::TSWAP_RATIO, DEC, "1"},
                                                                 {KVATPTSwapDescInfo::LOCK_PRICE, DEC, "2"},
                                                                 {KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, DEC, "3"},
                                                                 {KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, DEC, "4"},
                                                                 {O::REQUESTOR_NAME, TEXT, "R"},
                                                                 {O::ORIGINATOR_NAME, TEXT, "OR"},
                                                                 {O::ALLOCATION_INFO, TEXT, "AL"},
                                                                 {KVATPTradeSettings::TRADE_SETTINGS, LIST, "{2}"}});
    const struct {
        const char* what;
        const KVATI_MARKET_DESC* market;
        // What the caller passes, against what CMDPREF carries in the next member. 0 stands for
        // the market's own preferences; a nonzero value replaces them.
        unsigned int commandPreferences;
        unsigned int sent;
        std::vector<KVWritten> payload;
    } rows[] = {
        {"minimal, the market's own preferences", &minimal, 0, 0x4, kMarketLead},
        {"repo information without its struct", &noInfo, 0, 0x4, kMarketLead},
        {"full", &full, 0, 0x801004, fullSent},
        {"the command's preferences win over the market's", &full, 0x4, 0x4,
         WithIds(fullSent, {O::PI_INCREMENTS}, false)},
        {"FX information sends no type", &fxInfo, 0, 0x4, kMarketLead},
        {"unmanaged names, offset 0, basket without actions, bytes without length", &notManaged, 0, 0x4,
         Joined(kMarketLead, {{O::TRADE_PREF2, U32, "1"}})},
        {"repo", &repoInfo, 0, 0x4,
         Joined(kMarketLead, {{O::ORDER_INFO_TYPE, U32, "14"}, {KVATPRepoFields::REPO, LIST, "{4}"}})},
    };
    // In the row where 0x4 wins, PI_INCREMENTS disappears because its gate is tested against the
    // preferences that are sent. The requestor and originator names remain, since MANAGED_ORDER is
    // looked up in the market's own preferences. Testing both gates against the same value would
    // change that row.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        P m("S1", kTs, 12, kPostMarket, r.market, r.commandPreferences);
        EXPECT_EQ(Joined(Head(kPostMarket, r.sent, 1), r.payload), Body(m));
    }
}

TEST(PostMessage, GoldenOrderPayload)
{
    static const char userData[] = "u";
    // The second value is 0 and is left out, so the nested list has one field and shows as {1}.
    KVATI_TRADE_SETTINGS_DESC settings = {1, 0};
    KVATI_ORDER_DESC o = Order();
    // Adds up to 0x801404, which becomes CMDPREF because the constructor is given 0.
    o.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL | KVATPOrderPreference::ORDER_SIZE_IS_TOTAL |
                    KVATPOrderPreference::PRICE_IMPROVEMENT | KVATPOrderPreference::MANAGED_ORDER;
    o.preferences2 = KVATPOrderPreference2::GOOD_UNTIL_TIME | KVATPOrderPreference2::USE_RESERVE_SIZE;
    o.goodUntilTimeOffset = 30;
    // USE_RESERVE_SIZE sends the three sizes as a group, so the unset maximum and initial sizes
    // still appear as 0.
    o.reserveMinSize = 1.0;
    o.tradeComments = "C";
    o.instrument = "I";
    // Not among the expected rows: toPrice goes out, as ALT_PRICE_1, for a stop (0x10000) or
    // market-if-touched (0x20000) order, and neither bit is set here.
    o.toPrice = 7.0;
    o.altPrice2 = 2.5;
    o.userData = userData;
    o.userDataLength = 1;
    o.shortCode = "SC";
    o.settlementType = 5;
    o.priceImprovement = 2;
    o.clientCheckoutFlags = 6;
    o.traderId = "TR";
    o.assetSwapLevel = 0.25;
    o.userName = "bob";
    o.requestorName = "R";
    o.originatorName = "OR";
    o.allocationInfo = "AL";
    o.tradeSettings = &settings;
    o.tradeId = "T1";
    o.tradeReference = "REF";
    // A leg id of 0 is a real value. The count of 2 is what puts both leg rows on the wire.
    o.legId = 0;
    o.legCount = 2;
    o.basketActions = 1;  // markets only
    // Command 14 is a trade request, so the rows from SIZE_DONE to SETTLEMENT_DATE follow although
    // their members are 0. TRADEID and TRADE_REF are there because their texts are set.
    P m("S1", kTs, 12, kTradeAmend, &o, 0);
    const std::vector<KVWritten> expected =
        Joined(Head(kTradeAmend, 0x801404, 2), Joined(kOrderLead, {{O::TRADE_PREF2, U32, "3"},
                                                                   {O::GOOD_UNTIL_TIME_OFFSET, U32, "30"},
                                                                   {O::RESERVE_MIN_SIZE, DEC, "1"},
                                                                   {O::RESERVE_MAX_SIZE, DEC, "0"},
                                                                   {O::RESERVE_INITIAL_SIZE, DEC, "0"},
                                                                   {O::TRADE_COMMENTS, TEXT, "C"},
                                                                   {O::INSTNAME, TEXT, "I"},
                                                                   {O::ALT_PRICE_2, DEC, "2.5"},
                                                                   {O::USERDATA, BUF, "u"},
                                                                   {O::SHORTCODE, TEXT, "SC"},
                                                                   {O::SETTLEMENT_TYPE, U32, "5"},
                                                                   {O::PI_INCREMENTS, U32, "2"},
                                                                   {O::CLIENT_CHECKOUT_FLAGS, U32, "6"},
                                                                   {O::TRADERID, TEXT, "TR"},
                                                                   {O::ASSET_SWAP_LEVEL, DEC, "0.25"},
                                                                   {O::USERNAME, TEXT, "bob"},
                                                                   {O::REQUESTOR_NAME, TEXT, "R"},
                                                                   {O::ORIGINATOR_NAME, TEXT, "OR"},
                                                                   {O::ALLOCATION_INFO, TEXT, "AL"},
                                                                   {KVATPTradeSettings::TRADE_SETTINGS, LIST, "{1}"},
                                                                   {O::TRADEID, TEXT, "T1"},
                                                                   {O::SIZE_DONE, DEC, "0"},
                                                                   {O::TRADE_TIME, TIME, "0"},
                                                                   {O::TRADE_SIDE, U8, "0"},
                                                                   {O::TRADE_PRICE, DEC, "0"},
                                                                   {O::TRADE_SETTLEMENT, TIME, "0"},
                                                                   {O::SETTLEMENT_DATE, U32, "0"},
                                                                   {O::TRADE_REF, TEXT, "REF"},
                                                                   {O::LEG_ID, U32, "0"},
                                                                   {O::LEG_COUNT, U32, "2"}}));
    EXPECT_EQ(expected, Body(m));
}

TEST(PostMessage, TheFirstAlternativePriceOfAStopOrMitOrderIsItsToPrice)
{
    // A NaN does not compare equal to 0, so a plain test for 0 would take it for a price of its
    // own. The last row expects the fallback to toPrice, 99.5.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        double altPrice1;
        unsigned int preferences;
        std::vector<KVWritten> sent;
    } rows[] = {
        {"stop", 0.0, 0x10000, {{O::ALT_PRICE_1, DEC, "99.5"}}},
        {"market if touched", 0.0, 0x20000, {{O::ALT_PRICE_1, DEC, "99.5"}}},
        {"neither", 0.0, 0x404, {}},
        {"its own alternative price", 1.25, 0x10000, {{O::ALT_PRICE_1, DEC, "1.25"}}},
        {"a NaN alternative price counts as 0", nan, 0x10000, {{O::ALT_PRICE_1, DEC, "99.5"}}},
    };
    for (const auto& r : rows) {
        KVATI_ORDER_DESC o = Order();
        o.altPrice1 = r.altPrice1;
        o.toPrice = 99.5;
        // The preferences go in as the command's, where they win over those in Order(). The 0x404
        // of the third row is the value Order() has itself.
        P m("S1", kTs, 12, kSubmitOrder, &o, r.preferences);
        // The filter keeps duplicates, so a second ALT_PRICE_1 row would also fail the comparison.
        EXPECT_EQ(r.sent, WithIds(Body(m), {O::ALT_PRICE_1})) << r.what;
    }
}

TEST(PostMessage, OrderInformationBlocks)
{
    // The null is the selling side's clearing member. In a block trade a null text writes no row,
    // whereas the null property text below goes out as an empty one.
    KVATI_BLOCK_TRADE_DESC block = {100, "BS", "BM", "BC", "SS", nullptr, "SC"};
    // Of these six values the expected rows hold two, the reference id 5 and the action 2.
    KVATI_SALESMAN_ORDER_DESC salesman = {5, 1, 1, "W", 2, 1};
    KVATI_TSWAP_DESC tswap = {1.0, 2.0, 3.0, 4.0};
    // Zeroing matters for the third and fourth property, whose text and buffer pointer are left
    // null.
    KVATI_EXT_PROPERTY_DESC properties[4] = {};
    properties[0].propertyId = 1;
    properties[0].propertyType = KVATUField::UInt32;
    // Sent as an Int32, so 0xFFFFFFFF shows as -1, while PREFERENCE_TYPE still says 6 for UInt32.
    // The receiver needs that row to get the original type back.
    properties[0].value.u32 = 0xFFFFFFFF;
    properties[1].propertyId = 2;
    properties[1].propertyType = KVATUField::FixedDecimal;  // no writer: counted, not sent
    properties[2].propertyId = 3;
    properties[2].propertyType = KVATUField::String;  // a null text goes as ""
    properties[3].propertyId = 4;
    properties[3].propertyType = KVATUField::Buffer;  // bytes behind a null pointer: not sent
    properties[3].value.buffer.len = 4;
    // The count is sent as given: NUM_PREFERENCES says 4, though just two of the four properties
    // write their value, id and type.
    KVATI_EXT_PROPERTY_ORDERINFO_DESC extended = {4, properties};
    KVATI_CDS_TRADE_DESC cds = {};
    cds.currency = "USD";
    KVATI_FX_TRADE_DESC fx = {};

    const std::vector<KVWritten> buy = {
        {O::BLOCK_BUY_SHORTCODE, TEXT, "BS"}, {O::BLOCK_BUY_MEMBER, TEXT, "BM"}, {O::BLOCK_BUY_CTI_CODE, TEXT, "BC"}};
    const std::vector<KVWritten> sell = {{O::BLOCK_SELL_SHORTCODE, TEXT, "SS"}, {O::BLOCK_SELL_CTI_CODE, TEXT, "SC"}};
    const std::vector<KVWritten> blockHead = {{O::ORDER_INFO_TYPE, U32, "1"}, {O::BLOCK_EXECUTION_TIME, TIME, "100"}};
    const struct {
        const char* what;
        unsigned int type;
        void* info;
        // For a block trade the indicator picks the details to send, those of the other side: 5, a
        // buy, sends the seller's, 6, a sell, the buyer's, 7 sends both and 4 neither. With 4 the
        // type row still goes out alone.
        uint8_t indicator;
        std::vector<KVWritten> sent;
    } rows[] = {
        {"block sell: the buyer's details", 1, &block, 6, Joined(blockHead, buy)},
        {"block buy: the seller's details", 1, &block, 5, Joined(blockHead, sell)},
        {"block buy and sell", 1, &block, 7, Joined(Joined(blockHead, buy), sell)},
        {"block trade of a plain buy", 1, &block, 4, {{O::ORDER_INFO_TYPE, U32, "1"}}},
        {"block trade without its struct", 1, nullptr, 7, {}},
        {"salesman",
         2,
         &salesman,
         4,
         {{O::ORDER_INFO_TYPE, U32, "2"}, {O::SALES_ORDER_REF_ID, U32, "5"}, {O::SALES_ORDER_ACTION, U32, "2"}}},
        {"extended properties",
         4,
         &extended,
         4,
         {{O::ORDER_INFO_TYPE, U32, "4"},
          {O::NUM_PREFERENCES, U32, "4"},
          {O::PREFERENCE_VALUE, I32, "-1"},
          {O::PREFERENCE_ID, U32, "1"},
          {O::PREFERENCE_TYPE, U32, "6"},
          {O::PREFERENCE_VALUE, TEXT, ""},
          {O::PREFERENCE_ID, U32, "3"},
          {O::PREFERENCE_TYPE, U32, "8"}}},
        {"treasury swap",
         8,
         &tswap,
         4,
         {{O::ORDER_INFO_TYPE, U32, "8"},
          {KVATPTSwapDescInfo::TSWAP_RATIO, DEC, "1"},
          {KVATPTSwapDescInfo::LOCK_PRICE, DEC, "2"},
          {KVATPTSwapDescInfo::CURRENT_TSWAP_RATIO, DEC, "3"},
          {KVATPTSwapDescInfo::CURRENT_LOCK_PRICE, DEC, "4"}}},
        {"CDS trade, checked below", 15, &cds, 4, {{O::ORDER_INFO_TYPE, U32, "15"}}},
        {"FX trade: nothing", 6, &fx, 4, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        KVATI_ORDER_DESC o = Order();
        o.indicator = r.indicator;
        o.orderInfoType = r.type;
        o.orderInfo = r.info;
        P m("S1", kTs, 12, kSubmitOrder, &o, 0);
        // Payload() takes off the head, and the erase below takes off price, size, indicator, id
        // and request id. What is left are the order information rows.
        std::vector<KVWritten> info = Payload(m);
        info.erase(info.begin(), info.begin() + 5);  // the lead
        // The CDS details travel in one nested list, which a row shows by its field count alone,
        // so its id and type are compared here. The order round trip further down reads values
        // from inside it.
        if (r.type == 15) {
            ASSERT_EQ(2u, info.size());
            EXPECT_EQ(r.sent[0], info[0]);
            EXPECT_EQ(KVATPCDSFields::CDS_TRADE_DETAILS, info[1].id);
            EXPECT_EQ(LIST, info[1].type);
            continue;
        }
        EXPECT_EQ(r.sent, info);
    }
}

TEST(PostMessage, TradeFieldsGoOnlyWithTheTradeRequests)
{
    const std::vector<uint16_t> tradeIds = {O::TRADEID,     O::SIZE_DONE,        O::TRADE_TIME,      O::TRADE_SIDE,
                                            O::TRADE_PRICE, O::TRADE_SETTLEMENT, O::SETTLEMENT_DATE, O::TRADE_REF,
                                            O::LEG_ID,      O::LEG_COUNT};
    // A trade request writes these six even when they are 0. TRADEID and TRADE_REF are absent
    // because Order() leaves both texts null.
    const std::vector<KVWritten> always = {{O::SIZE_DONE, DEC, "0"},         {O::TRADE_TIME, TIME, "0"},
                                           {O::TRADE_SIDE, U8, "0"},         {O::TRADE_PRICE, DEC, "0"},
                                           {O::TRADE_SETTLEMENT, TIME, "0"}, {O::SETTLEMENT_DATE, U32, "0"}};
    // 13, 14, 15 and 82 are the trade requests tried here. 3 and 4 take the same order descriptor
    // and must leave the trade fields out.
    for (unsigned int command : {13u, 14u, 15u, 82u, 3u, 4u}) {
        const bool trade = command != 3 && command != 4;
        KVATI_ORDER_DESC o = Order();
        P plain("S1", kTs, 12, command, &o, 0);
        EXPECT_EQ(trade ? always : std::vector<KVWritten>(), WithIds(Body(plain), tradeIds)) << command;
        // A leg id without a count is not sent, so the rows stay as before. Once legCount is 1, a
        // trade request adds LEG_ID 5 and LEG_COUNT 1.
        o.legId = 5;
        P withoutCount("S1", kTs, 12, command, &o, 0);
        EXPECT_EQ(trade ? always : std::vector<KVWritten>(), WithIds(Body(withoutCount), tradeIds)) << command;
        o.legCount = 1;
        P legs("S1", kTs, 12, command, &o, 0);
        EXPECT_EQ(trade ? Joined(always, {{O::LEG_ID, U32, "5"}, {O::LEG_COUNT, U32, "1"}}) : std::vector<KVWritten>(),
                  WithIds(Body(legs), tradeIds))
            << command;
    }
}

TEST(PostMessage, GoldenQueryInstrumentAndListPayloads)
{
    KVATI_FIELD_DESC criteria[2] = {};
    criteria[0].id = 55;
    criteria[0].type = KVATUField::String;
    criteria[0].value.str = "*";
    criteria[1].id = 48;
    criteria[1].type = KVATUField::Decimal;
    criteria[1].value.d = 1.5;
    // The null counts towards the 3 passed along but writes no row, so two names go out, in their
    // order.
    const char* names[] = {"ann", nullptr, "bob"};
    KVATI_SNAPSHOT_QUERY_DESC snapshot = {"UST"};
    KVATI_TRADE_BROKER_QUERY_DESC broker = {10, 20, nullptr, 3, names};

    KVATI_QUERY_DESC instrument = {};
    instrument.queryType = 1;
    // Criteria are written under their own ids and types, 55 as a text and 48 as a decimal, with
    // no wrapper around them. A receiver recognises them as fields whose ids it does not know.
    instrument.params.instrument = {7, 2, criteria};
    KVATI_QUERY_DESC nullFields = instrument;
    nullFields.params.instrument.fields = nullptr;
    KVATI_QUERY_DESC negative = instrument;
    // A count of -1 sends no criteria, just as a null array does, and the query itself is still
    // written.
    negative.params.instrument.numFields = -1;
    KVATI_QUERY_DESC trade = {};
    trade.queryType = 2;
    // A query of type 2 sends the times and the trade id and leaves the names behind. Type 4,
    // copied from it below, sends the names as well.
    trade.params.trade = {10, 20, "T1", 3, names};
    KVATI_QUERY_DESC tradeLe = trade;
    tradeLe.queryType = 4;
    tradeLe.params.trade.tradeId = nullptr;
    KVATI_QUERY_DESC users = {};
    users.queryType = 3;
    KVATI_QUERY_DESC snap = {};
    snap.queryType = 8;
    // Types 8 and 14 take their data from typeData, where types 1, 2, 4 and 9 use params.
    snap.typeData = &snapshot;
    KVATI_QUERY_DESC calculation = {};
    calculation.queryType = 9;
    // One input is announced although the array has two, so the decimal with id 48 stays behind.
    calculation.params.calculation = {77, 78, 1, criteria};
    KVATI_QUERY_DESC tradeBroker = {};
    tradeBroker.queryType = 14;
    tradeBroker.typeData = &broker;
    KVATI_QUERY_DESC lti = {};
    lti.queryType = 11;
    // Type 11 sends nothing of typeData; its payload is the QUERYTYPE row alone.
    lti.typeData = &snapshot;

    const std::vector<KVWritten> times = {{P::QUERYSTARTTIME, TIME, "10"}, {P::QUERYENDTIME, TIME, "20"}};
    const std::vector<KVWritten> twoNames = {{P::QUERYUSERNAME, TEXT, "ann"}, {P::QUERYUSERNAME, TEXT, "bob"}};
    const struct {
        const char* what;
        const KVATI_QUERY_DESC* query;
        std::vector<KVWritten> sent;
    } rows[] = {
        {"instrument",
         &instrument,
         {{P::QUERYTYPE, U8, "1"}, {P::QUERYINSTTYPE, U16, "7"}, {55, TEXT, "*"}, {48, DEC, "1.5"}}},
        {"instrument, null fields", &nullFields, {{P::QUERYTYPE, U8, "1"}, {P::QUERYINSTTYPE, U16, "7"}}},
        {"instrument, negative count", &negative, {{P::QUERYTYPE, U8, "1"}, {P::QUERYINSTTYPE, U16, "7"}}},
        {"trade", &trade, Joined(Joined({{P::QUERYTYPE, U8, "2"}}, times), {{P::QUERYTRADEID, TEXT, "T1"}})},
        {"trade by legal entity", &tradeLe, Joined(Joined({{P::QUERYTYPE, U8, "4"}}, times), twoNames)},
        {"user list", &users, {{P::QUERYTYPE, U8, "3"}}},
        {"snapshot", &snap, {{P::QUERYTYPE, U8, "8"}, {O::INSTNAME, TEXT, "UST"}}},
        {"calculation",
         &calculation,
         {{P::QUERYTYPE, U8, "9"}, {P::CALCULATION_ID, U32, "77"}, {O::REQUEST_ID, U32, "78"}, {55, TEXT, "*"}}},
        {"trade broker", &tradeBroker, Joined(Joined({{P::QUERYTYPE, U8, "14"}}, times), twoNames)},
        {"LTI strike prices", &lti, {{P::QUERYTYPE, U8, "11"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        P m("S1", kTs, 12, kQuery, r.query, 0);
        EXPECT_EQ(Joined(Head(kQuery, 0, 3), r.sent), Body(m));
    }

    // A single instrument goes out as INSTNAME under kind 5. A list uses one QUERYINST row per
    // name under kind 14.
    P subscribe("S1", kTs, 12, kSubscribe, "UST 10Y", 0);
    EXPECT_EQ(Joined(Head(kSubscribe, 0, 5), {{O::INSTNAME, TEXT, "UST 10Y"}}), Body(subscribe));

    // The middle entry keeps its null name and is skipped, so a list of three sends two rows.
    KVATI_INSTRUMENT_DESC entries[3] = {};
    entries[0].instrument = "A";
    entries[2].instrument = "C";
    const KVATI_INSTRUMENT_LIST_DESC list = {0, 3, entries};
    P listed("S1", kTs, 12, kSubscribeToList, &list, 0);
    EXPECT_EQ(Joined(Head(kSubscribeToList, 0, 14), {{P::QUERYINST, TEXT, "A"}, {P::QUERYINST, TEXT, "C"}}),
              Body(listed));
    // A count of 3 without an array is not refused; the head goes out alone.
    const KVATI_INSTRUMENT_LIST_DESC noArray = {0, 3, nullptr};
    P none("S1", kTs, 12, kSubscribeToList, &noArray, 0);
    EXPECT_EQ(Head(kSubscribeToList, 0, 14), Body(none));
}

TEST(PostMessage, MissingArgumentsAreRefusedBeforeAnythingIsWritten)
{
    KVATI_MARKET_DESC market = Market();
    KVATI_ORDER_DESC order = Order();
    KVATI_INSTRUMENT_LIST_DESC list = {};
    KVATI_QUERY_DESC snapshot = {};
    // typeData stays null in this query and in the next one. Types 8 and 14 cannot do without it
    // and are refused, while a user list, type 3, needs no data at all.
    snapshot.queryType = 8;
    KVATI_QUERY_DESC broker = {};
    broker.queryType = 14;
    const struct {
        // A row builds a temporary and drops it, since the exception is what counts. The casts
        // give the null a type: the constructors overload on the descriptor pointer, and a bare
        // nullptr would not pick one of them.
        std::function<void()> build;
        const char* text;
    } rows[] = {
        {[] { P("S1", kTs, 1, 1, static_cast<const KVATI_MARKET_DESC*>(nullptr), 0); },
         "Bad parameters for market post message"},
        {[&] { P(nullptr, kTs, 1, 1, &market, 0); }, "Bad parameters for market post message"},
        {[] { P("S1", kTs, 1, 3, static_cast<const KVATI_ORDER_DESC*>(nullptr), 0); },
         "Bad parameters for order post message"},
        {[&] { P(nullptr, kTs, 1, 3, &order, 0); }, "Bad parameters for order post message"},
        {[] { P("S1", kTs, 1, 6, static_cast<const char*>(nullptr), 0); },
         "Bad parameters for instrument post message"},
        {[] { P("S1", kTs, 1, 26, static_cast<const KVATI_INSTRUMENT_LIST_DESC*>(nullptr), 0); },
         "Bad parameters for instrument list post message"},
        {[&] { P(nullptr, kTs, 1, 26, &list, 0); }, "Bad parameters for instrument list post message"},
        {[] { P("S1", kTs, 1, 5, static_cast<const KVATI_QUERY_DESC*>(nullptr), 0); },
         "Bad parameters for query post message"},
        {[&] { P("S1", kTs, 1, 5, &snapshot, 0); }, "Bad parameters for query post message"},
        {[&] { P("S1", kTs, 1, 5, &broker, 0); }, "Bad parameters for query post message"},
        {[] { P(nullptr, kTs, 1, 40, 0u); }, "Bad parameters for post message"},
    };
    for (const auto& r : rows) {
        const KVThrown e = ErrorOf(r.build);
        ASSERT_TRUE(e.thrown) << r.text;
        // The rows share one code; the text tells which constructor refused.
        EXPECT_EQ(20006, e.code);
        EXPECT_EQ(KVATUErr::ERROR, e.level);
        EXPECT_EQ(r.text, e.text);
    }
}

TEST(PostMessage, ANaNIsRefusedWhereAlwaysWrittenAndSkippedWhereOptional)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    KVATI_ORDER_DESC o = Order();
    // Optional prices go out when they are set. A NaN has to count as unset here, or writing it as
    // a decimal would fail as it does for the price below.
    o.altPrice2 = nan;
    o.assetSwapLevel = nan;
    P skipped("S1", kTs, 12, kSubmitOrder, &o, 0);
    EXPECT_TRUE(WithIds(Body(skipped), {O::ALT_PRICE_2, O::ASSET_SWAP_LEVEL}).empty());

    // The price belongs to the rows that are written whatever they hold, so it cannot be skipped,
    // and the build fails with 10019.
    o.price = nan;
    const KVThrown e = ErrorOf([&] { P("S1", kTs, 12, kSubmitOrder, &o, 0); });
    ASSERT_TRUE(e.thrown);
    EXPECT_EQ(10019, e.code);
    EXPECT_NE(std::string::npos, e.text.find("is NaN")) << e.text;

    KVATI_MARKET_DESC m = Market();
    // The flag makes the three reserve sizes rows that are always written, so a NaN in one of them
    // is refused like a NaN price.
    m.preferences2 = KVATPOrderPreference2::USE_RESERVE_SIZE;
    m.reserveMaxSize = nan;
    EXPECT_EQ(10019, ErrorOf([&] { P("S1", kTs, 12, kPostMarket, &m, 0); }).code);
}

TEST(PostMessage, SetHighGearFieldsAndAddExchangeProperty)
{
    P m("S1", kTs, 12, 40, 0u);
    // A null struct, and then one with a null name, write nothing, so the single HIGHGEAR_USER row
    // expected below comes from the third call.
    m.SetHighGearFields(nullptr);
    const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC nameless = {nullptr};
    m.SetHighGearFields(&nameless);
    const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC named = {"hg"};
    m.SetHighGearFields(&named);
    KVATI_EXT_PROPERTY_DESC p = {};
    p.propertyId = 9;
    p.propertyType = KVATUField::UInt32;  // as Int32
    p.value.u32 = 5;
    // Appends value, id and type in that order, with no NUM_PREFERENCES row in front. The 5 goes
    // out as an Int32, and the type row keeps 6.
    m.AddExchangeProperty(&p);
    m.AddExchangeProperty(nullptr);
    // A type without a writer must add no row at all. A stray id or type row would be read as part
    // of the property before it.
    p.propertyType = 11;
    m.AddExchangeProperty(&p);
    EXPECT_EQ(Joined(Head(40, 0, -1), {{P::HIGHGEAR_USER, TEXT, "hg"},
                                       {O::PREFERENCE_VALUE, I32, "5"},
                                       {O::PREFERENCE_ID, U32, "9"},
                                       {O::PREFERENCE_TYPE, U32, "6"}}),
              Body(m));
}

// ---------------------------------------------------------------- decoding

TEST(PostMessage, AMarketRoundTripsThroughTheCatalogue)
{
    // The zero byte in the middle shows that the length, 3, governs the copy: taken as text, the
    // data would end after the first letter.
    static const char userData[] = {'u', '\0', 'd'};
    KVATI_TSWAP_DESC tswap = {1.0, 2.0, 3.0, 4.0};
    KVATI_TRADE_SETTINGS_DESC settings = {3, 4};
    KVATI_MARKET_DESC sent = Market();
    sent.preferences = KVATPOrderPreference::MARKET_SIZE_IS_TOTAL | KVATPOrderPreference::PRICE_IMPROVEMENT |
                       KVATPOrderPreference::MANAGED_ORDER;
    sent.preferences2 = KVATPOrderPreference2::GOOD_UNTIL_TIME | KVATPOrderPreference2::USE_RESERVE_SIZE;
    sent.goodUntilTimeOffset = 30;
    sent.reserveMinSize = 1.0;
    sent.instrument = "I";
    sent.userData = userData;
    sent.userDataLength = sizeof userData;
    sent.shortCode = "SC";
    sent.priceImprovement = 2;
    sent.altPrice1 = 1.5;
    sent.basketId = 7;
    sent.basketActions = 1;
    sent.userName = "bob";
    sent.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    sent.marketInfo = &tswap;
    sent.requestorName = "R";
    sent.allocationInfo = "AL";
    sent.tradeSettings = &settings;
    P m("S1", kTs, 12, kPostMarket, &sent, 0);
    const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC hg = {"hg"};
    // Appended behind the finished payload, so decoding has to go on past the market's own fields
    // to find it.
    m.SetHighGearFields(&hg);
    std::unique_ptr<P> in = Receive(m);
    ASSERT_NE(nullptr, in);
    EXPECT_STREQ("S1", in->GetSessionId());
    EXPECT_TRUE(kTs == in->GetTradingSessionId());
    EXPECT_EQ(0x00050002u, in->GetTradingSessionId().GetExtSessionId());
    EXPECT_EQ(12u, in->GetTradingSystem());
    EXPECT_EQ(kPostMarket, in->GetCmd());
    EXPECT_EQ(0x801004u, in->GetCmdPref());
    EXPECT_EQ(P::MARKET_PAYLOAD, in->GetPayloadKind());
    ASSERT_NE(nullptr, in->GetHighGearFields());
    EXPECT_STREQ("hg", in->GetHighGearFields()->userName);
    // A getter for another payload kind gives null and not a half-filled descriptor, so callers
    // can tell the kinds apart by it.
    EXPECT_EQ(nullptr, in->GetOrder());
    EXPECT_EQ(nullptr, in->GetInstrument());
    EXPECT_EQ(nullptr, in->GetQuery());
    const KVATI_MARKET_DESC* got = in->GetMarket();
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(99.5, got->price);
    EXPECT_EQ(2.0, got->size);
    EXPECT_EQ(1, got->side);
    EXPECT_EQ(3u, got->id);
    EXPECT_EQ(4u, got->requestId);
    // The market's preferences have no row of their own. They are filled from CMDPREF and so equal
    // GetCmdPref().
    EXPECT_EQ(0x801004u, got->preferences);
    EXPECT_EQ(0x3u, got->preferences2);
    EXPECT_EQ(30u, got->goodUntilTimeOffset);
    EXPECT_EQ(1.0, got->reserveMinSize);
    EXPECT_STREQ("I", got->instrument);
    EXPECT_EQ(std::string(userData, sizeof userData), BytesOrNull(got->userData, got->userDataLength));
    // Members that were not sent come back as null, here and in originatorName.
    EXPECT_EQ(nullptr, got->appUserData);
    EXPECT_STREQ("SC", got->shortCode);
    EXPECT_EQ(2u, got->priceImprovement);
    EXPECT_EQ(1.5, got->altPrice1);
    EXPECT_EQ(7u, got->basketId);
    EXPECT_STREQ("bob", got->userName);
    EXPECT_STREQ("R", got->requestorName);
    EXPECT_EQ(nullptr, got->originatorName);
    EXPECT_STREQ("AL", got->allocationInfo);
    ASSERT_NE(nullptr, got->tradeSettings);
    EXPECT_EQ(3u, got->tradeSettings->retainRule);
    EXPECT_EQ(4u, got->tradeSettings->priorityFollowRule);
    // marketInfo is an untyped pointer, and this type says which struct stands behind it, so it is
    // checked before the cast.
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_TREASURY_SWAP}, got->marketInfoType);
    ASSERT_NE(nullptr, got->marketInfo);
    EXPECT_EQ(4.0, static_cast<const KVATI_TSWAP_DESC*>(got->marketInfo)->currentLockPrice);
}

TEST(PostMessage, AnOrderRoundTripsWithItsOrderInformation)
{
    KVATI_CDS_TRADE_DESC cds = {};
    cds.tradeDate = 20240101;
    cds.currency = "USD";
    cds.brokerageCurrency = "EUR";
    // The block is sent with indicator 7 below, so both sides travel. The buyer's clearing member
    // is null, writes no row and has to come back as null.
    KVATI_BLOCK_TRADE_DESC block = {100, "BS", nullptr, nullptr, nullptr, nullptr, "SC"};
    KVATI_SALESMAN_ORDER_DESC salesman = {5, 0, 0, nullptr, 2, 0};
    KVATI_EXT_PROPERTY_DESC property = {};
    property.propertyId = 3;
    property.propertyType = KVATUField::String;
    property.value.str = "v";
    KVATI_EXT_PROPERTY_ORDERINFO_DESC extended = {1, &property};
    KVATI_OMBX_REPO_DESC repo = {"UST", 1, 2, 3};

    KVATI_ORDER_DESC o = Order();
    o.instrument = "I";
    // Travels as ALT_PRICE_1 and is read back into altPrice1 and toPrice alike, since on the wire
    // that row can stand for either of them.
    o.altPrice1 = 1.5;
    o.tradeId = "T1";
    o.legCount = 2;
    o.legId = 1;
    o.tradeTime = 500;
    o.tradeReference = "REF";
    o.orderInfoType = KVATI_ORDER_INFO_CDS_TRADE;
    o.orderInfo = &cds;
    // The decoded struct is the message's own, so the message alone is kept.
    std::unique_ptr<P> in;
    {
        // A trade request is needed because the trade id, time, reference and legs do not go out
        // with a plain order command. The sent message is gone after this block, so the checks
        // below read what the received one holds itself.
        P m("S1", kTs, 12, kTradeAmend, &o, 0x404);
        in = Receive(m);
    }
    ASSERT_NE(nullptr, in);
    EXPECT_EQ(nullptr, in->GetMarket());
    const KVATI_ORDER_DESC* got = in->GetOrder();
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("I", got->instrument);
    EXPECT_EQ(4, got->indicator);
    EXPECT_EQ(0x404u, got->preferences);
    EXPECT_EQ(1.5, got->altPrice1);
    EXPECT_EQ(1.5, got->toPrice);
    EXPECT_STREQ("T1", got->tradeId);
    EXPECT_EQ(500, got->tradeTime);
    EXPECT_STREQ("REF", got->tradeReference);
    EXPECT_EQ(1u, got->legId);
    EXPECT_EQ(2u, got->legCount);
    EXPECT_EQ(nullptr, got->tradeSettings);
    ASSERT_EQ(unsigned{KVATI_ORDER_INFO_CDS_TRADE}, got->orderInfoType);
    ASSERT_NE(nullptr, got->orderInfo);
    const KVATI_CDS_TRADE_DESC& gotCds = *static_cast<const KVATI_CDS_TRADE_DESC*>(got->orderInfo);
    EXPECT_EQ(20240101u, gotCds.tradeDate);
    EXPECT_STREQ("USD", gotCds.currency);
    EXPECT_STREQ("EUR", gotCds.brokerageCurrency);

    const struct {
        unsigned int type;
        void* info;
        uint8_t indicator;
        // Gets the untyped orderInfo and casts it to the struct of its row, which is why the loop
        // compares the type before calling it.
        std::function<void(const void*)> check;
    } kinds[] = {
        {KVATI_ORDER_INFO_BLOCK_TRADE, &block, 7,
         [](const void* i) {
             const KVATI_BLOCK_TRADE_DESC& b = *static_cast<const KVATI_BLOCK_TRADE_DESC*>(i);
             EXPECT_EQ(100, b.executionTime);
             EXPECT_STREQ("BS", b.buyShortCode);
             EXPECT_STREQ("SC", b.sellCtiCode);
             EXPECT_EQ(nullptr, b.buyClearingMember);
         }},
        {KVATI_ORDER_INFO_SALESMAN_ORDER, &salesman, 4,
         [](const void* i) {
             const KVATI_SALESMAN_ORDER_DESC& s = *static_cast<const KVATI_SALESMAN_ORDER_DESC*>(i);
             EXPECT_EQ(5u, s.referenceId);
             EXPECT_EQ(2u, s.action);
         }},
        {KVATI_ORDER_INFO_EXTENDED_PROPERTIES, &extended, 4,
         [](const void* i) {
             const KVATI_EXT_PROPERTY_ORDERINFO_DESC& e = *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(i);
             ASSERT_EQ(1, e.numProperties);
             EXPECT_EQ(3u, e.properties[0].propertyId);
             EXPECT_EQ(unsigned{KVATUField::String}, e.properties[0].propertyType);
             EXPECT_STREQ("v", e.properties[0].value.str);
         }},
        {KVATI_ORDER_INFO_REPO, &repo, 4,
         [](const void* i) {
             const KVATI_OMBX_REPO_DESC& r = *static_cast<const KVATI_OMBX_REPO_DESC*>(i);
             EXPECT_STREQ("UST", r.collateral);
             EXPECT_EQ(3u, r.endDate);
         }},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.type);
        KVATI_ORDER_DESC order = Order();
        order.indicator = k.indicator;
        order.orderInfoType = k.type;
        order.orderInfo = k.info;
        P m("S1", kTs, 12, kSubmitOrder, &order, 0);
        std::unique_ptr<P> r = Receive(m);
        ASSERT_NE(nullptr, r);
        ASSERT_NE(nullptr, r->GetOrder());
        EXPECT_EQ(k.type, r->GetOrder()->orderInfoType);
        ASSERT_NE(nullptr, r->GetOrder()->orderInfo);
        // orderInfo points into the received message r, which lives until the end of the loop
        // body.
        k.check(r->GetOrder()->orderInfo);
    }
}

TEST(PostMessage, QueriesInstrumentsAndListsRoundTrip)
{
    KVATI_FIELD_DESC criteria[1] = {};
    criteria[0].id = 55;
    criteria[0].type = KVATUField::String;
    criteria[0].value.str = "*";
    const char* names[] = {"ann", "bob"};
    KVATI_SNAPSHOT_QUERY_DESC snapshot = {"UST"};
    KVATI_TRADE_BROKER_QUERY_DESC broker = {10, 20, "T9", 2, names};

    KVATI_QUERY_DESC instrument = {};
    instrument.queryType = 1;
    instrument.params.instrument = {7, 1, criteria};
    std::unique_ptr<P> in;
    {
        P m("S1", kTs, 12, kQuery, &instrument, 0);
        in = Receive(m);
    }
    ASSERT_NE(nullptr, in->GetQuery());
    // An assignment to in destroys the previous message together with its descriptors. A reference
    // such as this one is taken after the assignment and not used past the next one.
    const KVATI_QUERY_DESC& q = *in->GetQuery();
    EXPECT_EQ(1, q.queryType);
    EXPECT_EQ(7, q.params.instrument.instrumentType);
    ASSERT_EQ(1, q.params.instrument.numFields);
    EXPECT_EQ(55, q.params.instrument.fields[0].id);
    EXPECT_EQ(KVATUField::String, q.params.instrument.fields[0].type);
    EXPECT_STREQ("*", q.params.instrument.fields[0].value.str);

    KVATI_QUERY_DESC tradeLe = {};
    tradeLe.queryType = 4;
    // Unlike type 2, this query sends the trade id and the names together, and both have to come
    // back.
    tradeLe.params.trade = {10, 20, "T1", 2, names};
    P le("S1", kTs, 12, kQuery, &tradeLe, 0);
    in = Receive(le);
    ASSERT_NE(nullptr, in->GetQuery());
    const KVATI_QUERY_TRADE_PARAMS& t = in->GetQuery()->params.trade;
    EXPECT_EQ(10, t.startTime);
    EXPECT_EQ(20, t.endTime);
    EXPECT_STREQ("T1", t.tradeId);
    ASSERT_EQ(2u, t.numUserNames);
    EXPECT_STREQ("bob", t.userNames[1]);

    // The snapshot's instrument travels as INSTNAME, the same field an instrument post uses. The
    // query type is what makes it end up in a struct behind typeData.
    KVATI_QUERY_DESC snap = {};
    snap.queryType = 8;
    snap.typeData = &snapshot;
    P s("S1", kTs, 12, kQuery, &snap, 0);
    in = Receive(s);
    ASSERT_NE(nullptr, in->GetQuery());
    ASSERT_NE(nullptr, in->GetQuery()->typeData);
    EXPECT_STREQ("UST", static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(in->GetQuery()->typeData)->instrument);

    KVATI_QUERY_DESC calculation = {};
    calculation.queryType = 9;
    calculation.params.calculation = {77, 78, 1, criteria};
    P c("S1", kTs, 12, kQuery, &calculation, 0);
    in = Receive(c);
    const KVATI_QUERY_CALCULATION_PARAMS& calc = in->GetQuery()->params.calculation;
    EXPECT_EQ(77u, calc.calculationId);
    EXPECT_EQ(78u, calc.requestId);
    ASSERT_EQ(1, calc.numInputs);
    EXPECT_EQ(55, calc.inputs[0].id);

    // The fields on the wire are those of a type 4 query, but for type 14 they are decoded into
    // the struct behind typeData and not into params.
    KVATI_QUERY_DESC tradeBroker = {};
    tradeBroker.queryType = 14;
    tradeBroker.typeData = &broker;
    P b("S1", kTs, 12, kQuery, &tradeBroker, 0);
    in = Receive(b);
    const KVATI_TRADE_BROKER_QUERY_DESC& tb =
        *static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(in->GetQuery()->typeData);
    EXPECT_EQ(10, tb.startTime);
    EXPECT_STREQ("T9", tb.tradeId);
    ASSERT_EQ(2, tb.numTraderNames);
    EXPECT_STREQ("ann", tb.traderNames[0]);

    // Command 59 takes an instrument. No HIGHGEAR_USER field is sent, so GetHighGearFields gives
    // null and not an empty struct.
    P clear("S1", kTs, 12, kClearMarket, "UST", 0);
    in = Receive(clear);
    EXPECT_STREQ("UST", in->GetInstrument());
    EXPECT_EQ(nullptr, in->GetHighGearFields());

    // Twelve entries with the last one checked, so the whole list has to survive decoding and not
    // just its start.
    KVATI_INSTRUMENT_DESC entries[12] = {};
    const char* instrumentNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    for (int i = 0; i < 12; ++i)
        entries[i].instrument = instrumentNames[i];
    const KVATI_INSTRUMENT_LIST_DESC list = {0, 12, entries};
    P listed("S1", kTs, 12, kSubscribeToList, &list, 0);
    in = Receive(listed);
    ASSERT_NE(nullptr, in->GetInstrumentList());
    ASSERT_EQ(12u, in->GetInstrumentList()->count);
    EXPECT_STREQ("L", in->GetInstrumentList()->instruments[11].instrument);
    // A list sends names alone, so the description comes back as null.
    EXPECT_EQ(nullptr, in->GetInstrumentList()->instruments[11].description);
}

TEST(PostMessage, APayloadGetterAnswersOnlyForItsCommandsAndItsPayload)
{
    KVATI_MARKET_DESC market = Market();
    KVATI_ORDER_DESC order = Order();
    // One mix of payload and command, with the getters expected to answer. The constructors accept
    // a payload that does not suit its command; the getters are what turns it away.
    struct Row {
        const char* what;
        // Hands over a bare pointer, which the loop puts into a unique_ptr at once.
        std::function<P*()> build;
        bool market, order, instrument;
    };
    const Row rows[] = {
        {"a market with a market command", [&] { return new P("S1", kTs, 1, 1, &market, 0); }, true, false, false},
        {"a market with an order command", [&] { return new P("S1", kTs, 1, 3, &market, 0); }, false, false, false},
        {"an order with a market command", [&] { return new P("S1", kTs, 1, 2, &order, 0); }, false, false, false},
        {"an order with an order command", [&] { return new P("S1", kTs, 1, 73, &order, 0); }, false, true, false},
        {"an instrument with an order command", [&] { return new P("S1", kTs, 1, 4, "I", 0); }, false, false, false},
        {"an instrument with command 59", [&] { return new P("S1", kTs, 1, 59, "I", 0); }, false, false, true},
        {"no payload", [&] { return new P("S1", kTs, 1, 1, 0u); }, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::unique_ptr<P> sent(r.build());
        std::unique_ptr<P> in = Receive(*sent);
        ASSERT_NE(nullptr, in);
        // Neither the command nor the kind is enough alone: a market sent with command 3 gives
        // null from GetMarket, because of the command, and from GetOrder, because of the kind.
        EXPECT_EQ(r.market, in->GetMarket() != nullptr);
        EXPECT_EQ(r.order, in->GetOrder() != nullptr);
        EXPECT_EQ(r.instrument, in->GetInstrument() != nullptr);
        // No row sends a query or a list, so these two getters stay null throughout.
        EXPECT_EQ(nullptr, in->GetQuery());
        EXPECT_EQ(nullptr, in->GetInstrumentList());
    }
}

TEST(PostMessage, EveryWrongWireTypeGivesEachMemberItsAbsentValue)
{
    struct Payload {
        const char* what;
        unsigned int command;
        uint8_t kind;
        // Ties field ids to the descriptor members they fill. The loops run over this table, so a
        // row added to it is tested without a change here.
        KVATPMemberTable table;
        // Returns an untyped pointer so that one loop serves markets and orders; MemberIsAbsent
        // finds the member through the table row.
        std::function<const void*(P&)> get;
    };
    const Payload payloads[] = {
        {"market", kPostMarket, 1, P::MarketTable(), [](P& m) -> const void* { return m.GetMarket(); }},
        {"order", kSubmitOrder, 2, P::OrderTable(), [](P& m) -> const void* { return m.GetOrder(); }},
    };
    for (const Payload& p : payloads) {
        for (const KVATPMemberField& row : p.table) {
            // Held in a variable because the inner loop runs over the fields it owns.
            const std::unique_ptr<KVReceivedFields> every = EveryWireType(row.id);
            for (const KVATPField& f : every->fields()) {
                SCOPED_TRACE(testing::Message()
                             << p.what << " id " << std::hex << row.id << " wire " << int(f.TypeByte()));
                // Without CMD and MSGTYPE the getter would give null. The field under test is the
                // one other field in the body.
                std::unique_ptr<P> m =
                    ReceivedOf({KVATPField::UInt32(P::CMD, p.command), KVATPField::Byte(P::MSGTYPE, p.kind), f});
                ASSERT_NE(nullptr, m);
                const void* desc = p.get(*m);
                // A field of the wrong type costs its own member and not the descriptor, so the
                // pointer is set in both cases.
                ASSERT_NE(nullptr, desc);
                // Works in both directions: an accepted type has to fill the member and another
                // has to leave it absent. Checking the refused types alone would also pass if
                // nothing were decoded.
                EXPECT_EQ(!RowAcceptsType(row, f.TypeByte(), true), MemberIsAbsent(desc, row));
            }
        }
    }

    // The message's own members, the repeated fields and the buffers.
    using D = KVDecodedField<P>;
    const std::set<unsigned char> text = {KVATUField::String};
    // A number may arrive in five wire types, 3 to 7, among them UInt32, which is 6. QUERYTYPE has
    // a set of its own, 1 and 2.
    const std::set<unsigned char> numbers = {3, 4, 5, 6, 7};
    const std::set<unsigned char> bytes = {1, 2};
    // The readers follow GetMarket() and GetHighGearFields() without a null test. The first
    // answers because CMD and MSGTYPE are passed along below. For the second the mere presence of
    // HIGHGEAR_USER has to be enough, even where its type leaves userName null.
    const std::vector<D> own = {
        {P::SESSIONID, text, [](P& m) { return TextOrNull(m.GetSessionId()); }, "<null>"},
        {P::TS_ID, numbers, [](P& m) { return std::to_string(m.GetTradingSystem()); }, "0"},
        {P::CMDPREF, numbers, [](P& m) { return std::to_string(m.GetCmdPref()); }, "0"},
        {KVATPTSSessionId::TS_SESSIONID, numbers,
         [](P& m) { return std::to_string(m.GetTradingSessionId().GetLegacyId()); }, "0"},
        {KVATPTSSessionId::EXT_TS_SESSIONID, numbers,
         [](P& m) { return std::to_string(m.GetTradingSessionId().GetExtSessionId()); }, "0"},
        {P::HIGHGEAR_USER, text, [](P& m) { return TextOrNull(m.GetHighGearFields()->userName); }, "<null>"},
        {O::USERDATA,
         {KVATUField::Buffer},
         [](P& m) { return BytesOrNull(m.GetMarket()->userData, m.GetMarket()->userDataLength); },
         "<null>"},
        {O::APPUSERDATA,
         {KVATUField::Buffer},
         [](P& m) { return BytesOrNull(m.GetMarket()->appUserData, m.GetMarket()->appUserDataLength); },
         "<null>"},
        {KVATPTradeSettings::TRADE_SETTINGS,
         {KVATUField::ByteStream},
         [](P& m) { return std::to_string(m.GetMarket()->tradeSettings != nullptr); },
         "0"},
        {O::ORDER_INFO_TYPE, numbers, [](P& m) { return std::to_string(m.GetMarket()->marketInfoType); }, "0"},
    };
    ExpectWrongTypesReadAsAbsent<P>(P::MESSAGE_TYPE, own,
                                    {KVATPField::UInt32(P::CMD, kPostMarket), KVATPField::Byte(P::MSGTYPE, 1)});
    // The fixed fields below include QUERYTYPE 4, which makes the trade parameters the ones to
    // read. The QUERYTYPE row expects 0 and not that 4, so a wrong type must not leave the earlier
    // value standing.
    const std::vector<D> query = {
        {P::QUERYTYPE, bytes, [](P& m) { return std::to_string(m.GetQuery()->queryType); }, "0"},
        {P::QUERYUSERNAME, text, [](P& m) { return std::to_string(m.GetQuery()->params.trade.numUserNames); }, "0"},
        {P::QUERYTRADEID, text, [](P& m) { return TextOrNull(m.GetQuery()->params.trade.tradeId); }, "<null>"},
        {P::QUERYSTARTTIME, numbers, [](P& m) { return std::to_string(m.GetQuery()->params.trade.startTime); }, "0"},
        {P::QUERYENDTIME, numbers, [](P& m) { return std::to_string(m.GetQuery()->params.trade.endTime); }, "0"},
    };
    ExpectWrongTypesReadAsAbsent<P>(
        P::MESSAGE_TYPE, query,
        {KVATPField::UInt32(P::CMD, kQuery), KVATPField::Byte(P::MSGTYPE, 3), KVATPField::Byte(P::QUERYTYPE, 4)});
    // A listed instrument of another type is an entry without a name.
    const std::vector<D> list = {
        {P::QUERYINST, text,
         [](P& m) {
             const KVATI_INSTRUMENT_LIST_DESC* l = m.GetInstrumentList();
             // A count other than 1 is returned as text, so a lost or doubled entry fails the
             // comparison and shows its number.
             return l->count == 1 ? TextOrNull(l->instruments[0].instrument) : std::to_string(l->count);
         },
         "<null>"},
    };
    ExpectWrongTypesReadAsAbsent<P>(P::MESSAGE_TYPE, list,
                                    {KVATPField::UInt32(P::CMD, kSubscribeToList), KVATPField::Byte(P::MSGTYPE, 14)});
}

TEST(PostMessage, ReceivedPropertiesKeepTheTypeTheirValueCameIn)
{
    // The fields that make GetOrder answer and mark its information as extended properties, type
    // 4.
    const auto lead = [] {
        return std::vector<KVATPField>{KVATPField::UInt32(P::CMD, kSubmitOrder), KVATPField::Byte(P::MSGTYPE, 2),
                                       KVATPField::UInt32(O::ORDER_INFO_TYPE, 4)};
    };
    std::vector<KVATPField> fields = lead();
    // An id and a type before any value are dropped.
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_ID, 99));
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_TYPE, 8));
    // Opens the list. From here a value starts a property, and the id and type rows after it
    // belong to that property.
    fields.push_back(KVATPField::UInt32(O::NUM_PREFERENCES, 3));
    // A number announced as a text stays a number.
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_VALUE, 0x12345678u));
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_ID, 1));
    // 8 announces a text, but the value came as a number. Keeping the 8 would lead a caller to
    // follow 0x12345678 as a string pointer, so the type stays UInt32.
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_TYPE, 8));
    // An Int32 announced as a UInt32 is one.
    fields.push_back(KVATPField::Int32(O::PREFERENCE_VALUE, -1));
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_ID, 2));
    // 6 announces UInt32. Senders write such properties as Int32, 0xFFFFFFFF as -1 for instance,
    // so the announced type has to be honoured to restore the original.
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_TYPE, 6));
    fields.push_back(KVATPField::String(O::PREFERENCE_VALUE, "t"));
    // No id row comes with this value, and the property is still kept as the third one.
    fields.push_back(KVATPField::UInt32(O::PREFERENCE_TYPE, 8));
    std::unique_ptr<P> m = ReceivedOf(fields);
    ASSERT_NE(nullptr, m->GetOrder());
    const KVATI_EXT_PROPERTY_ORDERINFO_DESC& e =
        *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(m->GetOrder()->orderInfo);
    ASSERT_EQ(3, e.numProperties);
    EXPECT_EQ(1u, e.properties[0].propertyId);
    EXPECT_EQ(unsigned{KVATUField::UInt32}, e.properties[0].propertyType);
    EXPECT_EQ(0x12345678u, e.properties[0].value.u32);
    EXPECT_EQ(2u, e.properties[1].propertyId);
    EXPECT_EQ(unsigned{KVATUField::UInt32}, e.properties[1].propertyType);
    EXPECT_EQ(unsigned{KVATUField::String}, e.properties[2].propertyType);
    EXPECT_STREQ("t", e.properties[2].value.str);

    // NUM_PREFERENCES starts the list again.
    fields.push_back(KVATPField::UInt32(O::NUM_PREFERENCES, 1));
    fields.push_back(KVATPField::Byte(O::PREFERENCE_VALUE, 7));
    // The earlier rows are still in the body, so without the restart there would be four
    // properties; one is left, with value 7. The assignment also ends the life of the message e
    // refers to.
    m = ReceivedOf(fields);
    const KVATI_EXT_PROPERTY_ORDERINFO_DESC& again =
        *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(m->GetOrder()->orderInfo);
    ASSERT_EQ(1, again.numProperties);
    EXPECT_EQ(7, again.properties[0].value.u8);
}

TEST(PostMessage, UnknownFieldsAreKeptAndTheFirstOrderInformationTypeStays)
{
    std::unique_ptr<P> m = ReceivedOf({KVATPField::UInt32(P::CMD, kQuery), KVATPField::Byte(P::MSGTYPE, 3),
                                       KVATPField::Byte(P::QUERYTYPE, 1), KVATPField::String(55, "*"),
                                       KVATPField::Decimal(48, 2.5), KVATPField(0x7001)});
    ASSERT_NE(nullptr, m->GetQuery());
    // The text, the decimal and the bare field 0x7001 have ids the decoder does not know. In an
    // instrument query they become criteria in wire order, the last one with type Empty because it
    // has no value.
    const KVATI_QUERY_INSTRUMENT_PARAMS& p = m->GetQuery()->params.instrument;
    ASSERT_EQ(3, p.numFields);
    EXPECT_STREQ("*", p.fields[0].value.str);
    EXPECT_EQ(2.5, p.fields[1].value.d);
    EXPECT_EQ(KVATUField::Empty, p.fields[2].type);

    KVATI_TSWAP_DESC tswap = {1.0, 2.0, 3.0, 4.0};
    KVATI_MARKET_DESC market = Market();
    market.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    market.marketInfo = &tswap;
    P sent("S1", kTs, 12, kPostMarket, &market, 0);
    // A second type behind the swap's fields. If it won, marketInfo would hold a swap labelled as
    // a repo, and a caller casting by type would misread the struct.
    sent << KVATPField::UInt32(O::ORDER_INFO_TYPE, KVATI_ORDER_INFO_REPO);
    std::unique_ptr<P> in = Receive(sent);
    EXPECT_EQ(unsigned{KVATI_ORDER_INFO_TREASURY_SWAP}, in->GetMarket()->marketInfoType);
    EXPECT_EQ(2.0, static_cast<const KVATI_TSWAP_DESC*>(in->GetMarket()->marketInfo)->lockPrice);
}

TEST(PostMessage, DecodingAgainAfterAnAppendGivesTheSameResults)
{
    KVATI_EXT_PROPERTY_DESC property = {};
    property.propertyId = 3;
    property.propertyType = KVATUField::String;
    property.value.str = "v";
    KVATI_EXT_PROPERTY_ORDERINFO_DESC extended = {1, &property};
    KVATI_ORDER_DESC o = Order();
    o.instrument = "I";
    o.orderInfoType = KVATI_ORDER_INFO_EXTENDED_PROPERTIES;
    o.orderInfo = &extended;
    P sent("S1", kTs, 12, kSubmitOrder, &o, 0);
    std::unique_ptr<P> m = Receive(sent);
    ASSERT_NE(nullptr, m->GetOrder());
    // SetHighGearFields appends next, and the body comparison below expects its row last, behind
    // the fields just decoded.
    EXPECT_EQ(m->GetNumFields(), m->GetByteStream().GetIndex()) << "the read position is back at the end";
    const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC hg = {"hg"};
    m->SetHighGearFields(&hg);
    // The append made the first result stale, so the order is fetched again. One property and not
    // two shows that the second decoding starts from an empty list.
    const KVATI_ORDER_DESC* again = m->GetOrder();
    ASSERT_NE(nullptr, again);
    EXPECT_STREQ("I", again->instrument);
    const KVATI_EXT_PROPERTY_ORDERINFO_DESC& e =
        *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(again->orderInfo);
    EXPECT_EQ(1, e.numProperties);
    EXPECT_STREQ("v", e.properties[0].value.str);
    EXPECT_STREQ("hg", m->GetHighGearFields()->userName);
    // Decoding must not touch the bytes: the body is the sent one with the appended row at its
    // end.
    EXPECT_EQ(Joined(Body(sent), {{P::HIGHGEAR_USER, TEXT, "hg"}}), Body(*m));
    // A further call on top of decoded data must not add the property a second time.
    m->GetFieldData();
    EXPECT_EQ(1, static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(m->GetOrder()->orderInfo)->numProperties);
}

TEST(PostMessage, Descriptions)
{
    KVATI_MARKET_DESC market = Market();
    market.instrument = "UST";
    KVATI_ORDER_DESC order = Order();
    KVATI_QUERY_DESC query = {};
    query.queryType = 3;
    KVATI_INSTRUMENT_DESC entries[2] = {};
    // The list holds a pointer to entries, so names filled in after this line are seen. They have
    // to be there before the list post is built.
    const KVATI_INSTRUMENT_LIST_DESC list = {0, 2, entries};
    entries[0].instrument = "A";
    entries[1].instrument = "B";
    std::unique_ptr<P> m(new P("S1", kTs, 12, kPostMarket, &market, 0));
    std::unique_ptr<P> o(new P("S1", kTs, 12, kSubmitOrder, &order, 0));
    std::unique_ptr<P> q(new P("S1", kTs, 12, kQuery, &query, 0));
    std::unique_ptr<P> i(new P("S1", kTs, 12, kSubscribe, "UST", 0));
    std::unique_ptr<P> l(new P("S1", kTs, 12, kSubscribeToList, &list, 0));
    std::unique_ptr<P> c(new P("S1", kTs, 12, 40, 0u));
    // For a market or an order Level2 gives command, side or indicator, instrument, size and
    // price, with Not Specified for an absent instrument. A query puts the word for its type in
    // front of the command, and a list adds its count. Level0 is the bare word Post, which an
    // observer also sets in front of the post it carries.
    ExpectDescriptions({
        {m.get(), KVATUMessage::Level1, KVATPNameMap::UserCommandToString(kPostMarket)},
        {m.get(), KVATUMessage::Level2,
         std::string(KVATPNameMap::UserCommandToString(kPostMarket)) + " " + KVATPNameMap::OrderFlagToString(1) +
             " UST 2 at 99.5"},
        {o.get(), KVATUMessage::Level2,
         std::string(KVATPNameMap::UserCommandToString(kSubmitOrder)) + " " + KVATPNameMap::OrderFlagToString(4) +
             " Not Specified 2 at 99.5"},
        {q.get(), KVATUMessage::Level2, std::string("USERLIST ") + KVATPNameMap::UserCommandToString(kQuery)},
        {i.get(), KVATUMessage::Level2, std::string(KVATPNameMap::UserCommandToString(kSubscribe)) + " UST"},
        {l.get(), KVATUMessage::Level2,
         std::string(KVATPNameMap::UserCommandToString(kSubscribeToList)) + " [2 instruments]"},
        {c.get(), KVATUMessage::Level2, KVATPNameMap::UserCommandToString(40)},
        {c.get(), KVATUMessage::Level3, "S1 TS:12: Id:327682:5242882"},
        {c.get(), KVATUMessage::Level0, "Post"},
    });
}

TEST(PostMessage, DamagedFramesAreSafe)
{
    KVATI_CDS_TRADE_DESC cds = {};
    cds.currency = "USD";
    KVATI_TRADE_SETTINGS_DESC settings = {1, 2};
    KVATI_ORDER_DESC o = Order();
    o.instrument = "I";
    o.userData = "ud";
    o.userDataLength = 2;
    o.tradeSettings = &settings;
    o.orderInfoType = KVATI_ORDER_INFO_CDS_TRADE;
    o.orderInfo = &cds;
    // Texts, a buffer, nested lists for settings and CDS details and a loose property below put
    // several field shapes into one frame, so damage reaches more of the decoder than a plain
    // order would allow.
    P sent("S1", kTs, 12, kTradeAmend, &o, 0);
    KVATI_EXT_PROPERTY_DESC property = {};
    property.propertyType = KVATUField::String;
    property.value.str = "v";
    sent.AddExchangeProperty(&property);
    // Getters for other payload kinds are called as well, since a damaged command or payload kind
    // can change which of them answers. None of the calls is wrapped in ErrorOf, so an exception
    // from one would leave the callback.
    ExpectDamagedFramesAreSafe<P>(FrameOf(sent), [](P& m) {
        m.GetOrder();
        m.GetMarket();
        m.GetQuery();
        m.GetInstrumentList();
        m.GetHighGearFields();
        DescribeAtEveryLevel(m);
    });
}
