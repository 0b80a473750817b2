#include "engine/manager/message_check.h"

#include "engine/common/api_topics.h"
#include "protocol/core/protocol_message.h"
#include "utilities/logs/error_log.h"
#include "utilities/text/dump_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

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
    for (KVATPMessage* m : {copy, original})
        if (m->IsCompressed())
            m->Uncompress();
    const unsigned int originalSize = original->GetBufferSize();
    const unsigned int copySize = copy->GetBufferSize();
    if (originalSize != copySize)
        KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message and copy differ in size: original " +
                                         std::to_string(originalSize) + "b vs. copy " + std::to_string(copySize) +
                                         "b");
    const char* a = original->GetBuffer();
    const char* b = copy->GetBuffer();
    if (std::memcmp(a, b, std::min(originalSize, copySize)) == 0)
        return;
    KVATILogTopicLine(API_TOPIC, "CheckMessage: Original message and copy differ in content");
    // The dumps leave out passwords: each message is first filtered of them.
    const KVTValSlist<int> secrets = [] {
        KVTValSlist<int> ids;
        ids.append(0xFF02);
        ids.append(0xFF4A);
        ids.append(0xFF4B);
        return ids;
    }();
    for (KVATPMessage* m : {original, copy}) {
        std::unique_ptr<KVATPMessage> filtered(KVATPMessage::CreateFilteredMessage(m, secrets));
        if (filtered)
            KVATUDumpBuffer::dumpBuffer(errorLog.Stream(), filtered->GetBuffer(), filtered->GetBufferSize());
    }
}
