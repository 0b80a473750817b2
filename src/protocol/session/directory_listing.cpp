/*
 * Packs directory records into nested byte-stream fields and rebuilds them from such fields. On
 * the way out a directory fills a stream with its name and lets each entry add its own field, then
 * wraps the whole. On the way in the constructors hand the nested fields to decode one by one, and
 * a directory builds each entry through the entry's own field constructor. Entries enter a list
 * through AppendCopy alone, so no two lists share one.
 */
#include "protocol/session/directory_listing.h"

#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "utilities/wire/byte_stream.h"

namespace {

// Feeds every nested field of `f` to `decode` when `f` is a plain nested
// list with the id; anything else is not opened.
template <class Decode>
void ReadNested(const KVATPField& f, unsigned short id, Decode decode)
{
    if (f.Id() == id)
        KVATPForEachNestedField(f, decode);
}

// Appends a new copy of `entry`; the list owns it.
void AppendCopy(KVTPtrSlist<KVATPDirectoryEntry>& list, const KVATPDirectoryEntry& entry)
{
    // The holder owns the copy until the list has taken the pointer, so a throw from append does
    // not leak it. Releasing before the append would lose that cover.
    KVTPtrHolder<KVATPDirectoryEntry> copy(new KVATPDirectoryEntry(entry));
    list.append(copy.get());
    copy.release();
}

}  // namespace

KVATPDirectoryEntry::KVATPDirectoryEntry() = default;

KVATPDirectoryEntry::KVATPDirectoryEntry(const char* name, unsigned int size, int32_t time, FileType_e type)
    : m_name(name != nullptr ? name : ""), m_size(size), m_time(time), m_fileType(type)
{
}

KVATPDirectoryEntry::KVATPDirectoryEntry(const KVATPField& f)
{
    ReadNested(f, DIRECTORY_ENTRY, [this](const KVATPField& n) { decode(n); });
}

KVATPDirectoryEntry::~KVATPDirectoryEntry() = default;

bool KVATPDirectoryEntry::decode(const KVATPField& f)
{
    switch (f.Id()) {
    case FILENAME: m_name = f.ValueStringSafe(); return true;
    case FILESIZE: m_size = f.ValueUInt32Safe(); return true;
    case FILETIME: m_time = f.ValueInt32Safe(); return true;
    // The number is not checked against the enumerators: a FILETYPE of 7 is kept as 7 and packed
    // again as 7.
    case FILETYPE: m_fileType = static_cast<FileType_e>(f.ValueUInt32Safe()); return true;
    default: return false;
    }
}

void KVATPDirectoryEntry::serialise(KVATUByteStream& s) const
{
    // The fields gather in a stream of their own, and `s` is touched by the last statement alone,
    // so a throw halfway leaves no partial entry in it.
    KVATUByteStream nested;
    KVATPField::String(FILENAME, m_name.c_str()) >> nested;
    KVATPField::UInt32(FILESIZE, m_size) >> nested;
    KVATPField::DateTime(FILETIME, static_cast<long>(m_time)) >> nested;
    KVATPField::UInt32(FILETYPE, static_cast<unsigned int>(m_fileType)) >> nested;
    KVATPField::DataBuffer(DIRECTORY_ENTRY, nested, KVATUField::NotCompressed) >> s;
}

KVATPDirectory::KVATPDirectory(const char* name) : m_name(name != nullptr ? name : "") {}

KVATPDirectory::KVATPDirectory(const KVATPField& f)
{
    ReadNested(f, DIRECTORY_LIST, [this](const KVATPField& n) { decode(n); });
}

KVATPDirectory::KVATPDirectory(const KVATPDirectory& other) : m_name(other.m_name) { copyEntries(other); }

KVATPDirectory& KVATPDirectory::operator=(const KVATPDirectory& other)
{
    // Without this test a self-assignment would destroy the very entries that copyEntries is about
    // to read.
    if (this != &other) {
        m_name = other.m_name;
        m_entries.clearAndDestroy();
        copyEntries(other);
    }
    return *this;
}

KVATPDirectory::~KVATPDirectory() = default;

void KVATPDirectory::copyEntries(const KVATPDirectory& other)
{
    for (const KVSListNode<KVATPDirectoryEntry*>* node = other.m_entries.head; node != nullptr; node = node->next)
        addDirectoryEntry(*node->value);
}

bool KVATPDirectory::decode(const KVATPField& f)
{
    switch (f.Id()) {
    case DIRECTORY_NAME: m_name = f.ValueStringSafe(); return true;
    // The temporary is decoded first and then copied into the list. An entry field with nothing
    // readable in it still appends an entry, with the default values.
    case KVATPDirectoryEntry::DIRECTORY_ENTRY: addDirectoryEntry(KVATPDirectoryEntry(f)); return true;
    default: return false;
    }
}

void KVATPDirectory::serialise(KVATUByteStream& s) const
{
    KVATUByteStream nested;
    KVATPField::String(DIRECTORY_NAME, m_name.c_str()) >> nested;
    for (const KVSListNode<KVATPDirectoryEntry*>* node = m_entries.head; node != nullptr; node = node->next)
        node->value->serialise(nested);
    KVATPField::DataBuffer(DIRECTORY_LIST, nested, KVATUField::NotCompressed) >> s;
}

void KVATPDirectory::addDirectoryEntry(const KVATPDirectoryEntry& entry) { AppendCopy(m_entries, entry); }

KVTPtrSlist<KVATPDirectoryEntry> KVATPDirectory::getListing() const
{
    // The caller gets separate copies, so changing or destroying the listing does not touch the
    // directory.
    KVTPtrSlist<KVATPDirectoryEntry> listing;
    for (const KVSListNode<KVATPDirectoryEntry*>* node = m_entries.head; node != nullptr; node = node->next)
        AppendCopy(listing, *node->value);
    return listing;
}
