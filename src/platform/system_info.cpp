/*
 * Answers questions about the system and the process. The system and host names go through a
 * replaceable source: an atomic pointer selects the installed one, and null selects the built-in
 * source that asks the kernel. The process id and processor count bypass it.
 */
#include "platform/system_info.h"

#include <atomic>
#include <cerrno>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

class SystemSource : public OMBXSystemInfoSource {
public:
    bool systemName(OMBXSystemName& name) const override
    {
        struct utsname u {};
        if (::uname(&u) != 0)
            return false;
        name.sysname = u.sysname;
        name.release = u.release;
        name.version = u.version;
        name.machine = u.machine;
        return true;
    }

    bool hostName(std::string& host, int& error) const override
    {
        // gethostname need not terminate a name that fills the buffer.
        char buffer[256];
        if (::gethostname(buffer, sizeof buffer - 1) != 0) {
            error = errno;
            return false;
        }
        buffer[sizeof buffer - 1] = '\0';
        host = buffer;
        error = 0;
        return true;
    }
};

const OMBXSystemInfoSource& systemSource()
{
    // Built on first use, so it is ready even for callers that run during static initialization.
    static const SystemSource source;
    return source;
}

std::atomic<OMBXSystemInfoSource*>& installedSource()
{
    static std::atomic<OMBXSystemInfoSource*> source{nullptr};
    return source;
}

const OMBXSystemInfoSource& currentSource()
{
    // Pairs with the exchange in OMBXSetSystemInfoSource, so a source's contents are visible
    // before its pointer is used.
    OMBXSystemInfoSource* source = installedSource().load(std::memory_order_acquire);
    return source ? *source : systemSource();
}

}  // namespace

bool OMBXGetSystemName(OMBXSystemName& name) { return currentSource().systemName(name); }

bool OMBXGetHostName(std::string& host, int& error) { return currentSource().hostName(host, error); }

OMBXSystemInfoSource* OMBXSetSystemInfoSource(OMBXSystemInfoSource* source)
{
    // Passing null brings the built-in source back, and a null answer means it was in use. Only
    // the pointer is kept, and calls already running on the old source are not waited for.
    return installedSource().exchange(source, std::memory_order_acq_rel);
}

int32_t OMBXProcessId() { return static_cast<int32_t>(::getpid()); }

int32_t OMBXProcessorCount()
{
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 when the count is unknown; callers get at least 1.
    return n > 0 ? static_cast<int32_t>(n) : 1;
}
