#pragma once
// KVATIReceiveFraming: cuts the bytes the session-manager line brings into
// messages. One receive fills a 64 KB buffer, which may bring several
// messages and the start of the next; every whole message is framed from
// the buffer before the line is read again. A message cut short is never
// parsed: when the line fails or closes first, what was buffered of it goes.
//
// The bytes come from a Source (the session's connection), so the framing
// can be fed bytes without a socket. One thread at a time (the session's
// inbound thread).

#include "platform/export.h"

#include <cstddef>
#include <memory>

class KVATPMessage;

class OMBX_EXPORT KVATIReceiveFraming {
public:
    // Where the bytes come from.
    class OMBX_EXPORT Source {
    public:
        virtual ~Source();
        // What one receive brings, at most length bytes: the count received,
        // 0 when the peer closed or after an error, -1 without a connection.
        virtual int ReceiveSome(char* buffer, int length) = 0;
        // Exactly length bytes: the count received (less when the peer
        // closed), 0 after an error, -1 without a connection.
        virtual int Receive(char* buffer, int length) = 0;
    };

    static constexpr size_t BUFFER_SIZE = 64 * 1024;

    KVATIReceiveFraming();
    KVATIReceiveFraming(const KVATIReceiveFraming&) = delete;
    KVATIReceiveFraming& operator=(const KVATIReceiveFraming&) = delete;

    // The next message with its header and body read but not yet restored
    // (the caller runs KVATPMessage::BuildInbound); null when the source
    // failed, closed mid-message or carried a malformed header (logged).
    std::unique_ptr<KVATPMessage> Next(Source& source);
    // Whether a whole message (or a header that cannot be one) is buffered,
    // so that Next answers without reading the source.
    bool WholeMessageBuffered() const;

private:
    // Forgets the unframed bytes: after a loss they belong to no message.
    void Discard();
    // Reads until at least `count` unframed bytes are buffered (REQUIRES:
    // count <= BUFFER_SIZE); false when the source failed or closed first.
    bool BufferAtLeast(Source& source, size_t count);

    // Bytes read and not yet framed: [m_framedTo, m_readTo) of m_received.
    std::unique_ptr<char[]> m_received;
    size_t m_framedTo = 0;
    size_t m_readTo = 0;
};
