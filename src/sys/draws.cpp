// The reserved functions that draw random numbers: _draw from the process's generator, _rand
// from the C library's, seeded by the clock.
#include <cstdlib>
#include <ctime>

#include "core/random.h"
#include "verbs/verbs.h"

namespace w {

K _draw(K a, K b) {
  if ((a->t != T_INT && a->t != -T_INT) || b->t != T_INT) return kerr("int");
  I count = 1;
  I* dims = kI(a);
  I rank = a->t == T_INT ? 1 : a->n;
  for (I i = 0; i < rank; i++) {
    if (__builtin_mul_overflow(count, dims[i], &count)) return kerr("wsfull");
    if (count < 0) return kerr("int");
  }
  I m = Ik(b);
  K y;
  if (m > 0) {
    y = newK(-T_INT, count);
    if (!y) return nullptr;
    drawIntegers(kI(y), count, m);
  } else if (m == 0) {
    y = newK(-T_FLOAT, count);
    if (!y) return nullptr;
    drawFloats(kF(y), count, 1.0);
  } else {
    // The range |m| of 0N does not fit: every count fits in it.
    I range = m == IN ? II : -m;
    if (count > range) return kerr("length");
    y = newK(-T_INT, count);
    if (!y) return nullptr;
    deal(kI(y), count, range);
  }
  K z = take_reshape(a, y);
  cd(y);
  return z;
}

K _rand(K a, K b) {
  if (a->t != T_INT || b->t != T_INT) return kerr("type");
  int32_t x = static_cast<int32_t>(Ik(a)), y = static_cast<int32_t>(Ik(b));
  I lo = x < y ? x : y, hi = x < y ? y : x;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  return Ki(lo + std::rand() % (hi - lo + 1));
}

}  // namespace w
