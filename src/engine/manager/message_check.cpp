#include "engine/manager/message_check.h"

#include "engine/common/api_topics.h"
#include "protocol/core/field_interpreter.h"
#include "protocol/core/protocol_message.h"
#include "utilities/logs/error_log.h"
#include "utilities/text/dump_buffer.h"
#include "utilities/wire/field_mask.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// What a dump must not show: the values that every printer leaves empty
// (the password fields and the enciphered property fields), and every
// enciphered value, whose field key every peer holds.
bool isSecret(uint16_t id, unsigned char typeByte)
{
    return KVATPIsConcealedField(id) || (typeByte & KVATUField::ENCRYPTED_FLAG) != 0;
}

// The message's buffer, header first, with its body in the clear: a body
// compressed or enciphered is restored first, and not packed again as
// sending would, so that the comparison and the dumps see its fields.
const char* clearBuffer(KVATPMessage& m)
{
    if (m.IsCompressed())
        m.Uncompress();
    if (!m.IsCompressed())
        m.Decrypt();
    m.FillHeader();
    return m.GetByteStream().GetBuffer();
}

// Dumps a copy of the buffer whose secret values are overwritten in place,
// so that every other byte keeps its offset.
void dumpMasked(std::ostream& out, KVATPMessage& m, const char* buffer)
{
    const unsigned int size = m.GetBufferSize();
    const unsigned int dataSize = m.GetDataSize();
    std::string bytes(buffer, size);
    if (dataSize <= size)
        KVATUMaskFields(&bytes[size - dataSize], dataSize, isSecret);
    KVATUDumpBuffer::dumpBuffer(out, bytes.data(), size);
}

}  // namespace

void KVATICheckMessage(KVATPMessage* copy, KVATPMessage* original, KVATUErrLog& errorLog)
{
    if (copy == nullptr) {
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Copy message is invalid");
        return;
    }
    if (original == nullptr) {
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message is invalid");
        return;
    }
    const char* a = clearBuffer(*original);
    const char* b = clearBuffer(*copy);
    const unsigned int originalSize = original->GetBufferSize();
    const unsigned int copySize = copy->GetBufferSize();
    if (originalSize != copySize)
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message and copy differ in size: original " +
                                         std::to_string(originalSize) + "b vs. copy " + std::to_string(copySize) + "b");
    if (std::memcmp(a, b, std::min(originalSize, copySize)) == 0)
        return;
    KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message and copy differ in content");
    dumpMasked(errorLog.Stream(), *original, a);
    dumpMasked(errorLog.Stream(), *copy, b);
}
