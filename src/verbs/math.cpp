// The elementary functions of the mathematics library applied to numbers (_sin, _sqrt …), the
// type-keeping _abs and the tolerant _ceiling. Integers become floats; lists recurse.
#include <cmath>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/workers.h"
#include "verbs/arith.h"
#include "verbs/verbs.h"

// Vectorise loops of any count, not only those the -O2 default of g++ 12 accepts.

namespace w {

namespace {

// f is a function object, so every member of the family gets its own loop with a direct call.
template <class Fn>
K math(K a, Fn f) {
  if (!a) return nullptr;
  I t = a->t;
  if (std::abs(t) > 2) return kerr("type");
  I n = t > 0 ? 1 : a->n;
  if (t == T_LIST) return eachItem(a, [&](K x) { return math(x, f); });
  K z = newKraw(t < 0 ? -T_FLOAT : T_FLOAT, n);  // every element is written below
  if (!z) return nullptr;
  F* r = kF(z);
  // The library functions keep no state, so long vectors are cut between threads.
  if (std::abs(t) == T_INT) {
    const I* x = kI(a);
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) r[i] = f(static_cast<F>(x[i]));
    });
  } else {
    const F* x = kF(a);
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) r[i] = f(x[i]);
    });
  }
  return z;
}

// Square roots in place. std::sqrt must set errno for a negative argument, which keeps the
// compiler from vectorising it; the SSE2 instruction gives the same IEEE results.
void sqrtInPlace(F* x, I n) {
#if defined(__SSE2__)
  I i = 0;
  for (; i + 2 <= n; i += 2) _mm_storeu_pd(x + i, _mm_sqrt_pd(_mm_loadu_pd(x + i)));
  if (i < n) x[i] = _mm_cvtsd_f64(_mm_sqrt_pd(_mm_set1_pd(x[i])));
#else
  for (I i = 0; i < n; i++) x[i] = std::sqrt(x[i]);
#endif
}

}  // namespace

K _acos(K a) {
  return math(a, [](F x) { return std::acos(x); });
}
K _asin(K a) {
  return math(a, [](F x) { return std::asin(x); });
}
K _atan(K a) {
  return math(a, [](F x) { return std::atan(x); });
}
K _ceil(K a) {
  return math(a, [](F x) { return std::ceil(x); });
}
K _cos(K a) {
  return math(a, [](F x) { return std::cos(x); });
}
K _cosh(K a) {
  return math(a, [](F x) { return std::cosh(x); });
}
K _exp(K a) {
  return math(a, [](F x) { return std::exp(x); });
}
K _floor(K a) {
  return math(a, [](F x) { return std::floor(x); });
}
K _log(K a) {
  return math(a, [](F x) { return std::log(x); });
}
K _sin(K a) {
  return math(a, [](F x) { return std::sin(x); });
}
K _sinh(K a) {
  return math(a, [](F x) { return std::sinh(x); });
}
K _sqr(K a) {
  return math(a, [](F x) { return x * x; });
}
K _sqrt(K a) {
  if (!a || a->t == T_LIST || std::abs(a->t) > T_FLOAT)
    return math(a, [](F x) { return std::sqrt(x); });
  I n = a->t > 0 ? 1 : a->n;
  K z = newKraw(a->t < 0 ? -T_FLOAT : T_FLOAT, n);  // every element is written below
  if (!z) return nullptr;
  F* r = kF(z);
  bool integers = std::abs(a->t) == T_INT;
  const I* xi = kI(a);
  const F* xf = kF(a);
  parallelFor(n, [=](I begin, I end) {
    if (integers)
      for (I i = begin; i < end; i++) r[i] = static_cast<F>(xi[i]);
    else std::memcpy(r + begin, xf + begin, sizeof(F) * static_cast<size_t>(end - begin));
    sqrtInPlace(r + begin, end - begin);
  });
  return z;
}
K _tan(K a) {
  return math(a, [](F x) { return std::tan(x); });
}
K _tanh(K a) {
  return math(a, [](F x) { return std::tanh(x); });
}

// Two's-complement magnitude: 0N has no positive counterpart and stays 0N.
K _abs(K a) {
  if (!a) return nullptr;
  I t = a->t;
  if (std::abs(t) > 2) return kerr("type");
  if (t == T_LIST) return eachItem(a, _abs);
  I n = t > 0 ? 1 : a->n;
  K z = newK(t, n);
  if (!z) return nullptr;
  switch (t) {
    case T_INT:
    case -T_INT: {
      const I* x = kI(a);
      I* r = kI(z);
      for (I i = 0; i < n; i++)
        r[i] = x[i] < 0 ? static_cast<I>(0 - static_cast<uint64_t>(x[i])) : x[i];
      break;
    }
    default: {
      const F* x = kF(a);
      F* r = kF(z);
      for (I i = 0; i < n; i++) r[i] = std::fabs(x[i]);
      break;
    }
  }
  return z;
}

K _ceiling(K a) { return floor_ceil(a, static_cast<F (*)(F)>(std::ceil)); }

}  // namespace w
