/*
 * Keeps program and library descriptions in a fixed array of owned pointers, where null marks a
 * free slot. Registration fills the lowest free slot and removal empties slots, so slot order can
 * differ from registration order. The getters answer from the application entry in the lowest
 * slot, while the display methods walk the whole array. Two static helpers convert a version
 * between four parts and one packed number.
 */
#include "utilities/logs/app_info_registry.h"

#include "platform/console_output.h"
#include "utilities/logs/platform_description.h"

#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

// The texts are padded to 11 characters, the length of "Application", so that names line up in the
// full listing. A type outside 0..3 gives an empty text instead of reading past the array.
const char* typeName(int type)
{
    static const char* const names[] = {"Application", "Library    ", "Library    ", "Library    "};
    return (type >= 0 && type < 4) ? names[type] : "";
}

// Streaming a null char pointer is undefined, so messages pass caller-supplied names through here.
const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

KVAppInfoReg& KVAppInfoReg::Instance()
{
    // Constructed on the first call and destroyed at normal process exit, which is when the
    // destructor reports leftover entries.
    static KVAppInfoReg registry;
    return registry;
}

KVAppInfoReg::KVAppInfoReg()
{
    // Raw pointers start out indeterminate, and every other method takes a non-null slot for a
    // live entry.
    for (Entry*& entry : m_entries)
        entry = nullptr;
}

KVAppInfoReg::~KVAppInfoReg()
{
    for (Entry*& entry : m_entries) {
        if (entry == nullptr)
            continue;
        OMBXOutputStream(OMBX_STANDARD_ERROR) << "AppInfoReg: " << entry->name << "is still registered" << std::endl;
        // The registry owns its entries: Register allocates them, and only UnRegister and this
        // destructor free them.
        delete entry;
        entry = nullptr;
    }
}

void KVAppInfoReg::RegisterApp(const char* name, const char* version, unsigned int versionInt, const char* buildDate,
                               const char* description)
{
    Register(application, name, version, versionInt, buildDate, description);
}

void KVAppInfoReg::RegisterLib(const char* name, const char* version, const char* buildDate, const char* description)
{
    // Libraries carry no numeric version, so 0 is stored.
    Register(sharedLibrary, name, version, 0, buildDate, description);
}

void KVAppInfoReg::Register(AppInfoRegEntryEntryType_e type, const char* name, const char* version,
                            unsigned int versionInt, const char* buildDate, const char* description)
{
    // Takes the first free slot without looking for duplicates: registering a name twice uses two
    // of the 20 slots. When all are taken, the entry is dropped and only a message is written.
    for (Entry*& slot : m_entries) {
        if (slot != nullptr)
            continue;
        // The initialisers follow the member order of Entry, in which description comes before
        // buildDate, unlike the parameter order here. Swapping the two would still compile.
        slot = new Entry{type,
                         KVATUString(name ? name : "Name Unknown"),
                         KVATUString(version ? version : "Version Unknown"),
                         KVATUString(description ? description : "No Description"),
                         KVATUString(buildDate ? buildDate : "Build Date Unknown"),
                         versionInt};
        return;
    }
    OMBXOutputStream(OMBX_STANDARD_ERROR)
        << "AppInfoReg: Insufficent space to register [" << orEmpty(name) << "]" << std::endl;
}

void KVAppInfoReg::UnRegister(const char* name)
{
    bool removed = false;
    if (name != nullptr) {
        // Runs through the whole array without stopping at the first match, because duplicates are
        // allowed.
        for (Entry*& slot : m_entries) {
            if (slot != nullptr && slot->name == name) {
                delete slot;
                slot = nullptr;
                removed = true;
            }
        }
    }
    if (!removed)
        OMBXOutputStream(OMBX_STANDARD_ERROR)
            << "AppInfoReg: Cannot remove entry [" << orEmpty(name) << "] as name invalid" << std::endl;
}

void KVAppInfoReg::SetNickName(const KVATUString& nickName) { m_nickName = nickName; }

const KVATUString& KVAppInfoReg::GetNickName() const { return m_nickName; }

// Lowest slot wins, not earliest registration. With applications A in slot 0 and B in slot 1,
// removing A makes B first; registering C then fills slot 0 and makes C first.
const KVAppInfoReg::Entry* KVAppInfoReg::FirstApplication() const
{
    for (const Entry* entry : m_entries)
        if (entry != nullptr && entry->type == application)
            return entry;
    return nullptr;
}

const char* KVAppInfoReg::GetAppName() const
{
    const Entry* entry = FirstApplication();
    // The text belongs to the entry, so the pointer must not be used after that entry is
    // unregistered.
    return entry ? entry->name.c_str() : nullptr;
}

const char* KVAppInfoReg::GetAppDescription() const
{
    const Entry* entry = FirstApplication();
    return entry ? entry->description.c_str() : nullptr;
}

const char* KVAppInfoReg::GetAppVersion() const
{
    const Entry* entry = FirstApplication();
    return entry ? entry->version.c_str() : nullptr;
}

unsigned int KVAppInfoReg::GetAppVersionAsInt() const
{
    const Entry* entry = FirstApplication();
    return entry ? entry->versionInt : 0;
}

void KVAppInfoReg::DisplayEntry(std::ostream& os, const Entry& entry, bool full)
{
    if (full)
        os << "  " << typeName(entry.type) << " ";
    else
        os << "[";
    os << entry.name << " (" << entry.description << ") "
       << "Version " << entry.version << " "
       << "built on " << entry.buildDate << " ";
    // The build platform comes from KVATUPlatformInfo and not from the entry, so it is printed for
    // applications only.
    if (entry.type == application)
        os << "(" << KVATUPlatformInfo::getBuildOS() << ", " << KVATUPlatformInfo::getBuildCompiler() << ", "
           << KVATUPlatformInfo::getBuildType() << ")";
    if (full)
        os << "\n";
    else
        os << "]\n\n";
}

void KVAppInfoReg::DisplayAppDetails(std::ostream& os, bool full) const
{
    if (full)
        os << "  Program Information\n\n";
    // Two passes put the applications ahead of the libraries whatever slots they occupy.
    for (const Entry* entry : m_entries)
        if (entry != nullptr && entry->type == application)
            DisplayEntry(os, *entry, full);
    if (!full)
        return;
    for (const Entry* entry : m_entries)
        if (entry != nullptr && entry->type != application)
            DisplayEntry(os, *entry, true);
}

void KVAppInfoReg::DisplayApp(std::ostream& os, bool full) { Instance().DisplayAppDetails(os, full); }

unsigned int KVAppInfoReg::GenerateVersionInt(unsigned int a, unsigned int b, unsigned int c, unsigned int d)
{
    return static_cast<unsigned int>(((((a << 8) | b) << 8 | c) << 8) | d);
}

KVATUString KVAppInfoReg::GenerateVersionString(unsigned int version)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (version >> 24) & 0xFFu, (version >> 16) & 0xFFu,
                  (version >> 8) & 0xFFu, version & 0xFFu);
    return KVATUString(text);
}
