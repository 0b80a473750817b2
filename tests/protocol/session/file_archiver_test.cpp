/*
 * Tests the two ways a file is cut into messages and put together again: a list that holds the
 * whole sequence, and an archiver that handles one message at a time. On the sending side both
 * load a file and yield a create with the size, the data chunks, and a complete with the checksum.
 * On the receiving side the list replays its messages inside save, while the archiver's save only
 * names the destination and each insert does a part of the work. Messages are reduced to plain
 * Step values for comparison. Each test works in its own directory, whose entries also reveal a
 * temporary file left behind.
 */
#include "protocol/session/file_archiver.h"

#include "protocol/session/ratify_message.h"
#include "support/error_test_support.h"
#include "support/log_test_support.h"
#include "support/round_trip_support.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/checksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using FTM = KVATPFileTransferMessage;
using List = KVATPFileMessageList;
using Archiver = KVATPFileMessageArchiver;

// Replaces what the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends and the file can be read at once.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Bytes of every value, zero and 0xFF bytes included.
std::string Binary(size_t n)
{
    // Multiplying by the odd number 131 runs through all 256 values in 256 bytes. The second term
    // shifts the pattern after every 251 bytes, so that it does not simply repeat: byte 0 is 0,
    // but byte 256 is 1. Chunks lost or swapped therefore show in a comparison.
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// The checksum of a whole file, summed a chunk at a time.
unsigned int Sum(const std::string& bytes)
{
    // Generate takes a 16-bit length, hence steps of 60000: 150000 bytes are summed as 60000,
    // 60000 and 30000. The sums of the parts add up to the sum of the whole, modulo 2^32, so these
    // cuts need not match the chunks of the transfer.
    unsigned int sum = 0;
    for (size_t at = 0; at < bytes.size(); at += 60000)
        sum += KVATUChecksum::Generate(bytes.data() + at,
                                       static_cast<unsigned short>(std::min<size_t>(60000, bytes.size() - at)));
    return sum;
}

// One message of a sequence as plain values.
struct Step {
    unsigned int event;
    std::string chunk;    // the file data of a "Write File Data"
    unsigned int number;  // FILESIZE of "Create File", CHECKSUM of "File Complete"

    bool operator==(const Step& o) const { return event == o.event && chunk == o.chunk && number == o.number; }
};

// GoogleTest prints Steps through this when a comparison fails. It gives the size of a chunk and
// not its bytes, which may be tens of thousands of binary ones.
std::ostream& operator<<(std::ostream& os, const Step& s)
{
    return os << "{" << s.event << ", " << s.chunk.size() << " bytes, " << s.number << "}";
}

Step StepOf(const FTM& m)
{
    // Built from pointer and length, so zero bytes within the data are kept. A message without
    // data and one with an empty chunk both give an empty string.
    const char* data = m.GetFileData();
    std::string chunk = data != nullptr ? std::string(data, m.GetFileDataSize()) : std::string();
    unsigned int number = 0;
    if (m.GetEvent() == FTM::CREATE_FILE)
        number = m.GetFileSize();
    else if (m.GetEvent() == FTM::FILE_COMPLETE)
        number = m.GetFileChecksum();
    return Step{m.GetEvent(), chunk, number};
}

std::vector<Step> StepsOf(List& list)
{
    std::vector<Step> steps;
    for (unsigned int i = 0; i < list.entries(); ++i) {
        // An entry of another type fails the test but is then left out, so the returned steps can
        // be fewer than the entries.
        const FTM* m = dynamic_cast<const FTM*>(list[i]);
        EXPECT_NE(nullptr, m);
        if (m != nullptr)
            steps.push_back(StepOf(*m));
    }
    return steps;
}

// Every message that read hands out, until it answers null.
std::vector<std::unique_ptr<FTM>> ReadAll(Archiver& a)
{
    std::vector<std::unique_ptr<FTM>> out;
    // The caller owns what read returns, so each message goes into a unique_ptr at once. The limit
    // stops the loop after 101 messages, should read never answer null. Null also stands for a
    // failed read, so this suits only files that can be read to their end.
    while (FTM* m = a.read()) {
        out.emplace_back(m);
        if (out.size() > 100)
            break;
    }
    return out;
}

std::vector<Step> StepsOf(const std::vector<std::unique_ptr<FTM>>& messages)
{
    std::vector<Step> steps;
    for (const auto& m : messages)
        steps.push_back(StepOf(*m));
    return steps;
}

// The sequence of a file of `bytes` cut into `chunks`.
std::vector<Step> Sequence(const std::string& bytes, const std::vector<size_t>& chunks, unsigned int checksum)
{
    // Ten bytes in chunks {4, 4, 2} give a create with 10, then "0123", "4567" and "89", then the
    // complete. A last chunk of 0 works too: substr may start right at the end and yields an empty
    // string.
    std::vector<Step> steps{{FTM::CREATE_FILE, "", static_cast<unsigned int>(bytes.size())}};
    size_t at = 0;
    for (size_t n : chunks) {
        steps.push_back({FTM::WRITE_FILE_DATA, bytes.substr(at, n), 0});
        at += n;
    }
    steps.push_back({FTM::FILE_COMPLETE, "", checksum});
    return steps;
}

// A hand-made message for sequences that load would not produce. The number goes to the field that
// fits the event and is ignored for other events; without a chunk no file data is added.
std::unique_ptr<FTM> StepMessage(FTM::EventType_e event, unsigned int number = 0, const std::string& chunk = "")
{
    std::unique_ptr<FTM> m(new FTM("remote.bin", event, 1, nullptr));
    if (event == FTM::CREATE_FILE)
        m->SetFileSize(number);
    if (event == FTM::FILE_COMPLETE)
        m->SetFileChecksum(number);
    if (!chunk.empty())
        m->AddFileData(chunk.data(), static_cast<unsigned short>(chunk.size()), false);
    return m;
}

// Writes fail with EFBIG beyond `bytes` while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without special rights.
        getrlimit(RLIMIT_FSIZE, &m_before);
        // Must come before the limit is set: by default SIGXFSZ ends the process, and only when it
        // is ignored does the write return an error. The destructor undoes the two in reverse
        // order for the same reason.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_before{};
    void (*m_handler)(int);
};

}  // namespace

TEST(FileArchiver, ChecksumsOfTheFileComplete)
{
    KVTestDirectory dir;
    EXPECT_EQ(0xA4u, List::sm_uiCode);
    EXPECT_EQ(0xA4u, Archiver::sm_uiCode);
    // The numbers follow from adding up each byte, taken as a signed char and combined with 0xA4
    // by exclusive or, modulo 2^32. "abc" gives 197 + 198 + 199 = 594. The byte 0xFF is -1 and
    // gives 2^32 - 165; the byte 0xA4 gives 2^32 - 256 and not 0, because its sign extends over
    // the upper bits.
    const struct {
        const char* name;
        std::string bytes;
        unsigned int checksum;
    } rows[] = {
        {"abc", "abc", 594},
        {"one 0xFF byte", "\xff", 4294967131u},
        {"one 0xA4 byte", "\xa4", 4294967040u},
        {"empty", "", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        WriteFile(dir.file("f"), r.bytes);
        List list("f");
        // A chunk size of 2 cuts "abc" into "ab" and "c", so the expected sum also shows that the
        // checksum runs on across chunks.
        ASSERT_TRUE(list.load(dir.file("f").c_str(), 2, false, 1));
        EXPECT_EQ(r.checksum, StepsOf(list).back().number);
        Archiver archiver("f");
        ASSERT_TRUE(archiver.load(dir.file("f").c_str(), 2, false, 1));
        EXPECT_EQ(r.checksum, StepsOf(ReadAll(archiver)).back().number);
    }
}

// The end of a file is seen only by the read that meets it: a file of a
// whole number of chunks ends with an empty chunk.
TEST(FileArchiver, BothClassesCutAFileIntoTheSameChunks)
{
    KVTestDirectory dir;
    const std::string ten = "0123456789";
    const struct {
        const char* name;
        std::string bytes;
        unsigned int chunkSize;
        std::vector<size_t> chunks;
    } rows[] = {
        {"10 bytes in 4", ten, 4, {4, 4, 2}}, {"10 bytes in 5", ten, 5, {5, 5, 0}},
        {"10 bytes in 10", ten, 10, {10, 0}}, {"10 bytes in 64", ten, 64, {10}},
        {"empty in 3", "", 3, {0}},           {"empty in 65535", "", 65535, {0}},
    };
    for (const auto& r : rows) {
        // The expected steps are the same with and without compression: GetFileData answers the
        // plain bytes, and chunk size and checksum are counted on those.
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (compress ? ", compressed" : ""));
            WriteFile(dir.file("local"), r.bytes);
            const std::vector<Step> expected = Sequence(r.bytes, r.chunks, Sum(r.bytes));

            List list("remote.txt");
            ASSERT_TRUE(list.load(dir.file("local").c_str(), r.chunkSize, compress, 77));
            EXPECT_EQ(expected, StepsOf(list));
            Archiver archiver("remote.txt");
            ASSERT_TRUE(archiver.load(dir.file("local").c_str(), r.chunkSize, compress, 77));
            // The size is known from load on, before the first message is read.
            EXPECT_EQ(r.bytes.size(), archiver.getSize());
            const std::vector<std::unique_ptr<FTM>> read = ReadAll(archiver);
            EXPECT_EQ(expected, StepsOf(read));
            // Wrapped in a unique_ptr so that a message returned against expectation would still
            // be freed.
            EXPECT_EQ(nullptr, std::unique_ptr<FTM>(archiver.read()));  // the file is closed

            // Every message names the remote file and the request, without a status.
            for (unsigned int i = 0; i < list.entries(); ++i) {
                FTM* m = dynamic_cast<FTM*>(list[i]);
                ASSERT_NE(nullptr, m);
                EXPECT_STREQ("remote.txt", m->GetFileName());
                EXPECT_EQ(77u, m->GetRequestId());
                EXPECT_EQ(nullptr, m->GetCmdStatus()->text);
                EXPECT_EQ(77u, read[i]->GetRequestId());
                EXPECT_STREQ("remote.txt", read[i]->GetFileName());
            }
        }
    }
}

TEST(FileArchiver, ABinaryFileArrivesByteExact)
{
    KVTestDirectory dir;
    // 152000 bytes in all. The runs of 0x00 and 0xFF at the end would suffer from code that treats
    // the data as text or stops at a zero byte.
    const std::string bytes = Binary(150000) + std::string(1000, '\0') + std::string(1000, '\xff');
    WriteFile(dir.file("source"), bytes);

    // A download: the sender's list, every message through the wire, the
    // receiver's list saved.
    List sent("remote.bin");
    ASSERT_TRUE(sent.load(dir.file("source").c_str(), 40000, true, 5));
    List received("remote.bin");
    // Each message is written out and parsed anew, so the received list shares nothing with the
    // sent one. It takes ownership of the released copies.
    for (unsigned int i = 0; i < sent.entries(); ++i)
        received.insert(RoundTrip<FTM>(*sent[i]).release());
    EXPECT_TRUE(received.save(dir.file("downloaded").c_str()));
    EXPECT_EQ(bytes, readTestFile(dir.file("downloaded")));

    // An upload: the archiver reads, the other side's archiver inserts.
    Archiver reader("remote.bin");
    ASSERT_TRUE(reader.load(dir.file("source").c_str(), 30000, false, 6));
    Archiver writer("remote.bin");
    // False is the normal answer here: the call names the destination, and the file appears only
    // when the complete message has been inserted.
    EXPECT_FALSE(writer.save(dir.file("uploaded").c_str()));
    EXPECT_FALSE(std::filesystem::exists(dir.file("uploaded")));  // save writes nothing by itself
    unsigned int messages = 0;
    while (FTM* m = reader.read()) {
        writer.insert(RoundTrip<FTM>(*m).release());
        delete m;
        ++messages;
        // By now the create and the first chunk have arrived, so the full size is known but only
        // 30000 bytes are processed.
        if (messages == 2) {
            EXPECT_EQ(bytes.size(), writer.getSize());
            EXPECT_EQ(30000u, writer.getSizeProcessed());
            EXPECT_FALSE(std::filesystem::exists(dir.file("uploaded")));  // not before it is complete
        }
    }
    // 152000 / 30000 is 5 full chunks; the 3 covers the create, the last chunk of 2000 bytes and
    // the complete, which makes 8 messages.
    EXPECT_EQ(bytes.size() / 30000 + 3, messages);
    EXPECT_EQ(bytes.size(), writer.getSizeProcessed());
    EXPECT_EQ(bytes, readTestFile(dir.file("uploaded")));
    EXPECT_EQ((std::vector<std::string>{"downloaded", "source", "uploaded"}), dir.entries());
}

// A chunk larger than one message holds is cut to the largest that keeps
// the message within 65,535 data bytes, so the data and its checksum agree.
TEST(FileArchiver, ALargeChunkSizeIsClampedToWhatAMessageHolds)
{
    KVTestDirectory dir;
    const std::string bytes = Binary(140000);
    WriteFile(dir.file("big"), bytes);
    const std::string name = "big.bin";
    // For the 7 characters of "big.bin" this is 65498, and the name and the remaining 30 bytes
    // fill the message up to 65535. The 140000 bytes are then cut into 65498, 65498 and 9004. A
    // longer name leaves less room for data.
    const size_t largest = 65505 - name.size();  // beside FILENAME, FTX_EVENT, REQUEST_ID and the wrapping
    // Both sizes exceed 16 bits. Cut down to their low 16 bits they would become 0 and 10240,
    // which would give quite different chunks from the ones expected.
    for (unsigned int chunkSize : {65536u, 4000000000u}) {
        SCOPED_TRACE(chunkSize);
        List list(name.c_str());
        ASSERT_TRUE(list.load(dir.file("big").c_str(), chunkSize, false, 4000000000u));
        const std::vector<Step> expected = Sequence(bytes, {largest, largest, bytes.size() - 2 * largest}, Sum(bytes));
        EXPECT_EQ(expected, StepsOf(list));
        EXPECT_EQ(65535u, list[1]->GetDataSize());
        EXPECT_TRUE(list.save(dir.file("copy").c_str()));
        EXPECT_EQ(bytes, readTestFile(dir.file("copy")));

        Archiver archiver(name.c_str());
        // Asking for compression does not change the cut: the limit is applied to the plain size
        // of the chunk.
        ASSERT_TRUE(archiver.load(dir.file("big").c_str(), chunkSize, true, 1));
        EXPECT_EQ(expected, StepsOf(ReadAll(archiver)));
    }
}

TEST(FileArchiver, LoadRefusesWhatCannotBeSent)
{
    KVTestDirectory dir;
    WriteFile(dir.file("f"), "data");
    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    // Longer than the 65535 bytes a message can hold, so no room is left for even one byte of
    // data.
    const std::string longName(70000, 'n');
    const struct {
        const char* name;
        const char* remote;
        std::string path;
        unsigned int chunkSize;
    } rows[] = {
        {"chunk size 0", "f", dir.file("f"), 0},
        {"no such file", "f", dir.file("missing"), 10},
        {"a name no message can carry", longName.c_str(), dir.file("f"), 10},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        List list(r.remote);
        // The list starts with one entry, so that the count of 0 below proves that a refused load
        // discards earlier content.
        list.insert(StepMessage(FTM::REQUEST_FILE_ACKNOWLEDGED).release());
        EXPECT_FALSE(list.load(r.path.c_str(), r.chunkSize, false, 1));
        EXPECT_EQ(0u, list.entries());  // emptied
        Archiver archiver(r.remote);
        EXPECT_FALSE(archiver.load(r.path.c_str(), r.chunkSize, false, 1));
        EXPECT_EQ(nullptr, std::unique_ptr<FTM>(archiver.read()));
    }
    List list("f");
    EXPECT_FALSE(list.load(nullptr, 10, false, 1));
}

// FILESIZE is 32 bits: a file of 4 GiB or more is refused with an error on
// record, never announced with a wrapped size (sparse files: nothing is read).
TEST(FileArchiver, FilesOf4GiBOrMoreAreRefused)
{
    KVTestDirectory dir;
    std::error_code failed;
    std::ofstream(dir.file("huge")).close();
    // 2^32 bytes, the first size that does not fit: as a 32-bit number it would wrap to 0. The
    // file below is one byte smaller and has the largest size that can be announced.
    std::filesystem::resize_file(dir.file("huge"), 4294967296ull, failed);
    std::ofstream(dir.file("largest")).close();
    std::filesystem::resize_file(dir.file("largest"), 4294967295ull, failed);
    if (failed)
        GTEST_SKIP() << "no sparse files here: " << failed.message();

    KVCapturedErrors errors;
    ASSERT_TRUE(errors.installed());
    List list("huge");
    EXPECT_FALSE(list.load(dir.file("huge").c_str(), 1000, false, 1));
    EXPECT_EQ(0u, list.entries());
    Archiver archiver("huge");
    EXPECT_FALSE(archiver.load(dir.file("huge").c_str(), 1000, false, 1));
    EXPECT_EQ(0u, archiver.getSize());
    const auto records = errors.records();
    // One record from the list and one from the archiver, with the same code and text.
    ASSERT_EQ(2u, records.size());
    for (const auto& r : records) {
        EXPECT_EQ(10019, r.code);
        EXPECT_EQ(KVATUErr::ERROR, r.level);
        EXPECT_EQ("File too large to transfer (4 GiB or more): " + dir.file("huge"), r.text);
    }

    // One byte less still fits; the archiver only opens it.
    ASSERT_TRUE(archiver.load(dir.file("largest").c_str(), 1000, false, 1));
    EXPECT_EQ(4294967295u, archiver.getSize());
    // Only the create message is taken. Reading on would go through 4 GiB of data.
    std::unique_ptr<FTM> create(archiver.read());
    ASSERT_NE(nullptr, create);
    EXPECT_EQ(4294967295u, create->GetFileSize());
}

// A failed or unfinished transfer leaves the destination as it was and no
// temporary file behind.
TEST(FileArchiver, SaveErrorsLeaveTheDestinationAsItWas)
{
    KVTestDirectory dir;
    const std::string destination = dir.file("precious");
    std::filesystem::create_directory(dir.file("occupied"));
    // The steps are kept as functions and not as messages, because each sequence is inserted
    // twice, into the list and into the archiver, and both take ownership of what they get.
    auto create = [] { return StepMessage(FTM::CREATE_FILE, 3); };
    auto data = [] { return StepMessage(FTM::WRITE_FILE_DATA, 0, "abc"); };
    auto complete = [](unsigned int sum) { return StepMessage(FTM::FILE_COMPLETE, sum); };
    // The right checksum for the data step; good + 1 is the nearest wrong one.
    const unsigned int good = KVATUChecksum::Generate("abc", 3);
    using Make = std::function<std::unique_ptr<FTM>()>;
    // One row for each way to end without a finished file. In the row with a directory in the way,
    // the sequence itself is correct and the failure comes only when the file is to be put in
    // place.
    const struct {
        const char* name;
        std::vector<Make> steps;
        std::string path;
        std::string error;  // empty: save answers false without an error
    } rows[] = {
        {"two creates", {create, create}, destination, "Invalid message sequence - duplicate create requests"},
        {"data before create", {data}, destination, "Cannot write file data - File not created"},
        {"complete before create",
         {[&] { return complete(0); }},
         destination,
         "Cannot complete file - file not yet created"},
        {"wrong checksum", {create, data, [&] { return complete(good + 1); }}, destination, "Invalid checksum"},
        {"no such directory", {create}, dir.file("none/f"), "Failed to open file for writing"},
        {"no destination", {create}, "", "Failed to open file for writing"},
        {"a directory in the way",
         {create, data, [&] { return complete(good); }},
         dir.file("occupied"),
         "Failed to write data to file"},
        {"no complete", {create, data}, destination, ""},
        {"nothing at all", {}, destination, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Written afresh for each row, so every row starts from the same content, whatever the one
        // before it did.
        WriteFile(destination, "keep me");
        List list("remote.bin");
        for (const Make& make : r.steps)
            list.insert(make().release());
        bool saved = false;
        std::string error;
        // The list looks at its messages only in save, so that is where a bad sequence throws.
        // With the archiver below, the insert of the offending message throws, and the steps after
        // it are not inserted.
        try {
            saved = list.save(r.path.c_str());
        } catch (const List::FileError& e) {
            error = e.what();
        }
        EXPECT_EQ(r.error, error);
        EXPECT_FALSE(saved);
        EXPECT_EQ("keep me", readTestFile(destination));

        // Lives for one turn of the loop. Its destructor runs at the end of the turn, so the
        // directory check after the loop sees what it leaves behind.
        Archiver archiver("remote.bin");
        archiver.save(r.path.c_str());
        error.clear();
        try {
            for (const Make& make : r.steps)
                archiver.insert(make().release());
        } catch (const Archiver::FileError& e) {
            error = e.what();
        }
        EXPECT_EQ(r.error, error);
        EXPECT_EQ("keep me", readTestFile(destination));
    }
    // The archivers that ended unfinished removed their temporary files.
    EXPECT_EQ((std::vector<std::string>{"occupied", "precious"}), dir.entries());
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("occupied")));
}

TEST(FileArchiver, AWriteThatFailsIsAnError)
{
    KVTestDirectory dir;
    WriteFile(dir.file("precious"), "keep me");
    const std::string chunk = Binary(5000);
    List list("remote.bin");
    // No complete message follows, so the expected error can come only from writing the data, not
    // from a checksum or from putting the file in place.
    list.insert(StepMessage(FTM::CREATE_FILE, 5000).release());
    list.insert(StepMessage(FTM::WRITE_FILE_DATA, 0, chunk).release());
    std::string error;
    {
        // The limit holds for the whole process, so it is confined to this block and lifted again
        // before the results are read.
        const FileSizeLimit limit(1000);
        try {
            list.save(dir.file("precious").c_str());
        } catch (const List::FileError& e) {
            error = e.what();
        }
    }
    EXPECT_EQ("Failed to write data to file", error);
    EXPECT_EQ("keep me", readTestFile(dir.file("precious")));
    EXPECT_EQ((std::vector<std::string>{"precious"}), dir.entries());
}

TEST(FileArchiver, OtherMessagesAndEventsArePassedOver)
{
    KVTestDirectory dir;
    const unsigned int sum = KVATUChecksum::Generate("abc", 3);
    // A local object that goes into the list twice by reference; that overload leaves the
    // ownership with the caller, unlike the one that takes a pointer.
    KVATPRatifyMessage heartbeat(30, 3);
    List list("remote.bin");
    // Messages of no interest stand before, within and after the real sequence. They must neither
    // count as a wrong order nor enter the checksum, which covers "abc" alone.
    list.insert(StepMessage(FTM::REQUEST_FILE_ACKNOWLEDGED).release());
    list.insert(heartbeat);
    list.insert(StepMessage(FTM::CREATE_FILE, 3).release());
    list.insert(StepMessage(FTM::WRITE_FILE_DATA, 0, "abc").release());
    list.insert(heartbeat);
    list.insert(StepMessage(FTM::FILE_COMPLETE, sum).release());
    list.insert(StepMessage(FTM::REQUEST_FILE_ACCEPTED).release());
    EXPECT_TRUE(list.save(dir.file("a").c_str()));
    EXPECT_EQ("abc", readTestFile(dir.file("a")));

    // The archiver passes them over too, by reference and by pointer (which
    // deletes them, the ratify included: a leak shows under LeakSanitizer).
    Archiver byReference("remote.bin");
    byReference.save(dir.file("b").c_str());
    Archiver byPointer("remote.bin");
    byPointer.save(dir.file("c").c_str());
    for (unsigned int i = 0; i < list.entries(); ++i) {
        byReference.insert(*list[i]);
        // Clone makes a separate object for the overload that deletes what it is given; the list
        // still owns its own entry.
        byPointer.insert(list[i]->Clone());
    }
    // A null pointer is passed over as well. The cast picks the pointer overload.
    byPointer.insert(static_cast<KVATPMessage*>(nullptr));
    EXPECT_EQ("abc", readTestFile(dir.file("b")));
    EXPECT_EQ("abc", readTestFile(dir.file("c")));
}

TEST(FileArchiver, ACreateAfterACompleteStartsAFileAnew)
{
    KVTestDirectory dir;
    // The second file is shorter, 3 bytes after 10, so bytes left over from the first would show
    // at its end.
    const std::string first = "first file", second = "2nd";
    List list("remote.bin");
    for (const std::string* bytes : {&first, &second}) {
        list.insert(StepMessage(FTM::CREATE_FILE, static_cast<unsigned int>(bytes->size())).release());
        list.insert(StepMessage(FTM::WRITE_FILE_DATA, 0, *bytes).release());
        list.insert(StepMessage(FTM::FILE_COMPLETE, Sum(*bytes)).release());
    }
    EXPECT_TRUE(list.save(dir.file("list").c_str()));
    EXPECT_EQ(second, readTestFile(dir.file("list")));

    Archiver archiver("remote.bin");
    archiver.save(dir.file("archived").c_str());
    for (unsigned int i = 0; i < list.entries(); ++i) {
        archiver.insert(*list[i]);
        // Entries 0 to 2 are the first file and 3 to 5 the second. After entry 2 the first file is
        // in place; the create at entry 3 sets the size to 3 and the processed count back to 0,
        // while the first file stays until the second is complete.
        if (i == 2) {
            EXPECT_EQ(first, readTestFile(dir.file("archived")));
            EXPECT_EQ(first.size(), archiver.getSizeProcessed());
        }
        if (i == 3) {
            EXPECT_EQ(second.size(), archiver.getSize());
            EXPECT_EQ(0u, archiver.getSizeProcessed());
        }
    }
    EXPECT_EQ(second, readTestFile(dir.file("archived")));
    EXPECT_EQ(second.size(), archiver.getSizeProcessed());

    // A file begun after the last "File Complete" is not put in place: the
    // last completed one stands.
    list.insert(StepMessage(FTM::CREATE_FILE, 1).release());
    list.insert(StepMessage(FTM::WRITE_FILE_DATA, 0, "x").release());
    // False because the last file is unfinished, although the two completed before it were written
    // in the same call.
    EXPECT_FALSE(list.save(dir.file("again").c_str()));
    EXPECT_EQ(second, readTestFile(dir.file("again")));
    EXPECT_EQ((std::vector<std::string>{"again", "archived", "list"}), dir.entries());
}

TEST(FileArchiver, LoadingAgainStartsOver)
{
    KVTestDirectory dir;
    WriteFile(dir.file("one"), "11111");
    WriteFile(dir.file("two"), "22");
    Archiver archiver("remote.bin");
    ASSERT_TRUE(archiver.load(dir.file("one").c_str(), 2, false, 1));
    // Takes and drops the create and the first chunk, so the first file is still open, with 3 of
    // its 5 bytes unread, when load is called again.
    std::unique_ptr<FTM>(archiver.read());
    std::unique_ptr<FTM>(archiver.read());
    // The first file is closed, not read on.
    ASSERT_TRUE(archiver.load(dir.file("two").c_str(), 10, false, 2));
    EXPECT_EQ(Sequence("22", {2}, Sum("22")), StepsOf(ReadAll(archiver)));

    // A file being written when load is called is removed unfinished.
    archiver.save(dir.file("out").c_str());
    // The create message is what opens the temporary file; save had only named the destination.
    archiver.insert(StepMessage(FTM::CREATE_FILE, 3).release());
    ASSERT_EQ(3u, dir.entries().size());  // one, two and the temporary file
    ASSERT_TRUE(archiver.load(dir.file("one").c_str(), 10, false, 3));
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), dir.entries());
    // Both counters now belong to the newly loaded file: nothing processed yet, and the 5 bytes of
    // "11111" to send.
    EXPECT_EQ(0u, archiver.getSizeProcessed());
    EXPECT_EQ(5u, archiver.getSize());
}

// A read that fails ends the list's sequence early, with the checksum of
// what was read; the archiver answers null for it (a directory opens but
// cannot be read).
TEST(FileArchiver, AReadErrorEndsTheSequence)
{
    KVTestDirectory dir;
    List list("remote");
    // Load succeeds, because the failure appears only with the first read of data.
    ASSERT_TRUE(list.load(dir.path().c_str(), 10, false, 1));
    const std::vector<Step> steps = StepsOf(list);
    ASSERT_EQ(2u, steps.size());
    // The number is not compared: it is the size reported for a directory, which depends on the
    // file system.
    EXPECT_EQ(FTM::CREATE_FILE, steps[0].event);
    EXPECT_EQ((Step{FTM::FILE_COMPLETE, "", 0}), steps[1]);

    Archiver archiver("remote");
    ASSERT_TRUE(archiver.load(dir.path().c_str(), 10, false, 1));
    std::unique_ptr<FTM> create(archiver.read());
    ASSERT_NE(nullptr, create);
    EXPECT_EQ(FTM::CREATE_FILE, create->GetEvent());
    // Null does not end the sequence in this case: the next call still delivers the complete
    // message, with checksum 0 since nothing was read, and only the null after that is the end.
    EXPECT_EQ(nullptr, std::unique_ptr<FTM>(archiver.read()));  // the failed read
    std::unique_ptr<FTM> complete(archiver.read());
    ASSERT_NE(nullptr, complete);
    EXPECT_EQ((Step{FTM::FILE_COMPLETE, "", 0}), StepOf(*complete));
    EXPECT_EQ(nullptr, std::unique_ptr<FTM>(archiver.read()));
}

TEST(FileArchiver, ACloneIsAFileMessageListOfCopies)
{
    KVTestDirectory dir;
    WriteFile(dir.file("f"), "abcdef");
    List list("remote.bin");
    ASSERT_TRUE(list.load(dir.file("f").c_str(), 4, false, 1));
    // Clone returns the base type. The cast shows that the copy is still a file message list,
    // without which it could not be saved as a file.
    std::unique_ptr<KVATPMessageList> copy(list.clone());
    List* typed = dynamic_cast<List*>(copy.get());
    ASSERT_NE(nullptr, typed);
    EXPECT_EQ("remote.bin", typed->name().std());
    EXPECT_EQ(StepsOf(list), StepsOf(*typed));
    // Equal steps but different addresses: the copy has messages of its own and can outlive the
    // list it came from.
    EXPECT_NE(list[0], (*typed)[0]);
    EXPECT_TRUE(typed->save(dir.file("g").c_str()));
    EXPECT_EQ("abcdef", readTestFile(dir.file("g")));
}
