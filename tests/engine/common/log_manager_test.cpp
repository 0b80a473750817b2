/*
 * Checks which messages the log manager lets through to the log, and the layout of its timing
 * line. Messages are built as for sending, decoded again as inbound ones and handed to
 * CanLogMessage. Market updates, command 23 here, pass only while a window is open for their
 * trading system and instrument: StartLogMarketUpdate opens it and SetStopLogMarketUpdateTime
 * gives it an end from the configured time span. The manager and the preferences are shared by the
 * whole process and windows outlive a test, so each test uses instrument names of its own.
 */
#include "engine/common/log_manager.h"

#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "protocol/session/http_message.h"
#include "protocol/session/ratify_message.h"
#include "protocol/session/round_trip_message.h"
#include "protocol/session/text_message.h"
#include "protocol/trading/notify_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Received form of a message built here: the same bytes decoded as the
// inbound thread would decode them.
std::unique_ptr<KVATPMessage> Received(KVATPMessage& built)
{
    char* buffer = built.GetBuffer();
    // CreateInbound sees only the header, from which the message knows its data size. The body
    // must be copied in before BuildInbound, which decodes it.
    std::unique_ptr<KVATPMessage> m(KVATPMessage::CreateInbound(buffer, KVATPMessage::GetHeaderSize()));
    std::memcpy(m->GetData(), buffer + KVATPMessage::GetHeaderSize(), m->GetDataSize());
    KVATPMessage::BuildInbound(m.get());
    return m;
}

std::unique_ptr<KVATPMessage> Notify(unsigned int cmd, unsigned int ts, const char* instrument)
{
    // Status 0 without a description, as these tests only vary the command, the trading system and
    // the instrument.
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    KVATPNotifyMessage built(cmd, &status, ts, instrument);
    return Received(built);
}

class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with the feature on and a long span, so a test that needs a window to
        // expire sets the span to 0 itself. TearDown turns the feature off but removes no window.
        KVATIPreferences::instance().enableLogMktDataDuringTrade(true);
        KVATIPreferences::instance().mktDataLoggingTimeSpan(60000);
    }
    void TearDown() override { KVATIPreferences::instance().enableLogMktDataDuringTrade(false); }
    KVATILogManager& manager = KVATILogManager::instance();
};

TEST_F(LogManagerTest, MarketDataIsLoggedFromExecutionUntilTheConfirmedWindowEnds)
{
    auto update = Notify(23, 7, "ABC1");
    EXPECT_FALSE(manager.CanLogMessage(update.get())) << "no window before an execution";
    manager.StartLogMarketUpdate(7, "ABC1");
    EXPECT_TRUE(manager.CanLogMessage(update.get()));
    EXPECT_TRUE(manager.CanLogMessage(update.get())) << "an open window has no end";
    auto otherSystem = Notify(23, 8, "ABC1");
    EXPECT_FALSE(manager.CanLogMessage(otherSystem.get())) << "windows are per trading system";

    // With a span of 0 the end set by the next call is already reached when the update is checked.
    KVATIPreferences::instance().mktDataLoggingTimeSpan(0);
    manager.SetStopLogMarketUpdateTime(7, "ABC1");
    EXPECT_FALSE(manager.CanLogMessage(update.get())) << "expired: removed and refused";
    manager.StartLogMarketUpdate(7, "ABC1");
    EXPECT_TRUE(manager.CanLogMessage(update.get())) << "a removed window opens again on the next execution";
}

TEST_F(LogManagerTest, ASecondExecutionReopensAClosingWindowWithoutEnd)
{
    auto update = Notify(23, 7, "ABC2");
    manager.StartLogMarketUpdate(7, "ABC2");
    KVATIPreferences::instance().mktDataLoggingTimeSpan(0);
    manager.SetStopLogMarketUpdateTime(7, "ABC2");
    // The second start has to erase the end set just before. Were that end kept, the span of 0
    // would have the update refused.
    manager.StartLogMarketUpdate(7, "ABC2");
    EXPECT_TRUE(manager.CanLogMessage(update.get()));
}

TEST_F(LogManagerTest, AConfirmationWithoutWindowCreatesNone)
{
    // A stop for an unknown instrument must not add an entry, which would otherwise let the update
    // through or linger.
    manager.SetStopLogMarketUpdateTime(7, "ABC3");
    auto update = Notify(23, 7, "ABC3");
    EXPECT_FALSE(manager.CanLogMessage(update.get()));
}

TEST_F(LogManagerTest, WithTheFeatureOffNoWindowIsEverCreated)
{
    KVATIPreferences::instance().enableLogMktDataDuringTrade(false);
    manager.StartLogMarketUpdate(7, "ABC4");
    // The feature is switched on again before the check, so the refusal comes from the missing
    // window and not from the switch. The closing call with a null instrument only has to return.
    KVATIPreferences::instance().enableLogMktDataDuringTrade(true);
    auto update = Notify(23, 7, "ABC4");
    EXPECT_FALSE(manager.CanLogMessage(update.get()));
    manager.StartLogMarketUpdate(7, nullptr);
}

TEST_F(LogManagerTest, EachInstrumentKeepsAWindowOfItsOwnAmongManyOpen)
{
    // Names that differ only in blanks (one hash in the engine's tables),
    // among a thousand more windows.
    const char* const names[] = {"WIN 5", "WIN5", " WIN5", "WIN5 "};
    // Opens WIN-MANY-0 to WIN-MANY-999, so WIN-MANY-1000 in the cases below never had a window.
    for (int i = 0; i < 1000; ++i)
        manager.StartLogMarketUpdate(9, ("WIN-MANY-" + std::to_string(i)).c_str());
    for (const char* n : names)
        manager.StartLogMarketUpdate(9, n);
    KVATIPreferences::instance().mktDataLoggingTimeSpan(0);
    // Just two windows are closed. The blank variants and the neighbour WIN-MANY-499 must stay
    // open, which shows that a lookup compares the exact name and not merely its hash.
    manager.SetStopLogMarketUpdateTime(9, "WIN5");
    manager.SetStopLogMarketUpdateTime(9, "WIN-MANY-500");

    struct {
        unsigned int ts;
        const char* name;
        bool logged;
    } cases[] = {
        {9, "WIN5", false},        {9, "WIN 5", true},        {9, " WIN5", true},
        {9, "WIN5 ", true},        {91, "WIN5", false},       {9, "WIN-MANY-500", false},
        {9, "WIN-MANY-499", true}, {9, "WIN-MANY-999", true}, {9, "WIN-MANY-1000", false},
    };
    for (const auto& c : cases) {
        auto update = Notify(23, c.ts, c.name);
        EXPECT_EQ(c.logged, manager.CanLogMessage(update.get())) << c.ts << " [" << c.name << "]";
    }
}

TEST_F(LogManagerTest, ChoosesWhichMessagesAreLogged)
{
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    KVATPRatifyMessage heartbeat(static_cast<unsigned short>(10), static_cast<unsigned short>(2));
    KVATPRatifyMessage ack(KVATPRatifyMessage::ACK, 5, 14, &status);
    KVATPRoundTripMessage roundTrip(0, 0);
    KVATPTextMessage text("S1", "TAG", "hello");
    struct Row {
        const char* what;
        std::unique_ptr<KVATPMessage> message;
        bool logged;
    };
    Row rows[] = {
        {"notify 6", Notify(6, 7, "X"), true},      {"notify 23 without window", Notify(23, 7, "NOWINDOW"), false},
        {"heartbeat", Received(heartbeat), false},  {"acknowledgement naming nobody (empty)", Received(ack), false},
        {"round trip", Received(roundTrip), false}, {"text", Received(text), true},
    };
    // A null message counts as loggable. In the rows, command 6 passes although no window was
    // opened for X, while 23 needs one.
    EXPECT_TRUE(manager.CanLogMessage(nullptr));
    for (Row& row : rows)
        EXPECT_EQ(row.logged, manager.CanLogMessage(row.message.get())) << row.what;
}

TEST(LogManagerTiming, TimingLineHoldsTheTickDifferencesSinceReceipt)
{
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    KVATPNotifyMessage notify(6, &status, 1, "INSTR");
    // Receipt at 1000 is the base of the differences: 1010, 1030 and 1070 give 10, 30 and 70. The
    // line starts with the given name and ends with the last argument, 250.
    notify.SetTimeRecieved(1000);
    notify.SetDequeueTime(1010);
    notify.SetStartCallbackTime(1030);
    notify.SetEndCallbackTime(1070);
    const std::string line = KVATILogManager::TimingLine(notify, "INSTR", 0, 250);
    EXPECT_EQ(0u, line.find("INSTR, ")) << line;
    EXPECT_NE(std::string::npos, line.find(",10,30,70,")) << line;
    EXPECT_EQ(",250", line.substr(line.size() - 4)) << line;
}

}  // namespace
