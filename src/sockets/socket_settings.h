#pragma once
// Settings of the enciphered socket type ("OmbrixSecure") that both ends of a
// connection must share.
//
// Each end makes its exchange number from a random number plus the offset and
// derives its sending key as number * multiplier - subtrahend (unsigned 32-bit
// arithmetic). The peer never sees the offset, but the multiplier and the
// subtrahend must equal the peer's, or the stream is garbled without any error
// being reported. The defaults below are placeholders of this library; a
// deployment whose peers use other values sets them here.
//
// The enciphered type is obfuscation, not confidentiality: the keystream is the
// two low bytes of a key derived from a number that travels in the clear, and
// there is no integrity check. Real protection must come from the network (a
// VPN or a tunnel).
//
// Set the values once at start-up, before connections are made; afterwards they
// are only read, from any thread.

#include "platform/export.h"

#include <cstdint>

class OMBX_EXPORT OMBXSecureSocketSettings {
public:
    static constexpr uint32_t DEFAULT_OFFSET = 0x2F6B1C3Du;
    static constexpr uint32_t DEFAULT_MULTIPLIER = 0x9E3779B1u;
    static constexpr uint32_t DEFAULT_SUBTRAHEND = 0x5A17C3E9u;

    static uint32_t Offset();
    static uint32_t Multiplier();
    static uint32_t Subtrahend();
    static void SetOffset(uint32_t offset);
    static void SetKeyDerivation(uint32_t multiplier, uint32_t subtrahend);

    // The stream key of an exchange number: number * multiplier - subtrahend.
    static uint32_t DeriveKey(uint32_t exchangeNumber);
};
