#pragma once
// KVATPUserTraceRouteMessage (type 62, "User Trace Route"): a trace route
// sent to a trading system with a market trace id (instrument name and user
// tag), to measure how long market data for that instrument takes to reach
// the user. The trading system answers with the trace's hops here and with
// TRACEROUTE_INFO traces inside market data (KVATPMarketDataTrace).
//
// A message is used by one thread at a time; PackMarketDataHop is stateless.

#include "platform/export.h"
#include "protocol/session/trace_route_message.h"
#include "utilities/text/string_value.h"

class KVATUByteStream;

class OMBX_EXPORT KVATPUserTraceRouteMessage : public KVATPTraceRouteMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 62;

    // A new empty message for decoding; its type comes from the received
    // header. Null when memory runs out.
    static KVATPMessage* CreateInstance();

    // The empty message for decoding.
    KVATPUserTraceRouteMessage();
    // A trace route of route type 1, trace type 1 ("Admin") and destination
    // 2, with an empty market trace id.
    KVATPUserTraceRouteMessage(const KVATPTSSessionId& ts, unsigned int tradingSystem, const char* sessionId,
                               int traceSequenceNumber);
    ~KVATPUserTraceRouteMessage() override;

    // Stores both texts; appends USER_TAG, then INSTNAME, only when neither
    // is empty.
    void SetMarketTraceId(const KVATUString& instrumentName, const KVATUString& userTag);
    // Copies the two texts out (decoding first when needed): true when
    // neither is empty.
    bool GetMarketTraceId(KVATUString& instrumentName, KVATUString& userTag);

    // Packs one TRACEROUTE_HOP_LIST for market data into `s`: COMPONENT_NAME,
    // COMPONENT_HOPNAME, UTC_SECONDS and UTC_MILLISECONDS of the hop.
    static void PackMarketDataHop(const KVATPTraceHopInfo& hop, KVATUByteStream& s);
    // The same for a new hop of these names stamped now.
    static void PackMarketDataHop(const KVATUString& component, const KVATUString& hopName, KVATUByteStream& s);

    // 1: "UserTraceRouteMessage"; the other levels as the trace route's.
    KVATUString Describe(DescribeLevel_e level) override;

    // USER_TAG and INSTNAME into the market trace id; the rest goes to the
    // trace route. True for every field.
    bool DecodeFieldData(KVATPField& f) override;
    // Empties the market trace id, then the trace route's.
    void FreeFieldData() override;

private:
    KVATUString m_instrumentName;
    KVATUString m_userTag;
};
