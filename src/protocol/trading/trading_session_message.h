#pragma once
// KVATPTradingSessionMessage (type 39, "Trading Session"): a trading system
// tells its users the state of its trading session (business dates, session
// start and end, open or closed), with a command and a command status. The
// library reads it; the constructor serves the components that send it.
//
// A received message decodes on its first getter or Describe. A message is
// used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/trading-data/trading_session_info.h"

#include <cstdint>

class OMBX_EXPORT KVATPTradingSessionMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 39;

    // A new empty message for decoding; another type than 39 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2, DESTINATION, CMD, the info's eight fields, then
    // CMDSTATUS and STATUSTEXT (when the text is not empty).
    KVATPTradingSessionMessage(unsigned int command, const KVATPTradingSessionInfo& info, unsigned int tsId,
                               const KVATPStatusInfo& status, Destination destination);
    ~KVATPTradingSessionMessage() override;

    unsigned int GetCmd() override;
    const KVATPStatusInfo& GetCmdStatus();
    // The info, its trading system set to the message's TS_ID.
    const KVATPTradingSessionInfo& GetCmdData();

    // CMD; any other field is offered to the info, then to the status, then
    // to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1: the command's name; 2: the name, the status and the info's lines;
    // other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: all values 0, the status empty.
    KVATPTradingSessionMessage();

private:
    uint32_t m_cmd = 0;
    KVATPStatusInfo m_status;
    KVATPTradingSessionInfo m_info;
};
