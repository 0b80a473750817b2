/*
 * Turns a quote, a command and its status into tagged fields, and turns such fields back into
 * structs. Packing happens in the constructor, where the command picks the group of fields that
 * closes the message; SetOwner can append one more field later. Decoding runs field by field
 * through DecodeFieldData, which gathers values in m_cmd, m_status and one Decoded block made on
 * demand. Each getter calls EnsureFieldData before it touches that state, and FreeFieldData drops
 * it again.
 */
#include "protocol/trading/notify_quote_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <initializer_list>
#include <new>

namespace {

bool IsOneOf(unsigned int command, std::initializer_list<unsigned int> commands)
{
    for (unsigned int c : commands)
        if (c == command)
            return true;
    return false;
}

// Answers about a quote: accepted, rejected, cancelled, created, modified, deleted.
bool IsQuoteCommand(unsigned int c) { return IsOneOf(c, {87, 88, 89, 90, 91, 92, 93, 95, 96, 122, 123, 124}); }
// Answers about accepting, rejecting or submitting a quote to the market, and refreshes.
bool IsResponseCommand(unsigned int c) { return IsOneOf(c, {97, 98, 99, 100, 101, 102, 159}); }

}  // namespace

struct KVATPNotifyQuoteMessage::Decoded {
    // The initializer zeroes the whole quote first; this then replaces the one member whose "not
    // sent" value differs from 0.
    Decoded() { quote.instrumentClassification = KVATPDDFields::NO_CLASSIFICATION; }

    KVATI_DD_QUOTE_DESC quote = {};
    KVATPDDOwner owner;
    KVATPDDOrderInfo info;
    KVATPKeptBytes kept;  // inflated or deciphered owner lists
};

KVATUMessage* KVATPNotifyQuoteMessage::CreateInstance(unsigned short type)
{
    // The type is checked before anything is allocated. A failed allocation gives null instead of
    // throwing, so the caller has two outcomes to handle.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPNotifyQuoteMessage();
}

KVATPNotifyQuoteMessage::KVATPNotifyQuoteMessage() { SetType(MESSAGE_TYPE); }

KVATPNotifyQuoteMessage::KVATPNotifyQuoteMessage(unsigned int command, const KVATI_DD_QUOTE_DESC* quote,
                                                 unsigned int tsId, const KVATI_CMD_STATUS_DESC* status,
                                                 Destination destination)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    if (quote == nullptr || status == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for notify Qoute message");
    // Reads through the quote, so it has to follow the null test above.
    if (quote->instrument == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameter for quote notify message");
    const KVATI_DD_QUOTE_DESC& q = *quote;
    const KVATPMemberTable t = KVATPDDFields::QuoteTable();
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(KVATPDDFields::CMD, command) >> s;
    // The table is shared with decoding; the list picks the rows written here.
    // INSTRUMENT_CLASSIFICATION has a row too, but is left for the response branch below.
    KVATPDDFields::PackRows(
        s, &q, t, {KVATPDDFields::ID, KVATPDDFields::INSTNAME, KVATPDDFields::SIZE, KVATPDDFields::TRADE_PREF});
    KVATPPackMembers(s, status, KVATPDDFields::StatusTable());
    KVATPDDFields::PackNotifyTail(s, q);
    // The command selects exactly one tail: 95 gives the quote terms and names, 159 the response
    // terms and classification. 94 is in neither list and throws, so a new command must be added
    // to one of them.
    if (IsQuoteCommand(command)) {
        KVATPDDFields::PackQuoteTerms(s, q);
        KVATPDDOwner::PackNames(s, q.legalEntity, q.legalEntityShortName, q.owner);
    } else if (IsResponseCommand(command)) {
        KVATPDDFields::PackResponseTerms(s, q);
        KVATPDDFields::PackRows(s, &q, t, {KVATPDDFields::INSTRUMENT_CLASSIFICATION});
    } else {
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Unknown command for notify quote message");
    }
}

// Defined here because destroying the unique_ptr needs the complete Decoded type, which the header
// only declares.
KVATPNotifyQuoteMessage::~KVATPNotifyQuoteMessage() = default;

void KVATPNotifyQuoteMessage::SetOwner(const KVATPTSSessionId& owner)
{
    KVATUByteStream s;
    KVATPDDOwner::PackOwner(s, owner);
    KVATPAppendFields(*this, s);
}

// Gives DecodeFieldData one block in which the values of successive fields add up. Getters test
// m_decodedBlocks directly instead, so that asking for a value does not create an empty block.
KVATPNotifyQuoteMessage::Decoded* KVATPNotifyQuoteMessage::Blocks()
{
    return KVATPDDBlocks(m_decodedBlocks, "Failed to allocate the decoded notify quote");
}

KVATI_DD_QUOTE_DESC* KVATPNotifyQuoteMessage::GetQuote()
{
    EnsureFieldData();
    if (!m_decodedBlocks)
        return nullptr;
    Decoded& d = *m_decodedBlocks;
    // Names and order information are decoded into their own holders and copied into the quote's
    // view only here, once all fields have been read.
    d.owner.fillNames(d.quote);
    d.info.fillInto(d.quote);
    return &d.quote;
}

unsigned int KVATPNotifyQuoteMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPNotifyQuoteMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

const KVATPTSSessionId& KVATPNotifyQuoteMessage::GetOwner()
{
    // One static object serves all messages, so the returned reference stays valid even when there
    // is no decoded block.
    static const KVATPTSSessionId none;
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->owner.owner() : none;
}

KVATPTSwapDescInfo* KVATPNotifyQuoteMessage::getTSwapDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.tswap() : nullptr;
}

KVATPRepoDesc* KVATPNotifyQuoteMessage::getRepoDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.repo() : nullptr;
}

bool KVATPNotifyQuoteMessage::DecodeFieldData(KVATPField& f)
{
    Decoded& d = *Blocks();
    switch (f.Id()) {
    case KVATPDDFields::CMD: m_cmd = KVATPReadNumber(f); return true;
    // Handled ahead of QuoteTable, whose row for this field would otherwise take it without the
    // number test. The cast keeps the low 16 bits, so 65537 would be stored as 1.
    case KVATPDDFields::INSTRUMENT_CLASSIFICATION:
        // A field that holds no number leaves the classification unknown.
        if (KVATPDDFields::ReadsAsNumber(f))
            d.quote.instrumentClassification = static_cast<uint16_t>(KVATPReadNumber(f));
        return true;
    default: break;
    }
    // The chain stops at the first decoder that takes the field; what none of them takes goes to
    // the base class.
    if (KVATPDecodeMember(f, &m_status, KVATPDDFields::StatusTable()) ||
        KVATPDecodeMember(f, &d.quote, KVATPDDFields::QuoteTable()) || d.owner.decode(f, d.kept) || d.info.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPNotifyQuoteMessage::FreeFieldData()
{
    m_cmd = 0;
    m_status = KVATI_CMD_STATUS_DESC();
    // Ends the life of the quote, owner and wrappers handed out by earlier getters.
    m_decodedBlocks.reset();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPNotifyQuoteMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // Called at level 1 as well, because it triggers the decoding that fills m_cmd, read directly
    // below.
    const KVATI_DD_QUOTE_DESC* q = GetQuote();
    return KVATPDealText(KVATPNameMap::SystemCommandToString(m_cmd), level == Level2 ? q : nullptr,
                         KVATPTwoWayForm::BidAskSpread);
}
