/*
 * Builds, decodes and describes the post that carries a direct-dealing quote or a user's answer to
 * one. To send, the constructor lets the shared base write the routing, then appends the command,
 * the common rows, the tail and one of two groups of terms picked by the command. To receive,
 * CreateInstance makes an empty message, the first getter or Describe starts the decoding, and
 * DecodeFieldData sorts each field into the decoded blocks. GetQuote then joins those blocks into
 * the one struct it hands out.
 */
#include "protocol/trading/post_quote_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

constexpr const char* kBadParameters = "Bad parameters for post quote message";

bool IsQuoteCommand(unsigned int c) { return c >= 21 && c <= 23; }
bool IsResponseCommand(unsigned int c) { return c == 24 || c == 25; }

}  // namespace

struct OMBX_EXPORT KVATPPostQuoteDecoded {
    KVATI_DD_QUOTE_DESC quote = {};
    KVATPDDOrderInfo info;
};

// The shared body of the post, instantiated here where its decoded blocks are complete.
template class KVATPDDPostMessage<KVATPPostQuoteDecoded>;

KVATUMessage* KVATPPostQuoteMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPPostQuoteMessage();
}

KVATPPostQuoteMessage::KVATPPostQuoteMessage() { SetType(MESSAGE_TYPE); }

KVATPPostQuoteMessage::KVATPPostQuoteMessage(unsigned int command, const KVATI_DD_QUOTE_DESC* quote,
                                             const char* sessionId, const KVATPTSSessionId& tsSessionId,
                                             unsigned int tsId)
    : KVATPDDPostMessage(sessionId, tsSessionId, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    if (quote == nullptr || quote->instrument == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, kBadParameters);
    const KVATI_DD_QUOTE_DESC& q = *quote;
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(KVATPDDFields::CMD, command) >> s;
    KVATPDDFields::PackRows(
        s, &q, KVATPDDFields::QuoteTable(),
        {KVATPDDFields::ID, KVATPDDFields::INSTNAME, KVATPDDFields::SIZE, KVATPDDFields::TRADE_PREF});
    KVATPDDFields::PackPostTail(s, q);
    // The command is judged only here, with the common fields already written: 23 adds quote
    // terms, 24 adds response terms, 26 throws. The throw leaves the constructor, so no caller
    // ever holds the half-written message.
    if (IsQuoteCommand(command))
        KVATPDDFields::PackQuoteTerms(s, q);
    else if (IsResponseCommand(command))
        KVATPDDFields::PackResponseTerms(s, q);
    else
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR,
                             KVATUErrStr("Unknown cmd for post quote message: [") + command + "]");
}

KVATPPostQuoteMessage::~KVATPPostQuoteMessage() = default;

KVATPPostQuoteDecoded* KVATPPostQuoteMessage::Blocks()
{
    return KVATPDDBlocks(m_decodedBlocks, "Failed to allocate the decoded post quote");
}

KVATI_DD_QUOTE_DESC* KVATPPostQuoteMessage::GetQuote()
{
    EnsureFieldData();
    // The blocks come into being with the first field that reaches DecodeFieldData, so none here
    // means that nothing was decoded.
    if (!m_decodedBlocks)
        return nullptr;
    KVATPPostQuoteDecoded& d = *m_decodedBlocks;
    // The order information is collected apart from the quote and joined to it only here; code
    // that reads the quote block directly would miss it.
    d.info.fillInto(d.quote);
    return &d.quote;
}

bool KVATPPostQuoteMessage::DecodeFieldData(KVATPField& f)
{
    KVATPPostQuoteDecoded& d = *Blocks();
    if (f.Id() == KVATPDDFields::CMD) {
        m_cmd = KVATPReadNumber(f);
        return true;
    }
    // The first taker ends the chain: a field matched by the quote table is not offered to the
    // order information, and only what both refuse goes to the routing base.
    if (KVATPDecodeMember(f, &d.quote, KVATPDDFields::QuoteTable()) || d.info.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

KVATUString KVATPPostQuoteMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // Called for level 1 too, although that level shows no quote, because this call also decodes
    // the message and so sets m_cmd, which the next statement reads.
    const KVATI_DD_QUOTE_DESC* q = GetQuote();
    return KVATPDealText(KVATPNameMap::UserCommandToString(m_cmd), level == Level2 ? q : nullptr,
                         KVATPTwoWayForm::BidAsk);
}
