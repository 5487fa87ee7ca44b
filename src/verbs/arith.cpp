// The arithmetic verbs + - * % | & ^, modulus, dot product, negation, reciprocal and tolerant
// rounding. One conformance check decides the result type and count, then one tight loop per
// type pair and extension fills it; only general lists recurse item by item.
#include "verbs/arith.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/clone.h"
#include "core/process.h"
#include "core/workers.h"
#include "verbs/compare.h"
#include "verbs/verbs.h"

// g++ 12 at -O2 vectorises only loops whose trip count is a known multiple of the vector width;
// the element loops below have arbitrary counts and are worth vectorising.

namespace w {

namespace {

constexpr F INF = std::numeric_limits<F>::infinity();
constexpr F NaN = std::numeric_limits<F>::quiet_NaN();
constexpr F TWO63 = 9223372036854775808.0;

inline I wrapNeg(I x) { return static_cast<I>(0 - static_cast<uint64_t>(x)); }

// The element operations. ii serves integer pairs, ff every pair with a float (the integer
// converted the ordinary way, so 0N is -2^63 here); floatResult marks a verb whose result is
// float even for two integers.
struct Plus {
  static constexpr bool floatResult = false;
  static I ii(I x, I y) { return wrapAdd(x, y); }
  static F ff(F x, F y) { return x + y; }
};
struct Minus {
  static constexpr bool floatResult = false;
  static I ii(I x, I y) { return wrapSub(x, y); }
  static F ff(F x, F y) { return x - y; }
};
struct Times {
  static constexpr bool floatResult = false;
  static I ii(I x, I y) { return wrapMul(x, y); }
  static F ff(F x, F y) { return x * y; }
};
struct Divide {
  static constexpr bool floatResult = false;
  // Truncating quotient; a zero divisor gives 0N, 0I or -0I by the dividend's sign, and the one
  // quotient that overflows (0N by -1) wraps instead of trapping.
  static I ii(I x, I y) {
    if (y == 0) return x == 0 ? IN : (x > 0 ? II : NII);
    if (y == -1) return wrapNeg(x);
    return x / y;
  }
  static F ff(F x, F y) {
    if (y == 0) return x == 0 ? NaN : (x > 0 ? INF : -INF);
    return x / y;
  }
};
// A NaN on the left yields the right operand, a NaN on the right yields NaN.
struct Min {
  static constexpr bool floatResult = false;
  static I ii(I x, I y) { return x < y ? x : y; }
  static F ff(F x, F y) { return x < y ? x : y; }
};
struct Max {
  static constexpr bool floatResult = false;
  static I ii(I x, I y) { return x > y ? x : y; }
  static F ff(F x, F y) { return x > y ? x : y; }
};
// A zero exponent wins over a zero base, and a NaN exponent gives NaN even for the base 1.
struct Power {
  static constexpr bool floatResult = true;
  static F ff(F x, F y) {
    if (y == 0) return 1.0;
    if (x == 0) return 0.0;
    if (y != y) return y;
    // Squares are common enough to skip the library call; x*x is the correctly rounded square.
    if (y == 2) return x * x;
    return std::pow(x, y);
  }
};

template <class Op, class X, class Y>
inline auto apply(X x, Y y) {
  if constexpr (std::is_same_v<X, I> && std::is_same_v<Y, I> && !Op::floatResult)
    return Op::ii(x, y);
  else return Op::ff(static_cast<F>(x), static_cast<F>(y));
}

// How the items pair up: index by index, or one side's single item against every other item.
enum class Ext { Paired, LeftSingle, RightSingle };

template <class Op, class Z, class X, class Y>
void runRange(Z* __restrict z, const X* __restrict x, const Y* __restrict y, I begin, I end,
              Ext e) {
  switch (e) {
    case Ext::Paired:
      for (I i = begin; i < end; i++) z[i] = apply<Op>(x[i], y[i]);
      break;
    case Ext::LeftSingle: {
      X v = x[0];
      for (I i = begin; i < end; i++) z[i] = apply<Op>(v, y[i]);
      break;
    }
    case Ext::RightSingle: {
      Y v = y[0];
      for (I i = begin; i < end; i++) z[i] = apply<Op>(x[i], v);
      break;
    }
  }
}

// Each element depends only on its own operands, so long vectors are cut between threads.
template <class Op, class Z, class X, class Y>
void run(Z* z, const X* x, const Y* y, I n, Ext e) {
  parallelFor(n, [=](I begin, I end) { runRange<Op>(z, x, y, begin, end, e); });
}

// The result written over an operand: z holds the operand on the left (Left) or on the right,
// y the other one, a single item or as many as z.
template <class Op, bool Left, class Z, class Y>
void overRange(Z* __restrict z, const Y* __restrict y, I begin, I end, bool single) {
  if (single) {
    Y v = y[0];
    for (I i = begin; i < end; i++) z[i] = Left ? apply<Op>(z[i], v) : apply<Op>(v, z[i]);
  } else {
    for (I i = begin; i < end; i++) z[i] = Left ? apply<Op>(z[i], y[i]) : apply<Op>(y[i], z[i]);
  }
}

template <class Op, bool Left, class Z, class Y>
void over(Z* z, const Y* y, I n, bool single) {
  parallelFor(n, [=](I begin, I end) { overRange<Op, Left>(z, y, begin, end, single); });
}

// Objects living in a mapped data file are read-only.
inline bool writable(K x) {
  return (reinterpret_cast<uintptr_t>(x) & (static_cast<uintptr_t>(PG) - 1)) != 8;
}

struct Conformed {
  I zt;         // result type, 0 when a general list is involved
  I zn;         // result count
  bool aFloat;  // a holds floats
  bool bFloat;
  Ext ext;
};

inline I itemCount(K x) { return x->t > 0 ? 1 : x->n; }

// Shared by every dyadic arithmetic verb: "length" is decided before "type", so "ab"+1 2 3 is
// a length error.
bool conform(K a, K b, Conformed& c) {
  I at = a->t, bt = b->t, an = itemCount(a), bn = itemCount(b);
  if (at <= 0 && bt <= 0 && an != bn) {
    kerr("length");
    return false;
  }
  I type = std::max(std::abs(at), std::abs(bt));
  if (type > T_FLOAT) {
    kerr("type");
    return false;
  }
  c.zt = (at == 0 || bt == 0) ? 0 : (std::min(at, bt) <= 0 ? -type : type);
  c.zn = at <= 0 ? an : bn;
  c.aFloat = std::abs(at) == 2;
  c.bFloat = std::abs(bt) == 2;
  c.ext = an == bn ? Ext::Paired : (an == 1 ? Ext::LeftSingle : Ext::RightSingle);
  return true;
}

template <class Op>
void overwrite(K z, K other, bool left, bool single) {
  bool otherFloat = std::abs(other->t) == T_FLOAT;
  I n = z->n;
  if (z->t == -T_INT) {
    // Only an integer result is written over an integer vector, so a verb with a float result
    // (power) never comes here.
    if constexpr (!Op::floatResult) {
      if (left) over<Op, true>(kI(z), kI(other), n, single);
      else over<Op, false>(kI(z), kI(other), n, single);
    }
  } else if (otherFloat) {
    if (left) over<Op, true>(kF(z), kF(other), n, single);
    else over<Op, false>(kF(z), kF(other), n, single);
  } else {
    if (left) over<Op, true>(kF(z), kI(other), n, single);
    else over<Op, false>(kF(z), kI(other), n, single);
  }
}

template <class Op>
K arith(K a, K b, K (*self)(K, K)) {
  K spare = std::exchange(spareOperand, nullptr);
  if (!a || !b) return nullptr;
  Conformed c;
  if (!conform(a, b, c)) return nullptr;
  I zt = c.zt;
  if (Op::floatResult && zt != 0) zt = zt < 0 ? -T_FLOAT : T_FLOAT;
  // Only a vector already of the result's type and count can take the result; an integer
  // result has integer operands on both sides.
  if (spare && zt < 0 && (spare == a || spare == b) && spare->t == zt && spare->n == c.zn &&
      writable(spare)) {
    bool left = spare == a;
    overwrite<Op>(spare, left ? b : a, left,
                  left ? c.ext == Ext::RightSingle : c.ext == Ext::LeftSingle);
    return ci(spare);
  }
  K z = zt ? newKraw(zt, c.zn) : newK(zt, c.zn);  // every element of a vector is written below
  if (!z) return nullptr;
  if (zt == 0) return dp(&z, self, a, b);
  I n = c.zn;
  if (!c.aFloat && !c.bFloat) {
    if constexpr (Op::floatResult) run<Op>(kF(z), kI(a), kI(b), n, c.ext);
    else run<Op>(kI(z), kI(a), kI(b), n, c.ext);
  } else if (c.aFloat && c.bFloat) {
    run<Op>(kF(z), kF(a), kF(b), n, c.ext);
  } else if (c.aFloat) {
    run<Op>(kF(z), kF(a), kI(b), n, c.ext);
  } else {
    run<Op>(kF(z), kI(a), kF(b), n, c.ext);
  }
  return z;
}

// --- modulus ---

constexpr F MOD_EPSILON = 1e-13;
constexpr I EXACT_LIMIT = I{1} << 52;

// The result truncated to an integer; NaN and values outside the integers give 0N, as the
// hardware conversion does.
inline I truncI(F r) { return (r >= -TWO63 && r < TWO63) ? static_cast<I>(r) : IN; }

// The reference form, in doubles: both operands rounded to doubles first.
inline I modViaDoubles(I x, I d) {
  F xf = static_cast<F>(x), df = static_cast<F>(d);
  return truncI(xf - std::floor(xf / df) * df);
}

// Below 2^52 in magnitude the quotient rounded to a double never crosses an integer, so the
// exact integer floor-modulus equals the double form.
inline bool exact(I x) {
  return static_cast<uint64_t>(x) + static_cast<uint64_t>(EXACT_LIMIT) <
         static_cast<uint64_t>(2 * EXACT_LIMIT);
}

// An integer vector by an integer atom: below 2^52 in magnitude the double quotient truncated
// is the integer quotient, and a double division is much faster than an integer one.
K divideByAtom(K a, I d) {
  K z = newKraw(-T_INT, a->n);
  if (!z) return nullptr;
  const I* x = kI(a);
  I* r = kI(z);
  F df = static_cast<F>(d);
  parallelFor(a->n, [=](I begin, I end) {
    for (I i = begin; i < end; i++)
      r[i] = exact(x[i]) ? static_cast<I>(static_cast<F>(x[i]) / df) : x[i] / d;
  });
  return z;
}

void modIntegers(I* __restrict z, const I* __restrict x, I n, I d) {
  if (d == 0) {
    for (I i = 0; i < n; i++) z[i] = x[i];
    return;
  }
  bool someLarge = false;
  if (!exact(d)) {
    someLarge = true;
  } else if (d > 0 && (d & (d - 1)) == 0) {
    I mask = d - 1;
    for (I i = 0; i < n; i++) {
      z[i] = x[i] & mask;
      someLarge |= !exact(x[i]);
    }
  } else if (d == -1) {
    for (I i = 0; i < n; i++) {
      z[i] = 0;
      someLarge |= !exact(x[i]);
    }
  } else {
    // The quotient's floor through doubles (a truncation corrected down): exact below 2^52 and
    // several times faster than an integer division.
    F df = static_cast<F>(d);
    for (I i = 0; i < n; i++) {
      F q = static_cast<F>(x[i]) / df;
      I t = exact(x[i]) ? static_cast<I>(q) : 0;
      t -= q < static_cast<F>(t);
      z[i] = wrapSub(x[i], wrapMul(t, d));
      someLarge |= !exact(x[i]);
    }
  }
  if (!someLarge) return;
  bool all = !exact(d);
  for (I i = 0; i < n; i++)
    if (all || !exact(x[i])) z[i] = modViaDoubles(x[i], d);
}

template <class X>
void modFloats(F* __restrict z, const X* __restrict x, I n, F d) {
  for (I i = 0; i < n; i++) {
    F v = static_cast<F>(x[i]);
    F r = d != 0 ? v - std::floor(v / d + MOD_EPSILON) * d : v;
    z[i] = std::fabs(r) > MOD_EPSILON ? r : 0.0;
  }
}

// --- rounding ---

// The smallest fractional part that rounds up: FC counts anything within 1022 units below 1.0
// as equal to it, since a fraction that close has all top mantissa bits set.
const F NEAR_ONE = [] {
  F one = 1.0;
  uint64_t bits;
  std::memcpy(&bits, &one, sizeof bits);
  bits -= 1022;
  F f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}();

// Tolerant floor. Only positive fractions just below 1 are pulled up: FC has no absolute
// tolerance, so a negative fraction is never equal to 0.
inline I floorOne(F e) {
  if (!(e > -TWO63 && e < TWO63)) return e != e ? IN : (e < 0 ? NII : II);
  I t = static_cast<I>(e);
  F f = e - static_cast<F>(t);
  return t - (f < 0) + (f >= NEAR_ONE);
}

inline I ceilOne(F e) { return wrapNeg(floorOne(-e)); }

bool isCeilMode(F (*g)(F)) { return g == static_cast<F (*)(F)>(std::ceil); }

}  // namespace

// Changed under the execution lock.
PROCESS K spareOperand = nullptr;

bool writesOverSpare(K (*f)(K, K)) {
  return f == plus || f == minus || f == times || f == divide || f == min_and || f == max_or ||
         f == power;
}

// --- the item-wise recursion ---

K dp(K* z, K (*f)(K, K), K x, K y) {
  if (stackLow()) {
    cd(*z);
    *z = nullptr;
    return kerr("stack");
  }
  // General lists are read in place; only atoms and vectors need their items as objects.
  K p = x->t == T_LIST ? nullptr : promote(x);
  K q = y->t == T_LIST ? nullptr : promote(y);
  if ((x->t != T_LIST && !p) || (y->t != T_LIST && !q)) {
    cd(p);
    cd(q);
    cd(*z);
    *z = nullptr;
    return kerr("wsfull");
  }
  K px = p ? p : x, qy = q ? q : y;
  K* left = kK(px);
  K* right = kK(qy);
  bool leftSingle = px->n == 1, rightSingle = qy->n == 1;
  K* items = kK(*z);
  for (I i = 0, n = (*z)->n; i < n; i++) {
    K r = f(left[leftSingle ? 0 : i], right[rightSingle ? 0 : i]);
    if (!r) {
      cd(*z);
      *z = nullptr;
      break;
    }
    items[i] = r;
  }
  cd(p);
  cd(q);
  return *z;
}

K plus(K a, K b) { return arith<Plus>(a, b, plus); }
K minus(K a, K b) { return arith<Minus>(a, b, minus); }
K times(K a, K b) { return arith<Times>(a, b, times); }

K divide(K a, K b) {
  if (a && b && a->t == -T_INT && b->t == T_INT) {
    spareOperand = nullptr;
    I d = Ik(b);
    if (d != 0 && d != -1 && exact(d)) return divideByAtom(a, d);
  }
  return arith<Divide>(a, b, divide);
}

K min_and(K a, K b) { return arith<Min>(a, b, min_and); }
K max_or(K a, K b) { return arith<Max>(a, b, max_or); }
K power(K a, K b) { return arith<Power>(a, b, power); }

K negate(K a) {
  K zero = Ki(0);
  if (!zero) return nullptr;
  K z = minus(zero, a);
  cd(zero);
  return z;
}

K reciprocal(K a) {
  K one = Kf(1.0);
  if (!one) return nullptr;
  K z = divide(one, a);
  cd(one);
  return z;
}

K mod(K a, K b) {
  if (!a || !b) return nullptr;
  I at = a->t, bt = b->t;
  if (std::abs(at) > 2 || (bt != T_INT && bt != T_FLOAT)) return kerr("type");
  I n = itemCount(a);
  if (at == T_LIST) return eachItem(a, [b](K x) { return mod(x, b); });
  I type = std::max(std::abs(at), bt);
  K z = newKraw(at < 0 ? -type : type, n);
  if (!z) return nullptr;
  if (type == T_INT) {
    I* r = kI(z);
    const I* x = kI(a);
    I d = Ik(b);
    parallelFor(n, [=](I begin, I end) { modIntegers(r + begin, x + begin, end - begin, d); });
  } else {
    F d = bt == T_FLOAT ? Fk(b) : static_cast<F>(Ik(b));
    F* r = kF(z);
    if (std::abs(at) == T_FLOAT) {
      const F* x = kF(a);
      parallelFor(n, [=](I begin, I end) { modFloats(r + begin, x + begin, end - begin, d); });
    } else {
      const I* x = kI(a);
      parallelFor(n, [=](I begin, I end) { modFloats(r + begin, x + begin, end - begin, d); });
    }
  }
  return z;
}

// Float rows of one count n when x is a non-empty general list of them.
static bool floatRows(K x, I& n) {
  if (x->t != T_LIST || x->n == 0) return false;
  n = kK(x)[0]->n;
  for (I i = 0; i < x->n; i++)
    if (kK(x)[i]->t != -T_FLOAT || kK(x)[i]->n != n) return false;
  return true;
}

// Sum of products. Integers wrap; with a float the integers go through I2F (so 0I is inf) and
// the sum runs in four interleaved accumulators, which keeps the adder busy.
K _dot(K a, K b) {
  if (!a || !b) return nullptr;
  Conformed c;
  if (!conform(a, b, c)) return nullptr;
  I columns = 0;
  if (c.zt == 0 && a->t == T_LIST && floatRows(a, columns) &&
      ((b->t == -T_FLOAT) || (b->t == T_LIST && floatRows(b, c.zn) && c.zn == columns))) {
    // Float rows with a float vector, or with float rows of their shape: the sum of the rows'
    // products, added row after row as the general path below adds them, without a vector for
    // every product.
    K z = newKraw(-T_FLOAT, columns);
    if (!z) return nullptr;
    F* r = kF(z);
    for (I i = 0; i < a->n; i++) {
      const F* x = kF(kK(a)[i]);
      if (b->t == -T_FLOAT) {
        F y = kF(b)[i];
        if (i == 0)
          for (I j = 0; j < columns; j++) r[j] = x[j] * y;
        else
          for (I j = 0; j < columns; j++) r[j] += x[j] * y;
      } else {
        const F* y = kF(kK(b)[i]);
        if (i == 0)
          for (I j = 0; j < columns; j++) r[j] = x[j] * y[j];
        else
          for (I j = 0; j < columns; j++) r[j] += x[j] * y[j];
      }
    }
    return z;
  }
  if (c.zt == 0 && b->t == T_LIST && a->t == -T_FLOAT && floatRows(b, columns)) return _dot(b, a);
  if (c.zt == 0) {
    K products = times(a, b);
    if (!products) return nullptr;
    I n = products->n;
    K sum = n ? ci(kK(products)[0]) : Ki(0);
    for (I i = 1; sum && i < n; i++) {
      K next = plus(sum, kK(products)[i]);
      cd(sum);
      sum = next;
    }
    cd(products);
    return sum;
  }
  I n = c.zn;
  I sa = c.ext == Ext::LeftSingle ? 0 : 1, sb = c.ext == Ext::RightSingle ? 0 : 1;
  if (!c.aFloat && !c.bFloat) {
    // Wrapping sums are exact in any order, so the parts are summed apart and then together.
    const I* x = kI(a);
    const I* y = kI(b);
    uint64_t partial[MAX_PARTS];
    Ext ext = c.ext;
    I parts = parallelParts(n, [=, &partial](I part, I begin, I end) {
      uint64_t s = 0;
      if (ext == Ext::Paired)
        for (I i = begin; i < end; i++)
          s += static_cast<uint64_t>(x[i]) * static_cast<uint64_t>(y[i]);
      else
        for (I i = begin; i < end; i++)
          s += static_cast<uint64_t>(x[i * sa]) * static_cast<uint64_t>(y[i * sb]);
      partial[part] = s;
    });
    uint64_t s = 0;
    for (I p = 0; p < parts; p++) s += partial[p];
    return Ki(static_cast<I>(s));
  }
  auto value = [](K v, bool isFloat, I i) { return isFloat ? kF(v)[i] : I2F(kI(v)[i]); };
  F s[4] = {0, 0, 0, 0};
  I i = 0;
  if (c.aFloat && c.bFloat && c.ext == Ext::Paired) {
    const F* x = kF(a);
    const F* y = kF(b);
    for (; i + 4 <= n; i += 4)
      for (int j = 0; j < 4; j++) s[j] += x[i + j] * y[i + j];
  } else {
    for (; i + 4 <= n; i += 4)
      for (int j = 0; j < 4; j++)
        s[j] += value(a, c.aFloat, (i + j) * sa) * value(b, c.bFloat, (i + j) * sb);
  }
  for (; i < n; i++) s[0] += value(a, c.aFloat, i * sa) * value(b, c.bFloat, i * sb);
  return Kf((s[0] + s[1]) + (s[2] + s[3]));
}

// One fold over the parts, then over their results in part order.
template <class Combine>
I foldIntegers(const I* v, I n, I seed, Combine combine) {
  I partial[MAX_PARTS];
  bool empty[MAX_PARTS];
  I parts = parallelParts(n, [=, &partial, &empty](I part, I begin, I end) {
    empty[part] = begin == end;
    if (begin == end) return;
    I s = v[begin];
    for (I i = begin + 1; i < end; i++) s = combine(s, v[i]);
    partial[part] = s;
  });
  I s = seed;
  for (I p = 0; p < parts; p++)
    if (!empty[p]) s = combine(s, partial[p]);
  return s;
}

I sumIntegers(const I* v, I n, I seed) {
  return foldIntegers(v, n, seed, [](I a, I b) { return wrapAdd(a, b); });
}
I maxIntegers(const I* v, I n, I seed) {
  return foldIntegers(v, n, seed, [](I a, I b) { return b > a ? b : a; });
}
I minIntegers(const I* v, I n, I seed) {
  return foldIntegers(v, n, seed, [](I a, I b) { return b < a ? b : a; });
}

K floor_ceil(K x, F (*g)(F)) {
  if (!x) return nullptr;
  I t = x->t;
  if (std::abs(t) > 2) return kerr("type");
  if (std::abs(t) == T_INT) return ci(x);
  I n = itemCount(x);
  if (t == T_LIST) return eachItem(x, [g](K item) { return floor_ceil(item, g); });
  K z = newKraw(t < 0 ? -T_INT : T_INT, n);
  if (!z) return nullptr;
  const F* e = kF(x);
  I* r = kI(z);
  if (isCeilMode(g))
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) r[i] = ceilOne(e[i]);
    });
  else
    parallelFor(n, [=](I begin, I end) {
      for (I i = begin; i < end; i++) r[i] = floorOne(e[i]);
    });
  return z;
}

I modInteger(I x, I d) {
  I z;
  modIntegers(&z, &x, 1, d);
  return z;
}
I divideIntegers(I x, I y) { return Divide::ii(x, y); }
F divideFloats(F x, F y) { return Divide::ff(x, y); }
I floorFloat(F x) { return floorOne(x); }

K floor_verb(K a) { return floor_ceil(a, static_cast<F (*)(F)>(std::floor)); }

}  // namespace w
