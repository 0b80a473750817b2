#pragma once
// The seeds of notify_message_fuzz: one notify of each payload kind, written
// by the library's own constructors and handed to `write` as (file name,
// input bytes).

#include "api/ombx_api.h"

#include <functional>
#include <string>
#include <vector>

void NotifySeeds(const std::function<void(const char* name, const std::string& bytes)>& write);

// A market with a treasury swap and trade settings (the caller's), for the
// notify and post seeds.
KVATI_MARKET_DESC SeedMarket(KVATI_TSWAP_DESC* tswap, KVATI_TRADE_SETTINGS_DESC* settings);

// An order-information kind that decodes through member tables of its own,
// with every member of its tables set.
struct KVFuzzOrderInfo {
    const char* name;
    unsigned int type;  // KVATI_ORDER_INFO_...
    void* info;
};

// IRD trades of each of the five products, repo trades, repos, CDS trades,
// CDS index options and tranches. The structs and their texts live to the
// end of the process.
const std::vector<KVFuzzOrderInfo>& TypedOrderInfos();
