// Request posting of a trading-system connection: the command table, the
// rule book the builders consult, and the builders of the market, order,
// query, subscription, refresh, credit-view and checkout requests (the
// direct-dealing, trade and other builders are in
// connection_dealing_requests.cpp). Commands without a builder answer 138.

#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "connections/inbound/giveup_matrix.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/manager/manager.h"
#include "engine/logins/user_session.h"
#include "platform/clock.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "utilities/errors/error_codes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <utility>

namespace {

// Trade control flags the rules read.
constexpr unsigned int BID_DISABLED = KVATPTradeControlFlag::BID_DISABLED;
constexpr unsigned int ASK_DISABLED = KVATPTradeControlFlag::ASK_DISABLED;
constexpr unsigned int BUY_DISABLED = KVATPTradeControlFlag::BUY_DISABLED;
constexpr unsigned int SELL_DISABLED = KVATPTradeControlFlag::SELL_DISABLED;
constexpr unsigned int BLOCK_TRADE_PRINCIPAL = KVATPTradeControlFlag::BLOCK_TRADE_PRINCIPAL;
constexpr unsigned int BLOCK_TRADE_AGENT = KVATPTradeControlFlag::BLOCK_TRADE_AGENT;
constexpr unsigned int QUERY_DISABLED = KVATPTradeControlFlag::QUERY_DISABLED;
constexpr unsigned int SUBSCRIBE_DISABLED = KVATPTradeControlFlag::SUBSCRIBE_DISABLED;
constexpr unsigned int GIVEUP_ENABLED = KVATPTradeControlFlag::GIVEUP_ENABLED;
constexpr unsigned int DIRECT_DEALING_ENABLED = KVATPTradeControlFlag::DIRECT_DEALING_ENABLED;
constexpr unsigned int CROSS_ENABLED = KVATPTradeControlFlag::CROSS_ENABLED;
constexpr unsigned int BROKER_OMBRIX_ENABLED = KVATPTradeControlFlag::BROKER_OMBRIX_ENABLED;
constexpr unsigned int MANAGED_ORDERS_ENABLED = KVATPTradeControlFlag::MANAGED_ORDERS_ENABLED;
constexpr unsigned int ERROR_KEY_SUPPORTED = KVATPTradeControlFlag::ERROR_KEY_SUPPORTED;
constexpr unsigned int MARKET_SUBJECT_SUPPORTED = KVATPTradeControlFlag::MARKET_SUBJECT_SUPPORTED;
constexpr unsigned int CLEAR_MARKET_SUPPORTED = KVATPTradeControlFlag::CLEAR_MARKET_SUPPORTED;
constexpr unsigned int EXCHANGE_ACCOUNTS = 0x40000000;
// Internal and external flags.
constexpr unsigned int DONE_SUPPORTED = 0x40;
constexpr unsigned int TWO_WAY_ORDERS_ENABLED = 0x4;
constexpr unsigned int ORDER_NO_MORE_ENABLED = 0x40;
constexpr unsigned int TRACE_ROUTE_SUPPORTED = 0x100;

constexpr unsigned int MANAGED_ORDER = 0x800000;
constexpr uint8_t DIRECT_DEALING_SERVICE = 2;
constexpr unsigned int RFQ_SUBMIT = 0x1;
constexpr unsigned int RFQ_QUOTE = 0x2;
constexpr unsigned int RFQ_VIEWONLY = 0x4;

struct Rejection {
    unsigned int command;
    const char* text;
    unsigned int rejection;  // 0: nothing queued
};

// The refusal texts and rejection commands of the builders here.
const Rejection kRejections[] = {
    {1, "Cannot post market - action disabled", 5},
    {2, "Cannot cancel market - action disabled", 9},
    {69, "Cannot request make-it-mine for market - action disabled", 229},
    {72, "Cannot request no-more for market - action disabled", 239},
    {3, "Cannot submit order - action disabled", 11},
    {4, "Cannot cancel order - action disabled", 16},
    {16, "Cannot submit RFQ - action disabled", 0},
    {17, "Cannot submit cross request - action disabled", 0},
    {73, "Cannot specify no more - action disabled", 241},
    {5, "Query rejected - action disabled", 18},
    {6, "Subscribe rejected - action disabled", 20},
    {7, "Unsubscribe rejected - action disabled", 22},
    {11, "Inquire depth - action disabled", 64},
    {9, "Cannot submit order - action disabled", 11},
    {26, "Subscribe to list rejected - action disabled", 107},
    {27, "Subscribe snapshot rejected - action disabled", 109},
};

const Rejection& RejectionOf(unsigned int command)
{
    static const Rejection none{0, "", 0};
    for (const Rejection& r : kRejections)
        if (r.command == command)
            return r;
    return none;
}

}  // namespace

template <class Desc>
void KVATIConnection::RejectFromTable(unsigned int command, Desc* desc, BuildResult& result)
{
    const Rejection& r = RejectionOf(command);
    result.text = r.text;
    if (r.rejection == 0)
        return;
    KVATI_CMD_STATUS_DESC status{result.status, r.text};
    QueueRejection(std::make_unique<KVATPNotifyMessage>(r.rejection, &status, GetTradingSystemId(), desc));
}

template <class... Args>
KVATPPostMessage* KVATIConnection::NewPost(unsigned int command, Args&&... args) const
{
    return new KVATPPostMessage(m_login->GetSessionId(), GetSessionId(), GetTradingSystemId(), command,
                                std::forward<Args>(args)...);
}

template <class Desc>
KVATPPostMessage* KVATIConnection::NewCheckedPost(const char* what, unsigned int command, Desc* desc,
                                                  unsigned int preferences) const
{
    try {
        return NewPost(command, desc, preferences);
    } catch (const KVATUException& e) {
        if (e.GetError() == KVATU_ERR_BAD_VALUE) {
            std::ostringstream line;
            line << Prefix() << what << " contains an illegal value:\n";
            if (desc != nullptr)
                line << *desc;
            KVATILogTopicLine(API_TRADER_TOPIC, line.str());
        }
        throw;
    }
}

KVATIConnection::Builder KVATIConnection::FindBuilder(unsigned int command)
{
    struct Row {
        unsigned int command;
        Builder builder;
    };
    static const Row rows[] = {
        {KVATPUserCommand::POST_MARKET, &KVATIConnection::ProcessPostMarket},
        {KVATPUserCommand::CANCEL_MARKET, &KVATIConnection::ProcessPostMarket},
        {KVATPUserCommand::MAKE_MARKET_MINE, &KVATIConnection::ProcessPostMarket},
        {KVATPUserCommand::MARKET_NO_MORE, &KVATIConnection::ProcessPostMarket},
        {KVATPUserCommand::SUBMIT_ORDER, &KVATIConnection::ProcessOrderCommands},
        {KVATPUserCommand::CANCEL_ORDER, &KVATIConnection::ProcessOrderCommands},
        {KVATPUserCommand::EXCHANGE_RFQ, &KVATIConnection::ProcessOrderCommands},
        {KVATPUserCommand::EXCHANGE_CROSS, &KVATIConnection::ProcessOrderCommands},
        {KVATPUserCommand::ORDER_NO_MORE, &KVATIConnection::ProcessOrderCommands},
        {KVATPUserCommand::QUERY, &KVATIConnection::ProcessPostQuery},
        {KVATPUserCommand::SUBSCRIBE, &KVATIConnection::ProcessPostSubscription},
        {KVATPUserCommand::UNSUBSCRIBE, &KVATIConnection::ProcessPostSubscription},
        {KVATPUserCommand::INQUIRE_DEPTH, &KVATIConnection::ProcessPostSubscription},
        {KVATPUserCommand::REFRESH_REQUEST, &KVATIConnection::ProcessPostRefresh},
        {KVATPUserCommand::SALESMAN_ORDER_RESPONSE, &KVATIConnection::ProcessPostSalesmanOrderResponse},
        {KVATPUserCommand::MODIFY_CREDIT_VIEW, &KVATIConnection::ProcessPostModifyCreditView},
        {KVATPUserCommand::TRADE_CHECKOUT_REQUEST, &KVATIConnection::ProcessPostTradeCheckoutRequest},
        {KVATPUserCommand::TRADE_AMEND_REQUEST, &KVATIConnection::ProcessPostTradeCheckoutRequest},
        {KVATPUserCommand::TRADE_REFUSE_REQUEST, &KVATIConnection::ProcessPostTradeCheckoutRequest},
        {KVATPUserCommand::TRADE_MODIFY_REQUEST, &KVATIConnection::ProcessPostTradeCheckoutRequest},
        {KVATPUserCommand::SUBSCRIBE_TO_LIST, &KVATIConnection::ProcessPostSubscribeList},
        {KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT, &KVATIConnection::ProcessPostSubscribeSnapshot},
        {KVATPUserCommand::REQUEST_DATA_REFRESH, &KVATIConnection::ProcessRequestDataRefresh},
        {KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS, &KVATIConnection::ProcessExchangeAccountRequest},
        {KVATPUserCommand::GET_EXCHANGE_ACCOUNT, &KVATIConnection::ProcessExchangeAccountRequest},
        {KVATPUserCommand::USER_TRACE_ROUTE, &KVATIConnection::ProcessUserTraceRoute},
        {KVATPUserCommand::SUBMIT_DD_REQUEST, &KVATIConnection::ProcessPostRFQ},
        {KVATPUserCommand::CANCEL_DD_REQUEST, &KVATIConnection::ProcessPostRFQ},
        {KVATPUserCommand::MODIFY_DD_REQUEST, &KVATIConnection::ProcessPostRFQ},
        {KVATPUserCommand::SUBMIT_QUOTE, &KVATIConnection::ProcessPostQuote},
        {KVATPUserCommand::CANCEL_QUOTE, &KVATIConnection::ProcessPostQuote},
        {KVATPUserCommand::MODIFY_QUOTE, &KVATIConnection::ProcessPostQuote},
        {KVATPUserCommand::ACCEPT_QUOTE, &KVATIConnection::ProcessPostQuote},
        {KVATPUserCommand::REJECT_QUOTE, &KVATIConnection::ProcessPostQuote},
        {KVATPUserCommand::DIRECT_DEALING_REGISTER, &KVATIConnection::ProcessPostRFQRegister},
        {KVATPUserCommand::DIRECT_DEALING_DEREGISTER, &KVATIConnection::ProcessPostRFQRegister},
        {KVATPUserCommand::BACKOFFICE_CHECKOUT_COMMAND, &KVATIConnection::ProcessPostBOCheckout},
        {KVATPUserCommand::SWAPSWIRE_COMMAND, &KVATIConnection::ProcessPostBOCheckout},
        {KVATPUserCommand::POST_TRADE, &KVATIConnection::ProcessPostTrade},
        {KVATPUserCommand::POST_HELD_TRADE, &KVATIConnection::ProcessPostTrade},
        {KVATPUserCommand::POST_GROUP_TRADE, &KVATIConnection::ProcessPostTradeGroup},
        {KVATPUserCommand::POST_HELD_GROUP_TRADE, &KVATIConnection::ProcessPostTradeGroup},
        {KVATPUserCommand::SET_MARKET_SUBJECT_ON, &KVATIConnection::ProcessPostMarketSubject},
        {KVATPUserCommand::SET_MARKET_SUBJECT_OFF, &KVATIConnection::ProcessPostMarketSubject},
        {KVATPUserCommand::TRADE_ERROR, &KVATIConnection::ProcessBrokerInstrumentCommand},
        {KVATPUserCommand::CLEAR_MARKET, &KVATIConnection::ProcessBrokerInstrumentCommand},
        {KVATPUserCommand::DONE, &KVATIConnection::ProcessBrokerInstrumentCommand},
        {KVATPUserCommand::CREATE_2_WAY_ORDER, &KVATIConnection::Process2WayOrderRequest},
        {KVATPUserCommand::MODIFY_2_WAY_ORDER, &KVATIConnection::Process2WayOrderRequest},
        {KVATPUserCommand::DELETE_2_WAY_ORDER, &KVATIConnection::Process2WayOrderRequest},
        {KVATPUserCommand::SUBMIT_DATA_FIELDS, &KVATIConnection::ProcessSetDataFields},
        {KVATPUserCommand::CUSTOM_INSTRUMENT_REQUEST, &KVATIConnection::ProcessCustomInstrumentRequest},
    };
    for (const Row& row : rows)
        if (row.command == command)
            return row.builder;
    return nullptr;
}

int KVATIConnection::Post(unsigned int command, void* data, unsigned int preferences)
{
    if (!IsOnline())
        throw KVATUException(KVATI_ERR_NOT_ONLINE, KVATUErr::ERROR,
                             ("Cannot post command " + std::to_string(command) + " - Trading system " +
                              std::to_string(GetTradingSystemId()) + " is not on-line")
                                 .c_str());
    Builder builder = FindBuilder(command);
    if (builder == nullptr)
        throw KVATUException(KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::ERROR,
                             ("Unknown command " + std::to_string(command) + " on connection " +
                              std::to_string(GetId()))
                                 .c_str());
    // The text of a request that was not built, made only then and without
    // the heap, which may be what failed.
    char noMessage[80];
    auto notBuilt = [&]() -> const char* {
        std::snprintf(noMessage, sizeof noMessage, "Failed to create outbound message for command %u", command);
        return noMessage;
    };
    BuildResult result;
    try {
        (this->*builder)(command, data, preferences, result);
    } catch (const KVATUException& e) {
        if (e.GetError() == KVATU_ERR_BAD_VALUE)
            throw KVATUException(KVATI_ERR_ILLEGAL_VALUE, e.GetErrorLevel(), e.GetText());
        throw;
    } catch (const std::bad_alloc&) {
        // Never a code-0 "success" for a request that was not built.
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, notBuilt());
    }
    if (result.message) {
        OutboundMessage(result.message.release());
        return 0;
    }
    if (result.valid)
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, notBuilt());
    if (result.status == 0) {
        // A credit-view change is done locally: a success without a message.
        if (command == KVATPUserCommand::MODIFY_CREDIT_VIEW)
            return 0;
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, notBuilt());
    }
    char text[512];
    snprintf(text, sizeof text, "Failed to create outbound message for command [%u]: %s", command,
             KVATPNameMap::GetPrintString(result.text.empty() ? nullptr : result.text.c_str()));
    throw KVATUException(result.status, KVATUErr::ERROR, text);
}

bool KVATIConnection::IsBroker() const
{
    return m_login->GetUserType() == 4 && IsTradeControlFlagSet(BROKER_OMBRIX_ENABLED);
}

bool KVATIConnection::IsManagedUser() const
{
    const unsigned int managed = m_userInfo.getUserInfo().managedUserType();
    return managed == 1 || managed == 2 || managed == 4;
}

bool KVATIConnection::IsValidRequest(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status,
                                     unsigned int) const
{
    status.status = 0;
    if (!m_login->IsValidRequest(command, data, status))
        return false;
    // One copy of the record for every rule: the dispatch may change it.
    const KVATITradingSessionInfo record = TradingInfoSnapshot();
    const unsigned int flags = record.getTradeControlFlags();
    auto refuse = [&](int code, const char* text = nullptr) {
        status.status = code;
        if (text != nullptr)
            status.text = text;
        return false;
    };
    auto set = [flags](unsigned int bit) { return (flags & bit) != 0; };
    const bool broker = m_login->GetUserType() == 4;
    switch (command) {
    case KVATPUserCommand::POST_MARKET: {
        const auto* market = static_cast<const KVATI_MARKET_DESC*>(data);
        if (market != nullptr &&
            ((market->side == 1 && set(BID_DISABLED)) || (market->side == 2 && set(ASK_DISABLED))))
            return refuse(KVATI_ERR_ACTION_PROHIBITED);
        return true;
    }
    case KVATPUserCommand::CANCEL_MARKET:
    case KVATPUserCommand::CANCEL_ORDER:
    case KVATPUserCommand::REFRESH_REQUEST:
    case KVATPUserCommand::BACKOFFICE_CHECKOUT_COMMAND:
    case KVATPUserCommand::SWAPSWIRE_COMMAND:
    case KVATPUserCommand::REQUEST_DATA_REFRESH:
    case KVATPUserCommand::CUSTOM_INSTRUMENT_REQUEST:
        return true;
    case KVATPUserCommand::SUBMIT_ORDER: {
        const auto* order = static_cast<const KVATI_ORDER_DESC*>(data);
        if (order == nullptr)
            return true;
        const uint8_t indicator = order->indicator;
        if ((indicator == 4 && set(BUY_DISABLED)) || (indicator == 3 && set(SELL_DISABLED)) ||
            ((indicator == 5 || indicator == 6) && !set(BLOCK_TRADE_PRINCIPAL)) ||
            (indicator == 7 && !set(BLOCK_TRADE_PRINCIPAL) && !set(BLOCK_TRADE_AGENT)))
            return refuse(KVATI_ERR_ACTION_PROHIBITED);
        return true;
    }
    case KVATPUserCommand::QUERY: {
        if (set(QUERY_DISABLED))
            return refuse(KVATI_ERR_ACTION_PROHIBITED);
        const auto* query = static_cast<const KVATI_QUERY_DESC*>(data);
        if (query == nullptr)
            return refuse(KVATI_ERR_MISSING_REQUEST_DATA);
        if (query->queryType == 14) {
            const auto* block = static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(query->typeData);
            if (block == nullptr || block->numTraderNames == 0)
                return refuse(KVATI_ERR_MISSING_REQUEST_DATA);
        }
        return true;
    }
    case KVATPUserCommand::SUBSCRIBE:
    case KVATPUserCommand::UNSUBSCRIBE:
    case KVATPUserCommand::INQUIRE_DEPTH:
    case KVATPUserCommand::SUBSCRIBE_TO_LIST:
    case KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT:
        return set(SUBSCRIBE_DISABLED) ? refuse(KVATI_ERR_ACTION_PROHIBITED) : true;
    case KVATPUserCommand::SALESMAN_ORDER_RESPONSE:
        return m_login->IsPrivateLabelEnabled() ? true : refuse(KVATI_ERR_ACTION_PROHIBITED);
    case KVATPUserCommand::MODIFY_CREDIT_VIEW: {
        bool matrix = false;
        {
            KVMutexLockGuard guard(m_infoLock);
            matrix = m_giveupMatrix != nullptr;
        }
        return set(GIVEUP_ENABLED) && matrix ? true : refuse(KVATI_ERR_ACTION_PROHIBITED, "Action is prohibited");
    }
    case KVATPUserCommand::EXCHANGE_RFQ:
        return set(DIRECT_DEALING_ENABLED) ? true : refuse(KVATI_ERR_ACTION_PROHIBITED);
    case KVATPUserCommand::EXCHANGE_CROSS:
        return set(CROSS_ENABLED) ? true : refuse(KVATI_ERR_ACTION_PROHIBITED);
    case KVATPUserCommand::SUBMIT_DD_REQUEST:
    case KVATPUserCommand::MODIFY_DD_REQUEST:
    case KVATPUserCommand::SUBMIT_QUOTE:
    case KVATPUserCommand::MODIFY_QUOTE:
        return IsValidDirectDealing(command, data, status);
    case KVATPUserCommand::CANCEL_DD_REQUEST:
    case KVATPUserCommand::CANCEL_QUOTE:
        return record.isRFQRegistered() && IsServiceAvailable(DIRECT_DEALING_SERVICE)
                   ? true
                   : refuse(KVATI_ERR_SERVICE_UNAVAILABLE);
    case KVATPUserCommand::ACCEPT_QUOTE:
    case KVATPUserCommand::REJECT_QUOTE:
        return record.isRFQRegistered() && set(DIRECT_DEALING_ENABLED) &&
                       IsServiceAvailable(DIRECT_DEALING_SERVICE)
                   ? true
                   : refuse(KVATI_ERR_SERVICE_UNAVAILABLE);
    case KVATPUserCommand::DIRECT_DEALING_REGISTER:
    case KVATPUserCommand::DIRECT_DEALING_DEREGISTER:
        return set(DIRECT_DEALING_ENABLED) && IsServiceAvailable(DIRECT_DEALING_SERVICE) &&
                       (IsRFQPermissionEnabled(RFQ_VIEWONLY) || IsRFQPermissionEnabled(RFQ_SUBMIT) ||
                        IsRFQPermissionEnabled(RFQ_QUOTE))
                   ? true
                   : refuse(KVATI_ERR_SERVICE_UNAVAILABLE, "Service is not available");
    case KVATPUserCommand::SET_MARKET_SUBJECT_ON:
    case KVATPUserCommand::SET_MARKET_SUBJECT_OFF:
        if (broker && set(MARKET_SUBJECT_SUPPORTED))
            return true;
        return refuse(KVATI_ERR_NO_PERMISSION, !set(MARKET_SUBJECT_SUPPORTED)
                                                   ? "Market Subject not available on this trading system"
                                                   : "Market Subject not available for this user");
    case KVATPUserCommand::TRADE_ERROR:
        if (broker && set(ERROR_KEY_SUPPORTED))
            return true;
        return refuse(KVATI_ERR_NO_PERMISSION, !set(ERROR_KEY_SUPPORTED)
                                                   ? "Error Key is not available on this trading system"
                                                   : "Error Key is not available for this user");
    case KVATPUserCommand::LIST_EXCHANGE_ACCOUNTS:
    case KVATPUserCommand::GET_EXCHANGE_ACCOUNT:
        return set(EXCHANGE_ACCOUNTS) ? true
                                      : refuse(KVATI_ERR_NO_PERMISSION, "Request can only be posted to an exchange");
    case KVATPUserCommand::CLEAR_MARKET:
        if (broker)
            return true;
        return refuse(KVATI_ERR_NO_PERMISSION, !set(CLEAR_MARKET_SUPPORTED)
                                                   ? "Clear Market is not available on this trading system"
                                                   : "Clear Market is not available for this user");
    case KVATPUserCommand::CREATE_2_WAY_ORDER:
    case KVATPUserCommand::MODIFY_2_WAY_ORDER:
    case KVATPUserCommand::DELETE_2_WAY_ORDER:
    case KVATPUserCommand::MAKE_MARKET_MINE:
        return record.IsExternalTradeControlFlagSet(TWO_WAY_ORDERS_ENABLED)
                   ? true
                   : refuse(KVATI_ERR_ACTION_PROHIBITED);
    case KVATPUserCommand::MARKET_NO_MORE:
    case KVATPUserCommand::ORDER_NO_MORE:
        return record.IsExternalTradeControlFlagSet(ORDER_NO_MORE_ENABLED)
                   ? true
                   : refuse(KVATI_ERR_ACTION_PROHIBITED);
    case KVATPUserCommand::SUBMIT_DATA_FIELDS:
        return IsDataContributor() ? true
                                   : refuse(KVATI_ERR_NOT_DATA_CONTRIBUTOR, "User not permissioned as Data Contributor");
    case KVATPUserCommand::DONE:
        if (broker && record.IsInternalTradeControlFlagSet(DONE_SUPPORTED))
            return true;
        return refuse(KVATI_ERR_NO_PERMISSION, !record.IsInternalTradeControlFlagSet(DONE_SUPPORTED)
                                                   ? "Done not available on this trading system"
                                                   : "Done not available for this user");
    case KVATPUserCommand::USER_TRACE_ROUTE: {
        // Either flag tells that the trading system serves trace routes.
        if (!set(GIVEUP_ENABLED) && !record.IsExternalTradeControlFlagSet(TRACE_ROUTE_SUPPORTED))
            return refuse(KVATI_ERR_TRACE_ROUTE_UNSUPPORTED, "Trading System does not support Trace Route");
        int64_t last = 0;
        {
            KVMutexLockGuard guard(m_infoLock);
            last = m_traceRoute->lastRequestTime;
        }
        if (last != 0) {
            const int64_t now = OMBXTimeSeconds();
            if (now - last <= 60)
                return refuse(KVATI_ERR_TRACE_ROUTE_TOO_SOON, "Trace route denied. Time limit has not passed");
        }
        return true;
    }
    default:
        return refuse(KVATI_ERR_UNKNOWN_COMMAND);
    }
}

bool KVATIConnection::IsValidDirectDealing(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status) const
{
    const KVATITradingSessionInfo record = TradingInfoSnapshot();
    const unsigned int flags = record.getTradeControlFlags();
    auto set = [flags](unsigned int bit) { return (flags & bit) != 0; };
    auto refuse = [&](int code) {
        status.status = code;
        return false;
    };
    if (!record.isRFQRegistered() || !IsServiceAvailable(DIRECT_DEALING_SERVICE))
        return refuse(KVATI_ERR_SERVICE_UNAVAILABLE);
    if (!set(DIRECT_DEALING_ENABLED))
        return refuse(KVATI_ERR_ACTION_PROHIBITED);
    const bool request =
        command == KVATPUserCommand::SUBMIT_DD_REQUEST || command == KVATPUserCommand::MODIFY_DD_REQUEST;
    uint8_t action = 0;
    uint32_t preferences = 0;
    if (data != nullptr) {
        if (request) {
            action = static_cast<const KVATI_DD_REQUEST_DESC*>(data)->actionType;
            preferences = static_cast<const KVATI_DD_REQUEST_DESC*>(data)->preferences;
        } else {
            action = static_cast<const KVATI_DD_QUOTE_DESC*>(data)->actionType;
            preferences = static_cast<const KVATI_DD_QUOTE_DESC*>(data)->preferences;
        }
    }
    if ((action == 11 && set(BID_DISABLED)) || (action == 12 && set(ASK_DISABLED)) ||
        (action == 13 && set(BUY_DISABLED)) || (action == 14 && set(SELL_DISABLED)) ||
        (request && (action == 15 || action == 16) && (set(BUY_DISABLED) || set(SELL_DISABLED))) ||
        (!request && (action == 17 || action == 18) && (set(BID_DISABLED) || set(ASK_DISABLED))))
        return refuse(KVATI_ERR_ACTION_PROHIBITED);
    if ((preferences & 0x4000) != 0 && !RFQServerHasFeature(0x2000))
        return refuse(KVATI_ERR_ACTION_PROHIBITED);
    if (!IsRFQFeatureAvailable() || IsRFQPermissionEnabled(RFQ_VIEWONLY))
        return refuse(KVATI_ERR_NO_PERMISSION);
    if ((request && !IsRFQPermissionEnabled(RFQ_SUBMIT)) || (!request && !IsRFQPermissionEnabled(RFQ_QUOTE)))
        return refuse(KVATI_ERR_NO_PERMISSION);
    return true;
}

bool KVATIConnection::Validate(unsigned int command, void* data, BuildResult& result) const
{
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    result.valid = IsValidRequest(command, data, status, 0);
    if (!result.valid) {
        result.status = status.status;
        result.text = status.text != nullptr ? status.text : "";
    }
    return result.valid;
}

void KVATIConnection::LogRequest(unsigned int command, const std::function<void(std::ostream&)>& body)
{
    Printer().Record(std::string(KVATPNameMap::GetPrintString(KVATPNameMap::UserCommandToString(command))) + "\n",
                     body);
}

void KVATIConnection::QueueRejection(std::unique_ptr<KVATPNotifyMessage> rejection)
{
    rejection->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    rejection->AddTradingSession(GetSessionId());
    QueueRejection(std::unique_ptr<KVATPMessage>(std::move(rejection)));
}

void KVATIConnection::QueueRejection(std::unique_ptr<KVATPMessage> rejection)
{
    m_manager->InboundMessageToQueue(rejection.release());
}

void KVATIConnection::MarkManaged(KVATI_MARKET_DESC& market, unsigned int& preferences) const
{
    const bool broker = IsBroker();
    if (broker && IsManagedUser()) {
        market.preferences |= MANAGED_ORDER;
        if (preferences != 0)
            preferences |= MANAGED_ORDER;
        market.userName = m_userInfo.getUsername().c_str();
        market.requestorName = m_login->GetName();
    } else if (broker || !IsTradeControlFlagSet(MANAGED_ORDERS_ENABLED)) {
        market.preferences &= ~MANAGED_ORDER;
        preferences &= ~MANAGED_ORDER;
    }
}

void KVATIConnection::MarkManaged(KVATI_ORDER_DESC& order, unsigned int& preferences) const
{
    if (IsBroker() && IsManagedUser()) {
        order.preferences |= MANAGED_ORDER;
        if (preferences != 0)
            preferences |= MANAGED_ORDER;
        order.userName = m_userInfo.getUsername().c_str();
        order.requestorName = m_login->GetName();
    } else {
        order.preferences &= ~MANAGED_ORDER;
        preferences &= ~MANAGED_ORDER;
    }
}

template <class Desc>
void KVATIConnection::ProcessPost(const char* what, unsigned int command, void* data, unsigned int preferences,
                                  BuildResult& result)
{
    auto* desc = static_cast<Desc*>(data);
    const KVATIConnectionLogPrinter printer = RequestPrinter();
    if (!Validate(command, data, result)) {
        printer.LogRequest(command, desc);
        RejectFromTable(command, desc, result);
        return;
    }
    if (desc != nullptr)
        MarkManaged(*desc, preferences);
    result.message.reset(NewCheckedPost(what, command, desc, preferences));
    printer.LogRequest(command, desc);
}

void KVATIConnection::ProcessPostMarket(unsigned int command, void* data, unsigned int preferences,
                                        BuildResult& result)
{
    ProcessPost<KVATI_MARKET_DESC>("Market", command, data, preferences, result);
}

void KVATIConnection::ProcessOrderCommands(unsigned int command, void* data, unsigned int preferences,
                                           BuildResult& result)
{
    ProcessPost<KVATI_ORDER_DESC>("Order", command, data, preferences, result);
}

void KVATIConnection::ProcessPostSalesmanOrderResponse(unsigned int command, void* data, unsigned int preferences,
                                                       BuildResult& result)
{
    auto* order = static_cast<KVATI_ORDER_DESC*>(data);
    if (!Validate(command, data, result)) {
        RejectFromTable(command, order, result);
        return;
    }
    if (order != nullptr)
        order->requestorName = m_login->GetName();
    RequestPrinter().LogRequest(command, order);
    result.message.reset(NewPost(command, order, preferences));
}

void KVATIConnection::ProcessPostQuery(unsigned int command, void* data, unsigned int preferences,
                                       BuildResult& result)
{
    auto* query = static_cast<KVATI_QUERY_DESC*>(data);
    // Date and underlying-instrument queries travel in messages of their own.
    const bool listQuery = query != nullptr && (query->queryType == 15 || query->queryType == 16);
    if (!Validate(command, data, result)) {
        // A missing descriptor or block is refused without a text.
        if (result.status == KVATI_ERR_ACTION_PROHIBITED)
            result.text = RejectionOf(command).text;
        if (listQuery) {
            ProcessListQuery(command, query, false, result);
            return;
        }
        KVATI_CMD_STATUS_DESC status{result.status, result.text.empty() ? nullptr : result.text.c_str()};
        if (query != nullptr)
            QueueRejection(std::make_unique<KVATPNotifyMessage>(RejectionOf(command).rejection, &status,
                                                                GetTradingSystemId(), query));
        return;
    }
    LogRequest(command, [&](std::ostream& os) { KVATIConnectionLogPrinter::LogQuery(os, query); });
    if (listQuery) {
        ProcessListQuery(command, query, true, result);
        return;
    }
    if (query->queryType >= 11 && query->queryType <= 13) {
        result.status = KVATI_ERR_NOT_SUPPORTED;
        result.text = "Query rejected - LTI Query is not supported";
        {
            std::ostringstream text;
            text << Prefix() << "\n\tQuery Rejected\n";
            KVATIConnectionLogPrinter::LogQuery(text, query);
            KVATUTransRecord record(m_transLog);
            m_transLog << text.str().c_str();
        }
        KVATI_CMD_STATUS_DESC status{result.status, result.text.c_str()};
        InvokeCallback(KVATPSystemCommand::QUERY_REJECTED, &status, query, nullptr);
        return;
    }
    result.message.reset(NewPost(command, query, preferences));
}

void KVATIConnection::ProcessPostSubscription(unsigned int command, void* data, unsigned int preferences,
                                              BuildResult& result)
{
    const char* instrument = static_cast<const char*>(data);
    if (!Validate(command, data, result)) {
        RejectFromTable(command, instrument, result);
        return;
    }
    LogRequest(command, [&](std::ostream& os) {
        os << "\t\tInstrument\t\t[" << (instrument != nullptr ? instrument : "") << "]\n";
    });
    result.message.reset(NewPost(command, instrument, preferences));
}

void KVATIConnection::ProcessPostSubscribeList(unsigned int command, void* data, unsigned int preferences,
                                               BuildResult& result)
{
    const auto* list = static_cast<const KVATI_INSTRUMENT_LIST_DESC*>(data);
    if (!Validate(command, data, result)) {
        RejectFromTable(command, list, result);
        return;
    }
    LogRequest(command, [&](std::ostream& os) {
        for (uint32_t i = 0; list != nullptr && list->instruments != nullptr && i < list->count; ++i) {
            const char* name = list->instruments[i].instrument;
            os << "\t\tInstrument\t\t[" << (name != nullptr ? name : "") << "]\n";
        }
    });
    result.message.reset(NewPost(command, list, preferences));
}

void KVATIConnection::ProcessPostSubscribeSnapshot(unsigned int command, void* data, unsigned int,
                                                   BuildResult& result)
{
    const char* instrument = static_cast<const char*>(data);
    if (!Validate(command, data, result)) {
        RejectFromTable(command, instrument, result);
        return;
    }
    LogRequest(command, [&](std::ostream& os) {
        os << "\t\tInstrument\t\t[" << (instrument != nullptr ? instrument : "") << "]\n";
    });
    KVATI_SNAPSHOT_QUERY_DESC block{instrument};
    KVATI_QUERY_DESC query;
    std::memset(&query, 0, sizeof query);
    query.queryType = 8;
    query.typeData = &block;
    result.message.reset(NewPost(5, &query, 0u));
}

void KVATIConnection::ProcessPostRefresh(unsigned int command, void* data, unsigned int preferences,
                                         BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    LogRequest(command, nullptr);
    result.message.reset(NewPost(command, preferences));
}

void KVATIConnection::ProcessRequestDataRefresh(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    LogRequest(command, nullptr);
    result.message.reset(NewPost(command, 0u));
}

void KVATIConnection::ProcessPostModifyCreditView(unsigned int command, void* data, unsigned int,
                                                  BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    // Done locally: the post reports success without a message.
    result.valid = false;
    // The matrix and the credit-reject entries are the dispatch's to change
    // as well: both are used under the record lock, released before the
    // lines are written.
    KVMutexLockGuard guard(m_infoLock);
    if (!m_giveupMatrix) {
        guard.release();
        KVATILogTopicLine(API_TRADER_TOPIC, Prefix() + "Ignoring credit view modification request - no matrix");
        return;
    }
    if (data == nullptr) {
        m_giveupMatrix->ResetHideAll();
        guard.release();
        KVATUTransRecord record(m_transLog);
        m_transLog << (Prefix() + "\n\tCredit view reset for all counterparties\n").c_str();
        return;
    }
    const KVATICreditRejectEntry* entry = GetCreditRejectionDetails(*static_cast<const uint32_t*>(data));
    if (entry == nullptr)
        return;
    m_giveupMatrix->SetHide(entry->details.counterpartyIds, entry->details.counterpartyCount,
                            entry->details.creditBand, entry->side);
    const unsigned int band = entry->details.creditBand;
    guard.release();
    KVATUTransRecord record(m_transLog);
    m_transLog << (Prefix() + "\n\tCredit view modified for one or more counterparties\n\t\tCredit band\t\t[" +
                   std::to_string(band) + "]\n")
                      .c_str();
}

void KVATIConnection::ProcessPostTradeCheckoutRequest(unsigned int command, void* data, unsigned int preferences,
                                                      BuildResult& result)
{
    struct Row {
        unsigned int command;
        const char* action;
        unsigned int permission;
        unsigned int rejection;
    };
    static const Row rows[] = {{13, "accept trade", 0x1, 71},
                               {14, "assign trade", 0x4, 75},
                               {15, "refuse trade", 0x2, 78},
                               {82, "modify trade", 0x8, 268}};
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (r.command == command)
            row = &r;
    auto* order = static_cast<KVATI_ORDER_DESC*>(data);
    if (order != nullptr && (order->clientCheckoutFlags & row->permission) != 0) {
        order->userName = m_userInfo.getUsername().c_str();
        order->requestorName = m_login->GetName();
        RequestPrinter().LogRequest(command, order);
        result.message.reset(NewPost(command, order, preferences));
        return;
    }
    result.status = KVATI_ERR_ACTION_PROHIBITED;
    result.text = std::string("No permission to submit request to ") + row->action;
    KVATI_CMD_STATUS_DESC status{result.status, result.text.c_str()};
    if (order != nullptr)
        QueueRejection(std::make_unique<KVATPNotifyMessage>(row->rejection, &status, GetTradingSystemId(), order));
}
