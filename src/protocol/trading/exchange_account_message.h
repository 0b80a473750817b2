#pragma once
// KVATPExchangeAccountMessage (type 54, "Exchange Account"): a user asks a
// trading system for the list of its exchange accounts (command 54, no
// account name) or for one account (command 55, with its name); the trading
// system answers with one or more messages of the same type, every one but
// the last marked with CONTINUED_FLAG (KVATPExchangeAccountList::
// getMessageList builds such a series).
//
// A received message decodes on its first getter or Describe; the account
// name points into the message's body and stays valid while the message lives
// and no field is appended; the account list owns copies of what it holds.
//
// A message is used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/exchange_account.h"

#include <cstdint>

class OMBX_EXPORT KVATPExchangeAccountMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 54;

    // A new empty message for decoding; another type than 54 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);
    // The byte length after which an account list is closed.
    static unsigned int GetMaxRecommendedSize() { return KVATP_EXCHANGE_ACCOUNT_LIST_LIMIT; }

    // A request: the route list with `ts`, SESSIONID, TS_ID, ROUTE_TYPE 1,
    // CMD, then EXCH_ACCOUNT_NAME when a name is given. A null session id
    // throws KVATUException 20006.
    KVATPExchangeAccountMessage(unsigned int command, const char* accountName, const char* sessionId,
                                const KVATPTSSessionId& ts, unsigned int tsId);
    // An answer: the same with ROUTE_TYPE 2 and DESTINATION 2, CMD,
    // EXCH_ACCOUNT_NAME when given, then CMDSTATUS and STATUSTEXT (when the
    // text is not empty).
    KVATPExchangeAccountMessage(unsigned int command, const char* accountName, const KVATPStatusInfo& status,
                                const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId);
    ~KVATPExchangeAccountMessage() override;

    void SetContinuedFlag();

    // True when no CONTINUED_FLAG was read.
    bool IsLastMessage();
    unsigned int GetCmd() override;
    // Null when the message names no account (or names it by a field that is
    // no String).
    const char* GetAccountName();
    // Never null; empty when the message carries none.
    const KVATPStatusInfo* GetStatus();
    // Every EXCH_ACCOUNT_LIST of the message, in order; never null.
    const KVATPExchangeAccountList* GetAccountList();

    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1: the command's name (user commands for route type 1, system commands
    // for 2, "Unexpected route type" otherwise); 2: the name as at level 1
    // (none for another route type), " Session " and the session id or
    // "unknown"; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: command 0, no name, empty status and list.
    KVATPExchangeAccountMessage();

private:
    // CMD, EXCH_ACCOUNT_NAME when a name is given, then the status fields
    // when a status is given.
    void PackBody(unsigned int command, const char* accountName, const KVATPStatusInfo* status);

    uint32_t m_cmd = 0;
    const char* m_accountName = nullptr;
    KVATPStatusInfo m_status;
    KVATPExchangeAccountList m_accounts;
    bool m_continued = false;
};
