// A broker's trader: a connection without a link of its own, carried over
// the broker's full connection.

#include "connections/connection.h"

#include "protocol/session/connect_reply_message.h"

KVATIConnectionLight::KVATIConnectionLight(KVATIManager* manager, KVATIUserSession* login,
                                           const KVATIUserSessionInfo& traderInfo, KVATIConnectionFull* broker,
                                           const KVATITradingSessionInfo& tradingInfo,
                                           KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache)
    : KVATIConnection(manager, login, traderInfo, tradingInfo, marketData, userIdCache), m_broker(broker)
{
}

KVATIConnectionLight::~KVATIConnectionLight() = default;

void KVATIConnectionLight::SendConnect(bool)
{
    // The broker registration for the trader belongs to the trading layer.
}

void KVATIConnectionLight::OnConnectReplyMessage(KVATPConnectReplyMessage* reply)
{
    switch (reply->GetCmd()) {
    case 24:
        UpdateTradingInfo([reply](KVATITradingSessionInfo& ts) { ts.SetSessionInfo(*reply); });
        SetState(onLine);
        break;
    case 26: {
        const KVATI_CMD_STATUS_DESC* status = reply->GetCmdStatus();
        SetState(status != nullptr && status->status == 12 ? offLine : terminated);
        break;
    }
    case 25:
    case 27:
    case 28:
        SetState(offLine);
        break;
    default:
        break;
    }
}
