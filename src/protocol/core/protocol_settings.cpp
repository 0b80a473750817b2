/*
 * Keeps the message key in one static buffer; MessageKey hands out its address, so a later
 * SetMessageKey changes the bytes behind any pointer a caller already holds.
 */
#include "protocol/core/protocol_settings.h"

#include <cstring>

namespace {

unsigned char g_messageKey[KVATPProtocolSettings::MESSAGE_KEY_LENGTH] = {
    'G', 'r', 'e', 'y', ' ', 'o', 'w', 'l', 's', ' ', 'n', 'e', 's', 't', 0};

}  // namespace

const unsigned char* KVATPProtocolSettings::MessageKey() { return g_messageKey; }

bool KVATPProtocolSettings::SetMessageKey(const char* key) {
    if (!key || std::strlen(key) != MESSAGE_KEY_LENGTH - 1) return false;
    std::memcpy(g_messageKey, key, MESSAGE_KEY_LENGTH - 1);
    g_messageKey[MESSAGE_KEY_LENGTH - 1] = 0;
    return true;
}
