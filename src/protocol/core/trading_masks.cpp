// Names of the flags of the trading bit masks. The rows are shown in their order here,
// which is not always the order of their bits.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/trading_masks.h"

#include "protocol/core/trading_flag_bits.h"
#include "utilities/text/string_value.h"

#include <iterator>

namespace {

// A row of a name table from a row of trading_flag_bits.h.
#define KVATP_FLAG_ROW(name, bit, text) {bit, #name, text},
// The symbolic name is taken from the row as a string and the flag's identifier is dropped,
// whereas KVATP_FLAG_ROW turns the identifier itself into the string. Renaming a flag in
// trading_flag_bits.h therefore changes the output of tables built with KVATP_FLAG_ROW, but not of
// those built with this macro.
#define KVATP_SYMBOLIC_FLAG_ROW(name, bit, symbolic, text) {bit, symbolic, text},

// The list macro expands the macro it is given once per row, so the bits and names come from one
// list. Each expansion ends in a comma, which an array's braces accept after the last row too.
constexpr KVATPNameMap::FlagRow kTradeControlFlagsRows[] = {KVATP_TRADE_CONTROL_FLAG_ROWS(KVATP_FLAG_ROW)};
// A table is a pointer to the rows, their count, and a symbolic name and text that belong to no
// row; null means that the table has no such pair. The array has static storage, so its address
// may stand in a constexpr object, and std::size counts the rows while compiling, so a row can be
// added without touching this line.
constexpr KVATPNameMap::FlagTable kTradeControlFlagsTable = {kTradeControlFlagsRows, std::size(kTradeControlFlagsRows),
                                                             nullptr, nullptr};

// This list gives four values per row, so it needs the symbolic macro; KVATP_FLAG_ROW takes three
// and would not compile here.
constexpr KVATPNameMap::FlagRow kTradingSystemPropertiesInternalRows[] = {
    KVATP_INTERNAL_TRADE_CONTROL_FLAG_ROWS(KVATP_SYMBOLIC_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kTradingSystemPropertiesInternalTable = {
    kTradingSystemPropertiesInternalRows, std::size(kTradingSystemPropertiesInternalRows), nullptr, nullptr};

constexpr KVATPNameMap::FlagRow kTradingSystemPropertiesExternalRows[] = {
    KVATP_EXTERNAL_TRADE_CONTROL_FLAG_ROWS(KVATP_SYMBOLIC_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kTradingSystemPropertiesExternalTable = {
    kTradingSystemPropertiesExternalRows, std::size(kTradingSystemPropertiesExternalRows), nullptr, nullptr};

constexpr KVATPNameMap::FlagRow kRFQPreferenceRows[] = {KVATP_RFQ_PREFERENCE_ROWS(KVATP_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kRFQPreferenceTable = {kRFQPreferenceRows, std::size(kRFQPreferenceRows), nullptr,
                                                         nullptr};

// These rows are written out by hand, so nothing ties the symbolic name to the text. Neither can
// be made from the other: 0x2 is TRADE_DIRECT_DEAL but "Direct Dealing Trade". As an example, mask
// 0x280 is 0x200 + 0x80 and covers the rows NON_STP and TRADE_IMPROVED_EXECUTION.
constexpr KVATPNameMap::FlagRow kTradePropertiesRows[] = {
    {0x1, "TRADE_IMPROVED_PRICE", "Trade Improved Price"},
    {0x2, "TRADE_DIRECT_DEAL", "Direct Dealing Trade"},
    {0x4, "TRADE_NON_ELECTRONIC", "Trade Non Electronic"},
    {0x8, "TRADE_NETTED", "Trade Netted"},
    {0x10, "TRADE_DERIVED_PRICE", "Trade Derived Price"},
    {0x20, "TRADE_ERROR", "Trade Error"},
    {0x40, "TRADE_MANAGED", "Trade Managed"},
    {0x80, "TRADE_IMPROVED_EXECUTION", "Trade Improved Execution"},
    {0x100, "TRADE_NO_COMMISSION", "No Commission"},
    {0x200, "NON_STP", "Non STP"},
    {0x400, "DUPLICATE", "Duplicate Confirm"},
    {0x800, "MANAGED_CHECKOUT", "Managed Checkout"},
    {0x1000, "MANAGED_ELECTRONIC", "Managed Electronic"},
    {0x2000, "ALLOW_ALLOCATION", "Allow allocation"},
    {0x4000, "ALLOW_MODIFY_SIDE", "Allow modify side"},
};
constexpr KVATPNameMap::FlagTable kTradePropertiesTable = {kTradePropertiesRows, std::size(kTradePropertiesRows),
                                                           nullptr, nullptr};

constexpr KVATPNameMap::FlagRow kLoginPreferenceRows[] = {KVATP_LOGIN_PREFERENCE_ROWS(KVATP_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kLoginPreferenceTable = {kLoginPreferenceRows, std::size(kLoginPreferenceRows),
                                                           nullptr, nullptr};

constexpr KVATPNameMap::FlagRow kOrderPreferenceRows[] = {KVATP_ORDER_PREFERENCE_ROWS(KVATP_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kOrderPreferenceTable = {kOrderPreferenceRows, std::size(kOrderPreferenceRows),
                                                           nullptr, nullptr};

// The second preference word has its own list and table. Both words are passed as unsigned int, so
// the compiler does not notice when one is given to the other's function.
constexpr KVATPNameMap::FlagRow kOrderPreference2Rows[] = {KVATP_ORDER_PREFERENCE2_ROWS(KVATP_FLAG_ROW)};
constexpr KVATPNameMap::FlagTable kOrderPreference2Table = {kOrderPreference2Rows, std::size(kOrderPreference2Rows),
                                                            nullptr, nullptr};

// The values start at bit 18 (0x40000 = 1 << 18), so the mask must be passed whole and not shifted
// down. Mask 0x140000 is 0x100000 + 0x40000 and covers the Interbank and LCH rows; bits 0 to 17
// have no name in this table.
constexpr KVATPNameMap::FlagRow kEuropeanRepoOptionsRows[] = {
    {0x40000, "TRADE_CLEARING_LCH", "LCH"},
    {0x80000, "TRADE_CLEARING_CLEARNET", "Clearnet"},
    {0x100000, "TRADE_CLEARING_INTERBANK", "Interbank"},
};
constexpr KVATPNameMap::FlagTable kEuropeanRepoOptionsTable = {kEuropeanRepoOptionsRows,
                                                               std::size(kEuropeanRepoOptionsRows), nullptr, nullptr};

// The rows for 0x200 and 0x400 stand last, after 0x8000, and sorting them by bit would change the
// order shown. 0x800 and 0x2000 have no row. The highest value, 0x8000, is the top bit of the
// unsigned short that MarketStateToString takes, so a row from 0x10000 up could not match unless
// that parameter were widened.
constexpr KVATPNameMap::FlagRow kMarketStateRows[] = {
    {0x1, "STATE_BID", "Bid"},
    {0x2, "STATE_UNCLEAR_BID", "Unclear Bid"},
    {0x4, "STATE_UU_SELL", "Unclear Sell"},
    {0x8, "STATE_SELL", "Sell"},
    {0x10, "STATE_OFFER", "Offer"},
    {0x20, "STATE_UNCLEAR_OFFER", "Unclear Offer"},
    {0x40, "STATE_UU_BUY", "Unclear Buy"},
    {0x80, "STATE_BUY", "Buy"},
    {0x100, "STATE_CHECK_CREDIT", "Check Credit"},
    {0x1000, "STATE_BLIND", "Blind"},
    {0x4000, "STATE_NON_TRADABLE", "Not Tradable"},
    {0x8000, "STATE_ERROR", "Error"},
    {0x200, "STATE_INDICATIVE_BID", "Indicative Bid"},
    {0x400, "STATE_INDICATIVE_OFFER", "Indicative Offer"},
};
// Here the last two members are filled, in the same order as in a row: the symbolic name first,
// then the text. Swapping them would still compile, as both are strings.
constexpr KVATPNameMap::FlagTable kMarketStateTable = {kMarketStateRows, std::size(kMarketStateRows), "STATE_NO_MARKET",
                                                       "No Market"};

// This is a separate mask whose low bits overlap with those of the market state: 0x1 is PI_BID
// here and STATE_BID there. Bits 0x10, 0x20 and 0x80000 have no row. The values reach 0x800000, so
// this mask does not fit 16 bits.
constexpr KVATPNameMap::FlagRow kMarketStateExtRows[] = {
    {0x1, "PI_BID", "PI Bid"},
    {0x2, "PI_BUY", "PI Buy"},
    {0x4, "PI_ASK", "PI Ask"},
    {0x8, "PI_SELL", "PI Sell"},
    {0x40, "COOL_OFF", "Cool Off"},
    {0x80, "WHEN_TAKE", "When Take"},
    {0x100, "WHEN_HIT", "When Hit"},
    {0x200, "WORKDOWN", "Workdown"},
    {0x400, "ACTIVE_WORKER", "Active Worker"},
    {0x800, "PASSIVE_WORKER", "Passive Worker"},
    {0x1000, "WORKUP", "Workup"},
    {0x2000, "WORKDOWN_PI_LOCKOUT", "Workdown PI Lockout"},
    {0x4000, "ACTIVE_PI_LOCKOUT", "Active PI Lockout"},
    {0x8000, "PASSIVE_PI_LOCKOUT", "Passive PI Lockout"},
    {0x10000, "MID_PRICE", "Mid Price"},
    {0x20000, "REACHABLE_BUY", "Reachable Buy"},
    {0x40000, "REACHABLE_SELL", "Reachable Sell"},
    {0x100000, "BID_NO_MORE_SIZE", "No more bid size"},
    {0x200000, "ASK_NO_MORE_SIZE", "No more ask size"},
    {0x400000, "LAST_BID", "Last Bid"},
    {0x800000, "LAST_OFFER", "Last Offer"},
};
constexpr KVATPNameMap::FlagTable kMarketStateExtTable = {kMarketStateExtRows, std::size(kMarketStateExtRows), "None",
                                                          "None"};

// The values jump from 0x80 to the two top bits, 30 and 31; the bits between them have no name
// here.
constexpr KVATPNameMap::FlagRow kPriceCodeRows[] = {
    {0x1, "PRICE_GOOD_TILL_CANCEL", "Good-Till-Cancel"},
    {0x2, "PRICE_ALL_OR_NONE", "All-Or-None"},
    {0x4, "PRICE_LIMIT", "Limit"},
    {0x8, "PRICE_CHECK_CREDIT", "Check Credit"},
    {0x10, "PRICE_OPTION_1", "Option 1"},
    {0x20, "PRICE_OPTION_2", "Option 2"},
    {0x40, "PRICE_OPTION_3", "Option 3"},
    {0x80, "PRICE_FULL_SESSION_ID", "Full Session Id"},
    {0x40000000, "PRICE_OPTION_BLIND", "Blind"},
    {0x80000000, "PRICE_OPTION_EXCLUDE", "Exclude"},
};
constexpr KVATPNameMap::FlagTable kPriceCodeTable = {kPriceCodeRows, std::size(kPriceCodeRows), nullptr, nullptr};

// The second code word has its own numbering: 0x1 is NO_BOND_CROSS here but PRICE_GOOD_TILL_CANCEL
// in the first. Passing a mask to the wrong function compiles and gives a believable but false
// name.
constexpr KVATPNameMap::FlagRow kPriceCode2Rows[] = {
    {0x1, "NO_BOND_CROSS", "No-Bond-Cross"},
};
constexpr KVATPNameMap::FlagTable kPriceCode2Table = {kPriceCode2Rows, std::size(kPriceCode2Rows), nullptr, nullptr};

constexpr KVATPNameMap::FlagRow kMessageFlagsRows[] = {
    {0x1, "GUARANTEED", "Guaranteed"}, {0x2, "RETURN", "Return"},      {0x4, "ZLIB_COMPRESSION", "Compressed"},
    {0x8, "ENCRYPTED", "Encrypted"},   {0x10, "ROUTABLE", "Routable"},
};
constexpr KVATPNameMap::FlagTable kMessageFlagsTable = {kMessageFlagsRows, std::size(kMessageFlagsRows), nullptr,
                                                        nullptr};

constexpr KVATPNameMap::FlagRow kPIPriceTickPropertiesRows[] = {
    {0x1, "PI_PRICE_TICK_ALLOW_BEST", "Allow Best"},
    {0x2, "PI_PRICE_TICK_NO_INCREMENTS", "No Increments"},
    {0x4, "PI_PRICE_TICK_DECIMAL", "Decimal"},
    {0x8, "PI_PRICE_TICK_DISABLED", "Disabled"},
};
constexpr KVATPNameMap::FlagTable kPIPriceTickPropertiesTable = {
    kPIPriceTickPropertiesRows, std::size(kPIPriceTickPropertiesRows), nullptr, nullptr};

// The symbolic name says ASK where the text says Offer, so a search of the logs has to use the
// form that was written. Mask 0x3 covers both rows.
constexpr KVATPNameMap::FlagRow kPropagationRows[] = {
    {0x1, "PROPAGATE_BID", "Propagate Bid"},
    {0x2, "PROPAGATE_ASK", "Propagate Offer"},
};
constexpr KVATPNameMap::FlagTable kPropagationTable = {kPropagationRows, std::size(kPropagationRows), "NONE",
                                                       "No propagation"};

// The symbolic name starts with a digit, so it cannot be a C++ identifier and has to be given as a
// string.
constexpr KVATPNameMap::FlagRow kOrder2WayAttributesRows[] = {
    {0x1, "2WAY_ORDER_PRICE_IMPROVEMENT", "Price Improvement"},
};
constexpr KVATPNameMap::FlagTable kOrder2WayAttributesTable = {
    kOrder2WayAttributesRows, std::size(kOrder2WayAttributesRows), "NOT_SPECIFIED", "Not Specified"};

// ALL is a flag of its own in bit 31, not the sum of the others: 0x7 has the other three flags set
// and still does not contain ALL, and 0x80000000 alone does not contain CLOSE.
constexpr KVATPNameMap::FlagRow kContributionMaskRows[] = {
    {0x1, "LAST_PRICES", "Last Prices"},
    {0x2, "PV01_LOCK", "PV01 Lock"},
    {0x4, "CLOSE", "Close"},
    {0x80000000, "ALL", "All"},
};
constexpr KVATPNameMap::FlagTable kContributionMaskTable = {kContributionMaskRows, std::size(kContributionMaskRows),
                                                            "NOT_SPECIFIED", "Not Specified"};

constexpr KVATPNameMap::FlagRow kTradeModifyFlagsRows[] = {
    {0x20, "PRICE", "Screen Price"},   {0x1, "SETTLEMENT_PRICE", "Settlement Price"},
    {0x2, "SIZE_DONE", "Trade Size"},  {0x4, "SETTLEMENT_DATE", "Settlement Date"},
    {0x8, "TRADE_DATE", "Trade Date"}, {0x10, "SHARES_TRADED", "Shares Traded"},
    {0x20, "PRICE", "Price"},          {0x40, "FIRST_PAYER", "First Payer"},
    {0x80, "BROKERAGE", "Brokerage"},
};
// The two-way attribute and contribution tables use the same NOT_SPECIFIED pair, so this name
// alone does not tell which mask it came from.
constexpr KVATPNameMap::FlagTable kTradeModifyFlagsTable = {kTradeModifyFlagsRows, std::size(kTradeModifyFlagsRows),
                                                            "NOT_SPECIFIED", "Not Specified"};

constexpr KVATPNameMap::FlagRow kBasketActionRows[] = {
    {0x1, "NEW_BASKET", "New Basket"},
    {0x2, "CANCEL_ON_EXECUTE", "Cancel On Execute"},
    {0x3, "RETAIN_PARTIAL_SIZE", "Retain Partial Size"},
    {0x4, "CANCEL_ALL", "Cancel All"},
};
constexpr KVATPNameMap::FlagTable kBasketActionTable = {kBasketActionRows, std::size(kBasketActionRows), nullptr,
                                                        nullptr};

constexpr KVATPNameMap::FlagRow kDisconnectFlagsRows[] = {
    {0x1, "USER_REQUEST", "User Request"},
};
// With a single row, 0x1 is the only bit that has a name in this table.
constexpr KVATPNameMap::FlagTable kDisconnectFlagsTable = {kDisconnectFlagsRows, std::size(kDisconnectFlagsRows),
                                                           "UNKNOWN", "Unknown"};

}  // namespace

// The functions from here down work alike: each picks its own table and leaves the work to
// BitMaskToString, so a change there affects every mask. The bool is passed on unchanged, next to
// rows that carry both a symbolic name and a text.
KVATUString KVATPNameMap::TradeControlFlagsToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kTradeControlFlagsTable, mask, symbolic);
}

KVATUString KVATPNameMap::TradingSystemPropertiesInternalToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kTradingSystemPropertiesInternalTable, mask, symbolic);
}

KVATUString KVATPNameMap::TradingSystemPropertiesExternalToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kTradingSystemPropertiesExternalTable, mask, symbolic);
}

KVATUString KVATPNameMap::RFQPreferenceToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kRFQPreferenceTable, mask, symbolic);
}

KVATUString KVATPNameMap::TradePropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kTradePropertiesTable, mask, symbolic);
}

KVATUString KVATPNameMap::LoginPreferenceToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kLoginPreferenceTable, mask, symbolic);
}

KVATUString KVATPNameMap::OrderPreferenceToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kOrderPreferenceTable, mask, symbolic);
}

KVATUString KVATPNameMap::OrderPreference2ToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kOrderPreference2Table, mask, symbolic);
}

KVATUString KVATPNameMap::EuropeanRepoOptionsToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kEuropeanRepoOptionsTable, mask, symbolic);
}

// The parameter is 16 bits wide, so a wider value loses its upper half before the table is
// consulted: 0x10001 arrives as 0x1, which is the Bid row.
KVATUString KVATPNameMap::MarketStateToString(unsigned short mask, bool symbolic)
{
    return BitMaskToString(kMarketStateTable, mask, symbolic);
}

KVATUString KVATPNameMap::MarketStateExtToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kMarketStateExtTable, mask, symbolic);
}

// Exclude is bit 31, so a caller that holds the code in a signed 32-bit int has a negative number;
// the conversion to unsigned int is modulo 2^32 and keeps the bit.
KVATUString KVATPNameMap::PriceCodeToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kPriceCodeTable, mask, symbolic);
}

KVATUString KVATPNameMap::PriceCode2ToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kPriceCode2Table, mask, symbolic);
}

KVATUString KVATPNameMap::MessageFlagsToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kMessageFlagsTable, mask, symbolic);
}

KVATUString KVATPNameMap::PIPriceTickPropertiesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kPIPriceTickPropertiesTable, mask, symbolic);
}

// Sixteen bits are enough here, as the table names only 0x1 and 0x2.
KVATUString KVATPNameMap::PropagationToString(unsigned short mask, bool symbolic)
{
    return BitMaskToString(kPropagationTable, mask, symbolic);
}

KVATUString KVATPNameMap::Order2WayAttributesToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kOrder2WayAttributesTable, mask, symbolic);
}

KVATUString KVATPNameMap::ContributionMaskToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kContributionMaskTable, mask, symbolic);
}

KVATUString KVATPNameMap::TradeModifyFlagsToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kTradeModifyFlagsTable, mask, symbolic);
}

KVATUString KVATPNameMap::BasketActionToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kBasketActionTable, mask, symbolic);
}

KVATUString KVATPNameMap::DisconnectFlagsToString(unsigned int mask, bool symbolic)
{
    return BitMaskToString(kDisconnectFlagsTable, mask, symbolic);
}
