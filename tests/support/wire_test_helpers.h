#pragma once
// Helpers shared by the tests of the wire layer (byte stream, field, message).

#include "utilities/wire/byte_stream.h"
#include "utilities/errors/errors.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wire_test {

using Bytes = std::vector<unsigned char>;

// The code of the KVATUException that `action` throws (its text into `text`),
// or 0 when it throws none.
inline int ErrorOf(const std::function<void()>& action, std::string* text = nullptr) {
    try {
        action();
    } catch (const KVATUException& e) {
        if (text) *text = e.GetText();
        return e.GetError();
    }
    return 0;
}

// A stream over an exact-size heap copy of the bytes, so that ASan sees any
// read past them.
struct ExactStream {
    explicit ExactStream(const Bytes& b, int numFields = 1)
        : bytes(Copy(b)), stream(bytes.get(), static_cast<unsigned int>(b.size()), numFields) {}
    static char* Copy(const Bytes& b) {
        char* copy = new char[b.empty() ? 1 : b.size()];
        if (!b.empty()) std::memcpy(copy, b.data(), b.size());
        return copy;
    }
    std::unique_ptr<char[]> bytes;
    KVATUByteStream stream;
};

}  // namespace wire_test
