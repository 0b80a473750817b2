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
// Packing and reading first try inline fast paths, which take a field whose
// bytes fit with room to spare; the general paths behind them take every
// other case and report what is wrong. Both give the same bytes, values and
// stream state.
//
// A field belongs to the thread that builds or reads it. The field key is a
// process-wide setting made once at start-up, before messages are built.

#include "platform/export.h"
#include "utilities/wire/byte_stream.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iosfwd>

// The fast paths of packing and reading are inlined at every call, where the
// field's type is often known and most of their tests fold away, and laid out
// as the straight way through, the general paths off it.
#define KVATU_FAST_PATH inline __attribute__((always_inline))
#define KVATU_FAST(condition) __builtin_expect(static_cast<bool>(condition), 1)
#define KVATU_RARE(condition) __builtin_expect(static_cast<bool>(condition), 0)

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
    } buffer;  // Buffer
    struct {
        uint8_t category;
        uint8_t decimals;
        int32_t value;
    } fixed;  // FixedDecimal
    struct {
        uint16_t numFields;
        uint16_t origLen;  // length before compression (not sent)
        uint16_t len;
        const char* data;
    } stream;  // ByteStream: nested packed fields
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
    enum DecimalCategory { NoCategory = 0, FourDecimals = 1, SixDecimals = 2, EightDecimals = 3, NoDecimals = 4 };
    // 0 plain, 1 compress at construction, 2 the bytes given are already compressed.
    enum FieldCompressionType { NotCompressed = 0, CompressOnBuild = 1, AlreadyCompressed = 2 };

    static constexpr unsigned int FIELD_OVERHEAD = 3;  // id and type byte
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
    // Id 0, no value: the form a field is read into.
    explicit KVATUField(FieldType t) : m_type(static_cast<uint8_t>(t)) {}
    KVATUField() = default;                                           // id 0, Empty
    explicit KVATUField(int id) : m_id(static_cast<uint16_t>(id)) {}  // Empty
    KVATUField(int id, char v) : m_id(static_cast<uint16_t>(id)), m_type(Int8) { m_value.i8 = static_cast<int8_t>(v); }
    KVATUField(int id, unsigned char v) : m_id(static_cast<uint16_t>(id)), m_type(Byte) { m_value.u8 = v; }
    KVATUField(int id, short v) : m_id(static_cast<uint16_t>(id)), m_type(Int16) { m_value.i16 = v; }
    KVATUField(int id, unsigned short v) : m_id(static_cast<uint16_t>(id)), m_type(UInt16) { m_value.u16 = v; }
    // DateTime: seconds since 1970 UTC, signed 32 bits on the wire.
    KVATUField(int id, long seconds) : m_id(static_cast<uint16_t>(id)), m_type(DateTime)
    {
        m_value.i32 = static_cast<int32_t>(seconds);
    }
    // A 32-bit value of type t (numeric types only; other types hold no value).
    KVATUField(int id, int v, FieldType t) : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        SetNumber(t, v);
    }
    // A string (t is String); a null text packs as the empty string.
    KVATUField(int id, const char* s, FieldType t) : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        if ((t & TYPE_MASK) == String || (t & TYPE_MASK) == EncryptedString)
            m_value.str = s;
    }
    KVATUField(int id, char* s, FieldType t) : KVATUField(id, static_cast<const char*>(s), t) {}
    // The unsigned 32-bit types UInt32, Date, Time and Enumerated (others hold no value).
    KVATUField(int id, unsigned int v, FieldType t) : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        SetNumber(t, v);
    }
    KVATUField(int id, long long v, FieldType t) : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        SetNumber(t, v);
    }
    KVATUField(int id, unsigned long long v, FieldType t)
        : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        if ((t & TYPE_MASK) == UInt64)
            m_value.u64 = v;
        else
            SetNumber(t, static_cast<int64_t>(v));
    }
    // Decimal; a NaN throws KVATUException 10019.
    KVATUField(int id, double v, FieldType t) : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        if (std::isnan(v))
            ThrowNaN(id);
        m_value.d = v;
    }
    // Fixed decimal scaled by the category: FourDecimals, SixDecimals and
    // EightDecimals keep that many decimal places, NoDecimals the integer;
    // NoCategory keeps a plain double and an unknown category no value. A NaN,
    // or a value outside the signed 32-bit range once scaled, throws
    // KVATUException 10019.
    KVATUField(int id, double v, DecimalCategory c, FieldType t)
        : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        if (std::isnan(v))
            ThrowNaN(id);
        if (c == NoCategory) {
            // A plain double; it travels as a Decimal whatever type was asked
            // for, since a FixedDecimal slot cannot carry it.
            m_type = Decimal;
            m_value.d = v;
            return;
        }
        if (c < FourDecimals || c > NoDecimals)
            return;  // unknown category: no value
        // The scaled parts only make sense in a FixedDecimal slot.
        m_type = static_cast<uint8_t>((m_type & ~TYPE_MASK) | FixedDecimal);
        // Truncate toward zero after adding a millionth of a unit in the value's
        // sign, so that values exact to the category's decimals survive the
        // binary rounding of the product (0.0003 * 10000 = 2.9999999999999996).
        double scaled = v * kFixedScales[c];
        scaled += (scaled < 0 ? -1e-6 : 1e-6);
        scaled = std::trunc(scaled);
        if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0))
            ThrowOutOfRange(id);
        m_value.fixed.category = static_cast<uint8_t>(c);
        m_value.fixed.decimals = kFixedDecimals[c];
        m_value.fixed.value = static_cast<int32_t>(scaled);
    }
    // Buffer of `len` bytes; with `encrypt` the bytes are copied and enciphered.
    KVATUField(int id, const char* data, unsigned short len, bool encrypt, FieldType t)
        : m_id(static_cast<uint16_t>(id)), m_type(static_cast<uint8_t>(t))
    {
        if ((t & TYPE_MASK) != Buffer)
            return;
        m_value.buffer.len = data ? len : 0;
        m_value.buffer.data = data;
        if (encrypt)
            Encrypt();
    }
    KVATUField(int id, char* data, unsigned short len, bool encrypt, FieldType t)
        : KVATUField(id, static_cast<const char*>(data), len, encrypt, t)
    {
    }
    // ByteStream over the used data of `s` (referred to): compressed at once
    // for CompressOnBuild, marked compressed (type byte 0x4F) for AlreadyCompressed.
    KVATUField(int id, KVATUByteStream& s, FieldCompressionType c) : m_id(static_cast<uint16_t>(id)), m_type(ByteStream)
    {
        m_value.stream.numFields = s.GetNumFields();
        m_value.stream.origLen = m_value.stream.len = s.GetStreamSize();
        m_value.stream.data = s.GetData();
        if (c == CompressOnBuild) {
            Compress();
        } else if (c == AlreadyCompressed) {
            m_type = ByteStream | COMPRESSED_FLAG;
            m_compressed = m_value.stream.data;
            m_compressedLen = m_value.stream.len;
        }
    }

    KVATUField(const KVATUField& other);
    KVATUField& operator=(const KVATUField& other);
    // Frees the own bytes without handing the field itself to a call, and is
    // inlined also in large functions: a field built for one call can then
    // live in registers.
    KVATU_FAST_PATH virtual ~KVATUField()
    {
        if (m_own)
            std::free(m_own);
    }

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
    KVATU_FAST_PATH void operator>>(KVATUByteStream& s) const
    {
        if (!KVATU_FAST(AppendFast(s, KVATUByteStream::MAX_DATA_SIZE, false)))
            Pack(s, PackedSize());
    }
    // Reads the next field of the stream into this field. Past the end, or a
    // value running past the used data, throws 10004; an unknown type 10005.
    // A failed read leaves the stream's position and this field unchanged.
    KVATU_FAST_PATH void operator<<(KVATUByteStream& s)
    {
        if (!KVATU_FAST(ReadFast(s)))
            Read(s);
    }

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
    uint8_t m_type = Empty;  // type byte, flags included
    KVATUDataRep m_value{};
    // The recorded compressed form (prefix included); the length means
    // something only while the pointer is set.
    uint16_t m_compressedLen = 0;
    const char* m_compressed = nullptr;
    uint32_t m_ownSize = 0;  // bytes the field owns and frees
    char* m_own = nullptr;
    uint32_t m_wireSize = 0;  // size of the field in the stream it was read from

private:
    friend class KVATUMessage;

    void SetNumber(FieldType t, int64_t v)
    {
        switch (t & TYPE_MASK) {
        case Int8:
        case Byte: m_value.u8 = static_cast<uint8_t>(v); break;
        case Int16:
        case UInt16: m_value.u16 = static_cast<uint16_t>(v); break;
        case Int32:
        case UInt32:
        case DateTime:
        case Date:
        case Time:
        case Enumerated: m_value.u32 = static_cast<uint32_t>(v); break;
        case Int64:
        case UInt64: m_value.i64 = v; break;
        case Decimal: m_value.d = static_cast<double>(v); break;
        default: break;  // no numeric value for this type
        }
    }
    [[noreturn]] static void ThrowNaN(int id);
    [[noreturn]] static void ThrowOutOfRange(int id);

    // Value bytes of the types that carry one big-endian number (a Decimal
    // as the bits of its double); 0 for the others.
    static constexpr uint8_t kNumberBytes[32] = {0, 1, 1, 2, 2, 4, 4, 4, 0, 0, 8, 0, 0, 4, 4, 0,
                                                 4, 0, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The fixed-decimal categories 1-4: a value is packed times the scale
    // (truncated) with that many decimal places, and read back times the unit.
    static constexpr double kFixedScales[5] = {0.0, 10000.0, 1000000.0, 100000000.0, 1.0};
    static constexpr uint8_t kFixedDecimals[5] = {0, 4, 6, 8, 0};
    static constexpr double kFixedUnits[5] = {0.0, 0.0001, 0.000001, 0.00000001, 1.0};
    // The fast paths move a field's fixed part as one 8-byte word, which
    // relies on the numeric members of KVATUDataRep all starting at its first
    // byte: true on a little-endian machine. Elsewhere they never apply.
    static constexpr bool kFastPaths = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    // The low `n` bytes (0-8) of `v`, most significant first, as the first
    // bytes of an 8-byte store. REQUIRES: 8 bytes writable at p.
    static void PutWord(char* p, uint64_t v, unsigned int n)
    {
        const uint64_t word = n != 0 ? __builtin_bswap64(v << (64 - 8 * n)) : 0;
        std::memcpy(p, &word, sizeof word);
    }
    // The 8 bytes at `p` as one big-endian number. REQUIRES: 8 bytes readable at p.
    static uint64_t GetWord(const char* p)
    {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        return __builtin_bswap64(word);
    }
    // Size() without the virtual call: the types that cannot be packed count
    // their id and type byte only, EncryptedString its text as well.
    unsigned int PackedSize() const
    {
        switch (m_type & TYPE_MASK) {
        case String:
        case EncryptedString:
            return FIELD_OVERHEAD + static_cast<unsigned int>(m_value.str ? std::strlen(m_value.str) : 0) + 1;
        case Buffer: return FIELD_OVERHEAD + 2 + m_value.buffer.len;
        case ByteStream: return FIELD_OVERHEAD + 4 + m_value.stream.len;
        case FixedDecimal: return FIELD_OVERHEAD + 6;
        default: return FIELD_OVERHEAD + kNumberBytes[m_type & TYPE_MASK];
        }
    }
    // Packs the field whose PackedSize() is `size` (see operator>>).
    void Pack(KVATUByteStream& s, unsigned int size) const;
    // Reads the next field of the stream (see operator<<).
    void Read(KVATUByteStream& s);

    // The fast paths of packing and reading, beside Pack and Read: they give
    // the same bytes, values and stream state, and answer false, having
    // changed nothing, where they do not apply (Pack and Read then take the
    // field, and report what is wrong with it).
    //
    // Appends a field of any type that can be packed at the end of a stream
    // with its own buffer and room for the field and 8 bytes more, when the
    // used data stays within `limit` bytes. The stream's position must stand
    // at the end, or with `toEnd` is first moved there.
    bool AppendFast(KVATUByteStream& s, unsigned int limit, bool toEnd) const;
    // Reads a field of any type that can be read into a field that owns no
    // bytes, where the used data holds the whole field. The value's first 8
    // bytes are read as one word: with fewer than 8 behind the type byte (the
    // last field of a stream) ReadTail gathers the ones there are.
    bool ReadFast(KVATUByteStream& s);
    bool ReadTail(KVATUByteStream& s);
    // ReadFast's reading of the field at `p`, whose value begins with `word`
    // (big-endian, zero past the data) and has `avail` bytes of used data from
    // its start; with `tail` a value may need more bytes than the word holds.
    template <bool tail>
    KVATU_FAST_PATH bool ReadAt(KVATUByteStream& s, const char* p, uint64_t word, size_t avail);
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

// The fast paths switch on the type itself, each case with its sizes as
// constants: the next field's place is then known as soon as the branch is
// predicted, without waiting for a table.
#define KVATU_NUMBER_CASES(ONE, TWO, FOUR, EIGHT)                                                                      \
    case Int8:                                                                                                         \
    case Byte: ONE; break;                                                                                             \
    case Int16:                                                                                                        \
    case UInt16: TWO; break;                                                                                           \
    case Int32:                                                                                                        \
    case UInt32:                                                                                                       \
    case DateTime:                                                                                                     \
    case Date:                                                                                                         \
    case Time:                                                                                                         \
    case Enumerated: FOUR; break;                                                                                      \
    case Decimal:                                                                                                      \
    case Int64:                                                                                                        \
    case UInt64: EIGHT; break

KVATU_FAST_PATH bool KVATUField::AppendFast(KVATUByteStream& s, unsigned int limit, bool toEnd) const
{
    if (!kFastPaths)
        return false;
    // The field's values first: where the field was just built they are
    // known here, and no store to the stream can hide them.
    const uint8_t typeByte = m_type;
    const uint16_t id = m_id;
    const unsigned int t = typeByte & TYPE_MASK;
    uint64_t word = 0;  // the fixed part behind the type byte
    unsigned int wordBytes;
    const char* bytes = nullptr;
    size_t count = 0;  // bytes copied behind the fixed part
    switch (t) {
        KVATU_NUMBER_CASES((word = m_value.u64, wordBytes = 1), (word = m_value.u64, wordBytes = 2),
                           (word = m_value.u64, wordBytes = 4), (word = m_value.u64, wordBytes = 8));
    case Empty: wordBytes = 0; break;
    case FixedDecimal:
        word = (static_cast<uint64_t>(m_value.fixed.category) << 40) |
               (static_cast<uint64_t>(m_value.fixed.decimals) << 32) | static_cast<uint32_t>(m_value.fixed.value);
        wordBytes = 6;
        break;
    case String:
        bytes = m_value.str ? m_value.str : "";
        count = std::strlen(bytes) + 1;  // with the terminator
        wordBytes = 0;
        break;
    case Buffer:
        word = m_value.buffer.len;
        wordBytes = 2;
        bytes = m_value.buffer.data;
        count = m_value.buffer.len;
        break;
    case ByteStream:
        word = (static_cast<uint64_t>(m_value.stream.numFields) << 16) | m_value.stream.len;
        wordBytes = 4;
        bytes = m_value.stream.data;
        count = m_value.stream.len;
        break;
    default: return false;
    }
    const size_t size = FIELD_OVERHEAD + wordBytes + count;
    const unsigned int length = s.m_length;
    char* p = s.m_data + length;
    if (KVATU_RARE(!s.m_buffer || (!toEnd && s.m_position != p)))
        return false;
    if (KVATU_RARE(length + size + 8 > s.m_capacity || length + size > limit))
        return false;
    // The count apart from the length: stored together, the two would make
    // the next field wait for a combined store.
    ++s.m_numFields;
    p[0] = static_cast<char>(id >> 8);
    p[1] = static_cast<char>(id);
    p[2] = static_cast<char>(typeByte);
    PutWord(p + FIELD_OVERHEAD, word, wordBytes);
    if (count > 0)
        std::memcpy(p + FIELD_OVERHEAD + wordBytes, bytes, count);
    // The new length from the sizes, not from the stream: no reloads.
    s.m_position = p + size;
    s.m_length = static_cast<uint16_t>(length + size);
    return true;
}

KVATU_FAST_PATH bool KVATUField::ReadFast(KVATUByteStream& s)
{
    if (!kFastPaths || KVATU_RARE(m_own))
        return false;
    const char* p = s.m_position;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(s.m_data);
    const uintptr_t used = s.m_length;
    // Before the data the offset is huge: refused as well.
    if (KVATU_RARE(used < FIELD_OVERHEAD + 8 || offset > used - FIELD_OVERHEAD - 8))
        return ReadTail(s);
    return ReadAt<false>(s, p, GetWord(p + FIELD_OVERHEAD), used - offset - FIELD_OVERHEAD);
}

template <bool tail>
KVATU_FAST_PATH bool KVATUField::ReadAt(KVATUByteStream& s, const char* p, uint64_t word, size_t avail)
{
    const char* v = p + FIELD_OVERHEAD;
    uint8_t typeByte = static_cast<uint8_t>(p[2]);
    KVATUDataRep value{};
    size_t need;
    switch (typeByte & TYPE_MASK) {
        KVATU_NUMBER_CASES((need = 1, value.u64 = word >> 56), (need = 2, value.u64 = word >> 48),
                           (need = 4, value.u64 = word >> 32), (need = 8, value.u64 = word));
    case Empty: need = 0; break;
    case FixedDecimal: {
        const unsigned int category = static_cast<unsigned int>(word >> 56);
        const int32_t scaled = static_cast<int32_t>(static_cast<uint32_t>(word >> 16));
        if (category >= 1 && category <= 4) {
            value.d = scaled * kFixedUnits[category];
            typeByte = static_cast<uint8_t>((typeByte & ~TYPE_MASK) | Decimal);
        } else {
            value.fixed.category = static_cast<uint8_t>(category);
            value.fixed.decimals = static_cast<uint8_t>(word >> 48);
            value.fixed.value = scaled;
        }
        need = 6;
        break;
    }
    case String: {
        // Short texts end within a few words: look for the terminator a word
        // at a time, and hand only a long rest to memchr.
        const char* end = nullptr;
        size_t at = 0;
        for (; at < 32 && at + 8 <= avail; at += 8) {
            uint64_t raw;
            std::memcpy(&raw, v + at, sizeof raw);
            // A zero byte's high bit; the lowest one marked is the first zero.
            const uint64_t zeros = (raw - 0x0101010101010101ull) & ~raw & 0x8080808080808080ull;
            if (zeros) {
                end = v + at + __builtin_ctzll(zeros) / 8;
                break;
            }
        }
        if (!end && avail > at)
            end = static_cast<const char*>(std::memchr(v + at, 0, avail - at));
        if (!end)
            return false;
        value.str = v;
        need = static_cast<size_t>(end - v) + 1;
        break;
    }
    case Buffer:
        value.buffer.len = static_cast<uint16_t>(word >> 48);
        value.buffer.data = v + 2;
        need = 2u + value.buffer.len;
        if (need > avail)
            return false;
        break;
    case ByteStream:
        value.stream.numFields = static_cast<uint16_t>(word >> 48);
        value.stream.len = value.stream.origLen = static_cast<uint16_t>(word >> 32);
        value.stream.data = v + 4;
        need = 4u + value.stream.len;
        if (need > avail)
            return false;
        break;
    default: return false;
    }
    // Within a word, a value lies inside the data unless the stream ends
    // within that word.
    if (tail && need > avail)
        return false;
    // The compressed form's length means nothing without its pointer.
    m_compressed = nullptr;
    m_id = static_cast<uint16_t>((static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]));
    m_type = typeByte;
    m_value = value;
    m_wireSize = static_cast<uint32_t>(FIELD_OVERHEAD + need);
    s.m_position = const_cast<char*>(v) + need;
    ++s.m_index;
    return true;
}

#undef KVATU_NUMBER_CASES
