// Trading-system connections against the loopback session manager: connect
// replies and the connect information, posting on and off line, status
// delivery, the callback guard, decoding refusals, and recovery with its
// gate and its waits (on the engine clock; a test moves it).

#include "connections/core/connection_full.h"

#include "engine/caches/user_id_cache.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/post_message.h"
#include "support/connection_test_support.h"
#include "support/order_samples.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The reply's fields are traced into the accept event, then the Connect that the peer received is
// checked. The reply alone sets these values, so a match in the event shows that it was decoded
// and handed over.
TEST_F(ConnectionTest, AcceptedConnectionGoesOnLineAndHandsOverItsConnectInfo)
{
    // 24 is the accepting reply, 0 its status and 0x301 the flags, which must come back unchanged
    // as tradeControlFlags.
    KVPeerConnectReply accepted = Reply(24, 0, 0x301);
    accepted.extra = [](KVATPConnectReplyMessage& m) {
        m.SetExternalTradingProperties(0x4);
        m.SetTradingPref(0x11);
        m.SetMinOutrightTime(30);
        m.SetTickerGroup("G1");
    };
    peer.setConnectScript({accepted});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    EXPECT_TRUE(connection->IsOnline());
    const KVConnectionEvent e = calls.last(24);
    EXPECT_EQ(connection->GetId(), e.info.connectionId);
    EXPECT_EQ(kTs, e.info.tradingSystemId);
    EXPECT_EQ(0x301u, e.info.tradeControlFlags);
    EXPECT_EQ(0x4u, e.info.externalTradeControlFlags);
    EXPECT_EQ(30u, e.info.minOutrightTime);
    // Both counts are added so that one check shows the acceptance arrived alone, without a
    // rejection or a status beside it.
    EXPECT_EQ(0, calls.count(KVATPSystemCommand::CONNECTION_REJECTED) + calls.count(KVATPSystemCommand::STATUS));

    // The Connect as sent: the common fields, then the details in order.
    auto connect = peer.waitFor(SessionManagerPeer::OfType(KVATPConnectMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(connect);
    EXPECT_EQ("S1", connect->text(0xFF04));
    EXPECT_EQ(kTs, connect->number(0xFF09));
    EXPECT_EQ("secret", connect->password());
    EXPECT_EQ(connection->GetId(), connect->number(0xFF9F));
    // Only these four ids are collected, in the order they were sent. Other fields may stand
    // between them, but a swapped, missing or repeated id changes the vector and fails the
    // comparison.
    std::vector<uint16_t> tail;
    for (const BodyField& f : connect->fields)
        if (f.id == 0xFB0F || f.id == 0xFF9F || f.id == 0xFBB5 || f.id == 0xFB2F)
            tail.push_back(f.id);
    EXPECT_EQ((std::vector<uint16_t>{0xFB0F, 0xFF9F, 0xFBB5, 0xFB2F}), tail);
    EXPECT_NE(std::string::npos, Topics().find("Connection Accepted"));
}

// The session information carries null for its last two arguments, and Connect must throw instead
// of creating a connection that has no one to report to.
TEST_F(ConnectionTest, ConnectionWithoutTradingCallbackIsRefused)
{
    Open();
    login = LoggedIn("alice");
    KVATI_TRADE_SETTINGS_DESC settings{0, 0};
    try {
        login->Connect(nullptr, KVATITradingSessionInfo(kTs, 0, settings, nullptr, nullptr));
        FAIL() << "no refusal";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, e.GetError());
        EXPECT_STREQ("Cannot create connection - invalid arguments supplied", e.GetText());
    }
    // The refusal must leave nothing behind: a lookup on the login for this trading system still
    // finds no connection.
    EXPECT_EQ(nullptr, KVATILoginConnections::FindConnection(*login, kTs));
}

// The connection is held short of on line first, then accepted by hand, so that the same command
// can be posted in both states and the two refusals compared.
TEST_F(ConnectionTest, PostingNeedsTheLineAndAKnownCommand)
{
    // With an empty script the peer leaves the Connect unanswered, and the connection stays off
    // the line until the test injects the reply itself.
    peer.setConnectScript({});
    Open();
    login = LoggedIn("alice");
    login->Connect(nullptr, Ts());
    std::string text;
    // Command 12 is unknown to the connection, yet here it gets the same refusal as command 1: the
    // line is checked before the command. Once on line, 12 fails as unknown instead.
    for (unsigned int command : {1u, 12u}) {
        EXPECT_EQ(KVATI_ERR_NOT_ONLINE, PostCode(command, nullptr, &text));
        EXPECT_EQ("Cannot post command " + std::to_string(command) + " - Trading system 7 is not on-line", text);
    }
    // The Connect must have reached the peer before its answer is injected, otherwise the reply
    // could be dispatched ahead of the request it belongs to.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPConnectMessage::MESSAGE_TYPE), 2000));
    Inject(SessionManagerPeer::ConnectReply(Reply(24), "S1", kTs, "alice"));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 0; }));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, PostCode(KVATPUserCommand::CANCEL_USER_MARKETS, nullptr, &text));
    EXPECT_EQ("Unknown command 12 on connection " +
                  std::to_string(KVATILoginConnections::FindConnection(*login, kTs)->GetId()),
              text);
}

// Two statuses are compared: 35 concerns a part of the trading system and leaves the line up,
// while 12 takes the whole line down.
TEST_F(ConnectionTest, StatusesMoveTheLineAndReachTheConnectionCallback)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);

    // DeliverStatus is called on the connection directly and not through the inbound queue, so its
    // effects can be checked at once without pumping.
    connection->DeliverStatus(35, 4);
    // 29 is the command number under which statuses reach the callback. The status and its data,
    // here 35 and 4, pass through as given.
    const KVConnectionEvent sub = calls.last(29);
    EXPECT_EQ(35, sub.status);
    EXPECT_EQ(4u, sub.data);
    EXPECT_NE(std::string::npos, Topics().find("Trading sub-system [4] offline"));
    EXPECT_TRUE(connection->IsOnline());

    connection->DeliverStatus(12, 0);
    EXPECT_EQ(KVATIConnection::offLine, connection->GetState());
    // For status 12 the callback does not see the 0 passed in but the id of the trading system
    // that went off line.
    EXPECT_EQ(kTs, calls.last(29).data);
    // Going off line does not start the recovery by itself; in the recovery tests it begins with
    // status 13.
    EXPECT_FALSE(connection->IsReconnectActive());
}

// Each row makes the callback throw a different type. DeliverStatus must return normally each
// time, since an exception that got through would end the test, and the log must name what was
// thrown.
TEST_F(ConnectionTest, CallbackExceptionsAreLoggedAndGoNoFurther)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    struct Row {
        std::function<void()> thrower;
        std::string tail;
    };
    // The null const char* must be logged as "null" without being read as a string. The double
    // matches none of the named types and ends in the catch-all, which leaves the type part empty.
    const Row rows[] = {
        {[] { throw 7; }, "]: int: 7"},
        {[] { throw static_cast<const char*>(nullptr); }, "]: const char*: null"},
        {[] { throw std::runtime_error("x"); }, "]: STL exception: x"},
        {[] { throw KVATUException(KVATI_ERR_INTERNAL, KVATUErr::ERROR, "boom"); }, "]: KVATUException: boom"},
        {[] { throw 1.5; }, "]: : unknown exception type"},
    };
    for (const Row& row : rows) {
        calls.thrower = row.thrower;
        connection->DeliverStatus(13, 0);
        // Cleared before anything else runs, so that only the delivery under test throws.
        calls.thrower = nullptr;
        EXPECT_NE(std::string::npos, Topics().find("Unhandled user exception in connection callback: Command [Status"))
            << row.tail;
        EXPECT_NE(std::string::npos, Topics().find(row.tail)) << row.tail;
    }
    // The five deliveries still count as callbacks although each of them threw, and a throw does
    // not stop the next delivery.
    EXPECT_EQ(5u, calls.count(KVATPSystemCommand::STATUS));
}

// The limit is exclusive: a callback of 1000 ms leaves no line in the log, one of 1001 ms does.
TEST_F(ConnectionTest, SlowCallbacksAreLoggedOnlyPastOneSecond)
{
    testClock = std::make_unique<KVTestEngineClock>();
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    // The callback takes `took` on the engine's clock.
    int64_t took = 0;
    // The hook runs inside the callback and moves the engine clock there, so the measured duration
    // is exactly `took` and no real time has to pass.
    calls.copyData = [&](KVConnectionEvent&, void*) { testClock->Advance(took); };
    for (int64_t ms : {1000, 1001}) {
        // The tick starts 256 ms before its 32-bit wrap: the difference is
        // taken across it.
        const int64_t wrap = int64_t{1} << 32;
        // Moves forward to the next moment whose low 32 bits are 0xFFFFFF00; adding wrap before
        // the last modulo keeps the step from being negative. From a tick of 1000 the step is
        // 4294966040. A callback of 1001 ms then ends at tick 745, and only a 32-bit unsigned
        // difference still gives 1001.
        testClock->Advance((0xFFFFFF00 - testClock->NowMs() % wrap + wrap) % wrap);
        took = ms;
        connection->DeliverStatus(36, 1);
    }
    // The hook refers to the local `took`, while `calls` belongs to the fixture and outlives this
    // body, so the hook must be gone before the test returns.
    calls.copyData = nullptr;
    const std::string topics = Topics();
    EXPECT_EQ(std::string::npos, topics.find("]: 1000 milliseconds"));
    EXPECT_NE(std::string::npos, topics.find("Connection callback [Status]: 1001 milliseconds"));
}

// Two refusals with different codes: a descriptor without a field cannot be decoded at all, while
// a field whose id has no decoder is reported with that id in the text.
TEST_F(ConnectionTest, DecodeRefusesAMissingFieldAndAnIdWithoutDecoder)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    KVATI_DECODE_DATA_DESC data;
    // Zeroing the descriptor leaves its field pointer null, which is the first case; the second
    // sets the pointer and only the id.
    std::memset(&data, 0, sizeof data);
    try {
        connection->Decode(data);
        FAIL();
    } catch (const KVATUErr& e) {
        EXPECT_EQ(KVATI_ERR_FIELD_DECODE, e.GetError());
    }
    KVATI_FIELD_DESC field;
    std::memset(&field, 0, sizeof field);
    field.id = 295;
    data.field = &field;
    try {
        connection->Decode(data);
        FAIL();
    } catch (const KVATUErr& e) {
        EXPECT_EQ(KVATI_ERR_FIELD_NOT_ENCODED, e.GetError());
        EXPECT_STREQ("Ombrix API field decode interface called for field that is not encoded [id:295]", e.GetText());
    }
}

// Each row accepts a connection and then ends it with one reply. Commands 26 with status 5, 27 and
// 28 remove the connection from the login; 26 with status 12 only takes it off line and keeps it.
TEST_F(ConnectionTest, TerminationsSetTheLineStateAndDropTheConnection)
{
    struct Row {
        unsigned int command;
        int status;
        bool kept;
    };
    // The one row that keeps its connection comes last.
    const Row rows[] = {{26, 5, false}, {27, 0, false}, {28, 0, false}, {26, 12, true}};
    // The script has one entry but serves the Connect of each row, as the peer goes on answering
    // with its last reply.
    peer.setConnectScript({Reply(24)});
    Open();
    login = LoggedIn("alice");
    for (const Row& row : rows) {
        // The trace number joins both values, so a failure in the last row shows as 2612.
        SCOPED_TRACE(row.command * 100 + row.status);
        // Counts add up over the rows. Taking the count before the action and waiting for it to
        // rise keeps an event of an earlier row from satisfying the wait.
        const size_t accepted = calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED);
        login->Connect(nullptr, Ts());
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > accepted; }));
        const size_t before = calls.count(row.command);
        Inject(SessionManagerPeer::ConnectReply(Reply(row.command, row.status), "S1", kTs, "alice"));
        ASSERT_TRUE(PumpUntil([&] { return calls.count(row.command) > before; }));
        const KVConnectionEvent e = calls.last(row.command);
        EXPECT_EQ(kTs, e.info.tradingSystemId);
        EXPECT_EQ(0u, e.info.tradeControlFlags);
        KVATIConnectionFull* after = KVATILoginConnections::FindConnection(*login, kTs);
        ASSERT_EQ(row.kept, after != nullptr);
        if (after != nullptr) {
            EXPECT_EQ(KVATIConnection::offLine, after->GetState());
        }
    }
}

// The owner type places a session id relative to the connection's own: 1 for the same entity and
// user, 2 for another user of the entity, 3 for another entity and 0 for an empty id.
TEST_F(ConnectionTest, OwnerTypesFollowTheTradingSessionIds)
{
    peer.setConnectScript({Reply(24)});  // the connection's own id: entity 5, user 1
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    struct Row {
        KVATPTSSessionId id;
        unsigned int owner;
    };
    // The third row shares user number 1 with the connection but has entity 6, and must give 3:
    // user numbers only mean something within one entity.
    const Row rows[] = {{KVATPTSSessionId(5, 1, 0), 1},
                        {KVATPTSSessionId(5, 2, 0), 2},
                        {KVATPTSSessionId(6, 1, 0), 3},
                        {KVATPTSSessionId(), 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.owner, connection->GetOwnerType(row.id)) << row.id.AsString().c_str();
}

// Restore is called once on line, where it must do nothing, and once off line, where it must send
// a new Connect.
TEST_F(ConnectionTest, RestoreActsOnlyOffLineOrReconnecting)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    connection->Restore();
    InjectStatus(12);
    ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == KVATIConnection::offLine; }));
    // Still the first Connect alone. The count is read after the off-line status has been
    // dispatched, so a Connect sent by the earlier Restore had time to show.
    EXPECT_EQ(1u, peer.connectCount());
    connection->Restore();
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));
    EXPECT_EQ(2u, peer.connectCount());
    EXPECT_NE(std::string::npos, Topics().find("Attempting to restore connection to trading system"));
}

// The user-id cache of a trading system is shared by every login on it: an
// accepted connection of one login forgets the counterparties the others
// had mapped.
TEST_F(ConnectionTest, AcceptedConnectionEmptiesTheTradingSystemsSharedUserIdCache)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* bob = nullptr;
    {
        KVATIUserSession* first = LoggedIn("bob");
        ASSERT_NE(nullptr, first);
        first->Connect(nullptr, Ts());
        ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 1; }));
        bob = KVATILoginConnections::FindConnection(*first, kTs);
    }
    ASSERT_NE(nullptr, bob);
    KVATIUserIdCache& shared = manager->getUserIdCache(kTs);
    // Passing true adds the id when it is not yet mapped. Entity 9 is foreign to Bob's connection,
    // hence owner type 3 below.
    const unsigned int mapped = shared.getMappedId(KVATPTSSessionId(9, 1, 0), true);
    unsigned int owner = 0, bid = 0, ask = 0;
    bob->GetCounterpartyState(12, mapped, owner, bid, ask);
    EXPECT_EQ(3u, owner);

    KVATIUserSession* alice = LoggedIn("alice");
    ASSERT_NE(nullptr, alice);
    alice->Connect(nullptr, Ts());
    // The callback record is shared by both logins, so Alice's acceptance is the second one
    // counted.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));
    EXPECT_EQ(0u, shared.entries());
    // A number that has lost its mapping must be refused. Otherwise it could be read as whichever
    // counterparty is given that number next.
    try {
        bob->GetCounterpartyState(12, mapped, owner, bid, ask);
        FAIL() << "the mapping survived";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, e.GetError());
    }
}

// Builds one component of a give-up matrix image, with rows numbered from firstRow. Parts (1, 10),
// (11, 10) and (21, 5) together carry rows 1 to 25, and only the part built with `last` closes the
// image. A step of 0 gives an image without columns.
std::unique_ptr<KVATPMessage> MatrixPart(unsigned short firstRow, unsigned short rows, bool last,
                                         unsigned short step = 10)
{
    auto part = std::make_unique<KVATPGiveupMatrixMessage>(kTs, KVATPTSSessionId(5, 1, 0), 54, 1, 300, 30, 10, step);
    const char cells[3] = {'\x80', '\x80', '\x80'};
    for (unsigned short row = 0; row < rows; ++row)
        part->AddRow(static_cast<unsigned short>(firstRow + row), cells, sizeof cells);
    if (last)
        part->SetLastComponent();
    return part;
}

// The image is sent in three parts. The callback may hear of it only when the closing part has
// been dispatched, and then just once.
TEST_F(ConnectionTest, GiveupImageInPartsIsAnnouncedOnceAfterItsLastPart)
{
    // Flag 0x100 enables give-up on the connection; without it the matrix parts would be refused.
    peer.setConnectScript({Reply(24, 0, 0x100)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    Inject(MatrixPart(1, 10, false));
    Inject(MatrixPart(11, 10, false));
    // Absence cannot be waited for, so the queue is dispatched for a fixed 100 ms before the count
    // is read.
    PumpQuiet(100);
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::GIVEUP_MATRIX_RECEIVED));
    Inject(MatrixPart(21, 5, true));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::GIVEUP_MATRIX_RECEIVED) == 1; }));
    // 57 is the number of the matrix event, and its data is the 300 that MatrixPart puts into each
    // part.
    EXPECT_EQ(300u, calls.last(57).data);
    EXPECT_EQ("Giveup matrix initial image", calls.last(57).text);
    // Credit views can now be reset.
    EXPECT_EQ(0, PostCode(KVATPUserCommand::MODIFY_CREDIT_VIEW, nullptr));
}

// Two ways to end without a matrix: an image without columns is logged and dropped with no
// dispatch error, while a matrix for a connection without give-up makes the dispatch itself fail.
TEST_F(ConnectionTest, GiveupImageWithoutColumnsOrWithoutGiveupBuildsNoMatrix)
{
    peer.setConnectScript({Reply(24, 0, 0x100)});
    Open();
    ASSERT_NE(nullptr, Connected());
    Inject(MatrixPart(1, 2, true, 0));
    PumpQuiet(100);
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::GIVEUP_MATRIX_RECEIVED));
    EXPECT_NE(std::string::npos, Topics().find("Matrix will not be built"));
    std::string text;
    // As no matrix was built, resetting the credit view is still prohibited; after a complete
    // image the same post returns 0.
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, PostCode(KVATPUserCommand::MODIFY_CREDIT_VIEW, nullptr, &text));

    // A connection without give-up refuses the matrix.
    KVATIConnectionFull* connection = KVATILoginConnections::FindConnection(*login, kTs);
    // Checked before the flags are cleared, so that the refusal that follows can only come from
    // clearing them.
    ASSERT_TRUE(connection->GetTradingSessionInfo().IsGiveupEnabled());
    connection->SetTradeControlFlags(0, false);
    const size_t before = dispatchErrors.size();
    Inject(MatrixPart(1, 2, true));
    ASSERT_TRUE(PumpUntil([&] { return dispatchErrors.size() > before; }));
    EXPECT_EQ(KVATI_ERR_GIVEUP_NOT_ENABLED, dispatchErrors.back().GetError());
}

// The recovery's waits on a clock the test moves: after each attempt, the
// next one comes once the clock has moved the wait that attempt asks for.
TEST_F(ConnectionTest, RecoveryWaitsGrowByFiveSecondsEveryFiveAttemptsUpToSixtyFive)
{
    std::vector<KVPeerConnectReply> script{Reply(24)};
    for (int i = 0; i < 70; ++i)
        script.push_back(Reply(25, 3));
    script.push_back(Reply(24));
    peer.setConnectScript(script);
    KVATIReconnectTiming timing = KVATIReconnectTiming::Get();
    timing.retryIntervalMs = 5000;
    // A settling time of 7 ms cannot be mistaken for a retry wait, as those are multiples of 5000.
    timing.settleMs = 7;
    KVATIReconnectTiming::Set(timing);
    testClock = std::make_unique<KVTestEngineClock>();
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);

    InjectStatus(12);
    ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == KVATIConnection::offLine; }));
    InjectStatus(13);
    // Dispatches until a thread waits on the clock for `ms` from now.
    const auto waitingFor = [&](int64_t ms) {
        const int64_t deadline = testClock->NowMs() + ms;
        return PumpUntil([&] { return testClock->WaitForWaiterUntil(deadline, 0); });
    };
    // Integer division makes groups of five: attempts 1 to 5 wait 5000 ms, 6 to 10 wait 10000.
    // From attempt 61 on the factor is 12 + 1, so the wait stays at 65000 ms.
    const auto waitAfter = [](unsigned int attempt) -> int64_t {
        return (std::min((attempt - 1) / 5, 12u) + 1) * 5000;
    };
    for (unsigned int attempt = 1; attempt <= 71; ++attempt) {
        SCOPED_TRACE("after attempt " + std::to_string(attempt));
        // Until the attempt's refusal is dispatched the recovery waits again,
        // each time as long.
        do {
            ASSERT_TRUE(waitingFor(waitAfter(attempt)));
            ASSERT_EQ(attempt, connection->GetAttemptCount());
            // One more than the attempt number, because the peer also counts the original Connect.
            ASSERT_TRUE(PumpUntil([&] { return peer.connectCount() == attempt + 1; }));
            // Attempt 71 is accepted, so no further attempt will come. The clock is left alone
            // here and moved after the loop, once the acceptance has been dispatched.
            if (attempt == 71)
                break;
            testClock->Advance(waitAfter(attempt));
            // Moving the clock has two valid outcomes: the next attempt has begun, or the same
            // wait was started again because the refusal had not been dispatched yet. The loop
            // repeats in the second case.
            ASSERT_TRUE(PumpUntil([&] {
                return connection->GetAttemptCount() > attempt ||
                       testClock->WaitForWaiterUntil(testClock->NowMs() + waitAfter(attempt), 0);
            }));
        } while (connection->GetAttemptCount() == attempt);
    }
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));
    // The recovery still sits in the wait of attempt 71. Only when that has run out does it find
    // the line up and go on to its settling wait.
    testClock->Advance(waitAfter(71));
    ASSERT_TRUE(waitingFor(7)) << "the settling wait";
    testClock->Advance(7);
    ASSERT_TRUE(PumpUntil([&] { return !connection->IsReconnectActive(); }));

    EXPECT_EQ(KVATIConnection::onLine, connection->GetState());
    EXPECT_EQ(72u, peer.connectCount());
    // Rejections of a connection that had been accepted stay in the library.
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::CONNECTION_REJECTED));
    EXPECT_NE(std::string::npos, Topics().find("Closing recovery handler after [71] attempts"));
}

// The recovery is put into a first wait of 60 seconds on the real clock, then the connection is
// terminated. Finishing within one second shows that the drop wakes the waiting recovery instead
// of sitting out its wait.
TEST_F(ConnectionTest, DroppingAConnectionDuringRecoveryReturnsAtOnce)
{
    peer.setConnectScript({Reply(24)});
    KVATIReconnectTiming timing;
    timing.firstWaitMs = [] { return 60000u; };
    KVATIReconnectTiming::Set(timing);
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    InjectStatus(12);
    InjectStatus(13);
    ASSERT_TRUE(PumpUntil([&] { return connection->IsReconnectActive(); }));
    EXPECT_EQ(KVATIConnection::reconnecting, connection->GetState());

    Inject(SessionManagerPeer::ConnectReply(Reply(26, 5), "S1", kTs, "alice"));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_TERMINATED) > 0; }));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(nullptr, KVATILoginConnections::FindConnection(*login, kTs));
    EXPECT_LT(took, std::chrono::seconds(1));
}

// The first call comes while on line and must send nothing. The same call after status 12 must
// lead to a second Connect and a second acceptance.
TEST_F(ConnectionTest, ForceReconnectActsOnlyOffLine)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    connection->ForceReconnect();
    InjectStatus(12);
    ASSERT_TRUE(PumpUntil([&] { return connection->GetState() == KVATIConnection::offLine; }));
    EXPECT_EQ(1u, peer.connectCount());
    connection->ForceReconnect();
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));
    EXPECT_EQ(2u, peer.connectCount());
    EXPECT_NE(std::string::npos, Topics().find("Attempting to force reconnect for connection "));
}

// Here the session itself is cut, not just the trading system's line. The login has to be repeated
// before a Connect makes sense, so the recovery must hold back and the peer must see one Connect,
// not one from each side.
TEST_F(ConnectionTest, SessionRestoredHoldsRecoveryUntilTheLoginSendsItsConnect)
{
    peer.setConnectScript({Reply(24)});
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);
    const size_t logins = PeerCount(1);
    ASSERT_TRUE(peer.drop());
    // The longer limit leaves time for the session to be set up and logged in again before the
    // second acceptance.
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }, 10000));
    ASSERT_TRUE(PumpUntil([&] { return !connection->IsReconnectActive(); }));
    EXPECT_EQ(KVATIConnection::onLine, connection->GetState());
    // The gate must be open again at the end, or a later recovery would be held back with nobody
    // left to release it.
    EXPECT_FALSE(connection->IsGateClosed());
    // After the drop: the login first, then exactly one Connect.
    const std::vector<KVPeerMessage> all = peer.messages();
    // The list size stands for "no login seen yet". A Connect that came before the login would be
    // compared with that size, and the check would fail because its index is smaller.
    size_t loginAt = all.size();
    size_t connects = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // Connection 0 is the one from before the drop; its login and Connect are not part of the
        // check.
        if (all[i].connection == 0)
            continue;
        if (all[i].type == KVATPLoginMessage::MESSAGE_TYPE && loginAt == all.size())
            loginAt = i;
        if (all[i].type == KVATPConnectMessage::MESSAGE_TYPE) {
            ++connects;
            EXPECT_GT(i, loginAt);
        }
    }
    EXPECT_EQ(logins + 1, PeerCount(1));
    EXPECT_EQ(1u, connects);
    const std::vector<KVConnectionEvent> events = calls.events();
    std::vector<int> statuses;
    for (const auto& e : events)
        if (e.event == KVATPSystemCommand::STATUS)
            statuses.push_back(e.status);
    // The callback hears of the drop as 18 and then 19, with no further status from the recovery.
    EXPECT_EQ((std::vector<int>{18, 19}), statuses);
}

// Two threads take messages from one queue and dispatch them while the recovery runs beside them.
// The two refusals and the acceptance must still give exactly four Connects and one closed
// recovery.
TEST_F(ConnectionTest, RecoveryRunsWhileTwoThreadsDispatch)
{
    std::vector<KVPeerConnectReply> script{Reply(24), Reply(25, 3), Reply(25, 3), Reply(24)};
    peer.setConnectScript(script);
    Open();
    KVATIConnectionFull* connection = Connected();
    ASSERT_NE(nullptr, connection);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto pump = [&] {
        while (!stop) {
            KVATPMessage* message = nullptr;
            // The 10 ms limit lets each thread look at `stop` regularly even when the queue is
            // empty.
            if (inbound.waitRead(message, 10) != 0 || message == nullptr)
                continue;
            // The queue hands over a raw pointer that the reader must free; wrapping it first
            // frees it even when the dispatch throws.
            std::unique_ptr<KVATPMessage> owned(message);
            try {
                manager->InboundMessage(owned.get());
            } catch (const KVATUException&) {
                // An exception leaving a thread function would end the process, so it is counted
                // here and checked after the join.
                ++failures;
            }
        }
    };
    std::thread a(pump), b(pump);
    // The waits below end at this deadline without an ASSERT, which would return from the test
    // while both threads are still joinable and so terminate the process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The statuses one after the other: two threads may take them out of order.
    InjectStatus(12);
    while (connection->GetState() != KVATIConnection::offLine && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    InjectStatus(13);
    // The acceptance is reported before the recovery has closed, so both conditions are needed
    // before the threads may stop.
    while ((calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) < 2 || connection->IsReconnectActive()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    a.join();
    b.join();
    EXPECT_EQ(2u, calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED));
    EXPECT_FALSE(connection->IsReconnectActive());
    EXPECT_EQ(KVATIConnection::onLine, connection->GetState());
    EXPECT_EQ(4u, peer.connectCount());
    EXPECT_EQ(0, failures.load());
}

// Records the descriptors of order-road callbacks by value.
struct KVOrderSeen {
    unsigned int event;
    std::string instrument;
    int status;
};

// Adds what the posting tests share: a connection accepted with chosen trade control flags, and a
// view of the Posts that arrived at the peer.
class ConnectionPostTest : public ConnectionTest {
protected:
    // Returns null when the connection does not come up, so callers assert on the result before
    // posting.
    KVATIConnectionFull* OnLine(unsigned int flags)
    {
        peer.setConnectScript({Reply(24, 0, flags)});
        Open();
        return Connected();
    }
    size_t Posts() const { return PeerCount(7); }
    // The peer's nth Post (from 1).
    std::optional<KVPeerMessage> PostAt(size_t nth)
    {
        // Waits up to two seconds and returns an empty optional when fewer than `nth` Posts have
        // arrived.
        return peer.waitFor(SessionManagerPeer::OfType(KVATPPostMessage::MESSAGE_TYPE), 2000, nth);
    }
};

// Flag 0x1 forbids side 1 but leaves side 2 free. The bid must fail both ways, as an error to the
// caller and as a rejection event, and must not reach the peer.
TEST_F(ConnectionPostTest, RefusedMarketIsRejectedLocallyAndNothingIsSent)
{
    ASSERT_NE(nullptr, OnLine(0x1));
    KVATI_MARKET_DESC bid;
    std::memset(&bid, 0, sizeof bid);
    bid.instrument = "GB 5Y";
    bid.price = 99.5;
    bid.size = 5;
    bid.side = 1;
    std::string text;
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, PostCode(KVATPUserCommand::POST_MARKET, &bid, &text));
    EXPECT_EQ("Failed to create outbound message for command [1]: Cannot post market - action disabled", text);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::MARKET_REJECTED) > 0; }));
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, calls.last(5).status);
    // The callback gets the bare reason, while the caller's text has the failed command put in
    // front of it.
    EXPECT_EQ("Cannot post market - action disabled", calls.last(5).text);

    // Barrier: the offer that may go is the first Post the peer sees.
    KVATI_MARKET_DESC offer = bid;
    offer.side = 2;
    EXPECT_EQ(0, PostCode(KVATPUserCommand::POST_MARKET, &offer));
    auto first = PostAt(1);
    ASSERT_TRUE(first);
    EXPECT_EQ(1u, first->command);
    EXPECT_EQ("S1", first->text(0xFF04));
    EXPECT_EQ(kTs, first->number(0xFF09));
    // A Post of the refused bid that came late would still show up in these 50 ms and raise the
    // count to 2.
    PumpQuiet(50);
    EXPECT_EQ(1u, Posts());
}

// The peer sends no notification of its own. The test waits for the order to arrive there, then
// injects a notification built from the same order.
TEST_F(ConnectionPostTest, OrderComesBackAsItsNotification)
{
    // This reply is never sent; it only supplies the trading session id under which the connection
    // was accepted.
    const KVPeerConnectReply accepted = Reply(24);
    ASSERT_NE(nullptr, OnLine(0));
    KVATI_ORDER_DESC order = OrderSample();
    EXPECT_EQ(0, PostCode(KVATPUserCommand::SUBMIT_ORDER, &order));
    auto sent = PostAt(1);
    ASSERT_TRUE(sent);
    EXPECT_EQ(3u, sent->command);

    KVATI_CMD_STATUS_DESC queued{0, "Queued"};
    auto notify = std::make_unique<KVATPNotifyMessage>(10, &queued, kTs, &order);
    // The notification goes to the sessions listed in it, so the connection's own id must be added
    // for it to be delivered.
    notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    notify->AddTradingSession(accepted.tradingSessionId);
    Inject(std::move(notify));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::ORDER_QUEUED) > 0; }));
    EXPECT_EQ("Queued", calls.last(10).text);
}

// Five posts are refused before anything is sent, each with its own code. One connection serves
// them in turn, and a single check at the end shows that the peer received no Post.
TEST_F(ConnectionPostTest, RefusalsCarryTheirCodeAndText)
{
    ASSERT_NE(nullptr, OnLine(0));
    std::string text;

    KVATI_QUERY_DESC broker;
    std::memset(&broker, 0, sizeof broker);
    broker.queryType = 14;
    EXPECT_EQ(KVATI_ERR_MISSING_REQUEST_DATA, PostCode(KVATPUserCommand::QUERY, &broker, &text));
    EXPECT_EQ("Failed to create outbound message for command [5]: Not Specified", text);

    KVATI_QUERY_DESC lti;
    std::memset(&lti, 0, sizeof lti);
    lti.queryType = 12;
    // The caller and the callback learn different things here: the post returns
    // KVATI_ERR_NO_MEMORY, while the rejection event carries KVATI_ERR_NOT_SUPPORTED and the
    // readable reason.
    EXPECT_EQ(KVATI_ERR_NO_MEMORY, PostCode(KVATPUserCommand::QUERY, &lti, &text));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::QUERY_REJECTED));
    EXPECT_EQ(KVATI_ERR_NOT_SUPPORTED, calls.last(18).status);
    EXPECT_EQ("Query rejected - LTI Query is not supported", calls.last(18).text);

    KVATI_ORDER_DESC trade = OrderSample();
    trade.price = 0;
    trade.size = 0;
    trade.indicator = 0;
    trade.clientCheckoutFlags = 0x5;
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, PostCode(KVATPUserCommand::TRADE_REFUSE_REQUEST, &trade, &text));
    EXPECT_EQ("Failed to create outbound message for command [15]: No permission to submit request to refuse trade",
              text);
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::TRADE_REFUSE_REJECTED) > 0; }));

    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, PostCode(KVATPUserCommand::MODIFY_CREDIT_VIEW, nullptr, &text));
    EXPECT_EQ("Failed to create outbound message for command [10]: Action is prohibited", text);

    KVATI_MARKET_DESC nan;
    std::memset(&nan, 0, sizeof nan);
    nan.instrument = "GB 5Y";
    // NaN compares false with any bound, so a plain range check can let it through; it has to be
    // looked for explicitly.
    nan.price = std::nan("");
    nan.side = 1;
    EXPECT_EQ(KVATI_ERR_ILLEGAL_VALUE, PostCode(KVATPUserCommand::POST_MARKET, &nan, &text));
    EXPECT_NE(std::string::npos, Topics().find("Market contains an illegal value:"));

    PumpQuiet(50);
    EXPECT_EQ(0u, Posts());
}

// A notification with command 200 is addressed correctly and so reaches the connection, but it
// must end as a dispatch error without a callback under that number.
TEST_F(ConnectionPostTest, UnknownNotifyCommandFailsTheDispatch)
{
    const KVPeerConnectReply accepted = Reply(24);
    ASSERT_NE(nullptr, OnLine(0));
    KVATI_CMD_STATUS_DESC none{0, nullptr};
    auto notify = std::make_unique<KVATPNotifyMessage>(200, &none, kTs);
    notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    notify->AddTradingSession(accepted.tradingSessionId);
    const size_t before = dispatchErrors.size();
    Inject(std::move(notify));
    ASSERT_TRUE(PumpUntil([&] { return dispatchErrors.size() > before; }));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, dispatchErrors.back().GetError());
    EXPECT_EQ(0u, calls.count(200));
}

}  // namespace
