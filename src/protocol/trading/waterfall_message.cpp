/*
 * Reports an execution with its buyer and seller, using one member table for both writing and
 * reading the plain struct. A sender constructs the message, then calls the pack methods, which
 * append to it one after another. On receipt DecodeFieldData fills the struct, the separate
 * instrument data and the party ids, and links the instrument data into the struct by pointer. The
 * struct therefore depends on the message that holds it.
 */
#include "protocol/trading/waterfall_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/member_fields.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// The command of every description, whatever the message's own.
constexpr unsigned int kExecutionWaterfall = KVATPSystemCommand::EXECUTION_WATERFALL;

// Fixes the struct and the write condition, so that a row names only the member, its field id, its
// wire type and its kind in memory.
#define DESC(member, id, wire, kind) KVATP_MEMBER(KVATI_WATERFALL_DESC, member, id, wire, kind, Always)

// The struct's members in write order; the instrument data is packed apart.
const KVATPMemberField kDescRows[] = {
    DESC(instrument, KVATPWaterfallMessage::INSTNAME, String, Text),
    DESC(sendTime, KVATPWaterfallMessage::SENDTIME, DateTime, I32),
    DESC(sizeDone, KVATPWaterfallMessage::SIZE_DONE, Decimal, Double),
    DESC(tradePrice, KVATPWaterfallMessage::TRADE_PRICE, Decimal, Double),
    DESC(tradeComments, KVATPWaterfallMessage::TRADE_COMMENTS, String, Text),
};

#undef DESC

// Packing and decoding both go by this table, so a row added or changed affects both directions.
const KVATPMemberTable kDescTable = KVATPTableOf(kDescRows);

}  // namespace

KVATUMessage* KVATPWaterfallMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPWaterfallMessage();
}

// The explicit m_desc() value-initialises the struct, so that a message without these fields reads
// as zeros and null pointers.
KVATPWaterfallMessage::KVATPWaterfallMessage() : m_desc() { SetType(MESSAGE_TYPE); }

// The type is passed on as given and is not compared with MESSAGE_TYPE here.
KVATPWaterfallMessage::KVATPWaterfallMessage(unsigned int type, unsigned int tsId)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, type, ALL_USERS), m_desc()
{
}

KVATPWaterfallMessage::~KVATPWaterfallMessage() = default;

// Everything is gathered in a local stream and appended in the last step, so an exception while
// packing leaves the message as it was.
void KVATPWaterfallMessage::PackWaterfallDesc(const KVATI_WATERFALL_DESC& desc)
{
    KVATUByteStream packed;
    KVATPPackMembers(packed, &desc, kDescTable);
    KVATUByteStream data;
    KVATPInstrumentDataDesc(desc.instrumentData).pack(data);
    KVATPField(INSTRUMENT_DATA, data, KVATUField::NotCompressed) >> packed;
    KVATPAppendFields(*this, packed);
}

// This and the three methods below append at once, and a repeated call adds a second field. The
// decoder overwrites its number each time, so the last one counts.
void KVATPWaterfallMessage::PackBuyerId(unsigned int id) { *this << KVATPField::UInt32(BUYER_ID, id); }

void KVATPWaterfallMessage::PackBuyerLE(unsigned int id) { *this << KVATPField::UInt32(BUYER_LE, id); }

void KVATPWaterfallMessage::PackSellerId(unsigned int id) { *this << KVATPField::UInt32(SELLER_ID, id); }

void KVATPWaterfallMessage::PackSellerLE(unsigned int id) { *this << KVATPField::UInt32(SELLER_LE, id); }

KVATI_WATERFALL_DESC& KVATPWaterfallMessage::GetWaterfallDesc()
{
    EnsureFieldData();
    return m_desc;
}

unsigned int KVATPWaterfallMessage::GetBuyerId()
{
    EnsureFieldData();
    return m_buyerId;
}

unsigned int KVATPWaterfallMessage::GetBuyerLE()
{
    EnsureFieldData();
    return m_buyerLE;
}

unsigned int KVATPWaterfallMessage::GetSellerId()
{
    EnsureFieldData();
    return m_sellerId;
}

unsigned int KVATPWaterfallMessage::GetSellerLE()
{
    EnsureFieldData();
    return m_sellerLE;
}

unsigned int KVATPWaterfallMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

bool KVATPWaterfallMessage::DecodeFieldData(KVATPField& f)
{
    uint32_t* number = nullptr;
    switch (f.Id()) {
    case INSTRUMENT_DATA: {
        // m_kept holds unpacked bytes beyond this call, because the decoded instrument data can
        // point into them.
        const bool read = KVATPForEachListField(f, m_kept, [this](const KVATPField& g) { m_instrumentData.decode(g); });
        // The application reaches the decoded data through the struct.
        if (read)
            m_desc.instrumentData = &m_instrumentData.getAsStruct();
        // If no list could be read, the struct's pointer stays as it was and the field is not
        // offered to the base.
        return read;
    }
    // These cases only choose the target and the shared read below fills it: a SELLER_ID of 12
    // selects m_sellerId, which then becomes 12.
    case BUYER_ID: number = &m_buyerId; break;
    case BUYER_LE: number = &m_buyerLE; break;
    case SELLER_ID: number = &m_sellerId; break;
    case SELLER_LE: number = &m_sellerLE; break;
    case CMD: number = &m_cmd; break;
    default: return KVATPDecodeMember(f, &m_desc, kDescTable) || KVATPRoutableMessage::DecodeFieldData(f);
    }
    *number = KVATPReadNumber(f);
    return true;
}

void KVATPWaterfallMessage::FreeFieldData()
{
    // The struct is reset first, as it points into the instrument data, which in turn can point
    // into m_kept. Names that the connection set in the struct are lost here as well.
    m_desc = KVATI_WATERFALL_DESC();
    m_instrumentData.clear();
    m_kept.clear();
    m_buyerId = m_buyerLE = m_sellerId = m_sellerLE = m_cmd = 0;
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPWaterfallMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    // The fixed command is used because m_cmd is 0 when the message holds no CMD.
    return KVATUString(KVATPNameMap::SystemCommandToString(kExecutionWaterfall));
}
