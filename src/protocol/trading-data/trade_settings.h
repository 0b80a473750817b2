#pragma once
// KVATPTradeSettings: the trade settings of a user on a trading system (or of
// one order or market): the retain rule and the priority-follow rule. They
// travel as one nested TRADE_SETTINGS field holding RETAIN_RULE and
// PRIORITY_FOLLOW_RULE, each only when not 0.
//
// A plain value, used by one thread at a time.

#include "platform/export.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPTradeSettings {
public:
    static constexpr unsigned short TRADE_SETTINGS = 0xFC2C;        // ByteStream
    static constexpr unsigned short RETAIN_RULE = 0xFC2D;           // UInt32
    static constexpr unsigned short PRIORITY_FOLLOW_RULE = 0xFC2E;  // UInt32

    KVATPTradeSettings() = default;  // both rules 0
    KVATPTradeSettings(unsigned int retainRule, unsigned int priorityFollowRule)
        : m_retainRule(retainRule), m_priorityFollowRule(priorityFollowRule)
    {
    }

    unsigned int retainRule() const { return m_retainRule; }
    unsigned int priorityFollowRule() const { return m_priorityFollowRule; }

    // Packs one uncompressed TRADE_SETTINGS field at the stream's position with
    // the rules that are not 0; nothing at all when both are 0. Fails only as
    // packing into the stream does (KVATUException 10004).
    void serialise(KVATUByteStream& s) const;
    // A plain nested TRADE_SETTINGS field (type byte 15, neither compressed
    // nor enciphered): its RETAIN_RULE and PRIORITY_FOLLOW_RULE set the rules,
    // other nested fields are skipped, a rule it lacks keeps its value; true.
    // Any other field: false, nothing changed. A malformed nested list throws
    // KVATUException (10004, 10005) with the rules read before it kept.
    bool decode(const KVATPField& f);

private:
    uint32_t m_retainRule = 0;
    uint32_t m_priorityFollowRule = 0;
};
