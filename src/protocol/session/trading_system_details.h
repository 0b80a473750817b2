#pragma once
// KVATPTradingSystemDetails: one trading system that a login reply names:
// its id, a description, its source and the feature set that applies to it.
// The system reply carries one record per trading system the user may
// connect to (TS_ID, TS_DESC, TS_SOURCE, then one FEATURE_SET field per
// feature with information); the engine keeps copies in its list of the
// user's trading systems.
//
// A plain value whose members are open to the classes that read and write
// it; copies are deep. Not synchronised.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/session/feature_info.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPTradingSystemDetails : public KVATPFieldIds {
public:
    KVATPTradingSystemDetails();  // id 0, empty texts, empty feature set
    // The feature set is copied by cloning every feature.
    KVATPTradingSystemDetails(const KVATPTradingSystemDetails& other);
    KVATPTradingSystemDetails& operator=(const KVATPTradingSystemDetails& other);
    ~KVATPTradingSystemDetails();

    uint32_t tradingSystemId = 0;
    KVATUString description;
    KVATUString source;
    KVATPFeatureSetInfo featureSetInfo;
};
