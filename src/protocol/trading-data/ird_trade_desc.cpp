/*
 * Converts IRD trade structs to nested wire fields and back, driven by tables that tie each struct
 * member to a field id, a wire type and an in-memory kind. Common members and the product part
 * have separate tables, and a product type from 1 to 5 picks the product table. serialise puts the
 * product leg at the end of the details list, and decode relies on that order, since it cannot
 * read a leg before the type is known. m_legType remembers the layout a leg was decoded with,
 * m_copiedProductType the layout by which copied texts are freed.
 */
#include "protocol/trading-data/ird_trade_desc.h"

#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>

namespace {

// Fixes the struct name for the rows below. `wire` names the type on the stream and `kind` the
// form in memory, and the two names can differ, as in Decimal with Double or String with Text.
#define IRD_COMMON(member, id, wire, kind, written) KVATP_MEMBER(KVATI_IRD_TRADE_DESC, member, id, wire, kind, written)

// Members shared by the five products. The texts are marked WhenSet and the numbers Always.
// productType must stay in this table: decode takes it from here and needs it to choose the layout
// of the leg.
const KVATPMemberField kCommonRows[] = {
    IRD_COMMON(productType, KVATPIRDFields::IRD_PRODUCT_TYPE, UInt16, U16, Always),
    IRD_COMMON(tradeAttributes, KVATPIRDFields::IRD_TRADE_ATTRIBUTES, UInt32, U32, Always),
    IRD_COMMON(brokerageAmount, KVATPIRDFields::IRD_BROKERAGE_AMOUNT, Decimal, Double, Always),
    IRD_COMMON(brokerageCurrency, KVATPIRDFields::BROKERAGE_CURRENCY, String, Text, WhenSet),
    IRD_COMMON(contractState, KVATPIRDFields::IRD_CONTRACT_STATE, UInt16, U16, Always),
    IRD_COMMON(counterparty, KVATPIRDFields::IRD_COUNTERPARTY, String, Text, WhenSet),
    IRD_COMMON(fixedCurrency, KVATPIRDFields::IRD_FIXED_CURRENCY, String, Text, WhenSet),
    IRD_COMMON(fixedNotional, KVATPIRDFields::IRD_FIXED_NOTIONAL, Decimal, Double, Always),
    IRD_COMMON(fixingDatesHolidayCenters, KVATPIRDFields::IRD_FIXING_DATES_HOLIDAY_CENTRES, String, Text, WhenSet),
    KVATP_MEMBER_READ(KVATI_IRD_TRADE_DESC, fixingDatesOffset, KVATPIRDFields::IRD_FIXING_DATES_OFFSET, Int32, I32,
                      Always, FirstWord),
    IRD_COMMON(floatingBasis, KVATPIRDFields::IRD_FLOATING_BASIS, UInt16, U16, Always),
    IRD_COMMON(floatingRateIndex, KVATPIRDFields::IRD_FLOATING_RATE_INDEX, UInt16, U16, Always),
    IRD_COMMON(masterAgreement, KVATPIRDFields::IRD_MASTER_AGREEMENT, UInt16, U16, Always),
    IRD_COMMON(myEntity, KVATPIRDFields::IRD_MYENTITY, String, Text, WhenSet),
    IRD_COMMON(paymentDatesHolidayCenters, KVATPIRDFields::IRD_PAYMENT_DATES_HOLIDAY_CENTERS, String, Text, WhenSet),
    IRD_COMMON(paymentDatesOffset, KVATPIRDFields::IRD_PAYMENT_DATES_OFFSET, UInt32, U32, Always),
};

// Numeric rows of the IRS part, with Always built in so that a row states only its types.
#define IRS(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_IRS_TRADE_DESC, member, id, wire, kind, Always)
// Text rows differ only in member and id; wire type, kind and the WhenSet rule are fixed together
// here.
#define IRS_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_IRS_TRADE_DESC, member, id, String, Text, WhenSet)

// Periods are held as pairs of a Byte unit and a UInt16 quantity, so a new period needs two rows.
// The stubInterpolation members travel under the FRA_INDEX_TENOR ids that kFraRows uses too. This
// causes no clash, because a leg is read with one product table only.
const KVATPMemberField kIrsRows[] = {
    IRS_TEXT(bond1, KVATPIRDFields::IRS_BOND1),
    IRS(bond1Price, KVATPIRDFields::IRS_BOND1_PRICE, Decimal, Double),
    KVATP_MEMBER_READ(KVATI_IRD_IRS_TRADE_DESC, bond1PriceType, KVATPIRDFields::IRS_BOND1_PRICE_TYPE, UInt32, U32,
                      Always, FirstWord),
    IRS(bond1Qty, KVATPIRDFields::IRS_BOND1_QTY, Decimal, Double),
    IRS_TEXT(bond2, KVATPIRDFields::IRS_BOND2),
    IRS(bond2Price, KVATPIRDFields::IRS_BOND2_PRICE, Decimal, Double),
    KVATP_MEMBER_READ(KVATI_IRD_IRS_TRADE_DESC, bond2PriceType, KVATPIRDFields::IRS_BOND2_PRICE_TYPE, UInt32, U32,
                      Always, FirstWord),
    IRS(bond2Qty, KVATPIRDFields::IRS_BOND2_QTY, Decimal, Double),
    IRS(breakAtUnit, KVATPIRDFields::IRD_BREAK_AT_UNIT, Byte, U8),
    IRS(breakAtQty, KVATPIRDFields::IRD_BREAK_AT_QUANTITY, UInt16, U16),
    IRS(breakEveryUnit, KVATPIRDFields::IRD_BREAK_EVERY_UNIT, Byte, U8),
    IRS(breakEveryQty, KVATPIRDFields::IRD_BREAK_EVERY_QUANTITY, UInt16, U16),
    IRS(compoundingMethod, KVATPIRDFields::IRD_COMPOUNDING_METHOD, UInt16, U16),
    IRS(compoundingFrequency, KVATPIRDFields::IRD_COMPOUNDING_FREQUENCY, UInt16, U16),
    IRS(endDate, KVATPIRDFields::IRD_END_DATE, UInt32, U32),
    IRS(firstFixingRate, KVATPIRDFields::IRS_FIRST_FIXING_RATE, Decimal, Double),
    IRS(fixedBasis, KVATPIRDFields::IRD_FIXED_BASIS, UInt16, U16),
    IRS(fixedConvention, KVATPIRDFields::IRD_FIXED_CONVENTION, UInt16, U16),
    IRS(fixedPaymentFrequencyUnit, KVATPIRDFields::IRD_FIXED_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    IRS(fixedPaymentFrequencyQty, KVATPIRDFields::IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    IRS(fixedRate, KVATPIRDFields::IRD_FIXED_RATE, Decimal, Double),
    IRS(floatingConvention, KVATPIRDFields::IRD_FLOATING_CONVENTION, UInt16, U16),
    IRS_TEXT(floatingCurrency, KVATPIRDFields::IRD_FLOATING_CURRENCY),
    IRS(floatingNotional, KVATPIRDFields::IRD_FLOATING_NOTIONAL, Decimal, Double),
    IRS(floatingPaymentFrequencyUnit, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    IRS(floatingPaymentFrequencyQty, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    IRS(floatingRollFrequencyUnit, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    IRS(floatingRollFrequencyQty, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    IRS_TEXT(rollDatesHolidayCenters, KVATPIRDFields::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    IRS(rolls, KVATPIRDFields::IRD_ROLLS, UInt32, U32),
    IRS(spreadOverFloating, KVATPIRDFields::IRD_SPREAD_OVER_FLOATING, Decimal, Double),
    IRS(startDate, KVATPIRDFields::IRD_START_DATE, UInt32, U32),
    IRS(swapSpread, KVATPIRDFields::IRS_SWAP_SPREAD, Decimal, Double),
    IRS(stubInterpolationStartUnit, KVATPIRDFields::FRA_INDEX_TENOR1_UNIT, Byte, U8),
    IRS(stubInterpolationStartQty, KVATPIRDFields::FRA_INDEX_TENOR1_QUANTITY, UInt16, U16),
    IRS(stubInterpolationEndUnit, KVATPIRDFields::FRA_INDEX_TENOR2_UNIT, Byte, U8),
    IRS(stubInterpolationEndQty, KVATPIRDFields::FRA_INDEX_TENOR2_QUANTITY, UInt16, U16),
};

// The same shape as the IRS macros, but naming the OIS struct. Rows cannot be shared between the
// two tables even where member and id agree, because each row refers to a member of one particular
// struct.
#define OIS(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_OIS_TRADE_DESC, member, id, wire, kind, Always)
#define OIS_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_OIS_TRADE_DESC, member, id, String, Text, WhenSet)

// Each id here also occurs in kIrsRows, so the fields of a leg do not show by themselves which of
// the two products they belong to. Only productType decides that, which is why decode refuses a
// leg while the type is unknown.
const KVATPMemberField kOisRows[] = {
    OIS(endDate, KVATPIRDFields::IRD_END_DATE, UInt32, U32),
    OIS(fixedBasis, KVATPIRDFields::IRD_FIXED_BASIS, UInt16, U16),
    OIS(fixedConvention, KVATPIRDFields::IRD_FIXED_CONVENTION, UInt16, U16),
    OIS(fixedPaymentFrequencyUnit, KVATPIRDFields::IRD_FIXED_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    OIS(fixedPaymentFrequencyQty, KVATPIRDFields::IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    OIS(fixedRate, KVATPIRDFields::IRD_FIXED_RATE, Decimal, Double),
    OIS(floatingConvention, KVATPIRDFields::IRD_FLOATING_CONVENTION, UInt16, U16),
    OIS_TEXT(floatingCurrency, KVATPIRDFields::IRD_FLOATING_CURRENCY),
    OIS(floatingNotional, KVATPIRDFields::IRD_FLOATING_NOTIONAL, Decimal, Double),
    OIS(floatingPaymentFrequencyUnit, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    OIS(floatingPaymentFrequencyQty, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    OIS(floatingRollFrequencyUnit, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    OIS(floatingRollFrequencyQty, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    OIS_TEXT(rollDatesHolidayCenters, KVATPIRDFields::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    OIS(rolls, KVATPIRDFields::IRD_ROLLS, UInt32, U32),
    OIS(startDate, KVATPIRDFields::IRD_START_DATE, UInt32, U32),
};

// There is no text variant for this struct: none of its rows is a text, so for product type 3 the
// product part has nothing to copy or free.
#define FRA(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_FRA_TRADE_DESC, member, id, wire, kind, Always)

// fixedRate shares its id with the IRS, OIS and swaption tables, and the index tenor ids recur in
// the IRS table. The remaining ids appear only here.
const KVATPMemberField kFraRows[] = {
    FRA(calcPeriodDays, KVATPIRDFields::FRA_CALC_PERIOD_DAYS, UInt32, U32),
    FRA(fixedRate, KVATPIRDFields::IRD_FIXED_RATE, Decimal, Double),
    FRA(fixingDate, KVATPIRDFields::FRA_FIXING_DATE, UInt32, U32),
    FRA(indexTenor1Unit, KVATPIRDFields::FRA_INDEX_TENOR1_UNIT, Byte, U8),
    FRA(indexTenor1Qty, KVATPIRDFields::FRA_INDEX_TENOR1_QUANTITY, UInt16, U16),
    FRA(indexTenor2Unit, KVATPIRDFields::FRA_INDEX_TENOR2_UNIT, Byte, U8),
    FRA(indexTenor2Qty, KVATPIRDFields::FRA_INDEX_TENOR2_QUANTITY, UInt16, U16),
    FRA(matDate, KVATPIRDFields::FRA_MAT_DATE, UInt32, U32),
    FRA(matDateTenor, KVATPIRDFields::FRA_MAT_DATE_TENOR, UInt32, U32),
    FRA(paymentDateConvention, KVATPIRDFields::FRA_PAYMENT_DATE_CONVENTION, Byte, U8),
    FRA(valueDate, KVATPIRDFields::FRA_VALUE_DATE, UInt32, U32),
    FRA(valueDateTenor, KVATPIRDFields::FRA_VALUE_DATE_TENOR, UInt32, U32),
};

// Numeric rows of the swaption part, again with Always built in.
#define SWN(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_SWAPTION_TRADE_DESC, member, id, wire, kind, Always)
// Texts of the swaption part. Rows made with this macro are the ones deepCopyStrings and
// freeStrings are concerned with for product type 4, so a new text member needs one to get a copy
// of its own.
#define SWN_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_SWAPTION_TRADE_DESC, member, id, String, Text, WhenSet)

// Some member names say less than their ids: `currency`, `cashMethod`, `rateSource` and `banks`
// carry SWAPTION_SETTLEMENT ids, while floatingCurrency is a separate field. `notional` likewise
// has its own id beside floatingNotional. paymentOffset and valuationOffset are single bytes here,
// whereas the common paymentDatesOffset is a UInt32.
const KVATPMemberField kSwaptionRows[] = {
    SWN(breakAtUnit, KVATPIRDFields::IRD_BREAK_AT_UNIT, Byte, U8),
    SWN(breakAtQty, KVATPIRDFields::IRD_BREAK_AT_QUANTITY, UInt16, U16),
    SWN(breakEveryUnit, KVATPIRDFields::IRD_BREAK_EVERY_UNIT, Byte, U8),
    SWN(breakEveryQty, KVATPIRDFields::IRD_BREAK_EVERY_QUANTITY, UInt16, U16),
    SWN(calcAgent, KVATPIRDFields::SWAPTION_CALC_AGENT, UInt16, U16),
    SWN(compoundingMethod, KVATPIRDFields::IRD_COMPOUNDING_METHOD, UInt16, U16),
    SWN(compoundingFrequency, KVATPIRDFields::IRD_COMPOUNDING_FREQUENCY, UInt16, U16),
    SWN(earliestTime, KVATPIRDFields::SWAPTION_EARLIST_TIME, UInt32, U32),
    SWN(endDate, KVATPIRDFields::IRD_END_DATE, UInt32, U32),
    SWN_TEXT(exerciseHolidayCenters, KVATPIRDFields::SWAPTION_EXERCISE_HOLIDAY_CENTERS),
    SWN_TEXT(exerciseLocation, KVATPIRDFields::SWAPTION_EXERCISE_LOCATION),
    SWN(expiryDate, KVATPIRDFields::IRD_EXPIRY_DATE, UInt32, U32),
    SWN(expiryTime, KVATPIRDFields::SWAPTION_EXPIRY_TIME, UInt32, U32),
    SWN(fixedBasis, KVATPIRDFields::IRD_FIXED_BASIS, UInt16, U16),
    SWN(fixedConvention, KVATPIRDFields::IRD_FIXED_CONVENTION, UInt16, U16),
    SWN(fixedPaymentFrequencyUnit, KVATPIRDFields::IRD_FIXED_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    SWN(fixedPaymentFrequencyQty, KVATPIRDFields::IRD_FIXED_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    SWN(fixedRate, KVATPIRDFields::IRD_FIXED_RATE, Decimal, Double),
    SWN_TEXT(floatingCurrency, KVATPIRDFields::IRD_FLOATING_CURRENCY),
    SWN(floatingConvention, KVATPIRDFields::IRD_FLOATING_CONVENTION, UInt16, U16),
    SWN(floatingNotional, KVATPIRDFields::IRD_FLOATING_NOTIONAL, Decimal, Double),
    SWN(floatingPaymentFrequencyUnit, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    SWN(floatingPaymentFrequencyQty, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    SWN(floatingRollFrequencyUnit, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    SWN(floatingRollFrequencyQty, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    SWN(notional, KVATPIRDFields::SWAPTION_NOTIONAL, Decimal, Double),
    SWN(optionStyle, KVATPIRDFields::FX_EXERCISE_STYLE, Byte, U8),
    SWN(premiumAmount, KVATPIRDFields::IRD_PREMIUM_AMOUNT, Decimal, Double),
    SWN(premiumBasis, KVATPIRDFields::IRD_PREMIUM_BASIS, Decimal, Double),
    SWN_TEXT(premiumCpty, KVATPIRDFields::IRD_PREMIUM_CPTY),
    SWN_TEXT(premiumPayer, KVATPIRDFields::IRD_PREMIUM_PAYER),
    SWN(premiumPaymentDate, KVATPIRDFields::IRD_PREMIUM_PAYMENT_DATE, UInt32, U32),
    SWN_TEXT(rollDatesHolidayCenters, KVATPIRDFields::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    SWN(rolls, KVATPIRDFields::IRD_ROLLS, UInt32, U32),
    SWN(subType, KVATPIRDFields::IRD_SUB_TYPE, UInt16, U16),
    SWN(deliveryTerms, KVATPIRDFields::DELIVERY_TERMS, UInt16, U16),
    SWN_TEXT(currency, KVATPIRDFields::SWAPTION_SETTLEMENT_CURRENCY),
    SWN(cashMethod, KVATPIRDFields::SWAPTION_SETTLEMENT_CASH_METHOD, UInt16, U16),
    SWN(paymentOffset, KVATPIRDFields::SWAPTION_SETTLEMENT_PAYMENT_OFFSET, Byte, U8),
    SWN(quotationRate, KVATPIRDFields::SWAPTION_SETTLEMENT_QUOTATION_RATE, UInt16, U16),
    SWN_TEXT(rateSource, KVATPIRDFields::SWAPTION_SETTLEMENT_RATE_SOURCE),
    SWN_TEXT(banks, KVATPIRDFields::SWAPTION_SETTLEMENT_BANKS),
    SWN(valuationOffset, KVATPIRDFields::SWAPTION_SETTLEMENT_VALUATION_OFFSET, Byte, U8),
    SWN(valuationTime, KVATPIRDFields::SWAPTION_SETTLEMENT_VALUATION_TIME, UInt32, U32),
    SWN(spreadOverFloating, KVATPIRDFields::IRD_SPREAD_OVER_FLOATING, Decimal, Double),
    SWN(startDate, KVATPIRDFields::IRD_START_DATE, UInt32, U32),
    SWN(strikePrice, KVATPIRDFields::IRD_STRIKE_PRICE, Decimal, Double),
};

// Numeric rows of the caps and floors part, written Always like those of the other products.
#define CAPS(member, id, wire, kind) KVATP_MEMBER(KVATI_IRD_CAPSFLOORS_TRADE_DESC, member, id, wire, kind, Always)
// Texts of the caps and floors part, marked WhenSet like the texts in the other tables.
#define CAPS_TEXT(member, id) KVATP_MEMBER(KVATI_IRD_CAPSFLOORS_TRADE_DESC, member, id, String, Text, WhenSet)

// The premium, strike and sub-type rows use the same ids as the swaption table, but `basis` and
// the rate index tenor have CAPSFLOORS ids of their own. The tenor is again a pair of unit and
// quantity.
const KVATPMemberField kCapsFloorsRows[] = {
    CAPS(basis, KVATPIRDFields::CAPSFLOORS_BASIS, UInt16, U16),
    CAPS(endDate, KVATPIRDFields::IRD_END_DATE, UInt32, U32),
    CAPS(floatingConvention, KVATPIRDFields::IRD_FLOATING_CONVENTION, UInt16, U16),
    CAPS(floatingPaymentFrequencyUnit, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_UNIT, Byte, U8),
    CAPS(floatingPaymentFrequencyQty, KVATPIRDFields::IRD_FLOATING_PAYMENT_FREQUENCY_QUANTITY, UInt16, U16),
    CAPS(floatingRateIndexTenorUnit, KVATPIRDFields::CAPSFLOORS_FLOATING_RATE_INDEX_TENOR_UNIT, Byte, U8),
    CAPS(floatingRateIndexTenorQty, KVATPIRDFields::CAPSFLOORS_FLOATING_RATE_INDEX_TENOR_QUANTITY, UInt16, U16),
    CAPS(floatingRollFrequencyUnit, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_UNIT, Byte, U8),
    CAPS(floatingRollFrequencyQty, KVATPIRDFields::IRD_FLOATING_ROLL_FREQUENCY_QUANTITY, UInt16, U16),
    CAPS(premiumAmount, KVATPIRDFields::IRD_PREMIUM_AMOUNT, Decimal, Double),
    CAPS(premiumBasis, KVATPIRDFields::IRD_PREMIUM_BASIS, Decimal, Double),
    CAPS_TEXT(premiumCpty, KVATPIRDFields::IRD_PREMIUM_CPTY),
    CAPS_TEXT(premiumPayer, KVATPIRDFields::IRD_PREMIUM_PAYER),
    CAPS(premiumPaymentDate, KVATPIRDFields::IRD_PREMIUM_PAYMENT_DATE, UInt32, U32),
    CAPS_TEXT(rollDatesHolidayCenters, KVATPIRDFields::IRD_ROLL_DATES_HOLIDAY_CENTERS),
    CAPS(rolls, KVATPIRDFields::IRD_ROLLS, UInt32, U32),
    CAPS(spreadOverFloating, KVATPIRDFields::IRD_SPREAD_OVER_FLOATING, Decimal, Double),
    CAPS(startDate, KVATPIRDFields::IRD_START_DATE, UInt32, U32),
    CAPS(strikePrice, KVATPIRDFields::IRD_STRIKE_PRICE, Decimal, Double),
    CAPS(subType, KVATPIRDFields::IRD_SUB_TYPE, UInt16, U16),
};

// The range has to match the cases of ProductTable. A sixth product needs both changed: with the
// range alone its table would be empty, and with the case alone serialise and decode would turn it
// away.
bool IsProductType(unsigned int type) { return type >= 1 && type <= 5; }

// Texts that are not readable read as "", as every IRD text does.
const char kNoText[] = "";

}  // namespace

// The row arrays are local to this source file, so these static functions are how other code
// reaches them. Being static, they let ProductTable choose a layout without a leg object.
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

// The texts must be freed here rather than left to a base destructor: by then this class's members
// are gone and a virtual call would no longer reach this class. Nothing happens unless the texts
// are copies.
KVATPIRDTradeDesc::~KVATPIRDTradeDesc() { freeStrings(); }

// Covers the common members only. The product part is handled separately, through ProductTable.
KVATPMemberTable KVATPIRDTradeDesc::Table() { return KVATPTableOf(kCommonRows); }

// Maps the type number to the layout of the product part, for example 3 to the FRA rows.
KVATPMemberTable KVATPIRDTradeDesc::ProductTable(unsigned int productType)
{
    switch (productType) {
    case 1: return KVATPIRDIRSTradeDesc::Table();
    case 2: return KVATPIRDOISTradeDesc::Table();
    case 3: return KVATPIRDFRATradeDesc::Table();
    case 4: return KVATPIRDSWAPTIONTradeDesc::Table();
    case 5: return KVATPIRDCAPSFLOORSTradeDesc::Table();
    // Any other number gives a table without rows, so callers that copy or free texts may pass 0
    // or an unknown type and the product bytes are not taken for pointers.
    default: return KVATPMemberTable{nullptr, 0};
    }
}

// Builds from the inside out: the leg is packed into its own stream, placed in the details stream,
// and that stream is placed in `s` as one field. Without a struct, or with a type outside 1 to 5,
// `s` stays unchanged and the caller gets no sign of it.
void KVATPIRDTradeDesc::serialise(KVATUByteStream& s) const
{
    const KVATI_IRD_TRADE_DESC* d = m_desc.get();
    if (d == nullptr || !IsProductType(d->productType))
        return;
    KVATUByteStream leg;
    // The rows refer to members of the product's own struct, so they are applied from the address
    // of `product`, where each part has to begin.
    KVATPPackMembers(leg, &d->product, ProductTable(d->productType));
    KVATUByteStream details;
    KVATPPackMembers(details, d, Table());
    // Added after the common members, so a reader meets productType before the leg. With the two
    // swapped, decode would find type 0 in a fresh struct and reject the leg.
    KVATPField(IRD_TRADE_LEG, leg, KVATUField::NotCompressed) >> details;
    KVATPField(IRD_TRADE_DETAILS, details, KVATUField::NotCompressed) >> s;
}

// Empties the product part when its type changes. decode calls this after productType has already
// been overwritten, so the old layout is known only from m_copiedProductType.
void KVATPIRDTradeDesc::resetProduct(uint16_t newType)
{
    KVATI_IRD_TRADE_DESC& d = getStruct();
    if (m_stringsCopied) {
        // Decoding keeps the texts of a copied description copies too.
        KVATPFreeMemberTexts(&d.product, ProductTable(m_copiedProductType));
        m_copiedProductType = newType;
    }
    // Must follow the freeing above, because zeroing first would lose the pointers to the copied
    // texts. It also keeps the bytes of the old layout from being read as texts or numbers of the
    // new one.
    std::memset(&d.product, 0, sizeof d.product);
    m_legType = 0;
}

// Takes one details field and fills the struct from the list inside it. A field with another id or
// wire type is refused before the struct is touched. Common members are decoded as they come,
// while the leg is decoded with the table of whatever productType holds at that moment.
bool KVATPIRDTradeDesc::decode(const KVATPField& f)
{
    if (f.Id() != IRD_TRADE_DETAILS || f.Type() != KVATUField::ByteStream)
        return false;
    KVATI_IRD_TRADE_DESC& d = getStruct();
    bool result = true;
    const bool list = KVATPForEachListField(f, m_kept, [&](const KVATPField& g) {
        if (g.Id() == IRD_TRADE_LEG) {
            // The type is checked first, since without a valid one there is no table to read the
            // leg with. The return leaves only the lambda, not decode itself.
            if (!IsProductType(d.productType) || g.Type() != KVATUField::ByteStream) {
                result = false;
                return;
            }
            result =
                KVATPDecodeNestedMembers(g, &d.product, ProductTable(d.productType), m_kept, kNoText, m_stringsCopied);
            // Set whether or not the nested decode succeeded, since a failed one may already have
            // written part of the product.
            m_legType = d.productType;
            return;
        }
        // Comparing the value before and after shows a change of type without singling out the
        // field that carries it.
        const uint16_t before = d.productType;
        if (!KVATPDecodeMember(g, &d, Table(), kNoText, m_stringsCopied)) {
            result = false;
            return;
        }
        // A product part read by one layout is never read by another.
        const bool changed = d.productType != before;
        // A first type in a fresh struct, say 0 to 2 with no leg read and no copied texts, needs
        // no reset. If the texts were copied while the type was 0, the same step resets, so that
        // m_copiedProductType becomes 2 and texts decoded later are freed by the right table. The
        // sequence type 1, leg, type 3 also resets, as the part then holds IRS data.
        if (changed && (m_legType != 0 || (m_stringsCopied && m_copiedProductType != d.productType))) {
            // Without a leg read so far, a new type is ordinary input, and only the copied texts
            // of the old type have to go.
            if (m_legType != 0)
                result = false;
            resetProduct(d.productType);
        }
    });
    return list && result;
}

// Returns the object to its empty state. The copied texts go first, while the struct still holds
// their pointers and m_copiedProductType still names their layout.
void KVATPIRDTradeDesc::clear()
{
    freeStrings();
    m_kept.clear();
    // The leg accessors bind to the struct, so they are used only when there is one. They also
    // create any leg object not used before.
    if (m_desc.get() != nullptr) {
        irdTradeDesc().clear();
        oisTradeDesc().clear();
        fraTradeDesc().clear();
        swaptionTradeDesc().clear();
        capsfloorsTradeDesc().clear();
        m_desc.zero();
    }
    // Forgetting the layout lets the next decode start with any product type; left set, a
    // different type would count as a change after a leg.
    m_legType = 0;
}

// Replaces the texts the struct points to by copies of its own, the common ones first and then
// those of the product.
void KVATPIRDTradeDesc::deepCopyStrings()
{
    KVATI_IRD_TRADE_DESC* d = m_desc.get();
    // A second run would overwrite the pointers to the first copies, and nothing could free them
    // afterwards.
    if (m_stringsCopied || d == nullptr)
        return;
    // An unknown type becomes 0, which selects the empty table, so the product bytes are left
    // alone.
    const uint16_t type = IsProductType(d->productType) ? d->productType : 0;
    KVATPCopyMemberTexts(d, Table());
    try {
        KVATPCopyMemberTexts(&d->product, ProductTable(type));
    } catch (...) {
        // m_stringsCopied is still false here, so freeStrings would later skip these copies. They
        // have to be freed before the exception goes on.
        KVATPFreeMemberTexts(d, Table());
        throw;
    }
    // Kept apart from productType, which can change in the struct later. If type 4 became 3,
    // freeing by the current type would use the FRA table, which has no texts, and the swaption
    // copies would leak.
    m_copiedProductType = type;
    m_stringsCopied = true;
}

// Frees only texts this object copied; texts that are merely referred to are left alone. Resetting
// the flag makes a repeated call harmless, such as clear() followed by the destructor.
void KVATPIRDTradeDesc::freeStrings()
{
    KVATI_IRD_TRADE_DESC* d = m_desc.get();
    if (!m_stringsCopied || d == nullptr)
        return;
    KVATPFreeMemberTexts(d, Table());
    // Goes by the remembered type, not by the productType now in the struct.
    KVATPFreeMemberTexts(&d->product, ProductTable(m_copiedProductType));
    m_copiedProductType = 0;
    m_stringsCopied = false;
}

// Gives the leg object for one member of `product`, creating and binding it on first use. `part`
// is a pointer to member, so one template serves all five products. Const and non-const accessors
// pass the same holder and so share one leg object.
template <class Leg, class Part>
Leg& KVATPIRDTradeDesc::leg(const KVATPLazyHolder<Leg>& holder, Part KVATI_IRD_PRODUCT_DESC::*part) const
{
    // An existing leg is not bound again, so the struct has to stay in place once a leg has been
    // handed out.
    if (holder.peek() == nullptr)
        holder.get().bind(desc().product.*part);
    return holder.get();
}

// Despite its name this gives the IRS leg, the same object that the const irsTradeDesc() returns.
KVATPIRDIRSTradeDesc& KVATPIRDTradeDesc::irdTradeDesc() { return leg(m_irs, &KVATI_IRD_PRODUCT_DESC::irs); }
const KVATPIRDIRSTradeDesc& KVATPIRDTradeDesc::irsTradeDesc() const { return leg(m_irs, &KVATI_IRD_PRODUCT_DESC::irs); }
// Like the other accessors, this does not look at productType. The caller has to know which part
// is in use, because asking for a leg neither converts nor clears the product data.
KVATPIRDOISTradeDesc& KVATPIRDTradeDesc::oisTradeDesc() { return leg(m_ois, &KVATI_IRD_PRODUCT_DESC::ois); }
const KVATPIRDOISTradeDesc& KVATPIRDTradeDesc::oisTradeDesc() const { return leg(m_ois, &KVATI_IRD_PRODUCT_DESC::ois); }
KVATPIRDFRATradeDesc& KVATPIRDTradeDesc::fraTradeDesc() { return leg(m_fra, &KVATI_IRD_PRODUCT_DESC::fra); }
const KVATPIRDFRATradeDesc& KVATPIRDTradeDesc::fraTradeDesc() const { return leg(m_fra, &KVATI_IRD_PRODUCT_DESC::fra); }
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
