/*
 * Runs a manager against a peer inside the test and leaves dispatching to the test's own thread.
 * Open builds the manager on the inbound queue; PumpUntil and PumpQuiet take messages off that
 * queue and hand them to the manager. A step that waits for an answer, as LoggedIn does, therefore
 * has to pump.
 */
#include "support/engine_login_support.h"

#include <chrono>
#include <thread>

void EngineLoginTest::SetUp()
{
    KVATIEngineTiming::Values fast;
    fast.secondaryDelayMs = 20;
    fast.reconnectSecondMs = 50;
    fast.heartbeatSecondMs = 50;
    fast.closeDrainStepMs = 20;
    fast.restoreSecondMs = 20;
    fast.connectTimeoutMs = 2000;
    KVATIEngineTiming::Set(fast);
    KVTopicLog::SetOutput(KVTopicLog::STREAM, &topics, false);
}

void EngineLoginTest::TearDown()
{
    if (manager) {
        manager->StopMessageFlows();
        manager.reset();
    }
    // Detaches the log from topics, a member that goes away with the fixture.
    KVTopicLog::SetOutput(KVTopicLog::STREAM, nullptr, false);
    KVATIEngineTiming::Reset();
}

void EngineLoginTest::Open(bool flows)
{
    try {
        KVATIManager::Options options;
        options.connectionFactory = connectionFactory;
        manager.reset(new KVATIManager(inbound, peer.address().c_str(), nullptr, 1, -1, "", options));
    } catch (const KVATUException& e) {
        // FAIL leaves only Open; the calling test continues, with no manager.
        FAIL() << e.GetError() << " " << e.GetText();
    }
    if (flows) {
        manager->StartMessageFlows();
        ASSERT_TRUE(peer.waitForConnections(1, 3000));
    }
}

KVATIUserSessionInfo EngineLoginTest::Info(const char* name, unsigned int userType)
{
    return KVATIUserSessionInfo(name, "secret", "", 0, &KVEventRecorder::Callback, &recorder, userType);
}

bool EngineLoginTest::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is checked first, so one that already holds dispatches nothing. Messages still
    // queued when it turns true stay there.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        KVATPMessage* message = nullptr;
        if (inbound.waitRead(message, 20) != 0 || message == nullptr)
            continue;
        // Frees the message even when dispatching throws.
        std::unique_ptr<KVATPMessage> owned(message);
        try {
            manager->InboundMessage(owned.get());
        } catch (const KVATUException& e) {
            dispatchErrors.push_back(e);
        }
    }
    return true;
}

void EngineLoginTest::PumpQuiet(int quietMs)
{
    KVATPMessage* message = nullptr;
    // Ends at the first gap of quietMs; there is no overall limit.
    while (inbound.waitRead(message, static_cast<uint32_t>(quietMs)) == 0) {
        std::unique_ptr<KVATPMessage> owned(message);
        try {
            manager->InboundMessage(owned.get());
        } catch (const KVATUException& e) {
            dispatchErrors.push_back(e);
        }
    }
}

KVATIUserSession* EngineLoginTest::LoggedIn(const char* name, unsigned int userType)
{
    // Counting from here makes a second login wait for its own event: with 1 recorded, it needs 2.
    const size_t before = recorder.count(1);
    manager->Login(Info(name, userType));
    EXPECT_TRUE(PumpUntil([&] { return recorder.count(1) > before; }));
    return manager->GetUserManager().getUserByName(KVATUString(name));
}

size_t EngineLoginTest::PeerCount(unsigned short type, int command) const
{
    size_t n = 0;
    // A negative command matches every command of the type.
    for (const KVPeerMessage& m : const_cast<SessionManagerPeer&>(peer).messages())
        if (m.type == type && (command < 0 || m.command == static_cast<unsigned int>(command)))
            ++n;
    return n;
}

std::string EngineLoginTest::Topics() const
{
    // Held so that the text is not copied while the log writes to it.
    KVMutexLockGuard guard(KVTopicLog::GetLock());
    return topics.str();
}
