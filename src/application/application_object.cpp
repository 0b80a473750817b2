/*
 * Holds the library's one application object, which opens and closes the session engine
 * (m_manager), passes it queued messages and keeps the settings that the next session starts with.
 * Session builds the engine on m_inboundQueue; the message calls take messages from that queue and
 * hand them to the engine through Dispatch. m_managerLock guards the engine pointer: opening and
 * closing hold it for writing, dispatching and sending for reading. Settings and identification
 * have mutexes of their own. sm_applicationState tells the message calls whether a closed queue
 * may be reopened or the process is ending. Failures are kept per thread in KVATIThreadErrors.
 */
#include "application/application_object.h"

#include "application/application_failures.h"
#include "connections/core/connection_factory.h"
#include "engine/common/api_topics.h"
#include "engine/common/engine_timing.h"
#include "engine/common/preferences.h"
#include "engine/manager/manager.h"
#include "protocol/core/component_types.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/trading-data/instrument.h"
#include "sockets/socket_factory.h"
#include "utilities/containers/linked_list.h"
#include "utilities/logs/trans_log.h"
#include "utilities/wire/randomiser.h"

#include <cstring>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The calling thread's two error records. A thread's own objects are
// destroyed when it ends, the main thread's before the process's static
// objects (the application object among them), which may still call in; the
// flag, which needs no destruction, tells such a late caller that the
// records are gone.
thread_local bool t_errorsGone = false;

// One thread's records, indexed by KVATIThreadErrors::Record: one for the interface, one for the
// application object.
struct ThreadErrors {
    KVATUErr records[2];
    // The copy that KVATIGetLastError hands out.
    std::string text;
    // Raises the flag before the members are destroyed, so a later Get, Set or Text on this thread
    // turns away instead of touching dead strings.
    ~ThreadErrors() { t_errorsGone = true; }
};

// Built on a thread's first use. Callers test t_errorsGone first, because after the thread's
// clean-up this would return a destroyed object.
ThreadErrors& threadErrors()
{
    thread_local ThreadErrors errors;
    return errors;
}

// The message calls the current thread is inside.
thread_local uint32_t t_readerDepth = 0;

uint32_t tickCount() { return KVATITickCount(); }

// Copies the terminator too, so a text of 3 characters takes 4 bytes. The caller owns the array
// and must free it with delete[], as FreeConnectionInfo does.
char* copyText(const KVATUString& text)
{
    char* copy = new char[text.length() + 1];
    std::memcpy(copy, text.c_str(), text.length() + 1);
    return copy;
}

// Turns the list into something that can be indexed, so that GetAPIConnectionInfo can pair names
// with descriptions by position.
std::vector<KVATUString> toVector(KVTValSlist<KVATUString>& list)
{
    std::vector<KVATUString> texts;
    KVSListIterator<KVATUString> it(list);
    while (it())
        texts.push_back(it.key());
    return texts;
}

// Short names for the failures every operation reports.
int refuse(const KVATUErr& error) { return KVATIRefuse(error); }

KVATUException noSessionManager() { return KVATINoSessionManager(); }

}  // namespace

const char* const KVATIApp::productId = "Ombrix API 1.4.13.0";
std::atomic<KVATIApp*> KVATIApp::sm_pInstance{nullptr};

// ---------------------------------------------------------------- application

std::atomic<uint32_t> KVATIApp::instanceCount{0};
// Starts as gone and returns to gone at the end of the destructor. In between it rests at
// initialised or sessionOpen, passing through openingSession and closingSession on the way. It
// needs no run-time initialisation, so it is ready before the application object is constructed.
std::atomic<KVATIApp::ApplicationState> KVATIApp::sm_applicationState{KVATIApp::gone};

KVATIApp::KVATIApp() : m_identification("")
{
    // The destructor leaves the count as it is, so a second object is refused even after the first
    // has gone. The test comes before the instance pointer is set, so a refused object never
    // replaces the first.
    if (instanceCount.load() == 1)
        throw KVATUException(KVATI_ERR_INSTANCE_COUNT, KVATUErr::ERROR,
                             "Only one instance of the KVATI application is permitted");
    sm_pInstance = this;
    SetCurrent(this);
    ++instanceCount;
    KVATURandomiser::CreateInstance();
    m_identification.appComponentType(KVATPComponentType::CLIENT_EXTERNAL);
    sm_applicationState = initialised;
    KVATPInstrument::enableFieldChecking(true);
    KVATPProtocol::EnableOOBMarketDataFields();
    KVATPProtocol::EnableMarketDataCacheFields();
    KVATPProtocol::EnableCustomFields();
}

KVATIApp::~KVATIApp()
{
    // Set before the queue is closed, because MessageLoop ends only when it finds no message and
    // sees this state. In the other order a loop could wake, miss the state and wait again.
    sm_applicationState = beingDestroyed;
    try {
        ShutdownSession();
        // A thread still waiting in the message loop wakes and ends; the
        // queue is destroyed only once every message call has left it.
        m_inboundQueue.close();
        // The calls of this very thread (an exit from inside a message call)
        // are not waited for.
        std::unique_lock<std::mutex> readers(m_readersMutex);
        // m_readers counts nested calls over all threads, t_readerDepth those of this one. If this
        // thread is inside MessageLoop and its MessageWait, its depth is 2; with another thread in
        // MessageGet the total is 3, and the wait lasts until it falls to 2. Waiting for 0 would
        // never end, since this thread's own guards cannot be released here.
        m_readersGone.wait(readers, [this] { return m_readers == t_readerDepth; });
        delete KVATURandomiser::Instance();
        FreeConnectionInfo();
    } catch (...) {
        // Unloading never fails; there is nobody left to tell.
    }
    sm_applicationState = gone;
    sm_pInstance = nullptr;
    SetCurrent(nullptr);
}

const char* KVATIApp::GetClassName() const { return "KVATIApp"; }

KVATIApp* KVATIApp::Instance() { return sm_pInstance; }

KVATIApp::ApplicationState KVATIApp::applicationState() { return sm_applicationState; }

KVATUString KVATIApp::GetLastError() { return GetLastErrorRecord().GetText(); }

KVATUErr KVATIApp::GetLastErrorRecord() { return KVATIThreadErrors::Get(KVATIThreadErrors::applicationError); }

void KVATIApp::SetLastError(const KVATUErr& error)
{
    KVATIThreadErrors::Set(KVATIThreadErrors::applicationError, error);
}

// After the thread's records are gone the answer is a default error, the same value that
// ResetInterfaceError stores.
KVATUErr KVATIThreadErrors::Get(Record record) { return t_errorsGone ? KVATUErr() : threadErrors().records[record]; }

void KVATIThreadErrors::Set(Record record, const KVATUErr& error)
{
    if (!t_errorsGone)
        threadErrors().records[record] = error;
}

// An interface error with a code other than 0 hides the application error: with 225 in the first
// record and 129 in the second, the text is that of 225. The text is copied into the thread's own
// string, so a later Set does not change what the caller is reading; the next call of Text does.
const char* KVATIThreadErrors::Text()
{
    if (t_errorsGone)
        return "";
    ThreadErrors& errors = threadErrors();
    const KVATUErr& first = errors.records[interfaceError];
    errors.text = (first.GetError() != 0 ? first : errors.records[applicationError]).GetText();
    return errors.text.c_str();
}

// The text is put together on the first call and kept, so later calls return the same pointer.
const char* KVATIApp::Version()
{
    static const std::string version = std::string(productId) + " [Apr 28 2006]";
    return version.c_str();
}

void KVATIApp::RegisterFields() { KVATPProtocol::Instance().RegisterMarketDataFields(); }

bool KVATIApp::IsStringSpecified(const char* text) { return text != nullptr && *text != '\0'; }

// Accepts 1 to limit characters of printable ASCII; null and empty texts fail. The limit is tested
// only at a character that is not the terminator, so with limit 3 "abc" passes and "abcd" fails at
// i = 3. Bytes above 0x7E fail whether char is signed or not: as negative values they lie below
// 0x20.
bool KVATIApp::IsStringSane(const char* text, uint32_t limit)
{
    if (!IsStringSpecified(text))
        return false;
    for (uint32_t i = 0; text[i] != '\0'; ++i) {
        if (i == limit || text[i] < 0x20 || text[i] > 0x7E)
            return false;
    }
    return true;
}

// Makes a log on first use. It takes m_settingsMutex, which is not recursive, so a caller must not
// hold that mutex already.
KVATUTransLog& KVATIApp::transLog()
{
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    if (!m_transLog)
        m_transLog.reset(new KVATUTransLog(nullptr));
    return *m_transLog;
}

// ---------------------------------------------------------------- session

int KVATIApp::Ident(const KVATI_INTERNAL_IDENTIFICATION_DESC* identification)
{
    static const char* const unspecified = "<unspecified>";
    KVATI_INTERNAL_IDENTIFICATION_DESC copy;
    // With a null identification every pointer stays null, and the loop below sets all six texts
    // to "<unspecified>".
    std::memset(&copy, 0, sizeof copy);
    if (identification != nullptr)
        copy = *identification;
    for (const char** text :
         {&copy.identification.company, &copy.identification.applicationName, &copy.identification.applicationVersion,
          &copy.identification.platform, &copy.identification.operatingSystem, &copy.buildTime}) {
        if (*text == nullptr)
            *text = unspecified;
    }
    KVMutexLockGuard guard(m_identificationMutex);
    m_identification.setInternalIdent(copy);
    return 0;
}

// Opens the session and answers 0 or an error code. The manager lock is held for writing from the
// test for an existing session to the end, so two threads cannot both open one, and calls that
// need the engine wait until the opening has succeeded or been undone.
int KVATIApp::Session(const char* primary, const char* secondary, int reconnectInterval, int reconnectAttempts)
{
    KVATILogTopicLine(API_TOPIC, "Open Session");
    {
        // The inner block destroys the record before the manager lock is taken, so the log entry
        // is not held open while connecting.
        const KVATPIdentInfo identification = GetIdentification();
        KVATUTransRecord record(transLog());
        record << "Session Manager: Open Session\n"
               << "\tPrimary\t\t[" << (primary != nullptr ? primary : "<null>") << "]\n"
               << "\tSecondary\t[" << (secondary != nullptr ? secondary : "<null>") << "]\n"
               << "\tCompany\t\t[" << identification.appCompany().c_str() << "]\n"
               << "\tApplication\t[" << identification.appNameId().c_str() << "]\n"
               << "\tApp Version\t[" << identification.appVersionName().c_str() << "]\n"
               << "\tPlatform\t[" << identification.appPlatform().c_str() << "]\n"
               << "\tOperating system\t[" << identification.appOS().c_str() << "]\n";
    }
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::write);
    // Refused before the queue or the state is touched, so the running session is not disturbed.
    if (m_manager != nullptr)
        return refuse(KVATUException(KVATI_ERR_SESSION_EXISTS, KVATUErr::ERROR, "Session already exists"));
    m_inboundQueue.reopen();
    sm_applicationState = openingSession;
    try {
        // Translates a failed allocation into a library error; the outer handlers then undo the
        // opening for it as for other failures.
        try {
            KVATIManager::Options options;
            options.connectionFactory = &KVATIStandardConnectionFactory();
            // Copied now, so that a later KVATISetProxy cannot race with a reconnection.
            options.proxy.address = GetProxy().c_str();
            options.proxy.userAgent = GetProxyUserAgent().c_str();
            // The heartbeat modes are passed as functions, not values, so a switch made while the
            // session is open is seen the next time the engine asks.
            options.heartbeatSendMode = [this] { return m_heartbeatSendMode.load(); };
            options.heartbeatReceiveMode = [this] { return m_heartbeatReceiveMode.load(); };
            options.closingSession = [] { return sm_applicationState.load() == closingSession; };
            m_manager = new KVATIManager(m_inboundQueue, primary, secondary, reconnectInterval, reconnectAttempts,
                                         GetSelectedConnectionMode().c_str(), options);
        } catch (const std::bad_alloc&) {
            throw KVATUException(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR,
                                 "Failed to create connection to session manager");
        }
        {
            // A callback set before the session existed is handed over here, ahead of
            // StartMessageFlows, so that the first messages are announced too.
            std::lock_guard<std::mutex> settings(m_settingsMutex);
            if (m_newMessageCallback != nullptr)
                m_manager->SetNewMessageCallback(m_newMessageCallback, m_newMessageUserData);
        }
        m_manager->StartMessageFlows();
        const KVATUString name = m_manager->GetName();
        KVATILogTopicLine(API_TOPIC, std::string("Session established : ") +
                                         KVATPNameMap::GetPrintString(name.empty() ? nullptr : name.c_str()));
        {
            KVMutexLockGuard identificationGuard(m_identificationMutex);
            m_identification.sdkConnectedSM(name);
            m_identification.sdkPrimarySM(primary);
            m_identification.sdkSecondarySM(secondary);
        }
        // Set last, once the engine runs and the identification is filled in. From here on
        // ReopenQueue leaves the queue alone.
        sm_applicationState = sessionOpen;
        return 0;
    } catch (const KVATUException& e) {
        AbandonOpening();
        // Stored after the clean-up, so that the reason for the failed opening is what the
        // thread's record holds, whatever the clean-up may have recorded.
        SetLastError(e);
        // The stored record keeps the internal code and text, while the caller gets the public
        // code. Both socket-type errors in the third case give the same answer.
        switch (e.GetError()) {
        case KVATU_ERR_NO_SOCKET_FACTORY: return KVATI_ERR_NO_REGISTERED_SOCKETS;
        case KVATU_ERR_HANDSHAKE: return KVATI_ERR_INVALID_SOCKET_TYPE;
        case KVATU_ERR_PEER_SOCKET_TYPE:
        case KVATU_ERR_SOCKET_TYPE: return KVATI_ERR_SOCKET_TYPE_UNSUPPORTED;
        default: return e.GetError();
        }
    } catch (const KVATUXmsg& e) {
        AbandonOpening();
        return refuse(KVATUException(KVATI_ERR_INVALID_STATE, KVATUErr::ERROR,
                                     std::string("Failed to open session: ").append(e.what()).c_str()));
    } catch (const std::exception& e) {
        AbandonOpening();
        return refuse(KVATUException(KVATI_ERR_INVALID_STATE, KVATUErr::ERROR,
                                     std::string("Failed to open session: ").append(e.what()).c_str()));
    }
}

// Session calls this while it holds the manager lock for writing, so no lock is taken here. When
// the engine's constructor threw, m_manager is still null and just the state is put back.
void KVATIApp::AbandonOpening()
{
    // An engine that was built is stopped and deleted, so that a failed open
    // leaves neither threads nor a half-open session behind.
    KVATIManager* manager = m_manager;
    m_manager = nullptr;
    if (manager != nullptr) {
        manager->StopMessageFlows();
        try {
            delete manager;
        } catch (...) {
            KVATILogTopicLine(API_TOPIC, "Failed to delete the session manager after a failed open");
        }
    }
    sm_applicationState = initialised;
}

void KVATIApp::CloseSession()
{
    KVATILogTopicLine(API_TOPIC, "Close Session");
    {
        const KVATPIdentInfo identification = GetIdentification();
        KVATUTransRecord record(transLog());
        record << "Session Manager: Close Session\n"
               << "\tCurrent SM\t[" << identification.sdkConnectedSM().c_str() << "]\n";
    }
    // Set before the shutdown, because the engine asks for this state through the closingSession
    // function that Session gave it.
    sm_applicationState = closingSession;
    ShutdownSession();
    sm_applicationState = initialised;
}

// Stops and deletes the engine; with none open it does nothing, so both CloseSession and the
// destructor can call it. The write lock waits for running dispatches and sends, which hold the
// lock for reading. A callback runs inside such a dispatch, which is why it must not close the
// session.
void KVATIApp::ShutdownSession()
{
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::write);
    KVATIManager* manager = m_manager;
    m_manager = nullptr;
    if (manager == nullptr)
        return;
    try {
        manager->StopMessageFlows();
    } catch (...) {
        // The engine could not be stopped: the session stays for another try.
        m_manager = manager;
        KVATILogTopicLine(API_TOPIC, "Failed to stop the session manager");
        return;
    }
    try {
        delete manager;
    } catch (...) {
        // Its destructor ran: the pointer is never put back.
        KVATILogTopicLine(API_TOPIC, "Failed to delete the session manager");
    }
}

// The answer describes the moment of the call: the lock is released on return, and another thread
// may then open or close a session.
bool KVATIApp::HasManager() const
{
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
    return m_manager != nullptr;
}

// Stores the mode that the next Session passes to its engine. An open session is tested for first,
// so even an invalid mode is then answered as locked.
int KVATIApp::SelectConnectionMode(const char* mode)
{
    const KVATUString printed = KVATUString(mode != nullptr ? mode : "Not Specified");
    if (HasManager()) {
        KVATILogTopicLine(API_TOPIC, std::string("Session already exists - cannot set connection mode set to [") +
                                         printed.c_str() + "]");
        return KVATI_ERR_CONNECTION_MODE_LOCKED;
    }
    if (mode != nullptr && OMBXLayerSocketFactory::instance()->IsValidFactoryNameList(KVATUString(mode))) {
        {
            std::lock_guard<std::mutex> guard(m_settingsMutex);
            m_selectedConnectionMode = mode;
        }
        KVATILogTopicLine(API_TOPIC, std::string("Connection mode set to [") + mode + "]");
        return 0;
    }
    KVATILogTopicLine(API_TOPIC, std::string("Invalid connection mode [") + printed.c_str() + "]");
    return KVATI_ERR_BAD_CONNECTION_MODE;
}

KVATUString KVATIApp::GetSelectedConnectionMode() const
{
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    return m_selectedConnectionMode;
}

// The list is built on the first successful call and kept, so later calls return the same pointer.
// It stays valid until the destructor frees it.
KVATI_API_CONNECTION_INFO_DESC* KVATIApp::GetAPIConnectionInfo()
{
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    if (m_connectionInfo != nullptr)
        return m_connectionInfo;
    KVTValSlist<KVATUString> nameList;
    KVTValSlist<KVATUString> descriptionList;
    OMBXLayerSocketFactory::instance()->GetFactoryDescriptions(nameList, descriptionList);
    const std::vector<KVATUString> names = toVector(nameList);
    const std::vector<KVATUString> descriptions = toVector(descriptionList);

    std::unique_ptr<KVATI_API_CONNECTION_INFO_DESC> info(new KVATI_API_CONNECTION_INFO_DESC());
    const uint32_t count = static_cast<uint32_t>(names.size());
    info->count = 0;
    info->typeNames = new const char*[count]();
    info->descriptions = new const char*[count]();
    m_connectionInfo = info.release();
    for (uint32_t i = 0; i < count; ++i) {
        m_connectionInfo->typeNames[i] = copyText(names[i]);
        // A name without a matching description gets an empty text, so no reader meets a null
        // pointer and the shorter list is not read past its end.
        m_connectionInfo->descriptions[i] = copyText(i < descriptions.size() ? descriptions[i] : KVATUString());
        // Raised only when both texts of the entry are in place, so the count never covers an
        // unfilled entry. If an allocation failed at entry 2, the count would stay 2 and cover
        // entries 0 and 1.
        m_connectionInfo->count = i + 1;
    }
    return m_connectionInfo;
}

void KVATIApp::FreeConnectionInfo()
{
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    if (m_connectionInfo == nullptr)
        return;
    for (uint32_t i = 0; i < m_connectionInfo->count; ++i) {
        delete[] m_connectionInfo->typeNames[i];
        delete[] m_connectionInfo->descriptions[i];
    }
    delete[] m_connectionInfo->typeNames;
    delete[] m_connectionInfo->descriptions;
    delete m_connectionInfo;
    m_connectionInfo = nullptr;
}

// The address is kept twice: with the settings for the next session's connections, and in the
// identification. The two mutexes are taken one after the other, never together. An open session
// goes on with the proxy it was given when it opened.
void KVATIApp::SetProxy(const char* proxy, const char* userAgent)
{
    const KVATUString proxyText(proxy);
    {
        std::lock_guard<std::mutex> guard(m_settingsMutex);
        m_proxy = proxyText;
        m_proxyUserAgent = KVATUString(userAgent);
    }
    KVMutexLockGuard guard(m_identificationMutex);
    m_identification.sdkProxyAddress(proxyText);
}

KVATUString KVATIApp::GetProxy() const
{
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    return m_proxy;
}

KVATUString KVATIApp::GetProxyUserAgent() const
{
    std::lock_guard<std::mutex> guard(m_settingsMutex);
    return m_proxyUserAgent;
}

// Returns a copy made under the lock, so the caller can read its texts while another thread
// changes the identification.
KVATPIdentInfo KVATIApp::GetIdentification() const
{
    KVMutexLockGuard guard(m_identificationMutex);
    return m_identification;
}

// ---------------------------------------------------------------- messages

void KVATIApp::ReopenQueue()
{
    // During destruction the queue must stay closed: reopening it would undo the destructor's
    // close, and a message loop would wait again instead of ending. Outside an open session a
    // reopened queue lets a waiting thread stay ready for the next one.
    const ApplicationState state = sm_applicationState;
    if (state != sessionOpen && state != beingDestroyed)
        m_inboundQueue.reopen();
}

// Takes ownership of the message and runs it through the engine. The waiting flag changes how
// unexpected failures are answered: a waiting call gets KVATI_ERR_INVALID_STATE and a log line, a
// polling call gets KVATI_ERR_NO_MESSAGE at level DEBUG. A KVATUException keeps its own code in
// both cases.
int KVATIApp::Dispatch(KVATPMessage* message, bool waiting)
{
    // Frees the message when there is no session or when its handling throws; after a normal
    // dispatch, release passes it to the engine instead.
    std::unique_ptr<KVATPMessage> owned(message);
    try {
        // Held across the whole dispatch, so the engine cannot be deleted while its callbacks run.
        KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
        // Without a session manager a message is not dispatched; it is
        // deleted all the same.
        if (m_manager != nullptr) {
            // The dispatch assumes it runs alone; the lock is the calling
            // thread's again for a message call made from a callback.
            KVMutexLockGuard dispatching(m_dispatchLock);
            message->SetDequeueTime(tickCount());
            m_manager->InboundMessage(message);
            // A received message is freed on the thread that made it.
            m_manager->ReleaseDispatched(owned.release());
        }
        return 0;
    } catch (const KVATUException& e) {
        return refuse(e);
    } catch (const KVATUXmsg& e) {
        if (!waiting)
            return refuse(KVATUException(KVATI_ERR_NO_MESSAGE, KVATUErr::DEBUG, e.what()));
        const int code = refuse(KVATUException(KVATI_ERR_INVALID_STATE, KVATUErr::ERROR, "Message processing failed"));
        KVATILogTopicLine(API_TOPIC, std::string("Message Timed Wait: message processing failed: ") + e.what());
        return code;
    } catch (...) {
        if (!waiting)
            return refuse(KVATUException(KVATI_ERR_NO_MESSAGE, KVATUErr::DEBUG, "Unknown error reading message"));
        std::ostringstream printed;
        // The owner is declared outside the try, so a message whose handling threw is still alive
        // to be printed. Printing it may throw as well, hence the fallback text.
        try {
            printed << *message;
        } catch (...) {
            printed << "[unprintable]";
        }
        KVATILogTopicLine(DEBUG_TOPIC, "KVATIApp::MessageWait: unknown exception caught for message: " + printed.str());
        const int code = refuse(KVATUException(KVATI_ERR_INVALID_STATE, KVATUErr::ERROR, "Message processing failed"));
        KVATILogTopicLine(API_TOPIC, "Message Timed Wait: message processing failed.");
        return code;
    }
}

// Takes one message and dispatches it. A timeout of 0 waits without limit, while MessageWaitPeek
// takes 0 as no wait. A closed queue gives KVATI_ERR_NO_MESSAGE, the code that MessageLoop looks
// for.
int KVATIApp::MessageWait(uint32_t timeout)
{
    const ReaderGuard reader(*this);
    ReopenQueue();
    // Asked first, so that a wait with the topic off builds no line.
    if (KVTopicLog::TopicAllowed(DEBUG_TOPIC))
        KVATILogTopicLine(DEBUG_TOPIC, "Waiting for next message");
    const char* const prefix = timeout == 0 ? "Message Wait: " : "Message Timed Wait: ";
    KVATPMessage* message = nullptr;
    try {
        if (timeout == 0)
            message = m_inboundQueue.read();
        else if (m_inboundQueue.waitRead(message, timeout) != 0)
            return KVATI_ERR_TIMED_OUT;
    } catch (const KVTHRClosedException& e) {
        KVATILogTopicLine(API_TOPIC, std::string(prefix) + "queue read closed: " + e.what());
        return KVATI_ERR_NO_MESSAGE;
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_TOPIC, std::string(prefix) + "queue read failed: " + e.what());
        return KVATI_ERR_NO_MESSAGE;
    }
    return Dispatch(message, true);
}

void KVATIApp::MessageLoop()
{
    // Each MessageWait has its own guard, but this one also covers the gaps between them, so the
    // destructor cannot destroy the queue just before the loop enters it again.
    const ReaderGuard reader(*this);
    KVATILogTopicLine(API_TOPIC, "Event Loop: Started");
    // Both conditions are needed to stop. When a session closes, the wait may answer
    // KVATI_ERR_NO_MESSAGE, but the state is not beingDestroyed, so the loop goes round and the
    // next MessageWait reopens the queue. A failed dispatch does not end the loop either.
    while (MessageWait(0) != KVATI_ERR_NO_MESSAGE || sm_applicationState != beingDestroyed) {}
    KVATILogTopicLine(API_TOPIC, "Event loop: Finished");
}

int KVATIApp::MessageGet()
{
    const ReaderGuard reader(*this);
    KVATPMessage* message = nullptr;
    try {
        if (!m_inboundQueue.tryRead(message))
            return refuse(KVATUException(KVATI_ERR_NO_MESSAGE, KVATUErr::DEBUG, "No message to process"));
    } catch (const KVATUXmsg& e) {
        return refuse(KVATUException(KVATI_ERR_NO_MESSAGE, KVATUErr::DEBUG, e.what()));
    }
    // The warning is given each time the queue time climbs over the limit.
    const uint32_t limit = KVATIPreferences::instance().warnTimeInInboundQ();
    // Unsigned subtraction stays right when the tick counter wraps: received at 0xFFFFFFF0 and
    // read at 0x10, the message has waited 0x20, or 32 ticks.
    const uint32_t queueTime = tickCount() - message->GetTimeRecieved();
    // With a limit of 500, queue times of 400, 600, 700, 450 and 800 give a warning at 600 and at
    // 800; at 700 the previous time was already over the limit.
    if (queueTime > limit && m_lastInboundQueueTime < limit)
        KVATILogTopicLine(API_TOPIC, "Warning: Inbound queue time [" + std::to_string(queueTime) + "]");
    m_lastInboundQueueTime = queueTime;
    return Dispatch(message, false);
}

int KVATIApp::MessagePeek()
{
    const ReaderGuard reader(*this);
    // The count is a snapshot: another thread may take the message before the caller acts on the
    // answer.
    if (m_inboundQueue.count() != 0) {
        KVATILogTopicLine(DEBUG_TOPIC, "MessagePeek : There are pending inbound messages");
        return 0;
    }
    KVATILogTopicLine(DEBUG_TOPIC, "MessagePeek : No pending inbound messages");
    return KVATI_ERR_NO_MESSAGE;
}

int KVATIApp::MessageWaitPeek(unsigned long timeout)
{
    const ReaderGuard reader(*this);
    ReopenQueue();
    KVATILogTopicLine(DEBUG_TOPIC, "Peek Waiting for next message");
    if (timeout == 0)
        return m_inboundQueue.count() != 0 ? 0 : KVATI_ERR_NO_MESSAGE;
    const std::string prefix = "Peek Wait(" + std::to_string(timeout) + "): ";
    // Longer waits than the queue can count are waits without limit in all
    // but name; they are cut to the longest it can count.
    const uint32_t milliseconds = timeout > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<uint32_t>(timeout);
    try {
        bool available = false;
        return m_inboundQueue.waitPeek(available, milliseconds) == 0 ? 0 : KVATI_ERR_NO_MESSAGE;
    } catch (const KVTHRClosedException& e) {
        KVATILogTopicLine(API_TOPIC, prefix + "queue read closed: " + e.what());
    } catch (const KVATUXmsg& e) {
        KVATILogTopicLine(API_TOPIC, prefix + "queue read failed: " + e.what());
    }
    return KVATI_ERR_NO_MESSAGE;
}

// Keeps the callback for sessions opened later and passes it to the open one. Storing comes first,
// so a session being opened meanwhile either reads the new callback itself or receives it below,
// once its opening releases the manager lock.
void KVATIApp::SetNewMessageCallback(NewMessageCallback callback, void* userData)
{
    {
        std::lock_guard<std::mutex> guard(m_settingsMutex);
        m_newMessageCallback = callback;
        m_newMessageUserData = userData;
    }
    // Taken after the settings mutex has been released. Session takes the settings mutex while it
    // holds the manager lock, so nesting the two here in the opposite order could deadlock.
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
    if (m_manager != nullptr)
        m_manager->SetNewMessageCallback(callback, userData);
}

// Counts a message call in, both for the whole application and for this thread. Nested calls count
// again, which is what the destructor's comparison relies on.
KVATIApp::ReaderGuard::ReaderGuard(KVATIApp& app) : m_app(app)
{
    std::lock_guard<std::mutex> guard(m_app.m_readersMutex);
    ++m_app.m_readers;
    ++t_readerDepth;
}

KVATIApp::ReaderGuard::~ReaderGuard()
{
    std::lock_guard<std::mutex> guard(m_app.m_readersMutex);
    --t_readerDepth;
    --m_app.m_readers;
    // Notified with the mutex still held, so the destructor cannot pass its wait and destroy the
    // condition variable before this call has returned.
    m_app.m_readersGone.notify_all();
}

int KVATIApp::SendOutboundMessage(const char*, unsigned int, unsigned int, KVATPMessage* message)
{
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
    // The session is tested before the message, so a null message without a session is reported as
    // a missing session.
    if (m_manager == nullptr)
        return refuse(noSessionManager());
    if (message == nullptr)
        return refuse(KVATIInvalidArgument("Message not specified"));
    try {
        m_manager->OutboundMessage(message);
        return 0;
    } catch (const KVATUException& e) {
        return refuse(e);
    }
}

const char* KVATIApp::GetSessionManagerName()
{
    KVReadersWriterLockGuard guard(m_managerLock, KVReadersWriterLockGuard::read);
    if (m_manager == nullptr) {
        refuse(noSessionManager());
        return nullptr;
    }
    // The name lives as long as the session.
    return m_manager->GetName().c_str();
}

// ---------------------------------------------------------------- settings

int KVATIApp::SetComponentType(unsigned int type)
{
    if (HasManager())
        return refuse(KVATUException(KVATI_ERR_SESSION_EXISTS, KVATUErr::ERROR, "Session already exists"));
    // A client type other than the Lumaport server's; 12 to 15 and 22 name no type.
    if (type < KVATPComponentType::CLIENT_EXTERNAL || type > KVATPComponentType::CLIENT_TALINK ||
        type == KVATPComponentType::CLIENT_LUMAPORT_SERVER || (type >= 12 && type <= 15) || type == 22)
        return KVATI_ERR_INVALID_ARGUMENT;
    KVMutexLockGuard guard(m_identificationMutex);
    m_identification.appComponentType(type);
    return 0;
}

bool KVATIApp::SetHeartbeatSendMode(bool on)
{
    // The exchange swaps and reads in one step, so two threads switching at once each get the mode
    // that their own call replaced.
    const bool before = m_heartbeatSendMode.exchange(on);
    KVATILogTopicLine(API_TOPIC, std::string("Heartbeat send mode is now [") + (on ? "ON" : "OFF") + "]");
    return before;
}

bool KVATIApp::SetHeartbeatReceiveMode(bool on)
{
    const bool before = m_heartbeatReceiveMode.exchange(on);
    KVATILogTopicLine(API_TOPIC, std::string("Heartbeat receive mode is now [") + (on ? "ON" : "OFF") + "]");
    return before;
}

namespace {

// The one application object of the library, built after everything above.
KVATIApp theApplication;

}  // namespace
