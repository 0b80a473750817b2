#pragma once
// The keys and key constants that both ends of a connection must share, kept
// in one place: the field key (field values of types 8, 9 and 15 that carry
// the encipher flag), the message key (message bodies whose header carries
// flag 0x08) and the key constants of the enciphered socket type.
//
// None of these gives confidentiality. The field and message ciphers are
// repeating-key XORs with keys that every peer holds; the enciphered socket's
// keystream is the two low bytes of a key derived from a number that travels
// in the clear, with no integrity check. They obscure bytes from a casual look;
// real protection must come from the network (a VPN or a tunnel).
//
// The defaults are this library's own. A deployment whose peers use other
// values sets them once at start-up, before any thread packs or reads
// messages or connects; afterwards they are only read, from any thread.

#include "platform/export.h"

#include <cstdint>

class OMBX_EXPORT KVATUCipherSettings {
public:
    // Five characters and the zero byte, which takes part in the cycle.
    static constexpr unsigned int FIELD_KEY_LENGTH = 6;
    static constexpr const char* DEFAULT_FIELD_KEY = "Q7X9W";
    // Fourteen characters and the zero byte.
    static constexpr unsigned int MESSAGE_KEY_LENGTH = 15;
    static constexpr const char* DEFAULT_MESSAGE_KEY = "Grey owls nest";
    // The enciphered socket: exchange number = random + offset; sending key =
    // number * multiplier - subtrahend (unsigned 32-bit). The peer never sees
    // the offset; the multiplier and the subtrahend must equal the peer's.
    static constexpr uint32_t DEFAULT_OFFSET = 0x2F6B1C3Du;
    static constexpr uint32_t DEFAULT_MULTIPLIER = 0x9E3779B1u;
    static constexpr uint32_t DEFAULT_SUBTRAHEND = 0x5A17C3E9u;

    // The FIELD_KEY_LENGTH / MESSAGE_KEY_LENGTH bytes of the keys.
    static const unsigned char* FieldKey();
    static const unsigned char* MessageKey();
    // Replace a key; false (nothing changed) unless `key` has exactly five
    // (field) or fourteen (message) characters.
    static bool SetFieldKey(const char* key);
    static bool SetMessageKey(const char* key);

    static uint32_t Offset();
    static uint32_t Multiplier();
    static uint32_t Subtrahend();
    static void SetOffset(uint32_t offset);
    static void SetKeyDerivation(uint32_t multiplier, uint32_t subtrahend);
    // The stream key of an exchange number: number * multiplier - subtrahend.
    static uint32_t DeriveKey(uint32_t exchangeNumber);
};
