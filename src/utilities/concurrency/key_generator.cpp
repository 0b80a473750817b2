/*
 * Finds a free key by walking down three levels of bit sets, and keeps the two summary levels in
 * step as keys are taken and freed. GenerateId and SetId both mark a key through setLocked, which
 * passes fullness upward; FreeId takes it back.
 */
#include "utilities/concurrency/key_generator.h"

#include "utilities/errors/errors.h"

namespace {

const uint32_t allOnes = 0xFFFFFFFFu;
const int noFreeKeyCode = KVATU_ERR_BAD_VALUE;

}  // namespace

KVKeyGenerator::KVKeyGenerator()
{
    Clear32(m_keys, 2048);
    Clear32(m_fullWords, 64);
    Clear32(m_fullGroups, 2);
}

KVKeyGenerator::~KVKeyGenerator() = default;

void KVKeyGenerator::Clear32(unsigned int* words, int n)
{
    for (int i = 0; i < (n < 1 ? 1 : n); ++i)
        words[i] = 0;
}

int KVKeyGenerator::GetVal32(unsigned int word)
{
    for (int bit = 0; bit < 32; ++bit) {
        if ((word & (1u << bit)) == 0)
            return bit;
    }
    throw KVATUException(noFreeKeyCode, KVATUErr::FATAL, "KVKeyGenerator: Unable to find a free bit in a word");
}

unsigned short KVKeyGenerator::GenerateId()
{
    KVMutexLockGuard guard(m_lock);
    if (m_fullGroups[0] == allOnes && m_fullGroups[1] == allOnes)
        throw KVATUException(noFreeKeyCode, KVATUErr::FATAL, "KVKeyGenerator: Unable to allocate a new key");
    // Find everything before changing anything, so that a failure leaves the state as it was.
    int i = m_fullGroups[0] != allOnes ? 0 : 1;
    int g = GetVal32(m_fullGroups[i]);
    // With keys 0 to 1055 in use, g and j are 1, b1 is 1, w is 33 and b0 is 0, so the key is 32 *
    // 33 + 0 = 1056.
    int j = 32 * i + g;
    int b1 = GetVal32(m_fullWords[j]);
    int w = 32 * j + b1;
    int b0 = GetVal32(m_keys[w]);
    unsigned short key = static_cast<unsigned short>(32 * w + b0);
    setLocked(key);
    return key;
}

bool KVKeyGenerator::setLocked(unsigned short key)
{
    int w = key / 32;
    uint32_t bit = 1u << (key % 32);
    if (m_keys[w] & bit)
        return false;
    m_keys[w] |= bit;
    // A summary bit is set only when the word below it has just become full; w / 1024 is the same
    // group as j / 32.
    if (m_keys[w] == allOnes) {
        int j = w / 32;
        m_fullWords[j] |= 1u << (w % 32);
        if (m_fullWords[j] == allOnes)
            m_fullGroups[w / 1024] |= 1u << (j % 32);
    }
    return true;
}

bool KVKeyGenerator::SetId(unsigned short key)
{
    // Check and set under one hold of the lock, so two callers never both get the key.
    KVMutexLockGuard guard(m_lock);
    return setLocked(key);
}

void KVKeyGenerator::FreeId(unsigned short key)
{
    KVMutexLockGuard guard(m_lock);
    int w = key / 32;
    // Read before the bit is cleared: only a word that was full has a mark above it to take back.
    bool wordWasFull = m_keys[w] == allOnes;
    m_keys[w] &= ~(1u << (key % 32));
    if (!wordWasFull)
        return;
    int j = w / 32;
    bool groupWasFull = m_fullWords[j] == allOnes;
    m_fullWords[j] &= ~(1u << (w % 32));
    if (groupWasFull)
        m_fullGroups[w / 1024] &= ~(1u << (j % 32));
}

bool KVKeyGenerator::IsSet(unsigned short key)
{
    KVMutexLockGuard guard(m_lock);
    return (m_keys[key / 32] & (1u << (key % 32))) != 0;
}

bool KVKeyGenerator::IsEmpty()
{
    KVMutexLockGuard guard(m_lock);
    // The summaries cannot answer this, as a partly used word looks the same there as an empty
    // one.
    for (uint32_t word : m_keys) {
        if (word != 0)
            return false;
    }
    return true;
}
