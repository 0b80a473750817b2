#pragma once
// The observer messages carry one whole protocol message, as its complete
// wire bytes (header and body, as its GetBuffer gives them), in the buffer
// field 0xFB98, together with the carried message's command:
//
// KVATPObserverMessage (type 43, "Observer"): a trader's connection that runs
// through a broker's connection wraps every outbound message of the trader in
// one; the broker's full connection receives it, rebuilds the carried message
// ("payload") and learns from it which trader sessions it concerns.
// KVATPClientObserverMessage (type 66, "Client Observer"): the same under its
// own type.
//
// A received message decodes on its first getter or Describe; the payload is
// rebuilt on the first request for it, owned by the observer, and stays
// valid while the observer lives and no field is appended.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>
#include <memory>

class OMBX_EXPORT KVATPObserverMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 43;

    // A new empty message for decoding; another type than 43 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // Every constructor refuses message type 0 with KVATUException 20006 "Bad
    // parameters for observer message", as it does a payload whose bytes do
    // not fit a buffer field. The payload, when given, is not taken over.
    //
    // The routed form: the route, SESSIONID, TS_ID, ROUTE_TYPE and, for route
    // types 2 and 8, DESTINATION 2 twice; then CMD and the payload. A null
    // session id throws 20006 "Bad parameters for message".
    KVATPObserverMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& tsSessionId,
                         unsigned int tradingSystem, KVATPMessage* payload, RouteType routeType, unsigned short type);
    // The notification form: TS_ID, ROUTE_TYPE 2, DESTINATION 2, CMD and the
    // payload.
    KVATPObserverMessage(unsigned int cmd, unsigned int tradingSystem, KVATPMessage* payload, unsigned short type);
    ~KVATPObserverMessage() override;

    unsigned int GetCmd() override;
    // The carried message, rebuilt on the first call: null when there is no
    // payload, when it is no longer than a header or shorter than the body
    // its header announces. A header that fails its check throws that
    // KVATUException and nothing is kept, so a later call tries again.
    KVATPMessage* GetPayloadMessage();
    // The trading-session ids the payload concerns, rebuilding the payload
    // first (whose header error it passes on); empty without a payload.
    const KVTValSlist<KVATPTSSessionId>& GetTraderSessionList();
    // The ids' count once the payload has been rebuilt, 0 before: it does
    // not rebuild the payload itself.
    unsigned int GetTraderListCount();
    // The index-th id (0-based) as GetTraderListCount counts them; the empty
    // id for an index not below the count.
    const KVATPTSSessionId& GetTrader(unsigned int index);

    // PAYLOAD (a Buffer only) and CMD; the rest to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 "<name> Command [<command>]" (system commands for route types 2 and
    // 8, user commands otherwise); 2 the same ending "] Payload " and, when
    // the payload can be rebuilt, its name, a blank and its level-2 text (a
    // carried observer gives its level-1 text, so nesting stops there);
    // other levels as the routable base. Never throws for a bad payload.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 43, no body yet).
    KVATPObserverMessage();

private:
    // The payload field, when a payload is given.
    void PackPayload(KVATPMessage* payload);
    void ExtractTraderSessions();
    // The trading-session ids paired from the payload's own fields and
    // route lists, for a payload of a class that names none.
    void ScanTraderSessions(const KVATPMessage& payload);

    uint32_t m_cmd = 0;
    const char* m_payloadData = nullptr;
    uint32_t m_payloadLength = 0;
    std::unique_ptr<KVATPMessage> m_payload;
    KVTValSlist<KVATPTSSessionId> m_traders;
};

class OMBX_EXPORT KVATPClientObserverMessage : public KVATPObserverMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 66;

    // A new empty message for decoding; another type than 66 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The observer's constructors with type 66.
    KVATPClientObserverMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& tsSessionId,
                               unsigned int tradingSystem, KVATPMessage* payload, RouteType routeType);
    KVATPClientObserverMessage(unsigned int cmd, unsigned int tradingSystem, KVATPMessage* payload);
    ~KVATPClientObserverMessage() override;

protected:
    // The decoding form (type 66, no body yet).
    KVATPClientObserverMessage();
};
