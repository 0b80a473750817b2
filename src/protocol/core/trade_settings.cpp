/*
 * Copies the two trade rules to and from heap structs and a nested wire field. A rule of 0 is
 * never sent, so decode merges into the current values instead of replacing them.
 */
#include "protocol/core/trade_settings.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

KVATI_TRADE_SETTINGS_DESC* KVATPTradeSettings::cloneStruct() const { return new KVATI_TRADE_SETTINGS_DESC(m_settings); }

void KVATPTradeSettings::destroyStruct(KVATI_TRADE_SETTINGS_DESC* settings) { delete settings; }

void KVATPTradeSettings::release(KVATI_TRADE_SETTINGS_DESC&) {}

void KVATPTradeSettings::serialise(KVATUByteStream& s) const
{
    // Rules (0, 5) send only PRIORITY_FOLLOW_RULE; a receiver already holding retain rule 3 ends
    // with (3, 5), so call clear() before decoding a full replacement.
    if (m_settings.retainRule == 0 && m_settings.priorityFollowRule == 0)
        return;
    KVATUByteStream nested;
    if (m_settings.retainRule != 0)
        KVATPField::UInt32(RETAIN_RULE, m_settings.retainRule) >> nested;
    if (m_settings.priorityFollowRule != 0)
        KVATPField::UInt32(PRIORITY_FOLLOW_RULE, m_settings.priorityFollowRule) >> nested;
    KVATPField(TRADE_SETTINGS, nested, KVATUField::NotCompressed) >> s;
}

bool KVATPTradeSettings::decode(const KVATPField& f)
{
    if (f.Id() != TRADE_SETTINGS)
        return false;
    KVATPKeptBytes keep;  // only numbers are kept from the list
    // Each match is stored at once, so the last of duplicate fields wins.
    return KVATPForEachListField(f, keep, [this](const KVATPField& g) {
        if (g.Id() == RETAIN_RULE)
            m_settings.retainRule = KVATPReadNumber(g);
        else if (g.Id() == PRIORITY_FOLLOW_RULE)
            m_settings.priorityFollowRule = KVATPReadNumber(g);
    });
}
