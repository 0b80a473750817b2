#include "application/application_object.h"

#include "api/ombx_api_cpp.h"
#include "protocol/trading-data/instrument.h"
#include "support/api_process_test_support.h"
#include "utilities/logs/app_info_registry.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    EXPECT_STREQ("No session manager", KVATIGetLastError());
}

// Lets threads take their steps one after another, in the order of the
// step numbers.
class Turns {
public:
    void await(size_t turn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_turn == turn; });
    }
    void next()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_turn;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_turn = 0;
};

// Four threads fail, or not, one after another; then each reads the text of
// its own last failure, the interface error first while it holds a code.
TEST_F(ApplicationObject, EachThreadReadsTheTextOfItsOwnFailures)
{
    struct Step {
        size_t thread;
        int (*call)();
        int result;
    };
    const Step steps[] = {
        {0, [] { return KVATILogout("S1", 0); }, KVATI_ERR_NO_SESSION},
        {1, [] { return KVATIGetMessage(); }, KVATI_ERR_NO_MESSAGE},
        {2, [] { return KVATISetLogDirectory(nullptr); }, KVATI_ERR_INVALID_ARGUMENT},
        // Resets the interface error of its own thread only; records nothing.
        {0, [] { return KVATIPeekMessage(); }, KVATI_ERR_NO_MESSAGE},
        // A failure of the application object, by a call that does not reset
        // the interface error, leaves that error first.
        {2, [] { return KVATIGetSessionManagerName() == nullptr ? KVATI_ERR_NO_SESSION : 0; }, KVATI_ERR_NO_SESSION},
    };
    const std::string expected[] = {"No session manager", "No message to process",
                                    "KVATISetLogDirectory: directory name not specified", ""};
    const size_t threads = sizeof expected / sizeof expected[0];
    const size_t count = sizeof steps / sizeof steps[0];
    Turns turns;
    std::vector<std::string> read(threads);
    std::vector<std::thread> running;
    for (size_t t = 0; t < threads; ++t)
        running.emplace_back([&, t] {
            for (size_t k = 0; k < count; ++k) {
                if (steps[k].thread != t)
                    continue;
                turns.await(k);
                EXPECT_EQ(steps[k].result, steps[k].call()) << "step " << k;
                turns.next();
            }
            turns.await(count);
            read[t] = KVATIGetLastError();
        });
    for (std::thread& t : running)
        t.join();
    for (size_t t = 0; t < threads; ++t)
        EXPECT_EQ(expected[t], read[t]) << "thread " << t;
}

// While the process ends, the main thread's own objects go before the
// static ones: a call made from a static clean-up after them finds no
// records (it reads "", and what it writes is lost) and frees nothing twice.
TEST_F(ApplicationObject, ErrorRecordsAreGoneQuietlyAfterTheMainThreadsObjects)
{
    EXPECT_EXIT(
        {
            EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATILogout("S1", 0));
            EXPECT_EQ(KVATI_ERR_INVALID_ARGUMENT, KVATISetLogDirectory(nullptr));
            std::atexit([] {
                EXPECT_EQ(KVATI_ERR_NO_SESSION, KVATILogout("S1", 0));
                std::fprintf(stderr, "late [%s]\n", KVATIGetLastError());
            });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "late \\[\\]\n");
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
