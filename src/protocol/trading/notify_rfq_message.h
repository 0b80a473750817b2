#pragma once
// KVATPNotifyRFQMessage (type 21, "Notify RFQ"): a trading system tells a user
// what happened to a direct-dealing request for quote, the user's own or one
// addressed to the user. It carries the request with its counterparties, a
// command status, the request's owner and the owner's names (enciphered under
// the field key, without the enciphered flag) and, for direct-dealing system
// messages (command 125), a text notification. Route type 2, from the trading
// system.
//
// A received (or built) message decodes on its first getter or Describe; the
// request the getter returns points into the message's field data and into
// texts and blocks the message owns, and stays valid while the message lives
// and no field is appended.
//
// A message is used by one thread at a time.

#include "api/descriptors/dealing_descriptors.h"
#include "platform/export.h"
#include "protocol/core/command_ids.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "protocol/trading-data/member_fields.h"

#include <cstdint>
#include <memory>

class KVATPRepoDesc;
class KVATPTSwapDescInfo;

class OMBX_EXPORT KVATPNotifyRFQMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 21;

    // The command with a text notification.
    static constexpr unsigned int DIRECT_DEALING_SYSTEM_MESSAGE = KVATPSystemCommand::DIRECT_DEALING_SYSTEM_MESSAGE;
    // How some of its fields travel: MESSAGE_TEXT: String, one line;
    // MESSAGE_SENDER: sent as String.

    // A new empty message for decoding; another type than 21 throws
    // KVATUException 20002.
    static KVATUMessage* CreateInstance(unsigned short type);

    // TS_ID, ROUTE_TYPE 2 and DESTINATION, then whatever the command: CMD,
    // ID, REQUEST_ID, INSTNAME, SIZE, MIN_SIZE, MIN_PRICES, TIMELIMIT,
    // TIMEREMAINING, TRADE_PREF, ACTION_TYPE, ASK_PRICE, BID_PRICE,
    // ASK_RESERVE_PRICE, BID_RESERVE_PRICE, WEXA_SPREAD,
    // INSTRUMENT_CLASSIFICATION; QUERYINSTCLASS when set; one LE_ID per
    // counterparty (none for a null array); CMDSTATUS, STATUSTEXT (when not
    // null); the enciphered names that are set; the text notification, when
    // the request has one; USERNAME, REQUESTOR_NAME, ORIGINATOR_NAME,
    // CREATION_TIME and ALLOCATION_INFO when set; the order information
    // (types 8 and 11 with their struct). A missing request or status throws
    // KVATUException 20006 "Bad parameters for notify RFQ message", a request
    // without instrument 20006 "Bad parameters for RFQ notify message"; an
    // always-written decimal that is NaN throws 10019.
    KVATPNotifyRFQMessage(unsigned int command, const KVATI_DD_REQUEST_DESC* request, unsigned int tsId,
                          const KVATI_CMD_STATUS_DESC* status, Destination destination);
    ~KVATPNotifyRFQMessage() override;

    KVATPNotifyRFQMessage(const KVATPNotifyRFQMessage&) = delete;
    KVATPNotifyRFQMessage& operator=(const KVATPNotifyRFQMessage&) = delete;

    // Appends OWNER: the owner's id words in one nested list.
    void SetOwner(const KVATPTSSessionId& owner);
    // Appends MESSAGE_SEVERITY, GMT_MESSAGE_TIME, MESSAGE_SENDER (when not
    // null) and one MESSAGE_TEXT per line that is not null; nothing for a
    // null notification, no lines for a null line array.
    void SetTextNotify(const KVATI_TEXTNOTIFY_DESC* text);

    // The request with its counterparties, its owner's names (empty texts
    // when none came), the text notification of command 125 and its order
    // information filled in (structs the message owns, the same on every
    // call); null when no field was decoded. A request without
    // INSTRUMENT_CLASSIFICATION has the classification 0xFFFF.
    KVATI_DD_REQUEST_DESC* GetRFQ();
    unsigned int GetCmd() override;
    // Never null: code 0 and no text until a status is decoded.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus();
    // The invalid id when none came.
    const KVATPTSSessionId& GetOwner();
    // The order information's wrapper for type 8 / type 11; null otherwise.
    KVATPTSwapDescInfo* getTSwapDescInfo();
    KVATPRepoDesc* getRepoDescInfo();

    // The members of the text notification that travel as fields.
    static KVATPMemberTable TextNotifyTable();

    // A CMD of 125 starts a new text notification, whose fields are taken
    // only once it has started (lines that are not texts are left out).
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;
    // 1 the command's text; 2 a summary of the request (the level-1 text for
    // an action outside 11 to 18); other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 21, no body yet).
    KVATPNotifyRFQMessage();

private:
    struct Decoded;
    Decoded* Blocks();
    bool DecodeTextNotify(Decoded& d, const KVATPField& f);

    uint32_t m_cmd = 0;
    KVATI_CMD_STATUS_DESC m_status{};
    std::unique_ptr<Decoded> m_decodedBlocks;
};
