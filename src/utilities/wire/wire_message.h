#pragma once
// KVATUMessage: one message of a wire protocol, the values of its 15-byte
// header and a byte stream holding its body, with room for the header in front
// of the body so that header and body leave as one block.
//
// A message is used by one thread at a time; ownership passes between threads
// through the hand-over queues. The IO number that labels a message in the
// logs is drawn from one process-wide atomic counter, so messages may be
// constructed on any thread.

#include "platform/export.h"
#include "utilities/text/string_value.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"

#include <cstdint>
#include <iosfwd>

class KVATUProtocol;

class OMBX_EXPORT KVATUMessage {
public:
    enum DescribeLevel_e { Level0 = 0, Level1 = 1, Level2 = 2, Level3 = 3 };

    // No stream (a subclass gives it one), all header values 0; the buffer size
    // then leaves out the extended header.
    explicit KVATUMessage(KVATUProtocol& p);
    // A received message from its packed header of `len` bytes. The body's
    // stream then has room for the announced data size: read GetDataSize() bytes
    // into GetData(). Throws KVATUException 10006 (header too short) or
    // 10007/10010/10011 (wrong protocol or major version).
    KVATUMessage(KVATUProtocol& p, const char* header, int len);
    // A new message to send, with an empty body.
    KVATUMessage(KVATUProtocol& p, unsigned int type, unsigned char flags, unsigned int seqno);
    // A new message whose body is `dataSize` bytes of `numFields` packed fields
    // copied from `data`.
    KVATUMessage(KVATUProtocol& p, unsigned int type, unsigned int numFields, unsigned char flags, unsigned int seqno,
                 unsigned int dataSize, const char* data);
    // Deep copy, positioned at the start of the body; keeps the IO number of the
    // counter as it stands.
    KVATUMessage(const KVATUMessage& other);
    KVATUMessage& operator=(const KVATUMessage& other);
    virtual ~KVATUMessage();

    // Packs `f` behind the body (10004 when it does not fit, 10005 for a type
    // that cannot be packed).
    KVATUMessage& operator<<(const KVATUField& f);
    // Reads the next field of the body into `f` (10004/10005 when malformed).
    KVATUMessage& operator>>(KVATUField& f);
    // Appends the used data and field count of `s` behind the body and leaves
    // the position behind them, so that a field packed next follows them.
    void AddData(KVATUByteStream& s);
    // Appends `len` bytes of `numFields` packed fields.
    void AddData(const char* data, unsigned int len, unsigned short numFields);
    void Start();
    void End();

    // Packs the header into the reserve in front of the body.
    virtual void FillHeader();
    virtual unsigned short GetDataSize() const;
    // Header and body: up to 65,535 + 15 bytes, hence 32 bits.
    virtual unsigned int GetBufferSize() const;
    virtual char* GetData() const;
    // Fills the header; the whole message, GetBufferSize() bytes, ready to send.
    virtual char* GetBuffer();
    // REQUIRES: the message has a stream.
    virtual KVATUByteStream& GetByteStream() const;
    virtual KVATUString Describe(DescribeLevel_e level);
    virtual KVATUString DescribeFull();
    // True for a message of the protocol layer's own class, which overrides
    // this: that layer takes a created message as its own without a dynamic
    // cast on every received message.
    virtual bool IsProtocolMessage() const { return false; }

    unsigned short GetNumFields() const;
    static unsigned int GetMaxDataSize() { return 65535; }
    static int GetHeaderSize();

    unsigned short GetType() const { return m_type; }
    void SetType(unsigned short type) { m_type = type; }
    unsigned int GetSeqno() const { return m_seqno; }
    void SetSeqno(unsigned int seqno) { m_seqno = seqno; }
    unsigned char GetFlags() const { return m_flags; }
    void SetFlags(unsigned char flags) { m_flags = flags; }
    unsigned short GetVersion() const { return m_version; }
    void SetVersion(unsigned short version) { m_version = version; }
    unsigned short GetProtocolId() const { return m_protocolId; }
    unsigned int GetIONumber() const { return m_ioNumber; }
    KVATUProtocol& GetProtocol() const { return m_protocol; }

    // The registered name of the type, or "Id <type>"; with the flag followed
    // by a blank and the IO number.
    KVATUString GetName(bool withIONumber);

protected:
    // The fast paths of operator<< and operator>> (see KVATUField): false,
    // having changed nothing, where they do not apply. Packing keeps the
    // message within its size limit; with `toEnd` it first moves the body's
    // position to its end (as End()), else the position must stand there.
    KVATU_FAST_PATH bool AppendFast(const KVATUField& f, bool toEnd)
    {
        // The header size as the constructor found it: no call here that
        // could hide the field's values from the compiler.
        const unsigned int header = m_headerBytes;
        return KVATU_FAST(m_stream && header != 0 && header < GetMaxDataSize()) &&
               f.AppendFast(*m_stream, GetMaxDataSize() - header, toEnd);
    }
    KVATU_FAST_PATH bool ReadFast(KVATUField& f) { return KVATU_FAST(m_stream) && f.ReadFast(*m_stream); }
    // What packing reads of a field. The general path behind a fast
    // operator<< takes these instead of the field, so that a field built for
    // the call never has to be laid out in memory.
    struct FieldParts {
        KVATUDataRep value;
        uint16_t id;
        uint8_t typeByte;
    };
    static FieldParts PartsOf(const KVATUField& f) { return FieldParts{f.m_value, f.m_id, f.m_type}; }
    // A field of these parts that owns nothing: it packs as the field they came from.
    static KVATUField FieldOf(const FieldParts& parts);

    // Gives the message a body stream (owned from then on), replacing any.
    void SetByteStream(KVATUByteStream* s);
    // Gives the message a new body, the owning stream that
    // KVATUByteStream(headerReserve, offset, size, numFields, src) makes, kept
    // in the message itself where it can be; replaces any. When the stream
    // cannot be made (10003) the message keeps the body it had.
    KVATUByteStream& NewByteStream(unsigned int headerReserve, unsigned int offset, unsigned short size,
                                   unsigned short numFields, char* src);
    bool HasByteStream() const { return m_stream != nullptr; }

    KVATUProtocol& m_protocol;
    KVATUByteStream* m_stream = nullptr;
    uint16_t m_type = 0;
    uint32_t m_seqno = 0;
    uint8_t m_flags = 0;
    uint16_t m_protocolId = 0;  // 0: the protocol's own
    uint16_t m_version = 0;     // 0: the protocol's own
    bool m_headerOnly = false;
    uint32_t m_ioNumber = 0;

private:
    // Header bytes in front of the body, fixed by the protocol and the
    // header-only flag at construction.
    uint32_t HeaderBytes() const;
    // The header size is looked up once, by the constructors: it is asked for
    // every field added.
    uint32_t CachedHeaderBytes() const
    {
        if (m_headerBytes == 0)
            m_headerBytes = HeaderBytes();
        return m_headerBytes;
    }
    mutable uint32_t m_headerBytes = 0;
    // Room for the body's stream inside the message, so that a message takes
    // one allocation (the stream's buffer) instead of two.
    bool IsInline(const KVATUByteStream* s) const
    {
        return s == reinterpret_cast<const KVATUByteStream*>(m_inlineStream);
    }
    // Where a new body goes: inside the message unless its body is there.
    void* StreamPlace() { return IsInline(m_stream) ? nullptr : m_inlineStream; }
    // Deletes a body, in place when it is inside the message.
    void DeleteStream(KVATUByteStream* s);
    alignas(KVATUByteStream) unsigned char m_inlineStream[sizeof(KVATUByteStream)];
};

// "Seqno .., Flags 0x.., Size .., Data size .., Fields .., ID 0x.., Version 0x.."
// then the body's fields as the stream printer writes them.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, KVATUMessage& m);
