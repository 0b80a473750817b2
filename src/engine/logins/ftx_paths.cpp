/*
 * Decides whether a path may be used under a given root. The name check works on text alone, while
 * the two resolving functions ask the file system and then compare the results by
 * KVATIFTXIsWithin. A caller checks the raw name first, then joins it, then resolves the joined
 * path.
 */
#include "engine/logins/ftx_paths.h"

#include "platform/files.h"

#include <cctype>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

bool KVATIFTXIsConfinedName(const char* name)
{
    if (name == nullptr || name[0] == '\0' || IsSeparator(name[0]))
        return false;
    if (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    const char* component = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            // The length test limits the refusal to a component that is exactly "..": "a/../b" is
            // refused and "a/..b" passes.
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*p == '\0')
                return true;
            component = p + 1;
        }
    }
}

std::string KVATIFTXJoinPath(const std::string& directory, const std::string& name)
{
    std::string path = directory;
    if (path.empty() || !IsSeparator(path.back()))
        path += '/';
    return path + name;
}

bool KVATIFTXIsWithin(const std::string& root, const std::string& path)
{
    if (path.compare(0, root.size(), root) != 0)
        return false;
    if (path.size() == root.size())
        return true;
    // A matching prefix must end at a separator: for root "/srv/a", path[6] of "/srv/ab" is 'b',
    // so it is outside. The root "/" already ends in its separator.
    return root.back() == '/' || path[root.size()] == '/';
}

bool KVATIFTXResolveWithin(const std::string& root, const std::string& path, std::string& resolved)
{
    std::string resolvedRoot;
    return OMBXResolvePath(root, resolvedRoot) && OMBXResolvePath(path, resolved) &&
           KVATIFTXIsWithin(resolvedRoot, resolved);
}

bool KVATIFTXResolveEntryWithin(const std::string& root, const std::string& path, std::string& resolved)
{
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        return false;
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string resolvedDirectory;
    if (!KVATIFTXResolveWithin(root, directory, resolvedDirectory))
        return false;
    resolved = KVATIFTXJoinPath(resolvedDirectory, last);
    return true;
}
