#pragma once
// Interest-rate derivative (IRD), credit (CDS) and custom-instrument enumerations:
// KVATPNameMap::IRDBasisToString through UnderlyingInstTypeToString, and the interval
// formatter IRDIntervalToString. Declared with the other maps in name_map.h; the rows
// live in rates_credit_enums.cpp. Reentrant, callable from any thread.

#include "protocol/core/name_map.h"
