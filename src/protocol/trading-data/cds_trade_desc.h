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
#include "protocol/trading-data/order_info_type.h"

// Field ids the CDS wrappers share.
struct OMBX_EXPORT KVATPCDSFields {
    static constexpr unsigned short CDS_TRADE_DETAILS = 0xFCEA;   // ByteStream
    static constexpr unsigned short FX_REFERENCE_PRICE = 0xFB9F;  // Decimal
    static constexpr unsigned short STRIKE_PRICE = 0xFFF5;        // Decimal
    static constexpr unsigned short REF_ENTITY_RED_ID = 0xFCD8;   // String
    static constexpr unsigned short UNDERLYING = 0xFCE9;          // String
    static constexpr unsigned short BROKERAGE_CURRENCY = 0xFC42;  // String
    static constexpr unsigned short BROKERAGE_AMOUNT = 0xFCDF;    // Decimal
};

class OMBX_EXPORT KVATPCDSTradeDesc
    : public KVATPNestedInfoType<KVATPCDSTradeDesc, KVATI_CDS_TRADE_DESC, KVATPCDSFields::CDS_TRADE_DETAILS, true>,
      public KVATPCDSFields {
public:
    static constexpr unsigned short TRADE_DATE = 0xFCEC;                  // UInt32, not in the field dictionary
    static constexpr unsigned short CURRENCY = 0xFFCF;                    // String
    static constexpr unsigned short CDS_PRODUCT_TYPE = 0xFCD5;            // UInt16
    static constexpr unsigned short ISDA_CONFIRMATION_TYPE = 0xFCD6;      // UInt16
    static constexpr unsigned short START_DATE = 0xFC21;                  // UInt32
    static constexpr unsigned short END_DATE = 0xFF35;                    // sent as UInt32
    static constexpr unsigned short FIRST_PAYMENT_DATE = 0xFCED;          // UInt32, not in the field dictionary
    static constexpr unsigned short REF_ENTITY = 0xFCD7;                  // String
    static constexpr unsigned short REF_OBLIGATION_RED_PAIR_ID = 0xFCD9;  // String
    static constexpr unsigned short REF_OBLIGATION_ISIN = 0xFCDA;         // String
    static constexpr unsigned short REF_OBLIGATION_CUSIP = 0xFCDB;        // String
    static constexpr unsigned short RESTRUCTURING_CREDIT_EVENT = 0xFCDC;  // UInt16
    static constexpr unsigned short PAYMENT_FREQUENCY_PERIOD = 0xFCDD;    // UInt16
    static constexpr unsigned short PAYMENT_FREQUENCY_UNIT = 0xFCDE;      // Byte
    static constexpr unsigned short FIRST_PAYMENT_CURRENCY = 0xFCE0;      // String
    static constexpr unsigned short FIRST_PAYMENT = 0xFCE1;               // Decimal
    static constexpr unsigned short FIRST_PAYER = 0xFCE6;                 // sent as UInt32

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
                                 KVATPCDSFields::CDS_TRADE_DETAILS, true>,
      public KVATPCDSFields {
public:
    static constexpr unsigned short STRATEGY_TYPE = 0xFCE8;    // UInt16
    static constexpr unsigned short OPTION_END_DATE = 0xFCD4;  // UInt32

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
                                 KVATPCDSFields::CDS_TRADE_DETAILS, true>,
      public KVATPCDSFields {
public:
    static constexpr unsigned short TRANCHE_ID = 0xFCFA;  // UInt32

    KVATPCDSIndexTrancheTradeDesc();
    explicit KVATPCDSIndexTrancheTradeDesc(KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& desc);
    KVATPCDSIndexTrancheTradeDesc(const KVATPCDSIndexTrancheTradeDesc& other);
    ~KVATPCDSIndexTrancheTradeDesc() override;

    static KVATPMemberTable Table();

    KVATP_DESC_ACCESSOR(double, referencePrice)
    KVATP_DESC_ACCESSOR(const char*, underlying)
    KVATP_DESC_ACCESSOR(const char*, refEntityRedId)
};
