#include "support/engine_login_support.h"

#include "api/ombx_api.h"
#include "protocol/core/command_ids.h"

#include <chrono>
#include <thread>

void KVEventRecorder::Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    auto* self = static_cast<KVEventRecorder*>(userData);
    KVRecordedEvent e;
    e.event = event;
    if (status != nullptr) {
        e.status = status->status;
        e.text = status->text != nullptr ? status->text : "";
    }
    if (data != nullptr) {
        switch (event) {
        case KVATPSystemCommand::STATUS:
            if (status != nullptr && status->status != 12 && status->status != 13) {
                e.sessionId = static_cast<const char*>(data);
                break;
            }
            // A trading-system status carries a login record.
            [[fallthrough]];
        case KVATPSystemCommand::LOGIN_ACCEPTED:
        case KVATPSystemCommand::TRADER_AUTHENTICATED: {
            const auto* record = static_cast<const KVATI_PRIVATE_LOGIN_INFO_DESC*>(data);
            e.sessionId = record->sessionId != nullptr ? record->sessionId : "";
            for (KVATI_TRADING_SYS_DESC** ts = record->tradingSystems; ts != nullptr && *ts != nullptr; ++ts)
                e.tradingSystems.push_back((*ts)->tradingSystemId);
            break;
        }
        case KVATPSystemCommand::SET_PASSWORD_ACCEPTED:
        case KVATPSystemCommand::SET_PASSWORD_REJECTED:
        case KVATPSystemCommand::LOGIN_REJECTED:
        case KVATPSystemCommand::LOGIN_TERMINATED:
        case KVATPSystemCommand::LOGOUT_ACCEPTED:
        case KVATPSystemCommand::LOGOUT_REJECTED:
        case KVATPSystemCommand::PEER_LOGOUT_ACCEPTED:
        case KVATPSystemCommand::PEER_LOGOUT_REJECTED:
            e.sessionId = static_cast<const char*>(data);
            break;
        case KVATPSystemCommand::SET_TRADER_LIST:
        case KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED: {
            const auto* list = static_cast<const KVATI_USER_NAME_LIST_DESC*>(data);
            for (uint32_t i = 0; i < list->count; ++i)
                e.names.push_back(list->names[i]);
            break;
        }
        default:
            break;
        }
    }
    {
        std::lock_guard<std::mutex> guard(self->m_mutex);
        self->m_events.push_back(e);
    }
    if (self->thrower)
        self->thrower();
}

std::vector<KVRecordedEvent> KVEventRecorder::events() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

size_t KVEventRecorder::count(unsigned int event) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t n = 0;
    for (const auto& e : m_events)
        n += e.event == event ? 1 : 0;
    return n;
}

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
    KVTopicLog::SetOutput(KVTopicLog::STREAM, nullptr, false);
    KVATIEngineTiming::Reset();
}

void EngineLoginTest::Open(bool flows)
{
    try {
        manager.reset(new KVATIManager(inbound, peer.address().c_str(), nullptr, 1, -1, ""));
    } catch (const KVATUException& e) {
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
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        KVATPMessage* message = nullptr;
        if (inbound.waitRead(message, 20) != 0 || message == nullptr)
            continue;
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
    const size_t before = recorder.count(1);
    manager->Login(Info(name, userType));
    EXPECT_TRUE(PumpUntil([&] { return recorder.count(1) > before; }));
    return manager->GetUserManager().getUserByName(KVATUString(name));
}

size_t EngineLoginTest::PeerCount(unsigned short type, int command) const
{
    size_t n = 0;
    for (const KVPeerMessage& m : const_cast<SessionManagerPeer&>(peer).messages())
        if (m.type == type && (command < 0 || m.command == static_cast<unsigned int>(command)))
            ++n;
    return n;
}

std::string EngineLoginTest::Topics() const
{
    KVMutexLockGuard guard(KVTopicLog::GetLock());
    return topics.str();
}
