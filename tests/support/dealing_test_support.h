#pragma once
// What the tests of the direct-dealing messages share beside their samples
// (dealing_samples.h): the body a message wrote, a name as the field key
// enciphers it, and a message received from exactly some fields.

#include "protocol/core/protocol_message.h"
#include "support/record_test_support.h"
#include "support/round_trip_support.h"
#include "support/routing_test_support.h"
#include "utilities/wire/wire_field.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

inline std::vector<KVWritten> KVBodyOf(const KVATPMessage& m) { return WrittenOf(m.GetByteStream()); }

// A text and its zero under the field key.
inline std::string KVEnciphered(const char* text)
{
    const unsigned char* key = KVATUField::EncryptionKey();
    std::string out(text, std::strlen(text) + 1);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(out[i] ^ key[i % KVATUField::sm_uiEncryptionKeyLen]);
    return out;
}

// A routable M received with a body of exactly `fields`.
template <class M>
std::unique_ptr<M> KVReceivedRoutable(const std::vector<KVATPField>& fields)
{
    return ReceiveFields<M>(M::MESSAGE_TYPE, fields, KVATPMessage::ROUTABLE);
}
