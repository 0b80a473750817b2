/*
 * Builds and decodes one step of a file-transfer conversation. On the building side the
 * constructor and the Add and Set methods append fields straight to the message. On the receiving
 * side a getter calls EnsureFieldData, and GetFieldData then offers each field to DecodeFieldData,
 * which keeps its value in a member. File data takes one step more: decoding keeps just the outer
 * field, and UnpackFileData opens it when the bytes or their size are first asked for.
 * FreeFieldData puts the decoded members back to their initial values.
 */
#include "protocol/session/file_transfer_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <iterator>
#include <new>

namespace {

// Indexed by the event's wire value, so the order must follow EventType_e without gaps: 22 texts
// for the values 0 to 21, where entry 7, for example, is "Request File" for REQUEST_FILE.
const char* const kEventTexts[] = {
    "not specified",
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
};

}  // namespace

KVATUMessage* KVATPFileTransferMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    // A failed allocation gives null here instead of std::bad_alloc, so the caller has to test the
    // result.
    return new (std::nothrow) KVATPFileTransferMessage();
}

const char* KVATPFileTransferMessage::getEventAsString(EventType_e event)
{
    // A decoded event is cast from the wire without a range check, so any 32-bit value can arrive.
    // Being unsigned it needs one bound: 21 gives the last text, 22 gives "unknown".
    const uint32_t value = event;
    return value < std::size(kEventTexts) ? kEventTexts[value] : "unknown";
}

KVATPFileTransferMessage::KVATPFileTransferMessage() { SetType(MESSAGE_TYPE); }

KVATPFileTransferMessage::KVATPFileTransferMessage(const char* fileName, EventType_e event, unsigned int requestId,
                                                   const KVATI_CMD_STATUS_DESC* status)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (fileName != nullptr)
        *this << KVATPField::String(FILENAME, fileName);
    *this << KVATPField::UInt32(FTX_EVENT, static_cast<unsigned int>(event));
    *this << KVATPField::UInt32(REQUEST_ID, requestId);
    // The code and the text are separate fields: a status with a null text still sends its code.
    if (status != nullptr) {
        *this << KVATPField::Int32(CMDSTATUS, status->status);
        if (status->text != nullptr)
            *this << KVATPField::String(STATUSTEXT, status->text);
    }
}

KVATPFileTransferMessage::~KVATPFileTransferMessage() = default;

void KVATPFileTransferMessage::AddFileData(const char* data, unsigned short size, bool compress)
{
    // Leaving here also keeps m_storedDataSize at the size of the previous chunk.
    if (data == nullptr || size == 0)
        return;
    KVATUByteStream nested;
    // The inner Buffer carries the same id as the ByteStream around it. UnpackFileData looks for
    // exactly this id and type, so the two methods must change together.
    KVATPField::Buffer(FILE_DATA, data, size, false) >> nested;
    *this << KVATPField::DataBuffer(FILE_DATA, nested,
                                    compress ? KVATUField::CompressOnBuild : KVATUField::NotCompressed);
    // Set last, so an append that throws leaves the old size. It is replaced, not summed: chunks
    // of 1000 and then 200 bytes leave 200.
    m_storedDataSize = size;
}

void KVATPFileTransferMessage::AddDirectoryList(const KVATPDirectory& directory)
{
    // Packed aside first, so that a listing that does not fit leaves the
    // message as it was; then through the message's own packing, so that a
    // decoded message decodes afresh.
    KVATUByteStream fields;
    directory.serialise(fields);
    KVATPAppendFields(*this, fields);
}

void KVATPFileTransferMessage::SetFileSize(unsigned int size) { *this << KVATPField::UInt32(FILESIZE, size); }

void KVATPFileTransferMessage::SetFileChecksum(unsigned int checksum)
{
    *this << KVATPField::UInt32(CHECKSUM, checksum);
}

void KVATPFileTransferMessage::SetDataRate(int bytesPerSecond)
{
    *this << KVATPField::Int32(FILE_DATA_RATE, bytesPerSecond);
}

const char* KVATPFileTransferMessage::GetFileName() const
{
    // Must come before the member is read: until the fields are decoded the name is still its
    // initial null.
    EnsureFieldData();
    return m_fileName;
}

unsigned int KVATPFileTransferMessage::GetFileSize() const
{
    EnsureFieldData();
    return m_fileSize;
}

KVATPFileTransferMessage::EventType_e KVATPFileTransferMessage::GetEvent() const
{
    EnsureFieldData();
    return m_event;
}

unsigned int KVATPFileTransferMessage::GetRequestId() const
{
    EnsureFieldData();
    return m_requestId;
}

const KVATI_CMD_STATUS_DESC* KVATPFileTransferMessage::GetCmdStatus() const
{
    EnsureFieldData();
    // The address of a member, so it is never null; a caller tells a missing status by its
    // contents.
    return &m_status;
}

const KVATPDirectory* KVATPFileTransferMessage::GetDirectory() const
{
    EnsureFieldData();
    // Lent, not handed over: FreeFieldData, or a later listing met while decoding, destroys the
    // object behind this pointer.
    return m_directory.get();
}

unsigned int KVATPFileTransferMessage::GetDataRate() const
{
    EnsureFieldData();
    return m_dataRate;
}

unsigned int KVATPFileTransferMessage::GetFileChecksum() const
{
    EnsureFieldData();
    return m_checksum;
}

const char* KVATPFileTransferMessage::GetFileData() const
{
    UnpackFileData();
    // An empty vector may still return a non-null data(), so emptiness is tested to give null for
    // "no data".
    return m_fileData.empty() ? nullptr : m_fileData.data();
}

unsigned int KVATPFileTransferMessage::GetFileDataSize() const
{
    UnpackFileData();
    return static_cast<unsigned int>(m_fileData.size());
}

void KVATPFileTransferMessage::UnpackFileData() const
{
    EnsureFieldData();
    // Two flags, because an empty m_fileData alone could mean no field, a field not opened yet, or
    // one opened without finding data.
    if (m_fileDataUnpacked || !m_hasFileDataField)
        return;
    // Set before the list is read, so one that throws also counts as done and later calls do not
    // parse it again.
    m_fileDataUnpacked = true;
    // Copied out of the nested list: a nested field that arrives enciphered
    // is deciphered into a copy that lives only while it is read.
    try {
        KVATPForEachNestedField(m_fileDataField, [this](const KVATPField& f) {
            // Nested fields of another id or type are passed over. If several match, the last one
            // decides the content, since each replaces what was there.
            if (f.Id() == FILE_DATA && f.TypeByte() == KVATUField::Buffer) {
                const KVATUDataRep& v = f.Data();
                if (v.buffer.data != nullptr)
                    m_fileData.assign(v.buffer.data, v.buffer.data + v.buffer.len);
                else
                    m_fileData.clear();
            }
        });
    } catch (const KVATUException&) {
        // A malformed list (already in the error log) holds no data.
        m_fileData.clear();
    }
}

// Resets the decoded view before the base class resets its own part. m_storedDataSize is left out
// because it belongs to the building side and is not decoded.
void KVATPFileTransferMessage::FreeFieldData()
{
    m_fileName = nullptr;
    m_fileSize = 0;
    m_event = NOT_SPECIFIED;
    m_requestId = 0;
    m_status = KVATI_CMD_STATUS_DESC{0, nullptr};
    m_directory.reset();
    m_dataRate = 0;
    m_checksum = 0;
    m_fileDataField = KVATPField();
    m_hasFileDataField = false;
    m_fileDataUnpacked = false;
    m_fileData.clear();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPFileTransferMessage::GetFieldData()
{
    // Every decoding starts from the initial values.
    DecodeEachField([&](KVATPField& f) {
        // A field that is not taken goes on to CheckField; this includes a DIRECTORY_LIST that is
        // not a nested list.
        if (!DecodeFieldData(f))
            CheckField(f);
    });
}

bool KVATPFileTransferMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case FILENAME: m_fileName = KVATPStringOrNull(f); return true;
    case FILESIZE: m_fileSize = KVATPNumberOfField(f); return true;
    case FTX_EVENT: m_event = static_cast<EventType_e>(KVATPNumberOfField(f)); return true;
    case REQUEST_ID: m_requestId = KVATPNumberOfField(f); return true;
    case FILE_DATA_RATE: m_dataRate = KVATPNumberOfField(f); return true;
    case CHECKSUM: m_checksum = KVATPNumberOfField(f); return true;
    // The status is appended as Int32 but read as a plain number; the cast brings the sign back,
    // so 0xFFFFFFFF becomes -1.
    case CMDSTATUS: m_status.status = static_cast<int32_t>(KVATPNumberOfField(f)); return true;
    case STATUSTEXT: m_status.text = KVATPStringOrNull(f); return true;
    case DIRECTORY_LIST:
        // Only a nested list is a listing; a later listing replaces an
        // earlier one.
        if (!KVATPIsNestedList(f))
            return false;
        // The new listing is constructed before reset lets go of the old one, so if its
        // constructor throws, the earlier listing is still held.
        m_directory.reset(new KVATPDirectory(f));
        return true;
    case FILE_DATA:
        // Unpacked when first asked for; a later chunk replaces an earlier one.
        m_fileDataField = f;
        m_hasFileDataField = true;
        // The flag and the bytes belong to the field just replaced; resetting both makes the next
        // getter open the new one.
        m_fileDataUnpacked = false;
        m_fileData.clear();
        return true;
    default: return false;
    }
}

KVATUString KVATPFileTransferMessage::Describe(DescribeLevel_e /*level*/)
{
    EnsureFieldData();
    KVATUString text;
    // A null pointer must not reach %s, hence the substitute text.
    OMBXFormatString(text, "Command [%s] Request [%d] Message[%s]", getEventAsString(m_event),
                     static_cast<int>(m_requestId), m_status.text != nullptr ? m_status.text : "NO_TEXT");
    return text;
}
