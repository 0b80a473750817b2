#pragma once
// KVATPCompressedDataMessage (type 32, "Compressed Data"): one command and one
// block of bytes of any length (in practice an XML document) between a client
// and a trading system, routed like every routable message. The block travels
// in pieces of at most 64,000 bytes, each zlib-compressed in a field of its
// own; GetBuf puts them back together.
//
// GetBuf hands out the data only when every piece was read: a piece that
// cannot be read makes it throw, now and on every later call, and never
// yields part of the data as if it were all of it. A message is used by one
// thread at a time.

#include "platform/export.h"
#include "protocol/core/routable_message.h"
#include "protocol/core/ts_session_id.h"
#include "utilities/containers/linked_list.h"
#include "utilities/text/string_value.h"

#include <cstdint>

class OMBX_EXPORT KVATPCompressedDataMessage : public KVATPRoutableMessage {
public:
    static constexpr unsigned short MESSAGE_TYPE = 32;
    // Largest piece of data one XML_DATABUF field carries.
    static constexpr unsigned int MAX_PIECE_SIZE = 64000;

    // A new empty message for decoding; another type than 32 throws
    // KVATUException 20002 and builds nothing. Null when memory runs out.
    static KVATUMessage* CreateInstance(unsigned short type);

    // A request (route type 1, TS Post) of `length` bytes of `data`: the route
    // list, SESSIONID, TS_ID and ROUTE_TYPE, then CMD and the pieces. A null
    // session id throws KVATUException 20006; null data is sent as no data.
    KVATPCompressedDataMessage(unsigned int command, const char* data, unsigned int length, const char* sessionId,
                               const KVATPTSSessionId& ts, unsigned int tsId);
    // A notification (route type 2, TS Notify): TS_ID, ROUTE_TYPE and
    // DESTINATION, then CMD and the pieces.
    KVATPCompressedDataMessage(unsigned int command, const char* data, unsigned int length, unsigned int tsId,
                               KVATPRoutableMessage::Destination destination);
    ~KVATPCompressedDataMessage() override;

    // Decodes first when needed.
    unsigned int GetCmd() override;

    // The whole data, zero-terminated (data holding zero bytes is complete,
    // but a reader of the text stops at the first one: GetBufLength says how
    // long it is). Decodes first when needed. A piece that is not a
    // compressed list starting with one XML_DATABUF buffer, or that cannot be
    // inflated, or a body that could not be read to its end (so pieces may be
    // missing), throws KVATUException 20002.
    const char* GetBuf();
    // The length of what GetBuf answers; throws as GetBuf does.
    unsigned int GetBufLength();

    // The routable base's decoding, noting whether the body was read to its end.
    void GetFieldData() override;
    // CMD and XML_DATABUF here, everything else as the routable base does.
    bool DecodeFieldData(KVATPField& f) override;
    void FreeFieldData() override;

    // 1 and 2: "Compressed Data Message"; other levels as the routable base.
    KVATUString Describe(DescribeLevel_e level) override;

protected:
    // The decoding form (routing defaults, command 0, no pieces).
    KVATPCompressedDataMessage();

private:
    KVATPCompressedDataMessage(const KVATPCompressedDataMessage&) = delete;
    KVATPCompressedDataMessage& operator=(const KVATPCompressedDataMessage&) = delete;

    void PackCommandField(unsigned int command);
    void PackDataField(const char* data, unsigned int length);
    // Rebuilds the data from the pieces; stores it only when all were read.
    void Reassemble();

    uint32_t m_cmd = 0;
    bool m_bodyIncomplete = false;  // the last decoding stopped at a bad field
    KVATUString m_data;
    // Copies of the received XML_DATABUF fields, in arrival order; they refer
    // to the message's own body and retained field data.
    KVTValSlist<KVATPField> m_pieces;
};
