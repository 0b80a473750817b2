#pragma once
// KVATPPostQuoteMessage (type 22, "Post Quote"): a user's direct-dealing quote
// on a request for quote (submit, cancel, modify: commands 21 to 23), or the
// user's acceptance or rejection of a quote received (24, 25). What it shares
// with the post RFQ (routing, decoding, the order information) is
// KVATPDDPostMessage's.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading/direct_dealing_post_message.h"

#include <cstdint>

// The decoded quote and its order information, defined in the source; marked
// for export so that the shared body's instantiation for it is exported too.
struct OMBX_EXPORT KVATPPostQuoteDecoded;
extern template class KVATPDDPostMessage<KVATPPostQuoteDecoded>;

class OMBX_EXPORT KVATPPostQuoteMessage : public KVATPDDPostMessage<KVATPPostQuoteDecoded> {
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

    // The quote, its order information filled in (a struct the message owns,
    // the same one on every call); null when no field was decoded.
    KVATI_DD_QUOTE_DESC* GetQuote();

    // CMD, the quote's members and its order information; the rest goes to
    // the routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    // 1 the command's text; 2 a summary of the quote (the level-1 text for
    // an action outside 11 to 18); other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 22, no body yet).
    KVATPPostQuoteMessage();

private:
    KVATPPostQuoteDecoded* Blocks();
};
