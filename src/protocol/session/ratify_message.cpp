#include "protocol/session/ratify_message.h"

#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <memory>
#include <new>

namespace {

constexpr int kMsgType = 0xFF0D;     // MSGTYPE
constexpr int kSeqno = 0xFF16;       // SEQNO
constexpr int kCmd = 0xFF05;         // CMD
constexpr int kCmdStatus = 0xFF07;   // CMDSTATUS
constexpr int kStatusText = 0xFF08;  // STATUSTEXT

}  // namespace

KVATPRatifyMessage::KVATPRatifyMessage() { SetType(MESSAGE_TYPE); }

KVATPRatifyMessage::KVATPRatifyMessage(AckType kind, unsigned int seqno, unsigned int cmd,
                                       KVATI_CMD_STATUS_DESC* status)
    : KVATPMessage(MESSAGE_TYPE, 0, 0) {
    *this << KVATPField::Byte(kMsgType, static_cast<unsigned char>(kind));
    *this << KVATPField::UInt32(kSeqno, seqno, KVATUField::UInt32);
    if (cmd != 0) *this << KVATPField::UInt32(kCmd, cmd, KVATUField::UInt32);
    if (status) {
        *this << KVATPField::Int32(kCmdStatus, status->status, KVATUField::Int32);
        if (status->text) *this << KVATPField::String(kStatusText, status->text, KVATUField::String);
    }
}

KVATPRatifyMessage::~KVATPRatifyMessage() = default;

KVATUMessage* KVATPRatifyMessage::CreateInstance(unsigned short type) {
    if (type != MESSAGE_TYPE) {
        KVATUException::Report(KVATP_ERR_MESSAGE_TYPE, KVATUErr::ERROR,
                              KVATUErrStr("Invalid message type [") + static_cast<unsigned int>(type) +
                                  "] Expecting [" + static_cast<unsigned int>(MESSAGE_TYPE) + "]");
    }
    return new (std::nothrow) KVATPRatifyMessage();
}

// The acknowledgement of any message is a ratify message; it is built here so
// that the message base does not depend on this class.
KVATPMessage* KVATPMessage::CreateAcknowledgement(KVATPMessage* m, unsigned int cmd, KVATI_CMD_STATUS_DESC* status,
                                                  unsigned char kind) {
    if (!m || !(m->GetFlags() & ACK_REQUESTED)) return nullptr;
    std::unique_ptr<KVATPRatifyMessage> ack(new KVATPRatifyMessage(
        kind == KVATPRatifyMessage::ACK ? KVATPRatifyMessage::ACK : KVATPRatifyMessage::NACK, m->GetSeqno(), cmd,
        status));
    if ((m->GetFlags() & ACK_ECHOES_DATA) && m->HasByteStream()) {
        bool echoed = false;
        try {
            m->RestoreBody();
            KVATUByteStream& body = m->GetByteStream();
            // The echo must fit into the acknowledgement's one body.
            if (static_cast<unsigned int>(ack->GetDataSize()) + body.GetStreamSize() <= GetMaxDataSize()) {
                ack->AddData(body);
                echoed = true;
            }
        } catch (const KVATUException&) {
        }
        if (!echoed)
        {
            KVATUException::Report(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                                  KVATUErrStr("Acknowledgement of message ") + m->GetSeqno() +
                                      " sent without the echoed data - it does not fit");
        }
    }
    return ack.release();
}
