// Tolerant comparison of doubles and deep match: the orders the comparison verbs, grading,
// rounding and the searches share. The verbs themselves (< > = ~) are declared in verbs.h.
#pragma once

#include <cstring>

#include "core/k.h"
#include "verbs/arith.h"

namespace w {

// A double's bit pattern as an integer that orders like the double: negative patterns become
// minus their magnitude bits, so +0.0 and -0.0 both map to 0 and neighbours stay neighbours.
inline int64_t orderedBits(uint64_t pattern) {
  uint64_t sign = static_cast<uint64_t>(static_cast<int64_t>(pattern) >> 63);
  return static_cast<int64_t>(((pattern & 0x7FFFFFFFFFFFFFFFull) ^ sign) - sign);
}

// The rare part of FC: two doubles within 1022 units of each other.
inline I FCnear(uint64_t pa, uint64_t pb, uint64_t d, I order) {
  uint32_t ha = static_cast<uint32_t>(pa >> 32), hb = static_cast<uint32_t>(pb >> 32);
  if ((ha & 0x7FFFFFFFu) <= 0xFFFFFu && (hb & 0x7FFFFFFFu) <= 0xFFFFFu) return order;
  uint64_t m = ((ha | hb) >> 12) & 255u;
  return d < 513 + 2 * m ? 0 : order;
}

// -1, 0 or 1. Doubles within 512 units in the last place are equal (up to 1022 units when the
// top mantissa bits are all ones); NaN equals NaN and is below everything else. There is no
// absolute tolerance near zero, except that two zero-exponent values compare exactly.
inline I FC(F a, F b) {
  if (a != a || b != b) return a != a ? (b != b ? 0 : -1) : 1;
  uint64_t pa, pb;
  std::memcpy(&pa, &a, sizeof pa);
  std::memcpy(&pb, &b, sizeof pb);
  int64_t ua = orderedBits(pa), ub = orderedBits(pb);
  if (ua == ub) return 0;
  I order = ua < ub ? -1 : 1;
  // The distance needs 64 unsigned bits: it reaches 2^64 - 2^53 between the infinities.
  uint64_t d = ua < ub ? static_cast<uint64_t>(ub) - static_cast<uint64_t>(ua)
                       : static_cast<uint64_t>(ua) - static_cast<uint64_t>(ub);
  if (d > 1022) return order;
  return FCnear(pa, pb, d, order);
}

inline I FC_IF(I a, F b) { return FC(I2F(a), b); }
inline I FC_FI(F a, I b) { return FC(a, I2F(b)); }

// The worker of < and >: x = 0 computes a<b, x = 1 computes a>b.
[[nodiscard]] K lessmore(K a, K b, I x);

// 1 when a and b are the same value in type, shape and content (floats within FC's tolerance),
// else 0; never fails, and a null argument gives 0. Nesting depth costs no C stack.
I matchI(K a, K b);

}  // namespace w
