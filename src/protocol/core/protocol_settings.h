#pragma once
// Settings of the protocol layer that both ends of a connection must share.
//
// The message key enciphers the bodies of messages whose header carries flag
// 0x08. The cipher is a repeating-key XOR: it obscures the bytes from a casual
// look but is no confidentiality, since every peer holds the same key. The key
// is fourteen characters and the zero byte (key length 15); the default is
// "Grey owls nest", and a deployment whose peers use another key sets it here.
//
// Set the key once at start-up, before any thread builds or reads messages;
// afterwards it is only read, from any thread.

#include "platform/export.h"

class OMBX_EXPORT KVATPProtocolSettings {
public:
    // Fourteen characters and the zero byte, which takes part in the cycle.
    static constexpr unsigned int MESSAGE_KEY_LENGTH = 15;
    static constexpr const char* DEFAULT_MESSAGE_KEY = "Grey owls nest";

    // The MESSAGE_KEY_LENGTH bytes of the message key.
    static const unsigned char* MessageKey();
    // Replaces the key; false (nothing changed) unless `key` has exactly
    // fourteen characters.
    static bool SetMessageKey(const char* key);
};
