#pragma once
// Including this header makes the protocol registry, and with it the message
// catalogue, before the tests of the executable run: the tests that receive
// messages through the inbound path need it, and making it once up front keeps
// its start-up out of any one test.

#include "protocol/core/protocol_registry.h"

#include <gtest/gtest.h>

class KVProtocolRegistryEnvironment : public ::testing::Environment {
public:
    void SetUp() override { KVATPProtocol::Instance(); }
};

inline const ::testing::Environment* const kvProtocolRegistryEnvironment =
    ::testing::AddGlobalTestEnvironment(new KVProtocolRegistryEnvironment);
