/*
 * Carries one two-way order with a command, as a request without a status or as an answer with
 * one. Both sending constructors share PackBody and differ in the route type and the status
 * pointer. On receipt the fields are offered to the order, the status and the routable base in
 * turn, and the getters hand out pointers to the members.
 */
#include "protocol/trading/two_way_order_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/protocol_field.h"
#include "protocol/core/typed_field_reads.h"
#include "protocol/trading/command_description.h"
#include "utilities/wire/byte_stream.h"

#include <new>

KVATUMessage* KVATP2WayOrderMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATP2WayOrderMessage();
}

KVATP2WayOrderMessage::KVATP2WayOrderMessage() { SetType(MESSAGE_TYPE); }

KVATP2WayOrderMessage::KVATP2WayOrderMessage(unsigned int command, const char* sessionId, const KVATPTSSessionId& ts,
                                             unsigned int tsId, const KVATP2WayOrder& order)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackBody(command, nullptr, order);
}

KVATP2WayOrderMessage::KVATP2WayOrderMessage(unsigned int command, const KVATPStatusInfo& status, const char* sessionId,
                                             const KVATPTSSessionId& ts, unsigned int tsId, const KVATP2WayOrder& order)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_NOTIFY, MESSAGE_TYPE, nullptr)
{
    PackBody(command, &status, order);
}

void KVATP2WayOrderMessage::PackBody(unsigned int command, const KVATPStatusInfo* status, const KVATP2WayOrder& order)
{
    EndOfData();
    KVATUByteStream& s = GetByteStream();
    KVATPField::UInt32(CMD, command) >> s;
    // A null status marks a request, and then no status field is written at all.
    if (status != nullptr)
        status->pack(s);
    order.serialise(s);
}

KVATP2WayOrderMessage::~KVATP2WayOrderMessage() = default;

unsigned int KVATP2WayOrderMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

// The pointer is to a member, so it does not tell whether a status arrived, and a later
// FreeFieldData empties what it shows.
const KVATPStatusInfo* KVATP2WayOrderMessage::GetStatus()
{
    EnsureFieldData();
    return &m_status;
}

const KVATP2WayOrder* KVATP2WayOrderMessage::GetOrder()
{
    EnsureFieldData();
    return &m_order;
}

bool KVATP2WayOrderMessage::DecodeFieldData(KVATPField& f)
{
    // Set before the field is sorted, so even a body with nothing but a routing field counts as
    // having an order for Describe.
    m_hasOrder = true;
    if (f.Id() == CMD) {
        m_cmd = KVATPReadNumber(f);
        return true;
    }
    // A field reaches the base only if the order and the status both return false for it, even
    // when one of them has used its value.
    return m_order.decode(f) || m_status.decode(f) || KVATPRoutableMessage::DecodeFieldData(f);
}

void KVATP2WayOrderMessage::FreeFieldData()
{
    m_cmd = 0;
    m_status.clear();
    m_order.clear();
    m_hasOrder = false;
    KVATPRoutableMessage::FreeFieldData();
}

KVATUString KVATP2WayOrderMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level != Level1 && level != Level2)
        return KVATPRoutableMessage::Describe(level);
    KVATUString text = KVATPDescribeCommand(*this, level, m_cmd);
    // Only level 1 adds the order, so level 2 is not simply a longer form of level 1.
    if (level == Level1 && m_hasOrder) {
        text += " ";
        text += m_order.describe();
    }
    return text;
}
