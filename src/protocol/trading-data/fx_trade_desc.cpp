/*
 * Maps two FX trade structs to wire fields through tables that tie each struct member to a field
 * id, a wire type, a storage type and a rule for when it is written. The base class template does
 * the work from the rows that Table() hands it. The option description covers one struct with two
 * objects: its own rows serve the option members, while m_fxTrade works on the FX leg inside the
 * same struct. Each operation overridden here therefore has to reach both halves. Writing,
 * clearing, copying and freeing take the leg first; decoding offers a field to the option rows
 * first.
 */
#include "protocol/trading-data/fx_trade_desc.h"

#include "protocol/core/protocol_field.h"

namespace {

// Keeps the option rows short; the field ids are reached through the class that uses them.
typedef KVATPFXOptionTradeDesc Opt;

// In write order: HEDGE_TYPE goes before HEDGE_ID.
const KVATPMemberField kFxRows[] = {
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, productType, KVATPFXTradeDesc::FX_PRODUCT_TYPE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, dealType, KVATPFXTradeDesc::FX_DEAL_TYPE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, contractDate, KVATPFXTradeDesc::CONTRACT_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, deliveryDate, KVATPFXTradeDesc::DELIVERY_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, legType, KVATPFXTradeDesc::FX_LEG_TYPE, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, cutoffTime, KVATPFXTradeDesc::CUTOFF_TIME, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, cutoffTimeRegion, KVATPFXTradeDesc::CUTOFF_REGION, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, expiryDate, KVATPFXTradeDesc::EXPIRY_DATE, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, referencePrice, KVATPFXTradeDesc::FX_REFERENCE_PRICE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, receivingAgent, KVATPFXTradeDesc::RECEIVING_AGENT, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, beneficiary, KVATPFXTradeDesc::BENEFICIARY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, beneficiaryAccount, KVATPFXTradeDesc::BENEFICIARY_ACCOUNT, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, buyCurrency, KVATPFXTradeDesc::FX_BUY_CURRENCY_MNEMONIC, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, buyAmount, KVATPFXTradeDesc::FX_BUY_CURRENCY_AMOUNT, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, sellCurrency, KVATPFXTradeDesc::FX_SELL_CURRENCY_MNEMONIC, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, sellAmount, KVATPFXTradeDesc::FX_SELL_CURRENCY_AMOUNT, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, currency1Buyer, KVATPFXTradeDesc::BUYER_CURRENCY_1, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, currency1Seller, KVATPFXTradeDesc::SELLER_CURRENCY_1, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, forwardRate, KVATPFXTradeDesc::FORWARD_RATE, Decimal, Double, WhenPositive),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, currencySettlement, KVATPFXTradeDesc::SETTLEMENT_CURRENCY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, fixingDate, KVATPFXTradeDesc::FIXING_DATE, UInt32, U32, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, fixingSource, KVATPFXTradeDesc::FIXING_SOURCE, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, hedgeType, KVATPFXTradeDesc::HEDGE_TYPE, Byte, U8, Always),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, hedgeId, KVATPFXTradeDesc::HEDGE_ID, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_TRADE_DESC, brokerageCurrency, KVATPFXTradeDesc::BROKERAGE_CURRENCY, String, Text, WhenSet),
};

// The five basis and terms members take only a UInt16; the class, style and
// strategy take the low 16 bits of any integer.
const KVATPMemberField kOptionRows[] = {
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, exerciseStyle, Opt::FX_EXERCISE_STYLE, Byte, U8, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, optionClass, Opt::OPTION_CLASS, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, optionStyle, Opt::FX_OPTION_STYLE, UInt16, U16, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, optionStrategy, Opt::OPTION_STRATEGY, UInt16, U16, Always),
    KVATP_MEMBER_READ(KVATI_FX_OPTION_TRADE_DESC, deliveryTerms, Opt::DELIVERY_TERMS, UInt16, U16, Always, UInt16Only),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, lowTrigger, Opt::LOW_TRIGGER, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, highTrigger, Opt::HIGH_TRIGGER, Decimal, Double, Always),
    KVATP_MEMBER_READ(KVATI_FX_OPTION_TRADE_DESC, lowTriggerBasis, Opt::LOW_TRIGGER_BASIS, UInt16, U16, Always,
                      UInt16Only),
    KVATP_MEMBER_READ(KVATI_FX_OPTION_TRADE_DESC, highTriggerBasis, Opt::HIGH_TRIGGER_BASIS, UInt16, U16, Always,
                      UInt16Only),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, lowTriggerRebate, Opt::LOW_TRIGGER_REBATE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, highTriggerRebate, Opt::HIGH_TRIGGER_REBATE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, triggerAgent, Opt::TRIGGER_AGENT, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, putCallIndicator, Opt::PUT_CALL_INDICATOR, Byte, U8, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, strikePrice, Opt::STRIKE_PRICE, Decimal, Double, Always),
    KVATP_MEMBER_READ(KVATI_FX_OPTION_TRADE_DESC, strikeBasis, Opt::STRIKE_BASIS, UInt16, U16, Always, UInt16Only),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, premiumCurrency, Opt::PREMIUM_CURRENCY, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, premiumQuote, Opt::PREMIUM_QUOTE, Decimal, Double, Always),
    KVATP_MEMBER_READ(KVATI_FX_OPTION_TRADE_DESC, premiumQuoteBasis, Opt::PREMIUM_QUOTE_BASIS, UInt16, U16, Always,
                      UInt16Only),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, premiumAmount, Opt::PREMIUM_AMOUNT, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, volatility, Opt::VOLATILITY, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, spotRate, Opt::SPOT_RATE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, swapPoints, Opt::SWAP_POINTS, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, depositRateCurrency1, Opt::DEPOSIT_RATE_CURRENCY_1, Decimal, Double,
                 Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, depositRateCurrency2, Opt::DEPOSIT_RATE_CURRENCY_2, Decimal, Double,
                 Always),
    KVATP_MEMBER(KVATI_FX_OPTION_TRADE_DESC, delta, Opt::DELTA, Decimal, Double, Always),
};

}  // namespace

// ---------------------------------------------------------------- FX trade

KVATPFXTradeDesc::KVATPFXTradeDesc() : KVATPTableInfoType(KVATI_ORDER_INFO_FX_TRADE) {}

// The caller's struct has to outlive this object, and changes made through the accessors land in
// it.
KVATPFXTradeDesc::KVATPFXTradeDesc(KVATI_FX_TRADE_DESC& desc) : KVATPTableInfoType(KVATI_ORDER_INFO_FX_TRADE, desc) {}

// Suits a stand-alone FX trade. The option description does not use it for its leg, because the
// result has a struct of its own.
KVATPFXTradeDesc::KVATPFXTradeDesc(const KVATPFXTradeDesc& other) : KVATPTableInfoType(other) {}

KVATPFXTradeDesc::~KVATPFXTradeDesc() = default;

// The rows are private to this source and have static storage, so a table referring to them stays
// valid while the program runs. Their order is the write order, so moving a row changes the
// message. A forwardRate of -0.5 or a fixingDate of 0 produces no field.
KVATPMemberTable KVATPFXTradeDesc::Table() { return KVATPTableOf(kFxRows); }

// ---------------------------------------------------------------- FX option trade

KVATPFXOptionTradeDesc::KVATPFXOptionTradeDesc()
    : KVATPTableInfoType(KVATI_ORDER_INFO_FX_OPTION_TRADE), m_fxTrade(m_desc.get()->fxTrade)
{
}

KVATPFXOptionTradeDesc::KVATPFXOptionTradeDesc(KVATI_FX_OPTION_TRADE_DESC& desc)
    : KVATPTableInfoType(KVATI_ORDER_INFO_FX_OPTION_TRADE, desc), m_fxTrade(desc.fxTrade)
{
}

// The leg is bound to this object's own struct instead of being copied from other.m_fxTrade, which
// would give it a separate struct, and changes made through fxTrade() would then be missing from
// this one. Reading m_desc here works because the base class is initialised before the member; the
// default constructor relies on the same order.
KVATPFXOptionTradeDesc::KVATPFXOptionTradeDesc(const KVATPFXOptionTradeDesc& other)
    : KVATPTableInfoType(other), m_fxTrade(m_desc.get()->fxTrade)
{
}

// m_fxTrade is destroyed before the base class, so the struct it borrows from m_desc still exists
// while the leg is torn down.
KVATPFXOptionTradeDesc::~KVATPFXOptionTradeDesc() = default;

// Holds no row for the FX leg, which is why the methods below call m_fxTrade as well. A new leg
// member belongs in kFxRows, where both descriptions pick it up.
KVATPMemberTable KVATPFXOptionTradeDesc::Table() { return KVATPTableOf(kOptionRows); }

void KVATPFXOptionTradeDesc::serialise(KVATUByteStream& s) const
{
    // Without this call the message would carry the option members alone, with no currencies,
    // amounts or dates.
    m_fxTrade.serialise(s);
    KVATPTableInfoType::serialise(s);
}

bool KVATPFXOptionTradeDesc::decode(const KVATPField& f)
{
    // The `||` stops at the first taker: STRIKE_PRICE is used by the option rows and the leg does
    // not see it, while FX_DEAL_TYPE is refused there and goes on to the leg. A field that neither
    // takes gives false.
    return KVATPTableInfoType::decode(f) || m_fxTrade.decode(f);
}

void KVATPFXOptionTradeDesc::clear()
{
    // The leg handles its own texts, so it goes first, while its pointers are still in the struct
    // that the base class clears next.
    m_fxTrade.clear();
    KVATPTableInfoType::clear();
}

void KVATPFXOptionTradeDesc::deepCopyStrings()
{
    // Each call copies the texts named in its own rows: buyCurrency and hedgeId here, triggerAgent
    // and premiumCurrency in the next. Leaving one out would keep half of the texts borrowed.
    m_fxTrade.deepCopyStrings();
    KVATPTableInfoType::deepCopyStrings();
}

void KVATPFXOptionTradeDesc::freeStrings()
{
    // Mirrors deepCopyStrings: the leg's texts are not in the option rows, so the base class call
    // alone would not free their copies.
    m_fxTrade.freeStrings();
    KVATPTableInfoType::freeStrings();
}
