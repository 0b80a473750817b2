/*
 * Reads field values into a plain value union and packs such values back into a byte stream. On
 * the read side, encrypted or compressed data is unpacked in a working field, and the bytes this
 * produces go to a KVATPKeptBytes, so that pointers in the result outlive that field. The caller
 * must keep this object alive, and not clear it, while it uses the values. On the write side,
 * KVATPPackFieldValue checks the value first and then picks the writer for its type.
 */
#include "protocol/core/typed_field_reads.h"

#include <cstdlib>
#include <cstring>

KVATPKeptBytes::~KVATPKeptBytes() { clear(); }

// Takes ownership of bytes that must come from malloc, as they are released with free. If the list
// cannot grow, they are freed here before the exception goes on, since the caller has already
// given them up.
void KVATPKeptBytes::keep(char* bytes)
{
    if (bytes == nullptr)
        return;
    try {
        m_bytes.push_back(bytes);
    } catch (...) {
        std::free(bytes);
        throw;
    }
}

void KVATPKeptBytes::keepOwnBytesOf(KVATPField& f) { keep(f.ReleaseOwnBytes()); }

void KVATPKeptBytes::clear()
{
    for (char* bytes : m_bytes)
        std::free(bytes);
    m_bytes.clear();
}

// ---------------------------------------------------------------- reads

uint32_t KVATPReadFirstWord(const KVATPField& f) { return f.Value().u32; }

void KVATPDecipherInto(KVATPField& f, KVATPKeptBytes& keep)
{
    if (!f.IsEncrypted())
        return;
    f.Decrypt();
    keep.keepOwnBytesOf(f);
}

const KVATPField* KVATPPlainList(const KVATPField& f, KVATPKeptBytes& keep, KVATPField& scratch)
{
    if (f.Type() != KVATUField::ByteStream)
        return nullptr;
    if (!f.IsEncrypted() && !f.IsCompressed())
        return &f;
    // The field passed in is const, so the work is done on a copy. Decryption comes first because
    // the compressed data lies inside the encrypted data.
    scratch = f;
    scratch.Decrypt();
    scratch.Uncompress();
    // A field that is still compressed could not be unpacked; scratch is emptied so that no
    // half-processed data stays in it.
    if (scratch.IsCompressed()) {
        scratch = KVATPField();
        return nullptr;
    }
    keep.keepOwnBytesOf(scratch);
    return &scratch;
}

uint8_t KVATPReadPlainValue(const KVATPField& f, KVATPKeptBytes& keep, KVATI_FIELD_VALUE& out)
{
    const uint8_t type = f.Type();
    // Clearing the whole union first means that a list that cannot be read, or an EncryptedString,
    // gives zeros and null pointers.
    std::memset(&out, 0, sizeof out);
    switch (type) {
    case KVATUField::String:
    case KVATUField::Buffer: {
        if (!f.IsEncrypted()) {
            out = f.Value();
            break;
        }
        // The copy ends with this block, but its deciphered bytes are already in keep, so the
        // pointer in out stays usable.
        KVATPField plain(f);
        KVATPDecipherInto(plain, keep);
        out = plain.Value();
        break;
    }
    case KVATUField::ByteStream: {
        KVATPField scratch;
        if (const KVATPField* list = KVATPPlainList(f, keep, scratch))
            out = list->Value();
        break;
    }
    case KVATUField::Decimal:
    case KVATUField::FixedDecimal: out.d = KVATPReadDecimal(f); break;
    case KVATUField::EncryptedString: break;  // no interface value to keep
    default: out = f.Value(); break;
    }
    return type;
}

// ---------------------------------------------------------------- writes

KVATPField KVATPNumberField(unsigned short id, uint8_t wireType, uint32_t value)
{
    switch (wireType) {
    case KVATUField::Int8: return KVATPField::Char(id, static_cast<char>(value & 0xFFu));
    case KVATUField::Byte: return KVATPField::Byte(id, static_cast<unsigned char>(value & 0xFFu));
    case KVATUField::Int16: return KVATPField::Int16(id, static_cast<short>(value & 0xFFFFu));
    case KVATUField::UInt16: return KVATPField::UInt16(id, static_cast<unsigned short>(value & 0xFFFFu));
    case KVATUField::Int32: return KVATPField::Int32(id, static_cast<int>(value));
    // Going through int32_t keeps the sign where long has 64 bits: 0xFFFFFFFF becomes -1, not
    // 4,294,967,295.
    case KVATUField::DateTime: return KVATPField::DateTime(id, static_cast<long>(static_cast<int32_t>(value)));
    default: return KVATPField::UInt32(id, value);
    }
}

void KVATPPackText(KVATUByteStream& s, unsigned short id, const char* text)
{
    KVATPField::String(id, text != nullptr ? text : "") >> s;
}

void KVATPPackOptionalText(KVATUByteStream& s, unsigned short id, const char* text)
{
    if (text != nullptr)
        KVATPField::String(id, text) >> s;
}

void KVATPPackDecimalIfSet(KVATUByteStream& s, unsigned short id, double v)
{
    if (KVATPDecimalIsSet(v))
        KVATPField::Decimal(id, v) >> s;
}

bool KVATPIsPackableValue(uint8_t type, const KVATI_FIELD_VALUE& v)
{
    if (type == KVATUField::Buffer || type == KVATUField::ByteStream)
        return v.buffer.data != nullptr;
    // This range test relies on the numeric order of the type codes, so a new code between Int8
    // and Decimal is accepted without further change.
    return type >= KVATUField::Int8 && type <= KVATUField::Decimal;
}

bool KVATPPackFieldValue(KVATUByteStream& s, unsigned short id, uint8_t type, const KVATI_FIELD_VALUE& v)
{
    if (!KVATPIsPackableValue(type, v))
        return false;
    switch (type) {
    case KVATUField::Int8:
    case KVATUField::Byte: KVATPNumberField(id, type, v.u8) >> s; return true;
    case KVATUField::Int16:
    case KVATUField::UInt16: KVATPNumberField(id, type, v.u16) >> s; return true;
    case KVATUField::Int32:
    case KVATUField::UInt32:
    case KVATUField::DateTime: KVATPNumberField(id, type, v.u32) >> s; return true;
    // A null string is not refused: it is packed as an empty text.
    case KVATUField::String: KVATPPackText(s, id, v.str); return true;
    case KVATUField::Decimal: KVATPField::Decimal(id, v.d) >> s; return true;
    default: {  // Buffer, ByteStream
        KVATI_FIELD_DESC d;
        std::memset(&d, 0, sizeof d);
        d.id = id;
        d.type = type;
        d.value = v;
        KVATPField(d) >> s;
        return true;
    }
    }
}
