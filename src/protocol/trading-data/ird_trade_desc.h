#pragma once
// The interest-rate-derivative order information (type 12, "IRD Trade",
// KVATI_IRD_TRADE_DESC): KVATPIRDTradeDesc and the descriptions of its five
// product parts, KVATPIRDIRSTradeDesc (1 "IRS"), KVATPIRDOISTradeDesc (2
// "OIS"), KVATPIRDFRATradeDesc (3 "FRA"), KVATPIRDSWAPTIONTradeDesc (4
// "Swaption") and KVATPIRDCAPSFLOORSTradeDesc (5 "Caps/Floors").
//
// On the wire the whole description is one nested IRD_TRADE_DETAILS field:
// the sixteen common members, then one nested IRD_TRADE_LEG holding the
// product part that productType selects. A product type outside 1 to 5
// writes nothing at all. Texts go only when set, everything else always.
//
// Received texts that are not readable become "" (never null). The product
// part is one union; when the product type changes after a leg was decoded,
// the product part is zeroed and decode answers false, so that no member is
// ever read by another product's layout. deepCopyStrings copies the common
// texts and those of the product part the type selects.
//
// The rules of KVATPOrderInfoType hold (ownership, one thread).

#include "platform/export.h"
#include "protocol/trading-data/order_info_type.h"

#include <cstdint>

// Field ids of the IRD descriptions.
struct OMBX_EXPORT KVATPIRDFields {
    static constexpr unsigned short IRD_TRADE_DETAILS = 0xFC3E;                        // ByteStream
    static constexpr unsigned short IRD_PRODUCT_TYPE = 0xFC3F;                         // UInt16
    static constexpr unsigned short IRD_TRADE_ATTRIBUTES = 0xFC40;                     // UInt32
    static constexpr unsigned short IRD_BROKERAGE_AMOUNT = 0xFC41;                     // Decimal
    static constexpr unsigned short BROKERAGE_CURRENCY = 0xFC42;                       // String
    static constexpr unsigned short IRD_CONTRACT_STATE = 0xFC43;                       // UInt16
    static constexpr unsigned short IRD_COUNTERPARTY = 0xFC44;                         // String
    static constexpr unsigned short IRD_FIXED_CURRENCY = 0xFC45;                       // String
    static constexpr unsigned short IRD_FIXED_NOTIONAL = 0xFC46;                       // Decimal
    static constexpr unsigned short IRD_FIXING_DATES_HOLIDAY_CENTRES = 0xFC47;         // String
    static constexpr unsigned short IRD_FIXING_DATES_OFFSET = 0xFC48;                  // sent as Int32
    static constexpr unsigned short IRD_FLOATING_BASIS = 0xFC49;                       // UInt16
    static constexpr unsigned short IRD_FLOATING_RATE_INDEX = 0xFC4A;                  // UInt16
    static constexpr unsigned short IRD_MASTER_AGREEMENT = 0xFC4B;                     // UInt16
    static constexpr unsigned short IRD_MYENTITY = 0xFC4C;                             // String
    static constexpr unsigned short IRD_PAYMENT_DATES_HOLIDAY_CENTERS = 0xFC4D;        // String
    static constexpr unsigned short IRD_PAYMENT_DATES_OFFSET = 0xFC4E;                 // UInt32
    static constexpr unsigned short IRD_TRADE_LEG = 0xFC4F;                            // ByteStream
    static constexpr unsigned short IRD_BREAK_AT_UNIT = 0xFC50;                        // Byte
    static constexpr unsigned short IRD_BREAK_AT_QUANTITY = 0xFC51;                    // UInt16
    static constexpr unsigned short IRD_BREAK_EVERY_UNIT = 0xFC52;                     // Byte
    static constexpr unsigned short IRD_BREAK_EVERY_QUANTITY = 0xFC53;                 // UInt16
    static constexpr unsigned short IRD_COMPOUNDING_METHOD = 0xFC54;                   // UInt16
    static constexpr unsigned short IRD_END_DATE = 0xFC55;                             // UInt32
    static constexpr unsigned short IRD_EXPIRY_DATE = 0xFC56;                          // UInt32
    static constexpr unsigned short IRD_FIXED_BASIS = 0xFC57;                          // UInt16
    static constexpr unsigned short IRD_FIXED_CONVENTION = 0xFC58;                     // UInt16
    static constexpr unsigned short IRD_FIXED_PAYMENT_FREQUENCY_UNIT = 0xFC59;         // Byte
    static constexpr unsigned short IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY = 0xFC5A;     // UInt16
    static constexpr unsigned short IRD_FIXED_RATE = 0xFC5B;                           // Decimal
    static constexpr unsigned short IRD_FLOATING_CONVENTION = 0xFC5C;                  // UInt16
    static constexpr unsigned short IRD_FLOATING_CURRENCY = 0xFC5D;                    // String
    static constexpr unsigned short IRD_FLOATING_NOTIONAL = 0xFC5E;                    // Decimal
    static constexpr unsigned short IRD_FLOATING_PAYMENT_FREQUENCY_UNIT = 0xFC5F;      // Byte
    static constexpr unsigned short IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY = 0xFC60;  // UInt16
    static constexpr unsigned short IRD_FLOATING_ROLL_FREQUENCY_UNIT = 0xFC61;         // Byte
    static constexpr unsigned short IRD_FLOATING_ROLL_FREQUENCY_QUANTITY = 0xFC62;     // UInt16
    static constexpr unsigned short IRD_PREMIUM_AMOUNT = 0xFC63;                       // Decimal
    static constexpr unsigned short IRD_PREMIUM_BASIS = 0xFC64;                        // Decimal
    static constexpr unsigned short IRD_PREMIUM_CPTY = 0xFC65;                         // String
    static constexpr unsigned short IRD_PREMIUM_PAYER = 0xFC66;                        // String
    static constexpr unsigned short IRD_PREMIUM_PAYMENT_DATE = 0xFC67;                 // UInt32
    static constexpr unsigned short IRD_ROLL_DATES_HOLIDAY_CENTERS = 0xFC68;           // String
    static constexpr unsigned short IRD_ROLLS = 0xFC69;                                // UInt32
    static constexpr unsigned short IRD_SPREAD_OVER_FLOATING = 0xFC6A;                 // Decimal
    static constexpr unsigned short IRD_STRIKE_PRICE = 0xFC6B;                         // Decimal, "IRD_STRIKE_PRICE)"
    static constexpr unsigned short IRD_START_DATE = 0xFC6C;                           // UInt32
    static constexpr unsigned short IRD_SUB_TYPE = 0xFC6D;                             // UInt16
    static constexpr unsigned short IRS_BOND1 = 0xFC6E;                                // String
    static constexpr unsigned short IRS_BOND1_PRICE = 0xFC6F;                          // Decimal
    static constexpr unsigned short IRS_BOND1_QTY = 0xFC70;                            // Decimal
    static constexpr unsigned short IRS_BOND2 = 0xFC71;                                // String, "IRS_BOND2)"
    static constexpr unsigned short IRS_BOND2_PRICE = 0xFC72;                          // Decimal
    static constexpr unsigned short IRS_BOND2_QTY = 0xFC73;                            // Decimal
    static constexpr unsigned short IRS_FIRST_FIXING_RATE = 0xFC74;                    // Decimal
    static constexpr unsigned short IRS_SWAP_SPREAD = 0xFC75;                          // Decimal
    static constexpr unsigned short FRA_CALC_PERIOD_DAYS = 0xFC76;                     // UInt32
    static constexpr unsigned short FRA_FIXING_DATE = 0xFC77;                          // UInt32
    static constexpr unsigned short FRA_INDEX_TENOR1_UNIT = 0xFC78;                    // Byte
    static constexpr unsigned short FRA_INDEX_TENOR1_QUANTITY = 0xFC79;                // UInt16
    static constexpr unsigned short FRA_INDEX_TENOR2_UNIT = 0xFC7A;                    // Byte
    static constexpr unsigned short FRA_INDEX_TENOR2_QUANTITY = 0xFC7B;                // UInt16
    static constexpr unsigned short FRA_MAT_DATE = 0xFC7C;                             // UInt32
    static constexpr unsigned short FRA_MAT_DATE_TENOR = 0xFC7D;                       // UInt32
    static constexpr unsigned short FRA_PAYMENT_DATE_CONVENTION = 0xFC7E;              // Byte
    static constexpr unsigned short FRA_VALUE_DATE = 0xFC7F;                           // UInt32
    static constexpr unsigned short FRA_VALUE_DATE_TENOR = 0xFC80;                     // UInt32
    static constexpr unsigned short SWAPTION_CALC_AGENT = 0xFC81;                      // UInt16
    static constexpr unsigned short SWAPTION_EARLIST_TIME = 0xFC82;                    // UInt32
    static constexpr unsigned short SWAPTION_EXERCISE_HOLIDAY_CENTERS = 0xFC83;        // String
    static constexpr unsigned short SWAPTION_EXERCISE_LOCATION = 0xFC84;               // String
    static constexpr unsigned short SWAPTION_EXPIRY_TIME = 0xFC85;                     // UInt32
    static constexpr unsigned short SWAPTION_NOTIONAL = 0xFC86;                        // Decimal
    static constexpr unsigned short SWAPTION_SETTLEMENT_CURRENCY = 0xFC87;             // String
    static constexpr unsigned short SWAPTION_SETTLEMENT_CASH_METHOD = 0xFC88;          // UInt16
    static constexpr unsigned short SWAPTION_SETTLEMENT_PAYMENT_OFFSET = 0xFC89;       // Byte
    static constexpr unsigned short SWAPTION_SETTLEMENT_QUOTATION_RATE = 0xFC8A;       // UInt16
    static constexpr unsigned short SWAPTION_SETTLEMENT_RATE_SOURCE = 0xFC8B;          // String
    static constexpr unsigned short SWAPTION_SETTLEMENT_BANKS = 0xFC8C;                // String
    static constexpr unsigned short SWAPTION_SETTLEMENT_VALUATION_OFFSET = 0xFC8D;     // Byte
    static constexpr unsigned short SWAPTION_SETTLEMENT_VALUATION_TIME = 0xFC8E;       // UInt32
    static constexpr unsigned short CAPSFLOORS_BASIS = 0xFC8F;                         // UInt16
    static constexpr unsigned short CAPSFLOORS_FLOATING_RATE_INDEX_TENOR_UNIT = 0xFC90;      // Byte
    static constexpr unsigned short CAPSFLOORS_FLOATING_RATE_INDEX_TENOR_QUANTITY = 0xFC91;  // UInt16
    static constexpr unsigned short IRS_BOND1_PRICE_TYPE = 0xFC9E;                     // UInt32
    static constexpr unsigned short IRS_BOND2_PRICE_TYPE = 0xFC9F;                     // UInt32
    // UInt16, not in the field dictionary.
    static constexpr unsigned short IRD_COMPOUNDING_FREQUENCY = 0xFCAC;
    static constexpr unsigned short FX_EXERCISE_STYLE = 0xFFDD;                        // Byte
    static constexpr unsigned short DELIVERY_TERMS = 0xFFDC;                           // UInt16
};

// A product part's description: owns a zeroed struct, or is bound to (borrows)
// the product part of an IRD struct. Its fields are written flat into the
// trade-leg stream; decode reads a trade-leg list.
template <class Derived, class Desc>
class KVATPIRDLegDesc : public KVATPIRDFields {
public:
    KVATPIRDLegDesc() = default;
    KVATPIRDLegDesc(const KVATPIRDLegDesc& other) : KVATPIRDFields(), m_desc(other.m_desc) {}
    KVATPIRDLegDesc& operator=(const KVATPIRDLegDesc&) = delete;

    void serialise(KVATUByteStream& s) const
    {
        if (const Desc* d = m_desc.get())
            KVATPPackMembers(s, d, Derived::Table());
    }
    // Refuses a field that is not a nested list; false when an inner id has
    // no member (the others are stored all the same).
    bool decode(const KVATPField& leg)
    {
        if (leg.Type() != KVATUField::ByteStream)
            return false;
        return KVATPDecodeNestedMembers(leg, &getStruct(), Derived::Table(), m_kept, "");
    }
    void fill(Desc& out) const { m_desc.fill(out); }
    Desc* cloneStruct() const { return m_desc.cloneStruct(); }
    Desc& getStruct() { return m_desc.getOrAllocate(); }
    void clear()
    {
        m_kept.clear();
        m_desc.zero();
    }
    // Borrows `part` from now on, releasing an owned struct.
    void bind(Desc& part) { m_desc.borrow(part); }
    bool ownsStruct() const { return m_desc.owns(); }

protected:
    Desc& desc() const { return *m_desc.get(); }

private:
    KVATPDescStorage<Desc> m_desc;
    KVATPKeptBytes m_kept;
};

class OMBX_EXPORT KVATPIRDIRSTradeDesc : public KVATPIRDLegDesc<KVATPIRDIRSTradeDesc, KVATI_IRD_IRS_TRADE_DESC> {
public:
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(const char*, bond1)
    KVATP_DESC_ACCESSOR(double, bond1Price)
    KVATP_DESC_ACCESSOR(uint32_t, bond1PriceType)
    KVATP_DESC_ACCESSOR(double, bond1Qty)
    KVATP_DESC_ACCESSOR(const char*, bond2)
    KVATP_DESC_ACCESSOR(double, bond2Price)
    KVATP_DESC_ACCESSOR(uint32_t, bond2PriceType)
    KVATP_DESC_ACCESSOR(double, bond2Qty)
    KVATP_DESC_ACCESSOR(uint8_t, breakAtUnit)
    KVATP_DESC_ACCESSOR(uint16_t, breakAtQty)
    KVATP_DESC_ACCESSOR(uint8_t, breakEveryUnit)
    KVATP_DESC_ACCESSOR(uint16_t, breakEveryQty)
    KVATP_DESC_ACCESSOR(uint16_t, compoundingMethod)
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(double, firstFixingRate)
    KVATP_DESC_ACCESSOR(uint16_t, fixedBasis)
    KVATP_DESC_ACCESSOR(uint16_t, fixedConvention)
    KVATP_DESC_ACCESSOR(uint8_t, fixedPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, fixedPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(double, fixedRate)
    KVATP_DESC_ACCESSOR(uint16_t, floatingConvention)
    KVATP_DESC_ACCESSOR(const char*, floatingCurrency)
    KVATP_DESC_ACCESSOR(double, floatingNotional)
    KVATP_DESC_ACCESSOR(uint8_t, floatingPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(uint8_t, floatingRollFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingRollFrequencyQty)
    KVATP_DESC_ACCESSOR(const char*, rollDatesHolidayCenters)
    KVATP_DESC_ACCESSOR(uint32_t, rolls)
    KVATP_DESC_ACCESSOR(double, spreadOverFloating)
    KVATP_DESC_ACCESSOR(uint32_t, startDate)
    KVATP_DESC_ACCESSOR(double, swapSpread)
};

class OMBX_EXPORT KVATPIRDOISTradeDesc : public KVATPIRDLegDesc<KVATPIRDOISTradeDesc, KVATI_IRD_OIS_TRADE_DESC> {
public:
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(uint16_t, fixedBasis)
    KVATP_DESC_ACCESSOR(uint16_t, fixedConvention)
    KVATP_DESC_ACCESSOR(uint8_t, fixedPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, fixedPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(double, fixedRate)
    KVATP_DESC_ACCESSOR(uint16_t, floatingConvention)
    KVATP_DESC_ACCESSOR(const char*, floatingCurrency)
    KVATP_DESC_ACCESSOR(double, floatingNotional)
    KVATP_DESC_ACCESSOR(uint8_t, floatingPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(uint8_t, floatingRollFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingRollFrequencyQty)
    KVATP_DESC_ACCESSOR(const char*, rollDatesHolidayCenters)
    KVATP_DESC_ACCESSOR(uint32_t, rolls)
    KVATP_DESC_ACCESSOR(uint32_t, startDate)
};

class OMBX_EXPORT KVATPIRDFRATradeDesc : public KVATPIRDLegDesc<KVATPIRDFRATradeDesc, KVATI_IRD_FRA_TRADE_DESC> {
public:
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint32_t, calcPeriodDays)
    KVATP_DESC_ACCESSOR(double, fixedRate)
    KVATP_DESC_ACCESSOR(uint32_t, fixingDate)
    KVATP_DESC_ACCESSOR(uint8_t, indexTenor1Unit)
    KVATP_DESC_ACCESSOR(uint16_t, indexTenor1Qty)
    KVATP_DESC_ACCESSOR(uint8_t, indexTenor2Unit)
    KVATP_DESC_ACCESSOR(uint16_t, indexTenor2Qty)
    KVATP_DESC_ACCESSOR(uint32_t, matDate)
    KVATP_DESC_ACCESSOR(uint32_t, matDateTenor)
    KVATP_DESC_ACCESSOR(uint8_t, paymentDateConvention)
    KVATP_DESC_ACCESSOR(uint32_t, valueDate)
    KVATP_DESC_ACCESSOR(uint32_t, valueDateTenor)
};

class OMBX_EXPORT KVATPIRDSWAPTIONTradeDesc
    : public KVATPIRDLegDesc<KVATPIRDSWAPTIONTradeDesc, KVATI_IRD_SWAPTION_TRADE_DESC> {
public:
    // In write order: IRD_FLOATING_CURRENCY goes before IRD_FLOATING_CONVENTION.
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint8_t, breakAtUnit)
    KVATP_DESC_ACCESSOR(uint16_t, breakAtQty)
    KVATP_DESC_ACCESSOR(uint8_t, breakEveryUnit)
    KVATP_DESC_ACCESSOR(uint16_t, breakEveryQty)
    KVATP_DESC_ACCESSOR(uint16_t, calcAgent)
    KVATP_DESC_ACCESSOR(uint16_t, compoundingMethod)
    KVATP_DESC_ACCESSOR(uint32_t, earliestTime)
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(const char*, exerciseHolidayCenters)
    KVATP_DESC_ACCESSOR(const char*, exerciseLocation)
    KVATP_DESC_ACCESSOR(uint32_t, expiryDate)
    uint32_t expiryTime() const { return desc().expiryTime; }
    KVATP_DESC_ACCESSOR(uint16_t, fixedBasis)
    KVATP_DESC_ACCESSOR(uint16_t, fixedConvention)
    KVATP_DESC_ACCESSOR(uint8_t, fixedPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, fixedPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(double, fixedRate)
    KVATP_DESC_ACCESSOR(uint16_t, floatingConvention)
    KVATP_DESC_ACCESSOR(const char*, floatingCurrency)
    KVATP_DESC_ACCESSOR(double, floatingNotional)
    KVATP_DESC_ACCESSOR(uint8_t, floatingPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(uint8_t, floatingRollFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingRollFrequencyQty)
    KVATP_DESC_ACCESSOR(double, notional)
    KVATP_DESC_ACCESSOR(uint8_t, optionStyle)
    KVATP_DESC_ACCESSOR(double, premiumAmount)
    KVATP_DESC_ACCESSOR(double, premiumBasis)
    KVATP_DESC_ACCESSOR(const char*, premiumCpty)
    KVATP_DESC_ACCESSOR(const char*, premiumPayer)
    KVATP_DESC_ACCESSOR(uint32_t, premiumPaymentDate)
    KVATP_DESC_ACCESSOR(const char*, rollDatesHolidayCenters)
    KVATP_DESC_ACCESSOR(uint32_t, rolls)
    KVATP_DESC_ACCESSOR(uint16_t, subType)
    KVATP_DESC_ACCESSOR(uint16_t, deliveryTerms)
    KVATP_DESC_ACCESSOR(const char*, currency)
    KVATP_DESC_ACCESSOR(uint16_t, cashMethod)
    KVATP_DESC_ACCESSOR(uint8_t, paymentOffset)
    KVATP_DESC_ACCESSOR(uint16_t, quotationRate)
    KVATP_DESC_ACCESSOR(const char*, rateSource)
    KVATP_DESC_ACCESSOR(const char*, banks)
    KVATP_DESC_ACCESSOR(uint8_t, valuationOffset)
    KVATP_DESC_ACCESSOR(uint32_t, valuationTime)
    KVATP_DESC_ACCESSOR(double, spreadOverFloating)
    KVATP_DESC_ACCESSOR(uint32_t, startDate)
    KVATP_DESC_ACCESSOR(double, strikePrice)
};

class OMBX_EXPORT KVATPIRDCAPSFLOORSTradeDesc
    : public KVATPIRDLegDesc<KVATPIRDCAPSFLOORSTradeDesc, KVATI_IRD_CAPSFLOORS_TRADE_DESC> {
public:
    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint16_t, basis)
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(uint16_t, floatingConvention)
    KVATP_DESC_ACCESSOR(uint8_t, floatingPaymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingPaymentFrequencyQty)
    KVATP_DESC_ACCESSOR(uint8_t, floatingRateIndexTenorUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingRateIndexTenorQty)
    KVATP_DESC_ACCESSOR(uint8_t, floatingRollFrequencyUnit)
    KVATP_DESC_ACCESSOR(uint16_t, floatingRollFrequencyQty)
    KVATP_DESC_ACCESSOR(double, premiumAmount)
    KVATP_DESC_ACCESSOR(double, premiumBasis)
    KVATP_DESC_ACCESSOR(const char*, premiumCpty)
    KVATP_DESC_ACCESSOR(const char*, premiumPayer)
    KVATP_DESC_ACCESSOR(uint32_t, premiumPaymentDate)
    KVATP_DESC_ACCESSOR(const char*, rollDatesHolidayCenters)
    KVATP_DESC_ACCESSOR(uint32_t, rolls)
    KVATP_DESC_ACCESSOR(double, spreadOverFloating)
    KVATP_DESC_ACCESSOR(uint32_t, startDate)
    KVATP_DESC_ACCESSOR(double, strikePrice)
    KVATP_DESC_ACCESSOR(uint16_t, subType)
};

class OMBX_EXPORT KVATPIRDTradeDesc : public KVATPTableInfoType<KVATPIRDTradeDesc, KVATI_IRD_TRADE_DESC>,
                                      public KVATPIRDFields {
public:
    // Owns a zeroed struct.
    KVATPIRDTradeDesc();
    // Borrows the caller's struct; the product descriptions borrow its product part.
    explicit KVATPIRDTradeDesc(KVATI_IRD_TRADE_DESC& desc);
    // Owns a byte copy; its product descriptions point at the copy's product part.
    KVATPIRDTradeDesc(const KVATPIRDTradeDesc& other);
    ~KVATPIRDTradeDesc() override;

    // The common members, in write order.
    static KVATPMemberTable Table();
    // The members of product type 1 to 5 (no rows for another type).
    static KVATPMemberTable ProductTable(unsigned int productType);

    void serialise(KVATUByteStream& s) const override;
    bool decode(const KVATPField& f) override;
    void clear() override;
    void deepCopyStrings() override;
    void freeStrings() override;

    KVATP_DESC_ACCESSOR(uint16_t, productType)
    KVATP_DESC_ACCESSOR(uint32_t, tradeAttributes)
    KVATP_DESC_ACCESSOR(double, brokerageAmount)
    KVATP_DESC_ACCESSOR(const char*, brokerageCurrency)
    KVATP_DESC_ACCESSOR(uint16_t, contractState)
    KVATP_DESC_ACCESSOR(const char*, counterparty)
    KVATP_DESC_ACCESSOR(const char*, fixedCurrency)
    KVATP_DESC_ACCESSOR(double, fixedNotional)
    KVATP_DESC_ACCESSOR(const char*, fixingDatesHolidayCenters)
    int32_t fixingDatesOffset() const { return desc().fixingDatesOffset; }
    void fixingDateOffset(int32_t v) { desc().fixingDatesOffset = v; }
    KVATP_DESC_ACCESSOR(uint16_t, floatingBasis)
    KVATP_DESC_ACCESSOR(uint16_t, floatingRateIndex)
    KVATP_DESC_ACCESSOR(uint16_t, masterAgreement)
    KVATP_DESC_ACCESSOR(const char*, myEntity)
    KVATP_DESC_ACCESSOR(const char*, paymentDatesHolidayCenters)
    KVATP_DESC_ACCESSOR(uint32_t, paymentDatesOffset)

    // The product descriptions, made on first use; they read and write this
    // description's product part.
    KVATPIRDIRSTradeDesc& irdTradeDesc();
    const KVATPIRDIRSTradeDesc& irsTradeDesc() const;
    KVATPIRDOISTradeDesc& oisTradeDesc();
    const KVATPIRDOISTradeDesc& oisTradeDesc() const;
    KVATPIRDFRATradeDesc& fraTradeDesc();
    const KVATPIRDFRATradeDesc& fraTradeDesc() const;
    KVATPIRDSWAPTIONTradeDesc& swaptionTradeDesc();
    const KVATPIRDSWAPTIONTradeDesc& swaptionTradeDesc() const;
    KVATPIRDCAPSFLOORSTradeDesc& capsfloorsTradeDesc();
    const KVATPIRDCAPSFLOORSTradeDesc& capsfloorsTradeDesc() const;

private:
    template <class Leg, class Part>
    Leg& leg(const KVATPLazyHolder<Leg>& holder, Part KVATI_IRD_PRODUCT_DESC::*part) const;
    // Zeroes the product part (releasing its text copies) once the product
    // type no longer matches the leg decoded.
    void resetProduct(uint16_t newType);

    KVATPLazyHolder<KVATPIRDIRSTradeDesc> m_irs;
    KVATPLazyHolder<KVATPIRDOISTradeDesc> m_ois;
    KVATPLazyHolder<KVATPIRDFRATradeDesc> m_fra;
    KVATPLazyHolder<KVATPIRDSWAPTIONTradeDesc> m_swaption;
    KVATPLazyHolder<KVATPIRDCAPSFLOORSTradeDesc> m_capsFloors;
    uint16_t m_legType = 0;            // product type of the leg decoded, 0 for none
    uint16_t m_copiedProductType = 0;  // product type whose texts are private copies
};
