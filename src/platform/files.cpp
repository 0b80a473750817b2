/*
 * Thin wrappers turn POSIX results into a bool or an errno value, copying what the system returns
 * into the caller's strings and structs. The directory and existence tests share one status
 * lookup, which follows links; the link test alone does not. Two classes each own one open handle,
 * with a sentinel for closed: opening releases the previous handle first, and the destructor
 * closes the last one.
 */
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OMBXGetFileStatus(const std::string& path, OMBXFileStatus& status)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    status.size = static_cast<uint64_t>(st.st_size);
    status.accessTime = static_cast<int64_t>(st.st_atime);
    status.modifyTime = static_cast<int64_t>(st.st_mtime);
    status.changeTime = static_cast<int64_t>(st.st_ctime);
    status.mode = static_cast<uint32_t>(st.st_mode);
    status.device = static_cast<uint64_t>(st.st_dev);
    status.isDirectory = S_ISDIR(st.st_mode);
    status.isRegularFile = S_ISREG(st.st_mode);
    return true;
}

bool OMBXIsDirectory(const std::string& path)
{
    OMBXFileStatus status;
    return OMBXGetFileStatus(path, status) && status.isDirectory;
}

bool OMBXPathExists(const std::string& path)
{
    OMBXFileStatus status;
    return OMBXGetFileStatus(path, status);
}

bool OMBXLinkExists(const std::string& path)
{
    // lstat examines the link itself, so a dangling link is found here although OMBXPathExists
    // answers false for it.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool OMBXResolvePath(const std::string& path, std::string& resolved)
{
    // Given a null buffer, realpath allocates one of the needed size, which must be freed after
    // the copy.
    char* full = ::realpath(path.c_str(), nullptr);
    if (full == nullptr)
        return false;
    resolved = full;
    std::free(full);
    return true;
}

OMBXRegularFile::OMBXRegularFile() = default;

OMBXRegularFile::~OMBXRegularFile() { close(); }

bool OMBXRegularFile::open(const std::string& path)
{
    close();
    // O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling terminal
    // before the type check refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // The check uses the open descriptor rather than the path, so the file examined is the one
    // held.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

// For descriptor 5 this gives "/proc/self/fd/5". The name has meaning only inside this process,
// and once the descriptor is closed its number may be reused for another file.
std::string OMBXRegularFile::reopenPath() const { return "/proc/self/fd/" + std::to_string(m_fd); }

void OMBXRegularFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Resetting makes a repeated close harmless; otherwise it could close an unrelated file that
    // had received the same number.
    m_fd = -1;
}

bool OMBXAccess(const std::string& path, int mode)
{
    // F_OK is zero, so asking for no rights tests existence alone, and read with write becomes
    // R_OK | W_OK. access judges by the real user and group ids, not the effective ones.
    int flags = F_OK;
    if (mode & OMBX_ACCESS_READ)
        flags |= R_OK;
    if (mode & OMBX_ACCESS_WRITE)
        flags |= W_OK;
    if (mode & OMBX_ACCESS_EXECUTE)
        flags |= X_OK;
    return ::access(path.c_str(), flags) == 0;
}

OMBXInputFile::OMBXInputFile() = default;

OMBXInputFile::~OMBXInputFile() { close(); }

bool OMBXInputFile::open(const std::string& path)
{
    close();
    m_file = std::fopen(path.c_str(), "rbe");  // close-on-exec: no child inherits it
    return m_file != nullptr;
}

bool OMBXInputFile::size(uint64_t& bytes) const
{
    struct stat st {};
    if (m_file == nullptr || ::fstat(::fileno(m_file), &st) != 0)
        return false;
    bytes = static_cast<uint64_t>(st.st_size);
    return true;
}

// A count below len can mean the end or an error; atEnd and failed tell them apart.
size_t OMBXInputFile::read(char* buffer, size_t len)
{
    return m_file != nullptr ? std::fread(buffer, 1, len, m_file) : 0;
}

bool OMBXInputFile::atEnd() const { return m_file != nullptr && std::feof(m_file) != 0; }

bool OMBXInputFile::failed() const { return m_file != nullptr && std::ferror(m_file) != 0; }

void OMBXInputFile::close()
{
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
}

// The umask trims 0777: with 022 the directory gets 0755. An existing path answers EEXIST, even if
// it is a directory.
int OMBXMakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int OMBXRemoveDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

int OMBXRemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int OMBXChangeDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

bool OMBXCurrentDirectory(std::string& path)
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return false;
    path = buffer;
    return true;
}

bool OMBXGetEnvironment(const char* name, std::string& value)
{
    if (name == nullptr)
        return false;
    const char* found = std::getenv(name);
    if (found == nullptr)
        return false;
    // A variable set to nothing still answers true, with an empty value.
    value = found;
    return true;
}

std::string OMBXJoinPath(const std::string& dir, const std::string& name)
{
    // Without this case, an empty directory and "a.log" would give "/a.log", a file in the root
    // directory.
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

void OMBXDropTrailingCarriageReturn(std::string& line)
{
    // Only one is removed: "a\r\r" becomes "a\r", and an empty line is left alone.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}
