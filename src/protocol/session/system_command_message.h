#pragma once
// Two routable messages that carry a command and, in replies, its status:
//   KVATPSystemCommandMessage (type 49, "System Command"): a system-level
//     command addressed to a trading system, and its reply;
//   KVATPSetSessionMessage (type 50, "Set Session"): moves a user's session
//     to a new session id and gateway address, and its reply. The reply
//     travels as a system command (type 49, route type 1), so a receiver
//     reads it with KVATPSystemCommandMessage.
//
// Received messages decode on the first getter; enciphered texts are
// deciphered into copies the message keeps, so every text pointer stays
// valid while the message lives and no field is appended. A message is used
// by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"

class OMBX_EXPORT KVATPSystemCommandMessage : public KVATPTSRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 49;

    // A new empty message for decoding (null when memory runs out); another
    // type than 49 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): the route list with `ts`, SESSIONID, TS_ID,
    // ROUTE_TYPE, USERNAME when given, then CMD. A null session id throws
    // KVATUException 20006.
    KVATPSystemCommandMessage(unsigned int command, const char* sessionId, const KVATPTSSessionId& ts,
                              unsigned int tradingSystem, const char* userName);
    // The reply (route type 2): the same routing and DESTINATION 2, then CMD,
    // CMDSTATUS and STATUSTEXT when the status text is not empty.
    KVATPSystemCommandMessage(unsigned int command, const KVATPStatusInfo& status, const char* sessionId,
                              const KVATPTSSessionId& ts, unsigned int tradingSystem, const char* userName);
    // A reply addressed by trading system alone: TS_ID, ROUTE_TYPE 2,
    // DESTINATION 1, then CMD and the status fields.
    KVATPSystemCommandMessage(unsigned int command, const KVATPStatusInfo& status, unsigned int tradingSystem);
    ~KVATPSystemCommandMessage() override;

protected:
    // The decoding form (type 49, no body yet).
    KVATPSystemCommandMessage();
};

class OMBX_EXPORT KVATPSetSessionMessage : public KVATPTSRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 50;

    // A new empty message for decoding (null when memory runs out); another
    // type than 50 throws KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1, type 50): the routing of a system command
    // request, CMD, then NEW_SESSIONID and GATEWAY_IP_ADDRESS when given. A
    // null session id throws KVATUException 20006.
    KVATPSetSessionMessage(unsigned int command, const char* newSessionId, const char* sessionId,
                           const KVATPTSSessionId& ts, unsigned int tradingSystem, const char* userName,
                           const char* gatewayIpAddress);
    // The reply: the same with the status fields after the addresses, sent
    // as type 49 (a system command), route type 1.
    KVATPSetSessionMessage(unsigned int command, const KVATPStatusInfo& status, const char* newSessionId,
                           const char* sessionId, const KVATPTSSessionId& ts, unsigned int tradingSystem,
                           const char* userName, const char* gatewayIpAddress);
    ~KVATPSetSessionMessage() override;

    // Decodes first when needed; null when absent.
    const char* GetNewSessionId();

    // NEW_SESSIONID and GATEWAY_IP_ADDRESS; then the command, status and
    // routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // Levels 1 and 2 of a request: the command's name, the new session id and
    // the gateway address ("Not Specified" for an absent one); otherwise as a
    // system command.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 50, no body yet).
    KVATPSetSessionMessage();

private:
    void PackAddresses(const char* newSessionId, const char* gatewayIpAddress);

    const char* m_newSessionId = nullptr;
    const char* m_gatewayIpAddress = nullptr;
};
