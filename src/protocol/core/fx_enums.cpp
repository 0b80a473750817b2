// Names of the FX, LTI and energy enumerations.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/fx_enums.h"

#include <iterator>

namespace {

// Each row ties a number to its display text, and the table is the single place where that pair is
// defined. The position in the array carries no meaning of its own: changing a first member moves
// a text to another number, so existing rows keep their numbers and a new kind gets a new one. The
// texts are string literals, which live as long as the program, so a row holds a pointer and owns
// nothing.
constexpr KVATPNameMap::ValueRow kFXProductTypeRows[] = {
    {0, "Not Specified"}, {1, "Options"}, {2, "Cash"},    {3, "Spot"},
    {4, "Forward"},       {5, "Swap"},    {6, "IO Swap"}, {7, "Forward Non-Deliverable"},
};
// The order is checked while compiling, so a row put in the wrong place stops the build instead of
// giving a wrong name at run time. The count comes from std::size, so an added row is covered
// without editing this line.
static_assert(KVATPNameMap::IsAscending(kFXProductTypeRows, std::size(kFXProductTypeRows)), "rows must ascend");

// From 1 on the names happen to run alphabetically, as in the strategy table below, but the number
// decides. A new class goes after 12 whatever its first letter: squeezing it in at its
// alphabetical place would renumber the rows behind it, and a stored 11 would no longer read
// "Vanilla".
constexpr KVATPNameMap::ValueRow kFXOptionClassRows[] = {
    {0, "Not Specified"},
    {1, "Accrual Floater"},
    {2, "Average Options"},
    {3, "Barrier"},
    {4, "Binary"},
    {5, "Compound"},
    {6, "European Digital"},
    {7, "Fader"},
    {8, "Lookback"},
    {9, "Multi Period Barriers"},
    {10, "Structured Products"},
    {11, "Vanilla"},
    {12, "Window Barrier"},
};
static_assert(KVATPNameMap::IsAscending(kFXOptionClassRows, std::size(kFXOptionClassRows)), "rows must ascend");

// Capitals are not uniform between rows: 22 has "With" where 25 has "with". Code that compares
// these texts has to match them exactly or work with the number.
constexpr KVATPNameMap::ValueRow kFXOptionStyleRows[] = {
    {0, "Not Specified"},
    {1, "Average Forward"},
    {2, "Average Rate"},
    {3, "Average Strike"},
    {4, "Box"},
    {5, "Double Average"},
    {6, "Double Knock In"},
    {7, "Double Knock Out"},
    {8, "Double No Touch"},
    {9, "Double One Touch"},
    {10, "Fade In One Sided"},
    {11, "Fade In Range"},
    {12, "Fade Out One Sided"},
    {13, "Fade Out Range"},
    {14, "Forward Extra"},
    {15, "Forward Knock In"},
    {16, "Forward Knock Out"},
    {17, "Improver"},
    {18, "Knock In"},
    {19, "Knock In andf Knock Out"},
    {20, "Knock Out"},
    {21, "No Touch"},
    {22, "No Touch With Knock In"},
    {23, "One Sided Accrual"},
    {24, "One Touch"},
    {25, "One Touch with Knock Out"},
    {26, "Range Accrual"},
    {27, "Range Bet"},
    {28, "Reverse Knock In"},
    {29, "Reverse Knock Out"},
    {30, "RR Knockout"},
    {31, "Standard"},
    {32, "Step Premium"},
};
static_assert(KVATPNameMap::IsAscending(kFXOptionStyleRows, std::size(kFXOptionStyleRows)), "rows must ascend");

// Only values 1 to 3 and 8 carry the FX prefix; 4 to 7 are bare words such as "Near". "FX Spot"
// sits at 8, apart from the other prefixed names, so a range test on 1 to 3 leaves it out.
constexpr KVATPNameMap::ValueRow kFXLegTypeRows[] = {
    {0, "Not Specified"}, {1, "FX Options"}, {2, "FX Forward"}, {3, "FX Swap"}, {4, "Near"},
    {5, "Far"},           {6, "In"},         {7, "Out"},        {8, "FX Spot"},
};
static_assert(KVATPNameMap::IsAscending(kFXLegTypeRows, std::size(kFXLegTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kFXStrategyTypeRows[] = {
    {0, "Not Specified"}, {1, "Butterfly Spread"}, {2, "Combo"},        {3, "Condor"},
    {4, "Outright"},      {5, "Risk Reversal"},    {6, "Spread"},       {7, "Straddle"},
    {8, "Strangle"},      {9, "Time Combo"},       {10, "Time Spread"}, {11, "Vertical Spread"},
};
static_assert(KVATPNameMap::IsAscending(kFXStrategyTypeRows, std::size(kFXStrategyTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kFXExerciseTypeRows[] = {
    {0, "Not Specified"},
    {1, "Bermuda"},
    {2, "Europa"},
    {3, "America"},
};
static_assert(KVATPNameMap::IsAscending(kFXExerciseTypeRows, std::size(kFXExerciseTypeRows)), "rows must ascend");

// Close to the product types but not interchangeable with them: 1 is "Option" here and "Options"
// there, while 2 is "Cash" in both. A value has to go to the function of its own enumeration.
constexpr KVATPNameMap::ValueRow kFXTransactionTypeRows[] = {
    {0, "Not Specified"},
    {1, "Option"},
    {2, "Cash"},
};
static_assert(KVATPNameMap::IsAscending(kFXTransactionTypeRows, std::size(kFXTransactionTypeRows)), "rows must ascend");

// The indicator has three states, so it can't be tested as a yes/no value: both 1 (put) and 2
// (call) are nonzero, and 0 means that neither was given.
constexpr KVATPNameMap::ValueRow kFXPutCallIndicatorRows[] = {
    {0, "Not Specified"},
    {1, "Put"},
    {2, "Call"},
};
static_assert(KVATPNameMap::IsAscending(kFXPutCallIndicatorRows, std::size(kFXPutCallIndicatorRows)),
              "rows must ascend");

// The digits inside the texts are part of the wording and not the row's number. Value 2 gives "2
// per 1" and value 3 gives "Percent 1".
constexpr KVATPNameMap::ValueRow kFXAmountMethodRows[] = {
    {0, "Not Specified"}, {1, "1 per 2"}, {2, "2 per 1"}, {3, "Percent 1"}, {4, "Percent 2"},
};
static_assert(KVATPNameMap::IsAscending(kFXAmountMethodRows, std::size(kFXAmountMethodRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kFXDeliveryTermsRows[] = {
    {0, "Not Specified"},
    {1, "Term Physical"},
    {2, "Term Cash"},
    {3, "Non Deliverable"},
};
static_assert(KVATPNameMap::IsAscending(kFXDeliveryTermsRows, std::size(kFXDeliveryTermsRows)), "rows must ascend");

// Zero is a real answer here, "None", where the neighbouring tables use "Not Specified". A field
// that was merely left at zero therefore reads as no hedge.
constexpr KVATPNameMap::ValueRow kFXOptionHedgeTypeRows[] = {
    {0, "None"},
    {1, "Spot"},
    {2, "Forward"},
};
static_assert(KVATPNameMap::IsAscending(kFXOptionHedgeTypeRows, std::size(kFXOptionHedgeTypeRows)), "rows must ascend");

// The numbers fall into groups: 1 to 5 are the digital kinds, 6 to 12 the vanilla ones, and 13
// stands alone. Its text "Forward" is also product type 4 and hedge type 2, so a text can't be
// turned back into a number without knowing which enumeration it came from.
constexpr KVATPNameMap::ValueRow kLTIOptionTypeRows[] = {
    {0, "Not Specified"},          {1, "Digital Put"},
    {2, "Digital Call"},           {3, "Digital Range"},
    {4, "Digital Strangle"},       {5, "Digital Risk Reversal"},
    {6, "Vanilla Floored Put"},    {7, "Vanilla Capped Call"},
    {8, "Vanilla Put Spread"},     {9, "Vanilla Call Spread"},
    {10, "Vanilla Straddle"},      {11, "Vanilla Strangle"},
    {12, "Vanilla Risk Reversal"}, {13, "Forward"},
};
static_assert(KVATPNameMap::IsAscending(kLTIOptionTypeRows, std::size(kLTIOptionTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kEnergyContractTypeRows[] = {
    {0, "Not Specified"},
    {1, "Firm"},
    {2, "Interruptible"},
};
static_assert(KVATPNameMap::IsAscending(kEnergyContractTypeRows, std::size(kEnergyContractTypeRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kEnergyQuantityUnitRows[] = {
    {0, "Not Specified"}, {1, "DTH"}, {2, "GJ"}, {3, "MW"}, {4, "MMBTU"}, {5, "BBL"}, {6, "TONS"},
};
static_assert(KVATPNameMap::IsAscending(kEnergyQuantityUnitRows, std::size(kEnergyQuantityUnitRows)),
              "rows must ascend");

// "Fixed" is value 1 both here and in the index types below, but the two tables part after that: 2
// is "Indexed" here and "Gas Daily Daily" there.
constexpr KVATPNameMap::ValueRow kEnergyPriceTypeRows[] = {
    {0, "Not Specified"}, {1, "Fixed"},     {2, "Indexed"},          {3, "SwingSwap"},
    {4, "BasisSwap"},     {5, "FixedSwap"}, {6, "Outright Forward"},
};
static_assert(KVATPNameMap::IsAscending(kEnergyPriceTypeRows, std::size(kEnergyPriceTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kEnergyIndexTypeRows[] = {
    {0, "Not Specified"},
    {1, "Fixed"},
    {2, "Gas Daily Daily"},
    {3, "Gas Daily Monthly"},
    {4, "NYMEX"},
    {5, "Inside FERC"},
    {6, "Natural Gas Intelligence"},
    {7, "Independent Electricity Market Operator"},
    {8, "Power Pool Alberta"},
};
static_assert(KVATPNameMap::IsAscending(kEnergyIndexTypeRows, std::size(kEnergyIndexTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kEnergyProductPeriodRows[] = {
    {0, "Not Specified"},
    {1, "Peak"},
    {2, "Offpeak"},
};
static_assert(KVATPNameMap::IsAscending(kEnergyProductPeriodRows, std::size(kEnergyProductPeriodRows)),
              "rows must ascend");

// The one table in this file with gaps: 0 is followed by 70 and 80. A row must be found by its
// number and never by its position, since "Physical" is the third row but has the value 80. Values
// such as 1 or 71 have no row.
constexpr KVATPNameMap::ValueRow kEnergySettlementTypeRows[] = {
    {0, "Not Specified"},
    {70, "Financial"},
    {80, "Physical"},
};
static_assert(KVATPNameMap::IsAscending(kEnergySettlementTypeRows, std::size(kEnergySettlementTypeRows)),
              "rows must ascend");

}  // namespace

// The argument is narrowed before the lookup sees it. With a 16-bit unsigned short, a caller
// passing 65537 arrives here as 1 and gets "Options", so a wider value has to be range-checked by
// the caller.
const char* KVATPNameMap::FXProductTypeToString(unsigned short value) { return LookupValue(kFXProductTypeRows, value); }

// An edit to the product rows changes this result too: 5 reads "Swap" through both functions. If
// the two enumerations ever need different texts, this one needs its own table first.
const char* KVATPNameMap::FXDealTypeToString(unsigned short value)
{
    // Deal types share the rows of the product types.
    return LookupValue(kFXProductTypeRows, value);
}

const char* KVATPNameMap::FXOptionClassToString(unsigned int value) { return LookupValue(kFXOptionClassRows, value); }

const char* KVATPNameMap::FXOptionStyleToString(unsigned int value) { return LookupValue(kFXOptionStyleRows, value); }

const char* KVATPNameMap::FXLegTypeToString(unsigned short value) { return LookupValue(kFXLegTypeRows, value); }

const char* KVATPNameMap::FXStrategyTypeToString(unsigned int value) { return LookupValue(kFXStrategyTypeRows, value); }

// Takes a single byte, unlike most of its neighbours: with 8-bit bytes 256 wraps to 0 and would
// read "Not Specified".
const char* KVATPNameMap::FXExerciseTypeToString(unsigned char value)
{
    return LookupValue(kFXExerciseTypeRows, value);
}

const char* KVATPNameMap::FXTransactionTypeToString(unsigned int value)
{
    return LookupValue(kFXTransactionTypeRows, value);
}

const char* KVATPNameMap::FXPutCallIndicatorToString(unsigned int value)
{
    return LookupValue(kFXPutCallIndicatorRows, value);
}

const char* KVATPNameMap::FXAmountMethodToString(unsigned int value) { return LookupValue(kFXAmountMethodRows, value); }

const char* KVATPNameMap::FXDeliveryTermsToString(unsigned int value)
{
    return LookupValue(kFXDeliveryTermsRows, value);
}

const char* KVATPNameMap::FXOptionHedgeTypeToString(unsigned int value)
{
    return LookupValue(kFXOptionHedgeTypeRows, value);
}

const char* KVATPNameMap::LTIOptionTypeToString(unsigned int value) { return LookupValue(kLTIOptionTypeRows, value); }

const char* KVATPNameMap::EnergyContractTypeToString(unsigned int value)
{
    return LookupValue(kEnergyContractTypeRows, value);
}

const char* KVATPNameMap::EnergyQuantityUnitToString(unsigned int value)
{
    return LookupValue(kEnergyQuantityUnitRows, value);
}

const char* KVATPNameMap::EnergyPriceTypeToString(unsigned int value)
{
    return LookupValue(kEnergyPriceTypeRows, value);
}

const char* KVATPNameMap::EnergyIndexTypeToString(unsigned int value)
{
    return LookupValue(kEnergyIndexTypeRows, value);
}

const char* KVATPNameMap::EnergyProductPeriodToString(unsigned int value)
{
    return LookupValue(kEnergyProductPeriodRows, value);
}

// The byte parameter holds both nonzero codes, 70 and 80, but a wider argument wraps first: 326
// arrives as 70 and gives "Financial".
const char* KVATPNameMap::EnergySettlementTypeToString(unsigned char value)
{
    return LookupValue(kEnergySettlementTypeRows, value);
}

// The holiday flag is a yes/no value: anything but 0 counts as included.
const char* KVATPNameMap::EnergyHolidayFlagToString(unsigned char value)
{
    // No table is needed, because each byte value falls on one side of the test: 1, 2 and 255 all
    // give "Holiday Included". The result is one of two literals, so it is never null and the
    // caller must not free it.
    return value == 0 ? "Holiday Not Included" : "Holiday Included";
}
