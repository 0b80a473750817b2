#pragma once
// Login, user and system enumerations: KVATPNameMap::VersionStatusToString through
// BuildStatusToString, and ApplicationPropertyCatergoryToString. Declared with the
// other maps in name_map.h; the rows live in login_enums.cpp. Reentrant, callable from
// any thread.

#include "protocol/core/name_map.h"
