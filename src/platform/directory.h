#pragma once
// Directory listing and crash-safe replacement of a file's contents over
// POSIX, for the directory helpers and the profile writer.
//
// Every function may be called from any thread; none keeps state. Failures
// answer an errno value or a result code and never throw.

#include "platform/export.h"

#include <string>
#include <vector>

// The names in a directory, in the order the system delivers them ("." and
// ".." included). Answers 0, or the errno value when the directory cannot be
// opened or read (names holds what was read before the failure).
OMBX_EXPORT int OMBXListDirectory(const std::string& path, std::vector<std::string>& names);

// Results of OMBXReplaceFile.
enum OMBXReplaceResult {
    OMBX_REPLACE_DONE = 0,
    // No temporary file could be made beside the target.
    OMBX_REPLACE_NO_TEMPORARY = 1,
    // The temporary file could not be written, or could not be renamed over
    // the target; the target is unchanged.
    OMBX_REPLACE_FAILED = 2
};

// Replaces the contents of the file at path with contents, atomically: the
// bytes go to a uniquely named temporary file in the same directory, which is
// flushed to disk and then renamed over the file, so a reader or a crash sees
// either the old or the new contents, never a mix. The file keeps its
// permission bits; a symbolic link is followed and its target replaced.
// REQUIRES: path names an existing file.
OMBX_EXPORT OMBXReplaceResult OMBXReplaceFile(const std::string& path, const std::string& contents);
