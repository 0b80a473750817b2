#pragma once
// KVATPXMLMessage (type 15, "XML"): a command text, a request id and a block
// of bytes (typically an XML document) exchanged between components of the
// network; a named message without routing. When building, the caller's text
// and bytes are packed at once and need to live only for the constructor
// call; the texts and bytes of a received message point into its data and
// live as long as the message while no field is appended. Nothing in it is
// enciphered. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/routable_message.h"

#include <cstdint>

class OMBX_EXPORT KVATPXMLMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 15;

    // A new empty message for decoding. Another type than 15 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The decoding form: type 15, no command, request id 0, no data.
    KVATPXMLMessage();
    // XML_COMMAND, XML_REQUEST_ID, then XML_DATABUF with the view's bytes. A
    // null command, or a null data pointer with a length above 0, throws
    // KVATUException 20006 "Bad parameters for XML message" and packs
    // nothing.
    KVATPXMLMessage(char* command, unsigned int requestId, KVATUDataBuf data);
    ~KVATPXMLMessage() override;

    // Decode first when needed. Null / 0 / an empty view when absent.
    const char* GetCommand() const;
    unsigned int GetRequestID() const;
    KVATUDataBuf GetDataBuf() const;

    void GetFieldData() override;
    void FreeFieldData() override;

private:
    const char* m_command = nullptr;
    uint32_t m_requestId = 0;
    KVATUDataBuf m_data;
};
