#pragma once
// Where the library runs and how it was built: the build texts and the
// description of the running system that every log header prints and that
// the identification record carries to the server.
//
// The description is built on first use and never refreshed; the library
// first asks for it while the first log opens, before other threads run,
// and later calls from any thread only read it.

#include "platform/export.h"
#include "utilities/text/string_value.h"

class OMBX_EXPORT KVATUPlatformInfo {
public:
    static const KVATUString& getBuildOS();
    static const KVATUString& getBuildCompiler();
    static const KVATUString& getBuildType();
    // True when at least one of the three build texts is not empty.
    static bool hasBuildInfo();

    // "<sysname> <release> <version> <machine> [<host>]" on one line without
    // control characters; built once.
    static const KVATUString& getPlatformDescription();

    // Builds the description from the system now, without storing it.
    static KVATUString buildPlatformDescription();
};
