/*
 * Writes orders, markets, instrument data and related descriptors as labelled lines of text, for
 * streams and for log records. A stream operator hands its descriptor and the matching Print
 * function to KVATIPrintDescriptor, which calls that function with a Lines writer. The order group
 * is the exception: it makes its own writer so that it can run PrintOrder once for each order.
 * Codes such as the trade type become words through NameMap, while times, dates and raw bytes are
 * wrapped in small types that choose how the value is written. The descriptors are only read, and
 * nothing is kept between calls.
 */
#include "engine/common/descriptor_printer_parts.h"

#include "protocol/core/field_interpreter.h"
#include "protocol/core/name_map.h"

using NameMap = KVATPNameMap;

namespace {

using Lines = KVATIDescriptorLines;
using Char = KVATILineChar;
using Time = KVATILineTime;
using Date = KVATILineDate;
using Hex = KVATILineHex;
using Bytes = KVATILineBytes;
using FieldValue = KVATILineFieldValue;

// Both values are codes, so the lines show the words that NameMap has for them and not the
// numbers.
void PrintTradeSettings(Lines& out, const KVATI_TRADE_SETTINGS_DESC& s)
{
    out("Retain Rule\t\t[", NameMap::RetainRuleToString(s.retainRule));
    out("Priority Follow Rule\t[", NameMap::PriorityFollowRuleToString(s.priorityFollowRule));
}

// Written for use inside an order: PrintOrder has already begun the line with its own label, so
// the first line here gets an empty indent and the other two use the caller's.
void PrintPIBenefit(Lines& out, const KVATI_PI_BENEFIT_DESC& b)
{
    Lines first(out.os(), "");
    first("PI Benefit Straight [", b.straight);
    out("PI Benefit Held     [", b.held);
    out("Better Filled       [", b.betterFilled);
}

// The user data lines of orders and markets, each when it has bytes.
void PrintUserData(Lines& out, const char* userData, uint16_t userLength, const char* appData, uint16_t appLength)
{
    // The length alone decides whether there is data, so a nonzero length requires a pointer to
    // that many bytes. The two blocks are independent, and either can appear without the other.
    if (userLength != 0)
        out("User Data\t[", Bytes{userData, userLength});
    if (appLength != 0)
        out("App User Data\t[", Bytes{appData, appLength});
}

// The lines come out in a fixed order and nearly all are written even when the value is zero, so a
// reader can compare two orders line by line. Keep new fields in the same style, with a label that
// ends in an opening bracket.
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
    out("Settlement Date\t[", Date{o.settlementDate});
    out("Trade Reference\t[", o.tradeReference);
    out("Trade Confirm Operation\t[", NameMap::TradeConfirmOperationToString(o.tradeConfirmOperation));
    out("Trade Version\t[", o.tradeVersion);
    out("Leg Id\t\t[", o.legId);
    out("Leg Count\t[", o.legCount);
    out("Id\t\t[", o.id);
    // Zero counts as no creation time and gives no line. The trade time above has no such test and
    // is written even when it is zero.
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
    // The benefit is a nested descriptor behind an optional pointer. Its lines stand between the
    // bracket opened by this label and the one closed by hand after them, so both writes belong
    // together.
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
    out("Order Info Type\t[", NameMap::OrderInfoTypeToString(o.orderInfoType));
    // The type goes along with the pointer so that the helper can tell which kind of info it is
    // given. Heading and missing-info text come from the caller, which lets markets use the same
    // helper with their own wording.
    KVATIPrintOrderInfo(out, o.orderInfoType, o.orderInfo, "Order Info:\n", "*** order info is missing ***\n");
}

// Repeats many of the order's labels, so a label changed here usually has a twin in PrintOrder.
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
    // As for orders, a creation time of zero is taken as not set and gives no line.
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
    // Written as the plain value, whereas PrintOrder passes its price improvement through NameMap.
    out("Price Improvement\t[", m.priceImprovement);
    out("Market Info Type\t[", NameMap::OrderInfoTypeToString(m.marketInfoType));
    KVATIPrintOrderInfo(out, m.marketInfoType, m.marketInfo, "Market Info:\n", "*** market info is missing ***\n");
    out.IfSet("User Name\t[", m.userName);
    out.IfSet("Trade Reference\t[", m.tradeReference);
}

void PrintInstrumentData(Lines& out, const KVATI_INSTRUMENT_DATA_DESC& d)
{
    out("Instrument Name\t[", d.name);
    out("Trading System Id\t\t[", d.tradingSystemId);
    out("Num Fields\t\t[", static_cast<uint32_t>(d.numFields));
    // The count has been written by now, so a descriptor without an array still shows how many
    // fields it claims, followed by no field lines.
    if (d.fields == nullptr)
        return;
    for (uint16_t i = 0; i < d.numFields; ++i) {
        const KVATI_FIELD_DESC& f = d.fields[i];
        // The prefix is part of the label and Hex adds the digits, so an id of 16 is shown as
        // hexadecimal 10.
        out("Field id\t[0x", Hex{f.id});
        out("Field Type\t[", NameMap::FieldTypeToString(f.type));
        // The type travels with the value because it tells the writer how to read it. Concealment
        // is asked for each field by its id, not by its type, so two fields of the same type can
        // be treated differently.
        out("Field Value\t[", FieldValue{f.type, f.value, KVATPIsConcealedField(f.id)});
    }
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
    // Bit 0 of the attributes says whether the price improvement applies. Attributes of 3 have it
    // set and give the line; attributes of 2 do not.
    if ((o.attributes & 0x1u) != 0)
        out("Price Improvement\t[", NameMap::PriceImprovementLevelToString(o.priceImprovement));
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const KVATI_ORDER_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintOrder);
}

std::ostream& operator<<(std::ostream& os, const KVATI_MARKET_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintMarket);
}

// The group shares one writer among its orders, so each order has the same indent as the count
// line.
std::ostream& operator<<(std::ostream& os, const KVATI_ORDER_GROUP_DESC& group)
{
    Lines out(os, KVATIUtil::indent);
    out("Num orders\t\t[", group.numOrders);
    if (group.orders == nullptr) {
        // A null array is worth a remark only when orders were announced: a count of 3 gives the
        // count and "Missing orders", a count of 0 gives the count alone.
        if (group.numOrders != 0)
            out.Text("Missing orders\n");
        return os;
    }
    for (uint32_t i = 0; i < group.numOrders; ++i) {
        // Numbers shown to the reader start at 1 while the array starts at 0, so orders[0] appears
        // as order number 1. The closing bracket is passed explicitly for this line.
        out("Order number [", i + 1, "]");
        PrintOrder(out, group.orders[i]);
        os << '\n';
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const KVATI_2WAY_ORDER_DESC& d)
{
    return KVATIPrintDescriptor(os, d, Print2WayOrder);
}

std::ostream& operator<<(std::ostream& os, const KVATI_TRADE_SETTINGS_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintTradeSettings);
}

std::ostream& operator<<(std::ostream& os, const KVATI_PI_BENEFIT_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintPIBenefit);
}

std::ostream& operator<<(std::ostream& os, const KVATI_INSTRUMENT_DATA_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintInstrumentData);
}

// The log operators list no fields of their own; they hand the descriptor to KVATIIntoRecord. A
// field added to a Print function therefore needs no change here.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_INSTRUMENT_DATA_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TRADE_SETTINGS_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_2WAY_ORDER_DESC& d) { return KVATIIntoRecord(log, d); }
