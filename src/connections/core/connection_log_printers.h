#pragma once
// The transaction-log records that a trading-system connection writes of
// what it receives and sends: replies and notifications (from the inbound
// handlers and the connect-reply handlers) and the order, market, group and
// query bodies that the request builders log.
//
// A record is one transaction of the connection's transaction log, built
// whole in a record text and handed to the log at once
// (KVATUTransLog::WriteRecord, a message record through KVATUTransRecord):
// the time stamp, the connection's log prefix, "\n\t", the
// command's name, the status part, "\n", then body lines "\t\t" label tabs
// "[" value "]\n". Body printers (LogOrder, LogMarket, …) write into a
// stream the caller gives, so that a builder's request record can hold them.
// Values are written in the stream's default form whatever the caller set,
// and the stream's base, precision and flags are put back after each value.
// A printer whose descriptor is null writes nothing. The records of orders
// and markets, received or requested, are written straight into the
// record's reused text, without a stream write per piece; the text is the
// same as the stream printers'.
//
// Printers take what they need of the connection through
// KVATIConnectionLogView. They run on the dispatching thread or on the
// thread of a request; records of different threads never interleave (the
// log's record lock).

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "utilities/logs/trans_log.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

class KVATIConnection;
class KVATITradeConfirmInfo;
class KVATIUserIdCache;
class KVATPMessage;
class KVATURecordText;

// What the printers read of a connection.
struct OMBX_EXPORT KVATIConnectionLogView {
    // The connection's transaction-log handle; null writes nothing.
    KVATUTransLog* log = nullptr;
    // The connection's log prefix (KVATIConnectionLogPrefix).
    std::string prefix;
    // When set, the connection whose kept prefix each record writes, as it
    // is when the record is written, in place of `prefix`.
    const KVATIConnection* connection = nullptr;
    // When set, the prefix text each record writes, in place of the two
    // above: the connection's kept text, shared and never changed.
    std::shared_ptr<const std::string> keptPrefix;
    // When set, the connection a connect record reads, when it is written,
    // for whatever of the four below is not set: its trade control flag
    // lines, its indicative pricing, its trading system's user-id cache and
    // its decoder manager. Other records read none of them.
    KVATIConnection* connectSource = nullptr;
    // The connection's trade control flags (PRICE_IMPROVEMENT_ENABLED: price
    // improvement shown).
    uint32_t tradeControlFlags = 0;
    // Whether the connection allows indicative pricing (feature set 2).
    bool indicativePricingEnabled = false;
    // Writes the trade control flag lines of the connection.
    std::function<void(std::ostream&)> logTradeControlFlags;
    // The user-id cache of the connection's trading system, which every
    // login on that trading system shares; emptied by an accepted connect.
    KVATIUserIdCache* userIdCache = nullptr;
    // Empties the connection's decoder manager.
    std::function<void()> clearDecoders;
};

// The prefix of every record and topic line of a connection: the login's own
// prefix, "TS [id] " when the trading system id is not 0, and "TS Session
// [connection id:trading-session id] " when the id text is not empty.
OMBX_EXPORT std::string KVATIConnectionLogPrefix(const std::string& loginPrefix, uint32_t tradingSystem,
                                                 uint32_t connectionId, const std::string& tsSessionId);

class OMBX_EXPORT KVATIConnectionLogPrinter {
public:
    explicit KVATIConnectionLogPrinter(KVATIConnectionLogView view) : m_view(std::move(view)) {}

    // A connect reply: for 24 the flags, contribution mask, trade settings,
    // feature sets and the other grants; for 41 the flags, contribution mask
    // and trade settings; else no body. An accepted connect (24) then empties
    // the user-id cache and the decoder manager, also when nothing is
    // written (no log) and when the record fails.
    void Log(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, const KVATI_INTERNAL_CONNECT_INFO* info) const;
    void Log(unsigned int cmd, const KVATI_MARKET_DESC* market, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(unsigned int cmd, const KVATI_ORDER_DESC* order, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(unsigned int cmd, const KVATI_CHECKOUT_BUSINESS_INFO_DESC& business,
             const KVATI_CMD_STATUS_DESC* status) const;
    // The confirmation's order (with its trade lines) or a missing-order
    // line, the confirmation's values, and the ATF PI price and commission
    // of the notify message it keeps.
    void Log(unsigned int cmd, const KVATITradeConfirmInfo& confirm, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(unsigned int cmd, const char* instrument, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(KVATPMessage* message) const;
    void Log(unsigned int cmd, const KVATI_INSTRUMENT_LIST_DESC* list, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(unsigned int cmd, const KVATI_QUERY_RESULT_DESC* result, const KVATI_CMD_STATUS_DESC* status) const;
    // No command and no status: "Instrument Notification", the message type
    // and send time, then the instruments and the texts.
    void Log(unsigned int cmd, const KVATI_INSTRUMENTNOTIFY_DESC* notify) const;
    void Log(unsigned int cmd, const KVATI_TEXTNOTIFY_DESC* text) const;
    void Log(unsigned int cmd, const KVATI_DD_REQUEST_DESC* request, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(unsigned int cmd, const KVATI_DD_QUOTE_DESC* quote, const KVATI_CMD_STATUS_DESC* status) const;
    void Log(unsigned int cmd, const KVATI_SERVICE_LIST_DESC* list, const KVATI_CMD_STATUS_DESC* status) const;
    // The record of an order or market request: the user command's name,
    // then the lines of the order or market without the trade ones (none for
    // a null descriptor).
    void LogRequest(unsigned int command, const KVATI_ORDER_DESC* order) const;
    void LogRequest(unsigned int command, const KVATI_MARKET_DESC* market) const;
    // The matrix's status text, its type and row count; no command name.
    void LogGiveupMatrix(const KVATI_CMD_STATUS_DESC* status, uint32_t matrixType, uint16_t rows) const;

    // Body printers.
    static void LogStatus(std::ostream& os, const KVATI_CMD_STATUS_DESC* status);
    void LogMarket(std::ostream& os, const KVATI_MARKET_DESC* market, unsigned int cmd, bool withTrade) const;
    void LogOrder(std::ostream& os, const KVATI_ORDER_DESC& order, unsigned int cmd, bool withTrade) const;
    void LogOrderGroup(std::ostream& os, const KVATI_ORDER_GROUP_DESC& group, unsigned int cmd, bool withTrade) const;
    static void LogQuery(std::ostream& os, const KVATI_QUERY_DESC* query);
    static void LogQueryResult(std::ostream& os, const KVATI_QUERY_RESULT_DESC* result);
    static void LogFields(std::ostream& os, uint32_t count, const KVATI_FIELD_DESC* fields, const char* indent);
    static void LogSalesmanOrder(std::ostream& os, const KVATI_SALESMAN_ORDER_DESC* order);
    static void LogRepo(std::ostream& os, const KVATI_BELLAM_REPO_DESC& repo);
    // The IRD lines, then those of the product that productType names
    // (1 IRS, 2 OIS, 3 FRA, 4 swaption, 5 caps and floors; others none).
    static void LogIRDTrade(std::ostream& os, const KVATI_IRD_TRADE_DESC& trade);
    static void LogIRDIRSTrade(std::ostream& os, const KVATI_IRD_IRS_TRADE_DESC& trade);
    static void LogIRDOISTrade(std::ostream& os, const KVATI_IRD_OIS_TRADE_DESC& trade);
    static void LogIRDFRATrade(std::ostream& os, const KVATI_IRD_FRA_TRADE_DESC& trade);
    static void LogIRDSwaptionTrade(std::ostream& os, const KVATI_IRD_SWAPTION_TRADE_DESC& trade);
    static void LogIRDCapsFloorsTrade(std::ostream& os, const KVATI_IRD_CAPSFLOORS_TRADE_DESC& trade);
    static void LogFXTrade(std::ostream& os, const KVATI_FX_TRADE_DESC& trade);
    // The FX lines of its FX part, then the option lines.
    static void LogFXOptionTrade(std::ostream& os, const KVATI_FX_OPTION_TRADE_DESC& trade);
    // The contribution mask line of a connect info whose mask is not 0.
    static void LogContributionMask(std::ostream& os, const KVATI_INTERNAL_CONNECT_INFO* info);

    // Writes one record: prefix, "\n\t", heading, then the body; nothing
    // is built without a log file.
    void Record(const std::string& heading, const std::function<void(std::ostream&)>& body = nullptr) const;
    // The same with the command's name and the status part as heading.
    void Record(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                const std::function<void(std::ostream&)>& body = nullptr) const;

private:
    // The command's name and the status part.
    static std::string Heading(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status, bool lineEnd = true);
    // The same with the line end, written into a record's text.
    static void WriteHeading(KVATURecordText& text, unsigned int cmd, const KVATI_CMD_STATUS_DESC* status);
    void LogOrderInfo(std::ostream& os, const KVATI_ORDER_DESC& order) const;
    // The lines of LogOrder and LogMarket, into a stream or straight into a
    // record's text (the line sinks of the source).
    template <class Out>
    void OrderLines(Out& out, const KVATI_ORDER_DESC& order, unsigned int cmd, bool withTrade) const;
    template <class Out>
    void MarketLines(Out& out, const KVATI_MARKET_DESC& market, unsigned int cmd, bool withTrade) const;
    // The order's or the market's lines, chosen by the descriptor's type.
    template <class Out>
    void DescriptorLines(Out& out, const KVATI_ORDER_DESC& order, unsigned int cmd, bool withTrade) const
    {
        OrderLines(out, order, cmd, withTrade);
    }
    template <class Out>
    void DescriptorLines(Out& out, const KVATI_MARKET_DESC& market, unsigned int cmd, bool withTrade) const
    {
        MarketLines(out, market, cmd, withTrade);
    }
    // The records of an order or a market: received with its heading and
    // trade lines, or requested with the user command's name alone.
    template <class Desc>
    void LogReceived(unsigned int cmd, const Desc* desc, const KVATI_CMD_STATUS_DESC* status) const;
    template <class Desc>
    void LogRequested(unsigned int command, const Desc* desc) const;
    // Writes one record: prefix and "\n\t", then what `write` puts into the
    // record's text; nothing is built without a log file.
    template <class Write>
    void RecordText(Write&& write) const;
    void WritePrefix(KVATURecordText& text) const;

    KVATIConnectionLogView m_view;
};
