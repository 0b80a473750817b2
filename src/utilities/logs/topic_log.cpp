/*
 * Routes diagnostic lines, tagged with a named topic, to the console, a given stream or the
 * application error log. Topics enter a registry as they are constructed, and command line options
 * or AllowTopic switch them on and off by name. A caller asks TopicAllowed, starts a line with
 * Log, streams its text, may add the source position with LogEnd and finishes with EndLog.
 * Function objects write entry and exit lines that set the calling thread's indentation. Settings,
 * registry and depths live in one state object, built on first use and deleted by Shutdown;
 * Startup must build the generic topics before they are used.
 */
#include "utilities/logs/topic_log.h"

#include "platform/clock.h"
#include "platform/console_output.h"
#include "platform/threads.h"
#include "utilities/concurrency/locks.h"
#include "utilities/logs/error_log.h"
#include "utilities/text/time_value.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The console, through the library's output hook.
std::ostream& standardOutput() { return OMBXOutputStream(OMBX_STANDARD_OUTPUT); }

std::ostream& standardError() { return OMBXOutputStream(OMBX_STANDARD_ERROR); }

// The process-wide state of the topic log. The registry and the depths are
// guarded by the topic log's lock; the flags and the output are atomics,
// set during initialisation and read by every writer.
struct KVTopicLogImpl {
    // Makes TopicAllowed accept disabled topics too; loggingOff still wins over it.
    std::atomic<bool> forcedOn{false};
    std::atomic<bool> loggingOff{false};
    std::atomic<bool> showPosition{false};
    std::atomic<bool> functionTracing{false};
    std::atomic<bool> milliseconds{true};
    std::atomic<int> output{KVTopicLog::STREAM};
    std::atomic<std::ostream*> stream{&standardOutput()};
    // The application error log that output LOGFILE writes into.
    KVATUErrLog* fileLog = nullptr;
    // Addresses in order of registration. The topics are not owned: they remove themselves when
    // destroyed, and deleting the state leaves them alone.
    std::vector<KVTopicLog::Topic*> topics;
    // Open traced functions by thread id; Log indents a line by one blank per level.
    std::unordered_map<int32_t, int> depth;
};

std::atomic<KVTopicLogImpl*>& implPointer()
{
    // Local to the function, so constructors of static objects in other units can reach it
    // whatever the initialisation order.
    static std::atomic<KVTopicLogImpl*> pointer{nullptr};
    return pointer;
}

// Guards only the creation and deletion of the state. Its contents are guarded by GetLock, which
// cannot stand in here because the two protect different lifetimes.
std::mutex& implMutex()
{
    static std::mutex mutex;
    return mutex;
}

KVTopicLogImpl& impl()
{
    // Double-checked creation: the acquire load pairs with the release store below, so a thread
    // that sees the pointer also sees the finished object, and later calls take no mutex.
    KVTopicLogImpl* state = implPointer().load(std::memory_order_acquire);
    if (state != nullptr)
        return *state;
    std::lock_guard<std::mutex> guard(implMutex());
    // Another thread may have built the state while this one waited for the mutex; without the
    // second look there would be two states and topics lost in one of them.
    state = implPointer().load(std::memory_order_acquire);
    if (state == nullptr) {
        state = new KVTopicLogImpl;
        implPointer().store(state, std::memory_order_release);
    }
    return *state;
}

// Storage of the generic topics: constant-initialised, so the exported
// references are bound before any unit's static objects run; the topics are
// built into it by KVTopicLog::Startup.
union TopicSlot {
    constexpr TopicSlot() : unused() {}
    // Empty on purpose for a union with a non-trivial member: the topics built in the slots are
    // not destroyed at exit.
    ~TopicSlot() {}
    char unused;
    KVTopicLog::Topic topic;
};

TopicSlot genericSlots[5];

std::string trailingBlanksRemoved(const char* text)
{
    std::string s(text);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Ends the process, so callers may go on to use the argument or match they have just checked.
[[noreturn]] void failArguments(const std::string& message, int code)
{
    standardError() << message << std::endl;
    std::exit(code);
}

// The stream to write to: once the error log that output LOGFILE writes into
// is destroyed, its stream is gone and lines go to standard output (also when
// a new application error log happens to take the old one's address).
std::ostream* currentStream(KVTopicLogImpl& d)
{
    std::ostream* s = d.stream.load();
    // The comparison with theAppLog comes first, so fileLog is dereferenced only while it equals
    // the current application log and not after that log is gone.
    if (d.output == KVTopicLog::LOGFILE && (d.fileLog != KVATUErrLog::theAppLog || s != &d.fileLog->Stream()))
        return &standardOutput();
    return s;
}

std::vector<KVTopicLog::Topic*> registeredTopics()
{
    // The list is copied under the lock, so callers can loop, write to a stream or exit the
    // process without holding it.
    KVTopicLogImpl& d = impl();
    KVMutexLockGuard guard(KVTopicLog::GetLock());
    return d.topics;
}

}  // namespace

// Binding a reference to a slot needs only its address; the Topic behind it exists once Startup
// has run. The indices here must match those in Startup.
KVTopicLog::Topic& ombx::FUNC_TOPIC = genericSlots[0].topic;
KVTopicLog::Topic& ombx::ERROR_TOPIC = genericSlots[1].topic;
KVTopicLog::Topic& ombx::WARNING_TOPIC = genericSlots[2].topic;
KVTopicLog::Topic& ombx::DEBUG_TOPIC = genericSlots[3].topic;
KVTopicLog::Topic& ombx::EXCEPTION_TOPIC = genericSlots[4].topic;

void KVTopicLog::Startup()
{
    // The initialiser of a local static runs once, and concurrent callers wait for it, so repeated
    // calls do not build or register the topics twice.
    static const bool built = [] {
        new (&genericSlots[0].topic) Topic("FUNC", "Output of function names", false);
        new (&genericSlots[1].topic) Topic("ERR!", "Generic Severe error conditions", true);
        new (&genericSlots[2].topic) Topic("WRN!", "Generic warning messages", true);
        new (&genericSlots[3].topic) Topic("DBG!", "Generic debug messages", false);
        new (&genericSlots[4].topic) Topic("EXC!", "Generic exception conditions", true);
        return true;
    }();
    (void)built;
}

// Topic

KVTopicLog::Topic::Topic(const char* name, const char* description, bool enabled)
    : m_name(name ? name : ""), m_enabled(enabled), m_description(description ? description : "<INTERNAL>")
{
    KVTopicLogImpl& d = impl();
    KVMutexLockGuard guard(GetLock());
    d.topics.push_back(this);
}

KVTopicLog::Topic::Topic(const char* name, bool enabled) : Topic(name, "<INTERNAL>", enabled) {}

// A copy takes the texts and the flag but does not register, so switching topics by name does not
// reach it, and its destructor finds nothing to erase.
KVTopicLog::Topic::Topic(const Topic& other)
    : m_name(other.m_name), m_enabled(other.m_enabled.load()), m_description(other.m_description)
{
}

KVTopicLog::Topic& KVTopicLog::Topic::operator=(const Topic& other)
{
    if (this != &other) {
        m_name = other.m_name;
        m_enabled = other.m_enabled.load();
        m_description = other.m_description;
    }
    return *this;
}

KVTopicLog::Topic::~Topic()
{
    // After Shutdown there is no registry to leave.
    KVTopicLogImpl* state = implPointer().load(std::memory_order_acquire);
    // The pointer is read directly because impl() would build a new state just to search an empty
    // list.
    if (state == nullptr)
        return;
    KVMutexLockGuard guard(GetLock());
    for (auto it = state->topics.begin(); it != state->topics.end(); ++it) {
        if (*it == this) {
            state->topics.erase(it);
            break;
        }
    }
}

const char* KVTopicLog::Topic::Name() const { return m_name.c_str(); }

const char* KVTopicLog::Topic::Description() const { return m_description.c_str(); }

bool KVTopicLog::Topic::IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }

void KVTopicLog::Topic::Enable(bool on) { m_enabled.store(on, std::memory_order_relaxed); }

// Function

KVTopicLog::Function::Function(const char* name) : m_name(name), m_active(false)
{
    // m_active records that the entry line was written. The destructor goes by it and not by the
    // current setting, so entry and exit stay paired when tracing is switched in between.
    if (FunctionTracingAllowed()) {
        m_active = true;
        BeginFunction(m_name);
    }
}

KVTopicLog::Function::Function(const char* name, Topic& topic) : m_name(name), m_active(false)
{
    // Looks at the topic's own flag, not at TopicAllowed, so EnableAllTopics and
    // DisableAllTopicLogging have no effect here.
    if (FunctionTracingAllowed() && topic.IsEnabled()) {
        m_active = true;
        BeginFunction(m_name);
    }
}

KVTopicLog::Function& KVTopicLog::Function::operator=(const Function& other)
{
    m_name = other.m_name;
    m_active = other.m_active;
    return *this;
}

KVTopicLog::Function::~Function()
{
    if (m_active)
        EndFunction(m_name);
}

// KVTopicLog

KVMutexLock& KVTopicLog::GetLock() { return KVATUErrLog::FileLock(); }

void KVTopicLog::SetOutput(OUTPUT output, std::ostream* stream, bool showPosition)
{
    KVTopicLogImpl& d = impl();
    KVMutexLockGuard guard(GetLock());
    d.output = output;
    d.showPosition = showPosition;
    if (output == LOGFILE) {
        d.fileLog = KVATUErrLog::theAppLog;
        if (d.fileLog != nullptr) {
            d.stream = &d.fileLog->Stream();
        } else {
            // Without an application log the request becomes STREAM on standard output, which
            // keeps fileLog non-null whenever the output is LOGFILE. GetOutput then reports
            // STREAM.
            d.output = STREAM;
            d.stream = &standardOutput();
        }
    } else if (output == STREAM) {
        // May be null; the writing functions then fall back to standard error.
        d.stream = stream;
    } else {
        d.stream = &standardOutput();
    }
}

KVTopicLog::OUTPUT KVTopicLog::GetOutput() { return static_cast<OUTPUT>(impl().output.load()); }

std::ostream& KVTopicLog::Stream()
{
    std::ostream* s = currentStream(impl());
    return s ? *s : standardError();
}

// The lock covers only the prefix; what the caller streams afterwards is outside it. A caller that
// needs its line unbroken holds GetLock until the line ends, as BeginFunction does.
std::ostream& KVTopicLog::Log(const Topic& topic)
{
    KVTopicLogImpl& d = impl();
    KVMutexLockGuard guard(GetLock());
    std::ostream* s = currentStream(d);
    if (s == nullptr)
        return standardError();
    if (d.output == LOGFILE && d.fileLog != nullptr && d.fileLog == KVATUErrLog::theAppLog)
        d.fileLog->CheckRollover();

    // The prefix is built in a local string: no fixed buffer to overrun.
    OMBXRealTime now = OMBXNow();
    std::string line =
        KVATUTime(static_cast<int32_t>(now.seconds)).AsString(KVATUTime::timeOnly, KVATUTime::local, false).std();
    char number[32];
    if (d.milliseconds) {
        std::snprintf(number, sizeof number, ":%03d", static_cast<int>(now.milliseconds % 1000));
        line += number;
    }
    int32_t thread = OMBXCurrentThreadId();
    std::snprintf(number, sizeof number, "%03d", static_cast<int>(thread));
    std::string name = topic.Name();
    if (name.size() < 4)
        name.insert(0, 4 - name.size(), ' ');
    // With 42 milliseconds, thread 7, topic "WRN!" and depth 2, the time is followed by
    // ":042:(007)[WRN!] " and two more blanks.
    line += ":(";
    line += number;
    line += ")[";
    line += name;
    line += "] ";
    // Uses find, not the index operator, so that logging adds no entry for a thread that has
    // traced no function.
    auto found = d.depth.find(thread);
    if (found != d.depth.end() && found->second > 0)
        line.append(static_cast<size_t>(found->second), ' ');
    *s << line;
    return *s;
}

std::ostream& KVTopicLog::EndLog()
{
    std::ostream* s = currentStream(impl());
    if (s == nullptr)
        return standardError();
    *s << std::endl;
    return *s;
}

std::ostream& KVTopicLog::LogEnd(const char* file, int line)
{
    KVTopicLogImpl& d = impl();
    std::ostream* s = currentStream(d);
    if (s == nullptr)
        return standardError();
    if (d.showPosition)
        *s << " [" << (file ? file : "") << ":" << line << "]";
    return *s;
}

bool KVTopicLog::TopicAllowed(const Topic& topic)
{
    // Log does not make this test itself, so callers must do it before they write.
    KVTopicLogImpl& d = impl();
    return (topic.IsEnabled() || d.forcedOn.load()) && !d.loggingOff.load();
}

void KVTopicLog::AllowTopic(const char* name, bool on)
{
    if (name == nullptr)
        return;
    // The name must match exactly, trailing blanks included, and every topic registered under it
    // is switched.
    for (Topic* topic : registeredTopics())
        if (std::string(topic->Name()) == name)
            topic->Enable(on);
}

void KVTopicLog::EnableAllTopics() { impl().forcedOn = true; }

// Only withdraws the override of EnableAllTopics; topics enabled one by one keep logging.
void KVTopicLog::DisableAllTopics() { impl().forcedOn = false; }

void KVTopicLog::DisableAllTopicLogging() { impl().loggingOff = true; }

void KVTopicLog::AllowFunctionTracing(bool on) { impl().functionTracing = on; }

bool KVTopicLog::FunctionTracingAllowed() { return impl().functionTracing.load(); }

void KVTopicLog::SetMilliseconds(bool on) { impl().milliseconds = on; }

void KVTopicLog::BeginFunction(const char* name)
{
    KVTopicLogImpl& d = impl();
    // Held over the whole line and the depth change. Log takes the same lock again, so it must be
    // one that its owner can re-enter.
    KVMutexLockGuard guard(GetLock());
    Log(FUNC_TOPIC) << "\\" << (name ? name : "") << std::endl;
    // Raised after the entry line, while EndFunction lowers it before the exit line, so both share
    // an indentation. At depth 1 they have one blank and the lines between them two.
    ++d.depth[OMBXCurrentThreadId()];
}

void KVTopicLog::EndFunction(const char* name)
{
    KVTopicLogImpl& d = impl();
    KVMutexLockGuard guard(GetLock());
    auto found = d.depth.find(OMBXCurrentThreadId());
    // With no entry, as when Shutdown ran since the function began, nothing is counted, so the
    // depth does not start at -1.
    if (found != d.depth.end())
        --found->second;
    Log(FUNC_TOPIC) << "/" << (name ? name : "") << std::endl;
}

void KVTopicLog::InitTopics(const KVTValSlist<KVATUString>& arguments)
{
    std::vector<std::string> args;
    for (const KVSListNode<KVATUString>* node = arguments.head; node != nullptr; node = node->next)
        args.push_back(node->value.std());

    for (size_t i = 0; i < args.size(); ++i) {
        // Other arguments are skipped, and so is a "-topic" that comes last with no verb after it.
        if (args[i] != "-topic" || i + 1 >= args.size())
            continue;
        const std::string verb = args[++i];
        const bool hasValue = i + 1 < args.size();
        if (verb == "enable" || verb == "disable") {
            const bool on = verb == "enable";
            if (!hasValue)
                failArguments("ERROR : -topic " + verb + " expects a topic name", 1);
            const std::string name = args[++i];
            std::vector<Topic*> topics = registeredTopics();
            if (name == "all") {
                for (Topic* topic : topics)
                    topic->Enable(on);
                continue;
            }
            Topic* match = nullptr;
            for (Topic* topic : topics) {
                // Enabling ignores trailing blanks of the registered name.
                std::string registered = on ? trailingBlanksRemoved(topic->Name()) : std::string(topic->Name());
                // The first match wins. Disabling compares the registered name with its trailing
                // blanks, so a padded name must be given in full.
                if (registered == name) {
                    match = topic;
                    break;
                }
            }
            if (match == nullptr)
                failArguments(std::string("ERROR : Can't ") + verb + " topic " + name + ". The topic does not exist",
                              1);
            match->Enable(on);
        } else if (verb == "list") {
            // Options are applied from left to right, so the list shows the effect of those before
            // it; those after it are not reached.
            for (Topic* topic : registeredTopics())
                standardOutput() << "\t" << topic->Name() << "\t" << topic->Description() << "\t"
                                 << (topic->IsEnabled() ? "true" : "false") << std::endl;
            std::exit(0);
        } else if (verb == "output") {
            if (!hasValue)
                failArguments("ERROR : -topic output expects a topic name", 1);
            const std::string where = args[++i];
            if (where == "console")
                SetOutput(CONSOLE, nullptr, false);
            else if (where == "file")
                SetOutput(LOGFILE, nullptr, false);
            else
                failArguments("ERROR : -topic output expecs one of <file, console>", 1);
        } else {
            failArguments("ERROR : -topic expects one of <enable, disable, list, output>", 1);
        }
    }
}

void KVTopicLog::OutputTopics(std::ostream& s)
{
    for (Topic* topic : registeredTopics())
        s << "\tTopic " << topic->Name() << " [" << topic->Description() << "]\t"
          << (topic->IsEnabled() ? "ENABLED" : "DISABLED") << std::endl;
}

void KVTopicLog::WriteIniHeader(std::ostream& s)
{
    // Prints the current flag as the default, so the text matches the initial setting only until a
    // topic is switched.
    for (Topic* topic : registeredTopics())
        s << "! " << topic->Name() << "   " << topic->Description() << " (default "
          << (topic->IsEnabled() ? "ON" : "OFF") << ")" << std::endl;
}

void KVTopicLog::WriteIniTopics(std::ostream& s)
{
    for (Topic* topic : registeredTopics())
        s << topic->Name() << "=" << (topic->IsEnabled() ? "ON" : "OFF") << std::endl;
}

void KVTopicLog::GetAllTopics(KVTValSlist<KVTValSlist<KVATUString>>& out)
{
    // Rows of name, description and state are added after whatever the list already holds.
    for (Topic* topic : registeredTopics()) {
        KVTValSlist<KVATUString> row;
        row.append(KVATUString(topic->Name()));
        row.append(KVATUString(topic->Description()));
        row.append(KVATUString(topic->IsEnabled() ? "ENABLED" : "DISABLED"));
        out.append(row);
    }
}

void KVTopicLog::Shutdown()
{
    std::lock_guard<std::mutex> guard(implMutex());
    // The pointer is cleared before the delete, so topics destroyed later skip the registry. No
    // other thread may still be using the state, as references from impl() are not counted. A
    // later impl() starts afresh, without the topics registered before.
    KVTopicLogImpl* state = implPointer().exchange(nullptr, std::memory_order_acq_rel);
    delete state;
}
