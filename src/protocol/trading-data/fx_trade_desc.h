#pragma once
// The FX order-information wrappers: KVATPFXTradeDesc (type 6, "FX Trade",
// KVATI_FX_TRADE_DESC) and KVATPFXOptionTradeDesc (type 10, "FX Option
// Trade", KVATI_FX_OPTION_TRADE_DESC), whose struct begins with an FX leg that
// an embedded FX description reads and writes. Both write their members flat,
// in the order of their tables; texts only when set, FORWARD_RATE only when
// above 0 and FIXING_DATE only when not 0, every other member always.
//
// The rules of KVATPOrderInfoType hold (ownership, texts, one thread).

#include "platform/export.h"
#include "protocol/trading-data/order_info_type.h"

class OMBX_EXPORT KVATPFXTradeDesc : public KVATPTableInfoType<KVATPFXTradeDesc, KVATI_FX_TRADE_DESC> {
public:
    // Owns a zeroed struct.
    KVATPFXTradeDesc();
    // Borrows the caller's struct; nothing is copied.
    explicit KVATPFXTradeDesc(KVATI_FX_TRADE_DESC& desc);
    // Owns a byte copy of the other's struct; its texts point where the other's do.
    KVATPFXTradeDesc(const KVATPFXTradeDesc& other);
    ~KVATPFXTradeDesc() override;

    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint32_t, productType)
    KVATP_DESC_ACCESSOR(uint32_t, dealType)
    KVATP_DESC_ACCESSOR(uint32_t, contractDate)
    KVATP_DESC_ACCESSOR(uint32_t, deliveryDate)
    KVATP_DESC_ACCESSOR(uint16_t, legType)
    KVATP_DESC_ACCESSOR(uint32_t, cutoffTime)
    KVATP_DESC_ACCESSOR(const char*, cutoffTimeRegion)
    KVATP_DESC_ACCESSOR(uint32_t, expiryDate)
    KVATP_DESC_ACCESSOR(double, referencePrice)
    KVATP_DESC_ACCESSOR(const char*, receivingAgent)
    KVATP_DESC_ACCESSOR(const char*, beneficiary)
    KVATP_DESC_ACCESSOR(const char*, beneficiaryAccount)
    KVATP_DESC_ACCESSOR(const char*, buyCurrency)
    KVATP_DESC_ACCESSOR(double, buyAmount)
    KVATP_DESC_ACCESSOR(const char*, sellCurrency)
    KVATP_DESC_ACCESSOR(double, sellAmount)
    KVATP_DESC_ACCESSOR(const char*, currency1Buyer)
    KVATP_DESC_ACCESSOR(const char*, currency1Seller)
    KVATP_DESC_ACCESSOR(double, forwardRate)
    KVATP_DESC_ACCESSOR(const char*, currencySettlement)
    KVATP_DESC_ACCESSOR(uint32_t, fixingDate)
    KVATP_DESC_ACCESSOR(const char*, fixingSource)
    KVATP_DESC_ACCESSOR(const char*, hedgeId)
    KVATP_DESC_ACCESSOR(uint8_t, hedgeType)
    KVATP_DESC_ACCESSOR(const char*, brokerageCurrency)
};

class OMBX_EXPORT KVATPFXOptionTradeDesc
    : public KVATPTableInfoType<KVATPFXOptionTradeDesc, KVATI_FX_OPTION_TRADE_DESC> {
public:
    // Owns a zeroed struct; the FX description borrows its FX leg.
    KVATPFXOptionTradeDesc();
    // Borrows the caller's struct, and so does the FX description its leg.
    explicit KVATPFXOptionTradeDesc(KVATI_FX_OPTION_TRADE_DESC& desc);
    // Owns a byte copy of the other's struct; the FX description borrows the
    // copy's leg. Texts point where the other's do.
    KVATPFXOptionTradeDesc(const KVATPFXOptionTradeDesc& other);
    ~KVATPFXOptionTradeDesc() override;

    // The option rows; the FX leg's are KVATPFXTradeDesc::Table().
    static KVATPMemberTable Table();

    // The FX leg's fields first, then the option's.
    void serialise(KVATUByteStream& s) const override;
    // The option's fields; any other goes to the FX description.
    bool decode(const KVATPField& f) override;
    void clear() override;
    void deepCopyStrings() override;
    void freeStrings() override;

    KVATPFXTradeDesc& fxTrade() { return m_fxTrade; }
    const KVATPFXTradeDesc& fxTrade() const { return m_fxTrade; }

    KVATP_DESC_ACCESSOR(uint8_t, exerciseStyle)
    KVATP_DESC_ACCESSOR(uint16_t, optionClass)
    KVATP_DESC_ACCESSOR(uint16_t, optionStyle)
    KVATP_DESC_ACCESSOR(uint16_t, optionStrategy)
    KVATP_DESC_ACCESSOR(uint16_t, deliveryTerms)
    KVATP_DESC_ACCESSOR(double, lowTrigger)
    double highTrigger() const { return desc().highTrigger; }
    void highTriggerdouble(double v) { desc().highTrigger = v; }
    KVATP_DESC_ACCESSOR(uint16_t, lowTriggerBasis)
    KVATP_DESC_ACCESSOR(uint16_t, highTriggerBasis)
    KVATP_DESC_ACCESSOR(double, lowTriggerRebate)
    KVATP_DESC_ACCESSOR(double, highTriggerRebate)
    KVATP_DESC_ACCESSOR(const char*, triggerAgent)
    KVATP_DESC_ACCESSOR(uint8_t, putCallIndicator)
    KVATP_DESC_ACCESSOR(double, strikePrice)
    KVATP_DESC_ACCESSOR(uint16_t, strikeBasis)
    KVATP_DESC_ACCESSOR(const char*, premiumCurrency)
    KVATP_DESC_ACCESSOR(double, premiumQuote)
    KVATP_DESC_ACCESSOR(uint16_t, premiumQuoteBasis)
    KVATP_DESC_ACCESSOR(double, premiumAmount)
    KVATP_DESC_ACCESSOR(double, volatility)
    KVATP_DESC_ACCESSOR(double, spotRate)
    KVATP_DESC_ACCESSOR(double, swapPoints)
    KVATP_DESC_ACCESSOR(double, depositRateCurrency1)
    KVATP_DESC_ACCESSOR(double, depositRateCurrency2)
    KVATP_DESC_ACCESSOR(double, delta)

private:
    KVATPFXTradeDesc m_fxTrade;  // borrows the option struct's FX leg
};
