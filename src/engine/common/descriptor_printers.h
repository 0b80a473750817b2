#pragma once
// The transaction-log printers of the interface's descriptor structs, and
// KVATIUtil, the static helpers that they, the request checks and the
// connections' log routines share.
//
// A printer writes one line per member to the stream it is given: the indent
// "\t\t", a label, the value and "]". It only reads the descriptor: a null
// text prints as "Not Specified", entries behind a null array are not read,
// and no printer shows a password, a new or confirmed password or a password
// hint. Values are written in the stream's default form (decimal, doubles
// with six significant digits), whatever the caller set; the stream's base,
// precision, fill and flags are put back after each value.
//
// The transaction-log forms write into the record that the caller holds
// open, under its lock:
//     KVATUTransRecord record(log);
//     record << "\n\tQuote\n" << quote;
// They write nothing when the log's handle chain has no final log. Printers
// keep no state, so any thread may print its own descriptors.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/core_descriptors.h"
#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "utilities/logs/trans_log.h"
#include "utilities/text/string_value.h"
#include "utilities/text/time_value.h"

#include <cstdint>
#include <ostream>

class OMBX_EXPORT KVATIUtil {
public:
    // "\t\t", the prefix of every printer line.
    static const char* const indent;

    // "MM/DD/YY HH:MM:SS" of seconds since 1970 in the zone (the printers
    // pass gmt).
    static KVATUString PrintTimeAsString(int32_t seconds, KVATUTime::Zone_e zone);
    // "HH:MM:SS.cc" of a packed HHMMSScc.
    static KVATUString PrintCFTime(unsigned int packed);
    // "MM/DD/CCYY" of a packed CCYYMMDD.
    static KVATUString PrintCFDate(unsigned int packed);

    // True for the direct-dealing actions 1 to 18.
    static bool IsValidActionType(unsigned char action);
    // True when the energy holiday flag is not 0.
    static bool IsEnergyHolidayIncluded(unsigned char flag);
    // True for the service types and statuses 1 and 2.
    static bool IsValidServiceType(unsigned char type);
    static bool IsValidServiceTypeStatus(unsigned char status);

    KVATIUtil() = delete;
};

// Orders, markets and their parts.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_ORDER_DESC& order);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_MARKET_DESC& market);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_ORDER_GROUP_DESC& group);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_2WAY_ORDER_DESC& order);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_TRADE_SETTINGS_DESC& settings);
// The first line has no indent: it continues the order's "PI Benefit" line.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_PI_BENEFIT_DESC& benefit);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_INSTRUMENT_DATA_DESC& data);

// Order information.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_BLOCK_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_EXT_PROPERTY_DESC& property);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_ENERGY_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_FX_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_FX_OPTION_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_TSWAP_DESC& tswap);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_RQBX_ORDER_DESC& order);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_BELLAM_REPO_DESC& repo);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_OMBX_REPO_DESC& repo);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_OMBX_REPO_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_CDS_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& trade);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& trade);

// Direct dealing, notifications and custom instruments.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_DD_REQUEST_DESC& request);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_DD_QUOTE_DESC& quote);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_DD_RANK_DESC& rank);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_TEXTNOTIFY_DESC& text);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_CUSTOM_INSTRUMENT_DESC& inst);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_CUSTOM_INST_DEFINITION_DESC& definition);

// Sessions, releases, services and accounts.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_SERVICE_LIST_DESC& list);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_TRADING_SESSION_INFO_DESC& info);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_COMPONENT_VERSION_DESC& version);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_APP_RELEASE_INFO_DESC& release);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_INFO_DESC& info);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_CREDIT_STATUS_DESC& credit);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_ACCOUNT_DESC& account);
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& list);

// The transaction-log forms.
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_REQUEST_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_QUOTE_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_ENERGY_TRADE_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_SERVICE_LIST_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TSWAP_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_OMBX_REPO_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_OMBX_REPO_TRADE_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_RQBX_ORDER_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TEXTNOTIFY_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_DD_RANK_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TRADING_SESSION_INFO_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_APP_RELEASE_INFO_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_INSTRUMENT_DATA_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_EXCHANGE_INFO_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_TRADE_SETTINGS_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_2WAY_ORDER_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CREDIT_STATUS_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_TRADE_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_INDEX_OPTION_TRADE_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CDS_INDEX_TRANCHE_TRADE_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CUSTOM_INSTRUMENT_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_CUSTOM_INST_DEFINITION_DESC& d);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, const KVATI_EXCHANGE_ACCOUNT_LIST_DESC& d);
