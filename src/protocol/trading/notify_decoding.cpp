// The notify message's decoding: one pass over the received fields fills the
// message's members and the records of its markets and orders, in one
// dispatch by field id. At the end of the pass the payload descriptor of its
// subtype is filled (notify_payloads.cpp); the getters read them
// (notify_getters.cpp).

#include "protocol/trading/notify_message.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/field_value.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/protocol_registry.h"
#include "protocol/core/trade_settings.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/extended_properties_desc_info.h"
#include "protocol/trading-data/instrument_data_desc.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/member_slots.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/pi_benefit_desc.h"
#include "protocol/trading-data/trade_confirm_info.h"
#include "protocol/trading/notify_decoding_parts.h"
#include "utilities/errors/errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Commands whose order carries its execution price.
bool HasExecutionPrice(unsigned int cmd)
{
    using C = KVATPSystemCommand;
    // completeRecord writes 0 as the execution price of a non-result order under a command missing
    // here, so a new command that carries one must be added.
    switch (cmd) {
    case C::ORDER_EXECUTED:
    case C::TRADE_CONFIRMATION:
    case C::TRADE_PENDING:
    case C::ORDER_HELD:
    case C::ORDER_UNHELD:
    case C::ORDER_BROKER_HELD: return true;
    default: return false;
    }
}

// The typed order-information kinds (their own classes).
bool IsTypedKind(unsigned int type)
{
    // The range test relies on the enumerators between these two kinds being typed kinds too.
    // orderInfo sends the kinds accepted here to keepTypedInfo and builds a plain struct for the
    // others it knows.
    return type == KVATI_ORDER_INFO_FX_TRADE ||
           (type >= KVATI_ORDER_INFO_FX_OPTION_TRADE && type <= KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE);
}

// Both bounds belong to the range: 421 and 424 match, 420 and 425 do not.
bool IsOutOfBandAvailability(unsigned short id) { return id >= 421 && id <= 424; }

// The order's members whose fields have rules of their own in the pass's
// dispatches by id (takeCommonRule, takeOwnRule): the times kept beside their
// GMT values, the alternative price that is the to-price too, the
// counterparty that is the rejection id too, the subsystem that is the
// message's too. A case of those dispatches for another id of the order's
// table must be listed here, or the member's store would take the field first.
constexpr uint16_t kOrderFieldsWithOwnRules[] = {KVATPOrderDescInfo::SUBSYSTEM, KVATPOrderDescInfo::TRADE_TIME,
                                                 KVATPOrderDescInfo::TRADE_SETTLEMENT, KVATPOrderDescInfo::ALT_PRICE_1,
                                                 KVATPOrderDescInfo::COUNTERPARTY_ID};
// The order's other members by id.
constexpr auto kOrderSlots = KVATPSlotsOf<KVATPIdSpan(KVATPOrderRows)>(
    KVATPOrderRows, kOrderFieldsWithOwnRules, sizeof kOrderFieldsWithOwnRules / sizeof kOrderFieldsWithOwnRules[0]);

const char* const kInstrumentDataContext = "KVATPNotifyMessage::GetFieldData:KVATP_FIELD_INSTRUMENT_DATA";

}  // namespace

// Deleting needs the complete Decoded type, which this source file has; code with a forward
// declaration can still own one through this deleter.
void KVATPNotifyMessage::DecodedDeleter::operator()(Decoded* d) const { delete d; }

// ---------------------------------------------------------------- the pass

KVATU_FAST_PATH void KVATPNotifyMessage::Pass::take(KVATPField& f)
{
    // The steps below are tried in turn and the first that takes the field ends the search. Id 0
    // and ids above 0x7FFF pass the range test by and go on to the order's slots.
    const unsigned short id = f.Id();
    // Market data, by far the most fields: no other field has such an id.
    if (id >= 1 && id <= 0x7FFF) {
        takeMarketData(f);
        return;
    }
    // A slot says where in m_record the value belongs, so these members need no case of their own.
    if (const KVATPMemberSlot* slot = kOrderSlots.find(id)) {
        KVATPStoreMember(f, &m_record, *slot);
        return;
    }
    if (takeCommonRule(f) || takeOwnRule(f))
        return;
    // What no plain kind knows goes to takeOtherField, which passes unclaimed fields on to the
    // message's CheckField.
    if (!takePlainInfoField(f))
        takeOtherField(f);
}

// Clears what was gathered for one order, so that the next order of a query result does not
// inherit it. A new per-order member has to be added here. State of the whole message, such as the
// query type and the waiting session words, is left alone.
void KVATPNotifyMessage::Pass::resetRecord()
{
    m_record = KVATI_ORDER_DESC();
    // An order whose version and operation fields are absent reports 1 for both, not 0.
    m_record.tradeVersion = 1;
    m_record.tradeConfirmOperation = 1;
    m_tradeTime = m_gmtTradeTime = 0;
    m_tradeSettlement = m_gmtTradeSettlement = 0;
    m_endDate = m_gmtEndDate = 0;
    m_gmtBlockExecutionTime = 0;
    // The plain info structs are not cleared here. Dropping the flag leaves that to the next
    // infoKinds() call, which is why code calls it before it touches m_block, m_salesman,
    // m_energy, m_tswap or m_rqbx.
    m_infoKindsZeroed = false;
    m_counterpartyIds.clear();
    m_creditBand = 0;
    m_properties.clear();
    m_lastValueType = 0;
    m_typed.reset();
    m_instrumentData.reset();
    m_piBenefit.reset();
    m_tradeSettings.reset();
}

// The fields with a rule of their own that nearly every notify carries, in a
// dispatch of their own small enough to go inline in the loop.
KVATU_FAST_PATH bool KVATPNotifyMessage::Pass::takeCommonRule(KVATPField& f)
{
    KVATPNotifyMessage& m = m_message;
    switch (f.Id()) {
    // The message's own members.
    case CMD: m.m_cmd = KVATPReadNumber(f); return true;
    case CMDSTATUS: m.m_status.status = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case STATUSTEXT: m.m_status.text = KVATPReadText(f); return true;
    case TS_ID: m.m_tradingSystem = KVATPReadNumber(f); return true;
    case SUBSYSTEM:  // an order member: in kOrderFieldsWithOwnRules
        m.m_subsystem = m_record.subsystem = KVATPReadNumber(f);
        return true;
    case MSGTYPE: {
        // The first MSGTYPE fixes the subtype. In the result of an order query, each later ORDER
        // begins another order, so QUERY_RESULT, ORDER, ORDER stores the first order when the
        // second ORDER arrives. QUERYTYPE must come before them, as IsOrderQuery depends on it.
        const unsigned int kind = KVATPReadByte(f);
        if (m.m_subType == NO_PAYLOAD)
            m.m_subType = static_cast<uint8_t>(kind);
        else if (m.m_subType == QUERY_RESULT && kind == ORDER && IsOrderQuery(m_queryType))
            nextResultOrder();
        return true;
    }
    // A destination other than USER_LIST, whatever its number, is read as ALL_USERS.
    case DESTINATION: m.m_destination = KVATPReadByte(f) == USER_LIST ? USER_LIST : ALL_USERS; return true;
    case KVATPTSSessionId::TS_SESSIONID: takeSessionWord(m_legacyWord, KVATPReadNumber(f)); return true;
    case KVATPTSSessionId::EXT_TS_SESSIONID: takeSessionWord(m_idWord, KVATPReadNumber(f)); return true;
    // The record's bytes.
    case KVATPOrderDescInfo::USERDATA:
    case KVATPOrderDescInfo::APPUSERDATA: {
        // Pointer and length come from one read and go into the same pair of members, so they
        // always match. The bytes themselves are not copied here.
        const KVATUDataBuf bytes = KVATPReadBuffer(f);
        const bool user = f.Id() == KVATPOrderDescInfo::USERDATA;
        (user ? m_record.userData : m_record.appUserData) = bytes.data;
        (user ? m_record.userDataLength : m_record.appUserDataLength) = bytes.len;
        return true;
    }
    default: return false;
    }
}

bool KVATPNotifyMessage::Pass::takeOwnRule(KVATPField& f)
{
    KVATPNotifyMessage& m = m_message;
    // One dispatch by id for the fields with a rule of their own that
    // takeCommonRule leaves.
    switch (f.Id()) {
    // The message's other members.
    case QUERY_COMPLETE: m.rare().queryComplete = KVATPReadNumber(f); return true;
    // Members behind rare() are touched when such a field arrives; a message without them may have
    // no Rare at all, so the reset code tests m_rare for null.
    case CONTROL_FLAGS: m.rare().controlFlags = KVATPReadNumber(f); return true;
    case MARKET_DATA_SEQNO: m.m_marketDataSeqno = KVATPReadNumber(f); return true;
    case PI_PRICE: m.rare().piPrice = KVATPReadDecimal(f); return true;
    case PI_REVENUE: m.rare().piRevenue = KVATPReadDecimal(f); return true;
    case PI_BANK_PRICE: m.rare().piBankPrice = KVATPReadDecimal(f); return true;
    case ATF_PI_PRICE: m.rare().atfPiPrice = KVATPReadDecimal(f); return true;
    case IMMUTABLE_TRADEID: m.rare().immutableTradeId = KVATPReadText(f); return true;
    case KVATPHighGearTradeLegList::HIGHGEAR_NATIVE_TRADE_ID:
        m.rare().highGearNativeTradeId = KVATPReadText(f);
        return true;
    case KVATPHighGearTradeLegList::HIGHGEAR_TRADE_GROUP: m.rare().highGearTradeGroup = KVATPReadNumber(f); return true;
    case HIGHGEAR_USER: m.m_highGear.userName = KVATPReadText(f); return true;
    case KVATPHighGearTradeLegList::HIGHGEAR_TRADE_LEGS: m.rare().tradeLegs.get().decode(f); return true;
    // A record arrives only as a nested list; anything else holds none.
    case KVATPPITradeLevelInfo::PI_TRADE_INFO:
        if (f.Type() == KVATUField::ByteStream)
            m.rare().piTradeLevels.get().add(KVATPPITradeLevelInfo(f));
        return true;
    case KVATPTradeExecutionInfo::EXECUTION_INFO:
        if (f.Type() == KVATUField::ByteStream)
            m.rare().executions.get().add(KVATPTradeExecutionInfo(f));
        return true;
    case KVATPCommission::ATF_COMMISSION_INFO:
        if (f.Type() == KVATUField::ByteStream)
            m.rare().commission.get().decode(f);
        return true;
    // The query.
    case QUERYTYPE:
        // The first query type holds: a later one would leave the blocks of
        // the first behind.
        if (!m_queryTypeSeen) {
            m_queryType = static_cast<uint8_t>(KVATPReadByte(f));
            m_queryTypeSeen = true;
        }
        return true;
    case QUERYINSTTYPE: m_instrumentType = static_cast<uint16_t>(KVATPReadNumber(f)); return true;
    case QUERYINST: {
        // Opens a new instrument record. The detail fields below fill the latest record, so only
        // their position after a QUERYINST ties them to their instrument.
        KVATI_INSTRUMENT_DESC record{};
        record.instrument = KVATPReadText(f);
        PushGrowing(d().instruments, record);
        return true;
    }
    case QUERYINSTDESC:
    case QUERYINSTID:
    case QUERYINSTCLASS:
    case QUERY_DISPLAY_PROPERTIES:
    case QUERYINST_COMPONENT_ID:
    case QUERYINST_SORT_RULE:
        // A detail that arrives before the first QUERYINST has no record to fill and is dropped;
        // back() on an empty vector would be undefined.
        if (m_message.m_decodedData && !m_message.m_decodedData->instruments.empty())
            KVATPDecodeMember(f, &d().instruments.back(), InstrumentRecordTable());
        return true;
    case QUERYSTARTTIME: m_startTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case QUERYENDTIME: m_endTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case QUERYTRADEID: m_queryTradeId = KVATPReadText(f); return true;
    case QUERYUSERNAME:
        if (const char* name = KVATPReadText(f))
            PushGrowing(d().userNames, name);
        return true;
    case COMMISSION_TYPE: m_commissionType = KVATPReadNumber(f); return true;
    case COMMISSION_FLAT_FEE: m_flatFee = KVATPReadDecimal(f); return true;
    case COMMISSION_ENTRY_TYPE: {
        // Works like QUERYINST: the type opens an entry, and the years, size and adjustment that
        // follow fill the latest one.
        KVATI_COMMISSION_TABLE_ENTRY_DESC entry{};
        entry.type = KVATPReadNumber(f);
        PushGrowing(d().commissionEntries, entry);
        return true;
    }
    case COMMISSION_YEARS_TO_MATURITY:
    case COMMISSION_SIZE:
    case COMMISSION_ADJUSTMENT:
        if (m_message.m_decodedData && !m_message.m_decodedData->commissionEntries.empty())
            KVATPDecodeMember(f, &d().commissionEntries.back(), CommissionEntryTable());
        return true;
    case QUERY_TYPECODE:
        // The query type decides how the code is read, as a number for customer types and as text
        // for swap types. It must therefore have arrived already; under another query type the
        // field is consumed without effect.
        if (m_queryType == KVATPQueryType::ZIZI_CUSTOMER_TYPE) {
            KVATI_CUSTOMER_TYPE_DESC type{};
            type.code = KVATPReadNumber(f);
            d().customerTypes.push_back(type);
        } else if (m_queryType == KVATPQueryType::ZIZI_SWAP_INST_TYPE) {
            KVATI_SWAP_INST_TYPE_DESC type{};
            type.code = KVATPReadText(f);
            d().swapTypes.push_back(type);
        }
        return true;
    case QUERY_TYPEDESC:
        // Without decoded data no type code has been stored, so there is nothing to describe.
        if (!m_message.m_decodedData)
            return true;
        if (m_queryType == KVATPQueryType::ZIZI_CUSTOMER_TYPE && !d().customerTypes.empty())
            d().customerTypes.back().description = KVATPReadText(f);
        else if (m_queryType == KVATPQueryType::ZIZI_SWAP_INST_TYPE && !d().swapTypes.empty())
            d().swapTypes.back().description = KVATPReadText(f);
        return true;
    case CALCULATION_ID: m_calculationId = KVATPReadNumber(f); return true;
    case CALCULATION_RESULT_MARKER:
        // The marker records a position among the stored market data: if four such fields were
        // appended before it, m_marker is 4. The separate flag tells a marker at position 0 from
        // no marker.
        m_hasMarker = true;
        m_marker = m_message.m_fieldList.numFields();
        return true;
    // Text and instrument notifications.
    case MESSAGE_TIME: m_messageTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case GMT_MESSAGE_TIME: m_gmtMessageTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case MESSAGE_SEVERITY: m_severity = KVATPReadNumber(f); return true;
    case MESSAGE_SENDER: m_sender = KVATPReadText(f); return true;
    case COUNTDOWN_TIME: m_countdown = KVATPReadNumber(f); return true;
    case MESSAGE_TEXT:
        // A line that holds no text is no line.
        if (const char* line = KVATPReadText(f))
            PushGrowing(d().lines, line);
        return true;
    // The record's fields with a rule of their own (those of the order's
    // table in kOrderFieldsWithOwnRules).
    case KVATPOrderDescInfo::TRADE_TIME: m_tradeTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    // Kept beside the plain trade time instead of replacing it, since the two fields may come in
    // either order. completeRecord chooses between them when the order is complete.
    case KVATPOrderDescInfo::GMT_TRADE_TIME: m_gmtTradeTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case KVATPOrderDescInfo::TRADE_SETTLEMENT:
        m_tradeSettlement = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case KVATPOrderDescInfo::GMT_TRADE_SETTLEMENT:
        m_gmtTradeSettlement = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case KVATPOrderDescInfo::END_DATE: m_endDate = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case KVATPOrderDescInfo::GMT_END_DATE: m_gmtEndDate = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case KVATPOrderDescInfo::GMT_BLOCK_EXECUTION_TIME:
        m_gmtBlockExecutionTime = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case KVATPOrderDescInfo::ALT_PRICE_1: m_record.toPrice = m_record.altPrice1 = KVATPReadDecimal(f); return true;
    case KVATPOrderDescInfo::COUNTERPARTY_ID: {
        // ORDER_INFO_TYPE must have come first, because it decides where the value goes. Under
        // credit reject details, ids 7 and 9 give the list {7, 9}, leave counterpartyId alone and
        // end with rejectionId 9. List entries are cut to 16 bits, so 65537 would be kept as 1.
        const uint32_t value = KVATPReadNumber(f);
        if (m_record.orderInfoType == KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS) {
            PushGrowing(m_counterpartyIds, static_cast<uint16_t>(value));
        } else {
            if (m_record.orderInfoType == KVATI_ORDER_INFO_ENERGY_TRADE) {
                // Must precede the assignment: if the structs were still waiting to be zeroed, a
                // later first call would wipe the id just written.
                infoKinds();
                m_energy.energyCounterpartyId = value;
            }
            m_record.counterpartyId = value;
        }
        m_record.rejectionId = value;
        return true;
    }
    case KVATPOrderDescInfo::CREDIT_BAND: m_creditBand = static_cast<uint16_t>(KVATPReadNumber(f)); return true;
    case KVATPTradeSettings::TRADE_SETTINGS: {
        // A later list replaces an earlier one; a field that holds no list
        // holds no settings.
        KVATPTradeSettings settings;
        if (settings.decode(f))
            m_tradeSettings.reset(new KVATPTradeSettings(settings));
        return true;
    }
    case KVATPOrderDescInfo::INSTRUMENT_DATA: {
        // Several INSTRUMENT_DATA fields of one order add to the same description; a new one is
        // begun after the order is completed or reset.
        if (!m_instrumentData)
            m_instrumentData.reset(new KVATPInstrumentDataDesc());
        KVATPInstrumentDataDesc& data = *m_instrumentData;
        KVATPForEachListField(f, d().kept, [&](const KVATPField& g) {
            // An unknown inner field is logged and skipped, and the rest of the list is still
            // decoded.
            if (!data.decode(g))
                KVATPProtocol::LogUnexpectedFieldWarning(kInstrumentDataContext, g.Id());
        });
        return true;
    }
    case KVATPOrderDescInfo::ORDER_INFO_TYPE:
        // A repeated type replaces m_typed, and with it whatever the earlier object had decoded.
        m_record.orderInfoType = KVATPReadNumber(f);
        m_typed.reset(KVATPOrderInfoType::create(m_record.orderInfoType));
        return true;
    case KVATPFieldIds::CDS_INDEX_OPTION_TRADE_DETAILS:
    case KVATPFieldIds::CDS_TRADE_DETAILS:
    case KVATPFieldIds::CDS_INDEX_TRANCHE_TRADE_DETAILS:
        // Details that come before ORDER_INFO_TYPE find no typed object and are dropped. The field
        // counts as handled either way.
        if (m_typed)
            m_typed->decode(f);
        return true;
    // The announced number is not read; the field just starts the list afresh.
    case NUM_PREFERENCES: m_properties.clear(); return true;
    case PREFERENCE_VALUE: {
        KVATI_EXT_PROPERTY_DESC property{};
        // The value opens a property, and the id and type that follow apply to the latest one. The
        // type it arrived in is remembered because PREFERENCE_TYPE is checked against it.
        m_lastValueType = KVATPReadPlainValue(f, d().kept, property.value);
        property.propertyType = m_lastValueType;
        m_properties.push_back(property);
        return true;
    }
    case PREFERENCE_ID:
        // An id with no value before it belongs to no property and is dropped.
        if (!m_properties.empty())
            m_properties.back().propertyId = KVATPReadNumber(f);
        return true;
    case PREFERENCE_TYPE:
        // The value keeps the type it came in, unless the announcement is
        // that type (or 6 over an Int32): a number never turns into a text.
        if (!m_properties.empty())
            m_properties.back().propertyType =
                KVATPExtendedPropertiesDescInfo::ReceivedEntryType(KVATPReadNumber(f), m_lastValueType);
        return true;
    default: return false;
    }
}

// Pairs the two kinds of word into ids; 0 means that none is waiting. With legacy 5, extended 9,
// legacy 6, the third word finds 5 still waiting, so the id (9, 5) is stored and 6 begins the
// next. The assignment comes last because storing sets both words to 0, including the one
// `pending` refers to.
void KVATPNotifyMessage::Pass::takeSessionWord(uint32_t& pending, uint32_t value)
{
    // A word of a kind already waiting completes the id before it.
    if (pending != 0)
        storeSessionId();
    pending = value;
}

void KVATPNotifyMessage::Pass::storeSessionId()
{
    // Nothing is waiting, so no empty id is counted.
    if (m_legacyWord == 0 && m_idWord == 0)
        return;
    KVATPTSSessionId id;
    id.Reset(m_idWord, m_legacyWord);
    m_legacyWord = m_idWord = 0;
    // The first id lives in the message itself and later ones in the decoded data, so a message
    // with a single id needs no extra block for it. Three ids give a count of 3 and two entries in
    // tsIds.
    if (m_message.m_sessionIdCount == 0)
        m_message.m_firstSessionId = id;
    else
        d().tsIds.push_back(id);
    // Counted after the push_back, so an id that could not be stored for lack of memory is not
    // counted.
    ++m_message.m_sessionIdCount;
}

bool KVATPNotifyMessage::Pass::takePlainInfoField(const KVATPField& f)
{
    // The salesman's action is only ever sent.
    if (f.Id() == KVATPOrderDescInfo::SALES_ORDER_ACTION)
        return false;
    infoKinds();
    // The first kind whose table knows the id takes the field, whatever orderInfoType says. The
    // type is consulted later, in orderInfo, so these fields may arrive before ORDER_INFO_TYPE.
    const struct {
        unsigned int type;
        void* desc;
    } kinds[] = {{KVATI_ORDER_INFO_BLOCK_TRADE, &m_block},
                 {KVATI_ORDER_INFO_SALESMAN_ORDER, &m_salesman},
                 {KVATI_ORDER_INFO_ENERGY_TRADE, &m_energy},
                 {KVATI_ORDER_INFO_TREASURY_SWAP, &m_tswap},
                 {KVATI_ORDER_INFO_RQBX_ORDER, &m_rqbx}};
    for (const auto& kind : kinds)
        if (KVATPDecodeMember(f, kind.desc, KVATPOrderDescInfo::PlainKindTable(kind.type)))
            return true;
    return false;
}

void KVATPNotifyMessage::Pass::takeMarketData(const KVATPField& f)
{
    const unsigned short id = f.Id();
    // In-band market data keeps its order of arrival in m_fieldList; the out-of-band fields below
    // become value objects in lists of their own.
    if (!KVATPProtocol::IsValidOOBMarketDataField(id)) {
        m_message.m_fieldList.append(f);
        return;
    }
    std::unique_ptr<KVATPFieldValue> value(KVATPFieldValue::create(f));
    if (id == TRACEROUTE_INFO) {
        // Kept even when no value could be made: the search for the expected
        // trace stops there.
        m_message.rare().traceRoutes.get().append(value.get());
        value.release();
        m_traceRoute = true;
        return;
    }
    if (value) {
        // append comes before release so that the unique_ptr still frees the value if append
        // throws. Afterwards the list holds it, and ReleaseDecodedData destroys it there.
        m_message.rare().oobValues.append(value.get());
        value.release();
    }
    // Set even when no value object could be made, since this test stands outside the block above.
    if (IsOutOfBandAvailability(id))
        m_availability = true;
}

void KVATPNotifyMessage::Pass::takeOtherField(KVATPField& f)
{
    const unsigned short id = f.Id();
    // take recognises market data by the range 1 to 0x7FFF alone; this catches ids outside it that
    // the registry knows as market data.
    if (m_registry.IsValidMarketDataField(id)) {
        takeMarketData(f);
        return;
    }
    // Asked after the registry, so a market data id does not reach the typed kinds.
    if (m_typed && m_typed->decode(f))
        return;
    if (KVATPTradeConfirmInfo::IsConfirmField(id)) {
        // A reference to the message's own pointer, so the object made on the first confirm field
        // also serves the later ones. It belongs to the message and not to one order, and
        // resetRecord leaves it alone.
        std::unique_ptr<KVATPTradeConfirmInfo>& confirm = m_message.rare().tradeConfirm;
        if (!confirm)
            confirm.reset(new KVATPTradeConfirmInfo());
        confirm->decode(f);
        return;
    }
    if (id == KVATPPIBenefitDesc::PI_BENEFIT_STRAIGHT || id == KVATPPIBenefitDesc::PI_BENEFIT_HELD ||
        id == KVATPPIBenefitDesc::PI_BENEFIT_BETTER_FILLED) {
        // Gathered per order: completeRecord hands the result to the order and resetRecord drops
        // the object.
        if (!m_piBenefit)
            m_piBenefit.reset(new KVATPPIBenefitDesc());
        m_piBenefit->decode(f);
        return;
    }
    m_message.CheckField(f);
}

// ---------------------------------------------------------------- records

void KVATPNotifyMessage::Pass::nextResultOrder()
{
    // The first ORDER has no order before it, so it stores nothing and leaves the record as it is,
    // including fields that came earlier. Three ORDER markers therefore store two orders here,
    // with the third still open.
    if (m_orderOpen) {
        // The next order starts afresh even when this one could not be stored.
        struct Reset {
            Pass& pass;
            ~Reset() { pass.resetRecord(); }
        } reset{*this};
        PushGrowing(d().resultOrders, completeOrder(true));
    }
    m_orderOpen = true;
}

KVATI_INSTRUMENT_DATA_DESC* KVATPNotifyMessage::Pass::attachInstrumentData(const KVATI_ORDER_DESC& o)
{
    // A description in which nothing was decoded is dropped, so the order gets null and not an
    // empty struct.
    if (!m_instrumentData || !m_instrumentData->hasInstrumentDataFields()) {
        m_instrumentData.reset();
        return nullptr;
    }
    // Gaps are filled from the order. The order's tradingSystemId must be set before this call, as
    // completeRecord does.
    if (!m_instrumentData->hasInstrumentName())
        m_instrumentData->instrumentName(o.instrument);
    if (!m_instrumentData->hasTradingSystemId())
        m_instrumentData->tradingSystemID(o.tradingSystemId);
    // Taken before the move. Moving the unique_ptr changes the owner but not the object's address,
    // so the pointer stays good while the decoded data lives.
    KVATI_INSTRUMENT_DATA_DESC* data = &m_instrumentData->getAsStruct();
    d().instrumentData.push_back(std::move(m_instrumentData));
    return data;
}

void* KVATPNotifyMessage::Pass::keepTypedInfo()
{
    if (!m_typed)
        return nullptr;
    // Ownership moves to the decoded data while the struct stays in place. A second call for the
    // same order would find m_typed empty and return null.
    void* info = m_typed->infoStruct();
    d().typedInfos.push_back(std::move(m_typed));
    return info;
}

// The result is untyped, so a reader must go by orderInfoType to know which struct it points to.
void* KVATPNotifyMessage::Pass::orderInfo(const KVATI_ORDER_DESC& o)
{
    const unsigned int type = o.orderInfoType;
    if (IsTypedKind(type))
        return keepTypedInfo();
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: {
        infoKinds();
        // A copy is adjusted, which leaves the pass's own struct as it was received.
        KVATI_BLOCK_TRADE_DESC block = m_block;
        block.executionTime = Prefer(m_gmtBlockExecutionTime, m_block.executionTime);
        return d().keep(block);
    }
    case KVATI_ORDER_INFO_SALESMAN_ORDER: infoKinds(); return d().keep(m_salesman);
    case KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS: {
        KVATI_CREDIT_REJECT_DETAILS_DESC details{};
        // The count is taken from the list only when the stored array is not null, so a null array
        // goes with a count of 0.
        details.counterpartyIds = d().keep(m_counterpartyIds);
        details.counterpartyCount =
            details.counterpartyIds != nullptr ? static_cast<uint32_t>(m_counterpartyIds.size()) : 0;
        details.creditBand = m_creditBand;
        return d().keep(details);
    }
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES: {
        KVATI_EXT_PROPERTY_ORDERINFO_DESC properties{};
        properties.properties = d().keep(m_properties);
        properties.numProperties = properties.properties != nullptr ? static_cast<int32_t>(m_properties.size()) : 0;
        return d().keep(properties);
    }
    case KVATI_ORDER_INFO_ENERGY_TRADE: {
        infoKinds();
        KVATI_ENERGY_TRADE_DESC energy = m_energy;
        // What the order itself carries wins over the energy fields. An energy id of 12 with an
        // order counterpartyId of 30 becomes 30; with an order id of 0 it stays 12.
        if (o.counterpartyName != nullptr)
            energy.energyCounterpartyName = o.counterpartyName;
        if (o.counterpartyId != 0)
            energy.energyCounterpartyId = o.counterpartyId;
        if (o.contactName != nullptr)
            energy.energyContactName = o.contactName;
        if (o.contactTelNo != nullptr)
            energy.energyContactTelNo = o.contactTelNo;
        return d().keep(energy);
    }
    case KVATI_ORDER_INFO_TREASURY_SWAP: infoKinds(); return d().keep(m_tswap);
    case KVATI_ORDER_INFO_RQBX_ORDER: infoKinds(); return d().keep(m_rqbx);
    // Other kinds have no struct, so the order keeps its type with a null orderInfo.
    default: return nullptr;
    }
}

KVATI_ORDER_DESC KVATPNotifyMessage::Pass::completeOrder(bool resultOrder)
{
    KVATI_ORDER_DESC o;
    completeOrderInto(o, resultOrder);
    return o;
}

// Copies the plain members but moves the instrument data and typed info out of the pass.
// Completing the same record twice would leave the second order without them.
void KVATPNotifyMessage::Pass::completeOrderInto(KVATI_ORDER_DESC& o, bool resultOrder)
{
    o = m_record;
    completeCopy(o, resultOrder);
}

void KVATPNotifyMessage::Pass::completeCopy(KVATI_ORDER_DESC& o, bool resultOrder)
{
    // Expects `o` to hold a copy of the record already. If completing fails midway, the order is
    // emptied before the error goes on, so the caller is not left with a half-filled one.
    try {
        completeRecord(o, resultOrder);
    } catch (...) {
        o = KVATI_ORDER_DESC();
        throw;
    }
}

void KVATPNotifyMessage::Pass::completeRecord(KVATI_ORDER_DESC& o, bool resultOrder)
{
    o.tradeTime = Prefer(m_gmtTradeTime, m_tradeTime);
    o.tradeSettlement = Prefer(m_gmtTradeSettlement, m_tradeSettlement);
    // One end date on the wire serves both members.
    o.endDate = o.repoEndDate = Prefer(m_gmtEndDate, m_endDate);
    // Must stand before attachInstrumentData, which copies this id into a description that lacks
    // one.
    o.tradingSystemId = m_message.m_tradingSystem;
    if (!resultOrder) {
        // Under ORDER_EXECUTED with no execution price and a price of 101.5, the result is 101.5;
        // under a command outside the list it is 0. Result orders skip this and keep the value as
        // received.
        const bool executed = HasExecutionPrice(m_message.m_cmd);
        o.executionPrice = !executed ? 0.0 : KVATPDecimalIsSet(o.executionPrice) ? o.executionPrice : o.price;
    }
    o.instrumentData = attachInstrumentData(o);
    // An object whose fields yielded no value counts as no benefit.
    o.piBenefit = (m_piBenefit && m_piBenefit->hasDecodedValue()) ? d().keep(m_piBenefit->getAsStruct()) : nullptr;
    o.tradeSettings = m_tradeSettings ? d().keep(m_tradeSettings->settings()) : nullptr;
    o.orderInfo = orderInfo(o);
}

// ---------------------------------------------------------------- decoding

void KVATPNotifyMessage::GetFieldData()
{
    // exchange returns the earlier value, so the report is made once for the process and not once
    // per message. The test of m_receivedForm comes first, so received messages do not touch the
    // flag.
    if (!m_receivedForm && !gs_NotifiedPerformanceWarning.exchange(true))
        KVATUException::Report(KVATP_ERR_OUTBOUND_DECODE, KVATUErr::INFORMATION,
                               "GetFieldData called on a outbound message: This is not recommended for performance "
                               "reasons!");
    // One entry per field, no more than the body's bytes can hold; freeing
    // what an earlier pass decoded keeps the capacity.
    if (HasByteStream())
        m_fieldList.setCapacity(std::min<unsigned int>(GetNumFields(), GetDataSize() / 3u));
    Pass pass(*this);
    bool noMemoryReported = false;
    // Shared by the handlers below. When memory is short many fields may fail in a row, and the
    // flag keeps that to one report per pass.
    auto noMemory = [&] {
        if (!noMemoryReported)
            KVATUException::Report(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR, "Out of memory decoding a notify message");
        noMemoryReported = true;
    };
    try {
        DecodeEachField(
            [&](KVATPField& f) {
                // Set before the field is handled, so a field that fails halfway still makes the
                // next ResetMembers do its work.
                m_membersInitial = false;  // after the loop's reset
                // A field that fails to be handled is skipped; its error is
                // on record already.
                try {
                    pass.take(f);
                } catch (const KVATUException&) {
                } catch (const std::bad_alloc&) {
                    noMemory();
                }
            },
            [&] {
                // Repeated here because a body without fields does not run the first callback, yet
                // finish may still change members.
                m_membersInitial = false;
                try {
                    pass.finish();
                } catch (const KVATUException&) {
                } catch (const std::bad_alloc&) {
                    noMemory();
                }
            });
    } catch (const KVATUException&) {
        // A field that cannot be read ends the pass: nothing after it can be
        // found. The reader put the error on record.
    } catch (const std::bad_alloc&) {
        noMemory();
    }
    // Set whatever happened above, so a pass that was cut short also counts as done and what it
    // decoded stands.
    m_decoded = 1;
}

void KVATPNotifyMessage::ResetMembers()
{
    // Spares a message whose members still have their initial values. Code that changes a member
    // must clear this flag, or the reset would be skipped and old values would show through.
    if (m_membersInitial)
        return;
    m_tradingSystem = m_subsystem = m_cmd = 0;
    m_status = KVATI_CMD_STATUS_DESC();
    m_destination = ALL_USERS;
    m_marketDataSeqno = 0;
    if (m_rare)
        m_rare->resetValues();
    m_subType = NO_PAYLOAD;
    m_highGear = KVATI_HIGHGEAR_MARKET_PROPERTIES_DESC();
    emptyPayloads();
    m_instrument = nullptr;
    m_membersInitial = true;
}

void KVATPNotifyMessage::FreeFieldData()
{
    // The payloads and the instrument pointer are emptied first, because they may refer to the
    // decoded data that the second call frees.
    ResetMembers();
    ReleaseDecodedData();
}

void KVATPNotifyMessage::ReleaseDecodedData()
{
    m_fieldList.reset();
    if (Rare* r = m_rare.get()) {
        r->tradeConfirm.reset();
        r->oobValues.clearAndDestroy();
        // The records made on first use stay (callers may hold them) but are
        // emptied, so that the next pass does not add to what this one found.
        if (KVTPtrSlist<KVATPFieldValue>* traces = r->traceRoutes.peek())
            traces->clearAndDestroy();
        // peek returns null for a record that was not made, so releasing does not create one just
        // to empty it.
        if (KVATPPITradeLevelInfoList* levels = r->piTradeLevels.peek())
            levels->clear();
        if (KVATPTradeExecutionInfoList* executions = r->executions.peek())
            executions->clear();
        if (KVATPCommission* commission = r->commission.peek())
            commission->clear();
        if (KVATPHighGearTradeLegList* legs = r->tradeLegs.peek())
            legs->clear();
    }
    // Back to 0 together with the first id, so the next pass puts its first id into the message
    // again and not into tsIds.
    m_sessionIdCount = 0;
    m_firstSessionId = KVATPTSSessionId();
    m_decodedData.reset();
    KVATPNamedMessage::FreeFieldData();
}
