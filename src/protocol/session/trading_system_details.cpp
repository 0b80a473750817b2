/*
 * Defines the special members out of line as defaults, so a copy relies on the copy operation of
 * each member.
 */
#include "protocol/session/trading_system_details.h"

KVATPTradingSystemDetails::KVATPTradingSystemDetails() = default;
KVATPTradingSystemDetails::KVATPTradingSystemDetails(const KVATPTradingSystemDetails& other) = default;
KVATPTradingSystemDetails& KVATPTradingSystemDetails::operator=(const KVATPTradingSystemDetails& other) = default;
KVATPTradingSystemDetails::~KVATPTradingSystemDetails() = default;
