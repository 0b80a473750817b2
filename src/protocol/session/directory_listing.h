#pragma once
// KVATPDirectoryEntry and KVATPDirectory: the records of a directory listing
// that a file-transfer message carries. A directory packs itself into one
// DIRECTORY_LIST field and is rebuilt from one:
//
//   DIRECTORY_LIST { DIRECTORY_NAME, DIRECTORY_ENTRY { FILENAME, FILESIZE,
//                    FILETIME, FILETYPE }, ... }
//
// Both are plain values that own what they hold (a directory owns its
// entries; copies are deep). They hold no lock: one thread at a time.

#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class KVATPField;
class KVATUByteStream;

class OMBX_EXPORT KVATPDirectoryEntry : public KVATPFieldIds {
public:
    enum FileType_e : uint32_t { FILE_TYPE_NONE = 0, FILE_TYPE_FILE = 1, FILE_TYPE_DIRECTORY = 2 };

    // Empty name, size 0, time 0, type 0.
    KVATPDirectoryEntry();
    // `time` is in seconds since 1970 (32 bits, as on the wire); a null name
    // gives an empty name.
    KVATPDirectoryEntry(const char* name, unsigned int size, int32_t time, FileType_e type);
    // The defaults, then the nested fields of a DIRECTORY_ENTRY byte-stream
    // field; any other field leaves the defaults.
    explicit KVATPDirectoryEntry(const KVATPField& f);
    KVATPDirectoryEntry(const KVATPDirectoryEntry& other) = default;
    KVATPDirectoryEntry& operator=(const KVATPDirectoryEntry& other) = default;
    virtual ~KVATPDirectoryEntry();

    // FILENAME, FILESIZE, FILETIME or FILETYPE into its member: true; any
    // other field changes nothing and answers false.
    bool decode(const KVATPField& f);
    // Packs one DIRECTORY_ENTRY field into `s`. A field that does not fit
    // throws KVATUException 10004 and leaves `s` unchanged.
    void serialise(KVATUByteStream& s) const;

    const char* getName() const { return m_name.c_str(); }
    unsigned int getSize() const { return m_size; }
    int32_t getCreationTime() const { return m_time; }
    FileType_e getFileType() const { return m_fileType; }

private:
    KVATUString m_name;
    uint32_t m_size = 0;
    int32_t m_time = 0;
    FileType_e m_fileType = FILE_TYPE_NONE;
};

class OMBX_EXPORT KVATPDirectory : public KVATPFieldIds {
public:
    // No entries; a null name gives an empty name.
    explicit KVATPDirectory(const char* name);
    // The nested fields of a DIRECTORY_LIST byte-stream field, in order; any
    // other field gives an empty, unnamed directory.
    explicit KVATPDirectory(const KVATPField& f);
    // Deep: the copy owns copies of the entries.
    KVATPDirectory(const KVATPDirectory& other);
    KVATPDirectory& operator=(const KVATPDirectory& other);
    // Deletes every entry.
    virtual ~KVATPDirectory();

    // DIRECTORY_NAME sets the name, DIRECTORY_ENTRY appends a new entry built
    // from it: true; any other field changes nothing and answers false.
    bool decode(const KVATPField& f);
    // Packs one DIRECTORY_LIST field into `s`. A listing too large for one
    // nested stream throws KVATUException 10004 and leaves `s` unchanged.
    void serialise(KVATUByteStream& s) const;

    // Appends a copy of `entry`.
    void addDirectoryEntry(const KVATPDirectoryEntry& entry);
    // A new list of copies of the entries, in order, owned by the caller.
    KVTPtrSlist<KVATPDirectoryEntry> getListing() const;
    const KVATUString& getName() const { return m_name; }

private:
    void copyEntries(const KVATPDirectory& other);

    KVATUString m_name;
    KVTPtrSlist<KVATPDirectoryEntry> m_entries;
};
