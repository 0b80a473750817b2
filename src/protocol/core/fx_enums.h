#pragma once
// FX, economic-derivative (LTI) and energy enumerations: KVATPNameMap::FXProductTypeToString
// through EnergySettlementTypeToString, and EnergyHolidayFlagToString. Declared with the
// other maps in name_map.h; the rows live in fx_enums.cpp. Reentrant, callable from any
// thread.

#include "protocol/core/name_map.h"
