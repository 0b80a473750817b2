// Logins against the loopback session manager: the login state and the
// system replies, the routing of requests and replies to logins, and the
// restoration of logins after a lost connection.

#include "engine/logins/user_session.h"

#include "connections/core/connection_factory.h"
#include "connections/core/connection_full.h"
#include "connections/core/login_connections.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/authenticate_trader_message.h"
#include "protocol/session/connect_message.h"
#include "protocol/session/ident_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "support/engine_login_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fixture for the login tests. It puts the standard connection factory in place before a test body
// opens a manager, and it turns refusals thrown as KVATUException into a code and a text, so that
// a test can check both without a try block of its own.
class UserSessionTest : public EngineLoginTest {
protected:
    UserSessionTest() { connectionFactory = &KVATIStandardConnectionFactory(); }
    // Returns 0 when the request comes back normally, otherwise the error of the KVATUException,
    // with its text left in lastText. Success clears lastText, so a text from an earlier refusal
    // cannot satisfy a later check. An exception of another type passes through and fails the
    // test.
    int Code(const std::function<void()>& request)
    {
        try {
            request();
        } catch (const KVATUException& e) {
            lastText = e.GetText();
            return e.GetError();
        }
        lastText.clear();
        return 0;
    }
    // Sets just the id of each entry and hands the peer the whole list at once. The tests call it
    // ahead of Open, so that the login reply already carries these systems.
    void Systems(std::initializer_list<unsigned int> ids)
    {
        std::vector<KVATPTradingSystemDetails> systems;
        for (unsigned int id : ids) {
            KVATPTradingSystemDetails d;
            d.tradingSystemId = id;
            systems.push_back(d);
        }
        peer.setTradingSystems(systems);
    }
    std::string lastText;
};

TEST_F(UserSessionTest, RefusesALoginWithoutCallbackOrPassword)
{
    Open(false);
    // Each info lacks exactly one thing: the first has a callback but an empty password, the
    // second a password but a null callback. Either gap alone must be enough for the refusal.
    KVATIUserSessionInfo noPassword("u", "", "", 0, &KVEventRecorder::Callback, &recorder, 0);
    KVATIUserSessionInfo noCallback("u", "secret", "", 0, nullptr, nullptr, 0);
    for (const KVATIUserSessionInfo* info : {&noPassword, &noCallback}) {
        EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, Code([&] { KVATIUserSession login(manager.get(), *info, true); }));
        EXPECT_EQ("Cannot create login - invalid arguments supplied", lastText);
    }
    // The info is complete here, so the refusal comes from the null manager.
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, Code([&] { KVATIUserSession login(nullptr, Info("u"), true); }));
}

TEST_F(UserSessionTest, AcceptedLoginIsMappedByItsSessionIdAndCarriesItsTradingSystems)
{
    Systems({3, 7});
    Open();
    manager->SendIdent();
    KVATIUserSession* login = LoggedIn("alice");
    ASSERT_NE(nullptr, login);
    EXPECT_TRUE(login->IsPrimaryUser());
    EXPECT_EQ(KVATIUserSession::loggedIn, login->GetState());
    // Taken as a copy, before bob's login adds further events to the recorder.
    const KVRecordedEvent accepted = recorder.events().back();
    EXPECT_EQ("S1", accepted.sessionId);
    EXPECT_EQ((std::vector<unsigned int>{3, 7}), accepted.tradingSystems);
    EXPECT_EQ(login, manager->GetUserManager().getUserBySession(KVATUString("S1")));
    // Checked on the peer's side, to show that the password given to Info went out in the login
    // message.
    auto sent = peer.waitFor(SessionManagerPeer::OfType(KVATPLoginMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(sent);
    EXPECT_EQ("secret", sent->password());

    KVATIUserSession* bob = LoggedIn("bob");
    ASSERT_NE(nullptr, bob);
    EXPECT_FALSE(bob->IsPrimaryUser());
    // Identifying again after the first SendIdent sends nothing more: the peer still counts one
    // message of type 13.
    manager->SendIdent();
    EXPECT_EQ(1u, PeerCount(13));
}

TEST_F(UserSessionTest, SecondLoginsAreRefusedAndSendNothing)
{
    Open();
    // With no answer from the peer, alice's login stays in progress while the second attempts are
    // made.
    peer.setSilent(true);
    manager->Login(Info("alice"));
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPLoginMessage::MESSAGE_TYPE), 2000));
    KVATIUserSession* login = manager->GetUserManager().getUserByName(KVATUString("alice"));
    ASSERT_NE(nullptr, login);

    // A second login can come in two ways, on the login object itself or through the manager under
    // the same name. Both give the same code, so the text tells which check refused it.
    EXPECT_EQ(KVATI_ERR_LOGIN_EXISTS, Code([&] { login->SendLogin(); }));
    EXPECT_EQ("User session login is already in progress", lastText);
    EXPECT_EQ(KVATI_ERR_LOGIN_EXISTS, Code([&] { manager->Login(Info("alice")); }));
    EXPECT_EQ("Login already exists for alice", lastText);
    // The refused attempt must neither replace nor remove the entry of the login that is still
    // under way.
    EXPECT_EQ(login, manager->GetUserManager().getUserByName(KVATUString("alice")));
    // Gives a wrongly sent second login time to reach the peer; counting at once could pass too
    // early.
    PumpQuiet(50);
    EXPECT_EQ(1u, PeerCount(1));
}

TEST_F(UserSessionTest, LoginWhileTheConnectionIsDownLeavesNoTrace)
{
    Open();
    manager->SendIdent();
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPIdentMessage::MESSAGE_TYPE), 2000));
    // The current timings are read, one field is changed and the whole set is written back, so the
    // others keep their values. This has to happen before the drop, or the connection might be
    // back by the time Login is called.
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    slow.reconnectSecondMs = 100000;
    KVATIEngineTiming::Set(slow);
    peer.drop();
    ASSERT_TRUE(PumpUntil([&] { return !manager->GetSession()->IsLive(); }));
    EXPECT_EQ(KVATI_ERR_SESSION_LOST, Code([&] { manager->Login(Info("alice")); }));
    // A leftover entry would do harm later: a new Login for alice would then fail with
    // KVATI_ERR_LOGIN_EXISTS.
    EXPECT_EQ(nullptr, manager->GetUserManager().getUserByName(KVATUString("alice")));
}

TEST_F(UserSessionTest, UnknownSessionsAreNamedInTheErrors)
{
    Open(false);
    // Each row pairs a request for a session, user or primary user that does not exist with the
    // full text expected, which must name what was looked for.
    struct Row {
        std::function<void()> request;
        const char* text;
    } rows[] = {
        {[&] { manager->Logout("X", 0); }, "Cannot logout session X - session not found"},
        {[&] { manager->SetPassword("X", "a", "b", "b", nullptr); }, "Cannot set password X - session not found"},
        {[&] { manager->Disconnect("X", 1, 0); }, "Cannot disconnect from trading system - session X not found"},
        {[&] { manager->Post("X", KVATPUserCommand::POST_MARKET, 3, nullptr, 0); },
         "Cannot post to trading system - session X not found"},
        {[&] { manager->LogoutPeers("nobody", nullptr, 0); }, "Cannot find session for user nobody"},
        {[&] { manager->SendUpgradeReply(38, nullptr); }, "Cannot identify primary user"},
    };
    for (const Row& r : rows) {
        const int code = Code(r.request);
        // The table shares one check for two possible codes; the exact text on the next line tells
        // the rows apart.
        EXPECT_TRUE(code == KVATI_ERR_NO_SUCH_LOGIN || code == KVATI_ERR_NO_PRIMARY_USER) << r.text;
        EXPECT_EQ(r.text, lastText);
    }
    // A null argument is accepted here even with nobody logged in: no exception is thrown.
    EXPECT_EQ(0, Code([&] { manager->ReconnectTradingSystems(nullptr); }));
    EXPECT_EQ(nullptr, manager->DecodeKnownParticipants(nullptr));
    // A descriptor that holds 3 but a null pointer cannot be decoded. The caller gets the same
    // pointer back, just as null gives null above.
    KVATI_PARTICIPANT_LIST_DESC broken{3, nullptr};
    EXPECT_EQ(&broken, manager->DecodeKnownParticipants(&broken));
}

TEST_F(UserSessionTest, LogoutRemovesTheLoginFromEveryTable)
{
    Open();
    LoggedIn("alice");
    manager->Logout("S1", 0);
    // The login leaves the tables when the reply is handled, not when Logout returns, so the event
    // has to be awaited before looking.
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ(nullptr, manager->GetUserManager().getUserByName(KVATUString("alice")));
    EXPECT_EQ(nullptr, manager->GetUserManager().getUserBySession(KVATUString("S1")));

    // S1 is no longer mapped, so a late message for it has no receiver. The failure shows up in
    // dispatchErrors while pumping, not as an exception in the test.
    peer.inject(std::unique_ptr<KVATPMessage>(new KVATPTextMessage("S1", "TAG", "hello")));
    ASSERT_TRUE(PumpUntil([&] { return !dispatchErrors.empty(); }));
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, dispatchErrors.back().GetError());
    EXPECT_STREQ("Ignoring text message for session S1 (cannot identify login)", dispatchErrors.back().GetText());
}

TEST_F(UserSessionTest, RejectedLoginIsRemovedAndMayLogInAgain)
{
    Open();
    // Replaces the peer's normal login answer with a rejection of status 5. The reply repeats the
    // user name read from the received message, so for alice the recorded event carries "alice"
    // where an accepted login would show a session id.
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, [](const KVPeerMessage& received, KVATPMessage&) {
        SessionManagerPeer::Messages out;
        KVATI_CMD_STATUS_DESC status{5, const_cast<char*>("Bad password")};
        out.emplace_back(new KVATPSystemReplyMessage(2, &status, received.text(0xFF01).c_str(), nullptr, nullptr, 0));
        return out;
    });
    manager->Login(Info("alice"));
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::LOGIN_REJECTED) == 1; }));
    EXPECT_EQ("alice", recorder.events().back().sessionId);  // component type 6: the user name
    EXPECT_EQ(nullptr, manager->GetUserManager().getUserByName(KVATUString("alice")));
    // Code 0 proves that the name is free again; an entry left behind would give
    // KVATI_ERR_LOGIN_EXISTS.
    EXPECT_EQ(0, Code([&] { manager->Login(Info("alice")); }));
}

TEST_F(UserSessionTest, PasswordChangesWaitForTheirAnswer)
{
    Open();
    KVATIUserSession* login = LoggedIn("alice");
    // Silenced only after LoggedIn, which needs the peer's answer. From here the first password
    // change stays open.
    peer.setSilent(true);
    login->SendSetPassword("secret", "new1", "new1", "hint");
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPSetPasswordMessage::MESSAGE_TYPE), 2000));
    // This refusal is not thrown. It reaches the callback as an event with its own status and
    // text, and for that reason the test reads the recorder instead of using Code.
    login->SendSetPassword("secret", "new2", "new2", nullptr);
    const KVRecordedEvent refused = recorder.events().back();
    EXPECT_EQ(68u, refused.event);
    EXPECT_EQ(KVATI_ERR_PASSWORD_PENDING, refused.status);
    EXPECT_EQ("Password change request is still pending", refused.text);
    EXPECT_EQ("S1", refused.sessionId);
    // Leaves time for a second password message to arrive, if one was sent by mistake, before the
    // count is taken.
    PumpQuiet(50);
    EXPECT_EQ(1u, PeerCount(18));
}

TEST_F(UserSessionTest, APasswordChangeThatIsNotSentLeavesNothingPending)
{
    Open();
    KVATIUserSession* login = LoggedIn("alice");
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    slow.reconnectSecondMs = 100000;
    KVATIEngineTiming::Set(slow);
    peer.drop();
    ASSERT_TRUE(PumpUntil([&] { return !manager->GetSession()->IsLive(); }));
    // The request fails before anything is sent, so it must not count as pending.
    EXPECT_EQ(KVATI_ERR_SESSION_LOST, Code([&] { login->SendSetPassword("secret", "n", "n", nullptr); }));
    const size_t refusals = recorder.count(KVATPSystemCommand::SET_PASSWORD_REJECTED);
    // Were the first attempt still pending, this call would report a refusal through the callback
    // and Code would return 0. The same thrown error and an unchanged number of refusals show that
    // nothing was left over.
    EXPECT_EQ(KVATI_ERR_SESSION_LOST, Code([&] { login->SendSetPassword("secret", "n", "n", nullptr); }));
    EXPECT_EQ(refusals, recorder.count(KVATPSystemCommand::SET_PASSWORD_REJECTED));
}

TEST_F(UserSessionTest, LogoutPeersNeedsAnOperatorAndValidNames)
{
    Open();
    // The second argument of Info is the user type: type 0 is denied here, while type 1 below gets
    // past the permission check.
    KVATIUserSession* trader = LoggedIn("alice", 0);
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, Code([&] { trader->LogoutPeers(nullptr, 0); }));
    EXPECT_EQ("Cannot logout peers - permission denied", lastText);
    KVATIUserSession op(manager.get(), Info("oper", 1), false);
    // With a count of 2, both a null list and a list whose second name is null are refused. A null
    // list with count 0 is valid and is sent.
    const char* withNull[] = {"x", nullptr};
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, Code([&] { op.LogoutPeers(nullptr, 2); }));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, Code([&] { op.LogoutPeers(withNull, 2); }));
    EXPECT_EQ(0, Code([&] { op.LogoutPeers(nullptr, 0); }));
    EXPECT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPLogoutPeersMessage::MESSAGE_TYPE), 2000));
}

TEST_F(UserSessionTest, ACallbackThatThrowsIsLoggedAndTheDispatchGoesOn)
{
    Open();
    // Throws a plain int, which a handler for exception classes alone would miss. It is set before
    // the login so that the callbacks of that login already throw.
    recorder.thrower = [] { throw 5; };
    LoggedIn("alice");
    EXPECT_NE(std::string::npos, Topics().find("Unhandled user exception in system callback: Command ["));
    EXPECT_NE(std::string::npos, Topics().find("int: 5"));
    // The exception ends at the callback and is logged there; it must not appear as a dispatch
    // error as well.
    EXPECT_TRUE(dispatchErrors.empty());
}

TEST_F(UserSessionTest, RequestsAreCheckedAgainstTheUserType)
{
    Open();
    // word2 becomes data[1] of the request, and result is the expected status, 0 meaning allowed.
    // For command 81, user type 0 may pass 4 but not 5, type 4 may pass 5, and type 1 is refused
    // even with 0.
    struct Row {
        unsigned int command, userType, word2;
        int result;
    } rows[] = {
        {3, 2, 0, KVATI_ERR_ACTION_PROHIBITED},
        {3, 0, 0, 0},
        {81, 0, 5, KVATI_ERR_ACTION_PROHIBITED},
        {81, 0, 4, 0},
        {81, 4, 5, 0},
        {81, 1, 0, KVATI_ERR_ACTION_PROHIBITED},
        {5, 3, 0, 0},
        {82, 3, 0, KVATI_ERR_ACTION_PROHIBITED},
    };
    for (const Row& r : rows) {
        KVATIUserSession login(manager.get(), Info("u", r.userType), false);
        unsigned int data[2] = {0, r.word2};
        // Starts at 99, so an allowed request passes only if IsValidRequest really writes 0 into
        // the status.
        KVATI_CMD_STATUS_DESC status{99, nullptr};
        EXPECT_EQ(r.result == 0, login.IsValidRequest(r.command, data, status)) << r.command << "/" << r.userType;
        EXPECT_EQ(r.result, status.status) << r.command << "/" << r.userType;
    }
}

TEST_F(UserSessionTest, ConnectionsAreCheckedAndKeptInTradingSystemOrder)
{
    // The login is permitted for 3 and 70, which makes 9 below a system without permission.
    Systems({3, 70});
    Open();
    KVATIUserSession* login = LoggedIn("alice");
    KVATI_TRADE_SETTINGS_DESC settings{0, 0};
    auto ts = [&](unsigned int id) {
        return KVATITradingSessionInfo(id, 0, settings, &KVEventRecorder::Callback, &recorder);
    };
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, Code([&] { login->Connect("other", ts(3)); }));
    EXPECT_EQ("Session S1's password did not match the one given in the connection3", lastText);
    // A null password skips the comparison with the login's own, so this call gets as far as the
    // permission check.
    EXPECT_EQ(KVATI_ERR_NO_TS_PERMISSION, Code([&] { login->Connect(nullptr, ts(9)); }));
    EXPECT_EQ("Session S1 has no permission for trading system 9", lastText);
    // 70 is connected before 3 on purpose: the list checked below must read 3, 70, which the order
    // of the calls would not give.
    EXPECT_EQ(0, Code([&] { login->Connect(nullptr, ts(70)); }));
    EXPECT_EQ(0, Code([&] { login->Connect("secret", ts(3)); }));
    // The repeated connection is refused and adds no entry, so the list still has two.
    EXPECT_EQ(KVATI_ERR_ALREADY_CONNECTED, Code([&] { login->Connect(nullptr, ts(3)); }));
    const std::vector<KVATIConnectionFull*> order = KVATILoginConnections::Connections(*login);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(3u, order[0]->GetTradingSystemId());
    EXPECT_EQ(70u, order[1]->GetTradingSystemId());
    EXPECT_EQ(KVATI_ERR_NO_TS_CONNECTION, Code([&] { login->Disconnect(99, 0); }));
    EXPECT_EQ("Cannot close trading system connection - session 99 not found", lastText);
    EXPECT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPConnectMessage::MESSAGE_TYPE), 2000, 2));

    KVATPTSSessionId id(1, 2);
    // Registering the same values twice yields the same id. Unregistering with 6 where 5 was
    // registered is refused and leaves the registration in place, since the call with 5 then
    // succeeds. Both results are return values, not exceptions.
    const unsigned int first = login->RegisterTradingSessionId(KVATUString("x"), 5, id);
    EXPECT_EQ(first, login->RegisterTradingSessionId(KVATUString("x"), 5, id));
    EXPECT_EQ(KVATI_ERR_NOT_AUTHENTICATED, login->UnregisterTradingSessionId(6, first));
    EXPECT_EQ(0, login->UnregisterTradingSessionId(5, first));
}

TEST_F(UserSessionTest, UpgradeRepliesThatCannotBeSentReturnTheirCode)
{
    Open();
    LoggedIn("alice");
    KVATIUserSession* bob = LoggedIn("bob");
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    // alice logged in first and is the primary user, so bob may not send this reply. With a status
    // supplied the code is returned; the last case passes a null status and the error is thrown
    // instead.
    EXPECT_EQ(KVATI_ERR_NO_PRIMARY_USER, bob->Post(0, KVATPUserCommand::APPLICATION_RELEASE_FAILED, &status, 0));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, manager->Post("S1", 0, 41, &status, 0));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, Code([&] { manager->Post("S1", 0, 37, nullptr, 0); }));
}

TEST_F(UserSessionTest, EveryLoginIsRestoredAfterTheConnectionReturns)
{
    Open();
    // Identifies once before the drop, so that a total of two messages of type 13 later means one
    // more on the new connection.
    manager->SendIdent();
    LoggedIn("alice");
    LoggedIn("bob");
    peer.drop();
    // Two logins before the drop and two recoveries make four. The long limit leaves room for the
    // reconnect and restore delays.
    ASSERT_TRUE(PumpUntil([&] { return PeerCount(1) >= 4; }, 8000));
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) >= 4; }, 8000));
    size_t recoveries = 0;
    // Keeps the login messages that came in on connection 1, the one after the drop, which leaves
    // out the two original logins.
    for (const KVPeerMessage& m : peer.messages())
        if (m.type == KVATPLoginMessage::MESSAGE_TYPE && m.connection == 1)
            ++recoveries;
    EXPECT_EQ(2u, recoveries);
    EXPECT_EQ(2u, PeerCount(13));  // the identification again, once
    // The login is looked up by name because its session id has changed.
    KVATIUserSession* alice = manager->GetUserManager().getUserByName(KVATUString("alice"));
    ASSERT_NE(nullptr, alice);
    EXPECT_EQ(KVATIUserSession::loggedIn, alice->GetState());
    // The recovery login's session id replaces the old one.
    EXPECT_EQ(nullptr, manager->GetUserManager().getUserBySession(KVATUString("S1")));
    EXPECT_EQ(alice, manager->GetUserManager().getUserBySession(KVATUString(alice->GetSessionId())));
}

TEST_F(UserSessionTest, LogoutWhileRestoringIsAnsweredLocally)
{
    Open();
    LoggedIn("alice");
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    // Stretches the delay before a recovery login, so that alice is still restoring when Logout is
    // called. It must be set before the drop starts the restoring.
    slow.restoreSecondMs = 100000;
    KVATIEngineTiming::Set(slow);
    peer.drop();
    KVATIUserSession* alice = manager->GetUserManager().getUserByName(KVATUString("alice"));
    ASSERT_TRUE(PumpUntil([&] { return alice->IsRestoringLogin(); }, 8000));
    const size_t logins = PeerCount(1);
    // The old session id still finds the login while it is being restored. The application gets
    // its LOGOUT_ACCEPTED although no message of type 3 reaches the peer.
    manager->Logout("S1", 0);
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ(nullptr, manager->GetUserManager().getUserByName(KVATUString("alice")));
    // Waits for a recovery login that might still go out; the unchanged count shows that a login
    // logged out in this state is not restored any more.
    PumpQuiet(50);
    EXPECT_EQ(0u, PeerCount(3));
    EXPECT_EQ(logins, PeerCount(1));
}

TEST_F(UserSessionTest, RestoreStartsOneThreadAndOnlyWhileLoggedOff)
{
    Open();
    KVATIUserSession* alice = LoggedIn("alice");
    // alice is logged in, so Restore has nothing to do and the restoring flag stays false.
    alice->Restore();
    EXPECT_FALSE(alice->IsRestoringLogin());
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    slow.restoreSecondMs = 100000;
    KVATIEngineTiming::Set(slow);
    // Never logged in, hence logged off, which is the state in which Restore does start. The
    // second call must cope with restoring that is already under way.
    KVATIUserSession idle(manager.get(), Info("idle"), false);
    idle.Restore();
    idle.Restore();
    EXPECT_TRUE(idle.IsRestoringLogin());
    // Destroying the login during the first delay ends the thread at once.
}

}  // namespace

namespace {

// The answer to a broker's login: user type 4 and the traders named.
SessionManagerPeer::Answer BrokerAccepted(std::vector<std::string> traders)
{
    // The names are captured by value because the answer runs long after BrokerAccepted has
    // returned. It builds a fresh reply for each login, so a recovery login receives the same
    // traders and the same session id S1 again.
    return [traders](const KVPeerMessage& received, KVATPMessage&) {
        KVATPUserIdInfo identity(KVATUString(received.text(0xFF01).c_str()));
        identity.userType(4);
        auto reply = std::make_unique<KVATPSystemReplyMessage>(1, KVATPStatusInfo(), identity, "S1");
        KVTValSlist<KVATUString> list;
        for (const std::string& t : traders)
            list.append(KVATUString(t.c_str()));
        reply->AddTraderList(list);
        KVATPTradingSystemDetails ts;
        ts.tradingSystemId = 3;
        reply->AddTradingSystem(ts);
        SessionManagerPeer::Messages out;
        out.push_back(std::move(reply));
        return out;
    };
}

// Builds the reply for one trader. Its session id S7 is not the broker's S1; the broker is given
// by name, and the full name is made from the trader's, "Trader A" for A.
std::unique_ptr<KVATPMessage> TraderAuthenticated(const char* trader, const char* broker)
{
    // The braces matter: with parentheses this line would declare a function taking a KVATUString
    // named trader.
    KVATPUserIdInfo identity{KVATUString(trader)};
    identity.fullUserName((std::string("Trader ") + trader).c_str());
    auto reply = std::make_unique<KVATPSystemReplyMessage>(154, KVATPStatusInfo(), identity, "S7");
    reply->SetBrokerName(broker);
    return reply;
}

}  // namespace

TEST_F(UserSessionTest, ABrokersTradersAreAuthenticatedOnceEachAndNamedToTheApplication)
{
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, BrokerAccepted({"A", "B"}));
    Open();
    KVATIUserSession* broker = LoggedIn("broker");
    // One authentication request for each of the two traders, while the application gets a single
    // event with the whole list.
    ASSERT_TRUE(peer.waitFor(SessionManagerPeer::OfType(KVATPAuthenticateTraderMessage::MESSAGE_TYPE), 2000, 2));
    ASSERT_EQ(1u, recorder.count(KVATPSystemCommand::SET_TRADER_LIST));
    for (const KVRecordedEvent& e : recorder.events()) {
        if (e.event == KVATPSystemCommand::SET_TRADER_LIST) {
            EXPECT_EQ((std::vector<std::string>{"A", "B"}), e.names);
        }
    }

    peer.inject(TraderAuthenticated("A", "broker"));
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::TRADER_AUTHENTICATED) == 1; }));
    ASSERT_NE(nullptr, broker->FindTraderUser("A"));
    EXPECT_STREQ("Trader A", broker->FindTraderUser("A")->getUserInfo().fullUserName().c_str());
    // B has had no answer yet, so its full name stays empty; A's reply must not touch other
    // traders.
    EXPECT_STREQ("", broker->FindTraderUser("B")->getUserInfo().fullUserName().c_str());

    // Z is not in the broker's list. The reply must not create an entry for it but end as a
    // dispatch error naming both trader and broker.
    peer.inject(TraderAuthenticated("Z", "broker"));
    ASSERT_TRUE(PumpUntil([&] { return !dispatchErrors.empty(); }));
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, dispatchErrors.back().GetError());
    EXPECT_STREQ("Cannot find trader user Z for broker broker", dispatchErrors.back().GetText());
}

TEST_F(UserSessionTest, ARecoveryLoginKeepsOneEntryATrader)
{
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, BrokerAccepted({"A", "B"}));
    Open();
    KVATIUserSession* broker = LoggedIn("broker");
    peer.drop();
    // The second acceptance belongs to the recovery login, whose reply lists A and B once more.
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2; }, 8000));
    ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::SET_TRADER_LIST) == 2; }));
    for (const KVRecordedEvent& e : recorder.events()) {
        if (e.event == KVATPSystemCommand::SET_TRADER_LIST) {
            // Holds for both events. If the recovery added to the list instead of keeping one
            // entry for each trader, the second event would carry four names.
            EXPECT_EQ(2u, e.names.size());
        }
    }
    EXPECT_NE(nullptr, broker->FindTraderUser("B"));
}

TEST_F(UserSessionTest, TradingSystemStatusIsOneCallbackATradingSystem)
{
    Systems({3, 7});
    Open();
    LoggedIn("alice");
    for (int code : {12, 13}) {
        SCOPED_TRACE(code);
        // The recorder keeps the events of earlier rounds, so the wait below is for two more than
        // there were before the reply.
        const size_t before = recorder.count(KVATPSystemCommand::STATUS);
        // One reply names both trading systems but must become two callbacks, the first with {3}
        // and the second with {7}.
        auto status = std::make_unique<KVATPSystemReplyMessage>(29, KVATPStatusInfo(code, "down"),
                                                                KVATPUserIdInfo(KVATUString("alice")), "S1");
        for (unsigned int id : {3u, 7u}) {
            KVATPTradingSystemDetails ts;
            ts.tradingSystemId = id;
            status->AddTradingSystem(ts);
        }
        peer.inject(std::move(status));
        ASSERT_TRUE(PumpUntil([&] { return recorder.count(KVATPSystemCommand::STATUS) == before + 2; }));
        std::vector<std::vector<unsigned int>> lists;
        // Filtering by the status code leaves out the callbacks of the other round: in the second
        // round the two for code 12 are still recorded.
        for (const KVRecordedEvent& e : recorder.events())
            if (e.event == KVATPSystemCommand::STATUS && e.status == code)
                lists.push_back(e.tradingSystems);
        EXPECT_EQ((std::vector<std::vector<unsigned int>>{{3}, {7}}), lists);
    }
}
