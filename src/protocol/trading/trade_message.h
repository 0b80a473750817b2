#pragma once
// KVATPTradeMessage (type 44, "Trade"): a post-trade request from a user to a
// trading system, holding one order or a group of orders (the legs of one
// trade), and the trading system's answer, which adds a command status.
// Orders always travel in the field selection of command 14 (trade
// confirmation), whatever the message's own command: flat in the message for
// one order, as one ORDER_GROUP of ORDER lists for a group.
//
// A received message decodes on its first getter or Describe: the order (flat
// or inside one ORDER list) and the group's orders, each stamped with the
// message's trading system. Their texts point into the message's body and
// stay valid while the message lives and no field is appended; every decoding
// pass starts anew, so decoding twice gives the same orders.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/order_desc_info.h"
#include "protocol/trading-data/order_group_desc_info.h"

#include <cstdint>

class OMBX_EXPORT KVATPTradeMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 44;
    // The system command whose field selection orders travel in.
    static constexpr unsigned int PACKED_AS_COMMAND = KVATPSystemCommand::TRADE_CONFIRMATION;

    // A new empty message for decoding; another type than 44 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // Answers: TS_ID, ROUTE_TYPE 2, DESTINATION, CMD, CMDSTATUS (and
    // STATUSTEXT when the text is not empty), then the order's fields flat,
    // or one ORDER_GROUP field of the group. The record is packed as it is,
    // never copied; a NaN in an always-written decimal throws 10019.
    KVATPTradeMessage(unsigned int command, unsigned int tsId, const KVATPStatusInfo& status,
                      const KVATPOrderDescInfo& order, Destination destination);
    KVATPTradeMessage(unsigned int command, unsigned int tsId, const KVATPStatusInfo& status,
                      const KVATPOrderGroupDescInfo& group, Destination destination);
    // Requests: the route list with `ts`, SESSIONID, TS_ID, ROUTE_TYPE 1, CMD,
    // then the order or the group as above; no status. A null session id
    // throws KVATUException 20006.
    KVATPTradeMessage(unsigned int command, unsigned int tsId, const char* sessionId, const KVATPTSSessionId& ts,
                      const KVATPOrderDescInfo& order);
    KVATPTradeMessage(unsigned int command, unsigned int tsId, const char* sessionId, const KVATPTSSessionId& ts,
                      const KVATPOrderGroupDescInfo& group);
    ~KVATPTradeMessage() override;

    unsigned int GetCmd() override;
    const KVATPStatusInfo& GetCmdStatus();
    // Empty when the message carries a group.
    const KVATPOrderDescInfo& GetOrder();
    // Empty when the message carries one order.
    const KVATPOrderGroupDescInfo& GetOrderGroup();

    void GetFieldData() override;
    // ORDER (a nested list: each inner field to the order), ORDER_GROUP and
    // CMD; the routing fields go to the routable base; any other field is
    // offered to the order, then to the status, then to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // The routable base's text, then at level 1 the command's name for route
    // types 1 and 2 (" [Unexpected route type]" for any other), at level 2
    // also the status.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: command 0, empty status, order and group.
    KVATPTradeMessage();

private:
    void PackCommand(unsigned int command);

    uint32_t m_cmd = 0;
    KVATPStatusInfo m_status;
    KVATPOrderDescInfo m_order;
    KVATPOrderGroupDescInfo m_group;
    // The TS_ID the pass met, stamped on every order when it ends.
    uint32_t m_decodedTsId = 0;
    KVATPKeptBytes m_kept;  // inflated and deciphered ORDER lists
};
