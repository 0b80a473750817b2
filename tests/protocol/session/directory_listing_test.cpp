/*
 * Checks a directory listing and its entries as nested fields: one list field holds the name and
 * one nested field for each entry, and each entry holds name, size, time and type. The helpers
 * unpack that nesting from the raw stream, so the layout is checked apart from the class's own
 * decoding. Other tests cover fields that do not fit, the ownership of listings and copies, and a
 * listing too large to send.
 */
#include "protocol/session/directory_listing.h"

#include "protocol/core/protocol_field.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Entry = KVATPDirectoryEntry;
using Dir = KVATPDirectory;

// The one field packed into `s`.
KVATPField OnlyField(KVATUByteStream& s)
{
    // This records a failure but does not stop, so the first field is still read and returned.
    EXPECT_EQ(1u, s.GetNumFields());
    s.Start();
    KVATPField f;
    f << s;
    return f;
}

std::vector<BodyField> Nested(const KVATPField& f)
{
    return NestedFields(std::string(f.Data().stream.data, f.Data().stream.len), f.Data().stream.numFields);
}

// The i-th nested field of a byte-stream field.
KVATPField NestedField(const KVATPField& f, unsigned int i)
{
    // A nested stream does not carry its own field count in the bytes, so the count kept beside
    // them is passed in again.
    KVATUByteStream s(f.Data().stream.data, f.Data().stream.len, f.Data().stream.numFields);
    s.Start();
    KVATPField n;
    // Fields have no fixed size, so reaching index i means reading the ones before it: index 1
    // takes two reads. The caller must keep i below the field count.
    for (unsigned int k = 0; k <= i; ++k)
        n << s;
    return n;
}

// Holds an entry's values by copy, so they can be compared after the list they came from is gone.
struct EntryValues {
    std::string name;
    unsigned int size;
    int32_t time;
    Entry::FileType_e type;
};

std::vector<EntryValues> Values(const KVTPtrSlist<Entry>& l)
{
    std::vector<EntryValues> out;
    for (const auto* n = l.head; n != nullptr; n = n->next)
        out.push_back({n->value->getName(), n->value->getSize(), n->value->getCreationTime(), n->value->getFileType()});
    return out;
}

// Needed by EXPECT_EQ on vectors of these values; it stands in the namespace of the type, where
// the lookup from vector finds it.
bool operator==(const EntryValues& a, const EntryValues& b)
{
    return a.name == b.name && a.size == b.size && a.time == b.time && a.type == b.type;
}

// One file with real values and one directory with size and time 0, so both entry types and the
// zero case are covered.
Dir Logs()
{
    Dir d("logs");
    d.addDirectoryEntry(Entry("a.txt", 120, 1700000000, Entry::FILE_TYPE_FILE));
    d.addDirectoryEntry(Entry("sub", 0, 0, Entry::FILE_TYPE_DIRECTORY));
    return d;
}

}  // namespace

// Looks at the bytes first and decodes afterwards, since a writer and a reader with the same
// mistake would agree with each other.
TEST(KVATPDirectory, SerialisesItsWireFormAndReadsItBack)
{
    KVATUByteStream s;
    Logs().serialise(s);
    const KVATPField list = OnlyField(s);
    EXPECT_EQ(Dir::DIRECTORY_LIST, list.Id());
    EXPECT_EQ(KVATUField::ByteStream, list.TypeByte());

    const std::vector<BodyField> top = Nested(list);
    ASSERT_EQ(3u, top.size());
    EXPECT_EQ(Dir::DIRECTORY_NAME, top[0].id);
    EXPECT_EQ("logs", top[0].text);
    EXPECT_EQ(Entry::DIRECTORY_ENTRY, top[1].id);
    EXPECT_EQ(Entry::DIRECTORY_ENTRY, top[2].id);
    // Index 0 is the directory name, so the first entry, a.txt, is at index 1.
    const std::vector<BodyField> a = Nested(NestedField(list, 1));
    ASSERT_EQ(4u, a.size());
    EXPECT_EQ(Entry::FILENAME, a[0].id);
    EXPECT_EQ("a.txt", a[0].text);
    EXPECT_EQ(Entry::FILESIZE, a[1].id);
    EXPECT_EQ(120u, a[1].number);
    EXPECT_EQ(Entry::FILETIME, a[2].id);
    // The time goes out with a type of its own and not as a plain integer, so the type byte is
    // checked along with the number.
    EXPECT_EQ(KVATUField::DateTime, a[2].typeByte);
    EXPECT_EQ(1700000000u, a[2].number);
    EXPECT_EQ(Entry::FILETYPE, a[3].id);
    EXPECT_EQ(1u, a[3].number);

    const Dir back(list);
    EXPECT_EQ("logs", back.getName().std());
    const std::vector<EntryValues> expected = {{"a.txt", 120, 1700000000, Entry::FILE_TYPE_FILE},
                                               {"sub", 0, 0, Entry::FILE_TYPE_DIRECTORY}};
    EXPECT_EQ(expected, Values(back.getListing()));
}

TEST(KVATPDirectory, EmptyListingHoldsOnlyTheName)
{
    KVATUByteStream s;
    Dir("empty").serialise(s);
    const std::vector<BodyField> top = Nested(OnlyField(s));
    ASSERT_EQ(1u, top.size());
    EXPECT_EQ(Dir::DIRECTORY_NAME, top[0].id);
}

// A record is filled only if both id and type fit; otherwise it stays empty and no error is
// raised.
TEST(KVATPDirectory, FieldOfAnotherIdOrTypeGivesAnEmptyRecord)
{
    // Right id, wrong type; the entry below gets the opposite, a nested stream under the id of a
    // list.
    const KVATPField wrongType = KVATPField::Buffer(Dir::DIRECTORY_LIST, "abc", 3, false);
    const Dir d(wrongType);
    EXPECT_EQ("", d.getName().std());
    EXPECT_EQ(0u, d.getListing().count);

    KVATUByteStream nested;
    KVATPField::String(Entry::FILENAME, "x") >> nested;
    const KVATPField otherId = KVATPField::DataBuffer(Dir::DIRECTORY_LIST, nested, KVATUField::NotCompressed);
    const Entry e(otherId);
    EXPECT_STREQ("", e.getName());
    EXPECT_EQ(0u, e.getSize());
    EXPECT_EQ(Entry::FILE_TYPE_NONE, e.getFileType());

    // A compressed list is not opened as if it were plain.
    KVATUByteStream big;
    // Fifty equal texts give the compression something to gain, and the assertion below makes sure
    // that it took place.
    for (int i = 0; i < 50; ++i)
        KVATPField::String(Dir::DIRECTORY_NAME, "same name again and again") >> big;
    KVATPField compressed = KVATPField::DataBuffer(Dir::DIRECTORY_LIST, big, KVATUField::CompressOnBuild);
    ASSERT_TRUE(compressed.IsCompressed());
    EXPECT_EQ("", Dir(compressed).getName().std());
}

// Nested fields are recognised by id and not by position, so unknown ones may stand between them
// and the name may follow the entries.
TEST(KVATPDirectory, UnknownNestedFieldsAreSkippedAndNameMayComeLast)
{
    KVATUByteStream entry;
    KVATPField::String(Entry::FILENAME, "f") >> entry;
    KVATPField::UInt32(0xFF99, 5u) >> entry;
    KVATPField::UInt32(Entry::FILESIZE, 9u) >> entry;
    KVATUByteStream list;
    KVATPField::DataBuffer(Entry::DIRECTORY_ENTRY, entry, KVATUField::NotCompressed) >> list;
    KVATPField::String(0xFF98, "ignored") >> list;
    KVATPField::String(Dir::DIRECTORY_NAME, "late") >> list;
    const Dir d(KVATPField::DataBuffer(Dir::DIRECTORY_LIST, list, KVATUField::NotCompressed));
    EXPECT_EQ("late", d.getName().std());
    // The entry was sent without time and type, which keep their defaults of 0 and FILE_TYPE_NONE.
    const std::vector<EntryValues> expected = {{"f", 9, 0, Entry::FILE_TYPE_NONE}};
    EXPECT_EQ(expected, Values(d.getListing()));

    Entry e;
    // Called directly, decode reports a foreign id by returning false and leaves the entry as it
    // was.
    EXPECT_FALSE(e.decode(KVATPField::String(Dir::DIRECTORY_NAME, "x")));
    EXPECT_STREQ("", e.getName());
}

TEST(KVATPDirectory, NullNamesAreEmpty)
{
    const Entry e(nullptr, 1, 2, Entry::FILE_TYPE_FILE);
    EXPECT_STREQ("", e.getName());
    KVATUByteStream s;
    e.serialise(s);
    const std::vector<BodyField> fields = Nested(OnlyField(s));
    // A null name still produces its field, with an empty text, so an entry has four fields in
    // either case.
    ASSERT_EQ(4u, fields.size());
    EXPECT_EQ(Entry::FILENAME, fields[0].id);
    EXPECT_EQ(KVATUField::String, fields[0].typeByte);
    EXPECT_EQ("", fields[0].text);
    // The cast selects the constructor that takes a C string.
    EXPECT_EQ("", Dir(static_cast<const char*>(nullptr)).getName().std());
}

// Listings and copies must own their entries, so neither a later change nor the end of the source
// may reach them.
TEST(KVATPDirectory, ListingAndCopiesAreIndependent)
{
    // Created on the heap so that it can be destroyed before the copies are read.
    auto* d = new Dir(Logs());
    KVTPtrSlist<Entry> listing = d->getListing();
    ASSERT_EQ(2u, listing.count);
    // Two calls return different entry objects, so a caller never holds a pointer into the
    // directory itself.
    EXPECT_NE(d->getListing().head->value, listing.head->value);
    d->addDirectoryEntry(Entry("later", 1, 1, Entry::FILE_TYPE_FILE));
    EXPECT_EQ(2u, listing.count);

    // Copied after the third entry was added, hence 3 below, while the earlier listing stays at 2.
    Dir copy(*d);
    Dir assigned("x");
    assigned = *d;
    {
        auto& self = assigned;
        // Source and target are the same object here, so the assignment must not free its entries
        // before it has copied them.
        assigned = self;  // self-assignment leaves it unchanged
    }
    delete d;
    // Reads through the listing after its directory is gone; shared entries would be dangling by
    // now.
    EXPECT_STREQ("a.txt", listing.head->value->getName());
    EXPECT_EQ(3u, copy.getListing().count);
    EXPECT_EQ(3u, assigned.getListing().count);
    EXPECT_EQ("logs", assigned.getName().std());
}

// A listing too large for one nested stream fails in the field layer and
// leaves the target stream as it was.
TEST(KVATPDirectory, OversizedListingThrowsAndLeavesTheStreamUnchanged)
{
    Dir d("big");
    const std::string name(40, 'n');
    // The names alone come to 2000 * 40 = 80000 bytes, more than the 65535 a 16-bit stream size
    // can hold.
    for (int i = 0; i < 2000; ++i)
        d.addDirectoryEntry(Entry(name.c_str(), 1, 1, Entry::FILE_TYPE_FILE));
    KVATUByteStream s;
    // Puts one field in first, so that an unchanged stream can be told from one that was emptied
    // after the failure.
    KVATPField::UInt32(0xFF05, 1u) >> s;
    const unsigned short size = s.GetStreamSize();
    const KVThrown e = ErrorOf([&] { d.serialise(s); });
    EXPECT_TRUE(e.thrown) << "no exception";
    // The error of the field layer comes through with its own code and is not replaced by one of
    // the directory.
    EXPECT_EQ(10004, e.code);
    EXPECT_EQ(size, s.GetStreamSize());
    EXPECT_EQ(1u, s.GetNumFields());
}
