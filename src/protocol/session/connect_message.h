#pragma once
// KVATPConnectMessage (type 4, "Connect"): the request that connects one
// logged-in user to one trading system. It names the user's session, the
// trading system and the trading preferences, carries the password, the
// client's application identification, the difference between local time
// and GMT, and optional details (local connection id, API version id,
// managed user type, full user name, trade settings, user tag, gateway
// address). The answer is a connect reply.
//
// The password goes as a Buffer enciphered with the field key unless the
// caller asks for a plain String; the field key is obfuscation only, so the
// password is never printed (the field printers mask it, Describe leaves it
// out).
//
// A received message decodes on the first getter. Decoded texts point into
// the message's data, or into deciphered copies that the message keeps, and
// stay valid while the message lives and no field is appended. A message is
// used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/trade_settings.h"
#include "protocol/session/ident_info.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPConnectMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 4;

    // How some of its fields travel: PASSWORD: Buffer enciphered, or String;
    // FULL_USERNAME: Buffer enciphered, or String.

    // A new empty message for decoding. Another type than 4 records error
    // 20002 at level INFORMATION (not thrown) and the message is made all the
    // same; null only when memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The full request: the common fields (see PackCommonFields), the
    // identification's application part, GMT_LOCAL_TIME_DIFFERENCE again
    // (the same value) and USER_TAG when the tag is not null. A null session
    // id or password, or a password that does not fit a Buffer (65,535 bytes
    // or more), throws KVATUException 20006 "Bad parameters for connect message".
    KVATPConnectMessage(const char* sessionId, unsigned int tsId, unsigned int tsPref, const char* password,
                        const char* username, const KVATPIdentInfo& ident, const char* userTag, bool encipherPassword);
    // The short request: the common fields with the password as a plain String.
    KVATPConnectMessage(const char* sessionId, unsigned int tsId, unsigned int tsPref, const char* password,
                        const char* username);
    ~KVATPConnectMessage() override;

    // Each appends one field, in the order called; none checks for a field
    // already present.
    void SetAPIVersionId(unsigned int id);
    void SetLocalConnectionId(unsigned int id);
    void SetManagedUserType(unsigned int type);
    // FULL_USERNAME as an enciphered Buffer of the text and its zero byte;
    // nothing for null; 20006 for a text that does not fit a Buffer.
    void SetFullName(const char* fullName);
    // TRADE_SETTINGS; nothing when both rules are 0.
    void SetTradeSettings(const KVATPTradeSettings& settings);
    // GATEWAY_IP_ADDRESS; nothing for null.
    void PackGatewayIPAddress(const char* address);

    // Texts are null when absent.
    const char* GetSessionId() const;
    const char* GetUsername() const;
    const char* GetUserTag() const;
    // Empty when absent.
    const KVATUString& GetPassword() const;
    const KVATUString& GetFullName() const;
    unsigned int GetTradingSystemId() const;
    unsigned int GetTradingPref() const;
    unsigned int GetLocalConnectionId() const;
    unsigned int GetManagedUserType() const;
    // Seconds by which local time is ahead of GMT (a signed number held unsigned).
    unsigned int GetGMTDeltaTime() const;
    bool IsGMTDeltaSet() const;
    const KVATPIdentInfo& GetIdent() const;
    // The identification's API version number.
    unsigned int GetAPIVersionId() const;
    const KVATPTradeSettings& GetTradeSettings() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Connect Request"; 2 "Connect <user or session>[<full name>] to
    // Trading System <id>"; 3 "<session> TS:<id> "; any other level the
    // registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 4, no body yet).
    KVATPConnectMessage();

private:
    // SESSIONID, TS_ID, TS_PREF, PASSWORD (enciphered Buffer or String),
    // USERNAME when given, GMT_LOCAL_TIME_DIFFERENCE; answers the time difference sent.
    int32_t PackCommonFields(const char* sessionId, unsigned int tsId, unsigned int tsPref, const char* password,
                             const char* username, bool encipherPassword);
    void ResetDecoded();

    const char* m_sessionId = nullptr;
    uint32_t m_tsId = 0;
    uint32_t m_tsPref = 0;
    KVATUString m_password;
    const char* m_username = nullptr;
    uint32_t m_gmtDelta = 0;
    bool m_gmtDeltaSet = false;
    uint32_t m_localConnectionId = 0;
    KVATPIdentInfo m_ident;
    const char* m_userTag = nullptr;
    KVATUString m_fullName;
    uint32_t m_managedUserType = 0;
    KVATPTradeSettings m_tradeSettings;
};
