#pragma once
// Where a file name sent by the session manager may lead: the confinement of
// the raw name, the join of a name to a directory, and the resolution of a
// joined path against one of the roots it must stay under (the current
// directory and the application paths). The file-transfer processor applies
// the confinement to every name before it joins it, and the resolution to
// every path it lists, reads or deletes, so that neither ".." nor a link can
// lead the server out of the roots.
//
// Plain functions without state; any thread. Roots are resolved on every
// call, since the current directory may change between requests.

#include "platform/export.h"

#include <string>

// Whether the name may be joined to a directory: not empty, not absolute
// (first character "/" or "\"), no drive letter and ":" at its start, and no
// component between separators ("/" or "\") that is "..". A null name is not.
OMBX_EXPORT bool KVATIFTXIsConfinedName(const char* name);

// The directory, then "/" unless it already ends with "/" or "\", then the name.
OMBX_EXPORT std::string KVATIFTXJoinPath(const std::string& directory, const std::string& name);

// Whether `path` is `root` or lies under it, by whole components. Both are
// taken as already resolved (absolute, no links, no "." or "..").
OMBX_EXPORT bool KVATIFTXIsWithin(const std::string& root, const std::string& path);

// Resolves `path` (every link followed) into `resolved` and answers whether it
// exists and lies within `root`, itself resolved now. False when either does
// not resolve.
OMBX_EXPORT bool KVATIFTXResolveWithin(const std::string& root, const std::string& path, std::string& resolved);

// For a path that is to be removed itself rather than followed: resolves the
// directory holding its last component and answers whether that directory
// lies within `root`; `resolved` then names the last component inside the
// resolved directory, so that a link there is the link itself. False when
// the path has no last component to remove ("", "x/", "x/.", "x/..").
OMBX_EXPORT bool KVATIFTXResolveEntryWithin(const std::string& root, const std::string& path, std::string& resolved);
