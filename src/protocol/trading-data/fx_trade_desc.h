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
    static constexpr unsigned short FX_PRODUCT_TYPE = 0xFFDA;            // UInt32
    static constexpr unsigned short FX_DEAL_TYPE = 0xFBD6;               // UInt32
    static constexpr unsigned short CONTRACT_DATE = 0xFF9B;              // UInt32
    static constexpr unsigned short DELIVERY_DATE = 0xFF9D;              // UInt32
    static constexpr unsigned short FX_LEG_TYPE = 0xFBA0;                // UInt16
    static constexpr unsigned short CUTOFF_TIME = 0xFF99;                // UInt32
    static constexpr unsigned short CUTOFF_REGION = 0xFF9A;              // String
    static constexpr unsigned short EXPIRY_DATE = 0xFF9C;                // UInt32
    static constexpr unsigned short FX_REFERENCE_PRICE = 0xFB9F;         // Decimal
    static constexpr unsigned short RECEIVING_AGENT = 0xFB9C;            // String
    static constexpr unsigned short BENEFICIARY = 0xFB9D;                // String
    static constexpr unsigned short BENEFICIARY_ACCOUNT = 0xFB9E;        // String
    static constexpr unsigned short FX_BUY_CURRENCY_MNEMONIC = 0xFB3B;   // String
    static constexpr unsigned short FX_BUY_CURRENCY_AMOUNT = 0xFB3C;     // Decimal
    static constexpr unsigned short FX_SELL_CURRENCY_MNEMONIC = 0xFB3D;  // String
    static constexpr unsigned short FX_SELL_CURRENCY_AMOUNT = 0xFB3E;    // Decimal
    static constexpr unsigned short BUYER_CURRENCY_1 = 0xFC08;           // String
    static constexpr unsigned short SELLER_CURRENCY_1 = 0xFC09;          // String
    static constexpr unsigned short FORWARD_RATE = 0xFC0A;               // Decimal
    static constexpr unsigned short SETTLEMENT_CURRENCY = 0xFFF0;        // String
    static constexpr unsigned short FIXING_DATE = 0xFFF1;                // UInt32
    static constexpr unsigned short FIXING_SOURCE = 0xFFF2;              // String
    static constexpr unsigned short HEDGE_TYPE = 0xFFDE;                 // Byte
    static constexpr unsigned short HEDGE_ID = 0xFFDF;                   // String
    static constexpr unsigned short BROKERAGE_CURRENCY = 0xFC42;         // String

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
    static constexpr unsigned short FX_EXERCISE_STYLE = 0xFFDD;        // Byte
    static constexpr unsigned short OPTION_CLASS = 0xFC0B;             // UInt16
    static constexpr unsigned short FX_OPTION_STYLE = 0xFC1B;          // UInt16
    static constexpr unsigned short OPTION_STRATEGY = 0xFC0C;          // UInt16
    static constexpr unsigned short DELIVERY_TERMS = 0xFFDC;           // UInt16
    static constexpr unsigned short LOW_TRIGGER = 0xFB04;              // Decimal
    static constexpr unsigned short HIGH_TRIGGER = 0xFB05;             // Decimal
    static constexpr unsigned short LOW_TRIGGER_BASIS = 0xFC0D;        // UInt16
    static constexpr unsigned short HIGH_TRIGGER_BASIS = 0xFC15;       // UInt16
    static constexpr unsigned short LOW_TRIGGER_REBATE = 0xFC0E;       // Decimal
    static constexpr unsigned short HIGH_TRIGGER_REBATE = 0xFC0F;      // Decimal
    static constexpr unsigned short TRIGGER_AGENT = 0xFB09;            // String
    static constexpr unsigned short PUT_CALL_INDICATOR = 0xFFF4;       // Byte
    static constexpr unsigned short STRIKE_PRICE = 0xFFF5;             // Decimal
    static constexpr unsigned short STRIKE_BASIS = 0xFFF6;             // UInt16
    static constexpr unsigned short PREMIUM_CURRENCY = 0xFFF7;         // String
    static constexpr unsigned short PREMIUM_QUOTE = 0xFFF8;            // Decimal
    static constexpr unsigned short PREMIUM_QUOTE_BASIS = 0xFFF9;      // UInt16
    static constexpr unsigned short PREMIUM_AMOUNT = 0xFFFA;           // Decimal
    static constexpr unsigned short VOLATILITY = 0xFB00;               // Decimal
    static constexpr unsigned short SPOT_RATE = 0xFFEC;                // Decimal
    static constexpr unsigned short SWAP_POINTS = 0xFB01;              // Decimal
    static constexpr unsigned short DEPOSIT_RATE_CURRENCY_1 = 0xFC10;  // Decimal
    static constexpr unsigned short DEPOSIT_RATE_CURRENCY_2 = 0xFC11;  // Decimal
    static constexpr unsigned short DELTA = 0xFFFB;                    // Decimal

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
