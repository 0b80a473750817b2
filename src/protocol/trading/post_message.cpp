/*
 * Turns a user command and its optional market, order, instrument, instrument list or query into
 * one message, and hands back what a received one holds. Each public constructor first calls
 * PackHead, which rejects missing arguments and writes the common fields, so the payload code
 * after it can dereference its pointer. Markets and orders are then written member by member
 * through two tables, in an order set by the packing functions and not by the rows. The payload
 * getters decode on demand and check the received payload kind, since it tells which member of
 * m_payload was filled.
 */
#include "protocol/trading/post_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/query_types.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/trading_flag_bits.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_info_type.h"
#include "protocol/trading/post_message_parts.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace {

// The two macros fix the struct type, so that a row names just the member, its field id, its wire
// form and when it is written.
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

// The side has two rows, SIDE for writing and INDICATOR marked Never. Decoding looks at all rows,
// so a market that arrives with INDICATOR still fills its side; the order table mirrors this with
// the two ids exchanged.
const KVATPMemberTable kMarketTable = KVATPTableOf(kMarketRows);
// ALT_PRICE_1 is marked Never in the order rows because PackOrder writes it by hand. With
// altPrice1 at 0 and toPrice at 101, a stop order sends 101 and an order with neither the stop nor
// the MIT bit sends no such field; an altPrice1 of 99.5 goes out as it is.
const KVATPMemberTable kOrderTable = KVATPTableOf(kOrderRows);

bool IsOneOf(unsigned int command, std::initializer_list<unsigned int> commands)
{
    for (unsigned int c : commands)
        if (c == command)
            return true;
    return false;
}

using C = KVATPUserCommand;
// Consulted by GetMarket and not by the market constructor: a market can be packed under any
// command, but GetMarket returns null for one outside this group.
bool IsMarketCommand(unsigned int c)
{
    return IsOneOf(c,
                   {C::POST_MARKET, C::CANCEL_MARKET, C::CANCEL_USER_MARKETS, C::MAKE_MARKET_MINE, C::MARKET_NO_MORE});
}
// Plays the same part for GetOrder. A new order command has to be added here before a receiver can
// get at its order.
bool IsOrderCommand(unsigned int c)
{
    return IsOneOf(c, {C::SUBMIT_ORDER, C::CANCEL_ORDER, C::SALESMAN_ORDER_RESPONSE, C::TRADE_CHECKOUT_REQUEST,
                       C::TRADE_AMEND_REQUEST, C::TRADE_REFUSE_REQUEST, C::EXCHANGE_RFQ, C::EXCHANGE_CROSS,
                       C::ORDER_NO_MORE, C::TRADE_MODIFY_REQUEST});
}
bool IsInstrumentCommand(unsigned int c)
{
    return IsOneOf(c, {C::SUBSCRIBE, C::UNSUBSCRIBE, C::INQUIRE_DEPTH, C::TRADE_ERROR, C::CLEAR_MARKET, C::DONE});
}
constexpr unsigned int kSubscribeToList = KVATPUserCommand::SUBSCRIBE_TO_LIST;
constexpr unsigned int kQuery = KVATPUserCommand::QUERY;
// Trade checkout, amend, refuse and modify requests carry the trade fields.
bool IsTradeCommand(unsigned int c)
{
    // All four also stand in IsOrderCommand. One added here alone would send trade fields with an
    // order that GetOrder then withholds.
    return IsOneOf(
        c, {C::TRADE_CHECKOUT_REQUEST, C::TRADE_AMEND_REQUEST, C::TRADE_REFUSE_REQUEST, C::TRADE_MODIFY_REQUEST});
}

// The two user-data buffers, each when it has bytes.
template <class Desc>
void PackUserData(KVATUByteStream& s, const Desc& d)
{
    // Pointer and length must both be set; a length of 0 leaves the field out instead of sending
    // an empty buffer.
    if (d.userData != nullptr && d.userDataLength != 0)
        KVATPField::Buffer(KVATPOrderDescInfo::USERDATA, d.userData, d.userDataLength, false) >> s;
    if (d.appUserData != nullptr && d.appUserDataLength != 0)
        KVATPField::Buffer(KVATPOrderDescInfo::APPUSERDATA, d.appUserData, d.appUserDataLength, false) >> s;
}

// Price, size, side, ids and the second preference word with what it asks for.
template <class Desc>
void PackLead(KVATUByteStream& s, const Desc& d, KVATPMemberTable t, uint16_t sideId)
{
    // The caller picks the side's field id, SIDE for a market and INDICATOR for an order, which is
    // the one difference between the two leads.
    KVATPPackMember(s, &d, t,
                    {KVATPOrderDescInfo::PRICE, KVATPOrderDescInfo::SIZE, sideId, KVATPOrderDescInfo::ID,
                     KVATPOrderDescInfo::REQUEST_ID, KVATPOrderDescInfo::TRADE_PREF2});
    // The preference word written just before decides what follows it: an offset given without its
    // bit is not sent.
    if ((d.preferences2 & KVATPOrderDescInfo::GOOD_UNTIL_TIME) != 0)
        KVATPPackMember(s, &d, t, {KVATPOrderDescInfo::GOOD_UNTIL_TIME_OFFSET});
    // One bit governs all three reserve sizes. Their rows are marked Always, so a size of 0 goes
    // out with the others.
    if ((d.preferences2 & KVATPOrderDescInfo::USE_RESERVE_SIZE) != 0)
        KVATPPackMember(s, &d, t,
                        {KVATPOrderDescInfo::RESERVE_MIN_SIZE, KVATPOrderDescInfo::RESERVE_MAX_SIZE,
                         KVATPOrderDescInfo::RESERVE_INITIAL_SIZE});
}

// The names of a managed order or market, the allocation and the trade settings.
template <class Desc>
void PackTail(KVATUByteStream& s, const Desc& d, KVATPMemberTable t)
{
    // Tests the struct's own preferences, not the word sent as the command's preferences, so the
    // names depend on what the caller put into the market or order.
    if ((d.preferences & KVATPOrderDescInfo::MANAGED_ORDER) != 0)
        KVATPPackMember(s, &d, t, {KVATPOrderDescInfo::REQUESTOR_NAME, KVATPOrderDescInfo::ORIGINATOR_NAME});
    KVATPPackMember(s, &d, t, {KVATPOrderDescInfo::ALLOCATION_INFO});
    // The settings are optional and come last in a market; in an order, the trade fields can still
    // follow.
    if (d.tradeSettings != nullptr)
        KVATPTradeSettings(*d.tradeSettings).serialise(s);
}

void PackInfoType(KVATUByteStream& s, unsigned int type)
{
    // Written ahead of the information itself, so that a reader knows the kind before its fields
    // arrive.
    KVATPField::UInt32(KVATPOrderDescInfo::ORDER_INFO_TYPE, type) >> s;
}

// A typed order information written by its wrapper over the caller's struct.
void PackTypedInfo(KVATUByteStream& s, unsigned int type, const void* info)
{
    // The cast is there because borrow takes a plain pointer, while the caller's struct is const.
    // The unique_ptr releases the wrapper at the end of the call.
    const std::unique_ptr<KVATPOrderInfoType> wrapper(KVATPOrderInfoType::borrow(type, const_cast<void*>(info)));
    // Without a wrapper for the type nothing is written, not even the type, so no type field
    // stands without its contents.
    if (!wrapper)
        return;
    PackInfoType(s, type);
    wrapper->serialise(s);
}

void PackMarketInfo(KVATUByteStream& s, const KVATI_MARKET_DESC& m)
{
    if (m.marketInfo == nullptr)
        return;
    // A market sends two kinds of information. For another kind it sends neither contents nor
    // type, so the receiver sees a market without any.
    if (m.marketInfoType == KVATI_ORDER_INFO_TREASURY_SWAP) {
        PackInfoType(s, m.marketInfoType);
        KVATPOrderDescInfo::packOrderInfoTSWAP(s, static_cast<const KVATI_TSWAP_DESC*>(m.marketInfo));
    } else if (m.marketInfoType == KVATI_ORDER_INFO_REPO) {
        PackTypedInfo(s, m.marketInfoType, m.marketInfo);
    }
}

void PackMarket(KVATUByteStream& s, const KVATI_MARKET_DESC& m, unsigned int preferences)
{
    // Rows are requested by id, in the sequence the calls below give. Moving a row within
    // kMarketRows changes nothing on the wire, whereas moving a call does.
    PackLead(s, m, kMarketTable, KVATPOrderDescInfo::SIDE);
    KVATPPackMember(s, &m, kMarketTable, {KVATPOrderDescInfo::INSTNAME});
    PackUserData(s, m);
    KVATPPackMember(s, &m, kMarketTable, {KVATPOrderDescInfo::SHORTCODE});
    // This test takes the word that was sent in the head, so the field and the bit announcing it
    // agree even when the command's preferences replaced the struct's.
    if ((preferences & KVATPOrderDescInfo::PRICE_IMPROVEMENT) != 0)
        KVATPPackMember(s, &m, kMarketTable, {KVATPOrderDescInfo::PI_INCREMENTS});
    KVATPPackMember(s, &m, kMarketTable, {KVATPOrderDescInfo::ALT_PRICE_1, KVATPOrderDescInfo::ALT_PRICE_2});
    // The actions decide for both basket fields: a basket id with actions of 0 is not sent.
    if (m.basketActions != 0)
        KVATPPackMember(s, &m, kMarketTable, {KVATPOrderDescInfo::BASKET_ID, KVATPOrderDescInfo::BASKET_ACTIONS});
    KVATPPackMember(s, &m, kMarketTable, {KVATPOrderDescInfo::USERNAME});
    PackMarketInfo(s, m);
    PackTail(s, m, kMarketTable);
}

void PackBlockTrade(KVATUByteStream& s, const KVATI_BLOCK_TRADE_DESC& b, uint8_t indicator)
{
    // An indicator of 4 or 8 writes nothing here and leaves just the type that PackOrderInfo has
    // already written. For 7 both tests below hold, so the details of both sides go out.
    if (indicator < 5 || indicator > 7)
        return;
    const KVATPMemberTable t = KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_BLOCK_TRADE);
    KVATPPackMember(s, &b, t, {KVATPOrderDescInfo::BLOCK_EXECUTION_TIME});
    // The post pairs the indicator the other way round from the order record:
    // 6 (block sell) with the buyer's details, 5 (block buy) with the seller's.
    if (indicator != 5)
        KVATPPackMember(s, &b, t,
                        {KVATPOrderDescInfo::BLOCK_BUY_SHORTCODE, KVATPOrderDescInfo::BLOCK_BUY_MEMBER,
                         KVATPOrderDescInfo::BLOCK_BUY_CTI_CODE});
    if (indicator != 6)
        KVATPPackMember(s, &b, t,
                        {KVATPOrderDescInfo::BLOCK_SELL_SHORTCODE, KVATPOrderDescInfo::BLOCK_SELL_MEMBER,
                         KVATPOrderDescInfo::BLOCK_SELL_CTI_CODE});
}

void PackOrderInfo(KVATUByteStream& s, const KVATI_ORDER_DESC& o)
{
    const void* info = o.orderInfo;
    // No information means no type field either, even when orderInfoType is set.
    if (info == nullptr)
        return;
    // orderInfoType is the sole clue to what the untyped pointer refers to, so the caller must
    // keep the two in step; a wrong type would read the struct as another one.
    switch (o.orderInfoType) {
    case KVATI_ORDER_INFO_BLOCK_TRADE:
        PackInfoType(s, o.orderInfoType);
        PackBlockTrade(s, *static_cast<const KVATI_BLOCK_TRADE_DESC*>(info), o.indicator);
        break;
    case KVATI_ORDER_INFO_SALESMAN_ORDER:
        PackInfoType(s, o.orderInfoType);
        KVATPPackMember(s, info, KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_SALESMAN_ORDER),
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
    // These kinds leave the type field to PackTypedInfo. Writing it here as well would send it
    // twice.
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
    // An order sends its side under INDICATOR, where a market uses SIDE.
    PackLead(s, o, kOrderTable, KVATPOrderDescInfo::INDICATOR);
    KVATPPackMember(s, &o, kOrderTable, {KVATPOrderDescInfo::TRADE_COMMENTS, KVATPOrderDescInfo::INSTNAME});
    // A stop or MIT order's "to" price goes as the first alternative price
    // while that is 0 (a NaN counting as 0).
    if (KVATPDecimalIsSet(o.altPrice1))
        KVATPField::Decimal(KVATPOrderDescInfo::ALT_PRICE_1, o.altPrice1) >> s;
    else if ((preferences & (KVATPOrderPreference::ORDER_STOP | KVATPOrderPreference::ORDER_MIT)) != 0)
        KVATPField::Decimal(KVATPOrderDescInfo::ALT_PRICE_1, o.toPrice) >> s;
    KVATPPackMember(s, &o, kOrderTable, {KVATPOrderDescInfo::ALT_PRICE_2});
    PackUserData(s, o);
    KVATPPackMember(s, &o, kOrderTable, {KVATPOrderDescInfo::SHORTCODE, KVATPOrderDescInfo::SETTLEMENT_TYPE});
    if ((preferences & KVATPOrderDescInfo::PRICE_IMPROVEMENT) != 0)
        KVATPPackMember(s, &o, kOrderTable, {KVATPOrderDescInfo::PI_INCREMENTS});
    KVATPPackMember(s, &o, kOrderTable,
                    {KVATPOrderDescInfo::CLIENT_CHECKOUT_FLAGS, KVATPOrderDescInfo::TRADERID,
                     KVATPOrderDescInfo::ASSET_SWAP_LEVEL});
    // Sits between the asset swap level and the user name; the information's own fields thus fall
    // in the middle of the order's.
    PackOrderInfo(s, o);
    KVATPPackMember(s, &o, kOrderTable, {KVATPOrderDescInfo::USERNAME});
    PackTail(s, o, kOrderTable);
    // For other commands the trade members are dropped without notice, even when the caller filled
    // them.
    if (!IsTradeCommand(command))
        return;
    KVATPPackMember(s, &o, kOrderTable,
                    {KVATPOrderDescInfo::TRADEID, KVATPOrderDescInfo::SIZE_DONE, KVATPOrderDescInfo::TRADE_TIME,
                     KVATPOrderDescInfo::TRADE_SIDE, KVATPOrderDescInfo::TRADE_PRICE,
                     KVATPOrderDescInfo::TRADE_SETTLEMENT, KVATPOrderDescInfo::SETTLEMENT_DATE,
                     KVATPOrderDescInfo::TRADE_REF});
    // The leg count decides for both: with a count of 2, a leg id of 0 is still sent, while a
    // count of 0 leaves out any leg id.
    if (o.legCount != 0)
        KVATPPackMember(s, &o, kOrderTable, {KVATPOrderDescInfo::LEG_ID, KVATPOrderDescInfo::LEG_COUNT});
}

// One field per text that is set.
void PackNames(KVATUByteStream& s, unsigned short id, const char* const* names, int64_t count)
{
    // A null array is taken as no names whatever the count says, and a count of 0 or below sends
    // none.
    if (names == nullptr)
        return;
    for (int64_t i = 0; i < count; ++i)
        KVATPPackOptionalText(s, id, names[i]);
}

void PackTradeQuery(KVATUByteStream& s, int32_t start, int32_t end, const char* tradeId)
{
    // Both times are sent even when they are 0; the trade id is the one part that may be missing.
    KVATPField::DateTime(KVATPPostMessage::QUERYSTARTTIME, start) >> s;
    KVATPField::DateTime(KVATPPostMessage::QUERYENDTIME, end) >> s;
    KVATPPackOptionalText(s, KVATPPostMessage::QUERYTRADEID, tradeId);
}

// The preferences a market or order post sends: the command's, or the
// struct's own when the command gives none.
template <class Desc>
unsigned int SentPreferences(const Desc* d, unsigned int commandPreferences)
{
    // The two words are never merged: 0 with a struct's 12 sends 12, while 4 with a struct's 12
    // sends 4. The null test is needed because the constructors call this before PackHead has
    // rejected a missing struct.
    return (commandPreferences == 0 && d != nullptr) ? d->preferences : commandPreferences;
}

bool NeedsBlock(uint8_t queryType)
{
    // These two types take their arguments from typeData, where the other types packed here use
    // params. Such a type must be listed here, or PackQuery would dereference a pointer nobody has
    // checked.
    return queryType == KVATPQueryType::SUBSCRIBE_SNAPSHOT || queryType == KVATPQueryType::TRADE_BROKER;
}

}  // namespace

// ---------------------------------------------------------------- construction

KVATPMemberTable KVATPPostMessage::MarketTable() { return kMarketTable; }

KVATPMemberTable KVATPPostMessage::OrderTable() { return kOrderTable; }

KVATUMessage* KVATPPostMessage::CreateInstance(unsigned short type)
{
    // Unlike the creators that pass Thrown, this one uses LoggedBuilt; once the check returns, a
    // post message is built whatever type was asked for.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    // With nothrow, a failed allocation gives null instead of an exception, so the result has to
    // be tested.
    return new (std::nothrow) KVATPPostMessage();
}

KVATPPostMessage::KVATPPostMessage() { SetType(MESSAGE_TYPE); }

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // There is no payload to miss, hence the constant true. A null session id is still refused,
    // and no payload kind is sent.
    PackHead(sessionId, true, "Bad parameters for post message", ts, tsId, command, commandPreferences, NO_PAYLOAD);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_MARKET_DESC* market,
                                   unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Worked out first because the head carries the result as CMDPREF, and PackMarket tests the
    // same word afterwards.
    const unsigned int preferences = SentPreferences(market, commandPreferences);
    PackHead(sessionId, market != nullptr, "Bad parameters for market post message", ts, tsId, command, preferences,
             MARKET_PAYLOAD);
    // The dereference relies on PackHead having thrown for a null market; the two calls cannot
    // change places.
    PackMarket(GetByteStream(), *market, preferences);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_ORDER_DESC* order, unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    const unsigned int preferences = SentPreferences(order, commandPreferences);
    PackHead(sessionId, order != nullptr, "Bad parameters for order post message", ts, tsId, command, preferences,
             ORDER_PAYLOAD);
    // The command goes along as well, since it decides whether the trade fields are written.
    PackOrder(GetByteStream(), *order, preferences, command);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const char* instrument, unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(sessionId, instrument != nullptr, "Bad parameters for instrument post message", ts, tsId, command,
             commandPreferences, INSTRUMENT_PAYLOAD);
    // The name is the whole payload, under the same field id that markets and orders use for their
    // instrument.
    KVATPField::String(KVATPOrderDescInfo::INSTNAME, instrument) >> GetByteStream();
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_INSTRUMENT_LIST_DESC* list,
                                   unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    PackHead(sessionId, list != nullptr, "Bad parameters for instrument list post message", ts, tsId, command,
             commandPreferences, INSTRUMENT_LIST_PAYLOAD);
    // A list without an array is valid and makes a message of that kind with no names, whatever
    // its count.
    if (list->instruments == nullptr)
        return;
    // Entries without a name are skipped, so three entries of which one is null arrive as two, and
    // a position in the received list need not match the caller's.
    for (uint32_t i = 0; i < list->count; ++i)
        KVATPPackOptionalText(GetByteStream(), QUERYINST, list->instruments[i].instrument);
}

KVATPPostMessage::KVATPPostMessage(const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                                   unsigned int command, const KVATI_QUERY_DESC* query, unsigned int commandPreferences)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // The null test comes first so that queryType is read from a real query. A missing typeData
    // matters just for the types NeedsBlock lists; for the others it may be null.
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
    // Throws before the first field is written. A null session id and a missing payload give the
    // same text, so the message alone does not tell which it was.
    if (sessionId == nullptr || !payloadGiven)
        throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, missingText);
    KVATUByteStream& s = GetByteStream();
    // The trading-session id leads, then the session, trading system, command and preferences.
    // Payload fields are appended behind these, which is why the constructors call this first.
    ts.Serialise(s);
    KVATPField::String(SESSIONID, sessionId) >> s;
    KVATPField::UInt32(TS_ID, tsId) >> s;
    KVATPField::UInt32(CMD, command) >> s;
    KVATPField::UInt32(CMDPREF, commandPreferences) >> s;
    // The kind tells the receiver which payload follows; the getters compare it before they hand
    // one out.
    if (kind != NO_PAYLOAD)
        KVATPField::Byte(MSGTYPE, kind) >> s;
}

void KVATPPostMessage::PackFieldArray(const KVATI_FIELD_DESC* fields, int32_t count)
{
    if (fields == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i) {
        // Works on a copy of the entry because the caller's array is const and PackField is given
        // a plain pointer. Whatever the copy's pointers refer to is still the caller's.
        KVATI_FIELD_DESC d = fields[i];
        PackField(&d);
    }
}

void KVATPPostMessage::PackQuery(const KVATI_QUERY_DESC& q)
{
    KVATUByteStream& s = GetByteStream();
    // Goes first for every query, and for a type the switch does not know it is the whole payload.
    KVATPField::Byte(QUERYTYPE, q.queryType) >> s;
    // Just the part of params that belongs to queryType is read, so the caller need fill no other.
    const KVATI_QUERY_PARAMS& p = q.params;
    switch (q.queryType) {
    case KVATPQueryType::INSTRUMENT:
        KVATPField::UInt16(QUERYINSTTYPE, p.instrument.instrumentType) >> s;
        PackFieldArray(p.instrument.fields, p.instrument.numFields);
        break;
    case KVATPQueryType::TRADE: PackTradeQuery(s, p.trade.startTime, p.trade.endTime, p.trade.tradeId); break;
    case KVATPQueryType::TRADE_LE:
        // The same fields as a plain trade query, followed by one field per user name.
        PackTradeQuery(s, p.trade.startTime, p.trade.endTime, p.trade.tradeId);
        PackNames(s, QUERYUSERNAME, p.trade.userNames, p.trade.numUserNames);
        break;
    case KVATPQueryType::SUBSCRIBE_SNAPSHOT:
        // typeData is used here without a test, because the constructor has refused this query
        // type when it is null.
        KVATPPackText(s, KVATPOrderDescInfo::INSTNAME,
                      static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(q.typeData)->instrument);
        break;
    case KVATPQueryType::CALCULATION:
        // The two ids precede the inputs.
        KVATPField::UInt32(CALCULATION_ID, p.calculation.calculationId) >> s;
        KVATPField::UInt32(KVATPOrderDescInfo::REQUEST_ID, p.calculation.requestId) >> s;
        PackFieldArray(p.calculation.inputs, p.calculation.numInputs);
        break;
    case KVATPQueryType::TRADE_BROKER: {
        // Sends the same fields as TRADE_LE, but from typeData and not from params: trader names
        // travel as QUERYUSERNAME, and the query type alone tells the two apart.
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
    // Missing properties or a missing name add no field and raise no error. The field goes behind
    // whatever the message already holds.
    if (properties != nullptr && properties->userName != nullptr)
        *this << KVATPField::String(HIGHGEAR_USER, properties->userName);
}

void KVATPPostMessage::AddExchangeProperty(const KVATI_EXT_PROPERTY_DESC* property)
{
    if (property == nullptr)
        return;
    // The property is packed into a stream of its own and appended as a unit. Calls add up: two
    // calls put two properties into the message, in call order.
    KVATUByteStream packed;
    KVATPOrderDescInfo::packExtendedProperty(packed, *property);
    KVATPAppendFields(*this, packed);
}

// ---------------------------------------------------------------- getters

const KVATPTSSessionId& KVATPPostMessage::GetTradingSessionId() const
{
    // The getters are const, yet the first one called may decode the body and fill the members
    // that all of them read.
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
    // The command and the kind must agree. A market payload sent under a command outside the group
    // stays hidden, and so does another payload under a market command.
    return (IsMarketCommand(m_cmd) && m_payloadKind == MARKET_PAYLOAD) ? &m_payload.market : nullptr;
}

const KVATI_ORDER_DESC* KVATPPostMessage::GetOrder() const
{
    EnsureFieldData();
    // Tests both in the same way: SUBMIT_ORDER with a market payload gives null, not a market read
    // as an order.
    return (IsOrderCommand(m_cmd) && m_payloadKind == ORDER_PAYLOAD) ? &m_payload.order : nullptr;
}

const char* KVATPPostMessage::GetInstrument() const
{
    EnsureFieldData();
    // Null can mean another command or another payload kind, so a caller cannot infer from it that
    // no name was sent.
    return (IsInstrumentCommand(m_cmd) && m_payloadKind == INSTRUMENT_PAYLOAD) ? m_payload.instrument : nullptr;
}

const KVATI_INSTRUMENT_LIST_DESC* KVATPPostMessage::GetInstrumentList() const
{
    EnsureFieldData();
    // One command alone opens the list, so this compares directly instead of asking a group.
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
    // Depends on the kind and not on the command. For a market or order the result is not null
    // even when no such field arrived, so the caller has to look at the members.
    return (m_payloadKind == MARKET_PAYLOAD || m_payloadKind == ORDER_PAYLOAD) ? &m_highGear : nullptr;
}

// ---------------------------------------------------------------- description

const char* KVATPPostMessage::PayloadInstrument() const
{
    // Goes by the kind alone, so Describe can name an instrument even where a getter would return
    // null. It does not decode by itself; the caller must have done so. Lists and queries have no
    // single instrument and give null.
    switch (m_payloadKind) {
    case MARKET_PAYLOAD: return m_payload.market.instrument;
    case ORDER_PAYLOAD: return m_payload.order.instrument;
    case INSTRUMENT_PAYLOAD: return m_payload.instrument;
    default: return nullptr;
    }
}

KVATUString KVATPPostMessage::Describe(DescribeLevel_e level)
{
    // Needed before anything else, as the lines below read the members directly and not through
    // getters.
    EnsureFieldData();
    KVATUString text;
    const char* command = KVATPNameMap::UserCommandToString(m_cmd);
    // The instrument may be null, so it passes through GetPrintString before it is used as a %s
    // argument.
    const char* instrument = KVATPNameMap::GetPrintString(PayloadInstrument());
    switch (level) {
    case Level1: text = command; break;
    case Level2: {
        const KVATI_MARKET_DESC* market = GetMarket();
        const KVATI_ORDER_DESC* order = GetOrder();
        // Number and payload both have to fit: the getters return null on a mismatch, and the
        // chain then moves on to the later cases. The list case checks the kind too and prints 0
        // instruments for another payload. With %.22g a size of 5 prints as 5, without trailing
        // zeros.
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
        // AsString gives a temporary string whose characters last until this statement ends, so
        // the pointer must not be kept in a variable beforehand.
        OMBXFormatString(text, "%s TS:%u: Id:%s", KVATPNameMap::GetPrintString(m_sessionId), m_tsId,
                         m_tsSessionId.AsString().c_str());
        break;
    default: text = GetName(false); break;
    }
    return text;
}
