#pragma once
// The trade-control and preference bits, named once. Each family is one row
// list: the constants below and the family's name table in trading_masks.cpp
// are both written from it, so the names and the table cannot drift. A row
// is (constant, bit, readable text); the symbolic name of the table is the
// constant's own name, except in the internal and external trade control
// flags, whose rows give it (constant, bit, symbolic name, readable text).
// The rows keep the table's order, which is not always the order of the
// bits. The unnamed rows (constant, bit) are bits the library tests that
// the name table does not list. Plain constants: any layer may include this.

#include <cstdint>

// What a row makes in its family's struct below: the constant of its bit.
// Undefined at the end of this header.
#define KVATP_FLAG_CONSTANT(name, bit, text) static constexpr uint32_t name = bit;
#define KVATP_SYMBOLIC_FLAG_CONSTANT(name, bit, symbolic, text) static constexpr uint32_t name = bit;
#define KVATP_UNNAMED_FLAG_CONSTANT(name, bit) static constexpr uint32_t name = bit;

// The trade control flags of a trading session.
#define KVATP_TRADE_CONTROL_FLAG_ROWS(ROW)                                                                             \
    ROW(BID_DISABLED, 0x1, "Bid disabled")                                                                             \
    ROW(ASK_DISABLED, 0x2, "Ask disabled")                                                                             \
    ROW(BUY_DISABLED, 0x4, "Buy disabled")                                                                             \
    ROW(SELL_DISABLED, 0x8, "Sell disabled")                                                                           \
    ROW(BLOCK_TRADE_PRINCIPAL, 0x10, "Block trade principal")                                                          \
    ROW(BLOCK_TRADE_AGENT, 0x20, "Block trade agent")                                                                  \
    ROW(QUERY_DISABLED, 0x40, "Query disabled")                                                                        \
    ROW(SUBSCRIBE_DISABLED, 0x80, "Subscribe disabled")                                                                \
    ROW(GIVEUP_ENABLED, 0x100, "Giveup enabled")                                                                       \
    ROW(DIRECT_DEALING_ENABLED, 0x200, "Direct Dealing enabled")                                                       \
    ROW(CROSS_ENABLED, 0x400, "Cross enabled")                                                                         \
    ROW(SIZE_AS_TOTAL_DISABLED, 0x800, "Size as total disabled")                                                       \
    ROW(EXCHANGE_SERVER, 0x10000000, "Exchange server")                                                                \
    ROW(GCTRADE_SERVER, 0x20000000, "GC Trade server")                                                                 \
    ROW(PAGES_SERVER, 0x80000000, "Pages server")                                                                      \
    ROW(PRICE_IMPROVEMENT_ENABLED, 0x4000, "Price Improvement Enabled")                                                \
    ROW(CHECKOUT_BROKER_USER, 0x8000, "Broker Checkout Enabled")                                                       \
    ROW(CHECKOUT_CLIENT_USER, 0x10000, "Client Checkout Enabled")                                                      \
    ROW(LINKED_MARKETS_ENABLED, 0x40000, "Linked Markets Enabled")                                                     \
    ROW(BROKER_OMBRIX_ENABLED, 0x80000, "Broker Enabled")                                                              \
    ROW(MANAGED_ORDERS_ENABLED, 0x100000, "Managed Orders Enabled")                                                    \
    ROW(TC_INSTRUMENT_DATA_ENABLED, 0x200000, "Trade Confirm Instrument Data Enabled")                                 \
    ROW(FX_VIEW_ENABLED, 0x2000000, "FX View Enabled")                                                                 \
    ROW(ERROR_KEY_SUPPORTED, 0x400000, "Error Key Supported")                                                          \
    ROW(MARKET_SUBJECT_SUPPORTED, 0x800000, "Market Subject Supported")                                                \
    ROW(CLEAR_MARKET_SUPPORTED, 0x1000000, "Clear Market Supported")

// Trade control flags that the name table does not list.
#define KVATP_UNNAMED_TRADE_CONTROL_FLAG_ROWS(ROW)                                                                     \
    /* grants all three checkout permissions on delivered orders and trade confirmations */                            \
    ROW(ALL_CHECKOUT_PERMISSIONS, 0x1000)                                                                              \
    /* set by the session record for a trading system that trades exchange instruments; */                             \
    /* allows exchange-account requests */                                                                             \
    ROW(EXCHANGE_INSTRUMENTS, 0x40000000)

struct KVATPTradeControlFlag {
    KVATP_TRADE_CONTROL_FLAG_ROWS(KVATP_FLAG_CONSTANT)
    KVATP_UNNAMED_TRADE_CONTROL_FLAG_ROWS(KVATP_UNNAMED_FLAG_CONSTANT)
};

// The internal trade control flags of a trading session (its trading
// system's internal properties).
// clang-format off
#define KVATP_INTERNAL_TRADE_CONTROL_FLAG_ROWS(ROW)                                                        \
    ROW(DATA_OVERRIDE_FIELDS_ENABLED, 0x1, "DATA_OVERRIDE_FIELDS_ENABLED", "Data Override Fields Enabled") \
    ROW(ENABLE_BROKER_LE_HIGHLIGHT, 0x2, "ENABLE_BROKER_LE_HIGHLIGHT", "Broker LE Highlighting Enabled")   \
    ROW(LADDER_VIEW_ENABLED, 0x4, "LADDER_VIEW_ENABLED", "Ladder view enabled")                            \
    ROW(SUPPORTS_EXTENDED_ATTRIBUTES, 0x8, "SUPPORTS_EXTENDED_ATTRIBUTES", "Supports extended attributes") \
    ROW(TIMED_INDICATIVE_ENABLED, 0x10, "TIMED INDICATIVE ENABLED", "Trader enabled for timed-indicative") \
    ROW(BROKER_TOOLTIPSUP_ENABLED, 0x20, "BROKER_TOOLTIPSUP_ENABLED",                                      \
        "Broker enabled for extended size tool-tips")                                                      \
    ROW(DONE_SUPPORTED, 0x40, "DONE_SUPPORTED", "Done Supported")                                          \
    ROW(EXCLUDED_PRICE_DISPLAY, 0x80, "EXCLUDED_PRICE_DISPLAY", "Excluded Price Display")                  \
    ROW(EXCLUDED_PRICES, 0x100, "EXCLUDED_PRICES", "Excluded Prices")                                      \
    ROW(LEGACY_TSSESSION_DISABLED, 0x400, "LEGACY_TSSESSION_DISABLED", "Legacy TS Session Disabled")       \
    ROW(EXTENDED_PARTICIPANT_LISTS_ENABLED, 0x800, "EXTENDED_PARTICIPANT_LISTS_ENABLED",                   \
        "Extended participant lists enabled")                                                              \
    ROW(TRADE_PARTICIPANT_LISTS_SUPPORTED, 0x2000, "TRADE_PARTICIPANT_LISTS_SUPPORTED",                    \
        "Trade participant lists supported")                                                               \
    ROW(TRADE_MODIFICATION_ENABLED, 0x4000, "TRADE_MODIFICATION_ENABLED", "Trade modification enabled")    \
    ROW(LAST_TRADES_DISPLAY_ENABLED, 0x8000, "LAST_TRADES_DISPLAY_ENABLED", "Last trades display enabled")
// clang-format on

// Internal trade control flags that the name table does not list.
#define KVATP_UNNAMED_INTERNAL_TRADE_CONTROL_FLAG_ROWS(ROW)                                                            \
    /* suppresses the own-entity marker of decoded participants from the next connect reply */                         \
    ROW(OWN_ENTITY_MARKER_SUPPRESSED, 0x200)                                                                           \
    /* names the users of type trader in participant lists */                                                          \
    ROW(OWN_TYPE_USERS_NAMED, 0x1000)

struct KVATPInternalTradeControlFlag {
    KVATP_INTERNAL_TRADE_CONTROL_FLAG_ROWS(KVATP_SYMBOLIC_FLAG_CONSTANT)
    KVATP_UNNAMED_INTERNAL_TRADE_CONTROL_FLAG_ROWS(KVATP_UNNAMED_FLAG_CONSTANT)
};

// The external trade control flags of a trading session (its trading
// system's external properties).
// clang-format off
#define KVATP_EXTERNAL_TRADE_CONTROL_FLAG_ROWS(ROW)                                                 \
    ROW(CHECKOUT_ALLOCATION_ENABLED, 0x1, "CHECKOUT_ALLOCATION_ENABLED",                            \
        "Allocation instructions supported in checkout requests.")                                  \
    ROW(ORDER_ALLOCATION_ENABLED, 0x2, "ORDER_ALLOCATION_ENABLED",                                  \
        "Allocation instructions supported in market/order requests.")                              \
    ROW(TWO_WAY_ORDERS_ENABLED, 0x4, "2WAY_ORDERS_ENABLED", "Trading system supports 2-way orders") \
    ROW(PI_NEUTRAL_ENABLED, 0x8, "PI_NEUTRAL_ENABLED",                                              \
        "PI Neutral is enabled for this trading session")                                           \
    ROW(LOCKED_MARKETS_ENABLED, 0x10, "LOCKED_MARKETS_ENABLED",                                     \
        "Locked markets are enabled for this trading session")                                      \
    ROW(MARKET_MAKER_SESSION, 0x20, "MARKET_MAKER_SESSION", "Market-Maker session")                 \
    ROW(ORDER_NO_MORE_ENABLED, 0x40, "ORDER_NO_MORE_ENABLED", "\"No-More\" enabled")                \
    ROW(RESERVE_ENABLED, 0x80, "KVATI_RESERVE_ENABLED", "\"Reserve\" orders enabled")               \
    ROW(TRACE_ROUTE_SUPPORTED, 0x100, "KVATI_TRACE_ROUTE_SUPPORTED",                                \
        "Trading system supports Trace Route")
// clang-format on

struct KVATPExternalTradeControlFlag {
    KVATP_EXTERNAL_TRADE_CONTROL_FLAG_ROWS(KVATP_SYMBOLIC_FLAG_CONSTANT)
};

// The client checkout permissions of an order or a trade confirmation.
#define KVATP_CLIENT_CHECKOUT_PERMISSION_ROWS(ROW)                                                                     \
    ROW(ACCEPT, 0x1, "Accept")                                                                                         \
    ROW(REFUSE, 0x2, "Refuse")                                                                                         \
    ROW(AMEND, 0x4, "Amend")                                                                                           \
    ROW(MODIFY, 0x8, "Modify")

struct KVATPClientCheckoutPermission {
    KVATP_CLIENT_CHECKOUT_PERMISSION_ROWS(KVATP_FLAG_CONSTANT)
};

// The direct-dealing permissions of a login's RFQ feature set.
#define KVATP_RFQ_PERMISSION_ROWS(ROW)                                                                                 \
    ROW(SUBMIT, 0x1, "Submit")                                                                                         \
    ROW(QUOTE, 0x2, "Quote")                                                                                           \
    ROW(VIEWONLY, 0x4, "View Only")

struct KVATPRFQPermission {
    KVATP_RFQ_PERMISSION_ROWS(KVATP_FLAG_CONSTANT)
};

// The RFQ system features of a trading session (symbolic names given: two
// begin with a digit).
// clang-format off
#define KVATP_RFQ_SERVER_FEATURE_ROWS(ROW)                                                           \
    ROW(ANONYMOUS_CALLOUT_ENABLED, 0x1, "ANONYMOUS_CALLOUT_ENABLED", "Anonymous callout")            \
    ROW(NAME_GIVEUP_CALLOUT_ENABLED, 0x2, "NAME_GIVEUP_CALLOUT_ENABLED", "Name give-up callout")     \
    ROW(TWO_WAY_REQUEST_ENABLED, 0x4, "2WAY_REQUEST_ENABLED", "2-Way DD")                            \
    ROW(ONE_WAY_REQUEST_ENABLED, 0x8, "1WAY_REQUEST_ENABLED", "1-Way DD")                            \
    ROW(WEXA_ENABLED, 0x10, "WEXA_ENABLED", "WEXA DD")                                               \
    ROW(ALL_OR_NONE_ENABLED, 0x20, "ALL_OR_NONE_ENABLED", "All-Or-None")                             \
    ROW(MIN_RESPONDERS_ENABLED, 0x40, "MIN_RESPONDERS_ENABLED", "Min Responders")                    \
    ROW(ALLOW_RETAIN_ON_EXECUTE, 0x80, "ALLOW_RETAIN_ON_EXECUTE", "Allow retain on execute")         \
    ROW(ENFORCE_RETAIN_ON_EXECUTE, 0x100, "ENFORCE_RETAIN_ON_EXECUTE", "Enforce retain on execute")  \
    ROW(DISABLE_QUOTE_TIMEOUT, 0x200, "DISABLE_QUOTE_TIMEOUT", "Disable Quote Timeout")              \
    ROW(ALLOW_DECIMAL_SIZES, 0x400, "ALLOW_DECIMAL_SIZES", "Allow Decimal Sizes")                    \
    ROW(D2D_ENABLED, 0x800, "D2D_ENABLED", "Dealer to Dealer functionality")                         \
    ROW(ORDER_ALLOCATION_ENABLED, 0x1000, "ORDER_ALLOCATION_ENABLED", "Order allocation supported.")
// clang-format on

// RFQ system features without a name in the logs, named here by what the
// connection does with them.
#define KVATP_UNNAMED_RFQ_SERVER_FEATURE_ROWS(ROW)                                                                     \
    /* lets direct-dealing requests and quotes carry preference GATED_PREFERENCE */                                    \
    ROW(GATED_PREFERENCE_ACCEPTED, 0x2000)

struct KVATPRFQServerFeature {
    KVATP_RFQ_SERVER_FEATURE_ROWS(KVATP_SYMBOLIC_FLAG_CONSTANT)
    KVATP_UNNAMED_RFQ_SERVER_FEATURE_ROWS(KVATP_UNNAMED_FLAG_CONSTANT)
};

// The preferences of a direct-dealing request or quote.
#define KVATP_RFQ_PREFERENCE_ROWS(ROW)                                                                                 \
    ROW(DD_ACCEPT_VOICE, 0x1, "Accept Voice")                                                                          \
    ROW(DD_GUARANTEE_TO_TRADE, 0x2, "Guarantee to Trade")                                                              \
    ROW(DD_QUOTE_INACTIVE, 0x4, "Quote Inactive")                                                                      \
    ROW(DD_VOICE, 0x8, "Voice")                                                                                        \
    ROW(DD_AUTO_TRADE, 0x10, "Auto Trade")                                                                             \
    ROW(DD_NO_EXPIRY, 0x40, "No Expiry")                                                                               \
    ROW(DD_IS_ANONYMOUS_CALLOUT, 0x80, "Anonymous Callout")                                                            \
    ROW(DD_IS_NAMED_CALLOUT, 0x100, "Named Callout")                                                                   \
    ROW(DD_QUOTER_FAVOURS_BUY, 0x400, "Quote Provider Favours Buy")                                                    \
    ROW(DD_QUOTER_FAVOURS_SELL, 0x800, "Quote Provider Favours Sell")                                                  \
    ROW(DD_QUOTE_REVERSE_INQUIRY, 0x1000, "Reverse Inquiry")                                                           \
    ROW(DD_QUOTE_USE_SURPLUS, 0x2000, "Use Surplus")

// Direct-dealing preferences without a name in the logs, named here by what
// the connection does with them.
#define KVATP_UNNAMED_RFQ_PREFERENCE_ROWS(ROW)                                                                         \
    /* the request keeps its quotes when it executes */                                                                \
    ROW(DD_RETAIN_ON_EXECUTE, 0x20)                                                                                    \
    /* the request is made for a managed user: gates its requestor and originator */                                   \
    ROW(DD_MANAGED, 0x200)                                                                                             \
    /* refused unless the RFQ system has feature GATED_PREFERENCE_ACCEPTED */                                          \
    ROW(DD_GATED_PREFERENCE, 0x4000)

struct KVATPRFQPreference {
    KVATP_RFQ_PREFERENCE_ROWS(KVATP_FLAG_CONSTANT)
    KVATP_UNNAMED_RFQ_PREFERENCE_ROWS(KVATP_UNNAMED_FLAG_CONSTANT)
};

// The preferences of a login.
#define KVATP_LOGIN_PREFERENCE_ROWS(ROW)                                                                               \
    ROW(RETAIN_MKTS_ON_CLOSE, 0x1, "Retain Markets On Close")                                                          \
    ROW(RETAIN_ORDERS_ON_CLOSE, 0x2, "Retain Orders On Close")                                                         \
    ROW(SUBSCRIBE_FULL_IMAGE, 0x4, "Deliver whole instrument in market data updates")

struct KVATPLoginPreference {
    KVATP_LOGIN_PREFERENCE_ROWS(KVATP_FLAG_CONSTANT)
};

// The preferences of an order or a market.
#define KVATP_ORDER_PREFERENCE_ROWS(ROW)                                                                               \
    ROW(MARKET_LIMIT_PRICE, 0x1, "Limit")                                                                              \
    ROW(MARKET_SIZE_IS_INCREMENTAL, 0x2, "Market Size Incremental")                                                    \
    ROW(MARKET_SIZE_IS_TOTAL, 0x4, "Market Size Total")                                                                \
    ROW(MARKET_ALL_OR_NONE, 0x8, "All-Or-None")                                                                        \
    ROW(MARKET_CANCEL_ALL_FOR_ISSUE, 0x10, "Cancel All For Issue")                                                     \
    ROW(ORDER_COMPLETE_FILL_ONLY, 0x20, "Complete Fill")                                                               \
    ROW(TRADE_AT_MARKET_PRICE, 0x40, "Trade At Market Price")                                                          \
    ROW(TRADE_AT_MARKET_SIZE, 0x80, "Trade At Market Size")                                                            \
    ROW(ORDER_CANCEL_ALL_FOR_ISSUE, 0x100, "Cancel All For Issue")                                                     \
    ROW(ORDER_SIZE_IS_INCREMENTAL, 0x200, "Order Size Incremental")                                                    \
    ROW(ORDER_SIZE_IS_TOTAL, 0x400, "Order Size Total")                                                                \
    ROW(ORDER_IS_TRIGGERED, 0x800, "Order Triggered")                                                                  \
    ROW(MARKET_GOOD_TILL_CANCEL, 0x8000, "Good-Till-Cancel")                                                           \
    ROW(ORDER_STOP, 0x10000, "Stop")                                                                                   \
    ROW(ORDER_MIT, 0x20000, "Market If Touched")                                                                       \
    ROW(TRADE_OPTION_1, 0x40000, "Trade Option 1")                                                                     \
    ROW(TRADE_OPTION_2, 0x80000, "Trade Option 2")                                                                     \
    ROW(TRADE_OPTION_3, 0x100000, "Trade Option 3")                                                                    \
    ROW(PRICE_IMPROVEMENT, 0x1000, "Price Improvement")                                                                \
    ROW(MARKET_CANCELS_MARKET, 0x200000, "Market Cancels Market")                                                      \
    ROW(DISABLE_DERIVATION, 0x400000, "Disable Derivation")                                                            \
    ROW(NO_RESPONSE, 0x1000000, "No Response")                                                                         \
    ROW(CANCEL_ALL_FOR_ISSUE_SAME_SIDE, 0x2000000, "Cancel all for issue same side")                                   \
    ROW(MANAGED_ORDER, 0x800000, "Managed Order")                                                                      \
    ROW(MARKET_INDICATIVE, 0x2000, "Indicative Markets")                                                               \
    ROW(AGGRESS_WHEN_TOUCHED, 0x4000000, "Aggress when touched")                                                       \
    ROW(MARKET_PROPAGATED, 0x8000000, "Market Propagated")                                                             \
    ROW(AGGRESS_IF_LOCKED, 0x10000000, "Aggress if Locked")                                                            \
    ROW(TOLERANCE_SET, 0x4000, "Upper/Lower Tolerance")                                                                \
    ROW(MARKET_REDUCE_SIZE, 0x20000000, "Reduce Size")                                                                 \
    ROW(NO_MORE, 0x40000000, "No More")                                                                                \
    ROW(ONLY_AT_BEST, 0x80000000, "Only At Best")

struct KVATPOrderPreference {
    KVATP_ORDER_PREFERENCE_ROWS(KVATP_FLAG_CONSTANT)
};

// The second preferences of an order or a market.
#define KVATP_ORDER_PREFERENCE2_ROWS(ROW)                                                                              \
    ROW(GOOD_UNTIL_TIME, 0x1, "Good Until Time")                                                                       \
    ROW(USE_RESERVE_SIZE, 0x2, "Use Reserve Size")                                                                     \
    ROW(TRADE_MODIFIED, 0x4, "Trade Modified")                                                                         \
    ROW(TRADE_NO_FLASH, 0x8, "Trade No Flash")                                                                         \
    ROW(NO_BOND_CROSS, 0x10, "No Bond Cross")

struct KVATPOrderPreference2 {
    KVATP_ORDER_PREFERENCE2_ROWS(KVATP_FLAG_CONSTANT)
};

#undef KVATP_UNNAMED_FLAG_CONSTANT
#undef KVATP_SYMBOLIC_FLAG_CONSTANT
#undef KVATP_FLAG_CONSTANT
