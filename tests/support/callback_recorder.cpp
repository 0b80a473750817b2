/*
 * Turns callbacks into records that own their texts and keeps them in order of arrival. The two
 * static callbacks find their recorder through the user data, let the event number decide how the
 * untyped data is read, and pass the result to Record. The queries take the same mutex as Record
 * and answer with copies, so a test can poll while another thread is still being called back.
 */
#include "support/callback_recorder.h"

#include "protocol/core/command_ids.h"
#include "utilities/errors/error_codes.h"

namespace {

// A std::string must not be made from a null pointer, so a missing text is recorded as "".
std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

// The record of a callback with its event, status and text.
KVRecordedEvent Recorded(unsigned int event, const KVATI_CMD_STATUS_DESC* status)
{
    KVRecordedEvent e;
    e.event = event;
    // Without a status the record keeps status 0 and an empty text.
    if (status != nullptr) {
        e.status = status->status;
        e.text = TextOf(status->text);
    }
    return e;
}

}  // namespace

void KVEventRecorder::Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    // The user data must be a live recorder: it is used without a null check, and must outlive the
    // last callback.
    auto* self = static_cast<KVEventRecorder*>(userData);
    KVRecordedEvent e = Recorded(event, status);
    if (data != nullptr) {
        switch (event) {
        case KVATPSystemCommand::STATUS:
            // The data of this event has two forms. With a status other than offline or online it
            // is the session id itself; with either of those, or with no status at all, it is read
            // as a login record below.
            if (status != nullptr && status->status != KVATI_ERR_TS_OFFLINE && status->status != KVATI_ERR_TS_ONLINE) {
                e.sessionId = static_cast<const char*>(data);
                break;
            }
            // A trading-system status carries a login record.
            [[fallthrough]];
        case KVATPSystemCommand::LOGIN_ACCEPTED:
        case KVATPSystemCommand::TRADER_AUTHENTICATED: {
            const auto* record = static_cast<const KVATI_PRIVATE_LOGIN_INFO_DESC*>(data);
            e.sessionId = TextOf(record->sessionId);
            // The array ends at a null entry and may itself be null. Both vectors grow together,
            // so index i names the same system in each.
            for (KVATI_TRADING_SYS_DESC** ts = record->tradingSystems; ts != nullptr && *ts != nullptr; ++ts) {
                e.tradingSystems.push_back((*ts)->tradingSystemId);
                e.tradingSystemDescriptions.push_back((*ts)->description != nullptr ? (*ts)->description : "<null>");
            }
            break;
        }
        case KVATPSystemCommand::SET_PASSWORD_ACCEPTED:
        case KVATPSystemCommand::SET_PASSWORD_REJECTED:
        case KVATPSystemCommand::LOGIN_REJECTED:
        case KVATPSystemCommand::LOGIN_TERMINATED:
        case KVATPSystemCommand::LOGOUT_ACCEPTED:
        case KVATPSystemCommand::LOGOUT_REJECTED:
        case KVATPSystemCommand::PEER_LOGOUT_ACCEPTED:
        case KVATPSystemCommand::PEER_LOGOUT_REJECTED: e.sessionId = static_cast<const char*>(data); break;
        case KVATPSystemCommand::SET_TRADER_LIST:
        case KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED: {
            const auto* list = static_cast<const KVATI_USER_NAME_LIST_DESC*>(data);
            for (uint32_t i = 0; i < list->count; ++i)
                e.names.push_back(list->names[i]);
            break;
        }
        // Events not listed keep just their number, status and text, as the type of their data is
        // not known here.
        default: break;
        }
    }
    // Reached with null data too, so the call still counts in size() and count().
    self->Record(e);
}

void KVEventRecorder::ConnectionCallback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
{
    auto* self = static_cast<KVEventRecorder*>(userData);
    KVRecordedEvent e = Recorded(event, status);
    if (data != nullptr) {
        switch (event) {
        case KVATPSystemCommand::CONNECTION_ACCEPTED:
            e.connectionId = static_cast<const KVATI_INTERNAL_CONNECT_INFO*>(data)->connectionId;
            break;
        case KVATPSystemCommand::MARKET_REJECTED:
        case KVATPSystemCommand::MARKET_NO_MORE_ACCEPTED:
        case KVATPSystemCommand::MARKET_NO_MORE_REJECTED:
            e.name = TextOf(static_cast<const KVATI_MARKET_DESC*>(data)->instrument);
            break;
        case KVATPSystemCommand::ORDER_QUEUED:
        case KVATPSystemCommand::ORDER_REJECTED:
        case KVATPSystemCommand::ORDER_NO_MORE_ACCEPTED:
        case KVATPSystemCommand::ORDER_NO_MORE_REJECTED:
            e.name = TextOf(static_cast<const KVATI_ORDER_DESC*>(data)->instrument);
            break;
        case KVATPSystemCommand::SUBSCRIBE_REJECTED:
        // Here the data is the name itself, not a descriptor that holds it.
        case KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_REJECTED: e.name = static_cast<const char*>(data); break;
        case KVATPSystemCommand::SUBSCRIBE_ACCEPTED:
        case KVATPSystemCommand::MARKET_DATA_UPDATE:
        case KVATPSystemCommand::SUBSCRIBE_TO_SNAPSHOT_ACCEPTED: {
            const auto* d = static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(data);
            e.name = TextOf(d->name);
            // A recorded 0 means data without fields; the default of -1 means the event brought no
            // instrument data.
            e.fields = d->numFields;
            break;
        }
        case KVATPSystemCommand::QUERY_ACCEPTED:
        case KVATPSystemCommand::QUERY_REJECTED:
        case KVATPSystemCommand::QUERY_INVALIDATED:
            e.queryType = static_cast<const KVATI_QUERY_RESULT_DESC*>(data)->query.queryType;
            break;
        default: break;
        }
    }
    self->Record(e);
}

void KVEventRecorder::Record(const KVRecordedEvent& e)
{
    {
        // The inner block frees the mutex before the thrower runs. The record is therefore kept
        // even when the thrower throws, and the thrower may query this recorder without
        // deadlocking on the non-recursive mutex.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(e);
    }
    if (thrower)
        thrower();
}

std::vector<KVRecordedEvent> KVEventRecorder::events() const
{
    // The copy is made under the lock, so the caller can walk it while new events arrive.
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events;
}

size_t KVEventRecorder::size() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_events.size();
}

size_t KVEventRecorder::count(unsigned int event) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t n = 0;
    for (const auto& e : m_events)
        n += e.event == event ? 1 : 0;
    return n;
}

bool KVEventRecorder::has(unsigned int event, KVRecordedEvent* out) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const KVRecordedEvent& e : m_events)
        if (e.event == event) {
            // `out` is written on a match only; otherwise the caller's record stays as it was.
            if (out != nullptr)
                *out = e;
            return true;
        }
    return false;
}

KVRecordedEvent KVEventRecorder::last(unsigned int event) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Searched from the newest end: after events 24, 155, 24, asking for 24 gives the third
    // record, where has() would give the first.
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
        if (it->event == event)
            return *it;
    return KVRecordedEvent();
}
