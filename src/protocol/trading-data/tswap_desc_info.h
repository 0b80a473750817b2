#pragma once
// KVATPTSwapDescInfo: the treasury-swap order information (type 8, "Treasury
// Swap"): the selected and the prevailing ratio and lock price, held by value
// and written as four decimals, always, in that order. The order record packs
// and reads type 8 itself; users of this class build it directly (the factory
// of KVATPOrderInfoType never does).
//
// A plain value; one thread at a time.

#include "platform/export.h"
#include "protocol/trading-data/order_info_type.h"

class OMBX_EXPORT KVATPTSwapDescInfo : public KVATPOrderInfoType {
public:
    KVATPTSwapDescInfo();  // all 0
    explicit KVATPTSwapDescInfo(const KVATI_TSWAP_DESC& desc);
    KVATPTSwapDescInfo(const KVATPTSwapDescInfo& other);
    ~KVATPTSwapDescInfo() override;

    static KVATPMemberTable Table();

    void serialise(KVATUByteStream& s) const override;
    bool decode(const KVATPField& f) override;
    void clear() override;
    // Null: the values are not a struct of the order's.
    void* infoStruct() override;
    void deepCopyStrings() override;
    void freeStrings() override;
    KVATPOrderInfoType* duplicate() const override;

    void fill(KVATI_TSWAP_DESC& out) const { out = m_values; }

    double getTSwapRatio() const { return m_values.tswapRatio; }
    void setTSwapRatio(double v) { m_values.tswapRatio = v; }
    double getLockPrice() const { return m_values.lockPrice; }
    void setLockPrice(double v) { m_values.lockPrice = v; }
    double getCurrentTSwapRatio() const { return m_values.currentTswapRatio; }
    void setCurrentTSwapRatio(double v) { m_values.currentTswapRatio = v; }
    double getCurrentLockPrice() const { return m_values.currentLockPrice; }
    void setCurrentLockPrice(double v) { m_values.currentLockPrice = v; }

private:
    KVATI_TSWAP_DESC m_values;
};
