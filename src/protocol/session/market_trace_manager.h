#pragma once
// KVATPUserMarketTraceManager: the process's record of the user trace route
// it expects back from each trading system. A connection registers a trace
// when it sends a user trace route; the decoding of market data asks whether
// a TRACEROUTE_INFO value it meets is that trace. One expected trace per
// trading system: the newest registration wins.
//
// The manager is created on first use and never destroyed, so threads still
// running at exit may use it. Every operation may be called from any thread;
// one lock serialises them.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/concurrency/locks.h"
#include "utilities/containers/hash_table.h"

#include <cstdint>

class KVATPFieldValue;

class OMBX_EXPORT KVATPUserMarketTraceManager {
public:
    // The market-data field that carries a trace.
    static constexpr unsigned short TRACEROUTE_INFO = KVATPMarketDataFieldIds::TRACEROUTE_INFO;

    // The one manager, created on the first call. When it cannot be created
    // the process ends with a failure status after a FATAL error 20009
    // "Failed to initialise Market Trace Manager" (also on standard output).
    static KVATPUserMarketTraceManager& Instance();

    // Expects the trace of this sequence number and trading-session id from
    // `key` (the trading system the trace went to), replacing what was
    // expected from it before.
    void RegisterMarketTrace(unsigned int key, const KVATPTSSessionId& ts, unsigned int traceSequenceNumber);
    // True when `value` is a TRACEROUTE_INFO nested list whose sequence
    // number and trading-session id are the ones expected from `key`. The
    // expectation stays in place either way.
    bool IsMarketTraceExpected(unsigned int key, const KVATPFieldValue& value);

    KVATPUserMarketTraceManager(const KVATPUserMarketTraceManager&) = delete;
    KVATPUserMarketTraceManager& operator=(const KVATPUserMarketTraceManager&) = delete;

private:
    struct Expected {
        KVATPTSSessionId ts;
        uint32_t traceSequenceNumber = 0;
    };

    KVATPUserMarketTraceManager();
    virtual ~KVATPUserMarketTraceManager();

    KVMutexLock m_lock;
    KVATUIntDictionary<Expected> m_expected;  // keyed by trading system
};
