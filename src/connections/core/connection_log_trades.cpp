// The order-information lines of the connection's records: the block of an
// order's information type, and the trades by product (IRD, FX, repo,
// salesman orders).

#include "connections/core/connection_log_printers.h"

#include "api/descriptors/dealing_descriptors.h"
#include "connections/core/connection_log_printer_parts.h"

namespace {

// An IRD interval: its unit and count.
struct Interval {
    // Unit first, then count: the brace initialisers below rely on this order.
    uint8_t unit;
    uint16_t count;
};

// Unit and count are turned into one text together, so that an interval takes a single line and
// value.
void KVATIWriteValue(std::ostream& os, Interval v) { os << NameMap::IRDIntervalToString(v.unit, v.count); }

// An extended property's form of a value: the types from Int8 to Decimal,
// bytes as themselves and a DateTime as its number, and a byte stream as
// nothing; false for any other type, which is no property's.
struct PropertyForm {
    // As the tag carries the field type, Int32 and DateTime stay apart although both bring an
    // int32_t. The result of each overload tells LogExtProperty how to close the line.
    template <KVATUField::FieldType type>
    using Tag = KVATIFieldTypeTag<type>;
    using F = KVATUField;

    std::ostream& os;

    // A one-byte property is text, not a number: 65 is written as "A", where the same value in a
    // query field gives "INT8:65".
    bool operator()(Tag<F::Int8>, int8_t v) { return Char(static_cast<char>(v)); }
    bool operator()(Tag<F::Byte>, uint8_t v) { return Char(static_cast<char>(v)); }
    bool operator()(Tag<F::Int16>, int16_t v) { return Write(static_cast<int32_t>(v)); }
    bool operator()(Tag<F::UInt16>, uint16_t v) { return Write(static_cast<uint32_t>(v)); }
    bool operator()(Tag<F::Int32>, int32_t v) { return Write(v); }
    bool operator()(Tag<F::UInt32>, uint32_t v) { return Write(v); }
    // The seconds are written as an unsigned number and not as a time text, so a value of -1 would
    // show as 4294967295.
    bool operator()(Tag<F::DateTime>, int32_t seconds) { return Write(static_cast<uint32_t>(seconds)); }
    bool operator()(Tag<F::String>, const char* text) { return Write(Text{text}); }
    bool operator()(Tag<F::Buffer>, KVATIFieldBytes b)
    {
        // Bytes are the one kind of property value that carries a type mark; the others are
        // written bare.
        os << "BUFFER:";
        return Write(Bytes{b.data, b.length});
    }
    bool operator()(Tag<F::Decimal>, double d) { return Write(d); }
    // A byte stream is a valid property whose content is left out. Returning true closes the line
    // as "[]"; false would mark it as an invalid field.
    bool operator()(Tag<F::ByteStream>, KVATIFieldBytes) { return true; }
    // Reached by field types without an overload above, and also by an overload whose parameters
    // do not match the visitor's arguments exactly. In both cases nothing is written and the
    // property is reported as invalid.
    template <class... Unwritten>
    bool operator()(const Unwritten&...)
    {
        return false;
    }

    // A character is not affected by the stream's base or precision, so it goes out directly and
    // not through KVATIWriteDefault.
    bool Char(char c)
    {
        os << c;
        return true;
    }
    // Returns true so that each overload can write its value and report success in one statement.
    template <class V>
    bool Write(const V& value)
    {
        KVATIWriteDefault(os, value);
        return true;
    }
};

// The value of an extended property by its field type.
void LogExtProperty(std::ostream& os, const KVATI_EXT_PROPERTY_DESC& p)
{
    os << "\t\t\t" << NameMap::ExtendedPropertyTypeToString(p.propertyId) << "\t[";
    // The visitor writes the value while the condition is being evaluated, before the chosen
    // ending is streamed. So Int32 5 gives "[5]", and an unknown type gives "[invalid field]",
    // because nothing was written after the bracket.
    os << (KVATIVisitFieldValue(p.propertyType, p.value, PropertyForm{os}) ? "]\n" : "invalid field]\n");
}

// The FX lines; without `all` only the first fifteen (Product Type to Sell
// Amount), which an order of information type 6 shows.
void LogFXLines(std::ostream& os, const KVATI_FX_TRADE_DESC& t, bool all)
{
    // Dates, rates, amounts and both currencies are passed on without a test, while the other
    // texts go through IfSet. The set of lines therefore varies with the texts, not with zero
    // numbers.
    Line(os, "Product Type\t\t", KVATINarrowName(&NameMap::FXProductTypeToString, t.productType));
    Line(os, "Contract Date\t\t", Date{t.contractDate});
    Line(os, "Delivery Date\t\t", Date{t.deliveryDate});
    Line(os, "Leg Type\t\t", NameMap::FXLegTypeToString(t.legType));
    Line(os, "Cutoff Time\t\t", Clock{t.cutoffTime});
    IfSet(os, "Cutoff Time Region\t", t.cutoffTimeRegion);
    Line(os, "Expiry Date\t\t", Date{t.expiryDate});
    Line(os, "Reference Price\t\t", t.referencePrice);
    IfSet(os, "Receiving Agent\t\t", t.receivingAgent);
    IfSet(os, "Beneficiary\t\t", t.beneficiary);
    IfSet(os, "Beneficiary Account\t", t.beneficiaryAccount);
    Line(os, "Buy Currency\t\t", t.buyCurrency);
    Line(os, "Buy Amount\t\t", t.buyAmount);
    Line(os, "Sell Currency\t\t", t.sellCurrency);
    Line(os, "Sell Amount\t\t", t.sellAmount);
    // The short form ends here. A line added above this point appears both in order information
    // and in full FX trades; one added below appears only in the full form.
    if (!all)
        return;
    IfSet(os, "Currency 1 Buyer\t\t", t.currency1Buyer);
    IfSet(os, "Currency 1 Seller\t\t", t.currency1Seller);
    IfNonZero(os, "Forward Rate\t", t.forwardRate);
    IfSet(os, "Settlement Currency\t", t.currencySettlement);
    // Unlike the contract, delivery and expiry dates, a fixing date of 0 leaves no line.
    if (t.fixingDate != 0)
        Line(os, "Fixing Date\t", Date{t.fixingDate});
    IfSet(os, "Fixing Source\t", t.fixingSource);
    // The hedge id depends on the hedge type: with type 0 an id that is filled in is not shown.
    if (t.hedgeType != 0) {
        Line(os, "Hedge Type\t", NameMap::FXOptionHedgeTypeToString(t.hedgeType));
        Line(os, "Hedge Id\t", t.hedgeId);
    }
    IfSet(os, "Brokerage Currency\t", t.brokerageCurrency);
}

// The runs of lines that several IRD products share, over their like-named
// members: the fixed and floating legs, the rolls, the premium and rolls.
template <class T>
void LogIRDLegs(std::ostream& os, const T& t)
{
    // The type passed in must have all these members under the same names. The IRS, OIS and
    // swaption printers use this run, so a change to its labels or order changes all three
    // records.
    Line(os, "Fixed Basis\t\t", NameMap::IRDBasisToString(t.fixedBasis));
    Line(os, "Fixed Convention\t\t", NameMap::IRDPaymentConventionToString(t.fixedConvention));
    // The braces refuse narrowing: a unit wider than uint8_t or a quantity wider than uint16_t
    // stops the build and does not get cut off.
    Line(os, "Fixed Payment Frequency\t\t", Interval{t.fixedPaymentFrequencyUnit, t.fixedPaymentFrequencyQty});
    Line(os, "Fixed Rate\t\t", t.fixedRate);
    Line(os, "Floating Convention\t\t", NameMap::IRDPaymentConventionToString(t.floatingConvention));
    IfSet(os, "Floating Currency\t\t", t.floatingCurrency);
    Line(os, "Floating Notional\t\t", t.floatingNotional);
    Line(os, "Floating Payment Frequency\t\t", Interval{t.floatingPaymentFrequencyUnit, t.floatingPaymentFrequencyQty});
    Line(os, "Floating Roll Frequency\t\t", Interval{t.floatingRollFrequencyUnit, t.floatingRollFrequencyQty});
}

// Called directly for IRS and OIS, and through LogIRDPremium for swaptions and for caps and
// floors.
template <class T>
void LogIRDRolls(std::ostream& os, const T& t)
{
    IfSet(os, "Roll Dates Holiday Centers\t\t", t.rollDatesHolidayCenters);
    Line(os, "Rolls\t\t", t.rolls);
}

// The premium run ends with the roll lines, so a product that calls this must not call LogIRDRolls
// as well, or the rolls would be written twice.
template <class T>
void LogIRDPremium(std::ostream& os, const T& t)
{
    Line(os, "Premium Amount\t\t", t.premiumAmount);
    Line(os, "Premium Basis\t\t", t.premiumBasis);
    IfSet(os, "Premium Cpty\t\t", t.premiumCpty);
    IfSet(os, "Premium Payer\t\t", t.premiumPayer);
    Line(os, "Premium Payment Date\t\t", Date{t.premiumPaymentDate});
    LogIRDRolls(os, t);
}

}  // namespace

// The information type is all that says what orderInfo points to. Each cast below relies on the
// two agreeing, so a new case must cast to the very descriptor that its type stands for.
void KVATIConnectionLogPrinter::LogOrderInfo(std::ostream& os, const KVATI_ORDER_DESC& o) const
{
    // The null test comes first, so LogDelegatedInfo gets a descriptor that exists. When it
    // returns true the lines are done and the switch must not add its own; when it returns false
    // the types below are tried.
    if (o.orderInfo == nullptr || LogDelegatedInfo(os, o.orderInfoType, o.orderInfo))
        return;
    switch (o.orderInfoType) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: {
        const auto& b = *static_cast<const KVATI_BLOCK_TRADE_DESC*>(o.orderInfo);
        Line(os, "Block Exec Time\t\t", Time{b.executionTime});
        // The order's indicator, not the block trade, decides which side is shown. A buy-and-sell
        // passes this test and the next one and gets both sides; an indicator that passes neither
        // leaves just the execution time.
        if (o.indicator == KVATI_ACTION_BLOCK_BUY || o.indicator == KVATI_ACTION_BLOCK_BUY_AND_SELL) {
            IfSet(os, "Buy Short Code\t\t", b.buyShortCode);
            IfSet(os, "Buy Member\t\t", b.buyClearingMember);
            IfSet(os, "Buy CTI Code\t\t", b.buyCtiCode);
        }
        if (o.indicator == KVATI_ACTION_BLOCK_SELL || o.indicator == KVATI_ACTION_BLOCK_BUY_AND_SELL) {
            IfSet(os, "Sell Short Code\t\t", b.sellShortCode);
            IfSet(os, "Sell Member\t\t", b.sellClearingNumber);
            IfSet(os, "Sell CTI Code\t\t", b.sellCtiCode);
        }
        break;
    }
    case KVATI_ORDER_INFO_SALESMAN_ORDER:
        // Passed as a pointer, since LogSalesmanOrder can be called directly and makes its own
        // null test.
        LogSalesmanOrder(os, static_cast<const KVATI_SALESMAN_ORDER_DESC*>(o.orderInfo));
        break;
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES: {
        const auto& p = *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(o.orderInfo);
        os << "\t\tExchange Order Info\n";
        // The heading is already written, so an order with no properties, a null array or a count
        // of 0 shows the heading alone.
        for (int32_t i = 0; p.properties != nullptr && i < p.numProperties; ++i)
            LogExtProperty(os, p.properties[i]);
        break;
    }
    // False asks for the short form, which stops after the sell amount; LogFXTrade gives the full
    // one.
    case KVATI_ORDER_INFO_FX_TRADE: LogFXLines(os, *static_cast<const KVATI_FX_TRADE_DESC*>(o.orderInfo), false); break;
    case KVATI_ORDER_INFO_BELLAM_REPO: LogRepo(os, *static_cast<const KVATI_BELLAM_REPO_DESC*>(o.orderInfo)); break;
    case KVATI_ORDER_INFO_IRD_TRADE: LogIRDTrade(os, *static_cast<const KVATI_IRD_TRADE_DESC*>(o.orderInfo)); break;
    // An information type without a case adds no lines and no remark to the order's record.
    default: break;
    }
}

void KVATIConnectionLogPrinter::LogSalesmanOrder(std::ostream& os, const KVATI_SALESMAN_ORDER_DESC* s)
{
    if (s == nullptr)
        return;
    Line(os, "Reference Id\t\t", s->referenceId);
    IfSet(os, "Work Trader\t\t", s->workTrader);
    // The tables are indexed by the code itself. Entry 0 is a null filler that puts code 1 at
    // index 1, so status 2 picks the "ROUTED TO OMBRIX" line. Each entry is a whole line with its
    // own tabs and line end.
    static const char* const statuses[] = {nullptr, "\t\tStatus\t\t\t[OPEN]\n", "\t\tStatus\t\t[ROUTED TO OMBRIX]\n"};
    static const char* const actions[] = {nullptr, "\t\tAction\t\t[FILL INTERNALLY]\n",
                                          "\t\tAction\t\t[ROUTE TO OMBRIX]\n", "\t\tAction\t\t[REJECT]\n",
                                          "\t\tAction\t\t[NEGOTIATE DETAILS]\n"};
    static const char* const sources[] = {nullptr, "\t\tTrade Source\t\t[INTERNAL]\n",
                                          "\t\tTrade Source\t\t[EXTERNAL]\n"};
    static const char* const rejects[] = {nullptr, "\t\tTrade Reject Source\t[INTERNAL]\n",
                                          "\t\tTrade Reject Source\t[EXTERNAL]\n"};
    // The range must match the table: 0 would stream a null pointer and 3 would read past the end.
    // A code outside it writes no line. Whoever adds a text to one of the tables must raise the
    // upper bound of its test too.
    if (s->status >= 1 && s->status <= 2)
        os << statuses[s->status];
    // Four actions, so the bound is 4 here and not 2: action 3 gives the "REJECT" line.
    if (s->action >= 1 && s->action <= 4)
        os << actions[s->action];
    if (s->tradeSource >= 1 && s->tradeSource <= 2)
        os << sources[s->tradeSource];
    // Tested apart from the trade source, so a record can show either of the two sources, both or
    // neither.
    if (s->rejectSource >= 1 && s->rejectSource <= 2)
        os << rejects[s->rejectSource];
}

void KVATIConnectionLogPrinter::LogRepo(std::ostream& os, const KVATI_BELLAM_REPO_DESC& r)
{
    Line(os, "Start Date\t\t", Date{r.startDate});
    // An end date of 0 stands for a repo without a fixed end. It is written as "[OPEN]" and not
    // left out or passed on as a date.
    if (r.endDate != 0)
        Line(os, "End Date\t\t", Date{r.endDate});
    else
        os << "\t\tEnd Date\t\t[OPEN]\n";
    Line(os, "Rights Of Sub\t\t", r.rightsOfSubstitution);
    IfSet(os, "Annotation\t\t", r.annotation);
    Line(os, "Attributes\t\t", NameMap::DDRepoAttributesToString(r.attributes, false));
}

// The terms common to all IRD products come first and the lines of one product last, so the start
// of the record reads the same for each product.
void KVATIConnectionLogPrinter::LogIRDTrade(std::ostream& os, const KVATI_IRD_TRADE_DESC& t)
{
    Line(os, "Product Type\t\t", NameMap::IRDProductTypeToString(t.productType));
    Line(os, "Trade Attributes\t\t", NameMap::IRDTradeAttributesToString(t.tradeAttributes, false));
    Line(os, "Brokerage Amount\t\t", t.brokerageAmount);
    IfSet(os, "Brokerage Currency\t\t", t.brokerageCurrency);
    Line(os, "Contract State\t\t", NameMap::IRDContractStateToString(t.contractState));
    IfSet(os, "Counterparty\t\t", t.counterparty);
    IfSet(os, "Fixed Currency\t\t", t.fixedCurrency);
    Line(os, "Fixed Notional\t\t", t.fixedNotional);
    IfSet(os, "Fixing Dates Holiday Centers\t\t", t.fixingDatesHolidayCenters);
    // Signed: the offset travels as a signed value and is negative for a
    // fixing before the period starts.
    Line(os, "Fixing Dates Offset\t\t", t.fixingDatesOffset);
    Line(os, "Floating Basis\t\t", NameMap::IRDBasisToString(t.floatingBasis));
    Line(os, "Floating Rate Index\t\t", NameMap::IRDFloatingRateIndexToString(t.floatingRateIndex));
    Line(os, "Master Agreement\t\t", NameMap::IRDMasterAgreementToString(t.masterAgreement));
    IfSet(os, "My Entity\t\t", t.myEntity);
    IfSet(os, "Payment Dates Holiday Centers\t\t", t.paymentDatesHolidayCenters);
    Line(os, "Payment Dates Offset\t\t", t.paymentDatesOffset);
    // The product type is also what says which member of product is filled; reading another one
    // would log values that do not belong to the trade. A type outside 1 to 5 still has its common
    // lines above.
    switch (t.productType) {
    case 1: LogIRDIRSTrade(os, t.product.irs); break;
    case 2: LogIRDOISTrade(os, t.product.ois); break;
    case 3: LogIRDFRATrade(os, t.product.fra); break;
    case 4: LogIRDSwaptionTrade(os, t.product.swaption); break;
    case 5: LogIRDCapsFloorsTrade(os, t.product.capsFloors); break;
    default: break;
    }
}

void KVATIConnectionLogPrinter::LogIRDIRSTrade(std::ostream& os, const KVATI_IRD_IRS_TRADE_DESC& t)
{
    // Only the bond's name goes through IfSet. Its price, price type and quantity lines are
    // written even for a swap without that bond.
    IfSet(os, "Bond1\t\t", t.bond1);
    Line(os, "Bond1 Price\t\t", t.bond1Price);
    Line(os, "Bond1 Price Type\t\t", NameMap::PriceTypeToString(t.bond1PriceType));
    Line(os, "Bond1 Qty\t\t", t.bond1Qty);
    IfSet(os, "Bond2\t\t", t.bond2);
    Line(os, "Bond2 Price\t\t", t.bond2Price);
    Line(os, "Bond2 Price Type\t\t", NameMap::PriceTypeToString(t.bond2PriceType));
    Line(os, "Bond2 Qty\t\t", t.bond2Qty);
    // Break terms, payment frequencies and stubs are all kept as a unit and a quantity; Interval
    // joins each pair into one value.
    Line(os, "Break At\t\t", Interval{t.breakAtUnit, t.breakAtQty});
    Line(os, "Break Every\t\t", Interval{t.breakEveryUnit, t.breakEveryQty});
    Line(os, "Compounding Method\t\t", NameMap::IRDCompoundingMethodToString(t.compoundingMethod));
    Line(os, "Compounding Frequency\t\t", NameMap::IRDCompoundingFrequencyToString(t.compoundingFrequency));
    Line(os, "End Date\t\t", Date{t.endDate});
    Line(os, "First Fixing Rate\t\t", t.firstFixingRate);
    // The shared runs stand in the middle of the product's own lines. Their place in the record is
    // fixed by where they are called, so moving a call reorders the log text.
    LogIRDLegs(os, t);
    LogIRDRolls(os, t);
    Line(os, "Spread Over Floating\t\t", t.spreadOverFloating);
    Line(os, "Start Date\t\t", Date{t.startDate});
    Line(os, "Swap Spread\t\t", t.swapSpread);
    Line(os, "Stub Interpolation Start\t", Interval{t.stubInterpolationStartUnit, t.stubInterpolationStartQty});
    Line(os, "Stub Interpolation End\t\t", Interval{t.stubInterpolationEndUnit, t.stubInterpolationEndQty});
}

// An OIS has just its dates and the two shared runs, with none of the bond, break, compounding or
// stub lines of an IRS.
void KVATIConnectionLogPrinter::LogIRDOISTrade(std::ostream& os, const KVATI_IRD_OIS_TRADE_DESC& t)
{
    Line(os, "End Date\t\t", Date{t.endDate});
    LogIRDLegs(os, t);
    LogIRDRolls(os, t);
    Line(os, "Start Date\t\t", Date{t.startDate});
}

// An FRA does not use the shared leg run: of the fixed leg it has only the rate, and it has no
// payment or roll frequencies.
void KVATIConnectionLogPrinter::LogIRDFRATrade(std::ostream& os, const KVATI_IRD_FRA_TRADE_DESC& t)
{
    Line(os, "Calc Period Days\t\t", t.calcPeriodDays);
    Line(os, "Fixed Rate\t\t", t.fixedRate);
    Line(os, "Fixing Date\t\t", Date{t.fixingDate});
    // The index tenors are unit and quantity pairs and need Interval, while the tenors of the
    // maturity and value dates below are single members written as they are.
    Line(os, "Index Tenor1\t\t", Interval{t.indexTenor1Unit, t.indexTenor1Qty});
    Line(os, "Index Tenor2\t\t", Interval{t.indexTenor2Unit, t.indexTenor2Qty});
    Line(os, "Mat Date\t\t", Date{t.matDate});
    Line(os, "Mat Date Tenor\t\t", t.matDateTenor);
    Line(os, "Payment Date Convention\t\t", NameMap::IRDPaymentConventionToString(t.paymentDateConvention));
    Line(os, "Value Date\t\t", Date{t.valueDate});
    Line(os, "Value Date Tenor\t\t", t.valueDateTenor);
}

void KVATIConnectionLogPrinter::LogIRDSwaptionTrade(std::ostream& os, const KVATI_IRD_SWAPTION_TRADE_DESC& t)
{
    Line(os, "Break At\t\t", Interval{t.breakAtUnit, t.breakAtQty});
    Line(os, "Break Every\t\t", Interval{t.breakEveryUnit, t.breakEveryQty});
    // The cast makes the stream write a number; a one-byte member would otherwise come out as a
    // character. The other casts in this method serve the same end.
    Line(os, "Calc Agent\t\t", static_cast<uint32_t>(t.calcAgent));
    Line(os, "Compounding Method\t\t", NameMap::IRDCompoundingMethodToString(t.compoundingMethod));
    Line(os, "Compounding Frequency\t\t", NameMap::IRDCompoundingFrequencyToString(t.compoundingFrequency));
    Line(os, "Earliest Time\t\t", Clock{t.earliestTime});
    Line(os, "End Date\t\t", Date{t.endDate});
    IfSet(os, "Exercise Holiday Centers\t\t", t.exerciseHolidayCenters);
    IfSet(os, "Exercise Location\t\t", t.exerciseLocation);
    Line(os, "Expiry Date\t\t", Date{t.expiryDate});
    Line(os, "Expiry Time\t\t", Clock{t.expiryTime});
    LogIRDLegs(os, t);
    // A swaption has a notional of its own, apart from the floating notional that the leg run has
    // just written.
    Line(os, "Notional\t\t", t.notional);
    // The option style takes its names from the FX exercise types, so a change to those names also
    // shows in swaption records.
    Line(os, "Option Style\t\t", NameMap::FXExerciseTypeToString(t.optionStyle));
    // Brings the roll lines too, which is why no call for them follows.
    LogIRDPremium(os, t);
    // Written as a number here, whereas caps and floors give their sub type by name.
    Line(os, "Sub Type\t\t", static_cast<uint32_t>(t.subType));
    Line(os, "Settlement Delivery Terms\t\t", static_cast<uint32_t>(t.deliveryTerms));
    IfSet(os, "Settlement Currency\t\t", t.currency);
    Line(os, "Settlement Cash Method\t\t", static_cast<uint32_t>(t.cashMethod));
    Line(os, "Settlement Payment Offset\t\t", static_cast<uint32_t>(t.paymentOffset));
    Line(os, "Settlement Quotation Rate\t\t", NameMap::IRDQuotationRateToString(t.quotationRate));
    IfSet(os, "Settlement Rate Source\t\t", t.rateSource);
    IfSet(os, "Settlement Banks\t\t", t.banks);
    Line(os, "Settlement Valuation Offset\t\t", static_cast<uint32_t>(t.valuationOffset));
    Line(os, "Settlement Valuation Time\t\t", Clock{t.valuationTime});
    Line(os, "Spread Over Floating\t\t", t.spreadOverFloating);
    Line(os, "Start Date\t\t", Date{t.startDate});
    Line(os, "Strike Price\t\t", t.strikePrice);
}

// Caps and floors have no fixed leg, so the floating lines are written one by one and not through
// LogIRDLegs, which would need fixed members that this method does not use.
void KVATIConnectionLogPrinter::LogIRDCapsFloorsTrade(std::ostream& os, const KVATI_IRD_CAPSFLOORS_TRADE_DESC& t)
{
    Line(os, "Basis\t\t", NameMap::IRDBasisToString(t.basis));
    Line(os, "EndDate\t\t", Date{t.endDate});
    Line(os, "Floating Convention\t\t", NameMap::IRDPaymentConventionToString(t.floatingConvention));
    Line(os, "Floating Payment Frequency\t\t", Interval{t.floatingPaymentFrequencyUnit, t.floatingPaymentFrequencyQty});
    Line(os, "Floating Rate IndexTenor\t\t", Interval{t.floatingRateIndexTenorUnit, t.floatingRateIndexTenorQty});
    Line(os, "Floating Roll Frequency\t\t", Interval{t.floatingRollFrequencyUnit, t.floatingRollFrequencyQty});
    // As for a swaption, this call covers the premium and then the rolls.
    LogIRDPremium(os, t);
    Line(os, "Spread Over Floating\t\t", t.spreadOverFloating);
    Line(os, "Start Date\t\t", Date{t.startDate});
    Line(os, "Strike Price\t\t", t.strikePrice);
    Line(os, "Sub Type\t\t", NameMap::IRDSubTypeToString(t.subType));
}

// True asks for the full form, including the buyer, seller, fixing, hedge and brokerage lines that
// an order's information leaves out.
void KVATIConnectionLogPrinter::LogFXTrade(std::ostream& os, const KVATI_FX_TRADE_DESC& t) { LogFXLines(os, t, true); }

void KVATIConnectionLogPrinter::LogFXOptionTrade(std::ostream& os, const KVATI_FX_OPTION_TRADE_DESC& t)
{
    // The embedded FX trade is written in full, so an option record starts with the same lines as
    // an FX trade with the same values.
    LogFXLines(os, t.fxTrade, true);
    // None of the option lines is tested first: an option without triggers still gets its trigger,
    // basis and rebate lines, with whatever the descriptor holds. A reader should not take such a
    // line as a sign that the feature is in use.
    Line(os, "Exercise Style\t", NameMap::FXExerciseTypeToString(t.exerciseStyle));
    Line(os, "Option Class\t", NameMap::FXOptionClassToString(t.optionClass));
    Line(os, "Option Style\t", NameMap::FXOptionStyleToString(t.optionStyle));
    Line(os, "Option Strategy\t", NameMap::FXStrategyTypeToString(t.optionStrategy));
    Line(os, "Delivery Terms\t", NameMap::FXDeliveryTermsToString(t.deliveryTerms));
    Line(os, "Low Trigger\t", t.lowTrigger);
    Line(os, "High Trigger\t", t.highTrigger);
    // The trigger, strike and premium quote bases share one set of names, that of the FX amount
    // methods.
    Line(os, "Low Trigger Basis\t", NameMap::FXAmountMethodToString(t.lowTriggerBasis));
    Line(os, "High Trigger Basis\t", NameMap::FXAmountMethodToString(t.highTriggerBasis));
    Line(os, "Low Trigger Rebate\t", t.lowTriggerRebate);
    Line(os, "High Trigger Rebate\t", t.highTriggerRebate);
    Line(os, "Trigger Agent\t", t.triggerAgent);
    Line(os, "Put Call Indicator\t", NameMap::FXPutCallIndicatorToString(t.putCallIndicator));
    Line(os, "Strike Prices\t", t.strikePrice);
    Line(os, "Strike Basis\t", NameMap::FXAmountMethodToString(t.strikeBasis));
    Line(os, "Premium Currency\t", t.premiumCurrency);
    Line(os, "Premium Quote\t", t.premiumQuote);
    Line(os, "Premium Quote Basis\t", NameMap::FXAmountMethodToString(t.premiumQuoteBasis));
    Line(os, "Premium Amount\t", t.premiumAmount);
    Line(os, "Volatility\t", t.volatility);
    Line(os, "Spot Rate\t", t.spotRate);
    Line(os, "Swap Points\t", t.swapPoints);
    Line(os, "Deposit Rate Currency 1\t", t.depositRateCurrency1);
    Line(os, "Deposit Rate Currency 2\t", t.depositRateCurrency2);
    Line(os, "Delta\t", t.delta);
}
