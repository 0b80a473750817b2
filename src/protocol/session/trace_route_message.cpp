/*
 * Builds a trace message, adds hops to it, copies it for another route type and reads it back. The
 * packed fields in the body are the master copy and the members are a decoded view of them:
 * getters call EnsureFieldData, DecodeFieldData fills the members field by field, and
 * FreeFieldData empties them. A new hop therefore goes into the body as a field, not straight into
 * m_hops, and a member is to be read only after EnsureFieldData.
 */
#include "protocol/session/trace_route_message.h"

#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/byte_stream.h"

#include <new>

// AddComponentHop applies this limit but DecodeFieldData does not, so a received trace can hold
// more hops than this.
const unsigned int KVATPTraceRouteMessage::maximumHopCount = 50;

KVATPMessage* KVATPTraceRouteMessage::CreateInstance() { return new (std::nothrow) KVATPTraceRouteMessage(); }

KVATPTraceRouteMessage::KVATPTraceRouteMessage() { SetType(MESSAGE_TYPE); }

KVATPTraceRouteMessage::KVATPTraceRouteMessage(traceType type, const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                               const char* sessionId, int traceSequenceNumber, RouteType routeType)
    : KVATPRoutableMessage(tradingSystem, routeType, MESSAGE_TYPE, USER_LIST)
{
    PackTraceFields(type, ts, sessionId, traceSequenceNumber);
}

KVATPTraceRouteMessage::KVATPTraceRouteMessage(const KVATPTSSessionId& ts, unsigned int tradingSystem,
                                               const char* sessionId, int traceSequenceNumber, unsigned int messageType)
    : KVATPRoutableMessage(tradingSystem, TS_POST, messageType, USER_LIST)
{
    PackTraceFields(ADMIN, ts, sessionId, traceSequenceNumber);
}

KVATPTraceRouteMessage::~KVATPTraceRouteMessage() { m_hops.clearAndDestroy(); }

void KVATPTraceRouteMessage::PackTraceFields(traceType type, const KVATPTSSessionId& ts, const char* sessionId,
                                             int traceSequenceNumber)
{
    AddRoute(ts);
    int32_t seconds = 0, milliseconds = 0;
    // One clock reading fills both parts; two readings could pair the seconds of one instant with
    // the milliseconds of another.
    KVATUTime::GetTime(seconds, milliseconds);
    *this << KVATPField::String(SESSIONID, sessionId);
    *this << KVATPField::UInt32(TRACEROUTE_TYPE, static_cast<unsigned int>(type));
    *this << KVATPField::UInt32(TRACE_SEQNUM, static_cast<unsigned int>(traceSequenceNumber));
    *this << KVATPField::DateTime(SENDTIME, static_cast<long>(seconds));
    *this << KVATPField::UInt16(MILLISECS, static_cast<unsigned short>(milliseconds));
    *this << KVATPField::Byte(RATIFY_ERROR_MSGFLAGS, GetFlags());
}

void KVATPTraceRouteMessage::AddComponentHop(const TRComponentIdentInterface& identity, const char* hopName)
{
    // The count below is right only after decoding, since packing an earlier hop emptied the list.
    // With 49 hops the new one becomes the 50th; with 50 the message stays as it is and the caller
    // is not told.
    EnsureFieldData();
    if (m_hops.count >= maximumHopCount)
        return;
    int32_t seconds = 0, milliseconds = 0;
    KVATUTime::GetTime(seconds, milliseconds);
    KVATUByteStream hop;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_HOST, identity.Hostname()) >> hop;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_IP, identity.Ip()) >> hop;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_NAME, identity.Component()) >> hop;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_HOPNAME, hopName) >> hop;
    KVATPField::DateTime(KVATPTraceHopInfo::UTC_SECONDS, static_cast<long>(seconds)) >> hop;
    KVATPField::String(KVATPTraceHopInfo::COMPONENT_VERSION, identity.Version()) >> hop;
    KVATPField::UInt16(KVATPTraceHopInfo::UTC_MILLISECONDS, static_cast<unsigned short>(milliseconds)) >> hop;
    // Packing frees the decoded hops; the next getter reads them back from
    // the fields, the new hop included.
    *this << KVATPField::DataBuffer(TRACEROUTE_HOP_LIST, hop, KVATUField::NotCompressed);
}

KVATPTraceRouteMessage* KVATPTraceRouteMessage::MakeCopy(RouteType routeType)
{
    KVATPMessage* copy = nullptr;
    if (routeType == GetRouteType()) {
        copy = Clone();
    } else {
        // The old ROUTE_TYPE is filtered out because the new value is appended as a field and
        // would otherwise stand beside it.
        KVTValSlist<int> routeTypeField;
        routeTypeField.append(ROUTE_TYPE);
        copy = CreateFilteredMessage(this, routeTypeField);
    }
    KVATPTraceRouteMessage* trace = dynamic_cast<KVATPTraceRouteMessage*>(copy);
    if (trace == nullptr) {
        delete copy;
        return nullptr;
    }
    if (routeType != GetRouteType()) {
        // Nothing else owns the copy yet, so a throw while packing would leak it without this
        // handler.
        try {
            *trace << KVATPField::Byte(ROUTE_TYPE, static_cast<unsigned char>(routeType));
        } catch (...) {
            delete trace;
            throw;
        }
    }
    return trace;
}

unsigned int KVATPTraceRouteMessage::GetTraceSequenceNumber()
{
    EnsureFieldData();
    return m_traceSequenceNumber;
}

unsigned int KVATPTraceRouteMessage::GetHopCount()
{
    EnsureFieldData();
    return m_hops.count;
}

// The reference is to the live list. Packing a field or decoding again deletes its hops, so no hop
// pointer taken from it may be kept across a change to the message.
const KVTPtrSlist<KVATPTraceHopInfo>& KVATPTraceRouteMessage::GetHopList()
{
    EnsureFieldData();
    return m_hops;
}

const char* KVATPTraceRouteMessage::GetTraceTypeName()
{
    EnsureFieldData();
    // The type is the raw number from the wire, not checked against the enumeration: 7 gives
    // "Unknown Type", while a trace without the field keeps 3 and gives "Undefined".
    switch (m_traceType) {
    case ADMIN: return "Admin";
    case MARKET_DATA: return "Market Data";
    case UNDEFINED: return "Undefined";
    default: return "Unknown Type";
    }
}

KVATUString KVATPTraceRouteMessage::DescribeHops()
{
    EnsureFieldData();
    KVATUString text;
    // The casts match %d and give back the int the constructor took: -1 is packed as 4294967295
    // and printed as -1 again.
    OMBXFormatString(text, "Hop Count: %d Seqno: %d", static_cast<int>(m_hops.count),
                     static_cast<int>(m_traceSequenceNumber));
    return text;
}

KVATUString KVATPTraceRouteMessage::Describe(DescribeLevel_e level)
{
    switch (level) {
    case Level1: return KVATUString("TraceRouteMessage");
    case Level2: return DescribeHops();
    case Level3: return KVATUString();
    default: return GetName(false);
    }
}

bool KVATPTraceRouteMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case TRACEROUTE_TYPE:
        // A value of no integer type leaves the trace type undefined.
        if (f.TypeByte() >= KVATUField::Int16 && f.TypeByte() <= KVATUField::DateTime)
            m_traceType = f.ValueUInt32Safe();
        return true;
    case TRACE_SEQNUM: m_traceSequenceNumber = f.ValueUInt32Safe(); return true;
    case SENDTIME: m_sendTimeSeconds = f.ValueInt32Safe(); return true;
    case MILLISECS: m_sendTimeMilliseconds = f.ValueUInt16Safe(); return true;
    case TRACEROUTE_HOP_LIST: {
        // The holder owns the hop until the list has it. Because the append comes before the
        // release, a hop still has an owner if the append throws, and one that does not decode
        // goes with the holder.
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
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

// Decoding appends hops and sets only the members whose fields are present, so anything left from
// an earlier body would mix with the new values.
void KVATPTraceRouteMessage::FreeFieldData()
{
    m_traceType = UNDEFINED;
    m_sendTimeSeconds = 0;
    m_sendTimeMilliseconds = 0;
    m_traceSequenceNumber = 0;
    m_hops.clearAndDestroy();
    KVATPRoutableMessage::FreeFieldData();
}
