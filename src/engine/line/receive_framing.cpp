#include "engine/line/receive_framing.h"

#include "engine/common/api_topics.h"
#include "protocol/core/protocol_message.h"
#include "utilities/errors/errors.h"

#include <cstring>
#include <string>

KVATIReceiveFraming::Source::~Source() = default;

KVATIReceiveFraming::KVATIReceiveFraming() : m_received(new char[BUFFER_SIZE]) {}

bool KVATIReceiveFraming::BufferAtLeast(Source& source, size_t count)
{
    if (m_readTo - m_framedTo >= count)
        return true;
    // The unframed start of a message moves to the front when the rest
    // would not fit behind it.
    if (BUFFER_SIZE - m_framedTo < count) {
        std::memmove(m_received.get(), m_received.get() + m_framedTo, m_readTo - m_framedTo);
        m_readTo -= m_framedTo;
        m_framedTo = 0;
    }
    while (m_readTo - m_framedTo < count) {
        const int n = source.ReceiveSome(m_received.get() + m_readTo, static_cast<int>(BUFFER_SIZE - m_readTo));
        if (n <= 0)
            return false;
        m_readTo += static_cast<size_t>(n);
    }
    return true;
}

bool KVATIReceiveFraming::WholeMessageBuffered() const
{
    const size_t headerSize = static_cast<size_t>(KVATPMessage::GetHeaderSize());
    const size_t buffered = m_readTo - m_framedTo;
    if (buffered < headerSize)
        return false;
    unsigned short protocolId = 0, version = 0, type = 0, numFields = 0, dataSize = 0;
    unsigned int seqno = 0;
    unsigned char flags = 0;
    KVATPMessage::Protocol().UnpackHeader(m_received.get() + m_framedTo, protocolId, version, seqno, type, flags,
                                          numFields, dataSize);
    // A bad header fails Next at once, without reading.
    return buffered - headerSize >= dataSize;
}

void KVATIReceiveFraming::Discard()
{
    m_framedTo = 0;
    m_readTo = 0;
}

std::unique_ptr<KVATPMessage> KVATIReceiveFraming::Next(Source& source)
{
    const size_t headerSize = static_cast<size_t>(KVATPMessage::GetHeaderSize());
    // Anything short of the whole header or body is a lost connection: a
    // partial message is never parsed, and what was buffered of it goes.
    // Whole messages already buffered are framed before the source is read.
    if (!BufferAtLeast(source, headerSize)) {
        Discard();
        return nullptr;
    }
    std::unique_ptr<KVATPMessage> message;
    try {
        message.reset(KVATPMessage::CreateInbound(m_received.get() + m_framedTo, static_cast<int>(headerSize)));
    } catch (const KVATUException& e) {
        KVATILogTopicLine(API_SESSION_TOPIC, std::string("Malformed message header : ") + e.GetText());
        Discard();
        return nullptr;
    }
    if (!message) {
        Discard();
        return nullptr;
    }
    m_framedTo += headerSize;
    const size_t size = message->GetDataSize() > 0 ? static_cast<size_t>(message->GetDataSize()) : 0;
    char* body = message->GetData();
    // A body larger than the buffer is read straight into the message after
    // what was buffered of it.
    const size_t buffered = size <= BUFFER_SIZE ? size : m_readTo - m_framedTo;
    if (!BufferAtLeast(source, buffered)) {
        Discard();
        return nullptr;
    }
    if (buffered > 0)
        std::memcpy(body, m_received.get() + m_framedTo, buffered);
    m_framedTo += buffered;
    if (m_framedTo == m_readTo)
        Discard();
    if (buffered < size) {
        const int rest = static_cast<int>(size - buffered);
        if (source.Receive(body + buffered, rest) != rest)
            return nullptr;
    }
    return message;
}
