/*
 * Runs the flag maps of KVATPNameMap through one shared table check. A case binds a conversion
 * function as a template argument together with the width of its mask, then gives the function's
 * name for failure messages, the row count and sample masks. A sample holds the mask, the symbolic
 * names joined by "|" and the readable names joined by ", ". CheckMaskMaps receives the whole
 * table in one call, so a new map needs a new case here and no new test. The order of names in a
 * sample matters, because it pins the order of the map's rows and not the order of the bits.
 */
#include "protocol/core/trading_masks.h"

#include <gtest/gtest.h>

#include "support/bit_mask_test_support.h"

using M = KVATPNameMap;

// Each map: its row count, the mask 0 (zero text or empty), single rows, several
// bits in row order, and bits that no row names.
TEST(TradingMasks, MapsShowTheirFlagsInRowOrder)
{
    using U = unsigned int;
    using S = unsigned short;
    // An unnamed bit and the mask 0 are different inputs: MarketStateToString gives
    // "STATE_NO_MARKET" for 0x0 but empty texts for 0x800, so the zero text must not become a
    // fallback for "nothing matched". A row matches when it shares a bit with the mask, not when
    // the whole row value is present. In BasketActionToString, 0x2 therefore yields its own row
    // and then the row 0x3, while 0x4 shares no bit with 0x3 and yields one name.
    // TradeModifyFlagsToString on 0x21 names "PRICE" twice, with the row for 0x1 between them, so
    // names must not be merged. Adding a row changes the count beside the name.
    CheckMaskMaps({
        MaskCase<U, &M::TradeControlFlagsToString>(
            "TradeControlFlagsToString", 26,
            {
                {0x0, "", ""},
                {0x5, "BID_DISABLED|BUY_DISABLED", "Bid disabled, Buy disabled"},
                {0x3, "BID_DISABLED|ASK_DISABLED", "Bid disabled, Ask disabled"},
                {0x1000, "", ""},
                // 0x80000000 comes before 0x4000 in the rows.
                {0x80004000, "PAGES_SERVER|PRICE_IMPROVEMENT_ENABLED", "Pages server, Price Improvement Enabled"},
                {0x3000000, "FX_VIEW_ENABLED|CLEAR_MARKET_SUPPORTED", "FX View Enabled, Clear Market Supported"},
                {0x80000, "BROKER_OMBRIX_ENABLED", "Broker Enabled"},
            }),
        MaskCase<U, &M::TradingSystemPropertiesInternalToString>(
            "TradingSystemPropertiesInternalToString", 14,
            {
                {0x0, "", ""},
                {0x10, "TIMED INDICATIVE ENABLED", "Trader enabled for timed-indicative"},
                {0xC000, "TRADE_MODIFICATION_ENABLED|LAST_TRADES_DISPLAY_ENABLED",
                 "Trade modification enabled, Last trades display enabled"},
                {0x1200, "", ""},
            }),
        // Two readable texts hold double quotes.
        MaskCase<U, &M::TradingSystemPropertiesExternalToString>(
            "TradingSystemPropertiesExternalToString", 9,
            {
                {0x0, "", ""},
                {0xC0, "ORDER_NO_MORE_ENABLED|KVATI_RESERVE_ENABLED",
                 "\"No-More\" enabled, \"Reserve\" orders enabled"},
                {0x101, "CHECKOUT_ALLOCATION_ENABLED|KVATI_TRACE_ROUTE_SUPPORTED",
                 "Allocation instructions supported in checkout requests., Trading system supports Trace Route"},
                {0x200, "", ""},
            }),
        MaskCase<U, &M::RFQPreferenceToString>(
            "RFQPreferenceToString", 12,
            {
                {0x0, "", ""},
                {0x1, "DD_ACCEPT_VOICE", "Accept Voice"},
                {0x2060, "DD_NO_EXPIRY|DD_QUOTE_USE_SURPLUS", "No Expiry, Use Surplus"},
                {0x20, "", ""},
            }),
        MaskCase<U, &M::TradePropertiesToString>(
            "TradePropertiesToString", 15,
            {
                {0x0, "", ""},
                {0x4400, "DUPLICATE|ALLOW_MODIFY_SIDE", "Duplicate Confirm, Allow modify side"},
                {0x8000, "", ""},
            }),
        MaskCase<U, &M::LoginPreferenceToString>(
            "LoginPreferenceToString", 3,
            {
                {0x0, "", ""},
                {0x5, "RETAIN_MKTS_ON_CLOSE|SUBSCRIBE_FULL_IMAGE",
                 "Retain Markets On Close, Deliver whole instrument in market data updates"},
                {0x8, "", ""},
            }),
        // Every bit has a row; several rows are out of bit order.
        MaskCase<U, &M::OrderPreferenceToString>(
            "OrderPreferenceToString", 32,
            {
                {0x0, "", ""},
                {0x80000001, "MARKET_LIMIT_PRICE|ONLY_AT_BEST", "Limit, Only At Best"},
                {0x101010, "MARKET_CANCEL_ALL_FOR_ISSUE|TRADE_OPTION_3|PRICE_IMPROVEMENT",
                 "Cancel All For Issue, Trade Option 3, Price Improvement"},
                {0x20804000, "MANAGED_ORDER|TOLERANCE_SET|MARKET_REDUCE_SIZE",
                 "Managed Order, Upper/Lower Tolerance, Reduce Size"},
            }),
        MaskCase<U, &M::OrderPreference2ToString>(
            "OrderPreference2ToString", 5,
            {
                {0x0, "", ""},
                {0x18, "TRADE_NO_FLASH|NO_BOND_CROSS", "Trade No Flash, No Bond Cross"},
                {0x20, "", ""},
            }),
        MaskCase<U, &M::EuropeanRepoOptionsToString>(
            "EuropeanRepoOptionsToString", 3,
            {
                {0x0, "", ""},
                {0x1C0000, "TRADE_CLEARING_LCH|TRADE_CLEARING_CLEARNET|TRADE_CLEARING_INTERBANK",
                 "LCH, Clearnet, Interbank"},
                {0x7, "", ""},
            }),
        // A 16-bit mask: bits above 16 are not seen, so 0x10000 is the mask 0.
        MaskCase<S, &M::MarketStateToString>("MarketStateToString", 14,
                                             {
                                                 {0x0, "STATE_NO_MARKET", "No Market"},
                                                 {0x10000, "STATE_NO_MARKET", "No Market"},
                                                 {0x1200, "STATE_BLIND|STATE_INDICATIVE_BID", "Blind, Indicative Bid"},
                                                 {0x11, "STATE_BID|STATE_OFFER", "Bid, Offer"},
                                                 {0x800, "", ""},
                                             }),
        MaskCase<U, &M::MarketStateExtToString>("MarketStateExtToString", 21,
                                                {
                                                    {0x0, "None", "None"},
                                                    {0x800001, "PI_BID|LAST_OFFER", "PI Bid, Last Offer"},
                                                    {0x100000, "BID_NO_MORE_SIZE", "No more bid size"},
                                                    {0x30, "", ""},
                                                }),
        MaskCase<U, &M::PriceCodeToString>(
            "PriceCodeToString", 10,
            {
                {0x0, "", ""},
                {0xC0000001, "PRICE_GOOD_TILL_CANCEL|PRICE_OPTION_BLIND|PRICE_OPTION_EXCLUDE",
                 "Good-Till-Cancel, Blind, Exclude"},
                {0x100, "", ""},
            }),
        MaskCase<U, &M::PriceCode2ToString>("PriceCode2ToString", 1,
                                            {
                                                {0x0, "", ""},
                                                {0x1, "NO_BOND_CROSS", "No-Bond-Cross"},
                                                {0x2, "", ""},
                                            }),
        MaskCase<U, &M::MessageFlagsToString>(
            "MessageFlagsToString", 5,
            {
                {0x0, "", ""},
                {0x1C, "ZLIB_COMPRESSION|ENCRYPTED|ROUTABLE", "Compressed, Encrypted, Routable"},
                {0x20, "", ""},
            }),
        MaskCase<U, &M::PIPriceTickPropertiesToString>(
            "PIPriceTickPropertiesToString", 4,
            {
                {0x0, "", ""},
                {0x9, "PI_PRICE_TICK_ALLOW_BEST|PI_PRICE_TICK_DISABLED", "Allow Best, Disabled"},
                {0x10, "", ""},
            }),
        MaskCase<S, &M::PropagationToString>("PropagationToString", 2,
                                             {
                                                 {0x0, "NONE", "No propagation"},
                                                 {0x3, "PROPAGATE_BID|PROPAGATE_ASK", "Propagate Bid, Propagate Offer"},
                                                 {0x4, "", ""},
                                             }),
        MaskCase<U, &M::Order2WayAttributesToString>("Order2WayAttributesToString", 1,
                                                     {
                                                         {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                         {0x1, "2WAY_ORDER_PRICE_IMPROVEMENT", "Price Improvement"},
                                                         {0x2, "", ""},
                                                     }),
        MaskCase<U, &M::ContributionMaskToString>("ContributionMaskToString", 4,
                                                  {
                                                      {0x0, "NOT_SPECIFIED", "Not Specified"},
                                                      {0x80000004, "CLOSE|ALL", "Close, All"},
                                                      {0x8, "", ""},
                                                  }),
        // 0x20 has two rows, the first and the seventh.
        MaskCase<U, &M::TradeModifyFlagsToString>(
            "TradeModifyFlagsToString", 9,
            {
                {0x0, "NOT_SPECIFIED", "Not Specified"},
                {0x21, "PRICE|SETTLEMENT_PRICE|PRICE", "Screen Price, Settlement Price, Price"},
                {0x80, "BROKERAGE", "Brokerage"},
                {0x100, "", ""},
            }),
        // The row 0x3 matches either of its bits.
        MaskCase<U, &M::BasketActionToString>(
            "BasketActionToString", 4,
            {
                {0x0, "", ""},
                {0x4, "CANCEL_ALL", "Cancel All"},
                {0x2, "CANCEL_ON_EXECUTE|RETAIN_PARTIAL_SIZE", "Cancel On Execute, Retain Partial Size"},
                {0x1, "NEW_BASKET|RETAIN_PARTIAL_SIZE", "New Basket, Retain Partial Size"},
                {0x8, "", ""},
            }),
        MaskCase<U, &M::DisconnectFlagsToString>("DisconnectFlagsToString", 1,
                                                 {
                                                     {0x0, "UNKNOWN", "Unknown"},
                                                     {0x1, "USER_REQUEST", "User Request"},
                                                     {0x2, "", ""},
                                                 }),
    });
}
