/*
 * Builds a native order struct from received fields and keeps track of who owns each part of it. A
 * field is offered in turn to the order's own members, the plain order-information kinds, the
 * typed order-information object and the PI benefit. getOrder then links the separately collected
 * parts into the struct. The two flags m_ownsOrder and m_ownsStrings decide what may be written
 * and what is freed, so each path that copies or releases memory must keep them in step with the
 * pointers. The row tables drive decoding, text copying and text freeing alike, so a member's row
 * has to match its real type.
 */
#include "protocol/trading-data/order_desc_info.h"

#include "protocol/core/protocol_field.h"
#include "protocol/trading-data/member_fields.h"
#include "protocol/trading-data/order_desc_info_parts.h"
#include "protocol/trading-data/tswap_desc_info.h"

#include <cstdlib>
#include <cstring>

namespace {

// executionTime has a row here, but decodePlainKind reads it by hand because two field ids compete
// for it.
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

// The action row serves the other users of this table; decodePlainKind refuses its id on receipt.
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

// These kinds keep their struct inside m_orderInfoPart, not in a block of its own, so it must
// never be passed to std::free. The range test relies on the kinds between its two ends being
// numbered without a foreign kind among them.
bool IsTypedKind(unsigned int type)
{
    return type == KVATI_ORDER_INFO_EXTENDED_PROPERTIES || type == KVATI_ORDER_INFO_FX_TRADE ||
           (type >= KVATI_ORDER_INFO_FX_OPTION_TRADE && type <= KVATI_ORDER_INFO_CDS_INDEX_TRANCHE_TRADE);
}

// Points `target` at `source` (set texts only); in a record that owns its
// texts, at a private copy of it.
void CopyTextOver(const char*& target, const char* source, bool ownTexts)
{
    // An unset source leaves the target as it is, so a text already present is not erased.
    if (source == nullptr)
        return;
    if (!ownTexts) {
        target = source;
        return;
    }
    // getOrder runs this on every call. Keeping an equal text avoids a new allocation and leaves
    // pointers from an earlier call valid.
    if (target != nullptr && std::strcmp(target, source) == 0)
        return;
    // The copy is made before the old text is freed, so if copying throws, the target still points
    // at a live text.
    char* copy = KVATPCopyText(source);
    std::free(const_cast<char*>(target));
    target = copy;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

KVATPMemberTable KVATPOrderDescInfo::Table() { return KVATPTableOf(KVATPOrderRows); }

// A type without a table gets the empty one, so callers can pass any type without testing it
// first. Credit reject details are such a type, and the text methods handle them separately.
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

// The const_cast only lets one member hold both caller-owned and own structs. m_ownsOrder stays
// false, and writes go through ownOrder or are guarded by that flag. A new method that changes
// m_order has to do the same.
KVATPOrderDescInfo::KVATPOrderDescInfo(const KVATI_ORDER_DESC& order)
    : m_order(const_cast<KVATI_ORDER_DESC*>(&order)), m_instrumentData(order.instrumentData)
{
    if (order.tradeSettings != nullptr)
        m_tradeSettings.reset(new KVATPTradeSettings(*order.tradeSettings));
}

KVATPOrderDescInfo::KVATPOrderDescInfo(const KVATPOrderDescInfo& other)
{
    // The test keeps an empty source empty, since getOrder would allocate an order in it. For any
    // other source, getOrder runs first so that parts not yet attached to its struct are included
    // in the copy.
    if (other.m_order != nullptr)
        duplicateOrder(other.getOrder());
}

KVATPOrderDescInfo::~KVATPOrderDescInfo() { clearOrder(); }

// Starts from a copy that still shares texts with its source, then replaces each shared pointer
// with a private one. The source may be destroyed only after the last replacement.
KVATPOrderDescInfo* KVATPOrderDescInfo::Clone() const
{
    std::unique_ptr<KVATPOrderDescInfo> clone(new KVATPOrderDescInfo(*this));
    if (clone->m_order == nullptr)
        return clone.release();
    // m_ownsStrings is still false here, so if this step throws, the destructor does not free
    // texts that belong to the source.
    clone->deepCopyOrderStrings();
    try {
        // If this throws, the order's own texts are already private but the flag does not say so
        // yet. The handler frees them by hand, as the destructor would skip them.
        clone->deepCopyOrderInfoStrings();
    } catch (...) {
        clone->freeOrderStrings();
        throw;
    }
    // Set only once both groups of texts are private; from here on the destructor frees them.
    clone->m_ownsStrings = true;
    KVATI_ORDER_DESC& o = *clone->m_order;
    // The pointer still leads into the source's data. The contents are copied first, then their
    // values are made private, and only then is the pointer moved to the clone's own description.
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

// The new struct is value-initialised, so numbers start at zero and pointers at null. The decoders
// use zero to mean not yet received.
void KVATPOrderDescInfo::allocateOrder()
{
    if (m_order != nullptr)
        return;
    m_order = new KVATI_ORDER_DESC();
    m_ownsOrder = true;
}

// Has three outcomes: no order gives an empty owned one, a wrapped order becomes an owned copy,
// and an owned order is left untouched. Repeated calls are therefore cheap.
void KVATPOrderDescInfo::ownOrder()
{
    if (m_order == nullptr) {
        allocateOrder();
    } else if (!m_ownsOrder) {
        // Passing the current struct is possible because it is not owned: clearOrder forgets the
        // pointer without deleting the struct, so the reference stays valid during the copy.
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
    // After the plain assignment these two pointers still belong to the source. They are set to
    // null before anything can throw, so that a later clearOrder does not free the source's
    // memory.
    o.orderInfo = nullptr;
    o.tradeSettings = nullptr;
    m_orderInfoPart.reset();
    m_tradeSettings.reset();
    const unsigned int type = source.orderInfoType;
    if (source.orderInfo != nullptr) {
        if (PlainSize(type) != 0) {
            // plainOrderInfo sets the type together with the new block. With the type at zero
            // until then, a failed allocation leaves no kind without its struct.
            o.orderInfoType = 0;
            std::memcpy(plainOrderInfo(type), source.orderInfo, PlainSize(type));
        } else if (IsTypedKind(type)) {
            // The temporary object only gives access to the source struct. The duplicate is what
            // the record keeps, and orderInfo points into it.
            const std::unique_ptr<KVATPOrderInfoType> borrowed(KVATPOrderInfoType::borrow(type, source.orderInfo));
            m_orderInfoPart.reset(borrowed->duplicate());
            o.orderInfo = m_orderInfoPart->infoStruct();
            o.orderInfoType = m_orderInfoPart->infoType();
        }
    }
    if (source.tradeSettings != nullptr) {
        // Two objects result: m_tradeSettings holds the values, and the struct has its own clone,
        // which is released through destroyStruct.
        m_tradeSettings.reset(new KVATPTradeSettings(*source.tradeSettings));
        o.tradeSettings = m_tradeSettings->cloneStruct();
    }
}

// Texts inside the struct must be released beforehand, because freeOrderInfoStrings needs both the
// struct and its type.
void KVATPOrderDescInfo::freeOrderInfo()
{
    KVATI_ORDER_DESC& o = *m_order;
    // A non-zero plain size marks a block from plainOrderInfo, which is freed here. Other structs
    // go with m_orderInfoPart, so freeing them here as well would release them twice.
    if (PlainSize(o.orderInfoType) != 0)
        std::free(o.orderInfo);
    m_orderInfoPart.reset();
    o.orderInfoType = 0;
    o.orderInfo = nullptr;
}

void KVATPOrderDescInfo::clearOrder()
{
    if (m_ownsOrder) {
        // Texts go first, while the type still tells where they are, then the structs that held
        // them. A wrapped order skips all this and only its pointer is dropped.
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
        // The struct itself is kept for reuse. With the flag off, texts decoded next point into
        // their message again and are not freed here.
        m_ownsStrings = false;
    }
    KVATPTradeSettings::destroyStruct(m_order->tradeSettings);
    freeOrderInfo();
    *m_order = KVATI_ORDER_DESC();
    m_tradeSettings.reset();
    m_instrumentData.clear();
    m_piBenefit.clear();
    // Comes after the instrument data is cleared, as its values may point into these bytes.
    m_kept.clear();
}

// ---------------------------------------------------------------- texts

void KVATPOrderDescInfo::deepCopyOrderStrings()
{
    KVATI_ORDER_DESC& o = *m_order;
    KVATPCopyMemberTexts(&o, Table());
    char* userData = nullptr;
    char* appUserData = nullptr;
    // Both copies go into locals while the struct keeps its borrowed pointers. If the second one
    // fails, only the first copy is freed and the source's bytes are left alone.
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
    // Keeps pointer and length consistent: a null pointer never goes with a non-zero length.
    if (userData == nullptr)
        o.userDataLength = 0;
    if (appUserData == nullptr)
        o.appUserDataLength = 0;
}

// Call only when the texts are private copies; on a decoded record this would free memory inside
// the message. Pointers and lengths are reset so that nothing keeps referring to freed bytes.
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
    // This kind holds an array of numbers rather than texts, so no row table covers it. The array
    // is copied as raw bytes: three ids of two bytes each give six bytes.
    if (o.orderInfoType == KVATI_ORDER_INFO_CREDIT_REJECT_DETAILS) {
        KVATI_CREDIT_REJECT_DETAILS_DESC& cr = *static_cast<KVATI_CREDIT_REJECT_DETAILS_DESC*>(o.orderInfo);
        // Clearing the count before the size is computed makes a null array a copy of zero bytes,
        // whatever count came with it.
        if (cr.counterpartyIds == nullptr)
            cr.counterpartyCount = 0;
        cr.counterpartyIds = reinterpret_cast<uint16_t*>(
            KVATPCopyBytes(reinterpret_cast<const char*>(cr.counterpartyIds), cr.counterpartyCount * sizeof(uint16_t)));
        return;
    }
    KVATPCopyMemberTexts(o.orderInfo, PlainKindTable(o.orderInfoType));
}

// Mirrors deepCopyOrderInfoStrings branch by branch; a kind that gains a pointer needs a change in
// both. It must run before freeOrderInfo, which resets the type.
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
    // An existing struct is returned whatever its type, so the caller must check the kind first.
    // The type may already be fixed by ORDER_INFO_TYPE while the struct is still missing; it is
    // then created here.
    if (o.orderInfo == nullptr) {
        o.orderInfo = KVATPAllocateZeroed(PlainSize(type));
        o.orderInfoType = type;
    }
    return o.orderInfo;
}

// Returns true also for fields that are read and dropped, which keeps them from being offered to
// the later decoders.
bool KVATPOrderDescInfo::decodeOwnField(const KVATPField& f)
{
    KVATI_ORDER_DESC& o = *m_order;
    switch (f.Id()) {
    // The GMT field always overwrites, while the plain one only fills a zero, so the GMT value
    // wins in either order. With TRADE_TIME 100 and GMT_TRADE_TIME 200, the result is 200
    // whichever arrives first. Settlement and end date follow the same rule.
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
        // One field feeds two members, and only endDate is tested, so both are always written
        // together here.
        if (o.endDate == 0)
            o.endDate = o.repoEndDate = static_cast<int32_t>(KVATPReadNumber(f));
        return true;
    case GMT_END_DATE: o.endDate = o.repoEndDate = static_cast<int32_t>(KVATPReadNumber(f)); return true;
    case USERDATA:
    case APPUSERDATA: {
        const KVATUDataBuf bytes = KVATPReadBuffer(f);
        const char*& data = (f.Id() == USERDATA) ? o.userData : o.appUserData;
        uint16_t& len = (f.Id() == USERDATA) ? o.userDataLength : o.appUserDataLength;
        // In a clone the old bytes are private and must be freed, but only after the new copy has
        // succeeded. Otherwise the pointer simply moves to the bytes of the received field.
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
            // A plain kind named here has no struct yet. It is allocated when the first field of
            // that kind arrives or, for an energy trade, at the latest in completeOrder.
            o.orderInfoType = KVATPReadNumber(f);
            m_orderInfoPart.reset(KVATPOrderInfoType::create(o.orderInfoType));
        }
        return true;
    case INSTRUMENT_DATA:
        // The list's inner fields are decoded one by one. m_kept holds the unpacked bytes so that
        // values pointing into them stay valid after this call.
        KVATPForEachListField(f, m_kept, [this](const KVATPField& g) { m_instrumentData.decode(g); });
        return true;
    case SETTLEMENT_PRICE: return true;
    case KVATPTradeSettings::TRADE_SETTINGS:
        // The first settings that decode completely stay. They are built aside, so a failed
        // attempt leaves the member empty and a later field can still fill it.
        if (!m_tradeSettings) {
            std::unique_ptr<KVATPTradeSettings> settings(new KVATPTradeSettings());
            if (settings->decode(f))
                m_tradeSettings = std::move(settings);
        }
        return true;
    // SIDE and INDICATOR both have a row for the same member, so the one received last stands.
    default: return KVATPDecodeMember(f, &o, Table(), nullptr, m_ownsStrings);
    }
}

// The kind is found from the field id alone, so a record needs no ORDER_INFO_TYPE before such
// fields. A result of 1 means the id belongs to a plain kind, even if its value was dropped.
int KVATPOrderDescInfo::decodePlainKind(const KVATPField& f)
{
    const uint16_t id = f.Id();
    static const unsigned int kinds[] = {KVATI_ORDER_INFO_BLOCK_TRADE, KVATI_ORDER_INFO_SALESMAN_ORDER,
                                         KVATI_ORDER_INFO_ENERGY_TRADE, KVATI_ORDER_INFO_TREASURY_SWAP,
                                         KVATI_ORDER_INFO_RQBX_ORDER};
    unsigned int kind = 0;
    // The contact and counterparty ids in the energy table also have rows in the order's own
    // table, which decode tries first, so they do not select the energy kind here.
    for (unsigned int k : kinds)
        if (KVATPHasMember(id, PlainKindTable(k))) {
            kind = k;
            break;
        }
    // The salesman's action is sent only; GMT_BLOCK_EXECUTION_TIME is read only.
    if (id == SALES_ORDER_ACTION)
        kind = 0;
    // This id has no row in the block table, so the search above cannot find its kind.
    if (id == GMT_BLOCK_EXECUTION_TIME)
        kind = KVATI_ORDER_INFO_BLOCK_TRADE;
    if (kind == 0)
        return -1;
    const KVATPMemberTable table = PlainKindTable(kind);
    const unsigned int fixed = m_order->orderInfoType;
    // For example, a block trade field received after an energy trade was fixed is answered with 1
    // and changes nothing in the energy struct.
    if (fixed != 0 && fixed != kind) {
        // Another kind holds the record; its typed object may know the id.
        if (m_orderInfoPart)
            m_orderInfoPart->decode(f);
        return 1;
    }
    void* info = plainOrderInfo(kind);
    if (kind == KVATI_ORDER_INFO_BLOCK_TRADE && (id == BLOCK_EXECUTION_TIME || id == GMT_BLOCK_EXECUTION_TIME)) {
        int32_t& executionTime = static_cast<KVATI_BLOCK_TRADE_DESC*>(info)->executionTime;
        // Same precedence as for the trade time: the GMT value overwrites, the other only fills a
        // zero.
        if (id == GMT_BLOCK_EXECUTION_TIME || executionTime == 0)
            executionTime = static_cast<int32_t>(KVATPReadNumber(f));
        return 1;
    }
    KVATPDecodeMember(f, info, table, nullptr, m_ownsStrings);
    return 1;
}

bool KVATPOrderDescInfo::decode(const KVATPField& f)
{
    // Must come first, since the decoders below dereference m_order and write to it. Even a field
    // that is refused in the end therefore turns a wrapped record into an owned copy.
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
    // Completion writes to the struct, so a wrapped order must not reach it.
    if (m_ownsOrder)
        self.completeOrder();
    return *m_order;
}

// Runs on every getOrder call, so each step has to give the same result when repeated and must
// leave attached parts valid.
void KVATPOrderDescInfo::completeOrder()
{
    KVATI_ORDER_DESC& o = *m_order;
    if (o.orderInfoType == KVATI_ORDER_INFO_ENERGY_TRADE) {
        KVATI_ENERGY_TRADE_DESC& e = *static_cast<KVATI_ENERGY_TRADE_DESC*>(plainOrderInfo(o.orderInfoType));
        // Decoding stored these shared values in the order's own members. In a clone each struct
        // gets its own copy, because both are freed separately and a shared pointer would be freed
        // twice.
        CopyTextOver(e.energyCounterpartyName, o.counterpartyName, m_ownsStrings);
        CopyTextOver(e.energyContactName, o.contactName, m_ownsStrings);
        CopyTextOver(e.energyContactTelNo, o.contactTelNo, m_ownsStrings);
        // Zero counts as not given: an order value of 7 replaces the energy one, while 0 leaves it
        // as it was.
        if (o.counterpartyId != 0)
            e.energyCounterpartyId = o.counterpartyId;
    } else if (IsTypedKind(o.orderInfoType)) {
        if (m_orderInfoPart) {
            o.orderInfo = m_orderInfoPart->infoStruct();
            o.orderInfoType = m_orderInfoPart->infoType();
        } else {
            // Without a typed object there is no struct to hand out, so the type is reset and a
            // reader is not led to cast a null pointer.
            o.orderInfoType = 0;
        }
    }
    // Without decoded fields the pointer stays as it is, which keeps instrument data taken over
    // from a copied struct.
    if (m_instrumentData.hasInstrumentDataFields()) {
        o.instrumentData = &m_instrumentData.getAsStruct();
        // Name and trading system fall back to the order's values only when the instrument data
        // lacks them, so values of its own take precedence.
        if (!m_instrumentData.hasInstrumentName())
            m_instrumentData.instrumentName(o.instrument);
        if (!m_instrumentData.hasTradingSystemId())
            m_instrumentData.tradingSystemID(o.tradingSystemId);
    }
    if (m_piBenefit.hasDecodedValue())
        o.piBenefit = &m_piBenefit.getAsStruct();
    // One copy of the trade settings, refreshed on every call.
    if (m_tradeSettings) {
        // The first call allocates the struct; later calls refill it in place, so its address
        // stays the same.
        if (o.tradeSettings == nullptr)
            o.tradeSettings = m_tradeSettings->cloneStruct();
        else
            m_tradeSettings->fill(*o.tradeSettings);
    }
}

// Reads the type without completing the order. It can therefore name a typed kind that getOrder
// would reset to zero for want of an object.
unsigned int KVATPOrderDescInfo::orderInfoType() const { return m_order != nullptr ? m_order->orderInfoType : 0; }

// Like the other setters, works on an owned copy: a wrapped struct is duplicated first, and
// references obtained from getOrder before that still show the caller's struct without the change.
void KVATPOrderDescInfo::tradingSystemId(unsigned int id)
{
    ownOrder();
    m_order->tradingSystemId = id;
}

// Replaces the whole set of bits, so a caller that wants to add one must pass the existing bits
// too.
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
