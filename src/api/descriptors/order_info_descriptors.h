#pragma once
/*
 * The product-specific parts of orders and trades, one struct per
 * order-information type (KVATI_ORDER_INFO_...), and the commission structs.
 * A family of the public C interface's descriptors: api/ombx_api.h includes
 * it, and its conventions hold here.
 */

#include "api/descriptors/base_descriptors.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Block trade (type 1). */
typedef struct KVATI_BLOCK_TRADE_DESC {
    int32_t executionTime;
    const char* buyShortCode;
    const char* buyClearingMember;
    const char* buyCtiCode;
    const char* sellShortCode;
    const char* sellClearingNumber;
    const char* sellCtiCode;
} KVATI_BLOCK_TRADE_DESC;

/* Salesman order (type 2). */
typedef struct KVATI_SALESMAN_ORDER_DESC {
    uint32_t referenceId;
    uint32_t status;      /* 1 open, 2 routed to the network */
    uint32_t tradeSource; /* 1 internal, 2 external */
    const char* workTrader;
    uint32_t action;       /* 1 fill, 2 route, 3 reject, 4 negotiate */
    uint32_t rejectSource; /* 1 internal, 2 external */
} KVATI_SALESMAN_ORDER_DESC;

/* Credit reject details (type 3). */
typedef struct KVATI_CREDIT_REJECT_DETAILS_DESC {
    uint16_t* counterpartyIds; /* counterpartyCount ids */
    uint32_t counterpartyCount;
    uint16_t creditBand;
} KVATI_CREDIT_REJECT_DETAILS_DESC;

/* One extended property: its id, the field type of its value and the
 * value read as that type. */
typedef struct KVATI_EXT_PROPERTY_DESC {
    uint32_t propertyId;
    uint32_t propertyType; /* a field type, 1 to 10 */
    KVATI_FIELD_VALUE value;
} KVATI_EXT_PROPERTY_DESC;

/* Extended properties (type 4). */
typedef struct KVATI_EXT_PROPERTY_ORDERINFO_DESC {
    int32_t numProperties;
    KVATI_EXT_PROPERTY_DESC* properties; /* numProperties properties */
} KVATI_EXT_PROPERTY_ORDERINFO_DESC;

/* Energy trade (type 5). */
typedef struct KVATI_ENERGY_TRADE_DESC {
    const char* location;
    const char* commodity;
    uint8_t energySettlementType;
    const char* indexType;
    uint32_t indexTypeId;
    double durationDays;
    double durationHours;
    uint8_t flowHourBegin;
    uint8_t flowHourEnd;
    const char* energyCounterpartyName;
    const char* energyContactName;
    uint32_t contactNameId;
    const char* energyContactTelNo;
    uint32_t startCalendarDate; /* date */
    uint32_t endCalendarDate;   /* date */
    uint32_t energyCounterpartyId;
    uint8_t contractType;
    uint32_t energyTraderId;
    const char* traderName;
    uint32_t counterpartyTraderId;
    const char* counterpartyTraderName;
    const char* pointName;
    uint32_t pointNumber;
    double totalQuantity;
    uint8_t quantityUnit;
    const char* currency;
    uint8_t energyPriceType;
    const char* indexName;
    const char* loadProfile;
    uint8_t holidayIncluded; /* not 0: holidays included */
    uint8_t productPeriod;
    const char* shortLocation;
    const char* shortIndexName;
    const char* timeZone;
    const char* priceMechanism;
    const char* indexType2;
    uint32_t indexTypeId2;
    const char* indexName2;
    const char* shortIndexName2;
} KVATI_ENERGY_TRADE_DESC;

/* FX trade (type 6); also the first member of an FX option trade. */
typedef struct KVATI_FX_TRADE_DESC {
    uint32_t productType;
    uint32_t dealType;
    uint32_t contractDate; /* date */
    uint32_t deliveryDate; /* date */
    uint16_t legType;
    uint32_t cutoffTime; /* clock time */
    const char* cutoffTimeRegion;
    uint32_t expiryDate; /* date */
    double referencePrice;
    const char* receivingAgent;
    const char* beneficiary;
    const char* beneficiaryAccount;
    const char* buyCurrency;
    double buyAmount;
    const char* sellCurrency;
    double sellAmount;
    const char* currency1Buyer;
    const char* currency1Seller;
    double forwardRate;
    const char* currencySettlement;
    uint32_t fixingDate; /* date */
    const char* fixingSource;
    const char* hedgeId;
    uint8_t hedgeType;
    const char* brokerageCurrency;
} KVATI_FX_TRADE_DESC;

/* FX option trade (type 10): the FX leg, then the option. A pointer to it may
 * be read as a pointer to its FX leg. */
typedef struct KVATI_FX_OPTION_TRADE_DESC {
    KVATI_FX_TRADE_DESC fxTrade;
    uint8_t exerciseStyle;
    uint16_t optionClass;
    uint16_t optionStyle;
    uint16_t optionStrategy;
    uint16_t deliveryTerms;
    double lowTrigger;
    double highTrigger;
    uint16_t lowTriggerBasis;
    uint16_t highTriggerBasis;
    double lowTriggerRebate;
    double highTriggerRebate;
    const char* triggerAgent;
    uint8_t putCallIndicator;
    double strikePrice;
    uint16_t strikeBasis;
    const char* premiumCurrency;
    double premiumQuote;
    uint16_t premiumQuoteBasis;
    double premiumAmount;
    double volatility;
    double spotRate;
    double swapPoints;
    double depositRateCurrency1;
    double depositRateCurrency2;
    double delta;
} KVATI_FX_OPTION_TRADE_DESC;

/* Treasury swap (type 8): the selected and the prevailing ratio and lock
 * price. */
typedef struct KVATI_TSWAP_DESC {
    double tswapRatio;
    double lockPrice;
    double currentTswapRatio;
    double currentLockPrice;
} KVATI_TSWAP_DESC;

/* RQBX order (type 9). */
typedef struct KVATI_RQBX_ORDER_DESC {
    double allInPrice;
    double accruedInterest;
    double repoPriceAdjustment;
} KVATI_RQBX_ORDER_DESC;

/* Repo request or quote of direct dealing (type 11). */
typedef struct KVATI_BELLAM_REPO_DESC {
    uint32_t startDate; /* date */
    uint32_t endDate;   /* date */
    uint32_t rightsOfSubstitution;
    const char* annotation;
    uint32_t attributes; /* mask */
} KVATI_BELLAM_REPO_DESC;

/* Repo (type 14). */
typedef struct KVATI_OMBX_REPO_DESC {
    const char* collateral; /* the instrument name */
    uint32_t properties;    /* mask */
    uint32_t startDate;     /* date */
    uint32_t endDate;       /* date */
} KVATI_OMBX_REPO_DESC;

/* Repo trade (type 13). */
typedef struct KVATI_OMBX_REPO_TRADE_DESC {
    uint32_t properties; /* mask */
    double allInPrice;
    uint32_t startDate;     /* date */
    uint32_t endDate;       /* date */
    const char* collateral; /* the instrument name */
    uint16_t collateralIdType;
    const char* collateralId;
    double notionalAmount;
} KVATI_OMBX_REPO_TRADE_DESC;

/* The products of an interest-rate derivative trade. An interval is a unit
 * (1 days, 2 weeks, 3 months, 4 years, 5 term) followed by a quantity. */

typedef struct KVATI_IRD_IRS_TRADE_DESC {
    const char* bond1;
    double bond1Price;
    uint32_t bond1PriceType;
    double bond1Qty;
    const char* bond2;
    double bond2Price;
    uint32_t bond2PriceType;
    double bond2Qty;
    uint8_t breakAtUnit;
    uint16_t breakAtQty;
    uint8_t breakEveryUnit;
    uint16_t breakEveryQty;
    uint16_t compoundingMethod;
    uint16_t compoundingFrequency;
    uint32_t endDate; /* date */
    double firstFixingRate;
    uint16_t fixedBasis;
    uint16_t fixedConvention;
    uint8_t fixedPaymentFrequencyUnit;
    uint16_t fixedPaymentFrequencyQty;
    double fixedRate;
    uint16_t floatingConvention;
    const char* floatingCurrency;
    double floatingNotional;
    uint8_t floatingPaymentFrequencyUnit;
    uint16_t floatingPaymentFrequencyQty;
    uint8_t floatingRollFrequencyUnit;
    uint16_t floatingRollFrequencyQty;
    const char* rollDatesHolidayCenters;
    uint32_t rolls;
    double spreadOverFloating;
    uint32_t startDate; /* date */
    double swapSpread;
    uint8_t stubInterpolationStartUnit;
    uint16_t stubInterpolationStartQty;
    uint8_t stubInterpolationEndUnit;
    uint16_t stubInterpolationEndQty;
} KVATI_IRD_IRS_TRADE_DESC;

typedef struct KVATI_IRD_OIS_TRADE_DESC {
    uint32_t endDate; /* date */
    uint16_t fixedBasis;
    uint16_t fixedConvention;
    uint8_t fixedPaymentFrequencyUnit;
    uint16_t fixedPaymentFrequencyQty;
    double fixedRate;
    uint16_t floatingConvention;
    const char* floatingCurrency;
    double floatingNotional;
    uint8_t floatingPaymentFrequencyUnit;
    uint16_t floatingPaymentFrequencyQty;
    uint8_t floatingRollFrequencyUnit;
    uint16_t floatingRollFrequencyQty;
    const char* rollDatesHolidayCenters;
    uint32_t rolls;
    uint32_t startDate; /* date */
} KVATI_IRD_OIS_TRADE_DESC;

typedef struct KVATI_IRD_FRA_TRADE_DESC {
    uint32_t calcPeriodDays;
    double fixedRate;
    uint32_t fixingDate; /* date */
    uint8_t indexTenor1Unit;
    uint16_t indexTenor1Qty;
    uint8_t indexTenor2Unit;
    uint16_t indexTenor2Qty;
    uint32_t matDate; /* date */
    uint32_t matDateTenor;
    uint8_t paymentDateConvention;
    uint32_t valueDate; /* date */
    uint32_t valueDateTenor;
} KVATI_IRD_FRA_TRADE_DESC;

typedef struct KVATI_IRD_SWAPTION_TRADE_DESC {
    uint8_t breakAtUnit;
    uint16_t breakAtQty;
    uint8_t breakEveryUnit;
    uint16_t breakEveryQty;
    uint16_t calcAgent;
    uint16_t compoundingMethod;
    uint16_t compoundingFrequency;
    uint32_t earliestTime; /* clock time */
    uint32_t endDate;      /* date */
    const char* exerciseHolidayCenters;
    const char* exerciseLocation;
    uint32_t expiryDate; /* date */
    uint32_t expiryTime; /* clock time */
    uint16_t fixedBasis;
    uint16_t fixedConvention;
    uint8_t fixedPaymentFrequencyUnit;
    uint16_t fixedPaymentFrequencyQty;
    double fixedRate;
    uint16_t floatingConvention;
    const char* floatingCurrency;
    double floatingNotional;
    uint8_t floatingPaymentFrequencyUnit;
    uint16_t floatingPaymentFrequencyQty;
    uint8_t floatingRollFrequencyUnit;
    uint16_t floatingRollFrequencyQty;
    double notional;
    uint8_t optionStyle;
    double premiumAmount;
    double premiumBasis;
    const char* premiumCpty;
    const char* premiumPayer;
    uint32_t premiumPaymentDate; /* date */
    const char* rollDatesHolidayCenters;
    uint32_t rolls;
    uint16_t subType;
    uint16_t deliveryTerms; /* of the settlement */
    const char* currency;   /* of the settlement */
    uint16_t cashMethod;
    uint8_t paymentOffset;
    uint16_t quotationRate;
    const char* rateSource;
    const char* banks;
    uint8_t valuationOffset;
    uint32_t valuationTime; /* clock time */
    double spreadOverFloating;
    uint32_t startDate; /* date */
    double strikePrice;
} KVATI_IRD_SWAPTION_TRADE_DESC;

typedef struct KVATI_IRD_CAPSFLOORS_TRADE_DESC {
    uint16_t basis;
    uint32_t endDate; /* date */
    uint16_t floatingConvention;
    uint8_t floatingPaymentFrequencyUnit;
    uint16_t floatingPaymentFrequencyQty;
    uint8_t floatingRateIndexTenorUnit;
    uint16_t floatingRateIndexTenorQty;
    uint8_t floatingRollFrequencyUnit;
    uint16_t floatingRollFrequencyQty;
    double premiumAmount;
    double premiumBasis;
    const char* premiumCpty;
    const char* premiumPayer;
    uint32_t premiumPaymentDate; /* date */
    const char* rollDatesHolidayCenters;
    uint32_t rolls;
    double spreadOverFloating;
    uint32_t startDate; /* date */
    double strikePrice;
    uint16_t subType;
} KVATI_IRD_CAPSFLOORS_TRADE_DESC;

/* The product part of an IRD trade; productType selects the member. */
typedef union KVATI_IRD_PRODUCT_DESC {
    KVATI_IRD_IRS_TRADE_DESC irs;               /* 1 */
    KVATI_IRD_OIS_TRADE_DESC ois;               /* 2 */
    KVATI_IRD_FRA_TRADE_DESC fra;               /* 3 */
    KVATI_IRD_SWAPTION_TRADE_DESC swaption;     /* 4 */
    KVATI_IRD_CAPSFLOORS_TRADE_DESC capsFloors; /* 5 */
} KVATI_IRD_PRODUCT_DESC;

/* Interest-rate derivative trade (type 12). */
typedef struct KVATI_IRD_TRADE_DESC {
    uint16_t productType;
    uint32_t tradeAttributes; /* mask */
    double brokerageAmount;
    const char* brokerageCurrency;
    uint16_t contractState;
    const char* counterparty;
    const char* fixedCurrency;
    double fixedNotional;
    const char* fixingDatesHolidayCenters;
    int32_t fixingDatesOffset;
    uint16_t floatingBasis;
    uint16_t floatingRateIndex;
    uint16_t masterAgreement;
    const char* myEntity;
    const char* paymentDatesHolidayCenters;
    uint32_t paymentDatesOffset;
    KVATI_IRD_PRODUCT_DESC product;
} KVATI_IRD_TRADE_DESC;

/* Credit default swap trade (type 15). */
typedef struct KVATI_CDS_TRADE_DESC {
    uint32_t tradeDate; /* date */
    const char* currency;
    uint16_t cdsProductType;
    uint16_t isdaConfirmationType;
    uint32_t startDate;        /* date */
    uint32_t endDate;          /* date */
    uint32_t firstPaymentDate; /* date */
    const char* refEntity;
    const char* refEntityRedId;
    const char* refObligationRedPairId;
    const char* refObligationIsin;
    const char* refObligationCusip;
    uint16_t restructuringCreditEvent;
    uint16_t paymentFrequencyPeriod;
    uint8_t paymentFrequencyUnit; /* a character */
    const char* brokerageCurrency;
    double brokerageAmount;
    const char* firstPaymentCurrency;
    double firstPayment;
    uint32_t firstPayer;
} KVATI_CDS_TRADE_DESC;

/* CDS index option trade (type 16). */
typedef struct KVATI_CDS_INDEX_OPTION_TRADE_DESC {
    double referencePrice;
    double strikePrice;
    uint16_t cdsStrategyType;
    uint32_t optionEndDate; /* date */
    const char* underlying;
    const char* refEntityRedId;
    const char* brokerageCurrency;
    double brokerageAmount;
} KVATI_CDS_INDEX_OPTION_TRADE_DESC;

/* CDS index tranche trade (type 17). */
typedef struct KVATI_CDS_INDEX_TRANCHE_TRADE_DESC {
    double referencePrice;
    const char* underlying;
    const char* refEntityRedId;
    uint32_t trancheId;
    const char* brokerageCurrency;
    double brokerageAmount;
} KVATI_CDS_INDEX_TRANCHE_TRADE_DESC;

/* One rule of a commission structure. */
typedef struct KVATI_UST_COMMISSION_ENTRY_DESC {
    uint32_t rule;
    double amount;
    double rate;
} KVATI_UST_COMMISSION_ENTRY_DESC;

typedef struct KVATI_UST_COMMISSION_DESC {
    uint16_t numEntries;
    KVATI_UST_COMMISSION_ENTRY_DESC* entries; /* numEntries rules */
} KVATI_UST_COMMISSION_DESC;

/* The commission of a trade; the rules are used for structure 1. */
typedef struct KVATI_COMMISSION_DESC {
    uint32_t commissionStructure;
    KVATI_UST_COMMISSION_DESC ustCommission;
} KVATI_COMMISSION_DESC;

#ifdef __cplusplus
}
#endif
