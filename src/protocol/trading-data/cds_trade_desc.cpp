/*
 * Ties three credit-default-swap structs to their wire fields through constant tables, so that
 * adding or changing a member is a matter of rows and not of encoding code. A row joins one struct
 * member to its field id, its wire type, its in-memory kind and the rule for when it is sent. The
 * wrapper classes add no state: their constructors give the nested base an order-information type
 * and, where there is one, the caller's struct, and the static Table() supplies the rows for that
 * struct. The outer field id is the same for all three, so it cannot tell by itself which table
 * applies.
 */
#include "protocol/trading-data/cds_trade_desc.h"

namespace {

// Shortens the rows below. Ids that the other two tables use as well are named through
// KVATPCDSFields instead.
typedef KVATPCDSTradeDesc Cds;

// The wire type and the in-memory kind of a row have to agree with each other and with the struct
// member: UInt16 goes with U16, Byte with U8, Decimal with Double. Numbers are marked Always, so a
// firstPayment of 0 is sent as 0 and a receiver cannot tell it from one that was never set; an
// unset text is simply absent.
const KVATPMemberField kTradeRows[] = {
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, tradeDate, Cds::TRADE_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, currency, Cds::CURRENCY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, cdsProductType, Cds::CDS_PRODUCT_TYPE, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, isdaConfirmationType, Cds::ISDA_CONFIRMATION_TYPE, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, startDate, Cds::START_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, endDate, Cds::END_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, firstPaymentDate, Cds::FIRST_PAYMENT_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, refEntity, Cds::REF_ENTITY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, refEntityRedId, KVATPCDSFields::REF_ENTITY_RED_ID, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, refObligationRedPairId, Cds::REF_OBLIGATION_RED_PAIR_ID, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, refObligationIsin, Cds::REF_OBLIGATION_ISIN, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, refObligationCusip, Cds::REF_OBLIGATION_CUSIP, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, restructuringCreditEvent, Cds::RESTRUCTURING_CREDIT_EVENT, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, paymentFrequencyPeriod, Cds::PAYMENT_FREQUENCY_PERIOD, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, paymentFrequencyUnit, Cds::PAYMENT_FREQUENCY_UNIT, Byte, U8, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, brokerageCurrency, KVATPCDSFields::BROKERAGE_CURRENCY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, brokerageAmount, KVATPCDSFields::BROKERAGE_AMOUNT, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, firstPaymentCurrency, Cds::FIRST_PAYMENT_CURRENCY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, firstPayment, Cds::FIRST_PAYMENT, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_CDS_TRADE_DESC, firstPayer, Cds::FIRST_PAYER, UInt32, U32, Always),
};

// The brokerage members have rows here although the class declares no accessors for them, so they
// travel with the rest and are reached through desc(). referencePrice goes under the id
// FX_REFERENCE_PRICE, as it does in the tranche table.
const KVATPMemberField kOptionRows[] = {
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, referencePrice, KVATPCDSFields::FX_REFERENCE_PRICE, Decimal, Double,
                 Always),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, strikePrice, KVATPCDSFields::STRIKE_PRICE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, cdsStrategyType, KVATPCDSIndexOptionTradeDesc::STRATEGY_TYPE,
                 UInt16, U16, Always),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, optionEndDate, KVATPCDSIndexOptionTradeDesc::OPTION_END_DATE,
                 UInt32, U32, Always),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, underlying, KVATPCDSFields::UNDERLYING, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, refEntityRedId, KVATPCDSFields::REF_ENTITY_RED_ID, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, brokerageCurrency, KVATPCDSFields::BROKERAGE_CURRENCY, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_CDS_INDEX_OPTION_TRADE_DESC, brokerageAmount, KVATPCDSFields::BROKERAGE_AMOUNT, Decimal, Double,
                 Always),
};

// trancheId and the two brokerage members travel but have no accessor in the class. Changing the
// id in a row changes the wire format for both directions, since the one table describes the
// member for writing and reading.
const KVATPMemberField kTrancheRows[] = {
    KVATP_MEMBER(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC, referencePrice, KVATPCDSFields::FX_REFERENCE_PRICE, Decimal,
                 Double, Always),
    KVATP_MEMBER(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC, underlying, KVATPCDSFields::UNDERLYING, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC, refEntityRedId, KVATPCDSFields::REF_ENTITY_RED_ID, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC, trancheId, KVATPCDSIndexTrancheTradeDesc::TRANCHE_ID, UInt32, U32,
                 Always),
    KVATP_MEMBER(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC, brokerageCurrency, KVATPCDSFields::BROKERAGE_CURRENCY, String,
                 Text, WhenSet),
    KVATP_MEMBER(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC, brokerageAmount, KVATPCDSFields::BROKERAGE_AMOUNT, Decimal, Double,
                 Always),
};

}  // namespace

KVATPCDSTradeDesc::KVATPCDSTradeDesc() : KVATPNestedInfoType(KVATI_ORDER_INFO_CDS_TRADE) {}
// Only passes the struct on; how it is held follows the ownership rules of the base, which callers
// must keep to.
KVATPCDSTradeDesc::KVATPCDSTradeDesc(KVATI_CDS_TRADE_DESC& desc) : KVATPNestedInfoType(KVATI_ORDER_INFO_CDS_TRADE, desc)
{
}
// Copying the base is enough because the class has no data members of its own. A member added to
// it would have to be copied here too.
KVATPCDSTradeDesc::KVATPCDSTradeDesc(const KVATPCDSTradeDesc& other) : KVATPNestedInfoType(other) {}
KVATPCDSTradeDesc::~KVATPCDSTradeDesc() = default;
// The rows have static storage, so a table that refers to them stays valid for the whole run. The
// base gets this class as a template argument and can therefore reach Table() without a virtual
// call.
KVATPMemberTable KVATPCDSTradeDesc::Table() { return KVATPTableOf(kTradeRows); }

KVATPCDSIndexOptionTradeDesc::KVATPCDSIndexOptionTradeDesc()
    : KVATPNestedInfoType(KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE)
{
}
KVATPCDSIndexOptionTradeDesc::KVATPCDSIndexOptionTradeDesc(KVATI_CDS_INDEX_OPTION_TRADE_DESC& desc)
    : KVATPNestedInfoType(KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE, desc)
{
}
KVATPCDSIndexOptionTradeDesc::KVATPCDSIndexOptionTradeDesc(const KVATPCDSIndexOptionTradeDesc& other)
    : KVATPNestedInfoType(other)
{
}
KVATPCDSIndexOptionTradeDesc::~KVATPCDSIndexOptionTradeDesc() = default;
// Has to be the option rows: each names a member of KVATI_CDS_INDEX_OPTION_TRADE_DESC, and rows
// made for another struct would address the wrong members.
KVATPMemberTable KVATPCDSIndexOptionTradeDesc::Table() { return KVATPTableOf(kOptionRows); }

KVATPCDSIndexTrancheTradeDesc::KVATPCDSIndexTrancheTradeDesc()
    : KVATPNestedInfoType(KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE)
{
}
KVATPCDSIndexTrancheTradeDesc::KVATPCDSIndexTrancheTradeDesc(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& desc)
    : KVATPNestedInfoType(KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE, desc)
{
}
KVATPCDSIndexTrancheTradeDesc::KVATPCDSIndexTrancheTradeDesc(const KVATPCDSIndexTrancheTradeDesc& other)
    : KVATPNestedInfoType(other)
{
}
KVATPCDSIndexTrancheTradeDesc::~KVATPCDSIndexTrancheTradeDesc() = default;
// A member added to KVATI_CDS_INDEX_TRANCHE_TRADE_DESC takes part in the exchange only once
// kTrancheRows has a row for it.
KVATPMemberTable KVATPCDSIndexTrancheTradeDesc::Table() { return KVATPTableOf(kTrancheRows); }
