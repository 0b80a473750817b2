/*
 * Calls the exported functions while no session is open and checks three things: the code or value
 * each one answers, the last-error text, and the state it leaves in the application object, the
 * preferences and the profile file. Many tests plant a known error first and read it back
 * afterwards, which tells a call that records an error from one that only returns a code. Settings
 * are changed and not put back, so a test added here must not count on values left by another.
 */
#include "api/ombx_api.h"
#include "api/ombx_api_cpp.h"

#include "application/api_initialisation.h"
#include "application/application_object.h"
#include "engine/common/preferences.h"
#include "protocol/core/command_ids.h"
#include "support/api_process_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The interface is process-wide: every test has a process of its own.
class ExportedFunctions : public KVApiProcessTest {
protected:
    // Plants the text "before" as the last error. If it is still there after a call, the call
    // recorded nothing; any other text came from the call.
    static void markLastError() { KVATIApp::SetLastError(KVATUErr(1, KVATUErr::ERROR, "before")); }
};

void ignoreStatus(uint32_t, KVATI_CMD_STATUS_DESC*, void*, void*) {}

// Binds a call's arguments in a closure, so that functions with different signatures can go
// through one loop; the name only labels a failure.
struct EngineCall {
    const char* name;
    std::function<int()> call;
};

}  // namespace

TEST_F(ExportedFunctions, EngineBackedCallsAnswerNoSessionManager)
{
    unsigned int owner = 9, bid = 9, ask = 9;
    const char* peers[] = {"peer"};
    const char* texts[] = {"t"};
    KVATI_FIELD_DESC field;
    std::memset(&field, 0, sizeof field);
    KVATI_DECODE_DATA_DESC data;
    std::memset(&data, 0, sizeof data);
    // The 3 matches the trading system passed to RegisterTSSession below. With another number that
    // call answers 0 instead of the no-session code, as TradingSessionCallsWithoutAMatchAnswerZero
    // shows.
    const KVATI_TS_SESSION_INFO_DESC info = {5, 0, 3};
    KVATI_CMD_STATUS_DESC status = {0, nullptr};
    void* result = &field;

    // Some entries pass null payloads and still expect the no-session code, so for them the
    // session check has to win over any complaint about the payload. The entries that capture by
    // reference use the locals above, which must outlive the table.
    const EngineCall calls[] = {
        {"Login", [] { return KVATILogin("bob", "pw", 0, ignoreStatus, nullptr, nullptr); }},
        {"Logout", [] { return KVATILogout("S1", 0); }},
        {"SetPassword", [] { return KVATISetPassword("S1", "a", "b", "b"); }},
        {"SetPassword with hint", [] { return KVATISetPassword("S1", "a", "b", "b", "hint"); }},
        {"Connect", [] { return KVATIConnect("S1", "pw", 3, 0, ignoreStatus, nullptr, nullptr); }},
        {"Disconnect", [] { return KVATIDisconnect("S1", 1, 0); }},
        {"Attach", [] { return KVATIAttach("broker", "trader", 3, 0, ignoreStatus, nullptr, nullptr); }},
        {"Detach", [] { return KVATIDetach("broker", "trader", 3, 0); }},
        {"PostMessage", [] { return KVATIPostMessage("S1", 1, KVATPUserCommand::POST_MARKET, nullptr, 0); }},
        {"LogoutPeers", [&] { return KVATILogoutPeers("bob", peers, 1); }},
        {"ReconnectTradingSystems", [] { return KVATIReconnectTradingSystems("S1"); }},
        {"RegisterTSSession", [&] { return KVATIRegisterTSSession("S1", 3, &info); }},
        {"UnregisterTSSession", [] { return KVATIUnregisterTSSession("S1", 3, 1); }},
        {"SendText", [&] { return KVATISendText("S1", 3, 0, "tag", 1, texts); }},
        {"SendMessage", [] { return KVATISendMessage("S1", 0, 0, nullptr); }},
        {"SendClientEvent", [] { return KVATISendClientEvent("S1", "bob", 1, "data"); }},
        {"DownloadFile", [] { return KVATIDownloadFile(35, nullptr); }},
        {"SendUpgradeReply", [&] { return KVATISendUpgradeReply(38, &status); }},
        {"SetTradeControlFlags", [] { return KVATISetTradeControlFlags("S1", 1, 0); }},
        {"GetCounterpartyState", [&] { return KVATIGetCounterpartyState("S1", 1, 0, 2, owner, bid, ask); }},
        {"DecodeField", [&] { return KVATIDecodeField("S1", 1, &field, &result); }},
        {"DecodeFieldExt", [&] { return KVATIDecodeFieldExt("S1", 1, &field, nullptr, &result); }},
        {"DecodeDataField", [&] { return KVATIDecodeDataField("S1", 1, &data, &result); }},
    };
    for (const EngineCall& c : calls) {
        SCOPED_TRACE(c.name);
        // Planted again on each pass; otherwise the text left by the previous call would satisfy
        // the check for this one.
        markLastError();
        EXPECT_EQ(KVATI_ERR_NO_SESSION, c.call());
        EXPECT_STREQ("No session manager", KVATIGetLastError());
    }
    // A failed decode leaves no result behind.
    result = &field;
    // The decode entries in the table share this variable, so it was pointed at the field again
    // first. Only then does a null afterwards show that this call cleared it.
    EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATIDecodeField("S1", 1, &field, &result));
    EXPECT_EQ(nullptr, result);

    // The next two calls answer a pointer and an id, not a code, so a null or invalid result
    // together with the error text is how they report the missing session.
    markLastError();
    EXPECT_EQ(nullptr, KVATIGetSessionManagerName());
    EXPECT_STREQ("No session manager", KVATIGetLastError());
    markLastError();
    EXPECT_FALSE(KVATIGetTSSessionID("S1", 1).IsValid());
    EXPECT_STREQ("No session manager", KVATIGetLastError());
}

TEST_F(ExportedFunctions, HeartbeatModesAnswerTheirPreviousSetting)
{
    // The steps form a chain: each previous value is the state the step before left, and the first
    // needs the mode on at the start. Setting 5 and then 0 answers 1, not 5, so the setting is
    // kept as on or off.
    struct Step {
        unsigned int mode;
        unsigned int previous;
        bool now;
    };
    // Any value but 0 is on.
    const Step steps[] = {{5, 1, true}, {0, 1, false}, {0, 0, false}, {0xFFFFFFFFu, 0, true}, {1, 1, true}};
    KVATIApp& app = *KVATIApp::Instance();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mode);
        EXPECT_EQ(s.previous, KVATISetHeartbeatSendMode(s.mode));
        EXPECT_EQ(s.now, app.GetHeartbeatSendMode());
        // Send mode has already changed here, yet receive mode must still answer its old value,
        // which shows that the two are stored apart.
        EXPECT_EQ(s.previous, KVATISetHeartbeatReceiveMode(s.mode));
        EXPECT_EQ(s.now, app.GetHeartbeatReceiveMode());
    }
}

TEST_F(ExportedFunctions, TradingSessionCallsWithoutAMatchAnswerZero)
{
    markLastError();
    // Names trading system 4 while the call passes 3. The mismatch, like the null below, answers 0
    // and leaves the last error alone, so a caller cannot take 0 as proof of a registration.
    const KVATI_TS_SESSION_INFO_DESC other = {5, 0, 4};
    EXPECT_EQ(0, KVATIRegisterTSSession("S1", 3, &other));
    EXPECT_EQ(0, KVATIRegisterTSSession("S1", 3, nullptr));
    EXPECT_STREQ("before", KVATIGetLastError());

    const KVATI_TS_SESSION_INFO_DESC unknown = KVATIGetTSSessionInfo("S1", 77);
    EXPECT_EQ(0u, unknown.sessionId);
    EXPECT_EQ(0u, unknown.legacySessionId);
    EXPECT_EQ(0u, unknown.tradingSystemId);
}

TEST_F(ExportedFunctions, MissingDecodeArgumentsChangeNeitherErrorRecord)
{
    KVATI_FIELD_DESC field;
    std::memset(&field, 0, sizeof field);
    void* result = nullptr;
    markLastError();
    // No session is open here either, yet the answer is the invalid-argument code: these pointers
    // are checked before the session.
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATIDecodeDataField("S1", 1, nullptr, &result));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATIDecodeField("S1", 1, &field, nullptr));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATIDecodeFieldExt("S1", 1, &field, nullptr, nullptr));
    EXPECT_STREQ("before", KVATIGetLastError());

    // Puts a failure in the interface's own error record. The decode after it must neither clear
    // that record nor touch the application's, which is read directly below.
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISetLogDirectory(nullptr));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATIDecodeDataField("S1", 1, nullptr, &result));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATIInitialisation::InterfaceError().GetError());
    EXPECT_STREQ("before", KVATIApp::GetLastError().c_str());
}

TEST_F(ExportedFunctions, ProxyIsNullUntilOneIsSet)
{
    KVATIApp& app = *KVATIApp::Instance();
    EXPECT_EQ(nullptr, KVATIGetProxy());
    KVATISetProxy("proxy.example:8080", "agent/1");
    ASSERT_NE(nullptr, KVATIGetProxy());
    EXPECT_STREQ("proxy.example:8080", KVATIGetProxy());
    EXPECT_EQ("agent/1", app.GetProxyUserAgent());
    EXPECT_EQ("proxy.example:8080", app.GetIdentification().sdkProxyAddress());
    // Null clears both settings: the exported getter goes back to a null pointer, while the
    // strings inside become empty.
    KVATISetProxy(nullptr, nullptr);
    EXPECT_EQ(nullptr, KVATIGetProxy());
    EXPECT_TRUE(app.GetProxyUserAgent().empty());
    EXPECT_TRUE(app.GetIdentification().sdkProxyAddress().empty());
}

TEST_F(ExportedFunctions, MessageCallsWithoutMessages)
{
    markLastError();
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIPeekMessage());
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIWaitPeekMessage(0));
    // Checked before KVATIGetMessage, the one call here that replaces the text; peeking at an
    // empty queue is not recorded as an error.
    EXPECT_STREQ("before", KVATIGetLastError());
    EXPECT_EQ(KVATI_ERR_TIMED_OUT, KVATIWaitMessage(1));
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIGetMessage());
    EXPECT_STREQ("No message to process", KVATIGetLastError());
}

TEST_F(ExportedFunctions, ConnectionModesAndInformation)
{
    EXPECT_EQ(0, KVATISelectConnectionMode("none best"));
    EXPECT_EQ("none best", KVATIApp::Instance()->GetSelectedConnectionMode());
    EXPECT_EQ(KVATI_ERR_BAD_CONNECTION_MODE, KVATISelectConnectionMode("carrier-pigeon"));
    EXPECT_EQ(KVATI_ERR_BAD_CONNECTION_MODE, KVATISelectConnectionMode(nullptr));
    EXPECT_EQ(KVATI_ERR_BAD_CONNECTION_MODE, KVATISelectConnectionMode(""));
    // The three refused selections must leave the earlier one in force.
    EXPECT_EQ("none best", KVATIApp::Instance()->GetSelectedConnectionMode());

    KVATI_API_CONNECTION_INFO_DESC* info = KVATIGetAPIConnectionInfo();
    ASSERT_NE(nullptr, info);
    ASSERT_GE(info->count, 1u);
    for (uint32_t i = 0; i < info->count; ++i) {
        ASSERT_NE(nullptr, info->typeNames[i]);
        ASSERT_NE(nullptr, info->descriptions[i]);
        EXPECT_EQ(0, KVATISelectConnectionMode(info->typeNames[i])) << info->typeNames[i];
    }
    // The same address comes back, so a caller does not get a table of its own.
    EXPECT_EQ(info, KVATIGetAPIConnectionInfo());
}

TEST_F(ExportedFunctions, ComponentTypesOutsideTheListAreRefused)
{
    KVATIApp& app = *KVATIApp::Instance();
    markLastError();
    // Runs before the accepted types, because it relies on the initial type, 6, still being set.
    for (const unsigned int refused : {0u, 5u, 9u, 12u, 13u, 14u, 15u, 22u, 24u}) {
        EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISetComponentType(refused)) << refused;
        EXPECT_EQ(6u, app.GetIdentification().appComponentType());
    }
    EXPECT_STREQ("before", KVATIGetLastError());
    for (const unsigned int accepted : {7u, 8u, 10u, 11u, 16u, 21u, 23u}) {
        EXPECT_EQ(0, KVATISetComponentType(accepted)) << accepted;
        EXPECT_EQ(accepted, app.GetIdentification().appComponentType());
    }
}

TEST_F(ExportedFunctions, PreferenceCallsReachThePreferences)
{
    KVATIPreferences& preferences = KVATIPreferences::instance();
    KVATIEnableAllTradesFeed();
    KVATIEnableHivecoreSupport();
    EXPECT_TRUE(preferences.allTradesFeedEnabled());
    EXPECT_TRUE(preferences.hivecoreSupportEnabled());

    KVATIAddApplicationPath(nullptr);
    KVATIAddApplicationPath("C:\\apps\\blotter");
    EXPECT_EQ(std::vector<std::string>{"C:/apps/blotter"}, preferences.getApplicationPaths());

    // Filled with x and no terminator, so the comparison with "def" holds only if the call writes
    // the terminator itself. Four bytes leave room for three characters of "default", and the
    // answer, 3, leaves the terminator out.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(0u, KVATIGetProfileString("Logging", "dir", "default", nullptr, 10));
    EXPECT_EQ(3u, KVATIGetProfileString("Logging", "dir", "default", buffer, sizeof buffer));
    EXPECT_STREQ("def", buffer);
}

TEST_F(ExportedFunctions, ProfileStringsGoThroughTheLoadedProfile)
{
    const std::string profile = writeFile("ombrixapi.ini", "[App]\nkey=value\n");
    // The first call that initialises the library reads the profile.
    EXPECT_NE(nullptr, KVATIGetAPIConnectionInfo());
    char buffer[16];
    EXPECT_EQ(5u, KVATIGetProfileString("App", "key", nullptr, buffer, sizeof buffer));
    EXPECT_STREQ("value", buffer);

    // A missing key without a default places nothing.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(0u, KVATIGetProfileString("App", "missing", nullptr, buffer, sizeof buffer));
    EXPECT_STREQ("", buffer);

    // The file is read back straight after the call, so the new key has to be on disk by the time
    // it returns.
    KVATISetProfileString("App", "other", "written");
    EXPECT_NE(std::string::npos, readTestFile(profile).find("other=written"));
}
