/*
 * Pins the texts that KVATPNameMap gives for rates and credit enum values, including the answer
 * for values it does not list. Most maps go through one table of MapCase rows handed to
 * CheckNameMaps, which holds a listed-value count and sample texts for each. The two interval
 * functions have tests of their own because they behave differently: one answers an unlisted unit
 * with an empty text, and the other joins a count and a unit into one string.
 */
#include "protocol/core/rates_credit_enums.h"

#include <gtest/gtest.h>

#include <string>

#include "support/name_map_test_support.h"

using M = KVATPNameMap;

// The samples of a map start at 0 and end one past its highest listed value, where the answer must
// be "Unknown". A new enum value therefore moves that last sample as well as the count. Some maps
// list 0 as "Not Specified", while others leave it unlisted, so that 0 gives "Unknown" too.
TEST(RatesCreditEnums, MapsListTheirRowsWithTheirTexts)
{
    using U = unsigned int;
    using S = unsigned short;
    // The number after the name counts the listed values, not the samples. IRDBasisToString lists
    // 0 to 8, which makes 9. IRDProductTypeToString leaves 0 out and lists 1 to 5, which makes 5.
    // IRDFloatingRateIndexToString runs from 0 to 93, and 94 values less the three gaps make 91.
    // The type argument, S or U, is the width of the value that the function takes.
    CheckNameMaps({
        MapCase<S, &M::IRDBasisToString>(
            "IRDBasisToString", 9,
            {{0, "Not Specified"}, {1, "1_1"}, {5, "ACT/365.FIXED"}, {8, "30E/360"}, {9, "Unknown"}}),
        MapCase<S, &M::IRDCalculationAgentToString>("IRDCalculationAgentToString", 4,
                                                    {{0, "Not Specified"}, {3, "Joint"}, {4, "Unknown"}}),
        MapCase<S, &M::IRDCashMethodToString>(
            "IRDCashMethodToString", 6,
            {{0, "Not Specified"}, {3, "Par Yield Curve"}, {5, "Zero Coupon Yield"}, {6, "Unknown"}}),
        MapCase<S, &M::IRDCompoundingMethodToString>(
            "IRDCompoundingMethodToString", 4, {{0, "Not Specified"}, {3, "Flat Without Spread"}, {4, "Unknown"}}),
        MapCase<S, &M::IRDCompoundingFrequencyToString>(
            "IRDCompoundingFrequencyToString", 5,
            {{0, "Not Specified"}, {2, "Semi-Annual"}, {4, "Monthly"}, {5, "Unknown"}}),
        MapCase<S, &M::IRDContractStateToString>(
            "IRDContractStateToString", 5, {{0, "Not Specified"}, {4, "Revision Requested By Trader"}, {5, "Unknown"}}),
        // Gaps at 33, 37 and 38; 25 and 47 differ only in their first letters.
        MapCase<U, &M::IRDFloatingRateIndexToString>("IRDFloatingRateIndexToString", 91,
                                                     {{0, "Not Specified"},
                                                      {1, "CHF-LIBOR-BBA"},
                                                      {25, "KHD-HIBOR-HKAB"},
                                                      {32, "GBP-WMBA-SONIA-COMPOUND"},
                                                      {33, "Unknown"},
                                                      {35, "USD-Federal Funds-H.15-OIS-COMPOUND"},
                                                      {36, "CAD-BA-CDOR"},
                                                      {37, "Unknown"},
                                                      {38, "Unknown"},
                                                      {39, "JPY-TIBOR-ZTIBOR"},
                                                      {47, "HKD-HIBOR-HKAB"},
                                                      {48, "JPY-ISDA-Swap Rate-15:00"},
                                                      {64, "JPY-TIBOR-TIBM (10-Banks)"},
                                                      {93, "CHF-LIBOR-CHF"},
                                                      {94, "Unknown"}}),
        MapCase<S, &M::IRDMasterAgreementToString>("IRDMasterAgreementToString", 4,
                                                   {{0, "Not Specified"}, {2, "AFB/FBF"}, {3, "DERV"}, {4, "Unknown"}}),
        MapCase<S, &M::IRDPaymentConventionToString>(
            "IRDPaymentConventionToString", 4,
            {{0, "Not Specified"}, {1, "MODFOLLOWING"}, {3, "PRECEDING"}, {4, "Unknown"}}),
        MapCase<U, &M::IRDProductTypeToString>("IRDProductTypeToString", 5,
                                               {{0, "Unknown"}, {1, "IRS"}, {5, "Caps/Floors"}, {6, "Unknown"}}),
        MapCase<S, &M::IRDQuotationRateToString>("IRDQuotationRateToString", 4,
                                                 {{0, "Not Specified"}, {3, "Mid"}, {4, "Unknown"}}),
        MapCase<S, &M::IRDSubTypeToString>("IRDSubTypeToString", 6,
                                           {{0, "Not Specified"}, {1, "Caps"}, {5, "Straddle"}, {6, "Unknown"}}),
        MapCase<U, &M::CdsConfirmTypeToString>(
            "CdsConfirmTypeToString", 12,
            {{0, "Unknown"},
             {1, "ISDA 2003 credit North American"},
             {8, "ISDA 2004 credit Sovereign emerging European and Middle East European"},
             {9, "ISDA 2004 credit sovereign Japan"},
             {12, "ISDA 2003 Index"},
             {13, "Unknown"}}),
        MapCase<U, &M::CdsProductTypeToString>(
            "CdsProductTypeToString", 2,
            {{0, "Unknown"}, {1, "Single Name CDS"}, {2, "Index basket CDS"}, {3, "Unknown"}}),
        MapCase<U, &M::CdsStrategyTypeToString>("CdsStrategyTypeToString", 3,
                                                {{0, "Unknown"}, {1, "Receiver"}, {3, "Straddle"}, {4, "Unknown"}}),
        MapCase<U, &M::CreditRestructureEventToString>(
            "CreditRestructureEventToString", 3,
            {{0, "Unknown"}, {1, "Modified"}, {3, "Modified Modified Restructuring"}, {4, "Unknown"}}),
        MapCase<U, &M::CDSTrancheIdToString>("CDSTrancheIdToString", 6,
                                             {{0, "Unknown"}, {1, "Equity"}, {6, "Super Senior"}, {7, "Unknown"}}),
        MapCase<U, &M::CustomInstrumentTypeToString>(
            "CustomInstrumentTypeToString", 5,
            {{0, "Unknown"}, {1, "CDS DJiTraxx Index Option"}, {5, "CDS DJiTraxx Index Tranche"}, {6, "Unknown"}}),
        MapCase<U, &M::CustomInstrumentAttributeIdToString>(
            "CustomInstrumentAttributeIdToString", 9,
            {{0, "Unknown"}, {1, "End Date"}, {6, "REPO Start Date"}, {9, "Tranche ID"}, {10, "Unknown"}}),
        // 4 has two blanks before "Dates".
        MapCase<U, &M::DateListTypeToString>("DateListTypeToString", 8,
                                             {{0, "Unknown"},
                                              {1, "CDS End Dates"},
                                              {3, "US$ REPO Start Dates"},
                                              {4, "US$ REPO End  Dates"},
                                              {8, "European REPO End Dates"},
                                              {9, "Unknown"}}),
        MapCase<U, &M::UnderlyingInstTypeToString>(
            "UnderlyingInstTypeToString", 4,
            {{0, "Unknown"}, {1, "CDS DJiTraxx Index"}, {4, "EUROPEAN REPO"}, {5, "Unknown"}}),
    });
}

// Unlike the maps above, this one does not fall back to "Unknown", so a caller that appends the
// unit to a number gets the bare number for a unit that is not listed.
TEST(RatesCreditEnums, IntervalMultiplierGivesTheEmptyTextForUnlistedUnits)
{
    // Units 1 to 5 are listed. The rows for 0 and 6 test the values just outside them, and the
    // largest unsigned value tests the far end.
    const struct {
        unsigned int value;
        const char* text;
    } cases[] = {{0, ""}, {1, "D"}, {2, "W"}, {3, "M"}, {4, "Y"}, {5, "T"}, {6, ""}, {0xFFFFFFFF, ""}};
    // Compares characters, not addresses. A null pointer does not equal an empty text here, so the
    // function has to return a real string for unlisted units as well.
    for (const auto& c : cases)
        EXPECT_STREQ(M::IRDIntervalMultiplierToString(c.value), c.text) << c.value;
}

// The unit decides the form. Units 1 to 4 print the count followed by the letter, so unit 4 with
// count 10 gives "10Y", and a count of 0 is printed as well, as in "0D". Unit 5 gives "Term"
// whatever the count is, although its letter in the map above is "T". Other units give "Unknown"
// and drop the count.
TEST(RatesCreditEnums, IntervalPrintsCountAndUnitOrTerm)
{
    // The unit comes before the count, the reverse of the order in which they are printed. Unit 2
    // with count 2 would not show a swap of the two, but unit 4 with count 10 does.
    const struct {
        unsigned char unit;
        unsigned short count;
        const char* text;
    } cases[] = {
        {1, 0, "0D"},      {2, 2, "2W"},         {3, 3, "3M"},
        {4, 10, "10Y"},    {4, 65535, "65535Y"},  // the count is unsigned
        {5, 0, "Term"},    {5, 7, "Term"},       {0, 3, "Unknown"},
        {6, 3, "Unknown"}, {255, 1, "Unknown"},
    };
    // The result is copied into a std::string so that the texts are compared by content. In the
    // failure message the unit is cast to int, because an unsigned char would be written as a
    // character, unreadable for values such as 1 or 255.
    for (const auto& c : cases)
        EXPECT_EQ(std::string(M::IRDIntervalToString(c.unit, c.count).c_str()), c.text)
            << int(c.unit) << "/" << c.count;
}
