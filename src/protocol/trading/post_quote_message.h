#pragma once
// KVATPPostQuoteMessage (type 22, "Post Quote"): a user's direct-dealing quote
// on a request for quote (submit, cancel, modify: commands 21 to 23), or the
// user's acceptance or rejection of a quote received (24, 25). It is routed to
// the trading system (route type 1). The field order the constructor writes is
// the request's wire contract.
//
// A received (or built) message decodes on its first getter or Describe; the
// quote the getter returns points into the message's field data and into
// blocks the message owns, and stays valid while the message lives and no
// field is appended.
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

class OMBX_EXPORT KVATPPostQuoteMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 22;

    // A new empty message for decoding; another type than 22 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The routing fields (route type 1), CMD, ID, INSTNAME, SIZE, TRADE_PREF,
    // USERNAME, REQUESTOR_NAME and ORIGINATOR_NAME (the two only with
    // preference DD_WITH_REQUESTOR_AND_ORIGINATOR), ALLOCATION_INFO (the texts
    // when set), the order information (types 8 and 11 with their struct);
    // then for commands 21 to 23 the quote fields, for 24 and 25 the response
    // fields, every number even when 0. A missing quote or instrument throws
    // KVATUException 20006 "Bad parameters for post quote message"; a command
    // outside 21 to 25 throws 20006 "Unknown cmd for post quote message: [<n>]"
    // once the common fields are written; an always-written decimal that is
    // NaN throws 10019.
    KVATPPostQuoteMessage(unsigned int command, const KVATI_DD_QUOTE_DESC* quote, const char* sessionId,
                          const KVATPTSSessionId& tsSessionId, unsigned int tsId);
    ~KVATPPostQuoteMessage() override;

    KVATPPostQuoteMessage(const KVATPPostQuoteMessage&) = delete;
    KVATPPostQuoteMessage& operator=(const KVATPPostQuoteMessage&) = delete;

    // The quote, its order information filled in (a struct the message owns,
    // the same one on every call); null when no field was decoded.
    KVATI_DD_QUOTE_DESC* GetQuote();
    // The order information's wrapper for type 8 / type 11; null otherwise.
    KVATPTSwapDescInfo* getTSwapDescInfo();
    KVATPRepoDesc* getRepoDescInfo();
    unsigned int GetCmd() override;

    // CMD, the quote's members and its order information; the rest goes to
    // the routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 the command's text; 2 a summary of the quote (the level-1 text for
    // an action outside 11 to 18); other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 22, no body yet).
    KVATPPostQuoteMessage();

private:
    struct Decoded;
    Decoded* Blocks();

    uint32_t m_cmd = 0;
    std::unique_ptr<Decoded> m_decodedBlocks;
};
