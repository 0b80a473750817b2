#pragma once
/*
 * The descriptors the other families build on: field values and fields, the
 * command status and the callback types, exchanges and checkout businesses,
 * instrument data, features, component versions and release offers, text
 * lists and observed users. Plain C with no include of the library's own:
 * any layer of the library may include it. api/ombx_api.h includes it, and its conventions
 * (memory, layout, threads) hold here.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The value of a field descriptor. Every member begins at the union's first
 * byte, so the 8-bit and 16-bit integers are the low byte and the low half of
 * the 32-bit one (on the little-endian hosts the library supports). Which
 * member holds the value is chosen by the descriptor's type:
 *   1 Int8, 2 Byte                          i8 / u8
 *   3 Int16, 4 UInt16                       i16 / u16
 *   5 Int32, 6 UInt32, 7 DateTime (seconds
 *     since 1970), 13 Date, 14 Time,
 *     16 Enumerated                         i32 / u32
 *   8 String                                str (zero-terminated, may be null)
 *   9 Buffer, 12 EncryptedString            buffer (length, then the bytes)
 *   10 Decimal, 11 FixedDecimal             d
 *   15 ByteStream                           stream (length, nested field
 *                                           count, then the packed bytes)
 * The 16-bit length of a buffer or byte stream lies in the low half of the
 * first 32-bit word and the nested field count in its high half. */
typedef union KVATI_FIELD_VALUE {
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    double d;
    const char* str;
    struct {
        uint16_t len;
        uint16_t numFields; /* 0 for a buffer */
        const char* data;
    } buffer;
    struct {
        uint16_t len;
        uint16_t numFields;
        const char* data;
    } stream;
} KVATI_FIELD_VALUE;

/* One protocol field: registered id, wire type code (without flag bits) and
 * the value. */
typedef struct KVATI_FIELD_DESC {
    uint16_t id;
    uint8_t type;
    KVATI_FIELD_VALUE value;
} KVATI_FIELD_DESC;

/* The outcome of a command: 0 for success, otherwise a status code; the text
 * or null. */
typedef struct KVATI_CMD_STATUS_DESC {
    int32_t status;
    const char* text;
} KVATI_CMD_STATUS_DESC;

/* A login's system callback or a connection's trading callback: the event,
 * its command status, the descriptor it carries (or null) and the user data
 * registered with it. What the library fills is valid only during the call. */
typedef void (*KVATI_STATUS_CALLBACK)(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData);

/* Called each time a message is queued for the application, on the thread
 * that queued it (the library's own threads among them), with the user data
 * registered with it. It must only signal the application's thread; calling
 * a message function from it can deadlock the library. */
typedef void (*KVATI_NEW_MESSAGE_CALLBACK)(void* userData);

/* An exchange a user may trade on and the user's permissions there. */
typedef struct KVATI_EXCHANGE_INFO_DESC {
    uint32_t exchangeId;
    uint32_t exchangePermissions;
} KVATI_EXCHANGE_INFO_DESC;

/* The business a trade is checked out to. */
typedef struct KVATI_CHECKOUT_BUSINESS_INFO_DESC {
    const char* businessName;
    const char* businessShortName;
} KVATI_CHECKOUT_BUSINESS_INFO_DESC;

/* The market-data fields of one instrument. */
typedef struct KVATI_INSTRUMENT_DATA_DESC {
    const char* name;
    uint32_t tradingSystemId;
    uint16_t numFields;
    KVATI_FIELD_DESC* fields;
} KVATI_INSTRUMENT_DATA_DESC;

/* One enabled feature of a user or trading system. */
typedef struct KVATI_FEATURE_SET_DESC {
    uint16_t featureId;
    const char* featureName;
    uint32_t properties1;
    uint32_t properties2;
} KVATI_FEATURE_SET_DESC;

/* The enabled features of a trading system. */
typedef struct KVATI_FEATURE_LIST_DESC {
    uint32_t count;
    KVATI_FEATURE_SET_DESC* features;
} KVATI_FEATURE_LIST_DESC;

/* One version of a component. */
typedef struct KVATI_COMPONENT_VERSION_DESC {
    const char* ident;
    const char* infoUrl;
    const char* supportUrl;
    const char* supportText;
    const char* supportSosText;
    const char* repositoryFileName;
    const char* clientFileName;
    uint32_t fileType;
    const char* versionText;
    uint32_t versionNumber;
    uint32_t previousVersionNumber;
    uint32_t daysRemaining;
} KVATI_COMPONENT_VERSION_DESC;

/* An application release (upgrade) offer or reply. */
typedef struct KVATI_APP_RELEASE_INFO_DESC {
    uint32_t requestId;
    KVATI_COMPONENT_VERSION_DESC currentVersion;
    KVATI_COMPONENT_VERSION_DESC requiredVersion;
    uint32_t upgradeMethod;
    uint32_t versionStatus;
    const char* supportUrl;
    const char* supportText;
    const char* supportSosText;
} KVATI_APP_RELEASE_INFO_DESC;

/* ---- User lists and observed users ---- */

/* A list of texts, e.g. the values an attribute may take: count, then an
 * array of that many text pointers. */
typedef struct KVATI_STRING_LIST_DESC {
    uint32_t count;
    const char** strings;
} KVATI_STRING_LIST_DESC;

/* A user as another user sees it. A string member is null when the text is
 * empty; reserved is always 0. */
typedef struct KVATI_OBSERVER_USER_INFO_DESC {
    const char* userName;
    const char* fullUserName;
    uint32_t userType;
    uint32_t managedUserType;
    uint32_t reserved;
    const char* legalEntityName;
    const char* legalEntityNickname;
} KVATI_OBSERVER_USER_INFO_DESC;

/* ---- end of user lists and observed users ---- */

#ifdef __cplusplus
}
#endif
