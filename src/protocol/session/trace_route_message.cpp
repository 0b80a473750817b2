#include "protocol/session/trace_route_message.h"

#include "utilities/errors/errors.h"

#include <new>

const unsigned int KVATPTraceRouteMessage::maximumHopCount = 50;

KVATPMessage* KVATPTraceRouteMessage::CreateInstance()
{
    return new (std::nothrow) KVATPTraceRouteMessage();
}

KVATPTraceRouteMessage::KVATPTraceRouteMessage()
{
    SetType(MESSAGE_TYPE);
}

KVATPTraceRouteMessage::~KVATPTraceRouteMessage()
{
    m_hops.clearAndDestroy();
}

const KVTPtrSlist<KVATPTraceHopInfo>& KVATPTraceRouteMessage::GetHopList()
{
    EnsureFieldData();
    return m_hops;
}

unsigned int KVATPTraceRouteMessage::GetHopCount()
{
    EnsureFieldData();
    return m_hops.count;
}

unsigned int KVATPTraceRouteMessage::GetTraceSequenceNumber()
{
    EnsureFieldData();
    return m_traceSequenceNumber;
}

bool KVATPTraceRouteMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case TRACEROUTE_TYPE: m_traceType = f.ValueUInt32Safe(); return true;
    case TRACE_SEQNUM: m_traceSequenceNumber = f.ValueUInt32Safe(); return true;
    case SENDTIME: m_sendTimeSeconds = f.ValueInt32Safe(); return true;
    case MILLISECS: m_sendTimeMilliseconds = f.ValueUInt16Safe(); return true;
    case TRACEROUTE_HOP_LIST: {
        KVTPtrHolder<KVATPTraceHopInfo> hop(new KVATPTraceHopInfo());
        bool decoded = false;
        try {
            decoded = hop->Decode(f);
        } catch (const KVATUException&) {
            // A malformed hop is dropped; the trace keeps the others.
            decoded = false;
        }
        if (decoded) {
            m_hops.append(hop.get());
            hop.release();
        }
        return true;
    }
    default:
        return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPTraceRouteMessage::FreeFieldData()
{
    ResetTrace();
    KVATPRoutableMessage::FreeFieldData();
}

void KVATPTraceRouteMessage::ResetTrace()
{
    m_traceType = UNDEFINED;
    m_sendTimeSeconds = 0;
    m_sendTimeMilliseconds = 0;
    m_traceSequenceNumber = 0;
    m_hops.clearAndDestroy();
}
