#pragma once
// Instrument, price and market enumerations: KVATPNameMap::InstrumentTypeToString
// through CounterPartyStateToString, and PriceImprovementLevelToString. Declared with
// the other maps in name_map.h; the rows live in instrument_enums.cpp. Reentrant,
// callable from any thread.

#include "protocol/core/name_map.h"
