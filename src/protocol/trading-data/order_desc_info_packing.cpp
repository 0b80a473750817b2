// The order record's packing: the order's fields in the order they travel,
// with its order information and the fields its command adds.

#include "protocol/trading-data/order_desc_info.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info_parts.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "utilities/wire/byte_stream.h"

#include <initializer_list>

namespace {

// The record kind that MSGTYPE carries for an order.
constexpr unsigned char kOrderRecord = 2;

// System commands that decide what travels.
constexpr unsigned int kOrderRejected = KVATPSystemCommand::ORDER_REJECTED;
constexpr unsigned int kTradeConfirmation = KVATPSystemCommand::TRADE_CONFIRMATION;
constexpr unsigned int kTradePending = KVATPSystemCommand::TRADE_PENDING;
constexpr unsigned int kTradeRejected = KVATPSystemCommand::TRADE_REJECTED;
constexpr unsigned int kSalesmanOrderPending = KVATPSystemCommand::SALESMAN_ORDER_PENDING;
constexpr unsigned int kSalesmanOrderExecuted = KVATPSystemCommand::SALESMAN_ORDER_EXECUTED;
constexpr unsigned int kSalesmanOrderRouted = KVATPSystemCommand::SALESMAN_ORDER_ROUTED;
constexpr unsigned int kSalesmanOrderRejected = KVATPSystemCommand::SALESMAN_ORDER_REJECTED;
constexpr unsigned int kSalesmanOrderCommandRejected = KVATPSystemCommand::SALESMAN_ORDER_COMMAND_REJECTED;

// TRADE_CONFIRM_OPERATION is left out for a new transaction.
constexpr uint16_t kNewTransaction = 1;

// Each command accepted here also passes IsTradeCommand, so its record carries both optional
// groups: first the counterparty members with settlement method and brokerage, then the trade
// members.
bool IsCounterpartyCommand(unsigned int command)
{
    return command == kTradeConfirmation || command == kTradePending || command == kTradeRejected;
}

// The commands that carry the trade group.
bool IsTradeCommand(unsigned int command)
{
    using C = KVATPSystemCommand;
    // Commands outside the listed cases fall to range tests that depend on the numeric order of
    // the codes. A new code placed between the ends of a range joins the trade group without any
    // change here.
    switch (command) {
    case C::ORDER_EXECUTED:
    case C::TRADE_CONFIRMATION:
    case C::SALESMAN_ORDER_TRADE_CONFIRM:
    case C::TRADE_PENDING:
    case C::TRADE_REJECTED:
    case C::ORDER_HELD:
    case C::ORDER_UNHELD:
    case C::TRADE_CHECKOUT:
    case C::ORDER_BROKER_HELD:
    case C::ORDER_INDICATIVE_EXECUTED:
    case C::ORDER_EXECUTING: return true;
    default:
        // The queued, accepted and rejected answers of trade checkouts,
        // amends and refusals, enrichments and modify requests.
        return (command >= C::TRADE_CHECKOUT_QUEUED && command <= C::TRADE_REFUSE_REJECTED) ||
               (command >= C::TRADE_ENRICHMENT_QUEUED && command <= C::TRADE_ENRICHMENT_ACCEPTED) ||
               (command >= C::TRADE_MODIFY_REQUEST_QUEUED && command <= C::TRADE_MODIFY_REQUEST_REJECTED);
    }
}

// A null pointer or a zero length sends no field at all, so a receiver sees an empty buffer as an
// absent one.
void PackBytes(KVATUByteStream& s, uint16_t id, const char* data, uint16_t len)
{
    if (data != nullptr && len != 0)
        KVATPField::Buffer(id, data, len, false) >> s;
}

// The reference id is packed whatever the command is; the switch then adds what that answer needs.
// A command without a case, such as a plain order rejection, sends the reference id alone.
void PackSalesmanOrder(KVATUByteStream& s, const KVATI_SALESMAN_ORDER_DESC& so, unsigned int command)
{
    const KVATPMemberTable t = KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_SALESMAN_ORDER);
    KVATPPackMember(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_REF_ID});
    switch (command) {
    case kSalesmanOrderPending: KVATPPackMember(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_STATUS}); break;
    case kSalesmanOrderExecuted:
        KVATPPackMember(s, &so, t,
                        {KVATPOrderDescInfo::SALES_ORDER_TRADE_SOURCE, KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER});
        break;
    case kSalesmanOrderRouted: KVATPPackMember(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER}); break;
    case kSalesmanOrderRejected:
        KVATPPackMember(
            s, &so, t,
            {KVATPOrderDescInfo::SALES_ORDER_TRADE_REJECT_SOURCE, KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER});
        break;
    case kSalesmanOrderCommandRejected:
        KVATPPackMember(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_ACTION, KVATPOrderDescInfo::SALES_ORDER_STATUS});
        break;
    default: break;
    }
}

// packOrderInfo has written ORDER_INFO_TYPE before this runs, so an indicator outside 5 to 7
// leaves a block trade made of its type code only. Each side is skipped for the one indicator that
// excludes it: 6 fails the first test and passes the second, while 7 passes both.
void PackBlockTrade(KVATUByteStream& s, const KVATI_BLOCK_TRADE_DESC& bt, uint8_t indicator)
{
    // Indicator 5 sends the buyer's details, 6 the seller's, 7 both.
    if (indicator < 5 || indicator > 7)
        return;
    const KVATPMemberTable t = KVATPOrderDescInfo::PlainKindTable(KVATI_ORDER_INFO_BLOCK_TRADE);
    KVATPPackMember(s, &bt, t, {KVATPOrderDescInfo::BLOCK_EXECUTION_TIME});
    if (indicator != 6)
        KVATPPackMember(s, &bt, t,
                        {KVATPOrderDescInfo::BLOCK_BUY_SHORTCODE, KVATPOrderDescInfo::BLOCK_BUY_MEMBER,
                         KVATPOrderDescInfo::BLOCK_BUY_CTI_CODE});
    if (indicator != 5)
        KVATPPackMember(s, &bt, t,
                        {KVATPOrderDescInfo::BLOCK_SELL_SHORTCODE, KVATPOrderDescInfo::BLOCK_SELL_MEMBER,
                         KVATPOrderDescInfo::BLOCK_SELL_CTI_CODE});
}

// The counterparties travel as a repeated field, one COUNTERPARTY_ID per array element in array
// order, with no count in front. A null array sends none, whatever counterpartyCount says.
// REJECTION_ID goes with an order rejection only, and carries a constant 0 instead of a struct
// member.
void PackCreditReject(KVATUByteStream& s, const KVATI_CREDIT_REJECT_DETAILS_DESC& cr, unsigned int command)
{
    KVATPField::UInt16(KVATPOrderDescInfo::CREDIT_BAND, cr.creditBand) >> s;
    if (cr.counterpartyIds != nullptr)
        for (uint32_t i = 0; i < cr.counterpartyCount; ++i)
            KVATPField::UInt16(KVATPOrderDescInfo::COUNTERPARTY_ID, cr.counterpartyIds[i]) >> s;
    if (command == kOrderRejected)
        KVATPField::Int32(KVATPOrderDescInfo::REJECTION_ID, 0) >> s;
}

}  // namespace

// ---------------------------------------------------------------- pack

void KVATPOrderDescInfo::packOrderInfoRQBX(KVATUByteStream& s, const KVATI_RQBX_ORDER_DESC* rqbx)
{
    if (rqbx != nullptr)
        KVATPPackMembers(s, rqbx, PlainKindTable(KVATI_ORDER_INFO_RQBX_ORDER));
}

void KVATPOrderDescInfo::packOrderInfoTSWAP(KVATUByteStream& s, const KVATI_TSWAP_DESC* tswap)
{
    if (tswap != nullptr)
        KVATPTSwapDescInfo(*tswap).serialise(s);
}

void KVATPOrderDescInfo::packExtendedProperty(KVATUByteStream& s, const KVATI_EXT_PROPERTY_DESC& e)
{
    // A type outside the range Int8 to Decimal has no value that could be written, so the property
    // is left out whole.
    if (e.propertyType < KVATUField::Int8 || e.propertyType > KVATUField::Decimal)
        return;
    // A UInt32 property's value travels as an Int32 of the same bits.
    const uint32_t wire = (e.propertyType == KVATUField::UInt32) ? uint32_t{KVATUField::Int32} : e.propertyType;
    // The value is tried first because it is the step that can fail: when it cannot be written,
    // the return keeps an id and type without a value off the stream. Moving the id or type above
    // this line would lose that.
    if (!KVATPPackFieldValue(s, PREFERENCE_VALUE, static_cast<uint8_t>(wire), e.value))
        return;
    KVATPField::UInt32(PREFERENCE_ID, e.propertyId) >> s;
    // This is the declared type, not the substituted one. A UInt32 of 4294967295 has the bits of
    // Int32 -1, and only this field tells the receiver to read them as unsigned.
    KVATPField::UInt32(PREFERENCE_TYPE, e.propertyType) >> s;
}

void KVATPOrderDescInfo::packExtendedProperties(KVATUByteStream& s, const KVATI_EXT_PROPERTY_ORDERINFO_DESC& ep)
{
    // A null array counts as empty. The count is still written as 0, so an order with an empty
    // property list differs on the wire from one without order information.
    const uint32_t count = (ep.properties != nullptr && ep.numProperties > 0) ? ep.numProperties : 0;
    KVATPField::UInt32(NUM_PREFERENCES, count) >> s;
    for (uint32_t i = 0; i < count; ++i)
        packExtendedProperty(s, ep.properties[i]);
}

// Chooses the struct to send, checks that its kind can be written, then writes the type code and
// the members of that kind. `wrote` is changed by the energy trade alone; for other kinds, and on
// the early returns, the caller's initial values stand, so the caller must set them first.
void KVATPOrderDescInfo::packOrderInfo(KVATUByteStream& s, unsigned int command, bool wrote[4]) const
{
    const KVATI_ORDER_DESC& o = *m_order;
    unsigned int type = o.orderInfoType;
    // The order's own pointer wins. The decoded part is consulted only when that pointer is null,
    // and then both pointer and type come from the part, so they always belong together.
    void* info = o.orderInfo;
    // A decoded record not yet completed by getOrder holds its typed part here.
    if (info == nullptr && m_orderInfoPart) {
        info = m_orderInfoPart->infoStruct();
        type = m_orderInfoPart->infoType();
    }
    if (info == nullptr)
        return;
    // borrow yields a wrapper for the typed products and null for the plain kinds. The unique_ptr
    // deletes the wrapper on return, while the struct stays with its holder. Extended properties
    // are kept out because packExtendedProperties writes them straight from the struct.
    const std::unique_ptr<KVATPOrderInfoType> typed(
        type == KVATI_ORDER_INFO_EXTENDED_PROPERTIES ? nullptr : KVATPOrderInfoType::borrow(type, info));
    // This has to come before the type code is written: an unknown type then sends nothing,
    // instead of a code with no members behind it. It also guarantees the default case below a
    // wrapper.
    if (PlainSize(type) == 0 && type != KVATI_ORDER_INFO_EXTENDED_PROPERTIES && !typed)
        return;
    KVATPField::UInt32(ORDER_INFO_TYPE, type) >> s;
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE:
        PackBlockTrade(s, *static_cast<const KVATI_BLOCK_TRADE_DESC*>(info), o.indicator);
        break;
    case KVATI_ORDER_INFO_SALESMAN_ORDER:
        PackSalesmanOrder(s, *static_cast<const KVATI_SALESMAN_ORDER_DESC*>(info), command);
        break;
    case KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS:
        PackCreditReject(s, *static_cast<const KVATI_CREDIT_REJECT_DETAILS_DESC*>(info), command);
        break;
    case KVATI_ORDER_INFO_EXTENDED_PROPERTIES:
        packExtendedProperties(s, *static_cast<const KVATI_EXT_PROPERTY_ORDERINFO_DESC*>(info));
        break;
    case KVATI_ORDER_INFO_ENERGY_TRADE: {
        const KVATI_ENERGY_TRADE_DESC& e = *static_cast<const KVATI_ENERGY_TRADE_DESC*>(info);
        KVATPPackMembers(s, &e, PlainKindTable(KVATI_ORDER_INFO_ENERGY_TRADE));
        // These flags tell pack which details the energy trade has supplied, so that it does not
        // send the order's own ones as well. With a name set but an id of 0 under TRADE_PENDING,
        // the name comes from here and COUNTERPARTY_ID from the order.
        wrote[0] = e.energyCounterpartyName != nullptr;
        wrote[1] = e.energyCounterpartyId != 0;
        wrote[2] = e.energyContactName != nullptr;
        wrote[3] = e.energyContactTelNo != nullptr;
        break;
    }
    case KVATI_ORDER_INFO_TREASURY_SWAP: packOrderInfoTSWAP(s, static_cast<const KVATI_TSWAP_DESC*>(info)); break;
    case KVATI_ORDER_INFO_RQBX_ORDER: packOrderInfoRQBX(s, static_cast<const KVATI_RQBX_ORDER_DESC*>(info)); break;
    // Plain kinds and extended properties have their own cases, and the check above returned for
    // unknown types, so `typed` is not null here.
    default: typed->serialise(s); break;
    }
}

void KVATPOrderDescInfo::pack(KVATUByteStream& s, unsigned int command) const
{
    // A record without an order writes nothing, not even MSGTYPE.
    if (m_order == nullptr)
        return;
    const KVATI_ORDER_DESC& o = *m_order;
    const KVATPMemberTable t = Table();
    KVATPField::Byte(MSGTYPE, kOrderRecord) >> s;
    KVATPPackMember(s, &o, t, {PRICE, SIZE, INDICATOR, ID, TRADE_PREF, TRADE_PREF2, SUBSYSTEM, REQUEST_ID, INSTNAME});
    // The "to" price goes as the first alternative price while that is 0.
    KVATPPackDecimalIfSet(s, ALT_PRICE_1, KVATPDecimalIsSet(o.altPrice1) ? o.altPrice1 : o.toPrice);
    KVATPPackMember(s, &o, t, {ALT_PRICE_2});
    // Some members depend on a preference bit and stay behind without it, whatever they hold. The
    // bits sit in two words: USE_RESERVE_SIZE and GOOD_UNTIL_TIME are tested in preferences2,
    // PRICE_IMPROVEMENT and MANAGED_ORDER in preferences.
    if ((o.preferences2 & USE_RESERVE_SIZE) != 0)
        KVATPPackMember(s, &o, t, {RESERVE_MIN_SIZE, RESERVE_MAX_SIZE, RESERVE_INITIAL_SIZE});
    PackBytes(s, USERDATA, o.userData, o.userDataLength);
    PackBytes(s, APPUSERDATA, o.appUserData, o.appUserDataLength);
    KVATPPackMember(s, &o, t, {SHORTCODE, SETTLEMENT_TYPE, TRADE_COMMENTS, PAYMENT_DATE, INST_PROPERTIES, PROPERTIES});
    if ((o.preferences & PRICE_IMPROVEMENT) != 0)
        KVATPPackMember(s, &o, t, {PI_INCREMENTS});
    KVATPPackMember(s, &o, t, {CLIENT_CHECKOUT_FLAGS, TRADERID});
    // The actions decide for both members: a basket id with basketActions of 0 is not sent.
    if (o.basketActions != 0)
        KVATPPackMember(s, &o, t, {BASKET_ID, BASKET_ACTIONS});
    KVATPPackMember(s, &o, t, {CLEARER_TRADE_ID});
    // The caller's struct comes before a decoded value, the same precedence that order
    // information, trade settings and instrument data follow.
    KVATI_PI_BENEFIT_DESC* benefit = o.piBenefit;
    if (benefit == nullptr && m_piBenefit.hasDecodedValue())
        benefit = &m_piBenefit.getAsStruct();
    if (benefit != nullptr)
        KVATPPIBenefitDesc(*benefit).pack(s);

    // The flags start false so that an order without energy details takes all four from its own
    // members. packOrderInfo must run before the counterparty group below, which reads them.
    bool wrote[4] = {false, false, false, false};  // energy: name, id, contact, telephone
    packOrderInfo(s, command, wrote);

    KVATPPackMember(s, &o, t, {USERNAME});
    if ((o.preferences2 & GOOD_UNTIL_TIME) != 0)
        KVATPPackMember(s, &o, t, {GOOD_UNTIL_TIME_OFFSET});
    if ((o.preferences & MANAGED_ORDER) != 0)
        KVATPPackMember(s, &o, t, {REQUESTOR_NAME, ORIGINATOR_NAME});
    KVATPPackMember(s, &o, t,
                    {CREATION_TIME, ALLOCATION_INFO, ASSET_SWAP_LEVEL, YIELD, BIC_CODE, CONTRA_TRADE_REFERENCE,
                     FIRST_PAYER_DTCC_ID, BUYER_DTCC_ID, SELLER_DTCC_ID, BROKER_DTCC_ID});
    if (o.tradeSettings != nullptr)
        KVATPTradeSettings(*o.tradeSettings).serialise(s);
    else if (m_tradeSettings)
        m_tradeSettings->serialise(s);

    if (IsCounterpartyCommand(command)) {
        if (!wrote[0])
            KVATPPackMember(s, &o, t, {COUNTERPARTY_NAME});
        if (!wrote[1])
            KVATPPackMember(s, &o, t, {COUNTERPARTY_ID});
        if (!wrote[2])
            KVATPPackMember(s, &o, t, {CONTACT_NAME});
        if (!wrote[3])
            KVATPPackMember(s, &o, t, {CONTACT_TEL_NO});
        KVATPPackMember(s, &o, t, {SETTLEMENT_METHOD, BROKERAGE});
    }
    if (IsTradeCommand(command)) {
        KVATPPackMember(s, &o, t,
                        {TRADEID, SIZE_DONE, TRADE_TIME, TRADE_SIDE, TRADE_PRICE, TRADE_SETTLEMENT, SETTLEMENT_DATE,
                         EXECUTION_PRICE, LEG_ID, LEG_COUNT, TRADE_REF});
        // Leaving the field out stands for operation 1. Any other value is sent, including 0.
        if (o.tradeConfirmOperation != kNewTransaction)
            KVATPField::UInt16(TRADE_CONFIRM_OPERATION, o.tradeConfirmOperation) >> s;
        KVATPPackMember(s, &o, t, {RECORD_VERSION});
        // One field serves two members: with endDate 0 and repoEndDate 500, END_DATE carries 500.
        // The repo date is ignored once endDate is set.
        KVATPField::DateTime(END_DATE, o.endDate != 0 ? o.endDate : o.repoEndDate) >> s;
        KVATPPackMember(s, &o, t,
                        {INSTRUMENT_ID_TYPE, TRADE_INFO_TYPE, INSTRUMENT_ID, TRADE_INFO, ATF_PRICING_METHOD,
                         ATF_DEAL_STRUCTURE, ATF_TRADE_TYPE});
    }

    const KVATPInstrumentDataDesc borrowed(o.instrumentData);
    // Both operands are objects that outlive the reference, so the choice copies nothing.
    // `borrowed` is built even from a null pointer but is used only when the pointer is set.
    const KVATPInstrumentDataDesc& data = (o.instrumentData != nullptr) ? borrowed : m_instrumentData;
    // The description is packed into a stream of its own and then wrapped as one field. The test
    // keeps an empty INSTRUMENT_DATA field out of orders that have none of the three parts.
    if (data.hasInstrumentName() || data.hasTradingSystemId() || data.hasInstrumentDataFields()) {
        KVATUByteStream nested;
        data.pack(nested);
        KVATPField(INSTRUMENT_DATA, nested, KVATUField::NotCompressed) >> s;
    }
}
