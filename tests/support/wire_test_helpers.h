#pragma once
// Helpers shared by the tests of the wire layer (byte stream, field, message).

#include "utilities/wire/byte_stream.h"

#include <cstring>
#include <memory>
#include <vector>

namespace wire_test {

using Bytes = std::vector<unsigned char>;

// A stream over an exact-size heap copy of the bytes, so that ASan sees any
// read past them.
struct ExactStream {
    explicit ExactStream(const Bytes& b, int numFields = 1)
        : bytes(Copy(b)), stream(bytes.get(), static_cast<unsigned int>(b.size()), numFields)
    {
    }
    static char* Copy(const Bytes& b)
    {
        char* copy = new char[b.empty() ? 1 : b.size()];
        if (!b.empty())
            std::memcpy(copy, b.data(), b.size());
        return copy;
    }
    std::unique_ptr<char[]> bytes;
    KVATUByteStream stream;
};

}  // namespace wire_test
