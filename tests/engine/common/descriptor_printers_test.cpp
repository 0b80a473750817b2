/*
 * Pins, character for character, the text that the stream operators of the KVATI descriptor
 * structs write, so a change to a label, tab or fallback word fails a test. Most tests fill a
 * struct by hand, turn it into a string through Printed and hand name, text and expected text to
 * ExpectGolden. The struct printers are exercised on filled, zeroed and inconsistent input, such
 * as a count without its array. Other tests cover the KVATIUtil formatting helpers, the stream
 * state a printer leaves behind, and the same printers writing into a KVATUTransLog instead of a
 * standard stream.
 */
#include "engine/common/descriptor_printers.h"

#include "support/log_test_support.h"
#include "support/order_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Works for whichever descriptor has a stream operator, which is chosen at compile time from D.
// Tests compare the returned string byte for byte, so tabs and the trailing newline count.
template <class D>
std::string Printed(const D& d)
{
    // A new stream for each call starts with default flags, precision and fill, so no test sees
    // formatting left by another. The case of a stream with unusual settings has its own test
    // further down.
    std::ostringstream os;
    os << d;
    return os.str();
}

// One printed descriptor and the exact text it must give.
struct Golden {
    // Appears in the failure message, since a mismatch between two long texts does not itself say
    // which row of the table it came from.
    const char* name;
    // Filled in while the table is being built, so the printers of a whole table have run before
    // its first comparison.
    std::string printed;
    std::string expected;
};

// Takes finished strings, not descriptors, which lets one table mix many descriptor types as well
// as cut-out parts of a longer text.
void ExpectGolden(const std::vector<Golden>& cases)
{
    // EXPECT_EQ does not stop the test, so one run reports each row that differs.
    for (const Golden& c : cases)
        EXPECT_EQ(c.printed, c.expected) << c.name;
}

// 2026-03-05 09:05:03 UTC
const int32_t kAt090503 = 1772701503;

// The two packed formats read the same decimal digits differently. As a time, 9301525 splits from
// the right into hundredths 25, seconds 15, minutes 30 and hour 9. As a date it splits into day
// 25, month 15 and year 930, padded to 0930.
TEST(KVATIUtil, FormatsPackedTimesDatesAndSeconds)
{
    // Each number goes through both formatters, though it makes sense as one of them at most. The
    // odd results show that the digits are split without a range check: the largest 32-bit value,
    // 4294967295, gives hour 4294, minute 96, second 72 and hundredths 95.
    struct Case {
        unsigned int packed;
        const char* clock;
        const char* date;
    } cases[] = {
        {9301525, "09:30:15.25", "15/25/0930"},
        {20260131, "20:26:01.31", "01/31/2026"},
        {0, "00:00:00.00", "00/00/0000"},
        {4294967295u, "4294:96:72.95", "72/95/429496"},
    };
    for (const Case& c : cases) {
        // Streaming the packed number after the comparison names the failing row, as these rows
        // have no name of their own.
        EXPECT_EQ(KVATIUtil::PrintCFTime(c.packed).std(), c.clock) << c.packed;
        EXPECT_EQ(KVATIUtil::PrintCFDate(c.packed).std(), c.date) << c.packed;
    }
    // This helper takes seconds since 1970, not packed digits, so 0 is a real moment here, while
    // the packed date 0 prints as 00/00/0000. Asking for gmt keeps the result independent of the
    // time zone of the machine.
    EXPECT_EQ(KVATIUtil::PrintTimeAsString(0, KVATUTime::gmt).std(), "01/01/70 00:00:00");
    EXPECT_EQ(KVATIUtil::PrintTimeAsString(kAt090503, KVATUTime::gmt).std(), "03/05/26 09:05:03");
    // The expected texts in this file spell the two tabs out instead of using this constant, so
    // changing it would break nearly all of them. This check points to the cause.
    EXPECT_STREQ(KVATIUtil::indent, "\t\t");
}

// The sample values sit on both sides of the limits: action types hold at 1 and 18 and fail at 0
// and 19, service types hold at 1 and 2 and fail at 3. The holiday flag counts as set for any
// nonzero byte tried, up to 255.
TEST(KVATIUtil, ValidityTests)
{
    // The service column serves two checks, the service type and the service status, because both
    // accept the same sample values.
    struct Case {
        unsigned char value;
        bool action;
        bool service;
        bool holiday;
    } cases[] = {
        {0, false, false, false}, {1, true, true, true},    {2, true, true, true},     {3, true, false, true},
        {18, true, false, true},  {19, false, false, true}, {255, false, false, true},
    };
    for (const Case& c : cases) {
        // The cast to int makes the failure message show a number. An unsigned char would be
        // streamed as a character, which for 0 or 1 is unreadable.
        EXPECT_EQ(KVATIUtil::IsValidActionType(c.value), c.action) << int(c.value);
        EXPECT_EQ(KVATIUtil::IsValidServiceType(c.value), c.service) << int(c.value);
        EXPECT_EQ(KVATIUtil::IsValidServiceTypeStatus(c.value), c.service) << int(c.value);
        EXPECT_EQ(KVATIUtil::IsEnergyHolidayIncluded(c.value), c.holiday) << int(c.value);
    }
}

// Expected text for the order in KVFullOrderSample once its payment date is cleared. The benefit
// entry looks uneven because a nested printer supplies several lines, the last ending in a
// newline, so the closing bracket of the outer field lands on a line of its own. Line order
// matters as much as wording, since the whole text is compared at once.
const char* const kFilledOrderText = "\t\tTrade Instrument\t[UST 10Y]\n"
                                     "\t\tPrice\t\t[101.5]\n"
                                     "\t\tSize\t\t[5]\n"
                                     "\t\tIndicator\t[4]\n"
                                     "\t\tPreferences\t[Price Improvement]\n"
                                     "\t\tPreferences2\t[Use Reserve Size]\n"
                                     "\t\tReserve Min Size\t[1]\n"
                                     "\t\tReserve Max Size\t[10]\n"
                                     "\t\tReserve Initial Size\t[3]\n"
                                     "\t\tExecution Price\t[101.375]\n"
                                     "\t\tTrade Id\t[T-1]\n"
                                     "\t\tTrade Size\t[2.5]\n"
                                     "\t\tTrade Time\t[03/05/26 09:05:03]\n"
                                     "\t\tTrade Side\t[P]\n"
                                     "\t\tTrade Price\t[101.25]\n"
                                     "\t\tTrade Settlement\t[03/06/26 08:00:00]\n"
                                     "\t\tSettlement Date\t[03/07/2026]\n"
                                     "\t\tTrade Reference\t[REF]\n"
                                     "\t\tTrade Confirm Operation\t[Amend Transaction]\n"
                                     "\t\tTrade Version\t[3]\n"
                                     "\t\tLeg Id\t\t[1]\n"
                                     "\t\tLeg Count\t[2]\n"
                                     "\t\tId\t\t[77]\n"
                                     "\t\tCreation Time\t[03/05/26 09:05:00]\n"
                                     "\t\tUser Data\t[01ab]\n"
                                     "\t\tApp User Data\t[7f]\n"
                                     "\t\tUser Name\t[alice]\n"
                                     "\t\tOriginator\t[orig]\n"
                                     "\t\tAllocation info\t[alloc]\n"
                                     "\t\tRequestor\t[req]\n"
                                     "\t\tShort Code\t[SC]\n"
                                     "\t\tTo Price\t[99.5]\n"
                                     "\t\tAlt Price 1\t[98]\n"
                                     "\t\tAlt Price 2\t[97]\n"
                                     "\t\tRequest Id\t[12]\n"
                                     "\t\tTrade Repo End Date\t[01/02/70 00:00:00]\n"
                                     "\t\tInstrument Id Type\t[CUSIP]\n"
                                     "\t\tInstrument Id\t[912828XX]\n"
                                     "\t\tTrade Comments\t[cmt]\n"
                                     "\t\tTrade Info Type\t[US Repo]\n"
                                     "\t\tTrade Info\t[info]\n"
                                     "\t\tSettlement Type\t[Two-Day]\n"
                                     "\t\tCounterparty Name\t[bob]\n"
                                     "\t\tCounterparty Id\t[5]\n"
                                     "\t\tContact Name\t[carol]\n"
                                     "\t\tContact Tele Number\t[555]\n"
                                     "\t\tRejection Id\t[6]\n"
                                     "\t\tTrading System Id\t[7]\n"
                                     "\t\tSettlement Method\t[DVP]\n"
                                     "\t\tBrokerage\t[0.125]\n"
                                     "\t\tPayment Date\t[01/01/70 00:00:00]\n"
                                     "\t\tInstrument Properties\t[Re-Issue]\n"
                                     "\t\tTrade Properties\t[Trade Improved Price]\n"
                                     "\t\tPrice Improvement\t[2]\n"
                                     "\t\tAsset Swap Level\t[1.5]\n"
                                     "\t\tYield\t\t[4.25]\n"
                                     "\t\tBic Code\t\t[BIC]\n"
                                     "\t\tContra Trade Reference\t\t[CTR]\n"
                                     "\t\tFirst Payer DTCC Id\t\t[F1]\n"
                                     "\t\tBuyer DTCC Id\t\t[B1]\n"
                                     "\t\tSeller DTCC Id\t\t[S1]\n"
                                     "\t\tBroker DTCC Id\t\t[K1]\n"
                                     "\t\tPI Benefit\t\t[PI Benefit Straight [0.25]\n"
                                     "\t\tPI Benefit Held     [0.5]\n"
                                     "\t\tBetter Filled       [1.75]\n"
                                     "]\n"
                                     "\t\tPricing Method\t\t[Price]\n"
                                     "\t\tDeal Structure\t\t[Standard]\n"
                                     "\t\tTrade Type\t\t[Cash]\n"
                                     "\t\tOrder Info Type\t[Block Trade]\n"
                                     "\t\tOrder Info:\n"
                                     "\t\tExecution Time\t[01/02/70 00:00:00]\n"
                                     "\t\tBuy Short Code\t[BSC]\n"
                                     "\t\tBuy Clearing Member\t[BCM]\n"
                                     "\t\tBuy CTI Code\t[BCTI]\n"
                                     "\t\tSell Short Code\t[SSC]\n"
                                     "\t\tSell Clearing Number\t[SCN]\n"
                                     "\t\tSell CTI Code\t[SCTI]\n";

// Shows what each field falls back to at zero or null: strings give Not Specified, flag sets give
// empty brackets, times give the start of 1970 and packed dates give 00/00/0000. Some codes have a
// name for zero, such as Best or Market Default. Creation time, both user data fields, originator,
// allocation info, requestor, benefit and the order info block have no line at all here.
const char* const kEmptyOrderText = "\t\tTrade Instrument\t[Not Specified]\n"
                                    "\t\tPrice\t\t[0]\n"
                                    "\t\tSize\t\t[0]\n"
                                    "\t\tIndicator\t[0]\n"
                                    "\t\tPreferences\t[]\n"
                                    "\t\tPreferences2\t[]\n"
                                    "\t\tReserve Min Size\t[0]\n"
                                    "\t\tReserve Max Size\t[0]\n"
                                    "\t\tReserve Initial Size\t[0]\n"
                                    "\t\tExecution Price\t[0]\n"
                                    "\t\tTrade Id\t[Not Specified]\n"
                                    "\t\tTrade Size\t[0]\n"
                                    "\t\tTrade Time\t[01/01/70 00:00:00]\n"
                                    "\t\tTrade Side\t[0]\n"
                                    "\t\tTrade Price\t[0]\n"
                                    "\t\tTrade Settlement\t[01/01/70 00:00:00]\n"
                                    "\t\tSettlement Date\t[00/00/0000]\n"
                                    "\t\tTrade Reference\t[Not Specified]\n"
                                    "\t\tTrade Confirm Operation\t[Not Specified]\n"
                                    "\t\tTrade Version\t[0]\n"
                                    "\t\tLeg Id\t\t[0]\n"
                                    "\t\tLeg Count\t[0]\n"
                                    "\t\tId\t\t[0]\n"
                                    "\t\tUser Name\t[Not Specified]\n"
                                    "\t\tShort Code\t[Not Specified]\n"
                                    "\t\tTo Price\t[0]\n"
                                    "\t\tAlt Price 1\t[0]\n"
                                    "\t\tAlt Price 2\t[0]\n"
                                    "\t\tRequest Id\t[0]\n"
                                    "\t\tTrade Repo End Date\t[01/01/70 00:00:00]\n"
                                    "\t\tInstrument Id Type\t[Not Specified]\n"
                                    "\t\tInstrument Id\t[Not Specified]\n"
                                    "\t\tTrade Comments\t[Not Specified]\n"
                                    "\t\tTrade Info Type\t[None]\n"
                                    "\t\tTrade Info\t[Not Specified]\n"
                                    "\t\tSettlement Type\t[Market Default]\n"
                                    "\t\tCounterparty Name\t[Not Specified]\n"
                                    "\t\tCounterparty Id\t[0]\n"
                                    "\t\tContact Name\t[Not Specified]\n"
                                    "\t\tContact Tele Number\t[Not Specified]\n"
                                    "\t\tRejection Id\t[0]\n"
                                    "\t\tTrading System Id\t[0]\n"
                                    "\t\tSettlement Method\t[Not Specified]\n"
                                    "\t\tBrokerage\t[0]\n"
                                    "\t\tPayment Date\t[01/01/70 00:00:00]\n"
                                    "\t\tInstrument Properties\t[]\n"
                                    "\t\tTrade Properties\t[]\n"
                                    "\t\tPrice Improvement\t[Best]\n"
                                    "\t\tAsset Swap Level\t[0]\n"
                                    "\t\tYield\t\t[0]\n"
                                    "\t\tBic Code\t\t[Not Specified]\n"
                                    "\t\tContra Trade Reference\t\t[Not Specified]\n"
                                    "\t\tFirst Payer DTCC Id\t\t[Not Specified]\n"
                                    "\t\tBuyer DTCC Id\t\t[Not Specified]\n"
                                    "\t\tSeller DTCC Id\t\t[Not Specified]\n"
                                    "\t\tBroker DTCC Id\t\t[Not Specified]\n"
                                    "\t\tPricing Method\t\t[Not Specified]\n"
                                    "\t\tDeal Structure\t\t[Not Specified]\n"
                                    "\t\tTrade Type\t\t[Not Specified]\n"
                                    "\t\tOrder Info Type\t[Not Specified]\n";

// The text from the order info type line on.
std::string OrderInfoPart(const KVATI_ORDER_DESC& order)
{
    // Prints the complete order and cuts afterwards, so the part under test comes from the same
    // path as a normal print.
    std::string text = Printed(order);
    // The type line is printed even for a zeroed order, so the search normally succeeds. If the
    // label changed, find would return npos and substr would throw std::out_of_range, which fails
    // the test with an exception instead of a text difference.
    return text.substr(text.find("\t\tOrder Info Type"));
}

// Covers the two extremes of the order printer: a sample with its fields set, and one with nothing
// set, where each pointer is null and must not be followed.
TEST(OrderPrinters, FilledAndEmptyOrders)
{
    const KVFullOrderSample full;
    // Copying the descriptor copies pointers such as orderInfo, not what they point to, so full
    // has to stay alive until the copy has been printed.
    KVATI_ORDER_DESC filled = full.order;
    filled.paymentDate = 0;  // printed as the start of the epoch
    // The empty braces set each member to zero or null. Without them the pointers would hold
    // indeterminate values and printing would follow them.
    KVATI_ORDER_DESC empty{};
    ExpectGolden({
        {"filled", Printed(filled), kFilledOrderText},
        {"zeroed", Printed(empty), kEmptyOrderText},
    });
}

// The info pointer carries no type of its own, so orderInfoType decides which struct the printer
// reads through it. The rows cover a named type, a type whose name is Unknown but whose fields are
// still printed, a type that gets the heading alone, and a null pointer, which gives a notice
// instead of the heading.
TEST(OrderPrinters, OrderInformationByType)
{
    // Values are positional: selected ratio and lock price, then prevailing ratio and lock price.
    // They differ from one another, so two swapped fields would show.
    KVATI_TSWAP_DESC tswap{1.5, 99.25, 1.25, 99.5};
    // The negative adjustment checks that the sign survives. These fractions are exact in binary,
    // so no rounding can blur the expected text.
    KVATI_RQBX_ORDER_DESC rqbx{100.5, 0.25, -0.125};
    KVATI_IRD_TRADE_DESC ird{};
    KVATI_ORDER_DESC order{};
    // Sets type and pointer together because a mismatch would make the printer read the wrong
    // struct. The one order is reused for all rows, which works because each call returns a
    // finished string before the next call changes the order.
    auto withInfo = [&](uint32_t type, void* info) {
        order.orderInfoType = type;
        order.orderInfo = info;
        return OrderInfoPart(order);
    };
    // Entries of a braced list are evaluated from left to right, so each row sees exactly the type
    // and pointer set by its own call.
    ExpectGolden({
        {"treasury swap", withInfo(KVATI_ORDER_INFO_TREASURY_SWAP, &tswap),
         "\t\tOrder Info Type\t[Treasury Swap]\n"
         "\t\tOrder Info:\n"
         "\t\tSelected TSWAP ratio\t[1.5]\n"
         "\t\tSelected lock price\t[99.25]\n"
         "\t\tPrevailing TSWAP ratio\t[1.25]\n"
         "\t\tPrevailing lock price\t[99.5]\n"},
        {"type 9", withInfo(KVATI_ORDER_INFO_RQBX_ORDER, &rqbx),
         "\t\tOrder Info Type\t[Unknown]\n"
         "\t\tOrder Info:\n"
         "\t\tAll-in-price\t[100.5]\n"
         "\t\tAccrued Interest[0.25]\n"
         "\t\tRepo Price Adjustment[-0.125]\n"},
        {"a type without a printer", withInfo(KVATI_ORDER_INFO_IRD_TRADE, &ird),
         "\t\tOrder Info Type\t[IRD Trade]\n"
         "\t\tOrder Info:\n"},
        {"missing", withInfo(KVATI_ORDER_INFO_IRD_TRADE, nullptr),
         "\t\tOrder Info Type\t[IRD Trade]\n"
         "\t\t\t\t*** order info is missing ***\n"},
    });
}

// The count must appear once on its own line and then each property with its own id. With two
// properties the ids are 1 and 2, so a printer that wrote the count in place of the id would show
// 2 twice.
TEST(OrderPrinters, ExtendedPropertiesPrintEachPropertyNotTheCountAsAnId)
{
    // Zeroing the array leaves the property values empty. That does not affect the expected text,
    // since it holds just the id and type of each property.
    KVATI_EXT_PROPERTY_DESC properties[2]{};
    properties[0].propertyId = 1;
    properties[0].propertyType = 6;
    properties[1].propertyId = 2;
    properties[1].propertyType = 8;
    KVATI_EXT_PROPERTY_ORDERINFO_DESC ext{2, properties};
    // A count of 3 without an array: the count is still reported, but no property line may follow,
    // as there is nothing to read.
    KVATI_EXT_PROPERTY_ORDERINFO_DESC none{3, nullptr};
    // The array is real but the count is -1. A loop that took the count as unsigned would run far
    // past the two elements, so the expected text stops after the count line.
    KVATI_EXT_PROPERTY_ORDERINFO_DESC negative{-1, properties};
    KVATI_ORDER_DESC order{};
    order.orderInfoType = KVATI_ORDER_INFO_EXTENDED_PROPERTIES;
    // Takes the struct by reference, so orderInfo points at the caller's own object rather than at
    // a copy that ends with the call. The type was set once above and stays the same for all rows.
    auto with = [&](KVATI_EXT_PROPERTY_ORDERINFO_DESC& info) {
        order.orderInfo = &info;
        return OrderInfoPart(order);
    };
    // Shared start of three rows. The last row prints a property directly, without an order around
    // it, and so has no heading.
    const std::string heading = "\t\tOrder Info Type\t[Extended Properties]\n\t\tOrder Info:\n";
    ExpectGolden({
        {"two properties", with(ext),
         heading + "\t\tNum Properties\t\t[2]\n"
                   "\t\tProperty Id\t[1]\n"
                   "\t\tProperty Type\t[uint32]\n"
                   "\t\tProperty Id\t[2]\n"
                   "\t\tProperty Type\t[string]\n"},
        {"no array", with(none), heading + "\t\tNum Properties\t\t[3]\n"},
        {"negative count", with(negative), heading + "\t\tNum Properties\t\t[-1]\n"},
        {"one property", Printed(properties[0]), "\t\tProperty Id\t[1]\n\t\tProperty Type\t[uint32]\n"},
    });
}

// A zeroed order leaves both user data lines out. Here the lengths are nonzero, so the lines
// appear, and the one without a pointer must give the fallback word instead of reading four bytes
// from null.
TEST(OrderPrinters, UserDataWithoutBytesPrintsNotSpecified)
{
    KVATI_ORDER_DESC order{};
    order.userDataLength = 4;
    // The two bytes test the hex output: 0x0a must keep its leading zero, and 0xff must come out
    // as ff and not be widened by sign extension into ffffffff.
    order.appUserData = "\x0a\xff";
    order.appUserDataLength = 2;
    std::string text = Printed(order);
    // Searching for both lines as one string also fixes their order and that nothing stands
    // between them. The rest of the order text is left to the golden tests.
    EXPECT_NE(text.find("\t\tUser Data\t[Not Specified]\n\t\tApp User Data\t[0aff]\n"), std::string::npos) << text;
}

// A one-byte value prints as a character when it is printable, like B, and as a decimal number
// otherwise. This keeps bytes such as 0 or 4 from ending up raw in the text.
TEST(OrderPrinters, CharacterValuesAreNeverWrittenAsControlBytes)
{
    // 0x7F is the DEL control code, just past the printable ASCII range, so it prints as 127. 0xE9
    // must print as 233; read as a signed char it would come out as -23.
    struct Case {
        unsigned char side;
        const char* line;
    } cases[] = {
        {0, "\t\tSide\t\t[0]\n"},      {4, "\t\tSide\t\t[4]\n"},      {'B', "\t\tSide\t\t[B]\n"},
        {0x7F, "\t\tSide\t\t[127]\n"}, {0xE9, "\t\tSide\t\t[233]\n"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so each byte starts from a zeroed market and nothing carries
        // over from the previous case.
        KVATI_MARKET_DESC market{};
        market.side = c.side;
        EXPECT_NE(Printed(market).find(c.line), std::string::npos) << int(c.side);

        // The same byte goes through a second printer, as an instrument field of type 2, to show
        // that both follow one rule for characters.
        KVATI_FIELD_DESC field{};
        field.type = 2;
        field.value.u8 = c.side;
        KVATI_INSTRUMENT_DATA_DESC data{"I", 1, 1, &field};
        // Drops the market label and keeps the bracketed value with its newline, for example
        // [127], so one expected string serves both printers.
        std::string value = std::string(c.line).substr(std::strlen("\t\tSide\t\t"));
        EXPECT_NE(Printed(data).find("\t\tField Value\t" + value), std::string::npos) << int(c.side);
    }
}

// Covers descriptors that contain others: a market with its info struct, a group with its orders,
// and small stand-alone ones. For each container there is also a case where the inner data is
// absent.
TEST(OrderPrinters, MarketsGroupsAndTwoWayOrders)
{
    KVATI_TSWAP_DESC tswap{1.5, 99.25, 1.25, 99.5};
    KVATI_MARKET_DESC market{};
    market.instrument = "GILT";
    market.price = 99.5;
    market.size = 10;
    market.side = 1;
    market.id = 3;
    market.subsystem = 4;
    // Sixty seconds after the start of 1970, which gives 00:01:00 in the expected text and can't
    // be confused with the zero used for an unset time.
    market.creationTime = 60;
    market.userName = "u1";
    market.tradeReference = "TR";
    market.shortCode = "S";
    market.requestId = 8;
    market.tradingSystemId = 2;
    market.priceImprovement = 3;
    // Must match the struct that marketInfo points to on the next line, because the printer picks
    // the layout from this code alone.
    market.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
    market.marketInfo = &tswap;
    // Names an info type but leaves the pointer null, which has to give the market's own notice,
    // worded differently from the one for orders.
    KVATI_MARKET_DESC missing{};
    missing.marketInfoType = KVATI_ORDER_INFO_REPO;

    // Two orders that differ just by id, so a group that printed the same element twice would be
    // noticed.
    KVATI_ORDER_DESC orders[2]{};
    orders[0].id = 1;
    orders[1].id = 2;
    // Printed on its own first, so the expected group text can be built from it. The group row
    // therefore checks the framing around the orders and not the order layout, which has its own
    // golden text.
    std::string printedOrder = Printed(orders[1]);

    // The values are positional. After the spread of 0.5 come preferred side 1, propagation 3 for
    // both bid and offer, and attributes 1 for price improvement. The sizes 5 and 6, the maximum
    // spread 1.5, the ids 7 to 10 and the improvement of 2 follow.
    KVATI_2WAY_ORDER_DESC twoWay{"ABC", 9, 0.5, 1, 3, 1, 5, 6, 1.5, 7, 8, 9, 10, 2};
    KVATI_2WAY_ORDER_DESC withoutPI = twoWay;
    // The copy keeps its price improvement of 2, yet its line disappears from the expected text.
    // The attribute decides whether the line is printed, not the value.
    withoutPI.attributes = 0;
    const std::string twoWayText = "\t\tInstrument\t\t\t[ABC]\n"
                                   "\t\tPrice Spread\t\t[0.5]\n"
                                   "\t\tPreferred Side\t\t[Better Buyer]\n"
                                   "\t\tPropagation\t\t\t[Propagate Bid, Propagate Offer]\n";
    // Split from the first part because the attributes line, which differs between the two
    // variants, stands between them.
    const std::string twoWayTail = "\t\tBid Size\t\t\t[5]\n"
                                   "\t\tAsk Size\t\t\t[6]\n"
                                   "\t\tMax Spread\t\t\t[1.5]\n"
                                   "\t\tRequest Id\t\t\t[7]\n"
                                   "\t\tOrder Id\t\t\t[8]\n"
                                   "\t\tBid Id\t\t\t\t[9]\n"
                                   "\t\tAsk Id\t\t\t\t[10]\n";

    // Orders in a group are numbered from 1, and each is followed by an extra newline. A group of
    // 3 without an array says that the orders are missing, whereas a group of 0 prints just its
    // count. The row for missing market info prints the market twice, once to find the cut and
    // once to cut; both texts are the same.
    ExpectGolden({
        {"market", Printed(market),
         "\t\tTrade Instrument\t[GILT]\n"
         "\t\tPrice\t\t[99.5]\n"
         "\t\tSize\t\t[10]\n"
         "\t\tSide\t\t[1]\n"
         "\t\tPreferences\t[]\n"
         "\t\tPreferences2\t[]\n"
         "\t\tReserve Min Size\t[0]\n"
         "\t\tReserve Max Size\t[0]\n"
         "\t\tReserve Initial Size\t[0]\n"
         "\t\tExecution Price\t[0]\n"
         "\t\tTrade Id\t[Not Specified]\n"
         "\t\tTrade Size\t[0]\n"
         "\t\tTrade Time\t[01/01/70 00:00:00]\n"
         "\t\tId\t\t[3]\n"
         "\t\tCreation Time\t[01/01/70 00:01:00]\n"
         "\t\tSubsystem\t[4]\n"
         "\t\tUser Name\t[u1]\n"
         "\t\tShort Code\t[S]\n"
         "\t\tRequest Id\t[8]\n"
         "\t\tTrading System Id\t[2]\n"
         "\t\tPrice Improvement\t[3]\n"
         "\t\tMarket Info Type\t[Treasury Swap]\n"
         "\t\tMarket Info:\n"
         "\t\tSelected TSWAP ratio\t[1.5]\n"
         "\t\tSelected lock price\t[99.25]\n"
         "\t\tPrevailing TSWAP ratio\t[1.25]\n"
         "\t\tPrevailing lock price\t[99.5]\n"
         "\t\tUser Name\t[u1]\n"
         "\t\tTrade Reference\t[TR]\n"},
        {"market info missing", Printed(missing).substr(Printed(missing).find("\t\tMarket Info Type")),
         "\t\tMarket Info Type\t[Repo]\n"
         "\t\t\t\t*** market info is missing ***\n"},
        {"group without orders", Printed(KVATI_ORDER_GROUP_DESC{3, nullptr}),
         "\t\tNum orders\t\t[3]\n\t\tMissing orders\n"},
        {"empty group", Printed(KVATI_ORDER_GROUP_DESC{0, nullptr}), "\t\tNum orders\t\t[0]\n"},
        {"group", Printed(KVATI_ORDER_GROUP_DESC{2, orders}),
         "\t\tNum orders\t\t[2]\n"
         "\t\tOrder number [1]" +
             Printed(orders[0]) + "\n" + "\t\tOrder number [2]" + printedOrder + "\n"},
        {"two-way order with price improvement", Printed(twoWay),
         twoWayText + "\t\tAttributes\t\t\t[Price Improvement]\n" + twoWayTail + "\t\tPrice Improvement\t[2]\n"},
        {"two-way order", Printed(withoutPI), twoWayText + "\t\tAttributes\t\t\t[Not Specified]\n" + twoWayTail},
        {"trade settings", Printed(KVATI_TRADE_SETTINGS_DESC{3, 2}),
         "\t\tRetain Rule\t\t[Order]\n\t\tPriority Follow Rule\t[On]\n"},
        {"price-improvement benefit", Printed(KVATI_PI_BENEFIT_DESC{1, 2, 3}),
         "PI Benefit Straight [1]\n\t\tPI Benefit Held     [2]\n\t\tBetter Filled       [3]\n"},
    });
}

// The type code decides which member of the field value is read and how it is shown. Ids print in
// lower-case hex with a 0x prefix, while counts and system ids stay decimal, so the printer has to
// switch number base between neighbouring lines.
TEST(OrderPrinters, InstrumentDataPrintsEachFieldByItsType)
{
    // The size must match the count of 12 given to the descriptor below, since the printer relies
    // on that count to know where the array ends.
    KVATI_FIELD_DESC fields[12]{};
    // Sets id and type and returns a reference to the value, so the caller can fill the member
    // that belongs to that type on the same line. Filling a different member would make the
    // printer read something that was never set.
    auto field = [&](int i, uint16_t id, uint8_t type) -> KVATI_FIELD_VALUE& {
        fields[i].id = id;
        fields[i].type = type;
        return fields[i].value;
    };
    field(0, 0x12, 8).str = "abc";
    // The first number is the byte length, which is printed after the hex digits as (2 bytes).
    field(1, 0x2a, 9).buffer = {2, 0, "\x0a\xff"};
    field(2, 0x30, 15).stream = {1, 1, "\x01"};
    // Types 14 and 13 both hold packed digits in u32 and differ just in the formatter used:
    // 9301525 becomes 09:30:15.25, and 20260131 further down becomes 01/31/2026.
    field(3, 0x31, 14).u32 = 9301525;
    // No value is set because the printer has no reader for type 17. It must say so in the value
    // line and still go on to the fields after it.
    field(4, 0x32, 17);
    // An int8 is treated as a character, so this gives Y and not 89.
    field(5, 0x33, 1).i8 = 'Y';
    field(6, 0x34, 3).i16 = -7;
    // Too large for 16 bits, so a reader that used the int16 member by mistake would show a
    // different number.
    field(7, 0x35, 5).i32 = -70000;
    field(8, 0x36, 13).u32 = 20260131;
    // Type 7 counts seconds since 1970, unlike the packed date and time types, and so prints both
    // a date and a time of day.
    field(9, 0x37, 7).i32 = kAt090503;
    // Zero length with a null pointer is valid input: no hex digits, just (0 bytes).
    field(10, 0x38, 12).buffer = {0, 0, nullptr};
    // Must print as 0.1. With very high precision the nearest double would show trailing digits
    // such as 0.1000000000000000055.
    field(11, 0x39, 10).d = 0.1;
    KVATI_INSTRUMENT_DATA_DESC data{"INS", 7, 12, fields};
    // Claims three fields but has no array. The count is printed as given and the field lines are
    // left out.
    KVATI_INSTRUMENT_DATA_DESC noFields{nullptr, 0, 3, nullptr};

    ExpectGolden({
        {"fields", Printed(data),
         "\t\tInstrument Name\t[INS]\n"
         "\t\tTrading System Id\t\t[7]\n"
         "\t\tNum Fields\t\t[12]\n"
         "\t\tField id\t[0x12]\n\t\tField Type\t[string]\n\t\tField Value\t[abc]\n"
         "\t\tField id\t[0x2a]\n\t\tField Type\t[buffer]\n\t\tField Value\t[0aff(2 bytes)]\n"
         "\t\tField id\t[0x30]\n\t\tField Type\t[bytestream]\n"
         "\t\tField Value\t[fields 1] [01(1 bytes)]\n"
         "\t\tField id\t[0x31]\n\t\tField Type\t[time]\n\t\tField Value\t[09:30:15.25]\n"
         "\t\tField id\t[0x32]\n\t\tField Type\t[none]\n\t\tField Value\t[type not supported]\n"
         "\t\tField id\t[0x33]\n\t\tField Type\t[int8]\n\t\tField Value\t[Y]\n"
         "\t\tField id\t[0x34]\n\t\tField Type\t[int16]\n\t\tField Value\t[-7]\n"
         "\t\tField id\t[0x35]\n\t\tField Type\t[int32]\n\t\tField Value\t[-70000]\n"
         "\t\tField id\t[0x36]\n\t\tField Type\t[date]\n\t\tField Value\t[01/31/2026]\n"
         "\t\tField id\t[0x37]\n\t\tField Type\t[datetime]\n"
         "\t\tField Value\t[03/05/26 09:05:03]\n"
         "\t\tField id\t[0x38]\n\t\tField Type\t[encrypted string]\n"
         "\t\tField Value\t[(0 bytes)]\n"
         "\t\tField id\t[0x39]\n\t\tField Type\t[decimal]\n\t\tField Value\t[0.1]\n"},
        {"no field array", Printed(noFields),
         "\t\tInstrument Name\t[Not Specified]\n"
         "\t\tTrading System Id\t\t[0]\n"
         "\t\tNum Fields\t\t[3]\n"},
    });
}

// Certain field ids have their value withheld, whatever was stored. The type is 8, a plain string,
// which for other ids is printed in full, so it is the id alone that suppresses the text.
TEST(OrderPrinters, SecretFieldsNeverShowTheirValue)
{
    // The printer needs to recognise each of these ids. An id added to its list should be added
    // here too, or nothing checks it.
    const uint16_t secrets[] = {0xFF02, 0xFFA5, 0xFFA6, 0xFB94};
    for (uint16_t id : secrets) {
        KVATI_FIELD_DESC field{};
        field.id = id;
        field.type = 8;
        field.value.str = "hunter2";
        KVATI_INSTRUMENT_DATA_DESC data{"INS", 1, 1, &field};
        std::string text = Printed(data);
        // Searches the whole text, not just the value line, so the string may not turn up anywhere
        // else either. The id is shown in hex to match the table above.
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << std::hex << id;
        // The value line itself has to remain, with empty brackets, so a reader can see that the
        // field was present.
        EXPECT_NE(text.find("\t\tField Value\t[]\n"), std::string::npos) << std::hex << id;
    }
}

// Printers write into streams owned by the caller. They must neither be affected by the caller's
// formatting nor leave their own behind.
TEST(OrderPrinters, PutTheStreamFormatBackAfterEachValue)
{
    std::ostringstream os;
    // Each setting would visibly change the output if it leaked in: fixed with two digits would
    // cut 100.125 to two decimals, and showpos would put a plus sign in front of the amounts.
    os << std::hex << std::uppercase << std::showpos << std::fixed << std::setprecision(2) << std::setfill('*');
    std::ios_base::fmtflags before = os.flags();
    os << KVATI_CREDIT_STATUS_DESC{100.125, 60, 0};
    // Written after the descriptor to show the caller's settings at work again: 255 must come out
    // as FF, in upper-case hex. The sign flag has no effect on hex output.
    os << 255;
    EXPECT_EQ(os.str(), "\t\tInitial Credit\t\t[100.125]\n\t\tCurrent Credit\t\t[60]\nFF");
    // The flags do not include precision or fill, so those two are compared separately below.
    EXPECT_EQ(os.flags(), before);
    EXPECT_EQ(os.precision(), 2);
    EXPECT_EQ(os.fill(), '*');
}

// Checks the product structs by printing them directly, without an order around them. Most fields
// are left unset on purpose, so the expected texts also record the fallback of each field.
TEST(OrderInfoPrinters, ProductFamilies)
{
    KVATI_ENERGY_TRADE_DESC energy{};
    energy.indexTypeId = 1;
    energy.holidayIncluded = 1;
    // A nonzero second index type adds three lines at the end: the id with its name, the type and
    // the short name. With zero, as in noHolidays, the text ends at the price mechanism.
    energy.indexTypeId2 = 2;
    energy.indexType2 = "IT2";
    energy.shortIndexName2 = "SIN2";
    energy.location = "Henry Hub";
    energy.durationHours = 24;
    energy.durationDays = 1;
    energy.flowHourBegin = 6;
    energy.energyCounterpartyName = "cp";
    energy.energyCounterpartyId = 44;
    energy.startCalendarDate = 20260301;
    KVATI_ENERGY_TRADE_DESC noHolidays{};

    KVATI_FX_OPTION_TRADE_DESC option{};
    // A reference into the option, not a separate trade. What is set through fx is therefore part
    // of the option's text too, and the plain FX row prints the very same object.
    KVATI_FX_TRADE_DESC& fx = option.fxTrade;
    // Cut down to its low 16 bits this would be 1, and a lookup on the shortened value could find
    // a name that does not belong to it. The expected name is Unknown.
    fx.productType = 0x10001;  // wider than the name map reads
    fx.contractDate = 20260305;
    fx.cutoffTime = 10000000;
    fx.cutoffTimeRegion = "NY";
    fx.referencePrice = 1.0825;
    fx.receivingAgent = "agent";
    // No line exists for this member. Because the whole text is compared, the row would fail if
    // the printer began to show it.
    fx.currency1Buyer = "not printed";
    fx.forwardRate = 1.09;
    fx.hedgeId = "H1";
    option.premiumQuote = 0.015;
    option.triggerAgent = "trig";
    option.delta = 0.5;

    // This printer writes its dates as the raw numbers, 20260305, where the two OMBX structs below
    // turn the same digits into 03/05/2026.
    KVATI_BELLAM_REPO_DESC repo{20260305, 20260405, 2, "GC", 0};
    // A null annotation drops its line altogether, instead of giving Not Specified as most strings
    // here do.
    KVATI_BELLAM_REPO_DESC repoNoNote{20260305, 0, 0, nullptr, 0};
    KVATI_OMBX_REPO_DESC ombxRepo{"UKT 4 2030", 0, 20260305, 20260312};
    // The notional of one million prints as 1e+06, because default formatting with six significant
    // digits switches to an exponent once a number needs seven digits before the point.
    KVATI_OMBX_REPO_TRADE_DESC repoTrade{0, 101.5, 20260305, 20260312, "UKT", 1, "GB00", 1e6};

    // Kept in a variable because it is used twice: as the FX row itself and as the start of the
    // expected option text. The option row therefore checks that the embedded trade comes first,
    // unchanged, before the option's own fields.
    std::string fxText = Printed(fx);
    std::string optionText = Printed(option);
    // The row without holidays is cut at the holiday line to keep it short, since the lines before
    // it are already covered by the full energy row.
    ExpectGolden({
        {"energy", Printed(energy),
         "\t\tLocation\t\t[Henry Hub]\n"
         "\t\tCommodity Code\t\t[Not Specified]\n"
         "\t\tSettlement Type\t\t[Not Specified]\n"
         "\t\tIndex type\t\t[Not Specified]\n"
         "\t\tIndex Type ID\t[1 : Fixed]\n"
         "\t\tDuration Hours\t\t[24]\n"
         "\t\tDuration Days\t\t[1]\n"
         "\t\tFlow Hour Begin\t[6]\n"
         "\t\tFlow Hour End\t[0]\n"
         "\t\tCounterparty Name\t[cp]\n"
         "\t\tCounterparty Id\t\t[44]\n"
         "\t\tContact Name\t\t[Not Specified]\n"
         "\t\tContact Name Id\t\t[0]\n"
         "\t\tContact Telephone\t[Not Specified]\n"
         "\t\tStart Calendar Date\t[03/01/2026]\n"
         "\t\tEnd Calendar Date\t[00/00/0000]\n"
         "\t\tContract Type\t[Not Specified]\n"
         "\t\tTrader Id\t[0]\n"
         "\t\tTrader Name\t[Not Specified]\n"
         "\t\tCounterparty Trader Id\t\t[0]\n"
         "\t\tCounterparty Trader Name\t[Not Specified]\n"
         "\t\tPoint Name\t\t[Not Specified]\n"
         "\t\tPoint Number\t\t[0]\n"
         "\t\tTotal Quantity\t[0]\n"
         "\t\tQuantity Unit\t[Not Specified]\n"
         "\t\tCurrency\t[Not Specified]\n"
         "\t\tPrice Type\t[Not Specified]\n"
         "\t\tIndex Name\t[Not Specified]\n"
         "\t\tLoad Profile\t[Not Specified]\n"
         "\t\tHoliday Included\t[Yes]\n"
         "\t\tProduct Period\t[Not Specified]\n"
         "\t\tShort Location\t[Not Specified]\n"
         "\t\tShort Index Name\t[Not Specified]\n"
         "\t\tTime Zone\t\t[Not Specified]\n"
         "\t\tPrice Mechanism\t[Not Specified]\n"
         "\t\tIndex Type ID 2\t[2 : Gas Daily Daily]\n"
         "\t\tIndex Type 2\t[IT2]\n"
         "\t\tShort Index Name 2\t[SIN2]\n"},
        {"energy without holidays or second index", Printed(noHolidays).substr(Printed(noHolidays).find("\t\tHoliday")),
         "\t\tHoliday Included\t[No]\n"
         "\t\tProduct Period\t[Not Specified]\n"
         "\t\tShort Location\t[Not Specified]\n"
         "\t\tShort Index Name\t[Not Specified]\n"
         "\t\tTime Zone\t\t[Not Specified]\n"
         "\t\tPrice Mechanism\t[Not Specified]\n"},
        {"FX trade", fxText,
         "\t\tProduct Type\t[Unknown]\n"
         "\t\tDeal Type\t[Not Specified]\n"
         "\t\tContract Date\t[03/05/2026]\n"
         "\t\tDelivery Date\t[00/00/0000]\n"
         "\t\tLeg Type\t[Not Specified]\n"
         "\t\tCutoff Time\t[10:00:00.00]\n"
         "\t\tCutoff Time Region\tNY]\n"
         "\t\tExpiry Date\t[00/00/0000]\n"
         "\t\tReference Price\t[1.0825]\t\t\tReceiving Agent\t[agent]\n"
         "\t\tBeneficiary\t[Not Specified]\n"
         "\t\tBeneficiary Account\t[Not Specified]\n"
         "\t\tBuy Currency\t[Not Specified]\n"
         "\t\tBuy Amount\t[0]\n"
         "\t\tSell Currency\t[Not Specified]\n"
         "\t\tSell Amount\t[0]\n"
         "\t\tForward Rate\t1.09]\n"
         "\t\tSettlement Currency\t[Not Specified]\n"
         "\t\tFixing Date\t[00/00/0000]\n"
         "\t\tFixing Source\t[Not Specified]\n"
         "\t\tHedge Type\t[None]\n"
         "\t\tHedge Id\t[H1]\n"
         "\t\tBrokerage Currency\t[Not Specified]\n"},
        {"FX option", optionText,
         fxText + "\t\tExercise Style\t[Not Specified]\n"
                  "\t\tOption Class\t[Not Specified]\n"
                  "\t\tOption Style\t[Not Specified]\n"
                  "\t\tOption Strategy\t[Not Specified]\n"
                  "\t\tDelivery Terms\t[Not Specified]\n"
                  "\t\tLow Trigger\t[0]\n"
                  "\t\tHigh Trigger\t[0]\n"
                  "\t\tLow Trigger Basis\t[Not Specified]\n"
                  "\t\tHigh Trigger Basis\t[Not Specified]\n"
                  "\t\tLow Trigger Rebate\t[0]\n"
                  "\t\tHigh Trigger Rebate\t[0]\n"
                  "\t\tTrigger Agent\t[trig]\n"
                  "\t\tPut Call Indicator\t[Not Specified]\n"
                  "\t\tStrike Prices\t[0]\n"
                  "\t\tStrike Basis\t[Not Specified]\n"
                  "\t\tPremium Currency\t[Not Specified]\n"
                  "\t\tPremium Quote\t[0.015]\t\t\tPremium Quote Basis\t[Not Specified]\n"
                  "\t\tPremium Amount\t[0]\n"
                  "\t\tVolatility\t[0]\n"
                  "\t\tSpot Rate\t[0]\n"
                  "\t\tSwap Points\t[0]\n"
                  "\t\tDeposit Rate Currency 1\t[0]\n"
                  "\t\tDeposit Rate Currency 2\t[0]\n"
                  "\t\tDelta\t[0.5]\n"},
        {"Bellam repo", Printed(repo),
         "\t\tAnnotation\t\t[GC]\n"
         "\t\tStart date\t\t[20260305]\n"
         "\t\tEnd date\t\t[20260405]\n"
         "\t\tRights of subsitution\t[2]\n"
         "\t\tAttributes\t\t[Not Specified]\n"},
        {"Bellam repo without annotation", Printed(repoNoNote),
         "\t\tStart date\t\t[20260305]\n"
         "\t\tEnd date\t\t[0]\n"
         "\t\tRights of subsitution\t[0]\n"
         "\t\tAttributes\t\t[Not Specified]\n"},
        {"repo", Printed(ombxRepo),
         "\t\tOmbrix instrument name\t[UKT 4 2030]\n"
         "\t\tProperties bit-mask\t[Not Specified]\n"
         "\t\tStart date\t\t[03/05/2026]\n"
         "\t\tEnd date\t\t[03/12/2026]\n"},
        {"repo trade", Printed(repoTrade),
         "\t\tOmbrix instrument name\t[UKT]\n"
         "\t\tProperties bit-mask\t[Not Specified]\n"
         "\t\tStart date\t\t[03/05/2026]\n"
         "\t\tEnd date\t\t[03/12/2026]\n"
         "\t\tAll-in-price\t\t[101.5]\n"
         "\t\tCollateral Id type\t[1]\n"
         "\t\tCollateral Instrunment\t[GB00]\n"
         "\t\tNotional amount\t\t[1e+06]\n"},
    });
}

// Codes left at zero print Unknown in these structs, unlike null strings, which print Not
// Specified. The two words tell a reader whether a code or a text was missing.
TEST(OrderInfoPrinters, CreditDefaultSwaps)
{
    KVATI_CDS_TRADE_DESC cds{};
    cds.tradeDate = 20260305;
    cds.currency = "USD";
    cds.endDate = 20310320;
    cds.refEntity = "ACME";
    cds.paymentFrequencyPeriod = 3;
    // A character code, shown as M, next to a period shown as the number 3. Together they check
    // that the two neighbouring members are not formatted the same way.
    cds.paymentFrequencyUnit = 'M';
    cds.brokerageAmount = 250;
    cds.firstPayer = 1;
    // Positional: reference price 0.99, strike 1.01, strategy code 0, which prints Unknown, then
    // the end date as packed digits, three strings and the brokerage amount.
    KVATI_CDS_INDEX_OPTION_TRADE_DESC option{0.99, 1.01, 0, 20260620, "CDX.NA.IG", "RED1", "USD", 10};
    // The two null strings lie on either side of the tranche id 3, so a shifted field would show
    // at once in the expected text.
    KVATI_CDS_INDEX_TRANCHE_TRADE_DESC tranche{1.02, "ITRX", nullptr, 3, nullptr, 0};
    ExpectGolden({
        {"CDS", Printed(cds),
         "\t\tTrade Date\t[03/05/2026]\n"
         "\t\tCurrency\t[USD]\n"
         "\t\tCDS Product Type\t[Unknown]\n"
         "\t\tCDS Confirmation Type\t[Unknown]\n"
         "\t\tStart Date\t[00/00/0000]\n"
         "\t\tEnd Date\t[03/20/2031]\n"
         "\t\tFirst Payment Date\t[00/00/0000]\n"
         "\t\tRef Entity\t[ACME]\n"
         "\t\tRef Entity Red ID\t[Not Specified]\n"
         "\t\tRef Obligation Red Pair Id\t[Not Specified]\n"
         "\t\tRef Obligation Isin\t[Not Specified]\n"
         "\t\tRef Obligation Cusip\t[Not Specified]\n"
         "\t\tCredit Restructuring Event\t[Unknown]\n"
         "\t\tPayment Frequency Period\t[3]\n"
         "\t\tPayment Frequency Unit\t[M]\n"
         "\t\tBrokerage Currency\t[Not Specified]\n"
         "\t\tBrokerage Amount\t[250]\n"
         "\t\tFirst Payment Currency\t[Not Specified]\n"
         "\t\tFirst Payment\t[0]\n"
         "\t\tFirst Payer\t[1]\n"},
        {"index option", Printed(option),
         "\t\tReference Price\t[0.99]\n"
         "\t\tStrike price\t[1.01]\n"
         "\t\tCDS Strategy Type\t[Unknown]\n"
         "\t\tOption End Date\t[06/20/2026]\n"
         "\t\tUnderlying Security\t[CDX.NA.IG]\n"
         "\t\tRef Entity Red ID\t[RED1]\n"
         "\t\tBrokerage Currency\t[USD]\n"
         "\t\tBrokerage Amount\t[10]\n"},
        {"index tranche", Printed(tranche),
         "\t\tReference Price\t[1.02]\n"
         "\t\tUnderlying Security\t[ITRX]\n"
         "\t\tRef Entity Red ID\t[Not Specified]\n"
         "\t\tTranche Id\t[3]\n"
         "\t\tBrokerage Currency\t[Not Specified]\n"
         "\t\tBrokerage Amount\t[0]\n"},
    });
}

// These printers leave out optional lines when a field is unset, so each struct sets just one of
// the two counterparty states and the other must not appear. Unlike the order printer, they add a
// notice when they have no layout for an info type.
TEST(DealingPrinters, RequestsQuotesRanksAndTexts)
{
    const char* lines[] = {"hello", "world"};
    // Severity 3 prints as High and send time 0 as the start of 1970. The line count of 2 must
    // match the array above. The leading 5 has no line in the expected text.
    KVATI_TEXTNOTIFY_DESC text{5, 3, 0, lines, 2, "ops"};
    // Claims four lines with a null array and has no sender. Both parts are skipped without a
    // notice, leaving severity and send time.
    KVATI_TEXTNOTIFY_DESC noLines{5, 1, 60, nullptr, 4, nullptr};
    uint32_t counterparties[] = {7, 9};
    KVATI_BELLAM_REPO_DESC repo{20260305, 20260405, 2, nullptr, 0};
    KVATI_IRD_TRADE_DESC ird{};

    KVATI_DD_REQUEST_DESC request{};
    request.id = 1;
    request.instrument = "X";
    // Two bits are set, 0x01 and 0x10, and their names are joined by a comma.
    request.preferences = 0x11;
    // Packed digits despite the label that speaks of seconds: 1234 is 12 seconds and 34
    // hundredths, printed as 00:00:12.34.
    request.timeRemaining = 1234;
    request.actionType = 11;
    // With 3 there is no owner type line, neither here nor in the quote missingInfo below; the
    // quote with owner type 1 prints This User.
    request.ownerType = 3;
    request.counterpartyStateBid = 2;
    // Has to match the array the next line points to. It is printed in the label, and the ids
    // follow on the same line separated by spaces.
    request.numCounterparties = 2;
    request.counterparties = counterparties;
    // The notification is printed in the middle of the request, between the counterparty state and
    // the user name, with its own printer's layout. It is held by pointer, so text must outlive
    // the request.
    request.textNotify = &text;
    request.classification = "C";
    request.owner = "own";
    request.userName = "u";
    // The pointer is set, yet this type has no layout here, so the text ends with the not
    // supported notice. A null pointer gives a different notice, checked by missingInfo.
    request.orderInfoType = KVATI_ORDER_INFO_IRD_TRADE;
    request.orderInfo = &ird;

    KVATI_DD_QUOTE_DESC quote{};
    quote.quoteId = 4;
    quote.requestId = 5;
    quote.creationTime = 60;
    quote.instrument = "Y";
    quote.spread = 0.25;
    // Treated as packed time in a quote, so 3000 gives 00:00:30.00. A request prints its field of
    // the same label as a plain number, as its row shows with 0.
    quote.timeLimit = 3000;
    quote.rfqId = 1;
    quote.legalEntity = "LE";
    quote.ownerType = 1;
    quote.counterpartyStateAsk = 1;
    quote.allocationInfo = "alloc";
    quote.orderInfoType = KVATI_ORDER_INFO_BELLAM_REPO;
    quote.orderInfo = &repo;
    KVATI_DD_QUOTE_DESC missingInfo{};
    missingInfo.ownerType = 3;
    missingInfo.orderInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;

    // Each entry holds quote id, rank sort, bid and ask. All eight numbers differ, so a mix-up
    // between fields or entries is visible.
    KVATI_DD_QUOTE_RANK_DESC ranks[] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    KVATI_DD_RANK_DESC rank{"INS", 10, 11, 12, 13, 2, ranks};
    // No ranks and no array. The printer still writes its missing data notice, with 0 as the
    // expected number, so the notice depends on the pointer and not on the count.
    KVATI_DD_RANK_DESC rankHead{"INS", 10, 11, 12, 13, 0, nullptr};
    const std::string rankText = "\t\tInstrument name\t\t[INS]\n"
                                 "\t\tDirect Dealing Request Id\t[10]\n"
                                 "\t\tQuote Id Matched Ask\t[11]\n"
                                 "\t\tQuote Id Matched Bid\t[12]\n"
                                 "\t\tCountdown Time\t\t[13]\n";
    // Same head with a count of 4, which should show up in the notice and nowhere else.
    KVATI_DD_RANK_DESC missingRanks = rankHead;
    missingRanks.numRanks = 4;

    ExpectGolden({
        {"request", Printed(request),
         "\t\tId\t\t[1]\n"
         "\t\tRequest Id\t[0]\n"
         "\t\tInstrument\t[X]\n"
         "\t\tPreferences\t[Accept Voice, Auto Trade]\n"
         "\t\tSize\t\t[0]\n"
         "\t\tMinimum Size\t[0]\n"
         "\t\tPrice Ask\t[0]\n"
         "\t\tPrice Bid\t[0]\n"
         "\t\tReserve Price Ask\t[0]\n"
         "\t\tReserve Price Bid\t[0]\n"
         "\t\tMinimum number of prices: [0]\n"
         "\t\tTime Limit (seconds)\t[0]\n"
         "\t\tTime Remaining (seconds)\t[00:00:12.34]\n"
         "\t\tAction Type\t[Direct Dealing BID]\n"
         "\t\tWEXA Spread\t[0]\n"
         "\t\tCounterparties (2)\t 7 9\n"
         "\t\tClassification \t[C]\n"
         "\t\tOwner\t\t[own]\n"
         "\t\tCounterparty State Bid\t[Tradable]\n"
         "\t\tSeverity\t\t[High]\n"
         "\t\tSend Time\t\t[01/01/70 00:00:00]\n"
         "\t\tSender\t\t[ops]\n"
         "\t\tMessage\t\t\t[hello]\n"
         "\t\tMessage\t\t\t[world]\n"
         "\t\tUser\t\t[u]\n"
         "\t\tOrder Info Type\t[IRD Trade]\n"
         "\t\tOrder Info:\n"
         "\t\t*** order info type not supported ***\n"},
        {"quote", Printed(quote),
         "\t\tQuote Id\t\t[4]\n"
         "\t\tRequest Id\t[5]\n"
         "\t\tCreation Time\t[01/01/70 00:01:00]\n"
         "\t\tInstrument\t[Y]\n"
         "\t\tPreferences\t[]\n"
         "\t\tSize\t\t[0]\n"
         "\t\tPrice Ask\t[0]\n"
         "\t\tPrice Bid\t[0]\n"
         "\t\tQuote Spread\t[0.25]\n"
         "\t\tTime Limit (seconds)\t[00:00:30.00]\n"
         "\t\tTime Remaining (seconds)\t[00:00:00.00]\n"
         "\t\tAction Type\t[Unknown]\n"
         "\t\tDirect Deal Request Id\t[1]\n"
         "\t\tLegal Entity\t[LE]\n"
         "\t\tOwner Type\t[This User]\n"
         "\t\tCounterparty State Ask\t[No Credit]\n"
         "\t\tAllocation info\t[alloc]\n"
         "\t\tOrder Info Type\t[Bellam Repo]\n"
         "\t\tOrder Info:\n"
         "\t\tStart date\t\t[20260305]\n"
         "\t\tEnd date\t\t[20260405]\n"
         "\t\tRights of subsitution\t[2]\n"
         "\t\tAttributes\t\t[Not Specified]\n"},
        {"quote without its order info", Printed(missingInfo).substr(Printed(missingInfo).find("\t\tDirect Deal")),
         "\t\tDirect Deal Request Id\t[0]\n"
         "\t\tOrder Info Type\t[Treasury Swap]\n"
         "\t\t\t\t*** order info is missing ***\n"},
        {"ranks", Printed(rank),
         rankText + "\t\tQuote id [1]   rank sort [2]  bid [3]  ask [4]\n"
                    "\t\tQuote id [5]   rank sort [6]  bid [7]  ask [8]\n"},
        {"no ranks", Printed(rankHead), rankText + "\t\tmissing data struct. Expected 0 quote ranks\n"},
        {"ranks missing", Printed(missingRanks), rankText + "\t\tmissing data struct. Expected 4 quote ranks\n"},
        {"text without lines", Printed(noLines), "\t\tSeverity\t\t[Low]\n\t\tSend Time\t\t[01/01/70 00:01:00]\n"},
    });
}

// Attributes print as id, name and value, and a fourth part follows where the value has a readable
// form. For example, attribute 1 with 20260131 adds 01/31/2026, and attribute 9 with 2 adds
// Mezzanine. Their positions count from 0, unlike the orders of a group.
TEST(DealingPrinters, CustomInstrumentsAndDefinitions)
{
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC attributes[5]{};
    // The id comes first and the value type second, with the value zeroed. The type has to agree
    // with the member set on the next line: 6 goes with u32, 8 with str and 10 with d.
    attributes[0] = {1, 6, {}};
    attributes[0].value.u32 = 20260131;
    attributes[1] = {4, 6, {}};
    attributes[1].value.u32 = 1;
    attributes[2] = {5, 8, {}};
    attributes[2].value.str = "CDX";
    attributes[3] = {9, 6, {}};
    attributes[3].value.u32 = 2;
    // The id need not follow the position: the last element has id 2, so its line reads Attribute
    // 4 and then 2 within the brackets.
    attributes[4] = {2, 10, {}};
    attributes[4].value.d = 99.5;
    KVATI_CUSTOM_INSTRUMENT_DESC instrument{42, 1, "CUST", 5, attributes};
    // Null name and null attributes. The instrument line is dropped here, while a definition with
    // a null name prints Not Specified.
    KVATI_CUSTOM_INSTRUMENT_DESC bare{7, 2, nullptr, 3, nullptr};
    uint32_t ids[] = {1, 9};
    // A definition lists ids without values, so each line gives just the attribute name. Here ids
    // 1 and 9 become End Date and Tranche ID.
    KVATI_CUSTOM_INST_DEFINITION_DESC definition{"Def", 5, 2, ids};
    KVATI_CUSTOM_INST_DEFINITION_DESC noIds{nullptr, 5, 2, nullptr};
    ExpectGolden({
        {"instrument", Printed(instrument),
         "\t\tId\t\t\t[42]\n"
         "\t\tType\t\t[CDS DJiTraxx Index Option]\n"
         "\t\tAttribute 0\t[1:End Date:20260131:01/31/2026]\n"
         "\t\tAttribute 1\t[4:Strategy Type:1:Receiver]\n"
         "\t\tAttribute 2\t[5:Underlying:CDX]\n"
         "\t\tAttribute 3\t[9:Tranche ID:2:Mezzanine]\n"
         "\t\tAttribute 4\t[2:Reference Price:99.5]\n"
         "\t\tInstrument\t[CUST]\n"},
        {"instrument without attributes", Printed(bare), "\t\tId\t\t\t[7]\n\t\tType\t\t[USD REPO]\n"},
        {"definition", Printed(definition),
         "\t\tName\t\t[Def]\n"
         "\t\tType\t\t[CDS DJiTraxx Index Tranche]\n"
         "\t\tAttribute 0\t[End Date]\n"
         "\t\tAttribute 1\t[Tranche ID]\n"},
        {"definition without ids", Printed(noIds),
         "\t\tName\t\t[Not Specified]\n\t\tType\t\t[CDS DJiTraxx Index Tranche]\n"},
    });
}

// Several of these structs have optional lines that vanish when unset: the URL of a version, the
// texts of a release, the permissions of an exchange and the low credit. The rows come in pairs
// with and without them.
TEST(SessionPrinters, ServicesSessionsReleasesExchangesAndCredit)
{
    KVATI_SERVICE_DESC services[] = {{1, 1, "up"}, {2, 2, nullptr}};
    // The array comes before the count in this struct, the other way round from the order group
    // and account list.
    KVATI_SERVICE_LIST_DESC list{5, services, 2};
    // The start time 7300000 is 07:30:00.00 in packed digits. The hour's leading zero is lost in
    // the number and has to be put back by the formatter. The three business dates differ, so they
    // can't be swapped unnoticed.
    KVATI_TRADING_SESSION_INFO_DESC session{7, 20260305, 20260306, 20260309, 20260305, 7300000, 20260305, 17000000, 1};
    // The three null strings leave no trace in the expected text. The two version limits are
    // chosen as hex numbers because that is how they are printed.
    KVATI_COMPONENT_VERSION_DESC version{"gui",        "http://i", nullptr, nullptr, nullptr, "repo.bin",
                                         "client.bin", 2,          "1.2.3", 0x10203, 0x10200, 5};
    KVATI_COMPONENT_VERSION_DESC bareVersion{};
    // Holds both versions by value. The filled one prints under the current heading and the empty
    // one under the required heading, which also shows which of them comes first.
    KVATI_APP_RELEASE_INFO_DESC release{4, version, bareVersion, 1, 1, nullptr, "call", nullptr};
    // Used for the version on its own and again inside the release, so both rows must agree on the
    // same layout.
    const std::string versionText = "\t\tName\t\t\t[gui]\n"
                                    "\t\tURL\t\t\t[http://i]\n"
                                    "\t\tRepo Filename\t\t[repo.bin]\n"
                                    "\t\tClient Filename\t\t[client.bin]\n"
                                    "\t\tFile type\t\t[Ombrix GUI Executable]\n"
                                    "\t\tVersion\t\t\t[1.2.3]\n"
                                    "\t\tTo version\t\t[0x10203]\n"
                                    "\t\tFrom version\t\t[0x10200]\n"
                                    "\t\tDays Left\t\t[5]\n";
    // Service entries are indented by three tabs. Joining a second descriptor's text to theirs
    // gives one row that records both depths, with the settings lines at the usual two tabs.
    std::string serviceThenSettings = Printed(list) + Printed(KVATI_TRADE_SETTINGS_DESC{});

    // Zero permissions leave their line out, while 1 prints one. In the same way a low credit of
    // 40 is shown, and a low of 0 is treated as not set.
    ExpectGolden({
        {"service list and the indent after it", serviceThenSettings,
         "\t\tTrading System Id\t[5]\n"
         "\t\tNumber of Services\t[2]\n"
         "\t\t\tType\t[Trade]\n"
         "\t\t\tStatus\t[Available]\n"
         "\t\t\tText\t[up]\n"
         "\n"
         "\t\t\tType\t[Direct Dealing]\n"
         "\t\t\tStatus\t[Not Available]\n"
         "\t\t\tText\t[Not Specified]\n"
         "\n"
         "\t\tRetain Rule\t\t[Default]\n"
         "\t\tPriority Follow Rule\t[Default]\n"},
        {"service list without entries", Printed(KVATI_SERVICE_LIST_DESC{5, nullptr, 3}),
         "\t\tTrading System Id\t[5]\n\t\tNumber of Services\t[3]\n"},
        {"trading session", Printed(session),
         "\t\tTrading System id\t[7]\n"
         "\t\tBusiness Date\t\t[03/05/2026]\n"
         "\t\tNext Business Date\t[03/06/2026]\n"
         "\t\tNext Business Date 2\t[03/09/2026]\n"
         "\t\tSession Start Date\t[03/05/2026]\n"
         "\t\tSession Start Time\t[07:30:00.00]\n"
         "\t\tSession End Date\t[03/05/2026]\n"
         "\t\tSession End Time\t[17:00:00.00]\n"
         "\t\tSession State\t\t[Open]\n"},
        {"component version", Printed(version), versionText},
        {"release", Printed(release),
         "\t\tRequest Id\t\t[4]\n"
         "\t\tVersion Status\t\t[Required]\n"
         "\t\tSupport Text\t\t[call]\n"
         "\t\tCurrent version:\n"
         "\t\t----------------\n" +
             versionText +
             "\t\tRequired version:\n"
             "\t\t-----------------\n"
             "\t\tName\t\t\t[Not Specified]\n"
             "\t\tRepo Filename\t\t[Not Specified]\n"
             "\t\tClient Filename\t\t[Not Specified]\n"
             "\t\tFile type\t\t[Not Specified]\n"
             "\t\tVersion\t\t\t[Not Specified]\n"
             "\t\tTo version\t\t[0x0]\n"
             "\t\tFrom version\t\t[0x0]\n"
             "\t\tDays Left\t\t[0]\n"},
        {"exchange", Printed(KVATI_EXCHANGE_INFO_DESC{4, 0}), "\t\tExchange Id\t\t[LIFFE]\n"},
        {"exchange with permissions", Printed(KVATI_EXCHANGE_INFO_DESC{6, 1}),
         "\t\tExchange Id\t\t[CME]\n\t\tExchange Permissions\t[Not Recognised]\n"},
        {"credit", Printed(KVATI_CREDIT_STATUS_DESC{100, 60, 40}),
         "\t\tInitial Credit\t\t[100]\n"
         "\t\tCurrent Credit\t\t[60]\n"
         "\t\tLow Credit\t\t\t[40]\n"},
        {"credit without a low", Printed(KVATI_CREDIT_STATUS_DESC{100, 60, 0}),
         "\t\tInitial Credit\t\t[100]\n\t\tCurrent Credit\t\t[60]\n"},
    });
}

// Three levels are nested here: list, account and property. The second account claims five
// properties but has no array, so its count is printed and the text goes on without property
// lines.
TEST(SessionPrinters, ExchangeAccountLists)
{
    KVATI_EXT_PROPERTY_DESC properties[2]{};
    properties[0].propertyId = 1;
    properties[0].propertyType = 6;
    properties[1].propertyId = 2;
    properties[1].propertyType = 8;
    // The first account's count of 2 must match the properties array. The null name of the second
    // gives Not Specified and does not end the list early.
    KVATI_EXCHANGE_ACCOUNT_DESC accounts[] = {{"ACC1", 3, 2, properties}, {nullptr, 0, 5, nullptr}};
    ExpectGolden({
        {"two accounts", Printed(KVATI_EXCHANGE_ACCOUNT_LIST_DESC{2, accounts}),
         "\t\tNum Accounts\t\t[2]\n"
         "\t\tAccount Name\t\t[ACC1]\n"
         "\t\tAccount Version\t\t[3]\n"
         "\t\tNum Properties\t\t[2]\n"
         "\t\tProperty Id\t[1]\n"
         "\t\tProperty Type\t[uint32]\n"
         "\t\tProperty Id\t[2]\n"
         "\t\tProperty Type\t[string]\n"
         "\t\tAccount Name\t\t[Not Specified]\n"
         "\t\tAccount Version\t\t[0]\n"
         "\t\tNum Properties\t\t[5]\n"},
        {"no account array", Printed(KVATI_EXCHANGE_ACCOUNT_LIST_DESC{4, nullptr}), "\t\tNum Accounts\t\t[4]\n"},
    });
}

// The log's text from the first record on (the header block before it is
// the log file's own).
std::string FromRecord(KVATUTransLog& log, const std::string& stamp)
{
    // The record may still be held in memory, so it has to be written out before the file is read
    // back.
    log.Flush();
    std::string content = readTestFile(log.GetPath().std());
    size_t start = content.find(stamp);
    // An absent stamp gives an empty string, so the caller's comparison fails with a readable
    // difference. Passing npos on to substr would throw instead.
    return start == std::string::npos ? std::string() : content.substr(start);
}

// The same descriptors can be sent to a log record, where they must give the text they give on a
// standard stream, placed directly after what the record already contains.
TEST(TransLogPrinters, WriteIntoTheOpenRecord)
{
    // Fixes the time at 09:05:03 and 42 milliseconds, which makes the stamp 09:05:03:042
    // predictable. It has to be in place before the record is opened.
    KVTestClock clock(kAt090503, 42);
    // Declared before the log, so it is destroyed after it, and the log is gone by the time its
    // directory object ends.
    KVTestDirectory dir;
    KVATUTransLog log("trans", dir.path().c_str(), 1, 64, true);
    // Built on top of the first log, so what is written through handle has to arrive in the file
    // of log, which is the one read back below.
    KVATUTransLog handle(&log);
    KVATI_CREDIT_STATUS_DESC credit{100, 60, 0};
    KVATI_EXCHANGE_ACCOUNT_LIST_DESC accounts{0, nullptr};
    {
        // The inner braces end the record before the file is read. The expected text finishes with
        // one newline more than the printers write.
        KVATUTransRecord record(handle);
        // Text and two different descriptors in one chain, so each operator must return something
        // that the next one can write to.
        record << "\n\tCredit Status\n" << credit << accounts;
    }
    EXPECT_EQ(FromRecord(log, "09:05:03:042 "), "09:05:03:042 \n\tCredit Status\n"
                                                "\t\tInitial Credit\t\t[100]\n"
                                                "\t\tCurrent Credit\t\t[60]\n"
                                                "\t\tNum Accounts\t\t[0]\n"
                                                "\n");
}

// A log whose chain leads to no actual log has to swallow output silently, without following the
// null pointer and without falling back to the console.
TEST(TransLogPrinters, ChainWithoutFinalLogWritesNothing)
{
    // The cast gives the null the same type as the address passed for handle in the test above, so
    // the same constructor is chosen.
    KVATUTransLog nowhere(static_cast<KVATUTransLog*>(nullptr));
    // Stops the test if it fails, because the checks below mean something just when there really
    // is no final log.
    ASSERT_EQ(nowhere.FinalLog(), nullptr);
    testing::internal::CaptureStdout();
    // The result is kept as a reference so that its address can be compared; a copy would have
    // another address.
    KVATUTransLog& result = nowhere << KVATI_TRADE_SETTINGS_DESC{3, 2};
    // Fetching the text also ends the capture, so it must happen once for the call above, whatever
    // the outcome.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Returning the same object is what lets further writes be chained, even when nothing is being
    // logged.
    EXPECT_EQ(&result, &nowhere);
}

}  // namespace
