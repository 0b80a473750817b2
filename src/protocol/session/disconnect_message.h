#pragma once
// KVATPDisconnectMessage (type 6, "Disconnect"): the request that
// disconnects one user from one trading system. It names the user's session,
// the trading-session id of the connection, the trading system and its
// preferences, and optionally a reason, the user name and disconnect flags.
// The session manager answers with a connect reply.
//
// A received message decodes on the first getter; decoded texts point into
// the message's data and stay valid while the message lives and no field is
// appended. A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>

class OMBX_EXPORT KVATPDisconnectMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 6;

    // How some of its fields travel: STATUSTEXT: String, the reason.

    // A new empty message for decoding. Another type than 6 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_SESSIONID and EXT_TS_SESSIONID (each when its word is not 0),
    // SESSIONID, TS_ID, TS_PREF (when not 0), STATUSTEXT (when the reason is
    // given), USERNAME (when given). A null session id throws KVATUException
    // 20006 "Bad parameters for disconnect message" and packs nothing.
    KVATPDisconnectMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                           unsigned int tsPref, const char* reason);
    KVATPDisconnectMessage(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId,
                           unsigned int tsPref, const char* reason, const char* username);
    ~KVATPDisconnectMessage() override;

    // The flags field; nothing when the flags are 0.
    void SetDisconnectFlags(unsigned int flags);

    // Texts are null when absent.
    const char* GetSessionId() const;
    const KVATPTSSessionId& GetTradingSessionId() const;
    unsigned int GetTradingSystemId() const;
    unsigned int GetTradingPref() const;
    const char* GetReason() const;
    const char* GetUsername() const;
    unsigned int GetDisconnectFlags() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 "Disconnect Request"; 2 "Disconnect <session> from Trading System
    // <id>"; 3 "<session> TS:<id>"; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 6, no body yet).
    KVATPDisconnectMessage();

private:
    void Populate(const char* sessionId, const KVATPTSSessionId& tsSessionId, unsigned int tsId, unsigned int tsPref,
                  const char* reason, const char* username);

    const char* m_sessionId = nullptr;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_tsId = 0;
    uint32_t m_tsPref = 0;
    const char* m_reason = nullptr;
    const char* m_username = nullptr;
    uint32_t m_disconnectFlags = 0;
};
