/*
 * Assembles the build texts and the one-line system description that log headers print. Both live
 * in function-local statics, built on the first call and returned by reference afterwards, so
 * callers share one copy and the references stay valid until the statics are destroyed at program
 * exit.
 */
#include "utilities/logs/platform_description.h"

#include "platform/system_info.h"

#include <cstdio>
#include <string>

// The build type comes from the build system when it passes one.
#ifndef OMBX_BUILD_TYPE
#ifdef NDEBUG
#define OMBX_BUILD_TYPE "Release"
#else
#define OMBX_BUILD_TYPE "Debug"
#endif
#endif

namespace {

std::string compilerName()
{
    char text[64];
#if defined(__clang__)
    std::snprintf(text, sizeof text, "Clang %d.%d.%d", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
    std::snprintf(text, sizeof text, "GCC %d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
    std::snprintf(text, sizeof text, "unknown compiler");
#endif
    return text;
}

// The description goes on one line of a log header and into a wire record:
// control characters become blanks.
std::string oneLine(std::string text)
{
    for (char& c : text) {
        // Where plain char is signed, a byte such as 0xC3 from UTF-8 text would be -61 and pass as
        // a control character; as unsigned it is 195 and is kept.
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return text;
}

struct BuildTexts {
    KVATUString os{"Linux"};
    KVATUString compiler{compilerName()};
    KVATUString type{OMBX_BUILD_TYPE};
};

const BuildTexts& buildTexts()
{
    static const BuildTexts texts;
    return texts;
}

}  // namespace

const KVATUString& KVATUPlatformInfo::getBuildOS() { return buildTexts().os; }

const KVATUString& KVATUPlatformInfo::getBuildCompiler() { return buildTexts().compiler; }

const KVATUString& KVATUPlatformInfo::getBuildType() { return buildTexts().type; }

bool KVATUPlatformInfo::hasBuildInfo()
{
    const BuildTexts& texts = buildTexts();
    return !texts.os.empty() || !texts.compiler.empty() || !texts.type.empty();
}

// When the system or host name cannot be read, a fixed word takes its place, so the result is at
// least "Linux [unknown]" and the brackets are never empty.
KVATUString KVATUPlatformInfo::buildPlatformDescription()
{
    std::string text;
    OMBXSystemName name;
    if (OMBXGetSystemName(name))
        text = name.sysname + " " + name.release + " " + name.version + " " + name.machine;
    else
        text = "Linux";
    std::string host;
    int error = 0;
    if (!OMBXGetHostName(host, error) || host.empty())
        host = "unknown";
    text += " [" + host + "]";
    return KVATUString(oneLine(text));
}

const KVATUString& KVATUPlatformInfo::getPlatformDescription()
{
    static const KVATUString description = buildPlatformDescription();
    return description;
}
