#pragma once
// Order, trade and settlement enumerations: KVATPNameMap::OrderFlagToString through
// ExtendedPropertySpreadPlacementToString. Declared with the other maps in name_map.h;
// the rows live in order_enums.cpp. Reentrant, callable from any thread.

#include "protocol/core/name_map.h"
