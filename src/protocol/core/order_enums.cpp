// Names of order, trade and settlement enumerations and of the extended
// properties of exchange orders.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/order_enums.h"

#include <iterator>

namespace {

// Sides and kinds of an order by number. 8 has no row: gaps are allowed as long as the values
// rise, so a new row goes at its numeric place and not simply at the end. Plain SELL (3) comes
// before BUY (4), while the block rows (5, 6) and the direct dealing rows (13, 14) put the buy
// first, so a side cannot be worked out from odd and even numbers.
constexpr KVATPNameMap::ValueRow kOrderFlagRows[] = {
    {1, "BID"},
    {2, "ASK"},
    {3, "SELL"},
    {4, "BUY"},
    {5, "BLOCK BUY"},
    {6, "BLOCK SELL"},
    {7, "BLOCK BUY & SELL"},
    {9, "EXCHANGE RFQ"},
    {10, "EXCHANGE CROSS"},
    {11, "Direct Dealing BID"},
    {12, "Direct Dealing ASK"},
    {13, "Direct Dealing BUY"},
    {14, "Direct Dealing SELL"},
    {15, "Direct Dealing 2-WAY"},
    {16, "Direct Dealing 2-WAY WEXA"},
    {17, "Direct Dealing 2-WAY Quote"},
    {18, "Direct Dealing 2-WAY WEXA Quote"},
};
// Checked while compiling: a row placed out of order stops the build before any lookup can run on
// it. std::size takes the count from the array, so an added row is covered without a number to
// update.
static_assert(KVATPNameMap::IsAscending(kOrderFlagRows, std::size(kOrderFlagRows)), "rows must ascend");

// Runs from 0 to 25 without a gap and mixes settlement periods (1 to 3) with domestic places (23
// to 25). Zero is a choice of its own, the market's default, not a missing value. The ZIZI types
// are numbered separately: Cash is 8 here, but ZIZI Cash is 1 in kZIZISettlementTypeRows.
constexpr KVATPNameMap::ValueRow kSettlementTypeRows[] = {
    {0, "Market Default"},
    {1, "One-Day"},
    {2, "Two-Day"},
    {3, "Three-Day"},
    {4, "REPOCLEAR"},
    {5, "CLEARNET"},
    {6, "Report Only"},
    {7, "Regular"},
    {8, "Cash"},
    {9, "Corp"},
    {10, "Skip"},
    {11, "When Issue"},
    {12, "Interbank"},
    {13, "VMAC"},
    {14, "Net"},
    {15, "CLS"},
    {16, "NOSTRO"},
    {17, "NYMEX"},
    {18, "CREST"},
    {19, "EUROCLEAR"},
    {20, "CEDEL"},
    {21, "KASSENVEREIN"},
    {22, "CLEARSTREAM"},
    {23, "ITALIAN_DOMESTIC"},
    {24, "BELGIAN_DOMESTIC"},
    {25, "GREEK_DOMESTIC"},
};
static_assert(KVATPNameMap::IsAscending(kSettlementTypeRows, std::size(kSettlementTypeRows)), "rows must ascend");

// Not interchangeable with kTradeTypeRows, although several texts are the same: 2 is Switch here
// and Basis there, 4 is Swap here and Future there. A value must go to the function of the
// enumeration it came from, or it yields a plausible but wrong text.
constexpr KVATPNameMap::ValueRow kDealStructureRows[] = {
    {0, "Not Specified"},
    {1, "Standard"},
    {2, "Switch"},
    {3, "Basis"},
    {4, "Swap"},
    {5, "Roll"},
    {6, "Spread"},
    {7, "FX Spot"},
    {8, "FX Swap"},
    {9, "FX Option"},
    {10, "FX Forward"},
    {11, "FX Inside/Outside Swap"},
    {12, "Butterfly"},
    {13, "Repo"},
    {14, "Bond Hedge"},
    {15, "Interpolated Bond Hedge"},
    {16, "IRS"},
    {17, "CDS"},
    {18, "CDS Index Option"},
    {19, "CDS Index Tranche"},
};
static_assert(KVATPNameMap::IsAscending(kDealStructureRows, std::size(kDealStructureRows)), "rows must ascend");

// 9 has no row. Swap, Roll and Spread are one higher than in kDealStructureRows (Swap is 5 against
// 4), but Butterfly is one lower (11 against 12), so no fixed offset turns one numbering into the
// other.
constexpr KVATPNameMap::ValueRow kTradeTypeRows[] = {
    {0, "Not Specified"},
    {1, "Cash"},
    {2, "Basis"},
    {3, "Switch"},
    {4, "Future"},
    {5, "Swap"},
    {6, "Roll"},
    {7, "Spread"},
    {8, "Discount"},
    {10, "WI"},
    {11, "Butterfly"},
    {12, "IRS"},
    {13, "CDS"},
    {14, "CDS Index Option"},
    {15, "CDS Index Tranche"},
};
static_assert(KVATPNameMap::IsAscending(kTradeTypeRows, std::size(kTradeTypeRows)), "rows must ascend");

// 2, 7 and 9 have no row. Repo occurs in the texts of 11, 13 and 14, which are three separate
// types, so code that needs to tell them apart must compare numbers and not search for the word.
constexpr KVATPNameMap::ValueRow kOrderInfoTypeRows[] = {
    {0, "Not Specified"},
    {1, "Block Trade"},
    {3, "Credit Reject Details"},
    {4, "Extended Properties"},
    {5, "Energy Trade"},
    {6, "FX Trade"},
    {8, "Treasury Swap"},
    {10, "FX Option Trade"},
    {11, "Bellam Repo"},
    {12, "IRD Trade"},
    {13, "Repo Trade"},
    {14, "Repo"},
    {15, "CDS Trade"},
    {16, "CDS Index Option Trade"},
    {17, "CDS Index Tranche Trade"},
};
static_assert(KVATPNameMap::IsAscending(kOrderInfoTypeRows, std::size(kOrderInfoTypeRows)), "rows must ascend");

// Numbered apart from kOrderInfoTypeRows: 1 is US Repo here and Block Trade there.
constexpr KVATPNameMap::ValueRow kTradeInfoTypeRows[] = {
    {0, "None"},
    {1, "US Repo"},
};
static_assert(KVATPNameMap::IsAscending(kTradeInfoTypeRows, std::size(kTradeInfoTypeRows)), "rows must ascend");

// There is no row for zero, so a side that was left at zero has no text of its own in this table.
constexpr KVATPNameMap::ValueRow kTradeSideRows[] = {
    {1, "Trade Passive"},
    {2, "Trade Active"},
};
static_assert(KVATPNameMap::IsAscending(kTradeSideRows, std::size(kTradeSideRows)), "rows must ascend");

// Each number is one below that of the matching row in kOrderFlagRows: BID is 1 there and Market
// Bid is 0 here, BUY is 4 there and Order Buy is 3 here. An order flag passed in unchanged would
// name the wrong side, a bid (1) reading as Market Ask.
constexpr KVATPNameMap::ValueRow kTradeSideIndexKeyRows[] = {
    {0, "Market Bid"},
    {1, "Market Ask"},
    {2, "Order Sell"},
    {3, "Order Buy"},
};
static_assert(KVATPNameMap::IsAscending(kTradeSideIndexKeyRows, std::size(kTradeSideIndexKeyRows)), "rows must ascend");

// 4 and 7 carry the same text, All, so a shown text cannot be turned back into its number. Both
// rows are needed, because each value is looked up by itself.
constexpr KVATPNameMap::ValueRow kRetainRuleRows[] = {
    {0, "Default"},        {1, "Invalid"},       {2, "Market"}, {3, "Order"}, {4, "All"},
    {5, "Partial Market"}, {6, "Partial Order"}, {7, "All"},    {8, "None"},
};
static_assert(KVATPNameMap::IsAscending(kRetainRuleRows, std::size(kRetainRuleRows)), "rows must ascend");

// The rule is on at 2, not at 1. A boolean passed as the value would show true as Invalid.
constexpr KVATPNameMap::ValueRow kPriorityFollowRuleRows[] = {
    {0, "Default"},
    {1, "Invalid"},
    {2, "On"},
};
static_assert(KVATPNameMap::IsAscending(kPriorityFollowRuleRows, std::size(kPriorityFollowRuleRows)),
              "rows must ascend");

// Buyer comes before seller here (1, 2), the reverse of the plain order flags, where SELL is 3 and
// BUY is 4.
constexpr KVATPNameMap::ValueRow kPreferredSideRows[] = {
    {0, "Undefined"},
    {1, "Better Buyer"},
    {2, "Better Seller"},
};
static_assert(KVATPNameMap::IsAscending(kPreferredSideRows, std::size(kPreferredSideRows)), "rows must ascend");

// The values are single states and not bits: 3 is Approved, not Created (1) together with Modified
// (2).
constexpr KVATPNameMap::ValueRow kTradeStatusRows[] = {
    {0, "None"},        {1, "Created"}, {2, "Modified"},  {3, "Approved"},
    {4, "Checked Out"}, {5, "Deleted"}, {6, "Cancelled"}, {7, "Rejected"},
};
static_assert(KVATPNameMap::IsAscending(kTradeStatusRows, std::size(kTradeStatusRows)), "rows must ascend");

// The numbers do not rank success. Failed (3) lies above Cleared (2), so a test such as value >= 2
// would count failures as cleared.
constexpr KVATPNameMap::ValueRow kClearanceStateRows[] = {
    {0, "None"},
    {1, "Matched"},
    {2, "Cleared"},
    {3, "Failed"},
};
static_assert(KVATPNameMap::IsAscending(kClearanceStateRows, std::size(kClearanceStateRows)), "rows must ascend");

// None (0) and Unknown (3) are two different values. Code that looks for an order without a known
// owner has to consider both.
constexpr KVATPNameMap::ValueRow kOwnerTypeRows[] = {
    {0, "None"},
    {1, "This User"},
    {2, "This Legal Entity"},
    {3, "Unknown"},
};
static_assert(KVATPNameMap::IsAscending(kOwnerTypeRows, std::size(kOwnerTypeRows)), "rows must ascend");

// Describes how the commission is set, while the three tables after it cover the entry, the
// structure and the rule. All four use small overlapping numbers: 1 is Flat Fee, When Issue, UST
// or Passive Screen Display, depending on the table.
constexpr KVATPNameMap::ValueRow kCommissionTypeRows[] = {
    {0, "Not Specified"},
    {1, "Flat Fee"},
    {2, "Adjusted"},
};
static_assert(KVATPNameMap::IsAscending(kCommissionTypeRows, std::size(kCommissionTypeRows)), "rows must ascend");

// When Issue is 1 here but 11 in kSettlementTypeRows, so the shared text does not mean a shared
// number.
constexpr KVATPNameMap::ValueRow kCommissionEntryTypeRows[] = {
    {0, "Not Specified"},
    {1, "When Issue"},
    {2, "Bill"},
};
static_assert(KVATPNameMap::IsAscending(kCommissionEntryTypeRows, std::size(kCommissionEntryTypeRows)),
              "rows must ascend");

// A single row starting at 1. Unlike the commission types and entry types, it has no Not Specified
// row for zero.
constexpr KVATPNameMap::ValueRow kCommissionStructureRows[] = {
    {1, "UST"},
};
static_assert(KVATPNameMap::IsAscending(kCommissionStructureRows, std::size(kCommissionStructureRows)),
              "rows must ascend");

// The odd values 1 and 3 are the passive roles. As in the structure table, zero has no row.
constexpr KVATPNameMap::ValueRow kCommissionRuleRows[] = {
    {1, "Passive Screen Display"},
    {2, "Screen Activator"},
    {3, "Passive Workup Joiner"},
    {4, "Active Workup Joiner"},
};
static_assert(KVATPNameMap::IsAscending(kCommissionRuleRows, std::size(kCommissionRuleRows)), "rows must ascend");

// Zero means that no operation was given and is distinct from a new transaction (1), so a
// zero-filled value does not read as a new one.
constexpr KVATPNameMap::ValueRow kTradeConfirmOperationRows[] = {
    {0, "Not Specified"},
    {1, "New Transaction"},
    {2, "Amend Transaction"},
    {3, "Cancel Transaction"},
};
static_assert(KVATPNameMap::IsAscending(kTradeConfirmOperationRows, std::size(kTradeConfirmOperationRows)),
              "rows must ascend");

// Starts at 1 and keeps the ZIZI prefix in every text, so that these cannot be mistaken for the
// Cash, Regular and Skip rows of kSettlementTypeRows when both appear in one log.
constexpr KVATPNameMap::ValueRow kZIZISettlementTypeRows[] = {
    {1, "ZIZI Cash"},
    {2, "ZIZI Regular"},
    {3, "ZIZI Skip"},
    {4, "ZIZI Skip Plus"},
};
static_assert(KVATPNameMap::IsAscending(kZIZISettlementTypeRows, std::size(kZIZISettlementTypeRows)),
              "rows must ascend");

// Names the property itself, not its value. 13 to 15 and 18 to 25 have no row; the gaps must stay,
// since closing them would shift the numbers of all later properties. Some properties have a table
// for their values as well: Order Type (1) is matched by kExtendedPropertyOrderTypeRows and CTI
// Code (39) by kExtendedPropertyCTICodeRows. Order Origin occurs twice, as 40 and 60, and each has
// its own value table.
constexpr KVATPNameMap::ValueRow kExtendedPropertyTypeRows[] = {
    {1, "Order Type"},
    {2, "Order Time Type"},
    {3, "Order Restriction"},
    {4, "Order Open Position"},
    {5, "Order Expiry"},
    {6, "Minimum Volume"},
    {7, "Trans Fee Amount"},
    {8, "Premium Amount"},
    {9, "ZIZI Maturity Date"},
    {10, "Account Code"},
    {11, "Client Id"},
    {12, "Is Client Order"},
    {16, "ZIZI Reverse Inquiry"},
    {17, "Account Identifier"},
    {26, "ZIZI Settlement Type"},
    {27, "ZIZI Settlement Date"},
    {28, "ZIZI Customer Type"},
    {29, "ZIZI Swap Inst Code"},
    {30, "ZIZI Swap Inst Date"},
    {31, "ZIZI Swap Bid Rate"},
    {32, "Label"},
    {33, "Is Ombrix Trade"},
    {34, "ZIZI Net Proceeds"},
    {35, "ZIZI Underwritten Obligation"},
    {36, "ZIZI Ombrix Fee"},
    {37, "ZIZI Cusip"},
    {38, "ZIZI Checkout User"},
    {39, "CTI Code"},
    {40, "Order Origin"},
    {41, "CBOT Exchange Fee"},
    {42, "Customer Account"},
    {43, "Spread Placement"},
    {44, "Member Clearing Code"},
    {45, "Exchange Trade Reference"},
    {46, "Lower Strike Price"},
    {47, "Upper Strike Price"},
    {48, "Auction Id"},
    {49, "Auction Symbol"},
    {50, "Option Type"},
    {51, "Indicative Price"},
    {52, "Indicative Premium"},
    {53, "Execution Price"},
    {54, "Execution Premium"},
    {55, "Order Revision"},
    {56, "Premium Settlement"},
    {57, "Payout Settlement"},
    {58, "TRS Order Id"},
    {59, "Exchange Account Name"},
    {60, "Order Origin (CME)"},
    {61, "Order Clip Ratio"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyTypeRows, std::size(kExtendedPropertyTypeRows)),
              "rows must ascend");

// Several rows share a source line, but the order still runs left to right and then down, which is
// the order the assertion checks.
constexpr KVATPNameMap::ValueRow kExtendedPropertyOrderTypeRows[] = {
    {1, "Market Order"},       {2, "Limit Order"},      {3, "Stop Order"},
    {4, "Market On Open"},     {5, "Stop Limit Order"}, {6, "Market If Touched Order"},
    {7, "Market Limit Order"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyOrderTypeRows, std::size(kExtendedPropertyOrderTypeRows)),
              "rows must ascend");

// The order is not one of lifetime: Good-For-Day (2) stands between Good-Till-Date (1) and
// Good-Till-Cancel (3). Comparing the numbers therefore says nothing about which order lasts
// longer.
constexpr KVATPNameMap::ValueRow kExtendedPropertyOrderTimeTypeRows[] = {
    {1, "Good-Till-Date"},
    {2, "Good-For-Day"},
    {3, "Good-Till-Cancel"},
    {4, "Clip"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyOrderTimeTypeRows,
                                        std::size(kExtendedPropertyOrderTimeTypeRows)),
              "rows must ascend");

// The values 1, 2 and 4 look like bits, but the table is searched by whole value through
// LookupValue. A combined 3 has no row and is not split into Immediate-Or-Cancel and Complete
// Volume.
constexpr KVATPNameMap::ValueRow kExtendedPropertyOrderRestrictionRows[] = {
    {1, "Immediate-Or-Cancel"},
    {2, "Complete Volume"},
    {4, "Fill-Or-Kill"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyOrderRestrictionRows,
                                        std::size(kExtendedPropertyOrderRestrictionRows)),
              "rows must ascend");

// Customer Account is the text of code 4 here and also of property 42 in
// kExtendedPropertyTypeRows, where it names a property and not a code.
constexpr KVATPNameMap::ValueRow kExtendedPropertyCTICodeRows[] = {
    {1, "Own Account"},
    {2, "House Proprietary"},
    {3, "Other Member"},
    {4, "Customer Account"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyCTICodeRows, std::size(kExtendedPropertyCTICodeRows)),
              "rows must ascend");

// Value table for property 40. It agrees with the table after it on 1 but not on 2, which is
// Non-Customer here and Firm there, so the two cannot be merged.
constexpr KVATPNameMap::ValueRow kExtendedPropertyOrderOriginRows[] = {
    {1, "Customer"},
    {2, "Non-Customer"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyOrderOriginRows, std::size(kExtendedPropertyOrderOriginRows)),
              "rows must ascend");

// Value table for property 60, the second of the two order origins.
constexpr KVATPNameMap::ValueRow kExtendedPropertyCMEOrderOriginRows[] = {
    {1, "Customer"},
    {2, "Firm"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyCMEOrderOriginRows,
                                        std::size(kExtendedPropertyCMEOrderOriginRows)),
              "rows must ascend");

// Membership classes from 1 upwards; zero has no row.
constexpr KVATPNameMap::ValueRow kExtendedPropertyCBOTExchangeFeeRows[] = {
    {1, "Non-Member"},
    {2, "CBOT Member"},
    {3, "Eurex Member"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertyCBOTExchangeFeeRows,
                                        std::size(kExtendedPropertyCBOTExchangeFeeRows)),
              "rows must ascend");

// Zero is a real placement here, the spreads book. A value of zero must not be treated as unset
// before the lookup.
constexpr KVATPNameMap::ValueRow kExtendedPropertySpreadPlacementRows[] = {
    {0, "Spreads Book"},
    {1, "Outrights Market"},
};
static_assert(KVATPNameMap::IsAscending(kExtendedPropertySpreadPlacementRows,
                                        std::size(kExtendedPropertySpreadPlacementRows)),
              "rows must ascend");

}  // namespace

// The row array is handed over without a count, so it must be passed as the array itself and not
// through a pointer, which would lose its length. The parameter is 8 bits wide: a wider argument
// is narrowed on the call, so 257 arrives as 1 and is looked up as BID.
const char* KVATPNameMap::OrderFlagToString(unsigned char value) { return LookupValue(kOrderFlagRows, value); }

const char* KVATPNameMap::SettlementTypeToString(unsigned int value) { return LookupValue(kSettlementTypeRows, value); }

const char* KVATPNameMap::DealStructureToString(unsigned int value) { return LookupValue(kDealStructureRows, value); }

const char* KVATPNameMap::TradeTypeToString(unsigned int value) { return LookupValue(kTradeTypeRows, value); }

const char* KVATPNameMap::OrderInfoTypeToString(unsigned int value) { return LookupValue(kOrderInfoTypeRows, value); }

const char* KVATPNameMap::TradeInfoTypeToString(unsigned int value) { return LookupValue(kTradeInfoTypeRows, value); }

// Also 8 bits wide, unlike TradeSideIndexKeyToString, which takes a full unsigned int.
const char* KVATPNameMap::TradeSideToString(unsigned char value) { return LookupValue(kTradeSideRows, value); }

const char* KVATPNameMap::TradeSideIndexKeyToString(unsigned int value)
{
    return LookupValue(kTradeSideIndexKeyRows, value);
}

const char* KVATPNameMap::RetainRuleToString(unsigned int value) { return LookupValue(kRetainRuleRows, value); }

const char* KVATPNameMap::PriorityFollowRuleToString(unsigned int value)
{
    return LookupValue(kPriorityFollowRuleRows, value);
}

// A 16-bit parameter: 65537 would arrive as 1 and be looked up as Better Buyer. The trade status,
// clearance state and confirm operation functions narrow in the same way.
const char* KVATPNameMap::PreferredSideToString(unsigned short value) { return LookupValue(kPreferredSideRows, value); }

const char* KVATPNameMap::TradeStatusToString(unsigned short value) { return LookupValue(kTradeStatusRows, value); }

const char* KVATPNameMap::ClearanceStateToString(unsigned short value)
{
    return LookupValue(kClearanceStateRows, value);
}

const char* KVATPNameMap::OwnerTypeToString(unsigned int value) { return LookupValue(kOwnerTypeRows, value); }

const char* KVATPNameMap::CommissionTypeToString(unsigned int value) { return LookupValue(kCommissionTypeRows, value); }

const char* KVATPNameMap::CommissionEntryTypeToString(unsigned int value)
{
    return LookupValue(kCommissionEntryTypeRows, value);
}

const char* KVATPNameMap::CommissionStructureToString(unsigned int value)
{
    return LookupValue(kCommissionStructureRows, value);
}

const char* KVATPNameMap::CommissionRuleToString(unsigned int value) { return LookupValue(kCommissionRuleRows, value); }

const char* KVATPNameMap::TradeConfirmOperationToString(unsigned short value)
{
    return LookupValue(kTradeConfirmOperationRows, value);
}

const char* KVATPNameMap::ZIZISettlementTypeToString(unsigned int value)
{
    return LookupValue(kZIZISettlementTypeRows, value);
}

// Takes the property's number. The value stored under that property goes to one of the functions
// below, chosen by the caller from the same number.
const char* KVATPNameMap::ExtendedPropertyTypeToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyTypeRows, value);
}

const char* KVATPNameMap::ExtendedPropertyOrderTypeToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyOrderTypeRows, value);
}

const char* KVATPNameMap::ExtendedPropertyOrderTimeTypeToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyOrderTimeTypeRows, value);
}

// Takes one restriction per call; a caller holding several has to ask for each of them.
const char* KVATPNameMap::ExtendedPropertyOrderRestrictionToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyOrderRestrictionRows, value);
}

const char* KVATPNameMap::ExtendedPropertyCTICodeToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyCTICodeRows, value);
}

const char* KVATPNameMap::ExtendedPropertyOrderOriginToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyOrderOriginRows, value);
}

// The caller must pick between this and ExtendedPropertyOrderOriginToString by property number,
// since the value 2 alone does not tell which table applies.
const char* KVATPNameMap::ExtendedPropertyCMEOrderOriginToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyCMEOrderOriginRows, value);
}

const char* KVATPNameMap::ExtendedPropertyCBOTExchangeFeeToString(unsigned int value)
{
    return LookupValue(kExtendedPropertyCBOTExchangeFeeRows, value);
}

const char* KVATPNameMap::ExtendedPropertySpreadPlacementToString(unsigned int value)
{
    return LookupValue(kExtendedPropertySpreadPlacementRows, value);
}
