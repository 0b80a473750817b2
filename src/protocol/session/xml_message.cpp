/*
 * Carries a command, a request id and a block of bytes as three fields of a named message. The
 * building constructor checks its arguments and packs them, while the getters trigger decoding
 * when needed and then return the members that GetFieldData filled. The command and the bytes are
 * held as views rather than copies, so FreeFieldData only resets them and has nothing to delete.
 */
#include "protocol/session/xml_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"

#include <new>

KVATUMessage* KVATPXMLMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPXMLMessage();
}

KVATPXMLMessage::KVATPXMLMessage() { SetType(MESSAGE_TYPE); }

KVATPXMLMessage::KVATPXMLMessage(char* command, unsigned int requestId, KVATUDataBuf data)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Checked before the first append, so bad arguments pack no field. A null data pointer with
    // length 0 passes and stands for an empty block; the same pointer with length 5 throws.
    if (command == nullptr || (data.data == nullptr && data.len > 0))
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for XML message");
    *this << KVATPField::String(XML_COMMAND, command);
    *this << KVATPField::UInt32(XML_REQUEST_ID, requestId);
    *this << KVATPField::DataBuffer(XML_DATABUF, data);
}

KVATPXMLMessage::~KVATPXMLMessage() = default;

const char* KVATPXMLMessage::GetCommand() const
{
    EnsureFieldData();
    return m_command;
}

unsigned int KVATPXMLMessage::GetRequestID() const
{
    EnsureFieldData();
    return m_requestId;
}

KVATUDataBuf KVATPXMLMessage::GetDataBuf() const
{
    EnsureFieldData();
    return m_data;
}

void KVATPXMLMessage::FreeFieldData()
{
    m_command = nullptr;
    m_requestId = 0;
    m_data = KVATUDataBuf();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPXMLMessage::GetFieldData()
{
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case XML_COMMAND: m_command = KVATPStringOrNull(f); break;
            case XML_REQUEST_ID: m_requestId = KVATPNumberOfField(f); break;
            case XML_DATABUF:
                // Only a plain Buffer holds the bytes; anything else in its
                // place (an enciphered value among them) holds none.
                if (f.TypeByte() == KVATUField::Buffer)
                    m_data = KVATUDataBuf(f.Data().buffer.data, f.Data().buffer.len);
                else
                    m_data = KVATUDataBuf();
                break;
            default:
                // Fields other than the three above are offered to CheckField first, and only
                // those it does not accept are logged. An unexpected field therefore gives a
                // warning and decoding goes on.
                if (!CheckField(f))
                    KVATPProtocol::LogUnexpectedFieldWarning("KVATPXMLMessage::GetFieldData", f.Id());
                break;
            }
        },
        nullptr, FieldRestore::AsReceived);
}
