/*
 * Keeps a two-way order as a descriptor struct plus an owned copy of its instrument name, and maps
 * it to and from flat fields. Most members go through one member table; the name and the trading
 * system are decoded by hand. The struct's instrument pointer refers into m_name, so every path
 * that changes m_name also renews that pointer or sets it to null.
 */
#include "protocol/trading-data/two_way_order.h"

#include "protocol/core/name_map.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading-data/member_fields.h"

namespace {

#define TWO_WAY(member, id, wire, kind, written) KVATP_MEMBER(KVATI_2WAY_ORDER_DESC, member, id, wire, kind, written)

// The members in write order; the name is the order's own and handled apart.
const KVATPMemberField kRows[] = {
    TWO_WAY(instrument, KVATP2WayOrder::INSTNAME, String, Text, Always),
    TWO_WAY(priceSpread, KVATP2WayOrder::PRICE_SPREAD, Decimal, Double, Always),
    TWO_WAY(preferredSide, KVATP2WayOrder::PREFERRED_SIDE, UInt16, U16, Always),
    TWO_WAY(propagation, KVATP2WayOrder::PROPAGATION_PREF, UInt16, U16, Always),
    TWO_WAY(bidSize, KVATP2WayOrder::BID_SIZE, Decimal, Double, Always),
    TWO_WAY(askSize, KVATP2WayOrder::ASK_SIZE, Decimal, Double, Always),
    TWO_WAY(maxSpread, KVATP2WayOrder::MAX_SPREAD, Decimal, Double, Always),
    TWO_WAY(requestId, KVATP2WayOrder::REQUEST_ID, UInt32, U32, WhenSet),
    TWO_WAY(orderId, KVATP2WayOrder::ID, UInt32, U32, WhenSet),
    TWO_WAY(bidId, KVATP2WayOrder::BID_ID, UInt32, U32, WhenSet),
    TWO_WAY(askId, KVATP2WayOrder::ASK_ID, UInt32, U32, WhenSet),
    TWO_WAY(priceImprovement, KVATP2WayOrder::PI_INCREMENTS, UInt32, U32, WhenSet),
    TWO_WAY(attributes, KVATP2WayOrder::TWO_WAY_ORDER_ATTRIBUTES, UInt32, U32, WhenSet),
    TWO_WAY(tradingSystemId, KVATP2WayOrder::TS_ID, UInt32, U32, Never),
};

#undef TWO_WAY

const KVATPMemberTable kTable = KVATPTableOf(kRows);

}  // namespace

KVATP2WayOrder::InvalidOrder::InvalidOrder() : KVATUXmsg("No instrument name specified", true) {}

KVATP2WayOrder::KVATP2WayOrder() : m_order() {}

KVATP2WayOrder::KVATP2WayOrder(const KVATI_2WAY_ORDER_DESC& order) : m_order(order)
{
    // The check comes before setName because null marks an unset name, while an empty text is a
    // valid one.
    if (order.instrument == nullptr)
        throw InvalidOrder();
    // Until this call m_order.instrument is still the caller's pointer, copied along with the
    // struct; setName replaces it with the order's own text.
    setName(order.instrument);
}

KVATP2WayOrder::KVATP2WayOrder(const KVATP2WayOrder& other) : m_name(other.m_name), m_order(other.m_order)
{
    // The member-wise copy left the pointer on the other order's text, which would dangle once
    // that order is gone. A null pointer stays null, so an unset name is not turned into an empty
    // one.
    if (m_order.instrument != nullptr)
        m_order.instrument = m_name.c_str();
}

KVATP2WayOrder& KVATP2WayOrder::operator=(const KVATP2WayOrder& other)
{
    if (this != &other) {
        // The name is assigned before the pointer is taken, since assigning a string can move its
        // storage.
        m_name = other.m_name;
        m_order = other.m_order;
        if (m_order.instrument != nullptr)
            m_order.instrument = m_name.c_str();
    }
    return *this;
}

KVATP2WayOrder::~KVATP2WayOrder() = default;

void KVATP2WayOrder::setName(const char* name)
{
    m_name = name;
    // Taken again after each assignment, because the earlier pointer may no longer be valid.
    m_order.instrument = m_name.c_str();
}

KVATUString KVATP2WayOrder::describe() const
{
    KVATUString text;
    // An instrument "ABC" with a spread of 0.25 gives "ABC [0.25:", then the name of the preferred
    // side and "]".
    OMBXFormatString(text, "%s [%.22g:%s]", m_name.c_str(), m_order.priceSpread,
                     KVATPNameMap::PreferredSideToString(m_order.preferredSide));
    return text;
}

void KVATP2WayOrder::serialise(KVATUByteStream& s) const { KVATPPackMembers(s, &m_order, kTable); }

bool KVATP2WayOrder::decode(const KVATPField& f)
{
    switch (f.Id()) {
    case INSTNAME: {
        const char* name = KVATPReadText(f);
        if (name != nullptr) {
            setName(name);
        } else {
            // Both are reset together, so the pointer never refers to the text of an earlier name.
            m_name.clear();
            m_order.instrument = nullptr;
        }
        return true;
    }
    // Caught ahead of the table so that the value is stored and the answer is still false.
    case TS_ID: m_order.tradingSystemId = KVATPReadNumber(f); return false;
    default: return KVATPDecodeMember(f, &m_order, kTable);
    }
}

void KVATP2WayOrder::clear()
{
    m_name.clear();
    m_order = KVATI_2WAY_ORDER_DESC();
}
