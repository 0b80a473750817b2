#pragma once
// KVKeyGenerator hands out 16-bit keys: the lowest key not in use, or a key
// chosen by the caller. One bit per key plus two summary levels (a bit set
// when everything below it is full) keep every search to three words. Every
// operation holds the generator's own lock, so one generator may be shared by
// any threads.

#include "platform/export.h"
#include "utilities/concurrency/locks.h"

#include <cstdint>

class OMBX_EXPORT KVKeyGenerator {
public:
    KVKeyGenerator();
    virtual ~KVKeyGenerator();
    KVKeyGenerator(const KVKeyGenerator&) = delete;
    KVKeyGenerator& operator=(const KVKeyGenerator&) = delete;

    // Marks the lowest free key used and answers it. Throws KVATUException
    // 10019 (FATAL) when every key is in use; nothing changes then.
    unsigned short GenerateId();
    // Marks key used; false (and nothing changes) when it already was.
    bool SetId(unsigned short key);
    // Marks key free, also when it already was.
    void FreeId(unsigned short key);
    bool IsSet(unsigned short key);
    // True when no key is in use.
    bool IsEmpty();

private:
    friend class KVKeyGeneratorTestPeer;

    static void Clear32(unsigned int* words, int n);
    // Index of the lowest 0 bit; throws 10019 when every bit is 1.
    static int GetVal32(unsigned int word);
    // REQUIRES: m_lock held.
    bool setLocked(unsigned short key);

    // Bit b of word w: key 32*w + b in use.
    uint32_t m_keys[2048];
    // Bit b of word j: keys word 32*j + b full.
    uint32_t m_fullWords[64];
    // Bit b of word i: full-words word 32*i + b full (all 1,024 keys it covers in use).
    uint32_t m_fullGroups[2];
    KVMutexLock m_lock;
};
