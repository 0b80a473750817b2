/*
 * Turns a nested availability report into stored tier records, and later works out from them what
 * a given viewer sees. Decoding picks the side from the field id, clears that side's five tiers
 * and refills them record by record, so a report leaves the other three sides alone. Viewers play
 * no part in storage: they are compared with the stored sessions at each calculation, so the same
 * tiers serve different viewers.
 */
#include "engine/caches/instrument_availability.h"

#include "engine/caches/cached_field_lists.h"
#include "utilities/errors/errors.h"

#include <vector>

// ---------------------------------------------------------------- one tier

void KVATITierAvailability::reset() { *this = KVATITierAvailability(); }

void KVATITierAvailability::update(unsigned int state, double size, unsigned short priorityTime,
                                   unsigned short strikeCount, const KVATPTSSessionId& first,
                                   const KVATPTSSessionId& second, unsigned int rules)
{
    m_state = state;
    m_size = size;
    m_priorityTime = priorityTime;
    m_strikeCount = strikeCount;
    m_first = first;
    m_second = second;
    m_rules = rules;
}

// A stored size of 0 or more makes the view partial, a negative one makes it whole. With
// STATE_ONE, size 5.0 and a viewer that equals just the second session, the result is
// VIEW_ANOTHER_PARTIAL, because the second session counts only for STATE_JOINT.
void KVATITierAvailability::calculateAvailability(const KVATPTSSessionId& viewer,
                                                  KVATI_TIER_AVAILABILITY_DESC& out) const
{
    const bool partial = m_size >= 0.0;
    bool party = false;
    switch (m_state) {
    case STATE_NONE:
    case STATE_ALL:
        out.state = m_state;
        out.priorityTime = 0;
        out.strikeCount = 0;
        break;
    case STATE_ONE:
    case STATE_JOINT:
        out.priorityTime = m_priorityTime;
        out.strikeCount = m_strikeCount;
        party = viewer == m_first || (m_state == STATE_JOINT && viewer == m_second);
        if (party) {
            if (m_state == STATE_ONE)
                out.state = partial ? VIEW_YOURS_PARTIAL : VIEW_YOURS;
            else
                out.state = partial ? VIEW_JOINT_PARTIAL : VIEW_JOINT;
        } else {
            out.state = partial ? VIEW_ANOTHER_PARTIAL : VIEW_ANOTHER;
            if (m_rules & RULE_HIDE_NUMBERS) {
                out.priorityTime = 0;
                out.strikeCount = 0;
            }
        }
        break;
    default: break;
    }
    // Written for every state, even an unknown one, and not covered by RULE_HIDE_NUMBERS. The
    // negative mark for no size stays inside; the viewer gets 0.0 instead.
    out.size = partial ? m_size : 0.0;
}

// ---------------------------------------------------------------- an instrument

namespace {

// The record being read: what the next AVAILABILITY field, or the end of the
// list, stores into the tiers it names.
struct Record {
    unsigned int state = KVATITierAvailability::STATE_NONE;
    double size = -1.0;
    unsigned short priorityTime = 0;
    unsigned short strikeCount = 0;
    unsigned int rules = 0;
    KVATPTSSessionId first;
    KVATPTSSessionId second;
    std::vector<int> tiers;

    // Everything but the rules, which carry over to the records that follow.
    void restart(unsigned int newState)
    {
        const unsigned int keptRules = rules;
        *this = Record();
        rules = keptRules;
        state = newState;
    }
};

}  // namespace

int KVATIInstrumentAvailability::SideOf(unsigned short id)
{
    switch (id) {
    case BID_AVAILABILITY: return BID;
    case ASK_AVAILABILITY: return ASK;
    case SELL_AVAILABILITY: return SELL;
    case BUY_AVAILABILITY: return BUY;
    default: return -1;
    }
}

void KVATIInstrumentAvailability::reset()
{
    for (KVATITierAvailability& t : m_tiers)
        t.reset();
}

bool KVATIInstrumentAvailability::decode(const KVATPFieldValue& value)
{
    const int side = SideOf(value.id());
    if (side < 0 || value.type() != KVATUField::ByteStream)
        return false;
    // Each side owns five neighbouring slots: SELL is 2, so its tiers 1 to 5 sit at indexes 10 to
    // 14.
    KVATITierAvailability* tiers = &m_tiers[side * TIERS];
    for (int t = 0; t < TIERS; ++t)
        tiers[t].reset();

    Record r;
    auto store = [&] {
        for (int t : r.tiers)
            tiers[t - 1].update(r.state, r.size, r.priorityTime, r.strikeCount, r.first, r.second, r.rules);
    };
    auto read = [&](const KVATPField& f) {
        switch (f.Id()) {
        case AVAILABILITY:
            // Must run before restart, which empties the tier list. Given state 2 for tiers 1 and
            // 2, then state 1 for tier 3, the first AVAILABILITY field stores nothing, the second
            // writes tiers 1 and 2, and tier 3 waits for the end of the list.
            store();
            r.restart(KVATPNumberOfField(f));
            break;
        case TIER_ID: {
            const unsigned int t = KVATPNumberOfField(f);
            // The id comes from the message and becomes an index, so 0 or 6 must not pass: it
            // would land outside this side's slots.
            if (t >= 1 && t <= TIERS)
                r.tiers.push_back(static_cast<int>(t));
            break;
        }
        case AVAILABLE_SIZE:
            // A size of another type is no size at all, never a size of 0.
            if (f.TypeByte() == KVATUField::Decimal)
                r.size = KVATPReadDecimal(f);
            break;
        case PRIORITY_TIME: r.priorityTime = static_cast<unsigned short>(KVATPNumberOfField(f)); break;
        case STRIKE_COUNT: r.strikeCount = static_cast<unsigned short>(KVATPNumberOfField(f)); break;
        case AVAILABILITY_RULES: r.rules = f.ValueUInt16Safe(); break;
        default:
            // Fields with other ids are offered to the first session until it is valid, then to
            // the second; once both are valid they are ignored.
            if (!r.first.IsValid())
                r.first.Decode(f);
            else if (!r.second.IsValid())
                r.second.Decode(f);
            break;
        }
    };
    try {
        KVATIForEachCachedListField(value, read);
    } catch (const KVATUException&) {
        // A report that cannot be read is no report: the side holds none,
        // not the records read before the fault.
        for (int t = 0; t < TIERS; ++t)
            tiers[t].reset();
        throw;
    }
    // No further AVAILABILITY field follows the last record, so it is written here.
    store();
    return true;
}

void KVATIInstrumentAvailability::calculateAvailability(const KVATPTSSessionId& viewer,
                                                        KVATI_MARKET_AVAILABILITY_DESC& out) const
{
    KVATI_TIER_AVAILABILITY_DESC* sides[SIDES] = {out.bidTiers, out.askTiers, out.sellTiers, out.buyTiers};
    for (int s = 0; s < SIDES; ++s) {
        for (int t = 0; t < TIERS; ++t)
            m_tiers[s * TIERS + t].calculateAvailability(viewer, sides[s][t]);
    }
}
