#pragma once
// KVATPPostRFQMessage (type 20, "Post RFQ"): a user's direct-dealing request
// for quote (submit, cancel, modify: commands 18 to 20); the command is not
// checked. What it shares with the post quote (routing, decoding, the order
// information) is KVATPDDPostMessage's; its decoded blocks hold the
// request's counterparty ids besides.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading/direct_dealing_post_message.h"

#include <cstdint>

// The decoded request, its counterparties and its order information, defined
// in the source; marked for export so that the shared body's instantiation for
// it is exported too.
struct OMBX_EXPORT KVATPPostRFQDecoded;
extern template class KVATPDDPostMessage<KVATPPostRFQDecoded>;

class OMBX_EXPORT KVATPPostRFQMessage : public KVATPDDPostMessage<KVATPPostRFQDecoded> {
public:
    static constexpr unsigned short MESSAGE_TYPE = 20;

    // A new empty message for decoding; another type than 20 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // The routing fields (route type 1), then CMD, ID, REQUEST_ID, INSTNAME,
    // SIZE, MIN_SIZE, ACTION_TYPE, ASK_PRICE, BID_PRICE, ASK_RESERVE_PRICE,
    // BID_RESERVE_PRICE, MIN_PRICES, TIMELIMIT, TRADE_PREF and WEXA_SPREAD,
    // every one even when 0; QUERYINSTCLASS when set; one LE_ID per
    // counterparty (none for a null array); USERNAME, REQUESTOR_NAME and
    // ORIGINATOR_NAME (the two only with preference
    // DD_WITH_REQUESTOR_AND_ORIGINATOR) and ALLOCATION_INFO when set; the
    // order information (types 8 and 11 with their struct). A missing request
    // or instrument throws KVATUException 20006 "Bad parameters for post RFQ
    // post message"; an always-written decimal that is NaN throws 10019.
    KVATPPostRFQMessage(unsigned int command, const KVATI_DD_REQUEST_DESC* request, const char* sessionId,
                        const KVATPTSSessionId& tsSessionId, unsigned int tsId);
    ~KVATPPostRFQMessage() override;

    // The request, its counterparties and order information filled in (a
    // struct the message owns, the same one on every call); null when no
    // field was decoded.
    KVATI_DD_REQUEST_DESC* GetRFQ();

    // CMD, the request's members, one counterparty per LE_ID that reads as a
    // number and the order information; the rest goes to the routing fields.
    bool DecodeFieldData(KVATPField& f) override;
    // 1 the command's text; 2 a summary of the request (the level-1 text for
    // an action outside 11 to 18); other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 20, no body yet).
    KVATPPostRFQMessage();

private:
    KVATPPostRFQDecoded* Blocks();
};
