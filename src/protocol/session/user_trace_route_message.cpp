/*
 * Extends a trace route with a market trace id, made of an instrument name and a user tag, and
 * packs single hops for use in market data. The id is appended to the message as two fields and
 * kept in two members, which decoding fills and FreeFieldData empties. The hop packers touch no
 * message state: they write into whatever stream the caller passes.
 */
#include "protocol/session/user_trace_route_message.h"

#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATPMessage* KVATPUserTraceRouteMessage::CreateInstance() { return new (std::nothrow) KVATPUserTraceRouteMessage(); }

KVATPUserTraceRouteMessage::KVATPUserTraceRouteMessage() { SetType(MESSAGE_TYPE); }

KVATPUserTraceRouteMessage::KVATPUserTraceRouteMessage(const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                                       const char* sessionId, int traceSequenceNumber)
    : KVATPTraceRouteMessage(ts, tradingSystem, sessionId, traceSequenceNumber, MESSAGE_TYPE)
{
}

KVATPUserTraceRouteMessage::~KVATPUserTraceRouteMessage() = default;

void KVATPUserTraceRouteMessage::SetMarketTraceId(const KVATUString& instrumentName, const KVATUString& userTag)
{
    // The two texts travel as a pair or not at all: with a name but an empty tag, neither field is
    // appended, though both members below are still set.
    if (!instrumentName.empty() && !userTag.empty()) {
        *this << KVATPField::String(USER_TAG, userTag.c_str());
        *this << KVATPField::String(INSTNAME, instrumentName.c_str());
    }
    // After the packing, which frees what was decoded.
    m_instrumentName = instrumentName;
    m_userTag = userTag;
}

bool KVATPUserTraceRouteMessage::GetMarketTraceId(KVATUString& instrumentName, KVATUString& userTag)
{
    EnsureFieldData();
    instrumentName = m_instrumentName;
    userTag = m_userTag;
    // Both output texts have been overwritten by now, even when the answer is false, so a caller
    // may find one of them filled and the other empty.
    return !m_instrumentName.empty() && !m_userTag.empty();
}

void KVATPUserTraceRouteMessage::PackMarketDataHop(const KVATPTraceHopInfo& hop, KVATUByteStream& s)
{
    // The hop's four fields are gathered in a stream of their own first, because together they
    // form the content of the single field appended to the caller's stream.
    KVATUByteStream nested;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_NAME, hop.Component().c_str()) >> nested;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_HOPNAME, hop.HopName().c_str()) >> nested;
    KVATPField::DateTime(KVATPTraceHopInfo::UTC_SECONDS, static_cast<long>(hop.GetUtcSeconds())) >> nested;
    KVATPField::UInt16(KVATPTraceHopInfo::UTC_MILLISECONDS, hop.GetUtcMilliSeconds()) >> nested;
    KVATPField::DataBuffer(TRACEROUTE_HOP_LIST, nested, KVATUField::NotCompressed) >> s;
}

void KVATPUserTraceRouteMessage::PackMarketDataHop(const KVATUString& component, const KVATUString& hopName,
                                                   KVATUByteStream& s)
{
    KVATPTraceHopInfo hop;
    hop.Populate(component, hopName);
    PackMarketDataHop(hop, s);
}

KVATUString KVATPUserTraceRouteMessage::Describe(DescribeLevel_e level)
{
    if (level == Level1)
        return KVATUString("UserTraceRouteMessage");
    return KVATPTraceRouteMessage::Describe(level);
}

bool KVATPUserTraceRouteMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case USER_TAG: m_userTag = KVATPTextOfField(f); break;
    case INSTNAME: m_instrumentName = KVATPTextOfField(f); break;
    // The base's answer is dropped, so a field unknown to it is also reported as handled.
    default: KVATPTraceRouteMessage::DecodeFieldData(f); break;
    }
    return true;
}

void KVATPUserTraceRouteMessage::FreeFieldData()
{
    m_instrumentName.clear();
    m_userTag.clear();
    KVATPTraceRouteMessage::FreeFieldData();
}
