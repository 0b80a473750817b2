/*
 * Keeps the storage of the API's log topics and writes single lines to them. Row i of kTopics is
 * built into slots[i], and the exported references below name those slots by index, so table and
 * references must stay in step. KVATIRegisterApiTopics has to run before a reference is used,
 * because until then its slot holds no Topic. The startup object in the header makes that call for
 * every unit that includes it.
 */
#include "engine/common/api_topics.h"

#include "utilities/concurrency/locks.h"

#include <new>

namespace {

// Storage of the topics: constant-initialised, so the exported references are
// bound before any unit's static objects run. The topics are built into it
// once and never destroyed, so lines written while the process ends still
// find them.
union TopicSlot {
    // Making the char the active member lets the slot be initialised at compile time without
    // constructing a Topic.
    constexpr TopicSlot() : unused() {}
    ~TopicSlot() {}
    char unused;
    KVTopicLog::Topic topic;
};

struct TopicRow {
    const char* name;
    const char* description;
    bool enabled;
};

// The position of a row decides its reference: "RCNT" is row 9 and is reached through slots[9]. A
// row inserted in the middle would shift all later names.
const TopicRow kTopics[] = {
    {"OMBX", "Ombrix API", true},
    {"SESS", "Session Manager connection", true},
    {"USER", "User login", true},
    {"TRDR", "Trader connection", true},
    {"RCVR", "Recovery", true},
    {"PROX", "Proxy connection", true},
    {"BEAT", "Ombrix API Heartbeats", false},
    {"MSG!", "Ombrix message details", false},
    {"MSGS", "Message summaries", false},
    {"RCNT", "Forced reconnection", true},
    {"GUM", "Giveup Matrix and counterparty info", false},
    {"FTX", "File Transfer", true},
    {"MKTOOB", "Market data out-of-band fields", true},
    {"DD", "DD details", false},
    {"PRIC", "Extended Price decode", true},
    {"FLOW", "Message flow", false},
};

constexpr unsigned int kTopicCount = sizeof kTopics / sizeof kTopics[0];

TopicSlot slots[kTopicCount];

}  // namespace

KVTopicLog::Topic& ombx::API_TOPIC = slots[0].topic;
KVTopicLog::Topic& ombx::API_SESSION_TOPIC = slots[1].topic;
KVTopicLog::Topic& ombx::API_USER_TOPIC = slots[2].topic;
KVTopicLog::Topic& ombx::API_TRADER_TOPIC = slots[3].topic;
KVTopicLog::Topic& ombx::API_RECOVERY_TOPIC = slots[4].topic;
KVTopicLog::Topic& ombx::API_PROXY_TOPIC = slots[5].topic;
KVTopicLog::Topic& ombx::API_BEAT_TOPIC = slots[6].topic;
KVTopicLog::Topic& ombx::API_MESSAGE_TOPIC = slots[7].topic;
KVTopicLog::Topic& ombx::API_SUMMARY_TOPIC = slots[8].topic;
KVTopicLog::Topic& ombx::API_RECONNECTION_TOPIC = slots[9].topic;
KVTopicLog::Topic& ombx::API_GUM_TOPIC = slots[10].topic;
KVTopicLog::Topic& ombx::API_FTX_TOPIC = slots[11].topic;
KVTopicLog::Topic& ombx::API_MKTOOB_TOPIC = slots[12].topic;
KVTopicLog::Topic& ombx::API_DD_TOPIC = slots[13].topic;
KVTopicLog::Topic& ombx::API_EXT_DEC_TOPIC = slots[14].topic;
KVTopicLog::Topic& ombx::API_FLOW_TOPIC = slots[15].topic;

void KVATIRegisterApiTopics()
{
    // The initialiser of a static local runs once even when threads arrive together, so repeated
    // calls never rebuild a topic in use.
    static const bool built = [] {
        for (unsigned int i = 0; i < kTopicCount; ++i)
            new (&slots[i].topic) KVTopicLog::Topic(kTopics[i].name, kTopics[i].description, kTopics[i].enabled);
        return true;
    }();
    (void)built;
}

void KVATILogTopicLine(const KVTopicLog::Topic& topic, const std::string& line)
{
    if (!KVTopicLog::TopicAllowed(topic))
        return;
    // Taken after the test above, so a line on a topic that is not allowed never waits for the
    // lock.
    KVMutexLockGuard guard(KVTopicLog::GetLock());
    KVTopicLog::Log(topic) << line << std::endl;
}
