/*
 * Matches a trace found in market data against the one last registered for a trading system.
 * Registering stores a small record under the lock. Checking decodes the field first, takes the
 * lock just long enough to copy the record out, and compares the two copies afterwards. The
 * decoded trace is local to the call, so the dictionary is the one piece of changing state that
 * threads share.
 */
#include "protocol/session/market_trace_manager.h"

#include "protocol/core/field_value.h"
#include "protocol/session/trace_records.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>
#include <iostream>
#include <new>

namespace {

// Decoding reads market data without the manager's lock; a trace that is
// not there leaves `trace` empty.
bool DecodeTrace(const KVATPFieldValue& value, KVATPMarketDataTrace& trace)
{
    const KVATI_FIELD_DESC d = value.field();
    // Both tests come before the stream member is read, since a value of another type need not
    // hold a stream there.
    if (d.id != KVATPUserMarketTraceManager::TRACEROUTE_INFO || d.type != KVATUField::ByteStream)
        return false;
    KVATUByteStream nested(d.value.stream.data, d.value.stream.len, d.value.stream.numFields);
    trace.Decode(nested);
    return true;
}

}  // namespace

KVATPUserMarketTraceManager& KVATPUserMarketTraceManager::Instance()
{
    // Made once, whichever thread comes first; never deleted.
    static KVATPUserMarketTraceManager* const instance = []() {
        // An exception other than the two caught here leaves the static unset, so the next call
        // tries again.
        try {
            return new KVATPUserMarketTraceManager();
        } catch (const std::bad_alloc&) {
        } catch (const KVMutexError&) {
        }
        // Nothing that traces market data works without it: say so and end
        // the process with a failure status.
        KVATUException fatal(KVATP_ERR_PROTOCOL_INIT, KVATUErr::FATAL, "Failed to initialise Market Trace Manager");
        std::cout << fatal.GetErrorLevelText() << " : " << fatal.GetText() << std::endl;
        std::exit(EXIT_FAILURE);
    }();
    return *instance;
}

KVATPUserMarketTraceManager::KVATPUserMarketTraceManager() = default;

KVATPUserMarketTraceManager::~KVATPUserMarketTraceManager() = default;

void KVATPUserMarketTraceManager::RegisterMarketTrace(unsigned int key, const KVATPTSSessionId& ts,
                                                      unsigned int traceSequenceNumber)
{
    Expected expected;
    expected.ts = ts;
    expected.traceSequenceNumber = traceSequenceNumber;
    KVMutexLockGuard guard(m_lock);
    // A key above 2147483647 turns negative in this cast; the lookup casts the same way, so both
    // reach the same entry.
    m_expected[static_cast<int>(key)] = expected;
}

bool KVATPUserMarketTraceManager::IsMarketTraceExpected(unsigned int key, const KVATPFieldValue& value)
{
    KVATPMarketDataTrace trace;
    if (!DecodeTrace(value, trace))
        return false;
    Expected expected;
    {
        KVMutexLockGuard guard(m_lock);
        if (!m_expected.findValue(static_cast<int>(key), expected))
            return false;
    }
    // The sequence number alone does not decide: trading session 5 with number 7 is no match for
    // session 6 with number 7.
    return expected.traceSequenceNumber == trace.GetTraceSequenceNumber() && expected.ts == trace.GetTSSessionId();
}
