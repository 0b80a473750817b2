#pragma once
// KVATPCreditStatusMessage (type 64, "Credit Status"): a trading system
// tells a user its credit figures (initial, current, low) for one kind of
// credit. The figures travel as one FX_CREDIT_STATUS list, which is read only
// for credit type 1 and only when CREDIT_TYPE comes before it, as the
// constructor writes them. The library reads the message; the constructor
// serves the components that send it.
//
// A received message decodes on its first getter or Describe. A message is
// used by one thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/credit_info.h"

#include <cstdint>

class OMBX_EXPORT KVATPCreditStatusMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 64;
    // The credit type whose figures the message carries.
    static constexpr uint16_t FX_CREDIT = 1;

    // A new empty message for decoding; another type than 64 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The route list with `ts`, SESSIONID, TS_ID, ROUTE_TYPE 2, DESTINATION 2,
    // CMD, CREDIT_TYPE, then FX_CREDIT_STATUS whatever the credit type. A null
    // session id throws KVATUException 20006; a NaN figure 10019.
    KVATPCreditStatusMessage(unsigned int command, uint16_t creditType, const KVATPCreditInfo& credit,
                             const char* sessionId, const KVATPTSSessionId& ts, unsigned int tsId);
    ~KVATPCreditStatusMessage() override;

    unsigned int GetCmd() override;
    uint16_t GetCreditType();
    // All 0 unless credit type 1 came before the figures.
    const KVATPCreditInfo& GetCreditInfo();

    // CREDIT_TYPE (the low 16 bits of a 16- or 32-bit number, 0 for another
    // type), FX_CREDIT_STATUS (after credit type 1 only), CMD; any other
    // field goes to the routable base.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 and 2: the command's name; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form: all values 0.
    KVATPCreditStatusMessage();

private:
    uint32_t m_cmd = 0;
    uint16_t m_creditType = 0;
    KVATPCreditInfo m_credit;
};
