#pragma once
// KVATIDownload, the record of one file the application asked the session
// manager for: the remote name (its key), the local name and directory, the
// size the server announced and the bytes received so far, and the server's
// "Create File", "Write File Data" and "File Complete" messages, kept until
// the file is written at "File Complete".
//
// The file is written as a whole only after a "File Complete" whose checksum
// matches, through a temporary file in the local directory that then takes
// the target's place: a failed or abandoned download leaves the target as it
// was. The data held is capped at the announced size, so a server cannot
// make the record grow without end. Used by one thread at a time (the
// application's); no lock.

#include "api/descriptors/session_descriptors.h"
#include "platform/export.h"
#include "protocol/session/file_archiver.h"
#include "protocol/session/file_transfer_message.h"

#include <cstdint>
#include <string>

class OMBX_EXPORT KVATIDownload {
public:
    // Copies the names; size and received 0; no messages.
    KVATIDownload(const std::string& remoteName, const std::string& localName, const std::string& localDirectory);
    KVATIDownload(const KVATIDownload&) = delete;
    KVATIDownload& operator=(const KVATIDownload&) = delete;
    ~KVATIDownload();

    // Points the descriptor at the record's names (valid while it lives).
    void fill(KVATI_FTX_REQUEST_DESC& request) const;
    void fill(KVATI_FTX_STATUS_DESC& status) const;
    // Null or 0 in every member.
    static void release(KVATI_FTX_REQUEST_DESC& request);
    static void release(KVATI_FTX_STATUS_DESC& status);

    // Records one progress message: "Create File" takes the announced size
    // and restarts the count, "Write File Data" adds its data size; each of
    // the three is kept. Answers null, or the text of the fault that ends the
    // download: a second "Create File", data before any "Create File", or
    // data beyond the announced size (nothing of the offending message is
    // kept).
    const char* insert(const KVATPFileTransferMessage& m);
    // Writes the kept messages to the local path and puts the file in place.
    // Throws KVATPFileMessageList::FileError (the target is then unchanged).
    void writeFile();

    // The local directory, "/" and the local name.
    std::string path() const;
    const std::string& remoteName() const { return m_remoteName; }
    uint32_t fileSize() const { return m_fileSize; }
    uint32_t received() const { return m_received; }

private:
    std::string m_remoteName;
    std::string m_localName;
    std::string m_localDirectory;
    uint32_t m_fileSize = 0;
    uint32_t m_received = 0;
    bool m_created = false;
    KVATPFileMessageList m_messages;
};
