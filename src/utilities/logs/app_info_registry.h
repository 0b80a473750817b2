#pragma once
// The in-memory registry of the program and the libraries loaded into it:
// name, version text and number, build date and description of each. Every
// log file's header lists it.
//
// Not synchronised: entries are registered while the process starts and
// removed while it ends, on one thread; log headers read it later.

#include "platform/export.h"
#include "utilities/text/string_value.h"

#include <ostream>

class OMBX_EXPORT KVAppInfoReg {
public:
    enum AppInfoRegEntryEntryType_e { application = 0, library = 1, sharedLibrary = 2, staticLibrary = 3 };

    // Number of entries the registry can hold.
    static const unsigned int maxEntries = 20;

    // The process-wide registry, created empty on first use.
    static KVAppInfoReg& Instance();

    KVAppInfoReg();
    // Reports every entry still registered on the standard error stream.
    ~KVAppInfoReg();
    KVAppInfoReg(const KVAppInfoReg&) = delete;
    KVAppInfoReg& operator=(const KVAppInfoReg&) = delete;

    // Null texts are stored as their "... Unknown" / "No Description" defaults.
    void RegisterApp(const char* name, const char* version, unsigned int versionInt, const char* buildDate,
                     const char* description);
    void RegisterLib(const char* name, const char* version, const char* buildDate, const char* description);
    // Removes every entry whose name equals name exactly.
    void UnRegister(const char* name);

    void SetNickName(const KVATUString& nickName);
    const KVATUString& GetNickName() const;

    // Of the first application entry; null (0) when there is none.
    const char* GetAppName() const;
    const char* GetAppDescription() const;
    const char* GetAppVersion() const;
    unsigned int GetAppVersionAsInt() const;

    // Prints the application entries; with full, a title and the library
    // entries as well.
    void DisplayAppDetails(std::ostream& os, bool full) const;
    static void DisplayApp(std::ostream& os, bool full);

    // a.b.c.d packed a in the highest byte; each part must lie in 0..255.
    static unsigned int GenerateVersionInt(unsigned int a, unsigned int b, unsigned int c, unsigned int d);
    static KVATUString GenerateVersionString(unsigned int version);

private:
    struct Entry {
        AppInfoRegEntryEntryType_e type;
        KVATUString name;
        KVATUString version;
        KVATUString description;
        KVATUString buildDate;
        unsigned int versionInt;
    };

    void Register(AppInfoRegEntryEntryType_e type, const char* name, const char* version, unsigned int versionInt,
                  const char* buildDate, const char* description);
    const Entry* FirstApplication() const;
    static void DisplayEntry(std::ostream& os, const Entry& entry, bool full);

    Entry* m_entries[maxEntries];
    KVATUString m_nickName;
};
