// MT19937-64 with its published parameters, and Vitter's sequential sampling (Method D,
// falling back to Method A for dense samples).
#include "core/random.h"

#include <array>
#include <cmath>

#include "core/process.h"

namespace w {

namespace {

constexpr int NN = 312;
constexpr int MM = 156;
constexpr uint64_t MATRIX_A = 0xB5026F5AA96619E9ull;
constexpr uint64_t UPPER_MASK = 0xFFFFFFFF80000000ull;  // most significant 33 bits
constexpr uint64_t LOWER_MASK = 0x7FFFFFFFull;          // least significant 31 bits
constexpr uint64_t INIT_MULTIPLIER = 6364136223846793005ull;

using State = std::array<uint64_t, NN>;

constexpr State seeded(uint64_t seed) {
  State s{};
  s[0] = seed;
  for (int i = 1; i < NN; i++)
    s[i] = INIT_MULTIPLIER * (s[i - 1] ^ (s[i - 1] >> 62)) + static_cast<uint64_t>(i);
  return s;
}

// The state starts out already seeded with SEED, so that a draw made before start-up seeds it
// gives the same sequence; seeding again at start-up changes nothing.
// Drawn from by whichever thread holds the execution lock.
PROCESS State mt = seeded(static_cast<uint64_t>(SEED));
PROCESS int mti = NN;

void regenerate() {
  static constexpr uint64_t mag01[2] = {0, MATRIX_A};
  int i = 0;
  for (; i < NN - MM; i++) {
    uint64_t x = (mt[i] & UPPER_MASK) | (mt[i + 1] & LOWER_MASK);
    mt[i] = mt[i + MM] ^ (x >> 1) ^ mag01[x & 1];
  }
  for (; i < NN - 1; i++) {
    uint64_t x = (mt[i] & UPPER_MASK) | (mt[i + 1] & LOWER_MASK);
    mt[i] = mt[i + (MM - NN)] ^ (x >> 1) ^ mag01[x & 1];
  }
  uint64_t x = (mt[NN - 1] & UPPER_MASK) | (mt[0] & LOWER_MASK);
  mt[NN - 1] = mt[MM - 1] ^ (x >> 1) ^ mag01[x & 1];
  mti = 0;
}

inline uint64_t next64() {
  if (mti >= NN) {
    if (mti == NN + 1) init_genrand64(5489);
    regenerate();
  }
  uint64_t x = mt[mti++];
  x ^= (x >> 29) & 0x5555555555555555ull;
  x ^= (x << 17) & 0x71D67FFFEDA60000ull;
  x ^= (x << 37) & 0xFFF7EEE000000000ull;
  x ^= x >> 43;
  return x;
}

inline F nextReal() { return static_cast<F>(next64() >> 11) * (1.0 / 9007199254740992.0); }

// Method A: the skip before each chosen index found by walking down the selection probability.
// Appends n indices to a starting after `last`, from the N items that remain.
void methodA(I* a, I n, I N, I last) {
  F top = static_cast<F>(N - n), Nreal = static_cast<F>(N);
  while (n >= 2) {
    F v = nextReal();
    I s = 0;
    F quot = top / Nreal;
    while (quot > v) {
      s++;
      top -= 1.0;
      Nreal -= 1.0;
      quot = quot * top / Nreal;
    }
    last += s + 1;
    *a++ = last;
    Nreal -= 1.0;
    n--;
  }
  if (n == 1) {
    I s = static_cast<I>(std::floor(Nreal * nextReal()));
    *a = last + s + 1;
  }
}

}  // namespace

void init_genrand64(uint64_t seed) {
  mt = seeded(seed);
  mti = NN;
}

uint64_t genrand64_int64() { return next64(); }
F genrand64_real2() { return nextReal(); }

void randomInit() { init_genrand64(static_cast<uint64_t>(SEED)); }

void vitter(I* a, I n, I N) {
  F nreal = static_cast<F>(n), ninv = 1.0 / nreal, Nreal = static_cast<F>(N);
  F vprime = std::exp(std::log(nextReal()) * ninv);
  // An empty sample is complete once that first draw is made; N - n + 1 would overflow for the
  // largest N.
  if (n == 0) return;
  I qu1 = N - n + 1;
  F qu1real = Nreal - nreal + 1.0;
  I last = -1;
  // Method D pays off only while the sample is sparse: 13n < N.
  while (n >= 2 && 13 * n < N) {
    F nmin1inv = 1.0 / (nreal - 1.0);
    I s;
    for (;;) {
      F x;
      for (;;) {
        x = Nreal * (1.0 - vprime);
        s = static_cast<I>(x);
        if (s < qu1) break;
        vprime = std::exp(std::log(nextReal()) * ninv);
      }
      F u = nextReal();
      F negS = static_cast<F>(-s);
      F y1 = std::exp(std::log(u * Nreal / qu1real) * nmin1inv);
      vprime = y1 * (1.0 - x / Nreal) * (qu1real / (negS + qu1real));
      if (vprime <= 1.0) break;  // the quick test accepts
      F y2 = 1.0, top = Nreal - 1.0, bottom;
      I limit;
      if (n - 1 > s) {
        bottom = Nreal - nreal;
        limit = N - s;
      } else {
        bottom = Nreal + negS - 1.0;
        limit = qu1;
      }
      for (I t = N - 1; t >= limit; t--) {
        y2 = y2 * top / bottom;
        top -= 1.0;
        bottom -= 1.0;
      }
      if (Nreal / (Nreal - x) >= y1 * std::exp(std::log(y2) * nmin1inv)) {
        vprime = std::exp(std::log(nextReal()) * nmin1inv);
        break;  // the full test accepts
      }
      vprime = std::exp(std::log(nextReal()) * ninv);
    }
    last += s + 1;
    *a++ = last;
    N = N - s - 1;
    Nreal = static_cast<F>(N);
    n--;
    nreal -= 1.0;
    ninv = nmin1inv;
    qu1 -= s;
    qu1real -= static_cast<F>(s);
  }
  methodA(a, n, N, last);
}

void drawIntegers(I* out, I n, I N) {
  F range = static_cast<F>(N);
  for (I i = 0; i < n; i++) out[i] = static_cast<I>(std::floor(range * nextReal()));
}

void drawFloats(F* out, I n, F scale) {
  for (I i = 0; i < n; i++) out[i] = scale * nextReal();
}

void deal(I* out, I n, I N) {
  vitter(out, n, N);
  for (I k = n; k >= 2; k--) {
    I j = static_cast<I>(std::floor(nextReal() * static_cast<F>(k)));
    I t = out[k - 1];
    out[k - 1] = out[j];
    out[j] = t;
  }
}

}  // namespace w
