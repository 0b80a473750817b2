// The order and market lines of the connection's records, into a stream or
// straight into a record's text, and the records of received and requested
// orders and markets.

#include "connections/core/connection_log_printers.h"

#include "connections/core/connection_log_printer_parts.h"
#include "engine/common/api_topics.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/trading_flag_bits.h"
#include "utilities/text/dump_buffer.h"

#include <charconv>
#include <cstring>
#include <iterator>

namespace {

using Hex = KVATILinePrefixedHex;

using Cmd = KVATPSystemCommand;

// These commands add the settlement method and brokerage to an order's trade lines. IsTradeCommand
// calls this function, so a command added here gains the whole trade block as well.
bool IsSettlementCommand(unsigned int cmd)
{
    return cmd == Cmd::TRADE_CONFIRMATION || cmd == Cmd::TRADE_PENDING || cmd == Cmd::TRADE_REJECTED ||
           cmd == Cmd::ORDER_HELD || cmd == Cmd::ORDER_BROKER_HELD;
}

// A superset of IsSettlementCommand. ORDER_EXECUTED, for instance, passes this test but not the
// other, so its record shows trade id and trade size but no settlement method or brokerage.
bool IsTradeCommand(unsigned int cmd)
{
    return IsSettlementCommand(cmd) || cmd == Cmd::ORDER_EXECUTED || cmd == Cmd::SALESMAN_ORDER_TRADE_CONFIRM ||
           cmd == Cmd::ORDER_INDICATIVE_EXECUTED || cmd == Cmd::ORDER_EXECUTING;
}

// An order's or a market's preferences, written as the name map's readable
// text of the mask.
struct Preferences {
    uint32_t mask;
};
// A type of its own because the second mask has its own names: the wrapper's type alone picks the
// overload, here and in TextLines::Value. Wrapping a mask in the wrong struct would compile and
// print the wrong names.
struct Preferences2 {
    uint32_t mask;
};
// The stream form of the masks. TextLines does not use it but walks the row tables below, so a
// change to the text of a mask has to be made on both sides.
void KVATIWriteValue(std::ostream& os, Preferences v) { os << NameMap::OrderPreferenceToString(v.mask, false); }
void KVATIWriteValue(std::ostream& os, Preferences2 v) { os << NameMap::OrderPreference2ToString(v.mask, false); }

// The rows of the two preference masks, in the name map's order.
#define KVATI_PREFERENCE_ROW(name, bit, text) {bit, #name, text},
// Filled at compile time from the protocol's row macro, so a preference added there appears here
// without an edit. PutMask reads the flag and the readable text of a row.
constexpr NameMap::FlagRow kOrderPreferenceRows[] = {KVATP_ORDER_PREFERENCE_ROWS(KVATI_PREFERENCE_ROW)};
constexpr NameMap::FlagRow kOrderPreference2Rows[] = {KVATP_ORDER_PREFERENCE2_ROWS(KVATI_PREFERENCE_ROW)};
#undef KVATI_PREFERENCE_ROW

// Where the order and market lines go. StreamLines writes them into a
// stream, as every printer does; TextLines straight into a record's text:
// texts as they are, and numbers formatted as the text's stream would in its
// default form when its locale prints them plainly; any other value, and
// numbers in another locale, through the text's stream. Both write the same
// text.
template <class Self>
class LineSink {
public:
    // Only a null pointer suppresses the line; an empty string still gets one, so the reader can
    // tell "absent" from "empty".
    void IfSet(const char* label, const char* text)
    {
        if (text != nullptr)
            self().Line(label, Text{text});
    }
    // An exact comparison with zero: negative values are printed, and so is a NaN, which compares
    // unequal to 0.0.
    void IfNonZero(const char* label, double value)
    {
        if (value != 0.0)
            self().Line(label, value);
    }
    // The argument should be exactly uint32_t or double. A plain int converts equally well to both
    // overloads, and the call would be ambiguous.
    void IfNonZero(const char* label, uint32_t value)
    {
        if (value != 0)
            self().Line(label, value);
    }
    // Zero and negative times both count as not set.
    void IfPositive(const char* label, int32_t seconds)
    {
        if (seconds > 0)
            self().Line(label, Time{seconds});
    }

private:
    // The base calls the derived sink's Line without virtual functions. The cast holds only
    // because each sink passes itself as Self.
    Self& self() { return static_cast<Self&>(*this); }
};

// Keeps no text back, so calls to Line, Put and os() can be mixed freely. It holds only a
// reference, and the stream has to outlive it.
class StreamLines : public LineSink<StreamLines> {
public:
    explicit StreamLines(std::ostream& os) : m_os(os) {}

    std::ostream& os() { return m_os; }
    void Put(const char* text) { m_os << text; }
    template <class V>
    void Line(const char* label, const V& value, const char* end = "]\n")
    {
        // The same layout as TextLines::Line: two tabs, label, "[", value, end. A change to one
        // has to be repeated in the other, or requested orders and those written by LogOrder would
        // differ.
        KVATIDescriptorLines(m_os, "\t\t", "[")(label, value, end);
    }

private:
    std::ostream& m_os;
};

// Collects small pieces so that a record with dozens of lines costs few appends. While it lives,
// the record's text should be reached only through it: anything appended directly would land ahead
// of the bytes still pending.
class TextLines : public LineSink<TextLines> {
public:
    // Whether numbers print plainly is asked once, here; a later change of the stream's locale
    // would not be noticed.
    explicit TextLines(KVATURecordText& text) : m_text(text), m_plain(text.plainNumbers()) {}
    // The last bytes reach the record only here. LogRequested and LogReceived therefore create the
    // sink inside the RecordText callback: it is destroyed when the callback returns, before
    // RecordText reads the text and writes it to the log.
    ~TextLines() { Flush(); }
    // A copy would hold the same pending bytes and append them a second time when destroyed.
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The text's stream, after what is pending.
    std::ostream& os()
    {
        // The flush keeps the order of the text. Fetch the stream anew for each use: after a
        // further Put or Line, a kept reference would write ahead of the pending bytes.
        Flush();
        return m_text.stream();
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }
    template <class V>
    void Line(const char* label, const V& value, const char* end = "]\n")
    {
        Put("\t\t", 2);
        Put(label);
        Put("[", 1);
        Value(value);
        Put(end);
    }

private:
    // Pieces wait in a buffer of the line sink and reach the record's text
    // in one append, before anything the stream writes.
    void Put(const char* text, std::size_t length)
    {
        // The subtraction cannot wrap, as m_used never exceeds the buffer size. With 1000 bytes
        // pending, a piece of 40 does not fit in the remaining 24, so the 1000 are flushed and the
        // 40 start the buffer afresh. A piece longer than 1024 bytes goes straight to the record,
        // after the flush, so order is kept.
        if (length > sizeof m_pending - m_used) {
            Flush();
            if (length > sizeof m_pending) {
                m_text.append(text, length);
                return;
            }
        }
        std::memcpy(m_pending + m_used, text, length);
        m_used += length;
    }
    void Flush()
    {
        if (m_used != 0)
            m_text.append(m_pending, m_used);
        m_used = 0;
    }

    // A bare const char*, such as a name map result, passes through GetPrintString. Descriptor
    // strings come wrapped in Text and take the next overload, which leaves the brackets empty for
    // null.
    void Value(const char* text) { Put(NameMap::GetPrintString(text)); }
    void Value(Text value)
    {
        if (value.text != nullptr)
            Put(value.text);
    }
    // Written by length, so a zero byte inside the string does not cut it short.
    void Value(const KVATUString& text) { Put(text.std().data(), text.std().size()); }
    void Value(Preferences value) { PutMask(kOrderPreferenceRows, std::size(kOrderPreferenceRows), value.mask); }
    void Value(Preferences2 value) { PutMask(kOrderPreference2Rows, std::size(kOrderPreference2Rows), value.mask); }
    // The integer overloads match 32-bit values exactly. A narrower type such as uint16_t would
    // pick the template overload below and go through the stream.
    void Value(uint32_t value) { Integer(value, 10); }
    void Value(int32_t value) { Integer(value, 10); }
    void Value(Hex value)
    {
        // In a locale that does not print plainly, prefix and digits both come from the stream's
        // writer. Otherwise 255 becomes "0xff", in lower case and without padding.
        if (!m_plain) {
            KVATIWriteDefault(os(), value);
            return;
        }
        Put("0x", 2);
        Integer(value.value, 16);
    }
    void Value(double value)
    {
        if (!m_plain) {
            KVATIWriteDefault(os(), value);
            return;
        }
        char digits[64];
        // Six significant digits are a stream's default precision, so 99.515625 is written as
        // 99.5156, as StreamLines would write it.
        Put(digits, KVATUFormatGeneral(digits, sizeof digits, value, 6));
    }
    void Value(Time value)
    {
        char text[KVATIGmtTimeLength];
        Put(text, KVATIFormatGmtTime(text, value.seconds));
    }
    void Value(Bytes value)
    {
        // A null pointer leaves the brackets empty, whatever the length says.
        if (value.data == nullptr)
            return;
        char pairs[128];
        // Two hex digits per byte, so one round takes at most 64 bytes: 150 bytes are written as
        // 64, 64 and 22. This bounds the stack buffer for data of any length.
        constexpr unsigned int perPut = sizeof pairs / 2;
        for (unsigned int i = 0; i < value.length;) {
            const unsigned int n = value.length - i < perPut ? value.length - i : perPut;
            KVATUDumpBuffer::hexPairs(pairs, value.data + i, n);
            Put(pairs, 2 * n);
            i += n;
        }
    }
    // Times, dates, names of their own: the stream's writers.
    template <class V>
    void Value(const V& value)
    {
        // os() flushes first, so the label and the opening bracket already stand in the record
        // when the stream writes the value.
        KVATIWriteDefault(os(), value);
    }
    // Only in a plain locale when the base is not 10.
    template <class T>
    void Integer(T value, int base)
    {
        if (!m_plain) {
            KVATIWriteDefault(os(), value);
            return;
        }
        // Enough for 32-bit values: the longest decimal, -2147483648, has 11 characters, and hex
        // needs 8. This is why the error code of to_chars is not looked at; a 64-bit type would
        // need a larger array.
        char digits[16];
        Put(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits));
    }
    // The readable names of the rows the mask sets, ", " between them.
    void PutMask(const NameMap::FlagRow* rows, std::size_t count, uint32_t mask)
    {
        // A zero mask writes nothing, and bits without a row are passed over. If the first and
        // third rows are set, the result is their two texts with one ", " between them, in table
        // order and not in order of bit value.
        bool first = true;
        for (std::size_t i = 0; i < count; ++i) {
            if ((mask & rows[i].flag) == 0)
                continue;
            if (!first)
                Put(", ", 2);
            Put(rows[i].readable);
            first = false;
        }
    }

    KVATURecordText& m_text;
    const bool m_plain;
    // Only the first m_used bytes hold text; the rest is never initialised.
    char m_pending[1024];
    std::size_t m_used = 0;
};

}  // namespace

// One body for orders and markets; the descriptor's type selects the DescriptorLines overload. A
// null descriptor still yields a record with the command's name alone, whereas LogReceived writes
// no record for one.
template <class Desc>
void KVATIConnectionLogPrinter::LogRequested(unsigned int command, const Desc* desc) const
{
    RecordText([&](KVATURecordText& text) {
        // Requests are named from the user commands and received records from the system commands.
        // The two name functions are not interchangeable, even for equal numbers.
        const char* name = NameMap::GetPrintString(NameMap::UserCommandToString(command));
        text.append(name, std::strlen(name));
        text.append("\n", 1);
        if (desc == nullptr)
            return;
        TextLines out(text);
        // The false marks a request; LogReceived passes true here.
        DescriptorLines(out, *desc, command, false);
    });
}

void KVATIConnectionLogPrinter::LogRequest(unsigned int command, const KVATI_ORDER_DESC* order) const
{
    LogRequested(command, order);
}

void KVATIConnectionLogPrinter::LogRequest(unsigned int command, const KVATI_MARKET_DESC* market) const
{
    LogRequested(command, market);
}

template <class Desc>
void KVATIConnectionLogPrinter::LogReceived(unsigned int cmd, const Desc* desc,
                                            const KVATI_CMD_STATUS_DESC* status) const
{
    if (desc == nullptr)
        return;
    RecordText([&](KVATURecordText& text) {
        // The heading goes to the record directly and through its stream, so it has to be complete
        // before a TextLines starts holding bytes back.
        WriteHeading(text, cmd, status);
        TextLines out(text);
        DescriptorLines(out, *desc, cmd, true);
    });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_MARKET_DESC* market,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    LogReceived(cmd, market, status);
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_ORDER_DESC* order,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    LogReceived(cmd, order, status);
}

// The way in for callers that have a stream, such as LogOrderGroup and the trade confirmation
// record. It shares OrderLines with the direct path, so an order reads the same in either.
void KVATIConnectionLogPrinter::LogOrder(std::ostream& os, const KVATI_ORDER_DESC& o, unsigned int cmd,
                                         bool withTrade) const
{
    StreamLines out(os);
    OrderLines(out, o, cmd, withTrade);
}

// Writes the order's own lines first, then with withTrade the creation time and what the command
// calls for, and last the names and references. Most lines appear only when their field is set;
// instrument, indicator, price, size and preferences are written even when zero or null.
template <class Out>
void KVATIConnectionLogPrinter::OrderLines(Out& out, const KVATI_ORDER_DESC& o, unsigned int cmd, bool withTrade) const
{
    out.Line("Instrument\t\t", Text{o.instrument});
    out.Line("Indicator\t\t", NameMap::OrderFlagToString(o.indicator));
    out.Line("Price\t\t\t", o.price);
    out.Line("Size\t\t\t", o.size);
    out.Line("Preferences\t\t", Preferences{o.preferences});
    if (o.preferences2 != 0)
        out.Line("Preferences2\t\t", Preferences2{o.preferences2});
    out.IfNonZero("Id\t\t\t\t", o.id);
    out.IfNonZero("Request Id\t\t", o.requestId);
    // Decided by the connection's trade control flags and not by the order, so where the feature
    // is on an improvement of zero is printed too.
    if ((m_view.tradeControlFlags & KVATPTradeControlFlag::PRICE_IMPROVEMENT_ENABLED) != 0)
        out.Line("Price Improvement\t", o.priceImprovement);
    // With the flag set, minimum and maximum are shown even at zero, because the order is using
    // them; the initial size remains optional.
    if ((o.preferences2 & KVATPOrderPreference2::USE_RESERVE_SIZE) != 0) {
        out.Line("Reserve Min Size\t", o.reserveMinSize);
        out.Line("Reserve Max Size\t", o.reserveMaxSize);
        out.IfNonZero("Reserve Initial Size\t", o.reserveInitialSize);
    }
    // The length decides, not the pointer: a length without data gives a line with empty brackets.
    if (o.userDataLength != 0)
        out.Line("User Data\t\t", Bytes{o.userData, o.userDataLength});
    if (o.appUserDataLength != 0)
        out.Line("App User Data\t", Bytes{o.appUserData, o.appUserDataLength});
    out.IfSet("Short Code\t\t", o.shortCode);
    out.IfNonZero("Alt Price\t\t", o.altPrice1);
    out.IfNonZero("Alt Price 2\t\t", o.altPrice2);
    // Printed only when it adds something: with altPrice1 99.5, a toPrice of 99.5 is left out,
    // while 99.75 gets its own line marked as deprecated.
    if (o.toPrice != 0.0 && o.toPrice != o.altPrice1)
        out.Line("To Price\t\t", o.toPrice, "] *** Deprecated ***\n");
    // The action decides for both lines, so a basket id of zero is still shown beside an action.
    if (o.basketActions != 0) {
        out.Line("Basket Id\t\t", o.basketId);
        out.Line("Basket Action\t\t", NameMap::BasketActionToString(o.basketActions, false));
    }
    out.IfNonZero("Settlement Type\t\t", o.settlementType);
    if (o.instProperties != 0)
        out.Line("Inst Properties\t\t", Hex{o.instProperties});
    if (o.tradeProperties != 0)
        out.Line("Trade Properties\t", NameMap::TradePropertiesToString(o.tradeProperties, false));
    if (o.clientCheckoutFlags != 0)
        out.Line("Client Checkout Permissions\t",
                 NameMap::ClientCheckoutPermissionsToString(static_cast<unsigned short>(o.clientCheckoutFlags), false));
    if (o.traderId != nullptr)
        out.Line("Trader Id\t\t", o.traderId);
    if (o.piBenefit != nullptr) {
        if (o.piBenefit->straight > 0)
            out.Line("PI Benefit Straight\t\t", o.piBenefit->straight);
        if (o.piBenefit->held > 0)
            out.Line("PI Benefit Held\t\t", o.piBenefit->held);
        if (o.piBenefit->betterFilled > 0)
            out.Line("PI Benefit Better Filled\t\t", o.piBenefit->betterFilled);
    }
    // The order information is written by stream printers. Asking the sink for its stream here,
    // and not earlier, puts that text after the lines above.
    LogOrderInfo(out.os(), o);
    if (withTrade) {
        out.IfPositive("Creation Time\t\t", o.creationTime);
        // Each settlement command also passes the next test, so these two lines precede the trade
        // block in the same record.
        if (IsSettlementCommand(cmd)) {
            out.IfSet("Settlement Method\t", o.settlementMethod);
            out.IfNonZero("Brokerage\t\t", o.brokerage);
        }
        if (IsTradeCommand(cmd)) {
            out.IfNonZero("Execution Price\t", o.executionPrice);
            out.IfSet("Trade Id\t\t", o.tradeId);
            out.IfSet("Trade Comments\t\t", o.tradeComments);
            // Only types 1 (CUSIP) and 2 (ISIN) are printed; an id of another type is left out.
            // The line is put together by hand because its value has two parts, as in "[ISIN:"
            // followed by the id and "]".
            if (o.instrumentId != nullptr && (o.instrumentIdType == 1 || o.instrumentIdType == 2)) {
                out.Put("\t\tInstrument Id\t\t[");
                out.Put(o.instrumentIdType == 1 ? "CUSIP:" : "ISIN:");
                out.Put(o.instrumentId);
                out.Put("]\n");
            }
            out.IfNonZero("Trade Price\t\t", o.tradePrice);
            // Printed even when zero, unlike the prices around it.
            out.Line("Trade Size\t\t", o.tradeSize);
            out.IfPositive("Trade Time\t\t", o.tradeTime);
            out.IfPositive("Settlement\t\t", o.tradeSettlement);
            if (o.settlementDate != 0)
                out.Line("Settlement Date\t\t", Date{o.settlementDate});
            // Sides other than 1 and 2 produce no line.
            if (o.tradeSide == 1 || o.tradeSide == 2)
                out.Put(o.tradeSide == 1 ? "\t\tTrade Side\t\t[PASSIVE]\n" : "\t\tTrade Side\t\t[ACTIVE]\n");
            out.IfSet("Trade Reference\t\t", o.tradeReference);
            if (o.tradeConfirmOperation != 0)
                out.Line("Trade Confirm Operation\t", NameMap::TradeConfirmOperationToString(o.tradeConfirmOperation));
            out.IfNonZero("Trade Version\t\t", o.tradeVersion);
            out.IfNonZero("Leg Id\t\t\t", o.legId);
            out.IfNonZero("Leg Count\t\t", o.legCount);
            out.IfPositive("End Date\t\t", o.endDate);
            // As with toPrice: the older field appears only when it is positive and differs from
            // endDate.
            if (o.repoEndDate > 0 && o.repoEndDate != o.endDate)
                out.Line("Repo End Date\t\t", Time{o.repoEndDate}, "] *** Deprecated ***\n");
            out.IfSet("Counterparty Name\t", o.counterpartyName);
            out.IfSet("Contact Name\t\t", o.contactName);
            out.IfSet("Contact Telephone Number\t", o.contactTelNo);
            if (o.pricingMethod != 0)
                out.Line("Pricing Method\t\t", NameMap::PricingMethodToString(o.pricingMethod));
            if (o.dealStructure != 0)
                out.Line("Deal Structure\t\t", NameMap::DealStructureToString(o.dealStructure));
            if (o.tradeType != 0)
                out.Line("Trade Type\t\t", NameMap::TradeTypeToString(o.tradeType));
            out.IfPositive("Payment Date\t\t", o.paymentDate);
            out.IfNonZero("Yield\t\t\t", o.yield);
            out.IfNonZero("Asset Swap Level\t", o.assetSwapLevel);
        }
    }
    // Outside the withTrade block, so requests show these names and references as well when they
    // are set.
    out.IfSet("User Name\t\t", o.userName);
    out.IfSet("Requestor\t\t", o.requestorName);
    out.IfSet("Originator\t\t", o.originatorName);
    out.IfSet("Clearer Trade Id\t\t", o.clearerTradeId);
    out.IfSet("Allocation Info\t\t", o.allocationInfo);
    out.IfSet("Bic Code\t\t", o.bicCode);
    out.IfSet("Contra Trade Ref\t\t", o.contraTradeReference);
    out.IfSet("First payer DTCC Id\t\t", o.firstPayerDtccId);
    out.IfSet("Buyer DTCC Id\t\t", o.buyerDtccId);
    out.IfSet("Seller DTCC Id\t\t", o.sellerDtccId);
    out.IfSet("Broker DTCC Id\t\t", o.brokerDtccId);
    // This and the instrument data below have stream operators with a layout of their own, so they
    // bypass Line.
    if (o.tradeSettings != nullptr)
        out.os() << *o.tradeSettings;
    // The instrument data depends on a log topic, so the same order can give a longer record when
    // API_MESSAGE_TOPIC is enabled.
    if (o.instrumentData != nullptr && API_MESSAGE_TOPIC.IsEnabled())
        out.os() << *o.instrumentData << '\n';
}

// Takes a pointer and writes nothing for null, while LogOrder takes a reference and needs a real
// order.
void KVATIConnectionLogPrinter::LogMarket(std::ostream& os, const KVATI_MARKET_DESC* m, unsigned int cmd,
                                          bool withTrade) const
{
    if (m == nullptr)
        return;
    StreamLines out(os);
    MarketLines(out, *m, cmd, withTrade);
}

// The market counterpart of OrderLines, with the same rules for preferences, price improvement,
// reserve sizes and user data. A line common to both has to be changed in both.
template <class Out>
void KVATIConnectionLogPrinter::MarketLines(Out& out, const KVATI_MARKET_DESC& market, unsigned int cmd,
                                            bool withTrade) const
{
    const KVATI_MARKET_DESC* m = &market;
    out.Line("Instrument\t\t", Text{m->instrument});
    out.Line("Side\t\t\t", NameMap::OrderFlagToString(m->side));
    out.Line("Price\t\t\t", m->price);
    out.Line("Size\t\t\t", m->size);
    out.Line("Preferences\t\t", Preferences{m->preferences});
    if (m->preferences2 != 0)
        out.Line("Preferences2\t\t", Preferences2{m->preferences2});
    out.IfNonZero("Id\t\t\t\t", m->id);
    out.IfNonZero("Request Id\t\t", m->requestId);
    if ((m_view.tradeControlFlags & KVATPTradeControlFlag::PRICE_IMPROVEMENT_ENABLED) != 0)
        out.Line("Price Improvement\t", m->priceImprovement);
    if ((m->preferences2 & KVATPOrderPreference2::USE_RESERVE_SIZE) != 0) {
        out.Line("Reserve Min Size\t", m->reserveMinSize);
        out.Line("Reserve Max Size\t", m->reserveMaxSize);
        out.IfNonZero("Reserve Initial Size\t", m->reserveInitialSize);
    }
    if (m->userDataLength != 0)
        out.Line("User Data\t\t", Bytes{m->userData, m->userDataLength});
    if (m->appUserDataLength != 0)
        out.Line("App User Data\t\t", Bytes{m->appUserData, m->appUserDataLength});
    out.IfSet("Short Code\t\t", m->shortCode);
    if (m->basketActions != 0) {
        out.Line("Basket Id\t\t", m->basketId);
        out.Line("Basket Action\t\t", NameMap::BasketActionToString(m->basketActions, false));
    }
    // The type says what the untyped marketInfo pointer is cast to, so the two have to agree. Only
    // these two types are printed for a market; a null pointer prints nothing.
    if (m->marketInfoType == KVATI_ORDER_INFO_TREASURY_SWAP || m->marketInfoType == KVATI_ORDER_INFO_REPO)
        LogDelegatedInfo(out.os(), m->marketInfoType, m->marketInfo);
    if (withTrade) {
        out.IfPositive("Creation Time\t\t", m->creationTime);
        // Only these two commands carry trade lines. Other received markets show just the creation
        // time from this block.
        if (cmd == Cmd::MARKET_EXECUTED || cmd == Cmd::MARKET_EXECUTING) {
            out.IfNonZero("Execution Price\t\t", m->executionPrice);
            out.IfSet("Trade Id\t\t", m->tradeId);
            out.Line("Trade Size\t\t", m->tradeSize);
            if (m->tradeTime != 0)
                out.Line("Trade Time\t\t", Time{m->tradeTime});
        }
    }
    out.IfSet("User Name\t\t", m->userName);
    out.IfSet("Requestor\t\t", m->requestorName);
    out.IfSet("Originator\t\t", m->originatorName);
    out.IfSet("Allocation Info\t\t", m->allocationInfo);
    out.IfSet("Trade Reference\t\t", m->tradeReference);
    if (m->tradeSettings != nullptr)
        out.os() << *m->tradeSettings;
}

void KVATIConnectionLogPrinter::LogOrderGroup(std::ostream& os, const KVATI_ORDER_GROUP_DESC& group, unsigned int cmd,
                                              bool withTrade) const
{
    // The array is tested together with the count, so a null array with a nonzero count prints no
    // legs. Legs are numbered from 1: orders[0] is "Order Leg [1]".
    for (uint32_t i = 0; group.orders != nullptr && i < group.numOrders; ++i) {
        os << "\tOrder Leg [" << i + 1 << "]\n";
        LogOrder(os, group.orders[i], cmd, withTrade);
    }
}
