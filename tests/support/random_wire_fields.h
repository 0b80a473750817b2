#pragma once
// Random wire forms of fields, and the general ways of packing and reading,
// for the tests that hold the fast paths of the wire layer against them.

#include "utilities/wire/byte_stream.h"
#include "utilities/wire/wire_field.h"

#include <cstring>
#include <random>
#include <vector>

namespace wire_test {

// Value bytes of the types that carry one number (by type 0-19; 0 elsewhere).
constexpr unsigned char kRandomNumberBytes[20] = {0, 1, 1, 2, 2, 4, 4, 4, 0, 0, 8, 0, 0, 4, 4, 0, 4, 0, 8, 8};

// The wire form of one random field: every type that can be packed, random
// flag bits (0x20, 0x40, 0x80), ids and values; texts, buffers and nested
// lists of 0-40 bytes; fixed decimals of every category 0-6.
inline std::vector<unsigned char> RandomWireField(std::mt19937& rng)
{
    static const unsigned char types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19};
    const unsigned char type = types[rng() % sizeof types];
    const unsigned char flags = static_cast<unsigned char>(
        ((rng() % 4 == 0) ? 0x80 : 0) | ((rng() % 4 == 0) ? 0x40 : 0) | ((rng() % 4 == 0) ? 0x20 : 0));
    std::vector<unsigned char> w = {static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                                    static_cast<unsigned char>(type | flags)};
    auto bytes = [&](unsigned int n, bool nonZero) {
        for (unsigned int i = 0; i < n; ++i) {
            unsigned char b = static_cast<unsigned char>(rng());
            if (nonZero && b == 0)
                b = 'z';
            w.push_back(b);
        }
    };
    const unsigned int len = rng() % 41;
    switch (type) {
    case 8:
        bytes(len, true);
        w.push_back(0);
        break;
    case 9:
        w.push_back(0);
        w.push_back(static_cast<unsigned char>(len));
        bytes(len, false);
        break;
    case 11:
        w.push_back(static_cast<unsigned char>(rng() % 7));
        bytes(5, false);
        break;
    case 15:
        w.push_back(0);
        w.push_back(static_cast<unsigned char>(rng() % 4));
        w.push_back(0);
        w.push_back(static_cast<unsigned char>(len));
        bytes(len, false);
        break;
    default: bytes(kRandomNumberBytes[type], false); break;
    }
    return w;
}

// `count` random wire fields, one after another.
inline std::vector<unsigned char> RandomWireFields(std::mt19937& rng, unsigned int count)
{
    std::vector<unsigned char> all;
    for (unsigned int i = 0; i < count; ++i) {
        const std::vector<unsigned char> one = RandomWireField(rng);
        all.insert(all.end(), one.begin(), one.end());
    }
    return all;
}

// Reads the next field of `s` into `f` the general way: a field that owns
// bytes is never read by the fast path.
inline void ReadGeneral(KVATUField& f, KVATUByteStream& s)
{
    KVATUField owner(1, "own", KVATUField::String);
    owner.Encrypt();
    f = owner;
    f << s;
}

// The bytes of `f` packed the general way: a stream without a buffer of its
// own is never packed into by the fast path.
inline std::vector<unsigned char> PackedGeneral(const KVATUField& f)
{
    KVATUByteStream s(static_cast<const char*>(nullptr), 0, 0);
    f >> s;
    return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetStreamSize());
}

// Same id, type byte, value (every byte of it) and wire size.
inline bool SameField(const KVATUField& a, const KVATUField& b)
{
    return a.Id() == b.Id() && a.TypeByte() == b.TypeByte() && a.WireSize() == b.WireSize() &&
           std::memcmp(&a.Data(), &b.Data(), sizeof(KVATUDataRep)) == 0;
}

}  // namespace wire_test
