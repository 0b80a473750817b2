#pragma once
/*
 * Direct dealing (requests for quote, quotes, quote ranks, timeouts), text and
 * instrument notifications, instrument descriptions, lists and queries, the
 * general query with its results, custom instruments and waterfall
 * notifications. A family of the public C interface's descriptors:
 * api/ombx_api.h includes it, and its conventions hold here.
 */

#include "api/descriptors/core_descriptors.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* RFQ preference bits of requests and quotes. */
enum {
    DD_ACCEPT_VOICE = 0x1,
    DD_GUARANTEE_TO_TRADE = 0x2,
    DD_QUOTE_INACTIVE = 0x4,
    DD_VOICE = 0x8,
    DD_AUTO_TRADE = 0x10,
    DD_NO_EXPIRY = 0x40,
    DD_IS_ANONYMOUS_CALLOUT = 0x80,
    DD_IS_NAMED_CALLOUT = 0x100,
    DD_WITH_REQUESTOR_AND_ORIGINATOR = 0x200, /* a post carries the two names */
    DD_QUOTER_FAVOURS_BUY = 0x400,
    DD_QUOTER_FAVOURS_SELL = 0x800,
    DD_QUOTE_REVERSE_INQUIRY = 0x1000,
    DD_QUOTE_USE_SURPLUS = 0x2000
};

/* Action types of requests and quotes (order flags); 8 is not used. */
enum {
    KVATI_ACTION_BID = 1,
    KVATI_ACTION_ASK = 2,
    KVATI_ACTION_SELL = 3,
    KVATI_ACTION_BUY = 4,
    KVATI_ACTION_BLOCK_BUY = 5,
    KVATI_ACTION_BLOCK_SELL = 6,
    KVATI_ACTION_BLOCK_BUY_AND_SELL = 7,
    KVATI_ACTION_EXCHANGE_RFQ = 9,
    KVATI_ACTION_EXCHANGE_CROSS = 10,
    KVATI_ACTION_DD_BID = 11,
    KVATI_ACTION_DD_ASK = 12,
    KVATI_ACTION_DD_BUY = 13,
    KVATI_ACTION_DD_SELL = 14,
    KVATI_ACTION_DD_2WAY = 15,
    KVATI_ACTION_DD_2WAY_WEXA = 16,
    KVATI_ACTION_DD_2WAY_QUOTE = 17,
    KVATI_ACTION_DD_2WAY_WEXA_QUOTE = 18
};

/* A text message from the network. */
typedef struct KVATI_TEXTNOTIFY_DESC {
    uint32_t tradingSystemId;
    uint32_t severity;
    int32_t sendTime;
    const char** messages; /* messageCount lines */
    uint32_t messageCount;
    const char* sender;
} KVATI_TEXTNOTIFY_DESC;

/* One instrument of a list, a notification or a query result. */
typedef struct KVATI_INSTRUMENT_DESC {
    const char* instrument;
    const char* description;
    const char* instrumentId;
    const char* instrumentClass;
    const char* componentId;
    uint32_t extraValue;
    uint32_t sortRule;
} KVATI_INSTRUMENT_DESC;

/* A notification about instruments. */
typedef struct KVATI_INSTRUMENTNOTIFY_DESC {
    uint32_t tradingSystemId;
    KVATI_INSTRUMENT_DESC* instruments; /* instrumentCount instruments */
    uint32_t instrumentCount;
    uint32_t messageType; /* the kind of notification */
    int32_t sendTime;
    const char** messages; /* messageCount lines */
    uint32_t messageCount;
    double countdown;
} KVATI_INSTRUMENTNOTIFY_DESC;

/* The instruments of a trading system; a subscription reads the names. */
typedef struct KVATI_INSTRUMENT_LIST_DESC {
    uint32_t tradingSystemId;
    uint32_t count;
    KVATI_INSTRUMENT_DESC* instruments;
} KVATI_INSTRUMENT_LIST_DESC;

/* An instrument search by criteria. */
typedef struct KVATI_INSTRUMENT_QUERY_DESC {
    uint32_t queryType;
    uint32_t numCriteria;
    KVATI_FIELD_DESC* criteria;
} KVATI_INSTRUMENT_QUERY_DESC;

/* The instruments an instrument search found. */
typedef struct KVATI_INSTRUMENT_QUERY_RESULT {
    uint32_t count;
    KVATI_INSTRUMENT_DESC* instruments;
} KVATI_INSTRUMENT_QUERY_RESULT;

/* A direct-dealing request for quote. */
typedef struct KVATI_DD_REQUEST_DESC {
    uint32_t id;            /* the trading system's; 0 when submitting */
    uint32_t requestId;     /* the application's */
    const char* instrument; /* required */
    uint32_t preferences;   /* DD_... bits */
    double size;
    double minSize;
    double askPrice;
    double bidPrice;
    double askReservePrice;
    double bidReservePrice;
    uint32_t minPrices;
    uint32_t timeLimit;     /* seconds */
    uint32_t timeRemaining; /* seconds; in notifications */
    uint8_t actionType;     /* KVATI_ACTION_... */
    /* The owner's mapped user id, the owner type and the two counterparty
     * states are filled by the library on notifications and never sent. */
    uint32_t ownerUserId;
    uint32_t ownerType;
    KVATI_TEXTNOTIFY_DESC* textNotify;
    double wexaSpread;
    const char* classification;
    uint32_t numCounterparties;
    uint32_t* counterparties; /* legal-entity ids */
    const char* owner;        /* full user name */
    const char* legalEntity;
    const char* legalEntityShortName;
    uint32_t counterpartyStateBid;
    uint32_t counterpartyStateAsk;
    uint16_t instrumentClassification;
    const char* userName;
    const char* requestorName;
    const char* originatorName;
    uint32_t orderInfoType; /* 0, 8 or 11 */
    void* orderInfo;
    int32_t creationTime;
    const char* allocationInfo;
} KVATI_DD_REQUEST_DESC;

/* A quote on a request for quote. */
typedef struct KVATI_DD_QUOTE_DESC {
    uint32_t quoteId;       /* 0 when submitting */
    uint32_t requestId;     /* the application's */
    const char* instrument; /* required */
    uint32_t preferences;   /* DD_... bits */
    double size;
    double askPrice;
    double bidPrice;
    uint32_t timeLimit;     /* seconds */
    uint32_t timeRemaining; /* seconds */
    uint8_t actionType;     /* KVATI_ACTION_... */
    uint32_t rfqId;         /* the request quoted on */
    const char* owner;      /* full user name */
    const char* legalEntity;
    const char* legalEntityShortName;
    /* The owner's mapped user id, the owner type and the two counterparty
     * states are filled by the library on notifications and never sent. */
    uint32_t ownerUserId;
    uint32_t ownerType;
    double spread;
    uint32_t counterpartyStateBid;
    uint32_t counterpartyStateAsk;
    uint16_t instrumentClassification;
    const char* userName;
    const char* requestorName;
    const char* originatorName;
    uint32_t orderInfoType; /* 0, 8 or 11 */
    void* orderInfo;
    int32_t creationTime;
    const char* allocationInfo;
} KVATI_DD_QUOTE_DESC;

/* The rank of one quote on a request. */
typedef struct KVATI_DD_QUOTE_RANK_DESC {
    uint32_t quoteId;
    uint32_t sortRank;
    uint32_t bidRank;
    uint32_t askRank;
} KVATI_DD_QUOTE_RANK_DESC;

/* The ranking of the quotes on one request. */
typedef struct KVATI_DD_RANK_DESC {
    const char* instrumentName;
    uint32_t rfqId;
    uint32_t quoteIdMatchedAsk;
    uint32_t quoteIdMatchedBid;
    uint32_t countdownTime;
    uint32_t numRanks;
    KVATI_DD_QUOTE_RANK_DESC* ranks;
} KVATI_DD_RANK_DESC;

/* The direct-dealing timeouts of a trading system; 0 is not sent. */
typedef struct KVATI_DD_DETAILS_DESC {
    uint32_t maxTimeout;
    uint32_t minTimeout;
    uint32_t timeoutIncrement;
} KVATI_DD_DETAILS_DESC;

/* What an accepted direct-dealing registration tells of the trading
 * system's RFQ service (callback 130). piRevenue holds the registration
 * reply's valid WEXA spread. */
typedef struct KVATI_DD_SYSTEM_ATTRIBUTES_DESC {
    uint32_t rfqSystemFeatures; /* RFQ server feature bits */
    double piRevenue;
    double minSize;
    uint32_t anonymousCalloutLE; /* fewest legal entities of an anonymous callout */
    KVATI_DD_DETAILS_DESC rfqDetails;
    KVATI_DD_DETAILS_DESC quoteDetails;
} KVATI_DD_SYSTEM_ATTRIBUTES_DESC;

/* An auction-option query (query types 11 to 13). */
typedef struct KVATI_LTI_QUERY_DESC {
    uint32_t auctionId;
    const char* auctionSymbol;
    uint32_t optionType;
    double lowerStrikePrice;
    double upperStrikePrice;
} KVATI_LTI_QUERY_DESC;

/* The parameters of a query, by query type. */

typedef struct KVATI_QUERY_INSTRUMENT_PARAMS { /* 1 */
    uint16_t instrumentType;
    int32_t numFields;
    KVATI_FIELD_DESC* fields; /* each sent as its own field */
} KVATI_QUERY_INSTRUMENT_PARAMS;

typedef struct KVATI_QUERY_TRADE_PARAMS { /* 2; 4 with the user names */
    int32_t startTime;
    int32_t endTime;
    const char* tradeId;
    uint32_t numUserNames;
    const char** userNames;
} KVATI_QUERY_TRADE_PARAMS;

typedef struct KVATI_QUERY_CALCULATION_PARAMS { /* 9 */
    uint32_t calculationId;
    uint32_t requestId;
    int32_t numInputs;
    KVATI_FIELD_DESC* inputs;
} KVATI_QUERY_CALCULATION_PARAMS;

typedef struct KVATI_QUERY_LIST_PARAMS { /* 15 date list, 16 underlyings */
    uint32_t listType;
} KVATI_QUERY_LIST_PARAMS;

typedef union KVATI_QUERY_PARAMS {
    KVATI_QUERY_INSTRUMENT_PARAMS instrument;
    KVATI_QUERY_TRADE_PARAMS trade;
    KVATI_QUERY_CALCULATION_PARAMS calculation;
    KVATI_QUERY_LIST_PARAMS list;
} KVATI_QUERY_PARAMS;

/* The block of a snapshot query (type 8). */
typedef struct KVATI_SNAPSHOT_QUERY_DESC {
    const char* instrument;
} KVATI_SNAPSHOT_QUERY_DESC;

/* The block of a trade-broker query (type 14). */
typedef struct KVATI_TRADE_BROKER_QUERY_DESC {
    int32_t startTime;
    int32_t endTime;
    const char* tradeId;
    int32_t numTraderNames;
    const char** traderNames;
} KVATI_TRADE_BROKER_QUERY_DESC;

/* A query (types 1 to 16). typeData points to the block of types 8
 * (KVATI_SNAPSHOT_QUERY_DESC), 11 to 13 (KVATI_LTI_QUERY_DESC) and 14
 * (KVATI_TRADE_BROKER_QUERY_DESC). */
typedef struct KVATI_QUERY_DESC {
    uint8_t queryType;
    KVATI_QUERY_PARAMS params;
    void* typeData;
} KVATI_QUERY_DESC;

/* One entry of a commission table (query type 5). */
typedef struct KVATI_COMMISSION_TABLE_ENTRY_DESC {
    uint32_t type; /* 1 when issued, 2 bill */
    double yearsToMaturity;
    double size;
    double adjustment;
} KVATI_COMMISSION_TABLE_ENTRY_DESC;

/* Customer types (query type 6). */
typedef struct KVATI_CUSTOMER_TYPE_DESC {
    uint32_t code;
    const char* description;
} KVATI_CUSTOMER_TYPE_DESC;

typedef struct KVATI_CUSTOMER_TYPE_LIST_DESC {
    uint32_t count;
    KVATI_CUSTOMER_TYPE_DESC* types;
} KVATI_CUSTOMER_TYPE_LIST_DESC;

/* Swap instrument types (query type 7). */
typedef struct KVATI_SWAP_INST_TYPE_DESC {
    const char* code;
    const char* description;
} KVATI_SWAP_INST_TYPE_DESC;

typedef struct KVATI_SWAP_INST_TYPE_LIST_DESC {
    uint32_t count;
    KVATI_SWAP_INST_TYPE_DESC* types;
} KVATI_SWAP_INST_TYPE_LIST_DESC;

/* Strike prices (query type 11). */
typedef struct KVATI_LTI_STRIKE_PRICE_LIST_DESC {
    uint32_t count;
    double* strikePrices;
} KVATI_LTI_STRIKE_PRICE_LIST_DESC;

/* A probability distribution (query type 12). */
typedef struct KVATI_LTI_PROBABILITY_DESC {
    double lowerStrikePrice;
    double upperStrikePrice;
    double probability;
} KVATI_LTI_PROBABILITY_DESC;

typedef struct KVATI_LTI_PROBABILITY_LIST_DESC {
    uint32_t count;
    KVATI_LTI_PROBABILITY_DESC* entries;
} KVATI_LTI_PROBABILITY_LIST_DESC;

/* A limit order book (query type 13). */
typedef struct KVATI_LTI_LIMIT_ORDER_DESC {
    double strikePrice;
    double volume;
} KVATI_LTI_LIMIT_ORDER_DESC;

typedef struct KVATI_LTI_LIMIT_ORDER_BOOK_DESC {
    uint32_t count;
    KVATI_LTI_LIMIT_ORDER_DESC* entries;
} KVATI_LTI_LIMIT_ORDER_BOOK_DESC;

/* The trades a trade-broker query found (query type 14). */
typedef struct KVATI_TRADE_LIST_DESC {
    uint32_t count;
    KVATI_ORDER_DESC* orders;
} KVATI_TRADE_LIST_DESC;

/* The answer to a query. count and results by query type: 1 instruments
 * (KVATI_INSTRUMENT_DESC), 2 and 4 trades (KVATI_ORDER_DESC), 3 user names
 * (const char*), 9 output fields (KVATI_FIELD_DESC); for type 5 count is the
 * commission type (1 flat fee, 2 adjusted by the table). typeData by type: 6
 * KVATI_CUSTOMER_TYPE_LIST_DESC, 7 KVATI_SWAP_INST_TYPE_LIST_DESC, 8 the
 * snapshot's KVATI_INSTRUMENT_DATA_DESC, 11 KVATI_LTI_STRIKE_PRICE_LIST_DESC,
 * 12 KVATI_LTI_PROBABILITY_LIST_DESC, 13 KVATI_LTI_LIMIT_ORDER_BOOK_DESC, 14
 * KVATI_TRADE_LIST_DESC. */
typedef struct KVATI_QUERY_RESULT_DESC {
    KVATI_QUERY_DESC query; /* the query answered */
    uint32_t count;
    void* results;
    double flatFee;
    uint32_t entryCount;
    KVATI_COMMISSION_TABLE_ENTRY_DESC* entries;
    void* typeData;
} KVATI_QUERY_RESULT_DESC;

/* One attribute of a custom instrument: the value read as valueType. */
typedef struct KVATI_CUSTOM_INST_ATTRIBUTE_DESC {
    uint32_t attributeId;
    uint8_t valueType;
    KVATI_FIELD_VALUE value;
} KVATI_CUSTOM_INST_ATTRIBUTE_DESC;

/* An instrument that a user defines from attributes. */
typedef struct KVATI_CUSTOM_INSTRUMENT_DESC {
    uint32_t id;
    uint32_t type;
    const char* instrument; /* may be null */
    uint32_t numAttributes;
    KVATI_CUSTOM_INST_ATTRIBUTE_DESC* attributes;
} KVATI_CUSTOM_INSTRUMENT_DESC;

/* The definition of a custom-instrument type: the attributes it takes. */
typedef struct KVATI_CUSTOM_INST_DEFINITION_DESC {
    const char* name;
    uint32_t type;
    uint32_t numAttributes;
    uint32_t* attributeIds;
} KVATI_CUSTOM_INST_DEFINITION_DESC;

/* The names of the two sides of a waterfall execution, as far as the
 * broker's connection knows them; an unknown side's texts are null. */
typedef struct KVATI_WATERFALL_PARTICIPANTS_DESC {
    const char* buyerUserName;
    const char* buyerFullUserName;
    const char* buyerLegalEntityName;
    const char* buyerLegalEntityShortName;
    const char* sellerUserName;
    const char* sellerFullUserName;
    const char* sellerLegalEntityName;
    const char* sellerLegalEntityShortName;
} KVATI_WATERFALL_PARTICIPANTS_DESC;

/* An execution in the execution waterfall. */
typedef struct KVATI_WATERFALL_DESC {
    const char* instrument;
    int32_t sendTime;
    double tradePrice;
    double sizeDone;
    const char* tradeComments;
    KVATI_INSTRUMENT_DATA_DESC* instrumentData;      /* or null */
    KVATI_WATERFALL_PARTICIPANTS_DESC* participants; /* or null */
} KVATI_WATERFALL_DESC;

#ifdef __cplusplus
}
#endif
