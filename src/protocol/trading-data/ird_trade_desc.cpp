#include "protocol/trading-data/ird_trade_desc.h"

#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>

namespace {

typedef KVATPIRDFields F;

#define IRD_COMMON(member, id, wire, kind, written) KVATP_MEMBER(KVATI_IRD_TRADE_DESC, member, id, wire, kind, written)

const KVATPMemberField kCommonRows[] = {
    IRD_COMMON(productType, F::IRD_PRODUCT_TYPE, UInt16, U16, Always),
    IRD_COMMON(tradeAttributes, F::IRD_TRADE_ATTRIBUTES, UInt32, U32, Always),
    IRD_COMMON(brokerageAmount, F::IRD_BROKERAGE_AMOUNT, Decimal, Double, Always),
    IRD_COMMON(brokerageCurrency, F::BROKERAGE_CURRENCY, String, Text, WhenSet),
    IRD_COMMON(contractState, F::IRD_CONTRACT_STATE, UInt16, U16, Always),
    IRD_COMMON(counterparty, F::IRD_COUNTERPARTY, String, Text, WhenSet),
    IRD_COMMON(fixedCurrency, F::IRD_FIXED_CURRENCY, String, Text, WhenSet),
    IRD_COMMON(fixedNotional, F::IRD_FIXED_NOTIONAL, Decimal, Double, Always),
    IRD_COMMON(fixingDatesHolidayCenters, F::IRD_FIXING_DATES_HOLIDAY_CENTRES, String, Text, WhenSet),
    KVATP_MEMBER_READ(KVATI_IRD_TRADE_DESC, fixingDatesOffset, F::IRD_FIXING_DATES_OFFSET, Int32, I32, Always,
                      FirstWord),
    IRD_COMMON(floatingBasis, F::IRD_FLOATING_BASIS, UInt16, U16, Always),
    IRD_COMMON(floatingRateIndex, F::IRD_FLOATING_RATE_INDEX, UInt16, U16, Always),
    IRD_COMMON(masterAgreement, F::IRD_MASTER_AGREEMENT, UInt16, U16, Always),
    IRD_COMMON(myEntity, F::IRD_MYENTITY, String, Text, WhenSet),
    IRD_COMMON(paymentDatesHolidayCenters, F::IRD_PAYMENT_DATES_HOLIDAY_CENTERS, String, Text, WhenSet),
    IRD_COMMON(paymentDatesOffset, F::IRD_PAYMENT_DATES_OFFSET, UInt32, U32, Always),
};

#define IRS(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_IRS_TRADE_DESC, member, id, wire, kind, Always)
#define IRS_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_IRS_TRADE_DESC, member, id, String, Text, WhenSet)

const KVATPMemberField kIrsRows[] = {
    IRS_TEXT(bond1, F::IRS_BOND1),
    IRS(bond1Price, F::IRS_BOND1_PRICE, Decimal, Double),
    KVATP_MEMBER_READ(KVATI_IRD_IRS_TRADE_DESC, bond1PriceType, F::IRS_BOND1_PRICE_TYPE, UInt32, U32, Always,
                      FirstWord),
    IRS(bond1Qty, F::IRS_BOND1_QTY, Decimal, Double),
    IRS_TEXT(bond2, F::IRS_BOND2),
    IRS(bond2Price, F::IRS_BOND2_PRICE, Decimal, Double),
    KVATP_MEMBER_READ(KVATI_IRD_IRS_TRADE_DESC, bond2PriceType, F::IRS_BOND2_PRICE_TYPE, UInt32, U32, Always,
                      FirstWord),
    IRS(bond2Qty, F::IRS_BOND2_QTY, Decimal, Double),
    IRS(breakAtUnit, F::IRD_BREAK_AT_UNIT, Byte, U8),
    IRS(breakAtQty, F::IRD_BREAK_AT_QUANTITY, UInt16, U16),
    IRS(breakEveryUnit, F::IRD_BREAK_EVERY_UNIT, Byte, U8),
    IRS(breakEveryQty, F::IRD_BREAK_EVERY_QUANTITY, UInt16, U16),
    IRS(compoundingMethod, F::IRD_COMPOUNDING_METHOD, UInt16, U16),
    IRS(compoundingFrequency, F::IRD_COMPOUNDING_FREQUENCY, UInt16, U16),
    IRS(endDate, F::IRD_END_DATE, UInt32, U32),
    IRS(firstFixingRate, F::IRS_FIRST_FIXING_RATE, Decimal, Double),
    IRS(fixedBasis, F::IRD_FIXED_BASIS, UInt16, U16),
    IRS(fixedConvention, F::IRD_FIXED_CONVENTION, UInt16, U16),
    IRS(fixedPaymentFrequencyUnit, F::IRD_FIXED_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    IRS(fixedPaymentFrequencyQty, F::IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    IRS(fixedRate, F::IRD_FIXED_RATE, Decimal, Double),
    IRS(floatingConvention, F::IRD_FLOATING_CONVENTION, UInt16, U16),
    IRS_TEXT(floatingCurrency, F::IRD_FLOATING_CURRENCY),
    IRS(floatingNotional, F::IRD_FLOATING_NOTIONAL, Decimal, Double),
    IRS(floatingPaymentFrequencyUnit, F::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    IRS(floatingPaymentFrequencyQty, F::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    IRS(floatingRollFrequencyUnit, F::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    IRS(floatingRollFrequencyQty, F::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    IRS_TEXT(rollDatesHolidayCenters, F::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    IRS(rolls, F::IRD_ROLLS, UInt32, U32),
    IRS(spreadOverFloating, F::IRD_SPREAD_OVER_FLOATING, Decimal, Double),
    IRS(startDate, F::IRD_START_DATE, UInt32, U32),
    IRS(swapSpread, F::IRS_SWAP_SPREAD, Decimal, Double),
    IRS(stubInterpolationStartUnit, F::FRA_INDEX_TENOR1_UNIT, Byte, U8),
    IRS(stubInterpolationStartQty, F::FRA_INDEX_TENOR1_QUANTITY, UInt16, U16),
    IRS(stubInterpolationEndUnit, F::FRA_INDEX_TENOR2_UNIT, Byte, U8),
    IRS(stubInterpolationEndQty, F::FRA_INDEX_TENOR2_QUANTITY, UInt16, U16),
};

#define OIS(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_OIS_TRADE_DESC, member, id, wire, kind, Always)
#define OIS_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_OIS_TRADE_DESC, member, id, String, Text, WhenSet)

const KVATPMemberField kOisRows[] = {
    OIS(endDate, F::IRD_END_DATE, UInt32, U32),
    OIS(fixedBasis, F::IRD_FIXED_BASIS, UInt16, U16),
    OIS(fixedConvention, F::IRD_FIXED_CONVENTION, UInt16, U16),
    OIS(fixedPaymentFrequencyUnit, F::IRD_FIXED_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    OIS(fixedPaymentFrequencyQty, F::IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    OIS(fixedRate, F::IRD_FIXED_RATE, Decimal, Double),
    OIS(floatingConvention, F::IRD_FLOATING_CONVENTION, UInt16, U16),
    OIS_TEXT(floatingCurrency, F::IRD_FLOATING_CURRENCY),
    OIS(floatingNotional, F::IRD_FLOATING_NOTIONAL, Decimal, Double),
    OIS(floatingPaymentFrequencyUnit, F::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    OIS(floatingPaymentFrequencyQty, F::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    OIS(floatingRollFrequencyUnit, F::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    OIS(floatingRollFrequencyQty, F::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    OIS_TEXT(rollDatesHolidayCenters, F::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    OIS(rolls, F::IRD_ROLLS, UInt32, U32),
    OIS(startDate, F::IRD_START_DATE, UInt32, U32),
};

#define FRA(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_FRA_TRADE_DESC, member, id, wire, kind, Always)

const KVATPMemberField kFraRows[] = {
    FRA(calcPeriodDays, F::FRA_CALC_PERIOD_DAYS, UInt32, U32),
    FRA(fixedRate, F::IRD_FIXED_RATE, Decimal, Double),
    FRA(fixingDate, F::FRA_FIXING_DATE, UInt32, U32),
    FRA(indexTenor1Unit, F::FRA_INDEX_TENOR1_UNIT, Byte, U8),
    FRA(indexTenor1Qty, F::FRA_INDEX_TENOR1_QUANTITY, UInt16, U16),
    FRA(indexTenor2Unit, F::FRA_INDEX_TENOR2_UNIT, Byte, U8),
    FRA(indexTenor2Qty, F::FRA_INDEX_TENOR2_QUANTITY, UInt16, U16),
    FRA(matDate, F::FRA_MAT_DATE, UInt32, U32),
    FRA(matDateTenor, F::FRA_MAT_DATE_TENOR, UInt32, U32),
    FRA(paymentDateConvention, F::FRA_PAYMENT_DATE_CONVENTION, Byte, U8),
    FRA(valueDate, F::FRA_VALUE_DATE, UInt32, U32),
    FRA(valueDateTenor, F::FRA_VALUE_DATE_TENOR, UInt32, U32),
};

#define SWN(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_SWAPTION_TRADE_DESC, member, id, wire, kind, Always)
#define SWN_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_SWAPTION_TRADE_DESC, member, id, String, Text, WhenSet)

const KVATPMemberField kSwaptionRows[] = {
    SWN(breakAtUnit, F::IRD_BREAK_AT_UNIT, Byte, U8),
    SWN(breakAtQty, F::IRD_BREAK_AT_QUANTITY, UInt16, U16),
    SWN(breakEveryUnit, F::IRD_BREAK_EVERY_UNIT, Byte, U8),
    SWN(breakEveryQty, F::IRD_BREAK_EVERY_QUANTITY, UInt16, U16),
    SWN(calcAgent, F::SWAPTION_CALC_AGENT, UInt16, U16),
    SWN(compoundingMethod, F::IRD_COMPOUNDING_METHOD, UInt16, U16),
    SWN(compoundingFrequency, F::IRD_COMPOUNDING_FREQUENCY, UInt16, U16),
    SWN(earliestTime, F::SWAPTION_EARLIST_TIME, UInt32, U32),
    SWN(endDate, F::IRD_END_DATE, UInt32, U32),
    SWN_TEXT(exerciseHolidayCenters, F::SWAPTION_EXERCISE_HOLIDAY_CENTERS),
    SWN_TEXT(exerciseLocation, F::SWAPTION_EXERCISE_LOCATION),
    SWN(expiryDate, F::IRD_EXPIRY_DATE, UInt32, U32),
    SWN(expiryTime, F::SWAPTION_EXPIRY_TIME, UInt32, U32),
    SWN(fixedBasis, F::IRD_FIXED_BASIS, UInt16, U16),
    SWN(fixedConvention, F::IRD_FIXED_CONVENTION, UInt16, U16),
    SWN(fixedPaymentFrequencyUnit, F::IRD_FIXED_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    SWN(fixedPaymentFrequencyQty, F::IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    SWN(fixedRate, F::IRD_FIXED_RATE, Decimal, Double),
    SWN_TEXT(floatingCurrency, F::IRD_FLOATING_CURRENCY),
    SWN(floatingConvention, F::IRD_FLOATING_CONVENTION, UInt16, U16),
    SWN(floatingNotional, F::IRD_FLOATING_NOTIONAL, Decimal, Double),
    SWN(floatingPaymentFrequencyUnit, F::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    SWN(floatingPaymentFrequencyQty, F::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    SWN(floatingRollFrequencyUnit, F::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    SWN(floatingRollFrequencyQty, F::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    SWN(notional, F::SWAPTION_NOTIONAL, Decimal, Double),
    SWN(optionStyle, F::FX_EXERCISE_STYLE, Byte, U8),
    SWN(premiumAmount, F::IRD_PREMIUM_AMOUNT, Decimal, Double),
    SWN(premiumBasis, F::IRD_PREMIUM_BASIS, Decimal, Double),
    SWN_TEXT(premiumCpty, F::IRD_PREMIUM_CPTY),
    SWN_TEXT(premiumPayer, F::IRD_PREMIUM_PAYER),
    SWN(premiumPaymentDate, F::IRD_PREMIUM_PAYMENT_DATE, UInt32, U32),
    SWN_TEXT(rollDatesHolidayCenters, F::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    SWN(rolls, F::IRD_ROLLS, UInt32, U32),
    SWN(subType, F::IRD_SUB_TYPE, UInt16, U16),
    SWN(deliveryTerms, F::DELIVERY_TERMS, UInt16, U16),
    SWN_TEXT(currency, F::SWAPTION_SETTLEMENT_CURRENCY),
    SWN(cashMethod, F::SWAPTION_SETTLEMENT_CASH_METHOD, UInt16, U16),
    SWN(paymentOffset, F::SWAPTION_SETTLEMENT_PAYMENT_OFFSET, Byte, U8),
    SWN(quotationRate, F::SWAPTION_SETTLEMENT_QUOTATION_RATE, UInt16, U16),
    SWN_TEXT(rateSource, F::SWAPTION_SETTLEMENT_RATE_SOURCE),
    SWN_TEXT(banks, F::SWAPTION_SETTLEMENT_BANKS),
    SWN(valuationOffset, F::SWAPTION_SETTLEMENT_VALUATION_OFFSET, Byte, U8),
    SWN(valuationTime, F::SWAPTION_SETTLEMENT_VALUATION_TIME, UInt32, U32),
    SWN(spreadOverFloating, F::IRD_SPREAD_OVER_FLOATING, Decimal, Double),
    SWN(startDate, F::IRD_START_DATE, UInt32, U32),
    SWN(strikePrice, F::IRD_STRIKE_PRICE, Decimal, Double),
};

#define CAPS(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_CAPSFLOORS_TRADE_DESC, member, id, wire, kind, Always)
#define CAPS_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_CAPSFLOORS_TRADE_DESC, member, id, String, Text, WhenSet)

const KVATPMemberField kCapsFloorsRows[] = {
    CAPS(basis, F::CAPSFLOORS_BASIS, UInt16, U16),
    CAPS(endDate, F::IRD_END_DATE, UInt32, U32),
    CAPS(floatingConvention, F::IRD_FLOATING_CONVENTION, UInt16, U16),
    CAPS(floatingPaymentFrequencyUnit, F::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    CAPS(floatingPaymentFrequencyQty, F::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    CAPS(floatingRateIndexTenorUnit, F::CAPSFLOORS_FLOATING_RATE_INDEX_TENOR_UNIT, Byte, U8),
    CAPS(floatingRateIndexTenorQty, F::CAPSFLOORS_FLOATING_RATE_INDEX_TENOR_QUANTITY, UInt16, U16),
    CAPS(floatingRollFrequencyUnit, F::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    CAPS(floatingRollFrequencyQty, F::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    CAPS(premiumAmount, F::IRD_PREMIUM_AMOUNT, Decimal, Double),
    CAPS(premiumBasis, F::IRD_PREMIUM_BASIS, Decimal, Double),
    CAPS_TEXT(premiumCpty, F::IRD_PREMIUM_CPTY),
    CAPS_TEXT(premiumPayer, F::IRD_PREMIUM_PAYER),
    CAPS(premiumPaymentDate, F::IRD_PREMIUM_PAYMENT_DATE, UInt32, U32),
    CAPS_TEXT(rollDatesHolidayCenters, F::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    CAPS(rolls, F::IRD_ROLLS, UInt32, U32),
    CAPS(spreadOverFloating, F::IRD_SPREAD_OVER_FLOATING, Decimal, Double),
    CAPS(startDate, F::IRD_START_DATE, UInt32, U32),
    CAPS(strikePrice, F::IRD_STRIKE_PRICE, Decimal, Double),
    CAPS(subType, F::IRD_SUB_TYPE, UInt16, U16),
};

bool IsProductType(unsigned int type) { return type >= 1 && type <= 5; }

// Texts that are not readable read as "", as every IRD text does.
const char kNoText[] = "";

}  // namespace

KVATPMemberTable KVATPIRDIRSTradeDesc::Table() { return KVATPTableOf(kIrsRows); }
KVATPMemberTable KVATPIRDOISTradeDesc::Table() { return KVATPTableOf(kOisRows); }
KVATPMemberTable KVATPIRDFRATradeDesc::Table() { return KVATPTableOf(kFraRows); }
KVATPMemberTable KVATPIRDSWAPTIONTradeDesc::Table() { return KVATPTableOf(kSwaptionRows); }
KVATPMemberTable KVATPIRDCAPSFLOORSTradeDesc::Table() { return KVATPTableOf(kCapsFloorsRows); }

// ---------------------------------------------------------------- the IRD trade

KVATPIRDTradeDesc::KVATPIRDTradeDesc() : KVATPTableInfoType(KVATI_ORDER_INFO_IRD_TRADE) {}

KVATPIRDTradeDesc::KVATPIRDTradeDesc(KVATI_IRD_TRADE_DESC& desc) : KVATPTableInfoType(KVATI_ORDER_INFO_IRD_TRADE, desc)
{
}

KVATPIRDTradeDesc::KVATPIRDTradeDesc(const KVATPIRDTradeDesc& other) : KVATPTableInfoType(other), KVATPIRDFields() {}

KVATPIRDTradeDesc::~KVATPIRDTradeDesc() { freeStrings(); }

KVATPMemberTable KVATPIRDTradeDesc::Table() { return KVATPTableOf(kCommonRows); }

KVATPMemberTable KVATPIRDTradeDesc::ProductTable(unsigned int productType)
{
    switch (productType) {
    case 1: return KVATPIRDIRSTradeDesc::Table();
    case 2: return KVATPIRDOISTradeDesc::Table();
    case 3: return KVATPIRDFRATradeDesc::Table();
    case 4: return KVATPIRDSWAPTIONTradeDesc::Table();
    case 5: return KVATPIRDCAPSFLOORSTradeDesc::Table();
    default: return KVATPMemberTable{nullptr, 0};
    }
}

void KVATPIRDTradeDesc::serialise(KVATUByteStream& s) const
{
    const KVATI_IRD_TRADE_DESC* d = m_desc.get();
    if (d == nullptr || !IsProductType(d->productType))
        return;
    KVATUByteStream leg;
    KVATPPackMembers(leg, &d->product, ProductTable(d->productType));
    KVATUByteStream details;
    KVATPPackMembers(details, d, Table());
    KVATPField(IRD_TRADE_LEG, leg, KVATUField::NotCompressed) >> details;
    KVATPField(IRD_TRADE_DETAILS, details, KVATUField::NotCompressed) >> s;
}

void KVATPIRDTradeDesc::resetProduct(uint16_t newType)
{
    KVATI_IRD_TRADE_DESC& d = getStruct();
    if (m_stringsCopied) {
        // Decoding keeps the texts of a copied description copies too.
        KVATPFreeMemberTexts(&d.product, ProductTable(m_copiedProductType));
        m_copiedProductType = newType;
    }
    std::memset(&d.product, 0, sizeof d.product);
    m_legType = 0;
}

bool KVATPIRDTradeDesc::decode(const KVATPField& f)
{
    if (f.Id() != IRD_TRADE_DETAILS || f.Type() != KVATUField::ByteStream)
        return false;
    KVATI_IRD_TRADE_DESC& d = getStruct();
    bool result = true;
    const bool list = KVATPForEachListField(f, m_kept, [&](const KVATPField& g) {
        if (g.Id() == IRD_TRADE_LEG) {
            if (!IsProductType(d.productType) || g.Type() != KVATUField::ByteStream) {
                result = false;
                return;
            }
            result = KVATPDecodeNestedMembers(g, &d.product, ProductTable(d.productType), m_kept, kNoText,
                                              m_stringsCopied);
            m_legType = d.productType;
            return;
        }
        const uint16_t before = d.productType;
        if (!KVATPDecodeMember(g, &d, Table(), kNoText, m_stringsCopied)) {
            result = false;
            return;
        }
        // A product part read by one layout is never read by another.
        const bool changed = d.productType != before;
        if (changed && (m_legType != 0 || (m_stringsCopied && m_copiedProductType != d.productType))) {
            if (m_legType != 0)
                result = false;
            resetProduct(d.productType);
        }
    });
    return list && result;
}

void KVATPIRDTradeDesc::clear()
{
    freeStrings();
    m_kept.clear();
    if (m_desc.get() != nullptr) {
        irdTradeDesc().clear();
        oisTradeDesc().clear();
        fraTradeDesc().clear();
        swaptionTradeDesc().clear();
        capsfloorsTradeDesc().clear();
        m_desc.zero();
    }
    m_legType = 0;
}

void KVATPIRDTradeDesc::deepCopyStrings()
{
    KVATI_IRD_TRADE_DESC* d = m_desc.get();
    if (m_stringsCopied || d == nullptr)
        return;
    const uint16_t type = IsProductType(d->productType) ? d->productType : 0;
    KVATPCopyMemberTexts(d, Table());
    try {
        KVATPCopyMemberTexts(&d->product, ProductTable(type));
    } catch (...) {
        KVATPFreeMemberTexts(d, Table());
        throw;
    }
    m_copiedProductType = type;
    m_stringsCopied = true;
}

void KVATPIRDTradeDesc::freeStrings()
{
    KVATI_IRD_TRADE_DESC* d = m_desc.get();
    if (!m_stringsCopied || d == nullptr)
        return;
    KVATPFreeMemberTexts(d, Table());
    KVATPFreeMemberTexts(&d->product, ProductTable(m_copiedProductType));
    m_copiedProductType = 0;
    m_stringsCopied = false;
}

template <class Leg, class Part>
Leg& KVATPIRDTradeDesc::leg(const KVATPLazyHolder<Leg>& holder, Part KVATI_IRD_PRODUCT_DESC::*part) const
{
    if (holder.peek() == nullptr)
        holder.get().bind(desc().product.*part);
    return holder.get();
}

KVATPIRDIRSTradeDesc& KVATPIRDTradeDesc::irdTradeDesc() { return leg(m_irs, &KVATI_IRD_PRODUCT_DESC::irs); }
const KVATPIRDIRSTradeDesc& KVATPIRDTradeDesc::irsTradeDesc() const
{
    return leg(m_irs, &KVATI_IRD_PRODUCT_DESC::irs);
}
KVATPIRDOISTradeDesc& KVATPIRDTradeDesc::oisTradeDesc() { return leg(m_ois, &KVATI_IRD_PRODUCT_DESC::ois); }
const KVATPIRDOISTradeDesc& KVATPIRDTradeDesc::oisTradeDesc() const
{
    return leg(m_ois, &KVATI_IRD_PRODUCT_DESC::ois);
}
KVATPIRDFRATradeDesc& KVATPIRDTradeDesc::fraTradeDesc() { return leg(m_fra, &KVATI_IRD_PRODUCT_DESC::fra); }
const KVATPIRDFRATradeDesc& KVATPIRDTradeDesc::fraTradeDesc() const
{
    return leg(m_fra, &KVATI_IRD_PRODUCT_DESC::fra);
}
KVATPIRDSWAPTIONTradeDesc& KVATPIRDTradeDesc::swaptionTradeDesc()
{
    return leg(m_swaption, &KVATI_IRD_PRODUCT_DESC::swaption);
}
const KVATPIRDSWAPTIONTradeDesc& KVATPIRDTradeDesc::swaptionTradeDesc() const
{
    return leg(m_swaption, &KVATI_IRD_PRODUCT_DESC::swaption);
}
KVATPIRDCAPSFLOORSTradeDesc& KVATPIRDTradeDesc::capsfloorsTradeDesc()
{
    return leg(m_capsFloors, &KVATI_IRD_PRODUCT_DESC::capsFloors);
}
const KVATPIRDCAPSFLOORSTradeDesc& KVATPIRDTradeDesc::capsfloorsTradeDesc() const
{
    return leg(m_capsFloors, &KVATI_IRD_PRODUCT_DESC::capsFloors);
}
