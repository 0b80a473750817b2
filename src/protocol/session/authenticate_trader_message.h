#pragma once
// KVATPAuthenticateTraderMessage (type 51, "Authenticate Trader"): names one
// trader and the session on whose behalf the trader is to be authenticated.
// A user session that logs in with a trader list sends one per trader.
//
// Received messages decode on the first Describe. The decoded texts are the
// message's own copies (a field that arrived enciphered is deciphered into
// them), so they stay valid as long as the message lives. A message is used
// by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "utilities/text/string_value.h"

#include <string>

class OMBX_EXPORT KVATPAuthenticateTraderMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 51;

    // A new empty message for decoding. Another type than 51 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // USERNAME and SESSIONID; empty texts are sent as they are. A null
    // argument throws KVATUException 20006 and builds nothing.
    KVATPAuthenticateTraderMessage(const char* userName, const char* sessionId);
    ~KVATPAuthenticateTraderMessage() override;

    void GetFieldData() override;
    void FreeFieldData() override;

    // 2: "<name> [<user>] for session [<session>]"; 3: the session id; other
    // levels the registered name. Absent texts print as "Not Specified".
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 51, no body yet).
    KVATPAuthenticateTraderMessage();

private:
    KVATPAuthenticateTraderMessage(const KVATPAuthenticateTraderMessage&) = delete;
    KVATPAuthenticateTraderMessage& operator=(const KVATPAuthenticateTraderMessage&) = delete;

    // Null until decoded from a field; then point at the copies below.
    const char* m_userName = nullptr;
    const char* m_sessionId = nullptr;
    std::string m_userNameText;
    std::string m_sessionIdText;
};
