// Inbound notifications of a trading-system connection: each notify command
// is recorded in the transaction log and handed to the connection callback
// with the descriptor its family carries. Descriptors point into the
// message and are valid only during the callback.

#include "connections/connection.h"

#include "connections/connection_log_printers.h"
#include "connections/giveup_matrix.h"
#include "engine/api_topics.h"
#include "engine/log_manager.h"
#include "engine/preferences.h"
#include "protocol/core/name_map.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "utilities/errors/error_codes.h"

#include <algorithm>
#include <sstream>

namespace {

// Query type 8 marks a subscription sent as a query; the family switch below uses it to turn the
// answer into command 108 or 109.
constexpr uint8_t SUBSCRIBE_SNAPSHOT = 8;  // query type
constexpr unsigned int SNAPSHOT_ACCEPTED = 108;
constexpr unsigned int SNAPSHOT_REJECTED = 109;

// Selects the getter that is called on the notify message, and so the descriptor type the callback
// receives. A command put in the wrong family would hand the application a pointer to the wrong
// structure.
enum class Family { market, order, confirmation, query, instrumentData, instrumentName, text, instrumentNotify,
                    instrumentList };

// One family with the notify commands that carry its descriptor.
struct Row {
    Family family;
    std::vector<unsigned int> commands;
};

// A command must stand in one row only, because the search stops at the first match. Commands 32,
// 36 and 186 are left out on purpose: they carry no family descriptor and are handled by number in
// the notify handler.
const Row kFamilies[] = {
    // 238 to 241 answer the no-more requests: the trading system's own and
    // the rejections that the builders and the engine queue for them.
    {Family::market, {4, 5, 6, 7, 8, 9, 33, 35, 60, 113, 182, 184, 228, 229, 238, 239}},
    {Family::order, {10,  11,  12,  13,  15,  16,  34,  37,  38,  47,  48,  49,  50,  51,  52,  62,  65,  66,  69,
                     70,  71,  72,  73,  74,  75,  76,  77,  78,  115, 116, 151, 183, 185, 240, 241, 266, 267, 268}},
    {Family::confirmation, {14, 114, 128}},
    {Family::query, {17, 18, 103}},
    {Family::instrumentData, {19, 23, 63, 191}},
    // 109 is also the rejection queued for a snapshot subscription.
    {Family::instrumentName, {20, 21, 22, 64, 109, 179, 180, 198, 199, 247, 248}},
    {Family::text, {43}},
    {Family::instrumentNotify, {53}},
    {Family::instrumentList, {106, 107}},
};

// Searches the rows in order. Null means no family, which the caller treats as a command handled
// by number or as an unknown one.
const Row* FamilyOf(unsigned int command)
{
    for (const Row& row : kFamilies)
        if (std::find(row.commands.begin(), row.commands.end(), command) != row.commands.end())
            return &row;
    return nullptr;
}

}  // namespace

// Copies the details of a credit rejection out of the message, so they can still be asked for
// after the callback, and gives the order the index of the copy. With two entries already kept,
// the next one gets rejectionId 2, which GetCreditRejectionDetails(2) then finds.
void KVATIConnection::StoreCreditReject(KVATI_ORDER_DESC& order)
{
    // Orders without credit-reject details, or on a connection that is not giveup enabled, keep
    // the rejectionId they arrived with.
    if (order.orderInfoType != KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS || order.orderInfo == nullptr ||
        !IsTradeControlFlagSet(KVATITradingSessionInfo::GIVEUP_ENABLED))
        return;
    const auto* details = static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(order.orderInfo);
    KVATICreditRejectEntry entry{};
    entry.details.creditBand = details->creditBand;
    entry.side = order.indicator;
    // A null id list counts as empty whatever its count says, so the stored count and the stored
    // array agree.
    const uint32_t count = details->counterpartyIds != nullptr ? details->counterpartyCount : 0;
    // With no ids the pointer stays null from the value initialisation, and the destructor's
    // delete[] accepts that.
    if (count != 0) {
        entry.details.counterpartyIds = new uint16_t[count];
        std::copy(details->counterpartyIds, details->counterpartyIds + count, entry.details.counterpartyIds);
    }
    entry.details.counterpartyCount = count;
    // A credit-view request on another thread reads the entries.
    KVMutexLockGuard guard(m_infoLock);
    // The entry is a plain structure with a raw array, so until it is in the vector nothing would
    // free the array if push_back throws.
    try {
        m_creditRejects.push_back(entry);
    } catch (...) {
        delete[] entry.details.counterpartyIds;
        throw;
    }
    // Read under the same lock as the insertion, so another insertion cannot shift the index in
    // between.
    order.rejectionId = static_cast<uint32_t>(m_creditRejects.size() - 1);
}

// Picks the family, fetches its descriptor, writes the log record and then calls the application.
// Logging comes before the callback because the callback gets a writable descriptor, and the log
// should show what was received. Throws for an unknown command and for an unacknowledged trade.
void KVATIConnection::Message(KVATPNotifyMessage* notify)
{
    if (notify == nullptr)
        return;
    const unsigned int cmd = notify->GetCmd();
    const KVATI_CMD_STATUS_DESC* status = notify->GetCmdStatus();
    // Worked out once and passed to the getters, so the alternative price is treated alike in the
    // log and in the callback.
    const bool reset = ResetOrderAltPrice1();
    const unsigned int ts = GetTradingSystemId();
    KVATIConnectionLogPrinter printer = Printer();
    auto record = [&](const std::string& body) {
        printer.Record(cmd, status, [&](std::ostream& os) { os << body; });
    };
    const Row* row = FamilyOf(cmd);
    if (row == nullptr) {
        switch (cmd) {
        // The status code decides what the data pointer holds: the instrument name for 20 and 21,
        // the trading subsystem number for 35 and 36, the trading system number otherwise. The
        // numbers travel as the pointer value itself and must not be dereferenced.
        case 32: {
            std::ostringstream line;
            uintptr_t data = 0;
            // A missing status counts as code 0 and so takes the trading-system branch.
            const int code = status != nullptr ? status->status : 0;
            const char* instrument = notify->GetInstrument();
            if (code == 20 || code == 21) {
                line << "Subscription status [" << code << "] instrument [" << (instrument != nullptr ? instrument : "")
                     << "]";
                KVATILogTopicLine(WARNING_TOPIC, line.str());
                InvokeCallback(cmd, status, const_cast<char*>(instrument), notify);
                return;
            }
            if (code == 35 || code == 36) {
                data = notify->GetTradingSubSystem();
                line << "Subscription status [" << code << "] trading subsystem [" << data << "]";
            } else {
                data = notify->GetTradingSystem();
                line << "Subscription status [" << code << "] trading system [" << data << "]";
            }
            KVATILogTopicLine(WARNING_TOPIC, line.str());
            InvokeCallback(cmd, status, reinterpret_cast<void*>(data), notify);
            return;
        }
        // The inner braces close the log record before the callback runs, so application code does
        // not run while the record is open.
        case 36: {
            KVATUTransRecord guard(m_transLog);
            m_transLog << (Prefix() + "\n\tRefresh complete\n").c_str();
        }
            InvokeCallback(cmd, status, nullptr, notify);
            return;
        // Concerns all instruments at once, so the callback gets null data.
        case 186:
            record("\t\tInstrument\t\t[All instruments]\n");
            InvokeCallback(cmd, status, nullptr, notify);
            return;
        default:
            throw KVATUException(KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::WARNING,
                                 ("Unknown command " + std::to_string(cmd) + " for connection " +
                                  std::to_string(GetId()))
                                     .c_str());
        }
    }
    switch (row->family) {
    case Family::market: {
        KVATI_MARKET_DESC* market = notify->GetMarket(reset);
        printer.Log(cmd, market, status);
        InvokeCallback(cmd, status, market, notify);
        return;
    }
    case Family::order: {
        KVATI_ORDER_DESC* order = notify->GetOrder(reset);
        if (order != nullptr) {
            // Done before the log and the callback, so both see the rejectionId set here.
            if (cmd == 11)
                StoreCreditReject(*order);
            const char* instrument = order->instrument;
            // Commands 12 and 183 start the logging of market updates for the order's instrument
            // and 65 sets its stop time; the handling of command 23 below asks the log manager
            // whether an update falls inside that window.
            if (cmd == 12 || cmd == 183)
                KVATILogManager::instance().StartLogMarketUpdate(ts, instrument);
            if (cmd == 65)
                KVATILogManager::instance().SetStopLogMarketUpdateTime(ts, instrument);
            // Overwrites the flags from the message with the three low bits set, before they are
            // logged or delivered.
            if (IsTradeControlFlagSet(0x1000))
                order->clientCheckoutFlags = 0x7;
        }
        printer.Log(cmd, order, status);
        InvokeCallback(cmd, status, order, notify);
        return;
    }
    case Family::confirmation: {
        // The business names go out as command 233 ahead of the first 114 or 128, once per
        // connection and only when both names are known. Command 14 does not trigger them. The
        // descriptor points into the member strings and lives only for this callback.
        if ((cmd == 114 || cmd == 128) && !m_businessNamesDelivered && !m_businessName1.empty() &&
            !m_businessName2.empty()) {
            KVATI_CHECKOUT_BUSINESS_INFO_DESC names{m_businessName1.c_str(), m_businessName2.c_str()};
            KVATI_CMD_STATUS_DESC empty{0, nullptr};
            printer.Log(233, names, &empty);
            InvokeCallback(233, &empty, &names, nullptr);
            // Set after the callback returns. InvokeCallback swallows application exceptions, so
            // names whose callback threw still count as delivered and are not repeated.
            m_businessNamesDelivered = true;
        }
        KVATPTradeConfirmInfo& confirm = notify->GetTradeConfirmInfo();
        KVATI_ORDER_DESC* order = confirm.getOrder();
        KVATILogManager::instance().SetStopLogMarketUpdateTime(ts, order != nullptr ? order->instrument : nullptr);
        confirm.ResetOrderAltPrice1(reset);
        if (IsTradeControlFlagSet(0x1000))
            confirm.setCheckoutPermissions(0x7);
        // Without the all-trades feed the application gets only the order of the confirmation and
        // nothing has to be acknowledged.
        if (!KVATIPreferences::instance().allTradesFeedEnabled()) {
            printer.Log(cmd, order, status);
            InvokeCallback(cmd, status, order, notify);
            return;
        }
        // The all-trades feed hands over the whole confirmation, which the
        // application must acknowledge.
        KVATITradeConfirmInfo info(confirm);
        printer.Log(cmd, info, status);
        InvokeCallback(cmd, status, &info, notify);
        // The acknowledgement is read from the local object the callback was given. A callback
        // that throws before acknowledging also ends here, since InvokeCallback does not pass its
        // exception on.
        if (info.isAcknowledged() == 0)
            throw KVATUException(KVATI_ERR_TRADE_NOT_ACKNOWLEDGED, KVATUErr::INFORMATION,
                                 (std::string("Trade [") +
                                  KVATPNameMap::GetPrintString(order != nullptr ? order->tradeId : nullptr) +
                                  "] not acknowledged")
                                     .c_str());
        return;
    }
    case Family::query: {
        KVATI_QUERY_RESULT_DESC* result = notify->GetQueryResult(reset, TradingInfoSnapshot().isPINeutral(),
                                                                 KVATIPreferences::instance().multiUserDecodeEnabled());
        if (result != nullptr && result->query.queryType == SUBSCRIBE_SNAPSHOT) {
            // A snapshot subscription goes out as a query: its answers are
            // those of the subscription, the instrument data when accepted
            // and the instrument name otherwise.
            if (cmd == 17) {
                // For a snapshot query the accepted answer's typeData is instrument data, which is
                // why the cast depends on both the query type and command 17.
                auto* data = static_cast<KVATI_INSTRUMENT_DATA_DESC*>(result->typeData);
                printer.Log(SNAPSHOT_ACCEPTED, data != nullptr ? data->name : nullptr, status);
                InvokeCallback(SNAPSHOT_ACCEPTED, status, data, notify);
                return;
            }
            // A rejected snapshot has no instrument data to take the name from, so the name comes
            // from the query carried in the result.
            const auto* query = static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(result->query.typeData);
            const char* instrument = query != nullptr ? query->instrument : nullptr;
            printer.Log(SNAPSHOT_REJECTED, instrument, status);
            InvokeCallback(SNAPSHOT_REJECTED, status, const_cast<char*>(instrument), notify);
            return;
        }
        if (cmd != 17) {
            printer.Log(cmd, result, status);
            InvokeCallback(cmd, status, result, notify);
            return;
        }
        // Command 17 is logged without its status, though the callback still receives it.
        printer.Log(cmd, result, static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr));
        InvokeCallback(cmd, status, result, notify);
        // One query may be answered by several messages. Three result messages give three
        // callbacks with 17, and only the one marked complete goes on to the completion callback
        // below.
        if (result == nullptr || notify->QueryIsComplete() == 0)
            return;
        const unsigned int type = result->query.queryType;
        // Type 1 ends with command 42, types 2, 4 and 14 with 105, and other types have no
        // completion callback. The data pointer holds the trading system number, and no message is
        // passed because the completion is made up here.
        if (type == 1) {
            KVATI_CMD_STATUS_DESC done{0, "Instrument query complete"};
            InvokeCallback(42, &done, reinterpret_cast<void*>(static_cast<uintptr_t>(ts)), nullptr);
        } else if (type == 2 || type == 4 || type == 14) {
            KVATI_CMD_STATUS_DESC done{0, "Trade query complete"};
            InvokeCallback(105, &done, reinterpret_cast<void*>(static_cast<uintptr_t>(ts)), nullptr);
        }
        return;
    }
    // The visible-user argument is false for 191 whatever the subscriptions are, and for the other
    // commands depends on whether subscribed users are visible.
    case Family::instrumentData: {
        KVATI_INSTRUMENT_DATA_DESC* data =
            notify->GetInstrumentData(TradingInfoSnapshot().isPINeutral(), cmd != 191 && m_subscribed.hasVisibleUsers());
        const char* name = data != nullptr && data->name != nullptr ? data->name : "";
        if (cmd == 19 || cmd == 63)
            record(std::string("\t\tInstrument\t\t[") + name + "]\n");
        if (cmd == 23) {
            // Market data is logged only around a trade (the log manager's window).
            if (KVATILogManager::instance().CanLogMessage(notify))
                printer.Log(notify);
            // An update of 23 without fields is dropped after the log had its chance to record it.
            // Commands 19, 63 and 191 still reach the application with empty or null data.
            if (data == nullptr || data->numFields == 0)
                return;
        }
        // The application sees 191 as an ordinary 23. The empty-data test above looks at the
        // received command, so it does not apply to 191.
        InvokeCallback(cmd == 191 ? 23 : cmd, status, data, notify);
        return;
    }
    case Family::instrumentName: {
        const char* instrument = notify->GetInstrument();
        printer.Log(cmd, instrument, status);
        InvokeCallback(cmd, status, const_cast<char*>(instrument), notify);
        return;
    }
    case Family::text: {
        KVATI_TEXTNOTIFY_DESC* text = notify->GetTextNotify();
        printer.Log(cmd, text);
        InvokeCallback(cmd, status, text, notify);
        return;
    }
    case Family::instrumentNotify: {
        KVATI_INSTRUMENTNOTIFY_DESC* instruments = notify->GetInstrumentNotify();
        printer.Log(cmd, instruments);
        InvokeCallback(cmd, status, instruments, notify);
        return;
    }
    case Family::instrumentList: {
        KVATI_INSTRUMENT_LIST_DESC* list = notify->GetInstrumentList();
        printer.Log(cmd, list, status);
        InvokeCallback(cmd, status, list, notify);
        return;
    }
    }
}

// The message object itself is the callback data, so the application may use it only during the
// call. The text is not written to the transaction log here.
void KVATIConnection::Message(KVATPTextMessage* text)
{
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    InvokeCallback(40, &empty, text, text);
}

// Like the text message, but delivered as command 61.
void KVATIConnection::Message(KVATPUserMessage* message)
{
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    InvokeCallback(61, &empty, message, message);
}

// Keeps the giveup matrix in step with the trading system: 54 brings the image, 55 an update and
// 56 a delete, which the application sees as 57, 58 and 59. Commands 55 and 56 without a matrix
// are logged and ignored.
void KVATIConnection::Message(KVATPGiveupMatrixMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATILogTopicLine(API_TRADER_TOPIC,
                      Prefix() + CommandText(cmd));
    // Checked before the matrix is touched, so a refused message changes nothing but the log.
    if (!IsTradeControlFlagSet(KVATITradingSessionInfo::GIVEUP_ENABLED))
        throw KVATUException(KVATI_ERR_GIVEUP_NOT_ENABLED, KVATUErr::ERROR,
                             (std::string("Cannot process giveup matrix message  - user ") + GetUsername() +
                              " is not giveup enabled")
                                 .c_str());
    KVATIConnectionLogPrinter printer = Printer();
    const unsigned int type = message->GetMatrixType();
    switch (cmd) {
    // An image may come in several components, and the application hears of it once, after the
    // last. Components of 40, 40 and 12 rows are logged as one image of 92 rows.
    case 54: {
        try {
            // Requests and decoding on other threads read the matrix.
            KVMutexLockGuard guard(m_infoLock);
            // The existence of the matrix, not the position of the component, decides between
            // building and merging. An image that arrives while a matrix exists is applied to that
            // matrix.
            if (!m_giveupMatrix) {
                // An image whose range gives no columns builds no matrix.
                m_giveupMatrix = KVATIGiveupMatrix::Create(*message, this);
                if (!m_giveupMatrix)
                    return;
            } else {
                m_giveupMatrix->Message(message);
            }
        } catch (const std::bad_alloc&) {
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory for giveup matrix");
        }
        m_giveupRows = static_cast<uint16_t>(m_giveupRows + message->GetRowCount());
        if (!message->IsLastComponent())
            return;
        KVATI_CMD_STATUS_DESC status{0, "Giveup matrix initial image"};
        printer.LogGiveupMatrix(&status, type, m_giveupRows);
        // Cleared before the callback, so the count of the next image starts from zero.
        m_giveupRows = 0;
        InvokeCallback(57, &status, reinterpret_cast<void*>(static_cast<uintptr_t>(message->GetMatrixFieldId())),
                       message);
        return;
    }
    case 55: {
        if (!m_giveupMatrix) {
            KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Ignoring giveup matrix update - no matrix");
            return;
        }
        {
            // The guard covers only the change of the matrix and ends before the log and the
            // callback, so application code does not run under this lock.
            KVMutexLockGuard guard(m_infoLock);
            m_giveupMatrix->Message(message);
        }
        KVATI_CMD_STATUS_DESC status{0, "Giveup matrix update"};
        printer.LogGiveupMatrix(&status, type, message->GetRowCount());
        InvokeCallback(58, &status, nullptr, message);
        return;
    }
    case 56: {
        if (!m_giveupMatrix) {
            KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Ignoring giveup matrix delete - no matrix");
            return;
        }
        {
            // Decode and GetCounterpartyState pass the raw matrix pointer on while holding this
            // lock, so the matrix may only be destroyed under it.
            KVMutexLockGuard guard(m_infoLock);
            m_giveupMatrix.reset();
        }
        // Also discards the count of an image whose last component had not come yet.
        m_giveupRows = 0;
        KVATI_CMD_STATUS_DESC status{0, "Giveup matrix delete"};
        printer.LogGiveupMatrix(&status, type, 0);
        InvokeCallback(59, &status, nullptr, message);
        return;
    }
    default:
        return;
    }
}
