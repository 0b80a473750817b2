#pragma once
// KVATILogManager decides which received messages are logged. It opens a
// market-data logging window for an instrument when an execution on it is
// reported and closes it a configured time after the trade is confirmed, so
// that the market data around a trade is logged and the rest is not; it keeps
// heartbeats, round trips and HTTP tunnel traffic out of the logs; and it
// writes the timing line of notify messages to the "msginfo" log, with the
// time stamps of the message being dispatched, which the manager notes here.
//
// One instance per process (instance()), created on first use from any
// thread. The windows are kept under a lock and may be used from any thread;
// LogMessageTimes is called from the application's thread only.

#include "platform/export.h"
#include "protocol/core/protocol_message.h"
#include "utilities/concurrency/locks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class KVATPMessage;
class KVATPNotifyMessage;
class KVATULog;

class OMBX_EXPORT KVATILogManager {
public:
    static KVATILogManager& instance();

    // Opens the instrument's window without an end (also one that was closing).
    void StartLogMarketUpdate(unsigned int tradingSystem, const char* instrument);
    // Ends an open window LogMarketDataTimeSpan milliseconds from now; an
    // instrument without a window gets none.
    void SetStopLogMarketUpdateTime(unsigned int tradingSystem, const char* instrument);
    // Whether a received message may be logged.
    bool CanLogMessage(KVATPMessage* message);
    // Writes the timing line of a notify message when LogMessageTimes is on.
    void LogMessageTimes(KVATPNotifyMessage& message);

    // The timing line of LogMessageTimes, for the given sender's time stamp.
    static std::string TimingLine(KVATPMessage& message, const char* instrument, uint32_t senderSeconds,
                                  int32_t senderMilliseconds);

    // The time stamps of the message being dispatched, for any thread: the
    // manager notes each message's before it dispatches it.
    static void NoteDispatchedTimestamps(const KVATPMessage::TimestampDetails& stamps)
    {
        sm_dispatchedGMT = stamps.timestampGMT;
        sm_dispatchedMS = stamps.timestampMS;
    }
    static KVATPMessage::TimestampDetails DispatchedTimestamps()
    {
        KVATPMessage::TimestampDetails details;
        details.timestampGMT = sm_dispatchedGMT.load();
        details.timestampMS = sm_dispatchedMS.load();
        return details;
    }

protected:
    virtual ~KVATILogManager();
    // Whether a market-data update of the instrument may be logged now; an
    // expired window is removed.
    bool CanLogMarketUpdate(unsigned int tradingSystem, const char* instrument);

private:
    KVATILogManager();
    KVATILogManager(const KVATILogManager&) = delete;
    KVATILogManager& operator=(const KVATILogManager&) = delete;

    static std::string Key(unsigned int tradingSystem, const char* instrument);

    static inline std::atomic<uint32_t> sm_dispatchedGMT{0};
    static inline std::atomic<int32_t> sm_dispatchedMS{0};

    KVMutexLock m_lock;
    // Key "<trading system>_<instrument>" to the tick at which the window
    // closes; 0 while it has no end. Hashed, so that a market-data update
    // finds its window in the same time however many are open; never walked.
    std::unordered_map<std::string, uint32_t> m_windows;
    std::unique_ptr<KVATULog> m_timingLog;
};
