#pragma once
// KVTopicLog, the library's diagnostic trace: lines tagged with a named
// topic, each topic switched on or off by itself, written to the application
// error log's file, to the console or to a stream of the caller's choosing.
//
// A diagnostic line is written as
//     if (KVTopicLog::TopicAllowed(topic)) {
//         KVMutexLockGuard guard(KVTopicLog::GetLock());
//         KVTopicLog::Log(topic) << "text" << std::endl;
//     }
// holding the topic log's lock from Log() to the line end, so that lines of
// different threads never mix. The lock is the application error log's file
// lock (KVATUErrLog::FileLock), since topic lines may go into that file too;
// it is recursive. The prefix is "HH:MM:SS[:mmm]:(tid)[NAME] " with the
// kernel thread id, then one blank per function-tracing level of the thread.
//
// Topics register themselves when constructed by name, normally while the
// process starts; the switches and the output are set during initialisation
// and may be read from any thread.

#include "platform/export.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <atomic>
#include <ostream>

class KVMutexLock;

class OMBX_EXPORT KVTopicLog {
public:
    enum OUTPUT { LOGFILE = 0, CONSOLE = 1, STREAM = 2 };

    class OMBX_EXPORT Topic {
    public:
        // Registers the topic; the description defaults to "<INTERNAL>".
        Topic(const char* name, const char* description, bool enabled);
        Topic(const char* name, bool enabled);
        // Copies are not registered.
        Topic(const Topic& other);
        Topic& operator=(const Topic& other);
        // Removes the first registry entry that is this topic.
        ~Topic();

        const char* Name() const;
        const char* Description() const;
        bool IsEnabled() const;
        void Enable(bool on);

    private:
        KVATUString m_name;
        std::atomic<bool> m_enabled;
        KVATUString m_description;
    };

    // Traces a function's entry and exit for the length of a block, when
    // function tracing (and, in the second form, the topic) is allowed.
    class OMBX_EXPORT Function {
    public:
        // REQUIRES: name outlives the object (it is not copied).
        explicit Function(const char* name);
        Function(const char* name, Topic& topic);
        Function(const Function&) = delete;
        Function& operator=(const Function& other);
        ~Function();
        void foo() {}

    private:
        const char* m_name;
        bool m_active;
    };

    // The topic log's lock; writers hold it from Log() to the line end.
    static KVMutexLock& GetLock();
    // LOGFILE: the application error log's file (without one: standard
    // output, and the output becomes STREAM); CONSOLE: standard output;
    // STREAM: stream (null for none). Standard output and standard error are
    // the library's output streams (OMBXOutputStream). showPosition makes
    // LogEnd append the source position.
    static void SetOutput(OUTPUT output, std::ostream* stream, bool showPosition);
    static OUTPUT GetOutput();
    // The current stream; standard error when none is set.
    static std::ostream& Stream();
    // Writes the line prefix and answers the stream to go on writing to;
    // standard error (nothing written) when no stream is set.
    static std::ostream& Log(const Topic& topic);
    // Ends the line.
    static std::ostream& EndLog();
    // " [file:line]" when the source position is shown; no line end.
    static std::ostream& LogEnd(const char* file, int line);

    // (The topic is enabled or all topics are forced on) and topic logging is
    // not switched off.
    static bool TopicAllowed(const Topic& topic);
    // Switches every registered topic of that exact name.
    static void AllowTopic(const char* name, bool on);
    static void EnableAllTopics();
    static void DisableAllTopics();
    // Switches topic logging off for the rest of the process.
    static void DisableAllTopicLogging();
    static void AllowFunctionTracing(bool on);
    static bool FunctionTracingAllowed();
    static void SetMilliseconds(bool on);

    // Function trace lines "\name" and "/name"; between them the thread's
    // lines are indented one blank more.
    static void BeginFunction(const char* name);
    static void EndFunction(const char* name);

    // Applies "-topic enable|disable <name>|all", "-topic list" and "-topic
    // output file|console" arguments. Ends the process on a bad argument
    // (exit code 1) and after listing (exit code 0).
    static void InitTopics(const KVTValSlist<KVATUString>& arguments);

    // Listings of the registered topics in registration order.
    static void OutputTopics(std::ostream& s);
    static void WriteIniHeader(std::ostream& s);
    static void WriteIniTopics(std::ostream& s);
    static void GetAllTopics(KVTValSlist<KVTValSlist<KVATUString>>& out);

    // Forgets the process-wide state (registry, flags, thread depths); the
    // next call starts afresh. Not the topics themselves.
    static void Shutdown();

    // Builds the generic topics once; run from every unit that includes this
    // header before that unit's own static objects.
    static void Startup();
};

// The generic topics, registered in this order before any other. Declared in
// the library's namespace, so that an application's own globals of these
// names neither clash with them at link time nor stand in for them at run
// time; the using-declarations keep the plain names for C++ code.
namespace ombx {
extern OMBX_EXPORT KVTopicLog::Topic& FUNC_TOPIC;
extern OMBX_EXPORT KVTopicLog::Topic& ERROR_TOPIC;
extern OMBX_EXPORT KVTopicLog::Topic& WARNING_TOPIC;
extern OMBX_EXPORT KVTopicLog::Topic& DEBUG_TOPIC;
extern OMBX_EXPORT KVTopicLog::Topic& EXCEPTION_TOPIC;
}  // namespace ombx
using ombx::FUNC_TOPIC;
using ombx::ERROR_TOPIC;
using ombx::WARNING_TOPIC;
using ombx::DEBUG_TOPIC;
using ombx::EXCEPTION_TOPIC;

// Makes the generic topics exist before the static objects of the including
// unit, whatever order the units are initialised in.
struct KVTopicLogStartup {
    KVTopicLogStartup() { KVTopicLog::Startup(); }
};
static const KVTopicLogStartup kvTopicLogStartup;
