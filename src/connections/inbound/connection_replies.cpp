// Inbound replies of a trading-system connection to its other requests:
// instrument queries, compressed data, trades, system commands, exchange
// accounts, two-way orders, instrument data, trace routes, credit status,
// custom instruments and the date and underlying-instrument queries; and the
// builders of the exchange-account and trace-route requests, whose state
// those replies read.
//
// Descriptors handed to the callbacks point into the message or into storage
// of the handler and are valid only during the callback; what a handler
// builds for one callback is released on every path, also when a record or
// the callback fails.

#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/logins/user_session.h"
#include "platform/clock.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/session/compressed_data_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/market_trace_manager.h"
#include "protocol/session/system_command_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading-data/credit_info.h"
#include "protocol/trading-data/exchange_account.h"
#include "protocol/trading/credit_status_message.h"
#include "protocol/trading/custom_instrument_messages.h"
#include "protocol/trading/exchange_account_message.h"
#include "protocol/trading/instrument_query_result_message.h"
#include "protocol/trading/list_query_messages.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/trade_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "utilities/errors/error_codes.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The number itself travels in the pointer: trading system 7 arrives as pointer value 7. A
// callback has to cast it back and must not dereference it. Going through uintptr_t widens the
// value to pointer size first.
void* DataWord(unsigned int value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

// The status a message carries, as the callbacks take it; it points into
// the message's status, which outlives the callback.
KVATI_CMD_STATUS_DESC StatusOf(const KVATPStatusInfo* status)
{
    // A missing status comes out as code 0 without text, so callers need no null test of their
    // own.
    KVATI_CMD_STATUS_DESC desc{0, nullptr};
    if (status != nullptr)
        status->fill(desc);
    return desc;
}

// The command's name and the status part; `between` goes between them.
std::string Heading(unsigned int command, const KVATI_CMD_STATUS_DESC* status, const char* between = "",
                    const char* end = "\n")
{
    // By default this gives the command name, the status and a newline. The rejected
    // single-account reply passes an empty `end`, because its own text starts with a newline.
    std::ostringstream os;
    os << KVATIConnection::CommandText(command) << between;
    KVATIConnectionLogPrinter::LogStatus(os, status);
    os << end;
    return os.str();
}

// The accounts of a list as the interface's struct, released with the guard.
class FilledAccounts {
public:
    // The members are set up in order of declaration, so `desc` is already empty when fill writes
    // to it. The list is kept by reference and must outlive this object, whose destructor needs it
    // for the release.
    explicit FilledAccounts(const KVATPExchangeAccountList& list) : m_list(list) { m_list.fill(desc); }
    ~FilledAccounts() { m_list.release(desc); }
    // A copy would release the same descriptor a second time.
    FilledAccounts(const FilledAccounts&) = delete;
    FilledAccounts& operator=(const FilledAccounts&) = delete;

    KVATI_EXCHANGE_ACCOUNT_LIST_DESC desc{0, nullptr};

private:
    const KVATPExchangeAccountList& m_list;
};

// An empty set gives false. The handlers use this to let through only the commands whose data they
// know how to read.
bool IsOneOf(unsigned int command, std::initializer_list<unsigned int> commands)
{
    for (unsigned int c : commands)
        if (c == command)
            return true;
    return false;
}

}  // namespace

// Passes on a query result together with its status, and after the last part of an accepted query
// sends a second, separate completion event.
void KVATIConnection::Message(KVATPInstQueryResultMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    const KVATI_CMD_STATUS_DESC* status = message->GetCmdStatus();
    // The callback always gets a status pointer: the message's own, or a local one with code 0 and
    // no text.
    if (status == nullptr)
        status = &empty;
    KVATIConnectionLogPrinter printer = Printer();
    switch (cmd) {
    case KVATPSystemCommand::QUERY_ACCEPTED: {
        KVATI_QUERY_RESULT_DESC* result = message->GetQueryResult();
        // The accepted case is logged without a status, yet the callback below still receives it.
        printer.Log(cmd, result, static_cast<const KVATI_CMD_STATUS_DESC*>(nullptr));
        InvokeCallback(cmd, status, result, message);
        // Sent after the result callback, so the application has the last rows before it hears of
        // the end. The data argument is then the trading system ID as a number, not a result
        // pointer.
        if (message->QueryIsComplete()) {
            KVATI_CMD_STATUS_DESC done{0, "Instrument query complete"};
            InvokeCallback(KVATPSystemCommand::INSTRUMENT_QUERY_COMPLETE, &done, DataWord(GetTradingSystemId()),
                           nullptr);
        }
        return;
    }
    case KVATPSystemCommand::QUERY_REJECTED:
    case KVATPSystemCommand::QUERY_INVALIDATED: {
        KVATI_QUERY_RESULT_DESC* result = message->GetQueryResult();
        printer.Log(cmd, result, status);
        InvokeCallback(cmd, status, result, message);
        return;
    }
    default:
        // An unexpected command is an error here, whereas the exchange-account handler below
        // simply ignores one.
        throw KVATUException(
            KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::WARNING,
            ("Unknown command " + std::to_string(cmd) + " for connection " + std::to_string(GetId())).c_str());
    }
}

void KVATIConnection::Message(KVATPHTTPMessage* message)
{
    if (message == nullptr)
        return;
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    // The message serves as both the data and the message argument, so the application reads the
    // content from the message object itself.
    InvokeCallback(KVATPSystemCommand::HTTP_MESSAGE, &empty, message, message);
}

void KVATIConnection::Message(KVATPCompressedDataMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    // Tested before the text is fetched, so other commands end here without their pieces being
    // read.
    if (cmd != KVATPSystemCommand::BACKOFFICE_CHECKOUT_RESPONSE && cmd != KVATPSystemCommand::SWAPSWIRE_RESPONSE)
        return;
    // A text whose pieces cannot all be read throws: no partial text is handed out.
    const char* text = message->GetBuf();
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    // The cast only meets the callback's parameter type; the text still belongs to the message and
    // no copy is made.
    InvokeCallback(cmd, &empty, const_cast<char*>(text), message);
}

// Two separate sets of commands are served, one carrying a single order and one an order group.
// Any other command is dropped without a record or callback.
void KVATIConnection::Message(KVATPTradeMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATI_CMD_STATUS_DESC status = StatusOf(&message->GetCmdStatus());
    KVATIConnectionLogPrinter printer = Printer();
    // The order is read only after this test, since the command tells which of the two contents
    // the message holds.
    if (IsOneOf(cmd, {152, 153, 234, 235})) {
        const KVATI_ORDER_DESC& order = message->GetOrder().getOrder();
        Printer().Record(Heading(cmd, &status), [&](std::ostream& os) {
            printer.LogOrder(os, order, KVATPTradeMessage::PACKED_AS_COMMAND, true);
        });
        // The application is handed the message's own order, not a copy, so the pointer must not
        // be kept after the callback.
        InvokeCallback(cmd, &status, const_cast<KVATI_ORDER_DESC*>(&order), message);
        return;
    }
    if (IsOneOf(cmd, {164, 165, 236, 237})) {
        const KVATI_ORDER_GROUP_DESC& group = message->GetOrderGroup().getOrderGroupAsStruct();
        Printer().Record(CommandText(cmd), [&](std::ostream& os) {
            os << "\t[" << group.numOrders << "] legs\n";
            KVATIConnectionLogPrinter::LogStatus(os, &status);
            // A group may come without an order array; the leg count and the status are recorded
            // in any case.
            if (group.orders != nullptr)
                printer.LogOrderGroup(os, group, cmd, true);
        });
        InvokeCallback(cmd, &status, const_cast<KVATI_ORDER_GROUP_DESC*>(&group), message);
    }
}

// Every command goes through unfiltered. There is no data argument, so the application has the
// command, the status and the message to go by.
void KVATIConnection::Message(KVATPSystemCommandMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATI_CMD_STATUS_DESC status = StatusOf(&message->GetCmdStatus());
    Printer().Record(Heading(cmd, &status));
    InvokeCallback(cmd, &status, nullptr, message);
}

// An accepted list may come in several replies, which are gathered in m_exchangeAccounts and
// delivered together; the other commands are answered at once. ProcessExchangeAccountRequest reads
// the same member to hold back a new list request in the meantime.
void KVATIConnection::Message(KVATPExchangeAccountMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATI_CMD_STATUS_DESC status = StatusOf(message->GetStatus());
    const KVATPExchangeAccountList* accounts = message->GetAccountList();
    switch (cmd) {
    case KVATPSystemCommand::LIST_ACCOUNTS_ACCEPTED: {
        // Declared outside the locked block so that it can own the finished list after the lock is
        // gone.
        std::unique_ptr<KVATPExchangeAccountList> complete;
        {
            // A list request on another thread looks at the list.
            KVMutexLockGuard guard(m_infoLock);
            // The first reply creates the list; its mere existence marks a collection in progress.
            if (!m_exchangeAccounts)
                m_exchangeAccounts.reset(new KVATPExchangeAccountList());
            m_exchangeAccounts->append(accounts);
            // Earlier parts are only gathered. With three replies, the first two return here and
            // the third leads to a single callback holding what all three appended.
            if (!message->IsLastMessage())
                return;
            // The list is complete: it goes with this reply whatever happens
            // to the record or the callback, so a new list request may start.
            complete = std::move(m_exchangeAccounts);
        }
        // Declared after `complete` and therefore destroyed before it, so the release still finds
        // its list.
        FilledAccounts all(*complete);
        if (accounts != nullptr) {
            FilledAccounts part(*accounts);
            // The record shows the accounts of this last reply; the callback gets the whole list.
            Printer().Record(Heading(cmd, nullptr), [&](std::ostream& os) { os << part.desc; });
        }
        InvokeCallback(cmd, &status, &all.desc, message);
        return;
    }
    case KVATPSystemCommand::LIST_ACCOUNTS_REJECTED: {
        // Parts already gathered are thrown away, which also lets a new list request start. The
        // lock ends with this block, so neither the record nor the callback runs under it.
        KVMutexLockGuard guard(m_infoLock);
        m_exchangeAccounts.reset();
    }
        Printer().Record(Heading(cmd, &status, " "));
        InvokeCallback(cmd, &status, nullptr, message);
        return;
    case KVATPSystemCommand::GET_ACCOUNT_ACCEPTED: {
        // The callback takes exactly one account, so an accepted reply without any has nothing to
        // hand out and is ignored.
        if (accounts == nullptr || accounts->entries() == 0)
            return;
        FilledAccounts reply(*accounts);
        // Tests the filled descriptor as well, because element 0 is addressed below.
        if (reply.desc.count == 0 || reply.desc.accounts == nullptr)
            return;
        Printer().Record(Heading(cmd, &status), [&](std::ostream& os) { os << reply.desc; });
        // The data is a single account struct, the first one, not a list. It is released with
        // `reply` once the callback returns.
        InvokeCallback(cmd, &status, &reply.desc.accounts[0], message);
        return;
    }
    case KVATPSystemCommand::GET_ACCOUNT_REJECTED: {
        // A missing name is logged as empty text, but the callback receives the null pointer
        // itself.
        const char* name = message->GetAccountName();
        Printer().Record(Heading(cmd, &status, " ", ""), [&](std::ostream& os) {
            os << "\n\t\tAccount\t\t[" << (name != nullptr ? name : "") << "]\n";
        });
        InvokeCallback(cmd, &status, const_cast<char*>(name), message);
        return;
    }
    default: return;
    }
}

void KVATIConnection::Message(KVATP2WayOrderMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    // Checked before the order is read; commands outside the set leave no trace in the log.
    if (!IsOneOf(cmd, {222, 223, 224, 225, 226, 227, 230, 231, 232}))
        return;
    const KVATP2WayOrder* order = message->GetOrder();
    if (order == nullptr)
        return;
    KVATI_CMD_STATUS_DESC status = StatusOf(message->GetStatus());
    const KVATI_2WAY_ORDER_DESC& desc = order->getOrder();
    Printer().Record(Heading(cmd, &status), [&](std::ostream& os) { os << desc; });
    // The descriptor is the order's own, passed without a copy; the cast only drops the const that
    // the callback type does not accept.
    InvokeCallback(cmd, &status, const_cast<KVATI_2WAY_ORDER_DESC*>(&desc), message);
}

void KVATIConnection::Message(KVATPSubmitInstrumentDataMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    // Both outcomes share the path below and differ only in command and status; anything else is
    // ignored.
    if (cmd != KVATPSystemCommand::SET_DATA_FIELDS_ACCEPTED && cmd != KVATPSystemCommand::SET_DATA_FIELDS_REJECTED)
        return;
    KVATI_CMD_STATUS_DESC status = StatusOf(&message->GetCmdStatus());
    // A copy of the message's struct: the application may change it.
    KVATI_INSTRUMENT_DATA_DESC data = message->GetInstrumentData().getAsStruct();
    const unsigned int id = message->GetId();
    // The name may be null and is then written as empty text, since streaming a null char pointer
    // is undefined.
    Printer().Record(CommandText(cmd), [&](std::ostream& os) {
        os << " " << (data.name != nullptr ? data.name : "") << " " << id << "\n";
    });
    InvokeCallback(cmd, &status, &data, message);
}

// Matches the reply against the state that ProcessUserTraceRoute stored, then turns the hop list
// into a flat array for the application.
void KVATIConnection::Message(KVATPUserTraceRouteMessage* message)
{
    if (message == nullptr)
        return;
    // Only the reply to the last request: before any request nothing is
    // expected. A copy: a request on another thread moves the state on.
    TraceRouteState expected;
    {
        KVMutexLockGuard guard(m_infoLock);
        expected = *m_traceRoute;
    }
    const uint32_t sequence = message->GetTraceSequenceNumber();
    // Count 0 means that no request was made yet. After request 3, a late reply to request 2 is
    // dropped, and so is a reply 3 for another trading session. The state is not used up, so a
    // repeated reply 3 would pass again.
    if (expected.sequenceCount == 0 || sequence != expected.sequenceCount ||
        !(message->GetTsSessionId() == expected.tradingSessionId))
        return;

    // Never more entries than the list holds, whatever the count says.
    const unsigned int hopCount = message->GetHopCount();
    std::vector<KVATI_TRACE_HOP_DESC> hops;
    hops.reserve(hopCount);
    // Both stay 0 without hops. The latency is the last hop's time less the first's: 1000 and 1250
    // give 250, and a single hop gives 0. A last hop 10 ms earlier than the first wraps around to
    // 4294967286.
    int64_t firstMs = 0;
    int64_t lastMs = 0;
    for (const auto* node = message->GetHopList().head; node != nullptr && hops.size() < hopCount; node = node->next) {
        const KVATPTraceHopInfo* hop = node->value;
        // Empty nodes are skipped and do not count towards the limit, which looks at the entries
        // already stored.
        if (hop == nullptr)
            continue;
        KVATI_TRACE_HOP_DESC entry;
        entry.component = hop->Component().c_str();
        entry.hopName = hop->HopName().c_str();
        entry.utcSeconds = static_cast<uint32_t>(hop->GetUtcSeconds());
        entry.milliseconds = hop->GetUtcMilliSeconds();
        // Only the first stored hop sets the start, while the end is overwritten by each one, so
        // the order of the list matters, not the size of the times.
        if (hops.empty())
            firstMs = hop->GetEpochMilliseconds();
        lastMs = hop->GetEpochMilliseconds();
        hops.push_back(entry);
    }

    // These strings own the texts that `route` points to, so they have to live until the callback
    // returns.
    KVATUString instrument;
    KVATUString userTag;
    message->GetMarketTraceId(instrument, userTag);
    KVATI_MARKET_TRACE_ROUTE_DESC route;
    route.numHops = static_cast<uint32_t>(hops.size());
    // The difference taken to 32 bits, in unsigned arithmetic: defined for
    // any hop times a peer sends.
    route.latencyMs = static_cast<uint32_t>(static_cast<uint64_t>(lastMs) - static_cast<uint64_t>(firstMs));
    route.traceSequenceNumber = sequence;
    route.userTag = userTag.c_str();
    route.instrumentName = instrument.c_str();
    // An empty list is given as null, matching numHops 0; otherwise the pointer leads into `hops`,
    // which must not grow any more.
    route.hops = hops.empty() ? nullptr : hops.data();
    KVATI_CMD_STATUS_DESC status{0, "User Trace Route Reply received"};
    InvokeCallback(KVATPSystemCommand::USER_TRACE_ROUTE_REPLY, &status, &route, message);
}

void KVATIConnection::Message(KVATPCreditStatusMessage* message)
{
    if (message == nullptr || message->GetCmd() != KVATPSystemCommand::CREDIT_STATUS_UPDATE)
        return;
    // The info object is created by the first update and reused afterwards. If the allocation
    // fails, the update is logged and dropped: neither the trading info nor the application sees
    // it.
    if (!m_creditInfo) {
        m_creditInfo.reset(new (std::nothrow) KVATPCreditInfo());
        if (!m_creditInfo) {
            KVATILogTopicLine(ERROR_TOPIC, Prefix() + "Unable to update credit status info");
            return;
        }
    }
    *m_creditInfo = message->GetCreditInfo();
    // Only an amount above zero counts as credit; exactly 0 turns the state off.
    const bool credit = m_creditInfo->getCurrent() > 0;
    // Done before the callback, so an application that looks at the session info from there finds
    // the new state. The lambda captures the flag by value.
    UpdateTradingInfo([credit](KVATITradingSessionInfo& info) { info.setLiquidityCreditState(credit); });
    KVATI_CREDIT_STATUS_DESC desc{0.0, 0.0, 0.0};
    m_creditInfo->fill(desc);
    Printer().Record(Heading(KVATPSystemCommand::CREDIT_STATUS_UPDATE, nullptr), [&](std::ostream& os) { os << desc; });
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    // Just the figures are passed on; the message argument stays null.
    InvokeCallback(KVATPSystemCommand::CREDIT_STATUS_UPDATE, &empty, &desc, nullptr);
}

void KVATIConnection::Message(KVATPCustomInstDescMessage* message)
{
    if (message == nullptr)
        return;
    KVATI_CMD_STATUS_DESC empty{0, nullptr};
    const unsigned int count = message->GetNumCustomInstruments();
    // Each definition gets a record and a callback of its own, in message order. An empty slot is
    // skipped without ending the loop.
    for (unsigned int i = 0; i < count; ++i) {
        const KVATI_CUSTOM_INST_DEFINITION_DESC* definition = message->GetCustomInstrument(i);
        if (definition == nullptr)
            continue;
        Printer().Record("Custom Instrument Definition\n", [&](std::ostream& os) { os << *definition; });
        InvokeCallback(KVATPSystemCommand::CUSTOM_INSTRUMENT_DEFINITION, &empty,
                       const_cast<KVATI_CUSTOM_INST_DEFINITION_DESC*>(definition), nullptr);
    }
}

void KVATIConnection::Message(KVATPCustomInstMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    const KVATI_CUSTOM_INSTRUMENT_DESC* desc = message->GetCustomInstrumentDesc();
    // Without a descriptor there is nothing to show, so neither a record nor a callback follows.
    if (desc == nullptr)
        return;
    KVATI_CMD_STATUS_DESC status = StatusOf(&message->GetCmdStatus());
    Printer().Record(Heading(cmd, &status), [&](std::ostream& os) { os << *desc; });
    // The command is passed on as received, so acceptance and rejection are told apart by command
    // and status alone.
    InvokeCallback(cmd, &status, const_cast<KVATI_CUSTOM_INSTRUMENT_DESC*>(desc), nullptr);
}

void KVATIConnection::Message(KVATPListQueryMessage* message)
{
    if (message == nullptr)
        return;
    const unsigned int cmd = message->GetCmd();
    KVATI_CMD_STATUS_DESC status = StatusOf(&message->GetCmdStatus());
    // Every command other than an acceptance takes this path and returns the query itself with the
    // status, so the application can tell which request it concerns.
    if (cmd != KVATPSystemCommand::QUERY_ACCEPTED) {
        KVATI_QUERY_DESC* query = message->GetQuery();
        Printer().Record(Heading(cmd, &status),
                         [&](std::ostream& os) { KVATIConnectionLogPrinter::LogQuery(os, query); });
        InvokeCallback(cmd, &status, query, nullptr);
        return;
    }
    KVATI_QUERY_RESULT_DESC* result = message->GetQueryResult();
    Printer().Record(Heading(KVATPSystemCommand::QUERY_ACCEPTED, nullptr),
                     [&](std::ostream& os) { KVATIConnectionLogPrinter::LogQueryResult(os, result); });
    // The record above leaves out the status, but the application gets it along with the rows.
    InvokeCallback(KVATPSystemCommand::QUERY_ACCEPTED, &status, result, nullptr);
    // Further parts are still to come; the completion event waits for the reply marked complete.
    if (!message->GetQueryComplete())
        return;
    // Date and underlying-instrument queries share this handler, and the message type matters only
    // for the completion: a date query ends with DATE_QUERY_COMPLETE, any other type with the
    // underlying-instrument event.
    const bool dates = message->GetType() == KVATPDateQueryMessage::MESSAGE_TYPE;
    KVATI_CMD_STATUS_DESC done{0, dates ? "Date Query Complete" : "Underlying Instrument Query Complete"};
    const unsigned int event =
        dates ? KVATPSystemCommand::DATE_QUERY_COMPLETE : KVATPSystemCommand::UNDERLYING_INSTRUMENT_QUERY_COMPLETE;
    // As with instrument queries, the data is the trading system ID as a number, sent after the
    // last result.
    InvokeCallback(event, &done, DataWord(GetTradingSystemId()), nullptr);
}

// Builds the request for a list or for a single account. A request that fails Validate stops at
// once, and the caller finds the outcome in `result`.
void KVATIConnection::ProcessExchangeAccountRequest(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    bool collecting = false;
    {
        KVMutexLockGuard guard(m_infoLock);
        // The list exists from the first partial reply until the last one or a rejection. Only its
        // presence is read here, under the lock that the reply handler takes to change it.
        collecting = m_exchangeAccounts != nullptr;
    }
    // Only a second list request is held back, since its replies would mix with those being
    // gathered. A request for a single account never touches the shared list and goes ahead.
    if (command == KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS && collecting) {
        // The replies of the earlier request are still collecting.
        result.valid = false;
        result.status = KVATI_ERR_REQUEST_IN_PROGRESS;
        result.text = "Previous request to list exchange accounts not yet complete";
        return;
    }
    // `data` is read as an account name for the single-account command only; for a list, the
    // message is built with a null name.
    const char* account = command == KVATPUserCommand::GET_EXCHANGE_ACCOUNT ? static_cast<const char*>(data) : nullptr;
    result.message.reset(new KVATPExchangeAccountMessage(command, account, m_login->GetSessionId(), GetSessionId(),
                                                         GetTradingSystemId()));
    LogRequest(command, [&](std::ostream& os) {
        if (command == KVATPUserCommand::GET_EXCHANGE_ACCOUNT)
            os << "\t\tAccount\t\t[" << KVATPNameMap::GetPrintString(account) << "]\n";
    });
}

// Numbers the request, registers the trace and stores what the reply handler will compare against.
// A failed validation hands its status and text to `result` and leaves the counter alone.
void KVATIConnection::ProcessUserTraceRoute(unsigned int command, void* data, unsigned int preferences,
                                            BuildResult& result)
{
    try {
        KVATI_CMD_STATUS_DESC status{0, nullptr};
        result.valid = IsValidRequest(command, data, status, preferences);
        if (!result.valid) {
            result.status = status.status;
            result.text = status.text != nullptr ? status.text : "";
            return;
        }
        // Absent data or texts count as empty.
        const auto* request = static_cast<const KVATI_USER_TRACE_ROUTE_DESC*>(data);
        const char* tag = request != nullptr && request->userTag != nullptr ? request->userTag : "";
        const char* instrument =
            request != nullptr && request->instrumentName != nullptr ? request->instrumentName : "";
        // One copy serves the message, the registration and the stored state, so all three name
        // the same session even if the connection's ID changes in between.
        const KVATPTSSessionId ts = GetSessionId();
        uint32_t sequence = 0;
        {
            KVMutexLockGuard guard(m_infoLock);
            // The next number is only read off here and stored at the end: with the counter at 2
            // the request gets 3, and if the build throws, the counter stays at 2 and the next
            // attempt uses 3 again.
            sequence = m_traceRoute->sequenceCount + 1;
        }
        std::unique_ptr<KVATPUserTraceRouteMessage> message(new KVATPUserTraceRouteMessage(
            ts, GetTradingSystemId(), m_login->GetSessionId(), static_cast<int>(sequence)));
        message->SetMarketTraceId(KVATUString(instrument), KVATUString(tag));
        KVATPUserMarketTraceManager::Instance().RegisterMarketTrace(GetTradingSystemId(), ts, sequence);
        // The state moves on only once the request exists, so a failed build
        // holds no later request back.
        KVMutexLockGuard guard(m_infoLock);
        // All fields change under one lock, so the copy taken by the reply handler never pairs the
        // number of one request with the session of another.
        TraceRouteState& state = *m_traceRoute;
        state.userTag = tag;
        state.instrument = instrument;
        state.tradingSessionId = ts;
        state.lastRequestTime = OMBXTimeSeconds();
        state.sequenceCount = sequence;
        result.message = std::move(message);
    } catch (const KVATUException&) {
        // No message: Post reports the request as not built.
        result.message.reset();
    }
}
