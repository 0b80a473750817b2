/*
 * Runs one connection to the session manager on three threads. The inbound flow receives messages
 * and queues them in batches for the application, the outbound flow takes requests off a second
 * queue and sends them, and the heartbeat flow puts periodic ratify messages on that same outbound
 * queue. When the connection drops, the inbound flow posts a stop signal that makes the outbound
 * flow reject what is still queued, then tries to recover the session. Messages are handed back
 * through m_returns and m_posted so that the side that made them can delete them. Construct first,
 * then StartMessageFlows, and StopMessageFlows before destruction; the shared parentTerminating
 * flag tells all three flows to end.
 */
#include "engine/manager/manager.h"

#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "engine/logins/user_session.h"
#include "engine/manager/manager_parts.h"
#include "engine/manager/message_check.h"
#include "engine/manager/outbound_rejections.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/name_map.h"
#include "protocol/session/component_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/trace_route_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/errors/error_codes.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Process-wide, not per manager: StopMessageFlows sets it, the constructor clears it, and the
// three flows test it to tell a wanted shutdown from a lost connection.
std::atomic<bool> KVATIManager::parentTerminating{false};
// The last number given out, shared by the whole process and changed under SeqnoLock(). The first
// message numbered gets 1, so 0 is left to mean that nothing was numbered.
uint32_t KVATIManager::sm_uiSeqno = 0;
std::atomic<uint32_t> KVATIManager::instanceCount{0};

namespace {

// The messages a return list holds for the thread that deletes them, at
// most: enough for the backlog of a burst of order notifies caught up while
// that thread waits.
constexpr size_t RETURNED_LIMIT = 512;
// The bytes of their bodies (GetBufferSize()) that the dispatched messages
// waiting for the inbound thread come to, at most: that thread takes them
// back only before its next receive, which a quiet line may put off until
// the session ends. Past either bound the dispatching thread deletes the
// message itself.
constexpr size_t RETURNED_BYTES_LIMIT = size_t(1) << 20;

// The heartbeat sender's wakes, counted modulo 4 over the whole process.
std::atomic<int32_t> g_heartbeatWakes{0};

// The internal stop signal: a heartbeat configuration (0, 2) that the
// outbound flow recognises by its class, never by its interval, so that a
// server that announces interval 0 cannot trigger a false recovery.
class KVATIStopSignal : public KVATPRatifyMessage {
public:
    KVATIStopSignal() : KVATPRatifyMessage(static_cast<unsigned short>(0), static_cast<unsigned short>(2)) {}
};

// Gives null for a message that cannot take a hop. The header type is compared before the cast, so
// that ordinary traffic, which passes here in both directions, costs no dynamic_cast.
KVATPTraceRouteMessage* AsTraceRoute(KVATPMessage* message)
{
    const unsigned short type = message->GetType();
    // A malformed trace cannot take a hop: it is never decoded.
    if (message->IsMalformed())
        return nullptr;
    return type == KVATPTraceRouteMessage::MESSAGE_TYPE || type == KVATPUserTraceRouteMessage::MESSAGE_TYPE
               ? dynamic_cast<KVATPTraceRouteMessage*>(message)
               : nullptr;
}

}  // namespace

// Binds a thread to one member function of the manager at compile time, so each of the three flows
// gets its own thread function class without a switch or a stored pointer.
template <void (KVATIManager::*Run)()>
class KVATIManager::FlowBody : public KVThreadFunctionImpl {
public:
    explicit FlowBody(KVATIManager& manager) : m_manager(manager) {}
    void run() override { (m_manager.*Run)(); }

private:
    // A reference, not a share in the manager: the manager has to outlive the thread that runs
    // this body.
    KVATIManager& m_manager;
};

KVMutexLock& KVATIManager::SeqnoLock()
{
    // Allocated once and never deleted, so a thread that still numbers a message while static
    // objects are being destroyed finds a live lock.
    static KVMutexLock* lock = new KVMutexLock();
    return *lock;
}

// Builds the session and prepares the threads, but starts none of them. The instance count is
// raised only at the end, so a constructor that throws leaves it as it was; the destructor, which
// lowers it, does not run in that case.
KVATIManager::KVATIManager(MessageQueue& inboundQueue, const char* primary, const char* secondary,
                           int reconnectInterval, int reconnectAttempts, const char* socketTypes,
                           const Options& options)
    : m_inboundQueue(inboundQueue), m_returns(RETURNED_LIMIT, RETURNED_BYTES_LIMIT), m_posted(RETURNED_LIMIT),
      m_marketDataCache(KVATIPreferences::instance().OOBMarketDataCacheEnabled(),
                        KVATIPreferences::instance().AllMarketDataCacheEnabled()),
      m_componentIdent("OMBX_API", "1.4.13.0"), m_options(options)
{
    if (instanceCount.load() == 1)
        throw KVATUException(KVATI_ERR_SESSION_EXISTS, KVATUErr::WARNING,
                             "Only one Session Manager connection is permitted");
    // Only a failed allocation is translated into the API's own error here. Whatever else the
    // session's constructor throws reaches the caller unchanged.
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
    // Taken before the increment, so a manager created when no other exists gets number 0.
    m_instanceNumber = instanceCount.load();
    ++instanceCount;
    // A manager stopped earlier in the process leaves the flag true. Without this reset the new
    // flows would end at their first test of it, and StopMessageFlows would return without doing
    // anything.
    parentTerminating = false;
}

KVATIManager::KVATIManager(MessageQueue& inboundQueue, const char* primary, const char* secondary,
                           int reconnectInterval, int reconnectAttempts, const char* socketTypes)
    : KVATIManager(inboundQueue, primary, secondary, reconnectInterval, reconnectAttempts, socketTypes, Options())
{
}

// Lets another manager be created, but neither stops nor joins the flows in its body. That is the
// work of StopMessageFlows, which must come first once the flows were started, since their bodies
// refer to this object.
KVATIManager::~KVATIManager()
{
    --instanceCount;
    LogFlowTopicLine("KVATIManager::~KVATIManager(): manager exit done");
}

const KVATUString& KVATIManager::GetName() const
{
    // Static because the method returns a reference: without a session the caller still gets an
    // object that outlives the call.
    static const KVATUString none;
    return m_session ? m_session->GetSessionManager() : none;
}

const char* KVATIManager::GetCurrentConnectionMode() { return m_session ? m_session->GetCurrentConnectionMode() : ""; }

KVATIUserIdCache& KVATIManager::getUserIdCache(unsigned int tradingSystemId)
{
    return *m_userIdCaches.getMappedUserIdCache(tradingSystemId, true);
}

// Callback and data change together under the lock, so a callback is never run with the data of
// another. SignalInboundQueued holds the same lock during the call, so when this returns, the
// previous callback is no longer running on another thread.
void KVATIManager::SetNewMessageCallback(NewMessageCallback callback, void* data)
{
    KVMutexLockGuard guard(m_callbackLock);
    m_newMessageCallback = callback;
    m_callbackData = data;
}

// True when the depth sits exactly on a multiple of the limit and differs from the depth seen
// last. With a limit of 100, depths 100 and 200 warn while 150 does not, and 100 seen twice in a
// row warns once. A limit of 0 turns warnings off and also keeps the modulo from dividing by zero.
bool KVATIManager::QueueWarningDue(uint32_t n, uint32_t limit, uint32_t last)
{
    return limit != 0 && n != 0 && n >= limit && n % limit == 0 && n != last;
}

// Numbers the message under the process-wide lock and returns the number, or 0 for null. Call it
// before the message is queued: afterwards another thread may be sending or deleting it.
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

// Ends everything in a fixed order: logins, optional close notice, heartbeat flow, outbound flow,
// inbound flow, session. Each flow is joined before the queue it writes to is closed by the next
// step: heartbeats go to the outbound queue, and rejections from the outbound flow go to the
// inbound queue. The session goes last because all three flows use it.
void KVATIManager::StopMessageFlows()
{
    LogFlowTopicLine("KVATIManager::StopMessageFlows(): Application exit in manager commencing");
    // A second call returns here, since the first one has left the flag set.
    if (parentTerminating.load())
        return;
    const std::string prefix = "KVATIManager::StopMessageFlows(): Error on application exit: ";
    std::vector<HeldLogin> sessions = Logins();
    // An error with one login goes on with the next, so that none outlives the manager.
    for (const HeldLogin& login : sessions) {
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
        // The name is copied before the login is let go, because the login may no longer exist
        // afterwards. The list, such as "A, B", serves both the log and the close notice; when a
        // release throws, the last name in it is the one that failed.
        names += login->GetName();
        m_userManager.takeUser(KVATUString(login->GetName()), login.get());
        try {
            login.reset();
        } catch (...) {
            LogFlowTopicLine(prefix + "delete login: " + names);
        }
    }
    // The notice goes out only if the option is set and answers true. It has to precede
    // parentTerminating, because from then on the outbound flow drops the message it reads instead
    // of sending it.
    if (m_options.closingSession && m_options.closingSession()) {
        try {
            auto* notice = new KVATPComponentMessage(KVATPComponentMessage::NOTIFY_CLOSE_SESSION);
            notice->SetProperty("USERS", names.c_str());
            WriteOutboundMonitored(notice);
            const KVATIEngineTiming::Values timing = KVATIEngineTiming::Get();
            // A private flag that stays false, so that this wait is not tied to the shutdown flag.
            std::atomic<bool> never{false};
            // Waits in short steps until the outbound queue is empty, and no longer than the steps
            // allow: 10 steps of 20 ms would give up after about 200 ms. An empty queue means the
            // notice was taken off it, which may be just before it is sent.
            for (uint32_t i = 0; i < timing.closeDrainSteps && m_outboundQueue.count() != 0; ++i)
                KVATIEngineTiming::Wait(timing.closeDrainStepMs, never);
        } catch (...) {
            // The notice is a courtesy; closing goes on without it.
        }
    }
    if (m_session) {
        // Set before the session is told to end and before the sleepers are woken. The inbound
        // flow then reads the end of the connection as a shutdown and does not start a recovery,
        // and the heartbeat flow finds the flag as soon as its wait ends.
        parentTerminating = true;
        m_session->SetPendingDestruction();
        KVATIEngineTiming::WakeAll();
        LogSessionTopicLine("Waiting for completion of heartbeat message flow");
        try {
            // Joined while the outbound queue is still open, because the heartbeat flow writes one
            // last message to it on its way out.
            m_heartbeatThread.join();
        } catch (const KVATUXmsg& e) {
            LogFlowTopicLine(prefix + "heartbeatThread: " + e.what());
        }
        LogSessionTopicLine("Waiting for completion of outbound message flow");
        try {
            // Closing the queue releases an outbound thread blocked in read(), which then ends
            // through its closed-queue handler.
            m_outboundQueue.close();
            m_outboundThread.join();
        } catch (const KVATUXmsg& e) {
            LogFlowTopicLine(prefix + "outboundThread: " + e.what());
        }
        LogSessionTopicLine("Waiting for completion of inbound message flow");
        try {
            // Closed only now, since the outbound flow could still be queueing rejections and a
            // session-lost status for the application until it was joined.
            m_inboundQueue.close();
            m_inboundThread.join();
        } catch (const KVATUXmsg& e) {
            LogFlowTopicLine(prefix + "inboundQueue: " + e.what());
        }
        m_session.reset();
    }
    LogFlowTopicLine("KVATIManager::StopMessageFlows(): Application exit in manager finished");
}

// Queues a single message, typically a status or rejection made here. The time is stamped first,
// because the application may take the message as soon as it is queued. Unlike WriteInboundBatch,
// it does not mark the message for m_returns.
void KVATIManager::WriteInboundMonitored(KVATPMessage* message)
{
    message->SetTimeRecieved(KVATITickCount());
    m_inboundQueue.write(message);
    SignalInboundQueued(m_inboundQueue.count(), KVATIPreferences::instance().warnLimitInboundQ());
}

// Wakes the application for one queued message and then checks the depth. The callback runs on the
// calling thread with m_callbackLock held, so a slow callback holds up the flow that queued the
// message.
void KVATIManager::SignalInboundQueued(uint32_t n, uint32_t limit)
{
    {
        KVMutexLockGuard guard(m_callbackLock);
        if (m_newMessageCallback != nullptr)
            m_newMessageCallback(m_callbackData);
    }
    if (QueueWarningDue(n, limit, m_lastInboundWarning.load()))
        KVATILogTopicLine(API_TOPIC, "Warning: Inbound message queue size [" + std::to_string(n) + "]");
    m_lastInboundWarning = n;
}

// Queues all messages with one write, then signals once per message. On success the batch is
// emptied, as the queue now has the messages; if the write throws, the batch still holds them and
// the caller stays responsible for them.
void KVATIManager::WriteInboundBatch(std::vector<KVATPMessage*>& batch)
{
    if (batch.empty())
        return;
    const uint32_t tick = KVATITickCount();
    for (KVATPMessage* message : batch) {
        message->SetTimeRecieved(tick);
        // Marked before the write, since after it the application may already be handing the
        // message back.
        m_returns.mark(message);
    }
    // The returned value is used as the depth before the batch and counted up per message, so that
    // no multiple of the limit is skipped. With 98 returned, three messages and a limit of 100,
    // the depths checked are 99, 100 and 101, and the second one warns.
    uint32_t n = m_inboundQueue.write(batch.data(), batch.size());
    const size_t count = batch.size();
    batch.clear();
    const uint32_t limit = KVATIPreferences::instance().warnLimitInboundQ();
    for (size_t i = 0; i < count; ++i)
        SignalInboundQueued(++n, limit);
}

void KVATIManager::InboundMessageToQueue(KVATPMessage* message) { WriteInboundMonitored(message); }

// The counterpart of the mark made in WriteInboundBatch: the application calls it after
// dispatching a message, and the inbound flow frees what has gathered when it drains m_returns.
void KVATIManager::ReleaseDispatched(KVATPMessage* message) noexcept { m_returns.give(message); }

// The counterpart of the mark made in OutboundMessage: frees, on the calling thread, the posted
// messages that the outbound flow has finished with.
void KVATIManager::DrainPosted() noexcept { m_posted.drain(); }

void KVATIManager::WriteOutboundMonitored(KVATPMessage* message)
{
    m_outboundQueue.write(message);
    const uint32_t n = m_outboundQueue.count();
    if (QueueWarningDue(n, KVATIPreferences::instance().warnLimitOutboundQ(), m_lastOutboundWarning.load()))
        KVATILogTopicLine(API_TOPIC, "Warning: Outbound message queue size [" + std::to_string(n) + "]");
    m_lastOutboundWarning = n;
}

// Throws before the message is numbered or queued when the connection is down, so the caller still
// has it unchanged. A connection lost after this test is handled by the outbound flow, which
// answers the request with a rejection. The log text is made before queueing, while the message
// cannot yet be deleted by another thread.
void KVATIManager::OutboundMessage(KVATPMessage* message)
{
    if (!m_session || !m_session->IsLive())
        throw KVATUException(KVATI_ERR_SESSION_LOST, KVATUErr::ERROR, "Connection is down");
    SetSeqno(message);
    if (KVTopicLog::TopicAllowed(API_FLOW_TOPIC))
        LogFlowTopicLine("[" + Name(*message) + "] posted:\t" + message->Describe(KVATUMessage::Level2).c_str());
    // Marked before the outbound flow can see it: once sent or rejected it
    // comes back to be deleted by a posting thread.
    m_posted.mark(message);
    WriteOutboundMonitored(message);
}

KVATPMessage* KVATIManager::NewStopSignal() { return new KVATIStopSignal(); }

bool KVATIManager::IsStopSignal(const KVATPMessage* message) const
{
    // The stop signal is a ratify message: any other type is told by its
    // header alone, without a cast per message sent.
    return message != nullptr && message->GetType() == KVATPRatifyMessage::MESSAGE_TYPE &&
           dynamic_cast<const KVATIStopSignal*>(message) != nullptr;
}

// Used by both flows, and in each before the message is passed on: inbound before it joins the
// batch, outbound before it is sent. Other message types are left untouched.
void KVATIManager::AddNetworkHop(KVATPMessage* message)
{
    if (KVATPTraceRouteMessage* route = AsTraceRoute(message))
        route->AddComponentHop(m_componentIdent, "NETWORK");
}

// Receives until shutdown, a failed recovery or a queue that refuses messages. If 40 whole
// messages are buffered, the first 32 are queued as one batch and the other 8 as a second one once
// no further whole message is waiting. A null from RXMsg means the connection is lost.
void KVATIManager::InboundDataFlow()
{
    LogSessionTopicLine("Message handler for inbound messages started");
    // Received messages not yet queued: they go to the application together,
    // with one wake, before the next receive could wait and before a loss is
    // handled. Deleted here when the flow ends with some left.
    constexpr size_t MAX_BATCH = 32;
    std::vector<KVATPMessage*> batch;
    // Room for the largest batch from the start: push_back then never reallocates, so it cannot
    // throw after release() has given up the message.
    batch.reserve(MAX_BATCH);
    // Declared after the vector and so destroyed before it, on every way out of the flow. After a
    // successful flush the batch is empty and nothing is deleted here.
    struct Leftovers {
        std::vector<KVATPMessage*>& batch;
        ~Leftovers()
        {
            for (KVATPMessage* message : batch)
                delete message;
        }
    } leftovers{batch};
    // The dispatched messages handed back by the application are deleted
    // here, where they were made; once the flow ends, by the application.
    struct Returns {
        DispatchedReturns& list;
        ~Returns() { list.close(); }
    } returns{m_returns};
    // Gives false when the inbound queue takes no more, which ends the flow. The batch is then
    // still full and Leftovers deletes it.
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
    // Stays false when a failed flush breaks the loop, so the last flush after the loop is not
    // tried on a queue that has already refused the batch.
    bool done = false;
    while (!done) {
        if (!batch.empty() && (batch.size() >= MAX_BATCH || !m_session->WholeMessageBuffered()) && !flush())
            break;
        // Between batches, so before every receive that could wait: the
        // messages the application has dispatched are freed here.
        if (batch.empty())
            m_returns.drain();
        KVATPMessage* received = m_session->RXMsg();
        if (received != nullptr) {
            std::unique_ptr<KVATPMessage> message(received);
            try {
                // The message just received is dropped at shutdown, but those read before it are
                // still handed on. The stop signal gives an outbound thread waiting in read()
                // something to wake for.
                if (parentTerminating.load()) {
                    if (!flush())
                        break;
                    LogSessionTopicLine("Shutdown request detected by inbound message handler");
                    done = true;
                    WriteOutboundMonitored(NewStopSignal());
                    continue;
                }
                // A malformed ratify is treated as no ratify, so its heartbeat fields are never
                // read; it goes on to the application with the batch.
                auto* ratify = message->GetType() == KVATPRatifyMessage::MESSAGE_TYPE && !message->IsMalformed()
                                   ? dynamic_cast<KVATPRatifyMessage*>(message.get())
                                   : nullptr;
                // Heartbeats end here and do not reach the application. The interval and miss
                // count they carry are stored for the heartbeat flow, which thus sends at the pace
                // the server announced. Both are read before the message is released to the
                // session.
                if (ratify != nullptr && ratify->GetSubType() == KVATPRatifyMessage::HEARTBEAT) {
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
            // Posted before the recovery starts, so that requests queued for the lost connection
            // are rejected instead of waiting for the new one.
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
            m_identSent = false;
            KVATI_CMD_STATUS_DESC restored{KVATI_ERR_SESSION_RESTORED,
                                           const_cast<char*>("Connection to session manager restored")};
            // Queued after the flush above, so the application sees everything from the old
            // connection before it learns of the restored one.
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

// Sends queued messages one at a time until shutdown, a closed queue or an exception. A lost
// connection does not end it: the queue is emptied with rejections and the loop goes on, ready for
// requests posted after the recovery. Every message read ends up in m_posted, or is deleted by its
// unique_ptr if something throws first.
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
            // Tested after the read, because the thread may have been waiting there when the
            // shutdown began. The message is handed back unsent.
            if (parentTerminating.load()) {
                LogSessionTopicLine("Outbound message handler detected shutdown request");
                done = true;
                m_posted.give(message);
                continue;
            }
            std::unique_ptr<KVATPMessage> owned(message);
            const bool stopSignal = IsStopSignal(message);
            // Set before the send, so that the queue is emptied whatever TXMsg returns for the
            // signal itself.
            if (stopSignal) {
                recovery = true;
                KVATILogTopicLine(API_RECOVERY_TOPIC, "Outbound message flow entering recovery");
            }
            AddNetworkHop(message);
            const bool flow = KVTopicLog::TopicAllowed(API_FLOW_TOPIC);
            const std::string name = flow ? Name(*message) : std::string();
            // Filled in by TXMsg. A failed send that still sets it gets no rejection, so the
            // application is not told that such a request was not sent.
            bool delivered = false;
            if (m_session->TXMsg(*owned, delivered)) {
                if (flow)
                    LogFlowTopicLine("[" + name + "] sent");
            } else {
                recovery = true;
                // The message that failed is rejected first, as the ones
                // queued behind it are; the stop signal is no request.
                if (!delivered && !stopSignal)
                    RejectUnsent(*owned);
            }
            // A posted message goes back to be deleted by a posting thread.
            m_posted.give(owned.release());
            if (recovery) {
                KVATILogTopicLine(API_RECOVERY_TOPIC, "Rejecting pending outbound messages");
                KVATILogTopicLine(DEBUG_TOPIC, "KVATIManager::OutboundDataFlow - Consuming outbound queue");
                ConsumeOutbound();
                KVATILogTopicLine(DEBUG_TOPIC, "KVATIManager::OutboundDataFlow - Done consuming outbound queue");
                // Cleared so that the next message is sent normally; left set, each later message
                // would empty the queue again.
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

// Logs the request as not sent and queues a rejection for the application. The message stays with
// the caller, which still has to hand it back. Some messages yield no reply, and then only the log
// tells of them.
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

// Empties the queue without blocking, rejecting each message in the order it was posted, and then
// queues one session-lost status, even if nothing was pending. The application thus sees the fate
// of its requests before the loss itself.
void KVATIManager::ConsumeOutbound()
{
    KVATPMessage* taken = nullptr;
    while (m_outboundQueue.tryRead(taken)) {
        std::unique_ptr<KVATPMessage> message(taken);
        if (message)
            RejectUnsent(*message);
        m_posted.give(message.release());
    }
    try {
        WriteInboundMonitored(KVATIBuildSessionLostStatus());
    } catch (const KVATUException&) {
        // Nothing more can be told to the application.
    }
}

// Wakes about four times per interval and sends on every fourth wake. With an interval of 30 the
// wait is 30 / 4 = 7 units of heartbeatSecondMs, so a heartbeat goes out every 28 units. Intervals
// below 4 would divide to 0 and are raised to 1, which keeps the loop from spinning. The interval
// is read anew on each pass, so a new value from the server applies from the next wait.
void KVATIManager::Heartbeats()
{
    LogSessionTopicLine("Message handler for heartbeat delivery started");
    bool done = false;
    while (!done) {
        try {
            const uint32_t interval = m_heartbeatInterval.load();
            const uint32_t wait = std::max<uint32_t>(interval / 4, 1) * KVATIEngineTiming::Get().heartbeatSecondMs;
            const int32_t wake = (g_heartbeatWakes.load() + 1) % 4;
            g_heartbeatWakes = wake;
            KVATIEngineTiming::Wait(wait, parentTerminating);
            // The wait can end early on shutdown, so the flag is tested before anything is sent.
            // The last message has interval 0 and miss count 0 and is no stop signal, since it
            // lacks that class.
            if (parentTerminating.load()) {
                LogSessionTopicLine("Shutting down heartbeat delivery");
                auto* last = new KVATPRatifyMessage(static_cast<unsigned short>(0), static_cast<unsigned short>(0));
                SetSeqno(last);
                WriteOutboundMonitored(last);
                done = true;
                continue;
            }
            // Without the option, heartbeats are sent. The option is asked on every wake, so its
            // answer may change while the session runs.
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

// Answers a message of an unexpected type with a ratify that carries an internal error. The
// message stays with the caller. The text is a named local because the status only points into it
// while the reply is built.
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

// Builds, numbers, logs and queues the acknowledgement of a received message, which stays with the
// caller. When no acknowledgement can be created, nothing is logged or sent.
void KVATIManager::Acknowledge(KVATPMessage& message, unsigned char kind)
{
    const unsigned short type = message.GetType();
    // Only these carry a command; the others are acknowledged with 0.
    const bool commanded = type == KVATPSystemReplyMessage::MESSAGE_TYPE ||
                           type == KVATPConnectReplyMessage::MESSAGE_TYPE || type == KVATPNotifyMessage::MESSAGE_TYPE ||
                           type == KVATPGiveupMatrixMessage::MESSAGE_TYPE;
    // The command of a compressed or encrypted message is not read; it is acknowledged with 0,
    // like the types that carry none.
    const bool hasCommand = !message.IsCompressed() && !message.IsEncrypted() && commanded;
    const unsigned int command = hasCommand ? message.GetCmd() : 0;
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    KVATPMessage* ack = KVATPMessage::CreateAcknowledgement(&message, command, &status, kind);
    if (ack == nullptr)
        return;
    SetSeqno(ack);
    std::string what;
    // Chooses the wording of the transaction log only. Command 0 leaves it blank, so no record is
    // written, yet the acknowledgement is still sent.
    switch (command) {
    case 0: break;
    case KVATPSystemCommand::TRADE_CONFIRMATION: what = "Trade Confirmation"; break;
    case KVATPSystemCommand::TRADE_PENDING: what = "Trade Pending"; break;
    case KVATPSystemCommand::TRADE_REJECTED: what = "Trade Rejected"; break;
    default: {
        // Large enough for any int: the longest text, with -2147483648, takes 21 characters and
        // the terminator.
        char text[32];
        std::snprintf(text, sizeof text, "Command [%d]", static_cast<int>(command));
        what = text;
    }
    }
    if (!what.empty()) {
        // Any kind other than ACK is recorded as negative.
        const char* ending = kind == KVATPRatifyMessage::ACK ? " Acknowledgement\n" : " Negative Acknowledgement\n";
        KVATUTransRecord record(m_transLog);
        // Only a notify is read as one; any other acknowledged type names its kind and the acknowledgement.
        auto* notify = type == KVATPNotifyMessage::MESSAGE_TYPE ? dynamic_cast<KVATPNotifyMessage*>(&message) : nullptr;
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
        // The number is read while the acknowledgement still belongs to this thread; once it is
        // queued below, the outbound flow may send and release it.
        record << "\t\tMessage\t\t\t[" << ack->GetSeqno() << "]\n";
    }
    WriteOutboundMonitored(ack);
}

void KVATIManager::CheckMessage(KVATPMessage* copy, KVATPMessage* original)
{
    KVATICheckMessage(copy, original, m_errorLog);
}
