/*
 * Looks up the status of file system entries, lists directories and wraps the basic directory
 * operations, turning platform results into ES_ERR_CODE values. KVATUDirectory::read lists the
 * names, drops the excluded ones and builds a KVATUDirectoryEntry from each remaining name; that
 * constructor runs stat, and handleEntry appends the result to entries. An entry is therefore a
 * snapshot and does not follow later changes on disk. The static operations need no directory
 * object, and createIfNotExists holds a process-wide lock while it works.
 */
#include "utilities/profile/directory.h"

#include "platform/directory.h"
#include "platform/files.h"
#include "utilities/concurrency/locks.h"
#include "utilities/logs/topic_log.h"
#include "utilities/text/time_value.h"

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Times outside 32 bits stop at the limit instead of wrapping: 2147483648, a moment in January
// 2038, becomes 2147483647, where a plain cast would give a date in 1901.
int32_t clampSeconds(int64_t seconds)
{
    if (seconds > INT32_MAX)
        return INT32_MAX;
    if (seconds < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(seconds);
}

void warn(const KVATUString& text)
{
    if (KVTopicLog::TopicAllowed(WARNING_TOPIC)) {
        KVMutexLockGuard guard(KVTopicLog::GetLock());
        KVTopicLog::Log(WARNING_TOPIC) << text << std::endl;
    }
}

// Serialises directory creation within the process; built on first use so
// that it exists whenever it is needed.
KVMutexLock& creationLock()
{
    static KVMutexLock lock;
    return lock;
}

struct DeleteReason {
    int error;
    const char* text;
};

// Searched from the top by the error number that the removal returned; a number not listed here
// gets the general text set in deleteFile.
const DeleteReason kDeleteReasons[] = {
    {EPERM, "The named file is a directory and the effective user of the calling process is not super-user"},
    // Linux answers EISDIR where the reason is the one of EPERM.
    {EISDIR, "The named file is a directory and the effective user of the calling process is not super-user"},
    {ENOENT, "The named file does not exist or is a null pathname."},
    {EINTR, "A signal was caught during the execution of the unlink() function."},
    {EACCES, "Permission is denied"},
    {EFAULT, "The path argument points to an illegal address"},
    {EBUSY, "The entry to be unlinked is the mount point for a mounted file system"},
    {ENOTDIR, "A component of the path prefix is not a directory"},
    {EROFS, "The directory entry to be unlinked is part of a read-only file system"},
    {ENAMETOOLONG,
     "Pathname resolution of a symbolic link produced an intermediate result whose length exceeds PATH_MAX"},
};

}  // namespace

KVATUDirectoryEntry::KVATUDirectoryEntry()
    : valid(false), size(0), accessTime(0), modifyTime(0), createTime(0), mode(0), device(0)
{
}

// Delegating first zeroes the numbers, so an entry whose lookup fails still has defined values,
// with device 0.
KVATUDirectoryEntry::KVATUDirectoryEntry(const KVATUString& directoryName, const KVATUString& entryName)
    : KVATUDirectoryEntry()
{
    directory = directoryName;
    name = entryName;
    stat();
}

KVATUDirectoryEntry::KVATUDirectoryEntry(const KVATUString& fullName) : KVATUDirectoryEntry()
{
    // The last slash splits the name, and a backslash counts only when there is no slash at all:
    // "logs/a.txt" gives "logs" and "a.txt", while "a/b\c" gives "a" and "b\c".
    unsigned int split = fullName.last('/');
    if (split == KVATUString::NPOS)
        split = fullName.last('\\');
    if (split == KVATUString::NPOS) {
        name = fullName;
    } else {
        directory = fullName.subString(0u, split);
        name = fullName.subString(split + 1, fullName.length());
    }
    stat();
}

KVATUDirectoryEntry::~KVATUDirectoryEntry() = default;

void KVATUDirectoryEntry::stat()
{
    // A bare name is looked up where the caller is, not in the root directory.
    std::string path = directory.empty() ? name.std() : directory.std() + "/" + name.std();
    OMBXFileStatus status;
    if (!OMBXGetFileStatus(path, status)) {
        // Only the flag changes; the numbers keep what they held before, so they mean something
        // only while valid is true.
        valid = false;
        return;
    }
    valid = true;
    // A file of 5 GB is reported as 4294967295 bytes, the largest size the field can hold.
    size = status.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(status.size);
    accessTime = clampSeconds(status.accessTime);
    modifyTime = clampSeconds(status.modifyTime);
    createTime = clampSeconds(status.changeTime);
    mode = status.mode & 0xFFFFu;
    device = static_cast<uint32_t>(status.device);
}

bool KVATUDirectoryEntry::isValid() const { return valid; }

bool KVATUDirectoryEntry::isDirectory() const { return valid && (mode & 0x4000u) != 0; }

bool KVATUDirectoryEntry::isSoftLink() const { return false; }

KVATUString KVATUDirectoryEntry::getName() const { return name; }

KVATUString KVATUDirectoryEntry::getDirectory() const { return directory; }

KVATUString KVATUDirectoryEntry::getFullName() const { return getFullName(directory, name); }

KVATUString KVATUDirectoryEntry::getFullName(const KVATUString& directoryName, const KVATUString& entryName)
{
    return directoryName + "/" + entryName;
}

// Compares the devices of the directories that contain the two paths, so the files themselves need
// not exist yet. For "data/x.log" the text becomes "./data/x.log", is cut at the last slash, and
// "./data" is looked up.
bool KVATUDirectoryEntry::isSameDevice(const KVATUString& path1, const KVATUString& path2)
{
    auto deviceOf = [](const KVATUString& path) -> uint32_t {
        KVATUString text = path.strip(KVATUString::both, ' ');
        if ((text[0u] != '/' && text[0u] != '.') || (text[0u] == '.' && text[1u] == '.'))
            text.prepend("./");
        unsigned int slash = text.last('/');
        if (slash == KVATUString::NPOS) {
            // Reached by a text such as ".", which gets no prefix and has no slash; the text
            // itself is then looked up.
            warn("Invalid DIR " + text);
            return KVATUDirectoryEntry(text, KVATUString()).device;
        }
        // The name "/" matters for a path directly under the root: "/x" leaves an empty directory
        // part, and the lookup then goes to "/" itself.
        KVATUDirectoryEntry entry(text.subString(0u, slash), KVATUString("/"));
        return entry.valid ? entry.device : 0;
    };
    return deviceOf(path1) == deviceOf(path2);
}

void KVATUDirectoryEntry::display(std::ostream& stream) const
{
    auto asDate = [](int32_t seconds) {
        return KVATUTime(seconds).AsString(KVATUTime::dateAndTime, KVATUTime::local, false);
    };
    stream << "Directory   : " << directory << std::endl;
    stream << "Name        : " << name << std::endl;
    stream << "Valid       : " << (valid ? 1 : 0) << std::endl;
    stream << "Size(Bytes) : " << size << std::endl;
    stream << "Create Time : " << asDate(createTime) << std::endl;
    stream << "Modify Time : " << asDate(modifyTime) << std::endl;
    stream << "Access Time : " << asDate(accessTime) << std::endl;
    stream << "Mode        : " << std::hex << mode << std::endl;
    stream << "Device      : " << device << std::endl;
    // std::hex stays in force up to here, so the device number is printed in hexadecimal like the
    // mode; the caller gets the stream back in decimal.
    stream << std::dec;
}

// Nothing is looked up here: a path that does not exist still makes a valid object, and the error
// shows only when read is called.
KVATUDirectory::KVATUDirectory(const KVATUString& path, const KVATUString& pattern)
    : m_pattern(pattern), m_valid(true), m_path(path), m_excludeList(nullptr)
{
}

// The exclude list is shared, not copied: both objects point to the caller's list, which this
// class never deletes, and a read through either one removes names from it.
KVATUDirectory::KVATUDirectory(const KVATUDirectory& other)
    : entries(other.entries), m_pattern(other.m_pattern), m_valid(other.m_valid), m_path(other.m_path),
      m_excludeList(other.m_excludeList)
{
}

KVATUDirectory& KVATUDirectory::operator=(const KVATUDirectory& other)
{
    if (this != &other) {
        m_path = other.m_path;
        m_pattern = other.m_pattern;
        m_valid = other.m_valid;
        m_excludeList = other.m_excludeList;
        entries = other.entries;
    }
    return *this;
}

KVATUDirectory::~KVATUDirectory() = default;

KVATUDirectory::ES_ERR_CODE KVATUDirectory::read(int recursive) { return read(KVATUString(), recursive); }

// Entries are appended, so a second read of the same object adds to the earlier results instead of
// replacing them.
KVATUDirectory::ES_ERR_CODE KVATUDirectory::read(const KVATUString&, int)
{
    if (!m_valid) {
        warn("Invalid directory specified");
        return ES_INVALID_DIR;
    }
    if (!OMBXPathExists(m_path.std())) {
        // Saved at once, since building the warning text may itself change errno.
        int error = errno;
        warn("Directory: " + m_path + " errno: " + KVATUString::asString(error, "%d"));
        return ES_DIR_NOT_FOUND;
    }
    std::vector<std::string> names;
    OMBXListDirectory(m_path.std(), names);  // a directory that cannot be searched lists nothing
    for (const std::string& found : names) {
        if (found.empty())
            continue;
        KVATUString entryName(found);
        bool excluded = false;
        if (m_excludeList != nullptr) {
            KVSListIterator<KVATUString> it(*m_excludeList);
            while (it()) {
                if (it.key() == entryName) {
                    // Each match uses up one list element: with "a" and "b" excluded and "a" and
                    // "c" on disk, entries receives "c" and the caller's list keeps "b". The loop
                    // ends right after the removal, so a duplicate in the list stays there.
                    it.remove();
                    excluded = true;
                    break;
                }
            }
        }
        if (excluded)
            continue;
        // A file that vanishes between the listing and this lookup is still appended, with valid
        // false.
        KVATUDirectoryEntry entry(m_path, entryName);
        handleEntry(entry, 0);
    }
    // An exclude list serves one completed read and must be set again for the next; the early
    // error returns leave it in place.
    removeExcludeList();
    return ES_OK;
}

KVATUDirectory::ES_ERR_CODE KVATUDirectory::handleEntry(KVATUDirectoryEntry& entry, int)
{
    entries.append(entry);
    return ES_OK;
}

bool KVATUDirectory::isValid() const { return m_valid; }

KVATUString KVATUDirectory::getDirName() const { return m_path; }

KVTValSlist<KVATUString>* KVATUDirectory::getExcludeList() { return m_excludeList; }

void KVATUDirectory::setExcludeList(KVTValSlist<KVATUString>* list) { m_excludeList = list; }

void KVATUDirectory::removeExcludeList() { m_excludeList = nullptr; }

// The lowest three bits of mode choose the rights to test: 6 asks for reading and writing, and 0
// only checks that the path is an existing directory. The first right refused ends the test.
KVATUDirectory::ES_ERR_CODE KVATUDirectory::access(const KVATUString& path, unsigned int mode)
{
    OMBXFileStatus status;
    if (!OMBXGetFileStatus(path.std(), status))
        return errno == ENOENT ? ES_NOT_FOUND : ES_INVALID_DIR;
    if (!status.isDirectory)
        return ES_INVALID_DIR;
    // Asked of the system for the calling process, not read from the owner's bits.
    static const struct {
        unsigned int bit;
        int right;
    } rights[] = {{4, OMBX_ACCESS_READ}, {2, OMBX_ACCESS_WRITE}, {1, OMBX_ACCESS_EXECUTE}};
    for (const auto& r : rights) {
        if ((mode & r.bit) != 0 && !OMBXAccess(path.std(), r.right))
            return ES_ACCESS_DENIED;
    }
    return ES_OK;
}

KVATUDirectory::ES_ERR_CODE KVATUDirectory::createIfNotExists(const KVATUString& path, unsigned int mode)
{
    // Covers the test and the creation together, so that of two threads asking for the same path
    // the second finds the directory made. Other processes are not held off, hence the second test
    // after a failed creation.
    KVMutexLockGuard guard(creationLock());
    if (OMBXIsDirectory(path.std()))
        return ES_OK;
    if (create(path, mode) == ES_OK || OMBXIsDirectory(path.std()))  // another process may have made it
        return ES_OK;
    return ES_CREATE_FAILED;
}

KVATUDirectory::ES_ERR_CODE KVATUDirectory::create(const KVATUString& path, unsigned int)
{
    return OMBXMakeDirectory(path.std()) == 0 ? ES_OK : ES_CREATE_FAILED;
}

KVATUDirectory::ES_ERR_CODE KVATUDirectory::chdir(const KVATUString& path)
{
    if (path == ".")
        return ES_OK;
    // The working directory belongs to the whole process, so a change here also moves the relative
    // paths of other threads.
    switch (OMBXChangeDirectory(path.std())) {
    case 0: return ES_OK;
    case ENOENT: return ES_NOT_FOUND;
    case EACCES: return ES_ACCESS_DENIED;
    default: return ES_INVALID_DIR;
    }
}

KVATUDirectory::ES_ERR_CODE KVATUDirectory::getcwd(KVATUString& path)
{
    std::string current;
    if (!OMBXCurrentDirectory(current))
        return ES_INVALID_DIR;
    // Assigned only on success; after a failure the caller's text is unchanged.
    path = KVATUString(current);
    return ES_OK;
}

bool KVATUDirectory::deleteFile(const KVATUString& path, KVATUString& reason)
{
    int error = OMBXRemoveFile(path.std());
    if (error == 0)
        return true;
    // Set before the search as the fallback. On success the function has already returned, and
    // reason keeps whatever the caller had in it.
    reason = "Unknown error number";
    for (const DeleteReason& r : kDeleteReasons) {
        if (r.error == error) {
            reason = r.text;
            break;
        }
    }
    return false;
}

bool KVATUDirectory::fileExists(const KVATUString& path) { return OMBXPathExists(path.std()); }
