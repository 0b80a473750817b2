#pragma once
// An engine running against the loopback session manager, for the tests of
// logins: the manager with its flows, the application's inbound queue, a
// dispatch pump standing in for the message loop, and a recorder of the
// system callbacks (callback_recorder.h). Topic lines are captured in `topics`.

#include "engine/common/engine_timing.h"
#include "engine/logins/user_session.h"
#include "engine/manager/manager.h"
#include "support/callback_recorder.h"
#include "support/engine_test_clock.h"
#include "support/session_manager_peer.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class EngineLoginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the manager, with connectionFactory; with flows, starts them
    // too.
    void Open(bool flows = true);
    // The login record of a user with password "secret".
    KVATIUserSessionInfo Info(const char* name, unsigned int userType = 0);
    // Dispatches what is queued for the application until `done` holds or
    // timeoutMs ran out; the codes of failed dispatches are collected.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);
    // Dispatches until the queue stays empty for quietMs.
    void PumpQuiet(int quietMs = 100);
    // Logs the user in and waits for the accepted callback.
    KVATIUserSession* LoggedIn(const char* name, unsigned int userType = 0);
    size_t PeerCount(unsigned short type, int command = -1) const;
    std::string Topics() const;

    // Built before Open when a test moves the engine's clock; goes after
    // TearDown has stopped the manager.
    std::unique_ptr<KVTestEngineClock> testClock;
    // What the logins connect through (none: they cannot connect); set
    // before Open.
    const KVATIConnectionFactory* connectionFactory = nullptr;
    SessionManagerPeer peer;
    KVTPCPtrQueue<KVATPMessage> inbound;
    std::unique_ptr<KVATIManager> manager;
    KVEventRecorder recorder;
    std::vector<KVATUException> dispatchErrors;
    std::ostringstream topics;
};
