#pragma once
// Command and message-kind names: KVATPNameMap::UserCommandToString,
// SystemCommandToString, MessageSubtypeToString, QueryTypeToString, RouteTypeToString,
// DestinationFlagToString, DestinationToString and FieldTypeToString. Declared with the
// other maps in name_map.h; the rows live in command_names.cpp. Reentrant, callable from
// any thread.

#include "protocol/core/name_map.h"
