/*
 * Turns a local file into a sequence of file-transfer messages and such a sequence back into a
 * file. Both sending classes build their messages through the same helpers, which limit the chunk
 * size, open the source and add each chunk to a running checksum; one class loops over them at
 * once, the other keeps its position in members between read calls. Receiving goes through
 * KVATPReceivedFile::write for both classes, which answers an error text that they turn into their
 * own FileError after abandoning the file. In the archiver, load has to succeed before read yields
 * messages, and the destination has to be named before a "Create File" is inserted.
 */
#include "protocol/session/file_archiver.h"

#include "utilities/wire/byte_stream.h"
#include "utilities/wire/checksum.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace {

using FTM = KVATPFileTransferMessage;

// Common start of every message built here; the callers add what their event needs, so name, event
// and request id are set in one place.
std::unique_ptr<FTM> Step(const KVATUString& name, FTM::EventType_e event, uint32_t requestId)
{
    return std::unique_ptr<FTM>(new FTM(name.c_str(), event, requestId, nullptr));
}

std::unique_ptr<FTM> CreateFileStep(const KVATUString& name, uint32_t requestId, uint32_t size)
{
    std::unique_ptr<FTM> m = Step(name, FTM::CREATE_FILE, requestId);
    m->SetFileSize(size);
    return m;
}

std::unique_ptr<FTM> FileCompleteStep(const KVATUString& name, uint32_t requestId, uint32_t checksum)
{
    std::unique_ptr<FTM> m = Step(name, FTM::FILE_COMPLETE, requestId);
    m->SetFileChecksum(checksum);
    return m;
}

// The largest chunk that one "Write File Data" message of this name carries
// within the data limit of a message, measured on such a message: a chunk
// beyond it would not fit, and its length and checksum would disagree with
// what is sent. 0 when nothing fits.
unsigned int LargestChunk(const KVATUString& name)
{
    std::unique_ptr<FTM> probe = Step(name, FTM::WRITE_FILE_DATA, 0);
    const char byte = 0;
    // One uncompressed byte makes the message include whatever the data field itself costs, which
    // an empty message might not show.
    probe->AddFileData(&byte, 1, false);
    // Takes the probe's own byte off again: if the stream measured 61 bytes, the overhead would be
    // 60 and a chunk could use the limit less 60.
    const unsigned int overhead = probe->GetByteStream().GetStreamSize() - 1u;
    // The comparison comes before the subtraction because both are unsigned: an overhead above the
    // limit would wrap to a huge chunk size instead of giving 0.
    return overhead < KVATUByteStream::MAX_DATA_SIZE ? KVATUByteStream::MAX_DATA_SIZE - overhead : 0;
}

// Opens the local file to send and takes its size from the open file's
// status (0 when that cannot be read). False when it cannot be opened, or
// when it is too large for the 32-bit FILESIZE (then on record).
bool OpenSource(OMBXInputFile& source, const char* path, uint32_t& size)
{
    // Set before the first return, so a caller reads 0 and no stale size after a failed open.
    size = 0;
    if (path == nullptr || !source.open(path))
        return false;
    uint64_t bytes = 0;
    // A size that cannot be read is not an error: the file stays open and is sent with a size of
    // 0.
    if (source.size(bytes)) {
        // The largest accepted size is 4294967295 bytes; one byte more would be cut to 0 by the
        // cast below.
        if (bytes > UINT32_MAX) {
            // The source belongs to the caller and would otherwise stay open after a refusal; the
            // archiver's read takes an open source as a loaded file.
            source.close();
            KVATUException::Report(KVATU_ERR_BAD_VALUE, KVATUErr::ERROR,
                                   KVATUErrStr("File too large to transfer (4 GiB or more): ") + path);
            return false;
        }
        size = static_cast<uint32_t>(bytes);
    }
    return true;
}

// Reads the next chunk of `source` into `buffer` and answers its "Write File
// Data" message, the bytes added to `checksum`; null when the read failed.
std::unique_ptr<FTM> ReadChunk(OMBXInputFile& source, std::vector<char>& buffer, const KVATUString& name,
                               uint32_t requestId, bool compress, uint32_t& checksum)
{
    const size_t got = source.read(buffer.data(), buffer.size());
    // Tested before the checksum is touched, so bytes of a failed read are neither sent nor
    // counted.
    if (source.failed())
        return nullptr;
    const unsigned short len = static_cast<unsigned short>(got);  // at most LargestChunk
    // Summed from the buffer before AddFileData may compress it, so the checksum is that of the
    // file's own bytes.
    checksum += KVATUChecksum::Generate(buffer.data(), len);
    std::unique_ptr<FTM> m = Step(name, FTM::WRITE_FILE_DATA, requestId);
    m->AddFileData(buffer.data(), len, compress);
    return m;
}

}  // namespace

// ---------------------------------------------------------------- received file

const char* KVATPReceivedFile::write(const KVATPFileTransferMessage& m, const std::string& path, bool& completed)
{
    switch (m.GetEvent()) {
    case FTM::CREATE_FILE:
        // Refused only while a file is open, so one object can receive several files in turn.
        if (m_file.isOpen())
            return "Invalid message sequence - duplicate create requests";
        if (!m_file.open(path))
            return "Failed to open file for writing";
        // Starts afresh for each file; a sum left from an earlier one would make the comparison at
        // "File Complete" fail.
        m_checksum = 0;
        return nullptr;
    case FTM::WRITE_FILE_DATA: {
        if (!m_file.isOpen())
            return "Cannot write file data - File not created";
        const char* data = m.GetFileData();
        const unsigned int len = m.GetFileDataSize();
        m_checksum += KVATUChecksum::Generate(data, static_cast<unsigned short>(len));
        // An empty chunk is a valid step and skips the write instead of counting as a failure.
        if (len > 0 && !m_file.write(data, len))
            return "Failed to write data to file";
        return nullptr;
    }
    case FTM::FILE_COMPLETE:
        if (!m_file.isOpen())
            return "Cannot complete file - file not yet created";
        // Compared before the commit, so a mismatch returns with the destination still untouched.
        if (m.GetFileChecksum() != m_checksum)
            return "Invalid checksum";
        // The bytes reach the destination only here, all at once.
        if (!m_file.commit())
            return "Failed to write data to file";
        // Only ever set to true here and never reset, so the caller must initialise it to false.
        completed = true;
        return nullptr;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- message list

KVATPFileMessageList::FileError::FileError(const char* text) : KVATUXmsg(text, true) {}
KVATPFileMessageList::FileError::~FileError() = default;

KVATPFileMessageList::KVATPFileMessageList(const char* name) : KVATPMessageList(name) {}

KVATPFileMessageList::KVATPFileMessageList(const KVATPFileMessageList& other) : KVATPMessageList(other) {}

// The class adds no data members, so the base assignment copies the whole state.
KVATPFileMessageList& KVATPFileMessageList::operator=(const KVATPFileMessageList& other)
{
    KVATPMessageList::operator=(other);
    return *this;
}

KVATPFileMessageList::~KVATPFileMessageList() = default;

KVATPMessageList* KVATPFileMessageList::clone()
{
    try {
        return new KVATPFileMessageList(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool KVATPFileMessageList::load(const char* path, unsigned int chunkSize, bool compress, unsigned int requestId)
{
    try {
        if (loadSequence(path, chunkSize, compress, requestId))
            return true;
    } catch (const KVATUException&) {
        // Already on record; the sequence is not sent half built.
    } catch (const std::bad_alloc&) {
    }
    // Reached by a false result as well as by both exceptions. It removes everything in the list,
    // including messages held before this call.
    clearAndDestroy();
    return false;
}

bool KVATPFileMessageList::loadSequence(const char* path, unsigned int chunkSize, bool compress, unsigned int requestId)
{
    // With a limit of 60000, a chunkSize of 100000 gives chunks of 60000 and a chunkSize of 1000
    // stays 1000. LargestChunk may throw for a name that fits no message, which load catches.
    const unsigned int chunk = std::min(chunkSize, LargestChunk(name()));
    if (chunk == 0)
        return false;
    OMBXInputFile source;
    uint32_t size = 0;
    if (!OpenSource(source, path, size))
        return false;
    std::vector<char> buffer(chunk);
    // Inserted only after the source is open and its size known, as the size travels in this first
    // message; release hands the message to the list.
    insert(CreateFileStep(name(), requestId, size).release());
    uint32_t checksum = 0;
    // A file of 2500 bytes with a chunk of 1000 gives messages of 1000, 1000 and 500 bytes. After
    // a failed read ReadChunk answers null and failed() ends the loop, so "File Complete" still
    // follows.
    while (!source.atEnd() && !source.failed()) {
        if (std::unique_ptr<FTM> m = ReadChunk(source, buffer, name(), requestId, compress, checksum))
            insert(m.release());
    }
    insert(FileCompleteStep(name(), requestId, checksum).release());
    return true;
}

bool KVATPFileMessageList::save(const char* path)
{
    const std::string destination = path != nullptr ? path : "";
    KVATPReceivedFile file;
    bool completed = false;
    for (const KVSListNode<KVATPMessage*>* node = messages().head; node != nullptr; node = node->next) {
        const FTM* step = dynamic_cast<const FTM*>(node->value);
        if (step == nullptr)
            continue;
        if (const char* error = file.write(*step, destination, completed)) {
            // Discards the partial replacement before the exception leaves, so a failed sequence
            // leaves nothing behind.
            file.abandon();
            throw FileError(error);
        }
    }
    // A file begun after the last "File Complete" is not put in place.
    const bool finished = completed && !file.isOpen();
    // Follows the test of isOpen above, so that discarding an unfinished file cannot influence the
    // result.
    file.abandon();
    return finished;
}

// ---------------------------------------------------------------- archiver

KVATPFileMessageArchiver::FileError::FileError(const char* text) : KVATUXmsg(text, true) {}
KVATPFileMessageArchiver::FileError::~FileError() = default;

KVATPFileMessageArchiver::KVATPFileMessageArchiver(const char* name) : KVATPMessageList(name) {}

KVATPFileMessageArchiver::~KVATPFileMessageArchiver() = default;

bool KVATPFileMessageArchiver::save(const char* path)
{
    // Only stored here; write uses the path when a "Create File" arrives, so a change during a
    // transfer affects the next file. load overwrites the same member, so save has to be called
    // after load and before inserting.
    m_path = path != nullptr ? path : "";
    return false;
}

void KVATPFileMessageArchiver::insert(const KVATPMessage& m)
{
    const FTM* step = dynamic_cast<const FTM*>(&m);
    if (step == nullptr)
        return;
    bool completed = false;
    if (const char* error = m_received.write(*step, m_path, completed)) {
        m_received.abandon();
        throw FileError(error);
    }
    // The counters change only after write succeeded, so a rejected step leaves size and progress
    // as they were.
    switch (step->GetEvent()) {
    case FTM::CREATE_FILE:
        m_size = step->GetFileSize();
        m_processed = 0;
        break;
    // Chunks of 1000, 1000 and 500 bytes bring the count to 2500.
    case FTM::WRITE_FILE_DATA: m_processed += step->GetFileDataSize(); break;
    default: break;
    }
}

void KVATPFileMessageArchiver::insert(KVATPMessage* m)
{
    // Takes ownership before anything can throw, which is what deletes the message on every path;
    // a null pointer is passed over.
    const std::unique_ptr<KVATPMessage> owned(m);
    if (owned != nullptr)
        insert(static_cast<const KVATPMessage&>(*owned));
}

bool KVATPFileMessageArchiver::load(const char* path, unsigned int chunkSize, bool compress, unsigned int requestId)
{
    // Both directions are reset before anything can fail, so after a false result no earlier file
    // is still open and read answers null.
    m_source.close();
    m_received.abandon();
    m_compress = compress;
    m_requestId = requestId;
    m_createFileSent = false;
    m_checksum = 0;
    m_size = 0;
    m_processed = 0;
    m_path = path != nullptr ? path : "";
    try {
        m_chunkSize = std::min(chunkSize, LargestChunk(name()));
    } catch (const KVATUException&) {
        m_chunkSize = 0;  // a name too long for any message (on record)
    }
    if (m_chunkSize == 0)
        return false;
    return OpenSource(m_source, path, m_size);
}

// Each call takes one step, decided by the source's state and m_createFileSent: first "Create
// File", then one chunk per call, then "File Complete". A failed read gives null once with the
// source still open; the call after it gives "File Complete" with the checksum of the chunks
// handed out.
KVATPFileTransferMessage* KVATPFileMessageArchiver::read()
{
    if (!m_source.isOpen())
        return nullptr;
    if (!m_createFileSent) {
        m_createFileSent = true;
        return CreateFileStep(name(), m_requestId, m_size).release();
    }
    if (m_source.atEnd() || m_source.failed()) {
        // Closed before the last message is built, so the next call finds no open file and answers
        // null.
        m_source.close();
        return FileCompleteStep(name(), m_requestId, m_checksum).release();
    }
    // Never empty, because load refuses a chunk size of 0 before it opens the source.
    std::vector<char> buffer(m_chunkSize);
    return ReadChunk(m_source, buffer, name(), m_requestId, m_compress, m_checksum).release();
}
