/*
 * Turns the library's descriptors into labelled text for streams and for the transaction log. A
 * stream operator calls Print, which builds a Lines object at the standard indent and runs the
 * printer of that descriptor; the printer emits a line per member, and the Write overload chosen
 * by the value's type or wrapper formats it inside a FormatScope. Printers call each other for
 * nested parts and pass the same Lines on. The log operators go through IntoRecord, which streams
 * into the final log with these same operators, so both outputs have one layout.
 */
#include "engine/descriptor_printers.h"

#include "protocol/core/field_interpreter.h"
#include "protocol/core/name_map.h"

#include <cstdio>

using NameMap = KVATPNameMap;

// The indent that Print gives to a printer. PrintOrderInfo writes it twice before its note on
// missing data, so changing it moves those notes as well.
const char* const KVATIUtil::indent = "\t\t";

// The zone is the caller's choice: the Time wrapper below passes gmt, so the times it prints do
// not depend on the machine's zone.
KVATUString KVATIUtil::PrintTimeAsString(int32_t seconds, KVATUTime::Zone_e zone)
{
    return KVATUTime(seconds).AsString(KVATUTime::dateAndTime, zone, false);
}

// Splits a decimal-packed time into hours, minutes, seconds and hundredths. 9304512 gives 9, 30,
// 45 and 12, printed as "09:30:45.12"; the precision in "%2.2u" supplies the leading zero. Ranges
// are not checked, and zero prints as "00:00:00.00".
KVATUString KVATIUtil::PrintCFTime(unsigned int packed)
{
    KVATUString text;
    OMBXFormatString(text, "%2.2u:%2.2u:%2.2u.%2.2u", packed / 1000000u,
                     (packed % 1000000u) / 10000u, (packed % 10000u) / 100u, packed % 100u);
    return text;
}

// The packed form is year, month, day, but the text puts the month first: 20240315 gives 3, 15 and
// 2024, printed as "03/15/2024". A zero date is not treated as absent and prints as "00/00/0000".
KVATUString KVATIUtil::PrintCFDate(unsigned int packed)
{
    KVATUString text;
    OMBXFormatString(text, "%2.2u/%2.2u/%4.4u", (packed % 10000u) / 100u, packed % 100u,
                     packed / 10000u);
    return text;
}

// Accepts 1 to 18, both ends included; zero is not an action.
bool KVATIUtil::IsValidActionType(unsigned char action)
{
    return action >= 1 && action <= 18;
}

// Any non-zero byte means included, so 2 counts the same as 1.
bool KVATIUtil::IsEnergyHolidayIncluded(unsigned char flag)
{
    return flag != 0;
}

bool KVATIUtil::IsValidServiceType(unsigned char type)
{
    return type == 1 || type == 2;
}

// Statuses use the same two values as types, 1 and 2. Widening IsValidServiceType therefore widens
// this check too.
bool KVATIUtil::IsValidServiceTypeStatus(unsigned char status)
{
    return IsValidServiceType(status);
}

namespace {

// Typed wrappers that choose how a value is written.
struct Char {
    // Taken as unsigned so that bytes from 0x80 up compare as large values in Write and are not
    // mistaken for negative ones.
    unsigned char c;
};
struct Time {
    int32_t seconds;
};
struct Date {
    // Year, month and day as decimal digits, such as 20240315, the form PrintCFDate takes apart.
    uint32_t packed;
};
struct Clock {
    // Hours, minutes, seconds and hundredths as decimal digits, two each, the form PrintCFTime
    // takes apart.
    uint32_t packed;
};
struct Hex {
    uint32_t value;
};
struct Bytes {
    // Not a C string: length alone says where the data ends, and zero bytes inside it are printed
    // like others.
    const char* data;
    unsigned int length;
};
// A code followed by its name: "5 : name".
struct Coded {
    uint32_t code;
    // Streamed as it is, without GetPrintString, so it must not be null.
    const char* name;
};
// A field value read as its wire type; concealed values print as nothing.
struct FieldValue {
    unsigned int type;
    // A reference to the descriptor's own value, so a FieldValue must not outlive the descriptor.
    // The printers build it as a temporary inside one call.
    const KVATI_FIELD_VALUE& value;
    bool concealed;
};

// Writes each value in the default form and puts the caller's format back.
class FormatScope {
public:
    // The caller's settings are saved in the initialiser list, before the body changes them. All
    // the flags are replaced at once, so a caller that left the stream in hex still gets decimal
    // numbers here.
    explicit FormatScope(std::ostream& os)
        : m_os(os), m_flags(os.flags()), m_precision(os.precision()), m_fill(os.fill())
    {
        os.flags(std::ios_base::dec | std::ios_base::skipws);
        // Six significant digits: a price of 99.015625 is written as 99.0156, and an amount of
        // 1000000 held in a double as 1e+06.
        os.precision(6);
        os.fill(' ');
        // A width left over from the caller would pad the first value. It is not put back
        // afterwards, since stream insertions reset the width themselves.
        os.width(0);
    }
    // Running in the destructor restores the caller's format on early returns and exceptions too.
    ~FormatScope()
    {
        m_os.flags(m_flags);
        m_os.precision(m_precision);
        m_os.fill(m_fill);
    }
    // A copy would restore the same stream a second time, possibly after the caller had changed
    // its format again.
    FormatScope(const FormatScope&) = delete;
    FormatScope& operator=(const FormatScope&) = delete;

private:
    std::ostream& m_os;
    std::ios_base::fmtflags m_flags;
    std::streamsize m_precision;
    char m_fill;
};

// C strings go through GetPrintString, unlike the KVATUString overload below, which streams its
// text directly. Map names returned as const char* take this path too.
void Write(std::ostream& os, const char* text)
{
    os << NameMap::GetPrintString(text);
}
void Write(std::ostream& os, const KVATUString& text)
{
    os << text;
}
void Write(std::ostream& os, uint32_t value)
{
    os << value;
}
void Write(std::ostream& os, int32_t value)
{
    os << value;
}
void Write(std::ostream& os, double value)
{
    os << value;
}
// A control byte (the side codes are small numbers, a zeroed member is NUL)
// would corrupt the text of the log: it is written as its number.
void Write(std::ostream& os, Char value)
{
    // 0x20 to 0x7E are written as characters, the rest as decimal numbers: 'B' prints B, 0 prints
    // 0, 0x7F prints 127. The character '1' and the code 1 look the same in the output.
    if (value.c >= 0x20 && value.c < 0x7F)
        os << static_cast<char>(value.c);
    else
        os << static_cast<unsigned int>(value.c);
}
void Write(std::ostream& os, Time value)
{
    os << KVATIUtil::PrintTimeAsString(value.seconds, KVATUTime::gmt);
}
void Write(std::ostream& os, Date value)
{
    os << KVATIUtil::PrintCFDate(value.packed);
}
void Write(std::ostream& os, Clock value)
{
    os << KVATIUtil::PrintCFTime(value.packed);
}
void Write(std::ostream& os, Hex value)
{
    // Eight digits and the terminator are the most a 32-bit value needs, so 16 bytes are enough.
    // No prefix is written; the labels that use Hex end in "[0x".
    char text[16];
    std::snprintf(text, sizeof text, "%x", value.value);
    os << text;
}
void Write(std::ostream& os, Bytes value)
{
    // Null data with a length is reported in words. Null data with length zero skips this test and
    // the loop as well, and prints nothing.
    if (value.data == nullptr && value.length != 0) {
        os << NameMap::sm_szNotSpecified;
        return;
    }
    static const char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < value.length; ++i) {
        // The conversion to unsigned char must come before the shift: where char is signed, 0xAB
        // would be negative and index in front of the table. As 171 it gives digits[10] and
        // digits[11], "ab".
        unsigned char byte = static_cast<unsigned char>(value.data[i]);
        os << digits[byte >> 4] << digits[byte & 0x0F];
    }
}
void Write(std::ostream& os, Coded value)
{
    os << value.code << " : " << value.name;
}
void Write(std::ostream& os, const FieldValue& field)
{
    // The caller has already written the label and still writes the closing bracket, so a
    // concealed field shows as an empty pair of brackets.
    if (field.concealed)
        return;
    const KVATI_FIELD_VALUE& v = field.value;
    // The type says which member of the value holds data, so type and value must come from the
    // same field. An unknown type reaches the default and reads no member at all.
    switch (field.type) {
    // Single-byte integers are shown through Char, so a value of 65 appears as A while 5 appears
    // as 5.
    case 1: Write(os, Char{static_cast<unsigned char>(v.i8)}); break;
    case 2: Write(os, Char{v.u8}); break;
    case 3: Write(os, static_cast<int32_t>(v.i16)); break;
    case 4: Write(os, static_cast<uint32_t>(v.u16)); break;
    case 5: Write(os, v.i32); break;
    case 6: Write(os, v.u32); break;
    // This type is printed in local time, unlike the Time wrapper, which uses gmt; the same
    // seconds can therefore read differently in a field value and in an order line.
    case 7: os << KVATUTime(v.i32).AsString(KVATUTime::dateAndTime, KVATUTime::local, false); break;
    case 8: Write(os, v.str); break;
    // The text member takes the const char* overload and with it GetPrintString.
    case 9:
    // Both types share the buffer member and print as hex digits followed by the size: the bytes
    // 01 ff give "01ff(2 bytes)".
    case 12:
        Write(os, Bytes{v.buffer.data, v.buffer.len});
        os << '(' << v.buffer.len << " bytes)";
        break;
    case 10:
    case 11: Write(os, v.d); break;
    case 13: Write(os, Date{v.u32}); break;
    case 14: Write(os, Clock{v.u32}); break;
    // The "] [" closes the bracket opened by the label and opens a second one, which the caller's
    // end text closes. Three fields in two bytes 0a 0b give "[fields 3] [0a0b(2 bytes)]".
    case 15:
        os << "fields " << v.stream.numFields << "] [";
        Write(os, Bytes{v.stream.data, v.stream.len});
        os << '(' << v.stream.len << " bytes)";
        break;
    default: os << "type not supported"; break;
    }
}

// A value map over a narrower argument than the member holds: a value that
// does not fit is unknown rather than a different, truncated value.
template <typename T>
const char* Name(const char* (*map)(T), uint32_t value)
{
    // T comes from the map's signature, and the expression yields its largest value: for an 8-bit
    // unsigned T, ~T(0) is -1 after promotion, cast back to 255. A value of 259 is then unknown;
    // cast straight to T it would have become 3 and taken that name.
    if (value > static_cast<uint32_t>(static_cast<T>(~T(0))))
        return NameMap::sm_szUnknown;
    return map(static_cast<T>(value));
}

// Writes the lines of one printer at one indent.
class Lines {
public:
    // Holds a reference to the stream and the bare indent pointer, copying neither, so both must
    // outlive the object. The callers pass string literals or KVATIUtil::indent.
    Lines(std::ostream& os, const char* indent) : m_os(os), m_indent(indent) {}

    // Labels bring their own opening bracket and the default end text closes it. Callers pass
    // another end to keep the text line open, as the order group does with "]".
    template <class V>
    void operator()(const char* label, const V& value, const char* end = "]\n")
    {
        m_os << m_indent << label;
        {
            // The inner block ends the scope before the end text is written, so the caller's
            // format is back as soon as the value is out.
            FormatScope scope(m_os);
            Write(m_os, value);
        }
        m_os << end;
    }
    // The line of a text that is set (not null).
    void IfSet(const char* label, const char* text)
    {
        // Just null is skipped: an empty but non-null text still gets its line.
        if (text != nullptr)
            (*this)(label, text);
    }
    // A line of its own, with the indent.
    void Text(const char* text) { m_os << m_indent << text; }

    // Lets a printer write to the stream directly or build a second Lines with another indent over
    // the same stream. Numbers written this way bypass FormatScope unless the printer opens one
    // itself.
    std::ostream& os() const { return m_os; }
    const char* indent() const { return m_indent; }

private:
    std::ostream& m_os;
    const char* m_indent;
};

void PrintTradeSettings(Lines& out, const KVATI_TRADE_SETTINGS_DESC& s)
{
    out("Retain Rule\t\t[", NameMap::RetainRuleToString(s.retainRule));
    out("Priority Follow Rule\t[", NameMap::PriorityFollowRuleToString(s.priorityFollowRule));
}

// The first line has no indent because PrintOrder calls this with an opened "PI Benefit" line that
// it continues. The other two lines use the caller's indent.
void PrintPIBenefit(Lines& out, const KVATI_PI_BENEFIT_DESC& b)
{
    Lines first(out.os(), "");
    first("PI Benefit Straight [", b.straight);
    out("PI Benefit Held     [", b.held);
    out("Better Filled       [", b.betterFilled);
}

void PrintBlockTrade(Lines& out, const KVATI_BLOCK_TRADE_DESC& t)
{
    out("Execution Time\t[", Time{t.executionTime});
    out("Buy Short Code\t[", t.buyShortCode);
    out("Buy Clearing Member\t[", t.buyClearingMember);
    out("Buy CTI Code\t[", t.buyCtiCode);
    out("Sell Short Code\t[", t.sellShortCode);
    out("Sell Clearing Number\t[", t.sellClearingNumber);
    out("Sell CTI Code\t[", t.sellCtiCode);
}

// The type goes through Name, so a code too large for the map's argument is shown as unknown and
// not as the name of its low bits.
void PrintExtProperty(Lines& out, const KVATI_EXT_PROPERTY_DESC& p)
{
    out("Property Id\t[", p.propertyId);
    out("Property Type\t[", Name(&NameMap::FieldTypeToString, p.propertyType));
}

// The count is signed: a negative one is printed as it stands, and the loop then does not run. It
// is written before the null test, so a count without an array stays visible.
void PrintExtProperties(Lines& out, int32_t count, const KVATI_EXT_PROPERTY_DESC* properties)
{
    out("Num Properties\t\t[", count);
    if (properties == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        PrintExtProperty(out, properties[i]);
}

void PrintEnergyTrade(Lines& out, const KVATI_ENERGY_TRADE_DESC& t)
{
    out("Location\t\t[", t.location);
    out("Commodity Code\t\t[", t.commodity);
    out("Settlement Type\t\t[", NameMap::EnergySettlementTypeToString(t.energySettlementType));
    out("Index type\t\t[", t.indexType);
    // Prints the number next to its name, which keeps a code identifiable even if the map has no
    // proper name for it.
    out("Index Type ID\t[", Coded{t.indexTypeId, NameMap::EnergyIndexTypeToString(t.indexTypeId)});
    out("Duration Hours\t\t[", t.durationHours);
    out("Duration Days\t\t[", t.durationDays);
    out("Flow Hour Begin\t[", static_cast<uint32_t>(t.flowHourBegin));
    out("Flow Hour End\t[", static_cast<uint32_t>(t.flowHourEnd));
    out("Counterparty Name\t[", t.energyCounterpartyName);
    out("Counterparty Id\t\t[", t.energyCounterpartyId);
    out("Contact Name\t\t[", t.energyContactName);
    out("Contact Name Id\t\t[", t.contactNameId);
    out("Contact Telephone\t[", t.energyContactTelNo);
    out("Start Calendar Date\t[", Date{t.startCalendarDate});
    out("End Calendar Date\t[", Date{t.endCalendarDate});
    out("Contract Type\t[", NameMap::EnergyContractTypeToString(t.contractType));
    out("Trader Id\t[", t.energyTraderId);
    out("Trader Name\t[", t.traderName);
    out("Counterparty Trader Id\t\t[", t.counterpartyTraderId);
    out("Counterparty Trader Name\t[", t.counterpartyTraderName);
    out("Point Name\t\t[", t.pointName);
    out("Point Number\t\t[", t.pointNumber);
    out("Total Quantity\t[", t.totalQuantity);
    out("Quantity Unit\t[", NameMap::EnergyQuantityUnitToString(t.quantityUnit));
    out("Currency\t[", t.currency);
    out("Price Type\t[", NameMap::EnergyPriceTypeToString(t.energyPriceType));
    out("Index Name\t[", t.indexName);
    out("Load Profile\t[", t.loadProfile);
    out("Holiday Included\t[",
        KVATIUtil::IsEnergyHolidayIncluded(t.holidayIncluded) ? "Yes" : "No");
    out("Product Period\t[", NameMap::EnergyProductPeriodToString(t.productPeriod));
    out("Short Location\t[", t.shortLocation);
    out("Short Index Name\t[", t.shortIndexName);
    out("Time Zone\t\t[", t.timeZone);
    out("Price Mechanism\t[", t.priceMechanism);
    // The second index is optional. Its id is left out when zero and its texts when null, so
    // trades with one index end at the price mechanism.
    if (t.indexTypeId2 != 0)
        out("Index Type ID 2\t[",
            Coded{t.indexTypeId2, NameMap::EnergyIndexTypeToString(t.indexTypeId2)});
    out.IfSet("Index Type 2\t[", t.indexType2);
    out.IfSet("Index Name 2\t[", t.indexName2);
    out.IfSet("Short Index Name 2\t[", t.shortIndexName2);
}

void PrintFXTrade(Lines& out, const KVATI_FX_TRADE_DESC& t)
{
    out("Product Type\t[", Name(&NameMap::FXProductTypeToString, t.productType));
    out("Deal Type\t[", Name(&NameMap::FXDealTypeToString, t.dealType));
    out("Contract Date\t[", Date{t.contractDate});
    out("Delivery Date\t[", Date{t.deliveryDate});
    out("Leg Type\t[", NameMap::FXLegTypeToString(t.legType));
    out("Cutoff Time\t[", Clock{t.cutoffTime});
    out("Cutoff Time Region\t", t.cutoffTimeRegion);
    out("Expiry Date\t[", Date{t.expiryDate});
    // Ends in a tab in place of a newline, so the receiving agent follows on the same text line,
    // after its own indent.
    out("Reference Price\t[", t.referencePrice, "]\t");
    out("Receiving Agent\t[", t.receivingAgent);
    out("Beneficiary\t[", t.beneficiary);
    out("Beneficiary Account\t[", t.beneficiaryAccount);
    out("Buy Currency\t[", t.buyCurrency);
    out("Buy Amount\t[", t.buyAmount);
    out("Sell Currency\t[", t.sellCurrency);
    out("Sell Amount\t[", t.sellAmount);
    out("Forward Rate\t", t.forwardRate);
    out("Settlement Currency\t[", t.currencySettlement);
    out("Fixing Date\t[", Date{t.fixingDate});
    out("Fixing Source\t[", t.fixingSource);
    out("Hedge Type\t[", NameMap::FXOptionHedgeTypeToString(t.hedgeType));
    out("Hedge Id\t[", t.hedgeId);
    out("Brokerage Currency\t[", t.brokerageCurrency);
}

// The common FX part is a member by value and is printed first with the same Lines, so a line
// added to PrintFXTrade shows up in option trades too.
void PrintFXOptionTrade(Lines& out, const KVATI_FX_OPTION_TRADE_DESC& t)
{
    PrintFXTrade(out, t.fxTrade);
    out("Exercise Style\t[", NameMap::FXExerciseTypeToString(t.exerciseStyle));
    out("Option Class\t[", NameMap::FXOptionClassToString(t.optionClass));
    out("Option Style\t[", NameMap::FXOptionStyleToString(t.optionStyle));
    out("Option Strategy\t[", NameMap::FXStrategyTypeToString(t.optionStrategy));
    out("Delivery Terms\t[", NameMap::FXDeliveryTermsToString(t.deliveryTerms));
    out("Low Trigger\t[", t.lowTrigger);
    out("High Trigger\t[", t.highTrigger);
    out("Low Trigger Basis\t[", NameMap::FXAmountMethodToString(t.lowTriggerBasis));
    out("High Trigger Basis\t[", NameMap::FXAmountMethodToString(t.highTriggerBasis));
    out("Low Trigger Rebate\t[", t.lowTriggerRebate);
    out("High Trigger Rebate\t[", t.highTriggerRebate);
    out("Trigger Agent\t[", t.triggerAgent);
    out("Put Call Indicator\t[", NameMap::FXPutCallIndicatorToString(t.putCallIndicator));
    out("Strike Prices\t[", t.strikePrice);
    out("Strike Basis\t[", NameMap::FXAmountMethodToString(t.strikeBasis));
    out("Premium Currency\t[", t.premiumCurrency);
    // Kept open with a tab so that the quote and its basis share one text line.
    out("Premium Quote\t[", t.premiumQuote, "]\t");
    out("Premium Quote Basis\t[", NameMap::FXAmountMethodToString(t.premiumQuoteBasis));
    out("Premium Amount\t[", t.premiumAmount);
    out("Volatility\t[", t.volatility);
    out("Spot Rate\t[", t.spotRate);
    out("Swap Points\t[", t.swapPoints);
    out("Deposit Rate Currency 1\t[", t.depositRateCurrency1);
    out("Deposit Rate Currency 2\t[", t.depositRateCurrency2);
    out("Delta\t[", t.delta);
}

void PrintTSwap(Lines& out, const KVATI_TSWAP_DESC& t)
{
    out("Selected TSWAP ratio\t[", t.tswapRatio);
    out("Selected lock price\t[", t.lockPrice);
    out("Prevailing TSWAP ratio\t[", t.currentTswapRatio);
    out("Prevailing lock price\t[", t.currentLockPrice);
}

void PrintRQBXOrder(Lines& out, const KVATI_RQBX_ORDER_DESC& o)
{
    out("All-in-price\t[", o.allInPrice);
    out("Accrued Interest[", o.accruedInterest);
    out("Repo Price Adjustment[", o.repoPriceAdjustment);
}

// The dates are written as plain values here, while PrintOmbxRepo unpacks its dates with the Date
// wrapper; the two descriptors need different handling in spite of the equal labels.
void PrintBellamRepo(Lines& out, const KVATI_BELLAM_REPO_DESC& r)
{
    out.IfSet("Annotation\t\t[", r.annotation);
    out("Start date\t\t[", r.startDate);
    out("End date\t\t[", r.endDate);
    out("Rights of subsitution\t[", r.rightsOfSubstitution);
    out("Attributes\t\t[", NameMap::DDRepoAttributesToString(r.attributes, false));
}

void PrintOmbxRepo(Lines& out, const KVATI_OMBX_REPO_DESC& r)
{
    out("Ombrix instrument name\t[", r.collateral);
    out("Properties bit-mask\t[", NameMap::RepoPropertiesToString(r.properties, false));
    out("Start date\t\t[", Date{r.startDate});
    out("End date\t\t[", Date{r.endDate});
}

// The first four lines match those of PrintOmbxRepo, written out again because the trade is a
// separate struct; a label changed in one has to be changed in the other to keep them alike.
void PrintOmbxRepoTrade(Lines& out, const KVATI_OMBX_REPO_TRADE_DESC& t)
{
    out("Ombrix instrument name\t[", t.collateral);
    out("Properties bit-mask\t[", NameMap::RepoPropertiesToString(t.properties, false));
    out("Start date\t\t[", Date{t.startDate});
    out("End date\t\t[", Date{t.endDate});
    out("All-in-price\t\t[", t.allInPrice);
    out("Collateral Id type\t[", static_cast<uint32_t>(t.collateralIdType));
    out("Collateral Instrunment\t[", t.collateralId);
    out("Notional amount\t\t[", t.notionalAmount);
}

void PrintCDSTrade(Lines& out, const KVATI_CDS_TRADE_DESC& t)
{
    out("Trade Date\t[", Date{t.tradeDate});
    out("Currency\t[", t.currency);
    out("CDS Product Type\t[", NameMap::CdsProductTypeToString(t.cdsProductType));
    out("CDS Confirmation Type\t[", NameMap::CdsConfirmTypeToString(t.isdaConfirmationType));
    out("Start Date\t[", Date{t.startDate});
    out("End Date\t[", Date{t.endDate});
    out("First Payment Date\t[", Date{t.firstPaymentDate});
    out("Ref Entity\t[", t.refEntity);
    out("Ref Entity Red ID\t[", t.refEntityRedId);
    out("Ref Obligation Red Pair Id\t[", t.refObligationRedPairId);
    out("Ref Obligation Isin\t[", t.refObligationIsin);
    out("Ref Obligation Cusip\t[", t.refObligationCusip);
    out("Credit Restructuring Event\t[",
        NameMap::CreditRestructureEventToString(t.restructuringCreditEvent));
    out("Payment Frequency Period\t[", static_cast<uint32_t>(t.paymentFrequencyPeriod));
    // The unit is a character code: 'M' prints as M, and an unset zero byte prints as 0 instead of
    // putting a NUL into the text.
    out("Payment Frequency Unit\t[", Char{t.paymentFrequencyUnit});
    out("Brokerage Currency\t[", t.brokerageCurrency);
    out("Brokerage Amount\t[", t.brokerageAmount);
    out("First Payment Currency\t[", t.firstPaymentCurrency);
    out("First Payment\t[", t.firstPayment);
    out("First Payer\t[", t.firstPayer);
}

// The reference and strike prices come first, and the option's end date is a packed date like
// those of PrintCDSTrade.
void PrintCDSIndexOptionTrade(Lines& out, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& t)
{
    out("Reference Price\t[", t.referencePrice);
    out("Strike price\t[", t.strikePrice);
    out("CDS Strategy Type\t[", NameMap::CdsStrategyTypeToString(t.cdsStrategyType));
    out("Option End Date\t[", Date{t.optionEndDate});
    out("Underlying Security\t[", t.underlying);
    out("Ref Entity Red ID\t[", t.refEntityRedId);
    out("Brokerage Currency\t[", t.brokerageCurrency);
    out("Brokerage Amount\t[", t.brokerageAmount);
}

void PrintCDSIndexTrancheTrade(Lines& out, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& t)
{
    out("Reference Price\t[", t.referencePrice);
    out("Underlying Security\t[", t.underlying);
    out("Ref Entity Red ID\t[", t.refEntityRedId);
    out("Tranche Id\t[", t.trancheId);
    out("Brokerage Currency\t[", t.brokerageCurrency);
    out("Brokerage Amount\t[", t.brokerageAmount);
}

// The order information of an order or a market: the heading, then the
// printer of its type; a type without its struct says so.
void PrintOrderInfo(Lines& out, uint32_t type, const void* info, const char* heading,
                    const char* missing)
{
    // No info and type 0 is the normal case of an order without extra data and prints nothing. No
    // info with a type set is reported with the caller's text, at twice the indent.
    if (info == nullptr) {
        if (type != 0)
            out.os() << out.indent() << out.indent() << missing;
        return;
    }
    out.Text(heading);
    // The type alone decides how the untyped pointer is read, so both must come from the same
    // descriptor and agree; otherwise the memory would be read as another struct.
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE:
        PrintBlockTrade(out, *static_cast<const KVATI_BLOCK_TRADE_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES: {
        // This struct is a count and an array rather than lines of its own, so its members go
        // straight to PrintExtProperties, which copes with a null array.
        const auto& ext = *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(info);
        PrintExtProperties(out, ext.numProperties, ext.properties);
        break;
    }
    case KVATI_ORDER_INFO_ENERGY_TRADE:
        PrintEnergyTrade(out, *static_cast<const KVATI_ENERGY_TRADE_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_FX_TRADE:
        PrintFXTrade(out, *static_cast<const KVATI_FX_TRADE_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_TREASURY_SWAP:
        PrintTSwap(out, *static_cast<const KVATI_TSWAP_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_RQBX_ORDER:
        PrintRQBXOrder(out, *static_cast<const KVATI_RQBX_ORDER_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_FX_OPTION_TRADE:
        PrintFXOptionTrade(out, *static_cast<const KVATI_FX_OPTION_TRADE_DESC*>(info));
        break;
    // A type without a case leaves just the heading. The Bellam repo is one of them;
    // PrintDealingOrderInfo is where it is handled.
    default: break;
    }
}

// The user data lines of orders and markets, each when it has bytes.
void PrintUserData(Lines& out, const char* userData, uint16_t userLength, const char* appData,
                   uint16_t appLength)
{
    // The length decides, not the pointer: a length with a null pointer still gets a line, in
    // which the Bytes overload writes the not-specified text.
    if (userLength != 0)
        out("User Data\t[", Bytes{userData, userLength});
    if (appLength != 0)
        out("App User Data\t[", Bytes{appData, appLength});
}

// Prints an order in a fixed line order, ending with the type-specific information. Most members
// get a line even when zero or unset; those tested here or sent through IfSet leave a line out
// when they hold nothing.
void PrintOrder(Lines& out, const KVATI_ORDER_DESC& o)
{
    out("Trade Instrument\t[", o.instrument);
    out("Price\t\t[", o.price);
    out("Size\t\t[", o.size);
    out("Indicator\t[", Char{o.indicator});
    out("Preferences\t[", NameMap::OrderPreferenceToString(o.preferences, false));
    out("Preferences2\t[", NameMap::OrderPreference2ToString(o.preferences2, false));
    out("Reserve Min Size\t[", o.reserveMinSize);
    out("Reserve Max Size\t[", o.reserveMaxSize);
    out("Reserve Initial Size\t[", o.reserveInitialSize);
    out("Execution Price\t[", o.executionPrice);
    out("Trade Id\t[", o.tradeId);
    out("Trade Size\t[", o.tradeSize);
    out("Trade Time\t[", Time{o.tradeTime});
    out("Trade Side\t[", Char{o.tradeSide});
    out("Trade Price\t[", o.tradePrice);
    out("Trade Settlement\t[", Time{o.tradeSettlement});
    // Two date forms meet in this printer: the trade settlement above is in seconds and uses Time,
    // the settlement date is packed and uses Date. Swapping the wrappers would compile and print
    // nonsense.
    out("Settlement Date\t[", Date{o.settlementDate});
    out("Trade Reference\t[", o.tradeReference);
    out("Trade Confirm Operation\t[",
        NameMap::TradeConfirmOperationToString(o.tradeConfirmOperation));
    out("Trade Version\t[", o.tradeVersion);
    out("Leg Id\t\t[", o.legId);
    out("Leg Count\t[", o.legCount);
    out("Id\t\t[", o.id);
    // Zero means no creation time. Without the test it would be formatted as a real time at the
    // start of the KVATUTime count.
    if (o.creationTime != 0)
        out("Creation Time\t[", Time{o.creationTime});
    PrintUserData(out, o.userData, o.userDataLength, o.appUserData, o.appUserDataLength);
    out("User Name\t[", o.userName);
    out.IfSet("Originator\t[", o.originatorName);
    out.IfSet("Allocation info\t[", o.allocationInfo);
    out.IfSet("Requestor\t[", o.requestorName);
    out("Short Code\t[", o.shortCode);
    out("To Price\t[", o.toPrice);
    out("Alt Price 1\t[", o.altPrice1);
    out("Alt Price 2\t[", o.altPrice2);
    out("Request Id\t[", o.requestId);
    out("Trade Repo End Date\t[", Time{o.repoEndDate});
    out("Instrument Id Type\t[", NameMap::InstrumentIdTypeToString(o.instrumentIdType));
    out("Instrument Id\t[", o.instrumentId);
    out("Trade Comments\t[", o.tradeComments);
    out("Trade Info Type\t[", NameMap::TradeInfoTypeToString(o.tradeInfoType));
    out("Trade Info\t[", o.tradeInfo);
    out("Settlement Type\t[", NameMap::SettlementTypeToString(o.settlementType));
    out("Counterparty Name\t[", o.counterpartyName);
    out("Counterparty Id\t[", o.counterpartyId);
    out("Contact Name\t[", o.contactName);
    out("Contact Tele Number\t[", o.contactTelNo);
    out("Rejection Id\t[", o.rejectionId);
    out("Trading System Id\t[", o.tradingSystemId);
    out("Settlement Method\t[", o.settlementMethod);
    out("Brokerage\t[", o.brokerage);
    out("Payment Date\t[", Time{o.paymentDate});
    out("Instrument Properties\t[", NameMap::InstrumentPropertiesToString(o.instProperties, false));
    out("Trade Properties\t[", NameMap::TradePropertiesToString(o.tradeProperties, false));
    out("Price Improvement\t[", NameMap::PriceImprovementLevelToString(o.priceImprovement));
    out("Asset Swap Level\t[", o.assetSwapLevel);
    out("Yield\t\t[", o.yield);
    out("Bic Code\t\t[", o.bicCode);
    out("Contra Trade Reference\t\t[", o.contraTradeReference);
    out("First Payer DTCC Id\t\t[", o.firstPayerDtccId);
    out("Buyer DTCC Id\t\t[", o.buyerDtccId);
    out("Seller DTCC Id\t\t[", o.sellerDtccId);
    out("Broker DTCC Id\t\t[", o.brokerDtccId);
    // The line is opened by hand so that PrintPIBenefit can continue it. Each benefit line closes
    // its own bracket, and the last statement closes the outer one on a line of its own.
    if (o.piBenefit != nullptr) {
        out.Text("PI Benefit\t\t[");
        PrintPIBenefit(out, *o.piBenefit);
        out.os() << "]\n";
    }
    // These labels carry their own indent.
    Lines own(out.os(), "");
    own("\t\tPricing Method\t\t[", NameMap::PricingMethodToString(o.pricingMethod));
    own("\t\tDeal Structure\t\t[", NameMap::DealStructureToString(o.dealStructure));
    own("\t\tTrade Type\t\t[", NameMap::TradeTypeToString(o.tradeType));
    // The type is named even when it is zero, so the reader can tell an order without information
    // from one whose information is missing.
    out("Order Info Type\t[", NameMap::OrderInfoTypeToString(o.orderInfoType));
    PrintOrderInfo(out, o.orderInfoType, o.orderInfo, "Order Info:\n",
                   "*** order info is missing ***\n");
}

// Follows the layout of PrintOrder for the members the two share, but more of its name lines are
// optional. A market uses "Market Info" texts with the same PrintOrderInfo, so a new information
// type added there serves both.
void PrintMarket(Lines& out, const KVATI_MARKET_DESC& m)
{
    out("Trade Instrument\t[", m.instrument);
    out("Price\t\t[", m.price);
    out("Size\t\t[", m.size);
    out("Side\t\t[", Char{m.side});
    out("Preferences\t[", NameMap::OrderPreferenceToString(m.preferences, false));
    out("Preferences2\t[", NameMap::OrderPreference2ToString(m.preferences2, false));
    out("Reserve Min Size\t[", m.reserveMinSize);
    out("Reserve Max Size\t[", m.reserveMaxSize);
    out("Reserve Initial Size\t[", m.reserveInitialSize);
    out("Execution Price\t[", m.executionPrice);
    out("Trade Id\t[", m.tradeId);
    out("Trade Size\t[", m.tradeSize);
    out("Trade Time\t[", Time{m.tradeTime});
    out("Id\t\t[", m.id);
    if (m.creationTime != 0)
        out("Creation Time\t[", Time{m.creationTime});
    out("Subsystem\t[", m.subsystem);
    PrintUserData(out, m.userData, m.userDataLength, m.appUserData, m.appUserDataLength);
    out.IfSet("User Name\t[", m.userName);
    out.IfSet("Originator\t[", m.originatorName);
    out.IfSet("Allocation info\t[", m.allocationInfo);
    out.IfSet("Requestor\t[", m.requestorName);
    out("Short Code\t[", m.shortCode);
    out("Request Id\t[", m.requestId);
    out("Trading System Id\t[", m.tradingSystemId);
    // Written as the member's plain value, whereas PrintOrder looks up a name for its price
    // improvement level.
    out("Price Improvement\t[", m.priceImprovement);
    out("Market Info Type\t[", NameMap::OrderInfoTypeToString(m.marketInfoType));
    PrintOrderInfo(out, m.marketInfoType, m.marketInfo, "Market Info:\n",
                   "*** market info is missing ***\n");
    out.IfSet("User Name\t[", m.userName);
    out.IfSet("Trade Reference\t[", m.tradeReference);
}

// Takes the stream and not a Lines, since the caller's indent would come on top of the tabs in the
// labels. PrintRequest and the stream operator both call it.
void PrintTextNotify(std::ostream& os, const KVATI_TEXTNOTIFY_DESC& t)
{
    // The labels carry their own indent.
    Lines out(os, "");
    out("\t\tSeverity\t\t[", NameMap::SeverityToString(t.severity));
    out("\t\tSend Time\t\t[", Time{t.sendTime});
    out.IfSet("\t\tSender\t\t[", t.sender);
    // The count is not printed, so a notification without a message array ends silently after the
    // severity, time and sender.
    if (t.messages == nullptr)
        return;
    for (uint32_t i = 0; i < t.messageCount; ++i)
        out("\t\tMessage\t\t\t[", t.messages[i]);
}

// The order information of a request or a quote: a treasury swap or a repo.
void PrintDealingOrderInfo(Lines& out, uint32_t type, const void* info)
{
    // Unlike PrintOrder, this leaves the type line out for type 0, so a request without order
    // information adds no text at all.
    if (type != 0)
        out("Order Info Type\t[", NameMap::OrderInfoTypeToString(type));
    if (info == nullptr) {
        if (type != 0)
            out.os() << out.indent() << out.indent() << "*** order info is missing ***\n";
        return;
    }
    out.Text("Order Info:\n");
    // Requests and quotes carry a treasury swap or a Bellam repo. Other types are reported in
    // words and the pointer is not read, since its struct would be unknown here.
    if (type == KVATI_ORDER_INFO_TREASURY_SWAP)
        PrintTSwap(out, *static_cast<const KVATI_TSWAP_DESC*>(info));
    else if (type == KVATI_ORDER_INFO_BELLAM_REPO)
        PrintBellamRepo(out, *static_cast<const KVATI_BELLAM_REPO_DESC*>(info));
    else
        out.Text("*** order info type not supported ***\n");
}

// What requests and quotes share from the owner on.
struct DealingTail {
    // PrintRequest and PrintQuote fill this struct by position, so the member order is part of its
    // contract: three texts, then three numbers. Exchanging two members of the same type would
    // still compile and print values under the wrong labels. The texts are borrowed from the
    // descriptor.
    const char* owner;
    const char* legalEntity;
    const char* legalEntityShortName;
    uint32_t ownerType;
    uint32_t counterpartyStateBid;
    uint32_t counterpartyStateAsk;
};

void PrintOwner(Lines& out, const DealingTail& t)
{
    out.IfSet("Owner\t\t[", t.owner);
    out.IfSet("Legal Entity\t[", t.legalEntity);
    out.IfSet("Legal Entity Short Name\t[", t.legalEntityShortName);
    // Owner type 3 is not known to the library: not worth a line.
    if (t.ownerType != 3)
        out("Owner Type\t[", NameMap::OwnerTypeToString(t.ownerType));
    // State 0 means nothing to report, for bid and ask separately, so one of the two lines can
    // appear without the other.
    if (t.counterpartyStateBid != 0)
        out("Counterparty State Bid\t[",
            NameMap::CounterPartyStateToString(t.counterpartyStateBid));
    if (t.counterpartyStateAsk != 0)
        out("Counterparty State Ask\t[",
            NameMap::CounterPartyStateToString(t.counterpartyStateAsk));
}

// Four parameters of the same type: the callers must keep the order user, requestor, originator,
// allocation, as the compiler cannot notice a swap. Null ones leave no line.
void PrintRequestor(Lines& out, const char* user, const char* requestor, const char* originator,
                    const char* allocation)
{
    out.IfSet("User\t\t[", user);
    out.IfSet("Requestor\t[", requestor);
    out.IfSet("Originator\t[", originator);
    out.IfSet("Allocation info\t[", allocation);
}

void PrintRequest(Lines& out, const KVATI_DD_REQUEST_DESC& r)
{
    out("Id\t\t[", r.id);
    out("Request Id\t[", r.requestId);
    if (r.creationTime != 0)
        out("Creation Time\t[", Time{r.creationTime});
    out("Instrument\t[", r.instrument);
    out("Preferences\t[", NameMap::RFQPreferenceToString(r.preferences, false));
    out("Size\t\t[", r.size);
    out("Minimum Size\t[", r.minSize);
    out("Price Ask\t[", r.askPrice);
    out("Price Bid\t[", r.bidPrice);
    out("Reserve Price Ask\t[", r.askReservePrice);
    out("Reserve Price Bid\t[", r.bidReservePrice);
    out("Minimum number of prices: [", r.minPrices);
    out("Time Limit (seconds)\t[", r.timeLimit);
    out("Time Remaining (seconds)\t[", Clock{r.timeRemaining});
    out("Action Type\t[", NameMap::OrderFlagToString(r.actionType));
    out("WEXA Spread\t[", r.wexaSpread);
    // The whole list sits on one text line, with the count in round brackets and a blank before
    // each entry; two entries x and y give "Counterparties (2)", a tab, then " x y". Zero entries
    // or a null array give no line.
    if (r.numCounterparties != 0 && r.counterparties != nullptr) {
        std::ostream& os = out.os();
        out.Text("Counterparties (");
        {
            // The count and the entries are written to the stream directly, so the format reset
            // that Lines does for its values has to be done here.
            FormatScope scope(os);
            os << r.numCounterparties << ")\t";
            for (uint32_t i = 0; i < r.numCounterparties; ++i)
                os << ' ' << r.counterparties[i];
        }
        os << '\n';
    }
    out.IfSet("Classification \t[", r.classification);
    // The braces fill DealingTail in its member order; see the rule there before moving an
    // argument.
    PrintOwner(out, {r.owner, r.legalEntity, r.legalEntityShortName, r.ownerType,
                     r.counterpartyStateBid, r.counterpartyStateAsk});
    // Stands between the owner and requestor lines and works on the raw stream, because its labels
    // bring their own indent.
    if (r.textNotify != nullptr)
        PrintTextNotify(out.os(), *r.textNotify);
    PrintRequestor(out, r.userName, r.requestorName, r.originatorName, r.allocationInfo);
    PrintDealingOrderInfo(out, r.orderInfoType, r.orderInfo);
}

// Shares its tail with PrintRequest: owner, requestor and order information come from the same
// helpers, so a change in those shows in both texts.
void PrintQuote(Lines& out, const KVATI_DD_QUOTE_DESC& q)
{
    out("Quote Id\t\t[", q.quoteId);
    out("Request Id\t[", q.requestId);
    if (q.creationTime != 0)
        out("Creation Time\t[", Time{q.creationTime});
    out("Instrument\t[", q.instrument);
    out("Preferences\t[", NameMap::RFQPreferenceToString(q.preferences, false));
    out("Size\t\t[", q.size);
    out("Price Ask\t[", q.askPrice);
    out("Price Bid\t[", q.bidPrice);
    out("Quote Spread\t[", q.spread);
    out("Time Limit (seconds)\t[", Clock{q.timeLimit});
    out("Time Remaining (seconds)\t[", Clock{q.timeRemaining});
    out("Action Type\t[", NameMap::OrderFlagToString(q.actionType));
    // This is the id of the request the quote belongs to and is separate from the quote's own
    // request id two groups above.
    out("Direct Deal Request Id\t[", q.rfqId);
    PrintOwner(out, {q.owner, q.legalEntity, q.legalEntityShortName, q.ownerType,
                     q.counterpartyStateBid, q.counterpartyStateAsk});
    PrintRequestor(out, q.userName, q.requestorName, q.originatorName, q.allocationInfo);
    PrintDealingOrderInfo(out, q.orderInfoType, q.orderInfo);
}

void PrintRank(Lines& out, const KVATI_DD_RANK_DESC& r)
{
    out("Instrument name\t\t[", r.instrumentName);
    out("Direct Dealing Request Id\t[", r.rfqId);
    out("Quote Id Matched Ask\t[", r.quoteIdMatchedAsk);
    out("Quote Id Matched Bid\t[", r.quoteIdMatchedBid);
    out("Countdown Time\t\t[", r.countdownTime);
    std::ostream& os = out.os();
    // The rank lines are put together by hand, four numbers to a line, so one scope covers the
    // rest of the function, including the early return.
    FormatScope scope(os);
    // Unlike other printers, a null array is reported here with the expected count, even when that
    // count is zero.
    if (r.ranks == nullptr) {
        os << out.indent() << "missing data struct. Expected " << r.numRanks << " quote ranks\n";
        return;
    }
    for (uint32_t i = 0; i < r.numRanks; ++i) {
        const KVATI_DD_QUOTE_RANK_DESC& q = r.ranks[i];
        os << out.indent() << "Quote id [" << q.quoteId << "]   rank sort [" << q.sortRank
           << "]  bid [" << q.bidRank << "]  ask [" << q.askRank << "]\n";
    }
}

void PrintInstrumentData(Lines& out, const KVATI_INSTRUMENT_DATA_DESC& d)
{
    out("Instrument Name\t[", d.name);
    out("Trading System Id\t\t[", d.tradingSystemId);
    out("Num Fields\t\t[", static_cast<uint32_t>(d.numFields));
    if (d.fields == nullptr)
        return;
    for (uint16_t i = 0; i < d.numFields; ++i) {
        const KVATI_FIELD_DESC& f = d.fields[i];
        out("Field id\t[0x", Hex{f.id});
        out("Field Type\t[", NameMap::FieldTypeToString(f.type));
        // Whether a value is concealed depends on the field id alone. The id and type lines above
        // are still written, so a log shows that the field was present without showing its
        // content.
        out("Field Value\t[", FieldValue{f.type, f.value, KVATPIsConcealedField(f.id)});
    }
}

void PrintCustomInstrument(Lines& out, const KVATI_CUSTOM_INSTRUMENT_DESC& c)
{
    out("Id\t\t\t[", c.id);
    out("Type\t\t[", NameMap::CustomInstrumentTypeToString(c.type));
    if (c.numAttributes != 0 && c.attributes != nullptr) {
        std::ostream& os = out.os();
        for (uint32_t i = 0; i < c.numAttributes; ++i) {
            const KVATI_CUSTOM_INST_ATTRIBUTE_DESC& a = c.attributes[i];
            // Made anew for each attribute, because the numbers in this line go to the stream
            // directly; the caller's format returns at the end of each pass.
            FormatScope scope(os);
            os << out.indent() << "Attribute " << i << "\t[" << a.attributeId << ':'
               << NameMap::CustomInstrumentAttributeIdToString(a.attributeId) << ':';
            // Custom attributes are not subject to concealment, so false is passed and the value
            // is written in full.
            Write(os, FieldValue{a.valueType, a.value, false});
            // A uint32 attribute holds a date, a strategy type or a tranche id.
            if (a.valueType == 6) {
                switch (a.attributeId) {
                case 1:
                case 6:
                case 7:
                case 8: os << ':' << KVATIUtil::PrintCFDate(a.value.u32); break;
                case 4: os << ':' << NameMap::CdsStrategyTypeToString(a.value.u32); break;
                case 9: os << ':' << NameMap::CDSTrancheIdToString(a.value.u32); break;
                default: break;
                }
            }
            os << "]\n";
        }
    }
    out.IfSet("Instrument\t[", c.instrument);
}

void PrintCustomInstDefinition(Lines& out, const KVATI_CUSTOM_INST_DEFINITION_DESC& d)
{
    out("Name\t\t[", d.name);
    out("Type\t\t[", NameMap::CustomInstrumentTypeToString(d.type));
    // The number of attributes is not printed, so a definition without an id array ends after its
    // name and type, whatever the count says.
    if (d.attributeIds == nullptr)
        return;
    std::ostream& os = out.os();
    // Opened once for the loop, since the index is written to the stream directly and would
    // otherwise follow the caller's number base.
    FormatScope scope(os);
    for (uint32_t i = 0; i < d.numAttributes; ++i)
        os << out.indent() << "Attribute " << i << "\t["
           << NameMap::CustomInstrumentAttributeIdToString(d.attributeIds[i]) << "]\n";
}

void PrintServiceList(Lines& out, const KVATI_SERVICE_LIST_DESC& l)
{
    out("Trading System Id\t[", l.tradingSystemId);
    out("Number of Services\t[", l.numServices);
    if (l.services == nullptr)
        return;
    // The entries sit one tab deeper, in this call only.
    Lines entry(out.os(), "\t\t\t");
    // Runs only with a non-null array, whose length must match numServices. Each entry ends in a
    // blank line.
    for (uint32_t i = 0; i < l.numServices; ++i) {
        const KVATI_SERVICE_DESC& s = l.services[i];
        entry("Type\t[", NameMap::ServiceTypeToString(s.serviceType));
        entry("Status\t[", NameMap::ServiceTypeStatusToString(s.status));
        entry("Text\t[", s.text);
        out.os() << '\n';
    }
}

void PrintTradingSessionInfo(Lines& out, const KVATI_TRADING_SESSION_INFO_DESC& i)
{
    out("Trading System id\t[", i.tradingSystemId);
    // The session's dates and times are packed numbers: a start time of 9300000 prints as
    // "09:30:00.00".
    out("Business Date\t\t[", Date{i.businessDate});
    out("Next Business Date\t[", Date{i.nextBusinessDate});
    out("Next Business Date 2\t[", Date{i.nextBusinessDate2});
    out("Session Start Date\t[", Date{i.sessionStartDate});
    out("Session Start Time\t[", Clock{i.sessionStartTime});
    out("Session End Date\t[", Date{i.sessionEndDate});
    out("Session End Time\t[", Clock{i.sessionEndTime});
    out("Session State\t\t[", NameMap::TradingSessionStateToString(i.sessionState));
}

void PrintComponentVersion(Lines& out, const KVATI_COMPONENT_VERSION_DESC& v)
{
    out("Name\t\t\t[", v.ident);
    out.IfSet("URL\t\t\t[", v.infoUrl);
    out.IfSet("Support URL\t\t[", v.supportUrl);
    out.IfSet("Support Text\t\t[", v.supportText);
    out.IfSet("Support SOS Text\t[", v.supportSosText);
    out("Repo Filename\t\t[", v.repositoryFileName);
    out("Client Filename\t\t[", v.clientFileName);
    out("File type\t\t[", NameMap::FileTypeToString(v.fileType));
    out("Version\t\t\t[", v.versionText);
    // Versions are shown in hex, with the prefix in the label: 66051 prints as "[0x10203]".
    out("To version\t\t[0x", Hex{v.versionNumber});
    out("From version\t\t[0x", Hex{v.previousVersionNumber});
    out("Days Left\t\t[", v.daysRemaining);
}

void PrintAppRelease(Lines& out, const KVATI_APP_RELEASE_INFO_DESC& r)
{
    out("Request Id\t\t[", r.requestId);
    // Goes through Name so that a status too large for the map's argument reads as unknown.
    out("Version Status\t\t[", Name(&NameMap::VersionStatusToString, r.versionStatus));
    out.IfSet("Support URL\t\t[", r.supportUrl);
    out.IfSet("Support Text\t\t[", r.supportText);
    out.IfSet("Support SOS Text\t[", r.supportSosText);
    out.Text("Current version:\n");
    out.Text("----------------\n");
    // The same printer and indent serve both versions, so the underlined headings are the only way
    // to tell them apart in the text. Both are members by value and cannot be null.
    PrintComponentVersion(out, r.currentVersion);
    out.Text("Required version:\n");
    out.Text("-----------------\n");
    PrintComponentVersion(out, r.requiredVersion);
}

void PrintExchangeAccount(Lines& out, const KVATI_EXCHANGE_ACCOUNT_DESC& a)
{
    out("Account Name\t\t[", a.name);
    out("Account Version\t\t[", a.version);
    out("Num Properties\t\t[", a.numProperties);
    if (a.properties == nullptr)
        return;
    for (uint32_t i = 0; i < a.numProperties; ++i)
        PrintExtProperty(out, a.properties[i]);
}

// Accounts follow each other without a blank line; the "Account Name" line marks where the next
// one begins, and a null account array leaves just the count.
void PrintExchangeAccountList(Lines& out, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& l)
{
    out("Num Accounts\t\t[", l.count);
    if (l.accounts == nullptr)
        return;
    for (uint32_t i = 0; i < l.count; ++i)
        PrintExchangeAccount(out, l.accounts[i]);
}

void Print2WayOrder(Lines& out, const KVATI_2WAY_ORDER_DESC& o)
{
    out("Instrument\t\t\t[", o.instrument);
    out("Price Spread\t\t[", o.priceSpread);
    out("Preferred Side\t\t[", NameMap::PreferredSideToString(o.preferredSide));
    out("Propagation\t\t\t[", NameMap::PropagationToString(o.propagation, false));
    out("Attributes\t\t\t[", NameMap::Order2WayAttributesToString(o.attributes, false));
    out("Bid Size\t\t\t[", o.bidSize);
    out("Ask Size\t\t\t[", o.askSize);
    out("Max Spread\t\t\t[", o.maxSpread);
    out("Request Id\t\t\t[", o.requestId);
    out("Order Id\t\t\t[", o.orderId);
    out("Bid Id\t\t\t\t[", o.bidId);
    out("Ask Id\t\t\t\t[", o.askId);
    // Bit 0x1 of the attributes says whether the level applies: attributes of 0x3 print the line,
    // 0x2 do not. The member is not consulted otherwise.
    if ((o.attributes & 0x1u) != 0)
        out("Price Improvement\t[", NameMap::PriceImprovementLevelToString(o.priceImprovement));
}

// Runs a printer at the standard indent.
template <class D>
std::ostream& Print(std::ostream& os, const D& d, void (*printer)(Lines&, const D&))
{
    // D is deduced from both arguments, so a printer for another descriptor does not compile. The
    // Lines object lives for this one call, and a printer called from another printer reuses it
    // instead of coming through here.
    Lines out(os, KVATIUtil::indent);
    printer(out, d);
    return os;
}

// Writes a descriptor into the record open on the log's final log.
template <class D>
KVATUTransLog& IntoRecord(KVATUTransLog& log, const D& d)
{
    // Without a final log the descriptor is dropped quietly and the formatting work is never done.
    // Otherwise the type of d picks the stream operator, so D needs one declared.
    if (KVATUTransLog* final = log.FinalLog())
        final->Stream() << d;
    return log;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const KVATI_ORDER_DESC& d)
{
    return Print(os, d, PrintOrder);
}

std::ostream& operator<<(std::ostream& os, const KVATI_MARKET_DESC& d)
{
    return Print(os, d, PrintMarket);
}

std::ostream& operator<<(std::ostream& os, const KVATI_2WAY_ORDER_DESC& d)
{
    return Print(os, d, Print2WayOrder);
}

std::ostream& operator<<(std::ostream& os, const KVATI_TRADE_SETTINGS_DESC& d)
{
    return Print(os, d, PrintTradeSettings);
}

// On its own this text starts without an indent, because the printer is laid out to continue a
// line begun by PrintOrder.
std::ostream& operator<<(std::ostream& os, const KVATI_PI_BENEFIT_DESC& d)
{
    return Print(os, d, PrintPIBenefit);
}

std::ostream& operator<<(std::ostream& os, const KVATI_INSTRUMENT_DATA_DESC& d)
{
    return Print(os, d, PrintInstrumentData);
}

std::ostream& operator<<(std::ostream& os, const KVATI_BLOCK_TRADE_DESC& d)
{
    return Print(os, d, PrintBlockTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXT_PROPERTY_DESC& d)
{
    return Print(os, d, PrintExtProperty);
}

std::ostream& operator<<(std::ostream& os, const KVATI_ENERGY_TRADE_DESC& d)
{
    return Print(os, d, PrintEnergyTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_FX_TRADE_DESC& d)
{
    return Print(os, d, PrintFXTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_FX_OPTION_TRADE_DESC& d)
{
    return Print(os, d, PrintFXOptionTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_TSWAP_DESC& d)
{
    return Print(os, d, PrintTSwap);
}

std::ostream& operator<<(std::ostream& os, const KVATI_RQBX_ORDER_DESC& d)
{
    return Print(os, d, PrintRQBXOrder);
}

std::ostream& operator<<(std::ostream& os, const KVATI_BELLAM_REPO_DESC& d)
{
    return Print(os, d, PrintBellamRepo);
}

std::ostream& operator<<(std::ostream& os, const KVATI_OMBX_REPO_DESC& d)
{
    return Print(os, d, PrintOmbxRepo);
}

std::ostream& operator<<(std::ostream& os, const KVATI_OMBX_REPO_TRADE_DESC& d)
{
    return Print(os, d, PrintOmbxRepoTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CDS_TRADE_DESC& d)
{
    return Print(os, d, PrintCDSTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& d)
{
    return Print(os, d, PrintCDSIndexOptionTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& d)
{
    return Print(os, d, PrintCDSIndexTrancheTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_DD_REQUEST_DESC& d)
{
    return Print(os, d, PrintRequest);
}

std::ostream& operator<<(std::ostream& os, const KVATI_DD_QUOTE_DESC& d)
{
    return Print(os, d, PrintQuote);
}

std::ostream& operator<<(std::ostream& os, const KVATI_DD_RANK_DESC& d)
{
    return Print(os, d, PrintRank);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CUSTOM_INSTRUMENT_DESC& d)
{
    return Print(os, d, PrintCustomInstrument);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CUSTOM_INST_DEFINITION_DESC& d)
{
    return Print(os, d, PrintCustomInstDefinition);
}

std::ostream& operator<<(std::ostream& os, const KVATI_SERVICE_LIST_DESC& d)
{
    return Print(os, d, PrintServiceList);
}

std::ostream& operator<<(std::ostream& os, const KVATI_TRADING_SESSION_INFO_DESC& d)
{
    return Print(os, d, PrintTradingSessionInfo);
}

std::ostream& operator<<(std::ostream& os, const KVATI_COMPONENT_VERSION_DESC& d)
{
    return Print(os, d, PrintComponentVersion);
}

std::ostream& operator<<(std::ostream& os, const KVATI_APP_RELEASE_INFO_DESC& d)
{
    return Print(os, d, PrintAppRelease);
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_ACCOUNT_DESC& d)
{
    return Print(os, d, PrintExchangeAccount);
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d)
{
    return Print(os, d, PrintExchangeAccountList);
}

std::ostream& operator<<(std::ostream& os, const KVATI_ORDER_GROUP_DESC& group)
{
    Lines out(os, KVATIUtil::indent);
    out("Num orders\t\t[", group.numOrders);
    if (group.orders == nullptr) {
        // An empty group is normal and ends after the count; a count without an array is called
        // out.
        if (group.numOrders != 0)
            out.Text("Missing orders\n");
        return os;
    }
    for (uint32_t i = 0; i < group.numOrders; ++i) {
        // Orders are numbered from 1, so index 0 prints as "[1]". The end text has no newline,
        // which puts the order's first line, with its indent, on the same text line.
        out("Order number [", i + 1, "]");
        PrintOrder(out, group.orders[i]);
        os << '\n';
    }
    return os;
}

// Bypasses Print because the printer works on the stream and has the tabs in its labels.
std::ostream& operator<<(std::ostream& os, const KVATI_TEXTNOTIFY_DESC& text)
{
    PrintTextNotify(os, text);
    return os;
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_INFO_DESC& info)
{
    Lines out(os, KVATIUtil::indent);
    out("Exchange Id\t\t[", NameMap::ExchangeIdToString(info.exchangeId));
    // No bits set means no line, instead of a line with an empty list.
    if (info.exchangePermissions != 0)
        out("Exchange Permissions\t[",
            NameMap::ExchangePermissionsToString(info.exchangePermissions, false));
    return os;
}

std::ostream& operator<<(std::ostream& os, const KVATI_CREDIT_STATUS_DESC& credit)
{
    Lines out(os, KVATIUtil::indent);
    out("Initial Credit\t\t[", credit.initialCredit);
    out("Current Credit\t\t[", credit.currentCredit);
    // Exactly zero counts as no low credit; the two lines above are written even for zero.
    if (credit.lowCredit != 0.0)
        out("Low Credit\t\t\t[", credit.lowCredit);
    return os;
}

// From here on the operators let descriptors be chained into a transaction log entry. They return
// the log passed in, not the final log that receives the text, so the next item in the chain goes
// through the same lookup again.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_REQUEST_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_QUOTE_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_ENERGY_TRADE_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_SERVICE_LIST_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TSWAP_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_OMBX_REPO_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_OMBX_REPO_TRADE_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_RQBX_ORDER_DESC& d)
{
    return IntoRecord(log, d);
}

// The text goes through the stream operator for notifications, so each message takes its own line
// within the open record.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TEXTNOTIFY_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_RANK_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TRADING_SESSION_INFO_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_APP_RELEASE_INFO_DESC& d)
{
    return IntoRecord(log, d);
}

// Uses the same printer as a plain stream, so concealed field values stay out of the transaction
// log as well.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_INSTRUMENT_DATA_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_EXCHANGE_INFO_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TRADE_SETTINGS_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_2WAY_ORDER_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CREDIT_STATUS_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_TRADE_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& d)
{
    return IntoRecord(log, d);
}

// Attribute values reach the log in full, as the custom instrument printer conceals nothing.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CUSTOM_INSTRUMENT_DESC& d)
{
    return IntoRecord(log, d);
}

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CUSTOM_INST_DEFINITION_DESC& d)
{
    return IntoRecord(log, d);
}

// Logs the accounts with their properties in one record; a single account has a stream operator
// but no log operator here.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d)
{
    return IntoRecord(log, d);
}
