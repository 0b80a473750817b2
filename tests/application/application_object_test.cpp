#include "application/application_object.h"

#include "api/ombx_api_cpp.h"
#include "protocol/trading-data/instrument.h"
#include "support/api_process_test_support.h"
#include "utilities/logs/app_info_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The application object is process-wide: every test has a process of its own.
class ApplicationObject : public KVApiProcessTest {
protected:
    KVATIApp& app = *KVATIApp::Instance();
};

// A message that says on the error stream when it is deleted.
class TracedMessage : public KVATPMessage {
public:
    explicit TracedMessage(unsigned int seqno) : KVATPMessage(99, 0, seqno), m_seqno(seqno) {}
    ~TracedMessage() override { std::fprintf(stderr, "deleted %u\n", m_seqno); }

private:
    unsigned int m_seqno;
};

}  // namespace

TEST_F(ApplicationObject, LoadingRegistersTheLibrary)
{
    std::ostringstream details;
    KVAppInfoReg::Instance().DisplayAppDetails(details, true);
    const std::string text = details.str();
    const std::string version = std::string("1.4.13.0 [") + KVATPMessage::Ident() + "]";
    EXPECT_NE(std::string::npos, text.find("libOMBX")) << text;
    EXPECT_NE(std::string::npos, text.find(version)) << text;
    EXPECT_NE(std::string::npos, text.find("Apr 28 2006")) << text;
    EXPECT_NE(std::string::npos, text.find("Ombrix API")) << text;
}

TEST_F(ApplicationObject, StartsInStateOneWithItsDefaults)
{
    ASSERT_NE(nullptr, KVATIApp::Instance());
    EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
    EXPECT_STREQ("KVATIApp", app.GetClassName());
    EXPECT_TRUE(app.GetHeartbeatSendMode());
    EXPECT_TRUE(app.GetHeartbeatReceiveMode());
    EXPECT_TRUE(app.GetProxy().empty());
    EXPECT_TRUE(app.GetProxyUserAgent().empty());
    EXPECT_TRUE(app.GetSelectedConnectionMode().empty());
    EXPECT_EQ(6u, app.GetIdentification().appComponentType());
    EXPECT_STREQ("", KVATIGetLastError());
    EXPECT_EQ(0u, app.GetInboundQueue().count());
    EXPECT_STREQ("Ombrix API 1.4.13.0", KVATIApp::productId);
    EXPECT_STREQ("Ombrix API 1.4.13.0 [Apr 28 2006]", KVATIVersion());
}

// Loading the library turns on the checks of instrument field ids.
TEST_F(ApplicationObject, InstrumentsRefuseFieldsThatAreNotMarketData)
{
    KVATPInstrument instrument("UST", false);
    KVATI_FIELD_DESC notMarketData{};
    notMarketData.id = 0x9001;
    notMarketData.type = KVATUField::UInt32;
    notMarketData.value.u32 = 1;
    EXPECT_FALSE(instrument.update(notMarketData));
    EXPECT_FALSE(instrument.contains(0x9001));
}

TEST_F(ApplicationObject, ASecondObjectIsRefused)
{
    try {
        KVATIApp second;
        FAIL() << "a second application object was built";
    } catch (const KVATUException& e) {
        EXPECT_EQ(KVATI_ERR_INSTANCE_COUNT, e.GetError());
        EXPECT_STREQ("Only one instance of the KVATI application is permitted", e.GetText());
    }
    EXPECT_EQ(&app, KVATIApp::Instance());
    EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
}

TEST_F(ApplicationObject, LastErrorOutlivesLaterSuccessfulCalls)
{
    EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATILogout("S1", 0));
    EXPECT_EQ(0, KVATISelectConnectionMode("None"));
    KVATISetProxy("proxy:8080", nullptr);
    EXPECT_EQ(0, KVATISetComponentType(7));
    EXPECT_STREQ("No session manager", KVATIGetLastError());
    EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATIApp::GetLastErrorRecord().GetError());
}

TEST_F(ApplicationObject, InterfaceErrorTakesPrecedenceWhileItHoldsACode)
{
    EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATILogout("S1", 0));
    EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISetLogDirectory(nullptr));
    EXPECT_STREQ("KVATISetLogDirectory: directory name not specified", KVATIGetLastError());
    // A call that resets the interface error uncovers the application's.
    EXPECT_EQ(KVATI_ERR_NO_MESSAGE, KVATIPeekMessage());
    EXPECT_STREQ("No session manager", KVATIGetLastError());
}

TEST_F(ApplicationObject, EachThreadKeepsItsOwnCopyOfTheLastError)
{
    EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATILogout("S1", 0));
    const char* mine = KVATIGetLastError();
    std::string theirs;
    std::thread other([&] {
        KVATIApp::SetLastError(KVATUErr(7, KVATUErr::ERROR, "a much longer text written by another thread"));
        theirs = KVATIGetLastError();
    });
    other.join();
    EXPECT_EQ("a much longer text written by another thread", theirs);
    EXPECT_STREQ("No session manager", mine);
    EXPECT_STREQ("a much longer text written by another thread", KVATIGetLastError());
}

TEST_F(ApplicationObject, ClosingWithoutASessionLeavesStateOne)
{
    KVATICloseSession();
    EXPECT_EQ(KVATIApp::initialised, KVATIApp::applicationState());
    EXPECT_STREQ("", KVATIGetLastError());
}

// The messages are deleted while the process ends, when the object goes.
TEST_F(ApplicationObject, MessagesQueuedAtUnloadAreDeletedNotDelivered)
{
    EXPECT_EXIT(
        {
            app.GetInboundQueue().write(new TracedMessage(1));
            app.GetInboundQueue().write(new TracedMessage(2));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "deleted 1\ndeleted 2\n");
}
