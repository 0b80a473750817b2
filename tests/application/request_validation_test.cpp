/*
 * Checks the validation of command data by calling the static KVATIApp::ValidatePost, which needs
 * neither a session nor an application object. Each table row starts from a new set of
 * descriptors, changes a few fields and hands back the pointer to validate; Validate turns the
 * outcome into a code and a text for the loop to compare. Most rows spoil one thing, while rows
 * with two wrong fields fix the order of the checks. The last test covers the side effect of
 * validation: the preferences of descriptor and argument are brought into line.
 */
#include "application/application_object.h"

#include "api/ombx_api.h"
#include "protocol/core/command_ids.h"
#include "support/order_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The descriptors of one case, valid until a row changes them.
struct Descriptors {
    // The members are filled by the constructor and are meant to be valid for at least one
    // command, so that a row states just its deviation.
    KVATI_MARKET_DESC market;
    KVATI_ORDER_DESC order;
    KVATI_ORDER_DESC orders[2];
    KVATI_ORDER_GROUP_DESC group;
    KVATI_DD_REQUEST_DESC request;
    KVATI_DD_QUOTE_DESC quote;
    KVATI_INSTRUMENT_LIST_DESC list;
    KVATI_2WAY_ORDER_DESC twoWay;
    KVATI_BLOCK_TRADE_DESC block;
    // Gives rows a non-null address for order info or for data that should not be there. It stays
    // 0.
    int info;

    Descriptors()
    {
        // Has to come first, since it would wipe whatever was set before it. It leaves pointers
        // null and numbers 0, on which many rows rely for "not specified". It also limits the
        // members to plain C structures: one with a constructor, such as a std::string, would be
        // destroyed by being overwritten.
        std::memset(this, 0, sizeof *this);
        market.instrument = "GB 5Y";
        market.side = 1;
        // Replaces the whole zeroed structure, so fields not named below keep the sample's values.
        order = OrderSample();
        // The plain order and trade rows pass with these zeros, so neither a price nor a size of 0
        // is refused there.
        order.price = 0;
        order.size = 0;
        // Needed by the trade commands, such as 44, and by each order of a group.
        order.tradeId = "T1";
        // Copied after the order is complete. The copies are independent structures, so a row can
        // spoil orders[1] and leave orders[0] and order as they are.
        orders[0] = orders[1] = order;
        group.numOrders = 2;
        // Points into this same object. A copied Descriptors would still refer to the orders of
        // the first one, so pass it by reference, as the rows do.
        group.orders = orders;
        // Fits a submit, which wants a request id and an id of 0. Modify and cancel want the
        // opposite, so their rows set id and clear this field to get further.
        request.requestId = 7;
        request.actionType = 1;
        // Valid for command 21 as it stands: quoteId is 0, a request is named and action 11 is
        // accepted.
        quote.requestId = 7;
        quote.actionType = 11;
        twoWay.instrument = "GB 5Y";
        // All three buyer and all three seller fields are filled, so that a row can take away one
        // and see which side is reported.
        block.buyShortCode = block.buyClearingMember = block.buyCtiCode = "b";
        block.sellShortCode = block.sellClearingNumber = block.sellCtiCode = "s";
    }
};

struct PostCase {
    const char* name;
    // The command picks the checks, so the same descriptor can pass under one number and fail
    // under another.
    unsigned int command;
    // Changes the descriptors and answers the command data.
    std::function<void*(Descriptors&)> data;
    int code;  // 0: passes
    // Empty in rows that pass, because Validate then leaves its text alone.
    const char* text;
};

// Returns 0 when ValidatePost comes back normally, otherwise the code of the exception, with its
// message in text. An exception of another type is not caught and fails the test.
int Validate(unsigned int command, void* data, std::string& text)
{
    // A variable because ValidatePost can write to it; the rows ignore what it holds afterwards.
    unsigned int preferences = 0;
    try {
        KVATIApp::ValidatePost(command, data, preferences);
        return 0;
    } catch (const KVATUException& e) {
        text = e.GetText();
        return e.GetError();
    }
}

const char* const noData = "Command data not specified";
// One character over the limit of 10. Static storage keeps c_str() valid while a row's descriptor
// points to it.
const std::string shortCode11(11, 'c');
// The two lengths enclose the boundary: 64 characters pass, 65 are refused.
const std::string allocation64(64, 'a');
const std::string allocation65(65, 'a');

}  // namespace

TEST(RequestValidation, EachCommandChecksItsDataAndTheFirstFailureDecides)
{
    const int invalid = KVATI_ERR_INVALID_ARGUMENT;
    // Going through the rows, keep in mind that a null result means "no data": commands such as 54
    // and 41 accept it, others refuse it with a text of their own.
    const PostCase cases[] = {
        {"market", 1, [](Descriptors& d) { return &d.market; }, 0, ""},
        {"market without data", 2, [](Descriptors&) { return nullptr; }, invalid, noData},
        {"market without side", 69,
         [](Descriptors& d) {
             // The instrument is still set, so the side alone causes the refusal; the
             // constructor's side 1 passes.
             d.market.side = 3;
             return &d.market;
         },
         invalid, "Invalid market description - Trade instrument or side not specified"},
        {"market user data 9", 1,
         [](Descriptors& d) {
             d.market.userDataLength = 9;
             // A second error on purpose: the user data length is reported, so it is checked
             // before the short code.
             d.market.shortCode = shortCode11.c_str();
             return &d.market;
         },
         KVATI_ERR_USERDATA_TOO_LONG, "User data must be at most 8 bytes"},
        {"market app user data 9", 1,
         [](Descriptors& d) {
             d.market.appUserDataLength = 9;
             return &d.market;
         },
         KVATI_ERR_USERDATA_TOO_LONG, "Application user data must be at most 8 bytes"},
        {"market short code 11", 1,
         [](Descriptors& d) {
             d.market.shortCode = shortCode11.c_str();
             return &d.market;
         },
         KVATI_ERR_SHORTCODE_TOO_LONG, "Short code must be at most 10 bytes"},
        {"market allocation 64", 1,
         [](Descriptors& d) {
             d.market.allocationInfo = allocation64.c_str();
             return &d.market;
         },
         0, ""},
        {"market allocation 65", 1,
         [](Descriptors& d) {
             d.market.allocationInfo = allocation65.c_str();
             return &d.market;
         },
         KVATI_ERR_ALLOCATION_INFO_TOO_LONG, "Allocation information must be at most65 bytes"},
        {"market info without type", 1,
         [](Descriptors& d) {
             // The info type is still 0 here. The rows after this one do the reverse and name a
             // type while the pointer stays null.
             d.market.marketInfo = &d.info;
             return &d.market;
         },
         invalid, "Invalid market description - Order Info Type not specified but Order Info details provided"},
        {"market tswap missing", 1,
         [](Descriptors& d) {
             d.market.marketInfoType = KVATI_ORDER_INFO_TREASURY_SWAP;
             return &d.market;
         },
         invalid, "Invalid market description - Order Info Type TSWAP details is missing"},
        {"market repo missing", 72,
         [](Descriptors& d) {
             d.market.marketInfoType = KVATI_ORDER_INFO_REPO;
             return &d.market;
         },
         invalid, "Invalid market description - Order Info Type OMBX REPO details is missing"},
        {"order", 3, [](Descriptors& d) { return &d.order; }, 0, ""},
        {"order indicator 2", 4,
         [](Descriptors& d) {
             d.order.indicator = 2;
             return &d.order;
         },
         invalid, "Invalid order description - invalid order indicator"},
        {"block order without details", 3,
         [](Descriptors& d) {
             d.order.indicator = 5;
             return &d.order;
         },
         invalid, "Invalid order description - block trade details not specified"},
        {"block order without buyer", 3,
         [](Descriptors& d) {
             d.order.indicator = 7;
             d.order.orderInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
             // One missing field out of three is enough. The other details are complete, so the
             // refusal cannot come from absent block data.
             d.block.buyCtiCode = nullptr;
             d.order.orderInfo = &d.block;
             return &d.order;
         },
         invalid, "Invalid order description - block trade buyer details not specified"},
        {"block order without seller", 3,
         [](Descriptors& d) {
             d.order.indicator = 6;
             d.order.orderInfoType = KVATI_ORDER_INFO_BLOCK_TRADE;
             // The buyer's side is left whole to let validation reach the seller.
             d.block.sellShortCode = nullptr;
             d.order.orderInfo = &d.block;
             return &d.order;
         },
         invalid, "Invalid order description - block trade seller details not specified"},
        {"order without instrument", 13,
         [](Descriptors& d) {
             d.order.instrument = nullptr;
             return &d.order;
         },
         invalid, "Invalid order description - no instrument specified"},
        {"order cds missing", 82,
         [](Descriptors& d) {
             d.order.orderInfoType = KVATI_ORDER_INFO_CDS_TRADE;
             return &d.order;
         },
         invalid, "Invalid order description - Order Info Type CDS Trade details is missing"},
        {"order fx missing passes", 16,
         [](Descriptors& d) {
             // Command 16 lets this type pass without details, whereas command 44 refuses the same
             // setting further down.
             d.order.orderInfoType = KVATI_ORDER_INFO_FX_TRADE;
             return &d.order;
         },
         0, ""},
        {"order short code 11", 3,
         [](Descriptors& d) {
             d.order.shortCode = shortCode11.c_str();
             return &d.order;
         },
         KVATI_ERR_SHORTCODE_TOO_LONG, "Short code must be at most 10 characters"},
        {"query", 5, [](Descriptors&) { return nullptr; }, invalid, "Query description required"},
        {"subscribe", 6, [](Descriptors&) { return nullptr; }, invalid, "Instrument name required"},
        {"list without data", 26, [](Descriptors&) { return nullptr; }, invalid, "Instrument list required"},
        {"list of 64", 26,
         [](Descriptors& d) {
             // The rest of the list stays zeroed and still passes, so the next row fails by its
             // count alone; that count, 65, also appears in the message.
             d.list.count = 64;
             return &d.list;
         },
         0, ""},
        {"list of 65", 26,
         [](Descriptors& d) {
             d.list.count = 65;
             return &d.list;
         },
         KVATI_ERR_LIST_TOO_LONG, "List subscribe request for 65 instruments exceeds maximum 64"},
        {"salesman without details", 9, [](Descriptors& d) { return &d.order; }, invalid,
         "Invalid order description - salesman order details not specified"},
        {"dd submit with id", 18,
         [](Descriptors& d) {
             d.request.id = 1;
             return &d.request;
         },
         invalid, "Invalid id - Should be zero to submit a Direct Dealing Request"},
        {"dd submit without request id", 18,
         [](Descriptors& d) {
             d.request.requestId = 0;
             return &d.request;
         },
         invalid, "Invalid request id - Must be specified to submit a Direct Dealing Request"},
        {"dd submit action 19", 18,
         [](Descriptors& d) {
             d.request.actionType = 19;
             return &d.request;
         },
         invalid, "Invalid Direct Dealing action"},
        {"dd submit info missing", 18,
         [](Descriptors& d) {
             // orderInfo is null from the constructor, so a type is announced with nothing behind
             // it.
             d.request.orderInfoType = 8;
             return &d.request;
         },
         invalid, "Missing orderInfo structure"},
        {"dd cancel without id", 19, [](Descriptors& d) { return &d.request; }, invalid,
         "Invalid id - Must be specified to modify or cancel a Direct Dealing Request"},
        {"dd modify with request id", 20,
         [](Descriptors& d) {
             // Gets past the check for a missing id; now the constructor's request id 7 is what is
             // refused.
             d.request.id = 3;
             return &d.request;
         },
         invalid, "Invalid request id - Should not be specified to modify or cancel a Direct Dealing Request"},
        {"dd modify action 0", 20,
         [](Descriptors& d) {
             d.request.id = 3;
             // Both ids must be right for a modify before the action is judged: id 3 and request
             // id 0 leave action 0 as the reason.
             d.request.requestId = 0;
             d.request.actionType = 0;
             return &d.request;
         },
         invalid, "Invalid Direct Dealing action"},
        {"quote submit", 21, [](Descriptors& d) { return &d.quote; }, 0, ""},
        {"quote submit with id", 21,
         [](Descriptors& d) {
             d.quote.quoteId = 2;
             return &d.quote;
         },
         invalid, "Invalid quote id - Should be zero for submitting a quote"},
        {"quote submit without request", 21,
         [](Descriptors& d) {
             d.quote.requestId = 0;
             return &d.quote;
         },
         invalid, "Invalid quote request id - Must be specified to modify or cancel a quote"},
        {"quote submit action 13", 21,
         [](Descriptors& d) {
             d.quote.actionType = 13;
             return &d.quote;
         },
         invalid, "Invalid Direct Dealing side specified"},
        {"quote cancel without id", 22, [](Descriptors& d) { return &d.quote; }, invalid,
         "Invalid quote id -  Must be specified to modify or cancel a quote"},
        {"quote cancel with request", 22,
         [](Descriptors& d) {
             // With a quote id present, the request id 7 left by the constructor becomes the
             // error.
             d.quote.quoteId = 2;
             return &d.quote;
         },
         invalid, "Invalid quote request id - Should not be specified for modify or cancel a quote"},
        {"quote modify action 13", 23,
         [](Descriptors& d) {
             d.quote.quoteId = 2;
             d.quote.requestId = 0;
             d.quote.actionType = 13;
             return &d.quote;
         },
         invalid, "Invalid quote trade action - Bid or ask must be specified"},
        {"accept without id", 24, [](Descriptors& d) { return &d.quote; }, invalid,
         "Invalid quote id - Must be specified to accept or reject a quote"},
        {"accept without the quoted request", 24,
         [](Descriptors& d) {
             // rfqId is still 0 here and the refusal is about the request id. The next row sets
             // rfqId to 9, leaves requestId at 7 and gets on to the action, so it is rfqId that
             // this check depends on.
             d.quote.quoteId = 2;
             d.quote.actionType = 13;
             return &d.quote;
         },
         invalid, "Invalid quote request id - Should not be specified to accept or reject a quote"},
        {"accept action 17", 24,
         [](Descriptors& d) {
             d.quote.quoteId = 2;
             d.quote.rfqId = 9;
             d.quote.actionType = 17;
             return &d.quote;
         },
         invalid, "Invalid quote trade action - Buy or Sell must be specified"},
        {"reject action 17", 25,
         [](Descriptors& d) {
             // The same values as in the row before, where accepting refuses action 17; for a
             // reject the action does not stand in the way.
             d.quote.quoteId = 2;
             d.quote.rfqId = 9;
             d.quote.actionType = 17;
             return &d.quote;
         },
         0, ""},
        {"checkout without text", 31, [](Descriptors&) { return nullptr; }, invalid, noData},
        {"trade", 44, [](Descriptors& d) { return &d.order; }, 0, ""},
        {"trade with a tab in the instrument", 70,
         [](Descriptors& d) {
             // A name with a tab is treated like a missing one and gets the same text.
             d.order.instrument = "GB\t5Y";
             return &d.order;
         },
         invalid, "Invalid trade description - no instrument specified"},
        {"trade credit reject", 44,
         [](Descriptors& d) {
             d.order.orderInfoType = KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS;
             // Details are supplied, so the type itself is refused and not their absence.
             d.order.orderInfo = &d.info;
             return &d.order;
         },
         invalid,
         "Invalid order description - Order Info Type Credit Reject details is not supported for post trade command"},
        {"trade fx missing", 44,
         [](Descriptors& d) {
             d.order.orderInfoType = KVATI_ORDER_INFO_FX_TRADE;
             return &d.order;
         },
         invalid, "Invalid order description - Order Info Type FX Trade details is missing"},
        {"trade without id", 44,
         [](Descriptors& d) {
             d.order.tradeId = nullptr;
             return &d.order;
         },
         invalid, "Invalid trade description - no trade id specified"},
        {"group with a bad second order", 48,
         [](Descriptors& d) {
             // The first order is valid, which shows that the check walks through the group and
             // reports the error of a single order.
             d.orders[1].tradeId = nullptr;
             d.group.orders = d.orders;
             return &d.group;
         },
         invalid, "Invalid trade description - no trade id specified"},
        {"group without orders", 71,
         [](Descriptors& d) {
             // numOrders is still 2, so a count without an array is refused before an order is
             // read.
             d.group.orders = nullptr;
             return &d.group;
         },
         invalid, noData},
        {"subject on with data", 50, [](Descriptors& d) { return &d.info; }, invalid,
         "Command data should not be specified"},
        {"list accounts", 54, [](Descriptors&) { return nullptr; }, 0, ""},
        {"account empty", 55, [](Descriptors&) { return const_cast<char*>(""); }, invalid,
         "A valid account name must be specified"},
        {"2-way without instrument", 66,
         [](Descriptors& d) {
             // An empty name counts as none.
             d.twoWay.instrument = "";
             return &d.twoWay;
         },
         invalid, "Invalid 2-way order description"},
        {"user details without data", 79, [](Descriptors&) { return nullptr; }, invalid, noData},
        {"unchecked", 41, [](Descriptors&) { return nullptr; }, 0, ""},
        {"command 12", 12, [](Descriptors&) { return nullptr; }, KVATI_ERR_UNKNOWN_COMMAND, "Command 12 not supported"},
        {"command 0", 0, [](Descriptors&) { return nullptr; }, KVATI_ERR_UNKNOWN_COMMAND, "Command 0 not supported"},
        {"command 83", 83, [](Descriptors&) { return nullptr; }, KVATI_ERR_UNKNOWN_COMMAND, "Command 83 not supported"},
    };
    for (const PostCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so no change carries over. It must outlive the Validate call,
        // because the pointer returned by c.data mostly leads into it.
        Descriptors d;
        std::string text;
        EXPECT_EQ(c.code, Validate(c.command, c.data(d), text));
        // Follows the call that fills text. One side is a std::string, so the contents are
        // compared and not the addresses.
        EXPECT_EQ(c.text, text);
    }
}

// Validation also writes: a descriptor whose preferences are 0 receives the argument's value, and
// one with its own value passes that back through the argument.
TEST(RequestValidation, ADescriptorsPreferencesWinElseItTakesTheArgument)
{
    Descriptors d;
    unsigned int preferences = 0x10;
    KVATIApp::ValidatePost(KVATPUserCommand::POST_MARKET, &d.market, preferences);
    // The descriptor held 0 from the constructor, so it took over 0x10.
    EXPECT_EQ(0x10u, d.market.preferences);
    d.order.preferences = 0x4;
    KVATIApp::ValidatePost(KVATPUserCommand::SUBMIT_ORDER, &d.order, preferences);
    // The argument went in as 0x10 and was replaced by the order's 0x4; a caller that goes on
    // using the variable sees the new value.
    EXPECT_EQ(0x4u, preferences);
    EXPECT_EQ(0x4u, d.order.preferences);
}
