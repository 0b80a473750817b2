#pragma once
// The trading seeds of registry_message_fuzz: one message of each form of each
// trading class (requests and answers, with their nested lists and enciphered
// names), written by the library's own constructors and handed to `write` as
// (file name, message); the seed writer turns each into the target's input.

#include "protocol/core/protocol_message.h"

#include <functional>

void TradingSeeds(const std::function<void(const char* name, KVATPMessage& m)>& write);
