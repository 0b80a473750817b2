/*
 * Runs decoding, packing, field lookup and printing of a trade confirmation from one static table,
 * whose rows reach the values through pointers to members. Beside these values the object borrows
 * an order and may own a clone of the notify message; copying clones that message again and points
 * the order into the new clone. Deal structure, trade type and similar getters read the order at
 * the time of the call and fall back to fixed values without one.
 */
#include "protocol/trading-data/trade_confirm_info.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

#include <iterator>
#include <ostream>
#include <sstream>

namespace {

// Both helpers have the signature Row::valueText needs. The narrowing in the second loses nothing,
// as the clearance state is held in 16 bits.
const char* TradeStatusText(uint32_t v) { return KVATPNameMap::TradingSessionStateToString(v); }
const char* ClearanceStateText(uint32_t v)
{
    return KVATPNameMap::ClearanceStateToString(static_cast<unsigned short>(v));
}

}  // namespace

// One value of the confirmation: its field (0: not on the wire), the wire
// type it is packed with, its printed label and the member that holds it.
struct KVATPTradeConfirmInfo::Row {
    uint16_t id;
    // Used for the number rows only; decimals and texts are packed by the kind of their member. It
    // may be wider than the member, as for the legal entity id.
    uint8_t wireType;
    // Carries the opening bracket and the tabs; the output operator adds just the closing bracket.
    const char* label;
    // Exactly one of these four pointers is set in a row. The loops test u32, u16 and decimal and
    // then use text unchecked, so a row with none set would go through a null member pointer.
    uint32_t KVATPTradeConfirmInfo::*u32;
    uint16_t KVATPTradeConfirmInfo::*u16;
    double KVATPTradeConfirmInfo::*decimal;
    KVATUString KVATPTradeConfirmInfo::*text;
    const char* (*valueText)(uint32_t);  // printed instead of the number
    bool packedOnly;                     // received in the order record instead
};

const KVATPTradeConfirmInfo::Row* KVATPTradeConfirmInfo::Rows(size_t& count)
{
    // In the printed order, which is also the packed order.
    static const Row rows[] = {
        {ATF_ACCOUNT_NUMBER, KVATUField::UInt32, "Account Number\t[", &KVATPTradeConfirmInfo::m_accountNumber, nullptr,
         nullptr, nullptr, nullptr, false},
        {ATF_ROOM_ID, KVATUField::UInt32, "Room Id\t\t[", &KVATPTradeConfirmInfo::m_roomId, nullptr, nullptr, nullptr,
         nullptr, false},
        {ATF_LEGAL_ENTITY_ID, KVATUField::UInt32, "Legal Entity Id\t[", nullptr,
         &KVATPTradeConfirmInfo::m_legalEntityId, nullptr, nullptr, nullptr, false},
        {ATF_LEGAL_ENTITY_NAME, KVATUField::String, "Legal Entity Name\t[", nullptr, nullptr, nullptr,
         &KVATPTradeConfirmInfo::m_legalEntityName, nullptr, false},
        {ATF_TRADE_STATUS, KVATUField::UInt16, "Trade Status\t[", nullptr, &KVATPTradeConfirmInfo::m_tradeStatus,
         nullptr, nullptr, &TradeStatusText, false},
        {CLEARANCE_STATE, KVATUField::UInt16, "Clearance State\t[", nullptr, &KVATPTradeConfirmInfo::m_clearanceState,
         nullptr, nullptr, &ClearanceStateText, false},
        {0, 0, "Record Version\t[", &KVATPTradeConfirmInfo::m_recordVersion, nullptr, nullptr, nullptr, nullptr, false},
        {ATF_SIZE_MULTIPLIER, KVATUField::Decimal, "Size Multiplier\t[", nullptr, nullptr,
         &KVATPTradeConfirmInfo::m_sizeMultiplier, nullptr, nullptr, false},
        {TRADE_REF, KVATUField::String, "Trade Reference\t[", nullptr, nullptr, nullptr,
         &KVATPTradeConfirmInfo::m_tradeReference, nullptr, true},
        {ATF_TRADE_GROUP_REFERENCE, KVATUField::String, "Trade Group Reference\t[", nullptr, nullptr, nullptr,
         &KVATPTradeConfirmInfo::m_tradeGroupReference, nullptr, false},
        {ATF_KV_ID, KVATUField::String, "KVID\t\t[", nullptr, nullptr, nullptr, &KVATPTradeConfirmInfo::m_kvid, nullptr,
         false},
        {ATF_PRICE_TYPE, KVATUField::UInt32, "Price Type\t[", &KVATPTradeConfirmInfo::m_priceType, nullptr, nullptr,
         nullptr, nullptr, false},
        {ATF_SETTLE_PRICE_TYPE, KVATUField::UInt32, "Settle Price Type\t[", &KVATPTradeConfirmInfo::m_settlePriceType,
         nullptr, nullptr, nullptr, nullptr, false},
        {ATF_HVY_PARENT_REF, KVATUField::String, "HVY Parent Ref\t[", nullptr, nullptr, nullptr,
         &KVATPTradeConfirmInfo::m_hvyParentRef, nullptr, false},
        {ATF_HVY_CHILD_REF, KVATUField::String, "HVY Child Ref\t[", nullptr, nullptr, nullptr,
         &KVATPTradeConfirmInfo::m_hvyChildRef, nullptr, false},
    };
    // Fifteen rows: leaving out Record Version (id 0) pack writes fourteen, and leaving out the
    // packed-only TRADE_REF as well decode takes thirteen.
    count = std::size(rows);
    return rows;
}

KVATPTradeConfirmInfo::KVATPTradeConfirmInfo() = default;

KVATPTradeConfirmInfo::KVATPTradeConfirmInfo(const KVATPTradeConfirmInfo& other) { copyValues(other); }

KVATPTradeConfirmInfo& KVATPTradeConfirmInfo::operator=(const KVATPTradeConfirmInfo& other)
{
    // Without this test a self-assignment would delete the very message it is about to clone.
    if (this != &other) {
        // Needed here because copyValues returns early when the source holds no clone, which would
        // leave the old one in place.
        m_notifyMessage.reset();
        copyValues(other);
    }
    return *this;
}

KVATPTradeConfirmInfo::~KVATPTradeConfirmInfo() = default;

void KVATPTradeConfirmInfo::copyValues(const KVATPTradeConfirmInfo& other)
{
    // This borrowed pointer stands when the source has no clone; otherwise it is replaced at the
    // end.
    m_order = other.m_order;
    m_accountNumber = other.m_accountNumber;
    m_roomId = other.m_roomId;
    m_legalEntityId = other.m_legalEntityId;
    m_legalEntityName = other.m_legalEntityName;
    m_tradeStatus = other.m_tradeStatus;
    m_clearanceState = other.m_clearanceState;
    m_recordVersion = other.m_recordVersion;
    m_sizeMultiplier = other.m_sizeMultiplier;
    m_tradeReference = other.m_tradeReference;
    m_tradeGroupReference = other.m_tradeGroupReference;
    m_kvid = other.m_kvid;
    m_priceType = other.m_priceType;
    m_settlePriceType = other.m_settlePriceType;
    m_hvyParentRef = other.m_hvyParentRef;
    m_hvyChildRef = other.m_hvyChildRef;
    if (!other.m_notifyMessage)
        return;
    // The maker of the clone set this together with the message, so it is present whenever a
    // message is held.
    const NotifyHandling* handling = other.m_notifyMessage.get_deleter().handling;
    m_notifyMessage.reset();
    // Assigns pointer and deleter together. reset(pointer) would keep the present deleter, whose
    // handling is null in a fresh object, and the later delete would go through it.
    m_notifyMessage = {handling->clone(*other.m_notifyMessage), NotifyDeleter{handling}};
    if (!m_notifyMessage)
        return;
    // The source's order belongs to the source's message: the copy reads its
    // own clone's, with the two members this class changes carried over.
    KVATI_ORDER_DESC* own = handling->order(*m_notifyMessage);
    // ResetOrderAltPrice1 and setCheckoutPermissions change the order pointed at, which need not
    // be the one inside the held message, so cloning alone could miss their changes.
    if (other.m_order != nullptr) {
        own->altPrice1 = other.m_order->altPrice1;
        own->clientCheckoutFlags = other.m_order->clientCheckoutFlags;
    }
    // From here the order lives inside the clone, so whoever deletes the clone must also set
    // m_order anew.
    m_order = own;
}

// Applies the same row test as decode; the two must change together.
bool KVATPTradeConfirmInfo::IsConfirmField(unsigned short id)
{
    size_t count = 0;
    const Row* rows = Rows(count);
    for (size_t i = 0; i < count; ++i)
        if (rows[i].id == id && id != 0 && !rows[i].packedOnly)
            return true;
    return false;
}

// Assigns from a default object, so the defaults stay in the header alone. A new member left out
// of copyValues would keep its old value here.
void KVATPTradeConfirmInfo::clear() { *this = KVATPTradeConfirmInfo(); }

bool KVATPTradeConfirmInfo::decode(const KVATPField& f)
{
    const unsigned short id = f.Id();
    size_t count = 0;
    const Row* rows = Rows(count);
    for (size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        // The id 0 test keeps a field numbered 0 from matching the print-only Record Version row.
        if (r.id != id || id == 0 || r.packedOnly)
            continue;
        // A number too wide for a 16-bit member is cut, not refused: 65537 received as legal
        // entity id is stored as 1.
        if (r.u32 != nullptr)
            this->*r.u32 = KVATPReadNumber(f);
        else if (r.u16 != nullptr)
            this->*r.u16 = static_cast<uint16_t>(KVATPReadNumber(f) & 0xFFFFu);
        else if (r.decimal != nullptr)
            this->*r.decimal = KVATPReadDecimal(f);
        else {
            // A text that cannot be read still counts as taken and replaces the earlier value.
            const char* text = KVATPReadText(f);
            this->*r.text = KVATUString(text != nullptr ? text : "");
        }
        return true;
    }
    return false;
}

void KVATPTradeConfirmInfo::pack(KVATUByteStream& s) const
{
    size_t count = 0;
    const Row* rows = Rows(count);
    for (size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        // Skips only the print-only row. TRADE_REF is written although decode refuses it; a
        // receiver gets its reference through setOrder.
        if (r.id == 0)
            continue;
        if (r.u32 != nullptr)
            KVATPNumberField(r.id, r.wireType, this->*r.u32) >> s;
        else if (r.u16 != nullptr)
            KVATPNumberField(r.id, r.wireType, this->*r.u16) >> s;
        else if (r.decimal != nullptr)
            KVATPField::Decimal(r.id, this->*r.decimal) >> s;
        else
            KVATPField::String(r.id, (this->*r.text).c_str()) >> s;
    }
}

// A null order leaves the earlier trade reference in place. The clone held, if there is one, is
// not touched, and the order is not owned.
void KVATPTradeConfirmInfo::setOrder(KVATI_ORDER_DESC* order)
{
    m_order = order;
    if (order != nullptr)
        setTradeReference(order->tradeReference);
}

// Writes into the borrowed order itself, so others that point at the same order see the change.
void KVATPTradeConfirmInfo::ResetOrderAltPrice1(bool reset)
{
    if (reset && m_order != nullptr)
        m_order->altPrice1 = 0.0;
}

void KVATPTradeConfirmInfo::setCheckoutPermissions(unsigned int permissions)
{
    // Bits are added and not removed: flags 1 with permissions 4 give 5.
    if (m_order != nullptr)
        m_order->clientCheckoutFlags |= permissions;
}

// In this and the next five setters null replaces the earlier text instead of leaving it.
void KVATPTradeConfirmInfo::setLegalEntityName(const char* v) { m_legalEntityName = KVATUString(v ? v : ""); }
void KVATPTradeConfirmInfo::setTradeReference(const char* v) { m_tradeReference = KVATUString(v ? v : ""); }
void KVATPTradeConfirmInfo::setTradeGroupReference(const char* v) { m_tradeGroupReference = KVATUString(v ? v : ""); }
void KVATPTradeConfirmInfo::setKVID(const char* v) { m_kvid = KVATUString(v ? v : ""); }
void KVATPTradeConfirmInfo::setHVYParentRef(const char* v) { m_hvyParentRef = KVATUString(v ? v : ""); }
void KVATPTradeConfirmInfo::setHVYChildRef(const char* v) { m_hvyChildRef = KVATUString(v ? v : ""); }

// An order with trade version 3 gives 3 here, while the output operator prints m_recordVersion,
// which the order does not change.
uint32_t KVATPTradeConfirmInfo::getRecordVersion() const { return m_order != nullptr ? m_order->tradeVersion : 1; }
uint32_t KVATPTradeConfirmInfo::getDealStructure() const { return m_order != nullptr ? m_order->dealStructure : 0; }
uint32_t KVATPTradeConfirmInfo::getTradeType() const { return m_order != nullptr ? m_order->tradeType : 0; }
uint32_t KVATPTradeConfirmInfo::getPricingMethod() const { return m_order != nullptr ? m_order->pricingMethod : 0; }

KVATUString KVATPTradeConfirmInfo::asString() const
{
    std::ostringstream os;
    os << *this;
    return KVATUString(os.str());
}

std::ostream& operator<<(std::ostream& os, const KVATPTradeConfirmInfo& c)
{
    typedef KVATPTradeConfirmInfo::Row Row;
    size_t count = 0;
    const Row* rows = KVATPTradeConfirmInfo::Rows(count);
    for (size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        os << r.label;
        // Tested first because these rows also have a number member set, which the later branches
        // would print as digits.
        if (r.valueText != nullptr)
            os << r.valueText(r.u16 != nullptr ? c.*r.u16 : c.*r.u32);
        else if (r.u32 != nullptr)
            os << c.*r.u32;
        else if (r.u16 != nullptr)
            os << c.*r.u16;
        else if (r.decimal != nullptr)
            os << c.*r.decimal;
        else
            os << (c.*r.text).c_str();
        os << ']';
    }
    return os;
}
