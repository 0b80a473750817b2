#pragma once
// KVATPDDPostMessage: what the two direct-dealing posts share, the post quote
// (type 22) and the post RFQ (type 20). Each is routed to the trading system
// (route type 1), and the field order its constructor writes is the request's
// wire contract. A received (or built) post decodes on its first getter or
// Describe into blocks it owns (`Decoded`: its descriptor and the order
// information), made on first use; what the getters return points into the
// message's field data and into those blocks, and stays valid while the
// message lives and no field is appended.
//
// `Decoded` is complete only in its post's source, which instantiates the
// class for it; the post's header declares that instantiation.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"

#include <cstdint>
#include <memory>

class KVATPRepoDesc;
class KVATPTSwapDescInfo;

template <class Decoded>
class OMBX_EXPORT KVATPDDPostMessage : public KVATPRoutableMessage {
public:
    ~KVATPDDPostMessage() override;

    KVATPDDPostMessage(const KVATPDDPostMessage&) = delete;
    KVATPDDPostMessage& operator=(const KVATPDDPostMessage&) = delete;

    // The order information's wrapper for type 8 / type 11; null otherwise.
    KVATPTSwapDescInfo* getTSwapDescInfo();
    KVATPRepoDesc* getRepoDescInfo();
    unsigned int GetCmd() override;

    void FreeFieldData() override;

protected:
    using KVATPRoutableMessage::KVATPRoutableMessage;
    KVATPDDPostMessage() = default;

    uint32_t m_cmd = 0;
    std::unique_ptr<Decoded> m_decodedBlocks;
};

template <class Decoded>
KVATPDDPostMessage<Decoded>::~KVATPDDPostMessage() = default;

template <class Decoded>
KVATPTSwapDescInfo* KVATPDDPostMessage<Decoded>::getTSwapDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.tswap() : nullptr;
}

template <class Decoded>
KVATPRepoDesc* KVATPDDPostMessage<Decoded>::getRepoDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.repo() : nullptr;
}

template <class Decoded>
unsigned int KVATPDDPostMessage<Decoded>::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

template <class Decoded>
void KVATPDDPostMessage<Decoded>::FreeFieldData()
{
    m_cmd = 0;
    m_decodedBlocks.reset();
    KVATPRoutableMessage::FreeFieldData();
}
