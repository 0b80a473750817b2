/*
 * Drives the file transfer processor from both ends: server messages go in through OnMessage and
 * the user's requests through OnUserRequest, while a recording session keeps what is sent and
 * called back. Listings, uploads and deletes are served by a thread that Start creates, so those
 * tests wait for the closing reply before they check anything. Downloads are handled within the
 * call, and their results are checked at once. Each fixture test runs in its own temporary tree as
 * the process's current directory, and stepped or stalled clocks stand in for the upload quota's
 * time.
 */
#include "engine/logins/ftx_processor.h"

#include "engine/common/preferences.h"
#include "platform/files.h"
#include "support/concurrency_helpers.h"
#include "support/engine_test_clock.h"
#include "support/log_test_support.h"
#include "utilities/errors/error_codes.h"
#include "utilities/wire/checksum.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using FTM = KVATPFileTransferMessage;

namespace {

// The login as the processor sees it: what was sent and called back.
class RecordingSession : public KVATIFTXSession {
public:
    // The values are copied out for easy comparison, and the message itself is kept so that a test
    // can still read its listing or file data. hasName tells a missing name from an empty one.
    struct Sent {
        std::string name;
        bool hasName;
        FTM::EventType_e event;
        int status;
        std::string text;
        std::unique_ptr<FTM> message;
    };
    // Which fields are filled depends on the command: the two progress callbacks give the sizes,
    // the others the three names.
    struct Call {
        unsigned int command;
        int status;
        std::string text;
        std::string remote, local, directory;
        uint32_t fileSize, received;
    };

    void SendMessageToSM(KVATPMessage* message) override
    {
        // Takes ownership at once, so the message is freed also when the send is refused below.
        std::unique_ptr<FTM> m(dynamic_cast<FTM*>(message));
        ASSERT_TRUE(m != nullptr);
        // The increment sits behind the test of down, so refused counts just the sends made while
        // the session is down; the comparison itself always holds.
        if (down && ++refused > 0)
            throw KVATUException(KVATI_ERR_SESSION_LOST, KVATUErr::ERROR, "Connection is down");
        const KVATI_CMD_STATUS_DESC* s = m->GetCmdStatus();
        std::lock_guard<std::mutex> guard(m_lock);
        // Braced initialisers are evaluated left to right, so the name, event and status are read
        // before m is moved into the last field.
        m_sent.push_back(Sent{m->GetFileName() ? m->GetFileName() : "", m->GetFileName() != nullptr, m->GetEvent(),
                              s->status, s->text ? s->text : "", std::move(m)});
    }
    void InvokeCallback(unsigned int command, const KVATI_CMD_STATUS_DESC* status, void* data) override
    {
        // A missing status is recorded as -1, which keeps it apart from a status of 0.
        Call c{command, status ? status->status : -1, status && status->text ? status->text : "", "", "", "", 0, 0};
        // data is untyped and the command alone says what it points to, so a new callback with a
        // status descriptor has to be added here or it would be cast to the wrong type.
        if (command == KVATIFTXProcessor::CB_REQUEST_FILE_STATUS ||
            command == KVATIFTXProcessor::CB_REQUEST_FILE_ACKNOWLEDGED) {
            auto* d = static_cast<KVATI_FTX_STATUS_DESC*>(data);
            c.fileSize = d->fileSize;
            c.received = d->received;
        } else {
            auto* d = static_cast<KVATI_FTX_REQUEST_DESC*>(data);
            // These assignments need non-null names. The processor therefore has to fill in the
            // local name and the directory when the user gave none.
            c.remote = d->remoteFileName;
            c.local = d->localFileName;
            c.directory = d->localDirectory;
        }
        calls.push_back(c);
    }

    // Returns a copy made under the lock, so a test can go through it while the request thread
    // goes on sending.
    std::vector<FTM::EventType_e> events()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<FTM::EventType_e> out;
        for (const Sent& s : m_sent)
            out.push_back(s.event);
        return out;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_sent.size();
    }
    // Waits until a reply of that event was sent and answers the last one.
    const Sent& waitFor(FTM::EventType_e event)
    {
        // The lock is taken anew for each look and released in between, so the request thread can
        // add its reply.
        EXPECT_TRUE(eventually([&] {
            std::lock_guard<std::mutex> guard(m_lock);
            for (const Sent& s : m_sent)
                if (s.event == event)
                    return true;
            return false;
        })) << "no event "
            << event;
        std::lock_guard<std::mutex> guard(m_lock);
        // The reference points into m_sent and holds until the next send or clear. The search runs
        // from the back, so a repeated event gives its latest reply.
        for (auto it = m_sent.rbegin(); it != m_sent.rend(); ++it)
            if (it->event == event)
                return *it;
        // Reached after a wait that failed: the expectation is already recorded, and some element
        // has to be returned. It needs at least one message sent.
        return m_sent.back();
    }
    // Hands out the list without the lock, for use once the request thread has nothing more to
    // send.
    std::vector<Sent>& sent() { return m_sent; }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sent.clear();
    }

    // Atomic because the test flips it while the request thread may be sending.
    std::atomic<bool> down{false};
    std::atomic<int> refused{0};
    // Not guarded: download callbacks come on the thread that called OnMessage, which is the
    // test's own.
    std::vector<Call> calls;

private:
    std::mutex m_lock;
    std::vector<Sent> m_sent;
};

// A clock that moves only when slept on.
class SteppedClock : public KVATIFTXClock {
public:
    // Whole seconds from a start of 100: after 2,999 ms slept it still answers 102, after 3,000 ms
    // 103.
    int64_t monotonicSeconds() override { return 100 + m_ms.load() / 1000; }
    void sleepMilliseconds(int64_t ms) override { m_ms += ms; }
    std::atomic<int64_t> m_ms{0};
};

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next step reads it.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::unique_ptr<FTM> ServerMessage(const char* name, FTM::EventType_e event, uint32_t requestId = 5)
{
    return std::make_unique<FTM>(name, event, requestId, nullptr);
}

// A current directory holding a.txt, sub/, fifo, link -> /, dang -> missing,
// an application path holding app.txt, and a file outside both.
class FtxTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything changes, because TearDown needs it to go back.
        ASSERT_TRUE(OMBXCurrentDirectory(m_previous));
        m_cwd = m_top.file("cwd");
        m_app = m_top.file("app");
        ASSERT_EQ(OMBXMakeDirectory(m_cwd), 0);
        ASSERT_EQ(OMBXMakeDirectory(m_app), 0);
        ASSERT_EQ(OMBXMakeDirectory(m_cwd + "/sub"), 0);
        WriteFile(m_cwd + "/a.txt", "hello file transfer");
        WriteFile(m_app + "/app.txt", "application file");
        WriteFile(m_top.file("outside.txt"), "keep me");
        // Opening a fifo to read can block until a writer comes, so a processor that opened it
        // without checking its type could hang.
        ASSERT_EQ(::mkfifo((m_cwd + "/fifo").c_str(), 0600), 0);
        ASSERT_EQ(::symlink("/", (m_cwd + "/link").c_str()), 0);
        // The link's ".." is taken from the directory that holds it, so up/outside.txt is the file
        // beside cwd, though the name has no parent component.
        ASSERT_EQ(::symlink("..", (m_cwd + "/up").c_str()), 0);
        ASSERT_EQ(::symlink("missing", (m_cwd + "/dang").c_str()), 0);
        // Changes the directory of the whole process. From here on relative names in the tests and
        // in the processor mean this tree.
        ASSERT_EQ(OMBXChangeDirectory(m_cwd), 0);
        KVATIPreferences::instance().addApplicationPath(m_app);
        KVATIPreferences::instance().enableFileUpload(true);
    }
    // Runs before m_top is destroyed, so the process has left the temporary directory by the time
    // it is removed. Uploads are switched on again because one test turns them off.
    void TearDown() override
    {
        KVATIPreferences::instance().enableFileUpload(true);
        OMBXChangeDirectory(m_previous);
    }

    // Sends a server request and waits for the reply that ends it.
    const RecordingSession::Sent& Request(KVATIFTXProcessor& p, const char* name, FTM::EventType_e event,
                                          FTM::EventType_e last)
    {
        auto m = ServerMessage(name, event);
        p.OnMessage(m.get());
        // An earlier reply with the same event would satisfy this wait at once, so tests that
        // repeat an event call clear before each request.
        return m_session.waitFor(last);
    }

    KVTestDirectory m_top;
    std::string m_previous, m_cwd, m_app;
    RecordingSession m_session;
};

// A reply without a directory gives an empty list, which callers check before they use the first
// name.
std::vector<std::string> ListedNames(const FTM& reply)
{
    std::vector<std::string> names;
    const KVATPDirectory* d = reply.GetDirectory();
    if (d == nullptr)
        return names;
    KVTPtrSlist<KVATPDirectoryEntry> listing = d->getListing();
    for (auto* n = listing.head; n != nullptr; n = n->next)
        names.push_back(n->value->getName());
    return names;
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// The application path appears as an entry of its own, under its full path, ahead of the files in
// it.
TEST_F(FtxTree, ListsTheCurrentDirectoryThenTheApplicationPath)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    const auto& reply = Request(p, "", FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_ACCEPTED);
    std::vector<std::string> names = ListedNames(*reply.message);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), ".");
    EXPECT_TRUE(Contains(names, "a.txt"));
    EXPECT_TRUE(Contains(names, m_app));
    EXPECT_TRUE(Contains(names, "app.txt"));
}

TEST_F(FtxTree, NamesLeavingTheCurrentDirectoryAreNotListed)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    // The first five are refusable by their text alone. "link", "up" and "link/etc" look harmless
    // and leave the directory just when the links are followed, so they need the resolved path
    // checked.
    for (const char* name : {"..", "/etc", "C:x", "a/../b", "..\\x", "link", "up", "link/etc"}) {
        m_session.clear();
        const auto& reply = Request(p, name, FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_ACCEPTED);
        std::vector<std::string> names = ListedNames(*reply.message);
        ASSERT_FALSE(names.empty()) << name;
        // The request is still accepted, because the application path can be listed; its entry
        // coming first shows that nothing from the current directory preceded it.
        EXPECT_EQ(names.front(), m_app) << name;
        EXPECT_FALSE(Contains(names, "outside.txt")) << name;
        EXPECT_FALSE(Contains(names, "cwd")) << name;
        EXPECT_TRUE(Contains(names, "app.txt")) << name;
    }
}

TEST_F(FtxTree, NothingToListIsRejectedWith113)
{
    // The application path would otherwise make the listing succeed, as in the test above. The
    // file goes first because a directory must be empty to be removed.
    ASSERT_EQ(OMBXRemoveFile(m_app + "/app.txt"), 0);
    ASSERT_EQ(OMBXRemoveDirectory(m_app), 0);
    KVATIFTXProcessor p(m_session);
    p.Start();
    const auto& reply = Request(p, "..", FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_REJECTED);
    EXPECT_EQ(reply.status, KVATI_ERR_DIRECTORY_READ);
    EXPECT_EQ(reply.text, "[Get Directory List] Failed to read directory [..]");
}

TEST_F(FtxTree, ListingTooLargeForOneMessageIsRejectedAndTheThreadGoesOn)
{
    ASSERT_EQ(OMBXMakeDirectory("big"), 0);
    // The names have 41 to 44 characters and come to 51,690 bytes together, before anything else
    // an entry carries.
    for (int i = 0; i < 1200; ++i)
        WriteFile("big/" + std::string(40, 'f') + std::to_string(i), "");
    KVATIFTXProcessor p(m_session);
    p.Start();
    const auto& reply = Request(p, "big", FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_REJECTED);
    EXPECT_EQ(reply.status, KVATI_ERR_DIRECTORY_READ);
    // The same thread serves this request, so its answer shows that the failed listing didn't end
    // the thread.
    Request(p, "sub", FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_ACCEPTED);
}

TEST_F(FtxTree, UploadsAFileThatReassemblesToTheSameBytes)
{
    // Cuts the 19 bytes of a.txt into small pieces; at 4 bytes each that makes five, the last with
    // 3. The count is not checked, only that the pieces join up again.
    KVATIPreferences::instance().setFileTransferBufferSize(4);
    KVATIFTXProcessor p(m_session);
    p.Start();
    Request(p, "a.txt", FTM::REQUEST_FILE, FTM::REQUEST_FILE_ACCEPTED);
    KVATPFileMessageList list("a.txt");
    std::vector<FTM::EventType_e> events = m_session.events();
    // Guards the fixed positions read below: acknowledgement, creation, completion and acceptance
    // are the least an upload sends.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), FTM::REQUEST_FILE_ACKNOWLEDGED);
    EXPECT_EQ(events[1], FTM::CREATE_FILE);
    EXPECT_EQ(events[events.size() - 2], FTM::FILE_COMPLETE);
    EXPECT_EQ(events.back(), FTM::REQUEST_FILE_ACCEPTED);
    // Feeds the upload back through the receiving side's message list in the order sent, with the
    // acknowledgement and the acceptance among the messages.
    for (auto& s : m_session.sent())
        list.insert(*s.message);
    ASSERT_TRUE(list.save(m_top.file("copy").c_str()));
    EXPECT_EQ(readTestFile(m_top.file("copy")), "hello file transfer");
    KVATIPreferences::instance().setFileTransferBufferSize(32768);
}

// Covers a path through a link to the root, a fifo, a directory, a dangling link, an absent file
// and two ways to the parent. The same status and text answer them all, so the server can't tell a
// forbidden file from a missing one.
TEST_F(FtxTree, UploadOfWhatIsNotARegularFileWithinARootIsRejected)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    for (const char* name :
         {"link/etc/hostname", "fifo", "sub", "dang", "missing", "../outside.txt", "up/outside.txt"}) {
        m_session.clear();
        const auto& reply = Request(p, name, FTM::REQUEST_FILE, FTM::REQUEST_FILE_REJECTED);
        EXPECT_EQ(reply.status, KVATI_ERR_FILE_ACCESS) << name;
        EXPECT_EQ(reply.text, std::string("[Request File] Failed to load file [") + name + "]");
        // Exactly two events: the refusal comes before any file is announced, so the server has no
        // half-made file to drop.
        EXPECT_EQ(m_session.events(),
                  (std::vector<FTM::EventType_e>{FTM::REQUEST_FILE_ACKNOWLEDGED, FTM::REQUEST_FILE_REJECTED}))
            << name;
    }
}

// The current directory has no app.txt, so acceptance means the search went on to the application
// path.
TEST_F(FtxTree, UploadsFromTheApplicationPath)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    Request(p, "app.txt", FTM::REQUEST_FILE, FTM::REQUEST_FILE_ACCEPTED);
}

TEST_F(FtxTree, RateLimitedUploadSpreadsOverSeconds)
{
    WriteFile("rated", std::string(300, 'r'));
    KVATIPreferences::instance().setFileTransferBufferSize(100);
    // Declared before the processor, which keeps its address and uses it from the request thread;
    // it therefore outlives that thread.
    SteppedClock clock;
    KVATIFTXProcessor p(m_session, &clock);
    p.Start();
    auto m = ServerMessage("rated", FTM::REQUEST_FILE);
    m->SetDataRate(100);
    p.OnMessage(m.get());
    m_session.waitFor(FTM::REQUEST_FILE_ACCEPTED);
    // 300 bytes at 100 a second make 3 seconds, all on the stepped clock, so the test itself
    // doesn't wait for them.
    EXPECT_GE(clock.m_ms.load(), 3000);
    KVATIPreferences::instance().setFileTransferBufferSize(32768);
}

TEST_F(FtxTree, CancelStopsARunningUploadWithoutFurtherReply)
{
    WriteFile("slow", std::string(500, 's'));
    KVATIPreferences::instance().setFileTransferBufferSize(100);
    // The quota holds the upload in its second wait until the cancel is in.
    class GatedClock : public SteppedClock {
    public:
        void sleepMilliseconds(int64_t ms) override
        {
            // While the gate is shut the clock stands still: the quota's second doesn't pass, and
            // the upload keeps coming back here. The real 1 ms sleep keeps that loop from
            // spinning.
            if (gate.load())
                SteppedClock::sleepMilliseconds(ms);
            else
                OMBXSleepMilliseconds(1);
            slept = true;
        }
        std::atomic<bool> gate{false}, slept{false};
    } clock;
    KVATIFTXProcessor p(m_session, &clock);
    p.Start();
    auto m = ServerMessage("slow", FTM::REQUEST_FILE);
    m->SetDataRate(100);
    p.OnMessage(m.get());
    // A first sleep proves the upload is under way. A cancel sent sooner could find nothing to
    // cancel and be rejected.
    ASSERT_TRUE(eventually([&] { return clock.slept.load(); }));
    auto cancel = ServerMessage("slow", FTM::CANCEL_FILE);
    p.OnMessage(cancel.get());
    // The acceptance has to come while the upload is still held, so the gate is opened after it.
    // Opened earlier, the upload might finish before the cancel counts.
    m_session.waitFor(FTM::CANCEL_FILE_ACCEPTED);
    clock.gate = true;
    // A later request shows the upload has ended; no 9 or 10 came for it.
    Request(p, "sub", FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_ACCEPTED);
    std::vector<FTM::EventType_e> events = m_session.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), FTM::REQUEST_FILE_ACCEPTED), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), FTM::REQUEST_FILE_REJECTED), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), FTM::FILE_COMPLETE), 0);
    KVATIPreferences::instance().setFileTransferBufferSize(32768);
}

// A rejected cancel must leave no mark behind, or the upload that follows under the same name
// would stop at once.
TEST_F(FtxTree, CancelOfAFileNotBeingSentIsRejectedAndDoesNotStopItsNextUpload)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    const auto& reply = Request(p, "a.txt", FTM::CANCEL_FILE, FTM::CANCEL_FILE_REJECTED);
    EXPECT_EQ(reply.status, KVATI_ERR_FILE_ACCESS);
    Request(p, "a.txt", FTM::REQUEST_FILE, FTM::REQUEST_FILE_ACCEPTED);
}

TEST_F(FtxTree, DeletesOnlyWithinTheRootsAndNeverADirectory)
{
    // For "dang" the link itself goes, not its target. The text for "sub" stops before the reason,
    // which is why it is compared as a prefix. Paths that lead outside get the same "does not
    // exist" as a missing file.
    const struct {
        const char* name;
        FTM::EventType_e last;
        const char* text;
    } cases[] = {
        {"a.txt", FTM::DELETE_FILE_ACCEPTED, "./a.txt"},
        {"dang", FTM::DELETE_FILE_ACCEPTED, "./dang"},
        {"sub", FTM::DELETE_FILE_REJECTED, "[Delete File] Failed to delete file [./sub] delete failed because "},
        {"link/x", FTM::DELETE_FILE_REJECTED,
         "[Delete File] Failed to delete file [link/x] because file does not exist"},
        {"up/outside.txt", FTM::DELETE_FILE_REJECTED,
         "[Delete File] Failed to delete file [up/outside.txt] because file does not exist"},
        {"../outside.txt", FTM::DELETE_FILE_REJECTED,
         "[Delete File] Failed to delete file [../outside.txt] because file does not exist"},
        {"missing", FTM::DELETE_FILE_REJECTED,
         "[Delete File] Failed to delete file [missing] because file does not exist"},
    };
    KVATIFTXProcessor p(m_session);
    p.Start();
    for (const auto& c : cases) {
        m_session.clear();
        const auto& reply = Request(p, c.name, FTM::DELETE_FILE, c.last);
        EXPECT_EQ(reply.text.compare(0, strlen(c.text), c.text), 0) << c.name << ": " << reply.text;
        EXPECT_EQ(m_session.events().front(), FTM::DELETE_FILE_ACKNOWLEDGED) << c.name;
    }
    EXPECT_FALSE(OMBXLinkExists("a.txt"));
    // Asks about the link and not its target: a check that followed it would find nothing even if
    // the link were still there.
    EXPECT_FALSE(OMBXLinkExists("dang"));
    EXPECT_TRUE(OMBXIsDirectory("sub"));
    EXPECT_EQ(readTestFile(m_top.file("outside.txt")), "keep me");
}

TEST_F(FtxTree, CreateDirectoryCreatesNothing)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    const auto& reply = Request(p, "x", FTM::CREATE_DIRECTORY, FTM::CREATE_DIRECTORY_REJECTED);
    // The rejection carries status 0, so the event alone tells the server that nothing was made.
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(OMBXPathExists("x"));
}

TEST_F(FtxTree, RequestsAreRefusedWhenUploadsAreNotAllowed)
{
    // Has to come before Start, which looks at the setting to decide whether requests will be
    // served.
    KVATIPreferences::instance().enableFileUpload(false);
    KVATIFTXProcessor p(m_session);
    p.Start();
    // Each request has its own rejection except the cancel, which is answered with a general error
    // notification.
    const struct {
        FTM::EventType_e request, reply;
    } cases[] = {{FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_REJECTED},
                 {FTM::CREATE_DIRECTORY, FTM::CREATE_DIRECTORY_REJECTED},
                 {FTM::REQUEST_FILE, FTM::REQUEST_FILE_REJECTED},
                 {FTM::DELETE_FILE, FTM::DELETE_FILE_REJECTED},
                 {FTM::CANCEL_FILE, FTM::ERROR_NOTIFICATION}};
    for (const auto& c : cases) {
        m_session.clear();
        auto m = ServerMessage("a.txt", c.request);
        p.OnMessage(m.get());
        // Checked without waiting: the refusal is sent within OnMessage, as the only message, with
        // no acknowledgement before it.
        ASSERT_EQ(m_session.count(), 1u);
        EXPECT_EQ(m_session.sent()[0].event, c.reply);
        EXPECT_EQ(m_session.sent()[0].status, KVATI_ERR_NOT_SUPPORTED);
        EXPECT_EQ(m_session.sent()[0].text, "Operation not supported");
    }
    // Switching uploads on after Start serves nothing, and Stop joins no thread.
    KVATIPreferences::instance().enableFileUpload(true);
    m_session.clear();
    auto m = ServerMessage("", FTM::GET_DIRECTORY_LIST);
    p.OnMessage(m.get());
    ASSERT_EQ(m_session.count(), 1u);
    EXPECT_EQ(m_session.sent()[0].status, KVATI_ERR_NOT_SUPPORTED);
    p.Stop();
}

TEST_F(FtxTree, RequestThreadSurvivesALostSession)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    // From here every send throws on the request thread. An exception that got out of the thread's
    // function would end the whole process.
    m_session.down = true;
    auto del = ServerMessage("a.txt", FTM::DELETE_FILE);
    p.OnMessage(del.get());
    auto list = ServerMessage("", FTM::GET_DIRECTORY_LIST);
    p.OnMessage(list.get());
    // Both are served (their replies dropped) before the session returns.
    ASSERT_TRUE(eventually([&] { return m_session.refused.load() >= 2; }));
    m_session.down = false;
    // The thread has to be alive, and with its queue intact, to answer this.
    Request(p, "", FTM::GET_DIRECTORY_LIST, FTM::DIRECTORY_LIST_ACCEPTED);
}

TEST(FtxClock, TheDefaultQuotaClockRunsOnTheEngineClock)
{
    // 7,999 ms reads as 7 whole seconds; the 10 ms added below make 8,009 ms, which reads as 8.
    KVTestEngineClock clock(7999);
    KVATIFTXClock quota;
    EXPECT_EQ(7, quota.monotonicSeconds());
    std::thread sleeper([&] { quota.sleepMilliseconds(10); });
    // The sleep has to be waiting before the clock moves. Were the clock advanced first, the sleep
    // would begin at 8,009 ms and wait for 8,019 ms, which never comes.
    ASSERT_TRUE(clock.WaitForWaiters(1)) << "the sleep waits for the clock";
    clock.Advance(10);
    sleeper.join();
    EXPECT_EQ(8, quota.monotonicSeconds());
}

TEST_F(FtxTree, StopDuringAnUploadEndsItWithRejection)
{
    WriteFile("long", std::string(1000, 'l'));
    KVATIPreferences::instance().setFileTransferBufferSize(100);
    class BlockingClock : public KVATIFTXClock {
    public:
        // Time stands at 7, so the quota of 100 bytes is not renewed and the 1,000 bytes can't all
        // go. Only Stop can end this upload.
        int64_t monotonicSeconds() override { return 7; }
        void sleepMilliseconds(int64_t) override
        {
            waiting = true;
            OMBXSleepMilliseconds(1);
        }
        std::atomic<bool> waiting{false};
    } clock;
    {
        KVATIFTXProcessor p(m_session, &clock);
        p.Start();
        auto m = ServerMessage("long", FTM::REQUEST_FILE);
        m->SetDataRate(100);
        p.OnMessage(m.get());
        ASSERT_TRUE(eventually([&] { return clock.waiting.load(); }));
        p.Stop();
    }
    std::vector<FTM::EventType_e> events = m_session.events();
    // Unlike a cancel by the server, which ends an upload without a further reply, stopping closes
    // it with a rejection as the last message.
    EXPECT_EQ(events.back(), FTM::REQUEST_FILE_REJECTED);
    EXPECT_EQ(std::count(events.begin(), events.end(), FTM::REQUEST_FILE_ACCEPTED), 0);
    KVATIPreferences::instance().setFileTransferBufferSize(32768);
}

// ---- Downloads ----

namespace {

class FtxDownload : public FtxTree {
public:
    // The message is destroyed when this returns, so the processor can't hold on to the pointer.
    void Feed(KVATIFTXProcessor& p, std::unique_ptr<FTM> m) { p.OnMessage(m.get()); }
    // 11 (1000), 12 (400), 12 (600), 13 with the checksum (+ offset).
    void FeedFile(KVATIFTXProcessor& p, const char* name, const std::string& bytes, uint32_t checksumOffset = 0)
    {
        auto create = ServerMessage(name, FTM::CREATE_FILE, 0);
        create->SetFileSize(static_cast<unsigned int>(bytes.size()));
        Feed(p, std::move(create));
        // For 1,000 bytes: at 0 it sends 400 and steps 400, at 400 it sends 600 and steps 600, and
        // 1,000 ends the loop. Empty bytes send no data message.
        for (size_t at = 0; at < bytes.size(); at += 400 + (at ? 200 : 0)) {
            const size_t len = std::min<size_t>(at ? 600 : 400, bytes.size() - at);
            auto data = ServerMessage(name, FTM::WRITE_FILE_DATA, 0);
            data->AddFileData(bytes.data() + at, static_cast<unsigned short>(len), false);
            Feed(p, std::move(data));
        }
        auto done = ServerMessage(name, FTM::FILE_COMPLETE, 0);
        // The checksum takes its length as an unsigned short, so the bytes must number less than
        // 65,536. An offset other than 0 makes the announced sum wrong.
        done->SetFileChecksum(KVATUChecksum::Generate(bytes.data(), static_cast<unsigned short>(bytes.size())) +
                              checksumOffset);
        Feed(p, std::move(done));
    }
    // A null local name or directory leaves the choice to the processor. The descriptor lives just
    // for this call, and a refusal comes out as an exception.
    void Ask(KVATIFTXProcessor& p, const char* remote, const char* local = nullptr, const char* dir = nullptr)
    {
        KVATI_FTX_REQUEST_DESC r{remote, local, dir};
        p.OnUserRequest(KVATIFTXProcessor::REQUEST_FILE, &r);
    }
    std::vector<unsigned int> Commands()
    {
        std::vector<unsigned int> out;
        for (const auto& c : m_session.calls)
            out.push_back(c.command);
        return out;
    }
    // The two halves differ, so pieces written in the wrong place would show. The second half lies
    // above 0x7F, where signed characters or text handling could alter it.
    std::string m_bytes = std::string(400, 'x') + std::string(600, '\xA7');
};

}  // namespace

TEST_F(FtxDownload, CompletedDownloadIsWrittenAtCompletion)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    Ask(p, "R", nullptr, "sub");
    ASSERT_EQ(m_session.count(), 1u);
    EXPECT_EQ(m_session.sent()[0].event, FTM::REQUEST_FILE);
    Feed(p, ServerMessage("R", FTM::REQUEST_FILE_ACKNOWLEDGED, 0));
    FeedFile(p, "R", m_bytes);
    using P = KVATIFTXProcessor;
    // Three progress reports: one at creation with 0 bytes received, then one for each data
    // message, with 400 and then 1,000.
    EXPECT_EQ(Commands(), (std::vector<unsigned int>{P::CB_REQUEST_FILE_ACKNOWLEDGED, P::CB_REQUEST_FILE_STATUS,
                                                     P::CB_REQUEST_FILE_STATUS, P::CB_REQUEST_FILE_STATUS,
                                                     P::CB_REQUEST_FILE_COMPLETE}));
    EXPECT_EQ(m_session.calls[1].received, 0u);
    EXPECT_EQ(m_session.calls[2].received, 400u);
    EXPECT_EQ(m_session.calls[3].received, 1000u);
    EXPECT_EQ(m_session.calls[3].fileSize, 1000u);
    EXPECT_EQ(m_session.calls[4].remote, "R");
    // No local name was given, so the remote one is used.
    EXPECT_EQ(m_session.calls[4].local, "R");
    EXPECT_EQ(m_session.calls[4].directory, "sub");
    EXPECT_EQ(readTestFile("sub/R"), m_bytes);
    // The record goes with completion, which leaves the name free for another request.
    EXPECT_FALSE(p.IsDownloading("R"));
}

TEST(FtxDownloadRecord, ReleaseEmptiesTheDescriptors)
{
    // fill and release go in pairs for each descriptor. After release the names are null and the
    // numbers 0, so a descriptor used too late shows no stale values.
    KVATIDownload d("R", "L", "D");
    KVATI_FTX_REQUEST_DESC request{};
    KVATI_FTX_STATUS_DESC status{};
    d.fill(request);
    d.fill(status);
    EXPECT_STREQ(request.localDirectory, "D");
    KVATIDownload::release(request);
    KVATIDownload::release(status);
    EXPECT_EQ(request.remoteFileName, nullptr);
    EXPECT_EQ(request.localFileName, nullptr);
    EXPECT_EQ(request.localDirectory, nullptr);
    EXPECT_EQ(status.fileSize + status.received + status.reserved, 0u);
}

TEST_F(FtxDownload, FailedDownloadLeavesTheTargetUntouched)
{
    // The target is the existing a.txt, so the loss of the old contents would be seen. Each case
    // breaks the order or the amounts in another way: a sum off by 1, data or completion before
    // creation, and 11 bytes for an announced 10.
    const struct {
        const char* what;
        std::function<void(FtxDownload&, KVATIFTXProcessor&)> feed;
        const char* text;
    } cases[] = {
        {"bad checksum", [](FtxDownload& t, KVATIFTXProcessor& p) { t.FeedFile(p, "a.txt", t.m_bytes, 1); },
         "Invalid checksum"},
        {"data before create",
         [](FtxDownload& t, KVATIFTXProcessor& p) {
             auto data = ServerMessage("a.txt", FTM::WRITE_FILE_DATA, 0);
             data->AddFileData("abc", 3, false);
             t.Feed(p, std::move(data));
         },
         "Cannot write file data - File not created"},
        {"complete before create",
         [](FtxDownload& t, KVATIFTXProcessor& p) { t.Feed(p, ServerMessage("a.txt", FTM::FILE_COMPLETE, 0)); },
         "Cannot complete file - file not yet created"},
        {"beyond the announced size",
         [](FtxDownload& t, KVATIFTXProcessor& p) {
             auto create = ServerMessage("a.txt", FTM::CREATE_FILE, 0);
             create->SetFileSize(10);
             t.Feed(p, std::move(create));
             auto data = ServerMessage("a.txt", FTM::WRITE_FILE_DATA, 0);
             data->AddFileData(t.m_bytes.data(), 11, false);
             t.Feed(p, std::move(data));
         },
         "File data exceeds the announced file size"},
    };
    for (const auto& c : cases) {
        // A new processor for each case, so no record is carried over. It isn't started, because
        // downloads don't need the request thread.
        KVATIFTXProcessor p(m_session);
        m_session.clear();
        m_session.calls.clear();
        Ask(p, "a.txt");
        c.feed(*this, p);
        ASSERT_FALSE(m_session.calls.empty()) << c.what;
        EXPECT_EQ(m_session.calls.back().command, KVATIFTXProcessor::CB_REQUEST_FILE_FAILED) << c.what;
        EXPECT_EQ(m_session.calls.back().status, KVATI_ERR_FILE_WRITE) << c.what;
        EXPECT_EQ(m_session.calls.back().text, c.text) << c.what;
        // A failure is told twice with the same code and text: to the user by callback and to the
        // server by this notice.
        const auto& notice = m_session.sent().back();
        EXPECT_EQ(notice.event, FTM::ERROR_NOTIFICATION) << c.what;
        EXPECT_EQ(notice.status, KVATI_ERR_FILE_WRITE) << c.what;
        EXPECT_EQ(notice.text, c.text) << c.what;
        EXPECT_FALSE(p.IsDownloading("a.txt")) << c.what;
        EXPECT_EQ(readTestFile("a.txt"), "hello file transfer") << c.what;
        // Looks beside the current directory as well, where a temporary file would also be a
        // leftover.
        EXPECT_EQ(m_top.entries(), (std::vector<std::string>{"app", "cwd", "outside.txt"})) << c.what;
    }
    std::vector<std::string> names;
    ASSERT_EQ(OMBXListDirectory(".", names), 0);
    EXPECT_EQ(names.size(), 8u);  // ".", "..", and the six of the tree: no temporary is left
}

TEST_F(FtxDownload, RejectionRemovesTheRecordSoThatTheFileCanBeAskedAgain)
{
    KVATIFTXProcessor p(m_session);
    Ask(p, "R");
    KVATI_CMD_STATUS_DESC status{115, "no such file"};
    auto reject = std::make_unique<FTM>("R", FTM::REQUEST_FILE_REJECTED, 0, &status);
    Feed(p, std::move(reject));
    ASSERT_EQ(m_session.calls.size(), 1u);
    // The server's own status and text reach the user unchanged.
    EXPECT_EQ(m_session.calls[0].command, KVATIFTXProcessor::CB_REQUEST_FILE_REJECTED);
    EXPECT_EQ(m_session.calls[0].status, 115);
    EXPECT_EQ(m_session.calls[0].text, "no such file");
    EXPECT_FALSE(p.IsDownloading("R"));
    // Would throw "already in progress" if the rejection had left the record in place.
    Ask(p, "R");
    EXPECT_TRUE(p.IsDownloading("R"));
}

TEST_F(FtxDownload, SecondRequestIsRefusedAndCancelOfARunningDownloadIsSent)
{
    KVATIFTXProcessor p(m_session);
    Ask(p, "R");
    try {
        Ask(p, "R");
        FAIL() << "a second request was taken";
    } catch (const KVATUException& e) {
        EXPECT_EQ(e.GetError(), KVATI_ERR_DOWNLOAD_IN_PROGRESS);
        EXPECT_STREQ(e.GetText(), "Download of file [R] is already in progress");
    }
    KVATI_FTX_REQUEST_DESC r{"R", nullptr, nullptr};
    p.OnUserRequest(KVATIFTXProcessor::CANCEL_REQUEST_FILE, &r);
    EXPECT_EQ(m_session.sent().back().event, FTM::CANCEL_FILE);
    // Asking to cancel doesn't drop the record; that waits for the server's acceptance, since the
    // file may still be arriving until then.
    EXPECT_TRUE(p.IsDownloading("R"));
    Feed(p, ServerMessage("R", FTM::CANCEL_FILE_ACCEPTED, 0));
    ASSERT_EQ(m_session.calls.size(), 1u);
    EXPECT_EQ(m_session.calls[0].command, KVATIFTXProcessor::CB_CANCEL_FILE_ACCEPTED);
    EXPECT_FALSE(p.IsDownloading("R"));
}

// The refusals come before anything is sent or recorded, as the checks after the loop show. A
// cancel needs a download that is running, so "U" is refused although the name itself is valid.
TEST_F(FtxDownload, InvalidRequestsAreRefused)
{
    KVATIFTXProcessor p(m_session);
    const KVATI_FTX_REQUEST_DESC unknown{"U", nullptr, nullptr};
    const KVATI_FTX_REQUEST_DESC noName{nullptr, nullptr, nullptr};
    const KVATI_FTX_REQUEST_DESC leaving{"../x", nullptr, nullptr};
    const struct {
        unsigned int command;
        const KVATI_FTX_REQUEST_DESC* request;
        int code;
    } cases[] = {
        {34, &unknown, KVATI_ERR_UNKNOWN_COMMAND},
        {KVATIFTXProcessor::REQUEST_FILE, nullptr, KVATI_ERR_INVALID_ARGUMENT},
        {KVATIFTXProcessor::REQUEST_FILE, &noName, KVATI_ERR_INVALID_ARGUMENT},
        {KVATIFTXProcessor::REQUEST_FILE, &leaving, KVATI_ERR_INVALID_ARGUMENT},
        {KVATIFTXProcessor::CANCEL_REQUEST_FILE, &unknown, KVATI_ERR_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        try {
            p.OnUserRequest(c.command, c.request);
            ADD_FAILURE() << "taken: " << c.command;
        } catch (const KVATUException& e) {
            EXPECT_EQ(e.GetError(), c.code) << c.command;
        }
    }
    EXPECT_EQ(m_session.count(), 0u);
    EXPECT_FALSE(p.IsDownloading("U"));
    EXPECT_FALSE(p.IsDownloading("../x"));
}

TEST_F(FtxDownload, RequestNotSentIsNotRecorded)
{
    KVATIFTXProcessor p(m_session);
    m_session.down = true;
    try {
        Ask(p, "R");
        FAIL() << "sent while down";
    } catch (const KVATUException& e) {
        EXPECT_EQ(e.GetError(), KVATI_ERR_SESSION_LOST);
    }
    // The download must not stay recorded when the send throws. Otherwise the name would be
    // blocked by a request the server hasn't seen, and the Ask below would be refused.
    EXPECT_FALSE(p.IsDownloading("R"));
    m_session.down = false;
    Ask(p, "R");
    EXPECT_TRUE(p.IsDownloading("R"));
}

// The request alone is enough to protect the file: no data has arrived when the delete comes.
// Start is needed here because the delete is served by the request thread.
TEST_F(FtxDownload, DeleteOfAFileBeingDownloadedIsRefused)
{
    KVATIFTXProcessor p(m_session);
    p.Start();
    Ask(p, "a.txt");
    const auto& reply = Request(p, "a.txt", FTM::DELETE_FILE, FTM::DELETE_FILE_REJECTED);
    EXPECT_EQ(reply.status, KVATI_ERR_DOWNLOAD_IN_PROGRESS);
    EXPECT_TRUE(OMBXPathExists("a.txt"));
}
