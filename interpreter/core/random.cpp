// The random generator: a 64-bit linear congruential step whose top 15 bits make each
// value, so RND has 32,768 steps like the classic generator it stands in for.
#include "core/random.h"

#include <ctime>

#include "platform/sys.h"

static uint64_t g_rnd_state = 1;

void rnd_seed(uint64_t seed)
{
    g_rnd_state = seed;
}

int32_t rnd_next()
{
    g_rnd_state = g_rnd_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int32_t>((g_rnd_state >> 49) & 0x7FFF);
}

void rnd_randomize()
{
    uint64_t clock_part = static_cast<uint64_t>(sys_clock_ms() * 1000.0);
    rnd_seed(clock_part ^ static_cast<uint64_t>(time(nullptr)));
}
