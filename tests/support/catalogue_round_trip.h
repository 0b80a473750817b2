#pragma once
// Received copies of sent messages, for the message tests:
//   ThroughCatalogue<M>(sent)  the message as a peer receives it: its buffer
//                              taken, the received message made from the
//                              header by the real catalogue (CreateInbound),
//                              the body copied in and restored
//                              (BuildInbound); null when the catalogue made
//                              another class than M;
//   ForEachCutBody<M>(sent, read)  every shorter prefix of the body, with the
//                              field count of the whole, decoded as M and
//                              handed to `read`.

#include "protocol/core/protocol_message.h"
#include "support/message_test_support.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <memory>

template <class M>
std::unique_ptr<M> ThroughCatalogue(KVATPMessage& sent)
{
    const char* bytes = sent.GetBuffer();
    const int header = KVATPMessage::GetHeaderSize();
    std::unique_ptr<KVATPMessage> in(KVATPMessage::CreateInbound(bytes, header));
    if (in == nullptr)
        return nullptr;
    std::memcpy(in->GetData(), bytes + header, in->GetDataSize());
    KVATPMessage::BuildInbound(in.get());
    M* typed = dynamic_cast<M*>(in.get());
    if (typed == nullptr)
        return nullptr;
    in.release();
    return std::unique_ptr<M>(typed);
}

template <class M, class Read>
void ForEachCutBody(const KVATPMessage& sent, Read read)
{
    const KVATUByteStream& body = sent.GetByteStream();
    for (unsigned int len = 0; len < body.GetStreamSize(); ++len) {
        const KVATUByteStream cut(body.GetData(), len, body.GetNumFields());
        ReceivedBody<M> m(cut);
        m.SetFlags(sent.GetFlags());
        read(static_cast<M&>(m));
    }
}
