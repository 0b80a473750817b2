#pragma once
// KVATUField: one typed field of the wire protocol (16-bit id, a type byte, the
// value), packed big-endian into a KVATUByteStream and read back from one.
//
// The type byte holds the field type in its low five bits, 0x40 when the value
// is compressed and 0x80 when it is enciphered with the field key. Reading a
// field refers into the stream's bytes instead of copying them; a field copies
// a value only to transform it (decipher, inflate) or when it is itself copied.
// Every read is checked against the stream's used data: a malformed field is a
// KVATUException (10004, 10005), never a read outside the buffer.
//
// A field belongs to the thread that builds or reads it. The field key is a
// process-wide setting made once at start-up, before messages are built.

#include "platform/export.h"

#include <cstdint>
#include <iosfwd>

class KVATUByteStream;

// The value of a field, in the member that its type selects.
union KVATUDataRep {
    int8_t i8;        // Int8
    uint8_t u8;       // Byte
    int16_t i16;      // Int16
    uint16_t u16;     // UInt16
    int32_t i32;      // Int32, DateTime
    uint32_t u32;     // UInt32, Date, Time, Enumerated
    int64_t i64;      // Int64
    uint64_t u64;     // UInt64
    double d;         // Decimal
    const char* str;  // String: zero-terminated characters
    struct {
        uint16_t len;
        const char* data;
    } buffer;         // Buffer
    struct {
        uint8_t category;
        uint8_t decimals;
        int32_t value;
    } fixed;          // FixedDecimal
    struct {
        uint16_t numFields;
        uint16_t origLen;  // length before compression (not sent)
        uint16_t len;
        const char* data;
    } stream;         // ByteStream: nested packed fields
};

class OMBX_EXPORT KVATUField {
public:
    enum FieldType {
        Unknown = 0,
        Int8 = 1,
        Byte = 2,
        Int16 = 3,
        UInt16 = 4,
        Int32 = 5,
        UInt32 = 6,
        DateTime = 7,
        String = 8,
        Buffer = 9,
        Decimal = 10,
        FixedDecimal = 11,
        EncryptedString = 12,
        Date = 13,
        Time = 14,
        ByteStream = 15,
        Enumerated = 16,
        Empty = 17,
        Int64 = 18,
        UInt64 = 19
    };
    // Scaling of a fixed decimal: 1 four decimal places, 2 six, 3 eight, 4 none
    // (integer); 0 keeps a plain double.
    enum DecimalCategory {
        NoCategory = 0,
        FourDecimals = 1,
        SixDecimals = 2,
        EightDecimals = 3,
        NoDecimals = 4
    };
    // 0 plain, 1 compress at construction, 2 the bytes given are already compressed.
    enum FieldCompressionType {
        NotCompressed = 0,
        CompressOnBuild = 1,
        AlreadyCompressed = 2
    };

    static constexpr unsigned int FIELD_OVERHEAD = 3;        // id and type byte
    static constexpr unsigned int numFieldTypes = 20;
    static constexpr unsigned int sm_uiStreamSizeFieldLength = 2;  // prefix of compressed data
    static constexpr unsigned int sm_uiEncryptionKeyLen = 6;       // five characters and the zero byte
    static constexpr unsigned char TYPE_MASK = 0x1F;
    static constexpr unsigned char COMPRESSED_FLAG = 0x40;
    static constexpr unsigned char ENCRYPTED_FLAG = 0x80;
    // Display names of the types 0-19.
    static const char* const fieldTypeList[numFieldTypes];

    // The field key (KVATUCipherSettings::FieldKey): five characters and a
    // zero byte, XORed over enciphered values. Obfuscation, not
    // confidentiality: every peer holds the key.
    static const unsigned char* EncryptionKey();

    // Constructors: every one sets the id and the type byte, no own bytes and
    // no compressed form. Texts and bytes are referred to, not copied (except
    // when enciphering) and must outlive the field's use.
    explicit KVATUField(FieldType t);  // id 0, no value: the form a field is read into
    KVATUField();                      // id 0, Empty
    explicit KVATUField(int id);       // Empty
    KVATUField(int id, char v);              // Int8
    KVATUField(int id, unsigned char v);     // Byte
    KVATUField(int id, short v);             // Int16
    KVATUField(int id, unsigned short v);    // UInt16
    // DateTime: seconds since 1970 UTC, 32 bits on the wire.
    KVATUField(int id, long seconds);
    // A 32-bit value of type t (numeric types only; other types hold no value).
    KVATUField(int id, int v, FieldType t);
    // A string (t is String); a null text packs as the empty string.
    KVATUField(int id, const char* s, FieldType t);
    KVATUField(int id, char* s, FieldType t);
    // The unsigned 32-bit types UInt32, Date, Time and Enumerated (others hold no value).
    KVATUField(int id, unsigned int v, FieldType t);
    KVATUField(int id, long long v, FieldType t);           // Int64
    KVATUField(int id, unsigned long long v, FieldType t);  // UInt64
    // Decimal; a NaN throws KVATUException 10019.
    KVATUField(int id, double v, FieldType t);
    // Fixed decimal scaled by the category (see the .cpp); a NaN, or a value
    // outside the signed 32-bit range once scaled, throws KVATUException 10019.
    KVATUField(int id, double v, DecimalCategory c, FieldType t);
    // Buffer of `len` bytes; with `encrypt` the bytes are copied and enciphered.
    KVATUField(int id, const char* data, unsigned short len, bool encrypt, FieldType t);
    KVATUField(int id, char* data, unsigned short len, bool encrypt, FieldType t);
    // ByteStream over the used data of `s` (referred to): compressed at once
    // for CompressOnBuild, marked compressed (type byte 0x4F) for AlreadyCompressed.
    KVATUField(int id, KVATUByteStream& s, FieldCompressionType c);

    KVATUField(const KVATUField& other);
    KVATUField& operator=(const KVATUField& other);
    virtual ~KVATUField();

    virtual unsigned short Id() const { return m_id; }
    // The field type (low five bits of the type byte).
    virtual unsigned char Type() const { return static_cast<unsigned char>(m_type & TYPE_MASK); }
    virtual const KVATUDataRep& Data() const { return m_value; }
    // The whole type byte, flags included.
    unsigned char TypeByte() const { return m_type; }

    // The name registered for the id in the protocol, "" when there is none.
    const char* Name() const;
    // The packed size of the field as it stands.
    unsigned int Size() const;
    // The bytes the field took in the stream it was last read from (0 when it
    // was not read); Unwind steps back by this.
    unsigned int WireSize() const { return m_wireSize; }

    bool IsEncrypted() const { return (m_type & ENCRYPTED_FLAG) != 0; }
    // True for the password fields (PASSWORD, NEW_PASSWORD, CONFIRMED_PASSWORD,
    // PASSWORD_HINT), whose values are never printed or logged.
    static bool IsPasswordField(uint16_t id);
    bool IsCompressed() const { return (m_type & COMPRESSED_FLAG) != 0; }
    void SetEncryptedFlag() { m_type |= ENCRYPTED_FLAG; }

    // Packs the field at the stream's position; no room throws 10004, a type
    // that cannot be packed 10005. A failed pack leaves the stream unchanged.
    void operator>>(KVATUByteStream& s) const;
    // Reads the next field of the stream into this field. Past the end, or a
    // value running past the used data, throws 10004; an unknown type 10005.
    // A failed read leaves the stream's position and this field unchanged.
    void operator<<(KVATUByteStream& s);

    // Field cipher for String, Buffer and ByteStream values; other types, and
    // values already in the wanted state, are left alone.
    void Encrypt();
    void Decrypt();
    // zlib compression of a ByteStream value behind a two-byte big-endian
    // prefix holding the original length. Compress never grows the value (a
    // value that would not shrink stays plain); a failed inflate leaves the
    // field as it was, still marked compressed.
    void Compress();
    void Uncompress();

    // Compression statistics of a compressed ByteStream field (0 otherwise).
    unsigned int GetCompressionLen() const;
    unsigned int GetCompressionOriginalLen() const;
    unsigned int GetCompressionSavingBytes() const;
    double GetCompressionSavingRatio() const;
    // A new owning stream (the caller deletes it) holding the compressed form
    // of a ByteStream field. 10017 when there is none, 10018 for another type.
    KVATUByteStream* GetCompressedByteStream();

protected:
    // Frees the own bytes (the value must no longer point into them).
    void ReleaseOwn();

    uint16_t m_id = 0;
    uint8_t m_type = Empty;            // type byte, flags included
    KVATUDataRep m_value{};
    uint16_t m_compressedLen = 0;      // recorded compressed form (prefix included)
    const char* m_compressed = nullptr;
    uint32_t m_ownSize = 0;            // bytes the field owns and frees
    char* m_own = nullptr;
    uint32_t m_wireSize = 0;           // size of the field in the stream it was read from

private:
    void SetNumber(FieldType t, int64_t v);
    // Makes the value (String, Buffer, ByteStream) the field's own copy.
    void MakeOwn();
    void CopyFrom(const KVATUField& other);
    // XORs the field key over the own copy of the value.
    void Cipher();
};

// Prints the field on one line (a nested stream ends its own lines). The
// values of password fields and of enciphered fields are not shown: the line
// says "[encrypted]" and the byte count instead. A stream nested 32 levels
// deep shows its byte count instead of its fields.
OMBX_EXPORT std::ostream& operator<<(std::ostream& os, const KVATUField& f);
