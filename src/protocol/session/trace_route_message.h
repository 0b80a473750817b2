#pragma once
// KVATPTraceRouteMessage (type 60, "Trace Route"): measures the path of a
// message through the network. The originator stamps it with a send time, a
// sequence number and a trace type; every component that passes it on
// appends a hop (TRACEROUTE_HOP_LIST) naming itself and the time it passed,
// up to 50 hops; the far end echoes it back with another route type. A
// routable message; the user trace route derives from it.
//
// The message owns its hops; decoding again starts afresh, so no hop is held
// twice. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/trace_records.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>

class OMBX_EXPORT KVATPTraceRouteMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 60;

    enum traceType : uint32_t { ADMIN = 1, MARKET_DATA = 2, UNDEFINED = 3 };

    // The most hops a trace carries.
    static const unsigned int maximumHopCount;  // 50

    // A new empty message for decoding (trace type 3, no hops); its type
    // comes from the received header.
    static KVATPMessage* CreateInstance();

    // TS_ID, ROUTE_TYPE and DESTINATION 2, the route list with `ts`, then
    // SESSIONID, TRACEROUTE_TYPE, TRACE_SEQNUM, SENDTIME and MILLISECS (now,
    // UTC) and RATIFY_ERROR_MSGFLAGS (the header flags, 0x10).
    KVATPTraceRouteMessage(traceType type, const KVATPTSSessionId& ts, unsigned int tradingSystem,
                           const char* sessionId, int traceSequenceNumber, RouteType routeType);
    // Deletes every hop.
    ~KVATPTraceRouteMessage() override;

    // Appends one hop of the identity stamped now (every text written, empty
    // ones included), unless the trace already holds 50 hops. Decodes first.
    void AddComponentHop(const TRComponentIdentInterface& identity, const char* hopName);
    // A new message the caller owns: a clone for the message's own route
    // type; otherwise a copy without ROUTE_TYPE and a ROUTE_TYPE of
    // `routeType` at its end. Null when no copy can be made.
    KVATPTraceRouteMessage* MakeCopy(RouteType routeType);

    unsigned int GetTraceSequenceNumber();
    unsigned int GetHopCount();
    const KVTPtrSlist<KVATPTraceHopInfo>& GetHopList();
    // "Admin", "Market Data", "Undefined", or "Unknown Type".
    const char* GetTraceTypeName();

    // 1: "TraceRouteMessage"; 2: "Hop Count: <n> Seqno: <seqno>"; 3: "";
    // other levels the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

    // TRACEROUTE_TYPE, TRACE_SEQNUM, SENDTIME, MILLISECS into their members;
    // each TRACEROUTE_HOP_LIST becomes a hop when it decodes (a hop that does
    // not is dropped); the rest goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    // Deletes the hops and resets the trace's members, then the base's.
    void FreeFieldData() override;

protected:
    // The decoding form: trace type 3, times and sequence number 0, no hops.
    KVATPTraceRouteMessage();
    // The user trace route's form: route type 1, trace type 1 ("Admin"), the
    // given message type; otherwise as the public constructor.
    KVATPTraceRouteMessage(const KVATPTSSessionId& ts, unsigned int tradingSystem, const char* sessionId,
                           int traceSequenceNumber, unsigned int messageType);

    // The hop-count-and-sequence description of level 2.
    KVATUString DescribeHops();

private:
    void PackTraceFields(traceType type, const KVATPTSSessionId& ts, const char* sessionId, int traceSequenceNumber);

    uint32_t m_traceType = UNDEFINED;
    int32_t m_sendTimeSeconds = 0;
    uint16_t m_sendTimeMilliseconds = 0;
    uint32_t m_traceSequenceNumber = 0;
    KVTPtrSlist<KVATPTraceHopInfo> m_hops;
};
