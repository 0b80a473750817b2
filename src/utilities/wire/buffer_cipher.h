#pragma once
// KVATUEncryption: the repeating-key XOR cipher of enciphered field values
// and message bodies. It only obscures the bytes; it is no protection against
// anyone who knows the key. Static operations; safe from any thread as long
// as no two threads work on the same buffer.

#include "platform/export.h"

class OMBX_EXPORT KVATUEncryption {
public:
    // XORs byte i of buf with key byte (i mod keyLen), in place. A key length
    // of 0 (or a null buffer or key) leaves the buffer unchanged.
    static void Encrypt(unsigned char* buf, unsigned int len, const unsigned char* key, unsigned int keyLen);
    // The same operation: the cipher is its own inverse.
    static void Decrypt(unsigned char* buf, unsigned int len, const unsigned char* key, unsigned int keyLen);
};
