// Specialised forms of common verb-adverb pairs over typed vectors. Each gives exactly the value
// of the general fold it replaces, and returns null without an error to decline a case.
#include <cstdint>
#include <cstring>

#include "verbs/arith.h"
#include "verbs/verbs.h"

namespace w {

namespace {

// A seed is usable when it is absent or an atom of the vector's own element type.
bool seedFits(K x, I elementType) { return !x || x->t == elementType; }

}  // namespace

K plus_over(K x, K y) {
  if (y->t == T_LIST && y->n == 0) return x ? nullptr : Ki(0);
  if (y->t == -T_INT && seedFits(x, T_INT)) { return Ki(sumIntegers(kI(y), y->n, x ? Ik(x) : 0)); }
  if (y->t == -T_FLOAT && seedFits(x, T_FLOAT)) {
    // Left to right, as the fold adds them.
    const F* v = kF(y);
    I n = y->n;
    if (!x && n == 0) return Kf(0.0);
    F s = x ? Fk(x) : v[0];
    for (I i = x ? 0 : 1; i < n; i++) s += v[i];
    return Kf(s);
  }
  return nullptr;
}

K plus_scan(K x, K y) {
  if ((y->t != -T_INT && y->t != -T_FLOAT) || !seedFits(x, -y->t) || (!x && y->n == 0))
    return nullptr;
  I n = y->n + (x ? 1 : 0);
  K z = newK(y->t, n);
  if (!z) return nullptr;
  if (y->t == -T_INT) {
    I* out = kI(z);
    const I* v = kI(y);
    I s = x ? Ik(x) : v[0];
    I k = 0;
    out[k++] = s;
    for (I i = x ? 0 : 1; i < y->n; i++) out[k++] = s = wrapAdd(s, v[i]);
  } else {
    F* out = kF(z);
    const F* v = kF(y);
    F s = x ? Fk(x) : v[0];
    I k = 0;
    out[k++] = s;
    for (I i = x ? 0 : 1; i < y->n; i++) out[k++] = s += v[i];
  }
  return z;
}

K times_over(K x, K y) {
  if (y->t == -T_INT && y->n > 0 && seedFits(x, T_INT)) {
    const I* v = kI(y);
    I p = x ? Ik(x) : v[0];
    for (I i = x ? 0 : 1; i < y->n; i++) p = wrapMul(p, v[i]);
    return Ki(p);
  }
  return nullptr;
}

K max_or_over(K x, K y) {
  if (y->t == -T_INT && y->n > 0 && seedFits(x, T_INT)) {
    return Ki(maxIntegers(kI(y), y->n, x ? Ik(x) : kI(y)[0]));
  }
  return nullptr;
}

K min_and_over(K x, K y) {
  if (y->t == -T_INT && y->n > 0 && seedFits(x, T_INT)) {
    return Ki(minIntegers(kI(y), y->n, x ? Ik(x) : kI(y)[0]));
  }
  return nullptr;
}

// The concatenation of a list of same-typed vectors or atoms in one block copy each.
K join_over(K x, K y) {
  if (x || y->t != T_LIST || y->n < 2) return nullptr;
  I type = 0, total = 0;
  for (I i = 0; i < y->n; i++) {
    K item = kK(y)[i];
    if (!item || item->t == T_LIST || item->t > T_SYM || item->t < -T_SYM) return nullptr;
    I t = item->t < 0 ? -item->t : item->t;
    if (type && t != type) return nullptr;
    type = t;
    total += item->n;
  }
  K z = newK(-type, total);
  if (!z) return nullptr;
  I width = type == T_CHAR ? 1 : 8;
  char* out = reinterpret_cast<char*>(kI(z));
  for (I i = 0; i < y->n; i++) {
    K item = kK(y)[i];
    std::memcpy(out, kI(item), static_cast<size_t>(item->n * width));
    out += item->n * width;
  }
  return z;
}

K minus_eachpair(K x, K y) {
  if ((y->t != -T_INT && y->t != -T_FLOAT) || y->n < 2 || !seedFits(x, -y->t)) return nullptr;
  I n = y->n - 1 + (x ? 1 : 0);
  K z = newK(y->t, n);
  if (!z) return nullptr;
  I k = 0;
  if (y->t == -T_INT) {
    const I* v = kI(y);
    I* out = kI(z);
    if (x) out[k++] = wrapSub(Ik(x), v[0]);
    for (I i = 1; i < y->n; i++) out[k++] = wrapSub(v[i], v[i - 1]);
  } else {
    const F* v = kF(y);
    F* out = kF(z);
    if (x) out[k++] = Fk(x) - v[0];
    for (I i = 1; i < y->n; i++) out[k++] = v[i] - v[i - 1];
  }
  return z;
}

}  // namespace w
