#include "application/api_initialisation.h"

#include "application/application_object.h"
#include "engine/common/api_topics.h"
#include "engine/common/preferences.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/topic_log.h"
#include "utilities/logs/trans_log.h"
#include "utilities/profile/directory.h"

#include <atomic>
#include <mutex>
#include <new>
#include <ostream>

namespace {

// What the initialisation has made so far. Made once and never destroyed:
// the logs live to the end of the process.
struct InitialisationState {
    std::mutex runMutex;
    std::atomic<bool> initialised{false};
    std::atomic<bool> logsPending{true};
    KVATILogObserver* observer = nullptr;
    KVATUErrLog* errorLog = nullptr;
    KVATUTransLog* transLog = nullptr;
    // The default log directory as KVATISetLogDirectory set it, or as the
    // initialisation later moved it to the profile's directory.
    KVATUString ownDefaultDirectory;
};

InitialisationState& state()
{
    static InitialisationState* const value = new InitialisationState();
    return *value;
}

// The result of a log that could not be opened.
int resultOf(const KVATUException& e)
{
    switch (e.GetError()) {
    case KVATU_ERR_LOG_FILE: return KVATI_ERR_FILE_WRITE;
    case KVATU_ERR_LOG_DIRECTORY: return KVATI_ERR_DIRECTORY_READ;
    default: return e.GetError();
    }
}

// Makes one log; its failure becomes the interface error and the result.
template <class Log, class Make>
int makeLog(Log*& log, const char* allocationFailure, Make make)
{
    try {
        log = make();
        if (log != nullptr)
            return 0;
        const KVATUException error(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, allocationFailure);
        KVATIInitialisation::SetInterfaceError(error);
        return error.GetError();
    } catch (const KVATUException& e) {
        KVATIInitialisation::SetInterfaceError(e);
        return resultOf(e);
    }
}

// A directory set by KVATISetLogDirectory is the default log directory,
// which every log takes before its own; a profile that names another
// directory wins over it, so the default follows the profile's.
void followProfileDirectory(InitialisationState& s, const KVATIPreferences& preferences)
{
    if (s.ownDefaultDirectory.empty() || KVATULog::GetDefaultDir() != s.ownDefaultDirectory)
        return;
    s.ownDefaultDirectory = preferences.errorLogDir();
    KVATULog::SetDefaultDir(s.ownDefaultDirectory);
}

void applyTopicSettings(KVATUErrLog& errorLog, const KVATIPreferences::TopicValues& pairs)
{
    KVATIPreferences::TopicValues values(pairs);
    KVTopicLog::SetOutput(KVTopicLog::LOGFILE, nullptr, false);
    KVATIPreferences::TopicValues::Iterator it(values);
    while (it()) {
        KVATUString key = it.getKey().key;
        const KVATUString& value = it.getKey().value;
        key.trim(KVATUString::trailing, ' ');
        if (key.compareTo("output", KVATUString::ignoreCase) == 0) {
            if (value.compareTo("file", KVATUString::ignoreCase) == 0)
                KVTopicLog::SetOutput(KVTopicLog::LOGFILE, nullptr, false);
            else if (value.compareTo("console", KVATUString::ignoreCase) == 0)
                KVTopicLog::SetOutput(KVTopicLog::CONSOLE, nullptr, false);
            else
                errorLog << "Warning: Invalid output type " << value.c_str() << " (file|console)" << std::endl;
        } else if (value.compareTo("on", KVATUString::ignoreCase) == 0) {
            KVTopicLog::AllowTopic(key.c_str(), true);
        } else if (value.compareTo("off", KVATUString::ignoreCase) == 0) {
            KVTopicLog::AllowTopic(key.c_str(), false);
        } else {
            errorLog << "ini file usage for topics = name=(on|off). Received " << key.c_str() << "=" << value.c_str()
                     << std::endl;
        }
    }
}

int runSteps(InitialisationState& s)
{
    KVATIInitialisation::ResetInterfaceError();
    KVATIPreferences& preferences = KVATIPreferences::instance();
    if (s.observer == nullptr)
        s.observer = new KVATILogObserver();
    if (s.logsPending) {
        followProfileDirectory(s, preferences);
        // A run that failed before keeps the log it made; only the missing
        // ones are made again.
        if (s.errorLog == nullptr) {
            const int result = makeLog(s.errorLog, "Failed to create error log", [&] {
                return new (std::nothrow) KVATUErrLog(s.observer, preferences.errorLogName().c_str(),
                                                      preferences.errorLogLevel(), preferences.errorLogCount(),
                                                      preferences.errorLogkBytes(), preferences.errorLogDir().c_str());
            });
            if (result != 0)
                return result;
        }
        KVTopicLog::SetOutput(KVTopicLog::STREAM, &s.errorLog->Stream(), false);
        // The profile was read before there was a log to say that it gave
        // nothing; the session still opens, on the defaults.
        if (!preferences.profileWarning().empty())
            *s.errorLog << KVATUErr(KVATUErr::WARNING, preferences.profileWarning().c_str());
        if (s.transLog == nullptr) {
            const int result = makeLog(s.transLog, "Failed to create transaction log", [&] {
                return new (std::nothrow)
                    KVATUTransLog(s.observer, preferences.transLogName().c_str(), preferences.transLogDir().c_str(),
                                  preferences.transLogCount(), preferences.transLogkBytes(), true);
            });
            if (result != 0)
                return result;
        }
        s.logsPending = false;
    }
    applyTopicSettings(*s.errorLog, preferences.topicValues());
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- observer

KVATILogObserver::KVATILogObserver()
    : m_title("\n  Ombrix Trading Interface\n"),
      m_legalNotice("  Copyright (c) Ombrix. All rights reserved.\n"
                    "  This software is licensed, not sold, and may be used only as its licence allows.\n"),
      m_trailer("")
{
}

KVATILogObserver::~KVATILogObserver() = default;

void KVATILogObserver::OnHasStarted(KVATULog& log)
{
    // Line ends are written as text: a manipulator would run the log's
    // roll-over test in the middle of its header.
    log << "  " << KVATIApp::Version() << "\n" << m_title << m_legalNotice << m_trailer;
}

// ---------------------------------------------------------------- initialisation

int KVATIInitialisation::Run(const char* profileName)
{
    InitialisationState& s = state();
    if (s.initialised)
        return 0;
    std::lock_guard<std::mutex> guard(s.runMutex);
    if (s.initialised)
        return 0;
    int result = 0;
    try {
        KVATIPreferences::instance().loadProfile(profileName);
        result = runSteps(s);
    } catch (const KVATUException& e) {
        SetInterfaceError(e);
        result = e.GetError();
    } catch (const std::bad_alloc&) {
        const KVATUException error(KVATI_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to create error log");
        SetInterfaceError(error);
        result = error.GetError();
    }
    s.initialised = result == 0;
    return result;
}

bool KVATIInitialisation::LogsPending() { return state().logsPending; }

int KVATIInitialisation::SetLogDirectory(const char* directory)
{
    const auto refuse = [](int code, const char* text) {
        SetInterfaceError(KVATUException(code, KVATUErr::ERROR, text));
        return code;
    };
    if (directory == nullptr)
        return refuse(KVATI_ERR_INVALID_ARGUMENT, "KVATISetLogDirectory: directory name not specified");
    InitialisationState& s = state();
    std::lock_guard<std::mutex> guard(s.runMutex);
    if (!s.logsPending)
        return refuse(KVATI_ERR_ALREADY_INITIALISED,
                      "KVATISetLogDirectory: cannot change directory - API is already initialized");
    const KVATUString path(directory);
    switch (KVATUDirectory::access(path, 0)) {
    case KVATUDirectory::ES_OK: break;
    case KVATUDirectory::ES_INVALID_DIR:
    case KVATUDirectory::ES_NOT_FOUND:
        return refuse(KVATI_ERR_DIRECTORY_READ, "KVATISetLogDirectory: directory not found");
    default: return refuse(KVATI_ERR_FILE_WRITE, "KVATISetLogDirectory: cannot write to directory");
    }
    KVATIPreferences& preferences = KVATIPreferences::instance();
    preferences.errorLogDir(path);
    preferences.transLogDir(path);
    KVATULog::SetDefaultDir(path);
    s.ownDefaultDirectory = path;
    return 0;
}

// ---------------------------------------------------------------- interface error

KVATUErr KVATIInitialisation::InterfaceError() { return KVATIThreadErrors::Get(KVATIThreadErrors::interfaceError); }

void KVATIInitialisation::ResetInterfaceError() { SetInterfaceError(KVATUErr()); }

void KVATIInitialisation::SetInterfaceError(const KVATUErr& error)
{
    KVATIThreadErrors::Set(KVATIThreadErrors::interfaceError, error);
}
