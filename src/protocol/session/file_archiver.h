#pragma once
// A file as it travels over the session: one "Create File" file-transfer
// message with its size, one "Write File Data" message per chunk of its bytes
// in file order (a last chunk may be empty), and one "File Complete" message
// with the checksum of all its bytes (KVATUChecksum: the sum of every byte,
// taken as a signed 8-bit value, XORed with sm_uiCode). Both classes carry
// the remote file name as the list's name and as FILENAME of every message
// they build.
//
//   KVATPFileMessageList holds a whole sequence in memory: load builds that
//     of a local file, save writes a collected one (a download) to a file;
//   KVATPFileMessageArchiver streams: load then read hands out the sequence
//     of a local file one message at a time (an upload, paced by the caller),
//     save then insert writes a sequence message by message.
//
// A chunk is at most what one message can carry: a larger chunk size is
// lowered to that, a chunk size of 0 is refused, and files of 4 GiB or more
// (beyond the 32-bit FILESIZE) are refused. A file being written goes to a
// temporary file beside the destination, which takes the destination's place
// only after a "File Complete" whose checksum matches: an existing file is
// never truncated or left half written by a failed transfer. Paths are used
// as the caller gives them; which paths a peer may name is for the caller to
// decide. Neither class has a lock: one thread at a time.

#include "platform/directory.h"
#include "platform/export.h"
#include "platform/files.h"
#include "protocol/core/message_list.h"
#include "protocol/session/file_transfer_message.h"
#include "utilities/errors/errors.h"

#include <cstdint>
#include <memory>
#include <string>

// One file being received: the replacement that takes the destination's
// place at its "File Complete", and the checksum of what was written.
class OMBX_EXPORT KVATPReceivedFile {
public:
    // Takes one step of a sequence: "Create File" opens the replacement for
    // `path`, "Write File Data" writes the chunk, "File Complete" checks the
    // checksum and puts the file in place (then `completed` is set); every
    // other event is passed over. Answers null, or the text of the error that
    // stops the sequence; the caller then abandons the file.
    const char* write(const KVATPFileTransferMessage& m, const std::string& path, bool& completed);
    // Removes what was written and not yet put in place.
    void abandon() { m_file.discard(); }
    bool isOpen() const { return m_file.isOpen(); }

private:
    OMBXReplacementFile m_file;
    uint32_t m_checksum = 0;
};

class OMBX_EXPORT KVATPFileMessageList : public KVATPMessageList {
public:
    static constexpr unsigned int sm_uiCode = 0xA4;

    // The errors of save: the sequence is wrong or the file cannot be written.
    class OMBX_EXPORT FileError : public KVATUXmsg {
    public:
        explicit FileError(const char* text);
        ~FileError() override;
    };

    // An empty list for the remote file `name` (null is taken as empty).
    explicit KVATPFileMessageList(const char* name);
    ~KVATPFileMessageList() override;

    // Appends the whole sequence of the local file at `path`: "Create File",
    // the chunks of at most `chunkSize` bytes (compressed when `compress`),
    // "File Complete"; every message with `requestId`. A read error ends the
    // sequence early, still with "File Complete" and the checksum of the
    // chunks read. False, with the list emptied, when the file cannot be
    // opened, the chunk size is 0, the file is 4 GiB or more (error 10019 on
    // record) or a message cannot be built.
    bool load(const char* path, unsigned int chunkSize, bool compress, unsigned int requestId);
    // Writes the held sequence to `path`, passing over messages that are not
    // file-transfer messages and events of other kinds. True when the file
    // was completed and put in place; false when the list ends before its
    // "File Complete" (the file at `path` is then left as it was). A wrong
    // sequence or a file that cannot be written throws FileError, leaving the
    // file at `path` as it was.
    bool save(const char* path);
    // A new list of the same name with a clone of every message; null when
    // memory is short.
    KVATPMessageList* clone() override;

protected:
    KVATPFileMessageList(const KVATPFileMessageList& other);
    KVATPFileMessageList& operator=(const KVATPFileMessageList& other);

private:
    bool loadSequence(const char* path, unsigned int chunkSize, bool compress, unsigned int requestId);
};

class OMBX_EXPORT KVATPFileMessageArchiver : public KVATPMessageList {
public:
    static constexpr unsigned int sm_uiCode = KVATPFileMessageList::sm_uiCode;

    // The errors of insert: the sequence is wrong or the file cannot be written.
    class OMBX_EXPORT FileError : public KVATUXmsg {
    public:
        explicit FileError(const char* text);
        ~FileError() override;
    };

    // No file, every number 0, no destination; `name` is the remote file name
    // (null is taken as empty).
    explicit KVATPFileMessageArchiver(const char* name);
    // Closes a file being read; removes a file being written that was not
    // completed.
    ~KVATPFileMessageArchiver() override;
    KVATPFileMessageArchiver(const KVATPFileMessageArchiver&) = delete;
    KVATPFileMessageArchiver& operator=(const KVATPFileMessageArchiver&) = delete;

    // Writes the step of `m` to the destination named by save (see
    // KVATPReceivedFile::write). Messages that are not file-transfer messages
    // are passed over. The size becomes the FILESIZE of a "Create File" (the
    // processed count restarts), and the processed count grows by each chunk
    // written. An error throws FileError; the file written so far is then
    // removed and the destination left as it was.
    void insert(const KVATPMessage& m) override;
    // The same; the message is deleted afterwards, also when insert throws.
    void insert(KVATPMessage* m) override;
    // Names the destination for insert; always false.
    virtual bool save(const char* path);
    // Prepares read for the local file at `path`, closing any file still
    // open (one being written is removed unfinished). False when the file
    // cannot be opened, the chunk size is 0, or the file is 4 GiB or more
    // (error 10019 on record).
    virtual bool load(const char* path, unsigned int chunkSize, bool compress, unsigned int requestId);
    // The next message of the loaded file, owned by the caller: "Create
    // File", the chunks, then "File Complete" (which closes the file); null
    // when no file is open, and for a read that fails.
    virtual KVATPFileTransferMessage* read();

    // The size of the loaded file, or the FILESIZE of the last "Create File"
    // inserted.
    unsigned int getSize() const { return m_size; }
    // The bytes written by insert since the last "Create File".
    unsigned int getSizeProcessed() const { return m_processed; }

private:
    OMBXInputFile m_source;
    KVATPReceivedFile m_received;
    bool m_createFileSent = false;
    uint32_t m_checksum = 0;
    uint32_t m_size = 0;
    std::string m_path;
    uint32_t m_chunkSize = 0;
    bool m_compress = false;
    uint32_t m_requestId = 0;
    uint32_t m_processed = 0;
};
