#pragma once
// KVATPMessage: the base of every protocol message. On top of the generic wire
// message it creates the right message class from a received header
// (CreateInbound) and restores its body (BuildInbound); compresses and
// enciphers whole bodies as header flags 0x04 and 0x08 ask; builds
// acknowledgements (flags 0x01, 0x02), clones and filtered copies; reads the
// fields every message accepts; keeps the engine's receive and callback
// times; and prints itself to the logs. Every message class names its fields
// by the ids of KVATPFieldIds (protocol/core/field_ids.h), which this base
// derives from.
//
// Sending: GetBuffer enciphers, then compresses, then writes the header in
// the clear. Receiving undoes them in the reverse order. A body that cannot be
// inflated stays compressed, and the message says it is malformed
// (IsMalformed() answers true after BuildInbound): its fields are never read,
// and the failure is reported once, not at every later attempt.
//
// Decoders that decipher or inflate a field hand it to RetainFieldData: the
// message then keeps the deciphered or inflated copy alive until it frees its
// decoded data or is destroyed, so decoded texts may point into it.
//
// A message is used by one thread at a time; ownership passes between threads
// with the hand-over queues. The static links to the protocol registry are set
// once at start-up.

#include "api/descriptors/base_descriptors.h"
#include "platform/export.h"
#include "protocol/core/field_ids.h"
#include "protocol/core/protocol_field.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/wire_message.h"
#include "utilities/wire/wire_protocol.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class KVATUErrLog;
class KVATUTransLog;

class OMBX_EXPORT KVATPMessage : public KVATUMessage, public KVATPFieldIds {
public:
    // Header flags as this layer reads them.
    enum HeaderFlag : unsigned char {
        ACK_REQUESTED = 0x01,
        ACK_ECHOES_DATA = 0x02,
        COMPRESSED = 0x04,
        ENCRYPTED = 0x08,
        ROUTABLE = 0x10
    };

    struct TimestampDetails {
        uint32_t timestampGMT = 0;
        int32_t timestampMS = 0;
    };

    // The message key (a setting, see utilities/wire/cipher_settings.h) and its length.
    static const unsigned char* EncryptionKey();
    static constexpr unsigned int sm_uiEncryptionKeyLen = 15;

    // A received message from its packed header (as KVATUMessage).
    KVATPMessage(const char* header, int len);
    // A new message to send, with an empty body.
    KVATPMessage(int type, unsigned char flags, unsigned int seqno);
    // A new message whose body is `dataSize` bytes of `numFields` packed fields.
    KVATPMessage(int type, unsigned int numFields, unsigned char flags, unsigned int seqno, unsigned int dataSize,
                 const char* data);
    ~KVATPMessage() override;

    // The message object for the 15 header bytes just read: the registered
    // class of the type, a routable message for an unregistered type with flag
    // 0x10, else a plain message (warning 20002). Its body has room for the
    // announced data: read GetDataSize() bytes into GetData(), then call
    // BuildInbound. Throws KVATUException on a bad header (20001, 10007, 10010,
    // 10011) or when no message can be made (10003): the connection is lost or
    // corrupt.
    static KVATPMessage* CreateInbound(const char* header, int len);
    // Inflates, then deciphers the body, then decodes a named message's fields;
    // decoding errors are swallowed. Null does nothing.
    static void BuildInbound(KVATPMessage* m);
    // The acknowledgement (kind 9, any other kind gives 10) of `m`, or null
    // when `m` asked for none. With flag 0x02 the acknowledgement echoes `m`'s
    // body; an echo that would not fit is left out (error 10004 logged).
    static KVATPMessage* CreateAcknowledgement(KVATPMessage* m, unsigned int cmd, KVATI_CMD_STATUS_DESC* status,
                                               unsigned char kind);
    // A new message of `m`'s class with every field of `m` whose id is not in
    // `ids`; null when it cannot be made (warning 20004).
    static KVATPMessage* CreateFilteredMessage(KVATPMessage* m, KVTValSlist<int> ids);
    // The protocol identification "abab:0105" (protocol id and version).
    static const char* Ident();
    static int GetHeaderSize() { return KVATUProtocol::HEADER_SIZE; }

    // The protocol of every message: the protocol registry, built on first
    // use (when it cannot be built the process ends with exit code 1).
    static KVATUProtocol& Protocol();

    // Links set by the protocol registry when it is built: the creator of an
    // empty routable message for received types it does not know (none: a
    // plain message is made; answers the creator it replaces), and whether
    // printers show the fields of bodies that are compressed or enciphered.
    static KVATUMessageDesc::Creator SetRoutableMessageCreator(KVATUMessageDesc::Creator creator);
    static void SetAlwaysLogFields(bool on);
    static bool GetAlwaysLogFields();

    // A new message of the same class with the same header values, a copy of
    // the body and the same body states; null when it cannot be made. The
    // clone's fields are not decoded.
    KVATPMessage* Clone() const;

    // Restore the body if it is compressed or enciphered, then pack `f` at its
    // end / read its next field into `f`. A body that cannot be inflated
    // throws 20007.
    KVATU_FAST_PATH KVATPMessage& operator<<(const KVATPField& f)
    {
        if (KVATU_FAST(!m_compressed && !m_encrypted && AppendFast(f, true)))
            return *this;
        return AddField(PartsOf(f));
    }
    KVATU_FAST_PATH KVATPMessage& operator>>(KVATPField& f)
    {
        if (KVATU_FAST(!m_compressed && !m_encrypted && ReadFast(f)))
            return *this;
        return ReadField(f);
    }

    // True when some field of the body has the id; the position is unchanged.
    bool Contains(unsigned short id);
    // The fields every message accepts (time stamps, implementation,
    // checksum): true when `f` is one of them.
    bool CheckField(KVATPField& f);

    void Compress();
    void Uncompress();
    void Encrypt();
    void Decrypt();
    bool IsEncrypted() const { return m_encrypted; }
    bool IsCompressed() const { return m_compressed; }
    // True once restoring the received body failed: it is never read.
    bool IsMalformed() const { return m_malformed; }
    void StartOfData() { Start(); }
    void EndOfData() { End(); }

    // Deciphers and inflates `f` for decoding, and keeps the copy it then owns
    // alive in this message (until ReleaseRetainedFieldData or destruction);
    // `f` keeps referring to it. Anything decoded from `f` may point into it.
    void RetainFieldData(KVATPField& f);

    // Receive time (now, with milliseconds) and the engine's tick at that moment.
    void SetTimeRecieved(unsigned int tick);
    void GetTimeTRecieved(KVATUTime& t, unsigned int& ms) const;
    unsigned int GetTimeRecieved() const { return m_receiveTick; }
    unsigned int GetDequeueTime() const { return m_dequeueTime; }
    void SetDequeueTime(unsigned int t) { m_dequeueTime = t; }
    unsigned int GetStartCallbackTime() const { return m_callbackStart; }
    void SetStartCallbackTime(unsigned int t) { m_callbackStart = t; }
    unsigned int GetEndCallbackTime() const { return m_callbackEnd; }
    void SetEndCallbackTime(unsigned int t) { m_callbackEnd = t; }
    // The slot through which a received message goes back to the thread
    // that made it, to be deleted there (utilities/concurrency/return_list.h).
    void*& ReturnLink() { return m_returnLink; }

    void FillHeader() override;
    // Enciphers, compresses and fills the header: the bytes to send.
    char* GetBuffer() override;

    bool IsProtocolMessage() const final { return true; }

    virtual unsigned int GetCmd() { return 0; }
    virtual unsigned int IsNamedMessage() { return 0; }
    virtual unsigned int IsRoutable() { return (m_flags & ROUTABLE) ? 1 : 0; }
    virtual bool IsThrottled() { return true; }
    virtual TimestampDetails GetTimestampDetails() const;

    // The text form: "<name> Message" and the header and fields; a compressed
    // or enciphered body shows its fields only with the always-log switch, and
    // then from a restored copy. Passwords and enciphered values are masked.
    void Print(std::ostream& os);

protected:
    // The decoding form: no body yet (CreateInbound gives it one).
    KVATPMessage();

    // Called by BuildInbound once the body is restored; named messages decode
    // their fields here.
    virtual void DecodeInbound() {}
    // Frees every copy kept by RetainFieldData.
    void ReleaseRetainedFieldData();

    KVATPMessage& operator<<(const KVATUField& f);
    KVATPMessage& operator>>(KVATUField& f);

private:
    KVATPMessage(const KVATPMessage& other);
    KVATPMessage& operator=(const KVATPMessage& other);

    // Inflates and deciphers when needed; throws 20007 when the body stays compressed.
    void RestoreBody();
    // operator<< and operator>> where their fast paths do not apply.
    KVATPMessage& AddField(const FieldParts& f);
    KVATPMessage& ReadField(KVATPField& f);
    // Gives `m` this message's header values and a copy of the body.
    void CopyInto(KVATPMessage& m) const;

    bool m_encrypted = false;
    bool m_compressed = false;
    bool m_malformed = false;
    uint32_t m_timestampGMT = 0;
    int32_t m_timestampMS = 0;
    KVATUTime m_receiveTime{0};
    uint32_t m_receiveMs = 0;
    uint32_t m_receiveTick = 0;
    uint32_t m_dequeueTime = 0;
    uint32_t m_callbackStart = 0;
    uint32_t m_callbackEnd = 0;
    std::vector<char*> m_retained;  // deciphered or inflated field copies
    void* m_returnLink = nullptr;
};

OMBX_EXPORT std::ostream& operator<<(std::ostream& os, KVATPMessage& m);
OMBX_EXPORT KVATUErrLog& operator<<(KVATUErrLog& log, KVATPMessage& m);
OMBX_EXPORT KVATUTransLog& operator<<(KVATUTransLog& log, KVATPMessage& m);
