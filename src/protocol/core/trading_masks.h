#pragma once
// Trading bit masks: KVATPNameMap::TradeControlFlagsToString through
// DisconnectFlagsToString. Declared with the other maps in name_map.h; the rows live in
// trading_masks.cpp. Each call builds a new string owned by the caller; reentrant,
// callable from any thread.

#include "protocol/core/name_map.h"
