#pragma once
/*
 * The application's identification, the socket types on offer, the login
 * record, trading systems and trading-system connections, users, legal
 * entities and participants, file downloads, services, trading sessions,
 * credit, exchange accounts and market properties. A family of the public C
 * interface's descriptors: api/ombx_api.h includes it, and its conventions
 * hold here.
 */

#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Identification ---- */

/* Who the application is; given when the session is opened. */
typedef struct KVATI_IDENTIFICATION_DESC {
    const char* company;
    const char* applicationName;
    const char* applicationVersion;
    const char* platform;
    const char* operatingSystem;
} KVATI_IDENTIFICATION_DESC;

typedef struct KVATI_INTERNAL_IDENTIFICATION_DESC {
    KVATI_IDENTIFICATION_DESC identification;
    uint32_t applicationVersionNumber;
    const char* buildTime;
    uint32_t buildStatus;
    uint32_t buildNumber;
} KVATI_INTERNAL_IDENTIFICATION_DESC;

/* The socket types the library offers: count names with their
 * descriptions, the two arrays parallel. */
typedef struct KVATI_API_CONNECTION_INFO_DESC {
    uint32_t count;
    const char** typeNames;
    const char** descriptions;
} KVATI_API_CONNECTION_INFO_DESC;

/* ---- Logins and trading systems ---- */

/* A trading system a user may connect to. */
typedef struct KVATI_TRADING_SYS_DESC {
    uint32_t tradingSystemId;
    const char* description; /* null when empty */
} KVATI_TRADING_SYS_DESC;

/* The legal entity named by a login reply. */
typedef struct KVATI_LOGIN_LEGAL_ENTITY_DESC {
    uint32_t legalEntityId;
    const char* legalEntityName;
} KVATI_LOGIN_LEGAL_ENTITY_DESC;

/* A list of user names: a broker's traders (event 155 "Set Trader List") or
 * the visible subscribed users (event 192). */
typedef struct KVATI_USER_NAME_LIST_DESC {
    uint32_t count;
    const char** names;
} KVATI_USER_NAME_LIST_DESC;

/* The record handed to the system callback with a login event. */
typedef struct KVATI_PRIVATE_LOGIN_INFO_DESC {
    const char* sessionId;
    KVATI_TRADING_SYS_DESC** tradingSystems; /* null-terminated */
    const char* connectionMode;              /* null without a session manager */
    const char* userName;
    uint32_t userType;
    int32_t lastLoginTime;
    const char* passwordHint; /* null when there is none */
    uint16_t passwordDaysToExpiry;
    uint16_t passwordStatus;
    uint16_t userIdDaysToExpiry;
    uint16_t userIdStatus;
    const char* legalEntityName;
    const char* legalEntityShortName;
    const char* fullUserName;
    KVATI_LOGIN_LEGAL_ENTITY_DESC* legalEntity; /* null unless the reply has one */
} KVATI_PRIVATE_LOGIN_INFO_DESC;

/* What a trading-system connection was granted, handed over with
 * "Connection Accepted" and "Connection Modified"; with the terminations only
 * the first three members are set. */
typedef struct KVATI_INTERNAL_CONNECT_INFO {
    uint32_t connectionId;
    uint32_t tradingSystemId;
    const char* tradingSystemDescription; /* null for a trading system the login was not given */
    uint32_t tradeControlFlags;           /* mask */
    uint32_t externalTradeControlFlags;   /* mask */
    KVATI_TRADE_SETTINGS_DESC tradeSettings;
    uint32_t supportedPreferences;      /* mask */
    uint32_t supportedPreferences2;     /* mask */
    uint32_t internalTradeControlFlags; /* mask */
    int32_t numInstrumentTypes;
    uint32_t* instrumentTypes;
    uint32_t numFeatures;
    KVATI_FEATURE_SET_DESC* features; /* or null */
    KVATI_CHECKOUT_BUSINESS_INFO_DESC checkoutBusiness;
    uint32_t contributionMask; /* mask */
    uint32_t minOutrightTime;
    const char* tickerGroup;                                 /* or null */
    uint32_t tradeModifyFlags;                               /* mask */
    const KVATI_INSTRUMENT_DATA_DESC* defaultInstrumentData; /* or null */
} KVATI_INTERNAL_CONNECT_INFO;

/* ---- Users, legal entities and participants ---- */

/* A user of a broker's legal entity. */
typedef struct KVATI_USER_INFO_DESC {
    const char* userName;
    const char* fullUserName;
    uint8_t userStatus;
    uint32_t managedUserType; /* mask */
    uint32_t userNumber;
    const char* userCode;
} KVATI_USER_INFO_DESC;

/* A legal entity with its users; users without a name are skipped. */
typedef struct KVATI_LE_INFO_DESC {
    uint32_t legalEntityId;
    const char* name;
    const char* shortName;
    const char* code;
    uint32_t listProperties; /* mask */
    uint32_t numUsers;
    KVATI_USER_INFO_DESC* users;
} KVATI_LE_INFO_DESC;

/* A change of a subscribed user's trading session (callback 196): the
 * connection id the session is mapped to (0 when none), the user, its state
 * (0 logged out, 1 logged in), flags (0x1 a tradefeed user), relationship
 * type and the trading session's id word and legacy word. */
typedef struct KVATI_SUBSCRIBED_USER_UPDATE_DESC {
    uint32_t connectionId;
    uint32_t tradingSystemId;
    const char* userName;
    uint32_t userState;
    uint32_t flags; /* mask */
    uint32_t relationshipType;
    uint32_t sessionId;
    uint32_t legacySessionId;
} KVATI_SUBSCRIBED_USER_UPDATE_DESC;

typedef struct KVATI_LEGAL_ENTITY_DESC {
    uint32_t legalEntityId;
    const char* name;
    const char* shortName;
} KVATI_LEGAL_ENTITY_DESC;

typedef struct KVATI_LEGAL_ENTITY_LIST_DESC {
    uint32_t count;
    KVATI_LEGAL_ENTITY_DESC* entries;
} KVATI_LEGAL_ENTITY_LIST_DESC;

/* One editable attribute of a user. */
typedef struct KVATI_USER_ATTRIBUTE_DESC {
    const char* name;
    const char* key;
    const char* value;
    KVATI_STRING_LIST_DESC* allowedValues; /* null when any value goes */
    uint8_t modified;                      /* 0 or 1 */
    const char* group;
    uint16_t width;
} KVATI_USER_ATTRIBUTE_DESC;

/* A user's editable details. */
typedef struct KVATI_USER_DETAILS_DESC {
    const char* userName;
    const char* sessionId;
    uint32_t forceType;
    uint32_t numAttributes;
    KVATI_USER_ATTRIBUTE_DESC* attributes;
} KVATI_USER_DETAILS_DESC;

/* The extended information of a participant (the library's own record). */
struct KVATIParticipantExtInfo;

/* One participant behind a price of a participant list. */
typedef struct KVATI_PARTICIPANT_DESC {
    uint32_t connectionId; /* 0 unknown, 0xFFFFFFFF own legal entity */
    double size;
    uint32_t flags;
    uint32_t extValue;
    uint32_t counterpartyState;
    uint32_t reserved;                       /* 0 */
    struct KVATIParticipantExtInfo* extInfo; /* or null */
} KVATI_PARTICIPANT_DESC;

typedef struct KVATI_PARTICIPANT_LIST_DESC {
    uint32_t count;
    KVATI_PARTICIPANT_DESC* entries;
} KVATI_PARTICIPANT_LIST_DESC;

/* ---- File downloads ---- */

/* A file to download; an empty or null local name means the remote name, an
 * empty or null directory ".". */
typedef struct KVATI_FTX_REQUEST_DESC {
    const char* remoteFileName; /* required */
    const char* localFileName;
    const char* localDirectory;
} KVATI_FTX_REQUEST_DESC;

/* The progress of a download. */
typedef struct KVATI_FTX_STATUS_DESC {
    uint32_t reserved; /* 0 */
    uint32_t fileSize;
    uint32_t received;
} KVATI_FTX_STATUS_DESC;

/* ---- Services, sessions, credit and exchanges ---- */

/* One service of a trading system and its state. */
typedef struct KVATI_SERVICE_DESC {
    uint8_t serviceType; /* 1 trade, 2 direct dealing */
    uint8_t status;      /* 1 available, 2 not available */
    const char* text;    /* or null */
} KVATI_SERVICE_DESC;

typedef struct KVATI_SERVICE_LIST_DESC {
    uint32_t tradingSystemId;
    KVATI_SERVICE_DESC* services; /* numServices entries */
    uint32_t numServices;
} KVATI_SERVICE_LIST_DESC;

/* The calendar state of a trading system's trading session. */
typedef struct KVATI_TRADING_SESSION_INFO_DESC {
    uint32_t tradingSystemId;
    uint32_t businessDate;      /* date */
    uint32_t nextBusinessDate;  /* date */
    uint32_t nextBusinessDate2; /* date */
    uint32_t sessionStartDate;  /* date */
    uint32_t sessionStartTime;  /* clock time */
    uint32_t sessionEndDate;    /* date */
    uint32_t sessionEndTime;    /* clock time */
    uint32_t sessionState;
} KVATI_TRADING_SESSION_INFO_DESC;

typedef struct KVATI_CREDIT_STATUS_DESC {
    double initialCredit;
    double currentCredit;
    double lowCredit;
} KVATI_CREDIT_STATUS_DESC;

/* An account at an exchange with its extended properties. */
typedef struct KVATI_EXCHANGE_ACCOUNT_DESC {
    const char* name;
    uint32_t version;
    uint32_t numProperties;
    KVATI_EXT_PROPERTY_DESC* properties;
} KVATI_EXCHANGE_ACCOUNT_DESC;

typedef struct KVATI_EXCHANGE_ACCOUNT_LIST_DESC {
    uint32_t count;
    KVATI_EXCHANGE_ACCOUNT_DESC* accounts;
} KVATI_EXCHANGE_ACCOUNT_LIST_DESC;

/* The user a market is shown for. */
typedef struct KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC {
    const char* userName;
} KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC;

/* A trading session: its id word and legacy word, and the number of the
 * trading system it belongs to. */
typedef struct KVATI_TS_SESSION_INFO_DESC {
    uint32_t sessionId;
    uint32_t legacySessionId;
    uint32_t tradingSystemId;
} KVATI_TS_SESSION_INFO_DESC;

#ifdef __cplusplus
}
#endif
