#include "connections/core/connection_log_printers.h"

#include "connections/core/connection.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_lines.h"
#include "engine/common/descriptor_printers.h"
#include "engine/caches/user_id_cache.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_message.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/trading-data/commission.h"
#include "protocol/trading-data/lti_query.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_message.h"
#include "utilities/logs/record_text.h"
#include "utilities/text/dump_buffer.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <sstream>

using NameMap = KVATPNameMap;

namespace {

using Text = KVATILineText;
using Time = KVATILineTime;
using Date = KVATILineDate;
using Clock = KVATILineClock;
using Hex = KVATILinePrefixedHex;
using Bytes = KVATILineBytesOrNothing;

// An IRD interval: its unit and count.
struct Interval {
    uint8_t unit;
    uint16_t count;
};
// A query written by its own stream form.
struct QueryText {
    const KVATPLTIQuery& query;
};
// A commission written by its own stream form.
struct CommissionText {
    const KVATPCommission& commission;
};

void KVATIWriteValue(std::ostream& os, Interval v) { os << NameMap::IRDIntervalToString(v.unit, v.count); }
void KVATIWriteValue(std::ostream& os, QueryText v) { os << v.query; }
void KVATIWriteValue(std::ostream& os, CommissionText v) { v.commission.writeToStream(os); }

// "\t\t" label "[" value end; the label carries its own tabs.
template <class V>
void Line(std::ostream& os, const char* label, const V& value, const char* end = "]\n")
{
    KVATIDescriptorLines(os, "\t\t", "[")(label, value, end);
}

void IfSet(std::ostream& os, const char* label, const char* text)
{
    if (text != nullptr)
        Line(os, label, Text{text});
}
void IfNonZero(std::ostream& os, const char* label, double value)
{
    if (value != 0.0)
        Line(os, label, value);
}
void IfNonZero(std::ostream& os, const char* label, uint32_t value)
{
    if (value != 0)
        Line(os, label, value);
}
void IfPositive(std::ostream& os, const char* label, int32_t seconds)
{
    if (seconds > 0)
        Line(os, label, Time{seconds});
}

bool IsSettlementCommand(unsigned int cmd)
{
    return cmd == 14 || cmd == 65 || cmd == 66 || cmd == 114 || cmd == 128;
}

bool IsTradeCommand(unsigned int cmd)
{
    return IsSettlementCommand(cmd) || cmd == 12 || cmd == 52 || cmd == 151 || cmd == 183;
}

// The value of an extended property by its field type.
void LogExtProperty(std::ostream& os, const KVATI_EXT_PROPERTY_DESC& p)
{
    os << "\t\t\t" << NameMap::ExtendedPropertyTypeToString(p.propertyId) << "\t[";
    const KVATI_FIELD_VALUE& v = p.value;
    switch (p.propertyType) {
    case 1: os << static_cast<char>(v.i8); break;
    case 2: os << static_cast<char>(v.u8); break;
    case 3: KVATIWriteDefault(os, static_cast<int32_t>(v.i16)); break;
    case 4: KVATIWriteDefault(os, static_cast<uint32_t>(v.u16)); break;
    case 5: KVATIWriteDefault(os, v.i32); break;
    case 6:
    case 7: KVATIWriteDefault(os, v.u32); break;
    case 8: KVATIWriteDefault(os, Text{v.str}); break;
    case 9: os << "BUFFER:"; KVATIWriteDefault(os, Bytes{v.buffer.data, v.buffer.len}); break;
    case 10: KVATIWriteDefault(os, v.d); break;
    case 15: break;
    default: os << "invalid field]\n"; return;
    }
    os << "]\n";
}

template <class D>
void Delegated(std::ostream& os, const void* info)
{
    if (info != nullptr)
        os << *static_cast<const D*>(info);
}

// The descriptor printers of the order-information types that only the
// descriptor's own printer writes; false for another type.
bool LogDelegatedInfo(std::ostream& os, uint32_t type, const void* info)
{
    switch (type) {
    case KVATI_ORDER_INFO_ENERGY_TRADE: Delegated<KVATI_ENERGY_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_TREASURY_SWAP: Delegated<KVATI_TSWAP_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_RQBX_ORDER: Delegated<KVATI_RQBX_ORDER_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_REPO_TRADE: Delegated<KVATI_OMBX_REPO_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_REPO: Delegated<KVATI_OMBX_REPO_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_CDS_TRADE: Delegated<KVATI_CDS_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE: Delegated<KVATI_CDS_INDEX_OPTION_TRADE_DESC>(os, info); return true;
    case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE:
        Delegated<KVATI_CDS_INDEX_TRANCHE_TRADE_DESC>(os, info);
        return true;
    default: return false;
    }
}

void LogTradeWindow(std::ostream& os, int32_t start, int32_t end, const char* tradeId)
{
    if (start > 0) {
        Line(os, "Start Time\t\t", Time{start});
        IfPositive(os, "End Time\t\t", end);
    } else {
        IfSet(os, "Trade Id\t\t", tradeId);
    }
}

// The FX lines; without `all` only the first fifteen (Product Type to Sell
// Amount), which an order of information type 6 shows.
void LogFXLines(std::ostream& os, const KVATI_FX_TRADE_DESC& t, bool all)
{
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
    if (!all)
        return;
    IfSet(os, "Currency 1 Buyer\t\t", t.currency1Buyer);
    IfSet(os, "Currency 1 Seller\t\t", t.currency1Seller);
    IfNonZero(os, "Forward Rate\t", t.forwardRate);
    IfSet(os, "Settlement Currency\t", t.currencySettlement);
    if (t.fixingDate != 0)
        Line(os, "Fixing Date\t", Date{t.fixingDate});
    IfSet(os, "Fixing Source\t", t.fixingSource);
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
    Line(os, "Fixed Basis\t\t", NameMap::IRDBasisToString(t.fixedBasis));
    Line(os, "Fixed Convention\t\t", NameMap::IRDPaymentConventionToString(t.fixedConvention));
    Line(os, "Fixed Payment Frequency\t\t", Interval{t.fixedPaymentFrequencyUnit, t.fixedPaymentFrequencyQty});
    Line(os, "Fixed Rate\t\t", t.fixedRate);
    Line(os, "Floating Convention\t\t", NameMap::IRDPaymentConventionToString(t.floatingConvention));
    IfSet(os, "Floating Currency\t\t", t.floatingCurrency);
    Line(os, "Floating Notional\t\t", t.floatingNotional);
    Line(os, "Floating Payment Frequency\t\t",
         Interval{t.floatingPaymentFrequencyUnit, t.floatingPaymentFrequencyQty});
    Line(os, "Floating Roll Frequency\t\t", Interval{t.floatingRollFrequencyUnit, t.floatingRollFrequencyQty});
}

template <class T>
void LogIRDRolls(std::ostream& os, const T& t)
{
    IfSet(os, "Roll Dates Holiday Centers\t\t", t.rollDatesHolidayCenters);
    Line(os, "Rolls\t\t", t.rolls);
}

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

// An order's or a market's preferences, written as the name map's readable
// text of the mask.
struct Preferences {
    uint32_t mask;
};
struct Preferences2 {
    uint32_t mask;
};
void KVATIWriteValue(std::ostream& os, Preferences v) { os << NameMap::OrderPreferenceToString(v.mask, false); }
void KVATIWriteValue(std::ostream& os, Preferences2 v) { os << NameMap::OrderPreference2ToString(v.mask, false); }

// The rows of the two preference masks, in the name map's order.
#define KVATI_PREFERENCE_ROW(name, bit, text) {bit, #name, text},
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
    void IfSet(const char* label, const char* text)
    {
        if (text != nullptr)
            self().Line(label, Text{text});
    }
    void IfNonZero(const char* label, double value)
    {
        if (value != 0.0)
            self().Line(label, value);
    }
    void IfNonZero(const char* label, uint32_t value)
    {
        if (value != 0)
            self().Line(label, value);
    }
    void IfPositive(const char* label, int32_t seconds)
    {
        if (seconds > 0)
            self().Line(label, Time{seconds});
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

class StreamLines : public LineSink<StreamLines> {
public:
    explicit StreamLines(std::ostream& os) : m_os(os) {}

    std::ostream& os() { return m_os; }
    void Put(const char* text) { m_os << text; }
    template <class V>
    void Line(const char* label, const V& value, const char* end = "]\n")
    {
        KVATIDescriptorLines(m_os, "\t\t", "[")(label, value, end);
    }

private:
    std::ostream& m_os;
};

class TextLines : public LineSink<TextLines> {
public:
    explicit TextLines(KVATURecordText& text) : m_text(text), m_plain(text.plainNumbers()) {}
    ~TextLines() { Flush(); }
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The text's stream, after what is pending.
    std::ostream& os()
    {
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

    void Value(const char* text) { Put(NameMap::GetPrintString(text)); }
    void Value(Text value)
    {
        if (value.text != nullptr)
            Put(value.text);
    }
    void Value(const KVATUString& text) { Put(text.std().data(), text.std().size()); }
    void Value(Preferences value) { PutMask(kOrderPreferenceRows, std::size(kOrderPreferenceRows), value.mask); }
    void Value(Preferences2 value) { PutMask(kOrderPreference2Rows, std::size(kOrderPreference2Rows), value.mask); }
    void Value(uint32_t value) { Integer(value, 10); }
    void Value(int32_t value) { Integer(value, 10); }
    void Value(Hex value)
    {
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
        Put(digits, KVATUFormatGeneral(digits, sizeof digits, value, 6));
    }
    void Value(Time value)
    {
        char text[KVATIGmtTimeLength];
        Put(text, KVATIFormatGmtTime(text, value.seconds));
    }
    void Value(Bytes value)
    {
        if (value.data == nullptr)
            return;
        char pairs[128];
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
        char digits[16];
        Put(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits));
    }
    // The readable names of the rows the mask sets, ", " between them.
    void PutMask(const NameMap::FlagRow* rows, std::size_t count, uint32_t mask)
    {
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
    char m_pending[1024];
    std::size_t m_used = 0;
};

}  // namespace

std::string KVATIConnectionLogPrefix(const std::string& loginPrefix, uint32_t tradingSystem, uint32_t connectionId,
                                     const std::string& tsSessionId)
{
    std::string prefix = loginPrefix;
    if (tradingSystem != 0)
        prefix += "TS [" + std::to_string(tradingSystem) + "] ";
    if (!tsSessionId.empty())
        prefix += "TS Session [" + std::to_string(connectionId) + ":" + tsSessionId + "] ";
    return prefix;
}

template <class Write>
void KVATIConnectionLogPrinter::RecordText(Write&& write) const
{
    if (m_view.log == nullptr || m_view.log->FinalLog() == nullptr)
        return;
    KVATURecordText text;
    WritePrefix(text);
    text.append("\n\t", 2);
    write(text);
    m_view.log->WriteRecord(text.c_str(), text.size());
}

void KVATIConnectionLogPrinter::WritePrefix(KVATURecordText& text) const
{
    if (m_view.keptPrefix != nullptr)
        text.append(m_view.keptPrefix->data(), m_view.keptPrefix->size());
    else if (m_view.connection != nullptr)
        m_view.connection->WritePrefix(text);
    else
        text.append(m_view.prefix.data(), m_view.prefix.size());
}

void KVATIConnectionLogPrinter::Record(const std::string& heading,
                                       const std::function<void(std::ostream&)>& body) const
{
    RecordText([&](KVATURecordText& text) {
        text.append(heading.data(), heading.size());
        if (body)
            body(text.stream());
    });
}

void KVATIConnectionLogPrinter::Record(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       const std::function<void(std::ostream&)>& body) const
{
    RecordText([&](KVATURecordText& text) {
        const char* name = NameMap::GetPrintString(NameMap::SystemCommandToString(cmd));
        text.append(name, std::strlen(name));
        LogStatus(text.stream(), status);
        text.append("\n", 1);
        if (body)
            body(text.stream());
    });
}

template <class Desc>
void KVATIConnectionLogPrinter::LogRequested(unsigned int command, const Desc* desc) const
{
    RecordText([&](KVATURecordText& text) {
        const char* name = NameMap::GetPrintString(NameMap::UserCommandToString(command));
        text.append(name, std::strlen(name));
        text.append("\n", 1);
        if (desc == nullptr)
            return;
        TextLines out(text);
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

std::string KVATIConnectionLogPrinter::Heading(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, bool lineEnd)
{
    std::ostringstream os;
    os << NameMap::SystemCommandToString(cmd);
    LogStatus(os, status);
    if (lineEnd)
        os << '\n';
    return os.str();
}

void KVATIConnectionLogPrinter::WriteHeading(KVATURecordText& text, unsigned int cmd,
                                             const KVATI_CMD_STATUS_DESC* status)
{
    const char* name = NameMap::SystemCommandToString(cmd);
    text.append(name, std::strlen(name));
    LogStatus(text.stream(), status);
    text.append("\n", 1);
}

void KVATIConnectionLogPrinter::LogStatus(std::ostream& os, const KVATI_CMD_STATUS_DESC* status)
{
    if (status == nullptr || status->status == 0)
        return;
    os << " [";
    KVATIWriteDefault(os, Hex{static_cast<uint32_t>(status->status)});
    if (status->text != nullptr && status->text[0] != '\0')
        os << " - " << status->text;
    os << ']';
}

void KVATIConnectionLogPrinter::LogContributionMask(std::ostream& os, const KVATI_INTERNAL_CONNECT_INFO* info)
{
    if (info != nullptr && info->contributionMask != 0)
        Line(os, "Data Contribution\t", NameMap::ContributionMaskToString(info->contributionMask, false));
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                    const KVATI_INTERNAL_CONNECT_INFO* info) const
{
    const bool accepted = cmd == 24;
    // Fresh participant mappings for every accepted connection, whatever
    // happens to the record.
    KVATIConnection* source = m_view.connectSource;
    auto clearMappings = [this, source] {
        KVATIUserIdCache* cache = m_view.userIdCache;
        if (cache == nullptr && source != nullptr)
            cache = source->SharedUserIdCache();
        if (cache != nullptr)
            cache->clear();
        if (m_view.clearDecoders)
            m_view.clearDecoders();
        else if (source != nullptr)
            source->ClearDecoders();
    };
    try {
        Record(Heading(cmd, status), [&](std::ostream& os) {
            if (cmd != 24 && cmd != 41)
                return;
            if (m_view.logTradeControlFlags)
                m_view.logTradeControlFlags(os);
            else if (source != nullptr)
                source->LogTradeControlFlags(os);
            LogContributionMask(os, info);
            if (info == nullptr)
                return;
            os << info->tradeSettings;
            if (!accepted)
                return;
            const bool indicativePricing = m_view.indicativePricingEnabled ||
                                           (source != nullptr && source->IsIndicativePricingEnabled());
            for (uint32_t i = 0; info->features != nullptr && i < info->numFeatures; ++i) {
                const KVATI_FEATURE_SET_DESC& f = info->features[i];
                const unsigned short permissions = static_cast<unsigned short>(f.properties1);
                if (f.featureId == 1)
                    os << "\t\t" << NameMap::FeatureSetToString(1) << "\t\t["
                       << NameMap::RFQPermissionsToString(permissions, false) << "]\n";
                else if (f.featureId == 2 && indicativePricing)
                    os << "\t\t" << NameMap::FeatureSetToString(2) << "\t["
                       << NameMap::IndicativePricingPermissionsToString(permissions, false) << "]\n";
            }
            IfNonZero(os, "Min Outright Time\t", info->minOutrightTime);
            IfSet(os, "Ticker Group\t\t", info->tickerGroup);
            if (info->tradeModifyFlags != 0)
                Line(os, "Trade Modify Flags\t", NameMap::TradeModifyFlagsToString(info->tradeModifyFlags, false));
        });
    } catch (...) {
        if (accepted)
            clearMappings();
        throw;
    }
    if (accepted)
        clearMappings();
}

template <class Desc>
void KVATIConnectionLogPrinter::LogReceived(unsigned int cmd, const Desc* desc,
                                            const KVATI_CMD_STATUS_DESC* status) const
{
    if (desc == nullptr)
        return;
    RecordText([&](KVATURecordText& text) {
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

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_CHECKOUT_BUSINESS_INFO_DESC& business,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    Record(Heading(cmd, status), [&](std::ostream& os) {
        Line(os, "Business Name\t\t", Text{business.businessName});
        Line(os, "Business Shortname\t\t", Text{business.businessShortName});
    });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATITradeConfirmInfo& c,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    Record(Heading(cmd, status), [&](std::ostream& os) {
        if (c.getOrder() != nullptr)
            LogOrder(os, *c.getOrder(), cmd, true);
        else
            os << "\t\t*** missing order info ***\n";
        Line(os, "Account Number\t\t", c.getAccountNumber());
        Line(os, "Room Id\t\t\t", c.getRoomId());
        Line(os, "Legal Entity Id\t\t", static_cast<uint32_t>(c.getLegalEntityId()));
        Line(os, "Legal Entity Name\t", Text{c.getLegalEntityName()});
        Line(os, "Trade Status\t\t", NameMap::TradeStatusToString(c.getTradeStatus()));
        Line(os, "Clearance State\t\t", NameMap::ClearanceStateToString(c.getClearanceState()));
        Line(os, "Size Multiplier\t\t", c.getSizeMultiplier());
        Line(os, "Trade Reference\t\t", c.getTradeReference());
        Line(os, "Trade Group Reference\t", c.getTradeGroupReference());
        Line(os, "KV ID\t\t\t", c.getKVID());
        Line(os, "Price Type\t\t", NameMap::PriceTypeToString(c.getPriceType()));
        Line(os, "Settlement Price Type\t", NameMap::PriceTypeToString(c.getSettlePriceType()));
        Line(os, "HVY Parent Reference\t", c.getHVYParentRef());
        Line(os, "HVY Child Reference\t", c.getHVYChildRef());
        if (KVATPNotifyMessage* notify = c.getNotifyMessage()) {
            IfNonZero(os, "ATF PI Price\t", notify->GetATFPIPrice());
            KVATIWriteDefault(os, CommissionText{notify->GetATFCommissionInfo()});
        }
    });
}

void KVATIConnectionLogPrinter::Log(unsigned int, const KVATI_INSTRUMENTNOTIFY_DESC* n) const
{
    if (n == nullptr)
        return;
    Record("Instrument Notification\n", [&](std::ostream& os) {
        Line(os, "Message Type\t\t", n->messageType);
        Line(os, "Send Time\t\t", Time{n->sendTime});
        for (uint32_t i = 0; n->instruments != nullptr && i < n->instrumentCount; ++i) {
            const KVATI_INSTRUMENT_DESC& inst = n->instruments[i];
            IfSet(os, "Name\t\t\t", inst.instrument);
            IfSet(os, "Description\t\t", inst.description);
            IfSet(os, "Id\t\t\t", inst.instrumentId);
        }
        for (uint32_t i = 0; n->messages != nullptr && i < n->messageCount; ++i)
            Line(os, "Message\t\t\t", Text{n->messages[i]});
    });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const char* instrument,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    if (instrument != nullptr)
        Record(Heading(cmd, status, false),
               [&](std::ostream& os) { os << "\n\t\tInstrument\t\t[" << instrument << "]\n"; });
}

void KVATIConnectionLogPrinter::Log(KVATPMessage* message) const
{
    if (message == nullptr || m_view.log == nullptr || m_view.log->FinalLog() == nullptr)
        return;
    KVATURecordText prefix;
    WritePrefix(prefix);
    prefix.append("\n\t", 2);
    KVATUTransRecord record(*m_view.log);
    record << prefix.c_str();
    *m_view.log << *message;
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_INSTRUMENT_LIST_DESC* list,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    if (list == nullptr)
        return;
    Record(Heading(cmd, status), [&](std::ostream& os) {
        for (uint32_t i = 0; list->instruments != nullptr && i < list->count; ++i)
            Line(os, "Instrument\t\t", Text{list->instruments[i].instrument});
    });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_QUERY_RESULT_DESC* result,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    if (result == nullptr)
        return;
    Record(Heading(cmd, status), [&](std::ostream& os) {
        LogQuery(os, &result->query);
        if (cmd == 17)
            LogQueryResult(os, result);
    });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_TEXTNOTIFY_DESC* text) const
{
    if (text != nullptr)
        Record(Heading(cmd, nullptr), [&](std::ostream& os) { os << *text; });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_DD_REQUEST_DESC* request,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    if (request != nullptr)
        Record(Heading(cmd, status), [&](std::ostream& os) { os << *request; });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_DD_QUOTE_DESC* quote,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    if (quote != nullptr)
        Record(Heading(cmd, status), [&](std::ostream& os) { os << *quote; });
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_SERVICE_LIST_DESC* list,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    if (list != nullptr)
        Record(Heading(cmd, status), [&](std::ostream& os) { os << *list; });
}

void KVATIConnectionLogPrinter::LogGiveupMatrix(const KVATI_CMD_STATUS_DESC* status, uint32_t matrixType,
                                                uint16_t rows) const
{
    static const char* const types[] = {"UNKNOWN", "BID", "OFFER", "BID/OFFER"};
    std::string heading = status != nullptr && status->text != nullptr ? status->text : "";
    heading += "\n\t\tType\t\t\t[";
    heading += types[matrixType <= 3 ? matrixType : 0];
    heading += "]\n";
    Record(heading, [&](std::ostream& os) { Line(os, "Rows\t\t\t", static_cast<uint32_t>(rows)); });
}

void KVATIConnectionLogPrinter::LogOrder(std::ostream& os, const KVATI_ORDER_DESC& o, unsigned int cmd,
                                         bool withTrade) const
{
    StreamLines out(os);
    OrderLines(out, o, cmd, withTrade);
}

template <class Out>
void KVATIConnectionLogPrinter::OrderLines(Out& out, const KVATI_ORDER_DESC& o, unsigned int cmd,
                                           bool withTrade) const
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
    if ((m_view.tradeControlFlags & KVATPTradeControlFlag::PRICE_IMPROVEMENT_ENABLED) != 0)
        out.Line("Price Improvement\t", o.priceImprovement);
    if ((o.preferences2 & KVATPOrderPreference2::USE_RESERVE_SIZE) != 0) {
        out.Line("Reserve Min Size\t", o.reserveMinSize);
        out.Line("Reserve Max Size\t", o.reserveMaxSize);
        out.IfNonZero("Reserve Initial Size\t", o.reserveInitialSize);
    }
    if (o.userDataLength != 0)
        out.Line("User Data\t\t", Bytes{o.userData, o.userDataLength});
    if (o.appUserDataLength != 0)
        out.Line("App User Data\t", Bytes{o.appUserData, o.appUserDataLength});
    out.IfSet("Short Code\t\t", o.shortCode);
    out.IfNonZero("Alt Price\t\t", o.altPrice1);
    out.IfNonZero("Alt Price 2\t\t", o.altPrice2);
    if (o.toPrice != 0.0 && o.toPrice != o.altPrice1)
        out.Line("To Price\t\t", o.toPrice, "] *** Deprecated ***\n");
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
    LogOrderInfo(out.os(), o);
    if (withTrade) {
        out.IfPositive("Creation Time\t\t", o.creationTime);
        if (IsSettlementCommand(cmd)) {
            out.IfSet("Settlement Method\t", o.settlementMethod);
            out.IfNonZero("Brokerage\t\t", o.brokerage);
        }
        if (IsTradeCommand(cmd)) {
            out.IfNonZero("Execution Price\t", o.executionPrice);
            out.IfSet("Trade Id\t\t", o.tradeId);
            out.IfSet("Trade Comments\t\t", o.tradeComments);
            if (o.instrumentId != nullptr && (o.instrumentIdType == 1 || o.instrumentIdType == 2)) {
                out.Put("\t\tInstrument Id\t\t[");
                out.Put(o.instrumentIdType == 1 ? "CUSIP:" : "ISIN:");
                out.Put(o.instrumentId);
                out.Put("]\n");
            }
            out.IfNonZero("Trade Price\t\t", o.tradePrice);
            out.Line("Trade Size\t\t", o.tradeSize);
            out.IfPositive("Trade Time\t\t", o.tradeTime);
            out.IfPositive("Settlement\t\t", o.tradeSettlement);
            if (o.settlementDate != 0)
                out.Line("Settlement Date\t\t", Date{o.settlementDate});
            if (o.tradeSide == 1 || o.tradeSide == 2)
                out.Put(o.tradeSide == 1 ? "\t\tTrade Side\t\t[PASSIVE]\n" : "\t\tTrade Side\t\t[ACTIVE]\n");
            out.IfSet("Trade Reference\t\t", o.tradeReference);
            if (o.tradeConfirmOperation != 0)
                out.Line("Trade Confirm Operation\t",
                     NameMap::TradeConfirmOperationToString(o.tradeConfirmOperation));
            out.IfNonZero("Trade Version\t\t", o.tradeVersion);
            out.IfNonZero("Leg Id\t\t\t", o.legId);
            out.IfNonZero("Leg Count\t\t", o.legCount);
            out.IfPositive("End Date\t\t", o.endDate);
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
    if (o.tradeSettings != nullptr)
        out.os() << *o.tradeSettings;
    if (o.instrumentData != nullptr && API_MESSAGE_TOPIC.IsEnabled())
        out.os() << *o.instrumentData << '\n';
}

void KVATIConnectionLogPrinter::LogOrderInfo(std::ostream& os, const KVATI_ORDER_DESC& o) const
{
    if (o.orderInfo == nullptr || LogDelegatedInfo(os, o.orderInfoType, o.orderInfo))
        return;
    switch (o.orderInfoType) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: {
        const auto& b = *static_cast<const KVATI_BLOCK_TRADE_DESC*>(o.orderInfo);
        Line(os, "Block Exec Time\t\t", Time{b.executionTime});
        if (o.indicator == 5 || o.indicator == 7) {
            IfSet(os, "Buy Short Code\t\t", b.buyShortCode);
            IfSet(os, "Buy Member\t\t", b.buyClearingMember);
            IfSet(os, "Buy CTI Code\t\t", b.buyCtiCode);
        }
        if (o.indicator == 6 || o.indicator == 7) {
            IfSet(os, "Sell Short Code\t\t", b.sellShortCode);
            IfSet(os, "Sell Member\t\t", b.sellClearingNumber);
            IfSet(os, "Sell CTI Code\t\t", b.sellCtiCode);
        }
        break;
    }
    case KVATI_ORDER_INFO_SALESMAN_ORDER:
        LogSalesmanOrder(os, static_cast<const KVATI_SALESMAN_ORDER_DESC*>(o.orderInfo));
        break;
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES: {
        const auto& p = *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(o.orderInfo);
        os << "\t\tExchange Order Info\n";
        for (int32_t i = 0; p.properties != nullptr && i < p.numProperties; ++i)
            LogExtProperty(os, p.properties[i]);
        break;
    }
    case KVATI_ORDER_INFO_FX_TRADE:
        LogFXLines(os, *static_cast<const KVATI_FX_TRADE_DESC*>(o.orderInfo), false);
        break;
    case KVATI_ORDER_INFO_BELLAM_REPO: LogRepo(os, *static_cast<const KVATI_BELLAM_REPO_DESC*>(o.orderInfo)); break;
    case KVATI_ORDER_INFO_IRD_TRADE: LogIRDTrade(os, *static_cast<const KVATI_IRD_TRADE_DESC*>(o.orderInfo)); break;
    default: break;
    }
}

void KVATIConnectionLogPrinter::LogMarket(std::ostream& os, const KVATI_MARKET_DESC* m, unsigned int cmd,
                                          bool withTrade) const
{
    if (m == nullptr)
        return;
    StreamLines out(os);
    MarketLines(out, *m, cmd, withTrade);
}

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
    if (m->marketInfoType == KVATI_ORDER_INFO_TREASURY_SWAP || m->marketInfoType == KVATI_ORDER_INFO_REPO)
        LogDelegatedInfo(out.os(), m->marketInfoType, m->marketInfo);
    if (withTrade) {
        out.IfPositive("Creation Time\t\t", m->creationTime);
        if (cmd == 6 || cmd == 182) {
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
    for (uint32_t i = 0; group.orders != nullptr && i < group.numOrders; ++i) {
        os << "\tOrder Leg [" << i + 1 << "]\n";
        LogOrder(os, group.orders[i], cmd, withTrade);
    }
}

void KVATIConnectionLogPrinter::LogQuery(std::ostream& os, const KVATI_QUERY_DESC* q)
{
    if (q == nullptr)
        return;
    Line(os, "Query type\t\t", NameMap::QueryTypeToString(q->queryType));
    switch (q->queryType) {
    case 1: LogFields(os, static_cast<uint32_t>(q->params.instrument.numFields), q->params.instrument.fields, "\t\t"); break;
    case 2:
    case 4: LogTradeWindow(os, q->params.trade.startTime, q->params.trade.endTime, q->params.trade.tradeId); break;
    case 9:
        os << "\t\tInputs\n";
        LogFields(os, static_cast<uint32_t>(q->params.calculation.numInputs), q->params.calculation.inputs, "\t\t\t");
        break;
    case 14:
        if (q->typeData != nullptr) {
            const auto& b = *static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(q->typeData);
            LogTradeWindow(os, b.startTime, b.endTime, b.tradeId);
            for (int32_t i = 0; b.traderNames != nullptr && i < b.numTraderNames; ++i)
                Line(os, "Trader\t\t\t", Text{b.traderNames[i]});
        }
        break;
    case 15: Line(os, "List Type\t\t", NameMap::DateListTypeToString(q->params.list.listType)); break;
    case 16: Line(os, "List Type\t\t", NameMap::UnderlyingInstTypeToString(q->params.list.listType)); break;
    case 3:
    case 5:
    case 6:
    case 7:
    case 10: break;
    case 11:
    case 12:
    case 13:
        {
            const KVATPLTIQuery query(q->queryType, static_cast<const KVATI_LTI_QUERY_DESC*>(q->typeData));
            KVATIWriteDefault(os, QueryText{query});
        }
        break;
    default: os << "[Not Recognised]\n"; break;
    }
}

void KVATIConnectionLogPrinter::LogQueryResult(std::ostream& os, const KVATI_QUERY_RESULT_DESC* r)
{
    if (r == nullptr)
        return;
    switch (r->query.queryType) {
    case 1: Line(os, "Num Instruments\t\t", r->count); break;
    case 2:
    case 4: Line(os, "Num Trades\t\t", r->count); break;
    case 14:
        if (r->typeData != nullptr)
            Line(os, "Num Trades\t\t", static_cast<const KVATI_TRADE_LIST_DESC*>(r->typeData)->count);
        break;
    case 3: Line(os, "Num Users\t\t", r->count); break;
    case 5:
        os << "\t\tCommission Type\t\t";
        if (r->count == 1) {
            os << "[FLAT FEE]\n";
            Line(os, "Flat Fee\t\t", r->flatFee);
        } else if (r->count == 2) {
            os << "[ADJUSTED]\n";
            Line(os, "Table Entries\t\t", r->entryCount);
            for (uint32_t i = 0; r->entries != nullptr && i < r->entryCount; ++i) {
                const KVATI_COMMISSION_TABLE_ENTRY_DESC& e = r->entries[i];
                if (e.type == 1 || e.type == 2)
                    os << "\t\tType\t\t\t[" << (e.type == 1 ? "WHEN ISSUE" : "BILL") << "]\n";
                Line(os, "Years To Mat.\t\t", e.yearsToMaturity);
                Line(os, "Size\t\t\t", e.size);
                Line(os, "Adjustment\t\t", e.adjustment);
            }
        }
        break;
    case 6: {
        const auto* list = static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(r->typeData);
        if (list == nullptr) {
            os << "\t\tNo customer types found\n";
            break;
        }
        Line(os, "Number of types\t", list->count);
        for (uint32_t i = 0; list->types != nullptr && i < list->count; ++i)
            if (list->types[i].description != nullptr)
                os << "\t\t\t[" << list->types[i].code << "]\t[" << list->types[i].description << "]\n";
        break;
    }
    case 7: {
        const auto* list = static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(r->typeData);
        if (list == nullptr) {
            os << "\t\tNo swap instrument types found\n";
            break;
        }
        Line(os, "Number of types\t", list->count);
        for (uint32_t i = 0; list->types != nullptr && i < list->count; ++i)
            if (list->types[i].description != nullptr)
                os << "\t\t\t[" << Text{list->types[i].code}.text << "]\t[" << list->types[i].description << "]\n";
        break;
    }
    case 9:
        os << "\t\tOutputs\n";
        LogFields(os, r->count, static_cast<const KVATI_FIELD_DESC*>(r->results), "\t\t\t");
        break;
    case 15: os << "\t\tNumber of Dates [" << r->count << "]\n"; break;
    case 16: os << "\t\tNumber of Instruments [" << r->count << "]\n"; break;
    default: os << "[Not Recognised]\n"; break;
    }
}

void KVATIConnectionLogPrinter::LogFields(std::ostream& os, uint32_t count, const KVATI_FIELD_DESC* fields,
                                          const char* indent)
{
    for (uint32_t i = 0; fields != nullptr && i < count; ++i) {
        const KVATI_FIELD_DESC& f = fields[i];
        const KVATI_FIELD_VALUE& v = f.value;
        os << indent << "Field Id\t\t[";
        KVATIWriteDefault(os, static_cast<uint32_t>(f.id));
        os << "]\n" << indent << "Field Value\t\t[";
        switch (f.type) {
        case 1: os << "INT8:"; KVATIWriteDefault(os, static_cast<int32_t>(v.i8)); break;
        case 2: os << "BYTE:"; KVATIWriteDefault(os, static_cast<int32_t>(v.u8)); break;
        case 3: os << "INT16:"; KVATIWriteDefault(os, static_cast<int32_t>(v.i16)); break;
        case 4: os << "UINT16:"; KVATIWriteDefault(os, static_cast<int32_t>(v.u16)); break;
        case 5: os << "INT32:"; KVATIWriteDefault(os, v.i32); break;
        case 6: os << "UINT32:"; KVATIWriteDefault(os, v.u32); break;
        case 7: os << "DATETIME:"; KVATIWriteDefault(os, Time{v.i32}); break;
        case 8: os << "STRING:"; KVATIWriteDefault(os, Text{v.str}); break;
        case 9: os << "BUFFER:"; KVATIWriteDefault(os, Bytes{v.buffer.data, v.buffer.len}); break;
        case 10: os << "DECIMAL:"; KVATIWriteDefault(os, v.d); break;
        default: break;
        }
        os << "]\n";
    }
}

void KVATIConnectionLogPrinter::LogSalesmanOrder(std::ostream& os, const KVATI_SALESMAN_ORDER_DESC* s)
{
    if (s == nullptr)
        return;
    Line(os, "Reference Id\t\t", s->referenceId);
    IfSet(os, "Work Trader\t\t", s->workTrader);
    static const char* const statuses[] = {nullptr, "\t\tStatus\t\t\t[OPEN]\n", "\t\tStatus\t\t[ROUTED TO OMBRIX]\n"};
    static const char* const actions[] = {nullptr, "\t\tAction\t\t[FILL INTERNALLY]\n",
                                          "\t\tAction\t\t[ROUTE TO OMBRIX]\n", "\t\tAction\t\t[REJECT]\n",
                                          "\t\tAction\t\t[NEGOTIATE DETAILS]\n"};
    static const char* const sources[] = {nullptr, "\t\tTrade Source\t\t[INTERNAL]\n",
                                          "\t\tTrade Source\t\t[EXTERNAL]\n"};
    static const char* const rejects[] = {nullptr, "\t\tTrade Reject Source\t[INTERNAL]\n",
                                          "\t\tTrade Reject Source\t[EXTERNAL]\n"};
    if (s->status >= 1 && s->status <= 2)
        os << statuses[s->status];
    if (s->action >= 1 && s->action <= 4)
        os << actions[s->action];
    if (s->tradeSource >= 1 && s->tradeSource <= 2)
        os << sources[s->tradeSource];
    if (s->rejectSource >= 1 && s->rejectSource <= 2)
        os << rejects[s->rejectSource];
}

void KVATIConnectionLogPrinter::LogRepo(std::ostream& os, const KVATI_BELLAM_REPO_DESC& r)
{
    Line(os, "Start Date\t\t", Date{r.startDate});
    if (r.endDate != 0)
        Line(os, "End Date\t\t", Date{r.endDate});
    else
        os << "\t\tEnd Date\t\t[OPEN]\n";
    Line(os, "Rights Of Sub\t\t", r.rightsOfSubstitution);
    IfSet(os, "Annotation\t\t", r.annotation);
    Line(os, "Attributes\t\t", NameMap::DDRepoAttributesToString(r.attributes, false));
}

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
    IfSet(os, "Bond1\t\t", t.bond1);
    Line(os, "Bond1 Price\t\t", t.bond1Price);
    Line(os, "Bond1 Price Type\t\t", NameMap::PriceTypeToString(t.bond1PriceType));
    Line(os, "Bond1 Qty\t\t", t.bond1Qty);
    IfSet(os, "Bond2\t\t", t.bond2);
    Line(os, "Bond2 Price\t\t", t.bond2Price);
    Line(os, "Bond2 Price Type\t\t", NameMap::PriceTypeToString(t.bond2PriceType));
    Line(os, "Bond2 Qty\t\t", t.bond2Qty);
    Line(os, "Break At\t\t", Interval{t.breakAtUnit, t.breakAtQty});
    Line(os, "Break Every\t\t", Interval{t.breakEveryUnit, t.breakEveryQty});
    Line(os, "Compounding Method\t\t", NameMap::IRDCompoundingMethodToString(t.compoundingMethod));
    Line(os, "Compounding Frequency\t\t", NameMap::IRDCompoundingFrequencyToString(t.compoundingFrequency));
    Line(os, "End Date\t\t", Date{t.endDate});
    Line(os, "First Fixing Rate\t\t", t.firstFixingRate);
    LogIRDLegs(os, t);
    LogIRDRolls(os, t);
    Line(os, "Spread Over Floating\t\t", t.spreadOverFloating);
    Line(os, "Start Date\t\t", Date{t.startDate});
    Line(os, "Swap Spread\t\t", t.swapSpread);
    Line(os, "Stub Interpolation Start\t",
         Interval{t.stubInterpolationStartUnit, t.stubInterpolationStartQty});
    Line(os, "Stub Interpolation End\t\t", Interval{t.stubInterpolationEndUnit, t.stubInterpolationEndQty});
}

void KVATIConnectionLogPrinter::LogIRDOISTrade(std::ostream& os, const KVATI_IRD_OIS_TRADE_DESC& t)
{
    Line(os, "End Date\t\t", Date{t.endDate});
    LogIRDLegs(os, t);
    LogIRDRolls(os, t);
    Line(os, "Start Date\t\t", Date{t.startDate});
}

void KVATIConnectionLogPrinter::LogIRDFRATrade(std::ostream& os, const KVATI_IRD_FRA_TRADE_DESC& t)
{
    Line(os, "Calc Period Days\t\t", t.calcPeriodDays);
    Line(os, "Fixed Rate\t\t", t.fixedRate);
    Line(os, "Fixing Date\t\t", Date{t.fixingDate});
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
    Line(os, "Notional\t\t", t.notional);
    Line(os, "Option Style\t\t", NameMap::FXExerciseTypeToString(t.optionStyle));
    LogIRDPremium(os, t);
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

void KVATIConnectionLogPrinter::LogIRDCapsFloorsTrade(std::ostream& os, const KVATI_IRD_CAPSFLOORS_TRADE_DESC& t)
{
    Line(os, "Basis\t\t", NameMap::IRDBasisToString(t.basis));
    Line(os, "EndDate\t\t", Date{t.endDate});
    Line(os, "Floating Convention\t\t", NameMap::IRDPaymentConventionToString(t.floatingConvention));
    Line(os, "Floating Payment Frequency\t\t",
         Interval{t.floatingPaymentFrequencyUnit, t.floatingPaymentFrequencyQty});
    Line(os, "Floating Rate IndexTenor\t\t", Interval{t.floatingRateIndexTenorUnit, t.floatingRateIndexTenorQty});
    Line(os, "Floating Roll Frequency\t\t", Interval{t.floatingRollFrequencyUnit, t.floatingRollFrequencyQty});
    LogIRDPremium(os, t);
    Line(os, "Spread Over Floating\t\t", t.spreadOverFloating);
    Line(os, "Start Date\t\t", Date{t.startDate});
    Line(os, "Strike Price\t\t", t.strikePrice);
    Line(os, "Sub Type\t\t", NameMap::IRDSubTypeToString(t.subType));
}

void KVATIConnectionLogPrinter::LogFXTrade(std::ostream& os, const KVATI_FX_TRADE_DESC& t)
{
    LogFXLines(os, t, true);
}

void KVATIConnectionLogPrinter::LogFXOptionTrade(std::ostream& os, const KVATI_FX_OPTION_TRADE_DESC& t)
{
    LogFXLines(os, t.fxTrade, true);
    Line(os, "Exercise Style\t", NameMap::FXExerciseTypeToString(t.exerciseStyle));
    Line(os, "Option Class\t", NameMap::FXOptionClassToString(t.optionClass));
    Line(os, "Option Style\t", NameMap::FXOptionStyleToString(t.optionStyle));
    Line(os, "Option Strategy\t", NameMap::FXStrategyTypeToString(t.optionStrategy));
    Line(os, "Delivery Terms\t", NameMap::FXDeliveryTermsToString(t.deliveryTerms));
    Line(os, "Low Trigger\t", t.lowTrigger);
    Line(os, "High Trigger\t", t.highTrigger);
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
