#include "protocol/session/file_transfer_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATPFileTransferMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPFileTransferMessage();
}

KVATPFileTransferMessage::KVATPFileTransferMessage()
{
    SetType(MESSAGE_TYPE);
}

KVATPFileTransferMessage::KVATPFileTransferMessage(const char* fileName, EventType_e event, unsigned int requestId,
                                                   const KVATI_CMD_STATUS_DESC* status)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (fileName != nullptr)
        *this << KVATPField::String(FILENAME, fileName);
    *this << KVATPField::UInt32(FTX_EVENT, static_cast<unsigned int>(event));
    *this << KVATPField::UInt32(REQUEST_ID, requestId);
    if (status != nullptr) {
        *this << KVATPField::Int32(CMDSTATUS, status->status);
        if (status->text != nullptr)
            *this << KVATPField::String(STATUSTEXT, status->text);
    }
}

KVATPFileTransferMessage::~KVATPFileTransferMessage() = default;

void KVATPFileTransferMessage::AddFileData(const char* data, unsigned short size, bool compress)
{
    if (data == nullptr || size == 0)
        return;
    KVATUByteStream nested;
    KVATPField::Buffer(FILE_DATA, data, size, false) >> nested;
    *this << KVATPField::DataBuffer(FILE_DATA, nested,
                                    compress ? KVATUField::CompressOnBuild : KVATUField::NotCompressed);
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

const KVATPDirectory* KVATPFileTransferMessage::GetDirectory()
{
    EnsureFieldData();
    return m_directory.get();
}

void KVATPFileTransferMessage::FreeFieldData()
{
    m_directory.reset();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPFileTransferMessage::GetFieldData()
{
    // Every decoding starts from the initial values.
    DecodeEachField([&](KVATPField& f) {
        if (!DecodeFieldData(f))
            CheckField(f);
    });
}

bool KVATPFileTransferMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case DIRECTORY_LIST:
        // A later listing replaces an earlier one.
        m_directory.reset(new KVATPDirectory(f));
        return true;
    default:
        return false;
    }
}
