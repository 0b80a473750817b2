#include "protocol/trading-data/order_desc_info.h"

#include "protocol/core/command_ids.h"
#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/tswap_desc_info.h"
#include "utilities/wire/byte_stream.h"

#include <cstdlib>
#include <cstring>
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

const KVATPMemberField kBlockRows[] = {
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, executionTime, KVATPOrderDescInfo::BLOCK_EXECUTION_TIME, DateTime, I32,
                 Always),
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, buyShortCode, KVATPOrderDescInfo::BLOCK_BUY_SHORTCODE, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, buyClearingMember, KVATPOrderDescInfo::BLOCK_BUY_MEMBER, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, buyCtiCode, KVATPOrderDescInfo::BLOCK_BUY_CTI_CODE, String, Text, WhenSet),
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, sellShortCode, KVATPOrderDescInfo::BLOCK_SELL_SHORTCODE, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, sellClearingNumber, KVATPOrderDescInfo::BLOCK_SELL_MEMBER, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_BLOCK_TRADE_DESC, sellCtiCode, KVATPOrderDescInfo::BLOCK_SELL_CTI_CODE, String, Text, WhenSet),
};

const KVATPMemberField kSalesmanRows[] = {
    KVATP_MEMBER(KVATI_SALESMAN_ORDER_DESC, referenceId, KVATPOrderDescInfo::SALES_ORDER_REF_ID, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_SALESMAN_ORDER_DESC, status, KVATPOrderDescInfo::SALES_ORDER_STATUS, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_SALESMAN_ORDER_DESC, tradeSource, KVATPOrderDescInfo::SALES_ORDER_TRADE_SOURCE, UInt32, U32,
                 Always),
    KVATP_MEMBER(KVATI_SALESMAN_ORDER_DESC, workTrader, KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER, String, Text,
                 WhenSet),
    KVATP_MEMBER(KVATI_SALESMAN_ORDER_DESC, action, KVATPOrderDescInfo::SALES_ORDER_ACTION, UInt32, U32, Always),
    KVATP_MEMBER(KVATI_SALESMAN_ORDER_DESC, rejectSource, KVATPOrderDescInfo::SALES_ORDER_TRADE_REJECT_SOURCE, UInt32,
                 U32, Always),
};

#define ENERGY(member, id, wire, kind, written) KVATP_MEMBER(KVATI_ENERGY_TRADE_DESC, member, id, wire, kind, written)

// In write order. The four counterparty and contact rows share the order's
// fields: decoding gives those fields to the order's own members.
const KVATPMemberField kEnergyRows[] = {
    ENERGY(energySettlementType, KVATPOrderDescInfo::ENERGY_SETTLEMENT_TYPE, Byte, U8, Always),
    ENERGY(durationDays, KVATPOrderDescInfo::ENERGY_DURATION_DAYS, Decimal, Double, Always),
    ENERGY(durationHours, KVATPOrderDescInfo::ENERGY_DURATION_HOURS, Decimal, Double, Always),
    ENERGY(indexTypeId, KVATPOrderDescInfo::ENERGY_INDEX_TYPE_ID, UInt32, U32, Always),
    ENERGY(indexType, KVATPOrderDescInfo::ENERGY_INDEX_TYPE, String, Text, WhenSet),
    ENERGY(location, KVATPOrderDescInfo::ENERGY_LOCATION, String, Text, WhenSet),
    ENERGY(commodity, KVATPOrderDescInfo::ENERGY_COMMODITY, String, Text, WhenSet),
    ENERGY(energyContactName, KVATPOrderDescInfo::CONTACT_NAME, String, Text, WhenSet),
    ENERGY(energyContactTelNo, KVATPOrderDescInfo::CONTACT_TEL_NO, String, Text, WhenSet),
    ENERGY(energyCounterpartyName, KVATPOrderDescInfo::COUNTERPARTY_NAME, String, Text, WhenSet),
    ENERGY(energyCounterpartyId, KVATPOrderDescInfo::COUNTERPARTY_ID, UInt32, U32, WhenSet),
    ENERGY(startCalendarDate, KVATPOrderDescInfo::ENERGY_START_CALENDAR_DATE, UInt32, U32, Always),
    ENERGY(endCalendarDate, KVATPOrderDescInfo::ENERGY_END_CALENDAR_DATE, UInt32, U32, Always),
    ENERGY(contractType, KVATPOrderDescInfo::ENERGY_CONTRACT_TYPE, Byte, U8, Always),
    ENERGY(energyTraderId, KVATPOrderDescInfo::ENERGY_TRADER_ID, UInt32, U32, Always),
    ENERGY(traderName, KVATPOrderDescInfo::ENERGY_TRADER_NAME, String, Text, WhenSet),
    ENERGY(counterpartyTraderId, KVATPOrderDescInfo::COUNTERPARTY_TRADER_ID, UInt32, U32, Always),
    ENERGY(counterpartyTraderName, KVATPOrderDescInfo::COUNTERPARTY_TRADER_NAME, String, Text, WhenSet),
    ENERGY(pointName, KVATPOrderDescInfo::ENERGY_POINT_NAME, String, Text, WhenSet),
    ENERGY(pointNumber, KVATPOrderDescInfo::ENERGY_POINT_NUMBER, UInt32, U32, Always),
    ENERGY(totalQuantity, KVATPOrderDescInfo::ENERGY_TOTAL_QUANTITY, Decimal, Double, Always),
    ENERGY(quantityUnit, KVATPOrderDescInfo::ENERGY_QUANTITY_UNIT, Byte, U8, Always),
    ENERGY(currency, KVATPOrderDescInfo::CURRENCY, String, Text, WhenSet),
    ENERGY(energyPriceType, KVATPOrderDescInfo::ENERGY_PRICE_TYPE, Byte, U8, Always),
    ENERGY(indexName, KVATPOrderDescInfo::ENERGY_INDEX_NAME, String, Text, WhenSet),
    ENERGY(loadProfile, KVATPOrderDescInfo::ENERGY_LOAD_PROFILE, String, Text, WhenSet),
    ENERGY(shortIndexName, KVATPOrderDescInfo::ENERGY_SHORT_INDEX_NAME, String, Text, WhenSet),
    ENERGY(flowHourBegin, KVATPOrderDescInfo::ENERGY_START_HOUR, Byte, U8, Always),
    ENERGY(flowHourEnd, KVATPOrderDescInfo::ENERGY_END_HOUR, Byte, U8, Always),
    ENERGY(holidayIncluded, KVATPOrderDescInfo::ENERGY_HOLIDAY_FLAG, Byte, U8, Always),
    ENERGY(productPeriod, KVATPOrderDescInfo::ENERGY_PRODUCT_PERIOD, Byte, U8, Always),
    ENERGY(shortLocation, KVATPOrderDescInfo::ENERGY_SHORT_LOCATION, String, Text, Always),
    ENERGY(priceMechanism, KVATPOrderDescInfo::ENERGY_PRICE_MECHANISM, String, Text, Always),
    ENERGY(timeZone, KVATPOrderDescInfo::TIME_ZONE, String, Text, Always),
    ENERGY(contactNameId, KVATPOrderDescInfo::CONTACT_NAME_ID, UInt32, U32, Always),
    ENERGY(indexTypeId2, KVATPOrderDescInfo::ENERGY_INDEX_TYPE_ID_2, UInt32, U32, Always),
    ENERGY(indexType2, KVATPOrderDescInfo::ENERGY_INDEX_TYPE_2, String, Text, WhenSet),
    ENERGY(indexName2, KVATPOrderDescInfo::ENERGY_INDEX_NAME_2, String, Text, WhenSet),
    ENERGY(shortIndexName2, KVATPOrderDescInfo::ENERGY_SHORT_INDEX_NAME_2, String, Text, WhenSet),
};

const KVATPMemberField kRqbxRows[] = {
    KVATP_MEMBER(KVATI_RQBX_ORDER_DESC, allInPrice, KVATPOrderDescInfo::ALL_IN_PRICE, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_RQBX_ORDER_DESC, accruedInterest, KVATPOrderDescInfo::ACCRUED_INTEREST, Decimal, Double, Always),
    KVATP_MEMBER(KVATI_RQBX_ORDER_DESC, repoPriceAdjustment, KVATPOrderDescInfo::REPO_PRICE_ADJUSTMENT, Decimal, Double,
                 Always),
};

const KVATPMemberTable kNoRows{nullptr, 0};

bool IsTypedKind(unsigned int type)
{
    return type == KVATI_ORDER_INFO_EXTENDED_PROPERTIES || type == KVATI_ORDER_INFO_FX_TRADE ||
           (type >= KVATI_ORDER_INFO_FX_OPTION_TRADE && type <= KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE);
}

// The struct size of a plain kind (0 for any other type).
size_t PlainSize(unsigned int type)
{
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: return sizeof(KVATI_BLOCK_TRADE_DESC);
    case KVATI_ORDER_INFO_SALESMAN_ORDER: return sizeof(KVATI_SALESMAN_ORDER_DESC);
    case KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS: return sizeof(KVATI_CREDIT_REJECT_DETAILS_DESC);
    case KVATI_ORDER_INFO_ENERGY_TRADE: return sizeof(KVATI_ENERGY_TRADE_DESC);
    case KVATI_ORDER_INFO_TREASURY_SWAP: return sizeof(KVATI_TSWAP_DESC);
    case KVATI_ORDER_INFO_RQBX_ORDER: return sizeof(KVATI_RQBX_ORDER_DESC);
    default: return 0;
    }
}


bool IsCounterpartyCommand(unsigned int command)
{
    return command == kTradeConfirmation || command == kTradePending || command == kTradeRejected;
}

// The commands that carry the trade group.
bool IsTradeCommand(unsigned int command)
{
    switch (command) {
    case 12: case 14: case 52: case 65: case 66:
    case 114: case 115: case 116: case 128: case 151: case 183:
        return true;
    default:
        return (command >= 69 && command <= 78) || (command >= 242 && command <= 244) ||
               (command >= 266 && command <= 268);
    }
}

void PackIds(KVATUByteStream& s, const void* desc, KVATPMemberTable table, std::initializer_list<uint16_t> ids)
{
    for (uint16_t id : ids)
        KVATPPackMember(s, desc, table, id);
}

void PackBytes(KVATUByteStream& s, uint16_t id, const char* data, uint16_t len)
{
    if (data != nullptr && len != 0)
        KVATPField::Buffer(id, data, len, false) >> s;
}

void PackSalesmanOrder(KVATUByteStream& s, const KVATI_SALESMAN_ORDER_DESC& so, unsigned int command)
{
    const KVATPMemberTable t = KVATPTableOf(kSalesmanRows);
    PackIds(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_REF_ID});
    switch (command) {
    case kSalesmanOrderPending: PackIds(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_STATUS}); break;
    case kSalesmanOrderExecuted:
        PackIds(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_TRADE_SOURCE, KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER});
        break;
    case kSalesmanOrderRouted: PackIds(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER}); break;
    case kSalesmanOrderRejected:
        PackIds(s, &so, t,
                {KVATPOrderDescInfo::SALES_ORDER_TRADE_REJECT_SOURCE, KVATPOrderDescInfo::SALES_ORDER_WORK_TRADER});
        break;
    case kSalesmanOrderCommandRejected:
        PackIds(s, &so, t, {KVATPOrderDescInfo::SALES_ORDER_ACTION, KVATPOrderDescInfo::SALES_ORDER_STATUS});
        break;
    default: break;
    }
}

void PackBlockTrade(KVATUByteStream& s, const KVATI_BLOCK_TRADE_DESC& bt, uint8_t indicator)
{
    // Indicator 5 sends the buyer's details, 6 the seller's, 7 both.
    if (indicator < 5 || indicator > 7)
        return;
    const KVATPMemberTable t = KVATPTableOf(kBlockRows);
    PackIds(s, &bt, t, {KVATPOrderDescInfo::BLOCK_EXECUTION_TIME});
    if (indicator != 6)
        PackIds(s, &bt, t,
                {KVATPOrderDescInfo::BLOCK_BUY_SHORTCODE, KVATPOrderDescInfo::BLOCK_BUY_MEMBER,
                 KVATPOrderDescInfo::BLOCK_BUY_CTI_CODE});
    if (indicator != 5)
        PackIds(s, &bt, t,
                {KVATPOrderDescInfo::BLOCK_SELL_SHORTCODE, KVATPOrderDescInfo::BLOCK_SELL_MEMBER,
                 KVATPOrderDescInfo::BLOCK_SELL_CTI_CODE});
}

void PackCreditReject(KVATUByteStream& s, const KVATI_CREDIT_REJECT_DETAILS_DESC& cr, unsigned int command)
{
    KVATPField::UInt16(KVATPOrderDescInfo::CREDIT_BAND, cr.creditBand) >> s;
    if (cr.counterpartyIds != nullptr)
        for (uint32_t i = 0; i < cr.counterpartyCount; ++i)
            KVATPField::UInt16(KVATPOrderDescInfo::COUNTERPARTY_ID, cr.counterpartyIds[i]) >> s;
    if (command == kOrderRejected)
        KVATPField::Int32(KVATPOrderDescInfo::REJECTION_ID, 0) >> s;
}

// Points `target` at `source` (set texts only); in a record that owns its
// texts, at a private copy of it.
void CopyTextOver(const char*& target, const char* source, bool ownTexts)
{
    if (source == nullptr)
        return;
    if (!ownTexts) {
        target = source;
        return;
    }
    if (target != nullptr && std::strcmp(target, source) == 0)
        return;
    char* copy = KVATPCopyText(source);
    std::free(const_cast<char*>(target));
    target = copy;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

KVATPMemberTable KVATPOrderDescInfo::Table() { return KVATPTableOf(KVATPOrderRows); }

KVATPMemberTable KVATPOrderDescInfo::PlainKindTable(unsigned int type)
{
    switch (type) {
    case KVATI_ORDER_INFO_BLOCK_TRADE: return KVATPTableOf(kBlockRows);
    case KVATI_ORDER_INFO_SALESMAN_ORDER: return KVATPTableOf(kSalesmanRows);
    case KVATI_ORDER_INFO_ENERGY_TRADE: return KVATPTableOf(kEnergyRows);
    case KVATI_ORDER_INFO_TREASURY_SWAP: return KVATPTSwapDescInfo::Table();
    case KVATI_ORDER_INFO_RQBX_ORDER: return KVATPTableOf(kRqbxRows);
    default: return kNoRows;
    }
}

KVATPOrderDescInfo::KVATPOrderDescInfo() = default;

KVATPOrderDescInfo::KVATPOrderDescInfo(const KVATI_ORDER_DESC& order)
    : m_order(const_cast<KVATI_ORDER_DESC*>(&order)), m_instrumentData(order.instrumentData)
{
    if (order.tradeSettings != nullptr)
        m_tradeSettings.reset(new KVATPTradeSettings(*order.tradeSettings));
}

KVATPOrderDescInfo::KVATPOrderDescInfo(const KVATPOrderDescInfo& other)
{
    if (other.m_order != nullptr)
        duplicateOrder(other.getOrder());
}

KVATPOrderDescInfo::~KVATPOrderDescInfo() { clearOrder(); }

KVATPOrderDescInfo* KVATPOrderDescInfo::Clone() const
{
    std::unique_ptr<KVATPOrderDescInfo> clone(new KVATPOrderDescInfo(*this));
    if (clone->m_order == nullptr)
        return clone.release();
    clone->deepCopyOrderStrings();
    try {
        clone->deepCopyOrderInfoStrings();
    } catch (...) {
        clone->freeOrderStrings();
        throw;
    }
    clone->m_ownsStrings = true;
    KVATI_ORDER_DESC& o = *clone->m_order;
    if (o.instrumentData != nullptr) {
        clone->m_instrumentData.copyFrom(*o.instrumentData);
        clone->m_instrumentData.deepCopyFieldValues();
        o.instrumentData = &clone->m_instrumentData.getAsStruct();
    }
    if (o.piBenefit != nullptr) {
        KVATI_PI_BENEFIT_DESC& own = clone->m_piBenefit.getAsStruct();
        own = *o.piBenefit;
        o.piBenefit = &own;
    }
    return clone.release();
}

void KVATPOrderDescInfo::allocateOrder()
{
    if (m_order != nullptr)
        return;
    m_order = new KVATI_ORDER_DESC();
    m_ownsOrder = true;
}

void KVATPOrderDescInfo::ownOrder()
{
    if (m_order == nullptr) {
        allocateOrder();
    } else if (!m_ownsOrder) {
        duplicateOrder(*m_order);
        // The caller's instrument data stays the order's; what is decoded
        // from now on collects in the record's own description.
        m_instrumentData.clear();
    }
}

void KVATPOrderDescInfo::duplicateOrder(const KVATI_ORDER_DESC& source)
{
    // `source` is another record's struct or the caller's wrapped one, never
    // an order this record owns.
    clearOrder();
    allocateOrder();
    KVATI_ORDER_DESC& o = *m_order;
    o = source;
    o.orderInfo = nullptr;
    o.tradeSettings = nullptr;
    m_orderInfoPart.reset();
    m_tradeSettings.reset();
    const unsigned int type = source.orderInfoType;
    if (source.orderInfo != nullptr) {
        if (PlainSize(type) != 0) {
            o.orderInfoType = 0;
            std::memcpy(plainOrderInfo(type), source.orderInfo, PlainSize(type));
        } else if (IsTypedKind(type)) {
            const std::unique_ptr<KVATPOrderInfoType> borrowed(KVATPOrderInfoType::borrow(type, source.orderInfo));
            m_orderInfoPart.reset(borrowed->duplicate());
            o.orderInfo = m_orderInfoPart->infoStruct();
            o.orderInfoType = m_orderInfoPart->infoType();
        }
    }
    if (source.tradeSettings != nullptr) {
        m_tradeSettings.reset(new KVATPTradeSettings(*source.tradeSettings));
        o.tradeSettings = m_tradeSettings->cloneStruct();
    }
}

void KVATPOrderDescInfo::freeOrderInfo()
{
    KVATI_ORDER_DESC& o = *m_order;
    if (PlainSize(o.orderInfoType) != 0)
        std::free(o.orderInfo);
    m_orderInfoPart.reset();
    o.orderInfoType = 0;
    o.orderInfo = nullptr;
}

void KVATPOrderDescInfo::clearOrder()
{
    if (m_ownsOrder) {
        if (m_ownsStrings) {
            freeOrderInfoStrings();
            freeOrderStrings();
        }
        KVATPTradeSettings::destroyStruct(m_order->tradeSettings);
        freeOrderInfo();
        delete m_order;
    }
    m_order = nullptr;
    m_ownsOrder = false;
    m_ownsStrings = false;
    m_orderInfoPart.reset();
}

void KVATPOrderDescInfo::clear()
{
    if (!m_ownsOrder)
        return;
    if (m_ownsStrings) {
        freeOrderInfoStrings();
        freeOrderStrings();
        m_ownsStrings = false;
    }
    KVATPTradeSettings::destroyStruct(m_order->tradeSettings);
    freeOrderInfo();
    *m_order = KVATI_ORDER_DESC();
    m_tradeSettings.reset();
    m_instrumentData.clear();
    m_piBenefit.clear();
    m_kept.clear();
}

// ---------------------------------------------------------------- texts

void KVATPOrderDescInfo::deepCopyOrderStrings()
{
    KVATI_ORDER_DESC& o = *m_order;
    KVATPCopyMemberTexts(&o, Table());
    char* userData = nullptr;
    char* appUserData = nullptr;
    try {
        userData = KVATPCopyBytes(o.userData, o.userDataLength);
        appUserData = KVATPCopyBytes(o.appUserData, o.appUserDataLength);
    } catch (...) {
        std::free(userData);
        KVATPFreeMemberTexts(&o, Table());
        throw;
    }
    o.userData = userData;
    o.appUserData = appUserData;
    if (userData == nullptr)
        o.userDataLength = 0;
    if (appUserData == nullptr)
        o.appUserDataLength = 0;
}

void KVATPOrderDescInfo::freeOrderStrings()
{
    KVATI_ORDER_DESC& o = *m_order;
    KVATPFreeMemberTexts(&o, Table());
    std::free(const_cast<char*>(o.userData));
    std::free(const_cast<char*>(o.appUserData));
    o.userData = o.appUserData = nullptr;
    o.userDataLength = o.appUserDataLength = 0;
}

void KVATPOrderDescInfo::deepCopyOrderInfoStrings()
{
    KVATI_ORDER_DESC& o = *m_order;
    if (m_orderInfoPart) {
        m_orderInfoPart->deepCopyStrings();
        return;
    }
    if (o.orderInfo == nullptr)
        return;
    if (o.orderInfoType == KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS) {
        KVATI_CREDIT_REJECT_DETAILS_DESC& cr = *static_cast<KVATI_CREDIT_REJECT_DETAILS_DESC*>(o.orderInfo);
        if (cr.counterpartyIds == nullptr)
            cr.counterpartyCount = 0;
        cr.counterpartyIds = reinterpret_cast<uint16_t*>(KVATPCopyBytes(
            reinterpret_cast<const char*>(cr.counterpartyIds), cr.counterpartyCount * sizeof(uint16_t)));
        return;
    }
    KVATPCopyMemberTexts(o.orderInfo, PlainKindTable(o.orderInfoType));
}

void KVATPOrderDescInfo::freeOrderInfoStrings()
{
    KVATI_ORDER_DESC& o = *m_order;
    if (m_orderInfoPart) {
        m_orderInfoPart->freeStrings();
        return;
    }
    if (o.orderInfo == nullptr)
        return;
    if (o.orderInfoType == KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS) {
        KVATI_CREDIT_REJECT_DETAILS_DESC& cr = *static_cast<KVATI_CREDIT_REJECT_DETAILS_DESC*>(o.orderInfo);
        std::free(cr.counterpartyIds);
        cr.counterpartyIds = nullptr;
        cr.counterpartyCount = 0;
        return;
    }
    KVATPFreeMemberTexts(o.orderInfo, PlainKindTable(o.orderInfoType));
}

// ---------------------------------------------------------------- decode

void* KVATPOrderDescInfo::plainOrderInfo(unsigned int type)
{
    KVATI_ORDER_DESC& o = *m_order;
    if (o.orderInfo == nullptr) {
        o.orderInfo = KVATPAllocateZeroed(PlainSize(type));
        o.orderInfoType = type;
    }
    return o.orderInfo;
}

bool KVATPOrderDescInfo::decodeOwnField(const KVATPField& f)
{
    KVATI_ORDER_DESC& o = *m_order;
    switch (f.Id()) {
    case TRADE_TIME:
        if (o.tradeTime == 0)
            o.tradeTime = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case GMT_TRADE_TIME: o.tradeTime = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case TRADE_SETTLEMENT:
        if (o.tradeSettlement == 0)
            o.tradeSettlement = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case GMT_TRADE_SETTLEMENT: o.tradeSettlement = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case END_DATE:
        if (o.endDate == 0)
            o.endDate = o.repoEndDate = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case GMT_END_DATE: o.endDate = o.repoEndDate = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case USERDATA:
    case APPUSERDATA: {
        const KVATUDataBuf bytes = KVATPReadBuffer(f);
        const char*& data = (f.Id() == USERDATA) ? o.userData : o.appUserData;
        uint16_t& len = (f.Id() == USERDATA) ? o.userDataLength : o.appUserDataLength;
        if (m_ownsStrings) {
            char* copy = KVATPCopyBytes(bytes.data, bytes.len);
            std::free(const_cast<char*>(data));
            data = copy;
        } else {
            data = bytes.data;
        }
        len = (data != nullptr) ? bytes.len : 0;
        return true;
    }
    case ORDER_INFO_TYPE:
        // The first kind that is fixed stays; a later type is dropped.
        if (o.orderInfoType == 0) {
            o.orderInfoType = KVATPReadNumber(f);
            m_orderInfoPart.reset(KVATPOrderInfoType::create(o.orderInfoType));
        }
        return true;
    case INSTRUMENT_DATA:
        KVATPForEachListField(f, m_kept, [this](const KVATPField& g) { m_instrumentData.decode(g); });
        return true;
    case SETTLEMENT_PRICE: return true;
    case KVATPTradeSettings::TRADE_SETTINGS:
        if (!m_tradeSettings) {
            std::unique_ptr<KVATPTradeSettings> settings(new KVATPTradeSettings());
            if (settings->decode(f))
                m_tradeSettings = std::move(settings);
        }
        return true;
    default: return KVATPDecodeMember(f, &o, Table(), nullptr, m_ownsStrings);
    }
}

int KVATPOrderDescInfo::decodePlainKind(const KVATPField& f)
{
    const uint16_t id = f.Id();
    static const unsigned int kinds[] = {KVATI_ORDER_INFO_BLOCK_TRADE, KVATI_ORDER_INFO_SALESMAN_ORDER,
                                         KVATI_ORDER_INFO_ENERGY_TRADE, KVATI_ORDER_INFO_TREASURY_SWAP,
                                         KVATI_ORDER_INFO_RQBX_ORDER};
    unsigned int kind = 0;
    for (unsigned int k : kinds)
        if (KVATPHasMember(id, PlainKindTable(k))) {
            kind = k;
            break;
        }
    // The salesman's action is sent only; GMT_BLOCK_EXECUTION_TIME is read only.
    if (id == SALES_ORDER_ACTION)
        kind = 0;
    if (id == GMT_BLOCK_EXECUTION_TIME)
        kind = KVATI_ORDER_INFO_BLOCK_TRADE;
    if (kind == 0)
        return -1;
    const KVATPMemberTable table = PlainKindTable(kind);
    const unsigned int fixed = m_order->orderInfoType;
    if (fixed != 0 && fixed != kind) {
        // Another kind holds the record; its typed object may know the id.
        if (m_orderInfoPart)
            m_orderInfoPart->decode(f);
        return 1;
    }
    void* info = plainOrderInfo(kind);
    if (kind == KVATI_ORDER_INFO_BLOCK_TRADE && (id == BLOCK_EXECUTION_TIME || id == GMT_BLOCK_EXECUTION_TIME)) {
        int32_t& executionTime = static_cast<KVATI_BLOCK_TRADE_DESC*>(info)->executionTime;
        if (id == GMT_BLOCK_EXECUTION_TIME || executionTime == 0)
            executionTime = static_cast<int32_t>(KVATPReadNumber(f));
        return 1;
    }
    KVATPDecodeMember(f, info, table, nullptr, m_ownsStrings);
    return 1;
}

bool KVATPOrderDescInfo::decode(const KVATPField& f)
{
    ownOrder();
    if (decodeOwnField(f))
        return true;
    const int plain = decodePlainKind(f);
    if (plain >= 0)
        return plain != 0;
    if (m_orderInfoPart && m_orderInfoPart->decode(f))
        return true;
    // A field the typed object refuses may still be a PI benefit.
    return m_piBenefit.decode(f);
}

// ---------------------------------------------------------------- getOrder

const KVATI_ORDER_DESC& KVATPOrderDescInfo::getOrder() const
{
    // The record completes its own struct although the call is const.
    KVATPOrderDescInfo& self = *const_cast<KVATPOrderDescInfo*>(this);
    self.allocateOrder();
    if (m_ownsOrder)
        self.completeOrder();
    return *m_order;
}

void KVATPOrderDescInfo::completeOrder()
{
    KVATI_ORDER_DESC& o = *m_order;
    if (o.orderInfoType == KVATI_ORDER_INFO_ENERGY_TRADE) {
        KVATI_ENERGY_TRADE_DESC& e = *static_cast<KVATI_ENERGY_TRADE_DESC*>(plainOrderInfo(o.orderInfoType));
        CopyTextOver(e.energyCounterpartyName, o.counterpartyName, m_ownsStrings);
        CopyTextOver(e.energyContactName, o.contactName, m_ownsStrings);
        CopyTextOver(e.energyContactTelNo, o.contactTelNo, m_ownsStrings);
        if (o.counterpartyId != 0)
            e.energyCounterpartyId = o.counterpartyId;
    } else if (IsTypedKind(o.orderInfoType)) {
        if (m_orderInfoPart) {
            o.orderInfo = m_orderInfoPart->infoStruct();
            o.orderInfoType = m_orderInfoPart->infoType();
        } else {
            o.orderInfoType = 0;
        }
    }
    if (m_instrumentData.hasInstrumentDataFields()) {
        o.instrumentData = &m_instrumentData.getAsStruct();
        if (!m_instrumentData.hasInstrumentName())
            m_instrumentData.instrumentName(o.instrument);
        if (!m_instrumentData.hasTradingSystemId())
            m_instrumentData.tradingSystemID(o.tradingSystemId);
    }
    if (m_piBenefit.hasDecodedValue())
        o.piBenefit = &m_piBenefit.getAsStruct();
    // One copy of the trade settings, refreshed on every call.
    if (m_tradeSettings) {
        if (o.tradeSettings == nullptr)
            o.tradeSettings = m_tradeSettings->cloneStruct();
        else
            m_tradeSettings->fill(*o.tradeSettings);
    }
}

unsigned int KVATPOrderDescInfo::orderInfoType() const { return m_order != nullptr ? m_order->orderInfoType : 0; }

void KVATPOrderDescInfo::tradingSystemId(unsigned int id)
{
    ownOrder();
    m_order->tradingSystemId = id;
}

void KVATPOrderDescInfo::preferences(unsigned int preferences)
{
    ownOrder();
    m_order->preferences = preferences;
}

void KVATPOrderDescInfo::preferences2(unsigned int preferences2)
{
    ownOrder();
    m_order->preferences2 = preferences2;
}

// ---------------------------------------------------------------- pack

void KVATPOrderDescInfo::packOrderInfoRQBX(KVATUByteStream& s, const KVATI_RQBX_ORDER_DESC* rqbx)
{
    if (rqbx != nullptr)
        KVATPPackMembers(s, rqbx, KVATPTableOf(kRqbxRows));
}

void KVATPOrderDescInfo::packOrderInfoTSWAP(KVATUByteStream& s, const KVATI_TSWAP_DESC* tswap)
{
    if (tswap != nullptr)
        KVATPTSwapDescInfo(*tswap).serialise(s);
}

void KVATPOrderDescInfo::packExtendedProperty(KVATUByteStream& s, const KVATI_EXT_PROPERTY_DESC& e)
{
    if (e.propertyType < KVATUField::Int8 || e.propertyType > KVATUField::Decimal)
        return;
    // A UInt32 property's value travels as an Int32 of the same bits.
    const uint32_t wire = (e.propertyType == KVATUField::UInt32) ? uint32_t{KVATUField::Int32} : e.propertyType;
    if (!KVATPPackFieldValue(s, PREFERENCE_VALUE, static_cast<uint8_t>(wire), e.value))
        return;
    KVATPField::UInt32(PREFERENCE_ID, e.propertyId) >> s;
    KVATPField::UInt32(PREFERENCE_TYPE, e.propertyType) >> s;
}

void KVATPOrderDescInfo::packExtendedProperties(KVATUByteStream& s, const KVATI_EXT_PROPERTY_ORDERINFO_DESC& ep)
{
    const uint32_t count = (ep.properties != nullptr && ep.numProperties > 0) ? ep.numProperties : 0;
    KVATPField::UInt32(NUM_PREFERENCES, count) >> s;
    for (uint32_t i = 0; i < count; ++i)
        packExtendedProperty(s, ep.properties[i]);
}

void KVATPOrderDescInfo::packOrderInfo(KVATUByteStream& s, unsigned int command, bool wrote[4]) const
{
    const KVATI_ORDER_DESC& o = *m_order;
    unsigned int type = o.orderInfoType;
    void* info = o.orderInfo;
    // A decoded record not yet completed by getOrder holds its typed part here.
    if (info == nullptr && m_orderInfoPart) {
        info = m_orderInfoPart->infoStruct();
        type = m_orderInfoPart->infoType();
    }
    if (info == nullptr)
        return;
    const std::unique_ptr<KVATPOrderInfoType> typed(
        type == KVATI_ORDER_INFO_EXTENDED_PROPERTIES ? nullptr : KVATPOrderInfoType::borrow(type, info));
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
        KVATPPackMembers(s, &e, KVATPTableOf(kEnergyRows));
        wrote[0] = e.energyCounterpartyName != nullptr;
        wrote[1] = e.energyCounterpartyId != 0;
        wrote[2] = e.energyContactName != nullptr;
        wrote[3] = e.energyContactTelNo != nullptr;
        break;
    }
    case KVATI_ORDER_INFO_TREASURY_SWAP: packOrderInfoTSWAP(s, static_cast<const KVATI_TSWAP_DESC*>(info)); break;
    case KVATI_ORDER_INFO_RQBX_ORDER: packOrderInfoRQBX(s, static_cast<const KVATI_RQBX_ORDER_DESC*>(info)); break;
    default: typed->serialise(s); break;
    }
}

void KVATPOrderDescInfo::pack(KVATUByteStream& s, unsigned int command) const
{
    if (m_order == nullptr)
        return;
    const KVATI_ORDER_DESC& o = *m_order;
    const KVATPMemberTable t = Table();
    KVATPField::Byte(MSGTYPE, kOrderRecord) >> s;
    PackIds(s, &o, t, {PRICE, SIZE, INDICATOR, ID, TRADE_PREF, TRADE_PREF2, SUBSYSTEM, REQUEST_ID, INSTNAME});
    // The "to" price goes as the first alternative price while that is 0.
    KVATPPackDecimalIfSet(s, ALT_PRICE_1, KVATPDecimalIsSet(o.altPrice1) ? o.altPrice1 : o.toPrice);
    PackIds(s, &o, t, {ALT_PRICE_2});
    if ((o.preferences2 & USE_RESERVE_SIZE) != 0)
        PackIds(s, &o, t, {RESERVE_MIN_SIZE, RESERVE_MAX_SIZE, RESERVE_INITIAL_SIZE});
    PackBytes(s, USERDATA, o.userData, o.userDataLength);
    PackBytes(s, APPUSERDATA, o.appUserData, o.appUserDataLength);
    PackIds(s, &o, t, {SHORTCODE, SETTLEMENT_TYPE, TRADE_COMMENTS, PAYMENT_DATE, INST_PROPERTIES, PROPERTIES});
    if ((o.preferences & PRICE_IMPROVEMENT) != 0)
        PackIds(s, &o, t, {PI_INCREMENTS});
    PackIds(s, &o, t, {CLIENT_CHECKOUT_FLAGS, TRADERID});
    if (o.basketActions != 0)
        PackIds(s, &o, t, {BASKET_ID, BASKET_ACTIONS});
    PackIds(s, &o, t, {CLEARER_TRADE_ID});
    KVATI_PI_BENEFIT_DESC* benefit = o.piBenefit;
    if (benefit == nullptr && m_piBenefit.hasDecodedValue())
        benefit = &m_piBenefit.getAsStruct();
    if (benefit != nullptr)
        KVATPPIBenefitDesc(*benefit).pack(s);

    bool wrote[4] = {false, false, false, false};  // energy: name, id, contact, telephone
    packOrderInfo(s, command, wrote);

    PackIds(s, &o, t, {USERNAME});
    if ((o.preferences2 & GOOD_UNTIL_TIME) != 0)
        PackIds(s, &o, t, {GOOD_UNTIL_TIME_OFFSET});
    if ((o.preferences & MANAGED_ORDER) != 0)
        PackIds(s, &o, t, {REQUESTOR_NAME, ORIGINATOR_NAME});
    PackIds(s, &o, t,
            {CREATION_TIME, ALLOCATION_INFO, ASSET_SWAP_LEVEL, YIELD, BIC_CODE, CONTRA_TRADE_REFERENCE,
             FIRST_PAYER_DTCC_ID, BUYER_DTCC_ID, SELLER_DTCC_ID, BROKER_DTCC_ID});
    if (o.tradeSettings != nullptr)
        KVATPTradeSettings(*o.tradeSettings).serialise(s);
    else if (m_tradeSettings)
        m_tradeSettings->serialise(s);

    if (IsCounterpartyCommand(command)) {
        if (!wrote[0])
            PackIds(s, &o, t, {COUNTERPARTY_NAME});
        if (!wrote[1])
            PackIds(s, &o, t, {COUNTERPARTY_ID});
        if (!wrote[2])
            PackIds(s, &o, t, {CONTACT_NAME});
        if (!wrote[3])
            PackIds(s, &o, t, {CONTACT_TEL_NO});
        PackIds(s, &o, t, {SETTLEMENT_METHOD, BROKERAGE});
    }
    if (IsTradeCommand(command)) {
        PackIds(s, &o, t,
                {TRADEID, SIZE_DONE, TRADE_TIME, TRADE_SIDE, TRADE_PRICE, TRADE_SETTLEMENT, SETTLEMENT_DATE,
                 EXECUTION_PRICE, LEG_ID, LEG_COUNT, TRADE_REF});
        if (o.tradeConfirmOperation != kNewTransaction)
            KVATPField::UInt16(TRADE_CONFIRM_OPERATION, o.tradeConfirmOperation) >> s;
        PackIds(s, &o, t, {RECORD_VERSION});
        KVATPField::DateTime(END_DATE, o.endDate != 0 ? o.endDate : o.repoEndDate) >> s;
        PackIds(s, &o, t,
                {INSTRUMENT_ID_TYPE, TRADE_INFO_TYPE, INSTRUMENT_ID, TRADE_INFO, ATF_PRICING_METHOD,
                 ATF_DEAL_STRUCTURE, ATF_TRADE_TYPE});
    }

    const KVATPInstrumentDataDesc borrowed(o.instrumentData);
    const KVATPInstrumentDataDesc& data = (o.instrumentData != nullptr) ? borrowed : m_instrumentData;
    if (data.hasInstrumentName() || data.hasTradingSystemId() || data.hasInstrumentDataFields()) {
        KVATUByteStream nested;
        data.pack(nested);
        KVATPField(INSTRUMENT_DATA, nested, KVATUField::NotCompressed) >> s;
    }
}
