#pragma once
// KVATIFTXProcessor serves the file transfers of one login: the session
// manager's requests to list a directory, send (upload) a file, delete a
// file or create a directory (never done) and its cancels of an upload; and
// the application's downloads, whose progress arrives as file-transfer
// messages and is reported through the login's system callback.
//
// Names from the server reach the file system only under a root: the current
// directory (resolved on every request) and the application paths. A name
// that is not confined (KVATIFTXIsConfinedName), or whose path resolves
// outside its root through a link, is answered like a missing file. Uploads
// read regular files only; deletion unlinks, never removes a directory and
// never follows a link at the end of the name.
//
// Threads: OnMessage runs on the dispatching thread, which also receives
// every callback; OnUserRequest (an application's download request), Start
// and Stop may come from any thread, Start before and Stop after every other
// call (the login sees to that). List, upload, delete and create-directory
// requests run one at a time on the processor's own request thread; a
// failure there ends that request only. The downloads table is guarded by a
// lock, since the request thread and download requests on other threads
// consult it.
//
// The processor talks to its login through KVATIFTXSession, which the engine
// implements: SendMessageToSM from any of these threads, InvokeCallback from
// the dispatching thread only.

#include "api/descriptors/base_descriptors.h"
#include "api/descriptors/session_descriptors.h"
#include "engine/logins/ftx_download.h"
#include "platform/export.h"
#include "protocol/session/file_transfer_message.h"
#include "utilities/concurrency/hand_over_queue.h"
#include "utilities/concurrency/thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class KVTopicLog;

// What the processor needs of its login.
class OMBX_EXPORT KVATIFTXSession {
public:
    virtual ~KVATIFTXSession();
    // Sends the message to the session manager, taking ownership (also when
    // it throws). Throws KVATUException KVATI_ERR_SESSION_LOST when the
    // session is down. Called from any of the threads above.
    virtual void SendMessageToSM(KVATPMessage* message) = 0;
    // Calls the login's system callback with the login's user data and
    // catches what the application throws. Called on the dispatching thread.
    virtual void InvokeCallback(unsigned int command, const KVATI_CMD_STATUS_DESC* status, void* data) = 0;
};

// The clock of the upload quota: whole monotonic seconds and a short sleep.
// The default is the engine's clock; tests give their own.
class OMBX_EXPORT KVATIFTXClock {
public:
    virtual ~KVATIFTXClock();
    virtual int64_t monotonicSeconds();
    virtual void sleepMilliseconds(int64_t milliseconds);
};

class OMBX_EXPORT KVATIFTXProcessor {
public:
    // The application's download commands.
    enum Command : unsigned int { REQUEST_FILE = 35, CANCEL_REQUEST_FILE = 36 };
    // The callback numbers of a download's progress.
    enum Callback : unsigned int {
        CB_REQUEST_FILE_ACCEPTED = 137,
        CB_REQUEST_FILE_REJECTED = 138,
        CB_REQUEST_FILE_STATUS = 139,
        CB_REQUEST_FILE_FAILED = 140,
        CB_REQUEST_FILE_ACKNOWLEDGED = 141,
        CB_CANCEL_FILE_ACCEPTED = 142,
        CB_CANCEL_FILE_REJECTED = 143,
        CB_REQUEST_FILE_COMPLETE = 145
    };

    // Not started; the upload chunk size is the preference
    // fileTransferBufferSize, within what one message can carry. `clock`
    // (not owned, null for the system's) must outlive the processor.
    explicit KVATIFTXProcessor(KVATIFTXSession& session, KVATIFTXClock* clock = nullptr);
    // Stops the processor unless stopped.
    virtual ~KVATIFTXProcessor();
    KVATIFTXProcessor(const KVATIFTXProcessor&) = delete;
    KVATIFTXProcessor& operator=(const KVATIFTXProcessor&) = delete;

    // Starts the request thread when allowFileUpload is on; otherwise, and
    // when already started or stopped, nothing. Throws KVThreadError when the
    // thread cannot be started.
    void Start();
    // Once: ends the request thread if Start started it (a running upload
    // ends with "Request File Rejected"), then forgets every download. Every
    // server request after it is refused as not supported.
    void Stop();

    // The application's command 35 (request the file) or 36 (cancel its
    // download). Throws KVATUException 138 for another command, 144 for a
    // missing request or remote name, a defaulted local name that leaves the
    // local directory, or a cancel of a file not being downloaded, 155 for a
    // second request of a file being downloaded, 128 when memory is short,
    // and the send's error (18 when the session is down; a request is then
    // not recorded).
    void OnUserRequest(unsigned int command, const KVATI_FTX_REQUEST_DESC* request);
    // A file-transfer message from the server; the caller keeps it. Replies
    // that cannot be sent are dropped (and logged).
    void OnMessage(const KVATPFileTransferMessage* message);

    // Whether a download of that remote name is recorded; any thread.
    bool IsDownloading(const std::string& remoteName) const;

private:
    class RequestThread;
    // What the request thread needs of one server request.
    struct Request {
        std::string name;
        bool hasName = false;
        KVATPFileTransferMessage::EventType_e event = KVATPFileTransferMessage::NOT_SPECIFIED;
        uint32_t requestId = 0;
        uint32_t dataRate = 0;
    };
    using Download = std::shared_ptr<KVATIDownload>;

    void FTXRequestHandler();
    void Serve(const Request& r);
    void OnListDirectory(const Request& r);
    void OnCreateDirectory(const Request& r);
    void OnFileRequest(const Request& r);
    void OnFileDelete(const Request& r);
    void OnCancelFileDownload(const Request& r);
    void OnFileDownloadMessage(const KVATPFileTransferMessage& m);

    // The upload of `r`, once loaded: true when "File Complete" was sent;
    // false with `failure` set, or with it empty when nothing more is to be
    // said (cancelled, or the session is down).
    bool Upload(const Request& r, KVATPFileMessageArchiver& archiver, std::string& failure);
    // Waits while the bytes counted this second reach the rate; false when
    // the processor stops meanwhile.
    bool WaitForQuota(const Request& r, uint32_t& counted, int64_t& second, bool& reached);
    // Takes the cancel of an upload of that name, if one is pending.
    bool TakeCancel(const std::string& name);
    // The upload of that name ends: a cancel kept for it goes with the last one.
    void UploadEnded(const std::string& name);

    // Sends; a failure is logged and answers false.
    bool Send(KVATPFileTransferMessage* m);
    // A reply carrying the request's name and id, with a status when `status`
    // is not null.
    bool Reply(const Request& r, KVATPFileTransferMessage::EventType_e event, const KVATI_CMD_STATUS_DESC* status);
    // Logs the text on the file-transfer topic and replies with code and text.
    bool Reject(const Request& r, KVATPFileTransferMessage::EventType_e event, int code, const std::string& text);

    Download FindDownload(const std::string& name) const;
    void RemoveDownload(const std::string& name);
    // Fills the descriptor of the download, calls back, releases it.
    void CallBack(unsigned int command, const KVATI_CMD_STATUS_DESC* status, const KVATIDownload& d, bool request);
    // A download that cannot be written: removed, callback 140, event 17.
    void FailDownload(const Download& d, const std::string& text);

    KVATIFTXSession& m_session;
    KVATIFTXClock m_systemClock;
    KVATIFTXClock& m_clock;

    mutable std::mutex m_downloadsLock;
    std::map<std::string, Download> m_downloads;

    // The cancels of uploads, and the uploads queued or running by name.
    std::mutex m_cancelLock;
    std::set<std::string> m_cancelled;
    std::map<std::string, unsigned int> m_pendingUploads;

    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_threadStarted{false};
    uint32_t m_chunkSize;

    // Declared before the thread, so that the thread is joined before the
    // queue goes.
    KVTPCPtrQueue<Request> m_queue;
    KVThread m_thread;
};
