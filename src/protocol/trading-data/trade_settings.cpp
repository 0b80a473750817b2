/*
 * Packs the two rules of the trade settings into one nested TRADE_SETTINGS field and reads them
 * back, treating a rule of 0 as unset and leaving it out.
 */
#include "protocol/trading-data/trade_settings.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

void KVATPTradeSettings::serialise(KVATUByteStream& s) const
{
    if (m_retainRule == 0 && m_priorityFollowRule == 0)
        return;
    KVATUByteStream nested;
    if (m_retainRule != 0)
        KVATPField::UInt32(RETAIN_RULE, m_retainRule) >> nested;
    if (m_priorityFollowRule != 0)
        KVATPField::UInt32(PRIORITY_FOLLOW_RULE, m_priorityFollowRule) >> nested;
    KVATPField(TRADE_SETTINGS, nested, KVATUField::NotCompressed) >> s;
}

bool KVATPTradeSettings::decode(const KVATPField& f)
{
    // Only a plain nested list is opened: any other value is not a list of fields.
    if (f.Id() != TRADE_SETTINGS)
        return false;
    // Only the rules present in the list are assigned. A list with just RETAIN_RULE 2 sets
    // m_retainRule to 2 and leaves m_priorityFollowRule at the value it held.
    return KVATPForEachNestedField(f, [this](KVATPField& g) {
        if (g.Id() == RETAIN_RULE)
            m_retainRule = g.ValueUInt32Safe();
        else if (g.Id() == PRIORITY_FOLLOW_RULE)
            m_priorityFollowRule = g.ValueUInt32Safe();
    });
}
