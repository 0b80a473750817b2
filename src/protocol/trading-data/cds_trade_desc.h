#pragma once
// The credit-default-swap order-information wrappers, each written as one
// nested CDS_TRADE_DETAILS field:
//   KVATPCDSTradeDesc              type 15 "CDS Trade", KVATI_CDS_TRADE_DESC;
//   KVATPCDSIndexOptionTradeDesc   type 16 "CDS Index Option Trade",
//                                  KVATI_CDS_INDEX_OPTION_TRADE_DESC;
//   KVATPCDSIndexTrancheTradeDesc  type 17 "CDS Index Tranche Trade",
//                                  KVATI_CDS_INDEX_TRANCHE_TRADE_DESC.
// Texts are written only when set, every other member always. A received
// nested list of any id is read as the members; an inner id that has no
// member makes decode answer false after the others were stored.
//
// The rules of KVATPOrderInfoType hold (ownership, texts, one thread).

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/trading-data/order_info_type.h"

// The CDS wrappers' field ids under a name of their own, for the code that
// names them from outside a wrapper; the wrappers have them through their
// order-information base.
struct OMBX_EXPORT KVATPCDSFields : public KVATPFieldIds {};

class OMBX_EXPORT KVATPCDSTradeDesc
    : public KVATPNestedInfoType<KVATPCDSTradeDesc, KVATI_CDS_TRADE_DESC, KVATPCDSFields::CDS_TRADE_DETAILS, true> {
public:
    // How some of its fields travel: END_DATE: sent as UInt32; FIRST_PAYER:
    // sent as UInt32.

    KVATPCDSTradeDesc();
    explicit KVATPCDSTradeDesc(KVATI_CDS_TRADE_DESC& desc);
    KVATPCDSTradeDesc(const KVATPCDSTradeDesc& other);
    ~KVATPCDSTradeDesc() override;

    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(uint32_t, tradeDate)
    KVATP_DESC_ACCESSOR(const char*, currency)
    KVATP_DESC_ACCESSOR(uint16_t, cdsProductType)
    KVATP_DESC_ACCESSOR(uint16_t, isdaConfirmationType)
    uint32_t startDate() const { return desc().startDate; }
    KVATP_DESC_ACCESSOR(uint32_t, endDate)
    KVATP_DESC_ACCESSOR(uint32_t, firstPaymentDate)
    KVATP_DESC_ACCESSOR(const char*, refEntity)
    KVATP_DESC_ACCESSOR(const char*, refEntityRedId)
    KVATP_DESC_ACCESSOR(const char*, refObligationRedPairId)
    KVATP_DESC_ACCESSOR(const char*, refObligationIsin)
    KVATP_DESC_ACCESSOR(const char*, refObligationCusip)
    KVATP_DESC_ACCESSOR(uint16_t, restructuringCreditEvent)
    KVATP_DESC_ACCESSOR(uint16_t, paymentFrequencyPeriod)
    KVATP_DESC_ACCESSOR(uint8_t, paymentFrequencyUnit)
    KVATP_DESC_ACCESSOR(const char*, brokerageCurrency)
    KVATP_DESC_ACCESSOR(double, brokerageAmount)
    KVATP_DESC_ACCESSOR(const char*, firstPaymentCurrency)
    KVATP_DESC_ACCESSOR(double, firstPayment)
    KVATP_DESC_ACCESSOR(uint32_t, firstPayer)
};

class OMBX_EXPORT KVATPCDSIndexOptionTradeDesc
    : public KVATPNestedInfoType<KVATPCDSIndexOptionTradeDesc, KVATI_CDS_INDEX_OPTION_TRADE_DESC,
                                 KVATPCDSFields::CDS_TRADE_DETAILS, true> {
public:
    KVATPCDSIndexOptionTradeDesc();
    explicit KVATPCDSIndexOptionTradeDesc(KVATI_CDS_INDEX_OPTION_TRADE_DESC& desc);
    KVATPCDSIndexOptionTradeDesc(const KVATPCDSIndexOptionTradeDesc& other);
    ~KVATPCDSIndexOptionTradeDesc() override;

    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(double, referencePrice)
    KVATP_DESC_ACCESSOR(double, strikePrice)
    KVATP_DESC_ACCESSOR(uint16_t, cdsStrategyType)
    KVATP_DESC_ACCESSOR(uint32_t, optionEndDate)
    KVATP_DESC_ACCESSOR(const char*, underlying)
    KVATP_DESC_ACCESSOR(const char*, refEntityRedId)
};

class OMBX_EXPORT KVATPCDSIndexTrancheTradeDesc
    : public KVATPNestedInfoType<KVATPCDSIndexTrancheTradeDesc, KVATI_CDS_INDEX_TRANCHE_TRADE_DESC,
                                 KVATPCDSFields::CDS_TRADE_DETAILS, true> {
public:
    KVATPCDSIndexTrancheTradeDesc();
    explicit KVATPCDSIndexTrancheTradeDesc(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& desc);
    KVATPCDSIndexTrancheTradeDesc(const KVATPCDSIndexTrancheTradeDesc& other);
    ~KVATPCDSIndexTrancheTradeDesc() override;

    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(double, referencePrice)
    KVATP_DESC_ACCESSOR(const char*, underlying)
    KVATP_DESC_ACCESSOR(const char*, refEntityRedId)
};
