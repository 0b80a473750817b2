// Names of instrument, price and market enumerations and the price-improvement
// level.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/instrument_enums.h"

#include <iterator>

#include "utilities/text/string_value.h"

namespace {

// Numbering starts at 1 and runs without a gap to 103; there is no row for 0, so an unset type has
// no name of its own here. Some texts begin with another row's whole text: 72 ends in "VS UST" and
// 101 in "VS UST INT", and 25 and 39 differ only by a final " 2". Searching logs by prefix would
// mix them up. Blanks and underscores are also both in use, as in "IRS CASH" and "MBS_CASH".
constexpr KVATPNameMap::ValueRow kInstrumentTypeRows[] = {
    {1, "CASH"},
    {2, "BILL"},
    {3, "WI"},
    {4, "FUTUREBASIS"},
    {5, "BILLROLL"},
    {6, "COUPONROLL"},
    {7, "YIELDCURVE"},
    {8, "FUTURECONTRACT"},
    {9, "SWAP"},
    {10, "SWAPLOCK"},
    {11, "FUTURESPREAD"},
    {12, "EGB BASIS"},
    {13, "EGB SWITCH"},
    {14, "EGB CASH"},
    {15, "UK GILTS"},
    {16, "EGB REPOS"},
    {17, "UK GILTS BASIS"},
    {18, "UK GILTS SWITCH"},
    {19, "EMERGING MKTS"},
    {20, "US REPOS"},
    {21, "BILL WI"},
    {22, "JGB CASH"},
    {23, "JGB SWITCH"},
    {24, "JGB BASIS"},
    {25, "EUREX FUTURE"},
    {26, "IRS CASH"},
    {27, "IRS SWITCH"},
    {28, "IRS BASIS"},
    {29, "ENERGY"},
    {30, "ZEROS"},
    {31, "FX OPTION"},
    {32, "LIFFE FUTURE"},
    {33, "EGB REPOS 2"},
    {34, "CBOT FUTURE"},
    {35, "CME FUTURE"},
    {36, "MATIF FUTURE"},
    {37, "SGXDT FUTURE"},
    {38, "SFE FUTURE"},
    {39, "EUREX FUTURE 2"},
    {40, "ZIZI"},
    {41, "LIFFE STRATEGY"},
    {42, "CBOT STRATEGY"},
    {43, "CME STRATEGY"},
    {44, "MATIF STRATEGY"},
    {45, "SGXDT STRATEGY"},
    {46, "SFE STRATEGY"},
    {47, "EUREX STRATEGY"},
    {48, "FX SPOT"},
    {49, "FX FORWARD"},
    {50, "FX CURRENCY"},
    {51, "YIELD BROKER"},
    {52, "CORPS"},
    {53, "RQBX"},
    {54, "AGENCIES"},
    {55, "LTI_ECONOMIC_DERIVATIVES"},
    {56, "FX SWAP"},
    {57, "IRS_LOCK"},
    {58, "MBS_CASH"},
    {59, "MBS_ROLL"},
    {60, "MBS_SWAP"},
    {61, "CROSS_CURRENCY_SPREAD"},
    {62, "UST_BASIS"},
    {63, "IRS Tracking"},
    {64, "IRS Off Market Cross"},
    {65, "IRS Yield Curve Spread"},
    {66, "EUROBOND BASIS"},
    {67, "EQUITY"},
    {68, "BUTTERFLY"},
    {69, "IRS BUTTERFLY"},
    {70, "DOLLAR IRS OUTRIGHT ANNUAL MONEY"},
    {71, "DOLLAR IRS OUTRIGHT SEMI ANNUAL 30 360"},
    {72, "DOLLAR IRS SEMI ANNUAL 30 360 VS UST"},
    {73, "DOLLAR IRS TRACKING VS FUTURE"},
    {74, "DOLLAR IRS CROSS VS FUTURE"},
    {75, "DOLLAR IRS SPREAD"},
    {76, "DOLLAR IRS BUTTERFLY"},
    {77, "UST INDICATIVE MID"},
    {78, "STERLING IRS OUTRIGHT"},
    {79, "STERLING IRS VS GIL"},
    {80, "STERLING IRS TRACKING VS FUTURE"},
    {81, "STERLING IRS CROSS VS FUTURE"},
    {82, "STERLING IRS SPREAD"},
    {83, "STERLING IRS BUTTERFLY"},
    {84, "GILT INDICATIVE MID"},
    {85, "EGB INDICATIVE MID"},
    {86, "JGB INDICATIVE MID"},
    {87, "MX FUTURE"},
    {88, "MX STRATEGY"},
    {89, "CDS OPTION DJITRAXX EUROPE"},
    {90, "CDS OPTION DJITRAXX CROSSOVER"},
    {91, "CDS OPTION DJITRAXX HIVOL"},
    {92, "CDS OPTION DJCDX MAIN"},
    {93, "CDS OPTION DJCDX CROSSOVER"},
    {94, "CDS OPTION DJCDX HIVOL"},
    {95, "CDS TRANCHE DJITRAXX EUROPE"},
    {96, "CDS TRANCHE DJITRAXX CROSSOVER"},
    {97, "CDS TRANCHE DJITRAXX HIVOL"},
    {98, "CDS TRANCHE DJCDX MAIN"},
    {99, "CDS TRANCHE DJCDX CROSSOVER"},
    {100, "CDS TRANCHE DJCDX HIVOL"},
    {101, "DOLLAR IRS SEMI ANNUAL 30 360 VS UST INT"},
    {102, "LONDON JGB Cash"},
    {103, "RISK REVERSAL"},
};
// This table is the longest here and the easiest to misplace a row in. The check runs in the
// compiler and costs nothing at run time; it looks at the order of the rows and can't tell whether
// a text belongs to its number.
static_assert(KVATPNameMap::IsAscending(kInstrumentTypeRows, std::size(kInstrumentTypeRows)), "rows must ascend");

// The numbers do not follow the names: "DECIMAL D4" is 2 while "DECIMAL D0" is 3, and "DECIMAL D4
// PLUS" comes only at 15. Comparing two price types with less-than therefore says nothing about
// their formats. Zero has no row, as with the instrument types.
constexpr KVATPNameMap::ValueRow kPriceTypeRows[] = {
    {1, "32ND"},
    {2, "DECIMAL D4"},
    {3, "DECIMAL D0"},
    {4, "DECIMAL D1"},
    {5, "DECIMAL D2"},
    {6, "DECIMAL D2 PLUS"},
    {7, "DECIMAL D3"},
    {8, "DECIMAL F4"},
    {9, "DECIMAL F8"},
    {10, "DECIMAL F16"},
    {11, "DECIMAL F32"},
    {12, "DECIMAL F64"},
    {13, "DECIMAL F128"},
    {14, "RQBX F256"},
    {15, "DECIMAL D4 PLUS"},
    {16, "DECIMAL DVAR"},
    {17, "DECIMAL D2 BILL"},
    {18, "DECIMAL D2 WI"},
    {19, "CX SPREAD"},
    {20, "CBOT 32ND"},
    {21, "CBOT HALF 32ND"},
    {22, "CBOT QTR 32ND"},
    {23, "CBOT 64TH"},
    {24, "CBOT HALF 64TH"},
    {25, "CBOT 3D HALVES"},
    {26, "CBOT HALVES"},
    {27, "CBOT FOURTHS"},
    {28, "CBOT MOD FOURTHS"},
    {29, "CBOT EIGHTHS"},
    {30, "CBOT TENTHS"},
    {31, "CBOT TWENTIETHS"},
    {32, "D3 SHORT"},
    {33, "CBOT MOD FORTIETHS"},
    {34, "CBOT HUNDREDTHS"},
    {35, "UST BASIS"},
    {36, "DECIMAL F256"},
    {37, "D2 WI 256"},
    {38, "D2 BILL 256"},
    {39, "CME"},
    {40, "CBOT HALF HUNDREDTHS"},
};
static_assert(KVATPNameMap::IsAscending(kPriceTypeRows, std::size(kPriceTypeRows)), "rows must ascend");

// Unlike the price types above, this table has a row for zero, so a method left at 0 is shown as
// "Not Specified".
constexpr KVATPNameMap::ValueRow kPricingMethodRows[] = {
    {0, "Not Specified"}, {1, "Price"},        {2, "Basis"},      {3, "Price Spread"},
    {4, "Yield"},         {5, "Yield Spread"}, {6, "Volatility"},
};
static_assert(KVATPNameMap::IsAscending(kPricingMethodRows, std::size(kPricingMethodRows)), "rows must ascend");

// Starts at 1. A rule of 0 matches no row, so callers can't count on a "Not Specified" text here.
constexpr KVATPNameMap::ValueRow kPriceTickRuleRows[] = {
    {1, "Fixed"},
    {2, "US Repo 1"},
    {3, "Brady 1"},
};
static_assert(KVATPNameMap::IsAscending(kPriceTickRuleRows, std::size(kPriceTickRuleRows)), "rows must ascend");

// Zero is a genuine event, "New Instrument", and not an unset marker. A notification whose type
// was never filled in would be shown as a new instrument, so the type must be set before it is
// printed.
constexpr KVATPNameMap::ValueRow kInstrumentNotifyTypeRows[] = {
    {0, "New Instrument"}, {1, "Delete Instrument"}, {2, "Auto Add Instrument"}, {3, "Auto Delete Instrument"},
    {4, "Advisory"},       {5, "Market Expiration"}, {6, "Exchange Cross"},      {7, "Exchange RFQ"},
};
static_assert(KVATPNameMap::IsAscending(kInstrumentNotifyTypeRows, std::size(kInstrumentNotifyTypeRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kInstrumentIdTypeRows[] = {
    {0, "Not Specified"},
    {1, "CUSIP"},
    {2, "ISIN"},
};
static_assert(KVATPNameMap::IsAscending(kInstrumentIdTypeRows, std::size(kInstrumentIdTypeRows)), "rows must ascend");

// The states are single values and not bits to be combined. Value 3 is "Trading Halt", not "Data
// Stale" (1) together with "Fast Market" (2), so two states can't be joined into one argument.
constexpr KVATPNameMap::ValueRow kDataStateRows[] = {
    {1, "Data Stale"}, {2, "Fast Market"}, {3, "Trading Halt"}, {4, "Suspended"}, {5, "Price Limits"},
};
static_assert(KVATPNameMap::IsAscending(kDataStateRows, std::size(kDataStateRows)), "rows must ascend");

// Here 3 does name both sides, matching 1 and 2 taken together, but it is still looked up as one
// value with a row of its own.
constexpr KVATPNameMap::ValueRow kGiveupMatrixTypeRows[] = {
    {1, "Bid Matrix"},
    {2, "Offer Matrix"},
    {3, "Bid/Offer Matrix"},
};
static_assert(KVATPNameMap::IsAscending(kGiveupMatrixTypeRows, std::size(kGiveupMatrixTypeRows)), "rows must ascend");

// The texts only name the rules; the sorting is not done here. Value 4 is the reverse of 3, the
// only rule in the table with a reversed form.
constexpr KVATPNameMap::ValueRow kSortRuleRows[] = {
    {1, "Sort By Maturity Then Coupon"},     {2, "Sort By Maturity"},
    {3, "Sort By Instrument Name"},          {4, "Reverse Sort By Instrument Name"},
    {5, "Sort By End Date Then Start Date"},
};
static_assert(KVATPNameMap::IsAscending(kSortRuleRows, std::size(kSortRuleRows)), "rows must ascend");

// Zero is an exchange, "CBOT ACE", so 0 can't stand for "no exchange" in code that uses these
// numbers. Capitals differ between rows, "EUREX ACE" at 3 and "Eurex US" at 5, which matters to a
// case-sensitive search.
constexpr KVATPNameMap::ValueRow kExchangeIdRows[] = {
    {0, "CBOT ACE"}, {1, "ECBOT V1"}, {2, "ECBOT V2"}, {3, "EUREX ACE"},
    {4, "LIFFE"},    {5, "Eurex US"}, {6, "CME"},      {7, "MX"},
};
static_assert(KVATPNameMap::IsAscending(kExchangeIdRows, std::size(kExchangeIdRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kMarketBoundaryStateRows[] = {
    {0, "Not Specified"},
    {1, "Soft Limit"},
    {2, "Hard Limit"},
};
static_assert(KVATPNameMap::IsAscending(kMarketBoundaryStateRows, std::size(kMarketBoundaryStateRows)),
              "rows must ascend");

// "None" (0) and "Closed" (2) are separate states. A test for "not open" has to accept both, and a
// plain nonzero test would take a closed session for an open one.
constexpr KVATPNameMap::ValueRow kTradingSessionStateRows[] = {
    {0, "None"},
    {1, "Open"},
    {2, "Closed"},
};
static_assert(KVATPNameMap::IsAscending(kTradingSessionStateRows, std::size(kTradingSessionStateRows)),
              "rows must ascend");

// Not the same numbering as the trader states below. The two agree on 0 and 1 only: 3 is "Joint"
// here and "Another Partial" there, where "Joint" is 6. A value passed to the wrong function still
// finds a row and gives a believable but false text.
constexpr KVATPNameMap::ValueRow kAvailabilityStateRows[] = {
    {0, "None"},
    {1, "All"},
    {2, "Exclusive"},
    {3, "Joint"},
};
static_assert(KVATPNameMap::IsAscending(kAvailabilityStateRows, std::size(kAvailabilityStateRows)), "rows must ascend");

// From 2 on the values come in pairs, an even number for the full state and the next odd number
// for its partial form: 4 is "Yours" and 5 is "Yours Partial". A new pair at 8 and 9 would keep
// that pattern.
constexpr KVATPNameMap::ValueRow kTraderAvailabilityStateRows[] = {
    {0, "None"},  {1, "All"},           {2, "Another"}, {3, "Another Partial"},
    {4, "Yours"}, {5, "Yours Partial"}, {6, "Joint"},   {7, "Joint Partial"},
};
static_assert(KVATPNameMap::IsAscending(kTraderAvailabilityStateRows, std::size(kTraderAvailabilityStateRows)),
              "rows must ascend");

// Only 2 is "Tradable". The numbers are not a scale, since 3, "Price Not Available", lies above
// it, so a test such as "at least 2" would let the wrong state through.
constexpr KVATPNameMap::ValueRow kCounterPartyStateRows[] = {
    {0, "Not Applicable"},
    {1, "No Credit"},
    {2, "Tradable"},
    {3, "Price Not Available"},
};
static_assert(KVATPNameMap::IsAscending(kCounterPartyStateRows, std::size(kCounterPartyStateRows)), "rows must ascend");

}  // namespace

// Like the other table functions here, it passes the array itself and no row count, so adding a
// row needs no change in the function. Nothing is written on the way, and the row texts are
// literals that the caller must not free.
const char* KVATPNameMap::InstrumentTypeToString(unsigned int value) { return LookupValue(kInstrumentTypeRows, value); }

const char* KVATPNameMap::PriceTypeToString(unsigned int value) { return LookupValue(kPriceTypeRows, value); }

const char* KVATPNameMap::PricingMethodToString(unsigned int value) { return LookupValue(kPricingMethodRows, value); }

const char* KVATPNameMap::PriceTickRuleToString(unsigned int value) { return LookupValue(kPriceTickRuleRows, value); }

const char* KVATPNameMap::InstrumentNotifyTypeToString(unsigned int value)
{
    return LookupValue(kInstrumentNotifyTypeRows, value);
}

const char* KVATPNameMap::InstrumentIdTypeToString(unsigned int value)
{
    return LookupValue(kInstrumentIdTypeRows, value);
}

const char* KVATPNameMap::DataStateToString(unsigned int value) { return LookupValue(kDataStateRows, value); }

const char* KVATPNameMap::GiveupMatrixTypeToString(unsigned int value)
{
    return LookupValue(kGiveupMatrixTypeRows, value);
}

const char* KVATPNameMap::SortRuleToString(unsigned int value) { return LookupValue(kSortRuleRows, value); }

const char* KVATPNameMap::ExchangeIdToString(unsigned int value) { return LookupValue(kExchangeIdRows, value); }

const char* KVATPNameMap::MarketBoundaryStateToString(unsigned int value)
{
    return LookupValue(kMarketBoundaryStateRows, value);
}

const char* KVATPNameMap::TradingSessionStateToString(unsigned int value)
{
    return LookupValue(kTradingSessionStateRows, value);
}

const char* KVATPNameMap::AvailabilityStateToString(unsigned int value)
{
    return LookupValue(kAvailabilityStateRows, value);
}

// Takes the trader numbering and not that of AvailabilityStateToString: 2 gives "Another" here and
// "Exclusive" there. Both parameters are unsigned int, so the compiler can't catch a mix-up.
const char* KVATPNameMap::TraderAvailabilityStateToString(unsigned int value)
{
    return LookupValue(kTraderAvailabilityStateRows, value);
}

const char* KVATPNameMap::CounterPartyStateToString(unsigned int value)
{
    return LookupValue(kCounterPartyStateRows, value);
}

// Returns a string object by value where the other functions return a pointer, because most levels
// have no fixed text and must be formatted. The caller gets its own string, and a pointer taken
// from a temporary result is gone at the end of the full expression.
KVATUString KVATPNameMap::PriceImprovementLevelToString(unsigned int level)
{
    // Both special levels are tested before the number is formatted; otherwise level 0 would be
    // shown as "0" instead of "Best".
    if (level == 0)
        return KVATUString("Best");
    // This is the unsigned form of -1 in 32 bits. Without the test the cast below would print it
    // as "-1", so that number never appears as a level.
    if (level == 0xFFFFFFFFu)
        return KVATUString("Mid Price");
    // Other levels are shown as signed numbers.
    KVATUString text;
    // The cast matches the argument to %d, which expects an int, and brings back the sign. Level 5
    // prints as "5", and 0xFFFFFFFE prints as "-2", not as 4294967294.
    OMBXFormatString(text, "%d", static_cast<int>(level));
    return text;
}
