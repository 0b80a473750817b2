#include "platform/directory.h"

#include "platform/entropy.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

int OMBXListDirectory(const std::string& path, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return errno;
    int result = 0;
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            result = errno;
            break;
        }
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return result;
}

namespace {

// Writes every byte, retrying after interruptions and short writes.
bool writeAll(int fd, const char* data, size_t left)
{
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The file a path finally names: symbolic links resolved, so that the
// temporary file lands beside the real file and the rename replaces it
// rather than the link. The path itself when it cannot be resolved.
std::string resolvedTarget(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string target(real);
    std::free(real);
    return target;
}

// Six letters or digits that differ from call to call and from process to
// process.
std::string uniqueSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<uint64_t> counter{0};
    uint64_t x = OMBXEntropySeed() + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull;
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += letters[x % (sizeof letters - 1)];
        x /= sizeof letters - 1;
    }
    return suffix;
}

}  // namespace

OMBXReplacementFile::OMBXReplacementFile() = default;

OMBXReplacementFile::~OMBXReplacementFile() { discard(); }

bool OMBXReplacementFile::open(const std::string& target)
{
    discard();
    m_target = resolvedTarget(target);
    const std::string::size_type slash = m_target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string("./") : m_target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    if (base.empty())
        return false;  // no file named
    // Created exclusively with mode 0666, so that the umask applies as it
    // would to the file itself; a name already taken is tried again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = directory + "." + base + "." + uniqueSuffix();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool OMBXReplacementFile::write(const char* data, size_t len) { return m_fd >= 0 && writeAll(m_fd, data, len); }

bool OMBXReplacementFile::commit()
{
    if (m_fd < 0)
        return false;
    struct stat st {};
    bool ok = true;
    if (::stat(m_target.c_str(), &st) == 0)
        ok = ::fchmod(m_fd, st.st_mode & 07777) == 0;
    if (ok)
        ok = ::fsync(m_fd) == 0;
    if (::close(m_fd) != 0)
        ok = false;
    m_fd = -1;
    if (ok)
        ok = ::rename(m_temporary.c_str(), m_target.c_str()) == 0;
    if (!ok)
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return ok;
}

void OMBXReplacementFile::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

OMBXReplaceResult OMBXReplaceFile(const std::string& path, const std::string& contents)
{
    OMBXReplacementFile file;
    if (!file.open(path))
        return OMBX_REPLACE_NO_TEMPORARY;
    if (!file.write(contents.data(), contents.size()) || !file.commit())
        return OMBX_REPLACE_FAILED;
    return OMBX_REPLACE_DONE;
}
