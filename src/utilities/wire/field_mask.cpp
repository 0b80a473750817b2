#include "utilities/wire/field_mask.h"

#include "utilities/wire/wire_field.h"

#include <cstring>
#include <vector>

namespace {

uint16_t getU16(const char* p)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// Bytes of a fixed-width value by field type; -1 for the types of variable
// width, -2 for a type that does not occur on the wire.
int fixedWidth(unsigned int type)
{
    switch (type) {
    case 1:
    case 2: return 1;  // Int8, Byte
    case 3:
    case 4: return 2;  // Int16, UInt16
    case 5:
    case 6:
    case 7:
    case 13:
    case 14:
    case 16: return 4;  // 32-bit kinds
    case 11: return 6;  // FixedDecimal
    case 10:
    case 18:
    case 19: return 8;  // Decimal, Int64, UInt64
    case 17: return 0;  // Empty
    case 8:
    case 9:
    case 15: return -1;  // String, Buffer, ByteStream
    default: return -2;
    }
}

// Masks the value of the field at `pos` of [data, data + length) when it is a
// secret, and moves `pos` behind it; false when the field cannot be read. A
// plain nested list that is no secret is entered instead: `enclosing` keeps
// where this list ends, and `pos` and `length` become the nested list's.
bool maskField(char* data, size_t& pos, size_t& length, std::vector<size_t>& enclosing, KVATUSecretField secret)
{
    uint16_t id = getU16(data + pos);
    unsigned char typeByte = static_cast<unsigned char>(data[pos + 2]);
    unsigned int type = typeByte & KVATUField::TYPE_MASK;
    size_t value = pos + 3;
    size_t left = length - value;
    int width = fixedWidth(type);
    size_t start = value;  // first byte of the secret
    size_t end = value;    // one past it
    size_t next = 0;       // where the next field starts
    const bool hidden = secret(id, typeByte);
    if (width == -2) {
        return false;
    } else if (width >= 0) {
        if (left < size_t(width))
            return false;
        end = next = value + size_t(width);
    } else if (type == KVATUField::String) {  // characters and a terminating zero
        const void* zero = std::memchr(data + value, 0, left);
        if (zero == nullptr)
            return false;
        end = static_cast<size_t>(static_cast<const char*>(zero) - data);
        next = end + 1;
    } else if (type == KVATUField::Buffer) {  // 16-bit length, bytes
        if (left < 2 || left - 2 < getU16(data + value))
            return false;
        start = value + 2;
        end = next = start + getU16(data + value);
    } else {  // ByteStream: 16-bit count, 16-bit length, nested fields
        if (left < 4 || left - 4 < getU16(data + value + 2))
            return false;
        start = value + 4;
        end = next = start + getU16(data + value + 2);
        const unsigned char opaque = KVATUField::COMPRESSED_FLAG | KVATUField::ENCRYPTED_FLAG;
        if (!(typeByte & opaque) && !hidden) {
            enclosing.push_back(length);
            pos = start;
            length = end;
            return true;
        }
    }
    if (hidden)
        std::memset(data + start, '*', end - start);
    pos = next;
    return true;
}

}  // namespace

void KVATUMaskFields(char* data, size_t length, KVATUSecretField secret)
{
    std::vector<size_t> enclosing;  // where each enclosing list ends, innermost last
    size_t pos = 0;
    for (;;) {
        if (length - pos >= 3 && maskField(data, pos, length, enclosing, secret))
            continue;
        if (enclosing.empty())
            return;
        pos = length;  // behind the nested list just walked
        length = enclosing.back();
        enclosing.pop_back();
    }
}
