#pragma once
// KVATPRFQQuoteRankMessage (type 38, "RFQ Quote Rank"): a trading system's
// notification to the user who asked for quotes, ranking the quotes received
// for one RFQ. It carries a command, an optional status and the ranks of one
// or more RFQs, each as the instrument name, RFQ id, the two WEXA matched
// quote ids and the countdown time, then per quote its id and its sort, bid
// and ask ranks (all written even when 0).
//
// A received message decodes on its first getter or Describe. A quote rank
// whose quote id is 0 is dropped; the others are kept in the order their ID
// fields arrive. The status text points into the message's field data and
// stays valid while the message lives and no field is appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/trading-data/quote_rank.h"

#include <cstdint>
#include <memory>

class OMBX_EXPORT KVATPRFQQuoteRankMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 38;

    // How some of its fields travel: ID: UInt32, starts a quote rank.

    // A new empty message for decoding; another type than 38 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2, DESTINATION 2, CMD; with a status CMDSTATUS and,
    // when its text is set, STATUSTEXT.
    KVATPRFQQuoteRankMessage(unsigned int cmd, unsigned int tradingSystem, const KVATI_CMD_STATUS_DESC* status);
    ~KVATPRFQQuoteRankMessage() override;

    // Appends one RFQ's ranks in their wire form.
    void AddRFQQuoteRankInfo(const KVATPRFQQuoteRankInfo& info);

    unsigned int GetCmd() override;
    // Code 0 and a null text when the message carries no status. Throws
    // KVATUException 10003 when decoding could not make the status.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    // The ranks of every RFQ the message carries, in one record. Throws
    // KVATUException 10003 when decoding could not make the record.
    const KVATPRFQQuoteRankInfo& GetRFQQuoteRankInfo();

    // Makes the decoded records when they are missing (10003 when that
    // fails), then decodes every field from the start.
    void GetFieldData() override;
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // The routable base's text; for route type 2 at level 1 followed by the
    // command's name, at level 2 by the command's name, the status's name and
    // the status text, appended without separators.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 38, no body yet).
    KVATPRFQQuoteRankMessage();

private:
    void MakeRecords();
    // Appends the quote rank being read when its quote id is set.
    void KeepWorkingRank();

    uint32_t m_cmd = 0;
    std::unique_ptr<KVATI_CMD_STATUS_DESC> m_status;
    std::unique_ptr<KVATPRFQQuoteRankInfo> m_ranks;
    std::unique_ptr<KVATPQuoteRankInfo> m_working;
};
