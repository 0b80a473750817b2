/*
 * Calls the request methods of the application object directly, in a process without a session
 * manager, and checks how each call is refused. A table supplies the calls; a loop makes one, then
 * reads the return code, the text and the error level it left behind. Nothing can be sent here, so
 * KVATI_ERR_NO_SESSION is the sign that the arguments got past the checks made before the session
 * manager is looked for. A second test asks for the identification from two threads and compares
 * the copies they receive.
 */
#include "application/application_object.h"

#include "api/ombx_api.h"
#include "support/api_process_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// The base class gives each test its own process, so the last error and the identification left by
// one test are not seen by the other.
class ApplicationRequests : public KVApiProcessTest {
protected:
    // Bound while the fixture is built, so the instance must exist by then: the pointer is
    // dereferenced at once.
    KVATIApp& app = *KVATIApp::Instance();
};

// Has an empty body because the rows need only its non-null address. Passing nullptr in its place
// ends in KVATI_ERR_NO_CALLBACK, so a row that is to get beyond that check must pass this
// function.
void ignoreStatus(uint32_t, KVATI_CMD_STATUS_DESC*, void*, void*) {}

struct RequestCase {
    const char* name;
    // Takes the object as a parameter, so that most rows need no capture. The result is the code
    // the method returns.
    std::function<int(KVATIApp&)> call;
    int code;
    // Compared with KVATIGetLastError() after the call, by content and to the last character, so
    // the spelling must match the library's own.
    const char* text;
};

// These strings have static storage, which lets the lambdas use them without a capture and keeps
// their c_str() pointers valid during the calls. The pair lies on both sides of the limit: going
// by the row names, 1024 characters pass and 1025 are refused.
const std::string longest(KVATIApp::sm_MaxLenUser, 'u');
// Serves for session ids and passwords as well as user names; in those rows too this length is
// refused as too long.
const std::string tooLong(KVATIApp::sm_MaxLenUser + 1, 'u');
// One character more than sm_MaxLenMessage. The login row that passes it still ends in
// KVATI_ERR_NO_SESSION, which shows that the tag has not been looked at by then.
const std::string longestTag(KVATIApp::sm_MaxLenMessage + 1, 't');

}  // namespace

// Without a session manager a request that passes its checks is refused with
// 132; the checks come first, and the first that fails decides.
TEST_F(ApplicationRequests, SessionChecksRefuseInOrderBeforeTheSessionManager)
{
    // Expected by the rows whose arguments raise no objection before the session manager is looked
    // for.
    const int noSession = KVATI_ERR_NO_SESSION;
    const int invalid = KVATI_ERR_INVALID_ARGUMENT;
    // Shared by the rows whose session id is present but unusable: 1025 characters, a newline, or
    // the byte 0x7f. A null or empty id gives "Session id not specified" instead.
    const char* const badSid = "Session id contains illegal characters or is too long";
    // The lambdas copy these arrays of pointers by value. Inside a lambda that is not mutable the
    // copied elements are const, hence the const_cast when they are passed on as const char**.
    const char* peers[] = {"ann", "bob"};
    // The first name is good and the second holds a tab, so the refusal proves that the check goes
    // on past the first entry.
    const char* badPeers[] = {"ann", "b\tb"};
    // Each row should break one check and satisfy those before it. The password rows show the
    // order: an overlong new password is reported although it also differs from the confirmed "n".
    // They also show how the texts are compared: "xoldx" contains "old" and is refused, an empty
    // old password is contained in any new one and gives the same error, the hint "my new1!"
    // contains "new1" and is refused, but "NEW1" passes because case counts.
    const RequestCase cases[] = {
        {"login without name", [](KVATIApp& a) { return a.Login(nullptr, "pw", 0, nullptr, ignoreStatus, nullptr); },
         invalid, "User name not specified"},
        {"login empty name", [](KVATIApp& a) { return a.Login("", "pw", 0, nullptr, ignoreStatus, nullptr); }, invalid,
         "User name not specified"},
        {"login name of 1024",
         [](KVATIApp& a) { return a.Login(longest.c_str(), "pw", 0, nullptr, ignoreStatus, nullptr); }, noSession,
         "No session manager"},
        {"login name of 1025",
         [](KVATIApp& a) { return a.Login(tooLong.c_str(), "pw", 0, nullptr, ignoreStatus, nullptr); }, invalid,
         "User name contains illegal characters or is too long"},
        {"login name with a tab", [](KVATIApp& a) { return a.Login("b\tb", "pw", 0, nullptr, ignoreStatus, nullptr); },
         invalid, "User name contains illegal characters or is too long"},
        {"login without password",
         [](KVATIApp& a) { return a.Login("bob", nullptr, 0, nullptr, ignoreStatus, nullptr); }, invalid,
         "User password not specified"},
        {"login empty password", [](KVATIApp& a) { return a.Login("bob", "", 0, nullptr, ignoreStatus, nullptr); },
         noSession, "No session manager"},
        {"login without callback", [](KVATIApp& a) { return a.Login("bob", "pw", 0, nullptr, nullptr, nullptr); },
         KVATI_ERR_NO_CALLBACK, "System callback not specified"},
        // The tag is checked only with a session manager.
        {"login bad tag",
         [](KVATIApp& a) { return a.Login("bob", "pw", 0, longestTag.c_str(), ignoreStatus, nullptr); }, noSession,
         "No session manager"},
        {"logout without sid", [](KVATIApp& a) { return a.Logout(nullptr, 0); }, invalid, "Session id not specified"},
        {"logout sid of 1025", [](KVATIApp& a) { return a.Logout(tooLong.c_str(), 0); }, invalid, badSid},
        {"logout", [](KVATIApp& a) { return a.Logout("S1", 0); }, noSession, "No session manager"},
        {"disconnect empty sid", [](KVATIApp& a) { return a.Disconnect("", 1, 0); }, invalid,
         "Session id not specified"},
        {"disconnect sid with newline", [](KVATIApp& a) { return a.Disconnect("S\n", 1, 0); }, invalid, badSid},
        {"reconnect without sid", [](KVATIApp& a) { return a.ReconnectTradingSystems(nullptr); }, invalid,
         "Session id not specified"},
        {"reconnect", [](KVATIApp& a) { return a.ReconnectTradingSystems("S1"); }, noSession, "No session manager"},
        {"password without sid", [](KVATIApp& a) { return a.SetPassword(nullptr, "old", "new1", "new1", nullptr); },
         invalid, "Session id not specified"},
        {"password bad sid", [](KVATIApp& a) { return a.SetPassword("S\x7f", "old", "new1", "new1", nullptr); },
         invalid, badSid},
        {"password without old", [](KVATIApp& a) { return a.SetPassword("S1", nullptr, "new1", "new1", nullptr); },
         invalid, "Password not specified"},
        {"password empty new", [](KVATIApp& a) { return a.SetPassword("S1", "old", "", "new1", nullptr); }, invalid,
         "New password not specified"},
        {"password without confirmed", [](KVATIApp& a) { return a.SetPassword("S1", "old", "new1", nullptr, nullptr); },
         invalid, "Confirmed password not specified"},
        {"password new too long", [](KVATIApp& a) { return a.SetPassword("S1", "old", tooLong.c_str(), "n", nullptr); },
         invalid, "New password contains illegal characters or is too long"},
        {"password confirmed with tab", [](KVATIApp& a) { return a.SetPassword("S1", "old", "new1", "n\t", nullptr); },
         invalid, "Confirmed password contains illegal characters or is too long"},
        {"password mismatch", [](KVATIApp& a) { return a.SetPassword("S1", "old", "new1", "New1", nullptr); },
         KVATI_ERR_PASSWORD_MISMATCH, "New password did not match the confirmed password"},
        {"password holds the old", [](KVATIApp& a) { return a.SetPassword("S1", "old", "xoldx", "xoldx", nullptr); },
         KVATI_ERR_PASSWORD_RESEMBLES_OLD, "New password resembles the old password to much"},
        {"password with empty old", [](KVATIApp& a) { return a.SetPassword("S1", "", "new1", "new1", nullptr); },
         KVATI_ERR_PASSWORD_RESEMBLES_OLD, "New password resembles the old password to much"},
        {"password in the hint", [](KVATIApp& a) { return a.SetPassword("S1", "old", "new1", "new1", "my new1!"); },
         KVATI_ERR_HINT_RESEMBLES_PASSWORD, "New password hint resembles the new password to much"},
        {"password other case in hint", [](KVATIApp& a) { return a.SetPassword("S1", "old", "new1", "new1", "NEW1"); },
         noSession, "No session manager"},
        {"connect without sid",
         [](KVATIApp& a) { return a.Connect(nullptr, nullptr, 3, 0, ignoreStatus, nullptr, nullptr); }, invalid,
         "Session id not specified"},
        {"connect without callback",
         [](KVATIApp& a) { return a.Connect("S1", nullptr, 3, 0, nullptr, nullptr, nullptr); }, KVATI_ERR_NO_CALLBACK,
         "Trading system callback not specified"},
        {"connect", [](KVATIApp& a) { return a.Connect("S1", nullptr, 3, 0, ignoreStatus, nullptr, nullptr); },
         noSession, "No session manager"},
        {"attach without broker",
         [](KVATIApp& a) { return a.AttachBroker("", "t", 3, 0, ignoreStatus, nullptr, nullptr); }, invalid,
         "Broker username not specified"},
        {"attach without trader",
         [](KVATIApp& a) { return a.AttachBroker("b", nullptr, 3, 0, ignoreStatus, nullptr, nullptr); }, invalid,
         "Trader username not specified"},
        {"attach without callback",
         [](KVATIApp& a) { return a.AttachBroker("b", "t", 3, 0, nullptr, nullptr, nullptr); }, KVATI_ERR_NO_CALLBACK,
         "Trading system callback not specified"},
        {"detach without broker", [](KVATIApp& a) { return a.DetachBroker(nullptr, "t", 3, 0); }, invalid,
         "Broker username not specified"},
        {"detach without trader", [](KVATIApp& a) { return a.DetachBroker("b", "", 3, 0); }, invalid,
         "Trader username not specified"},
        {"detach", [](KVATIApp& a) { return a.DetachBroker("b", "t", 3, 0); }, noSession, "No session manager"},
        {"peers without name",
         [peers](KVATIApp& a) { return a.LogoutPeers(nullptr, const_cast<const char**>(peers), 2); }, invalid,
         "User name not specified"},
        {"peers bad name", [](KVATIApp& a) { return a.LogoutPeers(tooLong.c_str(), nullptr, 0); }, invalid,
         "User name contains illegal characters or is too long"},
        {"peers null array with a count", [](KVATIApp& a) { return a.LogoutPeers("bob", nullptr, 2); }, invalid,
         "Peer user names not specified"},
        {"peers with a bad entry",
         [badPeers](KVATIApp& a) { return a.LogoutPeers("bob", const_cast<const char**>(badPeers), 2); }, invalid,
         "Peer user name not specified, contains illegal characters or is too long"},
        {"peers", [peers](KVATIApp& a) { return a.LogoutPeers("bob", const_cast<const char**>(peers), 2); }, noSession,
         "No session manager"},
        {"post without sid", [](KVATIApp& a) { return a.Post("", 1, 12, nullptr, 0); }, invalid,
         "Session id not specified"},
        // The session manager is looked for before the command is checked.
        {"post unknown command", [](KVATIApp& a) { return a.Post("S\t", 1, 12, nullptr, 0); }, noSession,
         "No session manager"},
        {"text bad sid", [](KVATIApp& a) { return a.SendText(tooLong.c_str(), 0, 0, "p", 0, nullptr); }, invalid,
         badSid},
        {"text negative count", [](KVATIApp& a) { return a.SendText("S1", 0, 0, "p", -1, nullptr); }, invalid,
         "Text lines not specified"},
        {"text null lines", [](KVATIApp& a) { return a.SendText("S1", 0, 0, "p", 2, nullptr); }, invalid,
         "Text lines not specified"},
        {"event empty user", [](KVATIApp& a) { return a.SendClientEvent("S1", "", 1, "data"); }, invalid,
         "User event usage error"},
        {"event null data", [](KVATIApp& a) { return a.SendClientEvent("S1", "bob", 1, nullptr); }, invalid,
         "User event usage error"},
        {"event null session", [](KVATIApp& a) { return a.SendClientEvent(nullptr, "bob", 1, "data"); }, noSession,
         "No session manager"},
        {"download 37", [](KVATIApp& a) { return a.DownloadFile(37, nullptr); }, KVATI_ERR_UNKNOWN_COMMAND,
         "Command 37 not supported"},
        {"download 35", [](KVATIApp& a) { return a.DownloadFile(35, nullptr); }, noSession, "No session manager"},
        {"upgrade reply 42", [](KVATIApp& a) { return a.SendUpgradeReply(42, nullptr); }, KVATI_ERR_UNKNOWN_COMMAND,
         "Command 42 not supported"},
        {"trade flags without sid", [](KVATIApp& a) { return a.SetTradeControlFlags(nullptr, 1, 0); }, invalid,
         "Session id not specified"},
        {"counterparty without sid",
         [](KVATIApp& a) {
             // Set to 0 so that no indeterminate value is handed over. The row looks at the code
             // and the text, not at these three afterwards.
             unsigned int owner = 0, bid = 0, ask = 0;
             return a.GetCounterpartyState("", 1, 0, 0, owner, bid, ask);
         },
         invalid, "Session id not specified"},
        {"unregister", [](KVATIApp& a) { return a.UnregisterTradingSessionId("S1", 3, 1); }, noSession,
         "No session manager"},
    };
    // The rows run one after another on the same object, so each finds the last error of the row
    // before and must replace it with its own.
    for (const RequestCase& c : cases) {
        // Adds the row's name to a failure message; the expectations below do not stop the loop,
        // and without the name the failing row could not be told.
        SCOPED_TRACE(c.name);
        // Must come before the two lines below, which read what this call recorded.
        EXPECT_EQ(c.code, c.call(app));
        // The methods are called on the object and not through the C functions, so no interface
        // error comes first and the text is that of the object's own record.
        EXPECT_STREQ(c.text, KVATIGetLastError());
        // Refused arguments and a missing session manager are both recorded at level ERROR.
        EXPECT_EQ(KVATUErr::ERROR, KVATIApp::GetLastErrorRecord().GetErrorLevel());
    }
}

TEST_F(ApplicationRequests, IdentificationIsFilledOnceFromAnyThread)
{
    // One element for each thread, so the two results are stored without a lock.
    KVATPIdentInfo seen[2];
    // May overlap with the call on the main thread; either of them can be the one that finds the
    // identification not yet filled.
    std::thread other([&] { seen[1] = app.GetIdent(); });
    seen[0] = app.GetIdent();
    // Has to precede the loop: until the thread has ended, seen[1] may still be being written.
    other.join();
    for (const KVATPIdentInfo& ident : seen) {
        EXPECT_STREQ(KVATIApp::Version(), ident.sdkVersionName().c_str());
        // One byte for each part of the version: 1, 4, 13 and 0 give 01, 04, 0D and 00.
        EXPECT_EQ(0x01040D00u, ident.sdkVersionNumber());
        EXPECT_STREQ("Apr 28 2006", ident.sdkBuildDate().c_str());
        // Tested just for being filled, so that the test is not tied to one platform.
        EXPECT_FALSE(ident.sdkPlatform().empty());
    }
    // The address depends on the machine, so there is no fixed value to expect; the two copies are
    // compared with each other.
    EXPECT_EQ(seen[0].sdkHostIPAddress(), seen[1].sdkHostIPAddress());
    // Later changes to the identification are kept, not filled over.
    EXPECT_EQ(0, app.SetComponentType(23));
    // The type starts as 6. A further GetIdent() that filled the record anew with its defaults
    // would bring that back and lose the 23.
    EXPECT_EQ(23u, app.GetIdent().appComponentType());
}
