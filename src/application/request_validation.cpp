// The checks of posted commands: each command's data is checked before the
// engine sees it, and the first check that fails decides (ValidatePost).
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "application/application_failures.h"
#include "application/application_object.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Decides whether a posted command may go on and which preferences it goes with. ValidatePost
// looks the command up in commandKinds, casts the untyped data pointer to the descriptor its kind
// implies, and runs the checks of that kind. A failed check leaves by an exception, so the checks
// return nothing and later ones rely on earlier ones, as a cast relies on the null test before it.
// The market and order checks also write, bringing the descriptor's preferences and the caller's
// into line. Limits and tables are constant, so calls share no changing state.
constexpr uint16_t maxUserData = 8;
constexpr size_t maxShortCode = 10;
constexpr size_t maxAllocationInfo = 65;
// Inclusive: a list of 64 instruments passes and one of 65 is refused.
constexpr uint32_t maxListSubscription = 64;
// Compared with strlen, so the terminating null is not counted.
constexpr size_t maxCommandText = 65535;

// Takes the condition that makes the data bad, the opposite sense of KVATIRequire. It has one
// error code; checks that need another code throw for themselves.
void Invalid(bool failed, const char* text) { KVATIRequire(!failed, KVATI_ERR_INVALID_ARGUMENT, text); }

// Must come before data is cast and read.
void RequireData(const void* data) { Invalid(data == nullptr, "Command data not specified"); }

// Counts bytes. Null gives 0, since strlen must not be called on it.
size_t Length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

// The limits shared by markets and orders; an absent text passes.
void CheckLimits(uint16_t userDataLength, uint16_t appUserDataLength, const char* shortCode, const char* allocationInfo,
                 const char* shortCodeUnit)
{
    // Tests the stated length, not the data itself: 8 passes and 9 is refused.
    if (userDataLength > maxUserData)
        throw KVATUException(KVATI_ERR_USERDATA_TOO_LONG, KVATUErr::ERROR,
                             KVATUErrStr("User data must be at most ") + static_cast<unsigned int>(maxUserData) +
                                 " bytes");
    if (appUserDataLength > maxUserData)
        throw KVATUException(KVATI_ERR_USERDATA_TOO_LONG, KVATUErr::ERROR,
                             KVATUErrStr("Application user data must be at most ") +
                                 static_cast<unsigned int>(maxUserData) + " bytes");
    // Ten bytes pass and eleven are refused. The caller supplies the unit for the text, " bytes"
    // for markets and " characters" for orders, but the count is in bytes for both.
    if (Length(shortCode) > maxShortCode)
        throw KVATUException(KVATI_ERR_SHORTCODE_TOO_LONG, KVATUErr::ERROR,
                             KVATUErrStr("Short code must be at most ") + static_cast<unsigned int>(maxShortCode) +
                                 shortCodeUnit);
    if (Length(allocationInfo) >= maxAllocationInfo)
        throw KVATUException(KVATI_ERR_ALLOCATION_INFO_TOO_LONG, KVATUErr::ERROR,
                             KVATUErrStr("Allocation information must be at most") +
                                 static_cast<unsigned int>(maxAllocationInfo) + " bytes");
}

// The order-info types whose details must be present, with the text of
// their absence.
struct MissingDetails {
    // Matched against the descriptor's order-info type. A type without a row is not tested by
    // CheckDetails.
    uint32_t type;
    const char* text;
};

// Only looks for missing details: a type that is not in the table passes, whatever info is.
// Refusing a type outright is left to the caller.
void CheckDetails(uint32_t type, const void* info, const MissingDetails* table, size_t rows)
{
    for (size_t i = 0; i < rows; ++i)
        if (table[i].type == type)
            Invalid(info == nullptr, table[i].text);
}

// Deduces the row count from the array, so a row can be added to a table without changing a number
// elsewhere.
template <size_t N>
void CheckDetails(uint32_t type, const void* info, const MissingDetails (&table)[N])
{
    CheckDetails(type, info, table, N);
}

// Shared by CheckOrder and ValidateOrderSanity; CheckMarket has a wording of its own.
const char* const infoWithoutType =
    "Invalid order description - Order Info Type not specified but Order Info details provided";

// Takes the descriptor and the preferences by non-const reference because it may write to either
// one at its end.
void CheckMarket(KVATI_MARKET_DESC& market, unsigned int& preferences)
{
    // A market has just two possible sides, bid and ask, so other actions are refused along with a
    // missing instrument.
    Invalid(market.instrument == nullptr || (market.side != KVATI_ACTION_BID && market.side != KVATI_ACTION_ASK),
            "Invalid market description - Trade instrument or side not specified");
    CheckLimits(market.userDataLength, market.appUserDataLength, market.shortCode, market.allocationInfo, " bytes");
    // The accepted types are a closed set: none, treasury swap and repo. Others end in the throw
    // below, whereas CheckOrder lets a type without a row pass. Supporting a new type for markets
    // takes a new branch here.
    const uint32_t type = market.marketInfoType;
    if (type == KVATI_ORDER_INFO_NONE) {
        Invalid(market.marketInfo != nullptr,
                "Invalid market description - Order Info Type not specified but Order Info details provided");
    } else if (type == KVATI_ORDER_INFO_TREASURY_SWAP) {
        Invalid(market.marketInfo == nullptr, "Invalid market description - Order Info Type TSWAP details is missing");
    } else if (type == KVATI_ORDER_INFO_REPO) {
        Invalid(market.marketInfo == nullptr,
                "Invalid market description - Order Info Type OMBX REPO details is missing");
    } else {
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                             KVATUErrStr("Invalid market description - Unsupported order info type") +
                                 KVATPNameMap::OrderInfoTypeToString(type));
    }
    // A nonzero value in the descriptor wins; otherwise the caller's is written into it, so both
    // are equal afterwards. Descriptor 2 and argument 4 give 2 and 2; descriptor 0 and argument 4
    // give 4 and 4. The caller's own descriptor is changed, and keeps the 4 if it is posted again.
    if (market.preferences != 0)
        preferences = market.preferences;
    else
        market.preferences = preferences;
}

// Applies to orders whose indicator is in the block range; CheckOrder calls it in place of the
// general instrument and details checks.
void CheckBlockOrder(const KVATI_ORDER_DESC& order)
{
    Invalid(order.instrument == nullptr, "Invalid order description - no instrument specified");
    // Must precede the cast: orderInfo is an untyped pointer, and orderInfoType is what tells that
    // it points to block trade details.
    Invalid(order.orderInfoType != KVATI_ORDER_INFO_BLOCK_TRADE || order.orderInfo == nullptr,
            "Invalid order description - block trade details not specified");
    const auto& block = *static_cast<const KVATI_BLOCK_TRADE_DESC*>(order.orderInfo);
    // Each side needs all three of its texts. They are tested for null only, so an empty text
    // passes.
    Invalid(block.buyShortCode == nullptr || block.buyClearingMember == nullptr || block.buyCtiCode == nullptr,
            "Invalid order description - block trade buyer details not specified");
    Invalid(block.sellShortCode == nullptr || block.sellClearingNumber == nullptr || block.sellCtiCode == nullptr,
            "Invalid order description - block trade seller details not specified");
}

// Used for orders outside the block range. Trades have their own table, tradeDetails, with a
// different set of types, so a new type may need a row in both.
const MissingDetails orderDetails[] = {
    {KVATI_ORDER_INFO_TREASURY_SWAP, "Invalid order description - Order Info Type TSWAP details is missing"},
    {KVATI_ORDER_INFO_REPO_TRADE, "Invalid order description - Order Info Type OMBX REPO Trade details is missing"},
    {KVATI_ORDER_INFO_REPO, "Invalid order description - Order Info Type OMBX REPO details is missing"},
    {KVATI_ORDER_INFO_CDS_TRADE, "Invalid order description - Order Info Type CDS Trade details is missing"},
    {KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE,
     "Invalid order description - Order Info Type CDS Index Option Trade details is missing"},
    {KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE,
     "Invalid order description - Order Info Type CDS Index Tranche Trade details is missing"},
};

void CheckOrder(KVATI_ORDER_DESC& order, unsigned int& preferences)
{
    // A range test, which relies on the order indicators being numbered as one run from SELL to
    // EXCHANGE_CROSS.
    Invalid(order.indicator < KVATI_ACTION_SELL || order.indicator > KVATI_ACTION_EXCHANGE_CROSS,
            "Invalid order description - invalid order indicator");
    // Block orders must carry block trade details whatever the tables say, so they take a path of
    // their own. The limits and preferences below apply to both paths.
    if (order.indicator >= KVATI_ACTION_BLOCK_BUY && order.indicator <= KVATI_ACTION_BLOCK_BUY_AND_SELL) {
        CheckBlockOrder(order);
    } else {
        Invalid(order.instrument == nullptr, "Invalid order description - no instrument specified");
        // KVATI_ORDER_INFO_NONE has no row in orderDetails, so details given without a type have
        // to be caught here.
        if (order.orderInfoType == KVATI_ORDER_INFO_NONE)
            Invalid(order.orderInfo != nullptr, infoWithoutType);
        CheckDetails(order.orderInfoType, order.orderInfo, orderDetails);
    }
    CheckLimits(order.userDataLength, order.appUserDataLength, order.shortCode, order.allocationInfo, " characters");
    // The same rule as for markets: a nonzero value in the descriptor wins, otherwise it takes the
    // caller's.
    if (order.preferences != 0)
        preferences = order.preferences;
    else
        order.preferences = preferences;
}

// Read by ValidateOrderSanity for posted trades, single or in a group.
const MissingDetails tradeDetails[] = {
    {KVATI_ORDER_INFO_BLOCK_TRADE, "Invalid order description - Order Info Type Block Trade details is missing"},
    {KVATI_ORDER_INFO_SALESMAN_ORDER, "Invalid order description - Order Info Type Salesman Order details is missing"},
    {KVATI_ORDER_INFO_EXTENDED_PROPERTIES,
     "Invalid order description - Order Info Extended Properties details is missing"},
    {KVATI_ORDER_INFO_ENERGY_TRADE, "Invalid order description - Order Info Type Energy Trade details is missing"},
    {KVATI_ORDER_INFO_FX_TRADE, "Invalid order description - Order Info Type FX Trade details is missing"},
    {KVATI_ORDER_INFO_TREASURY_SWAP, "Invalid order description - Order Info Type TSWAP details is missing"},
    {KVATI_ORDER_INFO_RQBX_ORDER, "Invalid order description - Order Info Type RQBX details is missing"},
    {KVATI_ORDER_INFO_FX_OPTION_TRADE,
     "Invalid order description - Order Info Type FX Option Trade details is missing"},
};

void CheckTrade(const KVATI_ORDER_DESC& order)
{
    // Runs after ValidateOrderSanity, so a trade lacking both instrument and trade id is reported
    // for the instrument. Only null is refused.
    Invalid(order.tradeId == nullptr, "Invalid trade description - no trade id specified");
}

// The direct-dealing order-info check.
void CheckDealingInfo(uint32_t type, const void* info)
{
    // One-sided: a type needs details, but details given with type 0 pass, which CheckOrder would
    // refuse.
    Invalid(type != 0 && info == nullptr, "Missing orderInfo structure");
}

// Relies on the numbering: actions with a value between these two bounds count as dealing actions.
bool IsDealingAction(uint8_t action) { return action >= KVATI_ACTION_BID && action <= KVATI_ACTION_DD_2WAY_WEXA_QUOTE; }

bool IsOneOf(uint8_t action, std::initializer_list<uint8_t> actions)
{
    for (uint8_t a : actions)
        if (a == action)
            return true;
    return false;
}

// The two ids exclude each other. A new request has no id yet and brings a request id, say id 0
// and requestId 7; a change or cancellation names the existing request, say id 12 and requestId 0.
void CheckRequest(unsigned int command, const KVATI_DD_REQUEST_DESC& request)
{
    if (command == KVATPUserCommand::SUBMIT_DD_REQUEST) {
        Invalid(request.id != 0, "Invalid id - Should be zero to submit a Direct Dealing Request");
        Invalid(request.requestId == 0, "Invalid request id - Must be specified to submit a Direct Dealing Request");
        Invalid(!IsDealingAction(request.actionType), "Invalid Direct Dealing action");
    } else {
        Invalid(request.id == 0, "Invalid id - Must be specified to modify or cancel a Direct Dealing Request");
        Invalid(request.requestId != 0,
                "Invalid request id - Should not be specified to modify or cancel a Direct Dealing Request");
        // A cancellation is not tested for its action, so actionType may hold anything there.
        if (command == KVATPUserCommand::MODIFY_DD_REQUEST)
            Invalid(!IsDealingAction(request.actionType), "Invalid Direct Dealing action");
    }
    CheckDealingInfo(request.orderInfoType, request.orderInfo);
}

void CheckQuote(unsigned int command, const KVATI_DD_QUOTE_DESC& quote)
{
    // Worked out once for submitting and modifying, which accept the same four actions. Cancelling
    // ignores it, and answers to a quote have their own lists.
    const bool side = IsOneOf(quote.actionType, {KVATI_ACTION_DD_BID, KVATI_ACTION_DD_ASK, KVATI_ACTION_DD_2WAY_QUOTE,
                                                 KVATI_ACTION_DD_2WAY_WEXA_QUOTE});
    switch (command) {
    // As with requests, a new quote has no quote id yet and must name the request it answers.
    case KVATPUserCommand::SUBMIT_QUOTE:
        Invalid(quote.quoteId != 0, "Invalid quote id - Should be zero for submitting a quote");
        Invalid(quote.requestId == 0, "Invalid quote request id - Must be specified to modify or cancel a quote");
        Invalid(!side, "Invalid Direct Dealing side specified");
        break;
    case KVATPUserCommand::CANCEL_QUOTE:
    case KVATPUserCommand::MODIFY_QUOTE:
        Invalid(quote.quoteId == 0, "Invalid quote id -  Must be specified to modify or cancel a quote");
        Invalid(quote.requestId != 0,
                "Invalid quote request id - Should not be specified for modify or cancel a quote");
        if (command == KVATPUserCommand::MODIFY_QUOTE)
            Invalid(!side, "Invalid quote trade action - Bid or ask must be specified");
        break;
    // Of the commands listed under Kind::quote, accepting and rejecting arrive here. A quote
    // command added to that row without a case of its own would be checked as a rejection.
    default:
        Invalid(quote.quoteId == 0, "Invalid quote id - Must be specified to accept or reject a quote");
        // The quote answered must be named.
        Invalid(quote.rfqId == 0, "Invalid quote request id - Should not be specified to accept or reject a quote");
        // Accepting needs a definite buy or sell. Rejecting also allows the two-way actions, so a
        // two-way quote can be turned down without choosing a side.
        Invalid(command == KVATPUserCommand::ACCEPT_QUOTE
                    ? !IsOneOf(quote.actionType, {KVATI_ACTION_DD_BUY, KVATI_ACTION_DD_SELL})
                    : !IsOneOf(quote.actionType, {KVATI_ACTION_DD_BUY, KVATI_ACTION_DD_SELL, KVATI_ACTION_DD_2WAY_QUOTE,
                                                  KVATI_ACTION_DD_2WAY_WEXA_QUOTE}),
                "Invalid quote trade action - Buy or Sell must be specified");
        break;
    }
    CheckDealingInfo(quote.orderInfoType, quote.orderInfo);
}

// Stands for both the type behind the data pointer and the checks to run. The switch in
// ValidatePost handles every kind and has no default, so a kind added here without a case there
// would pass unchecked.
enum class Kind {
    market,
    order,
    query,
    instrument,
    list,
    salesman,
    dealRequest,
    quote,
    text,
    trade,
    groupTrade,
    noData,
    account,
    twoWay,
    dataRequired,
    unchecked,
};

// An initializer_list does not own its elements. They last because the rows are initialised in
// place in a namespace-scope table.
struct CommandKind {
    Kind kind;
    std::initializer_list<unsigned int> commands;
};

using Cmd = KVATPUserCommand;

// The list of commands that may be posted: one that is absent is refused as unsupported. Placing a
// command in a row also states what its data points to, because ValidatePost casts by kind, so a
// command in the wrong row would have its data read as the wrong type.
const CommandKind commandKinds[] = {
    {Kind::market, {Cmd::POST_MARKET, Cmd::CANCEL_MARKET, Cmd::MAKE_MARKET_MINE, Cmd::MARKET_NO_MORE}},
    {Kind::order,
     {Cmd::SUBMIT_ORDER, Cmd::CANCEL_ORDER, Cmd::TRADE_CHECKOUT_REQUEST, Cmd::TRADE_AMEND_REQUEST,
      Cmd::TRADE_REFUSE_REQUEST, Cmd::EXCHANGE_RFQ, Cmd::EXCHANGE_CROSS, Cmd::ORDER_NO_MORE,
      Cmd::TRADE_MODIFY_REQUEST}},
    {Kind::query, {Cmd::QUERY}},
    {Kind::instrument,
     {Cmd::SUBSCRIBE, Cmd::UNSUBSCRIBE, Cmd::INQUIRE_DEPTH, Cmd::SUBSCRIBE_TO_SNAPSHOT, Cmd::TRADE_ERROR,
      Cmd::CLEAR_MARKET, Cmd::DONE}},
    {Kind::list, {Cmd::SUBSCRIBE_TO_LIST}},
    {Kind::salesman, {Cmd::SALESMAN_ORDER_RESPONSE}},
    {Kind::dealRequest, {Cmd::SUBMIT_DD_REQUEST, Cmd::CANCEL_DD_REQUEST, Cmd::MODIFY_DD_REQUEST}},
    {Kind::quote, {Cmd::SUBMIT_QUOTE, Cmd::CANCEL_QUOTE, Cmd::MODIFY_QUOTE, Cmd::ACCEPT_QUOTE, Cmd::REJECT_QUOTE}},
    {Kind::text, {Cmd::BACKOFFICE_CHECKOUT_COMMAND, Cmd::SWAPSWIRE_COMMAND}},
    {Kind::trade, {Cmd::POST_TRADE, Cmd::POST_HELD_TRADE}},
    {Kind::groupTrade, {Cmd::POST_GROUP_TRADE, Cmd::POST_HELD_GROUP_TRADE}},
    {Kind::noData, {Cmd::SET_MARKET_SUBJECT_ON, Cmd::SET_MARKET_SUBJECT_OFF, Cmd::LIST_EXCHANGE_ACCOUNTS}},
    {Kind::account, {Cmd::GET_EXCHANGE_ACCOUNT}},
    {Kind::twoWay, {Cmd::CREATE_2_WAY_ORDER, Cmd::MODIFY_2_WAY_ORDER, Cmd::DELETE_2_WAY_ORDER}},
    {Kind::dataRequired, {Cmd::SUBMIT_DATA_FIELDS, Cmd::SET_USER_DETAILS, Cmd::CUSTOM_INSTRUMENT_REQUEST}},
    {Kind::unchecked,
     {Cmd::REFRESH_REQUEST, Cmd::MODIFY_CREDIT_VIEW, Cmd::DIRECT_DEALING_REGISTER, Cmd::DIRECT_DEALING_DEREGISTER,
      Cmd::APPLICATION_PROPERTY_NOTIFICATION, Cmd::APPLICATION_PROPERTY_REPLY, Cmd::APPLICATION_RELEASE_QUERY,
      Cmd::APPLICATION_RELEASE_ACCEPTED, Cmd::APPLICATION_RELEASE_REJECTED, Cmd::APPLICATION_RELEASE_SUCCESSFUL,
      Cmd::APPLICATION_RELEASE_FAILED, Cmd::REQUEST_DATA_REFRESH, Cmd::USER_TRACE_ROUTE, Cmd::CONFIRM_USER_DETAILS,
      Cmd::REQUEST_USER_DETAILS}},
};

// Searches row by row and takes the first match, so a command listed twice would get the kind of
// the earlier row. When it returns false, kind is left as it was.
bool KindOf(unsigned int command, Kind& kind)
{
    for (const CommandKind& row : commandKinds)
        for (unsigned int c : row.commands)
            if (c == command) {
                kind = row.kind;
                return true;
            }
    return false;
}

}  // namespace

// Checks what single and grouped trades have in common. The order is const: unlike CheckOrder,
// this leaves the preferences alone, so a trade is posted with those the caller passed.
void KVATIApp::ValidateOrderSanity(const KVATI_ORDER_DESC& order)
{
    Invalid(!IsStringSane(order.instrument, sm_MaxLenMessage), "Invalid trade description - no instrument specified");
    const uint32_t type = order.orderInfoType;
    if (type == KVATI_ORDER_INFO_NONE)
        Invalid(order.orderInfo != nullptr, infoWithoutType);
    // Refused whether or not details are present, so it needs a test of its own; a row in
    // tradeDetails would only refuse the type when details are missing.
    Invalid(type == KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS,
            "Invalid order description - Order Info Type Credit Reject details is not supported for post trade "
            "command");
    CheckDetails(type, order.orderInfo, tradeDetails);
    CheckLimits(order.userDataLength, order.appUserDataLength, order.shortCode, order.allocationInfo, " characters");
}

// preferences is both input and output: for markets and orders it may come back holding the
// descriptor's value, and KVATIApp::Post sends what it holds afterwards. Returning normally means
// that the command is accepted.
void KVATIApp::ValidatePost(unsigned int command, void* data, unsigned int& preferences)
{
    Kind kind = Kind::unchecked;
    // Comes before data is looked at, so an unsupported command is reported as such even when its
    // data is null.
    if (!KindOf(command, kind))
        throw KVATIUnsupportedCommand(command);
    switch (kind) {
    case Kind::market:
        RequireData(data);
        CheckMarket(*static_cast<KVATI_MARKET_DESC*>(data), preferences);
        break;
    case Kind::order:
        RequireData(data);
        CheckOrder(*static_cast<KVATI_ORDER_DESC*>(data), preferences);
        break;
    case Kind::query: Invalid(data == nullptr, "Query description required"); break;
    case Kind::instrument: Invalid(data == nullptr, "Instrument name required"); break;
    case Kind::list: {
        Invalid(data == nullptr, "Instrument list required");
        // Only the count is tested; the entries of the list are not looked at.
        const uint32_t count = static_cast<const KVATI_INSTRUMENT_LIST_DESC*>(data)->count;
        if (count > maxListSubscription) {
            char text[96];
            // The fixed words take 56 characters, the count at most 11 and the limit 2, so the
            // text fits the buffer with room for its terminator.
            std::snprintf(text, sizeof text, "List subscribe request for %d instruments exceeds maximum %d",
                          static_cast<int>(count), static_cast<int>(maxListSubscription));
            throw KVATUException(KVATI_ERR_LIST_TOO_LONG, KVATUErr::ERROR, text);
        }
        break;
    }
    case Kind::salesman: {
        RequireData(data);
        const auto& order = *static_cast<const KVATI_ORDER_DESC*>(data);
        // The type is compared as well as the pointer, because orderInfo is untyped and could
        // point to details of another type.
        Invalid(order.orderInfoType != KVATI_ORDER_INFO_SALESMAN_ORDER || order.orderInfo == nullptr,
                "Invalid order description - salesman order details not specified");
        break;
    }
    case Kind::dealRequest:
        RequireData(data);
        CheckRequest(command, *static_cast<const KVATI_DD_REQUEST_DESC*>(data));
        break;
    case Kind::quote:
        RequireData(data);
        CheckQuote(command, *static_cast<const KVATI_DD_QUOTE_DESC*>(data));
        break;
    case Kind::text:
        RequireData(data);
        // The data is taken as a null-terminated text: 65535 bytes pass and 65536 are refused.
        Invalid(std::strlen(static_cast<const char*>(data)) > maxCommandText,
                "Command data greater than max. message size");
        break;
    case Kind::trade: {
        RequireData(data);
        const auto& order = *static_cast<const KVATI_ORDER_DESC*>(data);
        ValidateOrderSanity(order);
        CheckTrade(order);
        break;
    }
    case Kind::groupTrade: {
        RequireData(data);
        const auto& group = *static_cast<const KVATI_ORDER_GROUP_DESC*>(data);
        // An empty group passes even with a null array. With a nonzero count the array must be
        // there before the loop reads it.
        Invalid(group.numOrders != 0 && group.orders == nullptr, "Command data not specified");
        // The first bad order refuses the whole group, and as validation runs before the manager's
        // Post, none of the orders is handed over. The error text does not say which order it was.
        for (uint32_t i = 0; i < group.numOrders; ++i) {
            ValidateOrderSanity(group.orders[i]);
            CheckTrade(group.orders[i]);
        }
        break;
    }
    // The reverse of the other kinds: these commands take no data, so a non-null pointer is
    // refused.
    case Kind::noData: Invalid(data != nullptr, "Command data should not be specified"); break;
    case Kind::account:
        // There is no null test first, so IsStringSpecified has to accept a null pointer.
        Invalid(!IsStringSpecified(static_cast<const char*>(data)), "A valid account name must be specified");
        break;
    case Kind::twoWay:
        RequireData(data);
        Invalid(!IsStringSpecified(static_cast<const KVATI_2WAY_ORDER_DESC*>(data)->instrument),
                "Invalid 2-way order description");
        break;
    case Kind::dataRequired: RequireData(data); break;
    // The command is known, but its data goes on untested, null included.
    case Kind::unchecked: break;
    }
}
