#pragma once
// Messages through the inbound path, as a peer receives them: the packed
// bytes of a frame go to KVATPMessage::CreateInbound, which picks the class
// through the protocol registry and its message catalogue; the body is copied
// in and KVATPMessage::BuildInbound restores and decodes it. The received
// message is answered as class M, owned by the caller.
//
//     std::unique_ptr<KVATPLoginMessage> in = RoundTrip<KVATPLoginMessage>(sent);
//     EXPECT_STREQ("bob", in->GetUsername());
//
//   RoundTrip<M>(sent)               the frame that sent.GetBuffer() packs;
//   ReceiveFrame<M>(frame)           a frame given as bytes (header and body);
//   ReceiveBody<M>(type, body)       a frame built from a type, header flags
//                                    and a body given as packed fields, for
//                                    bodies no constructor would build.
//
// A frame whose header is refused throws (as CreateInbound does); a message
// of another class than M fails the test and answers null.

#include "protocol/core/protocol_message.h"
#include "utilities/wire/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using KVFrame = std::vector<char>;

// The header (15 bytes) and body of a message to send.
inline KVFrame FrameOf(KVATPMessage& sent)
{
    const char* bytes = sent.GetBuffer();
    return KVFrame(bytes, bytes + sent.GetBufferSize());
}

// A frame with a header for `body`'s fields.
inline KVFrame FrameFromBody(unsigned short type, const KVATUByteStream& body, unsigned char flags = 0,
                             unsigned int seqno = 1)
{
    const int header = KVATPMessage::GetHeaderSize();
    KVFrame frame(static_cast<size_t>(header) + body.GetStreamSize());
    KVATPMessage::Protocol().PackHeader(frame.data(), seqno, type, flags, body.GetNumFields(),
                                        body.GetStreamSize());
    if (body.GetStreamSize() > 0)
        std::memcpy(frame.data() + header, body.GetData(), body.GetStreamSize());
    return frame;
}

template <class M = KVATPMessage>
std::unique_ptr<M> ReceiveFrame(const KVFrame& frame)
{
    const int header = KVATPMessage::GetHeaderSize();
    std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(frame.data(), header));
    if (in == nullptr) {
        ADD_FAILURE() << "no message made of the frame";
        return nullptr;
    }
    const size_t body = frame.size() - static_cast<size_t>(header);
    if (in->GetDataSize() != body) {
        ADD_FAILURE() << "the header announces " << in->GetDataSize() << " bytes, the frame holds " << body;
        return nullptr;
    }
    if (body > 0)
        std::memcpy(in->GetData(), frame.data() + header, body);
    KVATPMessage::BuildInbound(in.get());
    M* typed = dynamic_cast<M*>(in.get());
    if (typed == nullptr) {
        ADD_FAILURE() << "the catalogue made another class for type " << in->GetType();
        return nullptr;
    }
    in.release();
    return std::unique_ptr<M>(typed);
}

template <class M = KVATPMessage>
std::unique_ptr<M> RoundTrip(KVATPMessage& sent)
{
    return ReceiveFrame<M>(FrameOf(sent));
}

template <class M = KVATPMessage>
std::unique_ptr<M> ReceiveBody(unsigned short type, const KVATUByteStream& body, unsigned char flags = 0)
{
    return ReceiveFrame<M>(FrameFromBody(type, body, flags));
}
