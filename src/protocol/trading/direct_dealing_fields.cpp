/*
 * Packs, reads and describes the parts that direct-dealing quotes and requests have in common. For
 * packing, tables tie struct members to wire fields, and PackRows picks rows by id, so the id list
 * in a pack function decides which fields are offered and in what order. For reading, three small
 * collectors (legal entity ids, order information, owner) are offered one field at a time and
 * return whether they took it, so a caller can pass a refused field on. The last part turns a
 * quote or request into one summary form and formats that, with the bare command as the fallback
 * text.
 */
#include "protocol/trading/direct_dealing_fields.h"

#include "protocol/core/enciphered_names.h"
#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/status_info.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// Fix the struct type, so that a row names just the member, its field id, its wire type, its kind
// in memory and when it is written.
#define QUOTE(member, id, wire, kind, written) KVATP_MEMBER(KVATI_DD_QUOTE_DESC, member, id, wire, kind, written)
#define REQUEST(member, id, wire, kind, written) KVATP_MEMBER(KVATI_DD_REQUEST_DESC, member, id, wire, kind, written)

// Row order does not set the order on the wire; the id lists passed to PackRows do. A row's kind
// has to fit the member's C++ type: actionType, for instance, is a U8 sent as Byte, and
// creationTime an I32 sent as DateTime.
const KVATPMemberField kQuoteRows[] = {
    QUOTE(quoteId, KVATPDDFields::ID, UInt32, U32, Always),
    QUOTE(requestId, KVATPDDFields::REQUEST_ID, UInt32, U32, Always),
    QUOTE(instrument, KVATPDDFields::INSTNAME, String, Text, WhenSet),
    QUOTE(preferences, KVATPDDFields::TRADE_PREF, UInt32, U32, Always),
    QUOTE(size, KVATPDDFields::SIZE, Decimal, Double, Always),
    QUOTE(askPrice, KVATPDDFields::ASK_PRICE, Decimal, Double, Always),
    QUOTE(bidPrice, KVATPDDFields::BID_PRICE, Decimal, Double, Always),
    QUOTE(timeLimit, KVATPDDFields::TIMELIMIT, UInt32, U32, Always),
    QUOTE(timeRemaining, KVATPDDFields::TIMEREMAINING, UInt32, U32, Always),
    QUOTE(actionType, KVATPDDFields::ACTION_TYPE, Byte, U8, Always),
    QUOTE(rfqId, KVATPDDFields::RFQ_ID, UInt32, U32, Always),
    QUOTE(spread, KVATPDDFields::SPREAD, Decimal, Double, Always),
    QUOTE(instrumentClassification, KVATPDDFields::INSTRUMENT_CLASSIFICATION, UInt16, U16, Always),
    QUOTE(userName, KVATPDDFields::USERNAME, String, Text, WhenSet),
    QUOTE(requestorName, KVATPDDFields::REQUESTOR_NAME, String, Text, WhenSet),
    QUOTE(originatorName, KVATPDDFields::ORIGINATOR_NAME, String, Text, WhenSet),
    QUOTE(creationTime, KVATPDDFields::CREATION_TIME, DateTime, I32, WhenSet),
    QUOTE(allocationInfo, KVATPDDFields::ALLOCATION_INFO, String, Text, WhenSet),
};

// Shares most field ids with the quote table but binds them to another struct, so the two cannot
// be exchanged: ID is quoteId there and id here. The spread also travels under a different id,
// WEXA_SPREAD instead of SPREAD.
const KVATPMemberField kRequestRows[] = {
    REQUEST(id, KVATPDDFields::ID, UInt32, U32, Always),
    REQUEST(requestId, KVATPDDFields::REQUEST_ID, UInt32, U32, Always),
    REQUEST(instrument, KVATPDDFields::INSTNAME, String, Text, WhenSet),
    REQUEST(preferences, KVATPDDFields::TRADE_PREF, UInt32, U32, Always),
    REQUEST(size, KVATPDDFields::SIZE, Decimal, Double, Always),
    REQUEST(minSize, KVATPDDFields::MIN_SIZE, Decimal, Double, Always),
    REQUEST(askPrice, KVATPDDFields::ASK_PRICE, Decimal, Double, Always),
    REQUEST(bidPrice, KVATPDDFields::BID_PRICE, Decimal, Double, Always),
    REQUEST(askReservePrice, KVATPDDFields::ASK_RESERVE_PRICE, Decimal, Double, Always),
    REQUEST(bidReservePrice, KVATPDDFields::BID_RESERVE_PRICE, Decimal, Double, Always),
    REQUEST(minPrices, KVATPDDFields::MIN_PRICES, UInt32, U32, Always),
    REQUEST(timeLimit, KVATPDDFields::TIMELIMIT, UInt32, U32, Always),
    REQUEST(timeRemaining, KVATPDDFields::TIMEREMAINING, UInt32, U32, Always),
    REQUEST(actionType, KVATPDDFields::ACTION_TYPE, Byte, U8, Always),
    REQUEST(wexaSpread, KVATPDDFields::WEXA_SPREAD, Decimal, Double, Always),
    REQUEST(classification, KVATPDDFields::QUERYINSTCLASS, String, Text, WhenSet),
    REQUEST(instrumentClassification, KVATPDDFields::INSTRUMENT_CLASSIFICATION, UInt16, U16, Always),
    REQUEST(userName, KVATPDDFields::USERNAME, String, Text, WhenSet),
    REQUEST(requestorName, KVATPDDFields::REQUESTOR_NAME, String, Text, WhenSet),
    REQUEST(originatorName, KVATPDDFields::ORIGINATOR_NAME, String, Text, WhenSet),
    REQUEST(creationTime, KVATPDDFields::CREATION_TIME, DateTime, I32, WhenSet),
    REQUEST(allocationInfo, KVATPDDFields::ALLOCATION_INFO, String, Text, WhenSet),
};

#undef QUOTE
#undef REQUEST

const KVATPMemberField kStatusRows[] = {
    KVATP_MEMBER(KVATI_CMD_STATUS_DESC, status, KVATPStatusInfo::CMDSTATUS, Int32, I32, Always),
    KVATP_MEMBER(KVATI_CMD_STATUS_DESC, text, KVATPStatusInfo::STATUSTEXT, String, Text, WhenSet),
};

}  // namespace

// ---------------------------------------------------------------- fields

KVATPMemberTable KVATPDDFields::QuoteTable() { return KVATPTableOf(kQuoteRows); }

KVATPMemberTable KVATPDDFields::RequestTable() { return KVATPTableOf(kRequestRows); }

KVATPMemberTable KVATPDDFields::StatusTable() { return KVATPTableOf(kStatusRows); }

// desc is untyped, so the compiler cannot check that it is the struct the table was made for; a
// mismatch would read the wrong members. Fields are packed in the order of ids: {RFQ_ID,
// ASK_PRICE} offers the RFQ id first, wherever the rows stand in the table.
void KVATPDDFields::PackRows(KVATUByteStream& s, const void* desc, KVATPMemberTable table,
                             std::initializer_list<uint16_t> ids)
{
    for (uint16_t id : ids)
        KVATPPackMember(s, desc, table, id);
}

bool KVATPDDFields::WithRequestorAndOriginator(uint32_t preferences)
{
    return (preferences & DD_WITH_REQUESTOR_AND_ORIGINATOR) != 0;
}

namespace {

// Tail for the post direction. The requestor and originator names go only when the preferences ask
// for them, and no creation time is sent. Desc can be any struct with preferences, orderInfoType
// and orderInfo members, which lets quotes and requests share the code.
template <class Desc>
void PackPostTailOf(KVATUByteStream& s, const Desc& d, KVATPMemberTable t)
{
    KVATPDDFields::PackRows(s, &d, t, {KVATPDDFields::USERNAME});
    if (KVATPDDFields::WithRequestorAndOriginator(d.preferences))
        KVATPDDFields::PackRows(s, &d, t, {KVATPDDFields::REQUESTOR_NAME, KVATPDDFields::ORIGINATOR_NAME});
    KVATPDDFields::PackRows(s, &d, t, {KVATPDDFields::ALLOCATION_INFO});
    KVATPDDOrderInfo::Pack(s, d.orderInfoType, d.orderInfo);
}

// Tail for the notify direction: unlike the post tail it offers both names without looking at the
// preferences, and adds the creation time. Order information comes last in both tails.
template <class Desc>
void PackNotifyTailOf(KVATUByteStream& s, const Desc& d, KVATPMemberTable t)
{
    KVATPDDFields::PackRows(s, &d, t,
                            {KVATPDDFields::USERNAME, KVATPDDFields::REQUESTOR_NAME, KVATPDDFields::ORIGINATOR_NAME,
                             KVATPDDFields::CREATION_TIME, KVATPDDFields::ALLOCATION_INFO});
    KVATPDDOrderInfo::Pack(s, d.orderInfoType, d.orderInfo);
}

}  // namespace

void KVATPDDFields::PackPostTail(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q)
{
    PackPostTailOf(s, q, QuoteTable());
}

void KVATPDDFields::PackPostTail(KVATUByteStream& s, const KVATI_DD_REQUEST_DESC& r)
{
    PackPostTailOf(s, r, RequestTable());
}

void KVATPDDFields::PackNotifyTail(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q)
{
    PackNotifyTailOf(s, q, QuoteTable());
}

void KVATPDDFields::PackNotifyTail(KVATUByteStream& s, const KVATI_DD_REQUEST_DESC& r)
{
    PackNotifyTailOf(s, r, RequestTable());
}

void KVATPDDFields::PackQuoteTerms(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q)
{
    // Offers both time values and the request id, which PackResponseTerms leaves out.
    PackRows(s, &q, QuoteTable(),
             {REQUEST_ID, ACTION_TYPE, ASK_PRICE, BID_PRICE, SPREAD, TIMELIMIT, TIMEREMAINING, RFQ_ID});
}

void KVATPDDFields::PackResponseTerms(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q)
{
    // The same table as the quote terms in a different order, beginning with the RFQ id; the two
    // lists are separate, so a change to one does not carry over to the other.
    PackRows(s, &q, QuoteTable(), {RFQ_ID, ASK_PRICE, BID_PRICE, SPREAD, ACTION_TYPE});
}

bool KVATPDDFields::ReadsAsNumber(const KVATPField& f)
{
    // Depends on the numeric order of the KVATUField type constants: whatever lies from Int16 to
    // DateTime counts as a number, so a type inserted between them would be accepted too.
    return f.TypeByte() >= KVATUField::Int16 && f.TypeByte() <= KVATUField::DateTime;
}

// ---------------------------------------------------------------- counterparties

void KVATPDDCounterparties::Pack(KVATUByteStream& s, const uint32_t* ids, uint32_t count)
{
    // A null array writes nothing, whatever the count says.
    if (ids == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        KVATPField::UInt32(KVATPDDFields::LE_ID, ids[i]) >> s;
}

bool KVATPDDCounterparties::decode(const KVATPField& f)
{
    if (f.Id() != KVATPDDFields::LE_ID)
        return false;
    // The field is reported as taken although no id is stored, so the caller does not offer it
    // elsewhere. LE_ID 7, one of a type outside the number range, then LE_ID 9 leave the ids 7 and
    // 9.
    if (!KVATPDDFields::ReadsAsNumber(f))
        return true;
    try {
        // Ids are kept in order of arrival, duplicates included.
        m_ids.push_back(KVATPReadNumber(f));
    } catch (const std::bad_alloc&) {
        // The array keeps what it had.
    }
    return true;
}

// ---------------------------------------------------------------- order information

void KVATPDDOrderInfo::Pack(KVATUByteStream& s, uint32_t type, const void* info)
{
    // Without a struct not even the type is written, and the same holds below for a type that is
    // neither of the two known ones.
    if (info == nullptr)
        return;
    if (type == KVATI_ORDER_INFO_TREASURY_SWAP) {
        // The type must go ahead of the details, because decode creates the matching reader only
        // when it meets ORDER_INFO_TYPE.
        KVATPField::UInt32(KVATPDDFields::ORDER_INFO_TYPE, type) >> s;
        KVATPTSwapDescInfo(*static_cast<const KVATI_TSWAP_DESC*>(info)).serialise(s);
    } else if (type == KVATI_ORDER_INFO_BELLAM_REPO) {
        KVATPField::UInt32(KVATPDDFields::ORDER_INFO_TYPE, type) >> s;
        // The wrapper borrows the caller's struct and only reads it.
        KVATI_BELLAM_REPO_DESC& repo = *static_cast<KVATI_BELLAM_REPO_DESC*>(const_cast<void*>(info));
        KVATPRepoDesc(repo).serialise(s);
    }
}

KVATPDDOrderInfo::KVATPDDOrderInfo() = default;

KVATPDDOrderInfo::~KVATPDDOrderInfo() = default;

bool KVATPDDOrderInfo::decode(const KVATPField& f)
{
    if (f.Id() == KVATPDDFields::ORDER_INFO_TYPE) {
        // A later type replaces what an earlier one made.
        m_tswap.reset();
        m_repo.reset();
        m_type = KVATPReadNumber(f);
        // At most one reader exists after this. If its allocation fails the pointer stays null,
        // the later detail fields are refused, and fill returns null although m_type is set.
        if (m_type == KVATI_ORDER_INFO_TREASURY_SWAP)
            m_tswap.reset(new (std::nothrow) KVATPTSwapDescInfo());
        else if (m_type == KVATI_ORDER_INFO_BELLAM_REPO)
            m_repo.reset(new (std::nothrow) KVATPRepoDesc());
        return true;
    }
    // Detail fields that arrive before any ORDER_INFO_TYPE find no reader and give false, which
    // leaves them to the caller.
    if (m_tswap && m_tswap->decode(f))
        return true;
    return m_repo && m_repo->decode(f);
}

// Returns a struct that belongs to this object, so the caller must not free it. Which struct it is
// depends on the reader that exists, not on m_type. A further call fills the same struct again,
// and clear or destruction ends its use.
void* KVATPDDOrderInfo::fill()
{
    if (m_tswap) {
        m_tswap->fill(m_tswapStruct);
        return &m_tswapStruct;
    }
    if (m_repo) {
        m_repo->fill(m_repoStruct);
        return &m_repoStruct;
    }
    return nullptr;
}

void KVATPDDOrderInfo::clear()
{
    m_type = 0;
    m_tswap.reset();
    m_repo.reset();
    // The structs are emptied with their readers; a pointer from an earlier fill then sees default
    // values.
    m_tswapStruct = KVATI_TSWAP_DESC();
    m_repoStruct = KVATI_BELLAM_REPO_DESC();
}

// ---------------------------------------------------------------- owner

void KVATPDDOwner::PackOwner(KVATUByteStream& s, const KVATPTSSessionId& owner)
{
    // The session id is serialised aside so that its fields travel nested in one OWNER field and
    // do not mix with the message's own session fields.
    KVATUByteStream words;
    owner.Serialise(words);
    KVATPField(OWNER, words, KVATUField::NotCompressed) >> s;
}

void KVATPDDOwner::PackNames(KVATUByteStream& s, const char* legalEntity, const char* shortName, const char* owner)
{
    // A null text is skipped, while an empty one is still written. The names go out enciphered but
    // unflagged, and decode reads them with KVATPUnflaggedName::Enciphered, so the two settings
    // must change together.
    const struct {
        unsigned short id;
        const char* text;
    } names[] = {{LE_NAME, legalEntity}, {LE_SHORT_NAME, shortName}, {FULL_USERNAME, owner}};
    for (const auto& n : names)
        if (n.text != nullptr)
            KVATPEncipheredNameField(n.id, n.text, KVATPNameFlag::Unflagged) >> s;
}

bool KVATPDDOwner::decode(const KVATPField& f, KVATPKeptBytes& keep)
{
    switch (f.Id()) {
    case OWNER: {
        // Both words start at 0, so one that is absent counts as 0: a list holding just
        // TS_SESSIONID 12 ends in Reset(0, 12).
        uint32_t id = 0;
        uint32_t legacy = 0;
        bool list = false;
        try {
            list = KVATPForEachListField(f, keep, [&](const KVATPField& g) {
                if (g.Id() == KVATPTSSessionId::TS_SESSIONID)
                    legacy = KVATPReadNumber(g);
                else if (g.Id() == KVATPTSSessionId::EXT_TS_SESSIONID)
                    id = KVATPReadNumber(g);
            });
        } catch (const KVATUException&) {
            // A malformed list gives the words read before the fault (the
            // error is on record); the fields after OWNER are still read.
            list = true;
        }
        // When the walk returns false the previous owner stays as it was; the field still counts
        // as taken.
        if (list)
            m_owner.Reset(id, legacy);
        return true;
    }
    case FULL_USERNAME: m_fullName = KVATPReadEncipheredName(f, KVATPUnflaggedName::Enciphered); return true;
    case LE_NAME: m_legalEntity = KVATPReadEncipheredName(f, KVATPUnflaggedName::Enciphered); return true;
    case LE_SHORT_NAME: m_shortName = KVATPReadEncipheredName(f, KVATPUnflaggedName::Enciphered); return true;
    default: return false;
    }
}

void KVATPDDOwner::clear()
{
    // Resets the owner and all three names, so nothing from an earlier message shows when the next
    // one omits a field.
    m_owner = KVATPTSSessionId();
    m_fullName.clear();
    m_legalEntity.clear();
    m_shortName.clear();
}

// ---------------------------------------------------------------- description

bool KVATPDescribeDeal(KVATUString& out, const KVATPDealSummary& s, KVATPTwoWayForm form)
{
    // Relies on the direct-dealing actions being numbered without a gap for others, from DD_BID to
    // DD_2WAY_WEXA_QUOTE. An action outside gives false and leaves out untouched, which is how
    // DealTextOf knows to use its fallback.
    if (s.action < KVATI_ACTION_DD_BID || s.action > KVATI_ACTION_DD_2WAY_WEXA_QUOTE)
        return false;
    const char* action = KVATPNameMap::OrderFlagToString(s.action);
    const char* instrument = KVATPNameMap::GetPrintString(s.instrument);
    // Held in a local because the format calls below use its c_str pointer.
    const KVATUString preferences = KVATPNameMap::RFQPreferenceToString(s.preferences, false);
    switch (s.action) {
    // One-sided deals show a single price: bid and buy take s.bid, ask and sell take s.ask. The
    // %.22g format drops trailing zeros, so 1.25 prints as 1.25.
    case KVATI_ACTION_DD_BID:
    case KVATI_ACTION_DD_BUY:
        OMBXFormatString(out, "%s %s %s %.22g at %.22g %s", s.command, action, instrument, s.size, s.bid,
                         preferences.c_str());
        return true;
    case KVATI_ACTION_DD_ASK:
    case KVATI_ACTION_DD_SELL:
        OMBXFormatString(out, "%s %s %s %.22g at %.22g %s", s.command, action, instrument, s.size, s.ask,
                         preferences.c_str());
        return true;
    default: break;
    }
    // Must come before the general two-way text, which would otherwise catch this action and print
    // two prices instead of the spread. In the other forms the action does fall through to that
    // text.
    if (form == KVATPTwoWayForm::BuySellWexa && s.action == KVATI_ACTION_DD_2WAY_WEXA) {
        OMBXFormatString(out, "%s %s %s %.22g WEXA spread %.22g %s", s.command, action, instrument, s.size, s.spread,
                         preferences.c_str());
        return true;
    }
    if (form == KVATPTwoWayForm::BuySell || form == KVATPTwoWayForm::BuySellWexa)
        OMBXFormatString(out, "%s %s %s %.22g buy at %.22g, sell at %.22g %s", s.command, action, instrument, s.size,
                         s.bid, s.ask, preferences.c_str());
    else
        OMBXFormatString(out, "%s %s %s %.22g bid at %.22g, ask at %.22g %s", s.command, action, instrument, s.size,
                         s.bid, s.ask, preferences.c_str());
    // This form has already taken the bid/ask wording in the else branch and adds its spread
    // behind the preferences. Size 5, bid 1.25, ask 1.5 and spread 0.25 read "5 bid at 1.25, ask
    // at 1.5", the preferences, then "(spread 0.25)".
    if (form == KVATPTwoWayForm::BidAskSpread) {
        KVATUString spread;
        OMBXFormatString(spread, " (spread %.22g)", s.spread);
        out += spread;
    }
    return true;
}

namespace {

KVATPDealSummary SummaryOf(const char* command, const KVATI_DD_QUOTE_DESC& q)
{
    // The values are matched to KVATPDealSummary by position. Bid, ask and spread are neighbours
    // of similar type, so swapping them would compile and print wrong prices.
    return {command, q.actionType, q.instrument, q.size, q.bidPrice, q.askPrice, q.preferences, q.spread};
}

KVATPDealSummary SummaryOf(const char* command, const KVATI_DD_REQUEST_DESC& r)
{
    // A request supplies wexaSpread as its spread, so the same formatting code serves both
    // structs.
    return {command, r.actionType, r.instrument, r.size, r.bidPrice, r.askPrice, r.preferences, r.wexaSpread};
}

template <class Desc>
KVATUString DealTextOf(const char* command, const Desc* d, KVATPTwoWayForm form)
{
    // The copy of the command serves twice: as the opening of the summary and, for a null struct
    // or an action outside the direct-dealing range, as the whole result.
    KVATUString text(command);
    KVATUString summary;
    if (d != nullptr && KVATPDescribeDeal(summary, SummaryOf(text.c_str(), *d), form))
        return summary;
    return text;
}

}  // namespace

KVATUString KVATPDealText(const char* command, const KVATI_DD_QUOTE_DESC* quote, KVATPTwoWayForm form)
{
    return DealTextOf(command, quote, form);
}

KVATUString KVATPDealText(const char* command, const KVATI_DD_REQUEST_DESC* request, KVATPTwoWayForm form)
{
    return DealTextOf(command, request, form);
}

// Never returns. The caller passes the complete error text, so one function serves failures of
// different allocations.
void KVATPDDOutOfMemory(const char* failure) { throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, failure); }
