#pragma once
// KVATP2WayOrderMessage (type 59, "2-Way Order"): one two-way order with a
// command, from a user to a trading system (create, modify, delete) and, with
// a command status, the trading system's answers and notifications.
//
// A received message decodes on its first getter or Describe into an order
// that owns its name; the order's trading system is the message's TS_ID.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/two_way_order.h"

#include <cstdint>

class OMBX_EXPORT KVATP2WayOrderMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 59;

    // A new empty message for decoding; another type than 59 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // A request: the route list with `ts`, SESSIONID, TS_ID, ROUTE_TYPE 1,
    // CMD, then the order's fields. A null session id throws KVATUException
    // 20006; a NaN in an always-written decimal 10019.
    KVATP2WayOrderMessage(unsigned int command, const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId,
                          const KVATP2WayOrder& order);
    // An answer: the same with ROUTE_TYPE 2 and DESTINATION 2, CMD, CMDSTATUS
    // (and STATUSTEXT when the text is not empty), then the order's fields.
    KVATP2WayOrderMessage(unsigned int command, const KVATPStatusInfo& status, const char* sessionId,
                          const KVATPTSSessionId& ts, unsigned int tsId, const KVATP2WayOrder& order);
    ~KVATP2WayOrderMessage() override;

    // The pointers are never null (an empty status and order for an empty
    // body).
    unsigned int GetCmd() override;
    const KVATPStatusInfo* GetStatus();
    const KVATP2WayOrder* GetOrder();

    // CMD; any other field is offered to the order, then to the status, then
    // to the routable base (so TS_ID reaches both the order and the base).
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1: the command's name (user commands for route type 1, system commands
    // for 2, "Unexpected route type" otherwise), then, when the body held any
    // field, a blank and the order's describe(); 2: the name as at level 1
    // (none for another route type), " Session " and the session id or
    // "unknown"; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: command 0, empty status and order.
    KVATP2WayOrderMessage();

private:
    // CMD, the status fields when a status is given, then the order's fields.
    void PackBody(unsigned int command, const KVATPStatusInfo* status, const KVATP2WayOrder& order);

    uint32_t m_cmd = 0;
    KVATPStatusInfo m_status;
    KVATP2WayOrder m_order;
    bool m_hasOrder = false;  // the pass met a field
};
