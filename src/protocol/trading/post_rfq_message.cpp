#include "protocol/trading/post_rfq_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

typedef KVATPDDFields F;

}  // namespace

struct KVATPPostRFQMessage::Decoded {
    KVATI_DD_REQUEST_DESC request = {};
    KVATPDDCounterparties counterparties;
    KVATPDDOrderInfo info;
};

KVATUMessage* KVATPPostRFQMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPPostRFQMessage();
}

KVATPPostRFQMessage::KVATPPostRFQMessage() { SetType(MESSAGE_TYPE); }

KVATPPostRFQMessage::KVATPPostRFQMessage(unsigned int command, const KVATI_DD_REQUEST_DESC* request,
                                         const char* sessionId, const KVATPTSSessionId& tsSessionId,
                                         unsigned int tsId)
    : KVATPRoutableMessage(sessionId, tsSessionId, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    if (request == nullptr || request->instrument == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for post RFQ post message");
    const KVATI_DD_REQUEST_DESC& r = *request;
    const KVATPMemberTable t = F::RequestTable();
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(F::CMD, command) >> s;
    F::PackRows(s, &r, t,
                {F::ID, F::REQUEST_ID, F::INSTNAME, F::SIZE, F::MIN_SIZE, F::ACTION_TYPE, F::ASK_PRICE, F::BID_PRICE,
                 F::ASK_RESERVE_PRICE, F::BID_RESERVE_PRICE, F::MIN_PRICES, F::TIMELIMIT, F::TRADE_PREF,
                 F::WEXA_SPREAD, F::QUERYINSTCLASS});
    KVATPDDCounterparties::Pack(s, r.counterparties, r.numCounterparties);
    F::PackRows(s, &r, t, {F::USERNAME});
    if (F::WithRequestorAndOriginator(r.preferences))
        F::PackRows(s, &r, t, {F::REQUESTOR_NAME, F::ORIGINATOR_NAME});
    F::PackRows(s, &r, t, {F::ALLOCATION_INFO});
    KVATPDDOrderInfo::Pack(s, r.orderInfoType, r.orderInfo);
}

KVATPPostRFQMessage::~KVATPPostRFQMessage() = default;

KVATPPostRFQMessage::Decoded* KVATPPostRFQMessage::Blocks()
{
    if (!m_decodedBlocks)
        m_decodedBlocks.reset(new (std::nothrow) Decoded());
    if (!m_decodedBlocks)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate the decoded post RFQ");
    return m_decodedBlocks.get();
}

KVATI_DD_REQUEST_DESC* KVATPPostRFQMessage::GetRFQ()
{
    EnsureFieldData();
    if (!m_decodedBlocks)
        return nullptr;
    Decoded& d = *m_decodedBlocks;
    d.request.numCounterparties = d.counterparties.count();
    d.request.counterparties = d.counterparties.ids();
    d.request.orderInfoType = d.info.type();
    d.request.orderInfo = d.info.fill();
    return &d.request;
}

KVATPTSwapDescInfo* KVATPPostRFQMessage::getTSwapDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.tswap() : nullptr;
}

KVATPRepoDesc* KVATPPostRFQMessage::getRepoDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.repo() : nullptr;
}

unsigned int KVATPPostRFQMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

bool KVATPPostRFQMessage::DecodeFieldData(KVATPField& f)
{
    Decoded& d = *Blocks();
    if (f.Id() == F::CMD) {
        m_cmd = KVATPReadNumber(f);
        return true;
    }
    if (KVATPDecodeMember(f, &d.request, F::RequestTable()) || d.counterparties.decode(f) || d.info.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPPostRFQMessage::FreeFieldData()
{
    m_cmd = 0;
    m_decodedBlocks.reset();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPPostRFQMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    const KVATI_DD_REQUEST_DESC* r = GetRFQ();
    KVATUString text(KVATPNameMap::UserCommandToString(m_cmd));
    if (level == Level2 && r != nullptr) {
        const KVATPDealSummary s = {text.c_str(), r->actionType, r->instrument,  r->size,
                                    r->bidPrice,  r->askPrice,   r->preferences, r->wexaSpread};
        KVATUString summary;
        if (KVATPDescribeDeal(summary, s, KVATPTwoWayForm::BuySell))
            return summary;
    }
    return text;
}
