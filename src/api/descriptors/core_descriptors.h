#pragma once
/*
 * Orders, markets, order groups, two-way orders, trade settings and
 * price-improvement benefits; the field-decoding request and the structs that
 * market-data decoding returns. A family of the public C interface's
 * descriptors: api/ombx_api.h includes it, and its conventions hold here.
 */

#include "api/descriptors/base_descriptors.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Order-information types: what the order info (market info) member of an
 * order, market, request or quote points to. */
enum {
    KVATI_ORDER_INFO_NONE = 0,
    KVATI_ORDER_INFO_BLOCK_TRADE = 1,             /* KVATI_BLOCK_TRADE_DESC */
    KVATI_ORDER_INFO_SALESMAN_ORDER = 2,          /* KVATI_SALESMAN_ORDER_DESC */
    KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS = 3,   /* KVATI_CREDIT_REJECT_DETAILS_DESC */
    KVATI_ORDER_INFO_EXTENDED_PROPERTIES = 4,     /* KVATI_EXT_PROPERTY_ORDERINFO_DESC */
    KVATI_ORDER_INFO_ENERGY_TRADE = 5,            /* KVATI_ENERGY_TRADE_DESC */
    KVATI_ORDER_INFO_FX_TRADE = 6,                /* KVATI_FX_TRADE_DESC */
    KVATI_ORDER_INFO_TREASURY_SWAP = 8,           /* KVATI_TSWAP_DESC */
    KVATI_ORDER_INFO_RQBX_ORDER = 9,              /* KVATI_RQBX_ORDER_DESC */
    KVATI_ORDER_INFO_FX_OPTION_TRADE = 10,        /* KVATI_FX_OPTION_TRADE_DESC */
    KVATI_ORDER_INFO_BELLAM_REPO = 11,            /* KVATI_BELLAM_REPO_DESC */
    KVATI_ORDER_INFO_IRD_TRADE = 12,              /* KVATI_IRD_TRADE_DESC */
    KVATI_ORDER_INFO_REPO_TRADE = 13,             /* KVATI_OMBX_REPO_TRADE_DESC */
    KVATI_ORDER_INFO_REPO = 14,                   /* KVATI_OMBX_REPO_DESC */
    KVATI_ORDER_INFO_CDS_TRADE = 15,              /* KVATI_CDS_TRADE_DESC */
    KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE = 16, /* KVATI_CDS_INDEX_OPTION_TRADE_DESC */
    KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE = 17 /* KVATI_CDS_INDEX_TRANCHE_TRADE_DESC */
};

/* The trade settings of a trading system, an order or a market. */
typedef struct KVATI_TRADE_SETTINGS_DESC {
    uint32_t retainRule;
    uint32_t priorityFollowRule;
} KVATI_TRADE_SETTINGS_DESC;

/* How much an order gained from price improvement. */
typedef struct KVATI_PI_BENEFIT_DESC {
    double straight;
    double held;
    double betterFilled;
} KVATI_PI_BENEFIT_DESC;

/* An order, an execution or a trade report. Zero it before filling it. */
typedef struct KVATI_ORDER_DESC {
    const char* instrument;
    double price;
    double size;
    /* KVATI_ACTION_... of dealing_descriptors.h: 3 sell, 4 buy, 5 to 7
     * block buy, block sell, block buy and sell, 9 exchange RFQ, 10
     * exchange cross; a post refuses a value below 3 or above 10. */
    uint8_t indicator;
    uint32_t preferences;  /* mask */
    uint32_t preferences2; /* mask */
    const char* tradeId;
    double tradeSize; /* size done */
    int32_t tradeTime;
    uint8_t tradeSide;
    double tradePrice;
    int32_t tradeSettlement;
    uint32_t settlementDate; /* date */
    const char* tradeReference;
    uint16_t tradeConfirmOperation;
    uint32_t legId;
    uint32_t legCount;
    uint32_t tradeVersion;
    uint32_t id; /* the order id */
    uint32_t subsystem;
    const char* userData; /* userDataLength bytes */
    uint16_t userDataLength;
    const char* appUserData; /* appUserDataLength bytes */
    uint16_t appUserDataLength;
    const char* userName;
    const char* shortCode;
    double toPrice; /* sent as alt price 1 while that is 0 */
    double altPrice1;
    double altPrice2;
    uint32_t requestId;
    /* The end date that is sent while endDate is 0; a received end date
     * sets both. */
    int32_t repoEndDate;
    int32_t endDate;
    uint32_t instrumentIdType;
    const char* instrumentId;
    const char* tradeComments;
    uint32_t tradeInfoType;
    const char* tradeInfo;
    uint32_t settlementType;
    uint32_t orderInfoType; /* KVATI_ORDER_INFO_... */
    void* orderInfo;        /* the struct of orderInfoType, or null */
    const char* counterpartyName;
    uint32_t counterpartyId;
    const char* contactName;
    const char* contactTelNo;
    uint32_t rejectionId;
    uint32_t tradingSystemId;
    const char* settlementMethod;
    double brokerage;
    int32_t paymentDate;
    uint32_t instProperties;      /* mask */
    uint32_t tradeProperties;     /* mask */
    uint32_t priceImprovement;    /* increments */
    uint32_t clientCheckoutFlags; /* mask */
    const char* traderId;
    uint32_t basketId;
    uint32_t basketActions; /* mask */
    const char* requestorName;
    const char* originatorName;
    KVATI_INSTRUMENT_DATA_DESC* instrumentData;
    const char* clearerTradeId;
    KVATI_PI_BENEFIT_DESC* piBenefit;
    int32_t creationTime;
    const char* allocationInfo;
    uint32_t dealStructure;
    uint32_t tradeType;
    uint32_t pricingMethod;
    double executionPrice;
    uint32_t goodUntilTimeOffset;
    KVATI_TRADE_SETTINGS_DESC* tradeSettings;
    double assetSwapLevel;
    double reserveMinSize;
    double reserveMaxSize;
    double reserveInitialSize;
    double yield;
    const char* bicCode;
    const char* contraTradeReference;
    const char* firstPayerDtccId;
    const char* buyerDtccId;
    const char* sellerDtccId;
    const char* brokerDtccId;
} KVATI_ORDER_DESC;

/* A price and size shown on one side of an instrument. */
typedef struct KVATI_MARKET_DESC {
    const char* instrument;
    double price;
    double size;
    uint8_t side;          /* 1 bid, 2 ask (KVATI_ACTION_BID, KVATI_ACTION_ASK) */
    uint32_t preferences;  /* mask */
    uint32_t preferences2; /* mask */
    const char* tradeId;
    double tradeSize;
    int32_t tradeTime;
    uint32_t id; /* the market id */
    uint32_t subsystem;
    const char* userData;
    uint16_t userDataLength;
    const char* appUserData;
    uint16_t appUserDataLength;
    const char* shortCode;
    uint32_t requestId;
    uint32_t tradingSystemId;
    uint32_t priceImprovement;
    uint32_t marketInfoType; /* KVATI_ORDER_INFO_... */
    void* marketInfo;        /* the struct of marketInfoType, or null */
    double altPrice1;
    double altPrice2;
    uint32_t basketId;
    uint32_t basketActions;
    const char* userName;
    const char* requestorName;
    const char* originatorName;
    int32_t creationTime;
    const char* allocationInfo;
    double executionPrice;
    uint32_t goodUntilTimeOffset;
    KVATI_TRADE_SETTINGS_DESC* tradeSettings;
    double reserveMinSize;
    double reserveMaxSize;
    double reserveInitialSize;
    const char* tradeReference;
} KVATI_MARKET_DESC;

/* Orders posted or reported together. */
typedef struct KVATI_ORDER_GROUP_DESC {
    uint32_t numOrders;
    KVATI_ORDER_DESC* orders; /* numOrders orders, contiguous */
} KVATI_ORDER_GROUP_DESC;

/* A bid and an offer on one instrument managed together around a spread. */
typedef struct KVATI_2WAY_ORDER_DESC {
    const char* instrument;
    uint32_t tradingSystemId; /* read from notifications, never sent */
    double priceSpread;
    uint16_t preferredSide;
    uint16_t propagation; /* mask */
    uint32_t attributes;  /* mask; 0x1 asks for price improvement */
    double bidSize;
    double askSize;
    double maxSpread;
    uint32_t requestId;
    uint32_t orderId;
    uint32_t bidId;
    uint32_t askId;
    uint32_t priceImprovement; /* increments, used with attribute 0x1 */
} KVATI_2WAY_ORDER_DESC;

/* The classification of an instrument. */
typedef struct KVATI_CLASSIFICATION_DESC {
    uint16_t classificationId; /* 0xFFFF for none */
    uint32_t flag;
} KVATI_CLASSIFICATION_DESC;

/* What to decode: a field the application received and what it belongs to. */
typedef struct KVATI_DECODE_DATA_DESC {
    KVATI_FIELD_DESC* field;
    const char* instrumentName;                /* may be null */
    KVATI_CLASSIFICATION_DESC* classification; /* may be null */
    uint32_t numReferenceFields;               /* 0 or 1 */
    KVATI_FIELD_DESC* referenceFields;
} KVATI_DECODE_DATA_DESC;

/* Who stands behind one price tier of one side, as the viewer sees it. */
typedef struct KVATI_TIER_AVAILABILITY_DESC {
    uint32_t state;
    double size;
    uint16_t priorityTime;
    uint16_t strikeCount;
} KVATI_TIER_AVAILABILITY_DESC;

/* The availability of one instrument, five tiers a side. */
typedef struct KVATI_MARKET_AVAILABILITY_DESC {
    const char* instrumentName;
    KVATI_TIER_AVAILABILITY_DESC bidTiers[5];
    KVATI_TIER_AVAILABILITY_DESC askTiers[5];
    KVATI_TIER_AVAILABILITY_DESC sellTiers[5];
    KVATI_TIER_AVAILABILITY_DESC buyTiers[5];
    uint8_t changed[4]; /* bid, ask, sell, buy: 1 when it changed */
} KVATI_MARKET_AVAILABILITY_DESC;

/* One hop of a market-data trace route. */
typedef struct KVATI_TRACE_HOP_DESC {
    const char* component;
    const char* hopName;
    uint32_t utcSeconds;
    uint32_t milliseconds;
} KVATI_TRACE_HOP_DESC;

/* The route that a market-data update took to the user. */
typedef struct KVATI_MARKET_TRACE_ROUTE_DESC {
    uint32_t numHops;
    uint32_t latencyMs;
    uint32_t traceSequenceNumber;
    const char* userTag;
    const char* instrumentName;
    KVATI_TRACE_HOP_DESC* hops; /* numHops hops */
} KVATI_MARKET_TRACE_ROUTE_DESC;

/* The data of a user trace-route request (command 77): the user tag and the
 * instrument whose market data is traced; a null text counts as empty. */
typedef struct KVATI_USER_TRACE_ROUTE_DESC {
    const char* userTag;
    const char* instrumentName;
} KVATI_USER_TRACE_ROUTE_DESC;

/* The boundary prices of one trading session. */
typedef struct KVATI_PRICE_BOUNDARY_DESC {
    double high;
    double highYield;
    uint8_t highIndicator;
    double low;
    double lowYield;
    uint8_t lowIndicator;
    double open;
    double openYield;
    double close;
    double closeYield;
    uint32_t tradingSessionState; /* 1 when not given */
} KVATI_PRICE_BOUNDARY_DESC;

/* The net change of one trading session. */
typedef struct KVATI_PRICE_NET_CHANGE_DESC {
    double netChange;
    double netChangeYield;
} KVATI_PRICE_NET_CHANGE_DESC;

/* The volume-weighted boundary values of one trading session. */
typedef struct KVATI_VWA_BOUNDARY_DESC {
    double vwap;
    double vway;
    double netChangeVwap;
    double netChangeVway;
    uint32_t timestampGmt; /* seconds since 1970 */
    uint32_t timestampMs;
    uint32_t tradingSessionState; /* 1 when not given */
} KVATI_VWA_BOUNDARY_DESC;

/* An 8-byte value: d for a decimal field, i64 / u64 for the 64-bit ones. */
typedef union KVATI_MATURITY_VALUE {
    double d;
    int64_t i64;
    uint64_t u64;
} KVATI_MATURITY_VALUE;

typedef struct KVATI_MATURITY_ITEM_DESC {
    uint32_t id;
    const char* text; /* or null */
    KVATI_MATURITY_VALUE value;
} KVATI_MATURITY_ITEM_DESC;

typedef struct KVATI_MATURITY_GROUP_DESC {
    uint32_t id;
    uint32_t count;
    KVATI_MATURITY_ITEM_DESC* items;
} KVATI_MATURITY_GROUP_DESC;

typedef struct KVATI_MATURITY_LIST_DESC {
    uint32_t count;
    KVATI_MATURITY_GROUP_DESC* groups;
} KVATI_MATURITY_LIST_DESC;

/* One instrument of a compound-instrument list. */
typedef struct KVATI_COMPOUND_INST_DESC {
    uint32_t tradingSystemId;
    const char* instrumentName; /* or null */
} KVATI_COMPOUND_INST_DESC;

typedef struct KVATI_COMPOUND_INST_LIST_DESC {
    uint32_t count;
    uint32_t chainDisplayRules;
    KVATI_COMPOUND_INST_DESC* items;
} KVATI_COMPOUND_INST_LIST_DESC;

/* The availability of an instrument as one subscribed user sees it. */
typedef struct KVATI_USER_AVAILABILITY_DESC {
    uint32_t localUserId;
    KVATI_MARKET_AVAILABILITY_DESC availability;
} KVATI_USER_AVAILABILITY_DESC;

typedef struct KVATI_MULTI_USER_AVAILABILITY_DESC {
    uint32_t count;
    KVATI_USER_AVAILABILITY_DESC* items;
} KVATI_MULTI_USER_AVAILABILITY_DESC;

#ifdef __cplusplus
}
#endif
