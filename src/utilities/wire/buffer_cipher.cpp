/*
 * XORs a buffer in place with a repeating key; a second identical call restores it.
 */
#include "utilities/wire/buffer_cipher.h"

void KVATUEncryption::Encrypt(unsigned char* buf, unsigned int len, const unsigned char* key, unsigned int keyLen)
{
    if (buf == nullptr || key == nullptr || keyLen == 0) {
        return;
    }
    unsigned int k = 0;
    for (unsigned int i = 0; i < len; ++i) {
        buf[i] ^= key[k];
        // k stays i mod keyLen: for length 3 it runs 0, 1, 2, 0.
        if (++k == keyLen) {
            k = 0;
        }
    }
}

void KVATUEncryption::Decrypt(unsigned char* buf, unsigned int len, const unsigned char* key, unsigned int keyLen)
{
    Encrypt(buf, len, key, keyLen);
}
