#pragma once
// A recorder of the callbacks an application is given: each call's event,
// status and text, with copies of what its data names (the data lives only
// during the callback). Any thread may call it and read it.

#include "api/ombx_api.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One callback as the application saw it.
struct KVRecordedEvent {
    unsigned int event = 0;
    int status = 0;
    std::string text;  // the status text
    // Of the system callback.
    std::string sessionId;  // word 1 of a login record, or a session-id text
    std::vector<unsigned int> tradingSystems;
    std::vector<std::string> tradingSystemDescriptions;  // beside their ids; "<null>" for none
    std::vector<std::string> names;                      // a name list (events 155, 192)
    // Of the connection callback.
    unsigned int connectionId = 0;  // of a connect info (24)
    std::string name;    // the instrument of a market or order, a subscription's name, the instrument data's name
    int fields = -1;     // field count of instrument data
    int queryType = -1;  // of a query result
};

// Give Callback as a login's system callback and ConnectionCallback as a
// connection's, each with its own recorder as the user data.
class KVEventRecorder {
public:
    static void Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData);
    static void ConnectionCallback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData);
    std::vector<KVRecordedEvent> events() const;
    size_t size() const;
    size_t count(unsigned int event) const;
    // Whether the event was recorded; its first record goes to `out`.
    bool has(unsigned int event, KVRecordedEvent* out = nullptr) const;
    // The latest record of the event; an empty record when there is none.
    KVRecordedEvent last(unsigned int event) const;
    // Thrown from the callback when set.
    std::function<void()> thrower;

private:
    void Record(const KVRecordedEvent& e);

    mutable std::mutex m_mutex;
    std::vector<KVRecordedEvent> m_events;
};
