/*
 * Builds, decodes and describes the post that asks for a direct-dealing quote. The constructor
 * appends the command, the request's rows, its counterparties and the shared tail to the routing
 * that the base has written. On the receiving side a field goes to the command, the request, the
 * counterparties, the order information or the routing base, and GetRFQ assembles the parts into
 * one request.
 */
#include "protocol/trading/post_rfq_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

struct OMBX_EXPORT KVATPPostRFQDecoded {
    KVATI_DD_REQUEST_DESC request = {};
    KVATPDDCounterparties counterparties;
    KVATPDDOrderInfo info;
};

// The shared body of the post, instantiated here where its decoded blocks are complete.
template class KVATPDDPostMessage<KVATPPostRFQDecoded>;

KVATUMessage* KVATPPostRFQMessage::CreateInstance(unsigned short type)
{
    // A wrong type throws before anything is allocated; a null result therefore means that memory
    // for the message ran out.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPPostRFQMessage();
}

KVATPPostRFQMessage::KVATPPostRFQMessage() { SetType(MESSAGE_TYPE); }

KVATPPostRFQMessage::KVATPPostRFQMessage(unsigned int command, const KVATI_DD_REQUEST_DESC* request,
                                         const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId)
    : KVATPDDPostMessage(sessionId, tsSessionId, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    // Both pointers are checked before the first row is packed, since the rows are read straight
    // from the caller's struct.
    if (request == nullptr || request->instrument == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for post RFQ post message");
    const KVATI_DD_REQUEST_DESC& r = *request;
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(KVATPDDFields::CMD, command) >> s;
    KVATPDDFields::PackRows(s, &r, KVATPDDFields::RequestTable(),
                            {KVATPDDFields::ID, KVATPDDFields::REQUEST_ID, KVATPDDFields::INSTNAME, KVATPDDFields::SIZE,
                             KVATPDDFields::MIN_SIZE, KVATPDDFields::ACTION_TYPE, KVATPDDFields::ASK_PRICE,
                             KVATPDDFields::BID_PRICE, KVATPDDFields::ASK_RESERVE_PRICE,
                             KVATPDDFields::BID_RESERVE_PRICE, KVATPDDFields::MIN_PRICES, KVATPDDFields::TIMELIMIT,
                             KVATPDDFields::TRADE_PREF, KVATPDDFields::WEXA_SPREAD, KVATPDDFields::QUERYINSTCLASS});
    // Counterparties are a repeated field and so have no row in the request table: three of them
    // go out as three LE_ID fields. DecodeFieldData mirrors this with a collector of its own.
    KVATPDDCounterparties::Pack(s, r.counterparties, r.numCounterparties);
    KVATPDDFields::PackPostTail(s, r);
}

KVATPPostRFQMessage::~KVATPPostRFQMessage() = default;

KVATPPostRFQDecoded* KVATPPostRFQMessage::Blocks()
{
    return KVATPDDBlocks(m_decodedBlocks, "Failed to allocate the decoded post RFQ");
}

KVATI_DD_REQUEST_DESC* KVATPPostRFQMessage::GetRFQ()
{
    EnsureFieldData();
    if (!m_decodedBlocks)
        return nullptr;
    KVATPPostRFQDecoded& d = *m_decodedBlocks;
    // The collectors hold the counterparties and the order information until this point. Both are
    // filled in on each call, into the same request, so a pointer from an earlier call sees the
    // same struct.
    d.counterparties.fillInto(d.request);
    d.info.fillInto(d.request);
    return &d.request;
}

bool KVATPPostRFQMessage::DecodeFieldData(KVATPField& f)
{
    // The blocks are fetched before the field id is looked at, so a message that brings only its
    // command still has a request to return, with its members at their defaults.
    KVATPPostRFQDecoded& d = *Blocks();
    if (f.Id() == KVATPDDFields::CMD) {
        m_cmd = KVATPReadNumber(f);
        return true;
    }
    if (KVATPDecodeMember(f, &d.request, KVATPDDFields::RequestTable()) || d.counterparties.decode(f) ||
        d.info.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

KVATUString KVATPPostRFQMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // GetRFQ has to run before m_cmd is read below, at level 1 as well, because it is what
    // triggers the decoding.
    const KVATI_DD_REQUEST_DESC* r = GetRFQ();
    // Level 1 passes a null request, which limits the text to the command.
    return KVATPDealText(KVATPNameMap::UserCommandToString(m_cmd), level == Level2 ? r : nullptr,
                         KVATPTwoWayForm::BuySell);
}
