#pragma once
// KVATPFileTransferMessage (type 40, "File Transfer"): one step of a
// file-transfer conversation between the session manager and the library (a
// directory listing, a file request, a chunk of file data, ...). A named
// message, not routable: the constructor's fields (FILENAME, FTX_EVENT,
// REQUEST_ID, the optional status), then what the builders append in the
// order of their calls.
//
// Received messages decode on the first getter; decoding again starts
// afresh, so nothing of an earlier decoding (a listing, a chunk) outlives it.
// The file name and status text point into the message's data and the chunk
// of file data into a copy the message holds: all stay valid while the
// message lives and no field is appended. File names are taken and given as
// they are; what a name may refer to on disk is for the caller to decide. A
// message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/session/directory_listing.h"

#include <cstdint>
#include <memory>
#include <vector>

class OMBX_EXPORT KVATPFileTransferMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 40;
    // How some of its fields travel: FILE_DATA: a ByteStream holding a Buffer
    // of the same id.

    // The steps of a conversation (the wire values are fixed).
    enum EventType_e : uint32_t {
        NOT_SPECIFIED = 0,
        GET_DIRECTORY_LIST = 1,
        DIRECTORY_LIST_ACCEPTED = 2,
        DIRECTORY_LIST_REJECTED = 3,
        CREATE_DIRECTORY = 4,
        CREATE_DIRECTORY_ACCEPTED = 5,
        CREATE_DIRECTORY_REJECTED = 6,
        REQUEST_FILE = 7,
        REQUEST_FILE_ACKNOWLEDGED = 8,
        REQUEST_FILE_ACCEPTED = 9,
        REQUEST_FILE_REJECTED = 10,
        CREATE_FILE = 11,
        WRITE_FILE_DATA = 12,
        FILE_COMPLETE = 13,
        CANCEL_FILE = 14,
        CANCEL_FILE_ACCEPTED = 15,
        CANCEL_FILE_REJECTED = 16,
        ERROR_NOTIFICATION = 17,
        DELETE_FILE = 18,
        DELETE_FILE_ACKNOWLEDGED = 19,
        DELETE_FILE_ACCEPTED = 20,
        DELETE_FILE_REJECTED = 21
    };

    // A new empty message for decoding; another type than 40 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);
    // The event's display text: "not specified" for 0, "Get Directory List"
    // for 1 and so on; "unknown" for any value above 21.
    static const char* getEventAsString(EventType_e event);

    // FILENAME (when `fileName` is not null), FTX_EVENT, REQUEST_ID, then
    // with a status CMDSTATUS and, when its text is not null, STATUSTEXT.
    KVATPFileTransferMessage(const char* fileName, EventType_e event, unsigned int requestId,
                             const KVATI_CMD_STATUS_DESC* status);
    ~KVATPFileTransferMessage() override;

    // Appends one FILE_DATA ByteStream holding a FILE_DATA Buffer of the
    // bytes, compressed at once when `compress` (and when that makes it
    // smaller), and records `size` as the stored data size. Null data or size
    // 0 appends nothing. Bytes too many for one nested stream throw
    // KVATUException 10004 and append nothing.
    void AddFileData(const char* data, unsigned short size, bool compress);
    // Appends the listing as one DIRECTORY_LIST field. A listing too large
    // for one nested stream throws KVATUException 10004 and appends nothing.
    void AddDirectoryList(const KVATPDirectory& directory);
    // Append FILESIZE (UInt32), CHECKSUM (UInt32) and FILE_DATA_RATE (Int32).
    void SetFileSize(unsigned int size);
    void SetFileChecksum(unsigned int checksum);
    void SetDataRate(int bytesPerSecond);

    // A field the message does not carry gives null or 0, and of a repeated
    // field the last one counts.
    const char* GetFileName() const;
    unsigned int GetFileSize() const;
    EventType_e GetEvent() const;
    unsigned int GetRequestId() const;
    // The status, owned by the message: code 0 and a null text when the
    // message carries none.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus() const;
    // The listing rebuilt from the last DIRECTORY_LIST field, owned by the
    // message; null when there is none.
    const KVATPDirectory* GetDirectory() const;
    unsigned int GetDataRate() const;
    unsigned int GetFileChecksum() const;
    // The chunk of file data of the last FILE_DATA field, taken out of it on
    // the first call: null and 0 when there is none, or when that field is
    // not a nested list holding a FILE_DATA Buffer (a compressed one that
    // does not inflate, say).
    const char* GetFileData() const;
    unsigned int GetFileDataSize() const;
    // The size given to the last AddFileData that appended data; 0 before
    // any. Not decoded: it exists on the building side only.
    unsigned int GetStoredDataSize() const { return m_storedDataSize; }

    // "Command [<event>] Request [<request id>] Message[<status text>]" at
    // every level, "NO_TEXT" standing for a missing status text.
    KVATUString Describe(DescribeLevel_e level) override;

    void GetFieldData() override;
    void FreeFieldData() override;

protected:
    // The decoding form (type 40, no body yet).
    KVATPFileTransferMessage();

    // One field into the decoded view: true when it was taken.
    virtual bool DecodeFieldData(KVATPField& f);

private:
    // Takes the chunk out of the held FILE_DATA field, once per decoding.
    void UnpackFileData() const;

    const char* m_fileName = nullptr;
    uint32_t m_fileSize = 0;
    EventType_e m_event = NOT_SPECIFIED;
    uint32_t m_requestId = 0;
    KVATI_CMD_STATUS_DESC m_status{0, nullptr};
    std::unique_ptr<KVATPDirectory> m_directory;
    uint32_t m_dataRate = 0;
    uint32_t m_checksum = 0;
    // The last FILE_DATA field as decoded (it refers into the data, or into
    // an inflated copy the message keeps), and the chunk taken out of it
    // when first asked for (a cache of the decoded view, hence mutable).
    KVATPField m_fileDataField;
    bool m_hasFileDataField = false;
    mutable bool m_fileDataUnpacked = false;
    mutable std::vector<char> m_fileData;
    uint32_t m_storedDataSize = 0;
};
