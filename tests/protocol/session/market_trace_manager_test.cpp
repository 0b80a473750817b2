/*
 * Tests the manager that remembers, for each key, the trace last registered and tells whether a
 * received field value matches it. Trace builds such values by nesting a sequence number, a
 * trading session and a tag inside one field. The manager is a single instance and keeps its
 * registrations from test to test, so the tests use separate keys: 100 and 101, 7, and 1000 to
 * 1199.
 */
#include "protocol/session/market_trace_manager.h"

#include "protocol/core/field_value.h"
#include "protocol/core/protocol_field.h"
#include "protocol/session/trace_records.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using Manager = KVATPUserMarketTraceManager;

// A received TRACEROUTE_INFO value (or another id or type) of a trace with
// this sequence number and trading-session id.
std::unique_ptr<KVATPFieldValue> Trace(unsigned int seqno, const KVATPTSSessionId& ts,
                                       unsigned short id = Manager::TRACEROUTE_INFO, bool asList = true)
{
    KVATUByteStream nested;
    KVATPField::UInt32(KVATPMarketDataTrace::TRACE_SEQNUM, seqno) >> nested;
    ts.Serialise(nested);
    KVATPField::String(KVATPMarketDataTrace::TRACEROUTE_TAG, "tag") >> nested;
    // Keeps the field id but makes the value a plain text, leaving the nested fields unused, to
    // test the type check on its own.
    if (!asList)
        return std::unique_ptr<KVATPFieldValue>(KVATPFieldValue::create(KVATPField::String(id, "trace")));
    return std::unique_ptr<KVATPFieldValue>(
        KVATPFieldValue::create(KVATPField::DataBuffer(id, nested, KVATUField::NotCompressed)));
}

}  // namespace

TEST(KVATPUserMarketTraceManager, IsOneInstance) { EXPECT_EQ(&Manager::Instance(), &Manager::Instance()); }

TEST(KVATPUserMarketTraceManager, ExpectsOnlyTheRegisteredTrace)
{
    Manager& m = Manager::Instance();
    const KVATPTSSessionId ts(5, 6);
    m.RegisterMarketTrace(100, ts, 9);
    // Each refused row differs from the registered trace in one respect, so a failure points to
    // the check that is missing.
    const struct {
        const char* what;
        unsigned int key;
        std::unique_ptr<KVATPFieldValue> value;
        bool expected;
    } rows[] = {
        {"the registered trace", 100, Trace(9, ts), true},
        {"a key never registered", 101, Trace(9, ts), false},
        {"another field id", 100, Trace(9, ts, 652), false},
        {"a text of the field id", 100, Trace(9, ts, Manager::TRACEROUTE_INFO, false), false},
        {"an older sequence number", 100, Trace(8, ts), false},
        {"another trading session", 100, Trace(9, KVATPTSSessionId(8, 6)), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(nullptr, r.value);
        EXPECT_EQ(r.expected, m.IsMarketTraceExpected(r.key, *r.value));
    }
    // Asking leaves the expectation in place.
    EXPECT_TRUE(m.IsMarketTraceExpected(100, *Trace(9, ts)));
}

TEST(KVATPUserMarketTraceManager, TheNewestRegistrationWins)
{
    Manager& m = Manager::Instance();
    m.RegisterMarketTrace(7, KVATPTSSessionId(1u), 1);
    // Same key as the line before: the second registration replaces the first and is not kept
    // beside it.
    m.RegisterMarketTrace(7, KVATPTSSessionId(2u), 2);
    EXPECT_FALSE(m.IsMarketTraceExpected(7, *Trace(1, KVATPTSSessionId(1u))));
    EXPECT_TRUE(m.IsMarketTraceExpected(7, *Trace(2, KVATPTSSessionId(2u))));
}

// One thread registers while another asks; afterwards every trace is the
// expected one. Run under ThreadSanitizer.
TEST(KVATPUserMarketTraceManager, RegistersAndAnswersFromTwoThreads)
{
    constexpr unsigned int kFirst = 1000, kCount = 200;
    std::thread registering([] {
        for (unsigned int key = kFirst; key < kFirst + kCount; ++key)
            Manager::Instance().RegisterMarketTrace(key, KVATPTSSessionId(key), key);
    });
    std::thread asking([] {
        // The answer is ignored, because this key may or may not be registered yet; the call is
        // here to overlap with the writer.
        for (unsigned int key = kFirst; key < kFirst + kCount; ++key)
            Manager::Instance().IsMarketTraceExpected(key, *Trace(key, KVATPTSSessionId(key)));
    });
    registering.join();
    asking.join();
    // Both threads have been joined, so all 200 registrations are complete and each answer is now
    // certain.
    for (unsigned int key = kFirst; key < kFirst + kCount; ++key)
        EXPECT_TRUE(Manager::Instance().IsMarketTraceExpected(key, *Trace(key, KVATPTSSessionId(key)))) << key;
}
