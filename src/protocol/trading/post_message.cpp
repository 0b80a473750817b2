#include "protocol/trading/post_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_info_type.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace {


#define MARKET(member, id, wire, kind, written) KVATP_MEMBER(KVATI_MARKET_DESC, member, id, wire, kind, written)
#define ORDER(member, id, wire, kind, written) KVATP_MEMBER(KVATI_ORDER_DESC, member, id, wire, kind, written)

// The members a market post carries. The packers take the rows by id in the
// post's order, under their own conditions; decoding reads every row.
const KVATPMemberField kMarketRows[] = {
    MARKET(price, KVATPOrderDescInfo::PRICE, Decimal, Double, Always),
    MARKET(size, KVATPOrderDescInfo::SIZE, Decimal, Double, Always),
    MARKET(side, KVATPOrderDescInfo::SIDE, Byte, U8, Always),
    MARKET(side, KVATPOrderDescInfo::INDICATOR, Byte, U8, Never),
    MARKET(id, KVATPOrderDescInfo::ID, UInt32, U32, Always),
    MARKET(requestId, KVATPOrderDescInfo::REQUEST_ID, UInt32, U32, Always),
    MARKET(preferences2, KVATPOrderDescInfo::TRADE_PREF2, UInt32, U32, WhenSet),
    MARKET(goodUntilTimeOffset, KVATPOrderDescInfo::GOOD_UNTIL_TIME_OFFSET, UInt32, U32, WhenSet),
    MARKET(reserveMinSize, KVATPOrderDescInfo::RESERVE_MIN_SIZE, Decimal, Double, Always),
    MARKET(reserveMaxSize, KVATPOrderDescInfo::RESERVE_MAX_SIZE, Decimal, Double, Always),
    MARKET(reserveInitialSize, KVATPOrderDescInfo::RESERVE_INITIAL_SIZE, Decimal, Double, Always),
    MARKET(instrument, KVATPOrderDescInfo::INSTNAME, String, Text, WhenSet),
    MARKET(shortCode, KVATPOrderDescInfo::SHORTCODE, String, Text, WhenSet),
    MARKET(priceImprovement, KVATPOrderDescInfo::PI_INCREMENTS, UInt32, U32, Always),
    MARKET(altPrice1, KVATPOrderDescInfo::ALT_PRICE_1, Decimal, Double, WhenSet),
    MARKET(altPrice2, KVATPOrderDescInfo::ALT_PRICE_2, Decimal, Double, WhenSet),
    MARKET(basketId, KVATPOrderDescInfo::BASKET_ID, UInt32, U32, Always),
    MARKET(basketActions, KVATPOrderDescInfo::BASKET_ACTIONS, UInt32, U32, Always),
    MARKET(userName, KVATPOrderDescInfo::USERNAME, String, Text, WhenSet),
    MARKET(requestorName, KVATPOrderDescInfo::REQUESTOR_NAME, String, Text, WhenSet),
    MARKET(originatorName, KVATPOrderDescInfo::ORIGINATOR_NAME, String, Text, WhenSet),
    MARKET(allocationInfo, KVATPOrderDescInfo::ALLOCATION_INFO, String, Text, WhenSet),
};

// The members an order post carries, the trade fields last.
const KVATPMemberField kOrderRows[] = {
    ORDER(price, KVATPOrderDescInfo::PRICE, Decimal, Double, Always),
    ORDER(size, KVATPOrderDescInfo::SIZE, Decimal, Double, Always),
    ORDER(indicator, KVATPOrderDescInfo::INDICATOR, Byte, U8, Always),
    ORDER(indicator, KVATPOrderDescInfo::SIDE, Byte, U8, Never),
    ORDER(id, KVATPOrderDescInfo::ID, UInt32, U32, Always),
    ORDER(requestId, KVATPOrderDescInfo::REQUEST_ID, UInt32, U32, Always),
    ORDER(preferences2, KVATPOrderDescInfo::TRADE_PREF2, UInt32, U32, WhenSet),
    ORDER(goodUntilTimeOffset, KVATPOrderDescInfo::GOOD_UNTIL_TIME_OFFSET, UInt32, U32, WhenSet),
    ORDER(reserveMinSize, KVATPOrderDescInfo::RESERVE_MIN_SIZE, Decimal, Double, Always),
    ORDER(reserveMaxSize, KVATPOrderDescInfo::RESERVE_MAX_SIZE, Decimal, Double, Always),
    ORDER(reserveInitialSize, KVATPOrderDescInfo::RESERVE_INITIAL_SIZE, Decimal, Double, Always),
    ORDER(tradeComments, KVATPOrderDescInfo::TRADE_COMMENTS, String, Text, WhenSet),
    ORDER(instrument, KVATPOrderDescInfo::INSTNAME, String, Text, WhenSet),
    ORDER(altPrice1, KVATPOrderDescInfo::ALT_PRICE_1, Decimal, Double, Never),
    ORDER(altPrice2, KVATPOrderDescInfo::ALT_PRICE_2, Decimal, Double, WhenSet),
    ORDER(shortCode, KVATPOrderDescInfo::SHORTCODE, String, Text, WhenSet),
    ORDER(settlementType, KVATPOrderDescInfo::SETTLEMENT_TYPE, UInt32, U32, WhenSet),
    ORDER(priceImprovement, KVATPOrderDescInfo::PI_INCREMENTS, UInt32, U32, Always),
    ORDER(clientCheckoutFlags, KVATPOrderDescInfo::CLIENT_CHECKOUT_FLAGS, UInt32, U32, WhenSet),
    ORDER(traderId, KVATPOrderDescInfo::TRADERID, String, Text, WhenSet),
    ORDER(assetSwapLevel, KVATPOrderDescInfo::ASSET_SWAP_LEVEL, Decimal, Double, WhenSet),
    ORDER(userName, KVATPOrderDescInfo::USERNAME, String, Text, WhenSet),
    ORDER(requestorName, KVATPOrderDescInfo::REQUESTOR_NAME, String, Text, WhenSet),
    ORDER(originatorName, KVATPOrderDescInfo::ORIGINATOR_NAME, String, Text, WhenSet),
    ORDER(allocationInfo, KVATPOrderDescInfo::ALLOCATION_INFO, String, Text, WhenSet),
    ORDER(tradeId, KVATPOrderDescInfo::TRADEID, String, Text, WhenSet),
    ORDER(tradeSize, KVATPOrderDescInfo::SIZE_DONE, Decimal, Double, Always),
    ORDER(tradeTime, KVATPOrderDescInfo::TRADE_TIME, DateTime, I32, Always),
    ORDER(tradeSide, KVATPOrderDescInfo::TRADE_SIDE, Byte, U8, Always),
    ORDER(tradePrice, KVATPOrderDescInfo::TRADE_PRICE, Decimal, Double, Always),
    ORDER(tradeSettlement, KVATPOrderDescInfo::TRADE_SETTLEMENT, DateTime, I32, Always),
    ORDER(settlementDate, KVATPOrderDescInfo::SETTLEMENT_DATE, UInt32, U32, Always),
    ORDER(tradeReference, KVATPOrderDescInfo::TRADE_REF, String, Text, WhenSet),
    ORDER(legId, KVATPOrderDescInfo::LEG_ID, UInt32, U32, Always),
    ORDER(legCount, KVATPOrderDescInfo::LEG_COUNT, UInt32, U32, WhenSet),
};

#undef MARKET
#undef ORDER

const KVATPMemberTable kMarketTable = KVATPTableOf(kMarketRows);
const KVATPMemberTable kOrderTable = KVATPTableOf(kOrderRows);

bool IsOneOf(unsigned int command, std::initializer_list<unsigned int> commands)
{
    for (unsigned int c : commands)
        if (c == command)
            return true;
    return false;
}

bool IsMarketCommand(unsigned int c) { return IsOneOf(c, {1, 2, 12, 69, 72}); }
bool IsOrderCommand(unsigned int c) { return IsOneOf(c, {3, 4, 9, 13, 14, 15, 16, 17, 73, 82}); }
bool IsInstrumentCommand(unsigned int c) { return IsOneOf(c, {6, 7, 11, 52, 59, 76}); }
constexpr unsigned int kSubscribeToList = KVATPUserCommand::SUBSCRIBE_TO_LIST;
constexpr unsigned int kQuery = KVATPUserCommand::QUERY;
// Trade checkout, amend, refuse and modify requests carry the trade fields.
bool IsTradeCommand(unsigned int c) { return IsOneOf(c, {13, 14, 15, 82}); }

// Preference bits of a stop and of a market-if-touched order.
constexpr uint32_t kOrderStop = 0x10000;
constexpr uint32_t kOrderMit = 0x20000;

// Query types with a block of their own behind the query.
constexpr uint8_t kSnapshotQuery = 8;
constexpr uint8_t kTradeBrokerQuery = 14;

void PackIds(KVATUByteStream& s, const void* desc, KVATPMemberTable t, std::initializer_list<uint16_t> ids)
{
    for (uint16_t id : ids)
        KVATPPackMember(s, desc, t, id);
}

// The two user-data buffers, each when it has bytes.
template <class Desc>
void PackUserData(KVATUByteStream& s, const Desc& d)
{
    if (d.userData != nullptr && d.userDataLength != 0)
        KVATPField::Buffer(KVATPOrderDescInfo::USERDATA, d.userData, d.userDataLength, false) >> s;
    if (d.appUserData != nullptr && d.appUserDataLength != 0)
        KVATPField::Buffer(KVATPOrderDescInfo::APPUSERDATA, d.appUserData, d.appUserDataLength, false) >> s;
}

// Price, size, side, ids and the second preference word with what it asks for.
template <class Desc>
void PackLead(KVATUByteStream& s, const Desc& d, KVATPMemberTable t, uint16_t sideId)
{
    PackIds(s, &d, t,
            {KVATPOrderDescInfo::PRICE, KVATPOrderDescInfo::SIZE, sideId, KVATPOrderDescInfo::ID,
             KVATPOrderDescInfo::REQUEST_ID, KVATPOrderDescInfo::TRADE_PREF2});
    if ((d.preferences2 & KVATPOrderDescInfo::GOOD_UNTIL_TIME) != 0)
        PackIds(s, &d, t, {KVATPOrderDescInfo::GOOD_UNTIL_TIME_OFFSET});
    if ((d.preferences2 & KVATPOrderDescInfo::USE_RESERVE_SIZE) != 0)
        PackIds(s, &d, t,
                {KVATPOrderDescInfo::RESERVE_MIN_SIZE, KVATPOrderDescInfo::RESERVE_MAX_SIZE,
                 KVATPOrderDescInfo::RESERVE_INITIAL_SIZE});
}

// The names of a managed order or market, the allocation and the trade settings.
template <class Desc>
void PackTail(KVATUByteStream& s, const Desc& d, KVATPMemberTable t)
{
    if ((d.preferences & KVATPOrderDescInfo::MANAGED_ORDER) != 0)
        PackIds(s, &d, t, {KVATPOrderDescInfo::REQUESTOR_NAME, KVATPOrderDescInfo::ORIGINATOR_NAME});
    PackIds(s, &d, t, {KVATPOrderDescInfo::ALLOCATION_INFO});
    if (d.tradeSettings != nullptr)
        KVATPTradeSettings(*d.tradeSettings).serialise(s);
}

void PackInfoType(KVATUByteStream& s, unsigned int type)
{
    KVATPField::UInt32(KVATPOrderDescInfo::ORDER_INFO_TYPE, type) >> s;
}

// A typed order information written by its wrapper over the caller's struct.
void PackTypedInfo(KVATUByteStream& s, unsigned int type, const void* info)
{
    const std::unique_ptr<KVATPOrderInfoType> wrapper(KVATPOrderInfoType::borrow(type, const_cast<void*>(info)));
    if (!wrapper)
        return;
    PackInfoType(s, type);
    wrapper->serialise(s);
}

void PackMarketInfo(KVATUByteStream& s, const KVATI_MARKET_DESC& m)
{
    if (m.marketInfo == nullptr)
        return;
    if (m.marketInfoType == KVATI_ORDER_INFO_TREASURY_SWAP) {
        PackInfoType(s, m.marketInfoType);
        KVATPOrderDescInfo::packOrderInfoTSWAP(s, static_cast<const KVATI_TSWAP_DESC*>(m.marketInfo));
    } else if (m.marketInfoType == KVATI_ORDER_INFO_REPO) {
        PackTypedInfo(s, m.marketInfoType, m.marketInfo);
    }
}

void PackMarket(KVATUByteStream& s, const KVATI_MARKET_DESC& m, unsigned int preferences)
{
    PackLead(s, m, kMarketTable, KVATPOrderDescInfo::SIDE);
    PackIds(s, &m, kMarketTable, {KVATPOrderDescInfo::INSTNAME});
    PackUserData(s, m);
    PackIds(s, &m, kMarketTable, {KVATPOrderDescInfo::SHORTCODE});
    if ((preferences & KVATPOrderDescInfo::PRICE_IMPROVEMENT) != 0)
        PackIds(s, &m, kMarketTable, {KVATPOrderDescInfo::PI_INCREMENTS});
    PackIds(s, &m, kMarketTable, {KVATPOrderDescInfo::ALT_PRICE_1, KVATPOrderDescInfo::ALT_PRICE_2});
    if (m.basketActions != 0)
        PackIds(s, &m, kMarketTable, {KVATPOrderDescInfo::BASKET_ID, KVATPOrderDescInfo::BASKET_ACTIONS});
    PackIds(s, &m, kMarketTable, {KVATPOrderDescInfo::USERNAME});
    PackMarketInfo(s, m);
    PackTail(s, m, kMarketTable);
}

void PackBlockTrade(KVATUByteStream& s, const KVATI_BLOCK_TRADE_DESC& b, uint8_t indicator)
{
    if (indicator < 5 || indicator > 7)
        return;
    const KVATPMemberTable t = KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_BLOCK_TRADE);
    PackIds(s, &b, t, {KVATPOrderDescInfo::BLOCK_EXECUTION_TIME});
    // The post pairs the indicator the other way round from the order record:
    // 6 (block sell) with the buyer's details, 5 (block buy) with the seller's.
    if (indicator != 5)
        PackIds(s, &b, t,
                {KVATPOrderDescInfo::BLOCK_BUY_SHORTCODE, KVATPOrderDescInfo::BLOCK_BUY_MEMBER,
                 KVATPOrderDescInfo::BLOCK_BUY_CTI_CODE});
    if (indicator != 6)
        PackIds(s, &b, t,
                {KVATPOrderDescInfo::BLOCK_SELL_SHORTCODE, KVATPOrderDescInfo::BLOCK_SELL_MEMBER,
                 KVATPOrderDescInfo::BLOCK_SELL_CTI_CODE});
}

void PackOrderInfo(KVATUByteStream& s, const KVATI_ORDER_DESC& o)
{
    const void* info = o.orderInfo;
    if (info == nullptr)
        return;
    switch (o.orderInfoType) {
    case KVATI_ORDER_INFO_BLOCK_TRADE:
        PackInfoType(s, o.orderInfoType);
        PackBlockTrade(s, *static_cast<const KVATI_BLOCK_TRADE_DESC*>(info), o.indicator);
        break;
    case KVATI_ORDER_INFO_SALESMAN_ORDER:
        PackInfoType(s, o.orderInfoType);
        PackIds(s, info, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_SALESMAN_ORDER),
                {KVATPOrderDescInfo::SALES_ORDER_REF_ID, KVATPOrderDescInfo::SALES_ORDER_ACTION});
        break;
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES:
        PackInfoType(s, o.orderInfoType);
        KVATPOrderDescInfo::packExtendedProperties(s, *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_TREASURY_SWAP:
        PackInfoType(s, o.orderInfoType);
        KVATPOrderDescInfo::packOrderInfoTSWAP(s, static_cast<const KVATI_TSWAP_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_REPO_TRADE:
    case KVATI_ORDER_INFO_REPO:
    case KVATI_ORDER_INFO_CDS_TRADE:
    case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE:
    case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE: PackTypedInfo(s, o.orderInfoType, info); break;
    default: break;  // the post carries no other kind
    }
}

void PackOrder(KVATUByteStream& s, const KVATI_ORDER_DESC& o, unsigned int preferences, unsigned int command)
{
    PackLead(s, o, kOrderTable, KVATPOrderDescInfo::INDICATOR);
    PackIds(s, &o, kOrderTable, {KVATPOrderDescInfo::TRADE_COMMENTS, KVATPOrderDescInfo::INSTNAME});
    // A stop or MIT order's "to" price goes as the first alternative price
    // while that is 0 (a NaN counting as 0).
    if (KVATPDecimalIsSet(o.altPrice1))
        KVATPField::Decimal(KVATPOrderDescInfo::ALT_PRICE_1, o.altPrice1) >> s;
    else if ((preferences & (kOrderStop | kOrderMit)) != 0)
        KVATPField::Decimal(KVATPOrderDescInfo::ALT_PRICE_1, o.toPrice) >> s;
    PackIds(s, &o, kOrderTable, {KVATPOrderDescInfo::ALT_PRICE_2});
    PackUserData(s, o);
    PackIds(s, &o, kOrderTable, {KVATPOrderDescInfo::SHORTCODE, KVATPOrderDescInfo::SETTLEMENT_TYPE});
    if ((preferences & KVATPOrderDescInfo::PRICE_IMPROVEMENT) != 0)
        PackIds(s, &o, kOrderTable, {KVATPOrderDescInfo::PI_INCREMENTS});
    PackIds(s, &o, kOrderTable,
            {KVATPOrderDescInfo::CLIENT_CHECKOUT_FLAGS, KVATPOrderDescInfo::TRADERID,
             KVATPOrderDescInfo::ASSET_SWAP_LEVEL});
    PackOrderInfo(s, o);
    PackIds(s, &o, kOrderTable, {KVATPOrderDescInfo::USERNAME});
    PackTail(s, o, kOrderTable);
    if (!IsTradeCommand(command))
        return;
    PackIds(s, &o, kOrderTable,
            {KVATPOrderDescInfo::TRADEID, KVATPOrderDescInfo::SIZE_DONE, KVATPOrderDescInfo::TRADE_TIME,
             KVATPOrderDescInfo::TRADE_SIDE, KVATPOrderDescInfo::TRADE_PRICE, KVATPOrderDescInfo::TRADE_SETTLEMENT,
             KVATPOrderDescInfo::SETTLEMENT_DATE, KVATPOrderDescInfo::TRADE_REF});
    if (o.legCount != 0)
        PackIds(s, &o, kOrderTable, {KVATPOrderDescInfo::LEG_ID, KVATPOrderDescInfo::LEG_COUNT});
}

// One field per text that is set.
void PackNames(KVATUByteStream& s, unsigned short id, const char* const* names, int64_t count)
{
    if (names == nullptr)
        return;
    for (int64_t i = 0; i < count; ++i)
        KVATPPackOptionalText(s, id, names[i]);
}

void PackTradeQuery(KVATUByteStream& s, int32_t start, int32_t end, const char* tradeId)
{
    KVATPField::DateTime(KVATPPostMessage::QUERYSTARTTIME, start) >> s;
    KVATPField::DateTime(KVATPPostMessage::QUERYENDTIME, end) >> s;
    KVATPPackOptionalText(s, KVATPPostMessage::QUERYTRADEID, tradeId);
}

// The preferences a market or order post sends: the command's, or the
// struct's own when the command gives none.
template <class Desc>
unsigned int SentPreferences(const Desc* d, unsigned int commandPreferences)
{
    return (commandPreferences == 0 && d != nullptr) ? d->preferences : commandPreferences;
}

// A list that decoding fills one entry at a time. When memory runs out it is
// handed out as none, and decoding goes on.
template <class T>
class DecodedList {
public:
    void add(const T& entry)
    {
        if (m_lost)
            return;
        try {
            m_entries.push_back(entry);
        } catch (const std::bad_alloc&) {
            m_lost = true;
            m_entries.clear();
        }
    }
    void clear() { m_entries.clear(); }
    // The last entry; null when there is none.
    T* last() { return m_entries.empty() ? nullptr : &m_entries.back(); }
    T* data() { return m_entries.empty() ? nullptr : m_entries.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_entries.size()); }

private:
    std::vector<T> m_entries;
    bool m_lost = false;
};

bool NeedsBlock(uint8_t queryType) { return queryType == kSnapshotQuery || queryType == kTradeBrokerQuery; }

}  // namespace

// ---------------------------------------------------------------- decoding state

// The payload area is zeroed through its first member.
static_assert(sizeof(KVATI_ORDER_DESC) >= sizeof(KVATI_MARKET_DESC) &&
                  sizeof(KVATI_ORDER_DESC) >= sizeof(KVATI_QUERY_DESC) &&
                  sizeof(KVATI_ORDER_DESC) >= sizeof(KVATI_INSTRUMENT_LIST_DESC),
              "the order is the largest payload");

struct KVATPPostMessage::Decoded {
    // The working record: fields land in both payload forms, and the kind
    // that MSGTYPE names is copied out at the end.
    KVATI_MARKET_DESC market = {};
    KVATI_ORDER_DESC order = {};
    uint32_t idWord = 0;
    uint32_t legacyWord = 0;
    uint8_t queryType = 0;
    uint16_t queryInstrumentType = 0;
    int32_t queryStart = 0;
    int32_t queryEnd = 0;
    uint32_t calculationId = 0;
    bool hasTradeSettings = false;
    KVATI_TRADE_SETTINGS_DESC tradeSettings = {};
    // The order information: the first ORDER_INFO_TYPE and its typed object,
    // and the plain kinds' working structs.
    uint32_t infoType = 0;
    std::unique_ptr<KVATPOrderInfoType> info;
    KVATI_BLOCK_TRADE_DESC block = {};
    KVATI_SALESMAN_ORDER_DESC salesman = {};
    KVATI_TSWAP_DESC tswap = {};
    DecodedList<KVATI_EXT_PROPERTY_DESC> properties;
    KVATI_EXT_PROPERTY_ORDERINFO_DESC extended = {};
    // Repeated fields and the fields no member takes.
    DecodedList<KVATI_INSTRUMENT_DESC> instruments;
    DecodedList<const char*> userNames;
    DecodedList<KVATI_FIELD_DESC> fields;
    KVATI_SNAPSHOT_QUERY_DESC snapshot = {};
    KVATI_TRADE_BROKER_QUERY_DESC tradeBroker = {};
    KVATPKeptBytes kept;  // plain copies of values kept in `fields` and `properties`

    void* orderInfo()
    {
        switch (infoType) {
        case KVATI_ORDER_INFO_BLOCK_TRADE: return &block;
        case KVATI_ORDER_INFO_SALESMAN_ORDER: return &salesman;
        case KVATI_ORDER_INFO_EXTENDED_PROPERTIES:
            extended.numProperties = static_cast<int32_t>(properties.size());
            extended.properties = properties.data();
            return &extended;
        case KVATI_ORDER_INFO_TREASURY_SWAP: return &tswap;
        case KVATI_ORDER_INFO_REPO_TRADE:
        case KVATI_ORDER_INFO_REPO:
        case KVATI_ORDER_INFO_CDS_TRADE:
        case KVATI_ORDER_INFO_CDS_INDEX_OPTION_TRADE:
        case KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE: return info ? info->infoStruct() : nullptr;
        default: return nullptr;
        }
    }
    void* marketInfo()
    {
        if (infoType == KVATI_ORDER_INFO_TREASURY_SWAP)
            return &tswap;
        if (infoType == KVATI_ORDER_INFO_REPO && info)
            return info->infoStruct();
        return nullptr;
    }
};

// ---------------------------------------------------------------- construction

KVATPMemberTable KVATPPostMessage::MarketTable() { return kMarketTable; }

KVATPMemberTable KVATPPostMessage::OrderTable() { return kOrderTable; }

KVATUMessage* KVATPPostMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    return new (std::nothrow) KVATPPostMessage();
}

KVATPPostMessage::KVATPPostMessage() { SetType(MESSAGE_TYPE); }

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(sessionId, true, "Bad parameters for post message", ts, tsId, command, commandPreferences,
             NO_PAYLOAD);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_MARKET_DESC* market,
                                   unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    const unsigned int preferences = SentPreferences(market, commandPreferences);
    PackHead(sessionId, market != nullptr, "Bad parameters for market post message", ts, tsId, command,
             preferences, MARKET_PAYLOAD);
    PackMarket(GetByteStream(), *market, preferences);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_ORDER_DESC* order,
                                   unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    const unsigned int preferences = SentPreferences(order, commandPreferences);
    PackHead(sessionId, order != nullptr, "Bad parameters for order post message", ts, tsId, command, preferences,
             ORDER_PAYLOAD);
    PackOrder(GetByteStream(), *order, preferences, command);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const char* instrument, unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(sessionId, instrument != nullptr, "Bad parameters for instrument post message", ts, tsId, command,
             commandPreferences, INSTRUMENT_PAYLOAD);
    KVATPField::String(KVATPOrderDescInfo::INSTNAME, instrument) >> GetByteStream();
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_INSTRUMENT_LIST_DESC* list,
                                   unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(sessionId, list != nullptr, "Bad parameters for instrument list post message", ts, tsId, command,
             commandPreferences, INSTRUMENT_LIST_PAYLOAD);
    if (list->instruments == nullptr)
        return;
    for (uint32_t i = 0; i < list->count; ++i)
        KVATPPackOptionalText(GetByteStream(), QUERYINST, list->instruments[i].instrument);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_QUERY_DESC* query,
                                   unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    const bool given = query != nullptr && (!NeedsBlock(query->queryType) || query->typeData != nullptr);
    PackHead(sessionId, given, "Bad parameters for query post message", ts, tsId, command, commandPreferences,
             QUERY_PAYLOAD);
    PackQuery(*query);
}

KVATPPostMessage::~KVATPPostMessage() = default;

void KVATPPostMessage::PackHead(const char* sessionId, bool payloadGiven, const char* missingText,
                                const KVATPTSSessionId& ts, unsigned int tsId, unsigned int command,
                                unsigned int commandPreferences, PayloadKind kind)
{
    if (sessionId == nullptr || !payloadGiven)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, missingText);
    KVATUByteStream& s = GetByteStream();
    ts.Serialise(s);
    KVATPField::String(SESSIONID, sessionId) >> s;
    KVATPField::UInt32(TS_ID, tsId) >> s;
    KVATPField::UInt32(CMD, command) >> s;
    KVATPField::UInt32(CMDPREF, commandPreferences) >> s;
    if (kind != NO_PAYLOAD)
        KVATPField::Byte(MSGTYPE, kind) >> s;
}

void KVATPPostMessage::PackFieldArray(const KVATI_FIELD_DESC* fields, int32_t count)
{
    if (fields == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        KVATI_FIELD_DESC d = fields[i];
        PackField(&d);
    }
}

void KVATPPostMessage::PackQuery(const KVATI_QUERY_DESC& q)
{
    KVATUByteStream& s = GetByteStream();
    KVATPField::Byte(QUERYTYPE, q.queryType) >> s;
    const KVATI_QUERY_PARAMS& p = q.params;
    switch (q.queryType) {
    case 1:
        KVATPField::UInt16(QUERYINSTTYPE, p.instrument.instrumentType) >> s;
        PackFieldArray(p.instrument.fields, p.instrument.numFields);
        break;
    case 2: PackTradeQuery(s, p.trade.startTime, p.trade.endTime, p.trade.tradeId); break;
    case 4:
        PackTradeQuery(s, p.trade.startTime, p.trade.endTime, p.trade.tradeId);
        PackNames(s, QUERYUSERNAME, p.trade.userNames, p.trade.numUserNames);
        break;
    case kSnapshotQuery:
        KVATPPackText(s, KVATPOrderDescInfo::INSTNAME,
                      static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(q.typeData)->instrument);
        break;
    case 9:
        KVATPField::UInt32(CALCULATION_ID, p.calculation.calculationId) >> s;
        KVATPField::UInt32(KVATPOrderDescInfo::REQUEST_ID, p.calculation.requestId) >> s;
        PackFieldArray(p.calculation.inputs, p.calculation.numInputs);
        break;
    case kTradeBrokerQuery: {
        const KVATI_TRADE_BROKER_QUERY_DESC& b = *static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(q.typeData);
        PackTradeQuery(s, b.startTime, b.endTime, b.tradeId);
        PackNames(s, QUERYUSERNAME, b.traderNames, b.numTraderNames);
        break;
    }
    default: break;
    }
}

void KVATPPostMessage::SetHighGearFields(const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* properties)
{
    if (properties != nullptr && properties->userName != nullptr)
        *this << KVATPField::String(HIGHGEAR_USER, properties->userName);
}

void KVATPPostMessage::AddExchangeProperty(const KVATI_EXT_PROPERTY_DESC* property)
{
    if (property == nullptr)
        return;
    KVATUByteStream packed;
    KVATPOrderDescInfo::packExtendedProperty(packed, *property);
    KVATPAppendFields(*this, packed);
}

// ---------------------------------------------------------------- getters

const KVATPTSSessionId& KVATPPostMessage::GetTradingSessionId() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

const char* KVATPPostMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

unsigned int KVATPPostMessage::GetTradingSystem() const
{
    EnsureFieldData();
    return m_tsId;
}

unsigned int KVATPPostMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

unsigned int KVATPPostMessage::GetCmdPref() const
{
    EnsureFieldData();
    return m_cmdPref;
}

KVATPPostMessage::PayloadKind KVATPPostMessage::GetPayloadKind() const
{
    EnsureFieldData();
    return m_payloadKind;
}

const KVATI_MARKET_DESC* KVATPPostMessage::GetMarket() const
{
    EnsureFieldData();
    return (IsMarketCommand(m_cmd) && m_payloadKind == MARKET_PAYLOAD) ? &m_payload.market : nullptr;
}

const KVATI_ORDER_DESC* KVATPPostMessage::GetOrder() const
{
    EnsureFieldData();
    return (IsOrderCommand(m_cmd) && m_payloadKind == ORDER_PAYLOAD) ? &m_payload.order : nullptr;
}

const char* KVATPPostMessage::GetInstrument() const
{
    EnsureFieldData();
    return (IsInstrumentCommand(m_cmd) && m_payloadKind == INSTRUMENT_PAYLOAD) ? m_payload.instrument : nullptr;
}

const KVATI_INSTRUMENT_LIST_DESC* KVATPPostMessage::GetInstrumentList() const
{
    EnsureFieldData();
    return (m_cmd == kSubscribeToList && m_payloadKind == INSTRUMENT_LIST_PAYLOAD) ? &m_payload.list : nullptr;
}

const KVATI_QUERY_DESC* KVATPPostMessage::GetQuery() const
{
    EnsureFieldData();
    return (m_cmd == kQuery && m_payloadKind == QUERY_PAYLOAD) ? &m_payload.query : nullptr;
}

const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* KVATPPostMessage::GetHighGearFields() const
{
    EnsureFieldData();
    return (m_payloadKind == MARKET_PAYLOAD || m_payloadKind == ORDER_PAYLOAD) ? &m_highGear : nullptr;
}

// ---------------------------------------------------------------- decoding

KVATPPostMessage::Decoded& KVATPPostMessage::Blocks()
{
    if (!m_decodedBlocks)
        m_decodedBlocks.reset(new (std::nothrow) Decoded());
    if (!m_decodedBlocks)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, "Failed to allocate the decoded post message");
    return *m_decodedBlocks;
}

void KVATPPostMessage::FreeFieldData()
{
    m_sessionId = nullptr;
    m_tsSessionId = KVATPTSSessionId();
    m_tsId = 0;
    m_cmd = 0;
    m_cmdPref = 0;
    m_payloadKind = NO_PAYLOAD;
    std::memset(&m_payload, 0, sizeof m_payload);
    m_highGear = KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC();
    m_decodedBlocks.reset();
    KVATPNamedMessage::FreeFieldData();
}

void KVATPPostMessage::GetFieldData()
{
    DecodeEachField([this](KVATPField& f) { TakeField(f); }, [this] { FillPayload(); });
}

void KVATPPostMessage::TakeField(KVATPField& f)
{
    Decoded& d = Blocks();
    switch (f.Id()) {
    case SESSIONID: m_sessionId = KVATPReadText(f); return;
    case TS_ID: m_tsId = KVATPReadNumber(f); return;
    case CMD: m_cmd = KVATPReadNumber(f); return;
    case CMDPREF: m_cmdPref = KVATPReadNumber(f); return;
    case MSGTYPE: m_payloadKind = static_cast<PayloadKind>(static_cast<uint8_t>(KVATPReadByte(f))); return;
    case KVATPTSSessionId::TS_SESSIONID: d.legacyWord = KVATPReadNumber(f); return;
    case KVATPTSSessionId::EXT_TS_SESSIONID: d.idWord = KVATPReadNumber(f); return;
    case HIGHGEAR_USER: m_highGear.userName = KVATPReadText(f); return;
    case QUERYINST: {
        KVATI_INSTRUMENT_DESC entry = {};
        entry.instrument = KVATPReadText(f);
        d.instruments.add(entry);
        return;
    }
    case QUERYUSERNAME:
        if (const char* name = KVATPReadText(f))
            d.userNames.add(name);
        return;
    case QUERYTYPE: d.queryType = static_cast<uint8_t>(KVATPReadByte(f)); return;
    case QUERYINSTTYPE: d.queryInstrumentType = static_cast<uint16_t>(KVATPReadNumber(f)); return;
    case QUERYSTARTTIME: d.queryStart = static_cast<int32_t>(KVATPReadNumber(f)); return;
    case QUERYENDTIME: d.queryEnd = static_cast<int32_t>(KVATPReadNumber(f)); return;
    case QUERYTRADEID: d.order.tradeId = KVATPReadText(f); return;
    case CALCULATION_ID: d.calculationId = KVATPReadNumber(f); return;
    case KVATPOrderDescInfo::NUM_PREFERENCES: d.properties.clear(); return;
    case KVATPOrderDescInfo::PREFERENCE_VALUE: {
        KVATI_EXT_PROPERTY_DESC e = {};
        e.propertyType = KVATPReadPlainValue(f, d.kept, e.value);
        d.properties.add(e);
        return;
    }
    case KVATPOrderDescInfo::PREFERENCE_ID:
        if (KVATI_EXT_PROPERTY_DESC* e = d.properties.last())
            e->propertyId = KVATPReadNumber(f);
        return;
    case KVATPOrderDescInfo::PREFERENCE_TYPE:
        // The type stays the one the value came in, so a value is never read as another.
        if (KVATI_EXT_PROPERTY_DESC* e = d.properties.last())
            e->propertyType = KVATPExtendedPropertiesDescInfo::ReceivedEntryType(
                KVATPReadNumber(f), static_cast<uint8_t>(e->propertyType));
        return;
    case KVATPOrderDescInfo::ORDER_INFO_TYPE:
        // The first type fixes the order information; later ones are dropped.
        if (d.infoType == 0) {
            d.infoType = KVATPReadNumber(f);
            try {
                d.info.reset(KVATPOrderInfoType::create(d.infoType));
            } catch (const std::bad_alloc&) {
                // The order information is left out; decoding goes on.
            }
        }
        return;
    case KVATPTradeSettings::TRADE_SETTINGS: {
        KVATPTradeSettings settings;
        if (settings.decode(f)) {
            d.tradeSettings = settings.settings();
            d.hasTradeSettings = true;
        }
        return;
    }
    case KVATPOrderDescInfo::USERDATA:
    case KVATPOrderDescInfo::APPUSERDATA: {
        const KVATUDataBuf bytes = KVATPReadBuffer(f);
        const bool user = f.Id() == KVATPOrderDescInfo::USERDATA;
        (user ? d.market.userData : d.market.appUserData) = bytes.data;
        (user ? d.order.userData : d.order.appUserData) = bytes.data;
        (user ? d.market.userDataLength : d.market.appUserDataLength) = bytes.len;
        (user ? d.order.userDataLength : d.order.appUserDataLength) = bytes.len;
        return;
    }
    default: break;
    }
    bool taken = KVATPDecodeMember(f, &d.market, kMarketTable);
    taken = KVATPDecodeMember(f, &d.order, kOrderTable) || taken;
    taken = taken || KVATPDecodeMember(f, &d.block, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_BLOCK_TRADE)) ||
            KVATPDecodeMember(f, &d.salesman, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_SALESMAN_ORDER)) ||
            KVATPDecodeMember(f, &d.tswap, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_TREASURY_SWAP));
    taken = taken || (d.info && d.info->decode(f)) || CheckField(f);
    if (taken)
        return;
    KVATI_FIELD_DESC kept = {};
    kept.id = f.Id();
    kept.type = KVATPReadPlainValue(f, d.kept, kept.value);
    d.fields.add(kept);
}

void KVATPPostMessage::FillPayload()
{
    Decoded& d = Blocks();
    m_tsSessionId.Reset(d.idWord, d.legacyWord);
    KVATI_TRADE_SETTINGS_DESC* settings = d.hasTradeSettings ? &d.tradeSettings : nullptr;
    switch (m_payloadKind) {
    case MARKET_PAYLOAD: {
        KVATI_MARKET_DESC& m = m_payload.market;
        m = d.market;
        m.preferences = m_cmdPref;
        m.tradeSettings = settings;
        m.marketInfoType = d.infoType;
        m.marketInfo = d.marketInfo();
        break;
    }
    case ORDER_PAYLOAD: {
        KVATI_ORDER_DESC& o = m_payload.order;
        o = d.order;
        o.preferences = m_cmdPref;
        o.toPrice = o.altPrice1;
        o.tradeSettings = settings;
        o.orderInfoType = d.infoType;
        o.orderInfo = d.orderInfo();
        break;
    }
    case QUERY_PAYLOAD: {
        KVATI_QUERY_DESC& q = m_payload.query;
        KVATI_QUERY_PARAMS& p = q.params;
        q.queryType = d.queryType;
        KVATI_FIELD_DESC* fields = d.fields.data();
        const char** names = d.userNames.data();
        switch (d.queryType) {
        case 1: p.instrument = {d.queryInstrumentType, static_cast<int32_t>(d.fields.size()), fields}; break;
        case 2:
        case 4:
            p.trade = {d.queryStart, d.queryEnd, d.order.tradeId, d.userNames.size(), names};
            break;
        case kSnapshotQuery:
            d.snapshot.instrument = d.order.instrument;
            q.typeData = &d.snapshot;
            break;
        case 9:
            p.calculation = {d.calculationId, d.order.requestId, static_cast<int32_t>(d.fields.size()), fields};
            break;
        case kTradeBrokerQuery:
            d.tradeBroker = {d.queryStart, d.queryEnd, d.order.tradeId, static_cast<int32_t>(d.userNames.size()),
                             names};
            q.typeData = &d.tradeBroker;
            break;
        default: break;
        }
        break;
    }
    case INSTRUMENT_PAYLOAD: m_payload.instrument = d.order.instrument; break;
    case INSTRUMENT_LIST_PAYLOAD:
        m_payload.list.count = d.instruments.size();
        m_payload.list.instruments = d.instruments.data();
        break;
    default: break;
    }
    // Appending starts at the end of the fields, wherever decoding stopped.
    EndOfData();
}

// ---------------------------------------------------------------- description

const char* KVATPPostMessage::PayloadInstrument() const
{
    switch (m_payloadKind) {
    case MARKET_PAYLOAD: return m_payload.market.instrument;
    case ORDER_PAYLOAD: return m_payload.order.instrument;
    case INSTRUMENT_PAYLOAD: return m_payload.instrument;
    default: return nullptr;
    }
}

KVATUString KVATPPostMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    const char* command = KVATPNameMap::UserCommandToString(m_cmd);
    const char* instrument = KVATPNameMap::GetPrintString(PayloadInstrument());
    switch (level) {
    case Level1: text = command; break;
    case Level2: {
        const KVATI_MARKET_DESC* market = GetMarket();
        const KVATI_ORDER_DESC* order = GetOrder();
        if (market != nullptr && IsOneOf(m_cmd, {1, 2, 69, 72}))
            OMBXFormatString(text, "%s %s %s %.22g at %.22g", command, KVATPNameMap::OrderFlagToString(market->side),
                             instrument, market->size, market->price);
        else if (order != nullptr && IsOneOf(m_cmd, {3, 4, 73}))
            OMBXFormatString(text, "%s %s %s %.22g at %.22g", command,
                             KVATPNameMap::OrderFlagToString(order->indicator), instrument, order->size, order->price);
        else if (m_cmd == kQuery && m_payloadKind == QUERY_PAYLOAD)
            OMBXFormatString(text, "%s %s", KVATPNameMap::QueryTypeToString(m_payload.query.queryType), command);
        else if (IsOneOf(m_cmd, {6, 7, 11, 16, 17}))
            OMBXFormatString(text, "%s %s", command, instrument);
        else if (m_cmd == kSubscribeToList)
            OMBXFormatString(text, "%s [%u instruments]", command,
                             m_payloadKind == INSTRUMENT_LIST_PAYLOAD ? m_payload.list.count : 0u);
        else
            text = command;
        break;
    }
    case Level3:
        OMBXFormatString(text, "%s TS:%u: Id:%s", KVATPNameMap::GetPrintString(m_sessionId), m_tsId,
                         m_tsSessionId.AsString().c_str());
        break;
    default: text = GetName(false); break;
    }
    return text;
}
