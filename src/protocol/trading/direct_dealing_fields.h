#pragma once
// What the direct-dealing messages (posts and notifications of quotes and of
// requests for quote) share:
//   KVATPDDFields     the field ids and the member tables of the quote and the
//                     request structs; each message writes the rows it sends,
//                     in its own order, and reads every row;
//   KVATPDDOrderInfo  the order information a quote or request may carry, a
//                     treasury swap (type 8) or a Bellam repo (type 11);
//   KVATPDDOwner      the owner of a notified quote or request and the
//                     owner's names, which travel enciphered;
//   KVATPDescribeDeal the one-line summary their descriptions give;
//   KVATPDDBlocks     the lazily made decoded blocks of a message.
// Used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "api/descriptors/order_info_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/repo_desc.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "utilities/text/string_value.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

class KVATPField;
class KVATPKeptBytes;
class KVATUByteStream;

struct OMBX_EXPORT KVATPDDFields : public KVATPFieldIds {
    // How some of its fields travel: SPREAD: sent as Decimal; LE_ID: UInt32,
    // one per counterparty.

    // The classification of a notified quote or request that none was given for.
    static constexpr uint16_t NO_CLASSIFICATION = 0xFFFF;

    // The members of KVATI_DD_QUOTE_DESC and of KVATI_DD_REQUEST_DESC that
    // travel as fields of their own: numbers always written, texts and the
    // creation time when set. The order information and the counterparty ids
    // have no row.
    static KVATPMemberTable QuoteTable();
    static KVATPMemberTable RequestTable();
    // The status of a notification: CMDSTATUS (Int32) always, STATUSTEXT
    // when the text is not null.
    static KVATPMemberTable StatusTable();

    // Packs the rows of `ids`, in that order.
    static void PackRows(KVATUByteStream& s, const void* desc, KVATPMemberTable table,
                         std::initializer_list<uint16_t> ids);
    // True for the preferences of a post that carries the requestor and the
    // originator (DD_WITH_REQUESTOR_AND_ORIGINATOR).
    static bool WithRequestorAndOriginator(uint32_t preferences);
    // How a post ends: USERNAME, REQUESTOR_NAME and ORIGINATOR_NAME (the two
    // only WithRequestorAndOriginator), ALLOCATION_INFO, the order information.
    static void PackPostTail(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q);
    static void PackPostTail(KVATUByteStream& s, const KVATI_DD_REQUEST_DESC& r);
    // How the common part of a notification ends: USERNAME, REQUESTOR_NAME,
    // ORIGINATOR_NAME, CREATION_TIME, ALLOCATION_INFO, the order information.
    static void PackNotifyTail(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q);
    static void PackNotifyTail(KVATUByteStream& s, const KVATI_DD_REQUEST_DESC& r);
    // The terms of a quote (REQUEST_ID, ACTION_TYPE, ASK_PRICE, BID_PRICE,
    // SPREAD, TIMELIMIT, TIMEREMAINING, RFQ_ID) and of a response to one
    // (RFQ_ID, ASK_PRICE, BID_PRICE, SPREAD, ACTION_TYPE), as posts and
    // notifications of quotes write them.
    static void PackQuoteTerms(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q);
    static void PackResponseTerms(KVATUByteStream& s, const KVATI_DD_QUOTE_DESC& q);
    // True for a field the typed number read gives a value (Int16 to
    // DateTime); any other holds no number.
    static bool ReadsAsNumber(const KVATPField& f);
};

// The counterparties of a request: legal-entity ids, one LE_ID field each.
class OMBX_EXPORT KVATPDDCounterparties {
public:
    // One LE_ID per id, in order; none for a null array.
    static void Pack(KVATUByteStream& s, const uint32_t* ids, uint32_t count);

    // An LE_ID that reads as a number appends its id; any other LE_ID is
    // taken without an id. False for another field. When memory runs out the
    // id is dropped and the ids before it stay.
    bool decode(const KVATPField& f);
    // The ids in arrival order (null when there are none), valid until the
    // next decode or clear.
    uint32_t* ids() { return m_ids.empty() ? nullptr : m_ids.data(); }
    uint32_t count() const { return static_cast<uint32_t>(m_ids.size()); }
    void fillInto(KVATI_DD_REQUEST_DESC& r)
    {
        r.numCounterparties = count();
        r.counterparties = ids();
    }
    void clear() { m_ids.clear(); }

private:
    std::vector<uint32_t> m_ids;
};

class OMBX_EXPORT KVATPDDOrderInfo {
public:
    // ORDER_INFO_TYPE and the members of a treasury swap (type 8) or a Bellam
    // repo (type 11) behind `info`; nothing for another type or a null info.
    static void Pack(KVATUByteStream& s, uint32_t type, const void* info);

    KVATPDDOrderInfo();
    KVATPDDOrderInfo(const KVATPDDOrderInfo&) = delete;
    KVATPDDOrderInfo& operator=(const KVATPDDOrderInfo&) = delete;
    ~KVATPDDOrderInfo();

    // ORDER_INFO_TYPE gives the type and a new empty wrapper for 8 or 11 in
    // place of what an earlier type made; another field goes to the wrapper.
    // False for a field that neither takes.
    bool decode(const KVATPField& f);
    uint32_t type() const { return m_type; }
    // The wrapper of a type-8 / type-11 information; null otherwise.
    KVATPTSwapDescInfo* tswap() const { return m_tswap.get(); }
    KVATPRepoDesc* repo() const { return m_repo.get(); }
    // The interface struct of the type filled from its wrapper (the same
    // struct on every call, valid while this object lives); null for a type
    // without one.
    void* fill();
    // The type and the filled struct into a quote's or request's members.
    template <class Desc>
    void fillInto(Desc& d)
    {
        d.orderInfoType = type();
        d.orderInfo = fill();
    }
    void clear();

private:
    uint32_t m_type = 0;
    std::unique_ptr<KVATPTSwapDescInfo> m_tswap;
    std::unique_ptr<KVATPRepoDesc> m_repo;
    KVATI_TSWAP_DESC m_tswapStruct{};
    KVATI_BELLAM_REPO_DESC m_repoStruct{};
};

class OMBX_EXPORT KVATPDDOwner : public KVATPFieldIds {
public:
    // How some of its fields travel: OWNER: ByteStream of the owner's id words;
    // LE_NAME: Buffer, enciphered without the flag; FULL_USERNAME: Buffer,
    // enciphered without the flag; LE_SHORT_NAME: Buffer, enciphered without
    // the flag.

    // OWNER: the id's words that are set (TS_SESSIONID, EXT_TS_SESSIONID) in
    // one plain nested list.
    static void PackOwner(KVATUByteStream& s, const KVATPTSSessionId& owner);
    // LE_NAME, LE_SHORT_NAME and FULL_USERNAME, each that is not null, as
    // enciphered Buffers of the text and its zero, without the flag.
    static void PackNames(KVATUByteStream& s, const char* legalEntity, const char* shortName, const char* owner);

    // OWNER and the three names; false for any other field. An OWNER that is
    // not a nested list leaves the owner as it was.
    bool decode(const KVATPField& f, KVATPKeptBytes& keep);
    void clear();

    // The names into a quote's or request's members (empty texts for names
    // that did not come), valid while this object lives.
    template <class Desc>
    void fillNames(Desc& d) const
    {
        d.owner = m_fullName.c_str();
        d.legalEntity = m_legalEntity.c_str();
        d.legalEntityShortName = m_shortName.c_str();
    }

    const KVATPTSSessionId& owner() const { return m_owner; }
    const KVATUString& fullName() const { return m_fullName; }
    const KVATUString& legalEntity() const { return m_legalEntity; }
    const KVATUString& shortName() const { return m_shortName; }

private:
    KVATPTSSessionId m_owner;
    KVATUString m_fullName;
    KVATUString m_legalEntity;
    KVATUString m_shortName;
};

// The values a description summarises.
struct KVATPDealSummary {
    const char* command;     // the command's display text
    uint8_t action;          // the action type
    const char* instrument;  // null prints as "Not Specified"
    double size;
    double bid;
    double ask;
    uint32_t preferences;  // printed by RFQPreferenceToString
    double spread;         // for the forms that print one
};

// How a two-way action (15 to 18) is summarised.
enum class KVATPTwoWayForm {
    BidAsk,        // "... <size> bid at <bid>, ask at <ask> <preferences>"
    BidAskSpread,  // the same and " (spread <spread>)"
    BuySell,       // "... <size> buy at <bid>, sell at <ask> <preferences>"
    BuySellWexa    // as BuySell, but action 16 "... <size> WEXA spread <spread> <preferences>"
};

// "<command> <action> <instrument> <size> at <price> <preferences>" with the
// bid price for actions 11 and 13 and the ask price for 12 and 14, a two-way
// action by `form`; decimals by "%.22g". False (nothing written) for an
// action outside 11 to 18.
OMBX_EXPORT bool KVATPDescribeDeal(KVATUString& out, const KVATPDealSummary& s, KVATPTwoWayForm form);

// The level-1 and level-2 text of a direct-dealing message: `command` for a
// null quote or request or one whose action has no summary, else the summary
// by `form` (a quote's spread, a request's WEXA spread).
OMBX_EXPORT KVATUString KVATPDealText(const char* command, const KVATI_DD_QUOTE_DESC* quote, KVATPTwoWayForm form);
OMBX_EXPORT KVATUString KVATPDealText(const char* command, const KVATI_DD_REQUEST_DESC* request, KVATPTwoWayForm form);

// Throws KVATUException KVATU_ERR_NO_MEMORY with `failure`.
[[noreturn]] OMBX_EXPORT void KVATPDDOutOfMemory(const char* failure);

// The decoded blocks of a message, made on first use; when memory runs out,
// throws KVATUException KVATU_ERR_NO_MEMORY with `failure`.
template <class Decoded>
Decoded* KVATPDDBlocks(std::unique_ptr<Decoded>& blocks, const char* failure)
{
    if (!blocks)
        blocks.reset(new (std::nothrow) Decoded());
    if (!blocks)
        KVATPDDOutOfMemory(failure);
    return blocks.get();
}
