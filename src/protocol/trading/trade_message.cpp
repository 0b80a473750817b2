/*
 * Builds and reads a trade command that carries either one order as flat fields or a group as a
 * single nested field. The sending constructors let the routable base write the routing fields,
 * then append the command, a status for answers only, and the order or group. On receipt a getter
 * triggers one decoding pass: DecodeFieldData sorts the fields into the members, and a closing
 * step stamps the trading system id on the orders. FreeFieldData empties those members again.
 */
#include "protocol/trading/trade_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/name_map.h"
#include "protocol/core/nested_fields.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "utilities/wire/byte_stream.h"

#include <new>

namespace {

// The fields the routable base reads. They go there first, so that an order
// whose information takes any nested field cannot swallow the route list.
bool IsRoutingField(unsigned short id)
{
    // TS_ID counts as a routing field here although DecodeFieldData also notes it for the orders.
    switch (id) {
    case KVATPRoutableMessage::TS_SESSION_LIST:
    case KVATPRoutableMessage::SESSIONID:
    case KVATPRoutableMessage::TS_ID:
    case KVATPRoutableMessage::ROUTE_TYPE:
    case KVATPRoutableMessage::DESTINATION: return true;
    default: return false;
    }
}

// The group goes into a stream of its own first, because the outer field wraps bytes that are
// already complete.
void PackGroup(KVATUByteStream& s, const KVATPOrderGroupDescInfo& group)
{
    KVATUByteStream orders;
    group.pack(orders, KVATPTradeMessage::PACKED_AS_COMMAND);
    KVATPField(KVATPOrderGroupDescInfo::ORDER_GROUP, orders, KVATUField::NotCompressed) >> s;
}

}  // namespace

KVATUMessage* KVATPTradeMessage::CreateInstance(unsigned short type)
{
    // The type check comes before the allocation, so a wrong type creates nothing. A failed
    // allocation gives null instead of an exception, and the caller has to test for it.
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPTradeMessage();
}

KVATPTradeMessage::KVATPTradeMessage() { SetType(MESSAGE_TYPE); }

KVATPTradeMessage::KVATPTradeMessage(unsigned int command, unsigned int tsId, const KVATPStatusInfo& status,
                                     const KVATPOrderDescInfo& order, Destination destination)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    PackCommand(command);
    status.pack(GetByteStream());
    order.pack(GetByteStream(), PACKED_AS_COMMAND);
}

KVATPTradeMessage::KVATPTradeMessage(unsigned int command, unsigned int tsId, const KVATPStatusInfo& status,
                                     const KVATPOrderGroupDescInfo& group, Destination destination)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    PackCommand(command);
    status.pack(GetByteStream());
    PackGroup(GetByteStream(), group);
}

KVATPTradeMessage::KVATPTradeMessage(unsigned int command, unsigned int tsId, const char* sessionId,
                                     const KVATPTSSessionId& ts, const KVATPOrderDescInfo& order)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackCommand(command);
    order.pack(GetByteStream(), PACKED_AS_COMMAND);
}

KVATPTradeMessage::KVATPTradeMessage(unsigned int command, unsigned int tsId, const char* sessionId,
                                     const KVATPTSSessionId& ts, const KVATPOrderGroupDescInfo& group)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackCommand(command);
    PackGroup(GetByteStream(), group);
}

KVATPTradeMessage::~KVATPTradeMessage() = default;

// First step of all four sending constructors, which puts CMD ahead of the status and the orders.
void KVATPTradeMessage::PackCommand(unsigned int command)
{
    EndOfData();
    KVATPField::UInt32(CMD, command) >> GetByteStream();
}

unsigned int KVATPTradeMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

const KVATPStatusInfo& KVATPTradeMessage::GetCmdStatus()
{
    EnsureFieldData();
    return m_status;
}

const KVATPOrderDescInfo& KVATPTradeMessage::GetOrder()
{
    EnsureFieldData();
    return m_order;
}

const KVATPOrderGroupDescInfo& KVATPTradeMessage::GetOrderGroup()
{
    EnsureFieldData();
    return m_group;
}

void KVATPTradeMessage::GetFieldData()
{
    // Stamping waits for the end of the pass because TS_ID may stand after the orders in the body.
    // With TS_ID 7 and a group of three, the orders at 0, 1 and 2 all get 7; without a TS_ID they
    // get 0.
    DecodeEachField([this](KVATPField& f) { DecodeFieldData(f); },
                    [this] {
                        // The single order is stamped without asking whether the message held one,
                        // so it carries the id beside a group too.
                        m_order.tradingSystemId(m_decodedTsId);
                        for (unsigned int i = 0; i < m_group.numOrders(); ++i)
                            m_group.orderAt(i)->tradingSystemId(m_decodedTsId);
                    });
}

bool KVATPTradeMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case KVATPOrderGroupDescInfo::ORDER:
        // Only a nested list holds an order; each of its fields goes to it.
        return KVATPForEachListField(f, m_kept, [this](const KVATPField& g) { m_order.decode(g); });
    case KVATPOrderGroupDescInfo::ORDER_GROUP: return m_group.decode(f);
    case CMD: m_cmd = KVATPReadNumber(f); return true;
    // This case breaks instead of returning, so that the field still reaches the routable base
    // below.
    case TS_ID: m_decodedTsId = KVATPNumberOfField(f); break;
    default: break;
    }
    if (IsRoutingField(f.Id()))
        return KVATPRoutableMessage::DecodeFieldData(f);
    // The chain stops at the first taker, so the status sees only what the order refuses.
    return m_order.decode(f) || m_status.decode(f) || KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATPTradeMessage::FreeFieldData()
{
    // The orders are emptied before m_kept, since their texts can point into its bytes. The noted
    // TS_ID must go too, or a following body without one would stamp its orders with the old id.
    m_cmd = 0;
    m_status.clear();
    m_order.clear();
    m_group.clear();
    m_decodedTsId = 0;
    m_kept.clear();
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATPTradeMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text = KVATPRoutableMessage::Describe(level);
    // The members are read only for levels 1 and 2; any other level ends with the base's text
    // alone.
    if (level != Level1 && level != Level2)
        return text;
    const RouteType rt = GetRouteType();
    if (rt != TS_POST && rt != TS_NOTIFY) {
        text += " [Unexpected route type]";
        return text;
    }
    text += " ";
    text += KVATPNameMap::SystemCommandToString(m_cmd);
    if (level == Level2) {
        text += " ";
        text += m_status.asString();
    }
    return text;
}
