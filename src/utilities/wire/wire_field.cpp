/*
 * Moves single fields between memory and their packed form: a big-endian id, a type byte with two
 * flag bits, then the value. Read leaves strings, buffers and nested streams pointing into the
 * stream's bytes, so those must outlive the field until a private copy in m_own replaces them.
 * Encrypt, Decrypt, Compress and Uncompress make such copies and keep the flags in step with the
 * bytes. A sender has to compress before it enciphers, and a receiver has to decipher before it
 * inflates, because Uncompress reads a plain length prefix. Printing recurses into nested streams
 * and hides enciphered and password values.
 */
#include "utilities/wire/wire_field.h"

#include "utilities/wire/cipher_settings.h"

#include "utilities/errors/errors.h"
#include "utilities/text/dump_buffer.h"
#include "utilities/text/time_value.h"
#include "utilities/wire/buffer_cipher.h"
#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_protocol.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace {

// The field key setting: five characters and the zero byte that takes part in
// the cycle. The default is what every peer of the network uses.

// Ids of the password fields, whose values the printer never shows.
constexpr uint16_t kPasswordIds[] = {0xFF02, 0xFFA5, 0xFFA6, 0xFB94};

// Indentation of the field printer: one tab at the top level, one more inside
// each nested stream. Per thread, so that printing threads do not meet.
thread_local unsigned int t_printDepth = 1;

// Nested streams are printed by recursion: below this many levels a stream
// shows its byte count only, so a peer's deep nesting cannot exhaust the stack.
constexpr unsigned int kMaxPrintDepth = 32;

// Scope guard for the indentation: the destructor restores the depth even when printing a nested
// stream throws, so later output on this thread keeps its level.
struct NestedPrint {
    NestedPrint() { ++t_printDepth; }
    ~NestedPrint() { --t_printDepth; }
};

// Big-endian whatever the host order: 0x1234 is stored as 0x12, 0x34. The caller must have checked
// that two bytes are free.
inline void PutU16(char* p, uint16_t v)
{
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v);
}
inline void PutU32(char* p, uint32_t v)
{
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
}
inline void PutU64(char* p, uint64_t v)
{
    PutU32(p, static_cast<uint32_t>(v >> 32));
    PutU32(p + 4, static_cast<uint32_t>(v));
}
inline uint16_t GetU16(const char* p)
{
    // The casts to uint8_t matter where char is signed: without them a byte such as 0x80 would be
    // sign-extended and set the upper bits of the result.
    return static_cast<uint16_t>((static_cast<uint8_t>(p[0]) << 8) | static_cast<uint8_t>(p[1]));
}
inline uint32_t GetU32(const char* p)
{
    // Each byte is widened to uint32_t before the shift, since shifting a promoted int left by 24
    // could run into its sign bit.
    return (static_cast<uint32_t>(static_cast<uint8_t>(p[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(p[3]));
}
inline uint64_t GetU64(const char* p) { return (static_cast<uint64_t>(GetU32(p)) << 32) | GetU32(p + 4); }

// Types that have a wire form: all but Unknown, EncryptedString and 20-31.
inline bool IsWireType(unsigned int t)
{
    return t != KVATUField::Unknown && t != KVATUField::EncryptedString && t < KVATUField::numFieldTypes;
}

// The types whose value is a pointer to bytes. Encrypt and Decrypt act on these alone; numbers
// travel as they are and never get the flag there.
inline bool HasBytes(unsigned int t)
{
    return t == KVATUField::String || t == KVATUField::Buffer || t == KVATUField::ByteStream;
}

// The throws sit out of the packing and reading paths, which stay small.
[[noreturn, gnu::cold, gnu::noinline]] void ThrowPastEnd()
{
    throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR, "Cannot unpack past end of bytestream");
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowNoRoom(unsigned int id, unsigned int typeByte)
{
    throw KVATUException(KVATU_ERR_STREAM_SPACE, KVATUErr::ERROR,
                         KVATUErrStr("Cannot pack past end of bytestream - insufficient space") + " id=" + id +
                             " type=" + typeByte);
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowUnknownType(const char* text, unsigned int t)
{
    throw KVATUException(KVATU_ERR_FIELD_TYPE, KVATUErr::ERROR, KVATUErrStr(text) + t);
}

// Pointers are compared as integers because ordering two pointers into different allocations with
// < has no specified result in C++.
uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// Indexed by the type number, so the order must follow the enum: String is entry 8, ByteStream
// entry 15. A new type needs its name at the matching place.
const char* const KVATUField::fieldTypeList[KVATUField::numFieldTypes] = {
    "Unknown",  "Int8",       "Byte",       "Int16",   "UInt16",       "Int32",           "UInt32",
    "DateTime", "String",     "Buffer",     "Decimal", "FixedDecimal", "EncryptedString", "Date",
    "Time",     "ByteStream", "Enumerated", "Empty",   "Int64",        "UInt64"};

// Cipher passes this length along with the key from KVATUCipherSettings; if the two lengths
// drifted apart, the cipher would cycle over the wrong number of key bytes.
static_assert(KVATUField::sm_uiEncryptionKeyLen == KVATUCipherSettings::FIELD_KEY_LENGTH, "field key length");

const unsigned char* KVATUField::EncryptionKey() { return KVATUCipherSettings::FieldKey(); }

// ---------------------------------------------------------------- construction

void KVATUField::ThrowNaN(int id)
{
    throw KVATUException(KVATU_ERR_BAD_VALUE, KVATUErr::ERROR, KVATUErrStr("is NaN [") + id + "]");
}

void KVATUField::ThrowOutOfRange(int id)
{
    throw KVATUException(KVATU_ERR_BAD_VALUE, KVATUErr::ERROR, KVATUErrStr("is out of range [") + id + "]");
}

KVATUField::KVATUField(const KVATUField& other) { CopyFrom(other); }

KVATUField& KVATUField::operator=(const KVATUField& other)
{
    // Self-assignment has to be skipped: ReleaseOwn would free the very bytes that CopyFrom is
    // about to copy.
    if (this != &other) {
        ReleaseOwn();
        CopyFrom(other);
    }
    return *this;
}

// Leaves m_value alone, so a value that pointed into the freed bytes dangles until the caller sets
// a new one. Callers therefore finish reading the old bytes first.
void KVATUField::ReleaseOwn()
{
    if (!m_own)
        return;  // the common case: the value refers to other bytes
    std::free(m_own);
    m_own = nullptr;
    m_ownSize = 0;
}

void KVATUField::CopyFrom(const KVATUField& other)
{
    // Overwrites m_own without freeing it, so the field must own nothing on entry; operator=
    // releases first for that reason. A value outside the other's own bytes is shared, not
    // duplicated, and so is m_compressed: both fields then depend on the same stream memory.
    m_id = other.m_id;
    m_type = other.m_type;
    m_value = other.m_value;
    m_compressedLen = other.m_compressedLen;
    m_compressed = other.m_compressed;
    m_wireSize = other.m_wireSize;
    m_own = nullptr;
    m_ownSize = 0;
    if (!other.m_own)
        return;
    // At least one byte is requested because malloc(0) may return null, which would be mistaken
    // for a failed allocation.
    m_own = static_cast<char*>(std::malloc(other.m_ownSize > 0 ? other.m_ownSize : 1));
    if (!m_own)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             KVATUErrStr("Failed to allocate field data, size ") + other.m_ownSize);
    if (other.m_ownSize > 0)
        std::memcpy(m_own, other.m_own, other.m_ownSize);
    m_ownSize = other.m_ownSize;
    // Re-aim a value that lies in the other's own bytes at our copy.
    const char** target = nullptr;
    switch (Type()) {
    case String: target = &m_value.str; break;
    case Buffer: target = &m_value.buffer.data; break;
    case ByteStream: target = &m_value.stream.data; break;
    default: break;
    }
    if (target && *target) {
        // The offset inside the block is kept: a value 4 bytes into the other's block ends up 4
        // bytes into ours. A pointer outside the block stays as copied.
        const uintptr_t p = Address(*target), begin = Address(other.m_own);
        if (p >= begin && p <= begin + other.m_ownSize)
            *target = m_own + (p - begin);
    }
}

// ---------------------------------------------------------------- queries

const char* KVATUField::Name() const
{
    // Without a protocol instance or a description for this id the result is an empty string,
    // never null, so the printer can test its first character directly.
    const KVATUProtocol* protocol = KVATUProtocol::Instance();
    const KVATUFieldDesc* desc = protocol ? protocol->GetFieldDesc(m_id) : nullptr;
    return desc ? desc->GetName().c_str() : "";
}

unsigned int KVATUField::Size() const { return PackedSize(); }

// ---------------------------------------------------------------- packing

void KVATUField::Pack(KVATUByteStream& s, unsigned int size) const
{
    // Room first, then the type: a stream without room refuses any field.
    const unsigned int t = m_type & TYPE_MASK;
    // The caller supplies the packed size, header included, and this check relies on it: the
    // writes below are not bounded again. Nothing has been written when either check throws.
    if (!s.SpaceAvailable(size) || s.GetPosition() < s.GetData() ||
        static_cast<unsigned int>(s.Loc()) + size > s.GetDataSize())
        ThrowNoRoom(m_id, m_type);
    if (!IsWireType(t))
        ThrowUnknownType("Cannot pack unknown field type in byte stream : ", t);

    char* p = s.GetPosition();
    PutU16(p, m_id);
    p[2] = static_cast<char>(m_type);
    p += FIELD_OVERHEAD;
    switch (t) {
    case Int8:
    case Byte: *p++ = static_cast<char>(m_value.u8); break;
    case Int16:
    case UInt16:
        PutU16(p, m_value.u16);
        p += 2;
        break;
    case Int32:
    case UInt32:
    case DateTime:
    case Date:
    case Time:
    case Enumerated:
        PutU32(p, m_value.u32);
        p += 4;
        break;
    case Int64:
    case UInt64:
        PutU64(p, m_value.u64);
        p += 8;
        break;
    case Decimal: {
        uint64_t bits;
        // memcpy takes the bit pattern of the double without breaking the aliasing rules; it then
        // goes out high byte first like a 64-bit integer.
        std::memcpy(&bits, &m_value.d, sizeof bits);
        PutU64(p, bits);
        p += 8;
        break;
    }
    case FixedDecimal:
        *p++ = static_cast<char>(m_value.fixed.category);
        *p++ = static_cast<char>(m_value.fixed.decimals);
        PutU32(p, static_cast<uint32_t>(m_value.fixed.value));
        p += 4;
        break;
    case String: {
        // The length comes from `size`, not from a new strlen: "abc" has size 7, and 7 - 3 - 1
        // leaves 3 characters. A size of 4 is the empty string, for which m_value.str is not read
        // and may be null.
        const size_t n = size - FIELD_OVERHEAD - 1;
        if (n > 0)
            std::memcpy(p, m_value.str, n);
        p += n;
        *p++ = 0;
        break;
    }
    case Buffer:
        // The length goes before the bytes, and with length 0 the data pointer is not touched.
        PutU16(p, m_value.buffer.len);
        p += 2;
        if (m_value.buffer.len > 0)
            std::memcpy(p, m_value.buffer.data, m_value.buffer.len);
        p += m_value.buffer.len;
        break;
    case ByteStream:
        // The field count comes before the byte length. For a compressed stream the length is that
        // of the compressed form with its prefix, while the count still refers to the fields
        // inside.
        PutU16(p, m_value.stream.numFields);
        PutU16(p + 2, m_value.stream.len);
        p += 4;
        if (m_value.stream.len > 0)
            std::memcpy(p, m_value.stream.data, m_value.stream.len);
        p += m_value.stream.len;
        break;
    default: break;  // Empty: nothing after the type byte
    }
    s.UpdatePosition(p);
    s.UpdateSize();
    s.IncrementNumFields();
}

// The last field of a stream, with fewer than 8 bytes behind its type byte:
// the bytes there are, gathered into a word with zeros behind them.
// REQUIRES: the field owns no bytes.
bool KVATUField::ReadTail(KVATUByteStream& s)
{
    const char* data = s.GetData();
    const char* pos = s.GetPosition();
    const uintptr_t used = s.GetStreamSize();
    // A header that does not fit gives false here, where Read would throw. With 10 bytes used and
    // the position at offset 4, the header ends at 7 and 3 value bytes remain.
    if (!pos || Address(pos) < Address(data) || Address(pos) - Address(data) + FIELD_OVERHEAD > used)
        return false;
    const size_t avail = used - (Address(pos) - Address(data)) - FIELD_OVERHEAD;
    char bytes[8] = {0};
    if (avail >= sizeof bytes)
        return false;  // not a tail: ReadFast reads it
    if (avail > 0)
        std::memcpy(bytes, pos + FIELD_OVERHEAD, avail);
    return ReadAt<true>(s, pos, GetWord(bytes), avail);
}

void KVATUField::Read(KVATUByteStream& s)
{
    // Everything is decoded into locals and checked against the used size first; the field and the
    // stream position change only after the last check. A throw therefore leaves both as they
    // were.
    const char* data = s.GetData();
    const char* pos = s.GetPosition();
    const uintptr_t used = s.GetStreamSize();
    if (!pos || Address(pos) < Address(data) || Address(pos) - Address(data) >= used)
        ThrowPastEnd();
    uintptr_t avail = used - (Address(pos) - Address(data));
    if (avail < FIELD_OVERHEAD)
        ThrowPastEnd();

    const uint16_t id = GetU16(pos);
    const uint8_t typeByte = static_cast<uint8_t>(pos[2]);
    const unsigned int t = typeByte & TYPE_MASK;
    // This also keeps t below numFieldTypes before it indexes kNumberBytes; the type bits alone
    // can reach 31.
    if (!IsWireType(t))
        ThrowUnknownType("Cannot unpack unknown field type from byte stream : ", t);
    const char* v = pos + FIELD_OVERHEAD;
    avail -= FIELD_OVERHEAD;

    KVATUDataRep value{};
    uintptr_t need = kNumberBytes[t];
    switch (t) {
    case Int8:
    case Byte:
        if (avail < need)
            ThrowPastEnd();
        value.u8 = static_cast<uint8_t>(v[0]);
        break;
    case Int16:
    case UInt16:
        if (avail < need)
            ThrowPastEnd();
        value.u16 = GetU16(v);
        break;
    case Int32:
    case UInt32:
    case DateTime:
    case Date:
    case Time:
    case Enumerated:
        if (avail < need)
            ThrowPastEnd();
        value.u32 = GetU32(v);
        break;
    case Int64:
    case UInt64:
        if (avail < need)
            ThrowPastEnd();
        value.u64 = GetU64(v);
        break;
    case Decimal: {
        if (avail < need)
            ThrowPastEnd();
        const uint64_t bits = GetU64(v);
        std::memcpy(&value.d, &bits, sizeof bits);
        break;
    }
    case FixedDecimal:
        need = 6;
        if (avail < need)
            ThrowPastEnd();
        value.fixed.category = static_cast<uint8_t>(v[0]);
        value.fixed.decimals = static_cast<uint8_t>(v[1]);
        value.fixed.value = static_cast<int32_t>(GetU32(v + 2));
        break;
    case String: {
        // The terminator must lie inside the used data.
        const void* end = avail > 0 ? std::memchr(v, 0, avail) : nullptr;
        if (!end)
            ThrowPastEnd();
        // The terminator counts towards the field, so the next one starts right behind it: "abc"
        // needs 4 bytes.
        need = Address(end) - Address(v) + 1;
        value.str = v;
        break;
    }
    case Buffer:
        if (avail < 2)
            ThrowPastEnd();
        value.buffer.len = GetU16(v);
        // The two length bytes are part of the need: a length of 5 requires 7 available bytes. The
        // length is read only after the check that both its bytes are there.
        need = 2u + value.buffer.len;
        if (avail < need)
            ThrowPastEnd();
        value.buffer.data = v + 2;
        break;
    case ByteStream:
        if (avail < 4)
            ThrowPastEnd();
        value.stream.numFields = GetU16(v);
        // origLen starts out equal to the wire length even for a compressed stream; the inflated
        // length sits in the prefix and is applied by Uncompress.
        value.stream.len = value.stream.origLen = GetU16(v + 2);
        need = 4u + value.stream.len;
        if (avail < need)
            ThrowPastEnd();
        value.stream.data = v + 4;
        break;
    default: break;  // Empty
    }

    // The old bytes can go now, since the new value refers to the stream. The retained compressed
    // form belonged to the previous value and is dropped with it.
    if (m_own)
        ReleaseOwn();
    m_compressed = nullptr;
    m_compressedLen = 0;
    m_id = id;
    m_type = typeByte;
    m_value = value;
    // Records the bytes taken from the stream. It is fixed before the FixedDecimal conversion
    // below, which changes the type but not how far the position must advance.
    m_wireSize = static_cast<uint32_t>(FIELD_OVERHEAD + need);
    if (t == FixedDecimal) {
        // The range test also bounds the index into kFixedUnits. A known category becomes an
        // ordinary Decimal with the flag bits kept; another category stays FixedDecimal with its
        // raw parts.
        if (value.fixed.category >= FourDecimals && value.fixed.category <= NoDecimals) {
            const double d = value.fixed.value * kFixedUnits[value.fixed.category];
            m_value.d = d;
            m_type = static_cast<uint8_t>((typeByte & ~TYPE_MASK) | Decimal);
        }
    }
    s.UpdatePosition(const_cast<char*>(pos) + m_wireSize);
    s.IncrementNumUnpacked();
}

// ---------------------------------------------------------------- cipher

void KVATUField::MakeOwn()
{
    // Gives the field a private, writable copy, since the value may lie in a received stream or in
    // a caller's buffer that ciphering in place would alter. Types without bytes return at once.
    const char** target = nullptr;
    size_t len = 0;
    switch (Type()) {
    case String:
        target = &m_value.str;
        len = m_value.str ? std::strlen(m_value.str) : 0;
        break;
    case Buffer:
        target = &m_value.buffer.data;
        len = m_value.buffer.len;
        break;
    case ByteStream:
        target = &m_value.stream.data;
        len = m_value.stream.len;
        break;
    default: return;
    }
    if (m_own && *target == m_own)
        return;  // already ours
    // A string's block has room for the terminator, so "abc" takes 4 bytes, of which Cipher works
    // on 3.
    const size_t size = (Type() == String) ? len + 1 : len;
    char* own = static_cast<char*>(std::malloc(size > 0 ? size : 1));
    if (!own)
        throw KVATUException(KVATU_ERR_NO_MEMORY, KVATUErr::ERROR,
                             KVATUErrStr("Failed to allocate field data, size ") + static_cast<unsigned int>(size));
    if (len > 0)
        std::memcpy(own, *target, len);
    if (Type() == String)
        own[len] = 0;
    // Released only after the copy, because the old value may point somewhere inside the block
    // being freed. A failed allocation throws before this point and leaves the field unchanged.
    ReleaseOwn();
    m_own = own;
    m_ownSize = static_cast<uint32_t>(size);
    *target = own;
}

void KVATUField::Cipher()
{
    // A string's own copy ends in a terminator that is not enciphered.
    size_t len = m_ownSize;
    if (Type() == String && len > 0)
        --len;
    // Encrypt and Decrypt both end up in this same call, so the cipher has to be its own inverse.
    // An empty value skips it, though the flag is still switched.
    if (len > 0)
        KVATUEncryption::Encrypt(reinterpret_cast<unsigned char*>(m_own), static_cast<unsigned int>(len),
                                 EncryptionKey(), sm_uiEncryptionKeyLen);
}

void KVATUField::Encrypt()
{
    // The flag test is essential: a second pass over enciphered bytes would turn them back into
    // plain ones while the flag still said enciphered.
    if (IsEncrypted() || !HasBytes(Type()))
        return;
    MakeOwn();
    Cipher();
    // Set last, so that an exception from MakeOwn does not leave plain bytes marked as enciphered.
    m_type |= ENCRYPTED_FLAG;
}

void KVATUField::Decrypt()
{
    // Mirrors Encrypt: the flag is cleared only once the private copy has been deciphered, and the
    // bytes of the received stream stay enciphered.
    if (!IsEncrypted() || !HasBytes(Type()))
        return;
    MakeOwn();
    Cipher();
    m_type = static_cast<uint8_t>(m_type & ~ENCRYPTED_FLAG);
}

// ---------------------------------------------------------------- compression

void KVATUField::Compress()
{
    // Compression is optional: when memory runs out or the result would not fit, the field stays
    // plain and valid with no error reported. Callers learn the outcome from IsCompressed().
    if (Type() != ByteStream || IsCompressed())
        return;
    const unsigned int length = m_value.stream.len;
    if (length <= sm_uiStreamSizeFieldLength)
        return;  // nothing to gain
    char* out = static_cast<char*>(std::malloc(length));
    if (!out)
        return;  // sent plain
    // At most length - 2 bytes of output, so that the prefixed form never
    // grows the stream.
    uLongf compressedLen = length - sm_uiStreamSizeFieldLength;
    // For a stream of 100 bytes zlib gets room for 98; output that needs more makes it fail
    // instead of overrunning. On success compressedLen holds the bytes really produced.
    const int rc = compress(reinterpret_cast<Bytef*>(out + sm_uiStreamSizeFieldLength), &compressedLen,
                            reinterpret_cast<const Bytef*>(m_value.stream.data), length);
    if (rc != Z_OK) {
        std::free(out);
        return;
    }
    // The prefix carries the plain length, which the receiver needs to size its output buffer. The
    // old bytes are released only after this, as they may have been the input to compress.
    PutU16(out, static_cast<uint16_t>(length));
    ReleaseOwn();
    m_own = out;
    m_ownSize = static_cast<uint32_t>(compressedLen + sm_uiStreamSizeFieldLength);
    m_value.stream.origLen = static_cast<uint16_t>(length);
    // The length now covers the prefix as well: 40 compressed bytes give a stream length of 42,
    // with 100 kept in origLen if that was the plain size.
    m_value.stream.len = static_cast<uint16_t>(m_ownSize);
    m_value.stream.data = out;
    m_compressed = nullptr;
    m_compressedLen = 0;
    m_type |= COMPRESSED_FLAG;
}

void KVATUField::Uncompress()
{
    // On each failure path the field keeps its compressed bytes and its flag, so callers must
    // check IsCompressed() afterwards. Bytes still enciphered have to go through Decrypt first, or
    // the prefix yields a meaningless length.
    if (Type() != ByteStream || !IsCompressed())
        return;
    const char* source = m_value.stream.data;
    const unsigned int length = m_value.stream.len;
    if (!source || length < sm_uiStreamSizeFieldLength)
        return;  // no prefix: a failed inflate
    // The prefix is 16 bits wide, so whatever a peer puts there, at most 65535 bytes are
    // allocated.
    const unsigned int original = GetU16(source);
    char* out = static_cast<char*>(std::malloc(original > 0 ? original : 1));
    if (!out)
        return;
    uLongf inflatedLen = original;
    // inflatedLen goes in as the capacity and comes back as the actual size. Data that inflates
    // beyond the announced length fails here; shorter data is accepted with its real length.
    const int rc = uncompress(reinterpret_cast<Bytef*>(out), &inflatedLen,
                              reinterpret_cast<const Bytef*>(source + sm_uiStreamSizeFieldLength),
                              length - sm_uiStreamSizeFieldLength);
    if (rc != Z_OK) {
        std::free(out);
        return;
    }
    // The compressed form stays on offer only while it lies outside our own
    // bytes (in the received stream); a deciphered copy goes with them.
    const bool sourceIsOwn = (m_own && source == m_own);
    m_compressed = sourceIsOwn ? nullptr : source;
    m_compressedLen = sourceIsOwn ? 0 : static_cast<uint16_t>(length);
    // The source may be our own deciphered block, so it is freed only now, after inflating.
    // Clearing m_compressed above keeps it from pointing into that block.
    ReleaseOwn();
    m_own = out;
    m_ownSize = static_cast<uint32_t>(inflatedLen);
    m_value.stream.data = out;
    m_value.stream.len = m_value.stream.origLen = static_cast<uint16_t>(inflatedLen);
    m_type = static_cast<uint8_t>(m_type & ~COMPRESSED_FLAG);
}

unsigned int KVATUField::GetCompressionLen() const
{
    // The prefix is left out of the count, so a stream length of 42 reports 40. After Uncompress
    // the flag is gone and the result is 0.
    if (Type() != ByteStream || !IsCompressed())
        return 0;
    return m_value.stream.len >= sm_uiStreamSizeFieldLength ? m_value.stream.len - sm_uiStreamSizeFieldLength : 0;
}

unsigned int KVATUField::GetCompressionOriginalLen() const
{
    if (Type() != ByteStream || !IsCompressed() || !m_value.stream.data ||
        m_value.stream.len < sm_uiStreamSizeFieldLength)
        return 0;
    // Works on a copy of the two bytes, so that a field still enciphered can be queried without
    // changing it.
    char prefix[2] = {m_value.stream.data[0], m_value.stream.data[1]};
    if (IsEncrypted()) {
        // Still enciphered: the prefix holds the first two key bytes over it.
        prefix[0] = static_cast<char>(prefix[0] ^ EncryptionKey()[0]);
        // Undoing the prefix alone works because the cipher starts at the first key byte for the
        // field's first byte; it must change together with Cipher.
        prefix[1] = static_cast<char>(prefix[1] ^ EncryptionKey()[1]);
    }
    return GetU16(prefix);
}

unsigned int KVATUField::GetCompressionSavingBytes() const
{
    const unsigned int original = GetCompressionOriginalLen();
    const unsigned int compressed = GetCompressionLen();
    // Guards the unsigned subtraction, which would wrap to a huge number if the compressed form
    // were the longer one. With 100 and 40 the saving is 60 bytes and the ratio 0.6.
    return original > compressed ? original - compressed : 0;
}

double KVATUField::GetCompressionSavingRatio() const
{
    const unsigned int original = GetCompressionOriginalLen();
    return original > 0 ? static_cast<double>(GetCompressionSavingBytes()) / original : 0.0;
}

// Offers the compressed bytes, prefix included, from one of two places: the current value while
// the flag is set, or the received form that Uncompress remembered. A field deciphered before
// inflating has no remembered form and throws. The returned object is newly allocated and the
// caller must delete it.
KVATUByteStream* KVATUField::GetCompressedByteStream()
{
    if (Type() != ByteStream)
        throw KVATUException(KVATU_ERR_NOT_BYTE_STREAM, KVATUErr::ERROR,
                             KVATUErrStr("Field doesn't contain a bytestream: ") + static_cast<unsigned int>(Type()));
    if (IsCompressed())
        return new KVATUByteStream(0, 0, m_value.stream.len, m_value.stream.numFields,
                                   const_cast<char*>(m_value.stream.data));
    if (m_compressed)
        return new KVATUByteStream(0, 0, m_compressedLen, m_value.stream.numFields, const_cast<char*>(m_compressed));
    throw KVATUException(KVATU_ERR_NOT_COMPRESSED, KVATUErr::ERROR,
                         KVATUErrStr("Field doesn't contain a compressed bytestream: ") +
                             static_cast<unsigned int>(Type()));
}

// ---------------------------------------------------------------- printing

std::ostream& operator<<(std::ostream& os, const KVATUField& f)
{
    const unsigned int t = f.Type();
    const KVATUDataRep& v = f.Data();
    // A password id is masked even when its value arrived in plain form, and it gets the same
    // [encrypted] label.
    const bool masked = f.IsEncrypted() || KVATUField::IsPasswordField(f.Id());
    char text[64];

    for (unsigned int i = 0; i < t_printDepth; ++i)
        os << '\t';
    std::snprintf(text, sizeof text, "0x%x (", static_cast<unsigned int>(f.Id()));
    os << text;
    const char* name = f.Name();
    if (name[0] != '\0')
        os << name << ',';
    // The bound matters because a type of 20 to 31 fits in the type bits but has no entry in the
    // name table.
    os << (t < KVATUField::numFieldTypes ? KVATUField::fieldTypeList[t] : "Unknown") << ')';
    os << (masked ? " [encrypted] " : " ");
    if (f.IsCompressed()) {
        os << " [compressed] Saving " << f.GetCompressionSavingBytes() << " bytes, "
           << f.GetCompressionSavingRatio() * 100.0 << "% ";
    }

    if (masked) {
        // Never the value: only how many bytes it has.
        unsigned int count = f.Size() - KVATUField::FIELD_OVERHEAD;
        if (t == KVATUField::String)
            count = v.str ? static_cast<unsigned int>(std::strlen(v.str)) : 0;
        else if (t == KVATUField::Buffer)
            count = v.buffer.len;
        else if (t == KVATUField::ByteStream)
            count = f.IsCompressed() ? f.GetCompressionLen() : v.stream.len;
        // Byte streams end their own line in each branch below too; other types leave the line
        // break to the caller.
        os << '(' << count << " bytes)";
        if (t == KVATUField::ByteStream)
            os << '\n';
        return os;
    }

    switch (t) {
    case KVATUField::Int8: os << static_cast<int>(v.i8); break;
    case KVATUField::Byte: os << static_cast<unsigned int>(v.u8); break;
    case KVATUField::Int16: os << v.i16; break;
    case KVATUField::UInt16: os << v.u16; break;
    case KVATUField::Int32: os << v.i32; break;
    case KVATUField::UInt32:
    case KVATUField::Date:
    case KVATUField::Time:
    case KVATUField::Enumerated: os << v.u32; break;
    case KVATUField::DateTime: os << KVATUTime(v.i32).AsString(KVATUTime::dateAndTime, KVATUTime::gmt, false); break;
    case KVATUField::Decimal: os << v.d; break;
    // Shown unscaled: Read has already turned the categories it knows into Decimal, so no unit is
    // applied here.
    case KVATUField::FixedDecimal: os << v.fixed.value; break;
    case KVATUField::String: os << '"' << (v.str ? v.str : "") << '"'; break;
    case KVATUField::Buffer: {
        KVATUDumpBuffer::writeHexPairs(os, v.buffer.data, v.buffer.len);
        os << '(' << v.buffer.len << " bytes)";
        break;
    }
    case KVATUField::ByteStream:
        if (f.IsCompressed()) {
            os << '(' << f.GetCompressionLen() << " of original " << f.GetCompressionOriginalLen() << " bytes)\n";
        } else if (t_printDepth >= kMaxPrintDepth) {
            // The depth starts at 1 and grows by one per nested stream, so streams met at depths 1
            // to 31 are opened and one met at 32 shows only its size.
            os << '(' << v.stream.len << " bytes)\n";
        } else {
            os << '\n';
            // Must be alive while the stream is printed, since the fields inside take their
            // indentation and the depth limit from the raised counter.
            NestedPrint nested;
            os << KVATUByteStream(v.stream.data, v.stream.len, v.stream.numFields);
        }
        break;
    default: break;  // no value to show
    }
    return os;
}

bool KVATUField::IsPasswordField(uint16_t id)
{
    // Decides by id alone, whatever the field's type or flags. A new password field has to be
    // added to kPasswordIds, or the printer shows its value when it is not enciphered.
    for (uint16_t p : kPasswordIds)
        if (p == id)
            return true;
    return false;
}
