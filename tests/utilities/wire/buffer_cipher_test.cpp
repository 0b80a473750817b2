/*
 * Checks KVATUEncryption, which XORs a buffer in place with the bytes of a key and starts the key
 * again when it runs out. The same operation therefore restores the text, which the round trip
 * shows. Lengths are passed explicitly, so zero bytes in text or key are ordinary data.
 */
#include "utilities/wire/buffer_cipher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text is taken by value because Encrypt overwrites its buffer; the caller's string stays as
// it was.
std::string enciphered(std::string text, const std::string& key)
{
    KVATUEncryption::Encrypt(reinterpret_cast<unsigned char*>(&text[0]), static_cast<unsigned int>(text.size()),
                             reinterpret_cast<const unsigned char*>(key.data()), static_cast<unsigned int>(key.size()));
    return text;
}

TEST(KVATUEncryption, KeyBytesCycleOverTheBuffer)
{
    const std::string key("\x01\x02\x03", 3);
    std::string out = enciphered("abcdef", key);
    const char expected[] = {'a' ^ 1, 'b' ^ 2, 'c' ^ 3, 'd' ^ 1, 'e' ^ 2, 'f' ^ 3};
    EXPECT_EQ(out, std::string(expected, sizeof expected));
}

TEST(KVATUEncryption, DecryptRestoresAndTheZeroByteOfAKeyTakesPart)
{
    // A key that ends in a zero byte: the zero leaves its positions unchanged.
    const std::string key("k3y\0", 4);
    const char bytes[] = "message body \x00\xFF over several key cycles";
    // The text contains a zero byte, so its length comes from the array size less the terminator.
    const std::string plain(bytes, sizeof bytes - 1);
    std::string cipher = enciphered(plain, key);
    EXPECT_NE(cipher, plain);
    // The key has 4 bytes, so its zero byte meets positions 3 and 7, and XOR with zero changes
    // nothing.
    EXPECT_EQ(cipher[3], plain[3]);
    EXPECT_EQ(cipher[7], plain[7]);
    KVATUEncryption::Decrypt(reinterpret_cast<unsigned char*>(&cipher[0]), static_cast<unsigned int>(cipher.size()),
                             reinterpret_cast<const unsigned char*>(key.data()), 4);
    EXPECT_EQ(cipher, plain);
}

TEST(KVATUEncryption, EmptyOrMissingKeyLeavesTheBufferUnchanged)
{
    std::string text = "unchanged";
    unsigned char* buf = reinterpret_cast<unsigned char*>(&text[0]);
    const unsigned char key[] = {0x55};
    KVATUEncryption::Encrypt(buf, 9, key, 0);
    KVATUEncryption::Encrypt(buf, 9, nullptr, 1);
    KVATUEncryption::Encrypt(nullptr, 9, key, 1);
    EXPECT_EQ(text, "unchanged");
    // A key longer than the buffer uses only its first bytes.
    EXPECT_EQ(enciphered("ab", std::string("\x01\x02\x03\x04", 4)), "``");
}

}  // namespace
