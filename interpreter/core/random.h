// The random generator behind RND and RANDOMIZE: whole numbers 0..32767 from a fixed
// default seed until RANDOMIZE seeds it.
#pragma once

#include <cstdint>

int32_t rnd_next();      // 0..32767
void rnd_randomize();    // seeds from the processor clock and the current time
void rnd_seed(uint64_t seed);
