#pragma once
// A trader's connection through the broker's full connection; threads and
// locks as connections/core/connection.h says.

#include "connections/core/connection.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"

#include <memory>
#include <string>

class KVATIConnectionFull;

class OMBX_EXPORT KVATIConnectionLight : public KVATIConnection {
public:
    // broker: the broker's full connection (not owned; it owns this one).
    KVATIConnectionLight(KVATILoginHost* manager, KVATIUserSession* login, const KVATIUserSessionInfo& traderInfo,
                         KVATIConnectionFull* broker, const KVATITradingSessionInfo& tradingInfo,
                         KVATITradingSystemMarketData* marketData, KVATIUserIdCache* userIdCache);
    ~KVATIConnectionLight() override;

    const char* GetClassName() const override { return "KVATIConnectionLight"; }
    // Registers the broker for the trader on the trading system (Register
    // Broker, command 42); only logs when the broker's own connection to it
    // is missing or not on line. Allocation failures throw 128.
    void SendConnect(bool initial) override;
    // Unregisters (command 43), through the login; only logs when the
    // broker has no connection to the trading system. A failed send is
    // logged and passes on.
    void SendDisconnect(unsigned int disconnectFlags, const char* reason) override;
    KVATIConnectionFull* GetBroker() const { return m_broker; }
    // Under the record lock: the broker's connection sets it when it is
    // accepted, requests read it.
    void SetBrokerSessionId(const KVATPTSSessionId& id);
    KVATPTSSessionId GetBrokerSessionId() const;
    // The broker's legal-entity map (its full connection's).
    const KVATILegalEntityMap* GetLENameMap() const override;
    // Decodes under the broker's record lock as well, which guards the
    // broker's legal-entity map.
    void* Decode(const KVATI_DECODE_DATA_DESC& data) override;

protected:
    // Wraps the request in an Observer message (43) addressed with the
    // broker's trading-session id; takes the message. Without a login
    // nothing is sent and 18 is thrown.
    void OutboundMessage(KVATPMessage* message) override;
    void OnConnectReplyMessage(KVATPConnectReplyMessage* reply) override;
    void OnRegisterBrokerMessage(KVATPRegisterBrokerMessage* message) override;
    void OnObserverMessage(KVATPObserverMessage* message) override;
    void OnClientObserverMessage(KVATPClientObserverMessage* message) override;
    // Callback 156 for every user of the list who is logged in, 157 for
    // the others, in list order.
    void OnUserStatusMessage(KVATPUserStatusMessage* message) override;
    // Suppresses the own-entity marker when a broker decodes for a managed
    // trader of another legal entity.
    KVATIDecode::ConnectionIdPreference GetDecodeConnectionIdPreference() const override;

private:
    // The prefix of this connection's TRDR lines: "Trader [t] Broker [b] ",
    // then the trading system and session as in Prefix(); "" without a login.
    std::string TraderPrefix() const;
    void LogTrader(const std::string& text) const;
    // The register (42) or unregister (43) request of the trader: user
    // status 1 or 0.
    std::unique_ptr<KVATPMessage> BrokerRequest(unsigned int command, unsigned char userStatus,
                                                const char* failure) const;

    KVATIConnectionFull* m_broker;
    KVATPTSSessionId m_brokerSessionId;
};
