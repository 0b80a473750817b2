/*
 * Carries a block of data of any length as a row of compressed pieces and joins them again on the
 * receiving side. The constructors pack the command and then the pieces; decoding only collects
 * the pieces in body order, without opening them. The first GetBuf or GetBufLength opens and joins
 * them, and the result stays in m_data until FreeFieldData. A bad piece therefore shows up in
 * those two calls, not in GetCmd.
 */
#include "protocol/session/compressed_data_message.h"

#include "protocol/core/creator_type.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"

#include <new>
#include <string>

namespace {

const char kUnhandledPiece[] = "Unhandled field found in BO Checkout ByteStream";
const char kUninflatablePiece[] = "Failed to uncompress BO Checkout ByteStream";
const char kIncompleteBody[] = "Incomplete BO Checkout data: message could not be decoded";

[[noreturn]] void ThrowBadData(const char* text)
{
    // Every refusal carries the same error code; only the text tells the cases apart.
    throw KVATUException(KVATP_ERR_MESSAGE_TYPE, KVATUErr::ERROR, text);
}

// Appends the bytes of one piece to `out`: the piece must be a (possibly
// compressed) byte stream whose first nested field is an XML_DATABUF buffer.
void AppendPiece(const KVATPField& piece, std::string& out)
{
    KVATPField p(piece);  // inflating works on our own copy
    // The cipher is undone before the compression. A piece still flagged as compressed after
    // Uncompress could not be inflated and is refused, so that packed bytes never end up in the
    // joined data.
    if (p.IsEncrypted())
        p.Decrypt();
    if (p.IsCompressed()) {
        p.Uncompress();
        if (p.IsCompressed())
            ThrowBadData(kUninflatablePiece);
    }
    if (p.TypeByte() != KVATUField::ByteStream)
        ThrowBadData(kUnhandledPiece);
    const KVATUDataRep& v = p.Data();
    if (v.stream.numFields == 0 || v.stream.data == nullptr)
        ThrowBadData(kUnhandledPiece);
    KVATUByteStream nested(v.stream.data, v.stream.len, v.stream.numFields);
    nested.Start();
    KVATPField first;
    first << nested;  // a malformed list throws 10004 / 10005
    // Only the first nested field is looked at. It has the same id as the piece around it, and the
    // type tells them apart: Buffer inside, ByteStream outside.
    if (first.Id() != KVATPCompressedDataMessage::XML_DATABUF || first.TypeByte() != KVATUField::Buffer)
        ThrowBadData(kUnhandledPiece);
    const KVATUDataRep& b = first.Data();
    // An empty buffer is no error; it just adds nothing.
    if (b.buffer.len != 0 && b.buffer.data != nullptr)
        out.append(b.buffer.data, b.buffer.len);
}

}  // namespace

KVATUMessage* KVATPCompressedDataMessage::CreateInstance(unsigned short type)
{
    KVATPCheckCreatorType(type, MESSAGE_TYPE, KVATPWrongType::Thrown);
    return new (std::nothrow) KVATPCompressedDataMessage();
}

KVATPCompressedDataMessage::KVATPCompressedDataMessage() { SetType(MESSAGE_TYPE); }

KVATPCompressedDataMessage::KVATPCompressedDataMessage(unsigned int command, const char* data, unsigned int length,
                                                       const char* sessionId, const KVATPTSSessionId& ts,
                                                       unsigned int tsId)
    : KVATPRoutableMessage(sessionId, ts, tsId, TS_POST, MESSAGE_TYPE, nullptr)
{
    PackCommandField(command);
    PackDataField(data, length);
}

KVATPCompressedDataMessage::KVATPCompressedDataMessage(unsigned int command, const char* data, unsigned int length,
                                                       unsigned int tsId, KVATPRoutableMessage::Destination destination)
    : KVATPRoutableMessage(tsId, TS_NOTIFY, MESSAGE_TYPE, destination)
{
    PackCommandField(command);
    PackDataField(data, length);
}

KVATPCompressedDataMessage::~KVATPCompressedDataMessage() = default;

void KVATPCompressedDataMessage::PackCommandField(unsigned int command) { *this << KVATPField::UInt32(CMD, command); }

void KVATPCompressedDataMessage::PackDataField(const char* data, unsigned int length)
{
    // Null data or length 0 writes no piece at all, and the message then carries the command
    // without data.
    if (data == nullptr)
        return;
    unsigned int offset = 0;
    while (offset < length) {
        // Compares what is left rather than offset plus piece size, which could overflow; offset <
        // length keeps the subtraction above zero. If MAX_PIECE_SIZE were 1000, a length of 2500
        // would give pieces of 1000, 1000 and 500. The cast below requires MAX_PIECE_SIZE to fit
        // an unsigned short.
        const unsigned int n = (length - offset < MAX_PIECE_SIZE) ? length - offset : MAX_PIECE_SIZE;
        KVATUByteStream nested;
        KVATPField::Buffer(XML_DATABUF, data + offset, static_cast<unsigned short>(n), false) >> nested;
        *this << KVATPField::DataBuffer(XML_DATABUF, nested, KVATUField::CompressOnBuild);
        offset += n;
    }
}

unsigned int KVATPCompressedDataMessage::GetCmd()
{
    EnsureFieldData();
    return m_cmd;
}

void KVATPCompressedDataMessage::GetFieldData()
{
    try {
        KVATPRoutableMessage::GetFieldData();
    } catch (const KVATUException&) {
        // Remembered so that Reassemble refuses the message instead of passing off the pieces read
        // before the error as the whole data.
        m_bodyIncomplete = true;
        throw;
    }
}

bool KVATPCompressedDataMessage::DecodeFieldData(KVATPField& f)
{
    switch (f.Id()) {
    case CMD: m_cmd = f.ValueUInt32Safe(); return true;
    case XML_DATABUF:
        // Any type is kept: GetBuf refuses what is not a piece, so that a
        // bad piece is never skipped silently.
        m_pieces.append(f);
        return true;
    default: return KVATPRoutableMessage::DecodeFieldData(f);
    }
}

void KVATPCompressedDataMessage::FreeFieldData()
{
    m_cmd = 0;
    m_bodyIncomplete = false;
    m_data.clear();
    m_pieces.clear();
    KVATPRoutableMessage::FreeFieldData();
}

void KVATPCompressedDataMessage::Reassemble()
{
    if (m_bodyIncomplete)
        ThrowBadData(kIncompleteBody);
    // Joined in a local string and stored only when every piece was good: after a throw m_data is
    // still empty, and the next GetBuf tries again rather than returning part of the data.
    std::string whole;
    for (const KVSListNode<KVATPField>* node = m_pieces.head; node != nullptr; node = node->next)
        AppendPiece(node->value, whole);
    m_data = KVATUString(whole);
}

const char* KVATPCompressedDataMessage::GetBuf()
{
    EnsureFieldData();
    // Empty also stands for "not joined yet", so a message without data goes through Reassemble on
    // each call, with the same empty result. The returned pointer leads into m_data and must not
    // be used after FreeFieldData.
    if (m_data.empty())
        Reassemble();
    return m_data.c_str();
}

unsigned int KVATPCompressedDataMessage::GetBufLength()
{
    // Called for its effect of filling m_data; it throws for bad pieces just as a direct call
    // would.
    GetBuf();
    return m_data.length();
}

KVATUString KVATPCompressedDataMessage::Describe(DescribeLevel_e level)
{
    EnsureFieldData();
    if (level == Level1 || level == Level2)
        return KVATUString("Compressed Data Message");
    return KVATPRoutableMessage::Describe(level);
}
