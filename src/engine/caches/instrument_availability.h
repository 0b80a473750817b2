#pragma once
// Who stands behind the best prices of an instrument: for each side (bid,
// ask, sell, buy) and each of five price tiers, the last report of a trading
// system (KVATITierAvailability, twenty to an instrument in
// KVATIInstrumentAvailability), and the state a given trading session sees in
// it: another party's, its own, or joint, each whole or partial.
//
// Not synchronised: the market-data cache that holds the records uses them
// under its trading system's lock.

#include "api/descriptors/core_descriptors.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>

class KVATPFieldValue;

class OMBX_EXPORT KVATITierAvailability {
public:
    // Reported states.
    enum { STATE_NONE = 0, STATE_ALL = 1, STATE_ONE = 2, STATE_JOINT = 3 };
    // States as a viewer sees them (the texts of the trader-availability names).
    enum {
        VIEW_NONE = 0,
        VIEW_ALL = 1,
        VIEW_ANOTHER = 2,
        VIEW_ANOTHER_PARTIAL = 3,
        VIEW_YOURS = 4,
        VIEW_YOURS_PARTIAL = 5,
        VIEW_JOINT = 6,
        VIEW_JOINT_PARTIAL = 7
    };
    // Bit 0 of the rules: the two numbers are shown only to parties of the tier.
    static constexpr uint32_t RULE_HIDE_NUMBERS = 0x1;

    KVATITierAvailability() = default;
    KVATITierAvailability(const KVATITierAvailability&) = default;
    KVATITierAvailability& operator=(const KVATITierAvailability&) = default;
    ~KVATITierAvailability() = default;

    // State 0, no size (-1.0), numbers 0, rules 0, no trading sessions.
    void reset();
    void update(unsigned int state, double size, unsigned short priorityTime, unsigned short strikeCount,
                const KVATPTSSessionId& first, const KVATPTSSessionId& second, unsigned int rules);
    // Writes the state, size and numbers that `viewer` sees. A reported
    // state this class does not know leaves the state and numbers of `out`.
    void calculateAvailability(const KVATPTSSessionId& viewer, KVATI_TIER_AVAILABILITY_DESC& out) const;

    unsigned int state() const { return m_state; }
    double size() const { return m_size; }
    unsigned short priorityTime() const { return m_priorityTime; }
    unsigned short strikeCount() const { return m_strikeCount; }
    unsigned int rules() const { return m_rules; }
    const KVATPTSSessionId& firstSession() const { return m_first; }
    const KVATPTSSessionId& secondSession() const { return m_second; }

private:
    uint32_t m_rules = 0;
    uint32_t m_state = STATE_NONE;
    double m_size = -1.0;  // below 0: no size
    uint16_t m_priorityTime = 0;
    uint16_t m_strikeCount = 0;
    KVATPTSSessionId m_first;
    KVATPTSSessionId m_second;
};

class OMBX_EXPORT KVATIInstrumentAvailability {
public:
    static constexpr unsigned short BID_AVAILABILITY = KVATPMarketDataFieldIds::BID_AVAILABILITY;  // ByteStream
    static constexpr unsigned short ASK_AVAILABILITY = KVATPMarketDataFieldIds::ASK_AVAILABILITY;
    static constexpr unsigned short BUY_AVAILABILITY = KVATPMarketDataFieldIds::BUY_AVAILABILITY;
    static constexpr unsigned short SELL_AVAILABILITY = KVATPMarketDataFieldIds::SELL_AVAILABILITY;
    // The fields of a report's records.
    static constexpr unsigned short AVAILABILITY = KVATPFieldIds::AVAILABILITY;              // Byte: starts a record
    static constexpr unsigned short TIER_ID = KVATPFieldIds::TIER_ID;                        // Byte, 1-5
    static constexpr unsigned short AVAILABLE_SIZE = KVATPFieldIds::AVAILABLE_SIZE;          // Decimal
    static constexpr unsigned short PRIORITY_TIME = KVATPFieldIds::PRIORITY_TIME;            // UInt16
    static constexpr unsigned short STRIKE_COUNT = KVATPFieldIds::STRIKE_COUNT;              // UInt16
    static constexpr unsigned short AVAILABILITY_RULES = KVATPFieldIds::AVAILABILITY_RULES;  // UInt16

    // Sides in the order of the records and of the descriptor.
    enum Side { BID = 0, ASK = 1, SELL = 2, BUY = 3 };
    static constexpr int SIDES = 4;
    static constexpr int TIERS = 5;

    KVATIInstrumentAvailability() = default;
    KVATIInstrumentAvailability(const KVATIInstrumentAvailability&) = default;
    KVATIInstrumentAvailability& operator=(const KVATIInstrumentAvailability&) = default;
    ~KVATIInstrumentAvailability() = default;

    // The side of an availability field id, or -1 for any other id.
    static int SideOf(unsigned short id);

    void reset();
    // Replaces the records of the value's side with its report: true. False,
    // nothing changed, for any other field id and for a value that holds no
    // nested list. A malformed list (cut short, or declaring more fields than
    // it holds) throws KVATUException with the side's records reset.
    bool decode(const KVATPFieldValue& value);
    // Fills the twenty tier descriptors as `viewer` sees them; the name and
    // the changed flags of `out` are left as they are.
    void calculateAvailability(const KVATPTSSessionId& viewer, KVATI_MARKET_AVAILABILITY_DESC& out) const;

    // REQUIRES: side and tier (1-5) in range.
    const KVATITierAvailability& tier(Side side, int tier) const { return m_tiers[side * TIERS + tier - 1]; }

private:
    KVATITierAvailability m_tiers[SIDES * TIERS];
};
