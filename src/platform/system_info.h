#pragma once
// What the running system says about itself: kernel name and version, host
// name, process id and processor count.
//
// The answers come from a replaceable source so that tests can stand in for
// the system (for example a host name that cannot be read) and count how
// often it is asked. Every function may be called from any thread.

#include "platform/export.h"

#include <cstdint>
#include <string>

// The fields of uname(2).
struct OMBXSystemName {
    std::string sysname;
    std::string release;
    std::string version;
    std::string machine;
};

// The source of system information; tests install their own.
class OMBX_EXPORT OMBXSystemInfoSource {
public:
    virtual ~OMBXSystemInfoSource() = default;
    // Fills name; false when the system refuses.
    virtual bool systemName(OMBXSystemName& name) const = 0;
    // Fills host (always a complete text); false, with the errno value in
    // error, when the host name cannot be read.
    virtual bool hostName(std::string& host, int& error) const = 0;
};

// Kernel name, release, version and machine of the running system.
OMBX_EXPORT bool OMBXGetSystemName(OMBXSystemName& name);
// The local host name; false (error set to the errno value) when it cannot be read.
OMBX_EXPORT bool OMBXGetHostName(std::string& host, int& error);
// Installs a source (not owned); null restores the system. Answers the one
// installed before.
OMBX_EXPORT OMBXSystemInfoSource* OMBXSetSystemInfoSource(OMBXSystemInfoSource* source);

// Id of the calling process.
OMBX_EXPORT int32_t OMBXProcessId();
// Processors online; at least 1.
OMBX_EXPORT int32_t OMBXProcessorCount();
