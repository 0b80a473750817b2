#include "support/callback_recorder.h"

#include "protocol/core/command_ids.h"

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
