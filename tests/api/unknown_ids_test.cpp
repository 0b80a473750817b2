// Label: slow
// Messages and requests that name a trading system, a trading session, a
// connection or a user the library does not hold, through the exported
// functions against the loopback session manager: each is answered with its
// error or handled without one, and the process goes on. The test runs in a
// process of its own, with its logs in a temporary directory and the
// engine's waits shortened.

#include "api/ombx_api.h"

#include "protocol/core/command_ids.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_details_message.h"
#include "protocol/session/user_status_message.h"
#include "protocol/session/user_trace_route_message.h"
#include "protocol/trading/giveup_matrix_message.h"
#include "protocol/trading/notify_message.h"
#include "protocol/trading/register_message.h"
#include "support/api_process_test_support.h"
#include "support/callback_recorder.h"
#include "support/order_samples.h"
#include "support/session_manager_peer.h"
#include "utilities/errors/error_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Peer = SessionManagerPeer;

// This is the one trading system the peer offers. The ids 99 and 999 below belong to nothing here
// and are also spelled out in expected error texts such as "trading system 99 " and "session 999
// not found", so a change to a constant needs the same change in those texts.
constexpr unsigned int kTs = 1;
constexpr unsigned int kUnknownTs = 99;
constexpr unsigned int kUnknownConnection = 999;

// The trading systems of every trading-system status (callback 29 with a
// login record) the system callback recorded.
struct TradingSystemStatus {
    int code;
    unsigned int tradingSystem;
    std::string description;  // "<null>" for a null description
};

// Flattens the recorded status events into one entry per trading system, in order of arrival. A
// single status 12 that names systems 1 and 99 therefore gives two entries, and a status 13 for 99
// adds a third. The ids and the descriptions are parallel lists of the event, read with the same
// index.
std::vector<TradingSystemStatus> TradingSystemStatuses(const KVEventRecorder& system)
{
    std::vector<TradingSystemStatus> statuses;
    for (const KVRecordedEvent& e : system.events())
        if (e.event == KVATPSystemCommand::STATUS && (e.status == 12 || e.status == 13))
            for (size_t i = 0; i < e.tradingSystems.size(); ++i)
                statuses.push_back({e.status, e.tradingSystems[i], e.tradingSystemDescriptions[i]});
    return statuses;
}

using UnknownIds = KVApiSessionTest;

// Builds a status reply that names one or more trading systems. The list must not be empty,
// because its first element is read without a check.
std::unique_ptr<KVATPMessage> Status(int code, std::initializer_list<unsigned int> systems)
{
    // The first system goes in through the constructor and the loop adds the rest, so {1, 99} runs
    // the loop once, for 99. No description is put in, so one that shows up in a recorded event
    // was not taken from this message.
    auto reply = std::make_unique<KVATPSystemReplyMessage>(29, KVATPStatusInfo(code, "status"), *systems.begin());
    for (auto it = systems.begin() + 1; it != systems.end(); ++it) {
        KVATPTradingSystemDetails details;
        details.tradingSystemId = *it;
        reply->AddTradingSystem(details);
    }
    // Code 35 is the sub-system status of the table below, so it alone names a sub-system as well.
    // TradingSystemStatuses leaves this code out, and the row that uses it adds nothing to the
    // final count.
    if (code == 35)
        reply->AddTradingSubSystem(4);
    return reply;
}

// Builds a notify about a sample order for one trading session. The trading system and the session
// are separate arguments so that a row can make either of them unknown while the other stays
// valid.
std::unique_ptr<KVATPMessage> Notify(unsigned int ts, const KVATPTSSessionId& to)
{
    KVATI_ORDER_DESC order = OrderSample();
    // The cast is there because the description member takes a non-const pointer and a string
    // literal is const.
    KVATI_CMD_STATUS_DESC queued{0, const_cast<char*>("Order queued")};
    auto notify = std::make_unique<KVATPNotifyMessage>(10, &queued, ts, &order);
    // The notify is addressed by its list of trading sessions. A caller may append further
    // sessions to the list, as the partial delivery test does.
    notify->SetDestinationFlag(KVATPNotifyMessage::USER_LIST);
    notify->AddTradingSession(to);
    return notify;
}

// Builds the reply that authenticates a trader under a broker. The session is S1 in both uses, so
// the broker decides whether a login is found, and the trader is looked for only after that: "zed"
// fails at the login, "ann" with "tom" fails at the trader.
std::unique_ptr<KVATPMessage> TraderAuthenticated(const char* broker, const char* trader)
{
    auto reply = std::make_unique<KVATPSystemReplyMessage>(154, nullptr, trader, "S1", "", 0);
    reply->SetBrokerName(broker);
    return reply;
}

}  // namespace

// One login, ann, and one connection, S1 on trading system 1, are set up first, and all the rows
// then run against that same state. A row that upset the login or the connection would show up in
// the rows after it, so new rows should leave both in place.
TEST_F(UnknownIds, EachUnknownIdIsRefusedOrIgnoredWithoutHarm)
{
    Peer peer;
    KVATPTradingSystemDetails rates;
    rates.tradingSystemId = kTs;
    rates.description = "Rates";
    // The peer has to know its trading systems before the login. The description "Rates" reaches
    // the library only this way, and the check on the statuses at the end depends on it.
    peer.setTradingSystems({rates});
    KVPeerConnectReply accepted;
    // This is the reply the peer gives to the connect request. Its trading session id is read
    // again below as the id that the library does hold.
    peer.setAcceptingTradingSystem(accepted);
    ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
    KVEventRecorder system;
    KVEventRecorder trading;
    ASSERT_EQ(0, KVATILogin("ann", "secret", 0, &KVEventRecorder::Callback, &system, nullptr));
    // A zero from the login call does not yet mean that the login is accepted. The connect below
    // needs an accepted login, so messages are pumped until status 1 has been recorded.
    ASSERT_TRUE(pumpUntil([&] { return system.has(1); }));
    ASSERT_EQ(0, KVATIConnect("S1", "secret", kTs, 0, &KVEventRecorder::ConnectionCallback, &trading, nullptr));
    // The connection is in place once the accepted event carries a connection id other than zero.
    // Without this wait, rows that use the known trading session could fail for want of a
    // connection and not because of the unknown id.
    ASSERT_TRUE(pumpUntil([&] { return trading.last(KVATPSystemCommand::CONNECTION_ACCEPTED).connectionId != 0; }));

    const KVATPTSSessionId known = accepted.tradingSessionId;
    const KVATPTSSessionId unknown(5, 9, 0);
    // A message from the server, dispatched by one message call.
    auto received = [&](std::function<std::unique_ptr<KVATPMessage>()> build) {
        // The inner function copies the builder, since the parameter is gone once the outer one
        // returns, but refers to the peer, which outlives the table. The message is built when the
        // row runs, not when the table is filled.
        return [&peer, build] {
            peer.inject(build());
            // The code of this call is the row's result, so an error met while dispatching the
            // injected message is compared directly with the expected code.
            return KVATIWaitMessage(5000);
        };
    };
    KVATI_ORDER_DESC order = OrderSample();
    KVATI_FIELD_DESC field;
    // A zeroed field is enough for the decode row, because the expected error concerns the
    // connection and not the field's content.
    std::memset(&field, 0, sizeof field);
    void* decoded = nullptr;
    // A row holds a name for the trace, the action, the code it must return and, where it matters,
    // how the error text begins. Only the start is compared, so texts that go on with a
    // description of the message can be listed without it.
    struct Row {
        const char* what;
        std::function<int()> act;
        int code;
        const char* error;  // the start of the last error's text; null: not looked at
    } rows[] = {
        // Trading systems.
        {"trading system offline", received([] {
             // A known and an unknown system share one message, which shows that the unknown one
             // does not stop the known one from being reported. These two become the first two
             // entries checked after the loop.
             return Status(12, {kTs, kUnknownTs});
         }),
         0, nullptr},
        {"trading system online", received([] { return Status(13, {kUnknownTs}); }), 0, nullptr},
        {"trading sub-system offline", received([] { return Status(35, {kUnknownTs}); }), 0, nullptr},
        {"connect reply", received([] { return Peer::ConnectReply(KVPeerConnectReply(), "S1", kUnknownTs, "ann"); }),
         KVATI_ERR_NO_TS_CONNECTION, "Cannot find trading system connection - session S1 trading system 99 "},
        {"notify", received([&] { return Notify(kUnknownTs, known); }), KVATI_ERR_NO_TS_CONNECTION,
         "Cannot find trading system connection"},
        {"user trace route",
         received([&] { return std::make_unique<KVATPUserTraceRouteMessage>(known, kUnknownTs, "S1", 1); }),
         KVATI_ERR_NO_TS_CONNECTION, "Ignoring User Trace Route reply for sessionS1 - trading system connection "},
        // Trading sessions.
        {"notify to another trading session", received([&] { return Notify(kTs, unknown); }),
         KVATI_ERR_NO_TS_CONNECTION, "Cannot find trading system connection"},
        {"text for another trading session",
         received([&] { return std::make_unique<KVATPTextMessage>("S1", kUnknownTs, unknown, "TAG", "hello"); }),
         KVATI_ERR_NO_TS_CONNECTION, "Ignoring text message for session S1 - trading system connection "},
        {"give-up matrix of another trading session",
         received([&] { return std::make_unique<KVATPGiveupMatrixMessage>(kTs, unknown, 1, 1, 0xFF09, 10, 0, 1); }), 0,
         nullptr},
        // Connections.
        {"post", [&] { return KVATIPostMessage("S1", kUnknownConnection, KVATPUserCommand::SUBMIT_ORDER, &order, 0); },
         KVATI_ERR_NO_TS_CONNECTION, "Cannot post command 3 trading system session 999 not found"},
        {"disconnect", [] { return KVATIDisconnect("S1", kUnknownConnection, 0); }, KVATI_ERR_NO_TS_CONNECTION,
         "Cannot close trading system connection - session 999 not found"},
        {"decode", [&] { return KVATIDecodeField("S1", kUnknownConnection, &field, &decoded); },
         KVATI_ERR_NO_TS_CONNECTION, "Connection does not exist for trading system session id [999]"},
        {"trading-session info",
         [] {
             // This call returns a record instead of a code. Joining the three ids with a bitwise
             // or gives 0 only if all of them are 0; a record with just trading system 1 filled in
             // would give 1 and fail the row.
             const KVATI_TS_SESSION_INFO_DESC info = KVATIGetTSSessionInfo("S1", kUnknownConnection);
             return static_cast<int>(info.sessionId | info.legacySessionId | info.tradingSystemId);
         },
         0, nullptr},
        // Users.
        {"login accepted",
         received([] { return std::make_unique<KVATPSystemReplyMessage>(1, nullptr, "zed", "S9", "", 0); }),
         KVATI_ERR_NO_SUCH_LOGIN, "Ignoring system reply for session S9 (cannot identify login)"},
        {"trader authenticated by another broker", received([] { return TraderAuthenticated("zed", "tom"); }),
         KVATI_ERR_NO_SUCH_LOGIN, "Ignoring system reply for session S1 (cannot identify login)"},
        {"trader authenticated for another trader", received([] { return TraderAuthenticated("ann", "tom"); }),
         KVATI_ERR_NO_SUCH_LOGIN, "Cannot find trader user tom for broker ann"},
        {"event", received([] {
             KVEventServiceMessage::Event event(KVEventServiceMessage::INFORMATION, "zed", "host", "app", "data");
             return std::make_unique<KVEventServiceMessage>(event);
         }),
         KVATI_ERR_NO_SUCH_LOGIN, "Ignoring event for user zed (cannot identify login)"},
        {"user details", received([] {
             return std::make_unique<KVATPUserDetailsMessage>(78, "zed", "S9", KVATPRoutableMessage::AM_NOTIFY);
         }),
         KVATI_ERR_NO_SUCH_LOGIN, "Cannot find user for "},
        {"register broker reply for another trader", received([&] {
             // The trading session and the trading system are the known ones and only the trader
             // differs, so the message can be matched to the connection and still concerns someone
             // else. It is expected to pass without an error.
             return std::make_unique<KVATPRegisterBrokerMessage>(101, "S1", known, kTs, KVATPStatusInfo(),
                                                                 KVATPUserInfo(1, KVATUString("tom"), KVATUString(),
                                                                               KVATUString(), 0, 0, 0, KVATUString(),
                                                                               KVATUString(), 0, 0, 0));
         }),
         0, nullptr},
        {"user status of another user",
         received([&] { return std::make_unique<KVATPUserStatusMessage>("tom", "S1", known, kTs); }), 0, nullptr},
    };
    // The expectations do not end the test, so a failing row is reported under its name and the
    // remaining rows still run.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.code, row.act());
        if (row.error != nullptr) {
            // A reverse search that starts at position 0 can match only there, so the result is 0
            // when the text begins with the expected part and npos otherwise. The action has
            // already run in the statement above, so the last error belongs to this row.
            EXPECT_EQ(0u, std::string(KVATIGetLastError()).rfind(row.error, 0)) << KVATIGetLastError();
        }
    }

    // A trading system the login was not given has no description.
    const std::vector<TradingSystemStatus> statuses = TradingSystemStatuses(system);
    // Two entries come from the offline row and one from the online row. The count is asserted
    // because the lines below index the list without checking again.
    ASSERT_EQ(3u, statuses.size());
    EXPECT_EQ(kTs, statuses[0].tradingSystem);
    EXPECT_EQ("Rates", statuses[0].description);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(kUnknownTs, statuses[i].tradingSystem);
        EXPECT_EQ("<null>", statuses[i].description);
    }
}

// A notify that reaches no connection, or only some of the connections it
// names, is described in the error's text as the library received it.
TEST_F(UnknownIds, ANotifyNotDeliveredIsDescribedInTheError)
{
    Peer peer;
    KVATPTradingSystemDetails rates;
    rates.tradingSystemId = kTs;
    rates.description = "Rates";
    // The set-up is that of the first test: one trading system, one login and one accepted
    // connection. The second half of this test needs that connection as the recipient that can be
    // reached.
    peer.setTradingSystems({rates});
    KVPeerConnectReply accepted;
    peer.setAcceptingTradingSystem(accepted);
    ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
    KVEventRecorder system;
    KVEventRecorder trading;
    ASSERT_EQ(0, KVATILogin("ann", "secret", 0, &KVEventRecorder::Callback, &system, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return system.has(1); }));
    ASSERT_EQ(0, KVATIConnect("S1", "secret", kTs, 0, &KVEventRecorder::ConnectionCallback, &trading, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return trading.last(KVATPSystemCommand::CONNECTION_ACCEPTED).connectionId != 0; }));
    const KVATPTSSessionId unknown(5, 9, 0);

    // The description of a notify as the peer sends it with its sequence number.
    auto received = [](std::unique_ptr<KVATPMessage> sent, unsigned int seqno) {
        // The sequence number that the peer gave the injected message is set on this copy before
        // its bytes are taken, so that both descriptions are made from the same content.
        sent->SetSeqno(seqno);
        const char* bytes = sent->GetBuffer();
        const int header = KVATPMessage::GetHeaderSize();
        // The inbound message is created from the header alone. The body is then copied into its
        // data area, with the size taken from the inbound message, and only after that can
        // BuildInbound decode it. The source bytes belong to the sent message, which stays alive
        // until the function returns.
        std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(bytes, header));
        std::memcpy(in->GetData(), bytes + header, static_cast<size_t>(in->GetDataSize()));
        KVATPMessage::BuildInbound(in.get());
        return std::string(in->Describe(KVATUMessage::Level2).c_str());
    };

    // The injected message is handed over to the peer, so the expected text is made from a second
    // one built with the same arguments.
    const unsigned int lost = peer.inject(Notify(kTs, unknown));
    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, KVATIWaitMessage(5000));
    // The two spaces before the bracket are part of the expected text, and the whole text is
    // compared here, not just its start.
    EXPECT_EQ("Cannot find trading system connection  [" + received(Notify(kTs, unknown), lost) + "]",
              KVATIGetLastError());

    auto both = [&] {
        auto notify = Notify(kTs, accepted.tradingSessionId);
        // The helper returns the base type, but what it makes is a notify message, so the cast
        // down is valid. The list now holds the known session first and the unknown one second.
        static_cast<KVATPNotifyMessage&>(*notify).AddTradingSession(unknown);
        return notify;
    };
    const unsigned int half = peer.inject(both());
    // Delivery to one of two sessions counts as success for the caller. The shortfall is therefore
    // looked for in the error log and not in the return code.
    EXPECT_EQ(0, KVATIWaitMessage(5000));
    std::ifstream in(fileStartingWith("OMBX_log"));
    std::stringstream log;
    log << in.rdbuf();
    // The log holds other lines as well, so the message is searched for anywhere in it. One
    // session of the two was reached, which gives "1 of 2".
    EXPECT_NE(std::string::npos,
              log.str().find("All trading system connections could not be found [Successfully delivered 1 of 2] [" +
                             received(both(), half) + "]"))
        << log.str();
}

// A routable message for a user the library does not hold is described in the
// error's text as the library received it.
TEST_F(UnknownIds, ARoutableMessageForAnUnknownUserIsDescribedInTheError)
{
    // No trading system is set up, because the message is addressed to a user and the login alone
    // decides whether that user is known.
    Peer peer;
    ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr));
    KVEventRecorder system;
    ASSERT_EQ(0, KVATILogin("ann", "secret", 0, &KVEventRecorder::Callback, &system, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return system.has(1); }));

    // Used twice with the same content: one message is given away to the peer, the other serves to
    // work out the expected description.
    auto details = [] {
        return std::make_unique<KVATPUserDetailsMessage>(78, "zed", "S9", KVATPRoutableMessage::AM_NOTIFY);
    };
    const unsigned int seqno = peer.inject(details());
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATIWaitMessage(5000));

    // The second message goes through the same steps as in the notify test: number, bytes, header,
    // body, decoding. Describing it straight after construction would not show what the library
    // saw on receipt.
    std::unique_ptr<KVATPMessage> sent = details();
    sent->SetSeqno(seqno);
    const char* bytes = sent->GetBuffer();
    const int header = KVATPMessage::GetHeaderSize();
    std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(bytes, header));
    std::memcpy(in->GetData(), bytes + header, static_cast<size_t>(in->GetDataSize()));
    KVATPMessage::BuildInbound(in.get());
    const std::string described = in->Describe(KVATUMessage::Level2).c_str();
    // Makes sure that the description really names the user. Without this, the comparison below
    // would also hold if both descriptions had lost the name.
    EXPECT_NE(std::string::npos, described.find("zed")) << described;
    EXPECT_EQ("Cannot find user for  [" + described + "]", std::string(KVATIGetLastError()));
}
