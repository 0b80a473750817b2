/*
 * Builds, reads and copies messages: a body of packed fields in a KVATUByteStream, with the
 * sequence number, type, flags and version held beside it until a header is packed. Fields enter
 * through << and leave through >>; both try an inline fast path and fall back on KVATUField's Pack
 * and Read. FillHeader writes the header into the room reserved in front of the body, so it
 * describes the body as it stood at that call. The stream lives inside the message or on the heap,
 * and DeleteStream tells the two apart. Without a body the size queries answer zero, while
 * operations that need one throw.
 */
#include "utilities/wire/wire_message.h"

#include "platform/console_output.h"
#include "utilities/errors/errors.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"
#include "utilities/wire/wire_protocol.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// Serial numbers of messages in this process; they only label log lines.
std::atomic<uint32_t> g_ioCounter{0};

// fetch_add gives the value before the addition, so the first message gets 1. Relaxed order is
// enough: the number guards no other data.
uint32_t NextIONumber() { return g_ioCounter.fetch_add(1, std::memory_order_relaxed) + 1; }
// Draws no new number. After seven numbered messages a copy gets 7, whichever message it was
// copied from.
uint32_t CurrentIONumber() { return g_ioCounter.load(std::memory_order_relaxed); }

}  // namespace

// Makes no stream. m_headerOnly makes HeaderBytes leave out the extended header.
KVATUMessage::KVATUMessage(KVATUProtocol& p) : m_protocol(p), m_headerOnly(true), m_ioNumber(NextIONumber())
{
    m_headerBytes = HeaderBytes();
}

KVATUMessage::KVATUMessage(KVATUProtocol& p, const char* header, int len) : m_protocol(p)
{
    // The sign is tested before the cast: -1 would become 4294967295 and pass as long enough.
    // UnpackHeader gets no length, so this test is what keeps it within the caller's bytes.
    if (!header || len < 0 || static_cast<unsigned int>(len) < p.HeaderSize())
        throw KVATUException(KVATU_ERR_HEADER_LENGTH, KVATUErr::ERROR,
                             KVATUErrStr("Cannot create message - header length ") + len + "too small");
    unsigned short numFields = 0, dataSize = 0;
    const unsigned int check =
        p.UnpackHeader(header, m_protocolId, m_version, m_seqno, m_type, m_flags, numFields, dataSize);
    // A differing minor version is only reported and the message is still built. Any other result
    // becomes the exception's code.
    switch (check) {
    case KVATUProtocol::HEADER_OK: break;
    case KVATUProtocol::HEADER_MINOR_VERSION_LOWER:
    case KVATUProtocol::HEADER_MINOR_VERSION_HIGHER: {
        KVATUException::Report(0, KVATUErr::DEBUG, "Protocol minor version mismatch");
        break;
    }
    default:
        throw KVATUException(static_cast<int>(check), KVATUErr::ERROR,
                             KVATUErrStr("Cannot create message - invalid protocol version ") +
                                 static_cast<unsigned int>(m_version));
    }
    // Room for the whole announced body, also when it announces no fields.
    m_stream = new (m_inlineStream) KVATUByteStream(p.HeaderSize(), 0, dataSize, numFields, nullptr);
    m_headerBytes = HeaderBytes();
    // Drawn last, so a refused header uses up no number.
    m_ioNumber = NextIONumber();
}

KVATUMessage::KVATUMessage(KVATUProtocol& p, unsigned int type, unsigned char flags, unsigned int seqno)
    : m_protocol(p), m_type(static_cast<uint16_t>(type)), m_seqno(seqno), m_flags(flags)
{
    m_stream = new (m_inlineStream) KVATUByteStream(p.HeaderSize(), p.ExtendedHeaderSize(), 0, 0, nullptr);
    m_headerBytes = HeaderBytes();
    m_ioNumber = NextIONumber();
}

KVATUMessage::KVATUMessage(KVATUProtocol& p, unsigned int type, unsigned int numFields, unsigned char flags,
                           unsigned int seqno, unsigned int dataSize, const char* data)
    : m_protocol(p), m_type(static_cast<uint16_t>(type)), m_seqno(seqno), m_flags(flags)
{
    // Must come before the casts to 16 bits below: 65536 fields would turn into 0.
    if (dataSize > GetMaxDataSize() || numFields > 0xFFFF)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             KVATUErrStr("Cannot create message - data size ") + dataSize + " of " + numFields +
                                 " fields is larger than " + GetMaxDataSize());
    m_stream = new (m_inlineStream)
        KVATUByteStream(p.HeaderSize(), p.ExtendedHeaderSize(), static_cast<unsigned short>(dataSize),
                        static_cast<unsigned short>(numFields), dataSize > 0 ? const_cast<char*>(data) : nullptr);
    // Puts the position behind the given data, where the fast append expects it and where further
    // fields belong.
    m_stream->End();
    m_headerBytes = HeaderBytes();
    m_ioNumber = NextIONumber();
}

KVATUMessage::KVATUMessage(const KVATUMessage& other)
    : m_protocol(other.m_protocol), m_type(other.m_type), m_seqno(other.m_seqno), m_flags(other.m_flags),
      m_protocolId(other.m_protocolId), m_version(other.m_version), m_headerOnly(other.m_headerOnly),
      m_ioNumber(CurrentIONumber()), m_headerBytes(other.m_headerBytes)
{
    if (other.m_stream) {
        // The copy gets a stream object of its own, in its own inline place even when the other's
        // is on the heap.
        m_stream = new (m_inlineStream) KVATUByteStream(*other.m_stream);
        m_stream->Start();
    }
}

// The message keeps its own protocol; only the other's contents are taken over. The stream is
// copied before the old one is deleted, so a failed copy leaves this message unchanged.
KVATUMessage& KVATUMessage::operator=(const KVATUMessage& other)
{
    if (this == &other)
        return *this;
    KVATUByteStream* copy = nullptr;
    if (other.m_stream) {
        // A null place means the inline room cannot be used, and the copy goes to the heap.
        void* place = StreamPlace();
        copy = place ? new (place) KVATUByteStream(*other.m_stream) : new KVATUByteStream(*other.m_stream);
    }
    DeleteStream(m_stream);
    m_stream = copy;
    m_type = other.m_type;
    m_seqno = other.m_seqno;
    m_flags = other.m_flags;
    m_protocolId = other.m_protocolId;
    m_version = other.m_version;
    m_headerOnly = other.m_headerOnly;
    // Recomputed instead of copied, since the two protocols may have different header sizes. It
    // has to follow m_headerOnly, which HeaderBytes reads.
    m_headerBytes = HeaderBytes();
    m_ioNumber = CurrentIONumber();
    return *this;
}

KVATUMessage::~KVATUMessage() { DeleteStream(m_stream); }

// An inline stream was built by placement new, so only its destructor may run; delete would free
// memory that never came from the heap.
void KVATUMessage::DeleteStream(KVATUByteStream* s)
{
    if (IsInline(s))
        s->~KVATUByteStream();
    else
        delete s;
}

// Takes ownership: s is deleted later, so it must come from new and have no other owner. Passing
// the current stream again does nothing, as deleting it first would leave m_stream dangling.
void KVATUMessage::SetByteStream(KVATUByteStream* s)
{
    if (s == m_stream)
        return;
    DeleteStream(m_stream);
    m_stream = s;
}

KVATUByteStream& KVATUMessage::NewByteStream(unsigned int headerReserve, unsigned int offset, unsigned short size,
                                             unsigned short numFields, char* src)
{
    // The new stream is made before the old one goes, so that a failure
    // leaves the message as it was.
    void* place = StreamPlace();
    KVATUByteStream* s = place ? new (place) KVATUByteStream(headerReserve, offset, size, numFields, src)
                               : new KVATUByteStream(headerReserve, offset, size, numFields, src);
    // From here on, references to the old stream are invalid, as are fields read from it that
    // still refer to its bytes.
    DeleteStream(m_stream);
    m_stream = s;
    return *s;
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void ThrowNoBody()
{
    throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR, "Cannot use message - it has no body");
}

inline KVATUByteStream& Body(KVATUByteStream* s)
{
    if (!s)
        ThrowNoBody();
    return *s;
}

}  // namespace

// The slow path takes what AppendFast declines. Passing the size limit only prints a warning; the
// field is still offered to the stream, which throws 10004 when it has no room.
KVATUMessage& KVATUMessage::operator<<(const KVATUField& f)
{
    if (KVATU_FAST(AppendFast(f, false)))
        return *this;
    KVATUByteStream& body = Body(m_stream);
    const unsigned int size = f.PackedSize();
    // Far from the limit there is nothing to warn of: pack the size just counted.
    if (body.GetStreamSize() + CachedHeaderBytes() + size <= GetMaxDataSize()) {
        f.Pack(body, size);
        return *this;
    }
    if (GetBufferSize() + size > GetMaxDataSize()) {
        std::ostringstream line;
        line << "WARNING: KVATUMessage - Adding field with size[" << size << "] "
             << "To Message with size [" << GetBufferSize() << "] "
             << "Is greater that max size of [" << GetMaxDataSize() << "]" << std::endl;
        const std::string text = line.str();
        OMBXWriteOutput(OMBX_STANDARD_OUTPUT, text.data(), text.size());
    }
    f >> body;
    return *this;
}

// The field owns no bytes: a text or buffer still refers to wherever the parts pointed. Its
// WireSize stays 0.
KVATUField KVATUMessage::FieldOf(const FieldParts& parts)
{
    KVATUField f;
    f.m_id = parts.id;
    f.m_type = parts.typeByte;
    f.m_value = parts.value;
    return f;
}

// Strings and buffers read this way refer into the body, so f must not be used after the body is
// replaced or destroyed. A failed read leaves f and the position unchanged.
KVATUMessage& KVATUMessage::operator>>(KVATUField& f)
{
    if (KVATU_FAST(ReadFast(f)))
        return *this;
    f.Read(Body(m_stream));
    return *this;
}

void KVATUMessage::AddData(KVATUByteStream& s)
{
    KVATUByteStream& body = Body(m_stream);
    body.End();
    // The size shows whether the append took place: with 100 bytes before and 20 to add, still
    // having 100 afterwards means refusal. An empty s also leaves 100, which is no error.
    const unsigned int before = body.GetStreamSize();
    body += s;
    // The byte stream refuses data that does not fit by leaving itself as it
    // was; appended fields must not go missing silently.
    if (s.GetStreamSize() > 0 && body.GetStreamSize() == before)
        throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                             KVATUErrStr("Cannot pack past end of bytestream - insufficient space, ") +
                                 static_cast<unsigned int>(s.GetStreamSize()) + " bytes");
    // The next field goes behind the appended ones, never over them.
    body.End();
}

// Nothing here parses the bytes, so they must be packed fields already and numFields their true
// count.
void KVATUMessage::AddData(const char* data, unsigned int len, unsigned short numFields)
{
    KVATUByteStream wrapped(data, len, numFields);
    AddData(wrapped);
}

void KVATUMessage::Start() { Body(m_stream).Start(); }

void KVATUMessage::End() { Body(m_stream).End(); }

void KVATUMessage::FillHeader()
{
    KVATUByteStream& body = Body(m_stream);
    // The header is written from the start of the buffer, so with too little reserve it would run
    // over the first fields.
    if (!body.GetBuffer() || body.GetHeaderReserve() < m_protocol.HeaderSize())
        throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                             "Cannot fill message header - no room in front of the body");
    m_protocol.PackHeader(body.GetBuffer(), m_seqno, m_type, m_flags, body.GetNumFields(), body.GetStreamSize(),
                          m_protocolId, m_version);
}

unsigned short KVATUMessage::GetDataSize() const { return m_stream ? m_stream->GetStreamSize() : 0; }

uint32_t KVATUMessage::HeaderBytes() const
{
    return m_protocol.HeaderSize() + (m_headerOnly ? 0 : m_protocol.ExtendedHeaderSize());
}

// Added as unsigned int, so a large body does not wrap: 65530 and 20 header bytes give 65550.
unsigned int KVATUMessage::GetBufferSize() const { return GetDataSize() + CachedHeaderBytes(); }

char* KVATUMessage::GetData() const { return m_stream ? m_stream->GetData() : nullptr; }

char* KVATUMessage::GetBuffer()
{
    // Throws when there is no body, which is why m_stream can be used unchecked afterwards. Call
    // GetBuffer again after adding fields, or the header keeps the old count and size.
    FillHeader();
    return m_stream->GetBuffer();
}

KVATUByteStream& KVATUMessage::GetByteStream() const { return Body(m_stream); }

unsigned short KVATUMessage::GetNumFields() const { return m_stream ? m_stream->GetNumFields() : 0; }

// Belongs to no single message: it asks the process-wide protocol, or uses the constant when there
// is none.
int KVATUMessage::GetHeaderSize()
{
    const KVATUProtocol* protocol = KVATUProtocol::Instance();
    return static_cast<int>(protocol ? protocol->HeaderSize() : KVATUProtocol::HEADER_SIZE);
}

// A type without a description is shown by number: type 42 gives "Id 42", and "Id 42 7" with
// serial number 7.
KVATUString KVATUMessage::GetName(bool withIONumber)
{
    KVATUString name;
    const KVATUMessageDesc* desc = m_protocol.GetMessageDesc(m_type);
    if (desc)
        name = desc->GetName();
    else
        OMBXFormatString(name, "Id %d", static_cast<int>(m_type));
    if (withIONumber) {
        char number[16];
        std::snprintf(number, sizeof number, " %u", m_ioNumber);
        name += number;
    }
    return name;
}

// Ignores the level, so with this version DescribeFull repeats the name three times.
KVATUString KVATUMessage::Describe(DescribeLevel_e) { return GetName(false); }

KVATUString KVATUMessage::DescribeFull() { return Describe(Level0) + " " + Describe(Level3) + " " + Describe(Level2); }

std::ostream& operator<<(std::ostream& os, KVATUMessage& m)
{
    const KVATUProtocol& p = m.GetProtocol();
    char text[160];
    // A zero protocol id or version counts as not set, and the protocol's own value is printed
    // instead.
    std::snprintf(text, sizeof text, "Seqno %u, Flags 0x%x, Size %u, Data size %u, Fields %u, ID 0x%x, Version 0x%x\n",
                  m.GetSeqno(), static_cast<unsigned int>(m.GetFlags()), m.GetBufferSize(),
                  static_cast<unsigned int>(m.GetDataSize()), static_cast<unsigned int>(m.GetNumFields()),
                  static_cast<unsigned int>(m.GetProtocolId() ? m.GetProtocolId() : p.GetId()),
                  static_cast<unsigned int>(m.GetVersion() ? m.GetVersion() : p.GetVersion()));
    os << text;
    // Tested first because GetByteStream throws when there is no body.
    if (m.GetData())
        os << m.GetByteStream();
    return os;
}
