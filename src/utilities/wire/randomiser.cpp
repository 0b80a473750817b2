/*
 * Keeps one shared generator, created on demand, and hands out 15-bit draws from it; one lock
 * guards the instance pointer and another guards the generator's state.
 */
#include "utilities/wire/randomiser.h"

#include "platform/clock.h"
#include "platform/entropy.h"

namespace {

// A function-local static is built on first use, so the mutex is ready even for a call made during
// static initialisation.
std::mutex& instanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::mt19937 seededGenerator()
{
    uint64_t entropy = OMBXEntropySeed();
    // seed_seq keeps 32 bits of each element, so the 64-bit entropy goes in as two halves.
    std::seed_seq seq{static_cast<uint32_t>(entropy), static_cast<uint32_t>(entropy >> 32)};
    return std::mt19937(seq);
}

}  // namespace

KVATURandomiser* KVATURandomiser::sm_pInstance = nullptr;

KVATURandomiser& KVATURandomiser::CreateInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (sm_pInstance == nullptr) {
        sm_pInstance = new KVATURandomiser();
    }
    return *sm_pInstance;
}

KVATURandomiser* KVATURandomiser::Instance()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    return sm_pInstance;
}

KVATURandomiser::KVATURandomiser() : m_seed(static_cast<int32_t>(OMBXTimeSeconds())), m_generator(seededGenerator()) {}

// The lock covers only the pointer: references obtained earlier dangle after deletion.
KVATURandomiser::~KVATURandomiser()
{
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (sm_pInstance == this) {
        sm_pInstance = nullptr;
    }
}

int KVATURandomiser::GetRandomNumber()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The top 15 bits of a 32-bit draw: uniform over 0-32767.
    return static_cast<int>(m_generator() >> 17);
}

int32_t KVATURandomiser::GetSeed() const { return m_seed; }
