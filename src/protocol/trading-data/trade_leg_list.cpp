/*
 * Holds trade legs as pairs of group number and trade id and moves them to and from a run of
 * fields. serialise writes each leg as two neighbouring fields; decode relies on that order,
 * holding a half-read leg in locals until its id arrives and then appending it through AddLeg.
 */
#include "protocol/trading-data/trade_leg_list.h"

#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

void KVATPHighGearTradeLegList::AddLeg(uint32_t tradeGroup, const KVATUString& nativeTradeId)
{
    m_legs.append(Leg(tradeGroup, nativeTradeId));
}

void KVATPHighGearTradeLegList::clear()
{
    m_legs.clear();
    m_tradingSystemId = 0;
}

bool KVATPHighGearTradeLegList::serialise(KVATUByteStream& s) const
{
    if (m_legs.count == 0)
        return false;
    KVATPField::UInt32(TS_ID, m_tradingSystemId) >> s;
    for (const KVSListNode<Leg>* node = m_legs.head; node != nullptr; node = node->next) {
        KVATPField::UInt32(HIGHGEAR_TRADE_GROUP, node->value.first) >> s;
        KVATPField::String(HIGHGEAR_NATIVE_TRADE_ID, node->value.second.c_str()) >> s;
    }
    return true;
}

bool KVATPHighGearTradeLegList::decode(const KVATPField& f)
{
    uint32_t pendingGroup = 0;
    const char* pendingId = nullptr;
    KVATPKeptBytes keep;
    return KVATPForEachListField(f, keep, [&](const KVATPField& g) {
        switch (g.Id()) {
        case HIGHGEAR_TRADE_GROUP:
            pendingGroup = KVATPReadNumber(g);
            // A new group drops any id read before it: groups 5 and 7 followed by id "A" give the
            // single leg (7, "A").
            pendingId = nullptr;
            break;
        case HIGHGEAR_NATIVE_TRADE_ID: pendingId = KVATPReadText(g); break;
        case TS_ID: m_tradingSystemId = KVATPReadNumber(g); break;
        default: break;
        }
        if (pendingGroup != 0 && pendingId != nullptr) {
            AddLeg(pendingGroup, KVATUString(pendingId));
            // The group is used up with its leg, so a second id without a group of its own adds
            // nothing.
            pendingGroup = 0;
            pendingId = nullptr;
        }
    });
}
