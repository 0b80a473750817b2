/*
 * Writes the descriptors of direct dealing as labelled text: requests, quotes, quote ranks, text
 * notifications and custom instruments. Stream operators pass a Print function to
 * KVATIPrintDescriptor, except for the text notification, which writes to the stream itself.
 * Requests and quotes share their closing parts through PrintOwner, PrintRequestor and
 * KVATIPrintDealingOrderInfo, so a change in one of these shows in both. Lines that hold several
 * values cannot go through the one-label, one-value form of Lines; they are written to the stream
 * directly, inside a FormatScope.
 */
#include "engine/common/descriptor_printer_parts.h"

#include "protocol/core/name_map.h"

using NameMap = KVATPNameMap;

namespace {

using Lines = KVATIDescriptorLines;
using FormatScope = KVATILineFormat;
using Time = KVATILineTime;
using Clock = KVATILineClock;
using FieldValue = KVATILineFieldValue;

// Takes the stream and not a Lines writer, because it needs an empty indent whatever the caller
// uses. It serves both the stream operator and PrintRequest, which nests a notification in a
// request.
void PrintTextNotify(std::ostream& os, const KVATI_TEXTNOTIFY_DESC& t)
{
    // The labels carry their own indent.
    Lines out(os, "");
    out("\t\tSeverity\t\t[", NameMap::SeverityToString(t.severity));
    out("\t\tSend Time\t\t[", Time{t.sendTime});
    out.IfSet("\t\tSender\t\t[", t.sender);
    // Severity and time are already written, so a notification without messages still gives its
    // heading lines, and messageCount is not looked at.
    if (t.messages == nullptr)
        return;
    for (uint32_t i = 0; i < t.messageCount; ++i)
        out("\t\tMessage\t\t\t[", t.messages[i]);
}

// What requests and quotes share from the owner on.
struct DealingTail {
    // The struct borrows the descriptor's pointers for the length of one call. Both callers fill
    // it by position, with three texts followed by three numbers, so swapping two members of the
    // same type would still compile but print values under the wrong labels.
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
    // A state of zero gives no line, and each side is tested alone: bid 0 with ask 2 prints the
    // ask line only.
    if (t.counterpartyStateBid != 0)
        out("Counterparty State Bid\t[", NameMap::CounterPartyStateToString(t.counterpartyStateBid));
    if (t.counterpartyStateAsk != 0)
        out("Counterparty State Ask\t[", NameMap::CounterPartyStateToString(t.counterpartyStateAsk));
}

// All four arguments have the same type, so the compiler cannot catch a wrong order: user,
// requestor, originator, allocation.
void PrintRequestor(Lines& out, const char* user, const char* requestor, const char* originator, const char* allocation)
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
    // A creation time of zero is taken as not set.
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
    // The limit of a request is written as a plain number, the remaining time through Clock.
    // PrintQuote uses Clock for both.
    out("Time Limit (seconds)\t[", r.timeLimit);
    out("Time Remaining (seconds)\t[", Clock{r.timeRemaining});
    out("Action Type\t[", NameMap::OrderFlagToString(r.actionType));
    out("WEXA Spread\t[", r.wexaSpread);
    // Count and array are both required. A count without an array is passed over in silence here,
    // whereas PrintRank reports a missing array.
    if (r.numCounterparties != 0 && r.counterparties != nullptr) {
        std::ostream& os = out.os();
        out.Text("Counterparties (");
        {
            // The inner block limits the scope object to the count and the list. For two
            // counterparties A and B the text after the label is "2)", a tab and " A B".
            FormatScope scope(os);
            os << r.numCounterparties << ")\t";
            for (uint32_t i = 0; i < r.numCounterparties; ++i)
                os << ' ' << r.counterparties[i];
        }
        os << '\n';
    }
    out.IfSet("Classification \t[", r.classification);
    PrintOwner(out, {r.owner, r.legalEntity, r.legalEntityShortName, r.ownerType, r.counterpartyStateBid,
                     r.counterpartyStateAsk});
    // The nested notification gets the bare stream because its labels bring their own indent.
    if (r.textNotify != nullptr)
        PrintTextNotify(out.os(), *r.textNotify);
    PrintRequestor(out, r.userName, r.requestorName, r.originatorName, r.allocationInfo);
    KVATIPrintDealingOrderInfo(out, r.orderInfoType, r.orderInfo);
}

// Follows the layout of PrintRequest without its minimum size, reserve prices, counterparties and
// notification. The request that the quote answers appears as rfqId, apart from the quote's own
// requestId.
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
    out("Direct Deal Request Id\t[", q.rfqId);
    PrintOwner(out, {q.owner, q.legalEntity, q.legalEntityShortName, q.ownerType, q.counterpartyStateBid,
                     q.counterpartyStateAsk});
    PrintRequestor(out, q.userName, q.requestorName, q.originatorName, q.allocationInfo);
    KVATIPrintDealingOrderInfo(out, q.orderInfoType, q.orderInfo);
}

void PrintRank(Lines& out, const KVATI_DD_RANK_DESC& r)
{
    out("Instrument name\t\t[", r.instrumentName);
    out("Direct Dealing Request Id\t[", r.rfqId);
    out("Quote Id Matched Ask\t[", r.quoteIdMatchedAsk);
    out("Quote Id Matched Bid\t[", r.quoteIdMatchedBid);
    out("Countdown Time\t\t[", r.countdownTime);
    std::ostream& os = out.os();
    FormatScope scope(os);
    // A null array is reported with the number of ranks expected, so a count of 4 gives "Expected
    // 4 quote ranks". The remark is written for a count of 0 as well.
    if (r.ranks == nullptr) {
        os << out.indent() << "missing data struct. Expected " << r.numRanks << " quote ranks\n";
        return;
    }
    for (uint32_t i = 0; i < r.numRanks; ++i) {
        const KVATI_DD_QUOTE_RANK_DESC& q = r.ranks[i];
        // One rank fills one line with its quote id and three ranks, so the indent that Lines
        // would add is written by hand.
        os << out.indent() << "Quote id [" << q.quoteId << "]   rank sort [" << q.sortRank << "]  bid [" << q.bidRank
           << "]  ask [" << q.askRank << "]\n";
    }
}

void PrintCustomInstrument(Lines& out, const KVATI_CUSTOM_INSTRUMENT_DESC& c)
{
    out("Id\t\t\t[", c.id);
    out("Type\t\t[", NameMap::CustomInstrumentTypeToString(c.type));
    // An instrument without attributes, or without the array, goes straight on to its name.
    if (c.numAttributes != 0 && c.attributes != nullptr) {
        std::ostream& os = out.os();
        for (uint32_t i = 0; i < c.numAttributes; ++i) {
            const KVATI_CUSTOM_INST_ATTRIBUTE_DESC& a = c.attributes[i];
            FormatScope scope(os);
            // Each line holds the index, then the id, the id's name and the value, parted by
            // colons. For the first attribute with id 4 it begins "Attribute 0", a tab and "[4:".
            os << out.indent() << "Attribute " << i << "\t[" << a.attributeId << ':'
               << NameMap::CustomInstrumentAttributeIdToString(a.attributeId) << ':';
            // The last member is the concealed flag, which the instrument data printer works out
            // from the field id. Attributes are written with it fixed at false, so their values
            // appear as they are.
            KVATIWriteValue(os, FieldValue{a.valueType, a.value, false});
            // A uint32 attribute holds a date, a strategy type or a tranche id.
            if (a.valueType == 6) {
                // Adds a readable form after the raw number, which is already written. Ids 1, 6, 7
                // and 8 are dates, 4 is a strategy type and 9 a tranche id; with other ids the
                // number stands alone. The member u32 is read only under the type test above.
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
            // Closes the bracket opened before the value, whether or not a readable form was
            // added.
            os << "]\n";
        }
    }
    out.IfSet("Instrument\t[", c.instrument);
}

void PrintCustomInstDefinition(Lines& out, const KVATI_CUSTOM_INST_DEFINITION_DESC& d)
{
    out("Name\t\t[", d.name);
    out("Type\t\t[", NameMap::CustomInstrumentTypeToString(d.type));
    // Without the array only name and type are written, and the number of attributes is not
    // mentioned.
    if (d.attributeIds == nullptr)
        return;
    std::ostream& os = out.os();
    FormatScope scope(os);
    for (uint32_t i = 0; i < d.numAttributes; ++i)
        os << out.indent() << "Attribute " << i << "\t["
           << NameMap::CustomInstrumentAttributeIdToString(d.attributeIds[i]) << "]\n";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const KVATI_DD_REQUEST_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintRequest);
}

std::ostream& operator<<(std::ostream& os, const KVATI_DD_QUOTE_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintQuote);
}

std::ostream& operator<<(std::ostream& os, const KVATI_DD_RANK_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintRank);
}

// Calls the printer directly because PrintTextNotify expects a stream, not the Lines writer that
// KVATIPrintDescriptor hands to the others.
std::ostream& operator<<(std::ostream& os, const KVATI_TEXTNOTIFY_DESC& text)
{
    PrintTextNotify(os, text);
    return os;
}

std::ostream& operator<<(std::ostream& os, const KVATI_CUSTOM_INSTRUMENT_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintCustomInstrument);
}

std::ostream& operator<<(std::ostream& os, const KVATI_CUSTOM_INST_DEFINITION_DESC& d)
{
    return KVATIPrintDescriptor(os, d, PrintCustomInstDefinition);
}

// Every type with a stream operator above has a log operator here too. A new descriptor needs both
// if it is to be written to the log.
KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_REQUEST_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_QUOTE_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TEXTNOTIFY_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_RANK_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CUSTOM_INSTRUMENT_DESC& d) { return KVATIIntoRecord(log, d); }

KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CUSTOM_INST_DEFINITION_DESC& d)
{
    return KVATIIntoRecord(log, d);
}
