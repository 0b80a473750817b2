/*
 * Holds two process-wide keys and three key constants behind static getters and setters. The key
 * getters return the arrays themselves, so a later successful set changes the bytes behind a
 * pointer already handed out. The constants are relaxed atomics, while the key arrays have no
 * synchronisation at all.
 */
#include "utilities/wire/cipher_settings.h"

#include <atomic>
#include <cstring>

namespace {

unsigned char g_fieldKey[KVATUCipherSettings::FIELD_KEY_LENGTH] = {'Q', '7', 'X', '9', 'W', 0};
unsigned char g_messageKey[KVATUCipherSettings::MESSAGE_KEY_LENGTH] = {'G', 'r', 'e', 'y', ' ', 'o', 'w', 'l',
                                                                       's', ' ', 'n', 'e', 's', 't', 0};

std::atomic<uint32_t> g_offset{KVATUCipherSettings::DEFAULT_OFFSET};
std::atomic<uint32_t> g_multiplier{KVATUCipherSettings::DEFAULT_MULTIPLIER};
std::atomic<uint32_t> g_subtrahend{KVATUCipherSettings::DEFAULT_SUBTRAHEND};

bool setKey(unsigned char* target, unsigned int length, const char* key)
{
    // length counts the closing zero, so the 6-byte field key takes exactly 5 characters. Null is
    // refused before strlen reads it.
    if (!key || std::strlen(key) != length - 1)
        return false;
    std::memcpy(target, key, length - 1);
    target[length - 1] = 0;
    return true;
}

}  // namespace

const unsigned char* KVATUCipherSettings::FieldKey() { return g_fieldKey; }

const unsigned char* KVATUCipherSettings::MessageKey() { return g_messageKey; }

bool KVATUCipherSettings::SetFieldKey(const char* key) { return setKey(g_fieldKey, FIELD_KEY_LENGTH, key); }

bool KVATUCipherSettings::SetMessageKey(const char* key) { return setKey(g_messageKey, MESSAGE_KEY_LENGTH, key); }

uint32_t KVATUCipherSettings::Offset() { return g_offset.load(std::memory_order_relaxed); }

uint32_t KVATUCipherSettings::Multiplier() { return g_multiplier.load(std::memory_order_relaxed); }

uint32_t KVATUCipherSettings::Subtrahend() { return g_subtrahend.load(std::memory_order_relaxed); }

void KVATUCipherSettings::SetOffset(uint32_t offset) { g_offset.store(offset, std::memory_order_relaxed); }

void KVATUCipherSettings::SetKeyDerivation(uint32_t multiplier, uint32_t subtrahend)
{
    // Two separate stores: a DeriveKey running between them would pair the new multiplier with the
    // old subtrahend.
    g_multiplier.store(multiplier, std::memory_order_relaxed);
    g_subtrahend.store(subtrahend, std::memory_order_relaxed);
}

uint32_t KVATUCipherSettings::DeriveKey(uint32_t exchangeNumber)
{
    // Wraps modulo 2^32: with the defaults, exchange number 0 gives 0xA5E83C17.
    return exchangeNumber * Multiplier() - Subtrahend();
}
