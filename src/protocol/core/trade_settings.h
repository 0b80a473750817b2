#pragma once
// KVATPTradeSettings: the trade settings of a user on a trading system (or of
// one order or market), over KVATI_TRADE_SETTINGS_DESC: the retain rule and
// the priority-follow rule. They travel as one nested TRADE_SETTINGS field
// holding RETAIN_RULE and PRIORITY_FOLLOW_RULE, each only when not 0.
//
// A plain value, used by one thread at a time.

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPTradeSettings : public KVATPFieldIds {
public:
    KVATPTradeSettings() : m_settings() {}  // both rules 0
    KVATPTradeSettings(unsigned int retainRule, unsigned int priorityFollowRule) : m_settings()
    {
        m_settings.retainRule = retainRule;
        m_settings.priorityFollowRule = priorityFollowRule;
    }
    explicit KVATPTradeSettings(const KVATI_TRADE_SETTINGS_DESC& settings) : m_settings(settings) {}
    KVATPTradeSettings(const KVATPTradeSettings& other) = default;
    KVATPTradeSettings& operator=(const KVATPTradeSettings& other) = default;

    unsigned int retainRule() const { return m_settings.retainRule; }
    unsigned int priorityFollowRule() const { return m_settings.priorityFollowRule; }
    const KVATI_TRADE_SETTINGS_DESC& settings() const { return m_settings; }

    // Both rules 0.
    void clear() { m_settings = KVATI_TRADE_SETTINGS_DESC(); }
    void fill(KVATI_TRADE_SETTINGS_DESC& out) const { out = m_settings; }
    // A new struct holding the rules; the caller frees it with destroyStruct.
    KVATI_TRADE_SETTINGS_DESC* cloneStruct() const;
    static void destroyStruct(KVATI_TRADE_SETTINGS_DESC* settings);
    // Nothing to release: the struct holds no pointers.
    static void release(KVATI_TRADE_SETTINGS_DESC& settings);

    // Packs one uncompressed TRADE_SETTINGS field at the stream's position with
    // the rules that are not 0; nothing at all when both are 0. Fails only as
    // packing into the stream does (KVATUException 10004).
    void serialise(KVATUByteStream& s) const;
    // A nested TRADE_SETTINGS field (inflated and deciphered first): its
    // RETAIN_RULE and PRIORITY_FOLLOW_RULE set the rules, other nested fields
    // are skipped, a rule it lacks keeps its value; true. Any other field, and
    // a list that does not inflate: false, nothing changed. A malformed nested
    // list throws KVATUException (10004, 10005) with the rules read before it
    // kept.
    bool decode(const KVATPField& f);

private:
    KVATI_TRADE_SETTINGS_DESC m_settings;
};
