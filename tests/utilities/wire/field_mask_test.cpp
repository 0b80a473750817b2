#include "utilities/wire/field_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;

Bytes u16(uint16_t v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)}; }

Bytes field(uint16_t id, unsigned char typeByte, const Bytes& value)
{
    return u16(id) + Bytes(1, static_cast<char>(typeByte)) + value;
}

Bytes text(const Bytes& s) { return s + Bytes(1, '\0'); }

Bytes buffer(const Bytes& s) { return u16(static_cast<uint16_t>(s.size())) + s; }

Bytes list(uint16_t count, const Bytes& fields)
{
    return u16(count) + u16(static_cast<uint16_t>(fields.size())) + fields;
}

// Field 1 and every enciphered field are the secrets here.
bool secret(uint16_t id, unsigned char typeByte) { return id == 1 || (typeByte & 0x80) != 0; }

// The chooser sees the id and the flags of the type byte; plain lists are
// walked, compressed ones kept as they are, enciphered ones hidden whole, and
// a field that cannot be read ends only its own list.
TEST(KVATUMaskFields, HidesWhatTheChooserNamesWhereverPlainListsNestIt)
{
    const Bytes body = field(1, 0x08, text("abc")) + field(2, 0x89, buffer("xyz")) +
                       field(3, 0x0F, list(2, field(1, 0x08, text("in")) + field(4, 0x08, text("ok")))) +
                       field(5, 0x4F, list(1, field(1, 0x08, text("cz")))) +
                       field(6, 0x8F, list(1, field(4, 0x08, text("qq")))) +
                       field(3, 0x0F, list(2, field(7, 0x1E, "?") + field(1, 0x08, text("lost")))) +
                       field(1, 0x06, "\x01\x02\x03\x04") + field(1, 0x08, text("end"));
    const Bytes expected = field(1, 0x08, text("***")) + field(2, 0x89, buffer("***")) +
                           field(3, 0x0F, list(2, field(1, 0x08, text("**")) + field(4, 0x08, text("ok")))) +
                           field(5, 0x4F, list(1, field(1, 0x08, text("cz")))) +
                           field(6, 0x8F, u16(1) + u16(6) + Bytes(6, '*')) +
                           field(3, 0x0F, list(2, field(7, 0x1E, "?") + field(1, 0x08, text("lost")))) +
                           field(1, 0x06, "****") + field(1, 0x08, text("***"));
    Bytes masked = body;
    KVATUMaskFields(&masked[0], masked.size(), secret);
    EXPECT_EQ(expected, masked);
}

// A secret whose value runs past the end is left alone, and nothing behind
// the bytes is read (each case has a buffer of its exact size).
TEST(KVATUMaskFields, LeavesAFieldThatRunsPastTheEnd)
{
    const Bytes cases[] = {
        field(1, 0x08, "no terminator"),
        field(1, 0x09, u16(9) + "short"),
        field(1, 0x0F, u16(1) + u16(9) + "short"),
        field(1, 0x05, "\x01\x02"),
        Bytes("\x00\x01", 2),
    };
    for (const Bytes& body : cases) {
        std::vector<char> masked(body.begin(), body.end());
        KVATUMaskFields(masked.data(), masked.size(), secret);
        EXPECT_EQ(body, Bytes(masked.begin(), masked.end()));
    }
}

}  // namespace
