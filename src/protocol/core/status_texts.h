#pragma once
// Status texts: KVATPNameMap::StatusToString and ErrorCodeToString, one text for
// every code of the system-wide status numbering. Declared with the other maps in
// name_map.h; the rows live in status_texts.cpp. Reentrant, callable from any thread.

#include "protocol/core/name_map.h"
