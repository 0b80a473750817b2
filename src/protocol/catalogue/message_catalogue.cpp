/*
 * Ties each message type number to a display name and a creator in one constant table, and
 * supplies the function that copies those rows into a protocol registry. Install only hands over
 * RegisterRows; the rows reach a registry when the protocol core calls that function. RegisterRows
 * reads the table through Entries, the same view other callers get, so both see the same rows in
 * the same order. That order is not ascending by number: 10 stands before 9, 8 follows 13 and 52
 * follows 59. A reader therefore has to walk the rows and cannot search them by halves.
 */
#include "protocol/catalogue/message_catalogue.h"

#include "protocol/core/protocol_message.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/app_release_message.h"
#include "protocol/session/authenticate_trader_message.h"
#include "protocol/session/component_message.h"
#include "protocol/session/compressed_data_message.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/disconnect_message.h"
#include "protocol/session/dynamic_component_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/extended_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ident_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/round_trip_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/snoop_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_command_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_status_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/session/xml_message.h"
#include "protocol/trading/broker_message.h"
#include "protocol/trading/credit_status_message.h"
#include "protocol/trading/custom_instrument_messages.h"
#include "protocol/trading/exchange_account_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/instrument_query_result_message.h"
#include "protocol/trading/legal_entity_query_message.h"
#include "protocol/trading/list_query_messages.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/notify_service_message.h"
#include "protocol/trading/observer_message.h"
#include "protocol/trading/post_message.h"
#include "protocol/trading/post_quote_message.h"
#include "protocol/trading/post_rfq_message.h"
#include "protocol/trading/register_message.h"
#include "protocol/trading/rfq_quote_rank_message.h"
#include "protocol/trading/rfq_registration_messages.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/trade_message.h"
#include "protocol/trading/trading_session_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "protocol/trading/waterfall_message.h"
#include "utilities/errors/errors.h"

#include <iterator>

namespace {

// The trace-route creators take no type; the received header sets it.
KVATUMessage* CreateTraceRoute(unsigned short) { return KVATPTraceRouteMessage::CreateInstance(); }
// A function without parameters does not convert to the creator's pointer type, so the table
// cannot hold this CreateInstance directly. The wrapper supplies the expected signature and drops
// the number, so no type check can happen on this path: a call with 5 builds the same message as a
// call with 62. The row's id is thus the one thing that ties type 62 to this class, and a wrong id
// there would not be reported by the creator.
KVATUMessage* CreateUserTraceRoute(unsigned short) { return KVATPUserTraceRouteMessage::CreateInstance(); }

// The registered types in the order of registration, each with its class's
// creator.
constexpr KVATPMessageCatalogueEntry kCatalogue[] = {
    {1, "Login", &KVATPLoginMessage::CreateInstance},
    {2, "System Reply", &KVATPSystemReplyMessage::CreateInstance},
    {3, "Logout", &KVATPLogoutMessage::CreateInstance},
    {4, "Connect", &KVATPConnectMessage::CreateInstance},
    {5, "Connect Reply", &KVATPConnectReplyMessage::CreateInstance},
    {6, "Disconnect", &KVATPDisconnectMessage::CreateInstance},
    {7, "Post", &KVATPPostMessage::CreateInstance},
    {10, "Notify", &KVATPNotifyMessage::CreateInstance},
    {9, "Register", &KVATPRegisterMessage::CreateInstance},
    {11, "Ratify", &KVATPRatifyMessage::CreateInstance},
    {12, "Text", &KVATPTextMessage::CreateInstance},
    {13, "Ident", &KVATPIdentMessage::CreateInstance},
    {8, "Logout Peers", &KVATPLogoutPeersMessage::CreateInstance},
    {14, "User", &KVATPUserMessage::CreateInstance},
    {15, "XML", &KVATPXMLMessage::CreateInstance},
    {17, "Snoop", &KVATPSnoopMessage::CreateInstance},
    {16, "Giveup Matrix", &KVATPGiveupMatrixMessage::CreateInstance},
    {18, "Set Password", &KVATPSetPasswordMessage::CreateInstance},
    {20, "Post RFQ", &KVATPPostRFQMessage::CreateInstance},
    {21, "Notify RFQ", &KVATPNotifyRFQMessage::CreateInstance},
    {22, "Post Quote", &KVATPPostQuoteMessage::CreateInstance},
    {23, "Notify Quote", &KVATPNotifyQuoteMessage::CreateInstance},
    {24, "Notify Service", &KVATPNotifyServiceMessage::CreateInstance},
    {25, "Register RFQ", &KVATPRegisterRFQMessage::CreateInstance},
    {26, "Routable User", &KVATPRoutableUserMessage::CreateInstance},
    {27, "Component", &KVATPComponentMessage::CreateInstance},
    {28, "Instrument Query Result", &KVATPInstQueryResultMessage::CreateInstance},
    {29, "HTTP", &KVATPHTTPMessage::CreateInstance},
    {30, "EXTENDED", &KVATPExtendedMessage::CreateInstance},
    {31, "Round Trip", &KVATPRoundTripMessage::CreateInstance},
    {32, "Compressed Data", &KVATPCompressedDataMessage::CreateInstance},
    {33, "Broker Message", &KVATPBrokerMessage::CreateInstance},
    {34, "Register RFQ Reply", &KVATPRegisterRFQReplyMessage::CreateInstance},
    {35, "Legal Entity Query Request", &KVATPLEQueryMessage::CreateInstance},
    {37, "Application Property", &KVATPApplicationPropertyMessage::CreateInstance},
    {38, "RFQ Quote Rank", &KVATPRFQQuoteRankMessage::CreateInstance},
    {39, "Trading Session", &KVATPTradingSessionMessage::CreateInstance},
    {40, "File Transfer", &KVATPFileTransferMessage::CreateInstance},
    {41, "Application Release", &KVATPAppReleaseMessage::CreateInstance},
    {42, "Register Broker", &KVATPRegisterBrokerMessage::CreateInstance},
    {43, "Observer", &KVATPObserverMessage::CreateInstance},
    {44, "Trade", &KVATPTradeMessage::CreateInstance},
    {48, "User Status", &KVATPUserStatusMessage::CreateInstance},
    {49, "System Command", &KVATPSystemCommandMessage::CreateInstance},
    {50, "Set Session", &KVATPSetSessionMessage::CreateInstance},
    {51, "Authenticate Trader", &KVATPAuthenticateTraderMessage::CreateInstance},
    {54, "Exchange Account", &KVATPExchangeAccountMessage::CreateInstance},
    {55, "Query Subscribed Users", &KVATPQuerySubscribeUserMessage::CreateInstance},
    {56, "Subscribe to one or more Users", &KVATPSubscribeUserMessage::CreateInstance},
    {59, "2-Way Order", &KVATP2WayOrderMessage::CreateInstance},
    {52, "Event Service", &KVEventServiceMessage::CreateInstance},
    {60, "Trace Route", &CreateTraceRoute},
    {61, "Set Instrument Data", &KVATPSubmitInstrumentDataMessage::CreateInstance},
    {62, "User Trace Route", &CreateUserTraceRoute},
    {63, "User Details", &KVATPUserDetailsMessage::CreateInstance},
    {64, "Credit Status", &KVATPCreditStatusMessage::CreateInstance},
    {65, "Dynamic Component", &KVATPDynamicComponentMessage::CreateInstance},
    {66, "Client Observer", &KVATPClientObserverMessage::CreateInstance},
    {67, "Custom Instrument Description", &KVATPCustomInstDescMessage::CreateInstance},
    {68, "Date Query", &KVATPDateQueryMessage::CreateInstance},
    {69, "Underlying Instrument Query", &KVATPUnderlyingInstQueryMessage::CreateInstance},
    {70, "Custom Instrument", &KVATPCustomInstMessage::CreateInstance},
    {71, "Waterfall", &KVATPWaterfallMessage::CreateInstance},
};

// Its address is what Install hands to the protocol core, so the signature must stay the one
// InstallMessageRegistration expects. It fills the registry it is given and does not look one up,
// and it keeps no state between calls, so the same function can serve each registry that is built.
// It has no result: nothing here tells the caller that a row was turned down.
void RegisterRows(KVATPProtocol& registry)
{
    // Walks the table from first row to last, so the registration order is exactly the order of
    // the rows: the eighth call registers 10 "Notify" and the ninth 9 "Register". Moving a row
    // changes that order even when its number stays the same. The descriptor takes the creator
    // before the name, while a row holds the name before the creator. The names are string
    // literals, so a pointer to one stays valid for the whole run.
    for (const KVATPMessageCatalogueEntry& e : KVATPMessageCatalogue::Entries())
        registry.Register(KVATUMessageDesc(e.id, e.creator, e.name), KVATPProtocol::KVATP);
}

}  // namespace

// Answers a pointer and a count, not a copy. The table has static storage, so the view never
// dangles, and as a constexpr array it is filled before any code runs, which lets static
// initialisers read it too. The count comes from the array's own size: the present 63 rows give an
// end() of entries + 63, and a row added to the table is counted without a change here. Numbers
// such as 19, 36 and 53 have no row, so a count or position must not be taken for a type number.
KVATPMessageCatalogue::Rows KVATPMessageCatalogue::Entries() { return Rows{kCatalogue, std::size(kCatalogue)}; }

// The registry is built in the protocol core; the rows it registers live here,
// above the message families whose creators they name.
void KVATPMessageCatalogue::Install() { KVATPProtocol::InstallMessageRegistration(&RegisterRows); }
