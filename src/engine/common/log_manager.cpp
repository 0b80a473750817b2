/*
 * Filters received messages for logging and formats their timing lines. CanLogMessage sorts by
 * message type and passes market-data updates on to CanLogMarketUpdate, which looks for a window
 * under the trading system and instrument. StartLogMarketUpdate must have made that window before
 * SetStopLogMarketUpdateTime can give it an end, and the first update after the end removes it.
 * The timing line is separate from the windows and takes the sender's time from the stamps noted
 * last.
 */
#include "engine/common/log_manager.h"

#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_message.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/round_trip_message.h"
#include "protocol/trading/notify_message.h"
#include "utilities/logs/log_file.h"
#include "utilities/text/time_value.h"

#include <cstdio>

namespace {

constexpr unsigned int MARKET_DATA_UPDATE = KVATPSystemCommand::MARKET_DATA_UPDATE;

// True while the tick `stop` lies ahead of `now`, across the 32-bit wrap.
bool IsAhead(uint32_t stop, uint32_t now) { return static_cast<int32_t>(stop - now) > 0; }

}  // namespace

KVATILogManager& KVATILogManager::instance()
{
    // Never destroyed: the inbound thread may still ask while the process ends.
    static KVATILogManager* manager = new KVATILogManager();
    return *manager;
}

KVATILogManager::KVATILogManager() = default;
KVATILogManager::~KVATILogManager() = default;

std::string KVATILogManager::Key(unsigned int tradingSystem, const char* instrument)
{
    // Trading system 3 with "ABC" gives "3_ABC". The instrument must not be null here; the public
    // callers test it before they build a key.
    return std::to_string(static_cast<int>(tradingSystem)) + "_" + instrument;
}

void KVATILogManager::StartLogMarketUpdate(unsigned int tradingSystem, const char* instrument)
{
    if (!KVATIPreferences::instance().logMktDataDuringTrade() || instrument == nullptr)
        return;
    KVMutexLockGuard guard(m_lock);
    // Assignment both creates a window and overwrites one that already has a stop tick, so a new
    // execution cancels a pending close.
    m_windows[Key(tradingSystem, instrument)] = 0;
}

void KVATILogManager::SetStopLogMarketUpdateTime(unsigned int tradingSystem, const char* instrument)
{
    const KVATIPreferences& preferences = KVATIPreferences::instance();
    if (!preferences.logMktDataDuringTrade() || instrument == nullptr)
        return;
    KVMutexLockGuard guard(m_lock);
    auto window = m_windows.find(Key(tradingSystem, instrument));
    if (window == m_windows.end())
        return;
    // The sum may wrap: tick 4294967000 plus a span of 1000 gives 704. IsAhead still sees it 1000
    // ticks ahead, because it reads the unsigned difference as signed; this holds for spans below
    // 2^31 ms.
    uint32_t stop = KVATITickCount() + preferences.logMktDataDuringTradeTimespan();
    // 0 means "no end"; a stop that wraps onto it closes a tick later instead.
    window->second = stop == 0 ? 1 : stop;
}

bool KVATILogManager::CanLogMarketUpdate(unsigned int tradingSystem, const char* instrument)
{
    if (!KVATIPreferences::instance().logMktDataDuringTrade() || instrument == nullptr)
        return false;
    KVMutexLockGuard guard(m_lock);
    auto window = m_windows.find(Key(tradingSystem, instrument));
    if (window == m_windows.end())
        return false;
    // Zero has to be tested first, since IsAhead would treat it as an ordinary tick. At the stop
    // tick itself the difference is 0 and the window counts as closed.
    if (window->second == 0 || IsAhead(window->second, KVATITickCount()))
        return true;
    // Expired windows go only here, when an update for the same key arrives; no timer clears them.
    m_windows.erase(window);
    return false;
}

bool KVATILogManager::CanLogMessage(KVATPMessage* message)
{
    if (message == nullptr)
        return true;
    switch (message->GetType()) {
    case KVATPNotifyMessage::MESSAGE_TYPE: {
        auto* notify = dynamic_cast<KVATPNotifyMessage*>(message);
        // Notify messages other than market-data updates are logged whatever the windows say. A
        // failed cast also answers true, so an unexpected object is logged rather than dropped.
        if (notify == nullptr || notify->GetCmd() != MARKET_DATA_UPDATE)
            return true;
        return CanLogMarketUpdate(notify->GetTradingSystem(), notify->GetInstrument());
    }
    case KVATPRoundTripMessage::MESSAGE_TYPE: return false;
    case KVATPRatifyMessage::MESSAGE_TYPE: {
        auto* ratify = dynamic_cast<KVATPRatifyMessage*>(message);
        if (ratify == nullptr)
            return true;
        // Both conditions must hold: a ratify message that is no heartbeat is still kept out when
        // it is empty.
        return ratify->GetSubType() != KVATPRatifyMessage::HEARTBEAT && !ratify->IsEmpty();
    }
    case KVATPHTTPMessage::MESSAGE_TYPE: {
        auto* http = dynamic_cast<KVATPHTTPMessage*>(message);
        if (http == nullptr)
            return true;
        const uint32_t event = http->GetEvent();
        // Suppresses the whole range from CONNECT to SERVER_CLOSE, both ends included, so an event
        // numbered between them is silenced too.
        return event < KVATPHTTPMessage::CONNECT || event > KVATPHTTPMessage::SERVER_CLOSE;
    }
    default: return true;
    }
}

std::string KVATILogManager::TimingLine(KVATPMessage& message, const char* instrument, uint32_t senderSeconds,
                                        int32_t senderMilliseconds)
{
    KVATUTime received(0);
    unsigned int receivedMs = 0;
    message.GetTimeTRecieved(received, receivedMs);
    const uint32_t tick = message.GetTimeRecieved();
    KVATUTime sender(static_cast<int32_t>(senderSeconds));
    char numbers[160];
    // The three later times are printed as distances from the receive tick. With 250 ms and ticks
    // 1000, 1005, 1007 and 1020 the text is ":250,5,7,20,". Unsigned subtraction keeps the
    // distances right across a tick wrap.
    std::snprintf(numbers, sizeof numbers, ":%u,%u,%u,%u,", receivedMs, message.GetDequeueTime() - tick,
                  message.GetStartCallbackTime() - tick, message.GetEndCallbackTime() - tick);
    std::string line = instrument;
    line += ", ";
    line += received.AsString(KVATUTime::timeOnly, KVATUTime::local, false).c_str();
    line += numbers;
    line += sender.AsString(KVATUTime::timeOnly, KVATUTime::local, false).c_str();
    line += "," + std::to_string(senderMilliseconds);
    return line;
}

void KVATILogManager::LogMessageTimes(KVATPNotifyMessage& message)
{
    if (!KVATIPreferences::instance().logMessageTimes())
        return;
    // Created on the first call with the preference on, before the message is filtered, and
    // without a lock, which is why the calls must stay on one thread.
    if (!m_timingLog)
        m_timingLog.reset(new KVATULog("msginfo", 1, 0, ".", true, nullptr));
    const char* instrument = message.GetInstrument();
    const unsigned int tradingSystem = message.GetTradingSystem();
    // Passes trading systems 1, 3, 4 and 5 only; 2 falls between the two tests and is left out.
    if (instrument == nullptr || (tradingSystem != 1 && (tradingSystem < 3 || tradingSystem > 5)))
        return;
    const KVATPMessage::TimestampDetails sender = DispatchedTimestamps();
    *m_timingLog << TimingLine(message, instrument, sender.timestampGMT, sender.timestampMS).c_str() << std::endl;
}
