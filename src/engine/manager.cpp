/*
 * Runs the message traffic between the server session and the application, and owns the table of
 * logins. One thread receives and fills the inbound queue, one empties the outbound queue into the
 * session, and one produces heartbeats. The application takes a message from the inbound queue and
 * gives it to InboundMessage, which routes it to the logins and acknowledges it; calls from the
 * application look up a login and forward to it. A lost connection passes from the receiving to
 * the sending thread as a stop signal in the queue. StopMessageFlows must end the threads before
 * the manager is destroyed.
 */
#include "engine/manager.h"

#include "engine/api_topics.h"
#include "engine/application_identity.h"
#include "engine/engine_timing.h"
#include "engine/outbound_rejections.h"
#include "engine/preferences.h"
#include "engine/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/component_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/ident_message.h"
#include "protocol/session/user_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/round_trip_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/trading_system_details.h"
#include "protocol/trading/notify_message.h"
#include "utilities/text/dump_buffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Tells all three flows to end. StopMessageFlows sets it and the constructor clears it, so a
// manager created after a shutdown starts afresh.
std::atomic<bool> KVATIManager::parentTerminating{false};
// The last number given out, shared by all managers of the process and changed only under
// SeqnoLock.
uint32_t KVATIManager::sm_uiSeqno = 0;
// Raised as the last but one step of the constructor, so a constructor that throws leaves it as it
// was.
std::atomic<uint32_t> KVATIManager::instanceCount{0};

namespace {

// Time stamps of the message most recently given to InboundMessage. GetCurrentTimestamps reads
// them, for example from inside a callback.
std::atomic<uint32_t> g_currentTimestampGMT{0};
std::atomic<int32_t> g_currentTimestampMS{0};
// The heartbeat sender's wakes, counted modulo 4 over the whole process.
std::atomic<int32_t> g_heartbeatWakes{0};

// The internal stop signal: a heartbeat configuration (0, 2) that the
// outbound flow recognises by its class, never by its interval, so that a
// server that announces interval 0 cannot trigger a false recovery.
class KVATIStopSignal : public KVATPRatifyMessage {
public:
    KVATIStopSignal() : KVATPRatifyMessage(static_cast<unsigned short>(0), static_cast<unsigned short>(2)) {}
};

std::string Name(KVATPMessage& message)
{
    return message.GetName(true).c_str();
}

// Null and an empty id are both passed on as null, so the two print alike in the log.
std::string SessionIdText(const char* sid)
{
    return KVATPNameMap::GetPrintString(sid != nullptr && *sid != '\0' ? sid : nullptr);
}

void LogFlowTopicLine(const std::string& line)
{
    KVATILogTopicLine(API_FLOW_TOPIC, line);
}

void LogSessionTopicLine(const std::string& line)
{
    KVATILogTopicLine(API_SESSION_TOPIC, line);
}

// Comparing the type first spares ordinary messages the dynamic_cast. The result is null for
// anything that is not a trace, so callers can use it as the test.
KVATPTraceRouteMessage* AsTraceRoute(KVATPMessage* message)
{
    const unsigned short type = message->GetType();
    // A malformed trace cannot take a hop: it is never decoded.
    if (message->IsMalformed())
        return nullptr;
    return type == KVATPTraceRouteMessage::MESSAGE_TYPE || type == KVATPUserTraceRouteMessage::MESSAGE_TYPE
               ? dynamic_cast<KVATPTraceRouteMessage*>(message) : nullptr;
}

// The default level suits a server message that arrives for a login already gone. Calls made by
// the application pass ERROR instead.
[[noreturn]] void ThrowNoLogin(const std::string& text, KVATUErr::ErrorLevel level = KVATUErr::WARNING)
{
    throw KVATUException(KVATI_ERR_NO_SUCH_LOGIN, level, text.c_str());
}

// Adding a null pointer to a std::string is undefined, so texts built from arguments of the
// application go through here first.
const char* SafeText(const char* text)
{
    return text != nullptr ? text : "";
}

}  // namespace

// Turns a member function into a thread body; the function is a template argument, so each flow
// has its own class. The body keeps only a reference, so the manager must outlive the threads,
// which is why StopMessageFlows joins them.
template <void (KVATIManager::*Run)()>
class KVATIManager::FlowBody : public KVThreadFunctionImpl {
public:
    explicit FlowBody(KVATIManager& manager) : m_manager(manager) {}
    void run() override { (m_manager.*Run)(); }

private:
    KVATIManager& m_manager;
};

// The lock is created on first use and is not deleted. It can therefore still be taken while
// static objects are being destroyed at the end of the process.
KVMutexLock& KVATIManager::SeqnoLock()
{
    static KVMutexLock* lock = new KVMutexLock();
    return *lock;
}

// Creates the session and gives the threads their bodies, but starts none of them; that is left to
// StartMessageFlows. A second manager is refused while one exists. The instance number is read
// before the count goes up, so the first manager gets 0.
KVATIManager::KVATIManager(MessageQueue& inboundQueue, const char* primary, const char* secondary,
                           int reconnectInterval, int reconnectAttempts, const char* socketTypes,
                           const Options& options)
    : m_inboundQueue(inboundQueue),
      m_marketDataCache(KVATIPreferences::instance().OOBMarketDataCacheEnabled(),
                        KVATIPreferences::instance().AllMarketDataCacheEnabled()),
      m_componentIdent("OMBX_API", "1.4.13.0"), m_options(options)
{
    if (instanceCount.load() == 1)
        throw KVATUException(KVATI_ERR_SESSION_EXISTS, KVATUErr::WARNING,
                             "Only one Session Manager connection is permitted");
    try {
        m_session.reset(new KVATISession(primary, secondary, reconnectInterval, reconnectAttempts, socketTypes,
                                         options.proxy, options.heartbeatReceiveMode));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for connection to session manager");
    }
    m_inboundThread.setFunction(new FlowBody<&KVATIManager::InboundDataFlow>(*this));
    m_outboundThread.setFunction(new FlowBody<&KVATIManager::OutboundDataFlow>(*this));
    m_heartbeatThread.setFunction(new FlowBody<&KVATIManager::Heartbeats>(*this));
    m_instanceNumber = instanceCount.load();
    ++instanceCount;
    parentTerminating = false;
}

// Only counts down and logs. The destructor itself does not stop a flow, so StopMessageFlows has
// to come first.
KVATIManager::~KVATIManager()
{
    --instanceCount;
    LogFlowTopicLine("KVATIManager::~KVATIManager(): manager exit done");
}

// Returns a reference, so there must be an object to refer to even after the session is gone: the
// static empty string.
const KVATUString& KVATIManager::GetName() const
{
    static const KVATUString none;
    return m_session ? m_session->GetSessionManager() : none;
}

const char* KVATIManager::GetCurrentConnectionMode()
{
    return m_session ? m_session->GetCurrentConnectionMode() : "";
}

KVATIUserIdCache& KVATIManager::getUserIdCache(unsigned int tradingSystemId)
{
    return *m_userIdCaches.getMappedUserIdCache(tradingSystemId, true);
}

// Function and data change together under the lock that is also held while the callback runs. Once
// this returns, the old callback is no longer running and its data can be given up. A callback
// should return quickly, since the receiving thread waits for it.
void KVATIManager::SetNewMessageCallback(NewMessageCallback callback, void* data)
{
    KVMutexLockGuard guard(m_callbackLock);
    m_newMessageCallback = callback;
    m_callbackData = data;
}

KVATPMessage::TimestampDetails KVATIManager::GetCurrentTimestamps()
{
    KVATPMessage::TimestampDetails details;
    details.timestampGMT = g_currentTimestampGMT.load();
    details.timestampMS = g_currentTimestampMS.load();
    return details;
}

// True at each multiple of the limit: with a limit of 100, sizes 100 and 200 warn and 150 does
// not. A size equal to the last one seen does not warn again, so a queue that stays at 100 gives
// one line. A limit of 0 turns the warning off.
bool KVATIManager::QueueWarningDue(uint32_t n, uint32_t limit, uint32_t last)
{
    return limit != 0 && n != 0 && n >= limit && n % limit == 0 && n != last;
}

// Number and stamp are set under one lock, so two threads cannot give the same number to two
// messages. The number goes up first, so the first message gets 1. For a null message the result
// is 0 and no number is used up.
unsigned int KVATIManager::SetSeqno(KVATPMessage* message)
{
    if (message == nullptr)
        return 0;
    KVMutexLockGuard guard(SeqnoLock());
    message->SetSeqno(++sm_uiSeqno);
    return message->GetSeqno();
}

void KVATIManager::StartMessageFlows()
{
    LogSessionTopicLine("Starting message handlers");
    m_inboundThread.start();
    m_outboundThread.start();
    m_heartbeatThread.start();
}

// Shuts down in a fixed order: first the logins, then a closing notice while messages can still be
// sent, then the heartbeat, outbound and inbound threads, and the session last. If the flag is
// already set, the call returns at once, so a repeated call does not join the threads twice.
void KVATIManager::StopMessageFlows()
{
    LogFlowTopicLine("KVATIManager::StopMessageFlows(): Application exit in manager commencing");
    if (parentTerminating.load())
        return;
    const std::string prefix = "KVATIManager::StopMessageFlows(): Error on application exit: ";
    std::vector<HeldLogin> sessions = Logins();
    // An error with one login goes on with the next, so that none outlives the manager.
    for (const HeldLogin& login : sessions) {
        // The logins are all told first and released in a second loop, so none is still being
        // informed while another is taken apart.
        try {
            login->SetPendingDestruction();
        } catch (const KVATUException& e) {
            LogFlowTopicLine(prefix + "SetPendingDestruction: " + e.GetText());
        } catch (const std::exception& e) {
            LogFlowTopicLine(prefix + "SetPendingDestruction: " + e.what());
        } catch (...) {
            LogFlowTopicLine(prefix + "SetPendingDestruction: " + login->GetName());
        }
    }
    std::string names;
    // No call holds a login while the session closes: each goes here, in
    // table order, with the last hold on it.
    for (HeldLogin& login : sessions) {
        if (!names.empty())
            names += ", ";
        names += login->GetName();
        // Taken out of the tables before the hold is released, so a message arriving meanwhile
        // cannot find a login that is about to go.
        m_userManager.takeUser(KVATUString(login->GetName()), login.get());
        try {
            login.reset();
        } catch (...) {
            LogFlowTopicLine(prefix + "delete login: " + names);
        }
    }
    // The notice is sent only if the option is set and returns true. It must come before
    // parentTerminating is set, because from then on the outbound flow deletes what it reads
    // instead of sending it.
    if (m_options.closingSession && m_options.closingSession()) {
        try {
            auto* notice = new KVATPComponentMessage(KVATPComponentMessage::NOTIFY_CLOSE_SESSION);
            notice->SetProperty("USERS", names.c_str());
            WriteOutboundMonitored(notice);
            const KVATIEngineTiming::Values timing = KVATIEngineTiming::Get();
            std::atomic<bool> never{false};
            // Waits until the outbound flow has taken everything, at most closeDrainSteps times
            // closeDrainStepMs. With 10 steps of 50 ms, for instance, a stuck queue delays closing
            // by about half a second. The flag stays false, so it does not cut a wait short.
            for (uint32_t i = 0; i < timing.closeDrainSteps && m_outboundQueue.count() != 0; ++i)
                KVATIEngineTiming::Wait(timing.closeDrainStepMs, never);
        } catch (...) {
            // The notice is a courtesy; closing goes on without it.
        }
    }
    if (m_session) {
        // The flag is set before the sleepers are woken; the other way round, a thread could wake,
        // find no reason to stop and wait again.
        parentTerminating = true;
        m_session->SetPendingDestruction();
        KVATIEngineTiming::WakeAll();
        LogSessionTopicLine("Waiting for completion of heartbeat message flow");
        try {
            // The heartbeat thread ends first because its last act is to write to the outbound
            // queue, which must still be open. That message also wakes the outbound flow, which
            // then sees the flag.
            m_heartbeatThread.join();
        } catch (const KVATUXmsg& e) {
            LogFlowTopicLine(prefix + "heartbeatThread: " + e.what());
        }
        LogSessionTopicLine("Waiting for completion of outbound message flow");
        try {
            // Closing the queue ends a read that is still waiting; the outbound flow handles this
            // as KVTHRClosedException. Without it the join could wait for ever.
            m_outboundQueue.close();
            m_outboundThread.join();
        } catch (const KVATUXmsg& e) {
            LogFlowTopicLine(prefix + "outboundThread: " + e.what());
        }
        LogSessionTopicLine("Waiting for completion of inbound message flow");
        try {
            m_inboundQueue.close();
            m_inboundThread.join();
        } catch (const KVATUXmsg& e) {
            LogFlowTopicLine(prefix + "inboundQueue: " + e.what());
        }
        // The flows use m_session without testing it, so it may go only after they have been
        // joined.
        m_session.reset();
    }
    LogFlowTopicLine("KVATIManager::StopMessageFlows(): Application exit in manager finished");
}

// After the write the message belongs to the queue and the application may already have taken and
// deleted it. The time is therefore set before, and nothing touches the message afterwards. The
// size is read after the write and may already be smaller again.
void KVATIManager::WriteInboundMonitored(KVATPMessage* message)
{
    message->SetTimeRecieved(KVATITickCount());
    m_inboundQueue.write(message);
    const uint32_t n = m_inboundQueue.count();
    {
        KVMutexLockGuard guard(m_callbackLock);
        if (m_newMessageCallback != nullptr)
            m_newMessageCallback(m_callbackData);
    }
    if (QueueWarningDue(n, KVATIPreferences::instance().warnLimitInboundQ(), m_lastInboundWarning.load()))
        KVATILogTopicLine(API_TOPIC, "Warning: Inbound message queue size [" + std::to_string(n) + "]");
    m_lastInboundWarning = n;
}

// Queues many messages with one write, yet calls the callback once for each, so an application
// that counts the calls gets the same number as with single writes.
void KVATIManager::WriteInboundBatch(std::vector<KVATPMessage*>& batch)
{
    if (batch.empty())
        return;
    const uint32_t tick = KVATITickCount();
    for (KVATPMessage* message : batch)
        message->SetTimeRecieved(tick);
    // write returns the size before the batch, and the loop counts up from there: 4 waiting and 3
    // new give 5, 6 and 7, so a limit of 6 is noticed even though the queue jumped past it. If
    // write throws, the pointers are still in batch and belong to the caller.
    uint32_t n = m_inboundQueue.write(batch.data(), batch.size());
    const size_t count = batch.size();
    batch.clear();
    const uint32_t limit = KVATIPreferences::instance().warnLimitInboundQ();
    for (size_t i = 0; i < count; ++i) {
        ++n;
        {
            KVMutexLockGuard guard(m_callbackLock);
            if (m_newMessageCallback != nullptr)
                m_newMessageCallback(m_callbackData);
        }
        if (QueueWarningDue(n, limit, m_lastInboundWarning.load()))
            KVATILogTopicLine(API_TOPIC, "Warning: Inbound message queue size [" + std::to_string(n) + "]");
        m_lastInboundWarning = n;
    }
}

void KVATIManager::InboundMessageToQueue(KVATPMessage* message)
{
    WriteInboundMonitored(message);
}

// The outbound counterpart, without a callback. Here too the message must not be used after the
// write, because the sending thread may have deleted it.
void KVATIManager::WriteOutboundMonitored(KVATPMessage* message)
{
    m_outboundQueue.write(message);
    const uint32_t n = m_outboundQueue.count();
    if (QueueWarningDue(n, KVATIPreferences::instance().warnLimitOutboundQ(), m_lastOutboundWarning.load()))
        KVATILogTopicLine(API_TOPIC, "Warning: Outbound message queue size [" + std::to_string(n) + "]");
    m_lastOutboundWarning = n;
}

// Throws while the connection is down, before the message is queued, so the caller still owns it
// then. SendIdent relies on this. Once the write succeeds the queue owns the message.
void KVATIManager::OutboundMessage(KVATPMessage* message)
{
    if (!m_session || !m_session->IsLive())
        throw KVATUException(KVATI_ERR_SESSION_LOST, KVATUErr::ERROR, "Connection is down");
    SetSeqno(message);
    // Described before it is queued, since afterwards the sending thread may already have finished
    // with it. The topic is tested first because the description costs time.
    if (KVTopicLog::TopicAllowed(API_FLOW_TOPIC))
        LogFlowTopicLine("[" + Name(*message) + "] posted:\t" + message->Describe(KVATUMessage::Level2).c_str());
    WriteOutboundMonitored(message);
}

KVATPMessage* KVATIManager::NewStopSignal()
{
    return new KVATIStopSignal();
}

bool KVATIManager::IsStopSignal(const KVATPMessage* message) const
{
    return dynamic_cast<const KVATIStopSignal*>(message) != nullptr;
}

void KVATIManager::AddNetworkHop(KVATPMessage* message)
{
    if (KVATPTraceRouteMessage* route = AsTraceRoute(message))
        route->AddComponentHop(m_componentIdent, "NETWORK");
}

// Body of the receiving thread. It collects messages into a batch, keeps heartbeats for itself and
// the session, and repairs the connection when RXMsg returns null. The loop ends on shutdown, when
// the inbound queue refuses a batch, or when recovery fails.
void KVATIManager::InboundDataFlow()
{
    LogSessionTopicLine("Message handler for inbound messages started");
    // Received messages not yet queued: they go to the application together,
    // with one wake, before the next receive could wait and before a loss is
    // handled. Deleted here when the flow ends with some left.
    constexpr size_t MAX_BATCH = 32;
    std::vector<KVATPMessage*> batch;
    batch.reserve(MAX_BATCH);
    // Declared after batch, so it is destroyed before it and still finds the pointers. It covers
    // every way out of the function.
    struct Leftovers {
        std::vector<KVATPMessage*>& batch;
        ~Leftovers()
        {
            for (KVATPMessage* message : batch)
                delete message;
        }
    } leftovers{batch};
    // Returns false when the queue did not take the batch. The messages then remain in it, and the
    // callers end the loop.
    auto flush = [&] {
        try {
            WriteInboundBatch(batch);
            return true;
        } catch (const KVATUException& e) {
            LogSessionTopicLine(std::string("Closing down inbound message handling:") + e.GetText());
        } catch (const KVATUXmsg& e) {
            LogSessionTopicLine(std::string("Closing down inbound message handling: ") + e.what());
        }
        return false;
    };
    bool done = false;
    while (!done) {
        // The batch is handed over when it is full or when no whole message is waiting, since
        // RXMsg could then block while the application waits for messages already read. With 40
        // messages buffered, 32 go in the first write and the last 8 in a second.
        if (!batch.empty() && (batch.size() >= MAX_BATCH || !m_session->WholeMessageBuffered()) && !flush())
            break;
        KVATPMessage* received = m_session->RXMsg();
        if (received != nullptr) {
            std::unique_ptr<KVATPMessage> message(received);
            try {
                // On shutdown the earlier messages are still handed over, while the one just
                // received is dropped. The stop signal wakes the outbound flow if it is waiting on
                // an empty queue.
                if (parentTerminating.load()) {
                    if (!flush())
                        break;
                    LogSessionTopicLine("Shutdown request detected by inbound message handler");
                    done = true;
                    WriteOutboundMonitored(NewStopSignal());
                    continue;
                }
                auto* ratify = message->GetType() == KVATPRatifyMessage::MESSAGE_TYPE && !message->IsMalformed()
                                   ? dynamic_cast<KVATPRatifyMessage*>(message.get())
                                   : nullptr;
                if (ratify != nullptr && ratify->GetSubType() == KVATPRatifyMessage::HEARTBEAT) {
                    // The server's heartbeat sets the pace for our own: the heartbeat thread reads
                    // these two values in its next round. The message goes to the session and does
                    // not enter the queue.
                    m_heartbeatInterval = ratify->GetHeartbeatInterval();
                    m_heartbeatMissCount = ratify->GetHeartbeatMissCount();
                    m_session->Heartbeat(message.release());
                    continue;
                }
                if (ratify == nullptr) {
                    AddNetworkHop(message.get());
                    if (KVTopicLog::TopicAllowed(API_FLOW_TOPIC) && !message->IsMalformed())
                        LogFlowTopicLine("[" + Name(*message) + "] received:\t" +
                             message->Describe(KVATUMessage::Level2).c_str());
                }
                batch.push_back(message.release());
            } catch (const KVATUException& e) {
                LogSessionTopicLine(std::string("Closing down inbound message handling:") + e.GetText());
                done = true;
            } catch (const KVATUXmsg& e) {
                LogSessionTopicLine(std::string("Closing down inbound message handling: ") + e.what());
                done = true;
            }
            continue;
        }
        // Everything read before the loss reaches the application first.
        if (!flush())
            break;
        LogSessionTopicLine("Connection to session manager is down");
        try {
            // The outbound flow may be waiting on an empty queue and would not notice the loss.
            // The signal wakes it and makes it reject the requests still queued, so they do not
            // wait for a connection that is down.
            WriteOutboundMonitored(NewStopSignal());
            KVATILogTopicLine(DEBUG_TOPIC, "Signal termination of outbound message flow");
        } catch (const KVATUException&) {
            // The outbound flow still sees the failed send.
        }
        try {
            if (parentTerminating.load()) {
                LogSessionTopicLine("Shutdown request detected by inbound message handler");
                done = true;
                continue;
            }
            LogSessionTopicLine("Attempting to restore session manager connection");
            m_session->Recovery();
            LogSessionTopicLine("Session manager connection restored");
            // Cleared before the status is queued, because handling a restored session calls
            // SendIdent, which does nothing while the flag is set. The new connection would
            // otherwise go without identification.
            m_identSent = false;
            KVATI_CMD_STATUS_DESC restored{19, const_cast<char*>("Connection to session manager restored")};
            WriteInboundMonitored(
                new KVATPSystemReplyMessage(KVATPSystemCommand::STATUS, &restored, nullptr, nullptr, nullptr, 0));
        } catch (const KVATUException& e) {
            LogSessionTopicLine(std::string("Closing down inbound message handling: recovery: ") + e.GetText());
            done = true;
            // A recovery that cannot go on is told to the application, which
            // would otherwise believe the session open.
            if (!parentTerminating.load())
                WriteInboundMonitored(KVATIBuildSessionLostStatus());
        } catch (const KVATUXmsg& e) {
            LogSessionTopicLine(std::string("Closing down inbound message handling: recovery: ") + e.what());
            done = true;
        }
    }
    // A flow that ends on a message it could not take still hands on the
    // messages read before it, as it did one by one.
    if (done && !batch.empty())
        flush();
    LogSessionTopicLine("Inbound message handling terminated");
}

// Body of the sending thread. It sends one message at a time; after a stop signal or a failed send
// it empties the queue by rejecting what is in it, and then goes on reading. Any exception ends
// the flow.
void KVATIManager::OutboundDataFlow()
{
    LogSessionTopicLine("Message handler for outbound messages started");
    bool done = false;
    bool recovery = false;
    while (!done) {
        try {
            KVATPMessage* message = m_outboundQueue.read();
            if (message == nullptr)
                continue;
            // Messages read after this point are deleted unsent, including the closing heartbeat
            // that woke the read.
            if (parentTerminating.load()) {
                LogSessionTopicLine("Outbound message handler detected shutdown request");
                done = true;
                delete message;
                continue;
            }
            std::unique_ptr<KVATPMessage> owned(message);
            const bool stopSignal = IsStopSignal(message);
            if (stopSignal) {
                // Set before the send, so the queue is emptied whether or not the signal itself
                // gets through.
                recovery = true;
                KVATILogTopicLine(API_RECOVERY_TOPIC, "Outbound message flow entering recovery");
            }
            AddNetworkHop(message);
            const bool flow = KVTopicLog::TopicAllowed(API_FLOW_TOPIC);
            // The name is taken before TXMsg, which may take the message over and leave owned
            // empty. It is built only if it will be logged.
            const std::string name = flow ? Name(*message) : std::string();
            if (m_session->TXMsg(owned)) {
                if (flow)
                    LogFlowTopicLine("[" + name + "] sent");
            } else {
                recovery = true;
                // The message that failed is rejected first, as the ones
                // queued behind it are; the stop signal is no request.
                if (owned && !stopSignal)
                    RejectUnsent(*owned);
            }
            if (recovery) {
                KVATILogTopicLine(API_RECOVERY_TOPIC, "Rejecting pending outbound messages");
                KVATILogTopicLine(DEBUG_TOPIC, "KVATIManager::OutboundDataFlow - Consuming outbound queue");
                // Runs in this thread, the only one that reads the outbound queue. recovery is
                // then cleared, and requests queued later are tried as usual.
                ConsumeOutbound();
                KVATILogTopicLine(DEBUG_TOPIC, "KVATIManager::OutboundDataFlow - Done consuming outbound queue");
                recovery = false;
            }
        } catch (const KVATUException& e) {
            LogSessionTopicLine(std::string("Outbound message handler closing down: ") + e.GetText());
            done = true;
        } catch (const KVTHRClosedException& e) {
            LogSessionTopicLine(std::string("Outbound message handler: ") + e.what() +
                 ": entries: " + std::to_string(m_outboundQueue.count()));
            done = true;
        } catch (const KVATUXmsg& e) {
            LogSessionTopicLine(std::string("Outbound message handler closing down: ") + e.what());
            done = true;
        } catch (...) {
            LogSessionTopicLine("Outbound message handler closing down");
            done = true;
        }
    }
    LogSessionTopicLine("Outbound message handling terminated");
}

// Answers a request as if the server had refused it: the rejection goes into the inbound queue and
// reaches the application on the normal path. A null reply means this kind of message has no
// rejection, and only the record is written.
void KVATIManager::RejectUnsent(KVATPMessage& message)
{
    {
        KVATUTransRecord record(m_transLog);
        record << "Message [" << message.GetSeqno() << "] not sent\n";
    }
    try {
        std::string line;
        KVATPMessage* reply = KVATIBuildRejection(message, line);
        if (!line.empty())
            KVATILogTopicLine(API_RECOVERY_TOPIC, line);
        if (reply != nullptr)
            WriteInboundMonitored(reply);
    } catch (const KVATUException&) {
        // This request goes without its rejection; the others still get theirs.
    }
}

// Takes out what is queued without waiting, so it ends as soon as the queue is empty. The
// session-lost status is queued last, so the application sees the rejections of its requests
// before it.
void KVATIManager::ConsumeOutbound()
{
    KVATPMessage* taken = nullptr;
    while (m_outboundQueue.tryRead(taken)) {
        std::unique_ptr<KVATPMessage> message(taken);
        if (message)
            RejectUnsent(*message);
    }
    try {
        WriteInboundMonitored(KVATIBuildSessionLostStatus());
    } catch (const KVATUException&) {
        // Nothing more can be told to the application.
    }
}

// Body of the heartbeat thread. It wakes about four times per interval and sends on one wake in
// four. When nothing is to be sent it still wakes and reads the interval again, so a new value
// from the server takes effect without a restart.
void KVATIManager::Heartbeats()
{
    LogSessionTopicLine("Message handler for heartbeat delivery started");
    bool done = false;
    while (!done) {
        try {
            const uint32_t interval = m_heartbeatInterval.load();
            // An interval of 30 gives 30 / 4 = 7 units per wake and a heartbeat every 28, just
            // inside the interval. An interval of 2 gives 0, which max raises to 1, so the thread
            // does not spin.
            const uint32_t wait = std::max<uint32_t>(interval / 4, 1) * KVATIEngineTiming::Get().heartbeatSecondMs;
            // The next count is fixed before the wait and judged after it. From 0 the wakes count
            // 1, 2, 3, 0, and only 0 sends, so the first heartbeat comes on the fourth wake. Wakes
            // are counted even while the connection is down.
            const int32_t wake = (g_heartbeatWakes.load() + 1) % 4;
            g_heartbeatWakes = wake;
            KVATIEngineTiming::Wait(wait, parentTerminating);
            if (parentTerminating.load()) {
                LogSessionTopicLine("Shutting down heartbeat delivery");
                // This message is there to wake the outbound flow, not to be sent: the shutdown
                // flag is already set, so the flow deletes it and ends.
                auto* last = new KVATPRatifyMessage(static_cast<unsigned short>(0), static_cast<unsigned short>(0));
                SetSeqno(last);
                WriteOutboundMonitored(last);
                done = true;
                continue;
            }
            // Without the option, heartbeats are sent; if it is there, it is asked again on each
            // wake.
            const bool sending = !m_options.heartbeatSendMode || m_options.heartbeatSendMode();
            // An interval of 0 sends nothing: such a heartbeat would announce no interval at all.
            if (!m_session->IsLive() || wake != 0 || !sending || m_heartbeatInterval.load() == 0)
                continue;
            auto* heartbeat = new KVATPRatifyMessage(static_cast<unsigned short>(m_heartbeatInterval.load()),
                                                     static_cast<unsigned short>(m_heartbeatMissCount.load()));
            SetSeqno(heartbeat);
            WriteOutboundMonitored(heartbeat);
            KVATILogTopicLine(API_BEAT_TOPIC, "Sent heartbeat");
        } catch (...) {
            LogSessionTopicLine("Shutting down heartbeat delivery");
            done = true;
        }
    }
    LogSessionTopicLine("Heartbeat delivery terminated");
}

// Tells the server that a message was not understood. Only the type is read here, because this may
// be a message whose body could not be restored. A failure is logged and not thrown, so
// InboundMessage can still acknowledge.
void KVATIManager::ReturnToSender(KVATPMessage& message)
{
    LogFlowTopicLine("[" + Name(message) + "] not processed");
    const std::string text = "Unexpected Message type " + std::to_string(message.GetType());
    KVATILogTopicLine(API_TOPIC, text);
    try {
        KVATI_CMD_STATUS_DESC status{KVATI_ERR_INTERNAL, const_cast<char*>(text.c_str())};
        auto* reply = new KVATPRatifyMessage(&status, message);
        SetSeqno(reply);
        WriteOutboundMonitored(reply);
    } catch (const KVATUException&) {
        KVATILogTopicLine(API_TOPIC, "Failed to return invalid message to sender");
    }
}

// Builds the answer to a message, positive or negative according to kind, and records it when the
// message carried a command. A null from CreateAcknowledgement means there is nothing to send.
void KVATIManager::Acknowledge(KVATPMessage& message, unsigned char kind)
{
    const unsigned short type = message.GetType();
    // Only these carry a command; the others are acknowledged with 0.
    const bool commanded = type == KVATPSystemReplyMessage::MESSAGE_TYPE ||
                           type == KVATPConnectReplyMessage::MESSAGE_TYPE || type == KVATPNotifyMessage::MESSAGE_TYPE ||
                           type == KVATPGiveupMatrixMessage::MESSAGE_TYPE;
    // The command is part of the body, so it is not asked for while the body is compressed or
    // encrypted, or from a type that has none. Those go with 0, which also means no record is
    // written.
    const bool hasCommand = !message.IsCompressed() && !message.IsEncrypted() && commanded;
    const unsigned int command = hasCommand ? message.GetCmd() : 0;
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    KVATPMessage* ack = KVATPMessage::CreateAcknowledgement(&message, command, &status, kind);
    if (ack == nullptr)
        return;
    SetSeqno(ack);
    std::string what;
    switch (command) {
    case 0: break;
    case KVATPSystemCommand::TRADE_CONFIRMATION: what = "Trade Confirmation"; break;
    case KVATPSystemCommand::TRADE_PENDING: what = "Trade Pending"; break;
    case KVATPSystemCommand::TRADE_REJECTED: what = "Trade Rejected"; break;
    default: {
        // The text fits with room to spare: nine characters, up to eleven for a signed 32-bit
        // number, a bracket and the final zero make 22 of 32.
        char text[32];
        std::snprintf(text, sizeof text, "Command [%d]", static_cast<int>(command));
        what = text;
    }
    }
    if (!what.empty()) {
        const char* ending = kind == KVATPRatifyMessage::ACK ? " Acknowledgement\n" : " Negative Acknowledgement\n";
        KVATUTransRecord record(m_transLog);
        // Only a notify is read as one; any other acknowledged type names its kind and the acknowledgement.
        auto* notify = type == KVATPNotifyMessage::MESSAGE_TYPE ? dynamic_cast<KVATPNotifyMessage*>(&message)
                                                                : nullptr;
        if (notify != nullptr) {
            const KVATI_ORDER_DESC* order = notify->GetOrder();
            const char* tradeId = order != nullptr ? order->tradeId : nullptr;
            record << "TS [" << notify->GetTradingSystem() << "] TS Session ["
                   << notify->GetTradingSessionId(0).AsString().c_str() << "]\n"
                   << "\t" << what.c_str() << ending << "\t\tTrade Id\t\t[" << KVATPNameMap::GetPrintString(tradeId)
                   << "]\n";
        } else {
            record << "\t" << what.c_str() << ending;
        }
        record << "\t\tMessage\t\t\t[" << ack->GetSeqno() << "]\n";
    }
    // Queued after the record is complete, because the record reads the number of ack and the
    // queue owns it from here on.
    WriteOutboundMonitored(ack);
}

// Compares the clone made before handling with the message after it, to show whether handling
// changed the message. It only logs and dumps; the outcome does not affect how the message is
// answered.
void KVATIManager::CheckMessage(KVATPMessage* copy, KVATPMessage* original)
{
    if (copy == nullptr) {
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Copy message is invalid");
        return;
    }
    if (original == nullptr) {
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message is invalid");
        return;
    }
    // Both are brought to plain form first; otherwise a compressed buffer would be compared with
    // an uncompressed one and differ for no real reason.
    for (KVATPMessage* m : {copy, original})
        if (m->IsCompressed())
            m->Uncompress();
    const unsigned int originalSize = original->GetBufferSize();
    const unsigned int copySize = copy->GetBufferSize();
    if (originalSize != copySize)
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message and copy differ in size: original " +
                                         std::to_string(originalSize) + "b vs. copy " + std::to_string(copySize) +
                                         "b");
    const char* a = original->GetBuffer();
    const char* b = copy->GetBuffer();
    // Only the common length is compared. With 100 and 120 bytes that agree in the first 100, the
    // size line is logged but there are no dumps.
    if (std::memcmp(a, b, std::min(originalSize, copySize)) == 0)
        return;
    KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message and copy differ in content");
    // The dumps leave out passwords: each message is first filtered of them.
    const KVTValSlist<int> secrets = [] {
        KVTValSlist<int> ids;
        ids.append(0xFF02);
        ids.append(0xFF4A);
        ids.append(0xFF4B);
        return ids;
    }();
    for (KVATPMessage* m : {original, copy}) {
        std::unique_ptr<KVATPMessage> filtered(KVATPMessage::CreateFilteredMessage(m, secrets));
        if (filtered)
            KVATUDumpBuffer::dumpBuffer(m_errorLog.Stream(), filtered->GetBuffer(), filtered->GetBufferSize());
    }
}

// ---------------------------------------------------------------- logins

KVATIManager::HeldLogin KVATIManager::FindLoginBySession(const char* sessionId) const
{
    // A null id gives an empty hold, the same answer as an unknown id, so callers need a single
    // test.
    return sessionId != nullptr ? m_userManager.holdUserBySession(KVATUString(sessionId)) : HeldLogin();
}

KVATIManager::HeldLogin KVATIManager::FindLoginByName(const char* userName) const
{
    return userName != nullptr ? m_userManager.holdUserByName(KVATUString(userName)) : HeldLogin();
}

// The returned hold lives until the end of the caller's full expression. In
// LoginOf(...)->SendLogout(...) the login therefore cannot be destroyed during the call, even if
// another thread removes it from the tables.
KVATIManager::HeldLogin KVATIManager::LoginOf(const char* sessionId, const std::string& unknownText) const
{
    HeldLogin login = FindLoginBySession(sessionId);
    if (!login)
        throw KVATUException(KVATI_ERR_NO_SUCH_LOGIN, KVATUErr::ERROR, unknownText.c_str());
    return login;
}

// Gives a snapshot of holds: a login removed during a walk over it stays alive until the snapshot
// goes.
std::vector<KVATIManager::HeldLogin> KVATIManager::Logins() const
{
    return m_userManager.holdUsers();
}

void KVATIManager::RemoveLogin(HeldLogin login)
{
    // takeUser takes out the name, every session id and every trading
    // session that lead to the login, so no table can hand it out again.
    // The login goes with the last hold: here, unless another thread's call
    // still uses it.
    m_userManager.takeUser(KVATUString(login->GetName()), login.get());
    login.reset();
}

// Creates a login, registers it and sends the request. The lock is held from the check for the
// name to the end, so two calls for the same user cannot both find it free.
void KVATIManager::Login(const KVATIUserSessionInfo& info)
{
    const KVATUString& name = info.getUsername();
    KVMutexLockGuard guard(m_loginLock);
    if (HeldLogin existing = m_userManager.holdUserByName(name)) {
        // A terminated login that is still in the table blocks its name too, but with an error of
        // its own, so the application can tell the two cases apart.
        if (existing->IsLoginTerminated())
            throw KVATUException(KVATI_ERR_LOGIN_TERMINATED, KVATUErr::ERROR,
                                 (std::string("Cannot re-use terminated login for ") + name.c_str()).c_str());
        throw KVATUException(KVATI_ERR_LOGIN_EXISTS, KVATUErr::ERROR,
                             (std::string("Login already exists for ") + name.c_str()).c_str());
    }
    KVATIUserManager::UserTable logins;
    m_userManager.getUserList(logins);
    // The login created while the table is empty becomes the primary one, which upgrade replies
    // and file transfers go through.
    const bool primary = logins.entryCount == 0;
    HeldLogin login;
    try {
        login.reset(new KVATIUserSession(this, info, primary));
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate memory user login");
    }
    // Registered before the request is sent: the answer is looked up by user name and could arrive
    // before SendLogin returns. If sending fails, the entry is taken out again and the name is
    // free for another try.
    m_userManager.addUser(name, login);
    try {
        login->SendLogin();
    } catch (const KVATUException&) {
        m_userManager.takeUser(name, login.get());
        throw;
    }
}

void KVATIManager::SetPassword(const char* sessionId, const char* oldPassword, const char* newPassword,
                               const char* confirmedPassword, const char* hint)
{
    LoginOf(sessionId, std::string("Cannot set password ") + SafeText(sessionId) + " - session not found")
        ->SendSetPassword(oldPassword, newPassword, confirmedPassword, hint);
}

void KVATIManager::Logout(const char* sessionId, unsigned int disconnectFlags)
{
    LoginOf(sessionId, std::string("Cannot logout session ") + SafeText(sessionId) + " - session not found")
        ->SendLogout(disconnectFlags);
}

void KVATIManager::LogoutPeers(const char* userName, const char* const* names, unsigned int count)
{
    HeldLogin login = FindLoginByName(userName);
    if (!login)
        ThrowNoLogin(std::string("Cannot find session for user ") + SafeText(userName), KVATUErr::ERROR);
    login->LogoutPeers(names, count);
}

// A null session id means all logins. A connection that fails with a KVATUException is logged
// inside the login, so such a failure does not stop the walk.
void KVATIManager::ReconnectTradingSystems(const char* sessionId)
{
    if (sessionId == nullptr) {
        for (const HeldLogin& login : Logins())
            login->ReconnectTradingSystems();
        return;
    }
    LoginOf(sessionId, std::string("Cannot reconnect connections for session ") + sessionId +
                           " - session not found")
        ->ReconnectTradingSystems();
}

void KVATIManager::Connect(const char* sessionId, const char* password, const KVATITradingSessionInfo& info)
{
    LoginOf(sessionId, "Cannot connect to trading system " + std::to_string(info.getTradingSystemId()) +
                           " - session " + SafeText(sessionId) + " not found")
        ->Connect(password, info);
}

void KVATIManager::Disconnect(const char* sessionId, unsigned int connectionId, unsigned int disconnectFlags)
{
    LoginOf(sessionId, std::string("Cannot disconnect from trading system - session ") + SafeText(sessionId) +
                           " not found")
        ->Disconnect(connectionId, disconnectFlags);
}

int KVATIManager::Post(const char* sessionId, unsigned int connectionId, unsigned int command, void* data,
                       unsigned int preferences)
{
    return LoginOf(sessionId, std::string("Cannot post to trading system - session ") + SafeText(sessionId) +
                                  " not found")
        ->Post(connectionId, command, data, preferences);
}

void* KVATIManager::Decode(const char* sessionId, unsigned int connectionId, const KVATI_DECODE_DATA_DESC& data)
{
    return LoginOf(sessionId, std::string("User session does not exist for session id [") + SafeText(sessionId) +
                                  "]")
        ->Decode(connectionId, data);
}

void KVATIManager::SetTradeControlFlags(const char* sessionId, unsigned int connectionId, unsigned int flags)
{
    LoginOf(sessionId, std::string("Cannot modify trade control flags - session ") + SafeText(sessionId) +
                           " not found")
        ->SetTradeControlFlags(connectionId, flags);
}

void KVATIManager::GetCounterpartyState(const char* sessionId, unsigned int connectionId, uint16_t classification,
                                        unsigned int mappedUserId, unsigned int& ownerType, unsigned int& bidState,
                                        unsigned int& askState)
{
    LoginOf(sessionId, std::string("Cannot get counterparty state - session ") + SafeText(sessionId) +
                           " not found")
        ->GetCounterpartyState(connectionId, classification, mappedUserId, ownerType, bidState, askState);
}

KVATPTSSessionId KVATIManager::GetTradingSessionId(const char* sessionId, unsigned int connectionId,
                                                   unsigned int& tradingSystemId)
{
    return LoginOf(sessionId, std::string("Cannot retrieve trading system session Id - ") + SafeText(sessionId) +
                                  " session not found")
        ->GetTradingSessionId(connectionId, tradingSystemId);
}

unsigned int KVATIManager::RegisterTradingSessionId(const char* sessionId, const KVATUString& userName,
                                                    unsigned int tradingSystemId, const KVATPTSSessionId& id)
{
    return LoginOf(sessionId, std::string("Cannot register trading session id - session ") + SafeText(sessionId) +
                                  " not found")
        ->RegisterTradingSessionId(userName, tradingSystemId, id);
}

int KVATIManager::UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId,
                                             unsigned int connectionId)
{
    return LoginOf(sessionId, std::string("Cannot unregister trading session id - session ") +
                                  SafeText(sessionId) + " not found")
        ->UnregisterTradingSessionId(tradingSystemId, connectionId);
}

int KVATIManager::UnregisterTradingSessionId(const char* sessionId, unsigned int tradingSystemId,
                                             const KVATPTSSessionId& id, unsigned int& connectionId)
{
    return LoginOf(sessionId, std::string("Cannot unregister trading session id - session ") +
                                  SafeText(sessionId) + " not found")
        ->UnregisterTradingSessionId(tradingSystemId, id, connectionId);
}

// The login is looked up by the broker's user name, not by a session id as in most calls above.
void KVATIManager::AttachBroker(const char* brokerName, const char* traderName, const KVATITradingSessionInfo& info)
{
    HeldLogin login = FindLoginByName(brokerName);
    if (!login)
        ThrowNoLogin(std::string("Cannot attach to trader ") + SafeText(traderName) + " - broker user " +
                         SafeText(brokerName) + " not found",
                     KVATUErr::ERROR);
    login->AttachBroker(traderName, info);
}

void KVATIManager::DetachBroker(const char* brokerName, const char* traderName, unsigned int tradingSystemId,
                                unsigned int disconnectFlags)
{
    HeldLogin login = FindLoginByName(brokerName);
    if (!login)
        ThrowNoLogin(std::string("Cannot detach from trader ") + SafeText(traderName) + " - broker user " +
                         SafeText(brokerName) + " not found",
                     KVATUErr::ERROR);
    login->DetachBroker(traderName, tradingSystemId, disconnectFlags);
}

// Does not return an empty hold: without a primary login it throws, so the callers can use the
// result directly.
KVATIManager::HeldLogin KVATIManager::PrimaryUser()
{
    HeldLogin primary = m_userManager.holdPrimaryUser();
    if (!primary)
        throw KVATUException(KVATI_ERR_NO_PRIMARY_USER, KVATUErr::ERROR, "Cannot identify primary user");
    return primary;
}

void KVATIManager::SendUpgradeReply(unsigned int command, const KVATI_CMD_STATUS_DESC* status)
{
    PrimaryUser()->SendUpgradeReply(command, status);
}

void KVATIManager::DownloadFile(unsigned int command, const KVATI_FTX_REQUEST_DESC* request)
{
    PrimaryUser()->DownloadFile(command, request);
}

// Replaces the trading session id in each entry by the number of the application's own connection,
// in place. An entry no login can resolve ends up with 0. A null list, or one that claims entries
// without having an array, comes back unchanged.
KVATI_PARTICIPANT_LIST_DESC* KVATIManager::DecodeKnownParticipants(KVATI_PARTICIPANT_LIST_DESC* list)
{
    if (list == nullptr || (list->count != 0 && list->entries == nullptr))
        return list;
    const std::vector<HeldLogin> logins = Logins();
    for (uint32_t i = 0; i < list->count; ++i) {
        KVATI_PARTICIPANT_DESC& entry = list->entries[i];
        const KVATPTSSessionId id(entry.connectionId);
        // The trading system is in bits 12 to 19: 0x12305ABC shifted by 12 is 0x12305, and & 0xFF
        // leaves 5. This and the copy in id must be taken before the field is cleared on the next
        // line.
        const unsigned int ts = (entry.connectionId >> 12) & 0xFF;
        entry.connectionId = 0;
        // The login whose connection is that very trading session wins;
        // otherwise the first login that knows the trading system.
        unsigned int first = 0;
        for (const HeldLogin& login : logins) {
            const KVATIUserSession::HeldLoginConnection connection = login->HoldLoginConnection(ts);
            if (!connection)
                continue;
            // An exact match replaces a guess made earlier. If the first login knows the system
            // and offers connection 3, but the second holds this very session as connection 9, the
            // entry gets 9.
            if (connection->GetSessionId() == id) {
                first = connection->GetId();
                break;
            }
            if (first == 0)
                first = login->GetConnectionId(id, ts);
        }
        entry.connectionId = first;
    }
    return list;
}

// Sends the identification once per connection: the flag stops repeats, and a recovery clears it.
// The result is 0 even if nothing was sent; the flag then stays false.
int KVATIManager::SendIdent()
{
    if (m_identSent.load())
        return 0;
    const KVATPIdentInfo ident = KVATIApplicationIdentity::CurrentIdent();
    KVATILogTopicLine(API_TOPIC, std::string("Company [") + ident.appCompany().c_str() + "] Application [" +
                                     ident.appNameId().c_str() + "] Version [" + ident.appVersionName().c_str() +
                                     "] Platform [" + ident.appPlatform().c_str() + "] OS [" +
                                     ident.appOS().c_str() + "]");
    KVATILogTopicLine(API_TOPIC, std::string("API Version [") + ident.sdkVersionName().c_str() + "] Build date [" +
                                     ident.sdkBuildDate().c_str() + "] Platform [" + ident.sdkPlatform().c_str() +
                                     "]");
    if (!ident.sdkAdditionalInfo().empty())
        KVATILogTopicLine(API_TOPIC, ident.sdkAdditionalInfo().c_str());
    try {
        // OutboundMessage throws before it takes the message over, so until it returns the
        // unique_ptr still has to delete it. After that the queue owns it and the pointer must let
        // go.
        std::unique_ptr<KVATPMessage> message(new KVATPIdentMessage(ident));
        OutboundMessage(message.get());
        message.release();
        m_identSent = true;
    } catch (const KVATUException&) {
        // Not sent: the next call tries again.
    }
    return 0;
}

// ---------------------------------------------------------------- dispatch

void KVATIManager::DeliverSystemReply(KVATPSystemReplyMessage& reply)
{
    // A status concerns the whole connection and goes to all logins. Any other reply belongs to
    // one login, which is found first, registered under its session id if it has one, and then
    // given the reply.
    const unsigned int command = reply.GetCmd();
    if (command == KVATPSystemReplyMessage::STATUS) {
        const KVATI_CMD_STATUS_DESC* status = reply.GetCmdStatus();
        const int code = status != nullptr ? status->status : 0;
        std::string line = std::string("Status [") + KVATPNameMap::StatusToString(code) + "]";
        if (reply.GetNumTradingSystems() != 0) {
            line += " TS ID: ";
            for (auto* node = reply.GetTradingSystems().head; node != nullptr; node = node->next)
                line += "[" + std::to_string(node->value->tradingSystemId) + "] ";
        }
        LogSessionTopicLine(line);
        // The identification is queued before a login is restored, so the server knows the
        // application before login requests arrive.
        if (code == KVATI_ERR_SESSION_RESTORED)
            SendIdent();
        for (const HeldLogin& login : Logins()) {
            // The login hears of the status before its restoration starts. One that is terminated
            // or logging out gets the message but is not brought back.
            login->Message(&reply);
            if (code != KVATI_ERR_SESSION_RESTORED || login->IsLoginTerminated() || login->IsLogoutPending())
                continue;
            try {
                login->Restore();
            } catch (const KVATUException&) {
                // Without a restore thread the login could not come back, so it is removed. The
                // list being walked still holds it, so it is not destroyed in the middle of the
                // loop.
                RemoveLogin(login);
            }
        }
        return;
    }
    HeldLogin login;
    const char* sid = reply.GetSessionId();
    // Answers to a login request are found by user name, because the session id is entered in the
    // table only further down, from this same reply. An authenticated trader is found through the
    // broker who asked.
    if (command == KVATPSystemReplyMessage::LOGIN_ACCEPTED || command == KVATPSystemReplyMessage::LOGIN_REJECTED)
        login = m_userManager.holdUserByName(KVATUString(reply.GetUserIdInfo().userName()));
    else if (command == KVATIUserSessionInfo::TRADER_AUTHENTICATED)
        login = m_userManager.holdUserByName(reply.GetBrokerName());
    else if (sid != nullptr)
        login = FindLoginBySession(sid);
    // A locally answered logout of a login without session id names its user.
    if (!login && sid == nullptr &&
        (command == KVATPSystemCommand::LOGOUT_ACCEPTED || command == KVATPSystemCommand::LOGOUT_REJECTED))
        login = m_userManager.holdUserByName(KVATUString(reply.GetUserIdInfo().userName()));
    if (!login)
        ThrowNoLogin("Ignoring system reply for session " + SessionIdText(sid) + " (cannot identify login)");
    switch (command) {
    case KVATPSystemReplyMessage::LOGIN_REJECTED:
    case KVATPSystemReplyMessage::LOGIN_TERMINATED:
    case KVATPSystemCommand::LOGOUT_ACCEPTED:
    case KVATPSystemCommand::LOGOUT_REJECTED: {
        // The result says whether the login has ended. A rejected login whose restoration is still
        // running stays in the table, because its thread may send the next request.
        const bool ended = login->Message(&reply);
        // The callback has run: a login that has ended goes, with its thread.
        if (ended && (command != KVATPSystemReplyMessage::LOGIN_REJECTED || !login->IsRestoringLogin()))
            RemoveLogin(login);
        return;
    }
    default:
        break;
    }
    // The login must still be the one registered under its name. If it was taken out meanwhile,
    // entering its session id would lead later messages to a login that is gone.
    if (sid != nullptr && *sid != '\0' && m_userManager.getUserByName(KVATUString(login->GetName())) == login.get()) {
        // A recovery login with a new session id leaves no stale key behind.
        const KVATUString old(login->GetSessionId());
        if (!old.empty() && old.compareTo(sid, KVATUString::exact) != 0)
            m_userManager.removeUserSession(KVATUString(login->GetName()), old);
        m_userManager.setUserSession(KVATUString(login->GetName()), KVATUString(sid));
    }
    // Comes after the tables are up to date, so a call made from the callback with the new session
    // id finds the login.
    login->Message(&reply);
}

// Updates the market data cache and then delivers to the logins behind the listed trading
// sessions. Errors are held back until all destinations have had their turn; after that the number
// delivered decides between success, a report and an exception.
void KVATIManager::DeliverNotify(KVATPNotifyMessage& notify)
{
    const unsigned int command = notify.GetCmd();
    // The cache comes first, so a callback that reads it already sees the values of this notify.
    if (command == KVATPSystemCommand::SUBSCRIBE_ACCEPTED || command == KVATPSystemCommand::MARKET_DATA_UPDATE) {
        const KVATI_INSTRUMENT_DATA_DESC* data = notify.GetInstrumentData();
        if (data != nullptr && (m_marketDataCache.getCacheByTSID(notify.GetTradingSystem()).oobCacheEnabled() ||
                                m_marketDataCache.getCacheByTSID(notify.GetTradingSystem()).allCacheEnabled()))
            m_marketDataCache.update(*data, notify.GetMarketDataOOBFields());
        if (notify.GetMarketDataCacheFields().count != 0)
            m_marketDataCache.update(notify.GetInstrument(), notify.GetTradingSystem(),
                                     notify.GetMarketDataCacheFields());
    }
    if (notify.GetDestinationFlag() == KVATPNotifyMessage::ALL_USERS) {
        for (const HeldLogin& login : Logins())
            login->Message(&notify);
        return;
    }
    const unsigned int n = notify.GetNumDestinations();
    const bool failedDetails = KVATIPreferences::instance().featuresLogFailedMessages();
    const std::string details = failedDetails ? notify.Describe(KVATUMessage::Level3).c_str() : "";
    // A list without destinations is an error of the message itself. The check must come first,
    // because with n = 0 the test delivered >= n would pass as success.
    if (n == 0)
        throw KVATUException(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::ERROR,
                             ("No trading system connections in the message " + details).c_str());
    unsigned int delivered = 0;
    std::unique_ptr<KVATUException> first;
    for (unsigned int i = 0; i < n; ++i) {
        // A destination no login knows is skipped and simply not counted; the totals below deal
        // with it.
        const HeldLogin login =
            m_userManager.holdUserByTSSession(notify.GetTradingSystem(), notify.GetTradingSessionId(static_cast<int>(i)));
        if (!login)
            continue;
        try {
            delivered += static_cast<unsigned int>(login->Message(&notify));
        } catch (const KVATUException& e) {
            if (!first)
                first.reset(new KVATUException(e));
        }
    }
    if (first)
        throw KVATUException(*first);
    if (delivered >= n)
        return;
    // Described only for the failure's text: a delivered notify needs none.
    const std::string described = notify.Describe(KVATUMessage::Level2).c_str();
    // With three destinations, 0 delivered throws, which leads to a negative acknowledgement. With
    // 1 or 2 delivered there is only a report, because throwing would deny the deliveries that
    // worked.
    if (delivered == 0)
        throw KVATUException(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::ERROR,
                             ("Cannot find trading system connection  [" + described + "]" + details).c_str());
    if (n >= 2)
        KVATUException::Report(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::INFORMATION,
                               ("All trading system connections could not be found [Successfully delivered " +
                                std::to_string(delivered) + " of " + std::to_string(n) + "] [" + described + "]" +
                                details)
                                   .c_str());
}

// Delivers a message that carries its own route. It first gathers the target logins, then delivers
// to them, and then checks the count against the kind of addressing. False means that no login
// handled it, and InboundMessage sends it back.
bool KVATIManager::DeliverRoutable(KVATPRoutableMessage& message)
{
    std::vector<HeldLogin> targets;
    const KVATPRoutableMessage::RouteType route = message.GetRouteType();
    const char* sid = message.GetSessionId();
    const bool addressed = route == KVATPRoutableMessage::TS_NOTIFY || route == KVATPRoutableMessage::GW_NOTIFY;
    // Stays 0 unless the destination list is used, so the count checks at the end do not apply to
    // a message that was addressed by session id.
    unsigned int n = 0;
    if (addressed) {
        // A session id comes before the broadcast flag, and the flag before the list. Only in the
        // last case is the list walked.
        if (sid != nullptr) {
            if (HeldLogin login = FindLoginBySession(sid))
                targets.push_back(std::move(login));
        } else if (message.GetDestinationFlag() == KVATPRoutableMessage::ALL_USERS) {
            targets = m_userManager.holdSessionUsers();
        } else {
            n = message.GetNumDestinations();
            for (unsigned int i = 0; i < n; ++i)
                if (HeldLogin login = m_userManager.holdUserByTSSession(message.GetTsId(), message.GetTsSessionId(i)))
                    targets.push_back(std::move(login));
        }
    } else if (route == KVATPRoutableMessage::AM_NOTIFY) {
        if (HeldLogin login = FindLoginBySession(sid))
            targets.push_back(std::move(login));
    }
    unsigned int delivered = 0;
    bool handled = false;
    std::unique_ptr<KVATUException> first;
    // An error in one login does not keep the message from the next. A false result does end the
    // walk, because it says the kind of message is unknown, which would hold for the other logins
    // too.
    for (const HeldLogin& login : targets) {
        unsigned int count = 0;
        try {
            handled = login->Message(&message, count);
            delivered += count;
        } catch (const KVATUException& e) {
            if (!first)
                first.reset(new KVATUException(e));
            continue;
        }
        if (!handled)
            break;
    }
    if (first)
        throw KVATUException(*first);
    const bool failedDetails = KVATIPreferences::instance().featuresLogFailedMessages();
    const std::string details = failedDetails ? message.Describe(KVATUMessage::Level3).c_str() : "";
    const std::string described = message.Describe(KVATUMessage::Level2).c_str();
    // Reached without an error but also without a taker: logins may answer true and still count 0
    // when neither name nor session id is theirs.
    if ((route == KVATPRoutableMessage::AM_NOTIFY || route == KVATPRoutableMessage::SM_NOTIFY) && delivered == 0)
        throw KVATUException(KVATI_ERR_NO_SUCH_LOGIN, KVATUErr::ERROR,
                             ("Cannot find user for  [" + described + "]" + details).c_str());
    if (addressed && message.GetDestinationFlag() == KVATPRoutableMessage::USER_LIST) {
        if (n >= 1 && delivered == 0)
            throw KVATUException(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::ERROR,
                                 ("Cannot find trading system connection  [" + described + "]" + details).c_str());
        if (failedDetails && n >= 2 && delivered < n)
            KVATUException::Report(KVATI_ERR_NO_TS_CONNECTION, KVATUErr::INFORMATION,
                                   ("All trading system connections could not be found [Successfully delivered " +
                                    std::to_string(delivered) + " of " + std::to_string(n) + "] " + described +
                                    " [" + details + "]")
                                       .c_str());
    }
    return handled;
}

// The type number chooses the case and the dynamic_cast confirms it. If the two disagree, most
// cases return false and the message goes back to the server. A missing login throws in some cases
// and is accepted in others, which decides between a negative and a positive acknowledgement.
bool KVATIManager::DeliverToLogins(KVATPMessage& message)
{
    switch (message.GetType()) {
    case KVATPSystemReplyMessage::MESSAGE_TYPE: {
        auto* reply = dynamic_cast<KVATPSystemReplyMessage*>(&message);
        if (reply == nullptr)
            return false;
        DeliverSystemReply(*reply);
        return true;
    }
    case KVATPConnectReplyMessage::MESSAGE_TYPE: {
        auto* reply = dynamic_cast<KVATPConnectReplyMessage*>(&message);
        if (reply == nullptr)
            return false;
        const char* sid = reply->GetSessionId();
        const HeldLogin login = FindLoginBySession(sid);
        if (!login)
            ThrowNoLogin(std::string("Ignoring connect reply for unknown session ") + SafeText(sid));
        const KVATUString name(login->GetName());
        // The trading session table is changed only for a login that is still registered, so a
        // late reply cannot bring back entries for one already taken out.
        const bool registered = m_userManager.getUserByName(name) == login.get();
        const unsigned int command = reply->GetCmd();
        // Done before the login gets the reply, so notifies for a new trading session can be
        // matched as soon as the application knows of it. A rejected connection needs no step
        // here, having no entry from this reply.
        if (registered && command == KVATPSystemCommand::CONNECTION_ACCEPTED)
            m_userManager.setUserTSSession(name, reply->GetTradingSystem(), reply->GetTradingSessionId());
        else if (registered && (command == KVATPSystemCommand::CONNECTION_TERMINATED ||
                                command == KVATPSystemCommand::DISCONNECT_ACCEPTED ||
                                command == KVATPSystemCommand::DISCONNECT_REJECTED))
            m_userManager.removeUserTSSession(name, reply->GetTradingSystem(), reply->GetTradingSessionId());
        login->Message(reply);
        return true;
    }
    case KVATPNotifyMessage::MESSAGE_TYPE: {
        auto* notify = dynamic_cast<KVATPNotifyMessage*>(&message);
        if (notify == nullptr)
            return false;
        DeliverNotify(*notify);
        return true;
    }
    case KVATPTextMessage::MESSAGE_TYPE: {
        auto* text = dynamic_cast<KVATPTextMessage*>(&message);
        if (text == nullptr)
            return false;
        const char* sid = text->GetSessionId();
        // Without a session id, null or empty, the text is meant for everybody.
        if (sid != nullptr && *sid != '\0') {
            const HeldLogin login = FindLoginBySession(sid);
            if (!login)
                ThrowNoLogin("Ignoring text message for session " + SessionIdText(sid) + " (cannot identify login)");
            login->Message(text);
        } else {
            for (const HeldLogin& login : Logins())
                login->Message(text);
        }
        return true;
    }
    case KVATPUserMessage::MESSAGE_TYPE: {
        auto* user = dynamic_cast<KVATPUserMessage*>(&message);
        // The one case that does not give up when the cast fails: a message with this type number
        // but another class is delivered by its route.
        if (user == nullptr)
            return DeliverRoutable(static_cast<KVATPRoutableMessage&>(message));
        const char* sid = user->GetSessionID();
        if (sid != nullptr && *sid != '\0') {
            const HeldLogin login = FindLoginBySession(sid);
            if (!login)
                ThrowNoLogin("Ignoring user message for session " + SessionIdText(sid) + " (cannot identify login)");
            login->Message(user);
        } else {
            for (const HeldLogin& login : Logins())
                login->Message(user);
        }
        return true;
    }
    case KVATPGiveupMatrixMessage::MESSAGE_TYPE: {
        auto* matrix = dynamic_cast<KVATPGiveupMatrixMessage*>(&message);
        if (matrix == nullptr)
            return false;
        // A matrix for a trading session no login holds is dropped but counts as handled, so the
        // server does not get it back.
        if (const HeldLogin login =
                m_userManager.holdUserByTSSession(matrix->GetTradingSystem(), matrix->GetTradingSessionId()))
            login->Message(matrix);
        return true;
    }
    case KVATPFileTransferMessage::MESSAGE_TYPE: {
        auto* transfer = dynamic_cast<KVATPFileTransferMessage*>(&message);
        if (transfer == nullptr)
            return false;
        // File transfers belong to the primary login. Without one the message is logged and still
        // counts as handled.
        if (const HeldLogin primary = m_userManager.holdPrimaryUser())
            primary->Message(transfer);
        else
            KVATILogTopicLine(API_FTX_TOPIC, std::string("Primary user not found : ") +
                                                 message.Describe(KVATUMessage::Level1).c_str());
        return true;
    }
    case KVEventServiceMessage::MESSAGE_TYPE: {
        auto* service = dynamic_cast<KVEventServiceMessage*>(&message);
        if (service == nullptr)
            return false;
        const KVEventServiceMessage::Event& event = service->GetEvent();
        KVATILogTopicLine(API_TOPIC, std::string("Received Event : ") + event.Describe().c_str());
        // The service name in the event is used as the user name of the login.
        const HeldLogin login = m_userManager.holdUserByName(event.serviceName);
        if (!login)
            ThrowNoLogin(std::string("Ignoring event for user ") + event.serviceName.c_str() +
                         " (cannot identify login)");
        login->Message(service);
        return true;
    }
    case KVATPUserTraceRouteMessage::MESSAGE_TYPE: {
        auto* route = dynamic_cast<KVATPUserTraceRouteMessage*>(&message);
        if (route == nullptr)
            return false;
        const HeldLogin login = FindLoginBySession(route->GetSessionId());
        // A trace reply for an unknown login is logged and accepted instead of thrown, so it gets
        // a positive acknowledgement.
        if (!login) {
            try {
                KVATILogTopicLine(API_TOPIC, std::string("Login not found for : ") +
                                                 route->Describe(KVATUMessage::Level1).c_str());
            } catch (...) {
                // Only the log line is lost.
            }
            return true;
        }
        login->Message(route);
        return true;
    }
    case KVATPApplicationPropertyMessage::MESSAGE_TYPE: {
        auto* properties = dynamic_cast<KVATPApplicationPropertyMessage*>(&message);
        if (properties == nullptr)
            return false;
        const char* sid = properties->GetSessionId().c_str();
        const HeldLogin login = FindLoginBySession(sid);
        if (!login)
            ThrowNoLogin("Ignoring application property message for session " + SessionIdText(sid) +
                         " (cannot identify login)");
        login->Message(properties);
        return true;
    }
    default:
        // IsRoutable is the precondition for the static_cast, which does not check the class
        // itself.
        if (message.IsRoutable())
            return DeliverRoutable(static_cast<KVATPRoutableMessage&>(message));
        return false;
    }
}

// Handles one message taken from the inbound queue; it stays the caller's and is not deleted here.
// It is routed, sent back if nobody handled it, and acknowledged. A KVATUException leads to a
// negative acknowledgement and is then thrown on to the caller.
void KVATIManager::InboundMessage(KVATPMessage* message)
{
    if (message == nullptr)
        return;
    std::unique_ptr<KVATPMessage> copy;
    // Cloned before anything touches the message, since CheckMessage compares the two at the end.
    // The copy is made only when the preference asks for it.
    if (KVATIPreferences::instance().featuresSanityCheck())
        copy.reset(message->Clone());
    const KVATPMessage::TimestampDetails stamps = message->GetTimestampDetails();
    // Stored before delivery, so a callback that asks for the current time stamps gets those of
    // its own message.
    g_currentTimestampGMT = stamps.timestampGMT;
    g_currentTimestampMS = stamps.timestampMS;
    // Look only: a heartbeat that reached the queue stays the caller's.
    if (m_session)
        m_session->NoteTraffic();
    try {
        bool handled = true;
        // A body that cannot be restored is never read field by field: it
        // goes back to the server as unexpected.
        if (message->IsMalformed() || message->IsCompressed() || message->IsEncrypted()) {
            handled = false;
        } else {
            switch (message->GetType()) {
            case KVATPRatifyMessage::MESSAGE_TYPE: {
                auto* ratify = dynamic_cast<KVATPRatifyMessage*>(message);
                // An error reply concerns something sent earlier. It is logged with the number of
                // that message and reaches no login.
                if (ratify != nullptr && ratify->GetSubType() == KVATPRatifyMessage::ERROR_REPLY)
                    LogSessionTopicLine("Session manager rejected message [" + std::to_string(ratify->GetErrorSeqno()) +
                         "] Type [" + std::to_string(ratify->GetErrorId()) + "]");
                break;
            }
            case KVATPIdentMessage::MESSAGE_TYPE:
            case KVATPRoundTripMessage::MESSAGE_TYPE:
                break;
            case KVATPComponentMessage::MESSAGE_TYPE: {
                auto* component = dynamic_cast<KVATPComponentMessage*>(message);
                if (component != nullptr) {
                    const char* name = component->GetComponentName().c_str();
                    const char* version = component->GetComponentVersion().c_str();
                    KVATILogTopicLine(API_TOPIC, std::string("Connected to [") +
                                                     KVATPNameMap::GetPrintString(*name ? name : nullptr) +
                                                     "] Version [" +
                                                     KVATPNameMap::GetPrintString(*version ? version : nullptr) +
                                                     "]");
                }
                break;
            }
            case KVATPTraceRouteMessage::MESSAGE_TYPE: {
                auto* route = dynamic_cast<KVATPTraceRouteMessage*>(message);
                // The trace goes back as a copy, because the queue takes over what it is given and
                // the original belongs to the caller.
                if (route != nullptr)
                    WriteOutboundMonitored(route->MakeCopy(KVATPRoutableMessage::TS_POST));
                else
                    handled = false;
                break;
            }
            default:
                handled = DeliverToLogins(*message);
                break;
            }
        }
        // A message sent back still goes on to the acknowledgement below; the error reply does not
        // replace it.
        if (!handled)
            ReturnToSender(*message);
        // The line is built only when it is written: this runs for every message.
        if (KVTopicLog::TopicAllowed(API_FLOW_TOPIC))
            LogFlowTopicLine("[" + Name(*message) + "] processed");
        Acknowledge(*message, KVATPRatifyMessage::ACK);
        if (copy)
            CheckMessage(copy.get(), message);
    } catch (const KVATUException&) {
        LogFlowTopicLine("[" + Name(*message) + "] processing failed");
        // A failure of the negative acknowledgement is caught here, so it does not hide the first
        // error: the throw at the end passes on the exception that brought us here.
        try {
            Acknowledge(*message, KVATPRatifyMessage::NACK);
        } catch (const KVATUException&) {
            const unsigned int command = message->GetCmd();
            KVATILogTopicLine(API_TOPIC, "Failed to acknowledged guaranteed message [" + std::to_string(command) +
                                             ":" + KVATPNameMap::SystemCommandToString(command) + "]");
        }
        throw;
    }
}
