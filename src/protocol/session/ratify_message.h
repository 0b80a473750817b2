#pragma once
// KVATPRatifyMessage: the session-level control message (type 11), here in
// the form that acknowledgements need: the acknowledgement constructor, the
// decoding form and the registry's creator.
//
// A message is used by one thread at a time.

#include "api/ombx_api.h"
#include "platform/export.h"
#include "protocol/core/protocol_message.h"

class OMBX_EXPORT KVATPRatifyMessage : public KVATPMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 11;
    // Kinds of acknowledgement (the MSGTYPE field of the body).
    enum AckType { ACK = 9, NACK = 10 };

    // An acknowledgement (header flags 0) of the message with sequence number
    // `seqno`: MSGTYPE `kind`, SEQNO, CMD when `cmd` is not 0, and with a
    // status CMDSTATUS and, when its text is not null, STATUSTEXT.
    KVATPRatifyMessage(AckType kind, unsigned int seqno, unsigned int cmd, KVATI_CMD_STATUS_DESC* status);
    ~KVATPRatifyMessage() override;

    // A new empty message for decoding. Another type than 11 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

protected:
    // The decoding form (type 11, no body yet).
    KVATPRatifyMessage();
};
