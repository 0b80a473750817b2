// Inbound direct dealing of a trading-system connection: RFQ and quote
// notifications, service availability, the RFQ registration reply, the
// legal-entity list, quote ranks and the trading session's state.

#include "connections/connection.h"

void KVATIConnection::Message(KVATPNotifyRFQMessage*) {}
void KVATIConnection::Message(KVATPNotifyQuoteMessage*) {}
void KVATIConnection::Message(KVATPNotifyServiceMessage*) {}
void KVATIConnection::Message(KVATPRegisterRFQReplyMessage*) {}
void KVATIConnection::Message(KVATPLEQueryMessage*) {}
void KVATIConnection::Message(KVATPRFQQuoteRankMessage*) {}
void KVATIConnection::Message(KVATPTradingSessionMessage*) {}
