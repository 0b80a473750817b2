// Names of the interest-rate, credit and custom-instrument enumerations and the
// formatting of IRD intervals.
// The texts are shown to users and written to logs: keep them byte for byte,
// capitals, blanks and spellings included.

#include "protocol/core/rates_credit_enums.h"

#include <iterator>

#include "utilities/text/string_value.h"

namespace {

// The number in a row is the key that IRDBasisToString looks up, and the text is what it yields.
// Value 0 has a row of its own, so it reads "Not Specified" and is told apart from a number that
// has no row.
constexpr KVATPNameMap::ValueRow kIRDBasisRows[] = {
    {0, "Not Specified"}, {1, "1_1"},     {2, "ACT/365.ISDA"}, {3, "ACT/ACT.ISMA"}, {4, "ACT/ACT.AFB"},
    {5, "ACT/365.FIXED"}, {6, "ACT/360"}, {7, "30/360"},       {8, "30E/360"},
};
// The order is checked while compiling, so a row put in the wrong place stops the build instead of
// reaching a lookup. std::size takes the count from the array, so a new row needs no change here.
static_assert(KVATPNameMap::IsAscending(kIRDBasisRows, std::size(kIRDBasisRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kIRDCalculationAgentRows[] = {
    {0, "Not Specified"},
    {1, "Buyer"},
    {2, "Seller"},
    {3, "Joint"},
};
static_assert(KVATPNameMap::IsAscending(kIRDCalculationAgentRows, std::size(kIRDCalculationAgentRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kIRDCashMethodRows[] = {
    {0, "Not Specified"},   {1, "Cash Price"}, {2, "Price Alternate"},
    {3, "Par Yield Curve"}, {4, "Unadjusted"}, {5, "Zero Coupon Yield"},
};
static_assert(KVATPNameMap::IsAscending(kIRDCashMethodRows, std::size(kIRDCashMethodRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kIRDCompoundingMethodRows[] = {
    {0, "Not Specified"},
    {1, "Normal"},
    {2, "Normal With Spread"},
    {3, "Flat Without Spread"},
};
static_assert(KVATPNameMap::IsAscending(kIRDCompoundingMethodRows, std::size(kIRDCompoundingMethodRows)),
              "rows must ascend");

// The number is a code and not the count of periods in a year: Quarterly is 3, not 4, and Monthly
// is 4, not 12. Never calculate with it.
constexpr KVATPNameMap::ValueRow kIRDCompoundingFrequencyRows[] = {
    {0, "Not Specified"}, {1, "Annual"}, {2, "Semi-Annual"}, {3, "Quarterly"}, {4, "Monthly"},
};
static_assert(KVATPNameMap::IsAscending(kIRDCompoundingFrequencyRows, std::size(kIRDCompoundingFrequencyRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kIRDContractStateRows[] = {
    {0, "Not Specified"},
    {1, "New With Trader"},
    {2, "Withdrawn By Broker"},
    {3, "Rejected By Trader"},
    {4, "Revision Requested By Trader"},
};
static_assert(KVATPNameMap::IsAscending(kIRDContractStateRows, std::size(kIRDContractStateRows)), "rows must ascend");

// The numbers have gaps: 33, 37 and 38 have no row and are looked up as unlisted values. From 34
// on, a row's position therefore differs from its number (34 stands at position 33, 39 at position
// 36), so the table must be searched by number and not indexed with it.
constexpr KVATPNameMap::ValueRow kIRDFloatingRateIndexRows[] = {
    {0, "Not Specified"},
    {1, "CHF-LIBOR-BBA"},
    {2, "DDK-CIBOR-DKNA13"},
    {3, "EUR-EURIBOR-Telerate"},
    {4, "EUR-LIBOR-BBA"},
    {5, "GBP-LIBOR-BBA"},
    {6, "JPY-LIBOR-BBA"},
    {7, "JPY-TIBOR-BBA"},
    {8, "NOK-NIBOR-NIBR"},
    {9, "SEK-STIBOR-SIDE"},
    {10, "USD-LIBOR-BBA"},
    {11, "CAD-LIBOR-BBA"},
    {12, "THB-SOR-Telerate"},
    {13, "THB-THBFIX-Reuters"},
    {14, "IDR-SOR-Telerate"},
    {15, "ZAR-JIBAR-SAFEX"},
    {16, "HUF-Bubor-Reuters"},
    {17, "CZK-Pribor-PRBO"},
    {18, "PLZ-Wibor-WIBO"},
    {19, "AUD-Libor-BBA"},
    {20, "AUD-BBR-BBSW"},
    {21, "NZD-BBR-FRA"},
    {22, "NZD-BBR-Telerate"},
    {23, "SGD-SOR-Telerate"},
    {24, "HKD-HIBOR-ISDC"},
    {25, "KHD-HIBOR-HKAB"},
    {26, "HKD-HIBOR-HIBOR"},
    {27, "KRW-CD-3220"},
    {28, "KRW-CD-KSDA-Bloomberg"},
    {29, "CAD-CORRA-OIS-COMPOUND"},
    {30, "CHF-TOIS-OIS-COMPOUND"},
    {31, "DKK-DKKOIS-OIS-COMPOUND"},
    {32, "GBP-WMBA-SONIA-COMPOUND"},
    {34, "SEK-SIOR-OIS-COMPOUND"},
    {35, "USD-Federal Funds-H.15-OIS-COMPOUND"},
    {36, "CAD-BA-CDOR"},
    {39, "JPY-TIBOR-ZTIBOR"},
    {40, "SKK-BRIBOR-NBSK07"},
    {41, "EUR-EONIA-OIS-COMPOUND"},
    {42, "DCAD-REPO-CORRA"},
    {43, "DKK-CIBOR2-DKNA13"},
    {44, "EUR_Annual Swap Rate"},
    {45, "GBP_Semi-Annual Swap Rate"},
    {46, "EUR-TEC10-CNO"},
    {47, "HKD-HIBOR-HKAB"},
    {48, "JPY-ISDA-Swap Rate-15:00"},
    {49, "JPY-TSR-Telerate-15:00"},
    {50, "NZD-BBR-ISDC"},
    {51, "NZD-BBR-Reference-Banks"},
    {52, "NZD-NZIONA-OIS-COMPOUND"},
    {53, "SKK-BRIBOR-BLOOMBERG"},
    {54, "SKK-BRIBOR-BRBO"},
    {55, "USD-BA-H.15"},
    {56, "USD-CD-H.15"},
    {57, "USD-CP-H.15"},
    {58, "USD-CMS_Telerate"},
    {59, "USD-CMT-T7051"},
    {60, "USD-Federal Funds-H1.5"},
    {61, "USD-ISDA-Swap Rate"},
    {62, "USD-Prime-H.15"},
    {63, "USD-TBILL-H.15"},
    {64, "JPY-TIBOR-TIBM (10-Banks)"},
    {65, "JPY-TIBOR-TIBM (5-Banks)"},
    {66, "JPY-TONIA-OIS-COMPOUND"},
    {67, "THB-SOR_REFERENCE-BANKS"},
    {68, "GRD-ATHIMID_REUTERS"},
    {69, "SKK-BRIBOR_REFERENCE-BANKS"},
    {70, "TWD-TELERATE_6165"},
    {71, "TWD-TWCPBA"},
    {72, "TWD-REFERENCE-DEALERS"},
    {73, "INR-MIBOR-OIS-COMPOUND"},
    {74, "INR-MITOR-OIS-COMPOUND"},
    {75, "INR-MIFOR"},
    {76, "INR-MIOIS"},
    {77, "INR-BMK"},
    {78, "INR-INBMK-REUTERS"},
    {79, "INR-CMT"},
    {80, "INR-REFERENCE-BANKS"},
    {81, "AUD-AONIA-OIS-COMPOUND"},
    {82, "HKD-HONIX-OIS-COMPOUND"},
    {83, "SGD-SOR-REFERENCE-BANKS"},
    {84, "SGD-SIBOR-TELERATE"},
    {85, "SGD-SIBOR-REFERENCE-BANKS"},
    {86, "SGD-SONAR-OIS-COMPOUND"},
    {87, "JPY-TIBOR-17096"},
    {88, "JPY-TIBOR-17097"},
    {89, "JPY-TIBOR-DTIBOR01"},
    {90, "IDR-SOR-REFERENCE-BANKS"},
    {91, "MYR-KLIBOR-BNM"},
    {92, "MYR-KLIBOR-REFERENCE-BANKS"},
    {93, "CHF-LIBOR-CHF"},
};
// The check asks for order and not for consecutive numbers: 32 followed by 34 passes. A row for a
// number in a gap has to go between its neighbours, not at the end.
static_assert(KVATPNameMap::IsAscending(kIRDFloatingRateIndexRows, std::size(kIRDFloatingRateIndexRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kIRDMasterAgreementRows[] = {
    {0, "Not Specified"},
    {1, "ISDA"},
    {2, "AFB/FBF"},
    {3, "DERV"},
};
static_assert(KVATPNameMap::IsAscending(kIRDMasterAgreementRows, std::size(kIRDMasterAgreementRows)),
              "rows must ascend");

constexpr KVATPNameMap::ValueRow kIRDPaymentConventionRows[] = {
    {0, "Not Specified"},
    {1, "MODFOLLOWING"},
    {2, "FOLLOWING"},
    {3, "PRECEDING"},
};
static_assert(KVATPNameMap::IsAscending(kIRDPaymentConventionRows, std::size(kIRDPaymentConventionRows)),
              "rows must ascend");

// Unlike the other IRD tables that begin with "Not Specified", this one starts at 1, so a product
// type of 0 is an unlisted value.
constexpr KVATPNameMap::ValueRow kIRDProductTypeRows[] = {
    {1, "IRS"}, {2, "OIS"}, {3, "FRA"}, {4, "Swaption"}, {5, "Caps/Floors"},
};
static_assert(KVATPNameMap::IsAscending(kIRDProductTypeRows, std::size(kIRDProductTypeRows)), "rows must ascend");

// Ask is 1 and Bid is 2, the reverse of the usual bid-ask order; swapping the two rows' texts
// would turn the side shown to users around while the order check still passed.
constexpr KVATPNameMap::ValueRow kIRDQuotationRateRows[] = {
    {0, "Not Specified"},
    {1, "Ask"},
    {2, "Bid"},
    {3, "Mid"},
};
static_assert(KVATPNameMap::IsAscending(kIRDQuotationRateRows, std::size(kIRDQuotationRateRows)), "rows must ascend");

// These numbers are not those of kCdsStrategyTypeRows, although the words are alike: 3 is Payers
// here but Straddle there. A value must go to the lookup of its own enumeration.
constexpr KVATPNameMap::ValueRow kIRDSubTypeRows[] = {
    {0, "Not Specified"}, {1, "Caps"}, {2, "Floors"}, {3, "Payers"}, {4, "Receivers"}, {5, "Straddle"},
};
static_assert(KVATPNameMap::IsAscending(kIRDSubTypeRows, std::size(kIRDSubTypeRows)), "rows must ascend");

// Units 1 to 4 supply the letter that IRDIntervalToString prints after the count. The "T" of unit
// 5 is seen only by direct callers of IRDIntervalMultiplierToString, as the interval text for that
// unit is the word "Term".
constexpr KVATPNameMap::ValueRow kIRDIntervalMultiplierRows[] = {
    {1, "D"}, {2, "W"}, {3, "M"}, {4, "Y"}, {5, "T"},
};
static_assert(KVATPNameMap::IsAscending(kIRDIntervalMultiplierRows, std::size(kIRDIntervalMultiplierRows)),
              "rows must ascend");

// Numbers 1 to 6 are the 2003 credit texts by region and 7 to 11 the 2004 sovereign ones; 12 goes
// back to 2003 for the index. The year therefore cannot be told from the size of the number.
constexpr KVATPNameMap::ValueRow kCdsConfirmTypeRows[] = {
    {1, "ISDA 2003 credit North American"},
    {2, "ISDA 2003 credit European"},
    {3, "ISDA 2003 credit Asia"},
    {4, "ISDA 2003 credit Japan"},
    {5, "ISDA 2003 credit Australia and New Zealand"},
    {6, "ISDA 2003 credit Singapore"},
    {7, "ISDA 2004 credit Sovereign Asia"},
    {8, "ISDA 2004 credit Sovereign emerging European and Middle East European"},
    {9, "ISDA 2004 credit sovereign Japan"},
    {10, "ISDA 2004 credit sovereign Latin America"},
    {11, "ISDA 2004 credit sovereign Western Europe"},
    {12, "ISDA 2003 Index"},
};
static_assert(KVATPNameMap::IsAscending(kCdsConfirmTypeRows, std::size(kCdsConfirmTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kCdsProductTypeRows[] = {
    {1, "Single Name CDS"},
    {2, "Index basket CDS"},
};
static_assert(KVATPNameMap::IsAscending(kCdsProductTypeRows, std::size(kCdsProductTypeRows)), "rows must ascend");

// Receiver comes before Payer here, while kIRDSubTypeRows has Payers before Receivers, so the two
// tables cannot be merged or shifted into one another.
constexpr KVATPNameMap::ValueRow kCdsStrategyTypeRows[] = {
    {1, "Receiver"},
    {2, "Payer"},
    {3, "Straddle"},
};
static_assert(KVATPNameMap::IsAscending(kCdsStrategyTypeRows, std::size(kCdsStrategyTypeRows)), "rows must ascend");

// The doubled word in row 3 is the credit market's own term for a separate restructuring clause,
// not a slip; removing one "Modified" would make 3 read the same as 2.
constexpr KVATPNameMap::ValueRow kCreditRestructureEventRows[] = {
    {1, "Modified"},
    {2, "Modified Restructuring"},
    {3, "Modified Modified Restructuring"},
};
static_assert(KVATPNameMap::IsAscending(kCreditRestructureEventRows, std::size(kCreditRestructureEventRows)),
              "rows must ascend");

// The numbers do not rank the tranches by seniority: plain Mezzanine is 2 and Junior Mezzanine is
// 3. Code that needs the ranking cannot get it by comparing ids.
constexpr KVATPNameMap::ValueRow kCDSTrancheIdRows[] = {
    {1, "Equity"},           {2, "Mezzanine"}, {3, "Junior Mezzanine"},
    {4, "Senior Mezzanine"}, {5, "Senior"},    {6, "Super Senior"},
};
static_assert(KVATPNameMap::IsAscending(kCDSTrancheIdRows, std::size(kCDSTrancheIdRows)), "rows must ascend");

// Numbers 2 to 4 match kUnderlyingInstTypeRows in number and text, but 1 is the index option here
// and the index itself there, and 5, the tranche, exists only here.
constexpr KVATPNameMap::ValueRow kCustomInstrumentTypeRows[] = {
    {1, "CDS DJiTraxx Index Option"},  {2, "USD REPO"}, {3, "GILT REPO"}, {4, "EUROPEAN REPO"},
    {5, "CDS DJiTraxx Index Tranche"},
};
static_assert(KVATPNameMap::IsAscending(kCustomInstrumentTypeRows, std::size(kCustomInstrumentTypeRows)),
              "rows must ascend");

// A row names the attribute and not its value: 9 reads "Tranche ID", whereas the name of a
// particular tranche comes from kCDSTrancheIdRows.
constexpr KVATPNameMap::ValueRow kCustomInstrumentAttributeIdRows[] = {
    {1, "End Date"},        {2, "Reference Price"}, {3, "Strike Price"}, {4, "Strategy Type"}, {5, "Underlying"},
    {6, "REPO Start Date"}, {7, "REPO End Date"},   {8, "IMM Date"},     {9, "Tranche ID"},
};
static_assert(KVATPNameMap::IsAscending(kCustomInstrumentAttributeIdRows, std::size(kCustomInstrumentAttributeIdRows)),
              "rows must ascend");

// From 3 on the REPO lists come in pairs, start dates on the odd number and end dates on the next
// even one: 5 and 6 are the GILT pair. CDS and IMM dates, 1 and 2, are single lists outside that
// pattern.
constexpr KVATPNameMap::ValueRow kDateListTypeRows[] = {
    {1, "CDS End Dates"},
    {2, "IMM Dates"},
    {3, "US$ REPO Start Dates"},
    {4, "US$ REPO End  Dates"},
    {5, "GILT REPO Start Dates"},
    {6, "GILT REPO End Dates"},
    {7, "European REPO Start Dates"},
    {8, "European REPO End Dates"},
};
static_assert(KVATPNameMap::IsAscending(kDateListTypeRows, std::size(kDateListTypeRows)), "rows must ascend");

constexpr KVATPNameMap::ValueRow kUnderlyingInstTypeRows[] = {
    {1, "CDS DJiTraxx Index"},
    {2, "USD REPO"},
    {3, "GILT REPO"},
    {4, "EUROPEAN REPO"},
};
static_assert(KVATPNameMap::IsAscending(kUnderlyingInstTypeRows, std::size(kUnderlyingInstTypeRows)),
              "rows must ascend");

}  // namespace

// The parameter is an unsigned short, so a wider number is cut to 16 bits before the lookup: 65542
// arrives as 6 and reads "ACT/360" instead of being unlisted. Check the range before the call
// where the source is wider. The same holds for the other lookups here that take an unsigned
// short.
const char* KVATPNameMap::IRDBasisToString(unsigned short value) { return LookupValue(kIRDBasisRows, value); }

const char* KVATPNameMap::IRDCalculationAgentToString(unsigned short value)
{
    return LookupValue(kIRDCalculationAgentRows, value);
}

const char* KVATPNameMap::IRDCashMethodToString(unsigned short value) { return LookupValue(kIRDCashMethodRows, value); }

const char* KVATPNameMap::IRDCompoundingMethodToString(unsigned short value)
{
    return LookupValue(kIRDCompoundingMethodRows, value);
}

const char* KVATPNameMap::IRDCompoundingFrequencyToString(unsigned short value)
{
    return LookupValue(kIRDCompoundingFrequencyRows, value);
}

const char* KVATPNameMap::IRDContractStateToString(unsigned short value)
{
    return LookupValue(kIRDContractStateRows, value);
}

// Takes an unsigned int, so the call itself does not cut a large number down to a listed one. A
// number in one of the table's gaps, such as 33, gives the same unknown text as one beyond 93.
const char* KVATPNameMap::IRDFloatingRateIndexToString(unsigned int value)
{
    return LookupValue(kIRDFloatingRateIndexRows, value);
}

const char* KVATPNameMap::IRDMasterAgreementToString(unsigned short value)
{
    return LookupValue(kIRDMasterAgreementRows, value);
}

const char* KVATPNameMap::IRDPaymentConventionToString(unsigned short value)
{
    return LookupValue(kIRDPaymentConventionRows, value);
}

const char* KVATPNameMap::IRDProductTypeToString(unsigned int value) { return LookupValue(kIRDProductTypeRows, value); }

const char* KVATPNameMap::IRDQuotationRateToString(unsigned short value)
{
    return LookupValue(kIRDQuotationRateRows, value);
}

const char* KVATPNameMap::IRDSubTypeToString(unsigned short value) { return LookupValue(kIRDSubTypeRows, value); }

const char* KVATPNameMap::CdsConfirmTypeToString(unsigned int value) { return LookupValue(kCdsConfirmTypeRows, value); }

const char* KVATPNameMap::CdsProductTypeToString(unsigned int value) { return LookupValue(kCdsProductTypeRows, value); }

// Expects the CDS numbering, in which 1 is Receiver; an IRD sub type of 1, which means Caps, would
// also be found here and give a wrong but plausible name.
const char* KVATPNameMap::CdsStrategyTypeToString(unsigned int value)
{
    return LookupValue(kCdsStrategyTypeRows, value);
}

const char* KVATPNameMap::CreditRestructureEventToString(unsigned int value)
{
    return LookupValue(kCreditRestructureEventRows, value);
}

const char* KVATPNameMap::CDSTrancheIdToString(unsigned int value) { return LookupValue(kCDSTrancheIdRows, value); }

const char* KVATPNameMap::CustomInstrumentTypeToString(unsigned int value)
{
    return LookupValue(kCustomInstrumentTypeRows, value);
}

const char* KVATPNameMap::CustomInstrumentAttributeIdToString(unsigned int value)
{
    return LookupValue(kCustomInstrumentAttributeIdRows, value);
}

const char* KVATPNameMap::DateListTypeToString(unsigned int value) { return LookupValue(kDateListTypeRows, value); }

const char* KVATPNameMap::UnderlyingInstTypeToString(unsigned int value)
{
    return LookupValue(kUnderlyingInstTypeRows, value);
}

// The unit letter of an interval; an unlisted unit has no letter (the empty text).
const char* KVATPNameMap::IRDIntervalMultiplierToString(unsigned int value)
{
    // For a number without a row the lookup hands back the pointer sm_szUnknown itself, which the
    // next line relies on.
    const char* letter = LookupValue(kIRDIntervalMultiplierRows, value);
    // Compares addresses, not characters. It holds only while the lookup returns that very
    // pointer; a copy of the unknown text would pass as a unit letter. With the test, 0 or 6 gives
    // the empty text and 3 gives "M".
    return letter == sm_szUnknown ? "" : letter;
}

// Days, weeks, months and years print as the count and the unit letter ("3M");
// the unit 5 is a whole term, whatever the count.
KVATUString KVATPNameMap::IRDIntervalToString(unsigned char unit, unsigned short count)
{
    // Only the units that take a count enter here, and each has a row in
    // kIRDIntervalMultiplierRows, so the letter is never empty. Unit 5 has a row as well and must
    // stay out, or a count of 10 would print as "10T".
    if (unit >= 1 && unit <= 4) {
        KVATUString text;
        // %u needs an unsigned int, but an unsigned short passed through a variable argument list
        // is promoted to int, hence the cast. The count is printed as it is, with no conversion to
        // a larger unit: unit 3 with 12 gives "12M", not "1Y", and a count of 0 with unit 2 gives
        // "0W".
        OMBXFormatString(text, "%u%s", static_cast<unsigned int>(count), IRDIntervalMultiplierToString(unit));
        return text;
    }
    // The count is dropped here, so two intervals of unit 5 with different counts give the same
    // text.
    if (unit == 5)
        return KVATUString("Term");
    // Reached by unit 0 and by 6 to 255. The whole interval then reads as unknown and the count is
    // not shown, whereas IRDIntervalMultiplierToString gives the empty text for the same units.
    return KVATUString(sm_szUnknown);
}
