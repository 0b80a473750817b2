// The notify message's construction, appenders and description; its decoding
// is in notify_decoding.cpp and notify_payloads.cpp, its getters in
// notify_getters.cpp.

#include "protocol/trading/notify_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/creator_type.h"
#include "protocol/core/field_value.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/query_types.h"
#include "protocol/core/status_info.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <type_traits>

namespace {

// Result orders are written as trade confirmations, whatever the command.
constexpr unsigned int kTradeConfirmation = KVATPSystemCommand::TRADE_CONFIRMATION;
// Commands whose market carries its execution.
constexpr unsigned int kMarketExecuted = KVATPSystemCommand::MARKET_EXECUTED;
constexpr unsigned int kMarketExecuting = KVATPSystemCommand::MARKET_EXECUTING;
// The instrument notification that carries a countdown.
constexpr unsigned int kCountdownNotify = 5;

// Value of a commission result's count member that selects the flat fee form. With any other value
// the table entries are written instead.
constexpr uint32_t kFlatFee = 1;

// Market preference bits that decide what travels.
constexpr uint32_t kPriceImprovement = 0x1000;  // preferences
// This bit alone does not send the good-until offset; the offset must also be nonzero.
constexpr uint32_t kGoodUntilTime = 0x1;        // preferences2
constexpr uint32_t kUseReserveSize = 0x2;       // preferences2

// Each row ties a market member to its field id, its wire type, its type in memory and the rule
// for writing it. Always sends the value even when it is zero, while WhenSet leaves an unset
// member out.
#define MARKET(member, id, wire, kind, written) KVATP_MEMBER(KVATI_MARKET_DESC, member, id, wire, kind, written)

// The market's members in the groups they are written in.
const KVATPMemberField kMarketHead[] = {
    MARKET(price, KVATPOrderDescInfo::PRICE, Decimal, Double, Always),
    MARKET(size, KVATPOrderDescInfo::SIZE, Decimal, Double, Always),
    MARKET(side, KVATPOrderDescInfo::SIDE, Byte, U8, Always),
    MARKET(id, KVATPOrderDescInfo::ID, UInt32, U32, Always),
    MARKET(preferences, KVATPOrderDescInfo::TRADE_PREF, UInt32, U32, Always),
    MARKET(subsystem, KVATPOrderDescInfo::SUBSYSTEM, UInt32, U32, Always),
    MARKET(requestId, KVATPOrderDescInfo::REQUEST_ID, UInt32, U32, Always),
    MARKET(preferences2, KVATPOrderDescInfo::TRADE_PREF2, UInt32, U32, WhenSet),
};
// Written as a group under kUseReserveSize. The rows are Always because the bit has already
// decided, so a reserve size of zero still travels.
const KVATPMemberField kMarketReserve[] = {
    MARKET(reserveMinSize, KVATPOrderDescInfo::RESERVE_MIN_SIZE, Decimal, Double, Always),
    MARKET(reserveMaxSize, KVATPOrderDescInfo::RESERVE_MAX_SIZE, Decimal, Double, Always),
    MARKET(reserveInitialSize, KVATPOrderDescInfo::RESERVE_INITIAL_SIZE, Decimal, Double, Always),
};
// No preference bit guards these prices; each row stands for itself and is left out when unset.
const KVATPMemberField kMarketPrices[] = {
    MARKET(altPrice1, KVATPOrderDescInfo::ALT_PRICE_1, Decimal, Double, WhenSet),
    MARKET(altPrice2, KVATPOrderDescInfo::ALT_PRICE_2, Decimal, Double, WhenSet),
};
// Guarded as a pair by basketActions. Once it is nonzero the id is sent too, even an id of zero.
const KVATPMemberField kMarketBasket[] = {
    MARKET(basketId, KVATPOrderDescInfo::BASKET_ID, UInt32, U32, Always),
    MARKET(basketActions, KVATPOrderDescInfo::BASKET_ACTIONS, UInt32, U32, Always),
};
// Every row here is WhenSet, so a market without these details adds no fields for them.
const KVATPMemberField kMarketNames[] = {
    MARKET(requestorName, KVATPOrderDescInfo::REQUESTOR_NAME, String, Text, WhenSet),
    MARKET(originatorName, KVATPOrderDescInfo::ORIGINATOR_NAME, String, Text, WhenSet),
    MARKET(creationTime, KVATPOrderDescInfo::CREATION_TIME, DateTime, I32, WhenSet),
    MARKET(allocationInfo, KVATPOrderDescInfo::ALLOCATION_INFO, String, Text, WhenSet),
    MARKET(tradeReference, KVATPOrderDescInfo::TRADE_REF, String, Text, WhenSet),
};
// PackMarket writes these rows for kMarketExecuted and kMarketExecuting alone, so adding a row
// here does not affect other market commands.
const KVATPMemberField kMarketExecution[] = {
    MARKET(tradeId, KVATPOrderDescInfo::TRADEID, String, Text, WhenSet),
    MARKET(tradeSize, KVATPOrderDescInfo::SIZE_DONE, Decimal, Double, WhenSet),
    MARKET(executionPrice, KVATPOrderDescInfo::EXECUTION_PRICE, Decimal, Double, WhenSet),
    MARKET(tradeTime, KVATPOrderDescInfo::TRADE_TIME, DateTime, I32, WhenSet),
};

// Null data and zero length both write no field at all, so a reader sees an absent field rather
// than an empty buffer.
void PackBytes(KVATUByteStream& s, uint16_t id, const char* data, uint16_t len)
{
    if (data != nullptr && len != 0)
        KVATPField::Buffer(id, data, len, false) >> s;
}

// Writes one market as a flat run of fields, starting with its message type. Optional parts are
// guarded by preference bits, by a nonzero member or by a non-null pointer, and the execution
// details at the end depend on cmd. The caller has to pass a real market, since the reference is
// used without further checks.
void PackMarket(KVATUByteStream& s, const KVATI_MARKET_DESC& m, unsigned int cmd)
{
    // The market writes its own MSGTYPE, which is why the market constructor adds none between the
    // head and this call.
    KVATPField::Byte(KVATPNotifyMessage::MSGTYPE, KVATPNotifyMessage::MARKET) >> s;
    KVATPPackMembers(s, &m, KVATPTableOf(kMarketHead));
    // Both conditions must hold. An offset of 30 with the bit clear is not sent, and with the bit
    // set but an offset of 0 just the bit travels, inside preferences2.
    if (m.goodUntilTimeOffset != 0 && (m.preferences2 & kGoodUntilTime) != 0)
        KVATPField::UInt32(KVATPOrderDescInfo::GOOD_UNTIL_TIME_OFFSET, m.goodUntilTimeOffset) >> s;
    // The instrument name uses the notify message's own field id, as the user name does further
    // down, while most of the other market fields use ids from KVATPOrderDescInfo.
    KVATPPackOptionalText(s, KVATPNotifyMessage::INSTNAME, m.instrument);
    PackBytes(s, KVATPOrderDescInfo::USERDATA, m.userData, m.userDataLength);
    PackBytes(s, KVATPOrderDescInfo::APPUSERDATA, m.appUserData, m.appUserDataLength);
    KVATPPackOptionalText(s, KVATPOrderDescInfo::SHORTCODE, m.shortCode);
    // Here the bit alone decides, so an increment of zero is still written when price improvement
    // is asked for.
    if ((m.preferences & kPriceImprovement) != 0)
        KVATPField::UInt32(KVATPOrderDescInfo::PI_INCREMENTS, m.priceImprovement) >> s;
    if ((m.preferences2 & kUseReserveSize) != 0)
        KVATPPackMembers(s, &m, KVATPTableOf(kMarketReserve));
    KVATPPackMembers(s, &m, KVATPTableOf(kMarketPrices));
    // A basket id without any basket action is dropped, because basketActions is the test for the
    // pair.
    if (m.basketActions != 0)
        KVATPPackMembers(s, &m, KVATPTableOf(kMarketBasket));
    KVATPPackOptionalText(s, KVATPNotifyMessage::USERNAME, m.userName);
    // marketInfo carries no type of its own, so marketInfoType must describe what it really points
    // to: the casts below rely on it. For other types neither the type field nor a body is
    // written.
    if (m.marketInfo != nullptr &&
        (m.marketInfoType == KVATI_ORDER_INFO_TREASURY_SWAP || m.marketInfoType == KVATI_ORDER_INFO_REPO)) {
        // The type goes ahead of the body, so a reader going through the fields in order knows
        // which layout follows.
        KVATPField::UInt32(KVATPOrderDescInfo::ORDER_INFO_TYPE, m.marketInfoType) >> s;
        if (m.marketInfoType == KVATI_ORDER_INFO_TREASURY_SWAP) {
            KVATPOrderDescInfo::packOrderInfoTSWAP(s, static_cast<const KVATI_TSWAP_DESC*>(m.marketInfo));
        } else {
            // The unique_ptr owns the wrapper object that borrow returns and frees it at the end
            // of this block, after the body has been written.
            const std::unique_ptr<KVATPOrderInfoType> repo(KVATPOrderInfoType::borrow(m.marketInfoType, m.marketInfo));
            repo->serialise(s);
        }
    }
    KVATPPackMembers(s, &m, KVATPTableOf(kMarketNames));
    if (m.tradeSettings != nullptr)
        KVATPTradeSettings(*m.tradeSettings).serialise(s);
    // For other commands, a tradeId or tradeSize filled in on the market is left out of the
    // message.
    if (cmd == kMarketExecuted || cmd == kMarketExecuting)
        KVATPPackMembers(s, &m, KVATPTableOf(kMarketExecution));
}

// Shared by the trade, TRADE_LE and broker queries so that they lay out their range alike. Both
// times are written even when zero; the trade id is optional.
void PackTradeQuery(KVATUByteStream& s, int32_t start, int32_t end, const char* tradeId)
{
    KVATPField::DateTime(KVATPNotifyMessage::QUERYSTARTTIME, start) >> s;
    KVATPField::DateTime(KVATPNotifyMessage::QUERYENDTIME, end) >> s;
    KVATPPackOptionalText(s, KVATPNotifyMessage::QUERYTRADEID, tradeId);
}

// Writes one QUERYUSERNAME field per name, so a list travels as a repeated field without a count.
// Count is a template parameter because the callers keep their counters in different types, and
// the index then compares with its own type.
template <class Count>
void PackUserNames(KVATUByteStream& s, const char* const* names, Count count)
{
    if (names == nullptr)
        return;
    for (Count i = 0; i < count; ++i)
        KVATPPackOptionalText(s, KVATPNotifyMessage::QUERYUSERNAME, names[i]);
}

// Being noreturn, it lets callers use a pointer straight after the check, and lets a switch end in
// it without a value or a break.
[[noreturn]] void ThrowBadParameters(const char* text)
{
    throw KVATUException(KVATP_ERR_BAD_PARAMETERS, KVATUErr::ERROR, text);
}

// Reached from the default cases of both query switches, so a new query type needs a case in
// PackQueryFields and in PackQueryResults before it can be sent.
[[noreturn]] void ThrowUnhandledQueryType() { ThrowBadParameters("Unhandled query type in KVATPNotifyMessage"); }

}  // namespace

// One flag for the whole process, not one per message. It is atomic so that messages on different
// threads can read and set it without a data race.
std::atomic<bool> KVATPNotifyMessage::gs_NotifiedPerformanceWarning{false};

// The instrument's name is not in this table because AddNotifyInstrument writes it first, as the
// field that opens a record. The rows are static, so a table referring to them stays valid after
// the return.
KVATPMemberTable KVATPNotifyMessage::InstrumentRecordTable()
{
    // The members that follow QUERYINST, in write order.
    static const KVATPMemberField rows[] = {
        KVATP_MEMBER(KVATI_INSTRUMENT_DESC, description, QUERYINSTDESC, String, Text, WhenSet),
        KVATP_MEMBER(KVATI_INSTRUMENT_DESC, instrumentId, QUERYINSTID, String, Text, WhenSet),
        KVATP_MEMBER(KVATI_INSTRUMENT_DESC, instrumentClass, QUERYINSTCLASS, String, Text, WhenSet),
        KVATP_MEMBER(KVATI_INSTRUMENT_DESC, extraValue, QUERY_DISPLAY_PROPERTIES, UInt32, U32, WhenSet),
        KVATP_MEMBER(KVATI_INSTRUMENT_DESC, componentId, QUERYINST_COMPONENT_ID, String, Text, WhenSet),
        KVATP_MEMBER(KVATI_INSTRUMENT_DESC, sortRule, QUERYINST_SORT_RULE, UInt32, U32, WhenSet),
    };
    return KVATPTableOf(rows);
}

// All four rows are Always, so every entry adds the same four fields, zeros included. A reader can
// then tell where one entry ends and the next begins.
KVATPMemberTable KVATPNotifyMessage::CommissionEntryTable()
{
    static const KVATPMemberField rows[] = {
        KVATP_MEMBER(KVATI_COMMISSION_TABLE_ENTRY_DESC, type, COMMISSION_ENTRY_TYPE, UInt32, U32, Always),
        KVATP_MEMBER(KVATI_COMMISSION_TABLE_ENTRY_DESC, yearsToMaturity, COMMISSION_YEARS_TO_MATURITY, Decimal, Double,
                     Always),
        KVATP_MEMBER(KVATI_COMMISSION_TABLE_ENTRY_DESC, size, COMMISSION_SIZE, Decimal, Double, Always),
        KVATP_MEMBER(KVATI_COMMISSION_TABLE_ENTRY_DESC, adjustment, COMMISSION_ADJUSTMENT, Decimal, Double, Always),
    };
    return KVATPTableOf(rows);
}

// ---------------------------------------------------------------- construction

KVATUMessage* KVATPNotifyMessage::CreateInstance(unsigned short type)
{
    // The type is checked before anything is allocated, so a refused type costs no message object.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    // The nothrow form gives null when there is no memory for the message, so the caller has to
    // test the result.
    return new (std::nothrow) KVATPNotifyMessage();
}

// The form used for a message about to be received. It sets the type itself and marks
// m_receivedForm, which none of the sending constructors below do.
KVATPNotifyMessage::KVATPNotifyMessage() : m_receivedForm(true) { SetType(MESSAGE_TYPE); }

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // The check has to come before PackHead, which takes the status by reference.
    if (status == nullptr)
        ThrowBadParameters("Bad parameters for order notify message");
    PackHead(cmd, *status, tradingSystem);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, unsigned char subType)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (status == nullptr)
        ThrowBadParameters("Bad parameters for notify message");
    // The head comes first and the sub-type after it. No content of that sub-type is added here,
    // so the caller appends it with the Add and Set methods.
    PackHead(cmd, *status, tradingSystem);
    *this << KVATPField::Byte(MSGTYPE, subType);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const KVATI_MARKET_DESC* market)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // The market is tested here along with the status, so that a bad call fails before any field
    // is written.
    if (status == nullptr || market == nullptr)
        ThrowBadParameters("Bad parameters for market notify message");
    PackHead(cmd, *status, tradingSystem);
    // cmd goes along as well because it decides whether the execution fields are written.
    AddMarket(market, cmd);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const KVATI_ORDER_DESC* order)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // AddOrder quietly skips a null order, so without this test the constructor would produce a
    // message with a head and no order.
    if (status == nullptr || order == nullptr)
        ThrowBadParameters("Bad parameters for order notify message");
    PackHead(cmd, *status, tradingSystem);
    AddOrder(order, cmd);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const char* instrument)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (status == nullptr)
        ThrowBadParameters("Bad parameters for instrument notify message");
    PackHead(cmd, *status, tradingSystem);
    // A null instrument is accepted and leaves a message with just the head, without a MSGTYPE.
    if (instrument != nullptr) {
        *this << KVATPField::Byte(MSGTYPE, INSTRUMENT);
        *this << KVATPField::String(INSTNAME, instrument);
    }
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const KVATI_INSTRUMENT_DATA_DESC* data)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (status == nullptr || data == nullptr)
        ThrowBadParameters("Bad parameters for instrument data notify message");
    PackHead(cmd, *status, tradingSystem);
    *this << KVATPField::Byte(MSGTYPE, INSTRUMENT_DATA);
    // The name may be missing; the data fields are then sent without it.
    if (data->name != nullptr)
        *this << KVATPField::String(INSTNAME, data->name);
    PackFieldArray(data->fields, data->numFields);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const KVATI_QUERY_RESULT_DESC* result)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (status == nullptr || result == nullptr)
        ThrowBadParameters("Bad parameters for query notify message");
    PackHead(cmd, *status, tradingSystem);
    // The query is repeated ahead of its results. An unhandled query type already throws here, so
    // PackQueryResults is not reached with one.
    PackQueryFields(result->query);
    PackQueryResults(*result);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const KVATI_QUERY_DESC* query)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (status == nullptr || query == nullptr)
        ThrowBadParameters("Bad parameters for query notify message");
    PackHead(cmd, *status, tradingSystem);
    // Writes the same leading fields as a result would, including the QUERY_RESULT message type,
    // but no results after them.
    PackQueryFields(*query);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATI_CMD_STATUS_DESC* status,
                                       unsigned int tradingSystem, const KVATI_INSTRUMENT_LIST_DESC* list)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    if (status == nullptr)
        ThrowBadParameters("Bad parameters for instrument list notify message");
    PackHead(cmd, *status, tradingSystem);
    // A null list is allowed and ends the message after the head. That differs from an empty list,
    // which still gets the INSTRUMENT_LIST type.
    if (list == nullptr)
        return;
    *this << KVATPField::Byte(MSGTYPE, INSTRUMENT_LIST);
    // Entries without a name are skipped, so the number of QUERYINST fields can be lower than
    // count: three entries with one null name give two fields.
    for (uint32_t i = 0; list->instruments != nullptr && i < list->count; ++i)
        if (list->instruments[i].instrument != nullptr)
            *this << KVATPField::String(QUERYINST, list->instruments[i].instrument);
}

// PackHead is not used because a text notify has no status to send. The text itself is not a
// parameter either; AddText appends it afterwards.
KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, unsigned int tradingSystem, int32_t time,
                                       unsigned int severity, const char* sender)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::UInt32(CMD, cmd);
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    *this << KVATPField::Byte(MSGTYPE, TEXT_NOTIFY);
    *this << KVATPField::UInt32(MESSAGE_SEVERITY, severity);
    *this << KVATPField::DateTime(MESSAGE_TIME, time);
    if (sender != nullptr)
        *this << KVATPField::String(MESSAGE_SENDER, sender);
}

// Also goes without a status. The notify type travels in the MESSAGE_SEVERITY field, so that
// field's meaning depends on MSGTYPE.
KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, unsigned int notifyType, unsigned int tradingSystem,
                                       int32_t time, unsigned int countdown)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::UInt32(CMD, cmd);
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    *this << KVATPField::Byte(MSGTYPE, INSTRUMENT_NOTIFY);
    *this << KVATPField::UInt32(MESSAGE_SEVERITY, notifyType);
    *this << KVATPField::DateTime(MESSAGE_TIME, time);
    // For any other notify type the countdown argument is ignored, and a reader finds no
    // COUNTDOWN_TIME field.
    if (notifyType == kCountdownNotify)
        *this << KVATPField::UInt32(COUNTDOWN_TIME, countdown);
}

KVATPNotifyMessage::KVATPNotifyMessage(unsigned int cmd, const KVATPStatusInfo& status, unsigned int tradingSystem,
                                       const KVATPTradeConfirmInfo& confirmation)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    // Tested up front because AddOrder would skip a null order without complaint, leaving a
    // confirmation with no order in it.
    if (!confirmation.hasOrderStruct())
        ThrowBadParameters("Bad parameter for trade confirm info notify message: Missing order field");
    *this << KVATPField::UInt32(CMD, cmd);
    // The status is an object that packs itself, so PackHead cannot be used. The order of command,
    // status and trading system is kept the same by hand.
    Append([&](KVATUByteStream& s) { status.pack(s); });
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
    AddOrder(confirmation.getOrder(), cmd);
    // The confirmation's own fields follow the order they belong to.
    Append([&](KVATUByteStream& s) { confirmation.pack(s); });
}

KVATPNotifyMessage::~KVATPNotifyMessage()
{
    // Runs while the payload objects still exist, so it must stay ahead of the delete below.
    ReleaseDecodedData();
    // The delete runs with the type that WithPayload picks from m_payloadKind, so kind and pointer
    // must always be changed together. Payloads held in m_rare are deleted by the Rare destructor
    // instead.
    if (m_payload != nullptr)
        WithPayload(m_payloadKind, m_payload, [](auto& payload) { delete &payload; });
}

// ---------------------------------------------------------------- storage

KVATPNotifyMessage::Rare::~Rare()
{
    // The slot number is the payload kind, so it also tells WithPayload which type to delete.
    // Slots that were never filled are null and skipped.
    for (uint8_t kind = 0; kind < kPayloadKinds; ++kind)
        if (payloads[kind] != nullptr)
            WithPayload(kind, payloads[kind], [](auto& payload) { delete &payload; });
}

// Clears the plain values and leaves the payload slots alone; emptyPayloads deals with those. The
// two id pointers are set to null without freeing what they pointed to.
void KVATPNotifyMessage::Rare::resetValues()
{
    queryComplete = controlFlags = highGearTradeGroup = 0;
    piPrice = piRevenue = piBankPrice = atfPiPrice = 0.0;
    immutableTradeId = highGearNativeTradeId = nullptr;
}

// Defined here, where Rare is complete, so that the owning pointer can be declared where its
// definition is not known.
void KVATPNotifyMessage::RareDeleter::operator()(Rare* r) const { delete r; }

// Makes the block on first use, so messages that need none of its members do not pay for it. Code
// that merely wants to look should test m_rare instead, as emptyPayloads does, because calling
// this allocates.
KVATPNotifyMessage::Rare& KVATPNotifyMessage::rare()
{
    if (!m_rare)
        m_rare.reset(new Rare());
    return *m_rare;
}

// Resets payloads in place instead of deleting them, so the objects can be used again and pointers
// to them stay valid. Anything their members pointed to is not freed here.
void KVATPNotifyMessage::emptyPayloads()
{
    // decltype of the parameter is a reference type, so the reference has to be stripped before a
    // fresh value can be made and assigned.
    auto empty = [](auto& payload) { payload = std::remove_reference_t<decltype(payload)>(); };
    if (m_payload != nullptr)
        WithPayload(m_payloadKind, m_payload, empty);
    // A missing rare block is left missing; going through rare() would allocate one just to empty
    // it.
    if (m_rare)
        for (uint8_t kind = 0; kind < kPayloadKinds; ++kind)
            if (m_rare->payloads[kind] != nullptr)
                WithPayload(kind, m_rare->payloads[kind], empty);
}

// Writes the fields that open a message built from a status descriptor. It must run before content
// is appended, since fields go out in the order they are added. A null status text leaves its
// field out.
void KVATPNotifyMessage::PackHead(unsigned int cmd, const KVATI_CMD_STATUS_DESC& status, unsigned int tradingSystem)
{
    *this << KVATPField::UInt32(CMD, cmd);
    *this << KVATPField::Int32(CMDSTATUS, status.status);
    if (status.text != nullptr)
        *this << KVATPField::String(STATUSTEXT, status.text);
    *this << KVATPField::UInt32(TS_ID, tradingSystem);
}

template <class Pack>
void KVATPNotifyMessage::Append(Pack&& pack)
{
    // Collects the fields in a separate stream and moves them into the message in one step. If
    // pack throws, the message has gained nothing from this call.
    KVATUByteStream s;
    pack(s);
    KVATPAppendFields(*this, s);
}

void KVATPNotifyMessage::PackFieldArray(KVATI_FIELD_DESC* fields, long long count)
{
    // A null array or a count of zero or less writes nothing, so callers pass their descriptor's
    // pointer and count without testing them.
    for (long long i = 0; fields != nullptr && i < count; ++i)
        PackField(&fields[i]);
}

void KVATPNotifyMessage::PackQueryFields(const KVATI_QUERY_DESC& query)
{
    // The type is read once and then decides which member of params, or which reading of typeData,
    // is used. A query whose type does not match its filled-in parameters would be read through
    // the wrong member.
    const uint8_t type = query.queryType;
    *this << KVATPField::Byte(MSGTYPE, QUERY_RESULT);
    *this << KVATPField::Byte(QUERYTYPE, type);
    const KVATI_QUERY_PARAMS& p = query.params;
    switch (type) {
    case KVATPQueryType::INSTRUMENT:
        *this << KVATPField::UInt16(QUERYINSTTYPE, p.instrument.instrumentType);
        PackFieldArray(p.instrument.fields, p.instrument.numFields);
        break;
    case KVATPQueryType::TRADE:
    case KVATPQueryType::TRADE_LE:
        // Both trade queries share the time range and trade id; TRADE_LE alone adds the user names
        // after them.
        Append([&](KVATUByteStream& s) {
            PackTradeQuery(s, p.trade.startTime, p.trade.endTime, p.trade.tradeId);
            if (type == KVATPQueryType::TRADE_LE)
                PackUserNames(s, p.trade.userNames, p.trade.numUserNames);
        });
        break;
    case KVATPQueryType::USERLIST:
    case KVATPQueryType::COMMISSION_TABLE:
    case KVATPQueryType::ZIZI_CUSTOMER_TYPE:
    // These four types have no parameters to repeat. They are still listed so that they do not
    // fall into the default, which throws.
    case KVATPQueryType::ZIZI_SWAP_INST_TYPE: break;
    case KVATPQueryType::SUBSCRIBE_SNAPSHOT: {
        // The parameters of this type sit behind typeData rather than in params. With no
        // descriptor or no instrument name, just the message and query types are written.
        const KVATI_SNAPSHOT_QUERY_DESC* snapshot = static_cast<const KVATI_SNAPSHOT_QUERY_DESC*>(query.typeData);
        if (snapshot != nullptr && snapshot->instrument != nullptr)
            *this << KVATPField::String(INSTNAME, snapshot->instrument);
        break;
    }
    case KVATPQueryType::CALCULATION:
        *this << KVATPField::UInt32(CALCULATION_ID, p.calculation.calculationId);
        *this << KVATPField::UInt32(REQUEST_ID, p.calculation.requestId);
        // The inputs are written with the same helper as the results, which is why
        // PackQueryResults puts a marker before the results.
        PackFieldArray(p.calculation.inputs, p.calculation.numInputs);
        break;
    case KVATPQueryType::TRADE_BROKER: {
        const KVATI_TRADE_BROKER_QUERY_DESC* broker = static_cast<const KVATI_TRADE_BROKER_QUERY_DESC*>(query.typeData);
        // Without a descriptor the whole range is left out, unlike the plain trade query, which
        // always writes its two times.
        if (broker != nullptr)
            Append([&](KVATUByteStream& s) {
                PackTradeQuery(s, broker->startTime, broker->endTime, broker->tradeId);
                PackUserNames(s, broker->traderNames, broker->numTraderNames);
            });
        break;
    }
    // MSGTYPE and QUERYTYPE are already in the message by now, but the throw leaves the
    // constructor, so no such message reaches a caller.
    default: ThrowUnhandledQueryType();
    }
}

void KVATPNotifyMessage::PackQueryResults(const KVATI_QUERY_RESULT_DESC& result)
{
    const void* results = result.results;
    // With no results array the count is taken as zero, which turns the loops over results into
    // no-ops. Cases that read typeData or the commission entries do not use this count.
    const uint32_t count = results != nullptr ? result.count : 0;
    switch (result.query.queryType) {
    case KVATPQueryType::INSTRUMENT:
        // The element type behind results follows from the query type alone, so the cast is right
        // just as long as the two agree.
        for (uint32_t i = 0; i < count; ++i)
            AddNotifyInstrument(&static_cast<const KVATI_INSTRUMENT_DESC*>(results)[i]);
        break;
    case KVATPQueryType::TRADE:
    case KVATPQueryType::TRADE_LE:
        // The command passed is kTradeConfirmation and not the message's own, so orders in a
        // result look the same whichever command carries them.
        for (uint32_t i = 0; i < count; ++i)
            AddOrder(&static_cast<const KVATI_ORDER_DESC*>(results)[i], kTradeConfirmation);
        break;
    case KVATPQueryType::USERLIST:
        // Here results is an array of string pointers; null names follow the rule of
        // KVATPPackOptionalText.
        Append([&](KVATUByteStream& s) { PackUserNames(s, static_cast<const char* const*>(results), count); });
        break;
    case KVATPQueryType::COMMISSION_TABLE:
        Append([&](KVATUByteStream& s) {
            // The count member holds the commission type here.
            KVATPField::UInt32(COMMISSION_TYPE, result.count) >> s;
            // A count of 1 writes the type and the flat fee, then stops. A count of 3 writes type
            // 3 and as many entries as entryCount says, not three. The return leaves just the
            // lambda, so Append still adds what was written.
            if (result.count == kFlatFee) {
                KVATPField::Decimal(COMMISSION_FLAT_FEE, result.flatFee) >> s;
                return;
            }
            for (uint32_t i = 0; result.entries != nullptr && i < result.entryCount; ++i)
                KVATPPackMembers(s, &result.entries[i], CommissionEntryTable());
        });
        break;
    case KVATPQueryType::ZIZI_CUSTOMER_TYPE: {
        const KVATI_CUSTOMER_TYPE_LIST_DESC* list = static_cast<const KVATI_CUSTOMER_TYPE_LIST_DESC*>(result.typeData);
        // The list comes from typeData and has its own count, so result.results plays no part for
        // this type.
        if (list != nullptr && list->types != nullptr)
            Append([&](KVATUByteStream& s) {
                for (uint32_t i = 0; i < list->count; ++i) {
                    // The numeric code is always written, even when zero, and opens each pair; a
                    // null description merely leaves its field out.
                    KVATPField::UInt32(QUERY_TYPECODE, list->types[i].code) >> s;
                    KVATPPackOptionalText(s, QUERY_TYPEDESC, list->types[i].description);
                }
            });
        break;
    }
    case KVATPQueryType::ZIZI_SWAP_INST_TYPE: {
        const KVATI_SWAP_INST_TYPE_LIST_DESC* list =
            static_cast<const KVATI_SWAP_INST_TYPE_LIST_DESC*>(result.typeData);
        if (list != nullptr && list->types != nullptr)
            Append([&](KVATUByteStream& s) {
                for (uint32_t i = 0; i < list->count; ++i) {
                    // The code is text for this query type, although it uses the same field id as
                    // the numeric code above. A reader needs QUERYTYPE to know which to expect.
                    KVATPPackOptionalText(s, QUERY_TYPECODE, list->types[i].code);
                    KVATPPackOptionalText(s, QUERY_TYPEDESC, list->types[i].description);
                }
            });
        break;
    }
    case KVATPQueryType::SUBSCRIBE_SNAPSHOT: {
        const KVATI_INSTRUMENT_DATA_DESC* data = static_cast<const KVATI_INSTRUMENT_DATA_DESC*>(result.typeData);
        if (data == nullptr)
            break;
        // The query part may already have written an INSTNAME from the snapshot request, so a
        // result can hold that field twice, the data's name coming later.
        if (data->name != nullptr)
            *this << KVATPField::String(INSTNAME, data->name);
        PackFieldArray(data->fields, data->numFields);
        break;
    }
    case KVATPQueryType::CALCULATION:
        *this << KVATPField(CALCULATION_RESULT_MARKER);
        // The marker written just before has no value; it separates the calculation's inputs from
        // its results, as both are plain field arrays. The cast starts from result.results and not
        // the const local because PackFieldArray takes a non-const pointer.
        PackFieldArray(static_cast<KVATI_FIELD_DESC*>(result.results), count);
        break;
    case KVATPQueryType::TRADE_BROKER: {
        const KVATI_TRADE_LIST_DESC* list = static_cast<const KVATI_TRADE_LIST_DESC*>(result.typeData);
        // The orders are in a list behind typeData. A null list or null array ends the loop before
        // it starts.
        for (uint32_t i = 0; list != nullptr && list->orders != nullptr && i < list->count; ++i)
            AddOrder(&list->orders[i], kTradeConfirmation);
        break;
    }
    default: ThrowUnhandledQueryType();
    }
}

// ---------------------------------------------------------------- appenders

void KVATPNotifyMessage::AddMarket(const KVATI_MARKET_DESC* market, unsigned int cmd)
{
    // A null market is an error, whereas AddOrder and the other appenders below that test their
    // pointer simply do nothing.
    if (market == nullptr)
        ThrowBadParameters("Bad parameters for market notify message");
    Append([&](KVATUByteStream& s) { PackMarket(s, *market, cmd); });
}

void KVATPNotifyMessage::AddOrder(const KVATI_ORDER_DESC* order, unsigned int cmd)
{
    // The order is wrapped in a temporary that does the packing, with cmd passed on to it. A null
    // order adds nothing and raises no error, so callers that need one must test for it.
    if (order != nullptr)
        Append([&](KVATUByteStream& s) { KVATPOrderDescInfo(*order).pack(s, cmd); });
}

// Appends a field rather than replacing one, so a second call adds a second MESSAGE_TEXT.
void KVATPNotifyMessage::AddText(const char* text)
{
    if (text != nullptr)
        *this << KVATPField::String(MESSAGE_TEXT, text);
}

void KVATPNotifyMessage::AddNotifyInstrument(const KVATI_INSTRUMENT_DESC* instrument)
{
    if (instrument == nullptr)
        return;
    // A QUERYINST field starts each record even if the name is null. Several instruments follow
    // one another without a count, so this field is what marks the border between them.
    Append([&](KVATUByteStream& s) {
        // The record opens with its name, or with a field of no value.
        if (instrument->instrument != nullptr)
            KVATPField::String(QUERYINST, instrument->instrument) >> s;
        else
            KVATPField(QUERYINST) >> s;
        KVATPPackMembers(s, instrument, InstrumentRecordTable());
    });
}

void KVATPNotifyMessage::AddExchangeProperty(const KVATI_EXT_PROPERTY_DESC* property)
{
    // Types outside the range from Int8 to Decimal are dropped without an error. The test is made
    // on the full value, before the cast to uint8_t below could cut a large number down to one
    // that looks valid.
    if (property == nullptr || property->propertyType < KVATUField::Int8 ||
        property->propertyType > KVATUField::Decimal)
        return;
    Append([&](KVATUByteStream& s) {
        // The value goes first because packing it can be refused; returning then keeps an id and
        // type from being sent for a value that was not written.
        if (!KVATPPackFieldValue(s, PREFERENCE_VALUE, static_cast<uint8_t>(property->propertyType), property->value))
            return;
        KVATPField::UInt32(PREFERENCE_ID, property->propertyId) >> s;
        KVATPField::UInt32(PREFERENCE_TYPE, property->propertyType) >> s;
    });
}

void KVATPNotifyMessage::AddTradingSession(const KVATPTSSessionId& id)
{
    // The session writes its own fields, so one call per session builds up a list of them in the
    // message.
    Append([&](KVATUByteStream& s) { id.Serialise(s); });
}

void KVATPNotifyMessage::SetDestinationFlag(Destination d)
{
    *this << KVATPField::Byte(DESTINATION, static_cast<unsigned char>(d));
}

// Completion is shown by sending 1. There is no counterpart for clearing it, so an unfinished
// query is one where this was not called.
void KVATPNotifyMessage::SetQueryIsComplete() { *this << KVATPField::UInt32(QUERY_COMPLETE, 1u); }

// The caller chooses the field id, so one method serves several time fields; the id should belong
// to a date and time field, as that is how the value is written.
void KVATPNotifyMessage::SetGMTTimeField(int id, int32_t time) { *this << KVATPField::DateTime(id, time); }

void KVATPNotifyMessage::SetControlFlags(unsigned int flags) { *this << KVATPField::UInt32(CONTROL_FLAGS, flags); }

void KVATPNotifyMessage::SetMarketDataSeqno(unsigned int seqno)
{
    *this << KVATPField::UInt32(MARKET_DATA_SEQNO, seqno);
}

void KVATPNotifyMessage::SetPIPrice(double v) { *this << KVATPField::Decimal(PI_PRICE, v); }
void KVATPNotifyMessage::SetPIRevenue(double v) { *this << KVATPField::Decimal(PI_REVENUE, v); }
void KVATPNotifyMessage::SetPIBankPrice(double v) { *this << KVATPField::Decimal(PI_BANK_PRICE, v); }
void KVATPNotifyMessage::SetATFPIPrice(double v) { *this << KVATPField::Decimal(ATF_PI_PRICE, v); }

void KVATPNotifyMessage::SetPITradeLevelInfo(const KVATPPITradeLevelInfo& level)
{
    Append([&](KVATUByteStream& s) { level.Serialise(s); });
}

void KVATPNotifyMessage::SetTradeExecutionInfo(const KVATPTradeExecutionInfo& execution)
{
    Append([&](KVATUByteStream& s) { execution.Serialise(s); });
}

void KVATPNotifyMessage::SetCommissionInfo(const KVATPCommission& commission)
{
    Append([&](KVATUByteStream& s) { commission.serialise(s); });
}

void KVATPNotifyMessage::SetHighGearFields(const KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC* properties)
{
    // Of the descriptor's members just the user name is sent, and with no name the call adds
    // nothing.
    if (properties != nullptr && properties->userName != nullptr)
        *this << KVATPField::String(HIGHGEAR_USER, properties->userName);
}

void KVATPNotifyMessage::SetHighGearNativeTradeId(const char* id)
{
    if (id != nullptr)
        *this << KVATPField::String(KVATPHighGearTradeLegList::HIGHGEAR_NATIVE_TRADE_ID, id);
}

// The group is written as given, so 0 travels as a value and is not taken to mean that there is no
// group.
void KVATPNotifyMessage::SetHighGearTradeGroup(unsigned int group)
{
    *this << KVATPField::UInt32(KVATPHighGearTradeLegList::HIGHGEAR_TRADE_GROUP, group);
}

void KVATPNotifyMessage::SetHighGearTradeLegList(const KVATPHighGearTradeLegList& legs)
{
    // The legs go into a stream of their own, which then becomes the value of a single field. That
    // keeps the fields of the legs apart from the message's own fields.
    KVATUByteStream nested;
    // When serialise returns false, no field is added, so a reader does not meet an empty leg
    // list.
    if (legs.serialise(nested))
        *this << KVATPField(KVATPHighGearTradeLegList::HIGHGEAR_TRADE_LEGS, nested, KVATUField::NotCompressed);
}

void KVATPNotifyMessage::SetImmutableTradeId(const char* id)
{
    if (id != nullptr)
        *this << KVATPField::String(IMMUTABLE_TRADEID, id);
}

void KVATPNotifyMessage::PackOrderInfoRQBX(const KVATI_RQBX_ORDER_DESC* rqbx)
{
    Append([&](KVATUByteStream& s) { KVATPOrderDescInfo::packOrderInfoRQBX(s, rqbx); });
}

// Uses the same packer as PackMarket but adds no ORDER_INFO_TYPE of its own ahead of the body, as
// PackMarket does.
void KVATPNotifyMessage::PackOrderInfoTSWAP(const KVATI_TSWAP_DESC* tswap)
{
    Append([&](KVATUByteStream& s) { KVATPOrderDescInfo::packOrderInfoTSWAP(s, tswap); });
}

// ---------------------------------------------------------------- description

namespace {

bool IsOneOf(unsigned int cmd, std::initializer_list<unsigned int> commands)
{
    return std::find(commands.begin(), commands.end(), cmd) != commands.end();
}

// Both ends belong to the range, so 47 and 52 each count as inside 47 to 52.
bool InRange(unsigned int cmd, unsigned int first, unsigned int last) { return cmd >= first && cmd <= last; }

// The kinds of level-2 summary, by command.
enum class Summary { Market, MarketExecution, Order, Trade, Query, Instrument, List, Status, Command };

// Picks the layout of the level 2 text, and with it the payload that Describe reads. No command
// number stands in two groups, so the order of the tests does not matter; keep it so when adding
// one. For example, 50 falls in the range 47 to 52 and gives Order, while 70 falls in 69 to 78 and
// gives Trade.
Summary SummaryOf(unsigned int cmd)
{
    if (IsOneOf(cmd, {4, 5, 7, 8, 9, 33, 35, 60, 113, 184, 228, 229, 238, 239}))
        return Summary::Market;
    if (IsOneOf(cmd, {6, 182}))
        return Summary::MarketExecution;
    if (IsOneOf(cmd, {10, 11, 13, 15, 16, 34, 37, 62, 185, 240, 241}) || InRange(cmd, 47, 52))
        return Summary::Order;
    if (IsOneOf(cmd, {12, 14, 38, 65, 66, 183}) || InRange(cmd, 69, 78) || InRange(cmd, 266, 268))
        return Summary::Trade;
    if (IsOneOf(cmd, {17, 18, 103}))
        return Summary::Query;
    if (IsOneOf(cmd, {19, 20, 21, 22, 23, 64}))
        return Summary::Instrument;
    if (IsOneOf(cmd, {106, 107}))
        return Summary::List;
    if (IsOneOf(cmd, {245, 246}))
        return Summary::Status;
    // A command that no group lists is described by its name alone.
    return Summary::Command;
}

// The payload made for the message, or an empty one of its kind when none
// was: describing a notify makes nothing.
template <class T>
const T& PayloadOrEmpty(const T* payload)
{
    // Static, so the returned reference stays valid after the call. There is one shared object for
    // each T, and it is const because every message without such a payload reads the same one.
    static const T empty{};
    return payload != nullptr ? *payload : empty;
}

}  // namespace

KVATUString KVATPNotifyMessage::Describe(DescribeLevel_e level)
{
    // Has to come before m_cmd, the status or a payload is read, because the text below is built
    // from those members and not from the raw fields.
    EnsureFieldData();
    KVATUString text;
    const char* command = KVATPNameMap::SystemCommandToString(m_cmd);
    switch (level) {
    case Level1: text = command; break;
    case Level2: {
        // Both payloads are looked up before the kind of summary is known. Whichever does not
        // apply is simply the empty one and is not printed.
        const KVATI_MARKET_DESC& mk = PayloadOrEmpty(peekPayload<KVATI_MARKET_DESC>());
        const KVATI_ORDER_DESC& o = PayloadOrEmpty(peekPayload<KVATI_ORDER_DESC>());
        const Summary summary = SummaryOf(m_cmd);
        switch (summary) {
        case Summary::Market:
            // The %.22g format drops trailing zeros, so a size of 5 at a price of 99.5 reads "5 at
            // 99.5".
            OMBXFormatString(text, "%s %s %s %.22g at %.22g", command, KVATPNameMap::OrderFlagToString(mk.side),
                             KVATPNameMap::GetPrintString(mk.instrument), mk.size, mk.price);
            break;
        case Summary::MarketExecution:
            // The executed amount comes before the full size: a tradeSize of 2 on a size of 5 at
            // 99.5 reads "2 of 5 at 99.5".
            OMBXFormatString(text, "%s %s %s %.22g of %.22g at %.22g", command,
                             KVATPNameMap::OrderFlagToString(mk.side), KVATPNameMap::GetPrintString(mk.instrument),
                             mk.tradeSize, mk.size, mk.price);
            break;
        case Summary::Order:
        case Summary::Trade:
            // The two kinds share a case because both read the order payload and end with the
            // trade id; they differ just in whether the executed size is shown.
            if (summary == Summary::Order)
                OMBXFormatString(text, "%s %s %s %.22g at %.22g", command, KVATPNameMap::OrderFlagToString(o.indicator),
                                 KVATPNameMap::GetPrintString(o.instrument), o.size, o.price);
            else
                OMBXFormatString(text, "%s %s %s %.22g of %.22g at %.22g", command,
                                 KVATPNameMap::OrderFlagToString(o.indicator),
                                 KVATPNameMap::GetPrintString(o.instrument), o.tradeSize, o.size, o.price);
            // Tested because appending a null pointer as text is not valid, and because an order
            // without a trade should not end in an empty label.
            if (o.tradeId != nullptr) {
                text += " Trade Id ";
                text += o.tradeId;
            }
            break;
        case Summary::Query:
            // The query type stands before the command here, the other way round from the other
            // summaries.
            OMBXFormatString(
                text, "%s %s",
                KVATPNameMap::QueryTypeToString(PayloadOrEmpty(peekPayload<KVATI_QUERY_RESULT_DESC>()).query.queryType),
                command);
            break;
        case Summary::Instrument: {
            // The message's own instrument name wins. The name in the instrument data payload is
            // used when there is none, and it may itself be null, so the result still goes through
            // GetPrintString.
            const char* instrument =
                m_instrument != nullptr ? m_instrument : PayloadOrEmpty(peekPayload<KVATI_INSTRUMENT_DATA_DESC>()).name;
            OMBXFormatString(text, "%s %s", command, KVATPNameMap::GetPrintString(instrument));
            break;
        }
        case Summary::List:
            // The cast matches the %d in the format, since arguments passed this way are not
            // converted to the type the format expects.
            OMBXFormatString(text, "%s (%d instruments)", command,
                             static_cast<int>(PayloadOrEmpty(peekPayload<KVATI_INSTRUMENT_LIST_DESC>()).count));
            break;
        case Summary::Status:
            OMBXFormatString(text, "%s status (%d %s)", command, static_cast<int>(m_status.status),
                             KVATPNameMap::GetPrintString(m_status.text));
            break;
        case Summary::Command: text = command; break;
        }
        break;
    }
    case Level3:
        // A message for all users is not described by single destinations, so this branch leaves
        // before the loop over them.
        if (m_destination == ALL_USERS) {
            OMBXFormatString(text, "TS:%d (All Users)", static_cast<int>(m_tradingSystem));
            break;
        }
        OMBXFormatString(text, "TS:%d", static_cast<int>(m_tradingSystem));
        // Adds one " Id:" part per destination, so a message with two destinations shows the
        // trading system followed by two ids, and one with none shows the trading system alone.
        for (unsigned int i = 0; i < GetNumDestinations(); ++i)
            text += " Id:" + GetTradingSessionId(i).AsString();
        break;
    // Any level other than the three above falls back to the message's name, so the text does not
    // depend on the command.
    default: text = GetName(false); break;
    }
    return text;
}
