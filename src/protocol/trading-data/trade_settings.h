#pragma once
// The trade settings live in the protocol core (protocol/core/trade_settings.h),
// where the session messages and the trading values both reach them. This
// header forwards to them for the includes that still name this path.

#include "protocol/core/trade_settings.h"
