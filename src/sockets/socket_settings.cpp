/*
 * Holds the key settings as process-wide atomics that start with the defaults. Relaxed order keeps
 * each value whole by itself but promises nothing about the order in which another thread sees
 * several of them change.
 */
#include "sockets/socket_settings.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_offset{OMBXSecureSocketSettings::DEFAULT_OFFSET};
std::atomic<uint32_t> g_multiplier{OMBXSecureSocketSettings::DEFAULT_MULTIPLIER};
std::atomic<uint32_t> g_subtrahend{OMBXSecureSocketSettings::DEFAULT_SUBTRAHEND};

}  // namespace

uint32_t OMBXSecureSocketSettings::Offset() { return g_offset.load(std::memory_order_relaxed); }

uint32_t OMBXSecureSocketSettings::Multiplier() { return g_multiplier.load(std::memory_order_relaxed); }

uint32_t OMBXSecureSocketSettings::Subtrahend() { return g_subtrahend.load(std::memory_order_relaxed); }

void OMBXSecureSocketSettings::SetOffset(uint32_t offset) { g_offset.store(offset, std::memory_order_relaxed); }

void OMBXSecureSocketSettings::SetKeyDerivation(uint32_t multiplier, uint32_t subtrahend)
{
    g_multiplier.store(multiplier, std::memory_order_relaxed);
    g_subtrahend.store(subtrahend, std::memory_order_relaxed);
}

// With the defaults, number 1 gives 0x9E3779B1 - 0x5A17C3E9 = 0x441FB5C8, and number 0 wraps below
// zero to 0xA5E83C17.
uint32_t OMBXSecureSocketSettings::DeriveKey(uint32_t exchangeNumber)
{
    return exchangeNumber * Multiplier() - Subtrahend();
}
