// The records of a trading-system connection's transaction log: the
// prefix, the headings and status parts, and every record but those of
// orders and markets (connection_log_order_lines.cpp).

#include "connections/core/connection_log_printers.h"

#include "connections/core/connection.h"
#include "connections/core/connection_log_printer_parts.h"
#include "engine/caches/user_id_cache.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/feature_info.h"
#include "protocol/trading-data/commission.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_message.h"

#include <cstring>
#include <sstream>

namespace {

using Hex = KVATILinePrefixedHex;

// A commission written by its own stream form.
struct CommissionText {
    // A reference, not a copy: build the wrapper in the expression that writes it and do not store
    // it.
    const KVATPCommission& commission;
};

// Lets a commission pass through KVATIWriteDefault like the other wrapped values.
void KVATIWriteValue(std::ostream& os, CommissionText v) { v.commission.writeToStream(os); }

}  // namespace

// Each part ends with a space, so parts can be left out without leaving gaps. Trading system 5,
// connection 7 and session "abc" add "TS [5] TS Session [7:abc] " to the login's prefix. A trading
// system of 0 is left out, and the connection id is shown only along with a session id.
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

// The first source present wins: a kept prefix comes before the connection's own, even when both
// are set, and the view's stored text is the last resort.
void KVATIConnectionLogPrinter::WritePrefix(KVATURecordText& text) const
{
    if (m_view.keptPrefix != nullptr)
        text.append(m_view.keptPrefix->data(), m_view.keptPrefix->size());
    else if (m_view.connection != nullptr)
        m_view.connection->WritePrefix(text);
    else
        text.append(m_view.prefix.data(), m_view.prefix.size());
}

// The heading is written exactly as given, so it has to bring its own line end. An empty body is
// allowed and leaves a record of the heading alone.
void KVATIConnectionLogPrinter::Record(const std::string& heading, const std::function<void(std::ostream&)>& body) const
{
    RecordText([&](KVATURecordText& text) {
        text.append(heading.data(), heading.size());
        if (body)
            body(text.stream());
    });
}

// Builds the heading inside the RecordText callback, so nothing is formatted when there is no log
// to write to. Callers that pass Heading(...) to the other overload pay for that string either
// way. The line end is added here.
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

// The heading as a string, for the records that hand it to Record. Without lineEnd, the body has
// to start with the line break itself.
std::string KVATIConnectionLogPrinter::Heading(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, bool lineEnd)
{
    std::ostringstream os;
    os << NameMap::SystemCommandToString(cmd);
    LogStatus(os, status);
    if (lineEnd)
        os << '\n';
    return os.str();
}

// The same text as Heading, but written straight into the record. It uses both append and the
// stream, so the caller must not hold unflushed text of its own.
void KVATIConnectionLogPrinter::WriteHeading(KVATURecordText& text, unsigned int cmd,
                                             const KVATI_CMD_STATUS_DESC* status)
{
    const char* name = NameMap::SystemCommandToString(cmd);
    text.append(name, std::strlen(name));
    LogStatus(text.stream(), status);
    text.append("\n", 1);
}

// A missing or zero status adds nothing. Status 18 with the text "No login" gives " [0x12 - No
// login]", and without a text " [0x12]".
void KVATIConnectionLogPrinter::LogStatus(std::ostream& os, const KVATI_CMD_STATUS_DESC* status)
{
    if (status == nullptr || status->status == 0)
        return;
    os << " [";
    // The cast shows a negative status as its 32-bit pattern: -1 becomes 0xffffffff.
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

// Writes the record of a connection event and, for an accepted connection, also empties the user
// id cache and the decoders. That second part changes state and happens even when no log is open,
// so this call cannot be dropped as mere logging.
void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                    const KVATI_INTERNAL_CONNECT_INFO* info) const
{
    const bool accepted = cmd == KVATPSystemCommand::CONNECTION_ACCEPTED;
    // Fresh participant mappings for every accepted connection, whatever
    // happens to the record.
    KVATIConnection* source = m_view.connectSource;
    // The view's own cache and decoder hook take precedence, and the connection is asked only
    // where the view has none. With neither, the step is skipped.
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
    // Building the heading or the body can throw, for instance when memory runs out. The handler
    // clears the mappings before passing the exception on, so a failed record does not leave old
    // mappings behind.
    try {
        Record(Heading(cmd, status), [&](std::ostream& os) {
            // Other commands end with the heading; only an accepted or modified connection has
            // details to list.
            if (cmd != KVATPSystemCommand::CONNECTION_ACCEPTED && cmd != KVATPSystemCommand::CONNECTION_MODIFIED)
                return;
            if (m_view.logTradeControlFlags)
                m_view.logTradeControlFlags(os);
            else if (source != nullptr)
                source->LogTradeControlFlags(os);
            // Comes before the null test because LogContributionMask makes its own.
            LogContributionMask(os, info);
            if (info == nullptr)
                return;
            os << info->tradeSettings;
            // A modified connection stops after the trade settings; features, outright time,
            // ticker group and modify flags belong to an accepted one.
            if (!accepted)
                return;
            // Either source is enough: the view's flag, or the connection when there is one.
            const bool indicativePricing =
                m_view.indicativePricingEnabled || (source != nullptr && source->IsIndicativePricingEnabled());
            for (uint32_t i = 0; info->features != nullptr && i < info->numFeatures; ++i) {
                const KVATI_FEATURE_SET_DESC& f = info->features[i];
                const unsigned short permissions = static_cast<unsigned short>(f.properties1);
                // Only two features have a line. Others are passed over silently, and so is
                // indicative pricing when it is not enabled. The low 16 bits of properties1 are
                // read as permissions, and the feature id decides which name function applies.
                if (f.featureId == KVATPFeatureInfo::RFQ)
                    os << "\t\t" << NameMap::FeatureSetToString(1) << "\t\t["
                       << NameMap::RFQPermissionsToString(permissions, false) << "]\n";
                else if (f.featureId == KVATPFeatureInfo::INDICATIVE_PRICING && indicativePricing)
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
    // Stands outside the try block, so an exception from the clearing itself does not reach the
    // handler and start a second clearing.
    if (accepted)
        clearMappings();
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
        // A confirmation without an order is still recorded: a marker takes the place of the order
        // lines and the account and reference lines follow as usual.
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
        // Price and commission come from the notify message, so both are absent without one. The
        // commission has no label here because its own stream form supplies the whole text.
        if (KVATPNotifyMessage* notify = c.getNotifyMessage()) {
            IfNonZero(os, "ATF PI Price\t", notify->GetATFPIPrice());
            KVATIWriteDefault(os, CommissionText{notify->GetATFCommissionInfo()});
        }
    });
}

// The command number is ignored and the heading is fixed. A null descriptor writes no record.
void KVATIConnectionLogPrinter::Log(unsigned int, const KVATI_INSTRUMENTNOTIFY_DESC* n) const
{
    if (n == nullptr)
        return;
    Record("Instrument Notification\n", [&](std::ostream& os) {
        Line(os, "Message Type\t\t", n->messageType);
        Line(os, "Send Time\t\t", Time{n->sendTime});
        // The null test guards against a count without an array. Each instrument prints only the
        // fields it has, with no separator, so a new Name line is the usual sign of the next one.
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

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const char* instrument, const KVATI_CMD_STATUS_DESC* status) const
{
    if (instrument != nullptr)
        Record(Heading(cmd, status, false),
               [&](std::ostream& os) { os << "\n\t\tInstrument\t\t[" << instrument << "]\n"; });
}

// The message is streamed into the log itself and not into a record text, so RecordText cannot be
// used and its log test, prefix and line break are repeated here. Keep them in step with it.
void KVATIConnectionLogPrinter::Log(KVATPMessage* message) const
{
    if (message == nullptr || m_view.log == nullptr || m_view.log->FinalLog() == nullptr)
        return;
    KVATURecordText prefix;
    WritePrefix(prefix);
    prefix.append("\n\t", 2);
    // Opened only after the prefix is complete, and kept in scope until the message has been
    // streamed after it.
    KVATUTransRecord record(*m_view.log);
    record << prefix.c_str();
    *m_view.log << *message;
}

void KVATIConnectionLogPrinter::Log(unsigned int cmd, const KVATI_INSTRUMENT_LIST_DESC* list,
                                    const KVATI_CMD_STATUS_DESC* status) const
{
    // A missing list writes no record, while a list without instruments still leaves its heading.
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
        // The query is repeated for every command, so a refused one can be recognised in the log;
        // its results are written only when it was accepted.
        if (cmd == KVATPSystemCommand::QUERY_ACCEPTED)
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
    // The descriptor's stream operator writes the body, as for the quote and the service list
    // below. All three need the null test, since the body dereferences the pointer.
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

// The heading starts with the status text, not with a command name, and is empty up to the line
// break when there is none. The Type line is part of the heading, which Record writes unchanged.
void KVATIConnectionLogPrinter::LogGiveupMatrix(const KVATI_CMD_STATUS_DESC* status, uint32_t matrixType,
                                                uint16_t rows) const
{
    static const char* const types[] = {"UNKNOWN", "BID", "OFFER", "BID/OFFER"};
    std::string heading = status != nullptr && status->text != nullptr ? status->text : "";
    heading += "\n\t\tType\t\t\t[";
    // Keeps the index within the four names: 3 gives "BID/OFFER", and 4 or more falls back to
    // "UNKNOWN". The type is unsigned, so no lower bound is needed.
    heading += types[matrixType <= 3 ? matrixType : 0];
    heading += "]\n";
    Record(heading, [&](std::ostream& os) { Line(os, "Rows\t\t\t", static_cast<uint32_t>(rows)); });
}
