#pragma once
// The requests that the library rejects itself, one row a request: the user
// command, the system command of its rejection, what the request carries
// (the rejection carries it back), and the texts of the two places that
// reject. A trading-system connection's builder that refuses a request
// queues the rejection with the refusal text as its status text (for a
// direct-dealing request the start of it: the builder adds what the code
// says). The manager, when a request cannot be sent, rejects it with the
// session-lost status and logs "Rejecting" with the unsent text.
//
// The texts are the system's own, written to logs and handed to the
// application: keep them byte for byte. Constants only: safe to read from
// any thread.

#include "protocol/core/command_ids.h"

// What a request carries, and its rejection with it.
enum class KVATPRequestPayload {
    NONE,
    MARKET,
    ORDER,
    QUERY,
    INSTRUMENT,
    INSTRUMENT_LIST,
    DD_REQUEST,
    DD_QUOTE,
    TWO_WAY_ORDER,
    INSTRUMENT_DATA,
    CUSTOM_INSTRUMENT,
};

struct KVATPRequestRejection {
    unsigned int request;    // a KVATPUserCommand
    unsigned int rejection;  // a KVATPSystemCommand; 0: the builders queue none
    KVATPRequestPayload payload;
    const char* refusal;  // the builders' status text; null: the builder has its own
    const char* unsent;   // what the manager's line names; null: the manager rejects none

    // The refusal text; empty when the row has none.
    constexpr const char* Refusal() const { return refusal != nullptr ? refusal : ""; }
};

inline constexpr KVATPRequestRejection KVATPRequestRejections[] = {
    // clang-format off
    {KVATPUserCommand::POST_MARKET, KVATPSystemCommand::MARKET_REJECTED, KVATPRequestPayload::MARKET,
     "Cannot post market - action disabled", "post market"},
    {KVATPUserCommand::CANCEL_MARKET, KVATPSystemCommand::CANCEL_MARKET_REJECTED, KVATPRequestPayload::MARKET,
     "Cannot cancel market - action disabled", "cancel market"},
    {KVATPUserCommand::MAKE_MARKET_MINE, KVATPSystemCommand::MAKE_MARKET_MINE_REJECTED, KVATPRequestPayload::MARKET,
     "Cannot request make-it-mine for market - action disabled", "market make-it-mine"},
    {KVATPUserCommand::MARKET_NO_MORE, KVATPSystemCommand::MARKET_NO_MORE_REJECTED, KVATPRequestPayload::MARKET,
     "Cannot request no-more for market - action disabled", "market no-more"},
    {KVATPUserCommand::SUBMIT_ORDER, KVATPSystemCommand::ORDER_REJECTED, KVATPRequestPayload::ORDER,
     "Cannot submit order - action disabled", "submit order"},
    {KVATPUserCommand::CANCEL_ORDER, KVATPSystemCommand::CANCEL_ORDER_REJECTED, KVATPRequestPayload::ORDER,
     "Cannot cancel order - action disabled", "cancel order"},
    {KVATPUserCommand::EXCHANGE_RFQ, 0, KVATPRequestPayload::ORDER,
     "Cannot submit RFQ - action disabled", nullptr},
    {KVATPUserCommand::EXCHANGE_CROSS, 0, KVATPRequestPayload::ORDER,
     "Cannot submit cross request - action disabled", nullptr},
    {KVATPUserCommand::ORDER_NO_MORE, KVATPSystemCommand::ORDER_NO_MORE_REJECTED, KVATPRequestPayload::ORDER,
     "Cannot specify no more - action disabled", "order no-more"},
    {KVATPUserCommand::SALESMAN_ORDER_RESPONSE, KVATPSystemCommand::ORDER_REJECTED, KVATPRequestPayload::ORDER,
     "Cannot submit order - action disabled", nullptr},
    {KVATPUserCommand::TRADE_CHECKOUT_REQUEST, KVATPSystemCommand::TRADE_CHECKOUT_REJECTED,
     KVATPRequestPayload::ORDER, "No permission to submit request to accept trade", "checkout trade"},
    {KVATPUserCommand::TRADE_AMEND_REQUEST, KVATPSystemCommand::TRADE_AMEND_REJECTED, KVATPRequestPayload::ORDER,
     "No permission to submit request to assign trade", "amend trade"},
    {KVATPUserCommand::TRADE_MODIFY_REQUEST, KVATPSystemCommand::TRADE_MODIFY_REQUEST_REJECTED,
     KVATPRequestPayload::ORDER, "No permission to submit request to modify trade", "modify trade"},
    {KVATPUserCommand::TRADE_REFUSE_REQUEST, KVATPSystemCommand::TRADE_REFUSE_REJECTED, KVATPRequestPayload::ORDER,
     "No permission to submit request to refuse trade", "refuse trade"},
    {KVATPUserCommand::QUERY, KVATPSystemCommand::QUERY_REJECTED, KVATPRequestPayload::QUERY,
     "Query rejected - action disabled", nullptr},
    {KVATPUserCommand::SUBSCRIBE, KVATPSystemCommand::SUBSCRIBE_REJECTED, KVATPRequestPayload::INSTRUMENT,
     "Subscribe rejected - action disabled", "subscription to ["},
    {KVATPUserCommand::SUBSCRIBE_TO_SNAPSHOT, KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_REJECTED,
     KVATPRequestPayload::INSTRUMENT, "Subscribe snapshot rejected - action disabled", "snapshot subscription to ["},
    {KVATPUserCommand::UNSUBSCRIBE, KVATPSystemCommand::UNSUBSCRIBE_REJECTED, KVATPRequestPayload::INSTRUMENT,
     "Unsubscribe rejected - action disabled", "unsubscribe to ["},
    {KVATPUserCommand::SUBSCRIBE_TO_LIST, KVATPSystemCommand::SUBSCRIBE_LIST_REJECTED,
     KVATPRequestPayload::INSTRUMENT_LIST, "Subscribe to list rejected - action disabled", "subscribe to list"},
    {KVATPUserCommand::INQUIRE_DEPTH, KVATPSystemCommand::INQUIRE_DEPTH_REJECTED, KVATPRequestPayload::INSTRUMENT,
     "Inquire depth - action disabled", "Inquire Depth for ["},
    {KVATPUserCommand::SUBMIT_DD_REQUEST, KVATPSystemCommand::DIRECT_DEALING_SUBMIT_REQUEST_REJECTED,
     KVATPRequestPayload::DD_REQUEST, "Direct Dealing request submit rejected", "submit Direct Dealing Request"},
    {KVATPUserCommand::CANCEL_DD_REQUEST, KVATPSystemCommand::DIRECT_DEALING_CANCEL_REQUEST_REJECTED,
     KVATPRequestPayload::DD_REQUEST, "Direct Dealing request cancel rejected", "cancel Direct Dealing Request"},
    {KVATPUserCommand::MODIFY_DD_REQUEST, KVATPSystemCommand::DIRECT_DEALING_MODIFY_REQUEST_REJECTED,
     KVATPRequestPayload::DD_REQUEST, "Direct Dealing request modify rejected", "modify Direct Dealing Request"},
    {KVATPUserCommand::SUBMIT_QUOTE, KVATPSystemCommand::QUOTE_SUBMIT_REJECTED, KVATPRequestPayload::DD_QUOTE,
     "Quote submit rejected", "submit quote"},
    {KVATPUserCommand::CANCEL_QUOTE, KVATPSystemCommand::QUOTE_CANCEL_REJECTED, KVATPRequestPayload::DD_QUOTE,
     "Quote cancel rejected", "cancel quote"},
    {KVATPUserCommand::MODIFY_QUOTE, KVATPSystemCommand::QUOTE_MODIFY_REJECTED, KVATPRequestPayload::DD_QUOTE,
     "Quote modify rejected", "modify quote"},
    {KVATPUserCommand::ACCEPT_QUOTE, KVATPSystemCommand::ACCEPT_QUOTE_REJECTED, KVATPRequestPayload::DD_QUOTE,
     "Quote accept rejected", "accept quote"},
    {KVATPUserCommand::REJECT_QUOTE, KVATPSystemCommand::REJECT_QUOTE_REJECTED, KVATPRequestPayload::DD_QUOTE,
     "Quote reject rejected", "reject quote"},
    {KVATPUserCommand::CREATE_2_WAY_ORDER, KVATPSystemCommand::CREATE_2_WAY_ORDER_REJECTED,
     KVATPRequestPayload::TWO_WAY_ORDER, "Cannot post 2-way order - action disabled", nullptr},
    {KVATPUserCommand::MODIFY_2_WAY_ORDER, KVATPSystemCommand::MODIFY_2_WAY_ORDER_REJECTED,
     KVATPRequestPayload::TWO_WAY_ORDER, "Cannot post 2-way order - action disabled", nullptr},
    {KVATPUserCommand::DELETE_2_WAY_ORDER, KVATPSystemCommand::DELETE_2_WAY_ORDER_REJECTED,
     KVATPRequestPayload::TWO_WAY_ORDER, "Cannot post 2-way order - action disabled", nullptr},
    {KVATPUserCommand::SUBMIT_DATA_FIELDS, KVATPSystemCommand::SET_DATA_FIELDS_REJECTED,
     KVATPRequestPayload::INSTRUMENT_DATA, nullptr, nullptr},
    {KVATPUserCommand::CUSTOM_INSTRUMENT_REQUEST, KVATPSystemCommand::CUSTOM_INSTRUMENT_REQUEST_REJECTED,
     KVATPRequestPayload::CUSTOM_INSTRUMENT, nullptr, nullptr},
    // clang-format on
};

// The row of a request; for a command without one, a row of nothing
// (rejection 0, no texts).
inline const KVATPRequestRejection& KVATPRequestRejectionOf(unsigned int request)
{
    static constexpr KVATPRequestRejection none{0, 0, KVATPRequestPayload::NONE, nullptr, nullptr};
    for (const KVATPRequestRejection& row : KVATPRequestRejections)
        if (row.request == request)
            return row;
    return none;
}
