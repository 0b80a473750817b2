/*
 * Packs a request for quote with its status and optional text notification into tagged fields, and
 * rebuilds the same structs from received fields. The constructor writes one fixed sequence for
 * every command, and the two setters append further fields. DecodeFieldData offers each field to a
 * chain of decoders that fill a shared Decoded block. The text notification depends on order: a
 * CMD of 125 opens it, and its fields count only after that. GetRFQ finally joins the separately
 * decoded parts into one request.
 */
#include "protocol/trading/notify_rfq_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/direct_dealing_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>
#include <vector>

namespace {

// Maps each single-valued field to one struct member, for packing and decoding alike. MESSAGE_TEXT
// has no row because it repeats, once per line; PackTextNotify and DecodeTextNotify treat it
// separately.
const KVATPMemberField kTextNotifyRows[] = {
    KVATP_MEMBER(KVATI_TEXTNOTIFY_DESC, severity, KVATPNotifyRFQMessage::MESSAGE_SEVERITY, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_TEXTNOTIFY_DESC, sendTime, KVATPNotifyRFQMessage::GMT_MESSAGE_TIME, DateTime, I32, Always),
    KVATP_MEMBER(KVATI_TEXTNOTIFY_DESC, sender, KVATPNotifyRFQMessage::MESSAGE_SENDER, String, Text, WhenSet),
};

void PackTextNotify(KVATUByteStream& s, const KVATI_TEXTNOTIFY_DESC& text)
{
    KVATPPackMembers(s, &text, KVATPNotifyRFQMessage::TextNotifyTable());
    // Leaves before the loop whatever messageCount says, since a null array cannot be indexed.
    if (text.messages == nullptr)
        return;
    // Null lines are skipped, so the receiver may count fewer lines than messageCount: three
    // entries with a null in the middle travel as two.
    for (uint32_t i = 0; i < text.messageCount; ++i)
        KVATPPackOptionalText(s, KVATPNotifyRFQMessage::MESSAGE_TEXT, text.messages[i]);
}

}  // namespace

struct KVATPNotifyRFQMessage::Decoded {
    // Runs after the request has been zeroed, so a request that never gets the field does not read
    // as classification 0.
    Decoded() { request.instrumentClassification = KVATPDDFields::NO_CLASSIFICATION; }

    KVATI_DD_REQUEST_DESC request = {};
    KVATPDDCounterparties counterparties;
    KVATPDDOwner owner;
    KVATPDDOrderInfo info;
    // The text notification, once a CMD 125 started one, and its lines.
    bool hasTextNotify = false;
    // Kept outside the request, which points here only after GetRFQ has linked it. The lines
    // vector holds pointers, not copies of the texts.
    KVATI_TEXTNOTIFY_DESC textNotify = {};
    std::vector<const char*> lines;
    KVATPKeptBytes kept;  // inflated or deciphered owner lists
};

KVATPMemberTable KVATPNotifyRFQMessage::TextNotifyTable() { return KVATPTableOf(kTextNotifyRows); }

KVATUMessage* KVATPNotifyRFQMessage::CreateInstance(unsigned short type)
{
    // A wrong type throws before the allocation; running out of memory returns null.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPNotifyRFQMessage();
}

KVATPNotifyRFQMessage::KVATPNotifyRFQMessage() { SetType(MESSAGE_TYPE); }

KVATPNotifyRFQMessage::KVATPNotifyRFQMessage(unsigned int command, const KVATI_DD_REQUEST_DESC* request,
                                             unsigned int tsId, const KVATI_CMD_STATUS_DESC* status,
                                             Destination destination)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    if (request == nullptr || status == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for notify RFQ message");
    if (request->instrument == nullptr)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, "Bad parameters for RFQ notify message");
    const KVATI_DD_REQUEST_DESC& r = *request;
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    // CMD has to precede the text notification: the decoder drops text fields that arrive before a
    // CMD of 125.
    KVATPField::UInt32(KVATPDDFields::CMD, command) >> s;
    KVATPDDFields::PackRows(s, &r, KVATPDDFields::RequestTable(),
                            {KVATPDDFields::ID, KVATPDDFields::REQUEST_ID, KVATPDDFields::INSTNAME, KVATPDDFields::SIZE,
                             KVATPDDFields::MIN_SIZE, KVATPDDFields::MIN_PRICES, KVATPDDFields::TIMELIMIT,
                             KVATPDDFields::TIMEREMAINING, KVATPDDFields::TRADE_PREF, KVATPDDFields::ACTION_TYPE,
                             KVATPDDFields::ASK_PRICE, KVATPDDFields::BID_PRICE, KVATPDDFields::ASK_RESERVE_PRICE,
                             KVATPDDFields::BID_RESERVE_PRICE, KVATPDDFields::WEXA_SPREAD,
                             KVATPDDFields::INSTRUMENT_CLASSIFICATION, KVATPDDFields::QUERYINSTCLASS});
    // Counterparties are an array with a count, so they are packed apart from the table rows.
    KVATPDDCounterparties::Pack(s, r.counterparties, r.numCounterparties);
    KVATPPackMembers(s, status, KVATPDDFields::StatusTable());
    KVATPDDOwner::PackNames(s, r.legalEntity, r.legalEntityShortName, r.owner);
    // Written for any command, although decoding keeps the text only under command 125.
    if (r.textNotify != nullptr)
        PackTextNotify(s, *r.textNotify);
    KVATPDDFields::PackNotifyTail(s, r);
}

// Placed where Decoded is complete, as the unique_ptr member requires.
KVATPNotifyRFQMessage::~KVATPNotifyRFQMessage() = default;

void KVATPNotifyRFQMessage::SetOwner(const KVATPTSSessionId& owner)
{
    KVATUByteStream s;
    // The owner is packed into a local stream first, so the message is untouched if packing
    // throws.
    KVATPDDOwner::PackOwner(s, owner);
    KVATPAppendFields(*this, s);
}

void KVATPNotifyRFQMessage::SetTextNotify(const KVATI_TEXTNOTIFY_DESC* text)
{
    if (text == nullptr)
        return;
    KVATUByteStream s;
    // Shares the packing routine with the constructor, so both produce the same field sequence.
    // The message's own CMD still decides whether a decoder keeps these fields: 125 keeps them,
    // any other command leaves textNotify null.
    PackTextNotify(s, *text);
    KVATPAppendFields(*this, s);
}

KVATPNotifyRFQMessage::Decoded* KVATPNotifyRFQMessage::Blocks()
{
    return KVATPDDBlocks(m_decodedBlocks, "Failed to allocate the decoded notify RFQ");
}

KVATI_DD_REQUEST_DESC* KVATPNotifyRFQMessage::GetRFQ()
{
    EnsureFieldData();
    if (!m_decodedBlocks)
        return nullptr;
    Decoded& d = *m_decodedBlocks;
    KVATI_DD_REQUEST_DESC& r = d.request;
    // Each part was collected in its own holder during decoding; these calls write them into the
    // request struct.
    d.counterparties.fillInto(r);
    d.owner.fillNames(r);
    d.info.fillInto(r);
    r.textNotify = nullptr;
    if (d.hasTextNotify) {
        // Linked here and not while decoding, because push_back can move the vector's storage and
        // leave an earlier pointer dangling. Two decoded lines give a count of 2 and the address
        // of the first; no lines give 0 and null.
        d.textNotify.messageCount = static_cast<uint32_t>(d.lines.size());
        d.textNotify.messages = d.lines.empty() ? nullptr : d.lines.data();
        r.textNotify = &d.textNotify;
    }
    return &r;
}

unsigned int KVATPNotifyRFQMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPNotifyRFQMessage::GetCmdStatus()
{
    EnsureFieldData();
    return &m_status;
}

const KVATPTSSessionId& KVATPNotifyRFQMessage::GetOwner()
{
    static const KVATPTSSessionId none;
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->owner.owner() : none;
}

KVATPTSwapDescInfo* KVATPNotifyRFQMessage::getTSwapDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.tswap() : nullptr;
}

KVATPRepoDesc* KVATPNotifyRFQMessage::getRepoDescInfo()
{
    EnsureFieldData();
    return m_decodedBlocks ? m_decodedBlocks->info.repo() : nullptr;
}

// Returns true for every text notification field, even one it drops because no CMD 125 came
// before, so such a field does not travel on to the later decoders. False means the field belongs
// to someone else.
bool KVATPNotifyRFQMessage::DecodeTextNotify(Decoded& d, const KVATPField& f)
{
    if (f.Id() == MESSAGE_TEXT) {
        const char* line = KVATPReadText(f);
        if (d.hasTextNotify && line != nullptr) {
            try {
                d.lines.push_back(line);
            } catch (const std::bad_alloc&) {
                // The line is left out; the lines before it stay.
            }
        }
        return true;
    }
    if (!KVATPHasMember(f.Id(), TextNotifyTable()))
        return false;
    // The result is ignored on purpose of the contract above: the field counts as taken even if
    // its value could not be stored.
    if (d.hasTextNotify)
        KVATPDecodeMember(f, &d.textNotify, TextNotifyTable());
    return true;
}

bool KVATPNotifyRFQMessage::DecodeFieldData(KVATPField& f)
{
    Decoded& d = *Blocks();
    switch (f.Id()) {
    case KVATPDDFields::CMD:
        m_cmd = KVATPReadNumber(f);
        // A repeated 125 starts over with an empty text, so lines of two notifications never mix.
        // A later CMD with another value changes m_cmd but keeps the text already collected.
        if (m_cmd == DIRECT_DEALING_SYSTEM_MESSAGE) {
            d.hasTextNotify = true;
            d.textNotify = KVATI_TEXTNOTIFY_DESC();
            d.lines.clear();
        }
        return true;
    case KVATPDDFields::INSTRUMENT_CLASSIFICATION:
        // A field that holds no number leaves the classification unknown.
        if (KVATPDDFields::ReadsAsNumber(f))
            d.request.instrumentClassification = static_cast<uint16_t>(KVATPReadNumber(f));
        return true;
    default: break;
    }
    // Order matters: the first decoder to return true ends the chain, and the base class sees only
    // what is left.
    if (KVATPDecodeMember(f, &m_status, KVATPDDFields::StatusTable()) ||
        KVATPDecodeMember(f, &d.request, KVATPDDFields::RequestTable()) || d.counterparties.decode(f) ||
        d.owner.decode(f, d.kept) || DecodeTextNotify(d, f) || d.info.decode(f))
        return true;
    return KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPNotifyRFQMessage::FreeFieldData()
{
    m_cmd = 0;
    m_status = KVATI_CMD_STATUS_DESC();
    // Resetting the block also clears hasTextNotify and the lines, so the next decoding needs its
    // own CMD 125.
    m_decodedBlocks.reset();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPNotifyRFQMessage::Describe(DescribeLevel_e level)
{
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // Must come before m_cmd is read, since it performs the decoding. With no decoded field it
    // returns null, and level 2 then passes the same arguments as level 1.
    const KVATI_DD_REQUEST_DESC* r = GetRFQ();
    return KVATPDealText(KVATPNameMap::SystemCommandToString(m_cmd), level == Level2 ? r : nullptr,
                         KVATPTwoWayForm::BuySellWexa);
}
