/*
 * Builds and decodes the session's control messages: pings, heartbeats, acknowledgements and error
 * replies, told apart by the first MSGTYPE field. The constructors pack fields into the body
 * without setting the decoded members; the getters call EnsureFieldData() before they read those
 * members, which GetFieldData() fills. An acknowledgement or error reply puts its own fields first
 * and may append the body of the message it answers. The decoder depends on that order, because a
 * second MSGTYPE is taken as the kind of the echoed message.
 */
#include "protocol/session/ratify_message.h"

#include "protocol/core/creator_type.h"
#include "protocol/core/nested_fields.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <memory>
#include <new>

namespace {

// Puts a message's sequence number, type and header flags back however the
// scope is left.
class HeaderRestorer {
public:
    // Holds a reference, so the message must outlive this object; the values to put back are those
    // at the time of construction.
    explicit HeaderRestorer(KVATPMessage& m)
        : m_message(m), m_seqno(m.GetSeqno()), m_type(m.GetType()), m_flags(m.GetFlags())
    {
    }
    ~HeaderRestorer()
    {
        m_message.SetSeqno(m_seqno);
        m_message.SetType(m_type);
        m_message.SetFlags(m_flags);
    }
    HeaderRestorer(const HeaderRestorer&) = delete;
    HeaderRestorer& operator=(const HeaderRestorer&) = delete;

private:
    KVATPMessage& m_message;
    unsigned int m_seqno;
    unsigned short m_type;
    unsigned char m_flags;
};

}  // namespace

KVATUMessage* KVATPRatifyMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::LoggedBuilt);
    // The nothrow form gives null instead of std::bad_alloc when there is no memory for the
    // object.
    return new (std::nothrow) KVATPRatifyMessage();
}

KVATPRatifyMessage::KVATPRatifyMessage() { SetType(MESSAGE_TYPE); }

KVATPRatifyMessage::KVATPRatifyMessage(int32_t sendTime, unsigned short milliseconds) : KVATPNamedMessage(MESSAGE_TYPE)
{
    // The two flags make CreateAcknowledgement() answer this ping and echo its body, so SENDTIME
    // and MILLISECS come back to the sender in the reply. They are added to the flags already set,
    // not put in their place.
    SetFlags(static_cast<unsigned char>(GetFlags() | ACK_REQUESTED | ACK_ECHOES_DATA));
    *this << KVATPField::Byte(MSGTYPE, PING);
    *this << KVATPField::DateTime(SENDTIME, static_cast<long>(sendTime));
    *this << KVATPField::UInt16(MILLISECS, milliseconds);
}

KVATPRatifyMessage::KVATPRatifyMessage(unsigned short interval, unsigned short missCount)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::Byte(MSGTYPE, HEARTBEAT);
    *this << KVATPField::UInt16(INTERVAL, interval);
    *this << KVATPField::UInt16(HEARTBEAT_MISS_COUNT, missCount);
}

namespace {

// CMDSTATUS and, when the status has a text, STATUSTEXT; nothing without a status.
void PackStatus(KVATPNamedMessage& m, const KVATI_CMD_STATUS_DESC* status)
{
    // Without CMDSTATUS the decoder reports status 0 and a null text.
    if (status == nullptr)
        return;
    m << KVATPField::Int32(KVATPRatifyMessage::CMDSTATUS, status->status, KVATUField::Int32);
    if (status->text != nullptr)
        m << KVATPField::String(KVATPRatifyMessage::STATUSTEXT, status->text, KVATUField::String);
}

}  // namespace

KVATPRatifyMessage::KVATPRatifyMessage(AckType kind, unsigned int seqno, unsigned int cmd,
                                       KVATI_CMD_STATUS_DESC* status)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::Byte(MSGTYPE, static_cast<unsigned char>(kind));
    *this << KVATPField::UInt32(SEQNO, seqno, KVATUField::UInt32);
    // A command of 0 is left out, and the decoder starts from 0, so the receiver reads the same
    // value either way.
    if (cmd != 0)
        *this << KVATPField::UInt32(CMD, cmd, KVATUField::UInt32);
    PackStatus(*this, status);
}

KVATPRatifyMessage::KVATPRatifyMessage(KVATI_CMD_STATUS_DESC* status, KVATPMessage& offending)
    : KVATPNamedMessage(MESSAGE_TYPE)
{
    *this << KVATPField::Byte(MSGTYPE, ERROR_REPLY);
    *this << KVATPField::UInt32(SEQNO, offending.GetSeqno(), KVATUField::UInt32);
    *this << KVATPField::UInt32(MSGID, static_cast<unsigned int>(offending.GetType()), KVATUField::UInt32);
    *this << KVATPField::Byte(RATIFY_ERROR_MSGFLAGS, offending.GetFlags());
    // The reply's own fields are complete before the early return below, so a reply without an
    // echo still carries the sequence number, type, flags and status.
    PackStatus(*this, status);
    // A body that cannot be restored is not echoed: the reply names the
    // message by its header values alone.
    if (offending.GetDataSize() == 0 || offending.IsMalformed())
        return;
    // The fields are echoed as the offending message holds them, not in
    // their compressed or enciphered form on the wire.
    offending.Uncompress();
    // The compressed flag still being set after Uncompress() is the sign that it failed. Throwing
    // from the constructor means that no reply object comes into being. Uncompressing and
    // deciphering work on the offending message itself, which is why it is passed as non-const.
    if (offending.IsCompressed())
        throw KVATUException(KVATP_ERR_UNCOMPRESS, KVATUErr::ERROR, "Failed to uncompress message buffer");
    offending.Decrypt();
    AddData(offending.GetByteStream());
}

KVATPRatifyMessage::~KVATPRatifyMessage() = default;

// The acknowledgement of any message is a ratify message; it is built here so
// that the message base does not depend on this class.
KVATPMessage* KVATPMessage::CreateAcknowledgement(KVATPMessage* m, unsigned int cmd, KVATI_CMD_STATUS_DESC* status,
                                                  unsigned char kind)
{
    // Null is the normal answer for a message that asked for no acknowledgement, so callers must
    // test for it. Otherwise the caller owns the message returned.
    if (!m || !(m->GetFlags() & ACK_REQUESTED))
        return nullptr;
    // Any `kind` other than ACK becomes NACK. The unique_ptr frees the half-finished
    // acknowledgement if something below throws.
    std::unique_ptr<KVATPRatifyMessage> ack(
        new KVATPRatifyMessage(kind == KVATPRatifyMessage::ACK ? KVATPRatifyMessage::ACK : KVATPRatifyMessage::NACK,
                               m->GetSeqno(), cmd, status));
    // A malformed body has nothing to echo; its failure is logged already.
    if ((m->GetFlags() & ACK_ECHOES_DATA) && m->HasByteStream() && !m->IsMalformed()) {
        // Stays false when restoring or adding the body throws, or when the size test fails. In
        // each case the failure is reported and the acknowledgement is still returned with its own
        // fields, so the sender is not left without an answer.
        bool echoed = false;
        try {
            m->RestoreBody();
            KVATUByteStream& body = m->GetByteStream();
            // The echo must fit into the acknowledgement's one body.
            if (static_cast<unsigned int>(ack->GetDataSize()) + body.GetStreamSize() <= GetMaxDataSize()) {
                // Appended after the acknowledgement's own fields. For an echoed ping the body
                // then holds MSGTYPE ACK, SEQNO, any command and status, MSGTYPE PING, SENDTIME
                // and MILLISECS, which decodes as kind ACK with subtype PING.
                ack->AddData(body);
                echoed = true;
            }
        } catch (const KVATUException&) {
        }
        if (!echoed) {
            KVATUException::Report(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                                   KVATUErrStr("Acknowledgement of message ") + m->GetSeqno() +
                                       " sent without the echoed data - it does not fit");
        }
    }
    return ack.release();
}

unsigned char KVATPRatifyMessage::GetSubType() const
{
    EnsureFieldData();
    return m_kind;
}

unsigned char KVATPRatifyMessage::GetAckSubType() const
{
    // The second MSGTYPE of the body, stored for pings and acknowledgements; it is 0 when nothing
    // with a MSGTYPE was echoed.
    EnsureFieldData();
    return m_ackSubType;
}

unsigned int KVATPRatifyMessage::GetCmd()
{
    EnsureFieldData();
    return m_ackCmd;
}

unsigned int KVATPRatifyMessage::GetAckSeqno() const
{
    EnsureFieldData();
    return m_ackSeqno;
}

const KVATI_CMD_STATUS_DESC* KVATPRatifyMessage::GetCmdStatus() const
{
    EnsureFieldData();
    // The status of an error reply is kept apart from that of an acknowledgement. The pointer
    // refers to a member of this message, so FreeFieldData() resets what the caller sees through
    // it.
    return m_kind == ERROR_REPLY ? &m_errorStatus : &m_ackStatus;
}

unsigned int KVATPRatifyMessage::GetErrorSeqno() const
{
    EnsureFieldData();
    return m_errorSeqno;
}

unsigned short KVATPRatifyMessage::GetErrorId() const
{
    EnsureFieldData();
    return m_errorId;
}

unsigned short KVATPRatifyMessage::GetHeartbeatInterval() const
{
    EnsureFieldData();
    return m_interval;
}

unsigned short KVATPRatifyMessage::GetHeartbeatMissCount() const
{
    // A heartbeat or error reply without a usable count gives DEFAULT_MISS_COUNT; the other kinds
    // do not store a count.
    EnsureFieldData();
    return m_missCount;
}

int32_t KVATPRatifyMessage::GetSendTime() const
{
    EnsureFieldData();
    return m_sendTime;
}

unsigned short KVATPRatifyMessage::GetMilliSeconds() const
{
    EnsureFieldData();
    return m_milliseconds;
}

const KVATPTSSessionId& KVATPRatifyMessage::GetTradingSessionId() const
{
    EnsureFieldData();
    return m_tsSessionId;
}

unsigned int KVATPRatifyMessage::GetTradingSystem() const
{
    EnsureFieldData();
    return m_tsId;
}

const char* KVATPRatifyMessage::GetSessionId() const
{
    EnsureFieldData();
    return m_sessionId;
}

const char* KVATPRatifyMessage::GetUsername() const
{
    EnsureFieldData();
    return m_username;
}

bool KVATPRatifyMessage::IsEmpty() const
{
    EnsureFieldData();
    // True when the message names no trading session, trading system, user or login session. The
    // kind and its own values play no part, so a ping with a send time can still be empty in this
    // sense.
    return !m_tsSessionId.IsValid() && m_tsId == 0 && m_username == nullptr && m_sessionId == nullptr;
}

KVATPMessage* KVATPRatifyMessage::GetErrorSourceMessage()
{
    // Decoding must come first: it supplies the error values that are about to be written into the
    // header.
    EnsureFieldData();
    if (m_kind != ERROR_REPLY)
        throw KVATUException(KVATP_ERR_DECODE, KVATUErr::ERROR,
                             "GetErrorSourceMessage() - only available for ratify error");
    // The clone takes this message's header values; they are put back
    // whatever happens.
    HeaderRestorer restore(*this);
    // For a reply about message type 3 with sequence number 41, this message briefly carries type
    // 3 and number 41 while it is cloned.
    SetSeqno(m_errorSeqno);
    SetType(m_errorId);
    // A reply without RATIFY_ERROR_MSGFLAGS leaves the clone with this message's own flags, not
    // with 0.
    if (m_errorFlagsPresent)
        SetFlags(m_errorFlags);
    // The clone is made before `restore` is destroyed, so it sees the borrowed header values.
    return Clone();
}

void KVATPRatifyMessage::FreeFieldData()
{
    m_kind = 0;
    m_ackSeqno = 0;
    m_ackCmd = 0;
    m_ackStatus = KVATI_CMD_STATUS_DESC{0, nullptr};
    m_ackSubType = 0;
    m_errorSeqno = 0;
    m_errorId = 0;
    m_errorFlags = 0;
    m_errorStatus = KVATI_CMD_STATUS_DESC{0, nullptr};
    m_interval = 0;
    m_missCount = 0;
    m_sendTime = 0;
    m_milliseconds = 0;
    m_tsSessionId = KVATPTSSessionId();
    m_tsId = 0;
    // The texts were obtained from the decoded fields, so the pointers are dropped before the base
    // class frees its field data.
    m_sessionId = nullptr;
    m_username = nullptr;
    m_errorFlagsPresent = false;
    KVATPNamedMessage::FreeFieldData();
}

void KVATPRatifyMessage::GetFieldData()
{
    // Collected over the whole body, then stored by kind.
    bool kindRead = false;
    // Locals are needed because the same field serves several kinds: SEQNO ends up in m_ackSeqno
    // for a NACK but in m_errorSeqno for an error reply. Deciding at the end also frees the
    // decoder from relying on MSGTYPE being the first field.
    uint8_t subType = 0;
    uint32_t seqno = 0;
    uint32_t cmd = 0;
    KVATI_CMD_STATUS_DESC status{0, nullptr};
    uint16_t interval = 0;
    uint16_t missCount = DEFAULT_MISS_COUNT;
    int32_t sendTime = 0;
    uint16_t milliseconds = 0;
    uint16_t errorId = 0;
    uint8_t errorFlags = 0;
    uint32_t idWord = 0;
    uint32_t legacyWord = 0;
    DecodeEachField(
        [&](KVATPField& f) {
            switch (f.Id()) {
            case MSGTYPE:
                // The first MSGTYPE is the message's own kind; a later one comes with echoed data
                // and becomes the subtype. With ACK followed by PING, m_kind is ACK and subType is
                // PING. A third would replace the subtype, never the kind.
                if (!kindRead)
                    m_kind = static_cast<uint8_t>(KVATPNumberOfField(f));
                else
                    subType = static_cast<uint8_t>(KVATPNumberOfField(f));
                kindRead = true;
                return;
            case SENDTIME: sendTime = static_cast<int32_t>(KVATPNumberOfField(f)); return;
            case MILLISECS: milliseconds = static_cast<uint16_t>(KVATPNumberOfField(f)); return;
            case INTERVAL: interval = static_cast<uint16_t>(KVATPNumberOfField(f)); return;
            case HEARTBEAT_MISS_COUNT:
                // A count that is no number is no count: the default stands.
                if (KVATPIsIntegerField(f))
                    missCount = static_cast<uint16_t>(KVATPNumberOfField(f));
                return;
            case SEQNO: seqno = KVATPNumberOfField(f); return;
            case CMD: cmd = KVATPNumberOfField(f); return;
            case CMDSTATUS: status.status = static_cast<int32_t>(KVATPNumberOfField(f)); return;
            // Stored directly, as the trading system means the same for all kinds.
            case TS_ID: m_tsId = KVATPNumberOfField(f); return;
            // The two forms of the trading-session id may arrive in either order, so both words
            // are kept until the whole body is read and handed over together.
            case KVATPTSSessionId::TS_SESSIONID: legacyWord = KVATPNumberOfField(f); return;
            case KVATPTSSessionId::EXT_TS_SESSIONID: idWord = KVATPNumberOfField(f); return;
            case STATUSTEXT: status.text = KVATPStringOrNull(f); return;
            case SESSIONID: m_sessionId = KVATPStringOrNull(f); return;
            // A message type comes only from a 16- or 32-bit number.
            case MSGID: errorId = f.ValueUInt16Safe(); return;
            case RATIFY_ERROR_MSGFLAGS:
                errorFlags = static_cast<uint8_t>(KVATPNumberOfField(f));
                // Tells a flags byte of 0 from a missing one, a difference that
                // GetErrorSourceMessage() needs.
                m_errorFlagsPresent = true;
                return;
            // Leaves the switch instead of returning, so the user name also passes through
            // CheckField(), as do the fields not listed here.
            case USERNAME: m_username = KVATPStringOrNull(f); break;
            default: break;
            }
            CheckField(f);
        },
        [&] {
            // A kind outside these cases stores none of the collected values, though m_kind itself
            // keeps the number received.
            switch (m_kind) {
            case PING:
            case ACK:
            case NACK:
                m_ackSeqno = seqno;
                m_ackCmd = cmd;
                m_ackStatus = status;
                m_ackSubType = subType;
                m_sendTime = sendTime;
                m_milliseconds = milliseconds;
                break;
            case HEARTBEAT:
                m_interval = interval;
                m_missCount = missCount;
                break;
            case ERROR_REPLY:
                m_errorSeqno = seqno;
                m_errorId = errorId;
                m_errorFlags = errorFlags;
                m_errorStatus = status;
                m_interval = interval;
                m_missCount = missCount;
                break;
            default: break;
            }
            // Done for all kinds, known or not, because the trading session does not depend on the
            // kind.
            m_tsSessionId.Reset(idWord, legacyWord);
        },
        FieldRestore::AsReceived);
}

KVATUString KVATPRatifyMessage::LastTradeId() const
{
    KVATUString id;
    if (GetDataSize() == 0)
        return id;
    const KVATUByteStream& body = GetByteStream();
    // A cursor of its own walks the bytes, so this const method leaves the body's read position
    // alone.
    KVATUByteStream cursor(body.GetData(), body.GetStreamSize(), body.GetNumFields());
    try {
        while (cursor.Loc() < static_cast<int>(cursor.GetStreamSize())) {
            KVATPField f;
            f << cursor;
            // The search goes on after a match, so the last one wins: trade ids "A1" and then "B2"
            // give "B2". A TRADEID of another type is passed over.
            if (f.Id() == TRADEID && f.Type() == KVATUField::String)
                id = f.ValueStringSafe();
        }
    } catch (const KVATUException&) {
        // A malformed field ends the search; what was found before it stands.
    }
    return id;
}

KVATUString KVATPRatifyMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    KVATUString text;
    switch (level) {
    case Level1:
        switch (m_kind) {
        case PING: text = "Ping"; break;
        case HEARTBEAT: text = "Heartbeat"; break;
        case ACK: text = "Acknowledgement"; break;
        case NACK: text = "Negative Acknowledgement"; break;
        case ERROR_REPLY: text = "ERROR"; break;
        default: text = "Not Specified"; break;
        }
        break;
    case Level2:
        switch (m_kind) {
        // The milliseconds are left-aligned in four places: 100 seconds and 250 milliseconds give
        // "Send Time 100.250" followed by one space.
        case PING: OMBXFormatString(text, "Send Time %d.%-4d", m_sendTime, m_milliseconds); break;
        case HEARTBEAT: OMBXFormatString(text, "Interval %d Count %d", m_interval, m_missCount); break;
        case ACK:
        case NACK: {
            text = m_kind == NACK ? "Negative Acknowledgement" : "Acknowledgement";
            // The body is searched for a trade id only when the echoed message was an order by its
            // subtype; other acknowledgements keep the plain text.
            if (m_ackSubType == ORDER_SUBTYPE) {
                const KVATUString trade = LastTradeId();
                if (!trade.empty())
                    text += KVATUString(" Of Trade ") + trade;
            }
            break;
        }
        case ERROR_REPLY:
            // Names the offending message, not this reply: type 3 with number 41 gives "ERROR
            // Message 3 Seqno 41".
            OMBXFormatString(text, "ERROR Message %d Seqno %d", static_cast<int>(m_errorId),
                             static_cast<int>(m_errorSeqno));
            break;
        default: text = "Not Specified"; break;
        }
        break;
    // This level has no text of its own, so the result is empty.
    case Level3: break;
    default: text = GetName(false); break;
    }
    return text;
}
