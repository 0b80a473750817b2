// Inbound notifications of a trading-system connection: each notify command
// is recorded in the transaction log and handed to the connection callback
// with the descriptor its family carries. Descriptors point into the
// message and are valid only during the callback.

#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "connections/core/giveup_matrix.h"
#include "engine/common/api_topics.h"
#include "engine/common/log_manager.h"
#include "engine/common/preferences.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/query_types.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_message.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/error_codes.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace {

// The checkout permissions that the trade control flag ALL_CHECKOUT_PERMISSIONS
// grants.
constexpr uint32_t GRANTED_CHECKOUT_PERMISSIONS = KVATPClientCheckoutPermission::ACCEPT |
                                                  KVATPClientCheckoutPermission::REFUSE |
                                                  KVATPClientCheckoutPermission::AMEND;

}  // namespace

// Keeps a copy of a rejected order's credit details and writes the copy's position into the order,
// so the application can refer to it later. The order is left unchanged unless it carries
// credit-reject details and the giveup flag is set.
void KVATIConnection::StoreCreditReject(KVATI_ORDER_DESC& order, unsigned int tradeControlFlags)
{
    if (order.orderInfoType != KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS || order.orderInfo == nullptr ||
        (tradeControlFlags & KVATITradingSessionInfo::GIVEUP_ENABLED) == 0)
        return;
    const auto* details = static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(order.orderInfo);
    // Value-initialized, so the id pointer stays null when there is nothing to copy, and the
    // delete in the catch block is then harmless.
    KVATICreditRejectEntry entry{};
    entry.details.creditBand = details->creditBand;
    entry.side = order.indicator;
    // A missing id array counts as zero ids whatever counterpartyCount says, which keeps the
    // stored count and the stored array in step.
    const uint32_t count = details->counterpartyIds != nullptr ? details->counterpartyCount : 0;
    if (count != 0) {
        // The ids are copied because the descriptor points into the message, which does not
        // outlast the callback. Allocation and copying happen before the lock is taken, so other
        // threads wait only for the push.
        entry.details.counterpartyIds = new uint16_t[count];
        std::copy(details->counterpartyIds, details->counterpartyIds + count, entry.details.counterpartyIds);
    }
    entry.details.counterpartyCount = count;
    // A credit-view request on another thread reads the entries.
    KVMutexLockGuard guard(m_infoLock);
    // Until push_back succeeds the array belongs to this function and must be freed on failure.
    // Afterwards the stored entry holds it.
    try {
        m_creditRejects.push_back(entry);
    } catch (...) {
        delete[] entry.details.counterpartyIds;
        throw;
    }
    // The id is the entry's index: with three entries already stored, the push makes four and the
    // id is 3. It is read under the same lock as the push, so another thread cannot add an entry
    // in between.
    order.rejectionId = static_cast<uint32_t>(m_creditRejects.size() - 1);
}

// Maps a command to the member function for its descriptor family. Null means the command has no
// row, which DispatchNotify reports as an unknown command. Supporting another command of an
// existing family takes only a new row.
KVATIConnection::NotifyHandler KVATIConnection::FindNotifyHandler(unsigned int command)
{
    struct Row {
        unsigned int command;
        NotifyHandler handler;
    };
    // Static, so the rows are built once, and the nested Table constructor can read them, which it
    // could not do with an automatic local. They must be declared before the table that is built
    // from them.
    static const Row rows[] = {
        // The no-more answers answer the no-more requests: the trading system's own and
        // the rejections that the builders and the engine queue for them.
        {KVATPSystemCommand::MARKET_ACCEPTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_REJECTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_EXECUTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_CANCELLED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::CANCEL_MARKET_ACCEPTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::CANCEL_MARKET_REJECTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_REFRESH, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_CREATED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_NOT_EXECUTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_MOVED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_EXECUTING, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_CANCEL_QUEUED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MAKE_MARKET_MINE_ACCEPTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MAKE_MARKET_MINE_REJECTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_NO_MORE_ACCEPTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::MARKET_NO_MORE_REJECTED, &KVATIConnection::OnNotifyMarket},
        {KVATPSystemCommand::ORDER_QUEUED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_EXECUTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_CANCELLED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::CANCEL_ORDER_ACCEPTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::CANCEL_ORDER_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_REFRESH, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_TRIGGERED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_COMPLETE, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::NEW_SALESMAN_ORDER, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::SALESMAN_ORDER_PENDING, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::SALESMAN_ORDER_EXECUTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::SALESMAN_ORDER_ROUTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::SALESMAN_ORDER_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::SALESMAN_ORDER_TRADE_CONFIRM, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::SALESMAN_ORDER_COMMAND_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_PENDING, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_CHECKOUT_QUEUED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_CHECKOUT_ACCEPTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_CHECKOUT_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_CHECKOUT_IMPOSED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_AMEND_QUEUED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_AMEND_ACCEPTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_AMEND_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_REFUSE_QUEUED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_REFUSE_ACCEPTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_REFUSE_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_UNHELD, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_CHECKOUT, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_INDICATIVE_EXECUTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_EXECUTING, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_CANCEL_QUEUED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_NO_MORE_ACCEPTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::ORDER_NO_MORE_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_MODIFY_REQUEST_QUEUED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_MODIFY_REQUEST_ACCEPTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_MODIFY_REQUEST_REJECTED, &KVATIConnection::OnNotifyOrder},
        {KVATPSystemCommand::TRADE_CONFIRMATION, &KVATIConnection::OnNotifyConfirmation},
        {KVATPSystemCommand::ORDER_HELD, &KVATIConnection::OnNotifyConfirmation},
        {KVATPSystemCommand::ORDER_BROKER_HELD, &KVATIConnection::OnNotifyConfirmation},
        {KVATPSystemCommand::QUERY_ACCEPTED, &KVATIConnection::OnNotifyQuery},
        {KVATPSystemCommand::QUERY_REJECTED, &KVATIConnection::OnNotifyQuery},
        {KVATPSystemCommand::QUERY_INVALIDATED, &KVATIConnection::OnNotifyQuery},
        {KVATPSystemCommand::SUBSCRIBE_ACCEPTED, &KVATIConnection::OnNotifyInstrumentData},
        {KVATPSystemCommand::MARKET_DATA_UPDATE, &KVATIConnection::OnNotifyInstrumentData},
        {KVATPSystemCommand::INQUIRE_DEPTH_ACCEPTED, &KVATIConnection::OnNotifyInstrumentData},
        {KVATPSystemCommand::PRIVATE_UPDATE, &KVATIConnection::OnNotifyInstrumentData},
        // The snapshot rejection is also the rejection queued for a snapshot subscription.
        {KVATPSystemCommand::SUBSCRIBE_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::UNSUBSCRIBE_ACCEPTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::UNSUBSCRIBE_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::INQUIRE_DEPTH_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::SET_TRADE_ERROR_ACCEPTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::SET_TRADE_ERROR_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::SET_CLEAR_MARKET_ACCEPTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::SET_CLEAR_MARKET_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::DONE_ACCEPTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::DONE_REJECTED, &KVATIConnection::OnNotifyInstrumentName},
        {KVATPSystemCommand::TEXT_NOTIFY, &KVATIConnection::OnNotifyText},
        {KVATPSystemCommand::INSTRUMENT_NOTIFY, &KVATIConnection::OnNotifyInstrumentNotify},
        {KVATPSystemCommand::SUBSCRIBE_LIST_ACCEPTED, &KVATIConnection::OnNotifyInstrumentList},
        {KVATPSystemCommand::SUBSCRIBE_LIST_REJECTED, &KVATIConnection::OnNotifyInstrumentList},
        {KVATPSystemCommand::SUBSCRIBE_STATUS, &KVATIConnection::OnNotifySubscribeStatus},
        {KVATPSystemCommand::REFRESH_COMPLETE, &KVATIConnection::OnNotifyRefreshComplete},
        {KVATPSystemCommand::DATA_REFRESH_COMPLETE, &KVATIConnection::OnNotifyDataRefreshComplete},
    };
    // The commands are small numbers: a table by command, built once from
    // the rows (the first row of a command wins, as the walk had it), finds
    // a handler without walking the rows on every message.
    constexpr unsigned int tableSize = 512;
    // Value-initialized handlers start as null, which marks commands without a row. Rows with a
    // command of 512 or more are left out here and found by the walk at the end.
    struct Table {
        NotifyHandler handlers[tableSize] = {};
        Table()
        {
            for (const Row& row : rows)
                if (row.command < tableSize && handlers[row.command] == nullptr)
                    handlers[row.command] = row.handler;
        }
    };
    // Initialized on the first call; the language makes that initialization safe between threads,
    // so lookups need no lock.
    static const Table table;
    // Below 512 the table's answer is final, null included. Command 511 is the last one answered
    // here, and 512 goes on to the walk.
    if (command < tableSize)
        return table.handlers[command];
    for (const Row& row : rows)
        if (row.command == command)
            return row.handler;
    return nullptr;
}

// Takes one view of the connection's record and uses it for the whole dispatch, so the handlers
// that read the view work from the same values.
void KVATIConnection::Message(KVATPNotifyMessage* notify)
{
    if (notify == nullptr)
        return;
    DispatchNotify(*notify, ViewRecord());
}

// Delivers the message only if it is addressed to this connection's session, and tells the caller
// whether it was. The session id tested and the record used for the dispatch come from one view.
// Exceptions from the handler or the callback pass through, so true means that the dispatch
// finished.
bool KVATIConnection::MessageIfAddressed(KVATPNotifyMessage* notify)
{
    if (notify == nullptr)
        return false;
    const RecordView record = ViewRecord();
    if (!notify->IsAddressedTo(record.sessionId))
        return false;
    DispatchNotify(*notify, record);
    return true;
}

// Gathers what the handlers need into one NotifyCall and runs the handler for the command. The
// call holds references to the message and to the local printer, so it must not be kept beyond the
// handler.
void KVATIConnection::DispatchNotify(KVATPNotifyMessage& notify, const RecordView& record)
{
    const unsigned int cmd = notify.GetCmd();
    const KVATI_CMD_STATUS_DESC* status = notify.GetCmdStatus();
    const bool reset = ResetOrderAltPrice1(record.instTypeSwap);
    KVATIConnectionLogPrinter printer = Printer(record);
    // Looked up before anything is recorded, so an unknown command throws without leaving a log
    // record or reaching the callback.
    const NotifyHandler handler = FindNotifyHandler(cmd);
    if (handler == nullptr)
        throw KVATUException(
            KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::WARNING,
            ("Unknown command " + std::to_string(cmd) + " for connection " + std::to_string(GetId())).c_str());
    (this->*handler)(NotifyCall{notify, cmd, status, reset, printer, record});
}

// What the callback's data argument means depends on the status code: an instrument name for a
// lost or restored instrument, a subsystem number for the trade subsystem going offline or online,
// and the trading system's number for everything else.
void KVATIConnection::OnNotifySubscribeStatus(const NotifyCall& call)
{
    KVATPNotifyMessage* notify = &call.notify;
    std::ostringstream line;
    uintptr_t data = 0;
    // Without a status the code is 0, which matches none of the special codes and so ends in the
    // trading-system branch.
    const int code = call.status != nullptr ? call.status->status : 0;
    const char* instrument = notify->GetInstrument();
    if (code == KVATI_ERR_INSTRUMENT_LOST || code == KVATI_ERR_INSTRUMENT_RESTORED) {
        // The empty string replaces a null instrument only in the log line, as streaming a null
        // char pointer is undefined. The callback still gets the null.
        line << "Subscription status [" << code << "] instrument [" << (instrument != nullptr ? instrument : "") << "]";
        KVATILogTopicLine(WARNING_TOPIC, line.str());
        InvokeCallback(call.cmd, call.status, const_cast<char*>(instrument), notify);
        return;
    }
    if (code == KVATI_ERR_TRADE_SUBSYSTEM_OFFLINE || code == KVATI_ERR_TRADE_SUBSYSTEM_ONLINE) {
        data = notify->GetTradingSubSystem();
        line << "Subscription status [" << code << "] trading subsystem [" << data << "]";
    } else {
        data = notify->GetTradingSystem();
        line << "Subscription status [" << code << "] trading system [" << data << "]";
    }
    KVATILogTopicLine(WARNING_TOPIC, line.str());
    // The number travels in the pointer itself: trading system 7 arrives as the pointer value 7.
    // The application must convert it back to an integer and never dereference it.
    InvokeCallback(call.cmd, call.status, reinterpret_cast<void*>(data), notify);
}

void KVATIConnection::OnNotifyRefreshComplete(const NotifyCall& call)
{
    {
        // The record guard lives in its own block, so it is gone before the callback runs and
        // anything the application causes to be logged stays out of this record.
        KVATUTransRecord guard(m_transLog);
        m_transLog << (Prefix() + "\n\tRefresh complete\n").c_str();
    }
    InvokeCallback(call.cmd, call.status, nullptr, &call.notify);
}

void KVATIConnection::OnNotifyDataRefreshComplete(const NotifyCall& call)
{
    call.printer.Record(call.cmd, call.status, [](std::ostream& os) { os << "\t\tInstrument\t\t[All instruments]\n"; });
    InvokeCallback(call.cmd, call.status, nullptr, &call.notify);
}

// The simplest family: fetch the descriptor, record it, hand it on. A null market is not filtered
// out here; the callback still learns of the command and its status.
void KVATIConnection::OnNotifyMarket(const NotifyCall& call)
{
    KVATI_MARKET_DESC* market = call.notify.GetMarket(call.reset);
    call.printer.Log(call.cmd, market, call.status);
    InvokeCallback(call.cmd, call.status, market, &call.notify);
}

// Adjusts the order in place before it is logged and delivered, so the record and the application
// see the same rejection id and checkout flags. A null order skips the adjustments but is still
// reported.
void KVATIConnection::OnNotifyOrder(const NotifyCall& call)
{
    const unsigned int cmd = call.cmd;
    KVATI_ORDER_DESC* order = call.notify.GetOrder(call.reset);
    if (order != nullptr) {
        if (cmd == KVATPSystemCommand::ORDER_REJECTED)
            StoreCreditReject(*order, call.record.tradeControlFlags);
        const unsigned int ts = call.record.tradingSystem;
        const char* instrument = order->instrument;
        // An execution opens the log manager's window for this instrument, and a pending trade
        // sets the time at which it stops. OnNotifyInstrumentData asks the log manager about that
        // window before it logs market data.
        if (cmd == KVATPSystemCommand::ORDER_EXECUTED || cmd == KVATPSystemCommand::ORDER_EXECUTING)
            KVATILogManager::instance().StartLogMarketUpdate(ts, instrument);
        if (cmd == KVATPSystemCommand::TRADE_PENDING)
            KVATILogManager::instance().SetStopLogMarketUpdateTime(ts, instrument);
        // The flag replaces whatever checkout permissions the order came with by accept, refuse
        // and amend; it does not add to them.
        if ((call.record.tradeControlFlags & KVATPTradeControlFlag::ALL_CHECKOUT_PERMISSIONS) != 0)
            order->clientCheckoutFlags = GRANTED_CHECKOUT_PERMISSIONS;
    }
    call.printer.Log(cmd, order, call.status);
    InvokeCallback(cmd, call.status, order, &call.notify);
}

// Handles confirmations and held orders, whose order sits inside a trade confirmation. Depending
// on the all-trades preference the application gets either the bare order or the whole
// confirmation, and only in the second case must it acknowledge.
void KVATIConnection::OnNotifyConfirmation(const NotifyCall& call)
{
    const unsigned int cmd = call.cmd;
    const KVATI_CMD_STATUS_DESC* status = call.status;
    KVATIConnectionLogPrinter& printer = call.printer;
    // The business names go out ahead of the first held order and only if both are known. While
    // either is empty nothing is sent and the flag stays false, so a later held order tries again.
    if ((cmd == KVATPSystemCommand::ORDER_HELD || cmd == KVATPSystemCommand::ORDER_BROKER_HELD) &&
        !m_businessNamesDelivered && !m_businessName1.empty() && !m_businessName2.empty()) {
        KVATI_CHECKOUT_BUSINESS_INFO_DESC names{m_businessName1.c_str(), m_businessName2.c_str()};
        KVATI_CMD_STATUS_DESC empty{0, nullptr};
        printer.Log(KVATPSystemCommand::BUSINESS_NAMES, names, &empty);
        InvokeCallback(KVATPSystemCommand::BUSINESS_NAMES, &empty, &names, nullptr);
        // Set only after the callback has returned: if the callback throws, the names count as
        // undelivered and go out with the next held order.
        m_businessNamesDelivered = true;
    }
    KVATPTradeConfirmInfo& confirm = call.notify.GetTradeConfirmInfo();
    KVATI_ORDER_DESC* order = confirm.getOrder();
    // Sets the stop time of the market-data log window for the order's instrument, or passes a
    // null instrument when the confirmation has no order.
    KVATILogManager::instance().SetStopLogMarketUpdateTime(GetTradingSystemId(),
                                                           order != nullptr ? order->instrument : nullptr);
    // The price reset and the permissions are applied to the confirmation itself, before either
    // branch below, so both kinds of feed are handed on after them.
    confirm.ResetOrderAltPrice1(call.reset);
    if (IsTradeControlFlagSet(KVATPTradeControlFlag::ALL_CHECKOUT_PERMISSIONS))
        confirm.setCheckoutPermissions(GRANTED_CHECKOUT_PERMISSIONS);
    if (!KVATIPreferences::instance().allTradesFeedEnabled()) {
        printer.Log(cmd, order, status);
        InvokeCallback(cmd, status, order, &call.notify);
        return;
    }
    // The all-trades feed hands over the whole confirmation, which the
    // application must acknowledge.
    KVATITradeConfirmInfo info(confirm);
    printer.Log(cmd, info, status);
    InvokeCallback(cmd, status, &info, &call.notify);
    // Can be tested only after the callback, which is where the application acknowledges. The
    // callback must therefore do so before it returns; otherwise the exception, of INFORMATION
    // severity, names the trade although the confirmation has already been delivered.
    if (info.isAcknowledged() == 0)
        throw KVATUException(KVATI_ERR_TRADE_NOT_ACKNOWLEDGED, KVATUErr::INFORMATION,
                             (std::string("Trade [") +
                              KVATPNameMap::GetPrintString(order != nullptr ? order->tradeId : nullptr) +
                              "] not acknowledged")
                                 .c_str());
}

// Delivers query answers in three ways: snapshot subscriptions under their own commands, refusals
// with their status, and accepted results part by part. After the last part of an instrument or
// trade query a separate completion event follows.
void KVATIConnection::OnNotifyQuery(const NotifyCall& call)
{
    KVATPNotifyMessage* notify = &call.notify;
    const unsigned int cmd = call.cmd;
    const KVATI_CMD_STATUS_DESC* status = call.status;
    KVATIConnectionLogPrinter& printer = call.printer;
    KVATI_QUERY_RESULT_DESC* result = notify->GetQueryResult(call.reset, call.record.piNeutral,
                                                             KVATIPreferences::instance().multiUserDecodeEnabled());
    if (result != nullptr && result->query.queryType == KVATPQueryType::SUBSCRIBE_SNAPSHOT) {
        // A snapshot subscription goes out as a query: its answers are
        // those of the subscription, the instrument data when accepted
        // and the instrument name otherwise.
        if (cmd == KVATPSystemCommand::QUERY_ACCEPTED) {
            // For this query type the result's typeData is one instrument data descriptor. It may
            // be null, in which case the log gets no name and the callback gets null.
            auto* data = static_cast<KVATI_INSTRUMENT_DATA_DESC*>(result->typeData);
            printer.Log(KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_ACCEPTED, data != nullptr ? data->name : nullptr,
                        status);
            InvokeCallback(KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_ACCEPTED, status, data, notify);
            return;
        }
        // Taken from the query and not from the result: the instrument name of an unsuccessful
        // snapshot is found in the question that was asked. An invalidated query takes this path
        // too and is delivered as a rejection.
        const auto* query = static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(result->query.typeData);
        const char* instrument = query != nullptr ? query->instrument : nullptr;
        printer.Log(KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_REJECTED, instrument, status);
        InvokeCallback(KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_REJECTED, status, const_cast<char*>(instrument),
                       notify);
        return;
    }
    if (cmd != KVATPSystemCommand::QUERY_ACCEPTED) {
        printer.Log(cmd, result, status);
        InvokeCallback(cmd, status, result, notify);
        return;
    }
    // The cast gives the null a pointer type, so that the call matches a Log overload taking a
    // status. The record of an accepted result is thus written without its status, though the
    // callback still receives it.
    printer.Log(cmd, result, static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr));
    InvokeCallback(cmd, status, result, notify);
    // Each part has been delivered by now; the completion event must come after the last of them.
    // A result with more parts to follow ends here.
    if (result == nullptr || notify->QueryIsComplete() == 0)
        return;
    const unsigned int ts = GetTradingSystemId();
    const unsigned int type = result->query.queryType;
    if (type == KVATPQueryType::INSTRUMENT) {
        KVATI_CMD_STATUS_DESC done{0, "Instrument query complete"};
        // The completion carries the trading system id as the pointer value, 12 for system 12, and
        // a null message. The application tells which system finished from the data argument
        // alone.
        InvokeCallback(KVATPSystemCommand::INSTRUMENT_QUERY_COMPLETE, &done,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(ts)), nullptr);
    } else if (type == KVATPQueryType::TRADE || type == KVATPQueryType::TRADE_LE ||
               type == KVATPQueryType::TRADE_BROKER) {
        KVATI_CMD_STATUS_DESC done{0, "Trade query complete"};
        InvokeCallback(KVATPSystemCommand::TRADE_QUERY_COMPLETE, &done,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(ts)), nullptr);
    }
}

// Delivers instrument data for accepted subscriptions, depth answers, market data and private
// updates. They differ in what is logged, in whether an empty update is dropped and in the command
// the application sees.
void KVATIConnection::OnNotifyInstrumentData(const NotifyCall& call)
{
    KVATPNotifyMessage* notify = &call.notify;
    const unsigned int cmd = call.cmd;
    // A private update never asks for the visible treatment, and the command test comes first so
    // that the subscribers are not examined for it.
    const bool visible = cmd != KVATPSystemCommand::PRIVATE_UPDATE && m_subscribed.hasVisibleUsers();
    KVATI_INSTRUMENT_DATA_DESC* data = notify->GetInstrumentData(call.record.piNeutral, visible);
    // The empty string covers both missing data and a missing name, since building a std::string
    // from a null pointer is undefined.
    const char* name = data != nullptr && data->name != nullptr ? data->name : "";
    if (cmd == KVATPSystemCommand::SUBSCRIBE_ACCEPTED || cmd == KVATPSystemCommand::INQUIRE_DEPTH_ACCEPTED) {
        const std::string body = std::string("\t\tInstrument\t\t[") + name + "]\n";
        call.printer.Record(cmd, call.status, [&](std::ostream& os) { os << body; });
    }
    if (cmd == KVATPSystemCommand::MARKET_DATA_UPDATE) {
        // Market data is logged only around a trade (the log manager's window).
        if (KVATILogManager::instance().CanLogMessage(notify))
            call.printer.Log(notify);
        // Comes after the logging, so an update without fields can still appear in the log
        // although the application never sees it. The test covers only MARKET_DATA_UPDATE: a
        // private update is handed on even when it is empty.
        if (data == nullptr || data->numFields == 0)
            return;
    }
    // Private updates reach the application as ordinary market data updates, so it needs no
    // separate case for them. The renaming waits until here because the tests above depend on the
    // received command.
    InvokeCallback(cmd == KVATPSystemCommand::PRIVATE_UPDATE ? KVATPSystemCommand::MARKET_DATA_UPDATE : cmd,
                   call.status, data, notify);
}

// Serves answers that carry only an instrument name. The const_cast is there for the callback's
// untyped data argument; the name belongs to the message and must not be changed or kept.
void KVATIConnection::OnNotifyInstrumentName(const NotifyCall& call)
{
    const char* instrument = call.notify.GetInstrument();
    call.printer.Log(call.cmd, instrument, call.status);
    InvokeCallback(call.cmd, call.status, const_cast<char*>(instrument), &call.notify);
}

// The record holds the text alone, without the status, which reaches the application only through
// the callback.
void KVATIConnection::OnNotifyText(const NotifyCall& call)
{
    KVATI_TEXTNOTIFY_DESC* text = call.notify.GetTextNotify();
    call.printer.Log(call.cmd, text);
    InvokeCallback(call.cmd, call.status, text, &call.notify);
}

void KVATIConnection::OnNotifyInstrumentNotify(const NotifyCall& call)
{
    KVATI_INSTRUMENTNOTIFY_DESC* instruments = call.notify.GetInstrumentNotify();
    call.printer.Log(call.cmd, instruments);
    InvokeCallback(call.cmd, call.status, instruments, &call.notify);
}

// Accepted and rejected list subscriptions share this path; the command and the status tell the
// application which one it has, and the status is recorded too.
void KVATIConnection::OnNotifyInstrumentList(const NotifyCall& call)
{
    KVATI_INSTRUMENT_LIST_DESC* list = call.notify.GetInstrumentList();
    call.printer.Log(call.cmd, list, call.status);
    InvokeCallback(call.cmd, call.status, list, &call.notify);
}

// The message object serves both as the data and as the message, so the application gets the
// protocol object itself and not a descriptor. The status is a zero one made here, and nothing is
// written to the transaction log.
void KVATIConnection::Message(KVATPTextMessage* text)
{
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    InvokeCallback(KVATPSystemCommand::TEXT_MESSAGE, &empty, text, text);
}

void KVATIConnection::Message(KVATPUserMessage* message)
{
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    InvokeCallback(KVATPSystemCommand::USER_MESSAGE, &empty, message, message);
}

// Keeps the giveup matrix in step with the trading system: an image builds or extends it, an
// update changes it and a delete drops it. Each case changes the matrix under m_infoLock and makes
// its callback after the lock is gone, so application code does not run while the lock is held.
void KVATIConnection::Message(KVATPGiveupMatrixMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + CommandText(cmd));
    // Checked before the matrix is touched, so a user without giveup gets an exception and no
    // matrix. The command has already been logged by then.
    if (!IsTradeControlFlagSet(KVATITradingSessionInfo::GIVEUP_ENABLED))
        throw KVATUException(
            KVATI_ERR_GIVEUP_NOT_ENABLED, KVATUErr::ERROR,
            (std::string("Cannot process giveup matrix message  - user ") + GetUsername() + " is not giveup enabled")
                .c_str());
    KVATIConnectionLogPrinter printer = Printer();
    const unsigned int type = message->GetMatrixType();
    switch (cmd) {
    case KVATPSystemCommand::GIVEUP_MATRIX_IMAGE: {
        // Covers both creating the matrix and adding to it, so running out of memory in either
        // surfaces as the library's own exception type. The lock is inside the try block and is
        // released before the exception is translated.
        try {
            // Requests and decoding on other threads read the matrix.
            KVMutexLockGuard guard(m_infoLock);
            if (!m_giveupMatrix) {
                // An image whose range gives no columns builds no matrix.
                m_giveupMatrix = KVATIGiveupMatrix::Create(*message, this);
                if (!m_giveupMatrix)
                    return;
            } else {
                // The matrix already exists, so this component, or a repeated image, is applied to
                // it instead of building a new one.
                m_giveupMatrix->Message(message);
            }
        } catch (const std::bad_alloc&) {
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory for giveup matrix");
        }
        // An image can arrive in several components, and their rows are added up for one log
        // record. Components of 40, 40 and 25 rows give 105, logged when the last one arrives; the
        // earlier two return without a callback.
        m_giveupRows = static_cast<uint16_t>(m_giveupRows + message->GetRowCount());
        if (!message->IsLastComponent())
            return;
        KVATI_CMD_STATUS_DESC status{0, "Giveup matrix initial image"};
        printer.LogGiveupMatrix(&status, type, m_giveupRows);
        // Reset before the callback, so that the next image counts from zero even if the
        // application throws.
        m_giveupRows = 0;
        // The matrix field id is passed as the pointer's value, not as an address to read from.
        InvokeCallback(KVATPSystemCommand::GIVEUP_MATRIX_RECEIVED, &status,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(message->GetMatrixFieldId())), message);
        return;
    }
    case KVATPSystemCommand::GIVEUP_MATRIX_UPDATE: {
        // An update has nothing to change until an image has built the matrix, so it is logged and
        // dropped without a callback. A delete is treated the same way below.
        if (!m_giveupMatrix) {
            KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Ignoring giveup matrix update - no matrix");
            return;
        }
        {
            KVMutexLockGuard guard(m_infoLock);
            m_giveupMatrix->Message(message);
        }
        KVATI_CMD_STATUS_DESC status{0, "Giveup matrix update"};
        // An update is complete in itself, so its own row count is logged and the image counter
        // m_giveupRows is left alone.
        printer.LogGiveupMatrix(&status, type, message->GetRowCount());
        InvokeCallback(KVATPSystemCommand::GIVEUP_MATRIX_CHANGED, &status, nullptr, message);
        return;
    }
    case KVATPSystemCommand::GIVEUP_MATRIX_DELETE: {
        if (!m_giveupMatrix) {
            KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Ignoring giveup matrix delete - no matrix");
            return;
        }
        {
            KVMutexLockGuard guard(m_infoLock);
            m_giveupMatrix.reset();
        }
        // Also forgets the rows of an image that was still arriving, so that they are not counted
        // into the next one.
        m_giveupRows = 0;
        KVATI_CMD_STATUS_DESC status{0, "Giveup matrix delete"};
        printer.LogGiveupMatrix(&status, type, 0);
        InvokeCallback(KVATPSystemCommand::GIVEUP_MATRIX_DELETED, &status, nullptr, message);
        return;
    }
    // Any other command ends here without a callback; only the command line logged at the top
    // shows that it came.
    default: return;
    }
}
