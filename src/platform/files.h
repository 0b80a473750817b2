#pragma once
// Files, directories and the environment over POSIX: file status, access
// checks, directory creation and removal, the current directory, environment
// variables, and the path helpers of the logs and the profile reader.
//
// Every function may be called from any thread; none keeps state. Failures
// answer false (or an errno value) and never throw. An OMBXInputFile belongs
// to one thread at a time.

#include "platform/export.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// What the file system says about one path.
struct OMBXFileStatus {
    uint64_t size = 0;
    int64_t accessTime = 0;  // seconds since 1970
    int64_t modifyTime = 0;
    int64_t changeTime = 0;
    uint32_t mode = 0;  // permission bits and file type, as stat gives them
    uint64_t device = 0;
    bool isDirectory = false;
    bool isRegularFile = false;
};

// Reads the status of path (following links). Answers false, with errno
// set, when the path does not exist or cannot be examined.
OMBX_EXPORT bool OMBXGetFileStatus(const std::string& path, OMBXFileStatus& status);
// Whether path names an existing directory.
OMBX_EXPORT bool OMBXIsDirectory(const std::string& path);
// Whether path exists (file, directory or anything else).
OMBX_EXPORT bool OMBXPathExists(const std::string& path);
// Whether path itself exists, without following a link at its end: a link
// exists even when what it points to does not.
OMBX_EXPORT bool OMBXLinkExists(const std::string& path);
// The absolute form of path with every link, "." and ".." resolved; false
// (errno set) when a component does not exist or cannot be examined.
OMBX_EXPORT bool OMBXResolvePath(const std::string& path, std::string& resolved);

// Access rights asked of OMBXAccess; combine with |.
enum OMBXAccessMode { OMBX_ACCESS_EXISTS = 0, OMBX_ACCESS_EXECUTE = 1, OMBX_ACCESS_WRITE = 2, OMBX_ACCESS_READ = 4 };
// Whether the calling process has every right of mode on path.
OMBX_EXPORT bool OMBXAccess(const std::string& path, int mode);

// A file read in binary from its start, a chunk at a time, as the C library's
// streams read it: the end of the file and a read error are flagged by the
// read that meets them, so a read that takes exactly the last bytes does not
// flag the end yet. Closed by close or by the destructor.
class OMBX_EXPORT OMBXInputFile {
public:
    OMBXInputFile();
    ~OMBXInputFile();
    OMBXInputFile(const OMBXInputFile&) = delete;
    OMBXInputFile& operator=(const OMBXInputFile&) = delete;

    // Closes any open file, then opens path for reading; false when it
    // cannot be opened.
    bool open(const std::string& path);
    bool isOpen() const { return m_file != nullptr; }
    // The size that the open file's status gives; false when there is no
    // open file or its status cannot be read.
    bool size(uint64_t& bytes) const;
    // Reads up to len bytes into buffer and answers how many it read (0 when
    // nothing is open).
    size_t read(char* buffer, size_t len);
    // Whether a read has met the end of the file / failed.
    bool atEnd() const;
    bool failed() const;
    void close();

private:
    std::FILE* m_file = nullptr;
};

// A regular file held open for reading only to check what it is: opened
// without waiting (a FIFO or a device cannot block the caller) and closed on
// exec, then refused unless its status says regular file. reopenPath names
// the very file that was checked, so a reader that opens it by that name
// cannot be handed something else swapped in under the original name.
class OMBX_EXPORT OMBXRegularFile {
public:
    OMBXRegularFile();
    ~OMBXRegularFile();
    OMBXRegularFile(const OMBXRegularFile&) = delete;
    OMBXRegularFile& operator=(const OMBXRegularFile&) = delete;

    // Closes any open file, then opens path; false (nothing open) when it
    // cannot be opened or is not a regular file.
    bool open(const std::string& path);
    bool isOpen() const { return m_fd >= 0; }
    // A path that opens the checked file itself while this object holds it.
    // REQUIRES: isOpen().
    std::string reopenPath() const;
    void close();

private:
    int m_fd = -1;
};

// Directory and file operations: 0 on success, else the errno value.
OMBX_EXPORT int OMBXMakeDirectory(const std::string& path);
OMBX_EXPORT int OMBXRemoveDirectory(const std::string& path);
OMBX_EXPORT int OMBXRemoveFile(const std::string& path);
OMBX_EXPORT int OMBXChangeDirectory(const std::string& path);
// The current directory; answers false (errno set) when it cannot be read.
OMBX_EXPORT bool OMBXCurrentDirectory(std::string& path);

// The value of an environment variable; false when it is not set.
OMBX_EXPORT bool OMBXGetEnvironment(const char* name, std::string& value);

// dir + "/" + name; no separator is doubled when dir already ends in one,
// and an empty dir gives name alone.
OMBX_EXPORT std::string OMBXJoinPath(const std::string& dir, const std::string& name);
// Drops one trailing "\r" (a line of a file edited on Windows).
OMBX_EXPORT void OMBXDropTrailingCarriageReturn(std::string& line);
