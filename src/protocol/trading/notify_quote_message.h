#pragma once
// KVATPNotifyQuoteMessage (type 23, "Notify Quote"): a trading system tells a
// user what happened to a direct-dealing quote, the user's own (its submit,
// cancel, modify, accept or reject answered) or one that another user made on
// the user's request. It carries the quote, a command status, the quote's
// owner and the owner's names (enciphered under the field key, without the
// enciphered flag). Route type 2, from the trading system.
//
// A received (or built) message decodes on its first getter or Describe; the
// quote the getter returns points into the message's field data and into
// texts and blocks the message owns, and stays valid while the message lives
// and no field is appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>
#include <memory>

class KVATPRepoDesc;
class KVATPTSwapDescInfo;

class OMBX_EXPORT KVATPNotifyQuoteMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 23;

    // A new empty message for decoding; another type than 23 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2 and DESTINATION, then CMD, ID, INSTNAME, SIZE,
    // TRADE_PREF, CMDSTATUS, STATUSTEXT (when not null), USERNAME,
    // REQUESTOR_NAME, ORIGINATOR_NAME, CREATION_TIME and ALLOCATION_INFO when
    // set, the order information (types 8 and 11 with their struct); then for
    // the quote commands (87 to 93, 95, 96, 122 to 124) the quote fields and
    // the enciphered names that are set, for the response commands (97 to 102,
    // 159) the response fields with INSTRUMENT_CLASSIFICATION. A missing
    // quote or status throws KVATUException 20006 "Bad parameters for notify
    // Qoute message", a quote without instrument 20006 "Bad parameter for
    // quote notify message", another command 20006 "Unknown command for notify
    // quote message" once the common fields are written; an always-written
    // decimal that is NaN throws 10019.
    KVATPNotifyQuoteMessage(unsigned int command, const KVATI_DD_QUOTE_DESC* quote, unsigned int tsId,
                            const KVATI_CMD_STATUS_DESC* status, Destination destination);
    ~KVATPNotifyQuoteMessage() override;

    KVATPNotifyQuoteMessage(const KVATPNotifyQuoteMessage&) = delete;
    KVATPNotifyQuoteMessage& operator=(const KVATPNotifyQuoteMessage&) = delete;

    // Appends OWNER: the owner's id words in one nested list.
    void SetOwner(const KVATPTSSessionId& owner);

    // The quote with its owner's names (empty texts when none came) and its
    // order information filled in (a struct the message owns, the same one on
    // every call); null when no field was decoded. A quote without
    // INSTRUMENT_CLASSIFICATION has the classification 0xFFFF.
    KVATI_DD_QUOTE_DESC* GetQuote();
    unsigned int GetCmd() override;
    // Never null: code 0 and no text until a status is decoded.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    // The invalid id when none came.
    const KVATPTSSessionId& GetOwner();
    // The order information's wrapper for type 8 / type 11; null otherwise.
    KVATPTSwapDescInfo* getTSwapDescInfo();
    KVATPRepoDesc* getRepoDescInfo();

    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 the command's text; 2 a summary of the quote (the level-1 text for
    // an action outside 11 to 18); other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 23, no body yet).
    KVATPNotifyQuoteMessage();

private:
    struct Decoded;
    Decoded* Blocks();

    uint32_t m_cmd = 0;
    KVATI_CMD_STATUS_DESC m_status{};
    std::unique_ptr<Decoded> m_decodedBlocks;
};
