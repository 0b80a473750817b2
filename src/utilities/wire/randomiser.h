#pragma once
// KVATURandomiser: the process-wide source of pseudo-random numbers 0-32767.
//
// It draws from a generator of its own, seeded once from the operating
// system's random source, so the application's rand() sequence is never
// disturbed. The numbers are NOT cryptographic: never use them for keys or
// secrets. CreateInstance and GetRandomNumber may be called from any thread.

#include "platform/export.h"

#include <cstdint>
#include <mutex>
#include <random>

class OMBX_EXPORT KVATURandomiser {
public:
    // The instance, created on the first call; its seed is the calendar time
    // (seconds since 1970) at which it was created.
    static KVATURandomiser& CreateInstance();
    // The instance, or null before CreateInstance was called.
    static KVATURandomiser* Instance();

    // Deleting the instance makes Instance() null again.
    virtual ~KVATURandomiser();
    KVATURandomiser(const KVATURandomiser&) = delete;
    KVATURandomiser& operator=(const KVATURandomiser&) = delete;

    // The next number, 0 to 32767.
    int GetRandomNumber();
    // The calendar time at which the instance was created.
    int32_t GetSeed() const;

private:
    KVATURandomiser();

    static KVATURandomiser* sm_pInstance;

    int32_t m_seed;
    std::mutex m_mutex;
    std::mt19937 m_generator;
};
