// The process-wide random generator (64-bit Mersenne Twister, fixed start-up seed), sorted
// samples without repetition, and batch fills for the verbs that draw many numbers at once.
// One generator serves the whole process, so it is core: the verbs and the reserved functions
// draw from the same sequence.
#pragma once

#include "core/k.h"

namespace w {

// The start-up seed, used as the unsigned pattern of this two's-complement value.
constexpr I SEED = -271828;

void init_genrand64(uint64_t seed);
uint64_t genrand64_int64();                  // next tempered word
F genrand64_real2();                         // a double in [0, 1), 53 bits
inline F RF() { return genrand64_real2(); }  // random float in [0, 1)

// Seeds the generator with SEED; start-up calls it once before anything draws.
void randomInit();

// Writes n distinct values of 0 ... N-1 into a, in increasing order (0 <= n <= N).
void vitter(I* a, I n, I N);

// Batch draws, consumed in array order: out[i] = floor(N * RF()) and out[i] = scale * RF().
void drawIntegers(I* out, I n, I N);
void drawFloats(F* out, I n, F scale);
// n distinct values of 0 ... N-1 in random order: a sorted sample, then a Fisher-Yates shuffle.
void deal(I* out, I n, I N);

}  // namespace w
