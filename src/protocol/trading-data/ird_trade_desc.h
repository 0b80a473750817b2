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
#include "protocol/core/field_ids.h"
#include "protocol/trading-data/order_info_type.h"

#include <cstdint>

// Field ids of the IRD descriptions.
struct OMBX_EXPORT KVATPIRDFields : public KVATPFieldIds {
    // How some of its fields travel: IRD_FIXING_DATES_OFFSET: sent as Int32.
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
