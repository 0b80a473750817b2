#pragma once
// KVATPSystemReplyMessage (type 2, "System Reply"): the session manager's
// answer to the session-level requests of a user, and its channel for status
// notices. Built here so far: the command and status, and the trading systems
// that a login reply names (one TS_ID, TS_DESC, TS_SOURCE and FEATURE_SET
// group per trading system).
//
// A received message decodes on the first getter. A message is used by one
// thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/status_info.h"
#include "protocol/session/trading_system_details.h"
#include "utilities/containers/linked_list.h"

#include <cstdint>

class OMBX_EXPORT KVATPSystemReplyMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 2;
    static constexpr unsigned short CMD = 0xFF05;  // UInt32

    // A new empty message for decoding. Another type than 2 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // CMD, the status (CMDSTATUS always, STATUSTEXT when not empty), then
    // TS_ID with `tradingSystem` (always).
    KVATPSystemReplyMessage(unsigned int command, const KVATPStatusInfo& status, unsigned int tradingSystem);
    ~KVATPSystemReplyMessage() override;

    // TS_ID; TS_DESC when the description is not empty; TS_SOURCE always
    // (empty when the source is); then one FEATURE_SET field per feature with
    // information.
    void AddTradingSystem(const KVATPTradingSystemDetails& details);

    // Getters decode first when the body is not decoded.
    unsigned int GetCmd() override;
    const KVATPStatusInfo& GetStatusInfo() const;
    // One record per TS_ID, in body order; the TS_DESC, TS_SOURCE and
    // FEATURE_SET fields after a TS_ID fill its record (those before the
    // first TS_ID belong to no trading system and are ignored). The list
    // owns its records.
    KVTPtrSlist<KVATPTradingSystemDetails>& GetTradingSystems();
    unsigned int GetNumTradingSystems() const;

    void GetFieldData() override;
    void FreeFieldData() override;

protected:
    // The decoding form (type 2, no body yet).
    KVATPSystemReplyMessage();

private:
    uint32_t m_command = 0;
    KVATPStatusInfo m_status;
    KVTPtrSlist<KVATPTradingSystemDetails> m_tradingSystems;
};
