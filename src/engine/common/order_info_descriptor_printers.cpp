/*
 * Turns order-information descriptors into labelled lines of text. Each descriptor has one printer
 * that writes its fields in a fixed order to a KVATIDescriptorLines. Two dispatchers pick a
 * printer from a type code and an untyped pointer, one for orders and markets, the other for
 * requests and quotes. The stream operators hand the same printers to KVATIPrintDescriptor, so a
 * changed line shows in both routes, and the log operators pass the descriptor to KVATIIntoRecord.
 */
#include "engine/common/descriptor_printer_parts.h"

#include "protocol/core/name_map.h"

using NameMap = KVATPNameMap;

namespace {

using Lines = KVATIDescriptorLines;
using Char = KVATILineChar;
using Time = KVATILineTime;
using Date = KVATILineDate;
using Clock = KVATILineClock;
using Coded = KVATILineCoded;

// The wrapper around a value selects its format: Time here, and Date, Clock, Char or Coded in the
// printers below. A field passed bare is written as its own type, so dropping a wrapper changes
// the text without a compile error wherever the raw type is printable.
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

void PrintExtProperties(Lines& out, int32_t count, const KVATI_EXT_PROPERTY_DESC* properties)
{
    // The count is written before the pointer is tested, so a descriptor that claims properties
    // but has no array still shows its number. A count of zero or less prints no entries. The
    // array must hold at least count elements, as nothing here can check that.
    out("Num Properties\t\t[", count);
    if (properties == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        KVATIPrintExtProperty(out, properties[i]);
}

void PrintEnergyTrade(Lines& out, const KVATI_ENERGY_TRADE_DESC& t)
{
    out("Location\t\t[", t.location);
    out("Commodity Code\t\t[", t.commodity);
    out("Settlement Type\t\t[", NameMap::EnergySettlementTypeToString(t.energySettlementType));
    out("Index type\t\t[", t.indexType);
    // Coded takes the number together with its name, where the settlement type above passes the
    // name alone. The second index type further down uses the same pair.
    out("Index Type ID\t[", Coded{t.indexTypeId, NameMap::EnergyIndexTypeToString(t.indexTypeId)});
    out("Duration Hours\t\t[", t.durationHours);
    out("Duration Days\t\t[", t.durationDays);
    // The cast makes the hour print as a number whatever the width of the field. A one-byte 7 sent
    // to a stream as it stands would come out as a control character.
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
    // The raw field is not printed; KVATIUtil decides what counts as included, and the line shows
    // only Yes or No.
    out("Holiday Included\t[", KVATIUtil::IsEnergyHolidayIncluded(t.holidayIncluded) ? "Yes" : "No");
    out("Product Period\t[", NameMap::EnergyProductPeriodToString(t.productPeriod));
    out("Short Location\t[", t.shortLocation);
    out("Short Index Name\t[", t.shortIndexName);
    out("Time Zone\t\t[", t.timeZone);
    out("Price Mechanism\t[", t.priceMechanism);
    // The second index is optional. Its id is left out when it is 0, and the three texts go
    // through IfSet instead of the plain call, so a trade with one index is not followed by a row
    // of blank entries. Each part is tested on its own, so the id may appear without the names or
    // the names without the id.
    if (t.indexTypeId2 != 0)
        out("Index Type ID 2\t[", Coded{t.indexTypeId2, NameMap::EnergyIndexTypeToString(t.indexTypeId2)});
    out.IfSet("Index Type 2\t[", t.indexType2);
    out.IfSet("Index Name 2\t[", t.indexName2);
    out.IfSet("Short Index Name 2\t[", t.shortIndexName2);
}

void PrintFXTrade(Lines& out, const KVATI_FX_TRADE_DESC& t)
{
    // KVATINarrowName receives the lookup function and the raw value and makes the call itself,
    // unlike the leg type below, which is looked up directly. The function's address is passed, so
    // an overload added to NameMap under the same name could make this ambiguous.
    out("Product Type\t[", KVATINarrowName(&NameMap::FXProductTypeToString, t.productType));
    out("Deal Type\t[", KVATINarrowName(&NameMap::FXDealTypeToString, t.dealType));
    out("Contract Date\t[", Date{t.contractDate});
    out("Delivery Date\t[", Date{t.deliveryDate});
    out("Leg Type\t[", NameMap::FXLegTypeToString(t.legType));
    out("Cutoff Time\t[", Clock{t.cutoffTime});
    out("Cutoff Time Region\t", t.cutoffTimeRegion);
    out("Expiry Date\t[", Date{t.expiryDate});
    // The third argument gives this line its own closing text, a bracket and a tab. The premium
    // quote of an FX option does the same.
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

void PrintFXOptionTrade(Lines& out, const KVATI_FX_OPTION_TRADE_DESC& t)
{
    // An FX option carries a complete FX trade, whose lines come first. A line added to
    // PrintFXTrade therefore also appears in the output of every option.
    PrintFXTrade(out, t.fxTrade);
    out("Exercise Style\t[", NameMap::FXExerciseTypeToString(t.exerciseStyle));
    out("Option Class\t[", NameMap::FXOptionClassToString(t.optionClass));
    out("Option Style\t[", NameMap::FXOptionStyleToString(t.optionStyle));
    out("Option Strategy\t[", NameMap::FXStrategyTypeToString(t.optionStrategy));
    out("Delivery Terms\t[", NameMap::FXDeliveryTermsToString(t.deliveryTerms));
    out("Low Trigger\t[", t.lowTrigger);
    out("High Trigger\t[", t.highTrigger);
    // Each trigger and rebate is a bare number, and the basis lines name the method it is
    // expressed in. Strike and premium quote follow the same pattern with FXAmountMethodToString,
    // so keep a value and its basis together when lines are moved.
    out("Low Trigger Basis\t[", NameMap::FXAmountMethodToString(t.lowTriggerBasis));
    out("High Trigger Basis\t[", NameMap::FXAmountMethodToString(t.highTriggerBasis));
    out("Low Trigger Rebate\t[", t.lowTriggerRebate);
    out("High Trigger Rebate\t[", t.highTriggerRebate);
    out("Trigger Agent\t[", t.triggerAgent);
    out("Put Call Indicator\t[", NameMap::FXPutCallIndicatorToString(t.putCallIndicator));
    out("Strike Prices\t[", t.strikePrice);
    out("Strike Basis\t[", NameMap::FXAmountMethodToString(t.strikeBasis));
    out("Premium Currency\t[", t.premiumCurrency);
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

// Shared by both dispatchers and the stream operator. The "Selected" lines come from the plain
// fields and the "Prevailing" lines from the ones prefixed current, so swapping a pair would still
// compile but would mislabel the values.
void PrintTSwap(Lines& out, const KVATI_TSWAP_DESC& t)
{
    out("Selected TSWAP ratio\t[", t.tswapRatio);
    out("Selected lock price\t[", t.lockPrice);
    out("Prevailing TSWAP ratio\t[", t.currentTswapRatio);
    out("Prevailing lock price\t[", t.currentLockPrice);
}

// Reached from the order and market dispatcher, but not from the one for requests and quotes,
// which reports this type as not supported.
void PrintRQBXOrder(Lines& out, const KVATI_RQBX_ORDER_DESC& o)
{
    out("All-in-price\t[", o.allInPrice);
    out("Accrued Interest[", o.accruedInterest);
    out("Repo Price Adjustment[", o.repoPriceAdjustment);
}

// The dates are passed bare here, while PrintOmbxRepo wraps its dates in Date. The two repo
// printers are therefore not interchangeable, even where their labels match.
void PrintBellamRepo(Lines& out, const KVATI_BELLAM_REPO_DESC& r)
{
    out.IfSet("Annotation\t\t[", r.annotation);
    out("Start date\t\t[", r.startDate);
    out("End date\t\t[", r.endDate);
    out("Rights of subsitution\t[", r.rightsOfSubstitution);
    out("Attributes\t\t[", NameMap::DDRepoAttributesToString(r.attributes, false));
}

// Neither dispatcher selects this printer; it is reached through the stream operator for its
// descriptor.
void PrintOmbxRepo(Lines& out, const KVATI_OMBX_REPO_DESC& r)
{
    out("Ombrix instrument name\t[", r.collateral);
    out("Properties bit-mask\t[", NameMap::RepoPropertiesToString(r.properties, false));
    out("Start date\t\t[", Date{r.startDate});
    out("End date\t\t[", Date{r.endDate});
}

// Begins with the same four lines as PrintOmbxRepo, written out again because the trade has its
// own struct and does not embed the repo. A change to those lines has to be made in both places to
// keep the outputs alike.
void PrintOmbxRepoTrade(Lines& out, const KVATI_OMBX_REPO_TRADE_DESC& t)
{
    out("Ombrix instrument name\t[", t.collateral);
    out("Properties bit-mask\t[", NameMap::RepoPropertiesToString(t.properties, false));
    out("Start date\t\t[", Date{t.startDate});
    out("End date\t\t[", Date{t.endDate});
    out("All-in-price\t\t[", t.allInPrice);
    // Printed as the bare number, with no name looked up, and cast so that a narrow type is not
    // taken for a character.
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
    out("Credit Restructuring Event\t[", NameMap::CreditRestructureEventToString(t.restructuringCreditEvent));
    // Period and unit belong together: a period of 3 with unit M gives one line with the number 3
    // and the next with the letter M. The first needs the cast to print as a number, the second
    // needs Char to print as a letter.
    out("Payment Frequency Period\t[", static_cast<uint32_t>(t.paymentFrequencyPeriod));
    out("Payment Frequency Unit\t[", Char{t.paymentFrequencyUnit});
    out("Brokerage Currency\t[", t.brokerageCurrency);
    out("Brokerage Amount\t[", t.brokerageAmount);
    out("First Payment Currency\t[", t.firstPaymentCurrency);
    out("First Payment\t[", t.firstPayment);
    out("First Payer\t[", t.firstPayer);
}

// Names the underlying by security and by red id, as the tranche printer does. Unlike
// PrintCDSTrade, it writes no trade date or currency of the trade, only the brokerage currency.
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

}  // namespace

// Outside the unnamed namespace, so other sources can call it as well as PrintExtProperties. It
// writes two lines, id and type, so a list of 2 properties yields five lines with the count in
// front.
void KVATIPrintExtProperty(Lines& out, const KVATI_EXT_PROPERTY_DESC& p)
{
    out("Property Id\t[", p.propertyId);
    out("Property Type\t[", KVATINarrowName(&NameMap::FieldTypeToString, p.propertyType));
}

// The order information of an order or a market: the heading, then the
// printer of its type; a type without its struct says so.
void KVATIPrintOrderInfo(Lines& out, uint32_t type, const void* info, const char* heading, const char* missing)
{
    // Type 0 without a struct means there is no order information, and nothing is printed. Any
    // other type without a struct writes the caller's missing text after two indents. That text
    // goes straight to the stream with no newline added here, so it must bring its own.
    if (info == nullptr) {
        if (type != 0)
            out.os() << out.indent() << out.indent() << missing;
        return;
    }
    // Written before the type is examined, so a type the switch does not know leaves the heading
    // with no lines under it.
    out.Text(heading);
    // The type is the only guide to what info points at, and the casts check nothing. A caller
    // that pairs a type with another struct makes the printer read the memory with the wrong
    // layout. A new case must cast to exactly the struct its callers store for that type.
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: PrintBlockTrade(out, *static_cast<const KVATI_BLOCK_TRADE_DESC*>(info)); break;
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES: {
        // This struct holds only a count and a pointer to the properties, so the array must stay
        // alive until printing is done.
        const auto& ext = *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(info);
        PrintExtProperties(out, ext.numProperties, ext.properties);
        break;
    }
    case KVATI_ORDER_INFO_ENERGY_TRADE:
        PrintEnergyTrade(out, *static_cast<const KVATI_ENERGY_TRADE_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_FX_TRADE: PrintFXTrade(out, *static_cast<const KVATI_FX_TRADE_DESC*>(info)); break;
    case KVATI_ORDER_INFO_TREASURY_SWAP: PrintTSwap(out, *static_cast<const KVATI_TSWAP_DESC*>(info)); break;
    case KVATI_ORDER_INFO_RQBX_ORDER: PrintRQBXOrder(out, *static_cast<const KVATI_RQBX_ORDER_DESC*>(info)); break;
    case KVATI_ORDER_INFO_FX_OPTION_TRADE:
        PrintFXOptionTrade(out, *static_cast<const KVATI_FX_OPTION_TRADE_DESC*>(info));
        break;
    default: break;
    }
}

// The order information of a request or a quote: a treasury swap or a repo.
void KVATIPrintDealingOrderInfo(Lines& out, uint32_t type, const void* info)
{
    // The type line comes before the test for a struct, so the reader learns which information was
    // expected even when it is missing. KVATIPrintOrderInfo prints no such line.
    if (type != 0)
        out("Order Info Type\t[", NameMap::OrderInfoTypeToString(type));
    if (info == nullptr) {
        if (type != 0)
            out.os() << out.indent() << out.indent() << "*** order info is missing ***\n";
        return;
    }
    out.Text("Order Info:\n");
    // Only two types have a printer here. Everything else that comes with a struct gets the
    // notice, including type 0 and types such as energy trades that KVATIPrintOrderInfo can print.
    // In that case info is never dereferenced, so an unknown type is harmless to the read.
    if (type == KVATI_ORDER_INFO_TREASURY_SWAP)
        PrintTSwap(out, *static_cast<const KVATI_TSWAP_DESC*>(info));
    else if (type == KVATI_ORDER_INFO_BELLAM_REPO)
        PrintBellamRepo(out, *static_cast<const KVATI_BELLAM_REPO_DESC*>(info));
    else
        out.Text("*** order info type not supported ***\n");
}

// This operator and the ones after it differ only in the printer they pass on. The printer's
// second parameter must match the descriptor type, so a mismatched pair is caught when compiling.
std::ostream& operator<<(std::ostream& os, const KVATI_BLOCK_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintBlockTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_EXT_PROPERTY_DESC& d)
{
    return KVATIPrintDescriptor(os, d, KVATIPrintExtProperty);
}

std::ostream& operator<<(std::ostream& os, const KVATI_ENERGY_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintEnergyTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_FX_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintFXTrade);
}

// Hands over the option printer, not PrintFXTrade, so the output holds the embedded FX trade as
// well as the option terms.
std::ostream& operator<<(std::ostream& os, const KVATI_FX_OPTION_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintFXOptionTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_TSWAP_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintTSwap);
}

std::ostream& operator<<(std::ostream& os, const KVATI_RQBX_ORDER_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintRQBXOrder);
}

std::ostream& operator<<(std::ostream& os, const KVATI_BELLAM_REPO_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintBellamRepo);
}

std::ostream& operator<<(std::ostream& os, const KVATI_OMBX_REPO_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintOmbxRepo);
}

std::ostream& operator<<(std::ostream& os, const KVATI_OMBX_REPO_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintOmbxRepoTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CDS_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintCDSTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintCDSIndexOptionTrade);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintCDSIndexTrancheTrade);
}

// Eight of the thirteen descriptors can be written to a KVATUTransLog this way. Block trades,
// single extended properties, FX trades, FX option trades and Bellam repos have a stream operator
// above but no log operator in this group, so adding a descriptor to one set does not add it to
// the other.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_ENERGY_TRADE_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TSWAP_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_OMBX_REPO_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_OMBX_REPO_TRADE_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_RQBX_ORDER_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_TRADE_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& d)
{
    return KVATIIntoRecord(log, d);
}

// Takes the log by reference and returns what KVATIIntoRecord gives back, so insertions can be
// chained as with a stream.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& d)
{
    return KVATIIntoRecord(log, d);
}
