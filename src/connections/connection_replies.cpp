// Inbound replies of a trading-system connection to its other requests:
// instrument queries, compressed data, trades, system commands, exchange
// accounts, two-way orders, instrument data, trace routes, credit status,
// custom instruments and the date and underlying-instrument queries.

#include "connections/connection.h"

void KVATIConnection::Message(KVATPInstQueryResultMessage*) {}
void KVATIConnection::Message(KVATPHTTPMessage*) {}
void KVATIConnection::Message(KVATPCompressedDataMessage*) {}
void KVATIConnection::Message(KVATPTradeMessage*) {}
void KVATIConnection::Message(KVATPSystemCommandMessage*) {}
void KVATIConnection::Message(KVATPExchangeAccountMessage*) {}
void KVATIConnection::Message(KVATP2WayOrderMessage*) {}
void KVATIConnection::Message(KVATPSubmitInstrumentDataMessage*) {}
void KVATIConnection::Message(KVATPUserTraceRouteMessage*) {}
void KVATIConnection::Message(KVATPCreditStatusMessage*) {}
void KVATIConnection::Message(KVATPCustomInstDescMessage*) {}
void KVATIConnection::Message(KVATPCustomInstMessage*) {}
void KVATIConnection::Message(KVATPListQueryMessage*) {}
