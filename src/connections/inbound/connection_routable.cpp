// Routing of the messages handed to a connection (by a login, or as the
// payload of an observer message): by the message type to the typed handler
// of its class. A message whose class does not match its type is not
// handled.

#include "connections/core/connection.h"

#include "protocol/session/compressed_data_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_command_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_status_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/broker_message.h"
#include "protocol/trading/credit_status_message.h"
#include "protocol/trading/custom_instrument_messages.h"
#include "protocol/trading/exchange_account_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/instrument_query_result_message.h"
#include "protocol/trading/legal_entity_query_message.h"
#include "protocol/trading/list_query_messages.h"
#include "protocol/trading/lti_query_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/notify_quote_message.h"
#include "protocol/trading/notify_rfq_message.h"
#include "protocol/trading/notify_service_message.h"
#include "protocol/trading/observer_message.h"
#include "protocol/trading/register_message.h"
#include "protocol/trading/rfq_quote_rank_message.h"
#include "protocol/trading/rfq_registration_messages.h"
#include "protocol/trading/submit_instrument_data_message.h"
#include "protocol/trading/trade_message.h"
#include "protocol/trading/trading_session_message.h"
#include "protocol/trading/two_way_order_message.h"
#include "protocol/trading/waterfall_message.h"

namespace {

// Calls handle with the message as T; false when it is not one.
template <class T, class Base, class Handle>
bool As(Base* message, Handle handle)
{
    // The cast checks the object's real class, so T and classes derived from T pass. A message
    // that carries the type value of T but is of another class gives null here.
    T* typed = dynamic_cast<T*>(message);
    if (typed == nullptr)
        return false;
    // The result of handle is not looked at. True therefore means that the class matched and the
    // handler ran, not that the handler succeeded.
    handle(typed);
    return true;
}

}  // namespace

// Entry for messages of any kind. It splits them in two: routable ones go to the overload below,
// the rest are matched here against a short table of types. False tells the caller that no handler
// ran. Neither overload deletes or keeps the pointer itself.
bool KVATIConnection::Message(KVATPMessage* message)
{
    if (message == nullptr)
        return false;
    // The static type of routable selects the other overload, and its answer is final. A routable
    // message is never looked up in the table below, so a new type must be added to the switch
    // that fits its base class.
    if (auto* routable = dynamic_cast<KVATPRoutableMessage*>(message))
        return Message(routable);
    // Inside the generic lambda m has the concrete class that As cast to, so the compiler picks
    // the Message overload for that class. A class without an overload of its own would bind to
    // one for its base class. If that were one of these two routers, the same message would come
    // back here without end.
    auto typed = [this](auto* m) { Message(m); };
    switch (message->GetType()) {
    case KVATPConnectReplyMessage::MESSAGE_TYPE: return As<KVATPConnectReplyMessage>(message, typed);
    case KVATPNotifyMessage::MESSAGE_TYPE: return As<KVATPNotifyMessage>(message, typed);
    case KVATPTextMessage::MESSAGE_TYPE: return As<KVATPTextMessage>(message, typed);
    case KVATPUserMessage::MESSAGE_TYPE: return As<KVATPUserMessage>(message, typed);
    case KVATPGiveupMatrixMessage::MESSAGE_TYPE: return As<KVATPGiveupMatrixMessage>(message, typed);
    default: return false;
    }
}

bool KVATIConnection::Message(KVATPRoutableMessage* message)
{
    // This overload can be called directly with a routable pointer, so it makes its own null test
    // before GetType is called.
    if (message == nullptr)
        return false;
    auto typed = [this](auto* m) { Message(m); };
    switch (message->GetType()) {
    case KVATPNotifyRFQMessage::MESSAGE_TYPE: return As<KVATPNotifyRFQMessage>(message, typed);
    case KVATPNotifyQuoteMessage::MESSAGE_TYPE: return As<KVATPNotifyQuoteMessage>(message, typed);
    case KVATPNotifyServiceMessage::MESSAGE_TYPE: return As<KVATPNotifyServiceMessage>(message, typed);
    case KVATPInstQueryResultMessage::MESSAGE_TYPE: return As<KVATPInstQueryResultMessage>(message, typed);
    case KVATPHTTPMessage::MESSAGE_TYPE: return As<KVATPHTTPMessage>(message, typed);
    case KVATPCompressedDataMessage::MESSAGE_TYPE: return As<KVATPCompressedDataMessage>(message, typed);
    // Handlers with a name of their own, such as this one, can't be reached through typed, which
    // calls just the Message overloads. Each gets its own lambda, but the class check in As is the
    // same.
    case KVATPBrokerMessage::MESSAGE_TYPE:
        return As<KVATPBrokerMessage>(message, [this](auto* m) { OnBrokerMessage(m); });
    case KVATPRegisterRFQReplyMessage::MESSAGE_TYPE: return As<KVATPRegisterRFQReplyMessage>(message, typed);
    case KVATPLEQueryMessage::MESSAGE_TYPE: return As<KVATPLEQueryMessage>(message, typed);
    case KVATPRFQQuoteRankMessage::MESSAGE_TYPE: return As<KVATPRFQQuoteRankMessage>(message, typed);
    case KVATPTradingSessionMessage::MESSAGE_TYPE: return As<KVATPTradingSessionMessage>(message, typed);
    case KVATPRegisterBrokerMessage::MESSAGE_TYPE:
        return As<KVATPRegisterBrokerMessage>(message, [this](auto* m) { OnRegisterBrokerMessage(m); });
    // A client observer message is an observer message too: test it first.
    case KVATPObserverMessage::MESSAGE_TYPE:
        return As<KVATPObserverMessage>(message, [this](auto* m) { OnObserverMessage(m); });
    case KVATPTradeMessage::MESSAGE_TYPE: return As<KVATPTradeMessage>(message, typed);
    // No cast is made here, so this type counts as handled whatever the class of the object.
    // Returning false instead would report the reply as an unknown message.
    case KVATPLTIQueryMessage::MESSAGE_TYPE: return true;  // the LTI query reply: taken and ignored
    case KVATPUserStatusMessage::MESSAGE_TYPE:
        return As<KVATPUserStatusMessage>(message, [this](auto* m) { OnUserStatusMessage(m); });
    case KVATPSystemCommandMessage::MESSAGE_TYPE: return As<KVATPSystemCommandMessage>(message, typed);
    case KVATPExchangeAccountMessage::MESSAGE_TYPE: return As<KVATPExchangeAccountMessage>(message, typed);
    case KVATPSubscribeUserMessage::MESSAGE_TYPE:
        return As<KVATPSubscribeUserMessage>(message, [this](auto* m) { OnSubscribedUserMessage(m); });
    case KVATP2WayOrderMessage::MESSAGE_TYPE: return As<KVATP2WayOrderMessage>(message, typed);
    case KVATPSubmitInstrumentDataMessage::MESSAGE_TYPE: return As<KVATPSubmitInstrumentDataMessage>(message, typed);
    case KVATPUserTraceRouteMessage::MESSAGE_TYPE: return As<KVATPUserTraceRouteMessage>(message, typed);
    case KVATPCreditStatusMessage::MESSAGE_TYPE: return As<KVATPCreditStatusMessage>(message, typed);
    // The type value alone picks the case, so the position of this label among the others has no
    // effect on which handler runs.
    case KVATPClientObserverMessage::MESSAGE_TYPE:
        return As<KVATPClientObserverMessage>(message, [this](auto* m) { OnClientObserverMessage(m); });
    case KVATPCustomInstDescMessage::MESSAGE_TYPE: return As<KVATPCustomInstDescMessage>(message, typed);
    // Two types share one handler through their common base class. It receives a
    // KVATPListQueryMessage pointer, so it must find out for itself which of the two queries it
    // was given.
    case KVATPDateQueryMessage::MESSAGE_TYPE:
    case KVATPUnderlyingInstQueryMessage::MESSAGE_TYPE: return As<KVATPListQueryMessage>(message, typed);
    case KVATPCustomInstMessage::MESSAGE_TYPE: return As<KVATPCustomInstMessage>(message, typed);
    case KVATPWaterfallMessage::MESSAGE_TYPE:
        return As<KVATPWaterfallMessage>(message, [this](auto* m) { OnWaterfallMessage(m); });
    default: return false;
    }
}
