/*
 * Tests the file transfer message, type 40, from building a message to reading it back. A message
 * is made by the constructor, gets more fields through its setters and Add methods, and is then
 * inspected field by field or sent through a round trip and read with the getters. Other cases
 * hand-build bodies with odd or damaged content and check what the getters make of them. The small
 * helpers before the tests turn listings, texts and chunks into plain strings and vectors, so that
 * results compare by value. The getters decode what the body holds at that time, so the order of
 * appends and reads matters in several cases.
 */
#include "protocol/session/file_transfer_message.h"

#include "protocol/core/protocol_registry.h"
#include "support/error_test_support.h"
#include "support/message_test_support.h"
#include "support/nested_list_field.h"
#include "support/round_trip_support.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using FTM = KVATPFileTransferMessage;

// A received message of the class holding a copy of `sent`'s body.
using ReceivedFTM = Received<FTM>;

// The listing shared by several tests: one file, then one directory. The order of the two entries
// counts, because the tests compare the names as the sequence a.txt, sub.
KVATPDirectory Logs()
{
    KVATPDirectory d("logs");
    d.addDirectoryEntry(KVATPDirectoryEntry("a.txt", 120, 1136073600, KVATPDirectoryEntry::FILE_TYPE_FILE));
    d.addDirectoryEntry(KVATPDirectoryEntry("sub", 0, 0, KVATPDirectoryEntry::FILE_TYPE_DIRECTORY));
    return d;
}

std::vector<std::string> EntryNames(const KVATPDirectory& d)
{
    std::vector<std::string> names;
    // The walk follows next from head until null, so the names come out in listing order and an
    // empty listing gives an empty vector. Each node must hold an entry, as value is dereferenced
    // unchecked.
    KVTPtrSlist<KVATPDirectoryEntry> listing = d.getListing();
    for (const auto* n = listing.head; n != nullptr; n = n->next)
        names.push_back(n->value->getName());
    return names;
}

// Makes a possibly null text comparable. Building a std::string from null is undefined, and
// comparing two char pointers with EXPECT_EQ would compare addresses instead of characters.
std::string Str(const char* s) { return s ? s : "<null>"; }

// The chunk a message holds, as bytes ("<null>" for none).
std::string Chunk(const FTM& m)
{
    const char* data = m.GetFileData();
    // The size is joined to the null marker, so the expected "<null>:0" checks two things at once:
    // there is no data pointer and the size is 0. A null pointer with a size left at 5 would read
    // "<null>:5" and fail.
    if (data == nullptr)
        return "<null>:" + std::to_string(m.GetFileDataSize());
    // The length is passed explicitly because a chunk is binary and may hold zero bytes, which
    // would otherwise end the string early.
    return std::string(data, m.GetFileDataSize());
}

// Reduces a body to the id and type byte of its outer fields, in body order. Fields nested in a
// list are not opened here; they need NestedFields.
std::vector<std::pair<uint16_t, uint8_t>> IdsAndTypes(const KVATPMessage& m)
{
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const BodyField& f : BodyFields(m))
        out.emplace_back(f.id, f.typeByte);
    return out;
}

// Bytes of every value 0-255, repeated: binary data that compresses a little.
std::string Binary(size_t n)
{
    std::string bytes(n, '\0');
    // As 7 is odd, i * 7 modulo 256 takes each value once in a block of 256 bytes. The i / 256
    // term shifts each later block by one: byte 0 is 0 and byte 1 is 7, while byte 256 is (1792 +
    // 1) & 0xFF = 1. The blocks therefore differ from their neighbours and are no plain
    // repetition.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

}  // namespace

TEST(KVATPFileTransferMessage, CreatorBuildsType40AndRefusesOthers)
{
    std::unique_ptr<KVATUMessage> m(FTM::CreateInstance(40));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(40, m->GetType());
    // The creator returns the base class, so the cast is what shows that the object really is of
    // this class.
    auto* ftm = dynamic_cast<FTM*>(m.get());
    ASSERT_NE(nullptr, ftm);
    EXPECT_EQ(nullptr, ftm->GetDirectory());
    EXPECT_EQ(0u, ftm->GetStoredDataSize());

    // The lambda keeps the result in a unique_ptr, so an object returned instead of an error would
    // still be freed, and the ASSERT below would then report the missing error.
    const KVThrown wrong = ErrorOf([] { std::unique_ptr<KVATUMessage> m(FTM::CreateInstance(41)); });
    ASSERT_TRUE(wrong.thrown) << "no error";
    EXPECT_EQ(20002, wrong.code);
    EXPECT_EQ(KVATUErr::ERROR, wrong.level);
    EXPECT_EQ("Invalid message type [41] Expecting [40]", wrong.text);

    // The registry's row for type 40 is this class's creator.
    const KVATUMessageDesc* desc = KVATPProtocol::Instance().GetMessageDesc(40);
    ASSERT_NE(nullptr, desc);
    // The creator is called through the registry's descriptor, with the type number as its
    // argument. The caller owns the object it returns.
    std::unique_ptr<KVATUMessage> r(desc->GetCreator()(40));
    EXPECT_NE(nullptr, dynamic_cast<FTM*>(r.get()));
}

TEST(KVATPFileTransferMessage, ListingRoundTripsAndTheLastOneWins)
{
    KVATI_CMD_STATUS_DESC status{0, "ok"};
    FTM sent("logs", FTM::DIRECTORY_LIST_ACCEPTED, 7, &status);
    sent.AddDirectoryList(Logs());
    // The constructor writes name, event, request id, status and status text in this order, and
    // the listing comes last because it is appended afterwards.
    const std::vector<uint16_t> ids = {FTM::FILENAME,  FTM::FTX_EVENT,  FTM::REQUEST_ID,
                                       FTM::CMDSTATUS, FTM::STATUSTEXT, FTM::DIRECTORY_LIST};
    EXPECT_EQ(ids, BodyIds(sent));

    ReceivedFTM received(sent);
    const KVATPDirectory* d = received.GetDirectory();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("logs", d->getName().std());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "sub"}), EntryNames(*d));

    // A second listing appended after decoding: the next decode starts afresh
    // and holds only the last listing.
    KVATPDirectory other("other");
    other.addDirectoryEntry(KVATPDirectoryEntry("b.bin", 1, 2, KVATPDirectoryEntry::FILE_TYPE_FILE));
    received.AddDirectoryList(other);
    // The pointer is fetched again after the append, since the listing it pointed to belongs to
    // the earlier decoding. Code that reads a message must not keep such a pointer across an
    // append.
    d = received.GetDirectory();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("other", d->getName().std());
    EXPECT_EQ((std::vector<std::string>{"b.bin"}), EntryNames(*d));

    // Without a listing there is none.
    FTM plain(nullptr, FTM::GET_DIRECTORY_LIST, 1, nullptr);
    EXPECT_EQ((std::vector<uint16_t>{FTM::FTX_EVENT, FTM::REQUEST_ID}), BodyIds(plain));
    ReceivedFTM receivedPlain(plain);
    EXPECT_EQ(nullptr, receivedPlain.GetDirectory());
}

TEST(KVATPFileTransferMessage, AListingTooLargeLeavesTheMessageUnchanged)
{
    KVATPDirectory big("big");
    // The names alone come to 2000 * 40 = 80,000 bytes, which is more than a listing field
    // accepts.
    const std::string name(40, 'n');
    for (int i = 0; i < 2000; ++i)
        big.addDirectoryEntry(KVATPDirectoryEntry(name.c_str(), 1, 2, KVATPDirectoryEntry::FILE_TYPE_FILE));
    FTM m("big", FTM::DIRECTORY_LIST_ACCEPTED, 3, nullptr);
    // The count is taken after the constructor has written its fields. Finding the same count
    // after the error shows that the failed append left no partial field behind.
    const unsigned int before = m.GetNumFields();
    const KVThrown e = ErrorOf([&] { m.AddDirectoryList(big); });
    ASSERT_TRUE(e.thrown) << "no error";
    EXPECT_EQ(10004, e.code);
    EXPECT_EQ(before, m.GetNumFields());
}

TEST(KVATPFileTransferMessage, StoredDataSizeIsThatOfTheLastChunkAppended)
{
    // The stored size counts bytes before compression: 3000 equal characters sent compressed still
    // give 3000. Null data or a size of 0 appends no field and leaves the size at 0, even when
    // null comes with a size of 10.
    std::string compressible(3000, 'z');
    const struct {
        const char* name;
        const char* data;
        unsigned short size;
        bool compress;
        unsigned int stored;
        std::vector<uint8_t> fileDataTypes;  // type bytes of the FILE_DATA fields appended
    } cases[] = {
        {"null data", nullptr, 10, false, 0, {}},
        {"size 0", "abc", 0, false, 0, {}},
        {"plain chunk", "abc", 3, false, 3, {KVATUField::ByteStream}},
        {"compressed chunk",
         compressible.data(),
         3000,
         true,
         3000,
         {KVATUField::ByteStream | KVATUField::COMPRESSED_FLAG}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new message, because the stored size stays from one append to the next
        // and would hide a row that stores nothing.
        FTM m("f", FTM::WRITE_FILE_DATA, 1, nullptr);
        EXPECT_EQ(0u, m.GetStoredDataSize());
        m.AddFileData(c.data, c.size, c.compress);
        EXPECT_EQ(c.stored, m.GetStoredDataSize());
        std::vector<uint8_t> types;
        // Only the outer FILE_DATA fields count here. A compressed chunk shows as the list type
        // with the compressed flag set in the same type byte.
        for (const BodyField& f : BodyFields(m))
            if (f.id == FTM::FILE_DATA)
                types.push_back(f.typeByte);
        EXPECT_EQ(c.fileDataTypes, types);
    }

    // The plain chunk holds one FILE_DATA Buffer with the bytes.
    FTM m("f", FTM::WRITE_FILE_DATA, 1, nullptr);
    m.AddFileData("abc", 3, false);
    // The chunk is the last field because it was appended after those of the constructor. Its text
    // holds the bytes of the nested fields and nestedCount says how many to read from them. The
    // outer list and the inner Buffer share the id FILE_DATA, so the id alone does not tell the
    // two levels apart.
    const BodyField outer = BodyFields(m).back();
    const std::vector<BodyField> inner = NestedFields(outer.text, outer.nestedCount);
    ASSERT_EQ(1u, inner.size());
    EXPECT_EQ(FTM::FILE_DATA, inner[0].id);
    EXPECT_EQ(KVATUField::Buffer, inner[0].typeByte);
    EXPECT_EQ("abc", inner[0].text);

    // A later chunk replaces the stored size.
    m.AddFileData("abcdef", 6, false);
    EXPECT_EQ(6u, m.GetStoredDataSize());
}

TEST(KVATPFileTransferMessage, FieldsGoInCallOrderWithTheirWireTypes)
{
    constexpr uint8_t kU32 = KVATUField::UInt32, kI32 = KVATUField::Int32, kText = KVATUField::String,
                      kList = KVATUField::ByteStream;
    // The lambdas in the table capture these two by reference, so they must live until the loop
    // below has called make.
    KVATI_CMD_STATUS_DESC withText{-3, "no such file"};
    KVATI_CMD_STATUS_DESC withoutText{5, nullptr};
    const struct {
        const char* name;
        // Returns a new message that the caller must own; the loop puts it in a unique_ptr at
        // once.
        std::function<FTM*()> make;
        std::vector<std::pair<uint16_t, uint8_t>> fields;
    } rows[] = {
        {"name and status with a text",
         [&] { return new FTM("f.txt", FTM::REQUEST_FILE_REJECTED, 9, &withText); },
         {{FTM::FILENAME, kText},
          {FTM::FTX_EVENT, kU32},
          {FTM::REQUEST_ID, kU32},
          {FTM::CMDSTATUS, kI32},
          {FTM::STATUSTEXT, kText}}},
        {"status without a text",
         [&] { return new FTM("f.txt", FTM::REQUEST_FILE_REJECTED, 9, &withoutText); },
         {{FTM::FILENAME, kText}, {FTM::FTX_EVENT, kU32}, {FTM::REQUEST_ID, kU32}, {FTM::CMDSTATUS, kI32}}},
        {"no name, no status",
         [] { return new FTM(nullptr, FTM::CANCEL_FILE, 0, nullptr); },
         {{FTM::FTX_EVENT, kU32}, {FTM::REQUEST_ID, kU32}}},
        {"setters in the order of their calls",
         [] {
             FTM* m = new FTM("f", FTM::CREATE_FILE, 1, nullptr);
             // The data rate travels as a signed Int32, as the command status does, while size,
             // checksum, event and request id are UInt32. A rate of -1 can therefore be set.
             m->SetDataRate(-1);
             m->SetFileChecksum(594);
             // An empty directory still appends a listing field, so a listing without entries
             // differs on the wire from no listing at all.
             m->AddDirectoryList(KVATPDirectory("d"));
             m->SetFileSize(3);
             m->AddFileData("abc", 3, false);
             return m;
         },
         {{FTM::FILENAME, kText},
          {FTM::FTX_EVENT, kU32},
          {FTM::REQUEST_ID, kU32},
          {FTM::FILE_DATA_RATE, kI32},
          {FTM::CHECKSUM, kU32},
          {FTM::DIRECTORY_LIST, kList},
          {FTM::FILESIZE, kU32},
          {FTM::FILE_DATA, kList}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<FTM> m(r.make());
        EXPECT_EQ(40, m->GetType());
        EXPECT_EQ(0, m->GetFlags());
        EXPECT_EQ(r.fields, IdsAndTypes(*m));
    }
}

TEST(KVATPFileTransferMessage, EveryGetterRoundTrips)
{
    KVATI_CMD_STATUS_DESC status{-3, "no such file"};
    // The request id, like the size and checksum below, lies above 2147483647, the largest signed
    // 32-bit value. A signed conversion on the way that lost the top bit would show up as a
    // different number.
    FTM sent("dir/f.bin", FTM::WRITE_FILE_DATA, 4000000000u, &status);
    sent.SetFileSize(4294967295u);
    sent.SetFileChecksum(4294967131u);
    sent.SetDataRate(2048);
    sent.AddDirectoryList(Logs());
    sent.AddFileData("chunk", 5, false);
    std::unique_ptr<FTM> in = RoundTrip<FTM>(sent);
    // A failed round trip may give null, so this stops the test before the getters are used.
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("dir/f.bin", Str(in->GetFileName()));
    EXPECT_EQ(FTM::WRITE_FILE_DATA, in->GetEvent());
    EXPECT_EQ(4000000000u, in->GetRequestId());
    EXPECT_EQ(-3, in->GetCmdStatus()->status);
    EXPECT_EQ("no such file", Str(in->GetCmdStatus()->text));
    EXPECT_EQ(4294967295u, in->GetFileSize());
    EXPECT_EQ(4294967131u, in->GetFileChecksum());
    EXPECT_EQ(2048u, in->GetDataRate());
    ASSERT_NE(nullptr, in->GetDirectory());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "sub"}), EntryNames(*in->GetDirectory()));
    EXPECT_EQ("chunk", Chunk(*in));
    // The stored size is set by AddFileData on the sending object and is not a field of the body.
    // The received chunk has 5 bytes by GetFileDataSize, yet this reads 0.
    EXPECT_EQ(0u, in->GetStoredDataSize());  // never decoded

    // What a message does not carry reads as null or 0.
    FTM bareSent(nullptr, FTM::GET_DIRECTORY_LIST, 0, nullptr);
    std::unique_ptr<FTM> bare = RoundTrip<FTM>(bareSent);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(nullptr, bare->GetFileName());
    EXPECT_EQ(FTM::GET_DIRECTORY_LIST, bare->GetEvent());
    // GetCmdStatus gives a usable pointer even when the message carries no status; the absence
    // shows as status 0 with a null text. A carried status of 0 without a text looks the same.
    EXPECT_EQ(0, bare->GetCmdStatus()->status);
    EXPECT_EQ(nullptr, bare->GetCmdStatus()->text);
    EXPECT_EQ(0u, bare->GetFileSize());
    EXPECT_EQ(0u, bare->GetFileChecksum());
    EXPECT_EQ(0u, bare->GetDataRate());
    EXPECT_EQ(nullptr, bare->GetDirectory());
    EXPECT_EQ("<null>:0", Chunk(*bare));
}

TEST(KVATPFileTransferMessage, FileDataRoundTripsPlainAndCompressed)
{
    // The size has to fit an unsigned short, at most 65,535, because the casts below would wrap a
    // larger one: 70,000 would become 4,464.
    const std::string big = Binary(60000);
    const std::string text(20000, 'q');
    const struct {
        const char* name;
        std::string bytes;
    } chunks[] = {{"one byte", "\xff"}, {"60,000 binary bytes", big}, {"compressible text", text}};
    for (const auto& c : chunks) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compress ? ", compressed" : ", plain"));
            FTM sent("f", FTM::WRITE_FILE_DATA, 1, nullptr);
            sent.AddFileData(c.bytes.data(), static_cast<unsigned short>(c.bytes.size()), compress);
            // The size before compression is expected in both passes, so the compress flag must
            // not change what the sender reports.
            EXPECT_EQ(c.bytes.size(), sent.GetStoredDataSize());
            std::unique_ptr<FTM> in = RoundTrip<FTM>(sent);
            ASSERT_NE(nullptr, in);
            EXPECT_EQ(c.bytes.size(), in->GetFileDataSize());
            EXPECT_EQ(c.bytes, Chunk(*in));
        }
    }
    // Compression was asked for and made: the text travels shrunk.
    FTM squeezed("f", FTM::WRITE_FILE_DATA, 1, nullptr);
    squeezed.AddFileData(text.data(), static_cast<unsigned short>(text.size()), true);
    // The bound is on the whole body, not just the chunk: 20,000 equal characters must fit in
    // fewer than 1000 bytes. The round trips above would also pass if the flag were ignored, so
    // this is the check that compression took place.
    EXPECT_LT(squeezed.GetDataSize(), 1000u);
}

TEST(KVATPFileTransferMessage, FileDataThatIsNoChunkReadsAsNone)
{
    // Holds an ordinary encoded field that was never compressed. The row below passes it as
    // AlreadyCompressed, so the field claims compressed content that cannot be unpacked.
    KVATUByteStream garbage;
    KVATPField::String(0xFF01, "not deflated") >> garbage;
    KVATUByteStream empty;
    // The next lists have a correct outer field and vary only what is inside. A chunk needs an
    // inner field that has both the Buffer type and the id FILE_DATA; failing either one makes it
    // read as none.
    const NestedListField wrongInner(FTM::FILE_DATA, {KVATPField::String(FTM::FILE_DATA, "text")});
    const NestedListField otherId(FTM::FILE_DATA, {KVATPField::Buffer(0xFB70, "abc", 3, false)});
    // When one list holds several chunks the last one counts, so this reads "second" with its 6
    // bytes, not the two joined.
    const NestedListField twoChunks(FTM::FILE_DATA, {KVATPField::Buffer(FTM::FILE_DATA, "first", 5, false),
                                                     KVATPField::Buffer(FTM::FILE_DATA, "second", 6, false)});
    const NestedListField enciphered(FTM::FILE_DATA, {KVATPField::Buffer(FTM::FILE_DATA, "secret", 6, true)});
    const struct {
        const char* name;
        KVATPField field;
        std::string chunk;
    } rows[] = {
        {"corrupt compressed data", KVATPField::DataBuffer(FTM::FILE_DATA, garbage, KVATUField::AlreadyCompressed),
         "<null>:0"},
        {"a String inside", wrongInner.field, "<null>:0"},
        {"another id inside", otherId.field, "<null>:0"},
        {"an empty list", KVATPField::DataBuffer(FTM::FILE_DATA, empty, KVATUField::NotCompressed), "<null>:0"},
        {"two chunks inside: the last one", twoChunks.field, "second"},
        {"an enciphered chunk, deciphered", enciphered.field, "secret"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        KVATUByteStream body;
        // The body is put together by hand because AddFileData could not produce these shapes. It
        // starts with an event, as a constructed message without a name does, and the row's field
        // follows.
        KVATPField::UInt32(FTM::FTX_EVENT, static_cast<unsigned int>(FTM::WRITE_FILE_DATA)) >> body;
        r.field >> body;
        std::unique_ptr<FTM> in = ReceiveBody<FTM>(40, body);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(r.chunk, Chunk(*in));
        EXPECT_EQ(r.chunk, Chunk(*in));  // asked again: the same
    }
}

TEST(KVATPFileTransferMessage, DecodingAgainLeavesNothingOfTheLastDecoding)
{
    FTM sent("f", FTM::DIRECTORY_LIST_ACCEPTED, 1, nullptr);
    sent.AddDirectoryList(Logs());
    sent.AddFileData("first chunk", 11, false);
    std::unique_ptr<FTM> in = RoundTrip<FTM>(sent);
    ASSERT_NE(nullptr, in);
    // Reading the chunk and the listing here matters: it makes the message decode once, so that
    // the appends below meet results that are already in place.
    ASSERT_EQ("first chunk", Chunk(*in));
    ASSERT_NE(nullptr, in->GetDirectory());

    // An append after decoding: the body may move; the next getter decodes
    // afresh (under AddressSanitizer nothing points into the old body).
    in->SetFileSize(11);
    EXPECT_EQ("first chunk", Chunk(*in));
    EXPECT_EQ(11u, in->GetFileSize());
    const std::string big = Binary(30000);
    // The body now has two chunks, and the later one wins: the 30,000 bytes replace the 11 of
    // "first chunk" and are not added to them.
    in->AddFileData(big.data(), static_cast<unsigned short>(big.size()), true);
    EXPECT_EQ(big, Chunk(*in));
    in->AddDirectoryList(KVATPDirectory("later"));
    ASSERT_NE(nullptr, in->GetDirectory());
    EXPECT_EQ("later", in->GetDirectory()->getName().std());
    // The listing was appended after the chunk, so this checks that a new decoding brings back the
    // older fields as well, not just the latest one.
    EXPECT_EQ(big, Chunk(*in));

    // A listing that is not a nested list is no listing and replaces none.
    BuiltFrom<FTM> wrong({KVATPField::String(FTM::DIRECTORY_LIST, "not a list")});
    EXPECT_EQ(nullptr, wrong.GetDirectory());
}

TEST(KVATPFileTransferMessage, FieldsOfAWrongTypeReadAsAbsent)
{
    auto num = [](unsigned int v) { return std::to_string(v); };
    // A listing and a file chunk are both nested lists, so ByteStream is the one type that their
    // two rows accept.
    const std::set<unsigned char> list = {KVATUField::ByteStream};
    // Each row gives a field id, the types its getter accepts, a reading of that getter as text,
    // and the text expected when the field counts as absent. The readings are all turned into
    // strings so that texts, numbers, listings and chunks fit one table. A new field needs a row
    // here.
    ExpectWrongTypesReadAsAbsent<FTM>(
        40, {
                {FTM::FILENAME, {KVATUField::String}, [](FTM& m) { return Str(m.GetFileName()); }, "<null>"},
                {FTM::STATUSTEXT, {KVATUField::String}, [](FTM& m) { return Str(m.GetCmdStatus()->text); }, "<null>"},
                {FTM::FILESIZE, IntegerTypes(), [&](FTM& m) { return num(m.GetFileSize()); }, "0"},
                {FTM::FTX_EVENT, IntegerTypes(), [&](FTM& m) { return num(m.GetEvent()); }, "0"},
                {FTM::REQUEST_ID, IntegerTypes(), [&](FTM& m) { return num(m.GetRequestId()); }, "0"},
                {FTM::FILE_DATA_RATE, IntegerTypes(), [&](FTM& m) { return num(m.GetDataRate()); }, "0"},
                {FTM::CHECKSUM, IntegerTypes(), [&](FTM& m) { return num(m.GetFileChecksum()); }, "0"},
                {FTM::CMDSTATUS, IntegerTypes(),
                 [&](FTM& m) { return num(static_cast<unsigned int>(m.GetCmdStatus()->status)); }, "0"},
                {FTM::DIRECTORY_LIST, list, [](FTM& m) { return std::string(m.GetDirectory() ? "listing" : "none"); },
                 "none"},
                {FTM::FILE_DATA, list, [](FTM& m) { return Chunk(m); }, "<null>:0"},
            });
}

TEST(KVATPFileTransferMessage, DamagedFramesAreSafe)
{
    KVATI_CMD_STATUS_DESC status{1, "text"};
    FTM sent("f.bin", FTM::WRITE_FILE_DATA, 2, &status);
    sent.AddDirectoryList(Logs());
    sent.SetFileSize(3);
    sent.AddFileData("abc", 3, false);
    // The second chunk goes compressed, so the frame that gets damaged contains a plain list and a
    // compressed one, and both ways of decoding are reached.
    const std::string packed = Binary(300);
    sent.AddFileData(packed.data(), static_cast<unsigned short>(packed.size()), true);
    // The callback compares nothing; its work is to read. Copying the texts, names and chunk bytes
    // follows the pointers that the getters return, so a pointer or size outside the body is
    // actually used and not merely returned.
    ExpectDamagedFramesAreSafe<FTM>(FrameOf(sent), [](FTM& m) {
        Str(m.GetFileName());
        Str(m.GetCmdStatus()->text);
        if (const KVATPDirectory* d = m.GetDirectory())
            EntryNames(*d);
        Chunk(m);
        m.Describe(KVATUMessage::Level2);
    });
}

TEST(KVATPFileTransferMessage, EventTexts)
{
    // The position in the table is the event's number: 0 is "not specified", 12 is "Write File
    // Data" and 21 is "Delete File Rejected". The entry at 22 is the first number past the known
    // events. An event put in the middle of the enum would shift the later texts.
    const char* const texts[] = {"not specified",
                                 "Get Directory List",
                                 "Directory List Accepted",
                                 "Directory List Rejected",
                                 "Create Directory",
                                 "Create Directory Accepted",
                                 "Create Directory Rejected",
                                 "Request File",
                                 "Request File Acknowledged",
                                 "Request File Accepted",
                                 "Request File Rejected",
                                 "Create File",
                                 "Write File Data",
                                 "File Complete",
                                 "Cancel File",
                                 "Cancel File Accepted",
                                 "Cancel File Rejected",
                                 "Error notification",
                                 "Delete File",
                                 "Delete File Acknowledged",
                                 "Delete File Accepted",
                                 "Delete File Rejected",
                                 "unknown"};
    for (unsigned int e = 0; e < std::size(texts); ++e)
        EXPECT_STREQ(texts[e], FTM::getEventAsString(static_cast<FTM::EventType_e>(e))) << e;
    // The largest 32-bit number checks that the lookup is bounded far beyond the table too, not
    // just at its end.
    EXPECT_STREQ("unknown", FTM::getEventAsString(static_cast<FTM::EventType_e>(4294967295u)));
}

TEST(KVATPFileTransferMessage, DescriptionIsTheSameAtEveryLevel)
{
    FTM complete("f", FTM::FILE_COMPLETE, 7, nullptr);
    KVATI_CMD_STATUS_DESC refused{3, "not found"};
    // The description prints the request id as a signed number, so 4294967295 appears as -1 in the
    // expected text.
    FTM rejected("f", FTM::REQUEST_FILE_REJECTED, 4294967295u, &refused);
    KVATI_CMD_STATUS_DESC noText{3, nullptr};
    // A status without a text reads NO_TEXT, just like the message above that has no status at
    // all. The status number 3 does not appear in the description.
    FTM silent(nullptr, FTM::ERROR_NOTIFICATION, 1, &noText);
    std::vector<KVDescription> rows;
    for (auto level : {KVATUMessage::Level0, KVATUMessage::Level1, KVATUMessage::Level2, KVATUMessage::Level3}) {
        // The rows hold the addresses of the messages, so these must stay alive until
        // ExpectDescriptions has run. Three messages at four levels give 12 rows, and the expected
        // text does not depend on the level.
        rows.push_back({&complete, level, "Command [File Complete] Request [7] Message[NO_TEXT]"});
        rows.push_back({&rejected, level, "Command [Request File Rejected] Request [-1] Message[not found]"});
        rows.push_back({&silent, level, "Command [Error notification] Request [1] Message[NO_TEXT]"});
    }
    ExpectDescriptions(rows);
}
