#pragma once
// KVATPTraceRouteMessage (type 60, "Trace Route"): measures the path of a
// message through the network. Every component that passes it on appends a
// hop (TRACEROUTE_HOP_LIST) naming itself and the time it passed. A routable
// message; the user trace route derives from it.
//
// Here: the registry's decoding form and the hop list that decoding
// rebuilds. The message owns its hops; decoding again starts afresh, so no
// hop is held twice. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/trace_records.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>

class OMBX_EXPORT KVATPTraceRouteMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 60;
    static constexpr unsigned short TRACEROUTE_TYPE = 0xFC93;
    static constexpr unsigned short TRACE_SEQNUM = 0xFC94;
    static constexpr unsigned short SENDTIME = 0xFF14;
    static constexpr unsigned short MILLISECS = 0xFF15;
    static constexpr unsigned short TRACEROUTE_HOP_LIST = KVATPTraceHopInfo::TRACEROUTE_HOP_LIST;

    enum traceType : uint32_t { ADMIN = 1, MARKET_DATA = 2, UNDEFINED = 3 };

    // The most hops a trace carries.
    static const unsigned int maximumHopCount;  // 50

    // A new empty message for decoding (trace type 3, no hops); its type
    // comes from the received header.
    static KVATPMessage* CreateInstance();

    // Deletes every hop.
    ~KVATPTraceRouteMessage() override;

    // Each getter decodes first when needed.
    const KVTPtrSlist<KVATPTraceHopInfo>& GetHopList();
    unsigned int GetHopCount();
    unsigned int GetTraceSequenceNumber();

    // TRACEROUTE_TYPE, TRACE_SEQNUM, SENDTIME, MILLISECS into their members;
    // each TRACEROUTE_HOP_LIST becomes a hop when it decodes (a hop that does
    // not is dropped); the rest goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    // Deletes the hops and resets the trace's members, then the base's.
    void FreeFieldData() override;

protected:
    // The decoding form: trace type 3, times and sequence number 0, no hops.
    KVATPTraceRouteMessage();

private:
    void ResetTrace();

    uint32_t m_traceType = UNDEFINED;
    int32_t m_sendTimeSeconds = 0;
    uint16_t m_sendTimeMilliseconds = 0;
    uint32_t m_traceSequenceNumber = 0;
    KVTPtrSlist<KVATPTraceHopInfo> m_hops;
};
