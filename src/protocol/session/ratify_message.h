#pragma once
// KVATPRatifyMessage (type 11, "Ratify"): the session-level control message.
// Its first MSGTYPE field tells its kind: 7 a ping that asks for its data
// echoed in the acknowledgement, 8 a heartbeat with the interval and the
// number of heartbeats that may be missed, 9 and 10 the acknowledgement and
// negative acknowledgement of a message whose header asked for one, 11 the
// error reply to a message the receiver failed to process, carrying that
// message's type, sequence number, header flags and whole data. It may name
// whom it concerns (user, session id, trading system, trading-session id).
//
// Its fields are never enciphered and are decoded as received. Decoded texts
// point into the message's data and stay valid while the message lives and
// no field is appended. A message is used by one thread at a time.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"

#include <cstdint>

class OMBX_EXPORT KVATPRatifyMessage : public KVATPNamedMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 11;

    // How some of its fields travel: MSGTYPE: Byte, the kind, then the echoed
    // kind; MSGID: UInt32, the offending message's type; TRADEID: String, read
    // by the description.

    // The kinds (the first MSGTYPE of the body).
    enum Kind { PING = 7, HEARTBEAT = 8, ERROR_REPLY = 11 };
    enum AckType { ACK = 9, NACK = 10 };
    // Heartbeats that may be missed when a heartbeat does not say.
    static constexpr unsigned short DEFAULT_MISS_COUNT = 2;
    // The sub-type of an acknowledgement of an order.
    static constexpr unsigned char ORDER_SUBTYPE = 2;

    // A new empty message for decoding. Another type than 11 records error
    // 20002 (not thrown) and the message is made all the same; null only when
    // memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // A ping: MSGTYPE 7, SENDTIME, MILLISECS; header flags 0x03 added (an
    // acknowledgement is asked for, echoing the data).
    KVATPRatifyMessage(int32_t sendTime, unsigned short milliseconds);
    // A heartbeat (header flags 0): MSGTYPE 8, INTERVAL and
    // HEARTBEAT_MISS_COUNT, both always. Both arguments must be unsigned
    // short: two int arguments choose the ping.
    KVATPRatifyMessage(unsigned short interval, unsigned short missCount);
    // An acknowledgement (header flags 0) of the message with sequence number
    // `seqno`: MSGTYPE `kind`, SEQNO, CMD when `cmd` is not 0, and with a
    // status CMDSTATUS and, when its text is not null, STATUSTEXT.
    KVATPRatifyMessage(AckType kind, unsigned int seqno, unsigned int cmd, KVATI_CMD_STATUS_DESC* status);
    // The error reply about `offending` (header flags 0): MSGTYPE 11, SEQNO
    // (its sequence number), MSGID (its type), RATIFY_ERROR_MSGFLAGS (its
    // header flags), the status as the acknowledgement writes it, then
    // `offending`'s whole body, restored first when it is compressed or
    // enciphered. A body that does not fit throws KVATUException 10004; one
    // that cannot be inflated 20007.
    KVATPRatifyMessage(KVATI_CMD_STATUS_DESC* status, KVATPMessage& offending);
    ~KVATPRatifyMessage() override;

    // The kind-dependent values are 0 unless the kind sets them: the
    // acknowledged values for kinds 7, 9 and 10, the heartbeat values for 8
    // and 11, the error values for 11.
    unsigned char GetSubType() const;
    unsigned char GetAckSubType() const;
    unsigned int GetCmd() override;
    unsigned int GetAckSeqno() const;
    // The error status for kind 11, else the acknowledgement status; the text
    // is null when the message has none.
    const KVATI_CMD_STATUS_DESC* GetCmdStatus() const;
    unsigned int GetErrorSeqno() const;
    unsigned short GetErrorId() const;
    unsigned short GetHeartbeatInterval() const;
    // 2 for a heartbeat or error without the field.
    unsigned short GetHeartbeatMissCount() const;
    int32_t GetSendTime() const;
    unsigned short GetMilliSeconds() const;
    const KVATPTSSessionId& GetTradingSessionId() const;
    unsigned int GetTradingSystem() const;
    // Null when absent.
    const char* GetSessionId() const;
    const char* GetUsername() const;
    // True when the message names nobody: no valid trading-session id, no
    // trading system, no user name and no session id.
    bool IsEmpty() const;

    // The offending message of an error reply, rebuilt as a new message of
    // its type (through the protocol registry) over a copy of this message's
    // data, with its sequence number and, when the reply carries them, its
    // header flags; the caller owns it. The rebuilt message's data begins
    // with this reply's own fields, which its decoder skips. It may be a plain
    // KVATPMessage (a type the registry does not know) or null (it could not
    // be made). This message is left as it was. Another kind than 11 throws
    // KVATUException 20008.
    KVATPMessage* GetErrorSourceMessage();

    void GetFieldData() override;
    void FreeFieldData() override;
    // 1 the kind ("Ping", "Heartbeat", "Acknowledgement", "Negative
    // Acknowledgement", "ERROR"); 2 its details, an acknowledgement of an
    // order with the trade id; 3 empty; any other level the registered name.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (type 11, no body yet).
    KVATPRatifyMessage();

private:
    // The text of the last TRADEID String field of the body, read with a
    // cursor of its own; "" when there is none.
    KVATUString LastTradeId() const;

    uint8_t m_kind = 0;
    uint32_t m_ackSeqno = 0;
    uint32_t m_ackCmd = 0;
    KVATI_CMD_STATUS_DESC m_ackStatus{0, nullptr};
    uint8_t m_ackSubType = 0;
    uint32_t m_errorSeqno = 0;
    uint16_t m_errorId = 0;
    uint8_t m_errorFlags = 0;
    KVATI_CMD_STATUS_DESC m_errorStatus{0, nullptr};
    uint16_t m_interval = 0;
    uint16_t m_missCount = 0;
    int32_t m_sendTime = 0;
    uint16_t m_milliseconds = 0;
    KVATPTSSessionId m_tsSessionId;
    uint32_t m_tsId = 0;
    const char* m_sessionId = nullptr;
    const char* m_username = nullptr;
    bool m_errorFlagsPresent = false;
};
