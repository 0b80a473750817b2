/*
 * Records which components a message passed through and when. TRComponentIdent describes the
 * running component by its name, version and local host, and a hop can be built from such an
 * identity or filled by Populate. Hops travel as nested fields: Serialize writes the fields of one
 * hop, and KVATPMarketDataTrace::Decode reads a whole trace, passing each hop field to a new
 * KVATPTraceHopInfo. The trace owns its hops, and both Decode and AddHop keep a new hop in a
 * holder until the list has taken it.
 */
#include "protocol/session/trace_records.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "sockets/inet_address.h"
#include "utilities/errors/errors.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/byte_stream.h"

// Stand in for the local address and host name when LookUpLocalHost cannot find them.
const char* const TRComponentIdent::sm_unknownIp = "Unknown IP";
const char* const TRComponentIdent::sm_unknownHost = "Unknown Host";

TRComponentIdentInterface::~TRComponentIdentInterface() = default;

// ---------------------------------------------------------------- TRComponentIdent

TRComponentIdent::TRComponentIdent() { LookUpLocalHost(); }

TRComponentIdent::TRComponentIdent(const char* component, const char* version)
    : m_component(KVATUString(component)), m_version(KVATUString(version))
{
    LookUpLocalHost();
}

TRComponentIdent::~TRComponentIdent() = default;

// Runs in both constructors, so an identity has its host details from the start. A failed lookup
// raises no OMBXIOError to the caller; the fallback texts are used instead.
void TRComponentIdent::LookUpLocalHost()
{
    try {
        const OMBXInetHost me = OMBXInetHost::me();
        m_ip = OMBXInetHost::addressAsString(me.address());
        m_hostName = me.hostname();
    } catch (const OMBXIOError&) {
        // Both texts are replaced together, because the failure may come from hostname() after
        // m_ip was already set.
        m_ip = sm_unknownIp;
        m_hostName = sm_unknownHost;
    }
    // Covers a lookup that succeeds but yields an empty name; the address found is kept in that
    // case.
    if (m_hostName.empty())
        m_hostName = sm_unknownHost;
}

// ---------------------------------------------------------------- KVATPTraceHopInfo

KVATPTraceHopInfo::KVATPTraceHopInfo() = default;

// The time is the caller's; the clock is not read here, unlike in Populate.
KVATPTraceHopInfo::KVATPTraceHopInfo(const TRComponentIdentInterface& identity, const char* hopName, int32_t utcSeconds,
                                     unsigned short utcMilliseconds)
    : m_hostName(KVATUString(identity.Hostname())), m_component(KVATUString(identity.Component())),
      m_version(KVATUString(identity.Version())), m_hopName(KVATUString(hopName)), m_ip(KVATUString(identity.Ip())),
      m_utcSeconds(utcSeconds), m_utcMilliseconds(utcMilliseconds)
{
}

KVATPTraceHopInfo::KVATPTraceHopInfo(const KVATUString& hostName, const KVATUString& component,
                                     const KVATUString& version, const KVATUString& hopName, const KVATUString& ip,
                                     int32_t utcSeconds, unsigned short utcMilliseconds)
    : m_hostName(hostName), m_component(component), m_version(version), m_hopName(hopName), m_ip(ip),
      m_utcSeconds(utcSeconds), m_utcMilliseconds(utcMilliseconds)
{
}

KVATPTraceHopInfo::~KVATPTraceHopInfo() = default;

KVATUString KVATPTraceHopInfo::GetTimeStamp() const
{
    const KVATUString when = KVATUTime(m_utcSeconds).AsString(KVATUTime::dateAndTime, KVATUTime::gmt, false);
    KVATUString text;
    // Milliseconds are padded to three digits, so 7 is shown as ":007" after the GMT date and
    // time.
    OMBXFormatString(text, "%s:%3.3d", when.c_str(), static_cast<int>(m_utcMilliseconds));
    return text;
}

int64_t KVATPTraceHopInfo::GetEpochMilliseconds() const
{
    // The cast comes before the multiplication because the product does not fit 32 bits:
    // 1700000000 s and 250 ms give 1700000000250.
    return static_cast<int64_t>(m_utcSeconds) * 1000 + m_utcMilliseconds;
}

// Sets the component, hop name and current time only; host name, address and version keep what
// they held.
void KVATPTraceHopInfo::Populate(const KVATUString& component, const KVATUString& hopName)
{
    int32_t seconds = 0, milliseconds = 0;
    // Seconds and milliseconds come from one call, so they belong to the same instant. Two
    // separate readings could straddle a second and be off by almost 1000 ms.
    KVATUTime::GetTime(seconds, milliseconds);
    m_utcSeconds = seconds;
    m_utcMilliseconds = static_cast<uint16_t>(milliseconds);
    m_component = component;
    m_hopName = hopName;
}

// A field with another id gives false and changes nothing. Nested fields that are absent leave
// their members as they were, so decode into a new hop to avoid mixing two. Exceptions from a
// malformed field are not caught here; KVATPMarketDataTrace::Decode handles them.
bool KVATPTraceHopInfo::Decode(const KVATPField& f)
{
    if (f.Id() != TRACEROUTE_HOP_LIST)
        return false;
    return KVATPForEachNestedField(f, [this](const KVATPField& n) {
        switch (n.Id()) {
        case COMPONENT_HOST: m_hostName = KVATPTextOfField(n); break;
        case COMPONENT_NAME: m_component = KVATPTextOfField(n); break;
        case COMPONENT_VERSION: m_version = KVATPTextOfField(n); break;
        case COMPONENT_HOPNAME: m_hopName = KVATPTextOfField(n); break;
        case COMPONENT_IP: m_ip = KVATPTextOfField(n); break;
        case UTC_SECONDS: m_utcSeconds = n.ValueInt32Safe(); break;
        case UTC_MILLISECONDS: m_utcMilliseconds = n.ValueUInt16Safe(); break;
        // Unknown nested fields are passed over, so a hop with extra fields still decodes.
        default: break;
        }
    });
}

void KVATPTraceHopInfo::Serialize(KVATUByteStream& s) const
{
    int32_t seconds = 0, milliseconds = 0;
    // The time written is the clock reading taken here, and the members stay unchanged.
    // GetTimeStamp on this object can therefore differ from the time a receiver decodes.
    KVATUTime::GetTime(seconds, milliseconds);
    KVATPPackTextIfSet(s, COMPONENT_HOST, m_hostName);
    KVATPPackTextIfSet(s, COMPONENT_IP, m_ip);
    KVATPPackTextIfSet(s, COMPONENT_NAME, m_component);
    KVATPPackTextIfSet(s, COMPONENT_HOPNAME, m_hopName);
    KVATPField::DateTime(UTC_SECONDS, static_cast<long>(seconds)) >> s;
    KVATPPackTextIfSet(s, COMPONENT_VERSION, m_version);
    KVATPField::UInt16(UTC_MILLISECONDS, static_cast<unsigned short>(milliseconds)) >> s;
}

// ---------------------------------------------------------------- KVATPMarketDataTrace

KVATPMarketDataTrace::KVATPMarketDataTrace() = default;

KVATPMarketDataTrace::KVATPMarketDataTrace(KVATUByteStream& s) { Decode(s); }

KVATPMarketDataTrace::~KVATPMarketDataTrace() = default;

// Earlier hops are destroyed first, so pointers to them must not be kept across a call. An error
// outside a hop ends the reading but keeps the fields read before it.
bool KVATPMarketDataTrace::Decode(KVATUByteStream& s)
{
    m_hops.clearAndDestroy();
    m_instrumentName.clear();
    m_userTag.clear();
    m_sequenceNumber = 0;
    s.Start();
    try {
        // Extracting a field moves the stream's index on, which is what ends the loop. If
        // extraction throws, the outer catch leaves the loop, so a bad field cannot be retried
        // forever.
        while (s.GetIndex() < s.GetNumFields()) {
            KVATPField f;
            f << s;
            switch (f.Id()) {
            case TRACE_SEQNUM: m_sequenceNumber = f.ValueUInt32Safe(); break;
            case TRACEROUTE_TAG: m_userTag = KVATPTextOfField(f); break;
            case KVATPTSSessionId::TS_SESSIONID:
            case KVATPTSSessionId::EXT_TS_SESSIONID: m_tsSessionId.Decode(f); break;
            case KVATPTraceHopInfo::TRACEROUTE_HOP_LIST: {
                KVTPtrHolder<KVATPTraceHopInfo> hop(new KVATPTraceHopInfo());
                bool decoded = false;
                try {
                    // The hop field has already been taken from the stream, so a failure here does
                    // not disturb the position. Of three hops with a malformed second, the first
                    // and third are kept.
                    decoded = hop->Decode(f);
                } catch (const KVATUException&) {
                    // A malformed hop is dropped; the fields after it, which
                    // the trace's own list still holds, are read.
                }
                if (decoded) {
                    // Append comes before release: if append throws, the holder still owns the hop
                    // and deletes it. A hop that was not decoded is deleted the same way.
                    m_hops.append(hop.get());
                    hop.release();
                }
                break;
            }
            default: break;
            }
        }
    } catch (const KVATUException&) {
        // Already in the error log; the trace keeps what was read.
    }
    // The result is true even when an exception cut the reading short, so it does not tell a full
    // trace from a partial one.
    return true;
}

// The hop goes to the end of the list, after those decoded or added before, and is stamped with
// the time of this call.
void KVATPMarketDataTrace::AddHop(const char* component, const char* hopName)
{
    KVTPtrHolder<KVATPTraceHopInfo> hop(new KVATPTraceHopInfo());
    hop->Populate(KVATUString(component), KVATUString(hopName));
    m_hops.append(hop.get());
    hop.release();
}
