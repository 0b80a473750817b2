/*
 * Runs file transfers in both directions between the application and the server. OnUserRequest
 * records a download and sends the request; the answers arrive through OnMessage, and
 * OnFileDownloadMessage advances the record and calls the application back. The server's own
 * requests also arrive through OnMessage, but are copied to m_queue and served one at a time by
 * the thread that Start creates and Stop joins, except that a cancel is handled at once.
 * m_downloadsLock guards the download records, and m_cancelLock guards the upload counts and
 * cancel marks.
 */
#include "engine/logins/ftx_processor.h"

#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "engine/logins/ftx_paths.h"
#include "platform/files.h"
#include "utilities/errors/error_codes.h"
#include "utilities/logs/topic_log.h"
#include "utilities/profile/directory.h"
#include "utilities/text/string_value.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

using FTM = KVATPFileTransferMessage;

namespace {

// The largest chunk size asked for; the archiver lowers it further to what
// one message of the file's name can carry.
constexpr uint32_t kMaxChunkSize = 65535;

// The topic is tested before the text is written, and the log's lock is held for the whole line so
// that lines from different threads do not mix.
void LogOn(const KVTopicLog::Topic& topic, const std::string& text)
{
    if (KVTopicLog::TopicAllowed(topic)) {
        KVMutexLockGuard guard(KVTopicLog::GetLock());
        KVTopicLog::Log(topic) << text << std::endl;
    }
}

void LogFTX(const std::string& text) { LogOn(API_FTX_TOPIC, text); }

const char* EventText(FTM::EventType_e event) { return FTM::getEventAsString(event); }

// The roots a request may reach, in the order they are tried: the current
// directory, then the application paths.
std::vector<std::string> Roots()
{
    std::vector<std::string> roots{"."};
    for (const std::string& path : KVATIPreferences::instance().getApplicationPaths())
        roots.push_back(path);
    return roots;
}

bool IsSpecified(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

KVATIFTXSession::~KVATIFTXSession() = default;

KVATIFTXClock::~KVATIFTXClock() = default;

// Whole seconds are enough, because WaitForQuota only asks whether the second has changed.
int64_t KVATIFTXClock::monotonicSeconds() { return KVATIEngineTiming::NowMs() / 1000; }

void KVATIFTXClock::sleepMilliseconds(int64_t milliseconds)
{
    // The wait wants a flag that can end it early; this one stays false, so the sleep runs its
    // full length. The clamp turns a negative time into 0 and cuts one beyond 32 bits to the
    // largest value instead of wrapping it.
    static const std::atomic<bool> never{false};
    KVATIEngineTiming::Wait(static_cast<uint32_t>(std::clamp<int64_t>(milliseconds, 0, UINT32_MAX)), never);
}

// Adapts the handler loop to the thread class, which runs an object with a run method. It refers
// to the processor, which must therefore outlive the thread; Stop ensures this by joining.
class KVATIFTXProcessor::RequestThread : public KVThreadFunctionImpl {
public:
    explicit RequestThread(KVATIFTXProcessor& processor) : m_processor(processor) {}
    void run() override { m_processor.FTXRequestHandler(); }

private:
    KVATIFTXProcessor& m_processor;
};

// A null clock selects the processor's own. The configured chunk size is forced into 1 to 65535,
// so 0 becomes 1 and 100000 becomes 65535.
KVATIFTXProcessor::KVATIFTXProcessor(KVATIFTXSession& session, KVATIFTXClock* clock)
    : m_session(session), m_clock(clock != nullptr ? *clock : m_systemClock),
      m_chunkSize(std::clamp<uint32_t>(KVATIPreferences::instance().fileTransferBufferSize(), 1, kMaxChunkSize))
{
}

KVATIFTXProcessor::~KVATIFTXProcessor() { Stop(); }

// Does nothing on a second call, after Stop, or when uploads are not allowed. A stopped processor
// therefore cannot be started again, and without the thread OnMessage refuses the server's
// requests instead of queueing them.
void KVATIFTXProcessor::Start()
{
    if (m_threadStarted || m_stopped || KVATIPreferences::instance().allowFileUpload() == 0)
        return;
    m_thread.setFunction(new RequestThread(*this));
    m_thread.start();
    m_threadStarted = true;
}

void KVATIFTXProcessor::Stop()
{
    // The exchange lets a single caller through, so the destructor can call Stop again after an
    // explicit one without joining twice.
    if (m_stopped.exchange(true))
        return;
    LogFTX("Terminating file transfer handler");
    if (m_threadStarted) {
        // The flag alone cannot wake a handler blocked on an empty queue, so a blank request is
        // written to make read return. The join comes before the records are cleared, because a
        // delete being served still looks at them.
        m_queue.write(new Request);
        m_thread.join();
    }
    std::lock_guard<std::mutex> guard(m_downloadsLock);
    m_downloads.clear();
}

// ---- The application's downloads ----

void KVATIFTXProcessor::OnUserRequest(unsigned int command, const KVATI_FTX_REQUEST_DESC* request)
{
    if (command != REQUEST_FILE && command != CANCEL_REQUEST_FILE)
        throw KVATUException(KVATI_ERR_UNKNOWN_COMMAND, KVATUErr::ERROR,
                             KVATUErrStr("Unknown file download command ") + command);
    if (request == nullptr || !IsSpecified(request->remoteFileName))
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, "File download request is invalid");
    // Copied at once, because the descriptor's text belongs to the application and the name is
    // still needed as the key of the record.
    const std::string remote = request->remoteFileName;

    if (command == CANCEL_REQUEST_FILE) {
        // The record stays until the server answers the cancel (15 or 16).
        if (!IsDownloading(remote))
            throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR,
                                 KVATUErrStr("No download of file [") + remote.c_str() + "] is in progress");
        std::string text;
        OMBXFormatString(text, "Cancelling file [%s]", remote.c_str());
        LogFTX(text);
        m_session.SendMessageToSM(new FTM(remote.c_str(), FTM::CANCEL_FILE, 0, nullptr));
        return;
    }

    if (IsDownloading(remote))
        throw KVATUException(KVATI_ERR_DOWNLOAD_IN_PROGRESS, KVATUErr::ERROR,
                             KVATUErrStr("Download of file [") + remote.c_str() + "] is already in progress");
    // A remote name taken as the local one must not lead out of the directory.
    const bool defaultedName = !IsSpecified(request->localFileName);
    // With no local name given, a remote name such as "../x" would also be the place to write to,
    // so it is refused. With a local name given, the same remote name is accepted, since it then
    // serves only as the key and as text for the server.
    if (defaultedName && !KVATIFTXIsConfinedName(remote.c_str()))
        throw KVATUException(KVATI_ERR_INVALID_ARGUMENT, KVATUErr::ERROR, "File download request is invalid");
    const std::string local = defaultedName ? remote : std::string(request->localFileName);
    const std::string directory = IsSpecified(request->localDirectory) ? request->localDirectory : ".";

    Download download;
    std::unique_ptr<FTM> message;
    // Both objects are built before the record enters the map, so running out of memory here
    // leaves no entry behind to block a later request.
    try {
        download = std::make_shared<KVATIDownload>(remote, local, directory);
        message = std::make_unique<FTM>(remote.c_str(), FTM::REQUEST_FILE, 0, nullptr);
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "Failed to allocate memory for a file download request");
    }
    std::string text;
    OMBXFormatString(text, "Requesting file [%s]", remote.c_str());
    LogFTX(text);
    {
        // The record is entered before the request is sent, because OnFileDownloadMessage ignores
        // names it cannot find and an early answer would be lost.
        std::lock_guard<std::mutex> guard(m_downloadsLock);
        m_downloads[remote] = download;
    }
    try {
        m_session.SendMessageToSM(message.release());
    } catch (...) {
        // Not sent: nothing must be left to refuse the next request for the name.
        RemoveDownload(remote);
        throw;
    }
}

bool KVATIFTXProcessor::IsDownloading(const std::string& remoteName) const
{
    std::lock_guard<std::mutex> guard(m_downloadsLock);
    return m_downloads.count(remoteName) != 0;
}

// Returns a shared pointer, so the caller's record stays alive after RemoveDownload has taken it
// out of the map. The handlers depend on this when they remove first and report afterwards.
KVATIFTXProcessor::Download KVATIFTXProcessor::FindDownload(const std::string& name) const
{
    std::lock_guard<std::mutex> guard(m_downloadsLock);
    auto it = m_downloads.find(name);
    return it != m_downloads.end() ? it->second : nullptr;
}

void KVATIFTXProcessor::RemoveDownload(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_downloadsLock);
    m_downloads.erase(name);
}

// The request flag selects the descriptor: the file names when true, the size and byte count when
// false. The name pointers lead into the record and are cleared afterwards, so they are good only
// during the callback. No caller holds m_downloadsLock here, so the application may issue a new
// request from inside its callback.
void KVATIFTXProcessor::CallBack(unsigned int command, const KVATI_CMD_STATUS_DESC* status, const KVATIDownload& d,
                                 bool request)
{
    if (request) {
        KVATI_FTX_REQUEST_DESC desc{};
        d.fill(desc);
        m_session.InvokeCallback(command, status, &desc);
        KVATIDownload::release(desc);
    } else {
        KVATI_FTX_STATUS_DESC desc{};
        d.fill(desc);
        m_session.InvokeCallback(command, status, &desc);
        KVATIDownload::release(desc);
    }
}

void KVATIFTXProcessor::FailDownload(const Download& d, const std::string& text)
{
    // Removed and reported before the server is told, so that a lost session
    // cannot keep the record or swallow the callback.
    RemoveDownload(d->remoteName());
    const KVATI_CMD_STATUS_DESC status{KVATI_ERR_FILE_WRITE, text.c_str()};
    CallBack(CB_REQUEST_FILE_FAILED, &status, *d, true);
    Send(new FTM(d->remoteName().c_str(), FTM::ERROR_NOTIFICATION, 0, &status));
}

void KVATIFTXProcessor::OnFileDownloadMessage(const KVATPFileTransferMessage& m)
{
    const char* name = m.GetFileName();
    if (name == nullptr)
        return;
    std::string text;
    OMBXFormatString(text, "File [%s] event [%s]", name, EventText(m.GetEvent()));
    LogFTX(text);
    const Download d = FindDownload(name);
    // A message for an unknown name is dropped without a reply. This is how data still on its way
    // after a failure or an answered cancel is disposed of.
    if (!d)
        return;
    switch (m.GetEvent()) {
    case FTM::REQUEST_FILE_ACKNOWLEDGED: CallBack(CB_REQUEST_FILE_ACKNOWLEDGED, nullptr, *d, false); break;
    case FTM::REQUEST_FILE_ACCEPTED: CallBack(CB_REQUEST_FILE_ACCEPTED, nullptr, *d, true); break;
    case FTM::REQUEST_FILE_REJECTED:
        // Removal comes before the callback here and in the other final cases, so that the
        // application can ask for the same file again from inside the callback without being told
        // that it is still in progress.
        RemoveDownload(name);
        CallBack(CB_REQUEST_FILE_REJECTED, m.GetCmdStatus(), *d, true);
        break;
    case FTM::CREATE_FILE:
    case FTM::WRITE_FILE_DATA:
        // insert answers with a text only when it refuses the message; that text is then what the
        // application and the server are given as the reason.
        if (const char* fault = d->insert(m))
            FailDownload(d, fault);
        else
            CallBack(CB_REQUEST_FILE_STATUS, nullptr, *d, false);
        break;
    case FTM::FILE_COMPLETE: {
        // A refused message and a failed write are gathered into one text, so that both end
        // through FailDownload. The completion callback below is reached only once writeFile has
        // returned without an error.
        std::string fault;
        if (const char* inserted = d->insert(m)) {
            fault = inserted;
        } else {
            try {
                d->writeFile();
            } catch (const KVATPFileMessageList::FileError& e) {
                fault = e.GetText();
            }
        }
        if (!fault.empty()) {
            FailDownload(d, fault);
            break;
        }
        RemoveDownload(name);
        CallBack(CB_REQUEST_FILE_COMPLETE, nullptr, *d, true);
        break;
    }
    case FTM::CANCEL_FILE_ACCEPTED:
        RemoveDownload(name);
        CallBack(CB_CANCEL_FILE_ACCEPTED, nullptr, *d, true);
        break;
    case FTM::CANCEL_FILE_REJECTED:
        RemoveDownload(name);
        CallBack(CB_CANCEL_FILE_REJECTED, nullptr, *d, true);
        break;
    default: break;
    }
}

// ---- The server's requests ----

void KVATIFTXProcessor::OnMessage(const KVATPFileTransferMessage* message)
{
    if (message == nullptr)
        return;
    const bool allowed = KVATIPreferences::instance().allowFileUpload() != 0;
    // The fields the handler thread needs are copied, so a queued request does not depend on the
    // message object after this call returns.
    Request r;
    r.hasName = message->GetFileName() != nullptr;
    r.name = r.hasName ? message->GetFileName() : "";
    r.event = message->GetEvent();
    r.requestId = message->GetRequestId();
    r.dataRate = message->GetDataRate();

    // Holds the rejection that matches the request, so that the refusal further down can serve the
    // four queued kinds alike.
    FTM::EventType_e refusal = FTM::NOT_SPECIFIED;
    switch (r.event) {
    case FTM::GET_DIRECTORY_LIST: refusal = FTM::DIRECTORY_LIST_REJECTED; break;
    case FTM::CREATE_DIRECTORY: refusal = FTM::CREATE_DIRECTORY_REJECTED; break;
    case FTM::REQUEST_FILE: refusal = FTM::REQUEST_FILE_REJECTED; break;
    case FTM::DELETE_FILE: refusal = FTM::DELETE_FILE_REJECTED; break;
    // Handled on the calling thread, because in the queue the cancel would wait behind the very
    // upload it is meant to stop.
    case FTM::CANCEL_FILE:
        if (allowed)
            OnCancelFileDownload(r);
        else
            Reject(r, FTM::ERROR_NOTIFICATION, KVATI_ERR_NOT_SUPPORTED, "Operation not supported");
        return;
    // These events answer the application's own downloads, so they are passed on whether or not
    // uploads are allowed.
    case FTM::REQUEST_FILE_ACKNOWLEDGED:
    case FTM::REQUEST_FILE_ACCEPTED:
    case FTM::REQUEST_FILE_REJECTED:
    case FTM::CREATE_FILE:
    case FTM::WRITE_FILE_DATA:
    case FTM::FILE_COMPLETE:
    case FTM::CANCEL_FILE_ACCEPTED:
    case FTM::CANCEL_FILE_REJECTED: OnFileDownloadMessage(*message); return;
    default: return;
    }
    // Queued only where a thread will serve it.
    if (!allowed || !m_threadStarted || m_stopped) {
        Reject(r, refusal, KVATI_ERR_NOT_SUPPORTED, "Operation not supported");
        return;
    }
    // Counted before the request is queued, so that a cancel arriving right afterwards finds the
    // upload pending and UploadEnded cannot run ahead of the increment. It is a count and not a
    // flag because the same file may be requested again while the first request still waits.
    if (r.event == FTM::REQUEST_FILE) {
        std::lock_guard<std::mutex> guard(m_cancelLock);
        ++m_pendingUploads[r.name];
    }
    m_queue.write(new Request(r));
}

// Serves requests strictly one after another, so a long upload delays those behind it. An error
// from the queue itself ends the thread, while an error from serving a request is logged and the
// loop goes on.
void KVATIFTXProcessor::FTXRequestHandler()
{
    while (!m_stopped) {
        std::unique_ptr<Request> r;
        try {
            r.reset(m_queue.read());
        } catch (const KVATUXmsg& e) {
            std::string text;
            OMBXFormatString(text, "FTXRequestHandler thread terminated :%s", e.GetText());
            LogOn(ERROR_TOPIC, text);
            return;
        }
        // One request that fails must not end the service of the next.
        std::string failure;
        try {
            Serve(*r);
        } catch (const KVATUException& e) {
            failure = e.GetText();
        } catch (const KVATUXmsg& e) {
            failure = e.GetText();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unexpected error";
        }
        if (!failure.empty()) {
            std::string text;
            OMBXFormatString(text, "FTXRequestHandler request [%s] failed : %s", EventText(r->event), failure.c_str());
            LogOn(ERROR_TOPIC, text);
        }
    }
}

void KVATIFTXProcessor::Serve(const Request& r)
{
    switch (r.event) {
    // Keeps a blank request from being reported as unexpected; setting the flag ends the loop at
    // its next test.
    case FTM::NOT_SPECIFIED: m_stopped = true; break;
    case FTM::GET_DIRECTORY_LIST: OnListDirectory(r); break;
    case FTM::CREATE_DIRECTORY: OnCreateDirectory(r); break;
    case FTM::REQUEST_FILE: OnFileRequest(r); break;
    case FTM::CANCEL_FILE: OnCancelFileDownload(r); break;
    case FTM::DELETE_FILE: OnFileDelete(r); break;
    default: {
        std::string text;
        OMBXFormatString(text, "FTXRequestHandler received unexpected event :%s", EventText(r.event));
        LogOn(ERROR_TOPIC, text);
        break;
    }
    }
}

// Answers false for a KVATUException from the session, which callers take as a reason to stop
// sending. Other kinds of exception pass through; on the handler thread they are caught and logged
// by FTXRequestHandler.
bool KVATIFTXProcessor::Send(KVATPFileTransferMessage* m)
{
    try {
        m_session.SendMessageToSM(m);
        return true;
    } catch (const KVATUException& e) {
        std::string text;
        OMBXFormatString(text, "File transfer reply not sent : %s", e.GetText());
        LogFTX(text);
        return false;
    }
}

// The request's own id goes back with the reply, and a request that came without a name is
// answered with a null name and not an empty one.
bool KVATIFTXProcessor::Reply(const Request& r, FTM::EventType_e event, const KVATI_CMD_STATUS_DESC* status)
{
    return Send(new FTM(r.hasName ? r.name.c_str() : nullptr, event, r.requestId, status));
}

// The same text goes to the log and to the server. The status only points at it, so the text has
// to live until Reply has returned, which the reference parameter ensures.
bool KVATIFTXProcessor::Reject(const Request& r, FTM::EventType_e event, int code, const std::string& text)
{
    LogFTX(text);
    const KVATI_CMD_STATUS_DESC status{code, text.c_str()};
    return Reply(r, event, &status);
}

void KVATIFTXProcessor::OnListDirectory(const Request& r)
{
    const std::string name = r.name.empty() ? "." : r.name;
    KVATPDirectory listing(name.c_str());
    // The requested directory under the current one, then each application
    // path as it is; only what resolves within its root is listed.
    std::vector<std::pair<std::string, std::string>> directories;  // shown path, root
    // A name that is not confined is left out without a rejection of its own; the application
    // paths are still listed, whatever name was asked for.
    if (KVATIFTXIsConfinedName(name.c_str()))
        directories.emplace_back(name, ".");
    for (const std::string& path : KVATIPreferences::instance().getApplicationPaths())
        directories.emplace_back(path, path);

    bool listed = false;
    for (const auto& [shown, root] : directories) {
        // For a request of "logs" the pair is "logs" under ".", giving "./logs". An application
        // path is its own root and is used as it stands, as is a request for ".".
        const std::string path = shown == root ? root : KVATIFTXJoinPath(root, shown);
        std::string resolved;
        if (!KVATIFTXResolveWithin(root, path, resolved) || !OMBXIsDirectory(resolved))
            continue;
        // The directory itself goes in ahead of its contents, so that entries from several
        // directories in one listing can be told apart.
        listing.addDirectoryEntry(KVATPDirectoryEntry(shown.c_str(), 0, 0, KVATPDirectoryEntry::FILE_TYPE_DIRECTORY));
        KVATUDirectory directory(KVATUString(resolved.c_str()), KVATUString(".*"));
        if (directory.read(0) != KVATUDirectory::ES_OK)
            continue;
        for (const KVSListNode<KVATUDirectoryEntry>* n = directory.entries.head; n != nullptr; n = n->next) {
            const KVATUDirectoryEntry& e = n->value;
            listing.addDirectoryEntry(KVATPDirectoryEntry(e.getName().c_str(), e.size, e.createTime,
                                                          e.isDirectory() ? KVATPDirectoryEntry::FILE_TYPE_DIRECTORY
                                                                          : KVATPDirectoryEntry::FILE_TYPE_FILE));
            // Set only when an entry has been added below a directory, so a listing made of
            // nothing but directory headings is answered with the rejection.
            listed = true;
        }
    }

    std::string text;
    if (listed) {
        auto reply = std::make_unique<FTM>(r.hasName ? r.name.c_str() : nullptr, FTM::DIRECTORY_LIST_ACCEPTED,
                                           r.requestId, nullptr);
        try {
            reply->AddDirectoryList(listing);
            Send(reply.release());
            return;
        } catch (const KVATUException& e) {
            // Only a listing that does not fit is turned into a rejection. Other errors go up to
            // FTXRequestHandler, which logs them.
            if (e.GetError() != KVATU_ERR_STREAM_SPACE)
                throw;
        }
        OMBXFormatString(text, "[%s] Failed to read directory [%s] - listing too large for one message",
                         EventText(r.event), name.c_str());
    } else {
        OMBXFormatString(text, "[%s] Failed to read directory [%s]", EventText(r.event), name.c_str());
    }
    Reject(r, FTM::DIRECTORY_LIST_REJECTED, KVATI_ERR_DIRECTORY_READ, text);
}

void KVATIFTXProcessor::OnCreateDirectory(const Request& r)
{
    if (r.name.empty()) {
        std::string text;
        OMBXFormatString(text, "[%s] Cannot create directory - name not specified", EventText(r.event));
        Reject(r, FTM::CREATE_DIRECTORY_REJECTED, KVATI_ERR_DIRECTORY_CREATE, text);
        return;
    }
    Reply(r, FTM::CREATE_DIRECTORY_REJECTED, nullptr);
}

void KVATIFTXProcessor::OnFileRequest(const Request& r)
{
    // The destructor runs on every way out, exceptions included, and undoes the increment made in
    // OnMessage. A missed one would leave the name pending, and later cancels would be accepted
    // with no upload left to stop.
    struct Ended {
        KVATIFTXProcessor& processor;
        const std::string& name;
        ~Ended() { processor.UploadEnded(name); }
    } ended{*this, r.name};

    std::string text;
    OMBXFormatString(text, "%s %s]", EventText(r.event), r.name.c_str());
    LogFTX(text);
    // If not even the acknowledgement can be sent, the file is not looked for.
    if (!Reply(r, FTM::REQUEST_FILE_ACKNOWLEDGED, nullptr))
        return;

    KVATPFileMessageArchiver archiver(r.name.c_str());
    bool loaded = false;
    // A name that is not confined skips the search and gets the same answer as a missing file.
    // Otherwise the first root from which the file can be loaded wins, so a copy in the current
    // directory hides one in an application path.
    if (KVATIFTXIsConfinedName(r.name.c_str())) {
        for (const std::string& root : Roots()) {
            std::string resolved;
            OMBXRegularFile file;
            // The archiver opens the very file checked to be regular, so that
            // nothing it reads can block the thread.
            if (KVATIFTXResolveWithin(root, KVATIFTXJoinPath(root, r.name), resolved) && file.open(resolved) &&
                archiver.load(file.reopenPath().c_str(), m_chunkSize, true, r.requestId)) {
                loaded = true;
                break;
            }
        }
    }
    if (!loaded) {
        OMBXFormatString(text, "[%s] Failed to load file [%s]", EventText(r.event), r.name.c_str());
        Reject(r, FTM::REQUEST_FILE_REJECTED, KVATI_ERR_FILE_ACCESS, text);
        return;
    }
    std::string failure;
    // Upload has three outcomes. True means that the last message went out, and the acceptance
    // follows it. False with a text is reported as a rejection. False without one means a cancel,
    // which OnCancelFileDownload has already answered, or a failed send, after which another reply
    // is not attempted.
    if (Upload(r, archiver, failure)) {
        Reply(r, FTM::REQUEST_FILE_ACCEPTED, nullptr);
    } else if (!failure.empty()) {
        OMBXFormatString(text, "[%s] Failed to send file [%s] %s", EventText(r.event), r.name.c_str(), failure.c_str());
        Reject(r, FTM::REQUEST_FILE_REJECTED, KVATI_ERR_FILE_ACCESS, text);
    }
}

// Sends the archiver's messages until the one marked FILE_COMPLETE. Stop and cancel are looked at
// before each read, so a cancel that arrives during a quota pause takes effect only after the
// message in hand has been sent.
bool KVATIFTXProcessor::Upload(const Request& r, KVATPFileMessageArchiver& archiver, std::string& failure)
{
    uint32_t counted = 0;
    int64_t second = m_clock.monotonicSeconds();
    bool reached = false;
    for (;;) {
        if (m_stopped) {
            failure = "transfer stopped";
            return false;
        }
        if (TakeCancel(r.name)) {
            std::string text;
            OMBXFormatString(text, "Cancelled file transfer %s", r.name.c_str());
            LogFTX(text);
            return false;
        }
        std::unique_ptr<FTM> next(archiver.read());
        if (!next) {
            failure = "read failed";
            return false;
        }
        // The event and size are taken now, because release gives the message away and it must not
        // be touched after Send.
        const bool last = next->GetEvent() == FTM::FILE_COMPLETE;
        const uint32_t size = next->GetStoredDataSize();
        if (!WaitForQuota(r, counted, second, reached)) {
            failure = "transfer stopped";
            return false;
        }
        if (!Send(next.release()))
            return false;
        counted += size;
        if (last)
            return true;
    }
}

// Limits the bytes per clock second by pausing once the count has reached the rate; a rate of 0
// means no limit. With a rate of 1000 and messages of 400, the count goes 400, 800, 1200, and the
// fourth message waits for the next second. The last message may thus overshoot the rate, and the
// excess is not carried over.
bool KVATIFTXProcessor::WaitForQuota(const Request& r, uint32_t& counted, int64_t& second, bool& reached)
{
    while (r.dataRate != 0 && counted >= r.dataRate) {
        if (m_stopped)
            return false;
        const int64_t now = m_clock.monotonicSeconds();
        if (now == second) {
            // The flag belongs to the caller's loop and lets a pause be logged once instead of at
            // every 10 ms check.
            if (!reached) {
                std::string text;
                OMBXFormatString(text, "Quota reached %s", r.name.c_str());
                LogFTX(text);
                reached = true;
            }
            m_clock.sleepMilliseconds(10);
            continue;
        }
        if (reached) {
            std::string text;
            OMBXFormatString(text, "Quota restored %s", r.name.c_str());
            LogFTX(text);
            reached = false;
        }
        // The count restarts whenever the second differs from the one remembered. A slow transfer
        // that needed several seconds to reach the rate therefore goes on here without pausing.
        counted = 0;
        second = now;
    }
    return !m_stopped;
}

// Taking the mark also removes it, so one cancel stops one upload and a second queued request for
// the same name still runs.
bool KVATIFTXProcessor::TakeCancel(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_cancelLock);
    return m_cancelled.erase(name) != 0;
}

// While another request for the name is pending, a cancel mark is left for it. When the count
// reaches 0 both entries go, so a mark set too late to be noticed cannot stop a future upload.
void KVATIFTXProcessor::UploadEnded(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_cancelLock);
    auto it = m_pendingUploads.find(name);
    if (it != m_pendingUploads.end() && --it->second == 0) {
        m_pendingUploads.erase(it);
        m_cancelled.erase(name);
    }
}

void KVATIFTXProcessor::OnCancelFileDownload(const Request& r)
{
    std::string text;
    if (r.name.empty()) {
        OMBXFormatString(text, "[%s] Cannot cancel file download - name not specified", EventText(r.event));
        Reject(r, FTM::CANCEL_FILE_REJECTED, KVATI_ERR_INTERNAL, text);
        return;
    }
    bool pending = false;
    {
        // Kept only for an upload queued or running, so that it cannot stop
        // a later one.
        std::lock_guard<std::mutex> guard(m_cancelLock);
        // The test and the mark are made under one lock, so the upload cannot be counted as ended
        // between them.
        if (m_pendingUploads.count(r.name) != 0) {
            m_cancelled.insert(r.name);
            pending = true;
        }
    }
    if (pending) {
        Reply(r, FTM::CANCEL_FILE_ACCEPTED, nullptr);
        return;
    }
    OMBXFormatString(text, "[%s] Cannot cancel file download - file [%s] is not being sent", EventText(r.event),
                     r.name.c_str());
    Reject(r, FTM::CANCEL_FILE_REJECTED, KVATI_ERR_FILE_ACCESS, text);
}

void KVATIFTXProcessor::OnFileDelete(const Request& r)
{
    const char* event = EventText(r.event);
    std::string text;
    if (r.name.empty()) {
        OMBXFormatString(text, "[%s] Cannot delete file - name not specified", event);
        Reject(r, FTM::DELETE_FILE_REJECTED, KVATI_ERR_INTERNAL, text);
        return;
    }
    if (!Reply(r, FTM::DELETE_FILE_ACKNOWLEDGED, nullptr))
        return;
    // A name the application is downloading is refused, since the finished download may be about
    // to put a file there.
    if (IsDownloading(r.name)) {
        OMBXFormatString(text, "[%s] Failed to delete file [%s] file download in progress", event, r.name.c_str());
        Reject(r, FTM::DELETE_FILE_REJECTED, KVATI_ERR_DOWNLOAD_IN_PROGRESS, text);
        return;
    }
    if (KVATIFTXIsConfinedName(r.name.c_str())) {
        // The first root that holds the entry decides. If the delete fails there, the request is
        // rejected without trying the same name under later roots.
        for (const std::string& root : Roots()) {
            const std::string candidate = KVATIFTXJoinPath(root, r.name);
            std::string target;
            // Containment first: not even the existence of a file outside
            // the roots is revealed.
            if (!KVATIFTXResolveEntryWithin(root, candidate, target) || !OMBXLinkExists(target))
                continue;
            KVATUString reason;
            if (KVATUDirectory::deleteFile(KVATUString(target.c_str()), reason)) {
                // The acceptance carries code 0 and the joined path, such as "./a.txt" for "a.txt"
                // in the current directory, so that the server learns which copy was deleted. The
                // resolved path is not disclosed.
                const KVATI_CMD_STATUS_DESC status{0, candidate.c_str()};
                Reply(r, FTM::DELETE_FILE_ACCEPTED, &status);
                return;
            }
            OMBXFormatString(text, "[%s] Failed to delete file [%s] delete failed because [%s]", event,
                             candidate.c_str(), reason.c_str());
            Reject(r, FTM::DELETE_FILE_REJECTED, KVATI_ERR_FILE_ACCESS, text);
            return;
        }
    }
    // A name that is not confined also ends here, so it gets the same answer as a file that does
    // not exist.
    OMBXFormatString(text, "[%s] Failed to delete file [%s] because file does not exist", event, r.name.c_str());
    Reject(r, FTM::DELETE_FILE_REJECTED, KVATI_ERR_FILE_ACCESS, text);
}
