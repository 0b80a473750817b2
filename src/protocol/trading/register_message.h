#pragma once
// The registration messages of trading systems and of traders behind a
// broker:
//
// KVATPRegisterMessage (type 9, "Register"): a trading system's registration,
// its id and its source. A named message, not routable; nothing in the
// library builds one.
//
// KVATPRegisterBrokerMessage (type 42, "Register Broker"): registers (and
// unregisters) a trader's connection that runs through a broker's
// connection. The request carries the trader's user information, the
// broker's user name and full name and the broker application's
// identification; the reply form carries a status and the trader.
//
// A received message decodes on its first getter or Describe. Texts that the
// getters answer as pointers point into the message's field data and stay
// valid while the message lives and no field is appended; the broker's full
// name is a copy.
//
// The broker's full name travels enciphered under the field key; that hides
// it from a casual look at the bytes and protects nothing.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/session/ident_info.h"
#include "protocol/session/user_records.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPRegisterMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 9;

    // A new empty message for decoding. Another type than 9 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, then TS_SOURCE when the source is given.
    KVATPRegisterMessage(unsigned int tradingSystem, const char* source);
    ~KVATPRegisterMessage() override;

    unsigned int GetTradingSystem() const;
    // Null when absent.
    const char* GetSource() const;

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the source; 2 "Trading System <id> Source <source>"; 3 an empty text;
    // other levels the registered name. A missing source shows as "Not
    // Specified".
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 9, no body yet).
    KVATPRegisterMessage();

private:
    uint32_t m_tradingSystem = 0;
    const char* m_source = nullptr;
};

class OMBX_EXPORT KVATPRegisterBrokerMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 42;

    // How some of its fields travel: BROKER_FULLNAME: Buffer, enciphered.

    // A new empty message for decoding; another type than 42 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The request (route type 1): the route, SESSIONID, TS_ID, ROUTE_TYPE,
    // CMD, the trader's USER_INFO, BROKERID (when given), BROKER_FULLNAME
    // (when given: the name and its terminating zero, enciphered) and the
    // broker application's identification fields. A null session id throws
    // KVATUException 20006; a full name too long for a field throws 10004.
    KVATPRegisterBrokerMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& tsSessionId,
                               unsigned int tradingSystem, const KVATPUserInfo& trader, const char* brokerUsername,
                               const char* brokerFullName, const KVATPIdentInfo& brokerIdent);
    // The reply (route type 2): the route, SESSIONID, TS_ID, ROUTE_TYPE,
    // DESTINATION 2 twice, CMD, the status and the trader's USER_INFO.
    KVATPRegisterBrokerMessage(unsigned int cmd, const char* sessionId, const KVATPTSSessionId& tsSessionId,
                               unsigned int tradingSystem, const KVATPStatusInfo& status, const KVATPUserInfo& trader);
    ~KVATPRegisterBrokerMessage() override;

    unsigned int GetCmd() override;
    const KVATPStatusInfo& GetCmdStatus();
    const KVATPUserInfo& GetTraderInfo();
    const KVATPIdentInfo& GetIdent();
    // Null when absent.
    const char* GetBrokerUsername();
    // "" when absent.
    const char* GetBrokerFullName();

    // BROKERID, BROKER_FULLNAME (a Buffer's bytes up to their first zero, or
    // a String's text) and CMD; any other field is offered to the trader, the
    // identification, the status and the routing fields, in that order.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // Levels 1 and 2: "<user command> Broker [<broker>] Trader [<trader>]"
    // for route type 1, else "<system command> Trader [<trader>]"; other
    // levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 42, no body yet).
    KVATPRegisterBrokerMessage();

private:
    uint32_t m_cmd = 0;
    KVATPStatusInfo m_status;
    KVATPUserInfo m_trader;
    KVATUString m_brokerFullName;
    KVATPIdentInfo m_brokerIdent;
    const char* m_brokerUsername = nullptr;
};
