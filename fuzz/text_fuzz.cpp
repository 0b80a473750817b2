// Reads its input as a text for one of the library's text parsers, chosen by
// the first byte: a dotted quad (and a "host:port" address), a trading-session
// id "<id>:<legacy>", or an ini profile, written to a file of its own and read
// through every kind of lookup. A value that parses must read back from its own
// text form. Backquotes are taken out of profiles: they run shell commands,
// which the fuzzer must not. Any crash, sanitizer report or broken round trip
// is a finding.

#include "fuzz_support.h"

#include "platform/sockets.h"
#include "protocol/core/ts_session_id.h"
#include "sockets/inet_address.h"
#include "utilities/containers/hash_table.h"
#include "utilities/errors/errors.h"
#include "utilities/profile/ini_profile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void DottedQuad(const std::string& text)
{
    const uint32_t address = OMBXParseDottedQuad(text.c_str());
    if (address != OMBX_INADDR_NONE && OMBXParseDottedQuad(OMBXDottedQuad(address).c_str()) != address)
        __builtin_trap();
    try {
        // Parsing only: address() would look the host up.
        OMBXInetAddr parsed(text.c_str());
        (void)parsed.port();
        (void)parsed.hostName().length();
    } catch (const OMBXIOError&) {
    }
}

void SessionId(const std::string& text)
{
    const KVATPTSSessionId id(text.c_str());
    const KVATPTSSessionId back(id.AsString().c_str());
    if (back.GetExtSessionId() != id.GetExtSessionId() || back.GetLegacyId() != id.GetLegacyId())
        __builtin_trap();
    (void)id.GetEntityId();
    (void)id.GetUserId();
}

// A file of this process's own in a directory of its own, both removed when
// the process ends (the profile writer's temporary files go beside it).
const std::string& ProfilePath()
{
    static const std::string path = FuzzDirectory() + "/profile.ini";
    return path;
}

void ReadKey(SDKIniFile& profile, const KVATUString& section, const KVATUString& key)
{
    char buffer[16];
    profile.GetProfString(section.c_str(), key.c_str(), "", buffer, sizeof buffer);
    KVATUString text;
    (void)profile.GetProfString(text, section, key, KVATUString("default"));
    int number = 0;
    unsigned int positive = 0;
    (void)profile.GetProfInt(number, section, key, 7);
    (void)profile.GetProfInt(positive, section, key, 7u);
    (void)profile.GetProfIntRange(number, section, key, 3, -5, 1000);
    try {
        profile.GetProfInt(section.c_str(), key.c_str(), 1, number);
    } catch (const KVATUException&) {
    }
    bool flag = false;
    (void)profile.GetProfBoolean(flag, section, key, false);
    KVATUString port;
    (void)profile.GetProfPort(port, section, key);
    int portNumber = 0;
    (void)profile.GetProfPort(portNumber, section, key);
    KVATUString directory;
    (void)profile.GetProfDir(directory, section, key, KVATUString("/"));
    KVATUString host;
    (void)profile.GetProfHostAndPort(host, portNumber, section, key);
    KVATUString user, password;
    (void)profile.GetProfUserAndPassword(user, password, section, key, KVATUString("u"), KVATUString("p"));
    static const char* const allowed[] = {"one", "Two", "THREE"};
    (void)profile.GetProfStringValid(text, section, key, KVATUString("two"), allowed, 3);
    (void)profile.CheckIfEntryExists(section.c_str(), key.c_str());
}

void IniProfile(std::string text)
{
    std::replace(text.begin(), text.end(), '`', '\'');
    const std::string& path = ProfilePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    SDKIniFile profile;
    if (!profile.SetFile(path.c_str()))
        return;
    std::ostringstream listing;
    profile.WriteToStream(listing, false);
    profile.WriteToStream(listing, true);
    KVTValSlist<KVATUString> sections = profile.GetSectionList();
    int sectionsRead = 0;
    for (const auto* s = sections.head; s != nullptr && sectionsRead < 3; s = s->next, ++sectionsRead) {
        const KVATUString& section = s->value;
        (void)profile.CheckIfSectionExists(section.c_str());
        KVATUStringDictionary<KVATUString> pairs;
        (void)profile.GetSectionPairs(section.c_str(), pairs);
        KVTValSlist<KVATUString> keys = profile.GetEntryList(section.c_str());
        int keysRead = 0;
        for (const auto* k = keys.head; k != nullptr && keysRead < 4; k = k->next, ++keysRead)
            ReadKey(profile, section, k->value);
        if (keys.head != nullptr)
            profile.SetProfString(section.c_str(), keys.head->value.c_str(), "changed");
    }
    profile.SetProfString("fuzz", "key", "value");
    profile.SetProfInt("fuzz", "number", -12);
    ReadKey(profile, KVATUString("fuzz"), KVATUString("number"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DiscardConsoleOutput();
    if (size < 1)
        return 0;
    // Texts end at their first zero byte, as they would in the callers.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % TEXT_KINDS) {
    case TEXT_DOTTED_QUAD: DottedQuad(text.c_str()); break;
    case TEXT_SESSION_ID: SessionId(text.c_str()); break;
    default: IniProfile(text); break;
    }
    return 0;
}
