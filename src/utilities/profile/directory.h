#pragma once
// KVATUDirectoryEntry, one file or directory with the status the system
// reports for it, and KVATUDirectory, the listing of one directory together
// with static helpers for access checks, directory creation, the current
// directory and file deletion.
//
// Entries and directory objects are used by one thread at a time. The static
// helpers may be called from any thread; createIfNotExists is serialised
// within the process, and chdir changes the current directory of every thread.

#include "platform/export.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <iosfwd>

class OMBX_EXPORT KVATUDirectoryEntry {
public:
    // Empty and invalid.
    KVATUDirectoryEntry();
    // Keeps both, then reads the status of directory/name (of name alone,
    // relative to the current directory, when directory is empty).
    KVATUDirectoryEntry(const KVATUString& directory, const KVATUString& name);
    // Splits at the last "/" or, without one, at the last backslash; a name
    // without either has an empty directory. Then reads the status.
    explicit KVATUDirectoryEntry(const KVATUString& fullName);
    KVATUDirectoryEntry(const KVATUDirectoryEntry& other) = default;
    KVATUDirectoryEntry& operator=(const KVATUDirectoryEntry& other) = default;
    virtual ~KVATUDirectoryEntry();

    // Reads the file status again. On failure valid becomes false and the
    // numbers keep their earlier values.
    void stat();
    virtual bool isValid() const;
    bool isDirectory() const;
    // Always false.
    bool isSoftLink() const;
    KVATUString getName() const;
    KVATUString getDirectory() const;
    // directory + "/" + name.
    KVATUString getFullName() const;
    static KVATUString getFullName(const KVATUString& directory, const KVATUString& name);
    // Whether the directories holding the two paths lie on the same device.
    static bool isSameDevice(const KVATUString& path1, const KVATUString& path2);
    // Nine labelled lines: directory, name, validity, size, the three times,
    // mode and device (both in hexadecimal).
    virtual void display(std::ostream& stream) const;

    // Read directly by the file-transfer handler. Zero until a status read succeeds.
    bool valid;
    uint32_t size;       // bytes; 0xFFFFFFFF for 4 GiB and more
    int32_t accessTime;  // seconds since 1970
    int32_t modifyTime;
    int32_t createTime;  // status change time
    uint32_t mode;       // low 16 bits of the file mode (0x4000 directory, 0x100/0x80/0x40 owner rwx)
    uint32_t device;
    KVATUString name;
    KVATUString directory;
};

class OMBX_EXPORT KVATUDirectory {
public:
    enum ES_ERR_CODE : int32_t {
        ES_OK = 0,
        ES_DIR_NOT_FOUND = 37,  // the directory to list does not exist
        ES_CREATE_FAILED = 40,  // the directory could not be created
        ES_INVALID_DIR = 41,    // not a directory, or another system error
        ES_NOT_FOUND = 42,      // the path does not exist
        ES_ACCESS_DENIED = 43   // a requested permission is missing
    };

    // Valid; nothing listed yet. The pattern is kept but not used.
    KVATUDirectory(const KVATUString& path, const KVATUString& pattern);
    // Copy the path, pattern, validity, exclude-list pointer and every entry.
    KVATUDirectory(const KVATUDirectory& other);
    KVATUDirectory& operator=(const KVATUDirectory& other);
    virtual ~KVATUDirectory();

    // Appends an entry for every name in the directory ("." and ".."
    // included), leaving out the names of the exclude list (each exclude
    // entry leaves out one name and is then removed from the list); the
    // exclude list is forgotten afterwards. 37 when the directory does not
    // exist, 41 when this object is not valid. Neither argument changes the
    // listing.
    ES_ERR_CODE read(int recursive);
    ES_ERR_CODE read(const KVATUString& name, int recursive);
    // Appends a copy of entry; answers 0.
    ES_ERR_CODE handleEntry(KVATUDirectoryEntry& entry, int);
    bool isValid() const;

    virtual KVATUString getDirName() const;
    virtual KVTValSlist<KVATUString>* getExcludeList();
    // REQUIRES: list outlives the next read (it is not owned).
    virtual void setExcludeList(KVTValSlist<KVATUString>* list);
    virtual void removeExcludeList();

    // Whether path is a directory the calling process may use as mode asks
    // (4 read, 2 write, 1 search; combined): 0, 42 missing, 41 not a
    // directory or unreadable status, 43 a right is missing.
    static ES_ERR_CODE access(const KVATUString& path, unsigned int mode);
    // Creates the directory when it is missing: 0 when it exists afterwards,
    // 40 when it could not be created. The mode is not used.
    static ES_ERR_CODE createIfNotExists(const KVATUString& path, unsigned int mode);
    // "." answers 0 at once; otherwise 0, 42 not found, 43 denied, 41 other.
    static ES_ERR_CODE chdir(const KVATUString& path);
    // The current directory; 41 when it cannot be read.
    static ES_ERR_CODE getcwd(KVATUString& path);
    // Deletes a file; false with a readable reason when it cannot.
    static bool deleteFile(const KVATUString& path, KVATUString& reason);
    // Whether the file status can be read.
    static bool fileExists(const KVATUString& path);

    // The entries found, in listing order; each read appends.
    KVTValSlist<KVATUDirectoryEntry> entries;

private:
    static ES_ERR_CODE create(const KVATUString& path, unsigned int mode);

    KVATUString m_pattern;
    bool m_valid;
    KVATUString m_path;
    KVTValSlist<KVATUString>* m_excludeList;
};
