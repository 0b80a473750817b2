#pragma once
// Directory listing and crash-safe replacement of a file's contents over
// POSIX, for the directory helpers, the profile writer and received files.
//
// Every function may be called from any thread; none keeps state. Failures
// answer an errno value, a result code or false, and never throw. An
// OMBXReplacementFile belongs to one thread at a time.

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

// The new contents of one file, written a chunk at a time under a uniquely named
// temporary file in the target's directory and put in the target's place only
// by commit: until then the target (if it exists) is untouched, and a
// replacement that is discarded, fails or is destroyed uncommitted removes its
// temporary file. The committed file keeps the permission bits of the file it
// replaces; a new file gets those of a file created with mode 0666 under the
// process's umask. A symbolic link is followed and its target replaced.
class OMBX_EXPORT OMBXReplacementFile {
public:
    OMBXReplacementFile();
    // Discards what is not committed.
    ~OMBXReplacementFile();
    OMBXReplacementFile(const OMBXReplacementFile&) = delete;
    OMBXReplacementFile& operator=(const OMBXReplacementFile&) = delete;

    // Discards any open replacement, then creates the temporary file for
    // `target`. False when it cannot be created (no file named, no such
    // directory, no right to write there).
    bool open(const std::string& target);
    bool isOpen() const { return m_fd >= 0; }
    // Appends `len` bytes; false when they could not all be written.
    // REQUIRES: isOpen().
    bool write(const char* data, size_t len);
    // Flushes the bytes to disk, closes the file and renames it over the
    // target. False when any step fails; the temporary file is then removed
    // and the target left as it was. Either way the replacement is closed.
    bool commit();
    // Closes and removes the temporary file; the target is left as it was.
    // Nothing when nothing is open.
    void discard();

private:
    int m_fd = -1;
    std::string m_temporary;
    std::string m_target;
};
