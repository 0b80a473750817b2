// Request posting of a trading-system connection: the command table, the
// rule book the builders consult, and the builders of the market, order,
// query, subscription, refresh, credit-view and checkout requests (the
// direct-dealing, trade and other builders are in
// connection_dealing_requests.cpp). Commands without a builder answer 138.

#include "connections/core/connection.h"

#include "connections/core/connection_log_printers.h"
#include "connections/core/giveup_matrix.h"
#include "engine/common/api_topics.h"
#include "engine/common/descriptor_printers.h"
#include "engine/logins/login_host.h"
#include "engine/logins/user_session.h"
#include "platform/clock.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/core/query_types.h"
#include "protocol/core/request_rejections.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/user_types.h"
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
// The name here follows the use: ExchangeAccounts lets the two account commands through when this
// bit is set, though the protocol calls the bit EXCHANGE_INSTRUMENTS.
constexpr unsigned int EXCHANGE_ACCOUNTS = KVATPTradeControlFlag::EXCHANGE_INSTRUMENTS;
// Internal and external flags.
constexpr unsigned int DONE_SUPPORTED = KVATPInternalTradeControlFlag::DONE_SUPPORTED;
// Internal and external flags are separate words from the trade control flags, so a rule must read
// them with IsInternalTradeControlFlagSet or IsExternalTradeControlFlagSet. Passing one of them to
// RequestRules::set would test an unrelated bit of the trade control word.
constexpr unsigned int TWO_WAY_ORDERS_ENABLED = KVATPExternalTradeControlFlag::TWO_WAY_ORDERS_ENABLED;
constexpr unsigned int ORDER_NO_MORE_ENABLED = KVATPExternalTradeControlFlag::ORDER_NO_MORE_ENABLED;
constexpr unsigned int TRACE_ROUTE_SUPPORTED = KVATPExternalTradeControlFlag::TRACE_ROUTE_SUPPORTED;

// A preference bit carried in a descriptor or message, unlike MANAGED_ORDERS_ENABLED above, which
// is a control flag of the trading system. MarkManaged reads the one to decide about the other.
constexpr unsigned int MANAGED_ORDER = KVATPOrderPreference::MANAGED_ORDER;
// Service number handed to IsServiceAvailable by the direct-dealing rules.
constexpr uint8_t DIRECT_DEALING_SERVICE = 2;
// Permissions of the user, tested with IsRFQPermissionEnabled and not against the control flags.
// VIEWONLY is enough to register for direct dealing but bars requests and quotes.
constexpr unsigned int RFQ_SUBMIT = KVATPRFQPermission::SUBMIT;
constexpr unsigned int RFQ_QUOTE = KVATPRFQPermission::QUOTE;
constexpr unsigned int RFQ_VIEWONLY = KVATPRFQPermission::VIEWONLY;

}  // namespace

// Reports a refusal in two ways: the table's text goes into the result, from which Post makes its
// exception, and a notification goes to the session's queue. Call it only after Validate has
// failed, because the notification takes its code from result.status. The table's text replaces
// the one the rule gave.
template <class Desc>
void KVATIConnection::RejectFromTable(unsigned int command, Desc* desc, BuildResult& result)
{
    const KVATPRequestRejection& r = KVATPRequestRejectionOf(command);
    result.text = r.Refusal();
    // A command with rejection 0 in the table has no notification of its own; its refusal is
    // reported through the result alone.
    if (r.rejection == 0)
        return;
    KVATI_CMD_STATUS_DESC status{result.status, r.Refusal()};
    QueueRejection(std::make_unique<KVATPNotifyMessage>(r.rejection, &status, GetTradingSystemId(), desc));
}

// Stamps the message with the login session, this session and the trading system, then forwards
// the rest, so the argument types pick the KVATPPostMessage constructor. The caller owns the
// returned pointer and should put it into result.message at once.
template <class... Args>
KVATPPostMessage* KVATIConnection::NewPost(unsigned int command, Args&&... args) const
{
    return new KVATPPostMessage(m_login->GetSessionId(), GetSessionId(), GetTradingSystemId(), command,
                                std::forward<Args>(args)...);
}

// Works like NewPost, but writes the offending descriptor to the trader topic when the message
// constructor rejects a value. `what` is the noun that opens the log line, such as "Market" or
// "Order".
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
            // A null descriptor leaves only the heading in the log, since there is nothing to
            // print.
            if (desc != nullptr)
                line << *desc;
            KVATILogTopicLine(API_TRADER_TOPIC, line.str());
        }
        // The exception goes on unchanged, logged or not; Post turns KVATU_ERR_BAD_VALUE into
        // KVATI_ERR_ILLEGAL_VALUE for its caller.
        throw;
    }
}

// Looks the command up by a linear search and gives null when it has no row. Commands that share a
// builder are told apart there by the command argument. A new command needs a row here and, if its
// builder calls Validate, a place in a family of RequestRules::Find as well; otherwise it is
// refused as unknown.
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

// Runs one request from start to end: finds the builder, lets it validate and fill a BuildResult,
// then sends the message. A return of 0 is the only normal outcome; each failure leaves as an
// exception. The builder casts `data` without a check, so it must point to the descriptor type
// that belongs to the command. Some builders also write to that descriptor, for example the
// managed mark and the requestor name.
int KVATIConnection::Post(unsigned int command, void* data, unsigned int preferences)
{
    // Checked before the lookup, so an unknown command on a connection that is off-line is
    // reported as not on-line.
    if (!IsOnline())
        throw KVATUException(KVATI_ERR_NOT_ONLINE, KVATUErr::ERROR,
                             ("Cannot post command " + std::to_string(command) + " - Trading system " +
                              std::to_string(GetTradingSystemId()) + " is not on-line")
                                 .c_str());
    Builder builder = FindBuilder(command);
    if (builder == nullptr)
        throw KVATUException(
            KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::ERROR,
            ("Unknown command " + std::to_string(command) + " on connection " + std::to_string(GetId())).c_str());
    // The text of a request that was not built, made only then and without
    // the heap, which may be what failed.
    char noMessage[80];
    // The fixed text takes 46 characters and an unsigned command at most 10 digits, so with the
    // terminator 57 of the 80 bytes can be used.
    auto notBuilt = [&]() -> const char* {
        std::snprintf(noMessage, sizeof noMessage, "Failed to create outbound message for command %u", command);
        return noMessage;
    };
    // The builder answers through three things: a message to send, the valid mark left by
    // Validate, and a status with its text. The tests below read them in that order, so a message
    // wins over the other two.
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
        // OutboundMessage gets the raw pointer, and the result no longer owns the message after
        // this call.
        OutboundMessage(result.message.release());
        return 0;
    }
    // Accepted, yet no message came back: this counts as a failure to build.
    // ProcessPostModifyCreditView clears the valid mark itself so that its local success does not
    // end here.
    if (result.valid)
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, notBuilt());
    // Neither accepted nor given a reason. Only the credit-view change may end this way as a
    // success; for another command a 0 would tell the caller that something had been sent.
    if (result.status == 0) {
        // A credit-view change is done locally: a success without a message.
        if (command == KVATPUserCommand::MODIFY_CREDIT_VIEW)
            return 0;
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, notBuilt());
    }
    // A refusal text longer than the buffer is cut by snprintf, not written past its end.
    char text[512];
    snprintf(text, sizeof text, "Failed to create outbound message for command [%u]: %s", command,
             KVATPNameMap::GetPrintString(result.text.empty() ? nullptr : result.text.c_str()));
    throw KVATUException(result.status, KVATUErr::ERROR, text);
}

// Needs both a broker login and the trading system's consent. The `broker` member of RequestRules
// looks at the login type alone, so the two can differ for the same user.
bool KVATIConnection::IsBroker() const
{
    return m_login->GetUserType() == KVATPUserType::BROKER && IsTradeControlFlagSet(BROKER_OMBRIX_ENABLED);
}

// Looks at the user of this connection, while IsBroker looks at the login. MarkManaged combines
// them: a broker login working through a managed user's connection.
bool KVATIConnection::IsManagedUser() const
{
    const unsigned int managed = m_userInfo.getUserInfo().managedUserType();
    return managed == KVATPManagedUserType::ACTIVE_MANAGED || managed == KVATPManagedUserType::PASSIVE_MANAGED ||
           managed == KVATPManagedUserType::BROKER;
}

// The rules of IsValidRequest, one for each family of commands: each
// answers whether the request may go and, when not, sets the status it is
// refused with (and a text where the rule gives one).
struct KVATIConnection::RequestRules {
    using Rule = bool (RequestRules::*)();
    // The rule of a command's family; null for a command of none.
    static Rule Find(unsigned int command);

    // The first five members are filled in this order by the braces in IsValidRequest, so
    // reordering them breaks that initialization. Most are references, which makes a RequestRules
    // object usable only while that call is running.
    const KVATIConnection& connection;
    unsigned int command;
    void* data;
    KVATI_CMD_STATUS_DESC& status;
    const KVATITradingSessionInfo& record;
    // Derived from `record`, which must stay declared above it: members are initialized in
    // declaration order, and this one would otherwise read an unbound reference.
    const unsigned int flags = record.getTradeControlFlags();
    const bool broker = connection.m_login->GetUserType() == KVATPUserType::BROKER;

    bool set(unsigned int bit) const { return (flags & bit) != 0; }
    // Returns false so that a rule can refuse in a single return statement. Without a text,
    // status.text keeps what it held before.
    bool refuse(int code, const char* text = nullptr)
    {
        status.status = code;
        if (text != nullptr)
            status.text = text;
        return false;
    }
    // True when `accepted`, else refused with the code and the text.
    bool allow(bool accepted, int code, const char* text = nullptr) { return accepted ? true : refuse(code, text); }
    // A command that only a broker may post: refused with the text that
    // says whether the trading system supports it.
    bool brokerCommand(bool accepted, bool supported, const char* notOnSystem, const char* notForUser)
    {
        // `accepted` alone decides; `supported` only picks the text. When the system lacks the
        // feature and the user is no broker either, the text about the trading system is the one
        // given.
        return allow(accepted, KVATI_ERR_NO_PERMISSION, !supported ? notOnSystem : notForUser);
    }

    // For families that need nothing beyond the login's own check, which IsValidRequest has
    // already made.
    bool Accepted() { return true; }
    // Only a bid or an ask can be refused here, each by its own flag. A null descriptor passes, as
    // does a market with another side.
    bool PostMarket()
    {
        const auto* market = static_cast<const KVATI_MARKET_DESC*>(data);
        if (market != nullptr && ((market->side == KVATI_ACTION_BID && set(BID_DISABLED)) ||
                                  (market->side == KVATI_ACTION_ASK && set(ASK_DISABLED))))
            return refuse(KVATI_ERR_ACTION_PROHIBITED);
        return true;
    }
    // The flags work in opposite directions: a set BUY_DISABLED or SELL_DISABLED refuses, while
    // block trades are refused unless their flag is set. With only BLOCK_TRADE_AGENT set, a block
    // buy or a block sell is refused, but a block buy-and-sell passes, because either of the two
    // block flags is enough for it.
    bool SubmitOrder()
    {
        const auto* order = static_cast<const KVATI_ORDER_DESC*>(data);
        if (order == nullptr)
            return true;
        const uint8_t indicator = order->indicator;
        if ((indicator == KVATI_ACTION_BUY && set(BUY_DISABLED)) ||
            (indicator == KVATI_ACTION_SELL && set(SELL_DISABLED)) ||
            ((indicator == KVATI_ACTION_BLOCK_BUY || indicator == KVATI_ACTION_BLOCK_SELL) &&
             !set(BLOCK_TRADE_PRINCIPAL)) ||
            (indicator == KVATI_ACTION_BLOCK_BUY_AND_SELL && !set(BLOCK_TRADE_PRINCIPAL) && !set(BLOCK_TRADE_AGENT)))
            return refuse(KVATI_ERR_ACTION_PROHIBITED);
        return true;
    }
    // A null descriptor is refused here, which is what lets ProcessPostQuery use the query freely
    // once validation has passed. The disabled flag is tested first, so a null query on a system
    // with queries disabled answers KVATI_ERR_ACTION_PROHIBITED, not missing data.
    bool Query()
    {
        if (set(QUERY_DISABLED))
            return refuse(KVATI_ERR_ACTION_PROHIBITED);
        const auto* query = static_cast<const KVATI_QUERY_DESC*>(data);
        if (query == nullptr)
            return refuse(KVATI_ERR_MISSING_REQUEST_DATA);
        // This type carries its names in a block of its own, so a missing block or a count of 0
        // leaves nothing to ask for. Other types are not looked into here.
        if (query->queryType == KVATPQueryType::TRADE_BROKER) {
            const auto* block = static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(query->typeData);
            if (block == nullptr || block->numTraderNames == 0)
                return refuse(KVATI_ERR_MISSING_REQUEST_DATA);
        }
        return true;
    }
    bool Subscription() { return allow(!set(SUBSCRIBE_DISABLED), KVATI_ERR_ACTION_PROHIBITED); }
    bool SalesmanOrderResponse()
    {
        return allow(connection.m_login->IsPrivateLabelEnabled(), KVATI_ERR_ACTION_PROHIBITED);
    }
    // Only tells whether a matrix is there at this moment. The lock is dropped before the builder
    // runs, so ProcessPostModifyCreditView has to look again under its own lock.
    bool CreditView()
    {
        bool matrix = false;
        {
            KVMutexLockGuard guard(connection.m_infoLock);
            matrix = connection.m_giveupMatrix != nullptr;
        }
        return allow(set(GIVEUP_ENABLED) && matrix, KVATI_ERR_ACTION_PROHIBITED, "Action is prohibited");
    }
    bool ExchangeRFQ() { return allow(set(DIRECT_DEALING_ENABLED), KVATI_ERR_ACTION_PROHIBITED); }
    bool ExchangeCross() { return allow(set(CROSS_ENABLED), KVATI_ERR_ACTION_PROHIBITED); }
    bool DirectDealing() { return connection.IsValidDirectDealing(command, data, status); }
    // Cancelling asks for less than submitting: registration and the service, but not
    // DIRECT_DEALING_ENABLED. A request or quote can thus still be withdrawn after the flag has
    // been cleared.
    bool DirectDealingCancel()
    {
        return allow(record.isRFQRegistered() && connection.IsServiceAvailable(DIRECT_DEALING_SERVICE),
                     KVATI_ERR_SERVICE_UNAVAILABLE);
    }
    // Accepting or rejecting a quote needs the enabled flag on top of what a cancel needs. All
    // three conditions share one status, so the caller cannot tell which of them failed.
    bool QuoteAnswer()
    {
        return allow(record.isRFQRegistered() && set(DIRECT_DEALING_ENABLED) &&
                         connection.IsServiceAvailable(DIRECT_DEALING_SERVICE),
                     KVATI_ERR_SERVICE_UNAVAILABLE);
    }
    // Does not ask for isRFQRegistered, since registering is what the command is for. One of the
    // three permissions is enough, view-only included.
    bool DirectDealingRegistration()
    {
        return allow(set(DIRECT_DEALING_ENABLED) && connection.IsServiceAvailable(DIRECT_DEALING_SERVICE) &&
                         (connection.IsRFQPermissionEnabled(RFQ_VIEWONLY) ||
                          connection.IsRFQPermissionEnabled(RFQ_SUBMIT) ||
                          connection.IsRFQPermissionEnabled(RFQ_QUOTE)),
                     KVATI_ERR_SERVICE_UNAVAILABLE, "Service is not available");
    }
    bool MarketSubject()
    {
        return brokerCommand(broker && set(MARKET_SUBJECT_SUPPORTED), set(MARKET_SUBJECT_SUPPORTED),
                             "Market Subject not available on this trading system",
                             "Market Subject not available for this user");
    }
    bool TradeError()
    {
        return brokerCommand(broker && set(ERROR_KEY_SUPPORTED), set(ERROR_KEY_SUPPORTED),
                             "Error Key is not available on this trading system",
                             "Error Key is not available for this user");
    }
    bool ExchangeAccounts()
    {
        return allow(set(EXCHANGE_ACCOUNTS), KVATI_ERR_NO_PERMISSION, "Request can only be posted to an exchange");
    }
    bool ClearMarket()
    {
        return brokerCommand(broker, set(CLEAR_MARKET_SUPPORTED),
                             "Clear Market is not available on this trading system",
                             "Clear Market is not available for this user");
    }
    // Also covers MAKE_MARKET_MINE, which goes to the market builder but depends on the same
    // external flag as the two-way orders.
    bool TwoWayOrders()
    {
        return allow(record.IsExternalTradeControlFlagSet(TWO_WAY_ORDERS_ENABLED), KVATI_ERR_ACTION_PROHIBITED);
    }
    bool NoMore()
    {
        return allow(record.IsExternalTradeControlFlagSet(ORDER_NO_MORE_ENABLED), KVATI_ERR_ACTION_PROHIBITED);
    }
    bool DataFields()
    {
        return allow(connection.IsDataContributor(), KVATI_ERR_NOT_DATA_CONTRIBUTOR,
                     "User not permissioned as Data Contributor");
    }
    // Support is an internal flag, so it is read from the record with its own accessor and not
    // with set().
    bool Done()
    {
        const bool supported = record.IsInternalTradeControlFlagSet(DONE_SUPPORTED);
        return brokerCommand(broker && supported, supported, "Done not available on this trading system",
                             "Done not available for this user");
    }
    bool TraceRoute()
    {
        // Either flag tells that the trading system serves trace routes.
        if (!set(GIVEUP_ENABLED) && !record.IsExternalTradeControlFlagSet(TRACE_ROUTE_SUPPORTED))
            return refuse(KVATI_ERR_TRACE_ROUTE_UNSUPPORTED, "Trading System does not support Trace Route");
        // Only the read needs the lock; the comparison works on the copy. A value of 0 means that
        // no earlier request limits this one.
        int64_t last = 0;
        {
            KVMutexLockGuard guard(connection.m_infoLock);
            last = connection.m_traceRoute->lastRequestTime;
        }
        if (last != 0) {
            const int64_t now = OMBXTimeSeconds();
            // The limit is inclusive: with a last request at 1000, one at 1060 gives 60 and is
            // refused, and one at 1061 passes. A clock that went backwards gives a negative
            // difference, which is refused too.
            if (now - last <= 60)
                return refuse(KVATI_ERR_TRACE_ROUTE_TOO_SOON, "Trace route denied. Time limit has not passed");
        }
        return true;
    }
};

// Maps a command to the rule of its family by searching the lists. Null makes IsValidRequest
// answer KVATI_ERR_UNKNOWN_COMMAND. The trade checkout requests are in no family, as their builder
// decides from the order's own flags and does not call Validate.
KVATIConnection::RequestRules::Rule KVATIConnection::RequestRules::Find(unsigned int command)
{
    using C = KVATPUserCommand;
    struct Family {
        Rule rule;
        // The Accepted family fills all seven places, so one more command there needs a larger
        // array. Places not given in a row are zero by the rules of aggregate initialization.
        unsigned int commands[7];  // 0 after the last
    };
    static const Family families[] = {
        {&RequestRules::PostMarket, {C::POST_MARKET}},
        {&RequestRules::Accepted,
         {C::CANCEL_MARKET, C::CANCEL_ORDER, C::REFRESH_REQUEST, C::BACKOFFICE_CHECKOUT_COMMAND, C::SWAPSWIRE_COMMAND,
          C::REQUEST_DATA_REFRESH, C::CUSTOM_INSTRUMENT_REQUEST}},
        {&RequestRules::SubmitOrder, {C::SUBMIT_ORDER}},
        {&RequestRules::Query, {C::QUERY}},
        {&RequestRules::Subscription,
         {C::SUBSCRIBE, C::UNSUBSCRIBE, C::INQUIRE_DEPTH, C::SUBSCRIBE_TO_LIST, C::SUBSCRIBE_TO_SNAPSHOT}},
        {&RequestRules::SalesmanOrderResponse, {C::SALESMAN_ORDER_RESPONSE}},
        {&RequestRules::CreditView, {C::MODIFY_CREDIT_VIEW}},
        {&RequestRules::ExchangeRFQ, {C::EXCHANGE_RFQ}},
        {&RequestRules::ExchangeCross, {C::EXCHANGE_CROSS}},
        {&RequestRules::DirectDealing, {C::SUBMIT_DD_REQUEST, C::MODIFY_DD_REQUEST, C::SUBMIT_QUOTE, C::MODIFY_QUOTE}},
        {&RequestRules::DirectDealingCancel, {C::CANCEL_DD_REQUEST, C::CANCEL_QUOTE}},
        {&RequestRules::QuoteAnswer, {C::ACCEPT_QUOTE, C::REJECT_QUOTE}},
        {&RequestRules::DirectDealingRegistration, {C::DIRECT_DEALING_REGISTER, C::DIRECT_DEALING_DEREGISTER}},
        {&RequestRules::MarketSubject, {C::SET_MARKET_SUBJECT_ON, C::SET_MARKET_SUBJECT_OFF}},
        {&RequestRules::TradeError, {C::TRADE_ERROR}},
        {&RequestRules::ExchangeAccounts, {C::LIST_EXCHANGE_ACCOUNTS, C::GET_EXCHANGE_ACCOUNT}},
        {&RequestRules::ClearMarket, {C::CLEAR_MARKET}},
        {&RequestRules::TwoWayOrders,
         {C::CREATE_2_WAY_ORDER, C::MODIFY_2_WAY_ORDER, C::DELETE_2_WAY_ORDER, C::MAKE_MARKET_MINE}},
        {&RequestRules::NoMore, {C::MARKET_NO_MORE, C::ORDER_NO_MORE}},
        {&RequestRules::DataFields, {C::SUBMIT_DATA_FIELDS}},
        {&RequestRules::Done, {C::DONE}},
        {&RequestRules::TraceRoute, {C::USER_TRACE_ROUTE}},
    };
    // The test for 0 keeps a command number of 0 from matching the padding of a short list and
    // picking up that family's rule.
    for (const Family& family : families)
        for (unsigned int c : family.commands)
            if (c != 0 && c == command)
                return family.rule;
    return nullptr;
}

// Two gates in a row: the login's check comes first and, if it refuses, its status stands and no
// rule of this connection runs. The rule of the command's family then decides from the trading
// session's record.
bool KVATIConnection::IsValidRequest(unsigned int command, void* data, KVATI_CMD_STATUS_DESC& status,
                                     unsigned int) const
{
    status.status = 0;
    if (!m_login->IsValidRequest(command, data, status))
        return false;
    // One copy of the record for every rule: the dispatch may change it.
    const KVATITradingSessionInfo record = TradingInfoSnapshot();
    RequestRules rules{*this, command, data, status, record};
    const RequestRules::Rule rule = RequestRules::Find(command);
    // A command without a family is refused, not let through, so forgetting to list a new one in
    // Find blocks it.
    return rule != nullptr ? (rules.*rule)() : rules.refuse(KVATI_ERR_UNKNOWN_COMMAND);
}

// The rule for submitting or modifying a direct-dealing request or quote. The checks run from the
// service down to the user's permission, and the first that fails sets the code, so their order is
// visible to callers. It takes its own snapshot of the record, apart from the one IsValidRequest
// holds.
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
    // Decides which descriptor type `data` is read as. A command other than these two is treated
    // as a quote, so the rule suits only the four commands listed for DirectDealing in Find.
    const bool request =
        command == KVATPUserCommand::SUBMIT_DD_REQUEST || command == KVATPUserCommand::MODIFY_DD_REQUEST;
    // Both stay 0 when there is no descriptor. With no preference bits the gated check below is
    // passed over, while the permission checks still apply.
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
    // A two-way action needs both of its sides open: buy and sell for a request, bid and ask for a
    // quote. With only SELL_DISABLED set, a DD_BUY request passes this test, but a DD_2WAY request
    // is refused.
    if ((action == KVATI_ACTION_DD_BID && set(BID_DISABLED)) || (action == KVATI_ACTION_DD_ASK && set(ASK_DISABLED)) ||
        (action == KVATI_ACTION_DD_BUY && set(BUY_DISABLED)) ||
        (action == KVATI_ACTION_DD_SELL && set(SELL_DISABLED)) ||
        (request && (action == KVATI_ACTION_DD_2WAY || action == KVATI_ACTION_DD_2WAY_WEXA) &&
         (set(BUY_DISABLED) || set(SELL_DISABLED))) ||
        (!request && (action == KVATI_ACTION_DD_2WAY_QUOTE || action == KVATI_ACTION_DD_2WAY_WEXA_QUOTE) &&
         (set(BID_DISABLED) || set(ASK_DISABLED))))
        return refuse(KVATI_ERR_ACTION_PROHIBITED);
    // The gated preference is accepted only when the RFQ server announces the feature; a request
    // or quote without that bit does not depend on it.
    if ((preferences & KVATPRFQPreference::DD_GATED_PREFERENCE) != 0 &&
        !RFQServerHasFeature(KVATPRFQServerFeature::GATED_PREFERENCE_ACCEPTED))
        return refuse(KVATI_ERR_ACTION_PROHIBITED);
    // View-only wins over the other permissions: a user who has it is refused even if RFQ_SUBMIT
    // or RFQ_QUOTE is enabled as well.
    if (!IsRFQFeatureAvailable() || IsRFQPermissionEnabled(RFQ_VIEWONLY))
        return refuse(KVATI_ERR_NO_PERMISSION);
    if ((request && !IsRFQPermissionEnabled(RFQ_SUBMIT)) || (!request && !IsRFQPermissionEnabled(RFQ_QUOTE)))
        return refuse(KVATI_ERR_NO_PERMISSION);
    return true;
}

// Runs the rules and carries a refusal over into the result. Status and text are written only on a
// refusal, so after an accepted request they hold what they held before. A refusal without a text
// becomes an empty string, because a std::string cannot be made from null.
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

// Heads the record with the command's name and leaves the details to `body`. The refresh builders
// pass nullptr because they have no descriptor to print.
void KVATIConnection::LogRequest(unsigned int command, const std::function<void(std::ostream&)>& body)
{
    Printer().Record(std::string(KVATPNameMap::GetPrintString(KVATPNameMap::UserCommandToString(command))) + "\n",
                     body);
}

// Addresses the notification to this trading session alone before handing it on. That has to come
// first, because the second overload gives the message away.
void KVATIConnection::QueueRejection(std::unique_ptr<KVATPNotifyMessage> rejection)
{
    rejection->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    rejection->AddTradingSession(GetSessionId());
    // The conversion to the base pointer selects the other overload. Passing the derived pointer
    // along as it is would call this same function again without end.
    QueueRejection(std::unique_ptr<KVATPMessage>(std::move(rejection)));
}

// The manager receives the raw pointer, and this connection must not touch the message afterwards.
// A refusal found here thus reaches the user through the inbound queue, like a message that
// arrived.
void KVATIConnection::QueueRejection(std::unique_ptr<KVATPMessage> rejection)
{
    m_manager->InboundMessageToQueue(rejection.release());
}

// Settles the managed mark before a market is built, whatever the caller had put there. A broker
// on a managed user's connection gets it, with the managed user as userName and the broker as
// requestorName. Another broker loses it, as does everyone when the system has no managed orders.
// A user who is no broker keeps his own choice where managed orders are enabled.
void KVATIConnection::MarkManaged(KVATI_MARKET_DESC& market, unsigned int& preferences) const
{
    const bool broker = IsBroker();
    if (broker && IsManagedUser()) {
        // The mark always goes into the descriptor, but into the separate preferences only when
        // these are not 0. Preferences of 0 stay 0, so the message then has the mark from the
        // descriptor alone.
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

// Stricter than the market version: MANAGED_ORDERS_ENABLED is not asked, and the mark is removed
// from every order that does not come from a broker on a managed user's connection.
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

// Shared path of the market and order builders. The cast is unchecked, so Desc must be the type
// that FindBuilder's commands for that builder carry. A refused request is logged too, before its
// rejection is queued.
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
    // The mark must be set before the message is built and logged, so that both show the
    // descriptor in its final form. Refused requests skip this, and their log shows what the
    // caller passed.
    if (desc != nullptr)
        MarkManaged(*desc, preferences);
    // If this throws on an illegal value, the request line below is not written; the log then has
    // the descriptor from NewCheckedPost instead.
    result.message.reset(NewCheckedPost(what, command, desc, preferences));
    printer.LogRequest(command, desc);
}

void KVATIConnection::ProcessPostMarket(unsigned int command, void* data, unsigned int preferences, BuildResult& result)
{
    ProcessPost<KVATI_MARKET_DESC>("Market", command, data, preferences, result);
}

void KVATIConnection::ProcessOrderCommands(unsigned int command, void* data, unsigned int preferences,
                                           BuildResult& result)
{
    ProcessPost<KVATI_ORDER_DESC>("Order", command, data, preferences, result);
}

// Uses an order descriptor but not the path of ProcessPost: the managed mark stays as the caller
// set it, only the requestor's name is filled in, and a refused response is not written to the
// request log.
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

// Sorts queries into three paths after validation: list queries go to ProcessListQuery, the LTI
// range is turned down here, and the rest become an ordinary post. The list test is made before
// validation because a refused list query is reported by ProcessListQuery too, and it has to allow
// for a null query at that point.
void KVATIConnection::ProcessPostQuery(unsigned int command, void* data, unsigned int preferences, BuildResult& result)
{
    auto* query = static_cast<KVATI_QUERY_DESC*>(data);
    // Date and underlying-instrument queries travel in messages of their own.
    const bool listQuery = query != nullptr && (query->queryType == KVATPQueryType::DATE_LIST ||
                                                query->queryType == KVATPQueryType::UNDERLYING_INSTRUMENTS);
    if (!Validate(command, data, result)) {
        // A missing descriptor or block is refused without a text.
        if (result.status == KVATI_ERR_ACTION_PROHIBITED)
            result.text = KVATPRequestRejectionOf(command).Refusal();
        if (listQuery) {
            // The false tells ProcessListQuery that the query was refused; status and text are
            // already in the result for it to use.
            ProcessListQuery(command, query, false, result);
            return;
        }
        KVATI_CMD_STATUS_DESC status{result.status, result.text.empty() ? nullptr : result.text.c_str()};
        // The notification carries the query back, so a refusal for a null query queues none and
        // is reported by the exception from Post alone.
        if (query != nullptr)
            QueueRejection(std::make_unique<KVATPNotifyMessage>(KVATPRequestRejectionOf(command).rejection, &status,
                                                                GetTradingSystemId(), query));
        return;
    }
    // From here on the query is not null, because the Query rule refuses a null one; the code
    // below uses it without a test.
    LogRequest(command, [&](std::ostream& os) { KVATIConnectionLogPrinter::LogQuery(os, query); });
    if (listQuery) {
        ProcessListQuery(command, query, true, result);
        return;
    }
    if (query->queryType >= KVATPQueryType::LTI_STRIKE_PRICE &&
        query->queryType <= KVATPQueryType::LTI_LIMIT_ORDER_BOOK) {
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

// The data is the instrument's name itself, a plain C string and not a descriptor. INQUIRE_DEPTH
// comes through here as well. A null name is logged as empty brackets and is passed to the message
// as null.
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
        // The tests for null concern the log only: a missing list or array prints no lines and a
        // missing name prints empty brackets. The list goes into the message just as it was
        // passed.
        for (uint32_t i = 0; list != nullptr && list->instruments != nullptr && i < list->count; ++i) {
            const char* name = list->instruments[i].instrument;
            os << "\t\tInstrument\t\t[" << (name != nullptr ? name : "") << "]\n";
        }
    });
    result.message.reset(NewPost(command, list, preferences));
}

// Checked, logged and refused as SUBSCRIBE_TO_SNAPSHOT but sent as a QUERY. The flag that can stop
// it is therefore SUBSCRIBE_DISABLED, and QUERY_DISABLED has no say in this rule book. The
// caller's preferences are not used.
void KVATIConnection::ProcessPostSubscribeSnapshot(unsigned int command, void* data, unsigned int, BuildResult& result)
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
    // Clears the fields that are not set below, so the message constructor does not read leftover
    // stack contents.
    std::memset(&query, 0, sizeof query);
    query.queryType = KVATPQueryType::SUBSCRIBE_SNAPSHOT;
    query.typeData = &block;
    result.message.reset(NewPost(KVATPUserCommand::QUERY, &query, 0u));
}

void KVATIConnection::ProcessPostRefresh(unsigned int command, void* data, unsigned int preferences,
                                         BuildResult& result)
{
    // A refused refresh queues no notification, having no descriptor to send back; the caller
    // learns of it from the exception that Post throws.
    if (!Validate(command, data, result))
        return;
    LogRequest(command, nullptr);
    result.message.reset(NewPost(command, preferences));
}

// Differs from ProcessPostRefresh in the preferences: those given by the caller are dropped and 0
// is sent.
void KVATIConnection::ProcessRequestDataRefresh(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    LogRequest(command, nullptr);
    result.message.reset(NewPost(command, 0u));
}

// Changes which counterparties the giveup matrix hides. Null data resets the view for all of them;
// otherwise `data` points to a uint32_t id of a credit rejection, whose counterparties, band and
// side say what to hide. No message goes out on any of the paths.
void KVATIConnection::ProcessPostModifyCreditView(unsigned int command, void* data, unsigned int, BuildResult& result)
{
    if (!Validate(command, data, result))
        return;
    // Done locally: the post reports success without a message.
    result.valid = false;
    // The matrix and the credit-reject entries are the dispatch's to change
    // as well: both are used under the record lock, released before the
    // lines are written.
    KVMutexLockGuard guard(m_infoLock);
    // The matrix may have gone since the CreditView rule saw it, as the lock was free in between.
    // The request is then ignored with a log line and still counts as done.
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
    // The entry is reached through a pointer into data that the dispatch can change, so the lock
    // must be held from this lookup until its last use. An id without an entry leaves the matrix
    // as it is.
    const KVATICreditRejectEntry* entry = GetCreditRejectionDetails(*static_cast<const uint32_t*>(data));
    if (entry == nullptr)
        return;
    m_giveupMatrix->SetHide(entry->details.counterpartyIds, entry->details.counterpartyCount, entry->details.creditBand,
                            entry->side);
    // Copied while the lock is still held, because the log line is written after the release, when
    // the entry may no longer be there.
    const unsigned int band = entry->details.creditBand;
    guard.release();
    KVATUTransRecord record(m_transLog);
    m_transLog << (Prefix() + "\n\tCredit view modified for one or more counterparties\n\t\tCredit band\t\t[" +
                   std::to_string(band) + "]\n")
                      .c_str();
}

// Does not call Validate: the order carries its own checkout permissions in clientCheckoutFlags,
// and the bit that belongs to the command decides. An order with only ACCEPT set can be checked
// out, but a TRADE_AMEND_REQUEST for it is refused with KVATI_ERR_ACTION_PROHIBITED.
void KVATIConnection::ProcessPostTradeCheckoutRequest(unsigned int command, void* data, unsigned int preferences,
                                                      BuildResult& result)
{
    // The checkout permission each request needs.
    struct Row {
        unsigned int command;
        unsigned int permission;
    };
    static const Row rows[] = {{KVATPUserCommand::TRADE_CHECKOUT_REQUEST, KVATPClientCheckoutPermission::ACCEPT},
                               {KVATPUserCommand::TRADE_AMEND_REQUEST, KVATPClientCheckoutPermission::AMEND},
                               {KVATPUserCommand::TRADE_REFUSE_REQUEST, KVATPClientCheckoutPermission::REFUSE},
                               {KVATPUserCommand::TRADE_MODIFY_REQUEST, KVATPClientCheckoutPermission::MODIFY}};
    // Found for each command that FindBuilder sends here, as the table has the same four. A
    // further command routed to this builder needs a row too, because `row` is used below without
    // a test for null.
    const Row* row = nullptr;
    for (const Row& r : rows)
        if (r.command == command)
            row = &r;
    auto* order = static_cast<KVATI_ORDER_DESC*>(data);
    if (order != nullptr && (order->clientCheckoutFlags & row->permission) != 0) {
        // The names are set only on an accepted order, before logging and building, so that the
        // log and the message both carry them. A refused order goes back with the names it came
        // with.
        order->userName = m_userInfo.getUsername().c_str();
        order->requestorName = m_login->GetName();
        RequestPrinter().LogRequest(command, order);
        result.message.reset(NewPost(command, order, preferences));
        return;
    }
    const KVATPRequestRejection& rejection = KVATPRequestRejectionOf(command);
    result.status = KVATI_ERR_ACTION_PROHIBITED;
    result.text = rejection.Refusal();
    KVATI_CMD_STATUS_DESC status{result.status, result.text.c_str()};
    // As with queries, the notification returns the order, so a missing order is answered by the
    // exception from Post only.
    if (order != nullptr)
        QueueRejection(std::make_unique<KVATPNotifyMessage>(rejection.rejection, &status, GetTradingSystemId(), order));
}
