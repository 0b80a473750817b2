// A broker's traders carried over its full connection, against the loopback
// session manager: registration on and off line, requests wrapped in
// observer messages, replies routed to the trader they concern, user status,
// detaching, and the broker's own traffic (legal-entity names, waterfall
// names, subscribed users).

#include "connections/core/connection_full.h"
#include "connections/core/connection_light.h"

#include "engine/caches/participant_list_info.h"
#include "engine/logins/user_session.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/connect_reply_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/user_records.h"
#include "protocol/session/user_status_message.h"
#include "protocol/trading/broker_message.h"
#include "protocol/trading/observer_message.h"
#include "protocol/trading/post_message.h"
#include "protocol/trading/register_message.h"
#include "protocol/trading/waterfall_message.h"
#include "support/connection_test_support.h"
#include "support/order_samples.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The two sessions differ in their second number alone, so a message addressed to the trader
// instead of the broker shows up in the route checks.
const KVATPTSSessionId kBrokerSession{5, 1, 0};
const KVATPTSSessionId kTraderSession{5, 2, 0};
constexpr unsigned int kBrokerFlags = 0x80000;  // BROKER_OMBRIX_ENABLED

// What the peer decoded of a Register Broker or Observer request.
struct KVBrokerRequestSeen {
    unsigned short type = 0;
    unsigned int command = 0;
    unsigned int userStatus = 0;
    std::string trader;
    std::string traderPassword;
    std::string broker;
    // Session addresses the request carried, in the order they were packed.
    std::vector<KVATPTSSessionId> routes;
    // The payload fields keep their zero or empty values for registrations and for observer
    // messages without a payload.
    unsigned short payloadType = 0;
    unsigned int payloadCommand = 0;
    std::string payloadInstrument;
};

class BrokerTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // A trader's register-broker reply (42) carries connect information.
        traderCalls.copyData = [](KVConnectionEvent& e, void* data) {
            // The constant is named for an instrument query, but its number, 42, is also the reply
            // to a trader's registration, and there the data points at connect information.
            if (e.event == KVATPSystemCommand::INSTRUMENT_QUERY_COMPLETE)
                KVConnectionRecorder::CopyConnectInfo(e, data);
        };
        // The login reply gives the user type 4, the same type BrokerOnLine logs in with, and
        // lists trader1, the trader that the tests attach.
        peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, LoginAnswer([](KVATPUserIdInfo& user) { user.userType(4); },
                                                                    [](KVATPSystemReplyMessage& reply) {
                                                                        KVTValSlist<KVATUString> traders;
                                                                        traders.append(KVATUString("trader1"));
                                                                        reply.AddTraderList(traders);
                                                                        reply.SetInternalPermissioning(0x1);
                                                                    }));
        // The subscribable users: sub1 visible, sub2 excluded.
        peer.setAnswer(KVATPQuerySubscribeUserMessage::MESSAGE_TYPE, [](const KVPeerMessage&, KVATPMessage&) {
            KVTValSlist<KVATPUserInfo> users;
            users.append(KVATPUserInfo(KVATUString("sub1"), 0));
            KVATPUserInfo excluded(KVATUString("sub2"), 0);
            excluded.setUserRelationshipType(3);
            users.append(excluded);
            SessionManagerPeer::Messages out;
            out.push_back(std::make_unique<KVATPQuerySubscribeUserMessage>(192, "broker", "S1", users));
            return out;
        });
        // Serves both request types. It notes what the peer decoded and sends nothing back, so
        // each test injects the trader's replies itself, at the moment and in the order it needs.
        auto capture = [this](const KVPeerMessage&, KVATPMessage& decoded) {
            KVBrokerRequestSeen seen;
            seen.type = decoded.GetType();
            if (auto* routable = dynamic_cast<KVATPRoutableMessage*>(&decoded))
                for (unsigned int i = 0; i < routable->GetNumDestinations(); ++i)
                    seen.routes.push_back(routable->GetTsSessionId(i));
            if (auto* reg = dynamic_cast<KVATPRegisterBrokerMessage*>(&decoded)) {
                seen.command = reg->GetCmd();
                seen.userStatus = reg->GetTraderInfo().getUserStatus();
                seen.trader = reg->GetTraderInfo().getUserName().c_str();
                seen.traderPassword = reg->GetTraderInfo().getPassword().c_str();
                seen.broker = reg->GetBrokerUsername() != nullptr ? reg->GetBrokerUsername() : "";
            } else if (auto* observer = dynamic_cast<KVATPObserverMessage*>(&decoded)) {
                seen.command = observer->GetCmd();
                // An observer message may come without a payload, so the pointer is checked before
                // its type and command are read.
                if (KVATPMessage* payload = observer->GetPayloadMessage()) {
                    seen.payloadType = payload->GetType();
                    seen.payloadCommand = payload->GetCmd();
                    if (auto* post = dynamic_cast<KVATPPostMessage*>(payload))
                        if (const KVATI_ORDER_DESC* order = post->GetOrder())
                            seen.payloadInstrument = order->instrument != nullptr ? order->instrument : "";
                }
            }
            // Seen reads the list from the test's side while requests arrive, so both take this
            // lock.
            std::lock_guard<std::mutex> guard(m_seenMutex);
            m_seen.push_back(seen);
            return SessionManagerPeer::Messages();
        };
        peer.setAnswer(KVATPRegisterBrokerMessage::MESSAGE_TYPE, capture);
        peer.setAnswer(KVATPObserverMessage::MESSAGE_TYPE, capture);
    }

    // The broker logged in and its connection to kTs accepted.
    KVATIConnectionFull* BrokerOnLine()
    {
        // The flag in this reply is what lets the connection build its map of legal-entity names.
        // With flags 0 the same broker messages leave that map null, as a later test checks.
        peer.setConnectScript({Reply(24, 0, kBrokerFlags)});
        Open();
        login = LoggedIn("broker", 4);
        if (login == nullptr)
            return nullptr;
        login->Connect(nullptr, Ts());
        EXPECT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 0; }));
        // Reached even when the wait above timed out, so tests check the pointer before they go
        // on.
        return KVATILoginConnections::FindConnection(*login, kTs);
    }
    // Uses the same callback function as the broker's connection but another recorder. That is how
    // the tests tell whether an event went to the trader or to the broker.
    KVATITradingSessionInfo TraderTs()
    {
        KVATI_TRADE_SETTINGS_DESC settings{0, 0};
        return KVATITradingSessionInfo(kTs, 0, settings, &KVConnectionRecorder::Callback, &traderCalls);
    }
    // Looks the trader up afresh on each call, because detaching deletes it and a stored pointer
    // would dangle. The result is null without a login, without the broker's connection or without
    // the trader.
    KVATIConnectionLight* Trader() const
    {
        KVATIConnectionFull* full = login != nullptr ? KVATILoginConnections::FindConnection(*login, kTs) : nullptr;
        return full != nullptr ? full->FindTrader("trader1") : nullptr;
    }
    // An observer message to the broker's connection carrying `payload`.
    static std::unique_ptr<KVATPMessage> Observed(KVATPMessage& payload, unsigned int command = 24)
    {
        // The route is the broker's session even though the payload concerns the trader: the
        // broker's connection receives the wrapper and then finds the trader from what is inside.
        // The payload is passed by address, and the tests keep it alive until their wait is over.
        return std::make_unique<KVATPObserverMessage>(command, "S1", kBrokerSession, kTs, &payload,
                                                      KVATPRoutableMessage::TS_NOTIFY,
                                                      KVATPObserverMessage::MESSAGE_TYPE);
    }
    static std::unique_ptr<KVATPMessage> TraderReply(unsigned int command, const char* user = "trader1",
                                                     const KVATPTSSessionId& session = kTraderSession)
    {
        // A rejection, 25, carries status 9; other commands report success with 0. The user and
        // session can be replaced to build a reply that matches no hosted trader.
        KVPeerConnectReply reply = Reply(command, command == 25 ? 9 : 0);
        reply.tradingSessionId = session;
        return SessionManagerPeer::ConnectReply(reply, "S1", kTs, user);
    }
    static std::unique_ptr<KVATPMessage> BrokerMessage(unsigned int command, const KVATI_LE_INFO_DESC& entity)
    {
        auto message = std::make_unique<KVATPBrokerMessage>(command, entity, kTs);
        // Routed by the broker's session, like the observer messages above.
        message->AddRoute(kBrokerSession);
        return message;
    }
    // The trader attached and its registration accepted.
    KVATIConnectionLight* TraderOnLine()
    {
        // The broker must be on line already, since otherwise the registration is put off.
        // Attaching creates the trader off line, and the injected reply 24 then brings it on line.
        login->AttachBroker("trader1", TraderTs());
        auto reply = TraderReply(24);
        Inject(Observed(*reply));
        EXPECT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 0; }));
        return Trader();
    }
    // The nth request of the type the peer decoded (from 1), waiting for it.
    std::optional<KVBrokerRequestSeen> Seen(unsigned short type, size_t nth = 1)
    {
        // The peer records a message before it answers: wait for the answer too.
        if (!peer.waitFor(SessionManagerPeer::OfType(type), 2000, nth))
            return std::nullopt;
        // Polls for up to 2000 rounds of 1 ms. Each round counts again from the start of the list,
        // and n rises for the wanted type alone: with nth 2 the search passes the registration,
        // 42, and returns the later 43.
        for (int i = 0; i < 2000; ++i) {
            {
                // The guard ends with this block, so the sleep below does not hold the lock that
                // the peer's handler needs to add the request being waited for.
                std::lock_guard<std::mutex> guard(m_seenMutex);
                size_t n = 0;
                for (const KVBrokerRequestSeen& s : m_seen)
                    if (s.type == type && ++n == nth)
                        return s;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    KVConnectionRecorder traderCalls;

private:
    std::mutex m_seenMutex;
    std::vector<KVBrokerRequestSeen> m_seen;
};

TEST_F(BrokerTest, AttachingWhileTheBrokerIsOffLineRegistersOnceItIsAccepted)
{
    // With an empty script the connect request stays unanswered, which keeps the broker off line
    // until the test injects the acceptance.
    peer.setConnectScript({});
    Open();
    login = LoggedIn("broker", 4);
    ASSERT_NE(nullptr, login);
    login->Connect(nullptr, Ts());
    // The request has to be out before the trader is attached, so the test covers a broker that is
    // still connecting and not one that has yet to begin.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPConnectMessage::MESSAGE_TYPE), 2000));
    login->AttachBroker("trader1", TraderTs());
    // Attaching succeeds although registering does not: the trader is kept and waits, and the
    // failure shows up as a logged topic, not as an exception.
    ASSERT_NE(nullptr, Trader());
    EXPECT_NE(std::string::npos,
              Topics().find("Trader [trader1] Broker [broker] TS [7] Registering broker for trading system failed "
                            "as primary login is not connected to this trading system"));

    Inject(SessionManagerPeer::ConnectReply(Reply(24, 0, kBrokerFlags), "S1", kTs, "broker"));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 0; }));
    auto registered = Seen(KVATPRegisterBrokerMessage::MESSAGE_TYPE);
    ASSERT_TRUE(registered);
    EXPECT_EQ(42u, registered->command);
    // Status 1 goes with a registration, command 42. The detach test finds status 0 with 43.
    EXPECT_EQ(1u, registered->userStatus);
    EXPECT_EQ("trader1", registered->trader);
    // The trader's password goes out empty; the broker's name accompanies the request instead.
    EXPECT_EQ("", registered->traderPassword);
    EXPECT_EQ("broker", registered->broker);
    // Sending the registration does not put the trader on line. That takes its own connect reply,
    // which this test does not send.
    EXPECT_EQ(KVATIConnectionLight::offLine, Trader()->GetState());
    // Nothing went out while the broker was off line: the registration of
    // the accepted connection is the only one.
    PumpQuiet(50);
    EXPECT_EQ(1u, PeerCount(KVATPRegisterBrokerMessage::MESSAGE_TYPE));
}

TEST_F(BrokerTest, TraderRegistersPostsThroughTheBrokerAndDetaches)
{
    ASSERT_NE(nullptr, BrokerOnLine());
    login->AttachBroker("trader1", TraderTs());
    auto registered = Seen(KVATPRegisterBrokerMessage::MESSAGE_TYPE);
    ASSERT_TRUE(registered);
    EXPECT_EQ(42u, registered->command);
    auto peerRegistration = peer.waitFor(SessionManagerPeer::OfType(KVATPRegisterBrokerMessage::MESSAGE_TYPE), 100);
    ASSERT_TRUE(peerRegistration);
    // Reads the recorded message by field tag, independent of the decoded copy: 0xFF04 holds the
    // login's session id and 0xFF09 the trading system.
    EXPECT_EQ("S1", peerRegistration->text(0xFF04));
    EXPECT_EQ(kTs, peerRegistration->number(0xFF09));
    // The trader has no session of its own yet, so the request can be addressed by the broker's
    // alone.
    ASSERT_EQ(1u, registered->routes.size());
    EXPECT_EQ(kBrokerSession, registered->routes[0]);

    // The trader's connect reply, wrapped, reaches the trader by its name.
    auto reply = TraderReply(24);
    Inject(Observed(*reply));
    ASSERT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 0; }));
    KVATIConnectionLight* trader = Trader();
    ASSERT_NE(nullptr, trader);
    EXPECT_TRUE(trader->IsOnline());
    // The application is told the trader's connection id, not the broker's. It needs that id to
    // post as the trader.
    EXPECT_EQ(trader->GetId(), traderCalls.last(24).info.connectionId);
    // The session comes from the injected reply, 5, 2, 0, and is separate from the broker's 5, 1,
    // 0.
    EXPECT_EQ(kTraderSession, trader->GetSessionId());
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED));  // the broker's own callback saw nothing more

    // A request of the trader leaves wrapped, addressed with the broker's session.
    KVATI_ORDER_DESC order = OrderSample();
    // The connection id selects the sender: the trader's id makes the order travel through the
    // broker. Command 3 must then appear on the wrapper and on the payload alike.
    login->Post(trader->GetId(), 3, &order, 0);
    auto wrapped = Seen(KVATPObserverMessage::MESSAGE_TYPE);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(3u, wrapped->command);
    ASSERT_EQ(1u, wrapped->routes.size());
    EXPECT_EQ(kBrokerSession, wrapped->routes[0]);
    EXPECT_EQ(KVATPPostMessage::MESSAGE_TYPE, wrapped->payloadType);
    EXPECT_EQ(3u, wrapped->payloadCommand);
    EXPECT_EQ("GB 5Y", wrapped->payloadInstrument);
    // No bare post message reached the peer, so the order was not sent a second time outside its
    // wrapper.
    EXPECT_EQ(0u, PeerCount(KVATPPostMessage::MESSAGE_TYPE));

    // Detaching unregisters and deletes the trader.
    login->DetachBroker("trader1", kTs, 0);
    EXPECT_EQ(nullptr, Trader());
    // The second message of this type is the unregistration; the first was the registration
    // checked above.
    auto unregistered = Seen(KVATPRegisterBrokerMessage::MESSAGE_TYPE, 2);
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(43u, unregistered->command);
    EXPECT_EQ(0u, unregistered->userStatus);
    EXPECT_EQ("trader1", unregistered->trader);
    // Now that the trader has a session, the log prefix goes on after TS [7]. In the off-line test
    // the message text follows there directly.
    EXPECT_NE(std::string::npos, Topics().find("Trader [trader1] Broker [broker] TS [7] TS Session ["));
}

TEST_F(BrokerTest, ConnectionsAreFoundByIdAndTradersOnlyWhenAskedFor)
{
    KVATIConnectionFull* broker = BrokerOnLine();
    ASSERT_NE(nullptr, broker);
    KVATIConnectionLight* trader = TraderOnLine();
    ASSERT_NE(nullptr, trader);
    // The peer's record of the registration is complete before the test ends.
    ASSERT_TRUE(Seen(KVATPRegisterBrokerMessage::MESSAGE_TYPE));
    ASSERT_NE(broker->GetId(), trader->GetId());
    // The sum of both ids plus 1000 is larger than either one, so it belongs to no connection.
    const unsigned int unknown = broker->GetId() + trader->GetId() + 1000;
    struct Case {
        unsigned int id;
        bool includeTraders;
        KVATIConnection* expected;
    };
    // The case that matters is the trader's id without the flag: it gives null, so a caller that
    // did not ask for traders is not handed one. The broker is found either way.
    const Case cases[] = {
        {broker->GetId(), false, broker}, {broker->GetId(), true, broker}, {trader->GetId(), false, nullptr},
        {trader->GetId(), true, trader},  {unknown, false, nullptr},       {unknown, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " traders " << c.includeTraders);
        EXPECT_EQ(c.expected, KVATILoginConnections::FindConnection(*login, c.id, c.includeTraders));
        // The hold is a temporary that ends with this statement, so it does not disturb the use
        // counts taken below.
        EXPECT_EQ(c.expected, KVATILoginConnections::HoldConnection(*login, c.id, c.includeTraders).get());
    }
    // A held trader keeps its broker's connection held with it.
    const long brokerHolds = login->HoldLoginConnection(kTs).use_count();
    KVATILoginConnections::HeldConnection held = KVATILoginConnections::HoldConnection(*login, trader->GetId(), true);
    EXPECT_EQ(brokerHolds + 1, login->HoldLoginConnection(kTs).use_count());
}

TEST_F(BrokerTest, WrappedRepliesReachOnlyTheTraderTheyConcern)
{
    ASSERT_NE(nullptr, BrokerOnLine());
    login->AttachBroker("trader1", TraderTs());

    // Rejected while never accepted: reported, with the reply's session id.
    auto rejected = TraderReply(25);
    Inject(Observed(*rejected, 25));
    ASSERT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::CONNECTION_REJECTED) == 1; }));
    // For a rejection the callback data is the session id text and not connect information.
    EXPECT_EQ("S1", traderCalls.last(25).sessionId);

    // A connect reply for nobody the broker hosts, under no known session, is
    // dropped; so is an observer carrying an observer (no nesting), and one
    // without a payload.
    auto stranger = TraderReply(24, "nobody", KVATPTSSessionId(5, 9, 0));
    Inject(Observed(*stranger));
    auto inner = TraderReply(24);
    // The payload is now an observer message that itself holds a valid acceptance for trader1.
    // Unwrapping more than one level would put the trader on line, and the count of 0 below would
    // fail.
    auto nested = Observed(*inner);
    Inject(Observed(*nested, 24));
    // The client variant is a separate message type with its own log text, so it is checked on its
    // own.
    Inject(std::make_unique<KVATPClientObserverMessage>(24, "S1", kBrokerSession, kTs, nested.get(),
                                                        KVATPRoutableMessage::TS_NOTIFY));
    Inject(std::make_unique<KVATPObserverMessage>(24, "S1", kBrokerSession, kTs, nullptr,
                                                  KVATPRoutableMessage::TS_NOTIFY, KVATPObserverMessage::MESSAGE_TYPE));
    // A dropped message produces no event to wait for, so the test pumps for a fixed time and then
    // checks that the counts have not moved.
    PumpQuiet(100);
    EXPECT_EQ(0u, traderCalls.count(KVATPSystemCommand::CONNECTION_ACCEPTED));
    EXPECT_EQ(1u, calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED));
    // Dropping is normal handling: it leaves a log entry and raises no dispatch error.
    EXPECT_TRUE(dispatchErrors.empty());
    EXPECT_NE(std::string::npos, Topics().find("Observer message with a connect reply for no hosted trader dropped"));
    EXPECT_NE(std::string::npos, Topics().find("] Observer message carrying an observer message dropped"));
    EXPECT_NE(std::string::npos, Topics().find("Client Observer message carrying an observer message dropped"));

    // Once accepted, rejections of a renewed registration stay quiet.
    auto accepted = TraderReply(24);
    Inject(Observed(*accepted));
    ASSERT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 1; }));
    auto again = TraderReply(25);
    Inject(Observed(*again, 25));
    PumpQuiet(100);
    // Still 1, from the rejection before the acceptance. The trader's state decides whether the
    // same reply is reported.
    EXPECT_EQ(1u, traderCalls.count(KVATPSystemCommand::CONNECTION_REJECTED));
}

TEST_F(BrokerTest, RegisterBrokerReplyAndUserStatusReachTheNamedTrader)
{
    ASSERT_NE(nullptr, BrokerOnLine());
    ASSERT_NE(nullptr, TraderOnLine());

    KVATPUserInfo trader(KVATUString("trader1"), 0);
    // Sent without an observer wrapper: the trader is found by the user name the reply itself
    // carries.
    Inject(std::make_unique<KVATPRegisterBrokerMessage>(42, "S1", kBrokerSession, kTs, KVATPStatusInfo(), trader));
    ASSERT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::INSTRUMENT_QUERY_COMPLETE) == 1; }));
    EXPECT_EQ(Trader()->GetId(), traderCalls.last(42).info.connectionId);
    EXPECT_EQ(0, traderCalls.last(42).status);

    auto status = std::make_unique<KVATPUserStatusMessage>("trader1", "S1", kBrokerSession, kTs);
    // The first argument is the user's status: 1 is reported as an added observer, event 156, and
    // the 0 of the next entry as a removed one, 157.
    status->AddUserStatus(KVATPUserInfo(1, KVATUString("obs1"), KVATUString("pw1"), KVATUString("Observer One"), 0, 0,
                                        0, KVATUString(), KVATUString(), 0, 0, 0));
    status->AddUserStatus(KVATPUserInfo(0, KVATUString("obs2"), KVATUString(), KVATUString(), 0, 0, 0, KVATUString(),
                                        KVATUString(), 0, 0, 0));
    Inject(std::move(status));
    // The removal is the second entry of the message, so once it has arrived the addition before
    // it has been delivered too.
    ASSERT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::REMOVE_OBSERVER) == 1; }));
    std::vector<std::pair<unsigned int, std::string>> seen;
    for (const KVConnectionEvent& e : traderCalls.events())
        if (e.event == KVATPSystemCommand::ADD_OBSERVER || e.event == KVATPSystemCommand::REMOVE_OBSERVER)
            seen.emplace_back(e.event, e.userName);
    EXPECT_EQ((std::vector<std::pair<unsigned int, std::string>>{{156, "obs1"}, {157, "obs2"}}), seen);
    // The broker's own callback hears nothing of observers who concern its trader.
    EXPECT_EQ(0u, calls.count(KVATPSystemCommand::ADD_OBSERVER) + calls.count(KVATPSystemCommand::REMOVE_OBSERVER));

    // User status for a user the broker does not host is ignored.
    auto other = std::make_unique<KVATPUserStatusMessage>("nobody", "S1", kBrokerSession, kTs);
    other->AddUserStatus(KVATPUserInfo(1, KVATUString("obs3"), KVATUString(), KVATUString(), 0, 0, 0, KVATUString(),
                                       KVATUString(), 0, 0, 0));
    Inject(std::move(other));
    PumpQuiet(100);
    EXPECT_EQ(1u, traderCalls.count(KVATPSystemCommand::ADD_OBSERVER));
    // The password travelled in the status message and must not turn up in the logged topics.
    EXPECT_EQ(std::string::npos, Topics().find("pw1"));

    // The broker's trading system going off line takes the trader with it.
    Inject(SessionManagerPeer::ConnectReply(Reply(26, 12), "S1", kTs, "broker"));
    ASSERT_TRUE(PumpUntil([&] { return traderCalls.count(KVATPSystemCommand::CONNECTION_TERMINATED) == 1; }));
    // Going off line does not delete the trader. It stays attached to the broker's connection,
    // unlike after a detach.
    ASSERT_NE(nullptr, Trader());
    EXPECT_EQ(KVATIConnectionLight::offLine, Trader()->GetState());
    // One termination of the broker's system is reported to the trader under the trader's own
    // connection id.
    EXPECT_EQ(Trader()->GetId(), traderCalls.last(26).info.connectionId);
    EXPECT_EQ(kTs, traderCalls.last(26).info.tradingSystemId);
}

TEST_F(BrokerTest, BrokerMessagesBuildTheNameMapThatNamesWaterfallSides)
{
    KVATIConnectionFull* broker = BrokerOnLine();
    ASSERT_NE(nullptr, broker);
    // The map does not exist until the first broker message arrives, so callers have to expect
    // null.
    EXPECT_EQ(nullptr, broker->GetLENameMap());

    KVATI_USER_INFO_DESC users[2] = {{"bob", "Bob Buyer", 1, 0, 11, nullptr},
                                     {"bill", "Bill Buyer", 1, 0, 12, nullptr}};
    KVATI_LE_INFO_DESC entity{100, "Buyer Bank", "BB", "C1", 0, 2, users};
    Inject(BrokerMessage(119, entity));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::BROKER_LEGAL_ENTITY_REFRESH) == 1; }));
    EXPECT_EQ("Buyer Bank", calls.last(119).legalEntity);
    EXPECT_EQ(2u, calls.last(119).legalEntityUsers);
    ASSERT_NE(nullptr, broker->GetLENameMap());
    KVATIParticipantLegalEntityInfo* known = nullptr;
    ASSERT_TRUE(broker->GetLENameMap()->findValue(100, known));
    // The map is keyed by the entity's id, 100, and keeps the short name next to the full one.
    EXPECT_STREQ("BB", known->getShortName());

    // A second message changes only the texts it gives.
    {
        // Gives a new name for entity 100 and null for the other two texts. Null means unchanged,
        // so BB has to survive, and so do the users, although this message brings none.
        auto renamed = std::make_unique<KVATPBrokerMessage>(119, 100, "Buyer Bank plc", nullptr, nullptr, kTs, 0);
        renamed->AddRoute(kBrokerSession);
        Inject(std::move(renamed));
    }
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::BROKER_LEGAL_ENTITY_REFRESH) == 2; }));
    ASSERT_TRUE(broker->GetLENameMap()->findValue(100, known));
    EXPECT_STREQ("Buyer Bank plc", known->getName());
    EXPECT_STREQ("BB", known->getShortName());
    // User 11 came with the first message; the waterfall below needs it to name the buyer.
    ASSERT_NE(nullptr, known->getUser(11));

    // Buyer known, seller's entity unknown.
    auto waterfall = std::make_unique<KVATPWaterfallMessage>(KVATPWaterfallMessage::MESSAGE_TYPE, kTs);
    KVATI_WATERFALL_DESC desc;
    // Zeroes the whole descriptor, so pointers the test does not set are null and not stack
    // garbage.
    std::memset(&desc, 0, sizeof desc);
    desc.instrument = "GB 5Y";
    desc.tradePrice = 99.5;
    desc.sizeDone = 5;
    waterfall->PackWaterfallDesc(desc);
    // User 11 is bob in entity 100, so both buyer lookups succeed. Entity 200 was not announced,
    // so user 21 cannot be named either.
    waterfall->PackBuyerId(11);
    waterfall->PackBuyerLE(100);
    waterfall->PackSellerId(21);
    waterfall->PackSellerLE(200);
    *waterfall << KVATPField::UInt32(KVATPRoutableMessage::CMD, 269);
    Inject(std::move(waterfall));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::EXECUTION_WATERFALL) == 1; }));
    // Four texts for the buyer, then four for the seller: user name, full name, entity name and
    // short name. The new entity name shows that the map is read when the waterfall arrives. An
    // unknown side comes through as nulls, and the event is still delivered.
    EXPECT_EQ(
        (std::vector<std::string>{"bob", "Bob Buyer", "Buyer Bank plc", "BB", "<null>", "<null>", "<null>", "<null>"}),
        calls.last(269).waterfallNames);

    // The names lived on the handler's stack: the message keeps no pointer to them.
    KVATPWaterfallMessage direct(KVATPWaterfallMessage::MESSAGE_TYPE, kTs);
    direct.PackWaterfallDesc(desc);
    direct.PackBuyerLE(100);
    direct.PackBuyerId(11);
    direct << KVATPField::UInt32(KVATPRoutableMessage::CMD, 269);
    ASSERT_TRUE(broker->Message(static_cast<KVATPRoutableMessage*>(&direct)));
    EXPECT_EQ(nullptr, direct.GetWaterfallDesc().participants);
    // The callback did see the names, so the pointer was set during the call and cleared
    // afterwards.
    EXPECT_EQ("bob", calls.events().back().waterfallNames.at(0));

    // An accepted connection starts the map again.
    Inject(SessionManagerPeer::ConnectReply(Reply(24, 0, kBrokerFlags), "S1", kTs, "broker"));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) == 2; }));
    // The connection object is the same one; a second acceptance drops entity 100, and later
    // broker messages have to supply the names again.
    EXPECT_EQ(nullptr, broker->GetLENameMap());
}

TEST_F(BrokerTest, BrokerMessageWithoutTheBrokerFlagBuildsNoMap)
{
    // Differs from BrokerOnLine in the flags, which are 0, so a difference in the map comes from
    // the flag.
    peer.setConnectScript({Reply(24, 0, 0)});
    Open();
    login = LoggedIn("broker", 4);
    login->Connect(nullptr, Ts());
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::CONNECTION_ACCEPTED) > 0; }));
    KVATIConnectionFull* broker = KVATILoginConnections::FindConnection(*login, kTs);
    KVATI_LE_INFO_DESC entity{100, "Buyer Bank", "BB", nullptr, 0, 0, nullptr};
    Inject(BrokerMessage(119, entity));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::BROKER_LEGAL_ENTITY_REFRESH) == 1; }));
    // The event still reached the application. The flag governs the stored names, not the
    // delivery.
    EXPECT_EQ(nullptr, broker->GetLENameMap());
}

TEST_F(BrokerTest, SubscribedUsersRegisterTheirSessionsAndReachTheApplication)
{
    KVATIConnectionFull* broker = BrokerOnLine();
    ASSERT_NE(nullptr, broker);
    // The connection sends this request by itself after coming on line. Waiting for it keeps the
    // order of a real exchange: first the subscription, then its acceptance.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPSubscribeUserMessage::MESSAGE_TYPE, 58), 2000));

    const KVATPTSSessionId sub1(7, 1, 0);
    const KVATPTSSessionId sub2(7, 2, 0);
    // One acceptance, 194, names three users, but a single callback is expected: sub2 is excluded
    // by the peer's list and stranger is not in it.
    auto accepted = std::make_unique<KVATPSubscribeUserMessage>(kTs, 194);
    accepted->AddSubscribedUserDetails(KVATPSubscribedUserDetails(KVATUString("sub1"), sub1, 1));
    accepted->AddSubscribedUserDetails(KVATPSubscribedUserDetails(KVATUString("sub2"), sub2, 1));
    accepted->AddSubscribedUserDetails(
        KVATPSubscribedUserDetails(KVATUString("stranger"), KVATPTSSessionId(7, 3, 0), 1));
    accepted->AddRoute(kBrokerSession);
    Inject(std::move(accepted));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::SUBSCRIBE_USER_UPDATE) == 1; }));
    // The wait above ends at the first callback. Pumping on gives wrongly reported users time to
    // appear before the count is checked again.
    PumpQuiet(50);
    ASSERT_EQ(1u, calls.count(KVATPSystemCommand::SUBSCRIBE_USER_UPDATE));
    // The acceptance came in as 194 but reaches the application as an update, 196, the same event
    // that later changes use.
    const KVConnectionEvent in = calls.last(196);
    EXPECT_EQ("sub1", in.userName);
    EXPECT_EQ(1u, in.subscribed.userState);
    EXPECT_EQ(kTs, in.subscribed.tradingSystemId);
    EXPECT_EQ(sub1.GetExtSessionId(), in.subscribed.sessionId);
    // The subscribed user gets a connection id of its own, which must not be 0.
    EXPECT_NE(0u, in.subscribed.connectionId);
    EXPECT_NE(std::string::npos, Topics().find("SubscribeUser update: User [sub1]"));

    // Logging out unregisters the session; the update still names the user.
    auto update = std::make_unique<KVATPSubscribeUserMessage>(kTs, 196);
    update->AddSubscribedUserDetails(KVATPSubscribedUserDetails(KVATUString("sub1"), sub1, 0));
    update->AddRoute(kBrokerSession);
    Inject(std::move(update));
    ASSERT_TRUE(PumpUntil([&] { return calls.count(KVATPSystemCommand::SUBSCRIBE_USER_UPDATE) == 2; }));
    const KVConnectionEvent out = calls.last(196);
    EXPECT_EQ("sub1", out.userName);
    EXPECT_EQ(0u, out.subscribed.userState);
    // The id is the one given at log-in, so the application can match the departure to the user it
    // was told about, even though the session is already unregistered.
    EXPECT_EQ(in.subscribed.connectionId, out.subscribed.connectionId);
}

}  // namespace
