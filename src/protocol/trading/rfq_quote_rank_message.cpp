/*
 * Carries the ranking of the quotes on one request for quote, as a flat run of fields in which
 * each rank starts with its ID. The sender appends the request's values and then four fields per
 * rank. The receiver fills a working rank and moves it to the list when the next ID arrives or the
 * fields end. The status, the rank list and the working rank are separate records, made before
 * decoding and reused after FreeFieldData.
 */
#include "protocol/trading/rfq_quote_rank_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/errors/errors.h"

#include <new>
#include <utility>

namespace {

// Leaves an existing record alone, so repeated calls are harmless and pointers already handed out
// stay good. A failed allocation becomes the library's exception, with the record's name at the
// end of its text.
template <class T>
void MakeIfMissing(std::unique_ptr<T>& record, const char* name)
{
    if (record)
        return;
    record.reset(new (std::nothrow) T());
    if (!record)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             KVATUErrStr("RFQ Quote Rank Message: Failed to allocate memory for ") + name);
}

}  // namespace

KVATUMessage* KVATPRFQQuoteRankMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPRFQQuoteRankMessage();
}

KVATPRFQQuoteRankMessage::KVATPRFQQuoteRankMessage() { SetType(MESSAGE_TYPE); }

KVATPRFQQuoteRankMessage::KVATPRFQQuoteRankMessage(unsigned int cmd, unsigned int tradingSystem,
                                                   const KVATI_CMD_STATUS_DESC* status)
    : KVATPRoutableMessage(tradingSystem, TS_NOTIFY, MESSAGE_TYPE, USER_LIST)
{
    *this << KVATPField::UInt32(CMD, cmd);
    // Without a status neither status field is written; the receiver then sees the default status
    // with a null text, not an error.
    if (status == nullptr)
        return;
    *this << KVATPField::Int32(CMDSTATUS, status->status);
    if (status->text != nullptr)
        *this << KVATPField::String(STATUSTEXT, status->text);
}

KVATPRFQQuoteRankMessage::~KVATPRFQQuoteRankMessage() = default;

// Meant for one call per message: the decoder has a single instrument name and one set of request
// values, so a second call's values would overwrite the first's while its ranks joined the same
// list.
void KVATPRFQQuoteRankMessage::AddRFQQuoteRankInfo(const KVATPRFQQuoteRankInfo& info)
{
    *this << KVATPField::String(INSTNAME, info.getInstrumentName().c_str());
    const std::pair<unsigned short, unsigned int> words[] = {{RFQ_ID, info.getRFQId()},
                                                             {QUOTE_ID_MATCHED_ASK, info.getWEXAMatchedAsk()},
                                                             {QUOTE_ID_MATCHED_BID, info.getWEXAMatchedBid()},
                                                             {COUNTDOWN_TIME, info.getCountdownTime()}};
    // All four values are written even when 0.
    for (const auto& [id, value] : words)
        *this << KVATPField::UInt32(id, value);
    // ID has to lead each group of four, because the decoder opens a new rank on it. Written
    // later, it would credit the ranks before it to the previous quote.
    for (const KVSListNode<KVATPQuoteRankInfo>* n = info.getQuoteRanks().head; n != nullptr; n = n->next) {
        *this << KVATPField::UInt32(ID, n->value.getQuoteId());
        *this << KVATPField::UInt32(QUOTE_SORT_RANK, n->value.getSortRank());
        *this << KVATPField::UInt32(QUOTE_BID_RANK, n->value.getBidRank());
        *this << KVATPField::UInt32(QUOTE_ASK_RANK, n->value.getAskRank());
    }
}

unsigned int KVATPRFQQuoteRankMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATI_CMD_STATUS_DESC* KVATPRFQQuoteRankMessage::GetCmdStatus()
{
    EnsureFieldData();
    // GetFieldData makes the status before it reads any field, so a message without CMDSTATUS
    // still passes this test and answers a default status.
    if (!m_status)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "RFQ Quote Rank Message: Failed to unpack message status");
    return m_status.get();
}

const KVATPRFQQuoteRankInfo& KVATPRFQQuoteRankMessage::GetRFQQuoteRankInfo()
{
    EnsureFieldData();
    if (!m_ranks)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "RFQ Quote Rank Message: Failed to unpack message rank info");
    return *m_ranks;
}

void KVATPRFQQuoteRankMessage::MakeRecords()
{
    MakeIfMissing(m_status, "KVATI_CMD_STATUS_DESC");
    MakeIfMissing(m_ranks, "KVATPRFQQuoteRankInfo");
    MakeIfMissing(m_working, "KVATPQuoteRankInfo");
}

void KVATPRFQQuoteRankMessage::KeepWorkingRank()
{
    // Quote id 0 stands for "no rank started". This makes the call on the very first ID do
    // nothing, and it also means that a rank sent with id 0 is not listed.
    if (!m_working || m_working->getQuoteId() == 0)
        return;
    try {
        m_ranks->add(*m_working);
    } catch (const std::bad_alloc&) {
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             "RFQ Quote Rank Message: Failed to allocate memory for KVATPQuoteRankInfo");
    }
    // The working record is used again for the next rank; without clearing, a rank that lacks one
    // of its fields would inherit the value of the one before.
    m_working->clear();
}

void KVATPRFQQuoteRankMessage::FreeFieldData()
{
    m_cmd = 0;
    // The records are emptied, not destroyed, so a reference from GetRFQQuoteRankInfo stays valid
    // but its contents are gone. Resetting the status also drops its text pointer.
    if (m_status)
        *m_status = KVATI_CMD_STATUS_DESC();
    if (m_ranks)
        m_ranks->clear();
    if (m_working)
        m_working->clear();
    KVATPRoutableMessage::FreeFieldData();
}

void KVATPRFQQuoteRankMessage::GetFieldData()
{
    // Made ahead of the walk so that even a message with no fields has records for the getters to
    // return.
    MakeRecords();
    // The last rank has no following ID to push it into the list, so the closing callable does it.
    // With IDs 7 and 9, reading 9 stores rank 7 and the end of the fields stores rank 9.
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); }, [this] { KeepWorkingRank(); });
}

bool KVATPRFQQuoteRankMessage::DecodeFieldData(KVATPField& f)
{
    MakeRecords();
    // This reference outlives KeepWorkingRank below, which clears the record in place and doesn't
    // replace it.
    KVATPQuoteRankInfo& rank = *m_working;
    KVATPRFQQuoteRankInfo& ranks = *m_ranks;
    switch (f.Id()) {
    case ID:
        // The finished rank must be stored before the new id is set, or it would be listed under
        // the next quote's id.
        KeepWorkingRank();
        rank.setQuoteId(KVATPReadNumber(f));
        return true;
    case QUOTE_SORT_RANK: rank.setSortRank(KVATPReadNumber(f)); return true;
    case QUOTE_BID_RANK: rank.setBidRank(KVATPReadNumber(f)); return true;
    case QUOTE_ASK_RANK: rank.setAskRank(KVATPReadNumber(f)); return true;
    case INSTNAME: {
        const char* name = KVATPReadText(f);
        // A field that yields no text gives an empty name, since the setter is handed a string and
        // not a null pointer.
        ranks.setInstrumentName(name != nullptr ? name : "");
        return true;
    }
    case RFQ_ID: ranks.setRFQId(KVATPReadNumber(f)); return true;
    case QUOTE_ID_MATCHED_ASK: ranks.setWEXAMatchedAsk(KVATPReadNumber(f)); return true;
    case QUOTE_ID_MATCHED_BID: ranks.setWEXAMatchedBid(KVATPReadNumber(f)); return true;
    case COUNTDOWN_TIME: ranks.setCountdownTime(KVATPReadNumber(f)); return true;
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    // The status is signed while the other numbers here are unsigned, hence the cast: 4294967295
    // becomes -1.
    case CMDSTATUS: m_status->status = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case STATUSTEXT: m_status->text = KVATPReadText(f); return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

KVATUString KVATPRFQQuoteRankMessage::Describe(DescribeLevel_e level)
{
    KVATUString text = KVATPRoutableMessage::Describe(level);
    // Only a notification at level 1 or 2 gets the command added; in other cases the routable
    // base's text stands alone.
    if ((level != Level1 && level != Level2) || GetRouteType() != TS_NOTIFY)
        return text;
    text += KVATPNameMap::SystemCommandToString(m_cmd);
    if (level == Level2 && m_status) {
        text += KVATPNameMap::StatusToString(m_status->status);
        if (m_status->text != nullptr)
            text += m_status->text;
    }
    return text;
}
