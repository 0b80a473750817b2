// Label: slow
// Logins through the exported functions against the loopback session
// manager: login, logout, password changes, restoration after a lost
// connection, texts and events both ways, file transfers and application
// properties. Each test runs in a process of its own, with its logs in a
// temporary directory and the engine's waits shortened.

#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "application/application_object.h"
#include "engine/common/application_property_facade.h"
#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "protocol/core/command_ids.h"
#include "protocol/session/app_property_message.h"
#include "protocol/session/event_service_message.h"
#include "protocol/session/file_transfer_message.h"
#include "protocol/session/login_message.h"
#include "protocol/session/logout_message.h"
#include "protocol/session/set_password_message.h"
#include "protocol/session/subscribe_user_messages.h"
#include "protocol/session/system_reply_message.h"
#include "protocol/session/text_message.h"
#include "protocol/session/user_details_message.h"
#include "support/api_process_test_support.h"
#include "support/engine_login_support.h"
#include "support/session_manager_peer.h"
#include "utilities/logs/topic_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Peer = SessionManagerPeer;

// The system callback: records each event and counts the calls made on any
// other thread than the one that dispatches.
struct ApplicationSide {
    // Filled before `then` runs, so a hook or a waiting test finds the current event as the last
    // one recorded.
    KVEventRecorder recorder;
    // Taken when the fixture is constructed, on the thread that later runs the test body and pumps
    // the messages. Every callback is compared with it.
    std::thread::id thread = std::this_thread::get_id();
    // Atomic because the callbacks it counts are those that arrive on some other thread. TearDown
    // expects it to be zero.
    std::atomic<int> foreignCalls{0};
    // Run inside each callback once it is recorded, with its event.
    std::function<void(uint32_t)> then;

    static void Callback(uint32_t event, KVATI_CMD_STATUS_DESC* status, void* data, void* userData)
    {
        // The pointer is the `&app` given to KVATILogin as user data. It has to stay valid until
        // the session is closed, which TearDown does while the fixture's members still exist.
        auto* self = static_cast<ApplicationSide*>(userData);
        if (std::this_thread::get_id() != self->thread)
            ++self->foreignCalls;
        KVEventRecorder::Callback(event, status, data, &self->recorder);
        // An empty hook is skipped, so tests that set none just record. The hook may call back
        // into the library, which is how the tests log in from inside a callback.
        if (self->then)
            self->then(event);
    }
};

// Acts once, inside the callback of `event`: logs the user in again, there
// or from a thread it starts and joins, then (when one is named) logs the
// ended session out; keeps both codes.
struct LoginAgain {
    // Must be set before the hook first acts: the new login passes it on as user data, so the
    // events of that login go to the same recorder.
    ApplicationSide* side = nullptr;
    unsigned int event = 0;
    bool fromThread = false;
    // Left empty, no logout is tried and `logout` keeps its -1.
    std::string endedSession;
    bool acted = false;
    // The library returns 0 for success, so -1 tells a call never made from one that succeeded.
    int login = -1;
    int logout = -1;

    void operator()(uint32_t seen)
    {
        // The login made here brings events of its own, which reach this same hook. Setting
        // `acted` before the call keeps the action to one run per assignment of the object.
        if (acted || seen != event)
            return;
        acted = true;
        // Shared by both paths. On the thread path it writes `login` from the other thread, and
        // the join below makes that value visible before anyone reads it.
        const auto again = [this] { login = KVATILogin("ann", "secret", 0, ApplicationSide::Callback, side, nullptr); };
        if (fromThread) {
            std::thread other(again);
            // The callback stays blocked until the other thread's login returns. A library that
            // held a lock across its callback, and needed it in KVATILogin, would hang here.
            other.join();
        } else {
            again();
        }
        // Comes after the new login, so the user already has a fresh login when the old session id
        // is tried. The code shows whether the old id is still known.
        if (!endedSession.empty())
            logout = KVATILogout(endedSession.c_str(), 0);
    }
};

// Connections are numbered from 0 in the order the peer took them; SIZE_MAX, the default, counts
// over all of them. CountOf(sent, 1, 1) gives the type 1 messages, the logins, on the second
// connection.
size_t CountOf(const std::vector<KVPeerMessage>& messages, unsigned short type, size_t connection = SIZE_MAX)
{
    size_t n = 0;
    for (const KVPeerMessage& m : messages)
        if (m.type == type && (connection == SIZE_MAX || m.connection == connection))
            ++n;
    return n;
}

// Every file under the directory, read whole.
void ReadTree(const std::string& directory, std::vector<std::pair<std::string, std::string>>& files)
{
    DIR* dir = opendir(directory.c_str());
    // A directory that cannot be opened adds nothing and raises no error, so the caller has to
    // check that it got files at all.
    if (dir == nullptr)
        return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Following these two entries would make the recursion go round in the same directory, or
        // climb out of it.
        if (name == "." || name == "..")
            continue;
        const std::string path = directory + "/" + name;
        std::ifstream in(path);
        if (entry->d_type == DT_DIR) {
            ReadTree(path, files);
            continue;
        }
        std::stringstream text;
        text << in.rdbuf();
        // A std::string keeps zero bytes, so a later find() searches binary logs to their end as
        // well as text ones.
        files.emplace_back(path, text.str());
    }
    closedir(dir);
}

// The counter belongs to the test, which can read how many logins were answered and choose where
// the sequence starts. From 0, the first login is accepted as S1 and the rest are refused; from 1,
// even the first is refused.
Peer::Answer AcceptFirstThenReject(std::atomic<int>& answered)
{
    return [&answered](const KVPeerMessage& received, KVATPMessage&) {
        Peer::Messages out;
        // Field 0xFF01 holds the user name. The reply repeats it, so that the answer names the
        // login it belongs to.
        const std::string user = received.text(0xFF01);
        // The comparison uses the count before the increment, so exactly one login, the one that
        // finds 0, is accepted.
        if (answered++ == 0) {
            out.emplace_back(new KVATPSystemReplyMessage(1, nullptr, user.c_str(), "S1", "", 0));
        } else {
            // The status text is a plain char pointer, hence the cast of the literal. Reply number
            // 2 is LOGIN_REJECTED, and a refusal carries no session id.
            KVATI_CMD_STATUS_DESC status{5, const_cast<char*>("Bad password")};
            out.emplace_back(new KVATPSystemReplyMessage(2, &status, user.c_str(), nullptr, nullptr, 0));
        }
        return out;
    };
}

// Refuses the login it answers second ("Not yet"), accepts the others as S1.
Peer::Answer RejectTheSecond(std::atomic<int>& answered)
{
    // With the counter at 0 the logins get accepted, refused, accepted. With the counter at 1 the
    // very first login is the refused one and the next is accepted.
    return [&answered](const KVPeerMessage& received, KVATPMessage&) {
        Peer::Messages out;
        const std::string user = received.text(0xFF01);
        if (answered++ == 1) {
            KVATI_CMD_STATUS_DESC status{5, const_cast<char*>("Not yet")};
            out.emplace_back(new KVATPSystemReplyMessage(2, &status, user.c_str(), nullptr, nullptr, 0));
        } else {
            out.emplace_back(new KVATPSystemReplyMessage(1, nullptr, user.c_str(), "S1", "", 0));
        }
        return out;
    };
}

// Holds the peer and the callback's target for one test. A test sets the peer's answers, opens the
// session to its address, logs in with `app` as the target, and then pumps messages until the
// recorder shows the awaited events.
class LoginApi : public KVApiSessionTest {
protected:
    void TearDown() override
    {
        // Closed before the count is read, so that callbacks made during the closing are checked
        // too, and while `peer` and `app` still exist. A test that has already closed the session
        // gets here with a second close.
        KVATICloseSession();
        EXPECT_EQ(0, app.foreignCalls.load()) << "a callback ran on another thread";
        KVApiSessionTest::TearDown();
    }

    // A gtest ASSERT can stand only in a function returning void, which is why this helper returns
    // nothing.
    void open() { ASSERT_EQ(0, KVATIOpenSession(peer.address().c_str(), nullptr, nullptr)); }
    int login(const char* user, const char* password = "secret")
    {
        // A return of 0 says only that the request was taken. Whether the login is accepted or
        // rejected comes later as an event, and only while messages are pumped.
        return KVATILogin(user, password, 0, ApplicationSide::Callback, &app, nullptr);
    }
    // `accepted` is the total of accepted logins since the test began, not the number for this
    // user: 1 for ann, then 2 for bob. A restored login adds to the same total.
    bool loggedIn(const char* user, size_t accepted)
    {
        return login(user) == 0 &&
               pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == accepted; });
    }

    Peer peer;
    ApplicationSide app;
};

}  // namespace

// Follows two users over one connection, then checks which calls the library refuses by itself and
// which go to the server.
TEST_F(LoginApi, LoginsAreAcceptedAfterOneIdentificationAndLogOut)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    ASSERT_TRUE(loggedIn("bob", 2));
    EXPECT_EQ("S1", app.recorder.events()[0].sessionId);
    // A copy taken at this point: the identification, then ann's login, then bob's. That order
    // makes sent[1] the login whose password is checked.
    const std::vector<KVPeerMessage> sent = peer.messages();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(13u, sent[0].type) << "the identification goes first";
    EXPECT_EQ(1u, CountOf(sent, 13));
    EXPECT_EQ(2u, CountOf(sent, 1));
    EXPECT_EQ("secret", sent[1].password());

    // A second login of the same user is refused at once by the return code, without an event to
    // wait for.
    EXPECT_EQ(KVATI_ERR_LOGIN_EXISTS, login("ann"));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, KVATIPostMessage("S1", 0, KVATPUserCommand::CANCEL_USER_MARKETS, nullptr, 0));
    // The text of the last failure has to be read before the next successful post, which empties
    // it, as the following lines show.
    EXPECT_STREQ("Command 12 not supported", KVATIGetLastError());
    EXPECT_EQ(0, KVATIPostMessage("S1", 0, KVATPUserCommand::REQUEST_USER_DETAILS, nullptr, 0));
    EXPECT_STREQ("", KVATIGetLastError()) << "a successful post clears the last error";
    EXPECT_TRUE(peer.waitFor(Peer::OfType(KVATPUserDetailsMessage::MESSAGE_TYPE), 2000));

    EXPECT_EQ(0, KVATILogout("S1", 0));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ("S1", app.recorder.events().back().sessionId);
    // The accepted logout has removed the login, so its session id is unknown from here on.
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATILogout("S1", 0));
}

TEST_F(LoginApi, ARejectedLoginIsReportedAndMayBeTriedAgain)
{
    // Starting at 1 skips the accepting branch, so both logins of this test are refused.
    std::atomic<int> answered{1};
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, AcceptFirstThenReject(answered));
    open();
    ASSERT_EQ(0, login("ann"));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_REJECTED) == 1; }));
    // The status code and text are those of the peer's reply, handed on unchanged.
    EXPECT_EQ(5, app.recorder.events().back().status);
    EXPECT_EQ("Bad password", app.recorder.events().back().text);
    EXPECT_EQ(0, login("ann")) << "a rejected login leaves no trace";
    // A second refusal can only come from the server, so it proves that the second attempt was
    // really sent and not just taken.
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_REJECTED) == 2; }));
}

// The right to log out peers comes from the user type in the login's answer. The same call is
// tried as an ordinary user and then as an operator.
TEST_F(LoginApi, PeersAreLoggedOutOnlyByAnOperator)
{
    std::atomic<int> logins{0};
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, [&logins](const KVPeerMessage& received, KVATPMessage&) {
        const std::string user = received.text(0xFF01);
        KVATPUserIdInfo identity{KVATUString(user.c_str())};
        // Only "oper" gets user type 1, the one that may log out others; ann gets 0 and is refused
        // below.
        identity.userType(user == "oper" ? 1 : 0);
        // Session ids follow the order of the logins: ann becomes S1 and the operator S2, the id
        // that the peers' logout answer repeats.
        const std::string sid = "S" + std::to_string(++logins);
        Peer::Messages out;
        out.emplace_back(new KVATPSystemReplyMessage(1, KVATPStatusInfo(), identity, sid.c_str()));
        return out;
    });
    // The operator logs in second.
    peer.setAnswer(KVATPLogoutPeersMessage::MESSAGE_TYPE, [](const KVPeerMessage&, KVATPMessage&) {
        Peer::Messages out;
        out.emplace_back(new KVATPSystemReplyMessage(44, nullptr, "oper", "S2", "", 0));
        return out;
    });
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    const char* peers[] = {"bob"};
    EXPECT_EQ(KVATI_ERR_ACTION_PROHIBITED, KVATILogoutPeers("ann", peers, 1));
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATILogoutPeers("zed", peers, 1));
    // ann may not log out peers in any case, yet the missing list is what gets reported, so the
    // arguments are checked before the user's rights.
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATILogoutPeers("ann", nullptr, 1));
    // None of the three refused calls has sent a message; the codes come from the library alone.
    EXPECT_EQ(0u, CountOf(peer.messages(), 8));

    ASSERT_TRUE(loggedIn("oper", 2));
    EXPECT_EQ(0, KVATILogoutPeers("oper", peers, 1));
    EXPECT_TRUE(peer.waitFor(Peer::OfType(KVATPLogoutPeersMessage::MESSAGE_TYPE), 2000));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::PEER_LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ("S2", app.recorder.events().back().sessionId);
}

TEST_F(LoginApi, EveryLoginIsRestoredWithARecoveryLoginAfterADrop)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    ASSERT_TRUE(loggedIn("bob", 2));
    peer.drop();
    // Two first logins and two restored ones make four. No call is made for the restoration:
    // pumping is enough for the library to reconnect and log both users in.
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 4; }, 10000));
    const std::vector<KVPeerMessage> sent = peer.messages();
    EXPECT_EQ(2u, CountOf(sent, 1, 1));
    for (const KVPeerMessage& m : sent) {
        if (m.type == KVATPLoginMessage::MESSAGE_TYPE) {
            // Logins on connection 0 were asked for by the application and have request type 1.
            // Those on a later connection were made by the library and have type 2.
            EXPECT_EQ(m.connection == 0 ? 1u : 2u, m.number(KVATPLoginMessage::LOGIN_REQUEST_TYPE))
                << "a recovery login has type 2";
        }
    }
    EXPECT_EQ(1u, CountOf(sent, 13, 1)) << "the identification once on the new connection";
}

// A login sent on a line that drops before the answer is sent again, as a
// recovery login, on the restored line.
TEST_F(LoginApi, ALoginUnansweredWhenTheLineDropsIsSentOnTheRestoredLine)
{
    // A silent peer still receives and records messages but sends no answers. It speaks again only
    // after the drop, so no answer can have come over the first line.
    peer.setSilent(true);
    open();
    ASSERT_EQ(0, login("ann"));
    ASSERT_TRUE(peer.waitFor(Peer::OfType(KVATPLoginMessage::MESSAGE_TYPE), 2000));
    peer.drop();
    peer.setSilent(false);
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 1; }));
    // The last argument asks for the second matching message. The first is the login on the
    // dropped line, so the second must have come over connection 1.
    const auto resent = peer.waitFor(Peer::OfType(KVATPLoginMessage::MESSAGE_TYPE), 0, 2);
    ASSERT_TRUE(resent);
    EXPECT_EQ(1u, resent->connection);
    EXPECT_EQ(2u, resent->number(KVATPLoginMessage::LOGIN_REQUEST_TYPE));
    EXPECT_EQ(0, KVATILogout("S1", 0)) << "the login holds the session id of the answer";
}

// The same for a recovery login whose line drops in turn.
TEST_F(LoginApi, ARecoveryLoginUnansweredWhenTheLineDropsAgainIsSentOnTheNextLine)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    peer.setSilent(true);
    peer.drop();
    // Connection 1 is the first restored line. Waiting for its login makes sure that the second
    // drop hits a recovery login already sent.
    const auto onSecond = [](const KVPeerMessage& m) {
        return m.type == KVATPLoginMessage::MESSAGE_TYPE && m.connection == 1;
    };
    // With a timeout of 0 the peer only looks at what it has, so the waiting is done by pumpUntil,
    // which keeps the library's messages moving meanwhile.
    ASSERT_TRUE(pumpUntil([&] { return peer.waitFor(onSecond, 0).has_value(); }));
    peer.drop();
    peer.setSilent(false);
    // Two acceptances for three logins sent: the first line's and the third line's. The one on the
    // silent line was never answered.
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2; }));
    const auto onThird = peer.waitFor(
        [](const KVPeerMessage& m) { return m.type == KVATPLoginMessage::MESSAGE_TYPE && m.connection == 2; }, 0);
    ASSERT_TRUE(onThird);
    EXPECT_EQ(2u, onThird->number(KVATPLoginMessage::LOGIN_REQUEST_TYPE));
}

TEST_F(LoginApi, EightRejectedRecoveriesInARowAreLoggedOnce)
{
    std::atomic<int> answered{0};
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, AcceptFirstThenReject(answered));
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    peer.drop();
    // One accepted login and eight refused recoveries make nine answers.
    ASSERT_TRUE(pumpUntil([&] { return answered.load() >= 9; }, 15000));
    // The peer has counted its answer before the library has handled and logged it, so the log
    // line gets a wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return topics().find("8  failed attempts)") != std::string::npos; }));
    // One copy of the log serves all seven searches, so every count from 1 to 7 is looked for in
    // the same text.
    const std::string lines = topics();
    for (int n = 1; n < 8; ++n)
        EXPECT_EQ(std::string::npos, lines.find(std::to_string(n) + "  failed attempts)")) << n;
    EXPECT_EQ(2u, app.recorder.count(KVATPSystemCommand::LOGIN_REJECTED))
        << "the first refused recovery and the eighth, as the log line";
}

// The server refuses every recovery login: the application hears of the
// first refusal, the library goes on trying, and a logout ends the login.
TEST_F(LoginApi, ARefusedRecoveryIsToldOnceAndTriedUntilTheLogout)
{
    std::atomic<int> refused{0};
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, [&refused](const KVPeerMessage& received, KVATPMessage&) {
        Peer::Messages out;
        const std::string user = received.text(0xFF01);
        // The request type, not a counter, decides here: the application's own login is accepted,
        // and every recovery is refused however many come.
        if (received.number(KVATPLoginMessage::LOGIN_REQUEST_TYPE) == 2) {
            ++refused;
            KVATI_CMD_STATUS_DESC status{5, const_cast<char*>("Password changed")};
            out.emplace_back(new KVATPSystemReplyMessage(2, &status, user.c_str(), nullptr, nullptr, 0));
        } else {
            out.emplace_back(new KVATPSystemReplyMessage(1, nullptr, user.c_str(), "S1", "", 0));
        }
        return out;
    });
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    peer.drop();
    // Waiting for three refusals gives the library the chance to report more than one. The count
    // of one after it then means that the later ones were kept back.
    ASSERT_TRUE(pumpUntil([&] { return refused.load() >= 3; }));
    ASSERT_EQ(1u, app.recorder.count(KVATPSystemCommand::LOGIN_REJECTED));
    KVRecordedEvent told;
    // Event 2 is LOGIN_REJECTED; the call copies the recorded event into `told`.
    app.recorder.has(2, &told);
    EXPECT_EQ(5, told.status);
    EXPECT_EQ("Password changed", told.text);

    // No recovery was accepted, so the login still goes by the session id of its first acceptance.
    EXPECT_EQ(0, KVATILogout("S1", 0));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATILogout("S1", 0)) << "the logout ended the login";
    EXPECT_EQ(0u, CountOf(peer.messages(), 3)) << "answered by the library";
    // The logins already on their way arrive; then none follows.
    auto settled = [&] {
        size_t last = CountOf(peer.messages(), 1);
        // Ends after five rounds in a row without a new login; one that arrives sets the count
        // back to 0. With counts of 4, 5, 5, 5, 5, 5, 5 the first round resets it and the next
        // five end the loop.
        for (int quiet = 0; quiet < 5;) {
            KVATIWaitMessage(20);
            const size_t now = CountOf(peer.messages(), 1);
            quiet = now == last ? quiet + 1 : 0;
            last = now;
        }
        return last;
    };
    // The first run lets the late logins come in. The second starts from that number and would
    // return a higher one if the library were still trying.
    const size_t sent = settled();
    EXPECT_EQ(sent, settled()) << "no login after the logout";
}

// A restoration that cannot send its login ends it, and tells the
// application as of a refused login. Here the login cannot be built: the
// identification it carries has grown past what a message holds.
TEST_F(LoginApi, ARestorationThatCannotGoOnEndsTheLoginWithARefusal)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    // Must outlive the Ident call, since the description holds only a pointer to its characters.
    const std::string company(70000, 'c');
    KVATI_INTERNAL_IDENTIFICATION_DESC identification;
    // Clears the other members, so that only the company is given.
    std::memset(&identification, 0, sizeof identification);
    identification.identification.company = company.c_str();
    // Done after the first login, which has to succeed with the ordinary identification, and
    // before the drop, so that the recovery login is the one that picks up the oversized one.
    KVATIApp::Instance()->Ident(&identification);
    peer.drop();
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_REJECTED) == 1; }));
    KVRecordedEvent told;
    app.recorder.has(2, &told);
    EXPECT_NE(0, told.status);
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // text and leaves the part in brackets open.
    EXPECT_EQ(0u, told.text.rfind("Recovery terminated without success [", 0)) << told.text;
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATILogout("S1", 0)) << "the login is gone";
    // Only the first login ever reached the peer; the failed one was never sent.
    EXPECT_EQ(1u, CountOf(peer.messages(), 1));
}

// Between the drop and the recovery login there is no server session to log out of, so the library
// gives the answer itself and calls off the restoration.
TEST_F(LoginApi, LogoutWhileRestoringIsAnsweredLocally)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    // The restoration waits in its first delay.
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    // Stretches each second of the restoration's delay to 100, far longer than the test runs. It
    // is set after the login and before the drop, so that the coming restoration uses it.
    slow.restoreSecondMs = 100000;
    KVATIEngineTiming::Set(slow);
    peer.drop();
    // Two status events show that the loss of the line has been handled, so the logout meets a
    // restoration and not a live login.
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::STATUS) == 2; }));
    EXPECT_EQ(0, KVATILogout("S1", 0));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ("S1", app.recorder.events().back().sessionId);
    EXPECT_EQ(0u, CountOf(peer.messages(), 3));
    EXPECT_EQ(1u, CountOf(peer.messages(), 1)) << "no recovery login after the logout";
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATILogout("S1", 0));
}

// The restore-login thread still waits after its accepted login: the logout
// goes to the server all the same.
TEST_F(LoginApi, ALogoutRightAfterARestoredLoginIsSentWithTheNewSessionId)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    KVATIEngineTiming::Values slower = KVATIEngineTiming::Get();
    // 100 ms for each second of delay keeps the restore-login thread waiting long enough for the
    // logout below to overlap it.
    slower.restoreSecondMs = 100;
    KVATIEngineTiming::Set(slower);
    peer.drop();
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2; }));
    // The restored login has a new session id. The old S1 no longer names it, so the logout has to
    // use S2.
    EXPECT_EQ("S2", app.recorder.events().back().sessionId);
    EXPECT_EQ(0, KVATILogout("S2", 0));
    const auto logout = peer.waitFor(Peer::OfType(KVATPLogoutMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(logout);
    // Field 0xFF04 carries the session id in the message that was sent.
    EXPECT_EQ("S2", logout->text(0xFF04));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    EXPECT_EQ("S2", app.recorder.events().back().sessionId);
}

// A logout that cannot be sent while the line is down is refused and leaves
// the login to be restored, and logged out, once the line is back. The first
// Session Lost status may come from the outbound flow, which meets the dead
// line before the inbound flow has marked it down: a logout then is still
// taken, fails to send and is rejected, which ends the login. The line is
// marked down once the library reconnects.
TEST_F(LoginApi, ALogoutRefusedWhileTheLineIsDownLeavesTheLoginToBeRestored)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    // Set before the drop. Otherwise the library could reconnect at once and the line would not
    // stay down for the logout.
    peer.refuse();
    peer.drop();
    ASSERT_TRUE(pumpUntil([&] {
        // Both signs are needed: the log line shows that the library is reconnecting, the status
        // that the application has been told of the loss.
        if (topics().find("Re-connect to server") == std::string::npos)
            return false;
        for (const KVRecordedEvent& e : app.recorder.events())
            if (e.event == KVATPSystemCommand::STATUS && e.status == KVATI_ERR_SESSION_LOST)
                return true;
        return false;
    }));
    // The refusal comes back as the return code and no logout is started, so the login is still
    // there to be restored after resume().
    EXPECT_EQ(KVATI_ERR_SESSION_LOST, KVATILogout("S1", 0));
    peer.resume();
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2; }, 10000));
    EXPECT_EQ("S2", app.recorder.events().back().sessionId);
    EXPECT_EQ(0, KVATILogout("S2", 0));
    const auto logout = peer.waitFor(Peer::OfType(KVATPLogoutMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(logout);
    EXPECT_EQ("S2", logout->text(0xFF04));
}

// Searches every log file for the passwords and the hint, in the clear and in the form in which
// they were sent.
TEST_F(LoginApi, NoPasswordOrHintReachesAnyLogFile)
{
    // Switches on the binary transmission log before the session opens, so that it is among the
    // files searched.
    KVATIPreferences::instance().transLogBin(true);
    open();
    ASSERT_EQ(0, login("ann", "Pw0ldSecret"));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 1; }));
    ASSERT_EQ(0, KVATISetPassword("S1", "Pw0ldSecret", "N3wSecretPw", "N3wSecretPw", "MyHintWords"));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::SET_PASSWORD_ACCEPTED) == 1; }));
    const auto change = peer.waitFor(Peer::OfType(KVATPSetPasswordMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(change);
    EXPECT_EQ(0, KVATILogout("S1", 0));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    // Closed before the files are read, so that what the session writes at its end is searched
    // too.
    KVATICloseSession();

    std::vector<std::pair<std::string, std::string>> files;
    ReadTree(directory().path(), files);
    ASSERT_FALSE(files.empty());
    // The secrets in the clear, and as they travelled (enciphered).
    std::vector<std::string> secrets = {"Pw0ldSecret", "N3wSecretPw", "MyHintWords"};
    // The peer keeps its messages after the session has closed, so the login can still be fetched
    // without waiting.
    const auto sentLogin = peer.waitFor(Peer::OfType(KVATPLoginMessage::MESSAGE_TYPE), 0);
    ASSERT_TRUE(sentLogin);
    for (const KVPeerMessage* m : {&*sentLogin, &*change})
        for (const BodyField& f : m->fields) {
            // text() gives the readable value, while `f.text` is the field as it travelled. A
            // field whose readable value is one of the three secrets adds its travelled form to
            // the search.
            const std::string clear = m->text(f.id);
            if (clear == secrets[0] || clear == secrets[1] || clear == secrets[2])
                secrets.push_back(f.text);
        }
    // Three secrets in the clear and at least two enciphered forms. Fewer would mean that the
    // fields were not recognised, and the search would then prove less than it seems to.
    ASSERT_GE(secrets.size(), 5u) << "the login's password and the change's passwords";
    for (const auto& file : files)
        for (const std::string& secret : secrets)
            EXPECT_EQ(std::string::npos, file.second.find(secret)) << secret << " in " << file.first;
}

TEST_F(LoginApi, TextsAndEventsTravelBothWays)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    const char* lines[] = {"first", "second"};
    EXPECT_EQ(0, KVATISendText("S1", 7, 5, "TAG", 2, lines));
    const auto text = peer.waitFor(Peer::OfType(KVATPTextMessage::MESSAGE_TYPE), 2000);
    ASSERT_TRUE(text);
    // Each line travels as a repeat of the same field. The index picks the repeat, which shows
    // that both lines arrive and in their order.
    EXPECT_EQ("first", text->text(KVATPTextMessage::MESSAGE_TEXT, 0));
    EXPECT_EQ("second", text->text(KVATPTextMessage::MESSAGE_TEXT, 1));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISendText("S1", 7, 5, "TAG", 2, nullptr));

    EXPECT_EQ(0, KVATISendClientEvent("S1", "ann", 1, "something happened"));
    EXPECT_TRUE(peer.waitFor(Peer::OfType(KVEventServiceMessage::MESSAGE_TYPE), 2000));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISendClientEvent("S1", "", 1, "x"));
    EXPECT_STREQ("User event usage error", KVATIGetLastError());

    // inject() takes ownership of the message and sends it as the server would, so the rest of the
    // test covers the opposite direction.
    peer.inject(std::unique_ptr<KVATPMessage>(new KVATPTextMessage("S1", "TAG", "hello")));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::TEXT_MESSAGE) == 1; }));
    KVEventServiceMessage::Event event(KVEventServiceMessage::INFORMATION, "ann", "host", "app", "data");
    peer.inject(std::unique_ptr<KVATPMessage>(new KVEventServiceMessage(event)));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::SERVICE_EVENT) == 1; }));
}

TEST_F(LoginApi, DownloadsGoThroughThePrimaryUsersFileTransfer)
{
    open();
    // The missing user is reported even though the request is null as well, so the login is
    // checked first.
    EXPECT_EQ(KVATI_ERR_NO_PRIMARY_USER, KVATIDownloadFile(35, nullptr));
    ASSERT_TRUE(loggedIn("ann", 1));
    KVATI_FTX_REQUEST_DESC request{"report.txt", nullptr, nullptr};
    EXPECT_EQ(0, KVATIDownloadFile(35, &request));
    EXPECT_TRUE(peer.waitFor(Peer::OfType(KVATPFileTransferMessage::MESSAGE_TYPE), 2000));
    // A second download under command 35 is refused while the first is open.
    EXPECT_EQ(KVATI_ERR_DOWNLOAD_IN_PROGRESS, KVATIDownloadFile(35, &request));
    // The download's progress and the server's own requests reach the processor.
    peer.inject(std::unique_ptr<KVATPMessage>(
        new KVATPFileTransferMessage("report.txt", KVATPFileTransferMessage::REQUEST_FILE_ACCEPTED, 0, nullptr)));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::REQUEST_FILE_ACCEPTED) == 1; }));
    peer.inject(std::unique_ptr<KVATPMessage>(
        new KVATPFileTransferMessage(".", KVATPFileTransferMessage::GET_DIRECTORY_LIST, 5, nullptr)));
    // Two file transfer messages in all: the download request and the answer to the directory
    // request. The refused second download sent nothing.
    EXPECT_TRUE(pumpUntil([&] { return CountOf(peer.messages(), 40) == 2; })) << "the server's request is answered";
    // Command 36 is taken although the download under 35 has not ended, so the two do not block
    // each other. 37 is not a download command.
    EXPECT_EQ(0, KVATIDownloadFile(36, &request));
    EXPECT_EQ(KVATI_ERR_UNKNOWN_COMMAND, KVATIDownloadFile(37, &request));
    // The processor goes with the login.
    EXPECT_EQ(0, KVATILogout("S1", 0));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
    // The same request that was accepted before is now refused for want of a user, because ann was
    // the only one logged in.
    EXPECT_EQ(KVATI_ERR_NO_PRIMARY_USER, KVATIDownloadFile(35, &request));
}

TEST_F(LoginApi, ApplicationPropertiesNeedHivecoreSupport)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    KVATIApplicationPropertyCollection properties("client", "1.0", 1);
    // Without the support the post still returns 0, but nothing is sent, as the count of type 37
    // messages shows. The return code alone would not reveal the difference.
    EXPECT_EQ(0, KVATIPostMessage("S1", 0, KVATPUserCommand::APPLICATION_PROPERTY_NOTIFICATION, &properties, 0));
    // Builds a new message for each use, since inject() takes the one it is given.
    auto property = [] {
        return std::unique_ptr<KVATPMessage>(
            new KVATPApplicationPropertyMessage(KVATUString("ann"), KVATUString("S1"), 34));
    };
    peer.inject(property());
    ASSERT_TRUE(pumpUntil([&] { return peer.messages().size() >= 3 && KVATIPeekMessage() != 0; }));
    EXPECT_EQ(0u, CountOf(peer.messages(), 37));
    EXPECT_EQ(0u, app.recorder.count(KVATPSystemCommand::ORDER_REFRESH));

    // Takes effect in the running session, without a new login: the same post and the same
    // incoming message now get through.
    KVATIEnableHivecoreSupport();
    EXPECT_EQ(0, KVATIPostMessage("S1", 0, KVATPUserCommand::APPLICATION_PROPERTY_NOTIFICATION, &properties, 0));
    EXPECT_TRUE(peer.waitFor(Peer::OfType(KVATPApplicationPropertyMessage::MESSAGE_TYPE), 2000));
    peer.inject(property());
    // The event number is the 34 given to the message in its constructor.
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::ORDER_REFRESH) == 1; }));
    peer.inject(
        std::unique_ptr<KVATPMessage>(new KVATPApplicationPropertyMessage(KVATUString("zed"), KVATUString("S9"), 34)));
    std::string failed;
    ASSERT_TRUE(pumpUntil([&] {
        // No login has session S9, so there is no callback to tell. The failure comes back from
        // the call that handles the message, and its text is read straight away, before another
        // call can replace it.
        if (KVATIWaitMessage(20) == KVATI_ERR_NO_SUCH_LOGIN)
            failed = KVATIGetLastError();
        return !failed.empty();
    }));
    EXPECT_EQ("Ignoring application property message for session S9 (cannot identify login)", failed);
}

TEST_F(LoginApi, SubscribedUsersAndUserDetailsReachTheApplication)
{
    peer.setSubscribableUsers({"carl", "dora"});
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, [](const KVPeerMessage& received, KVATPMessage&) {
        // Kept under its own type until the permissioning is set, then moved into the list of
        // messages.
        auto reply = std::make_unique<KVATPSystemReplyMessage>(1, nullptr, received.text(0xFF01).c_str(), "S1", "", 0);
        reply->SetInternalPermissioning(0x3);
        Peer::Messages out;
        out.push_back(std::move(reply));
        return out;
    });
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    // The test asks for nothing itself: the query for the users follows from the accepted login.
    EXPECT_TRUE(peer.waitFor(Peer::OfType(KVATPQuerySubscribeUserMessage::MESSAGE_TYPE, 57), 2000));
    ASSERT_TRUE(
        pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::QUERY_SUBSCRIBED_USERS_ACCEPTED) == 1; }));
    // The names arrive complete and in the order in which the peer was given them.
    EXPECT_EQ((std::vector<std::string>{"carl", "dora"}), app.recorder.events().back().names);

    peer.inject(
        std::unique_ptr<KVATPMessage>(new KVATPUserDetailsMessage(78, "ann", "S1", KVATPRoutableMessage::AM_NOTIFY)));
    // The details message bears command number 78, which reaches the application as the event of
    // that number.
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::TRADE_REFUSE_REJECTED) == 1; }));
}

TEST_F(LoginApi, ARecoveryRejectedOnceIsTriedAgainAndAccepted)
{
    std::atomic<int> answered{0};
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, RejectTheSecond(answered));
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    peer.drop();
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 2; }, 10000));
    // The first login, the refused recovery and the accepted one: three answers, so nothing was
    // tried after the success.
    EXPECT_EQ(3, answered.load());
    EXPECT_EQ(1u, app.recorder.count(KVATPSystemCommand::LOGIN_REJECTED)) << "the refusal is told, and the login stays";
    // This peer accepts every login as S1, so the restored login has the same id as before the
    // drop.
    EXPECT_EQ(0, KVATILogout("S1", 0));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGOUT_ACCEPTED) == 1; }));
}

TEST_F(LoginApi, LoginTerminatedWhileRestoringEndsTheLogin)
{
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    KVATIEngineTiming::Values slow = KVATIEngineTiming::Get();
    // Keeps the recovery login from being sent, so that the termination arrives while the
    // restoration is still waiting.
    slow.restoreSecondMs = 100000;
    KVATIEngineTiming::Set(slow);
    peer.drop();
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::STATUS) == 2; }));
    // The termination needs a line to travel on. The first connection is gone, so the second must
    // be up before the message is injected.
    ASSERT_TRUE(peer.waitForSessions(2, 5000));
    KVATI_CMD_STATUS_DESC status{0, const_cast<char*>("Terminated by the operator")};
    // Reply number 3 is LOGIN_TERMINATED.
    peer.inject(std::unique_ptr<KVATPMessage>(new KVATPSystemReplyMessage(3, &status, "ann", "S1", "", 0)));
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_TERMINATED) == 1; }));
    EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, KVATILogout("S1", 0));
    EXPECT_EQ(1u, CountOf(peer.messages(), 1)) << "no recovery login once terminated";
}

// The answer to a logout ends the login before its callback runs: from that
// callback, or from a thread it starts and joins, the user logs in again as
// one without a login, and the ended session is unknown. A terminated login
// keeps its user's name until its callback has returned.
TEST_F(LoginApi, AUserLogsInAgainFromTheCallbackOfItsLogoutsAnswer)
{
    // Read by the peer each time it answers a logout, so one answer function serves all rows and
    // the test only changes the number.
    std::atomic<unsigned int> answer{0};
    peer.setAnswer(KVATPLogoutMessage::MESSAGE_TYPE, [&answer](const KVPeerMessage& received, KVATPMessage&) {
        Peer::Messages out;
        out.emplace_back(new KVATPSystemReplyMessage(answer.load(), nullptr, received.text(0xFF01).c_str(),
                                                     received.text(0xFF04).c_str(), "", 0));
        return out;
    });
    struct Row {
        unsigned int answer;
        bool fromThread;
    };
    const Row rows[] = {
        {KVATPSystemCommand::LOGOUT_ACCEPTED, false},
        {KVATPSystemCommand::LOGOUT_ACCEPTED, true},
        {KVATPSystemCommand::LOGOUT_REJECTED, false},
    };
    open();
    ASSERT_TRUE(loggedIn("ann", 1));
    // Owned by the hook, which the session's end may still call.
    const auto again = std::make_shared<LoginAgain>();
    app.then = [again](uint32_t event) { (*again)(event); };
    size_t logins = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.answer) + (row.fromThread ? " from a thread" : " in the callback"));
        // Each acceptance brings a new session id, so the id to end is taken from the latest one.
        const std::string ended = app.recorder.last(KVATPSystemCommand::LOGIN_ACCEPTED).sessionId;
        *again = LoginAgain{&app, row.answer, row.fromThread, ended};
        // Set before the logout is sent, or the peer would answer with the previous row's number.
        answer = row.answer;
        ASSERT_EQ(0, KVATILogout(ended.c_str(), 0));
        // The callback runs on this thread inside the pump, so once `acted` is seen here it has
        // returned and both codes are final.
        ASSERT_TRUE(pumpUntil([&] { return again->acted; }));
        EXPECT_EQ(0, again->login);
        // Holds for the rejected logout too: that answer also ends the login.
        EXPECT_EQ(KVATI_ERR_NO_SUCH_LOGIN, again->logout);
        EXPECT_EQ(ended, app.recorder.events().back().sessionId) << "the callback has the reply's session id";
        ++logins;
        ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == logins; }));
        // The total on the wire grows with each row, from 1 to 4, so every login made in a
        // callback was sent exactly once.
        EXPECT_EQ(logins, CountOf(peer.messages(), KVATPLoginMessage::MESSAGE_TYPE));
        EXPECT_NE(ended, app.recorder.last(KVATPSystemCommand::LOGIN_ACCEPTED).sessionId);
    }

    const std::string terminated = app.recorder.last(KVATPSystemCommand::LOGIN_ACCEPTED).sessionId;
    *again = LoginAgain{&app, KVATPSystemCommand::LOGIN_TERMINATED, false, ""};
    peer.inject(std::unique_ptr<KVATPMessage>(
        new KVATPSystemReplyMessage(KVATPSystemCommand::LOGIN_TERMINATED, nullptr, "ann", terminated.c_str(), "", 0)));
    ASSERT_TRUE(pumpUntil([&] { return again->acted; }));
    // The opposite of the rows above: while the termination's callback runs, the user still counts
    // as having the terminated login, so the new one is refused.
    EXPECT_EQ(KVATI_ERR_LOGIN_TERMINATED, again->login);
    // Still four logins, so the refused one never left the library.
    EXPECT_EQ(logins, CountOf(peer.messages(), KVATPLoginMessage::MESSAGE_TYPE));
}

// A refused login, outside a restoration, ends before its callback as well.
TEST_F(LoginApi, AUserLogsInAgainFromTheCallbackOfARefusedLogin)
{
    // Starts at 1 so that the first login is the refused one and the login made in the callback is
    // accepted.
    std::atomic<int> answered{1};
    peer.setAnswer(KVATPLoginMessage::MESSAGE_TYPE, RejectTheSecond(answered));
    open();
    // There is no session id to log out of after a refused login, so the name stays empty and only
    // the new login is tried.
    const auto again = std::make_shared<LoginAgain>(LoginAgain{&app, KVATPSystemCommand::LOGIN_REJECTED, false, ""});
    app.then = [again](uint32_t event) { (*again)(event); };
    ASSERT_EQ(0, login("ann"));
    ASSERT_TRUE(pumpUntil([&] { return again->acted; }));
    EXPECT_EQ(0, again->login);
    ASSERT_TRUE(pumpUntil([&] { return app.recorder.count(KVATPSystemCommand::LOGIN_ACCEPTED) == 1; }));
    // The refused login and the one from the callback; the refusal outside a restoration causes no
    // retries by the library.
    EXPECT_EQ(2u, CountOf(peer.messages(), KVATPLoginMessage::MESSAGE_TYPE));
}
