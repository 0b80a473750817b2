#pragma once
// A recorder of the callbacks an application is given: each call's event,
// status and text, with copies of what its data names (the data lives only
// during the callback). Any thread may call it and read it.

#include "api/ombx_api.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One system callback as the application saw it.
struct KVRecordedEvent {
    unsigned int event = 0;
    int status = 0;
    std::string text;       // the status text
    std::string sessionId;  // word 1 of a login record, or a session-id text
    std::vector<unsigned int> tradingSystems;
    std::vector<std::string> names;  // a name list (events 155, 192)
};

class KVEventRecorder {
public:
    static void Callback(unsigned int event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData);
    std::vector<KVRecordedEvent> events() const;
    size_t count(unsigned int event) const;
    // Thrown from the callback when set.
    std::function<void()> thrower;

private:
    mutable std::mutex m_mutex;
    std::vector<KVRecordedEvent> m_events;
};
