#include "protocol/session/ratify_message.h"

#include "utilities/errors.h"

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
        KVATUException report(20002, KVATUErr::ERROR,
                              KVATUErrStr("Invalid message type [") + static_cast<unsigned int>(type) +
                                  "] Expecting [" + static_cast<unsigned int>(MESSAGE_TYPE) + "]");
        (void)report;
    }
    return new (std::nothrow) KVATPRatifyMessage();
}
