// The numeric side of the arithmetic verbs that other areas call: the null-aware conversion to
// double, modulus, tolerant rounding and the item-wise recursion into general lists. The verbs
// + - * % | & ^ and _dot themselves are declared in verbs.h.
#pragma once

#include <cstdint>

#include "core/k.h"
#include "core/stack.h"

namespace w {

// Integer arithmetic wraps around, as the machine's does, without signed overflow.
inline I wrapAdd(I x, I y) {
  return static_cast<I>(static_cast<uint64_t>(x) + static_cast<uint64_t>(y));
}
inline I wrapSub(I x, I y) {
  return static_cast<I>(static_cast<uint64_t>(x) - static_cast<uint64_t>(y));
}
inline I wrapMul(I x, I y) {
  return static_cast<I>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
}

// 0I, -0I and 0N become +inf, -inf and NaN; every other integer the nearest double.
inline F I2F(I x) {
  if (x == II) return FI;
  if (x == NII) return -FI;
  if (x == IN) return FN;
  return static_cast<F>(x);
}

// Folds of an integer vector from seed: the wrapping sum, the largest and the smallest item.
// Exact in any order, so long vectors are cut between threads.
I sumIntegers(const I* v, I n, I seed);
I maxIntegers(const I* v, I n, I seed);
I minIntegers(const I* v, I n, I seed);

// An operand of the next call of one of the verbs writesOverSpare names that its caller holds
// alone and gives up: a result of its type and count is written over it. The verb clears it on
// entry, so nothing it calls sees it.
extern K spareOperand;
bool writesOverSpare(K (*f)(K, K));

// a!b for a numeric atom b: a modulo b with the sign of b, item-wise into general lists.
[[nodiscard]] K mod(K a, K b);

// The atom forms of the verbs on integers and floats, for the executor's unboxed values: each
// gives exactly what the verb gives for atoms. x!d for integers, x%y for integers (truncating)
// and for floats, and the tolerant floor of a float.
I modInteger(I x, I d);
I divideIntegers(I x, I y);
F divideFloats(F x, F y);
I floorFloat(F x);

// Tolerant rounding of floats to integers; g is floor or ceil (from <cmath>, taken as
// F(*)(F)) and selects the mode. An integer x is returned itself with one more reference.
[[nodiscard]] K floor_ceil(K x, F (*g)(F));

// Item-wise application of the dyadic f to two operands of which at least one is a general
// list: fills the preallocated list *z, whose count fixes the result's. Consumes *z on failure,
// setting it to null and keeping the failing item's own error ("stack" for lists nested
// deeper than the stack can follow); returns *z.
[[nodiscard]] K dp(K* z, K (*f)(K, K), K x, K y);

// Item-wise application of the monadic f to every item of the general list x: a new general
// list of the results, or null with the failing item's own error (the results so far released).
// A list nested deeper than the stack can follow fails with "stack".
template <class Fn>
[[nodiscard]] K eachItem(K x, Fn f) {
  if (stackLow()) return kerr("stack");
  I n = x->n;
  K z = newK(T_LIST, n);
  if (!z) return nullptr;
  for (I i = 0; i < n; i++) {
    K r = f(kK(x)[i]);
    if (!r) {
      cd(z);
      return nullptr;
    }
    kK(z)[i] = r;
  }
  return z;
}

}  // namespace w
