/*
 * Takes a protocol message from received header to decoded fields, and from added fields to a
 * buffer ready for sending. Inbound, CreateInbound chooses the class and makes room for the body,
 * and BuildInbound later inflates, deciphers and decodes it. Outbound, GetBuffer enciphers,
 * compresses and then writes the header, so restoring has to run in the opposite order. The flag
 * bits say which form the message has on the wire, while m_encrypted and m_compressed say which
 * form the body has now; the conversions compare the two, so repeating one does nothing. The
 * routable creator and the logging switches are shared by the whole process.
 */
#include "protocol/core/protocol_message.h"

#include "protocol/core/protocol_registry.h"
#include "utilities/errors/errors.h"
#include "utilities/logs/error_log.h"
#include "utilities/logs/trans_log.h"
#include "utilities/wire/buffer_cipher.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/cipher_settings.h"

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// The three fields of a compressed body take 15 bytes before the data.
constexpr unsigned int kCompressedPrefix = 15;
constexpr unsigned short kExtendedMessageType = 30;

std::atomic<bool> g_minorVersionLogged{false};
std::atomic<KVATUMessageDesc::Creator> g_routableCreator{nullptr};
std::atomic<bool> g_alwaysLogFields{false};

// Reads a big-endian number: bytes 0x01 0xC8 give 456. Without the casts to uint8_t a platform
// with signed char would turn 0xC8 into -56, and its sign bits would overwrite the high byte.
uint16_t GetU16(const char* p)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]));
}

// A creator's result as a protocol message; anything else is deleted.
KVATPMessage* AsProtocolMessage(KVATUMessage* m)
{
    if (!m)
        return nullptr;
    // This test guards the static_cast below, which checks nothing itself. A rejected object is
    // deleted here, so the caller has nothing left to free.
    if (m->IsProtocolMessage())
        return static_cast<KVATPMessage*>(m);
    delete m;
    return nullptr;
}

// An empty message of the registered class of the type; for an unregistered
// type with the routable flag a routable message; else null.
KVATPMessage* NewRegisteredMessage(unsigned short type, unsigned char flags)
{
    // The registry is asked first, so a registered class wins even when the routable flag is set.
    KVATPMessage* m = AsProtocolMessage(KVATPMessage::Protocol().MessageFactory(type));
    if (!m && (flags & KVATPMessage::ROUTABLE)) {
        // Loaded once into a local: a concurrent SetRoutableMessageCreator(nullptr) cannot slip in
        // between the test and the call.
        KVATUMessageDesc::Creator routable = g_routableCreator.load();
        if (routable) {
            try {
                m = AsProtocolMessage(routable(type));
            } catch (const KVATUException&) {
                m = nullptr;  // reported by whoever threw it
            }
        }
    }
    return m;
}

void ReportUnknownType(unsigned short type)
{
    KVATUException::Report(KVATP_ERR_MESSAGE_TYPE, KVATUErr::WARNING,
                           KVATUErrStr("Unknown message type  - creating using base class") +
                               static_cast<unsigned int>(type));
}

// Used when a freshly created message already has a body. The callers report it and go on to
// install the body they need.
void ReportDefaultConstructor(unsigned short type)
{
    KVATUException::Report(KVATP_ERR_MESSAGE_CREATE, KVATUErr::ERROR,
                           KVATUErrStr("MEMORY LEAK AVERTED : Default constructor for message is incorrect : ") +
                               static_cast<unsigned int>(type));
}

}  // namespace

// ---------------------------------------------------------------- statics

const unsigned char* KVATPMessage::EncryptionKey() { return KVATUCipherSettings::MessageKey(); }

KVATUProtocol& KVATPMessage::Protocol()
{
    // The registry, built on first use; it ends the process when it cannot be built.
    return KVATPProtocol::Instance();
}

KVATUMessageDesc::Creator KVATPMessage::SetRoutableMessageCreator(KVATUMessageDesc::Creator creator)
{
    // Returns the previous creator in the same atomic step, so a caller can put it back later.
    return g_routableCreator.exchange(creator);
}
void KVATPMessage::SetAlwaysLogFields(bool on) { g_alwaysLogFields = on; }
bool KVATPMessage::GetAlwaysLogFields() { return g_alwaysLogFields.load(); }

const char* KVATPMessage::Ident()
{
    // Formatted on the first call and kept, so the returned pointer stays valid between calls.
    // Both numbers are padded to four hex digits: id 0x1a2 with version 5 reads "01a2:0005".
    static const std::string ident = [] {
        const KVATUProtocol& p = Protocol();
        char text[16];
        std::snprintf(text, sizeof text, "%-4.4x:%-4.4x", static_cast<unsigned int>(p.GetId()),
                      static_cast<unsigned int>(p.GetVersion()));
        return std::string(text);
    }();
    return ident.c_str();
}

// ---------------------------------------------------------------- construction

KVATPMessage::KVATPMessage() : KVATUMessage(Protocol()) {}

KVATPMessage::KVATPMessage(const char* header, int len) : KVATUMessage(Protocol(), header, len) {}

KVATPMessage::KVATPMessage(int type, unsigned char flags, unsigned int seqno)
    : KVATUMessage(Protocol(), static_cast<unsigned int>(type), flags, seqno)
{
}

KVATPMessage::KVATPMessage(int type, unsigned int numFields, unsigned char flags, unsigned int seqno,
                           unsigned int dataSize, const char* data)
    : KVATUMessage(Protocol(), static_cast<unsigned int>(type), numFields, flags, seqno, dataSize, data)
{
}

// The retained field bytes are left out of the list on purpose of ownership: each message frees
// its own in the destructor, and sharing the pointers would free them twice.
KVATPMessage::KVATPMessage(const KVATPMessage& other)
    : KVATUMessage(other), m_encrypted(other.m_encrypted), m_compressed(other.m_compressed),
      m_malformed(other.m_malformed), m_timestampGMT(other.m_timestampGMT), m_timestampMS(other.m_timestampMS),
      m_receiveTime(other.m_receiveTime), m_receiveMs(other.m_receiveMs), m_receiveTick(other.m_receiveTick),
      m_dequeueTime(other.m_dequeueTime), m_callbackStart(other.m_callbackStart), m_callbackEnd(other.m_callbackEnd)
{
}

KVATPMessage& KVATPMessage::operator=(const KVATPMessage& other)
{
    // Self-assignment has to stop here, because the release below would free decoded bytes that
    // the message still refers to.
    if (this != &other) {
        // Decoded copies belong to the old body.
        ReleaseRetainedFieldData();
        KVATUMessage::operator=(other);
        // These three describe the body just taken over and must change with it. The timestamps
        // and receive times of this class keep the target's values, whereas the copy constructor
        // takes them from the source.
        m_encrypted = other.m_encrypted;
        m_compressed = other.m_compressed;
        m_malformed = other.m_malformed;
    }
    return *this;
}

KVATPMessage::~KVATPMessage() { ReleaseRetainedFieldData(); }

// ---------------------------------------------------------------- inbound

KVATPMessage* KVATPMessage::CreateInbound(const char* header, int len)
{
    KVATUProtocol& protocol = Protocol();
    // Must come before UnpackHeader, which gets no length and so cannot tell a short header
    // itself.
    if (!header || len < static_cast<int>(protocol.HeaderSize()))
        throw KVATUException(KVATP_ERR_INBOUND_HEADER, KVATUErr::ERROR,
                             KVATUErrStr("Cannot create inbound message - header length ") + len + "too small");

    unsigned short protocolId = 0, version = 0, type = 0, numFields = 0, dataSize = 0;
    unsigned int seqno = 0;
    unsigned char flags = 0;
    const unsigned int check =
        protocol.UnpackHeader(header, protocolId, version, seqno, type, flags, numFields, dataSize);
    // A differing minor version is accepted in both directions. Any other result ends the
    // creation, and the check value becomes the error number.
    switch (check) {
    case KVATUProtocol::HEADER_OK: break;
    case KVATUProtocol::HEADER_MINOR_VERSION_LOWER:
    case KVATUProtocol::HEADER_MINOR_VERSION_HIGHER:
        // The exchange returns the old value, so when several threads meet a mismatch together,
        // one of them reports it and later messages stay silent.
        if (!g_minorVersionLogged.exchange(true))
            KVATUException::Report(0, KVATUErr::DEBUG, "Protocol minor version mismatch");
        break;
    default:
        throw KVATUException(static_cast<int>(check), KVATUErr::ERROR,
                             KVATUErrStr("Cannot create message - invalid protocol version ") +
                                 static_cast<unsigned int>(version));
    }

    // Held in a unique_ptr so that the exceptions below delete the message; release() at the end
    // hands it to the caller.
    std::unique_ptr<KVATPMessage> m(NewRegisteredMessage(type, flags));
    if (!m) {
        // Without an installed creator a routable message is treated like any unknown type: a
        // warning, then the base class.
        if (flags & ROUTABLE) {
            // With a routable creator installed, only a failure of it lands here.
            if (g_routableCreator.load())
                throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                                     KVATUErrStr("Failed to create new message of type ") +
                                         static_cast<unsigned int>(type));
        }
        ReportUnknownType(type);
        // The nothrow form turns a failed allocation into null, so it leaves as a KVATUException
        // that names the message type.
        m.reset(new (std::nothrow) KVATPMessage());
        if (!m)
            throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                                 KVATUErrStr("Failed to create new message of type ") +
                                     static_cast<unsigned int>(type));
    }

    // The header's values replace whatever the constructor has set.
    m->m_protocolId = protocolId;
    m->m_version = version;
    m->m_seqno = seqno;
    m->m_type = type;
    m->m_flags = flags;
    if (m->HasByteStream())
        ReportDefaultConstructor(type);
    // The header is written in place in front of the body, so the reserve is
    // the header's own size whatever the caller read.
    m->NewByteStream(protocol.HeaderSize(), 0, dataSize, numFields, nullptr);
    // A received body is still in the form its flags announce, so the state starts out equal to
    // them. Left false, Uncompress and Decrypt would return at once and the packed bytes would be
    // decoded as fields.
    m->m_compressed = (flags & COMPRESSED) != 0;
    m->m_encrypted = (flags & ENCRYPTED) != 0;
    m->GetByteStream().Start();
    return m.release();
}

// Call it once the body bytes have been filled in. It reports no result: a KVATUException ends
// here, while other exceptions, such as std::bad_alloc, still reach the caller.
void KVATPMessage::BuildInbound(KVATPMessage* m)
{
    if (!m)
        return;
    try {
        m->Uncompress();
        // A body that could not be inflated is not deciphered or decoded: the
        // error is logged and the caller sees IsCompressed().
        if (m->IsCompressed())
            return;
        // Has to follow Uncompress: the sender compressed bytes that were already enciphered, so
        // the cipher text exists again only after inflating.
        m->Decrypt();
        // Back to the first field, where decoding begins.
        m->Start();
        if (m->IsNamedMessage())
            m->DecodeInbound();
    } catch (const KVATUException&) {
        // Already in the error log; the message keeps what was decoded.
    }
}

// ---------------------------------------------------------------- compression

void KVATPMessage::Compress()
{
    // Acts only when compression is asked for and not yet done, so a second GetBuffer does not
    // pack the body twice.
    if (!(m_flags & COMPRESSED) || m_compressed || !HasByteStream())
        return;
    KVATUByteStream& body = GetByteStream();
    const unsigned int n = body.GetStreamSize();
    const unsigned short c = body.GetNumFields();

    // Worth sending only when it is smaller than the body: at most n - 16
    // bytes of output, which also keeps the new body within 65,535 bytes.
    bool done = false;
    if (n > kCompressedPrefix + 1) {
        // With a body of 1000 bytes the output may take 984; with the 15-byte prefix that makes at
        // most 999, always a saving. If the data does not fit, compress fails and the body stays
        // as it is. Bodies of up to 16 bytes are not tried, which also keeps this subtraction from
        // wrapping.
        uLongf m = n - kCompressedPrefix - 1;
        std::unique_ptr<Bytef[]> out(new (std::nothrow) Bytef[m]);
        // On entry m is the room in the output, on return the number of bytes written.
        if (out && compress(out.get(), &m, reinterpret_cast<const Bytef*>(body.GetData()), n) == Z_OK) {
            try {
                // Built beside the old body and swapped in only when all three fields are packed,
                // so an exception leaves the original body usable.
                std::unique_ptr<KVATUByteStream> packed(
                    new KVATUByteStream(body.GetHeaderReserve(), body.GetOffset(), 0, 0, nullptr));
                // Uncompress reads these values at fixed offsets, so the order and types of the
                // three fields must not change without it.
                KVATPField::UInt16(KVATPFieldIds::COMPRESSED_LENGTH, static_cast<unsigned short>(n)) >> *packed;
                KVATPField::UInt16(KVATPFieldIds::COMPRESSED_FIELDS, c) >> *packed;
                KVATPField::Buffer(KVATPFieldIds::COMPRESSED_DATA, reinterpret_cast<const char*>(out.get()),
                                   static_cast<unsigned short>(m), false, KVATUField::Buffer) >>
                    *packed;
                SetByteStream(packed.release());
                m_compressed = true;
                done = true;
            } catch (const KVATUException&) {
            } catch (const std::bad_alloc&) {
            }
        }
    }
    // Sent as it is, and the peer is told so.
    if (!done)
        m_flags = static_cast<unsigned char>(m_flags & ~COMPRESSED);
}

void KVATPMessage::Uncompress()
{
    // A body that failed once is not tried (and reported) again.
    if (!(m_flags & COMPRESSED) || !m_compressed || !HasByteStream() || m_malformed)
        return;
    KVATUByteStream& body = GetByteStream();
    const char* data = body.GetData();
    const unsigned int length = body.GetStreamSize();
    // The order of the tests matters: GetU16 reads bytes 13 and 14, and the subtraction is
    // unsigned, so a length below 15 must be ruled out first. A body of 40 bytes leaves 25 for
    // data, and an announced 26 is refused.
    if (!data || length < kCompressedPrefix || length - kCompressedPrefix < GetU16(data + 13)) {
        m_malformed = true;
        KVATUException::Report(KVATP_ERR_UNCOMPRESS, KVATUErr::ERROR, "Failed to uncompress message buffer");
        return;
    }
    // The two counts take five bytes apiece with the value in the last two: the original length at
    // 3, the field count at 8. The data field follows the same pattern with its own length at 13,
    // and its bytes start at 15.
    const unsigned int n = GetU16(data + 3);
    const unsigned short c = GetU16(data + 8);
    const unsigned int m = GetU16(data + 13);

    // Adding the prefix keeps the request above zero for an empty body, so a null result really
    // means that memory ran out.
    char* inflated = static_cast<char*>(std::malloc(kCompressedPrefix + n));
    if (!inflated) {
        // Not marked as malformed, unlike a broken body: a later call may find the memory and
        // succeed.
        KVATUException::Report(KVATP_ERR_MESSAGE_CREATE, KVATUErr::ERROR,
                               KVATUErrStr("Failed to allocate uncompression buffer, size ") + (kCompressedPrefix + n));
        return;
    }
    // Limits the output to the announced size; data that would inflate to more makes uncompress
    // fail instead of writing past the block.
    uLongf got = n;
    const int rc = uncompress(reinterpret_cast<Bytef*>(inflated), &got,
                              reinterpret_cast<const Bytef*>(data + kCompressedPrefix), m);
    // Anything but exactly the announced bytes is a broken body. An empty body
    // is a valid announcement: a peer may compress a message without fields.
    if (rc != Z_OK || got != n) {
        std::free(inflated);
        m_malformed = true;
        KVATUException::Report(KVATP_ERR_UNCOMPRESS, KVATUErr::ERROR, "Failed to uncompress message buffer");
        return;
    }
    try {
        std::unique_ptr<KVATUByteStream> restored(new KVATUByteStream(body.GetHeaderReserve(), body.GetOffset(),
                                                                      static_cast<unsigned short>(n), c, inflated));
        // The header lives in the reserve in front of the body, so it is carried over before the
        // old stream is replaced.
        if (restored->GetBuffer() && body.GetBuffer())
            std::memcpy(restored->GetBuffer(), body.GetBuffer(), body.GetHeaderReserve());
        restored->Start();
        std::free(inflated);
        SetByteStream(restored.release());
    } catch (...) {
        std::free(inflated);
        throw;
    }
    // The COMPRESSED flag stays set, so the next GetBuffer packs the body again.
    m_compressed = false;
}

// ---------------------------------------------------------------- cipher

void KVATPMessage::Encrypt()
{
    if (!(m_flags & ENCRYPTED) || m_encrypted || !HasByteStream())
        return;
    // The cipher pass starts at the header, so the header bytes are filled in first. They do not
    // go out that way: GetBuffer writes them again afterwards, and CreateInbound can read the
    // header before anything is deciphered.
    FillHeader();
    // Header and body from the first header byte: body byte j meets key byte j mod 15.
    KVATUEncryption::Encrypt(reinterpret_cast<unsigned char*>(GetByteStream().GetBuffer()), GetBufferSize(),
                             EncryptionKey(), sm_uiEncryptionKeyLen);
    m_encrypted = true;
}

void KVATPMessage::Decrypt()
{
    if (!(m_flags & ENCRYPTED) || !m_encrypted || !HasByteStream())
        return;
    FillHeader();
    KVATUEncryption::Decrypt(reinterpret_cast<unsigned char*>(GetByteStream().GetBuffer()), GetBufferSize(),
                             EncryptionKey(), sm_uiEncryptionKeyLen);
    m_encrypted = false;
}

void KVATPMessage::FillHeader() { KVATUMessage::FillHeader(); }

// May change the form of the body: after the call it can be enciphered and compressed, and
// AddField, ReadField or Contains restore it when needed. The pointer leads into the message's own
// stream, so it does not survive a replacement of the body.
char* KVATPMessage::GetBuffer()
{
    // Most messages ask for neither.
    if (m_flags & ENCRYPTED)
        Encrypt();
    if (m_flags & COMPRESSED)
        Compress();
    // Comes last because the cipher has run over the header and compression has changed the body's
    // size, field count and possibly the flags.
    FillHeader();
    return GetByteStream().GetBuffer();
}

void KVATPMessage::RestoreBody()
{
    Uncompress();
    // Uncompress only reports a broken body, and on later calls says nothing at all. Throwing here
    // keeps Decrypt from running over bytes that are still compressed.
    if ((m_flags & COMPRESSED) && m_compressed)
        throw KVATUException(KVATP_ERR_UNCOMPRESS, KVATUErr::ERROR, "Failed to uncompress message buffer");
    Decrypt();
}

// ---------------------------------------------------------------- fields

KVATPMessage& KVATPMessage::AddField(const FieldParts& f)
{
    // A plain body needs no restoring.
    if (m_compressed || m_encrypted)
        RestoreBody();
    // Without a body the generic message refuses the field.
    if (m_stream)
        m_stream->End();
    // Never reached with a body that is still compressed, since RestoreBody throws then; a field
    // packed behind compressed bytes could not be found again.
    KVATUMessage::operator<<(FieldOf(f));
    return *this;
}

KVATPMessage& KVATPMessage::ReadField(KVATPField& f)
{
    // Only the first read of a packed body restores and rewinds it. After that both states are
    // false, and further reads continue from the current position.
    if (m_compressed || m_encrypted) {
        RestoreBody();
        // Restoring replaces or rewrites the body: read it from its start.
        if (!m_compressed && !m_encrypted)
            Start();
    }
    KVATUMessage::operator>>(f);
    return *this;
}

// Goes straight to the generic message: unlike AddField it neither restores a packed body nor
// moves to its end. The override keeps the result a KVATPMessage for chained calls.
KVATPMessage& KVATPMessage::operator<<(const KVATUField& f)
{
    KVATUMessage::operator<<(f);
    return *this;
}

KVATPMessage& KVATPMessage::operator>>(KVATUField& f)
{
    KVATUMessage::operator>>(f);
    return *this;
}

// A packed body is restored in place, so asking can change the message's form, though not its
// content. A body that cannot be restored answers false instead of throwing.
bool KVATPMessage::Contains(unsigned short id)
{
    if (!HasByteStream())
        return false;
    try {
        if (m_compressed || m_encrypted)
            RestoreBody();
    } catch (const KVATUException&) {
        return false;
    }
    // Read through a view, so the body's position and index stay as they are.
    KVATUByteStream& body = GetByteStream();
    KVATUByteStream view(body.GetData(), body.GetStreamSize(), body.GetNumFields());
    try {
        // Bounded by position, not by the announced field count; an empty body ends the loop
        // before the first read.
        while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
            KVATPField f;
            f << view;
            if (f.Id() == id)
                return true;
        }
    } catch (const KVATUException&) {
        // A malformed rest of the body holds nothing we can find.
    }
    return false;
}

// Returns true for the four ids handled here. The timestamps are stored through the safe
// accessors, so a wrong type gives 0 instead of an error; the other two are recognised but not
// kept.
bool KVATPMessage::CheckField(KVATPField& f)
{
    switch (f.Id()) {
    case KVATPFieldIds::TIMESTAMP_GMT: m_timestampGMT = f.ValueUInt32Safe(); return true;
    case KVATPFieldIds::TIMESTAMP_MS: m_timestampMS = f.ValueInt32Safe(); return true;  // 0 for other types
    case KVATPFieldIds::IMPLEMENTATION:
    case KVATPFieldIds::CHECKSUM: return true;
    default: return false;
    }
}

KVATPMessage::TimestampDetails KVATPMessage::GetTimestampDetails() const
{
    TimestampDetails d;
    d.timestampGMT = m_timestampGMT;
    d.timestampMS = m_timestampMS;
    return d;
}

void KVATPMessage::RetainFieldData(KVATPField& f)
{
    // A field is deciphered before it is inflated, the reverse of the order used for a whole body.
    f.Decrypt();
    f.Uncompress();
    // Taking over the bytes lets pointers into the decoded value outlive the field. Null means the
    // field made no copy, so there is nothing to keep.
    char* own = f.ReleaseOwnBytes();
    if (!own)
        return;
    try {
        // The list may fail to grow; until the pointer is in it nobody else would free the bytes,
        // hence the handler.
        m_retained.push_back(own);
    } catch (...) {
        std::free(own);
        throw;
    }
}

// Ends the life of all retained field data, so pointers decoded from it must not be used
// afterwards. Clearing the list makes a second call harmless.
void KVATPMessage::ReleaseRetainedFieldData()
{
    for (char* p : m_retained)
        std::free(p);
    m_retained.clear();
}

// ---------------------------------------------------------------- times

void KVATPMessage::SetTimeRecieved(unsigned int tick)
{
    int32_t seconds = 0, ms = 0;
    // The clock time is taken at this call, while the tick comes from the caller, so the two can
    // stem from slightly different moments.
    KVATUTime::GetTime(seconds, ms);
    m_receiveTime = KVATUTime(seconds);
    m_receiveMs = static_cast<uint32_t>(ms);
    m_receiveTick = tick;
}

void KVATPMessage::GetTimeTRecieved(KVATUTime& t, unsigned int& ms) const
{
    t = m_receiveTime;
    ms = m_receiveMs;
}

// ---------------------------------------------------------------- copies

void KVATPMessage::CopyInto(KVATPMessage& m) const
{
    // Carries over the header values, the body and its state. Timestamps, receive times and
    // retained field data are not copied.
    m.m_seqno = m_seqno;
    m.m_type = m_type;
    m.m_flags = m_flags;
    if (m.HasByteStream())
        ReportDefaultConstructor(m_type);
    if (HasByteStream()) {
        std::unique_ptr<KVATUByteStream> body(new KVATUByteStream(GetByteStream()));
        // The copy reads from its first field, wherever the source's position was.
        body->Start();
        m.SetByteStream(body.release());
    } else {
        m.SetByteStream(nullptr);
    }
    // Keeps state and flag in step. A state left true without its flag could never be cleared,
    // because Uncompress and Decrypt return early when the flag is missing.
    m.m_compressed = (m_flags & COMPRESSED) ? m_compressed : false;
    m.m_encrypted = (m_flags & ENCRYPTED) ? m_encrypted : false;
    m.m_malformed = m_malformed;
}

// Prefers the registered class, so the copy has the type its message number calls for; its fields
// are copied as a body and not decoded. The caller owns the result, which is null when copying
// fails.
KVATPMessage* KVATPMessage::Clone() const
{
    KVATPMessage* m = NewRegisteredMessage(m_type, m_flags);
    if (m) {
        try {
            CopyInto(*m);
        } catch (const KVATUException&) {
            delete m;
            return nullptr;
        } catch (const std::bad_alloc&) {
            delete m;
            return nullptr;
        }
        return m;
    }
    ReportUnknownType(m_type);
    try {
        return new KVATPMessage(*this);
    } catch (const KVATUException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

KVATPMessage* KVATPMessage::CreateFilteredMessage(KVATPMessage* m, KVTValSlist<int> ids)
{
    if (!m)
        return nullptr;
    const unsigned short type = m->GetType();
    KVATPMessage* result = nullptr;
    try {
        // A plain base-class message collects the remaining fields; Clone then turns it into one
        // of the registered class.
        KVATPMessage filtered(type, m->GetFlags(), m->GetSeqno());
        if (m->HasByteStream()) {
            // Works on the source itself, which is left inflated and deciphered. If that fails,
            // the outer handler makes the result null.
            m->RestoreBody();
            KVATUByteStream& body = m->GetByteStream();
            KVATUByteStream view(body.GetData(), body.GetStreamSize(), body.GetNumFields());
            while (view.Loc() < static_cast<int>(view.GetStreamSize())) {
                KVATPField f;
                // An exception here leaves the loop for the outer handler, so the result is null
                // and not a message with the fields read so far.
                f << view;  // a malformed rest ends the copy
                bool drop = false;
                // The listed ids are narrowed to 16 bits before the comparison, so 65541 matches
                // field 5.
                for (const KVSListNode<int>* node = ids.head; node; node = node->next)
                    if (static_cast<unsigned short>(node->value) == f.Id())
                        drop = true;
                if (drop)
                    continue;
                try {
                    filtered << f;
                } catch (const KVATUException&) {
                    // A field that cannot be packed is left out.
                }
            }
        }
        result = filtered.Clone();
    } catch (const KVATUException&) {
        result = nullptr;
    } catch (const std::bad_alloc&) {
        result = nullptr;
    }
    // Also covers a Clone that returned null without throwing.
    if (!result)
        KVATUException::Report(KVATP_ERR_MESSAGE_CREATE, KVATUErr::WARNING,
                               KVATUErrStr("Failed to create new message of type ") + static_cast<unsigned int>(type));
    return result;
}

// ---------------------------------------------------------------- text form

void KVATPMessage::Print(std::ostream& os)
{
    const KVATUMessageDesc* desc = m_protocol.GetMessageDesc(m_type);
    if (m_type == kExtendedMessageType)
        os << " Extended Message " << Describe(Level1) << "\n";
    else if (desc)
        os << desc->GetName() << " Message\n";
    else if (IsRoutable())
        os << "Routable Message\n";
    else
        os << "Message " << m_type << "\n";

    // The fields of a packed body cannot be read as they stand, so the sizes and the state are
    // printed in their place.
    if (m_compressed || m_encrypted) {
        char text[128];
        std::snprintf(text, sizeof text, "Seqno %u, Flags 0x%x, Size %u, Data size %u, Fields %u", m_seqno,
                      static_cast<unsigned int>(m_flags), GetBufferSize(), static_cast<unsigned int>(GetDataSize()),
                      static_cast<unsigned int>(GetNumFields()));
        os << text << (m_compressed ? " [Compressed]" : "") << (m_encrypted ? " [Encrypted]" : "") << "\n";
        if (!GetAlwaysLogFields()) {
            os.flush();
            return;
        }
        // Printing never changes the message: the fields come from a restored copy.
        try {
            KVATPMessage copy(*this);
            copy.RestoreBody();
            copy.Start();
            // The cast selects the generic operator. With the KVATPMessage overload, printing
            // would come back to Print and never end.
            os << static_cast<KVATUMessage&>(copy);
        } catch (const KVATUException&) {
        }
        os.flush();
        return;
    }
    os << static_cast<KVATUMessage&>(*this);
    os.flush();
}

std::ostream& operator<<(std::ostream& os, KVATPMessage& m)
{
    m.Print(os);
    return os;
}

KVATUErrLog& operator<<(KVATUErrLog& log, KVATPMessage& m)
{
    // Formatted completely before the log sees it, so the message arrives in one call and not in
    // pieces.
    std::ostringstream text;
    m.Print(text);
    return log << text.str().c_str();
}

KVATUTransLog& operator<<(KVATUTransLog& log, KVATPMessage& m)
{
    std::ostringstream text;
    m.Print(text);
    return log << text.str().c_str();
}
