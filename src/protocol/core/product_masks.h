#pragma once
// Instrument, permission and product bit masks: KVATPNameMap::InstrumentPropertiesToString
// through RepoPropertiesToString, and ExchangePermissionsToString. Declared with the other
// maps in name_map.h; the rows live in product_masks.cpp. Each call builds a new string
// owned by the caller; reentrant, callable from any thread.

#include "protocol/core/name_map.h"
