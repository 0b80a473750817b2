/*
 * Collects eight bytes from getrandom, keeping partial reads and resuming after interruptions; any
 * other failure discards them and falls back to the clocks.
 */
#include "platform/entropy.h"

#include "platform/clock.h"

#include <cerrno>
#include <sys/random.h>

uint64_t OMBXEntropySeed()
{
    uint64_t seed = 0;
    unsigned char* p = reinterpret_cast<unsigned char*>(&seed);
    size_t got = 0;
    while (got < sizeof seed) {
        ssize_t n = getrandom(p + got, sizeof seed - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (got == sizeof seed) {
        return seed;
    }
    // No kernel source: the clocks still differ from run to run.
    OMBXRealTime now = OMBXNow();
    uint64_t mixed = static_cast<uint64_t>(now.seconds) * 1000u + now.milliseconds;
    mixed ^= static_cast<uint64_t>(OMBXMonotonicMilliseconds()) << 20;
    // An odd multiplier is reversible modulo 2^64, so different clock mixes give different seeds.
    return mixed * 0x9E3779B97F4A7C15ull;
}
