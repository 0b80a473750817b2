#pragma once
// The value records of trace routes:
//   TRComponentIdentInterface / TRComponentIdent  who a component is, for the
//                                                 hops it adds to trace routes;
//   KVATPTraceHopInfo                             one hop of a trace route;
//   KVATPMarketDataTrace                          a trace that rides inside
//                                                 market data, with its hops.
//
// A hop travels as one TRACEROUTE_HOP_LIST field whose nested list holds its
// fields; a market-data trace is the nested list of a TRACEROUTE_INFO field.
// Times are UTC seconds since 1970 (32 bits, as on the wire) and
// milliseconds. The records own what they hold and are not synchronised:
// one thread at a time.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT TRComponentIdentInterface {
public:
    virtual ~TRComponentIdentInterface();
    virtual const char* Hostname() const = 0;
    virtual const char* Component() const = 0;
    virtual const char* Version() const = 0;
    virtual const char* Ip() const = 0;

protected:
    TRComponentIdentInterface() = default;
    TRComponentIdentInterface(const TRComponentIdentInterface&) = default;
    TRComponentIdentInterface& operator=(const TRComponentIdentInterface&) = default;
};

class OMBX_EXPORT TRComponentIdent : public TRComponentIdentInterface {
public:
    // Empty component and version; the local IP address and host name are
    // looked up once ("Unknown IP" / "Unknown Host" when that fails).
    TRComponentIdent();
    // The given texts (null as empty), then the same lookups.
    TRComponentIdent(const char* component, const char* version);
    TRComponentIdent(const TRComponentIdent& other) = default;
    TRComponentIdent& operator=(const TRComponentIdent& other) = default;
    ~TRComponentIdent() override;

    const char* Hostname() const override { return m_hostName.c_str(); }
    const char* Component() const override { return m_component.c_str(); }
    const char* Version() const override { return m_version.c_str(); }
    const char* Ip() const override { return m_ip.c_str(); }

    void SetComponent(const KVATUString& component) { m_component = component; }
    void SetVersion(const KVATUString& version) { m_version = version; }

    static const char* const sm_unknownIp;    // "Unknown IP"
    static const char* const sm_unknownHost;  // "Unknown Host"

private:
    void LookUpLocalHost();

    KVATUString m_component;
    KVATUString m_version;
    KVATUString m_ip;
    KVATUString m_hostName;
};

class OMBX_EXPORT KVATPTraceHopInfo : public KVATPFieldIds {
public:
    static constexpr unsigned short COMPONENT_NAME = KVATPFieldIds::HOP_COMPONENT_NAME;
    static constexpr unsigned short COMPONENT_VERSION = KVATPFieldIds::HOP_COMPONENT_VERSION;

    // Empty texts, time 0.
    KVATPTraceHopInfo();
    // Host name, component, version and IP address from the identity.
    KVATPTraceHopInfo(const TRComponentIdentInterface& identity, const char* hopName, int32_t utcSeconds,
                      unsigned short utcMilliseconds);
    KVATPTraceHopInfo(const KVATUString& hostName, const KVATUString& component, const KVATUString& version,
                      const KVATUString& hopName, const KVATUString& ip, int32_t utcSeconds,
                      unsigned short utcMilliseconds);
    KVATPTraceHopInfo(const KVATPTraceHopInfo& other) = default;
    KVATPTraceHopInfo& operator=(const KVATPTraceHopInfo& other) = default;
    ~KVATPTraceHopInfo();

    const KVATUString& Hostname() const { return m_hostName; }
    const KVATUString& Component() const { return m_component; }
    const KVATUString& Version() const { return m_version; }
    const KVATUString& HopName() const { return m_hopName; }
    const KVATUString& Ip() const { return m_ip; }
    int32_t GetUtcSeconds() const { return m_utcSeconds; }
    unsigned short GetUtcMilliSeconds() const { return m_utcMilliseconds; }

    // "MM/DD/YY HH:MM:SS:mmm" in UTC.
    KVATUString GetTimeStamp() const;
    // UTC seconds * 1000 + milliseconds, in 64 bits.
    int64_t GetEpochMilliseconds() const;

    // Sets the time to now and the component and hop names.
    void Populate(const KVATUString& component, const KVATUString& hopName);
    // A TRACEROUTE_HOP_LIST byte-stream field: its nested fields into the
    // members (unknown ones are passed over), true. Any other field: false,
    // nothing changed.
    bool Decode(const KVATPField& f);
    // The hop's fields straight into `s` (no TRACEROUTE_HOP_LIST around
    // them): the texts that are not empty, and the time at which Serialize
    // runs (the moment the hop passes on), not the stored one.
    void Serialize(KVATUByteStream& s) const;

private:
    KVATUString m_hostName;
    KVATUString m_component;
    KVATUString m_version;
    KVATUString m_hopName;
    KVATUString m_ip;
    int32_t m_utcSeconds = 0;
    uint16_t m_utcMilliseconds = 0;
};

class OMBX_EXPORT KVATPMarketDataTrace : public KVATPFieldIds {
public:
    // Empty texts, sequence number 0, invalid trading-session id, no hops.
    KVATPMarketDataTrace();
    // The defaults, then Decode.
    explicit KVATPMarketDataTrace(KVATUByteStream& s);
    // Deletes the hops.
    virtual ~KVATPMarketDataTrace();

    // Reads a trace from every field of `s` (from its start): the hops, the
    // sequence number and the user tag start afresh; the trading-session id
    // keeps what the fields do not set. A malformed field ends the reading
    // with what was read so far; a hop whose own list is malformed is
    // dropped and the reading goes on. Always true.
    bool Decode(KVATUByteStream& s);
    // Appends a hop stamped now.
    void AddHop(const char* component, const char* hopName);

    const KVATUString& GetInstrumentName() const { return m_instrumentName; }
    const KVATUString& GetUserTag() const { return m_userTag; }
    unsigned int GetTraceSequenceNumber() const { return m_sequenceNumber; }
    const KVATPTSSessionId& GetTSSessionId() const { return m_tsSessionId; }
    const KVTPtrSlist<KVATPTraceHopInfo>& GetHopList() const { return m_hops; }

private:
    // The trace owns its hops; it is not copied.
    KVATPMarketDataTrace(const KVATPMarketDataTrace&) = delete;
    KVATPMarketDataTrace& operator=(const KVATPMarketDataTrace&) = delete;

    KVATUString m_instrumentName;
    KVATUString m_userTag;
    uint32_t m_sequenceNumber = 0;
    KVATPTSSessionId m_tsSessionId;
    KVTPtrSlist<KVATPTraceHopInfo> m_hops;
};
