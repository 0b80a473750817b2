#pragma once
// KVATPHighGearTradeLegList: the legs of a trade done on the HighGear system,
// each known there by a trade group number and a native trade id, for one
// trading system. A notification carries them as one nested
// HIGHGEAR_TRADE_LEGS field: TS_ID, then a HIGHGEAR_TRADE_GROUP and a
// HIGHGEAR_NATIVE_TRADE_ID per leg.
//
// The list owns its legs (copies of the texts). Not copied; used by one
// thread at a time.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/containers/hash_table.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPHighGearTradeLegList : public KVATPFieldIds {
public:
    typedef KVATUPair<uint32_t, KVATUString> Leg;  // trade group, native trade id

    KVATPHighGearTradeLegList() = default;  // trading system 0, no legs
    KVATPHighGearTradeLegList(const KVATPHighGearTradeLegList&) = delete;
    KVATPHighGearTradeLegList& operator=(const KVATPHighGearTradeLegList&) = delete;
    ~KVATPHighGearTradeLegList() = default;

    unsigned int GetTradingSystemId() const { return m_tradingSystemId; }
    void SetTradingSystemId(unsigned int id) { m_tradingSystemId = id; }
    // The legs in the order added or received.
    const KVTValSlist<Leg>& GetLegList() const { return m_legs; }
    void AddLeg(uint32_t tradeGroup, const KVATUString& nativeTradeId);
    // No legs, trading system 0.
    void clear();

    // With no legs nothing is written and the answer is false; otherwise
    // TS_ID, then each leg's group and id (an empty id as ""), and true.
    bool serialise(KVATUByteStream& s) const;
    // Takes the legs of a nested list (inflated and deciphered first) behind
    // those held: a HIGHGEAR_TRADE_GROUP followed by a HIGHGEAR_NATIVE_TRADE_ID
    // makes a leg, when the group is not 0 (a text before its number is
    // dropped); TS_ID sets the trading system. True for a nested list, false
    // (nothing changed) for any other field. A malformed list throws
    // KVATUException (10004, 10005) with the legs before it kept.
    bool decode(const KVATPField& f);

private:
    uint32_t m_tradingSystemId = 0;
    KVTValSlist<Leg> m_legs;
};
